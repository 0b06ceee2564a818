// The class summary: the read-only text that describes one class of a task's workspace:
// "Class " and its header line, its constructor, methods and properties grouped by the
// class that defines them (the class itself first, then each ancestor), each member on a
// line of its own with kind, access and storage columns and its description, and the time
// the class was last fixed. The class editor shows it when no member is selected, the
// workspace explorer when a class is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "task/apl_task.h"

class TAPLShellText;

namespace kova::ide {

// One stretch of the summary in its colour (0x00BBGGRR).
struct summary_piece {
  std::string text;  // display encoding
  uint32_t colour = 0;
};

struct class_summary {
  // False when there is nothing to show (no symbol, or the class has no text): the
  // writer then hides the text view.
  bool shown = false;
  std::vector<summary_piece> pieces;
  // The copy of the member list the summary was made from (empty when the task gave none).
  std::vector<uint8_t> members;
  std::string Text() const;
};

// The summary of the class `symbol` (as the task returned it) named `className` (display
// encoding), read through `task`. The member list, which lives in the workspace's free
// space, is copied at once.
class_summary BuildClassSummary(apl_task& task, symbol_ref symbol, const std::string& className);

// The date and time of a fix time as the summary writes them: the C library's "%x" and
// "%X" in its current locale.
std::string SummaryDate(const calendar_time& time);
std::string SummaryTime(const calendar_time& time);

}  // namespace kova::ide

// Appends the summary of the class to the window's text view (the window's task is its
// shell's), each piece in its colour, then scrolls the view to its first line; hides the
// view when there is nothing to show. A function-editor window keeps the member list
// copy in place of its own. The caller clears the view and switches its redraw off
// before, and restores it after.
void OutputClassDetails(TAPLShellText* window, kova::symbol_ref symbol, const char* className);
