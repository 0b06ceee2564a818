// Regular expressions over PCRE2 (8-bit code units, no UTF).
#include "host/regex.h"

// pcre2.h needs the width defined before it is included; 8 maps the plain names, such as
// pcre2_match, to the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdio>
#include <new>
#include <cstring>
#include <string>

#include "host/case_tables.h"
#include "host/charset.h"

namespace kova {

// One compiled pattern with the state of its last search. regex_open_search creates it and
// regex_close_search frees it with both library objects. The state carries over from one
// regex_search_next to the next, so a handle serves one sequence of searches at a time.
struct regex_handle {
  pcre2_code* code = nullptr;
  pcre2_match_data* match = nullptr;
  int count = 0;           // substrings of the last search's match; 0 after one that found nothing
  bool matched = false;    // some search of this handle has matched
  // A search that finds nothing sets count to 0 but leaves these as they were, so matched and the
  // first pair still describe the last successful match.
  int offsets[2 * regex_max_substrings];  // (start, end) of substrings 0 to 29 of the last match
};

namespace {

void default_alert(const char* text) { std::fprintf(stderr, "KOVA Error: %s\n", text); }

// The message into the caller's buffer (internal characters), or to the alert.
void report(char* message, const std::string& text) {
  if (message == nullptr) {
    regex_alert(text.c_str());
    return;
  }
  // At most 255 characters and a final zero are written, so the caller's buffer needs 256 bytes.
  size_t n = 0;
  for (; n < text.size() && n < 255; ++n) message[n] = static_cast<char>(fontin(static_cast<uint8_t>(text[n])));
  message[n] = 0;
}

// --- Character tables --------------------------------------------------------

constexpr size_t lower_map = 0, flip_map = 256, class_bits = 512, char_types = 832, tables_size = 1088;
// Class bitmaps, in the library's order.
enum class_map { c_space, c_xdigit, c_digit, c_upper, c_lower, c_word, c_graph, c_print, c_punct, c_cntrl };
// Character-type bits as this library version reads them.
constexpr uint8_t t_space = 0x01, t_letter = 0x02, t_small_letter = 0x04, t_digit = 0x08, t_word = 0x10;

// The library keeps a pointer to the tables, not a copy, so they must stay in place and unchanged
// while any compiled pattern is in use.
uint8_t tables[tables_size];
bool tables_built = false;

// The POSIX classes of the C locale, which no byte above 127 is in.
bool posix_space(int f) { return f == ' ' || (f >= 9 && f <= 13); }
bool posix_digit(int f) { return f >= '0' && f <= '9'; }
bool posix_xdigit(int f) { return posix_digit(f) || (f >= 'a' && f <= 'f') || (f >= 'A' && f <= 'F'); }
bool posix_graph(int f) { return f > 32 && f < 127; }
bool posix_alnum(int f) { return posix_digit(f) || (f >= 'a' && f <= 'z') || (f >= 'A' && f <= 'Z'); }
bool posix_punct(int f) { return posix_graph(f) && !posix_alnum(f); }
bool posix_cntrl(int f) { return f < 32 || f == 127; }

// The APL letters: the capitals, ∆, the small letters and ⍙.
bool apl_letter(uint8_t k) { return (k >= 97 && k <= 123) || (k >= 225 && k <= 251); }
bool apl_small_letter(uint8_t k) { return k >= 225 && k <= 251; }

// Each mapping in terms of the APL tables, the classes of bytes in terms of
// the APL letters: the bytes stay display-font bytes.
uint8_t lowered(int f) { return fontout(apl_lowercase_table[fontin(static_cast<uint8_t>(f))]); }

void build_tables() {
  std::memset(tables, 0, sizeof tables);
  for (int f = 0; f < 256; ++f) {
    // f is the display-font byte that patterns and subjects contain, k its internal code. The
    // POSIX tests take f, the APL letter tests and tables take k.
    const uint8_t k = fontin(static_cast<uint8_t>(f));
    const bool small = apl_is_lowercase_table[k] != 0, capital = apl_is_uppercase_table[k] != 0;
    tables[lower_map + f] = lowered(f);
    // Small letters turn into capitals here; everything else gets the same result as in the lower
    // map.
    tables[flip_map + f] = small ? fontout(apl_uppercase_table[k]) : lowered(f);
    const bool word = (k >= 48 && k <= 57) || apl_letter(k) || small || capital || f == 95;
    // The entries must stand in the order of class_map, because the loop below uses one index for
    // both.
    const bool classes[] = {posix_space(f), posix_xdigit(f), posix_digit(f), capital, small, word,
                            posix_graph(f), non_printing_quad_av[k] == 0, posix_punct(f), posix_cntrl(f)};
    // Each class has 32 bytes, one bit for each byte value. For f = 65 in c_upper (3) the byte is
    // 512 + 96 + 8 = 616 and the bit is 1.
    for (int c = c_space; c <= c_cntrl; ++c)
      if (classes[c]) tables[class_bits + 32 * c + f / 8] |= static_cast<uint8_t>(1u << (f % 8));
    uint8_t type = 0;
    // Byte 11 belongs to the space class bitmap above but does not get the space type bit.
    if (posix_space(f) && f != 11) type |= t_space;
    if (apl_letter(k)) type |= t_letter;
    if (apl_small_letter(k)) type |= t_small_letter;
    if (posix_digit(f)) type |= t_digit;
    if (word) type |= t_word;
    tables[char_types + f] = type;
  }
}

// --- Failures ----------------------------------------------------------------

// A match failure in the numbering the messages use.
int message_number(int rc) {
  // The library's UTF-8 errors are consecutive negative numbers running down from ERR1 to ERR21,
  // so ERR1 is the upper bound. All of them share one message number.
  if (rc <= PCRE2_ERROR_UTF8_ERR1 && rc >= PCRE2_ERROR_UTF8_ERR21) return -10;
  switch (rc) {
    case PCRE2_ERROR_NULL: return -2;
    case PCRE2_ERROR_BADOPTION: return -3;
    case PCRE2_ERROR_BADMAGIC: return -4;
    case PCRE2_ERROR_BADMODE: return -5;
    case PCRE2_ERROR_NOMEMORY: case PCRE2_ERROR_HEAPLIMIT: return -6;
    case PCRE2_ERROR_NOSUBSTRING: return -7;
    case PCRE2_ERROR_MATCHLIMIT: return -8;
    case PCRE2_ERROR_CALLOUT: return -9;
    case PCRE2_ERROR_BADUTFOFFSET: return -11;
    case PCRE2_ERROR_INTERNAL: return -14;
    case PCRE2_ERROR_DEPTHLIMIT: return -21;
    case PCRE2_ERROR_BADOFFSET: return -24;
    case PCRE2_ERROR_RECURSELOOP: return -26;
    case PCRE2_ERROR_JIT_STACKLIMIT: return -27;
    default: return rc;
  }
}

// When several flags are set the first test wins: CR, then LF, then CR LF. With none set, each of
// the three counts as a line end.
uint32_t newline_of(int flags) {
  if (flags & rxf::newline_cr) return PCRE2_NEWLINE_CR;
  if (flags & rxf::newline_lf) return PCRE2_NEWLINE_LF;
  if (flags & rxf::newline_crlf) return PCRE2_NEWLINE_CRLF;
  return PCRE2_NEWLINE_ANYCRLF;
}

}  // namespace

// Gets the text of a failure when the caller passed no message buffer, without the fontin
// conversion. It is called untested, so it must not be set to null.
void (*regex_alert)(const char* text) = default_alert;

void pcre_update_tables() {
  if (tables_built) return;
  build_tables();
  tables_built = true;
}

const uint8_t* regex_character_tables() {
  pcre_update_tables();
  return tables;
}

// The pattern must end in a zero byte. On failure the result is null, the reason has gone to
// report, and nothing is left for the caller to close.
regex_handle* regex_open_search(const char* pattern, int flags, char* message) {
  pcre_update_tables();
  auto* h = new (std::nothrow) regex_handle;
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  if (h) h->match = pcre2_match_data_create(regex_max_substrings, nullptr);
  // The allocations are tested together, as the freeing calls below accept null for whichever one
  // failed.
  if (!h || !context || !h->match) {
    pcre2_compile_context_free(context);
    regex_close_search(h);
    report(message, "Out of memory");
    return nullptr;
  }
  pcre2_set_character_tables(context, tables);
  pcre2_set_newline(context, newline_of(flags));
  uint32_t options = 0;
  if (flags & rxf::caseless) options |= PCRE2_CASELESS;
  if (flags & rxf::multiline) options |= PCRE2_MULTILINE;
  if (flags & rxf::dotall) options |= PCRE2_DOTALL;
  int error = 0;
  PCRE2_SIZE error_offset = 0;
  h->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, options, &error, &error_offset,
                          context);
  // The context serves only the compilation, so it is released before the result is tested,
  // covering both outcomes.
  pcre2_compile_context_free(context);
  if (!h->code) {
    PCRE2_UCHAR text[256];
    if (pcre2_get_error_message(error, text, sizeof text) < 0) text[0] = 0;
    // The library counts positions from 0, the message from 1.
    report(message, "Error in regular expression at position " + std::to_string(error_offset + 1) + ": " +
                        reinterpret_cast<const char*>(text));
    regex_close_search(h);
    return nullptr;
  }
  for (int& o : h->offsets) o = -1;
  return h;
}

