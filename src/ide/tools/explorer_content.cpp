// The workspace explorer's content: what the selected node shows, the question about
// unsaved changes when the selection moves, the explorer's fix, and the File and
// Attributes menus, which follow what is shown.
#include "ide/tools/explorer_content.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/symbol_kinds.h"
#include "ide/editors/class_summary.h"
#include "ide/shell/shell.h"
#include "ide/tools/explorer.h"
#include "marshal/variable_details.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "widgets/controls/application.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/menus.h"
#include "widgets/controls/printer_lock.h"
#include "widgets/controls/tree_view.h"
#include "widgets/text/line_number_gutter.h"

namespace {

constexpr int kWarningOK = 129;
constexpr int kOkCancel = 130;
constexpr int kYesNoCancel = 136;
constexpr int kAnswerYes = 6, kAnswerNo = 7, kAnswerCancel = 2;
constexpr const char* kWarningTitle = "KOVA Warning";
// Stands in for the window's real kind while a call is running: ShowSelectedFunction sets it
// around OpenEditWindow and sup_fix around the shell's window search. Both must put a real kind
// back afterwards, because the Attributes menu is chosen by mWindowKind.
constexpr int32_t kBusyKind = int32_t(WindowKind::Any);
constexpr int32_t kFunctionKind = int32_t(WindowKind::FunctionText);
constexpr int32_t kObjectKind = int32_t(WindowKind::OtherObject);
constexpr int32_t kClassKind = int32_t(WindowKind::ClassEditor);
// The object-kind codes of the editor base.
constexpr int kFunctionCode = 0, kMethodCode = 3, kReadOnlyCode = 1;
constexpr int kDescriptorRoom = 300;
// The most characters of an external method's comment that are shown; a comment of 600 characters
// is cut to its first 499.
constexpr size_t kDescriptionLimit = 499;
constexpr int kNoObject = -1;
constexpr int kExternalMethodMode = 1;

// The buffer is sized for formats that use each argument at most once. "Save changes to %s?" with
// "Push" gets 19 + 4 + 0 + 16 = 39 bytes for a text of 21. A format that repeated a long argument
// would be cut short by snprintf, so such a caller passes the text twice, as `a` and `b`.
std::string Format(const char* format, const std::string& a, const std::string& b = {}) {
  std::vector<char> out(std::strlen(format) + a.size() + b.size() + 16);
  std::snprintf(out.data(), out.size(), format, a.c_str(), b.c_str());
  return out.data();
}

std::string NodeText(TTreeNode* node) { return node ? std::string(node->Text.c_str()) : std::string(); }

}  // namespace

// --- The change of selection -------------------------------------------------------------------

void TAPLExplorer::TreeViewObjectsChange(TObject* sender, TTreeNode* node) {
  // Selections the explorer makes itself, as in ReselectLastNode, must not reload the text or ask
  // about unsaved changes.
  if (Populating) return;
  // Drawing stays off while the content is replaced, and the earlier state is put back rather than
  // simply switched on, so that a caller which had already turned drawing off keeps it off.
  const bool wasRedraw = Contents->SetRedraw(false);
  LCommander* target = RememberTarget();
  TreeViewObjectsChangeSub(sender, node);
  // A read-only content starts at its top; for a function or method the insertion point is left
  // where loading put it.
  if (mEditKind != kFunctionCode && mEditKind != kMethodCode) Contents->SetInsertionPoint(0, false);
  Contents->SetRedraw(wasRedraw);
  if (wasRedraw) Contents->Refresh();
  if (target) LCommander::SwitchTarget(target);
  Contents->ScrollImageTo(0, 0, false);
}

// Used when the user declines to leave the edited object: the tree has already moved its
// selection, so it is moved back with Populating set, which keeps the change handler from acting.
// If LastNode is null or has left the tree, the selection stays where it is.
void TAPLExplorer::ReselectLastNode() {
  if (!NodeInTree(LastNode)) return;
  Populating = true;
  TreeViewObjects->Selected = LastNode;
  Populating = false;
}

