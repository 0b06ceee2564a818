// The chart's surfaces: its own window, a picture (for the clipboard, picture files and
// the Chart object's picture), a bitmap, and the printer. Each clears the background by
// the one rule, draws the chart, then the owning object's drawing on top.
#include <cmath>
#include <memory>

#include "host/settings.h"
#include "platform/page_format.h"
#include "widgets/controls/canvas.h"
#include "widgets/controls/graphics.h"
#include "widgets/controls/metafiles.h"
#include "widgets/controls/printer.h"
#include "widgets/controls/printer_lock.h"
#include "wi/charts/vchart.h"
#include "wi/draw/qwi_draw.h"

namespace kova {

namespace {

constexpr TPenStyle kPenSolid = 0;
constexpr TPenStyle kPenClear = 5;
constexpr TBrushStyle kBrushSolid = 0;
constexpr TBrushStyle kBrushClear = 1;
constexpr int kBitmapDepth = 16;
constexpr int kFileWritten = 0;
constexpr int kOutputFailed = 68;
constexpr int kPrinterBusy = 84;

// A print margin of the settings (hundredths of a millimetre) in points: first rounded to
// thousandths of an inch.
int margin_points(int32_t hundredths_mm) {
  const auto thousandths = static_cast<int64_t>(std::trunc(double(hundredths_mm) * 10 / 25.4 + 0.5));
  return static_cast<int>(thousandths * 72 / 1000);
}

}  // namespace

// The background of every surface: the border outlined in the fore colour when set, the
// back colour filled unless it is "none".
void VChart::DrawBackground(TCanvas* on, int left, int top, int right, int bottom) {
  if (border) {
    on->Pen->Style = kPenSolid;
    on->Pen->Color = foreColour;
  } else {
    on->Pen->Style = kPenClear;
  }
  if (is_no_colour(backColour)) {
    on->Brush->Style = kBrushClear;
  } else {
    on->Brush->Style = kBrushSolid;
    on->Brush->Color = backColour;
  }
  on->Rectangle(left, top, right, bottom);
}

void VChart::DrawOverlay(TCanvas* on) {
  if (drawing) drawing->DrawToCanvas(on);
}

void VChart::Paint() {
  if (suspendUpdate) return;
  TCanvas* own = Canvas;
  const int h = ClientHeight, w = ClientWidth;
  DrawBackground(own, 0, 0, w, h);
  DrawChart(own, h, w, outerTop, outerBottom, outerLeft, outerRight);
  DrawOverlay(own);
}

TMetafile* VChart::GetChartAsMetafile() {
  auto picture = std::make_unique<TMetafile>();
  picture->Height = static_cast<int>(Height);
  picture->Width = static_cast<int>(Width);
  {
    TMetafileCanvas recording(picture.get(), 0);
    DrawBackground(&recording, 0, 0, ClientWidth, ClientHeight);
    DrawChart(&recording, Height, Width, outerTop, outerBottom, outerLeft, outerRight);
    DrawOverlay(&recording);
    // The canvas's end hands the recording to the picture.
  }
  // The chart's surface was the recording's, which has gone.
  canvas = Canvas;
  return picture.release();
}

Graphics::TBitmap* VChart::GetChartAsBitmap() {
  auto bitmap = std::make_unique<Graphics::TBitmap>(kBitmapDepth);
  bitmap->Height = static_cast<int>(Height);
  bitmap->Width = static_cast<int>(Width);
  TCanvas* on = bitmap->Canvas;
  DrawBackground(on, 0, 0, ClientWidth, ClientHeight);
  DrawChart(on, Height, Width, outerTop, outerBottom, outerLeft, outerRight);
  DrawOverlay(on);
  canvas = Canvas;
  return bitmap.release();
}

void VChart::Copy() {
  std::unique_ptr<TMetafile> picture(GetChartAsMetafile());
  if (!picture) return;
  picture->CopyToClipboard();
}

int VChart::SaveToFile(char* name, CHART_FILETYPE type) {
  try {
    if (type == chart_file_bitmap) {
      std::unique_ptr<Graphics::TBitmap> bitmap(GetChartAsBitmap());
      if (!bitmap) return kOutputFailed;
      bitmap->SaveToFile(AnsiString(name));
    } else {
      std::unique_ptr<TMetafile> picture(GetChartAsMetafile());
      if (!picture) return kOutputFailed;
      picture->SaveToFile(AnsiString(name));
    }
  } catch (...) {
    return kOutputFailed;
  }
  return kFileWritten;
}

int VChart::Print() {
  if (!lock_printer()) return kPrinterBusy;
  TPrinter* printer = nullptr;
  try {
    printer = Printer();
    printer->BeginDoc();
  } catch (...) {
    unlock_printer();
    return kOutputFailed;
  }
  int top = 0, bottom = 0, left = 0, right = 0;
  bool widened = false;
  try {
    const kova_settings& s = settings();
    left = margin_points(s.print_margin_left);
    right = margin_points(s.print_margin_right);
    top = margin_points(s.print_margin_top);
    bottom = margin_points(s.print_margin_bottom);
    // The printable area starts inside the paper.
    Rect page, paper;
    GetPrintPageRect(printer->GetPrintSpec(), page);
    GetPrintPaperRect(printer->GetPrintSpec(), paper);
    left = std::max(0, left - (page.left - paper.left));
    top = std::max(0, top - (page.top - paper.top));
    // The chart keeps its shape: the full width or the full height of what is left.
    const double aspect = double(ClientWidth) / double(ClientHeight);
    int h = printer->PageHeight - (top + bottom);
    int w = printer->PageWidth - (left + right);
    if (aspect > double(w) / double(h))
      h = static_cast<int>(w / aspect);
    else
      w = static_cast<int>(h * aspect);
    TCanvas* on = printer->Canvas;
    DrawBackground(on, left, top, left + w, top + h);
    outerTop += top;
    outerBottom += bottom;
    outerLeft += left;
    outerRight += right;
    widened = true;
    DrawChart(on, h + top + bottom, w + left + right, outerTop, outerBottom, outerLeft, outerRight);
    DrawOverlay(on);
    outerTop -= top;
    outerBottom -= bottom;
    outerLeft -= left;
    outerRight -= right;
    widened = false;
    printer->EndDoc();
  } catch (...) {
    if (widened) {
      outerTop -= top;
      outerBottom -= bottom;
      outerLeft -= left;
      outerRight -= right;
    }
    try {
      printer->Abort();
    } catch (...) {
    }
    unlock_printer();
    return kOutputFailed;
  }
  unlock_printer();
  return kFileWritten;
}

}  // namespace kova
