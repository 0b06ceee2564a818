// The general editor window: the window the desktop opens for every name it is asked to
// edit. Function text opens in the function editor it derives from; a variable, or a
// property of a class or of an instance, opens in the array editor: a private working
// copy of the value shown in a grid of cells (with plane tabs above rank 2) or, for
// characters, as text, described by the labels of the header strip, the element strip
// and the status line, and fixed back into the workspace on request.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ide/editors/array_grid.h"
#include "ide/editors/function_edit_window.h"

class TButton;

// The window resource of the general editor and its panes beyond the function editor's.
constexpr ResIDT kGeneralEditWindowID = 1038;
constexpr PaneIDT kLabelTypeID = 5016;
constexpr PaneIDT kLabelRankID = 5017;
constexpr PaneIDT kLabelShapeID = 5018;
constexpr PaneIDT kLabelTypeValueID = 5019;
constexpr PaneIDT kLabelRankValueID = 5020;
constexpr PaneIDT kLabelShapeValueID = 5021;
constexpr PaneIDT kArrayTabControlID = 5023;
constexpr PaneIDT kButtonChangeID = 5024;
constexpr PaneIDT kLabelElementID = 5026;
constexpr PaneIDT kButtonElementEditID = 5027;
constexpr PaneIDT kButtonInsertID = 5028;
constexpr PaneIDT kButtonDeleteID = 5029;
constexpr PaneIDT kButtonInstanceEditID = 5030;

class TAPLGeneralEditWin : public TAPLEditWin, public kova::ide::ArrayGridHost {
 public:
  explicit TAPLGeneralEditWin(TComponent* owner, ResIDT resourceId = kGeneralEditWindowID);
  ~TAPLGeneralEditWin() override;

  // The window's own name, flags and text view; the working copy's are kept in step.
  using TAPLEditWindowBase::mAttributesChanged;
  using TAPLEditWindowBase::mName;
  using TAPLEditWindowBase::mOpenedModal;
  using TAPLShellText::Contents;

  TLabel* LabelType = nullptr;
  TLabel* LabelTypeValue = nullptr;
  TLabel* LabelRank = nullptr;
  TLabel* LabelRankValue = nullptr;
  TLabel* LabelShape = nullptr;
  TLabel* LabelShapeValue = nullptr;
  TButton* ButtonChange = nullptr;
  TLabel* LabelElement = nullptr;
  TButton* ButtonElementEdit = nullptr;
  TButton* ButtonInsert = nullptr;
  TButton* ButtonDelete = nullptr;
  TButton* ButtonInstanceEdit = nullptr;

  bool mIsInstanceEditor = false;
  bool mIsInstanceProperty = false;
  uint32_t mInstanceRef = 0;
  // The left edge of the array panes (the class editor's member tree stands before it).
  int mEditAreaLeft = 0;

  // Function text: the function editor; anything else: the array editor.
  int OpenEditWindow(char* name, int kind, APLShell* shell) override;
  int sup_fix() override;
  bool IsArrayMode() const { return mEditKind == kArrayEditKind; }

  bool ObeyCommand(CommandT command, void* param = nullptr) override;
  void FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                         std::string& name) override;
  void AcceptMsg(int msg, int arg, void* data) override;
  void ContentsChange(TObject* sender) override;

  // Shows the array of `value` (a workspace array block): the working copy, the labels,
  // the grid or the text. 0, or 68 (no memory) or 104 (rank above 5).
  int SetupArrayEtc(const char* name, const uint8_t* value);
  int PopulateEditControls(const char* name);
  // Lays the array panes out over the window's client area.
  void LayoutArrayPanes();
  // Makes the grid, else the text view, the command target.
  void FocusPrimaryControl();
  // Writes the working copy through the task's converter into a file the save dialog names.
  int ExportArray();

  void FormCloseQuery(TObject* sender, bool& canClose);
  void FormClose(TObject* sender, int& action);

  // --- The clipboard, imports and element editors (array_clipboard.cpp, element_editor.cpp).
  // Copy, Paste and Insert Text File: the text view's own in text mode, else the grid's.
  void EditCopyItemClick(TObject* sender);
  void EditPasteItemClick(TObject* sender);
  void InserttextfileItemClick(TObject* sender);
  // The element under the grid's cursor in a modal element editor; its instance in the
  // instance editor.
  void ButtonElementEditClick(TObject* sender) override;
  void ButtonInstanceEditClick(TObject* sender);
  // Opens the instance editor on (element name, class name, reference); non-zero when it
  // cannot fetch the instance. Empty until the class editor provides it.
  static std::function<int(TAPLGeneralEditWin*, const char*, const char*, uint32_t, APLShell*)>
      sOpenInstanceEditWindow;

  static constexpr int kArrayEditKind = 1;

  // --- Menus and edit commands (array_menus.cpp) -------------------------------------
  // The menus enabled by the editor's state (grid or text mode, a cell being edited, an
  // element editor, which must not act on the workspace); the edit commands routed to the
  // text view, the cell's in-place editor or the grid.
  void FileMenuClick(TObject* sender);
  void EditMenuClick(TObject* sender);
  void OptionsMenuClick(TObject* sender);
  void WindowMenuClick(TObject* sender);
  void HelpMenuClick(TObject* sender);
  void UpdateMenuItems() override;
  // The status of the commands the array editor answers itself; false for the others.
  bool ArrayCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark, std::string& name);
  // Runs the edit commands the array editor carries out itself; false for the others.
  bool ObeyArrayMenuCommand(CommandT command);
  void EditCutItemClick(TObject* sender);
  void EditDeleteItemClick(TObject* sender);
  void EditSelectAllItemClick(TObject* sender);
  void EditCopyUniItemClick(TObject* sender);
  void EditPasteUniItemClick(TObject* sender);
  void SpecialFontItemClick(TObject* sender);
  // A visible grid prints as the array's plain text; anything else as the editor's text.
  void PrintWindowItemClick(TObject* sender) override;
  // The array editor's own "Insert File" and "Save as File" items in place of the
  // function editor's (made once, shared by every array editor).
  void AdoptArrayFileItems();
  // Restructure, Insert and Delete (array_restructure.cpp, array_insert_delete.cpp).
  void ButtonChangeClick(TObject* sender);
  void ButtonInsertClick(TObject* sender);
  void ButtonDeleteClick(TObject* sender);
  // Takes the grid (or the text view's history) down before the layout is built again.
  void ResetEditor();

 protected:
  // A new working copy shown: the grid or the text view built again for it.
  void RebuildLayout() override;
  void RedrawStatusArea() override;
  void SpecialFontCommand(CommandT command) override;
  int FixCommand() override { return sup_fix(); }
  void ClosePendingQuery(bool& pending) override { pending = ClosePending(); }
  void ShowError(const std::string& text) override;
  void OutOfMemory(const std::string& text) override;
  void WindowModifiedMarker(bool on) override { SetModifiedState(on); }
  void GiveGridFocus() override { FocusPrimaryControl(); }

 private:
  // Insert and Delete: the common start (false: stop), the rebuilt layout after a change
  // with its code, and the cell then current.
  bool StartRowColumnChange(const char* refusal);
  void ShowChangedArray(int rc);
  void SelectAfterChange(long index);
  // Function text: the array panes hidden, the function editor's panes back.
  void ShowFunctionPanes();
  void ShowArrayPanes(bool shown);
  void TakeFontFromContents();
  // An element editor's index origin, shell and font from this window.
  void CopyEditorLook(TAPLGeneralEditWin* sub);
};

// Installs the general editor as the window the task's editor requests open.
void RegisterGeneralEditor();
