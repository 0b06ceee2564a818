#include "scalar/slow_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "../support/scalar_test_support.h"
#include "core/clear.h"
#include "core/flt80.h"
#include "scalar/flt80_arith.h"

namespace kova {
namespace {

using test::domain;

constexpr uint8_t t_bool = 5, t_int = 7, t_float = 9, t_char = 11;
constexpr uint32_t left_type = 512, right_type = 556;
const x80 one{0x3FFF, uint64_t{1} << 63};
const x80 zero{};

// Primitive codes, as offsets (four times the code).
constexpr uint32_t off(uint32_t prim) { return 4 * prim; }
constexpr uint32_t p_nor = 14, p_nand = 15, p_log = 21, p_bang = 30, p_fill = 32, p_lt = 35,
                   p_le = 36, p_eq = 37, p_gt = 38, p_or = 40, p_and = 41, p_ne = 42, p_div = 43,
                   p_plus = 45, p_times = 61, p_floor = 68, p_stile = 77, p_circle = 79, p_star = 80,
                   p_ceil = 83, p_ge = 94, p_minus = 95;

struct SlowPath : ::testing::Test {
  ws_context ctx{min_ws_size};
  ws* w = ctx.block();
  void SetUp() override { clear_ws(w); }

  void load(uint32_t at, uint32_t type_at, double d, uint8_t type) {
    wrflt80(w->at(at), flt80_from_double(d));
    *w->at(type_at) = type;
  }
  // Loads L and R as the cursor fetch does (types set, Z cleared).
  void operands(double l, double r, uint8_t lt = t_float, uint8_t rt = t_float) {
    load(wv::left, left_type, l, lt);
    load(wv::right, right_type, r, rt);
    wrx80(w, wv::result, zero);
  }
  double dyadic(uint32_t prim, double l, double r, uint8_t lt = t_float, uint8_t rt = t_float) {
    operands(l, r, lt, rt);
    scalar_prim_dyadic_slow(off(prim), w);
    return flt80_to_double(rdflt80(w->at(wv::result)));
  }
  double monadic(uint32_t code, double r, uint8_t rt = t_float) {
    operands(0, r, 0, rt);
    monadic_slow_kernel(code, w);
    return flt80_to_double(rdflt80(w->at(wv::result)));
  }
  x80 z() const { return rdx80(w, wv::result); }
};

TEST_F(SlowPath, ArithmeticThroughTheTable) {
  struct { uint32_t prim; double l, r, z; } cases[] = {
      {p_plus, 2147483647, 1, 2147483648.0}, {p_minus, -2147483648.0, 1, -2147483649.0},
      {p_times, 46341, 46341, 2147488281.0}, {p_div, 0, 0, 1},      {p_div, 1, 4, 0.25},
      {p_ceil, 2, 3, 3},                     {p_floor, 2, 3, 2},    {p_stile, 3, -7, 2},
      {p_stile, -3, 7, -2},                  {p_stile, 1E20, 1, 1}, {p_stile, 0, 7, 7},
      {p_star, 2, 30, 1073741824},           {p_star, 0, 0, 1},     {p_log, 2, 8, 3},
      {p_log, 1, 1, 1},                      {p_bang, 2, 5, 10},    {p_bang, 3, 2, 0},
      {p_bang, 2, -3, 6},                    {p_bang, -3, -1, 1},   {p_bang, -1, 3, 0},
      {p_circle, 0, 0.6, 0.8},               {p_fill, 5, 6, 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(dyadic(c.prim, c.l, c.r), c.z) << c.prim << ": " << c.l << " " << c.r;
  EXPECT_NEAR(dyadic(p_bang, 0.5, 1), 4 / M_PI, 1E-14);
  EXPECT_NEAR(dyadic(p_star, -8, 1.0 / 3), -2, 1E-14);
  // Negative zero never reaches Z.
  dyadic(p_times, 0, -1);
  EXPECT_EQ(z(), zero);
}

TEST_F(SlowPath, DomainErrors) {
  const struct { uint32_t prim; double l, r; } cases[] = {
      {p_div, 5, 0},     {p_log, 1, 2},      {p_log, 0, 5},    {p_star, 0, -1},
      {p_star, -8, 0.5}, {p_bang, 1.5, -2},    {p_circle, 8, 1},   {p_and, 2, 1},    {p_or, 0.5, 0},
      {p_nand, 1, 2},    {p_nor, -1, 0},
  };
  for (const auto& c : cases) EXPECT_TRUE(domain([&] { dyadic(c.prim, c.l, c.r); })) << c.prim << ": " << c.l << " " << c.r;
  EXPECT_EQ(w->et_major, 5);
  EXPECT_EQ(w->et_minor, 4);
}

TEST_F(SlowPath, LogicalFunctionsOnIntegerZeroAndOne) {
  // Integer-typed 0 and 1 give boolean results on the element path.
  const struct { uint32_t prim; bool t[4]; } table[] = {  // 00 01 10 11
      {p_and, {0, 0, 0, 1}}, {p_or, {0, 1, 1, 1}}, {p_nand, {1, 1, 1, 0}}, {p_nor, {1, 0, 0, 0}}};
  for (const auto& row : table)
    for (int i = 0; i < 4; ++i) {
      dyadic(row.prim, i >> 1, i & 1, t_int, t_int);
      EXPECT_EQ(z(), row.t[i] ? one : zero) << row.prim << " " << i;
    }
}

TEST_F(SlowPath, Comparisons) {
  struct { double l, r; uint8_t lt, rt; bool eq, ge, gt; } cases[] = {
      {1, 1 + 1E-14, t_float, t_float, 1, 1, 0},  // 1=1+1E¯14
      {1, 1 + 1E-12, t_float, t_float, 0, 0, 0},
      {1, 1 - 1E-14, t_int, t_float, 1, 1, 0},
      {3, 3, t_int, t_int, 1, 1, 0},
      {4, 3, t_int, t_bool, 0, 1, 1},
      {0, 1E-20, t_int, t_float, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const struct { uint32_t prim; bool want; } rel[] = {{p_eq, c.eq}, {p_ne, !c.eq}, {p_ge, c.ge},
                                                         {p_lt, !c.ge}, {p_gt, c.gt}, {p_le, !c.gt}};
    for (const auto& r : rel) {
      dyadic(r.prim, c.l, c.r, c.lt, c.rt);
      EXPECT_EQ(z(), r.want ? one : zero) << r.prim << ": " << c.l << " " << c.r;
    }
  }
  // ≤ and > exchange L and R and put them back.
  operands(1, 2, t_int, t_float);
  const x80 l = rdx80(w, wv::left), r = rdx80(w, wv::right);
  scalar_prim_dyadic_slow(off(p_le), w);
  EXPECT_EQ(z(), one);
  EXPECT_EQ(rdx80(w, wv::left), l);
  EXPECT_EQ(rdx80(w, wv::right), r);
  EXPECT_EQ(*w->at(left_type), t_int);
  EXPECT_EQ(*w->at(right_type), t_float);
}

TEST_F(SlowPath, CharactersAreEqualOnlyToThemselves) {
  auto chars = [&](uint8_t a, uint8_t ta, uint8_t b, uint8_t tb, uint32_t prim) {
    operands(0, 0, ta, tb);
    if (ta == t_char) *w->at(wv::left) = a; else wrflt80(w->at(wv::left), flt80_from_double(a));
    if (tb == t_char) *w->at(wv::right) = b; else wrflt80(w->at(wv::right), flt80_from_double(b));
    scalar_prim_dyadic_slow(off(prim), w);
    return z() == one;
  };
  EXPECT_TRUE(chars(97, t_char, 97, t_char, p_eq));     // 'A'='A'
  EXPECT_FALSE(chars(97, t_char, 98, t_char, p_eq));
  EXPECT_FALSE(chars(97, t_char, 97, t_int, p_eq));     // 'A'=97
  EXPECT_TRUE(chars(97, t_int, 97, t_char, p_ne));
}

TEST_F(SlowPath, MonadicElementKernels) {
  struct { uint32_t code; double r; double z; } cases[] = {
      {4108, -2.5, -2.5}, {4420, 4, 0.25}, {4439, 7, 0},  {4440, -3, -1}, {4441, 2, -2},
      {4443, 2.5, 3},     {4444, 3E9, 3E9}, {4444, 2.99999999999999, 3}, {4445, 1, 0},
      {4446, 0, 1},       {4447, -4, 4},   {4448, 12, 479001600}, {4448, 0, 1}, {4449, 1, M_PI},
      {4442, 1.0, 0},     {4442, 0.0, 1},  // ~1.0 0.0
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(monadic(c.code, c.r), c.z) << c.code << ": " << c.r;
  EXPECT_NEAR(monadic(4448, 0.5), std::sqrt(M_PI) / 2, 1E-14);
  EXPECT_NEAR(monadic(4448, -1.5), -3.54490770181103, 1E-13);
  // Integers are their own floor and ceiling.
  EXPECT_EQ(monadic(4444, 7, t_int), 7);
  const struct { uint32_t code; double r; } bad[] = {
      {4420, 0}, {4448, -1}, {4448, -2}, {4445, 0}, {4446, 1000}, {4442, 2}};  // ÷0, !¯1, ~2 …
  for (const auto& b : bad) EXPECT_TRUE(domain([&] { monadic(b.code, b.r); })) << b.code << ": " << b.r;
  wrx80(w, wv::result, zero);
  monadic(4441, 0);
  EXPECT_EQ(z(), zero) << "-0 is +0";
}

TEST_F(SlowPath, WordOperationsTakeYAsTheLeftWord) {
  EXPECT_EQ(scalar_opt_b_bb(off(p_lt), 0xFFFFFFFF, 0xFFFFFFFF, w), 0u);
  EXPECT_EQ(scalar_opt_b_bb(off(p_lt), 0xFFFFFFFF, 0, w), 0xFFFFFFFFu);
  EXPECT_EQ(scalar_opt_b_bb(off(p_gt), 0xFFFFFFFF, 0, w), 0u);
  EXPECT_EQ(scalar_opt_b_bb(off(p_and), 0xF0F0F0F0, 0xFF00FF00, w), 0xF000F000u);
  EXPECT_EQ(scalar_opt_b_bb(off(p_ge), 0x0000FFFF, 0x00FF00FF, w), 0xFFFF00FFu);
}

TEST_F(SlowPath, IntegerRelationsLeaveZWhenFalse) {
  wrx80(w, wv::result, zero);
  scalar_rel_i_ii(off(p_ge), 5, 5, w);
  EXPECT_EQ(z(), one);
  const x80 marker{0x1234, 0x5678};
  wrx80(w, wv::result, marker);
  scalar_rel_i_ii(off(p_ge), 4, 5, w);
  EXPECT_EQ(z(), marker);
  wrx80(w, wv::result, zero);
  scalar_rel_i_ii(off(p_ne), 4, 5, w);
  EXPECT_EQ(z(), one);
}

TEST_F(SlowPath, ImpossibleCodesAreSystemErrors) {
  // A primitive without an entry in the tables, and raw codes off the lists.
  EXPECT_THROW(scalar_prim_dyadic_slow(off(1), w), system_error);
  clear_ws(w);
  EXPECT_THROW(scalar_opt_b_bb(off(p_plus), 1, 2, w), system_error);
  clear_ws(w);
  EXPECT_THROW(scalar_rel_i_ii(off(p_and), 1, 2, w), system_error);
  clear_ws(w);
  EXPECT_THROW(dyadic_slow_kernel(4420, w), system_error);  // a monadic code
  clear_ws(w);
  EXPECT_THROW(monadic_slow_kernel(4419, w), system_error);  // a dyadic code
  EXPECT_EQ(monadic_slow_kernel_for(4116), nullptr);         // roll lives with the generator
}

}  // namespace
}  // namespace kova
