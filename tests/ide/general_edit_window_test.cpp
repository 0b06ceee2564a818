// The general editor's window in the application as kova-ide runs it: a variable opened
// by )EDIT and ⎕EDIT shows the array editor with its labels and buttons, cells typed into
// through the layer's event queue, the fix into the task's workspace with its messages,
// and the close questions; function text still opens the function editor.
#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/primitives.h"
#include "ide/editors/general_edit_window.h"
#include "ide/shell/shell.h"
#include "platform/standard_dialogs.h"
#include "edit_window_fixture.h"
#include "ide_test_support.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/labels.h"

namespace {

using kova::ide::VArrayGrid;

class GeneralEditWindow : public edit_window_fixture<TAPLGeneralEditWin> {
 protected:
  GeneralEditWindow() : edit_window_fixture(RegisterGeneralEditor) {}

  // The value of a variable as the workspace holds it now.
  const uint8_t* Value(const std::string& name) {
    kova::apl_task_local* task = app.FirstTask();
    const kova::array_ref ref = task->GetNameWSEntry(name.c_str());
    // The pointer leads into the workspace block itself, so read it before running another line in
    // the session. A name without an entry gives null, which the tests assert against before
    // reading.
    return ref ? task->GetWSBase()->at(ref) : nullptr;
  }
  static std::string Caption(TLabel* l) { return l->Caption.c_str(); }
  static std::string HeaderText(TAPLGeneralEditWin* w, int col, int row) {
    // Row 0 and column 0 of the grid hold the headers, so the first element of a matrix sits at
    // column 1, row 1. The column comes first here.
    return w->ArrayGrid->LookOfCell(col, row).text;
  }
};

TEST_F(GeneralEditWindow, AMatrixOpensWithItsLabelsHeadersAndElementName) {
  struct origin_case {
    const char* io;
    const char* first;
    const char* last;
    const char* element;
  };
  // The same matrix is opened under both index origins. Its three column headers run 1 to 3 under
  // origin 1 and 0 to 2 under origin 0, while the grid positions asked for below stay the same.
  for (const origin_case& c : {origin_case{"⎕IO←1", "1", "3", "M[2;3]"}, origin_case{"⎕IO←0", "0", "2", "M[1;2]"}}) {
    SCOPED_TRACE(c.io);
    Run(c.io);
    Run("M←2 3⍴⍳6");
    TAPLGeneralEditWin* w = Run(")EDIT M");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->IsArrayMode());
    EXPECT_TRUE(w->IsVisible());
    EXPECT_EQ(w->mWindowKind, int32_t(WindowKind::OtherObject));
    EXPECT_STREQ(w->GetWindowTitle(), "Edit CLEAR WS: M");
    EXPECT_EQ(Caption(w->LabelTypeValue), "Numeric");
    EXPECT_EQ(Caption(w->LabelRankValue), "2 (Matrix)");
    EXPECT_EQ(Caption(w->LabelShape), "Shape:");
    EXPECT_EQ(Caption(w->LabelShapeValue), "2x3");
    EXPECT_TRUE(bool(w->LabelShapeValue->Visible));
    ASSERT_NE(w->ArrayGrid, nullptr);
    EXPECT_EQ(HeaderText(w, 0, 1), c.first);
    EXPECT_EQ(HeaderText(w, 1, 0), c.first);
    EXPECT_EQ(HeaderText(w, 3, 0), c.last);
    // The current cell's row and column headers are blue, the others not.
    EXPECT_EQ(w->ArrayGrid->LookOfCell(0, 1).fore, kova::ide::cell_colour::current_header);
    EXPECT_EQ(w->ArrayGrid->LookOfCell(1, 0).fore, kova::ide::cell_colour::current_header);
    EXPECT_NE(w->ArrayGrid->LookOfCell(2, 0).fore, kova::ide::cell_colour::current_header);
    // This call takes the grid's row before its column, the reverse of LookOfCell. Grid row 2,
    // column 3 is M[2;3] under origin 1; under origin 0 both indices are one less, M[1;2].
    EXPECT_EQ(w->MakeUpNameForElement(2, 3, false, 100), c.element);
    EXPECT_TRUE(bool(w->ButtonInsert->Enabled));
    EXPECT_TRUE(bool(w->ButtonElementEdit->Enabled));
    EXPECT_EQ(Caption(w->LabelElement), "Numeric Scalar");
    EXPECT_EQ(Caption(w->StatusHdr), std::string("[") + c.first + ";" + c.first + "]");
    // The header strip has the labels' text on it, above the grid.
    w->UpdatePort();
    // A deep copy, so the pixels counted below are those drawn at the original size.
    const QImage image = w->GetPort()->Image().copy();
    // With KOVA_GRID_PNG set to a folder, the picture is also written there for viewing. Both
    // passes use one file name, so the picture of origin 0 is the one that remains.
    if (const char* dir = std::getenv("KOVA_GRID_PNG"))
      image.save(QString::fromStdString(std::string(dir) + "/array_editor_window.png"));
    // Counting dark pixels from the window's top to the tabs, and across to the right edge of the
    // shape label, shows that text was drawn without comparing exact glyphs, which vary with the
    // fonts installed.
    int dark = 0;
    for (int y = 0; y < int(w->TabControl->Top); ++y)
      for (int x = 0; x < int(w->LabelShapeValue->Left) + int(w->LabelShapeValue->Width); ++x)
        dark += qGray(image.pixel(x, y)) < 100;
    EXPECT_GT(dark, 20);
    // A larger window gives the tabs the room, the buttons stay at its foot.
    const int fromFoot = int(w->ClientHeight) - int(w->ButtonDelete->Top);
    // The distance from the foot was taken before this call. If the button kept its top instead,
    // the distance would grow by the 100 added to the height and the comparison below would fail.
    w->ResizeWindowTo(int16_t(int(w->ClientWidth) + 80), int16_t(int(w->ClientHeight) + 100));
    app.ProcessMessages();
    EXPECT_EQ(int(w->TabControl->Width), int(w->ClientWidth));
    EXPECT_EQ(int(w->ClientHeight) - int(w->ButtonDelete->Top), fromFoot);
    // The grid takes the keys.
    EXPECT_EQ(LCommander::GetTarget(), static_cast<LCommander*>(w->ArrayGrid));
    // The next pass opens the same name under the other origin, so this window has to be gone
    // first. Nothing was changed in it, so closing needs no answer.
    w->Close();
    app.ProcessMessages();
    EXPECT_TRUE(Editors().empty());
  }
}

