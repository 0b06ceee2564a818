// Regular expressions: the one door to the matching library for ⎕SS and the
// find dialogs.
//
// Patterns and subjects are byte strings in the display-font encoding (each
// internal character through `fontout`), one byte per character, so match
// offsets are character positions of the APL text. Every pattern is compiled
// with character tables made once from the APL case tables, so caseless
// matching, \w, \d and the POSIX classes follow the APL character set.
//
// A message argument is either a buffer of at least 256 bytes, which gets the
// message (at most 255 characters, in the internal character set, zero
// terminated), or null: the message then goes to `regex_alert`.
//
// Results are the interpreter's error codes: 0, 4 WS FULL, 24 NONCE ERROR,
// 68 FILE I/O ERROR, 104 SYSTEM LIMIT.
#pragma once

#include <cstdint>

namespace kova {

// Flag bits of `regex_open_search`; other bits are ignored.
namespace rxf {
constexpr int caseless = 1;
constexpr int multiline = 16;
constexpr int dotall = 32;
constexpr int newline_cr = 64;     // newline conventions, the first one set counts;
constexpr int newline_lf = 128;    // none of them: any of CR, LF and CR LF
constexpr int newline_crlf = 256;
}  // namespace rxf

constexpr int regex_max_substrings = 30;  // the whole match and 29 groups

struct regex_handle;

// Compiles the zero-terminated pattern. Null (nothing kept) when the handle
// cannot be made ("Out of memory") or the pattern does not compile ("Error in
// regular expression at position %d: %s", the library's offset plus one).
regex_handle* regex_open_search(const char* pattern, int flags, char* message);

// The next match in the first `length` bytes of the subject at or after
// `start` (0-based). A match: 0, `offset` its start, `match_length` its
// length, `count` its substring count. No further match: 0 with `offset`
// -1 and `count` 0 (`match_length` untouched). After an empty match only a
// non-empty match at `start` or later is accepted (start 0 excepted). 24 for
// a null handle, 104 when a match needs more than 30 substrings, 68 after
// any other engine failure; `offset` is -1 and `count` 0 then too.
int regex_search_next(regex_handle* handle, const char* subject, int length, int start, int* offset,
                      int* match_length, int* count, char* message);

// The (start, end) pair of substring n of the handle's last match ((-1, -1)
// for a group that took no part), or null for a null handle or an n outside
// 0 to the substring count - 1.
const int* regex_extract_substring(const regex_handle* handle, int n);

// Expands the template for the handle's last match in the subject that was
// searched: \d inserts substring d (nothing when it did not take part or d is
// not below the substring count), a backslash before any other character
// gives that character, a final backslash ends the template. 0 with `out`
// zero terminated; 4 when it does not fit in `out_size` bytes; 68 for a null
// handle (`out` then empty).
int regex_get_replacement_string(const regex_handle* handle, const char* subject, const char* templ, char* out,
                                 int out_size);

void regex_close_search(regex_handle* handle);  // a null handle is ignored

// Reports "Regular expression engine error %d" with a reason for the codes
// that have one; `code` is a match failure in the numbering the messages
// use (-6 out of memory, -8 match limit, -10 and -11 bad UTF-8, -21
// recursion limit ...).
void regex_get_error_string(int code, char* message);

// Builds the character tables if they have not been built yet.
void pcre_update_tables();
// The 1088 bytes of the tables: lower-case map, flip-case map, ten class
// bitmaps of 32 bytes, character types; indexed by display-font byte.
const uint8_t* regex_character_tables();

// Where a message goes when the caller gives no buffer: the desktop sets an
// alert titled "KOVA Error"; the text is in the display-font encoding.
extern void (*regex_alert)(const char* text);

}  // namespace kova
