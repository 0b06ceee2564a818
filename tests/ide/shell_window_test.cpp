// The development window base: its title, modified marker, the shell's base messages,
// the menu bar of its kind, closing out of its shell, positions in the desktop file,
// and the sample window of the preferences.
#include <cstdio>

#include "ide_test_support.h"
#include "ide/shell/dev_window.h"
#include "widgets/core/string_list.h"

namespace {

// Drives a TAPLShellWindow directly, mostly with a fake shell and recorded services in place of a
// running application. The fixture points those services at a temporary desktop file. Tests call
// the window or send it shell messages, then read back its properties, the file and the recorded
// calls. The settings are global, so they are saved in SetUp and put back in TearDown. Closing can
// free the window within a test, so its generation number, taken at the start, tells later whether
// the pointer may still be used.
class ShellWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    IdeApp();
    mWindow = new TAPLShellWindow(nullptr, kTextWindowID);
    mGeneration = mWindow->GetGeneration();
    mWindow->mShell = FakeShell();
    // The process ID keeps test processes running side by side apart. A leftover file is removed
    // before the ini object is made, so no old sections can be read from it.
    mDesktopPath = ::testing::TempDir() + "desktop_" + std::to_string(getpid()) + ".ini";
    std::remove(mDesktopPath.c_str());
    mDesktop = std::make_unique<TMemIniFile>(AnsiString(mDesktopPath.c_str()));
    mServices.desktop = mDesktop.get();
    mSavedSettings = kova::settings();
  }
  void TearDown() override {
    // Waiting events and the command target are cleared while the window may still exist, so
    // neither carries over into the next test.
    FlushEvents(everyEvent);
    LCommander::SwitchTarget(nullptr);
    // A window closed by its test has already been freed, and deleting it again would free it
    // twice. The generation answers this without touching the pointer.
    if (TForm::FormIsLive(mGeneration)) delete mWindow;
    kova::settings() = mSavedSettings;
    std::remove(mDesktopPath.c_str());
  }

  RecordedServices mServices;
  TAPLShellWindow* mWindow = nullptr;
  uint64_t mGeneration = 0;
  std::string mDesktopPath;
  std::unique_ptr<TMemIniFile> mDesktop;
  kova::kova_settings mSavedSettings;
};

TEST_F(ShellWindow, StartsWithoutKindOrShellAndTheResourceCaptionAsTitle) {
  // A second window is needed here because the fixture has already given its own one a shell.
  TAPLShellWindow fresh(nullptr, kTextWindowID);
  EXPECT_EQ(fresh.mWindowKind, int32_t(WindowKind::Any));
  EXPECT_EQ(fresh.mShell, nullptr);
  EXPECT_EQ(fresh.mNextWindow, nullptr);
  EXPECT_FALSE(fresh.GetModifiedState());
  EXPECT_FALSE(fresh.mIsPreview);
  EXPECT_STREQ(fresh.GetWindowTitle(), "Text");
}

TEST_F(ShellWindow, TitleIsHeldToFiftyCharactersWithTheEllipsisLast) {
  // The ellipsis is one byte in the display encoding, so a shortened title is 49 letters plus this
  // byte, 50 in all.
  std::string const e(1, char(0xC9));
  struct Case {
    size_t length;
    std::string shown;
  } cases[] = {{0, ""},
               {49, std::string(49, 'a')},
               {50, std::string(49, 'a') + e},
               {60, std::string(49, 'a') + e}};
  // The cut starts at 50, not 51: 49 letters stay whole, while 50 letters lose the last one to the
  // ellipsis just as 60 do.
  for (Case const& c : cases) {
    mWindow->SetWindowTitle(std::string(c.length, 'a').c_str());
    EXPECT_EQ(std::string(mWindow->GetWindowTitle()), c.shown) << c.length;
    EXPECT_EQ(mWindow->GetDescriptor(), c.shown) << c.length;
  }
  mWindow->SetWindowTitle("KOVA Session: MYWS");
  // Title draw mode blanks the descriptor but leaves the stored title alone, so switching it off
  // brings the same text back.
  mWindow->SetTitleDrawMode(true);
  EXPECT_EQ(mWindow->GetDescriptor(), "");
  EXPECT_STREQ(mWindow->GetWindowTitle(), "KOVA Session: MYWS");
  mWindow->SetTitleDrawMode(false);
  EXPECT_EQ(mWindow->GetDescriptor(), "KOVA Session: MYWS");
}

