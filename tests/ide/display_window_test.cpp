// Display windows and the display-variable dialog in the application as kova-ide runs
// it: the picture's text within its limits, what cannot be shown, the title that follows
// the workspace's name, saving, and the dialog's list and its cascade of windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/charset.h"
#include "host/settings.h"
#include "ide/shell/session_win.h"
#include "ide/shell/shell.h"
#include "ide/tools/display_dialog.h"
#include "ide/tools/display_window.h"
#include "ide/tools/tools.h"
#include "edit_window_fixture.h"
#include "ide_test_support.h"
#include "platform/standard_dialogs.h"
#include "platform/window.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/list_box.h"

namespace {

// Turns UTF-8 into the bytes a window shows: the text goes to internal codes first, then each code
// through fontout, one byte for each. Names handed to the windows and texts expected of them are
// both built this way, so they compare byte for byte.
std::string Display(const std::string& utf8) {
  std::string out;
  for (uint8_t c : kova::utf8_to_internal(utf8).text) out.push_back(char(kova::fontout(c)));
  return out;
}

// A picture block of `rows` by `columns` letters a.
std::vector<uint8_t> Picture(uint32_t rows, uint32_t columns) {
  const size_t n = size_t(rows) * columns;
  // The block is a 20-byte header and one byte per cell, padded to a multiple of four: 3 by 5 is
  // 15 cells, padded to 16, so 36 bytes. The filler also covers the header, which the five puts
  // below then overwrite completely.
  std::vector<uint8_t> block(20 + ((n + 3) & ~size_t{3}), kova::utf8_to_internal("a").text[0]);
  // The offset is in bytes; copying with memcpy stores the word in the machine's own byte order
  // without casting the byte buffer.
  auto put = [&](size_t at, uint32_t v) { std::memcpy(block.data() + at, &v, 4); };
  put(0, 0);
  put(4, uint32_t(block.size()));
  put(8, 0x0008000B);
  put(12, rows);
  put(16, columns);
  return block;
}

// Splits at CR LF. What follows the last line end counts as a line even when it is empty, so an
// empty text gives one line, and a text that ended in CR LF would give one line more than it has
// rows.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  lines.push_back(text.substr(at));
  return lines;
}

// Both test classes below share this set-up, which keeps changes to the settings and open display
// windows from reaching the next test.
class DisplayWindowSession : public edit_window_fixture<TAPLDisplay> {
 protected:
  DisplayWindowSession() : edit_window_fixture(RegisterDebugTools) {}
  void SetUp() override {
    // The settings are copied after the base set-up, so TearDown puts back what that left.
    edit_window_fixture::SetUp();
    mSaved = kova::settings();
  }
  void TearDown() override {
    kova::settings() = mSaved;
    // The windows close before their shell goes (a window does not outlive it well).
    for (TAPLDisplay* w : Editors()) w->Close();
    // Runs between the closes and the base tear-down, so that work the closes leave queued is done
    // while the shell still exists.
    app.ProcessMessages();
    edit_window_fixture::TearDown();
  }
  APLShell* Shell() { return app.FirstShell(); }
  std::vector<TAPLDisplay*> Displays() { return Editors(); }
  kova::kova_settings mSaved;
};

class DisplayWindowTest : public DisplayWindowSession {};

TEST_F(DisplayWindowTest, APictureIsShownWithinAThousandRowsAndColumns) {
  const std::string a = Display("a");
  // Beyond 1000 columns a row is cut and ends in three dots. Beyond 1000 rows two "...etc" lines
  // follow, so 1500 rows give 1000 + 2 = 1002 lines.
  struct limit_case {
    uint32_t rows, columns;
    size_t lines;
    std::string first, last;
  } const cases[] = {
      {3, 5, 3, std::string(5, a[0]), std::string(5, a[0])},
      {2, 1200, 2, std::string(1000, a[0]) + "...", std::string(1000, a[0]) + "..."},
      {1500, 2, 1002, std::string(2, a[0]), "...etc"},
  };
  for (const limit_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " by " + std::to_string(c.columns));
    const std::vector<uint8_t> picture = Picture(c.rows, c.columns);
    const std::string text = DisplayPictureText(picture.data());
    const std::vector<std::string> lines = Lines(text);
    EXPECT_EQ(lines.size(), c.lines);
    EXPECT_EQ(lines.front(), c.first);
    EXPECT_EQ(lines.back(), c.last);
    EXPECT_NE(text.substr(text.size() - 2), "\r\n") << "the last row has no line end";
  }
  const std::string tall = DisplayPictureText(Picture(1500, 2).data());
  // The 18 characters are two letters, a line end, "...etc", a line end and "...etc" again: 2 + 2
  // + 6 + 2 + 6. They show that the last row kept is whole and that both marks follow it.
  EXPECT_EQ(tall.substr(tall.size() - 18), a + a + "\r\n...etc\r\n...etc");
}


