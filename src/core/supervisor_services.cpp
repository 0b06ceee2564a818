// Supervisor entry points for the host: shell commands, shared variables,
// the clock and delays, stop questions, identifiers and workspace packing.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "core/external_object_hooks.h"
#include "core/attention.h"
#include "core/error_table.h"
#include "core/errors.h"
#include "core/screen_codes.h"
#include "core/supervisor.h"
#include "core/task_io.h"
#include "core/task_services.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "host/host_errors.h"
#include "host/shell_command.h"

namespace kova {

namespace {

// Texts written by the supervisor, internal character set.
constexpr uint8_t host_name[] = {ch::L, ch::I, ch::N, ch::U, ch::X};
constexpr uint8_t is_host_name[] = {ch::I, ch::S, ch::blank, ch::L, ch::I, ch::N, ch::U, ch::X};
constexpr uint8_t ws_full_text[] = {ch::W, ch::S, ch::blank, ch::F, ch::U, ch::L, ch::L};

constexpr int code_ws_full = 4;
constexpr int code_length = 20;
constexpr int code_nonce = 24;
constexpr int code_value = 28;
constexpr int code_file_io = 68;
constexpr int code_interrupt = 120;
constexpr int code_no_task = 88;
constexpr uint32_t sv_refused_answer = 0x80000000u;
constexpr uint32_t sv_name_max = 30;
constexpr uint32_t host_command_timeout = 10000;
// A shorter slice makes ⎕DL notice attention sooner at the price of more wake-ups.
constexpr uint32_t delay_slice_ms = 50;  // attention is polled at least this often in ⎕DL

// The layers that stand until the real ones are set: every request is
// answered with NONCE ERROR.
struct absent_sv_layer final : shared_variable_service {
  int offer(uint32_t, const char*, uint32_t*, int32_t*, ws*) override { return code_nonce; }
  int retract(uint32_t, uint32_t, int32_t*, ws*) override { return code_nonce; }
  int referenced(uint32_t, uint32_t, uint8_t*, uint32_t, uint32_t*, ws*) override { return code_nonce; }
  int specified(uint32_t, uint32_t, const uint8_t*, uint32_t, ws*) override { return code_nonce; }
};
struct absent_database_layer final : database_service {
  int request(int32_t, const uint8_t*, const uint8_t*, uint8_t*, uint32_t, ws*) override { return code_nonce; }
};

// Holds the layer in use. The function-local statics are set up at first use, so a call made
// during static initialisation still finds the absent layer. The pointer is not owned: whoever
// sets a layer must keep it alive while it is in place.
shared_variable_service*& sv_service() {
  static absent_sv_layer absent;
  static shared_variable_service* s = &absent;
  return s;
}

database_service*& db_service() {
  static absent_database_layer absent;
  static database_service* s = &absent;
  return s;
}

// The table that sup_svtf hands out. It lists processor 3 alone, although sv_served also accepts
// numbers above 99. Its length must match the count returned there.
const uint32_t proc_table[1] = {3};

}  // namespace

// --- Clock -----------------------------------------------------------------------

uint32_t ftime(uint32_t* date) {
  const system_time t = get_system_time();
  *date = t.date;
  return t.ms;
}

uint32_t sup_tds(uint32_t* date) { return ftime(date); }

uint32_t fgtdt(uint32_t* time_of_day) {
  const system_time t = get_system_time();
  // The time of day comes in milliseconds and is peeled from the small end. For 45296000 ms, s is
  // 45296: 56 seconds, then 754 minutes give 34, then 12 hours, packed as 123456.
  uint32_t s = t.ms / 1000;
  const uint32_t seconds = s % 60;
  s /= 60;
  const uint32_t minutes = s % 60;
  s /= 60;
  const uint32_t hours = s % 24;
  *time_of_day = hours * 10000 + minutes * 100 + seconds;
  return t.date;
}

// Sleeps in slices and measures the elapsed time afresh in each round, so a slice that runs long
// does not add up to an error. With exact sleeps, 120 ms is waited as 50, 50 and 20. A duration of
// 0 still polls attention once.
uint32_t sup_dl(uint32_t duration, ws* w) {
  const uint32_t start = sup_clock_ms();
  for (;;) {
    atntrp(w);
    const uint32_t elapsed = sup_clock_ms() - start;
    if (w->state & st::attention_seen) return elapsed;
    // An elapsed time with the top bit set, from about 24.8 days on, ends the wait whatever the
    // duration. Testing elapsed against duration first also keeps the subtraction below from
    // wrapping.
    if (static_cast<int32_t>(elapsed) < 0 || elapsed >= duration) return elapsed;
    const uint32_t rest = std::min(duration - elapsed, delay_slice_ms);
    // The task waits (others may run meanwhile), in steps of at most 100 ms.
    if (task_io* t = task_of(w)) t->sleep_a_while(static_cast<int>(rest));
    else std::this_thread::sleep_for(std::chrono::milliseconds(rest));
  }
}

void sup_settfmt(uint16_t format, ws* w) { sup_wr16(w, sup::time_format, format); }

// --- Host commands -----------------------------------------------------------------

namespace {

// A shell command's session: output straight to the task (the command's
// own loop looks for interrupts, so nothing here raises one).
struct task_shell_session final : shell_session {
  explicit task_shell_session(ws* w) : w(w) {}
  ws* w;
  void flush() override {
    if (task_io* t = task_of(w)) t->flush_buffer();
  }
  void line(const uint8_t* text, size_t length) override {
    task_io* t = task_of(w);
    if (!t) return;
    if (capturing(w)) {
      // A command run through ⍎: its output is the result.
      for (size_t i = 0; i < length; ++i) capture_output(text[i], w);
      // The text arrives without its line end, so one is added here to keep captured lines apart,
      // just as the csend below does for the session.
      capture_output(ch::carriage_return, w);
      return;
    }
    t->msgout(text, length);
    t->csend(ch::carriage_return);
  }
  bool interrupted() override {
    task_io* t = task_of(w);
    // The event check runs first, even when requests are not accepted; the accept field then
    // decides whether an attention counts as an interrupt.
    return t && t->check_event_attention() != 0 && sup_rd16(w, sup::attn_accept) != 0;
  }
};

// The interpreter error of a negative shell result.
int shell_error(int32_t r) {
  switch (r) {
    case shell::no_room: return code_ws_full;
    case shell::too_long: return code_length;
    case shell::interrupted: return code_interrupt;
    default: return code_file_io;
  }
}

void error_line(const uint8_t* text, uint32_t length, ws* w) {
  // The bit is set around both output calls, so code they reach can tell an error message from
  // ordinary output.
  w->state |= st::writing_error;
  sup_lnout(length, text, w);
  sup_snd1c(ch::carriage_return, w);
  w->state &= static_cast<uint16_t>(~st::writing_error);
}

}  // namespace

int sup_qhost(const uint8_t* command, uint32_t length, uint8_t* buffer, int32_t* size, uint32_t timeout_seconds,
              ws* w) {
  if (length == 0) {
    // The name has five characters, but one byte more is asked for: a size of 5 is refused and 6
    // is enough.
    if (*size < 6) return code_ws_full;
    std::memcpy(buffer, host_name, sizeof host_name);
    *size = sizeof host_name;
    return 0;
  }
  const int32_t given = *size;
  // The command must be shorter than the size less 8: with a buffer of 100 bytes the longest is
  // 91. On this path *size keeps its value, while after a run it is set, to 0 if the run failed.
  if (given - 8 < 0 || length >= static_cast<uint32_t>(given - 8)) return code_length;
  // memmove allows the command to lie inside the buffer already. The same buffer then serves
  // exec_cmd as command and as output space, so the command text does not outlast the call.
  std::memmove(buffer, command, length);
  task_shell_session session(w);
  const int32_t r = exec_cmd(buffer, length, buffer, given, timeout_seconds, session);
  *size = std::max(r, 0);
  return r < 0 ? shell_error(r) : 0;
}

int sup_host(const uint8_t* command, uint32_t length, uint8_t* buffer, int32_t size, ws* w) {
  if (length == 0) {
    sup_lnout(sizeof is_host_name, is_host_name, w);
    sup_snd1c(ch::carriage_return, w);
    return 0;
  }
  // The comparison is done in 64 bits, so a size below 8 gives a negative limit that every length
  // exceeds, instead of wrapping to a large one.
  if (static_cast<int64_t>(length) >= int64_t{size} - 8) {
    error_line(ws_full_text, sizeof ws_full_text, w);
    return code_ws_full;
  }
  std::memmove(buffer, command, length);
  task_shell_session session(w);
  // No output buffer is given: the output reaches the session through the callbacks of
  // task_shell_session.
  const int32_t r = exec_cmd(buffer, length, nullptr, 0, host_command_timeout, session);
  if (r >= 0) return 0;
  const int code = shell_error(r);
  // The message text starts with its length byte, so the characters begin at text + 1. A code
  // without a message is returned silently.
  if (const uint8_t* text = error_message(code)) error_line(text + 1, text[0], w);
  return code;
}

int sup_fse(const uint8_t* name, uint32_t length, int mode, ws* w) {
  char* buffer = reinterpret_cast<char*>(sup_field(w, sup::fse_name));
  // 99 characters and the closing null fill the 100-byte field exactly. Each character is turned
  // from the internal set to the host's by fontout.
  const uint32_t n = std::min<uint32_t>(length, 99);
  for (uint32_t i = 0; i < n; ++i) buffer[i] = static_cast<char>(fontout(name[i]));
  buffer[n] = 0;
  task_io* t = task_of(w);
  return t ? t->start_fse(buffer, mode, (w->state & st::immediate) ? 0 : -1) : 0;
}

// --- Shared variables ----------------------------------------------------------------

void set_shared_variable_service(shared_variable_service* s) {
  // This fallback is a separate object from the one in sv_service, but it gives the same answers,
  // so null restores the starting behaviour.
  static absent_sv_layer absent;
  sv_service() = s ? s : &absent;
}

bool sv_served(uint32_t processor) { return processor == 3 || processor > 99; }

int sup_svo(uint32_t processor, uint32_t name_length, const uint8_t* name, uint32_t* handle, int32_t* coupling, ws* w) {
  if (!sv_served(processor)) {
    *handle = sv_refused_answer;
    *coupling = 1;
    return 0;
  }
  char buffer[sv_name_max + 1];
  // Longer names are cut to 30 characters without an error, so two names that differ later reach
  // the layer as the same one. The array has one byte more for the ending null.
  const uint32_t n = std::min(name_length, sv_name_max);
  std::memcpy(buffer, name, n);
  buffer[n] = 0;
  return sv_service()->offer(processor, buffer, handle, coupling, w);
}

int sup_svr(uint32_t processor, uint32_t handle, int32_t* coupling, ws* w) {
  if (!sv_served(processor)) {
    *coupling = 1;
    return 0;
  }
  return sv_service()->retract(processor, handle, coupling, w);
}

// The next three answer from the processor number alone: the handle and the control bits asked for
// are ignored, and the layer is not called. For a served processor 15 means all four control bits
// set.
int sup_svqs(uint32_t processor, uint32_t, ws*) { return sv_served(processor) ? 2 : 1; }
int sup_svc(uint32_t processor, uint32_t, uint32_t, ws*) { return sv_served(processor) ? 15 : 0; }
int sup_svcq(uint32_t processor, uint32_t, ws*) { return sv_served(processor) ? 15 : 0; }

uint32_t sup_svtf(const uint32_t** table, ws*) {
  *table = proc_table;
  return 1;
}

int sup_svref(uint32_t processor, uint32_t handle, uint8_t* holder, uint32_t room, uint32_t* length, ws* w) {
  // The layer is not asked and the holder and length stay untouched, so the caller must not read
  // them after this code.
  if (!sv_served(processor)) return code_value;
  return sv_service()->referenced(processor, handle, holder, room, length, w);
}

int sup_svspc(uint32_t processor, uint32_t handle, const uint8_t* value, uint32_t length, ws* w) {
  if (!sv_served(processor)) return code_value;
  return sv_service()->specified(processor, handle, value, length, w);
}

// --- Database requests ---------------------------------------------------------------

void set_database_service(database_service* s) {
  static absent_database_layer absent;
  db_service() = s ? s : &absent;
}

int sup_sql(int32_t number, const uint8_t* request, const uint8_t* arguments, uint8_t* destination, uint32_t space,
            ws* w) {
  return db_service()->request(number, request, arguments, destination, space, w);
}

// --- Notifications and identifiers ---------------------------------------------------

int sup_break(uint32_t symbol, int32_t line_no, int flag, uint32_t message, ws* w) {
  task_io* t = task_of(w);
  // Without a task the answer is 0, which means stop here.
  return t ? t->function_stopped(symbol, line_no, flag, message) : 0;
}

void sup_new_wsid(ws* w) {
  if (task_io* t = task_of(w)) t->new_wsid();
}

void sup_off(int status, ws* w) {
  // The libraries of external objects hear of the end first.
  try {
    // Whatever a library throws is swallowed, so that the task is still told of the end and the
    // exception below is still raised.
    close_external_interfaces_of(w);
  } catch (...) {
  }
  if (task_io* t = task_of(w)) t->off(status);
  // This exception is what ends the interpreter: it unwinds the stack and carries the status. A
  // handler on the way up that swallowed it would keep the session running.
  throw task_ended{status};
}

uint32_t sup_ul(ws*) { return 1; }  // one interpreter task runs
uint32_t sup_id(ws* w) { return sup_rd32(w, sup::session_id); }
uint32_t sup_tt(ws* w) { return sup_rd32(w, sup::terminal_type); }

// --- Workspace packing and buffers -------------------------------------------------------

uint32_t pkws(ws* w) {
  // The stack occupies sp up to ws_end. With heap_top 1000, sp 5000 and ws_end 5600, its 600 bytes
  // move to 1000 and the result is 1600. The registers are left alone, so the workspace is
  // unusable until unpkws runs. memmove is needed because the ranges overlap when the gap is
  // smaller than the stack.
  const uint32_t stack_bytes = w->ws_end - w->sp;
  if (w->sp != w->heap_top && stack_bytes != 0)
    std::memmove(w->at(w->heap_top), w->at(w->sp), stack_bytes);
  return w->heap_top + stack_bytes;
}

void unpkws(ws* w) {
  // The size and both places are worked out again from sp, heap_top and ws_end, so none of them
  // may change between pkws and this call.
  const uint32_t stack_bytes = w->ws_end - w->sp;
  if (w->sp != w->heap_top && stack_bytes != 0)
    std::memmove(w->at(w->sp), w->at(w->heap_top), stack_bytes);
}

void sup_qmt(const uint8_t* source, uint32_t n, uint8_t* dest, ws* w) {
  uint8_t* table = sup_field(w, sup::qmt_table);
  // Bytes past n keep their earlier contents, and anything beyond the table's size is ignored.
  // With n at 0 the source is not touched and the call just reads the table.
  if (n > 0) std::memcpy(table, source, std::min(n, sup::qmt_size));
  std::memcpy(dest, table, sup::qmt_size);
}

// --- File names ------------------------------------------------------------------

namespace {

constexpr uint32_t home_library = 99;

library_path_fn& library_path() {
  static library_path_fn f = nullptr;
  return f;
}

char* name_buffer(ws* w) { return reinterpret_cast<char*>(sup_field(w, sup::file_name)); }

}  // namespace

void set_library_path(library_path_fn f) { library_path() = f; }

uint32_t libset(uint32_t library, ws* w) {
  char* buffer = name_buffer(w);
  if (library == home_library) {
    buffer[0] = '~';
    buffer[1] = 0;
    return 1;
  }
  // The name is emptied before the hook runs, so a library without a folder does not leave the
  // previous file's name behind.
  buffer[0] = 0;
  if (!library_path()) return 0;  // library 0, the current folder, and no others
  const uint32_t n = library_path()(library, buffer, sup::file_name_size, w);
  // The hook's length is capped at 515, so that an index taken from it, such as for an ending
  // null, stays inside the 516-byte buffer.
  return std::min<uint32_t>(n, sup::file_name_size - 1);
}

char* sup_getdspacename(ws* w) { return reinterpret_cast<char*>(sup_field(w, sup::dspace_name)); }

int& latest_error() {
  // Each thread has its own value, and the caller gets a reference through which it can both read
  // and set it.
  static thread_local int e = 0;
  return e;
}

int& latest_error_afl() {
  static thread_local int e = 0;
  return e;
}

int sup_qccadr(int32_t* code, const int32_t* args, int32_t count, int32_t out[3], int32_t* used, ws* w) {
  task_io* t = task_of(w);
  *used = 0;
  if (*code == cc::read_key) return 4;
  // Just the low 16 bits are compared, so 65556 (0x10014) also counts as code 20. This test must
  // precede the one for positive codes, which would send 20 to the front end.
  if ((*code & 0xFFFF) == cc::address) {
    out[0] = out[1] = out[2] = 0;
    *code = t ? t->get_cursor_address(&out[0], &out[1], &out[2]) : code_no_task;
  } else if (*code > 0) {
    *code = t ? t->quadcc(*code) : code_no_task;
  } else if (*code == cc::move) {
    // The arguments come as line, then column, but cursor_add takes the column first. *used stays
    // 0 when there are too few.
    if (count >= 2) {
      *used = 2;
      *code = t ? t->cursor_add(args[1], args[0]) : code_no_task;
    } else {
      *code = code_length;
    }
  } else {
    *code = err::domain;
  }
  return 0;
}

int sup_hc(int32_t code, int32_t* answer, ws* w) {
  task_io* t = task_of(w);
  *answer = 0;
  return t ? t->quadhc(code, answer) : code_no_task;
}

int32_t my_error_text(int error, const char** text) {
  // The string outlives the call so that *text stays valid, but only until the next call on the
  // same thread. A negative number without a table text falls through to the system's text.
  static thread_local std::string message;
  if (error == 0) message = "No error message available";
  else if (error < 0 && *mac_error_text(error) != 0) message = mac_error_text(error);
  else message = std::strerror(error);
  *text = message.c_str();
  return static_cast<int32_t>(message.size());
}

}  // namespace kova
