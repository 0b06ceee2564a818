// The session window: construction, input, output, messages, print width, quitting
// and closing. The File menu's workspace and history commands are in
// session_files.cpp.
#include "ide/shell/session_win.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/charset.h"
#include "host/charset_codes.h"
#include "host/settings.h"
#include "ide/shell/app.h"
#include "ide/shell/hard_copy.h"
#include "ide/shell/shell.h"
#include "platform/events.h"
#include "platform/resource_records.h"
#include "platform/ticks.h"
#include "platform/window.h"
#include "task/apl_task.h"
#include "widgets/controls/application.h"
#include "widgets/controls/printer_lock.h"
#include "widgets/controls/menus.h"
#include "wi/core/qwi.h"

namespace {

constexpr char kCR = 13;
constexpr char kLF = 10;
constexpr char kTab = 9;
constexpr const char* kPrompt = "      ";
constexpr int kPromptLength = 6;
constexpr size_t kTakenLine = 512;  // the line buffer of Return
// Return with any of these held is not taken as a command to execute; ContentsKeyPress leaves the
// key for the view.
constexpr uint16_t kNoExecuteModifiers = cmdKey | controlKey | rightControlKey;
// Workspace state bits that keep TaskIsIdle false even though the task is awaiting input.
constexpr uint16_t kBusyStates = 0x0004 | 0x2000 | 0x4000;
constexpr int kWarningBox = 0x82;  // OK and Cancel, the caution icon
constexpr int kLeastPrintWidth = 40;
constexpr int kMostPrintWidth = 390;
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 420;
constexpr const char* kSessionFontName = "KOVA Mac";

bool sFirstTime = true;
// Built from the same table, in the same order, as sRecentItems in FinishBorlandForm. An index
// into one therefore fits the other, and ObeyCommand and FindCommandStatus rely on that.
constexpr CommandT kRecentCommands[] = {
#define KOVA_SESSION_RECENT(field, caption, number) number,
#include "ide/shell/session_items.def"
};
// Shared by all session windows: the first menu update of the program refills the recent items
// once, and later refills come from Activate, AddRecentFile or a message.
bool sMenusUpdatedOnce = false;

// Converts internal codes to the display font's codes, one byte for one byte, so positions and
// lengths stay the same. kova::fontin is used for the way back wherever text leaves the view.
std::string DisplayOf(const uint8_t* text, size_t length) {
  std::string out(length, '\0');
  for (size_t i = 0; i < length; ++i) out[i] = char(kova::fontout(text[i]));
  return out;
}


// A session line runs from one line end to the next, however the view wraps it.
const char* TextOf(VRichEdit* v) { return v->GetPointerToText(); }
int LineStartAt(VRichEdit* v, int pos) {
  const char* t = TextOf(v);
  while (pos > 0 && t[pos - 1] != kCR) --pos;
  return pos;
}
// Gives the position of the carriage return itself, or the text length on the last line, so a
// line's text never includes its end.
int LineEndAt(VRichEdit* v, int pos) {
  const char* t = TextOf(v);
  const int n = v->GetTextLen();
  while (pos < n && t[pos] != kCR) ++pos;
  return pos;
}
// Lines count from 0, as the number of carriage returns before the position. The clamp keeps the
// scan inside the text for a caret out of range.
int LineNumberAt(VRichEdit* v, int pos) {
  const char* t = TextOf(v);
  return int(std::count(t, t + std::clamp(pos, 0, v->GetTextLen()), kCR));
}
// The start of line `line`, or -1 past the last.
int StartOfLine(VRichEdit* v, int line) {
  const char* t = TextOf(v);
  const int n = v->GetTextLen();
  int pos = 0;
  for (int i = 0; i < line; ++i) {
    const char* cr = static_cast<const char*>(std::memchr(t + pos, kCR, size_t(n - pos)));
    if (!cr) return -1;
    pos = int(cr - t) + 1;
  }
  return pos;
}
std::string LineText(VRichEdit* v, int start) {
  return std::string(TextOf(v) + start, size_t(LineEndAt(v, start) - start));
}

}  // namespace

// One set for the whole program, not one per window. The items are made with no owner by the first
// window and are not deleted with any window.
std::array<TMenuItem*, 5> TAPLSessionWin::sRecentItems{};
std::array<std::string, 5> TAPLSessionWin::sRecentPaths{};

// The static's initialiser runs once however many windows are made, so the layout is registered a
// single time. The constructor calls this inside its base class argument, because the layout has
// to exist before the base is built from it.
void AddSessionWindowResource() {
  static const bool added = [] {
    AddShellTextLayout(kSessionWindowID, kDefaultWidth, kDefaultHeight, "KOVA Session");
    return true;
  }();
  (void)added;
}

// Columns that fit, less one, held between 40 and 390. A view 640 wide with an m of 8 gives 79;
// one 200 wide gives 24, raised to 40. Without a usable character width the result is -1, and
// SetPrintWidth then leaves the task's width alone.
int SessionPrintWidth(int viewWidth, int mWidth) {
  if (mWidth <= 0) return -1;
  return std::clamp(viewWidth / mWidth - 1, kLeastPrintWidth, kMostPrintWidth);
}

// The host in brackets appears only when there is one. A title longer than the buffer is cut by
// snprintf and still ends properly.
std::string SessionTitle(bool sixtyFourBit, const std::string& host, int number, const std::string& wsName) {
  const char* product = sixtyFourBit ? "KOVA64" : "KOVA";
  char title[400];
  if (host.empty())
    std::snprintf(title, sizeof title, "%s Session %d: %s", product, number, wsName.c_str());
  else
    std::snprintf(title, sizeof title, "%s [%s] Session %d: %s", product, host.c_str(), number, wsName.c_str());
  return title;
}

