// The array editor's menus in the application as kova-ide runs it: what an element
// editor leaves out, the Edit items by grid, cell editing and text mode, the Insert
// item's caption, Select All over the grid, and printing a grid as its plain text.
#include <gtest/gtest.h>

#include <string>

#include "ide/editors/general_edit_window.h"
#include "ide/editors/printed_listing.h"
#include "platform/clipboard.h"
#include "platform/printing.h"
#include "platform/standard_dialogs.h"
#include "edit_window_fixture.h"
#include "widgets/controls/menus.h"
#include "widgets/text/inplace_edit.h"

namespace {

class ArrayMenus : public edit_window_fixture<TAPLGeneralEditWin> {
 protected:
  ArrayMenus() : edit_window_fixture(RegisterGeneralEditor) {}
  void SetUp() override {
    edit_window_fixture::SetUp();
    RegisterPrintedListings();
    SetStdDialogScript([](SStdDialog&) {
      SStdDialogReply r;
      r.result = 0;
      return r;
    });
    StPrintSession::SetSink(&sink);
  }
  void TearDown() override {
    StPrintSession::SetSink(nullptr);
    SetStdDialogScript(nullptr);
    edit_window_fixture::TearDown();
  }
  static bool On(TMenuItem* item) { return bool(item->Enabled); }
  LPageImageSink sink;
};

TEST_F(ArrayMenus, AnElementEditorLeavesTheWorkspaceAndTheOtherWindowsAlone) {
  Run("M←2 3⍴⍳6");
  TAPLGeneralEditWin* w = Run(")EDIT M");
  ASSERT_NE(w, nullptr);
  w->UpdateMenuItems();
  // An ordinary array editor offers them.
  for (TMenuItem* item : {w->EditFixItem, w->OpenEditItem, w->SpecialWSExplorerItem, w->PrintWindowItem})
    EXPECT_TRUE(On(item)) << item->Caption.c_str();

  w->mIsElementEditor = true;
  w->UpdateMenuItems();
  for (TMenuItem* item : {w->EditFixItem, w->SpecialWSExplorerItem, w->SearchMenuItem, w->OpenEditItem,
                          w->EditDisplayItem, w->EditChartItem, w->EditEditRecentItem, w->HelpKeyboardItem,
                          TAPLShellWindow::sWindowCloseAllItem, TAPLShellWindow::sWindowTileItem,
                          TAPLShellWindow::sWindowCascadeItem, TAPLShellWindow::sWindowNextWindow,
                          TAPLShellWindow::sWindow0, TAPLShellWindow::sWindow9, TAPLShellWindow::sWindowsMoreWindows})
    EXPECT_FALSE(On(item)) << item->Caption.c_str();
  EXPECT_TRUE(On(TAPLShellWindow::sWindowCloseItem));
  EXPECT_TRUE(On(w->PrintWindowItem));
  // The fix command's status follows its item.
  bool enabled = true, usesMark = false;
  uint16_t mark = 0;
  std::string name;
  w->FindCommandStatus(CommandT(EditCommand::Fix), enabled, usesMark, mark, name);
  EXPECT_FALSE(enabled);
  w->mIsElementEditor = false;
}

TEST_F(ArrayMenus, EditItemsFollowTheGridAndTheCellBeingEdited) {
  Run("M←2 3⍴⍳6");
  TAPLGeneralEditWin* w = Run(")EDIT M");
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->ArrayGrid, nullptr);
  UScrap::ClearCurrentScrap();
  // One cell selected, nothing typed.
  w->UpdateMenuItems();
  EXPECT_TRUE(On(w->EditCopyItem));
  for (TMenuItem* item : {w->EditCutItem, w->EditCopyUniItem, w->EditDeleteItem, w->EditPasteUniItem,
                          w->EditPasteItem, w->EditUndoItem, w->EditFindItem, w->EditReplaceItem, w->EditIndentItem})
    EXPECT_FALSE(On(item)) << item->Caption.c_str();
  EXPECT_TRUE(On(w->EditSelectAllItem));
  // (The item keeps its caption without the mnemonic's ampersand.)
  EXPECT_STREQ(w->InserttextfileItem->Caption.c_str(), "Insert Data from File...");
  EXPECT_TRUE(On(w->SaveTextFileItem));

