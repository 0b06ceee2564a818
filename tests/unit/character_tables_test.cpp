// The overstrikes, the terminal and printer tables, the case and class
// tables, the symbol names and the Unicode-or-1252 conversion.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host/apl_symbols.h"
#include "host/case_tables.h"
#include "host/charset.h"
#include "host/terminal_codes.h"

namespace kova {
namespace {

// Checks the character tables against written-out expectations and against each other. Internal
// codes are turned into Unicode here, so that overstrikes can be compared as readable text and
// case pairs by their code points. Composing is checked against splitting, and capitals against
// their small letters in both directions. Counts and whole sets stand beside the sampled rows, so
// that an entry added or lost elsewhere in a table also shows.
std::u32string characters(std::initializer_list<uint8_t> codes) {
  std::u32string s;
  for (uint8_t c : codes) s.push_back(convert_to_unicode(c));
  return s;
}

// Each overstrike as its three characters (| S and code 254 for entry 20,
// which has no character).
TEST(Overstrikes, EntriesAreTheirSymbols) {
  const std::u32string expected[] = {
      U"~0⍬", U"~∨⍱", U"~^⍲", U"|∇⍒", U"|∆⍋", U"|○⌽", U"\\○⍉", U"-○⊖", U"*○⍟", U"⊥⊤⌶",
      U"~∇⍫", U"⊥∘⍎", U"⊤∘⍕", U"-\\⍀", U"-/⌿", U"∩∘⍝", U"⎕'⍞", U".'!", U"⎕÷⌹", U"-,⍪",
      U"|S ",
      U"A_a", U"B_b", U"C_c", U"D_d", U"E_e", U"F_f", U"G_g", U"H_h", U"I_i", U"J_j", U"K_k", U"L_l",
      U"M_m", U"N_n", U"O_o", U"P_p", U"Q_q", U"R_r", U"S_s", U"T_t", U"U_u", U"V_v", U"W_w", U"X_x",
      U"Y_y", U"Z_z",
      U"∆_⍙", U"↑⎕⍐", U"↓⎕⍗", U"←⎕⍇", U"→⎕⍈", U"=_≡", U"≠_≢", U"∊_⍷", U"⍳_⍸", U"∘⎕⌻", U"\\⎕⍂",
      U"¨.⍤", U"¨∘⍥", U"[]⌷", U"¨○ö",
      U"∨^⋄", U"<>⋄", U"|∊&", U"/÷%", U"[∘{", U"]∘}", U"(-⊢", U")-⊣",
  };
  // The loop below indexes both arrays with one counter, so a row missing here must stop the build
  // instead of reading past the end.
  static_assert(std::size(expected) == overstrike_count);
  for (int i = 0; i < overstrike_count; ++i) {
    const overstrike& o = overstrikes[i];
    EXPECT_EQ(characters({o.first, o.second, o.composed}), expected[i]) << "entry " << i;
  }
  EXPECT_EQ(overstrikes[20].composed, 254);
}

TEST(Overstrikes, ComposeAndSplit) {
  struct { uint8_t a, b, composed; } compose[] = {
      {40, 41, 96}, {41, 40, 96}, {35, 38, 96},  // ∨ ^ and < > make ⋄, either order
      {97, 70, 225}, {70, 97, 225},              // A _ makes a
      {32, 70, 70}, {70, 32, 70}, {74, 74, 74},  // a blank or the same character twice
      {97, 98, 0},                               // no pair
      {84, 48, 215}, {34, 95, 124},
  };
  // The casts to int make a failure print the codes as numbers; a uint8_t would be streamed as a
  // character.
  for (auto c : compose) EXPECT_EQ(ovstin(c.a, c.b), c.composed) << int(c.a) << " " << int(c.b);

  struct { uint8_t code, first, second; } split[] = {
      {225, 97, 70}, {215, 84, 48}, {202, 33, 79},
      {96, 96, 0}, {163, 163, 0}, {124, 124, 0},  // composed only: sent as themselves
      {97, 97, 0},
  };
  for (auto s : split) {
    // Both start at 1, a value no row expects, so a 0 in second shows that ovstot wrote it and did
    // not merely leave it alone.
    uint8_t first = 1, second = 1;
    ovstot(s.code, first, second);
    EXPECT_EQ(first, s.first) << int(s.code);
    EXPECT_EQ(second, s.second) << int(s.code);
  }
  // Every two-way entry splits into the pair that composes it again.
  for (int i = 0; i < decomposable_overstrikes; ++i) {
    // Codes that are only composed stay out of this loop. 96 comes from 40 41 and also from 35 38,
    // and splits into 96 and 0, which names neither pair.
    uint8_t first, second;
    ovstot(overstrikes[i].composed, first, second);
    EXPECT_EQ(ovstin(first, second), overstrikes[i].composed) << "entry " << i;
  }
}

TEST(TerminalTables, SevenBitCodes) {
  // Columns are the code, then the results of ttrin, ttrout and ptrout. 72 and 123 change places
  // both ways, so 72 read in as 123 goes out as 72 again. Terminal and printer differ at 5 (32
  // against 5) and at 13 (13 against 10).
  struct { uint8_t code, in, out, printer; } cases[] = {
      {0, 128, 128, 128}, {1, 129, 1, 1},      {5, 133, 32, 5},     {8, 8, 8, 8},
      {10, 10, 10, 10},   {13, 13, 13, 10},    {31, 159, 31, 31},   {32, 32, 32, 32},
      {65, 65, 65, 65},   {72, 123, 123, 123}, {123, 72, 72, 72},   {125, 127, 125, 125},
      {126, 126, 126, 126}, {127, 255, 125, 125},
  };
  for (auto c : cases) {
    EXPECT_EQ(ttrin(c.code), c.in) << int(c.code);
    EXPECT_EQ(ttrout(c.code), c.out) << int(c.code);
    EXPECT_EQ(ptrout(c.code), c.printer) << int(c.code);
  }
  // A code of 128 or more has no terminal form: ?, whatever lies past the
  // 128 entries.
  for (int code : {128, 129, 183, 225, 255}) {
    EXPECT_EQ(ttrin(static_cast<uint8_t>(code)), 81) << code;
    EXPECT_EQ(ttrout(static_cast<uint8_t>(code)), 81) << code;
    EXPECT_EQ(ptrout(static_cast<uint8_t>(code)), 81) << code;
  }
}

// The case pairs are the Unicode case pairs of their characters.
TEST(CaseTables, PairsFollowUnicode) {
  int capitals = 0;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int c = 0; c < 256; ++c) {
    const uint8_t code = static_cast<uint8_t>(c);
    if (!apl_is_uppercase_table[code]) {
      if (!apl_is_lowercase_table[code] || code == 221) { EXPECT_EQ(apl_uppercase_table[code], code) << c; }
      continue;
    }
    ++capitals;
    const uint8_t small = apl_lowercase_table[code];
    ASSERT_NE(small, code) << c;
    EXPECT_TRUE(apl_is_lowercase_table[small]) << c;
    EXPECT_EQ(apl_uppercase_table[small], code) << c;
    const char32_t upper = convert_to_unicode(code), lower = convert_to_unicode(small);
    // For A, code 97, U+0041 plus 0x20 gives U+0061, the a of code 225. Œ and œ are neighbours in
    // Unicode, at 0x152 and 0x153, so the fixed distance does not hold for them.
    EXPECT_EQ(lower, upper == 0x152 ? char32_t{0x153} : upper + 0x20) << c;
  }
  EXPECT_EQ(capitals, 41);
  // á (183) has no capital and is not marked small; ÿ (221) is small
  // without a capital.
  EXPECT_FALSE(apl_is_lowercase_table[183]);
  EXPECT_EQ(apl_uppercase_table[183], 183);
  EXPECT_TRUE(apl_is_lowercase_table[221]);
  EXPECT_EQ(apl_uppercase_table[221], 221);
  // The sum is a count only while the table holds 0 and 1. Each small code found above leads back
  // to its one capital, so 41 of the 54 are paired; the other 13, with 221 among them, are reached
  // from no capital.
  int smalls = 0;
  for (uint8_t v : apl_is_lowercase_table) smalls += v;
  EXPECT_EQ(smalls, 54);