// Settles unsaved changes to the old object first, and only then commits to the new node and picks
// its display. Until LastNode is assigned, each early return leaves the text and its modified
// state as they were. A non-empty FixName means a fix is in progress, and selection changes that
// it causes are ignored.
void TAPLExplorer::TreeViewObjectsChangeSub(TObject*, TTreeNode* node) {
  if (node == nullptr || Populating || !FixName.empty()) return;
  if (GetModifiedState() || mAttributesChanged) {
    Show();
    // The editor's own name comes first, with ShownName as the fallback. If both are empty there
    // is nothing to save under, so no question is asked and the changes are dropped below.
    const std::string name = mName[0] ? std::string(mName) : ShownName;
    if (!name.empty()) {
      if (TaskIsIdle()) {
        const int answer =
            TApplication::MessageBox(Format("Save changes to %s?", name).c_str(), kWarningTitle, kYesNoCancel);
        if (answer == kAnswerYes) {
          if (sup_fix() != 0) {
            ReselectLastNode();
            return;
          }
          // The fix can bring the tree up to date and move the selection, so the node passed in
          // may be gone; the current selection is read again instead.
          node = TreeViewObjects->Selected;
          if (node == nullptr) return;
        } else if (answer != kAnswerNo) {
          // Any answer other than Yes or No counts as Cancel, so the edits are kept.
          ReselectLastNode();
          return;
        }
      } else {
        // A function can't be fixed while the task is busy, so the only choices are to abandon the
        // edits or to stay on the old node.
        const std::string text = Format(
            "%s not saved\r\n\r\n%s cannot be saved while APL is executing\r\nAbandon changes?", name, name);
        if (TApplication::MessageBox(text.c_str(), kWarningTitle, kOkCancel) == kAnswerCancel) {
          ReselectLastNode();
          return;
        }
      }
    }
  }
  // From here the old edits are either saved or given up. The flags and the undo history belong to
  // the old object and must go before the new one is loaded.
  SetModifiedState(false);
  mAttributesChanged = false;
  ClearUndo();
  LastNode = node;

  TTreeNode* parent = node->Parent;
  bool property = false, externalMethod = false, method = false;
  // Members of a class sit at level 3, under category, class and group: Classes, Stack, Methods,
  // Push. The group's text decides how the member is shown, and every group other than the two
  // named here, the constructor's included, is treated as methods.
  if (node->Level >= 3) {
    const std::string group = NodeText(parent);
    if (group == "Properties") property = true;
    else if (group == "External Methods") externalMethod = true;
    else method = true;
  }
  // The order of the tests matters. A class node usually has children, so it must be recognised
  // before the test that shows nothing for nodes with children. A group without members matches no
  // category pointer and ends in the last branch.
  if (parent != nullptr && parent == ClassesNode) ShowClassSummary(node);
  else if (node->HasChildren || parent == nullptr) ShowNothing();
  else if (method || parent == FunctionsNode || parent == OperatorsNode) ShowFunction(node, method);
  else if (externalMethod) ShowExternalMethod(NodeText(parent->Parent), NodeText(node));
  else if (property) ShowProperty(node);
  else if (parent == VariablesNode) ShowVariable(node);
  else if (parent == ExternalFunctionsNode) ShowExternalFunction(node);
  else if (parent == LockedFunctionsNode || parent == LockedOperatorsNode) ShowLockedFunction(node);
  else ShowNothing();
}

// --- The contents ------------------------------------------------------------------------------

void TAPLExplorer::HideContents() { ClearAndHideText(); }

// Serves categories and groups, which have no content of their own. ShownName is emptied so that
// it no longer names the object shown before.
void TAPLExplorer::ShowNothing() {
  LineNumbers->ShowLineNumbers(0);
  ClearAndHideText();
  ShownName.clear();
  StatusHdr->Caption = AnsiString("");
}

// A method's class is two levels up, past the group node, so Push under Methods under Stack
// becomes "Stack.Push".
void TAPLExplorer::ShowFunction(TTreeNode* node, bool method) {
  ShownName = method ? NodeText(node->Parent->Parent) + "." + NodeText(node) : NodeText(node);
  ShowSelectedFunction();
}

