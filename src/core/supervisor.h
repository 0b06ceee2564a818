// Supervisor entry points for session input and output: the only way the
// interpreter reaches the session. Each is a thin layer over an operation of
// the task (core/task_io.h) with the interpreter's own bookkeeping: attention
// polling on output, the keying time of ⎕AI, the prompt and cursor requests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/system_variable_store.h"
#include "host/host_clock.h"
#include "core/workspace.h"

namespace kova {

// Fields of the supervisor area used here (byte offsets from its start).
namespace sup {
constexpr uint32_t print_width = 2;     // u16, copied to ⎕PW at clear
constexpr uint32_t quad_pr = 4;         // i16, negative: keep the ⍞ prompt as typed
constexpr uint32_t time_format = 6;     // u16
constexpr uint32_t start_clock = 460;   // u32, clock at sign-on (ms)
constexpr uint32_t keying_time = 464;   // u32 (ms)
constexpr uint32_t wait_clock = 468;    // u32, clock when the current input wait began
constexpr uint32_t attn_requests = 472; // u16, requests seen and not yet taken
constexpr uint32_t attn_accept = 474;   // u16, non-zero: requests are accepted
constexpr uint32_t tab_stops = 480;     // tab-stop table
constexpr uint32_t input_request = 4282; // u16: 0 none, 1 place the cursor, 2 prompt written
constexpr uint32_t cursor_pos = 4284;   // u32, cursor column for input request 1
constexpr uint32_t file_ext = 564;      // 4 bytes, the file extension, last character first
constexpr uint32_t qmt_table = 632;     // 2550 bytes
constexpr uint32_t qmt_size = 2550;
constexpr uint32_t file_name_size = 516; // the file-name buffer (at sup::file_name) to the next field
constexpr uint32_t dspace_name = 3748;
constexpr uint32_t fse_name = 4296;      // 100 bytes
}  // namespace sup

// Supervisor-area field access for a workspace.
inline uint8_t* sup_field(ws* w, uint32_t sup_byte) { return w->at(sup::rel(sup_byte)); }
inline uint16_t sup_rd16(ws* w, uint32_t sup_byte) { return rd16(sup_field(w, sup_byte)); }
inline void sup_wr16(ws* w, uint32_t sup_byte, uint16_t v) { wr16(sup_field(w, sup_byte), v); }
inline uint32_t sup_rd32(ws* w, uint32_t sup_byte) { return rd32(sup_field(w, sup_byte)); }
inline void sup_wr32(ws* w, uint32_t sup_byte, uint32_t v) { wr32(sup_field(w, sup_byte), v); }

// Milliseconds of a steady clock, as the 32-bit clock words of ⎕AI hold them.
uint32_t sup_clock_ms();

// --- Input -------------------------------------------------------------------
// Waits for an input line: 4 with the text and its length set, or 0 when no
// line was given.
int sup_lnin(const uint8_t** text, int32_t* length, ws* w);
// ⍞ input: `*n` is the buffer size on entry and the result length on return.
// 4, or 0 when no line was given.
int sup_qtqdi(int32_t* n, uint8_t* buffer, ws* w);
int sup_cget(ws* w);
void sup_promt(ws* w);
void sup_edit(uint32_t position, ws* w);

// --- Output ------------------------------------------------------------------
void sup_snd1c(uint8_t c, ws* w);
void sup_lnout(uint32_t length, const uint8_t* text, ws* w);
// Writes the characters from start up to (not including) end as one line.
// The caller's text is only read.
void sup_lsend(const uint8_t* start, const uint8_t* end, ws* w);
uint8_t sup_logch(uint8_t c, ws* w);

// --- Attention, ⎕AI and settings -----------------------------------------------
int sup_attn(int16_t on, ws* w);
// ⎕AI: seven words; returns the processor time.
uint32_t sup_qai(uint32_t out[7], ws* w);
void sup_qpw(uint16_t width, ws* w);
void sup_qpr(int16_t c, ws* w);
uint8_t* sup_tabs(ws* w);
inline uint8_t sup_trout(uint8_t c) { return c; }
inline uint8_t sup_sprm(uint8_t c) { return c; }
inline void sup_blot() {}
inline void sup_dupl() {}

// --- Host, shared-variable, time and file services ---------------------------------
// (core/supervisor_services.cpp)

// The clock (get_system_time, host/host_clock.h) as the interpreter reads it.
uint32_t ftime(uint32_t* date);
uint32_t sup_tds(uint32_t* date);
// The date word; the time of day as hours × 10000 + minutes × 100 + seconds.
uint32_t fgtdt(uint32_t* time_of_day);
// ⎕DL: waits `duration` ms, polling attention; returns the time elapsed.
uint32_t sup_dl(uint32_t duration, ws* w);
void sup_settfmt(uint16_t format, ws* w);

// Opens the full-screen editor on a name of internal characters (cut to 99).
int sup_fse(const uint8_t* name, uint32_t length, int mode, ws* w);
// ⎕HOST: runs the command (internal characters; exec_cmd of
// host/shell_command.h) with its output, in internal characters, in the
// buffer of `*size` bytes (where the command is copied first), and `*size`
// set to the output's length. An empty command answers the host's name.
// 0, or 4 (buffer too small, or output that does not fit), 20 (the command
// does not fit the buffer less 8 bytes, or is over 511 bytes as the shell
// gets it), 68 (the shell could not be started, or the command was stopped
// after `timeout_seconds` without output; 0 is no limit), 120 (the user
// interrupted it).
int sup_qhost(const uint8_t* command, uint32_t length, uint8_t* buffer, int32_t* size, uint32_t timeout_seconds,
              ws* w);
// )HOST: "IS LINUX" for an empty command; else runs it with its output to
// the session (a limit of 10000 seconds without output). 0, or the error
// whose message it wrote: 4 when the command does not fit the buffer less 8
// bytes, 20, 68 or 120 as for ⎕HOST.
int sup_host(const uint8_t* command, uint32_t length, uint8_t* buffer, int32_t size, ws* w);

// Shared variables. Processors 3 and above 99 are served by the shared-
// variable layer set here; all other processors get the supervisor's own
// answers (an offer couples at 1 with the handle 0x80000000, retraction
// answers 1, the value is missing: VALUE ERROR). Every operation answers 0
// or an interpreter error code; the layer that stands until one is set
// answers 24 (NONCE ERROR) to all.
class shared_variable_service {
 public:
  virtual ~shared_variable_service() = default;
  // An offer of the variable named `name` (internal characters, NUL ended,
  // at most 30): the handle of the share and the degree of coupling.
  virtual int offer(uint32_t processor, const char* name, uint32_t* handle, int32_t* coupling, ws* w) = 0;
  // Retraction: the degree of coupling the share had.
  virtual int retract(uint32_t processor, uint32_t handle, int32_t* coupling, ws* w) = 0;
  // Writes the value's whole block (its header from offset 8 on, at
  // holder + 8) into at most `room` bytes; `*length` gets its length. The
  // caller checks the block before it adopts it.
  virtual int referenced(uint32_t processor, uint32_t handle, uint8_t* holder, uint32_t room, uint32_t* length,
                         ws* w) = 0;
  // The value's block (`length` bytes; its first word is the heap's).
  virtual int specified(uint32_t processor, uint32_t handle, const uint8_t* value, uint32_t length, ws* w) = 0;
};
// Null puts back the layer that answers 24.
void set_shared_variable_service(shared_variable_service* s);
bool sv_served(uint32_t processor);
// 0 with the handle and the degree of coupling, or an error code.
int sup_svo(uint32_t processor, uint32_t name_length, const uint8_t* name, uint32_t* handle, int32_t* coupling, ws* w);
int sup_svr(uint32_t processor, uint32_t handle, int32_t* coupling, ws* w);
// The degree of coupling of a share, and its access control (set with four
// control bits, and query: four bits, the first the most significant).
int sup_svqs(uint32_t processor, uint32_t handle, ws* w);
int sup_svc(uint32_t processor, uint32_t handle, uint32_t control, ws* w);
int sup_svcq(uint32_t processor, uint32_t handle, ws* w);
// The processors that have offers.
uint32_t sup_svtf(const uint32_t** table, ws* w);
int sup_svref(uint32_t processor, uint32_t handle, uint8_t* holder, uint32_t room, uint32_t* length, ws* w);
int sup_svspc(uint32_t processor, uint32_t handle, const uint8_t* value, uint32_t length, ws* w);

// ⎕SQL's database layer. A request answers 0 with its result written as a
// complete array block (block header included, its length word at +4) at
// `destination` in at most `space` bytes, or an error code; the caller
// checks the block before it adopts it. The layer that stands until one is
// set answers 24 (NONCE ERROR).
class database_service {
 public:
  virtual ~database_service() = default;
  // `request` is the request text's array block; `arguments` the whole
  // nested argument's block, or null when the text came alone; `w` the
  // interpreter whose connections are meant.
  virtual int request(int32_t number, const uint8_t* request, const uint8_t* arguments, uint8_t* destination,
                      uint32_t space, ws* w) = 0;
};
// Null puts back the layer that answers 24.
void set_database_service(database_service* s);
int sup_sql(int32_t number, const uint8_t* request, const uint8_t* arguments, uint8_t* destination, uint32_t space,
            ws* w);

// The development environment's stop question at a line (or an error, flag
// 2): 0 stop (or show the error) here, 2 go on.
int sup_break(uint32_t symbol, int32_t line_no, int flag, uint32_t message, ws* w);
void sup_new_wsid(ws* w);
[[noreturn]] void sup_off(int status, ws* w);
uint32_t sup_ul(ws* w);
uint32_t sup_id(ws* w);
uint32_t sup_tt(ws* w);

// Workspace packing for saving: the value stack moved down to follow the
// heap directly (returns the end of the data to write), and back.
uint32_t pkws(ws* w);
void unpkws(ws* w);
// The 2550-byte table of ⎕MT: n bytes from `source` go in, the whole table
// goes to `dest`.
void sup_qmt(const uint8_t* source, uint32_t n, uint8_t* dest, ws* w);
// The text of a host error number (host encoding): 0 "No error message
// available", a negative file error its table text, else the system's
// text. Returns its length.
int32_t my_error_text(int error, const char** text);

// --- File names ------------------------------------------------------------------
// The file-name buffer (supervisor offset 3232) holds the name of the file
// being opened, created or erased; the extension at 564 is ".aws" unless
// another kind of file is named. A library number becomes a folder
// through the hook below (none set: library 0 is the current folder, every
// other library has none).
using library_path_fn = uint32_t (*)(uint32_t library, char* out, uint32_t size, ws* w);
void set_library_path(library_path_fn f);
// The library's folder into the file-name buffer (library 99: "~");
// returns its length, 0 when the library has none.
uint32_t libset(uint32_t library, ws* w);
// The buffer at supervisor offset 3748.
char* sup_getdspacename(ws* w);

// The last host error (an errno value, 0 none) and the last component-file
// error, as the file layers record them.
int& latest_error();
int& latest_error_afl();
// ⎕CC cursor control, one code at a time: *code -1 answers 4 and does
// nothing else; 20 puts the cursor's line, column and width less one in
// `out` and sets *code 0; 0 with at least two arguments moves the cursor
// to line args[0], column args[1] (2 in *used), with fewer sets *code 20;
// another positive code goes to the front end; a negative one sets *code
// 12. Otherwise *code is the front end's answer: 0, or an error code (88
// without a front end). Answers 0 except for -1.
int sup_qccadr(int32_t* code, const int32_t* args, int32_t count, int32_t out[3], int32_t* used, ws* w);
// ⎕HC: the session hard copy's answer in *answer; 0, or an error code.
int sup_hc(int32_t code, int32_t* answer, ws* w);

}  // namespace kova
