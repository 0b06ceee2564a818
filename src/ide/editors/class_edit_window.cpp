// The class and instance editor window (see the header); its commands and menus are in
// class_commands.cpp.
#include "ide/editors/class_edit_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/byte_order.h"
#include "session/front_end_access.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "ide/editors/class_commands.h"
#include "ide/editors/class_summary.h"
#include "ide/shell/app.h"
#include "ide/shell/session_win.h"
#include "ide/shell/shell.h"
#include "ide/shell/shell_popup.h"
#include "marshal/marshal.h"
#include "platform/resource_records.h"
#include "platform/resources.h"
#include "platform/stream.h"
#include "widgets/controls/application.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/menus.h"
#include "widgets/controls/screen.h"
#include "widgets/controls/splitter.h"
#include "widgets/controls/tree_view.h"
#include "widgets/text/line_number_gutter.h"

namespace {

constexpr int kErrorBox = 65;
constexpr const char* kErrorTitle = "KOVA Error";
// GetSymbolType's result is cut to its low seven bits before any comparison, so the top bit does
// not disturb the kind: 0x90 becomes 0x10, which is 16, kKindClass.
constexpr int kSymbolKindMask = 0x7F;
constexpr int kKindUndefined = 15, kKindClass = 16;
constexpr int kMemberProperty = 2, kMemberFunction = 3, kMemberOperator = 4, kMemberConstructor = 10;
// Columns of the member table, the layout GetClassMemberList returns and mMemberList copies. They
// must match that table, since PopulateTree reads names, definers and attributes by these numbers
// alone.
constexpr uint32_t kNameColumn = 0, kClassColumn = 1, kAttributeColumn = 3, kReadOnlyColumn = 4;
constexpr int kClassWideBit = 2;
constexpr uint8_t kExternalFlag = 0x20;
constexpr size_t kNameLimit = 100;
constexpr size_t kDescriptionLimit = 500;
// Colours carry blue in the high byte and red in the low one. The instance tree's 0xE0FFFF is
// therefore full red and green with slightly less blue, a pale yellow.
constexpr uint32_t kBlue = 0xFF0000, kBlack = 0;
constexpr uint32_t kInstanceTreeColour = 0xE0FFFF;
constexpr int kBusyCursor = 10, kNormalCursor = 0;
constexpr int kTreeWidth = 160, kHandleWidth = 4, kTreeMinimum = 40;
constexpr int kEditKindFunction = 0, kEditKindMethod = 3, kEditKindSummary = 1;

constexpr const char* kPropertiesCaption = "Properties";
constexpr const char* kInstancePropertiesCaption = "Instance Properties";
constexpr const char* kMethodsCaption = "Methods";
constexpr const char* kExternalCaption = "External Methods";
constexpr const char* kConstructorCaption = "Constructor";
constexpr const char* kClasswideCaption = "Classwide Properties";

// The item list is kept once in class_edit_items.def and expanded by redefining KOVA_CLASS_ITEM:
// here into fields, and in the constructor into the making of the items and the copying of their
// pointers. An entry added there reaches all three, but the window class needs a field of the same
// name.
struct SharedClassItems {
#define KOVA_CLASS_ITEM(field, caption, command, number) TMenuItem* field = nullptr;
#include "ide/editors/class_edit_items.def"
};
SharedClassItems sClassItems;
bool sClassFirstTime = true;
bool sClassMenusOk = false;

// Turns display text into the workspace's encoding, byte for byte, so the length stays the same
// and a name cut to kNameLimit in one encoding is also within it in the other. Lookup relies on
// this form, as symbols are searched by internal bytes.
std::string Internal(const std::string& display) {
  std::string out;
  for (char c : display) out += char(kova::fontin(uint8_t(c)));
  return out;
}

std::string Display(const std::string& internal) {
  std::string out;
  for (char c : internal) out += char(kova::fontout(uint8_t(c)));
  return out;
}

// Fits a format with a single %s: the buffer holds the whole format plus the whole argument, which
// is more than the result needs. A second conversion in the format would read an argument that is
// not passed.
std::string Format(const char* format, const std::string& a) {
  std::vector<char> out(std::strlen(format) + a.size() + 8);
  std::snprintf(out.data(), out.size(), format, a.c_str());
  return out.data();
}

int Alert(const std::string& text) { return TApplication::MessageBox(text.c_str(), kErrorTitle, kErrorBox); }

// A null task gives 0, the same as a name that is not found, and KindOf turns 0 into
// kKindUndefined without touching the task. Callers may therefore chain the two before they have
// checked the task.
kova::symbol_ref Lookup(kova::apl_task* task, const std::string& display) {
  if (!task) return 0;
  const std::string internal = Internal(display);
  return task->FindSymbol(reinterpret_cast<const uint8_t*>(internal.data()), internal.size());
}

int KindOf(kova::apl_task* task, kova::symbol_ref symbol) {
  return symbol ? (task->GetSymbolType(symbol) & kSymbolKindMask) : kKindUndefined;
}

// A cell that cannot be read counts as 0, so for PopulateTree such a property is neither read-only
// nor class-wide.
int MatrixInteger(const uint8_t* table, uint32_t row, uint32_t column) {
  int32_t v = 0;
  return kova::get_matrix_integer(table, &v, row, column) == kova::mcode::ok ? int(v) : 0;
}

}  // namespace

