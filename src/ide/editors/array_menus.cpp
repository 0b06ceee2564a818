// The array editor's menus and edit commands (see general_edit_window.h): the items
// the function editor and the text windows share, enabled by the array editor's own
// state, and the edit commands routed to the text view, the in-place cell editor or the
// grid. Printing a grid prints the array's plain text through the text view.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "files/interchange.h"
#include "host/charset.h"
#include "ide/editors/general_edit_window.h"
#include "ide/editors/printed_listing.h"
#include "platform/clipboard.h"
#include "widgets/controls/application.h"
#include "widgets/controls/menus.h"
#include "widgets/controls/printer_lock.h"
#include "widgets/text/inplace_edit.h"
#include "wi/host/host_clipboard.h"

namespace {

constexpr const char* kErrorTitle = "KOVA Error";
constexpr int kErrorBox = 65;
// The export code of plain (ASCII) text.
constexpr int kExportPlainText = 5;
// The longest "Could not print array - " message, in characters.
constexpr size_t kLongestPrintMessage = 512;
constexpr CommandT kInsertFileCommand = CommandT(EditCommand::InsertTextFile);
constexpr CommandT kSaveFileCommand = CommandT(EditCommand::SaveTextFile);
constexpr OSType kTextFlavour = FourCC("TEXT");
constexpr OSType kUnicodeFlavour = FourCC("utxt");

// The array editor's own File items, made by the first array editor.
TMenuItem* sArrayInsertFileItem = nullptr;
TMenuItem* sArraySaveFileItem = nullptr;

// The in-place editor while it is shown, else null.
TInplaceEdit* ShownCellEditor(const kova::ide::VArrayGrid* grid) {
  if (grid == nullptr) return nullptr;
  TInplaceEdit* editor = grid->GetInplaceEditor();
  return editor != nullptr && editor->IsVisible() ? editor : nullptr;
}

}  // namespace

// Later array editors point at the same two items, so a caption or enabled state set by one window
// stays until another refreshes it. Testing one pointer is enough, as both items are made
// together.
void TAPLGeneralEditWin::AdoptArrayFileItems() {
  if (sArrayInsertFileItem == nullptr) {
    sArrayInsertFileItem = new TMenuItem(nullptr, kInsertFileCommand);
    sArrayInsertFileItem->Caption = AnsiString("Insert File\xC9");
    sArraySaveFileItem = new TMenuItem(nullptr, kSaveFileCommand);
    sArraySaveFileItem->Caption = AnsiString("Save as File\xC9");
  }
  InserttextfileItem = sArrayInsertFileItem;
  SaveTextFileItem = sArraySaveFileItem;
}

// --- The menus ---------------------------------------------------------------------------------

void TAPLGeneralEditWin::FileMenuClick(TObject* sender) {
  // An element editor does not run the inherited handler; here it sets just the Fix and Print
  // items itself.
  if (mIsElementEditor) {
    EditFixItem->Enabled = false;
    PrintWindowItem->Enabled = is_printer_busy() == 0;
  } else {
    TAPLEditWin::FileMenuClick(sender);
  }
  // Kinds 0, 2 and 3 allow saving only with a working copy that is not of characters. Kind 0 with
  // numbers can be saved, kind 0 with characters or without an array cannot, while kind 1 can in
  // either case.
  const bool arrayMode = mEditKind != 0 && mEditKind != 2 && mEditKind != 3;
  SaveTextFileItem->Enabled = arrayMode || (mWorkArray != nullptr && kova::ide::block_type(mWorkArray) != kova::ty::character);
  InserttextfileItem->Caption =
      AnsiString(ArrayGrid != nullptr ? "&Insert Data from File..." : "&Insert Text File...");
}

