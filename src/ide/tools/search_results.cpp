// The workspace search's results window (see the header).
#include "ide/tools/search_results.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "host/charset.h"
#include "host/regex.h"
#include "ide/editors/function_editor_open.h"
#include "ide/shell/app.h"
#include "ide/shell/find_dialog.h"
#include "ide/shell/shell.h"
#include "ide/shell/undo_groups.h"
#include "widgets/controls/application.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/list_box.h"
#include "widgets/controls/screen.h"
#include "widgets/controls/splitter.h"
#include "platform/resource_records.h"
#include "platform/stream.h"

namespace {

using kova::ide::search_hit;

constexpr int kErrorBox = 65;
constexpr int kWarningOK = 129;
constexpr int kYesNo = 132;
constexpr int kAnswerYes = 6;
constexpr const char* kErrorTitle = "KOVA Error";
constexpr const char* kWarningTitle = "KOVA Warning";
constexpr int kBusyCursor = 10, kNormalCursor = 0;
constexpr int32_t kLoadingKind = 65535;
constexpr uint32_t kChangedColour = 0x808080, kPlainColour = 0x000000;
constexpr int kReplacementSize = 4096;
constexpr int kRegexMatchCase = kova::rxf::multiline;
constexpr int kRegexCaseless = kova::rxf::multiline | kova::rxf::caseless;
// The panes above the text: the list, then a strip with the count, the buttons and the
// replacement text.
constexpr int kListHeight = 140, kStripHeight = 28, kButtonHeight = 20, kGap = 4, kStatusHeight = 16;
constexpr int kBarHeight = 4, kListMinimum = 50, kTextMinimum = 100;
constexpr int kArrowWidth = 44, kReplaceWidth = 70, kReplaceTextWidth = 150, kLabelWidth = 54;

int Alert(const std::string& text, const char* title, int flags) {
  return TApplication::MessageBox(text.c_str(), title, flags);
}

// Fills a format with at most two %s. The buffer holds the format and both strings, which is
// enough when each string is used once; a format with a single %s ignores the second.
std::string Format(const char* format, const std::string& a, const std::string& b = {}) {
  std::vector<char> out(std::strlen(format) + a.size() + b.size() + 16);
  std::snprintf(out.data(), out.size(), format, a.c_str(), b.c_str());
  return out.data();
}

// Equal texts with the letters below 128 in either case.
bool SameTextAnyCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// The selection is clamped to the text before the pointer is used: with 10 characters, a start of
// 8 and a length of 5 yield the last 2.
std::string Selected(VRichEdit* view) {
  const int total = view->GetTextLen();
  const int start = std::clamp(int(view->SelStart), 0, total);
  const int length = std::clamp(int(view->SelLength), 0, total - start);
  return std::string(view->GetPointerToText() + start, size_t(length));
}

// SetSelTextBuf takes a writable buffer, so the const text is copied first.
void ReplaceSelection(VRichEdit* view, const std::string& text) {
  std::string copy = text;
  view->SetSelTextBuf(copy.data());
}

// The compiled expression lives in the find dialog, where DoSearch puts it; the results window
// keeps no handle of its own.
kova::regex_handle* ExpressionSlot() { return APLFindDialog ? APLFindDialog->mRegex : nullptr; }

// Finds a pane by its id and throws if it is absent or of another type, so the constructor never
// goes on with a null pane field.
template <class T>
T* Pane(TForm* form, PaneIDT id) {
  auto* pane = dynamic_cast<T*>(form->FindPaneByID(id));
  if (pane == nullptr) throw LException(err_NilPointer, "a pane of the search results window is missing");
  return pane;
}

}  // namespace

