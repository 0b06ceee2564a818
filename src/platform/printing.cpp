// The print session, the printout and the print job; the printer and page-image sinks.
#include "platform/printing.h"

#include <QDir>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <algorithm>

#include "platform/port.h"
#include "platform/quickdraw.h"
#include "platform/registrar.h"
#include "platform/resource_records.h"
#include "platform/resources.h"
#include "platform/stream.h"

// --- The printer ---------------------------------------------------------------------------

struct LPrinterSink::Job {
  QPrinter printer{QPrinter::HighResolution};
  // Declared after the printer, so it is destroyed first: a QPainter has to be finished before the
  // device it paints on goes away.
  QPainter painter;
  // A QPrinter opens its first page when painting begins, so AddPage asks for a new page only from
  // the second one on.
  bool firstPage = true;
  QRect paper;  // the sheet in the printer's device pixels
};

LPrinterSink::LPrinterSink(std::string pdfPath) : mPdfPath(std::move(pdfPath)) {}
// A sink destroyed in the middle of a document still finishes it, so the pages already added reach
// the printer or the PDF file.
LPrinterSink::~LPrinterSink() {
  if (mJob) EndDocument();
}

bool LPrinterSink::BeginDocument(const LPrintSpec& spec) {
  mJob = std::make_unique<Job>();
  QPrinter& printer = mJob->printer;
  if (!mPdfPath.empty() || QPrinterInfo::availablePrinters().isEmpty()) {
    std::string path = mPdfPath;
    if (path.empty()) {
      QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
      // A documents folder the user does not have would lose the job: the home folder then.
      if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
      path = QDir(folder).filePath("KOVA print.pdf").toStdString();
    }
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(path));
  } else {
    std::string name;
    int copies = 1;
    if (spec.GetPrintSettings(name, copies)) {
      if (!name.empty()) printer.setPrinterName(QString::fromStdString(name));
      printer.setCopyCount(copies);
    }
  }
  printer.setPageLayout(PrintPageLayout(spec));
  // Full-page mode puts the painter's origin at the corner of the sheet, matching page images that
  // cover the whole paper. It follows setPageLayout, which would replace the mode, and comes
  // before the painter begins.
  printer.setFullPage(true);
  // On failure the job is dropped, which turns later AddPage and EndDocument calls into no-ops.
  if (!mJob->painter.begin(&printer)) {
    mJob.reset();
    return false;
  }
  mJob->paper = printer.pageLayout().fullRectPixels(printer.resolution());
  return true;
}

void LPrinterSink::AddPage(const QImage& page) {
  if (!mJob) return;
  if (!mJob->firstPage) mJob->printer.newPage();
  mJob->firstPage = false;
  // The 72 dpi page image is stretched over the whole sheet. For example, 612 by 792 pixels become
  // 5100 by 6600 on a printer running at 600 dpi.
  QRect target(0, 0, mJob->paper.width(), mJob->paper.height());
  mJob->painter.drawImage(target, page);
}

void LPrinterSink::EndDocument() {
  if (!mJob) return;
  mJob->painter.end();
  mJob.reset();
}

// --- The session ---------------------------------------------------------------------------

StPrintSession* StPrintSession::sCurrent = nullptr;
LPrintSink* StPrintSession::sSink = nullptr;

// The sink is chosen once, here, so a later SetSink affects only sessions opened after it. The
// session keeps a reference to the print settings, which therefore have to outlive it.
StPrintSession::StPrintSession(LPrintSpec& spec) : mSpec(spec), mPrevious(sCurrent) {
  if (sSink != nullptr) {
    mSink = sSink;
  } else {
    mOwnSink = std::make_unique<LPrinterSink>();
    mSink = mOwnSink.get();
  }
  sCurrent = this;
}

// Puts back the session that was current before, so nested sessions have to close in the reverse
// order of their opening.
StPrintSession::~StPrintSession() { sCurrent = mPrevious; }

// --- The print context ------------------------------------------------------------------

StPrintContext::StPrintContext(StPrintSession& session) : mSession(session) {
  mBegun = session.Sink().BeginDocument(session.GetPrintSpec());
}

StPrintContext::~StPrintContext() {
  // The open page has to reach the sink before the document is closed.
  EndPage();
  if (mBegun) mSession.Sink().EndDocument();
}

void StPrintContext::BeginPage() {
  EndPage();
  if (!mBegun) return;
  Rect paper;
  GetPrintPaperRect(mSession.GetPrintSpec(), paper);
  // The size is kept at one pixel or more, so empty paper still gives a usable image.
  mPage = std::make_unique<LPort>(std::max(1, int(paper.Width())), std::max(1, int(paper.Height())), 32);
  mPage->Image().fill(Qt::white);
  // Paper coordinates are relative to the printable area. With a paper corner at (-18, -18), local
  // (0, 0) lands on image pixel (18, 18).
  mPageOrigin = SPoint32{paper.left, paper.top};
  mPage->SetOrigin(mPageOrigin.h, mPageOrigin.v);
}

void StPrintContext::EndPage() {
  if (!mPage) return;
  std::unique_ptr<LPort> page = std::move(mPage);
  if (LPort::GetCurrent() == page.get()) SetGWorld(nullptr, nullptr);
  mSession.Sink().AddPage(page->Image().copy());
}

// --- The printout --------------------------------------------------------------------------

