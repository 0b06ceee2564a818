/*
 * Checks the conversions between the one-byte internal character set and Unicode, UTF-8 and font
 * bytes. The Charset tests walk all 256 codes through Unicode and back, pin the named codes to
 * their symbols, and feed malformed or unsupported UTF-8 to see what is reported. The FontLayouts
 * tests work on the selected layout, a pair of tables shared by the whole process, so their
 * fixture puts the mac layout back after each test. Internal codes are not ASCII: capital A is 97
 * and small a is 225, so a plain character literal must not be used where an internal code is
 * expected.
 */
#include "host/charset.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host/charset_codes.h"

namespace {

using namespace kova;

// Builds test input from a code point, for characters that are awkward to type, such as control
// 0x10 or 0x1F600. Malformed sequences are written as raw bytes in the tests instead, since they
// stand for no code point.
std::string utf8_of(char32_t point) {
  std::string s;
  append_utf8(s, point);
  return s;
}

TEST(Charset, CodesWithoutACharacterLeaveAsBlank) {
  std::set<int> none;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int k = 0; k < 256; ++k)
    if (!has_character(static_cast<uint8_t>(k))) none.insert(k);
  // The exact set is compared, so giving one of these codes a character, or taking one away from
  // another code, fails here and not only in the round trip, which skips codes without a
  // character.
  EXPECT_EQ(none, (std::set<int>{0, 128, 222, 223, 224, 254}));
  for (int k : none) EXPECT_EQ(convert_to_unicode(static_cast<uint8_t>(k)), 32) << k;
  EXPECT_EQ(convert_to_unicode(255), 0x7F);
  // A code without a character still takes up one position in the output: 222 between A and B
  // becomes a blank and is not dropped.
  const uint8_t none_text[] = {ch::A, 222, ch::B};
  EXPECT_EQ(internal_to_utf8(none_text), "A B");
}

// Every code that stands for a character comes back from its code point,
// except the second copies of the control characters 1-6, 8, 10 and 13
// (codes 129-134, 136, 138, 141), whose code points come back as the
// first copy.
TEST(Charset, EveryCharacterRoundTripsThroughUnicode) {
  const std::set<int> second_copies = {129, 130, 131, 132, 133, 134, 136, 138, 141};
  for (int k = 0; k < 256; ++k) {
    uint8_t code = static_cast<uint8_t>(k);
    if (!has_character(code)) continue;
    uint16_t point = convert_to_unicode(code);
    // The second copy lies 128 above the first, so 129 comes back as 1 and 141 as 13.
    int back = second_copies.count(k) ? k - 128 : k;
    EXPECT_EQ(convert_from_unicode(point), back) << "code " << k;
    // Stops the test before the dereference below, since an empty optional must not be read. For
    // points in the set, this strict conversion has to agree with convert_from_unicode.
    ASSERT_TRUE(unicode_to_internal(point).has_value()) << "code " << k;
    EXPECT_EQ(*unicode_to_internal(point), back) << "code " << k;

    // And through UTF-8, one character at a time.
    const uint8_t one[] = {code};
    utf8_conversion r = utf8_to_internal(internal_to_utf8(one));
    ASSERT_TRUE(r.ok) << "code " << k;
    EXPECT_EQ(r.text, std::vector<uint8_t>{static_cast<uint8_t>(back)}) << "code " << k;
  }
}

