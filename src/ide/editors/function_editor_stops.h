// The stops of a function editor and what its fix sends to the task: the stop
// lines as editor line numbers (line 0 the header), moved with the lines as
// the text changes; the mapping to the task's line numbers, which leave out
// blank lines; the fix text and the messages of a failed fix; and the place
// where a name is added to the header's locals.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kova {

class stop_lines {
 public:
  bool IsBreakpointSet(int line) const;
  // For 1 ≤ line ≤ count: removes the stop (0) or adds it (1); else 0 and
  // nothing changes.
  int ToggleBreakpointDisplay(int line, int count);
  void add(int line);
  void remove(int line);
  void clear() { lines_.clear(); }
  const std::vector<int32_t>& lines() const { return lines_; }

  // Moves the stops after a change of the text: `change_line` and
  // `change_span` as recorded before it (-1 when unknown), whether it began
  // at the start of its line, the change of the line count and the counts
  // before and after.
  void follow_change(int change_line, int change_span, bool at_line_start, int delta, int old_count,
                     int new_count);

 private:
  void move(int from, int to, bool valid);
  std::vector<int32_t> lines_;
};

// Editor and task line numbers: the task counts only the lines from 1 on that
// hold a character other than blank and tab. `line(n)` reads editor line n
// (display bytes).
struct stop_mapping {
  std::function<int()> count;
  std::function<std::string(int)> line;
  // The task's line for editor line `line`, 0 for the header, a blank line
  // or a line beyond the text.
  int task_line(int line) const;
  // The editor line of the task's line `task`, -1 when there is none.
  int editor_line(int task) const;
};
bool is_blank_line(std::string_view line);

// The window's text made ready for the task: CR LF pairs become CR and a
// final CR goes.
std::string fix_text(std::string_view text);
// The message of a failed fix by the task's result (not 0), and whether the
// error line goes with it.
std::string fix_failure_message(int result, int error_line, bool* shows_line);

// Where ";name" goes into a header line: at its first ⍝, else its end (at
// most 2000 characters looked at).
size_t localise_point(std::string_view header);

}  // namespace kova
