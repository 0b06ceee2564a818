// Edits and spin edits in a form built from a layout: typing, deleting and the arrow keys
// through the layer's queue, the change events, the selection, the clipboard, the caret's
// blink at idle time, drawing inside the frame, and the spin edit driven by its arrows.
#include <QImage>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/mouse_polling.h"
#include "widgets/controls/edits.h"

#include "layout_test_support.h"

namespace {

constexpr ResIDT kEditLayout = 3100;
constexpr PaneIDT kEdit = 1, kShort = 2, kNarrow = 3, kNarrowScrolling = 4, kSpin = 5, kArrows = 6,
                  kBareSpin = 7;

class EditFormTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TheApp();
    RegisterBorlandClasses();
    AddLayout(kEditLayout, [](LLayoutWriter& w, LStream& s) {
      WriteEdit(w, s, FourCC("TEDT"), kEdit, MakeRect(10, 10, 130, 30));
      WriteEdit(w, s, FourCC("TEDT"), kShort, MakeRect(10, 40, 130, 60), "abc", 5);
      WriteEdit(w, s, FourCC("TEDT"), kNarrow, MakeRect(10, 70, 50, 90));
      WriteEdit(w, s, FourCC("TEDT"), kNarrowScrolling, MakeRect(60, 70, 100, 90), {}, 32767,
                editAttr_AutoScroll);
      WriteEdit(w, s, FourCC("TCSP"), kSpin, MakeRect(10, 100, 60, 120));
      WriteArrows(w, s, kArrows, MakeRect(62, 98, 75, 121), 10, 1, 10);
      WriteEdit(w, s, FourCC("TCSP"), kBareSpin, MakeRect(10, 130, 60, 150), "7");
    });
  }
  void SetUp() override {
    mApp = TheApp();
    mForm = new TForm(nullptr, kEditLayout);
    mForm->Show();
    mForm->Select();
    mApp->ProcessMessages();
    gTestTicks += 600;  // no double click with an earlier test's click
    mEdit = Pane<TEdit>(kEdit);
    mSpin = Pane<TCSpinEdit>(kSpin);
    mArrows = Pane<TCSpinEditArrows>(kArrows);
    mSpin->SetLittleArrows(mArrows);
    UScrap::SetStore(&mClipboard);
  }
  void TearDown() override {
    UMousePolling::ClearScript();
    SetTickSource(TestTicks);
    FlushEvents(everyEvent);
    LCommander::SwitchTarget(nullptr);
    TComponent::SetActiveControl(nullptr);
    delete mForm;
    UScrap::SetStore(nullptr);
  }
  template <class T>
  T* Pane(PaneIDT id) {
    auto* pane = dynamic_cast<T*>(mForm->FindPaneByID(id));
    EXPECT_NE(pane, nullptr) << id;
    return pane;
  }
  // A click at a point of the form's content; the mouse then follows `path` while held.
  void ClickAt(int h, int v, std::vector<Point> path = {}, uint16_t modifiers = 0) {
    std::vector<Point> global;
    for (Point p : path) global.push_back(GlobalOf(mForm, p.h, p.v));
    if (!global.empty()) UMousePolling::Script(global);
    Point where = GlobalOf(mForm, h, v);
    UEventQueue::PostMouseDown(where, modifiers);
    UEventQueue::PostMouseUp(global.empty() ? where : global.back(), modifiers);
    mApp->ProcessMessages();
    UMousePolling::ClearScript();
    gTestTicks += 600;
  }
  void Click(LPane* pane, int h = 5, int v = 5, std::vector<Point> path = {}) {
    SPoint32 at;
    pane->GetFrameLocation(at);
    for (Point& p : path) p = Point{int16_t(at.v + p.v), int16_t(at.h + p.h)};
    ClickAt(at.h + h, at.v + v, path);
  }
  // Keys through the queue: text as typed characters, or one special key.
  void Type(std::string const& text) {
    for (char c : text) UEventQueue::PostKey(keyDown, uint8_t(c), 0);
    mApp->ProcessMessages();
  }
  void Key(uint8_t c, uint8_t keyCode, uint16_t modifiers = 0) {
    UEventQueue::PostKey(keyDown, c, keyCode, modifiers);
    mApp->ProcessMessages();
  }
  // The drawing waiting in the window, then an idle pass.
  void Idle() {
    mForm->UpdatePort();
    mApp->ProcessMessages();
  }
  QImage Shot(LPane* pane) {
    Rect r;
    pane->CalcPortFrameRect(r);
    return mForm->GetPort()->Image().copy(ToQRect(r));
  }
  static std::string Selection(LEditText* e) {
    int16_t start, end;
    e->GetSelection(start, end);
    return std::to_string(start) + "-" + std::to_string(end);
  }
  static Point P(int h, int v) { return Point{int16_t(v), int16_t(h)}; }

  TestApplication* mApp = nullptr;
  TForm* mForm = nullptr;
  TEdit* mEdit = nullptr;
  TCSpinEdit* mSpin = nullptr;
  TCSpinEditArrows* mArrows = nullptr;
  LMemoryClipboard mClipboard;
};