TAPLClassOrGeneralEditWin::TAPLClassOrGeneralEditWin(TComponent* owner)
    : TAPLGeneralEditWin(owner, kClassEditWindowID) {
  // The menu items are made once, by the first window, and shared by every later one. The
  // first-time flag drops before the making and sClassMenusOk rises after it, so if the making
  // throws, later windows fail with a clear exception instead of using half-made items.
  if (sClassFirstTime) {
    sClassFirstTime = false;
#define KOVA_CLASS_ITEM(field, caption, command, number) \
  sClassItems.field = new TMenuItem(nullptr, number);    \
  sClassItems.field->Caption = AnsiString(caption);
#include "ide/editors/class_edit_items.def"
    sClassMenusOk = true;
  } else if (!sClassMenusOk) {
    throw LException(err_NilPointer, "the shared class editor items could not be made");
  }
#define KOVA_CLASS_ITEM(field, caption, command, number) field = sClassItems.field;
#include "ide/editors/class_edit_items.def"

  // The member tree and its handle on the left of the editing area.
  TreeViewObjects = new TTreeView(this);
  TreeViewObjects->Parent = this;
  TreeViewObjects->SetPaneID(kClassTreeID);
  {
    // The handle's constructor reads its description from a stream, so the pane record is written
    // into a memory stream and the marker set back to 0 before it is read. sDefaultView is pointed
    // at this form for that moment, to make the handle its child, and then put back for whoever
    // else is building panes.
    SPaneInfo info;
    info.paneID = kClassTreeHandleID;
    info.left = int16_t(kTreeWidth);
    info.top = 0;
    info.width = kHandleWidth;
    info.height = 100;
    info.bindings = {false, true, false, true};
    LDataStream s;
    WritePaneInfo(s, info);
    s.SetMarker(0);
    LView* const saved = LPane::sDefaultView;
    LPane::sDefaultView = this;
    auto* handle = new CResizeHandle(&s);
    LPane::sDefaultView = saved;
    handle->FinishCreate();
  }
  // Both panes are fetched again by ID and checked, because the layout and resize code below uses
  // the pointers without testing them.
  TreeViewObjects = dynamic_cast<TTreeView*>(FindPaneByID(kClassTreeID));
  TreeResizeHandle = dynamic_cast<CResizeHandle*>(FindPaneByID(kClassTreeHandleID));
  if (!TreeViewObjects || !TreeResizeHandle)
    throw LException(err_NilPointer, "the class editor's member tree or its handle is missing");
  LayoutClassPanes();
  TreeResizeHandle->AddPane(TreeViewObjects, false, true, kTreeMinimum);
  TreeResizeHandle->AddPane(StatusHdr, false, true, 0);
  if (FramePane) TreeResizeHandle->AddPane(FramePane, true, true, kTreeMinimum);
  TreeResizeHandle->AddPane(TabControl, true, true, 0);
  TreeViewObjects->OnChange = TTVChangedEvent(this, &TAPLClassOrGeneralEditWin::TreeViewObjectsChange);
  // The popup menu is optional: without its MENU resource the tree simply has none. It is made
  // without an owner, so the destructor has to delete it.
  if (LResourceStore::Application().Find(FourCC("MENU"), kClassPopupMenuID)) {
    ClassPopupMenu = new TPopupMenu(nullptr, kClassPopupMenuID);
    ClassPopupMenu->Caption = AnsiString("");
    ClassPopupMenu->OnPopup = TNotifyEvent(this, &TAPLClassOrGeneralEditWin::ClassPopupMenuPopup);
    TreeViewObjects->PopupMenu = ClassPopupMenu;
  }
  if (MainForm) TreeViewObjects->Font = *MainForm->GetAPLDialogFont();
  OnCloseQuery = TCloseQueryEvent(this, &TAPLClassOrGeneralEditWin::ClassFormCloseQuery);
  OnClose = TCloseEvent(this, &TAPLClassOrGeneralEditWin::ClassFormClose);
  // The handler already installed is kept and called after mEditAreaLeft is brought up to date, so
  // that it runs with the tree's present edge. Replacing it outright would lose the base window's
  // own resizing.
  auto resized = OnResize;
  OnResize = [this, resized](TObject* sender) {
    mEditAreaLeft = TreeEdge();
    if (resized) resized(sender);
  };

  mOwnTitle = false;  // the window keeps its class title and its place under the class name
  StatusHdr->Caption = AnsiString("");
  if (is_packaged_ws) return;
  SetModifiedState(false);
  Contents->SetRedraw(true);
  Contents->Clear();
  Contents->Hide();
  mWindowKind = int32_t(WindowKind::ClassEditor);
  SwitchTarget(TreeViewObjects);
}