TEST_F(GeneralEditWindow, ValuesWithoutDataOpenWithTheirText) {
  // Three rows of no columns: the array has a shape but no elements, so the shape label still
  // reads 3x0 while the buttons that need an element are off.
  Run("Z←3 0⍴0");
  TAPLGeneralEditWin* w = Run(")EDIT Z");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Caption(w->LabelNoData), "There is no data to display because one or more dimensions have zero length");
  EXPECT_TRUE(bool(w->LabelNoData->Visible));
  EXPECT_FALSE(bool(w->ButtonInsert->Enabled));
  EXPECT_FALSE(bool(w->ButtonDelete->Enabled));
  EXPECT_FALSE(bool(w->ButtonElementEdit->Enabled));
  EXPECT_EQ(Caption(w->LabelShapeValue), "3x0");

  // A name without a value asked for as a variable (1 ⎕EDIT): an empty numeric vector.
  w = Run("1 ⎕EDIT 'NOVALUE'");
  // The window of Z is still open, so this one is the second.
  ASSERT_EQ(Editors().size(), 2u);
  EXPECT_STREQ(w->mName, "NOVALUE");
  // The flag separates a name without a value from a variable that holds an empty array; the two
  // cases show different texts in the same label.
  EXPECT_TRUE(w->mNoValue);
  EXPECT_EQ(Caption(w->LabelTypeValue), "Numeric");
  EXPECT_EQ(Caption(w->LabelRankValue), "1 (Vector)");
  EXPECT_EQ(Caption(w->LabelNoData), "There is no data to display (no value assigned to name)");
}