TAPLSearchResults::TAPLSearchResults(TComponent* owner)
    : TAPLEditWin(owner, kSearchResultsWindowID), mListHeight(kListHeight) {
  mOwnTitle = false;
  {
    // The panes of the list and its strip, each known by its id.
    TForm* form = this;
    auto* list = new TListBox(this);
    list->Parent = form;
    list->SetPaneID(kResultsListPane);
    auto label = [&](PaneIDT id, const char* caption) {
      auto* l = new TLabel(form);
      l->Parent = form;
      l->WordWrap = false;
      l->AutoSize = false;
      l->Caption = AnsiString(caption);
      l->SetPaneID(id);
    };
    auto button = [&](PaneIDT id, const char* caption, int width) {
      auto* b = new TButton(form);
      b->Parent = form;
      b->Caption = AnsiString(caption);
      b->Width = width;
      b->Height = kButtonHeight;
      b->SetPaneID(id);
    };
    label(kResultsMatchesPane, "");
    button(kResultsUpPane, "Up", kArrowWidth);
    button(kResultsDownPane, "Down", kArrowWidth);
    label(kResultsReplaceLabelPane, "Replace:");
    auto* edit = new TEdit(form);
    edit->Parent = form;
    edit->SetPaneID(kResultsReplaceTextPane);
    button(kResultsReplacePane, "Replace", kReplaceWidth);
  }
  {
    // The bar under the list, made as the layout makes its panes.
    SPaneInfo info;
    info.paneID = kResultsResizePane;
    info.left = 0;
    info.top = int16_t(kListHeight);
    info.width = int16_t(std::max(int(ClientWidth), 10));
    info.height = kBarHeight;
    info.bindings = {true, true, true, false};
    // The bar is constructed from a stream, so its record is written to memory and the marker set
    // back to 0 for the constructor to read it from the start.
    LDataStream s;
    WritePaneInfo(s, info);
    s.SetMarker(0);
    // The default view is what a pane built from a stream is placed in. It is this form just while
    // the bar is made, then the earlier one again, so that panes made later elsewhere do not land
    // here.
    LView* const saved = LPane::sDefaultView;
    LPane::sDefaultView = this;
    auto* bar = new CResizeHandle(&s);
    LPane::sDefaultView = saved;
    bar->FinishCreate();
  }
  Contents->OnEnter = TNotifyEvent(this, &TAPLSearchResults::ContentsEnter);
  LabelMatches = Pane<TLabel>(this, kResultsMatchesPane);
  ReplaceLabel = Pane<TLabel>(this, kResultsReplaceLabelPane);
  ListBoxResults = Pane<TListBox>(this, kResultsListPane);
  ButtonUp = Pane<TButton>(this, kResultsUpPane);
  ButtonDown = Pane<TButton>(this, kResultsDownPane);
  EditReplace = Pane<TEdit>(this, kResultsReplaceTextPane);
  ButtonReplace = Pane<TButton>(this, kResultsReplacePane);
  ListResizeHandle = Pane<CResizeHandle>(this, kResultsResizePane);
  // The least heights given here are the constants LayoutPanes works with, so dragging the bar and
  // resizing the window keep to the same limits.
  ListResizeHandle->AddPane(ListBoxResults, false, true, kListMinimum);
  ListResizeHandle->AddPane(FramePane, true, true, kTextMinimum);
  for (LPane* strip : std::initializer_list<LPane*>{LabelMatches, ButtonUp, ButtonDown, ReplaceLabel, EditReplace,
                                                    ButtonReplace})
    ListResizeHandle->AddPane(strip, true, false, 0);
  ListResizeHandle->AddListener(this);
  ListBoxResults->OnChange = TNotifyEvent(this, &TAPLSearchResults::ListBoxResultsClick);
  ListBoxResults->OnDrawItem = TListBox::TDrawItemEvent(this, &TAPLSearchResults::ListBoxResultsDrawItem);
  ListBoxResults->OwnerDraw = 1;
  ListBoxResults->MultiSelect = false;
  ButtonUp->OnClick = TNotifyEvent(this, &TAPLSearchResults::ButtonUpClick);
  ButtonDown->OnClick = TNotifyEvent(this, &TAPLSearchResults::ButtonDownClick);
  ButtonReplace->OnClick = TNotifyEvent(this, &TAPLSearchResults::ButtonReplaceClick);
  if (MainForm) {
    ListBoxResults->Font = *MainForm->GetAPLDialogFont();
    EditReplace->Font = *MainForm->GetAPLDialogFont();
  }
  // The items and the replacement are display-encoded APL text: the text's own face.
  ListBoxResults->Font->Name = Contents->Font->Name;
  EditReplace->Font->Name = Contents->Font->Name;
  OnClose = TCloseEvent(this, &TAPLSearchResults::FormClose);
  OnResize = [this](TObject*) { LayoutPanes(); };
  if (auto* session = dynamic_cast<TAPLShellWindow*>(owner)) mShell = session->mShell;
  StatusPane->Caption = AnsiString("");
  SetWindowTitle("Search results");
  LayoutPanes();
  // A packaged workspace gets the panes but none of the search state below, and DoSearch returns
  // at once there too.
  if (is_packaged_ws) return;
  SetModifiedState(false);
  mWindowKind = int32_t(WindowKind::SearchResults);
  LineNumbers->ShowLineNumbers(0);
  // The text stays hidden and read-only until an occurrence is chosen; ListBoxResultsClick shows
  // it and opens it for editing.
  Contents->Visible = false;
  Contents->ReadOnly = true;
  ButtonReplace->Enabled = false;
  ButtonUp->Enabled = false;
  ButtonDown->Enabled = false;
}

