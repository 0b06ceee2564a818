// Argument cursors: the record's place in the header, set-up, stepping over
// every element type, single-element extension, storing with the integer
// and boolean rules, conformability and the extended-value conversions.
#include <gtest/gtest.h>

#include <cmath>

#include "../support/array_builder.h"
#include "eval/apply.h"
#include "core/cursors.h"
#include "core/flt80.h"
#include "core/flt80_convert.h"
#include "ws_fixture.h"

namespace kova {
namespace {

using testing_support::error_of;
using testing_support::push_array;
using testing_support::push_scalar;
using testing_support::push_vector;
using testing_support::read_entry_array;

class cursors : public test::ws_fixture {
 public:
  // Loads the current element and moves the cursor on, so two calls in a row read two different
  // elements unless the argument has just one.
  double fetched(argctl* c) {
    xopftc(c, w);
    return flt80_to_double(c->value);
  }
};

// The offsets are fixed numbers, so adding, resizing or reordering a field breaks this test. The
// three records start 44 bytes apart (514, 558, 602), and slot follows the ten bytes of value: 514
// + 10 = 524.
TEST_F(cursors, fields_lie_where_the_image_has_them) {
  const auto at = [&](const void* p) { return w->offset_of(p); };
  EXPECT_EQ(at(&w->left.value), 514u);
  EXPECT_EQ(at(&w->right.value), 558u);
  EXPECT_EQ(at(&w->rslt.value), 602u);
  EXPECT_EQ(at(&w->left.slot), 524u);
  EXPECT_EQ(at(&w->right.slot), 568u);
  EXPECT_EQ(at(&w->rslt.slot), 612u);
  EXPECT_EQ(at(&w->left.count), 540u);
  EXPECT_EQ(at(&w->right.count), 584u);
  EXPECT_EQ(at(&w->left.bits_word), 548u);
  EXPECT_EQ(at(&w->right.bits_word), 592u);
  EXPECT_EQ(at(&w->rslt.next), 620u);
  EXPECT_EQ(at(&w->rslt.count), 628u);
  EXPECT_EQ(at(&w->rslt.stride), 632u);
  EXPECT_EQ(at(&w->rslt.bits_word), 636u);
  EXPECT_EQ(at(&w->rslt.bits_left), 640u);
}

// The rows show how the flags add up: 0x80 for one element, 0x20 for none, 0x10 for rank 1 and a
// further 0x08 for a one-element vector, which makes 0x98. Stride 0 keeps a single element under
// the cursor; booleans advance by a 4-byte word.
TEST_F(cursors, setup_flags_counts_and_strides) {
  struct row {
    const char* what;
    uint8_t type;
    std::vector<uint32_t> shape;
    uint32_t n;
    uint8_t flags;
    uint32_t stride;
  };
  const row rows[] = {
      {"scalar", ty::integer, {}, 1, 0x80, 0},
      {"one-element vector", ty::floating, {1}, 1, 0x98, 0},
      {"empty vector", ty::character, {0}, 0, 0x30, 1},
      {"empty matrix", ty::integer, {2, 0}, 0, 0x20, 4},
      {"float matrix", ty::floating, {2, 3}, 6, 0x00, 8},
      {"boolean vector", ty::boolean, {40}, 40, 0x10, 4},
  };
  for (const row& r : rows) {
    // Every row gets its own workspace. It ends with the pass, so w has to be set again before
    // anything else uses it.
    test::test_ws t;
    w = t.w;
    const uint32_t e = push_array(w, r.type, r.shape, std::vector<double>(r.n, 0));
    xopafx(0, &w->right, e, w);
    EXPECT_EQ(w->right.type, r.type) << r.what;
    EXPECT_EQ(w->right.shape_flags, r.flags) << r.what;
    EXPECT_EQ(w->right.count, r.n) << r.what;
    EXPECT_EQ(w->right.stride, r.stride) << r.what;
    EXPECT_EQ(w->right.slot, e + 2) << r.what;
    // The data follow 12 bytes of header and one 4-byte extent per axis, so a matrix starts at 12
    // + 8 = 20.
    EXPECT_EQ(w->right.first_off, 12 + 4 * r.shape.size()) << r.what;
  }
}

TEST_F(cursors, setup_refuses_what_it_cannot_walk) {
  // Type 19 (the compact index vector) and characters under the mask.
  const uint32_t p = push_array(w, ty::progression, {5}, {1});
  EXPECT_EQ(error_of([&] { xopafx(0, &w->right, p, w); }), err::nonce);
  const uint32_t c = push_vector(w, ty::character, {97});
  // The mask argument ties an operand to its bit in call_flags. Under 0x100 the right argument
  // refuses characters; under 0x200 the right one passes and the left one refuses.
  w->call_flags = 0x100;
  EXPECT_EQ(error_of([&] { xopafx(mask_right, &w->right, c, w); }), err::domain);
  w->call_flags = 0x200;
  EXPECT_NO_THROW(xopafx(mask_right, &w->right, c, w));
  EXPECT_EQ(error_of([&] { xopafx(mask_left, &w->left, c, w); }), err::domain);
  // Object references only where the call admits them; they force the slow path.
  const uint32_t o = push_vector(w, ty::object_ref, {3});
  w->call_flags = 0;
  EXPECT_EQ(error_of([&] { xopafx(0, &w->right, o, w); }), err::domain);
  // This bit admits object references on the right only, as the last check shows. eval_flags is
  // cleared first so that slow_path can come from this set-up alone.
  w->call_flags = 0x100000;
  w->eval_flags = 0;
  xopafx(0, &w->right, o, w);
  EXPECT_EQ(w->eval_flags & evb::slow_path, evb::slow_path);
  EXPECT_EQ(error_of([&] { xopafx(0, &w->left, o, w); }), err::domain);
}

TEST_F(cursors, fetching_every_type_and_stepping) {
  std::vector<double> bits(40);
  // Forty elements run over a 32-bit word boundary. Ones stand at the multiples of 3, so element
  // 38 is 0 and 39 is 1, which the indexed fetches below rely on.
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = (i % 3 == 0 || i == 39) ? 1 : 0;
  const uint32_t b = push_vector(w, ty::boolean, bits);
  xopafx(0, &w->right, b, w);
  for (size_t i = 0; i < bits.size(); ++i) EXPECT_EQ(fetched(&w->right), bits[i]) << i;

  const uint32_t i = push_vector(w, ty::integer, {-2147483648.0, 0, 7});
  xopafx(0, &w->right, i, w);
  EXPECT_EQ(fetched(&w->right), -2147483648.0);
  // Steps over the 0 without fetching it, so the next fetch gives 7.
  bump_argument(&w->right, w);
  EXPECT_EQ(fetched(&w->right), 7);

  const uint32_t f = push_vector(w, ty::floating, {1.5, -0.0, 1e300});
  xopafx(0, &w->right, f, w);
  EXPECT_EQ(fetched(&w->right), 1.5);
  xopftc(&w->right, w);
  // The raw sign and exponent word is checked because a comparison of doubles takes -0.0 and 0.0
  // as equal.
  EXPECT_EQ(w->right.value.se, 0);  // a negative zero becomes the extended zero
  EXPECT_EQ(fetched(&w->right), 1e300);

  const uint32_t c = push_vector(w, ty::character, {97, 98});
  xopafx(0, &w->right, c, w);
  xopftc(&w->right, w);
  xopftc(&w->right, w);
  // A fetched character is not a number: its code sits in the low byte of se, so it is not read
  // through flt80_to_double.
  EXPECT_EQ(w->right.value.se & 0xff, 98);

  // Element n without moving, and placing the cursor on element n.
  xopafx(0, &w->left, b, w);
  fetch_nth(39, &w->left, w);
  EXPECT_EQ(flt80_to_double(w->left.value), 1);
  // Asking for 38 after 39 shows that an indexed fetch can go backwards.
  fetch_nth(38, &w->left, w);
  EXPECT_EQ(flt80_to_double(w->left.value), 0);
  // Element 33 is the second bit of the second word, so placing the cursor must pick both the word
  // and the bit within it. 33 is a multiple of 3, hence the 1.
  point_nth(33, &w->left, w);
  EXPECT_EQ(fetched(&w->left), 1);
  xopafx(0, &w->left, i, w);
  point_nth(2, &w->left, w);
  EXPECT_EQ(fetched(&w->left), 7);
}

TEST_F(cursors, a_single_element_is_extended) {
  const uint32_t b = push_array(w, ty::boolean, {1, 1}, {1});
  xopafx(0, &w->left, b, w);
  // Forty fetches exceed the 32 bits of a word, so a cursor that shifted its single bit away would
  // show here.
  for (int k = 0; k < 40; ++k) ASSERT_EQ(fetched(&w->left), 1) << k;
  const uint32_t i = push_scalar(w, ty::integer, 5);
  xopafx(0, &w->left, i, w);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(fetched(&w->left), 5);
}

// With several elements on both sides, different ranks give a rank error and equal ranks with
// different extents a length error. If one side has a single element, the other gives the shape.
// If both do, the higher rank wins, and the left one on a tie.
TEST_F(cursors, conformability_and_the_shape_source) {
  struct row {
    const char* what;
    std::vector<uint32_t> left, right;
    uint16_t error;
    bool left_source;
  };
  const row rows[] = {
      {"1 2+3 4 5", {2}, {3}, err::length, false},
      {"(1 2⍴3)+1 2", {1, 2}, {2}, err::rank, false},
      {"one-element vector against a matrix", {1}, {2, 3}, 0, false},
      {"matrix against a one-element vector", {2, 3}, {1}, 0, true},
      {"1 1 against 1 1 1", {1, 1}, {1, 1, 1}, 0, false},
      {"1 1 1 against 1 1", {1, 1, 1}, {1, 1}, 0, true},
      {"equal ranks of one element", {1, 1}, {1, 1}, 0, true},
  };
  for (const row& r : rows) {
    test::test_ws t;
    w = t.w;
    auto count = [](const std::vector<uint32_t>& s) { size_t n = 1; for (uint32_t d : s) n *= d; return n; };
    const uint32_t re = push_array(w, ty::integer, r.right, std::vector<double>(count(r.right), 1));
    const uint32_t le = push_array(w, ty::integer, r.left, std::vector<double>(count(r.left), 1));
    xopafx(0, &w->left, le, w);
    xopafx(0, &w->right, re, w);
    argctl* source = nullptr;
    EXPECT_EQ(error_of([&] { source = xdy_shape(w); }), r.error) << r.what;
    if (!r.error) {
      EXPECT_EQ(source, r.left_source ? &w->left : &w->right) << r.what;
    }
  }
}

TEST_F(cursors, boolean_results_are_packed_and_left_aligned) {
  // The lengths lie on both sides of the word boundaries: 31 leaves a word partly filled, 32 fills
  // it, and 33 and 65 open another word for one bit.
  for (uint32_t n : {1u, 31u, 32u, 33u, 65u}) {
    test::test_ws t;
    w = t.w;
    oprslt(static_cast<int32_t>(n), 4, ty::boolean, 0, w);
    const uint32_t b = read_entry(w, w->sp).value;
    // The extent is left to the caller of oprslt; the read-back below needs it to know the length.
    wr32(w->at(b + 12), n);
    // Guard words after the data must stay as they are.
    const uint32_t end = b + 16 + 4 * ((n + 31) / 32);
    // The guard sits right after the last data word. For 33 elements that is two words, so b + 24.
    wr32(w->at(end), 0xdeadbeef);
    uint32_t r = 0;
    for (uint32_t k = 0; k < n; ++k) {
      // The last element is forced to 1 so that the final word, full or partial, has a bit whose
      // position matters.
      w->rslt.value = (k % 2 == 0 || k == n - 1) ? intflt(1) : flt80{};
      r = stuff_value(w);
      // The answer 4 comes with the element that completes the result, 0 with those before it. The
      // third answer, 8, asks for a redo in floating point.
      EXPECT_EQ(r, k + 1 == n ? 4u : 0u);
    }
    const auto a = read_entry_array(w, w->sp);
    for (uint32_t k = 0; k < n; ++k) EXPECT_EQ(a.v[k], (k % 2 == 0 || k == n - 1) ? 1 : 0) << n << " " << k;
    EXPECT_EQ(rd32(w->at(end)), 0xdeadbeefu) << n;
  }
  // 33 elements: the second word holds its bit at the top.
  test::test_ws t;
  w = t.w;
  wr32(oprslt(33, 4, ty::boolean, 0, w), 33);
  const uint32_t b = read_entry(w, w->sp).value;
  for (int k = 0; k < 33; ++k) {
    w->rslt.value = k == 32 ? intflt(1) : flt80{};
    stuff_value(w);
  }
  EXPECT_EQ(rd32(w->at(b + 20)), 0x80000000u);
}

TEST_F(cursors, integer_results_that_do_not_fit_ask_for_the_redo) {
  wr32(oprslt(2, 4, ty::integer, 0, w), 2);
  // Written as a subtraction because 2147483648 does not fit an int, so its negation would not be
  // an int constant. This lowest value still fits the result.
  w->rslt.value = intflt(-2147483647 - 1);
  EXPECT_EQ(stuff_value(w), 0u);
  w->rslt.value = flt80_from_double(2147483648.0);
  // One above the largest 32-bit integer, 2147483647.
  EXPECT_EQ(stuff_value(w), 8u);
  EXPECT_EQ(w->rslt.count, 1u);  // nothing stored
  w->rslt.value = flt80_from_double(2.5);
  EXPECT_EQ(stuff_value(w), 8u);

  // On 8 the float-redo reset: result popped, cursors rewound, float flag set.
  test::test_ws t;
  w = t.w;
  const uint32_t a = push_vector(w, ty::integer, {1, 2});
  xopafx(0, &w->left, a, w);
  xopafx(0, &w->right, a, w);
  // Both cursors are moved off their first element so that the rewind checked below is visible.
  xopftc(&w->left, w);
  xopftc(&w->right, w);
  // Taken before oprslt pushes the result, so equality later shows that the pop was exact.
  const uint32_t sp = w->sp;
  oprslt(2, 4, ty::integer, 0, w);
  w->rslt.value = flt80_from_double(0.5);
  EXPECT_EQ(stuff_value(w), 8u);
  const uint32_t flags = xoproe(w);
  EXPECT_EQ(flags & 0x10, 0x10u);
  EXPECT_EQ(w->sp, sp);
  EXPECT_EQ(w->left.next, w->left.first_off);
  EXPECT_EQ(w->right.next, w->right.first_off);
}

TEST_F(cursors, float_results_normalise_and_refuse_infinity) {
  wr32(oprslt(3, 4, ty::floating, 0, w), 3);
  w->rslt.value = flt80_from_double(-0.0);
  // Sets the sign bit with a zero exponent by hand, so the case does not depend on how the
  // conversion treats -0.0.
  w->rslt.value.se = 0x8000;
  stuff_value(w);
  w->rslt.value = flt80_from_double(0.1);
  stuff_value(w);
  const auto a = read_entry_array(w, w->sp);
  ASSERT_EQ(a.v.size(), 3u);
  EXPECT_FALSE(std::signbit(a.v[0]));
  EXPECT_EQ(a.v[1], 0.1);
  w->rslt.value = flt80{0x7fff, 0x80000000u, 0};
  EXPECT_EQ(error_of([&] { stuff_value(w); }), err::domain);
  // The largest finite double has exponent 1023, so 1024 is the first one out of range. It is
  // refused like the infinity above.
  w->rslt.value = flt80{16383 + 1024, 0x80000000u, 0};  // 2^1024
  EXPECT_EQ(error_of([&] { stuff_value(w); }), err::domain);
}

// Flag 0x10, the one xoproe returns, turns two integers (7, 7) into a floating result, 9. Flag
// 0x04 gives 5 even for two floats, and 0x80 gives 7 when the left type is 0 but leaves 5 with 9
// at 9.
TEST_F(cursors, result_type_rule) {
  struct row {
    uint8_t left, right, flags, want;
  };
  const row rows[] = {
      {7, 7, 0, 7}, {5, 7, 0, 7}, {7, 9, 0, 9}, {11, 7, 0, 9}, {7, 7, 0x10, 9}, {9, 9, 0x04, 5},
      {0, 9, 0x80, 7},  // monadic ⌊ of a float: integer
      {0, 9, 0, 9},     {5, 9, 0x80, 9},
  };
  for (const row& r : rows) {
    w->left.type = r.left;
    w->right.type = r.right;
    int32_t tm7 = 0;
    EXPECT_EQ(xoprfs(tm7, r.flags, w), r.want) << int(r.left) << " " << int(r.right) << " " << int(r.flags);
    // The second output is the same type less 7, so types 5, 7 and 9 give -2, 0 and 2.
    EXPECT_EQ(tm7, int32_t{r.want} - 7);
  }
}

TEST_F(cursors, extended_conversions) {
  uint32_t lo, hi;
  uint16_t se;
  intflt(-2147483647 - 1, lo, hi, se);
  // The sign bit 0x8000 plus the biased exponent 16383 + 31 = 0x401E. The significand then holds
  // just its top bit, which makes -2^31.
  EXPECT_EQ(se, 0xC01E);
  EXPECT_EQ(hi, 0x80000000u);
  EXPECT_EQ(lo, 0u);
  intflt(0, lo, hi, se);
  EXPECT_EQ(se | hi | lo, 0u);
  for (int32_t i : {1, -1, 3, 2147483647, -2147483647 - 1, 46341}) {
    const flt80 x = intflt(i);
    EXPECT_EQ(flt80_to_double(x), i);
    int32_t back = 0;
    EXPECT_EQ(fltint(x.hi, x.lo, x.se, back), 4u);
    EXPECT_EQ(back, i);
  }
  // The smallest subnormals have a zero high word and become zero.
  flt80 x;
  // This value is the lowest bit of a double: its high word is 0 and its low word 1.
  fltdb(x, 5e-324);
  EXPECT_EQ(x.se | x.hi | x.lo, 0u);
  fltdb(x, -2.75);
  EXPECT_EQ(flt80_to_double(x), -2.75);
  // Back to double: cut, not rounded; tiny magnitudes give +0.
  const flt80 third = {0x3ffd, 0xAAAAAAAA, 0xAAAAAFFF};
  hi = third.hi;
  lo = third.lo;
  // hi and lo are both input and output, so they are loaded afresh before each call. Here the low
  // 11 bits dropped are all ones; rounding to nearest would carry and end the result in 6 instead
  // of 5.
  dblflt(third.se, hi, lo, w);
  const uint64_t bits = (uint64_t{hi} << 32) | lo;
  EXPECT_EQ(bits, 0x3FD5555555555555u);
  hi = 0x80000000u;
  lo = 0;
  // 2^-1100 lies below the smallest subnormal double, 2^-1074. It gives zero and raises nothing.
  dblflt(16383 - 1100, hi, lo, w);
  EXPECT_EQ(hi | lo, 0u);
}

}  // namespace
}  // namespace kova