using TEditTest = EditFormTest;
using TCSpinEditTest = EditFormTest;

TEST_F(TEditTest, TheLayoutMakesEditsOfItsData) {
  auto* limited = Pane<TEdit>(kShort);
  EXPECT_EQ(std::string(mEdit->Name.c_str()), "Edit1");
  EXPECT_EQ(limited->GetText(), "abc");
  EXPECT_EQ(limited->GetMaxChars(), 5);
  EXPECT_EQ(Pane<TEdit>(kNarrowScrolling)->GetAttributes(), editAttr_AutoScroll);
  EXPECT_EQ(mEdit->GetMacObjectHandle(), static_cast<LEditText*>(mEdit));
  // Made with an owner: the default size, no automatic scrolling.
  TEdit made(mForm);
  EXPECT_EQ(made.Width, 100);
  EXPECT_EQ(made.Height, 15);
  EXPECT_EQ(made.GetAttributes(), 0);
  EXPECT_EQ(made.GetSuperCommander(), static_cast<LCommander*>(mForm));
}

TEST_F(TEditTest, SelStartLeavesACaret) {
  mEdit->Text = "abcdef";
  mEdit->SelStart = 3;
  EXPECT_EQ(Selection(mEdit), "3-3");
  EXPECT_EQ(mEdit->SelStart, 3);
  mEdit->SetSelection(1, 4);
  EXPECT_EQ(mEdit->SelStart, 1);
  mEdit->SelStart = 99;  // pinned to the text
  EXPECT_EQ(Selection(mEdit), "6-6");
}

TEST_F(TEditTest, OnlyTheUsersChangesRaiseOnChange) {
  int changes = 0;
  mEdit->OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, static_cast<TObject*>(static_cast<TWinControl*>(mEdit)));
    ++changes;
  };
  mEdit->Text = "set";
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(mEdit->mModified);
  EXPECT_EQ(std::string(mEdit->Text.c_str()), "set");
  Click(mEdit, 110);  // after the text
  Type("x");
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(mEdit->mModified);
  EXPECT_EQ(mEdit->GetText(), "setx");
  Key(char_LeftArrow, vkey_LeftArrow);  // a move changes nothing
  Key(char_Backspace, vkey_Backspace);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(mEdit->GetText(), "sex");
  Key(char_Home, vkey_Home);
  Key(char_Backspace, vkey_Backspace);  // nothing before the caret
  EXPECT_EQ(changes, 2);
}