// Returns 0 both for a match and for none; *offset is -1 when there was none, and *match_length is
// then not written. Failures give 24 without a handle, 104 for too many substrings and 68 for an
// engine error. Offsets count from the beginning of the subject, not from start.
int regex_search_next(regex_handle* h, const char* subject, int length, int start, int* offset, int* match_length,
                      int* count, char* message) {
  *offset = -1;
  *count = 0;
  if (!h) {
    report(message, "Regular expression has not been compiled");
    return 24;
  }
  h->count = 0;
  const auto text = reinterpret_cast<PCRE2_SPTR>(subject);
  // A negative length or start is a bad offset, as the library reports one past the end.
  const PCRE2_SIZE size = length < 0 ? 0 : static_cast<PCRE2_SIZE>(length);
  auto run = [&](int from, uint32_t options) {
    if (length < 0 || from < 0) return PCRE2_ERROR_BADOFFSET;
    return pcre2_match(h->code, text, size, static_cast<PCRE2_SIZE>(from), options, h->match, nullptr);
  };
  int rc;
  // All offsets begin at -1, so the first pair compares equal even before any match; matched keeps
  // that from passing for an empty match.
  const bool after_empty = h->matched && h->offsets[0] == h->offsets[1];
  // Repeating a plain search after an empty match could find the same empty match for ever. With
  // "x*" on "abx", start 0 matches empty at 0; a call with start 1 then finds nothing non-empty at
  // 1, moves on to 2 and returns "x" there. A start of 0 is always searched plainly, as for a new
  // subject.
  if (start == 0 || !after_empty) {
    rc = run(start, 0);
  } else {
    // After an empty match: the first non-empty match that begins at start or later.
    for (;;) {
      if (start >= length) return 0;
      rc = run(start, PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED);
      if (rc != PCRE2_ERROR_NOMATCH) break;
      ++start;
    }
  }
  if (rc == PCRE2_ERROR_NOMATCH) return 0;
  // Zero means that the match succeeded but had more substrings than the match data has pairs for;
  // the whole match takes one of them.
  if (rc == 0) {
    report(message, "Too many substrings in regular expression, maximum is " + std::to_string(regex_max_substrings));
    return 104;
  }
  if (rc < 0) {
    regex_get_error_string(message_number(rc), message);
    return 68;
  }
  const PCRE2_SIZE* v = pcre2_get_ovector_pointer(h->match);
  // rc is one more than the highest substring that took part, and pairs beyond it are not read.
  // For "(a)|(b)" on "b" rc is 3: the pairs are (0, 1), (-1, -1) for the unused first group and
  // (0, 1), and the rest are filled with -1.
  for (int i = 0; i < 2 * regex_max_substrings; ++i)
    h->offsets[i] = i < 2 * rc && v[i] != PCRE2_UNSET ? static_cast<int>(v[i]) : -1;
  h->count = rc;
  h->matched = true;
  *count = rc;
  *offset = h->offsets[0];
  *match_length = h->offsets[1] - h->offsets[0];
  return 0;
}

