// Restructuring the array editor's working copy: a new array of the type, rank and shape
// the array dialog answers, built in one block from the old one. Its elements are filled
// (blanks, zeros, empty texts or null references), or carried over by position as take
// does (the shapes aligned at their last axes) or as reshape does (the ravel repeated),
// each old element converted to the new type. The old copy goes on the undo stack.
#pragma once

#include <cstdint>

#include "ide/editors/array_working_copy.h"

namespace kova::ide {

namespace restructure {
// The type list of the array dialog.
constexpr int character = 0, numeric = 1, nested = 2, object_ref = 3;
// Its fill list: every element filled, the old ravel taken, the old ravel repeated.
constexpr int all_fill = 0, take = 1, reshape = 2;
}  // namespace restructure

struct RestructureChoice {
  int type = restructure::numeric;
  int rank = 0;
  uint32_t shape[max_edit_rank] = {};  // the first `rank` are the new shape
  int fill = restructure::take;
};

// The type code of the new array for an old array of type `oldType`.
uint8_t RestructuredType(uint8_t oldType, const RestructureChoice& choice);

// The new array in a block of its own (from calloc; the caller owns it), built from the
// working copy `copy`; null when its size cannot be represented or allocated. The bytes
// allocated go to `allocated`: a nested result's length word counts only those its items
// use (a filled element of a float array's result is shorter than its share).
uint8_t* BuildRestructured(const ArrayWorkingCopy& copy, const RestructureChoice& choice,
                           uint32_t* allocated = nullptr);

// The whole change: the new array becomes the working copy, marked modified, with the
// old one on the undo stack (a failure to record it is reported there and the change goes
// on). False after "Cannot allocate memory for new array": nothing changed.
bool RestructureWorkingCopy(ArrayWorkingCopy& copy, const RestructureChoice& choice);

}  // namespace kova::ide
