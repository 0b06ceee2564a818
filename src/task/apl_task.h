// Interpreter tasks: every interpreter runs inside one task, a fiber on the
// main thread (task/fiber.h). The task is the interpreter's front end (it
// implements `task_io`) and the single door through which the session and
// the other windows reach that interpreter.
//
// Scheduling is cooperative: the main side resumes a task, which runs until
// it suspends (a hand-over, a wait for input), yields or sleeps. All tasks
// are in one list in creation order. Whenever a task needs work done on the
// main side (session output, a prompt, ⎕CC, an editor, a ⎕WI property) it
// stores the member operation in itself and suspends (`Synchronize`); the
// idle handler `spend_time` runs every pending operation and resumes the
// task. Code that drives a task without its fiber (tests that run the
// interpreter on their own stack) gets the same operations run in line.
//
// No exception crosses a switch: a task's fiber catches everything that
// leaves it and ends that task only.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/clear.h"
#include "core/task_io.h"
#include "task/fiber.h"
#include "task/session_sink.h"
#include "task/window_objects.h"

namespace kova {

// What a task asks of the interpreter it runs, which lies above the task
// layer: given by whoever makes the task (kova's main, the tests).
struct interpreter_entry {
  virtual ~interpreter_entry() = default;
  // The interpreter start (never returns; leaves by an exception).
  [[noreturn]] virtual void start(const start_settings& settings, ws* w) = 0;
  // The clear workspace in the task's new memory, then the session loop.
  [[noreturn]] virtual void clear(ws* w) = 0;
  // The interpreter's own state outside the image follows it to new memory.
  virtual void rebound(ws* /*w*/) {}
  // The workspace's name (as )WSID shows it, library and folder included).
  virtual std::string workspace_name(ws* /*w*/) { return {}; }
  // Whether the start workspace named by the settings exists.
  virtual bool workspace_exists(const std::string& /*name*/, ws* /*w*/) { return true; }
};

// Thrown to the task that owns the interpreter's memory by `change_ws_size`
// ()CLEAR with a size): it rebuilds the memory for `size` bytes and clears
// the workspace there.
struct workspace_resize {
  uint32_t size;
};

// The text the base class's operations raise for a kind that does not have them.
struct unexpected_call {
  const char* what() const { return "Unexpected call to base class"; }
};

// Offsets of names and arrays in the workspace (symbol-table entries,
// array blocks), as the window side holds them.
using symbol_ref = uint32_t;
using array_ref = uint32_t;

// The fix time of an object as `GetObject` gives it (all zero when it has
// none): the eight fields of a calendar time.
struct calendar_time {
  uint16_t year, month, day_of_week, day, hour, minute, second, milliseconds;
};

class apl_task : public task_io {
 public:
  enum class kind_code : uint32_t { base = 0, local = 1, remote = 2, server = 3 };
  enum class thread_state : uint8_t { created, ready, running, suspended, sleeping, finished };
  using gui_call = void (apl_task::*)();

  apl_task();
  ~apl_task() override;
  apl_task(const apl_task&) = delete;
  apl_task& operator=(const apl_task&) = delete;

  // --- The task list and the scheduler -------------------------------------------
  static apl_task* first_task();
  apl_task* next_task() const { return next_; }
  // The task whose fiber runs now; null on the main side (find_my_task).
  static apl_task* running_task();
  thread_state state() const { return state_; }
  bool on_own_fiber() const;
  // Main side: makes the fiber and runs it (in `Run`) until it first gives way.
  void start_thread();
  // Main side: makes the fiber and leaves the task ready, for the scheduler
  // to run at its next turn.
  void start_later();
  // Main side: runs a suspended, ready or newly made task now; returns when
  // it suspends, yields, sleeps or ends. Throws std::logic_error otherwise.
  void Resume();
  // Task side: waits for `Resume`.
  void Suspend();
  // Task side: gives way once, staying ready. Main side: runs every ready
  // task and every sleeper that is due once, in list order.
  static void Yield();
  // Task side: sleeps until `ticks` ticks have passed.
  void Sleep(uint32_t ticks);
  // Main side, the idle handler: runs the pending hand-overs of every task
  // and lets ready tasks run, for up to 3 ticks while any is busy. Answers
  // the event loop's sleep in ticks: 0 while a task works, 3 when all wait.
  static int spend_time();
  // The next due sleeper's wake-up in ticks from now (-1: none sleeps).
  static int32_t ticks_to_next_wake();
  // The fiber's body: the start of the interpreter.
  virtual void Run();
  // The status the task ended with.
  int exit_status() const { return exit_status_; }

