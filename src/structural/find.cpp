// Find (where a pattern array begins in another) and without (the elements
// of a vector that are not in another array).
#include "structural/find.h"

#include <cstring>
#include <vector>

#include "core/attention.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/values.h"
#include "structural/search.h"

namespace kova {

namespace {

// Below these sizes a plain scan finds a character pattern faster than a
// shift table does.
constexpr uint64_t shift_min_pattern = 3;
constexpr uint64_t shift_min_text = 101;

bool is_text(uint8_t t) { return t == ty::character || t == ty::object_ref; }

// Pattern element i against element j of the array searched; a nested
// pattern is only searched for in a nested array.
bool element_equal(const elements& l, uint64_t i, const elements& r, uint64_t j, const tolerance& t, ws* w) {
  if (r.type == ty::nested) {
    const uint8_t* item = sub_item(r.block, j);
    if (l.type == ty::nested) {
      w->depth_budget = fr::depth_start;
      return check_match(sub_item(l.block, i), item, w) != 0;
    }
    if (!is_simple_scalar(item)) return false;
    return simple_equal(l, i, {item, sub_type(item), sub_data(item), 1}, 0, t);
  }
  return simple_equal(l, i, r, j, t);
}

// Every occurrence of the character pattern p (k characters) in the text
// s (n characters, n >= k), overlapping ones included.
void find_text(const uint8_t* p, uint64_t k, const uint8_t* s, uint64_t n, uint8_t* bits, ws* w) {
  if (k < shift_min_pattern || n < shift_min_text) {
    for (uint64_t at = 0; at + k <= n; ++at)
      if (s[at] == p[0] && std::memcmp(s + at + 1, p + 1, k - 1) == 0) set_bit(static_cast<uint32_t>(at), bits);
    return;
  }
  uint64_t shift[256];
  for (uint64_t& v : shift) v = k;
  for (uint64_t i = 0; i + 1 < k; ++i) shift[p[i]] = k - 1 - i;
  uint64_t polls = 0;
  for (uint64_t end = k - 1; end < n;) {
    uint64_t j = k;
    while (j > 0 && s[end - (k - j)] == p[j - 1]) --j;
    if (j == 0) {
      set_bit(static_cast<uint32_t>(end + 1 - k), bits);
      ++end;
    } else {
      end += shift[s[end]];
    }
    if (++polls % 65536 == 0) check_attention(w);
  }
}

// Every window of R (shape rs, rank r) where the pattern (shape ps, padded
// to rank r with leading 1s) matches element by element.
void find_general(const elements& l, const std::vector<uint64_t>& ps, const elements& r, const std::vector<uint64_t>& rs,
                  uint8_t* bits, ws* w) {
  const size_t rank = rs.size();
  std::vector<uint64_t> stride(rank, 1);
  for (size_t a = rank; a-- > 1;) stride[a - 1] = stride[a] * rs[a];
  // Where each pattern element lies from the window's first element.
  std::vector<uint64_t> offset(l.count);
  {
    std::vector<uint64_t> at(rank, 0);
    uint64_t off = 0;
    for (uint64_t e = 0; e < l.count; ++e) {
      offset[e] = off;
      for (size_t a = rank; a-- > 0;) {
        off += stride[a];
        if (++at[a] < ps[a]) break;
        off -= ps[a] * stride[a];
        at[a] = 0;
      }
    }
  }
  const tolerance t(w);
  std::vector<uint64_t> pos(rank, 0);
  uint64_t base = 0;
  for (;;) {
    check_attention(w);
    uint64_t e = 0;
    while (e < l.count && element_equal(l, e, r, base + offset[e], t, w)) ++e;
    if (e == l.count) set_bit(static_cast<uint32_t>(base), bits);
    size_t a = rank;
    while (a-- > 0) {
      base += stride[a];
      if (++pos[a] + ps[a] <= rs[a]) break;
      base -= pos[a] * stride[a];
      pos[a] = 0;
    }
    if (a == static_cast<size_t>(-1)) return;
  }
}

}  // namespace

void findd(uint8_t*, uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  noind(flags, call, w);
  const uint32_t rank4 = sub_rank4(cursor_array(&w->right, w));
  if (rank4 == 0) {
    w->depth_budget = fr::depth_start;
    const bool same = check_match(cursor_array(&w->left, w), cursor_array(&w->right, w), w) != 0;
    uint8_t* z = oprslt(1, 0, ty::boolean, 0, w);
    wr32(z, same ? 0x80000000u : 0);
    return;
  }
  const uint64_t n = sub_count(cursor_array(&w->right, w));
  uint8_t* z = oprslt_clean(static_cast<int32_t>(n), rank4, ty::boolean, 0, w);
  std::memcpy(z, cursor_array(&w->right, w) + arr::shape, rank4);
  uint8_t* bits = z + rank4;
  std::memset(bits, 0, data_size(ty::boolean, n));
  const elements l = elements_of(cursor_array(&w->left, w));
  const elements r = elements_of(cursor_array(&w->right, w));
  const uint32_t lrank = sub_rank4(l.block) / 4, rank = rank4 / 4;
  if (l.count == 0 || lrank > rank) return;
  if (r.type != ty::nested && (l.type == ty::nested || (l.type == ty::character) != (r.type == ty::character))) return;
  std::vector<uint64_t> ps(rank, 1), rs(rank);
  for (uint32_t a = 0; a < rank; ++a) rs[a] = rd32(r.block + arr::shape + 4 * a);
  for (uint32_t a = 0; a < lrank; ++a) ps[rank - lrank + a] = rd32(l.block + arr::shape + 4 * a);
  for (uint32_t a = 0; a < rank; ++a)
    if (rs[a] < ps[a]) return;
  if (l.type == ty::character && r.type == ty::character && rank == 1)
    return find_text(l.data, l.count, r.data, r.count, bits, w);
  find_general(l, ps, r, rs, bits, w);
}

void zisa_vector(ws* w) {
  const uint32_t lb = cursor_block(&w->left, w);
  const uint32_t rank4 = arr_rank4(w, lb);
  if (rank4 > 4) domner(w);
  const uint8_t type = arr_type(w, lb);
  const uint64_t count = arr_count(w, lb);
  const uint64_t head = arr::shape + rank4;
  const uint64_t bytes = type == ty::nested ? blk_length(w, lb) - head : data_size(type, count);
  const uint32_t extra = type == ty::nested ? static_cast<uint32_t>(bytes - 4 * count) : 0;
  uint8_t* z = oprslt(static_cast<int32_t>(count), 4, type, extra, w);
  wr32(z, static_cast<uint32_t>(count));
  const uint8_t* from = w->at(cursor_block(&w->left, w)) + head;
  std::memcpy(z + 4, from, bytes);
  if (type == ty::nested && rank4 == 0) {
    // The slots now lie one shape word further from the block's start.
    for (uint64_t i = 0; i < count; ++i) wr32(z + 4 + 4 * i, rd32(z + 4 + 4 * i) + 4);
  }
}

void without(uint8_t*, uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  noind(flags, call, w);
  if (w->exec_flags & exb::selective) domner(w);
  if (sub_rank4(cursor_array(&w->left, w)) > 4) ranker(w);
  const elements l = elements_of(cursor_array(&w->left, w));
  const elements r = elements_of(cursor_array(&w->right, w));
  const bool unlike = l.type != r.type && ((is_text(l.type) && r.type != ty::nested) ||
                                           (is_text(r.type) && l.type != ty::nested));
  if (l.count == 0 || r.count == 0 || unlike) return zisa_vector(w);
  check_attention(w);
  std::vector<uint32_t> found(l.count);
  search_elements(r, l, found.data(), true, w);
  uint64_t kept = 0;
  for (uint32_t f : found) kept += f == r.count;

  const uint8_t type = l.type;
  if (type == ty::nested) gcol(w);
  uint8_t* z = oprslt(static_cast<int32_t>(kept), 4, type, 0, w);
  wr32(z, static_cast<uint32_t>(kept));
  uint8_t* out = z + 4;
  const elements src = elements_of(cursor_array(&w->left, w));
  if (type == ty::boolean) std::memset(out, 0, data_size(type, kept));
  const uint32_t size = type == ty::boolean ? 0 : elem_size(type);
  uint64_t k = 0;
  for (uint64_t i = 0; i < src.count; ++i) {
    if (found[i] != r.count) continue;
    if (type == ty::boolean) {
      if (bit_at(src.data, i)) set_bit(static_cast<uint32_t>(k), out);
    } else if (type == ty::nested) {
      // The item's offset in the left argument; the items are copied in below.
      wr32(out + 4 * k, rd32(src.data + 4 * i));
    } else {
      std::memcpy(out + size * k, src.data + size * i, size);
    }
    ++k;
  }
  if (type == ty::nested) copy_left_arrays(w);
}

}  // namespace kova
