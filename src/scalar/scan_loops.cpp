// The one-pass integer scan (see the header).
#include "scalar/scan_loops.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <vector>

#include "core/cursors.h"
#include "scalar/dispatch.h"
#include "scalar/flt80_arith.h"
#include "scalar/int_step.h"
#include "scalar/loop_support.h"

namespace kova {

namespace {

template <class Get, class Op>
int32_t scan_rows(uint32_t A, uint32_t n, uint32_t B, int32_t* z, Get get, Op op) {
  uint64_t i = 0;
  if (B == 1) {
    // Along the last axis: one running value per row, the overflow test
    // gathered over a block of the row, so that a result that needs floats
    // is given up where it first overflows rather than at the row's end.
    constexpr uint32_t block = 4096;
    for (uint32_t a = 0; a < A; ++a) {
      int32_t acc = get(i);
      z[i++] = acc;
      for (uint32_t k = 1; k < n;) {
        const uint32_t end = n - k > block ? k + block : n;
        bool over = false;
        for (; k < end; ++k, ++i) {
          over |= op(acc, get(i), acc);
          z[i] = acc;
        }
        if (over) return int_overflow;
      }
    }
    return 0;
  }
  for (uint32_t a = 0; a < A; ++a) {
    for (uint32_t b = 0; b < B; ++b, ++i) z[i] = get(i);
    for (uint32_t k = 1; k < n; ++k) {
      bool over = false;
      for (uint32_t b = 0; b < B; ++b, ++i) over |= op(z[i - B], get(i), z[i]);
      if (over) return int_overflow;
    }
  }
  return 0;
}

template <class Op>
int32_t scan_any(uint32_t A, uint32_t n, uint32_t B, int32_t* z, const uint8_t* arg, bool bits, Op op) {
  if (bits)
    return scan_rows(A, n, B, z, [arg](uint64_t i) {
      uint32_t word;
      std::memcpy(&word, arg + 4 * (i / 32), 4);
      return static_cast<int32_t>((word >> (31 - i % 32)) & 1);
    }, op);
  return scan_rows(A, n, B, z, [arg](uint64_t i) {
    int32_t v;
    std::memcpy(&v, arg + 4 * i, 4);
    return v;
  }, op);
}

}  // namespace

namespace {

// The sum of the items from begin to end, and the largest magnitude.
struct sums2 {
  int64_t sum;
  uint32_t largest;
};

inline uint32_t magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

sums2 block_sum(const int32_t* x, uint32_t begin, uint32_t end) {
  int64_t s0 = 0, s1 = 0;
  uint32_t m = 0;
  uint32_t k = begin;
  for (; k + 2 <= end; k += 2) {
    s0 += x[k];
    s1 += x[k + 1];
    const uint32_t a = magnitude(x[k]), b = magnitude(x[k + 1]);
    m = a > m ? a : m;
    m = b > m ? b : m;
  }
  for (; k < end; ++k) {
    s0 += x[k];
    m = magnitude(x[k]) > m ? magnitude(x[k]) : m;
  }
  return {s0 + s1, m};
}

// Eight items a step, widened to 64-bit lanes.
[[gnu::target("avx2")]] sums2 block_sum_avx2(const int32_t* x, uint32_t begin, uint32_t end) {
  __m256i a = _mm256_setzero_si256(), b = _mm256_setzero_si256(), m = _mm256_setzero_si256();
  uint32_t k = begin;
  for (; k + 8 <= end; k += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + k));
    a = _mm256_add_epi64(a, _mm256_cvtepi32_epi64(_mm256_castsi256_si128(v)));
    b = _mm256_add_epi64(b, _mm256_cvtepi32_epi64(_mm256_extracti128_si256(v, 1)));
    m = _mm256_max_epu32(m, _mm256_abs_epi32(v));  // ¯2^31 stays 2^31 read unsigned
  }
  alignas(32) int64_t lanes[4];
  alignas(32) uint32_t mlanes[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), _mm256_add_epi64(a, b));
  _mm256_store_si256(reinterpret_cast<__m256i*>(mlanes), m);
  sums2 r{lanes[0] + lanes[1] + lanes[2] + lanes[3], 0};
  for (uint32_t l : mlanes) r.largest = l > r.largest ? l : r.largest;
  for (; k < end; ++k) {
    r.sum += x[k];
    r.largest = magnitude(x[k]) > r.largest ? magnitude(x[k]) : r.largest;
  }
  return r;
}


// The running sums of the items from begin to end after `acc`, into z, in
// 32 bits that wrap; returns the largest magnitude among the items (read as
// unsigned, so ¯2^31 counts as 2^31), from which the caller tells whether a
// sum could have left 32 bits.
uint32_t wrapping_sums(const int32_t* x, int32_t* z, uint32_t begin, uint32_t end, uint32_t& acc) {
  uint32_t m = 0;
  for (uint32_t k = begin; k < end; ++k) {
    acc += static_cast<uint32_t>(x[k]);
    z[k] = static_cast<int32_t>(acc);
    m = magnitude(x[k]) > m ? magnitude(x[k]) : m;
  }
  return m;
}

// The same, eight items a step: the prefix sums of a step in the register,
// then the carry from the step before.
[[gnu::target("avx2")]] uint32_t wrapping_sums_avx2(const int32_t* x, int32_t* z, uint32_t begin, uint32_t end,
                                                     uint32_t& acc) {
  __m256i m = _mm256_setzero_si256();
  __m256i carry = _mm256_set1_epi32(static_cast<int32_t>(acc));
  const __m256i last = _mm256_set1_epi32(7);
  uint32_t k = begin;
  for (; k + 8 <= end; k += 8) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + k));
    m = _mm256_max_epu32(m, _mm256_abs_epi32(v));
    v = _mm256_add_epi32(v, _mm256_slli_si256(v, 4));
    v = _mm256_add_epi32(v, _mm256_slli_si256(v, 8));
    // The low half's total, added to each item of the high half.
    const __m256i low_total = _mm256_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3));
    v = _mm256_add_epi32(v, _mm256_permute2x128_si256(low_total, low_total, 0x08));
    v = _mm256_add_epi32(v, carry);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(z + k), v);
    carry = _mm256_permutevar8x32_epi32(v, last);
  }
  acc = static_cast<uint32_t>(_mm256_cvtsi256_si32(carry));
  alignas(32) uint32_t lanes[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), m);
  uint32_t r = wrapping_sums(x, z, k, end, acc);
  for (uint32_t l : lanes) r = l > r ? l : r;
  return r;
}

// + scan along the last axis of an integer argument, a block at a time in
// sums that wrap. A block whose sums could have left 32 bits (the sum
// before it plus the block's length times its largest magnitude reaches
// past them) is summed again with a test per item, and the first overflow
// gives the scan up as the general loop does.
int32_t plus_scan_rows(uint32_t A, uint32_t n, int32_t* z, const int32_t* x) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  constexpr uint32_t block = 4096;
  for (uint32_t a = 0; a < A; ++a, x += n, z += n) {
    int32_t acc = 0;
    for (uint32_t k = 0; k < n;) {
      const uint32_t end = n - k > block ? k + block : n;
      uint32_t run = static_cast<uint32_t>(acc);
      const uint32_t largest = avx2 ? wrapping_sums_avx2(x, z, k, end, run) : wrapping_sums(x, z, k, end, run);
      const int64_t reach = (acc < 0 ? -int64_t{acc} : int64_t{acc}) + int64_t{largest} * (end - k);
      if (reach <= INT32_MAX) {
        acc = static_cast<int32_t>(run);
        k = end;
        continue;
      }
      bool over = false;
      for (; k < end; ++k) {
        over |= int_step<int_op::plus>(acc, x[k], acc);
        z[k] = acc;
      }
      if (over) return int_overflow;
    }
  }
  return 0;
}

