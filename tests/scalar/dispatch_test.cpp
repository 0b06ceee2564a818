// The loop-code and element-op tables, entry by entry: every filled entry
// as listed, every other entry 0 (or the filler of the slow tables).
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "scalar/dispatch.h"

namespace kova {
namespace {

enum : uint32_t {
  nor = 14, nand = 15, log = 21, bang = 30, zero = 32, lt = 35, le = 36, eq = 37, gt = 38, or_ = 40,
  and_ = 41, ne = 42, divide = 43, plus = 45, times = 61, floor_ = 68, stile = 77, circle = 79,
  star = 80, roll = 81, ceiling = 83, not_ = 84, ge = 94, minus = 95
};
const std::set<uint32_t> scalar_codes = {nor,   nand,  log,  bang,   zero, lt,      le,   eq,
                                         gt,    or_,   and_, ne,     divide, plus,  times, floor_,
                                         stile, circle, star, roll,  ceiling, not_, ge,   minus};

using listing = std::map<uint32_t, uint32_t>;

void expect_table(const uint32_t (&t)[128], const listing& filled, bool slow, const char* name) {
  for (uint32_t c = 0; c < 128; ++c) {
    uint32_t want = 0;
    if (auto it = filled.find(c); it != filled.end()) {
      want = it->second;
    } else if (slow && !scalar_codes.count(c)) {
      const std::set<uint32_t> no_handler = {22, 33, 67, 70, 74, 86, 87, 92, 104, 106, 107, 108, 109, 110, 124, 126};
      want = (c == 62 || c == 64) ? 4610 : no_handler.count(c) ? 4608 : 768;
    }
    EXPECT_EQ(t[c], want) << name << "[" << c << "]";
  }
}

TEST(dispatch_tables, element_op_codes) {
  expect_table(_prims_scalar_monadic_i_i,
               {{zero, 4353}, {times, 4354}, {plus, 4355}, {minus, 4356}, {ceiling, 4357},
                {floor_, 4358}, {stile, 4359}, {bang, 4505}, {roll, 4096}},
               false, "monadic_i_i");
  expect_table(_prims_scalar_monadic_f_f,
               {{zero, 4468}, {times, 4470}, {plus, 4472}, {minus, 4474}, {ceiling, 4484},
                {floor_, 4482}, {stile, 4490}, {star, 4488}, {log, 4486}, {circle, 4492},
                {divide, 4502}, {roll, 4495}},
               false, "monadic_f_f");
  expect_table(_prims_scalar_dyadic_i_ii,
               {{zero, 4360}, {times, 4361}, {plus, 4362}, {minus, 4363}, {ceiling, 4364},
                {floor_, 4365}, {stile, 4366}, {star, 4504}, {bang, 4506}},
               false, "dyadic_i_ii");
  expect_table(_prims_scalar_dyadic_f_ff,
               {{zero, 4467}, {times, 4469}, {plus, 4471}, {minus, 4473}, {ceiling, 4483},
                {floor_, 4481}, {stile, 4489}, {star, 4487}, {log, 4485}, {circle, 4491},
                {divide, 4501}},
               false, "dyadic_f_ff");
  expect_table(_prims_superopt_i_ii,
               {{times, 4383}, {plus, 4384}, {minus, 4385}, {ceiling, 4386}, {floor_, 4387}}, false,
               "superopt_i_ii");
  expect_table(_prims_superopt_f_ff,
               {{times, 4496}, {plus, 4497}, {minus, 4498}, {ceiling, 4499}, {floor_, 4500},
                {divide, 4503}},
               false, "superopt_f_ff");
  expect_table(_prims_scalar_dyadic_b_bb,
               {{or_, 4367}, {nand, 4368}, {and_, 4369}, {nor, 4370}, {eq, 4371}, {ne, 4372},
                {ge, 4373}, {lt, 4374}, {gt, 4375}, {le, 4376}},
               false, "dyadic_b_bb");
  expect_table(_prims_scalar_relational_integer,
               {{eq, 4377}, {ne, 4378}, {ge, 4379}, {lt, 4380}, {gt, 4381}, {le, 4382}}, false,
               "relational_integer");
  expect_table(_prims_scalar_dyadic_i_ff,
               {{eq, 4475}, {ne, 4476}, {gt, 4477}, {lt, 4478}, {ge, 4479}, {le, 4480}}, false,
               "dyadic_i_ff");
  expect_table(_prims_superopt_b_ii,
               {{eq, 4388}, {ne, 4389}, {ge, 4390}, {lt, 4391}, {gt, 4392}, {le, 4393}}, false,
               "superopt_b_ii");
  expect_table(_prims_scalar_dyadic_slow,
               {{zero, 4424}, {times, 4425}, {plus, 4419}, {minus, 4418}, {ceiling, 4434},
                {floor_, 4435}, {stile, 4423}, {star, 4417}, {log, 4436}, {circle, 4438},
                {bang, 4437}, {divide, 4421}, {or_, 4426}, {nand, 4427}, {and_, 4428},
                {nor, 4429}, {eq, 4422}, {ne, 4394}, {ge, 4430}, {lt, 4431}, {gt, 4432},
                {le, 4433}},
               true, "dyadic_slow");
  expect_table(_prims_scalar_monadic_slow,
               {{zero, 4439}, {times, 4440}, {plus, 4108}, {minus, 4441}, {ceiling, 4443},
                {floor_, 4444}, {stile, 4447}, {star, 4446}, {log, 4445}, {circle, 4449},
                {bang, 4448}, {divide, 4420}, {roll, 4116}, {not_, 4442}},
               true, "monadic_slow");
}

TEST(dispatch_tables, loop_codes) {
  constexpr uint8_t b = 5, i = 7, f = 9, c = 11;
  struct row {
    uint8_t left, right, result;
    uint16_t code;
  };
  const row dyadic[] = {
      {b, b, b, 2050}, {b, b, i, 2051}, {b, b, f, 2105}, {b, i, b, 2098}, {b, i, i, 2052},
      {b, i, f, 2108}, {b, f, b, 2096}, {b, f, f, 2109}, {b, c, b, 2054}, {i, b, b, 2094},
      {i, b, i, 2056}, {i, b, f, 2106}, {i, i, b, 2057}, {i, i, i, 2053}, {i, i, f, 2100},
      {i, f, b, 2096}, {i, f, f, 2103}, {i, c, b, 2054}, {f, b, b, 2096}, {f, b, f, 2107},
      {f, i, b, 2096}, {f, i, f, 2101}, {f, f, b, 2096}, {f, f, f, 2104}, {f, c, b, 2054},
      {c, b, b, 2054}, {c, i, b, 2054}, {c, f, b, 2054}, {c, c, b, 2055},
  };
  std::set<uint32_t> seen;
  for (const row& r : dyadic) {
    EXPECT_EQ(xdy_loop_code(r.left, r.right, r.result), r.code)
        << int(r.left) << " " << int(r.right) << " " << int(r.result);
    // The byte offset the loops use with raw type codes.
    const uint32_t byte_offset = r.result + 16u * r.right + 4u * r.left - 105u;
    EXPECT_EQ(_xdyoptab[byte_offset / 2], r.code);
    seen.insert(byte_offset / 2);
  }
  for (uint32_t k = 0; k < 64; ++k) {
    if (!seen.count(k)) {
      EXPECT_EQ(_xdyoptab[k], 0) << k;
    }
  }

  const row monadic[] = {{0, b, b, 2058}, {0, b, i, 2059}, {0, b, f, 2089}, {0, i, b, 2060},
                         {0, i, i, 2061}, {0, i, f, 2090}, {0, f, b, 2060}, {0, f, i, 2091},
                         {0, f, f, 2092}};
  const row reduction[] = {{0, b, b, 2116}, {0, b, i, 2112}, {0, i, i, 2113}, {0, i, f, 2114},
                           {0, f, f, 2115}};
  std::set<uint32_t> mseen, rseen;
  for (const row& r : monadic) {
    EXPECT_EQ(xmn_loop_code(r.right, r.result), r.code);
    EXPECT_EQ(_xmnoptab[(r.result + 4u * r.right - 25u) / 2], r.code);
    mseen.insert((r.result + 4u * r.right - 25u) / 2);
  }
  for (const row& r : reduction) {
    EXPECT_EQ(xrd_loop_code(r.right, r.result), r.code);
    rseen.insert((r.result + 4u * r.right - 25u) / 2);
  }
  for (uint32_t k = 0; k < 16; ++k) {
    if (!mseen.count(k)) {
      EXPECT_EQ(_xmnoptab[k], 0) << k;
    }
    if (!rseen.count(k)) {
      EXPECT_EQ(_xrdoptab[k], 0) << k;
    }
  }
}

}  // namespace
}  // namespace kova