  // --- The hand-over -----------------------------------------------------------------
  void Synchronize(gui_call op);
  // Runs `op` on the main side while the task waits: a window shown or a
  // modal loop run for a device of the host channel.
  void RunOnMainSide(std::function<void()> op);
  void SuspendAPL();
  void ResumeAPL();
  // A task waiting for input goes on: at once from the main side, at the
  // scheduler's next turn from inside a task (a fiber cannot resume another).
  void WakeFromInput();
  bool IsAwaitingInput() const { return awaiting_input_; }
  // Waits at its prompt for a line: the prompt's hand-over done and no line
  // handed to it yet (a line handed while the hand-over was pending runs next).
  bool WaitsForLine() const {
    return awaiting_input_ && state_ == thread_state::suspended && !pending_ && !resume_pending_;
  }

  // --- The operations of every kind (the base raises unexpected_call) --------------
  virtual void Execute() {}
  [[noreturn]] virtual void ExitAPL();
  virtual void AllocateTaskMemory(double size);
  virtual long ReAllocateTaskMemory(long size);
  virtual double GetTaskSize();
  virtual int ExecuteInputLine(const uint8_t* line, size_t length);
  virtual bool WSNotEmpty();
  virtual void GetWSName(std::string& out);
  virtual uint16_t GetWSState();
  virtual int GetQuadPW();
  virtual void SetQuadPW(int pw);
  virtual int GetQuadIO();
  virtual const char* GetTimeFormat();
  virtual int CountNames(int kind, int* out);
  virtual int ListNames(int kind, char* buffer, int a, int b, int c);
  // `time` is a `calendar_time`.
  virtual int GetObject(const char* name, int mode, char** data, int* length, void* time);
  virtual int PutObject(const char* name, int mode, int* a, char* b);
  // `value` is an array block in the workspace, or (the second form) one
  // the caller holds outside it; `flags` the object reference whose
  // property is meant, -1 for none.
  virtual int AssignVariable(array_ref value, const char* name, int flags);
  virtual int AssignVariable(const uint8_t* value, const char* name, int flags);
  virtual int CountSymbols();
  virtual void OpenSymbolTable();
  virtual void CloseSymbolTable();
  virtual symbol_ref GetNextSymbol();
  virtual symbol_ref FindSymbol(const uint8_t* name, size_t length);
  virtual void GetSymbolName(symbol_ref entry, std::vector<uint8_t>& out);
  virtual int GetSymbolType(symbol_ref entry);
  virtual int GetFunctionFlags(symbol_ref entry);
  virtual bool CanChartSymbol(symbol_ref entry);
  virtual bool CanEditSymbol(symbol_ref entry);
  virtual bool CheckQuadLXDefined();
  virtual int GetStopLines(const char* name, bool* stops, int count);
  virtual int SetStop(const char* name, int line, bool on);
  virtual void SetStepMode(int mode);
  virtual bool IsSIDamaged();
  virtual std::string GetSI(int arg, bool options, bool extended);
  virtual int GetQuadMountWidth();
  virtual void GetQuadMount(char* out);
  virtual void SetQuadMount(const char* text);
  virtual bool GetExternalFunctionDescriptor(symbol_ref entry, char* out, int size);
  virtual char* GetSymbolDisplay(symbol_ref entry, int* code);
  virtual char* GetNameDisplay(const char* name, int* code);
  virtual array_ref GetSymbolWSEntry(symbol_ref entry);
  virtual array_ref GetNameWSEntry(const char* name);
  // The bytes of an array the two calls above answered: in a local task
  // the workspace's own, in a remote one the reply's, good until the next
  // call to the task (copy them at once). Null for no array.
  virtual const uint8_t* ArrayBytes(array_ref array);
  // `array` in the workspace, or (the second form) a block the caller holds.
  virtual int GetArrayExport(array_ref array, int format, char** out, unsigned int* length, char* options);
  virtual int GetArrayExport(const uint8_t* array, int format, char** out, unsigned int* length, char* options);
  virtual uint32_t GetSymbolTypeRank(symbol_ref entry);
  virtual void SetAttnPending(bool on);
  // 1 with the details' three texts (the caller's, freed with delete[]), 0
  // when the name is no variable with a value.
  virtual int GetVariablePropertiesText(const char* name, char** a, char** b, char** c, bool long_form);
  virtual array_ref GetClassMemberList(symbol_ref entry);
  virtual int CreateEmptyClass(const char* name, const char* base);
  virtual array_ref GetNamedClassProperty(const char* class_name, const char* member, char* kind);
  virtual array_ref GetNamedInstanceProperty(const char* name, long object);
  virtual int GetMemberDetails(const char* name);
  virtual int SetMemberDetails(const char* name, unsigned char flags);
  virtual int ReparentClass(const char* class_name, const char* base);
  virtual int EraseNamedMember(const char* class_name, const char* member);
  virtual int GetObjectClassName(long object, char* out);
  virtual int GetFixTime(const char* name, int* date, int* time);
  // `details` is a `name_information` (session/front_end_access.h).
  virtual int GetNameInformation(const char* name, void* details);
  virtual void StartAPL(const std::string& start_workspace);
  virtual int CGet();
  virtual void GetCurLine(const uint8_t** line, size_t* length);
  virtual int CSend(int c);
  virtual void ASCIILineSend(const uint8_t* text, size_t length);
  virtual void LineSend(const uint8_t* text, size_t length);
  virtual int32_t Linein(const uint8_t** line, int32_t* length);
  virtual void FlushBuffer() {}
  virtual void QuadCC();
  virtual void CursorAdd();
  virtual const int32_t* GetCursorAddress();
  virtual void FunctionStopped();
  virtual void NewWSID();
  virtual void StartFSE();
  virtual void QuickChart();
  virtual void EndAPLTask();
  virtual int CountTasks();
  virtual void CheckFrontEndAttention();
  virtual void QwiGetProperty();
  virtual void QwiSetProperty();
  virtual void OpenPendingWindow();