// ⌈ or ⌊ scan along the last axis of an integer argument, eight items a step: within a
// step each item against the one, the two and the four before it, then the running value
// of the step before.
template <bool max>
[[gnu::target("avx2")]] void extreme_rows_avx2(uint32_t A, uint32_t n, int32_t* z, const int32_t* x) {
  const __m256i one = _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6), two = _mm256_setr_epi32(0, 1, 0, 1, 2, 3, 4, 5);
  const __m256i four = _mm256_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3), last = _mm256_set1_epi32(7);
  for (uint32_t a = 0; a < A; ++a, x += n, z += n) {
    int32_t acc = x[0];
    z[0] = acc;
    __m256i carry = _mm256_set1_epi32(acc);
    uint32_t k = 1;
    for (; k + 8 <= n; k += 8) {
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + k));
      if constexpr (max) {
        v = _mm256_max_epi32(v, _mm256_permutevar8x32_epi32(v, one));
        v = _mm256_max_epi32(v, _mm256_permutevar8x32_epi32(v, two));
        v = _mm256_max_epi32(v, _mm256_permutevar8x32_epi32(v, four));
        v = _mm256_max_epi32(v, carry);
      } else {
        v = _mm256_min_epi32(v, _mm256_permutevar8x32_epi32(v, one));
        v = _mm256_min_epi32(v, _mm256_permutevar8x32_epi32(v, two));
        v = _mm256_min_epi32(v, _mm256_permutevar8x32_epi32(v, four));
        v = _mm256_min_epi32(v, carry);
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(z + k), v);
      carry = _mm256_permutevar8x32_epi32(v, last);
    }
    acc = _mm256_cvtsi256_si32(carry);
    for (; k < n; ++k) {
      acc = max ? (x[k] > acc ? x[k] : acc) : (x[k] < acc ? x[k] : acc);
      z[k] = acc;
    }
  }
}

// The running counts of the bits from the top of each byte value: entry
// [b][j] is the number of set bits among the j + 1 highest bits of b.
struct byte_prefixes {
  alignas(8) uint8_t count[256][8];
  byte_prefixes() {
    for (uint32_t b = 0; b < 256; ++b) {
      uint8_t c = 0;
      for (uint32_t j = 0; j < 8; ++j) {
        c = static_cast<uint8_t>(c + ((b >> (7 - j)) & 1));
        count[b][j] = c;
      }
    }
  }
};
const byte_prefixes prefixes;

// Bit i of a boolean argument (bits run from the top of each word).
inline uint32_t bit_at(const uint8_t* arg, uint64_t i) {
  uint32_t word;
  std::memcpy(&word, arg + 4 * (i / 32), 4);
  return (word >> (31 - i % 32)) & 1;
}

// The eight bits from bit i on, i a multiple of 8, as one byte value.
inline uint32_t byte_at(const uint8_t* arg, uint64_t i) {
  uint32_t word;
  std::memcpy(&word, arg + 4 * (i / 32), 4);
  return (word >> (24 - i % 32)) & 0xFF;
}

// The counts of one run of whole bytes, eight items a step.
[[gnu::target("avx2")]] void count_bytes_avx2(const uint8_t* arg, uint64_t from, uint64_t to, int32_t* z,
                                               int32_t& acc) {
  for (uint64_t i = from; i < to; i += 8, z += 8) {
    const uint32_t b = byte_at(arg, i);
    const __m128i row = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(prefixes.count[b]));
    const __m256i v = _mm256_add_epi32(_mm256_cvtepu8_epi32(row), _mm256_set1_epi32(acc));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(z), v);
    acc += __builtin_popcount(b);
  }
}

void count_bytes(const uint8_t* arg, uint64_t from, uint64_t to, int32_t* z, int32_t& acc) {
  for (uint64_t i = from; i < to; i += 8, z += 8) {
    const uint32_t b = byte_at(arg, i);
    for (uint32_t j = 0; j < 8; ++j) z[j] = acc + prefixes.count[b][j];
    acc += __builtin_popcount(b);
  }
}

// + scan along the last axis of a boolean argument: the counts a byte at a
// time between a bit-by-bit start and end of each row. A count never
// leaves 32 bits, since no argument holds 2^31 items.
int32_t plus_scan_bits(uint32_t A, uint32_t n, int32_t* z, const uint8_t* arg) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  uint64_t i = 0;
  for (uint32_t a = 0; a < A; ++a) {
    const uint64_t end = i + n;
    int32_t acc = 0;
    for (; i < end && i % 8 != 0; ++i) z[i] = acc += static_cast<int32_t>(bit_at(arg, i));
    const uint64_t bytes_end = i + (end - i) / 8 * 8;
    if (avx2)
      count_bytes_avx2(arg, i, bytes_end, z + i, acc);
    else
      count_bytes(arg, i, bytes_end, z + i, acc);
    for (i = bytes_end; i < end; ++i) z[i] = acc += static_cast<int32_t>(bit_at(arg, i));
  }
  return 0;
}

}  // namespace

namespace {

bool avx2_scan() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

}  // namespace

int32_t xscii(uint32_t A, uint32_t n, uint32_t B, uint32_t offset, uint8_t* res, const uint8_t* arg, bool bits) {
  int32_t* z = reinterpret_cast<int32_t*>(res);
  switch (_prims_scalar_dyadic_i_ii[offset / 4]) {
    case eop::plusdf:
      if (B == 1) return bits ? plus_scan_bits(A, n, z, arg) : plus_scan_rows(A, n, z, reinterpret_cast<const int32_t*>(arg));
      return scan_any(A, n, B, z, arg, bits, [](int32_t a, int32_t b, int32_t& r) { return int_step<int_op::plus>(a, b, r); });
    case eop::multfd:
      return scan_any(A, n, B, z, arg, bits, [](int32_t a, int32_t b, int32_t& r) { return int_step<int_op::times>(a, b, r); });
    case eop::maxfd:
      if (B == 1 && !bits && avx2_scan()) {
        extreme_rows_avx2<true>(A, n, z, reinterpret_cast<const int32_t*>(arg));
        return 0;
      }
      return scan_any(A, n, B, z, arg, bits, [](int32_t a, int32_t b, int32_t& r) { r = a > b ? a : b; return false; });
    case eop::minfd:
      if (B == 1 && !bits && avx2_scan()) {
        extreme_rows_avx2<false>(A, n, z, reinterpret_cast<const int32_t*>(arg));
        return 0;
      }
      return scan_any(A, n, B, z, arg, bits, [](int32_t a, int32_t b, int32_t& r) { r = a < b ? a : b; return false; });
    default:
      return -1;
  }
}

namespace {

// A 64-bit sum as the extended running sum stores it: its magnitude cut to 53 significant
// bits, the sign put back (zero is +0).
inline double cut_sum(int64_t s) {
  uint64_t u = s < 0 ? 0 - static_cast<uint64_t>(s) : static_cast<uint64_t>(s);
  const int lead = std::countl_zero(u);
  if (lead < 11) u &= ~((uint64_t{1} << (11 - lead)) - 1);
  const double d = static_cast<double>(u);  // exact: at most 53 significant bits
  return s < 0 ? -d : d;
}

}  // namespace

