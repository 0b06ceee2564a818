// ⍕ under other format characters and column settings: ⎕FC and ⎕CS are set
// in their slots, and the lines run through the evaluator.
#include "format/format_primitive.h"

#include <gtest/gtest.h>

#include <string>

#include "../unit/evaluator_support.h"
#include "core/system_variable_store.h"
#include "host/charset.h"

namespace kova::test {
namespace {

// The session output as UTF-8.
std::string utf8_output() {
  std::string s;
  for (char c : g_output) {
    const uint8_t code = static_cast<uint8_t>(c);
    if (code == ch::carriage_return) s += '\n';
    else append_utf8(s, convert_to_unicode(code));
  }
  return s;
}

struct format_test : evaluator_test {
  // ⎕FC becomes the six characters given (in internal codes).
  void set_qfc(const uint8_t (&c)[6]) {
    const uint32_t b = heap_alloc(array_block_length(4, 6), w);
    set_arr_header(w, b, ty::character, 4);
    wr32(w->at(b + arr::shape), 6);
    for (uint32_t i = 0; i < 6; ++i) *w->at(arr_data(w, b) + i) = c[i];
    const uint32_t entry = sym::entry_of_token(sysv::qfc);
    wr32(w->at(sysv::value_word(sysv::qfc)), b);
    set_owner(w, b, entry, owner::symbol);
  }
  // L⍕R with a picture L.
  std::string picture(const std::string& l, double r) {
    line_builder b = line();
    b.chars(l).op(tok::of(prim::format)).floats({r});
    run(b);
    return utf8_output();
  }
  // W P⍕R.
  std::string fixed(int32_t width, int32_t places, double r, int error = 0) {
    line_builder b = line();
    b.ints({width, places}).op(tok::of(prim::format)).floats({r});
    run(b, error);
    return utf8_output();
  }
};

constexpr uint8_t defaults[6] = {ch::dot, ch::comma, ch::star, ch::digit_0, ch::underbar, ch::high_minus};

TEST_F(format_test, DefaultsWhenFcIsUnset) {
  for (int i = 0; i < 6; ++i) EXPECT_EQ(get_qfc(i, w), defaults[i]) << i;
  EXPECT_EQ(picture("5,555.55", 1234.567), "1,234.57\n");
}

TEST_F(format_test, ThousandsDecimalAndSignCharacters) {
  set_qfc({ch::dot, ch::semicolon, ch::star, ch::digit_0, ch::underbar, ch::high_minus});
  EXPECT_EQ(picture("5,555.55", 1234.567), "1;234.57\n");
  set_qfc({ch::comma, ch::dot, ch::star, ch::digit_0, ch::underbar, ch::bar});
  EXPECT_EQ(picture("5,555.55", 1234.567), "1.234,57\n");
  EXPECT_EQ(fixed(8, 2, 3.14159), "    3,14\n");
  EXPECT_EQ(fixed(8, 0, -2.5), "      -3\n");
}

TEST_F(format_test, OverflowAndFillCharacters) {
  fixed(3, 0, 12345, err::domain);  // with the default ⎕FC
  set_qfc({ch::dot, ch::comma, ch::star, ch::star, ch::underbar, ch::high_minus});
  EXPECT_EQ(fixed(3, 0, 12345), "***\n");
  set_qfc({ch::dot, ch::comma, ch::hash, ch::hash, ch::underbar, ch::high_minus});
  EXPECT_EQ(picture("5.5", 1234.567), "###\n");
  EXPECT_EQ(picture("8,555.55", 12.5), "###12.5#\n");
}

TEST_F(format_test, UniformColumnsShareTheWidestAutomaticWidth) {
  line_builder b = line();
  b.ints({0, 2}).op(tok::of(prim::format)).ints({2, 2}).op(tok::of(prim::rho)).floats({1.5, 100, -2, 3});
  EXPECT_EQ(run(b), "  1.50 100.00\n ¯2.00   3.00\n");
  set_sysvar_number(w, sysv::qcs, sysv::cs_uniform_columns);
  line_builder c = line();
  c.ints({0, 2}).op(tok::of(prim::format)).ints({2, 2}).op(tok::of(prim::rho)).floats({1.5, 100, -2, 3});
  EXPECT_EQ(run(c), "   1.50 100.00\n  ¯2.00   3.00\n");
}

}  // namespace
}  // namespace kova::test

namespace kova::test {
namespace {

// Monadic ⍕ shows ⎕PP digits as the session does; E-format lends ⎕PP out
// and gives it back.
TEST_F(format_test, PrintPrecisionIsTheSessionsAndIsGivenBack) {
  set_sysvar_number(w, sysv::qpp, 3);
  line_builder a = line();
  a.op(tok::of(prim::format)).floats({3.14159265358979, 100.5});
  EXPECT_EQ(run(a), "3.14 100\n");
  line_builder b = line();
  b.ints({12, -5}).op(tok::of(prim::format)).floats({3.14159265358979});
  EXPECT_EQ(run(b), " 3.1416E000 \n");
  EXPECT_EQ(get_qpp(w), 3);
  EXPECT_EQ(fixed(8, 4, 3.14159265358979), "  3.1416\n");
}

}  // namespace
}  // namespace kova::test