TEST(Charset, NamedCodesCarryTheirSymbols) {
  // Pins each name to one exact code point where several look alike: bar is the ASCII hyphen and
  // not U+2212, and iota is the APL symbol and not the Greek letter. The look-alikes are accepted
  // on input only, so these are the points that come out again.
  struct { uint8_t code; char32_t point; } cases[] = {
      {ch::blank, U' '}, {ch::digit_0, U'0'}, {ch::digit_9, U'9'}, {ch::capital_a, U'A'},
      {ch::capital_z, U'Z'}, {ch::small_a, U'a'}, {ch::small_z, U'z'}, {ch::backspace, 8},
      {ch::line_feed, 10}, {ch::carriage_return, 13}, {ch::quad, U'⎕'}, {ch::quote_quad, U'⍞'},
      {ch::lamp, U'⍝'}, {ch::diamond, U'⋄'}, {ch::left_arrow, U'←'}, {ch::right_arrow, U'→'},
      {ch::quote, U'\''}, {ch::double_quote, U'"'}, {ch::high_minus, U'¯'}, {ch::left_paren, U'('},
      {ch::right_paren, U')'}, {ch::left_bracket, U'['}, {ch::right_bracket, U']'},
      {ch::left_brace, U'{'}, {ch::right_brace, U'}'}, {ch::semicolon, U';'}, {ch::colon, U':'},
      {ch::dot, U'.'}, {ch::comma, U','}, {ch::underbar, U'_'}, {ch::del, U'∇'},
      {ch::del_tilde, U'⍫'}, {ch::delta, U'∆'}, {ch::delta_underbar, U'⍙'}, {ch::alpha, U'⍺'},
      {ch::omega, U'⍵'}, {ch::zilde, U'⍬'}, {ch::hash, U'#'}, {ch::at, U'@'}, {ch::dollar, U'$'},
      {ch::percent, U'%'}, {ch::ampersand, U'&'}, {ch::back_quote, U'`'}, {ch::plus, U'+'},
      {ch::bar, U'-'}, {ch::times, U'×'}, {ch::divide, U'÷'}, {ch::star, U'*'},
      {ch::circle_star, U'⍟'}, {ch::circle, U'○'}, {ch::quote_dot, U'!'}, {ch::quad_divide, U'⌹'},
      {ch::up_stile, U'⌈'}, {ch::down_stile, U'⌊'}, {ch::stile, U'|'}, {ch::query, U'?'},
      {ch::less, U'<'}, {ch::not_greater, U'≤'}, {ch::equal, U'='}, {ch::not_less, U'≥'},
      {ch::greater, U'>'}, {ch::not_equal, U'≠'}, {ch::equal_underbar, U'≡'},
      {ch::not_equal_underbar, U'≢'}, {ch::down_caret, U'∨'}, {ch::up_caret, U'^'},
      {ch::down_caret_tilde, U'⍱'}, {ch::up_caret_tilde, U'⍲'}, {ch::tilde, U'~'}, {ch::iota, U'⍳'},
      {ch::iota_underbar, U'⍸'}, {ch::rho, U'⍴'}, {ch::epsilon, U'∊'}, {ch::epsilon_underbar, U'⍷'},
      {ch::circle_stile, U'⌽'}, {ch::circle_bar, U'⊖'}, {ch::circle_slope, U'⍉'},
      {ch::up_arrow, U'↑'}, {ch::down_arrow, U'↓'}, {ch::left_shoe, U'⊂'}, {ch::right_shoe, U'⊃'},
      {ch::up_shoe, U'∩'}, {ch::down_shoe, U'∪'}, {ch::squad, U'⌷'}, {ch::delta_stile, U'⍋'},
      {ch::del_stile, U'⍒'}, {ch::up_tack, U'⊤'}, {ch::down_tack, U'⊥'}, {ch::left_tack, U'⊣'},
      {ch::right_tack, U'⊢'}, {ch::up_tack_jot, U'⍕'}, {ch::down_tack_jot, U'⍎'},
      {ch::comma_bar, U'⍪'}, {ch::slash, U'/'}, {ch::slash_bar, U'⌿'}, {ch::slope, U'\\'},
      {ch::slope_bar, U'⍀'}, {ch::jot, U'∘'}, {ch::dieresis, U'¨'}, {ch::dieresis_dot, U'⍤'},
      {ch::dieresis_jot, U'⍥'}, {ch::quad_jot, U'⌻'}, {ch::quad_slope, U'⍂'},
      {ch::quad_left_arrow, U'⍇'}, {ch::quad_right_arrow, U'⍈'}, {ch::quad_up_arrow, U'⍐'},
      {ch::quad_down_arrow, U'⍗'}, {ch::down_tack_up_tack, U'⌶'},
  };
  // The code is printed as an int because a uint8_t would be streamed as a raw character.
  for (auto c : cases) EXPECT_EQ(convert_to_unicode(c.code), static_cast<uint32_t>(c.point)) << "code " << int(c.code);

  // Both alphabets are spelled out name by name, so a single misplaced letter constant is caught
  // even if the rest of the run is in order.
  const uint8_t capitals[] = {ch::A, ch::B, ch::C, ch::D, ch::E, ch::F, ch::G, ch::H, ch::I,
                              ch::J, ch::K, ch::L, ch::M, ch::N, ch::O, ch::P, ch::Q, ch::R,
                              ch::S, ch::T, ch::U, ch::V, ch::W, ch::X, ch::Y, ch::Z};
  const uint8_t smalls[] = {ch::a, ch::b, ch::c, ch::d, ch::e, ch::f, ch::g, ch::h, ch::i,
                            ch::j, ch::k, ch::l, ch::m, ch::n, ch::o, ch::p, ch::q, ch::r,
                            ch::s, ch::t, ch::u, ch::v, ch::w, ch::x, ch::y, ch::z};
  for (int n = 0; n < 26; ++n) {
    EXPECT_EQ(convert_to_unicode(capitals[n]), 'A' + n);
    EXPECT_EQ(convert_to_unicode(smalls[n]), 'a' + n);
    // Changing case is one addition that holds for the whole alphabet: A is 97 and a is 225, a
    // distance of 128.
    EXPECT_EQ(smalls[n], capitals[n] + ch::case_distance);
    EXPECT_TRUE(ch::is_capital(capitals[n]) && ch::is_small(smalls[n]));
  }
  for (unsigned n = 0; n < 10; ++n) EXPECT_EQ(convert_to_unicode(ch::digit(n)), '0' + n);
  // Delta, underbar and the high minus sit close to letters and digits in APL names and numbers,
  // but the classifiers must not count them as such.
  EXPECT_FALSE(ch::is_letter(ch::delta) || ch::is_letter(ch::underbar) || ch::is_digit(ch::high_minus));
}