void TAPLExplorer::ShowSelectedFunction() {
  LineNumbers->ShowLineNumbers(1);
  Contents->Visible = true;
  // The text view may still be read-only from a variable or class shown earlier, so this is undone
  // before the function is loaded.
  Contents->ReadOnly = false;
  mWindowKind = kBusyKind;
  Contents->Clear();
  // OpenEditWindow takes a writable character buffer, so it gets a copy and ShownName can't be
  // altered through it.
  std::string name = ShownName;
  OpenEditWindow(name.data(), 0, mShell);
  // Freshly loaded text must not count as an edit, or the next selection would ask to save it.
  SetModifiedState(false);
  mWindowKind = kFunctionKind;
}

// Puts the editor into a state with no object to fix. The read-only code in mEditKind is what
// makes ExplorerFileMenuClick disable fixing and inserting a text file. It sets the window kind to
// kObjectKind, so callers that need another kind must set theirs afterwards.
void TAPLExplorer::StartReadOnlyContent() {
  Contents->ReadOnly = true;
  LineNumbers->ShowLineNumbers(0);
  ShownName.clear();
  // The edited object's texts go: nothing read-only is fixed.
  mName[0] = 0;
  mClassName[0] = 0;
  mHeader = kova::edit_header{};
  FreeLineCache();
  mIsClassMember = false;
  mEditKind = kReadOnlyCode;
  mWindowKind = kObjectKind;
}

// Shared by variables and property defaults. `value` points to a complete array entry that must
// stay valid for the whole call. On success the three texts belong to this method, which frees
// them with delete[] once they have been output; on failure the view is cleared and hidden.
void TAPLExplorer::ShowVariableValue(const std::string& name, const uint8_t* value) {
  char* summary = nullptr;
  char* body = nullptr;
  char* sizeLine = nullptr;
  if (!kova::GetVariableDetailsText(value, &summary, &body, &sizeLine, true, nullptr)) {
    ClearAndHideText();
    return;
  }
  Contents->Clear();
  OutputText((name + ": ").c_str(), explorer_colour::name);
  OutputText((std::string(summary) + "\r\n").c_str(), explorer_colour::summary);
  OutputText((std::string(body) + "\r\n").c_str(), explorer_colour::body);
  OutputText(sizeLine, explorer_colour::size);
  delete[] summary;
  delete[] body;
  delete[] sizeLine;
  Contents->ScrollImageTo(0, 0, false);
  StatusHdr->Caption = AnsiString("Variable");
  Contents->Visible = true;
  Contents->ReadOnly = true;
  SetModifiedState(false);
}

void TAPLExplorer::ShowVariable(TTreeNode* node) {
  StartReadOnlyContent();
  kova::apl_task* task = Task();
  // The node holds a symbol id, not a pointer, so the value is looked up afresh at each display. A
  // missing task, a zero id or a symbol without a value hides the text.
  const kova::symbol_ref symbol = kova::symbol_ref(uint32_t(node->Data));
  const kova::array_ref value = task && symbol ? task->GetSymbolWSEntry(symbol) : 0;
  const uint8_t* bytes = value ? task->ArrayBytes(value) : nullptr;
  if (!bytes) {
    ClearAndHideText();
    return;
  }
  // The bytes are the workspace's until the next call to the task.
  uint32_t length = 0;
  // The entry's length is a 32-bit number at byte 4 and counts from the entry's first byte: with a
  // length of 40, bytes 0 to 39 are copied, header included. memcpy reads it without relying on
  // alignment.
  std::memcpy(&length, bytes + 4, sizeof length);
  const std::vector<uint8_t> copy(bytes, bytes + length);
  ShowVariableValue(NodeText(node), copy.data());
}

// The default is looked up by class and member name rather than by the node's data. Unlike a
// variable without a value, a property without a default still shows its name, with a line saying
// so.
void TAPLExplorer::ShowProperty(TTreeNode* node) {
  StartReadOnlyContent();
  kova::apl_task* task = Task();
  const std::string className = NodeText(node->Parent->Parent), member = NodeText(node);
  char kind = 0;
  const kova::array_ref value = task ? task->GetNamedClassProperty(className.c_str(), member.c_str(), &kind) : 0;
  if (const uint8_t* bytes = value ? task->ArrayBytes(value) : nullptr) {
    uint32_t length = 0;
    std::memcpy(&length, bytes + 4, sizeof length);
    const std::vector<uint8_t> copy(bytes, bytes + length);
    ShowVariableValue(member, copy.data());
    return;
  }
  Contents->Clear();
  OutputText((member + ": ").c_str(), explorer_colour::name);
  OutputText("No default value in class definition\r\n", explorer_colour::summary);
  StatusHdr->Caption = AnsiString("Property");
  Contents->Visible = true;
  Contents->ReadOnly = true;
  SetModifiedState(false);
}