TAPLSearchResults::~TAPLSearchResults() = default;

// Places the panes from top to bottom: list, bar, strip, text, status line. For a height of 400
// the list may take 400-16-28-4-100 = 252, so it keeps its 140; for 240 it shrinks to 92; for 180
// only 32 would be left, and the minimum of 50 wins. mListHeight is not changed, so the list gets
// its height back when the window grows.
void TAPLSearchResults::LayoutPanes() {
  const int width = int(ClientWidth), height = int(ClientHeight);
  // The list keeps the height the bar gave it while the text keeps its least.
  const int listHeight = std::max(kListMinimum, std::min(mListHeight, height - kStatusHeight - kStripHeight -
                                                                          kBarHeight - kTextMinimum));
  ListBoxResults->Left = 0;
  ListBoxResults->Top = 0;
  ListBoxResults->Width = width;
  ListBoxResults->Height = listHeight;
  if (ListResizeHandle) {
    ListResizeHandle->PlaceInSuperFrameAt(0, listHeight, true);
    ListResizeHandle->ResizeFrameTo(int16_t(width), kBarHeight, true);
  }
  const int stripTop = listHeight + kBarHeight;
  const int strip = stripTop + (kStripHeight - kButtonHeight) / 2;
  int right = width - kGap;
  // Works from the right edge to the left, taking each control's width and then a gap. At a width
  // of 600, Replace starts at 526, its edit at 372, the label at 314, Down at 266 and Up at 218,
  // which leaves 210 for the count. It sets positions only; widths are set separately.
  auto place = [&](TControl* c, int w, int dy = 0) {
    right -= w;
    c->Left = right;
    c->Top = strip + dy;
    right -= kGap;
  };
  place(ButtonReplace, kReplaceWidth);
  EditReplace->Width = kReplaceTextWidth;
  EditReplace->Height = kButtonHeight;
  place(EditReplace, kReplaceTextWidth);
  ReplaceLabel->Width = kLabelWidth;
  ReplaceLabel->Height = kButtonHeight - 4;
  place(ReplaceLabel, kLabelWidth, 3);
  place(ButtonDown, kArrowWidth);
  place(ButtonUp, kArrowWidth);
  LabelMatches->Left = kGap;
  LabelMatches->Top = strip + 3;
  LabelMatches->Width = std::max(right - kGap, 10);
  LabelMatches->Height = kButtonHeight - 4;
  if (auto* frame = dynamic_cast<LView*>(FramePane)) {
    const int top = stripTop + kStripHeight;
    frame->PlaceInSuperFrameAt(0, top, true);
    frame->ResizeFrameTo(int16_t(width), int16_t(std::max(height - kStatusHeight - top, 20)), true);
  }
}

