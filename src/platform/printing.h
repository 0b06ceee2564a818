// Printing: a print session over the application's print settings, the printout (a
// window that is never shown, a sheet of paper in size, whose place-holders hold the
// views being printed) and the print job that draws it page by page.
//
// Pages are drawn into the printout's port at 72 dpi and handed to the session's sink:
// the printer (a PDF file when no printer is set up) or, for tests, a sink that keeps
// the page images.
#pragma once

#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "platform/page_format.h"
#include "platform/window.h"

class LStream;
struct PanelSpec;

// A pane of a printout that hears, before each page is drawn, which panel prints next.
class LPanelPrinter {
 public:
  virtual ~LPanelPrinter() = default;
  virtual void PrintPanelSelf(const PanelSpec& panel) = 0;
};

// Where printed pages go.
class LPrintSink {
 public:
  virtual ~LPrintSink() = default;
  // A document begins; false when it cannot be printed (nothing is then drawn).
  virtual bool BeginDocument(const LPrintSpec& spec) = 0;
  virtual void AddPage(const QImage& page) = 0;
  virtual void EndDocument() = 0;
};

// Keeps the page images.
class LPageImageSink : public LPrintSink {
 public:
  bool BeginDocument(const LPrintSpec&) override { return true; }
  void AddPage(const QImage& page) override { mPages.push_back(page); }
  void EndDocument() override { ++mDocuments; }
  std::vector<QImage> mPages;
  int mDocuments = 0;
};

// The default printer through QPrinter; with no printer set up, a PDF file (the path
// given, else "KOVA print.pdf" in the documents folder).
class LPrinterSink : public LPrintSink {
 public:
  explicit LPrinterSink(std::string pdfPath = {});
  ~LPrinterSink() override;
  bool BeginDocument(const LPrintSpec& spec) override;
  void AddPage(const QImage& page) override;
  void EndDocument() override;

 private:
  struct Job;
  std::string mPdfPath;
  std::unique_ptr<Job> mJob;
};

// Opens a print session on the print settings for its lifetime. Only one session is
// open at a time; the sink is the one set with SetSink (not owned), else a printer sink.
class StPrintSession {
 public:
  explicit StPrintSession(LPrintSpec& spec);
  ~StPrintSession();
  StPrintSession(const StPrintSession&) = delete;
  StPrintSession& operator=(const StPrintSession&) = delete;

  LPrintSpec& GetPrintSpec() const { return mSpec; }
  LPrintSink& Sink() const { return *mSink; }
  static StPrintSession* Current() { return sCurrent; }
  static void SetSink(LPrintSink* sink) { sSink = sink; }

 private:
  LPrintSpec& mSpec;
  LPrintSink* mSink;
  std::unique_ptr<LPrintSink> mOwnSink;
  StPrintSession* mPrevious;
  static StPrintSession* sCurrent;
  static LPrintSink* sSink;
};

// One document of a print session, drawn page by page. Each page is a 32-bit port the
// size of the paper, whose local coordinates put (0, 0) at the top-left corner of the
// printable page (72 dpi); an ended page goes to the session's sink.
class StPrintContext {
 public:
  explicit StPrintContext(StPrintSession& session);  // begins the document
  ~StPrintContext();                                  // ends an open page, then the document
  StPrintContext(const StPrintContext&) = delete;
  StPrintContext& operator=(const StPrintContext&) = delete;

  // False when the sink refused the document: its pages have no port and go nowhere.
  bool IsPrinting() const { return mBegun; }
  void BeginPage();  // ends an open page first
  void EndPage();
  // The open page's port (its origin as above); null without an open page.
  LPort* GetGrafPtr() const { return mPage.get(); }
  // The page's top-left corner in the port: the origin that makes (0, 0) land there.
  SPoint32 PageOrigin() const { return mPageOrigin; }

 private:
  StPrintSession& mSession;
  std::unique_ptr<LPort> mPage;
  SPoint32 mPageOrigin{};
  bool mBegun = false;
};

class LPrintout : public LWindow {
 public:
  static constexpr ClassIDT class_ID = FourCC("prnt");

  // A printout of no data of its own: the paper size comes from the print settings.
  explicit LPrintout(LStream* stream);
  ~LPrintout() override;

  // The printout of a 'PPob' resource whose first object is a printout; null when the
  // resource is missing, damaged or holds something else.
  static LPrintout* CreatePrintout(ResIDT ppobID);

  // Takes the session's print settings: the printout becomes a sheet of paper.
  void SetPrintSpec(StPrintSession& session);
  // Prints every panel of the views in the place-holders, one page each (as many pages
  // as the view with the most panels has); returns the number of pages printed.
  int DoPrintJob();

 private:
  StPrintSession* mSession = nullptr;
};

// The layout stream of the standard printout (our resource 'PPob' 1012): a printout
// holding the place-holder 100 for the printed view and the panes 101 and 102 (a header
// and a footer strip, hidden by the printing code that does not fill them).
std::vector<uint8_t> StandardPrintoutLayout();
constexpr ResIDT kStandardPrintoutID = 1012;
