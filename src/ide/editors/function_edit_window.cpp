// The editor windows (see the header).
#include "ide/editors/function_edit_window.h"

#include <QFont>
#include <QFontMetrics>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/workspace.h"
#include "session/front_end_access.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "host/settings.h"
#include "ide/shell/apl_lexer.h"
#include "ide/editors/function_editor_change.h"
#include "ide/editors/function_editor_colour.h"
#include "ide/editors/function_editor_indent.h"
#include "ide/editors/function_editor_open.h"
#include "ide/editors/printed_listing.h"
#include "ide/shell/app.h"
#include "ide/shell/shell.h"
#include "platform/registrar.h"
#include "platform/resource_records.h"
#include "platform/resources.h"
#include "platform/stream.h"
#include "platform/window.h"
#include "widgets/controls/application.h"
#include "widgets/controls/form.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/menus.h"
#include "widgets/controls/printer_lock.h"
#include "widgets/controls/screen.h"
#include "widgets/controls/splitter.h"
#include "widgets/controls/file_dialogs.h"

namespace {

// CR is what separates lines in the text view. LF matters only to FillLineCache, which skips one
// that follows a CR.
constexpr char kCR = 13;
constexpr char kLF = 10;
constexpr int kErrorBox = 65;     // one OK button, the error icon
constexpr int kOkCancel = 130;    // answers 1 and 2
constexpr int kYesNoCancel = 136; // answers 6, 7 and 2
constexpr int kAnswerCancel = 2;
constexpr int kAnswerYes = 6;
constexpr const char* kErrorTitle = "KOVA Error";
constexpr const char* kWarningTitle = "KOVA Warning";
// TaskIsIdle wants all three of these workspace state bits clear. Together they make 0x6004, the
// mask AttributesMenuClick tests, so the two must be changed together.
constexpr uint16_t kBusyStates = 0x0004 | 0x2000 | 0x4000;
constexpr int32_t kNoChangedLine = 99999999;
constexpr int kBusyCursor = 10;
constexpr int kNormalCursor = 0;
constexpr uint32_t kStatusBackground = 0xDDDDDD;
constexpr int32_t kRedFont = 255;
// The most bytes LineText copies of a line when it reads the view directly.
constexpr int kLineLimit = 1999;
constexpr int kClassEditorRequest = 2;  // the kind of a request for the class editor
// Bits of mAttributes. A clear bit stands for the other choice of its pair: public, instance or
// read-write. The value 5 is thus private, read-only and instance.
constexpr uint8_t kPrivateBit = 1, kClassWideBit = 2, kReadOnlyBit = 4;
constexpr int kDefaultWidth = 560, kDefaultHeight = 420, kStatusHeight = 16, kKeyboardWidth = 110,
              kHandleWidth = 4;

constexpr const char* kEditFontName = "KOVA Mac";  // the display font of the APL characters
// Width of an M in the status font, -1 until CalcStatusHdrSize has measured it; every editor
// window then uses the same measurement.
int sWidthOfM = -1;

// The display byte of the colon that ends a label.
char ColonByte() {
  static const char colon = char(kova::fontout(kova::ch::colon));
  return colon;
}

// Whether [from, to) of `text` holds a colon after a name (blanks between allowed): the
// only colon that can end a label.
bool HoldsLabelColon(const char* text, int from, int to) {
  // In "LOOP : X" the colon stands at 5, the blank at 4 is skipped and the P at 3 answers true. In
  // "':'" a quote precedes the colon, so the search goes on. A needless yes costs only a
  // ParseLabels in ContentsChange, which compares the label names before it acts on them.
  for (int i = from; i < to; ++i) {
    if (text[i] != ColonByte()) continue;
    int j = i - 1;
    while (j >= 0 && kova::fontin(uint8_t(text[j])) == kova::ch::blank) --j;
    if (j < 0) continue;
    const uint8_t c = kova::fontin(uint8_t(text[j]));
    if (kova::ch::is_letter(c) || kova::ch::is_digit(c) || c == kova::ch::delta || c == kova::ch::delta_underbar ||
        c == kova::ch::underbar || c == kova::ch::high_minus)
      return true;
  }
  return false;
}

// The items every editor window shares: made by the first, they live for the rest of the run.
struct SharedEditItems {
// The same .def list is expanded again in FinishEditForm, to make the items and to copy them into
// each window, and in ItemOfEditCommand for its switch. An entry added to the list reaches all of
// them.
#define KOVA_EDIT_MENU(field, caption) TMenuItem* field = nullptr;
#define KOVA_EDIT_ITEM(field, caption, command, number) TMenuItem* field = nullptr;
#include "ide/editors/edit_window_items.def"
};
SharedEditItems sEditItems;
// Cleared only after the last item is made, so an exception part-way leaves it set and the next
// window builds the items again.
bool sEditFirstTime = true;
bool sEditMenusOk = false;

int Alert(const std::string& text, const char* title, int flags) {
  return TApplication::MessageBox(text.c_str(), title, flags);
}

// The format may hold at most three %s and no other conversion. The buffer is the format's length
// plus that of all the arguments and 16 more, so nothing is cut; arguments the format does not use
// are ignored.
std::string Format(const char* format, const std::string& a, const std::string& b = {},
                   const std::string& c = {}) {
  std::vector<char> out(std::strlen(format) + a.size() + b.size() + c.size() + 16);
  std::snprintf(out.data(), out.size(), format, a.c_str(), b.c_str(), c.c_str());
  return out.data();
}

// Builds the standard layout for a resource id the first time a window asks for it. The
// constructor calls this ahead of its base class, which is given the same id to build the window
// from.
void AddEditWindowLayout(ResIDT resourceId) {
  static std::vector<ResIDT> added;
  if (std::find(added.begin(), added.end(), resourceId) != added.end()) return;
  // A window derived from the editor may bring a layout of its own under its id.
  if (LResourceStore::Application().Find(FourCC("PPob"), resourceId) != nullptr) return;
  added.push_back(resourceId);
  {
    const int width = kDefaultWidth, height = kDefaultHeight, textHeight = height - kStatusHeight;
    auto label = [&](LLayoutWriter& w, LStream& s, PaneIDT id, int left, int labelWidth,
                     SBooleanRect bindings, const char* name) {
      WriteStatusLabel(w, s, LayoutPaneInfo(id, left, textHeight, labelWidth, kStatusHeight, bindings), name);
    };
    // The bottom row is divided as 560 - 110 - 4 = 446 for the header, the 4 wide resize handle at
    // 446 and the keyboard label from 450 to 560. The text view above it is 420 - 16 = 404 high.
    const int headerWidth = width - kKeyboardWidth - kHandleWidth;
    AddFormResources(resourceId, MakeRect(100, 100, 100 + width, 100 + height), "Edit", 0x3F620000,
                     [&](LLayoutWriter& w, LStream& s) {
                       WriteFrameView(w, s, width, textHeight);
                       w.BeginSubPanes();
                       // Lines are never wrapped: a line of the view is a line of the function.
                       WriteContentsView(w, s, width, textHeight, textAttr_Selectable | textAttr_Editable);
                       w.EndSubPanes();
                       label(w, s, kEditStatusHeaderID, 0, headerWidth, {true, false, true, true}, "StatusHdr");
                       w.BeginObject(CResizeHandle::class_ID);
                       WritePaneInfo(s, LayoutPaneInfo(kEditResizeHandleID, headerWidth, textHeight, kHandleWidth,
                                                       kStatusHeight, {false, false, true, true}));
                       w.EndObject();
                       label(w, s, kStatusPaneID, headerWidth + kHandleWidth, kKeyboardWidth,
                             {false, false, true, true}, "StatusPane");
                     });
  }
}

// The editor's lines as the indenter reads and changes them: its changes are the
// user's own kind of change, through the selection.
struct view_lines final : kova::indent_text {
  explicit view_lines(TAPLEditWin& w) : win(w) {}
  TAPLEditWin& win;
  int LineCount() override { return win.LineCount(); }
  std::string Line(int line) override { return win.LineText(line); }
  void DeleteAtLineStart(int line, int count) override {
    const int at = win.LineStart(line);
    // LineStart answers the end of the text for a line the view does not have, so without this
    // test a delete there would select from the wrong place.
    if (count <= 0 || line >= win.Contents->GetLineCount()) return;
    win.Contents->SetSelectionRange(at, at + count);
    char empty[] = "";
    win.Contents->SetSelTextBuf(empty);
  }
  void InsertBlanksAtLineStart(int line, int count) override {
    // A line that has no characters yet is accepted, unlike in the deletion: LineStart then
    // answers the end of the text, where the blanks of a new last line belong. The empty selection
    // makes the replacement an insertion.
    const int at = win.LineStart(line);
    if (count <= 0) return;
    std::string blanks(size_t(count), ' ');
    win.Contents->SetSelectionRange(at, at);
    win.Contents->SetSelTextBuf(blanks.data());
  }
};

}  // namespace

