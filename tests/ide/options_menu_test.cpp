// The text windows' Options entries (font size checks, the keyboard choice, whose caption
// shows without its accelerator marker), help on the item at the caret, the preferences
// round trip through a scripted dialog with the messages each change calls for, and the
// Edit Recent list of the workspace's objects.
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "edit_window_fixture.h"
#include "ide/editors/general_edit_window.h"
#include "ide/shell/help.h"
#include "ide/shell/preferences_dialog.h"
#include "ide/shell/shell.h"
#include "ide_test_support.h"
#include "platform/menu_model.h"
#include "widgets/controls/menus.h"
#include "widgets/core/ini_file.h"

namespace {

// Checks a text window's menu entries, help lookup, preferences and recent-objects list by
// changing settings or services, then updating the menu or obeying a command and reading back what
// was recorded. The base fixture puts one window in a shell and saves the global settings, which
// the tests change freely and TearDown puts back. Preferences run through a dialog whose maker is
// replaced, so a test chooses both the edit and the closing button. The recent list reads a
// temporary ini file that the test fills. The last test uses the running desktop instead, because
// it needs a real menu bar.
class OptionsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    IdeApp();
    mSavedSettings = kova::settings();
    mWindow = new TAPLShellText(nullptr, kTextWindowID);
    // Taken while the window certainly exists, so that TearDown can ask whether it is still live
    // without touching a pointer that may be stale.
    mGeneration = mWindow->GetGeneration();
    mShell.AddWindowToShell(mWindow);
  }
  // Pending events and the command target are dropped before the window goes, and the window
  // leaves the shell before it is deleted. A window that a test has already closed is skipped. The
  // dialog maker is cleared because the one installed by Run captures the fixture, which is about
  // to disappear.
  void TearDown() override {
    FlushEvents(everyEvent);
    LCommander::SwitchTarget(nullptr);
    if (TForm::FormIsLive(mGeneration)) {
      mShell.DeleteWindowFromShell(mWindow);
      delete mWindow;
    }
    kova::settings() = mSavedSettings;
    TAPLPreferencesDialog::Maker() = nullptr;
  }

  // Declared before the shell, so it is constructed first and destroyed after it.
  RecordedServices mServices;
  APLShell mShell{nullptr};
  TAPLShellText* mWindow = nullptr;
  uint64_t mGeneration = 0;
  // A full copy rather than single fields, so a test may change any setting without undoing it
  // itself.
  kova::kova_settings mSavedSettings;
};

class OptionsMenu : public OptionsFixture {};

// Sizes 20 and 24 share one item, so both expect sFont24Item. Sizes without an item, such as 7, 13
// and 30, expect no check at all.
TEST_F(OptionsMenu, TheFontItemOfTheViewsSizeIsCheckedAndTwentyChecksTheTwentyPointItem) {
  struct Case {
    int size;
    TMenuItem* checked;
  } const cases[] = {{8, TAPLShellWindow::sFont8Item},   {12, TAPLShellWindow::sFont12Item},
                     {13, nullptr},                      {20, TAPLShellWindow::sFont24Item},
                     {24, TAPLShellWindow::sFont24Item}, {28, TAPLShellWindow::sFont28Item},
                     {7, nullptr},                       {30, nullptr}};
  TMenuItem* const fonts[] = {TAPLShellWindow::sFont8Item,  TAPLShellWindow::sFont9Item,  TAPLShellWindow::sFont10Item,
                              TAPLShellWindow::sFont11Item, TAPLShellWindow::sFont12Item, TAPLShellWindow::sFont14Item,
                              TAPLShellWindow::sFont16Item, TAPLShellWindow::sFont18Item, TAPLShellWindow::sFont24Item,
                              TAPLShellWindow::sFont28Item};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.size);
    mWindow->Contents->SetFontSize(c.size);
    mWindow->UpdateMenuItems();
    // Comparing each item with the expected one also proves that the check from the previous size
    // was removed; a null expectation requires all ten to be unchecked.
    for (TMenuItem* item : fonts) EXPECT_EQ(bool(item->Checked), item == c.checked) << item->Caption.c_str();
  }
  // The "20 point" item sets 20 points.
  mWindow->ObeyCommand(13408);
  EXPECT_EQ(int(mWindow->Contents->Font->Size), 20);
  // Goes straight to the click handler, where the size comes from the item passed in, not from a
  // command number.
  mWindow->SpecialFontItemClick(TAPLShellWindow::sFont9Item);
  EXPECT_EQ(int(mWindow->Contents->Font->Size), 9);
}

