// TTimer driven by hand-set ticks through the idle queue, the screen's cursor override and
// size, and the small services: colour conversion, comparisons, the page set-up.
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QScreen>
#include <cstdlib>
#include <filesystem>

#include "control_test_support.h"
#include "platform/mouse_cursors.h"
#include "platform/events.h"
#include "platform/periodical.h"
#include "platform/resources.h"
#include "platform/ticks.h"
#include "temp_folder.h"
#include "widgets/controls/screen.h"
#include "host/settings.h"
#include "widgets/controls/services.h"
#include "widgets/controls/timer.h"

namespace {

// Checks small platform services through global state that each test sets and reads back. The
// timer tests move gTicks and then run an idle pass, so time passes only when a test says so. The
// screen tests work through the global Screen that the fixture's object fills, and the page set-up
// tests store gPrintSpec, blank it and load it again. Because the tick source, resource store,
// settings path, print format and environment outlive a test, the tests that change them put them
// back or clear them.
uint32_t gTicks = 0;
uint32_t HandTicks() { return gTicks; }

class TTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock is set before a test builds its timer, since the first interval counts from the
    // timer's creation: 1000 ms is 60 ticks, so it ends at tick 1060.
    gTicks = 1000;
    SetTickSource(HandTicks);
  }
  // Unhooks the hand-set clock so that later tests in the process do not run on a frozen gTicks.
  void TearDown() override { SetTickSource(nullptr); }
  // One idle pass at a tick.
  void IdleAt(uint32_t tick) {
    gTicks = tick;
    LPeriodical::DevoteTimeToIdlers(EventRecord{});
  }
};

TEST_F(TTimerTest, FiresOnTheFirstIdlePassAtOrAfterItsInterval) {
  TTimer timer(nullptr);
  int fired = 0;
  timer.OnTimer = [&](TObject* sender) {
    EXPECT_EQ(sender, static_cast<TComponent*>(&timer));
    ++fired;
  };
  EXPECT_TRUE(timer.Enabled);
  EXPECT_EQ(timer.Interval, 1000u);
  IdleAt(1059);
  EXPECT_EQ(fired, 0);
  // At 60 ticks a second, 59 ticks are about 983 ms and fall short of the interval; 60 ticks are
  // exactly 1000 ms.
  IdleAt(1060);
  EXPECT_EQ(fired, 1);
  IdleAt(1060);
  EXPECT_EQ(fired, 1);
  IdleAt(1119);
  EXPECT_EQ(fired, 1);
  IdleAt(1500);  // late passes fire once, and the next interval counts from then
  EXPECT_EQ(fired, 2);
  IdleAt(1559);
  EXPECT_EQ(fired, 2);
}

TEST_F(TTimerTest, ShortIntervalFiresOnEveryPassATickApart) {
  TTimer timer(nullptr);
  timer.Interval = 10;
  int fired = 0;
  timer.OnTimer = [&](TObject*) { ++fired; };
  IdleAt(1000);  // 0 ticks: 0 ms
  EXPECT_EQ(fired, 0);
  // One tick is about 16.7 ms, more than the 10 ms interval, so each of the five new ticks fires
  // once.
  for (uint32_t t = 1001; t <= 1005; ++t) {
    IdleAt(t);
    IdleAt(t);  // a second pass in the same tick does not fire
  }
  EXPECT_EQ(fired, 5);
}

TEST_F(TTimerTest, EnablingRestartsTheIntervalAndDisablingStops) {
  TTimer timer(nullptr);
  int fired = 0;
  timer.OnTimer = [&](TObject*) { ++fired; };
  timer.Enabled = false;
  EXPECT_FALSE(timer.Enabled);
  IdleAt(2000);
  EXPECT_EQ(fired, 0);
  timer.Enabled = true;  // counted from tick 2000
  IdleAt(2059);
  EXPECT_EQ(fired, 0);
  IdleAt(2060);
  EXPECT_EQ(fired, 1);
  // A timer idle for longer than the 32-bit millisecond count reaches still fires.
  IdleAt(2060 + 5000000);
  EXPECT_EQ(fired, 2);
}