namespace {

scan_kernel current_kernel();

// GCC 12 takes the undefined vectors inside its own AVX-512 intrinsics for uninitialised
// values; the warning says nothing about this code.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

// Running sums of a block of integers from `acc` stored as doubles, eight or four items a
// step: the prefix sums of a step in the register, then the carry from the step before.
// Every sum must lie within 2^51 of 0, where the conversion is exact (as cut_sum).
[[gnu::target("avx512f,avx512dq,avx2")]] uint32_t float_sums_avx512(const int32_t* x, uint8_t* z, uint32_t count,
                                                                    int64_t& acc) {
  const __m512i zero = _mm512_setzero_si512(), last = _mm512_set1_epi64(7);
  __m512i carry = _mm512_set1_epi64(acc);
  uint32_t k = 0;
  for (; k + 8 <= count; k += 8) {
    __m512i v = _mm512_cvtepi32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + k)));
    v = _mm512_add_epi64(v, _mm512_alignr_epi64(v, zero, 7));
    v = _mm512_add_epi64(v, _mm512_alignr_epi64(v, zero, 6));
    v = _mm512_add_epi64(v, _mm512_alignr_epi64(v, zero, 4));
    v = _mm512_add_epi64(v, carry);
    _mm512_storeu_pd(z + 8 * uint64_t{k}, _mm512_cvtepi64_pd(v));
    carry = _mm512_permutexvar_epi64(last, v);
  }
  acc = _mm_cvtsi128_si64(_mm512_castsi512_si128(carry));
  return k;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

[[gnu::target("avx2")]] uint32_t float_sums_avx2(const int32_t* x, uint8_t* z, uint32_t count, int64_t& acc) {
  // 1.5 × 2^52: its bits plus a sum within 2^51 are the bits of that double plus the sum.
  const __m256i magic = _mm256_set1_epi64x(0x4338000000000000);
  const __m256d magic_d = _mm256_castsi256_pd(magic);
  const __m256i zero = _mm256_setzero_si256();
  __m256i carry = _mm256_set1_epi64x(acc);
  uint32_t k = 0;
  for (; k + 4 <= count; k += 4) {
    __m256i v = _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + k)));
    v = _mm256_add_epi64(v, _mm256_slli_si256(v, 8));
    v = _mm256_add_epi64(v, _mm256_blend_epi32(_mm256_permute4x64_epi64(v, 0x50), zero, 0x0F));
    v = _mm256_add_epi64(v, carry);
    const __m256d d = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_add_epi64(v, magic)), magic_d);
    _mm256_storeu_pd(reinterpret_cast<double*>(z + 8 * uint64_t{k}), d);
    carry = _mm256_permute4x64_epi64(v, 0xFF);
  }
  acc = _mm256_extract_epi64(carry, 0);
  return k;
}

}  // namespace

int32_t xscif(uint32_t A, uint32_t n, uint32_t B, uint32_t offset, uint8_t* res, const uint8_t* arg, bool bits) {
  if (_prims_scalar_dyadic_i_ii[offset / 4] != eop::plusdf) return -1;
  uint8_t* z = res;  // doubles, maybe not 8-aligned
  auto put = [z](uint64_t i, int64_t v) {
    const double d = cut_sum(v);
    std::memcpy(z + 8 * i, &d, 8);
  };
  auto item = [arg, bits](uint64_t i) -> int64_t {
    if (bits) {
      uint32_t word;
      std::memcpy(&word, arg + 4 * (i / 32), 4);
      return (word >> (31 - i % 32)) & 1;
    }
    int32_t v;
    std::memcpy(&v, arg + 4 * i, 4);
    return v;
  };
  uint64_t i = 0;
  if (B != 1) {
    // One running sum per column.
    std::vector<int64_t> acc(B);
    for (uint32_t a = 0; a < A; ++a)
      for (uint32_t k = 0; k < n; ++k)
        for (uint32_t b = 0; b < B; ++b, ++i) {
          acc[b] = (k == 0 ? 0 : acc[b]) + item(i);
          put(i, acc[b]);
        }
    return 0;
  }
  if (bits) {
    for (uint32_t a = 0; a < A; ++a) {
      int64_t acc = 0;
      for (uint32_t k = 0; k < n; ++k, ++i) put(i, acc += item(i));
    }
    return 0;
  }
  // A block's items move the sum by less than 2^43: one that starts within 2^50 of 0 stays
  // where the conversion to double is exact, and goes through the vector loop.
  const scan_kernel kernel = current_kernel();
  constexpr uint32_t block = 4096;
  constexpr int64_t near = int64_t{1} << 50;
  const int32_t* x = reinterpret_cast<const int32_t*>(arg);
  for (uint32_t a = 0; a < A; ++a) {
    int64_t acc = 0;
    for (uint32_t k = 0; k < n;) {
      const uint32_t end = n - k > block ? k + block : n;
      if (kernel != scan_kernel::portable && acc < near && acc > -near) {
        const uint32_t done = kernel == scan_kernel::avx512 ? float_sums_avx512(x + i, z + 8 * i, end - k, acc)
                                                            : float_sums_avx2(x + i, z + 8 * i, end - k, acc);
        k += done;
        i += done;
      }
      for (; k < end; ++k, ++i) put(i, acc += x[i]);
    }
  }
  return 0;
}

bool xscovf(uint32_t A, uint32_t n, uint32_t B, uint32_t offset, const uint8_t* arg, bool bits) {
  if (bits || B != 1 || _prims_scalar_dyadic_i_ii[offset / 4] != eop::plusdf) return false;
  static const bool avx2 = __builtin_cpu_supports("avx2");
  const int32_t* x = reinterpret_cast<const int32_t*>(arg);
  constexpr uint32_t block = 4096;
  constexpr uint32_t sample = 1u << 16;
  for (uint32_t a = 0; a < A; ++a, x += n) {
    // A row whose first items, carried on to its end, stay well inside 32
    // bits is left to the integer scan (which still gives up should it
    // overflow after all): the reading pass pays only where overflow is
    // likely.
    const uint32_t head = n < sample ? n : sample;
    const sums2 h = avx2 ? block_sum_avx2(x, 0, head) : block_sum(x, 0, head);
    const double projected = static_cast<double>(h.sum < 0 ? -h.sum : h.sum) / head * n;
    if (projected < 0x1p30) continue;
    int64_t acc = 0;
    for (uint32_t k = 0; k < n;) {
      const uint32_t end = n - k > block ? k + block : n;
      // Every running sum in the block lies within the block's length times
      // its largest magnitude of the sum before it: only a block whose
      // bound leaves 32 bits is followed item by item.
      const sums2 s = avx2 ? block_sum_avx2(x, k, end) : block_sum(x, k, end);
      const int64_t bound = int64_t{s.largest} * (end - k);
      if (acc - bound < INT32_MIN || acc + bound > INT32_MAX) {
        int64_t run = acc;
        for (uint32_t q = k; q < end; ++q) {
          run += x[q];
          if (run < INT32_MIN || run > INT32_MAX) return true;
        }
      }
      acc += s.sum;
      k = end;
    }
  }
  return false;
}

