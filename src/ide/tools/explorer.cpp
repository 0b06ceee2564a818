// The workspace explorer's window, tree and upkeep (see the header). What a selected
// node shows and how the shown function is fixed: explorer_content.cpp.
#include "ide/tools/explorer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <bit>
#include <new>
#include <vector>

#include "core/symbol_kinds.h"
#include "core/symbol_table.h"
#include "core/task_services.h"
#include "session/front_end_access.h"
#include "eval/function_call.h"
#include "host/charset.h"
#include "ide/shell/app.h"
#include "ide/shell/shell.h"
#include "ide/shell/session_win.h"
#include "ide/shell/shell_popup.h"
#include "ide/shell/shell_services.h"
#include "platform/registrar.h"
#include "platform/resource_records.h"
#include "platform/stream.h"
#include "widgets/controls/form.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/splitter.h"
#include "widgets/controls/tree_view.h"
#include "widgets/text/line_number_gutter.h"

namespace {

namespace sym = kova::sym;
constexpr int kLocalisedBit = sym::localised;
constexpr int kLockedFlag = kova::fnh::locked_bit;
constexpr int kExternalFlag = kova::fnh::external_bit;
constexpr int kBusyCursor = 10, kNormalCursor = 0;
constexpr int kPackagedResult = 12;
constexpr int kNoMemoryResult = 68;
// Member kinds of a class's member list.
constexpr int kMemberProperty = 2, kMemberFunction = 3, kMemberOperator = 4, kMemberConstructor = 10;
constexpr size_t kClassNameLimit = 255;

constexpr const char* kFunctions = "Functions";
constexpr const char* kLockedFunctions = "Functions (locked)";
constexpr const char* kVariables = "Variables";
constexpr const char* kOperators = "Operators";
constexpr const char* kLockedOperators = "Operators (locked)";
constexpr const char* kExternalFunctions = "External Functions";
constexpr const char* kSharedVariables = "Shared Variables";
constexpr const char* kGroups = "Groups";
constexpr const char* kClasses = "Classes";
constexpr const char* kConstructorGroup = "Constructor";
constexpr const char* kMethodsGroup = "Methods";
constexpr const char* kExternalMethodsGroup = "External Methods";
constexpr const char* kPropertiesGroup = "Properties";

// The window's layout: the tree on the left, the bar, the text with its gutter, the
// status line under both.
constexpr int kWidth = 640, kHeight = 420, kStatusHeight = 16, kTreeWidth = 200, kBarWidth = 4,
              kKeyboardWidth = 110, kHandleWidth = 4;

std::string Display(const std::vector<uint8_t>& internal) {
  std::string out;
  out.reserve(internal.size());
  for (uint8_t c : internal) out += char(kova::fontout(c));
  return out;
}

std::string Display(const std::string& internal) {
  std::string out;
  out.reserve(internal.size());
  for (char c : internal) out += char(kova::fontout(uint8_t(c)));
  return out;
}

// Whether a name read from the task (internal characters) is a node's text.
bool SameName(const std::vector<uint8_t>& internal, const AnsiString& text) {
  const size_t n = internal.size();
  if (size_t(text.Length()) != n) return false;
  const auto* t = reinterpret_cast<const uint8_t*>(text.c_str());
  const uint8_t* in = internal.data();
  // Names are short: every character is looked at, with no branch on each.
  unsigned differs = 0;
  for (size_t i = 0; i < n; ++i) differs |= unsigned(kova::fontout(in[i]) ^ t[i]);
  return differs == 0;
}

bool IsFunctionKind(int kind) { return kind >= sym::niladic_fn && kind <= sym::dyadic_fn; }
bool IsOperatorKind(int kind) { return kind >= sym::monadic_op_monadic && kind <= sym::dyadic_op_dyadic; }

// The text of the category a symbol of this kind and these flags stands in (null: the
// kind is not shown).
const char* CategoryOf(int kind, int flags) {
  if (IsFunctionKind(kind)) {
    if (flags & kExternalFlag) return kExternalFunctions;
    return (flags & kLockedFlag) ? kLockedFunctions : kFunctions;
  }
  if (IsOperatorKind(kind)) return (flags & kLockedFlag) ? kLockedOperators : kOperators;
  switch (kind) {
    case sym::variable:
      return kVariables;
    case sym::shared_variable:
      return kSharedVariables;
    case sym::group:
      return kGroups;
    case sym::class_kind:
      return kClasses;
    default:
      return nullptr;
  }
}

std::string NodeText(TTreeNode* node) { return node ? std::string(node->Text.c_str()) : std::string(); }

// The explorer's layout, written once per run under its resource number.
void AddExplorerLayout() {
  static bool added = false;
  if (added) return;
  added = true;
  const int textHeight = kHeight - kStatusHeight;
  const int headerWidth = kWidth - kKeyboardWidth - kHandleWidth;
  AddFormResources(kExplorerWindowID, MakeRect(100, 100, 100 + kWidth, 100 + kHeight), "WS Explorer", 0x3F620000,
                   [&](LLayoutWriter& w, LStream& s) {
                     // The editor's frame spans the window; the gutter inside it is placed to
                     // the right of the bar when the editor has made it.
                     WriteFrameView(w, s, kWidth, textHeight);
                     w.BeginSubPanes();
                     WriteContentsView(w, s, kWidth - kTreeWidth - kBarWidth, textHeight,
                                       textAttr_Selectable | textAttr_Editable);
                     w.EndSubPanes();
                     // The view the tree lives in.
                     w.BeginObject(FourCC("view"));
                     WritePaneInfo(s, LayoutPaneInfo(kExplorerTreeFramePane, 0, 0, kTreeWidth, textHeight,
                                                     {true, true, false, true}));
                     WriteViewInfo(s, SViewInfo{SDimension32{kTreeWidth, textHeight}, {}, {1, 1}, false});
                     w.EndObject();
                     w.BeginObject(CResizeHandle::class_ID);
                     WritePaneInfo(s, LayoutPaneInfo(kExplorerResizePane, kTreeWidth, 0, kBarWidth, textHeight,
                                                     {true, true, false, true}));
                     w.EndObject();
                     WriteStatusLabel(w, s,
                                      LayoutPaneInfo(kEditStatusHeaderID, 0, textHeight, headerWidth, kStatusHeight,
                                                     {true, false, true, true}),
                                      "StatusHdr");
                     w.BeginObject(CResizeHandle::class_ID);
                     WritePaneInfo(s, LayoutPaneInfo(kEditResizeHandleID, headerWidth, textHeight, kHandleWidth,
                                                     kStatusHeight, {false, false, true, true}));
                     w.EndObject();
                     WriteStatusLabel(w, s,
                                      LayoutPaneInfo(kStatusPaneID, headerWidth + kHandleWidth, textHeight,
                                                     kKeyboardWidth, kStatusHeight, {false, false, true, true}),
                                      "StatusPane");
                   });
}

template <class T>
T* Pane(TForm* form, PaneIDT id) {
  auto* pane = dynamic_cast<T*>(form->FindPaneByID(id));
  if (pane == nullptr) throw LException(err_NilPointer, "a pane of the workspace explorer is missing");
  return pane;
}

}  // namespace

