// Reduction loops: boolean to boolean, boolean to integer, integer to float.
#include "scalar/reduce_loops.h"

#include <immintrin.h>

#include <bit>

#include "core/runtime_helpers.h"
#include "scalar/bit_count.h"
#include "scalar/dispatch.h"
#include "scalar/float_loops.h"
#include "scalar/loop_support.h"

namespace kova {

using namespace loops;

namespace {

constexpr uint32_t offset_or = 4 * prim::or_;
constexpr uint32_t offset_and = 4 * prim::and_;

// Calls cell(p) with the position p of each cell's last item, in result
// order, counting the result cursor's element count down. A non-zero return
// of cell ends the walk with that value (the count then says how many cells
// were left, the failing one included).
template <class Cell>
int32_t for_each_cell(uint32_t skip, uint32_t inner, uint32_t stride, ws* w, Cell&& cell) {
  uint32_t count = w->rslt.count;
  uint64_t pos = skip;
  uint32_t in_block = inner;
  while (count != 0) {
    if (const int32_t rc = cell(pos)) {
      w->rslt.count = count;
      return rc;
    }
    --count;
    ++pos;
    if (--in_block == 0) {
      pos += skip;
      in_block = stride;
    }
  }
  w->rslt.count = 0;
  return 0;
}

// --- Boolean cells -------------------------------------------------------------

inline uint32_t bit_at(const uint8_t* words, uint64_t i) {
  return (load_word(words + 4 * (i / 32)) >> (31 - i % 32)) & 1;
}

// The data word wi of bits lo … hi masked to the bits of that range, with
// every bit flipped when `flip` is all ones.
inline uint32_t range_word(const uint8_t* words, uint64_t wi, uint64_t lo, uint64_t hi, uint32_t flip) {
  uint32_t mask = ~0u;
  if (wi == lo / 32) mask &= ~0u >> (lo % 32);
  if (wi == hi / 32) mask &= ~0u << (31 - hi % 32);
  return (load_word(words + 4 * wi) ^ flip) & mask;
}

// Whether one of the words from `from` to before `to`, each flipped, is not 0: going
// down from the last, the index of such a word, else from - 1.
[[gnu::target("avx2")]] uint64_t last_word_with_avx2(const uint8_t* words, uint64_t from, uint64_t to,
                                                    uint32_t flip) {
  const __m256i f = _mm256_set1_epi32(static_cast<int32_t>(flip));
  uint64_t wi = to;
  for (; wi >= from + 8; wi -= 8) {
    const __m256i v = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + 4 * (wi - 8))), f);
    if (!_mm256_testz_si256(v, v)) return wi - 1;
  }
  for (; wi > from; --wi)
    if (load_word(words + 4 * (wi - 1)) ^ flip) return wi - 1;
  return from - 1;
}

uint64_t last_word_with(const uint8_t* words, uint64_t from, uint64_t to, uint32_t flip) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return last_word_with_avx2(words, from, to, flip);
  for (uint64_t wi = to; wi > from; --wi)
    if (load_word(words + 4 * (wi - 1)) ^ flip) return wi - 1;
  return from - 1;
}

// Whether a cell of n items at distance `stride` ending at `last` holds a
// bit equal to `want`. The scan runs from the last item towards the first
// and stops at the first such bit; a cell of consecutive bits is scanned a
// word at a time.
bool cell_has(const uint8_t* words, uint64_t last, uint32_t n, uint32_t stride, uint32_t want) {
  if (stride == 1) {
    const uint64_t lo = last - (n - 1), first = lo / 32;
    const uint32_t flip = want ? 0u : ~0u;
    uint64_t wi = last / 32;
    if (range_word(words, wi, lo, last, flip)) return true;
    if (wi == first) return false;
    // The whole words between, eight at a time where the processor can.
    if (wi - first > 9) {
      const uint64_t found = last_word_with(words, first + 1, wi, flip);
      if (found != first) return true;
      return range_word(words, first, lo, last, flip) != 0;
    }
    while (--wi != first)
      if (load_word(words + 4 * wi) ^ flip) return true;
    return range_word(words, first, lo, last, flip) != 0;
  }
  for (uint64_t k = 0, p = last; k < n; ++k, p -= stride)
    if (bit_at(words, p) == want) return true;
  return false;
}

