// Decode and encode through primitive application (arguments on the value
// stack): integer and float radices, the float redo after overflow, negative
// and zero radices, single-element extension, matrices and the argument
// errors; the result store and the step-record routines.
#include "scalar/encode_decode.h"

#include <gtest/gtest.h>

#include <vector>

#include "../support/array_builder.h"
#include "eval/apply.h"
#include "core/clear.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/flt80.h"
#include "core/value_stack.h"
#include "core/values.h"

namespace kova {
namespace {

using testing_support::array_value;
using testing_support::push_array;
using testing_support::push_primitive;
using testing_support::read_entry_array;


// An argument: type, shape, elements.
struct arg {
  uint8_t type;
  // An empty shape is a scalar; a one-element vector has the shape {1}, and the tests tell the two
  // apart.
  std::vector<uint32_t> shape;
  // Doubles serve for each type: they hold 32-bit integers exactly, and characters are given by
  // code, 97 for 'a'.
  std::vector<double> v;
};
// I, F and B make vectors whose one axis is the element count, so I({}) is an empty vector; Is and
// Fs make scalars.
arg I(std::vector<double> v) { return {ty::integer, {static_cast<uint32_t>(v.size())}, v}; }
arg F(std::vector<double> v) { return {ty::floating, {static_cast<uint32_t>(v.size())}, v}; }
arg B(std::vector<double> v) { return {ty::boolean, {static_cast<uint32_t>(v.size())}, v}; }
arg Is(double v) { return {ty::integer, {}, {v}}; }
arg Fs(double v) { return {ty::floating, {}, {v}}; }
// The shape is taken as given and not checked against the number of values, so a caller has to
// keep the two in step.
arg M(uint8_t type, std::vector<uint32_t> shape, std::vector<double> v) { return {type, shape, v}; }

// A fresh workspace per call.
struct session {
  // The workspace pointer comes out of ctx, so ctx must be declared first and live as long as w is
  // used.
  explicit session(uint32_t size = 256 * 1024) : ctx(size), w(ctx.block()) { clear_ws(w); }
  ws_context ctx;
  ws* w;

