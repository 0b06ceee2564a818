// The styled text view's keys, mouse, caret and edit commands, driven through the layer's
// event queue in a shown window with the ticks by hand.
#include <memory>

#include "form_test_support.h"
#include "platform/clipboard.h"
#include "platform/mouse_cursors.h"
#include "platform/mouse_polling.h"
#include "text_test_support.h"

namespace {

// A super-commander that notes the keys and commands passed up to it.
struct Recorder : LCommander {
  Recorder() : LCommander(nullptr) {}
  std::vector<uint8_t> keys;
  std::vector<CommandT> commands;
  bool HandleKeyPress(const EventRecord& e) override {
    keys.push_back(e.CharCode());
    return true;
  }
  bool ObeyCommand(CommandT command, void*) override {
    commands.push_back(command);
    return true;
  }
  void FindCommandStatus(CommandT, bool& enabled, bool&, uint16_t&, std::string&) override { enabled = true; }
};

class VTextEditKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mApp = TheApp();
    gTestTicks += 600;
  }
  void TearDown() override {
    UMousePolling::ClearScript();
    FlushEvents(everyEvent);
    LCommander::SwitchTarget(nullptr);
    mShown.reset();
  }

  // A shown view `columns` blanks wide and `rows` lines high holding text, the target.
  VTextEdit& Show(int columns, int rows, const std::string& text) {
    mShown = std::make_unique<WindowedView>(columns, rows);
    VTextEdit& v = *mShown->view;
    Append(v, text);
    v.SetInsertionPoint(0, true);
    LCommander::SwitchTarget(&v);
    mShown->DrawAll();
    mApp->ProcessMessages();
    return v;
  }
  void Press(uint8_t c, uint16_t modifiers = 0, uint8_t keyCode = 0) {
    UEventQueue::PostKey(keyDown, c, keyCode, modifiers);
    mApp->ProcessMessages();
  }
  void Type(const std::string& s) {
    for (char c : s) Press(uint8_t(c));
  }
  // The global point of an image point of the view.
  Point GlobalAt(int32_t h, int32_t v) {
    Point p;
    mShown->view->ImageToLocalPoint(SPoint32{h, v}, p);
    mShown->view->LocalToPortPoint(p);
    mShown->view->PortToGlobalPoint(p);
    return p;
  }
  // A click (or one more click of a multiple one) at an image point; the mouse then
  // visits `drag` (image points, taken as global positions at the time of the click)
  // while the button is held.
  void ClickAt(int32_t h, int32_t v, uint16_t modifiers = 0, std::vector<SPoint32> drag = {}) {
    Point where = GlobalAt(h, v);
    std::vector<Point> path;
    for (SPoint32 d : drag) path.push_back(GlobalAt(d.h, d.v));
    if (!path.empty()) UMousePolling::Script(path);
    UEventQueue::PostMouseDown(where, modifiers);
    UEventQueue::PostMouseUp(path.empty() ? where : path.back(), modifiers);
    mApp->ProcessMessages();
    UMousePolling::ClearScript();
  }
  void Blink(int ticks) {
    gTestTicks += uint32_t(ticks);
    mApp->ProcessMessages();
  }
  std::pair<int, int> Selection() { return {mShown->view->mSelStart, mShown->view->mSelEnd}; }
  int32_t ScrollTop() {
    SPoint32 p;
    mShown->view->GetScrollPosition(p);
    return p.v;
  }

  TestApplication* mApp = nullptr;
  std::unique_ptr<WindowedView> mShown;
};

std::string NumberedLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + "\r";
  return text;
}

// --- Typing and the delete keys ---------------------------------------------------------------

