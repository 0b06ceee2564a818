// The text a function editor opens with: the definition the task gave, in the
// internal character set with CR between lines, turned into the window's
// display-encoded lines, or the two lines of a new function; the edit kind
// and where the caret starts.
#pragma once

#include <string>
#include <vector>

namespace kova {

// Results of opening.
constexpr int open_invalid_name = 112;
constexpr int open_line_too_wide = 104;
// A line of this many characters is too wide to open.
constexpr size_t open_line_limit = 2000;

struct opened_text {
  int result = 0;       // 0, open_invalid_name or open_line_too_wide
  std::string message;  // the error box's text when result is not 0
  int edit_kind = 0;
  std::vector<std::string> lines;
  int caret_line = 0;
};

// Edit kind 0 or 3.
bool is_function_text(int edit_kind);

// `name` display-encoded as opened; `found` what `GetObject` answered
// (-1 invalid or locked, else the object kind) with the definition `text` of
// `length` characters; `kind` the kind to assume for a new object.
opened_text open_text(const std::string& name, int found, const char* text, int length, int kind,
                      bool packaged);

}  // namespace kova