TEST_F(DisplayWindowTest, AVariableShowsItsBoxedPictureUnderTheWorkspacesName) {
  Run("V←2 3⍴⍳6");
  const std::string asked = Display("V and more");
  TAPLDisplay* w = OpenDisplayWindow(Shell(), asked.c_str());
  ASSERT_NE(w, nullptr) << "looked up by the text before the blank";
  EXPECT_TRUE(w->IsVisible());
  EXPECT_EQ(w->mWindowKind, int32_t(WindowKind::Display));
  std::string workspace;
  Shell()->mTask->GetWSName(workspace);
  // The title keeps the whole text asked for, although only V was looked up.
  EXPECT_EQ(std::string(w->GetWindowTitle()), "Display " + workspace + ":" + asked);
  const std::string text = TextOf(w->Contents);
  EXPECT_GE(std::count(text.begin(), text.end(), '\r'), 3) << "a line of the view for each row";
  EXPECT_NE(text.find(Display("1 2 3")), std::string::npos) << text;
  int code = -1;
  // The block returned belongs to the caller, which releases it with free once the text has been
  // made from it.
  char* picture = Shell()->mTask->GetNameDisplay("V", &code);
  ASSERT_NE(picture, nullptr);
  std::string expected = DisplayPictureText(reinterpret_cast<const uint8_t*>(picture));
  std::free(picture);
  // The picture's text ends its rows with CR LF, the window's with CR alone. Each pass drops one
  // LF, so the search can start over from the front and still ends.
  for (size_t at; (at = expected.find("\r\n")) != std::string::npos;) expected.erase(at + 1, 1);
  EXPECT_EQ(text, expected) << "the picture's rows, one line end each";

  // The picture is a snapshot; only the title follows the workspace's name.
  Run("V←0");
  Run(")WSID OTHER");
  EXPECT_EQ(TextOf(w->Contents), text);
  // rfind from position 0 can match only at the very start, so this tests the prefix; the
  // variable's part of the title is left open.
  EXPECT_EQ(std::string(w->GetWindowTitle()).rfind("Display OTHER:", 0), 0u) << w->GetWindowTitle();

  std::string proposed;
  // The script notes the file name the dialog would offer and gives a default reply. It holds a
  // reference to a local, so it is taken out again straight after the command.
  SetStdDialogScript([&](SStdDialog& d) {
    proposed = d.fileName;
    return SStdDialogReply{};
  });
  EXPECT_TRUE(w->ObeyCommand(CommandT(DisplayCommand::SaveAsText)));
  SetStdDialogScript(nullptr);
  EXPECT_EQ(proposed, "Untitled.txt");
}

TEST_F(DisplayWindowTest, WhatIsNoVariableOpensNoWindow) {
  Run("⎕FX 'R←F' 'R←1'");
  Run("V←1");
  struct refused {
    const char* name;
    int code;
  } const cases[] = {{"F", 12}, {"", 12}};
  for (const refused& c : cases) {
    SCOPED_TRACE(c.name);
    auto* w = new TAPLDisplay(app.SessionWindow());
    w->mShell = Shell();
    // DisplaySymbol takes a writable char pointer, hence the copy. The 0 passed with it names no
    // symbol, which leaves the lookup to the text.
    std::string name = Display(c.name);
    EXPECT_EQ(w->DisplaySymbol(name.data(), 0), c.code);
    EXPECT_FALSE(w->IsVisible());
    // The shell was set directly on this window, so it is cleared first and the destructor finds
    // none.
    w->mShell = nullptr;
    delete w;
  }
  EXPECT_EQ(OpenDisplayWindow(Shell(), "F"), nullptr);
  EXPECT_TRUE(Displays().empty());
  // By symbol: a function is refused before the task is asked for a picture.
  kova::apl_task* task = Shell()->mTask;
  const auto f = kova::utf8_to_internal("F").text;
  auto* w = new TAPLDisplay(app.SessionWindow());
  w->mShell = Shell();
  char name[] = "F";
  EXPECT_EQ(w->DisplaySymbol(name, task->FindSymbol(f.data(), f.size())), 12);
  w->mShell = nullptr;
  delete w;
}

