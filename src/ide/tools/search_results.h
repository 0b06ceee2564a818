// TAPLSearchResults: the window of one workspace search (window kind 128). A function
// editor with a list of the occurrences above its text: choosing one loads its function
// and selects it; the occurrence can be edited or replaced, the function fixed, and the
// Up and Down buttons step through the list. The search itself loads each function into
// the hidden text view and scans it with the text windows' search engine; the positions
// of the occurrences follow the edits of the function shown through its undo records.
#pragma once

#include <string>

#include "ide/editors/function_edit_window.h"
#include "ide/tools/workspace_search.h"

class CResizeHandle;
class TButton;
class TEdit;
class TLabel;
class TListBox;
struct UndoInfo;

constexpr ResIDT kSearchResultsWindowID = 1040;

// The window's panes beyond the editor's.
enum : PaneIDT {
  kResultsResizePane = 5016,
  kResultsMatchesPane = 5019,
  kResultsReplaceLabelPane = 5020,
  kResultsListPane = 5021,
  kResultsDownPane = 5022,
  kResultsUpPane = 5023,
  kResultsReplaceTextPane = 5024,
  kResultsReplacePane = 5025,
};

class TAPLSearchResults : public TAPLEditWin {
 public:
  // `owner`: the session window of the shell the search runs in; the window takes its shell.
  explicit TAPLSearchResults(TComponent* owner);
  ~TAPLSearchResults() override;

  TListBox* ListBoxResults = nullptr;
  TLabel* LabelMatches = nullptr;
  TButton* ButtonUp = nullptr;
  TButton* ButtonDown = nullptr;
  TEdit* EditReplace = nullptr;
  TLabel* ReplaceLabel = nullptr;
  TButton* ButtonReplace = nullptr;
  // The bar between the list and the text: dragged, the list grows and the text shrinks.
  CResizeHandle* ListResizeHandle = nullptr;

  bool FunctionLoaded = false;
  bool MatchCase = false;
  bool WholeWord = false;
  bool UseRegex = false;
  kova::ide::search_hits Hits;
  kova::symbol_ref CurrentSymbol = 0;
  kova::symbol_ref CurrentClass = 0;
  std::string LoadedName;
  std::string SearchText;
  const UndoInfo* LastUndo = nullptr;

  // Runs the search (display-encoded text) and fills the list.
  void DoSearch(const char* text, bool matchCase, bool wholeWord, bool regex);
  // Loads a function's lines into the text view for the scan: 0, 112 when the task cannot
  // give the text, 104 when a line is too wide (both said in an error box).
  int LoadFunctionText(const char* name);
  void AddHit(kova::symbol_ref symbol, kova::symbol_ref classSymbol, int position);
  void ShowSelectedFunction(int item);
  void ShowHit(int item);

  void ListBoxResultsClick(TObject* sender);
  void ButtonUpClick(TObject* sender);
  void ButtonDownClick(TObject* sender);
  void ButtonReplaceClick(TObject* sender);
  void ContentsChange(TObject* sender) override;
  void ContentsEnter(TObject* sender);
  void FormClose(TObject* sender, int& action);
  void ListBoxResultsDrawItem(TObject* sender, int index, const TRect& area, int state);

  void AcceptMsg(int msg, int arg, void* data) override;
  void ListenToMessage(MessageT message, void* param) override;
  bool ObeyCommand(CommandT command, void* param = nullptr) override;
  void FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                         std::string& name) override;

  // Selects item `i` as the program does (no change event) and acts as a click on it.
  void SelectItem(int i);
  // The panes placed for the window's size: list, strip of buttons, then the text.
  void LayoutPanes();

 private:
  void DetachContentsEvents();
  void AttachContentsEvents();
  int mListHeight;          // as the bar left it
  bool mSelecting = false;  // the window changes the list's selection itself
  bool mScanning = false;   // the search's loads: no change handling
};
