// The global page setup: the page format in its flattened form (a serialised
// page layout: page size, orientation, units and margins), empty while there is none,
// and the print settings the print dialog chose.
#pragma once

#include <QPageLayout>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

class LPrintSpec {
 public:
  const std::vector<uint8_t>& GetFlatPageFormat() const { return mFlatPageFormat; }
  void SetFlatPageFormat(std::vector<uint8_t> format) { mFlatPageFormat = std::move(format); }
  bool HasPageFormat() const { return !mFlatPageFormat.empty(); }

  // The print settings in their flattened form (the printer's name and the number of
  // copies), empty while there are none.
  const std::vector<uint8_t>& GetFlatPrintSettings() const { return mFlatPrintSettings; }
  void SetFlatPrintSettings(std::vector<uint8_t> settings) { mFlatPrintSettings = std::move(settings); }
  void SetPrintSettings(const std::string& printerName, int copies);
  // False when there are none or the bytes are damaged.
  bool GetPrintSettings(std::string& printerName, int& copies) const;

  void SetPageLayout(const QPageLayout& layout);
  // The layout of the flattened format; an invalid layout when there is none or the
  // bytes are damaged.
  QPageLayout GetPageLayout() const;

 private:
  std::vector<uint8_t> mFlatPageFormat;
  std::vector<uint8_t> mFlatPrintSettings;
};

extern LPrintSpec gPrintSpec;

// The page and paper rectangles of the print settings in points (72 per inch): the
// page (the printable area) has its top-left corner at (0, 0); the paper holds it, so its
// left and top are the negative margins. Without a page set-up, an A4 portrait sheet
// with half-inch margins.
void GetPrintPageRect(const LPrintSpec& spec, Rect& page);
void GetPrintPaperRect(const LPrintSpec& spec, Rect& paper);
QPageLayout PrintPageLayout(const LPrintSpec& spec);