TEST(Charset, AplSymbolsAndLettersRoundTripThroughUtf8) {
  // Each of these symbols takes three bytes in UTF-8, so 36 bytes must shrink to 12 codes and grow
  // back to the same bytes.
  const std::string symbols = "⍳⍴⌽⍉∇⎕⍝⋄←→⊂⊃";
  utf8_conversion r = utf8_to_internal(symbols);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.text, (std::vector<uint8_t>{ch::iota, ch::rho, ch::circle_stile, ch::circle_slope,
                                          ch::del, ch::quad, ch::lamp, ch::diamond, ch::left_arrow,
                                          ch::right_arrow, ch::left_shoe, ch::right_shoe}));
  EXPECT_EQ(internal_to_utf8(r.text), symbols);

  std::string letters;
  std::vector<uint8_t> codes;
  for (int n = 0; n < 26; ++n) {
    letters += static_cast<char>('A' + n);
    // The codes are written as numbers here, not as ch names, so shifting the constants and the
    // tables together would still be noticed.
    codes.push_back(static_cast<uint8_t>(97 + n));
  }
  for (int n = 0; n < 26; ++n) {
    letters += static_cast<char>('a' + n);
    codes.push_back(static_cast<uint8_t>(225 + n));
  }
  r = utf8_to_internal(letters);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.text, codes);
  EXPECT_EQ(internal_to_utf8(codes), letters);

  // Mixes characters of one, two and three UTF-8 bytes in one line: Z has one, the high minus and
  // Ä have two, the arrow and the euro sign have three.
  const std::string line = "Z←⍳¯3 ⋄ ⎕IO←0 ⍝ ÄÑ€";
  r = utf8_to_internal(line);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(internal_to_utf8(r.text), line);
}

