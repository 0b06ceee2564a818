// The class editor's commands: new constructor, methods and properties, erasing a member,
// a new parent, printing the class; the window's menus, pop-up and fix.
#include "ide/editors/class_commands.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "host/charset.h"
#include "ide/editors/class_edit_window.h"
#include "ide/editors/printed_listing.h"
#include "ide/shell/menu_bars.h"
#include "ide/shell/session_win.h"
#include "ide/shell/shell.h"
#include "marshal/marshal.h"
#include "widgets/controls/application.h"
#include "widgets/controls/menus.h"
#include "widgets/controls/printer_lock.h"
#include "widgets/controls/screen.h"
#include "widgets/controls/tree_view.h"

// One set serves the whole program. It is built on the first call, so an installer that runs
// during static initialisation still finds it constructed. The hooks start empty, and the commands
// below test a hook before calling it.
ClassDialogHooks& class_dialog_hooks() {
  static ClassDialogHooks hooks;
  return hooks;
}

namespace {

constexpr int kErrorBox = 65;
constexpr int kYesNoCaution = 132;
constexpr int kAnswerYes = 6;
constexpr int kDialogOK = 1;
// Also stands for a hook that is not installed, so both cases end in the same message.
constexpr int kDialogMissing = -1;
constexpr const char* kErrorTitle = "KOVA Error";
constexpr const char* kWarningTitle = "KOVA Warning";
// Three bits, one of which is enough to block: a state of 0x2000 stops the class commands, a state
// of 0x0001 does not.
constexpr uint16_t kBusyStates = 0x6004;
constexpr uint8_t kPrivateBit = 1;
constexpr size_t kNameLimit = 100;
constexpr int kBusyCursor = 10, kNormalCursor = 0;
constexpr int32_t kFixCommand = 14300;
constexpr const char* kFixInInstance = "&Save in Instance";

int Alert(const char* text) { return TApplication::MessageBox(text, kErrorTitle, kErrorBox); }

}  // namespace

// Asks for the task afresh at each call, because its state changes between two openings of a menu.
// A missing task counts as not live, so the callers need no null test of their own.
bool TAPLClassOrGeneralEditWin::ClassCommandsLive() const {
  kova::apl_task* task = Task();
  return task && task->IsAwaitingInput() && (task->GetWSState() & kBusyStates) == 0;
}

// --- New members -----------------------------------------------------------------------------

void TAPLClassOrGeneralEditWin::AddAndFixMember(TTreeNode*& group, const char* caption, const std::string& name) {
  mSelecting = true;  // the tree's own changes are not the user's choice
  // The group is a reference to the caller's node field, so a group made here is remembered there;
  // a set mConstructorNode is what later turns the constructor items off.
  if (!group) group = TreeViewObjects->Add(nullptr, AnsiString(caption));
  TTreeNode* node = TreeViewObjects->AddChildFirst(group, AnsiString(name.c_str()));
  // The flag is lowered before SelectAndShow, since this selection has to be handled like the
  // user's own for the member to open.
  mSelecting = false;
  SelectAndShow(node);  // opens the empty member
  // Sorting moves nodes about, so it is shielded like the insertion above.
  mSelecting = true;
  TreeViewObjects->SortByText();
  mSelecting = false;
  // The member is fixed at once, while still empty. This is the override below, which works on the
  // member shown, so it has to follow SelectAndShow.
  sup_fix();
}

void TAPLClassOrGeneralEditWin::NewConstructorItemClick(TObject*) {
  if (mIsInstanceEditor) return;
  // A class has one constructor: when its group exists, the command shows the constructor already
  // there and adds nothing.
  if (mConstructorNode) {
    if (TTreeNode* existing = mConstructorNode->getFirstChild()) SelectAndShow(existing);
    return;
  }
  // The constructor bears the name of its class, so there is no name to ask for.
  AddAndFixMember(mConstructorNode, "Constructor", mEditedClass);
}