// --- Construction ---------------------------------------------------------------------------

TAPLExplorer::TAPLExplorer(TComponent* owner) : TAPLEditWin((AddExplorerLayout(), owner), kExplorerWindowID) {
  FinishBorlandForm();
  if (MainForm) Contents->Font->Size = MainForm->GetAPLDialogFont()->Size;
  if (auto* session = dynamic_cast<TAPLShellWindow*>(owner)) mShell = session->mShell;
  // The explorer titles itself and keeps no position under an object's name.
  mOwnTitle = false;
  Populating = false;
  ShownName.clear();
  FixName.clear();
  ClearCategories();
  LastNode = nullptr;
  StatusHdr->Caption = AnsiString("");
  if (mShell) mShell->AddWindowToShell(this);
  if (is_packaged_ws) return;
  SetModifiedState(false);
  Populating = true;
  PopulateTree();
  Contents->SetRedraw(true);
  Contents->Clear();
  SetModifiedState(false);
  Contents->Visible = false;
  Populating = false;
  mWindowKind = int32_t(WindowKind::FunctionText);
  TreeViewObjects->SetFocus();
}

TAPLExplorer::~TAPLExplorer() {
  // A window freed without closing leaves its shell no pointer to it; the shell may have
  // gone before its session window takes this window with it.
  for (APLShell* s = first_apl_shell; s; s = s->mNextShell)
    if (s == mShell && s->mExplorerWindow == this) s->mExplorerWindow = nullptr;
}