// --- The general edit window ------------------------------------------------------------

std::function<TAPLEditWindowBase*()> TAPLEditWindowBase::sMakeEditor;

TAPLEditWindowBase::TAPLEditWindowBase(TComponent* owner, ResIDT resourceId) : TAPLShellText(owner, resourceId) {
  OnCloseQuery = TCloseQueryEvent(this, &TAPLEditWindowBase::FormCloseQuery);
}

TAPLEditWindowBase::~TAPLEditWindowBase() = default;

// Null while the window has no shell or the shell no task; callers test for it before each use.
kova::apl_task* TAPLEditWindowBase::Task() const { return mShell ? mShell->mTask : nullptr; }

// Awaiting input is not enough by itself: a state of 0x2000, for instance, still counts as busy.
// Fixing, and closing with a save, depend on this unless the window was opened modally.
bool TAPLEditWindowBase::TaskIsIdle() const {
  kova::apl_task* task = Task();
  return task && task->IsAwaitingInput() && (task->GetWSState() & kBusyStates) == 0;
}

std::string TAPLEditWindowBase::WorkspaceName() const {
  std::string name;
  if (kova::apl_task* task = Task()) task->GetWSName(name);
  return name;
}

// A window that does not own its title keeps the one it was given. The same flag decides in
// OpenEditWindow and FormClose whether the desktop position is restored and saved.
void TAPLEditWindowBase::SetEditTitle() {
  if (!mOwnTitle) return;
  SetWindowTitle(kova::edit_window_title(WorkspaceName(), mName).c_str());
}

// A function goes by the name its header gives at the moment, which is empty when the header
// yields none; other windows go by the name they were opened with.
std::string TAPLEditWindowBase::EditedName() const {
  if (mWindowKind == int32_t(WindowKind::FunctionText)) return FunctionNameForSearch();
  return mName;
}

void TAPLEditWindowBase::AcceptMsg(int msg, int arg, void* data) {
  if (mIsPreview) return;
  if (ShellMessage(msg) == ShellMessage::WorkspaceNameChanged) {
    SetEditTitle();
    return;
  }
  TAPLShellText::AcceptMsg(msg, arg, data);
}

// canClose is only ever turned to false here, so each path that leaves it alone lets the window
// go. Attribute changes count as unsaved work just as text changes do.
void TAPLEditWindowBase::FormCloseQuery(TObject*, bool& canClose) {
  kova::apl_task* task = Task();
  if (mIsPreview || !task || (!GetModifiedState() && !mAttributesChanged) || task->ended()) return;
  Show();
  Select();
  // A modal editor skips this test because the program that opened it is still waiting for it, so
  // the task need not look idle. sup_fix makes the same exception.
  if (!mOpenedModal && !TaskIsIdle()) {
    const std::string text = Format(
        "%s not saved\r\n\r\n%s cannot be saved while APL is executing.\r\nClose window and abandon changes?", mName,
        mName);
    if (Alert(text, kWarningTitle, kOkCancel) == kAnswerCancel) canClose = false;
    return;
  }
  const std::string text = Format(
      "%s not saved\r\n\r\nChanges made to %s will be discarded unless it is saved back in the workspace.\r\n\r\n"
      "Save changes to %s before closing?",
      mName, mName, mName);
  const int answer = Alert(text, kWarningTitle, kYesNoCancel);
  // Cancel keeps the window. Yes keeps it too when sup_fix fails, so the text that could not be
  // stored is not lost. No closes it and drops the changes.
  if (answer == kAnswerCancel) canClose = false;
  else if (answer == kAnswerYes && sup_fix() != 0) canClose = false;
}

// Answers 0 when an editor for the name is on show, 68 when there is no shell, name or maker, and
// otherwise the code of OpenEditWindow. A name that already has a window gets that window
// activated, whatever kind or option was asked for. A nonzero option opens the editor modally.
int TAPLEditWindowBase::StartEditor(APLShell* shell, const char* name, int kind, int option) {
  if (!shell || !name) return 68;
  const int open = shell->FindNamedEditWindow(name);
  if (open >= 0) {
    shell->ActivateWindow(open, nullptr);
    return 0;
  }
  if (!sMakeEditor) return 68;
  TAPLEditWindowBase* w = sMakeEditor();
  if (!w) return 68;
  // Set before opening, since the close query and sup_fix read it to decide whether a busy task
  // matters.
  w->mOpenedModal = option != 0;
  std::string copy(name);
  // A class editor is not among the windows yet: the name opens as a function would.
  const int result = w->OpenEditWindow(copy.data(), kind == kClassEditorRequest ? 0 : kind, shell);
  // The window belongs to this method until it has opened, so a refusal deletes it here.
  // OpenEditWindow has already shown the message.
  if (result != 0) {
    delete w;
    return result;
  }
  if (w->mOpenedModal) {
    // The running program waits inside the hand-over until the window has gone.
    w->ShowModal();
    return 0;
  }
  w->Show();
  w->Select();
  return 0;
}

// --- The function editor ------------------------------------------------------------------

struct TAPLEditWin::quiet_pass {
  // While one of these lives, the change events are unhooked, protection is off and drawing is
  // stopped, so loading or colouring text does not come back through ContentsChange as an edit.
  // The destructor undoes it on every way out of the block, early returns included.
  TAPLEditWin& w;
  bool wasRedraw;
  bool waitCursor;
  quiet_pass(TAPLEditWin& win, bool cursor) : w(win), waitCursor(cursor) {
    if (waitCursor && Screen) Screen->Cursor = kBusyCursor;
    w.Contents->OnChange = nullptr;
    w.Contents->OnProtectedChange = nullptr;
    w.Contents->ProtectText(false);
    // The earlier state is kept, not assumed: if drawing was already off, it stays off after the
    // pass.
    wasRedraw = w.Contents->SetRedraw(false);
  }
  ~quiet_pass() {
    TAPLShellText* text = &w;
    // The handlers are hooked again whatever they were before, so passes must not be nested: the
    // inner one would switch the events on while the outer one still works.
    w.Contents->OnChange = TNotifyEvent(text, &TAPLShellText::ContentsChange);
    w.Contents->OnProtectedChange = TRichEditProtectChange(text, &TAPLShellText::ContentsProtectChange);
    w.Contents->ProtectText(true);
    w.Contents->SetRedraw(wasRedraw);
    if (waitCursor && Screen) Screen->Cursor = kNormalCursor;
  }
  quiet_pass(const quiet_pass&) = delete;
  quiet_pass& operator=(const quiet_pass&) = delete;
};

