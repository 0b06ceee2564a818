/*
 * Shows the output of one expression and refreshes it as the task returns to its prompt.
 * Committing the box converts its text to the internal character set, routes the shell's output
 * here and hands the line to the task. The output gathers piece by piece, and the awaiting-input
 * message moves it to the view after comparing it with the text kept from last time. Code that
 * runs the expression empties the collection first, then sets the route, then executes. A window
 * needs its shell before an expression is set, since without one there is no task to run it.
 */
#include "ide/tools/watch_window.h"
#include "ide/tools/tool_file_menu.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/task_services.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "host/settings.h"
#include "ide/shell/app.h"
#include "ide/shell/session_win.h"
#include "ide/shell/shell_popup.h"
#include "platform/registrar.h"
#include "platform/resources.h"
#include "platform/resource_records.h"
#include "platform/stream.h"
#include "task/apl_task.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/file_dialogs.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/menus.h"

namespace {

constexpr uint16_t kBusyStates = 0x0004 | 0x2000 | 0x4000;  // defining, ⍞ input, ⎕ input
constexpr uint32_t kViewBackground = 0xe8ffff;
constexpr int kWidth = 420, kHeight = 240, kBoxHeight = 26, kStatusHeight = 16, kLabelWidth = 76,
              kMarkerWidth = 64;
constexpr char kPrompt[] = "\r\n      ";  // a line end and the six blanks of the prompt
// The array holds two line-end characters, six blanks and the closing zero, 9 in all, so the
// length compared is 8.
constexpr size_t kPromptLength = sizeof kPrompt - 1;
constexpr char kBlank = ' ', kTab = '\t';
constexpr char kReturn = 13;
constexpr const char* kAPLFontName = "KOVA Mac";

// The File menu's items, made by the first watch window and shared by all.
void WriteLabel(LLayoutWriter& w, LStream& s, PaneIDT id, int left, int top, int width, int height,
                SBooleanRect bindings, const char* name) {
  WriteStatusLabel(w, s, LayoutPaneInfo(id, left, top, width, height, bindings), name);
}

void AddWatchWindowLayout() {
  // The layout is added once; later windows find it in the resource store and reuse it.
  if (LResourceStore::Application().Find(FourCC("PPob"), kWatchWindowID) != nullptr) return;
  // The text area gets 240 - 26 - 16 = 198 pixels of height. The box gets 420 - 76 - 64 - 8 = 272
  // of width, so it ends at 348 and leaves a gap of 8 before the marker at 356.
  const int textTop = kBoxHeight, textHeight = kHeight - kBoxHeight - kStatusHeight;
  const int boxWidth = kWidth - kLabelWidth - kMarkerWidth - 8;
  AddFormResources(
      kWatchWindowID, MakeRect(100, 100, 100 + kWidth, 100 + kHeight), "Watch Window", 0x3F620000,
      [&](LLayoutWriter& w, LStream& s) {
        WriteLabel(w, s, kWatchLabelID, 4, 5, kLabelWidth - 4, 18, {true, true, false, false}, "Label1");
        w.BeginObject(FourCC("TEDT"));
        WritePaneInfo(s, LayoutPaneInfo(kWatchExpressionID, kLabelWidth, 3, boxWidth, 20, {true, true, true, false}));
        // These values carry no field names, so their order and widths must stay what the reader
        // of this pane type expects.
        for (int i = 0; i < 4; ++i) s.WriteInt32(0);  // value message, value, minimum, maximum
        s.WritePString("");                          // the text
        s.WriteInt16(0);                             // text traits
        s.WriteInt16(255);                           // the longest text
        s.WriteUInt8(0);                             // attributes
        s.WriteUInt8(0);                             // not a password
        s.WritePString("Expression");
        w.EndObject();
        WriteLabel(w, s, kWatchChangedID, kWidth - kMarkerWidth, 5, kMarkerWidth - 4, 18, {false, true, true, false},
                   "ChangeMarker");
        w.BeginObject(FourCC("view"));
        WritePaneInfo(s, LayoutPaneInfo(kFramePaneID, 0, textTop, kWidth, textHeight, {true, true, true, true}));
        WriteViewInfo(s, SViewInfo{SDimension32{kWidth, textHeight}, {}, {1, 1}, false});
        w.EndObject();
        w.BeginSubPanes();
        WriteContentsView(w, s, kWidth, textHeight, textAttr_Selectable);
        w.EndSubPanes();
        WriteLabel(w, s, kStatusPaneID, 0, kHeight - kStatusHeight, kWidth, kStatusHeight, {true, false, true, true},
                   "StatusPane");
      });
}

// Finds a pane and gives it the form as owner. A missing pane and one of the wrong class both end
// in the exception, so a returned pointer is not null.
template <class T>
T* BoundPane(TForm* form, PaneIDT id) {
  LPane* pane = form->FindPaneByID(id);
  auto* control = pane ? dynamic_cast<T*>(TControl::FromPane(pane)) : nullptr;
  if (control == nullptr) throw LException(err_NilPointer, "a pane of the watch window is missing");
  control->Owner = form;
  return control;
}

bool IsBlank(char c) { return c == kBlank || c == kTab; }

// The name characters by their internal codes: letters, ∆ and ⍙ start a name; digits,
// ¯ and _ may follow.
bool StartsName(uint8_t code) {
  return kova::ch::is_letter(code) || code == kova::ch::delta || code == kova::ch::delta_underbar;
}
// Digits pass here but not in StartsName, so X1 is a name and 1X is not.
bool GoesOnInName(uint8_t code) {
  return StartsName(code) || kova::ch::is_digit(code) || code == kova::ch::high_minus ||
         code == kova::ch::underbar;
}

}  // namespace

