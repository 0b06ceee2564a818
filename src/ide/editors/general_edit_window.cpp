// The general editor window (see the header).
#include "ide/editors/general_edit_window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "session/front_end_access.h"
#include "files/interchange.h"
#include "host/charset.h"
#include "ide/shell/shell.h"
#include "marshal/marshal.h"
#include "widgets/controls/application.h"
#include "widgets/controls/file_dialogs.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/menus.h"

namespace {

using kova::ide::ArrayGridHost;
namespace ty = kova::ty;

// Lets one window edit either function text or an array, handing function work to the base editor
// and array work to the grid and working copy it also inherits. OpenEditWindow finds out what a
// name stands for, fetches and copies its value, and picks the mode. SetupArrayEtc and
// PopulateEditControls then fill the array panes. Later commands, fixing and closing ask
// IsArrayMode first and take the matching route. In array mode, pending cell or text edits must be
// committed before the working copy is fixed, exported or checked for closing.
constexpr int kErrorBox = 65;  // one OK button, the error icon
constexpr const char* kErrorTitle = "KOVA Error";
constexpr const char* kWarningTitle = "KOVA Warning";
// The kind is the low seven bits of the symbol type, so the mask has to be applied before any
// comparison with the kinds below.
constexpr int kSymbolKindMask = 0x7F;
constexpr int kKindVariable = 3, kKindUndefined = 15, kKindClass = 16;
constexpr int kMemberProperty = 3;
constexpr int kPropertyEditKind = 4;
constexpr int kMethodEditKind = 3;
constexpr int kNoObject = -1;  // an assignment that belongs to no instance
constexpr size_t kNameLength = TAPLEditWindowBase::kNameLength;
// The array panes' strips: the header with type, rank and shape, the element strip under
// the tabs and the status line at the bottom (the function editor's).
constexpr int kHeaderHeight = 24, kElementHeight = 28, kStatusHeight = 16, kGap = 2;
constexpr int kButtonWidth = 96, kButtonHeight = 20;

// Symbols of these kinds are opened as function text; OpenEditWindow tests the variable and class
// kinds separately.
bool IsFunctionSymbolKind(int kind) { return kind <= 2 || (kind >= 11 && kind <= 14); }

int Alert(const std::string& text, const char* title, int flags) {
  return TApplication::MessageBox(text.c_str(), title, flags);
}

std::string Message(const char* format, const std::string& name) {
  // Sized from the format and the name, so a long name is not cut; the 16 extra bytes leave room
  // for the terminator.
  std::vector<char> out(std::strlen(format) + name.size() + 16);
  std::snprintf(out.data(), out.size(), format, name.c_str());
  return out.data();
}

// Names typed or shown in the window are display bytes, while the name check and FindSymbol are
// given internal ones. The conversion is byte for byte, so the length stays the same.
std::string Internal(const std::string& display) {
  std::string out;
  for (char c : display) out += char(kova::fontin(uint8_t(c)));
  return out;
}

TLabel* MakeLabel(TComponent* form, LView* parent, const char* caption) {
  auto* label = new TLabel(form);
  label->Parent = parent;
  label->WordWrap = false;
  label->AutoSize = true;
  label->Caption = AnsiString(caption);
  return label;
}

TButton* MakeButton(TComponent* form, LView* parent, const char* caption) {
  auto* button = new TButton(form);
  button->Parent = parent;
  button->Caption = AnsiString(caption);
  button->Width = kButtonWidth;
  button->Height = kButtonHeight;
  return button;
}

}  // namespace

