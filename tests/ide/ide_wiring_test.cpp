// The application as the development windows, the keys and the menus reach it: the
// windows' hooks answer from the shells and the first task, a keyboard mode chosen
// in a window reaches the layout the application keeps, keys typed go through the
// keymap into the session, and the session's menu bar answers the application's own
// commands.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "ide/shell/app_commands.h"
#include "ide/shell/help.h"
#include "ide/shell/key_translation.h"
#include "ide/shell/menu_bars.h"
#include "ide/shell/shell.h"
#include "ide_test_support.h"
#include "platform/menu_model.h"

namespace {

class Recorder : public TAPLShellWindow {
 public:
  explicit Recorder(std::vector<int>& seen) : TAPLShellWindow(nullptr), mSeen(seen) {}
  void AcceptMsg(int msg, int arg, void* data) override {
    mSeen.push_back(msg);
    TAPLShellWindow::AcceptMsg(msg, arg, data);
  }

 private:
  std::vector<int>& mSeen;
};

class IdeWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    PrivateSettings();
    RecordAlerts();
  }
};

// The menu item of a command in the current menu bar object; null for none.
SMenuItem* ItemOf(CommandT command) {
  for (LMenu* menu : LMenuBar::sMenuBar->Menus())
    for (int16_t i = 1; i <= menu->CountItems(); ++i)
      if (menu->Item(i)->command == command) return menu->Item(i);
  return nullptr;
}

TEST_F(IdeWiring, WindowsReachTheShellsAndTheTaskThroughTheirHooks) {
  DEVID app;
  ASSERT_TRUE(app.StartUp());
  ASSERT_TRUE(PumpToPrompt(app));
  APLShell* shell = app.FirstShell();
  ShellServices& s = shell_services();
  ASSERT_TRUE(s.hasTask && s.workspaceName && s.taskIsIdle && s.deleteWindowFromShell && s.broadcastToAll &&
              s.setMenuBar && s.setKeyboardLayout);
  EXPECT_TRUE(s.hasTask(shell));
  EXPECT_FALSE(s.hasTask(nullptr));
  std::string name;
  app.FirstTask()->GetWSName(name);
  EXPECT_EQ(s.workspaceName(shell), name);
  EXPECT_TRUE(s.taskIsIdle(shell));  // at the prompt
  ASSERT_TRUE(s.desktopFile);
  EXPECT_NE(s.desktopFile(), nullptr);

  std::vector<int> seen;
  auto* window = new Recorder(seen);
  window->mWindowKind = int32_t(WindowKind::Display);
  shell->AddWindowToShell(window);
  EXPECT_EQ(window->mTask, static_cast<kova::apl_task*>(app.FirstTask()));
  s.broadcastToAll(ShellMessage::FontsChanged);
  EXPECT_EQ(seen, std::vector<int>{int(ShellMessage::FontsChanged)});
  // Closing takes the window out of its shell's list.
  window->AcceptMsg(int(ShellMessage::CloseWindow), 0, nullptr);
  FlushEvents(everyEvent);
  app.ProcessNextEvent();
  for (TAPLShellWindow* w = shell->mFirstWindow; w; w = w->mNextWindow) EXPECT_NE(w, window);

  // A keyboard mode chosen in a window: the settings and the layout the application keeps.
  s.setKeyboardLayout(4);
  EXPECT_FALSE(kova::settings().apl_keyboard);
  EXPECT_EQ(app.mKeyboard.mCurrentKeyboardLayout, app.mKeyboard.mSavedKeyboardLayout);
  s.setKeyboardLayout(2);
  EXPECT_TRUE(kova::settings().apl_keyboard && kova::settings().unified_keyboard);
  EXPECT_EQ(app.mKeyboard.mCurrentKeyboardLayout, kova::apl_keyboard_layout_id);
  EndFirstTask(app);
}

TEST_F(IdeWiring, KeysTypedGoThroughTheKeymapIntoTheSession) {
  DEVID app;
  ASSERT_TRUE(app.StartUp());
  ASSERT_TRUE(PumpToPrompt(app));
  kova::SetKeyboardLayout(2);
  for (uint8_t c : kova::utf8_to_internal("⍴⍳3").text) {
    std::optional<kova::key_stroke> key = kova::key_for_character(c);
    ASSERT_TRUE(key) << int(c);
    // The character the key event carries is what the keyboard gives, not the APL symbol.
    UEventQueue::PostKey(keyDown, 'a', uint8_t(key->key_code), key->modifiers);
  }
  UEventQueue::PostKey(keyDown, char_Return, 36, 0);
  while (UEventQueue::Count() > 0) app.ProcessNextEvent();
  ASSERT_TRUE(PumpToPrompt(app));
  const std::vector<std::string> lines = SessionLines(app);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "      ⍴⍳3");
  EXPECT_EQ(lines[lines.size() - 2], "3");
  EndFirstTask(app);
}