namespace {

// An item as the element path fetches it into an extended value.
inline x80 item_x80(const uint8_t* arg, uint64_t i) {
  double d;
  std::memcpy(&d, arg + 8 * i, 8);
  flt80 f;
  fltdb(f, d);
  return to_x80(f);
}

// acc <- acc + item and its double stored at i, as the element path does both; false
// where either raises DOMAIN ERROR.
inline bool extended_step(x80& acc, x80 item, bool first, uint8_t* res, uint64_t i) {
  if (first) {
    acc = item;
  } else if (!x80_add(acc, item, acc)) {
    return false;
  }
  uint64_t bits;
  if (!cut_to_double(acc.se, acc.m, bits)) return false;
  std::memcpy(res + 8 * i, &bits, 8);
  return true;
}

// The extended + scan of one row of doubles x[0..n), into z[0..n), in fixed point: a
// sum of exponent field E (as a double's) is a signed 64-bit S in units of 2^(E - 1084),
// its significand shifted down two places as the extended addition takes it. An item d
// places below adds floor(item / 2^(E - 1084)), the item's significand shifted down two
// places, signed and shifted d more (nothing from 62 places down); an item above is the
// first operand and S is shifted instead. While the sum stays between 2^61 and 2^62 units
// E stays put; a sum that carries or cancels moves it, exactly as the extended sum is
// normalised. The double stored is the significand cut to 53 bits. A zero sum, an
// infinite item or an exponent outside the double range takes the extended addition
// itself. false where a stored sum leaves the double range.
constexpr uint64_t sign_bit = uint64_t{1} << 63;

// Four items b at the sum's exponent E: d, how many places each lies below it (from 62
// down it adds nothing; a negative item's floor is the complement of (magnitude - 1) >> d),
// and the running sums of their contributions across the four lanes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i lane_sums_avx2(__m256i b, __m256i vE, __m256i& d) {
  const __m256i zero = _mm256_setzero_si256();
  d = _mm256_sub_epi64(vE, _mm256_and_si256(_mm256_srli_epi64(b, 52), _mm256_set1_epi64x(0x7ff)));
  const __m256i M = _mm256_srli_epi64(_mm256_or_si256(_mm256_slli_epi64(b, 11), _mm256_set1_epi64x(INT64_MIN)), 2);
  const __m256i s = _mm256_andnot_si256(_mm256_cmpgt_epi64(d, _mm256_set1_epi64x(61)), _mm256_cmpgt_epi64(zero, b));
  __m256i t = _mm256_xor_si256(_mm256_srlv_epi64(_mm256_add_epi64(M, s), d), s);
  t = _mm256_add_epi64(t, _mm256_slli_si256(t, 8));
  return _mm256_add_epi64(t, _mm256_blend_epi32(_mm256_permute4x64_epi64(t, 0x50), zero, 0x0F));
}

// Items from x while E stays put, four at a time, at most count of them: how many, S
// becoming the last of their sums and z receiving their doubles.
[[gnu::target("avx2")]] uint32_t same_exponent_sums_avx2(const uint8_t* x, uint8_t* z, uint32_t count, int64_t E,
                                                         int64_t& S) {
  const __m256i vE = _mm256_set1_epi64x(E), top = _mm256_set1_epi64x(INT64_MIN);
  const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi64x(1);
  const __m256i vK = _mm256_set1_epi64x((E - 1) << 52);
  __m256i carry = _mm256_set1_epi64x(S);
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    __m256i d;
    const __m256i t = lane_sums_avx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + 8 * i)), vE, d);
    // Then the sum before them; the next group's carry adds this group's total, apart
    // from the rest.
    const __m256i sum = _mm256_add_epi64(t, carry);
    const __m256i next = _mm256_add_epi64(carry, _mm256_permute4x64_epi64(t, 0xFF));
    const __m256i sg = _mm256_cmpgt_epi64(zero, sum);
    const __m256i mag = _mm256_sub_epi64(_mm256_xor_si256(sum, sg), sg);
    const __m256i good = _mm256_andnot_si256(d, _mm256_cmpeq_epi64(_mm256_srli_epi64(mag, 61), one));
    const __m256i out = _mm256_or_si256(_mm256_add_epi64(_mm256_srli_epi64(mag, 9), vK), _mm256_and_si256(sum, top));
    const int bad = ~_mm256_movemask_pd(_mm256_castsi256_pd(good)) & 15;
    if (bad) {
      const uint32_t ok = static_cast<uint32_t>(std::countr_zero(static_cast<unsigned>(bad)));
      alignas(32) int64_t o[4], su[4];
      _mm256_store_si256(reinterpret_cast<__m256i*>(o), out);
      _mm256_store_si256(reinterpret_cast<__m256i*>(su), sum);
      std::memcpy(z + 8 * i, o, 8 * ok);
      S = ok ? su[ok - 1] : _mm256_extract_epi64(carry, 0);
      return i + ok;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(z + 8 * i), out);
    carry = next;
  }
  S = _mm256_extract_epi64(carry, 0);
  return i;
}

// Blocks of block_items items whose every running sum is proved to keep E, from x while
// the sum is S, of the sign `negative` says: how many of at most `blocks` blocks, S
// becoming the last of their sums and z receiving their doubles. A block is summed
// without a test per group. Its magnitude less 2^61 units, P, is carried (the
// contributions subtracted from it for a negative sum), each double is stored as P gives
// it, and the block is kept only if no item lay above the sum (an infinite one, 2047 for
// its field, always does) and every P stayed between 0 and 2^61: one OR of them all has
// none of the top three bits. Then no item moved E, each step was exactly that of
// fixed_point_step, and a double's significand is P's top bits with the 2^61 put back as
// its exponent's unit. The first block not kept has doubles to be written again.
constexpr uint32_t block_items = 32;

template <bool negative>
[[gnu::target("avx2")]] uint32_t kept_blocks_avx2(const uint8_t* x, uint8_t* z, uint32_t blocks, int64_t E,
                                                  int64_t& S) {
  constexpr int64_t half = int64_t{1} << 61;
  const __m256i vE = _mm256_set1_epi64x(E), zero = _mm256_setzero_si256();
  const __m256i vK = _mm256_set1_epi64x((E << 52) | (negative ? INT64_MIN : 0));
  const __m256i high3 = _mm256_set1_epi64x(int64_t{7} << 61);
  __m256i carry = _mm256_set1_epi64x((negative ? -S : S) - half);
  uint32_t kept = 0;
  for (; kept < blocks; ++kept, x += 8 * block_items, z += 8 * block_items) {
    __m256i c = carry, seen = zero;
#pragma GCC unroll 2
    for (uint32_t i = 0; i < block_items; i += 4) {
      __m256i d;
      const __m256i t = lane_sums_avx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + 8 * i)), vE, d);
      const __m256i total = _mm256_permute4x64_epi64(t, 0xFF);
      const __m256i P = negative ? _mm256_sub_epi64(c, t) : _mm256_add_epi64(c, t);
      c = negative ? _mm256_sub_epi64(c, total) : _mm256_add_epi64(c, total);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(z + 8 * i), _mm256_add_epi64(_mm256_srli_epi64(P, 9), vK));
      seen = _mm256_or_si256(seen, _mm256_or_si256(P, d));
    }
    if (!_mm256_testz_si256(seen, high3)) break;
    carry = c;
  }
  const int64_t last = _mm256_extract_epi64(carry, 0) + half;
  S = negative ? -last : last;
  return kept;
}

// GCC 12 takes the undefined vectors inside its own AVX-512 intrinsics for uninitialised
// values; the warning says nothing about this code.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