void TAPLExplorer::ShowExternalFunction(TTreeNode* node) {
  Contents->ReadOnly = true;
  mEditKind = kReadOnlyCode;
  mWindowKind = kObjectKind;
  // Filled with zeros, so that without a task the text after the name is simply empty.
  char descriptor[kDescriptorRoom] = {};
  if (kova::apl_task* task = Task())
    task->GetExternalFunctionDescriptor(kova::symbol_ref(uint32_t(node->Data)), descriptor, kDescriptorRoom);
  Contents->Clear();
  OutputText(NodeText(node).c_str(), explorer_colour::name);
  OutputText("\r\n", explorer_colour::body);
  OutputText(descriptor, explorer_colour::body);
  LineNumbers->ShowLineNumbers(0);
  Contents->Visible = true;
  StatusHdr->Caption = AnsiString("External fn");
  ShownName.clear();
  SetModifiedState(false);
}

void TAPLExplorer::ShowLockedFunction(TTreeNode* node) {
  Contents->ReadOnly = true;
  kova::apl_task* task = Task();
  const kova::symbol_ref symbol = kova::symbol_ref(uint32_t(node->Data));
  if (!task || symbol == 0) {
    ClearAndHideText();
    return;
  }
  mEditKind = kReadOnlyCode;
  mWindowKind = kObjectKind;
  Contents->Clear();
  OutputText((NodeText(node) + ": ").c_str(), explorer_colour::name);
  const char* description = nullptr;
  namespace sym = kova::sym;
  // Operators are described by their own operands alone, so the monadic and dyadic forms of the
  // derived function share one text. A symbol of any other type shows just its name.
  switch (task->GetSymbolType(symbol)) {
    case sym::niladic_fn:
      description = "Locked niladic function\r\n";
      break;
    case sym::monadic_fn:
      description = "Locked monadic function\r\n";
      break;
    case sym::dyadic_fn:
      description = "Locked dyadic function\r\n";
      break;
    case sym::monadic_op_monadic:
    case sym::monadic_op_dyadic:
      description = "Locked monadic operator\r\n";
      break;
    case sym::dyadic_op_monadic:
    case sym::dyadic_op_dyadic:
      description = "Locked dyadic operator\r\n";
      break;
    default:
      break;
  }
  if (description) OutputText(description, explorer_colour::summary);
  LineNumbers->ShowLineNumbers(0);
  Contents->Visible = true;
  StatusHdr->Caption = AnsiString("Locked fn/op");
  ShownName.clear();
  SetModifiedState(false);
}

void TAPLExplorer::ShowClassSummary(TTreeNode* classNode) {
  Contents->ReadOnly = true;
  const bool wasRedraw = Contents->SetRedraw(false);
  StartReadOnlyContent();
  // Must follow StartReadOnlyContent, which sets kObjectKind. The class kind makes
  // ExplorerAttributesMenuClick disable the scope, access and storage items.
  mWindowKind = kClassKind;
  Contents->Clear();
  Contents->SetNewColour(explorer_colour::body);
  OutputClassDetails(this, kova::symbol_ref(uint32_t(classNode->Data)), NodeText(classNode).c_str());
  StatusHdr->Caption = AnsiString("Class");
  Contents->SetRedraw(wasRedraw);
  Contents->Visible = true;
  Contents->ReadOnly = true;
  SetModifiedState(false);
  if (wasRedraw) Contents->Refresh();
}

