// Shared helpers of the grid tests: a shown form with a grid in it, the form points of its
// cells, keys and clicks through the layer's queue, and the texts of its cells.
#pragma once

#include <string>
#include <vector>

#include "pane_test_support.h"
#include "widgets/text/draw_grid.h"
#include "widgets/text/inplace_edit.h"

inline std::string S(AnsiString const& a) { return std::string(a.c_str(), size_t(a.Length())); }

template <class Grid>
class GridTest : public FormPaneTest {
 protected:
  void SetUp() override {
    FormPaneTest::SetUp();
    mGrid = Make<Grid>(10, 10);
    mGrid->SetFocus();
    Pixels();
  }
  void TearDown() override {
    delete mGrid;
    FormPaneTest::TearDown();
  }
  // The form point (dh, dv) from the top-left corner of where a table cell shows.
  Point At(TableIndexT row, TableIndexT col, int dh = 5, int dv = 5) {
    SRect32 frame = mGrid->GetImageFrameRect();
    int32_t l, t, r, b;
    mGrid->GetImageCellBounds(STableCell(row, col), l, t, r, b);
    // Headings show at the frame's top and left whatever the scroll position.
    if (row <= TableIndexT(int32_t(mGrid->FixedRows))) t += frame.top;
    if (col <= TableIndexT(int32_t(mGrid->FixedCols))) l += frame.left;
    SPoint32 image{l + dh, t + dv};
    Point local;
    mGrid->ImageToLocalPoint(image, local);
    mGrid->LocalToPortPoint(local);
    return local;
  }
  void Click(Point p, uint16_t modifiers = 0, std::vector<Point> path = {}) {
    std::vector<Point> global;
    for (Point q : path) global.push_back(GlobalOf(mForm, q.h, q.v));
    if (!global.empty()) UMousePolling::Script(global);
    Point where = GlobalOf(mForm, p.h, p.v);
    UEventQueue::PostMouseDown(where, modifiers);
    UEventQueue::PostMouseUp(global.empty() ? where : global.back(), modifiers);
    mApp->ProcessMessages();
    UMousePolling::ClearScript();
    gTestTicks += 600;  // the next click is no double click
  }
  void Key(uint8_t c, uint8_t keyCode = 0, uint16_t modifiers = 0) {
    UEventQueue::PostKey(keyDown, c, keyCode, modifiers);
    mApp->ProcessMessages();
  }
  void Type(std::string const& text) {
    for (char c : text) Key(uint8_t(c));
  }
  std::string Text(int col, int row) { return S(mGrid->GetEditText(col, row)); }
  void SetText(int col, int row, std::string const& text) { mGrid->SetEditText(col, row, AnsiString(text.c_str())); }
  TGridRect Sel() { return mGrid->Selection; }
  std::string EditorText() { return S(mGrid->GetInplaceEditor()->GetProperty_Text()); }
  // The pixel of a form point, after an update.
  QRgb PixelAt(Point p) { return Pixels().pixel(p.h, p.v) & 0xFFFFFF; }

  Grid* mGrid = nullptr;
};

inline TGridRect GR(int left, int top, int bottom, int right) { return TGridRect{left, top, bottom, right}; }

inline std::ostream& operator<<(std::ostream& os, TGridRect const& r) {
  return os << "(" << r.Left << ", " << r.Top << ", " << r.Bottom << ", " << r.Right << ")";
}
