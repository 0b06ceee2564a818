// TAPLExplorer: the workspace explorer of one shell. A function editor whose window holds
// a tree of the task's names by category ("Classes", "Functions", "Variables" ...), each
// class with its own members in groups ("Constructor", "Methods", "External Methods",
// "Properties"), beside the editor's text view, which shows the selected object: a
// function to edit and fix, a variable, a property's default, a class summary.
//
// The tree is read only through the task's operations and is brought up to date in
// place at every prompt and after every fix, so that expanded branches and the selection
// survive. A name node's data is its symbol's entry as the task gave it (a symbol id,
// never a pointer): every re-population checks it against the current symbol table and
// reads the name again before the node is trusted.
#pragma once

#include <cstdint>
#include <string>

#include "ide/editors/function_edit_window.h"

class TTreeView;
class TTreeNode;
class CResizeHandle;
class LView;

constexpr ResIDT kExplorerWindowID = 1002;

// The explorer's panes beyond the editor's.
enum : PaneIDT {
  kExplorerTreePane = 5018,
  kExplorerTreeFramePane = 5060,
  kExplorerResizePane = 5070,
};

class TAPLExplorer : public TAPLEditWin {
 public:
  // `owner`: the session window of the shell whose workspace the explorer shows.
  explicit TAPLExplorer(TComponent* owner);
  ~TAPLExplorer() override;

  TTreeView* TreeViewObjects = nullptr;
  CResizeHandle* TreeResizeHandle = nullptr;
  LView* TreeFrame = nullptr;
  // The function or method (class.member) whose lines the text view holds; empty when none.
  std::string ShownName;
  // The name under which the explorer fixes a function at this moment; empty otherwise.
  std::string FixName;
  TTreeNode* FunctionsNode = nullptr;
  TTreeNode* LockedFunctionsNode = nullptr;
  TTreeNode* VariablesNode = nullptr;
  TTreeNode* OperatorsNode = nullptr;
  TTreeNode* LockedOperatorsNode = nullptr;
  TTreeNode* ExternalFunctionsNode = nullptr;
  TTreeNode* SharedVariablesNode = nullptr;
  TTreeNode* GroupsNode = nullptr;
  TTreeNode* ClassesNode = nullptr;
  // Set while the explorer changes the tree or its selection itself.
  bool Populating = false;
  // The node whose content the text view shows, or null; never a node that has gone.
  TTreeNode* LastNode = nullptr;

  void FinishBorlandForm();
  // Fills the empty tree: 0, or 12 in a packaged application.
  int PopulateTree();
  // Enters one symbol under its category: the new name node, or null for a kind not shown.
  TTreeNode* EnterSymbolInList(kova::symbol_ref symbol);
  // Enters a class's own members under its node; with `update`, adds only the missing
  // ones and removes those that have gone.
  void UpdateClassMembers(TTreeNode* classNode, kova::symbol_ref classSymbol, const std::string& className,
                          bool update);
  // Brings the tree up to date with the symbol table: 0, or 68 without working memory.
  int RePopulateTree();
  void ShowInitialSelection();
  TTreeNode* GetFirstTreeNode();

  // --- The content of the selected node ---------------------------------------------------
  void TreeViewObjectsChange(TObject* sender, TTreeNode* node);
  void TreeViewObjectsChangeSub(TObject* sender, TTreeNode* node);
  void ShowClassSummary(TTreeNode* classNode);
  void ShowExternalMethod(const std::string& className, const std::string& memberName);
  void HideContents();
  void ShowSelectedFunction();
  int sup_fix() override;
  void ExplorerFileMenuClick(TObject* sender);
  void ExplorerAttributesMenuClick(TObject* sender);

  void AcceptMsg(int msg, int arg, void* data) override;
  void Activate() override;
  void DrawSelf() override;
  void UpdateMenuItems() override;
  void FormClose(TObject* sender, int& action);

  // The category pointer of a category node's text (null for another text).
  TTreeNode** CategorySlot(const char* text);

 private:
  // What a node shows (read-only contents: the common start).
  void StartReadOnlyContent();
  void ShowNothing();
  void ShowFunction(TTreeNode* node, bool method);
  void ShowProperty(TTreeNode* node);
  void ShowVariable(TTreeNode* node);
  void ShowVariableValue(const std::string& name, const uint8_t* value);
  void ShowExternalFunction(TTreeNode* node);
  void ShowLockedFunction(TTreeNode* node);
  // Back to the node shown before, quietly.
  void ReselectLastNode();
  // Re-population and re-selection after 203 and 204.
  void RefreshAfterChange(int msg, void* data);
  // The keyboard target to give back after the tree's own changes (null: none).
  LCommander* RememberTarget();
  bool NodeInTree(TTreeNode* node);
  static bool NodeInSubtree(TTreeNode* node, TTreeNode* root);
  // Enters a node under `parent` (null: the top) in its sorted place among its siblings.
  TTreeNode* AddSorted(TTreeNode* parent, const AnsiString& text);
  // What sorting the tree would do beyond the order: select the first row when nothing
  // is selected (the change handler unmoved).
  void SelectFirstRowQuietly();
  // Deletes a node with its subtree; LastNode goes with it.
  void DropNode(TTreeNode* node);
  void ClearCategories();
  // The text view's redrawing on, cleared, not modified, hidden.
  void ClearAndHideText();
};

// Installs the shell's explorer behind the Options menu's Workspace Explorer command.
void RegisterExplorer();
// The shell's explorer: made and shown with its first node selected, or, when it exists,
// shown and given the focus.
TAPLExplorer* BringUpExplorer(APLShell* shell);
