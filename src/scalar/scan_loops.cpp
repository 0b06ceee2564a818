// The one-pass integer scan (see the header).
#include "scalar/scan_loops.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <vector>

#include "scalar/dispatch.h"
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

int32_t xscii(uint32_t A, uint32_t n, uint32_t B, uint32_t offset, uint8_t* res, const uint8_t* arg, bool bits) {
  int32_t* z = reinterpret_cast<int32_t*>(res);
  switch (_prims_scalar_dyadic_i_ii[offset / 4]) {
    case eop::plusdf:
      if (B == 1) return bits ? plus_scan_bits(A, n, z, arg) : plus_scan_rows(A, n, z, reinterpret_cast<const int32_t*>(arg));
      return scan_any(A, n, B, z, arg, bits, [](int32_t a, int32_t b, int32_t& r) { return int_step<int_op::plus>(a, b, r); });
    case eop::multfd:
      return scan_any(A, n, B, z, arg, bits, [](int32_t a, int32_t b, int32_t& r) { return int_step<int_op::times>(a, b, r); });
    case eop::maxfd:
      return scan_any(A, n, B, z, arg, bits, [](int32_t a, int32_t b, int32_t& r) { r = a > b ? a : b; return false; });
    case eop::minfd:
      return scan_any(A, n, B, z, arg, bits, [](int32_t a, int32_t b, int32_t& r) { r = a < b ? a : b; return false; });
    default:
      return -1;
  }
}

int32_t xscif(uint32_t A, uint32_t n, uint32_t B, uint32_t offset, uint8_t* res, const uint8_t* arg, bool bits) {
  if (B != 1 || _prims_scalar_dyadic_i_ii[offset / 4] != eop::plusdf) return -1;
  uint8_t* z = res;  // doubles, maybe not 8-aligned
  auto put = [z](uint64_t i, int64_t v) {
    const double d = static_cast<double>(v);
    std::memcpy(z + 8 * i, &d, 8);
  };
  uint64_t i = 0;
  for (uint32_t a = 0; a < A; ++a) {
    int64_t acc = 0;
    if (bits) {
      for (uint32_t k = 0; k < n; ++k, ++i) {
        uint32_t word;
        std::memcpy(&word, arg + 4 * (i / 32), 4);
        acc += (word >> (31 - i % 32)) & 1;
        put(i, acc);
      }
    } else {
      const int32_t* x = reinterpret_cast<const int32_t*>(arg);
      for (uint32_t k = 0; k < n; ++k, ++i) {
        acc += x[i];
        put(i, acc);
      }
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

// The double of an exact sum of units of 2^-k: its magnitude truncated to 53 significant
// bits (as the extended value's significand is cut on storing), the sign put back; zero
// is +0. The value is at least 2^-1022 when not zero (k <= 1022), so the scaling is exact.
inline double exact_to_double(int64_t s, double unit) {
  if (s == 0) return 0.0;
  uint64_t u = s < 0 ? 0 - static_cast<uint64_t>(s) : static_cast<uint64_t>(s);
  const int lead = std::countl_zero(u);
  if (lead < 11) u &= ~((uint64_t{1} << (11 - lead)) - 1);
  const double d = static_cast<double>(static_cast<int64_t>(u)) * unit;  // u < 2^60
  return s < 0 ? -d : d;
}

inline double load_double(const uint8_t* p, uint64_t i) {
  double d;
  std::memcpy(&d, p + 8 * i, 8);
  return d;
}

// The unit exponent k for sums to stay exact: with every item below 2^(high + 1) and n
// of them, the largest k with n items of that size below 2^60 units (at most 1022);
// false for an infinity or a NaN, or items too large for any unit. Whether every item
// is a whole number of units is left to the summing loop.
bool unit_for(const uint8_t* arg, uint64_t count, uint32_t n, int32_t& k) {
  uint64_t largest = 0;
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t bits;
    std::memcpy(&bits, arg + 8 * i, 8);
    bits &= ~(uint64_t{1} << 63);
    largest = bits > largest ? bits : largest;
  }
  if (largest >= uint64_t{0x7FF} << 52) return false;
  if (largest == 0) {
    k = 0;
    return true;
  }
  if ((largest >> 52) == 0) return false;  // only subnormals beside zeros
  const int32_t high = static_cast<int32_t>(largest >> 52) - 1023;
  k = 60 - std::bit_width(n) - 1 - high;
  if (k > 1022) k = 1022;
  return k >= 0;
}

}  // namespace

bool xscff(uint32_t A, uint32_t n, uint32_t B, uint32_t offset, uint8_t* res, const uint8_t* arg) {
  if (_prims_scalar_dyadic_i_ii[offset / 4] != eop::plusdf) return false;
  const uint64_t count = uint64_t{A} * n * B;
  int32_t k;
  if (!unit_for(arg, count, n, k)) return false;
  const double scale = std::ldexp(1.0, k), unit = std::ldexp(1.0, -k);
  // Each item times 2^k is below 2^60; it must be a whole number.
  bool whole = true;
  auto units = [&](uint64_t i) {
    const double v = load_double(arg, i) * scale;
    const int64_t u = static_cast<int64_t>(v);
    whole &= static_cast<double>(u) == v;
    return u;
  };
  auto put = [&](uint64_t i, int64_t s) {
    const double d = exact_to_double(s, unit);
    std::memcpy(res + 8 * i, &d, 8);
  };
  constexpr uint32_t block = 4096;
  uint64_t i = 0;
  if (B == 1) {
    for (uint32_t a = 0; a < A; ++a) {
      int64_t acc = 0;
      for (uint32_t q = 0; q < n;) {
        const uint32_t end = n - q > block ? q + block : n;
        for (; q < end; ++q, ++i) put(i, acc += units(i));
        if (!whole) return false;
      }
    }
    return true;
  }
  std::vector<int64_t> acc(B);
  for (uint32_t a = 0; a < A; ++a) {
    for (uint32_t b = 0; b < B; ++b, ++i) put(i, acc[b] = units(i));
    for (uint32_t q = 1; q < n; ++q)
      for (uint32_t b = 0; b < B; ++b, ++i) put(i, acc[b] += units(i));
    if (!whole) return false;
  }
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
