// The loop-code and element-op tables by their properties: every scalar
// primitive of the list reaches a kernel in each valence it has and for
// each pair of argument types, through its typed loop and element by
// element alike, and the two paths agree.
#include "scalar/dispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/errors.h"
#include "support/scalar_call.h"

namespace kova::test {
namespace {

constexpr uint8_t simple_types[] = {ty::boolean, ty::integer, ty::floating, ty::character};

// A call's result (its type and elements as doubles), or its error code.
struct outcome {
  uint8_t type = 0;
  std::vector<double> values;
  int error = 0;
};

class dispatch_tables : public scalar_call {
 protected:
  // Three elements of type t. Whole numbers of 2 and more (as integers or
  // floats) lie in the domain of every scalar function but the logical
  // ones, which take booleans.
  uint32_t argument(uint8_t t) {
    switch (t) {
      case ty::boolean: return bools({1, 0, 1});
      case ty::integer: return ints({2, 3, 4});
      case ty::floating: return floats({2, 3, 4});
      default: return chars("abc");
    }
  }
  outcome result_of(uint32_t entry) const {
    outcome o;
    o.type = type_of(entry);
    if (o.type == ty::boolean) for (int b : bits(entry)) o.values.push_back(b);
    else if (o.type == ty::integer) for (int32_t v : int_values(entry)) o.values.push_back(v);
    else o.values = float_values(entry);
    return o;
  }
  // The call's result, or the error it raised; an impossible value (an
  // element-op code that its loop or kernel lookup does not know) is a
  // system error and fails the test.
  template <class Call>
  outcome run(Call call, const std::string& what) {
    try {
      return result_of(call());
    } catch (const apl_error& e) {
      return outcome{0, {}, e.code};
    } catch (const system_error&) {
      ADD_FAILURE() << what << ": no kernel for the element-op code";
      return outcome{0, {}, -1};
    }
  }
};

void expect_same(const outcome& fast, const outcome& slow, const std::string& what) {
  EXPECT_EQ(fast.error, slow.error) << what;
  EXPECT_EQ(fast.type, slow.type) << what;
  ASSERT_EQ(fast.values.size(), slow.values.size()) << what;
  for (size_t i = 0; i < fast.values.size(); ++i)
    EXPECT_NEAR(fast.values[i], slow.values[i], 1E-13 * std::fabs(slow.values[i])) << what << " [" << i << "]";
}

// The argument types a scalar primitive of these flags is applied to (the
// primitive call refuses characters to the others), and the one type whose
// values are sure to lie in its domain.
std::vector<uint8_t> types_for(uint32_t flags) {
  if (flags & opf::no_characters) return {ty::boolean, ty::integer, ty::floating};
  return {ty::boolean, ty::integer, ty::floating, ty::character};
}
uint8_t domain_type(uint32_t flags) { return (flags & opf::boolean_args) ? ty::boolean : ty::integer; }

TEST_F(dispatch_tables, every_scalar_row_reaches_a_kernel_for_every_type_pair) {
  for (const primitive_row& row : primitive_rows) {
    if (!row.scalar) continue;
    const std::string glyph = row.text;
    if (row.flags & opf::scalar_dyadic)
      for (uint8_t lt : types_for(row.flags))
        for (uint8_t rt : types_for(row.flags)) {
          const std::string what = glyph + " dyadic, types " + std::to_string(lt) + " " + std::to_string(rt);
          const uint32_t l = argument(lt), r = argument(rt);
          const outcome fast = run([&] { return dyadic(row.code, l, r); }, what);
          const outcome slow = run([&] { return dyadic(row.code, l, r, true); }, what + " (element path)");
          expect_same(fast, slow, what);
          if (lt == rt && (lt == domain_type(row.flags) || lt == ty::character)) {
            EXPECT_EQ(fast.error, 0) << what;
          }
        }
    if ((row.flags & opf::scalar_monadic) && (row.flags & opf::monadic))
      for (uint8_t t : {ty::boolean, ty::integer, ty::floating}) {
        const std::string what = glyph + " monadic, type " + std::to_string(t);
        const uint32_t a = argument(t);
        const outcome o = run([&] { return monadic(row.code, a); }, what);
        if (t == domain_type(row.flags)) {
          EXPECT_EQ(o.error, 0) << what;
          EXPECT_EQ(o.values.size(), 3u) << what;
        }
      }
  }
}

TEST(dispatch_loop_tables, no_loop_has_a_character_result) {
  for (uint32_t k = 0; k < _xdyoptab.size(); ++k)
    if (k % 4 == loop_type_index(ty::character)) {
      EXPECT_EQ(_xdyoptab[k], 0) << k;
    }
  for (uint32_t k = 0; k < _xmnoptab.size(); ++k)
    if (k % 4 == loop_type_index(ty::character) || k / 4 == loop_type_index(ty::character)) {
      EXPECT_EQ(_xmnoptab[k], 0) << k;
      EXPECT_EQ(_xrdoptab[k], 0) << k;
    }
}

TEST(dispatch_loop_tables, the_byte_offsets_of_raw_type_codes_reach_the_same_entries) {
  // The loops' callers index with raw type codes: result + 16 × right +
  // 4 × left − 105 bytes, and result + 4 × argument − 25.
  for (uint8_t l : simple_types)
    for (uint8_t r : simple_types)
      for (uint8_t z : simple_types)
        EXPECT_EQ(_xdyoptab[(z + 16u * r + 4u * l - 105u) / 2], xdy_loop_code(l, r, z));
  for (uint8_t a : simple_types)
    for (uint8_t z : simple_types) {
      EXPECT_EQ(_xmnoptab[(z + 4u * a - 25u) / 2], xmn_loop_code(a, z));
      EXPECT_EQ(_xrdoptab[(z + 4u * a - 25u) / 2], xrd_loop_code(a, z));
    }
}

}  // namespace
}  // namespace kova::test
