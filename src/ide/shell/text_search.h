// The search engine of the text windows, over a text as the view stores it (display-font
// encoding, one byte a character). TAPLShellText::SearchFor runs it on the window's text;
// the find dialog's commands (Find, Replace and Find Next, Replace All) are built on that.
#pragma once

#include <cstdint>

namespace kova {
struct regex_handle;
}

namespace kova::ide {

struct search_flags {
  bool backwards = false;
  bool case_sensitive = true;
  bool whole_word = false;
  bool wrap = false;
};

// A plain string: the first position examined, from `from` on in the direction given, at
// which `pattern` (`pattern_length` bytes) matches; -1 when none does. `text` has `length`
// bytes and a zero after them. A `from` outside the text starts at 0 with wrap, else finds
// nothing. Case-blind, a character below 128 matches either case; from 128 up only itself.
// A whole word has no name character beside it (a leading ⎕ joins a name before it).
int search_plain(const char* text, int length, const char* pattern, int pattern_length, int from,
                 search_flags flags);

// A compiled regular expression: forwards, the next match from `from` (then, with wrap,
// one in the first `from` characters); backwards, the last match that lies within the
// first `from` characters (then, with wrap, the last from `from` on). -1 when none, -2 when
// the wrapper fails (it has reported why). The match's length goes through `match_length`.
int search_regex(regex_handle* handle, const char* text, int length, int from, bool backwards, bool wrap,
                 int* match_length);

// Whether a display-font byte is a name character: A–Z ∆ a–z ⍙, digits, _ and ¯.
bool is_name_byte(uint8_t byte);

}  // namespace kova::ide