// The caption names the keyboard the entry would switch to, not the current one. The last case
// leaves unified on while APL is off: the submenu is disabled and neither layout is checked, so
// the unified setting shows only while the APL keyboard is in use.
TEST_F(OptionsMenu, TheKeyboardEntriesFollowTheSettings) {
  struct Case {
    bool apl, unified;
    const char* caption;
    bool submenu, standardChecked, unifiedChecked;
  } const cases[] = {{true, false, "Switch to Non-APL Keyboard", true, true, false},
                     {true, true, "Switch to Non-APL Keyboard", true, false, true},
                     {false, true, "Switch to APL Keyboard", false, false, false}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.caption);
    kova::settings().apl_keyboard = c.apl;
    kova::settings().unified_keyboard = c.unified;
    mWindow->UpdateMenuItems();
    EXPECT_STREQ(TAPLShellWindow::sSpecialUseAPLKeyboard->Caption.c_str(), c.caption);
    EXPECT_EQ(bool(TAPLShellWindow::sSpecialKeyboard->Enabled), c.submenu);
    EXPECT_EQ(bool(TAPLShellWindow::sKeyboardAPLItem->Checked), c.standardChecked);
    EXPECT_EQ(bool(TAPLShellWindow::sKeyboardUnifiedItem->Checked), c.unifiedChecked);
  }
  // The explorer entry waits for an idle task.
  mServices.idle = false;
  mWindow->UpdateMenuItems();
  EXPECT_FALSE(mWindow->SpecialWSExplorerItem->Enabled);
  mServices.idle = true;
  mWindow->UpdateMenuItems();
  EXPECT_TRUE(mWindow->SpecialWSExplorerItem->Enabled);
}

TEST_F(OptionsMenu, HelpOnTheItemTakesTheWordBeforeTheCaretOrTheSelection) {
  APLHelp help;
  APLHelp* savedHelp = HelpObj;
  // The help object, the launcher and the word finder are globals, and the first two now refer to
  // locals of this test. They must be put back before it returns.
  HelpObj = &help;
  std::vector<std::string> launched;
  auto savedLauncher = help_url_launcher();
  help_url_launcher() = [&](const std::string& url) {
    launched.push_back(url);
    return true;
  };
  // The word hook is a plain function pointer, so its lambda cannot capture; the record has to be
  // static, and is cleared because it outlives a single run of the test.
  static std::vector<std::pair<int, int>> asked;
  asked.clear();
  auto* savedWord = TAPLShellText::sWordBeforePos;
  TAPLShellText::sWordBeforePos = [](TAPLShellText*, int pos, char* out, int size) {
    asked.emplace_back(pos, size);
    // Twelve bytes with the terminator, which fits both buffer sizes expected below, 109 and 102.
    std::strcpy(out, "NOSUCHTOPIC");
  };
  // 120 characters leave room for a selection of 100, one more than the longest that is looked up.
  mWindow->Contents->SetSelTextBuf(const_cast<char*>(std::string(120, 'a').c_str()));
  // Equal ends make a bare caret, the case in which the word before position 7 is asked for.
  mWindow->Contents->SetSelectionRange(7, 7);
  mWindow->UpdateMenuItems();  // the word before the caret, in a buffer of 109
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{7, 109}}));
  EXPECT_FALSE(mWindow->HelpContextItem->Enabled);
  mWindow->ObeyCommand(CommandT(ShellTextCommand::HelpContext));  // the command's buffer is 102
  EXPECT_EQ(asked.back(), std::make_pair(7, 102));
  EXPECT_TRUE(launched.empty());

  // A selection past 99 characters is not looked up and leaves the caption as it was.
  mWindow->HelpContextItem->Caption = AnsiString("before");
  mWindow->Contents->SetSelectionRange(0, 100);
  mWindow->UpdateMenuItems();
  EXPECT_STREQ(mWindow->HelpContextItem->Caption.c_str(), "before");
  EXPECT_FALSE(mWindow->HelpContextItem->Enabled);
  mWindow->Contents->SetSelectionRange(0, 5);
  mWindow->UpdateMenuItems();
  EXPECT_STREQ(mWindow->HelpContextItem->Caption.c_str(), "Help on Selected Item");
  // The two calls are those made at the caret, one by the menu update and one by the command;
  // neither selection added another.
  EXPECT_EQ(asked.size(), 2u);  // a selection needs no word

  TAPLShellText::sWordBeforePos = savedWord;
  help_url_launcher() = savedLauncher;
  HelpObj = savedHelp;
}

