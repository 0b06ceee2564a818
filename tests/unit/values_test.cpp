// Array blocks, result allocation and the stored extended value.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "core/errors.h"
#include "core/flt80.h"
#include "core/values.h"
#include "ws_fixture.h"

namespace kova {
namespace {

using values = test::ws_fixture;

// A block is a 12-byte header, rank4 bytes of shape (four per dimension), the data rounded up to
// whole 4-byte words, then extra. So 33 booleans need two words, 12 + 4 + 8 = 24, and two nested
// items with 24 extra bytes need 12 + 4 + 8 + 24 = 48. A progression takes one data word whatever
// its count.
TEST_F(values, ResultBlockLengthsByType) {
  const struct { int32_t n; uint32_t rank4; uint8_t type; uint32_t extra; uint32_t length; } cases[] = {
      {0, 4, ty::boolean, 0, 16},     {1, 4, ty::boolean, 0, 20},    {32, 4, ty::boolean, 0, 20},
      {33, 4, ty::boolean, 0, 24},    {5, 4, ty::character, 0, 24},  {1, 0, ty::floating, 0, 20},
      {3, 4, ty::integer, 0, 28},     {1000, 4, ty::progression, 0, 20}, {0, 4, ty::nested, 0, 16},
      {2, 4, ty::nested, 24, 48},     {6, 8, ty::character, 0, 28},  {1, 0, ty::wide16, 0, 28},
      {2, 4, ty::object_ref, 0, 24},
  };
  for (const auto& c : cases) {
    const uint32_t sp = w->sp;
    uint8_t* shape = oprslt(c.n, c.rank4, c.type, c.extra, w);
    // The stack grows downward in 6-byte entries, and the block's offset sits 2 bytes into the
    // entry.
    const uint32_t b = rd32(w->at(w->sp + 2));
    EXPECT_EQ(blk_length(w, b), c.length) << int(c.type) << " n=" << c.n;
    EXPECT_EQ(shape, w->at(b + 12));
    EXPECT_EQ(w->sp, sp - 6);
    EXPECT_EQ(arr_type(w, b), c.type);
    EXPECT_EQ(w->at(b)[9], 0);
    EXPECT_EQ(arr_rank4(w, b), c.rank4);
  }
}

TEST_F(values, ResultGoesOnTheStackWithTheCursorSet) {
  oprslt_clean(7, 8, ty::nested, 40, w);
  const uint8_t* e = w->at(w->sp);
  const uint32_t b = rd32(e + 2);
  EXPECT_EQ(static_cast<int8_t>(e[0]), static_cast<int8_t>(0x81));
  EXPECT_EQ(e[1], 0x08);
  // The owner is the entry itself, while the cursor's slot below is the offset field inside it, 2
  // bytes further on.
  EXPECT_EQ(blk_owner(w, b), w->sp);
  EXPECT_EQ(blk_flags(w, b) & blk::kind_mask, owner::stack);
  EXPECT_EQ(*w->at(rsl::type), ty::nested);
  EXPECT_EQ(rd32(w->at(rsl::slot)), w->sp + 2);
  EXPECT_EQ(rd32(w->at(rsl::next_elem)), 20u);
  EXPECT_EQ(rd32(w->at(rsl::count)), 7u);
  EXPECT_EQ(w->rslt_count, 7u);
  EXPECT_EQ(rd32(w->at(rsl::elem_size)), 4u);
  // Cursor positions count from the start of the block: elements begin at 12 + 8 = 20, and nested
  // items go after the seven 4-byte item words, at 48, where the 40 extra bytes start.
  EXPECT_EQ(rd32(w->at(rsl::item_pos)), 20u + 28);
  EXPECT_EQ(rd16(w->at(rsl::bit_count)), 0);
  EXPECT_EQ(blk_length(w, b), 12u + 8 + 28 + 40);
}

TEST_F(values, ElementSizesInTheCursor) {
  const struct { uint8_t type; uint32_t size; } cases[] = {
      {ty::boolean, 4}, {ty::integer, 4}, {ty::floating, 8}, {ty::character, 1},
      {ty::wide16, 16}, {ty::object_ref, 4}, {ty::nested, 4}, {ty::progression, 4}};
  for (const auto& c : cases) {
    // Nothing is popped between cases, so the entries pile up; each call sets the cursor afresh.
    oprslt(1, 0, c.type, 0, w);
    EXPECT_EQ(rd32(w->at(rsl::elem_size)), c.size) << int(c.type);
  }
}

TEST_F(values, InNestedBuildTheResultGoesToTheBuildArea) {
  w->eval_flags |= evb::nested_build;
  // The build area begins at the word before heap_top and may grow up to the stack.
  w->nest_low = w->heap_top - 4;
  w->nest_high = w->sp;
  const uint32_t sp = w->sp, start = w->nest_low;
  oprslt(3, 4, ty::integer, 0, w);
  EXPECT_EQ(w->sp, sp);
  EXPECT_EQ(rd32(w->at(rsl::nest_slot)), start);
  // The cursor still reaches the block through a slot, but here that is a fixed cell and no stack
  // entry is pushed.
  EXPECT_EQ(rd32(w->at(rsl::slot)), rsl::nest_slot);
  EXPECT_EQ(rd32(w->at(start)), 0u);
  EXPECT_EQ(blk_length(w, start), 28u);
  // The next block would follow directly: 12 + 4 + 12 = 28 bytes on.
  EXPECT_EQ(w->nest_low, start + 28);
}

TEST_F(values, UnknownTypesAreNonceErrors) {
  for (int t : {0, 1, 2, 3, 4, 6, 8, 10, 12, 16, 17, 18, 20, 255}) {
    // Taken anew each round, because every failed call leaves its 6-byte entry behind.
    const uint32_t sp = w->sp, top = w->heap_top;
    try {
      oprslt(1, 0, static_cast<uint8_t>(t), 0, w);
      ADD_FAILURE() << t;
    } catch (const apl_error& e) {
      EXPECT_EQ(e.code, err::nonce) << t;
    }
    EXPECT_EQ(w->et_major, 2);
    EXPECT_EQ(w->et_minor, 4);
    EXPECT_EQ(w->err_event, 16u);
    EXPECT_EQ(w->sp, sp - 6);  // the provisional entry waits for the error handler
    EXPECT_EQ(w->heap_top, top);
  }
}

// Several sizes overflow 32 bits, so a wrapped sum must not pass for a small request: one nested
// item with 0xfffffff0 extra is 12 + 4 + 4 + 0xfffffff0, which wraps to 4.
TEST_F(values, CountsOutOfRangeAreWsFull) {
  const struct { int32_t n; uint8_t type; uint32_t extra; } cases[] = {
      {-1, ty::integer, 0},         {-1, ty::character, 0},         {0x1fffffff, ty::integer, 0},
      {0x1fffffff, ty::boolean, 0}, {0x0fffffff, ty::floating, 0},  {0x07ffffff, ty::wide16, 0},
      {0x1ffffffe, ty::nested, 0xffffffff}, {0x7fffffff, ty::character, 0},
      {1, ty::nested, 0xfffffff0},
  };
  for (const auto& c : cases) {
    try {
      oprslt(c.n, 4, c.type, c.extra, w);
      ADD_FAILURE() << c.n;
    } catch (const apl_error& e) {
      EXPECT_EQ(e.code, err::ws_full) << c.n << " type " << int(c.type);
    }
    EXPECT_EQ(w->et_major, 1);
    EXPECT_EQ(w->et_minor, 3);
    EXPECT_EQ(w->heap_top, wsl::heap_start);
  }
}

TEST_F(values, ArrayHeaderAccess) {
  uint8_t* shape = oprslt(6, 8, ty::integer, 0, w);
  // The caller fills in the shape through the returned pointer; two 4-byte dimensions match rank4
  // 8 and put the data at 12 + 8 = 20.
  wr32(shape, 2);
  wr32(shape + 4, 3);
  const uint32_t b = rd32(w->at(w->sp + 2));
  EXPECT_EQ(arr_rank(w, b), 2u);
  EXPECT_EQ(arr_shape(w, b, 1), 3u);
  EXPECT_EQ(arr_count(w, b), 6u);
  EXPECT_EQ(arr_data(w, b), b + 20);
}

// ---------------------------------------------------------------------------

TEST(flt80_layout, StoredFields) {
  const flt80 one = flt80_from_double(1.0);
  EXPECT_EQ(one.se, 16383);
  EXPECT_EQ(one.hi, 0x80000000u);
  EXPECT_EQ(one.lo, 0u);
  // -2.5 is -1.25 × 2^1: the sign bit joins exponent 16383 + 1, and the significand keeps its
  // leading 1 explicitly, so binary 1.01 starts with hex a.
  const flt80 m = flt80_from_double(-2.5);
  EXPECT_EQ(m.se, 0x8000 | 16384);
  EXPECT_EQ(flt80_significand(m), 0xa000000000000000u);
  const flt80 z = flt80_from_double(0.0);
  EXPECT_EQ(z.se | z.hi | z.lo, 0u);
  uint8_t bytes[10];
  wrflt80(bytes, one);
  EXPECT_EQ(rd16(bytes), 16383);
  EXPECT_EQ(rd32(bytes + 2), 0x80000000u);
}

TEST(flt80_layout, EveryKindOfDoubleRoundTrips) {
  const double cases[] = {1.0, -2.5, 1e-13, 3.141592653589793, 1e308, -1e-308,
                          std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                          std::numeric_limits<double>::denorm_min(), 4.9e-320,
                          std::numeric_limits<double>::infinity(), -0.0, 123456789.0};
  for (double d : cases) {
    const double back = flt80_to_double(flt80_from_double(d));
    // Bits are compared because == would accept 0.0 for -0.0.
    EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(d)) << d;
  }
  EXPECT_TRUE(std::isnan(flt80_to_double(flt80_from_double(std::nan("")))));
}

// Narrowing 64 significand bits to 53 drops the low 11, so 0x800 is one unit in the last place and
// 0x400 is the tie.
TEST(flt80_layout, NarrowingRoundsToNearestEven) {
  const uint64_t one = uint64_t{1} << 63;
  const struct { uint64_t significand; double expected; } cases[] = {
      {one | 0x400, 1.0},                          // exactly half an ulp, even below: down
      {one | 0xc00, 1.0 + 2 * 0x1p-52},            // half an ulp, odd below: up
      {one | 0x401, 1.0 + 0x1p-52},                // above half: up
      {one | 0x3ff, 1.0},                          // below half: down
      {~uint64_t{0}, 2.0},                         // carries into the exponent
  };
  for (const auto& c : cases) EXPECT_EQ(flt80_to_double(make_flt80(16383, c.significand)), c.expected);
  EXPECT_EQ(flt80_to_double(make_flt80(16383 + 1024, one)), std::numeric_limits<double>::infinity());
  EXPECT_EQ(flt80_to_double(make_flt80(16383 - 1074, one)), std::numeric_limits<double>::denorm_min());
  // 2^-1076 is a quarter of the smallest subnormal, 2^-1074, so it rounds to zero.
  EXPECT_EQ(flt80_to_double(make_flt80(16383 - 1076, one)), 0.0);
  EXPECT_EQ(flt80_to_double(make_flt80(1, one)), 0.0);
}

}  // namespace
}  // namespace kova
