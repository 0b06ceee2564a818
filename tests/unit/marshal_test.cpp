// The marshalling library: readers of argument arrays, builders of result
// arrays, and the text helpers.
#include "marshal/marshal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/primitives.h"
#include "core/workspace.h"
#include "host/charset.h"
#include "host/charset_codes.h"

namespace kova {
namespace {

// An array image: header, shape, then the data words given.
struct image {
  std::vector<uint8_t> b;
  image(uint8_t type, std::vector<uint32_t> shape, const void* data, size_t bytes) {
    // The data is padded to a multiple of four and the stored length counts the padding: a vector
    // of five characters takes 12 + 4 + 8 = 24 bytes.
    const size_t len = 12 + 4 * shape.size() + ((bytes + 3) & ~size_t{3});
    b.assign(len, 0);
    wr32(b.data() + 4, static_cast<uint32_t>(len));
    b[8] = type;
    // This half word holds four times the rank, that is the bytes the shape takes, so the data
    // starts at 12 plus its value.
    wr16(b.data() + 10, static_cast<uint16_t>(4 * shape.size()));
    for (size_t i = 0; i < shape.size(); ++i) wr32(b.data() + 12 + 4 * i, shape[i]);
    // An empty value list may give a null data pointer, which memcpy must not be handed even for
    // zero bytes.
    if (bytes) std::memcpy(b.data() + 12 + 4 * shape.size(), data, bytes);
  }
  const uint8_t* p() const { return b.data(); }
  uint8_t* p() { return b.data(); }
};

// The shape is not checked against the values, so a caller must keep the two in step, as in shape
// {2, 3} with six values.
image ints(std::vector<uint32_t> shape, std::vector<int32_t> v) {
  return image(ty::integer, shape, v.data(), 4 * v.size());
}
image floats(std::vector<uint32_t> shape, std::vector<double> v) {
  return image(ty::floating, shape, v.data(), 8 * v.size());
}
image chars(std::vector<uint32_t> shape, const std::vector<uint8_t>& v) {
  return image(ty::character, shape, v.data(), v.size());
}
// One word of data limits this to 32 elements. The first element is the top bit, so 0xA0000000
// with shape {3} reads 1 0 1.
image bits(std::vector<uint32_t> shape, uint32_t word) { return image(ty::boolean, shape, &word, 4); }
// Internal codes of capitals and small letters for a text of ASCII letters.
std::vector<uint8_t> internal(const std::string& s) {
  std::vector<uint8_t> v;
  for (char c : s) v.push_back(fontin(static_cast<uint8_t>(c)));
  return v;
}
// A nested vector of the given items.
image nest(const std::vector<image>& items) {
  // Offsets count from the start of the outer image, past its header, one shape word and the
  // offset table. With three items the first lies at 16 + 12 = 28.
  size_t len = 16 + 4 * items.size();
  std::vector<uint32_t> offsets;
  for (const image& i : items) {
    offsets.push_back(static_cast<uint32_t>(len));
    len += i.b.size();
  }
  image n(ty::nested, {static_cast<uint32_t>(items.size())}, offsets.data(), 4 * offsets.size());
  for (const image& i : items) n.b.insert(n.b.end(), i.b.begin(), i.b.end());
  // The constructor set a length that covers only the header and the offset table, so it is
  // written again once the items are in. The data pointer is taken afresh because the inserts may
  // have moved the bytes.
  wr32(n.b.data() + 4, static_cast<uint32_t>(n.b.size()));
  return n;
}

TEST(Marshal, OneIntegerAndBoolean) {
  struct row {
    image arg;
    int code;
    int32_t value;
  };
  // A float within a small tolerance of a whole number counts as that number, from either side,
  // while 2.5 is refused with 12. The range is that of 32 bits: -2147483648 passes and 2147483648
  // does not. One element is enough whatever the rank shown here, so a 1 by 1 matrix gives its 9.
  const std::vector<row> rows = {
      {floats({}, {3.0000004}), 0, 3},         {floats({}, {2.9999996}), 0, 3},
      {floats({}, {-2.9999996}), 0, -3},       {floats({}, {2.5}), 12, 0},
      {floats({}, {2147483648.0}), 12, 0},     {floats({}, {-2147483648.0}), 0, INT32_MIN},
      {ints({0}, {}), 12, 0},                  {ints({2}, {1, 2}), 12, 0},
      {ints({1, 1}, {9}), 0, 9},               {ints({1}, {-4}), 0, -4},
      {chars({}, {ch::A}), 12, 0},             {bits({}, 0x80000000u), 0, 1},
      {nest({ints({}, {1})}), 12, 0},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    // No row expects -99, so a reader that reports success without storing a value is caught.
    int32_t v = -99;
    EXPECT_EQ(get_one_integer(rows[i].arg.p(), &v), rows[i].code) << i;
    if (rows[i].code == 0) {
      EXPECT_EQ(v, rows[i].value) << i;
    }
  }
  int32_t v = 0;
  EXPECT_EQ(get_one_boolean(ints({}, {2}).p(), &v), 12);
  EXPECT_EQ(get_one_boolean(floats({}, {1.0000001}).p(), &v), 0);
  EXPECT_EQ(v, 1);
}

TEST(Marshal, Texts) {
  char buf[16];
  const image abcd = chars({4}, internal("ABCD"));
  // The limit counts characters without the closing zero: four letters fail at 3 with code 20 and
  // pass at 4, where the buffer needs five bytes.
  EXPECT_EQ(get_translated_text(abcd.p(), buf, 3), 20);
  EXPECT_EQ(get_translated_text(abcd.p(), buf, 4), 0);
  EXPECT_STREQ(buf, "ABCD");
  // A matrix of two rows is refused with 16, but one of a single row is read as a vector.
  EXPECT_EQ(get_translated_text(chars({2, 2}, internal("ABCD")).p(), buf, 10), 16);
  EXPECT_EQ(get_translated_text(chars({1, 2}, internal("AB")).p(), buf, 10), 0);
  EXPECT_STREQ(buf, "AB");
  EXPECT_EQ(get_translated_text(chars({}, internal("Q")).p(), buf, 10), 0);
  EXPECT_STREQ(buf, "Q");
  const image zilde = ints({0}, {});
  // The old text in the buffer shows that an empty array really stores an empty string. The
  // translated reader takes the empty integer vector as empty text, while the raw reader refuses
  // its type with 12.
  std::strcpy(buf, "x");
  EXPECT_EQ(get_translated_text(zilde.p(), buf, 10), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(get_raw_text(zilde.p(), buf, 10), 12);
  EXPECT_EQ(get_translated_text(ints({2}, {1, 2}).p(), buf, 10), 12);
  EXPECT_EQ(get_raw_text(abcd.p(), buf, 10), 0);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), internal("ABCD"));

