// Catenate and laminate.
#include "structural/catenate.h"

#include <algorithm>
#include <cstring>

#include "core/attention.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/movement.h"
#include "core/primitive_flags.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "scalar/pervasion.h"

namespace kova {

namespace {

constexpr char unit[] = "aplsrho";
constexpr int left_share_line = 6945;    // the left's share completed the result
constexpr int left_convert_line = 6964;  // ... while being converted
constexpr int single_line = 7047;        // a repeated element did not complete the result
constexpr uint32_t max_rank = 63;
constexpr uint64_t max_elements = 0x7fffffff;  // also the longest axis
constexpr uint32_t poll_every = 1024;          // rows, or items, between attention polls

// A shape buffer of the header: rank × 4 at byte 2, the lengths from byte 4.
struct shape_buf {
  uint8_t* p;
  uint32_t rank() const { return rd16(p + 2) / 4u; }
  uint32_t operator[](uint32_t i) const { return rd32(p + 4 + 4 * i); }
  void set(uint32_t i, uint32_t v) { wr32(p + 4 + 4 * i, v); }
  void set_rank(uint32_t r) { wr16(p + 2, static_cast<uint16_t>(4 * r)); }
  void load(const ws* w, uint32_t block) {
    set_rank(arr_rank(w, block));
    std::memcpy(p + 4, w->at(block + arr::shape), arr_rank4(w, block));
  }
  void copy(const shape_buf& from) { std::memmove(p + 2, from.p + 2, 2 + 4 * from.rank()); }
  // A new axis of length 1 at position a.
  void insert(uint32_t a) {
    const uint32_t r = rank();
    std::memmove(p + 8 + 4 * a, p + 4 + 4 * a, 4 * (r - a));
    set(a, 1);
    set_rank(r + 1);
  }
};
// The header words that address the result's and the arguments' buffers.
constexpr uint32_t result_buf = 1, left_buf = 2, right_buf = 3;
shape_buf buffer(uint32_t which, ws* w) { return {w->at(w->work_bufs[which])}; }

// Element count of a shape: 0 when a length is 0, WS FULL beyond 2^31 - 1.
uint32_t shape_count(const shape_buf& s, ws* w) {
  uint64_t n = 1;
  bool zero = false;
  for (uint32_t i = 0; i < s.rank(); ++i) {
    zero = zero || s[i] == 0;
    n = std::min(n * s[i], max_elements + 1);
  }
  if (zero) return 0;
  if (n > max_elements) xwsfll(w);
  return static_cast<uint32_t>(n);
}

// Character with character, reference with reference; characters or
// references with anything else are mixed; numbers widen.
uint8_t joined_type(uint8_t l, uint8_t r) {
  if (l == r) return l;
  if (l == ty::character || r == ty::character || l == ty::object_ref || r == ty::object_ref) return ty::nested;
  return std::max(l, r);
}

// n copies of one bit from bit `to` of packed words; the other bits of
// the words are kept.
void fill_bits(uint8_t* dst, uint64_t to, bool bit, uint64_t n) {
  const uint8_t byte = bit ? 0xff : 0;
  const uint8_t word[4] = {byte, byte, byte, byte};
  const uint64_t head = std::min<uint64_t>(n, (32 - to % 32) % 32);
  copy_bits(dst, to, word, 0, head);
  to += head;
  n -= head;
  std::memset(dst + 4 * (to / 32), byte, 4 * (n / 32));
  copy_bits(dst, to + n - n % 32, word, 0, n % 32);
}

// Moves the shares of both arguments into the result.
struct filler {
  ws* w;
  uint32_t res;
  uint8_t type;
  uint64_t bit_to = 0;          // next bit of a boolean result
  uint64_t bit_at[2] = {0, 0};  // next bit of the left and the right argument

  argctl& side(bool left) { return left ? w->left : w->right; }