TEST_F(ShellWindow, ModifiedFlagIsMirroredInTheWindowMarker) {
  mWindow->SetModifiedState(true);
  // Setting the flag twice must not toggle or count: it stays on, and the single clear below is
  // enough to turn it off.
  mWindow->SetModifiedState(true);
  EXPECT_TRUE(mWindow->GetModifiedState());
  EXPECT_TRUE(mWindow->IsWindowModified());
  mWindow->SetModifiedState(false);
  EXPECT_FALSE(mWindow->GetModifiedState());
  EXPECT_FALSE(mWindow->IsWindowModified());
}

TEST_F(ShellWindow, BaseMessagesSetBoundsStateAndEnabling) {
  int32_t bounds[4] = {120, 140, 320, 440};  // top, left, bottom, right
  // The size is derived from the edges: height 320 - 120 = 200, width 440 - 140 = 300.
  mWindow->AcceptMsg(int(ShellMessage::SetBounds), 0, bounds);
  EXPECT_EQ(mWindow->Top, 120);
  EXPECT_EQ(mWindow->Left, 140);
  EXPECT_EQ(mWindow->Height, 200);
  EXPECT_EQ(mWindow->Width, 300);

  // The order of the cases matters. Each enabling message follows a ModalBegins, so it has to
  // change a disabled window and cannot pass on the state it found.
  struct Case {
    ShellMessage msg;
    bool enabled;
  } cases[] = {{ShellMessage::ModalBegins, false},
               {ShellMessage::AwaitingInput, true},
               {ShellMessage::ModalBegins, false},
               {ShellMessage::ModalEnds, true}};
  for (Case const& c : cases) {
    mWindow->AcceptMsg(int(c.msg), 0, nullptr);
    EXPECT_EQ(bool(mWindow->Enabled), c.enabled) << int(c.msg);
  }
  // Messages the base does not know change nothing.
  for (ShellMessage m : {ShellMessage::FontsChanged, ShellMessage::WorkspaceNameChanged, ShellMessage(999)})
    mWindow->AcceptMsg(int(m), 0, nullptr);
  EXPECT_EQ(mWindow->Top, 120);
  EXPECT_EQ(mWindow->Width, 300);
  EXPECT_TRUE(mWindow->Enabled);
  EXPECT_TRUE(TForm::FormIsLive(mGeneration));
}

TEST_F(ShellWindow, ActivatingInstallsTheMenuBarOfItsKind) {
  // The kind is set before the window is shown, because activation passes it on to the menu bar
  // service.
  mWindow->mWindowKind = int32_t(WindowKind::Watch);
  mWindow->Show();
  mWindow->Select();
  IdeApp()->ProcessMessages();
  // This has to stop the test, as back() on an empty vector is undefined.
  ASSERT_FALSE(mServices.menuBars.empty());
  EXPECT_EQ(mServices.menuBars.back(), std::make_pair(int32_t(WindowKind::Watch), FakeShell()));
}

TEST_F(ShellWindow, ClosingLeavesTheShellAndFreesTheWindow) {
  mWindow->Show();
  IdeApp()->ProcessMessages();
  mWindow->AcceptMsg(int(ShellMessage::CloseWindow), 0, nullptr);
  IdeApp()->ProcessMessages();
  // The window is gone by now, so mWindow serves as an address to compare and is not dereferenced.
  EXPECT_EQ(mServices.unlinked, std::vector<TAPLShellWindow*>{mWindow});
  EXPECT_FALSE(TForm::FormIsLive(mGeneration));
}

TEST_F(ShellWindow, PositionIsSavedUnderWorkspaceAndWindowName) {
  kova::settings().save_window_positions = false;  // written all the same
  mWindow->Top = 150;
  mWindow->Left = 160;
  mWindow->Width = 333;
  mWindow->Height = 222;
  // A planted key shows that saving replaces the whole section: afterwards it reads as the
  // default, an empty string.
  mDesktop->WriteString("MYWS:FOO", "stale", "1");
  mWindow->SaveDesktopPosition("FOO");
  EXPECT_EQ(mDesktop->ReadString("MYWS:FOO", "stale", ""), AnsiString(""));
  EXPECT_EQ(mDesktop->ReadInteger("MYWS:FOO", "top", 0), 150);
  EXPECT_EQ(mDesktop->ReadInteger("MYWS:FOO", "left", 0), 160);
  EXPECT_EQ(mDesktop->ReadInteger("MYWS:FOO", "width", 0), 333);
  EXPECT_EQ(mDesktop->ReadInteger("MYWS:FOO", "height", 0), 222);

  // Never read back while the setting is off.
  mWindow->Top = 200;
  // The file holds 150 from the save above, so a Top still at 200 proves that nothing was read.
  mWindow->RestoreDesktopPosition("FOO");
  EXPECT_EQ(mWindow->Top, 200);
}