// The comma expression registers the layout before the base constructor runs. FinishEditForm must
// come first in the body, because the rest uses the panes it finds, such as the status header that
// CalcStatusHdrSize measures.
TAPLEditWin::TAPLEditWin(TComponent* owner, ResIDT resourceId)
    : TAPLEditWindowBase((AddEditWindowLayout(resourceId), owner), resourceId) {
  FinishEditForm();
  const kova::kova_settings& s = kova::settings();
  mWindowKind = int32_t(WindowKind::FunctionText);
  RGBColor background = ConvertToMacColour(TColor(uint32_t(s.syntax_background_color)));
  Contents->SetBackgroundColour(background);
  Contents->Font->Name = AnsiString(kEditFontName);
  mUndoEnabled = true;
  CalcStatusHdrSize();

  Left = s.edit_win_default_x;
  Top = s.edit_win_default_y;
  const Rect screen = LWindow::ScreenClientRect();
  // A default position off the screen, or within 50 of its far edge, goes back to the near edge.
  // On a screen from 0 to 1920 a left of 1880 is past 1870 and becomes 0.
  if (int32_t(Left) < screen.left || int32_t(Left) >= screen.right - 50) Left = screen.left;
  if (int32_t(Top) < screen.top || int32_t(Top) >= screen.bottom - 50) Top = screen.top;
  // A default width below 1 means no default size, and the size from the layout stays.
  if (s.edit_win_default_w >= 1) {
    Width = s.edit_win_default_w;
    Height = s.edit_win_default_h;
  }
}

TAPLEditWin::~TAPLEditWin() {
  FreeLineCache();
  std::free(mMemberList);
}

// Ties together what the layout made: it finds the panes, makes the resize handle govern the
// labels at its sides, puts the line number gutter between the frame and the text, and gives the
// window its menu items. A missing pane throws, so later code uses these pointers without testing
// them.
void TAPLEditWin::FinishEditForm() {
  OnClose = TCloseEvent(this, &TAPLEditWin::FormClose);
  ResizeHandle = dynamic_cast<CResizeHandle*>(FindPaneByID(kEditResizeHandleID));
  StatusHdr = dynamic_cast<TLabel*>(FindPaneByID(kEditStatusHeaderID));
  LView* frame = dynamic_cast<LView*>(FramePane);
  if (!ResizeHandle || !StatusHdr || !frame)
    throw LException(err_NilPointer, "the editor's status line or resize handle is missing");
  StatusHdr->Color = TColor(kStatusBackground);
  // The header holds APL characters: the status font's size in the text's APL face.
  StatusHdr->Font->Name = AnsiString(kEditFontName);
  if (MainForm) StatusHdr->Font->Size = MainForm->GetAPLStatusFont()->Size;
  ResizeHandle->AddPane(StatusHdr, false, true, 40);
  ResizeHandle->AddPane(StatusPane, true, true, 40);
  // Brings msg_Resized to ListenToMessage, which fits the caption to the new width.
  ResizeHandle->AddListener(this);

  // The gutter goes round the text view.
  SDimension16 size;
  frame->GetFrameSize(size);
  SPaneInfo info;
  info.paneID = kEditLineNumbersID;
  info.width = size.width;
  info.height = size.height;
  info.bindings = {true, true, true, true};
  info.superView = frame;
  LineNumbers = new CScrollerWithLinenums(info, SViewInfo{SDimension32{size.width, size.height}, {}});
  // The text moves from the frame into the gutter's scroller and takes the frame's whole size. The
  // view, the gutter and the window then hold pointers to one another, so they must go together.
  Contents->PutInside(LineNumbers);
  Contents->PlaceInSuperFrameAt(0, 0, false);
  Contents->ResizeFrameTo(size.width, size.height, false);
  Contents->mLineNumberView = LineNumbers;
  LineNumbers->mTextView = Contents;
  LineNumbers->mEditWindow = this;
  LineNumbers->SetScrollingView(Contents);

  // The items are made with no owner, so the destruction of a window does not take them along.
  // Each window holds only copies of the pointers.
  if (sEditFirstTime) {
#define KOVA_EDIT_MENU(field, caption)            \
  sEditItems.field = new TMenuItem(nullptr, 0);   \
  sEditItems.field->Caption = AnsiString(caption);
#define KOVA_EDIT_ITEM(field, caption, command, number) \
  sEditItems.field = new TMenuItem(nullptr, number);    \
  sEditItems.field->Caption = AnsiString(caption);
#include "ide/editors/edit_window_items.def"
    sEditFirstTime = false;
    sEditMenusOk = true;
  } else if (!sEditMenusOk) {
    throw LException(err_NilPointer, "the shared editor items could not be made");
  }
#define KOVA_EDIT_MENU(field, caption) field = sEditItems.field;
#define KOVA_EDIT_ITEM(field, caption, command, number) field = sEditItems.field;
#include "ide/editors/edit_window_items.def"
}

int TAPLEditWin::ReClassifyFromHeader(const char* name, int code) {
  return mHeader.ReClassifyFromHeader(name ? name : "", code);
}

// The lexer is made on first use and kept by the window. The task is set again on every call, so a
// lexer made before the shell was known does not keep the old pointer.
kova::APLShellPopUp& TAPLEditWin::Lexer() {
  if (!mLexer) mLexer = std::make_unique<kova::APLShellPopUp>(Task());
  mLexer->set_task(Task());
  return *mLexer;
}

bool TAPLEditWin::IsFunctionText() const { return kova::is_function_text(mEditKind); }

std::string TAPLEditWin::FunctionNameForSearch() const {
  return mHeader.mFunctionName ? *mHeader.mFunctionName : std::string();
}

// --- Lines and the line cache ---------------------------------------------------------------

int TAPLEditWin::LineCount() {
  const int n = Contents->GetLineCountWithCR();
  return n == 0 ? 1 : n;
}

int TAPLEditWin::LineStart(int line) {
  const int at = Contents->LineToChar(line);
  // A line with no characters of its own, such as the one after a final CR, starts at the end of
  // the text.
  return at < 0 ? Contents->GetTextLen() : at;
}

// Reads from the cache when there is one. The cache does not follow edits, so it may exist only
// between FillLineCache and the FreeLineCache after it, with no change to the text in between. A
// line out of range gives an empty string.
std::string TAPLEditWin::LineText(int line) {
  if (mLineStarts && line >= 0 && line < mLineCacheCount) return mLineStarts[line];
  if (line < 0 || line >= Contents->GetLineCount()) return {};
  const int start = Contents->LineToChar(line);
  const int length = std::min(Contents->LineLength(line), kLineLimit);
  return std::string(Contents->GetPointerToText() + start, size_t(std::max(length, 0)));
}