// The state follows whatever would receive the command: the visible text view, else the shown cell
// editor, else the grid itself. With neither text view nor grid, the edit items keep their
// previous state.
void TAPLGeneralEditWin::EditMenuClick(TObject* sender) {
  if (TAPLShellText::Contents->IsVisible()) {
    TAPLShellText::EditMenuClick(sender);
    // Restructuring in text mode leaves grid records to undo.
    if (mGridUndoList != nullptr) EditUndoItem->Enabled = true;
  } else if (ArrayGrid != nullptr) {
    if (TInplaceEdit* editor = ShownCellEditor(ArrayGrid)) {
      const bool modified = editor->Modified;
      // Once something has been typed, undo belongs to the cell editor alone, even if it has
      // nothing to take back; grid records count only while the editor is unmodified.
      EditUndoItem->Enabled = modified ? bool(editor->CanUndo) : mGridUndoList != nullptr;
      const bool selection = editor->SelLength > 0;
      for (TMenuItem* item : {EditCutItem, EditCopyItem, EditCopyUniItem, EditDeleteItem}) item->Enabled = selection;
      EditPasteItem->Enabled = UScrap::HasData(kTextFlavour);
      EditPasteUniItem->Enabled = UScrap::HasData(kUnicodeFlavour);
    } else {
      EditUndoItem->Enabled = mGridUndoList != nullptr;
      const TGridRect r = ArrayGrid->Selection;
      // Guards against an empty or unset rectangle. A single cell has Left equal to Right and Top
      // equal to Bottom, and passes.
      EditCopyItem->Enabled = r.Left >= 0 && r.Top >= 0 && r.Left <= r.Right && r.Top <= r.Bottom;
      for (TMenuItem* item : {EditCutItem, EditCopyUniItem, EditDeleteItem, EditPasteUniItem}) item->Enabled = false;
      // The grid pastes a whole array, so the test here is for an array on the clipboard and not
      // for the text flavour the cell editor needs.
      EditPasteItem->Enabled = kova::clipboard_has_array();
    }
    EditSelectAllItem->Enabled = true;
    for (TMenuItem* item : {EditIndentItem, EditFindItem, EditFindSelectionItem, EditFindNextItem, EditReplaceItem})
      item->Enabled = false;
  }
  // Comes after the branches above so that an element editor's restrictions override whatever they
  // enabled.
  if (mIsElementEditor)
    for (TMenuItem* item : {SearchMenuItem, OpenEditItem, EditDisplayItem, EditChartItem, EditEditRecentItem})
      item->Enabled = false;
}

void TAPLGeneralEditWin::OptionsMenuClick(TObject* sender) {
  TAPLShellText::OptionsMenuClick(sender);
  if (mIsElementEditor) SpecialWSExplorerItem->Enabled = false;
}

void TAPLGeneralEditWin::WindowMenuClick(TObject* sender) {
  TAPLShellWindow::WindowMenuClick(sender);
  if (!mIsElementEditor) return;
  // An item that has not been made is null and is skipped.
  for (TMenuItem* item : {sWindowCloseAllItem, sWindowTileItem, sWindowCascadeItem, sWindowNextWindow, sWindow0,
                          sWindow1, sWindow2, sWindow3, sWindow4, sWindow5, sWindow6, sWindow7, sWindow8, sWindow9,
                          sWindowsMoreWindows})
    if (item) item->Enabled = false;
}

void TAPLGeneralEditWin::HelpMenuClick(TObject* sender) {
  if (TAPLShellText::Contents->IsVisible())
    TAPLShellText::HelpMenuClick(sender);
  else
    HelpContextItem->Enabled = false;
  if (mIsElementEditor) HelpKeyboardItem->Enabled = false;
}

// The inherited update goes first, so that the states set by the handlers below are the ones that
// remain.
void TAPLGeneralEditWin::UpdateMenuItems() {
  if (ClosePending()) return;
  TAPLEditWin::UpdateMenuItems();
  FileMenuClick(this);
  EditMenuClick(this);
  OptionsMenuClick(this);
  WindowMenuClick(this);
  HelpMenuClick(this);
}

