/*
 * Gives a text window its behaviour: it binds a rich-edit view and a status label found by pane
 * ID, answers commands and messages, and keeps an undo history fed by the view's change events.
 * Menu items belong to no single window: one set is made with the first window and shared, so a
 * window must refresh their state before it reports it. Commands are first translated, then
 * offered to the word commands, then to a switch, and what remains goes to the base class. The
 * last functions write the window resource whose pane IDs the constructor relies on, and keep a
 * session's text under its limit.
 */
#include "ide/shell/shell_text.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "host/settings.h"
#include "ide/shell/find_dialog.h"
#include "ide/shell/help.h"
#include "ide/shell/shell_popup.h"
#include <cstring>
#include <new>

#include "core/task_services.h"

#include "platform/registrar.h"
#include "platform/stream.h"
#include "platform/resource_records.h"
#include "widgets/controls/application.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/menus.h"
#include "widgets/controls/printer.h"
#include "widgets/controls/file_dialogs.h"

namespace {

// The items every text window shares: made by the first, they live for the rest of the run.
struct SharedItems {
// The item list is included several times, each time with other macro bodies, so fields, items and
// case labels stay in step. The list has to undefine its macros at its end, because they are
// defined anew further down with no #undef here.
#define KOVA_TEXT_MENU(field, caption) TMenuItem* field = nullptr;
#define KOVA_TEXT_ITEM(field, caption, command, number) TMenuItem* field = nullptr;
#include "ide/shell/shell_text_items.def"
};

// sFirstTime falls only at the end of the first successful FinishBorlandForm. If making the items
// throws, it stays true and the next window starts the set again.
bool sFirstTime = true;
bool sMenusOk = false;
SharedItems sItems;
// Both dialogs are made on first need with no owner, and each window merely borrows the pointers.
// ForgetSharedItems leaves them alone.
TOpenDialog* sOpenDialog = nullptr;
TSaveDialog* sSaveDialog = nullptr;

// The number the framework gives an item of the system Help menu (menu id −16490)
// that carries no command of its own.
constexpr CommandT kHelpMenuCommandBase = 16490L * 65536L;

// Commands whose handlers (undo history, word look-up, pop-up actions, help, printing,
// preferences, recent objects) the text windows do not have yet: their items are made
// disabled, so that no menu offers what nothing carries out.
bool AwaitsItsHandler(ShellTextCommand c) {
  switch (c) {
    case ShellTextCommand::CopyUnicode:
    case ShellTextCommand::PasteUnicode:
    case ShellTextCommand::Cut:
    case ShellTextCommand::Copy:
    case ShellTextCommand::Paste:
    case ShellTextCommand::Clear:
    case ShellTextCommand::SelectAll:
    case ShellTextCommand::FindReplace:
    case ShellTextCommand::FindNext:
    case ShellTextCommand::FindSelection:
    case ShellTextCommand::ReplaceFindNext:
    case ShellTextCommand::OpenEdit:
    case ShellTextCommand::DisplayVariable:
    case ShellTextCommand::ChartVariable:
    case ShellTextCommand::SearchWorkspace:  // the workspace search's dialog
    case ShellTextCommand::PopEdit:
    case ShellTextCommand::PopWatch:
    case ShellTextCommand::PopProperties:
    case ShellTextCommand::PopHelp:
    case ShellTextCommand::PopLocalise:
    case ShellTextCommand::PopBreakpoint:
    case ShellTextCommand::PopDisplay:
    case ShellTextCommand::PopChart:
    case ShellTextCommand::PopCopy:
    case ShellTextCommand::EditRecent:
    case ShellTextCommand::Explorer:
    case ShellTextCommand::HelpKeyboard:
    case ShellTextCommand::HelpWebSite:
    case ShellTextCommand::Preferences:
      return false;
    // An unlisted command counts as waiting, so a newly added item starts disabled until it is
    // named above. This decides the starting state only: EditMenuClick, for one, later sets Undo
    // by the state of the window.
    default:
      return true;
  }
}

// The point sizes of the font commands, in command order (the "20 point" item's tag is 24).
constexpr int kFontTags[] = {8, 9, 10, 11, 12, 14, 16, 18, 24, 28};

}  // namespace

