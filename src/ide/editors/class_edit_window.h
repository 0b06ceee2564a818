// The class and instance editor: a general editor window with a member tree on its left.
// The tree lists a class's own members in groups (Constructor, Methods, External Methods,
// Properties); the editing area shows the class summary while a group (or nothing) is
// selected, the selected member in the function or array editor, or an external method's
// description. In instance mode the tree lists the instance's writable properties
// (class-wide ones apart) and a property's value is read from and fixed into the instance.
// From the tree's pop-up and the File menu the class gets new members, loses members, a
// new parent, and is printed (class_commands.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "ide/editors/general_edit_window.h"

class TTreeView;
class TTreeNode;
class TPopupMenu;

constexpr ResIDT kClassEditWindowID = 1043;
constexpr PaneIDT kClassTreeID = 9998;
constexpr PaneIDT kClassTreeHandleID = 9997;
constexpr ResIDT kClassPopupMenuID = 173;

enum class ClassCommand : int32_t {
#define KOVA_CLASS_ITEM(field, caption, command, number) command = number,
#include "ide/editors/class_edit_items.def"
};

class TAPLClassOrGeneralEditWin : public TAPLGeneralEditWin {
 public:
  explicit TAPLClassOrGeneralEditWin(TComponent* owner);
  ~TAPLClassOrGeneralEditWin() override;

  TTreeView* TreeViewObjects = nullptr;
  CResizeHandle* TreeResizeHandle = nullptr;
  TPopupMenu* ClassPopupMenu = nullptr;
#define KOVA_CLASS_ITEM(field, caption, command, number) TMenuItem* field = nullptr;
#include "ide/editors/class_edit_items.def"

  // The class (display encoding); in instance mode the instance's class.
  std::string mEditedClass;
  // The instance's name in instance mode (only its title shows it).
  std::string mInstanceName;
  TTreeNode* mPropertiesNode = nullptr;  // "Properties" or "Instance Properties"
  TTreeNode* mMethodsNode = nullptr;
  TTreeNode* mExternalNode = nullptr;
  TTreeNode* mConstructorNode = nullptr;
  TTreeNode* mClasswideNode = nullptr;
  TTreeNode* mSelectedNode = nullptr;
  // "Class.Member" of the member shown; empty when none.
  std::string mMemberName;
  bool mSelecting = false;
  bool mSummaryShown = false;
  bool mExternalShown = false;
  kova::symbol_ref mClassSym = 0;
  int mFixDate = 0, mFixTime = 0;

  // 0; 112 an invalid name or a tree that could not be filled; 12 not a class; else the
  // create-class dialog's result (120 after Cancel).
  virtual int OpenClassEditWindow(char* name, APLShell* shell);
  // 0, or 12 when `className` is not a class.
  virtual int OpenInstanceEditWindow(char* instanceName, char* className, long instance, APLShell* shell);

  int PopulateTree();
  void ShowClassSummary();
  void ShowSelectedMember(bool property);
  void ShowExternalMethod(const char* className, const char* member);
  void TreeViewObjectsChange(TObject* sender, TTreeNode* node);
  TTreeNode* FindNamedNode(const AnsiString& text);
  TTreeNode* GetFirstTreeNode();
  void HideContents();

  // --- Commands and menus (class_commands.cpp) -------------------------------------------
  void NewConstructorItemClick(TObject* sender);
  void NewMethodItemClick(TObject* sender);
  void NewPropertyItemClick(TObject* sender);
  void EraseItemClick(TObject* sender);
  void ReparentItemClick(TObject* sender);
  void PrintClassItemClick(TObject* sender);
  void ClassPopupMenuPopup(TObject* sender);
  void FileMenuClick(TObject* sender);
  void AttributesMenuClick(TObject* sender);

  void Activate() override;
  bool ObeyCommand(CommandT command, void* param = nullptr) override;
  void FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                         std::string& name) override;
  void UpdateMenuItems() override;
  void AcceptMsg(int msg, int arg, void* data) override;
  int sup_fix() override;

  std::string EditedName() const override;
  bool IsClassOrGeneralEditor() const override { return true; }
  // The task awaits input and none of the busy bits 0x6004 is set.
  bool ClassCommandsLive() const;
  // The name the tree shows for the class (the class's, for a group).
  bool InGroup(const TTreeNode* node, const TTreeNode* group) const;
  void Retitle();

 protected:
  void RedrawStatusArea() override;

 private:
  void TreeViewObjectsChangeSub(TTreeNode* node);
  // Selects the node (or none) and shows what it stands for.
  void SelectAndShow(TTreeNode* node);
  void ClassFormCloseQuery(TObject* sender, bool& canClose);
  void ClassFormClose(TObject* sender, int& action);
  // The class's last fix as two numbers; whether the task's member list differs from the
  // window's copy.
  void ClassStamp(int& date, int& time);
  bool MemberListChanged();
  TTreeNode* AddGroup(TTreeNode*& group, const char* caption);
  TMenuItem* ItemOfClassCommand(CommandT command) const;
  // The tree, the handle and the editing area across the client area.
  void LayoutClassPanes();
  // Where the editing area starts: right of the tree's handle.
  int TreeEdge() const;
  // A new member's node selected and fixed at once.
  void AddAndFixMember(TTreeNode*& group, const char* caption, const std::string& name);
  void AskNewMember(bool property);
};

using TAPLClassEditWin = TAPLClassOrGeneralEditWin;

// Installs the class editor: class requests of the task (and names that are classes) open
// it, the array editor's instance button opens the instance editor, and every other name
// opens in the general editor.
void RegisterClassEditor();
// Opens the class editor on `name` for the shell (a window owned by the session window);
// an editor already open for the name is brought forward. 0, or the opening's error.
int OpenClassEditor(APLShell* shell, const char* name, int option);
