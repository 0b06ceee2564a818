// The text a function editor opens with (see the header).
#include "ide/editors/function_editor_open.h"

#include <cstdio>

#include "host/charset.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

// Turns the answer of the task into the lines, edit kind and caret line of a new editor window. An
// invalid name or a line that is too wide ends with a result code and a message; otherwise the
// definition is split at its CRs and converted to the display encoding, or a new function gets its
// two starting lines.
constexpr int function_kind = 0, not_function_text = 1, method_kind = 3, property_kind = 4;
constexpr int invalid_or_locked = -1;
constexpr size_t caret_on_line_1_below = 3;

std::string message(const char* format, const std::string& name) {
  char text[200];
  std::snprintf(text, sizeof text, format, name.c_str());
  return text;
}

}  // namespace

bool is_function_text(int edit_kind) { return edit_kind == function_kind || edit_kind == method_kind; }

opened_text open_text(const std::string& name, int found, const char* text, int length, int kind,
                      bool packaged) {
  opened_text out;
  const size_t dot = name.find('.');
  // A dotted name belongs to a class, so an assumed function becomes a method and any other kind a
  // property. This matters only when there is no definition.
  const int assumed = dot == std::string::npos ? kind : kind == function_kind ? method_kind : property_kind;
  if (found == invalid_or_locked) {
    out.result = open_invalid_name;
    out.message = message("Could not open %s - invalid name or locked function", name);
    return out;
  }
  out.edit_kind = length > 0 ? found : assumed;
  if (packaged) out.edit_kind = not_function_text;
  if (length > 0) {
    std::string line;
    auto end_line = [&] {
      // An empty line is stored as one blank: "A CR CR B" gives "A", " " and "B".
      out.lines.push_back(line.empty() ? std::string(" ") : line);
      line.clear();
    };
    for (int i = 0; i < length; ++i) {
      const uint8_t c = static_cast<uint8_t>(text[i]);
      if (c == ch::carriage_return) {
        end_line();
        continue;
      }
      line += static_cast<char>(fontout(c));
      // Tested after each character, so 1999 characters still open and the 2000th refuses the
      // whole text.
      if (line.size() >= open_line_limit) {
        out.lines.clear();
        out.result = open_line_too_wide;
        out.message = message("Could not open %s - line too wide", name);
        return out;
      }
    }
    // A definition ending in CR gets no extra line, as nothing is left over.
    if (!line.empty()) end_line();
    if (out.edit_kind == not_function_text && !out.lines.empty()) out.lines.erase(out.lines.begin());
  } else if (is_function_text(out.edit_kind)) {
    // A new "Stack.Push" opens with the lines "Push" and an empty one.
    out.lines = {dot == std::string::npos ? name : name.substr(dot + 1), std::string()};
  }
  out.caret_line = out.lines.size() < caret_on_line_1_below && out.edit_kind != not_function_text ? 1 : 0;
  return out;
}

}  // namespace kova
