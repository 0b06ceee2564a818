// The array editor's Restructure.., Insert.. and Delete.. buttons in the application as
// kova-ide runs it: a click opens the button's dialog, answered through its handlers while
// it runs (its own clicks are the dialogs' tests), which changes the working copy,
// rebuilds the grid or the text view, and is taken back by Undo.
#include <gtest/gtest.h>

#include <QTimer>
#include <functional>
#include <string>

#include "core/primitives.h"
#include "edit_window_fixture.h"
#include "ide/editors/array_dialogs.h"
#include "ide/editors/general_edit_window.h"
#include "ide_test_support.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/combo_box.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/labels.h"

namespace {

using kova::ide::block_axis;
using kova::ide::block_count;
using kova::ide::block_rank;
using kova::ide::block_type;

// A click in the middle of `pane` through the layer's queue, at the application's own
// time (the shared ClickAt would hand the clock to the window tests' fake one).
void ClickPane(DEVID& app, LWindow* window, LPane* pane) {
  SPoint32 where;
  SDimension16 size;
  pane->GetFrameLocation(where);
  pane->GetFrameSize(size);
  // The queue takes points in global coordinates, while the pane's frame is given within its
  // window.
  const Point at = GlobalOf(window, where.h + size.width / 2, where.v + size.height / 2);
  UEventQueue::PostMouseDown(at);
  UEventQueue::PostMouseUp(at);
  // A button that opens a modal dialog runs it inside this call, so it returns only after the
  // dialog has been answered.
  app.ProcessMessages();
}

class ArrayButtonsFixture : public edit_window_fixture<TAPLGeneralEditWin> {
 protected:
  ArrayButtonsFixture() : edit_window_fixture(RegisterGeneralEditor) {}

  // Clicks `button` of the editor; `script` answers the dialog of type D once it is up.
  template <class D>
  void ClickAnswering(TAPLGeneralEditWin* w, TButton* button, const std::function<void(D*)>& script) {
    // The click blocks for as long as the dialog is up, so the script has to run from a timer that
    // fires in the dialog's own event loop. The timer is started before the click and is a local,
    // so it cannot fire once this method has returned.
    bool answered = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (answered) return;
      // Windows are counted from 1 and the walk ends at the first null. The cast picks out the
      // dialog among the editor and other windows, and one that is not yet visible is left for a
      // later tick.
      for (int n = 1; LWindow* window = LWindow::FindNthWindow(n); ++n) {
        auto* dialog = dynamic_cast<D*>(window);
        if (dialog == nullptr || !dialog->IsVisible()) continue;
        // Marked and stopped before the script runs, because a warning opened by the script may
        // process events, and another tick would answer the dialog twice.
        answered = true;
        poll.stop();
        script(dialog);
        return;
      }
    });
    poll.start();
    w->Show();
    w->Select();
    app.ProcessMessages();
    ClickPane(app, w, button);
    // Fails when the click opened no dialog of type D, in which case the script's own checks never
    // ran.
    EXPECT_TRUE(answered);
  }

  // The working copy's shape and elements as the cells' texts.
  static std::string Shown(TAPLGeneralEditWin* w) {
    // A 2 by 3 matrix reads "2x3: 1 2 3 4 5 6", with the elements in linear order, row after row.
    // A scalar has nothing before the colon.
    std::string out;
    for (int k = 0; k < block_rank(w->mWorkArray); ++k)
      out += (k ? "x" : "") + std::to_string(block_axis(w->mWorkArray, k));
    out += ":";
    for (uint32_t i = 0; i < block_count(w->mWorkArray); ++i) out += " " + w->CellEditText(long(i));
    return out;
  }
  static std::string Caption(TLabel* l) { return l->Caption.c_str(); }
  // The grid counts its heading row and column, the linear index does not: row 3, column 2 of a 3
  // by 2 matrix is element 5.
  static long Current(TAPLGeneralEditWin* w) { return w->GetLinearIndex(w->ArrayGrid->Row, w->ArrayGrid->Col); }
  static bool Undo(TAPLGeneralEditWin* w) { return w->ObeyCommand(kova::ide::grid_cmd::undo); }
};

class Restructure : public ArrayButtonsFixture {};

