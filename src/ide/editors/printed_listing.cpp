// Printed listings (see the header).
#include "ide/editors/printed_listing.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/task_services.h"
#include "session/front_end_access.h"
#include "host/charset.h"
#include "host/settings.h"
#include "ide/editors/function_editor_colour.h"
#include "ide/shell/app.h"
#include "ide/shell/session_win.h"
#include "ide/shell/shell.h"
#include "ide/shell/shell_services.h"
#include "platform/page_format.h"
#include "platform/printing.h"
#include "platform/registrar.h"
#include "platform/resource_records.h"
#include "platform/resources.h"
#include "platform/stream.h"
#include "widgets/controls/application.h"
#include "widgets/controls/font.h"
#include "widgets/controls/printer.h"
#include "widgets/controls/printer_lock.h"
#include "widgets/controls/screen.h"

namespace {

constexpr const char* kWarningTitle = "KOVA Warning";
constexpr int kWarningBox = 129;  // one OK button
constexpr const char* kPrinterBusy = "Cannot open printer - it is already in use";
constexpr const char* kPrintFontName = "KOVA Mac Unicode";
constexpr int kBusyCursor = 10;
constexpr int kNormalCursor = 0;
constexpr char kCR = '\r';
constexpr char kTab = '\t';
constexpr char kDel = char(199);  // ∇ in the display encoding
constexpr uint32_t kBlack = 0;
// The least height of the header and footer strips, in points.
constexpr int kLeastLabelHeight = 20;
// A definition line is cut at this many characters, "..." marking the cut.
constexpr size_t kLongestLine = 4086;
// The tab stop for listings without line numbers. Numbered listings work theirs out in DoPrint
// from the width of the highest number.
constexpr int kTabStopPlain = 8;
// Name classes of the workspace listing, in the order they are listed.
constexpr int kNamesFunctions = 0, kNamesVariables = 1, kNamesClasses = 2;

// The one printer that getInstance makes on first demand and later jobs share. Its text, class
// fields and layout record outlive a job, so each job has to overwrite what it depends on.
TAPLPrinter* sPrinter = nullptr;

// Holds the printer lock for one print command.
class printer_hold {
 public:
  // A refusal is reported here, so a caller only tests held() and returns without a message of its
  // own.
  printer_hold() : mHeld(lock_printer() != 0) {
    if (!mHeld) TApplication::MessageBox(kPrinterBusy, kWarningTitle, kWarningBox);
  }
  ~printer_hold() {
    // A hold that was refused must not unlock, or it would release the lock of the job that is
    // still printing.
    if (mHeld) unlock_printer();
  }
  // A copy would give the same lock back twice.
  printer_hold(const printer_hold&) = delete;
  printer_hold& operator=(const printer_hold&) = delete;
  bool held() const { return mHeld; }

 private:
  bool mHeld;
};

// The busy cursor for one print command.
struct busy_cursor {
  busy_cursor() {
    if (Screen) Screen->Cursor = kBusyCursor;
  }
  // Runs on every way out of a print command, including a cancelled dialog or an exception from
  // DoPrint. It sets the normal cursor, not one remembered from before.
  ~busy_cursor() {
    if (Screen) Screen->Cursor = kNormalCursor;
  }
};

// Margins in thousandths of an inch, measured inwards from the paper's edges; DoPrint turns them
// into points.
struct print_margins {
  int left, right, top, bottom;
};

// A setting of 1000 (10 mm) becomes 394 here and 394 * 72 / 1000 = 28 points in DoPrint.
print_margins MarginsFromSettings() {
  const kova::kova_settings& s = kova::settings();
  return {PrintMarginFromSetting(s.print_margin_left), PrintMarginFromSetting(s.print_margin_right),
          PrintMarginFromSetting(s.print_margin_top), PrintMarginFromSetting(s.print_margin_bottom)};
}

// The lines of a CR-separated text.
std::vector<std::string> SplitLines(const char* text, size_t length) {
  std::vector<std::string> lines;
  size_t start = 0;
  // The loop runs one step past the text so that its end closes the last line as a CR would. Empty
  // text gives one empty line, and "A" followed by a CR gives "A" and an empty line. The test for
  // the end comes first, so text[length] is not read.
  for (size_t i = 0; i <= length; ++i) {
    if (i == length || text[i] == kCR) {
      lines.emplace_back(text + start, i - start);
      start = i + 1;
    }
  }
  return lines;
}

// Zero counts as one digit: 0 to 9 give 1, 10 gives 2, 100 gives 3.
int DecimalDigits(int n) {
  int d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

// The tab carries the text to the stop DoPrint sets, so lines numbered [9] and [10] still start in
// the same column.
std::string NumberPrefix(int n) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "[%d]\t", n);
  return buf;
}