TEST_F(VTextEditKeysTest, TypingJoinsOneUndoRecordUntilTheCaretMovesAway) {
  VTextEdit& v = Show(30, 4, "");
  Type("abc");
  EXPECT_EQ(TextOf(v), "abc");
  EXPECT_EQ(v.mUndoInsertCount, 3);
  v.SetInsertionPoint(1, true);
  Type("X");
  EXPECT_EQ(TextOf(v), "aXbc");
  EXPECT_EQ(v.mUndoStart, 1);
  EXPECT_EQ(v.mUndoInsertCount, 1);

  // Return, Enter and Command-Return type a CR; Tab is typed.
  Press(char_Return);
  Press(char_Enter);
  Press(char_Return, cmdKey);
  EXPECT_TRUE(v.HandleKeyPress(KeyEvent(char_Tab, vkey_Tab)));
  EXPECT_EQ(TextOf(v), "aX\r\r\r\tbc");
  EXPECT_EQ(v.mUndoInsertCount, 5);

  // Backspace at the start and Forward Delete at the end change nothing but take the key.
  for (auto [at, key] : {std::pair{0, char_Backspace}, std::pair{v.mTextLength, char_FwdDelete}}) {
    v.SetInsertionPoint(at, true);
    EXPECT_TRUE(v.HandleKeyPress(KeyEvent(key)));
    EXPECT_EQ(TextOf(v), "aX\r\r\r\tbc");
  }
  v.SetInsertionPoint(2, true);
  Press(char_Backspace);
  Press(char_FwdDelete);
  EXPECT_EQ(TextOf(v), "a\r\r\tbc");
  v.SetSelectionRange(1, 4);
  Press(char_FwdDelete);
  EXPECT_EQ(TextOf(v), "abc");
  // The Clear key is taken and does nothing.
  EXPECT_TRUE(v.HandleKeyPress(KeyEvent(char_Clear, 0x47)));
  EXPECT_EQ(TextOf(v), "abc");
}

TEST_F(VTextEditKeysTest, AKeyRefusedByTheLengthLimitIsNotInTheUndoRecord) {
  VTextEdit& v = Show(30, 4, "ab");
  v.mMaxLength = 3;
  v.SetInsertionPoint(0, true);
  Type("xy");
  EXPECT_EQ(TextOf(v), "xab");
  EXPECT_EQ(v.mUndoInsertCount, 1);
  v.ObeyCommand(cmd_Undo);
  EXPECT_EQ(TextOf(v), "ab");
}

TEST_F(VTextEditKeysTest, KeysTheViewDoesNotUsePassUp) {
  VTextEdit& v = Show(30, 4, "some text");
  Recorder super;
  v.SetSuperCommander(&super);
  EXPECT_TRUE(v.HandleKeyPress(KeyEvent('a', 0, cmdKey)));
  EXPECT_TRUE(v.HandleKeyPress(KeyEvent(char_Escape)));
  EXPECT_TRUE(v.HandleKeyPress(KeyEvent(char_PageDown, 0, cmdKey)));
  EXPECT_EQ(super.keys, (std::vector<uint8_t>{'a', char_Escape, char_PageDown}));
  EXPECT_EQ(TextOf(v), "some text");
  v.SetSuperCommander(nullptr);
  EXPECT_FALSE(v.HandleKeyPress(KeyEvent(char_Escape)));  // nobody above takes it
}

TEST_F(VTextEditKeysTest, AReadOnlyViewPassesTypingUpButScrollsSelectsAndShowsNoCaret) {
  VTextEdit& v = Show(30, 5, NumberedLines(40));
  v.HideInsertionPoint();
  const QImage plain = mShown->Frame();
  v.ToggleInsertionPoint();
  ASSERT_TRUE(v.mCaretVisible);
  v.SetAttribute(textAttr_Editable, false);  // takes the caret away
  EXPECT_EQ(mShown->Frame(), plain);
  Recorder super;
  v.SetSuperCommander(&super);
  const QImage before = mShown->Frame();
  Press('x');
  Press(char_Backspace);
  Press(char_FwdDelete);
  EXPECT_EQ(super.keys, (std::vector<uint8_t>{'x', char_Backspace, char_FwdDelete}));
  EXPECT_EQ(TextOf(v), NumberedLines(40));
  Blink(31);
  Blink(31);
  EXPECT_FALSE(v.mCaretVisible);
  EXPECT_EQ(mShown->Frame(), before);
  Press(char_PageDown);
  EXPECT_GT(ScrollTop(), 0);
  v.SetInsertionPoint(2, true);
  Press(char_RightArrow, shiftKey);
  Press(char_RightArrow, shiftKey);
  EXPECT_EQ(Selection(), std::make_pair(2, 4));
  v.SetSuperCommander(nullptr);
}

// --- The arrows ----------------------------------------------------------------------------