void (*TAPLShellText::sShowEditDialog)(TAPLShellText*) = nullptr;
CommandT TAPLShellText::sHelpContentsCommand = 0;
CommandT TAPLShellText::sHelpSearchCommand = 0;
CommandT TAPLShellText::sHelpContextCommand = 0;
CommandT TAPLShellText::sHelpKeyboardCommand = 0;
CommandT TAPLShellText::sHelpWebSiteCommand = 0;

// The target lives in the find dialog, so dialog and windows share one pointer. It owns nothing: a
// window that goes away has to clear it if it is the target.
TAPLShellText* TAPLShellText::FindTarget() { return TAPLFindDialog::mTarget; }
void TAPLShellText::SetFindTarget(TAPLShellText* window) { TAPLFindDialog::mTarget = window; }

// Drops the pointers without deleting the items, so that the next text window makes a new set.
// Windows already built keep the item pointers they copied into their own fields.
void TAPLShellText::ForgetSharedItems() {
  sFirstTime = true;
  sMenusOk = false;
  sItems = SharedItems{};
}

// FinishBorlandForm has to come first, since it finds Contents and StatusPane, which the later
// lines use without a test. A missing pane makes it throw, and the window is then not constructed.
TAPLShellText::TAPLShellText(TComponent* owner, ResIDT resourceId) : TAPLShellWindow(owner, resourceId) {
  FinishBorlandForm();
  try {
    mPopUp = std::make_unique<kova::APLShellPopUp>(this);
  } catch (const std::bad_alloc&) {
    kova::out_of_memory("Cannot create popup menu", 4);
  }
  mPrintDialog = std::make_unique<TPrintDialog>();
  mPrinterSetupDialog = std::make_unique<TPrinterSetupDialog>();
  Contents->SetHorizScrollbar(nullptr);
  Contents->Clear();
  if (auto& size = shell_services().aplTextFontSize)
    if (int points = size(); points > 0) Contents->SetFontSize(points);
  // The view's own undo stays off because undo_history does that work. Running both would record
  // each edit twice.
  Contents->SetUndoSupport(false);
  Contents->SetSupportsStyledCopy(true);
  Contents->SetSupportsStyledPaste(false);
  // Protection goes with the OnProtectedChange handler set in FinishBorlandForm, through which the
  // undo history is told of a change's range.
  Contents->ProtectText(true);
  // Calls the message handler directly to write the first keyboard caption into the status pane.
  // During construction this reaches this class's AcceptMsg, not an override in a derived class.
  AcceptMsg(int(ShellMessage::KeyboardChanged), 0, nullptr);
}

TAPLShellText::~TAPLShellText() {
  // Destruction need not follow FormClose, so the target is cleared here too. Otherwise the find
  // dialog would keep a pointer to a destroyed window.
  if (TAPLFindDialog::mTarget == this) TAPLFindDialog::mTarget = nullptr;
}

