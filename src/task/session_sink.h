// The session a task writes to and reads from: the console in `kova`, the
// session window on the desktop. Every call but `one_keystroke` runs on the
// main side (inside a hand-over of the task, or from the idle loop); texts
// are in the internal character set, a carriage return (13) ending a line,
// and the sink translates them for its display.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/screen_codes.h"

namespace kova {

class apl_task;

// The messages a task broadcasts to the windows of its session.
namespace shell_msg {
constexpr int keyboard_changed = 103;
constexpr int new_ws_name = 201;
constexpr int task_busy = 202;
constexpr int awaiting_input = 203;  // the session replays its typeahead
constexpr int modal_state = 301;  // a ⎕WI window became modal
constexpr int modal_ended = 302;  // the last modal ⎕WI window ended
}  // namespace shell_msg

// The text of a session window, for a session that shows one (the
// desktop's): the task's ⎕CC codes and cursor moves work on it. Lines and
// columns count from 0; a carriage return (13) in inserted text ends a line.
class session_text {
 public:
  virtual ~session_text() = default;
  virtual size_t line_count() const = 0;  // at least 1
  virtual size_t line_length(size_t line) const = 0;
  virtual void caret(size_t& line, size_t& column) const = 0;
  // Puts the caret there, collapsing the selection.
  virtual void set_caret(size_t line, size_t column) = 0;
  virtual void insert(size_t line, size_t column, const uint8_t* text, size_t length) = 0;
  // Removes the text from the first place up to the second.
  virtual void erase(size_t line, size_t column, size_t end_line, size_t end_column) = 0;
  virtual void clear() = 0;
  virtual void beep() {}
  // Output from now on in this colour (red in the low byte, then green, then blue).
  virtual void set_output_colour(uint32_t /*rgb*/) {}
  // The characters that fit across the view less one, and the lines it shows.
  virtual int32_t columns_less_one() const = 0;
  virtual int32_t visible_lines() const = 0;
};

// A stop in a function (a stop set on the line, a step, an error), as the
// session is asked to show it.
struct stop_report {
  int32_t reason = 0;        // 0 a stop set on the line, 1 a step, 2 an error
  std::string caption;       // "Stopped at NAME line number N" or "Stopped in Execute"
  std::vector<uint8_t> text; // the error text (a line end as 13 10), or the function's name
  bool error = false;
};

class session_sink {
 public:
  virtual ~session_sink() = default;

  // Appends session output, in the error colour while an error report is
  // being written; in overwrite mode the text replaces what stands at the
  // caret. `prompt_begins` comes where the prompt starts, so that a session
  // that does not show prompts can tell it from the output before it.
  virtual void append(const uint8_t* text, size_t length, bool error_colour) = 0;
  virtual void prompt_begins() {}
  virtual void set_overwrite(bool /*on*/) {}
  // The caret's line.
  virtual void caret_line(std::vector<uint8_t>& line) = 0;
  // A line feed of output: down one line at the same column (⎕CC 5 where
  // the session can move its cursor).
  virtual void line_feed() { quadcc(5); }
  // Types a command as if the user had typed it, and enters it
  // (`apl_task::ExecuteInputLine`).
  virtual void fake_syscmd(apl_task& task, const std::vector<uint8_t>& command) = 0;
  virtual void broadcast(int /*message*/) {}
  // The wait for a line was interrupted: the caret line is given up.
  virtual void input_abandoned() {}

  // Task side: one keystroke, waiting for it in steps of at most 100 ms
  // (`sleep_a_while`) until a key comes or an interrupt is requested (0).
  virtual int one_keystroke(apl_task& task) = 0;

  // ⎕CC and the cursor: 0 or an interpreter error code.
  virtual int quadcc(int32_t /*code*/) { return 0; }
  virtual int cursor_add(int32_t /*column*/, int32_t /*line*/) { return 0; }
  virtual int cursor_address(int32_t* line, int32_t* column, int32_t* width_less_one) {
    *line = *column = *width_less_one = 0;
    return 0;
  }
  // The session window's text; null for a session without one (the console
  // moves its cursor by `quadcc` and `cursor_add` instead).
  virtual session_text* text() { return nullptr; }
  // A session without a window of its own: the next input line starts as
  // the text on the output line, put there to be edited, with the cursor at
  // `column` (a function line put back for editing).
  virtual void edit_output_line(int32_t /*column*/) {}

  // Editors and charts: a session without windows for them answers 68. The
  // editor: the name in the display encoding, the kind (2 the class
  // editor), shown modally when `option` is not 0. The chart: the array
  // image and the left argument's (null for the monadic form), and the
  // title in the display encoding (null when none).
  virtual int start_fse(const char* /*name*/, int /*kind*/, int /*option*/) { return 68; }
  virtual int quick_chart(const uint8_t* /*data*/, const uint8_t* /*left*/, const char* /*title*/) { return 68; }
  // A stop: 0 reports it in the session as usual, 1 stops without the
  // report (a debugger shows the place), 2 runs on. A session without a
  // debugger answers 0. Asked only of a session with a window of its own
  // (`text`), outside a packaged application, and for an error only when
  // the "function_error_action" setting is not 0.
  virtual int function_stopped(apl_task& /*task*/, const stop_report& /*stop*/) { return 0; }

  // Watch windows (a session that has them; the console has none). Main side,
  // before a prompt: the next watch expression to evaluate (internal character
  // set), with output now going to its window; false when the pass is over.
  virtual bool has_watch_windows() { return false; }
  virtual bool next_watch_line(std::vector<uint8_t>& /*line*/) { return false; }
  // Output goes back to the session, at the print width from before.
  virtual void end_watch_output() {}
  // Output while it goes to a watch window: true when the window took it or
  // it was dropped for a window that went away; false for the session's.
  virtual bool watch_output(const uint8_t* /*text*/, size_t /*length*/) { return false; }
  // Whether output goes to a watch window now (a watch expression runs).
  virtual bool watch_output_on() { return false; }
  // Session hard copy (⎕HC). `quadhc` answers the code for the task (0 or an
  // interpreter error code, the answer in `answer`); a session without a
  // printer keeps 24. `write_printer` prints the task's session text
  // (internal characters) while its hard copy prints; `close_qhc` clears the
  // task's print-only flag and ends its hard copy, when it has one open.
  virtual int quadhc(apl_task& /*task*/, int32_t /*code*/, int32_t* /*answer*/) { return 24; }
  virtual void write_printer(apl_task& /*task*/, const uint8_t* /*text*/, size_t /*length*/) {}
  virtual void close_qhc(apl_task& /*task*/) {}
  // The debugger of a session with windows. A session that has one is not
  // asked `function_stopped`: the task asks through the stopped dialog while
  // no debug window is open, and brings the window up at the next prompt.
  virtual bool has_debugger() { return false; }
  virtual bool debug_window_open() { return false; }
  // Shows the stopped dialog modally: its result (1 debug, 2 cancel, 3
  // ignore the breakpoint), or -1 when it cannot be made.
  virtual int stopped_dialog(const stop_report& /*stop*/) { return -1; }
  // Creates or reuses the debug window and tells it why execution stopped
  // (`text` the error text in the display encoding, null when none).
  virtual void bring_up_debug(int32_t /*reason*/, const char* /*text*/) {}

  // Main side, from the idle loop: reads what the user has typed, for at
  // most `wait_ms` milliseconds (negative: until something comes), and
  // enters a finished line into the task. False when the input has ended.
  virtual bool poll_input(apl_task& task, int wait_ms) = 0;
  // Written out what is finished.
  virtual void flush() {}
};

}  // namespace kova