  // Starting from a pointer that is not null shows that a failed call sets it to null. After
  // success the caller owns the text and releases it with free.
  char* kept = reinterpret_cast<char*>(1);
  EXPECT_EQ(keep_translated_text(chars({2, 2}, internal("ABCD")).p(), &kept), 16);
  EXPECT_EQ(kept, nullptr);
  EXPECT_EQ(keep_translated_text(chars({1, 1, 1}, internal("A")).p(), &kept), 12);
  EXPECT_EQ(keep_translated_text(ints({}, {1}).p(), &kept), 12);
  ASSERT_EQ(keep_translated_text(abcd.p(), &kept), 0);
  EXPECT_STREQ(kept, "ABCD");
  std::free(kept);
}

TEST(Marshal, ListsAndElements) {
  int32_t v[4];
  uint32_t n = 9;
  EXPECT_EQ(get_n_integers(chars({0}, {}).p(), v, 4, &n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(get_n_integers(floats({3}, {1, 2.0000001, -3}).p(), v, 4, &n), 0);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(v[2], -3);
  // The codes tell the refusals apart: 20 for five elements with room for four, 16 for a matrix of
  // two rows, 12 for a type that holds no numbers.
  EXPECT_EQ(get_n_integers(ints({5}, {1, 2, 3, 4, 5}).p(), v, 4, &n), 20);
  EXPECT_EQ(get_n_integers(ints({2, 2}, {1, 2, 3, 4}).p(), v, 4, &n), 16);
  EXPECT_EQ(get_n_integers(chars({2}, internal("AB")).p(), v, 4, &n), 12);
  EXPECT_EQ(get_n_integers(bits({3}, 0xA0000000u).p(), v, 4, &n), 0);
  EXPECT_EQ(std::vector<int32_t>(v, v + 3), (std::vector<int32_t>{1, 0, 1}));
  double d[4];
  EXPECT_EQ(get_n_floats(ints({1, 2}, {7, -8}).p(), d, 4, &n), 0);
  EXPECT_EQ(d[1], -8.0);

  // Indexes start at 0, so 2 picks the third element and 3 is already past the end.
  EXPECT_EQ(get_indexed_integer(ints({3}, {4, 5, 6}).p(), v, 2), 0);
  EXPECT_EQ(v[0], 6);
  EXPECT_EQ(get_indexed_integer(ints({3}, {4, 5, 6}).p(), v, 3), 20);
  EXPECT_EQ(get_indexed_float(chars({1}, internal("A")).p(), d, 0), 12);
  EXPECT_EQ(get_indexed_float(floats({}, {1.5}).p(), d, 0), 0);
  EXPECT_EQ(d[0], 1.5);

  const image m = ints({2, 3}, {1, 2, 3, 4, 5, 6});
  // Elements lie row by row: row 1, column 2 of a matrix with three columns is element 1 x 3 + 2 =
  // 5, the value 6.
  EXPECT_EQ(get_matrix_integer(m.p(), v, 1, 2), 0);
  EXPECT_EQ(v[0], 6);
  EXPECT_EQ(get_matrix_integer(m.p(), v, 2, 0), 20);
  EXPECT_EQ(get_matrix_integer(ints({6}, {1, 2, 3, 4, 5, 6}).p(), v, 0, 0), 12);
}

TEST(Marshal, NthElements) {
  const image n = nest({ints({}, {7}), floats({1}, {2.5}), chars({1}, internal("Z")), ints({2}, {1, 2})});
  uint8_t failed = 0;
  EXPECT_EQ(get_nth_float(1, n.p(), &failed), 2.5);
  EXPECT_EQ(get_nth_float(0, n.p(), &failed), 7.0);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(get_nth_float(2, n.p(), &failed), 0.0);  // a character item
  EXPECT_EQ(failed, 1);
  // The flag goes back to 0 before each of these calls, so a 1 can come only from the call just
  // made.
  failed = 0;
  get_nth_float(3, n.p(), &failed);  // two elements
  EXPECT_EQ(failed, 1);
  failed = 0;
  get_nth_float(4, n.p(), &failed);  // past the end
  EXPECT_EQ(failed, 1);

  // The flag is still 1 from the call before, so reading 0 afterwards proves that success clears
  // it.
  EXPECT_EQ(get_nth_arg(0, n.p(), ty::integer, &failed), 7);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(get_nth_arg(2, n.p(), ty::character, &failed), fontin('Z'));
  EXPECT_EQ(failed, 0);
  get_nth_arg(2, n.p(), ty::integer, &failed);
  EXPECT_EQ(failed, 1);
  get_nth_arg(1, n.p(), ty::integer, &failed);  // 2.5 is no integer
  EXPECT_EQ(failed, 1);
  // An array that is not nested is indexed straight through its elements, rows first, and integers
  // pass as booleans only when they are 0 or 1.
  EXPECT_EQ(get_nth_arg(1, ints({2, 2}, {1, 0, 1, 1}).p(), ty::boolean, &failed), 0);
  EXPECT_EQ(failed, 0);
  get_nth_arg(0, ints({}, {2}).p(), ty::boolean, &failed);
  EXPECT_EQ(failed, 1);
  get_nth_arg(0, bits({1, 1}, 0x80000000u).p(), ty::integer, &failed);  // a boolean matrix
  EXPECT_EQ(failed, 1);
  get_nth_arg(0, ints({}, {1}).p(), ty::floating, &failed);
  EXPECT_EQ(failed, 1);
}

TEST(Marshal, Builders) {
  alignas(8) uint8_t b[64];
  // The last argument is the room in bytes. Five characters need 16 + 8 = 24 with padding, so 23
  // is refused with 4.
  ASSERT_EQ(return_translated_text(b, "Hello", 23), 4);
  ASSERT_EQ(return_translated_text(b, "Hello", 24), 0);
  EXPECT_EQ(rd32(b + 4), 24u);
  EXPECT_EQ(b[8], ty::character);
  EXPECT_EQ(rd32(b + 12), 5u);
  EXPECT_EQ(b[16], fontin('H'));
  ASSERT_EQ(return_translated_text(b, "a\r\nb", 64), 0);
  EXPECT_EQ(b[17], 13);
  EXPECT_EQ(b[18], 10);
  ASSERT_EQ(return_translated_text(b, nullptr, 16), 0);
  EXPECT_EQ(rd32(b + 12), 0u);
  EXPECT_EQ(return_translated_text(b, "", 15), 4);

  EXPECT_EQ(return_raw_text(b, "abc", 16), 4);
  EXPECT_EQ(return_raw_text(b, "", 16), 0);
  EXPECT_EQ(return_raw_text(b, "abcde", 23), 4);  // its padding would not fit
  ASSERT_EQ(return_raw_text(b, "abcde", 24), 0);
  EXPECT_EQ(b[16], 'a');

  const double two[] = {1.5, -2};
  // The float builder wants more room than the result fills: two numbers take 16 + 16 = 32 bytes,
  // yet 32 is refused and 33 accepted.
  EXPECT_EQ(return_n_floats(b, two, 2, 32), 4);
  ASSERT_EQ(return_n_floats(b, two, 2, 33), 0);
  EXPECT_EQ(rd32(b + 4), 32u);
  double d;
  std::memcpy(&d, b + 24, 8);
  EXPECT_EQ(d, -2);
  // A null source gives an empty vector whatever the count says, here 5.
  ASSERT_EQ(return_n_floats(b, nullptr, 5, 17), 0);
  EXPECT_EQ(rd32(b + 12), 0u);

  // The value 7 is stored as a single one in the top bit, not as 7. A scalar has no shape words,
  // so the length is 12 + 4.
  return_boolean_scalar(b, 7);
  EXPECT_EQ(rd32(b + 4), 16u);
  EXPECT_EQ(rd32(b + 12), 0x80000000u);
  return_empty_matrix(b);
  EXPECT_EQ(rd32(b + 4), 20u);
  EXPECT_EQ(rd16(b + 10), 8);
  return_float_scalar(b, 0.25);
  EXPECT_EQ(rd32(b + 4), 20u);
}

TEST(Marshal, TextHelpers) {
  // CR LF to CR, or every CR and LF gone.
  image v = chars({6}, {65, 13, 10, 13, 66, 10});
  // Mode 0 drops an LF only where it follows a CR, so the last LF stays. The count falls from 6 to
  // 5, but the padded length remains 24.
  strip_crlf_from_charvec(v.p(), 0);
  EXPECT_EQ(rd32(v.p() + 12), 5u);
  EXPECT_EQ(std::vector<uint8_t>(v.p() + 16, v.p() + 21), (std::vector<uint8_t>{65, 13, 13, 66, 10}));
  EXPECT_EQ(rd32(v.p() + 4), 24u);
  image all = chars({6}, {65, 13, 10, 13, 66, 10});
  strip_crlf_from_charvec(all.p(), 1);
  EXPECT_EQ(rd32(all.p() + 12), 2u);

  image s = nest({chars({1}, internal("b")), chars({1}, internal("A")), chars({2}, internal("ab"))});
  sort_nested_strings(s.p());
  std::vector<std::vector<uint8_t>> order;
  for (int i = 0; i < 3; ++i) {
    // Items are reached through the offset table, so the check holds whether the sort moves the
    // offsets or the items themselves.
    const uint8_t* item = s.p() + rd32(s.p() + 16 + 4 * i);
    order.emplace_back(item + 16, item + 16 + rd32(item + 12));
  }
  EXPECT_EQ(order, (std::vector<std::vector<uint8_t>>{internal("A"), internal("ab"), internal("b")}));

  auto name = [](const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); };
  const std::vector<uint8_t> dollar_name = {ch::A, ch::dollar, 1, 2};
  struct row {
    std::string text;
    int dots, valid;
  };
  // The middle number permits dots: a dot between letters is valid only when it is 1, and a dot at
  // the end is refused even then. After the dollar code two bytes make a valid name and one does
  // not.
  const std::vector<row> names = {
      {name(internal("A1")), 0, 1},  {name({ch::delta_underbar, fontin('x')}), 0, 1},
      {name({fontin('a'), ch::underbar, fontin('b')}), 0, 1},
      {name(internal("1A")), 0, 0},  {name({ch::underbar, fontin('a')}), 0, 0},
      {name({fontin('a'), ch::dot, fontin('b')}), 0, 0},
      {name({fontin('a'), ch::dot, fontin('b')}), 1, 1},
      {name({fontin('a'), ch::dot}), 1, 0},  {"", 0, 0},
      {name(dollar_name), 0, 1},     {name({ch::A, ch::dollar, 1}), 0, 0},
  };
  for (const row& r : names) EXPECT_EQ(check_valid_name_for_symbol(r.text.c_str(), r.dots), r.valid) << r.text;

  const std::string bar(1, static_cast<char>(fontout(ch::high_minus)));
  EXPECT_STREQ(format_flt(0), "0");
  EXPECT_EQ(std::string(format_flt(-2.5)), bar + "2.5");
  EXPECT_STREQ(format_flt(1e10), "1E10");
  EXPECT_EQ(std::string(format_flt(0.00000012)), "1.2E" + bar + "7");
  EXPECT_EQ(std::string(format_flt(0.00000015)), "1.5E" + bar + "7");
  EXPECT_STREQ(format_flt(123.456), "123.456");

  char out[8];
  std::strcpy(out, "junk");
  EXPECT_STREQ(string_font_to_internal("abc", out, 1), "");
  const std::string ten = name(internal("ABCDEFGHIJ"));
  // Here the size includes the closing zero, unlike the limit of get_translated_text: size 8 keeps
  // seven letters, and size 1 above leaves an empty string.
  string_internal_to_font(ten.c_str(), out, 8);
  EXPECT_STREQ(out, "ABCDEFG");

  char msg[256];
  // A message of 300 characters is cut to 255, which with the closing zero fills the buffer
  // exactly, so callers need all 256 bytes.
  report_error(std::string(300, 'A').c_str(), msg);
  EXPECT_EQ(std::strlen(msg), 255u);
  EXPECT_EQ(static_cast<uint8_t>(msg[0]), fontin('A'));
  int32_t ai[7];
  get_quadai(ai);
  EXPECT_EQ(ai[4], 700);
  EXPECT_EQ(qmount_width(), 255);
}

}  // namespace
}  // namespace kova
