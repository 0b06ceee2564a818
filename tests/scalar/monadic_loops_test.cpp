// Monadic loops through the array dispatch, and the integer and float
// reduction loops called directly as the reduce operator calls them.

#include "scalar/monadic_loops.h"

#include <cmath>

#include <gtest/gtest.h>

#include "support/scalar_call.h"

namespace kova::test {
namespace {

// Tests call a primitive through monadic and read the block it returns by its type. The redos
// count, read after the call, tells whether an integer result had to be computed again as floats.
class monadic_loops : public scalar_call {
 protected:
  // Numbers of a result of either type, as doubles.
  std::vector<double> numbers(uint32_t z) const {
    // Bits and 32-bit integers convert to double exactly, so one expected vector can be compared
    // with == whatever type the values led to.
    std::vector<double> v;
    if (type_of(z) == ty::integer) for (int32_t i : int_values(z)) v.push_back(i);
    else if (type_of(z) == ty::boolean) for (int b : bits(z)) v.push_back(b);
    else v = float_values(z);
    return v;
  }
};

TEST_F(monadic_loops, not_on_booleans_integers_and_floats) {
  // The lengths lie on both sides of the 32 items of a packed word, so full and partial last words
  // both occur.
  for (uint32_t n : {1u, 31u, 32u, 33u, 1000u}) {
    std::vector<int> v(n);
    std::vector<int32_t> iv(n);
    std::vector<double> fv(n);
    std::vector<int> want(n);
    for (uint32_t i = 0; i < n; ++i) {
      // The bits alternate but slip at each multiple of 7: items 5 to 8 are 1 0 0 1. A period of 7
      // divides neither 8 nor 32, so neighbouring bytes differ and a misplaced byte shows.
      v[i] = (i * 5 + i / 7) % 2;
      iv[i] = v[i];
      fv[i] = v[i];
      want[i] = 1 - v[i];
    }
    // Integers and floats are accepted as long as each item is 0 or 1, and the result is boolean
    // for all three argument types.
    for (uint32_t arg : {bools(v), ints(iv), floats(fv)}) {
      const uint32_t z = monadic(prim::not_, arg);
      ASSERT_EQ(type_of(z), ty::boolean);
      EXPECT_EQ(bits(z), want) << "n " << n;
    }
  }
  // The bad item comes last in the first two calls, so valid items before it must not settle the
  // outcome.
  EXPECT_THROW(monadic(prim::not_, ints({0, 1, 2})), apl_error);
  EXPECT_THROW(monadic(prim::not_, floats({1, 0.5})), apl_error);
  EXPECT_THROW(monadic(prim::not_, ints({-1})), apl_error);
}

TEST_F(monadic_loops, integer_results) {
  // redos is 0 when every item of the result fits 32 bits and 1 when one does not. Negating the
  // least integer gives 2147483648, one past the greatest; 12! is 479001600 and fits, 13! is
  // 6227020800 and does not. The rerun covers the whole argument, so the item that did fit must
  // come out right too.
  struct row { uint32_t p; std::vector<int32_t> arg; std::vector<double> want; int redos; };
  const row rows[] = {
      {prim::minus, {5, -3, 0}, {-5, 3, 0}, 0},
      {prim::minus, {1, -2147483647 - 1}, {-1, 2147483648.0}, 1},
      {prim::stile, {-4, 4}, {4, 4}, 0},
      {prim::stile, {-2147483647 - 1}, {2147483648.0}, 1},
      {prim::times, {-5, 0, 9}, {-1, 0, 1}, 0},
      {prim::plus, {7, -7}, {7, -7}, 0},
      {prim::ceiling, {7, -7}, {7, -7}, 0},
      {prim::zero, {7, -7}, {0, 0}, 0},
      {prim::factorial, {0, 5, 12}, {1, 120, 479001600}, 0},
      {prim::factorial, {3, 13}, {6, 6227020800.0}, 1},
  };
  for (const row& r : rows) {
    const uint32_t z = monadic(r.p, ints(r.arg));
    // Rows expecting 0 follow rows expecting 1, so the count has to start afresh with each call.
    EXPECT_EQ(redos, r.redos) << "prim " << r.p;
    EXPECT_EQ(numbers(z), r.want) << "prim " << r.p;
  }
  EXPECT_THROW(monadic(prim::factorial, ints({-1})), apl_error);
}

TEST_F(monadic_loops, booleans_to_integers_and_floats) {
  for (uint32_t n : {1u, 31u, 32u, 33u, 1000u}) {
    std::vector<int> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = (i % 3) == 1;
    // One argument block serves all five calls, so a loop that wrote into it would spoil the later
    // results.
    const uint32_t b = bools(v);
    std::vector<double> bit(v.begin(), v.end()), neg(n), ones(n, 1), zeros(n, 0);
    for (uint32_t i = 0; i < n; ++i) neg[i] = v[i] ? -1 : 0;
    EXPECT_EQ(numbers(monadic(prim::minus, b)), neg);
    EXPECT_EQ(numbers(monadic(prim::stile, b)), bit);
    EXPECT_EQ(numbers(monadic(prim::factorial, b)), ones);
    EXPECT_EQ(numbers(monadic(prim::zero, b)), zeros);
    EXPECT_EQ(numbers(monadic(prim::floor, b)), bit);
  }
  // Even a boolean argument needs a float result here, as 1 gives pi.
  const uint32_t z = monadic(prim::circle, bools({0, 1}));
  EXPECT_EQ(type_of(z), ty::floating);
  EXPECT_EQ(float_values(z), (std::vector<double>{0, 3.141592653589793}));
  EXPECT_EQ(float_values(monadic(prim::divide, bools({1, 1}))), (std::vector<double>{1, 1}));
  EXPECT_EQ(float_values(monadic(prim::log, bools({1}))), (std::vector<double>{0}));
  // The zero follows valid ones, so the loop must test every bit before it can accept the
  // argument.
  EXPECT_THROW(monadic(prim::divide, bools({1, 0})), apl_error);
  EXPECT_THROW(monadic(prim::log, bools({1, 1, 0})), apl_error);
  // Roll of a boolean: 0 is outside its domain.
  EXPECT_EQ(numbers(monadic(prim::roll, bools({1, 1}))), (std::vector<double>{1, 1}));
  EXPECT_THROW(monadic(prim::roll, bools({1, 0})), apl_error);
}

TEST_F(monadic_loops, floats_to_integers) {
  // Floor goes towards minus infinity, so -2.2 gives -3 where truncation would give -2.
  EXPECT_EQ(numbers(monadic(prim::floor, floats({3.7, -2.2}))), (std::vector<double>{3, -3}));
  EXPECT_EQ(type_of(monadic(prim::floor, floats({3.7}))), ty::integer);
  EXPECT_EQ(numbers(monadic(prim::ceiling, floats({2.99999999999999, -0.5}))), (std::vector<double>{3, 0}));
  EXPECT_EQ(numbers(monadic(prim::times, floats({-2.5, 0, 7.1}))), (std::vector<double>{-1, 0, 1}));
  // 3e9 is past 2147483647, so the whole result is redone as floats, and 1.5 must still be floored
  // to 1.
  const uint32_t big = monadic(prim::floor, floats({1.5, 3e9}));
  EXPECT_EQ(redos, 1);
  EXPECT_EQ(numbers(big), (std::vector<double>{1, 3e9}));
  // The range test has to apply to the floored value: 2147483647.5 exceeds the greatest integer,
  // but its floor fits, so no redo is expected.
  EXPECT_EQ(numbers(monadic(prim::floor, floats({-2147483648.0, 2147483647.5}))),
            (std::vector<double>{-2147483648.0, 2147483647}));
  EXPECT_EQ(redos, 0);
}

// --- Reductions ---------------------------------------------------------------------

class reduction : public scalar_call {
 protected:
  // Reduces the a × n × b array along its middle axis.
  template <class T>
  std::vector<T> reduce(reduction_loop* loop, uint32_t p, const std::vector<T>& arg, uint32_t a, uint32_t n,
                        uint32_t b, int32_t* rc = nullptr) {
    // Item (i, k, j) of the argument is at i*n*b + k*b + j and its cell in the result at i*b + j.
    std::vector<T> out(a * b);
    std::vector<uint8_t> res(out.size() * sizeof(T) + 8);
    // The loop counts this down as it stores cells; after a successful run it must be zero.
    w->rslt.count = a * b;
    // The first argument, (n-1)*b, is the distance in items from the first to the last item along
    // the axis, where a right-to-left fold begins. The second, b, is the step between neighbours
    // on it.
    const int32_t r = loop((n - 1) * b, b, n, b, 4 * p, res.data(), reinterpret_cast<const uint8_t*>(arg.data()), w);
    // A caller that passes rc expects a refusal and ignores the returned values; without rc,
    // anything but 0 fails the test.
    if (rc) *rc = r;
    else EXPECT_EQ(r, 0);
    if (r == 0) {
      EXPECT_EQ(w->rslt.count, 0u);
    }
    std::memcpy(out.data(), res.data(), out.size() * sizeof(T));
    return out;
  }
};

TEST_F(reduction, integers_right_to_left) {
  using v = std::vector<int32_t>;
  // 1-(2-3) is 2, while a fold from the left would give -4.
  EXPECT_EQ(reduce<int32_t>(xrdii, prim::minus, {1, 2, 3}, 1, 3, 1), v{2});
  EXPECT_EQ(reduce<int32_t>(xrdii, prim::plus, {1, 2, 3, 4, 5, 6}, 2, 3, 1), (v{6, 15}));
  EXPECT_EQ(reduce<int32_t>(xrdii, prim::plus, {1, 2, 3, 4, 5, 6}, 1, 2, 3), (v{5, 7, 9}));
  // Two planes of two rows: {1,9} with {3,4} gives {3,9}, and {5,6} with {7,0} gives {7,6}.
  EXPECT_EQ(reduce<int32_t>(xrdii, prim::ceiling, {1, 9, 3, 4, 5, 6, 7, 0}, 2, 2, 2), (v{3, 9, 7, 6}));
  EXPECT_EQ(reduce<int32_t>(xrdii, prim::stile, {3, 7}, 1, 2, 1), v{1});
  EXPECT_EQ(reduce<int32_t>(xrdii, prim::times, {4, 5}, 1, 1, 2), (v{4, 5})) << "axis of length 1";
  int32_t rc;
  // The product is 2^32, whose low 32 bits are all zero, so overflow cannot be told from the sign
  // of the stored word.
  reduce<int32_t>(xrdii, prim::times, {65536, 65536}, 1, 2, 1, &rc);
  EXPECT_EQ(rc, static_cast<int32_t>(int_overflow));
  reduce<int32_t>(xrdii, prim::plus, {2147483647, 1}, 1, 2, 1, &rc);
  EXPECT_EQ(rc, static_cast<int32_t>(int_overflow));
  reduce<int32_t>(xrdii, prim::equal, {1, 1}, 1, 2, 1, &rc);
  EXPECT_EQ(rc, -1);
}

TEST_F(reduction, floats_checked_after_every_step) {
  using v = std::vector<double>;
  EXPECT_EQ(reduce<double>(xrdff, prim::divide, {8, 4, 2}, 1, 3, 1), v{4});
  EXPECT_EQ(reduce<double>(xrdff, prim::divide, {0, 0}, 1, 2, 1), v{1});
  EXPECT_THROW(reduce<double>(xrdff, prim::divide, {1, 0}, 1, 2, 1), apl_error);
  // From the right, 1e300*1e300 is already infinite, although the full product, 1e300, would fit.
  EXPECT_THROW(reduce<double>(xrdff, prim::times, {1e-300, 1e300, 1e300}, 1, 3, 1), apl_error)
      << "the partial product overflows";
  // IEEE multiplication gives -0 for -1*0; the loop has to store +0.
  const v z = reduce<double>(xrdff, prim::times, {-1, 0}, 1, 2, 1);
  EXPECT_FALSE(std::signbit(z[0])) << "no negative zero";
  // + checks a cell's sum once, with the same outcome.
  EXPECT_THROW(reduce<double>(xrdff, prim::plus, {-1e308, 1e308, 1e308}, 1, 3, 1), apl_error)
      << "a partial sum overflows; the next item does not bring it back";
  // The right pair cancels to 0 first, so nothing overflows; from the left, 1e308+1e308 would.
  EXPECT_EQ(reduce<double>(xrdff, prim::plus, {1e308, 1e308, -1e308}, 1, 3, 1), v{1e308});
  // Adding negative zeros alone gives -0 in IEEE arithmetic, so the first row needs its sign
  // cleared, and the second shows that 0.5 is left alone.
  const v zeros = reduce<double>(xrdff, prim::plus, {-0.0, -0.0, -0.0, 0.5, -0.0, -0.0}, 2, 3, 1);
  EXPECT_FALSE(std::signbit(zeros[0])) << "no negative zero";
  EXPECT_EQ(zeros[1], 0.5);
  EXPECT_EQ(reduce<double>(xrdff, prim::minus, {1.5, 0.5, 2, 1, 3, 4}, 1, 2, 3), (v{0.5, -2.5, -2}));
  EXPECT_EQ(reduce<double>(xrdff, prim::floor, {2.5, -1, 3}, 1, 3, 1), v{-1});
  int32_t rc;
  reduce<double>(xrdff, prim::equal, {1, 1}, 1, 2, 1, &rc);
  EXPECT_EQ(rc, -1);
}

}  // namespace
}  // namespace kova::test