  // Right, then the function, then left on top; the primitive applied.
  uint32_t call(uint32_t code, const arg& left, const arg& right, uint16_t axis = 0) {
    // The push order is fixed: the primitive finds left on top, the function under it and right at
    // the bottom. An axis of 0 stands for a call without one.
    push_array(w, right.type, right.shape, right.v);
    push_primitive(w, code, 0, axis);
    push_array(w, left.type, left.shape, left.v);
    return do_xdyop(w);
  }
  // Reads the top entry, so it has to follow a successful call before anything else is pushed.
  array_value result() const { return read_entry_array(w, w->sp); }
  // The error code of a call, 0 when it succeeds.
  uint16_t error_of(uint32_t code, const arg& left, const arg& right, uint16_t axis = 0) {
    // A throw of another kind than apl_error is not turned into a code here.
    try {
      call(code, left, right, axis);
    } catch (const apl_error& e) {
      return static_cast<uint16_t>(e.code);
    }
    return 0;
  }
};

struct row {
  const char* what;
  uint32_t code;
  arg left, right;
  uint8_t type;
  std::vector<uint32_t> shape;
  std::vector<double> want;
};

// Each row gets its own session, so no stack entry or flag carries over. Values are compared
// exactly, which is why the expected fractions are ones a double holds exactly. A failed ASSERT
// ends this row alone; the caller's loop goes on.
void check(const row& r) {
  session s;
  ASSERT_EQ(s.call(r.code, r.left, r.right), 2u) << r.what;
  const array_value a = s.result();
  EXPECT_EQ(a.type, r.type) << r.what;
  EXPECT_EQ(a.shape, r.shape) << r.what;
  EXPECT_EQ(a.v, r.want) << r.what;
}

TEST(decode, values_by_integer_and_float_radices) {
  // Each digit is weighted by the product of the radices to its right: 24 60 60 gives 3600, 60 and
  // 1, so 1 2 3 becomes 3600 + 120 + 3 = 3723, and the first radix does not enter. With 65536 the
  // top weight is 4294967296, past the integer range, so the result turns float. The rows with
  // 2147483647 and ¯1 end exactly on the two integer limits and stay integer. Without digits the
  // sum is 0, and the argument types decide between integer and float zeros.
  const row rows[] = {
      {"10⊥1 2 3", prim::decode, Is(10), I({1, 2, 3}), ty::integer, {}, {123}},
      {"10 10 10⊥1: the right extends", prim::decode, I({10, 10, 10}), Is(1), ty::integer, {}, {111}},
      {"2⊥1 0 1 1 (boolean)", prim::decode, Is(2), B({1, 0, 1, 1}), ty::integer, {}, {11}},
      {"24 60 60⊥1 2 3", prim::decode, I({24, 60, 60}), I({1, 2, 3}), ty::integer, {}, {3723}},
      {"¯10⊥1 2 3", prim::decode, Is(-10), I({1, 2, 3}), ty::integer, {}, {83}},
      {"0⊥1 2 3: only the last digit", prim::decode, Is(0), I({1, 2, 3}), ty::integer, {}, {3}},
      {"1 1⊥1 1 (boolean radices)", prim::decode, B({1, 1}), B({1, 1}), ty::integer, {}, {2}},
      {"2147483647⊥1 0: the largest integer", prim::decode, Is(2147483647), I({1, 0}), ty::integer, {}, {2147483647}},
      {"¯1⊥2147483647 ¯1: the smallest integer", prim::decode, Is(-1), I({2147483647, -1}), ty::integer, {},
       {-2147483648.0}},
      {"65536⊥1 0 0: the product overflows", prim::decode, Is(65536), I({1, 0, 0}), ty::floating, {}, {4294967296.0}},
      {"2147483647⊥1 1: the sum overflows", prim::decode, Is(2147483647), I({1, 1}), ty::floating, {}, {2147483648.0}},
      {"1.5⊥1 2 3", prim::decode, Fs(1.5), I({1, 2, 3}), ty::floating, {}, {8.25}},
      {"10⊥1.5 2: float digits", prim::decode, Is(10), F({1.5, 2}), ty::floating, {}, {17}},
      {"(⍳0)⊥⍳0", prim::decode, I({}), I({}), ty::integer, {}, {0}},
      {"(2 0⍴0)⊥5: no digits, two zeros", prim::decode, M(ty::integer, {2, 0}, {}), Is(5), ty::integer, {2}, {0, 0}},
      {"(2 0⍴0.5)⊥⍳0: float zeros", prim::decode, M(ty::floating, {2, 0}, {}), I({}), ty::floating, {2}, {0, 0}},
      {"10⊥3 0⍴0: an empty result", prim::decode, Is(10), M(ty::integer, {3, 0}, {}), ty::integer, {0}, {}},
  };
  for (const row& r : rows) check(r);
}

TEST(decode, rows_of_the_left_against_columns_of_the_right) {
  // The result shape is the left shape without its last axis, then the right shape without its
  // first. In the first row the right columns are 1 2 3 and 0 1 1; base 10 gives 123 and 11, base
  // 2 gives 11 and 3. In the 65536 row a single item overflows, yet 131075, 655360 and 23 come out
  // as floats with it.
  const row rows[] = {
      {"(2 3⍴10 10 10 2 2 2)⊥3 2⍴1 0 2 1 3 1", prim::decode, M(ty::integer, {2, 3}, {10, 10, 10, 2, 2, 2}),
       M(ty::integer, {3, 2}, {1, 0, 2, 1, 3, 1}), ty::integer, {2, 2}, {123, 11, 11, 3}},
      {"(2 1⍴10 2)⊥1 0 1: one radix per row", prim::decode, M(ty::integer, {2, 1}, {10, 2}), I({1, 0, 1}), ty::integer,
       {2}, {101, 5}},
      {"10 10⊥1 2⍴3 4: one digit row", prim::decode, I({10, 10}), M(ty::integer, {1, 2}, {3, 4}), ty::integer, {2},
       {33, 44}},
      {"(2 2⍴65536 65536 10 10)⊥2 2⍴1 2 0 3: a redo for every row", prim::decode,
       M(ty::integer, {2, 2}, {65536, 65536, 10, 10}), M(ty::integer, {2, 2}, {65536, 2, 0, 3}), ty::floating,
       {2, 2}, {4294967296.0, 131075, 655360, 23}},
      {"(1 2 3⍴2)⊥3 1 2⍴1: ranks add up", prim::decode, M(ty::integer, {1, 2, 3}, std::vector<double>(6, 2)),
       M(ty::integer, {3, 1, 2}, std::vector<double>(6, 1)), ty::integer, {1, 2, 1, 2}, {7, 7, 7, 7}},
  };
  for (const row& r : rows) check(r);
}

TEST(encode, digits_by_integer_and_float_radices) {
  // Digits are worked out from the last radix upwards: 3723 leaves 3 by 60 with 62 to carry, 62
  // leaves 2 with 1 to carry, and 24 leaves 1. A zero radix takes all that remains, so 2 0 2 with
  // 7 gives 1, then 3, then 0. A digit takes the sign of its radix: by ¯2, 5 leaves ¯1 and carries
  // ¯3, which leaves ¯1 and carries 1, which again leaves ¯1. ¯2147483648 by 2 2 has digits that
  // would fit an integer, but the working does not, so they come back as floats.
  const row rows[] = {
      {"24 60 60⊤3723", prim::encode, I({24, 60, 60}), Is(3723), ty::integer, {3}, {1, 2, 3}},
      {"2 2 2⊤5", prim::encode, I({2, 2, 2}), Is(5), ty::integer, {3}, {1, 0, 1}},
      {"0 60⊤3723: a zero radix keeps the rest", prim::encode, I({0, 60}), Is(3723), ty::integer, {2}, {62, 3}},
      {"2 0 2⊤7: zeros above a zero radix", prim::encode, I({2, 0, 2}), Is(7), ty::integer, {3}, {0, 3, 1}},
      {"10 10⊤123: the excess is dropped", prim::encode, I({10, 10}), Is(123), ty::integer, {2}, {2, 3}},
      {"10 10 10⊤5: zeros once nothing is left", prim::encode, I({10, 10, 10}), Is(5), ty::integer, {3}, {0, 0, 5}},
      {"2 2 2⊤¯1", prim::encode, I({2, 2, 2}), Is(-1), ty::integer, {3}, {1, 1, 1}},
      {"¯2 ¯2 ¯2⊤5: digits between the radix and 0", prim::encode, I({-2, -2, -2}), Is(5), ty::integer, {3},
       {-1, -1, -1}},
      {"¯10 ¯10⊤¯7", prim::encode, I({-10, -10}), Is(-7), ty::integer, {2}, {0, -7}},
      {"10⊤123: a scalar radix", prim::encode, Is(10), Is(123), ty::integer, {}, {3}},
      {"1 ¯1⊤¯2147483647", prim::encode, I({1, -1}), Is(-2147483647), ty::integer, {2}, {0, 0}},
      {"0⊤¯2147483648: kept whole", prim::encode, Is(0), Is(-2147483648.0), ty::integer, {}, {-2147483648.0}},
      {"2 2⊤¯2147483648: the residue overflows", prim::encode, I({2, 2}), Is(-2147483648.0), ty::floating, {2}, {0, 0}},
      {"¯1⊤¯2147483648", prim::encode, Is(-1), Is(-2147483648.0), ty::floating, {}, {0}},
      {"(1 1 boolean)⊤5", prim::encode, B({1, 1}), Is(5), ty::integer, {2}, {0, 0}},
      {"0 1⊤3.25", prim::encode, I({0, 1}), Fs(3.25), ty::floating, {2}, {3, 0.25}},
      {"0 1⊤¯3.25", prim::encode, I({0, 1}), Fs(-3.25), ty::floating, {2}, {-4, 0.75}},
      {"1.5 1.5⊤4", prim::encode, F({1.5, 1.5}), Is(4), ty::floating, {2}, {0.5, 1}},
      {"0 ¯1.5⊤4", prim::encode, F({0, -1.5}), Is(4), ty::floating, {2}, {-3, -0.5}},
      {"0.5 0.5 0.5⊤0: zeros above", prim::encode, F({0.5, 0.5, 0.5}), Is(0), ty::floating, {3}, {0, 0, 0}},
      {"(⍳0)⊤5", prim::encode, I({}), Is(5), ty::integer, {0}, {}},
      {"2 2⊤⍳0", prim::encode, I({2, 2}), I({}), ty::integer, {2, 0}, {}},
  };
  for (const row& r : rows) check(r);
}

TEST(encode, each_column_of_radices_applies_to_every_right_element) {
  // The result shape is the left shape followed by the right shape, with the digits along the
  // first axis. In the first row the radix columns are 10 10 and 2 2: 5 and 6 give 0 5 and 0 6 by
  // the first, 0 1 and 1 0 by the second, which in row order is 0 0 0 1 5 6 1 0.
  const row rows[] = {
      {"(2 2⍴10 2 10 2)⊤5 6", prim::encode, M(ty::integer, {2, 2}, {10, 2, 10, 2}), I({5, 6}), ty::integer, {2, 2, 2},
       {0, 0, 0, 1, 5, 6, 1, 0}},
      {"2 2⊤2 2⍴0 1 2 3", prim::encode, I({2, 2}), M(ty::integer, {2, 2}, {0, 1, 2, 3}), ty::integer, {2, 2, 2},
       {0, 0, 1, 1, 0, 1, 0, 1}},
      {"2 2⊤1 0 (boolean)", prim::encode, I({2, 2}), B({1, 0}), ty::integer, {2, 2}, {0, 0, 1, 0}},
      {"(2 2⍴0 0 10 0.5)⊤7.25 3", prim::encode, M(ty::floating, {2, 2}, {0, 0, 10, 0.5}), F({7.25, 3}), ty::floating,
       {2, 2, 2}, {0, 0, 14, 6, 7.25, 3, 0.25, 0}},
      {"(2 1⍴2 2)⊤5 ¯2147483648: the redo covers every column", prim::encode, M(ty::integer, {2, 1}, {2, 2}),
       I({5, -2147483648.0}), ty::floating, {2, 1, 2}, {0, 0, 1, 0}},
  };
  for (const row& r : rows) check(r);
}

TEST(encode_decode, argument_errors) {
  // Axes of length 1 let the rank grow while the array keeps a single element, so the rank limit
  // is met without a large array.
  const std::vector<uint32_t> ones34(34, 1), ones32(32, 1), ones31(31, 1), ones40(40, 1), ones24(24, 1),
      ones23(23, 1);
  struct bad {
    const char* what;
    uint32_t code;
    arg left, right;
    uint16_t axis;
    // Error code expected from error_of; a call that wrongly succeeds gives 0 and shows up as a
    // mismatch.
    uint16_t error;
  };
  // Decode drops one axis from each side, so 34 and 32 axes give 33 + 31 = 64; encode drops none,
  // so 40 and 24 give 64. The two count rows ask for 65536 times 65536 elements, which is 2 to the
  // 32 and one more than 32 bits can hold. With radix 1E300 and 18 digits the top weight would be
  // 1E5100. In the last row the sum is 3E308, above the largest double of about 1.8E308.
  const bad rows[] = {
      {"1 2⊥1 2 3", prim::decode, I({1, 2}), I({1, 2, 3}), 0, err::length},
      {"(2 2⍴1)⊥1 2 3", prim::decode, M(ty::integer, {2, 2}, {1, 1, 1, 1}), I({1, 2, 3}), 0, err::length},
      {"10⊥[1]1 2", prim::decode, Is(10), I({1, 2}), 1, err::axis},
      {"2 2⊤[1]5", prim::encode, I({2, 2}), Is(5), 1, err::axis},
      {"2⊥'ab'", prim::decode, Is(2), M(ty::character, {2}, {97, 98}), 0, err::domain},
      {"'a'⊤5", prim::encode, M(ty::character, {}, {97}), Is(5), 0, err::domain},
      {"nested left of ⊥", prim::decode, M(ty::nested, {0}, {}), I({1}), 0, err::domain},
      {"nested right of ⊤", prim::encode, Is(2), M(ty::nested, {0}, {}), 0, err::domain},
      {"⊥ with 64 result axes", prim::decode, M(ty::integer, ones34, {2}), M(ty::integer, ones32, {1}), 0,
       err::system_limit},
      {"⊤ with 64 result axes", prim::encode, M(ty::integer, ones40, {2}), M(ty::integer, ones24, {1}), 0,
       err::system_limit},
      {"⊥ whose result count passes 32 bits", prim::decode, M(ty::integer, {65536, 65536, 0}, {}), I({}), 0,
       err::ws_full},
      {"⊤ whose result count passes 32 bits", prim::encode, B(std::vector<double>(65536, 1)),
       B(std::vector<double>(65536, 1)), 0, err::ws_full},
      {"a product beyond the range", prim::decode, Fs(1E300), F(std::vector<double>(18, 1)), 0, err::domain},
      {"a result beyond the double range", prim::decode, Is(2), F({1E308, 1E308}), 0, err::domain},
  };
  for (const bad& b : rows) {
    // A call that throws may leave its entries on the stack, so each row starts from a fresh
    // session.
    session s;
    EXPECT_EQ(s.error_of(b.code, b.left, b.right, b.axis), b.error) << b.what;
  }
  // 63 result axes are allowed.
  session s;
  // One axis fewer on the right than in the failing rows: 33 + 30 for decode, and 40 + 23 for
  // encode below.
  EXPECT_EQ(s.call(prim::decode, M(ty::integer, ones34, {2}), M(ty::integer, ones31, {1})), 2u);
  EXPECT_EQ(s.result().shape.size(), 63u);
  session t;
  EXPECT_EQ(t.call(prim::encode, M(ty::integer, ones40, {2}), M(ty::integer, ones23, {1})), 2u);
  EXPECT_EQ(t.result().shape.size(), 63u);
}

TEST(encode_decode, the_redo_leaves_one_result_on_the_stack) {
  for (uint32_t code : {prim::decode, prim::encode}) {
    session s;
    // Taken before the arguments are pushed, as the base for counting what the call leaves behind.
    const uint32_t bottom = s.w->sp;
    // Both pairs are ones the tables above show turning float: 65536 by its top weight, 2 2 by the
    // residue of the smallest integer.
    const arg left = code == prim::decode ? Is(65536) : I({2, 2});
    const arg right = code == prim::decode ? I({1, 0, 0}) : Is(-2147483648.0);
    ASSERT_EQ(s.call(code, left, right), 2u);
    // The stack grows downwards in entries of six bytes, so 24 bytes are exactly four entries. An
    // integer result left over from the first attempt would make it 30.
    EXPECT_EQ(s.w->sp, bottom - 24) << code;  // right, function, left and the result
    EXPECT_EQ(s.result().type, ty::floating) << code;
    // The flag is still set after the call returns, which tells a result that was redone from one
    // that came out integer at once.
    EXPECT_NE(s.w->call_flags & opf::float_result, 0u) << code;
  }
}

// --- The result store ---------------------------------------------------------------

TEST(imvr, stores_the_result_value_by_type) {
  struct store {
    uint8_t type;
    double z;
    std::vector<double> want;  // element 2 of four stored, the rest as filled
  };
  const store rows[] = {
      {ty::boolean, 1, {0, 0, 1, 0}},
      {ty::integer, -7, {0, 0, -7, 0}},
      {ty::floating, 0.5, {0, 0, 0.5, 0}},
      {ty::character, 65, {0, 0, 65, 0}},
  };
  for (const store& r : rows) {
    session s;
    push_array(s.w, r.type, {4}, {0, 0, 0, 0});
    // imvr finds the result through this slot, which has to point 2 bytes into the top stack
    // entry; it must be set again whenever another array is pushed.
    wr32(s.w->at(rsl::slot), s.w->sp + 2);
    s.w->rslt.type = r.type;
    s.w->rslt.value = flt80_from_double(r.z);
    // For a character the code goes straight into the first member instead of through the
    // conversion from double used for the numbers.
    if (r.type == ty::character) s.w->rslt.value = flt80{65, 0, 0};
    EXPECT_EQ(imvr(2, s.w), 4u);
    // The other three elements must keep their zeros, so a store that is too wide or at the wrong
    // index shows up.
    EXPECT_EQ(s.result().v, r.want) << int{r.type};
  }
  // A boolean zero clears the bit.
  session s;
  // Forty ones take more than one 32-bit word, and index 33 is the second item of the second word.
  // Starting from ones shows that a 0 is really written and that the bits beside it survive.
  push_array(s.w, ty::boolean, {40}, std::vector<double>(40, 1));
  wr32(s.w->at(rsl::slot), s.w->sp + 2);
  s.w->rslt.type = ty::boolean;
  s.w->rslt.value = flt80{};
  EXPECT_EQ(imvr(33, s.w), 4u);
  std::vector<double> want(40, 1);
  want[33] = 0;
  EXPECT_EQ(s.result().v, want);
}

TEST(imvr, an_integer_that_does_not_fit_discards_the_result) {
  session s;
  const uint32_t bottom = s.w->sp;
  push_array(s.w, ty::integer, {2}, {0, 0});
  wr32(s.w->at(rsl::slot), s.w->sp + 2);
  s.w->rslt.type = ty::integer;
  // One value is 1 above the largest integer, the other has a fraction; neither can be stored as
  // an integer.
  for (double z : {2147483648.0, 0.5}) {
    s.w->rslt.value = flt80_from_double(z);
    EXPECT_EQ(imvr(0, s.w), 0u) << z;
    // On failure imvr takes the unfinished result off the stack itself, so the caller must not pop
    // it again.
    EXPECT_EQ(s.w->sp, bottom) << z;
    EXPECT_NE(s.w->call_flags & opf::float_result, 0u);
    // The failed store removed the array, so a new one is pushed and the slot set again, for the
    // next value and, after the last pass, for the nested case below.
    push_array(s.w, ty::integer, {2}, {0, 0});
    wr32(s.w->at(rsl::slot), s.w->sp + 2);
  }
  // Another result type is an internal fault.
  s.w->rslt.type = ty::nested;
  EXPECT_THROW(imvr(0, s.w), system_error);
}

// --- Step-record routines ----------------------------------------------------------------

// Left 1 2 3 and right 3 2⍴10 20 30 40 50 60 under the cursors, as inner
// product sets them up for one row of the left and one column of the right.
struct steps : ::testing::Test {
  session s;
  // Copied from s, so s has to be declared before it.
  ws* w = s.w;
  void SetUp() override {
    push_array(w, ty::integer, {3, 2}, {10, 20, 30, 40, 50, 60});
    push_primitive(w, prim::times);
    push_array(w, ty::integer, {3}, {1, 2, 3});
    // Left is the top entry at sp; right lies two six-byte entries above it, past the function,
    // hence sp + 12. The cursors must be set after the last push, because each push moves sp.
    xopafx(mask_left, &w->left, w->sp, w);
    xopafx(mask_right, &w->right, w->sp + 12, w);
  }
  // The element fetchers leave their value in the result record, where this reads it; the integer
  // fetchers return theirs directly.
  double z() const { return flt80_to_double(w->rslt.value); }
  const uint8_t* data(const argctl& c) const { return w->at(arr_data(w, cursor_block(&c, w))); }
};

TEST_F(steps, forward_steps_fetch_in_order) {
  prd p{};
  // The right has two columns, so a step of 2 moves down one of them, and base 1 picks the second:
  // 20, 40, 60.
  p.right_step = 2;
  p.right_base = 1;
  p.left_advances = p.right_advances = 1;
  // The return value is the index of the element fetched, base included; the fetch then moves the
  // cursor on by its step.
  EXPECT_EQ(decode_right_element(p, w), 1u);
  EXPECT_EQ(z(), 20);
  // Skips the first left element without fetching it, so the next fetch finds 2 at index 1.
  decode_advance_left(p, w);
  EXPECT_EQ(decode_left_element(p, w), 1u);
  EXPECT_EQ(z(), 2);
  EXPECT_EQ(decode_right_integer(p, data(w->right), w), 40);
  EXPECT_EQ(decode_left_integer(p, data(w->left), w), 3);
  // The base is not part of this index: two fetches took it from 0 to 2 to 4, and the elements
  // read were 1 + 0 and 1 + 2. The left index is 3 after one skip and two fetches.
  EXPECT_EQ(p.right_index, 4u);
  EXPECT_EQ(p.left_index, 3u);
  // A left that does not advance stays on its element.
  prd q{};
  EXPECT_EQ(decode_left_element(q, w), 0u);
  EXPECT_EQ(decode_left_element(q, w), 0u);
  EXPECT_EQ(z(), 1);
  EXPECT_EQ(encdlif(1, data(w->left), w), 2);
}

TEST_F(steps, shape_copy) {
  uint32_t shape[2] = {0, 0};
  // The return value counts bytes: two axes of four bytes each make 8.
  EXPECT_EQ(copy_shape_words(w->at(cursor_block(&w->right, w)), reinterpret_cast<uint8_t*>(shape)), 8u);
  EXPECT_EQ(shape[0], 3u);
  EXPECT_EQ(shape[1], 2u);
}

}  // namespace
}  // namespace kova
