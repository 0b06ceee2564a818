// Start-up: the banner and the size line, the workspace below 100 KB that
// ends the run, a first task that cannot be made, and the shell's
// initialisation: keymaps, function keys, the ini files written back at the end;
// the splash form in front of the session until its timer finds the session ready.
#include <chrono>
#include <fstream>
#include <iterator>
#include <new>

#include "core/task_services.h"
#include "host/host_paths.h"
#include "host/settings.h"
#include "ide/shell/keymaps.h"
#include "ide/shell/shell.h"
#include "ide_test_support.h"
#include "widgets/controls/font.h"
#include "widgets/controls/timer.h"
#include "widgets/core/ini_file.h"

namespace {

// Each test first points the settings folder at a temporary one, so the user's own settings play
// no part. That folder is made once per process, so whatever a test leaves in it is still there
// for a later test of the same process.
class IdeStartup : public ::testing::Test {
 protected:
  void SetUp() override { PrivateSettings(); }
};

TEST_F(IdeStartup, BannerNoticeAndSizeLineThenThePrompt) {
  auto& alerts = RecordAlerts();
  DEVID app;
  ASSERT_TRUE(app.StartUp());
  ASSERT_TRUE(PumpToPrompt(app));
  const std::vector<std::string> lines = SessionLines(app);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "KOVA for Linux");
  EXPECT_NE(lines[1].find("KOVA"), std::string::npos);
  const kova::program_version& v = kova::version();
  EXPECT_EQ(lines[2], "WS Size = 20.0MB, Version = " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
                          std::to_string(v.revision) + " ");
  // SessionLines keeps the text after the last newline as a line of its own, so the last entry is
  // the unfinished prompt line, six blanks, and not an empty string.
  EXPECT_EQ(lines.back(), "      ");
  EXPECT_TRUE(alerts.empty());
  // The banner is output, in the output colour.
  for (auto ink : app.SessionWindow()->Inks()) EXPECT_EQ(ink, TAPLSessionWin::ink::output);
  // EndFirstTask gives up after 20 seconds without a word, so the check after it is what shows
  // that the task really ended.
  EndFirstTask(app);
  EXPECT_EQ(kova::apl_task::first_task(), nullptr);
}

TEST_F(IdeStartup, SizeLineInKBThenMBWithOneDecimalThenWholeMB) {
  // The cases sit on both sides of each change of form. The change goes by the KB count and not by
  // the rounded figure: 102399 / 1024 is 99.999, which prints as 100.0MB, while 102400 is exactly
  // 100 and loses its decimal. 150000 / 1024 is 146.48, shown as 146MB.
  const struct {
    long kb;
    const char* starts;
  } cases[] = {
      {512, "WS Size = 512KB, Version = "},     {1023, "WS Size = 1023KB, Version = "},
      {1024, "WS Size = 1.0MB, Version = "},    {20480, "WS Size = 20.0MB, Version = "},
      {102399, "WS Size = 100.0MB, Version = "}, {102400, "WS Size = 100MB, Version = "},
      {150000, "WS Size = 146MB, Version = "},
  };
  for (const auto& c : cases) {
    const std::string line = ws_size_line(c.kb);
    // A search from the end limited to position 0 is a prefix test, so the version numbers that
    // follow are left open.
    EXPECT_EQ(line.rfind(c.starts, 0), 0u) << c.kb << ": " << line;
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
  }
}

TEST_F(IdeStartup, WorkspaceBelow100KBIsRefusedAndTheRunEnds) {
  auto& alerts = RecordAlerts();
  DEVID app({"-wssize", "99"});
  EXPECT_EQ(app.Run(), 1);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].text, "Invalid WS size (less than 100 KB). Program aborted");
  EXPECT_EQ(alerts[0].caption, "KOVA Error");
  EXPECT_EQ(kova::apl_task::first_task(), nullptr);
}

TEST_F(IdeStartup, WorkspaceOf100KBRuns) {
  auto& alerts = RecordAlerts();
  // The lowest size accepted, one above the refused 99. StartUp is used here instead of Run, so
  // the test itself has to pump to the prompt and end the task.
  DEVID app({"-wssize", "100"});
  ASSERT_TRUE(app.StartUp());
  EXPECT_TRUE(alerts.empty());
  ASSERT_TRUE(PumpToPrompt(app));
  EXPECT_EQ(SessionLines(app)[2].rfind("WS Size = 100KB, ", 0), 0u);
  EndFirstTask(app);
}

// A first task that cannot be made.
class NoTaskApp : public DEVID {
 public:
  std::unique_ptr<kova::apl_task_local> MakeInitialTask() override {
    // Counted before the throw, so a failed attempt counts too and a second try would show as 2.
    ++attempts;
    throw std::bad_alloc();
  }
  int attempts = 0;
};

TEST_F(IdeStartup, FailedFirstTaskIsReportedOnceAndTheRunEndsWithStatus1) {
  auto& alerts = RecordAlerts();
  NoTaskApp app;
  EXPECT_EQ(app.Run(), 1);
  EXPECT_EQ(app.attempts, 1);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].text, "Cannot create initial APL task");
  EXPECT_EQ(alerts[0].caption, "KOVA Error");
  EXPECT_EQ(alerts[0].flags, 65);
  EXPECT_EQ(app.SessionWindow(), nullptr);
}