// The preferences dialog as a script: the change it makes, the button it ends with.
class ScriptedPreferences : public TAPLPreferencesDialog {
 public:
  ScriptedPreferences(std::function<void(kova::kova_settings&)> change, int result, bool customised)
      : mChange(std::move(change)), mResult(result), mCustomised(customised) {}
  void SetPrefs(kova::kova_settings const& prefs) override { mPrefs = prefs; }
  // The edit goes to the dialog's own copy, filled by SetPrefs, and reaches the caller only
  // through GetPrefs. A cancelled run can therefore make a real change that must not show up in
  // the settings. A null change leaves the copy as it was.
  int ShowModal() override {
    if (mChange) mChange(mPrefs);
    return mResult;
  }
  void GetPrefs(kova::kova_settings& prefs) override { prefs = mPrefs; }
  // Reported apart from the settings, so a test can claim an edited keymap while the settings
  // compare equal.
  bool KeymapCustomised() override { return mCustomised; }

 private:
  std::function<void(kova::kova_settings&)> mChange;
  int mResult;
  bool mCustomised;
  kova::kova_settings mPrefs;
};

class PreferencesApply : public OptionsFixture {
 protected:
  // The base SetUp comes first, then these hooks are replaced by recorders that write into the
  // fixture. The event hook returns programAnswers, read at the time of the call, so a test can
  // change the program's answer between runs.
  void SetUp() override {
    OptionsFixture::SetUp();
    ShellServices& s = shell_services();
    s.broadcastToKind = [this](WindowKind kind, ShellMessage m) { toKind.emplace_back(kind, m); };
    s.saveSettings = [this] { ++saves; };
    s.loadKeymaps = [this] { ++keymapLoads; };
    s.offerSystemEvent = [this](APLShell*, int32_t event) {
      offered.push_back(event);
      return programAnswers;
    };
    // The width of one row of the mount table; the library test computes its offsets from it.
    s.quadMountWidth = [](APLShell*) { return 8; };
    s.setQuadMount = [this](APLShell*, std::string const& table) { mount = table; };
  }
  // Runs Preferences with a dialog that makes `change` and ends with `result`.
  void Run(std::function<void(kova::kova_settings&)> change, int result = 1, bool customised = false) {
    // Only made, the broadcasts, the layouts and toKind start afresh on each run. The counts saves
    // and keymapLoads, the offered events and the mount table carry over, so a test that runs
    // several dialogs compares with an earlier value or clears them itself.
    made = 0;
    // Captures copies of the arguments because the maker stays installed after Run has returned.
    TAPLPreferencesDialog::Maker() = [=, this](TComponent*) {
      ++made;
      return std::make_unique<ScriptedPreferences>(change, result, customised);
    };
    mServices.broadcasts.clear();
    mServices.layouts.clear();
    toKind.clear();
    mWindow->ObeyCommand(CommandT(ShellTextCommand::Preferences));
  }

  std::vector<std::pair<WindowKind, ShellMessage>> toKind;
  std::vector<int> offered;
  int programAnswers = 1, saves = 0, keymapLoads = 0, made = 0;
  std::string mount;
};

