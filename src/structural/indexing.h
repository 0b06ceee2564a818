// Bracket indexing A[I;J;...]: the selection an index list makes from an
// array, shared by indexing, indexed assignment and squad.
//
// An index list (eval/index_list.h) is a nested vector with one item per
// axis of A: the offset, from the list's own block, of a whole copy of the
// index array, or 0 for an elided axis. A nested array used as squad's left
// argument has the same layout, without elided items.
//
// The selection is read in two steps: `plan` checks the list against A
// and computes the result's shape; `validate` checks every index before
// anything is copied or stored, so that a failing index leaves everything
// as it was. The positions are then walked in row-major order of the
// result, the last axis fastest.
#pragma once

#include <cstdint>
#include <vector>

#include "core/system_variable_store.h"
#include "core/workspace.h"

namespace kova {

constexpr uint32_t max_index_rank = 63;

// One index position.
struct index_axis {
  uint32_t item = 0;    // offset of the index array from the list block; 0 elided
  uint8_t type = 0;     // the index array's type (0 elided)
  uint32_t count = 0;   // indices on this axis (the axis length when elided)
  uint32_t length = 0;  // A's length along the axis
  uint32_t stride = 0;  // elements of A per step along the axis
};

struct index_selection {
  uint32_t rank = 0;  // of A
  std::vector<index_axis> axes;
  uint32_t result_rank = 0;
  uint32_t result_shape[max_index_rank] = {};
  uint32_t count = 0;  // elements selected
  // A vector indexed by one integer array: the indices are read straight
  // from the list (`direct`); otherwise every axis's positions, as element
  // offsets into A, are in `offsets`.
  bool direct = false;
  std::vector<std::vector<uint32_t>> offsets;
};

// Checks the index list (block `list`) against the array A (block `a`):
// RANK ERROR for a scalar A, a list of rank 2 or more or a list whose
// length is not A's rank; SYSTEM LIMIT for a result of rank above 63;
// INDEX ERROR for a non-empty index array of characters, references or
// items; WS FULL for a result of 2^31 elements or more.
void plan_selection(index_selection& s, uint32_t list, uint32_t a, ws* w);

// Checks every index of a non-empty selection (INDEX ERROR out of range or
// negative, DOMAIN ERROR for a float that is not a whole number), raising
// the error the walk in row-major order would meet first, and prepares the
// positions.
void validate_selection(index_selection& s, uint32_t list, ws* w);

// The flat positions in A of the selected elements, in order: f(k, p) for
// the k-th element selected, at position p. `list` is the index list's
// current block (read for a direct selection).
template <class F>
void walk_selection(const index_selection& s, uint32_t list, ws* w, F&& f) {
  if (s.count == 0) return;
  if (s.direct) {
    const uint8_t* idx = w->at(list + s.axes[0].item);
    const uint32_t rank4 = rd16(idx + 10);
    const uint8_t* d = idx + 12 + rank4;
    const uint32_t origin = static_cast<uint32_t>(get_qio(w));
    const uint32_t count = s.count;
    for (uint32_t k = 0; k < count; ++k) f(k, static_cast<uint32_t>(rdi32(d + 4 * k)) - origin);
    return;
  }
  const uint32_t n = static_cast<uint32_t>(s.offsets.size());
  const std::vector<uint32_t>& last = s.offsets[n - 1];
  const uint32_t* lp = last.data();
  const uint32_t ln = static_cast<uint32_t>(last.size());
  if (n == 1) {
    for (uint32_t j = 0; j < ln; ++j) f(j, lp[j]);
    return;
  }
  uint32_t at[max_index_rank] = {};
  uint32_t k = 0;
  for (;;) {
    uint32_t base = 0;
    for (uint32_t a = 0; a + 1 < n; ++a) base += s.offsets[a][at[a]];
    for (uint32_t j = 0; j < ln; ++j) f(k + j, base + lp[j]);
    k += ln;
    uint32_t a = n - 1;
    for (;;) {
      if (a == 0) return;
      --a;
      if (++at[a] < s.offsets[a].size()) break;
      at[a] = 0;
    }
  }
}

// Pushes the elements of A (the array the cursor `a` walks) that the index
// list whose block offset is in the ws word `list_word` selects, as an
// owned entry on top of the value stack.
void index_select(argctl* a, uint32_t list_word, ws* w);

// Bracket indexing on the value stack: the array at sp, the index list
// below it. With an assignment arrow and a value below the list, indexed
// assignment instead (structural/indexed_assignment.h). The result (or, for
// an assignment, the value) is left in place of the entries. Returns the
// evaluator's reduce mode.
int xindex_common(ws* w);

}  // namespace kova