  // Comparing whole sets catches a code wrongly marked as well as one left out: 47 codes are
  // expected, and 7, 9, 11 and 12 are not among them.
  std::set<int> silent;
  for (int c = 0; c < 256; ++c)
    if (non_printing_quad_av[c]) silent.insert(c);
  std::set<int> expected = {8, 10, 13, 222, 223, 224, 254, 255};
  for (int c = 0; c <= 6; ++c) expected.insert(c);
  for (int c = 128; c <= 159; ++c) expected.insert(c);
  EXPECT_EQ(silent, expected);
}

TEST(AplSymbols, RecordsAndTheirOrder) {
  std::set<int> codes;
  int described = 0;
  for (const apl_symbol& s : apl_symbols) {
    codes.insert(s.code);
    // Stops the test on a null name, before the comparison with a std::string further down would
    // read through it.
    ASSERT_NE(s.name, nullptr);
    EXPECT_TRUE(s.code == 32 || has_character(static_cast<uint8_t>(s.code))) << s.name;
    if (*s.description) ++described;
  }
  // A set drops duplicates, so this counts different codes, not records.
  EXPECT_EQ(codes.size(), 206u);
  EXPECT_EQ(described, 62);
  // The texts are std::string so that EXPECT_EQ compares characters, not addresses. Rows 110 to
  // 161 hold 52 records, from A and a to z, so an inserted or lost letter moves the later rows off
  // their index.
  struct { int index; int code; std::string name, description; } at[] = {
      {0, 45, "plus", "Conjugate, Add"},
      {8, 170, "iota underbar", ""},
      {46, 25, "up tack jot", "Format, format with width and precision, format by example"},
      {62, 39, "right bracket", "Bracket Index"},
      {86, 64, "overbar", "Negative sign"},
      {100, 48, "digit 0", ""},
      {110, 97, "letter A", ""},
      {111, 225, "letter a", ""},
      {161, 250, "letter z", ""},
      {162, 208, "letter A acute", ""},
      {204, 219, "inverted exclamation mark", ""},
      {205, 32, "Erase keyboard symbol", ""},
  };
  for (auto& a : at) {
    EXPECT_EQ(apl_symbols[a.index].code, a.code) << a.index;
    EXPECT_EQ(apl_symbols[a.index].name, a.name) << a.index;
    EXPECT_EQ(apl_symbols[a.index].description, a.description) << a.index;
  }
}

}  // namespace
}  // namespace kova