TEST_F(TEditTest, KeysTypeDeleteAndMove) {
  struct Step {
    uint8_t c;
    uint8_t keyCode;
    uint16_t modifiers;
  };
  auto left = Step{char_LeftArrow, vkey_LeftArrow, 0}, right = Step{char_RightArrow, vkey_RightArrow, 0};
  auto shift = [](Step s) { return Step{s.c, s.keyCode, shiftKey}; };
  auto back = Step{char_Backspace, vkey_Backspace, 0}, del = Step{char_FwdDelete, vkey_FwdDelete, 0};
  auto home = Step{char_Home, vkey_Home, 0}, end = Step{char_End, vkey_End, 0};
  auto up = Step{char_UpArrow, vkey_UpArrow, 0};
  struct Case {
    std::string typed;
    std::vector<Step> keys;
    std::string then;
    std::string text, selection;
  } cases[] = {
      {"abc", {left, left}, "X", "aXbc", "2-2"},
      {"abc", {back}, "", "ab", "2-2"},
      {"abc", {home, del}, "", "bc", "0-0"},
      {"abc", {shift(left), shift(left)}, "Z", "aZ", "2-2"},
      {"abcd", {home, shift(right), shift(right), back}, "", "cd", "0-0"},
      {"abcd", {shift(left), shift(left), left}, "", "abcd", "2-2"},  // to the selection's start
      {"abcd", {home, shift(right), right}, "", "abcd", "1-1"},        // to its end
      {"abcd", {shift(up)}, "", "abcd", "0-4"},
      {"abcd", {home, shift(end)}, "", "abcd", "0-4"},
      {"ab", {left, Step{char_RightArrow, vkey_RightArrow, cmdKey}}, "", "ab", "2-2"},
      {"\xB6x", {}, "", "\xB6x", "2-2"},  // bytes from 128 are text
  };
  Click(mEdit);
  for (auto const& c : cases) {
    mEdit->Text = "";
    Type(c.typed);
    for (Step s : c.keys) Key(s.c, s.keyCode, s.modifiers);
    Type(c.then);
    EXPECT_EQ(mEdit->GetText(), c.text) << c.typed << " then " << c.then;
    EXPECT_EQ(Selection(mEdit), c.selection) << c.typed << " then " << c.then;
  }
}

TEST_F(TEditTest, KeysItDoesNotTakeGoOnAndTheMaximumHolds) {
  auto* limited = Pane<TEdit>(kShort);
  int changes = 0;
  limited->OnChange = [&](TObject*) { ++changes; };
  Click(limited, 110);
  uint32_t beeps = BeepCount();
  Type("de");
  EXPECT_EQ(limited->GetText(), "abcde");
  Type("f");  // past the maximum: a beep, no change
  EXPECT_EQ(limited->GetText(), "abcde");
  EXPECT_EQ(BeepCount(), beeps + 1);
  EXPECT_EQ(changes, 2);
  // Tab, Return and Escape are not text.
  Key(char_Return, vkey_Return);
  Key(char_Escape, vkey_Escape);
  EXPECT_EQ(limited->GetText(), "abcde");
  // A disabled edit takes no keys.
  limited->Text = "";
  limited->Enabled = false;
  Type("q");
  EXPECT_EQ(limited->GetText(), "");
}

TEST_F(TEditTest, TextReadsItsFirst255Bytes) {
  std::string text(300, 'a');
  text[254] = 'b';
  mEdit->SetText(text);
  EXPECT_EQ(mEdit->GetText().size(), 300u);
  AnsiString const& read = mEdit->Text;
  EXPECT_EQ(read.Length(), 255);
  EXPECT_EQ(read.c_str()[254], 'b');
  EXPECT_EQ(mEdit->GetTextLen(), 255);
  // The field holds at most 32767 bytes.
  mEdit->SetText(std::string(40000, 'z'));
  EXPECT_EQ(mEdit->GetText().size(), 32767u);
}

TEST_F(TEditTest, CutCopyAndPasteGoThroughTheClipboard) {
  int changes = 0;
  mEdit->OnChange = [&](TObject*) { ++changes; };
  Click(mEdit);
  Type("hello");
  changes = 0;
  auto status = [&](CommandT command) {
    bool enabled = false, usesMark = false;
    uint16_t mark = 0;
    std::string name;
    mEdit->ProcessCommandStatus(command, enabled, usesMark, mark, name);
    return enabled;
  };
  EXPECT_FALSE(status(cmd_Copy));  // nothing selected
  EXPECT_TRUE(status(cmd_SelectAll));
  mEdit->SetSelection(1, 3);
  EXPECT_TRUE(status(cmd_Cut));
  mEdit->ProcessCommand(cmd_Copy);
  std::vector<uint8_t> bytes;
  UScrap::GetData(ResType_Text, &bytes);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "el");
  EXPECT_EQ(changes, 0);
  mEdit->ProcessCommand(cmd_Cut);
  EXPECT_EQ(mEdit->GetText(), "hlo");
  EXPECT_EQ(changes, 1);
  Key(char_End, vkey_End);
  EXPECT_TRUE(status(cmd_Paste));
  mEdit->ProcessCommand(cmd_Paste);
  EXPECT_EQ(mEdit->GetText(), "hloel");
  EXPECT_EQ(Selection(mEdit), "5-5");
  mEdit->ProcessCommand(cmd_SelectAll);
  mEdit->ProcessCommand(cmd_Clear);
  EXPECT_EQ(mEdit->GetText(), "");
  EXPECT_EQ(changes, 3);
  // A paste that would pass the maximum changes nothing.
  auto* limited = Pane<TEdit>(kShort);
  UScrap::SetData(ResType_Text, "123", 3);
  limited->ProcessCommand(cmd_Paste);
  EXPECT_EQ(limited->GetText(), "abc");
}