TAPLClassOrGeneralEditWin::~TAPLClassOrGeneralEditWin() {
  // The tree lets go of the menu before the menu is deleted, because the tree itself is destroyed
  // later and would otherwise hold a dangling pointer until then.
  if (TreeViewObjects) TreeViewObjects->PopupMenu = nullptr;
  delete ClassPopupMenu;
}

// The x position, relative to the form, where the editing area starts. Taking the form's location
// from the handle's cancels the form's own offset: after LayoutClassPanes the handle is at 160, so
// the result is 160 + 4 = 164. Dragging the handle changes it, which is why it is measured and not
// remembered.
int TAPLClassOrGeneralEditWin::TreeEdge() const {
  SPoint32 at;
  TreeResizeHandle->GetFrameLocation(at);
  SPoint32 form;
  const_cast<TAPLClassOrGeneralEditWin*>(this)->GetFrameLocation(form);
  return int(at.h - form.h) + kHandleWidth;
}

// Places tree, handle and editing frame side by side. With a frame 600 wide the editing part
// starts at 164 and is 600 - 164 = 436 wide; in a frame of 180 the remainder would be 16, so the
// minimum of 40 applies. Without a frame the size stays zero and the height falls back to 20.
void TAPLClassOrGeneralEditWin::LayoutClassPanes() {
  auto* frame = dynamic_cast<LView*>(FramePane);
  SDimension16 size{};
  if (frame) frame->GetFrameSize(size);
  const int height = std::max<int>(size.height, 20);
  TreeViewObjects->PlaceInSuperFrameAt(0, 0, false);
  TreeViewObjects->ResizeFrameTo(int16_t(kTreeWidth), int16_t(height), false);
  TreeViewObjects->SetFrameBinding({true, true, false, true});
  TreeResizeHandle->PlaceInSuperFrameAt(kTreeWidth, 0, false);
  TreeResizeHandle->ResizeFrameTo(int16_t(kHandleWidth), int16_t(height), false);
  if (frame) {
    const int left = kTreeWidth + kHandleWidth;
    frame->PlaceInSuperFrameAt(left, 0, false);
    frame->ResizeFrameTo(int16_t(std::max<int>(size.width - left, 40)), int16_t(height), false);
  }
  mEditAreaLeft = kTreeWidth + kHandleWidth;
}

// The edge is measured before the base class draws, as the user may have moved the handle since
// the last time.
void TAPLClassOrGeneralEditWin::RedrawStatusArea() {
  mEditAreaLeft = TreeEdge();
  TAPLGeneralEditWin::RedrawStatusArea();
  TreeViewObjects->Refresh();
  TreeResizeHandle->Refresh();
}

// Asked when the form closes and also by TreeViewObjectsChangeSub before the selection leaves a
// row, so a refusal here keeps the user on the current member as well as in the window.
void TAPLClassOrGeneralEditWin::ClassFormCloseQuery(TObject* sender, bool& canClose) {
  // The summary and an external method's description are text: only a changed scope asks.
  if (mSummaryShown || mExternalShown || mMemberName.empty()) TAPLEditWindowBase::FormCloseQuery(sender, canClose);
  else TAPLGeneralEditWin::FormCloseQuery(sender, canClose);
}

void TAPLClassOrGeneralEditWin::ClassFormClose(TObject* sender, int& action) {
  // The window's place is kept under the class's name (an instance editor keeps none).
  if (!mIsInstanceEditor && !mEditedClass.empty()) SaveDesktopPosition(mEditedClass.c_str());
  TAPLGeneralEditWin::FormClose(sender, action);
}

// Gives the class's fix stamp, which AcceptMsg compares with the stored one to notice changes. The
// fallback packs the calendar time into two integers: 15 March 2024, 14:30:05 becomes date
// 20240315 and time (14 * 60 + 30) * 60 + 5 = 52205. Both are 0 when there is no task or no time
// was filled in.
void TAPLClassOrGeneralEditWin::ClassStamp(int& date, int& time) {
  date = time = 0;
  kova::apl_task* task = Task();
  if (!task) return;
  task->GetFixTime(mEditedClass.c_str(), &date, &time);
  if (date != 0 || time != 0) return;
  // A class's name carries no stamp of its own: its text's fix time stands for it.
  char* text = nullptr;
  int length = 0;
  kova::calendar_time t{};
  task->GetObject(mEditedClass.c_str(), 0, &text, &length, &t);
  date = t.year * 10000 + t.month * 100 + t.day;
  time = (t.hour * 60 + t.minute) * 60 + t.second;
}

