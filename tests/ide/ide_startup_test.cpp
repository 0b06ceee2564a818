// Start-up: the banner and the size line, the workspace below 100 KB that
// ends the run, and a first task that cannot be made.
#include <new>

#include "host/host_paths.h"
#include "ide_test_support.h"

namespace {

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
  EXPECT_EQ(lines.back(), "      ");
  EXPECT_TRUE(alerts.empty());
  // The banner is output, in the output colour.
  for (auto ink : app.SessionWindow()->Inks()) EXPECT_EQ(ink, TAPLSessionWin::ink::output);
  EndFirstTask(app);
  EXPECT_EQ(kova::apl_task::first_task(), nullptr);
}

TEST_F(IdeStartup, SizeLineInKBThenMBWithOneDecimalThenWholeMB) {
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

}  // namespace

PLATFORM_TEST_MAIN()
