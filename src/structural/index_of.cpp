// Index-of and membership: both search one argument's elements for the
// other's (see structural/search.h for the strategies).
#include "structural/index_of.h"

#include <cstring>
#include <vector>

#include "core/cursors.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/values.h"
#include "structural/search.h"

namespace kova {

namespace {

const uint8_t* block_of(const argctl* c, ws* w) { return w->at(cursor_block(c, w)); }

}  // namespace

void iotad(uint8_t*, uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  noind(flags, call, w);
  const uint32_t rank4 = sub_rank4(block_of(&w->right, w));
  const uint64_t n = sub_count(block_of(&w->right, w));
  uint8_t* z = oprslt(static_cast<int32_t>(n), rank4, ty::integer, 0, w);
  std::memcpy(z, block_of(&w->right, w) + arr::shape, rank4);
  if (sub_rank4(block_of(&w->left, w)) != 4) ranker(w);
  uint32_t* out = reinterpret_cast<uint32_t*>(z + rank4);
  search_elements(elements_of(block_of(&w->left, w)), elements_of(block_of(&w->right, w)), out, false, w);
  const uint32_t io = static_cast<uint32_t>(index_origin(w));
  for (uint64_t i = 0; i < n; ++i) out[i] += io;
}

void membership(uint8_t*, uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  noind(flags, call, w);
  const uint32_t rank4 = sub_rank4(block_of(&w->left, w));
  const uint64_t n = sub_count(block_of(&w->left, w));
  uint8_t* z = oprslt_clean(static_cast<int32_t>(n), rank4, ty::boolean, 0, w);
  std::memcpy(z, block_of(&w->left, w) + arr::shape, rank4);
  if (n == 0) return;
  const elements searched = elements_of(block_of(&w->right, w));
  std::vector<uint32_t> found(n);
  search_elements(searched, elements_of(block_of(&w->left, w)), found.data(), true, w);
  uint8_t* bits = z + rank4;
  std::memset(bits, 0, data_size(ty::boolean, n));
  for (uint64_t i = 0; i < n; ++i)
    if (found[i] < searched.count) set_bit(static_cast<uint32_t>(i), bits);
}

}  // namespace kova