// The same two loops eight items at a time. An item's contribution at the sum's exponent
// E is found in floating point: y = item × 2^(1084 - E) is exact (a power of two times a
// double, landing at 1 or above for every item no more than 61 places below), and the
// contribution is y rounded down to an integer, that of an item 62 or more places below
// (|y| < 1) being none. An item above the sum has |y| ≥ 2^62; one at 2^63 or more, an
// infinity or a NaN converts to ¯2^63. Either way the sum it makes leaves E's binade (or
// the sign it was taken with), which the sums' own check finds, so no separate test of
// the items is needed.
[[gnu::target("avx512f,avx512dq"), gnu::always_inline]] inline __m512i lane_sums_avx512(const uint8_t* x,
                                                                                      __m512d scale) {
  const __m512d y = _mm512_mul_round_pd(_mm512_loadu_pd(reinterpret_cast<const double*>(x)), scale,
                                        _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  // Not below 1, or unordered: a NaN converts (to ¯2^63) rather than counting as none.
  const __mmask8 counts = _mm512_cmp_pd_mask(_mm512_abs_pd(y), _mm512_set1_pd(1.0), _CMP_NLT_UQ);
  __m512i t = _mm512_maskz_cvt_roundpd_epi64(counts, y, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  const __m512i zero = _mm512_setzero_si512();
  t = _mm512_add_epi64(t, _mm512_alignr_epi64(t, zero, 7));
  t = _mm512_add_epi64(t, _mm512_alignr_epi64(t, zero, 6));
  return _mm512_add_epi64(t, _mm512_alignr_epi64(t, zero, 4));
}

// 2^(1084 - E) as a double, for E from 62 to 2046.
[[gnu::target("avx512f")]] inline __m512d unit_scale_avx512(int64_t E) {
  return _mm512_castsi512_pd(_mm512_set1_epi64((2107 - E) << 52));
}

template <bool negative>
[[gnu::target("avx512f,avx512dq")]] uint32_t kept_blocks_avx512(const uint8_t* x, uint8_t* z, uint32_t blocks,
                                                                int64_t E, int64_t& S) {
  constexpr int64_t half = int64_t{1} << 61;
  const __m512d scale = unit_scale_avx512(E);
  const __m512i vK = _mm512_set1_epi64((E << 52) | (negative ? INT64_MIN : 0));
  const __m512i high3 = _mm512_set1_epi64(int64_t{7} << 61), last = _mm512_set1_epi64(7);
  __m512i carry = _mm512_set1_epi64((negative ? -S : S) - half);
  uint32_t kept = 0;
  for (; kept < blocks; ++kept, x += 8 * block_items, z += 8 * block_items) {
    __m512i c = carry, seen = _mm512_setzero_si512();
#pragma GCC unroll 4
    for (uint32_t i = 0; i < block_items; i += 8) {
      const __m512i t = lane_sums_avx512(x + 8 * i, scale);
      const __m512i total = _mm512_permutexvar_epi64(last, t);
      const __m512i P = negative ? _mm512_sub_epi64(c, t) : _mm512_add_epi64(c, t);
      c = negative ? _mm512_sub_epi64(c, total) : _mm512_add_epi64(c, total);
      _mm512_storeu_si512(z + 8 * i, _mm512_add_epi64(_mm512_srli_epi64(P, 9), vK));
      seen = _mm512_or_si512(seen, P);
    }
    if (_mm512_test_epi64_mask(seen, high3)) break;
    carry = c;
  }
  const int64_t last_sum = _mm_cvtsi128_si64(_mm512_castsi512_si128(carry)) + half;
  S = negative ? -last_sum : last_sum;
  return kept;
}

[[gnu::target("avx512f,avx512dq,avx2")]] uint32_t same_exponent_sums_avx512(const uint8_t* x, uint8_t* z,
                                                                           uint32_t count, int64_t E, int64_t& S) {
  const __m512d scale = unit_scale_avx512(E);
  const __m512i one = _mm512_set1_epi64(1), top = _mm512_set1_epi64(INT64_MIN), last = _mm512_set1_epi64(7);
  const __m512i vK = _mm512_set1_epi64((E - 1) << 52);
  // The magnitude is taken with the sign of the sum before: an item above can turn a sum
  // over to a magnitude within the binade, which no item below can.
  const __m512i sign = _mm512_set1_epi64(S >> 63);
  __m512i carry = _mm512_set1_epi64(S);
  uint32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m512i t = lane_sums_avx512(x + 8 * i, scale);
    const __m512i sum = _mm512_add_epi64(t, carry);
    const __m512i mag = _mm512_sub_epi64(_mm512_xor_si512(sum, sign), sign);
    const __mmask8 good = _mm512_cmpeq_epi64_mask(_mm512_srli_epi64(mag, 61), one);
    // (mag >> 9) + (E - 1) × 2^52, with the sign.
    const __m512i out = _mm512_ternarylogic_epi64(_mm512_add_epi64(_mm512_srli_epi64(mag, 9), vK), sign, top, 0xF8);
    if (good != 0xFF) {
      const uint32_t ok = static_cast<uint32_t>(std::countr_zero(static_cast<unsigned>(~good & 0xFF)));
      _mm512_mask_storeu_epi64(z + 8 * i, static_cast<__mmask8>((1u << ok) - 1), out);
      alignas(64) int64_t su[8];
      _mm512_store_si512(su, sum);
      S = ok ? su[ok - 1] : _mm_cvtsi128_si64(_mm512_castsi512_si128(carry));
      return i + ok;
    }
    _mm512_storeu_si512(z + 8 * i, out);
    carry = _mm512_add_epi64(carry, _mm512_permutexvar_epi64(last, t));
  }
  S = _mm_cvtsi128_si64(_mm512_castsi512_si128(carry));
  if (count - i < 4) return i;
  return i + same_exponent_sums_avx2(x + 8 * i, z + 8 * i, count - i, E, S);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// One item at xp added to the sum (E, S), its double stored at zp; false, with nothing
// changed, for what it leaves to the extended addition.
inline bool fixed_point_step(const uint8_t* xp, uint8_t* zp, int64_t& E, int64_t& S) {
  uint64_t b;
  std::memcpy(&b, xp, 8);
  const int64_t ex = static_cast<int64_t>((b >> 52) & 0x7ff);
  if (ex == 0x7ff) return false;
  const int64_t s = static_cast<int64_t>(b) >> 63;
  const int64_t v = (static_cast<int64_t>(((b << 11) | sign_bit) >> 2) ^ s) - s;
  const int64_t d = E - ex;
  int64_t e = E, sum;
  if (d >= 0) {
    sum = S + (d > 61 ? 0 : v >> d);
  } else {
    sum = v + (-d > 61 ? 0 : S >> -d);
    e = ex;
  }
  uint64_t mag = sum < 0 ? 0 - static_cast<uint64_t>(sum) : static_cast<uint64_t>(sum);
  if (mag == 0) return false;
  const int lead = 63 - std::countl_zero(mag);
  uint64_t field;  // the stored double's 53 significant bits
  if (lead == 62) {
    e += 1;
    field = mag >> 10;
    mag >>= 1;
  } else {
    mag <<= 61 - lead;
    e -= 61 - lead;
    field = mag >> 9;
  }
  if (e < 62 || e > 2046) return false;
  E = e;
  S = sum < 0 ? -static_cast<int64_t>(mag) : static_cast<int64_t>(mag);
  const uint64_t out = (field + (static_cast<uint64_t>(e - 1) << 52)) | (static_cast<uint64_t>(sum) & sign_bit);
  std::memcpy(zp, &out, 8);
  return true;
}

scan_kernel best_kernel() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")) return scan_kernel::avx512;
  if (__builtin_cpu_supports("avx2")) return scan_kernel::avx2;
  return scan_kernel::portable;
}

std::atomic<scan_kernel> kernel_in_use{best_kernel()};

scan_kernel current_kernel() { return kernel_in_use.load(std::memory_order_relaxed); }

// The block loop and the exact step of a kernel (not the portable one).
uint32_t kept_blocks(scan_kernel kernel, const uint8_t* x, uint8_t* z, uint32_t blocks, int64_t E, int64_t& S) {
  if (kernel == scan_kernel::avx512)
    return S < 0 ? kept_blocks_avx512<true>(x, z, blocks, E, S) : kept_blocks_avx512<false>(x, z, blocks, E, S);
  return S < 0 ? kept_blocks_avx2<true>(x, z, blocks, E, S) : kept_blocks_avx2<false>(x, z, blocks, E, S);
}

uint32_t same_exponent_sums(scan_kernel kernel, const uint8_t* x, uint8_t* z, uint32_t count, int64_t E, int64_t& S) {
  if (kernel == scan_kernel::avx512 && count >= 8) return same_exponent_sums_avx512(x, z, count, E, S);
  return count >= 4 ? same_exponent_sums_avx2(x, z, count, E, S) : 0;
}

bool extended_plus_row(uint32_t n, uint8_t* z, const uint8_t* x) {
  const scan_kernel kernel = kernel_in_use.load(std::memory_order_relaxed);
  x80 acc;
  if (!extended_step(acc, item_x80(x, 0), true, z, 0)) return false;
  for (uint32_t k = 1; k < n;) {
    // From E = 62 on, an item whose exponent field is 0 (zero or subnormal) lies more
    // than 61 places below.
    int64_t E = (acc.se & flt80_exp_mask) - 15360;
    if (E >= 62 && E <= 2046) {
      int64_t S = static_cast<int64_t>(acc.m >> 2);
      if (x80_negative(acc)) S = -S;
      // Whole blocks while they keep E; where one does not, the exact step to the first
      // item that moves E (at most a block), and that item on its own. After a failed
      // block the next ones go the exact way, twice as many each time blocks fail in a
      // row, so that data whose exponents jump about pays little for the trying.
      uint32_t skip = 0, penalty = 0;
      for (;;) {
        if (kernel != scan_kernel::portable) {
          if (skip == 0) {
            const uint32_t blocks = (n - k) / block_items;
            const uint32_t kept = kept_blocks(kernel, x + 8 * uint64_t{k}, z + 8 * uint64_t{k}, blocks, E, S);
            k += kept * block_items;
            if (kept > 0) penalty = 0;
            if (kept < blocks) {
              skip = penalty;
              penalty = penalty == 0 ? 1 : penalty < 64 ? 2 * penalty : penalty;
            }
          } else {
            --skip;
          }
          const uint32_t count = n - k < block_items ? n - k : block_items;
          k += same_exponent_sums(kernel, x + 8 * uint64_t{k}, z + 8 * uint64_t{k}, count, E, S);
        }
        if (k == n || !fixed_point_step(x + 8 * uint64_t{k}, z + 8 * uint64_t{k}, E, S)) break;
        ++k;
      }
      const uint64_t mag = S < 0 ? 0 - static_cast<uint64_t>(S) : static_cast<uint64_t>(S);
      acc = {static_cast<uint16_t>((E + 15360) | (S < 0 ? flt80_sign : 0)), mag << 2};
      if (k == n) break;
    }
    if (!extended_step(acc, item_x80(x, k), false, z, k)) return false;
    ++k;
  }
  return true;
}

// The same along another axis: one extended running sum per column.
bool extended_plus_columns(uint32_t A, uint32_t n, uint32_t B, uint8_t* z, const uint8_t* x) {
  std::vector<x80> acc(B);
  uint64_t i = 0;
  for (uint32_t a = 0; a < A; ++a)
    for (uint32_t q = 0; q < n; ++q)
      for (uint32_t b = 0; b < B; ++b, ++i)
        if (!extended_step(acc[b], item_x80(x, i), q == 0, z, i)) return false;
  return true;
}

}  // namespace