LPrintout::LPrintout(LStream*) : LWindow(MakeRect(0, 0, 1, 1), "", windAttr_Enabled, nullptr) {}

LPrintout::~LPrintout() = default;

LPrintout* LPrintout::CreatePrintout(ResIDT ppobID) {
  // Looked up first, so an absent resource gives null without going through the reader's
  // exceptions.
  if (LResourceStore::Application().Find(FourCC("PPob"), ppobID) == nullptr) return nullptr;
  LPane* root = nullptr;
  try {
    root = UReanimator::ReadObjects(ppobID);
  } catch (const LException&) {
    return nullptr;
  }
  auto* printout = dynamic_cast<LPrintout*>(root);
  // The reader's result belongs to the caller, so an object of another kind has to be freed here.
  // Deleting null, when nothing was read, does nothing.
  if (printout == nullptr) delete root;
  return printout;
}

void LPrintout::SetPrintSpec(StPrintSession& session) {
  mSession = &session;
  Rect paper;
  GetPrintPaperRect(session.GetPrintSpec(), paper);
  ResizeWindowTo(paper.Width(), paper.Height());
}

namespace {
// Gathers the views to print, depth first. A place-holder is tested before the plain view case, so
// its occupant is taken as a whole and not searched; an empty holder, or one whose occupant is no
// view, adds nothing.
void CollectOccupants(LView* view, std::vector<LView*>& out) {
  for (LPane* p : view->GetSubPanes()) {
    if (auto* holder = dynamic_cast<LPlaceHolder*>(p)) {
      if (auto* occupant = dynamic_cast<LView*>(holder->GetOccupant())) out.push_back(occupant);
    } else if (auto* sub = dynamic_cast<LView*>(p)) {
      CollectOccupants(sub, out);
    }
  }
}
// Every pane of the printout hears which panel prints next.
void TellPanel(LView* view, const PanelSpec& panel) {
  for (LPane* p : view->GetSubPanes()) {
    if (auto* listener = dynamic_cast<LPanelPrinter*>(p)) listener->PrintPanelSelf(panel);
    if (auto* sub = dynamic_cast<LView*>(p)) TellPanel(sub, panel);
  }
}
}  // namespace

int LPrintout::DoPrintJob() {
  StPrintSession* session = mSession != nullptr ? mSession : StPrintSession::Current();
  if (session == nullptr) return 0;
  std::vector<LView*> views;
  CollectOccupants(this, views);
  // Pages run down each column of panels, then across.
  uint32_t across = 1, down = 1;
  // The grid is as large as the largest count in each direction. Views of 2 by 3 and 1 by 4 panels
  // give 2 across and 4 down, so 8 pages; with no views at all one page is still printed.
  for (LView* v : views) {
    uint32_t h = 1, d = 1;
    v->CountPanels(h, d);
    across = std::max(across, std::max(h, 1u));
    down = std::max(down, std::max(d, 1u));
  }
  LPrintSink& sink = session->Sink();
  if (!sink.BeginDocument(session->GetPrintSpec())) return 0;
  // Drawn as if shown, but the window itself never appears on screen.
  const bool wasVisible = IsVisible();
  if (!wasVisible) LView::Show();
  int pages = 0;
  for (uint32_t h = 1; h <= across; ++h) {
    for (uint32_t d = 1; d <= down; ++d) {
      // The page number runs on across columns: with 2 across and 3 down, page 4 is the top panel
      // of the second column.
      PanelSpec panel{uint32_t(pages + 1), h, d};
      for (LView* v : views) {
        // A view that cannot show this panel is hidden for the page, so its previous panel is not
        // printed a second time.
        if (v->ScrollToPanel(panel))
          v->Show();
        else
          v->Hide();
      }
      TellPanel(this, panel);
      LPort* port = GetPort();
      // The same port serves all pages, so the previous page has to be wiped before drawing.
      port->Image().fill(Qt::white);
      Draw(nullptr);
      // The sink may keep the image, so it gets a copy detached from the port that the next page
      // overwrites.
      sink.AddPage(port->Image().copy());
      ++pages;
    }
  }
  for (LView* v : views) v->Show();
  if (!wasVisible) LView::Hide();
  sink.EndDocument();
  return pages;
}

std::vector<uint8_t> StandardPrintoutLayout() {
  LDataStream s;
  LLayoutWriter w(s);
  // No data is written between begin and end, because the printout's stream constructor reads
  // none.
  w.BeginObject(LPrintout::class_ID);
  w.EndObject();
  w.BeginSubPanes();
  // Writes one pane 100 units wide. The view data follows the pane data, and only the place-holder
  // has it. The strips stack without gaps: the footer starts at 112, which is 12 for the header
  // plus 100 for the view.
  auto pane = [&](ClassIDT id, PaneIDT paneID, int top, int height, bool view) {
    w.BeginObject(id);
    SPaneInfo info;
    info.paneID = paneID;
    info.width = 100;
    info.height = int16_t(height);
    info.top = top;
    WritePaneInfo(s, info, true);
    if (view) {
      SViewInfo v;
      v.imageSize = SDimension32{100, height};
      WriteViewInfo(s, v);
    }
    w.EndObject();
  };
  pane(FourCC("pane"), 101, 0, 12, false);    // header strip
  pane(FourCC("plac"), 100, 12, 100, true);   // the printed view
  pane(FourCC("pane"), 102, 112, 12, false);  // footer strip
  w.EndSubPanes();
  w.End();
  return s.Data();
}
