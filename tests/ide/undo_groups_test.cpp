// The undo history of the text windows, over a plain text that announces its
// changes as the text view does.
#include <gtest/gtest.h>

#include <string>

#include "ide/shell/undo_groups.h"

namespace {

// Tests the undo history on a plain string that stands in for a text view. Each edit runs through
// change(), which announces the range, alters the string and then reports the change; the
// announcement comes first because the text about to be removed can still be read then. Undoing
// edits the string through ReplaceSelection, so it takes the same path and is announced as well.
// The tests check how edits are grouped into steps by comparing text, selection and CanUndo after
// each undo.
struct plain_view : undo_text {
  std::string text;
  int sel_start = 0, sel_length = 0;
  undo_history history{*this};
  int extra_removed = 0;  // characters a change removes beyond what it announces

  int TextLength() override { return static_cast<int>(text.size()); }
  int SelStart() override { return sel_start; }
  int SelLength() override { return sel_length; }
  std::string TextRange(int start, int length) override { return text.substr(start, length); }
  int LineOfChar(int position) override {
    int line = 0;
    for (int i = 0; i < position && i < TextLength(); ++i) line += text[i] == '\r';
    return line;
  }
  int LineCount() override { return LineOfChar(TextLength()) + 1; }
  int LineStart(int line) override {
    int at = 0;
    for (int l = 0; l < line; ++l) at = static_cast<int>(text.find('\r', at)) + 1;
    return at;
  }
  bool ReadOnly() override { return false; }
  void SetSelection(int start, int length) override {
    sel_start = start;
    sel_length = length;
  }
  void ReplaceSelection(const std::string& with) override { replace(with); }
  void SetRedraw(bool) override {}

