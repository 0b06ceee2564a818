// The menu bars of the development windows: the bar of each window kind as
// windows are activated, the built-in menus left of an APL program's own,
// the menus a program deleted, our Help menu last, and the menu resources.
#include <QMenu>
#include <QMenuBar>

#include "../widgets/form_test_support.h"
#include "host/settings.h"
#include "ide/shell/app_commands.h"
#include "ide/shell/key_translation.h"
#include "ide/shell/menu_bars.h"

namespace {

using namespace kova;
using Ids = std::vector<ResIDT>;

// The first session window as the application reaches it: records what it is asked.
class SessionStandIn : public LCommander {
 public:
  SessionStandIn() : LCommander(nullptr) {}
  bool ObeyCommand(CommandT command, void*) override {
    commands.push_back(command);
    if (during) during();
    return command != 27;  // an answer of its own
  }
  void FindCommandStatus(CommandT command, bool& enabled, bool&, uint16_t&, std::string&) override {
    asked.push_back(command);
    if (during) during();
    enabled = quitEnabled || command != 10;
  }
  std::vector<CommandT> commands, asked;
  std::function<void()> during;
  bool quitEnabled = true;
};

SessionStandIn* gSession = nullptr;
// The APL program's menus, and what its onMenu event answers (3: a handler was queued).
apl_program_menus gProgram;
int gOnMenuAnswer = 0;
std::vector<std::pair<int, int>> gOnMenu;

// The application's command handling: About, Quit and Preferences to the session window,
// choices from the program's menus to its onMenu event.
class MenuApplication : public TestApplication {
 public:
  bool ObeyCommand(CommandT command, void* param) override {
    if (is_app_command(command)) return ObeyAppCommand(command, param, gSession);
    if (IsSyntheticCommand(command) && is_program_menu(SyntheticMenuID(command))) {
      OfferProgramMenuChoice(gProgram, command, SyntheticMenuID(command), SyntheticMenuItem(command),
                             [](int menu, int item) {
                               gOnMenu.emplace_back(menu, item);
                               return gOnMenuAnswer;
                             });
      return true;
    }
    return TestApplication::ObeyCommand(command, param);
  }
  void ClickMenuBar(EventRecord const& e) override {
    ++menuClicks;
    TestApplication::ClickMenuBar(e);
    TForm* front = GetFrontForm();
    UpdateHelpMenuState(front != nullptr, front != nullptr && front->IsModal());
  }
  int menuClicks = 0;
};

TestApplication* TheMenuApp() {
  static auto* app = [] {
    LResourceStore::Application().Add(FourCC("MBAR"), 130, MBarResource({}));
    AddKOVAMenuResources();
    auto* a = new MenuApplication;
    a->MakeMenuBar();
    SetKOVAMenuBar(1, false, nullptr);  // as the application's start-up does
    return a;
  }();
  return app;
}

// A development window of a kind: its activation installs the kind's bar.
class KindForm : public TForm {
 public:
  explicit KindForm(int kind) : TForm(nullptr), mKind(kind) {}
  void Activate() override {
    TForm::Activate();
    SetKOVAMenuBar(mKind, true, nullptr);
  }
  // The form's own rule for the Edit menu: Undo follows a flag (the menus' update asks
  // the target's command status for every item).
  void FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                         std::string& name) override {
    if (command == kova_menu_handle(133)->Item(1)->command) enabled = undoable;
    else TForm::FindCommandStatus(command, enabled, usesMark, mark, name);
  }
  bool undoable = true;

 private:
  int mKind;
};

// The menu of that title in the menu bar drawn on the form; null for none.
QMenu* DrawnMenu(TForm* form, const char* title) {
  auto* qbar = form->GetMacWindow()->findChild<QMenuBar*>("kova-menubar");
  if (qbar == nullptr) return nullptr;
  for (QAction* a : qbar->actions())
    if (a->text() == title) return a->menu();
  return nullptr;
}

class MenuBarsByKind : public ::testing::Test {
 protected:
  void SetUp() override {
    mApp = TheMenuApp();
    SetKOVAMenuBar(1, true, nullptr);
  }
  void TearDown() override {
    for (TForm* f : mForms) delete f;
    FlushEvents(everyEvent);
  }
  KindForm* Bring(int kind) {
    auto* f = new KindForm(kind);
    mForms.push_back(f);
    f->Show();
    f->Select();
    mApp->ProcessMessages();
    return f;
  }
  static Ids Bar() { return CurrentMenuList().menus; }

  TestApplication* mApp = nullptr;
  std::vector<TForm*> mForms;
};