TEST_F(TEditTest, TheCaretBlinksAtIdleTimeWhileTheEditIsTheTarget) {
  mEdit->Text = "ab";
  Click(mEdit, 100);
  ASSERT_TRUE(mEdit->IsTarget());
  EXPECT_EQ(TComponent::GetActiveControl(), mEdit);
  Key(char_End, vkey_End);  // the caret shows at once after a move
  Idle();
  ASSERT_TRUE(mEdit->IsCaretShown());
  QImage shown = Shot(mEdit);
  gTestTicks += 30;  // not more than 30 ticks: no blink yet
  Idle();
  EXPECT_TRUE(mEdit->IsCaretShown());
  gTestTicks += 1;
  Idle();
  EXPECT_FALSE(mEdit->IsCaretShown());
  QImage hidden = Shot(mEdit);
  EXPECT_NE(shown, hidden);
  // The caret is a line at the end of the text: its column alone differs.
  int x = mEdit->OffsetX(2) - 1;
  for (int col = 0; col < shown.width(); ++col) {
    bool same = true;
    for (int row = 0; row < shown.height(); ++row) same = same && shown.pixel(col, row) == hidden.pixel(col, row);
    EXPECT_EQ(same, col != x) << col;
  }
  gTestTicks += 31;
  Idle();
  EXPECT_EQ(Shot(mEdit), shown);
  // A selection does not blink; another target leaves no caret behind.
  mEdit->SetSelection(0, 2);
  gTestTicks += 31;
  Idle();
  EXPECT_FALSE(mEdit->IsCaretShown());
  mEdit->SelStart = 1;
  LCommander::SwitchTarget(mForm);
  Idle();
  EXPECT_FALSE(mEdit->IsCaretShown());
  gTestTicks += 31;
  Idle();
  EXPECT_FALSE(mEdit->IsCaretShown());
}

TEST_F(TEditTest, TheTextIsDrawnInsideTheFrame) {
  Idle();
  QImage empty = Shot(mEdit);
  QImage around = mForm->GetPort()->Image().copy(0, 0, 300, 40);
  mEdit->SetText(std::string(200, 'W'));  // far wider than the field
  Idle();
  QImage full = Shot(mEdit);
  EXPECT_NE(full, empty);
  // Nothing outside the field changed: the field's own rectangle aside, the strip is the same.
  QImage after = mForm->GetPort()->Image().copy(0, 0, 300, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 300; ++x) {
      bool inField = x >= 10 && x < 130 && y >= 10 && y < 30;
      if (!inField) { ASSERT_EQ(after.pixel(x, y), around.pixel(x, y)) << x << "," << y; }
    }
  // The frame's edge is the same with and without text: the text stays within its area.
  for (int y = 0; y < full.height(); ++y) EXPECT_EQ(full.pixel(0, y), empty.pixel(0, y));
}

