// The tables the code lists generate, compared code for code with the
// tables they replaced, kept below as data: the continuation dispatch (the
// switch of x_do_next_opr and the codes its eight users named), the
// syntax class of a name by its symbol kind, the error messages and
// numbers, and the ⎕CC codes and colours.
#include "eval/continuations.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/error_table.h"
#include "core/errors.h"
#include "core/primitives.h"
#include "core/screen_codes.h"
#include "host/charset_codes.h"
#include "core/symbol_kinds.h"
#include "eval/evaluator.h"

#include "objects/dot_notation.h"
#include "operators/each.h"
#include "operators/inner_product.h"
#include "objects/objects.h"
#include "operators/outer_product.h"
#include "operators/reduce.h"
#include "eval/selective_assignment.h"
#include "objects/window_events.h"
#include "eval/eval_hooks.h"

namespace kova {
namespace {

// What the old dispatch did with a code.
enum class old_answer { routine, nonce, system_error };
struct old_case {
  old_answer answer;
  continuation_routine routine;
};

// The old switch: any number up to 80.
old_case old_dispatch(uint32_t code) {
  if (code > 64 || code == 44 || code % 4 != 0) return {old_answer::system_error, nullptr};
  switch (code) {
    case 12: case 16: return {old_answer::routine, reduce_return};
    case 0: case 4: return {old_answer::routine, each_return};
    case 8: return {old_answer::routine, outer_return};
    case 20: case 24: return {old_answer::routine, inner_return};
    case 32: case 36: return {old_answer::routine, each_empret};
    case 64: return {old_answer::routine, outer_empret};
    case 48: return {old_answer::routine, make_enlist_return};
    case 52: return {old_answer::routine, sfwe_return};
    case 56: return {old_answer::routine, array_method_return};
    case 60: return {old_answer::routine, constructor_return};
    default: return {old_answer::nonce, nullptr};
  }
}

old_case new_dispatch(uint32_t code) {
  install_eval_hooks();  // the libraries fill their rows when an interpreter starts
  const auto table = continuation_table();
  if (code % 4 != 0 || code / 4 >= table.size() || table[code / 4].elsewhere)
    return {old_answer::system_error, nullptr};
  const continuation_routine r = table[code / 4].routine;
  return r ? old_case{old_answer::routine, r} : old_case{old_answer::nonce, nullptr};
}

TEST(ContinuationTable, DispatchesEveryCodeAsTheOldSwitch) {
  for (uint32_t code = 0; code <= 80; ++code) {
    const old_case o = old_dispatch(code), n = new_dispatch(code);
    EXPECT_EQ(n.answer, o.answer) << code;
    EXPECT_EQ(n.routine, o.routine) << code;
  }
}

TEST(ContinuationTable, NamesKeepTheOldCodes) {
  struct named {
    uint32_t now, old;
  } names[] = {
      {opk::each_monadic, 0},        {opk::each_dyadic, 4},   {opk::each_monadic_empty, 32},
      {opk::each_dyadic_empty, 36},  {opk::outer_pairs, 8},   {opk::outer_empty, 64},
      {opk::reduce, 12},             {opk::scan, 16},         {opk::identity, 40},
      {opk::inner_product, 20},      {opk::inner_reduce, 24}, {opk::selective_assignment, 44},
      {opk::enlist, 48},             {opk::window_wait, 52},  {opk::array_method, 56},
      {opk::constructor, 60},
  };
  for (const named& n : names) EXPECT_EQ(n.now, n.old);
}

// The class of a name token by its symbol kind, as the old list gave it.
constexpr uint8_t old_by_kind[] = {
    cls::resolve,          // niladic defined function: called when shifted
    cls::named_fn,         // monadic defined function
    cls::named_fn,         // dyadic defined function
    cls::array,            // variable
    cls::array,            // 4
    cls::sysvar,           // system variable
    cls::resolve,          // ⎕ name read like a variable
    cls::sysvar,           // shared variable
    cls::invalid,          // 8
    cls::named_fn,         // system function
    cls::derived,          // 10
    cls::user_monadic_op,  // monadic operator, monadic derived function
    cls::user_monadic_op,  // monadic operator, dyadic derived function
    cls::user_dyadic_op,   // dyadic operator, monadic derived function
    cls::user_dyadic_op,   // dyadic operator, dyadic derived function
    cls::array,            // no value: VALUE ERROR when used
    cls::array,            // class
};

TEST(SymbolKinds, NameClassesEqualTheOldList) {
  for (uint32_t k = 0; k < 128; ++k) EXPECT_EQ(_stran[k], k < std::size(old_by_kind) ? old_by_kind[k] : 0) << k;
  struct named {
    uint8_t now, old;
  } names[] = {
      {sym::niladic_fn, 0},          {sym::monadic_fn, 1},         {sym::dyadic_fn, 2},
      {sym::variable, 3},            {sym::system_variable, 5},    {sym::quad_variable, 6},
      {sym::shared_variable, 7},     {sym::quad_function, 9},      {sym::monadic_op_monadic, 11},
      {sym::monadic_op_dyadic, 12},  {sym::dyadic_op_monadic, 13}, {sym::dyadic_op_dyadic, 14},
      {sym::no_value, 15},           {sym::class_kind, 16},
  };
  for (const named& n : names) EXPECT_EQ(n.now, n.old);
}

// The message table and the error numbers as they were.
namespace old_messages {
using namespace ch;
constexpr uint8_t _ = blank;
constexpr uint8_t old_m0[] = {0};
constexpr uint8_t old_m1[] = {7, W, S, _, F, U, L, L};  // WS FULL
constexpr uint8_t old_m2[] = {12, S, Y, N, T, A, X, _, E, R, R, O, R};  // SYNTAX ERROR
constexpr uint8_t old_m3[] = {12, D, O, M, A, I, N, _, E, R, R, O, R};  // DOMAIN ERROR
constexpr uint8_t old_m4[] = {10, R, A, N, K, _, E, R, R, O, R};  // RANK ERROR
constexpr uint8_t old_m5[] = {12, L, E, N, G, T, H, _, E, R, R, O, R};  // LENGTH ERROR
constexpr uint8_t old_m6[] = {11, N, O, N, C, E, _, E, R, R, O, R};  // NONCE ERROR
constexpr uint8_t old_m7[] = {11, V, A, L, U, E, _, E, R, R, O, R};  // VALUE ERROR
constexpr uint8_t old_m8[] = {11, I, N, D, E, X, _, E, R, R, O, R};  // INDEX ERROR
constexpr uint8_t old_m9[] = {24, U, N, A, U, T, H, O, R, I, Z, E, D, _, F, I, L, E, _, A, C, C, E, S, S};  // UNAUTHORIZED FILE ACCESS
constexpr uint8_t old_m10[] = {18, F, I, L, E, _, N, O, T, _, I, N, _, S, Y, S, T, E, M};  // FILE NOT IN SYSTEM
constexpr uint8_t old_m11[] = {21, C, O, M, P, O, N, E, N, T, _, N, O, T, _, I, N, _, F, I, L, E};  // COMPONENT NOT IN FILE
constexpr uint8_t old_m12[] = {24, F, I, L, E, _, A, L, L, O, C, A, T, I, O, N, _, E, X, C, E, E, D, E, D};  // FILE ALLOCATION EXCEEDED
constexpr uint8_t old_m13[] = {22, F, I, L, E, _, O, R, _, C, O, M, P, O, N, E, N, T, _, H, E, L, D};  // FILE OR COMPONENT HELD
constexpr uint8_t old_m14[] = {28, F, I, L, E, _, M, A, I, N, T, E, N, A, N, C, E, _, I, N, _, P, R, O, G, R, E, S, S};  // FILE MAINTENANCE IN PROGRESS
constexpr uint8_t old_m15[] = {24, U, S, E, R, _, A, L, L, O, C, A, T, I, O, N, _, E, X, C, E, E, D, E, D};  // USER ALLOCATION EXCEEDED
constexpr uint8_t old_m16[] = {17, F, I, L, E, _, I, N, _, E, X, I, S, T, E, N, C, E};  // FILE IN EXISTENCE
constexpr uint8_t old_m17[] = {14, F, I, L, E, _, I, slash, O, _, E, R, R, O, R};  // FILE I/O ERROR
constexpr uint8_t old_m18[] = {9, D, I, S, K, _, F, U, L, L};  // DISK FULL
constexpr uint8_t old_m19[] = {18, U, S, E, R, _, N, O, T, _, I, N, _, S, Y, S, T, E, M};  // USER NOT IN SYSTEM
constexpr uint8_t old_m20[] = {12, D, A, T, A, _, D, A, M, A, G, E, D};  // DATA DAMAGED
constexpr uint8_t old_m21[] = {11, F, I, L, E, _, L, O, C, K, E, D};  // FILE LOCKED
constexpr uint8_t old_m22[] = {22, L, O, G, I, C, A, L, _, U, N, I, T, _, N, O, T, _, F, O, U, N, D};  // LOGICAL UNIT NOT FOUND
constexpr uint8_t old_m23[] = {13, V, A, L, E, N, C, E, _, E, R, R, O, R};  // VALENCE ERROR
constexpr uint8_t old_m24[] = {10, A, X, I, S, _, E, R, R, O, R};  // AXIS ERROR
constexpr uint8_t old_m25[] = {12, S, Y, S, T, E, M, _, E, R, R, O, R};  // SYSTEM ERROR
constexpr uint8_t old_m26[] = {12, S, Y, S, T, E, M, _, L, I, M, I, T};  // SYSTEM LIMIT
constexpr uint8_t old_m27[] = {17, S, Y, M, B, O, L, _, T, A, B, L, E, _, F, U, L, L};  // SYMBOL TABLE FULL
constexpr uint8_t old_m28[] = {10, D, E, F, N, _, E, R, R, O, R};  // DEFN ERROR
constexpr uint8_t old_m29[] = {18, U, N, K, N, O, W, N, _, E, R, R, O, R, _, T, Y, P, E};  // UNKNOWN ERROR TYPE
constexpr uint8_t old_m30[] = {9, I, N, T, E, R, R, U, P, T};  // INTERRUPT
constexpr uint8_t old_m31[] = {17, I, N, C, O, R, R, E, C, T, _, C, O, M, M, A, N, D};  // INCORRECT COMMAND
constexpr uint8_t old_m32[] = {24, S, T, R, U, C, T, U, R, E, D, _, C, O, N, T, R, O, L, _, E, R, R, O, R};  // STRUCTURED CONTROL ERROR
}  // namespace old_messages
constexpr const uint8_t* old_ertab[33] = {old_messages::old_m0, old_messages::old_m1, old_messages::old_m2, old_messages::old_m3, old_messages::old_m4, old_messages::old_m5, old_messages::old_m6, old_messages::old_m7, old_messages::old_m8, old_messages::old_m9, old_messages::old_m10, old_messages::old_m11, old_messages::old_m12, old_messages::old_m13, old_messages::old_m14, old_messages::old_m15, old_messages::old_m16, old_messages::old_m17, old_messages::old_m18, old_messages::old_m19, old_messages::old_m20, old_messages::old_m21, old_messages::old_m22, old_messages::old_m23, old_messages::old_m24, old_messages::old_m25, old_messages::old_m26, old_messages::old_m27, old_messages::old_m28, old_messages::old_m29, old_messages::old_m30, old_messages::old_m31, old_messages::old_m32};
constexpr uint16_t old_ertabn[33] = {0,  1,  2,  11, 4,  5,  16, 6,  3,  19, 18,
                                         20, 21, 24, 23, 28, 29, 17, 40, 27, 26, 41,
                                         42, 7,  8,  9,  10, 12, 14, 15, 13, 25, 43};

TEST(ErrorCodes, MessagesAndNumbersEqualTheOldTables) {
  for (uint32_t i = 0; i < 33; ++i) {
    ASSERT_EQ(_ertab[i][0], old_ertab[i][0]) << i;
    EXPECT_EQ(std::memcmp(_ertab[i], old_ertab[i], old_ertab[i][0] + 1u), 0) << i;
    EXPECT_EQ(_ertabn[i], old_ertabn[i]) << i;
  }
  struct named {
    uint16_t now, old;
  } names[] = {
      {err::ws_full, 4},         {err::syntax, 8},
      {err::domain, 12},         {err::rank, 16},
      {err::length, 20},         {err::nonce, 24},
      {err::value, 28},          {err::index, 32},
      {err::data_damaged, 80},   {err::valence, 92},
      {err::axis, 96},           {err::system, 100},
      {err::system_limit, 104},  {err::symbol_table_full, 108},
      {err::defn, 112},          {err::unknown_type, 116},
      {err::interrupt, 120},     {err::incorrect_command, 124},
      {err::structured_control, 128},
  };
  for (const named& n : names) EXPECT_EQ(n.now, n.old);
}

// The ⎕CC colours as the two front ends held them, and the codes they
// switched on.
constexpr uint32_t old_console_colours[8] = {0, 16777215, 255, 32768, 16711680, 16776960, 128, 65535};
constexpr uint32_t old_window_colours[8] = {0x000000, 0xFFFFFF, 0x0000FF, 0x008000,
                                            0xFF0000, 0xFFFF00, 0x000080, 0x00FFFF};

TEST(ScreenCodes, ColoursAndControlsEqualTheOldCodes) {
  for (int32_t code = -2; code <= 120; ++code) {
    const bool colour = code >= 101 && code <= 108;
    EXPECT_EQ(screen_colour(code), colour ? int64_t{old_console_colours[code - 101]} : -1) << code;
    if (colour) { EXPECT_EQ(old_console_colours[code - 101], old_window_colours[code - 101]) << code; }
  }
  struct named {
    int32_t now, old;
  } names[] = {
      {cc::read_key, -1},       {cc::move, 0},           {cc::clear, 1},
      {cc::home, 2},            {cc::line_start, 3},     {cc::up, 4},
      {cc::down, 5},            {cc::left, 6},           {cc::right, 7},
      {cc::erase_line_end, 10}, {cc::erase_screen_end, 11}, {cc::delete_line, 16},
      {cc::insert_line, 17},    {cc::delete_character, 18}, {cc::insert_blank, 19},
      {cc::address, 20},        {cc::bell, 35},
  };
  for (const named& n : names) EXPECT_EQ(n.now, n.old);
}

}  // namespace
}  // namespace kova
