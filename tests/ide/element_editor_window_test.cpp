// The array editor's element editor in the application as kova-ide runs it: a double
// click or Return on a cell opens the element in a modal array editor of its own, whose
// changed copy is written back when it closes; Copy and Paste of the window's Edit menu
// go through the grid.
#include <gtest/gtest.h>

#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/primitives.h"
#include "edit_window_fixture.h"
#include "ide/editors/general_edit_window.h"
#include "ide_test_support.h"
#include "marshal/marshal.h"
#include "platform/clipboard.h"
#include "platform/standard_dialogs.h"
#include "widgets/controls/labels.h"

namespace {

using kova::ide::block_data;
using kova::ide::block_type;
using kova::ide::block_word;
using kova::ide::VArrayGrid;

// These tests edit single elements of an array, copy and paste cells, and import files through the
// array editor's window. Opening an element runs a modal editor, so WhenElementEditorIsUp has to
// arm its timer before the double click or Return; the timer's callback then inspects, changes and
// closes that inner editor. Afterwards the tests check the outer window's working copy, labels and
// undo state. The clipboard is replaced by one in memory for each test, and the import test uses a
// second fixture with a scripted file dialog.
class ElementEditorWindow : public edit_window_fixture<TAPLGeneralEditWin> {
 protected:
  ElementEditorWindow() : edit_window_fixture(RegisterGeneralEditor) {}
  void SetUp() override {
    edit_window_fixture::SetUp();
    UScrap::SetStore(&mClipboard);
  }
  void TearDown() override {
    // The store is a member of this fixture, so it is detached before the fixture goes away.
    UScrap::SetStore(nullptr);
    edit_window_fixture::TearDown();
  }
  // The port point inside grid cell (col, row).
  static Point CellPoint(TAPLGeneralEditWin* w, int col, int row) {
    VArrayGrid* g = w->ArrayGrid;
    SRect32 frame = g->GetImageFrameRect();
    int32_t l, t, r, b;
    // Table cells count from 1 with the row first, while the arguments count from 0 with the
    // column first: column 1, row 1 becomes STableCell(2, 2).
    g->GetImageCellBounds(STableCell(TableIndexT(row + 1), TableIndexT(col + 1)), l, t, r, b);
    // Fixed rows and columns are placed relative to the visible frame. The two axes are shifted
    // separately, so a column heading gets only the vertical shift.
    if (row < int(g->FixedRows)) t += frame.top;
    if (col < int(g->FixedCols)) l += frame.left;
    Point local;
    // Five pixels inside the cell's corner, to stay off the grid lines.
    g->ImageToLocalPoint(SPoint32{l + 5, t + 5}, local);
    g->LocalToPortPoint(local);
    return local;
  }
  void DoubleClickCell(TAPLGeneralEditWin* w, int col, int row) {
    const Point p = CellPoint(w, col, row);
    // The tests' own clock, so that the clicks count as one double click however slowly
    // the run goes; the real clock again afterwards, for the task.
    SetTickSource(TestTicks);
    gTestTicks += 600;
    for (int i = 0; i < 2; ++i) {
      UEventQueue::PostMouseDown(GlobalOf(w, p.h, p.v));
      UEventQueue::PostMouseUp(GlobalOf(w, p.h, p.v));
    }
    // Returns only after the modal editor has closed, so the timer must already be running to
    // close it.
    app.ProcessMessages();
    SetTickSource(nullptr);
  }
  // `inside` runs once with the element editor while it is up, modal.
  void WhenElementEditorIsUp(TAPLGeneralEditWin* w, const std::function<void(TAPLGeneralEditWin*)>& inside) {
    mPoll.setInterval(20);
    // Drops the handler of an earlier call; otherwise both would run on the same tick.
    QObject::disconnect(&mPoll, nullptr, nullptr, nullptr);
    // `w` and `inside` are captured by value because the handler runs after this function has
    // returned.
    QObject::connect(&mPoll, &QTimer::timeout, [this, w, inside] {
      for (TComponent* c : w->Components) {
        auto* sub = dynamic_cast<TAPLGeneralEditWin*>(c);
        if (sub == nullptr || !sub->IsVisible()) continue;
        // Stopped before the call, since `inside` may run events and must not be entered twice.
        // The return after it leaves the loop because closing the editor can change the component
        // list.
        mPoll.stop();
        inside(sub);
        return;
      }
    });
    mPoll.start();
  }
  static std::string Caption(TLabel* l) { return l->Caption.c_str(); }
  QTimer mPoll;
  LMemoryClipboard mClipboard;
};

TEST_F(ElementEditorWindow, ADoubleClickedNumberMadeAVectorNestsTheCopyAndUndoBringsItBack) {
  Run("V←1 2 3");
  TAPLGeneralEditWin* w = Run(")EDIT V");
  ASSERT_NE(w, nullptr);
  // Filled in while the inner editor is up, as it cannot be asked once it has closed.
  std::string type, rank, title;
  bool modal = false, elementEditor = false;
  WhenElementEditorIsUp(w, [&](TAPLGeneralEditWin* sub) {
    type = Caption(sub->LabelTypeValue);
    rank = Caption(sub->LabelRankValue);
    modal = sub->IsModal();
    elementEditor = sub->kova::ide::ArrayWorkingCopy::mIsElementEditor;
    // Made a two-element vector there.
    std::vector<uint8_t> pair(24);
    kova::ide::set_block_word(pair.data(), kova::ide::blk::length, 24);
    pair[kova::ide::blk::type] = kova::ty::integer;
    // The field holds four times the rank, so 4 means a vector. With its single dimension the
    // header ends at byte 16, and two four-byte integers, 8 and 9, fill the block to 24.
    pair[kova::ide::blk::rank4] = 4;
    kova::ide::set_block_word(pair.data(), kova::ide::blk::shape, 2);
    kova::ide::set_block_word(pair.data(), 16, 8);
    kova::ide::set_block_word(pair.data(), 20, 9);
    sub->TakeCopy(pair.data());
    // Marks the copy as changed so that closing writes it back; the next test closes without this
    // and nothing is recorded.
    sub->SetArrayModified(true);
    sub->Close();
  });
  DoubleClickCell(w, 1, 1);
  EXPECT_EQ(type, "Numeric");
  EXPECT_EQ(rank, "0 (Scalar)");
  EXPECT_TRUE(modal);
  EXPECT_TRUE(elementEditor);
  // A simple integer array cannot hold a vector as one element, so the whole copy has to become
  // nested.
  ASSERT_EQ(block_type(w->mWorkArray), kova::ty::nested);
  EXPECT_EQ(Caption(w->LabelTypeValue), "Nested/Mixed");
  const uint8_t* item = w->ItemAt(1);
  EXPECT_EQ(kova::ide::block_rank(item), 1);
  // Byte offset 4 is the second integer of the item, the 9 stored above.
  EXPECT_EQ(block_word(block_data(item), 4), 9u);
  EXPECT_TRUE(w->GetModifiedState());
  // Undo: the numeric vector again.
  EXPECT_TRUE(w->ObeyCommand(kova::ide::grid_cmd::undo));
  EXPECT_EQ(block_type(w->mWorkArray), kova::ty::integer);
  EXPECT_EQ(Caption(w->LabelTypeValue), "Numeric");
  // Writing the element back was a single undo step, so nothing is left to undo.
  EXPECT_FALSE(w->kova::ide::ArrayWorkingCopy::CanUndo());
}

TEST_F(ElementEditorWindow, ReturnOpensANestedItemAndAnUnchangedCloseRecordsNothing) {
  Run("N←(1 2 3) 'abc'");
  TAPLGeneralEditWin* w = Run(")EDIT N");
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(bool(w->ButtonInstanceEdit->Enabled));
  std::string shape;
  WhenElementEditorIsUp(w, [&](TAPLGeneralEditWin* sub) {
    shape = Caption(sub->LabelShapeValue);
    sub->Close();
  });
  Return();
  // Both items have three elements, so the shape reads 3 whichever of them is current.
  EXPECT_EQ(shape, "3");
  EXPECT_FALSE(w->kova::ide::ArrayWorkingCopy::CanUndo());
  EXPECT_FALSE(w->mArrayModified);
  // The instance button does nothing on an item that is no reference.
  alerts.clear();
  w->ButtonInstanceEditClick(nullptr);
  EXPECT_TRUE(alerts.empty());
}

TEST_F(ElementEditorWindow, TheEditMenusCopyAndPasteGoThroughTheGrid) {
  Run("M←2 3⍴⍳6");
  TAPLGeneralEditWin* w = Run(")EDIT M");
  ASSERT_NE(w, nullptr);
  // The corners are given as left, top, bottom, right: columns 1 to 3 and rows 1 to 2, the whole
  // matrix. Index 0 is the heading.
  w->ArrayGrid->Selection = TGridRect{1, 1, 2, 3};
  EXPECT_TRUE(w->ObeyCommand(cmd_Copy));
  // Copy offers the cells both in the application's own format and as text with tabs between
  // columns.
  EXPECT_TRUE(UScrap::HasData(FourCC("KOVA")));
  std::vector<uint8_t> text;
  UScrap::GetData(ResType_Text, &text);
  EXPECT_EQ(std::string(text.begin(), text.end()).substr(0, 5), "1\t2\t3");
  // Pasted at the last cell: the copy grows to 3 × 5.
  w->ArrayGrid->Selection = TGridRect{3, 2, 2, 3};
  EXPECT_TRUE(w->ObeyCommand(cmd_Paste));
  // Two rows pasted from row 2 end at row 3, and three columns pasted from column 3 end at column
  // 5.
  EXPECT_EQ(Caption(w->LabelShapeValue), "3x5");
  EXPECT_TRUE(w->GetModifiedState());
}

class ArrayImportDialog : public edit_window_fixture<TAPLGeneralEditWin> {
 protected:
  ArrayImportDialog() : edit_window_fixture(RegisterGeneralEditor) {}
};

TEST_F(ArrayImportDialog, TheChosenFileIsReadInTheFormatOfItsFilterEntry) {
  // mkdtemp writes the folder's final name over the X characters, so this must be a writable
  // array.
  char folder[] = "/tmp/kova_array_import_XXXXXX";
  const std::string dir = ::mkdtemp(folder);
  {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // import reads it.
    std::ofstream(dir + "/t.tsv", std::ios::binary) << "7\t8\t9\r";
  }
  Run("M←1 1⍴0");
  TAPLGeneralEditWin* w = Run(")EDIT M");
  ASSERT_NE(w, nullptr);
  struct import_case {
    int entry;  // the filter entry chosen, from 0
    const char* file;
    const char* shape;
    const char* message;
  };
  // The order matters: the first case grows the 1x1 matrix to 1x3, and the failed read in the
  // second must leave that shape alone.
  for (const import_case& c : {import_case{1, "t.tsv", "1x3", ""},
                               import_case{0, "none.csv", "1x3", "Could not read contents of file - I/O error"}}) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> entries;
    SetStdDialogScript([&](SStdDialog& d) {
      entries = d.popupItems;
      d.choosePopupItem(c.entry);
      SStdDialogReply r;
      r.result = 0;
      r.files = {dir + "/" + c.file};
      return r;
    });
    alerts.clear();
    w->ArrayGrid->Selection = TGridRect{1, 1, 1, 1};
    EXPECT_TRUE(w->ObeyCommand(CommandT(EditCommand::InsertTextFile)));
    // The script refers to `entries` and `c`, which end with this pass of the loop, so it is
    // removed here.
    SetStdDialogScript(nullptr);
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_EQ(std::string(w->LabelShapeValue->Caption.c_str()), c.shape);
    if (*c.message) {
      ASSERT_EQ(alerts.size(), 1u);
      EXPECT_EQ(alerts[0].text, c.message);
      EXPECT_EQ(alerts[0].flags, 65);
    } else {
      EXPECT_TRUE(alerts.empty());
      // Cells count from 0 here, so index 2 is the third number of the imported row.
      EXPECT_EQ(w->CellEditText(2), "9");
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