TEST_F(TEditTest, ClicksPlaceTheCaretDragsSelectAndDoubleClicksTakeAWord) {
  mEdit->Text = "one two three";
  // Offsets are found in the field's own coordinates.
  int16_t t = 4;
  int x = mEdit->OffsetX(t);
  EXPECT_EQ(mEdit->OffsetAt(P(x + 1, 8)), t);
  EXPECT_EQ(mEdit->OffsetAt(P(-50, 8)), 0);
  EXPECT_EQ(mEdit->OffsetAt(P(500, 8)), 13);
  Click(mEdit, x + 1);
  EXPECT_EQ(Selection(mEdit), "4-4");
  int x2 = mEdit->OffsetX(7);
  Click(mEdit, x + 1, 5, {P(x + 1, 6), P(x2, 6)});
  EXPECT_EQ(Selection(mEdit), "4-7");
  // A second click soon after at the same place: the word.
  SPoint32 at;
  mEdit->GetFrameLocation(at);
  Point where = GlobalOf(mForm, at.h + mEdit->OffsetX(10) + 1, at.v + 5);
  for (int i = 0; i < 2; ++i) {
    UEventQueue::PostMouseDown(where);
    UEventQueue::PostMouseUp(where);
    mApp->ProcessMessages();
    gTestTicks += 2;
  }
  EXPECT_EQ(Selection(mEdit), "8-13");
}