void TAPLExplorer::FinishBorlandForm() {
  SetWindowTitle("WS Explorer");
  OnClose = TCloseEvent(this, &TAPLExplorer::FormClose);
  TreeResizeHandle = Pane<CResizeHandle>(this, kExplorerResizePane);
  TreeFrame = Pane<LView>(this, kExplorerTreeFramePane);
  {
    auto* tree = new TTreeView(this);
    tree->Parent = this;
    tree->SetPaneID(kExplorerTreePane);
    tree->PutInside(TreeFrame);
    SDimension16 size;
    TreeFrame->GetFrameSize(size);
    tree->PlaceInSuperFrameAt(0, 0, false);
    tree->ResizeFrameTo(size.width, size.height, false);
    tree->SetFrameBinding(SBooleanRect{true, true, true, true});
  }
  TreeViewObjects = Pane<TTreeView>(this, kExplorerTreePane);
  TreeViewObjects->OnChange = TTVChangedEvent(this, &TAPLExplorer::TreeViewObjectsChange);
  // The tree's texts are display-encoded names: the text's own face.
  TreeViewObjects->Font->Name = Contents->Font->Name;
  // The gutter stands right of the bar.
  Pane<LPane>(this, kEditLineNumbersID);
  {
    SDimension16 frame;
    FramePane->GetFrameSize(frame);
    const int left = kTreeWidth + kBarWidth;
    LineNumbers->PlaceInSuperFrameAt(left, 0, false);
    LineNumbers->ResizeFrameTo(int16_t(std::max(0, int(frame.width) - left)), frame.height, false);
  }
  TreeResizeHandle->AddPane(TreeFrame, false, true, 0);
  TreeResizeHandle->AddPane(LineNumbers, true, true, 200);
  TreeResizeHandle->AddPane(StatusHdr, false, true, 0);
  TreeResizeHandle->AddPane(ResizeHandle, false, true, 0);
  TreeResizeHandle->AddListener(this);
}

void TAPLExplorer::ClearCategories() {
  FunctionsNode = LockedFunctionsNode = VariablesNode = OperatorsNode = LockedOperatorsNode = nullptr;
  ExternalFunctionsNode = SharedVariablesNode = GroupsNode = ClassesNode = nullptr;
}

TTreeNode** TAPLExplorer::CategorySlot(const char* text) {
  struct category_slot {
    const char* text;
    TTreeNode** node;
  } const categories[] = {
      {kFunctions, &FunctionsNode},
      {kLockedFunctions, &LockedFunctionsNode},
      {kVariables, &VariablesNode},
      {kOperators, &OperatorsNode},
      {kLockedOperators, &LockedOperatorsNode},
      {kExternalFunctions, &ExternalFunctionsNode},
      {kSharedVariables, &SharedVariablesNode},
      {kGroups, &GroupsNode},
      {kClasses, &ClassesNode},
  };
  // The category table's own texts first, by address.
  for (const category_slot& s : categories)
    if (text == s.text) return s.node;
  for (const category_slot& s : categories)
    if (std::strcmp(text, s.text) == 0) return s.node;
  return nullptr;
}

// --- Population ---------------------------------------------------------------------------