TEST_F(IdeWiring, TheSessionsBarAnswersTheApplicationsCommands) {
  DEVID app;
  app.MakeMenuBar();
  ASSERT_TRUE(app.StartUp());
  ASSERT_TRUE(PumpToPrompt(app));
  const std::vector<ResIDT>& bar = CurrentMenuList().menus;
  EXPECT_NE(std::find(bar.begin(), bar.end(), ResIDT(142)), bar.end());  // the session's File menu
  EXPECT_EQ(bar.back(), kova::help_menu_id);
  EventRecord click{};
  click.what = mouseDown;
  app.ClickMenuBar(click);
  for (kova::app_command command : {kova::app_command::About, kova::app_command::Quit, kova::app_command::Preferences}) {
    SMenuItem* item = ItemOf(CommandT(command));
    ASSERT_NE(item, nullptr) << CommandT(command);
    EXPECT_TRUE(item->enabled) << CommandT(command);
  }
  // The session window is the front form: our Help menu is on.
  EXPECT_TRUE(kova::kova_menu_handle(kova::help_menu_id)->IsEnabled());
  EndFirstTask(app);
}

// The menus of an APL program belong to its task's shell: the session's bar stands left
// of them, leaves out the built-in menus the program deleted, and a choice from them is
// recorded for that task. (The program defines them through its window objects'
// menu calls; here the shell's record is filled as those calls do.)
TEST_F(IdeWiring, EachTasksShellKeepsItsProgramsMenusForTheBarAndTheChoices) {
  DEVID app;
  app.MakeMenuBar();
  ASSERT_TRUE(app.StartUp());
  ASSERT_TRUE(PumpToPrompt(app));
  APLShell* shell = app.FirstShell();
  using Ids = std::vector<ResIDT>;
  auto bar = [] { return CurrentMenuList().menus; };

  LMenu twelve(12, "Twelve"), ten(10, "Ten");
  twelve.InsertCommand("First", 0, 0);
  twelve.InsertCommand("Second", 0, 1);
  kova::apl_program_menus& program = shell->mProgramMenus;
  program.menus[2] = &twelve;
  program.creation[2] = kova::apl_program_menus::next_creation_number();
  program.menus[0] = &ten;
  program.creation[0] = kova::apl_program_menus::next_creation_number();
  ::InsertMenu(&twelve, 0);
  ::InsertMenu(&ten, 0);
  program.menu_bar = ::GetMenuBar();
  // The session's activation shows the program's bar, its own menus placed in it.
  app.SessionWindow()->Activate();
  EXPECT_EQ(bar(), (Ids{142, 133, 141, 147, 146, 12, 10, 180}));
  DEVID::SetKOVAMenuBar(int(WindowKind::Session), true, nullptr);  // no shell: no program's menus placed
  EXPECT_EQ(bar(), (Ids{12, 10, 142, 133, 141, 147, 146, 180}));
  program.deleted = 1u << 2;  // the program deleted built-in menu 2
  DEVID::SetKOVAMenuBar(int(WindowKind::Session), true, shell);
  EXPECT_EQ(bar(), (Ids{133, 147, 146, 12, 10, 180}));

  // A choice from menu 12 through the menu bar goes to the front shell's record, and
  // is used by no command.
  LCommander::SwitchTarget(app.SessionWindow()->Contents);
  LCommander::GetTarget()->ProcessCommand(SyntheticCommand(12, 2), nullptr);
  EXPECT_EQ(program.menu_id, 12);
  EXPECT_EQ(program.item, 2);
  EXPECT_EQ(program.choice, SyntheticCommand(12, 2));
  // A built-in menu's command clears it.
  kova::OfferProgramMenuChoice(program, 142 << 16 | 1, 142, 1, nullptr);
  EXPECT_EQ(program.menu_id, 0);
  // The same through a click in the menu bar: the raw choice is kept.
  LMenuBar::sMenuBar->InstallMenu(&twelve, 0);
  SetMenuBarChooser([](const LMenu& m) { return m.GetMenuID() == 12 ? std::string("First") : std::string(); });
  EventRecord click{};
  click.what = mouseDown;
  app.ClickMenuBar(click);
  SetMenuBarChooser(nullptr);
  LMenuBar::sMenuBar->RemoveMenu(&twelve);
  EXPECT_EQ(program.choice, 12 << 16 | 1);
  EXPECT_EQ(program.menu_id, 12);
  EXPECT_EQ(program.item, 1);

  ::DisposeMenuBar(program.menu_bar);
  program = kova::apl_program_menus{};
  ::DeleteMenu(12);
  ::DeleteMenu(10);
  DEVID::SetKOVAMenuBar(int(WindowKind::Session), true, shell);
  EXPECT_EQ(bar(), (Ids{142, 133, 141, 147, 146, 180}));
  EndFirstTask(app);
}