// The values must go out in the order in which the pane's stream constructor takes them in. The
// frame is only a starting size: DoPrint places and sizes the header and footer for the paper
// whenever it shows them.
void WriteLabelPane(LLayoutWriter& w, LStream& s, ClassIDT id, PaneIDT paneID, int top, const char* name) {
  w.BeginObject(id);
  SPaneInfo info;
  info.paneID = paneID;
  info.width = 100;
  info.height = 12;
  info.top = top;
  info.visible = true;
  info.enabled = true;
  WritePaneInfo(s, info, true);
  for (int i = 0; i < 4; ++i) s.WriteInt32(0);
  s.WritePString("");
  s.WriteInt16(0);
  s.WritePString(name);
  s.WriteUInt8(0);  // AutoSize
  s.WriteUInt8(0);  // WordWrap
  w.EndObject();
}

}  // namespace

int PrintMarginFromSetting(int32_t hundredthsOfMm) {
  // value × 10 ÷ 25.4, to the nearest integer: value × 100 ÷ 254.
  const int64_t v = int64_t(hundredthsOfMm) * 100;
  // Half the divisor is added before dividing, and a negative value is rounded by its size because
  // integer division cuts towards zero. 2540 (one inch) gives 254127 / 254 = 1000, and -2 gives
  // -(327 / 254) = -1. The 64-bit product cannot overflow for any 32-bit setting.
  return int(v >= 0 ? (v + 127) / 254 : -((-v + 127) / 254));
}

// --- The footer -------------------------------------------------------------------------------

CFooter::CFooter(LStream* stream) : TLabel(stream) {}

// The number is known only when a panel comes up for printing, so the caption is set here and not
// in DoPrint with the header's.
void CFooter::PrintPanelSelf(const PanelSpec& panel) {
  char text[32];
  std::snprintf(text, sizeof text, "Page %u", unsigned(panel.pageNumber));
  AutoSize = true;
  Caption = AnsiString(text);
  ResizeControl();
  // Drawn with the rest of the page, right after this.
}

// --- The printer ------------------------------------------------------------------------------

TAPLPrinter* TAPLPrinter::getInstance(TAPLShellWindow* window) {
  // An existing printer is returned as it is, whatever window is passed; DoPrint takes over the
  // shell of the window being printed for each job.
  if (sPrinter) return sPrinter;
  try {
    // Made without an owner: closing the window that asked first must not take it along.
    sPrinter = new TAPLPrinter(nullptr, kPrinterWindowID);
  } catch (...) {
    sPrinter = nullptr;
  }
  if (!sPrinter) {
    // Any exception from the constructor ends up here and is reported as lack of memory. Callers
    // return silently on null, and the next print command tries again.
    kova::out_of_memory("Cannot create printer information", 2);
    return nullptr;
  }
  if (window) sPrinter->mShell = window->mShell;
  return sPrinter;
}

// Deliberately empty: the shared printer stays for later jobs.
void TAPLPrinter::freeInstance(TAPLPrinter*) {}

// The printer is an editor window whose text view serves as the page source. With the change
// handlers detached and protection off, the formatting code can fill and colour the view without
// setting off the editor's reactions to typing.
TAPLPrinter::TAPLPrinter(TComponent* owner, short resourceId) : TAPLEditWin(owner, ResIDT(resourceId)) {
  mOwnTitle = false;
  mUndoEnabled = false;
  Contents->OnChange = nullptr;
  Contents->OnProtectedChange = nullptr;
  Contents->ProtectText(false);
  mPrintout = LPrintout::CreatePrintout(kStandardPrintoutID);
}

TAPLPrinter::~TAPLPrinter() { delete mPrintout; }