  // A cell being typed into, its text selected.
  Keys("45");
  TInplaceEdit* editor = w->ArrayGrid->GetInplaceEditor();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->IsVisible());
  editor->SelectAll();
  w->UpdateMenuItems();
  for (TMenuItem* item : {w->EditCutItem, w->EditCopyItem, w->EditCopyUniItem, w->EditDeleteItem, w->EditUndoItem})
    EXPECT_TRUE(On(item)) << item->Caption.c_str();
  // Clear empties the cell's editor, and nothing is selected any more.
  w->ObeyCommand(CommandT(ShellTextCommand::Clear));
  EXPECT_EQ(int(editor->GetTextLen()), 0);
  w->UpdateMenuItems();
  for (TMenuItem* item : {w->EditCutItem, w->EditCopyItem, w->EditCopyUniItem, w->EditDeleteItem})
    EXPECT_FALSE(On(item)) << item->Caption.c_str();
  Return();

  // Select All over the grid: every data cell.
  w->ObeyCommand(CommandT(ShellTextCommand::SelectAll));
  const TGridRect all = w->ArrayGrid->Selection;
  EXPECT_EQ(all.Left, int32_t(w->ArrayGrid->FixedCols));
  EXPECT_EQ(all.Top, int32_t(w->ArrayGrid->FixedRows));
  EXPECT_EQ(all.Right, int32_t(w->ArrayGrid->ColCount) - 1);
  EXPECT_EQ(all.Bottom, int32_t(w->ArrayGrid->RowCount) - 1);
  // The typed cell left an undo record.
  w->UpdateMenuItems();
  EXPECT_TRUE(On(w->EditUndoItem));
}

TEST_F(ArrayMenus, TextModeOffersTheTextItems) {
  Run("T←2 5⍴'HelloWorld'");
  TAPLGeneralEditWin* w = Run(")EDIT T");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->Contents->IsVisible());
  w->UpdateMenuItems();
  EXPECT_STREQ(w->InserttextfileItem->Caption.c_str(), "Insert Text File...");
  EXPECT_TRUE(On(w->EditFindItem));
  EXPECT_TRUE(On(w->SaveTextFileItem));  // an array is saved as a file whatever its type
  // A function's text in the same window keeps the editor's own captions for its items.
  Run("⎕FX 'F' '1'");
  TAPLGeneralEditWin* f = Run(")EDIT F");
  ASSERT_NE(f, nullptr);
  f->UpdateMenuItems();
  EXPECT_STREQ(f->InserttextfileItem->Caption.c_str(), "Insert Text File...");
}

TEST_F(ArrayMenus, APrintedMatrixPrintsItsTextAndTheGridComesBack) {
  Run("M←2 3⍴10 20 30 40 50 60");
  TAPLGeneralEditWin* w = Run(")EDIT M");
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->ArrayGrid, nullptr);
  w->ObeyCommand(CommandT(EditCommand::PrintWindow));
  EXPECT_EQ(sink.mDocuments, 1);
  TAPLPrinter* printer = TAPLPrinter::getInstance(nullptr);
  const std::string printed(printer->Contents->GetPointerToText(), size_t(printer->Contents->GetTextLen()));
  EXPECT_NE(printed.find("10 20 30"), std::string::npos) << printed;
  EXPECT_NE(printed.find("40 50 60"), std::string::npos) << printed;
  // The window shows its grid again over an empty hidden text.
  EXPECT_TRUE(w->ArrayGrid->IsVisible());
  EXPECT_FALSE(w->Contents->IsVisible());
  EXPECT_EQ(int(w->Contents->GetTextLen()), 0);
}

}  // namespace
