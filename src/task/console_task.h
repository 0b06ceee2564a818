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
// screen row after a clear or a move). There is no editor, chart or
// hard copy.
//
// In a packaged application the task ends when the packaged program comes
// back to immediate execution: only ⍞ and ⎕ input is read from the user.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/task_io.h"

namespace kova {

struct console_options {
  bool interactive = false;  // standard input is a terminal: line editor and prompts
  bool echo = false;         // write each input line after its prompt
  int in_fd = 0;
  int out_fd = 1;
  // A line handed to the interpreter before any input is read, with
  // nothing written for it (the start command of a packaged application).
  std::string start_line;
};

// Thrown by `change_ws_size` to the front end that owns the interpreter's
// memory: it makes memory of `size` bytes, carries the supervisor area into
// it, rebinds the task and clears the workspace there.
struct workspace_resize {
  uint32_t size;
};

class console_task final : public task_io {
 public:
  // Binds the task to the workspace (and to this thread).
  console_task(const console_options& options, ws* w);
  ~console_task() override;
  console_task(const console_task&) = delete;
  console_task& operator=(const console_task&) = delete;

  void linein(const uint8_t** text, int32_t* length) override;
  int cget() override;
  void csend(uint8_t c) override;
  void msgout(const uint8_t* text, size_t length) override;
  void ascii_line_send(const uint8_t* text, size_t length) override;
  void get_cur_line(const uint8_t** text, size_t* length) override;
  void flush_buffer() override;
  int check_event_attention() override;
  int set_attention(int on) override;
  int get_cursor_address(int32_t* line, int32_t* column, int32_t* width_less_one) override;
  int quadcc(int32_t code) override;
  int cursor_add(int32_t column, int32_t line) override;
  [[noreturn]] void off(int status) override;
  // Leaves the interpreter for its new memory (throws `workspace_resize`).
  [[noreturn]] void change_ws_size(uint32_t size) override;
  // The task now serves the workspace `w` (after a resize).
  void rebind(ws* w);
  // The size line of a resize: "WS Size = …" for memory of `size` bytes.
  void show_ws_size(uint32_t size);

  // Routes Ctrl-C (SIGINT) to the attention request of the running task.
  static void install_interrupt_handler();
  // Raises the attention request as Ctrl-C does.
  static void request_interrupt();

 private:
  void end_line(bool newline);
  bool fill();
  bool read_raw_line(std::string& line);
  void write_out(const std::string& s);
  void append_input(std::string_view utf8);
  // Finished output: the cursor position follows it.
  void emit(std::string_view utf8);
  void note_line_end();
  // A control sequence to the terminal after the output so far.
  void control(const std::string& sequence);
  int32_t terminal_width() const;
  int32_t last_row() const;

  console_options opt_;
  ws* w_;
  std::vector<uint8_t> line_;     // the current output line, internal codes
  size_t prompt_start_;           // where the prompt begins in line_ (npos: none)
  std::string out_;               // finished output, UTF-8, not yet written
  std::vector<uint8_t> input_;    // the last input line handed over
  std::string in_buf_;            // bytes read from the input, not yet used
  size_t in_pos_ = 0;
  bool in_eof_ = false;
  bool attention_on_ = false;
  unsigned polls_ = 0;
  uint32_t last_flush_ = 0;
  bool out_terminal_ = false;     // the output is a terminal
  int32_t row_ = 0;               // the cursor's line and column after the output so far
  int32_t column_ = 0;
};

}  // namespace kova
