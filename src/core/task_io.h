// The interpreter's side of its task: what the supervisor entry points ask of
// the front end that runs an interpreter (line input, session output, the
// attention request, a few session controls).
//
// Every text crossing this interface is in the internal character set; the
// front end translates to and from its own encoding. A front end implements
// `task_io` and binds itself to the workspace's context, through which the
// supervisor reaches it.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "core/task_services.h"
#include "core/workspace.h"

namespace kova {

// Thrown when the task signs off ()OFF, end of input): the interpreter's
// main loop is left by this only; `status` is the process status to end with.
struct task_ended {
  int status;
};

class task_io {
 public:
  virtual ~task_io() = default;

  // Waits for an input line. On return `text` points at the line, held by
  // the task until the next call, and `length` is its length; a negative
  // length means no line (the request was abandoned by an interrupt). The
  // line begins with the text of the current output line (the prompt), as
  // the session hands over the whole line that holds the cursor.
  virtual void linein(const uint8_t** text, int32_t* length) = 0;
  // Waits for one character; 3 when there is none to be had.
  virtual int cget() = 0;

  // One character of session output. Keeps the output column (header
  // offset 392) of the bound workspace: +1 for every character appended,
  // 0 at a carriage return; a line feed moves to the next line at the same
  // column. Discarded while an interrupt request is pending.
  virtual void csend(uint8_t c) = 0;
  // A text written to the session as `csend` writes it, first letting a
  // waiting interrupt request discard it.
  virtual void msgout(const uint8_t* text, size_t length) = 0;
  // A text written at the session cursor (⎕CC), no line end added.
  virtual void ascii_line_send(const uint8_t* text, size_t length) = 0;
  // The text of the current (unfinished) output line.
  virtual void get_cur_line(const uint8_t** text, size_t* length) = 0;
  // Writes out any buffered session output.
  virtual void flush_buffer() = 0;

  // The number of interrupt requests pending (clearing them when requests
  // are enabled), 0 when there is none. May flush output on the way.
  virtual int check_event_attention() = 0;
  // Enables (non-zero) or disables interrupt requests; disabling forgets a
  // pending one.
  virtual int set_attention(int on) = 0;

  // Places the input cursor at a column before the next input.
  virtual void cursor_x(int /*column*/) {}