  // A change of [start, end), announced and reported; the caret ends after it.
  void change(int start, int end, const std::string& with) {
    // Starts as false, so the history has to grant the change itself.
    bool allow = false;
    history.ContentsProtectChange(start, end, allow);
    EXPECT_TRUE(allow);
    text.replace(start, end - start + extra_removed, with);
    sel_start = start + static_cast<int>(with.size());
    sel_length = 0;
    history.ContentsChange();
  }
  void replace(const std::string& with) { change(sel_start, sel_start + sel_length, with); }
  void type(const std::string& chars) {
    // Every character is announced and reported as a change of its own, which leaves the grouping
    // to the history.
    for (char c : chars) replace(std::string(1, c));
  }
  // With no selection, as the keys announce them.
  void backspace() { change(sel_start - 1, sel_start, ""); }
  // The caret stays where it is while the text moves up to it, so repeated calls announce the same
  // range. There must be a character after the caret.
  void forward_delete() { change(sel_start, sel_start + 1, ""); }
};

class UndoGroups : public ::testing::Test {
 protected:
  plain_view view;
  void SetUp() override { view.history.mUndoEnabled = true; }
};

TEST_F(UndoGroups, TypingIsOneStepAndRestoresTheSelection) {
  view.text = "xy\rzz";
  view.SetSelection(1, 0);
  view.type("abc");
  EXPECT_EQ(view.text, "xabcy\rzz");
  view.history.EditUndoItemClick();
  EXPECT_EQ(view.text, "xy\rzz");
  EXPECT_EQ(view.sel_start, 1);
  EXPECT_EQ(view.sel_length, 0);
  EXPECT_FALSE(view.history.CanUndo());
}

TEST_F(UndoGroups, DeletionsAtOnePlaceAreOneStep) {
  view.text = "0123456789";
  view.SetSelection(7, 0);
  // The announced ranges move down from [6, 7) to [2, 3), taking out 6, 5, 4, 3 and 2. The forward
  // deletions below announce [2, 3) five times and remove the same digits.
  for (int i = 0; i < 5; ++i) view.backspace();
  EXPECT_EQ(view.text, "01789");
  view.history.EditUndoItemClick();
  EXPECT_EQ(view.text, "0123456789");
  EXPECT_FALSE(view.history.CanUndo());

  view.SetSelection(2, 0);
  for (int i = 0; i < 5; ++i) view.forward_delete();
  EXPECT_EQ(view.text, "01789");
  view.history.EditUndoItemClick();
  EXPECT_EQ(view.text, "0123456789");
  EXPECT_FALSE(view.history.CanUndo());
}

TEST_F(UndoGroups, TypingThenDeletingUndoesTheDeletionsFirst) {
  view.text = "ab";
  view.SetSelection(1, 0);
  view.type("xyz");
  view.backspace();
  view.backspace();
  EXPECT_EQ(view.text, "axb");
  // The deletions form a step apart from the typing: the first undo puts "yz" back, the second
  // takes out "xyz".
  view.history.EditUndoItemClick();
  EXPECT_EQ(view.text, "axyzb");
  view.history.EditUndoItemClick();
  EXPECT_EQ(view.text, "ab");
}

TEST_F(UndoGroups, ReplacedSelectionStandsAlone) {
  view.text = "hello";
  view.SetSelection(1, 3);
  view.replace("E");  // a selection existed: never grouped with the record before
  EXPECT_EQ(view.history.newest()->GetType(), 2);
  view.type("L");  // typed one after it: undone together with it
  EXPECT_EQ(view.text, "hELo");
  view.history.EditUndoItemClick();
  EXPECT_EQ(view.text, "hello");
  EXPECT_EQ(view.sel_start, 1);
  EXPECT_EQ(view.sel_length, 3);

  bool allow = false;
  view.history.ContentsProtectChange(2, 2, allow);
  view.history.ContentsChange();  // nothing changed
  EXPECT_FALSE(view.history.CanUndo());
}

TEST_F(UndoGroups, TrimKeepsThePreviousMark) {
  // Of 1100 insertions the newest 600 can be undone. The oldest 500 stay in the text at two
  // characters each, which gives the 1000 checked at the end.
  view.text = "";
  for (int i = 0; i < 1100; ++i) {
    view.SetSelection(0, 0);
    view.replace("ab");  // type 2: each its own step
  }
  EXPECT_EQ(view.history.count(), 600);
  int steps = 0;
  while (view.history.CanUndo()) {
    view.history.EditUndoItemClick();
    ++steps;
  }
  EXPECT_EQ(steps, 600);
  EXPECT_EQ(view.text.size(), 2u * 500);
}

TEST_F(UndoGroups, ViewRemovingMoreThanItAnnouncedIsRepaired) {
  view.text = "one\rtwo\rthree\rfour";
  view.SetSelection(9, 0);
  view.extra_removed = 3;  // announces nothing, removes "hre"
  view.replace("");
  // Has to be reset before the undo, which also goes through change() and would otherwise remove
  // three characters too many.
  view.extra_removed = 0;
  EXPECT_EQ(view.text, "one\rtwo\rte\rfour");
  const UndoInfo* r = view.history.newest();
  // The announced range was the empty [9, 9). The record has been widened to [9, 12), the three
  // characters that really went.
  EXPECT_EQ(r->start, 9);
  EXPECT_EQ(r->end, 12);
  EXPECT_EQ(r->removedText, "hre");
  view.history.EditUndoItemClick();
  EXPECT_EQ(view.text, "one\rtwo\rthree\rfour");
}

TEST_F(UndoGroups, RecordingOffKeepsNothing) {
  view.history.mUndoEnabled = false;
  view.text = "a";
  view.type("b");
  EXPECT_FALSE(view.history.CanUndo());
  // With no record to undo, the call leaves the text as it is.
  view.history.EditUndoItemClick();
  EXPECT_EQ(view.text, "ba");
  view.history.mUndoEnabled = true;
  view.type("c");
  view.history.ClearUndo();
  EXPECT_FALSE(view.history.CanUndo());
}

}  // namespace
