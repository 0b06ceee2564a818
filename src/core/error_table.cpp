// The error tables.
#include "core/error_table.h"

#include <array>
#include <cstddef>

#include "host/charset_codes.h"

namespace kova {

namespace {

using namespace ch;
constexpr uint8_t _ = blank;

// A message of errors.def as a length-prefixed internal text.
constexpr uint8_t message_char(char c) {
  // Letters map by their distance from A, so the internal codes of A to Z must be consecutive: 'C'
  // gives A + 2. A character with no mapping gives 0xFF, which well_formed turns into a build
  // failure.
  return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(A + (c - 'A')) : c == ' ' ? _ : c == '/' ? slash : 0xFF;
}
template <size_t N>
constexpr std::array<uint8_t, N> message_text(const char (&text)[N]) {
  // N counts the closing NUL, whose place the length byte takes: "RANK" has N = 5 and becomes 4,
  // R, A, N, K.
  std::array<uint8_t, N> t{};
  t[0] = static_cast<uint8_t>(N - 1);
  for (size_t i = 0; i + 1 < N; ++i) t[i + 1] = message_char(text[i]);
  return t;
}
template <size_t N>
constexpr bool well_formed(const std::array<uint8_t, N>& t) {
  for (uint8_t c : t)
    if (c == 0xFF) return false;
  return true;
}

#define KOVA_ERROR(name, code, number, message) \
  constexpr auto message_##name = message_text(message); \
  static_assert(well_formed(message_##name));
#include "core/errors.def"

// The rows stand in code order with no gap.
constexpr bool in_code_order() {
  uint32_t i = 0;
  bool ordered = true;
// Row k must carry code 4 × k: codes 0, 4, 12 fail at the third row, where 8 is due. The final
// test on i also pins the row count to error_entries.
#define KOVA_ERROR(name, code, number, message) ordered = ordered && (code) == 4 * i++;
#include "core/errors.def"
  return ordered && i == error_entries;
}
static_assert(in_code_order());

}  // namespace

const uint8_t* const _ertab[error_entries] = {
#define KOVA_ERROR(name, code, number, message) message_##name.data(),
#include "core/errors.def"
};

const uint16_t _ertabn[error_entries] = {
#define KOVA_ERROR(name, code, number, message) number,
#include "core/errors.def"
};

// Several pairs share a number, as 1 5 to 1 13 all give 10, so a number does not lead back to one
// pair.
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
  // The sign needs its own test, since -3 / 4 truncates to 0 and would pick entry 0. Division
  // drops the low two bits: 131 still finds entry 32, while 132 gives nullptr.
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