  // `n` elements of one argument (a single element repeats) as the next
  // elements of the result; returns the mover's status (4: the result is
  // complete).
  uint32_t share(bool left, uint32_t n) {
    argctl& s = side(left);
    argctl& z = w->rslt;
    if (n == 0) return 0;
    if (type == ty::boolean) {
      const uint8_t* data = w->at(cursor_block(&s, w) + s.first_off);
      uint8_t* out = w->at(arr_data(w, res));
      if (s.stride == 0) {
        fill_bits(out, bit_to, rd32(data) >> 31, n);
      } else {
        copy_bits(out, bit_to, data, bit_at[left ? 0 : 1], n);
        bit_at[left ? 0 : 1] += n;
      }
      bit_to += n;
      return 0;
    }
    if (s.type == ty::nested && type == ty::nested) {
      cat_nest_copy(n, &s, w);
      return z.count == 0 ? 4 : 0;
    }
    uint32_t work;
    if (s.type != type || s.stride == 0) return movez(n, work, &s, w);
    const uint64_t bytes = uint64_t{n} * s.stride;
    std::memcpy(w->at(res + z.next), w->at(cursor_block(&s, w) + s.next), bytes);
    z.next += static_cast<uint32_t>(bytes);
    s.next += static_cast<uint32_t>(bytes);
    z.count -= n;
    return z.count == 0 ? 4 : 0;
  }
};

// L,R for vectors and scalars of one type with neither bits nor items:
// the two data areas one after the other.
void join_vectors(ws* w) {
  const argctl& l = w->left;
  const argctl& r = w->right;
  const uint64_t n = uint64_t{l.count} + r.count;
  if (n > max_elements) xwsfll(w);
  const uint8_t t = l.type;
  uint8_t* z = oprslt_clean(static_cast<int32_t>(n), 4, t, 0, w);
  wr32(z, static_cast<uint32_t>(n));
  const uint64_t size = elem_size(t);
  uint8_t* d = z + 4;
  std::memcpy(d, w->at(arr_data(w, cursor_block(&l, w))), l.count * size);
  std::memcpy(d + l.count * size, w->at(arr_data(w, cursor_block(&r, w))), r.count * size);
  const uint64_t used = n * size;
  std::memset(d + used, 0, ((used + 3) & ~uint64_t{3}) - used);
}

}  // namespace

uint32_t catalc(uint8_t type, ws* w) {
  const shape_buf z = buffer(result_buf, w);
  const uint32_t count = shape_count(z, w);
  if (type == ty::nested) gcol(w);
  uint8_t* s = oprslt(static_cast<int32_t>(count), 4 * z.rank(), type, 0, w);
  std::memcpy(s, z.p + 4, 4 * z.rank());
  if (type == ty::nested) open_nested_build(w);
  return 4 * z.rank();
}

void cat_nest_copy(uint32_t count, argctl* source, ws* w) {
  argctl& s = *source;
  argctl& z = w->rslt;
  const uint32_t res = cursor_block(&z, w);
  for (uint32_t i = 0; i < count; ++i) {
    if (i % poll_every == poll_every - 1) check_attention(w);
    const uint32_t b = cursor_block(&s, w);
    const uint32_t item = b + rd32(w->at(b + s.next));
    const uint32_t length = blk_length(w, item);
    if (uint64_t{w->nest_low} + length + fr::copy_reserve > w->nest_high) xwsfll(w);
    wr32(w->at(res + z.next), z.bits_word);
    std::memmove(w->at(res + z.bits_word), w->at(item), length);
    z.bits_word += length;
    w->nest_low += length;
    z.next += 4;
    z.count -= 1;
    s.next += s.stride;
  }
}

void catd(uint8_t*, uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  if (w->exec_flags & exb::selective) check_not_model(w);
  argctl& l = w->left;
  argctl& r = w->right;
  const uint32_t lrank = arr_rank(w, cursor_block(&l, w));
  const uint32_t rrank = arr_rank(w, cursor_block(&r, w));
  const bool via_derived = flags & opf::via_derived;
  const bool entry_axis = !via_derived && rd16(w->at(call + call_entry::axis)) != 0;
  if (l.type == r.type && l.type != ty::boolean && l.type != ty::nested && lrank <= 1 && rrank <= 1 && !via_derived &&
      !entry_axis)
    return join_vectors(w);

  shape_buf zs = buffer(result_buf, w), ls = buffer(left_buf, w), rs = buffer(right_buf, w);
  ls.load(w, cursor_block(&l, w));
  rs.load(w, cursor_block(&r, w));

  // The axis A (origin 0); for a laminate, the position of the new axis.
  bool has_axis = false, laminate = false;
  uint32_t a = 0;
  if (via_derived) {
    const uint32_t list = rd32(w->at(call + call_entry::axis_list));
    if (list != 0) {
      const uint32_t at = call - call_entry::derived_back + list;
      if (rd32(w->at(at)) != 1) axis_error(w);
      a = rd32(w->at(at + 4)) - 1;
      has_axis = true;
    }
  } else if (entry_axis) {
    has_axis = true;
    laminate = *w->at(call + call_entry::fraction) != 0;
    a = *w->at(call + call_entry::axis) - (laminate ? 0u : 1u);
  }
  const uint32_t high = std::max(lrank, rrank);
  if (high == 0) {
    if (has_axis && (!laminate || a != 0)) axis_error(w);
    laminate = true;
    a = 0;
  } else if (!has_axis) {
    a = (flags & opf::first_axis) ? 0 : high - 1;
  } else if (laminate ? a > high : a >= high) {
    axis_error(w);
  }

  if (laminate) {
    if (lrank != 0 && rrank != 0) {
      if (lrank != rrank) ranker(w);
      for (uint32_t i = 0; i < lrank; ++i)
        if (ls[i] != rs[i]) lener(w);
    }
    if (high + 1 > max_rank) limit_error(w);
    if (lrank != 0) ls.insert(a);
    if (rrank != 0) rs.insert(a);
  }

  // The result shape, and what each side gives along the axis.
  const uint32_t lr = ls.rank(), rr = rs.rank();
  uint64_t lalong = 1, ralong = 1;
  if (lr == 0 && rr == 0) {
    zs.set_rank(1);
    zs.set(0, 2);
  } else if (lr == 0 || rr == 0 || lr == rr + 1 || rr == lr + 1) {
    const shape_buf& hi = lr > rr ? ls : rs;
    const shape_buf& lo = lr > rr ? rs : ls;
    if (lo.rank() != 0)
      for (uint32_t i = 0, j = 0; i < hi.rank(); ++i)
        if (i != a && hi[i] != lo[j++]) lener(w);
    (lr > rr ? lalong : ralong) = hi[a];
    zs.copy(hi);
  } else if (lr == rr) {
    for (uint32_t i = 0; i < lr; ++i)
      if (i != a && ls[i] != rs[i]) lener(w);
    lalong = ls[a];
    ralong = rs[a];
    zs.copy(ls);
  } else {
    ranker(w);
  }
  if (lr + rr != 0) {
    if (lalong + ralong > max_elements) xwsfll(w);
    zs.set(a, static_cast<uint32_t>(lalong + ralong));
  }
  // Rows are the lengths before the axis; a cell is one element along it.
  uint64_t rows = 1, cell = 1;
  for (uint32_t i = 0; i < a; ++i) rows *= zs[i];
  for (uint32_t i = a + 1; i < zs.rank(); ++i) cell *= zs[i];

  // The type; an empty mixed result takes its prototype from the left, so
  // that it is simple when the left is.
  const bool left_none = lalong == 0, right_none = ralong == 0;
  uint8_t type = left_none ? r.type : right_none ? l.type : joined_type(l.type, r.type);
  const uint32_t count = shape_count(zs, w);
  argctl& proto = left_none ? r : l;
  if (count == 0 && type == ty::nested && proto.type != ty::nested) type = proto.type;

  catalc(type, w);
  const uint32_t res = read_entry(w, w->sp).value;
  if (count == 0) {
    if (type == ty::nested) {
      close_nested_build(w);
      copy_sub_common(proto.slot, w);
    }
    return;
  }
  rewind_cursor(&l);
  rewind_cursor(&r);
  filler f{w, res, type};
  // The bits after the last element are 0.
  if (type == ty::boolean) wr32(w->at(arr_data(w, res)) + 4 * ((count - 1) / 32), 0);
  if (left_none || right_none) {
    argctl& s = left_none ? r : l;
    const uint32_t status = f.share(left_none ? false : true, count);
    if (s.stride == 0 && type != ty::boolean && type != ty::nested && status != 4) sup_syser(unit, single_line, w);
  } else {
    const auto lshare = static_cast<uint32_t>(lalong * cell), rshare = static_cast<uint32_t>(ralong * cell);
    for (uint64_t row = 0; row < rows; ++row) {
      if (row % poll_every == poll_every - 1) check_attention(w);
      if (f.share(true, lshare) != 0) sup_syser(unit, l.type == type ? left_share_line : left_convert_line, w);
      f.share(false, rshare);
    }
  }
  if (type == ty::nested) {
    close_nested_build(w);
    wr32(w->at(res + 4), w->heap_top - 4 - res);
  }
}

}  // namespace kova
