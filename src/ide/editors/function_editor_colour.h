// Syntax colouring of one line of function text: the lexer's tokens, with the
// names the header knows re-classified, each given the colour of its syntax
// element; dotted names of classes coloured as methods and properties.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kova {

class APLShellPopUp;
class edit_header;

// The colour (TColor, 0x00BBGGRR) of a syntax element code, from the settings.
int32_t syntax_colour(int code);

// A stretch of the line in the colour of one syntax element code.
struct colour_run {
  int offset, length, code;
};

struct line_colouring {
  APLShellPopUp& lexer;
  const edit_header& header;
  const uint8_t* members = nullptr;  // the class member table, or null
  // The symbol kind of a dotted name (display-encoded), -1 when the task does
  // not know it or is busy.
  std::function<int(const std::string&)> dotted_kind;
};

// The runs of `line` (display bytes, at most 1999 taken). With `names_only`
// only tokens that begin with a letter, digit, ⎕ or colon are coloured, and
// with `name1` only names equal to `name1` or `name2`. Answers 1 when the
// line was coloured to its end, else 0.
int colour_line(const line_colouring& how, std::string_view line, bool names_only, const char* name1,
                const char* name2, std::vector<colour_run>& runs);

}  // namespace kova