TEST_F(GeneralEditWindow, ARankAboveFiveIsRefusedWithItsMessage) {
  Run("R6←1 1 1 1 1 1⍴5");
  alerts.clear();
  // The editor is started directly rather than through )EDIT, so that the result code can be
  // checked beside the message.
  EXPECT_EQ(TAPLEditWindowBase::StartEditor(app.FirstShell(), "R6", 0, 0), 104);
  EXPECT_TRUE(Editors().empty());
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].text, "Could not open R6 - rank is greater than 5");
  EXPECT_EQ(alerts[0].flags, 65);
}

TEST_F(GeneralEditWindow, FunctionTextStillOpensTheFunctionEditor) {
  Run("⎕FX 'F' 'A←1'");
  TAPLGeneralEditWin* w = Run(")EDIT F");
  // On failure the last alert is printed, since it tells why the window did not open. The test for
  // an empty list keeps back() from being called on one.
  ASSERT_NE(w, nullptr) << (alerts.empty() ? std::string() : alerts.back().text);
  EXPECT_FALSE(w->IsArrayMode());
  EXPECT_EQ(w->mWindowKind, int32_t(WindowKind::FunctionText));
  // In function mode the same window class has no grid, so code that handles either kind must ask
  // IsArrayMode before it uses ArrayGrid.
  EXPECT_EQ(w->ArrayGrid, nullptr);
  EXPECT_FALSE(bool(w->TabControl->Visible));
  EXPECT_STREQ(w->StatusHdr->Caption.c_str(), "Fn: F");
}

TEST_F(GeneralEditWindow, TypedCellsAreFixedIntoTheWorkspace) {
  Run("M←2 3⍴⍳6");
  TAPLGeneralEditWin* w = Run(")EDIT M");
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->GetModifiedState());
  // The first cell is current: typing replaces it, Return stores it.
  Keys("9");
  Return();
  EXPECT_TRUE(w->GetModifiedState());
  EXPECT_TRUE(w->mArrayModified);
  EXPECT_EQ(w->CellEditText(0), "9");
  // Fixed through the window's command: the workspace has it, the marker is cleared.
  EXPECT_TRUE(w->ObeyCommand(CommandT(EditCommand::Fix)));
  EXPECT_FALSE(w->GetModifiedState());
  // A fix also empties the undo history: the stored 9 can no longer be taken back in this window.
  EXPECT_FALSE(w->UndoEnabled());
  const uint8_t* m = Value("M");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(kova::ide::block_type(m), kova::ty::integer);
  EXPECT_EQ(kova::ide::block_word(kova::ide::block_data(m), 0), 9u);
  // The last argument is a byte offset. Elements here take four bytes, so the sixth is at 5 × 4 =
  // 20 and still holds the 6 from ⍳6.
  EXPECT_EQ(kova::ide::block_word(kova::ide::block_data(m), 20), 6u);
  // A closed unchanged window asks nothing.
  alerts.clear();
  w->Close();
  app.ProcessMessages();
  EXPECT_TRUE(Editors().empty());
  EXPECT_TRUE(alerts.empty());
}

TEST_F(GeneralEditWindow, FixAndCloseMessages) {
  Run("V←1 2 3");
  TAPLGeneralEditWin* w = Run(")EDIT V");
  ASSERT_NE(w, nullptr);
  Keys("7");
  Return();
  ASSERT_TRUE(w->mArrayModified);

  // While the task runs: the fix is refused, closing only offers to abandon.
  TypeLine(app, "⎕DL 1");
  // The delay must have begun before the fix is tried. The assertion below makes sure that the
  // task is busy, as otherwise the fix would succeed and the messages would not appear.
  app.ProcessMessages();
  ASSERT_FALSE(app.FirstTask()->IsAwaitingInput());
  alerts.clear();
  EXPECT_EQ(w->sup_fix(), -1);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].text, "Error fixing object - function executing");
  answer = 2;
  w->Close();
  app.ProcessMessages();
  ASSERT_EQ(Editors().size(), 1u);
  EXPECT_EQ(alerts.back().flags, 130);
  // The lines that follow need the session's prompt, so the delay is waited out first.
  ASSERT_TRUE(PumpToPrompt(app));

  // The name turned into a function: Yes to the question fails the fix, the window stays.
  Run(")ERASE V");
  Run("⎕FX 'V' 'A←1'");
  alerts.clear();
  answer = 6;
  w->Close();
  app.ProcessMessages();
  ASSERT_EQ(Editors().size(), 1u);
  // The order matters: first the question whether to save, then, after Yes, the reason the fix
  // failed.
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0].flags, 136);
  EXPECT_NE(alerts[0].text.find("V not saved"), std::string::npos);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the reason after it open.
  EXPECT_EQ(alerts[1].text.rfind("Cannot assign variable in workspace - ", 0), 0u) << alerts[1].text;
  // No discards.
  answer = 7;
  w->Close();
  app.ProcessMessages();
  EXPECT_TRUE(Editors().empty());
}