// Remembers the height the user dragged the list to, which LayoutPanes uses from then on. The
// message still goes to the base class.
void TAPLSearchResults::ListenToMessage(MessageT message, void* param) {
  if (message == CResizeHandle::msg_Resized) {
    SDimension16 size;
    ListBoxResults->GetFrameSize(size);
    mListHeight = size.height;
  }
  TAPLEditWin::ListenToMessage(message, param);
}

// Used around loads, so that filling the view is not taken for the user's typing.
// AttachContentsEvents has to follow, or edits would no longer move the occurrences.
void TAPLSearchResults::DetachContentsEvents() {
  Contents->OnChange = nullptr;
  Contents->OnProtectedChange = nullptr;
}

void TAPLSearchResults::AttachContentsEvents() {
  TAPLShellText* text = this;
  Contents->OnChange = TNotifyEvent(text, &TAPLShellText::ContentsChange);
  Contents->OnProtectedChange = TRichEditProtectChange(text, &TAPLShellText::ContentsProtectChange);
}

// --- The search --------------------------------------------------------------------------------

void TAPLSearchResults::DoSearch(const char* text, bool matchCase, bool wholeWord, bool regex) {
  if (is_packaged_ws) return;
  // The hits of an earlier search go first. The exception thrown on failure ends up in the search
  // dialog's OK handler, which reports it and stays open.
  if (!Hits.reset()) {
    Alert("Cannot allocate memory for search", kErrorTitle, kErrorBox);
    throw std::bad_alloc();
  }
  ListBoxResults->Items->Clear();
  SearchText.assign(text ? text : "");
  // The text is cut here once; its size then serves as the length of a plain match when hits are
  // selected and moved.
  if (SearchText.size() > kova::ide::search_text_max) SearchText.resize(kova::ide::search_text_max);
  MatchCase = matchCase;
  WholeWord = wholeWord;
  UseRegex = regex;
  if (UseRegex) {
    // An expression is compiled into the find dialog's slot after the old one is closed. Without
    // that dialog, or when the expression does not compile, the search ends with the window open
    // and the list empty.
    if (!APLFindDialog) return;
    APLFindDialog->CloseRegex();
    APLFindDialog->mRegex = kova::regex_open_search(SearchText.c_str(), MatchCase ? kRegexMatchCase : kRegexCaseless,
                                                    nullptr);
    if (!APLFindDialog->mRegex) return;
  }
  kova::apl_task* task = Task();
  if (!task) return;

  // The view quiet for the loads, and back as it was on every way out.
  struct quiet {
    TAPLSearchResults& w;
    bool redraw;
    explicit quiet(TAPLSearchResults& win) : w(win) {
      if (Screen) Screen->Cursor = kBusyCursor;
      redraw = w.Contents->SetRedraw(false);
      w.DetachContentsEvents();
      w.Contents->ProtectText(false);
      w.mScanning = true;
    }
    // Runs on exceptions as well, such as the one AddHit throws, so the cursor, the events, the
    // protection and the redraw state come back in every case. Clearing the text drops the
    // function scanned last.
    ~quiet() {
      w.mScanning = false;
      w.AttachContentsEvents();
      w.Contents->ProtectText(true);
      w.Contents->Clear();
      w.Contents->SetRedraw(redraw);
      if (Screen) Screen->Cursor = kNormalCursor;
    }
  };
  // The list lines are collected here and added after the scan, so a failed search puts nothing in
  // the list.
  std::vector<std::string> items;
  bool failed = false;
  {
    quiet pass(*this);
    const auto end = kova::ide::walk_searchable_functions(*task, [&](const kova::ide::searchable_function& f) {
      // Each function is loaded into the window's own view, because SearchFor and the line lookups
      // work on that text. A function that cannot be loaded fails the whole search.
      if (LoadFunctionText(f.label.c_str()) != 0) {
        failed = true;
        return false;
      }
      char line[kova::ide::item_text_max + 1];
      const bool scanned = kova::ide::scan_text(
          Contents->GetTextLen(),
          [&](int from, int* length) {
            return SearchFor(SearchText.c_str(), from, false, MatchCase, WholeWord, false, UseRegex, length);
          },
          [&](int position) {
            const int at = Contents->CharToLineNum(position);
            Contents->GetLine(at, line, sizeof line);
            // One line and one hit are added together and in the same order, so index i in the
            // list box is index i in Hits. The click, draw and button handlers all depend on this.
            items.push_back(kova::ide::hit_item_text(f.label, at, line));
            AddHit(f.symbol, f.class_symbol, position);
          });
      if (!scanned) failed = true;
      return scanned;
    });
    if (end == kova::ide::walk_end::no_memory) {
      Alert("Could not allocate memory for searching class members", kErrorTitle, kErrorBox);
      failed = true;
    }
  }
  // Closing is how a failure reaches the search dialog, which checks after DoSearch whether the
  // window is still live and visible. The quiet block has ended by now, so the view is already
  // restored.
  if (failed) {
    Close();
    return;
  }
  for (const std::string& item : items) ListBoxResults->Items->Add(AnsiString(item.c_str()));
  LabelMatches->Caption = AnsiString(kova::ide::matches_caption(Hits.count(), SearchText).c_str());
  if (std::string title; kova::ide::results_title(SearchText, title)) SetWindowTitle(title.c_str());
  ButtonUp->Enabled = false;
  // Choosing the first hit loads its function and sets both arrow buttons; with no hits, Down has
  // to be turned off here.
  if (Hits.count() > 0)
    SelectItem(0);
  else
    ButtonDown->Enabled = false;
  SetModifiedState(false);
}