scan_kernel best_scan_kernel() {
  static const scan_kernel best = best_kernel();
  return best;
}

scan_kernel use_scan_kernel(scan_kernel k) {
  return kernel_in_use.exchange(k > best_scan_kernel() ? best_scan_kernel() : k);
}

bool xscff(uint32_t A, uint32_t n, uint32_t B, uint32_t offset, uint8_t* res, const uint8_t* arg) {
  if (_prims_scalar_dyadic_i_ii[offset / 4] != eop::plusdf) return false;
  if (B != 1) return extended_plus_columns(A, n, B, res, arg);
  for (uint32_t a = 0; a < A; ++a)
    if (!extended_plus_row(n, res + 8 * uint64_t{a} * n, arg + 8 * uint64_t{a} * n)) return false;
  return true;
}

bool xrdsum(uint32_t A, uint32_t n, const uint8_t* arg, int64_t* sums, uint64_t* magnitudes) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  const int32_t* x = reinterpret_cast<const int32_t*>(arg);
  // Blocks of 2^21 items, from the right: within a block the partial sums
  // stay within 2^52 of the total after the block to its right, so they
  // stay below 2^53 while every such total is below 2^52.
  constexpr uint32_t block = 1u << 21;
  constexpr int64_t limit = int64_t{1} << 52;
  for (uint32_t a = 0; a < A; ++a, x += n) {
    int64_t total = 0;
    uint32_t largest = 0;
    uint32_t end = n;
    while (end > 0) {
      const uint32_t begin = end > block ? end - block : 0;
      const sums2 s = avx2 ? block_sum_avx2(x, begin, end) : block_sum(x, begin, end);
      if (end != n && (total >= limit || total <= -limit)) return false;
      total += s.sum;
      largest = s.largest > largest ? s.largest : largest;
      end = begin;
    }
    sums[a] = total;
    magnitudes[a] = uint64_t{largest} * n;
  }
  return true;
}

}  // namespace kova

namespace kova {

namespace {

using loops::load_double;
using loops::load_word;
using loops::store_double;
using loops::store_word;

bool avx2_here() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

// --- Boolean scans ------------------------------------------------------------------------

// ∧ ∨ ≠ scans (= is ≠ over the complemented bits, started at 1).
enum class bit_scan : uint8_t { all, any, parity };

inline uint32_t bit_of(const uint8_t* words, uint64_t i) {
  return (load_word(words + 4 * (i / 32)) >> (31 - i % 32)) & 1;
}

// The scan of the bits of x under the mask m (one run of consecutive bits of a row, within
// one word), `run` the running value before the first of them and after the last: the
// result's bits under m. `last` is the shift that brings the last bit of m to bit 0.
inline uint32_t scan_segment(bit_scan kind, uint32_t x, uint32_t m, uint32_t last, uint32_t& run) {
  switch (kind) {
    case bit_scan::all: {
      if (!run) return 0;
      const uint32_t clear = ~x & m;
      if (!clear) return m;
      run = 0;
      return m & ~(~0u >> std::countl_zero(clear));
    }
    case bit_scan::any: {
      if (run) return m;
      const uint32_t set = x & m;
      if (!set) return 0;
      run = 1;
      return m & (~0u >> std::countl_zero(set));
    }
    case bit_scan::parity: {
      // Each bit becomes the parity of itself and the bits above it in the word.
      uint32_t p = x & m;
      p ^= p >> 1;
      p ^= p >> 2;
      p ^= p >> 4;
      p ^= p >> 8;
      p ^= p >> 16;
      if (run) p ^= m;
      p &= m;
      run = (p >> last) & 1;
      return p;
    }
  }
  return 0;
}

// The first of the words wi to end that is not `fill` (all ones or none) after the flip,
// eight words a step; the words before it are stored as `fill`.
[[gnu::target("avx2")]] uint64_t fill_while_avx2(uint32_t fill, uint32_t flip, uint64_t wi, uint64_t end, uint8_t* z,
                                                 const uint8_t* x) {
  const __m256i f = _mm256_set1_epi32(static_cast<int32_t>(fill)), v_flip = _mm256_set1_epi32(static_cast<int32_t>(flip));
  for (; wi + 8 <= end; wi += 8) {
    const __m256i v = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + 4 * wi)), v_flip);
    if (!_mm256_testz_si256(_mm256_xor_si256(v, f), _mm256_xor_si256(v, f))) break;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(z + 4 * wi), f);
  }
  return wi;
}