// --- Construction ------------------------------------------------------------------------

TAPLSessionWin::TAPLSessionWin(TComponent* owner)
    : TAPLShellText((AddSessionWindowResource(), owner), kSessionWindowID) {
  // Comes before the rest because it makes the menu items, among them the shared recent ones that
  // UpdateRecentFileMenus fills further down.
  FinishBorlandForm();
  const kova::kova_settings& s = kova::settings();
  mWindowKind = int32_t(WindowKind::Session);
  outputMode = 1;
  outputColour = uint32_t(s.session_apl_output_color);
  RGBColor background = ConvertToMacColour(TColor(uint32_t(s.session_background_color)));
  Contents->SetBackgroundColour(background);
  // A stored width above 0 means that a default place was saved, and all four values are used
  // together. Otherwise the window keeps its layout size and is centred on the screen.
  if (s.session_win_default_w > 0) {
    Left = s.session_win_default_x;
    Top = s.session_win_default_y;
    Width = s.session_win_default_w;
    Height = s.session_win_default_h;
  } else {
    const Rect screen = LWindow::ScreenClientRect();
    Left = ((screen.right - screen.left) - int32_t(Width)) / 2;
    Top = ((screen.bottom - screen.top) - int32_t(Height)) / 2;
  }
  // The session's text is APL: the display font that draws the APL characters.
  Contents->Font->Name = AnsiString(kSessionFontName);
  if (s.text_font_size > 0) Contents->Font->Size = s.text_font_size;
  UpdateRecentFileMenus();
  mUndoEnabled = false;
  Contents->ProtectText(false);
  Contents->Clear();
  Contents->mSessionWindow = this;
  Contents->SetNewColour(outputColour);
}

TAPLSessionWin::~TAPLSessionWin() {
  // The view may outlive this destructor's body, so its pointer back to the window is taken away,
  // but only if it still points here.
  if (Contents && Contents->mSessionWindow == this) Contents->mSessionWindow = nullptr;
  // The window's own items (the Open Recent items are shared and stay).
#define KOVA_SESSION_MENU(field, caption) delete field;
#define KOVA_SESSION_ITEM(field, caption, command, number) delete field;
#include "ide/shell/session_items.def"
}

// The item table is included several times with different macros, so one entry there gives the
// field its creation here, its deletion in the destructor and its command in ItemOfCommand. Menus
// get number 0, items their own command number.
void TAPLSessionWin::FinishBorlandForm() {
  SetWindowTitle("KOVA Session");
  OnCloseQuery = TCloseQueryEvent(this, &TAPLSessionWin::FormCloseQuery);
  OnClose = TCloseEvent(this, &TAPLSessionWin::FormClose);
  Contents->OnKeyPress = TKeyPressEvent(this, &TAPLSessionWin::ContentsKeyPress);
  Contents->OnSelectionChange = TNotifyEvent(this, &TAPLSessionWin::ContentsSelectionChange);
  Contents->WantReturns = true;
#define KOVA_SESSION_MENU(field, caption) \
  field = new TMenuItem(this, 0);         \
  field->Caption = AnsiString(caption);
#define KOVA_SESSION_ITEM(field, caption, command, number) \
  field = new TMenuItem(this, number);                     \
  field->Caption = AnsiString(caption);
#include "ide/shell/session_items.def"
  if (sFirstTime) {
    // Shared by every session window; they outlive each of them.
    int i = 0;
#define KOVA_SESSION_RECENT(field, caption, number) \
  sRecentItems[size_t(i)] = new TMenuItem(nullptr, number); \
  sRecentItems[size_t(i)]->Caption = AnsiString(caption);   \
  ++i;
#include "ide/shell/session_items.def"
    sFirstTime = false;
  }
  SetLatentSub(Contents);
}

kova::apl_task* TAPLSessionWin::Task() const { return mShell ? mShell->mTask : nullptr; }

bool TAPLSessionWin::TaskAwaitsInput() const {
  kova::apl_task* task = Task();
  return task && task->IsAwaitingInput();
}

// Stricter than TaskAwaitsInput: the task must exist, await input and have none of the busy bits
// set. Callers may therefore use the task without a null test after a true result.
bool TAPLSessionWin::TaskIsIdle() const {
  kova::apl_task* task = Task();
  return task && task->IsAwaitingInput() && (task->GetWSState() & kBusyStates) == 0;
}

uint32_t TAPLSessionWin::InputColour() const { return uint32_t(kova::settings().session_user_input_color); }

void TAPLSessionWin::CaretToEnd() {
  const int end = Contents->GetTextLen();
  Contents->SelStart = end;
  Contents->SelLength = 0;
}

// The insertion takes a writable buffer, hence the copy. The caret goes to the end first, so text
// the user has selected elsewhere is not replaced.
void TAPLSessionWin::InsertAtEnd(const std::string& text, uint32_t colour) {
  CaretToEnd();
  Contents->SetNewColour(colour);
  std::string copy = text;
  Contents->SetSelTextBuf(copy.data());
}

// --- Input -------------------------------------------------------------------------------