TEST(Charset, CharactersOutsideTheSetAreReported) {
  // The offset counts bytes, not characters: the iota takes three and x one, so the next character
  // starts at 4. A well-formed character outside the set is reported by its own code point,
  // malformed bytes by bad_sequence. A truncated sequence is reported where it starts, at 1 in the
  // A case, not where the input runs out. The text converted before the error is kept in the
  // result.
  struct { std::string input; size_t offset; char32_t point; std::vector<uint8_t> before; } cases[] = {
      {"⍳x" + utf8_of(0x4E2D) + "y", 4, 0x4E2D, {ch::iota, ch::x}},
      {utf8_of(0x10), 0, 0x10, {}},                  // a control character the set has not
      {"A" + utf8_of(0xA6), 1, 0xA6, {ch::A}},       // a Latin-1 character it has not
      {utf8_of(0x1F600), 0, 0x1F600, {}},            // beyond 16 bits
      {"AB\x80", 2, utf8_conversion::bad_sequence, {ch::A, ch::B}},      // stray continuation byte
      {"A\xE2\x8D", 1, utf8_conversion::bad_sequence, {ch::A}},          // truncated
      {"\xC0\xAF", 0, utf8_conversion::bad_sequence, {}},                // overlong
      {"\xED\xA0\x80", 0, utf8_conversion::bad_sequence, {}},            // surrogate
      {"\xF4\x90\x80\x80", 0, utf8_conversion::bad_sequence, {}},        // beyond U+10FFFF
      {"\xFF", 0, utf8_conversion::bad_sequence, {}},
  };
  for (const auto& c : cases) {
    utf8_conversion r = utf8_to_internal(c.input);
    EXPECT_FALSE(r.ok) << c.input;
    EXPECT_EQ(r.error_offset, c.offset) << c.input;
    EXPECT_EQ(static_cast<uint32_t>(r.error_point), static_cast<uint32_t>(c.point)) << c.input;
    EXPECT_EQ(r.text, c.before) << c.input;
  }
  // The last point is one past 16 bits. Cut down to 16 bits it would become 0, which
  // convert_from_unicode maps to code 0, so the range has to be tested before any narrowing.
  for (char32_t p : {char32_t{0x10}, char32_t{0xA6}, char32_t{0x4E00}, char32_t{0xFFFF}, char32_t{0x10000}})
    EXPECT_FALSE(unicode_to_internal(p).has_value()) << std::hex << static_cast<uint32_t>(p);
  // The question mark itself is in the set.
  EXPECT_EQ(unicode_to_internal(U'?'), std::optional<uint8_t>{ch::query});
  EXPECT_TRUE(utf8_to_internal("").ok);
}

TEST(Charset, ConversionFromUnicodeWithItsFallback) {
  // Here 81 is the fallback for points the set lacks: 0x10, 0xA6 and 0x4E00 all give it, while
  // unicode_to_internal returns nothing for them. Several points may share a code, as 0x201C and
  // 0x201D do with 160, so this direction cannot always be undone.
  struct { uint16_t point; uint8_t code; } cases[] = {
      {0x0000, 0},  {0x0007, 135}, {0x007F, 255}, {0x00FF, 221}, {0x0010, 81}, {0x00A6, 81},
      {0x20AC, 253}, {0x2028, 13}, {0x4E00, 81}, {0x03B9, 73},  {0x03C1, 82}, {0x2212, 95},
      {0x25CA, 96}, {0x201C, 160}, {0x201D, 160}, {0x03B2, 220},
  };
  for (auto c : cases) EXPECT_EQ(convert_from_unicode(c.point), c.code) << std::hex << c.point;
  // The look-alikes are accepted as their APL symbol, not reported.
  utf8_conversion r = utf8_to_internal(utf8_of(0x03B9) + utf8_of(0x2212) + utf8_of(0x2028));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.text, (std::vector<uint8_t>{ch::iota, ch::bar, ch::carriage_return}));
}