void TAPLExplorer::ShowExternalMethod(const std::string& className, const std::string& memberName) {
  const bool wasRedraw = Contents->SetRedraw(false);
  StartReadOnlyContent();
  mWindowKind = kClassKind;
  // This text remains only when there is no task or the object isn't found. A method that is found
  // shows its comment instead, or nothing below its name if it has none.
  std::string description = "External method";
  if (kova::apl_task* task = Task()) {
    char* text = nullptr;
    int length = 0;
    const std::string full = className + "." + memberName;
    if (task->GetObject(full.c_str(), kExternalMethodMode, &text, &length, nullptr) != kNoObject) {
      description.clear();
      const char* end = text ? text + length : nullptr;
      // The comment starts after the first lamp character and runs to the end of the text or to
      // the limit. The search is bounded by the returned length, not by a terminating zero, and
      // each character is translated by fontout for display.
      const char* comment = text ? static_cast<const char*>(std::memchr(text, kova::ch::lamp, size_t(length))) : nullptr;
      if (comment)
        for (const char* p = comment + 1; p < end && description.size() < kDescriptionLimit; ++p)
          description += char(kova::fontout(uint8_t(*p)));
    }
  }
  Contents->Clear();
  OutputText(memberName.c_str(), explorer_colour::name);
  OutputText("\r\n", explorer_colour::body);
  OutputText(description.c_str(), explorer_colour::body);
  StatusHdr->Caption = AnsiString("External fn");
  Contents->SetRedraw(wasRedraw);
  Contents->Visible = true;
  Contents->ReadOnly = true;
  SetModifiedState(false);
  if (wasRedraw) Contents->Refresh();
}

// --- Fixing --------------------------------------------------------------------------------------

int TAPLExplorer::sup_fix() {
  // The real kind is kept here and restored before the base class's fix runs, so that it works
  // with the window's true kind.
  const int32_t kind = mWindowKind;
  // The shell's search must not find the explorer itself.
  mWindowKind = kBusyKind;
  if (mShell && mShell->FindNamedEditWindow(ShownName.c_str()) >= 0)
    TApplication::MessageBox(
        "This object is already open in an edit window.\r\nChanges made here will be lost if you later save the\r\n"
        "function from the edit window.",
        kWarningTitle, kWarningOK);
  mWindowKind = kind;
  // While this is set, TreeViewObjectsChangeSub ignores selection changes, so updating the tree
  // during the fix doesn't replace the text being fixed. It must be cleared on failure as well, or
  // later selections would show nothing new.
  if (mHeader.mFunctionName) FixName = *mHeader.mFunctionName;
  const int result = TAPLEditWin::sup_fix();
  // After a successful fix the explorer follows the name that was fixed: if "Sum" was shown and
  // the header names "Total", ShownName becomes "Total". After a failure the old name stays.
  if (result == 0) ShownName = FixName;
  FixName.clear();
  return result;
}

// --- Menus ---------------------------------------------------------------------------------------

void TAPLExplorer::ExplorerFileMenuClick(TObject*) {
  // With the text hidden, as for a category or a variable without a value, there is nothing to
  // fix, fill, save or print.
  if (!bool(Contents->Visible)) {
    for (TMenuItem* item : {EditFixItem, InserttextfileItem, SaveTextFileItem, PrintWindowItem}) item->Enabled = false;
    return;
  }
  const bool functionText = mEditKind == kFunctionCode || mEditKind == kMethodCode;
  // Fixing needs both a function or method in the view and an idle task; inserting a text file
  // only changes the text, so it is allowed while the task runs.
  EditFixItem->Enabled = functionText && TaskIsIdle();
  InserttextfileItem->Enabled = functionText;
  PrintWindowItem->Enabled = is_printer_busy() == 0;
  SaveTextFileItem->Enabled = true;
}

void TAPLExplorer::ExplorerAttributesMenuClick(TObject* sender) {
  // The base class's handling applies only to visible content that isn't of the class kind. Class
  // summaries and external methods both carry that kind, so for them the three items are disabled.
  if (bool(Contents->Visible) && mWindowKind != kClassKind) {
    TAPLEditWin::AttributesMenuClick(sender);
    return;
  }
  for (TMenuItem* item : {ScopeItem, AccessItem, StorageItem}) item->Enabled = false;
}

// The explorer's two handlers run after the editor's update, so that their settings stand where
// both touch the same item. Nothing is updated once the window is about to close.
void TAPLExplorer::UpdateMenuItems() {
  if (ClosePending()) return;
  TAPLEditWin::UpdateMenuItems();
  ExplorerFileMenuClick(this);
  ExplorerAttributesMenuClick(this);
  TAPLShellText::UpdateMenuItems();
}