TEST_F(GeneralEditWindow, CellChangesAreUndoneInTurnThroughTheUndoCommand) {
  Run("M←2 3⍴⍳6");
  TAPLGeneralEditWin* w = Run(")EDIT M");
  ASSERT_NE(w, nullptr);
  Keys("7");
  Return();
  // Cells are numbered from 0 along the rows. In a 2 by 3 matrix number 3 is the first cell of the
  // second row, whose value was 4.
  w->SelectCell(3);
  Keys("8");
  Return();
  ASSERT_EQ(w->CellEditText(0), "7");
  ASSERT_EQ(w->CellEditText(3), "8");
  bool enabled = false, usesMark = false;
  uint16_t mark = 0;
  std::string name;
  w->FindCommandStatus(kova::ide::grid_cmd::undo, enabled, usesMark, mark, name);
  EXPECT_TRUE(enabled);
  // The newest change first, its cell selected again; then the first, the marker back.
  EXPECT_TRUE(w->ObeyCommand(kova::ide::grid_cmd::undo));
  EXPECT_EQ(w->CellEditText(3), "4");
  EXPECT_EQ(w->GetLinearIndex(w->ArrayGrid->Row, w->ArrayGrid->Col), 3);
  // The change to cell 0 still stands, so the window stays modified until the second undo brings
  // back the opening state.
  EXPECT_TRUE(w->GetModifiedState());
  EXPECT_TRUE(w->ObeyCommand(kova::ide::grid_cmd::undo));
  EXPECT_EQ(w->CellEditText(0), "1");
  EXPECT_EQ(w->GetLinearIndex(w->ArrayGrid->Row, w->ArrayGrid->Col), 0);
  EXPECT_FALSE(w->GetModifiedState());
  w->FindCommandStatus(kova::ide::grid_cmd::undo, enabled, usesMark, mark, name);
  EXPECT_FALSE(enabled);
}

TEST_F(GeneralEditWindow, ACharacterArrayIsEditedAsTextAndFixedWithItsNewShape) {
  Run("S←'A'");
  TAPLGeneralEditWin* w = Run(")EDIT S");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Caption(w->LabelTypeValue), "Character");
  EXPECT_EQ(Caption(w->LabelRankValue), "0 (Scalar)");
  // Characters are edited in the text view, not in cells, so no grid is made.
  EXPECT_EQ(w->ArrayGrid, nullptr);
  EXPECT_TRUE(w->Contents->IsVisible());
  EXPECT_EQ(TextOf(w->Contents), "A");
  // A second character typed: the labels say vector at once, the fix makes it one.
  w->Contents->SetSelectionRange(1, 1);
  Keys("B");
  EXPECT_EQ(Caption(w->LabelRankValue), "1 (Vector)");
  EXPECT_EQ(Caption(w->LabelShapeValue), "2");
  EXPECT_TRUE(w->GetModifiedState());
  ASSERT_EQ(w->sup_fix(), 0);
  EXPECT_FALSE(w->GetModifiedState());
  const uint8_t* s = Value("S");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(kova::ide::block_type(s), kova::ty::character);
  EXPECT_EQ(kova::ide::block_rank(s), 1);
  EXPECT_EQ(kova::ide::block_axis(s, 0), 2u);
}