void TAPLSessionWin::ContentsKeyPress(TObject*, char& key) {
  // While the task works, keys are kept raw, in display codes, for ReplayTypeahead or for a
  // program that reads keystrokes. When the buffer is full the key is lost with a beep.
  if (!TaskAwaitsInput()) {
    if (typeaheadCount > kTypeaheadSize - 1) SysBeep(1);
    else typeahead[size_t(typeaheadCount++)] = uint8_t(key);
    key = 0;
    return;
  }
  Contents->SetNewColour(InputColour());
  if (key != kCR) return;
  if (GetCurrentKeyModifiers() & kNoExecuteModifiers) return;

  std::string line;
  bool fromLastLine = false;
  // A selection is executed as it stands, wherever it is. RestoreLine first undoes edits to the
  // line it came from, which is why the text is copied beforehand.
  if (Contents->SelLength > 0) {
    const int start = Contents->SelStart;
    line.assign(TextOf(Contents) + start, size_t(int(Contents->SelLength)));
    RestoreLine();
    InsertAtEnd(line, InputColour());
  } else {
    // Return on an earlier line runs a copy of it at the end of the session. The user may have
    // edited that line in place, so the edited text is taken first and the history is then put
    // back as it was.
    const int caretStart = LineStartAt(Contents, Contents->SelStart);
    line = LineText(Contents, caretStart);
    if (caretStart == LineStartAt(Contents, Contents->GetTextLen())) {
      fromLastLine = true;
    } else {
      RestoreLine();
      const int last = LineStartAt(Contents, Contents->GetTextLen());
      // A bare prompt is removed because the copied line brings its own leading blanks; keeping
      // both would indent the line by twelve instead of six. If something is already typed there,
      // the copy starts on a new line.
      if (LineText(Contents, last) == kPrompt) Contents->DeleteText(last, Contents->GetTextLen() - last, false);
      else InsertAtEnd("\r\n", InputColour());
      InsertAtEnd(line, InputColour());
    }
  }
  key = 0;
  HandLine(std::move(line), fromLastLine);
}

// Takes one finished line through recall, hard copy and conversion to the task. The line is
// already visible in the view when this is called, so only its line end is added here.
void TAPLSessionWin::HandLine(std::string line, bool fromLastLine) {
  // Recall: the line less its leading blanks and tabs.
  const size_t first = line.find_first_not_of(std::string{' ', kTab});
  // A line of nothing but blanks and tabs is not remembered. The ring overwrites its oldest entry
  // once it is full, since recallNext wraps round at kRecallSize.
  if (first != std::string::npos) {
    recallLines[size_t(recallNext)] = line.substr(first);
    recallUsed[size_t(recallNext)] = true;
    recallNext = (recallNext + 1) % kRecallSize;
  }
  recallPosition = -1;

  // The hard copy prints the line as typed, without the prompt's blanks when
  // it stood on the last line.
  if (kova::apl_task* task = Task(); task && task->hard_copy_state() > 0) {
    size_t from = 0;
    if (fromLastLine)
      while (from < line.size() && from < size_t(kPromptLength) && line[from] == ' ') ++from;
    write_printer((line.substr(from) + "\r\n").c_str());
  }

  // The line up to its first line end, in the internal set, prompt blanks kept.
  const size_t cut = line.find_first_of(std::string{kCR, kLF});
  // A selection can span several lines. With "1+1\r2+2" selected, "1+1" alone reaches the task,
  // although recall and hard copy have taken the whole text.
  if (cut != std::string::npos) line.resize(cut);
  std::vector<uint8_t> internal(line.size());
  for (size_t i = 0; i < line.size(); ++i) internal[i] = kova::fontin(uint8_t(line[i]));

  InsertAtEnd("\r\n", InputColour());
  if (internal.size() > kLongestLine) {
    // Never run cut short: the task would take another line than the one typed.
    char text[120];
    std::snprintf(text, sizeof text, "Input line too long (%zu characters, at most %zu): not executed\r\n",
                  internal.size(), kLongestLine);
    AppendSystemMessage(text);
    InsertAtEnd(kPrompt, InputColour());
    return;
  }
  if (kova::apl_task* task = Task()) task->ExecuteInputLine(internal.data(), internal.size());
}

// Keeps a copy of the line the caret is on, as it was when the caret arrived, so that RestoreLine
// can undo edits to it. The copy must not follow the typing, hence the early return while the
// caret stays on the same line.
void TAPLSessionWin::ContentsSelectionChange(TObject*) {
  // RestoreLine moves the selection itself, and taking a new copy at that moment would overwrite
  // the very text being put back.
  if (restoringLine) return;
  const int line = LineNumberAt(Contents, Contents->SelStart);
  if (line == savedLineNumber && !savedLine.empty()) return;
  savedLineNumber = line;
  savedLine = LineText(Contents, LineStartAt(Contents, Contents->SelStart));
  if (savedLine.size() >= size_t(kSavedLineSize)) savedLine.resize(kSavedLineSize - 1);
  savedLineColour = uint32_t(Contents->GetTextColour(Contents->SelStart));
}

// Replaces the line numbered savedLineNumber with its saved text and colour. Nothing happens when
// no line was saved or when the text no longer has that many lines.
void TAPLSessionWin::RestoreLine() {
  if (savedLine.empty()) return;
  restoringLine = true;
  Contents->SetRedraw(false);
  const int start = StartOfLine(Contents, savedLineNumber);
  if (start >= 0) {
    Contents->SelStart = start;
    Contents->SelLength = LineEndAt(Contents, start) - start;
    Contents->SetNewColour(savedLineColour);
  }
  Contents->SetRedraw(true);
  if (start >= 0) {
    std::string copy = savedLine;
    Contents->SetSelTextBuf(copy.data());
  }
  restoringLine = false;
}

// Steps through the ring of earlier lines. recallPosition is the entry now shown, or -1 after a
// line was entered; from there only stepping back makes sense.
void TAPLSessionWin::RecallLastLine(bool back) {
  if (!TaskIsIdle()) return;
  int slot;
  if (recallPosition < 0) {
    if (!back) return;
    // Adding kRecallSize before the remainder keeps the index from going negative: with recallNext
    // at 0, the newest entry is the last slot.
    slot = (recallNext + kRecallSize - 1) % kRecallSize;
  } else {
    slot = back ? (recallPosition + kRecallSize - 1) % kRecallSize : (recallPosition + kRecallSize + 1) % kRecallSize;
  }
  // Slots fill from 0, so an unset first slot means that nothing was remembered yet. An unused
  // target is the edge of a ring not yet full, and the position stays where it was.
  if (!recallUsed[size_t(slot)] || !recallUsed[0]) return;
  recallPosition = slot;
  // Puts the prompt's line back to how it was saved, so that a second recall replaces the first
  // one instead of being added behind it.
  RestoreLine();
  InsertAtEnd(recallLines[size_t(slot)], InputColour());
}