// A file that cannot be opened gives an empty string, so a search in it fails the test's
// expectation instead of stopping the run.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(IdeStartup, InitialisationLoadsKeymapsClearsFunctionKeysAndOpensBothIniFiles) {
  RecordAlerts();
  const std::string keymap = std::string(std::getenv("HOME")) + "/startup.keymap";
  {
    // The inner block closes the stream, so the whole table is on disk before the application
    // starts. Filling it with one letter makes any entry enough to tell it from the default table.
    std::ofstream out(keymap, std::ios::binary);
    out << std::string(kova::keymap_size, 'k');
  }
  const uint8_t text[] = {'A', 'B'};
  // Key 3 gets a text before the start, so finding it empty afterwards shows that StartUp cleared
  // it.
  ASSERT_EQ(kova::set_pf_key(3, text, sizeof text), 0);
  DEVID app({"-xrm", "*std_keymap: " + keymap});
  ASSERT_TRUE(app.StartUp());
  EXPECT_NE(kova::std_key_map, kova::default_apl_kb_table);
  EXPECT_EQ(kova::std_key_map[0], 'k');
  EXPECT_EQ(kova::uni_key_map, kova::default_uni_kb_table);
  // Starts with one byte in it, so an empty vector afterwards can only be the work of get_pf_key.
  std::vector<uint8_t> key3{1};
  ASSERT_EQ(kova::get_pf_key(3, key3), 0);
  EXPECT_TRUE(key3.empty());
  ASSERT_NE(gDesktopFile, nullptr);
  ASSERT_NE(gAppDataFile, nullptr);
  EXPECT_EQ(shell_services().desktopFile(), gDesktopFile);

  ASSERT_TRUE(PumpToPrompt(app));
  EndFirstTask(app);
  // The keymaps outlive the application. Clearing the path and loading again keeps the table of
  // k's from reaching later tests in this process.
  kova::settings().std_keymap.clear();
  kova::load_keymaps();
}

TEST_F(IdeStartup, TheSplashStandsInFrontUntilItsTimerFindsTheSessionReady) {
  RecordAlerts();
  DEVID app({"-xrm", "*text_font_size: 16"});
  ASSERT_TRUE(app.StartUp());
  ASSERT_NE(MainForm, nullptr);
  EXPECT_TRUE(MainForm->IsVisible());
  EXPECT_EQ(LWindow::FrontWindow(), MainForm);
  EXPECT_TRUE(MainForm->Timer->GetProperty_TimerEnabled());
  EXPECT_EQ(MainForm->Timer->Interval, 1500u);
  EXPECT_EQ(MainForm->GetAPLTextFont()->Size, 16);
  // Checked before the call because calling an empty std::function throws.
  ASSERT_TRUE(shell_services().aplTextFontSize);  // the text windows take the main form's size
  EXPECT_EQ(shell_services().aplTextFontSize(), 16);
  EXPECT_NE(MainForm->GetAPLDialogFont(), nullptr);
  EXPECT_NE(MainForm->GetAPLStatusFont(), nullptr);
  EXPECT_NE(MainForm->GetAPLWinTitleFont(), nullptr);

  // Without the first session window it fires again later.
  TAPLSessionWin* session = first_apl_shell->mSessionWindow;
  // The session window is hidden from the shell and the timer's handler called by hand: the splash
  // must stay and its timer must remain enabled for another try.
  first_apl_shell->mSessionWindow = nullptr;
  MainForm->TimerTimer(nullptr);
  EXPECT_TRUE(MainForm->IsVisible());
  EXPECT_TRUE(MainForm->Timer->GetProperty_TimerEnabled());
  // Has to be back before the loop below, since the handler looks for this pointer; without it the
  // splash would stand until the ten seconds run out.
  first_apl_shell->mSessionWindow = session;
  // The event loop's idle time runs the timer.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (MainForm->IsVisible() && std::chrono::steady_clock::now() < give_up) app.ProcessNextEvent();
  // The loop also ends on its time limit, so this tells a closed splash from a timeout.
  EXPECT_FALSE(MainForm->IsVisible());
  EXPECT_FALSE(MainForm->Timer->GetProperty_TimerEnabled());
  EXPECT_TRUE(session->IsVisible());
  EXPECT_EQ(LWindow::FrontWindow(), session);
  ASSERT_TRUE(PumpToPrompt(app));
  EndFirstTask(app);
}

TEST_F(IdeStartup, TheRunWritesBothIniFilesBackAndClosesThemWhenTheLastTaskEnds) {
  RecordAlerts();
  DEVID app;
  int steps = 0;
  app.mStep = [&steps](DEVID& a) {
    // Every call is counted, even one that returns false. The final count of 1 therefore shows
    // that the run ended because its task did, without asking for a second step.
    if (steps++ > 0) return false;
    gDesktopFile->WriteInteger("MYWS:FOO", "top", 40);
    gAppDataFile->WriteString("recent workspaces", "0", "/a/WS1.aws");
    a.FirstTask()->request_quit();
    a.FirstTask()->ResumeAPL();
    return true;
  };
  EXPECT_EQ(app.Run(), 0);
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(gDesktopFile, nullptr);
  EXPECT_EQ(gAppDataFile, nullptr);
  // The ini objects are gone by now, so the paths come from the resource state and the text from
  // disk, which shows that the entries made during the run were really written out.
  EXPECT_NE(FileText(kova::resource_state().desktop_file).find("[MYWS:FOO]"), std::string::npos);
  EXPECT_NE(FileText(kova::resource_state().appdata_file).find("/a/WS1.aws"), std::string::npos);
}

}  // namespace
