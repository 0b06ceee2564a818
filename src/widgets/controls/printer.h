// TPrinter, the program's one printer: it runs a print job page by page over the layer's
// print session and print context, and binds a canvas to the open page for the drawing.
// TPrintDialog, TPrinterSetupDialog and TColorDialog: the print, page set-up and colour
// dialogs.
//
// The printer is a view whose frame is the page: moving the frame (SetPageOrigin) moves
// the drawing the opposite way on the page. Its canvas draws only while a page is open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/page_format.h"
#include "platform/printing.h"
#include "platform/view.h"
#include "widgets/controls/graphics_types.h"
#include "widgets/core/component.h"

class TCanvas;
class TPrinter;

using TPrinterOrientation = int32_t;
enum : TPrinterOrientation { poPortrait = 0, poLandscape = 1 };

class PropertyOrientation
    : public TProperty<PropertyOrientation, TPrinter, TPrinterOrientation> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyOrientation)
};
class PropertyPageHeight : public TReadOnlyProperty<PropertyPageHeight, TPrinter, int> {
 public:
  KOVA_READONLY_PROPERTY_MEMBERS(PropertyPageHeight)
};
class PropertyPageWidth : public TReadOnlyProperty<PropertyPageWidth, TPrinter, int> {
 public:
  KOVA_READONLY_PROPERTY_MEMBERS(PropertyPageWidth)
};

class TPrinter : public LView, public TObject {
 public:
  TPrinter();
  ~TPrinter() override;  // ends a running job

  TCanvas* Canvas;
  PropertyOrientation Orientation{this};
  PropertyPageHeight PageHeight{this};
  PropertyPageWidth PageWidth{this};
  int32_t PageNumber = 1;  // the current page; 1 when no job runs
  bool Printing = false;   // a job runs (between BeginDoc and EndDoc)
  AnsiString Title;        // for the callers; the printer does not use it

  // The page size in pixels (72 dpi) of the current page format; 0 when there is none.
  virtual int GetProperty_PageHeight();
  virtual int GetProperty_PageWidth();
  // 1 for a landscape page format, else 0 (also without one).
  virtual TPrinterOrientation GetProperty_Orientation();
  // Landscape for 1, portrait for anything else; returns `o`. Without a page format, and
  // outside a job, there is nothing to change.
  virtual TPrinterOrientation SetProperty_Orientation(TPrinterOrientation o);
  // Ends the job like EndDoc: the pages made are kept.
  virtual void Abort();
  virtual void BeginDoc();
  virtual void EndDoc();
  virtual void NewPage();
  virtual void EndPage();

  // The canvas's port switch: the open page's port, focused on the printer's frame; with
  // no page open there is no port (the canvas then draws nothing).
  void SetPort();
  void UnsetPort();
  LPort* GetMacPort() const { return mPrintPort; }
  bool EstablishPort();
  // Moves the frame to (x, y): what is drawn at (x, y) lands at the page's top-left.
  void SetPageOrigin(int x, int y);

  // The print settings in flattened form (empty: none); setting gives 0, or -1 for bytes
  // that are not a page format or print settings (nothing changes then).
  std::vector<uint8_t> GetFlatPageFormat() const;
  std::vector<uint8_t> GetFlatPrintSettings() const;
  int SetFlatPageFormat(std::vector<uint8_t> const& format);
  int SetFlatPrintSettings(std::vector<uint8_t> const& settings);

  LPrintSpec& GetPrintSpec() const { return *mSpec; }
  bool PageOpen() const { return mPageOpen; }

 private:
  bool InSession() const;

  LPrintSpec* mSpec;
  std::unique_ptr<StPrintSession> mSession;
  std::unique_ptr<StPrintContext> mContext;
  bool mPageOpen = false;
  LPort* mPrintPort = nullptr;
};

KOVA_PROPERTY_ACCESS(PropertyOrientation, Orientation)
KOVA_READONLY_PROPERTY_ACCESS(PropertyPageHeight, PageHeight)
KOVA_READONLY_PROPERTY_ACCESS(PropertyPageWidth, PageWidth)

// The one printer, made on first use.
TPrinter* Printer();
// The printer when it has been made; null before.
TPrinter* PrinterIfMade();

// The print dialog on the printer's print settings; the choices stay there for the next
// job. True when confirmed.
class TPrintDialog : public TCommonDialog {
 public:
  bool Execute() override;
  int32_t Flags = 1;  // kept for the callers
};

// The page set-up dialog, alike.
class TPrinterSetupDialog : public TCommonDialog {
 public:
  bool Execute() override;
};

// The colour picker, centred on the screen for its size, starting from Color; a
// confirmed choice becomes Color.
class TColorDialog : public TCommonDialog {
 public:
  bool Execute() override;
  TColor Color = 0;
  // A picker Placed has its top-left corner at PlaceLeft, PlaceTop on the screen instead
  // of being centred; Prompt is its title.
  bool Placed = false;
  int PlaceLeft = 0, PlaceTop = 0;
  std::string Prompt;
  // The picker's size, which places it on the screen.
  static constexpr int kWidth = 383;
  static constexpr int kHeight = 238;
};