// The comma expression adds the layout before the base constructor is given its id; a call in the
// body would come too late.
TAPLWatchWindow::TAPLWatchWindow(TComponent* owner)
    : TAPLShellText((AddWatchWindowLayout(), owner), kWatchWindowID) {
  // This binds Expression and ChangeMarker, which are null until then, so it must precede their
  // use below.
  FinishBorlandForm();
  mWindowKind = int32_t(WindowKind::Watch);
  if (MainForm)
    if (TFont* font = MainForm->GetAPLDialogFont()) Expression->Font = *font;
  // The dialog font names no face of its own: the box and the view show APL characters
  // in the display font.
  Expression->Font->Name = AnsiString(kAPLFontName);
  Contents->Font->Name = AnsiString(kAPLFontName);
  const kova::kova_settings& s = kova::settings();
  // A stored width of 0 or less means there is no default rectangle, and the layout's own position
  // and size stay.
  if (s.watch_win_default_w > 0) {
    Left = s.watch_win_default_x;
    Top = s.watch_win_default_y;
    Width = s.watch_win_default_w;
    Height = s.watch_win_default_h;
  }
  LCommander::SwitchTarget(Expression);
  Contents->Clear();
  Contents->SelStart = 0;
}

TAPLWatchWindow::~TAPLWatchWindow() {
  // A window destroyed without closing lets go of the shell all the same (without a walk
  // of the window list, whose other windows may be going too).
  if (!mShell) return;
  // The class has two bases, so the link part may lie at another address than the window; the
  // comparisons use the link pointer.
  WatchWindowLink* self = this;
  // An output route to this window becomes the dropped marker, not null, while the other two
  // fields are simply emptied. Fields that name another window are left alone.
  if (mShell->mOutputWatchWindow == self) mShell->mOutputWatchWindow = APLShell::kDroppedWatchOutput;
  if (mShell->mActiveWatchWindow == self) mShell->mActiveWatchWindow = nullptr;
  if (mShell->mWatchWindow == self) mShell->mWatchWindow = nullptr;
}