void TAPLPrinter::PrintWindow(TAPLShellText* window) {
  if (!window) return;
  // The lock comes before the busy cursor, so the "already in use" message appears under the
  // normal cursor. On the way out the cursor is reset first and the lock released last.
  printer_hold hold;
  if (!hold.held()) return;
  busy_cursor cursor;
  TAPLPrinter* printer = getInstance(window);
  if (!printer) return;
  const kova::kova_settings& s = kova::settings();
  const print_margins m = MarginsFromSettings();
  // A packaged workspace prints without header and footer and always wraps, whatever the settings
  // say.
  const bool packaged = is_packaged_ws;
  printer->DoPrint(false, nullptr, window, window->Contents->Font, !packaged && s.print_header ? phWindowTitle : phNone,
                   !packaged && s.print_footer ? pfPageNumber : pfNone, false, false, packaged || s.print_wrap_lines,
                   m.left, m.right, m.top, m.bottom);
}

void TAPLPrinter::PrintEditWindow(TAPLEditWin* editor) {
  if (!editor) return;
  printer_hold hold;
  if (!hold.held()) return;
  busy_cursor cursor;
  TAPLPrinter* printer = getInstance(editor);
  if (!printer) return;
  // The members colour as in the editor.
  std::free(printer->mMemberList);
  // Cleared at once because the printer is shared: for an editor without a member list, or after a
  // failed allocation below, the pointer must not lead to the freed block.
  printer->mMemberList = nullptr;
  printer->mIsClassMember = editor->mIsClassMember;
  printer->mClassName[0] = 0;
  printer->mClassSymbol = 0;
  if (editor->mIsClassMember) {
    std::memcpy(printer->mClassName, editor->mClassName, sizeof printer->mClassName);
    printer->mClassSymbol = editor->mClassSymbol;
    if (editor->mMemberList) {
      uint32_t length = 0;
      // The block carries its own length in bytes 4 to 7. The printer takes a full copy, so it
      // does not depend on how long the editor keeps its list.
      std::memcpy(&length, editor->mMemberList + 4, sizeof length);
      printer->mMemberList = static_cast<uint8_t*>(std::malloc(length));
      if (printer->mMemberList) std::memcpy(printer->mMemberList, editor->mMemberList, length);
    }
  }
  const kova::kova_settings& s = kova::settings();
  const print_margins m = MarginsFromSettings();
  // Line numbers and colours apply to function text only; other contents print plain even when
  // both settings are on.
  const bool functionText = editor->IsFunctionText();
  printer->DoPrint(false, nullptr, editor, editor->Contents->Font, s.print_header ? phWindowTitle : phNone,
                   s.print_footer ? pfPageNumber : pfNone, functionText && s.print_line_numbers,
                   functionText && s.print_syntax_color, s.print_wrap_lines, m.left, m.right, m.top, m.bottom);
}

void TAPLPrinter::PrintClass(char* name, TAPLSessionWin* session) {
  // A null name must stop here: FormatText would take it for a plain window job and print the
  // session's own text.
  if (name) PrintFromSession(false, name, session);
}

void TAPLPrinter::PrintWorkspace(TAPLSessionWin* session) { PrintFromSession(true, nullptr, session); }

// The session supplies the shell and the font size; the text comes from the workspace or the named
// class. Line numbers are asked for whatever the setting, and AppendFunctionListing decides which
// definitions carry them.
void TAPLPrinter::PrintFromSession(bool workspace, char* name, TAPLSessionWin* session) {
  if (!session) return;
  printer_hold hold;
  if (!hold.held()) return;
  busy_cursor cursor;
  TAPLPrinter* printer = getInstance(session);
  if (!printer) return;
  const kova::kova_settings& s = kova::settings();
  const print_margins m = MarginsFromSettings();
  printer->DoPrint(workspace, name, session, session->Contents->Font, s.print_header ? phWorkspace : phNone,
                   s.print_footer ? pfPageNumber : pfNone, true, s.print_syntax_color, s.print_wrap_lines, m.left,
                   m.right, m.top, m.bottom);
}

void TAPLPrinter::DoPageSetup() {
  TPrinterSetupDialog dialog;
  if (dialog.Execute()) kova::save_resources();
}

// --- Formatting ---------------------------------------------------------------------------------