// Copies the text once and cuts the copy into lines, putting a zero over each CR and keeping a
// pointer to each start. "A", CR, "B", CR counts as three lines and gives "A", "B" and an empty
// string at the end. It spares the parsers and the colouring a request to the view for each line.
void TAPLEditWin::FillLineCache() {
  FreeLineCache();
  const int length = Contents->GetTextLen();
  const int lines = LineCount();
  char* text = static_cast<char*>(std::malloc(size_t(length) + 1));
  char** starts = static_cast<char**>(std::malloc(sizeof(char*) * (size_t(lines) + 1)));
  // Without memory the cache stays empty and LineText reads the view, so the callers need no error
  // path.
  if (!text || !starts) {
    std::free(text);
    std::free(starts);
    return;
  }
  std::memcpy(text, Contents->GetPointerToText(), size_t(length));
  text[length] = 0;
  int n = 0;
  char* p = text;
  char* end = text + length;
  while (n < lines) {
    starts[n++] = p;
    char* cr = static_cast<char*>(std::memchr(p, kCR, size_t(end - p)));
    if (!cr) break;
    *cr = 0;
    p = cr + 1;
    if (p < end && *p == kLF) ++p;
  }
  starts[n] = nullptr;
  mLineText = text;
  mLineStarts = starts;
  mLineCacheCount = n;
}

// Resets the pointers and the count, so it may be called twice or with no cache; LineText goes
// back to the view at once.
void TAPLEditWin::FreeLineCache() {
  std::free(mLineStarts);
  std::free(mLineText);
  mLineStarts = nullptr;
  mLineText = nullptr;
  mLineCacheCount = 0;
}

// --- Header, labels and the status line ---------------------------------------------------

void TAPLEditWin::ParseFunctionHeader() {
  // The parser reads these two fields, so they are set before each parse. Lines come through
  // LineText, hence from the cache when it is filled.
  mHeader.mHeaderLine = mHeaderLine;
  mHeader.mIsClassMember = mIsClassMember;
  mHeader.ParseFunctionHeader(kova::edit_lines{[this] { return LineCount(); }, [this](int l) { return LineText(l); }});
}

void TAPLEditWin::ParseLabels() {
  mHeader.mHeaderLine = mHeaderLine;
  mHeader.ParseLabels(kova::edit_lines{[this] { return LineCount(); }, [this](int l) { return LineText(l); }});
}

void TAPLEditWin::CalcStatusHdrSize() {
  if (sWidthOfM < 0) {
    QFont font(QString::fromLatin1(StatusHdr->Font->Name.c_str()), std::max(int(StatusHdr->Font->Size), 1));
    sWidthOfM = std::max(QFontMetrics(font).horizontalAdvance(QLatin1Char('M')), 1);
  }
  // The number of characters the header has room for: a width of 446 and an M of 8 give (446 - 10)
  // / 8 = 54. The measured width is at least 1, so the division cannot fail.
  mStatusChars = (int32_t(StatusHdr->Width) - 10) / sWidthOfM;
}

// The font colour goes back to 0 first, or the red of an earlier caption would stay. Only function
// captions are cut to the room, which is measured again here because the handle may have moved.
void TAPLEditWin::UpdateStatusBar() {
  StatusHdr->Font->Color = TColor(0);
  if (mWindowKind == int32_t(WindowKind::OtherObject)) {
    StatusHdr->Caption = AnsiString("Variable");
    return;
  }
  if (mWindowKind == int32_t(WindowKind::Any)) {
    StatusHdr->Caption = AnsiString("");
    return;
  }
  CalcStatusHdrSize();
  bool red = false;
  const std::string caption = mHeader.StatusCaption(mStatusChars, &red);
  if (red) StatusHdr->Font->Color = TColor(kRedFont);
  StatusHdr->Caption = AnsiString(caption.c_str());
}

void TAPLEditWin::ListenToMessage(MessageT message, void*) {
  if (message == CResizeHandle::msg_Resized && mHeader.mFunctionName) UpdateStatusBar();
}

// --- Colouring --------------------------------------------------------------------------------

int TAPLEditWin::DoSyntaxColour(int line, bool namesOnly, const char* name1, const char* name2) {
  // Colours one line and answers what colour_line answered, or 0 when the line does not exist or
  // the task is busy. ContentsChange redraws a line only for a nonzero answer.
  if (line < 0 || line >= LineCount()) return 0;
  kova::apl_task* task = Task();
  const bool awaiting = task && task->IsAwaitingInput();
  // While the window opens, lines are coloured even if the task is busy; the lookup below then
  // answers -1 and the lexer and header must do without the task's knowledge of names.
  if (!mOpening && !awaiting) return 0;
  const std::string text = LineText(line);
  std::vector<kova::colour_run> runs;
  kova::line_colouring how{Lexer(), mHeader, mMemberList, [task, awaiting](const std::string& name) {
                             if (!task || !awaiting) return -1;
                             kova::name_information info;
                             if (task->GetNameInformation(name.c_str(), &info) != 0) return -1;
                             return int(info.kind);
                           }};
  const int result = kova::colour_line(how, text, namesOnly, name1, name2, runs);
  const int start = Contents->LineToChar(line);
  if (start < 0) return result;
  // Run offsets count from the start of the line, so the line's position in the text is added.
  for (const kova::colour_run& run : runs)
    Contents->SetTextColour(start + run.offset, run.length, uint32_t(kova::syntax_colour(run.code)));
  return result;
}

void TAPLEditWin::ColourAllLines() {
  const int lines = LineCount();
  for (int line = 0; line < lines; ++line) DoSyntaxColour(line, false, nullptr, nullptr);
}

// --- Opening ------------------------------------------------------------------------------------