bool TAPLClassOrGeneralEditWin::MemberListChanged() {
  kova::apl_task* task = Task();
  const kova::array_ref list = task && mClassSym ? task->GetClassMemberList(mClassSym) : 0;
  const uint8_t* bytes = list ? task->ArrayBytes(list) : nullptr;
  // With one side absent there is nothing to compare byte by byte: the list has changed if the
  // other side exists, and is unchanged when both are absent.
  if (!bytes || !mMemberList) return bytes != nullptr || mMemberList != nullptr;
  // The word at offset 4 is the array's length in bytes, header included, as PopulateTree copies
  // exactly that many from its start. Lengths are compared first so that memcmp never runs past
  // the shorter of the two.
  const uint32_t length = kova::rd32(bytes + 4);
  return length != kova::rd32(mMemberList + 4) || std::memcmp(bytes, mMemberList, length) != 0;
}

std::string TAPLClassOrGeneralEditWin::EditedName() const {
  return mIsInstanceEditor ? mInstanceName : mEditedClass;
}

void TAPLClassOrGeneralEditWin::Retitle() {
  if (mIsInstanceEditor) return;  // an instance editor keeps its own title
  const std::string title = "Edit " + WorkspaceName() + ": Class " + mEditedClass;
  SetWindowTitle(title.c_str());
}

// --- Opening -------------------------------------------------------------------------------------

int TAPLClassOrGeneralEditWin::OpenClassEditWindow(char* name, APLShell* shell) {
  mShell = shell;
  mEditedClass = name ? name : "";
  if (mEditedClass.size() > kNameLimit) mEditedClass.resize(kNameLimit);
  const std::string internal = Internal(mEditedClass);
  if (!kova::check_valid_name_for_symbol(internal.c_str(), 0)) {
    Alert(Format("Could not open %s - invalid name", mEditedClass));
    return 112;
  }
  kova::apl_task* task = Task();
  if (!task) return 68;
  mClassSym = Lookup(task, mEditedClass);
  int kind = KindOf(task, mClassSym);
  if (kind == kKindUndefined) {
    auto& ask = class_dialog_hooks().askCreateClass;
    // With no dialog registered the answer is 120, the code for Cancel, so the opening ends
    // quietly.
    const int created = ask ? ask(shell, mEditedClass.c_str()) : 120;
    if (created != 0) return created;
    // The symbol and its kind are read again, since the values from before the dialog describe a
    // name that was still undefined.
    mClassSym = Lookup(task, mEditedClass);
    kind = KindOf(task, mClassSym);
  }
  if (kind != kKindClass) {
    Alert(Format("Cannot edit - %s is not a class definition", mEditedClass));
    return 12;
  }
  std::snprintf(mName, sizeof mName, "%s", mEditedClass.c_str());
  const int rc = PopulateTree();
  SelectAndShow(GetFirstTreeNode());
  ClassStamp(mFixDate, mFixTime);
  Retitle();
  RestoreDesktopPosition(mEditedClass.c_str());
  // Only a filled window is registered: after a failure the caller deletes it, and the shell would
  // be left with a pointer to a dead window.
  if (rc == 0 && shell) shell->AddWindowToShell(this);
  return rc;
}

int TAPLClassOrGeneralEditWin::OpenInstanceEditWindow(char* instanceName, char* className, long instance,
                                                      APLShell* shell) {
  mShell = shell;
  // Set before anything is filled, because PopulateTree, the summary, the title and the closing
  // code all branch on it.
  mIsInstanceEditor = true;
  TreeViewObjects->Color = TColor(kInstanceTreeColour);
  AttributesMenu->Enabled = false;
  mInstanceName = instanceName ? instanceName : "";
  mEditedClass = className ? className : "";
  if (mEditedClass.size() > kNameLimit) mEditedClass.resize(kNameLimit);
  kova::apl_task* task = Task();
  mClassSym = Lookup(task, mEditedClass);
  if (!task || KindOf(task, mClassSym) != kKindClass) {
    Alert(Format("Cannot edit - %s is not a class definition", mEditedClass));
    return 12;
  }
  mInstanceRef = uint32_t(instance);
  std::snprintf(mName, sizeof mName, "%s", mEditedClass.c_str());
  PopulateTree();
  SelectAndShow(GetFirstTreeNode());
  ClassStamp(mFixDate, mFixTime);
  const std::string title = "Edit " + mInstanceName + ": (Instance of " + mEditedClass + ")";
  SetWindowTitle(title.c_str());
  if (shell) shell->AddWindowToShell(this);
  return 0;
}

// --- The tree ------------------------------------------------------------------------------------

TTreeNode* TAPLClassOrGeneralEditWin::AddGroup(TTreeNode*& group, const char* caption) {
  if (!group) group = TreeViewObjects->Add(nullptr, AnsiString(caption));
  return group;
}