void TAPLPrinter::DoPrint(bool workspace, char* className, TAPLShellText* window, TFont* font,
                          TPrintHeaderStyle header, TPrintFooterStyle footer, bool lineNumbers, bool syntaxColour,
                          bool wrap, int left, int right, int top, int bottom) {
  if (window) mShell = window->mShell;
  if (!mPrintout) mPrintout = LPrintout::CreatePrintout(kStandardPrintoutID);
  if (!mPrintout) throw LException(err_NilPointer, "printout 1012");
  // The header has to be a label because its caption is set here. The footer writes its own
  // caption for each page, so any pane will do.
  auto* headerPane = dynamic_cast<TLabel*>(mPrintout->FindPaneByID(kPrintHeaderPaneID));
  LPane* footerPane = mPrintout->FindPaneByID(kPrintFooterPaneID);
  if (!headerPane || !footerPane) throw LException(err_NilPointer, "printout pane");

  const bool wasRedraw = Contents->SetRedraw(false);
  // The text is laid out once, when everything below is set.
  const bool recalc = Contents->SetRecalculate(false);
  Contents->Font->Name = AnsiString(kPrintFontName);
  // Only the size follows the window being printed; the typeface is fixed.
  if (font) Contents->Font->Size = int(font->Size);
  Contents->SetMonoSpacedFont(false);
  Contents->SetAttribute(textAttr_WordWrap, false);
  Contents->SetMargins(0, 0, 0, 0);

  if (header == phWindowTitle && window) {
    // The frame is stretched over the whole text width further down, so the label must not shrink
    // to its caption.
    headerPane->AutoSize = false;
    headerPane->Caption = AnsiString(window->GetWindowTitle());
    headerPane->Show();
  } else if (header == phWorkspace) {
    std::string name;
    if (kova::apl_task* task = Task()) task->GetWSName(name);
    headerPane->AutoSize = false;
    headerPane->Caption = AnsiString(("Workspace Listing: " + name).c_str());
    headerPane->Show();
  } else {
    headerPane->Hide();
  }
  if (footer == pfPageNumber)
    footerPane->Show();
  else
    footerPane->Hide();

  // Thousandths of an inch to points.
  left = left * 72 / 1000;
  right = right * 72 / 1000;
  top = top * 72 / 1000;
  bottom = bottom * 72 / 1000;

  FormatText(workspace, className, window, lineNumbers, syntaxColour);

  if (lineNumbers) {
    // Without wrapping every line of the view is a line of the text.
    const int lines = int(std::count(Contents->GetPointerToText(), Contents->GetPointerToText() + Contents->GetTextLen(), kCR)) + 1;
    // Numbers start at 0, so the highest possible one is a line less than the count. With 100
    // lines that is 99: two digits and a stop at 5, room for "[99]" and a blank. In a workspace
    // listing the count covers the whole listing, not one function.
    const int digits = DecimalDigits(std::max(lines - 1, 0));
    Contents->SetTabStop(digits + 3);
    // The continuation of a wrapped line starts under the text and not under the number.
    Contents->SetHangingIndent(digits + 3);
    mLastLayout.tabStop = digits + 3;
  } else {
    Contents->SetTabStop(kTabStopPlain);
    Contents->SetHangingIndent(0);
    mLastLayout.tabStop = kTabStopPlain;
  }
  // Wrapping waits until the lines have been counted and the stops set.
  Contents->SetAttribute(textAttr_WordWrap, wrap);
  Contents->SetRecalculate(recalc);
  Contents->SetRedraw(wasRedraw);

  {
    TPrintDialog dialog;
    // On Cancel the formatted text stays in the view; the next job's FormatText clears it.
    if (!dialog.Execute()) return;
  }

  StPrintSession session(gPrintSpec);
  mPrintout->SetPrintSpec(session);
  Rect paper, page;
  GetPrintPaperRect(gPrintSpec, paper);
  GetPrintPageRect(gPrintSpec, page);
  // The printer may give the paper a negative origin, so both rectangles are moved until the paper
  // starts at 0,0. Paper from -18,-18 to 594,774 with a page from 0,0 to 576,756 becomes paper of
  // 612 by 792 with a page from 18,18 to 594,774.
  const int dh = paper.left, dv = paper.top;
  paper = MakeRect(0, 0, int16_t(paper.Width()), int16_t(paper.Height()));
  page = MakeRect(int16_t(page.left - dh), int16_t(page.top - dv), int16_t(page.right - dh),
                  int16_t(page.bottom - dv));
  auto* holder = dynamic_cast<LPlaceHolder*>(mPrintout->FindPaneByID(kPrintTextPaneID));
  if (!holder) throw LException(err_NilPointer, "printout place-holder 100");
  mPrintout->ResizeWindowTo(paper.Width(), paper.Height());

  // At least 1, because the text height is divided by it below.
  const int h = std::max(Contents->GetLineHeight(0), 1);
  // The wider of the user's margin and the strip the printer cannot reach wins. From here on right
  // and bottom are coordinates on the paper, no longer margin widths: with paper 612 wide and a
  // margin of 36, right becomes 576 unless the printable page ends sooner.
  left = std::max(left, int(page.left));
  top = std::max(top, int(page.top));
  right = std::min(int(paper.Width()) - right, int(page.right));
  bottom = std::min(int(paper.Height()) - bottom, int(page.bottom));
  const int labelHeight = std::max(h, kLeastLabelHeight);
  // The rectangles start out empty, so an absent header or footer leaves no trace of the previous
  // job. The tab stop was set above and is carried over.
  mLastLayout = print_layout{{}, {}, {}, h, mLastLayout.tabStop};
  if (header != phNone) {
    headerPane->PlaceInSuperFrameAt(left, top, false);
    headerPane->ResizeFrameTo(int16_t(right - left), int16_t(labelHeight), false);
    mLastLayout.header = MakeRect(int16_t(left), int16_t(top), int16_t(right), int16_t(top + labelHeight));
    top += 2 * h;
  }
  if (footer != pfNone) {
    footerPane->PlaceInSuperFrameAt(left, bottom - labelHeight, false);
    footerPane->ResizeFrameTo(int16_t(right - left), int16_t(labelHeight), false);
    mLastLayout.footer = MakeRect(int16_t(left), int16_t(bottom - labelHeight), int16_t(right), int16_t(bottom));
    bottom -= 2 * h;
  }
  // Margins that cross give a width of 0, not a negative one.
  const int width = std::max(left, right) - left;
  // Rounded down to whole lines so that a page does not end in the middle of one: 700 points at a
  // line height of 12 give 58 lines, 696 points.
  const int height = top > bottom ? 0 : (bottom - top) / h * h;
  holder->PlaceInSuperFrameAt(left, top, false);
  holder->ResizeFrameTo(int16_t(width), int16_t(height), false);
  mLastLayout.text = MakeRect(int16_t(left), int16_t(top), int16_t(left + width), int16_t(top + height));

  // No highlight and no caret on paper.
  Contents->SetSelectionRange(0, 0);
  Contents->HideInsertionPoint();
  Contents->mPrinting = true;
  holder->InstallOccupant(Contents);
  // The first page must begin with the first line, wherever the view was left.
  Contents->ScrollImageTo(0, 0, false);
  try {
    mPrintout->DoPrintJob();
  } catch (...) {
    // A failure inside the job ends it, without a message of its own.
  }
  // Reached after a failed job too, since the exception was caught. The text view is lent to the
  // printout for the job only and has to come out again before the next job installs it.
  Contents->mPrinting = false;
  holder->RemoveOccupant();
}