// Accepted settings stay in force from one case to the next, so each change is relative: a toggle,
// an addition or an exclusive-or differs from whatever value the previous case left. The
// broadcasts are compared as a sequence, so the combined case also fixes their order: fonts,
// editor settings, session colours.
TEST_F(PreferencesApply, EachChangeBroadcastsItsOwnMessage) {
  using M = ShellMessage;
  struct Case {
    const char* what;
    std::function<void(kova::kova_settings&)> change;
    std::vector<M> all;
    bool printWidth;
  } const cases[] = {
      {"nothing", nullptr, {}, false},
      {"a syntax colour", [](kova::kova_settings& s) { s.syntax_comment_color ^= 0xFF; }, {M::EditorSettingsChanged}, false},
      {"colouring", [](kova::kova_settings& s) { s.syntax_color_on = !s.syntax_color_on; }, {M::EditorSettingsChanged}, false},
      {"the font size", [](kova::kova_settings& s) { s.text_font_size += 2; }, {M::FontsChanged}, false},
      {"a session colour", [](kova::kova_settings& s) { s.session_error_message_color ^= 1; }, {M::SessionColoursChanged}, false},
      {"the print width", [](kova::kova_settings& s) { s.quad_pw += 10; }, {}, true},
      {"fixed width", [](kova::kova_settings& s) { s.fixed_print_width = !s.fixed_print_width; }, {}, true},
      {"a keymap", [](kova::kova_settings& s) { s.std_keymap += "x"; }, {M::KeyboardChanged}, false},
      {"font and colour",
       [](kova::kova_settings& s) {
         s.text_font_size += 1;
         s.syntax_background_color ^= 1;
         s.session_background_color ^= 1;
       },
       {M::FontsChanged, M::EditorSettingsChanged, M::SessionColoursChanged},
       false},
  };
  // With the APL keyboard off, no layout 3 would be recorded at the end of a run, as the cancelled
  // test shows.
  kova::settings().apl_keyboard = true;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    const int savesBefore = saves;
    Run(c.change);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(mServices.broadcasts, c.all);
    // The print width goes to the session windows alone, through broadcastToKind, and must not
    // appear among the general broadcasts.
    EXPECT_EQ(toKind.size(), c.printWidth ? 1u : 0u);
    if (c.printWidth) {
      EXPECT_EQ(toKind[0], std::make_pair(WindowKind::Session, M::PrintWidthChanged));
    }
    // Accepting the dialog saves once even when nothing was changed.
    EXPECT_EQ(saves, savesBefore + 1);
    // The ordinary keyboard while the dialog runs; the APL keyboard back afterwards.
    ASSERT_FALSE(mServices.layouts.empty());
    EXPECT_EQ(mServices.layouts.front(), 4);
    EXPECT_EQ(mServices.layouts.back(), 3);
  }
  // One case out of nine touched a keymap, and Run never resets this count.
  EXPECT_EQ(keymapLoads, 1);
  Run(nullptr, 1, true);  // a customised keymap
  // No setting differs here, so the message and the reload come from KeymapCustomised alone.
  EXPECT_EQ(mServices.broadcasts, std::vector<M>{M::KeyboardChanged});
  EXPECT_EQ(keymapLoads, 2);
}

// Result 2 stands for cancelling. Layout 4 is set for the dialog in both cases, but layout 3
// follows only if the APL keyboard was on before: {4, 3} against {4}.
TEST_F(PreferencesApply, CancelledChangesNothingAndGivesTheKeyboardBack) {
  for (bool apl : {true, false}) {
    SCOPED_TRACE(apl);
    kova::settings().apl_keyboard = apl;
    const int32_t colour = kova::settings().syntax_comment_color;
    Run([](kova::kova_settings& s) { s.syntax_comment_color ^= 0xFF; }, 2);
    EXPECT_TRUE(mServices.broadcasts.empty());
    EXPECT_TRUE(toKind.empty());
    EXPECT_EQ(kova::settings().syntax_comment_color, colour);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(mServices.layouts, (apl ? std::vector<int>{4, 3} : std::vector<int>{4}));
  }
}