int TAPLEditWin::OpenEditWindow(char* name, int kind, APLShell* shell) {
  mShell = shell;
  // Lets DoSyntaxColour work while the task is busy; each return below clears it again.
  mOpening = true;
  std::snprintf(mName, sizeof mName, "%.100s", name ? name : "");
  kova::apl_task* task = Task();
  SetEditTitle();
  mAttributes = 0;
  mAttributesChanged = false;
  mClassName[0] = 0;
  // A list from an earlier opening of the same window is released before a new one is fetched.
  std::free(mMemberList);
  mMemberList = nullptr;
  mClassSymbol = 0;

  // For "Stack.Push" the class name is "Stack". Its characters are turned from display bytes into
  // internal codes before FindSymbol is asked, and an unknown class leaves the member list null.
  if (const char* dot = std::strchr(mName, '.'); dot && task) {
    std::snprintf(mClassName, sizeof mClassName, "%.*s", int(dot - mName), mName);
    std::vector<uint8_t> internal;
    for (const char* p = mName; p < dot; ++p) internal.push_back(kova::fontin(uint8_t(*p)));
    mClassSymbol = task->FindSymbol(internal.data(), internal.size());
    if (mClassSymbol != 0) {
      if (const kova::array_ref list = task->GetClassMemberList(mClassSymbol)) {
        auto* local = dynamic_cast<kova::apl_task_local*>(task);
        if (kova::ws* w = local ? local->GetWSBase() : nullptr) {
          const uint8_t* block = w->at(list);
          // The length at byte 4 covers the whole block, header included. The window keeps a copy
          // of its own, so the lexing code does not depend on where the block lies in the
          // workspace.
          uint32_t length = 0;
          std::memcpy(&length, block + 4, sizeof length);
          mMemberList = static_cast<uint8_t*>(std::malloc(length));
          if (mMemberList) std::memcpy(mMemberList, block, length);
        }
      }
    }
  }

  char* text = nullptr;
  int length = 0;
  const int found = task ? task->GetObject(mName, 0, &text, &length, &mFixTime) : -1;
  const kova::opened_text opened = kova::open_text(mName, found, text, length, kind, is_packaged_ws);
  if (opened.result == kova::open_invalid_name) {
    mOpening = false;
    Alert(opened.message, kErrorTitle, kErrorBox);
    return opened.result;
  }
  // Answers 3 and 4 of GetObject mark a class member; only then are attributes read and the
  // Attributes menu enabled.
  mIsClassMember = found == 3 || found == 4;
  AttributesMenu->Enabled = mIsClassMember;
  if (mIsClassMember && task) mAttributes = uint8_t(task->GetMemberDetails(mName));
  mEditKind = opened.edit_kind;

  {
    quiet_pass pass(*this, true);
    if (opened.result == kova::open_line_too_wide) {
      mOpening = false;
      Alert(opened.message, kErrorTitle, kErrorBox);
      return opened.result;
    }
    // CRs go between the lines and none after the last, so three lines hold two CRs and LineCount
    // agrees with the number of lines opened.
    std::string whole;
    for (size_t i = 0; i < opened.lines.size(); ++i) {
      if (i) whole += kCR;
      whole += opened.lines[i];
    }
    const bool recalc = Contents->SetRecalculate(false);
    Contents->SetTextBuf(whole.data());
    Contents->SetRecalculate(recalc);
    Contents->SetTextColour(0, Contents->GetTextLen(), uint32_t(kova::settings().syntax_unknown_color));

    if (IsFunctionText()) {
      // The order matters: colouring classifies names by the header and the labels, so both are
      // parsed first. The cache is filled once the text is in the view and dropped before the user
      // can change it.
      ParseFunctionHeader();
      FillLineCache();
      ParseLabels();
      if (kova::settings().syntax_color_on) ColourAllLines();
      FreeLineCache();

      mStopLines.clear();
      mLineCount = LineCount();
      // Value-initialised, so a line the task says nothing of has no stop.
      std::unique_ptr<bool[]> flags(new (std::nothrow) bool[size_t(mLineCount) + 1]());
      if (!flags) {
        TApplication::MessageBox("Out of memory - Cannot retrieve breakpoint list", kErrorTitle, kErrorBox);
      } else if (task && task->GetStopLines(mName, flags.get(), mLineCount) == 0) {
        // The task numbers the lines that hold more than blanks; the window every line.
        const kova::stop_mapping map = StopMapping();
        for (int l = 0; l < mLineCount; ++l)
          if (flags[size_t(l)]) {
            const int at = map.editor_line(l);
            if (at > 0) mStopLines.add(at);
          }
      }
    }
    mLineCount = LineCount();
    const int caretLine = opened.caret_line;
    const int caret = LineStart(caretLine);
    Contents->SetSelectionRange(caret, caret);
    if (kova::settings().edit_win_default_shrink && mOwnTitle && length > 0) ShrinkToFit();
    Contents->ScrollImageTo(0, 0, false);
    // Loading is no edit, so the modified state, the error highlight and the range of changed
    // lines start out empty.
    SetModifiedState(false);
    mErrorLineShown = false;
    LineNumbers->SetHighlightLine(-1);
    mFirstChangedLine = kNoChangedLine;
    mLastChangedLine = -1;
    mChangeTouchedColon = false;
    // A window made for debugging or search results keeps its kind; others take theirs from the
    // text just opened.
    if (mWindowKind != int32_t(WindowKind::Debug) && mWindowKind != int32_t(WindowKind::SearchResults))
      mWindowKind = int32_t(IsFunctionText() ? WindowKind::FunctionText : WindowKind::OtherObject);
    UpdateStatusBar();
  }
  // Drawing was off during the pass, so the window is painted once here, after the pass has ended.
  Contents->Refresh();
  ClearUndo();
  if (mOwnTitle) RestoreDesktopPosition(mName);
  if (shell) shell->AddWindowToShell(this);
  Contents->Modified = false;
  SwitchTarget(Contents);
  mOpening = false;
  return 0;
}

// --- Stops ------------------------------------------------------------------------------------

kova::stop_mapping TAPLEditWin::StopMapping() {
  return kova::stop_mapping{[this] { return LineCount(); }, [this](int l) { return LineText(l); }};
}

// Changes only the window's own stops and answers whether the stop is now on. Telling the task is
// up to ToggleBreakpoint.
int TAPLEditWin::ToggleBreakpointDisplay(int line) {
  const int on = mStopLines.ToggleBreakpointDisplay(line, LineCount() - 1);
  LineNumbers->DrawLineNumbers(true);
  return on;
}

void TAPLEditWin::ToggleBreakpoint(int line) {
  if (line < 1 || line > LineCount() - 1 || !IsFunctionText()) return;
  kova::apl_task* task = Task();
  if (!task || !task->IsAwaitingInput()) {
    Alert("Can not change breakpoint - APL is busy.", kErrorTitle, kErrorBox);
    return;
  }
  if (!mHeader.mFunctionName) {
    Alert("Can not change breakpoint - function header invalid", kErrorTitle, kErrorBox);
    return;
  }
  // The task's line numbers are those of the stored text, so a stop may be set only when the
  // window shows that same text. If the user declines or the fix fails, nothing is toggled.
  if (GetModifiedState() || mAttributesChanged) {
    const std::string& fn = *mHeader.mFunctionName;
    const std::string text =
        Format("Can't modify breakpoints unless %s is saved first\r\n\r\nSave changes to %s now?", fn, fn);
    if (Alert(text, kWarningTitle, kOkCancel) == kAnswerCancel) return;
    if (sup_fix() != 0) return;
  }
  const int on = ToggleBreakpointDisplay(line);
  // A blank line is no line of the task's: its stop stays the window's until a fix.
  if (const int taskLine = StopMapping().task_line(line); taskLine > 0) task->SetStop(mName, taskLine, on != 0);
}

// Sends each stop that is set and clears none. sup_fix calls it after the text is stored, when the
// window's lines and the task's describe the same function.
void TAPLEditWin::TellAPLAboutBreakpoints() {
  kova::apl_task* task = Task();
  if (!IsFunctionText() || !task) return;
  const kova::stop_mapping map = StopMapping();
  const int lines = LineCount();
  for (int line = 1; line < lines; ++line) {
    if (!mStopLines.IsBreakpointSet(line)) continue;
    const int taskLine = map.task_line(line);
    if (taskLine <= 0) continue;
    if (!mHeader.mFunctionName) {
      Alert("Could not set breakpoints - function header invalid", kErrorTitle, kErrorBox);
      return;
    }
    task->SetStop(mName, taskLine, true);
  }
}

// --- Fixing -----------------------------------------------------------------------------------

void TAPLEditWin::ShowErrorLine(int line) {
  const int first = Contents->GetFirstVisibleLine(), last = Contents->GetLastVisibleLine();
  if (line < first) Contents->ScrollBy(line - first);
  else if (line > last) Contents->ScrollBy(line - last + 3);
  LineNumbers->SetHighlightLine(line);
  // Tells ContentsChange to remove the highlight at the next edit; a successful fix removes it
  // too.
  mErrorLineShown = true;
  const int at = LineStart(line);
  Contents->SetSelectionRange(at, at);
  SwitchTarget(Contents);
}