void TAPLWatchWindow::FinishBorlandForm() {
  SetWindowTitle("Watch Window");
  OnDeactivate = TNotifyEvent(this, &TAPLWatchWindow::FormDeactivate);
  OnClose = TCloseEvent(this, &TAPLWatchWindow::FormClose);
  Label1 = BoundPane<TLabel>(this, kWatchLabelID);
  Expression = BoundPane<TEdit>(this, kWatchExpressionID);
  ChangeMarker = BoundPane<TLabel>(this, kWatchChangedID);
  Label1->Caption = AnsiString("Expression:");
  ChangeMarker->Caption = AnsiString("Changed");
  ChangeMarker->Visible = false;
  Expression->OnExit = TNotifyEvent(this, &TAPLWatchWindow::ExpressionExit);
  Expression->OnKeyPress = TKeyPressEvent(this, &TAPLWatchWindow::ExpressionKeyPress);
  const ToolFileMenu& menu = SharedToolFileMenu();
  FileMenu = menu.file;
  FileSaveAsTextFileItem = menu.saveAsText;
  N1 = menu.n1;
  FilePrintwindowItem = menu.printWindow;
  N2 = menu.n2;
  FileCloseItem = menu.close;
  RGBColor background = ConvertToMacColour(TColor(kViewBackground));
  Contents->SetBackgroundColour(background);
}

kova::apl_task* TAPLWatchWindow::Task() const { return mShell ? mShell->mTask : nullptr; }

// Refusal comes before the window joins the shell, so a caller that gets 12 has nothing to unhook.
// Text put in the box from code is not committed by itself, hence the direct call to
// ExpressionExit. The window is not shown on that path: ShowOutput does it with the first output.
int TAPLWatchWindow::SetWatchExpression(char* expression) {
  if (mIsPreview || is_packaged_ws) return 12;
  if (mShell) mShell->AddWindowToShell(this);
  if (expression == nullptr) {
    Expression->Text = AnsiString("");
    // The empty window is shown right here, so the flag keeps the first output from shrinking or
    // moving it later.
    mShownOnce = true;
    UpdateWatchWindowTitle();
    Show();
    return 0;
  }
  Expression->Text = AnsiString(expression);
  ExpressionExit(Expression);
  return 0;
}

void TAPLWatchWindow::GetWatchExpression(char** expression) {
  *expression = mHasExpression ? mExpression.data() : nullptr;
}

// Gives a copy, so the bytes outlast a change of the expression.
std::vector<uint8_t> TAPLWatchWindow::WatchLine() {
  if (!mHasExpression) return {};
  return std::vector<uint8_t>(mExpression.begin(), mExpression.end());
}

int TAPLWatchWindow::ViewWidth() {
  SDimension16 frame;
  Contents->GetFrameSize(frame);
  return frame.width;
}

int TAPLWatchWindow::MWidth() {
  char m[] = "m";
  return Contents->GetTextWidth(m);
}

// "  A+B " gives "A+B". In a text of blanks only, the first scan runs to the end and the second
// cannot go below it, so the result is empty.
std::string TAPLWatchWindow::BoxText() const {
  const std::string text = Expression->Text.c_str();
  size_t from = 0, to = text.size();
  while (from < to && IsBlank(text[from])) ++from;
  while (to > from && IsBlank(text[to - 1])) --to;
  return text.substr(from, to - from);
}

// The key for the saved window position. It follows the box's current text, so after an edit the
// position is saved under the new expression.
std::string TAPLWatchWindow::DesktopName() const { return std::string("Watch:") + Expression->Text.c_str(); }