// Siblings stand sorted by text without regard to case, then with (a new node before its
// equals): a node is entered in its place, so the tree never needs sorting again.
TTreeNode* TAPLExplorer::AddSorted(TTreeNode* parent, const AnsiString& text) {
  TTreeView* tree = TreeViewObjects;
  auto goesBefore = [&](TTreeNode* sibling) {
    if (const int c = text.AnsiCompareIC(sibling->Text)) return c < 0;
    return text.AnsiCompare(sibling->Text) <= 0;
  };
  int first = 1, end = tree->Count() + 1;
  if (parent) {
    const int row = tree->GetWideOpenIndex(parent);
    if (row == 0) return nullptr;
    first = row + 1;
    end = first + int(tree->GetCollapsableTree()->CountAllDescendents(TableIndexT(row)));
  }
  TTreeNode* next = nullptr;
  if (parent && parent->Parent == nullptr && parent != ClassesNode) {
    // A category other than "Classes" holds names without children: one row each.
    int lo = first, hi = end;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (goesBefore(tree->GetNodeFromIndex(mid))) hi = mid;
      else lo = mid + 1;
    }
    next = lo < end ? tree->GetNodeFromIndex(lo) : nullptr;
  } else {
    for (int row = first; row < end;) {
      TTreeNode* sibling = tree->GetNodeFromIndex(row);
      if (goesBefore(sibling)) {
        next = sibling;
        break;
      }
      row += int(tree->GetCollapsableTree()->CountAllDescendents(TableIndexT(row))) + 1;
    }
  }
  return next ? tree->Insert(next, text) : tree->AddChild(parent, text);
}

void TAPLExplorer::SelectFirstRowQuietly() {
  if (TreeViewObjects->Selected != nullptr || TreeViewObjects->Count() == 0) return;
  const bool populating = Populating;
  Populating = true;
  TreeViewObjects->SelectCell(STableCell(1, 1));
  Populating = populating;
}

int TAPLExplorer::PopulateTree() {
  ClearCategories();
  AcceptMsg(int(ShellMessage::WorkspaceNameChanged), 0, nullptr);
  // A filled tree has just been brought up to date by the new name: its nodes go now,
  // and nothing may point at them.
  TreeViewObjects->Items->Clear();
  ClearCategories();
  LastNode = nullptr;
  if (is_packaged_ws) return kPackagedResult;
  kova::apl_task* task = Task();
  if (!task) return 0;
  task->OpenSymbolTable();
  while (const kova::symbol_ref symbol = task->GetNextSymbol()) EnterSymbolInList(symbol);
  // Entered in sorted places: what a sort would still do is select the first row.
  SelectFirstRowQuietly();
  TreeViewObjects->Refresh();
  return 0;
}

TTreeNode* TAPLExplorer::EnterSymbolInList(kova::symbol_ref symbol) {
  kova::apl_task* task = Task();
  if (!task || symbol == 0) return nullptr;
  const int kind = task->GetSymbolType(symbol) & ~kLocalisedBit;
  const int flags = IsFunctionKind(kind) || IsOperatorKind(kind) ? task->GetFunctionFlags(symbol) : 0;
  const char* category = CategoryOf(kind, flags);
  if (!category) return nullptr;
  std::vector<uint8_t> raw;
  task->GetSymbolName(symbol, raw);
  const std::string name = Display(raw);
  TTreeNode** slot = CategorySlot(category);
  if (*slot == nullptr) *slot = AddSorted(nullptr, AnsiString(category));
  TTreeNode* node = AddSorted(*slot, AnsiString(name.c_str()));
  if (!node) return nullptr;
  node->Data = int32_t(symbol);
  if (kind == sym::class_kind) UpdateClassMembers(node, symbol, name, false);
  return node;
}

namespace {

// Removes from a member group the members the first `rows` rows of the list no longer
// hold, then the group itself when it is left empty.
// `drop` deletes a node.
void check_for_obsolete_members(TTreeNode* group, int kind, const uint8_t* list, uint32_t rows,
                                const std::function<void(TTreeNode*)>& drop) {
  if (group == nullptr) return;
  std::vector<TTreeNode*> children;
  for (TTreeNode* c = group->getFirstChild(); c; c = c->getNextSibling()) children.push_back(c);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    TTreeNode* child = *it;
    bool stays = false;
    for (uint32_t r = 0; r < rows && !stays; ++r) {
      const int k = kova::member_table_kind(list, r);
      const bool kindMatches = kind == kMemberFunction ? (k == kMemberFunction || k == kMemberOperator) : k == kind;
      stays = kindMatches && Display(kova::member_table_text(list, r, 0)) == child->Text.c_str();
    }
    if (!stays) drop(child);
  }
  if (group->getFirstChild() == nullptr) drop(group);
}

}  // namespace

