// The case and class tables, made at compile time from the letter pairs.
#include "host/case_tables.h"

#include <utility>

namespace kova {

namespace {

using table = std::array<uint8_t, 256>;

// Capital, small: the accented pairs.
constexpr std::pair<uint8_t, uint8_t> accented_pairs[] = {
    {157, 194}, {176, 186}, {177, 188}, {178, 189}, {179, 190}, {180, 198}, {181, 202}, {182, 207},
    {208, 184}, {209, 187}, {210, 203}, {211, 212}, {213, 214}, {216, 217}, {252, 191},
};

constexpr table identity() {
  table t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
  return t;
}

// to_capital: the capital of each small letter; otherwise the small of each capital.
constexpr table case_map(bool to_capital) {
  table t = identity();
  auto pair = [&](uint8_t capital, uint8_t small) {
    if (to_capital) t[small] = capital;
    else t[capital] = small;
  };
  for (int i = 0; i < 26; ++i) pair(static_cast<uint8_t>(97 + i), static_cast<uint8_t>(225 + i));
  for (const auto& [capital, small] : accented_pairs) pair(capital, small);
  return t;
}

constexpr table capitals() {
  table t{};
  for (int i = 97; i <= 122; ++i) t[i] = 1;
  for (const auto& p : accented_pairs) t[p.first] = 1;
  return t;
}

constexpr table small_letters() {
  table t{};
  for (int i = 184; i <= 207; ++i) t[i] = 1;
  for (int i : {212, 214, 217, 221}) t[i] = 1;
  for (int i = 225; i <= 250; ++i) t[i] = 1;
  return t;
}

constexpr table non_printing() {
  table t{};
  for (int i = 0; i <= 6; ++i) t[i] = 1;
  for (int i : {8, 10, 13, 222, 223, 224, 254, 255}) t[i] = 1;
  for (int i = 128; i <= 159; ++i) t[i] = 1;
  return t;
}

}  // namespace

const table apl_uppercase_table = case_map(true);
const table apl_lowercase_table = case_map(false);
const table apl_is_uppercase_table = capitals();
const table apl_is_lowercase_table = small_letters();
const table non_printing_quad_av = non_printing();

}  // namespace kova