void TAPLShellText::FinishBorlandForm() {
  OnClose = TCloseEvent(this, &TAPLShellText::FormClose);
  OnActivate = TNotifyEvent(this, &TAPLShellText::FormActivate);
  if (!sOpenDialog) sOpenDialog = new TOpenDialog(nullptr);
  if (!sSaveDialog) sSaveDialog = new TSaveDialog(nullptr);
  OpenDialog = sOpenDialog;
  SaveDialog = sSaveDialog;

  FramePane = FindPaneByID(kFramePaneID);
  // dynamic_cast gives null both for a missing pane and for one of another class, so the single
  // test below catches either case before the handlers are attached.
  Contents = dynamic_cast<VRichEdit*>(FindPaneByID(kContentsPaneID));
  StatusPane = dynamic_cast<TLabel*>(FindPaneByID(kStatusPaneID));
  if (!FramePane || !Contents || !StatusPane)
    throw LException(err_NilPointer, "a text window's frame, text or status pane is missing");
  Contents->OnProtectedChange = TRichEditProtectChange(this, &TAPLShellText::ContentsProtectChange);
  Contents->OnChange = TNotifyEvent(this, &TAPLShellText::ContentsChange);
  Contents->OnMouseDown = TMouseEvent(this, &TAPLShellText::ContentsMouseDown);
  StatusPane->Color = TColor(0xDDDDDD);

  if (sFirstTime) {
    // Owned by no window: the first text window may close long before the run ends.
#define KOVA_TEXT_MENU(field, caption)                \
  sItems.field = new TMenuItem(nullptr, 0);           \
  sItems.field->Caption = AnsiString(caption);
// The item's command number comes from the same list as the enum, so a menu choice arrives in
// ObeyCommand as a ShellTextCommand value.
#define KOVA_TEXT_ITEM(field, caption, command, number)                    \
  sItems.field = new TMenuItem(nullptr, number);                           \
  sItems.field->Caption = AnsiString(caption);                             \
  if (AwaitsItsHandler(ShellTextCommand::command)) sItems.field->Enabled = false;
#include "ide/shell/shell_text_items.def"
    sMenusOk = true;
  } else if (!sMenusOk) {
    throw LException(err_NilPointer, "the shared text-window items could not be made");
  }
// Each window copies the shared pointers into fields of its own. Changing an item through one
// window therefore changes it for every window that holds the same set.
#define KOVA_TEXT_MENU(field, caption) field = sItems.field;
#define KOVA_TEXT_ITEM(field, caption, command, number) field = sItems.field;
#include "ide/shell/shell_text_items.def"
  // The qualified names are the base class's, so code at that level works on the same two items.
  TAPLShellWindow::HelpWebsSiteItem = HelpWebsSiteItem;
  TAPLShellWindow::HelpContextItem = HelpContextItem;

  if (sFirstTime) {
    // Our Help menu is the menu bar's own, whose entries carry their commands; no system
    // Help menu is extended, and the numbers it would give sit where no command reaches.
    int first = 1;
    // The numbers count down from the base, 16490 × 65536 = 1080688640: contents is 1080688639,
    // search ends in 638, context in 637, keyboard in 636 and web site in 634. The number ending
    // in 635 is passed over, as the last offset is 5 and not 4.
    sHelpContentsCommand = kHelpMenuCommandBase - first;
    sHelpSearchCommand = kHelpMenuCommandBase - (first + 1);
    sHelpContextCommand = kHelpMenuCommandBase - (first + 2);
    sHelpKeyboardCommand = kHelpMenuCommandBase - (first + 3);
    sHelpWebSiteCommand = kHelpMenuCommandBase - (first + 5);
    sFirstTime = false;
  }
}

// The text view as the undo history reads and changes it.
struct TAPLShellText::undo_view final : undo_text {
  explicit undo_view(VRichEdit* v) : view(v) {}
  VRichEdit* view;
  int TextLength() override { return view->GetTextLen(); }
  int SelStart() override { return view->SelStart; }
  int SelLength() override { return view->SelLength; }
  // The buffer has one byte more than asked for, to hold the ending zero. Resizing to the count
  // the view returns drops that byte and any part of the range beyond the text.
  std::string TextRange(int start, int length) override {
    if (length <= 0) return {};
    std::string out(size_t(length) + 1, '\0');
    out.resize(size_t(view->GetTextRange(start, length + 1, out.data())));
    return out;
  }
  // A view that does not wrap has a line of its table for each line of the text, found
  // without counting the line ends.
  bool Unwrapped() { return !view->HasAttribute(textAttr_WordWrap); }
  // Tells whether the text ends in a line end, which leaves an empty last line that LineOfChar
  // must add to the view's own line count.
  bool EndsWithCR() {
    const int length = view->GetTextLen();
    return length > 0 && view->GetPointerToText()[length - 1] == '\r';
  }
  // Lines count from 0 and a position outside the text is clamped. At the end of "ab\rcd" the
  // unwrapped view has two lines, giving 2 − 1 = 1; for "ab\r" it has one, giving 1 − 0 = 1.
  // Counting the '\r' bytes, as is done for wrapped or empty text, gives the same answers.
  int LineOfChar(int position) override {
    const char* text = view->GetPointerToText();
    const int length = view->GetTextLen();
    const int end = std::clamp(position, 0, length);
    if (Unwrapped() && length > 0) {
      if (end < length) return view->CharToLineNum(end);
      return view->GetLineCount() - (EndsWithCR() ? 0 : 1);
    }
    return int(std::count(text, text + end, '\r'));
  }
  // Always at least 1: empty text has one line, and "ab\r" has two, the second empty.
  int LineCount() override { return LineOfChar(view->GetTextLen()) + 1; }
  int LineStart(int line) override {
    const char* text = view->GetPointerToText();
    const int length = view->GetTextLen();
    if (Unwrapped() && length > 0) {
      if (line <= 0) return 0;
      return line < view->GetLineCount() ? view->LineToChar(line) : length;
    }
    int at = 0;
    for (int l = 0; l < line && at < length; ++l) {
      const void* cr = std::memchr(text + at, '\r', size_t(length - at));
      if (!cr) return length;
      at = int(static_cast<const char*>(cr) - text) + 1;
    }
    return at;
  }
  bool ReadOnly() override { return view->ReadOnly; }
  void SetSelection(int start, int length) override { view->SetSelectionRange(start, start + length); }
  void ReplaceSelection(const std::string& text) override {
    // SetSelTextBuf takes a writable pointer, so it is handed a copy and the caller's string stays
    // constant.
    std::string copy = text;
    view->SetSelTextBuf(copy.data());
  }
  void SetRedraw(bool on) override {
    view->SetRedraw(on);
    // Changes made while drawing was off have not reached the screen, so turning it on again asks
    // for a full redraw.
    if (on) view->Refresh();
  }
};