TAPLGeneralEditWin::TAPLGeneralEditWin(TComponent* owner, ResIDT resourceId)
    : TAPLEditWin(owner, resourceId), ArrayGridHost(this, new TTabControl(this)) {
  LView* form = this;
  TabControl->Parent = form;
  TabControl->Visible = false;
  LabelType = MakeLabel(this, form, "Type:");
  LabelTypeValue = MakeLabel(this, form, "");
  LabelRank = MakeLabel(this, form, "Rank:");
  LabelRankValue = MakeLabel(this, form, "");
  LabelShape = MakeLabel(this, form, "Shape:");
  LabelShapeValue = MakeLabel(this, form, "");
  ButtonChange = MakeButton(this, form, "Restructure..");
  LabelElement = MakeLabel(this, form, "");
  ButtonElementEdit = MakeButton(this, form, "Edit Element..");
  ButtonInsert = MakeButton(this, form, "Insert..");
  ButtonDelete = MakeButton(this, form, "Delete..");
  ButtonInstanceEdit = MakeButton(this, form, "Edit Instance..");
  const std::pair<LPane*, PaneIDT> ids[] = {
      {LabelType, kLabelTypeID},          {LabelRank, kLabelRankID},
      {LabelShape, kLabelShapeID},        {LabelTypeValue, kLabelTypeValueID},
      {LabelRankValue, kLabelRankValueID}, {LabelShapeValue, kLabelShapeValueID},
      {TabControl, kArrayTabControlID},   {ButtonChange, kButtonChangeID},
      {LabelElement, kLabelElementID},    {ButtonElementEdit, kButtonElementEditID},
      {ButtonInsert, kButtonInsertID},    {ButtonDelete, kButtonDeleteID},
      {ButtonInstanceEdit, kButtonInstanceEditID}};
  for (const auto& [pane, id] : ids) pane->SetPaneID(id);
  // Restructure, Insert and Delete.
  ButtonChange->OnClick = TNotifyEvent(this, &TAPLGeneralEditWin::ButtonChangeClick);
  ButtonInsert->OnClick = TNotifyEvent(this, &TAPLGeneralEditWin::ButtonInsertClick);
  ButtonDelete->OnClick = TNotifyEvent(this, &TAPLGeneralEditWin::ButtonDeleteClick);
  // The window starts with the function panes showing; PopulateEditControls brings up the array
  // panes once a value has been taken.
  ShowArrayPanes(false);
  // The element strip's editor buttons (element_editor.cpp).
  ButtonElementEdit->OnClick = [this](TObject* sender) { ButtonElementEditClick(sender); };
  ButtonInstanceEdit->OnClick = [this](TObject* sender) { ButtonInstanceEditClick(sender); };
  AdoptArrayFileItems();  // array_menus.cpp
  // Both bases work on the same text view, which is how a character array can be edited in the
  // view that otherwise shows function text.
  ArrayGridHost::Contents = TAPLShellText::Contents;
  TakeFontFromContents();
  OnCloseQuery = TCloseQueryEvent(this, &TAPLGeneralEditWin::FormCloseQuery);
  OnClose = TCloseEvent(this, &TAPLGeneralEditWin::FormClose);
  OnShow = [this](TObject*) {
    // The element labels describe the current cell once the grid can be seen.
    if (IsArrayMode() && ArrayGrid != nullptr) {
      bool canSelect = true;
      // No event reaches the handler for the cell that is current at the start, so it is called by
      // hand with that cell's column and row.
      OnCellSelectHandler(nullptr, int(ArrayGrid->Col), int(ArrayGrid->Row), canSelect);
    }
    FocusPrimaryControl();
  };
  OnActivate = [this](TObject* sender) {
    // The handler set here calls the base activation itself, then moves the focus to the grid or
    // text of an array.
    TAPLShellText::FormActivate(sender);
    if (IsArrayMode()) FocusPrimaryControl();
  };
  OnResize = [this](TObject*) {
    if (IsArrayMode()) LayoutArrayPanes();
  };
  SetModifiedState(false);
}

TAPLGeneralEditWin::~TAPLGeneralEditWin() = default;

// The grid keeps its own copy of the font name and size, so this must be called again whenever the
// text view's font may have changed.
void TAPLGeneralEditWin::TakeFontFromContents() {
  mGridFont.Name = TAPLShellText::Contents->Font->Name;
  mGridFont.Size = int(TAPLShellText::Contents->Font->Size);
}

void TAPLGeneralEditWin::ShowArrayPanes(bool shown) {
  for (TControl* c : std::initializer_list<TControl*>{LabelType, LabelTypeValue, LabelRank, LabelRankValue, LabelShape,
                                                      LabelShapeValue, ButtonChange, LabelElement, ButtonElementEdit,
                                                      ButtonInsert, ButtonDelete, ButtonInstanceEdit})
    c->Visible = shown;
  TabControl->Visible = shown;
  // The frame pane and the array panes are shown in turn, one hidden while the other is visible; a
  // pane that is not an LView is left as it is.
  if (auto* frame = dynamic_cast<LView*>(FramePane)) shown ? frame->Hide() : frame->Show();
}

