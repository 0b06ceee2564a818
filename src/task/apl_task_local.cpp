// The local kind of task: the interpreter runs in this process.
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "commands/libraries.h"
#include "commands/packaged_ws.h"
#include "commands/workspace_file.h"
#include "core/defined_function.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/supervisor.h"
#include "core/system_variable_store.h"
#include "core/symbol_table.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "core/task_services.h"
#include "objects/classes.h"
#include "session/external_functions.h"
#include "session/front_end_access.h"
#include "eval/function_call.h"
#include "objects/object_functions.h"
#include "session/system_commands.h"
#include "files/cf_recovery.h"
#include "files/interchange.h"
#include "format/boxed_display.h"
#include "format/object_display.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "host/settings.h"
#include "marshal/marshal.h"
#include "task/apl_task.h"

namespace kova {

namespace {

constexpr long margin = 60000;   // the memory beyond the workspace size
constexpr long least_kb = 49;    // a resize below 50 KB gets nothing
constexpr double least_bytes = 51200;

// The block of memory of `bytes`: less the supervisor area and one word.
uint32_t block_for_bytes(uint64_t bytes) {
  // Rounds down to a multiple of 4 before taking off the supervisor area, so 100003 counts as
  // 100000. The subtraction is unsigned, so bytes must exceed sup::size + 4; the callers pass no
  // less than 50 KB. The result is capped at max_ws_size.
  const uint64_t b = (bytes & ~uint64_t{3}) - sup::size - 4;
  return static_cast<uint32_t>(std::min<uint64_t>(b, max_ws_size));
}

// Turns a failed allocation into null, so that the callers can go on to a smaller size.
std::unique_ptr<ws_context> try_memory(uint64_t bytes) {
  try {
    return std::make_unique<ws_context>(block_for_bytes(bytes));
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::vector<uint8_t> internal_text(const std::string& utf8) { return utf8_to_internal(utf8).text; }

}  // namespace

// No workspace exists yet after this: w_ is set by AllocateTaskMemory, which must have succeeded
// before StartAPL is called.
apl_task_local::apl_task_local(session_sink* sink, interpreter_entry* entry, start_settings settings)
    : entry_(entry), settings_(settings) {
  kind_ = kind_code::local;
  sink_ = sink;
  if (settings.start_workspace) start_workspace_ = settings.start_workspace;
}

// Takes on a workspace that exists already. The task does not own it, as ctx_ stays empty, but
// registers itself in its context and as the current task.
apl_task_local::apl_task_local(session_sink* sink, ws* w) : w_(w) {
  kind_ = kind_code::local;
  sink_ = sink;
  if (w) context_of(w).task = this;
  current_task() = this;
}

apl_task_local::~apl_task_local() {
  // The back pointer is cleared only if it still names this task, since another may have taken
  // over the workspace. An owned workspace is still there at this point, because ctx_ is destroyed
  // after this body.
  if (w_ && context_of(w_).task == this) context_of(w_).task = nullptr;
}

// Tries the size asked for and then three quarters of it, rounded down to whole KB, until memory
// is found. After 1000000 bytes comes 749568, which is 732 KB. A second call does nothing, and if
// no try above 51200 bytes succeeds, w_ stays null.
void apl_task_local::AllocateTaskMemory(double size) {
  if (size_ != 0) return;
  auto k = static_cast<uint64_t>(size);
  while (k > least_bytes) {
    if (auto ctx = try_memory(k)) {
      ctx_ = std::move(ctx);
      w_ = ctx_->block();
      size_ = static_cast<long>(k) + margin;
      context_of(w_).task = this;
      return;
    }
    k = k * 3 / 4 / 1024 * 1024;
  }
}

// Works in whole KB and shrinks by a quarter at each failure: a request for 200 KB tries 200, 150,
// 112, 84 and 63, and gives up at 47. The old workspace stays in place until a new one has been
// obtained, so both exist for a while.
long apl_task_local::ReAllocateTaskMemory(long size) {
  long k = size / 1024;
  std::unique_ptr<ws_context> next;
  while (k > least_kb) {
    next = try_memory(static_cast<uint64_t>(k) * 1024);
    if (next) break;
    k = k * 3 / 4;
  }
  if (!next) {
    static const char text[] = "Could not allocate memory for the workspace";
    if (sink_) {
      const auto t = internal_text(text);
      // Waiting output is put out first so that the message follows it. The message goes straight
      // to the sink, the task is ended, and the size returned is that of the old workspace.
      GUIFlushBuffer();
      sink_->append(t.data(), t.size(), false);
      const uint8_t cr = ch::carriage_return;
      sink_->append(&cr, 1, false);
    }
    EndAPLTask();
    return size_ - margin;
  }
  // What lies outside the image is carried over while the old context still exists. The steps
  // below keep an order too: rebind still touches the old context, which the assignment to ctx_
  // then destroys.
  if (ctx_) next->carry_from(*ctx_);
  else if (w_) next->carry_from(context_of(w_));
  rebind(next->block());
  ctx_ = std::move(next);
  size_ = k * 1024 + margin;
  // The interpreter entry is told of the move last, when w_ already names the new workspace.
  if (entry_) entry_->rebound(w_);
  return k * 1024;
}

void apl_task_local::rebind(ws* w) {
  if (w_ && context_of(w_).task == this) context_of(w_).task = nullptr;
  w_ = w;
  context_of(w).task = this;
}

void apl_task_local::change_ws_size(uint32_t size) {
  FlushBuffer();
  // Leaves the running interpreter by exception; the loop in StartAPL catches it and does the
  // resize. Sizes below min_resize_bytes are raised to it. The flush comes first because the throw
  // abandons whatever was running.
  throw workspace_resize{std::max<uint32_t>(size, min_resize_bytes)};
}

void apl_task_local::show_ws_size(uint32_t size) {
  const auto internal = internal_text(ws_size_text(size).c_str());
  ascii_line_send(internal.data(), internal.size());
  csend(ch::carriage_return);
}

// Runs the interpreter for the life of the task. The loop has no exit of its own: a resize goes
// round again in new memory, and any other exception leaves the function.
void apl_task_local::StartAPL(const std::string& start_workspace) {
  awaiting_input_ = false;
  start_workspace_ = start_workspace;
  Synchronize(&apl_task::DoPreTaskGUIStuff);
  if (!entry_ || !w_) throw std::logic_error("a local task without an interpreter");
  // The settings only point at the task's own string, so start_workspace_ must not be changed
  // while the interpreter may still read them.
  settings_.start_workspace = start_workspace_.c_str();
  bool started = false;
  for (;;) {
    try {
      if (!started) {
        // The flag is set before the call, so a resize thrown from within start leads on to clear
        // and does not start the interpreter a second time.
        started = true;
        entry_->start(settings_, w_);
      }
      entry_->clear(w_);
    } catch (const workspace_resize& r) {
      // )CLEAR with a size: new memory, what lies outside the image carried
      // into it, then the clear workspace there.
      const long got = ReAllocateTaskMemory(static_cast<long>(r.size));
      show_ws_size(static_cast<uint32_t>(got));
    }
  }
}

namespace {
constexpr int start_error_box = 65;
}  // namespace

// A name that is empty or all blanks takes the ordinary start of the base class. Otherwise the
// workspace is loaded by a command handed to the session as if typed.
void apl_task_local::type_start_command() {
  std::string name = start_workspace_;
  if (name.find_first_not_of(' ') == std::string::npos) {
    apl_task::type_start_command();
    return;
  }
  // The name "pack" goes through without the test for an existing workspace.
  if (name != "pack" && entry_ && !entry_->workspace_exists(name, w_)) {
    // Reported in an error box, and the application ends with a failure;
    // the setting stays as the user wrote it.
    workspace_name_buffer_ = "Cannot load " + name + " - workspace not found";
    // Output is brought to the session and flushed there before the box, which may hold things up
    // until it is answered.
    FlushBuffer();
    if (sink_) sink_->flush();
    message_box(workspace_name_buffer_, "KOVA Error", start_error_box);
    exit_status_ = 1;
    request_quit();
    return;
  }
  std::vector<uint8_t> command = internal_text(")SLOAD " + name);
  sink_->fake_syscmd(*this, command);
}

void apl_task_local::FlushBuffer() {
  if (!sink_) {
    // Without a sink there is nowhere to write, so the text is dropped instead of piling up.
    out_.clear();
    return;
  }
  // An empty buffer costs no switch to the main side.
  if (!out_.empty()) Synchronize(&apl_task::GUIFlushBuffer);
}

// --- The session's line --------------------------------------------------------------

void apl_task_local::release_holds_at_prompt() {
  // Holds are released only at the ordinary prompt. While either input state is set a function is
  // still waiting for its line, and the holds are left alone.
  if (!w_ || (GetWSState() & (st::reading_quote_quad | st::quad_input))) return;
  comp_release_all(w_);
}

void apl_task_local::set_stepping_flag(int32_t step_mode) {
  if (!w_) return;
  if (step_mode != 0)
    w_->input_kind |= inb::single_step;
  else
    w_->input_kind &= static_cast<uint8_t>(~inb::single_step);
}

// Reads a line through the base class, with the holds released before it and the stepping flag
// brought up to date after it, so the flag reflects what the debugger chose while the prompt was
// waiting.
int32_t apl_task_local::Linein(const uint8_t** line, int32_t* length) {
  release_holds_at_prompt();
  const int32_t n = apl_task::Linein(line, length);
  // A watch line leaves the stepping as the debugger left it.
  if (!watch_line_ready_) set_stepping_flag(step_mode_);
  return n;
}

// --- Workspace queries ---------------------------------------------------------------

void apl_task_local::GetWSName(std::string& out) {
  out.clear();
  if (!w_) return;
  // The whole name as )WSID gives it when the interpreter can tell it, else
  // the header's own.
  std::vector<uint8_t> name;
  if (entry_) {
    name = internal_text(entry_->workspace_name(w_));
  } else {
    // The header's name has its length in the first byte; the length is cut to 11 so that a larger
    // count cannot read beyond the field.
    const uint8_t* id = w_->wsid;
    name.assign(id + 1, id + 1 + std::min<size_t>(id[0], 11));
  }
  // Everything up to the last slash, backslash or colon is dropped, so a name like
  // C:\work\demo.aws leaves demo.aws.
  size_t from = 0;
  for (size_t i = 0; i < name.size(); ++i)
    if (name[i] == ch::slash || name[i] == ch::slope || name[i] == ch::colon) from = i + 1;
  for (size_t i = from; i < name.size(); ++i) out.push_back(static_cast<char>(fontout(name[i])));
  // The ending .aws goes in upper or lower case, but only from names of six characters or more:
  // ab.aws becomes ab, while a.aws stays whole.
  if (out.size() >= 6) {
    std::string tail = out.substr(out.size() - 4);
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (tail == ".aws") out.resize(out.size() - 4);
  }
}

uint16_t apl_task_local::GetWSState() { return w_ ? w_->state : 0; }

int apl_task_local::GetQuadPW() { return w_ ? get_qpw(w_) : 80; }

// Symbol ids from the windows: the task answers only for an id that is a slot of the
// current workspace's symbol table (a window may hold one from before a )CLEAR or )LOAD).
static bool is_symbol_slot(const ws* w, symbol_ref entry) {
  // The entry must lie in the table, on an entry boundary and below the last slot in use. The
  // upper limit is worked out in 64 bits so that it cannot wrap.
  return w && entry >= wsl::symtab && (entry - wsl::symtab) % sym::entry_size == 0 &&
         uint64_t{entry} < wsl::user_symtab + uint64_t{sym::entry_size} * w->sym_count;
}

void apl_task_local::GetSymbolName(symbol_ref entry, std::vector<uint8_t>& out) {
  out.clear();
  if (!is_symbol_slot(w_, entry)) return;
  // Names of up to three characters sit in the name word itself. For the word 0x02414200 the
  // length is 2, and shifts by 16 and 8 bring out 0x41 and 0x42. A longer name has an offset there
  // instead, with its text 8 bytes into the block.
  const uint32_t n = sym_length(w_, entry);
  const uint32_t word = sym_name(w_, entry);
  if (n <= 3) {
    // Inline: the length in the top byte, then the characters.
    for (uint32_t i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(word >> (16 - 8 * i)));
  } else {
    const uint8_t* text = w_->at(word + 8);
    out.assign(text, text + n);
  }
}


// --- The development windows' queries --------------------------------------------------

namespace {

constexpr size_t name_max = 100;             // characters of a name from the windows
constexpr int code_domain = err::domain;      // 12
constexpr int code_length = err::length;      // 20
constexpr int code_nonce = err::nonce;        // 24
constexpr int code_not_found = 40;            // a name or line that is not there
constexpr int code_no_memory = 68;
constexpr int code_refused = 84;              // a locked function, a packaged application
constexpr int32_t quad_pw_min = 40, quad_pw_max = 390;

// A display-encoded name in the internal character set.
std::vector<uint8_t> internal_name(const char* name) {
  // A null name gives an empty one, and characters after the hundredth are dropped.
  std::vector<uint8_t> t;
  for (const char* p = name; p && *p && t.size() < name_max; ++p) t.push_back(fontin(static_cast<uint8_t>(*p)));
  return t;
}
name_view view(const std::vector<uint8_t>& t) { return name_view(t.data(), t.size()); }
// Takes off the localised bit, so that a kind compares the same for local and global names.
uint8_t low7(uint8_t kind) { return kind & static_cast<uint8_t>(~sym::localised); }
bool in_packaged_application() { return packaged().is_packaged_ws; }

// The three fields of a time stamp that the windows show.
void fill_time(calendar_time& t, uint32_t ms, uint32_t date) {
  // The time is in milliseconds since midnight and the date is the decimal number MMDDYY. 45296000
  // gives 12:34:56, and 31524 gives 15 March 2024. Two-digit years from 71 up belong to the 1900s,
  // the others to the 2000s. A time of 0 leaves the date empty as well.
  t = calendar_time{};
  if (ms == 0) return;
  const uint32_t seconds = ms / 1000;
  t.hour = static_cast<uint16_t>(seconds / 3600);
  t.minute = static_cast<uint16_t>(seconds / 60 % 60);
  t.second = static_cast<uint16_t>(seconds % 60);
  t.day = static_cast<uint16_t>(date / 100 % 100);
  t.month = static_cast<uint16_t>(date / 10000);
  const uint32_t year = date % 100;
  t.year = static_cast<uint16_t>(year > 70 ? 1900 + year : 2000 + year);
}

}  // namespace

// The workspace counts as empty only if it bears the clear name and all that its heap has handed
// out is garbage. A named workspace without contents therefore counts as not empty.
bool apl_task_local::WSNotEmpty() {
  if (!w_) return false;
  const uint8_t* id = w_->wsid;
  const bool clear_name = id[0] == sizeof clear_ws_name && std::memcmp(id + 1, clear_ws_name, sizeof clear_ws_name) == 0;
  return !(clear_name && uint64_t{w_->heap_top} + w_->garbage == wsl::heap_start);
}

void apl_task_local::SetQuadPW(int pw) {
  // A width that ⎕PW itself refuses is not stored.
  if (w_ && pw >= quad_pw_min && pw <= quad_pw_max) set_sysvar_number(w_, sysv::qpw, static_cast<uint16_t>(pw));
}

int apl_task_local::GetQuadIO() { return w_ ? get_qio(w_) : 0; }

// The high byte is the date format and the low byte the time format, whose top bit becomes a third
// digit of its own. 0x0182 gives "121". The text is in the task's own buffer and lasts until the
// next call.
const char* apl_task_local::GetTimeFormat() {
  const uint16_t f = w_ ? w_->tfmt : 0;
  const uint8_t date_code = static_cast<uint8_t>(f >> 8), time_code = static_cast<uint8_t>(f & 0xff);
  time_format_[0] = static_cast<char>('0' + date_code % 10);
  time_format_[1] = static_cast<char>('0' + (time_code & 0x7f) % 10);
  time_format_[2] = (time_code & 0x80) ? '1' : '0';
  time_format_[3] = 0;
  return time_format_;
}

int apl_task_local::CountNames(int kind, int* out) {
  if (out) *out = 0;
  return w_ ? count_names(w_, kind, out) : 0;
}

int apl_task_local::ListNames(int kind, char* buffer, int size, int rows, int width) {
  return w_ ? list_names(w_, kind, reinterpret_cast<uint8_t*>(buffer), size, rows, width) : 0;
}

// The data handed back is not a copy made for the caller but the text where c_ent_get_object left
// it. An object with no text returns its code with a null pointer and length 0. If time is not
// null it must point to a calendar_time.
int apl_task_local::GetObject(const char* name, int mode, char** data, int* length, void* time) {
  auto* stamp = static_cast<calendar_time*>(time);
  if (stamp) *stamp = calendar_time{};
  *data = nullptr;
  *length = 0;
  if (!w_) return fobj::none;
  const uint8_t* text = nullptr;
  long n = 0;
  const int code = c_ent_get_object(w_, name, mode, &text, &n);
  if (code == fobj::none) return code;
  if (n == 0) return code;
  // A packaged application hands out no definition.
  if (in_packaged_application() && code == fobj::function) return fobj::none;
  *data = reinterpret_cast<char*>(const_cast<uint8_t*>(text));
  *length = static_cast<int>(n);
  // The stamp lies in the 8 bytes before the text: milliseconds first, then the date.
  if (stamp) fill_time(*stamp, rd32(text - 8), rd32(text - 4));
  return code;
}

// The line of a failing definition is given back through line, which may be null. A packaged
// application turns down function definitions with code 24.
int apl_task_local::PutObject(const char* name, int mode, int* line, char* text) {
  if (line) *line = 0;
  if (in_packaged_application() && mode == fobj::function) return code_nonce;
  if (!w_) return code_nonce;
  int failing = 0;
  const int r = put_object(w_, name, mode, &failing, text);
  if (line) *line = failing;
  return r;
}

int apl_task_local::AssignVariable(const uint8_t* value, const char* name, int flags) {
  if (!w_) return code_nonce;
  // Negative flags are passed on as no_object, others as they are.
  return assign_named_variable(value, name, flags < 0 ? no_object : int64_t{flags}, w_);
}

int apl_task_local::AssignVariable(array_ref value, const char* name, int flags) {
  // The header of 12 bytes must lie inside the workspace before the length in it can be read; the
  // whole block is tested next. The sums are in 64 bits so that a large offset cannot wrap past
  // the limit.
  if (!w_ || value == 0 || uint64_t{value} + 12 > w_->ws_end) return code_domain;
  const uint32_t n = blk_length(w_, value);
  if (n < 12 || uint64_t{value} + n > w_->ws_end) return code_domain;
  // The assignment collects garbage first, which may move the block: a copy
  // goes in instead.
  std::vector<uint8_t> copy(w_->at(value), w_->at(value) + n);
  return AssignVariable(copy.data(), name, flags);
}

int apl_task_local::CountSymbols() { return w_ ? w_->sym_count : 0; }

void apl_task_local::OpenSymbolTable() { symbol_cursor_ = 0; }

// Gives the next slot in use after those already given, and 0 at the end. OpenSymbolTable starts
// the round. The scan begins at the user symbols, so the system variables' own entries do not
// appear, and empty slots are skipped.
symbol_ref apl_task_local::GetNextSymbol() {
  if (!w_) return 0;
  while (symbol_cursor_ < w_->sym_count) {
    const uint32_t e = wsl::user_symtab + sym::entry_size * symbol_cursor_++;
    if (sym_length(w_, e) != 0) return e;
  }
  return 0;
}

// Finds an existing symbol and gives its entry, or 0. Names must begin with the quad or, ignoring
// the top bit, with a character from capital A upward.
symbol_ref apl_task_local::FindSymbol(const uint8_t* name, size_t length) {
  if (!w_ || length == 0) return 0;
  const uint8_t first = name[0] & 0x7f;
  if (name[0] != ch::quad && first < ch::capital_a) return 0;
  // The length is cut to one above the maximum before it is narrowed to 32 bits, so that a huge
  // length is still seen as too long and does not wrap to a small one.
  const auto n = static_cast<uint32_t>(std::min<size_t>(length, sym::max_name + 1));
  if (n > sym::max_name) return 0;
  if (n <= 3 && name[0] == ch::quad) {
    // The system variables' own entries come first.
    const uint32_t key = get_sname_as_integer(n, name);
    // Short names are held packed in one word, so a single comparison settles each entry. The
    // first entry of length 0 ends the list.
    for (uint32_t e = wsl::symtab; e < wsl::user_symtab && sym_length(w_, e) != 0; e += sym::entry_size)
      if (sym_name(w_, e) == key) return e;
  }
  uint32_t free_entry = 0, offset = 0;
  if (symfnd_text(name, n, free_entry, offset, w_) != 0) return 0;
  // The search gives an offset from the start of the symbol table, while the callers use offsets
  // in the workspace.
  return wsl::symtab + offset;
}

int apl_task_local::GetSymbolType(symbol_ref entry) { return is_symbol_slot(w_, entry) ? sym_kind(w_, entry) : 0; }

int apl_task_local::GetFunctionFlags(symbol_ref entry) {
  if (!is_symbol_slot(w_, entry)) return 0;
  const uint32_t value = sym_value(w_, entry);
  // Flags are read only if the symbol has a value and that value is a function; a name localised
  // in a running function is treated like any other.
  return value != 0 && dfn_kind_is_function(low7(sym_kind(w_, entry))) ? dfn_flags(w_, value) : 0;
}

uint32_t apl_task_local::GetSymbolTypeRank(symbol_ref entry) {
  const uint32_t b = GetSymbolWSEntry(entry);
  return b != 0 ? rd32(w_->at(b + arr::type)) : 0;
}

// Gives the offset of a variable's value, or 0 for other kinds and for a variable without one. A
// garbage collection may move the block, so the offset should not be kept across calls that
// collect.
array_ref apl_task_local::GetSymbolWSEntry(symbol_ref entry) {
  if (!w_ || entry == 0 || low7(sym_kind(w_, entry)) != sym::variable) return 0;
  return sym_value(w_, entry);
}

const uint8_t* apl_task_local::ArrayBytes(array_ref array) { return array && w_ ? w_->at(array) : nullptr; }

array_ref apl_task_local::GetNameWSEntry(const char* name) {
  if (!w_) return 0;
  const std::vector<uint8_t> n = internal_name(name);
  name_information info;
  if (get_name_information(n.data(), static_cast<uint32_t>(n.size()), info, w_) != 0) return 0;
  // A name of another kind gives 0, the same as a name that is not found.
  return info.kind == sym::variable ? info.value : 0;
}

namespace {

char* boxed_display_of(uint32_t value, int* code, ws* w) {
  gcol(w);
  int error = 0;
  uint8_t* picture = apl_display(w->at(value), &error, w);
  if (!picture) *code = error;
  return reinterpret_cast<char*>(picture);
}

}  // namespace

char* apl_task_local::GetSymbolDisplay(symbol_ref entry, int* code) {
  *code = 0;
  const uint32_t value = GetSymbolWSEntry(entry);
  if (value == 0) {
    *code = code_domain;
    return nullptr;
  }
  return boxed_display_of(value, code, w_);
}

char* apl_task_local::GetNameDisplay(const char* name, int* code) {
  *code = 0;
  if (!w_) {
    *code = code_domain;
    return nullptr;
  }
  const std::vector<uint8_t> n = internal_name(name);
  name_information info;
  if (const int r = get_name_information(n.data(), static_cast<uint32_t>(n.size()), info, w_); r != 0) {
    *code = r;
    return nullptr;
  }
  // Unlike GetSymbolDisplay, this takes system variables as well as ordinary ones.
  if ((info.kind != sym::variable && info.kind != sym::system_variable) || info.value == 0) {
    *code = code_domain;
    return nullptr;
  }
  return boxed_display_of(info.value, code, w_);
}

int apl_task_local::GetArrayExport(array_ref array, int format, char** out, unsigned int* length, char* options) {
  *out = nullptr;
  if (!w_ || array == 0 || uint64_t{array} + 12 > w_->ws_end) return code_domain;
  const uint32_t n = blk_length(w_, array);
  if (n < 12 || uint64_t{array} + n > w_->ws_end) return code_domain;
  // The block is copied out first because the export collects garbage, which may move it. The copy
  // is freed on return, whatever the outcome.
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[n]);
  if (!copy) return code_no_memory;
  std::memcpy(copy.get(), w_->at(array), n);
  return GetArrayExport(copy.get(), format, out, length, options);
}

int apl_task_local::GetArrayExport(const uint8_t* array, int format, char** out, unsigned int* length,
                                   char* options) {
  *out = nullptr;
  if (!w_ || array == nullptr) return code_domain;
  const uint32_t n = rd32(array + 4);
  // The length comes from the value itself, so it is tested before use: at least the 12-byte
  // header, a multiple of 4, and a block that passes the soundness test.
  if (n < 12 || n % 4 != 0 || !wsfile::value_block_sound(array, n)) return code_domain;
  gcol(w_);
  interchange_text text;
  uint64_t got = 0;
  // The converters write a message of up to 256 bytes there.
  char message[conv::message_size] = {};
  const int r = convert_export(array, format, text, got, options ? options : message, w_);
  if (r == 0) {
    // The result length is handed back in 32 bits; a longer text gives code 20 and is freed. On
    // success release passes the text to the caller, who must free it.
    if (got > UINT32_MAX) return code_length;
    *out = text.release();
    *length = static_cast<unsigned int>(got);
  }
  return r;
}

bool apl_task_local::CheckQuadLXDefined() {
  static constexpr uint8_t quad_lx[] = {ch::quad, ch::L, ch::X};
  const symbol_ref e = FindSymbol(quad_lx, sizeof quad_lx);
  // The symbol may exist without a value, so both are tested.
  return e != 0 && sym_value(w_, e) != 0;
}

// The header of the function a name of the stop windows stands for: a
// name, or CLASS.METHOD; 0 and the code when there is none.
uint32_t apl_task_local::stoppable_function(const char* name, int& code) {
  // A name without a dot gives code 40 if it is unknown and 12 if it is no function. A class
  // member gives 12 in either case, errors thrown by the lookup included. A locked function gives
  // 84 in both forms.
  code = 0;
  const std::vector<uint8_t> n = internal_name(name);
  const auto dot = std::find(n.begin(), n.end(), ch::dot);
  uint32_t header = 0;
  if (dot != n.end()) {
    const std::vector<uint8_t> cls(n.begin(), dot), member(dot + 1, n.end());
    uint8_t kind = sym::no_value;
    try {
      header = get_named_class_member(view(cls), view(member), kind, w_);
    } catch (const apl_error&) {
      header = 0;
    }
    if (header == 0 || !dfn_kind_is_function(low7(kind)) || !(dfn_flags(w_, header) & dfn::header_mark)) {
      code = code_domain;
      return 0;
    }
  } else {
    const symbol_ref e = FindSymbol(n.data(), n.size());
    if (e == 0) {
      code = code_not_found;
      return 0;
    }
    header = sym_value(w_, e);
    if (!dfn_kind_is_function(low7(sym_kind(w_, e))) || header == 0) {
      code = code_domain;
      return 0;
    }
  }
  if (dfn_locked(w_, header)) {
    code = code_refused;
    return 0;
  }
  return header;
}

int apl_task_local::GetStopLines(const char* name, bool* stops, int count) {
  if (!w_) return code_not_found;
  int code = 0;
  const uint32_t header = stoppable_function(name, code);
  if (header == 0) return code;
  for (int i = 0; i < count; ++i) stops[i] = false;
  int i = 1;
  for (uint32_t line = dfn_first_line(w_, header); line != 0; line = dfn_next(w_, line), ++i) {
    if (i >= count) return code_length;
    stops[i] = (dfn_flags(w_, line) & dfn::stop_mark) != 0;
  }
  return 0;
}

int apl_task_local::SetStop(const char* name, int line, bool on) {
  if (in_packaged_application()) return code_refused;
  if (!w_) return code_not_found;
  int code = 0;
  const uint32_t header = stoppable_function(name, code);
  if (header == 0) return code;
  if (line < 1) return code_not_found;
  uint32_t at = dfn_first_line(w_, header);
  // Lines are chained and numbered from 1, so reaching line n takes n - 1 steps. Running off the
  // end leaves 0, which is reported as code 40, like a line number below 1.
  for (int i = 1; at != 0 && i < line; ++i) at = dfn_next(w_, at);
  if (at == 0) return code_not_found;
  // The flag byte is changed in place in the workspace, and only the stop bit; the line's other
  // flags are kept.
  uint8_t& flags = *w_->at(at + dfn::f_flags);
  flags = on ? static_cast<uint8_t>(flags | dfn::stop_mark) : static_cast<uint8_t>(flags & ~dfn::stop_mark);
  return 0;
}

bool apl_task_local::IsSIDamaged() { return w_ && w_->line_no < 0; }

std::string apl_task_local::GetSI(int arg, bool options, bool extended) {
  if (!w_) return {};
  std::vector<uint8_t> text;
  // Options set bit 0 and extended sets bits 1 and 2, so the two together give 7.
  const auto mode = static_cast<uint8_t>((options ? 1 : 0) | (extended ? 6 : 0));
  try {
    if (!state_indicator_text(arg, mode, text, w_)) return {};
  } catch (const apl_error&) {
    return {};
  }
  std::string out;
  out.reserve(text.size());
  // Carriage returns separate the lines and stay as they are; the other characters are converted
  // for display.
  for (uint8_t c : text) out.push_back(static_cast<char>(c == ch::carriage_return ? c : fontout(c)));
  return out;
}

int apl_task_local::GetQuadMountWidth() { return qmount_width(); }

// The buffer must hold the width times lib::rows characters and one more for the terminator.
// Without a workspace it is filled with blanks.
void apl_task_local::GetQuadMount(char* out) {
  const size_t n = static_cast<size_t>(qmount_width()) * lib::rows;
  if (!w_) {
    std::memset(out, ch::blank, n);
  } else {
    sup_qmt(nullptr, 0, reinterpret_cast<uint8_t*>(out), w_);
  }
  out[n] = 0;
}

void apl_task_local::SetQuadMount(const char* text) {
  const size_t n = static_cast<size_t>(qmount_width()) * lib::rows;
  std::unique_ptr<uint8_t[]> table(new (std::nothrow) uint8_t[n]);
  if (!table) {
    out_of_memory("Can't allocate memory for mount table", 2);
    return;
  }
  if (!w_ || !text) return;
  // The text is read for at most one table's length, even without a terminator. The table that
  // sup_qmt writes goes into a scratch buffer and is dropped.
  sup_qmt(reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(strnlen(text, n)), table.get(), w_);
}

bool apl_task_local::GetExternalFunctionDescriptor(symbol_ref entry, char* out, int size) {
  if (size > 0) out[0] = 0;
  if (!w_ || entry == 0 || size <= 0 || !dfn_kind_is_function(low7(sym_kind(w_, entry)))) return false;
  const uint32_t header = sym_value(w_, entry);
  if (header == 0 || !(dfn_flags(w_, header) & fnh::external_bit)) return false;
  const std::vector<uint8_t> d = descriptor_of(header, w_);
  if (d.empty()) return false;
  // One byte is kept for the terminator: with a size of 10 at most 9 characters are copied and the
  // rest is cut without notice.
  const size_t n = std::min<size_t>(d.size(), static_cast<size_t>(size) - 1);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(fontout(d[i]));
  out[n] = 0;
  return true;
}

// Gives the member table of a class, or 0. The table is read from the workspace afterwards, so the
// caller must be done with it before anything allocates there.
array_ref apl_task_local::GetClassMemberList(symbol_ref entry) {
  if (!is_symbol_slot(w_, entry) || low7(sym_kind(w_, entry)) != sym::class_kind) return 0;
  const uint32_t value = sym_value(w_, entry);
  if (value == 0 || arr_type(w_, value) != ty::object_ref) return 0;
  // The number is taken out before the collection below, which may move the block that value
  // refers to.
  const uint32_t number = rd32(w_->at(arr_data(w_, value)));
  const uint32_t sp = w_->sp;
  try {
    gcol(w_);
    list_class_members(number, w_);
  } catch (const apl_error&) {
    // After an error the stack pointer goes back to where it was, so nothing half built stays on
    // the value stack.
    w_->sp = sp;
    return 0;
  }
  // The stack grows down, so exactly one pushed entry leaves the pointer one entry size below the
  // saved one.
  if (w_->sp + stack_entry_size != sp) return 0;
  // The table leaves the value stack; its block stays as it is until the
  // workspace next allocates.
  const uint32_t table = rd32(w_->at(w_->sp + 2));
  w_->sp = sp;
  mgarb(table, w_);
  return table;
}

int apl_task_local::CreateEmptyClass(const char* name, const char* base) {
  if (!w_) return code_nonce;
  const std::vector<uint8_t> n = internal_name(name), b = internal_name(base);
  try {
    return create_empty_class(view(n), view(b), 0, false, w_);
  } catch (const apl_error& e) {
    return e.code;
  }
}

// The kind is reported whatever it is, but a value only for a variable. A result of 0 with the
// kind of a function therefore means that the member exists, and 0 with no_value that nothing was
// found.
array_ref apl_task_local::GetNamedClassProperty(const char* class_name, const char* member, char* kind) {
  if (kind) *kind = static_cast<char>(sym::no_value);
  if (!w_) return 0;
  const std::vector<uint8_t> c = internal_name(class_name), m = internal_name(member);
  uint8_t k = sym::no_value;
  uint32_t value = 0;
  try {
    value = get_named_class_member(view(c), view(m), k, w_);
  } catch (const apl_error&) {
    return 0;
  }
  if (kind) *kind = static_cast<char>(k);
  return low7(k) == sym::variable ? value : 0;
}

array_ref apl_task_local::GetNamedInstanceProperty(const char* name, long object) {
  // The object number arrives as a long and is narrowed to 32 bits further down, so values outside
  // that range are refused first.
  if (!w_ || object < 0 || object > UINT32_MAX) return 0;
  const std::vector<uint8_t> n = internal_name(name);
  if (n.empty() || n.size() > sym::max_name) return 0;
  // The member is found through the symbol table, so a name without a symbol cannot be a member
  // here and gives 0.
  const symbol_ref e = FindSymbol(n.data(), n.size());
  if (e == 0) return 0;
  uint8_t kind = sym::no_value;
  try {
    const uint32_t value = instance_member_value(sym::token_of_entry(e), static_cast<uint32_t>(object), kind, w_);
    return low7(kind) == sym::variable ? value : 0;
  } catch (const apl_error&) {
    return 0;
  }
}

// Errors come back as 0 and cannot be told from details that are 0; SetMemberDetails returns the
// error code instead.
int apl_task_local::GetMemberDetails(const char* name) {
  if (!w_) return 0;
  const std::vector<uint8_t> n = internal_name(name);
  try {
    return get_member_details(view(n), w_);
  } catch (const apl_error&) {
    return 0;
  }
}

int apl_task_local::SetMemberDetails(const char* name, unsigned char flags) {
  if (!w_) return code_nonce;
  const std::vector<uint8_t> n = internal_name(name);
  try {
    return set_member_details(view(n), flags, w_);
  } catch (const apl_error& e) {
    return e.code;
  }
}

int apl_task_local::ReparentClass(const char* class_name, const char* base) {
  if (!w_) return code_nonce;
  const std::vector<uint8_t> c = internal_name(class_name), b = internal_name(base);
  try {
    return reparent_named_class(view(c), view(b), w_);
  } catch (const apl_error& e) {
    return e.code;
  }
}

int apl_task_local::EraseNamedMember(const char* class_name, const char* member) {
  if (!w_) return code_nonce;
  const std::vector<uint8_t> c = internal_name(class_name), m = internal_name(member);
  try {
    return erase_named_member(view(c), view(m), w_);
  } catch (const apl_error& e) {
    return e.code;
  }
}

// The buffer must have room for 101 bytes: up to 100 characters and the terminator. It is made an
// empty string first, so it can be read after an error too.
int apl_task_local::GetObjectClassName(long object, char* out) {
  out[0] = 0;
  if (!w_) return code_nonce;
  display_text name;
  int r = 0;
  try {
    r = get_object_class_name(static_cast<uint32_t>(object), name, name_max, w_);
  } catch (const apl_error& e) {
    return e.code;
  }
  const size_t n = std::min(name.size(), name_max);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(fontout(name[i]));
  out[n] = 0;
  return r;
}

int apl_task_local::GetNameInformation(const char* name, void* details) {
  // The caller must pass a name_information. It is reset before anything else, so a failure does
  // not leave old contents in it.
  auto& info = *static_cast<name_information*>(details);
  info = name_information{};
  if (!w_) return code_nonce;
  const std::vector<uint8_t> n = internal_name(name);
  return get_name_information(n.data(), static_cast<uint32_t>(n.size()), info, w_);
}

bool apl_task_local::CanChartSymbol(symbol_ref entry) { return w_ && entry != 0 && can_chart_symbol(entry, w_); }

bool apl_task_local::CanEditSymbol(symbol_ref entry) { return w_ && entry != 0 && can_edit_symbol(entry, w_); }

// Gives three new strings, which the caller frees with delete[], and returns 1; on failure it
// returns 0 and all three pointers are null.
int apl_task_local::GetVariablePropertiesText(const char* name, char** a, char** b, char** c, bool long_form) {
  *a = *b = *c = nullptr;
  variable_details d;
  if (!w_ || !get_variable_properties_text(name, d, long_form, w_)) return 0;
  char** outs[3] = {a, b, c};
  const std::string* texts[3] = {&d.title, &d.elements, &d.size};
  for (int i = 0; i < 3; ++i) {
    *outs[i] = new (std::nothrow) char[texts[i]->size() + 1];
    if (!*outs[i]) {
      // The pointers were all null at the start, so the ones not yet reached can go through
      // delete[] as well.
      for (char** o : outs) {
        delete[] *o;
        *o = nullptr;
      }
      return 0;
    }
    std::memcpy(*outs[i], texts[i]->c_str(), texts[i]->size() + 1);
  }
  return 1;
}

int apl_task_local::GetFixTime(const char* name, int* date, int* time) {
  name_information info;
  // The record is reset before the lookup, so without a workspace date and time come back as its
  // initial values along with the code.
  const int r = GetNameInformation(name, &info);
  *date = static_cast<int>(info.date);
  *time = static_cast<int>(info.time);
  return r;
}

}  // namespace kova