// Stores the text in the workspace and answers 0 on success, -1 with no task or a busy one, 68
// when memory runs out, and otherwise the code of PutObject. Messages are shown here, so callers
// need only test for 0 before they go on to close the window or set a stop.
int TAPLEditWin::sup_fix() {
  kova::apl_task* task = Task();
  if (!task) return -1;
  if (!mOpenedModal && !TaskIsIdle()) {
    Alert("Error fixing object - function executing", kErrorTitle, kErrorBox);
    return -1;
  }
  std::string copy;
  try {
    copy = kova::fix_text(std::string_view(Contents->GetPointerToText(), size_t(Contents->GetTextLen())));
  } catch (const std::bad_alloc&) {
    Alert("Cannot complete operation - out of memory", kErrorTitle, kErrorBox);
    return 68;
  }
  int errorLine = -1;
  const int result = task->PutObject(mName, mEditKind, &errorLine, copy.data());
  if (result == 0) {
    // Everything from here to the return holds only for a stored text. After a failure the
    // modified state and the attribute changes stay, so the user can correct the text and try
    // again.
    SetModifiedState(false);
    LineNumbers->SetHighlightLine(-1);
    mErrorLineShown = false;
    TellAPLAboutBreakpoints();
    // Attributes are sent after the member itself has been stored, and the flag is cleared so that
    // closing does not ask about them.
    if (mIsClassMember && mAttributesChanged) {
      task->SetMemberDetails(mName, mAttributes);
      mAttributesChanged = false;
    }
    if (mShell) mShell->BroadcastMsg(WindowKind::Any, ShellMessage::WorkspaceFixed, 0, this);
    return 0;
  }
  bool showsLine = false;
  Alert(kova::fix_failure_message(result, errorLine, &showsLine), kErrorTitle, kErrorBox);
  if (showsLine && errorLine != -1) ShowErrorLine(errorLine);
  return result;
}

// --- Change handling --------------------------------------------------------------------------

void TAPLEditWin::ContentsProtectChange(TObject* sender, int start, int end, bool& allow) {
  // Runs before the text changes, so every position here is one of the old text. It records what
  // ContentsChange will need afterwards; the base class's answer is overruled at the end and the
  // change allowed.
  TAPLShellText::ContentsProtectChange(sender, start, end, allow);
  auto lineOf = [this](int pos) {
    const int length = Contents->GetTextLen();
    if (length > 0 && pos >= length && Contents->GetPointerToText()[length - 1] == kCR)
      return Contents->GetLineCount();
    return Contents->CharToLineNum(std::clamp(pos, 0, std::max(length, 0)));
  };
  const int first = lineOf(start), last = lineOf(end);
  // Looks for a label colon in the old lines, because a deleted label can no longer be seen once
  // the change is made. The flag stays set until ContentsChange has dealt with it.
  if (!mChangeTouchedColon) {
    const int from = LineStart(first);
    const int to = std::min(Contents->GetTextLen(), LineStart(last) + Contents->LineLength(last));
    const char* text = Contents->GetPointerToText();
    mChangeTouchedColon = to > from && HoldsLabelColon(text, from, to);
  }
  // The range grows over several notices until ContentsChange empties it, while the three fields
  // below describe the latest change alone, for the stops.
  mFirstChangedLine = std::min(mFirstChangedLine, first);
  mLastChangedLine = std::max(mLastChangedLine, last);
  mChangeLine = first;
  mChangeAtLineStart = start == LineStart(first);
  mChangeSpan = last - first;
  allow = true;
}

void TAPLEditWin::ContentsChange(TObject* sender) {
  TAPLShellText::ContentsChange(sender);
  // The view's Modified flag serves as a mark for one change and is cleared on each way out of
  // this method. The lasting unsaved state is kept through SetModifiedState.
  const bool viewModified = Contents->Modified;
  if (viewModified) {
    SetModifiedState(true);
    if (mErrorLineShown) {
      LineNumbers->SetHighlightLine(-1);
      mErrorLineShown = false;
    }
  }
  const int oldCount = mLineCount;
  const int newCount = LineCount();
  const int delta = newCount - mLineCount;
  mLineCount = newCount;
  bool structural = false;
  if (delta != 0 || mChangeLine != -1) {
    // Stops are moved before anything else looks at them, using the line, span and start recorded
    // before the change and the line counts on both sides of it.
    mStopLines.follow_change(mChangeLine, mChangeSpan, mChangeAtLineStart, delta, oldCount, newCount);
    if (delta < 0 && mLastChangedLine != -1) {
      mFirstChangedLine = std::max(mFirstChangedLine - 1, 0);
      mLastChangedLine = std::min(mLastChangedLine + 1, newCount);
    } else if (delta > 0 && mLastChangedLine != -1) {
      mLastChangedLine = std::min(mLastChangedLine + delta, newCount);
    }
    structural = delta != 0;
    mChangeLine = mChangeSpan = -1;
  }
  const bool editorKind = mWindowKind == int32_t(WindowKind::FunctionText) ||
                          mWindowKind == int32_t(WindowKind::Debug) ||
                          mWindowKind == int32_t(WindowKind::SearchResults);
  // Only real edits of function text go on to indenting and colouring; a variable needs no more
  // than the modified state.
  if (!viewModified || !IsFunctionText() || !editorKind) {
    Contents->Modified = false;
    return;
  }
  ++mChangeDepth;
  // One added line is what the Enter key makes. A paste that adds more lines keeps its own
  // indentation.
  if (delta == 1) {
    const int caretLine = Contents->CharToLineNum(Contents->SelStart);
    const int length = Contents->GetTextLen();
    // As in ContentsProtectChange, a caret behind a final CR is on the last, empty line, whose
    // index is the view's line count.
    const bool afterFinalCR = length > 0 && Contents->SelStart >= length && Contents->GetPointerToText()[length - 1] == kCR;
    const int line = afterFinalCR ? Contents->GetLineCount() : caretLine;
    if (line >= 1) {
      view_lines lines(*this);
      kova::function_indenter indenter(Lexer(), lines, mMemberList);
      const int column = indenter.IndentNewLine(line);
      // Puts the caret behind the indentation, but not past the end of the line if that is shorter
      // than the column.
      const int at = LineStart(line) + std::min(column, Contents->LineLength(line));
      Contents->SetSelectionRange(at, at);
    }
  }
  std::vector<int> redrawn;
  if (kova::settings().syntax_color_on && mLastChangedLine != -1) {
    int first = mFirstChangedLine, last = mLastChangedLine;
    kova::renamed_pair pair;
    if (first < 1) {
      FillLineCache();
      const kova::edit_header before = mHeader;
      ParseFunctionHeader();
      ParseLabels();
      UpdateStatusBar();
      // The window takes the new name as soon as the header has one. While the header is
      // incomplete the old name stays, so a half-typed header does not rename the window.
      if (mHeader.mFunctionName && mHeader.mFunctionName != before.mFunctionName) {
        const std::string renamed = kova::renamed_object_name(mName, mEditKind, *mHeader.mFunctionName);
        std::snprintf(mName, sizeof mName, "%.100s", renamed.c_str());
        SetEditTitle();
      }
      last = LineCount() - 1;
      pair = kova::header_change_pair(before, mHeader);
      structural = true;
    } else {
      // Labels change only where a colon was or is: other changes leave them as parsed.
      bool colon = mChangeTouchedColon;
      for (int line = first; !colon && line <= last; ++line) {
        const std::string text = LineText(line);
        colon = HoldsLabelColon(text.data(), 0, int(text.size()));
      }
      bool changed = false;
      if (colon) {
        FillLineCache();
        const std::optional<std::string> before = mHeader.mLabelNames;
        ParseLabels();
        pair = kova::label_change_pair(before, mHeader.mLabelNames, &changed);
      }
      if (changed) {
        // The label names differ, so lines elsewhere that use them may need another colour and the
        // whole text is gone through.
        last = LineCount() - 1;
        first = 0;
        structural = true;
      } else {
        pair = {};
      }
    }
    const char* name1 = pair.found && pair.old_name ? pair.old_name->c_str() : nullptr;
    const char* name2 = pair.found && pair.new_name ? pair.new_name->c_str() : nullptr;
    // If only the new name exists it moves to the first place, so name1 is filled whenever there
    // is a name at all.
    if (pair.found && !name1) std::swap(name1, name2);
    {
      quiet_pass pass(*this, false);
      const int firstVisible = Contents->GetFirstVisibleLine(), lastVisible = Contents->GetLastVisibleLine();
      for (int line = first; line <= last; ++line) {
        // Edited lines are coloured in full. The others get only the names pass with the old and
        // new name, and are skipped when there is neither a pair nor a structural change.
        const bool namesOnly = line < mFirstChangedLine || line > mLastChangedLine;
        if (namesOnly && !pair.found && !structural) continue;
        const int coloured = DoSyntaxColour(line, namesOnly, namesOnly ? name1 : nullptr, namesOnly ? name2 : nullptr);
        if (coloured && !structural && line >= firstVisible && line <= lastVisible) redrawn.push_back(line);
      }
      // If drawing was already off before the pass, someone outside is holding it back, and no
      // single line is redrawn.
      if (pass.wasRedraw == false) redrawn.clear();
    }
    FreeLineCache();
  }
  mFirstChangedLine = kNoChangedLine;
  mLastChangedLine = -1;
  mChangeTouchedColon = false;
  // A structural change repaints the whole view. Otherwise just the visible lines that were
  // coloured are drawn again, which keeps typing from flickering.
  if (structural) Contents->Refresh();
  else
    for (int line : redrawn)
      if (const int at = Contents->LineToChar(line); at >= 0) Contents->RedrawTextRange(at, Contents->LineLength(line), false);
  Contents->Modified = false;
  --mChangeDepth;
}