void TAPLPrinter::AppendLines(const std::string& text) {
  // Nothing is added for an empty text at the start, so a listing does not open with a blank line.
  if (text.empty() && Contents->GetTextLen() == 0) return;
  std::string piece;
  // The CR goes before the new piece and not after it. AppendFunctionListing relies on this when
  // it works out where its text will start.
  if (Contents->GetTextLen() > 0) piece += kCR;
  piece += text;
  const int at = Contents->GetTextLen();
  Contents->SetSelectionRange(at, at);
  Contents->InsertText(piece.data(), int(piece.size()), 0);
}

// starts[i] is the place in the view of the first character of lines[i], past any number or
// prefix. The colour runs are counted within the bare line, so adding the two gives the place to
// colour.
void TAPLPrinter::ColourDefinition(const std::vector<std::string>& lines, const std::vector<int>& starts) {
  kova::apl_task* task = Task();
  // Names are looked up in the task, so without one awaiting input the text keeps the black it was
  // given before.
  if (!task || !task->IsAwaitingInput()) return;
  // The header and the labels from the definition's own lines: the same as parsing them
  // from the line where the definition starts in the view.
  mHeaderLine = 0;
  mHeader.mHeaderLine = 0;
  mHeader.mIsClassMember = mIsClassMember;
  // A line index outside the definition yields an empty string. Both functions refer to the
  // caller's vector and serve only during this call.
  const kova::edit_lines source{[&] { return int(lines.size()); },
                                [&](int l) { return l >= 0 && l < int(lines.size()) ? lines[size_t(l)] : std::string(); }};
  mHeader.ParseFunctionHeader(source);
  mHeader.ParseLabels(source);
  kova::line_colouring how{Lexer(), mHeader, mMemberList, [task](const std::string& name) {
                             kova::name_information info;
                             // A name the task cannot describe is reported to the colouring as -1.
                             if (task->GetNameInformation(name.c_str(), &info) != 0) return -1;
                             return int(info.kind);
                           }};
  std::vector<kova::colour_run> runs;
  for (size_t i = 0; i < lines.size() && i < starts.size(); ++i) {
    runs.clear();
    kova::colour_line(how, lines[i], false, nullptr, nullptr, runs);
    for (const kova::colour_run& run : runs)
      Contents->SetTextColour(starts[i] + run.offset, run.length, uint32_t(kova::syntax_colour(run.code)));
  }
}