TEST_F(VTextEditKeysTest, ArrowsMoveTheCaretOrTheFreeEndOfTheSelection) {
  // 0 "one two" 7 CR, 8 "three" 13 CR, 14 CR, 15 "four five" 24.
  const std::string text = "one two\rthree\r\rfour five";
  struct Case {
    int anchor, start, end;
    uint8_t key;
    uint16_t modifiers;
    int wantStart, wantEnd, wantAnchor;
  } cases[] = {
      // A plain arrow collapses a selection to its anchor, whatever its direction.
      {3, 3, 8, char_LeftArrow, 0, 3, 3, 3},
      {3, 3, 8, char_RightArrow, 0, 3, 3, 3},
      {8, 3, 8, char_RightArrow, 0, 8, 8, 8},
      // Shift moves the end away from the anchor.
      {10, 10, 10, char_LeftArrow, shiftKey, 9, 10, 10},
      {10, 10, 10, char_RightArrow, rightShiftKey, 10, 11, 10},
      {10, 8, 10, char_LeftArrow, shiftKey, 7, 10, 10},
      {10, 10, 12, char_LeftArrow, shiftKey, 10, 11, 10},
      // Option: words.
      {6, 6, 6, char_LeftArrow, optionKey, 4, 4, 4},
      {4, 4, 4, char_LeftArrow, optionKey, 0, 0, 0},
      {8, 8, 8, char_LeftArrow, optionKey, 4, 4, 4},
      {5, 5, 5, char_RightArrow, optionKey, 7, 7, 7},
      {7, 7, 7, char_RightArrow, optionKey, 13, 13, 13},
      {4, 4, 4, char_RightArrow, optionKey, 7, 7, 7},      // after a blank: the next word's end
      {20, 20, 20, char_RightArrow, rightOptionKey, 24, 24, 24},
      {5, 5, 5, char_RightArrow, optionKey | shiftKey, 5, 7, 5},
      // Option-Up and Option-Down: paragraphs.
      {15, 15, 15, char_UpArrow, optionKey, 14, 14, 14},
      {14, 14, 14, char_UpArrow, optionKey, 8, 8, 8},
      {10, 10, 10, char_UpArrow, optionKey, 8, 8, 8},
      {13, 13, 13, char_UpArrow, optionKey, 8, 8, 8},
      {0, 0, 0, char_UpArrow, optionKey, 0, 0, 0},
      {7, 7, 7, char_DownArrow, optionKey, 13, 13, 13},
      {10, 10, 10, char_DownArrow, optionKey | shiftKey, 10, 13, 10},
      // Command: line ends and the text's ends (Command before Option).
      {10, 10, 10, char_LeftArrow, cmdKey, 8, 8, 8},
      {10, 10, 10, char_RightArrow, cmdKey | optionKey, 13, 13, 13},
      {10, 10, 10, char_RightArrow, cmdKey | shiftKey, 10, 13, 10},
      {10, 10, 10, char_UpArrow, cmdKey | shiftKey, 0, 10, 10},
      {10, 10, 10, char_DownArrow, cmdKey | shiftKey, 10, 24, 10},
      {10, 10, 10, char_DownArrow, cmdKey, 24, 24, 24},
      // Up on the first line goes to 0, Down on the last to the end.
      {5, 5, 5, char_UpArrow, 0, 0, 0, 0},
      {17, 17, 17, char_DownArrow, 0, 24, 24, 24},
      {10, 10, 10, char_UpArrow, shiftKey, 2, 10, 10},
  };
  VTextEdit& v = Show(40, 8, text);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << int(c.key) << " mods " << c.modifiers << " at "
                                    << c.anchor << " [" << c.start << "," << c.end << ")");
    v.SetInsertionPoint(c.anchor, true);
    v.SetSelectionRange(c.start, c.end);
    Press(c.key, c.modifiers);
    EXPECT_EQ(Selection(), std::make_pair(c.wantStart, c.wantEnd));
    EXPECT_EQ(v.mInsertionPoint, c.wantAnchor);
  }
  // Up on the first line also starts the column afresh.
  v.SetInsertionPoint(5, true);
  Press(char_UpArrow);
  EXPECT_EQ(v.mIdealColumn, 0);
}