// The parities of pairs of words from wi while two remain, by carry-less multiplication:
// bit 63 + m of the product of a 64-bit word u with all ones is the parity of the bits m
// to 63 of u, from the top of the pair to bit m. Returns the first word not done.
[[gnu::target("pclmul,sse4.1")]] uint64_t parity_pairs_clmul(uint32_t flip, uint64_t wi, uint64_t end, uint8_t* z,
                                                            const uint8_t* x, uint64_t& carry) {
  const __m128i ones = _mm_set1_epi64x(-1);
  uint64_t c = carry;
  for (; wi + 2 <= end; wi += 2) {
    const uint64_t u = uint64_t{load_word(x + 4 * wi) ^ flip} << 32 | (load_word(x + 4 * wi + 4) ^ flip);
    const __m128i r = _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<int64_t>(u)), ones, 0);
    const uint64_t lo = static_cast<uint64_t>(_mm_cvtsi128_si64(r));
    const uint64_t hi = static_cast<uint64_t>(_mm_extract_epi64(r, 1));
    const uint64_t own = (hi << 1) | (lo >> 63);  // the pair's parities from its own top
    const uint64_t p = own ^ c;
    store_word(z + 4 * wi, static_cast<uint32_t>(p >> 32));
    store_word(z + 4 * wi + 4, static_cast<uint32_t>(p));
    c ^= 0 - (own & 1);
  }
  carry = c;
  return wi;
}

// The whole words wi to end of a row, `run` the running value before them and after (kept
// in a local: the stores could reach it).
void scan_whole_words(bit_scan kind, uint32_t flip, uint64_t wi, uint64_t end, uint8_t* z, const uint8_t* x,
                      uint32_t& run) {
  switch (kind) {
    case bit_scan::all:
      // Ones up to the first clear bit, then zeros.
      if (run) {
        if (avx2_here()) wi = fill_while_avx2(~0u, flip, wi, end, z, x);
        for (; wi < end; ++wi) {
          const uint32_t clear = ~(load_word(x + 4 * wi) ^ flip);
          if (clear) {
            store_word(z + 4 * wi++, ~(~0u >> std::countl_zero(clear)));
            run = 0;
            break;
          }
          store_word(z + 4 * wi, ~0u);
        }
      }
      if (wi < end) std::memset(z + 4 * wi, 0, 4 * (end - wi));
      return;
    case bit_scan::any:
      // Zeros up to the first set bit, then ones.
      if (!run) {
        if (avx2_here()) wi = fill_while_avx2(0, flip, wi, end, z, x);
        for (; wi < end; ++wi) {
          const uint32_t set = load_word(x + 4 * wi) ^ flip;
          if (set) {
            store_word(z + 4 * wi++, ~0u >> std::countl_zero(set));
            run = 1;
            break;
          }
          store_word(z + 4 * wi, 0);
        }
      }
      if (wi < end) std::memset(z + 4 * wi, 0xFF, 4 * (end - wi));
      return;
    case bit_scan::parity: {
      // Two words a step as one 64-bit word, the first word its high half.
      uint64_t carry = 0 - uint64_t{run};
      static const bool clmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
      if (clmul) wi = parity_pairs_clmul(flip, wi, end, z, x, carry);
      for (; wi + 2 <= end; wi += 2) {
        uint64_t u = uint64_t{load_word(x + 4 * wi) ^ flip} << 32 | (load_word(x + 4 * wi + 4) ^ flip);
        u ^= u >> 1;
        u ^= u >> 2;
        u ^= u >> 4;
        u ^= u >> 8;
        u ^= u >> 16;
        u ^= u >> 32;
        u ^= carry;
        store_word(z + 4 * wi, static_cast<uint32_t>(u >> 32));
        store_word(z + 4 * wi + 4, static_cast<uint32_t>(u));
        carry = 0 - (u & 1);
      }
      run = static_cast<uint32_t>(carry & 1);
      if (wi < end) store_word(z + 4 * wi, scan_segment(kind, load_word(x + 4 * wi) ^ flip, ~0u, 0, run));
      return;
    }
  }
}

// Along the last axis: a row's first and last words (where it shares them with its
// neighbours) a run of bits at a time, the words between whole. The result's words are
// written whole (bits past the last item 0).
void scan_bit_rows(bit_scan kind, uint32_t flip, uint32_t start, uint32_t A, uint32_t n, uint8_t* z,
                   const uint8_t* x) {
  uint64_t pos = 0;
  for (uint32_t a = 0; a < A; ++a) {
    const uint64_t row_end = pos + n;
    uint32_t run = start;
    while (pos < row_end) {
      const uint64_t wi = pos / 32;
      const uint32_t first = static_cast<uint32_t>(pos % 32);
      if (first == 0 && row_end - pos >= 64) {
        const uint64_t whole = (row_end - pos) / 32;
        scan_whole_words(kind, flip, wi, wi + whole, z, x, run);
        pos += 32 * whole;
        continue;
      }
      const uint64_t room = row_end - 32 * wi;
      const uint32_t end = room < 32 ? static_cast<uint32_t>(room) : 32;
      const uint32_t m = (~0u >> first) & (~0u << (32 - end));
      const uint32_t out = scan_segment(kind, load_word(x + 4 * wi) ^ flip, m, 32 - end, run);
      store_word(z + 4 * wi, first == 0 ? out : load_word(z + 4 * wi) | out);
      pos = 32 * wi + end;
    }
  }
}

// The 32 bits from bit p on (p may be below 0: bits before the first are 0).
inline uint32_t bits_from(const uint8_t* words, int64_t p) {
  if (p < 0) return load_word(words) >> -p;
  const uint64_t q = static_cast<uint64_t>(p) / 32, r = static_cast<uint64_t>(p) % 32;
  const uint32_t high = load_word(words + 4 * q) << r;
  return r ? high | load_word(words + 4 * q + 4) >> (32 - r) : high;
}

// The bits of word wi from bit lo to before bit hi (the range meets the word).
inline uint32_t range_mask(uint64_t wi, uint64_t lo, uint64_t hi) {
  const uint64_t begin = lo > 32 * wi ? lo - 32 * wi : 0, end = hi < 32 * wi + 32 ? hi - 32 * wi : 32;
  return (~0u >> begin) & (~0u << (32 - end));
}

// Along another axis with at least 32 items between neighbours (B ≥ 32): a word at a time,
// each against the 32 result bits B before it, which are all done by then.
void scan_bit_columns_wide(bit_scan kind, uint32_t flip, uint32_t A, uint32_t n, uint32_t B, uint8_t* z,
                           const uint8_t* x) {
  const uint64_t count = uint64_t{A} * n * B;
  std::memset(z, 0, 4 * ((count + 31) / 32));
  auto put = [z](uint64_t wi, uint32_t v, uint32_t m) { store_word(z + 4 * wi, load_word(z + 4 * wi) | (v & m)); };
  for (uint64_t base = 0; base < count; base += uint64_t{n} * B) {
    // The first row stands as it is.
    const uint64_t rest = base + B, end = base + uint64_t{n} * B;
    for (uint64_t wi = base / 32; wi <= (rest - 1) / 32; ++wi) put(wi, load_word(x + 4 * wi), range_mask(wi, base, rest));
    for (uint64_t wi = rest / 32; wi <= (end - 1) / 32; ++wi) {
      const uint32_t before = bits_from(z, static_cast<int64_t>(32 * wi) - B);
      const uint32_t item = load_word(x + 4 * wi) ^ flip;
      const uint32_t v = kind == bit_scan::all ? before & item : kind == bit_scan::any ? before | item : before ^ item;
      put(wi, v, range_mask(wi, rest, end));
    }
  }
}