// The help object lives from start-up to the application's end; the Help menu's
// Contents and Search go to it, the home page entry to the browser, and help on the
// item at the caret waits for the help look-up.
TEST_F(IdeWiring, TheHostChannelsMenusGoToTheTasksBarAndItsChoiceComesBack) {
  DEVID app;
  ASSERT_TRUE(app.StartUp());
  ASSERT_TRUE(PumpToPrompt(app));
  APLShell* shell = first_apl_shell;
  ASSERT_NE(shell, nullptr);
  TypeLine(app, "('Tools',⎕TC[2],'Run<Stop') ⍈[1000] 2 11");
  ASSERT_TRUE(PumpToPrompt(app));
  // The shell keeps the program's bar, which the session shows when it comes forward.
  ASSERT_NE(shell->mProgramMenus.menu_bar, nullptr);
  const std::vector<ResIDT>& saved = shell->mProgramMenus.menu_bar->menus;
  EXPECT_NE(std::find(saved.begin(), saved.end(), ResIDT(11)), saved.end());
  app.SessionWindow()->Activate();
  const std::vector<ResIDT> shown = CurrentMenuList().menus;
  EXPECT_NE(std::find(shown.begin(), shown.end(), ResIDT(11)), shown.end());

  // A choice of its second item is what the device reads, once.
  LCommander::SwitchTarget(app.SessionWindow()->Contents);
  LCommander::GetTarget()->ProcessCommand(SyntheticCommand(11, 2), nullptr);
  TypeLine(app, "⍇[1000] 2 100 0 0");
  ASSERT_TRUE(PumpToPrompt(app));
  TypeLine(app, "⍇[1000] 2 100 0 0");
  ASSERT_TRUE(PumpToPrompt(app));
  std::vector<std::string> lines = SessionLines(app);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[lines.size() - 4], "11 2");
  EXPECT_EQ(lines[lines.size() - 2], "0 0");

  // Hiding built-in menu 2, then restoring: the application's own bar is back.
  TypeLine(app, "2 ⍈[1000] 2 104");
  ASSERT_TRUE(PumpToPrompt(app)) << app.SessionWindow()->TextUtf8() << "task " << (void*)app.FirstTask() << " first " << (void*)kova::apl_task::first_task();
  EXPECT_EQ(shell->mProgramMenus.deleted, 1u << 2);
  TypeLine(app, "⍬ ⍈[1000] 2 101");
  ASSERT_TRUE(PumpToPrompt(app));
  EXPECT_EQ(shell->mProgramMenus.menu_bar, nullptr);
  EXPECT_EQ(shell->mProgramMenus.deleted, 0u);
  const std::vector<ResIDT> after = CurrentMenuList().menus;
  EXPECT_EQ(std::find(after.begin(), after.end(), ResIDT(11)), after.end());
  EndFirstTask(app);
}

TEST_F(IdeWiring, TheHelpMenuShowsPagesOfTheHelpFolderAndTheHomePage) {
  std::vector<std::string> opened;
  // The pages asked for, in a help folder of the test's own.
  char made[] = "/tmp/kova_help_wiring_XXXXXX";
  ASSERT_NE(::mkdtemp(made), nullptr);
  const std::string helpFolder = made;
  for (const char* page : {"ch.htm", "help_index.htm", "QWI_FORM.htm"}) std::ofstream(helpFolder + "/" + page) << "";
  auto savedFolder = help_folder_source();
  help_folder_source() = [&] { return helpFolder; };
  auto saved = help_url_launcher();
  help_url_launcher() = [&](const std::string& url) {
    opened.push_back(url);
    return true;
  };
  {
    DEVID app;
    ASSERT_TRUE(app.StartUp());
    ASSERT_NE(HelpObj, nullptr);
    ASSERT_TRUE(PumpToPrompt(app));
    LCommander::SwitchTarget(app.SessionWindow()->Contents);
    LCommander* target = LCommander::GetTarget();
    auto enabled = [&](int command) {
      bool on = false, usesMark = false;
      uint16_t mark = 0;
      std::string name;
      target->ProcessCommandStatus(command, on, usesMark, mark, name);
      return on;
    };
    EXPECT_TRUE(enabled(13200));
    EXPECT_TRUE(enabled(13201));
    EXPECT_TRUE(enabled(13204));
    EXPECT_FALSE(enabled(13202));

    const std::string folder = "file://" + APLHelp::PagePath("X").substr(0, APLHelp::PagePath("X").size() - 5);
    target->ProcessCommand(13200, nullptr);
    target->ProcessCommand(13201, nullptr);  // the search: no page
    target->ProcessCommand(13204, nullptr);
    EXPECT_EQ(opened, (std::vector<std::string>{folder + "ch.htm", folder + "ch.htm"}));  // the home page: the contents
    const struct {
      const char* page;
      std::string file;
    } pages[] = {{nullptr, "ch.htm"}, {"", "ch.htm"}, {"INDEX", "help_index.htm"}, {"QWI_FORM", "QWI_FORM.htm"}};
    for (const auto& p : pages) {
      opened.clear();
      EXPECT_EQ(HelpObj->ShowHelpOn(p.page), 1);
      EXPECT_EQ(opened, std::vector<std::string>{folder + p.file}) << (p.page ? p.page : "null");
    }
    EXPECT_EQ(HelpObj->ShowHelpOn("SEARCH"), 1);
    EXPECT_NE(HelpObj->SearchDialog(), nullptr);
    EndFirstTask(app);
  }
  EXPECT_EQ(HelpObj, nullptr);
  help_url_launcher() = saved;
  help_folder_source() = savedFolder;
  std::filesystem::remove_all(helpFolder);
}

}  // namespace