TEST_F(ShellWindow, RestoredPositionIsKeptOnTheScreenAndTheSizeAsSaved) {
  kova::settings().save_window_positions = true;
  Rect area = LWindow::ScreenClientRect();
  // Each axis is corrected on its own, and a bad value goes to the top or left edge of the area,
  // not to the nearest valid place. A top of bottom - 51 is kept, while bottom - 50 is already too
  // low and becomes area.top.
  struct Case {
    int top, left, wantTop, wantLeft;
  } cases[] = {
      {area.top + 40, area.left + 30, area.top + 40, area.left + 30},
      {area.top - 5, area.left + 30, area.top, area.left + 30},
      {area.bottom - 50, area.left + 30, area.top, area.left + 30},
      {area.bottom - 51, area.left + 30, area.bottom - 51, area.left + 30},
      {area.top + 40, area.left - 1, area.top + 40, area.left},
      {area.top + 40, area.right - 50, area.top + 40, area.left},
  };
  for (Case const& c : cases) {
    mDesktop->EraseSection("MYWS:ED");
    mDesktop->WriteInteger("MYWS:ED", "top", c.top);
    mDesktop->WriteInteger("MYWS:ED", "left", c.left);
    mDesktop->WriteInteger("MYWS:ED", "width", 250);
    mDesktop->WriteInteger("MYWS:ED", "height", 180);
    mWindow->RestoreDesktopPosition("ED");
    EXPECT_EQ(mWindow->Top, c.wantTop) << c.top << "," << c.left;
    EXPECT_EQ(mWindow->Left, c.wantLeft) << c.top << "," << c.left;
    EXPECT_EQ(mWindow->Width, 250);
    EXPECT_EQ(mWindow->Height, 180);
  }
  // A missing section keeps the window where it is.
  mWindow->Top = area.top + 70;
  mWindow->RestoreDesktopPosition("NONE");
  EXPECT_EQ(mWindow->Top, area.top + 70);
  // 250 is the width left by the last case of the loop, so the missing section has not reset the
  // size either.
  EXPECT_EQ(mWindow->Width, 250);
}

TEST_F(ShellWindow, DesktopPositionsNeedAShellTaskFileAndName) {
  kova::settings().save_window_positions = true;
  // Each call in this test lacks one thing: the name here, then the desktop file, the task and the
  // shell.
  mWindow->SaveDesktopPosition(nullptr);
  mServices.desktop = nullptr;
  mWindow->SaveDesktopPosition("A");
  mServices.desktop = mDesktop.get();
  shell_services().hasTask = [](APLShell*) { return false; };
  mWindow->SaveDesktopPosition("B");
  // The task is back, so the missing shell alone can stop the last save.
  shell_services().hasTask = [](APLShell*) { return true; };
  mWindow->mShell = nullptr;
  mWindow->SaveDesktopPosition("C");
  TStrings sections;
  mDesktop->ReadSections(&sections);
  // One count at the end covers all four calls, since any save that got through would have left a
  // section.
  EXPECT_EQ(sections.Count, 0);
}

TEST_F(ShellWindow, APreviewDisablesItsPanesAndNeitherClosesOutNorKeepsPositions) {
  kova::settings().save_window_positions = true;
  mWindow->MakePreview();
  EXPECT_TRUE(mWindow->mIsPreview);
  for (LPane* p : mWindow->GetSubPanes()) EXPECT_FALSE(p->IsEnabled());
  // The shell, the task and the file are all present here, so being a preview is what stops the
  // save.
  mWindow->SaveDesktopPosition("P");
  EXPECT_FALSE(mDesktop->SectionExists("MYWS:P"));
  int action = caNone;
  mWindow->OnClose(mWindow, action);  // cleared: does nothing
  EXPECT_EQ(action, caNone);
  EXPECT_TRUE(mServices.unlinked.empty());
}

}  // namespace