void TAPLExplorer::UpdateClassMembers(TTreeNode* classNode, kova::symbol_ref classSymbol,
                                      const std::string& className, bool update) {
  kova::apl_task* task = Task();
  if (!task || !classNode) return;
  TTreeNode* properties = nullptr;
  TTreeNode* methods = nullptr;
  TTreeNode* externalMethods = nullptr;
  TTreeNode* constructor = nullptr;
  if (update) {
    for (TTreeNode* c = classNode->getFirstChild(); c; c = c->getNextSibling()) {
      const std::string text = NodeText(c);
      if (text == kPropertiesGroup) properties = c;
      else if (text == kMethodsGroup) methods = c;
      else if (text == kExternalMethodsGroup) externalMethods = c;
      else if (text == kConstructorGroup) constructor = c;
    }
  }
  // The list lives in the workspace's free space until the task next allocates: copied
  // at once, and only the copy is read.
  std::free(mMemberList);
  mMemberList = nullptr;
  if (const kova::array_ref list = task->GetClassMemberList(classSymbol)) {
    if (const uint8_t* bytes = task->ArrayBytes(list)) {
      uint32_t length = 0;
      std::memcpy(&length, bytes + 4, sizeof length);
      mMemberList = static_cast<uint8_t*>(std::malloc(length));
      if (mMemberList) std::memcpy(mMemberList, bytes, length);
    }
  }
  const uint32_t allRows = mMemberList ? kova::member_table_rows(mMemberList) : 0;
  uint32_t own = 0;
  for (; own < allRows; ++own) {
    std::string definedIn = Display(kova::member_table_text(mMemberList, own, 1));
    if (definedIn.size() > kClassNameLimit) definedIn.resize(kClassNameLimit);
    if (definedIn != className) break;  // the rest are inherited
    const int kind = kova::member_table_kind(mMemberList, own);
    const std::string member = Display(kova::member_table_text(mMemberList, own, 0));
    TTreeNode** group = nullptr;
    const char* groupText = nullptr;
    switch (kind) {
      case kMemberProperty:
        group = &properties;
        groupText = kPropertiesGroup;
        break;
      case kMemberFunction: {
        kova::name_information info;
        const std::string full = className + "." + member;
        if (task->GetNameInformation(full.c_str(), &info) == 0 && (info.flags & kExternalFlag)) {
          group = &externalMethods;
          groupText = kExternalMethodsGroup;
        } else {
          group = &methods;
          groupText = kMethodsGroup;
        }
        break;
      }
      case kMemberOperator:
        group = &methods;
        groupText = kMethodsGroup;
        break;
      case kMemberConstructor:
        group = &constructor;
        groupText = kConstructorGroup;
        break;
      default:
        continue;
    }
    if (*group == nullptr) *group = AddSorted(classNode, AnsiString(groupText));
    bool present = false;
    if (update)
      for (TTreeNode* c = (*group)->getFirstChild(); c && !present; c = c->getNextSibling())
        present = NodeText(c) == member;
    if (!present) AddSorted(*group, AnsiString(member.c_str()));
  }
  if (!update) return;
  const uint32_t rows = mMemberList ? own : 0;
  const auto drop = [this](TTreeNode* node) { DropNode(node); };
  check_for_obsolete_members(constructor, kMemberConstructor, mMemberList, rows, drop);
  check_for_obsolete_members(methods, kMemberFunction, mMemberList, rows, drop);
  check_for_obsolete_members(externalMethods, kMemberFunction, mMemberList, rows, drop);
  check_for_obsolete_members(properties, kMemberProperty, mMemberList, rows, drop);
}

void TAPLExplorer::ShowInitialSelection() {
  if (TTreeNode* first = GetFirstTreeNode()) TreeViewObjects->Selected = first;
}

TTreeNode* TAPLExplorer::GetFirstTreeNode() { return TreeViewObjects->Items->GetFirstNode(); }

// --- Re-population --------------------------------------------------------------------------

LCommander* TAPLExplorer::RememberTarget() {
  if (IsOnDuty()) return TreeViewObjects->IsTarget() ? static_cast<LCommander*>(TreeViewObjects) : nullptr;
  return LCommander::GetTarget();
}

bool TAPLExplorer::NodeInTree(TTreeNode* node) {
  return node != nullptr && TreeViewObjects->GetWideOpenIndex(node) != 0;
}

