// The system-name table: lookup with its case folding, the rows the table
// fixes, and the checks made before a handler runs.
#include "sysfn/system_names.h"
#include "sysfn/niladic_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clear.h"
#include "core/errors.h"
#include "core/values.h"
#include "host/charset.h"
#include "host/charset_codes.h"

namespace kova {
namespace {

int find(const std::string& utf8) {
  utf8_conversion c = utf8_to_internal(utf8);
  return find_system_name(c.text.data(), static_cast<uint32_t>(c.text.size()));
}

TEST(SystemNames, Lookup) {
  struct Case {
    const char* name;
    int number;
  } cases[] = {
      {"⎕LC", 0},   {"⎕TS", 1},       {"⎕ts", 1},          {"⎕Ts", 1},      {"⎕A", 8},      {"⎕a", 9},
      {"⎕b", 10},   {"⎕B", 10},       {"⎕i", 14},          {"⎕y", -1},      {"⎕FX", 35},    {"⎕1421", 51},
      {"⎕EVT", 163}, {"⎕INSTANCES", 139}, {"⎕CLASSNAME", 149}, {"⎕IO", -1},  {"⎕", -1},      {"⎕FXX", -1},
      {"⎕ABCDEFGHIJK", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(find(c.name), c.number) << c.name;
}

TEST(SystemNames, Table) {
  // Every row: the quad, then letters or digits, then zeros; no name twice.
  for (uint32_t i = 0; i < sf::count; ++i) {
    EXPECT_EQ(sftab[i][0], 76) << i;
    uint32_t length = 1;
    while (length < sf::name_size && sftab[i][length] != 0) ++length;
    // ⎕b and ⎕i are read as ⎕B and ⎕I, and no row holds ⎕Y: those rows are
    // never reached by name.
    const int reached = i == 11 || i == 15 ? static_cast<int>(i) - 1 : i == 22 ? -1 : static_cast<int>(i);
    EXPECT_EQ(find_system_name(sftab[i], length), reached) << i;
    EXPECT_EQ(sfflags[i] & ~0x1fu, 0u) << i;
    const bool function = sfflags[i] & sf::function;
    EXPECT_EQ(sftab_niladic[i] == hid::nonce, function) << i;
    if (!function) {
      EXPECT_EQ(sftab_monadic[i], hid::nonce) << i;
      EXPECT_EQ(sftab_dyadic[i], hid::nonce) << i;
    }
  }
  struct Row {
    uint32_t number;
    uint16_t flags;
    uint32_t monadic, dyadic, niladic;
  } rows[] = {
      {25, 0x00, 0x1200, 0x1200, 0x500},  // ⎕SI
      {35, 0x03, 0xD38, 0xD59, 0x1200},   // ⎕FX
      {45, 0x0B, 0xD42, 0xD5D, 0x1200},   // ⎕DR
      {51, 0x0B, 0xD47, 0xD66, 0x1200},   // ⎕1421 shares D66 with dyadic ⎕OV
      {33, 0x01, 0x1204, 0xD66, 0x1200},  // ⎕OV
      {84, 0x05, 0x70A, 0x707, 0x1200},   // ⎕NTYPE
      {98, 0x15, 0x1204, 0xB04, 0x1200},  // ⎕FAPPEND
      {126, 0x07, 0xD55, 0xD6A, 0x1200},  // ⎕CHART
      {132, 0x01, 0xD88, 0x1200, 0x1200}, // ⎕DESC
      {151, 0x19, 0x1204, 0xD8F, 0x1200}, // ⎕REPARENT
      {158, 0x00, 0x1200, 0x1200, 0xD96}, // ⎕REF
  };
  for (const Row& r : rows) {
    EXPECT_EQ(sfflags[r.number], r.flags) << r.number;
    EXPECT_EQ(sftab_monadic[r.number], r.monadic) << r.number;
    EXPECT_EQ(sftab_dyadic[r.number], r.dyadic) << r.number;
    EXPECT_EQ(sftab_niladic[r.number], r.niladic) << r.number;
  }
  EXPECT_EQ(system_name_kind(35), 9);
  EXPECT_EQ(system_name_kind(1), 6);
}

struct Calls : ::testing::Test {
  ws_context ctx{64 * 1024};
  ws* w = ctx.block();
  void SetUp() override { clear_ws(w); }
  // A simple or nested scalar argument block.
  uint32_t arg(uint8_t type) {
    uint32_t b = getspc(16, w);
    set_arr_header(w, b, type, 0);
    return b;
  }
  template <typename F>
  uint16_t error_of(F f) {
    try {
      f();
    } catch (const apl_error& e) {
      return e.code;
    }
    return 0;
  }
};

TEST_F(Calls, RefusedBeforeTheHandler) {
  const uint32_t simple = arg(ty::integer), nested = arg(ty::nested), object = arg(ty::object_ref);
  EXPECT_EQ(error_of([&] { sf_call_monadic(36, nested, w); }), err::domain);        // ⎕NC
  EXPECT_EQ(error_of([&] { sf_call_monadic(34, object, w); }), err::domain);        // ⎕EX
  EXPECT_EQ(error_of([&] { sf_call_dyadic(34, simple, simple, w); }), err::valence);  // 1 ⎕EX 'A'
  EXPECT_EQ(error_of([&] { sf_call_monadic(33, simple, w); }), err::valence);       // ⎕OV 'A'
  EXPECT_EQ(error_of([&] { sf_call_monadic(132, simple, w); }), err::domain);       // ⎕DESC 1
  EXPECT_EQ(error_of([&] { sf_call_dyadic(132, simple, simple, w); }), err::nonce); // 1 ⎕DESC 2
  EXPECT_EQ(error_of([&] { sf_call_dyadic(98, simple, nested, w); }), err::domain); // ⎕FAPPEND: left only
  EXPECT_EQ(error_of([&] { sf_call_niladic(158, w); }), err::syntax);               // ⎕REF
  EXPECT_EQ(error_of([&] { sf_call_niladic(35, w); }), err::nonce);                 // ⎕FX as a value
}

}  // namespace
}  // namespace kova

namespace kova {
namespace {

TEST(NiladicValues, TimeStampFromTheClockWords) {
  int32_t v[7];
  sfts_common(0, 10109, v);  // 1 January 2009, midnight
  EXPECT_EQ(std::vector<int32_t>(v, v + 7), (std::vector<int32_t>{2009, 1, 1, 0, 0, 0, 0}));
  sfts_common(45296789, 123195, v);  // 12:34:56.789 on 31 December 1995
  EXPECT_EQ(std::vector<int32_t>(v, v + 7), (std::vector<int32_t>{1995, 12, 31, 12, 34, 56, 789}));
}

TEST_F(Calls, NiladicValuesLeaveTheirValueOnTheStack) {
  struct Case {
    uint32_t number;
    uint8_t type;
    uint32_t rank, count, first, last;
  } cases[] = {
      {12, ty::character, 1, 33, 128, 255},  // ⎕C
      {6, ty::character, 1, 256, 0, 255},    // ⎕AV
      {23, ty::character, 2, 63, ch::S, ch::blank},  // ⎕W: SUNDAY first, blank padded
      {24, ty::character, 2, 108, ch::J, ch::blank}, // ⎕M
      {10, ty::character, 0, 1, 8, 8},       // ⎕B
      {28, ty::character, 1, 3, 8, 10},      // ⎕TC
      {0, ty::integer, 1, 0, 0, 0},          // ⎕LC with no function
  };
  for (const Case& c : cases) {
    const uint32_t sp = w->sp;
    sf_call_niladic(c.number, w);
    ASSERT_EQ(w->sp, sp - 6) << c.number;
    const uint32_t b = rd32(w->at(w->sp + 2));
    EXPECT_EQ(arr_type(w, b), c.type) << c.number;
    EXPECT_EQ(arr_rank(w, b), c.rank) << c.number;
    ASSERT_EQ(arr_count(w, b), c.count) << c.number;
    if (c.count) {
      EXPECT_EQ(*w->at(arr_data(w, b)), c.first) << c.number;
      EXPECT_EQ(*w->at(arr_data(w, b) + c.count - 1), c.last) << c.number;
    }
    w->sp = sp;
    mgarb(b, w);
  }
}

}  // namespace
}  // namespace kova