// Loads a function's text for scanning and returns 0, or shows a message and returns a nonzero
// code. No task, an unknown name and an empty text are all treated as a name that cannot be
// opened.
int TAPLSearchResults::LoadFunctionText(const char* name) {
  Contents->Clear();
  kova::apl_task* task = Task();
  char* text = nullptr;
  int length = 0;
  const int found = task ? task->GetObject(name, 0, &text, &length, &mFixTime) : -1;
  if (found == -1 || length == 0) {
    Alert(Format("Could not open %s - invalid name or locked function", name), kErrorTitle, kErrorBox);
    return kova::open_invalid_name;
  }
  // The lines as the editor opens them, so that positions found here are its positions.
  const kova::opened_text opened = kova::open_text(name, found, text, length, 0, false);
  if (opened.result != 0) {
    Alert(opened.message, kErrorTitle, kErrorBox);
    return opened.result;
  }
  // Lines are joined by a single carriage return with none at the end: "a" and "bc" become four
  // characters, and the second line starts at position 2. Hit positions count these separators.
  std::string whole;
  for (size_t i = 0; i < opened.lines.size(); ++i) {
    if (i) whole += '\r';
    whole += opened.lines[i];
  }
  // Recalculation is off while the text is set, then goes back to whatever it was before.
  const bool recalc = Contents->SetRecalculate(false);
  Contents->SetTextBuf(whole.data());
  Contents->SetRecalculate(recalc);
  return 0;
}

void TAPLSearchResults::AddHit(kova::symbol_ref symbol, kova::symbol_ref classSymbol, int position) {
  if (!Hits.add(symbol, classSymbol, position)) {
    Alert("Cannot allocate memory for search", kErrorTitle, kErrorBox);
    throw std::bad_alloc();
  }
}

// --- Choosing an occurrence -------------------------------------------------------------------