bool TAPLExplorer::NodeInSubtree(TTreeNode* node, TTreeNode* root) {
  for (TTreeNode* n = node; n; n = n->Parent)
    if (n == root) return true;
  return false;
}

void TAPLExplorer::DropNode(TTreeNode* node) {
  if (node == nullptr) return;
  if (LastNode && NodeInSubtree(LastNode, node)) LastNode = nullptr;
  TreeViewObjects->DeleteNode(node);
}

void TAPLExplorer::ClearAndHideText() {
  Contents->SetRedraw(true);
  Contents->Clear();
  SetModifiedState(false);
  Contents->Visible = false;
}

int TAPLExplorer::RePopulateTree() {
  LCommander* target = RememberTarget();
  if (is_packaged_ws) return 0;
  kova::apl_task* task = Task();
  if (!task) return 0;
  const int n = task->CountSymbols();
  if (n <= 0) {
    LineNumbers->ShowLineNumbers(0);
    ClearAndHideText();
    ShownName.clear();
    StatusHdr->Caption = AnsiString("");
    return 0;
  }
  std::unique_ptr<uint8_t[]> kept(new (std::nothrow) uint8_t[size_t(n)]());
  // Only the entries the walk fills are read: the array needs no zeroing.
  std::unique_ptr<kova::symbol_ref[]> symbols(new (std::nothrow) kova::symbol_ref[size_t(n)]);
  if (!kept || !symbols) {
    kova::out_of_memory("Cannot update list of functions", 2);
    return kNoMemoryResult;
  }
  int filled = 0;
  task->OpenSymbolTable();
  while (filled < n) {
    const kova::symbol_ref s = task->GetNextSymbol();
    if (s == 0) break;
    symbols[size_t(filled++)] = s;
  }
  task->CloseSymbolTable();
  // A node's symbol is looked up by its entry. The walk gives the entries in slot order,
  // evenly spaced: with the largest power of two that divides every step as the spacing,
  // a table from (entry - first) >> shift to the array's position finds it at once. A
  // table that would be too large gives way to halving, entries out of order to a search.
  const bool ascending = std::is_sorted(symbols.get(), symbols.get() + filled);
  kova::symbol_ref steps = 0;
  if (ascending)
    for (int i = 1; i < filled; ++i) steps |= symbols[size_t(i)] - symbols[size_t(i - 1)];
  const int shift = steps != 0 ? std::countr_zero(steps) : 0;
  std::vector<int32_t> position;
  if (ascending && filled > 0) {
    const size_t span = size_t((symbols[size_t(filled - 1)] - symbols[0]) >> shift) + 1;
    if (span <= size_t(n) * 4 + 16) {
      position.assign(span, -1);
      for (int i = 0; i < filled; ++i) position[size_t((symbols[size_t(i)] - symbols[0]) >> shift)] = i;
    }
  }
  const kova::symbol_ref offGrid = (kova::symbol_ref(1) << shift) - 1;
  auto find = [&](kova::symbol_ref s) -> int {
    if (!position.empty()) {
      if (s < symbols[0] || ((s - symbols[0]) & offGrid) != 0) return -1;
      const size_t slot = size_t((s - symbols[0]) >> shift);
      return slot < position.size() ? position[slot] : -1;
    }
    if (ascending) {
      const kova::symbol_ref* at = std::lower_bound(symbols.get(), symbols.get() + filled, s);
      return at != symbols.get() + filled && *at == s ? int(at - symbols.get()) : -1;
    }
    for (int i = 0; i < filled; ++i)
      if (symbols[size_t(i)] == s) return i;
    return -1;
  };

  bool changed = false;
  TTreeNode* reselect = nullptr;
  TTreeView* tree = TreeViewObjects;
  // The walk goes by rows: a node that goes takes its subtree with it and the next node
  // moves up into its row; a node that stays is passed over with its subtree.
  std::vector<uint8_t> raw;
  raw.reserve(64);
  const char* lastCategory = nullptr;
  TTreeNode* lastCategoryNode = nullptr;
  int rows = tree->Count();
  LNodeArrayTree* shape = tree->GetCollapsableTree();
  constexpr int kAhead = 16;
  for (int row = 1; row <= rows;) {
    // The row's node straight from the table's storage (the row is known to be there);
    // only name nodes (level 1) are looked at. The nodes of the rows a little further on
    // are fetched early: they lie apart in memory.
    if (row + kAhead <= rows) __builtin_prefetch(tree->NodeAtRow(row + kAhead));
    TTreeNode* node = tree->NodeAtRow(row);
    if (node->Parent == nullptr || node->Parent->Parent != nullptr) {
      ++row;
      continue;
    }
    const kova::symbol_ref symbol = kova::symbol_ref(uint32_t(node->Data));
    const int at = find(symbol);
    bool stays = false;
    if (at >= 0) {
      const int kind = task->GetSymbolType(symbol) & ~kLocalisedBit;
      const int flags = IsFunctionKind(kind) || IsOperatorKind(kind) ? task->GetFunctionFlags(symbol) : 0;
      const char* category = CategoryOf(kind, flags);
      if (category) {
        // The category node of the last name looked at is most often this one's too.
        if (category != lastCategory) {
          lastCategory = category;
          lastCategoryNode = *CategorySlot(category);
        }
        if (node->Parent == lastCategoryNode) kept[size_t(at)] = 1;
      }
      if (kept[size_t(at)]) {
        task->GetSymbolName(symbol, raw);
        if (!SameName(raw, node->Text)) kept[size_t(at)] = 0;  // the slot holds another name now
        else if (!FixName.empty() && SameName(raw, AnsiString(FixName.c_str()))) reselect = node;
      }
      stays = kept[size_t(at)] != 0;
    }
    if (stays) {
      // Only a class's name node has children (its member groups).
      row += node->Parent == ClassesNode ? int(shape->CountAllDescendents(TableIndexT(row))) + 1 : 1;
      continue;
    }
    DropNode(node);
    rows = tree->Count();
    changed = true;
  }
  // Categories left empty go.
  for (TTreeNode** slot : {&FunctionsNode, &LockedFunctionsNode, &VariablesNode, &OperatorsNode, &LockedOperatorsNode,
                           &ExternalFunctionsNode, &SharedVariablesNode, &GroupsNode, &ClassesNode}) {
    if (*slot && (*slot)->getFirstChild() == nullptr) {
      DropNode(*slot);
      *slot = nullptr;
      changed = true;
    }
  }
  if (ClassesNode) {
    std::vector<TTreeNode*> classes;
    for (TTreeNode* c = ClassesNode->getFirstChild(); c; c = c->getNextSibling()) classes.push_back(c);
    for (TTreeNode* c : classes) UpdateClassMembers(c, kova::symbol_ref(uint32_t(c->Data)), NodeText(c), true);
  }
  for (int i = 0; i < filled; ++i) {
    if (kept[size_t(i)]) continue;
    TTreeNode* node = EnterSymbolInList(symbols[size_t(i)]);
    if (node) changed = true;
    if (!FixName.empty()) {
      std::vector<uint8_t> raw;
      task->GetSymbolName(symbols[size_t(i)], raw);
      if (Display(raw) == FixName) reselect = node;
    }
  }
  // Every node went in at its sorted place; of the sort that the tree would otherwise
  // need, only its choice of the first row when nothing is selected is left.
  if (ClassesNode) changed = true;
  if (changed) SelectFirstRowQuietly();
  if (reselect) tree->Selected = reselect;
  if (changed) Refresh();
  if (target) LCommander::SwitchTarget(target);
  return 0;
}

