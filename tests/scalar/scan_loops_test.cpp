// The one-pass integer + scan along the last axis against exact 64-bit
// running sums: rows that fit come out the same item for item, rows whose
// sums leave 32 bits give the scan up; at every length around a step of
// eight and a block, at every alignment of the argument, and with the
// overflow at every position of a short row.

#include "scalar/scan_loops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "core/cursors.h"
#include "core/flt80.h"
#include "core/primitives.h"
#include "scalar/flt80_arith.h"
#include "scalar/int_kernels.h"

namespace kova::test {
namespace {

struct outcome {
  int32_t rc;
  std::vector<int32_t> items;
};

// xscii over `rows` rows of `x` (an A × n argument placed `shift` items
// into its buffer).
outcome scan(const std::vector<int32_t>& x, uint32_t rows, uint32_t shift) {
  const uint32_t n = static_cast<uint32_t>(x.size()) / rows;
  std::vector<int32_t> arg(shift + x.size() + 8), res(shift + x.size() + 8);
  std::memcpy(arg.data() + shift, x.data(), 4 * x.size());
  const int32_t rc = xscii(rows, n, 1, 4 * prim::plus, reinterpret_cast<uint8_t*>(res.data() + shift),
                           reinterpret_cast<const uint8_t*>(arg.data() + shift), false);
  return {rc, std::vector<int32_t>(res.begin() + shift, res.begin() + shift + x.size())};
}

// The exact running sums, or none when one leaves 32 bits.
bool exact(const std::vector<int32_t>& x, uint32_t rows, std::vector<int32_t>& out) {
  const uint32_t n = static_cast<uint32_t>(x.size()) / rows;
  out.clear();
  for (uint32_t r = 0; r < rows; ++r) {
    int64_t acc = 0;
    for (uint32_t k = 0; k < n; ++k) {
      acc += x[r * n + k];
      if (acc < INT32_MIN || acc > INT32_MAX) return false;
      out.push_back(static_cast<int32_t>(acc));
    }
  }
  return true;
}

void expect_exact(const std::vector<int32_t>& x, uint32_t rows, uint32_t shift, const char* what) {
  std::vector<int32_t> want;
  const bool fits = exact(x, rows, want);
  const outcome got = scan(x, rows, shift);
  if (!fits) {
    EXPECT_EQ(got.rc, int_overflow) << what << " n " << x.size() << " shift " << shift;
    return;
  }
  ASSERT_EQ(got.rc, 0) << what << " n " << x.size() << " shift " << shift;
  EXPECT_EQ(got.items, want) << what << " n " << x.size() << " shift " << shift;
}

uint32_t xorshift(uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

TEST(scan_loops, plus_scan_matches_exact_sums) {
  const uint32_t lengths[] = {1, 7, 8, 9, 31, 32, 33, 4095, 4096, 4097, 9000};
  uint32_t seed = 99;
  for (uint32_t n : lengths)
    for (uint32_t rows : {1u, 3u})
      for (uint32_t shift = 0; shift < 8; ++shift) {
        // Small items: every block is summed without a test.
        std::vector<int32_t> small(n * rows);
        for (int32_t& v : small) v = static_cast<int32_t>(xorshift(seed) % 2001) - 1000;
        expect_exact(small, rows, shift, "small");
        // Large items that cancel: every block is summed again with the
        // test, and none overflows.
        std::vector<int32_t> cancelling(n * rows);
        for (size_t i = 0; i < cancelling.size(); ++i) cancelling[i] = (i % (n) % 2 ? -1 : 1) * 2000000000;
        expect_exact(cancelling, rows, shift, "cancelling");
        // Large items of one sign: the sums leave 32 bits.
        std::vector<int32_t> growing(n * rows);
        for (int32_t& v : growing) v = static_cast<int32_t>(xorshift(seed) % 600000000);
        expect_exact(growing, rows, shift, "growing");
      }
}

TEST(scan_loops, plus_scan_overflow_at_every_position) {
  constexpr uint32_t n = 40;
  for (uint32_t at = 0; at < n; ++at)
    for (int32_t sign : {1, -1}) {
      std::vector<int32_t> x(n, sign);
      x[at] = sign > 0 ? INT32_MAX : INT32_MIN;
      expect_exact(x, 1, at % 8, "one extreme item");
    }
  // The extremes themselves, alone and in a row that ends exactly on them.
  expect_exact({INT32_MIN}, 1, 0, "minimum");
  expect_exact({INT32_MAX - 5, 1, 1, 1, 1, 1}, 1, 0, "up to the maximum");
  expect_exact({INT32_MIN + 5, -1, -1, -1, -1, -1}, 1, 0, "down to the minimum");
  expect_exact({1 << 30, 1 << 30}, 1, 0, "two halves reach 2^31");
  expect_exact({-(1 << 30), -(1 << 30)}, 1, 0, "two negative halves reach ¯2^31");
}

TEST(scan_loops, plus_scan_of_booleans_counts_each_row) {
  uint32_t seed = 5;
  for (uint32_t n : {1u, 7u, 8u, 9u, 31u, 32u, 33u, 100u, 1000u})
    for (uint32_t rows : {1u, 3u, 5u}) {
      // Rows start at every bit offset within a byte as n and rows vary.
      std::vector<int> bits(n * rows);
      for (int& b : bits) b = xorshift(seed) % 3 == 0;
      std::vector<uint32_t> words((bits.size() + 31) / 32 + 1, 0xFFFFFFFFu);  // padding bits set
      for (size_t i = 0; i < bits.size(); ++i)
        if (!bits[i]) words[i / 32] &= ~(0x80000000u >> (i % 32));
      std::vector<int32_t> res(bits.size());
      ASSERT_EQ(xscii(rows, n, 1, 4 * prim::plus, reinterpret_cast<uint8_t*>(res.data()),
                      reinterpret_cast<const uint8_t*>(words.data()), true),
                0);
      std::vector<int32_t> want;
      for (uint32_t r = 0; r < rows; ++r) {
        int32_t acc = 0;
        for (uint32_t k = 0; k < n; ++k) want.push_back(acc += bits[r * n + k]);
      }
      EXPECT_EQ(res, want) << "n " << n << " rows " << rows;
    }
}

// The element path's + scan of doubles: extended running sums, each cut to a double;
// empty where the element path raises DOMAIN ERROR.
std::optional<std::vector<double>> extended_scan(const std::vector<double>& x, uint32_t rows, ws* w) {
  const uint32_t n = static_cast<uint32_t>(x.size()) / rows;
  std::vector<double> out;
  try {
    for (uint32_t r = 0; r < rows; ++r) {
      x80 acc{};
      for (uint32_t k = 0; k < n; ++k) {
        flt80 item;
        fltdb(item, x[r * n + k]);
        acc = k == 0 ? to_x80(item) : xadd(acc, to_x80(item), w);
        const flt80 f = to_flt80(acc);
        uint32_t hi = f.hi, lo = f.lo;
        dblflt(f.se, hi, lo, w);
        const uint64_t bits = uint64_t{hi} << 32 | lo;
        double d;
        std::memcpy(&d, &bits, 8);
        out.push_back(d);
      }
    }
  } catch (...) {
    return std::nullopt;
  }
  return out;
}

uint64_t xorshift64(uint64_t& s) {
  s ^= s << 13;
  s ^= s >> 7;
  s ^= s << 17;
  return s;
}

// Any finite double: random bits, every exponent, subnormals included.
double any_double(uint64_t& s) {
  for (;;) {
    const uint64_t b = xorshift64(s);
    double d;
    std::memcpy(&d, &b, 8);
    if (std::isfinite(d)) return d;
  }
}

// A random double of either sign between 2^lo and 2^hi.
double in_binades(uint64_t& s, int lo, int hi) {
  const double f = 1.0 + static_cast<double>(xorshift64(s) >> 12) * 0x1p-52;
  const double d = std::ldexp(f, lo + static_cast<int>(xorshift64(s) % static_cast<uint64_t>(hi - lo)));
  return xorshift64(s) & 1 ? -d : d;
}

// The float + scan gives the element path's doubles bit for bit, by every kernel, along
// the last axis and along the first, and refuses (for the element path to raise DOMAIN ERROR) just where a
// stored sum leaves the double range.
TEST(scan_loops, float_plus_scan_matches_the_extended_sums) {
  ws_context ctx{min_ws_size};
  ws* w = ctx.block();
  uint64_t seed = 17;
  struct Case {
    const char* what;
    double (*item)(uint64_t& seed, uint32_t i);
    bool taken;
    uint32_t refused_from = 7;  // for a case not taken: the least length holding what raises
  } cases[] = {
      {"sixteenths of a million, both signs",
       [](uint64_t& s, uint32_t) { return (static_cast<double>(xorshift64(s) % 2000001) - 1e6) / 16; }, true},
      {"cancelling 2^40 and a half", [](uint64_t&, uint32_t i) { return (i % 2 ? -1.0 : 1.0) * 0x1p40 + 0.5; }, true},
      {"odd numbers near 2^45", [](uint64_t& s, uint32_t) { return 0x1p45 + 2 * (xorshift64(s) % 1000) + 1; }, true},
      {"tiny powers of two", [](uint64_t& s, uint32_t) { return std::ldexp(1.0 + xorshift64(s) % 8, -1000); }, true},
      {"zeros, negative zeros", [](uint64_t&, uint32_t i) { return i % 3 == 0 ? -0.0 : 0.0; }, true},
      // The sums the extended addition cuts: tenths, sevenths, all of 53 bits.
      {"tenths after a million", [](uint64_t& s, uint32_t i) { return i == 0 ? 1e6 : (1 + xorshift64(s) % 9) / 10.0; },
       true},
      {"sevenths, both signs",
       [](uint64_t& s, uint32_t) { return (static_cast<double>(xorshift64(s) % 2000001) - 1e6) / 7; }, true},
      {"one binade, both signs", [](uint64_t& s, uint32_t) { return in_binades(s, 0, 1); }, true},
      {"sixty binades, both signs", [](uint64_t& s, uint32_t) { return in_binades(s, -30, 30); }, true},
      {"every magnitude", [](uint64_t& s, uint32_t) { return any_double(s) * 0x1p-30; }, true},
      {"a large sum and items 61 to 64 places below it",
       [](uint64_t& s, uint32_t i) { return i == 0 ? 1.0 : in_binades(s, -65, -60); }, true},
      {"equal and opposite pairs", [](uint64_t& s, uint32_t i) {
         static double last;
         return i % 2 ? -last : (last = in_binades(s, -20, 20));
       }, true},
      {"near cancellation", [](uint64_t& s, uint32_t i) {
         static double last;
         return i % 2 ? -last * (1 + static_cast<double>(xorshift64(s) % 16) * 0x1p-52) : (last = in_binades(s, 0, 4));
       }, true},
      {"sums below the double range", [](uint64_t& s, uint32_t) { return in_binades(s, -1030, -1015); }, true},
      {"subnormals", [](uint64_t& s, uint32_t) {
         const uint64_t b = xorshift64(s) & 0x800FFFFFFFFFFFFFull;
         double d;
         std::memcpy(&d, &b, 8);
         return d;
       }, true},
      {"a subnormal", [](uint64_t&, uint32_t i) { return i == 3 ? 0x1p-1060 : 1.0; }, true},
      {"sums near the largest double",
       [](uint64_t&, uint32_t i) { return i % 2 ? -0x1.fffffffffffffp1023 : 0x1.ffffffffffffep1023; }, true},
      {"past 2^60 units", [](uint64_t&, uint32_t i) { return i % 2 ? 0x1p58 : 0.25; }, true},
      {"every magnitude, whole range", [](uint64_t& s, uint32_t) { return any_double(s); }, true},
      // Where a block of items proves its sums keep one exponent: walks that land on a
      // power of two (the least sum of a binade) and on the one above it, of both signs;
      // negative items too far below to count; items one to three binades above.
      {"a walk by ones across 2^20", [](uint64_t& s, uint32_t i) { return i == 0 ? 0x1p20 : xorshift64(s) % 2 ? 1.0 : -1.0; },
       true},
      {"a walk by ones across -2^21", [](uint64_t& s, uint32_t i) {
         return i == 0 ? -0x1p21 + 8 : xorshift64(s) % 2 ? 1.0 : -1.0;
       }, true},
      {"a walk by quarters across 2^21 - 2^-32",
       [](uint64_t& s, uint32_t i) { return i == 0 ? 0x1p21 - 0x1p-32 : xorshift64(s) % 2 ? 0.25 : -0.25; }, true},
      {"negative zeros and negatives far below, among ones", [](uint64_t& s, uint32_t i) {
         const uint64_t r = xorshift64(s) % 4;
         return i == 0 || r == 0 ? 1.0 : r == 1 ? -0.0 : -std::ldexp(1.0, -61 - static_cast<int>(xorshift64(s) % 8));
       }, true},
      {"now and then an item binades above", [](uint64_t& s, uint32_t i) {
         return i % 45 == 44 ? std::ldexp(1.5, static_cast<int>(i % 4)) * (i % 2 ? -1 : 1) : in_binades(s, -3, -1);
       }, true},
      {"now and then an item 2^40 to 2^70 times the sum", [](uint64_t& s, uint32_t i) {
         return i % 50 == 49 ? std::ldexp(i % 100 == 49 ? 1.0 : -1.0, 40 + static_cast<int>(i % 31)) : in_binades(s, -3, -1);
       }, true},
      {"an infinity late in a block", [](uint64_t&, uint32_t i) { return i == 95 ? -INFINITY : 1.0; }, false, 96},
      {"a sum past the largest double", [](uint64_t&, uint32_t i) { return i == 5 ? 0x1p1023 : 0x1p1022; }, false},
      {"an infinity", [](uint64_t&, uint32_t i) { return i == 5 ? INFINITY : 1.0; }, false},
  };
  std::vector<scan_kernel> kernels;
  for (scan_kernel k : {scan_kernel::portable, scan_kernel::avx2, scan_kernel::avx512})
    if (k <= best_scan_kernel()) kernels.push_back(k);
  for (const Case& c : cases)
    for (uint32_t n : {1u, 2u, 7u, 33u, 64u, 65u, 100u, 1000u, 20000u})
      for (uint32_t rows : {1u, 3u}) {
        std::vector<double> x(n * rows);
        for (uint32_t i = 0; i < x.size(); ++i) x[i] = c.item(seed, i);
        const std::optional<std::vector<double>> want = extended_scan(x, rows, w);
        if (!c.taken && n >= c.refused_from) {
          EXPECT_FALSE(want) << c.what << " n " << n;
        }
        // Items and results 4 bytes off their alignment for three rows, as a
        // workspace array may hold them; by every kernel the processor has.
        const size_t shift = rows == 3 ? 4 : 0;
        std::vector<uint8_t> in(8 * x.size() + shift), out(8 * x.size() + shift);
        std::memcpy(in.data() + shift, x.data(), 8 * x.size());
        for (scan_kernel kernel : kernels) {
          use_scan_kernel(kernel);
          const bool taken = xscff(rows, n, 1, 4 * prim::plus, out.data() + shift, in.data() + shift);
          std::vector<double> got(x.size());
          std::memcpy(got.data(), out.data() + shift, 8 * x.size());
          const int k = static_cast<int>(kernel);
          ASSERT_EQ(taken, want.has_value()) << c.what << " n " << n << " rows " << rows << " kernel " << k;
          if (!taken) continue;
          for (size_t i = 0; i < x.size(); ++i) {
            uint64_t a, b;
            std::memcpy(&a, &got[i], 8);
            std::memcpy(&b, &(*want)[i], 8);
            ASSERT_EQ(a, b) << c.what << " n " << n << " rows " << rows << " item " << i << " kernel " << k;
          }
        }
        use_scan_kernel(best_scan_kernel());
      }
  // Along the first axis of a matrix (B columns), the same sums column by column.
  for (double scale : {1.0 / 8, 1.0 / 10, 1e300}) {
    std::vector<double> m(6 * 4);
    for (double& v : m) v = (static_cast<double>(xorshift64(seed) % 1000) - 500) * scale;
    std::vector<double> got(m.size());
    const bool taken = xscff(1, 6, 4, 4 * prim::plus, reinterpret_cast<uint8_t*>(got.data()),
                             reinterpret_cast<const uint8_t*>(m.data()));
    bool all = true;
    for (uint32_t col = 0; col < 4; ++col) {
      std::vector<double> column;
      for (uint32_t row = 0; row < 6; ++row) column.push_back(m[row * 4 + col]);
      const std::optional<std::vector<double>> want = extended_scan(column, 1, w);
      all &= want.has_value();
      if (taken && want) {
        for (uint32_t row = 0; row < 6; ++row) EXPECT_EQ(got[row * 4 + col], (*want)[row]) << row << "," << col;
      }
    }
    EXPECT_EQ(taken, all) << scale;
  }
  // Only +.
  std::vector<double> m(24, 1.0), got(24);
  EXPECT_FALSE(xscff(1, 6, 4, 4 * prim::times, reinterpret_cast<uint8_t*>(got.data()),
                     reinterpret_cast<const uint8_t*>(m.data())));
}

// ⌈ and ⌊ scans of integer rows and columns against the running value item by item, at
// lengths around a step of eight.
TEST(scan_loops, extreme_scans_match_the_running_value) {
  uint32_t seed = 31;
  for (uint32_t code : {prim::ceiling, prim::floor})
    for (uint32_t n : {1u, 2u, 7u, 8u, 9u, 16u, 17u, 40u, 1000u})
      for (uint32_t B : {1u, 3u}) {
        const uint32_t A = 3;
        std::vector<int32_t> x(A * n * B), want(x.size()), got(x.size());
        for (int32_t& v : x) v = static_cast<int32_t>(xorshift(seed));
        for (uint32_t i = 0; i < x.size(); ++i) {
          const bool first = (i / B) % n == 0;
          const int32_t before = first ? x[i] : want[i - B];
          want[i] = code == prim::ceiling ? std::max(before, x[i]) : std::min(before, x[i]);
        }
        ASSERT_EQ(xscii(A, n, B, 4 * code, reinterpret_cast<uint8_t*>(got.data()),
                        reinterpret_cast<const uint8_t*>(x.data()), false),
                  0);
        EXPECT_EQ(got, want) << "code " << code << " n " << n << " B " << B;
      }
}

// ∧ ∨ ≠ = scans of booleans against the running value bit by bit, along the last axis
// (rows starting anywhere in a word) and along others (B below, at and past a word), with
// the padding of the last word 0.
TEST(scan_loops, boolean_scans_match_the_running_value) {
  struct op {
    uint32_t code;
    uint32_t (*f)(uint32_t, uint32_t);
  };
  const op ops[] = {{prim::and_, [](uint32_t a, uint32_t b) { return a & b; }},
                    {prim::or_, [](uint32_t a, uint32_t b) { return a | b; }},
                    {prim::not_equal, [](uint32_t a, uint32_t b) { return a ^ b; }},
                    {prim::equal, [](uint32_t a, uint32_t b) { return 1 - (a ^ b); }}};
  struct shape {
    uint32_t A, n, B;
  };
  const shape shapes[] = {{1, 2, 1},  {1, 63, 1},  {1, 64, 1}, {1, 65, 1}, {3, 129, 1}, {5, 200, 1}, {2, 1000, 1},
                          {2, 3, 5},  {3, 4, 31},  {2, 5, 32}, {3, 3, 33}, {2, 4, 64}, {1, 9, 65},  {3, 2, 100}};
  uint32_t seed = 77;
  for (const shape& g : shapes)
    for (int density = 0; density < 3; ++density) {
      const uint64_t count = uint64_t{g.A} * g.n * g.B;
      std::vector<uint32_t> x((count + 31) / 32 + 1), got(x.size(), 0xA5A5A5A5u);
      std::vector<uint32_t> item(count);
      for (uint64_t i = 0; i < count; ++i) {
        const uint32_t r = xorshift(seed) % 64;
        item[i] = density == 0 ? r % 2 : density == 1 ? r != 0 : r == 0;  // even, mostly 1, mostly 0
        if (item[i]) x[i / 32] |= 0x80000000u >> (i % 32);
      }
      for (const op& o : ops) {
        ASSERT_TRUE(xscbb(g.A, g.n, g.B, 4 * o.code, reinterpret_cast<uint8_t*>(got.data()),
                          reinterpret_cast<const uint8_t*>(x.data())));
        for (uint64_t i = 0; i < count; ++i) {
          const uint32_t want = (i / g.B) % g.n == 0 ? item[i] : o.f((got[(i - g.B) / 32] >> (31 - (i - g.B) % 32)) & 1, item[i]);
          ASSERT_EQ((got[i / 32] >> (31 - i % 32)) & 1, want)
              << "code " << o.code << " " << g.A << "x" << g.n << "x" << g.B << " density " << density << " item " << i;
        }
        if (count % 32) {
          EXPECT_EQ(got[count / 32] << (count % 32), 0u) << "padding";
        }
      }
    }
}

// The extended running sums of integers along an axis of A x n x B, each stored as the
// element path stores it, as double bits.
std::vector<uint64_t> extended_int_sums(const std::vector<int32_t>& x, uint32_t A, uint32_t n, uint32_t B, ws* w) {
  std::vector<uint64_t> out(x.size());
  std::vector<x80> acc(B);
  uint64_t i = 0;
  for (uint32_t a = 0; a < A; ++a)
    for (uint32_t k = 0; k < n; ++k)
      for (uint32_t b = 0; b < B; ++b, ++i) {
        const x80 item = to_x80(intflt(x[i]));
        acc[b] = k == 0 ? item : xadd(acc[b], item, w);
        const flt80 f = to_flt80(acc[b]);
        uint32_t hi = f.hi, lo = f.lo;
        dblflt(f.se, hi, lo, w);
        out[i] = uint64_t{hi} << 32 | lo;
      }
  return out;
}

std::vector<scan_kernel> every_kernel() {
  std::vector<scan_kernel> kernels;
  for (scan_kernel k : {scan_kernel::portable, scan_kernel::avx2, scan_kernel::avx512})
    if (k <= best_scan_kernel()) kernels.push_back(k);
  return kernels;
}

// The integer + scan with a float result stores each 64-bit sum as the extended running
// sum stores it: cut, not rounded, once it passes 2^53; by every kernel, along the last
// axis and along another.
TEST(scan_loops, integer_plus_scan_to_floats_cuts_as_the_extended_sums) {
  ws_context ctx{min_ws_size};
  ws* w = ctx.block();
  const uint32_t n = (1u << 22) + 64;  // sums of 2^31 - 1 pass 2^53 for the last 64 items
  std::vector<int32_t> x(n);
  uint32_t seed = 5;
  for (int32_t& v : x) v = INT32_MAX - static_cast<int32_t>(xorshift(seed) % 7);
  x[n - 3] = INT32_MIN;
  const std::vector<uint64_t> want = extended_int_sums(x, 1, n, 1, w);
  uint32_t rounding_differs = 0;  // where rounding the sum would have given another double
  int64_t exact = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const double rounded = static_cast<double>(exact += x[k]);
    uint64_t rounded_bits;
    std::memcpy(&rounded_bits, &rounded, 8);
    rounding_differs += rounded_bits != want[k];
  }
  EXPECT_GT(rounding_differs, 0u);
  for (scan_kernel kernel : every_kernel()) {
    use_scan_kernel(kernel);
    std::vector<double> got(n);
    ASSERT_EQ(xscif(1, n, 1, 4 * prim::plus, reinterpret_cast<uint8_t*>(got.data()),
                    reinterpret_cast<const uint8_t*>(x.data()), false),
              0);
    for (uint32_t k = 0; k < n; ++k) {
      uint64_t bits;
      std::memcpy(&bits, &got[k], 8);
      ASSERT_EQ(bits, want[k]) << "item " << k << " kernel " << static_cast<int>(kernel);
    }
  }
  use_scan_kernel(best_scan_kernel());
}

// Short rows of both signs (zero sums among them), at lengths around a vector step, 4
// bytes off alignment, and columns.
TEST(scan_loops, integer_plus_scan_to_floats_by_rows_and_columns) {
  ws_context ctx{min_ws_size};
  ws* w = ctx.block();
  uint32_t seed = 17;
  struct shape {
    uint32_t A, n, B;
  };
  const shape shapes[] = {{1, 1, 1}, {1, 3, 1}, {1, 8, 1}, {1, 9, 1}, {3, 17, 1}, {2, 4097, 1},
                          {1, 5, 3}, {2, 4, 7}, {3, 1, 2}};
  for (scan_kernel kernel : every_kernel()) {
    use_scan_kernel(kernel);
    for (const shape& g : shapes)
      for (int32_t range : {3, 2000000000}) {
        std::vector<int32_t> x(uint64_t{g.A} * g.n * g.B);
        for (int32_t& v : x) v = static_cast<int32_t>(static_cast<int64_t>(xorshift(seed) % (2 * uint64_t(range) + 1)) - range);
        const std::vector<uint64_t> want = extended_int_sums(x, g.A, g.n, g.B, w);
        std::vector<uint8_t> in(4 * x.size() + 4), out(8 * x.size() + 4);
        std::memcpy(in.data() + 4, x.data(), 4 * x.size());
        ASSERT_EQ(xscif(g.A, g.n, g.B, 4 * prim::plus, out.data() + 4, in.data() + 4, false), 0);
        for (size_t i = 0; i < x.size(); ++i) {
          uint64_t bits;
          std::memcpy(&bits, out.data() + 4 + 8 * i, 8);
          ASSERT_EQ(bits, want[i]) << g.A << "x" << g.n << "x" << g.B << " range " << range << " item " << i
                                   << " kernel " << static_cast<int>(kernel);
        }
      }
  }
  use_scan_kernel(best_scan_kernel());
}

}  // namespace
}  // namespace kova::test