// Feeds keys typed during the last run to the new prompt, at most one line per call. With "2+2\r3"
// waiting, "2+2" is inserted and entered, and "3" stays until the next AwaitingInput message calls
// this again.
void TAPLSessionWin::ReplayTypeahead() {
  if (typeaheadCount == 0) return;
  std::string taken;
  while (typeaheadRead < typeaheadCount && typeahead[size_t(typeaheadRead)] != uint8_t(kCR) &&
         int(taken.size()) < kReplayLimit)
    taken += char(typeahead[size_t(typeaheadRead++)]);
  if (!taken.empty()) InsertAtEnd(taken, InputColour());
  if (typeaheadRead >= typeaheadCount) {
    typeaheadRead = typeaheadCount = 0;
    return;
  }
  if (typeahead[size_t(typeaheadRead)] == uint8_t(kCR)) {
    // The Return is taken off before it is handled, because ContentsKeyPress can itself add to the
    // typeahead buffer. When everything is read both counters go back to 0, which frees the whole
    // buffer.
    ++typeaheadRead;
    if (typeaheadRead >= typeaheadCount) typeaheadRead = typeaheadCount = 0;
    CaretToEnd();
    char key = kCR;
    ContentsKeyPress(Contents, key);
  }
}

// Runs a line the user did not type and then tidies the session's last line. A bare prompt there
// is deleted, and a line with other text is ended, so that whatever comes next starts on a line of
// its own.
void TAPLSessionWin::FakeInputLine(const uint8_t* line, size_t length) {
  if (kova::apl_task* task = Task()) task->ExecuteInputLine(line, length);
  CaretToEnd();
  std::string text = LineText(Contents, LineStartAt(Contents, Contents->GetTextLen()));
  if (text.size() >= kTakenLine) text.resize(kTakenLine - 1);
  if (text.empty()) return;
  if (text.find_first_not_of(' ') == std::string::npos) {
    const int end = Contents->GetTextLen();
    Contents->SelStart = end - int(text.size());
    Contents->SelLength = int(text.size());
    char nothing[] = "";
    Contents->SetSelTextBuf(nothing);
    return;
  }
  if (!is_packaged_ws) AppendSession("\r\n");
  if (kova::apl_task* task = Task(); task && task->hard_copy_state() > 0) write_printer("\r\n");
}

// The name is enclosed in quotes and any quote inside it is doubled, as in an APL character
// constant: )LOAD with O'Brien gives )LOAD 'O''Brien'. The verb must bring its own trailing blank.
// Only the name is converted from the display codes.
std::vector<uint8_t> SyscmdLine(const std::string& verbUtf8, const std::string& nameDisplay) {
  std::vector<uint8_t> line = kova::utf8_to_internal(verbUtf8).text;
  line.push_back(kova::ch::quote);
  // A path of any length: nothing is cut.
  for (size_t i = 0; i < nameDisplay.size(); ++i) {
    const uint8_t c = kova::fontin(uint8_t(nameDisplay[i]));
    line.push_back(c);
    if (c == kova::ch::quote) line.push_back(c);
  }
  line.push_back(kova::ch::quote);
  return line;
}

// Leaves the chosen name with the task as well as in the command line. An empty name, as from a
// cancelled dialog, does nothing.
void TAPLSessionWin::FakeSyscmd(const char* verb, const std::string& name, const char*) {
  if (name.empty()) return;
  if (kova::apl_task* task = Task()) {
    task->filesel_name = name;
    const std::string v = verb;
    // These verbs name a workspace, so the name moves to the workspace field and the general one
    // is emptied. The comparison includes the trailing blank, so a verb passed without it would be
    // treated as an ordinary file command.
    if (v == ")LOAD " || v == ")SAVE " || v == ")SLOAD " || v == ")SSAVE ") {
      task->filesel_workspace_name = std::move(task->filesel_name);
      task->filesel_name.clear();
    }
  }
  FakeInputLine(SyscmdLine(verb, name));
}

// Gives the next waiting key in the internal set, or -1 when there is none. Taking the last key
// resets both counters, so a non-zero typeaheadCount means that something is still unread;
// GetOneKeystroke depends on this.
int TAPLSessionWin::TakeTypedKey() {
  if (typeaheadRead >= typeaheadCount) return -1;
  const uint8_t c = typeahead[size_t(typeaheadRead++)];
  if (typeaheadRead >= typeaheadCount) typeaheadRead = typeaheadCount = 0;
  return kova::fontin(c);
}

// Blocks until a key arrives, sleeping through the task between looks. It gives 0 when there is no
// task, when an enabled attention is pending or when the task was asked to quit, so a waiting
// program can still be stopped.
int TAPLSessionWin::GetOneKeystroke() {
  kova::apl_task* task = Task();
  while (typeaheadCount == 0) {
    if (!task) return 0;
    if (task->attention_on() && task->attention_pending()) return 0;
    if (task->quit_requested()) return 0;
    task->sleep_a_while(100);
  }
  return TakeTypedKey();
}