TEST_F(MenuBarsByKind, EachKindHasItsBarWithHelpLast) {
  struct Case {
    int kind;
    Ids bar;
  };
  const Case cases[] = {
      {1, {142, 133, 141, 147, 146, 180}},     {2, {143, 133, 166, 147, 146, 180}},
      {4, {165, 133, 166, 147, 146, 180}},     {8, {144, 133, 147, 146, 180}},
      {16, {143, 133, 148, 147, 146, 180}},    {32, {144, 133, 147, 146, 180}},
      {64, {157, 158, 159, 146, 180}},         {128, {143, 133, 166, 147, 146, 180}},
      {256, {170, 133, 166, 147, 146, 180}},   {512, {174, 133, 166, 147, 146, 180}},
      {1024, {143, 133, 147, 146, 180}},       {2048, {165, 133, 147, 146, 180}},
      {4096, {142, 133, 141, 147, 146, 180}},  {65535, {142, 133, 141, 147, 146, 180}},
      {3, {142, 133, 141, 147, 146, 180}},
  };
  for (const Case& c : cases) {
    SetKOVAMenuBar(c.kind, true, nullptr);
    EXPECT_EQ(Bar(), c.bar) << c.kind;
  }
}

TEST_F(MenuBarsByKind, ActivatingWindowsInstallsTheirBars) {
  KindForm* session = Bring(1);
  EXPECT_EQ(Bar(), (Ids{142, 133, 141, 147, 146, 180}));
  KindForm* editor = Bring(4);
  EXPECT_EQ(Bar(), (Ids{165, 133, 166, 147, 146, 180}));
  Bring(4);
  EXPECT_EQ(Bar(), (Ids{165, 133, 166, 147, 146, 180}));
  session->Select();
  mApp->ProcessMessages();
  EXPECT_EQ(Bar(), (Ids{142, 133, 141, 147, 146, 180}));
  editor->Select();
  mApp->ProcessMessages();
  EXPECT_EQ(Bar(), (Ids{165, 133, 166, 147, 146, 180}));
  // The menus carry their resources' titles and commands.
  EXPECT_EQ(kova_menu_handle(142)->GetTitle(), "File");
  EXPECT_EQ(kova_menu_handle(180)->IndexFromCommand(cmd_HelpWebSite), 6);
  EXPECT_EQ(kova_menu_handle(133), LMenuBar::sMenuBar->FetchMenu(133));  // the bar object's own
  EXPECT_EQ(kova_menu_handle(200), nullptr);
}

TEST_F(MenuBarsByKind, BuiltInMenusStandLeftOfTheProgramMenuDefinedFirst) {
  LMenu twelve(12, "Twelve"), ten(10, "Ten"), eleven(11, "Eleven");
  apl_program_menus program;
  program.menus[2] = &twelve;
  program.creation[2] = apl_program_menus::next_creation_number();
  ::InsertMenu(&twelve, 0);
  program.menus[0] = &ten;
  program.creation[0] = apl_program_menus::next_creation_number();
  ::InsertMenu(&ten, 0);
  SetKOVAMenuBar(1, true, &program);
  EXPECT_EQ(Bar(), (Ids{142, 133, 141, 147, 146, 12, 10, 180}));

  // Equal numbers: the lower id; a number of 999999999 or more places nothing.
  program.creation[0] = program.creation[2];
  EXPECT_EQ(program.first_defined_menu(), 10);
  program.creation[0] = program.creation[2] = unplaced_creation_number;
  EXPECT_EQ(program.first_defined_menu(), 0);
  program.menus[1] = &eleven;
  program.creation[1] = unplaced_creation_number - 1;
  EXPECT_EQ(program.first_defined_menu(), 11);
  ::DeleteMenu(12);
  ::DeleteMenu(10);
}

TEST_F(MenuBarsByKind, AMenuOpeningBringsTheFrontFormsItemsUpToDateFirst) {
  KindForm* session = Bring(1);
  QMenu* edit = DrawnMenu(session, "Edit");
  ASSERT_NE(edit, nullptr);
  auto* app = static_cast<MenuApplication*>(mApp);
  int clicks = app->menuClicks;
  session->undoable = false;
  emit edit->aboutToShow();
  EXPECT_EQ(app->menuClicks, clicks + 1);
  ASSERT_FALSE(edit->actions().isEmpty());
  EXPECT_EQ(edit->actions()[0]->text(), "Undo\t" + QKeySequence(Qt::CTRL | Qt::Key_Z).toString(QKeySequence::NativeText));
  EXPECT_FALSE(edit->actions()[0]->isEnabled());
  session->undoable = true;
  emit edit->aboutToShow();
  EXPECT_TRUE(edit->actions()[0]->isEnabled());
  EXPECT_TRUE(kova_menu_handle(help_menu_id)->IsEnabled());
}

