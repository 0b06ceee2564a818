// Float-result loops: through the array dispatch against the element path
// for every pair of argument types, the stated results and errors, the
// boolean reads, the attention countdown, and the monadic loops.

#include "scalar/float_loops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/scalar_call.h"

namespace kova::test {
namespace {

constexpr uint32_t lengths[] = {1, 31, 32, 33, 1000};

class float_loops : public scalar_call {
 protected:
  // An argument of type t and n elements (a scalar when n is 0); the values
  // are small halves, so that double and extended arithmetic agree exactly.
  uint32_t argument(uint8_t t, uint32_t n, uint32_t seed) {
    const bool scalar = n == 0;
    const uint32_t k = scalar ? 1 : n;
    std::vector<int> b(k);
    std::vector<int32_t> iv(k);
    std::vector<double> fv(k);
    for (uint32_t i = 0; i < k; ++i) {
      b[i] = ((i * 5 + seed) % 3) == 0;
      iv[i] = static_cast<int32_t>((i * 7 + seed) % 11) - 5;
      fv[i] = 0.5 * static_cast<double>(static_cast<int32_t>((i * 3 + seed) % 13) - 6);
    }
    switch (t) {
      case ty::boolean: return bools(b, scalar);
      case ty::integer: return scalar ? int_scalar(iv[0]) : ints(iv);
      default: return scalar ? float_scalar(fv[0]) : floats(fv);
    }
  }
  // A dyadic call with a float result whatever the argument types (as the
  // redo after an overflow makes it), through the typed loop or, with
  // `slow`, element by element.
  std::vector<double> float_call(uint32_t p, uint32_t left, uint32_t right, bool slow = false) {
    w->call_flags = _opflg[p] | 0x10;
    w->prim_code = 4 * p;
    set_cursor(&w->left, left);
    set_cursor(&w->right, right);
    const bool lsingle = w->left.shape_flags & 0x80;
    allocate_result(lsingle ? right : left, ty::floating);
    if (slow) w->eval_flags |= 0x02;
    const uint32_t rc = xdy_scalar(w);
    w->eval_flags &= ~0x02;
    EXPECT_EQ(rc, 0u);
    return float_values(w->sp);
  }
  std::vector<double> float_call_monadic(uint32_t p, uint32_t arg) {
    w->call_flags = _opflg[p] | 0x10;
    w->prim_code = 4 * p;
    w->left = argctl{};
    set_cursor(&w->right, arg);
    allocate_result(arg, ty::floating);
    EXPECT_EQ(xmn_scalar(w), 0u);
    return float_values(w->sp);
  }
};

TEST_F(float_loops, every_type_pair_matches_the_element_path) {
  const uint8_t types[] = {ty::boolean, ty::integer, ty::floating};
  const uint32_t ops[] = {prim::plus, prim::minus, prim::times, prim::ceiling, prim::floor, prim::divide, prim::zero};
  for (uint8_t lt : types) {
    for (uint8_t rt : types) {
      for (uint32_t n : lengths) {
        // Both arrays, a single left element, a single right element.
        const uint32_t shapes[3][2] = {{n, n}, {0, n}, {n, 0}};
        for (const auto& s : shapes) {
          const uint32_t l = argument(lt, s[0], 1);
          const uint32_t r = argument(rt, s[1], 2);
          for (uint32_t p : ops) {
            if (p == prim::divide) {
              // Only non-zero divisors, so that the element path does not fail either.
              std::vector<double> dv = float_values(argument(ty::floating, s[1] ? s[1] : 1, 2));
              for (double& x : dv) x = x == 0 ? 0.25 : x;
              const uint32_t nz = s[1] ? floats(dv) : float_scalar(dv[0]);
              // The element path divides in extended precision, truncating,
              // and cuts the quotient to 52 bits: at most one unit of the
              // last place below the rounded double quotient.
              const std::vector<double> fast = float_call(p, l, nz), slow = float_call(p, l, nz, true);
              ASSERT_EQ(fast.size(), slow.size());
              for (size_t i = 0; i < fast.size(); ++i)
                EXPECT_LE(std::fabs(fast[i] - slow[i]), std::fabs(fast[i] - std::nextafter(fast[i], 0.0)))
                    << "÷ types " << int(lt) << " n " << n << " at " << i;
              continue;
            }
            EXPECT_EQ(float_call(p, l, r), float_call(p, l, r, true))
                << "prim " << p << " types " << int(lt) << " " << int(rt) << " n " << n << " shape " << s[0]
                << " " << s[1];
          }
        }
      }
    }
  }
}

TEST_F(float_loops, stated_results) {
  using v = std::vector<double>;
  EXPECT_EQ(float_call(prim::divide, ints({0}), ints({0})), v{1});
  EXPECT_EQ(float_call(prim::divide, bools({1, 0, 1}), int_scalar(2)), (v{0.5, 0, 0.5}));
  EXPECT_EQ(float_call(prim::minus, int_scalar(3), floats({1.5, 2.5})), (v{1.5, 0.5}));
  EXPECT_EQ(float_call(prim::ceiling, int_scalar(1), floats({0.5, 1.5})), (v{1, 1.5}));
  EXPECT_EQ(float_call(prim::floor, float_scalar(2.5), int_scalar(3)), v{2.5});
  EXPECT_EQ(float_call(prim::plus, float_scalar(0.5), bools({1, 0, 1})), (v{1.5, 0.5, 1.5}));
  EXPECT_EQ(float_call(prim::divide, floats({1, -3}), int_scalar(4)), (v{0.25, -0.75}));
  EXPECT_EQ(float_call(prim::power, floats({2, 9}), bools({1, 0}, false)), (v{2, 1}));
  EXPECT_EQ(float_call(prim::stile, ints({3, -3}), floats({7.5, 7.5})), (v{1.5, -1.5}));
  // A boolean 0 times ¯1.5 is +0, never −0.
  for (const double z : float_call(prim::times, bools({0, 0}), float_scalar(-1.5))) EXPECT_FALSE(std::signbit(z));
  for (const double z : float_call(prim::times, floats({-2.5}), ints({0}))) EXPECT_FALSE(std::signbit(z));
}

TEST_F(float_loops, domain_errors) {
  EXPECT_THROW(dyadic(prim::divide, ints({1}), ints({0})), apl_error);
  EXPECT_THROW(dyadic(prim::divide, floats({0.5}), int_scalar(0)), apl_error);
  EXPECT_THROW(dyadic(prim::divide, bools({1, 0, 1}), bools({1, 0, 0})), apl_error) << "1÷1, 0÷0, then 1÷0";
  EXPECT_THROW(dyadic(prim::power, floats({1e200}), ints({2})), apl_error) << "no infinity";
  EXPECT_THROW(dyadic(prim::times, floats({1e308}), floats({10})), apl_error);
  EXPECT_EQ(float_call(prim::divide, bools({1, 0}), bools({1, 0})), (std::vector<double>{1, 1}));
}

TEST_F(float_loops, primitives_without_an_operation_decline) {
  // 2 ! 3.5: no float operation for !, so the loop declines before storing.
  int32_t two = 2;
  double arg = 3.5, out = -7;
  uint8_t* z = reinterpret_cast<uint8_t*>(&out);
  uint8_t* l = reinterpret_cast<uint8_t*>(&two);
  uint8_t* r = reinterpret_cast<uint8_t*>(&arg);
  EXPECT_EQ(xdyfif(0x8000, 4 * prim::factorial, &z, &l, &r, 0, 8, 1, w), -1);
  EXPECT_EQ(out, -7);
  EXPECT_EQ(z, reinterpret_cast<uint8_t*>(&out));
  EXPECT_EQ(xmnff(0, 4 * prim::factorial, &z, &r, 8, 1, w), -1);
  EXPECT_EQ(xmnif(0, 4 * prim::roll, &z, &l, 4, 1, w), -1);
  EXPECT_EQ(out, -7);
}

// Direct calls on booleans held at the very end of their own buffers, so
// that a read of a padding word shows (under the address sanitizer) and the
// pointers left behind can be checked.
TEST_F(float_loops, booleans_are_read_bit_by_bit_in_place) {
  for (uint32_t n : {1u, 31u, 32u, 33u, 64u, 65u}) {
    std::vector<uint8_t> bits(4 * ((n + 31) / 32), 0);
    for (uint32_t i = 0; i < n; i += 3) bits[4 * (i / 32) + 3 - (i % 32) / 8] |= 0x80 >> (i % 8);
    // Padding bits of the last word set: they must not show.
    for (uint32_t i = n; i % 32 != 0; ++i) bits[4 * (i / 32) + 3 - (i % 32) / 8] |= 0x80 >> (i % 8);
    std::vector<int32_t> ints(n);
    for (uint32_t i = 0; i < n; ++i) ints[i] = static_cast<int32_t>(i);
    std::vector<double> out(n, -1);
    uint8_t* z = reinterpret_cast<uint8_t*>(out.data());
    uint8_t* l = bits.data();
    uint8_t* r = reinterpret_cast<uint8_t*>(ints.data());
    ASSERT_EQ(xdyibf(0, 4 * prim::plus, &z, &l, &r, 4, 4, n, w), 0);
    for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(out[i], i + (i % 3 == 0 ? 1 : 0)) << n << " " << i;
    EXPECT_EQ(z, reinterpret_cast<uint8_t*>(out.data() + n));
    EXPECT_EQ(l, bits.data() + 4 * (n / 32)) << "a word further after every 32 elements";
    EXPECT_EQ(r, reinterpret_cast<uint8_t*>(ints.data() + n));
    // The same word with the left bit frozen (single boolean): 1 + i.
    z = reinterpret_cast<uint8_t*>(out.data());
    l = bits.data();
    r = reinterpret_cast<uint8_t*>(ints.data());
    ASSERT_EQ(xdyibf(0x8000, 4 * prim::plus, &z, &l, &r, 0, 4, n, w), 0);
    for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(out[i], i + 1.0);
    EXPECT_EQ(l, bits.data());
  }
}

TEST_F(float_loops, element_loop_steps_the_attention_countdown) {
  // One step before the last element and every 65536th before it.
  for (uint32_t n : {1u, 65536u, 65537u, 200000u}) {
    std::vector<int32_t> a(n, 1);
    std::vector<double> out(n);
    uint8_t* z = reinterpret_cast<uint8_t*>(out.data());
    uint8_t* l = reinterpret_cast<uint8_t*>(a.data());
    uint8_t* r = l;
    w->attn_count = 1000;
    ASSERT_EQ(xdyiif(0, 4 * prim::plus, &z, &l, &r, 4, 4, n, w), 0);
    EXPECT_EQ(w->attn_count, 1000 - ((n - 1) / 65536 + 1)) << n;
    EXPECT_EQ(out[n - 1], 2);
  }
}

TEST_F(float_loops, monadic_loops) {
  struct row {
    uint32_t p;
    std::vector<double> arg, want;
  };
  const row rows[] = {
      {prim::zero, {3, -2}, {0, 0}},       {prim::times, {3, -2, 0}, {1, -1, 0}},
      {prim::plus, {3, -2}, {3, -2}},      {prim::minus, {3, 0, -2}, {-3, 0, 2}},
      {prim::stile, {3, -2}, {3, 2}},      {prim::divide, {4, -0.5}, {0.25, -2}},
      {prim::power, {0}, {1}},              {prim::log, {1}, {0}},
      {prim::circle, {1, -2}, {3.141592653589793, -6.283185307179586}},
  };
  for (const row& r : rows) {
    EXPECT_EQ(float_call_monadic(r.p, floats(r.arg)), r.want) << "float, prim " << r.p;
    std::vector<int32_t> iv(r.arg.begin(), r.arg.end());
    if (std::vector<double>(iv.begin(), iv.end()) != r.arg) continue;
    EXPECT_EQ(float_call_monadic(r.p, ints(iv)), r.want) << "integer, prim " << r.p;
  }
  EXPECT_EQ(float_call_monadic(prim::floor, floats({2.5, -2.5, 3e9})), (std::vector<double>{2, -3, 3e9}));
  EXPECT_EQ(float_call_monadic(prim::ceiling, floats({2.5, -2.5})), (std::vector<double>{3, -2}));
  EXPECT_FALSE(std::signbit(float_call_monadic(prim::minus, floats({0.0}))[0]));
  EXPECT_THROW(monadic(prim::divide, floats({1, 0})), apl_error);
  EXPECT_THROW(monadic(prim::divide, floats({1e-310})), apl_error) << "the reciprocal is not a double";
  EXPECT_THROW(monadic(prim::circle, floats({1e308})), apl_error);
  EXPECT_THROW(monadic(prim::log, floats({0})), apl_error);
}

}  // namespace
}  // namespace kova::test