// Rebuilds the tree from a fresh member list and keeps a copy of that list for MemberListChanged.
// Returns 0, or 112 when the class or its list cannot be had; by then the old nodes are already
// gone. It leaves nothing selected, so callers choose a row afterwards.
int TAPLClassOrGeneralEditWin::PopulateTree() {
  // Filling the tree moves its selection: none of that is the user's choice.
  struct selecting_pass {
    bool& flag;
    bool was;
    explicit selecting_pass(bool& f) : flag(f), was(f) { flag = true; }
    ~selecting_pass() { flag = was; }
  } pass(mSelecting);
  TreeViewObjects->ClearNodes();
  // ClearNodes destroys the rows these pointers refer to. Left as they were, AddGroup would hang
  // new members under a dead node.
  mPropertiesNode = mMethodsNode = mExternalNode = mConstructorNode = mClasswideNode = nullptr;
  mSelectedNode = nullptr;
  kova::apl_task* task = Task();
  mClassSym = Lookup(task, mEditedClass);
  // This also covers a missing task, because Lookup then gives 0; the task is used without a test
  // further down.
  if (!mClassSym) {
    Alert("Class not found");
    return 112;
  }
  const kova::array_ref list = task->GetClassMemberList(mClassSym);
  const uint8_t* bytes = list ? task->ArrayBytes(list) : nullptr;
  if (!bytes) {
    Alert(Format("Could not find class members of %s - WS FULL or not a valid class", mEditedClass));
    return 112;
  }
  // The list lives in the workspace's free space: the window's own copy is taken at once.
  const uint32_t length = kova::rd32(bytes + 4);
  std::free(mMemberList);
  mMemberList = static_cast<uint8_t*>(std::malloc(length));
  if (!mMemberList) return 112;
  std::memcpy(mMemberList, bytes, length);
  const uint8_t* table = mMemberList;
  const uint32_t rows = kova::member_table_rows(table);
  for (uint32_t r = 0; r < rows; ++r) {
    const std::string definer = Display(kova::member_table_text(table, r, kClassColumn));
    // The loop ends at the first inherited row instead of skipping it, so it depends on the
    // class's own members standing first in the table. An instance editor reads on, because an
    // instance has the inherited properties too.
    if (!mIsInstanceEditor && definer != mEditedClass) break;  // the class's own members only
    const std::string member = Display(kova::member_table_text(table, r, kNameColumn));
    TTreeNode* group = nullptr;
    switch (kova::member_table_kind(table, r)) {
      case kMemberProperty:
        if (!mIsInstanceEditor) {
          group = AddGroup(mPropertiesNode, kPropertiesCaption);
        } else if (MatrixInteger(table, r, kReadOnlyColumn) != 1) {
          group = (MatrixInteger(table, r, kAttributeColumn) & kClassWideBit)
                      ? AddGroup(mClasswideNode, kClasswideCaption)
                      : AddGroup(mPropertiesNode, kInstancePropertiesCaption);
        }
        break;
      case kMemberFunction: {
        if (mIsInstanceEditor) break;
        kova::name_information info;
        // Only the name's own information tells an external method from an ordinary one. If it
        // cannot be had, the member is left out of the tree and not put in a guessed group.
        if (task->GetNameInformation((mEditedClass + "." + member).c_str(), &info) != 0) break;
        group = (info.flags & kExternalFlag) ? AddGroup(mExternalNode, kExternalCaption)
                                             : AddGroup(mMethodsNode, kMethodsCaption);
        break;
      }
      case kMemberOperator:
        if (!mIsInstanceEditor) group = AddGroup(mMethodsNode, kMethodsCaption);
        break;
      case kMemberConstructor:
        if (!mIsInstanceEditor) group = AddGroup(mConstructorNode, kConstructorCaption);
        break;
      default:
        break;
    }
    // Each member goes in front of its siblings, so the order here means nothing; SortByText sets
    // the final one after the loop.
    if (group) TreeViewObjects->AddChildFirst(group, AnsiString(member.c_str()));
  }
  TreeViewObjects->SortByText();
  return 0;
}

// The flag silences the event that assigning Selected may raise, and the explicit call then runs
// the handler exactly once. If the caller already holds mSelecting, that call returns at once and
// nothing is shown.
void TAPLClassOrGeneralEditWin::SelectAndShow(TTreeNode* node) {
  // The tree may hold the node selected already (its first row after a fill): the change
  // handler runs for it all the same.
  const bool was = mSelecting;
  mSelecting = true;
  TreeViewObjects->Selected = node;
  mSelecting = was;
  TreeViewObjectsChange(TreeViewObjects, node);
}

TTreeNode* TAPLClassOrGeneralEditWin::FindNamedNode(const AnsiString& text) {
  // Rows without a parent are group captions and are passed over, so a member named "Methods" is
  // found and not the group.
  for (TTreeNode* n = TreeViewObjects->GetFirstNode(); n; n = n->GetNext())
    if (n->Parent && n->Text == text) return n;
  return nullptr;
}

TTreeNode* TAPLClassOrGeneralEditWin::GetFirstTreeNode() { return TreeViewObjects->GetFirstNode(); }

