// Grade: the positions of the major cells of an array in sorted order,
// stable in both directions (equal cells keep ascending positions), with
// exact comparison.
//
// Long vectors are ordered by counting (small integer ranges, booleans,
// characters) or by a least-significant-digit radix sort of order-preserving
// keys; short vectors and rows go through a stable merge sort.
#include "structural/grade.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "core/system_variable_store.h"
#include "core/attention.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/values.h"
#include "structural/search.h"

namespace kova {

namespace {

// Below this many elements a numeric vector is merge sorted.
constexpr uint64_t radix_min = 256;
// An integer vector whose values span at most this many times its length
// (or this fixed width) is counted rather than radix sorted.
constexpr uint64_t counting_span_factor = 2;
constexpr uint64_t counting_span_floor = 1u << 16;
constexpr uint32_t digit_bits = 11;
constexpr uint32_t digits = 1u << digit_bits;
// A character absent from a collating vector comes after every present one;
// absent from a collating array, after every index along every axis.
constexpr uint32_t absent_rank = 255;
constexpr int32_t absent_index = INT_MAX;

// The result: n positions, made before the sort reads the argument.
uint32_t* grade_result(uint64_t n, ws* w) {
  uint8_t* z = oprslt(static_cast<int32_t>(n), 4, ty::integer, 0, w);
  wr32(z, static_cast<uint32_t>(n));
  return reinterpret_cast<uint32_t*>(z + 4);
}

void identity(uint32_t* out, uint64_t n, int32_t io) {
  for (uint64_t i = 0; i < n; ++i) out[i] = static_cast<uint32_t>(io + static_cast<int64_t>(i));
}

// Stable counting order of n keys below `span`: positions of the smallest
// key first (the largest when `down`), equal keys in position order.
template <class Key>
void counting_order(uint64_t n, uint64_t span, Key key, bool down, uint32_t* out, int32_t io, ws* w) {
  std::vector<uint32_t> start(span + 1, 0);
  for (uint64_t i = 0; i < n; ++i) ++start[key(i)];
  uint32_t total = 0;
  for (uint64_t k = 0; k < span; ++k) {
    const uint64_t at = down ? span - 1 - k : k;
    const uint32_t c = start[at];
    start[at] = total;
    total += c;
  }
  check_attention(w);
  for (uint64_t i = 0; i < n; ++i) out[start[key(i)]++] = static_cast<uint32_t>(i + io);
}

// Working room for a sort: the free space above the heap top when it is
// large enough (it is touched already and costs no allocation), else memory
// of its own.
class scratch {
 public:
  scratch(uint64_t bytes, ws* w) {
    const uint64_t start = (uint64_t{w->heap_top} + 7) & ~uint64_t{7};
    if (start + bytes < w->sp) {
      at_ = w->at(static_cast<uint32_t>(start));
    } else {
      own_.reset(new uint8_t[bytes]);
      at_ = own_.get();
    }
  }
  uint8_t* at() const { return at_; }