// The result points into the handle at a start and an end, so the next successful search
// overwrites it and closing frees it. A substring below count that took no part gives -1 and -1;
// after a search without a match every n gives null.
const int* regex_extract_substring(const regex_handle* h, int n) {
  if (!h || n < 0 || n >= h->count) return nullptr;
  return h->offsets + 2 * n;
}

// The subject must be the one last searched, since the stored offsets index into it. out_size
// includes the final zero. When room runs out the result is 4, and out keeps the part already
// written, terminated.
int regex_get_replacement_string(const regex_handle* h, const char* subject, const char* templ, char* out,
                                 int out_size) {
  if (!h) {
    if (out_size > 0) out[0] = 0;
    return 68;
  }
  int room = out_size;
  char* o = out;
  auto fail = [&] {
    if (room > 0) *o = 0;
    return 4;
  };
  for (const char* p = templ; *p != 0; ++p) {
    char c = *p;
    if (c == '\\') {
      // A backslash and one digit stand for that substring, so "\12" is substring 1 followed by
      // "2". Before any other character the backslash disappears and the character is copied,
      // which is how "\\" yields one backslash; a backslash at the very end is dropped.
      c = *++p;
      if (c == 0) break;
      if (c >= '0' && c <= '9') {
        const int d = c - '0';
        // A substring that does not exist or took no part in the match inserts nothing and is no
        // error.
        if (d < h->count && h->offsets[2 * d] >= 0) {
          const int from = h->offsets[2 * d], n = h->offsets[2 * d + 1] - from;
          if (n > 0) {
            if (room - n < 2) return fail();
            std::memcpy(o, subject + from, static_cast<size_t>(n));
            o += n;
            room -= n;
          }
        }
        continue;
      }
    }
    // Room is needed for the character and the final zero: an out_size of 4 takes three plain
    // characters, and a fourth fails.
    if (room - 1 < 1) return fail();
    *o++ = c;
    --room;
  }
  if (room < 1) return fail();
  *o = 0;
  return 0;
}

// Also used on a half-built handle from regex_open_search: members not yet created are null, which
// the library's freeing functions accept.
void regex_close_search(regex_handle* h) {
  if (!h) return;
  pcre2_code_free(h->code);
  pcre2_match_data_free(h->match);
  delete h;
}

// Expects the numbers that message_number gives. The library's own codes overlap them with other
// meanings, so a raw code could pick the wrong words. A number without a text here yields just the
// general sentence with the number.
void regex_get_error_string(int code, char* message) {
  std::string text = "Regular expression engine error " + std::to_string(code);
  switch (code) {
    case -6: case -22: text += ": Out of memory"; break;
    case -7: text += ": Invalid substring number"; break;
    case -8: text += ": Exceeded backtracking limit"; break;
    case -10: text += ": Invalid UTF-8 string"; break;
    case -11: text += ": Invalid offset into UTF-8 string"; break;
    case -21: text += ": Recursion limit exceeed"; break;
    default: break;
  }
  report(message, text);
}

}  // namespace kova