void TAPLGeneralEditWin::ShowFunctionPanes() {
  // The grid goes first, so that none remains behind the function text.
  ResetGrid();
  ShowArrayPanes(false);
}

void TAPLGeneralEditWin::LayoutArrayPanes() {
  const int left = mEditAreaLeft;
  const int width = int(ClientWidth) - left, height = int(ClientHeight);
  int x = left + 6;
  auto place = [&](TControl* c, int left, int top) {
    c->Left = left;
    c->Top = top;
  };
  const int labelTop = 4;
  for (auto [label, gap] : {std::pair<TLabel*, int>{LabelType, 4}, {LabelTypeValue, 16}, {LabelRank, 4},
                            {LabelRankValue, 16}, {LabelShape, 4}, {LabelShapeValue, 16}}) {
    // Each label starts where the previous one ends, using its present width, so the row must be
    // laid out again after a caption changes.
    place(label, x, labelTop);
    x += int(label->Width) + gap;
  }
  place(ButtonChange, std::max(x, left + width - kButtonWidth - 6), kGap);
  const int tabsTop = kHeaderHeight;
  // With a client height of 400 the tabs get 400 - 16 - 28 - 24 = 332. The minimum of 20 keeps the
  // height positive in a very low window.
  const int tabsHeight = std::max(height - kStatusHeight - kElementHeight - tabsTop, 20);
  TabControl->Left = left;
  TabControl->Top = tabsTop;
  TabControl->Width = width;
  TabControl->Height = tabsHeight;
  const int stripTop = tabsTop + tabsHeight + (kElementHeight - kButtonHeight) / 2;
  place(LabelElement, left + 6, stripTop + 3);
  // The buttons are placed from the right edge inwards. With left 0 and width 600 they start at
  // 498 for Delete, 398 for Insert, 298 for Edit Element and 198 for Edit Instance.
  int right = left + width - 6;
  for (TButton* b : {ButtonDelete, ButtonInsert, ButtonElementEdit}) {
    right -= kButtonWidth;
    place(b, right, stripTop);
    right -= 4;
  }
  place(ButtonInstanceEdit, right - kButtonWidth, stripTop);
}

// --- Opening -----------------------------------------------------------------------------------