// Made on first use, the view adapter before the history that is built on it. The window's
// mUndoEnabled is copied in at each call, so the window's flag is the one to change, not the
// history's.
undo_history& TAPLShellText::History() {
  if (!mUndoHistory) {
    mUndoView = std::make_unique<undo_view>(Contents);
    mUndoHistory = std::make_unique<undo_history>(*mUndoView);
  }
  mUndoHistory->mUndoEnabled = mUndoEnabled;
  return *mUndoHistory;
}

// Starts from allowing the change and passes the flag on to the history. With undo enabled, the
// first such call is what creates the history, and ContentsChange does nothing until it exists.
void TAPLShellText::ContentsProtectChange(TObject*, int start, int end, bool& allow) {
  allow = true;
  if (!mUndoEnabled) return;
  History().ContentsProtectChange(start, end, allow);
}

void TAPLShellText::ContentsChange(TObject*) {
  if (!mUndoEnabled || !mUndoHistory) return;
  History().ContentsChange();
  // mUndoList mirrors the history's newest entry so that EditMenuClick can test for null to enable
  // Undo. It has to be renewed after each step that may alter the history.
  mUndoList = const_cast<UndoInfo*>(mUndoHistory->newest());
}

void TAPLShellText::EditUndoItemClick(TObject*) {
  if (!mUndoEnabled || !mUndoHistory) return;
  History().EditUndoItemClick();
  mUndoList = const_cast<UndoInfo*>(mUndoHistory->newest());
}

void TAPLShellText::ClearUndo() {
  if (mUndoHistory) mUndoHistory->ClearUndo();
  // The entry it points to belongs to the history, so the mirror is emptied together with it.
  mUndoList = nullptr;
}

// Answers null for a number that has no item, including those the list declares as bare commands.
// Item numbers have to be unique, as each becomes a case label.
TMenuItem* TAPLShellText::ItemOfCommand(CommandT command) const {
  switch (ShellTextCommand(command)) {
#define KOVA_TEXT_ITEM(field, caption, cmd, number) \
  case ShellTextCommand::cmd:                      \
    return field;
#include "ide/shell/shell_text_items.def"
    default:
      return nullptr;
  }
}

// The command's distance from Font8 is the index into kFontTags, so the ten font commands must
// have consecutive numbers in the table's order. Font20 is the ninth: index 8 gives tag 24, which
// is turned into 20 points. The caller's case labels keep the index in range.
void TAPLShellText::SetFontSizeFromCommand(CommandT command) {
  int tag = kFontTags[command - CommandT(ShellTextCommand::Font8)];
  Contents->SetFontSize(tag == 24 ? 20 : tag);
  Contents->ShowCharPosition(Contents->SelStart);
}

