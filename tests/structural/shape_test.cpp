// Shape, reshape, ravel and the index generator, called with their
// arguments on the value stack.
#include "structural_fixture.h"

#include "core/errors.h"
#include "structural/shape.h"

namespace kova::test {
namespace {

// Runs each primitive on arguments built from a description and compares the block it leaves on
// top of the value stack, rendered as text, or the error it raises. In the table-driven tests a
// row gets its own workspace: w is borrowed from a local test_ws, so arguments, call and checks
// must finish before that object goes out of scope. The what strings only label failures; the
// nodes beside them are what is passed.
class shape : public structural_fixture {};

// Takes one double per element; encode packs them into words from the top bit down, so {1, 0, 1}
// is stored as 0xA0000000.
node bools(std::vector<double> v) { return {ty::boolean, {static_cast<uint32_t>(v.size())}, v, {}, {}}; }
node floats(std::vector<double> v) { return {ty::floating, {static_cast<uint32_t>(v.size())}, v, {}, {}}; }

TEST_F(shape, reshape_results) {
  struct row {
    const char* what;
    node left, right;
    std::string want;
  };
  // An empty right argument supplies fill, zeros or blanks: the twelve spaces wanted for 2 3⍴''
  // are a separator and a blank for each of six elements. A zero length makes the result empty
  // even when the other lengths multiply to 10000000000, past 32 bits.
  const row rows[] = {
      {"2 3⍴⍳6", ints({2, 3}), ints({1, 2, 3, 4, 5, 6}), "[2 3]i 1 2 3 4 5 6"},
      {"7⍴1 2 3", scalar(ty::integer, 7), ints({1, 2, 3}), "i 1 2 3 1 2 3 1"},
      {"5⍴1 0", scalar(ty::integer, 5), bools({1, 0}), "b 1 0 1 0 1"},
      {"3⍴⍬", scalar(ty::integer, 3), ints({}), "i 0 0 0"},
      {"2 3⍴''", ints({2, 3}), chars(""), "[2 3]c" + std::string(12, ' ')},
      {"0 3⍴⍳4", ints({0, 3}), ints({1, 2, 3, 4}), "[0 3]i"},
      {"1E5 1E5 0⍴0", floats({1E5, 1E5, 0}), scalar(ty::integer, 0), "[100000 100000 0]i"},
      {"2.0⍴'ab'", floats({2.0}), chars("abc"), "c a b"},
      {"5⍴1.5 2", scalar(ty::integer, 5), floats({1.5, 2}), "f 1.5 2 1.5 2 1.5"},
      {"4⍴1 0 1 (booleans as lengths)", bools({1, 0, 1}), ints({9}), "[1 0 1]i"},
      {"1⍴'abcd' (a boolean length)", scalar(ty::boolean, 1), chars("abcd"), "c a"},
      {"⍬⍴3 4", ints({}), ints({3, 4}), "[]i 3"},
  };
  for (const row& r : rows) {
    test_ws t;
    w = t.w;
    dyadic(rhod, prim::rho, r.left, r.right);
    EXPECT_EQ(result(), r.want) << r.what;
    // The text shows only the result block, so the workspace is checked separately for damage the
    // call may have done elsewhere.
    EXPECT_EQ(check_integrity(w), integrity::sound) << r.what;
  }
}

// Boolean reshapes against the element-by-element result, for pattern
// lengths that divide a word and ones that do not, and result lengths
// around the word boundary; the padding of the last word is never data.
TEST_F(shape, boolean_reshape_matches_cyclic_pattern) {
  // Must hold at least 33 values, since the largest k below copies that many from the front.
  const std::vector<double> source = {1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 0, 0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0, 1, 0, 0, 1, 0, 1};
  // When k does not divide 32 the pattern starts each word at another phase: for k = 3, word 1
  // begins at pattern[2], because 32 % 3 is 2.
  for (uint32_t k : {1u, 2u, 3u, 4u, 8u, 16u, 31u, 32u, 33u}) {
    // 1000 bits are 31 full words and 8 bits of a last one.
    for (uint32_t n : {1u, 31u, 32u, 33u, 1000u}) {
      test_ws t;
      w = t.w;
      std::vector<double> pattern(source.begin(), source.begin() + k);
      dyadic(rhod, prim::rho, scalar(ty::integer, n), bools(pattern));
      const uint32_t b = result_block();
      ASSERT_EQ(arr_type(w, b), ty::boolean);
      // Type and count are asserted first because the loop below reads n packed bits straight from
      // the data.
      ASSERT_EQ(arr_count(w, b), n);
      const uint8_t* d = w->at(arr_data(w, b));
      // Stops at n, so padding bits are not compared. Element 33 is in word 1 at shift 30.
      for (uint32_t i = 0; i < n; ++i)
        ASSERT_EQ((rd32(d + 4 * (i / 32)) >> (31 - i % 32)) & 1, pattern[i % k]) << "k " << k << " n " << n << " i " << i;
    }
  }
}

TEST_F(shape, reshape_errors) {
  struct row {
    const char* what;
    node left, right;
    // Zero means that the call must succeed.
    uint16_t error;
  };
  // The two sides of the rank limit: 63 lengths are accepted, 64 are refused.
  std::vector<double> ones64(64, 1), ones63(63, 1);
  // 65536 × 65536 is 2*32, which wraps to 0 in 32 bits; the row makes sure that this is reported
  // as a full workspace and not taken for an empty result.
  const row rows[] = {
      {"1E5 1E5⍴0", floats({1E5, 1E5}), scalar(ty::integer, 0), err::ws_full},
      {"65536 65536⍴0", ints({65536, 65536}), scalar(ty::integer, 0), err::ws_full},
      {"(64⍴1)⍴0", ints(ones64), scalar(ty::integer, 0), err::system_limit},
      {"(2 2⍴1)⍴0", {ty::integer, {2, 2}, {1, 1, 1, 1}, {}, {}}, scalar(ty::integer, 0), err::rank},
      {"¯1⍴0", scalar(ty::integer, -1), scalar(ty::integer, 0), err::domain},
      {"2.5⍴0", scalar(ty::floating, 2.5), scalar(ty::integer, 0), err::domain},
      {"'ab'⍴0", chars("ab"), scalar(ty::integer, 0), err::domain},
      {"(⊂1 2)⍴0", nest({ints({1, 2}), ints({3})}), scalar(ty::integer, 0), err::domain},
      {"(63⍴1)⍴0", ints(ones63), scalar(ty::integer, 0), 0},
  };
  for (const row& r : rows) {
    test_ws t;
    w = t.w;
    EXPECT_EQ(error_of([&] { dyadic(rhod, prim::rho, r.left, r.right); }), r.error) << r.what;
  }
}

TEST_F(shape, reshape_nested_copies_items) {
  struct row {
    const char* what;
    node left, right;
    std::string want;
  };
  node empty_with_proto = nest({}, {0});
  // With no item slots, encode puts this prototype where the data would begin, and the reshape to
  // length 2 must fill both items from it.
  empty_with_proto.prototype = {ints({0, 0})};
  // The form of the result depends on the items kept. With length 0 the first item decides: (1 2)
  // leaves a nested empty with a prototype of zeros, while 5 or 'x' leaves a simple empty. With
  // length 1, 5(1 2) keeps only the 5 and becomes a simple vector.
  const row rows[] = {
      {"3⍴(1 2)(3 4 5)", scalar(ty::integer, 3), nest({ints({1, 2}), ints({3, 4, 5})}), "(i 1 2 i 3 4 5 i 1 2)"},
      {"2 2⍴(1 2)'ab'", ints({2, 2}), nest({ints({1, 2}), chars("ab")}), "[2 2](i 1 2 c a b i 1 2 c a b)"},
      {"0⍴(1 2)(3 4)", scalar(ty::integer, 0), nest({ints({1, 2}), ints({3, 4})}), "(proto b 0 0)"},
      {"0⍴5(1 2): empty simple", scalar(ty::integer, 0), nest({scalar(ty::integer, 5), ints({1, 2})}), "i"},
      {"0⍴'x'(1 2): empty characters", scalar(ty::integer, 0), nest({scalar(ty::character, 'x'), ints({1, 2})}), "c"},
      {"1⍴5(1 2): collapses", scalar(ty::integer, 1), nest({scalar(ty::integer, 5), ints({1, 2})}), "i 5"},
      {"3⍴2.5 'a' 1: stays mixed", scalar(ty::integer, 3),
       nest({scalar(ty::floating, 2.5), scalar(ty::character, 'a'), ints({1})}), "([]f 2.5 []c a i 1)"},
      {"2⍴(0⍴⊂0 0)", scalar(ty::integer, 2), empty_with_proto, "(i 0 0 i 0 0)"},
  };
  for (const row& r : rows) {
    test_ws t;
    w = t.w;
    dyadic(rhod, prim::rho, r.left, r.right);
    EXPECT_EQ(result(), r.want) << r.what;
    EXPECT_EQ(check_integrity(w), integrity::sound) << r.what;
  }
}

// Neither an empty nested vector built without a prototype nor an empty vector of object
// references offers anything to fill two elements with.
TEST_F(shape, reshape_of_empty_without_prototype_is_nonce) {
  EXPECT_EQ(error_of([&] { dyadic(rhod, prim::rho, scalar(ty::integer, 2), nest({}, {0})); }), err::nonce);
  test_ws t;
  w = t.w;
  node refs{ty::object_ref, {0}, {}, {}, {}};
  EXPECT_EQ(error_of([&] { dyadic(rhod, prim::rho, scalar(ty::integer, 2), refs); }), err::nonce);
}

// The calls share one workspace, and result() reads just the newest entry. A scalar has an empty
// shape, whereas an empty vector has the one-element shape 0.
TEST_F(shape, shape_of) {
  monadic(rho_monadic, prim::rho, {ty::integer, {2, 3}, {1, 2, 3, 4, 5, 6}, {}, {}});
  EXPECT_EQ(result(), "i 2 3");
  monadic(rho_monadic, prim::rho, scalar(ty::integer, 5));
  EXPECT_EQ(result(), "i");
  monadic(rho_monadic, prim::rho, ints({}));
  EXPECT_EQ(result(), "i 0");
  EXPECT_EQ(error_of([&] { monadic(rho_monadic, prim::rho, ints({1}), 1); }), err::axis);
}

TEST_F(shape, ravel_forms) {
  struct row {
    const char* what;
    node right;
    // The low byte is the whole part of the axis and a 1 in the high byte adds a half: 0x100 is
    // [0.5], 0x101 is [1.5], and 0 is no axis.
    uint16_t axis;  // byte 4 | byte 5 << 8
    // Empty means no axis list; a lone 0xffffffff stands for the list ⍬.
    std::vector<uint32_t> list;
    std::string want;
  };
  node cube{ty::integer, {2, 3, 4}, {}, {}, {}};
  // Values equal their ravel position, so joining adjacent axes must leave them in order and
  // change only the shape: axes 1 and 2 give 2 × 3 = 6 rows of 4.
  for (int i = 0; i < 24; ++i) cube.v.push_back(i);
  const row rows[] = {
      {",2 2⍴⍳4", {ty::integer, {2, 2}, {1, 2, 3, 4}, {}, {}}, 0, {}, "i 1 2 3 4"},
      {",5", scalar(ty::integer, 5), 0, {}, "i 5"},
      {",1 0 1", bools({1, 0, 1}), 0, {}, "b 1 0 1"},
      {",[0.5]1 2 3", ints({1, 2, 3}), 0x100, {}, "[1 3]i 1 2 3"},
      {",[1.5]1 2 3", ints({1, 2, 3}), 0x101, {}, "[3 1]i 1 2 3"},
      {",[1]1 2 3", ints({1, 2, 3}), 1, {}, "i 1 2 3"},
      {",[⍬]1 2", ints({1, 2}), 0, {0xffffffff}, "[2 1]i 1 2"},
      {",[1 2] of 2 3 4", cube, 0, {1, 2}, "[6 4]i 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23"},
      {",[2 3] of 2 3 4", cube, 0, {2, 3}, "[2 12]i 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23"},
      {",(1 2)(3 4 5)", nest({ints({1, 2}), ints({3, 4, 5})}, {1, 2}), 0, {}, "(i 1 2 i 3 4 5)"},
      {",[0.5]'ab' 'c'", nest({chars("ab"), chars("c")}), 0x100, {}, "[1 2](c a b c c)"},
  };
  for (const row& r : rows) {
    test_ws t;
    w = t.w;
    uint32_t derived = 0;
    if (!r.list.empty())
      derived = derived_with_axes(prim::comma, r.list[0] == 0xffffffff ? std::vector<uint32_t>{} : r.list);
    // A nonzero derived function replaces the plain primitive entry, and r.axis is then not used.
    monadic(ravel, prim::comma, r.right, r.axis, derived);
    EXPECT_EQ(result(), r.want) << r.what;
    EXPECT_EQ(check_integrity(w), integrity::sound) << r.what;
  }
}

TEST_F(shape, ravel_axis_errors) {
  node cube{ty::integer, {2, 3, 4}, std::vector<double>(24, 0), {}, {}};
  struct row {
    const char* what;
    node right;
    uint16_t axis;
    std::vector<uint32_t> list;
    uint16_t error;
  };
  // A list must name adjacent axes in ascending order within the rank, 3 for the cube. A vector
  // has no axis 2 and no place for a new one at 2.5, and a scalar has no axis at all.
  const row rows[] = {
      {",[1 3]", cube, 0, {1, 3}, err::axis},
      {",[2 1]", cube, 0, {2, 1}, err::axis},
      {",[3 4]", cube, 0, {3, 4}, err::axis},
      {",[2.5] of a vector", ints({1, 2}), 0x102, {}, err::axis},
      {",[2] of a vector", ints({1, 2}), 2, {}, err::axis},
      {",[1] of a scalar", scalar(ty::integer, 1), 1, {}, err::axis},
  };
  for (const row& r : rows) {
    test_ws t;
    w = t.w;
    const uint32_t derived = r.list.empty() ? 0 : derived_with_axes(prim::comma, r.list);
    EXPECT_EQ(error_of([&] { monadic(ravel, prim::comma, r.right, r.axis, derived); }), r.error) << r.what;
  }
}

TEST_F(shape, index_generator) {
  struct row {
    const char* what;
    node right;
    uint16_t origin;
    std::string want;
    uint16_t error;
  };
  // A single element of any rank will do, and whole floats and booleans count as integers. The
  // element count is an error of rank; a negative, fractional, character or nested value is one of
  // domain.
  const row rows[] = {
      {"⍳5", scalar(ty::integer, 5), 1, "i 1 2 3 4 5", 0},
      {"⍳5 in origin 0", scalar(ty::integer, 5), 0, "i 0 1 2 3 4", 0},
      {"⍳0", scalar(ty::integer, 0), 1, "i", 0},
      {"⍳,5", ints({5}), 1, "i 1 2 3 4 5", 0},
      {"⍳1 1⍴3", {ty::integer, {1, 1}, {3}, {}, {}}, 1, "i 1 2 3", 0},
      {"⍳3.0", scalar(ty::floating, 3), 1, "i 1 2 3", 0},
      {"⍳1 (boolean)", scalar(ty::boolean, 1), 1, "i 1", 0},
      {"⍳2 3", ints({2, 3}), 1, "", err::rank},
      {"⍳⍬", ints({}), 1, "", err::rank},
      {"⍳¯1", scalar(ty::integer, -1), 1, "", err::domain},
      {"⍳2.5", scalar(ty::floating, 2.5), 1, "", err::domain},
      {"⍳'a'", scalar(ty::character, 'a'), 1, "", err::domain},
      {"⍳,⊂1 2", nest({ints({1, 2})}), 1, "", err::domain},
  };
  for (const row& r : rows) {
    test_ws t;
    w = t.w;
    // The origin is kept in the workspace, so it is set again for each row before the call.
    set_origin(r.origin);
    const uint16_t e = error_of([&] { monadic(iota_monadic, prim::iota, r.right); });
    EXPECT_EQ(e, r.error) << r.what;
    // After an error there is no result to read, and want is empty in those rows.
    if (e == 0) {
      EXPECT_EQ(result(), r.want) << r.what;
    }
  }
}

// ⍳n as the whole expression after :In makes the one-word vector.
TEST_F(shape, index_generator_after_in_is_compact) {
  for (bool whole : {true, false}) {
    test_ws t;
    w = t.w;
    w->sp -= 6;
    // This entry lies under the argument and the function, and its tag is the only thing set up
    // differently in the two runs: primer allows the compact form, named_array calls for ordinary
    // integers.
    write_entry(w, w->sp, stack{whole ? tag::primer : tag::named_array, 0, 0});
    w->result = stack{3, 0, 247};
    // A million integers would not fit this workspace.
    const uint32_t n = whole ? 1000000 : 1000;
    monadic(iota_monadic, prim::iota, scalar(ty::integer, n));
    const uint32_t b = result_block();
    if (whole) {
      EXPECT_EQ(arr_type(w, b), ty::progression);
      EXPECT_EQ(arr_shape(w, b, 0), n);
      EXPECT_EQ(rdi32(w->at(arr_data(w, b))), 1);
      // 12 bytes of header, 4 for the single length and 4 for the one data word, whatever n is.
      EXPECT_EQ(blk_length(w, b), 20u);
    } else {
      EXPECT_EQ(arr_type(w, b), ty::integer);
      EXPECT_EQ(arr_count(w, b), n);
    }
  }
}

}  // namespace
}  // namespace kova::test
