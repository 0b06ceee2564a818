// Index-of and membership: both search one argument's elements for the
// other's (see structural/search.h for the strategies).
#include "structural/index_of.h"

#include <cstring>
#include <vector>

#include "core/system_variable_store.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/values.h"
#include "structural/search.h"

namespace kova {

namespace {

// A result of `type` in the shape of the cursor's array; returns its data.
uint8_t* result_shaped_like(const argctl* c, uint8_t type, ws* w) {
  const uint32_t rank4 = sub_rank4(cursor_array(c, w));
  const uint64_t n = sub_count(cursor_array(c, w));
  uint8_t* z = oprslt(static_cast<int32_t>(n), rank4, type, 0, w);
  // The shape is copied through a freshly fetched pointer, because making the result may move the
  // blocks. Rank4 counts four bytes per axis, so a matrix has 8 and its data starts 8 bytes past
  // the shape.
  std::memcpy(z, cursor_array(c, w) + arr::shape, rank4);
  return z + rank4;
}

}  // namespace

void iotad(uint8_t*, uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  noind(flags, call, w);
  uint32_t* out = reinterpret_cast<uint32_t*>(result_shaped_like(&w->right, ty::integer, w));
  // Only a vector passes: a scalar gives 0 here and a matrix 8.
  if (sub_rank4(cursor_array(&w->left, w)) != 4) ranker(w);
  const uint64_t n = sub_count(cursor_array(&w->right, w));
  search_elements(elements_of(cursor_array(&w->left, w)), elements_of(cursor_array(&w->right, w)), out, false, w);
  const uint32_t io = static_cast<uint32_t>(get_qio(w));
  // Positions come back counted from 0, so with an index origin of 1 a match on the first element
  // becomes 1.
  for (uint64_t i = 0; i < n; ++i) out[i] += io;
}

void membership(uint8_t*, uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  noind(flags, call, w);
  uint8_t* bits = result_shaped_like(&w->left, ty::boolean, w);
  const uint64_t n = sub_count(cursor_array(&w->left, w));
  if (n == 0) return;
  const elements searched = elements_of(cursor_array(&w->right, w));
  std::vector<uint32_t> found(n);
  search_elements(searched, elements_of(cursor_array(&w->left, w)), found.data(), true, w);
  // The loop below only sets bits, so the misses must already be 0.
  std::memset(bits, 0, data_size(ty::boolean, n));
  // A position below the count is a match: with 3 elements searched, 0 to 2 set the bit.
  for (uint64_t i = 0; i < n; ++i)
    if (found[i] < searched.count) set_bit(static_cast<uint32_t>(i), bits);
}

}  // namespace kova