bool TAPLShellText::ObeyCommand(CommandT command, void* param) {
  // A window about to close swallows every command, so nothing acts on it or reaches the base
  // class.
  if (ClosePending()) return true;
  // Contents and search go straight to the base class under their shared numbers. The other three
  // help commands are only renumbered and take the normal path below.
  if (command == sHelpContentsCommand)
    return TAPLShellWindow::ObeyCommand(CommandT(ShellTextCommand::HelpContents), param);
  if (command == sHelpSearchCommand)
    return TAPLShellWindow::ObeyCommand(CommandT(ShellTextCommand::HelpSearch), param);
  if (command == sHelpContextCommand) command = CommandT(ShellTextCommand::HelpContext);
  else if (command == sHelpKeyboardCommand) command = CommandT(ShellTextCommand::HelpKeyboard);
  else if (command == sHelpWebSiteCommand) command = CommandT(ShellTextCommand::HelpWebSite);

  ShellServices& s = shell_services();
  // The layout is chosen before the broadcast, because windows answer KeyboardChanged by reading
  // the settings again for their status caption.
  auto keyboard = [&](int layout) {
    if (s.setKeyboardLayout) s.setKeyboardLayout(layout);
    if (s.broadcastToAll) s.broadcastToAll(ShellMessage::KeyboardChanged);
  };
  // Word commands come before the switch, so a command accepted there never reaches a case below.
  if (ObeyWordCommand(command)) return true;
  switch (ShellTextCommand(command)) {
    case ShellTextCommand::Undo:
      EditUndoItemClick(this);
      return true;
    case ShellTextCommand::Cut:
      Contents->CutToClipboard();
      return true;
    case ShellTextCommand::Copy:
      Contents->CopyToClipboard();
      return true;
    case ShellTextCommand::Paste:
      return true;  // the text view pastes while it is the target
    case ShellTextCommand::Clear:
      Contents->ClearSelection();
      return true;
    case ShellTextCommand::SelectAll:
      Contents->SelectAll();
      return true;
    case ShellTextCommand::CopyUnicode:
      Contents->CopyToClipboard();
      Contents->CopyUnicodeToClipBoard(0);
      return true;
    case ShellTextCommand::PasteUnicode:
      Contents->PasteUnicodeTextFromClipboard(nullptr, nullptr);
      return true;
    case ShellTextCommand::FindReplace:
      EditFindItemClick(this);
      return true;
    case ShellTextCommand::FindNext:
      EditFindNextItemClick(this);
      return true;
    case ShellTextCommand::FindSelection:
      EditFindSelectionItemClick(this);
      return true;
    case ShellTextCommand::ReplaceFindNext:
      EditReplaceItemClick(this);
      return true;
    case ShellTextCommand::HelpKeyboard:
      HelpKeyboardItemClick(this);
      return true;
    case ShellTextCommand::HelpContext:
      HelpContextItemClick(this);
      return true;
    case ShellTextCommand::HelpWebSite:
      HelpWebsSiteItemClick(this);
      return true;
    case ShellTextCommand::Explorer:
      SpecialWSExplorerItemClick(this);
      return true;
    case ShellTextCommand::Preferences:
      SpecialPreferencesClick(this);
      return true;
    case ShellTextCommand::Recent0:
    case ShellTextCommand::Recent1:
    case ShellTextCommand::Recent2:
    case ShellTextCommand::Recent3:
    case ShellTextCommand::Recent4:
    case ShellTextCommand::Recent5:
    case ShellTextCommand::Recent6:
    case ShellTextCommand::Recent7:
    case ShellTextCommand::Recent8:
    case ShellTextCommand::Recent9:
      // The sender is the menu item and not the window, unlike the other handlers here, so the
      // handler can tell which of the ten entries was chosen.
      EditRecentItemClick(ItemOfCommand(command));
      return true;
    case ShellTextCommand::Font8:
    case ShellTextCommand::Font9:
    case ShellTextCommand::Font10:
    case ShellTextCommand::Font11:
    case ShellTextCommand::Font12:
    case ShellTextCommand::Font14:
    case ShellTextCommand::Font16:
    case ShellTextCommand::Font18:
    case ShellTextCommand::Font20:
    case ShellTextCommand::Font28:
      SetFontSizeFromCommand(command);
      return true;
    case ShellTextCommand::KeyboardStd:
      keyboard(1);
      return true;
    case ShellTextCommand::KeyboardUnified:
      keyboard(2);
      return true;
    case ShellTextCommand::KeyboardNonAPL:
      keyboard(4);
      return true;
    case ShellTextCommand::UseAPLKeyboard:
      // A toggle: with the APL keyboard on it selects 4, not APL; with it off it selects 3, which
      // returns to whichever of standard or unified was in use.
      keyboard(kova::settings().apl_keyboard ? 4 : 3);
      return true;
    // Printing.
    case ShellTextCommand::PrintWindow:
      PrintWindowItemClick(this);
      return true;
    case ShellTextCommand::PageSetup:
      PrintSetupItemClick(this);
      return true;
    default:
      break;
  }
  // The rest of the shared items: handled here once their windows' commands serve them.
  if (ItemOfCommand(command)) return true;
  // Only commands without a shared item come this far.
  return TAPLShellWindow::ObeyCommand(command, param);
}

