// TAPLShellText: the base of every development window whose content is a styled text
// view (pane 5002), with a status pane naming the keyboard layout (pane 5004) and a
// frame pane (5001). It makes once the command items all text windows share, obeys
// and answers for their commands, refreshes the Edit menu before it is shown, and
// writes output into the view, coloured or not.
#pragma once

#include <cstdint>
#include <memory>

#include "ide/shell/dev_window.h"
#include "ide/shell/undo_groups.h"
#include "widgets/text/rich_edit_layer.h"

namespace kova {
class APLShellPopUp;
}

class LLayoutWriter;
class LStream;
class TLabel;
class TMenuItem;
class TPopupMenu;
class TOpenDialog;
class TSaveDialog;
class TPrintDialog;
class TPrinterSetupDialog;

// Panes of a text window's resource.
constexpr PaneIDT kFramePaneID = 5001;
constexpr PaneIDT kContentsPaneID = 5002;
constexpr PaneIDT kStatusPaneID = 5004;

// Writes the window resource of a text window: the frame pane, the text view and the
// status pane under it, in a window of the given size and title.
void AddShellTextLayout(ResIDT id, int width, int height, std::string const& title);

// The pieces of that resource, for the windows whose resource has more panes: a pane's
// information; the frame view at the top left; the text view "Contents" at the frame's
// top left with the given text attributes; a status label named `name`. The frame and
// the text view are bound on all four sides.
SPaneInfo LayoutPaneInfo(PaneIDT id, int left, int top, int width, int height, SBooleanRect bindings);
void WriteFrameView(LLayoutWriter& w, LStream& s, int width, int height);
void WriteContentsView(LLayoutWriter& w, LStream& s, int width, int height, uint16_t attributes);
void WriteStatusLabel(LLayoutWriter& w, LStream& s, const SPaneInfo& info, const char* name);

// Keeps a session text within its length: when the text holds more than `limit` − 100
// characters, the whole lines before the one holding character length ÷ 3 go.
void CheckSessionLength(VRichEdit* view, int limit);

class TAPLShellText : public TAPLShellWindow, public VShellTextWindow {
 public:
  TAPLShellText(TComponent* owner, ResIDT resourceId);
  ~TAPLShellText() override;

#define KOVA_TEXT_MENU(field, caption) TMenuItem* field = nullptr;
#define KOVA_TEXT_ITEM(field, caption, command, number) TMenuItem* field = nullptr;
#include "ide/shell/shell_text_items.def"

  VRichEdit* Contents = nullptr;
  TOpenDialog* OpenDialog = nullptr;
  TSaveDialog* SaveDialog = nullptr;
  TLabel* StatusPane = nullptr;
  LPane* FramePane = nullptr;
  bool mUndoEnabled = false;
  void* mUndoList = nullptr;

  virtual void AppendText(char const* text);
  virtual void OutputText(char const* text, unsigned long colour);
  virtual void ShrinkToFit();