  // --- Main-side steps, run through `Synchronize` ----------------------------------
  void DoPreTaskGUIStuff();
  void CloseDownTaskGUI();
  void LineInPrologue();
  void LineInEpilogue();
  void GUIFlushBuffer();
  void GUIQuadCC();
  void GUICursorAdd();
  void GUIEditOutputLine();
  void GUINewWSID();
  void GUIStartFSE();
  void GUIQuickChart();
  void GUIFunctionStopped();
  // The watch pass of a prompt: the next watch line, or output back to the session.
  void GUIWatchPass();
  void GUIQuadHC();
  // A print job left open ends: each top-level Printer object of the task
  // aborts its own, and a job still open after them ends and frees the lock.
  void AbortTaskPrinting();
  void GUIGetCurLine();
  void GUILineFeed();
  void GUIGetCursorAddress();
  void GUIQwiGetProperty();
  void GUIQwiSetProperty();
  void GUIOpenPendingWindow();

  // --- Attention and sleeping --------------------------------------------------------
  // Increments the attention request (safe in a signal handler).
  void request_attention() { attn_pending_ = attn_pending_ + 1; }
  bool attention_pending() const { return attn_pending_ != 0; }
  bool attention_on() const { return attn_on_; }
  void set_attn_on(bool on) { attn_on_ = on; }
  bool quit_requested() const { return quit_requested_; }
  void request_quit() { quit_requested_ = true; }
  bool ended() const { return ended_; }
  // Sleeps at most 100 ms (the task's fiber sleeps; without it the thread
  // does); the time slept.
  int sleep_a_while(int ms) override;
  void retry_wait(uint32_t ms) override;
  // The poll's hand-over clock, shared by all tasks (tests set it); the
  // next poll reads the clock, and then every `polls_per_clock_read`th.
  static void reset_handover_clock(uint32_t last, uint32_t next);
  static constexpr uint32_t polls_per_clock_read = 32;