void TAPLClassOrGeneralEditWin::AskNewMember(bool property) {
  if (mIsInstanceEditor) return;
  auto& ask = class_dialog_hooks().askMemberName;
  std::string name;
  const int answer = ask ? ask(this, property ? "Create new property" : "Create new method",
                               property ? "Enter name for new property:" : "Enter name for new method:", name)
                         : kDialogMissing;
  if (answer == kDialogMissing) {
    Alert("Out of memory - Cannot open window");
    return;
  }
  if (answer != kDialogOK) return;
  // The cut comes before the tests, so that validity and duplicates are judged on the very name
  // that will be added.
  if (name.size() > kNameLimit) name.resize(kNameLimit);
  std::string internal;
  // The validity check wants the internal character set, while the tree and the member functions
  // keep the display encoding; hence a converted copy beside the untouched name.
  for (char c : name) internal += char(kova::fontin(uint8_t(c)));
  if (name.empty() || !kova::check_valid_name_for_symbol(internal.c_str(), 0)) {
    Alert("Name not valid");
    return;
  }
  // This stands before the class-name cases, so a name found in the tree never reaches
  // AddAndFixMember.
  if (FindNamedNode(AnsiString(name.c_str()))) {
    Alert("Name already in use as a member of this class");
    return;
  }
  if (!property) {
    // A method named after the class is its constructor: in class Stack, a new method Stack goes
    // under "Constructor", just as the constructor command would put it.
    if (name == mEditedClass) AddAndFixMember(mConstructorNode, "Constructor", name);
    else AddAndFixMember(mMethodsNode, "Methods", name);
    return;
  }
  // That name belongs to the constructor, so a property may not take it.
  if (name == mEditedClass) {
    Alert("A property cannot have the same name as the class");
    return;
  }
  AddAndFixMember(mPropertiesNode, "Properties", name);
}

void TAPLClassOrGeneralEditWin::NewMethodItemClick(TObject*) { AskNewMember(false); }
void TAPLClassOrGeneralEditWin::NewPropertyItemClick(TObject*) { AskNewMember(true); }

// --- Erasing, reparenting, printing ------------------------------------------------------------

void TAPLClassOrGeneralEditWin::EraseItemClick(TObject*) {
  if (mIsInstanceEditor) return;
  TTreeNode* node = TreeViewObjects->Selected;
  // Group captions are root nodes and have no Parent, so this lets through just a childless node
  // inside a group.
  if (!node || node->HasChildren || !node->Parent) return;
  const std::string member = node->Text.c_str();
  // The fixed wording takes 82 characters and the terminator one, so 100 bytes beyond the member's
  // length hold the whole question.
  std::vector<char> question(member.size() + 100);
  std::snprintf(question.data(), question.size(),
                "Do you want to erase %s from the class definition? (This operation cannot be undone)",
                member.c_str());
  if (TApplication::MessageBox(question.data(), kWarningTitle, kYesNoCaution) != kAnswerYes) return;
  kova::apl_task* task = Task();
  // The task erases first and the tree follows, so that a failure leaves the tree still matching
  // the class.
  if (!task || task->EraseNamedMember(mEditedClass.c_str(), member.c_str()) != 0) {
    Alert("Error erasing class member");
    return;
  }
  // What the editor showed of the member is gone with it.
  SetModifiedState(false);
  // With this flag down, sup_fix has no attributes to send for an external member the task no
  // longer knows.
  mAttributesChanged = false;
  mArrayModified = false;
  mSummaryShown = false;
  // Fetched while the node still exists; it cannot be asked for its parent after DeleteNode.
  TTreeNode* group = node->Parent;
  // The selection moves to the group first, so that the node deleted below is not the selected
  // one.
  SelectAndShow(group);
  mSelecting = true;
  TreeViewObjects->DeleteNode(node);
  mSelecting = false;
  // The last member has gone, so the tree is built anew instead of keeping an empty group.
  if (group->Count == 0) {
    mSelecting = true;
    PopulateTree();
    mSelecting = false;
  }
  // Read from the tree and not from the local group, whose node PopulateTree may have replaced.
  mSelectedNode = TreeViewObjects->Selected;
}