// --- Indentation and localising ---------------------------------------------------------------

void TAPLEditWin::RethinkIndents() {
  if (!IsFunctionText()) return;
  const int caret = Contents->SelStart;
  const int caretLine = Contents->CharToLineNum(caret);
  const int fromEnd = LineStart(caretLine) + Contents->LineLength(caretLine) - caret;
  const bool modified = GetModifiedState();
  std::string warning;
  {
    const bool redraw = Contents->SetRedraw(false);
    view_lines lines(*this);
    kova::function_indenter indenter(Lexer(), lines, mMemberList);
    warning = indenter.RethinkIndents();
    Contents->SetRedraw(redraw);
  }
  Contents->Refresh();
  // The indenter edits through the selection, which can mark the window as modified; the state
  // from before is put back.
  SetModifiedState(modified);
  Contents->Modified = false;
  if (!warning.empty()) Alert(warning, kWarningTitle, 129);
  const int start = LineStart(caretLine);
  // A caret that stood among blanks now removed goes to the start of its line, not into the line
  // above.
  const int at = std::max(start, start + Contents->LineLength(caretLine) - fromEnd);
  Contents->SetSelectionRange(at, at);
}

void TAPLEditWin::Localise(const char* name) {
  if (mWindowKind != int32_t(WindowKind::FunctionText) && mWindowKind != int32_t(WindowKind::Debug) &&
      mWindowKind != int32_t(WindowKind::SearchResults))
    return;
  if (!name) return;
  const int caret = Contents->SelStart;
  const int firstVisible = Contents->GetFirstVisibleLine();
  // A name the header already classifies is left alone, so it is not added to the locals twice.
  if (mHeader.ReClassifyFromHeader(name, kova::syntax_code::undefined) != kova::syntax_code::undefined) return;
  const std::string header = LineText(0);
  const int at = int(kova::localise_point(header));
  std::string inserted = std::string(";") + name;
  Contents->SetSelectionRange(at, at);
  Contents->SetSelTextBuf(inserted.data());
  Contents->Modified = true;
  mFirstChangedLine = std::min(mFirstChangedLine, 0);
  mLastChangedLine = std::max(mLastChangedLine, 1);
  ContentsChange(Contents);
  // A caret behind the insertion moves along with its text: ";TOTAL" is 6 bytes, so a caret at 40
  // goes to 46. One before it stays. The scroll position is then put back as well.
  const int back = caret > at ? caret + int(inserted.size()) : caret;
  Contents->SetSelectionRange(back, back);
  Contents->ScrollBy(firstVisible - Contents->GetFirstVisibleLine());
}

// --- Attributes --------------------------------------------------------------------------------

void TAPLEditWin::AttributesMenuClick(TObject*) {
  // The items are shared by all editor windows, so marks left by another window are cleared before
  // this one's are set. They stay clear when the object is no class member or the task is busy.
  for (TMenuItem* item : {PublicItem, PrivateItem, ReadWriteItem, ReadOnlyItem, InstanceItem, ClassWideItem})
    item->Checked = false;
  kova::apl_task* task = Task();
  const bool live = mIsClassMember && task && task->IsAwaitingInput() && (task->GetWSState() & 0x6004) == 0;
  // Access and storage apply to a member that is not a function; scope applies to both kinds.
  const bool property = mWindowKind == int32_t(WindowKind::OtherObject);
  ScopeItem->Enabled = live;
  AccessItem->Enabled = live && property;
  StorageItem->Enabled = live && property;
  for (TMenuItem* item : {PublicItem, PrivateItem}) item->Enabled = live;
  for (TMenuItem* item : {ReadWriteItem, ReadOnlyItem, InstanceItem, ClassWideItem}) item->Enabled = live && property;
  if (!live) return;
  ((mAttributes & kPrivateBit) ? PrivateItem : PublicItem)->Checked = true;
  ((mAttributes & kReadOnlyBit) ? ReadOnlyItem : ReadWriteItem)->Checked = true;
  ((mAttributes & kClassWideBit) ? ClassWideItem : InstanceItem)->Checked = true;
}

// An item already checked means no change, so the attributes are not marked as changed. Otherwise
// the bit changes only in the window until sup_fix sends it: from 1, read-only gives 1 | 4 = 5,
// and public then gives 4. AttributesMenuClick unchecks the other item of the pair at the next
// menu update.
void TAPLEditWin::AttributeChoice(TMenuItem* item, uint8_t bit, bool set) {
  if (item->Checked) return;
  item->Checked = true;
  mAttributesChanged = true;
  mAttributes = set ? uint8_t(mAttributes | bit) : uint8_t(mAttributes & ~bit);
}

// --- Menus and commands ------------------------------------------------------------------------

void TAPLEditWin::FileMenuClick(TObject*) {
  // The same test sup_fix makes, so Fix is not offered when it would be refused because the task
  // is executing.
  EditFixItem->Enabled = TaskIsIdle() || mOpenedModal;
  PrintWindowItem->Enabled = is_printer_busy() == 0;
  InserttextfileItem->Enabled = !Contents->ReadOnly;
  SaveTextFileItem->Enabled = true;
  Closewindow->Enabled = true;
}