  // --- The session -------------------------------------------------------------------
  // Session hard copy: the state is 0 closed, 1 printing, -1 open but
  // suspended; while print-only is set the session output goes to the
  // printer and not to the session. The session's printer sets them.
  int32_t hard_copy_state() const { return hard_copy_state_; }
  void set_hard_copy_state(int32_t state) { hard_copy_state_ = state; }
  bool print_only() const { return session_output_off_; }
  void set_print_only(bool on) { session_output_off_ = on; }
  // Whether any task's hard copy is open (it holds the printer then).
  static bool hard_copy_open();
  session_sink* sink() const { return sink_; }
  void set_sink(session_sink* s) { sink_ = s; }
  // The bytes buffered for the session, not yet handed over.
  const std::vector<uint8_t>& output_buffer() const { return out_; }
  static constexpr size_t output_buffer_size = 512;
  // The largest piece of output a watch window is given at once.
  static constexpr size_t watch_piece_size = 1527;
  // The most of the caret's line that `GetCurLine` gives.
  static constexpr size_t caret_line_max = 77;

  // The request fields of the hand-overs.
  int32_t request_code_ = 0;
  int32_t request_result_ = 0;
  int32_t cursor_column_ = 0;
  int32_t cursor_line_ = 0;
  int32_t cursor_address_[4] = {0, 0, 0, 0};
  int32_t step_mode_ = 0;
  int32_t editor_option_ = 0;
  std::string request_name_;
  bool request_name_given_ = false;  // a chart without a title has none
  uint32_t step_depth_ = 0;          // the value-stack pointer at the last stop
  uint32_t stopped_entry_ = 0;       // the symbol entry of the stopped function, or 0
  int32_t stopped_line_ = 0;
  int32_t stop_reason_ = 0;
  uint32_t error_message_ = 0;       // the error text's array block, or 0
  std::vector<uint8_t> stop_text_;   // the function's name, then the error text
  bool debug_window_wanted_ = false; // the debug window comes up at the next prompt
  qwi_object* target_object_ = nullptr;
  int32_t property_id_ = 0;
  int32_t event_id_ = qwi::not_an_event;
  std::string property_name_, object_name_, object_path_;
  // The names of the property call in progress on this side: the caller's
  // own texts, which outlive the call (never null while a call runs).
  const char* call_property_ = "";
  const char* call_object_ = "";
  const char* call_path_ = "";
  bool property_given_ = false;      // a read without a name takes the value kept aside
  uint8_t* result_array_ = nullptr;  // where a read builds its value
  const uint8_t* value_array_ = nullptr;
  const uint8_t* chart_left_array_ = nullptr;
  uint32_t result_space_ = 0;
  uint32_t size_needed_ = 0;
  bool more_data_ = false;
  qwi_system* system_object = nullptr;  // the task's ⎕WI System object, when there is one
  // The full path last chosen in a desktop file dialog for a typed file command: a
  // workspace command's path moves to the second, the others' stay in the first.
  std::string filesel_name, filesel_workspace_name;
  std::unique_ptr<qwi_system> own_system_;  // the System object the task made
  std::string start_workspace_;   // the workspace StartAPL hands to the interpreter
  std::string workspace_name_buffer_;

  // --- task_io: what the interpreter asks of its task --------------------------------
  void linein(const uint8_t** text, int32_t* length) override;
  int cget() override { return CGet(); }
  void csend(uint8_t c) override;
  void msgout(const uint8_t* text, size_t length) override;
  void ascii_line_send(const uint8_t* text, size_t length) override { ASCIILineSend(text, length); }
  void get_cur_line(const uint8_t** text, size_t* length) override;
  void flush_buffer() override { FlushBuffer(); }
  int check_event_attention() override;
  int set_attention(int on) override;
  int get_cursor_address(int32_t* line, int32_t* column, int32_t* width_less_one) override;
  int quadcc(int32_t code) override;
  int cursor_add(int32_t column, int32_t line) override;
  void cursor_x(int column) override;
  int start_fse(const char* name, int mode, int level) override;
  int quadhc(int32_t code, int32_t* answer) override;
  int quadchart(const uint8_t* data, const uint8_t* options, const char* name) override;
  void new_wsid() override { NewWSID(); }
  int function_stopped(uint32_t symbol, int32_t line, int reason, uint32_t message) override;
  int qwi_get_property(const char* property, const char* object, const char* path, uint8_t* result,
                       uint32_t space) override;
  int qwi_set_property(const char* property, const char* object, const char* path, const uint8_t* value) override;
  int qwi_events_read(int32_t request, int32_t a1, int32_t a2, uint8_t* result, uint32_t space) override;
  int qwi_events_write(int32_t request, int32_t a1, const uint8_t* value) override;
  int qwi_self_read(uint8_t* result, uint32_t space) override;
  int qwi_check_visible(const char* first, uint8_t* result, uint32_t space) override;
  uint32_t qwi_size_needed() const override { return more_data_ ? size_needed_ : 0; }
  void tidy_on_clear() override;
  [[noreturn]] void off(int status) override;