// True means the question is answered here, false leaves it to the caller. While a close is
// pending it returns true without touching the output parameters, so they keep the caller's
// values.
bool TAPLGeneralEditWin::ArrayCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                                            std::string& name) {
  if (ClosePending()) return true;
  if (command == kInsertFileCommand) {
    InserttextfileItem->GetCommandStatus(enabled, usesMark, mark, name);
    return true;
  }
  if (command == kSaveFileCommand) {
    SaveTextFileItem->GetCommandStatus(enabled, usesMark, mark, name);
    return true;
  }
  if (command == kova::ide::grid_cmd::undo && ArrayGrid != nullptr && ArrayGrid->EditingCell()) {
    // The cell's editor answers for its own typing; a question that comes back here
    // while it is answering takes the editor's rule below.
    static bool asking = false;
    TInplaceEdit* editor = ArrayGrid->GetInplaceEditor();
    if (!asking && editor != nullptr) {
      asking = true;
      // The menu's undo and the editor's own undo have different command numbers, so the question
      // is passed on under the editor's number. The flag is set around the call because the editor
      // may hand the question back to this window; without it the two could call each other
      // endlessly.
      editor->FindCommandStatus(kova::ide::grid_cmd::editor_undo, enabled, usesMark, mark, name);
      asking = false;
      return true;
    }
  }
  return false;
}

// --- Edit commands -----------------------------------------------------------------------------

bool TAPLGeneralEditWin::ObeyArrayMenuCommand(CommandT command) {
  // The raw number is cast to the enumeration and unknown values fall to the default. Plain Copy
  // and Paste are not among the cases, so the caller has to handle them when this returns false.
  switch (ShellTextCommand(command)) {
    case ShellTextCommand::Cut:
      EditCutItemClick(this);
      return true;
    case ShellTextCommand::Clear:
      EditDeleteItemClick(this);
      return true;
    case ShellTextCommand::SelectAll:
      EditSelectAllItemClick(this);
      return true;
    case ShellTextCommand::CopyUnicode:
      EditCopyUniItemClick(this);
      return true;
    case ShellTextCommand::PasteUnicode:
      EditPasteUniItemClick(this);
      return true;
    case ShellTextCommand::PrintWindow:
      PrintWindowItemClick(this);
      return true;
    default:
      return false;
  }
}

// With neither the text view nor a cell editor showing, nothing happens: whole grid cells are not
// cut, in keeping with the disabled menu item.
void TAPLGeneralEditWin::EditCutItemClick(TObject*) {
  if (TAPLShellText::Contents->IsVisible()) {
    TAPLShellText::ObeyCommand(CommandT(ShellTextCommand::Cut));
    return;
  }
  if (TInplaceEdit* editor = ShownCellEditor(ArrayGrid)) editor->CutToClipboard();
}

void TAPLGeneralEditWin::EditDeleteItemClick(TObject*) {
  if (TAPLShellText::Contents->IsVisible()) {
    TAPLShellText::ObeyCommand(CommandT(ShellTextCommand::Clear));
    return;
  }
  if (TInplaceEdit* editor = ShownCellEditor(ArrayGrid)) editor->ClearSelection();
}

void TAPLGeneralEditWin::EditSelectAllItemClick(TObject*) {
  if (TAPLShellText::Contents->IsVisible()) {
    TAPLShellText::ObeyCommand(CommandT(ShellTextCommand::SelectAll));
    return;
  }
  if (TInplaceEdit* editor = ShownCellEditor(ArrayGrid)) {
    editor->SelectAll();
    return;
  }
  if (ArrayGrid == nullptr) return;
  // The rectangle is inclusive and leaves out the headers. With one fixed row and RowCount 5 it
  // runs from row 1 to row 4, which is four rows.
  TGridRect all;
  all.Left = int32_t(ArrayGrid->FixedCols);
  all.Top = int32_t(ArrayGrid->FixedRows);
  all.Right = int32_t(ArrayGrid->ColCount) - 1;
  all.Bottom = int32_t(ArrayGrid->RowCount) - 1;
  ArrayGrid->Selection = all;
}