 private:
  std::unique_ptr<uint8_t[]> own_;
  uint8_t* at_;
};

// Stable radix order of n 64-bit keys (ascending; the caller complements
// them for a descending grade), with the positions that go with them. The
// keys, positions and their spares lie in `room` (24n bytes). Digits on
// which all keys agree are skipped.
void radix_order(uint8_t* room, uint64_t n, uint32_t key_bits, uint32_t* out, int32_t io, ws* w) {
  uint64_t* key = reinterpret_cast<uint64_t*>(room);
  uint64_t* key2 = key + n;
  uint32_t* pos = reinterpret_cast<uint32_t*>(key2 + n);
  uint32_t* pos2 = pos + n;
  const uint32_t passes = (key_bits + digit_bits - 1) / digit_bits;
  std::vector<uint32_t> count(uint64_t{passes} * digits, 0);
  for (uint64_t i = 0; i < n; ++i) {
    const uint64_t k = key[i];
    pos[i] = static_cast<uint32_t>(i);
    for (uint32_t p = 0; p < passes; ++p) ++count[p * digits + ((k >> (p * digit_bits)) & (digits - 1))];
  }
  for (uint32_t p = 0; p < passes; ++p) {
    uint32_t* c = &count[p * digits];
    const uint32_t shift = p * digit_bits;
    if (c[(key[0] >> shift) & (digits - 1)] == n) continue;
    uint32_t total = 0;
    for (uint32_t d = 0; d < digits; ++d) {
      const uint32_t v = c[d];
      c[d] = total;
      total += v;
    }
    for (uint64_t i = 0; i < n; ++i) {
      const uint32_t at = c[(key[i] >> shift) & (digits - 1)]++;
      key2[at] = key[i];
      pos2[at] = pos[i];
    }
    std::swap(key, key2);
    std::swap(pos, pos2);
    check_attention(w);
  }
  for (uint64_t i = 0; i < n; ++i) out[i] = static_cast<uint32_t>(pos[i] + io);
}
constexpr uint64_t radix_room = 24;  // bytes per element

// Stable merge sort of the positions 0 … n-1 by `compare` (negative when
// the first comes first).
template <class Compare>
void merge_order(uint64_t n, Compare compare, uint32_t* out, int32_t io, ws* w) {
  std::vector<uint32_t> a(n), b(n);
  for (uint64_t i = 0; i < n; ++i) a[i] = static_cast<uint32_t>(i);
  attention_meter meter(w);
  for (uint64_t width = 1; width < n; width *= 2) {
    for (uint64_t lo = 0; lo < n; lo += 2 * width) {
      const uint64_t mid = std::min(n, lo + width), hi = std::min(n, lo + 2 * width);
      uint64_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) b[k++] = compare(a[j], a[i]) < 0 ? a[j++] : a[i++];
      while (i < mid) b[k++] = a[i++];
      while (j < hi) b[k++] = a[j++];
      meter.add(hi - lo);
    }
    a.swap(b);
  }
  for (uint64_t i = 0; i < n; ++i) out[i] = static_cast<uint32_t>(a[i] + io);
}

template <class T>
int order_of(T x, T y) { return x < y ? -1 : y < x ? 1 : 0; }

uint32_t bit_of(const uint8_t* d, uint64_t i) { return (rd32(d + 4 * (i / 32)) >> (31 - i % 32)) & 1; }

// Keys that order doubles as numbers (negative zero as zero), integers as
// signed values.
uint64_t float_key(double d) {
  const uint64_t bits = std::bit_cast<uint64_t>(d == 0 ? 0.0 : d);
  return (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
}
uint64_t integer_key(int32_t v) { return static_cast<uint32_t>(v) ^ 0x80000000u; }

// n cells of `row` elements each from data of the given numeric type.
void grade_numeric(uint8_t type, const uint8_t* d, uint64_t n, uint64_t row, bool down, uint32_t* out, int32_t io,
                   ws* w) {
  const int sense = down ? -1 : 1;
  if (row == 1 && type == ty::boolean) {
    // Two passes: the positions of the first bit value, then of the other.
    uint64_t k = 0;
    for (uint32_t pass = 0; pass < 2; ++pass) {
      const uint32_t bit = down ? 1 - pass : pass;
      for (uint64_t i = 0; i < n; ++i)
        if (bit_of(d, i) == bit) out[k++] = static_cast<uint32_t>(i + io);
    }
    return;
  }
  if (row == 1 && n >= radix_min) {
    if (type == ty::integer) {
      const int32_t* v = reinterpret_cast<const int32_t*>(d);
      const auto [lo, hi] = std::minmax_element(v, v + n);
      const uint64_t span = uint64_t(int64_t{*hi} - *lo) + 1;
      if (span <= std::max(counting_span_factor * n, uint64_t{counting_span_floor})) {
        const int32_t base = *lo;
        counting_order(n, span, [&](uint64_t i) { return uint64_t(int64_t{v[i]} - base); }, down, out, io, w);
        return;
      }
      const scratch room(radix_room * n, w);
      uint64_t* key = reinterpret_cast<uint64_t*>(room.at());
      for (uint64_t i = 0; i < n; ++i) key[i] = down ? ~integer_key(v[i]) & 0xFFFFFFFFu : integer_key(v[i]);
      radix_order(room.at(), n, 32, out, io, w);
      return;
    }
    const scratch room(radix_room * n, w);
    uint64_t* key = reinterpret_cast<uint64_t*>(room.at());
    for (uint64_t i = 0; i < n; ++i) {
      const uint64_t k = float_key(rdf64(d + 8 * i));
      key[i] = down ? ~k : k;
    }
    radix_order(room.at(), n, 64, out, io, w);
    return;
  }
  auto rows = [&](auto element) {
    merge_order(n, [&](uint32_t x, uint32_t y) {
      for (uint64_t j = 0; j < row; ++j) {
        const int c = order_of(element(x * row + j), element(y * row + j));
        if (c != 0) return sense * c;
      }
      return 0;
    }, out, io, w);
  };
  switch (type) {
    case ty::boolean: return rows([&](uint64_t i) { return bit_of(d, i); });
    case ty::integer: return rows([&](uint64_t i) { return rdi32(d + 4 * i); });
    default: return rows([&](uint64_t i) { const double v = rdf64(d + 8 * i); return v == 0 ? 0.0 : v; });
  }
}

// The rank of each character in a collating sequence read in ravel order:
// the order of first occurrence, absent characters last.
void collating_ranks(const uint8_t* seq, uint64_t count, uint32_t* rank) {
  for (uint32_t c = 0; c < 256; ++c) rank[c] = absent_rank;
  uint32_t next = 0;
  for (uint64_t i = 0; i < count; ++i)
    if (rank[seq[i]] == absent_rank && next < absent_rank) rank[seq[i]] = next++;
}

// For a collating array of rank k: table d gives, for each character, its
// index along axis k-1-d at its first occurrence in ravel order.
std::vector<int32_t> collating_axes(const uint8_t* block) {
  const uint32_t k = sub_rank4(block) / 4;
  std::vector<int32_t> table(uint64_t{k} * 256, absent_index);
  std::vector<bool> seen(256, false);
  std::vector<uint32_t> at(k, 0);
  const uint8_t* d = sub_data(block);
  const uint64_t count = sub_count(block);
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t c = d[i];
    if (!seen[c]) {
      seen[c] = true;
      for (uint32_t t = 0; t < k; ++t) table[t * 256 + c] = static_cast<int32_t>(at[k - 1 - t]);
    }
    for (uint32_t a = k; a-- > 0;) {
      if (++at[a] < rd32(block + arr::shape + 4 * a)) break;
      at[a] = 0;
    }
  }
  return table;
}

// Grade of characters and of arrays of rank 2 or more; `left` is the
// collating sequence's block, or null for the monadic form.
void gradcce(const uint8_t* left, bool down, ws* w) {
  const uint32_t rank = sub_rank4(cursor_array(&w->right, w)) / 4;
  if (rank == 0) ranker(w);
  const uint64_t n = rd32(cursor_array(&w->right, w) + arr::shape);
  uint64_t row = 1;
  for (uint32_t a = 1; a < rank; ++a) row *= rd32(cursor_array(&w->right, w) + arr::shape + 4 * a);
  const int32_t io = get_qio(w);
  // The collating sequence is read before the result is made: it may move.
  uint32_t rank_of[256];
  std::vector<int32_t> axes;
  const bool per_axis = left && rank >= 2 && sub_rank4(left) >= 8;
  if (per_axis)
    axes = collating_axes(left);
  else if (left)
    collating_ranks(sub_data(left), sub_count(left), rank_of);
  else
    for (uint32_t c = 0; c < 256; ++c) rank_of[c] = c;
  uint32_t* out = grade_result(n, w);
  if (n <= 1 || row == 0) return identity(out, n, io);
  const uint8_t* r = cursor_array(&w->right, w);
  const uint8_t type = sub_type(r);
  const uint8_t* d = sub_data(r);
  if (type != ty::character) return grade_numeric(type, d, n, row, down, out, io, w);
  if (row == 1)
    return counting_order(n, 256, [&](uint64_t i) { return rank_of[d[i]]; }, down, out, io, w);
  const int sense = down ? -1 : 1;
  if (!per_axis) {
    return merge_order(n, [&](uint32_t x, uint32_t y) {
      for (uint64_t j = 0; j < row; ++j) {
        const int c = order_of(rank_of[d[x * row + j]], rank_of[d[y * row + j]]);
        if (c != 0) return sense * c;
      }
      return 0;
    }, out, io, w);
  }
  // The last axis of the collating array decides first, over the whole row.
  const uint64_t tables = axes.size() / 256;
  merge_order(n, [&](uint32_t x, uint32_t y) {
    for (uint64_t t = 0; t < tables; ++t) {
      const int32_t* table = &axes[t * 256];
      for (uint64_t j = 0; j < row; ++j) {
        const int c = order_of(table[d[x * row + j]], table[d[y * row + j]]);
        if (c != 0) return sense * c;
      }
    }
    return 0;
  }, out, io, w);
}

void gradec(uint32_t call, uint32_t flags, bool down, ws* w) {
  const uint8_t type = sub_type(cursor_array(&w->right, w));
  if (type == ty::nested || type == ty::object_ref || type == ty::wide16) domner(w);
  noind(flags, call, w);
  if (type == ty::character || sub_rank4(cursor_array(&w->right, w)) != 4) return gradcce(nullptr, down, w);
  const uint64_t n = sub_count(cursor_array(&w->right, w));
  const int32_t io = get_qio(w);
  uint32_t* out = grade_result(n, w);
  if (n <= 1) return identity(out, n, io);
  grade_numeric(type, sub_data(cursor_array(&w->right, w)), n, 1, down, out, io, w);
}

void grade_dyadic(uint32_t call, uint32_t flags, bool down, ws* w) {
  const uint8_t* left = cursor_array(&w->left, w);
  if (sub_type(left) == ty::nested) domner(w);
  noind(flags, call, w);
  if (sub_type(left) != ty::character || sub_type(cursor_array(&w->right, w)) != ty::character) domner(w);
  if (sub_rank4(left) == 0 || sub_count(left) == 0) domner(w);
  gradcce(left, down, w);
}

}  // namespace

void gradeu_monadic(uint8_t*, uint32_t call, uint32_t flags, ws* w) { gradec(call, flags, false, w); }
void graded_monadic(uint8_t*, uint32_t call, uint32_t flags, ws* w) { gradec(call, flags, true, w); }
void gradeu_dyadic(uint8_t*, uint8_t*, uint32_t call, uint32_t flags, ws* w) { grade_dyadic(call, flags, false, w); }
void graded_dyadic(uint8_t*, uint8_t*, uint32_t call, uint32_t flags, ws* w) { grade_dyadic(call, flags, true, w); }

}  // namespace kova