TEST_F(MenuBarsByKind, ChoicesFromTheProgramsMenusRaiseItsOnMenuEvent) {
  LMenu twelve(12, "Twelve");
  twelve.InsertCommand("First", 0, 0);
  twelve.InsertCommand("Second", 0, 1);
  gProgram = apl_program_menus{};
  gProgram.menus[2] = &twelve;
  gProgram.creation[2] = apl_program_menus::next_creation_number();
  TForm* session = Bring(1);
  ::InsertMenu(&twelve, 0);  // as the program's menu call does, before it installs the bar
  SetKOVAMenuBar(1, true, &gProgram);
  QMenu* menu = DrawnMenu(session, "Twelve");
  ASSERT_NE(menu, nullptr);

  // An empty handler: the choice stays recorded for the raw event queue.
  gOnMenuAnswer = 0;
  menu->actions()[1]->trigger();
  EXPECT_EQ(gOnMenu, (std::vector<std::pair<int, int>>{{12, 2}}));
  EXPECT_EQ(gProgram.menu_id, 12);
  EXPECT_EQ(gProgram.item, 2);
  EXPECT_EQ(gProgram.choice, SyntheticCommand(12, 2));
  // A queued handler uses the choice up.
  gOnMenuAnswer = 3;
  menu->actions()[0]->trigger();
  EXPECT_EQ(gOnMenu.back(), (std::pair<int, int>{12, 1}));
  EXPECT_EQ(gProgram.choice, 0);
  EXPECT_EQ(gProgram.menu_id, 0);
  // A built-in menu's choice is not the program's: the record is cleared.
  gProgram.choice = gProgram.menu_id = gProgram.item = 5;
  EXPECT_FALSE(OfferProgramMenuChoice(gProgram, 142 << 16 | 1, 142, 1, nullptr));
  EXPECT_EQ(gProgram.menu_id, 0);
  EXPECT_FALSE(OfferProgramMenuChoice(gProgram, 99 << 16 | 1, 99, 1, nullptr));  // no object to tell
  EXPECT_EQ(gProgram.menu_id, 99);
  ::DeleteMenu(12);
  gProgram = apl_program_menus{};
}

TEST_F(MenuBarsByKind, DeletedBuiltInMenusStayOut) {
  struct Case {
    int kind;
    uint32_t deleted;
    Ids bar;
  };
  const Case cases[] = {
      {1, 1u << 2, {133, 147, 146, 180}},                // File and Debug go, Edit, Window, Options stay
      {64, 1u << 2, {157, 158, 159, 146, 180}},          // the chart's own menus stay
      {1, 1u << 7, {142, 133, 180}},                     // Options and Window go
      {64, 1u << 7, {157, 158, 159, 180}},
      {1, 1u << 3, {142, 147, 146, 180}},                // Edit goes
      {16, 1u << 3, {143, 148, 147, 146, 180}},          // the debug window keeps its Debug menu
      {2, 1u << 0, {143, 133, 147, 146, 180}},          // the Function menu goes with any deletion
      {1, 1u << 8, {142, 133, 141, 147, 146, 180}},      // only the low byte counts
      {1, 0, {142, 133, 141, 147, 146, 180}},
  };
  for (const Case& c : cases) {
    apl_program_menus program;
    program.deleted = c.deleted;
    SetKOVAMenuBar(c.kind, true, &program);
    EXPECT_EQ(Bar(), c.bar) << c.kind << " " << c.deleted;
  }
}

TEST_F(MenuBarsByKind, DrawsNowOrAtTheNextIdleTime) {
  uint32_t drawn = DrawMenuBarCount();
  SetKOVAMenuBar(4, true, nullptr);
  EXPECT_EQ(DrawMenuBarCount(), drawn + 1);
  EXPECT_FALSE(MenuBarInvalid());
  SetKOVAMenuBar(1, false, nullptr);
  EXPECT_EQ(DrawMenuBarCount(), drawn + 1);
  EXPECT_TRUE(MenuBarInvalid());
  EventRecord idle;
  mApp->UseIdleTime(idle);
  EXPECT_EQ(DrawMenuBarCount(), drawn + 2);
  EXPECT_FALSE(MenuBarInvalid());
}

TEST_F(MenuBarsByKind, APackagedApplicationKeepsItsOwnBar) {
  SetKOVAMenuBar(64, true, nullptr);
  resource_state().packaged = true;
  SetKOVAMenuBar(1, true, nullptr);
  resource_state().packaged = false;
  EXPECT_EQ(Bar(), (Ids{157, 158, 159, 146, 180}));
}