class ScreenTest : public ::testing::Test {
 protected:
  // Constructing the screen is enough to set the global Screen and the cursor hooks in TControl
  // that the tests use.
  void SetUp() override { mScreen = new TScreen(nullptr); }
  void TearDown() override { delete mScreen; }
  TScreen* mScreen = nullptr;
};

TEST_F(ScreenTest, CursorOverrideShowsItsCursorAtOnceAndFeedsTheControls) {
  EXPECT_EQ(Screen, mScreen);
  Screen->Cursor = 10;
  EXPECT_EQ(CurrentCursor().shape(), Qt::WaitCursor);
  // Asserted rather than expected, because the next line calls through this pointer.
  ASSERT_NE(TControl::sGetScreenCursor, nullptr);
  EXPECT_EQ(TControl::sGetScreenCursor(), 10);
  TControl::sSetScreenCursor(2);
  EXPECT_EQ(int(Screen->Cursor), 2);
  EXPECT_EQ(CurrentCursor().shape(), Qt::CrossCursor);
  Screen->Cursor = 0;
  EXPECT_EQ(CurrentCursor().shape(), Qt::ArrowCursor);
}

TEST_F(ScreenTest, CursorCodesWithoutACursorShowTheArrow) {
  for (int code : {20, 25, 4, 19}) {
    // Shows the wait cursor first, so the arrow seen afterwards must come from the code under test
    // and not from the previous round.
    Screen->Cursor = 10;
    Screen->Cursor = code;
    EXPECT_EQ(CurrentCursor().shape(), Qt::ArrowCursor) << code;
  }
  // A CURS resource is 68 bytes: 32 of image, 32 of mask and 4 of hot spot. Once number 133
  // exists, code 4, which gave the arrow above, shows a bitmap.
  std::vector<uint8_t> curs(68, 0xFF);
  LResourceStore::Application().Add(FourCC("CURS"), 133, curs);
  Screen->Cursor = 4;
  EXPECT_EQ(CurrentCursor().shape(), Qt::BitmapCursor);
  // The store is application-wide, so the added cursor is taken out again.
  LResourceStore::Application().Remove(FourCC("CURS"), 133);
  Screen->Cursor = 0;
}

TEST_F(ScreenTest, SizeIsThePrimaryScreens) {
  QRect g = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(int(Screen->ScreenWidth), g.width());
  EXPECT_EQ(int(Screen->ScreenHeight), g.height());
}

TEST(TMouseTest, EveryArrowAccessReadsTheGlobalPosition) {
  UEventQueue::sMouse = Point{40, 30};  // v, h
  EXPECT_EQ(Mouse->x, 30);
  EXPECT_EQ(Mouse->y, 40);
  UEventQueue::sMouse = Point{5, 6};
  EXPECT_EQ(Mouse->x, 6);
}

TEST(SmallServicesTest, ColourConversions) {
  RGBColor c;
  // The low byte is red. 128 becomes 128 * 256 = 32768, but 255 reaches the full 65535 rather than
  // 65280.
  ConvertToMacColour(0xFF8000, c);  // red 0, green 128, blue 255
  EXPECT_EQ(c, (RGBColor{0, 32768, 65535}));
  RGBColor d{65535, 32768, 255};
  // Going back keeps the high byte of each component, so a blue of 255 out of 65535 becomes 0.
  EXPECT_EQ(ConvertToWindowsColour(&d), 0x0080FFul);
}

TEST(SmallServicesTest, CaseInsensitiveComparisons) {
  EXPECT_EQ(stricmp("canvas", "CANVAS"), 0);
  // The result is the difference of the first unequal characters; the shorter string supplies its
  // terminator, giving 0 - 'v'.
  EXPECT_EQ(stricmp("can", "canvas"), -'v');
  EXPECT_LT(stricmp("abc", "abd"), 0);
  EXPECT_EQ(stricmp("", "x"), -'x');
  EXPECT_EQ(strincmp("PENcil", "penny", 3), 0);
  // The fourth characters, 'c' and 'n', are the first to differ.
  EXPECT_NE(strincmp("PENcil", "penny", 4), 0);
  EXPECT_EQ(strincmp("a", "b", 0), 0);
  EXPECT_EQ(strincmp("", "b", 2), -'b');
}

