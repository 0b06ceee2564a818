// The draw grid's painting: the scrolling cells, the selection's hilite, the heading rows
// and columns over them, the corner, the border and the editor's focus ring.
#include <algorithm>
#include <limits>

#include "platform/control_drawing.h"
#include "platform/fonts.h"
#include "platform/port.h"
#include "platform/quickdraw.h"
#include "platform/static_text.h"
#include "widgets/text/draw_grid.h"
#include "widgets/text/inplace_edit.h"
#include "widgets/controls/table_controls.h"

namespace {

// Coordinates are worked out in 64 bits and pinned rather than wrapped when they enter a 16-bit
// Rect: 40000 becomes 32767, so a far edge stays on its own side of the pane.
int16_t Clamp16(int64_t v) {
  return int16_t(std::clamp<int64_t>(v, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

// Takes its edges as left, top, right, bottom, while Rect is filled as top, left, bottom, right;
// keep the two orders apart when changing a caller.
Rect LocalRect(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  return Rect{Clamp16(top), Clamp16(left), Clamp16(bottom), Clamp16(right)};
}

constexpr RGBColor kGridGrey{0x8000, 0x8000, 0x8000};

// Cuts the current port's clip to a local rectangle for a scope.
class StLocalClip {
 public:
  // The port is remembered here, so the destructor puts the clip back on the same port even if
  // another has become current meanwhile. With no current port both ends do nothing.
  explicit StLocalClip(Rect const& local) : mPort(LPort::GetCurrent()) {
    if (mPort == nullptr) return;
    mSaved = mPort->GetClip();
    SPoint32 o = mPort->GetOrigin();
    // A port coordinate is the local one minus the origin: with an origin of 10, local 30 is port
    // 20. Intersecting with the saved clip means a scope can narrow the clip but not widen it.
    mPort->SetClip(mSaved.intersected(QRegion(ToQRect(local).translated(-o.h, -o.v))));
  }
  ~StLocalClip() {
    if (mPort != nullptr) mPort->SetClip(mSaved);
  }
  StLocalClip(StLocalClip const&) = delete;
  StLocalClip& operator=(StLocalClip const&) = delete;

 private:
  LPort* mPort;
  QRegion mSaved;
};

}  // namespace

Rect TDrawGrid::DrawingArea() { return TableVisibleArea(*this, *this, mBorderStyle == 1); }

void TDrawGrid::GetLocalCanvasRect(Rect& rect) {
  Rect area = DrawingArea();
  Rect revealed = CalcRevealedRect();
  SPoint32 offset = LocalToPortOffset();
  // The revealed rectangle comes in port coordinates and must be made local before it can meet the
  // drawing area. If the two do not overlap, the caller gets an empty rectangle.
  OffsetRect(revealed, -offset.h, -offset.v);
  if (!SectRect(area, revealed, rect)) rect = Rect{};
}

void TDrawGrid::ApplyForeAndBackColors() {
  RGBColor back = ConvertToMacColour(GetProperty_Color());
  RGBBackColor(&back);
  ForeColor(blackColor);
}

void TDrawGrid::DrawBackground() {
  Rect area;
  CalcLocalFrameRect(area);
  // The strips under visible scroll bars are left out, so filling the background does not paint
  // over the bars.
  if (ShowsVertBar()) area.right = Clamp16(int64_t(area.right) - GetBarWidth());
  if (ShowsHorizBar()) area.bottom = Clamp16(int64_t(area.bottom) - GetBarWidth());
  StColorState colours;
  StPenState pen;
  PenNormal();
  RGBColor colour = ConvertToMacColour(GetProperty_Color());
  RGBForeColor(&colour);
  PaintRect(area);
}

void TDrawGrid::Draw(QRegion const* region) {
  LTableView::Draw(region);
  // Fired after the inherited drawing is done, so whatever a handler paints lands on top of the
  // grid.
  EvtPaint();
}

void TDrawGrid::DrawSelf() {
  LPort* port = LPort::GetCurrent();
  if (port == nullptr) return;
  DrawBackground();
  Rect frame;
  CalcLocalFrameRect(frame);
  LTableGeometry* geometry = GetTableGeometry();
  SRect32 frame32 = GetImageFrameRect();
  const int32_t fixedWidth = WidthOfFixedCols(), fixedHeight = HeightOfFixedRows();
  const int64_t oh = mLocalOrigin.h, ov = mLocalOrigin.v;

  // Only the cells that meet the clip are drawn: the clip's box in image coordinates.
  QRect box = port->GetClip().boundingRect();
  SPoint32 porigin = port->GetOrigin();
  // The clip box is in port coordinates: adding the port origin makes it local, adding the grid's
  // local origin makes it image based. A box left of 10 with origins 5 and 100 gives 115.
  int64_t clipLeft = int64_t(box.left()) + porigin.h + oh, clipTop = int64_t(box.top()) + porigin.v + ov;
  int64_t clipRight = clipLeft + box.width(), clipBottom = clipTop + box.height();
  if (box.isEmpty()) return;

  // The first scrolling line is the one just past the headings, looked up from the frame's image
  // position plus the heading size. The floor of 1 keeps the index usable, since lines count from
  // 1.
  TableIndexT firstCol = std::max<TableIndexT>(1, geometry->GetColAt(ClampImage(int64_t(frame32.left) + fixedWidth)));
  TableIndexT firstRow = std::max<TableIndexT>(1, geometry->GetRowAt(ClampImage(int64_t(frame32.top) + fixedHeight)));
  TableIndexT firstDrawnCol = std::max(firstCol, geometry->GetColAt(ClampImage(clipLeft)));
  TableIndexT firstDrawnRow = std::max(firstRow, geometry->GetRowAt(ClampImage(clipTop)));

  // The scrolling cells.
  for (TableIndexT col = firstDrawnCol; col <= mCols; ++col) {
    int64_t left = geometry->GetColLeft(col), right = geometry->GetColLeft(col + 1);
    // The frame is compared in local coordinates and the clip in image ones. Columns run left to
    // right, so once one starts past either edge the rest do too.
    if (left - oh >= frame.right || left >= clipRight) break;
    for (TableIndexT row = firstDrawnRow; row <= mRows; ++row) {
      int64_t top = geometry->GetRowTop(row), bottom = geometry->GetRowTop(row + 1);
      if (top - ov >= frame.bottom || top >= clipBottom) break;
      DrawCell(STableCell(row, col), LocalRect(left - oh, top - ov, right - oh, bottom - ov));
    }
  }

  // The hilite inverts pixels, so it has to follow the fresh cells, and the headings come later so
  // that they cover whatever scrolled beneath them.
  HiliteSelection(IsActive(), true);
  FocusDraw();
  // Hiliting goes through FocusExposed, which can change focus and clip. Focus is therefore taken
  // again and the clip cut back to the box measured before the cells were drawn.
  port->SetClip(port->GetClip().intersected(box));

  // The heading rows at the frame's top, the heading columns at its left.
  for (TableIndexT row = 1; row <= TableIndexT(std::max(mFixedRows, 0)) && row <= mRows; ++row) {
    // A heading row is placed from the frame's top without the vertical scroll offset, while its
    // columns still subtract the horizontal one: it stays put vertically and scrolls sideways with
    // the cells.
    int64_t top = int64_t(frame.top) + geometry->GetRowTop(row), height = geometry->GetRowHeight(row);
    for (TableIndexT col = firstCol; col <= mCols; ++col) {
      int64_t left = geometry->GetColLeft(col) - oh;
      if (left >= frame.right) break;
      DrawCell(STableCell(row, col), LocalRect(left, top, left + geometry->GetColWidth(col), top + height));
    }
  }
  for (TableIndexT col = 1; col <= TableIndexT(std::max(mFixedCols, 0)) && col <= mCols; ++col) {
    int64_t left = int64_t(frame.left) + geometry->GetColLeft(col), width = geometry->GetColWidth(col);
    for (TableIndexT row = firstRow; row <= mRows; ++row) {
      int64_t top = geometry->GetRowTop(row) - ov;
      if (top >= frame.bottom) break;
      DrawCell(STableCell(row, col), LocalRect(left, top, left + width, top + geometry->GetRowHeight(row)));
    }
  }

  StColorState colours;
  StPenState pen;
  if (mFixedRows > 0 && mFixedCols > 0 && mRows > 0 && mCols > 0) {
    // The corner is painted as one block of the full heading width and height, not cell by cell.
    // Passing cell (1, 1) to DrawCellBorders gives the block a heading's edges.
    Rect corner = LocalRect(frame.left, frame.top, int64_t(frame.left) + fixedWidth, int64_t(frame.top) + fixedHeight);
    PenNormal();
    RGBColor fixed = ConvertToMacColour(mFixedColor);
    RGBForeColor(&fixed);
    PaintRect(corner);
    DrawCellBorders(STableCell(1, 1), corner);
  }
  if (mBorderStyle == 1) {
    PenNormal();
    RGBForeColor(&kGridGrey);
    FrameRect(frame);
  }
  if (EditingCell()) DrawFocusRing();
}

void TDrawGrid::DrawCell(STableCell const& cell, Rect const& localRect) {
  Rect frame;
  CalcLocalFrameRect(frame);
  Rect clip = DrawingArea();
  bool headingRow = cell.row <= TableIndexT(std::max(mFixedRows, 0));
  bool headingCol = cell.col <= TableIndexT(std::max(mFixedCols, 0));
  // Heading rows stay right of the heading columns and those below the heading rows: the
  // corner shows only what DrawSelf paints there.
  if (headingRow) clip.left = std::max<int16_t>(clip.left, Clamp16(int64_t(frame.left) + WidthOfFixedCols()));
  if (headingCol) clip.top = std::max<int16_t>(clip.top, Clamp16(int64_t(frame.top) + HeightOfFixedRows()));
  // Headings that fill the whole drawing area leave no room for this cell.
  if (EmptyRect(clip)) return;
  StLocalClip clipping(clip);
  StColorState colours;
  StPenState pen;
  if (headingRow || headingCol) {
    PenNormal();
    RGBColor fixed = ConvertToMacColour(mFixedColor);
    RGBForeColor(&fixed);
    PaintRect(localRect);
  }
  // The rectangle for the contents is measured from inside the border: with border style 1 and a
  // frame left of 10, a local left of 31 becomes 20.
  int32_t originH = frame.left + (mBorderStyle == 1 ? 1 : 0), originV = frame.top + (mBorderStyle == 1 ? 1 : 0);
  TRect relative{localRect.top - originV, localRect.left - originH, localRect.bottom - originV,
                 localRect.right - originH};
  // Contents are asked for by zero-based column, then row, whereas STableCell is one-based and
  // takes the row first. The borders follow, so the contents cannot cover the lines.
  DrawCellContents(int(cell.col) - 1, int(cell.row) - 1, relative, CellIsSelected(cell) ? gdSelected : 0);
  DrawCellBorders(cell, localRect);
}

void TDrawGrid::DrawCellContents(int col, int row, TRect const& rect, TGridDrawState) {
  AnsiString* text = CellText(STableCell(TableIndexT(row + 1), TableIndexT(col + 1)));
  if (text == nullptr || text->Length() == 0) return;
  StTextState textState;
  StColorState colours;
  TextTraitsRecord traits;
  mFont.MakeTextTraitsRecord(traits);
  UTextTraits::SetPortTextTraits(traits);
  // The dimmed colour is derived from the current text colour, so this must come after the font's
  // traits have been set on the port.
  if (!IsEnabled()) {
    RGBColor colour;
    GetForeColor(&colour);
    UTextDrawing::DimTextColor(colour);
    RGBForeColor(&colour);
  }
  Rect frame;
  CalcLocalFrameRect(frame);
  FontInfo info;
  GetFontInfo(&info);
  int64_t top = int64_t(rect.top) + frame.top, bottom = int64_t(rect.bottom) + frame.top;
  int64_t lineHeight = int64_t(info.ascent) + info.descent + info.leading;
  // The text is inset 8 pixels at the left and 3 at the right, and one line is centred vertically:
  // a 20-pixel cell with a 14-pixel line starts 3 pixels down.
  Rect box = LocalRect(int64_t(rect.left) + frame.left + 8, top + (bottom - top - lineHeight) / 2,
                       int64_t(rect.right) + frame.left - 3, bottom);
  UTextDrawing::DrawWithJustification(text->c_str(), text->Length(), box, traits.justification, false);
}

void TDrawGrid::DrawCellBorders(STableCell const& cell, Rect const& r) {
  if (mGridLineWidth <= 0) return;
  StPenState pen;
  StColorState colours;
  PenNormal();
  int16_t w = Clamp16(mGridLineWidth);
  PenSize(w, w);
  auto line = [](int h1, int v1, int h2, int v2) {
    MoveTo(Clamp16(h1), Clamp16(v1));
    LineTo(Clamp16(h2), Clamp16(v2));
  };
  if (!IsHeading(cell)) {
    RGBForeColor(&kGridGrey);
    // A body cell draws just its bottom and right edges, so neighbours share one line instead of
    // doubling it. For a cell from 0 to 20 that line is at 19.
    if (Has(goHorzLine)) line(r.left, r.bottom - 1, r.right - 1, r.bottom - 1);
    if (Has(goVertLine)) line(r.right - 1, r.top, r.right - 1, r.bottom - 1);
    return;
  }
  ForeColor(blackColor);
  if (Has(goFixedHorzLine)) line(r.left, r.bottom - 1, r.right - 1, r.bottom - 1);
  if (Has(goFixedVertLine)) line(r.right - 1, r.top, r.right - 1, r.bottom - 1);
  if (!mCtl3D) return;
  ForeColor(whiteColor);
  // The raised look puts white along the top and left and grey one pixel inside the black edges.
  // These lines stop at right - 2 and bottom - 2 to leave the black ones whole.
  if (Has(goFixedHorzLine)) line(r.left, r.top, r.right - 2, r.top);
  if (Has(goFixedVertLine)) line(r.left, r.top, r.left, r.bottom - 2);
  RGBForeColor(&kGridGrey);
  if (Has(goFixedHorzLine)) line(r.left, r.bottom - 2, r.right - 2, r.bottom - 2);
  if (Has(goFixedVertLine)) line(r.right - 2, r.top, r.right - 2, r.bottom - 2);
}

// ---------------------------------------------------------------------------------------
// Hiliting: an inversion (active) or an inverted outline (inactive), so that doing it
// twice restores the cell; never on the cell being edited.

void TDrawGrid::HiliteCell(STableCell const& cell, bool outline) {
  Rect r;
  if ((EditingCell() && cell == mEditCell) || !GetLocalCellRect(cell, r) || !FocusExposed()) return;
  StLocalClip clipping(DrawingArea());
  StColorState colours;
  StPenState pen;
  ApplyForeAndBackColors();
  PenNormal();
  if (!outline) {
    // Clearing the hilite mode makes the next InvertRect swap the background colour with the
    // system's hilite colour, which is why the grid's own background colour is set first.
    LMSetHiliteMode(0);
    InvertRect(r);
    return;
  }
  PenMode(patXor);
  // One pixel comes off the right and bottom to keep the outline clear of the grid lines: in a
  // cell from 0 to 20 it ends at 18, beside the line at 19.
  r.right = Clamp16(int64_t(r.right) - 1);
  r.bottom = Clamp16(int64_t(r.bottom) - 1);
  FrameRect(r);
}

// The flag goes unused, because one inversion serves both to put the hilite on and to take it off.
void TDrawGrid::HiliteCellActively(STableCell const& cell, bool) { HiliteCell(cell, false); }

void TDrawGrid::HiliteCellInactively(STableCell const& cell, bool) { HiliteCell(cell, true); }

void TDrawGrid::DrawFocusRing() {
  if (!IsValidCell(mEditCell)) return;
  SRect32 edit, view;
  if (!GetEditCellImageRect(mEditCell, edit)) return;
  CalcViewingImageRect(view);
  // The ring depends on the edit cell's top left corner alone: once that is scrolled out of view
  // no ring is drawn, even if part of the cell still shows.
  if (edit.left < view.left || edit.left >= view.right || edit.top < view.top || edit.top >= view.bottom) return;
  Rect local;
  ImageToLocalRect(edit, local);
  DrawThemeFocusRect(local, true);
}

void TDrawGrid::EnableSelf() {
  LTableView::EnableSelf();
  // DrawCellContents dims the text of a disabled grid, so a change of state needs a repaint.
  Refresh();
}

void TDrawGrid::DisableSelf() {
  LTableView::DisableSelf();
  Refresh();
}

void TDrawGrid::FontChanged() {
  // The canvas and the editor are each given the font, and either may not exist, hence the two
  // checks.
  if (TCanvas* canvas = Canvas) canvas->SetProperty_Font(mFont);
  if (mEditor != nullptr) mEditor->SetProperty_Font(mFont);
  Refresh();
}