TEST_F(VTextEditKeysTest, UpAndDownKeepTheColumnCountingTabsToTheirStops) {
  // 0 "abcde" 5 CR, 6 "a", Tab, "b" 9 CR, 10 "ab" 12 CR, 13 "abcdef" 19.
  VTextEdit& v = Show(40, 8, "abcde\ra\tb\rab\rabcdef");
  v.SetInsertionPoint(9, true);
  EXPECT_EQ(v.mIdealColumn, 5);
  Press(char_UpArrow);
  EXPECT_EQ(v.mInsertionPoint, 5);  // after the fifth letter
  Press(char_DownArrow);
  EXPECT_EQ(v.mInsertionPoint, 9);
  Press(char_DownArrow);
  EXPECT_EQ(v.mInsertionPoint, 12);  // the short line's end
  Press(char_DownArrow);
  EXPECT_EQ(v.mInsertionPoint, 18);  // column 5 again
  v.SetInsertionPoint(2, true);
  Press(char_DownArrow);
  EXPECT_EQ(v.mInsertionPoint, 8);  // column 2 lies inside the Tab: after it
}

TEST_F(VTextEditKeysTest, PageKeysShowALineAPageLessThreeAwayAndLeaveTheCaret) {
  struct Case {
    int rows, key, target;
  } cases[] = {{10, char_PageDown, 36}, {10, char_PageUp, 13}, {3, char_PageDown, 24}, {3, char_PageUp, 18}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, key " << c.key);
    VTextEdit& v = Show(20, c.rows, NumberedLines(60));
    const int H = v.GetLineHeight(-1);
    v.SetSelectionRange(3, 5);
    v.ScrollImageTo(0, 20 * H, false);
    Press(uint8_t(c.key));
    // The target line is brought just into view.
    EXPECT_EQ(ScrollTop(), c.key == char_PageDown ? (c.target + 1 - c.rows) * H : c.target * H);
    EXPECT_EQ(Selection(), std::make_pair(3, 5));
  }
  // Home and End show the text's ends only.
  VTextEdit& v = Show(20, 5, NumberedLines(60));
  v.SetInsertionPoint(7, true);
  Press(char_End);
  EXPECT_GT(ScrollTop(), 0);
  Press(char_Home);
  EXPECT_EQ(ScrollTop(), 0);
  EXPECT_EQ(Selection(), std::make_pair(7, 7));
}

// --- The mouse -----------------------------------------------------------------------------

TEST_F(VTextEditKeysTest, ClicksPlaceTheCaretSelectWordsAndLinesAndShiftExtends) {
  // 0 "alpha beta" 10 CR, 11 "gamma" 16 CR, 17 "delta".
  VTextEdit& v = Show(30, 5, "alpha beta\rgamma\rdelta");
  const int W = v.mBlankWidth, H = v.GetLineHeight(-1);
  LCommander::SwitchTarget(nullptr);
  ClickAt(7 * W, H / 2);  // in "beta", nearer the left of its second letter: before it
  EXPECT_TRUE(v.IsTarget());
  EXPECT_EQ(Selection(), std::make_pair(7, 7));
  ClickAt(7 * W, H / 2);
  EXPECT_EQ(Selection(), std::make_pair(6, 10));
  ClickAt(7 * W, H / 2);
  EXPECT_EQ(Selection(), std::make_pair(0, 11));  // with its CR
  gTestTicks += 600;
  ClickAt(2 * W, 2 * H + 1);
  ClickAt(2 * W, 2 * H + 1);
  ClickAt(2 * W, 2 * H + 1);
  EXPECT_EQ(Selection(), std::make_pair(17, 22));  // the last line: to the text end
  gTestTicks += 600;
  v.SetInsertionPoint(13, true);
  ClickAt(3 * W, H / 2, shiftKey);
  EXPECT_EQ(Selection(), std::make_pair(3, 13));
  ClickAt(4 * W, H + 1, shiftKey);
  EXPECT_EQ(Selection(), std::make_pair(3, 15));
  EXPECT_EQ(v.mInsertionPoint, 13);  // the anchor stays
}

