// Roll and deal: the generator's sequence, the scaling, the float roll and
// both methods of deal.
#include "structural_fixture.h"

#include <algorithm>
#include <bit>

#include "core/errors.h"
#include "core/flt80_convert.h"
#include "scalar/flt80_arith.h"
#include "scalar/random.h"

namespace kova::test {
namespace {

// Results are checked against a separate model of the generator, which multiplies the seed by
// 16807 modulo 2^31 - 1. Each test sets w->qrl to a known seed, runs a roll or a deal, and
// compares both the values and the seed left behind, so a draw too many or too few shows up even
// where the values look right. stepped supplies the expected seeds, and result_ints reads a dealt
// vector back in the order it was stored.
class random_numbers : public structural_fixture {
 public:
  std::vector<int32_t> result_ints() {
    const uint32_t b = result_block();
    std::vector<int32_t> v;
    for (uint64_t i = 0; i < arr_count(w, b); ++i) v.push_back(rdi32(w->at(arr_data(w, b) + 4 * i)));
    return v;
  }
  // The seed after n steps from s.
  static uint32_t stepped(uint32_t s, int n) {
    // The product can reach about 3.6E13, so it is formed in 64 bits before the remainder is
    // taken. A seed from 1 to 2^31 - 2 stays in that range, whereas 0 would stay 0 for ever.
    for (int i = 0; i < n; ++i) s = static_cast<uint32_t>(16807ull * s % 2147483647ull);
    return s;
  }
};

TEST_F(random_numbers, roll_from_seed_one) {
  w->qrl = 1;
  int32_t n = 10;
  fast_roll(&n, w);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(w->qrl, 16807u);
  // getrnd takes a step of its own and returns the new seed, here 16807 squared. The next roll
  // therefore uses the third seed.
  EXPECT_EQ(getrnd(w), 282475249u);
  // ⎕IO + floor(n × seed ÷ 2^31), with the seed after the step.
  n = 1000;
  fast_roll(&n, w);
  // The third seed is 1622650073, so 1000 × seed ÷ 2^31 is 755.6 and the roll gives 756.
  EXPECT_EQ(n, static_cast<int32_t>(1 + (1000ull * stepped(1, 3)) / 2147483648ull));
  set_origin(0);
  // The seed is below 2^31, so a roll of 1 has a floor of 0 and gives the origin itself whatever
  // the seed.
  n = 1;
  fast_roll(&n, w);
  EXPECT_EQ(n, 0);
  for (int32_t bad : {0, -5}) {
    n = bad;
    EXPECT_EQ(error_of([&] { fast_roll(&n, w); }), err::domain) << bad;
  }
}

TEST_F(random_numbers, float_roll) {
  // slow_roll takes no argument: it reads the extended float at w->right.value and leaves its
  // answer at wv::result.
  auto roll = [&](double x) {
    fltdb(w->right.value, x);
    slow_roll(w);
    return rdx80(w, wv::result);
  };
  // A whole float rolls as the integer does.
  w->qrl = 1;
  const x80 three = roll(3.0);
  w->qrl = 1;
  int32_t n = 3;
  fast_roll(&n, w);
  int32_t got;
  ASSERT_NE(fltint(three.m >> 32, static_cast<uint32_t>(three.m), three.se, got), 0u);
  EXPECT_EQ(got, n);

  // From 2^31 up: two steps, floor(x × (s2 + s1 ÷ 2^31) ÷ 2^31) + ⎕IO.
  w->qrl = 1;
  const x80 big = roll(8589934592.0);  // 2^33
  const uint64_t s1 = stepped(1, 1), s2 = stepped(1, 2);
  // With x = 2^33 the formula becomes (s2 × 2^31 + s1) ÷ 2^29. The or works as an addition because
  // s1 is below 2^31. Here s2 is 282475249, so the roll is 4 × s2 + 1 = 1129900997.
  const uint64_t want = ((s2 << 31 | s1) >> 29) + 1;
  EXPECT_EQ(w->qrl, s2);
  // An extended float keeps its leading 1 in the top bit of the 64-bit mantissa. The value takes
  // 31 bits, so it is shifted left by 33 and the exponent is 16383 + 30.
  EXPECT_EQ(big.se, 16383 + 63 - std::countl_zero(want));
  EXPECT_EQ(big.m, want << std::countl_zero(want));

  // The last value lies above 2^31 and is exact as a double, so the check for a whole number is
  // made on the two-step path as well.
  for (double bad : {0.0, -1.0, 2.5, 8589934592.5}) {
    EXPECT_EQ(error_of([&] { roll(bad); }), err::domain) << bad;
  }
}

TEST_F(random_numbers, deal_results) {
  struct row {
    const char* what;
    int32_t l, r;
  };
  const row rows[] = {{"5?5", 5, 5}, {"0?0", 0, 0}, {"20?100 (shuffle)", 20, 100}, {"10?1E9 (rejection)", 10, 1000000000},
                      {"100?100 (shuffle)", 100, 100}};
  for (const row& r : rows) {
    test_ws t;
    w = t.w;
    w->qrl = 1;
    dyadic(deal, prim::roll, scalar(ty::integer, r.l), scalar(ty::integer, r.r));
    std::vector<int32_t> v = result_ints();
    ASSERT_EQ(v.size(), static_cast<size_t>(r.l)) << r.what;
    std::sort(v.begin(), v.end());
    EXPECT_TRUE(std::adjacent_find(v.begin(), v.end()) == v.end()) << r.what;
    if (!v.empty()) {
      EXPECT_GE(v.front(), 1) << r.what;
      EXPECT_LE(v.back(), r.r) << r.what;
    }
    // Dealing all R values must give a permutation, so the sorted result is exactly 1 to R.
    if (r.l == r.r) {
      for (int32_t i = 0; i < r.l; ++i) EXPECT_EQ(v[i], i + 1) << r.what;
    }
    // The shortened block leaves a sound heap behind it.
    EXPECT_EQ(check_integrity(w), integrity::sound) << r.what;
    // A further allocation after the deal shows that the heap can still be extended past the dealt
    // block.
    push(ints({1, 2, 3}));
    EXPECT_EQ(check_integrity(w), integrity::sound) << r.what;
  }
}

TEST_F(random_numbers, deal_steps_the_seed_once_per_draw) {
  w->qrl = 1;
  dyadic(deal, prim::roll, scalar(ty::integer, 20), scalar(ty::integer, 100));
  EXPECT_EQ(w->qrl, stepped(1, 20));
  // The shuffle: position i swapped with i + floor((R - i) × seed ÷ 2^31).
  std::vector<int32_t> want(100);
  for (int i = 0; i < 100; ++i) want[i] = i + 1;
  uint32_t s = 1;
  for (int i = 0; i < 20; ++i) {
    s = stepped(s, 1);
    // The offset is always below 100 - i, so the swap stays inside the vector and never disturbs a
    // position already dealt. At i = 1 the seed is 282475249 and 99 × seed ÷ 2^31 is 13.02, so
    // positions 1 and 14 are swapped and the second value dealt is 15.
    std::swap(want[i], want[i + ((2ull * (100 - i) * s) >> 32)]);
  }
  want.resize(20);
  EXPECT_EQ(result_ints(), want);
}

// Rejection keeps the values in the order drawn and discards repeats, each
// draw (kept or not) one step of the seed: modelled here draw by draw.
TEST_F(random_numbers, deal_by_rejection_follows_the_draws) {
  struct row {
    int32_t l, r;
  };
  // The full deal 10?10 goes on until the last missing value turns up. Of the long ones, 20000
  // draws from 3000001 should meet some 67 repeats on average, against about 4 for 5000.
  for (const row& c : {row{10, 10}, row{7, 9}, row{5000, 3000001}, row{20000, 3000001}}) {
    test_ws t;
    w = t.w;
    w->qrl = 1;
    dyadic(deal, prim::roll, scalar(ty::integer, c.l), scalar(ty::integer, c.r));
    std::vector<int32_t> want;
    std::vector<bool> held(static_cast<size_t>(c.r) + 1);
    uint32_t s = 1;
    int steps = 0;
    while (want.size() < static_cast<size_t>(c.l)) {
      s = stepped(s, 1);
      ++steps;
      const int32_t v = 1 + static_cast<int32_t>((2ull * static_cast<uint32_t>(c.r) * s) >> 32);
      // The comma keeps both actions under the if, so a repeat is neither marked nor stored but
      // has already cost a step. held has R + 1 entries because the values 1 to R index it
      // directly.
      if (!held[v]) held[v] = true, want.push_back(v);
    }
    EXPECT_EQ(result_ints(), want) << c.l << "?" << c.r;
    // The model stops at the draw that yields the last value kept, so equal seeds mean that deal
    // draws nothing beyond it.
    EXPECT_EQ(w->qrl, s) << c.l << "?" << c.r << " after " << steps << " draws";
  }
}

TEST_F(random_numbers, deal_errors) {
  struct row {
    const char* what;
    node l, r;
    uint16_t error;
  };
  // One-element arrays pass as scalars whatever their rank, as the last row shows with error 0,
  // while two elements on the left are a rank error. A count larger than the range is a domain
  // error, since values cannot repeat.
  const row rows[] = {
      {"3?2", scalar(ty::integer, 3), scalar(ty::integer, 2), err::domain},
      {"¯1?5", scalar(ty::integer, -1), scalar(ty::integer, 5), err::domain},
      {"2.5?5", scalar(ty::floating, 2.5), scalar(ty::integer, 5), err::domain},
      {"'a'?5", scalar(ty::character, 'a'), scalar(ty::integer, 5), err::domain},
      {"1?⊂5", scalar(ty::integer, 1), nest({ints({5})}), err::domain},
      {"1 2?10", ints({1, 2}), scalar(ty::integer, 10), err::rank},
      {"(1 1⍴3)?,10", {ty::integer, {1, 1}, {3}, {}, {}}, ints({10}), 0},
  };
  for (const row& r : rows) {
    test_ws t;
    w = t.w;
    EXPECT_EQ(error_of([&] { dyadic(deal, prim::roll, r.l, r.r); }), r.error) << r.what;
  }
}

}  // namespace
}  // namespace kova::test
