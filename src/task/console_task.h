// The console front end: runs one interpreter on a terminal or on piped
// standard input and output, in UTF-8.
//
// With a terminal, input lines come from the line editor (editing and
// recall of earlier lines), the prompt is whatever the interpreter wrote on
// the current line, and Ctrl-C is the attention request. Without one, no
// prompt is written and input is not echoed; with `echo` each input line is
// written after its prompt, so that the output reads as a session log.
//
// ⎕CC's cursor operations become terminal control sequences when the
// output is a terminal and do nothing otherwise; the cursor position it
// asks for is followed through the output (lines from the start, or the
// screen row after a clear or a move). There is no editor or chart (68)
// and no hard copy.
//
// In a packaged application the task ends when the packaged program comes
// back to immediate execution: only ⍞ and ⎕ input is read from the user.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "task/apl_task.h"
#include "task/session_sink.h"

namespace kova {

struct console_options {
  bool interactive = false;  // standard input is a terminal: line editor and prompts
  bool echo = false;         // write each input line after its prompt
  int in_fd = 0;
  int out_fd = 1;
};

// The console as the session of a task: output to the terminal or the pipe,
// input lines read when the task waits for one.
class console_sink final : public session_sink {
 public:
  explicit console_sink(const console_options& options);
  ~console_sink() override;
  console_sink(const console_sink&) = delete;
  console_sink& operator=(const console_sink&) = delete;

  void append(const uint8_t* text, size_t length, bool error_colour) override;
  void prompt_begins() override;
  void caret_line(std::vector<uint8_t>& line) override;
  void line_feed() override;
  void fake_syscmd(apl_task& task, const std::vector<uint8_t>& command) override;
  void input_abandoned() override;
  int one_keystroke(apl_task& task) override;
  int quadcc(int32_t code) override;
  int cursor_add(int32_t column, int32_t line) override;
  int cursor_address(int32_t* line, int32_t* column, int32_t* width_less_one) override;
  bool poll_input(apl_task& task, int wait_ms) override;
  void edit_output_line(int32_t column) override { edit_column_ = column; }
  void flush() override;

  // Input read from an event loop (the windows' loop, once it hosts the
  // session), where nothing may block: the loop watches `input_fd` while
  // `wants_input`, calls `input_ready` when it can be read and
  // `offer_input` after every turn of the tasks. On a terminal the line
  // editor takes the keys one at a time, with its editing and history.
  int input_fd() const { return opt_.in_fd; }
  bool wants_input() const;
  void input_ready();
  // Gives a line read to `task` when it waits for one, and ends the wait
  // without a line after an interrupt; false when the input has ended
  // while the task waits.
  bool offer_input(apl_task& task);
  // The terminal has no session window: editors and charts answer 68, as
  // for any session without windows for them.

 private:
  void end_line(bool newline);
  void write_pending();
  bool fill();
  bool read_raw_line(std::string& line);
  void write_out(const std::string& s);
  void append_input(std::string_view utf8);
  bool interrupted() const;
  // The line editor reads a line after `prompt`, starting with `text` (the
  // internal codes of a line to edit, none for a new one) with the cursor
  // at `column`; null at the end of input or after an interrupt.
  char* edit_line(const std::string& prompt, const std::vector<uint8_t>& text, size_t column);
  // The line editor's keys: the ones queued first, then the terminal's,
  // read as UTF-8 whatever the locale.
  static int editor_key(FILE*);
  bool wait_for_key(apl_task& task);
  // The line read handed to the task, the prompt before it.
  void deliver_line(apl_task& task, const std::string& typed);
  // Output kept from the line of a prompt when a piped line is read.
  void note_piped_line(const std::string& typed, size_t prompt_at);
  // The line editor's start and end of a line read key by key.
  void begin_editing(apl_task& task);
  bool finish_editing(apl_task& task);
  static void edited_line(char* line);
  // Finished output: the cursor position follows it.
  void emit(std::string_view utf8);
  void note_line_end();
  // A control sequence to the terminal after the output so far.
  void control(const std::string& sequence);
  int32_t terminal_width() const;
  int32_t last_row() const;

  console_options opt_;
  apl_task* waiting_ = nullptr;   // the task whose input is being read
  std::vector<uint8_t> line_;     // the current output line, internal codes
  size_t prompt_start_;           // where the prompt begins in line_ (npos: none)
  std::string out_;               // finished output, UTF-8, not yet written
  std::vector<uint8_t> input_;    // the last input line handed over
  std::string in_buf_;            // bytes read from the input, not yet used
  size_t in_pos_ = 0;
  bool in_eof_ = false;
  bool out_terminal_ = false;     // the output is a terminal
  int32_t row_ = 0;               // the cursor's line and column after the output so far
  int32_t column_ = 0;
  int32_t edit_column_ = -1;      // the output line is the next input's text, the cursor here (-1: no)
  // A line the line editor reads key by key.
  bool editing_ = false;          // it is being read
  bool edited_ = false;           // it is complete (or the input ended: edited_end_)
  bool edited_end_ = false;
  bool editing_text_ = false;     // it began with the output line's text
  std::string edited_text_;
};

// A console session of an interpreter whose memory the caller owns and
// whose session loop runs on the caller's stack (tests, benchmarks): a
// local task over the console, without a fiber of its own.
class console_task final : public apl_task_local {
 public:
  console_task(const console_options& options, ws* w);
  ~console_task() override;

  // Routes Ctrl-C (SIGINT) to the attention request of the console's task.
  static void install_interrupt_handler();
  // The task Ctrl-C interrupts (the last console task made, or this one).
  static void set_interrupt_target(apl_task* task);
  // Raises the attention request as Ctrl-C does.
  static void request_interrupt();

 private:
  console_sink console_;
};

}  // namespace kova