void TAPLShellText::PrintSetupItemClick(TObject*) {
  if (auto& setup = shell_services().pageSetup) setup();
}

void TAPLShellText::PrintWindowItemClick(TObject*) {
  // The printer shows the busy cursor while it prints.
  if (auto& print = shell_services().printWindow) print(this);
}

void TAPLShellText::FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                                      std::string& name) {
  // Returns with the caller's values untouched while the window is closing.
  if (ClosePending()) return;
  if (mIsPreview) {  // a sample window offers no command
    enabled = false;
    return;
  }
  if (command == sHelpContentsCommand) command = CommandT(ShellTextCommand::HelpContents);
  else if (command == sHelpSearchCommand) command = CommandT(ShellTextCommand::HelpSearch);
  else if (command == sHelpContextCommand) command = CommandT(ShellTextCommand::HelpContext);
  else if (command == sHelpKeyboardCommand) command = CommandT(ShellTextCommand::HelpKeyboard);
  else if (command == sHelpWebSiteCommand) command = CommandT(ShellTextCommand::HelpWebSite);
  // The answer is the shared item's current state, so it is only as fresh as the last
  // UpdateMenuItems or other change to that item.
  if (TMenuItem* item = ItemOfCommand(command)) {
    item->GetCommandStatus(enabled, usesMark, mark, name);
    return;
  }
  TAPLShellWindow::FindCommandStatus(command, enabled, usesMark, mark, name);
}

void TAPLShellText::UpdateMenuItems() {
  if (ClosePending()) return;
  // A session window does not get the Edit menu's state from this step; the other menus are
  // refreshed for each kind.
  if (mWindowKind != int32_t(WindowKind::Session)) EditMenuClick(this);
  OptionsMenuClick(this);
  HelpMenuClick(this);
  EditEditRecentItemClick(this);
  TAPLShellWindow::UpdateMenuItems();
}

void TAPLShellText::EditMenuClick(TObject*) {
  bool visible = Contents->IsVisible();
  bool readOnly = Contents->ReadOnly;
  bool selection = Contents->SelLength > 0;
  bool findText = false;
  if (auto& text = shell_services().findText) findText = !text().empty();
  // Without the hook or a shell, idle stays false, and the items that open, display or chart an
  // object are disabled.
  bool idle = false;
  if (auto& isIdle = shell_services().taskIsIdle; isIdle && mShell) idle = isIdle(mShell);

  EditUndoItem->Enabled = mWindowKind != int32_t(WindowKind::SearchResults) && mUndoEnabled &&
                          mUndoList != nullptr && !readOnly && visible;
  for (TMenuItem* item : {EditCutItem, EditCopyItem, EditPasteItem, EditDeleteItem}) item->Enabled = false;
  EditCopyUniItem->Enabled = selection && visible;
  EditPasteUniItem->Enabled = Contents->PasteUnicodeFromClipboardPossible();
  EditSelectAllItem->Enabled = visible;
  EditFindItem->Enabled = visible;
  EditFindSelectionItem->Enabled = selection && visible;
  EditFindNextItem->Enabled = findText && visible;
  EditReplaceItem->Enabled = findText && !readOnly && visible;
  for (TMenuItem* item : {OpenEditItem, EditDisplayItem, EditChartItem, EditEditRecentItem}) item->Enabled = idle;
  // The items are shared and keep the last caption given to them, so the general wording is put
  // back each time.
  EditDisplayItem->Caption = AnsiString("Display &Variable...");
  EditChartItem->Caption = AnsiString("C&hart Variable...");
  OpenEditItem->Caption = AnsiString("&Edit Function/Variable/Class...");
}