class DisplayDlgTest : public DisplayWindowSession {
 protected:
  // The list is complete once the constructor returns, so the APL lines that make variables must
  // run before this call. The caller deletes the dialog.
  TAPLDisplayDlg* Dialog() { return new TAPLDisplayDlg(app.SessionWindow()); }
  static std::vector<std::string> Entries(TAPLDisplayDlg* d) {
    std::vector<std::string> out;
    for (int i = 0; i < d->ListBox1->Items->Count; ++i) out.push_back(d->ListBox1->Items->Strings[i].c_str());
    return out;
  }
};

TEST_F(DisplayDlgTest, TheListHoldsTheVariablesAndOKNeedsASelection) {
  TAPLDisplayDlg* empty = Dialog();
  EXPECT_TRUE(Entries(empty).empty());
  EXPECT_FALSE(empty->GetOKButton()->Enabled) << "a workspace without variables leaves only Cancel";
  delete empty;

  Run("⎕FX 'R←F' 'R←1'");
  Run("B←1");
  Run("A←2");
  TAPLDisplayDlg* d = Dialog();
  std::vector<std::string> entries = Entries(d);
  // Sorted here, so the test does not depend on the order in which the list holds the names.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"A", "B"})) << "functions are left out";
  EXPECT_TRUE(d->ListBox1->Selected[0]);
  EXPECT_TRUE(d->GetOKButton()->Enabled);
  d->ListBox1->Selected[0] = false;
  // The selection was changed from code, so the click handler is called by hand to bring the OK
  // button up to date.
  d->ListBox1Click(d->ListBox1);
  EXPECT_FALSE(d->GetOKButton()->Enabled);
  delete d;
}

TEST_F(DisplayDlgTest, OKOpensAWindowForEachSelectedVariableEachSixteenPixelsOn) {
  Run("A←1");
  Run("B←2");
  Run("C←3");
  Run("D←4");
  kova::kova_settings& s = kova::settings();
  const Rect screen = LWindow::ScreenClientRect();
  struct corner_case {
    int32_t x, y;
    // Where the first window is expected. A corner on the screen is used as it is; one 500 pixels
    // past the right and bottom edges falls back to the screen's top left.
    int32_t firstLeft, firstTop;
    bool eraseOne;  // one of the three selected is erased after the list was made
  } const cases[] = {{int32_t(screen.left) + 40, int32_t(screen.top) + 50, int32_t(screen.left) + 40,
                      int32_t(screen.top) + 50, false},
                     {int32_t(screen.right) + 500, int32_t(screen.bottom) + 500, int32_t(screen.left),
                      int32_t(screen.top), true}};
  for (const corner_case& c : cases) {
    SCOPED_TRACE(c.x);
    s.watch_win_default_x = c.x;
    s.watch_win_default_y = c.y;
    s.watch_win_default_w = 300;
    s.watch_win_default_h = 200;
    TAPLDisplayDlg* d = Dialog();
    const int count = d->ListBox1->Items->Count;
    ASSERT_EQ(count, 4);
    for (int i = 0; i < count; ++i) d->ListBox1->Selected[i] = i != 1;  // three of the four
    // Entries 0, 2 and 3 are selected, so this is the middle one. Erasing it shows that a variable
    // that fails uses up no step: the next window stands 16 pixels from the first, not 32.
    const std::string erased = d->ListBox1->Items->Strings[2].c_str();
    if (c.eraseOne) Run(")ERASE " + erased);  // gone meanwhile: no window, the corner stays
    d->OKBtnClick(d->GetOKButton());
    EXPECT_EQ(d->ModalResult, 1);
    delete d;
    std::vector<TAPLDisplay*> shown = Displays();
    ASSERT_EQ(shown.size(), c.eraseOne ? 2u : 3u);
    if (!c.eraseOne) {
      EXPECT_EQ(int(shown[2]->Left) - int(shown[1]->Left), 16);
      EXPECT_EQ(int(shown[2]->Top) - int(shown[1]->Top), 16);
    }
    // The layer keeps a window's frame on the screen: a corner at the screen's edge may
    // move by the frame's width.
    EXPECT_NEAR(int(shown[0]->Left), c.firstLeft, 4);
    EXPECT_NEAR(int(shown[0]->Top), c.firstTop, 4);
    EXPECT_EQ(int(shown[1]->Left) - int(shown[0]->Left), 16);
    EXPECT_EQ(int(shown[1]->Top) - int(shown[0]->Top), 16);
    EXPECT_EQ(s.watch_win_default_x, c.x) << "the settings are as they were";
    EXPECT_EQ(s.watch_win_default_y, c.y);
    for (TAPLDisplay* w : shown) w->Close();
    app.ProcessMessages();
    // Makes the variable again, so the workspace is back to the four that the count check at the
    // start of a case requires.
    if (c.eraseOne) Run(erased + "←3");
  }
}

}  // namespace