bool TAPLClassOrGeneralEditWin::InGroup(const TTreeNode* node, const TTreeNode* group) const {
  return node && group && node->Parent == group;
}

void TAPLClassOrGeneralEditWin::HideContents() {
  Contents->SetRedraw(true);
  Contents->Clear();
  SetModifiedState(false);
  Contents->Hide();
}

void TAPLClassOrGeneralEditWin::TreeViewObjectsChange(TObject*, TTreeNode* node) {
  if (mSelecting) return;
  TreeViewObjectsChangeSub(node);
}

// Moves the editing area to the row given. It first asks whether the present member may be left,
// then shows the summary, an external method or an editable member, and only then records the row
// in mSelectedNode. Redraw is held off throughout and put back to its earlier state on both ways
// out.
void TAPLClassOrGeneralEditWin::TreeViewObjectsChangeSub(TTreeNode* node) {
  const bool redraw = Contents->SetRedraw(false);
  const bool treeHadFocus = LCommander::GetTarget() == static_cast<LCommander*>(TreeViewObjects);
  bool canLeave = true;
  ClassFormCloseQuery(this, canLeave);
  if (!canLeave) {
    TTreeNode* previous = nullptr;
    // mSelectedNode is only compared with the rows really in the tree and never followed, so a
    // pointer to a row that no longer exists selects nothing.
    for (TTreeNode* n = TreeViewObjects->GetFirstNode(); n; n = n->GetNext())
      if (n == mSelectedNode) previous = n;
    mSelecting = true;
    TreeViewObjects->Selected = previous;
    mSelecting = false;
    Contents->SetRedraw(redraw);
    return;
  }
  mAttributesChanged = false;
  ClearUndo();
  if (!node) {
    ShowClassSummary();
  } else if (node->HasChildren || !node->Parent) {
    ShowClassSummary();
    mSummaryShown = true;
  } else if (node->Parent == mExternalNode) {
    ShowExternalMethod(mEditedClass.c_str(), node->Text.c_str());
  } else {
    mMemberName = mEditedClass + "." + node->Text.c_str();
    // The summary and external views leave the text read-only, so it is unlocked before a member
    // is opened.
    Contents->ReadOnly = false;
    if (FramePane) FramePane->Show();
    const bool property = node->Parent == mPropertiesNode || node->Parent == mClasswideNode;
    ShowSelectedMember(property);
    // Set after ShowSelectedMember, which resets the kind to Any before it opens the member.
    mWindowKind = int32_t(property ? WindowKind::OtherObject : WindowKind::FunctionText);
  }
  if (node && !(node->HasChildren || !node->Parent)) Retitle();
  mSelectedNode = node;
  Contents->SetRedraw(redraw);
  if (redraw) Contents->Refresh();
  if (Contents->IsVisible() && mEditKind != kEditKindFunction && mEditKind != kEditKindMethod) {
    Contents->SelStart = 0;
    Contents->SelLength = 0;
  }
  // If the user was moving through the tree, the focus goes back there, so the arrow keys keep
  // working on the tree after a member has been opened.
  if (treeHadFocus) SwitchTarget(TreeViewObjects);
  if (Contents->IsVisible()) Contents->ScrollImageTo(0, 0, false);
}

// --- The editing area ------------------------------------------------------------------------

void TAPLClassOrGeneralEditWin::ShowSelectedMember(bool property) {
  mWindowKind = int32_t(WindowKind::Any);
  mSummaryShown = mExternalShown = false;
  TabControl->Visible = false;
  // The previous member's array copy is dropped before the next is opened, and its modified mark
  // with it, so that changes are not taken to belong to the new member.
  ArrayWorkingCopy::Release();
  mArrayModified = false;
  ResetEditor();
  LineNumbers->ShowLineNumbers(true);
  // OpenEditWindow takes a writable buffer, so it gets a local copy and mMemberName stays as it
  // is.
  std::string name = mMemberName;
  OpenEditWindow(name.data(), property ? kArrayEditKind : 0, mShell);
  SetModifiedState(false);
}

