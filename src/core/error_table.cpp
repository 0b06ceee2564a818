// The error tables.
#include "core/error_table.h"

#include "host/charset_codes.h"

namespace kova {

namespace {

using namespace ch;
constexpr uint8_t _ = blank;

constexpr uint8_t m0[] = {0};
constexpr uint8_t m1[] = {7, W, S, _, F, U, L, L};  // WS FULL
constexpr uint8_t m2[] = {12, S, Y, N, T, A, X, _, E, R, R, O, R};  // SYNTAX ERROR
constexpr uint8_t m3[] = {12, D, O, M, A, I, N, _, E, R, R, O, R};  // DOMAIN ERROR
constexpr uint8_t m4[] = {10, R, A, N, K, _, E, R, R, O, R};  // RANK ERROR
constexpr uint8_t m5[] = {12, L, E, N, G, T, H, _, E, R, R, O, R};  // LENGTH ERROR
constexpr uint8_t m6[] = {11, N, O, N, C, E, _, E, R, R, O, R};  // NONCE ERROR
constexpr uint8_t m7[] = {11, V, A, L, U, E, _, E, R, R, O, R};  // VALUE ERROR
constexpr uint8_t m8[] = {11, I, N, D, E, X, _, E, R, R, O, R};  // INDEX ERROR
constexpr uint8_t m9[] = {24, U, N, A, U, T, H, O, R, I, Z, E, D, _, F, I, L, E, _, A, C, C, E, S, S};  // UNAUTHORIZED FILE ACCESS
constexpr uint8_t m10[] = {18, F, I, L, E, _, N, O, T, _, I, N, _, S, Y, S, T, E, M};  // FILE NOT IN SYSTEM
constexpr uint8_t m11[] = {21, C, O, M, P, O, N, E, N, T, _, N, O, T, _, I, N, _, F, I, L, E};  // COMPONENT NOT IN FILE
constexpr uint8_t m12[] = {24, F, I, L, E, _, A, L, L, O, C, A, T, I, O, N, _, E, X, C, E, E, D, E, D};  // FILE ALLOCATION EXCEEDED
constexpr uint8_t m13[] = {22, F, I, L, E, _, O, R, _, C, O, M, P, O, N, E, N, T, _, H, E, L, D};  // FILE OR COMPONENT HELD
constexpr uint8_t m14[] = {28, F, I, L, E, _, M, A, I, N, T, E, N, A, N, C, E, _, I, N, _, P, R, O, G, R, E, S, S};  // FILE MAINTENANCE IN PROGRESS
constexpr uint8_t m15[] = {24, U, S, E, R, _, A, L, L, O, C, A, T, I, O, N, _, E, X, C, E, E, D, E, D};  // USER ALLOCATION EXCEEDED
constexpr uint8_t m16[] = {17, F, I, L, E, _, I, N, _, E, X, I, S, T, E, N, C, E};  // FILE IN EXISTENCE
constexpr uint8_t m17[] = {14, F, I, L, E, _, I, slash, O, _, E, R, R, O, R};  // FILE I/O ERROR
constexpr uint8_t m18[] = {9, D, I, S, K, _, F, U, L, L};  // DISK FULL
constexpr uint8_t m19[] = {18, U, S, E, R, _, N, O, T, _, I, N, _, S, Y, S, T, E, M};  // USER NOT IN SYSTEM
constexpr uint8_t m20[] = {12, D, A, T, A, _, D, A, M, A, G, E, D};  // DATA DAMAGED
constexpr uint8_t m21[] = {11, F, I, L, E, _, L, O, C, K, E, D};  // FILE LOCKED
constexpr uint8_t m22[] = {22, L, O, G, I, C, A, L, _, U, N, I, T, _, N, O, T, _, F, O, U, N, D};  // LOGICAL UNIT NOT FOUND
constexpr uint8_t m23[] = {13, V, A, L, E, N, C, E, _, E, R, R, O, R};  // VALENCE ERROR
constexpr uint8_t m24[] = {10, A, X, I, S, _, E, R, R, O, R};  // AXIS ERROR
constexpr uint8_t m25[] = {12, S, Y, S, T, E, M, _, E, R, R, O, R};  // SYSTEM ERROR
constexpr uint8_t m26[] = {12, S, Y, S, T, E, M, _, L, I, M, I, T};  // SYSTEM LIMIT
constexpr uint8_t m27[] = {17, S, Y, M, B, O, L, _, T, A, B, L, E, _, F, U, L, L};  // SYMBOL TABLE FULL
constexpr uint8_t m28[] = {10, D, E, F, N, _, E, R, R, O, R};  // DEFN ERROR
constexpr uint8_t m29[] = {18, U, N, K, N, O, W, N, _, E, R, R, O, R, _, T, Y, P, E};  // UNKNOWN ERROR TYPE
constexpr uint8_t m30[] = {9, I, N, T, E, R, R, U, P, T};  // INTERRUPT
constexpr uint8_t m31[] = {17, I, N, C, O, R, R, E, C, T, _, C, O, M, M, A, N, D};  // INCORRECT COMMAND
constexpr uint8_t m32[] = {24, S, T, R, U, C, T, U, R, E, D, _, C, O, N, T, R, O, L, _, E, R, R, O, R};  // STRUCTURED CONTROL ERROR

}  // namespace

const uint8_t* const _ertab[error_entries] = {m0,  m1,  m2,  m3,  m4,  m5,  m6,  m7,  m8,  m9,  m10,
                                              m11, m12, m13, m14, m15, m16, m17, m18, m19, m20, m21,
                                              m22, m23, m24, m25, m26, m27, m28, m29, m30, m31, m32};

const uint16_t _ertabn[error_entries] = {0,  1,  2,  11, 4,  5,  16, 6,  3,  19, 18,
                                         20, 21, 24, 23, 28, 29, 17, 40, 27, 26, 41,
                                         42, 7,  8,  9,  10, 12, 14, 15, 13, 25, 43};

const et_row _et_tab[et_rows] = {
    {0, 0, 0},   {0, 1, 15},  {0, 2, 14},  {1, 1, 13},  {1, 2, 9},   {1, 3, 1},   {1, 4, 12},
    {1, 8, 10},  {1, 5, 10},  {1, 6, 10},  {1, 7, 10},  {1, 9, 10},  {1, 10, 10}, {1, 11, 10},
    {1, 12, 10}, {1, 13, 10}, {2, 2, 2},   {2, 1, 2},   {2, 3, 2},   {2, 4, 2},   {2, 5, 2},
    {2, 10, 43}, {3, 1, 6},   {3, 2, 6},   {5, 1, 7},   {5, 2, 4},   {5, 3, 5},   {5, 4, 11},
    {5, 5, 3},   {5, 6, 8},   {6, 1, 19},  {6, 2, 18},  {6, 3, 20},  {6, 4, 21},  {6, 5, 24},
    {6, 6, 23},  {6, 7, 28},  {6, 8, 29},  {6, 9, 17},  {6, 10, 40}, {6, 11, 27}, {6, 12, 26},
    {6, 13, 41}, {6, 14, 42},
};

const uint8_t mismatched_try_text[] = {C, O, U, L, D, _, N, O, T, _, T, R, A, P, _, E, R, R, O, R, dot, _, M, I, S, M, A, T, C, H, E, D, _, colon, T, R, Y, _, B, L, O, C, K, query, 0};

const uint8_t* error_message(int32_t code) {
  if (code < 0 || code / 4 >= static_cast<int32_t>(error_entries)) return nullptr;
  return _ertab[code / 4];
}

uint32_t error_number(int32_t code) {
  if (code < 0 || code / 4 >= static_cast<int32_t>(error_entries)) return unknown_error_number;
  return _ertabn[code / 4];
}

const et_row* find_et(int32_t major, int32_t minor) {
  for (const et_row& r : _et_tab)
    if (r.major == major && r.minor == minor) return &r;
  return nullptr;
}

}  // namespace kova
