// The native conversion codes and the conversions between file bytes and
// element data.
#include "files/native_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/primitives.h"
#include "core/workspace.h"
#include "host/charset.h"

namespace kova {
namespace {

// Rows are compared by position as well as by content, so a reordered table fails here even when
// the same codes are present. Each row is a code, an element type and the width of one element in
// bits; {163, 7, 16} is a 16-bit element read into type 7.
TEST(NativeCodes, TheTableRowByRow) {
  const native_code expected[] = {
      {0, 11, 8},    {1, 5, 1},     {2, 7, 32},     {3, 9, 64},     {4, 11, 8},     {5, 11, 16},
      {8, 11, 8},    {-2, 7, 32},   {-3, 9, 64},    {-5, 11, 16},   {11, 5, 1},     {82, 11, 8},
      {162, 11, 16}, {163, 7, 16},  {323, 7, 32},   {645, 9, 64},   {-162, 11, 16}, {-163, 7, 16},
      {-323, 7, 32}, {-645, 9, 64}, {6, 9, 32},     {325, 9, 32},   {-6, 9, 32},    {-325, 9, 32},
  };
  // The one row beyond the expected ones is the closing row of zeros checked below.
  ASSERT_EQ(std::size(_sfnread_codes), std::size(expected) + 1);
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(_sfnread_codes[i].code, expected[i].code);
    EXPECT_EQ(_sfnread_codes[i].type, expected[i].type);
    EXPECT_EQ(_sfnread_codes[i].bits, expected[i].bits);
    // The addresses are compared, not the contents: the lookup must return the table's own row,
    // and a code entered twice would fail at its second row.
    EXPECT_EQ(find_native_code(expected[i].code), &_sfnread_codes[i]);
  }
  const native_code& end = _sfnread_codes[std::size(expected)];
  // The OR is zero only when all three fields are zero.
  EXPECT_EQ(end.code | end.type | end.bits, 0);
  // 65536 + 2 has the low 16 bits of code 2, so a lookup that compared only 16 bits would wrongly
  // find a row. -1, -4 and -8 are refused although 1, 4 and 8 exist: a negative form is there only
  // for codes with a row of their own.
  for (int32_t unknown : {7, -1, -4, -8, 9, 10, 12, 81, 164, 324, 646, 65536 + 2})
    EXPECT_EQ(find_native_code(unknown), nullptr) << unknown;
}

// Bytes of a file read back as elements.
struct read_case {
  int32_t code;
  std::vector<uint8_t> file;
  // Counts elements, not bytes: with code 1 a count of 3 takes three bits of a single file byte.
  uint32_t count;
  std::vector<uint8_t> data;  // the element data expected
};

// The bytes are in the host's order, so the expected element data matches what the conversion
// leaves in memory on the same machine.
std::vector<uint8_t> bytes_of(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  return {b, b + n};
}
template <typename T>
std::vector<uint8_t> elements(std::initializer_list<T> values) {
  std::vector<uint8_t> out;
  for (T v : values) {
    const auto b = bytes_of(&v, sizeof v);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}
// Goes through the character set's own mapping, so the character cases do not depend on particular
// internal code numbers.
uint8_t internal(char32_t point) { return unicode_to_internal(point).value(); }

TEST(NativeRead, ConvertsInPlace) {
  const uint32_t word_101 = 0xA0000000u;      // 1 0 1 in the top bits
  const uint32_t word_10100000 = 0xA0000000u;  // a whole byte: the same bits
  const float half = 0.5f;
  const read_case cases[] = {
      {163, {0xFF, 0xFF, 0x02, 0x00}, 2, elements<int32_t>({-1, 2})},
      {-163, {0xFF, 0xFE, 0x00, 0x02}, 2, elements<int32_t>({-2, 2})},
      {1, {0xA7}, 3, elements<uint32_t>({word_101})},  // bits past the count are cleared
      {11, {0xA0}, 8, elements<uint32_t>({word_10100000})},
      {1, {0x80, 0, 0, 0, 0x01}, 40, elements<uint32_t>({0x80000000u, 0x01000000u})},
      {6, bytes_of(&half, 4), 1, elements<double>({0.5})},
      {-6, {0x3F, 0x00, 0x00, 0x00}, 1, elements<double>({0.5})},
      {-2, {0x00, 0x00, 0x01, 0x02}, 1, elements<int32_t>({258})},
      {-3, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}, 1, elements<double>({1.0})},
      {5, {0x61, 0x00, 0xE4, 0x00}, 2, {internal(U'a'), internal(U'ä')}},
      {-5, {0x23, 0x74}, 1, {internal(U'⍴')}},
      {2, {0x05, 0, 0, 0}, 1, elements<int32_t>({5})},
  };
  for (const read_case& c : cases) {
    SCOPED_TRACE(c.code);
    // The area must be larger than the file bytes because elements can widen in place: two 16-bit
    // values take 4 bytes and become 8. The 0xCC filling shows up bytes that are not written. For
    // code 1 the file byte 0xA7 is 1010 0111; a count of 3 keeps 101, and the other 29 bits of the
    // word must come out zero.
    std::vector<uint8_t> area(64, 0xCC);
    std::memcpy(area.data(), c.file.data(), c.file.size());
    convert_read(*find_native_code(c.code), area.data(), c.count);
    EXPECT_EQ(std::vector<uint8_t>(area.begin(), area.begin() + c.data.size()), c.data);
  }
}

// Element data converted to file bytes, whole in one staging area.
struct write_case {
  int32_t code;
  uint8_t source_type;
  std::vector<uint8_t> source;
  // Number of elements to write, which can exceed those stored: the progression case stores only
  // its start, 7, and a count of 2 writes 7 and 8.
  uint64_t count;
  std::vector<uint8_t> file;  // empty: refused
};

// Calls convert_data until nothing remains, collecting the chunks in out. The loop ends only
// because convert_data lowers remaining itself; the total count is passed unchanged beside it. A
// refusal returns at once with the code's result.
int convert_all(const write_case& c, std::vector<uint8_t>& out, uint64_t room) {
  const native_code& code = *find_native_code(c.code);
  std::vector<uint8_t> staging(room);
  uint64_t remaining = c.count;
  bool first = true;
  while (remaining > 0) {
    uint64_t produced = 0;
    const int r = convert_data(c.code, c.source_type, c.source.data(), c.count, remaining,
                               static_cast<uint8_t>(code.type), code.bits, staging.data(), room, produced, first);
    if (r != 0) return r;
    // Negative codes are converted like positive ones and then have the bytes of each element
    // reversed, chunk by chunk before the bytes are collected. 258 under code -163 is staged as 02
    // 01 and leaves as 01 02.
    if (c.code < 0) reverse_elements(code.bits, staging.data(), produced);
    out.insert(out.end(), staging.begin(), staging.begin() + produced);
    first = false;
  }
  return 0;
}

// Values are judged by whether the code can hold them exactly or in range, not by their source
// type: 3.0 goes into code 2 but 3.5 does not, and 1.0 is a valid boolean but 0.5 is not. For code
// 8 the output length depends on the characters: three of them give 1 + 2 + 3 = 6 bytes.
TEST(NativeWrite, ConvertsAndRefuses) {
  const uint32_t bits_101 = 0xA0000000u;
  const write_case cases[] = {
      {1, ty::boolean, elements<uint32_t>({bits_101}), 3, {0xA0}},
      {1, ty::integer, elements<int32_t>({1, 0, 1}), 3, {0xA0}},
      {1, ty::integer, elements<int32_t>({2}), 1, {}},
      {1, ty::floating, elements<double>({0.5}), 1, {}},
      {1, ty::floating, elements<double>({1.0, 0.0}), 2, {0x80}},
      {163, ty::integer, elements<int32_t>({-1, 32767, -32768}), 3, {0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x80}},
      {163, ty::integer, elements<int32_t>({70000}), 1, {}},
      {-163, ty::integer, elements<int32_t>({258}), 1, {0x01, 0x02}},
      {2, ty::floating, elements<double>({3.0}), 1, {3, 0, 0, 0}},
      {2, ty::floating, elements<double>({3.5}), 1, {}},
      {2, ty::boolean, elements<uint32_t>({0x40000000u}), 2, {0, 0, 0, 0, 1, 0, 0, 0}},
      {2, ty::progression, elements<int32_t>({7}), 2, {7, 0, 0, 0, 8, 0, 0, 0}},
      {2, ty::character, {65}, 1, {}},
      {-3, ty::integer, elements<int32_t>({1}), 1, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
      {-6, ty::floating, elements<double>({0.5}), 1, {0x3F, 0, 0, 0}},
      {6, ty::floating, elements<double>({1e39}), 1, {}},
      {6, ty::floating, elements<double>({-1e39}), 1, {}},
      {8, ty::character, {internal(U'a'), internal(U'ä'), internal(U'⍴')}, 3,
       {0x61, 0xC3, 0xA4, 0xE2, 0x8D, 0xB4}},
      {5, ty::character, {internal(U'⍴')}, 1, {0x74, 0x23}},
      {-5, ty::character, {internal(U'⍴')}, 1, {0x23, 0x74}},
      {5, ty::integer, elements<int32_t>({65}), 1, {}},
  };
  for (const write_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " type " << int{c.source_type});
    std::vector<uint8_t> out;
    const int r = convert_all(c, out, 1024);
    // An empty file stands for a refusal, so a successful conversion that yields no bytes cannot
    // be expressed as a case.
    if (c.file.empty()) {
      EXPECT_EQ(r, 12);
    } else {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(out, c.file);
    }
  }
  // The accepted side of the 1e39 refusals above: a 32-bit float reaches about 3.4e38, so 1e38
  // still fits and yields its 4 bytes.
  const native_code& f6 = *find_native_code(6);
  const std::vector<uint8_t> limit = elements<double>({1e38});
  uint64_t remaining = 1, produced = 0;
  uint8_t staging[16];
  EXPECT_EQ(convert_data(6, ty::floating, limit.data(), 1, remaining, 9, f6.bits, staging, 16, produced, true), 0);
  EXPECT_EQ(produced, 4u);
}

// A value the code cannot hold is refused on the first call even when it
// lies past the first staging area, and small staging areas give the same
// bytes as one large one.
TEST(NativeWrite, ChunksAndLateRefusal) {
  std::vector<int32_t> values(5000);
  // The subtraction wraps in size_t for small i, and the cast brings it back to a negative number.
  // The values run from -17000 to 4999 × 7 - 17000 = 17993, all within 16 bits.
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int32_t>(i * 7 - 17000);
  write_case c{163, ty::integer, bytes_of(values.data(), 4 * values.size()), values.size(), {}};
  std::vector<uint8_t> whole, chunked;
  ASSERT_EQ(convert_all(c, whole, 1 << 16), 0);
  // The result is 10000 bytes, so 1000 bytes of staging need at least ten calls, while the larger
  // area takes it in one.
  ASSERT_EQ(convert_all(c, chunked, 1000), 0);
  EXPECT_EQ(whole, chunked);
  EXPECT_EQ(whole.size(), 2 * values.size());

  // The staging area holds 500 of the 5000 values, so refusing the last one on the first call
  // requires a check of the whole source before any chunk is handed out.
  values.back() = 70000;
  c.source = bytes_of(values.data(), 4 * values.size());
  std::vector<uint8_t> none;
  const native_code& code = *find_native_code(163);
  std::vector<uint8_t> staging(1000);
  uint64_t remaining = values.size(), produced = 0;
  EXPECT_EQ(convert_data(163, ty::integer, c.source.data(), values.size(), remaining, 7, code.bits, staging.data(),
                         staging.size(), produced, true),
            12);
  // A refused call must not count any element as done.
  EXPECT_EQ(remaining, values.size());

  // Booleans to code 3 from integers in chunks: the concatenation is one conversion.
  std::vector<uint32_t> words(40);
  for (size_t i = 0; i < words.size(); ++i) words[i] = 0x9E3779B9u * static_cast<uint32_t>(i + 1);
  // The count is 32 × 40 - 5 = 1275, so the last word is used only in part.
  write_case b{3, ty::boolean, bytes_of(words.data(), 4 * words.size()), 32 * words.size() - 5, {}};
  std::vector<uint8_t> b_whole, b_chunked;
  ASSERT_EQ(convert_all(b, b_whole, 1 << 16), 0);
  // 1000 bytes have room for 125 doubles, which is three words and 29 bits: a full chunk ends
  // inside a boolean word, and the next call has to go on from that bit.
  ASSERT_EQ(convert_all(b, b_chunked, 1000), 0);
  EXPECT_EQ(b_whole, b_chunked);
  EXPECT_EQ(b_whole.size(), 8 * b.count);
}

}  // namespace
}  // namespace kova