void TAPLClassOrGeneralEditWin::ShowClassSummary() {
  // Moving from one group row to another keeps the text already there. A caller that needs it
  // written again, as AcceptMsg does, must clear mSummaryShown first.
  if (mSummaryShown) return;
  ResetEditor();
  TabControl->Visible = false;
  for (TControl* c : std::initializer_list<TControl*>{LabelType, LabelTypeValue, LabelRank, LabelRankValue, LabelShape,
                                                      LabelShapeValue, ButtonChange, LabelElement, ButtonElementEdit,
                                                      ButtonInsert, ButtonDelete, ButtonInstanceEdit})
    c->Visible = false;
  if (FramePane) FramePane->Show();
  Contents->Show();
  LineNumbers->ShowLineNumbers(false);
  Contents->ReadOnly = true;
  const bool redraw = Contents->SetRedraw(false);
  // An empty member name makes ClassFormCloseQuery use the base check for text that cannot be
  // edited, and mName goes back to the class itself.
  mMemberName.clear();
  std::snprintf(mName, sizeof mName, "%s", mEditedClass.c_str());
  ArrayWorkingCopy::Release();
  mArrayModified = false;
  mEditKind = kEditKindSummary;
  mWindowKind = int32_t(WindowKind::ClassEditor);
  Contents->Clear();
  if (!mIsInstanceEditor) {
    OutputClassDetails(this, mClassSym, mEditedClass.c_str());
    StatusHdr->Caption = AnsiString("Class");
  } else {
    StatusHdr->Caption = AnsiString("");
  }
  StatusHdr->Font->Color = TColor(kBlack);
  Contents->SetRedraw(redraw);
  Contents->ReadOnly = true;
  SetModifiedState(false);
  Contents->Modified = false;
  if (redraw) Contents->Refresh();
}

void TAPLClassOrGeneralEditWin::ShowExternalMethod(const char* className, const char* member) {
  mSummaryShown = false;
  mExternalShown = true;
  Contents->ReadOnly = true;
  mEditKind = kEditKindSummary;
  mWindowKind = int32_t(WindowKind::OtherObject);
  mMemberName = std::string(className) + "." + member;
  std::snprintf(mName, sizeof mName, "%s", mMemberName.c_str());
  kova::apl_task* task = Task();
  mAttributes = uint8_t(task->GetMemberDetails(mMemberName.c_str()));
  mAttributesChanged = false;
  char* text = nullptr;
  int length = 0;
  std::string description;
  // A result of -1 gives a fixed description. Otherwise it is whatever follows the first comment
  // sign, turned into display encoding and cut at 500 characters: "R←F X ⍝ adds tax" gives " adds
  // tax", with its leading blank. Text without the sign gives an empty description.
  if (task->GetObject(mMemberName.c_str(), 0, &text, &length, nullptr) == -1) {
    description = "External method";
  } else if (text) {
    const char* end = text + length;
    const char* lamp = std::find(static_cast<const char*>(text), end, char(kova::ch::lamp));
    if (lamp != end) {
      for (const char* p = lamp + 1; p < end && description.size() < kDescriptionLimit; ++p)
        description += char(kova::fontout(uint8_t(*p)));
    }
  }
  ResetEditor();
  TabControl->Visible = false;
  if (FramePane) FramePane->Show();
  Contents->Clear();
  OutputText(mMemberName.c_str(), kBlue);
  OutputText("\r\n", kBlack);
  OutputText(description.c_str(), kBlack);
  LineNumbers->ShowLineNumbers(false);
  Contents->Show();
  StatusHdr->Caption = AnsiString("External fn");
  StatusHdr->Font->Color = TColor(kBlack);
  SetModifiedState(false);
  Contents->Modified = false;
}

// --- Messages ------------------------------------------------------------------------------------

