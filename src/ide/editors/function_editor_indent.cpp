// Automatic indentation (see the header).
#include "ide/editors/function_editor_indent.h"

#include <algorithm>
#include <cstdio>

#include "host/charset.h"
#include "host/charset_codes.h"
#include "ide/shell/apl_lexer.h"

namespace kova {

namespace {

// Works out indentation from the effect the lexer reports for the control keywords of a line.
// GetIndentEffect measures one line, SetIndent changes one, and the other two methods combine
// them: RethinkIndents carries a running level down the whole text, while IndentNewLine looks only
// at the nearest lines above the new one. All amounts are in blanks, not levels.
constexpr size_t indent_line_limit = 1999;
constexpr int blanks_per_level = 2;
constexpr int most_blanks_at_once = 2000;

bool is_blank(char b) {
  const uint8_t c = fontin(static_cast<uint8_t>(b));
  return c == ch::blank || c == ch::tab;
}

int leading_blanks(const std::string& line) {
  int n = 0;
  while (n < static_cast<int>(line.size()) && is_blank(line[n])) ++n;
  return n;
}

}  // namespace

void function_indenter::GetIndentEffect(int line, int* indent, int* thisChange, int* afterChange) {
  *thisChange = *afterChange = 0;
  std::string text = text_.Line(line);
  if (text.size() > indent_line_limit) text.resize(indent_line_limit);
  const int blanks = leading_blanks(text);
  // An empty line counts as blank too; its -1 tells callers to pass over it.
  if (blanks == static_cast<int>(text.size())) {
    *indent = -1;
    return;
  }
  *indent = blanks;
  int found = 0, this_line = 0, after = 0;
  char* p = text.data();
  while (p) {
    int code, kind, t, a;
    p = lexer_.ClassifyString(p, &code, &kind, &t, &a, members_);
    if (t == 0 && a == 0) continue;
    ++found;
    this_line = t;
    after = a;
  }
  // Several keywords with an effect on one line are taken as no effect at all, and only the values
  // of a single one are used.
  if (found == 1) {
    *thisChange = this_line * blanks_per_level;
    *afterChange = after * blanks_per_level;
  }
}

void function_indenter::SetIndent(int line, int wanted) {
  wanted = std::max(wanted, 0);
  // A tab counts as one character here, so only the difference in characters is deleted or
  // inserted and the rest of the line is untouched.
  const int current = leading_blanks(text_.Line(line));
  const int difference = wanted - current;
  if (difference < 0) text_.DeleteAtLineStart(line, -difference);
  else if (difference > 0) text_.InsertBlanksAtLineStart(line, std::min(difference, most_blanks_at_once));
}

std::string function_indenter::RethinkIndents() {
  int level = 0;
  std::string warning;
  for (int line = 0; line < text_.LineCount(); ++line) {
    int indent, this_line, after;
    GetIndentEffect(line, &indent, &this_line, &after);
    if (indent >= 0) {
      SetIndent(line, level + this_line);
      // With effects (0, 2) on one line and (-2, 0) on a later one, the first stays at 0, the
      // lines between go to 2, the later one returns to 0 and the level ends at 0.
      level += this_line + after;
    }
    // Only the first such line is reported, but the loop goes on, so the remaining lines are still
    // indented.
    if (level < 0 && warning.empty()) {
      char text[80];
      std::snprintf(text, sizeof text, "Unexpected structured-control keyword at line %d", line);
      warning = text;
    }
  }
  if (level >= 1 && warning.empty()) warning = "Function ends with unterminated control structure";
  return warning;
}

int function_indenter::IndentNewLine(int line) {
  int indent = -1, this_prev = 0, after_prev = 0;
  int prev = line - 1;
  for (; prev >= 1; --prev) {
    GetIndentEffect(prev, &indent, &this_prev, &after_prev);
    if (indent >= 0) break;
  }
  // With no filled line between the header and the new line, the header itself is set to column 0
  // and contributes no change.
  if (prev < 1) {
    prev = 0;
    this_prev = after_prev = 0;
  }
  int base = 0;
  for (int above = prev - 1; above >= 1; --above) {
    int i, t, a;
    GetIndentEffect(above, &i, &t, &a);
    if (i >= 0) {
      // The base comes from the line above the previous one. If that stands at 4 with an
      // after-change of 2, the base is 6; a previous line with a this-change of -2 then moves to
      // 4, and the new line follows at 4.
      base = i + a;
      break;
    }
  }
  SetIndent(prev, base + this_prev);
  const int level = base + this_prev + after_prev;
  int i, this_new, after_new;
  GetIndentEffect(line, &i, &this_new, &after_new);
  SetIndent(line, level + this_new);
  return std::max(level + this_new, 0);
}

}  // namespace kova
