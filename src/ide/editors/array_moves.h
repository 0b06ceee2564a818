// Row and column moves of the array editor: the grid moves its own display when a row or
// a column is dragged, and the working copy follows, so that the array matches what the
// grid shows.
#pragma once

#include "ide/editors/array_working_copy.h"

namespace kova::ide {

// Moves row (or column) `from` of the plane on view to `to`, the others between them
// closing up; both are grid numbers, the fixed rows (columns) counted. One undo step that
// holds the old copy and selects element `current` when undone. 0 when moved or when
// there is nothing to move; otherwise the message is shown, the copy is unchanged and no
// undo step is left.
int MoveGridLine(ArrayWorkingCopy& copy, bool column, int from, int to, long current);

}  // namespace kova::ide
