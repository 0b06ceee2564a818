// The one-pass integer + scan along the last axis against exact 64-bit
// running sums: rows that fit come out the same item for item, rows whose
// sums leave 32 bits give the scan up; at every length around a step of
// eight and a block, at every alignment of the argument, and with the
// overflow at every position of a short row.

#include "scalar/scan_loops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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

// The element path's + scan of doubles: extended running sums, each cut to a double.
std::vector<double> extended_scan(const std::vector<double>& x, uint32_t rows, ws* w) {
  const uint32_t n = static_cast<uint32_t>(x.size()) / rows;
  std::vector<double> out;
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
  return out;
}

// The float + scan in whole units gives the element path's doubles bit for bit wherever
// it takes an argument, and takes those whose sums are exact; it refuses the others.
TEST(scan_loops, float_plus_scan_in_units_matches_the_extended_sums) {
  ws_context ctx{min_ws_size};
  ws* w = ctx.block();
  uint32_t seed = 17;
  struct Case {
    const char* what;
    double (*item)(uint32_t& seed, uint32_t i);
    bool taken;
  } cases[] = {
      {"sixteenths of a million, both signs",
       [](uint32_t& s, uint32_t) { return (static_cast<double>(xorshift(s) % 2000001) - 1e6) / 16; }, true},
      {"cancelling 2^40 and a half", [](uint32_t&, uint32_t i) { return (i % 2 ? -1.0 : 1.0) * 0x1p40 + 0.5; }, true},
      // Sums past 2^53 units: the doubles stored are cut, not rounded.
      {"odd numbers near 2^45", [](uint32_t& s, uint32_t) { return 0x1p45 + 2 * (xorshift(s) % 1000) + 1; }, true},
      {"tiny powers of two", [](uint32_t& s, uint32_t) { return std::ldexp(1.0 + xorshift(s) % 8, -1000); }, true},
      {"zeros, negative zeros", [](uint32_t&, uint32_t i) { return i % 3 == 0 ? -0.0 : 0.0; }, true},
      // Tenths have 53 significant bits: a million beside them needs more than 60.
      {"tenths after a million", [](uint32_t& s, uint32_t i) { return i == 0 ? 1e6 : (1 + xorshift(s) % 9) / 10.0; },
       false},
      {"past 2^60 units", [](uint32_t&, uint32_t i) { return i % 2 ? 0x1p58 : 0.25; }, false},
      {"a subnormal", [](uint32_t&, uint32_t i) { return i == 3 ? 0x1p-1060 : 1.0; }, false},
      {"an infinity", [](uint32_t&, uint32_t i) { return i == 5 ? INFINITY : 1.0; }, false},
  };
  for (const Case& c : cases)
    for (uint32_t n : {1u, 2u, 7u, 33u, 1000u})
      for (uint32_t rows : {1u, 3u}) {
        std::vector<double> x(n * rows);
        for (uint32_t i = 0; i < x.size(); ++i) x[i] = c.item(seed, i);
        std::vector<double> got(x.size(), 12345.0);
        const bool taken = xscff(rows, n, 1, 4 * prim::plus, reinterpret_cast<uint8_t*>(got.data()),
                                 reinterpret_cast<const uint8_t*>(x.data()));
        if (!c.taken && n < 7) continue;  // too few items to reach the case
        ASSERT_EQ(taken, c.taken) << c.what << " n " << n << " rows " << rows;
        if (!taken) continue;
        const std::vector<double> want = extended_scan(x, rows, w);
        for (size_t i = 0; i < x.size(); ++i) {
          uint64_t a, b;
          std::memcpy(&a, &got[i], 8);
          std::memcpy(&b, &want[i], 8);
          ASSERT_EQ(a, b) << c.what << " n " << n << " rows " << rows << " item " << i;
        }
      }
  // Along the first axis of a matrix (B columns), the same sums column by column.
  std::vector<double> m(6 * 4);
  for (uint32_t i = 0; i < m.size(); ++i) m[i] = (static_cast<double>(xorshift(seed) % 1000) - 500) / 8;
  std::vector<double> got(m.size());
  ASSERT_TRUE(xscff(1, 6, 4, 4 * prim::plus, reinterpret_cast<uint8_t*>(got.data()),
                    reinterpret_cast<const uint8_t*>(m.data())));
  for (uint32_t col = 0; col < 4; ++col) {
    std::vector<double> column;
    for (uint32_t row = 0; row < 6; ++row) column.push_back(m[row * 4 + col]);
    const std::vector<double> want = extended_scan(column, 1, w);
    for (uint32_t row = 0; row < 6; ++row) EXPECT_EQ(got[row * 4 + col], want[row]) << row << "," << col;
  }
  // Only +.
  EXPECT_FALSE(xscff(1, 6, 4, 4 * prim::times, reinterpret_cast<uint8_t*>(got.data()),
                     reinterpret_cast<const uint8_t*>(m.data())));
}

}  // namespace
}  // namespace kova::test