// Commits the box. The old expression is dropped first, so a return on empty text or failed memory
// leaves the window watching nothing.
void TAPLWatchWindow::ExpressionExit(TObject*) {
  kova::apl_task* task = Task();
  if (mIsPreview || mClosing || !task) return;
  mHasExpression = false;
  mExpression.clear();
  const std::string text = BoxText();
  if (text.empty()) {
    Contents->Clear();
    mPrevious.clear();
    // A length of -1 means there is no earlier output, which an empty string alone could not tell
    // from an output that was empty.
    mPreviousLength = -1;
    mCollected.clear();
    mCollecting = false;
    UpdateWatchWindowTitle();
    return;
  }
  try {
    // The conversion works in a local string, so running out of memory halfway leaves no partial
    // expression behind.
    std::string internal;
    internal.reserve(text.size());
    for (char c : text) internal.push_back(char(kova::fontin(uint8_t(c))));
    mExpression = std::move(internal);
  } catch (const std::bad_alloc&) {
    kova::out_of_memory("Cannot open watch window", 2);
    UpdateWatchWindowTitle();
    return;
  }
  mHasExpression = true;
  UpdateWatchWindowTitle();
  // A task that is not awaiting input cannot take the line now. The expression stays committed for
  // a later pass, and this window becomes the start of the passes if the shell has none.
  if (!task->IsAwaitingInput()) {
    if (!mShell->mWatchWindow) mShell->mWatchWindow = this;
    return;
  }
  mCollected.clear();
  mCollecting = false;
  // The route must be in place before the line is handed over, or its first output could go
  // elsewhere.
  mShell->WatchOutput(this);
  task->ExecuteInputLine(reinterpret_cast<const uint8_t*>(mExpression.data()), mExpression.size());
  // The shell is tested again because the expression has been handed to the task in between.
  if (mShell && !mShell->mWatchWindow) mShell->mWatchWindow = this;
}

void TAPLWatchWindow::ExpressionKeyPress(TObject*, char& key) {
  if (key != kReturn) return;
  // A zero key swallows the Return, so the edit box does not act on it as well.
  key = 0;
  ExpressionExit(Expression);
  // Clearing the flag keeps FormDeactivate from running the same expression again when the user
  // leaves the window.
  Expression->mModified = false;
}

void TAPLWatchWindow::FormDeactivate(TObject*) {
  // Without this test each switch to another window would run the expression again, edited or not.
  if (!Expression->mModified) return;
  ExpressionExit(Expression);
  Expression->mModified = false;
}

// Tells a single name from other expressions. " X1 " gives "Watch Window: X1". In "X+1" the name
// scan stops at the plus, which is not blank, so the title is "Watch window (Expression)". "A B"
// fails in the same way at its B.
void TAPLWatchWindow::UpdateWatchWindowTitle() {
  if (!mHasExpression) {
    SetWindowTitle("Watch window");
    return;
  }
  const std::string text = Expression->Text.c_str();
  size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  const size_t from = at;
  bool one_name = at < text.size() && StartsName(kova::fontin(uint8_t(text[at])));
  if (one_name) {
    ++at;
    while (at < text.size() && GoesOnInName(kova::fontin(uint8_t(text[at])))) ++at;
    for (size_t i = at; i < text.size(); ++i)
      if (!IsBlank(text[i])) one_name = false;
  }
  if (!one_name) {
    SetWindowTitle("Watch window (Expression)");
    return;
  }
  size_t to = text.size();
  while (to > from && IsBlank(text[to - 1])) --to;
  const std::string title = "Watch Window: " + text.substr(from, to - from);
  SetWindowTitle(title.c_str());
}

// Only the collection is emptied. The view and the previous output stay, so the old value remains
// visible and can still be compared.
void TAPLWatchWindow::ClearText() {
  mCollected.clear();
  mCollecting = false;
}

void TAPLWatchWindow::AddToText(char* text) {
  if (text == nullptr) return;
  try {
    mCollected.append(text);
    // Set even for an empty piece, so an expression that sends empty text still counts as having
    // answered.
    mCollecting = true;
  } catch (const std::bad_alloc&) {
    kova::out_of_memory("Cannot update watch window", 2);
    // After a failed append the route is given up, but only if it still leads here, so another
    // window's output is not disturbed.
    if (mShell && mShell->mOutputWatchWindow == this) mShell->mOutputWatchWindow = APLShell::kDroppedWatchOutput;
  }
}

void TAPLWatchWindow::SetEnabledState(bool enabled) {
  Contents->Enabled = enabled;
  Expression->Enabled = enabled;
}