TEST_F(VTextEditKeysTest, ADragSelectsFromTheAnchorAndScrollsPastTheFrame) {
  VTextEdit& v = Show(20, 5, NumberedLines(30));
  const int W = v.mBlankWidth, H = v.GetLineHeight(-1);
  const SPoint32 below{2 * W, 5 * H + H / 2};
  ClickAt(2 * W, H + 1, 0, {SPoint32{4 * W, 2 * H + 1}, below, below, below, below});
  // The pointer stayed below the frame: the view scrolled a line a poll, the selection
  // following the character under it.
  EXPECT_EQ(ScrollTop(), 4 * H);
  EXPECT_EQ(v.mInsertionPoint, v.mLineStarts[1] + 2);
  EXPECT_EQ(Selection(), std::make_pair(v.mLineStarts[1] + 2, v.mLineStarts[8] + 2));
}

TEST_F(VTextEditKeysTest, ThePointerIsAnIBeamOverASelectableView) {
  VTextEdit& v = Show(20, 3, "abc");
  v.AdjustMouseSelf(Point{}, EventRecord{}, nullptr);
  EXPECT_EQ(CurrentCursor().shape(), Qt::IBeamCursor);
  v.SetAttribute(textAttr_Selectable, false);
  v.AdjustMouseSelf(Point{}, EventRecord{}, nullptr);
  EXPECT_EQ(CurrentCursor().shape(), Qt::ArrowCursor);
}

// --- The caret -----------------------------------------------------------------------------

TEST_F(VTextEditKeysTest, TheCaretBlinksEveryThirtyTicksOnlyAsTargetWithNothingSelected) {
  VTextEdit& v = Show(20, 3, "abc\rdef");
  const int W = v.mBlankWidth, H = v.GetLineHeight(-1);
  v.SetInsertionPoint(5, true);  // after "d": one pixel left of the end of its cell
  Blink(31);
  ASSERT_TRUE(v.mCaretVisible);
  Blink(31);
  ASSERT_FALSE(v.mCaretVisible);
  const QImage off = mShown->Frame();
  Blink(30);
  EXPECT_EQ(mShown->Frame(), off);  // not yet: 30 ticks are not more than 30
  Blink(1);
  const QImage on = mShown->Frame();
  EXPECT_TRUE(v.mCaretVisible);
  for (int y = 0; y < 3 * H; ++y)
    for (int x = 0; x < 20 * W; ++x)
      ASSERT_EQ(on.pixel(x, y) != off.pixel(x, y), x == W - 1 && y >= H && y < 2 * H) << x << "," << y;
  Blink(31);
  EXPECT_EQ(mShown->Frame(), off);  // the second toggle restores the pixels

  // A selection stops the blinking; so does losing the target, which hides the caret.
  v.SetSelectionRange(1, 2);
  const QImage selected = mShown->Frame();
  Blink(31);
  EXPECT_EQ(mShown->Frame(), selected);
  v.SetInsertionPoint(5, true);
  Blink(31);
  EXPECT_TRUE(v.mCaretVisible);
  LCommander::SwitchTarget(nullptr);
  EXPECT_FALSE(v.mCaretVisible);
  EXPECT_EQ(mShown->Frame(), off);
  Blink(31);
  EXPECT_EQ(mShown->Frame(), off);

  // A caret kept while inactive blinks without the target; a redraw keeps it drawn.
  v.ShowCursorWhenInactive(true);
  v.StartIdling();
  Blink(31);
  EXPECT_TRUE(v.mCaretVisible);
  mShown->DrawAll();
  EXPECT_EQ(mShown->Frame(), on);
}

TEST_F(VTextEditKeysTest, TheCaretStandsAtTheLineStartAfterACarriageReturnAndAtZero) {
  VTextEdit& v = Show(20, 3, "ab\r");
  const int H = v.GetLineHeight(-1);
  struct Case {
    int pos, x, top;
  } cases[] = {{0, 0, 0}, {3, 0, H}};
  for (const Case& c : cases) {
    v.SetInsertionPoint(c.pos, true);
    const QImage off = mShown->Frame();
    v.ToggleInsertionPoint();
    const QImage on = mShown->Frame();
    for (int y = 0; y < 3 * H; ++y)
      ASSERT_EQ(on.pixel(c.x, y) != off.pixel(c.x, y), y >= c.top && y < c.top + H) << c.pos << ": " << y;
    EXPECT_EQ(on.pixel(c.x + 1, c.top), off.pixel(c.x + 1, c.top));
    v.HideInsertionPoint();
    EXPECT_EQ(mShown->Frame(), off);
  }
}