void TAPLPrinter::FormatText(bool workspace, char* className, TAPLShellText* window, bool lineNumbers,
                             bool syntaxColour) {
  // DoPrint has already switched recalculation off, so the guard below puts back "off" and the
  // layout still waits for DoPrint.
  const bool recalc = Contents->SetRecalculate(false);
  Contents->SetTextBuf(const_cast<char*>(""));
  struct restore_recalc {
    VRichEdit* view;
    bool on;
    // Covers every return below and an exception as well.
    ~restore_recalc() { view->SetRecalculate(on); }
  } restore{Contents, recalc};

  // A class name takes precedence over the other two sources, the workspace and the window.
  if (className) {
    AppendFunctionListing(className, syntaxColour, lineNumbers, true);
    return;
  }
  if (!workspace) {
    if (!window) return;
    const char* text = window->Contents->GetPointerToText();
    const size_t length = size_t(window->Contents->GetTextLen());
    std::vector<std::string> lines = SplitLines(text, length);
    // The numbers go in with the text and the colours after them at the same characters:
    // the same page as colouring the plain lines and then putting a number before each.
    std::string whole;
    std::vector<int> starts;
    // Eight characters a line are an estimate, enough for "[1234]", a tab and a CR; longer numbers
    // merely make the string grow.
    whole.reserve(length + (lineNumbers ? lines.size() * 8 : 0));
    starts.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i) whole += kCR;
      if (lineNumbers) whole += NumberPrefix(int(i));
      // Taken after the number has been added. For the lines A and B with numbers the starts are 4
      // and 10.
      starts.push_back(int(whole.size()));
      whole += lines[i];
    }
    Contents->SetTextBuf(whole.data());
    // Black goes on first; done after the colouring it would wipe the colours out.
    if (syntaxColour || lineNumbers) Contents->SetTextColour(0, Contents->GetTextLen(), kBlack);
    if (syntaxColour) ColourDefinition(lines, starts);
    return;
  }

  kova::apl_task* task = Task();
  if (!task) return;
  for (int kind : {kNamesFunctions, kNamesClasses, kNamesVariables}) {
    int width = 0;
    const int count = task->CountNames(kind, &width);
    if (count <= 0 || width <= 0) continue;
    std::vector<char> buffer;
    try {
      // The names come back as rows of equal width padded with blanks, and the extra byte matches
      // the size passed to ListNames.
      buffer.assign(size_t(count) * size_t(width) + 1, ' ');
    } catch (const std::bad_alloc&) {
      kova::out_of_memory("Cannot get list of items to print", 2);
      return;
    }
    task->ListNames(kind, buffer.data(), count * width + 1, count, width);
    for (int row = 0; row < count; ++row) {
      const char* at = buffer.data() + size_t(row) * size_t(width);
      std::string name;
      // A name ends at its first blank, or at the row's width when it fills the row.
      for (int i = 0; i < width; ++i) {
        const char c = char(kova::fontout(uint8_t(at[i])));
        if (c == ' ') break;
        name += c;
      }
      if (kind == kNamesFunctions || kind == kNamesClasses)
        AppendFunctionListing(name.data(), syntaxColour, lineNumbers, kind == kNamesClasses);
      AppendLines(std::string(1, kCR));
    }
  }
}