int TAPLGeneralEditWin::OpenEditWindow(char* name, int kind, APLShell* shell) {
  mShell = shell;
  // Copied with a limit of 100 characters, and a null name becomes an empty one, so the name check
  // below works on the copy.
  std::snprintf(mName, sizeof mName, "%.100s", name ? name : "");
  const std::string display = mName;
  const std::string internal = Internal(display);
  mIsClassMember = false;
  if (!kova::check_valid_name_for_symbol(internal.c_str(), 1)) {
    Alert(Message("Could not open %s - invalid name", display), kErrorTitle, kErrorBox);
    return 112;
  }
  kova::apl_task* task = Task();
  if (!task) return 68;
  mAttributes = 0;
  mAttributesChanged = false;
  mClassName[0] = 0;
  std::string member = display, shown = display;
  if (const size_t dot = display.find('.'); dot != std::string::npos) {
    const std::string container = display.substr(0, std::min(dot, kNameLength));
    std::snprintf(mClassName, sizeof mClassName, "%s", container.c_str());
    const std::string inside = Internal(container);
    const kova::symbol_ref symbol = task->FindSymbol(reinterpret_cast<const uint8_t*>(inside.data()), inside.size());
    const int containerKind = symbol ? (task->GetSymbolType(symbol) & kSymbolKindMask) : kKindUndefined;
    // The kind of the container decides how the rest of the name is read: a member of a class, or
    // a property of the object a variable holds. For "Stack.Size" with Stack a class, the member
    // is "Size", and the window keeps the full name.
    if (containerKind == kKindUndefined || containerKind == kKindClass) {
      // A container not yet defined is the class the member will belong to.
      mIsClassMember = true;
      member = display.substr(dot + 1);
    } else if (containerKind == kKindVariable) {
      kova::name_information info;
      // The variable must currently hold an object, since its reference is what the property is
      // read from here and assigned to in sup_fix.
      if (task->GetNameInformation(container.c_str(), &info) != 0 || info.kind != kKindVariable ||
          info.object == kova::no_object) {
        Alert(Message("Cannot edit - %s is not a class definition", container), kErrorTitle, kErrorBox);
        return 12;
      }
      mIsInstanceProperty = true;
      mInstanceRef = uint32_t(info.object);
      member = shown = display.substr(display.rfind('.') + 1);
    }
  }
  mIndexOrigin = task->GetQuadIO();

  // The value's bytes are the task's answer: a remote task's last reply,
  // which the next call to the task replaces, so they are copied at once.
  kova::array_ref value = 0;
  std::vector<uint8_t> held;
  // The block carries its own length in the four bytes at offset 4, and that many bytes are
  // copied. A missing value leaves held empty, which later opens as an empty vector.
  auto hold = [&] {
    const uint8_t* bytes = value ? task->ArrayBytes(value) : nullptr;
    if (bytes) held.assign(bytes, bytes + kova::rd32(bytes + 4));
    else held.clear();
  };
  bool functionText = false;
  if (mIsInstanceProperty || mIsInstanceEditor) {
    value = task->GetNamedInstanceProperty(member.c_str(), long(mInstanceRef));
    hold();
    AttributesMenu->Enabled = false;
    // This is a further call to the task, so it has to come after hold has copied the value.
    if (mIsInstanceEditor) mAttributes = uint8_t(task->GetMemberDetails(mName));
  } else if (mIsClassMember) {
    char memberKind = 0;
    value = task->GetNamedClassProperty(mClassName, member.c_str(), &memberKind);
    hold();
    // An existing property is edited as an array, and so is an undefined member when an array was
    // asked for. Any other member is opened as function text.
    if (memberKind == kMemberProperty || (memberKind == kKindUndefined && kind == kArrayEditKind))
      kind = kPropertyEditKind;
    else
      functionText = true;
    AttributesMenu->Enabled = true;
  } else {
    AttributesMenu->Enabled = false;
    const kova::symbol_ref symbol =
        task->FindSymbol(reinterpret_cast<const uint8_t*>(internal.data()), internal.size());
    if (symbol) {
      const int symbolKind = task->GetSymbolType(symbol) & kSymbolKindMask;
      if (IsFunctionSymbolKind(symbolKind)) {
        functionText = true;
      } else if (symbolKind == kKindVariable || symbolKind == kKindClass) {
        kind = kArrayEditKind;
        // An existing variable or class is opened as an array whatever kind the caller asked for.
        if (!task->CanEditSymbol(symbol)) {
          Alert(Message("Could not open %s - variable is not editable", display), kErrorTitle, kErrorBox);
          return 112;
        }
        value = task->GetSymbolWSEntry(symbol);
        hold();
      } else if (symbolKind == kKindUndefined) {
        // An undefined name opens as a new function when kind is 0, otherwise as an array.
        if (kind == 0) functionText = true;
        else {
          value = task->GetSymbolWSEntry(symbol);
          hold();
        }
      } else {
        Alert(Message("Can not edit %s - not an editable variable, function or operator", display), kErrorTitle,
              kErrorBox);
        return 12;
      }
    } else if (kind == 0) {
      functionText = true;
    }
  }
  // A request for a method overrides what the lookup above decided.
  if (kind == kMethodEditKind) functionText = true;

  if (functionText) {
    ShowFunctionPanes();
    // The base class takes a writable char pointer and is given the full dotted name, so it gets a
    // copy of its own.
    std::string copy = display;
    return TAPLEditWin::OpenEditWindow(copy.data(), kind, shell);
  }
  if (mIsClassMember) mAttributes = uint8_t(task->GetMemberDetails(mName));

  // For an instance property the window name shrinks to the property alone; sup_fix assigns under
  // this name together with mInstanceRef.
  std::snprintf(mName, sizeof mName, "%.100s", shown.c_str());
  const uint8_t* block = held.empty() ? nullptr : held.data();
  // Any failure from here returns before the window is added to the shell.
  if (int rc = SetupArrayEtc(mName, block)) return rc;
  if (int rc = PopulateEditControls(mName)) return rc;
  if (mOwnTitle) RestoreDesktopPosition(mName);
  // The layout reads the client size, so it follows the restoring of the window position.
  LayoutArrayPanes();
  if (shell) shell->AddWindowToShell(this);
  FocusPrimaryControl();
  return 0;
}