void TAPLClassOrGeneralEditWin::AcceptMsg(int msg, int arg, void* data) {
  if (mIsPreview) return;
  switch (ShellMessage(msg)) {
    case ShellMessage::TaskBusy:
      if (Screen) Screen->Cursor = kBusyCursor;
      Contents->Disable();
      LineNumbers->Disable();
      TreeViewObjects->Disable();
      return;
    case ShellMessage::EditorSettingsChanged:
      if (mExternalShown) return;
      if (mSummaryShown || mMemberName.empty()) {
        // The flag is lowered so that ShowClassSummary really writes the text again with the new
        // settings, then raised to mark the summary as showing.
        mSummaryShown = false;
        ShowClassSummary();
        mSummaryShown = true;
        return;
      }
      TAPLGeneralEditWin::AcceptMsg(msg, arg, data);
      return;
    case ShellMessage::WorkspaceNameChanged:
      Retitle();
      return;
    case ShellMessage::AwaitingInput:
    case ShellMessage::WorkspaceFixed:
      break;
    default:
      TAPLGeneralEditWin::AcceptMsg(msg, arg, data);
      return;
  }
  kova::apl_task* task = Task();
  if (!task) return;
  const kova::symbol_ref symbol = Lookup(task, mEditedClass);
  // The class has been erased from the workspace. The window closes without asking, as there is no
  // class left to save to, though its position is still kept.
  if (!symbol || KindOf(task, symbol) == kKindUndefined) {
    int action = caFree;
    ClassFormClose(this, action);
    TForm::Release();
    return;
  }
  // The sender of a fix passes itself as data, which tells this window's own save from one made
  // elsewhere.
  const bool ownFix = ShellMessage(msg) == ShellMessage::WorkspaceFixed && data == this;
  mClassSym = symbol;
  int date = 0, time = 0;
  ClassStamp(date, time);
  // Members come and go within one tick of the clock: a changed list counts as a new fix.
  if (date != mFixDate || time != mFixTime || ownFix || MemberListChanged()) {
    mSummaryShown = false;
    // Unsaved work blocks the refill. The stored stamps are left old as well, so the difference is
    // still seen at the next message and the tree catches up once the edits are gone.
    if (!GetModifiedState() && !mAttributesChanged) {
      mFixDate = date;
      mFixTime = time;
      std::string text;
      int level = 1;
      if (TTreeNode* selected = TreeViewObjects->Selected) {
        text = selected->Text.c_str();
        level = selected->Level;
      }
      bool refill = true;
      // After its own save the window follows the name just fixed: mName "Account.Deposit" gives
      // "Deposit". If that row is already selected the tree stays as it is; if the member is new
      // or renamed, the tree is filled again and the new row looked for.
      if (ownFix) {
        const std::string edited = mName;
        const size_t dot = edited.rfind('.');
        const std::string fixed = dot == std::string::npos ? edited : edited.substr(dot + 1);
        if (fixed == text) refill = false;
        else text = fixed;
      }
      if (refill) {
        mSelecting = true;
        PopulateTree();
        TTreeNode* found = nullptr;
        // Text alone is not enough: a member may be called "Properties" like its group. Groups are
        // at level 0 and members at level 1, so both must match.
        for (TTreeNode* n = TreeViewObjects->GetFirstNode(); n && !found; n = n->GetNext())
          if (n->Text == AnsiString(text.c_str()) && n->Level == level) found = n;
        if (found) {
          TreeViewObjects->Selected = found;
          mSelectedNode = found;
          if (found->Level == 0) {
            mSummaryShown = false;
            ShowClassSummary();
            mSummaryShown = true;
          } else if (ownFix) {
            mMemberName = mEditedClass + "." + text;
          }
        }
        // Lowered before SelectAndShow, which would show nothing while the flag is up. That call
        // covers a row that has disappeared, for example when its member was erased.
        mSelecting = false;
        if (!found) SelectAndShow(GetFirstTreeNode());
      }
    }
  }
  Enable();
  Contents->Enable();
  LineNumbers->Enable();
  TreeViewObjects->Enable();
  if (Screen) Screen->Cursor = kNormalCursor;
}

// --- Opening from the task and the array editor ----------------------------------------------

int OpenClassEditor(APLShell* shell, const char* name, int option) {
  if (!shell || !name) return 68;
  const int open = shell->FindNamedEditWindow(name);
  if (open >= 0) {
    shell->ActivateWindow(open, nullptr);
    return 0;
  }
  auto* w = new TAPLClassOrGeneralEditWin(nullptr);
  w->mOpenedModal = option != 0;
  std::string copy(name);
  const int rc = w->OpenClassEditWindow(copy.data(), shell);
  if (rc != 0) {
    delete w;
    return rc;
  }
  if (w->mOpenedModal) {
    w->ShowModal();
    return 0;
  }
  w->Show();
  w->Select();
  return 0;
}

namespace {

constexpr int kClassRequest = 2;

int StartClassOrGeneralEditor(APLShell* shell, const char* name, int kind, int option) {
  if (!shell || !name) return 68;
  const int open = shell->FindNamedEditWindow(name);
  if (open >= 0) {
    shell->ActivateWindow(open, nullptr);
    return 0;
  }
  std::string display(name);
  if (display.size() > kNameLimit) display.resize(kNameLimit);
  kova::apl_task* task = shell->mTask;
  // What the workspace holds outranks the kind asked for: the name of an existing class opens the
  // class editor whatever the request. A request of kind 2 goes there even for an undefined name,
  // and so reaches the create dialog.
  if (task && KindOf(task, Lookup(task, display)) == kKindClass) kind = kClassRequest;
  if (kind == kClassRequest) return OpenClassEditor(shell, name, option);
  return TAPLEditWindowBase::StartEditor(shell, name, kind, option);
}

}  // namespace

void RegisterClassEditor() {
  RegisterGeneralEditor();
  // Assigned after RegisterGeneralEditor so that this start function is the one that stays. It
  // passes anything that is not a class on to TAPLEditWindowBase::StartEditor.
  APLShell::sStartEditor = &StartClassOrGeneralEditor;
  // Lets the general editor open an instance without knowing this class. The names are copied
  // because OpenInstanceEditWindow takes writable buffers, and a window that fails to open is
  // deleted before it is shown.
  TAPLGeneralEditWin::sOpenInstanceEditWindow = [](TAPLGeneralEditWin*, const char* name, const char* className,
                                                   uint32_t reference, APLShell* shell) {
    auto* w = new TAPLClassOrGeneralEditWin(nullptr);
    std::string instance(name), cls(className);
    const int rc = w->OpenInstanceEditWindow(instance.data(), cls.data(), long(reference), shell);
    if (rc != 0) {
      delete w;
      return rc;
    }
    w->Show();
    w->Select();
    return 0;
  };
}
