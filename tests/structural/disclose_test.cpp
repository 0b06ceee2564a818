// Disclose, called with its argument on the value stack: result types, the
// fill items of mixed results, empty results, booleans and conversions
// placed along an axis that is not the last, and the errors.
#include "structural_fixture.h"

#include "core/errors.h"
#include "structural/disclose.h"

namespace kova::test {
namespace {

constexpr uint32_t right_shoe = 88;

class disclose : public structural_fixture {};

node bools(std::vector<double> v) { return {ty::boolean, {static_cast<uint32_t>(v.size())}, v, {}, {}}; }
node floats(std::vector<double> v) { return {ty::floating, {static_cast<uint32_t>(v.size())}, v, {}, {}}; }
// With no items, the result can take its type and trailing axes from the prototype alone: a
// prototype of three blanks must disclose to "[0 3]c".
node empty_of(node item) {
  node n = nest({}, {0});
  n.prototype = {std::move(item)};
  return n;
}

TEST_F(disclose, results) {
  struct row {
    const char* what;
    node right;
    uint16_t axis;
    std::string want;
  };
  // Items are padded to the longest length, and a mixed result takes each fill from the item being
  // padded. In ⊃'a'(1 2) the scalar 'a' becomes a row of two whose second element is a blank, not
  // 0; in ⊃(1 2)(,⊂'abc') the fill is three blanks, shaped like 'abc'. Numeric fills inside nested
  // results are boolean, hence "b 0 0" beside integer items. With axis 1 the items become columns,
  // so (1 2)(3.5 4) reads 1 3.5 2 4.
  const row rows[] = {
      {"⊃(1 2)(3 4 5)", nest({ints({1, 2}), ints({3, 4, 5})}), 0, "[2 3]i 1 2 0 3 4 5"},
      {"⊃'ab' 'cde'", nest({chars("ab"), chars("cde")}), 0, "[2 3]c a b   c d e"},
      {"⊃(1 2)(1.5 2.5)", nest({ints({1, 2}), floats({1.5, 2.5})}), 0, "[2 2]f 1 2 1.5 2.5"},
      {"⊃(0 1)(2 3)", nest({bools({0, 1}), ints({2, 3})}), 0, "[2 2]i 0 1 2 3"},
      {"⊃(1 2)(3)", nest({ints({1, 2}), scalar(ty::integer, 3)}), 0, "[2 2]i 1 2 3 0"},
      {"⊃'ab'(1 2)", nest({chars("ab"), ints({1, 2})}), 0, "[2 2]([]c a []c b []i 1 []i 2)"},
      {"⊃'a'(1 2)", nest({scalar(ty::character, 'a'), ints({1, 2})}), 0, "[2 2]([]c a []c   []i 1 []i 2)"},
      {"⊃(1 2)('ab' 'c')", nest({ints({1, 2}), nest({chars("ab"), chars("c")})}), 0,
       "[2 2]([]i 1 []i 2 c a b c c)"},
      {"⊃(1 2)(,⊂'abc')", nest({ints({1, 2}), nest({chars("abc")})}), 0, "[2 2]([]i 1 []i 2 c a b c c      )"},
      {"⊃(1 2)(0⍴⊂0 0)", nest({ints({1, 2}), empty_of(ints({0, 0}))}), 0, "[2 2]([]i 1 []i 2 b 0 0 b 0 0)"},
      {"⊃[1](1 2)(3.5 4)", nest({ints({1, 2}), floats({3.5, 4})}), 1, "[2 2]f 1 3.5 2 4"},
      {"⊃[1](1 0 1)(0 1)", nest({bools({1, 0, 1}), bools({0, 1})}), 1, "[3 2]b 1 0 0 1 1 0"},
      {"⊃0⍴⊂'abc'", empty_of(chars("   ")), 0, "[0 3]c"},
      {"⊃0⍴⊂(0 0)'  '", empty_of(nest({ints({0, 0}), chars("  ")})), 0, "[0 2](proto b 0 0)"},
      {"⊃ of an empty vector without prototype", nest({}, {0}), 0, "b"},
  };
  for (const row& r : rows) {
    test_ws t;
    w = t.w;
    monadic(disclose_monadic, right_shoe, r.right, r.axis);
    EXPECT_EQ(result(), r.want) << r.what;
    EXPECT_EQ(check_integrity(w), integrity::sound) << r.what;
    // The flag has to be down again once the primitive has returned, whichever kind of result it
    // built.
    EXPECT_FALSE(w->eval_flags & evb::nested_build) << r.what;
  }
}

// Boolean items of lengths around the word boundary, along the last axis
// and along the first, against the element-by-element result.
TEST_F(disclose, boolean_items_across_words) {
  // The pattern repeats every 7 positions, which does not divide 32, so bits taken from a
  // neighbouring word do not simply repeat the right ones. The k term shifts it per item: item 0
  // starts 1 0 0, item 1 starts 0 1.
  auto bit = [](uint32_t i, uint32_t k) { return ((i * 3 + k * 5) % 7) < 3 ? 1.0 : 0.0; };
  const std::vector<uint32_t> lengths = {31, 33, 1, 40};
  std::vector<node> items;
  for (uint32_t k = 0; k < lengths.size(); ++k) {
    std::vector<double> v;
    for (uint32_t i = 0; i < lengths[k]; ++i) v.push_back(bit(i, k));
    items.push_back(bools(v));
  }
  for (uint16_t axis : {0, 1}) {
    test_ws t;
    w = t.w;
    monadic(disclose_monadic, right_shoe, nest(items), axis);
    std::string want = axis ? "[40 4]b" : "[4 40]b";
    for (uint32_t a = 0; a < (axis ? 40u : 4u); ++a)
      for (uint32_t b = 0; b < (axis ? 4u : 40u); ++b) {
        // Here k is the item and i the position in it, whichever way round the result lies. Past
        // an item's end the fill 0 is wanted even where the pattern would give 1: item 0 has 31
        // elements, so at i = 31 the bound decides, although bit(31, 0) is 93 % 7 = 2 and hence 1.
        const uint32_t k = axis ? b : a, i = axis ? a : b;
        want += i < lengths[k] && bit(i, k) ? " 1" : " 0";
      }
    EXPECT_EQ(result(), want) << "axis " << axis;
  }
}

TEST_F(disclose, errors) {
  const node pair = nest({ints({1, 2}), ints({3, 4})});
  // The 63 outer axes and the item's own one add up to 64, which must be refused although the
  // array holds just one item.
  node deep_outer = nest({ints({1, 2})}, std::vector<uint32_t>(63, 1));
  struct row {
    const char* what;
    node right;
    uint16_t axis;
    std::vector<uint32_t> list;
    uint16_t error;
  };
  // Vectors of two disclose to a matrix, so axis 3 is out of range, and a simple argument accepts
  // no axis at all. Ranks must agree among non-scalar items; a scalar beside a vector is extended
  // in the results above.
  const row rows[] = {
      {"⊃(1 2)(2 2⍴3)", nest({ints({1, 2}), {ty::integer, {2, 2}, {3, 3, 3, 3}, {}, {}}}), 0, {}, err::rank},
      {"⊃[1 2](1 2)(3 4)", pair, 0, {1, 2}, err::axis},
      {"⊃[3](1 2)(3 4)", pair, 3, {}, err::axis},
      {"⊃[1.5](1 2)(3 4)", pair, 0x101, {}, err::axis},
      {"⊃[64](1 2)(3 4)", pair, 64, {}, err::axis},
      {"⊃[1]1 2 3", ints({1, 2, 3}), 1, {}, err::axis},
      {"⊃(63⍴1)⍴⊂1 2", deep_outer, 0, {}, err::system_limit},
      {"⊃(⍳0)'' (empty and mixed, no nested item)", nest({ints({}), chars("")}), 0, {}, err::domain},
  };
  for (const row& r : rows) {
    test_ws t;
    w = t.w;
    EXPECT_EQ(error_of([&] {
                monadic(disclose_monadic, right_shoe, r.right, r.axis,
                        r.list.empty() ? 0 : derived_with_axes(right_shoe, r.list));
              }),
              r.error)
        << r.what;
  }
}

}  // namespace
}  // namespace kova::test
