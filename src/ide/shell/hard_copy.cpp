// Session hard copy (see the header).
#include "ide/shell/hard_copy.h"

#include <cmath>
#include <cstdlib>

#include "host/settings.h"
#include "ide/shell/session_win.h"
#include "ide/shell/shell.h"
#include "platform/page_format.h"
#include "platform/quickdraw.h"
#include "task/apl_task.h"
#include "widgets/controls/canvas.h"
#include "widgets/controls/printer.h"
#include "widgets/controls/printer_lock.h"
#include "widgets/text/rich_edit.h"

namespace {

constexpr char kHardCopyFont[] = "KOVA Mac Unicode";
constexpr int kDefaultFontSize = 12;
// The control characters write_printer acts on; other bytes are drawn.
constexpr char kCR = 13, kLF = 10, kFF = 12, kBS = 8;

// ⎕HC's codes and answers.
namespace hc {
// print and suspend are also the states stored in the task, where 0 means that no hard copy is
// open.
constexpr int close = 0, print = 1, suspend = -1, query = 99, print_only = 1000, show_again = -1000;
constexpr int done = 0, unknown = 1, none_open = 6, printer_busy = 7;
}  // namespace hc

// The task whose hard copy is open, and the print position and geometry in
// points: the position from the text area's top-left corner, the area from
// the printable page's top-left corner.
kova::apl_task* gOwner = nullptr;
int qhc_X = 0, qhc_Y = 0;
int qhc_lMargin = 0, qhc_tMargin = 0, qhc_rMargin = 0, qhc_bMargin = 0;
int qhc_height = 0;

// A margin setting (hundredths of a millimetre) in points.
int MarginPoints(int32_t setting) {
  // Goes through thousandths of an inch, rounded, then cuts down to whole points: 2540 gives 1000
  // and 72 points, 1000 gives 394 and 28 points.
  const long thousandths = std::lround(double(setting) * 10 / 25.4);
  return int(thousandths * 72 / 1000);
}

// Falls back to 12 when there is no session window or its font size is not positive.
int SessionFontSize() {
  if (first_apl_shell && first_apl_shell->mSessionWindow && first_apl_shell->mSessionWindow->Contents) {
    const int size = int(first_apl_shell->mSessionWindow->Contents->Font->Size);
    if (size > 0) return size;
  }
  return kDefaultFontSize;
}

// Takes the lock before starting the job and gives it back if the job cannot start, as otherwise
// the printer would stay busy for later callers. The task's state and gOwner are set only after
// BeginDoc succeeds, so close_qhc never ends a job that did not begin.
int OpenHardCopy(kova::apl_task* task, int code) {
  if (!lock_printer()) return hc::printer_busy;
  TPrinter* printer = Printer();
  try {
    printer->BeginDoc();
  } catch (...) {
    unlock_printer();
    return hc::printer_busy;
  }
  task->set_hard_copy_state(code);
  gOwner = task;

  TCanvas* canvas = printer->Canvas;
  canvas->Pen->Color = 0;
  canvas->Pen->Mode = 4;
  canvas->Pen->Style = 0;
  canvas->Pen->Width = 1;
  canvas->Brush->Bitmap = nullptr;
  canvas->Brush->Color = 0xFFFFFF;
  canvas->Brush->Style = 0;
  canvas->Font->Name = AnsiString(kHardCopyFont);
  canvas->Font->Size = SessionFontSize();

  const kova::kova_settings& s = kova::settings();
  qhc_tMargin = MarginPoints(s.print_margin_top);
  qhc_lMargin = MarginPoints(s.print_margin_left);
  qhc_bMargin = MarginPoints(s.print_margin_bottom);
  qhc_rMargin = MarginPoints(s.print_margin_right);
  Rect paper, page;
  GetPrintPaperRect(printer->GetPrintSpec(), paper);
  GetPrintPageRect(printer->GetPrintSpec(), page);
  // Uses the margins while they still count from the paper's edge, so it must come before the
  // adjustment below. Paper 842 high with two margins of 28 leaves 786.
  qhc_height = paper.Height() - qhc_bMargin - qhc_tMargin;
  // Drawing starts at the printable page's corner, so the strip the printer cannot reach is taken
  // off. A left margin of 28 with a strip of 18 becomes 10; one of 10 would be -8 and is raised to
  // 0.
  qhc_lMargin -= page.left - paper.left;
  qhc_tMargin -= page.top - paper.top;
  if (qhc_lMargin < 0) qhc_lMargin = 0;
  if (qhc_rMargin < 0) qhc_rMargin = 0;
  qhc_X = qhc_Y = 0;
  return hc::done;
}

// The colour of the printing task's session: its output colour while it
// runs, the input colour while it waits for a line.
TColor TextColour() {
  if (gOwner && gOwner->IsAwaitingInput()) return TColor(kova::settings().session_user_input_color);
  // The task's sink need not be a shell; the cast then gives null and the colour comes from the
  // settings.
  auto* shell = gOwner ? dynamic_cast<APLShell*>(gOwner->sink()) : nullptr;
  if (shell && shell->mSessionWindow) return TColor(shell->mSessionWindow->outputColour);
  return TColor(kova::settings().session_apl_output_color);
}

}  // namespace