void TAPLPrinter::AppendFunctionListing(char* name, bool syntaxColour, bool lineNumbers, bool isClass) {
  kova::apl_task* task = Task();
  char* text = nullptr;
  int length = 0;
  if (task) task->GetObject(name, 0, &text, &length, nullptr);
  // Every definition whose text cannot be had, including when there is no task, is listed by this
  // one line.
  if (!text || length <= 0) {
    AppendLines(std::string(name) + "  *** Locked ***");
    return;
  }
  // The definition in display characters, line by line.
  std::vector<std::string> lines;
  std::string line;
  bool cut = false;
  // As in SplitLines, the step past the end closes the last line.
  for (int i = 0; i <= length; ++i) {
    if (i == length || text[i] == kCR) {
      if (line.empty()) line.push_back(' ');
      lines.push_back(std::move(line));
      // A moved-from string has no promised contents, so the next line starts from a fresh one.
      line = std::string();
      cut = false;
      continue;
    }
    // The rest of an overlong line is skipped up to its CR, which starts the next line afresh. A
    // cut line holds 4086 characters and the three dots.
    if (cut) continue;
    line += char(kova::fontout(uint8_t(text[i])));
    if (line.size() >= kLongestLine) {
      line += "...";
      cut = true;
    }
  }
  // A definition that ends in CR has no further line.
  if (length > 0 && text[length - 1] == kCR && !lines.empty()) lines.pop_back();
  if (lines.empty()) lines.push_back(" ");

  // AppendLines puts a CR first when the view already holds text, so the definition starts one
  // character later: at 0 in an empty view, at 11 after 10 characters.
  const int base = Contents->GetTextLen() + (Contents->GetTextLen() > 0 ? 1 : 0);
  // Classes and functions of a single line carry no numbers. In a numbered function the first line
  // has the ∇ in place of [0].
  const bool numbered = lineNumbers && !isClass && lines.size() >= 2;
  // The braces make a string of two characters, a tab and ∇. The tab brings the ∇ to the column
  // where the text of numbered lines starts.
  const std::string prefix = isClass ? std::string("Class ") : std::string{kTab, kDel};
  std::string whole;
  std::vector<int> starts;
  starts.reserve(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) whole += kCR;
    if (i == 0) whole += prefix;
    if (i > 0 && numbered) whole += NumberPrefix(int(i));
    starts.push_back(base + int(whole.size()));
    whole += lines[i];
  }
  // A function is closed by a ∇ on a line of its own, in the same column as the opening one. It
  // gets no entry in starts, so it stays black.
  if (!isClass) {
    whole += kCR;
    whole += kTab;
    whole += kDel;
  }
  AppendLines(whole);
  Contents->SetTextColour(base, Contents->GetTextLen() - base, kBlack);
  // Classes stay black even when syntax colour is on.
  if (syntaxColour && !isClass) ColourDefinition(lines, starts);
}

// --- Start-up -----------------------------------------------------------------------------------

std::vector<uint8_t> PrintedListingLayout() {
  // Builds in memory the pane layout that LPrintout::CreatePrintout reads. The three pane ids must
  // match the ones DoPrint looks up, which throws when a pane is not found.
  LDataStream s;
  LLayoutWriter w(s);
  w.BeginObject(LPrintout::class_ID);
  w.EndObject();
  w.BeginSubPanes();
  WriteLabelPane(w, s, FourCC("TLAB"), kPrintHeaderPaneID, 0, "Header");
  w.BeginObject(FourCC("plac"));
  SPaneInfo info;
  info.paneID = kPrintTextPaneID;
  info.width = 100;
  info.height = 100;
  // The panes are stacked: the text place-holder begins below the 12-high header, and the footer
  // at 112 begins where the place-holder ends.
  info.top = 12;
  info.visible = true;
  info.enabled = true;
  WritePaneInfo(s, info, true);
  SViewInfo v;
  v.imageSize = SDimension32{100, 100};
  WriteViewInfo(s, v);
  w.EndObject();
  WriteLabelPane(w, s, CFooter::class_ID, kPrintFooterPaneID, 112, "Footer");
  w.EndSubPanes();
  w.End();
  return s.Data();
}

void RegisterPrintedListings() {
  // The layout names the footer's class by its id, so the class has to be registered before a
  // printout is built from it; both steps must come before the first printer is made.
  URegistrar::RegisterClass<CFooter>(CFooter::class_ID);
  LResourceStore::Application().Add(FourCC("PPob"), kStandardPrintoutID, PrintedListingLayout());
  ShellServices& s = shell_services();
  // The shell reaches printing through these hooks.
  s.printWindow = [](TAPLShellText* window) { TAPLPrinter::PrintWindow(window); };
  s.printWorkspace = [](TAPLSessionWin* session) { TAPLPrinter::PrintWorkspace(session); };
  s.pageSetup = [] { TAPLPrinter::DoPageSetup(); };
}
