// The Insert.. and Delete.. buttons of the array editor: whole rows or columns of a
// scalar, vector or matrix put in before or after the grid's selection, or taken out from
// it, as many as the dialog says (a deletion no further than the grid's last row or
// column). Each change is one undo step holding the whole previous working copy.
#pragma once

#include "ide/editors/array_grid.h"
#include "ide/editors/array_working_copy.h"
#include "widgets/text/draw_grid.h"

namespace kova::ide {

// What the grid shows of the selection: its rectangle, the fixed rows and columns and the
// row and column counts (the headers included).
struct GridPlace {
  TGridRect selection{};
  int fixedRows = 0, fixedCols = 0;
  int rowCount = 0, colCount = 0;
};

GridPlace PlaceOf(VArrayGrid* grid);  // all 0 without a grid

struct InsertPlan {
  int atRow = 0, nRows = 0, atCol = 0, nCols = 0;
};
// `count` rows (or columns) before the selection's first row (column), or after it.
InsertPlan PlanInsert(const GridPlace& grid, int count, bool columns, bool after);

struct DeletePlan {
  int start = 0, count = 0;
  bool columns = false;
};
// From the selection's first row (column), `count` of them at most up to the last.
DeletePlan PlanDelete(const GridPlace& grid, int count, bool columns);
// The grid cell that is current after `plan`: the row (column) at its start, or the last
// one when the start now lies beyond it, in the selection's first column (row). `after`
// has the grid's counts of the new layout.
void CellAfterDelete(const DeletePlan& plan, const GridPlace& before, const GridPlace& after, long& row, long& col);

// The change itself: an undo record of the whole copy (current cell `selected`), then the
// insertion or deletion; a failed one takes its record off again. The code of the change,
// or −1 when the record could not be made ("Error creating undo record": nothing changed).
int InsertIntoWorkingCopy(ArrayWorkingCopy& copy, const InsertPlan& plan, long selected);
int DeleteFromWorkingCopy(ArrayWorkingCopy& copy, const DeletePlan& plan, long selected);

}  // namespace kova::ide