void TAPLGeneralEditWin::EditCopyUniItemClick(TObject*) {
  if (TAPLShellText::Contents->IsVisible()) {
    TAPLShellText::ObeyCommand(CommandT(ShellTextCommand::CopyUnicode));
    return;
  }
  TInplaceEdit* editor = ShownCellEditor(ArrayGrid);
  if (editor == nullptr || editor->SelLength <= 0) return;
  // The ordinary copy is made before the Unicode one, so if the buffer below cannot be allocated
  // the plain text has still been copied.
  editor->CopyToClipboard();
  const int length = int(editor->SelLength);
  std::unique_ptr<char[]> text(new (std::nothrow) char[size_t(length) + 1]);
  if (!text) return;
  // The buffer has one byte more than the selection for the terminator, and the smaller of the two
  // counts keeps the terminator out of the Unicode text.
  const int got = editor->GetSelTextBuf(text.get(), length + 1);
  kova::unicode_write_clipboard(reinterpret_cast<const uint8_t*>(text.get()), std::min(got, length), false);
}

void TAPLGeneralEditWin::EditPasteUniItemClick(TObject*) {
  if (TAPLShellText::Contents->IsVisible()) {
    TAPLShellText::ObeyCommand(CommandT(ShellTextCommand::PasteUnicode));
    return;
  }
  TInplaceEdit* editor = ShownCellEditor(ArrayGrid);
  if (editor == nullptr) return;
  std::unique_ptr<uint16_t[]> units = kova::unicode_read_clipboard();
  if (!units) return;
  // Each unit to the internal character, then to the display font, over the buffer.
  size_t n = 0;
  while (units[n] != 0) ++n;
  // One byte for each 16-bit unit, so the length is the unit count; a surrogate pair therefore
  // becomes two characters.
  std::string text(n, '\0');
  for (size_t i = 0; i < n; ++i) text[i] = char(kova::fontout(kova::convert_from_unicode(units[i])));
  editor->SetSelTextBuf(text.data());
}

// The inherited handler changes the text view's font first; the grid then takes that font, and
// only after that can its cell and tab sizes be worked out from it.
void TAPLGeneralEditWin::SpecialFontItemClick(TObject* sender) {
  TAPLShellText::SpecialFontItemClick(sender);
  TakeFontFromContents();
  RethinkGridDimensions();
}

// --- Printing ----------------------------------------------------------------------------------

void TAPLGeneralEditWin::PrintWindowItemClick(TObject* sender) {
  // Remembered before printing, because the same answer decides at the end whether the text view
  // must be emptied again.
  const bool grid = ArrayGrid != nullptr && ArrayGrid->IsVisible();
  if (grid) {
    kova::apl_task* task = Task();
    if (!task || mWorkArray == nullptr) return;
    char* out = nullptr;
    unsigned int length = 0;
    // The converter's message comes back in the options buffer (internal characters).
    char options[kova::conv::message_size + 1] = {};
    // The exporter hands back a buffer that belongs to this method and is freed with std::free on
    // both the failure and the success path. The options array starts zeroed with one spare byte,
    // so a message filling message_size bytes still ends in a null.
    const int rc = task->GetArrayExport(mWorkArray, kExportPlainText, &out, &length, options);
    if (rc != 0) {
      std::free(out);
      std::string message = "Could not print array - ";
      // The limit counts the opening words too: they take 24 characters, which leaves 488 for the
      // converter's message.
      for (const char* p = options; *p && message.size() < kLongestPrintMessage; ++p)
        message += char(kova::fontout(uint8_t(*p)));
      TApplication::MessageBox(message.c_str(), kErrorTitle, kErrorBox);
      return;
    }
    std::string text(out ? out : "", out ? length : 0);
    std::free(out);
    // The inherited print command prints from the text view, so the exported text is put there
    // first.
    TAPLShellText::Contents->SetTextBuf(text.data());
  }
  TAPLEditWin::PrintWindowItemClick(sender);
  // Only a grid's printout is cleared away. In text mode the view holds the array being edited,
  // and emptying it would lose that text.
  if (grid) TAPLShellText::Contents->SetTextBuf(const_cast<char*>(""));
}