// --- Messages ---------------------------------------------------------------------------------

namespace {

// The ancestor of a node that stands directly under the top-level "Classes" node.
TTreeNode* ClassAncestor(TTreeNode* node) {
  for (TTreeNode* n = node; n && n->Parent; n = n->Parent)
    if (n->Parent->Parent == nullptr && n != node && NodeText(n->Parent) == kClasses) return n;
  return nullptr;
}

}  // namespace

void TAPLExplorer::AcceptMsg(int msg, int arg, void* data) {
  if (mIsPreview) return;
  switch (ShellMessage(msg)) {
    case ShellMessage::WorkspaceNameChanged: {
      std::string title = "WS Explorer ";
      title += WorkspaceName();
      SetWindowTitle(title.c_str());
      if (TreeViewObjects->Count() > 0 && !GetModifiedState()) {
        ClearCategories();
        LastNode = nullptr;
        Populating = true;
        TreeViewObjects->Items->Clear();
        ClearAndHideText();
        RePopulateTree();
        Populating = false;
      }
      return;
    }
    case ShellMessage::TaskBusy:
      Contents->Cursor = kBusyCursor;
      TreeViewObjects->Cursor = kBusyCursor;
      Contents->Enabled = false;
      LineNumbers->Disable();
      TreeViewObjects->Enabled = false;
      return;
    case ShellMessage::AwaitingInput:
      Contents->Cursor = kNormalCursor;
      TreeViewObjects->Cursor = kNormalCursor;
      RefreshAfterChange(msg, data);
      return;
    case ShellMessage::WorkspaceFixed:
      RefreshAfterChange(msg, data);
      return;
    default:
      TAPLEditWin::AcceptMsg(msg, arg, data);
  }
}

