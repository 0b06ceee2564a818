// Stops and fixing of the function editor (see the header).
#include "ide/editors/function_editor_stops.h"

#include <algorithm>
#include <cstdio>

#include "host/charset.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

// Keeps a set of stop lines in step with an edited text and prepares what passes between editor
// and task when a function is fixed. follow_change shifts the stops after an edit, stop_mapping
// converts between editor lines and the task's lines, which skip blank ones, and the remaining
// functions shape the fixed text, its error message and the place for a new local.
constexpr size_t localise_limit = 2000;
// The task's answers to a fix.
constexpr int fix_ws_full = 4;
constexpr int fix_on_stack_or_bad_line = 12;
constexpr int fix_in_line_editor = 112;

}  // namespace

bool stop_lines::IsBreakpointSet(int line) const {
  return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

void stop_lines::add(int line) {
  // Keeps each line at most once in the list, which is in order of adding, not of line number.
  if (!IsBreakpointSet(line)) lines_.push_back(line);
}

void stop_lines::remove(int line) { lines_.erase(std::remove(lines_.begin(), lines_.end(), line), lines_.end()); }

int stop_lines::ToggleBreakpointDisplay(int line, int count) {
  if (line < 1 || line > count) return 0;
  if (IsBreakpointSet(line)) {
    remove(line);
    return 0;
  }
  add(line);
  return 1;
}

// A stop whose target is not valid is dropped, and one that lands on another stop merges with it.
void stop_lines::move(int from, int to, bool valid) {
  if (!IsBreakpointSet(from)) return;
  remove(from);
  if (valid && !IsBreakpointSet(to)) add(to);
}

void stop_lines::follow_change(int change_line, int change_span, bool at_line_start, int delta,
                               int old_count, int new_count) {
  const bool known = change_line != -1 && change_span != -1;
  const int from = at_line_start ? change_line : change_line + 1;
  auto remove_replaced = [&] {
    for (int i = from; i <= change_line + change_span - 1; ++i) remove(i);
  };
  if (delta < 0) {
    if (known) remove_replaced();
    // Runs upwards so that each target has already been vacated. With change_line 3, a span of 2
    // at a line start and delta -2, the stops on 3 and 4 go, and one on 6 moves to 4.
    for (int i = from; i <= old_count - 1; ++i) move(i, i + delta, i + delta > 0);
  } else if (delta == 0) {
    if (known) remove_replaced();
  } else if (known) {
    remove_replaced();
    // Runs downwards for the same reason: with stops on 4 and 5 and delta 1, 5 goes to 6 before 4
    // goes to 5. Upwards, the two would merge on 5.
    for (int i = new_count - 1; i >= from; --i) move(i, i + delta, i + delta < new_count);
  }
}

bool is_blank_line(std::string_view line) {
  for (char b : line) {
    const uint8_t c = fontin(static_cast<uint8_t>(b));
    if (c != ch::blank && c != ch::tab) return false;
  }
  return true;
}

int stop_mapping::task_line(int editor) const {
  if (editor < 1 || editor >= count() || is_blank_line(line(editor))) return 0;
  int task = 0;
  for (int n = 1; n <= editor; ++n)
    if (!is_blank_line(line(n))) ++task;
  return task;
}

int stop_mapping::editor_line(int task) const {
  if (task < 1) return -1;
  int counted = 0;
  for (int n = 1; n < count(); ++n)
    if (!is_blank_line(line(n)) && ++counted == task) return n;
  return -1;
}

std::string fix_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  // One final CR is removed, so "A CR LF B CR LF" becomes "A CR B", while a second CR at the end
  // would stay.
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return out;
}

std::string fix_failure_message(int result, int error_line, bool* shows_line) {
  char text[120];
  *shows_line = false;
  switch (result) {
    case fix_ws_full:
      return "Cannot fix object - WS FULL";
    case fix_in_line_editor:
      return "Cannot fix object - APL is in del editor";
    case fix_on_stack_or_bad_line:
      std::snprintf(text, sizeof text, "Cannot fix object - Function is on )SI stack or invalid line %d", error_line);
      break;
    default:
      std::snprintf(text, sizeof text, "Cannot fix object - DOMAIN ERROR at line %d", error_line);
  }
  *shows_line = error_line != -1;
  return text;
}

// For "F;A ⍝ note" the answer is 4, so the new name goes in before the comment.
size_t localise_point(std::string_view header) {
  const char lamp = static_cast<char>(fontout(ch::lamp));
  const size_t n = std::min(header.size(), localise_limit);
  for (size_t i = 0; i < n; ++i)
    if (header[i] == lamp) return i;
  return n;
}

}  // namespace kova
