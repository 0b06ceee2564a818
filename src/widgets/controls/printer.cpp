/*
 * Runs print jobs and shows the print, page setup and colour dialogs. BeginDoc opens a session, a
 * context on it and the first page; NewPage closes the open page and starts another; EndDoc closes
 * the last page and releases both objects. Printing and mPageOpen guard these steps, so calls
 * outside a job do nothing. A canvas reaches the page through hooks that call SetPort and
 * UnsetPort, and the page format lives in a print spec that outlasts the job.
 */
#include "widgets/controls/printer.h"

#include <new>

#include "platform/port.h"
#include "platform/quickdraw.h"
#include "platform/standard_dialogs.h"
#include "widgets/controls/canvas.h"
#include "widgets/controls/screen.h"
#include "widgets/controls/services.h"

namespace {

QPageLayout::Orientation QtOrientation(TPrinterOrientation o) {
  return o == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

}  // namespace

TPrinter::TPrinter() : LView(SPaneInfo{}, SViewInfo{}), TObject(), mSpec(&gPrintSpec) {
  Canvas = new TCanvas();
  Canvas->SetPrinter(this);
  // The hooks are static members of TCanvas and not tied to one canvas, so each is handed its
  // printer as an argument and captures nothing.
  TCanvas::sPrinterPageRect = [](TPrinter* p, Rect& r) {
    r = MakeRect(0, 0, p->GetProperty_PageWidth(), p->GetProperty_PageHeight());
  };
  TCanvas::sPrinterSetPort = [](TPrinter* p) { p->SetPort(); };
  TCanvas::sPrinterUnsetPort = [](TPrinter* p) { p->UnsetPort(); };
}

TPrinter::~TPrinter() {
  // An open job is finished while the canvas still exists.
  if (Printing) EndDoc();
  delete Canvas;
}

namespace {
TPrinter*& ThePrinter() {
  // Returned by reference so that Printer can fill it in, while PrinterIfMade can look without
  // creating a printer.
  static TPrinter* printer = nullptr;
  return printer;
}
}  // namespace

TPrinter* PrinterIfMade() { return ThePrinter(); }

TPrinter* Printer() {
  TPrinter*& printer = ThePrinter();
  if (printer == nullptr) {
    // The nothrow form turns only a failed allocation of the printer itself into null; an
    // exception from its constructor still passes through.
    printer = new (std::nothrow) TPrinter;
    if (printer == nullptr) throw LException(err_NilPointer, "no memory for the printer");
  }
  return printer;
}

bool TPrinter::InSession() const {
  StPrintSession* current = StPrintSession::Current();
  // Specs are compared by address, so a session open on another spec does not count.
  return current != nullptr && &current->GetPrintSpec() == mSpec;
}

// --- The job ---------------------------------------------------------------------------

void TPrinter::BeginDoc() {
  if (Printing) EndDoc();  // one job at a time
  mSession = std::make_unique<StPrintSession>(*mSpec);
  mContext = std::make_unique<StPrintContext>(*mSession);
  PageNumber = 1;
  SPoint32 at;
  GetFrameLocation(at);
  // Undoes any page origin set earlier: a frame at 20, 30 is moved by -20, -30 back to 0, 0.
  MoveBy(-at.h, -at.v, false);
  Rect page;
  GetPrintPageRect(*mSpec, page);
  ResizeFrameTo(int16_t(page.Width()), int16_t(page.Height()), false);
  // This must be set before NewPage, which returns at once when no job is running.
  Printing = true;
  NewPage();
}

void TPrinter::NewPage() {
  if (!Printing) return;
  if (mPageOpen) EndPage();
  if (!mContext) throw LException(err_NilPointer, "the printer has no print context");
  mContext->BeginPage();
  mPageOpen = true;
}

void TPrinter::EndPage() {
  if (!Printing) return;
  if (!mContext) throw LException(err_NilPointer, "the printer has no print context");
  // The port is released before its page ends, so later drawing does not go to a closed page.
  UnsetPort();
  mContext->EndPage();
  mPageOpen = false;
  // The number moves on as a page closes: it is 1 while the first page is open and 2 once that
  // page has ended.
  ++PageNumber;
}

void TPrinter::EndDoc() {
  if (!Printing) return;
  if (mPageOpen) EndPage();
  Printing = false;
  // The context was built on the session, so it goes first.
  mContext.reset();
  mSession.reset();
  PageNumber = 1;
}

void TPrinter::Abort() { EndDoc(); }

// --- The port --------------------------------------------------------------------------

void TPrinter::SetPort() {
  // Outside an open page there is no port. EstablishPort below depends on this field being set.
  mPrintPort = mPageOpen && mContext ? mContext->GetGrafPtr() : nullptr;
  if (mPrintPort == nullptr) {
    SetGWorld(nullptr, nullptr);  // no page: nothing to draw on
    return;
  }
  EstablishPort();
  SPoint32 at;
  GetFrameLocation(at);
  SPoint32 page = mContext->PageOrigin();
  // The origin adds the page's own origin to the frame's location: 0, 0 and 20, 30 give 20, 30.
  mPrintPort->SetOrigin(page.h + at.h, page.v + at.v);
  Rect bounds = MakeRect(0, 0, mPrintPort->Image().width(), mPrintPort->Image().height());
  mPrintPort->SetClip(QRegion(0, 0, bounds.right, bounds.bottom));
}

void TPrinter::UnsetPort() {
  // The current port is reset only if it is still the printer's; one selected since then is left
  // alone.
  if (mPrintPort != nullptr && GetQDPort() == mPrintPort) SetGWorld(nullptr, nullptr);
  mPrintPort = nullptr;
}

bool TPrinter::EstablishPort() {
  if (mPrintPort == nullptr) return false;
  if (GetQDPort() != mPrintPort) SetGWorld(mPrintPort, nullptr);
  return true;
}

void TPrinter::SetPageOrigin(int x, int y) {
  SPoint32 at;
  GetFrameLocation(at);
  // MoveBy takes a distance, so the target is made relative: from 10 to an x of 30 it moves by 20.
  MoveBy(x - at.h, y - at.v, false);
}

// --- Page format -----------------------------------------------------------------------

int TPrinter::GetProperty_PageHeight() {
  // With neither a session nor a valid layout there is no page to measure, and the size is 0.
  if (!InSession() && !mSpec->GetPageLayout().isValid()) return 0;
  Rect page;
  GetPrintPageRect(*mSpec, page);
  return page.Height();
}

int TPrinter::GetProperty_PageWidth() {
  if (!InSession() && !mSpec->GetPageLayout().isValid()) return 0;
  Rect page;
  GetPrintPageRect(*mSpec, page);
  return page.Width();
}

TPrinterOrientation TPrinter::GetProperty_Orientation() {
  QPageLayout layout = InSession() ? PrintPageLayout(*mSpec) : mSpec->GetPageLayout();
  return layout.isValid() && layout.orientation() == QPageLayout::Landscape ? poLandscape : poPortrait;
}

TPrinterOrientation TPrinter::SetProperty_Orientation(TPrinterOrientation o) {
  QPageLayout layout = InSession() ? PrintPageLayout(*mSpec) : mSpec->GetPageLayout();
  // With no valid layout to change, nothing is stored, though the requested orientation is still
  // returned.
  if (!layout.isValid()) return o;
  layout.setOrientation(QtOrientation(o));
  mSpec->SetPageLayout(layout);
  return o;
}

std::vector<uint8_t> TPrinter::GetFlatPageFormat() const { return mSpec->GetFlatPageFormat(); }
std::vector<uint8_t> TPrinter::GetFlatPrintSettings() const { return mSpec->GetFlatPrintSettings(); }

int TPrinter::SetFlatPageFormat(std::vector<uint8_t> const& format) {
  // The data is tried on a scratch spec first, so a format that cannot be read returns -1 and
  // leaves the real one unchanged. Empty data skips the check and is passed on.
  LPrintSpec probe;
  probe.SetFlatPageFormat(format);
  if (!format.empty() && !probe.GetPageLayout().isValid()) return -1;
  mSpec->SetFlatPageFormat(format);
  return 0;
}

int TPrinter::SetFlatPrintSettings(std::vector<uint8_t> const& settings) {
  LPrintSpec probe;
  probe.SetFlatPrintSettings(settings);
  std::string name;
  int copies = 0;
  // Only success matters here; the name and the copies are discarded.
  if (!settings.empty() && !probe.GetPrintSettings(name, copies)) return -1;
  mSpec->SetFlatPrintSettings(settings);
  return 0;
}

// --- The dialogs -----------------------------------------------------------------------

namespace {

bool AskPrintJob(EStdDialog kind, AnsiString const& title) {
  LPrintSpec& spec = Printer()->GetPrintSpec();
  // The session must last until the dialog returns, so it is a local that closes on leaving.
  StPrintSession session(spec);
  SStdDialog dialog;
  dialog.kind = kind;
  dialog.title = std::string(title.c_str(), size_t(title.Length()));
  dialog.spec = &spec;
  return RunStdDialog(dialog).result == 0;
}

}  // namespace

bool TPrintDialog::Execute() { return AskPrintJob(EStdDialog::Print, Title); }

bool TPrinterSetupDialog::Execute() { return AskPrintJob(EStdDialog::PageSetup, Title); }

bool TColorDialog::Execute() {
  int h = Screen != nullptr ? Screen->GetProperty_ScreenHeight() : 0;
  int w = Screen != nullptr ? Screen->GetProperty_ScreenWidth() : 0;
  SStdDialog dialog;
  dialog.kind = EStdDialog::Colour;
  // Centres the dialog, with the vertical coordinate first: a height of 200 on a screen of 600
  // would start at 200. An explicit placement replaces this.
  dialog.where = Point{int16_t((h - kHeight) / 2), int16_t((w - kWidth) / 2)};
  if (Placed) dialog.where = Point{int16_t(PlaceTop), int16_t(PlaceLeft)};
  dialog.title = Prompt;
  ConvertToMacColour(Color, dialog.colour);
  SStdDialogReply reply = RunStdDialog(dialog);
  // Any result other than 0 leaves Color as it was.
  if (reply.result != 0) return false;
  Color = TColor(ConvertToWindowsColour(&reply.colour));
  return true;
}