void TAPLClassOrGeneralEditWin::ReparentItemClick(TObject*) {
  if (mIsInstanceEditor) return;
  auto& reparent = class_dialog_hooks().reparentClass;
  const int answer = reparent ? reparent(this, mEditedClass.c_str()) : kDialogMissing;
  if (answer == kDialogMissing) {
    Alert("Out of memory - Can't create dialog");
    return;
  }
  if (answer != kDialogOK) return;
  mSummaryShown = false;
  // The new parent does not move the selection, so the change handler is called by hand to show
  // the current node again.
  TreeViewObjectsChange(TreeViewObjects, TreeViewObjects->Selected);
}

void TAPLClassOrGeneralEditWin::PrintClassItemClick(TObject*) {
  if (mIsInstanceEditor) return;
  if (Screen) Screen->Cursor = kBusyCursor;
  // PrintClass is given a writable buffer, so it gets a copy and mEditedClass stays out of its
  // reach.
  std::string name = mEditedClass;
  TAPLPrinter::PrintClass(name.data(), mShell ? mShell->mSessionWindow : nullptr);
  if (Screen) Screen->Cursor = kNormalCursor;
}

// --- Fixing --------------------------------------------------------------------------------

int TAPLClassOrGeneralEditWin::sup_fix() {
  // Three cases: the summary has nothing to fix, an ordinary member goes to the general editor's
  // fix, and an external member has just its attributes to store. With nothing to do the answer is
  // 0, as after success; without a task, changed attributes give -1.
  if (mSummaryShown) return 0;
  if (!mExternalShown) {
    if (mMemberName.empty()) return 0;
    return TAPLGeneralEditWin::sup_fix();
  }
  if (!mAttributesChanged) return 0;
  kova::apl_task* task = Task();
  const int rc = task ? task->SetMemberDetails(mMemberName.c_str(), mAttributes) : -1;
  mAttributesChanged = false;
  return rc;
}

// --- Menus -----------------------------------------------------------------------------------

void TAPLClassOrGeneralEditWin::ClassPopupMenuPopup(TObject*) {
  const bool live = !mIsInstanceEditor && ClassCommandsLive();
  PopupMethodItem->Enabled = live;
  PopupPropertyItem->Enabled = live;
  PopupConstructorItem->Enabled = live && mConstructorNode == nullptr;
}

void TAPLClassOrGeneralEditWin::FileMenuClick(TObject* sender) {
  TAPLGeneralEditWin::FileMenuClick(sender);
  const bool empty = TreeViewObjects->GetFirstNode() == nullptr;
  const bool free = is_printer_busy() == 0;
  // The base handler has already set this item; here it can be turned off but not on, so a refusal
  // of the base stands.
  if (mSummaryShown || mExternalShown || empty) EditFixItem->Enabled = false;
  InserttextfileItem->Enabled = !mSummaryShown && !mExternalShown && !empty;
  SaveTextFileItem->Enabled = !mSummaryShown && !mExternalShown && !empty;
  PrintWindowItem->Enabled = free && !empty;
  PrintWindowClassItem->Enabled = free && !empty;
  if (ClassCommandsLive() && !mIsInstanceEditor) {
    NewItem->Enabled = true;
    NewConstructorItem->Enabled = mConstructorNode == nullptr;
    NewMethodItem->Enabled = true;
    NewPropertyItem->Enabled = true;
    ReparentItem->Enabled = true;
    EraseItem->Enabled = !mSummaryShown && !empty;
    PrintItem->Enabled = true;
    PrintClassItem->Enabled = free && !empty;
  } else {
    for (TMenuItem* item : {NewConstructorItem, NewMethodItem, NewPropertyItem, ReparentItem, EraseItem,
                            PrintClassItem})
      item->Enabled = false;
    NewItem->Enabled = false;
    // The window can still be printed when the class commands are not live, so the submenu stays
    // open for it although its class entry is off.
    PrintItem->Enabled = free && !empty;
  }
}

