// The global page setup: the page format in its flattened form (a serialised
// page layout: page size, orientation, units and margins), empty while there is none.
#pragma once

#include <QPageLayout>
#include <cstdint>
#include <vector>

#include "platform/types.h"

class LPrintSpec {
 public:
  const std::vector<uint8_t>& GetFlatPageFormat() const { return mFlatPageFormat; }
  void SetFlatPageFormat(std::vector<uint8_t> format) { mFlatPageFormat = std::move(format); }
  bool HasPageFormat() const { return !mFlatPageFormat.empty(); }

  void SetPageLayout(const QPageLayout& layout);
  // The layout of the flattened format; an invalid layout when there is none or the
  // bytes are damaged.
  QPageLayout GetPageLayout() const;

 private:
  std::vector<uint8_t> mFlatPageFormat;
};

extern LPrintSpec gPrintSpec;

// The page and paper rectangles of the print settings in points (72 per inch): the
// page (the printable area) has its top-left corner at (0, 0); the paper holds it, so its
// left and top are the negative margins. Without a page set-up, an A4 portrait sheet
// with half-inch margins.
void GetPrintPageRect(const LPrintSpec& spec, Rect& page);
void GetPrintPaperRect(const LPrintSpec& spec, Rect& paper);
QPageLayout PrintPageLayout(const LPrintSpec& spec);