// Take pads each axis on its own: both rows of 2 3 get a zero at the end and a row of zeroes
// follows. Reshape reads the six elements in a row and starts over, so twelve places hold them
// twice.
TEST_F(Restructure, TheDialogsShapeAndFillGiveTheNewGrid) {
  struct Case {
    int fill;
    const char* shown;
  } const cases[] = {
      {1, "3x4: 1 2 3 0 4 5 6 0 0 0 0 0"},
      {2, "3x4: 1 2 3 4 5 6 1 2 3 4 5 6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fill);
    Run("M←2 3⍴⍳6");
    TAPLGeneralEditWin* w = Run(")EDIT M");
    ASSERT_NE(w, nullptr);
    ClickAnswering<TAPLArrayDialog>(w, w->ButtonChange, [&](TAPLArrayDialog* d) {
      EXPECT_EQ(d->TypeIndex(), 1);
      EXPECT_EQ(d->RankIndex(), 2);
      d->SpinAxis[0]->Value = 3;
      d->SpinAxis[1]->Value = 4;
      d->ComboFill->ItemIndex = c.fill;
      d->OKBtnClick(d->GetOKButton());
    });
    EXPECT_EQ(Shown(w), c.shown);
    EXPECT_EQ(Caption(w->LabelShapeValue), "3x4");
    ASSERT_NE(w->ArrayGrid, nullptr);
    // One more than each axis, for the heading row and column: 3x4 gives 4 rows and 5 columns.
    EXPECT_EQ(int(w->ArrayGrid->RowCount), 4);
    EXPECT_EQ(int(w->ArrayGrid->ColCount), 5);
    EXPECT_TRUE(w->GetModifiedState());
    EXPECT_TRUE(alerts.empty());
    // One Undo gives the old matrix back, unmodified.
    EXPECT_TRUE(Undo(w));
    EXPECT_EQ(Shown(w), "2x3: 1 2 3 4 5 6");
    EXPECT_EQ(int(w->ArrayGrid->RowCount), 3);
    EXPECT_FALSE(w->GetModifiedState());
    // The next case assigns M afresh and opens it again, so this window goes first.
    w->Close();
    app.ProcessMessages();
  }
}

// ArrayGrid is null while the text view is in use and is made anew on a switch, so it must be read
// from the window again after each dialog or Undo.
TEST_F(Restructure, CharactersToNestedSwitchTheTextViewForTheGridAndBack) {
  Run("C←2 2⍴'abcd'");
  TAPLGeneralEditWin* w = Run(")EDIT C");
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->ArrayGrid, nullptr);
  ASSERT_TRUE(w->Contents->IsVisible());
  ClickAnswering<TAPLArrayDialog>(w, w->ButtonChange, [&](TAPLArrayDialog* d) {
    EXPECT_EQ(d->TypeIndex(), 0);
    d->ComboType->ItemIndex = 2;
    EXPECT_EQ(std::string(AnsiString(d->ComboFill->Items.Strings[1]).c_str()), "Current contents, then empty strings (Take)");
    d->OKBtnClick(d->GetOKButton());
  });
  ASSERT_NE(w->ArrayGrid, nullptr);
  EXPECT_TRUE(w->ArrayGrid->IsVisible());
  EXPECT_FALSE(w->Contents->IsVisible());
  EXPECT_EQ(Caption(w->LabelTypeValue), "Nested/Mixed");
  EXPECT_EQ(block_type(w->mWorkArray), kova::ty::nested);
  // Each character becomes an element of its own, so the 2 by 2 shape stays.
  EXPECT_EQ(Shown(w), "2x2: a b c d");
  // Undo: the character matrix in its text view again.
  EXPECT_TRUE(Undo(w));
  EXPECT_EQ(w->ArrayGrid, nullptr);
  EXPECT_TRUE(w->Contents->IsVisible());
  // The text view parts the rows with a carriage return.
  EXPECT_EQ(TextOf(w->Contents), "ab\rcd");
  EXPECT_EQ(Caption(w->LabelTypeValue), "Character");
  // Numbers to characters by take warns first, then shows blanks as text; the fix
  // stores them.
  ClickAnswering<TAPLArrayDialog>(w, w->ButtonChange, [&](TAPLArrayDialog* d) {
    d->ComboType->ItemIndex = 1;
    d->OKBtnClick(d->GetOKButton());
  });
  // The list is not cleared in this test, so a count of one also shows that the change to nested
  // asked nothing.
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].text, "Converting character array to numeric - all existing data will be replaced with zeroes.");
  EXPECT_EQ(alerts[0].flags, 130);
  EXPECT_EQ(Shown(w), "2x2: 0 0 0 0");
  // Characters made numeric are held as floating, even though the elements are plain zeroes.
  EXPECT_EQ(block_type(w->mWorkArray), kova::ty::floating);
  EXPECT_TRUE(Undo(w));
  EXPECT_EQ(TextOf(w->Contents), "ab\rcd");
}

