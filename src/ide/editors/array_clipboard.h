// The array editor's clipboard and imports: the selected cells go onto the clipboard as
// an array (with its tab-separated text), and an array from the clipboard or read from a
// comma-separated, tab-separated or SYLK file is placed into the working copy at the
// selected cell, a vector or matrix growing when the array does not fit.
#pragma once

#include <cstdint>

#include "files/interchange.h"
#include "ide/editors/array_working_copy.h"

namespace kova::ide {

// The copied block of the cells from (r0, c0) to (r1, c1) of the plane on view, array
// rows and columns: a float matrix of a boolean, integer or float copy, a nested matrix
// holding copies of the items of a nested one. 0; `wcode::unsupported` for any other
// type (nothing is copied); `wcode::no_memory` after its message.
int MakeCopiedBlock(ArrayWorkingCopy& copy, uint32_t r0, uint32_t r1, uint32_t c0, uint32_t c1, array_image& block);

// What placing an array did.
struct PlacedArray {
  uint32_t rows = 0, cols = 0;  // the source's rows and columns
  long start = 0;               // the linear index of the start cell
  bool regrid = false;          // the copy grew, turned nested or was given back: the grid is made again
};
// Places `source` (a whole array block) with its first element at array row `row`,
// column `col` of the plane on view, as one undo step. 0 when placed; otherwise the
// message was shown and the copy is as it was before.
int PlaceArray(ArrayWorkingCopy& copy, const uint8_t* source, uint32_t row, uint32_t col, PlacedArray& placed);

// The format codes of the import dialog's filter entries (1-based): comma-separated,
// tab-separated, else SYLK.
int ImportCodeForFilter(int filterIndex);

}  // namespace kova::ide