// Restores the mac layout after each test, because the selection outlives the test that made it.
// If Windows stayed selected, rho would give font byte 189 where the next test expects 221.
class FontLayouts : public testing::Test {
 protected:
  void TearDown() override { set_font_layout(font_layout::mac); }
};

TEST_F(FontLayouts, CurrentPairAndTheCharsetSetting) {
  EXPECT_EQ(fontout(ch::rho), 221);
  EXPECT_EQ(fontin(221), ch::rho);
  // Several font bytes may lead to one code, so going in and out again need not return the same
  // byte: 243 and 244 both read as U, whose own byte is 85.
  EXPECT_EQ(fontin(243), ch::U);
  EXPECT_EQ(fontin(244), ch::U);

  // Upper and lower case are both accepted, Linux shares the aix tables, and an empty setting
  // succeeds with mac in effect. An unknown setting returns false, and the mac layout selected
  // just before is still there.
  struct { const char* setting; bool ok; const uint8_t* to_font; } cases[] = {
      {"Windows", true, win_internal_to_font}, {"w", true, win_internal_to_font},
      {"aix", true, aix_internal_to_font},     {"Linux", true, aix_internal_to_font},
      {"mac", true, mac_internal_to_font},     {"M", true, mac_internal_to_font},
      {"", true, mac_internal_to_font},        {"x", false, mac_internal_to_font},
  };
  for (auto c : cases) {
    set_font_layout(font_layout::mac);
    EXPECT_EQ(select_font_layout(c.setting), c.ok) << c.setting;
    // Compares the table's address, not its contents, so it proves which table was selected.
    EXPECT_EQ(internal_to_font, c.to_font) << c.setting;
  }
  select_font_layout("W");
  EXPECT_EQ(fontout(ch::rho), 189);
  // Both directions have to switch together, otherwise fontin would no longer undo fontout.
  EXPECT_EQ(font_to_internal, win_font_to_internal);
}

// In every layout font bytes 32 to 126 are the ASCII characters themselves
// and go back to the same byte.
TEST_F(FontLayouts, AsciiBytesAreThemselvesInEveryLayout) {
  for (font_layout layout : {font_layout::mac, font_layout::windows, font_layout::aix}) {
    set_font_layout(layout);
    for (int b = 32; b <= 126; ++b) {
      uint8_t code = fontin(static_cast<uint8_t>(b));
      EXPECT_EQ(convert_to_unicode(code), b) << "layout " << int(layout) << " byte " << b;
      EXPECT_EQ(fontout(code), b) << "layout " << int(layout) << " byte " << b;
    }
  }
  set_font_layout(font_layout::mac);
  EXPECT_EQ(fontin('A'), ch::A);
  EXPECT_EQ(fontin('a'), ch::a);
}

// Direction 1 turns font bytes into internal codes and -1 turns them back.
TEST_F(FontLayouts, QuadTr) {
  const uint8_t font[] = {'A', 221, 'z'};
  uint8_t out[3] = {7, 7, 7};
  EXPECT_EQ(quadtr(font, out, 3, 1), 0);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{ch::A, ch::rho, ch::z}));
  uint8_t back[3] = {};
  EXPECT_EQ(quadtr(out, back, 3, -1), 0);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 3), std::vector<uint8_t>(font, font + 3));

  // Any other direction returns 12, the number of err::domain, and must leave the output alone.
  // The three sevens still add up to 21.
  for (int direction : {0, 2, -2}) {
    uint8_t untouched[3] = {7, 7, 7};
    EXPECT_EQ(quadtr(font, untouched, 3, direction), 12);
    EXPECT_EQ(untouched[0] + untouched[1] + untouched[2], 21);
  }
  // A length of zero is a success, not an error.
  EXPECT_EQ(quadtr(font, out, 0, 1), 0);
}

}  // namespace