int TAPLGeneralEditWin::SetupArrayEtc(const char* name, const uint8_t* value) {
  const bool taken = value != nullptr ? TakeCopy(value) : TakeEmptyVector();
  if (!taken) {
    Alert(Message("Could not edit %s - out of memory", name), kErrorTitle, kErrorBox);
    return 68;
  }
  // OpenEditWindow passes mName itself, and snprintf must not read from and write to the same
  // buffer.
  if (name != mName) std::snprintf(mName, sizeof mName, "%.100s", name);
  // The working copy has its own fields for the name and the modal state, separate from the
  // window's, so they are brought into line here and again before closing.
  ArrayWorkingCopy::mName = mName;
  ArrayWorkingCopy::mOpenedModal = TAPLEditWindowBase::mOpenedModal;
  if (!mIsInstanceEditor) SetEditTitle();
  mEditKind = kArrayEditKind;
  mWindowKind = int32_t(WindowKind::OtherObject);
  return 0;
}

int TAPLGeneralEditWin::PopulateEditControls(const char* name) {
  ShowArrayPanes(true);
  StatusHdr->Caption = AnsiString("");
  LabelTypeValue->Caption = AnsiString(TypeText().c_str());
  // A refused rank ends the opening before a grid or text view is set up for the value.
  if (int rc = CheckRank(name)) return rc;
  TakeFontFromContents();
  UpdateArrayDetails();
  LayoutArrayPanes();
  // Character arrays are edited as text and all other types in the grid. The type is read from the
  // working copy, so SetupArrayEtc must have run.
  if (kova::ide::block_type(mWorkArray) == ty::character) SetupRichEdit();
  else SetupGrid();
  RethinkGridDimensions();
  SetModifiedState(mArrayModified);
  RedrawStatusArea();
  return 0;
}

// The grid has precedence when both exist; if neither is visible the focus stays where it is.
void TAPLGeneralEditWin::FocusPrimaryControl() {
  if (ArrayGrid != nullptr && ArrayGrid->IsVisible()) {
    SwitchTarget(ArrayGrid);
  } else if (TAPLShellText::Contents->IsVisible()) {
    SwitchTarget(TAPLShellText::Contents);
  }
}

// --- The labels --------------------------------------------------------------------------------

void TAPLGeneralEditWin::RedrawStatusArea() {
  if (!IsArrayMode() || mWorkArray == nullptr) return;
  LabelTypeValue->Caption = AnsiString(TypeText().c_str());
  LabelRankValue->Caption = AnsiString(mRankText.c_str());
  LabelShape->Caption = AnsiString(mShapeLabel.c_str());
  LabelShapeValue->Caption = AnsiString(mShapeText.c_str());
  LabelShape->Visible = mShapeShown;
  LabelShapeValue->Visible = mShapeShown;
  LabelElement->Caption = AnsiString(mElementText.c_str());
  StatusHdr->Caption = AnsiString(mStatusText.c_str());
  ButtonElementEdit->Enabled = mElementEditEnabled;
  ButtonInsert->Enabled = mInsertDeleteEnabled;
  ButtonDelete->Enabled = mInsertDeleteEnabled;
  ButtonInstanceEdit->Enabled = mInstanceEditEnabled;
  // The captions set above change the widths of the labels, and the row is placed by those widths.
  LayoutArrayPanes();
}

void TAPLGeneralEditWin::SpecialFontCommand(CommandT command) {
  // The qualified call goes straight to the base editor and so passes by the array handling in
  // this class's ObeyCommand. The grid then picks up the new font.
  TAPLEditWin::ObeyCommand(command, nullptr);
  TakeFontFromContents();
}

void TAPLGeneralEditWin::ShowError(const std::string& text) { Alert(text, kErrorTitle, kErrorBox); }

void TAPLGeneralEditWin::OutOfMemory(const std::string& text) {
  Alert("Out of memory - " + text, kErrorTitle, kErrorBox);
}

// --- Commands ----------------------------------------------------------------------------------