TEST_F(Restructure, UndoInTheTextViewOfACharacterResultBringsTheGridBack) {
  Run("V←1 2 3");
  TAPLGeneralEditWin* w = Run(")EDIT V");
  ASSERT_NE(w, nullptr);
  ClickAnswering<TAPLArrayDialog>(w, w->ButtonChange, [&](TAPLArrayDialog* d) {
    d->ComboType->ItemIndex = 0;
    d->OKBtnClick(d->GetOKButton());
  });
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].text, "Converting numeric array to character - all existing data will be replaced with blanks.");
  ASSERT_EQ(w->ArrayGrid, nullptr);
  // One blank for each of the three numbers: the length stays and the contents go.
  EXPECT_EQ(TextOf(w->Contents), "   ");
  bool enabled = false, usesMark = false;
  uint16_t mark = 0;
  std::string name;
  // `enabled` starts false, so a true here comes from the window. The undo record has to survive
  // the grid it was made for, or there would be no way back from the text view.
  w->FindCommandStatus(kova::ide::grid_cmd::undo, enabled, usesMark, mark, name);
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(Undo(w));
  ASSERT_NE(w->ArrayGrid, nullptr);
  EXPECT_TRUE(w->ArrayGrid->IsVisible());
  EXPECT_FALSE(w->Contents->IsVisible());
  EXPECT_EQ(Shown(w), "3: 1 2 3");
  EXPECT_FALSE(w->GetModifiedState());
}

TEST_F(Restructure, CancelChangesNothing) {
  Run("V←1 2 3");
  TAPLGeneralEditWin* w = Run(")EDIT V");
  ASSERT_NE(w, nullptr);
  ClickAnswering<TAPLArrayDialog>(w, w->ButtonChange, [&](TAPLArrayDialog* d) {
    // Rank 0 would cut the vector down to a scalar, so a choice that leaked through Cancel would
    // show in the shape.
    d->ComboRank->ItemIndex = 0;
    d->CancelBtnClick(d->GetCancelButtonPane());
  });
  EXPECT_EQ(Shown(w), "3: 1 2 3");
  EXPECT_FALSE(w->UndoEnabled());
  EXPECT_FALSE(w->GetModifiedState());
}

// The vector is treated as a 1 by 3 matrix and taken to 2 by 5: the first row is 1 2 3 0 0 and the
// second all zeroes. A Reshape would repeat 1 2 3 instead.
TEST_F(Restructure, ARestructuredArrayIsFixedWithItsNewTypeAndShape) {
  Run("V←1 2 3");
  TAPLGeneralEditWin* w = Run(")EDIT V");
  ASSERT_NE(w, nullptr);
  ClickAnswering<TAPLArrayDialog>(w, w->ButtonChange, [&](TAPLArrayDialog* d) {
    d->ComboRank->ItemIndex = 2;
    EXPECT_EQ(d->AxisLength(0), 1);
    EXPECT_EQ(d->AxisLength(1), 3);
    d->SpinAxis[0]->Value = 2;
    d->SpinAxis[1]->Value = 5;
    d->OKBtnClick(d->GetOKButton());
  });
  // The checks below read V from the workspace and not from the window's working copy, so the fix
  // has to succeed first.
  ASSERT_EQ(w->sup_fix(), 0);
  kova::apl_task_local* task = app.FirstTask();
  const kova::array_ref ref = task->GetNameWSEntry("V");
  ASSERT_NE(ref, kova::array_ref{});
  const uint8_t* v = task->GetWSBase()->at(ref);
  EXPECT_EQ(block_type(v), kova::ty::integer);
  ASSERT_EQ(block_rank(v), 2);
  EXPECT_EQ(block_axis(v, 0), 2u);
  EXPECT_EQ(block_axis(v, 1), 5u);
  const uint8_t* d = kova::ide::block_data(v);
  // Integer elements are four bytes apart, which is why element i is read at 4 * i.
  for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(kova::ide::block_word(d, 4 * i), i < 3 ? i + 1 : 0u) << i;
}

class InsertDeleteButtons : public ArrayButtonsFixture {};