// The value ~0UL stands for no colour, and OutputText then leaves the text's colour alone.
void TAPLShellText::AppendText(char const* text) { OutputText(text, ~0UL); }

// Text is appended by moving an empty selection to the end and replacing it, so the caret moves
// and any selection is lost. An exception of any kind ends in the message box and does not reach
// the caller.
void TAPLShellText::OutputText(char const* text, unsigned long colour) {
  try {
    int start = Contents->GetTextLen();
    Contents->SelStart = start;
    Contents->SelLength = 0;
    if (colour != ~0UL) Contents->SetTextColour(start, int(std::strlen(text)), colour);
    Contents->SetSelTextBuf(const_cast<char*>(text));
  } catch (...) {
    TApplication::MessageBox("Out of memory updating window", "KOVA Error", 65);
  }
}

// Takes off only the space the frame has beyond the text's image. With a Width of 520, a frame of
// 500 and an image of 320, the excess is 180 and the new width 340, so the 20 outside the frame
// are kept.
void TAPLShellText::ShrinkToFit() {
  SDimension32 image;
  Contents->GetImageSize(image);
  SDimension16 frame;
  Contents->GetFrameSize(frame);
  int width = Width, height = Height;
  if (frame.width > image.width) width -= frame.width - image.width;
  if (frame.height > image.height) height -= frame.height - image.height;
  Rect structure, content, minMax;
  GetStructureRect(structure);
  GetContentRect(content);
  GetMinMaxSize(minMax);
  // The least outer size is the window's border on both sides plus the minimum content size. With
  // borders of 6 and a minimum of 200, the width does not go below 212.
  int leastWidth = (content.left - structure.left) + (structure.right - content.right) + minMax.left;
  int leastHeight = (content.top - structure.top) + (structure.bottom - content.bottom) + minMax.top;
  Width = std::max(width, leastWidth);
  Height = std::max(height, leastHeight);
}

void TAPLShellText::AcceptMsg(int msg, int arg, void* data) {
  if (mIsPreview) return;  // a sample window of the preferences hears nothing
  switch (ShellMessage(msg)) {
    // These two messages end here and are not passed to the base class.
    case ShellMessage::PrintWindow:
    case ShellMessage::PaletteSymbol:
      break;
    case ShellMessage::KeyboardChanged: {
      kova::kova_settings const& s = kova::settings();
      // The non-APL test comes first, so the unified setting has no effect on the caption while
      // the APL keyboard is off.
      StatusPane->Caption = AnsiString(!s.apl_keyboard       ? "KB: Non-APL"
                                       : s.unified_keyboard ? "KB: Uni APL"
                                                            : "KB: Std APL");
      break;
    }
    case ShellMessage::FontsChanged:
      if (auto& size = shell_services().aplTextFontSize)
        if (int points = size(); points > 0) Contents->SetFontSize(points);
      break;
    case ShellMessage::PaletteKey:
      // The symbol palette opens at the caret of the active window, which keeps showing
      // its caret while the palette has the keys.
      if (sPopUpSymbolPalette && IsActive() && Contents->IsVisible() && kova::settings().menu_key_dozideva != 0) {
        Contents->ShowCursorWhenInactive(true);
        const TPoint caret = Contents->ClientToScreen(Contents->PointFromChar(Contents->SelStart));
        // A font's Height can be negative, so its absolute value is passed with the caret's screen
        // position.
        sPopUpSymbolPalette(this, Contents, caret, std::abs(int(Contents->Font->Height)));
      }
      break;
    case ShellMessage::PaletteClosed:
      // Undoes what PaletteKey switched on, so an inactive window stops showing its caret.
      Contents->ShowCursorWhenInactive(false);
      break;
    default:
      TAPLShellWindow::AcceptMsg(msg, arg, data);
      break;
  }
}

void TAPLShellText::MakePreview() { TAPLShellWindow::MakePreview(); }

void TAPLShellText::FormActivate(TObject*) { TAPLFindDialog::mTarget = this; }

void TAPLShellText::FormClose(TObject* sender, int& action) {
  // The target and the history are let go before the base class handles the close and settles the
  // action.
  if (TAPLFindDialog::mTarget == this) TAPLFindDialog::mTarget = nullptr;
  ClearUndo();
  TAPLShellWindow::FormClose(sender, action);
}