// Moves the collected output to the view. When no piece has arrived since the last clearing, the
// view is emptied instead.
void TAPLWatchWindow::ShowOutput() {
  if (!mCollecting) {
    Contents->Clear();
    SetEnabledState(true);
    return;
  }
  std::string output = mCollected;
  // "4" followed by the prompt is 9 characters and becomes "4". The size is tested first because
  // the subtraction would wrap around for a shorter text.
  if (output.size() >= kPromptLength && output.compare(output.size() - kPromptLength, kPromptLength, kPrompt) == 0)
    output.resize(output.size() - kPromptLength);
  // The length test forces an update for a first output that is empty, which would otherwise equal
  // the empty mPrevious.
  const bool update = mPreviousLength < 0 || output != mPrevious;
  // For outputs 4, 5 and 5 the marker is hidden, shown and hidden again: the first has nothing
  // before it and the third equals the second.
  ChangeMarker->Visible = mPreviousLength >= 0 && update;
  // Drawing is held back while text and selection change. The former state is put back at the end,
  // and the view is refreshed only if drawing was on.
  const bool redraw = Contents->SetRedraw(false);
  if (update) {
    Contents->SetTextBuf(output.data());
    Contents->SelStart = 0;
    Contents->SelLength = 0;
    // The view must have its text before this move, since `output` may not be relied on
    // afterwards.
    mPrevious = std::move(output);
    mPreviousLength = int32_t(mPrevious.size());
    mCollected.clear();
    mCollecting = false;
  }
  if (!mShownOnce) {
    // Set before FormEndResize, which runs the expression again and could lead back here; a second
    // pass must not repeat the first showing.
    mShownOnce = true;
    if (kova::settings().watch_win_default_shrink) ShrinkToFit();
    RestoreDesktopPosition(DesktopName().c_str());
    // The first run was made for the layout's width. Shrinking or restoring the position may have
    // changed it, so the expression runs again before the window is shown.
    FormEndResize(this);
    Show();
  }
  Contents->SetRedraw(redraw);
  if (redraw) Contents->Refresh();
  SetEnabledState(true);
}

void TAPLWatchWindow::AcceptMsg(int msg, int arg, void* data) {
  if (mIsPreview) return;
  switch (ShellMessage(msg)) {
    case ShellMessage::AwaitingInput: {
      kova::apl_task* task = Task();
      if (!task) return;
      // In these states the task awaits input of another kind than a line at the prompt, so the
      // window stays disabled and the collection is left untouched.
      if (task->GetWSState() & kBusyStates) {
        SetEnabledState(false);
        return;
      }
      ShowOutput();
      return;
    }
    case ShellMessage::TaskBusy:
      SetEnabledState(false);
      return;
    default:
      TAPLShellText::AcceptMsg(msg, arg, data);
  }
}

// Runs the expression again for the new view width. The previous output is forgotten first, since
// the same value may break into lines differently, and that must not raise the marker.
void TAPLWatchWindow::FormEndResize(TObject*) {
  kova::apl_task* task = Task();
  if (!task || !task->IsAwaitingInput() || !mHasExpression || mIsPreview || mClosing) return;
  mPrevious.clear();
  mPreviousLength = -1;
  mCollected.clear();
  mCollecting = false;
  mShell->WatchOutput(this);
  task->ExecuteInputLine(reinterpret_cast<const uint8_t*>(mExpression.data()), mExpression.size());
}

void TAPLWatchWindow::ClickInGrow(EventRecord const& event) {
  // The base class resizes first, so the view has its new width when the expression runs.
  TAPLShellText::ClickInGrow(event);
  FormEndResize(this);
}

void TAPLWatchWindow::FileSaveAsTextFileItemClick(TObject*) { SaveToolWindowText(*this); }

void TAPLWatchWindow::FileCloseItemClick(TObject*) { Close(); }

void TAPLWatchWindow::FormClose(TObject* sender, int& action) {
  // Set first, so a focus change or resize during closing no longer runs the expression.
  mClosing = true;
  if (!mIsPreview && Task()) {
    // The position is saved only when the box has text, because the key is made from it.
    if (!std::string(Expression->Text.c_str()).empty()) SaveDesktopPosition(DesktopName().c_str());
    mExpression.clear();
    mHasExpression = false;
    mPrevious.clear();
    mPreviousLength = -1;
    mCollected.clear();
    mCollecting = false;
    // By now mHasExpression is false, so WatchOn answers no to a shell that asks while it removes
    // the window.
    if (mShell) mShell->ForgetWatchWindow(this);
  }
  TAPLShellText::FormClose(sender, action);
}