void TAPLSearchResults::SelectItem(int i) {
  // Setting ItemIndex may raise the list's change event. The flag makes that event do nothing, and
  // the handler is then called directly, so it takes effect exactly once.
  mSelecting = true;
  ListBoxResults->ItemIndex = i;
  mSelecting = false;
  ListBoxResultsClick(ListBoxResults);
}

// Shows the chosen occurrence. A hit in the function already loaded is just selected; any other
// hit first settles unsaved edits, then loads its function. If saving is impossible or fails, the
// function being edited stays loaded.
void TAPLSearchResults::ListBoxResultsClick(TObject*) {
  if (mSelecting) return;
  const int i = ListBoxResults->ItemIndex;
  if (i < 0 || i >= Hits.count()) return;
  const search_hit& hit = Hits[i];
  // A symbol of 0 means nothing is loaded yet. The class is compared as well, so the same symbol
  // under another class counts as another function.
  const bool loaded = CurrentSymbol != 0 && hit.symbol == CurrentSymbol && hit.class_symbol == CurrentClass;
  if (!loaded) {
    const std::string name = mName[0] ? std::string(mName) : LoadedName;
    if ((GetModifiedState() || mAttributesChanged) && !name.empty()) {
      // Saving needs an idle task, so while APL is executing the user is told and the switch is
      // given up before anything is lost.
      if (!TaskIsIdle()) {
        Alert(Format("%s not saved\r\n\r\n%s cannot be saved while APL is executing.", name, name), kWarningTitle,
              kWarningOK);
        return;
      }
      if (Alert(Format("Save changes to %s?", name), kWarningTitle, kYesNo) == kAnswerYes) {
        if (sup_fix() != 0) return;
        // Positions have been following the edits. After a save they fit the stored text and are
        // kept; when the changes are dropped the old text will be loaded again, so the earlier
        // positions return and the list is redrawn with its colours.
        Hits.keep_positions();
      } else {
        Hits.restore_positions();
        ListBoxResults->Refresh();
      }
    }
    SetModifiedState(false);
    // Keeps ContentsChange from treating the load as an edit that moves the hits; it is set again
    // once the text is in place.
    FunctionLoaded = false;
    ShowSelectedFunction(i);
    FunctionLoaded = true;
  }
  ShowHit(i);
  Contents->ShowCharPosition(Contents->SelStart);
  LineNumbers->ShowLineNumbers(1);
  Contents->Visible = true;
  Contents->ReadOnly = false;
  // The buttons stop at the ends of the list: with three hits, item 0 allows only Down, item 2
  // only Up and item 1 both.
  ButtonDown->Enabled = i < Hits.count() - 1;
  ButtonUp->Enabled = i > 0;
  SwitchTarget(ListBoxResults);
}

void TAPLSearchResults::ShowSelectedFunction(int item) {
  // The window has a special kind only while the function is being opened; the search results kind
  // is put back after OpenEditWindow.
  mWindowKind = kLoadingKind;
  Contents->ReadOnly = false;
  Contents->Visible = false;
  DetachContentsEvents();
  Contents->ProtectText(false);
  Contents->Clear();
  ClearUndo();
  // ContentsChange compares this address with the newest undo record, so it must not keep one from
  // the list just cleared.
  LastUndo = nullptr;
  LoadedName = kova::ide::item_function_name(ListBoxResults->Items->GetProperty_StringByIndex(item).c_str());
  std::string name = LoadedName;
  OpenEditWindow(name.data(), 0, mShell);
  // Records which function is in the view. ListBoxResultsClick uses the pair to decide on loading,
  // and ContentsChange to find the hits an edit affects.
  CurrentSymbol = Hits[item].symbol;
  CurrentClass = Hits[item].class_symbol;
  Contents->Visible = true;
  mWindowKind = int32_t(WindowKind::SearchResults);
  SetModifiedState(false);
  AttachContentsEvents();
  Contents->ProtectText(true);
}