void TAPLClassOrGeneralEditWin::AttributesMenuClick(TObject* sender) {
  const bool selected = TreeViewObjects->Selected != nullptr;
  if (selected && !mSummaryShown && !mIsInstanceEditor) {
    if (!mExternalShown) {
      TAPLEditWin::AttributesMenuClick(sender);
      return;
    }
    // Everything is cleared first, marks included, so that nothing lingers from the member shown
    // before. An external member then gets back just its scope items, and those while the class
    // commands are live.
    for (TMenuItem* item : {ScopeItem, AccessItem, StorageItem, PublicItem, PrivateItem, ReadWriteItem,
                            ReadOnlyItem, InstanceItem, ClassWideItem}) {
      item->Enabled = false;
      item->Checked = false;
    }
    if (ClassCommandsLive()) {
      ScopeItem->Enabled = PublicItem->Enabled = PrivateItem->Enabled = true;
      ((mAttributes & kPrivateBit) ? PrivateItem : PublicItem)->Checked = true;
    }
    return;
  }
  for (TMenuItem* item : {ScopeItem, AccessItem, StorageItem, PublicItem, PrivateItem, ReadWriteItem, ReadOnlyItem,
                          InstanceItem, ClassWideItem})
    item->Enabled = false;
}

void TAPLClassOrGeneralEditWin::UpdateMenuItems() {
  if (ClosePending()) return;
  TAPLGeneralEditWin::UpdateMenuItems();
  // The base goes first, and then the two menu handlers run as if the menus had been opened, so
  // the class editor's rules have the last word on the shared items.
  FileMenuClick(this);
  AttributesMenuClick(this);
}

void TAPLClassOrGeneralEditWin::Activate() {
  TAPLGeneralEditWin::Activate();
  const int kind = int(mIsInstanceEditor ? kova::menu_bar_selector::ClassEditorInstance
                                         : kova::menu_bar_selector::ClassEditorClass);
  if (auto& setMenuBar = shell_services().setMenuBar) setMenuBar(kind, mShell);
}

TMenuItem* TAPLClassOrGeneralEditWin::ItemOfClassCommand(CommandT command) const {
  // The included list expands to one case per item, each returning the field of its menu item, so
  // an entry added there is mapped here without further work. A null result tells
  // FindCommandStatus that the command is not one of the class editor's.
  switch (ClassCommand(command)) {
#define KOVA_CLASS_ITEM(field, caption, cmd, number) \
  case ClassCommand::cmd:                            \
    return field;
#include "ide/editors/class_edit_items.def"
    default:
      return nullptr;
  }
}

bool TAPLClassOrGeneralEditWin::ObeyCommand(CommandT command, void* param) {
  // A closing window claims the command as handled, so that it goes no further.
  if (ClosePending()) return true;
  switch (ClassCommand(command)) {
    case ClassCommand::Reparent:
      ReparentItemClick(this);
      return true;
    case ClassCommand::Erase:
      EraseItemClick(this);
      return true;
    case ClassCommand::NewConstructor:
    case ClassCommand::PopupConstructor:
      NewConstructorItemClick(this);
      return true;
    case ClassCommand::NewMethod:
    case ClassCommand::PopupMethod:
      NewMethodItemClick(this);
      return true;
    case ClassCommand::NewProperty:
    case ClassCommand::PopupProperty:
      NewPropertyItemClick(this);
      return true;
    case ClassCommand::PrintClassWindow:
      PrintWindowItemClick(this);
      return true;
    case ClassCommand::PrintClass:
      PrintClassItemClick(this);
      return true;
    default:
      break;
  }
  // The summary and an external method's description are read-only text.
  if (mSummaryShown || mExternalShown || mMemberName.empty()) return TAPLEditWin::ObeyCommand(command, param);
  return TAPLGeneralEditWin::ObeyCommand(command, param);
}

void TAPLClassOrGeneralEditWin::FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                                                  std::string& name) {
  if (ClosePending()) return;
  if (TMenuItem* item = ItemOfClassCommand(command)) {
    // A preview refuses the class commands whatever state the menu item itself has.
    if (mIsPreview) {
      enabled = false;
      return;
    }
    item->GetCommandStatus(enabled, usesMark, mark, name);
    return;
  }
  // The same split as in ObeyCommand, so a command's state comes from the class that would carry
  // it out.
  if (mSummaryShown || mExternalShown || mMemberName.empty()) TAPLEditWin::FindCommandStatus(command, enabled, usesMark, mark, name);
  else TAPLGeneralEditWin::FindCommandStatus(command, enabled, usesMark, mark, name);
  // The shared fix item keeps its caption; an instance editor names its own fix.
  if (command == kFixCommand && mIsInstanceEditor) name = kFixInInstance;
}