  // The session services of the system functions. Each answers 0 or an
  // interpreter error code, which the caller raises; a front end without
  // the service keeps the default, 24 (NONCE ERROR).
  //
  // ⎕CC: the cursor's line and column (from 0) and the characters that fit
  // across the session less one; one cursor-control code (1 to 7, 10, 11,
  // 16 to 19, 35 and 101 to 108 have effects, other codes none); a move of
  // the cursor to a column and line.
  virtual int get_cursor_address(int32_t* /*line*/, int32_t* /*column*/, int32_t* /*width_less_one*/) { return 24; }
  virtual int quadcc(int32_t /*code*/) { return 24; }
  virtual int cursor_add(int32_t /*column*/, int32_t /*line*/) { return 24; }
  // ⎕PFKEY: the text of function key 1 to 45 (empty when it has none), and
  // a new text for key 1 to 30 (empty: none); 12 for other keys, 20 for a
  // text longer than `pf_key_text_max`.
  // The texts are the program's one table (core/task_services.h).
  static constexpr size_t pf_key_text_max = pfk::text_max;
  virtual int get_pf_key(int32_t key, std::vector<uint8_t>& text) { return kova::get_pf_key(key, text); }
  virtual int set_pf_key(int32_t key, const uint8_t* text, size_t length) {
    return kova::set_pf_key(key, text, length);
  }
  // ⎕HC: the session hard-copy control; its answer goes to `answer`.
  virtual int quadhc(int32_t /*code*/, int32_t* /*answer*/) { return 24; }
  // ⎕CHART: a chart window on the data (an array block that can be charted,
  // which the caller checks; the options array block or null; the name of
  // the variable, display encoding, NUL ended, or null).
  virtual int quadchart(const uint8_t* /*data*/, const uint8_t* /*options*/, const char* /*name*/) { return 24; }
  // Opens the full-screen editor on a name (display encoding, NUL ended)
  // with the editor kind (0, 1; 2 the class editor); level 0 from
  // immediate execution, -1 otherwise.
  virtual int start_fse(const char* /*name*/, int /*mode*/, int /*level*/) { return 24; }
  // The workspace name changed.
  virtual void new_wsid() {}
  // Asked at a stop point (flag 0 or 1) or an error (flag 2) of a defined
  // function: 0 stops there (the session shows it), 2 runs on. A front end
  // without a debugger stops.
  virtual int function_stopped(uint32_t /*symbol*/, int32_t /*line*/, int /*flag*/, uint32_t /*message*/) { return 0; }
  // The capture of this task's system-command output; null for a task
  // whose session output does not pass through here.
  virtual command_capture* syscmd_capture() { return &capture_; }
  // Waits `ms` milliseconds, at most 100, letting other work run; answers
  // the time waited (the argument clamped to 0 to 100). ⎕DL waits in such
  // steps.
  virtual int sleep_a_while(int ms);
  // Waits `ms` milliseconds between the tries of a file lock or hold: a
  // task on its own fiber sleeps (whole ticks) while other work runs; here,
  // and wherever there is no fiber, the thread waits.
  virtual void retry_wait(uint32_t ms);
  // A window-object (⎕WI) property of the object named `object` (its path
  // below the top-level object in `path`; both internal characters, NUL
  // ended) read into `result` (at most `space` bytes, already holding an
  // empty matrix), or, with `property` null, the value kept aside by a read
  // that did not fit. 0, 4 when the value needs more space, 88 when there is
  // no such object, 12 for an unknown property. A task without window
  // objects knows none: "delete" gives the empty matrix, "self" the empty
  // text, any other property 88.
  virtual int qwi_get_property(const char* property, const char* object, const char* path, uint8_t* result,
                               uint32_t space);
  // Sets a property (or an event's handler, or runs "new", "create", "set")
  // from the array image `value`: 0 or an error code. Without window
  // objects: 24 for "new" and "create" (no object can be made), else 88.
  virtual int qwi_set_property(const char* property, const char* object, const char* path, const uint8_t* value);
  // The window objects' event services (component 15 of tie 1000): read
  // and write requests, 88 without window objects.
  virtual int qwi_events_read(int32_t /*request*/, int32_t /*a1*/, int32_t /*a2*/, uint8_t* /*result*/,
                              uint32_t /*space*/) {
    return 88;
  }
  virtual int qwi_events_write(int32_t /*request*/, int32_t /*a1*/, const uint8_t* /*value*/) { return 88; }
  // The full name of the current event's object (⎕WSELF), and whether the
  // top-level object `first` is an opened, visible window (an integer 1 or
  // 0): an empty text and 0 without window objects.
  virtual int qwi_self_read(uint8_t* result, uint32_t space);
  virtual int qwi_check_visible(const char* first, uint8_t* result, uint32_t space);
  // After a read answered 4: the size the value needs, 0 when the read
  // cannot tell.
  virtual uint32_t qwi_size_needed() const { return 0; }
  // Clear-time tidying of the task's own state.
  virtual void tidy_on_clear() {}
  // )CLEAR with a size: the task rebuilds its memory for a workspace of
  // `size` bytes (at least 204800) and clears it there; does not return when
  // it can. A task that cannot be resized returns.
  virtual void change_ws_size(uint32_t /*size*/) {}
  // Ends the task; does not return (throws `task_ended`).
  [[noreturn]] virtual void off(int status) = 0;

 protected:
  command_capture capture_;
};

// A retry's wait (task_io::retry_wait) by `task`, or by the thread when
// there is no task.
void retry_wait(task_io* task, uint32_t ms);

// The task of a workspace, or null when it has none.
inline task_io* task_of(ws* w) { return context_of(w).task; }

// The task that runs now, for the entry points that are given no workspace:
// the task whose fiber runs (set at every switch, task/apl_task.h), or on
// the main side a front end that runs an interpreter on the main stack.
inline task_io*& current_task() {
  static task_io* task = nullptr;
  return task;
}

}  // namespace kova
