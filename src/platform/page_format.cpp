// The flattened page format: a version word, then the page size id, its size in points,
// the orientation, the units and the four margins, through QDataStream.
#include "platform/page_format.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QPageSize>
#include <QRectF>
#include <QSizeF>
#include <QMarginsF>

// Stores the page layout and the print settings as versioned bytes written through QDataStream,
// and derives the page and paper rectangles from the layout. SetPageLayout and SetPrintSettings
// write the bytes; GetPageLayout and GetPrintSettings read the same fields in the same order and
// refuse data that is short, of another version or out of range. Both rectangles go through
// PrintPageLayout, which puts in a default sheet when no valid layout is stored.
LPrintSpec gPrintSpec;

namespace {
// Both readers compare this number. A change to the order or type of the fields needs a new one,
// or older bytes would be read into the wrong fields.
constexpr quint16 kFlatVersion = 1;
}

void LPrintSpec::SetPageLayout(const QPageLayout& layout) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  // Fixes the encoding whichever Qt runs the program; the readers must set the same version.
  out.setVersion(QDataStream::Qt_6_0);
  QSizeF points = layout.pageSize().size(QPageSize::Point);
  QMarginsF m = layout.margins();
  // The size is written in points but the margins in the layout's own units, so the units have to
  // be stored with them.
  out << kFlatVersion << qint32(layout.pageSize().id()) << points.width() << points.height()
      << qint32(layout.orientation()) << qint32(layout.units()) << m.left() << m.top()
      << m.right() << m.bottom();
  mFlatPageFormat.assign(bytes.begin(), bytes.end());
}

QPageLayout LPrintSpec::GetPageLayout() const {
  if (mFlatPageFormat.empty()) return QPageLayout();
  QByteArray bytes(reinterpret_cast<const char*>(mFlatPageFormat.data()),
                   qsizetype(mFlatPageFormat.size()));
  QDataStream in(bytes);
  in.setVersion(QDataStream::Qt_6_0);
  quint16 version = 0;
  qint32 id = 0, orientation = 0, units = 0;
  double w = 0, h = 0, left = 0, top = 0, right = 0, bottom = 0;
  in >> version >> id >> w >> h >> orientation >> units >> left >> top >> right >> bottom;
  // Reading past the end sets the stream's status, so one test after all the fields covers short
  // data. The range tests must precede the casts to the enumerations below.
  if (in.status() != QDataStream::Ok || version != kFlatVersion || w <= 0 || h <= 0 ||
      orientation < 0 || orientation > 1 || units < 0 || units > 5)
    return QPageLayout();
  // The stored width and height serve when the id is outside the range accepted here.
  QPageSize size = id > 0 && id < QPageSize::LastPageSize
                       ? QPageSize(QPageSize::PageSizeId(id))
                       : QPageSize(QSizeF(w, h), QPageSize::Point);
  return QPageLayout(size, QPageLayout::Orientation(orientation),
                     QMarginsF(left, top, right, bottom), QPageLayout::Unit(units));
}

void LPrintSpec::SetPrintSettings(const std::string& printerName, int copies) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.setVersion(QDataStream::Qt_6_0);
  // The name is written as bytes with their length, so it comes back unchanged, without any text
  // conversion.
  out << kFlatVersion << QByteArray::fromStdString(printerName) << qint32(copies);
  mFlatPrintSettings.assign(bytes.begin(), bytes.end());
}

bool LPrintSpec::GetPrintSettings(std::string& printerName, int& copies) const {
  if (mFlatPrintSettings.empty()) return false;
  QByteArray bytes(reinterpret_cast<const char*>(mFlatPrintSettings.data()),
                   qsizetype(mFlatPrintSettings.size()));
  QDataStream in(bytes);
  in.setVersion(QDataStream::Qt_6_0);
  quint16 version = 0;
  QByteArray name;
  qint32 count = 0;
  in >> version >> name >> count;
  // The caller's variables are set only after this test, so they keep their values when the result
  // is false. A stored count of 0 or 10000 counts as damaged too.
  if (in.status() != QDataStream::Ok || version != kFlatVersion || count < 1 || count > 9999) return false;
  printerName = name.toStdString();
  copies = count;
  return true;
}

QPageLayout PrintPageLayout(const LPrintSpec& spec) {
  QPageLayout layout = spec.GetPageLayout();
  // An empty store and damaged bytes both arrive here as an invalid layout.
  if (!layout.isValid())
    layout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                         QMarginsF(36, 36, 36, 36), QPageLayout::Point);
  return layout;
}

namespace {
// Rounds to the nearest whole point for values from 0 up: 523.6 gives 524 and 523.4 gives 523.
int Points(double v) { return int(v + 0.5); }
}

void GetPrintPageRect(const LPrintSpec& spec, Rect& page) {
  QRectF paint = PrintPageLayout(spec).paintRect(QPageLayout::Point);
  page = MakeRect(0, 0, Points(paint.width()), Points(paint.height()));
}

void GetPrintPaperRect(const LPrintSpec& spec, Rect& paper) {
  QPageLayout layout = PrintPageLayout(spec);
  QRectF full = layout.fullRect(QPageLayout::Point);
  QRectF paint = layout.paintRect(QPageLayout::Point);
  int left = Points(paint.left() - full.left());
  int top = Points(paint.top() - full.top());
  // A 595 by 842 sheet with margins of 36 runs from (-36, -36) to (559, 806). Taking the same
  // rounded margin from both edges keeps the paper's size at exactly the rounded full size.
  paper = MakeRect(-left, -top, Points(full.width()) - left, Points(full.height()) - top);
}