// Selects a hit in the loaded text and enables Replace only when the text there still matches. A
// hit marked as changed is selected with the length of the search text, and Replace stays off.
void TAPLSearchResults::ShowHit(int item) {
  search_hit& hit = Hits[item];
  const int n = int(SearchText.size());
  ButtonReplace->Enabled = false;
  if (hit.changed) {
    Contents->SetSelectionRange(hit.position, hit.position + n);
    return;
  }
  int length = 0;
  if (UseRegex) {
    // The expression is run again from the stored position, and only a match starting exactly
    // there counts. This supplies the length, which can differ from hit to hit, and the match that
    // ButtonReplaceClick later takes from the shared handle.
    if (SearchFor(SearchText.c_str(), hit.position, false, MatchCase, WholeWord, false, true, &length) ==
        hit.position) {
      Contents->SetSelectionRange(hit.position, hit.position + length);
      ButtonReplace->Enabled = true;
      return;
    }
  } else {
    Contents->SetSelectionRange(hit.position, hit.position + n);
    if (SameTextAnyCase(Selected(Contents), SearchText)) {
      ButtonReplace->Enabled = true;
      return;
    }
  }
  // Not where it was: looked for again between its neighbours.
  const int from = item == 0 ? 0 : Hits[item - 1].position + n + 1;
  // With the hit before at 10 and a search text of 3 characters, the search starts at 14. A match
  // at or beyond the next hit's position is that hit's own, so nothing is selected then and
  // Replace stays off.
  const int at = SearchFor(SearchText.c_str(), from, false, MatchCase, WholeWord, false, UseRegex, &length);
  if (at < 0) return;
  if (item < Hits.count() - 1 && at >= Hits[item + 1].position) return;
  // The hit is a reference into Hits, so the corrected position is kept and also bounds later
  // searches for its neighbours.
  hit.position = at;
  Contents->SetSelectionRange(at, at + length);
  ButtonReplace->Enabled = true;
}

void TAPLSearchResults::ButtonUpClick(TObject*) {
  const int i = ListBoxResults->ItemIndex;
  if (i > 0) SelectItem(i - 1);
}

void TAPLSearchResults::ButtonDownClick(TObject*) {
  const int i = ListBoxResults->ItemIndex;
  if (i < Hits.count() - 1) SelectItem(i + 1);
}

// Replaces the selected occurrence and moves on to the next. Nothing happens if the selection is
// no longer the occurrence, so a selection moved by the user is not overwritten.
void TAPLSearchResults::ButtonReplaceClick(TObject*) {
  const std::string replacement = EditReplace->GetText();
  if (UseRegex) {
    kova::regex_handle* handle = ExpressionSlot();
    const int* match = kova::regex_extract_substring(handle, 0);
    const int start = Contents->SelStart, end = start + Contents->SelLength;
    // The handle holds the offsets of its latest match. They must equal the selection, because the
    // replacement text is built from that match.
    if (!match || match[0] != start || match[1] != end) return;
    char buffer[kReplacementSize];
    // Expands the replacement for this match into a buffer of fixed size; the text is changed only
    // when the result is 0.
    if (kova::regex_get_replacement_string(handle, Contents->GetPointerToText(), replacement.c_str(), buffer,
                                           kReplacementSize) == 0)
      ReplaceSelection(Contents, buffer);
  } else {
    if (!SameTextAnyCase(Selected(Contents), SearchText)) return;
    ReplaceSelection(Contents, replacement);
  }
  const int i = ListBoxResults->ItemIndex;
  if (i < Hits.count() - 1) SelectItem(i + 1);
}

// --- Edits ---------------------------------------------------------------------------------------