bool TAPLGeneralEditWin::ObeyCommand(CommandT command, void* param) {
  if (!IsArrayMode()) return TAPLEditWin::ObeyCommand(command, param);
  // While a close is pending, commands are answered as handled, so nothing changes the array in
  // the meantime.
  if (ClosePending()) return true;
  if (command == CommandT(EditCommand::SaveTextFile)) {
    ExportArray();
    return true;
  }
  // The clipboard and imports (array_clipboard.cpp).
  if (command == cmd_Copy) {
    EditCopyItemClick(nullptr);
    return true;
  }
  if (command == cmd_Paste) {
    EditPasteItemClick(nullptr);
    return true;
  }
  if (command == CommandT(EditCommand::InsertTextFile)) {
    InserttextfileItemClick(nullptr);
    return true;
  }
  if (ObeyArrayMenuCommand(command)) return true;  // array_menus.cpp
  // The order matters: the array menus come first, then the grid, and what neither takes falls
  // through to fix and to the base editor.
  if (ArrayGrid != nullptr && ObeyGridCommand(command, param)) return true;
  // Text mode: the text view's own typing first, then the array's changes (a restructure).
  if (ArrayGrid == nullptr && command == kova::ide::grid_cmd::undo && !TAPLShellText::CanUndo() &&
      ArrayWorkingCopy::CanUndo()) {
    ArrayGridHost::EditUndoItemClick();
    return true;
  }
  if (command == CommandT(EditCommand::Fix)) {
    sup_fix();
    return true;
  }
  return TAPLEditWin::ObeyCommand(command, param);
}

void TAPLGeneralEditWin::FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                                           std::string& name) {
  if (ArrayCommandStatus(command, enabled, usesMark, mark, name)) return;  // array_menus.cpp
  if (IsArrayMode() && ArrayGrid != nullptr && command == kova::ide::grid_cmd::undo && !ClosePending()) {
    enabled = UndoEnabled();
    return;
  }
  // Matches the text-mode undo in ObeyCommand: the item is enabled when the array has a change to
  // undo, and otherwise the base class decides from its own state.
  if (IsArrayMode() && ArrayGrid == nullptr && command == kova::ide::grid_cmd::undo && !ClosePending() &&
      ArrayWorkingCopy::CanUndo()) {
    enabled = true;
    return;
  }
  TAPLEditWin::FindCommandStatus(command, enabled, usesMark, mark, name);
}

void TAPLGeneralEditWin::AcceptMsg(int msg, int arg, void* data) {
  if (mIsPreview) return;
  // The base class gets the message first, and the grid font is then read from the text view.
  TAPLEditWin::AcceptMsg(msg, arg, data);
  if (ShellMessage(msg) == ShellMessage::FontsChanged && IsArrayMode()) {
    TakeFontFromContents();
    RethinkGridDimensions();
  }
}

void TAPLGeneralEditWin::ContentsChange(TObject* sender) {
  if (!IsArrayMode()) {
    TAPLEditWin::ContentsChange(sender);
    return;
  }
  // Text mode: the view keeps its modified flag until the text is committed.
  TAPLShellText::ContentsChange(sender);
  // Typing marks the array as modified at once, although its text reaches the working copy only
  // with CommitEditText.
  if (TAPLShellText::Contents->Modified) SetArrayModified(true);
}

// --- Fixing, exporting, closing ----------------------------------------------------------------

int TAPLGeneralEditWin::sup_fix() {
  if (!IsArrayMode()) return TAPLEditWin::sup_fix();
  kova::apl_task* task = Task();
  if (!task) return -1;
  // An open cell edit must be closed and the text committed first, or the block sent to the task
  // would lack the latest typing. A cell that will not close stops the fix with -1.
  if (!CloseInplaceEdit()) return -1;
  CommitEditText();
  ArrayWorkingCopy::mOpenedModal = TAPLEditWindowBase::mOpenedModal;
  const std::string name = mName;
  const bool ofInstance = mIsInstanceProperty || mIsInstanceEditor;
  const int rc = FixWorkingCopy(TaskIsIdle(), [&](const uint8_t* block) {
    // A property is assigned to its instance through the object reference; any other name goes
    // with kNoObject.
    return task->AssignVariable(block, name.c_str(), ofInstance ? int(mInstanceRef) : kNoObject);
  });
  // After a failed assignment the window keeps its modified state, and neither the attributes nor
  // the broadcast are sent.
  if (rc != 0) return rc;
  SetModifiedState(false);
  if (mIsClassMember && mAttributesChanged) {
    task->SetMemberDetails(mName, mAttributes);
    mAttributesChanged = false;
  }
  if (mShell) mShell->BroadcastMsg(WindowKind::Any, ShellMessage::WorkspaceFixed, 0, this);
  return 0;
}