bool TAPLWatchWindow::ObeyCommand(CommandT command, void* param) {
  // While a close is pending, commands are reported as handled and nothing is done.
  if (ClosePending()) return true;
  switch (WatchCommand(command)) {
    case WatchCommand::Close:
      FileCloseItemClick(this);
      return true;
    case WatchCommand::SaveAsText:
      FileSaveAsTextFileItemClick(this);
      return true;
    case WatchCommand::PrintWindow:
      return TAPLShellText::ObeyCommand(command, param);  // the text windows' printing
  }
  return TAPLShellText::ObeyCommand(command, param);
}

void TAPLWatchWindow::FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                                        std::string& name) {
  if (ClosePending()) return;
  // A sample window has its commands disabled, the inherited ones included.
  if (mIsPreview) {
    enabled = false;
    return;
  }
  // A null item means the command is not in the shared File menu, and the base class answers for
  // it.
  if (TMenuItem* item = ToolFileMenuItem(command)) {
    item->GetCommandStatus(enabled, usesMark, mark, name);
    return;
  }
  TAPLShellText::FindCommandStatus(command, enabled, usesMark, mark, name);
}

void TAPLWatchWindow::UpdateMenuItems() {
  if (ClosePending()) return;
  UpdateToolFileMenu();
  TAPLShellText::UpdateMenuItems();
}

// Removes the handlers that commit the box when it or the window is left. Return still reaches
// ExpressionExit, where the mIsPreview test stops it.
void TAPLWatchWindow::MakePreview() {
  TAPLShellText::MakePreview();
  Expression->OnExit = nullptr;
  OnDeactivate = nullptr;
}

// --- Opening -------------------------------------------------------------------------------

TAPLWatchWindow* OpenWatchWindow(APLShell* shell, const char* expression) {
  if (!shell || is_packaged_ws) return nullptr;
  if (expression) {
    std::string internal;
    // Windows keep their expression in internal codes, so the argument is converted before
    // comparing. The match is exact: "A+1" does not find a window watching "A + 1".
    for (const char* p = expression; *p; ++p) internal.push_back(char(kova::fontin(uint8_t(*p))));
    int index = 0;
    // The index counts windows of other kinds too, since ActivateWindow is given a place in the
    // shell's whole list.
    for (TAPLShellWindow* w = shell->mFirstWindow; w; w = w->mNextWindow, ++index) {
      auto* watch = dynamic_cast<TAPLWatchWindow*>(w);
      if (!watch) continue;
      char* watched = nullptr;
      watch->GetWatchExpression(&watched);
      // A window with nothing committed gives null and is passed over.
      if (watched && internal == watched) {
        shell->ActivateWindow(index, nullptr);
        return watch;
      }
    }
  }
  TAPLWatchWindow* window = nullptr;
  try {
    window = new TAPLWatchWindow(shell->mSessionWindow);
  } catch (const std::bad_alloc&) {
    kova::out_of_memory("Cannot create watch window", 2);
    return nullptr;
  }
  // Must come before SetWatchExpression, which joins the window to this shell and reaches the task
  // through it.
  window->mShell = shell;
  std::string copy = expression ? expression : "";
  // Null is passed on as null, not as an empty text: only null shows the empty window at once.
  if (window->SetWatchExpression(expression ? copy.data() : nullptr) != 0) {
    // With no shell set, the destructor returns at once and leaves the shell's fields alone.
    window->mShell = nullptr;
    delete window;
    return nullptr;
  }
  return window;
}

void RegisterWatchWindows() {
  APLShell::sOpenWatchWindow = [](APLShell* shell, const char* expression) { OpenWatchWindow(shell, expression); };
  kova::APLShellPopUp::sOpenWatch = [](kova::APLShellPopUp& popUp) {
    // A pop-up without a word, an owner or a shell opens nothing.
    if (popUp.word[0] == 0 || !popUp.owner || !popUp.owner->mShell) return;
    OpenWatchWindow(popUp.owner->mShell, popUp.word);
  };
}
