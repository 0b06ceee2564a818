// Import and export where the session shows nothing of it: the codes of
// names and type words, the SLK character table, the number rule against
// the formatted printing it stands for, the offsets of the clipboard's HTML,
// the readers at the very end of their texts, and the files of ⎕EXPORT.
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/clear.h"
#include "core/frame.h"
#include "files/csv.h"
#include "files/html_text.h"
#include "files/interchange.h"
#include "files/slk.h"
#include "host/charset.h"
#include "host/charset_codes.h"

namespace kova {
namespace {

using bytes = std::vector<uint8_t>;

// Each byte goes through fontin on its own, so the argument must hold one byte per character; a
// UTF-8 sequence would come out as several characters.
bytes internal(const std::string& ascii) {
  bytes b;
  for (char c : ascii) b.push_back(fontin(static_cast<uint8_t>(c)));
  return b;
}

// Array images built by hand.
bytes char_vector(const std::string& ascii) {
  const bytes chars = internal(ascii);
  bytes b(ix::char_vector_length(chars.size()), 0);
  ix::put_char_vector(b.data(), chars.data(), chars.size());
  return b;
}
// The image holds its own length at 4, four times the rank (so 4 for a vector), the element count
// as the shape, and the data from offset 16. The size comes from the block, so it is written only
// once the block exists.
bytes integer_vector(const std::vector<int32_t>& v) {
  bytes b(array_block_length(4, 4 * v.size()), 0);
  wr32(b.data() + 4, static_cast<uint32_t>(b.size()));
  b[arr::type] = ty::integer;
  wr16(b.data() + arr::rank4, 4);
  wr32(b.data() + arr::shape, static_cast<uint32_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) wr32(b.data() + 16 + 4 * i, static_cast<uint32_t>(v[i]));
  return b;
}

// A text with the two zero bytes after it, in a buffer of just that size.
struct text_buffer {
  // The vector is exactly the text and its two zero bytes, so a reader that goes further leaves
  // the allocation, where a memory checker can notice it. length() leaves the zero bytes out.
  std::vector<char> data;
  explicit text_buffer(const std::string& t) : data(t.begin(), t.end()) { data.insert(data.end(), 2, 0); }
  uint64_t length() const { return data.size() - 2; }
};

// Without a workspace this serves only arrays that need no display of sub-arrays. A failed
// conversion is reported with its message, and a text that was never set comes back as an empty
// string.
std::string exported(const bytes& array, int code, ws* w = nullptr) {
  interchange_text text;
  uint64_t length = 0;
  char message[conv::message_size] = {};
  EXPECT_EQ(convert_export(array.data(), code, text, length, message, w), 0) << message;
  return text ? std::string(text.get(), length) : std::string();
}

// The characters of an imported character vector (internal set), or a note of the failure.
bytes imported_chars(int code, const std::string& text) {
  // The failure note is the word "failed" as ordinary characters. No expected value in these tests
  // spells it, so a refused import shows up as a mismatch in the caller's comparison.
  const text_buffer t(text);
  array_image image;
  char message[conv::message_size] = {};
  if (convert_import(t.data.data(), t.length(), code, image, message) != 0) return internal("failed");
  EXPECT_EQ(sub_type(image.get()), ty::character);
  const uint8_t* d = sub_data(image.get());
  return bytes(d, d + sub_count(image.get()));
}

TEST(ConversionType, NamesAndTypeWords) {
  struct row {
    const char* name;
    const char* type;
    int code;
  };
  // The extension is what follows the last dot of the last path part, in either case: "a.b.slk" is
  // SLK, while "dir.csv/file" has none. A type word overrides the extension, so "a.csv" with "Tsv"
  // is TSV, and an unknown word gives -1 even when the extension alone would do.
  const row rows[] = {
      {"DATA.CSV", "", conv::csv},       {"data.Html", "", conv::html},  {"data.utf-8", "", conv::utf8},
      {"data.txt", "slk", conv::slk},    {"data.", "", -1},              {"data", "", -1},
      {"data.abcdefghi", "", -1},        {"data.xml", "", conv::xml},    {"a.htm", "", conv::html},
      {"a.TsV", "", conv::tsv},          {"a.utf16", "", conv::utf16},   {"a.UTF-16", "", conv::utf16},
      {"a.utf8", "", conv::utf8},        {"a.txt", "", conv::text},      {"dir.csv/file", "", -1},
      {"a.b.slk", "", conv::slk},        {"a.csv", "Tsv", conv::tsv},    {"a.csv", "utf-16le", -1},
      {"a.csv", "abcdefghi", -1},        {"x", "HTML", conv::html},
  };
  for (const row& r : rows) {
    const bytes n = internal(r.name), t = internal(r.type);
    // An empty type word is passed as a null pointer with length 0, which stands for no word given
    // and lets the extension decide.
    EXPECT_EQ(figure_conversion_type(n.data(), static_cast<int>(n.size()), t.empty() ? nullptr : t.data(),
                                     static_cast<int>(t.size())),
              r.code)
        << r.name << " " << r.type;
  }
  EXPECT_EQ(figure_conversion_type(nullptr, -1, nullptr, 0), -1);
}

// The table as its rules give it, entry by entry.
TEST(SlkTable, EveryEntryAsTheRulesGiveIt) {
  struct accented {
    char16_t letter;
    const char* text;
  };
  const accented accents[] = {
      {u'À', "AA"}, {u'Ã', "DA"}, {u'Õ', "DO"}, {u'Ä', "HA"}, {u'Å', "JA"}, {u'Ç', "KC"}, {u'É', "BE"},
      {u'È', "AE"}, {u'Í', "BI"}, {u'Ñ', "DN"}, {u'Ö', "HO"}, {u'Ü', "HU"}, {u'á', "Ba"}, {u'à', "Aa"},
      {u'â', "Ca"}, {u'ä', "Ha"}, {u'ã', "Da"}, {u'å', "Ja"}, {u'ç', "Kc"}, {u'é', "Be"}, {u'è', "Ae"},
      {u'ê', "Ce"}, {u'ë', "He"}, {u'í', "Bi"}, {u'ì', "Ai"}, {u'î', "Ci"}, {u'ï', "Hi"}, {u'ñ', "Dn"},
      {u'ó', "Bo"}, {u'ò', "Ao"}, {u'ô', "Co"}, {u'ö', "Ho"}, {u'õ', "Do"}, {u'ú', "Bu"}, {u'ù', "Au"},
      {u'û', "Cu"}, {u'ü', "Hu"}, {u'ÿ', "Hy"}, {u'¨', "H "},  {u'Œ', "j"},  {u'œ', "z"},  {u'Æ', "a"},
      {u'æ', "q"},  {u'Ø', "i"},  {u'ø', "y"},  {u'¿', "?"},  {u'¡', "!"},  {u'ß', "{"},  {u'£', "#"},
  };
  int singles = 0, none = 0;
  for (int c = 0; c < 256; ++c) {
    const uint8_t code = static_cast<uint8_t>(c);
    const uint8_t font = fontout(code);
    const char16_t u = unicode_table[c];
    // The rules run in order and a later one replaces the text of an earlier one, except the
    // accents, which apply only to a code that has no text yet. Moving a rule can therefore change
    // the expected table.
    std::string want;
    bool has = true;
    if (font == ';') want = ";;";
    else if (font >= ' ' && font <= '~') want = std::string(1, static_cast<char>(font));
    else has = false;
    if (code == ch::high_minus) want = "-", has = true;
    if (code == 10 || code == 138) want = "\x1b :", has = true;
    if (code == 13) want = "\x1b =\x1b :", has = true;
    if (code == 141) want = "\x1b =", has = true;
    for (const accented& a : accents)
      if (u == a.letter && !has) want = std::string("\x1bN") + a.text, has = true;
    // The two characters after the escape carry the halves of a byte in their low four bits: '/'
    // is 0x2F and '7' is 0x37, which makes F7, the Latin-1 code of the division sign. In the same
    // way "-7" makes D7, the multiplication sign.
    if (u == u'÷') want = "\x1b/7", has = true;
    if (u == u'×') want = "\x1b-7", has = true;
    if (u == u'€') want = "\x1b(0", has = true;
    if (!has) {
      EXPECT_EQ(slk_table[c], nullptr) << c;
      ++none;
      continue;
    }
    ASSERT_NE(slk_table[c], nullptr) << c;
    EXPECT_EQ(std::string(slk_table[c]), want) << c;
    if (want.size() == 1) ++singles;
  }
  EXPECT_EQ(singles, 95);  // printable ASCII but the semicolon, and the high minus as "-"
  // The other 152 codes have a text: the 95 single characters, the 49 accents of the list, the
  // doubled semicolon, the four line-end codes 10, 13, 138 and 141, and the three signs set last.
  EXPECT_EQ(none, 104);
}

TEST(SlkTable, EscapesReadBackAsTheirCharacters) {
  for (int c = 0; c < 256; ++c) {
    const char* e = slk_table[c];
    if (e == nullptr || e[0] != '\x1b') continue;
    const auto* p = reinterpret_cast<const uint8_t*>(e);
    const uint8_t* end = p + std::strlen(e);
    // The reader moves p past what it took. Code 13 is written as two escapes and 141 as the first
    // of them alone, so the reader has to look beyond the first escape to tell them apart; the
    // check that p reached the end proves that the pair was taken as one character.
    const uint8_t got = slk_read_char(p, end);
    // LF and the internal line feed 138 share a text: the lower code reads back.
    EXPECT_EQ(got, c == 138 ? 10 : c) << c;
    EXPECT_EQ(p, end) << c;
  }
  // An unknown escape is a question mark and three bytes, never past the value.
  const uint8_t text[] = {27, 'N'};
  const uint8_t* p = text;
  EXPECT_EQ(slk_read_char(p, text + 2), ch::query);
  EXPECT_EQ(p, text + 2);
}

// The rule is "%.10f" or "%.10E" made short; the fast conversions must give
// exactly what the formatted printing gives.
std::string printed(double v) {
  const double a = std::fabs(v);
  char text[512];
  // Both limits belong to the fixed form: 1e9 prints as 1000000000, but 1e9 + 1 as 1.000000001E9.
  // Zero is excluded from the lower limit, or it would take an exponent.
  if (a > 1e9 || (a < 1e-6 && a != 0)) {
    std::snprintf(text, sizeof text, "%.10E", v);
    std::string s = text;
    const size_t e = s.find('E');
    std::string m = s.substr(0, e), x = s.substr(e + 1);
    while (m.back() == '0') m.pop_back();
    if (m.back() == '.') m.pop_back();
    const bool negative = x[0] == '-';
    // The formatted exponent has a sign and at least two digits. The sign is cut off and put back
    // only when negative, and the last digit is kept: 9.9e-7 gives "9.9000000000E-07" and ends as
    // 9.9E-7.
    x = x.substr(1);
    while (x.size() > 1 && x[0] == '0') x.erase(0, 1);
    return m + "E" + (negative ? "-" : "") + x;
  }
  // Ten decimals mean there is always a point, so stripping zeros stops there at the latest and
  // cannot eat those of the whole part: "1000000000.0000000000" loses its decimals, then the
  // point.
  std::snprintf(text, sizeof text, "%.10f", v);
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

TEST(NumberRule, AsTheFormattedPrintingGivesIt) {
  // These lie on and around the two limits, and add thirds, halfway-looking decimals, the smallest
  // subnormal, negative zero and whole numbers too large for 32 bits.
  const double cases[] = {0,        1,      -2,        1.5,       -0.25,        1e9,         1e9 + 1,
                          3e10,     1e-6,   9.9e-7,    1.0 / 3,   2.0 / 3,      123456.789,  262144.1,
                          0.1 + 0.2, 1e300, -1.5e-300, 2147483647, -2147483648.0, 0.00001234, 999999999.99999999,
                          5e-324,   -0.0,   4503599627370497.0, 0.05, 0.15, 1234.56785};
  char out[ix::number_room];
  for (double v : cases) EXPECT_EQ(std::string(out, ix::format_number(v, out)), printed(v)) << v;
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> mantissa(-10, 10);
  std::uniform_int_distribution<int> exponent(-9, 12);
  for (int k = 0; k < 200000; ++k) {
    // Exponents from -9 to 12 carry the values across both limits, so the fixed and the exponent
    // form are both drawn. The seed is constant, so a failure comes back on the next run with the
    // same library.
    const double v = mantissa(random) * std::pow(10.0, exponent(random));
    // Small values round to zero here, and small negative ones to negative zero, whose sign must
    // survive as "-0".
    const double rounded = std::round(v * 1000) / 1000;  // many with few decimals
    for (double x : {v, rounded}) ASSERT_EQ(std::string(out, ix::format_number(x, out)), printed(x)) << x;
  }
  // Integers follow the same limit: 1000000001 prints as 1.000000001E9. An exponent form with ten
  // decimals holds all the digits of an int32_t, and INT32_MIN is included because it has no
  // positive counterpart in that type.
  const int32_t integers[] = {0, 7, -7, 1000000000, -1000000000, 1000000001, INT32_MAX, INT32_MIN};
  for (int32_t v : integers) EXPECT_EQ(std::string(out, ix::format_integer(v, out)), printed(v)) << v;
}

TEST(NumberRule, OnlyDecimalNumbersAreRead) {
  struct row {
    const char* text;
    bool number;
    double value;
    size_t used;
  };
  // Reading stops at the first byte that cannot continue the number: "-12," uses 3 bytes, and "1e"
  // uses 1 because an exponent without digits is left alone. Hexadecimal is not known, so "0x10"
  // is the number 0. Underflow reads as 0, but overflow is refused.
  const row rows[] = {
      {"12", true, 12, 2},          {"-12,", true, -12, 3},       {"+7", true, 7, 2},
      {"1.5e3x", true, 1500, 5},    {"1e", true, 1, 1},           {"1e+", true, 1, 1},
      {".5", true, 0.5, 2},         {"5.", true, 5, 2},           {"1E-400", true, 0, 6},
      {"1234567890123", true, 1234567890123.0, 13},               {"0x10", true, 0, 1},
      {"inf", false, 0, 0},         {"nan", false, 0, 0},         {"1E400", false, 0, 0},
      {"-", false, 0, 0},           {".", false, 0, 0},           {"e5", false, 0, 0},
  };
  for (const row& r : rows) {
    const std::string s = r.text;
    const auto* p = reinterpret_cast<const uint8_t*>(s.c_str());
    const uint8_t* q = p;
    double v = -99;
    EXPECT_EQ(ix::read_decimal(q, v), r.number) << r.text;
    if (!r.number) {
      // A refusal must leave the pointer where it was, so that the caller can read the same bytes
      // as text.
      EXPECT_EQ(q, p) << r.text;
      continue;
    }
    EXPECT_EQ(v, r.value) << r.text;
    EXPECT_EQ(static_cast<size_t>(q - p), r.used) << r.text;
  }
}

// The offsets of the clipboard's HTML point where they say.
TEST(Html, ClipboardOffsets) {
  const std::string t = exported(char_vector("a<b"), conv::html_clip);
  auto field = [&](const char* name) {
    const size_t at = t.find(name);
    EXPECT_NE(at, std::string::npos) << name;
    // Each offset is eight decimal digits right after its name and counts from the first byte of
    // the whole text, header included, so it can index t directly. EndHTML is one past the last
    // byte, while EndFragment points at the start of its marker.
    return static_cast<size_t>(std::stoul(t.substr(at + std::strlen(name), 8)));
  };
  EXPECT_EQ(t.substr(field("StartHTML:"), 6), "<html>");
  EXPECT_EQ(field("EndHTML:"), t.size());
  EXPECT_EQ(t.substr(field("StartFragment:"), 21), "<!--StartFragment -->");
  EXPECT_EQ(t.substr(field("EndFragment:"), 18), "<!--EndFragment-->");
  EXPECT_EQ(t.substr(0, 12), "Version:0.9\n");
  EXPECT_NE(t.find("<!--StartFragment -->\n<P>a&lt;b</P>\n<!--EndFragment-->\n</body>\n</html>"), std::string::npos);
  EXPECT_EQ(t.substr(t.size() - 7), "</html>");
}

// Sub-arrays need the workspace that can display them.
TEST(Export, SubArraysNeedTheWorkspace) {
  const bytes inner = integer_vector({1, 2});
  // Twelve bytes of header, four of shape and four for the item's offset make 20, which is also
  // the offset where the item begins. The total length is known only after the item is appended,
  // so it is written last.
  bytes nested(20, 0);
  wr32(nested.data() + 4, 0);
  nested[arr::type] = ty::nested;
  wr16(nested.data() + arr::rank4, 4);
  wr32(nested.data() + arr::shape, 1);
  wr32(nested.data() + 16, 20);
  nested.insert(nested.end(), inner.begin(), inner.end());
  wr32(nested.data() + 4, static_cast<uint32_t>(nested.size()));
  interchange_text text;
  uint64_t length = 0;
  char message[conv::message_size] = {};
  EXPECT_EQ(convert_export(nested.data(), conv::csv, text, length, message, nullptr), conv::file_io);
  // Messages are zero-terminated and in the internal character set, so they are converted before
  // being compared with the UTF-8 literal.
  EXPECT_EQ(internal_to_utf8(std::span<const uint8_t>(reinterpret_cast<uint8_t*>(message), std::strlen(message))),
            "Could not create text form of array - valid only for local APL task");
  ws_context ctx(1u << 18);
  clear_ws(ctx.block());
  EXPECT_EQ(exported(nested, conv::csv, ctx.block()), "\"1 2\"\r\n");
  EXPECT_EQ(exported(integer_vector({1, -2}), conv::text, ctx.block()), "1 -2\n");
}

// Arrays the cell formats cannot hold, with the format named.
TEST(Export, RefusedArrays) {
  bytes objects = integer_vector({1});
  objects[arr::type] = ty::object_ref;
  bytes cube = integer_vector({1});
  // Eight bytes put in at the shape make room for two more dimensions and move the data from
  // offset 16 to 24. With the shape 1 1 1 the count stays 1, so only the rank can be the reason
  // for refusal.
  cube.insert(cube.begin() + arr::shape, 8, 0);
  wr16(cube.data() + arr::rank4, 12);
  wr32(cube.data() + arr::shape, 1);
  wr32(cube.data() + arr::shape + 4, 1);
  wr32(cube.data() + arr::shape + 8, 1);
  wr32(cube.data() + 4, static_cast<uint32_t>(cube.size()));
  struct row {
    const bytes* array;
    int code;
    int error;
    const char* text;
  };
  // TSV is refused in the name of CSV and the clipboard form in the name of HTML. XML gives
  // another error code and leaves the message empty.
  const row rows[] = {
      {&objects, conv::csv, conv::domain, "CSV format cannot represent arrays of this type"},
      {&objects, conv::slk, conv::domain, "SLK format cannot represent arrays of this type"},
      {&objects, conv::html, conv::domain, "HTML format cannot represent arrays of this type"},
      {&cube, conv::tsv, conv::rank, "CSV format cannot represent arrays of more than 2 dimensions"},
      {&cube, conv::html_clip, conv::rank, "HTML format cannot represent arrays of more than 2 dimensions"},
      {&cube, conv::xml, conv::nonce, ""},
  };
  for (const row& r : rows) {
    interchange_text text;
    uint64_t length = 0;
    char message[conv::message_size] = {};
    EXPECT_EQ(convert_export(r.array->data(), r.code, text, length, message, nullptr), r.error) << r.text;
    EXPECT_EQ(internal_to_utf8(std::span<const uint8_t>(reinterpret_cast<uint8_t*>(message), std::strlen(message))),
              r.text);
    EXPECT_FALSE(text);
  }
}

// The readers at the end of their texts: the length and the zero bytes after it.
TEST(TextReader, EndsOfTexts) {
  const uint8_t q = ch::query;
  // Explicit lengths keep the zero bytes inside the literals. Without a byte order mark the units
  // are read low byte first, an odd last byte becomes a question mark, and a zero unit ends the
  // text even when more follows.
  EXPECT_EQ(imported_chars(conv::utf16, std::string("a\0b", 3)), (bytes{fontin('a'), q}));
  EXPECT_EQ(imported_chars(conv::utf16, std::string("\xff\xfe", 2)), bytes{});
  EXPECT_EQ(imported_chars(conv::utf16, std::string("\xff", 1)), bytes{q});
  EXPECT_EQ(imported_chars(conv::utf16, std::string("a\0\0\0b\0", 6)), bytes{fontin('a')});
  EXPECT_EQ(imported_chars(conv::utf8, "\xc3"), bytes{q});
  EXPECT_EQ(imported_chars(conv::utf8, "\xe2\x8d"), bytes{q});
  EXPECT_EQ(imported_chars(conv::utf8, "\xe2\x8d\xb4"), bytes{ch::rho});
  EXPECT_EQ(imported_chars(conv::utf8, "\xe2\x41"), (bytes{q, fontin('A')}));
  EXPECT_EQ(imported_chars(conv::text, ""), bytes{});
  // A CR LF pair becomes one 13, a lone CR also 13, and a lone LF stays 10. The text splits into
  // CR LF, CR, CR LF and LF, giving 13 13 13 10.
  EXPECT_EQ(imported_chars(conv::text, "\r\n\r\r\n\n"), (bytes{13, 13, 13, 10}));
}

TEST(SlkReader, EndsOfTexts) {
  // A value cut by the end of the text, an escape at its very end.
  struct row {
    const char* text;
    int code;
    const char* value;  // the one cell's characters (ASCII), or null for the number 1
  };
  const row rows[] = {
      {"C;Y1;X1;K\"ab", 0, "\"ab"}, {"C;Y1;X1;K\x1b", 0, "?"}, {"C;Y1;X1;K\x1bN", 0, "?"},
      {"C;Y1;X1;K1;", 0, nullptr},  {"C;Y1;X1;K", 0, ""},       {"C;", conv::data_damaged, nullptr},
  };
  for (const row& r : rows) {
    const text_buffer b(r.text);
    array_image image;
    char message[conv::message_size] = {};
    // No length is passed, so the zero bytes after the text are all that tells the reader where to
    // stop.
    ASSERT_EQ(slk_to_array(b.data.data(), image, message), r.code) << r.text;
    if (r.code != 0) continue;
    const uint8_t* a = image.get();
    ASSERT_EQ(sub_count(a), 1u) << r.text;
    if (r.value == nullptr) {
      EXPECT_EQ(sub_type(a), ty::integer) << r.text;
      continue;
    }
    // A text cell comes back as an item of a nested array, even when it is empty, whereas a lone
    // number gives a simple integer array.
    ASSERT_EQ(sub_type(a), ty::nested) << r.text;
    const uint8_t* item = sub_item(a, 0);
    EXPECT_EQ(bytes(sub_data(item), sub_data(item) + sub_count(item)), internal(r.value)) << r.text;
  }
}

// An export goes to a new file that takes the target's place: an existing
// file is replaced whole, a failure leaves nothing behind.
struct ExportFileTest : ::testing::Test {
  void SetUp() override {
    char templ[] = "/tmp/kova_export_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir = templ;
  }
  void TearDown() override { { std::error_code ignored; std::filesystem::remove_all(dir, ignored); } }
  // Hidden names are counted too, so a temporary file left behind under a dotted name would show.
  // Links and folders count as entries, and -1 means that the count could not be read.
  int files() const {
    int n = 0;
    for (const std::string& s : {std::string("ls -A '") + dir + "' | wc -l"}) {
      FILE* p = popen(s.c_str(), "r");
      if (fscanf(p, "%d", &n) != 1) n = -1;
      pclose(p);
    }
    return n;
  }
  // The null type word leaves the format to the extension of the name.
  int export_to(const std::string& name, const bytes& array, char* message) {
    const bytes n = internal(dir + "/" + name);
    return quad_export(array.data(), n.data(), static_cast<int>(n.size()), nullptr, 0, message, nullptr);
  }
  std::string dir;
};

TEST_F(ExportFileTest, ReplacesTheTargetWhole) {
  { std::ofstream(dir + "/a.csv") << std::string(1000, 'x'); }
  char message[conv::message_size] = {};
  ASSERT_EQ(export_to("a.csv", integer_vector({1, -2}), message), 0);
  std::ifstream in(dir + "/a.csv", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "1,-2\r\n");
  struct stat st;
  ASSERT_EQ(::stat((dir + "/a.csv").c_str(), &st), 0);
  // The mode is that of the newly made file, not of the one it replaced, which the stream created
  // with the default permissions. The count of 1 shows that no temporary file stayed.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(files(), 1);
}

TEST_F(ExportFileTest, ALinkKeepsNamingTheFile) {
  { std::ofstream(dir + "/real.csv") << "old"; }
  ASSERT_EQ(::symlink("real.csv", (dir + "/link.csv").c_str()), 0);
  char message[conv::message_size] = {};
  ASSERT_EQ(export_to("link.csv", integer_vector({3}), message), 0);
  std::ifstream in(dir + "/real.csv", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "3\r\n");
  struct stat st;
  // lstat looks at the link itself: had the new file been put in place of the link name, a regular
  // file would stand here and real.csv would still hold "old".
  ASSERT_EQ(::lstat((dir + "/link.csv").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(files(), 2);
}

TEST_F(ExportFileTest, AFailureLeavesNoFileBehind) {
  // A folder under the target's name cannot be replaced by a file, so the export fails at its
  // target. The one entry counted afterwards is that folder.
  ASSERT_EQ(::mkdir((dir + "/b.csv").c_str(), 0700), 0);
  char message[conv::message_size] = {};
  EXPECT_EQ(export_to("b.csv", integer_vector({1}), message), conv::file_io);
  EXPECT_EQ(files(), 1);
  EXPECT_EQ(export_to("missing/c.csv", integer_vector({1}), message), conv::file_io);
  EXPECT_EQ(files(), 1);
}

}  // namespace
}  // namespace kova