// The number of set bits of a cell.
int32_t cell_count(const uint8_t* words, uint64_t last, uint32_t n, uint32_t stride) {
  int32_t sum = 0;
  if (stride == 1) {
    const uint64_t lo = last - (n - 1), first = lo / 32, end = last / 32;
    sum = std::popcount(range_word(words, first, lo, last, 0));
    if (end == first) return sum;
    // The whole words between the first and the last.
    sum += static_cast<int32_t>(count_word_bits(words + 4 * (first + 1), end - first - 1));
    return sum + std::popcount(range_word(words, end, lo, last, 0));
  }
  for (uint64_t k = 0, p = last; k < n; ++k, p -= stride) sum += static_cast<int32_t>(bit_at(words, p));
  return sum;
}

// Integer results, one per cell.
template <class Cell>
int32_t integer_cells(uint32_t skip, uint32_t inner, uint32_t stride, uint8_t* res, ws* w, Cell&& cell) {
  return for_each_cell(skip, inner, stride, w, [&](uint64_t last) {
    int32_t v;
    if (const int32_t rc = cell(last, v)) return rc;
    store_int(res, v);
    res += 4;
    return 0;
  });
}

}  // namespace

int32_t xrdbb(uint32_t skip, uint32_t inner, uint32_t n, uint32_t stride, uint32_t offset, uint8_t* res,
              const uint8_t* arg, ws* w) {
  if (offset != offset_or && offset != offset_and) return -1;
  // ∨: 1 at the first set bit; ∧: 0 at the first clear bit.
  const uint32_t decider = offset == offset_or ? 1 : 0;
  bit_writer out(res);
  for_each_cell(skip, inner, stride, w, [&](uint64_t last) {
    out.put(cell_has(arg, last, n, stride, decider) ? decider : 1 - decider);
    return 0;
  });
  out.finish();
  return 0;
}

int32_t xrdbi(uint32_t skip, uint32_t inner, uint32_t n, uint32_t stride, uint32_t offset, uint8_t* res,
              const uint8_t* arg, ws* w) {
  const uint32_t id = _prims_scalar_dyadic_i_ii[offset / 4 & 127];
  switch (id) {
    case eop::plusdf:  // +
      return integer_cells(skip, inner, stride, res, w, [&](uint64_t last, int32_t& v) {
        v = cell_count(arg, last, n, stride);
        return 0;
      });
    case eop::multfd:  // ×
    case eop::minfd:  // ⌊: 1 when every bit is set
      return integer_cells(skip, inner, stride, res, w, [&](uint64_t last, int32_t& v) {
        v = cell_has(arg, last, n, stride, 0) ? 0 : 1;
        return 0;
      });
    case eop::maxfd:  // ⌈: 1 when any bit is set
      return integer_cells(skip, inner, stride, res, w, [&](uint64_t last, int32_t& v) {
        v = cell_has(arg, last, n, stride, 1) ? 1 : 0;
        return 0;
      });
    case eop::minusf:  // − fill | ⋆ !: right to left through the integer kernels
    case eop::sfillfi:
    case eop::resfd:
    case eop::starfd:
    case eop::factfd: {
      int_kernel* kernel = find_integer_kernel(id);
      if (!kernel) _tmk_flow_error_trap(w);
      return integer_cells(skip, inner, stride, res, w, [&](uint64_t last, int32_t& v) {
        attention_tick(w);
        int32_t acc = static_cast<int32_t>(bit_at(arg, last));
        uint64_t p = last;
        for (uint32_t k = 1; k < n; ++k) {
          p -= stride;
          int32_t item = static_cast<int32_t>(bit_at(arg, p));
          if (const uint32_t rc = kernel(&item, acc, w)) return static_cast<int32_t>(rc);
          acc = item;
        }
        v = acc;
        return 0;
      });
    }
    default:
      return -1;
  }
}

int32_t xrdif(uint32_t skip, uint32_t inner, uint32_t n, uint32_t stride, uint32_t offset, uint8_t* res,
              const uint8_t* arg, ws* w) {
  const uint32_t id = _prims_scalar_dyadic_f_ff[offset / 4 & 127];
  if (id == 0) return -1;
  const uint64_t back = 4 * uint64_t{stride};
  auto item = [arg](uint64_t p) { return static_cast<double>(load_int(arg + 4 * p)); };
  auto cells = [&](auto op) {
    using op_t = decltype(op);
    return for_each_cell(skip, inner, stride, w, [&](uint64_t last) {
      double acc = item(last);
      const uint8_t* q = arg + 4 * last;
      for (uint32_t k = 1; k < n; ++k) {
        q -= back;
        acc = float_result(op_t::f(static_cast<double>(load_int(q)), acc, w), w);
      }
      store_double(res, acc);
      res += 8;
      return 0;
    });
  };
  // With one item per cell the function is never applied: the items are
  // converted whatever it is.
  if (n == 1) return cells(float_op::fill{});
  return float_op::with_dyadic(id, cells);
}

}  // namespace kova