 protected:
  // The workspace the task's interpreter works in (null before it starts).
  virtual ws* workspace() const { return nullptr; }
  // At the first prompt: types the start command of the session.
  virtual void type_start_command();

  kind_code kind_ = kind_code::base;
  session_sink* sink_ = nullptr;
  std::vector<uint8_t> out_;        // session output not yet handed over
  int32_t prompt_at_ = -1;          // where in out_ the prompt begins
  bool overwrite_ = false;
  bool error_colour_ = false;
  std::vector<uint8_t> input_line_; // the line ExecuteInputLine stores
  std::vector<uint8_t> caret_line_; // GetCurLine's copy
  std::vector<uint8_t> watch_line_; // the watch expression the pass hands the interpreter
  bool watch_line_ready_ = false;   // the pass gave one
  bool awaiting_input_ = false;
  bool resume_pending_ = false;
  bool line_handed_ = false;         // a line came for the next wait
  bool line_after_request_ = false;  // and an interrupt was pending when it came
  bool line_follows_request_ = false;  // a line typed ahead came after a pending interrupt
  bool interrupted_ = false;        // the last wait for input was interrupted
  bool first_prompt_ = true;
  bool attn_on_ = true;
  volatile std::sig_atomic_t attn_pending_ = 0;
  // The poll's rarer steps, out of its quick path.
  void poll_clock();
  int take_attention(int requests);
  bool session_output_off_ = false;  // print-only: the session shows no output
  int32_t hard_copy_state_ = 0;
  int32_t hard_copy_error_ = 0;  // the session's code for the last ⎕HC
  bool ended_ = false;
  bool quit_requested_ = false;
  int exit_status_ = 0;
  uint32_t symbol_cursor_ = 0;
  char time_format_[4] = {0, 0, 0, 0};

 private:
  static void fiber_entry(void* self);
  void wait_for_resume();

  apl_task* next_ = nullptr;
  std::unique_ptr<fiber> fiber_;
  thread_state state_ = thread_state::created;
  uint32_t wake_at_ = 0;
  gui_call pending_ = nullptr;
  std::function<void()> main_side_op_;  // what RunOnMainSide hands over
  void GUIRunMainSideOp();
};

// The local kind: the interpreter runs in this process, on the task's fiber.
class apl_task_local : public apl_task {
 public:
  // A task with memory of its own (`AllocateTaskMemory`), started by `Run`.
  apl_task_local(session_sink* sink, interpreter_entry* entry, start_settings settings);
  // A task serving an interpreter whose memory another owns (tests and
  // benchmarks that run the interpreter on their own stack).
  apl_task_local(session_sink* sink, ws* w);
  ~apl_task_local() override;

  ws* GetWSBase() const { return w_; }
  void AllocateTaskMemory(double size) override;
  long ReAllocateTaskMemory(long size) override;
  double GetTaskSize() override { return static_cast<double>(size_) - 60000; }
  void StartAPL(const std::string& start_workspace) override;
  void GetWSName(std::string& out) override;
  uint16_t GetWSState() override;
  int GetQuadPW() override;
  void GetSymbolName(symbol_ref entry, std::vector<uint8_t>& out) override;