// Hands over all waiting keys at once and closes them with a zero that count leaves out.
int TAPLSessionWin::ReadAndClearTypeahead(uint8_t* buffer, int size, int* count) {
  *count = 0;
  if (typeaheadRead >= typeaheadCount) return 0;
  const int waiting = typeaheadCount - typeaheadRead;
  // The zero needs a place too: three waiting keys want a size of at least 4. If they do not fit,
  // 4 is returned, count stays 0 and the keys remain waiting.
  if (waiting + 1 > size) return 4;
  for (int i = 0; i < waiting; ++i) buffer[i] = kova::fontin(typeahead[size_t(typeaheadRead + i)]);
  buffer[waiting] = 0;
  *count = waiting;
  typeaheadRead = typeaheadCount = 0;
  return 0;
}

// --- Output ------------------------------------------------------------------------------

void TAPLSessionWin::AppendSession(const char* text) {
  if (text == nullptr || *text == 0) return;
  const int length = int(std::strlen(text));
  // Drawn once when the event loop next updates the window, not piece by piece.
  const bool drawing = Contents->SetRedraw(false);
  if (!overwriteOutput) {
    // The length is checked before the caret moves, since trimming the session can change where
    // its end lies.
    CheckSessionLength();
    CaretToEnd();
  } else {
    // Overwriting replaces no more than what is left of the current line. With two characters left
    // and five to write, two are replaced and three are added, and the line end survives.
    const int caret = Contents->SelStart;
    const int rest = LineEndAt(Contents, caret) - caret;
    Contents->SelLength = std::max(std::min(rest, length), 0);
  }
  // outputMode is 0 at a prompt, 1 for normal output and 2 for errors. At a prompt the colour goes
  // back to input after the text, so the user's typing is not drawn as output.
  Contents->SetNewColour(outputMode == 2 ? uint32_t(kova::settings().session_error_message_color) : outputColour);
  std::string copy(text);
  Contents->SetSelTextBuf(copy.data());
  if (outputMode == 0) Contents->SetNewColour(InputColour());
  Contents->SetRedraw(drawing);
  if (drawing) Contents->Refresh();
  // A packaged program's session shows once the program writes something visible.
  if (is_packaged_ws && !IsVisible() && std::strspn(text, " \r\n") < size_t(length)) Show();
}

void TAPLSessionWin::AppendSession(const uint8_t* text, size_t length) {
  AppendSession(DisplayOf(text, length).c_str());
}

// Always goes to the end, even while output is in overwriting mode, and afterwards restores the
// colour that the current outputMode calls for.
void TAPLSessionWin::AppendSystemMessage(const char* text) {
  if (text == nullptr || *text == 0) return;
  CheckSessionLength();
  InsertAtEnd(text, uint32_t(kova::settings().session_system_message_color));
  Contents->SetNewColour(outputMode != 0 ? outputColour : InputColour());
}

void TAPLSessionWin::SetErrorColour(bool on) {
  // The task hands its output with the colour it was written in, so what was
  // collected before the switch has already come.
  outputMode = on ? 2 : 1;
}

// The leading :: selects the free function; without it the name would mean this member, which
// takes no arguments.
void TAPLSessionWin::CheckSessionLength() { ::CheckSessionLength(Contents, kova::settings().session_length); }

// --- Messages, print width, title ----------------------------------------------------------

void TAPLSessionWin::AcceptMsg(int msg, int arg, void* data) {
  if (mIsPreview) return;  // a sample window of the preferences hears nothing
  const kova::kova_settings& s = kova::settings();
  switch (ShellMessage(msg)) {
    case ShellMessage::DefaultGeometryChanged:
      if (s.session_win_default_w != 0) {
        Left = s.session_win_default_x;
        Top = s.session_win_default_y;
        Width = s.session_win_default_w;
        Height = s.session_win_default_h;
      }
      UpdateRecentFileMenus();
      if (auto& size = shell_services().aplTextFontSize)
        if (int points = size(); points > 0) Contents->SetFontSize(points);
      SetPrintWidth(false);
      return;
    case ShellMessage::FontsChanged:
      TAPLShellText::AcceptMsg(msg, arg, data);
      SetPrintWidth(false);
      return;
    case ShellMessage::SessionColoursChanged: {
      RGBColor background = ConvertToMacColour(TColor(uint32_t(s.session_background_color)));
      Contents->SetBackgroundColour(background);
      outputColour = uint32_t(s.session_apl_output_color);
      return;
    }
    case ShellMessage::PrintWidthChanged:
      SetPrintWidth(false);
      return;
    case ShellMessage::PaletteKey:
      if (!IsActive()) return;
      Contents->SetNewColour(InputColour());
      TAPLShellText::AcceptMsg(msg, arg, data);
      return;
    case ShellMessage::WorkspaceNameChanged:
      SetTitleFromWorkspace();
      return;
    case ShellMessage::TaskBusy:
      Contents->Cursor = 10;
      // With a fixed width set, nothing can have changed by resizing, so the task is told a width
      // here only when it follows the window.
      if (!s.fixed_print_width) SetPrintWidth(true);
      return;
    case ShellMessage::AwaitingInput:
      Enable();
      Contents->Cursor = 0;
      Contents->SetNewColour(InputColour());
      outputMode = 0;
      // The prompt's line as it stands now, whatever part of it the output's pieces
      // showed when the caret last moved.
      savedLine.clear();
      // With savedLine emptied just above, this call cannot return early and so takes the prompt's
      // line afresh. It has to come before ReplayTypeahead, or the replayed keys would be saved as
      // part of the prompt.
      ContentsSelectionChange(Contents);
      ReplayTypeahead();
      return;
    default:
      TAPLShellText::AcceptMsg(msg, arg, data);
      return;
  }
}