  bool ObeyCommand(CommandT command, void* param = nullptr) override;
  void FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                         std::string& name) override;
  void UpdateMenuItems() override;
  void AcceptMsg(int msg, int arg, void* data) override;
  void MakePreview() override;

  void EditMenuClick(TObject* sender);
  // Printing: the page set-up dialog; the view's text printed (the printed listings).
  void PrintSetupItemClick(TObject* sender);
  virtual void PrintWindowItemClick(TObject* sender);
  void FormActivate(TObject* sender);
  void FormClose(TObject* sender, int& action);
  // Before every change of the view's text (the view is protected): the change goes ahead.
  virtual void ContentsProtectChange(TObject* sender, int start, int end, bool& allow);
  // After every change of the text: commits the undo record the protect-change began.
  virtual void ContentsChange(TObject* sender);
  // The undo history (recording while `mUndoEnabled`); `mUndoList` is its newest record.
  void EditUndoItemClick(TObject* sender);
  bool CanUndo() const { return mUndoEnabled && mUndoList != nullptr; }
  void ClearUndo();

  // The text window the find dialog works on (null: none).
  static TAPLShellText* FindTarget();
  static void SetFindTarget(TAPLShellText* window);

  // Search and replace (text_search.cpp). SearchFor looks for `pattern` in the whole text
  // from `from`: the match's position with its length through `matchLength`, -1 when there
  // is none, -2 on an error. A regular expression is the one the find dialog holds.
  int SearchFor(const char* pattern, int from, bool backwards, bool caseSensitive, bool wholeWord, bool wrap,
                bool regex, int* matchLength);
  // Find, Replace and Find Next, and Replace All with the find dialog's settings.
  void FindDialogFind(TObject* sender);
  void FindDialogReplace(TObject* sender);
  void FindDialogReplaceAll(TObject* sender);
  // The Edit menu's entries that reach them, each making this window the dialog's target.
  void EditFindItemClick(TObject* sender);
  void EditFindNextItemClick(TObject* sender);
  void EditReplaceItemClick(TObject* sender);
  void EditFindSelectionItemClick(TObject* sender);

  // Command numbers of the entries appended to the system Help menu.
  static CommandT sHelpContentsCommand, sHelpSearchCommand, sHelpContextCommand,
      sHelpKeyboardCommand, sHelpWebSiteCommand;

  // Drops the shared items (for tests that start over).
  static void ForgetSharedItems();

  // --- Options, preferences and recent objects (options_menu.cpp) --------------------
  // Brings the Options entries up to date: explorer, keyboard choice, font size checks.
  void OptionsMenuClick(TObject* sender);
  // Sets the view's font size from a font item's tag (24 means 20 points).
  void SpecialFontItemClick(TObject* sender);
  void KeyboardAPLItemClick(TObject* sender);
  void KeyboardUnifiedItemClick(TObject* sender);
  void KeyboardNationalItemClick(TObject* sender);
  void SpecialUseAPLKeyboardClick(TObject* sender);
  void SpecialWSExplorerItemClick(TObject* sender);
  void SpecialCtrlBrowserItemClick(TObject*) {}
  // The preferences round trip, with the messages the changed settings call for.
  void SpecialPreferencesClick(TObject* sender);
  // "Help on Selected Item": enabled when the selection, or the word before the caret,
  // has a help topic (a selection starting with a letter also as a property, "'" first);
  // the command opens that topic's page.
  void HelpMenuClick(TObject* sender);
  void HelpContextItemClick(TObject* sender);
  // The word before position `pos` of the view, at most `size` − 1 characters and a zero
  // (GetWordBeforePos; tests put their own in place).
  static void (*sWordBeforePos)(TAPLShellText* window, int pos, char* out, int size);
  void HelpKeyboardItemClick(TObject* sender);
  void HelpWebsSiteItemClick(TObject* sender);
  // Rebuilds the "Edit Recent" submenu from the desktop file's sections of this workspace.
  void EditEditRecentItemClick(TObject* sender);
  // Opens (or brings forward) the object an "Edit Recent" entry names.
  void EditRecentItemClick(TObject* item);
  // Pops the symbol palette up for the window (the tools' library installs it; without
  // it message 107 shows nothing): the window's form, its text view, the caret's global
  // position and the height of the text's font.
  static inline void (*sPopUpSymbolPalette)(TForm* owner, TWinControl* control, TPoint caret,
                                            int lineHeight) = nullptr;
  // Runs the edit dialog for the window, modally, when the selection names no editable
  // object (the editors' library installs it; without it nothing is asked).
  static void (*sShowEditDialog)(TAPLShellText* window);
  // The workspace search: shows its dialog for the window (the tools' library installs it).
  static inline void (*sShowSearchDialog)(TAPLShellText* window) = nullptr;
  // Shows the selected variable in a display window, or runs the display dialog (the
  // debugging tools install it; without it nothing is shown).
  static void (*sShowDisplay)(TAPLShellText* window);
  // Charts the selected variable in a chart window, or runs the chart dialog (the
  // debugging tools install it; without it nothing is shown).
  static inline void (*sShowChart)(TAPLShellText* window) = nullptr;
  // --- Words under the caret, opening named objects, the context pop-up ---------------
  // (words_under_caret.cpp)
  TPopupMenu* EditPopupMenu = nullptr;
  std::unique_ptr<kova::APLShellPopUp> mPopUp;

  bool CheckWordBreak(char* text, int pos, int length);
  // The word at or before `pos`, at most `outSize` − 1 characters and a zero.
  void GetWordBeforePos(int pos, char* out, int outSize);
  // Whether the selection names an object of the task that can be edited (or, with
  // `variablesOnly`, a variable); its name, kind (3 function, 2 variable, 4 operator,
  // 0 not defined, 9 class) and whether it can be charted.
  bool SelectionIsEditableObject(char* name, bool variablesOnly, int* kind, bool* canChart);
  void OpenEditItemClick(TObject* sender);
  void EditDisplayItemClick(TObject* sender);
  void EditChartItemClick(TObject* sender);
  void SearchMenuItemClick(TObject* sender);
  // The text view's mouse-down: held still past 19 ticks, or with Control, it shows the
  // context pop-up.
  void ContentsMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  void EditPopEditItemClick(TObject* sender);
  void EditPopWatchItemClick(TObject* sender);
  void EditPopPropertiesItemClick(TObject* sender);
  void EditPopHelpItemClick(TObject* sender);
  void EditPopLocaliseItemClick(TObject* sender);
  void EditPopBreakpointClick(TObject* sender);
  void EditPopDisplayItemClick(TObject* sender);
  void EditPopChartItemClick(TObject* sender);
  void EditPopCopyItemClick(TObject* sender);
  // Runs the handler of a pop-up or word command; false for any other command.
  bool ObeyWordCommand(CommandT command);

  // What a window that shows a function's text tells its pop-up; the other text
  // windows have no header, members, breakpoints or locals.
  virtual int ReClassifyFromHeader(const char* name, int code);
  virtual const uint8_t* MemberList() const { return nullptr; }
  virtual bool IsBreakpointSet(int line);
  virtual void ToggleBreakpoint(int line);
  virtual void Localise(const char* name);

 private:
  void FinishBorlandForm();
  // The item of this window that answers for a command (null: none of the shared ones).
  TMenuItem* ItemOfCommand(CommandT command) const;
  void SetFontSizeFromCommand(CommandT command);

  struct undo_view;
  std::unique_ptr<undo_view> mUndoView;
  std::unique_ptr<undo_history> mUndoHistory;
  undo_history& History();
  std::unique_ptr<TPrintDialog> mPrintDialog;
  std::unique_ptr<TPrinterSetupDialog> mPrinterSetupDialog;
};