TEST_F(GeneralEditWindow, TheSaveAsFileEntriesExportThroughTheTasksConverters) {
  Run("M←2 2⍴1 2 3 4");
  TAPLGeneralEditWin* w = Run(")EDIT M");
  ASSERT_NE(w, nullptr);
  // mkdtemp writes the generated name over the X characters, so this has to be a writable array
  // and not a pointer to a literal.
  char folder[] = "/tmp/kova_array_export_XXXXXX";
  const std::string dir = ::mkdtemp(folder);
  const std::string path = dir + "/M.tsv";
  std::vector<std::string> entries;
  // The script answers in place of the user: it notes the entries offered, picks a format and
  // returns a path. It refers to locals of this test, so it is removed once the export returns.
  SetStdDialogScript([&](SStdDialog& d) {
    entries = d.popupItems;
    d.choosePopupItem(4);  // the tab-separated entry
    SStdDialogReply r;
    r.result = 0;
    r.files = {path};
    return r;
  });
  EXPECT_EQ(w->ExportArray(), 0);
  SetStdDialogScript(nullptr);
  EXPECT_EQ(entries.size(), 7u);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The first row of 2 2⍴1 2 3 4 is 1 and 2, so a tab between them proves that the chosen entry
  // decided the format.
  EXPECT_EQ(bytes.substr(0, 3), "1\t2") << bytes;
  // A converter's refusal is reported with its text; nothing is written.
  Run("C←2 2 2⍴1");
  w = Run(")EDIT C");
  ASSERT_NE(w, nullptr);
  SetStdDialogScript([&](SStdDialog& d) {
    d.choosePopupItem(3);  // comma-separated
    SStdDialogReply r;
    r.result = 0;
    r.files = {dir + "/C.csv"};
    return r;
  });
  alerts.clear();
  EXPECT_NE(w->ExportArray(), 0);
  SetStdDialogScript(nullptr);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].text.rfind("Could not convert array - ", 0), 0u) << alerts[0].text;
  EXPECT_FALSE(std::filesystem::exists(dir + "/C.csv"));
  std::filesystem::remove_all(dir);
}

TEST_F(GeneralEditWindow, ARunningProgramsArrayEditorIsModalAndFixesWhileTheTaskWaits) {
  Run("V←1 2 3");
  Run("⎕FX 'T' '⎕EDIT ''V''' 'Z←1'");
  bool sawModal = false;
  // Neither the 0 of a successful fix nor the -1 of a refused one, so a callback that was not run
  // shows up below.
  int fixed = -2;
  RunWhileEditorIsUp("T", [&](TAPLGeneralEditWin* w) {
    sawModal = w->IsArrayMode() && w->mOpenedModal && w->IsModal() && !app.FirstTask()->IsAwaitingInput();
    // The cell is stored directly by its number, without key events. Number 1 is the second
    // element, read back below at byte offset 4.
    w->StoreCellText(1, "5");
    fixed = w->sup_fix();
    // Closing ends the modal loop and lets T go on to its last line.
    w->Close();
  });
  EXPECT_TRUE(sawModal);
  EXPECT_EQ(fixed, 0);
  EXPECT_TRUE(Editors().empty());
  const uint8_t* v = Value("V");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(kova::ide::block_word(kova::ide::block_data(v), 4), 5u);
}

TEST_F(GeneralEditWindow, ClassAndInstancePropertiesOpenWithTheirValues) {
  Run("⎕FX 'Circle {' 'Radius←1 2 3' '}'");
  Run("P←⎕NEW 'Circle'");
  // The instance gets two elements where the class has three, so the shape label tells which of
  // the two values was opened.
  Run("P.Radius←4 5");
  struct property_case {
    const char* line;
    const char* shape;
  };
  for (const property_case& c : {property_case{")EDIT Circle.Radius", "3"}, property_case{")EDIT P.Radius", "2"}}) {
    SCOPED_TRACE(c.line);
    TAPLGeneralEditWin* w = Run(c.line);
    // Checked before the assertion on the window, so that an alert is reported even when the
    // editor did not open.
    EXPECT_TRUE(alerts.empty());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->IsArrayMode());
    EXPECT_EQ(Caption(w->LabelTypeValue), "Numeric");
    EXPECT_EQ(Caption(w->LabelRankValue), "1 (Vector)");
    EXPECT_EQ(Caption(w->LabelShapeValue), c.shape);
    w->Close();
    app.ProcessMessages();
    EXPECT_TRUE(Editors().empty());
  }
}

}  // namespace