TEST_F(MenuBarsByKind, TheFirstBarNeedsAMenuBarObject) {
  ForgetKOVAMenus();
  LMenuBar* saved = LMenuBar::sMenuBar;
  LMenuBar::sMenuBar = nullptr;
  try {
    SetKOVAMenuBar(1, true, nullptr);
    ADD_FAILURE() << "no exception";
  } catch (LException const& e) {
    EXPECT_EQ(e.GetErrorCode(), err_NilPointer);
  }
  LMenuBar::sMenuBar = saved;
  SetKOVAMenuBar(2, true, nullptr);  // loads them again, from the bar object
  EXPECT_EQ(Bar(), (Ids{143, 133, 166, 147, 146, 180}));
  EXPECT_EQ(kova_menu_handle(142), LMenuBar::sMenuBar->FetchMenu(142));
}

TEST_F(MenuBarsByKind, CommandKeysReachOnlyTheMenusOfTheBar) {
  EventRecord e = KeyEvent('n', 45, cmdKey);
  int32_t choice = 0;
  EXPECT_EQ(app_find_key_command(e, choice), 14000);  // the session's New
  SetKOVAMenuBar(64, true, nullptr);
  EXPECT_EQ(app_find_key_command(e, choice), 0);  // not in the chart's bar
  e = KeyEvent('i', 34, cmdKey);
  EXPECT_EQ(app_find_key_command(e, choice), cmd_HelpContext);
  EXPECT_EQ(choice, int32_t(help_menu_id) << 16 | 3);
}

TEST_F(MenuBarsByKind, AboutQuitAndPreferencesGoToTheSessionWindow) {
  EXPECT_TRUE(is_app_command(1) && is_app_command(10) && is_app_command(27));
  EXPECT_FALSE(is_app_command(13200) || is_app_command(0));
  SessionStandIn session;
  gSession = &session;
  Bring(1);
  UEventQueue::PostKey(keyDown, 'q', 12, cmdKey);
  mApp->ProcessMessages();
  EXPECT_EQ(session.commands, (std::vector<CommandT>{10}));
  EXPECT_TRUE(ObeyAppCommand(1, nullptr, &session));
  EXPECT_FALSE(ObeyAppCommand(27, nullptr, &session));  // the window's own answer

  // A forwarding under way answers the next one itself, as does a window that throws.
  session.commands.clear();
  session.during = [&] { EXPECT_TRUE(ObeyAppCommand(27, nullptr, &session)); };
  EXPECT_TRUE(ObeyAppCommand(1, nullptr, &session));
  EXPECT_EQ(session.commands, (std::vector<CommandT>{1}));
  session.during = [] { throw LException(err_NilPointer); };
  EXPECT_TRUE(ObeyAppCommand(10, nullptr, &session));
  EXPECT_TRUE(ObeyAppCommand(10, nullptr, nullptr));  // before the window exists
  gSession = nullptr;
}

TEST_F(MenuBarsByKind, ApplicationCommandStatesAreTheSessionWindows) {
  SessionStandIn session;
  session.quitEnabled = false;
  int updates = 0;
  auto update = [&] { ++updates; };
  bool enabled = true, usesMark = false;
  uint16_t mark = 0;
  std::string name;
  FindAppCommandStatus(10, enabled, usesMark, mark, name, &session, update);
  EXPECT_FALSE(enabled);
  EXPECT_EQ(updates, 1);
  // Asked again while it answers: enabled, without asking it.
  session.during = [&] {
    bool inner = false;
    FindAppCommandStatus(10, inner, usesMark, mark, name, &session, update);
    EXPECT_TRUE(inner);
  };
  FindAppCommandStatus(10, enabled, usesMark, mark, name, &session, update);
  EXPECT_EQ(session.asked, (std::vector<CommandT>{10, 10}));
  EXPECT_EQ(updates, 2);
  enabled = false;
  FindAppCommandStatus(10, enabled, usesMark, mark, name, nullptr, update);
  EXPECT_TRUE(enabled);
}

TEST_F(MenuBarsByKind, TheHelpMenuIsOffWithoutAFrontFormOrUnderAModalOne) {
  struct Step {
    bool front, modal, enabled, changed;
  };
  const Step steps[] = {{true, false, true, false},
                        {true, true, false, true},
                        {false, false, false, false},
                        {true, false, true, true}};
  for (const Step& s : steps) {
    ::DrawMenuBar();
    EXPECT_EQ(UpdateHelpMenuState(s.front, s.modal), s.changed);
    EXPECT_EQ(kova_menu_handle(help_menu_id)->IsEnabled(), s.enabled);
    EXPECT_EQ(MenuBarInvalid(), s.changed);
    // A disabled menu answers no Command key.
    EventRecord e = KeyEvent('i', 34, cmdKey);
    int32_t choice = 0;
    EXPECT_EQ(app_find_key_command(e, choice), s.enabled ? cmd_HelpContext : 0);
  }
}

}  // namespace
