// Interpreter tasks: the task list, the scheduler, the hand-over, line input,
// session output and attention.
#include "task/apl_task.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>

#include "core/supervisor.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "host/host_ticks.h"

namespace kova {

namespace {

apl_task* first = nullptr;
apl_task* running = nullptr;

// The poll's hand-over clock: the tick of the last hand-over and the tick
// after which the next is made. Shared by all tasks.
uint32_t last_handover = 0;
uint32_t next_handover = 0;
constexpr uint32_t handover_interval = 12;
uint32_t polls_left = 1;  // polls until the clock is read again
constexpr int busy_pass_ticks = 3;
constexpr int idle_sleep_ticks = 3;

constexpr uint8_t bell = 135;
constexpr uint16_t prompt_request = 2;

bool due(uint32_t wake_at, uint32_t now) { return static_cast<int32_t>(now - wake_at) >= 0; }

}  // namespace

// --- The task list ---------------------------------------------------------------------

apl_task::apl_task() {
  apl_task** at = &first;
  while (*at) {
    if (*at == this) return;
    at = &(*at)->next_;
  }
  *at = this;
  if (make_qwi_system) {
    own_system_ = make_qwi_system(*this);
    system_object = own_system_.get();
  }
}

apl_task::~apl_task() {
  for (apl_task** at = &first; *at; at = &(*at)->next_) {
    if (*at == this) {
      *at = next_;
      break;
    }
  }
  if (current_task() == this) current_task() = nullptr;
}

apl_task* apl_task::first_task() { return first; }
apl_task* apl_task::running_task() { return running; }
bool apl_task::on_own_fiber() const { return fiber_ && fiber::running() == fiber_.get(); }

bool apl_task::hard_copy_open() {
  for (apl_task* t = first; t; t = t->next_)
    if (t->hard_copy_state_ != 0) return true;
  return false;
}

int apl_task::CountTasks() {
  int n = 0;
  for (apl_task* t = first; t; t = t->next_) ++n;
  return n;
}

// --- The scheduler ---------------------------------------------------------------------

void apl_task::fiber_entry(void* self) {
  auto* t = static_cast<apl_task*>(self);
  try {
    t->Run();
  } catch (const task_ended& e) {
    t->exit_status_ = e.status;
  } catch (...) {
    // A failure ends this task only.
    t->exit_status_ = 1;
  }
  t->ended_ = true;
  try {
    t->CloseDownTaskGUI();
  } catch (...) {
  }
}

void apl_task::start_thread() {
  start_later();
  Resume();
}

void apl_task::start_later() {
  if (fiber_) throw std::logic_error("task already started");
  fiber_ = std::make_unique<fiber>(&apl_task::fiber_entry, this);
  state_ = thread_state::ready;
}

void apl_task::Resume() {
  if (fiber::running()) throw std::logic_error("Resume from inside a task");
  if (!fiber_ || (state_ != thread_state::ready && state_ != thread_state::suspended &&
                  state_ != thread_state::sleeping))
    throw std::logic_error("Resume of a task that does not wait");
  task_io* const outer = current_task();
  running = this;
  current_task() = this;
  state_ = thread_state::running;
  fiber_->resume();
  running = nullptr;
  current_task() = outer;
  if (fiber_->finished()) state_ = thread_state::finished;
}

void apl_task::wait_for_resume() {
  if (!on_own_fiber()) throw std::logic_error("a task can only wait on its own fiber");
  fiber::to_main();
  state_ = thread_state::running;
}

void apl_task::Suspend() {
  state_ = thread_state::suspended;
  wait_for_resume();
}

void apl_task::Sleep(uint32_t ticks) {
  wake_at_ = tick_count() + ticks;
  state_ = thread_state::sleeping;
  wait_for_resume();
}

void apl_task::Yield() {
  if (apl_task* t = running) {
    t->state_ = thread_state::ready;
    t->wait_for_resume();
    return;
  }
  const uint32_t now = tick_count();
  for (apl_task* t = first; t;) {
    apl_task* next = t->next_;
    if (t->state_ == thread_state::ready || (t->state_ == thread_state::sleeping && due(t->wake_at_, now)))
      t->Resume();
    t = next;
  }
}

int32_t apl_task::ticks_to_next_wake() {
  const uint32_t now = tick_count();
  int32_t best = -1;
  for (apl_task* t = first; t; t = t->next_) {
    if (t->state_ != thread_state::sleeping) continue;
    const int32_t left = std::max<int32_t>(0, static_cast<int32_t>(t->wake_at_ - now));
    if (best < 0 || left < best) best = left;
  }
  return best;
}

int apl_task::spend_time() {
  static bool busy = false;
  if (busy || fiber::running()) return 0;
  busy = true;
  struct clear_busy {
    ~clear_busy() { busy = false; }
  } guard;
  const uint32_t entry = tick_count();
  for (;;) {
    bool any_busy = false;
    for (apl_task* t = first; t;) {
      apl_task* next = t->next_;  // a hand-over may unlink its own task
      if (t->pending_) {
        const gui_call op = t->pending_;
        t->pending_ = nullptr;
        (t->*op)();
        if (t->state_ == thread_state::suspended) t->Resume();
        any_busy = true;
      } else if (t->state_ == thread_state::ready || t->state_ == thread_state::running) {
        any_busy = true;
      }
      t = next;
    }
    Yield();
    if (!any_busy) {
      for (apl_task* t = first; t; t = t->next_)
        if (t->state_ == thread_state::ready || t->pending_) return 0;
      return idle_sleep_ticks;
    }
    const uint32_t now = tick_count();
    if (!(now >= entry && now < entry + busy_pass_ticks)) return 0;
  }
}

void apl_task::Run() { StartAPL(start_workspace_); }

// --- The hand-over ---------------------------------------------------------------------

void apl_task::Synchronize(gui_call op) {
  if (!on_own_fiber()) {
    (this->*op)();  // no fiber: the caller is the main side
    return;
  }
  pending_ = op;
  Suspend();
}

void apl_task::RunOnMainSide(std::function<void()> op) {
  main_side_op_ = std::move(op);
  Synchronize(&apl_task::GUIRunMainSideOp);
}

void apl_task::GUIRunMainSideOp() {
  std::function<void()> op = std::move(main_side_op_);
  main_side_op_ = nullptr;
  if (op) op();
}

void apl_task::SuspendAPL() {
  if (resume_pending_) {
    resume_pending_ = false;
    return;
  }
  if (on_own_fiber()) {
    Suspend();
  } else {
    // Without a fiber the wait reads the session itself.
    while (!resume_pending_ && !quit_requested_ && !(attn_on_ && attn_pending_)) {
      if (!sink_ || !sink_->poll_input(*this, -1)) quit_requested_ = true;
    }
  }
  resume_pending_ = false;
}

void apl_task::ResumeAPL() {
  if (state_ == thread_state::suspended && !pending_) Resume();
}

void apl_task::WakeFromInput() {
  if (state_ != thread_state::suspended || pending_ || !awaiting_input_) return;
  if (fiber::running())
    state_ = thread_state::ready;
  else
    Resume();
}

void apl_task::DoPreTaskGUIStuff() {
  if (sink_) sink_->broadcast(shell_msg::task_busy);
}

void apl_task::CloseDownTaskGUI() {
  if (sink_) {
    sink_->close_qhc(*this);  // the task's hard copy ends with it
    sink_->flush();
  }
  if (system_object) system_object->task_ends();
  for (apl_task** at = &first; *at; at = &(*at)->next_) {
    if (*at == this) {
      *at = next_;
      next_ = nullptr;
      break;
    }
  }
}

// --- Line input ------------------------------------------------------------------------

int apl_task::ExecuteInputLine(const uint8_t* line, size_t length) {
  input_line_.assign(line, line + length);
  // An interrupt already pending came before the line was read: it belongs
  // to what ran before, and the line is taken.
  line_handed_ = true;
  line_after_request_ = attn_pending_ != 0;
  if (awaiting_input_ && state_ == thread_state::suspended && !pending_)
    ResumeAPL();
  else
    resume_pending_ = true;
  return 0;
}

void apl_task::linein(const uint8_t** text, int32_t* length) {
  FlushBuffer();
  Linein(text, length);
  if (ws* w = workspace()) w->out_indent = 0;
}

int32_t apl_task::Linein(const uint8_t** line, int32_t* length) {
  step_mode_ = 0;
  // The watch windows' expressions come first, one line each, their output
  // going to their windows; the prompt follows when the pass is over.
  watch_line_ready_ = false;
  if (sink_ && sink_->has_watch_windows()) {
    Synchronize(&apl_task::GUIWatchPass);
    if (watch_line_ready_) {
      static const uint8_t empty = 0;
      *line = watch_line_.empty() ? &empty : watch_line_.data();
      *length = static_cast<int32_t>(watch_line_.size());
      return *length;
    }
  }
  if (ws* w = workspace()) {
    // A packaged program that comes back to immediate execution is done.
    if (context_of(w).packaged_start == pks::running && !(w->state & (st::reading_quote_quad | st::quad_input)))
      quit_requested_ = true;
  }
  awaiting_input_ = true;
  Synchronize(&apl_task::LineInPrologue);
  if (quit_requested_) EndAPLTask();
  // A request that came before the wait ends it at once, unless a line
  // typed ahead came after it.
  if (line_handed_ && line_after_request_) attn_pending_ = 0;
  if (!(attn_on_ && attn_pending_)) SuspendAPL();
  awaiting_input_ = false;
  if (quit_requested_) EndAPLTask();
  if (line_handed_ && line_after_request_) attn_pending_ = 0;
  line_handed_ = line_after_request_ = false;
  interrupted_ = attn_on_ && attn_pending_;
  if (interrupted_) attn_pending_ = 0;  // the interrupt was the wait's
  Synchronize(&apl_task::LineInEpilogue);
  if (interrupted_) {
    *line = nullptr;
    *length = -1;
    return -1;
  }
  *line = input_line_.data();
  *length = static_cast<int32_t>(input_line_.size());
  return *length;
}

void apl_task::GUIWatchPass() {
  watch_line_ready_ = false;
  if (!sink_) return;
  // Not while ⍞ or ⎕ input is read, nor while a function is being defined.
  const ws* w = workspace();
  const bool may_watch = !w || !(w->state & (st::reading_quote_quad | st::quad_input | st::defining));
  if (may_watch && sink_->next_watch_line(watch_line_)) {
    watch_line_ready_ = true;
    return;
  }
  sink_->end_watch_output();
}

void apl_task::LineInPrologue() {
  // A window made by the line just run is shown before the next is read.
  GUIOpenPendingWindow();
  // The APL object that started this task hears that it waits for a line.
  if (system_object) system_object->raise_parent_event(qwi::on_ready, nullptr);
  // A print job does not outlive the line that opened it; a hard copy, which
  // holds the printer from one line to another, stays.
  if (task_printer* p = printer_of_tasks(); p && p->busy() && !hard_copy_open()) AbortTaskPrinting();
  if (!sink_) return;
  if (debug_window_wanted_) {
    debug_window_wanted_ = false;
    std::string text;
    for (uint8_t c : stop_text_) text.push_back(static_cast<char>(fontout(c)));
    sink_->bring_up_debug(stop_reason_, text.empty() ? nullptr : text.c_str());
  }
  sink_->broadcast(shell_msg::awaiting_input);
  if (first_prompt_) {
    first_prompt_ = false;
    type_start_command();
  }
}

void apl_task::type_start_command() {
  if (sink_) sink_->broadcast(shell_msg::new_ws_name);
}

void apl_task::LineInEpilogue() {
  // The APL object that started this task hears of the line.
  if (system_object && !interrupted_)
    system_object->raise_parent_text_event(qwi::on_execute, input_line_.data(), input_line_.size());
  if (!sink_) return;
  sink_->broadcast(shell_msg::task_busy);
  // A modal window outlives the line: the windows hear of it again.
  if (system_object && system_object->modal_window) sink_->broadcast(shell_msg::modal_state);
  if (interrupted_) sink_->input_abandoned();
}

int apl_task::CGet() {
  if (!sink_) return 3;
  FlushBuffer();
  if (attn_pending_) return 3;
  return sink_->one_keystroke(*this);
}

void apl_task::get_cur_line(const uint8_t** text, size_t* length) { GetCurLine(text, length); }

void apl_task::GetCurLine(const uint8_t** line, size_t* length) {
  caret_line_.clear();
  if (sink_) {
    FlushBuffer();
    Synchronize(&apl_task::GUIGetCurLine);
    if (caret_line_.size() > caret_line_max) caret_line_.resize(caret_line_max);
  }
  *line = caret_line_.data();
  *length = caret_line_.size();
}

void apl_task::GUIGetCurLine() {
  if (sink_) sink_->caret_line(caret_line_);
}

// --- Session output --------------------------------------------------------------------

void apl_task::csend(uint8_t c) {
  if (attn_on_ && attn_pending_) return;  // output is dropped while an interrupt waits
  // A system command run as an expression: its output is the result. Every
  // writer comes through here (the supervisor's, the processors' call-backs).
  const ws* w = workspace();
  command_capture* k = syscmd_capture();
  if (k && k->active() && !(w && (w->state & st::writing_error))) {
    k->store(c);
    return;
  }
  CSend(c);
}

int apl_task::CSend(int c) {
  if (!sink_) return 0;
  ws* w = workspace();
  const bool error = w && (w->state & st::writing_error);
  if (error != error_colour_) {
    FlushBuffer();
    error_colour_ = error;
  }
  const uint8_t code = static_cast<uint8_t>(c);
  if ((code & 0x7f) == ch::line_feed) {
    FlushBuffer();
    if (!session_output_off_ || hard_copy_state_ > 0) Synchronize(&apl_task::GUILineFeed);
    return c;
  }
  if (code == bell) {
    FlushBuffer();
    request_code_ = 35;
    QuadCC();
    return c;
  }
  if (out_.size() >= output_buffer_size) FlushBuffer();
  if (code == ch::carriage_return) {
    // Blanks at the end of a line go, those still in the buffer.
    size_t n = out_.size();
    while (n > 0 && out_[n - 1] == ch::blank && static_cast<int32_t>(n) > prompt_at_) --n;
    out_.resize(n);
    if (w) w->out_indent = 0;
    out_.push_back(ch::carriage_return);
    return c;
  }
  if (prompt_at_ < 0 && w && sup_rd16(w, sup::input_request) == prompt_request)
    prompt_at_ = static_cast<int32_t>(out_.size());
  // Control characters show as blanks and still take a column.
  out_.push_back(unicode_table[code] < 0x20 ? ch::blank : code);
  if (w) ++w->out_indent;
  return c;
}

void apl_task::GUILineFeed() {
  if (!sink_) return;
  if (hard_copy_state_ > 0) {
    const uint8_t lf = ch::line_feed;
    sink_->write_printer(*this, &lf, 1);
  }
  if (!session_output_off_) sink_->line_feed();
}

void apl_task::msgout(const uint8_t* text, size_t length) {
  if (quit_requested_) EndAPLTask();
  for (size_t i = 0; i < length && !(attn_on_ && attn_pending_); ++i) csend(text[i]);
}

void apl_task::LineSend(const uint8_t* text, size_t length) {
  if (attn_on_ && attn_pending_) return;
  ws* w = workspace();
  for (size_t i = 0; i < length; ++i) {
    const uint8_t c = text[i];
    if (c == ch::carriage_return || c == ch::line_feed) {
      if (c == ch::carriage_return && i + 1 < length && text[i + 1] == ch::line_feed) ++i;
      if (w) w->out_indent = 0;
      out_.push_back(ch::carriage_return);
    } else {
      out_.push_back(c);
      if (w) ++w->out_indent;
    }
    if (out_.size() >= output_buffer_size) FlushBuffer();
  }
}

void apl_task::ASCIILineSend(const uint8_t* text, size_t length) {
  if (!sink_) return;
  FlushBuffer();
  overwrite_ = true;
  msgout(text, length);
  FlushBuffer();
  overwrite_ = false;
}

void apl_task::GUIFlushBuffer() {
  if (out_.empty() || !sink_) {
    out_.clear();
    prompt_at_ = -1;
    return;
  }
  if (sink_->watch_output_on()) {
    // A watch expression's output goes to its window, in pieces of a bounded size.
    for (size_t at = 0; at < out_.size(); at += watch_piece_size)
      sink_->watch_output(out_.data() + at, std::min(watch_piece_size, out_.size() - at));
    out_.clear();
    prompt_at_ = -1;
    return;
  }
  if (hard_copy_state_ > 0) sink_->write_printer(*this, out_.data(), out_.size());
  if (!session_output_off_) {
    if (overwrite_) sink_->set_overwrite(true);
    const size_t split = prompt_at_ < 0 ? out_.size() : std::min(out_.size(), static_cast<size_t>(prompt_at_));
    if (split > 0) sink_->append(out_.data(), split, error_colour_);
    if (prompt_at_ >= 0) {
      sink_->prompt_begins();
      if (split < out_.size()) sink_->append(out_.data() + split, out_.size() - split, error_colour_);
    }
    if (overwrite_) sink_->set_overwrite(false);
  }
  out_.clear();
  prompt_at_ = -1;
}

// The session controls, the stops, the editors and charts and the window-object
// hand-over are in apl_task_gui.cpp.

// --- Attention -------------------------------------------------------------------------

void apl_task::reset_handover_clock(uint32_t last, uint32_t next) {
  last_handover = last;
  next_handover = next;
  polls_left = 1;
}

// The interpreter polls many times a statement: the quick path is a count
// and a look at the request. The clock is read on every 32nd poll: polls
// come microseconds apart, so a hand-over is late by far less than a tick.
int apl_task::check_event_attention() {
  if (--polls_left == 0) [[unlikely]]
    poll_clock();
  const int requests = attn_pending_;
  if (requests == 0) [[likely]]
    return 0;
  return take_attention(requests);
}

__attribute__((noinline)) void apl_task::poll_clock() {
  polls_left = polls_per_clock_read;
  const uint32_t t = tick_count();
  if (t > next_handover || t < last_handover) {
    if (!out_.empty())
      FlushBuffer();
    else if (on_own_fiber())
      Yield();
    if (kind_ == kind_code::server) CheckFrontEndAttention();
    last_handover = tick_count();
    next_handover = last_handover + handover_interval;
  }
}

__attribute__((noinline)) int apl_task::take_attention(int requests) {
  if (!attn_on_) return 1;  // the request waits until attention is on again
  FlushBuffer();
  session_output_off_ = false;
  attn_pending_ = 0;
  return requests;
}

int apl_task::set_attention(int on) {
  if (on) {
    attn_on_ = true;
  } else {
    attn_on_ = false;
    SetAttnPending(false);
  }
  return 0;
}

void apl_task::SetAttnPending(bool on) {
  if (on)
    request_attention();
  else
    attn_pending_ = 0;
}

int apl_task::sleep_a_while(int ms) {
  ms = std::clamp(ms, 0, 100);
  if (on_own_fiber()) {
    // A whole number of ticks, never less than asked for.
    Sleep(static_cast<uint32_t>((ms * 60 + 999) / 1000) + 1);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  return ms;
}

void apl_task::retry_wait(uint32_t ms) {
  if (on_own_fiber())
    Sleep((ms * 60 + 999) / 1000);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// --- The end ---------------------------------------------------------------------------

void apl_task::EndAPLTask() {
  if (ended_) return;
  ended_ = true;
  if (sink_) {
    GUIFlushBuffer();
    sink_->flush();
  }
  throw task_ended{exit_status_};
}

void apl_task::off(int status) {
  exit_status_ = status;
  if (!ended_) FlushBuffer();
  EndAPLTask();
  throw task_ended{status};
}

void apl_task::ExitAPL() {
  for (apl_task* t = first; t; t = t->next_) t->quit_requested_ = true;
  throw task_ended{exit_status_};
}

// --- The operations another kind gives ----------------------------------------------------

#define KOVA_BASE(sig) \
  sig { throw unexpected_call{}; }
KOVA_BASE(void apl_task::AllocateTaskMemory(double))
KOVA_BASE(long apl_task::ReAllocateTaskMemory(long))
KOVA_BASE(double apl_task::GetTaskSize())
KOVA_BASE(bool apl_task::WSNotEmpty())
KOVA_BASE(void apl_task::GetWSName(std::string&))
KOVA_BASE(uint16_t apl_task::GetWSState())
KOVA_BASE(int apl_task::GetQuadPW())
KOVA_BASE(void apl_task::SetQuadPW(int))
KOVA_BASE(int apl_task::GetQuadIO())
KOVA_BASE(const char* apl_task::GetTimeFormat())
KOVA_BASE(int apl_task::CountNames(int, int*))
KOVA_BASE(int apl_task::ListNames(int, char*, int, int, int))
KOVA_BASE(int apl_task::GetObject(const char*, int, char**, int*, void*))
KOVA_BASE(int apl_task::PutObject(const char*, int, int*, char*))
KOVA_BASE(int apl_task::AssignVariable(array_ref, const char*, int))
KOVA_BASE(int apl_task::AssignVariable(const uint8_t*, const char*, int))
KOVA_BASE(int apl_task::CountSymbols())
KOVA_BASE(void apl_task::OpenSymbolTable())
KOVA_BASE(void apl_task::CloseSymbolTable())
KOVA_BASE(symbol_ref apl_task::GetNextSymbol())
KOVA_BASE(symbol_ref apl_task::FindSymbol(const uint8_t*, size_t))
KOVA_BASE(void apl_task::GetSymbolName(symbol_ref, std::vector<uint8_t>&))
KOVA_BASE(int apl_task::GetSymbolType(symbol_ref))
KOVA_BASE(int apl_task::GetFunctionFlags(symbol_ref))
KOVA_BASE(bool apl_task::CanChartSymbol(symbol_ref))
KOVA_BASE(bool apl_task::CanEditSymbol(symbol_ref))
KOVA_BASE(bool apl_task::CheckQuadLXDefined())
KOVA_BASE(int apl_task::GetStopLines(const char*, bool*, int))
KOVA_BASE(int apl_task::SetStop(const char*, int, bool))
KOVA_BASE(void apl_task::SetStepMode(int))
KOVA_BASE(bool apl_task::IsSIDamaged())
KOVA_BASE(std::string apl_task::GetSI(int, bool, bool))
KOVA_BASE(int apl_task::GetQuadMountWidth())
KOVA_BASE(void apl_task::GetQuadMount(char*))
KOVA_BASE(void apl_task::SetQuadMount(const char*))
KOVA_BASE(bool apl_task::GetExternalFunctionDescriptor(symbol_ref, char*, int))
KOVA_BASE(char* apl_task::GetSymbolDisplay(symbol_ref, int*))
KOVA_BASE(char* apl_task::GetNameDisplay(const char*, int*))
KOVA_BASE(array_ref apl_task::GetSymbolWSEntry(symbol_ref))
KOVA_BASE(array_ref apl_task::GetNameWSEntry(const char*))
KOVA_BASE(const uint8_t* apl_task::ArrayBytes(array_ref))
KOVA_BASE(int apl_task::GetArrayExport(array_ref, int, char**, unsigned int*, char*))
KOVA_BASE(int apl_task::GetArrayExport(const uint8_t*, int, char**, unsigned int*, char*))
KOVA_BASE(uint32_t apl_task::GetSymbolTypeRank(symbol_ref))
KOVA_BASE(int apl_task::GetVariablePropertiesText(const char*, char**, char**, char**, bool))
KOVA_BASE(array_ref apl_task::GetClassMemberList(symbol_ref))
KOVA_BASE(int apl_task::CreateEmptyClass(const char*, const char*))
KOVA_BASE(array_ref apl_task::GetNamedClassProperty(const char*, const char*, char*))
KOVA_BASE(array_ref apl_task::GetNamedInstanceProperty(const char*, long))
KOVA_BASE(int apl_task::GetMemberDetails(const char*))
KOVA_BASE(int apl_task::SetMemberDetails(const char*, unsigned char))
KOVA_BASE(int apl_task::ReparentClass(const char*, const char*))
KOVA_BASE(int apl_task::EraseNamedMember(const char*, const char*))
KOVA_BASE(int apl_task::GetObjectClassName(long, char*))
KOVA_BASE(int apl_task::GetFixTime(const char*, int*, int*))
KOVA_BASE(int apl_task::GetNameInformation(const char*, void*))
KOVA_BASE(void apl_task::StartAPL(const std::string&))
KOVA_BASE(void apl_task::CheckFrontEndAttention())
#undef KOVA_BASE

// --- Entry points without a task argument -----------------------------------------------

namespace {
apl_task* my_task() { return apl_task::running_task(); }
}  // namespace

int check_event_attention() {
  apl_task* t = my_task();
  return t ? (t->check_event_attention() != 0 ? 1 : 0) : 0;
}
void set_attn_on(int on) {
  if (apl_task* t = my_task()) t->set_attn_on(on != 0);
}
void task_sleep(long ms) {
  apl_task* t = my_task();
  if (!t) return;
  t->Sleep(static_cast<uint32_t>((std::max(ms, 0L) * 60 + 999) / 1000));
}
int sleep_a_while(int ms) {
  ms = std::clamp(ms, 0, 100);
  if (apl_task* t = my_task()) t->sleep_a_while(ms);
  return ms;
}

}  // namespace kova