void TAPLSearchResults::ContentsChange(TObject* sender) {
  TAPLEditWin::ContentsChange(sender);
  AttachContentsEvents();
  Contents->ProtectText(true);
  // Only a new edit to a loaded function may move hits. Loads, scans, an empty undo list and a
  // record already dealt with are left out; counting one record twice would shift the positions
  // twice.
  if (!FunctionLoaded || mScanning || mUndoList == nullptr || mUndoList == static_cast<const void*>(LastUndo)) return;
  const auto* newest = static_cast<const UndoInfo*>(mUndoList);
  const UndoInfo& change = *newest;
  // The shift is the growth of the text: 3 characters replaced by 5 give +2, and 5 deleted give
  // -5. The list is redrawn only when follow_change returns true.
  if (Hits.follow_change(CurrentSymbol, CurrentClass, change.start, change.end,
                         change.lengthAfter - change.lengthBefore, int(SearchText.size())))
    ListBoxResults->Refresh();
  LastUndo = newest;
}

// Once the user enters the text, the selection may no longer be the hit. Choosing an occurrence
// again lets ShowHit enable Replace.
void TAPLSearchResults::ContentsEnter(TObject*) { ButtonReplace->Enabled = false; }

void TAPLSearchResults::ListBoxResultsDrawItem(TObject*, int index, const TRect&, int) {
  STableCell cell;
  ListBoxResults->GetCellFromIndex(index, cell);
  Rect frame;
  if (index < 0 || index >= Hits.count() || !ListBoxResults->GetLocalCellRect(cell, frame)) return;
  const TColor colour = ListBoxResults->Font->Color;
  ListBoxResults->Font->Color = TColor(Hits[index].changed ? kChangedColour : kPlainColour);
  // Owner drawing is switched off so that DrawCell paints the item itself in the colour just set
  // instead of coming back to this handler. Both the switch and the font colour are restored, as
  // they belong to the whole list.
  ListBoxResults->OwnerDraw = 0;
  ListBoxResults->DrawCell(cell, frame);
  ListBoxResults->OwnerDraw = 1;
  ListBoxResults->Font->Color = colour;
}

void TAPLSearchResults::FormClose(TObject* sender, int& action) {
  Hits.release();
  TAPLEditWin::FormClose(sender, action);
}

// --- Messages and commands ---------------------------------------------------------------------

void TAPLSearchResults::AcceptMsg(int msg, int arg, void* data) {
  if (mIsPreview) return;
  const int i = ListBoxResults->ItemIndex;
  switch (ShellMessage(msg)) {
    // While the task is busy the list, the text and the arrows are disabled, so no other function
    // can be chosen and loaded.
    case ShellMessage::TaskBusy:
      Contents->Cursor = kBusyCursor;
      ListBoxResults->Cursor = kBusyCursor;
      ListBoxResults->Enabled = false;
      Contents->Enabled = false;
      LineNumbers->Disable();
      ButtonDown->Enabled = false;
      ButtonUp->Enabled = false;
      return;
    case ShellMessage::AwaitingInput:
      Contents->Cursor = kNormalCursor;
      ListBoxResults->Cursor = kNormalCursor;
      ListBoxResults->Enabled = true;
      Contents->Enabled = true;
      LineNumbers->Enable();
      // The arrows are worked out again from the current item instead of simply being enabled;
      // with no item chosen the index is -1 and both stay off.
      ButtonDown->Enabled = i >= 0 && i < Hits.count() - 1;
      ButtonUp->Enabled = i > 0;
      return;
    default:
      TAPLEditWin::AcceptMsg(msg, arg, data);
  }
}

bool TAPLSearchResults::ObeyCommand(CommandT command, void* param) {
  if (ClosePending()) return true;
  return TAPLEditWin::ObeyCommand(command, param);
}

void TAPLSearchResults::FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                                          std::string& name) {
  // Returns with enabled and the other outputs just as the caller passed them, matching
  // ObeyCommand, which ignores commands while a close is pending.
  if (ClosePending()) return;
  TAPLEditWin::FindCommandStatus(command, enabled, usesMark, mark, name);
}