// Along another axis: item by item, each combined with the result B items before it.
void scan_bit_columns(bit_scan kind, uint32_t flip, uint32_t A, uint32_t n, uint32_t B, uint8_t* z,
                      const uint8_t* x) {
  if (B >= 32) return scan_bit_columns_wide(kind, flip, A, n, B, z, x);
  const uint64_t count = uint64_t{A} * n * B;
  std::memset(z, 0, 4 * ((count + 31) / 32));
  uint64_t e = 0;
  for (uint32_t a = 0; a < A; ++a)
    for (uint32_t k = 0; k < n; ++k)
      for (uint32_t b = 0; b < B; ++b, ++e) {
        uint32_t v = bit_of(x, e) ^ (flip & 1);
        if (k == 0) {
          v ^= flip & 1;  // the first item stands as it is
        } else {
          const uint32_t before = bit_of(z, e - B);
          v = kind == bit_scan::all ? before & v : kind == bit_scan::any ? before | v : before ^ v;
        }
        if (v) {
          uint8_t* p = z + 4 * (e / 32);
          store_word(p, load_word(p) | (0x80000000u >> (e % 32)));
        }
      }
}

// --- Float ⌈ and ⌊ scans --------------------------------------------------------------------

// Whether every item is zero or a normal finite double, the values whose running maximum
// and minimum are the items themselves as the element path stores them.
[[gnu::target("avx2")]] bool plain_doubles_avx2(const uint8_t* x, uint64_t count, uint64_t& i) {
  // Without the sign: above the largest finite double, or above 0 and below the smallest
  // normal one.
  const __m256i magnitude = _mm256_set1_epi64x(0x7fffffffffffffff), zero = _mm256_setzero_si256();
  const __m256i largest = _mm256_set1_epi64x(0x7fefffffffffffff), normal = _mm256_set1_epi64x(0x0010000000000000);
  __m256i bad = zero;
  for (i = 0; i + 4 <= count; i += 4) {
    const __m256i a = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + 8 * i)), magnitude);
    bad = _mm256_or_si256(bad, _mm256_cmpgt_epi64(a, largest));
    bad = _mm256_or_si256(bad, _mm256_and_si256(_mm256_cmpgt_epi64(a, zero), _mm256_cmpgt_epi64(normal, a)));
  }
  return _mm256_testz_si256(bad, bad);
}

bool plain_doubles(const uint8_t* x, uint64_t count) {
  constexpr uint64_t exponent = 0x7ff0000000000000u;
  bool bad = false;
  uint64_t i = 0;
  if (avx2_here() && !plain_doubles_avx2(x, count, i)) return false;
  for (; i < count; ++i) {
    uint64_t b;
    std::memcpy(&b, x + 8 * i, 8);
    const uint64_t e = b & exponent;
    bad |= e == exponent || (e == 0 && (b << 1) != 0);
  }
  return !bad;
}

// The running maximum (or minimum) of items 1 to count of a row after acc, four items a
// step: within a step each item against the one and then the two before it, then the
// running value of the step before. Returns how many items are done.
template <bool max>
[[gnu::target("avx2")]] uint32_t extreme_steps_avx2(const uint8_t* x, uint8_t* z, uint32_t count, double& acc) {
  const __m256d zero = _mm256_setzero_pd();
  __m256d carry = _mm256_set1_pd(acc);
  uint32_t k = 0;
  for (; k + 4 <= count; k += 4) {
    __m256d v = _mm256_loadu_pd(reinterpret_cast<const double*>(x + 8 * uint64_t{k}));
    if constexpr (max) {
      v = _mm256_max_pd(v, _mm256_permute4x64_pd(v, 0x90));  // 0 0 1 2
      v = _mm256_max_pd(v, _mm256_permute4x64_pd(v, 0x44));  // 0 1 0 1
      v = _mm256_max_pd(v, carry);
    } else {
      v = _mm256_min_pd(v, _mm256_permute4x64_pd(v, 0x90));
      v = _mm256_min_pd(v, _mm256_permute4x64_pd(v, 0x44));
      v = _mm256_min_pd(v, carry);
    }
    // A zero is stored as +0.
    _mm256_storeu_pd(reinterpret_cast<double*>(z + 8 * uint64_t{k}),
                     _mm256_andnot_pd(_mm256_cmp_pd(v, zero, _CMP_EQ_OQ), v));
    carry = _mm256_permute4x64_pd(v, 0xFF);
  }
  acc = _mm256_cvtsd_f64(carry);
  return k;
}

template <bool max>
void extreme_scan(uint32_t A, uint32_t n, uint32_t B, uint8_t* z, const uint8_t* x) {
  // A zero is stored as +0.
  auto put = [z](uint64_t i, double v) { store_double(z + 8 * i, v == 0 ? 0.0 : v); };
  uint64_t i = 0;
  if (B == 1) {
    for (uint32_t a = 0; a < A; ++a) {
      double acc = load_double(x + 8 * i);
      put(i++, acc);
      if (avx2_here() && n > 4) {
        const uint32_t done = extreme_steps_avx2<max>(x + 8 * i, z + 8 * i, n - 1, acc);
        i += done;
        for (uint32_t k = 1 + done; k < n; ++k, ++i) {
          const double v = load_double(x + 8 * i);
          acc = max ? (v > acc ? v : acc) : (v < acc ? v : acc);
          put(i, acc);
        }
        continue;
      }
      for (uint32_t k = 1; k < n; ++k, ++i) {
        const double v = load_double(x + 8 * i);
        acc = max ? (v > acc ? v : acc) : (v < acc ? v : acc);
        put(i, acc);
      }
    }
    return;
  }
  for (uint32_t a = 0; a < A; ++a)
    for (uint32_t k = 0; k < n; ++k)
      for (uint32_t b = 0; b < B; ++b, ++i) {
        const double v = load_double(x + 8 * i);
        if (k == 0) {
          put(i, v);
        } else {
          const double before = load_double(z + 8 * (i - B));
          put(i, max ? (v > before ? v : before) : (v < before ? v : before));
        }
      }
}

}  // namespace

bool xscbb(uint32_t A, uint32_t n, uint32_t B, uint32_t offset, uint8_t* res, const uint8_t* arg) {
  bit_scan kind;
  uint32_t flip = 0, start = 0;
  switch (_prims_scalar_dyadic_b_bb[offset / 4 & 127]) {
    case eop::andb: kind = bit_scan::all; start = 1; break;
    case eop::orb: kind = bit_scan::any; break;
    case eop::nequalb: kind = bit_scan::parity; break;
    case eop::equalb: kind = bit_scan::parity; flip = ~0u; start = 1; break;
    default: return false;
  }
  if (B == 1)
    scan_bit_rows(kind, flip, start, A, n, res, arg);
  else
    scan_bit_columns(kind, flip, A, n, B, res, arg);
  return true;
}

bool xscfm(uint32_t A, uint32_t n, uint32_t B, uint32_t offset, uint8_t* res, const uint8_t* arg) {
  const uint32_t id = _prims_scalar_dyadic_i_ii[offset / 4 & 127];
  if (id != eop::maxfd && id != eop::minfd) return false;
  if (!plain_doubles(arg, uint64_t{A} * n * B)) return false;
  if (id == eop::maxfd)
    extreme_scan<true>(A, n, B, res, arg);
  else
    extreme_scan<false>(A, n, B, res, arg);
  return true;
}

}  // namespace kova