TEST(SmallServicesTest, PageSetupTravelsThroughTheSidecarFile) {
  TempFolder folder;
  std::string settings = folder.file("KOVA Preferences");
  QPageLayout layout(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF(10, 20, 30, 40));
  gPrintSpec.SetPageLayout(layout);
  EXPECT_EQ(StorePageSetupPreferences(settings.data()), 0);
  // Blanks the format so that the values checked below can only have come from the file.
  gPrintSpec.SetFlatPageFormat({});
  SetSettingsFilePath(settings);
  EXPECT_EQ(GetPageSetupPreferences(), 0);
  QPageLayout back = gPrintSpec.GetPageLayout();
  EXPECT_TRUE(back.isValid());
  EXPECT_EQ(back.pageSize().id(), QPageSize::A5);
  EXPECT_EQ(back.orientation(), QPageLayout::Landscape);
  EXPECT_EQ(back.margins(), QMarginsF(10, 20, 30, 40));
  // Without a sidecar the format is left as it was.
  SetSettingsFilePath(folder.file("other"));
  EXPECT_EQ(GetPageSetupPreferences(), 0);
  EXPECT_TRUE(gPrintSpec.HasPageFormat());
  SetSettingsFilePath({});
  gPrintSpec.SetFlatPageFormat({});
}

// With no path set, the page set-up lies beside the interpreter's own settings file.
TEST(SmallServicesTest, PageSetupDefaultsToTheInterpretersSettingsFolder) {
  TempFolder folder;
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Copied before setenv, which may invalidate the pointer from getenv; afterwards old only tells
  // whether the variable was set.
  std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", folder.file("").c_str(), 1);
  std::filesystem::create_directories(folder.file("kova"));
  gPrintSpec.SetPageLayout(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Portrait, QMarginsF()));
  EXPECT_EQ(StorePageSetupPreferences(folder.file("kova/KOVA Preferences").data()), 0);
  gPrintSpec.SetFlatPageFormat({});
  SetSettingsFilePath({});
  EXPECT_EQ(GetPageSetupPreferences(), 0);
  EXPECT_TRUE(gPrintSpec.HasPageFormat());
  EXPECT_EQ(gPrintSpec.GetPageLayout().pageSize().id(), QPageSize::A5);
  gPrintSpec.SetFlatPageFormat({});
  // A variable that was not set is removed, since an empty value is not the same as none.
  if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
}

// Once connected, the settings read the page set-up with them and write it with them.
TEST(SmallServicesTest, TheSettingsCarryThePageSetUpOnceConnected) {
  TempFolder folder;
  const char* old = std::getenv("XDG_CONFIG_HOME");
  std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", folder.file("").c_str(), 1);
  std::filesystem::create_directories(folder.file("kova"));
  const char* arguments[] = {"kova"};
  ConnectPageSetupPreferences(false);
  ASSERT_EQ(kova::process_resources(1, arguments), 0);
  gPrintSpec.SetPageLayout(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF()));
  EXPECT_EQ(kova::save_resources(), 0);
  EXPECT_TRUE(std::filesystem::exists(kova::GetPreferencesFileName() + ".page"));
  gPrintSpec.SetFlatPageFormat({});
  ASSERT_EQ(kova::process_resources(1, arguments), 0);
  EXPECT_EQ(gPrintSpec.GetPageLayout().pageSize().id(), QPageSize::A5);
  // Disconnected, neither happens.
  DisconnectPageSetupPreferences();
  gPrintSpec.SetFlatPageFormat({});
  ASSERT_EQ(kova::process_resources(1, arguments), 0);
  // The sidecar written earlier is still on disk, so an empty format shows that the settings no
  // longer read it.
  EXPECT_FALSE(gPrintSpec.HasPageFormat());
  if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