// The preferences give a fixed width, held to the same limits as a measured one. Otherwise the
// view's width is divided by that of an "m"; passing true skips the fixed width in any case.
void TAPLSessionWin::SetPrintWidth(bool fromWidthOnly) {
  kova::apl_task* task = Task();
  if (!task) return;
  const kova::kova_settings& s = kova::settings();
  int width;
  if (s.fixed_print_width && !fromWidthOnly) {
    width = std::clamp(int(s.quad_pw), kLeastPrintWidth, kMostPrintWidth);
  } else {
    SDimension16 frame;
    Contents->GetFrameSize(frame);
    char m[] = "m";
    width = SessionPrintWidth(frame.width, Contents->GetTextWidth(m));
    if (width < 0) return;
  }
  task->SetQuadPW(width);
}

// wsName still holds the previous name until the end, which is what lets RenameDesktopSettings
// know both. The rename happens only after a Save As raised wsNameChanged; after a load, the
// positions stored under the old name stay there.
void TAPLSessionWin::SetTitleFromWorkspace() {
  kova::apl_task* task = Task();
  if (!task || is_packaged_ws) return;
  std::string name;
  task->GetWSName(name);
  if (wsNameChanged) {
    wsNameChanged = false;
    RenameDesktopSettings(wsName, name);
  }
  wsName = name;
  SetWindowTitle(SessionTitle(false, "", mShell ? mShell->mShellId : 1, wsName).c_str());
}

// --- Quitting and closing -------------------------------------------------------------------

// The task's System object, when it has one.
static kova::QwiSystem* SystemOf(kova::apl_task* task) {
  return task ? dynamic_cast<kova::QwiSystem*>(task->system_object) : nullptr;
}

// Offers the APL program its onQuitMenu event: true when a handler takes it.
static bool OfferQuitMenu(kova::apl_task* task) {
  kova::QwiSystem* system = SystemOf(task);
  return system && system->CheckUserEvent(kova::qwi::ev::quit_menu) == 3;
}

// Asks before a command that would lose the workspace. It answers true without asking when the
// safety setting is off, when there is no task or when the workspace is empty.
bool TAPLSessionWin::Safe(const char* question) {
  kova::apl_task* task = Task();
  if (!kova::settings().safety || !task || !task->WSNotEmpty()) return true;
  return TApplication::MessageBox(question, "KOVA Warning", kWarningBox) == 1;
}

void TAPLSessionWin::FileExitItemClick(TObject*) {
  // A program that runs, or one packaged, decides for itself (its onQuitMenu event).
  if (is_packaged_ws || !TaskIsIdle()) {
    OfferQuitMenu(Task());
    return;
  }
  // One question covers all sessions: the first live task with something in its workspace triggers
  // it, and the loop then stops. Cancelling returns before any task has been asked to quit.
  for (APLShell* s = first_apl_shell; s; s = s->mNextShell) {
    kova::apl_task* task = s->mTask;
    if (!task || task->ended() || !task->WSNotEmpty()) continue;
    if (kova::settings().safety &&
        TApplication::MessageBox("Any unsaved changes will be lost. Exit anyway?", "KOVA Warning", kWarningBox) != 1)
      return;
    break;
  }
  for (APLShell* s = first_apl_shell; s;) {
    // The link is read before ResumeAPL runs the task on towards its end, so the loop needs
    // nothing from this shell afterwards.
    APLShell* next = s->mNextShell;
    if (kova::apl_task* task = s->mTask; task && !task->ended()) {
      task->request_quit();
      task->ResumeAPL();
    }
    s = next;
  }
}

// The window does not close while its task lives. A live task is asked to quit and this close is
// refused; once the task has ended, a later query is granted straight away.
void TAPLSessionWin::FormCloseQuery(TObject*, bool& canClose) {
  kova::apl_task* task = Task();
  if (!task || task->ended()) {
    canClose = true;
    return;
  }
  // A program that runs, or one packaged, may take the close as its onQuitMenu event.
  if ((is_packaged_ws || !TaskIsIdle()) && OfferQuitMenu(task)) {
    canClose = false;
    return;
  }
  if (kova::settings().safety && task->WSNotEmpty() && !is_packaged_ws &&
      TApplication::MessageBox("Any unsaved changes to the workspace will be lost. Exit anyway?", "KOVA Warning",
                               kWarningBox) != 1) {
    canClose = false;
    return;
  }
  task->request_quit();
  // A task waiting for input has to be resumed to notice the request to quit.
  task->ResumeAPL();
  canClose = false;
}

void TAPLSessionWin::FormClose(TObject* sender, int& action) { TAPLShellWindow::FormClose(sender, action); }

// --- Menus and commands ----------------------------------------------------------------------

TMenuItem* TAPLSessionWin::ItemOfCommand(CommandT command) const {
  const bool packaged = is_packaged_ws;
  switch (SessionCommand(command)) {
    case SessionCommand::Quit: return packaged ? ShortQuitItem : FileExitItem;
    case SessionCommand::PrintWindow: return packaged ? ShortPrintItem : PrintWindowItem;
    case SessionCommand::PageSetup: return packaged ? ShortPageSetupItem : PageSetupItem;
    case SessionCommand::OpenRecent: return FileRecentMenu;
    default: break;
  }
#define KOVA_SESSION_ITEM(field, caption, cmd, number) \
  if (command == CommandT(SessionCommand::cmd)) return field;
#include "ide/shell/session_items.def"
  return nullptr;
}