// Cells are linear indices into the 3 by 2 matrix: 2 is the start of the second row and 3 the
// second element of that row. A row after cell 2 therefore lands between 3 4 and 5 6, and a column
// before cell 3 splits each row in the middle.
TEST_F(InsertDeleteButtons, InsertsPutRowsOrColumnsBeforeOrAfterTheCurrentCell) {
  struct Case {
    const char* what;
    long cell;
    int count;
    bool columns, after;
    const char* shown;
  } const cases[] = {
      {"2 rows before the first", 0, 2, false, false, "5x2: 0 0 0 0 1 2 3 4 5 6"},
      {"a row after the second", 2, 1, false, true, "4x2: 1 2 3 4 0 0 5 6"},
      {"a column before the second", 3, 1, true, false, "3x3: 1 0 2 3 0 4 5 0 6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run("M←3 2⍴⍳6");
    TAPLGeneralEditWin* w = Run(")EDIT M");
    ASSERT_NE(w, nullptr);
    w->SelectCell(c.cell);
    ClickAnswering<TAPLInsertDialog>(w, w->ButtonInsert, [&](TAPLInsertDialog* d) {
      d->SpinEditCount->Value = c.count;
      if (c.columns) {
        d->RadioButtonCol->Checked = true;
        // Setting Checked is followed by the handler, so that the dialog goes through both halves
        // of a click.
        d->RadioButtonColClick(d->RadioButtonCol);
      }
      // One handler serves both buttons and tells before from after by the sender it is given.
      d->OKBtnClick(c.after ? d->AfterBtn : d->GetOKButton());
    });
    EXPECT_EQ(Shown(w), c.shown);
    // The cursor keeps its linear index, not its element. With the added column, cell 3 is the
    // first of the second row and holds 3, where it held 4 before.
    EXPECT_EQ(Current(w), c.cell);
    EXPECT_TRUE(w->GetModifiedState());
    EXPECT_TRUE(Undo(w));
    EXPECT_EQ(Shown(w), "3x2: 1 2 3 4 5 6");
    EXPECT_EQ(Current(w), c.cell);
    EXPECT_FALSE(w->GetModifiedState());
    w->Close();
    app.ProcessMessages();
  }
}

// Cell 7 is in the fourth and last row, so of the five rows asked for only that one can go. The
// cursor's row no longer exists and it moves to row 3, same column.
TEST_F(InsertDeleteButtons, ADeleteStopsAtTheLastRowAndTheCursorMovesUp) {
  Run("M←4 2⍴⍳8");
  TAPLGeneralEditWin* w = Run(")EDIT M");
  ASSERT_NE(w, nullptr);
  w->SelectCell(7);
  ClickAnswering<TAPLDeleteDialog>(w, w->ButtonDelete, [&](TAPLDeleteDialog* d) {
    d->SpinEditCount->Value = 5;
    d->OKBtnClick(d->GetOKButton());
  });
  EXPECT_EQ(Shown(w), "3x2: 1 2 3 4 5 6");
  EXPECT_EQ(int(w->ArrayGrid->Row), 3);
  EXPECT_EQ(int(w->ArrayGrid->Col), 2);
  EXPECT_EQ(Caption(w->LabelShapeValue), "3x2");
  EXPECT_TRUE(Undo(w));
  EXPECT_EQ(Shown(w), "4x2: 1 2 3 4 5 6 7 8");
  EXPECT_EQ(Current(w), 7);
}

// A count of 0 is within the dialog's range and OK accepts it, so the editor itself has to treat
// it as no change. An undo record for it would make an Undo that does nothing.
TEST_F(InsertDeleteButtons, CancelAndACountOfZeroChangeNothing) {
  Run("M←2 2⍴⍳4");
  TAPLGeneralEditWin* w = Run(")EDIT M");
  ASSERT_NE(w, nullptr);
  ClickAnswering<TAPLInsertDialog>(w, w->ButtonInsert, [&](TAPLInsertDialog* d) {
    d->SpinEditCount->Value = 0;
    d->OKBtnClick(d->GetOKButton());
  });
  ClickAnswering<TAPLDeleteDialog>(w, w->ButtonDelete,
                                   [&](TAPLDeleteDialog* d) { d->CancelBtnClick(d->GetCancelButtonPane()); });
  EXPECT_EQ(Shown(w), "2x2: 1 2 3 4");
  EXPECT_FALSE(w->UndoEnabled());
  EXPECT_FALSE(w->GetModifiedState());
}

TEST_F(InsertDeleteButtons, RankThreeIsRefusedWithItsMessage) {
  Run("M←2 2 2⍴⍳8");
  TAPLGeneralEditWin* w = Run(")EDIT M");
  ASSERT_NE(w, nullptr);
  // The button is disabled at rank 3, so a click could not bring up the message. The handlers are
  // therefore called directly below.
  EXPECT_FALSE(bool(w->ButtonInsert->Enabled));
  struct Case {
    void (TAPLGeneralEditWin::*click)(TObject*);
    const char* message;
  } const cases[] = {
      {&TAPLGeneralEditWin::ButtonInsertClick, "Insert is valid only for arrays up to rank 2"},
      {&TAPLGeneralEditWin::ButtonDeleteClick, "Delete is valid only for arrays up to rank 2"},
  };
  for (const Case& c : cases) {
    // Both handlers report into one list, so it is emptied to check one message at a time.
    alerts.clear();
    (w->*c.click)(nullptr);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, c.message);
    EXPECT_EQ(alerts[0].flags, 65);
  }
  EXPECT_EQ(Shown(w), "2x2x2: 1 2 3 4 5 6 7 8");
  EXPECT_FALSE(w->UndoEnabled());
}

}  // namespace