void TAPLEditWin::PrintWindowItemClick(TObject*) {
  // The printer shows the busy cursor while it prints.
  TAPLPrinter::PrintEditWindow(this);
}

void TAPLEditWin::InserttextfileItemClick(TObject*) {
  // Tested here as well, since ObeyCommand calls this without looking at whether the item is
  // enabled.
  if (Contents->ReadOnly) return;
  OpenDialog->Filter = AnsiString("Text Files|TEXT;*.txt|All Documents|****");
  if (!OpenDialog->Execute()) return;
  Contents->InsertTextFromFile(OpenDialog->FileName);
}

void TAPLEditWin::SaveTextFileItemClick(TObject*) {
  SaveDialog->Filter = AnsiString("");
  SaveDialog->FileName = AnsiString("Untitled.txt");
  if (!SaveDialog->Execute()) return;
  Contents->SaveTextToFile(SaveDialog->FileName, ttPlain);
}

// Expands only the items of the shared list, as menus carry no command. Null means the command is
// not one of the editor's, and FindCommandStatus then leaves it to the base class.
TMenuItem* TAPLEditWin::ItemOfEditCommand(CommandT command) const {
  switch (EditCommand(command)) {
#define KOVA_EDIT_ITEM(field, caption, cmd, number) \
  case EditCommand::cmd:                           \
    return field;
#include "ide/editors/edit_window_items.def"
    default:
      return nullptr;
  }
}

bool TAPLEditWin::ObeyCommand(CommandT command, void* param) {
  // A window on its way out swallows commands: answering true keeps them from being passed on.
  if (ClosePending()) return true;
  switch (EditCommand(command)) {
    case EditCommand::Fix:
      // The result is not needed, because sup_fix shows its own messages.
      sup_fix();
      return true;
    case EditCommand::CloseWindow:
      Close();
      return true;
    case EditCommand::CleanUpIndentation:
      RethinkIndents();
      return true;
    case EditCommand::PrintWindow:
      PrintWindowItemClick(this);
      return true;
    case EditCommand::InsertTextFile:
      InserttextfileItemClick(this);
      return true;
    case EditCommand::SaveTextFile:
      SaveTextFileItemClick(this);
      return true;
    case EditCommand::Public:
      AttributeChoice(PublicItem, kPrivateBit, false);
      return true;
    case EditCommand::Private:
      AttributeChoice(PrivateItem, kPrivateBit, true);
      return true;
    case EditCommand::ReadWrite:
      AttributeChoice(ReadWriteItem, kReadOnlyBit, false);
      return true;
    case EditCommand::ReadOnly:
      AttributeChoice(ReadOnlyItem, kReadOnlyBit, true);
      return true;
    case EditCommand::Instance:
      AttributeChoice(InstanceItem, kClassWideBit, false);
      return true;
    case EditCommand::ClassWide:
      AttributeChoice(ClassWideItem, kClassWideBit, true);
      return true;
    default:
      break;
  }
  return TAPLShellText::ObeyCommand(command, param);
}

void TAPLEditWin::FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                                    std::string& name) {
  if (ClosePending()) return;
  // A preview offers no commands at all.
  if (mIsPreview) {
    enabled = false;
    return;
  }
  if (TMenuItem* item = ItemOfEditCommand(command)) {
    // The item is shared, so its state is this window's only once UpdateMenuItems has run for it.
    item->GetCommandStatus(enabled, usesMark, mark, name);
    return;
  }
  TAPLShellText::FindCommandStatus(command, enabled, usesMark, mark, name);
}

// Sets the shared items to this window's state before the base class updates its own.
void TAPLEditWin::UpdateMenuItems() {
  if (ClosePending()) return;
  FileMenuClick(this);
  EditIndentItem->Enabled = IsFunctionText() && Contents->IsVisible();
  AttributesMenuClick(this);
  TAPLShellText::UpdateMenuItems();
}

void TAPLEditWin::AcceptMsg(int msg, int arg, void* data) {
  if (mIsPreview) return;
  switch (ShellMessage(msg)) {
    case ShellMessage::EditorSettingsChanged: {
      // Recolouring must not look like an edit, so the modified state is saved here and restored
      // after the pass, and the range of changed lines is emptied.
      const bool modified = GetModifiedState();
      RGBColor background = ConvertToMacColour(TColor(uint32_t(kova::settings().syntax_background_color)));
      Contents->SetBackgroundColour(background);
      {
        quiet_pass pass(*this, false);
        if (kova::settings().syntax_color_on && IsFunctionText()) {
          FillLineCache();
          ColourAllLines();
          FreeLineCache();
        } else {
          // With colouring off, or for a variable, the whole text takes the one colour for unknown
          // names, which also wipes colours from before.
          Contents->SetTextColour(0, Contents->GetTextLen(), uint32_t(kova::settings().syntax_unknown_color));
        }
      }
      Contents->Refresh();
      mFirstChangedLine = kNoChangedLine;
      mLastChangedLine = -1;
      mChangeTouchedColon = false;
      SetModifiedState(modified);
      Contents->Modified = false;
      return;
    }
    case ShellMessage::FontsChanged: {
      // The base class applies the new font to the text; the modified state is kept across it so
      // that a font change does not ask to be saved.
      const bool modified = GetModifiedState();
      TAPLShellText::AcceptMsg(msg, arg, data);
      SetModifiedState(modified);
      Contents->Modified = false;
      return;
    }
    case ShellMessage::BreakpointsChanged: {
      // In a modified window the lines may no longer match the task's numbers, so the message is
      // ignored there.
      if (GetModifiedState() || !data || !mHeader.mFunctionName) return;
      std::string function;
      // The name arrives in internal codes ended by a zero, and is turned into display bytes to
      // compare with the header's.
      for (const uint8_t* p = static_cast<const uint8_t*>(data); *p; ++p) function += char(kova::fontout(*p));
      if (function != *mHeader.mFunctionName) return;
      // The task speaks its own line numbers; the window's stops stand on its lines.
      const int line = StopMapping().editor_line(arg);
      // Only a stop the window still shows is acted on, so the toggle can only turn it off.
      if (line > 0 && mStopLines.IsBreakpointSet(line)) ToggleBreakpoint(line);
      return;
    }
    default:
      TAPLEditWindowBase::AcceptMsg(msg, arg, data);
  }
}

void TAPLEditWin::FormClose(TObject* sender, int& action) {
  if (mOwnTitle) SaveDesktopPosition(mName);
  FreeLineCache();
  // With the header emptied there is no function name, so a late resize message no longer touches
  // the status line. The member list is nulled after it is freed because the destructor frees it
  // again.
  mHeader = kova::edit_header{};
  std::free(mMemberList);
  mMemberList = nullptr;
  TAPLShellText::FormClose(sender, action);
}

// Must run before an editor is asked for: until sMakeEditor is set, StartEditor answers 68 for a
// name without a window, and sStartEditor is the way from the shell to StartEditor.
void RegisterFunctionEditor() {
  TAPLEditWindowBase::sMakeEditor = [] { return static_cast<TAPLEditWindowBase*>(new TAPLEditWin(nullptr)); };
  APLShell::sStartEditor = &TAPLEditWindowBase::StartEditor;
}
