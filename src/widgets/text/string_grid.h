// TStringGrid: the draw grid with two cell-indexed properties, Cells (a cell's text) and
// Objects (a pointer its owner attaches to a cell, never freed by the grid). Both take
// the column first and the row second, 0-based: Cells[column][row]. The accessors take
// the row first. Cells outside the table read as the empty text (or null) and ignore
// writes.
//
// Each subscript gives a small proxy of its own, so that two cells in one expression
// (`Cells[1][2] = Cells[3][4]`) do not disturb each other; a subscript that is neither
// read nor assigned does nothing.
#pragma once

#include "widgets/text/draw_grid.h"

class TStringGrid;

class PropertySGCellRows {
 public:
  PropertySGCellRows(TStringGrid* owner, int col, int row = 0) : mOwner(owner), mCol(col), mRow(row) {}
  PropertySGCellRows(PropertySGCellRows const&) = default;
  PropertySGCellRows operator[](int row) const { return PropertySGCellRows(mOwner, mCol, row); }
  operator AnsiString const&() const;
  AnsiString const& operator=(AnsiString const& text);
  AnsiString const& operator=(PropertySGCellRows const& other);
  char const* c_str() const;

 private:
  TStringGrid* mOwner;
  int mCol;
  int mRow;
};

class PropertySGCells {
 public:
  explicit PropertySGCells(TStringGrid* owner) : mOwner(owner) {}
  PropertySGCells(PropertySGCells const&) = delete;
  PropertySGCells& operator=(PropertySGCells const&) = delete;
  PropertySGCellRows operator[](int col) const { return PropertySGCellRows(mOwner, col); }

 private:
  TStringGrid* mOwner;
};

class PropertySGObjectRows {
 public:
  PropertySGObjectRows(TStringGrid* owner, int col, int row = 0) : mOwner(owner), mCol(col), mRow(row) {}
  PropertySGObjectRows(PropertySGObjectRows const&) = default;
  PropertySGObjectRows operator[](int row) const { return PropertySGObjectRows(mOwner, mCol, row); }
  operator TObject*() const;
  TObject* operator=(TObject* object);
  TObject* operator=(PropertySGObjectRows const& other);

 private:
  TStringGrid* mOwner;
  int mCol;
  int mRow;
};

class PropertySGObjects {
 public:
  explicit PropertySGObjects(TStringGrid* owner) : mOwner(owner) {}
  PropertySGObjects(PropertySGObjects const&) = delete;
  PropertySGObjects& operator=(PropertySGObjects const&) = delete;
  PropertySGObjectRows operator[](int col) const { return PropertySGObjectRows(mOwner, col); }

 private:
  TStringGrid* mOwner;
};

class TStringGrid : public TDrawGrid {
 public:
  explicit TStringGrid(TComponent* owner);
  ~TStringGrid() override;

  PropertySGCells Cells{this};
  PropertySGObjects Objects{this};

  // A reference to the cell's own text, or to the empty text for a cell that does not exist.
  virtual AnsiString const& GetProperty_Cells(int row, int col);
  // Stores the text in the cell (the cell keeps its string object), redraws the cell, and
  // gives the editor the text too when that cell is being edited. No event.
  virtual AnsiString const& SetProperty_Cells(int row, int col, AnsiString const& text);
  virtual TObject* GetProperty_Objects(int row, int col);
  // Stores the pointer; no redraw.
  virtual TObject* SetProperty_Objects(int row, int col, TObject* object);

 private:
  AnsiString mEmptyText;
};

inline PropertySGCellRows::operator AnsiString const&() const { return mOwner->GetProperty_Cells(mRow, mCol); }
inline AnsiString const& PropertySGCellRows::operator=(AnsiString const& text) {
  return mOwner->SetProperty_Cells(mRow, mCol, text);
}
inline AnsiString const& PropertySGCellRows::operator=(PropertySGCellRows const& other) {
  AnsiString text = other.mOwner->GetProperty_Cells(other.mRow, other.mCol);
  mOwner->SetProperty_Cells(mRow, mCol, text);
  return mOwner->GetProperty_Cells(mRow, mCol);
}
inline char const* PropertySGCellRows::c_str() const { return mOwner->GetProperty_Cells(mRow, mCol).c_str(); }
inline PropertySGObjectRows::operator TObject*() const { return mOwner->GetProperty_Objects(mRow, mCol); }
inline TObject* PropertySGObjectRows::operator=(TObject* object) {
  return mOwner->SetProperty_Objects(mRow, mCol, object);
}
inline TObject* PropertySGObjectRows::operator=(PropertySGObjectRows const& other) {
  return mOwner->SetProperty_Objects(mRow, mCol, other.mOwner->GetProperty_Objects(other.mRow, other.mCol));
}