TEST_F(VTextEditKeysTest, TheLastOfAHundredThousandLinesTakesClicksAndShowsTheCaret) {
  VTextEdit& v = Show(20, 5, "");
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "line\r";
  text += "LAST";
  v.SetRecalculate(false);
  Append(v, text);
  v.SetRecalculate(true);
  SDimension32 image;
  v.GetImageSize(image);
  ASSERT_GT(image.height, 0x10000);
  Press(char_DownArrow, cmdKey);
  mShown->DrawAll();
  const int W = v.mBlankWidth, H = v.GetLineHeight(-1);
  const int32_t lastTop = int32_t(v.mLineCount - 1) * H;
  // A click left of the middle of "T" puts the caret before it.
  ClickAt(3 * W - 2, lastTop + H / 2);
  EXPECT_EQ(v.mInsertionPoint, v.mTextLength - 1);
  Blink(1);
  if (v.mCaretVisible) Blink(31);
  const QImage off = mShown->Frame();
  Blink(31);
  ASSERT_TRUE(v.mCaretVisible);
  const QImage on = mShown->Frame();
  // The last line is the frame's bottom line; the caret closes the cell of "S".
  const int lineTop = 5 * H - H;
  for (int y = 0; y < 5 * H; ++y)
    for (int x = 0; x < 20 * W; ++x)
      ASSERT_EQ(on.pixel(x, y) != off.pixel(x, y), x == 3 * W - 1 && y >= lineTop) << x << "," << y;
}

// --- Commands ------------------------------------------------------------------------------

TEST_F(VTextEditKeysTest, EditCommandsAreEnabledByTheSelectionTheUndoRecordAndTheAttributes) {
  VTextEdit& v = Show(30, 3, "");
  Recorder super;
  v.SetSuperCommander(&super);
  LMemoryClipboard clipboard;
  UScrap::SetStore(&clipboard);
  auto status = [&](CommandT command) {
    bool enabled = false, usesMark = true;
    uint16_t mark = 0;
    std::string name = "unchanged";
    v.FindCommandStatus(command, enabled, usesMark, mark, name);
    EXPECT_FALSE(usesMark);
    EXPECT_EQ(name, "unchanged");
    return enabled;
  };
  auto all = [&] {
    std::string s;
    for (CommandT c : {cmd_Undo, cmd_Cut, cmd_Copy, cmd_Paste, cmd_Clear, cmd_SelectAll})
      s += status(c) ? '1' : '0';
    return s;
  };
  EXPECT_EQ(all(), "000000");
  Type("abc");
  EXPECT_EQ(all(), "100001");
  v.SetSelectionRange(0, 2);
  EXPECT_EQ(all(), "111011");
  v.ObeyCommand(cmd_Copy);
  EXPECT_EQ(all(), "111111");
  v.SetAttribute(textAttr_Editable, false);
  EXPECT_EQ(all(), "001001");
  v.SetAttribute(textAttr_Editable, true);
  v.Disable();
  EXPECT_EQ(all(), "001001");
  v.Enable();

  v.ObeyCommand(cmd_Clear);
  EXPECT_EQ(TextOf(v), "c");
  v.ObeyCommand(cmd_Undo);
  EXPECT_EQ(TextOf(v), "abc");
  v.ObeyCommand(cmd_SelectAll);
  EXPECT_EQ(Selection(), std::make_pair(0, 3));
  // Without undo support the view neither undoes nor passes the command on; the status
  // is the super-commander's, as for any command the view does not know.
  v.SetUndoSupport(false);
  EXPECT_FALSE(v.ObeyCommand(cmd_Undo));
  EXPECT_TRUE(status(cmd_Undo));
  EXPECT_TRUE(v.ObeyCommand(200));
  EXPECT_TRUE(status(200));
  EXPECT_EQ(super.commands, (std::vector<CommandT>{200}));
  v.SetSuperCommander(nullptr);
  EXPECT_FALSE(status(200));
  UScrap::SetStore(nullptr);
}

}  // namespace