int quadhc(kova::apl_task* task, int code) {
  if (!task) return hc::unknown;
  switch (code) {
    case hc::close:
      close_qhc(task);
      return hc::done;
    case hc::print:
    case hc::suspend:
      if (task->hard_copy_state() == 0) return OpenHardCopy(task, code);
      task->set_hard_copy_state(code);  // the job and the position stay
      return hc::done;
    case hc::query:
      return task->hard_copy_state();
    case hc::print_only:
      if (task->hard_copy_state() == 0) return hc::none_open;
      task->set_print_only(true);
      return hc::done;
    case hc::show_again:
      task->set_print_only(false);
      return hc::done;
    default:
      return hc::unknown;
  }
}

int close_qhc(kova::apl_task* task) {
  if (!task) return 0;
  // Done before the early return, so the flag is cleared even when no hard copy is open.
  task->set_print_only(false);
  if (task->hard_copy_state() == 0) return 0;
  try {
    Printer()->EndDoc();
  } catch (...) {
  }
  task->set_hard_copy_state(0);
  if (gOwner == task) gOwner = nullptr;
  // Pairs with the lock taken in OpenHardCopy. The state test above keeps a second close from
  // releasing a lock this task no longer holds.
  unlock_printer();
  return 0;
}

int write_printer(const char* text) {
  if (!gOwner || !text) return 0;
  TPrinter* printer = Printer();
  TCanvas* canvas = printer->Canvas;
  StGWorldSaver caller;  // a key press or an idle pass may be drawing elsewhere
  printer->SetPort();
  // The font height can be negative, so its size alone serves as the line step.
  const int h = std::abs(int(canvas->Font->Height));
  canvas->Font->Color = TextColour();

  auto lineDown = [&] {
    qhc_Y += h;
    // A line must fit whole: with a height of 786 and lines of 12, a top at 768 is still used,
    // while 780 passes 774 and starts a new page.
    if (qhc_Y > qhc_height - h) {
      printer->NewPage();
      qhc_Y = 0;
    }
  };
  const char* chunk = text;
  int count = 0;
  auto draw = [&] {
    if (count == 0) return;
    const AnsiString run(chunk, count);
    canvas->TextOut(qhc_X + qhc_lMargin, qhc_Y + qhc_tMargin, run);
    // Advancing by the measured width lets the next run, or the next call, continue where this one
    // ended.
    qhc_X += canvas->TextWidth(run);
    count = 0;
  };
  for (const char* p = text; *p; ++p) {
    const char c = *p;
    if (c != kCR && c != kLF && c != kFF && c != kBS) {
      if (count == 0) chunk = p;
      ++count;
      if (count == kHardCopyChunk) draw();
      continue;
    }
    // The pending run belongs at the old position, so it is drawn before a control character moves
    // it.
    draw();
    if (c == kCR) {
      qhc_X = 0;
      // A return followed by a line feed moves down once, by the feed. At the end of the text p[1]
      // is the closing zero, so a final return moves down itself.
      if (p[1] != kLF) lineDown();
    } else if (c == kLF) {
      lineDown();
    } else if (c == kFF) {
      printer->NewPage();
      qhc_X = qhc_Y = 0;
    } else {
      qhc_X -= canvas->TextWidth("M");
      if (qhc_X < 0) qhc_X = 0;
    }
  }
  draw();
  printer->UnsetPort();
  return 0;
}