void TAPLExplorer::RefreshAfterChange(int msg, void* data) {
  std::string wantedText, wantedClass;
  int wantedLevel = 1;
  if (NodeInTree(LastNode)) {
    wantedText = NodeText(LastNode);
    wantedLevel = LastNode->Level;
    wantedClass = NodeText(ClassAncestor(LastNode));
    if (ShellMessage(msg) == ShellMessage::WorkspaceFixed && data == this) {
      if (wantedText == FixName) return;
      wantedText = FixName;
    }
  }
  Enabled = true;
  Populating = true;
  RePopulateTree();
  TTreeNode* found = nullptr;
  for (int row = 1, n = TreeViewObjects->Count(); row <= n && !found; ++row) {
    TTreeNode* node = TreeViewObjects->GetNodeFromIndex(row);
    if (NodeText(node) != wantedText || node->Level != wantedLevel) continue;
    if (!wantedClass.empty() && NodeText(ClassAncestor(node)) != wantedClass) continue;
    found = node;
  }
  if (found) {
    LastNode = found;
    TreeViewObjects->Selected = found;
    Populating = false;
  } else {
    Populating = false;
    LastNode = nullptr;
    ShowInitialSelection();
    // The sort may have selected the first node already, quietly: it is shown all the
    // same, so that nothing of a node that has gone stays in the text.
    if (LastNode == nullptr && TreeViewObjects->Selected != nullptr)
      TreeViewObjectsChange(TreeViewObjects, TreeViewObjects->Selected);
  }
  Contents->Enabled = true;
  LineNumbers->Enable();
  TreeViewObjects->Enabled = true;
}

// --- Window events ----------------------------------------------------------------------------

void TAPLExplorer::Activate() {
  TForm::Activate();
  using kova::menu_bar_selector;
  const int kind = mWindowKind == int32_t(WindowKind::FunctionText) ? int(menu_bar_selector::ExplorerFunctionText)
                                                                     : int(menu_bar_selector::ExplorerOther);
  if (auto& setMenuBar = shell_services().setMenuBar) setMenuBar(kind, mShell);
}

void TAPLExplorer::DrawSelf() {
  TAPLEditWin::DrawSelf();
  // With nothing shown the text's place is blank.
  if (Contents->IsVisible()) return;
  Rect frame;
  if (LineNumbers->CalcPortFrameRect(frame) && GetPort()) GetPort()->FillRect(frame, QColor(Qt::white));
}

void TAPLExplorer::FormClose(TObject* sender, int& action) {
  if (mShell && mShell->mExplorerWindow == this) mShell->mExplorerWindow = nullptr;
  TAPLEditWin::FormClose(sender, action);
}

// --- The shell's explorer -----------------------------------------------------------------------

TAPLExplorer* BringUpExplorer(APLShell* shell) {
  if (!shell) return nullptr;
  if (TAPLExplorer* open = shell->mExplorerWindow) {
    open->Show();
    open->Select();
    return open;
  }
  auto* explorer = new TAPLExplorer(shell->mSessionWindow);
  shell->mExplorerWindow = explorer;
  explorer->Show();
  explorer->Select();
  explorer->ShowInitialSelection();
  return explorer;
}

void RegisterExplorer() {
  shell_services().bringUpExplorer = [](APLShell* shell) { BringUpExplorer(shell); };
}
