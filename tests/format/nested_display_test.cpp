// The display of nested arrays: the session text of a table of shapes, the
// same layout as one character matrix (blanks at the line ends included),
// compact spacing, and the limits.
#include "format/display_nested.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../support/piped_session.h"
#include "core/errors.h"
#include "core/system_variable_store.h"
#include "core/values.h"
#include "host/charset.h"

namespace kova {
namespace {

using testing_support::piped_session;

// An array described by hand: a simple array of numbers or characters, or
// a nested array of items (an empty nested array holds its prototype as
// its only item).
struct value {
  uint8_t type = ty::integer;
  std::vector<uint32_t> shape;
  // For numeric types block_bytes reads as many entries as the shape's product, so a shape asking
  // for more than were given would run past the end.
  std::vector<double> nums;
  std::vector<uint8_t> chars;
  std::vector<value> items;
};

// With scalar set, the shape stays empty and v must hold one number. Otherwise the length is read
// before v is moved from, since the moved-from vector no longer has to report it.
value num(uint8_t type, std::vector<double> v, bool scalar) {
  value a;
  a.type = type;
  if (!scalar) a.shape = {static_cast<uint32_t>(v.size())};
  a.nums = std::move(v);
  return a;
}
value I(double v) { return num(ty::integer, {v}, true); }
value I(std::vector<double> v) { return num(ty::integer, std::move(v), false); }
value F(double v) { return num(ty::floating, {v}, true); }
value C(const std::string& utf8) {
  value a;
  a.type = ty::character;
  // The shape is taken from the converted text, so it counts internal character bytes and not the
  // bytes of the UTF-8 source.
  a.chars = utf8_to_internal(utf8).text;
  a.shape = {static_cast<uint32_t>(a.chars.size())};
  return a;
}
// Clearing the shape makes the rank 0, so count_of gives 1 and just the first character reaches
// the block. Pass a single character.
value Cs(const std::string& utf8) {
  value a = C(utf8);
  a.shape.clear();
  return a;
}
value N(std::vector<value> items) {
  value a;
  a.type = ty::nested;
  a.shape = {static_cast<uint32_t>(items.size())};
  a.items = std::move(items);
  return a;
}
// Replaces the shape and nothing else: elements are neither repeated nor cut, so the caller must
// supply as many as the new shape needs. An empty shape over a one-item N gives a nested scalar.
value reshape(std::vector<uint32_t> shape, value a) {
  a.shape = std::move(shape);
  return a;
}
// An empty nested vector with the given prototype.
value empty_of(value prototype) {
  value a;
  a.type = ty::nested;
  a.shape = {0};
  a.items = {std::move(prototype)};
  return a;
}

// An empty shape leaves the product at 1, the count of a scalar, and a zero anywhere makes it 0.
uint64_t count_of(const value& a) {
  uint64_t n = 1;
  for (uint32_t s : a.shape) n *= s;
  return n;
}

// The block, from its flag byte: header, shape, then elements, or item
// slots and item blocks.
std::vector<uint8_t> block_bytes(const value& a) {
  // The header keeps the rank as the byte length of the shape, so a matrix stores 8 and its
  // elements or slots start 8 bytes after arr::shape.
  const uint32_t rank4 = 4 * static_cast<uint32_t>(a.shape.size());
  const uint64_t n = count_of(a);
  std::vector<uint8_t> b(arr::shape + rank4, 0);
  b[arr::type] = a.type;
  wr16(&b[arr::rank4], static_cast<uint16_t>(rank4));
  for (size_t i = 0; i < a.shape.size(); ++i) wr32(&b[arr::shape + 4 * i], a.shape[i]);
  if (a.type == ty::nested) {
    const size_t slots = b.size();
    // An empty array gets no slots, so its prototype's block follows the shape directly. The loop
    // below still runs once for it.
    if (n != 0) b.resize(slots + 4 * n, 0);
    for (size_t i = 0; i < a.items.size(); ++i) {
      // The slot takes the size reached so far, which is where the item is about to be appended,
      // as an offset from the start of this block. Writing it after the insert would point past
      // the item.
      if (n != 0) wr32(&b[slots + 4 * i], static_cast<uint32_t>(b.size()));
      // The item is built as a complete block with its own header and length, and any offsets
      // inside it count from its own start.
      const std::vector<uint8_t> item = block_bytes(a.items[i]);
      b.insert(b.end(), item.begin(), item.end());
    }
  } else {
    const size_t data = b.size();
    // The zero fill matters to the boolean branch, which can set bits but never clears them.
    b.resize(array_block_length(rank4, data_size(a.type, n)), 0);
    for (uint64_t i = 0; i < n; ++i) {
      uint8_t* p = &b[data];
      switch (a.type) {
        case ty::boolean:
          // Bits run from the top of 32-bit words whose low byte is stored first. Element 0 is
          // therefore 0x80 in byte 3, element 9 is 0x40 in byte 2, and element 32 starts again at
          // byte 7.
          if (a.nums[i] != 0) p[4 * (i / 32) + 3 - (i % 32) / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
          break;
        case ty::integer: wri32(p + 4 * i, static_cast<int32_t>(a.nums[i])); break;
        case ty::floating: wrf64(p + 8 * i, a.nums[i]); break;
        default: p[i] = a.chars[i]; break;
      }
    }
  }
  // The length goes in last because the block grows as items are appended. In a nested array it
  // covers the item blocks too.
  wr32(&b[4], static_cast<uint32_t>(b.size()));
  return b;
}

// Copies from the type byte onward, leaving the header bytes before it as heap_alloc set them. The
// result is an offset into the workspace, not a pointer.
uint32_t place(ws* w, const value& a) {
  const std::vector<uint8_t> bytes = block_bytes(a);
  const uint32_t b = heap_alloc(bytes.size(), w);
  std::memcpy(w->at(b + arr::type), bytes.data() + arr::type, bytes.size() - arr::type);
  return b;
}

// The lines of a character-matrix picture, blanks at the ends included.
std::vector<std::string> picture_lines(ws* w, uint32_t p) {
  EXPECT_EQ(rd32(w->at(p + picture::type_word)), picture::char_matrix);
  const uint32_t rows = rd32(w->at(p + picture::rows)), cols = rd32(w->at(p + picture::cols));
  std::vector<std::string> lines;
  // Rows lie end to end, cols bytes apiece with no terminator, so row r starts at r * cols.
  for (uint32_t r = 0; r < rows; ++r)
    lines.push_back(internal_to_utf8({w->at(p + picture::text + r * cols), cols}));
  return lines;
}

std::string session_text(const std::vector<std::string>& lines) {
  std::string s;
  for (std::string l : lines) {
    // On a line of blanks find_last_not_of returns npos, and adding 1 wraps to 0, so the whole
    // line is erased and just the newline remains.
    l.erase(l.find_last_not_of(' ') + 1);
    s += l + "\n";
  }
  return s;
}

struct layout_case {
  const char* what;
  value v;
  std::vector<std::string> lines;  // exact, blanks at the ends included
  uint16_t pp = 10;
};

TEST(NestedDisplay, LayoutsOfShapes) {
  const value m22 = reshape({2, 2}, I({1, 2, 3, 4}));
  const value cube = reshape({2, 2, 2}, I({1, 2, 3, 4, 5, 6, 7, 8}));
  const layout_case cases[] = {
      {"1 (2 3)", N({I(1), I({2, 3})}), {" 1  2 3 "}},
      {"'ab' 'cd'", N({C("ab"), C("cd")}), {" ab cd "}},
      {"1 'a'", N({I(1), Cs("a")}), {"1 a "}},
      {"1 'a' 'b': character scalars touch", N({I(1), Cs("a"), Cs("b")}), {"1 ab "}},
      {"a 2-row matrix beside a scalar", N({reshape({2, 3}, I({1, 2, 3, 4, 5, 6})), I(7)}),
       {" 1 2 3   7 ", " 4 5 6     "}},
      {"character vector and matrix", N({C("ab"), reshape({2, 2}, C("wxyz"))}), {" ab  wx ", "     yz "}},
      {"nested inside nested", N({I(1), N({I(2), I({3, 4})})}), {" 1  2  3 4  "}},
      {"a nested scalar", reshape({}, N({I({1, 2})})), {" 1 2 "}},
      {"2 2 matrix of vectors", reshape({2, 2}, N({I({1, 2}), I({3, 4}), I({5, 6}), I({7, 8})})),
       {" 1 2  3 4 ", " 5 6  7 8 "}},
      {"matrix of matrices", reshape({2, 2}, N({m22, m22, m22, m22})),
       {" 1 2   1 2 ", " 3 4   3 4 ", "           ", " 1 2   1 2 ", " 3 4   3 4 "}},
      {"a matrix item separates the rows",
       reshape({2, 2}, N({I({1, 2}), reshape({2, 2}, I({5, 6, 7, 8})), C("abc"), I(9)})),
       {" 1 2   5 6 ", "       7 8 ", "           ", " abc     9 "}},
      {"float scalars line up their points", reshape({2, 2}, N({F(1.25), C("ab"), F(22.5), Cs("c")})),
       {"  1.25 ab ", " 22.5  c  "}},
      {"an exponential column", reshape({2, 2}, N({F(1e-10), Cs("a"), I(3), C("bc")})),
       {" 1.0000E¯10 a  ", "   3.0000E0 bc "}, 5},
      {"characters beside numbers go right", reshape({2, 2}, N({Cs("x"), C("abc"), I(123), C("de")})),
       {"   x abc ", " 123 de  "}},
      {"a rank-3 item", N({cube, C("ab")}),
       {" 1 2    ab ", " 3 4       ", "           ", " 5 6       ", " 7 8       "}},
      {"a rank-3 item gives two blank lines between rows", reshape({2, 1}, N({cube, I(9)})),
       {" 1 2 ", " 3 4 ", "     ", " 5 6 ", " 7 8 ", "     ", "     ", "   9 "}},
      {"a nested array of rank 3", reshape({2, 1, 2}, N({I({1, 2}), I({3, 4}), I({5, 6}), I({7, 8})})),
       {" 1 2  3 4 ", "          ", " 5 6  7 8 "}},
      {"an empty vector item", N({I(1), I(std::vector<double>{}), I(2)}), {" 1    2 "}},
      {"an empty nested item", N({I(1), empty_of(I({0, 0}))}), {" 1  "}},
      {"an empty matrix item", N({reshape({0, 3}, I(std::vector<double>{})), I(5)}), {"    5 "}},
  };
  // Both routes start from a new session, so heap contents and ⎕PP from one case cannot affect the
  // next. The shown text is compared with trailing blanks trimmed, the character matrix with them
  // kept.
  for (const layout_case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      piped_session s;
      set_sysvar_number(s.w, sysv::qpp, c.pp);
      s.show(place(s.w, c.v));
      EXPECT_EQ(s.text(), session_text(c.lines));
    }
    {
      piped_session s;
      set_sysvar_number(s.w, sysv::qpp, c.pp);
      uint32_t out = 0;
      const uint32_t p = format_APL_array(s.w, place(s.w, c.v), &out);
      EXPECT_EQ(p, out);
      // The picture must start exactly at heap_top. It is read back at once, before another array
      // is placed.
      EXPECT_EQ(p, s.w->heap_top);
      EXPECT_EQ(picture_lines(s.w, p), c.lines);
      EXPECT_FALSE(s.w->state & st::capture_on);
      EXPECT_FALSE(s.w->cmd_flags & (cmdb::compact | cmdb::suppress_control));
    }
  }
}

TEST(NestedDisplay, EmptyNestedArrays) {
  {
    piped_session s;  // an empty vector shows an empty line, an empty matrix nothing at all
    s.show(place(s.w, empty_of(I({1, 2}))));
    // The outer reshape changes the shape from 0 to 0 2 and keeps the prototype, so the count is
    // still zero. The single newline expected below comes from the vector alone.
    s.show(place(s.w, reshape({0, 2}, empty_of(I({1, 2})))));
    EXPECT_EQ(s.text(), "\n");
  }
  piped_session s;
  const uint32_t p = format_APL_array(s.w, place(s.w, reshape({3, 0}, empty_of(I({1, 2})))), nullptr);
  // A 3 by 0 array becomes one row of no columns, not three rows.
  EXPECT_EQ(rd32(s.w->at(p + picture::rows)), 1u);
  EXPECT_EQ(rd32(s.w->at(p + picture::cols)), 0u);
}

TEST(NestedDisplay, FormatOfSimpleArraysIsTheirDisplay) {
  piped_session s;
  uint32_t p = format_APL_array(s.w, place(s.w, reshape({2, 2, 2}, I({1, 22, 3, 4, 5, 6, 7, 8}))), nullptr);
  // The 22 in the first plane makes the second column two wide in both planes, which is why 5 and
  // 6 stand two blanks apart.
  EXPECT_EQ(picture_lines(s.w, p), (std::vector<std::string>{"1 22", "3  4", "    ", "5  6", "7  8"}));
  p = format_APL_array(s.w, place(s.w, F(2.5)), nullptr);
  EXPECT_EQ(picture_lines(s.w, p), (std::vector<std::string>{"2.5"}));
}

TEST(NestedDisplay, CompactSpacingIsAskedByTheTopBit) {
  piped_session s;
  const value m22 = reshape({2, 2}, I({1, 2, 3, 4}));
  const uint32_t b = place(s.w, reshape({2, 2}, N({m22, m22, m22, m22})));
  *s.w->at(b) |= 0x80;
  // The request bit is in the block's first byte and is set just around this call. Compared with
  // the same array in LayoutsOfShapes, rows shrink from 11 to 9 characters and the blank row
  // between the matrices goes.
  const uint32_t p = format_APL_array(s.w, b, nullptr);
  *s.w->at(b) &= 0x7f;
  EXPECT_EQ(picture_lines(s.w, p), (std::vector<std::string>{" 1 2 1 2 ", " 3 4 3 4 ", " 1 2 1 2 ", " 3 4 3 4 "}));
  EXPECT_FALSE(s.w->cmd_flags & cmdb::compact);
}

TEST(NestedDisplay, LongRowsFoldAtThePrintWidth) {
  piped_session s;
  s.set_pw(40);
  s.show(place(s.w, N({C("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), C("ABCDEFGHIJKLMNOPQRSTUVWXYZ")})));
  // The row is 1 + 26 + 1 + 26 + 1 = 55 characters. The first 40 end at L, and the other 14
  // letters follow a six-blank indent.
  EXPECT_EQ(s.text(), " ABCDEFGHIJKLMNOPQRSTUVWXYZ ABCDEFGHIJKL\n      MNOPQRSTUVWXYZ\n");
}

// Wraps the vector 1 2 in the given number of nested scalars, so the depth grows while the data
// stays the same.
value chain(int levels) {
  value v = I({1, 2});
  for (int i = 0; i < levels; ++i) v = reshape({}, N({v}));
  return v;
}

TEST(NestedDisplay, HundredLevelsShowAndOneMoreIsSystemLimit) {
  {
    piped_session s;
    // Every level adds a blank on both sides, so 3 + 2 * 100 = 203. The width must exceed that or
    // the line would fold, and the 100 blanks on the right do not appear in the session text.
    s.set_pw(390);  // the picture is 203 characters wide
    s.show(place(s.w, chain(100)));
    EXPECT_EQ(s.text(), std::string(100, ' ') + "1 2\n");
  }
  piped_session s;
  const uint32_t b = place(s.w, chain(101));
  try {
    s.show(b);
    ADD_FAILURE() << "no error";
  } catch (const apl_error& e) {
    EXPECT_EQ(e.code, err::system_limit);
    EXPECT_EQ(s.w->et_major, 1);
    EXPECT_EQ(s.w->et_minor, 10);
  }
  // The error leaves by exception, so these checks make sure that the capture and nested-build
  // flags do not outlive the failed display.
  EXPECT_FALSE(s.w->state & st::capture_on);
  EXPECT_FALSE(s.w->eval_flags & evb::nested_build);
}

TEST(NestedDisplay, PicturesThatReachTheStackAreWsFull) {
  piped_session s;
  // Each item: 1000 booleans in 128 bytes of data, 1999 characters of picture.
  std::vector<value> items(500, num(ty::boolean, std::vector<double>(1000, 1), false));
  // The array itself is small, about 64,000 bytes of bits, while its pictures would take 500 *
  // 1999, nearly a million characters. Placing it therefore succeeds and the display is what runs
  // out.
  const uint32_t b = place(s.w, N(items));
  try {
    s.show(b);
    ADD_FAILURE() << "no error";
  } catch (const apl_error& e) {
    EXPECT_EQ(e.code, err::ws_full);
  }
  EXPECT_FALSE(s.w->state & st::capture_on);
  // Nothing may reach the session before the failure, not even part of a row.
  EXPECT_EQ(s.text(), "");
}

}  // namespace
}  // namespace kova