int TAPLGeneralEditWin::ExportArray() {
  kova::apl_task* task = Task();
  if (!task || mWorkArray == nullptr) return -1;
  // Export takes the working copy, not the value in the workspace, so unfixed changes are exported
  // too once they are committed.
  if (!CloseInplaceEdit()) return -1;
  CommitEditText();
  // The entries in the order of their export codes (ExportCodeForFilter).
  SaveDialog->Filter = AnsiString(
      "Text|*.txt|Unicode text (UTF-16)|*.txt|Unicode text (UTF-8)|*.txt|Comma-separated values|*.csv|"
      "Tab-separated values|*.txt|SYLK|*.slk|HTML|*.html");
  SaveDialog->FilterIndex = 1;
  SaveDialog->FileName = AnsiString((std::string(mName) + ".txt").c_str());
  if (!SaveDialog->Execute()) return -1;
  const std::string path = SaveDialog->FileName.c_str();
  // The filter index counts from 1 and picks the export code, so a new filter entry has to be
  // added in the matching position.
  return ExportWorkingCopy(
      int(SaveDialog->FilterIndex),
      [task](const uint8_t* block, int code, std::string& bytes, std::string& error) {
        char* out = nullptr;
        unsigned int length = 0;
        // The converter's message comes back in the options buffer.
        char options[kova::conv::message_size + 1] = {};
        const int rc = task->GetArrayExport(block, code, &out, &length, options);
        if (rc != 0) {
          error = options;
        } else if (out) {
          bytes.assign(out, length);
        }
        // The converter's output belongs to this function and is freed on success and failure
        // alike; free accepts a null pointer.
        std::free(out);
        return rc;
      },
      [&path](const std::string& bytes) {
        // Binary mode keeps the converted bytes as they are, without line-end translation, which
        // would spoil the UTF-16 form.
        std::ofstream file(path, std::ios::binary);
        file.write(bytes.data(), std::streamsize(bytes.size()));
        return bool(file);
      });
}

void TAPLGeneralEditWin::FormCloseQuery(TObject* sender, bool& canClose) {
  if (!IsArrayMode()) {
    TAPLEditWindowBase::FormCloseQuery(sender, canClose);
    return;
  }
  kova::apl_task* task = Task();
  // A preview, or a window without a task, leaves canClose as the caller set it.
  if (mIsPreview || !task) return;
  if (!CloseInplaceEdit()) {
    canClose = false;
    return;
  }
  CommitEditText();
  ArrayWorkingCopy::mName = mName;
  ArrayWorkingCopy::mAttributesChanged = mAttributesChanged;
  ArrayWorkingCopy::mOpenedModal = TAPLEditWindowBase::mOpenedModal;
  // The window is brought forward before the question, so the user sees which array it is about.
  if (mArrayModified || mAttributesChanged) {
    Show();
    Select();
  }
  // The working copy asks the question and decides; saving goes through sup_fix, the same route as
  // the Fix command.
  canClose = ArrayWorkingCopy::CloseQuery(
      task->ended(), TaskIsIdle(), [](const std::string& text, int buttons) { return Alert(text, kWarningTitle, buttons); },
      [this] { return sup_fix(); });
}

void TAPLGeneralEditWin::FormClose(TObject* sender, int& action) {
  // Read before the grid is reset and the copy released, because the answer is needed again at the
  // end.
  const bool keep = IsArrayMode() && ArrayWorkingCopy::mIsElementEditor;
  if (IsArrayMode()) {
    ResetGrid();
    // An element editor keeps its copy, compacted, for the editor that opened it.
    if (keep) {
      ClearGridUndo();
      RebuildNest();
    } else {
      ArrayWorkingCopy::Release();
    }
  }
  TAPLEditWin::FormClose(sender, action);
  // Set after the base class has had its say on action. Hiding instead of closing keeps the window
  // object, and with it the edited copy, for the editor that opened it.
  if (keep) action = caHide;
}

// Installs the hooks through which editors are made and started, so it has to run before the first
// one is opened by way of them.
void RegisterGeneralEditor() {
  TAPLEditWindowBase::sMakeEditor = [] {
    return static_cast<TAPLEditWindowBase*>(new TAPLGeneralEditWin(nullptr));
  };
  APLShell::sStartEditor = &TAPLEditWindowBase::StartEditor;
}