TEST_F(PreferencesApply, ALibraryChangeRebuildsTheMountTable) {
  Run([](kova::kova_settings& s) {
    s.library[0] = "/a";
    s.library[3] = "/home/user/ws";  // longer than a row
  });
  // Rows are 8 wide, so 80 blanks make ten rows and library 3 starts at 3 * 8 = 24. Its path is
  // cut to seven characters, "/home/u", leaving the eighth column blank. The whole table, blanks
  // included, is then translated with fontin.
  std::string expected(80, ' ');
  expected.replace(0, 2, "/a");
  expected.replace(24, 7, "/home/u");
  for (char& c : expected) c = char(kova::fontin(uint8_t(c)));
  EXPECT_EQ(mount, expected);
  // Run does not clear the table, so it is emptied here to show that a change of print width does
  // not send it again.
  mount.clear();
  Run([](kova::kova_settings& s) { s.quad_pw += 1; });
  EXPECT_TRUE(mount.empty());
}

// A packaged workspace offers event 38 to the program and never opens the dialog, whether the
// answer is 1 or 3. Otherwise the program is asked only while busy: 3 keeps the dialog shut, 1
// lets it open. In the last case the task is idle, so the answer 3 is never asked for and the
// dialog opens.
TEST_F(PreferencesApply, TheProgramAnswersWhenPackagedOrBusy) {
  struct Case {
    bool packaged, idle;
    int answer;
    bool opens;
  } const cases[] = {{true, true, 1, false}, {true, true, 3, false}, {false, false, 3, false},
                     {false, false, 1, true}, {false, true, 3, true}};
  for (Case const& c : cases) {
    SCOPED_TRACE(testing::Message() << c.packaged << c.idle << c.answer);
    is_packaged_ws = c.packaged;
    mServices.idle = c.idle;
    programAnswers = c.answer;
    offered.clear();
    Run(nullptr);
    EXPECT_EQ(made, c.opens ? 1 : 0);
    EXPECT_EQ(offered, (c.packaged || !c.idle ? std::vector<int>{38} : std::vector<int>{}));
  }
  // Not part of the saved settings, so the fixture's TearDown would not put it back.
  is_packaged_ws = false;
}

class EditRecent : public OptionsFixture {
 protected:
  void SetUp() override {
    OptionsFixture::SetUp();
    // The process id keeps test processes running at the same time from sharing a file, and the
    // removal below discards sections left by an earlier run.
    mPath = ::testing::TempDir() + "recent_" + std::to_string(getpid()) + ".ini";
    std::remove(mPath.c_str());
    mDesktop = std::make_unique<TMemIniFile>(AnsiString(mPath.c_str()));
    mServices.desktop = mDesktop.get();
    // Answers from the known list: type 3 gives edit kind 1, any other listed type gives 0, and a
    // name not listed is reported as not found.
    shell_services().nameInformation = [this](APLShell*, std::string const& name, int& type, int& kind) {
      for (auto const& [n, t] : known)
        if (n == name) {
          type = t;
          kind = t == 3 ? 1 : 0;
          return true;
        }
      return false;
    };
    mSavedStart = APLShell::sStartEditor;
  }
  // The base TearDown deletes the window while the ini object still exists, since the services
  // hold only a raw pointer to it. The object is released next and its file removed last.
  void TearDown() override {
    APLShell::sStartEditor = mSavedStart;
    OptionsFixture::TearDown();
    mDesktop.reset();
    std::remove(mPath.c_str());
  }
  // Only the section's name, workspace:object, matters to these tests; the key gives the section
  // something to hold. The order of the calls sets the age, the last one written being the newest.
  void Section(const char* name) { mDesktop->WriteInteger(AnsiString(name), "top", 10); }
  std::vector<TMenuItem*> Entries() {
    return {mWindow->EditRecent0, mWindow->EditRecent1, mWindow->EditRecent2, mWindow->EditRecent3,
            mWindow->EditRecent4, mWindow->EditRecent5, mWindow->EditRecent6, mWindow->EditRecent7,
            mWindow->EditRecent8, mWindow->EditRecent9};
  }

  std::string mPath;
  std::unique_ptr<TMemIniFile> mDesktop;
  std::vector<std::pair<std::string, int>> known;
  int (*mSavedStart)(APLShell*, const char*, int, int) = nullptr;
};

