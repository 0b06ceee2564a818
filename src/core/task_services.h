// The smaller services a task gives the interpreter: the capture of
// system-command output, the function-key texts, the workspace-size line,
// and the message boxes for errors, warnings and lack of memory.
//
// Every text here is in the internal character set unless said otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/workspace.h"

namespace kova {

// The output of a system command run through ⍎ or ⎕EA, gathered instead of
// shown: characters in the internal set, 13 as the line end. One belongs to
// each task and is used only on that task's thread.
class command_capture {
 public:
  static constexpr int32_t first_capacity = 10000;

  // Discards any capture and starts a new one of `first_capacity` bytes;
  // when that memory cannot be had no capture is active.
  void record();
  // Frees the buffer: no capture is active.
  void kill();
  bool active() const { return buffer_ != nullptr; }
  // The characters captured, or -1 when no capture is active.
  int32_t length() const { return active() ? length_ : -1; }
  int32_t capacity() const { return active() ? capacity_ : 0; }
  // Copies the captured characters to `dest`: 0, or 28 when no capture is
  // active.
  int copy(uint8_t* dest) const;
  // Appends one character when a capture is active. A full buffer is first
  // replaced by one of twice the size with the same characters; when that
  // cannot be had the character is dropped.
  void store(uint8_t c);

 private:
  std::unique_ptr<uint8_t[]> buffer_;
  int32_t length_ = 0;
  int32_t capacity_ = 0;
};

// The interpreter's side of the capture, on the task of `w` (nothing, or
// -1 and 28, when it has no task or the task no capture).
void record_syscmd_output(ws* w);
void kill_syscmd_output(ws* w);
int32_t get_syscmd_output_len(ws* w);
int copy_syscmd_output(uint8_t* dest, ws* w);
// Session output of the interpreter of `w` that a capture takes: true when
// `c` went into the capture. An error report (workspace state 0x10) always
// reaches the session.
bool capture_output(uint8_t c, ws* w);
// Whether session output of `w` goes to a capture now.
bool capturing(ws* w);

// --- Function keys ---------------------------------------------------------------

// The texts of the 45 function keys, one table for the whole program (keys
// 1 to 15 are the function keys, 16 to 30 the same with shift; 31 to 45
// can be read but not set). `get_pf_key`: 12 for a key outside 1 to 45,
// else 0 with the text (empty when the key has none). `set_pf_key`: 12 for
// a key outside 1 to 30, 20 for a text longer than `pf_key_text_max`; an
// empty text leaves the key without one.
namespace pfk {
constexpr int32_t keys = 45;
constexpr int32_t settable = 30;
constexpr size_t text_max = 499;
}  // namespace pfk
int get_pf_key(int32_t key, std::vector<uint8_t>& text);
int set_pf_key(int32_t key, const uint8_t* text, size_t length);
// Called with every key text that is set (key 1 to 30, the text in the
// display encoding), so that a desktop can show it on its keys.
using pf_key_listener = void (*)(int32_t key, const std::string& display_text);
void set_pf_key_listener(pf_key_listener listener);

// --- Workspace size --------------------------------------------------------------

// The smallest workspace a resize asks for.
constexpr uint32_t min_resize_bytes = 204800;
// "WS Size = …" for a workspace of `size` bytes, without a line end: in KB
// below 1 MB, in whole MB from 100 MB, else in MB with one decimal.
std::string ws_size_text(uint32_t size);

// --- Messages ----------------------------------------------------------------------

// A message box: the text (UTF-8), its title and its kind (65 an error,
// 129 a warning), answering the button chosen. Without a desktop the text
// goes to standard error and the answer is 1.
using message_box_fn = int (*)(const std::string& text, const std::string& title, int kind);
void set_message_box(message_box_fn box);
int message_box(const std::string& text, const std::string& title, int kind);

// "Out of memory - `what`" in a box titled "KOVA Error". Then mode 1 ends
// the program at once (status −1), mode 4 throws `out_of_memory_error`
// carrying `what`; any other mode returns the box's answer.
struct out_of_memory_error {
  std::string what;
};
int out_of_memory(const char* what, int mode);
// An error box with `text`; a warning box with `text`.
void galert(const char* text);
void warning(const char* text);

}  // namespace kova