// Returns true for a command dealt with here. During a pending close every command counts as dealt
// with, so nothing more is started in the window; recent workspaces are looked up after the
// switch, and the base class gets the rest.
bool TAPLSessionWin::ObeyCommand(CommandT command, void* param) {
  if (ClosePending()) return true;
  auto stepTo = [this](ShellMessage msg) {
    if (!mShell) return;
    // Stepping from the session brings the debugger up first.
    if (!mShell->mDebugWindow && APLShell::sDebugger.makeDebugWindow) {
      mShell->BringUpDebug(1, nullptr);
      // A debugger just opened has missed the task's last message, so it is told that input is
      // awaited before the step itself arrives.
      mShell->BroadcastMsg(WindowKind::Debug, ShellMessage::AwaitingInput);
    }
    mShell->BroadcastMsg(WindowKind::Debug, msg);
  };
  switch (SessionCommand(command)) {
    case SessionCommand::NewSession:
      if (DEVID* app = DEVID::Instance()) app->NewSession(this);
      return true;
    case SessionCommand::ClearHistory: SessionNewItemClick(this); return true;
    case SessionCommand::ReopenHistory: SessionOpenItemClick(this); return true;
    case SessionCommand::SaveHistory:
    case SessionCommand::SaveWindowContents: SessionSaveItemClick(this); return true;
    case SessionCommand::CloseSession: Close(); return true;
    case SessionCommand::New: FileNewItemClick(this); return true;
    case SessionCommand::Open: FileOpenItemClick(this); return true;
    case SessionCommand::Save: FileSaveItemClick(this); return true;
    case SessionCommand::SaveAs: FileSaveAsItemClick(this); return true;
    case SessionCommand::CopyWorkspace: FileCopyItemClick(this); return true;
    case SessionCommand::Import: FileImportItemClick(this); return true;
    case SessionCommand::Export: FileExportItemClick(this); return true;
    case SessionCommand::Quit: FileExitItemClick(this); return true;
    case SessionCommand::Interrupt:
      if (kova::apl_task* task = Task()) task->SetAttnPending(true);
      return true;
    case SessionCommand::Resume: {
      FakeInputLine(kova::utf8_to_internal("→⎕CL").text);
      return true;
    }
    case SessionCommand::ClearStack:
      FakeInputLine(kova::utf8_to_internal(")SICL").text);
      return true;
    case SessionCommand::StepOver: stepTo(ShellMessage::StepOver); return true;
    case SessionCommand::StepIn: stepTo(ShellMessage::StepIn); return true;
    case SessionCommand::RunToEnd: stepTo(ShellMessage::RunToEnd); return true;
    case SessionCommand::PrintListing:
      // The printer shows the busy cursor while it prints.
      if (auto& print = shell_services().printWorkspace) print(this);
      return true;
    case SessionCommand::Watch:
      // An empty watch window, from the debugging tools.
      if (APLShell::sOpenWatchWindow && mShell) APLShell::sOpenWatchWindow(mShell, nullptr);
      return true;
    case SessionCommand::ShowDebug:
      if (mShell && APLShell::sDebugger.makeDebugWindow) {
        mShell->BringUpDebug(2, nullptr);
        mShell->BroadcastMsg(WindowKind::Debug, ShellMessage::AwaitingInput);
      }
      return true;
    case SessionCommand::Breakpoints:
      if (mShell && APLShell::sDebugger.breakpointsDialog) APLShell::sDebugger.breakpointsDialog(this, mShell);
      return true;
    default: break;
  }
  for (size_t i = 0; i < sRecentItems.size(); ++i)
    if (command == kRecentCommands[i]) {
      FileRecentItemClick(int(i));
      return true;
    }
  return TAPLShellText::ObeyCommand(command, param);
}

// Leaves enabled and the other results untouched during a pending close. A preview window offers
// no command at all, and items are asked for their own status before the base class is.
void TAPLSessionWin::FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                                       std::string& name) {
  if (ClosePending()) return;
  if (mIsPreview) {
    enabled = false;
    return;
  }
  for (size_t i = 0; i < sRecentItems.size(); ++i)
    if (command == kRecentCommands[i] && sRecentItems[i]) {
      sRecentItems[i]->GetCommandStatus(enabled, usesMark, mark, name);
      return;
    }
  if (TMenuItem* item = ItemOfCommand(command)) {
    item->GetCommandStatus(enabled, usesMark, mark, name);
    return;
  }
  TAPLShellText::FindCommandStatus(command, enabled, usesMark, mark, name);
}

// Commands that type into the session need an idle task, since the line would otherwise reach a
// program at work. Closing the session needs only a task that awaits input.
void TAPLSessionWin::FileMenuClick() {
  const bool awaits = TaskAwaitsInput();
  const bool idle = TaskIsIdle();
  for (TMenuItem* item : {FileNewItem, FileOpenItem, FileSaveItem, FileSaveAsItem, FileCopyItem, FileImportItem,
                          FileExportItem})
    item->Enabled = awaits && idle;
  // Printing: the listing when idle, and only while the printer is free.
  const bool printerFree = is_printer_busy() == 0;
  PrintListingItem->Enabled = awaits && idle && printerFree && shell_services().printWorkspace != nullptr;
  for (size_t i = 0; i < sRecentItems.size(); ++i) {
    if (!sRecentItems[i]) continue;
    const bool empty = i == 0 && std::string(sRecentItems[i]->Caption.c_str()) == "(empty)";
    sRecentItems[i]->Enabled = awaits && idle && !empty && !sRecentPaths[i].empty();
  }
  FileExitItem->Enabled = true;
  CloseSessionItem->Enabled = awaits;
  FileNewTaskItem->Enabled = true;
  PrintWindowItem->Enabled = printerFree && shell_services().printWindow != nullptr;
  PageSetupItem->Enabled = shell_services().pageSetup != nullptr;
  for (TMenuItem* item : {SessionNewItem, SessionOpenItem, SessionSaveItem, ShortSaveWindowItem}) item->Enabled = true;
}