TEST_F(TEditTest, TheCaretStaysInViewAndAutoScrollingDragsScroll) {
  auto* narrow = Pane<TEdit>(kNarrow);
  auto* scrolling = Pane<TEdit>(kNarrowScrolling);
  for (TEdit* e : {narrow, scrolling}) {
    Click(e);
    Type("abcdefghijklmnop");
    EXPECT_GT(e->GetScrollOffset(), 0);  // typing past the right edge
    Rect area = e->GetTextArea();
    int caret = e->OffsetX(16);
    EXPECT_GT(caret, area.left);
    EXPECT_LE(caret, area.right);
    Key(char_Home, vkey_Home);
    EXPECT_EQ(e->GetScrollOffset(), 0);
  }
  // A drag past the right edge scrolls only the field with the attribute.
  for (TEdit* e : {narrow, scrolling}) {
    Click(e, 3, 5, {P(60, 6), P(60, 6), P(60, 6), P(60, 6)});
    int16_t start, end;
    e->GetSelection(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_GT(end, 0);
    if (e == scrolling) {
      EXPECT_GT(e->GetScrollOffset(), 0);
    } else {
      EXPECT_EQ(e->GetScrollOffset(), 0);
    }
  }
}

TEST_F(TEditTest, SetFocusMakesItTheTargetOrTheLatentOne) {
  mEdit->SetFocus();
  EXPECT_TRUE(mEdit->IsTarget());
  EXPECT_EQ(TComponent::GetActiveControl(), mEdit);
  auto* other = Pane<TEdit>(kShort);
  LCommander::SwitchTarget(nullptr);  // the form is off duty
  TComponent::SetActiveControl(nullptr);
  other->SetFocus();
  EXPECT_FALSE(other->IsTarget());
  EXPECT_EQ(mForm->GetLatentSub(), other);
  EXPECT_EQ(TComponent::GetActiveControl(), nullptr);
}

// ---------------------------------------------------------------------------------------

TEST_F(TCSpinEditTest, AnUpClickAtTheMaximumChangesNothingButRaisesOnExitOnce) {
  int exits = 0;
  mSpin->OnExit = [&](TObject*) { ++exits; };
  EXPECT_EQ(mSpin->Value, 10);
  EXPECT_EQ(mSpin->MinValue, 1);
  EXPECT_EQ(mSpin->MaxValue, 10);
  EXPECT_EQ(mSpin->GetText(), "");  // attaching copies nothing into the text
  Click(mArrows, 6, 3);
  EXPECT_EQ(mSpin->Value, 10);
  EXPECT_EQ(mSpin->GetText(), "");
  EXPECT_EQ(exits, 1);
  // So at the top of the 32-bit range, where the step stops instead of running over.
  mSpin->MaxValue = INT32_MAX;
  mSpin->Value = INT32_MAX;
  mArrows->mIncrement = 7;
  Click(mArrows, 6, 3);
  EXPECT_EQ(mSpin->Value, INT32_MAX);
  EXPECT_EQ(mSpin->GetText(), "2147483647");
}

TEST_F(TCSpinEditTest, ValueShowsWhatItIsGivenAndReadsTheArrows) {
  mSpin->Value = 15;
  EXPECT_EQ(mSpin->GetText(), "15");
  EXPECT_EQ(mSpin->Value, 10);
  mSpin->MaxValue = 8;  // the arrows pin their value; the text stays
  EXPECT_EQ(mSpin->Value, 8);
  EXPECT_EQ(mSpin->GetText(), "15");
  // Typed text is not read back.
  mSpin->Text = "3";
  EXPECT_EQ(mSpin->Value, 8);
}

TEST_F(TCSpinEditTest, ADownClickShowsTheNewValueAndRaisesOnExitTwice) {
  mSpin->Value = 5;
  int exits = 0;
  Click(mArrows, 6, 18);  // without a handler
  EXPECT_EQ(mSpin->GetText(), "4");
  mSpin->OnExit = [&](TObject*) { ++exits; };
  mArrows->mIncrement = 2;
  Click(mArrows, 6, 18);
  EXPECT_EQ(mSpin->GetText(), "2");
  EXPECT_EQ(mSpin->Value, 2);
  EXPECT_EQ(exits, 2);
}

TEST_F(TCSpinEditTest, AHeldArrowRepeatsUntilTheReleaseTheButtonOrTheWindowEnds) {
  mSpin->Value = 5;
  // Each look at the clock moves it on: the press, then a repeat on each held point.
  static uint32_t step;
  step = 40;
  SetTickSource([] { return gTestTicks += step; });
  Click(mArrows, 6, 3, {P(6, 3), P(6, 3), P(6, 3), P(6, 3)});
  EXPECT_EQ(mSpin->Value, 10);
  EXPECT_EQ(mSpin->GetText(), "10");
  Click(mArrows, 6, 18, {P(40, 18), P(40, 18)});  // moved off the arrow at once
  EXPECT_EQ(mSpin->Value, 9);
  // The real button is already up: only the press.
  SPoint32 at;
  mArrows->GetFrameLocation(at);
  UEventQueue::PostMouseDown(GlobalOf(mForm, at.h + 6, at.v + 18));
  UEventQueue::sButtonDown = false;
  mApp->ProcessMessages();
  EXPECT_EQ(mSpin->Value, 8);
  // The window is no longer active: the tracking ends at once, its points unused.
  UMousePolling::Script({GlobalOf(mForm, at.h + 6, at.v + 18), GlobalOf(mForm, at.h + 6, at.v + 18)});
  mForm->Deactivate();
  Rect frame;
  mArrows->CalcLocalFrameRect(frame);
  EXPECT_TRUE(mArrows->TrackHotSpot(kControlDownButtonPart, Point{int16_t(frame.top + 18), int16_t(frame.left + 6)}, 0));
  EXPECT_EQ(mSpin->Value, 7);
  EXPECT_TRUE(UMousePolling::IsScripted());
  SetTickSource(TestTicks);
}

TEST_F(TCSpinEditTest, ShowHideEnableAndDisableTakeTheArrowsAlong) {
  mSpin->Visible = false;
  EXPECT_FALSE(mArrows->IsVisible());
  mSpin->Visible = true;
  EXPECT_TRUE(mArrows->IsVisible());
  mSpin->Enabled = false;
  EXPECT_FALSE(mArrows->IsEnabled());
  mSpin->Enabled = true;
  EXPECT_TRUE(mArrows->IsEnabled());
}

TEST_F(TCSpinEditTest, WithoutArrowsOrAfterTheyGo) {
  auto* bare = Pane<TCSpinEdit>(kBareSpin);
  EXPECT_EQ(bare->Value, 0);
  EXPECT_EQ(bare->MinValue, 0);
  EXPECT_EQ(bare->MaxValue, 2147483647);
  EXPECT_EQ(bare->GetText(), "7");
  bare->Value = 42;
  EXPECT_EQ(bare->GetText(), "42");
  EXPECT_EQ(bare->Value, 0);
  // A spin edit that goes leaves its arrows working on their own ...
  bare->SetLittleArrows(mArrows);
  delete mSpin;
  Click(mArrows, 6, 18);
  EXPECT_EQ(mArrows->GetValue(), 9);
  EXPECT_EQ(bare->GetText(), "9");
  // ... and arrows that go leave the spin edit without them.
  delete mArrows;
  EXPECT_EQ(bare->GetLittleArrows(), nullptr);
  EXPECT_EQ(bare->Value, 0);
}

}  // namespace