  // The workspace queries of the development windows: run on the main side
  // while the interpreter waits, over the interpreter's own routines. Names
  // come in the display encoding (at most 100 characters) unless said
  // otherwise; error codes are the interpreter's.
  bool WSNotEmpty() override;
  void SetQuadPW(int pw) override;
  int GetQuadIO() override;
  const char* GetTimeFormat() override;
  int CountNames(int kind, int* out) override;
  int ListNames(int kind, char* buffer, int size, int rows, int width) override;
  int GetObject(const char* name, int mode, char** data, int* length, void* time) override;
  int PutObject(const char* name, int mode, int* line, char* text) override;
  int AssignVariable(array_ref value, const char* name, int flags) override;
  int AssignVariable(const uint8_t* value, const char* name, int flags) override;
  int CountSymbols() override;
  void OpenSymbolTable() override;
  void CloseSymbolTable() override {}
  symbol_ref GetNextSymbol() override;
  // The name in the internal character set.
  symbol_ref FindSymbol(const uint8_t* name, size_t length) override;
  int GetSymbolType(symbol_ref entry) override;
  int GetFunctionFlags(symbol_ref entry) override;
  bool CheckQuadLXDefined() override;
  int GetStopLines(const char* name, bool* stops, int count) override;
  int SetStop(const char* name, int line, bool on) override;
  void SetStepMode(int mode) override { step_mode_ = mode; }
  bool IsSIDamaged() override;
  std::string GetSI(int arg, bool options, bool extended) override;
  int GetQuadMountWidth() override;
  void GetQuadMount(char* out) override;
  void SetQuadMount(const char* text) override;
  bool GetExternalFunctionDescriptor(symbol_ref entry, char* out, int size) override;
  // A boxed display from malloc (an array block), which the caller frees.
  char* GetSymbolDisplay(symbol_ref entry, int* code) override;
  char* GetNameDisplay(const char* name, int* code) override;
  array_ref GetSymbolWSEntry(symbol_ref entry) override;
  array_ref GetNameWSEntry(const char* name) override;
  const uint8_t* ArrayBytes(array_ref array) override;
  // The text from malloc, which the caller frees.
  int GetArrayExport(array_ref array, int format, char** out, unsigned int* length, char* options) override;
  int GetArrayExport(const uint8_t* array, int format, char** out, unsigned int* length, char* options) override;
  uint32_t GetSymbolTypeRank(symbol_ref entry) override;
  // The member table in the workspace, good until the workspace next changes.
  array_ref GetClassMemberList(symbol_ref entry) override;
  int CreateEmptyClass(const char* name, const char* base) override;
  array_ref GetNamedClassProperty(const char* class_name, const char* member, char* kind) override;
  array_ref GetNamedInstanceProperty(const char* name, long object) override;
  int GetMemberDetails(const char* name) override;
  int SetMemberDetails(const char* name, unsigned char flags) override;
  int ReparentClass(const char* class_name, const char* base) override;
  int EraseNamedMember(const char* class_name, const char* member) override;
  int GetObjectClassName(long object, char* out) override;
  int GetFixTime(const char* name, int* date, int* time) override;
  bool CanChartSymbol(symbol_ref entry) override;
  bool CanEditSymbol(symbol_ref entry) override;
  // The three texts are the caller's, freed with delete[].
  int GetVariablePropertiesText(const char* name, char** a, char** b, char** c, bool long_form) override;
  int GetNameInformation(const char* name, void* details) override;
  void FlushBuffer() override;
  // The session's line: holds go at the prompt, and the step mode the
  // debugger set while the task waited becomes the stepping flag.
  int32_t Linein(const uint8_t** line, int32_t* length) override;
  void change_ws_size(uint32_t size) override;
  // The size line of a resize: "WS Size = …" for memory of `size` bytes.
  void show_ws_size(uint32_t size);
  // The task serves the workspace `w` now.
  void rebind(ws* w);

 protected:
  ws* workspace() const override { return w_; }
  void type_start_command() override;
  // Before the task waits for a line: ⎕FHOLD's holds are released, unless
  // the line is ⍞ or ⎕ input (the program goes on holding).
  void release_holds_at_prompt();
  // After the line: the workspace's stepping flag is set when `step_mode`
  // is not 0 (the next function line stops), else cleared.
  void set_stepping_flag(int32_t step_mode);

 private:
  // The header of the function named for the stop windows (a name or
  // CLASS.METHOD), or 0 with the code: 40 no such name, 12 no function, 84 locked.
  uint32_t stoppable_function(const char* name, int& code);

  interpreter_entry* entry_ = nullptr;
  start_settings settings_;
  std::unique_ptr<ws_context> ctx_;  // the memory, when the task owns it
  ws* w_ = nullptr;
  long size_ = 0;  // the bytes asked for, plus 60000
};

// The entry points of the interpreter side that run on a task (nothing, or
// the answer given, on the main side).
int check_event_attention();  // 0 on the main side
void set_attn_on(int on);
void task_sleep(long ms);
int sleep_a_while(int ms);     // clamped to 100, the time slept

}  // namespace kova