// While the task runs, Interrupt is the one item offered. At a prompt the others are switched off
// first and then allowed one by one, so a state not covered leaves them off.
void TAPLSessionWin::DebugMenuClick() {
  for (TMenuItem* item : {DebugStepOverItem, DebugStepInItem, DebugRunEndItem}) item->Enabled = false;
  kova::apl_task* task = Task();
  if (!TaskAwaitsInput()) {
    DebugInterruptItem->Enabled = task != nullptr;
    for (TMenuItem* item : {DebugWatchItem, DebugResumeItem, DebugSIClearItem, DebugBreakpointItem, DebugDebugItem})
      item->Enabled = false;
    return;
  }
  DebugInterruptItem->Enabled = task && (task->GetWSState() & 0x2000) != 0;
  for (TMenuItem* item : {DebugWatchItem, DebugBreakpointItem, DebugResumeItem, DebugSIClearItem, DebugDebugItem})
    item->Enabled = false;
  const bool idle = TaskIsIdle();
  DebugBreakpointItem->Enabled = idle && APLShell::sDebugger.breakpointsDialog;
  DebugDebugItem->Enabled = idle && APLShell::sDebugger.makeDebugWindow;
  // idle implies a task, so it needs no null test here. A non-empty )SI list means suspended work,
  // without which there is nothing to resume, clear or step through.
  if (idle && !task->GetSI(2, false, false).empty()) {
    DebugResumeItem->Enabled = true;
    DebugSIClearItem->Enabled = true;
    if (APLShell::sDebugger.makeDebugWindow)
      for (TMenuItem* item : {DebugStepOverItem, DebugStepInItem, DebugRunEndItem}) item->Enabled = true;
  }
  // Watch windows open when the task is idle.
  DebugWatchItem->Enabled = TaskIsIdle() && APLShell::sOpenWatchWindow != nullptr;
}

void TAPLSessionWin::UpdateMenuItems() {
  if (ClosePending()) return;
  if (!sMenusUpdatedOnce) {
    sMenusUpdatedOnce = true;
    UpdateRecentFileMenus();
  }
  TAPLShellText::UpdateMenuItems();
  // FileMenuClick enables Quit without condition and UpdateOSXMenuItems then narrows it, so that
  // call must stay after this one.
  FileMenuClick();
  EditMenuClick(this);
  DebugMenuClick();
  UpdateOSXMenuItems();
}

void TAPLSessionWin::UpdateOSXMenuItems() {
  // Without an onQuitMenu handler to offer it to, Quit waits while the task works.
  kova::QwiSystem* system = SystemOf(Task());
  FileExitItem->Enabled = TaskAwaitsInput() || (system && system->FindCallback(kova::qwi::ev::quit_menu));
  ShortQuitItem->Enabled = FileExitItem->Enabled;
  Preferences1->Enabled = true;
}

void TAPLSessionWin::Activate() {
  TAPLShellWindow::Activate();
  // The shared items stand for entries 1 to 5 of the Open Recent menu, refilled for this window.
  constexpr int kOpenRecentMenu = 145;
  for (size_t i = 0; i < sRecentItems.size(); ++i)
    if (sRecentItems[i]) sRecentItems[i]->InitMenuItem(kOpenRecentMenu, int(i) + 1);
  UpdateRecentFileMenus();
}

// --- What the application and its tests read -----------------------------------------------

void TAPLSessionWin::TypeKey(uint8_t internal) {
  char key = char(kova::fontout(internal));
  ContentsKeyPress(Contents, key);
  if (key == 0) return;
  char text[2] = {key, 0};
  Contents->SetSelTextBuf(text);
}

// When the key comes back unused, as with a modifier held, a plain line end is inserted instead of
// executing the line.
void TAPLSessionWin::Return() {
  char key = kCR;
  ContentsKeyPress(Contents, key);
  if (key == 0) return;
  char text[] = "\r";
  Contents->SetSelTextBuf(text);
}

void TAPLSessionWin::CaretLine(std::vector<uint8_t>& line) {
  const std::string text = LineText(Contents, LineStartAt(Contents, Contents->SelStart));
  line.resize(text.size());
  for (size_t i = 0; i < line.size(); ++i) line[i] = kova::fontin(uint8_t(text[i]));
}

// The view hands out a copy that the caller owns, so the unique_ptr frees it. Line ends stay
// carriage returns here; TextUtf8 turns them into line feeds.
std::vector<uint8_t> TAPLSessionWin::Text() {
  std::unique_ptr<char[]> copy(Contents->GetTextCopy());
  const size_t n = size_t(Contents->GetTextLen());
  std::vector<uint8_t> text(n);
  for (size_t i = 0; i < n; ++i) text[i] = kova::fontin(uint8_t(copy[i]));
  return text;
}

// Classifies each character by comparing its colour with the settings as they are now. Text
// written before a colour was changed therefore comes out as other, unless its old colour matches
// one still in use.
std::vector<TAPLSessionWin::ink> TAPLSessionWin::Inks() {
  const kova::kova_settings& s = kova::settings();
  const int n = Contents->GetTextLen();
  std::vector<ink> inks(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const uint32_t c = uint32_t(Contents->GetTextColour(i));
    // The order of the tests decides when two settings share a colour: output wins over error,
    // then input, then system.
    inks[size_t(i)] = c == outputColour                                     ? ink::output
                      : c == uint32_t(s.session_error_message_color)   ? ink::error
                      : c == uint32_t(s.session_user_input_color)      ? ink::input
                      : c == uint32_t(s.session_system_message_color)  ? ink::system
                                                                        : ink::other;
  }
  return inks;
}

std::string TAPLSessionWin::TextUtf8() {
  std::vector<uint8_t> text = Text();
  std::replace(text.begin(), text.end(), uint8_t{kova::ch::carriage_return}, uint8_t{kova::ch::line_feed});
  return kova::internal_to_utf8(text);
}