TEST_F(EditRecent, TheWorkspacesObjectsNewestFirstWithErasedAndOtherWorkspacesLeftOut) {
  Section("MYWS:FOO");
  Section("OTHER:BAR");
  Section("MYWS:GONE");  // erased: no value any more
  Section("MYWS:V");
  Section("MYWS:OP");
  // BAR has a value, so only its workspace prefix keeps it out. GONE is still found, but with type
  // 15, which marks it as erased for the list.
  known = {{"FOO", 0}, {"BAR", 0}, {"GONE", 15}, {"V", 3}, {"OP", 12}};
  mWindow->UpdateMenuItems();
  std::vector<TMenuItem*> entries = Entries();
  const char* const names[] = {"OP", "V", "FOO"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(entries[size_t(i)]->Caption.c_str(), names[i]);
    EXPECT_TRUE(entries[size_t(i)]->Enabled);
    EXPECT_TRUE(entries[size_t(i)]->Visible);
  }
  for (size_t i = 3; i < 10; ++i) {
    EXPECT_FALSE(entries[i]->Visible) << i;
    EXPECT_FALSE(entries[i]->Enabled) << i;
  }

  // Choosing one opens its editor with the name's edit kind.
  std::vector<std::pair<std::string, int>> opened;
  // The editor hook is a plain function pointer and cannot capture, so it reaches this test's
  // vector through a static pointer. TearDown restores the hook.
  static std::vector<std::pair<std::string, int>>* sOpened;
  sOpened = &opened;
  APLShell::sStartEditor = [](APLShell*, const char* name, int kind, int) {
    sOpened->emplace_back(name, kind);
    return 0;
  };
  // Opens the second entry, V; its kind of 1 comes from type 3 in the known list.
  mWindow->ObeyCommand(14902);
  EXPECT_EQ(opened, (std::vector<std::pair<std::string, int>>{{"V", 1}}));
}

// The file does hold a section and FOO does have a value, but the section belongs to another
// workspace, so the list still counts as empty.
TEST_F(EditRecent, NoSavedPositionsShowOneDisabledEmptyEntry) {
  Section("OTHER:FOO");
  known = {{"FOO", 0}};
  mWindow->UpdateMenuItems();
  std::vector<TMenuItem*> entries = Entries();
  EXPECT_STREQ(entries[0]->Caption.c_str(), "(empty)");
  EXPECT_FALSE(entries[0]->Enabled);
  EXPECT_TRUE(entries[0]->Visible);
  for (size_t i = 1; i < 10; ++i) EXPECT_FALSE(entries[i]->Visible) << i;
}

}  // namespace

namespace {

// In the running desktop the keyboard-layout submenu's own entry of the Options menu
// follows the APL keyboard.
class OptionsMenuInTheDesktop : public edit_window_fixture<TAPLGeneralEditWin> {
 protected:
  OptionsMenuInTheDesktop() : edit_window_fixture(RegisterGeneralEditor) {}
};

// Running with the keyboard off first and on second shows that the entry is both disabled and
// enabled again by an update.
TEST_F(OptionsMenuInTheDesktop, TheKeyboardLayoutSubmenuIsDisabledWithoutTheAPLKeyboard) {
  constexpr ResIDT kOptionsMenu = 146;
  app.MakeMenuBar();  // as the application's run does
  for (bool apl : {false, true}) {
    SCOPED_TRACE(apl);
    kova::settings().apl_keyboard = apl;
    app.SessionWindow()->Select();
    // The bar's update asks the command target for the state of its items, so the session's text
    // must be the target before UpdateMenus runs.
    LCommander::SwitchTarget(app.SessionWindow()->Contents);
    app.SessionWindow()->UpdateMenuItems();  // as a click in the menu bar does, before the bar
    app.UpdateMenus();
    ASSERT_NE(LMenuBar::sMenuBar, nullptr);
    LMenu* options = LMenuBar::sMenuBar->FetchMenu(kOptionsMenu);
    ASSERT_NE(options, nullptr);
    const int16_t at = options->IndexFromCommand(CommandT(WindowCommand::KeyboardMenu));
    // Items count from 1, and 0 means the command was not found. It must stop the test here,
    // because item 0 would ask about the menu as a whole.
    ASSERT_NE(at, 0);
    EXPECT_EQ(IsMenuItemEnabled(options, at), apl);
  }
}

}  // namespace