// --- The window resource and the session's length -----------------------------------------

void CheckSessionLength(VRichEdit* view, int limit) {
  // Cuts nothing until fewer than 100 characters of room remain, then removes about the oldest
  // third in one go, so that it need not run for each new line. With a limit of 30000, a length of
  // 29900 is left alone, while 29901 starts looking at 9967.
  int length = view->GetTextLen();
  if (length <= limit - 100) return;
  // A line runs from one line end to the next, however the view wraps it.
  const char* text = view->GetPointerToText();
  // Walks back to just after a '\r', so the kept text begins with a whole line. If the first third
  // holds no line end, the walk reaches 0 and nothing is deleted.
  int lineStart = length / 3;
  while (lineStart > 0 && text[lineStart - 1] != '\r') --lineStart;
  if (lineStart <= 0) return;
  view->DeleteText(0, lineStart, true);
}

SPaneInfo LayoutPaneInfo(PaneIDT id, int left, int top, int width, int height, SBooleanRect bindings) {
  SPaneInfo info;
  info.paneID = id;
  info.left = left;
  info.top = top;
  // Width and height are narrowed to 16 bits, so they must not exceed 32767.
  info.width = int16_t(width);
  info.height = int16_t(height);
  info.bindings = bindings;
  return info;
}

void WriteFrameView(LLayoutWriter& w, LStream& s, int width, int height) {
  w.BeginObject(FourCC("view"));
  // The pane IDs written by these functions are the ones FinishBorlandForm looks up. Change one
  // side alone and the window's constructor throws.
  WritePaneInfo(s, LayoutPaneInfo(kFramePaneID, 0, 0, width, height, {true, true, true, true}));
  WriteViewInfo(s, SViewInfo{SDimension32{width, height}, {}, {1, 1}, false});
  w.EndObject();
}

void WriteContentsView(LLayoutWriter& w, LStream& s, int width, int height, uint16_t attributes) {
  w.BeginObject(VRichEdit::class_ID);
  WritePaneInfo(s, LayoutPaneInfo(kContentsPaneID, 0, 0, width, height, {true, true, true, true}));
  WriteViewInfo(s, SViewInfo{SDimension32{width, height}, {}, {1, 1}, false});
  // The stream carries no field names, so the order and width of each write are the format. They
  // have to match what the view's class reads back.
  s.WriteUInt16(attributes);
  s.WriteInt16(0);
  s.WriteUInt16(0);
  s.WritePString("Contents");
  w.EndObject();
}

void WriteStatusLabel(LLayoutWriter& w, LStream& s, const SPaneInfo& info, const char* name) {
  w.BeginObject(FourCC("TLAB"));
  WritePaneInfo(s, info);
  // The zeros are fields of the record too: leaving one out would shift everything read after it.
  for (int i = 0; i < 4; ++i) s.WriteInt32(0);
  s.WritePString("");
  s.WriteInt16(0);
  s.WritePString(name);
  s.WriteUInt8(0);
  s.WriteUInt8(0);
  w.EndObject();
}

void AddShellTextLayout(ResIDT id, int width, int height, std::string const& title) {
  constexpr int kStatusHeight = 16;
  AddFormResources(id, MakeRect(100, 100, 100 + width, 100 + height), title, 0x3F620000,
                   [&](LLayoutWriter& w, LStream& s) {
                     WriteFrameView(w, s, width, height);
                     w.BeginSubPanes();
                     // The text gets the height less 16 and the label the remaining strip: in a
                     // window 300 high the text covers 0 to 284 and the label starts at 284. The
                     // label is bound to the left, right and bottom but not the top, so it keeps
                     // its height and follows the lower edge when the window is resized.
                     WriteContentsView(w, s, width, height - kStatusHeight,
                                       textAttr_WordWrap | textAttr_Selectable | textAttr_Editable);
                     WriteStatusLabel(w, s,
                                      LayoutPaneInfo(kStatusPaneID, 0, height - kStatusHeight, width, kStatusHeight,
                                                     {true, false, true, true}),
                                      "StatusPane");
                     w.EndSubPanes();
                   });
}
