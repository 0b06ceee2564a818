#include "host/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/charset.h"

namespace {

using namespace kova;

// Display-font text of UTF-8 (the characters must be in the set).
std::string font(const std::string& utf8) {
  std::string s;
  for (uint8_t k : utf8_to_internal(utf8).text) s += static_cast<char>(fontout(k));
  return s;
}

// A message buffer's internal characters back in the display font.
std::string shown(const char* message) {
  std::string s;
  for (const char* p = message; *p; ++p) s += static_cast<char>(fontout(static_cast<uint8_t>(*p)));
  return s;
}

struct search {
  char message[256] = {};  // before the handle: opening it writes here
  regex_handle* h;
  explicit search(const std::string& pattern, int flags = 0) : h(regex_open_search(pattern.c_str(), flags, message)) {}
  ~search() { regex_close_search(h); }
  struct found {
    int rc, offset, length, count;
  };
  found next(const std::string& subject, int start) {
    found f{0, 0, -7, 0};
    f.rc = regex_search_next(h, subject.data(), static_cast<int>(subject.size()), start, &f.offset, &f.length,
                             &f.count, message);
    return f;
  }
};

TEST(Regex, FlagsAndTheAplCharacterSet) {
  struct row {
    std::string pattern;
    int flags;
    std::string subject;
    int offset;  // -1: no match
  } rows[] = {
      {"a|b", 0, "xAbx", 2},
      {"a|b", rxf::caseless, "xAbx", 1},
      {font("ä"), rxf::caseless, font("xÄ"), 1},  // accented pairs follow the APL case tables
      {font("ä"), 0, font("xÄ"), -1},
      {"\\w+", 0, font("⍴∆⍙x"), 1},                 // ∆ and ⍙ are word characters, ⍴ is not
      {"[[:upper:]]", 0, font("aÉ"), 1},
      {"\\d", 0, font("a⍳7"), 2},
      {"^b", rxf::multiline, "a\rb", 2},           // any of CR, LF, CR LF by default
      {"^b", rxf::multiline, "a\nb", 2},
      {"^b", rxf::multiline | rxf::newline_cr, "a\nb", -1},
      {"^b", rxf::multiline | rxf::newline_lf, "a\rb", -1},
      {"^b", rxf::multiline | rxf::newline_lf, "a\nb", 2},
      {"a\\Rb", rxf::newline_crlf, "a\r\nb", 0},
      {"a.b", 0, "a\nb", -1},
      {"a.b", rxf::dotall, "a\nb", 0},
  };
  for (const row& r : rows) {
    search s(r.pattern, r.flags);
    ASSERT_NE(s.h, nullptr) << r.pattern;
    const auto f = s.next(r.subject, 0);
    EXPECT_EQ(f.rc, 0);
    EXPECT_EQ(f.offset, r.offset) << r.pattern << " flags " << r.flags;
  }
}

TEST(Regex, EmptyMatchesAndTheNextSearch) {
  search s("x*");
  auto f = s.next("abc", 0);
  EXPECT_EQ(f.offset, 0);
  EXPECT_EQ(f.length, 0);
  EXPECT_EQ(f.count, 1);
  f = s.next("abc", 0);  // start 0 always searches afresh
  EXPECT_EQ(f.offset, 0);
  f = s.next("abc", 1);  // after an empty match only a non-empty one counts
  EXPECT_EQ(f.rc, 0);
  EXPECT_EQ(f.offset, -1);
  EXPECT_EQ(f.count, 0);
  EXPECT_EQ(f.length, -7);  // not set without a match

  search x("x*");
  x.next("abxx", 0);
  f = x.next("abxx", 1);
  EXPECT_EQ(f.offset, 2);
  EXPECT_EQ(f.length, 2);

  search end("$");
  f = end.next("abc", 0);
  EXPECT_EQ(f.offset, 3);
  EXPECT_EQ(f.length, 0);
  EXPECT_EQ(end.next("abc", 4).offset, -1);  // the backward search of the find dialog stops here
}

TEST(Regex, SubstringsAndTheirLimit) {
  std::string groups29, groups30;
  for (int i = 0; i < 29; ++i) groups29 += "(a)";
  groups30 = groups29 + "(a)";
  search s29(groups29);
  auto f = s29.next(std::string(29, 'a'), 0);
  EXPECT_EQ(f.rc, 0);
  EXPECT_EQ(f.count, 30);
  ASSERT_NE(regex_extract_substring(s29.h, 29), nullptr);
  EXPECT_EQ(regex_extract_substring(s29.h, 29)[0], 28);
  EXPECT_EQ(regex_extract_substring(s29.h, 30), nullptr);
  EXPECT_EQ(regex_extract_substring(s29.h, -1), nullptr);

  search s30(groups30);
  f = s30.next(std::string(30, 'a'), 0);
  EXPECT_EQ(f.rc, 104);
  EXPECT_EQ(f.offset, -1);
  EXPECT_EQ(shown(s30.message), "Too many substrings in regular expression, maximum is 30");

  search unset("a(x)?(b)");
  f = unset.next("ab", 0);
  EXPECT_EQ(f.count, 3);
  EXPECT_EQ(regex_extract_substring(unset.h, 1)[0], -1);
  EXPECT_EQ(regex_extract_substring(unset.h, 1)[1], -1);
  // The last match survives a search that finds nothing, but reports no substrings.
  EXPECT_EQ(unset.next("ab", 1).offset, -1);
  EXPECT_EQ(regex_extract_substring(unset.h, 0), nullptr);
}

TEST(Regex, ReplacementTemplates) {
  search s("(a)(b)");
  s.next("ab", 0);
  struct row {
    const char* templ;
    int size;
    int rc;
    std::string out;
  } rows[] = {
      {"<\\1>", 4096, 0, "<a>"},
      {"\\0\\2", 4096, 0, "abb"},
      {"\\\\", 4096, 0, "\\"},
      {"\\q", 4096, 0, "q"},
      {"[\\9]", 4096, 0, "[]"},
      {"x\\", 4096, 0, "x"},
      {"abc", 4, 0, "abc"},  // three characters and the zero
      {"abcd", 4, 4, "abc"},
      {"\\0", 4, 0, "ab"},   // a substring must leave two bytes
      {"\\0", 3, 4, ""},
  };
  for (const row& r : rows) {
    char out[4096];
    EXPECT_EQ(regex_get_replacement_string(s.h, "ab", r.templ, out, r.size), r.rc) << r.templ;
    EXPECT_EQ(std::string(out), r.out) << r.templ;
  }
  char out[8] = "junk";
  EXPECT_EQ(regex_get_replacement_string(nullptr, "ab", "x", out, 8), 68);
  EXPECT_EQ(std::string(out), "");
}

TEST(Regex, FailuresAndTheirMessages) {
  search bad("*abc");
  EXPECT_EQ(bad.h, nullptr);
  EXPECT_EQ(shown(bad.message).rfind("Error in regular expression at position 1: ", 0), 0u) << shown(bad.message);
  search open("(");
  EXPECT_EQ(shown(open.message).rfind("Error in regular expression at position 2: ", 0), 0u) << shown(open.message);

  char message[256] = {};
  int offset = 5, length = 0, count = 5;
  EXPECT_EQ(regex_search_next(nullptr, "a", 1, 0, &offset, &length, &count, message), 24);
  EXPECT_EQ(offset, -1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(shown(message), "Regular expression has not been compiled");

  struct row {
    int code;
    std::string text;
  } rows[] = {
      {-6, "Regular expression engine error -6: Out of memory"},
      {-8, "Regular expression engine error -8: Exceeded backtracking limit"},
      {-21, "Regular expression engine error -21: Recursion limit exceeed"},
      {-24, "Regular expression engine error -24"},
  };
  for (const row& r : rows) {
    regex_get_error_string(r.code, message);
    EXPECT_EQ(shown(message), r.text);
  }
  // A start past the end is the engine's bad offset.
  search s("a");
  s.next("a", 0);
  EXPECT_EQ(s.next("a", 3).rc, 68);
  EXPECT_EQ(shown(s.message), "Regular expression engine error -24");

  // Without a buffer the message goes to the alert.
  static std::string alerted;
  auto* was = regex_alert;
  regex_alert = [](const char* text) { alerted = text; };
  EXPECT_EQ(regex_open_search("(", 0, nullptr), nullptr);
  regex_alert = was;
  EXPECT_EQ(alerted.rfind("Error in regular expression at position 2", 0), 0u);
}

TEST(Regex, CharacterTablesFollowTheAplCaseTables) {
  const uint8_t* t = regex_character_tables();
  const auto f = [](const char* utf8) { return static_cast<uint8_t>(font(utf8)[0]); };
  EXPECT_EQ(t[f("A")], f("a"));            // lower-case map
  EXPECT_EQ(t[f("Ä")], f("ä"));
  EXPECT_EQ(t[256 + f("ä")], f("Ä"));      // flip-case map
  EXPECT_EQ(t[256 + f("A")], f("a"));
  EXPECT_EQ(t[256 + f("⍴")], f("⍴"));
  const auto types = [&](const char* utf8) { return t[832 + f(utf8)]; };
  EXPECT_EQ(types("∆") & 0x12, 0x12);      // letter and word
  EXPECT_EQ(types("⍙") & 0x12, 0x12);
  EXPECT_EQ(types("⍴"), 0);
  EXPECT_EQ(t[832 + 11] & 0x01, 0);         // vertical tab is no space here
  EXPECT_EQ(t[832 + 32] & 0x01, 1);
}

}  // namespace
