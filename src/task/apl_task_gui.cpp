// Interpreter tasks: the session controls (⎕CC and the cursor), the stops in
// functions, the editors and charts, and the window-object (⎕WI) property
// hand-over. Each entry point fills the task's request fields on the task's
// side and hands one operation to the main side (`Synchronize`), which
// leaves its answer in the request result.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/frame.h"
#include "core/primitives.h"
#include "core/screen_codes.h"
#include "core/symbol_table.h"
#include "core/task_services.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "host/settings.h"
#include "task/apl_task.h"

namespace kova {

namespace {

// Columns are clamped to 0 to 254 before they reach the sink, so a request for column 300 lands on
// 254 and one for -1 on 0.
constexpr int32_t column_max = 254;
constexpr size_t fse_name_max = 100;
constexpr size_t chart_title_max = 127;
constexpr size_t stop_text_max = 299;
constexpr int32_t no_object = 88;
constexpr int32_t domain = 12;
constexpr int32_t no_room = 4;
constexpr uint32_t property_space_min = 256;
constexpr int message_box_kind = 65;


// The empty character vector at `result`.
int empty_text(uint8_t* result, uint32_t space) {
  // Less than 16 bytes gives code 4 and leaves the buffer as it was. The word at offset 4 is the
  // length of the whole block, and rank4 is four times the rank: 4 for this vector, 8 for the
  // matrix below, whose second dimension word makes its block 20 bytes long.
  if (space < 16) return no_room;
  std::memset(result, 0, 16);
  wr32(result + 4, 16);
  result[arr::type] = ty::character;
  wr16(result + arr::rank4, 4);
  return 0;
}

// The empty matrix at `result`.
void empty_matrix(uint8_t* result) {
  // There is no space test here: the one caller, qwi_get_property, has already turned down buffers
  // under 256 bytes.
  std::memset(result, 0, 20);
  wr32(result + 4, 20);
  result[arr::type] = ty::integer;
  wr16(result + arr::rank4, 8);
}

}  // namespace

// Both makers are null until something assigns them, so they must be set before the first call
// through them.
qwi_system_maker make_qwi_system = nullptr;
main_side_maker make_main_side = nullptr;

namespace {
task_printer* shared_printer = nullptr;
}  // namespace

task_printer* printer_of_tasks() { return shared_printer; }
// Just the pointer is stored. The printer stays the property of whoever made it, must outlive its
// use here, and should be replaced by null before it goes.
void set_printer_of_tasks(task_printer* printer) { shared_printer = printer; }

namespace {

// Finds the object by name and then walks down the path one child at a time. A path of "a.b.c"
// looks up a, then b in a, then c in b. The result is null as soon as a name before the last one
// is missing.
qwi_object* look_up_qwi_object(qwi_system* system, const char* object, const char* path) {
  qwi_object* at = nullptr;
  const auto first = static_cast<uint8_t>(object[0]);
  // The quad or hash code stands for the system itself just when it is the whole name; followed by
  // anything else it is looked up as a child.
  if ((first == qwi::quad_code || first == qwi::hash_code) && object[1] == 0)
    at = system;
  else
    at = system->child(object);
  if (!at || !path) return at;
  // Names between full stops, descending; the last one is looked up where
  // it stands, the others from a copy.
  std::string inner;
  for (const char* p = path;;) {
    const char* end = p;
    while (*end != 0 && static_cast<uint8_t>(*end) != ch::dot) ++end;
    // At the end of the path an empty rest returns the object reached so far. So an empty path
    // gives the object itself, and "a." gives the same as "a".
    if (*end == 0) return end == p ? at : at->child(p);
    inner.assign(p, static_cast<size_t>(end - p));
    at = at->child(inner.c_str());
    if (!at) return nullptr;
    p = end + 1;
  }
}

}  // namespace

// Remembers one lookup, keyed by object name, path and tree stamp. Null and empty paths count as
// the same key. A lookup that found nothing is remembered too, so a repeated miss costs no walk
// until the stamp changes.
qwi_object* find_qwi_object(qwi_system* system, const char* object, const char* path) {
  if (!system || !object) return nullptr;
  // A program mostly names the same object again: while no tree has changed
  // since, the last answer stands.
  const char* below = path ? path : "";
  qwi_system::found_name& f = system->found;
  const uint64_t stamp = system->tree_stamp();
  // A stamp of 0 switches the memory off: it matches nothing here and is not stored below. The
  // stored pointer is handed out again on the strength of the stamp alone, so a change to a tree
  // has to change the stamp.
  if (stamp != 0 && f.stamp == stamp && std::strcmp(f.object.c_str(), object) == 0 &&
      std::strcmp(f.path.c_str(), below) == 0)
    return f.at;
  qwi_object* at = look_up_qwi_object(system, object, path);
  if (stamp != 0) {
    f.object = object;
    f.path = below;
    f.at = at;
    f.stamp = stamp;
  }
  return at;
}

// --- ⎕CC and the cursor ----------------------------------------------------------------

void apl_task::QuadCC() { Synchronize(&apl_task::GUIQuadCC); }

// Text already written is flushed before the control code is handed over, so that the code acts on
// the session as the program left it. The result is read straight after QuadCC, which relies on
// Synchronize having run the operation by the time it returns.
int apl_task::quadcc(int32_t code) {
  if (!sink_) return no_object;
  FlushBuffer();
  request_code_ = code;
  QuadCC();
  return request_result_;
}

// Carries out one control code on the main side. With a text window the caret is read once, after
// the flush, and each case works from that position; a sink without one gets the code unchanged
// and supplies the result.
void apl_task::GUIQuadCC() {
  request_result_ = 0;
  if (!sink_) return;
  GUIFlushBuffer();
  session_text* text = sink_->text();
  if (!text) {
    // A terminal moves its own cursor.
    request_result_ = sink_->quadcc(request_code_);
    return;
  }
  size_t l = 0, k = 0;
  text->caret(l, k);
  const auto line = static_cast<int32_t>(l), column = static_cast<int32_t>(k);
  auto move = [&](int32_t c, int32_t ln) {
    cursor_column_ = c;
    cursor_line_ = ln;
    GUICursorAdd();
  };
  // This counts on the text having at least one line, as the subtraction is unsigned and would
  // wrap at zero.
  const size_t last = text->line_count() - 1;
  switch (request_code_) {
    case cc::clear: text->clear(); break;
    case cc::home: text->set_caret(0, 0); break;
    case cc::line_start: text->set_caret(l, 0); break;
    case cc::up: move(column, line - 1); break;
    case cc::down: move(column, line + 1); break;
    case cc::left: move(column - 1, line); break;
    case cc::right: move(column + 1, line); break;
    case cc::erase_line_end: text->erase(l, k, l, text->line_length(l)); break;
    case cc::erase_screen_end: text->erase(l, k, last, text->line_length(last)); break;
    // A line with another below it goes together with its line break. The last line has no break
    // to take, so just its characters go and an empty line remains.
    case cc::delete_line:
      if (l < last)
        text->erase(l, 0, l + 1, 0);
      else
        text->erase(l, 0, l, text->line_length(l));
      // The line now here may be shorter than the old column. GUICursorAdd then pads it: with the
      // caret at column 7 and 3 characters in the line, 4 blanks are added.
      move(column, line);
      break;
    case cc::insert_line: {
      // The break goes in at column 0, which pushes the present line down and leaves an empty one
      // at l. The move then puts the caret on that empty line at its old column, padded with
      // blanks.
      const uint8_t breaks[] = {ch::carriage_return};
      text->insert(l, 0, breaks, 1);
      move(column, line);
      break;
    }
    case cc::delete_character:
      if (k < text->line_length(l))
        text->erase(l, k, l, k + 1);
      else if (l < last)
        text->erase(l, k, l + 1, 0);  // the line break
      break;
    case cc::insert_blank: {
      const uint8_t blank[] = {ch::blank};
      text->insert(l, k, blank, 1);
      // The caret is set again so that it stands before the inserted blank, whatever the insertion
      // did to it.
      text->set_caret(l, k);
      break;
    }
    case cc::bell: text->beep(); break;
    default:
      // Codes not listed above may be colours. A negative answer means this one is not, and the
      // code is then passed over with result 0.
      if (const int64_t colour = screen_colour(request_code_); colour >= 0)
        text->set_output_colour(static_cast<uint32_t>(colour));
      break;
  }
}

void apl_task::CursorAdd() {
  if (sink_) Synchronize(&apl_task::GUICursorAdd);
}

// The column and line are stored as given; GUICursorAdd does the clamping. A negative line means
// the line the caret is on. The result is cleared first because it is read back whatever CursorAdd
// does.
int apl_task::cursor_add(int32_t column, int32_t line) {
  if (!sink_) return no_object;
  FlushBuffer();
  cursor_column_ = column;
  cursor_line_ = line;
  request_result_ = 0;
  CursorAdd();
  return request_result_;
}

void apl_task::cursor_x(int column) {
  // A column on the caret's line: a session window puts the caret there; a
  // terminal's line editor takes the line to edit.
  if (!sink_) return;
  FlushBuffer();
  cursor_column_ = column;
  // A line of -1 keeps GUICursorAdd on the caret's line. GUIEditOutputLine does not look at it.
  cursor_line_ = -1;
  if (sink_->text())
    CursorAdd();
  else
    Synchronize(&apl_task::GUIEditOutputLine);
}

void apl_task::GUIEditOutputLine() {
  GUIFlushBuffer();
  if (sink_) sink_->edit_output_line(std::clamp(cursor_column_, 0, column_max));
}

void apl_task::GUICursorAdd() {
  request_result_ = 0;
  if (!sink_) return;
  const int32_t column = std::clamp(cursor_column_, 0, column_max);
  GUIFlushBuffer();
  session_text* text = sink_->text();
  if (!text) {
    // A terminal gets the clamped column but the line as it was asked for, negative values
    // included.
    request_result_ = sink_->cursor_add(column, cursor_line_);
    return;
  }
  size_t line = 0, at = 0;
  text->caret(line, at);
  text->set_caret(line, at);  // the selection collapses
  if (cursor_line_ >= 0) line = static_cast<size_t>(cursor_line_);
  // Each pass adds one break at the end of the last line, so the count grows by one until the line
  // wanted exists.
  while (text->line_count() < line + 1) {
    const size_t last = text->line_count() - 1;
    const uint8_t breaks[] = {ch::carriage_return};
    text->insert(last, text->line_length(last), breaks, 1);
  }
  const auto want = static_cast<size_t>(column);
  const size_t have = text->line_length(line);
  if (have < want) {
    const std::vector<uint8_t> blanks(want - have, ch::blank);
    text->insert(line, have, blanks.data(), blanks.size());
  }
  text->set_caret(line, want);
}

// Returns column, line, width less one and visible lines, in that order. The array belongs to the
// task and is overwritten by the next call. It is zeroed first, so without a sink all four values
// read 0.
const int32_t* apl_task::GetCursorAddress() {
  std::fill(std::begin(cursor_address_), std::end(cursor_address_), 0);
  if (sink_) {
    FlushBuffer();
    Synchronize(&apl_task::GUIGetCursorAddress);
  }
  return cursor_address_;
}

void apl_task::GUIGetCursorAddress() {
  if (!sink_) return;
  if (session_text* text = sink_->text()) {
    size_t line = 0, column = 0;
    text->caret(line, column);
    cursor_address_[0] = static_cast<int32_t>(column);
    cursor_address_[1] = static_cast<int32_t>(line);
    cursor_address_[2] = text->columns_less_one();
    cursor_address_[3] = text->visible_lines();
    return;
  }
  // The terminal supplies three values; the fourth, the number of visible lines, keeps the 0 set
  // by GetCursorAddress.
  int32_t line = 0, column = 0, width = 0;
  sink_->cursor_address(&line, &column, &width);
  cursor_address_[0] = column;
  cursor_address_[1] = line;
  cursor_address_[2] = width;
}

int apl_task::get_cursor_address(int32_t* line, int32_t* column, int32_t* width_less_one) {
  const int32_t* a = GetCursorAddress();
  *column = a[0];
  *line = a[1];
  *width_less_one = a[2];
  return 0;
}

// --- Stops -----------------------------------------------------------------------------

int apl_task::function_stopped(uint32_t symbol, int32_t line, int reason, uint32_t message) {
  // A stop met by a watch expression is reported as without the debugger, in its window.
  if (sink_ && sink_->watch_output_on()) return 0;
  ws* w = workspace();
  const uint32_t depth = w ? w->sp : 0;
  // Stops with reason 1 are filtered by depth. With step_depth_ at 5000, mode 1 passes over a stop
  // at pointer 4900, a deeper call, but reports one at 5000. Mode 3 passes over 5000 as well and
  // waits for a higher pointer, such as 5100. The answer 2 means passed over.
  if (reason == 1) {
    // The value stack grows down: a deeper call has a lower pointer.
    if (step_mode_ == 1 && depth < step_depth_) return 2;
    if (step_mode_ == 3 && depth <= step_depth_) return 2;
  }
  // The depth is stored only for stops that get this far. Those passed over above leave it alone,
  // so later steps are still compared with the last stop handed on.
  step_depth_ = depth;
  stop_text_.clear();
  // The symbol comes as the offset of its entry in the symbol table.
  stopped_entry_ = symbol != 0 ? wsl::symtab + symbol : 0;
  if (stopped_entry_ != 0 && w) GetSymbolName(stopped_entry_, stop_text_);
  stopped_line_ = line;
  stop_reason_ = reason;
  error_message_ = message;
  FunctionStopped();
  return request_result_;
}

// Ends printing in steps: first this task's hard copy, then the jobs of its top-level printer
// objects, and last the printer's own job if it is still busy. The busy test is repeated because
// the earlier steps may already have ended the job.
void apl_task::AbortTaskPrinting() {
  if (sink_) sink_->close_qhc(*this);
  task_printer* p = printer_of_tasks();
  if (!p || !p->busy()) return;
  if (system_object)
    for (qwi_object* o : system_object->top_level())
      if (o->class_id() == qwi::printer_class) o->abort_print_job();
  // Another task's hard copy keeps the printer.
  if (p->busy() && !hard_copy_open()) p->end_job();
}

// --- Session hard copy -----------------------------------------------------------------

int apl_task::quadhc(int32_t code, int32_t* answer) {
  // The flush brings earlier output into the session before the hard copy request acts on it. The
  // answer and the error code travel separately: the answer goes through the pointer, the code is
  // the return value.
  FlushBuffer();
  request_code_ = code;
  Synchronize(&apl_task::GUIQuadHC);
  *answer = request_result_;
  return hard_copy_error_;
}

void apl_task::GUIQuadHC() {
  request_result_ = 0;
  // Without a sink the code is 24 and the answer stays at 0.
  hard_copy_error_ = sink_ ? sink_->quadhc(*this, request_code_, &request_result_) : 24;
}

void apl_task::FunctionStopped() { Synchronize(&apl_task::GUIFunctionStopped); }

// Decides what becomes of a stop. Result 0 lets it be reported as usual, 1 means a breakpoint has
// been taken over, and 2 passes over it. The pending window, waiting output, printing and the
// error event are dealt with before anything is shown.
void apl_task::GUIFunctionStopped() {
  request_result_ = 0;
  try {
    GUIOpenPendingWindow();
    GUIFlushBuffer();
    if (task_printer* p = printer_of_tasks(); p && p->busy() && !hard_copy_open()) AbortTaskPrinting();
    ws* w = workspace();
    // A message offset of 0 means there is none. For reason 2 the error event is still raised,
    // with a null message.
    const uint8_t* message = (error_message_ != 0 && w) ? w->at(error_message_) : nullptr;
    if (stop_reason_ == 2 && system_object) system_object->raise_parent_event(qwi::on_error, message);
    // A session without a window of its own (the console) reports the stop as usual,
    // unless it has a debugger.
    if (!sink_ || (!sink_->text() && !sink_->has_debugger())) return;
    stop_report stop;
    stop.reason = stop_reason_;
    if (stopped_entry_ != 0) {
      std::string name;
      // The name is in the internal character set, so fontout converts each character for the
      // caption.
      for (uint8_t c : stop_text_) name.push_back(static_cast<char>(fontout(c)));
      char caption[400];
      // The buffer holds 399 characters and the terminator; snprintf cuts a longer caption instead
      // of writing past it.
      std::snprintf(caption, sizeof caption, "Stopped at %s line number %d", name.c_str(), stopped_line_);
      stop.caption = caption;
    } else {
      stop.caption = "Stopped in Execute";
    }
    // A message that is not character data is left out. In that case, or with no message at all,
    // stop_text_ still holds the function name from function_stopped, and that name becomes the
    // text of the report.
    if (message && sub_type(message) == ty::character) {
      // A line end becomes carriage return and line feed; at most 299 characters.
      stop_text_.clear();
      const uint8_t* text = sub_data(message);
      const uint64_t n = sub_count(message);
      for (uint64_t i = 0; i < n && stop_text_.size() < stop_text_max; ++i) {
        stop_text_.push_back(text[i]);
        // The length is tested again before the line feed: a carriage return that is itself the
        // 299th character goes without one.
        if (text[i] == ch::carriage_return && stop_text_.size() < stop_text_max) stop_text_.push_back(ch::line_feed);
      }
      stop.error = true;
    }
    stop.text = stop_text_;
    if (w && context_of(w).packaged_start != pks::none) {
      // A packaged application shows what stopped it and ends.
      std::string shown;
      for (uint8_t c : stop_text_) shown.push_back(static_cast<char>(fontout(c)));
      message_box(stop.error ? shown : stop.caption,
                  stop.error ? "Application error" : "Application error (breakpoint hit)", message_box_kind);
      // All tasks in the chain are asked to quit, not just the one that stopped, because the
      // application as a whole ends here.
      for (apl_task* t = first_task(); t; t = t->next_task()) t->request_quit();
      return;
    }
    // Errors are reported in the session unless the settings ask for more.
    if (stop.error && settings().function_error_action == 0) return;
    if (!sink_->has_debugger()) {
      request_result_ = sink_->function_stopped(*this, stop);
      // A sink that answers 1 has taken the stop over, so the text is dropped, as it is for a
      // breakpoint handed to the debugger below.
      if (request_result_ == 1) stop_text_.clear();
      return;
    }
    // Without a debug window the user is asked first: at a breakpoint always, at an
    // error when the settings say so.
    if (!sink_->debug_window_open() &&
        (stop_reason_ == 0 || (stop_reason_ == 2 && settings().function_error_action == 2))) {
      const int answer = sink_->stopped_dialog(stop);
      if (answer < 0 || answer == 2) return;  // reported as without the debugger
      // Answer 3 passes over a breakpoint only. At an error the same answer falls through and asks
      // for the debug window, as the remaining answers do.
      if (answer == 3 && !stop.error) {
        request_result_ = 2;  // the breakpoint is passed over
        return;
      }
    }
    // This only leaves a request for the debug window; nothing is opened here. An error keeps
    // result 0 and its text, so it is also reported as usual, while a breakpoint is taken over
    // with result 1.
    debug_window_wanted_ = true;
    if (!stop.error) {
      stop_text_.clear();
      request_result_ = 1;
    }
  } catch (...) {
    request_result_ = 0;  // the stop reports as usual
  }
}

void apl_task::NewWSID() {
  if (sink_) Synchronize(&apl_task::GUINewWSID);
}

void apl_task::GUINewWSID() {
  if (sink_) sink_->broadcast(shell_msg::new_ws_name);
}

// --- Editors and charts ----------------------------------------------------------------

int apl_task::start_fse(const char* name, int mode, int level) {
  // A null name becomes an empty one, and names are cut to 100 characters.
  request_name_.assign(name ? name : "");
  if (request_name_.size() > fse_name_max) request_name_.resize(fse_name_max);
  request_name_given_ = true;
  request_code_ = mode;
  editor_option_ = level;
  StartFSE();
  // Code 120 counts as success for the caller and comes back as 0; other codes pass through
  // unchanged.
  return request_result_ == 120 ? 0 : request_result_;
}

void apl_task::StartFSE() { Synchronize(&apl_task::GUIStartFSE); }

void apl_task::GUIStartFSE() {
  try {
    request_result_ = sink_ ? sink_->start_fse(request_name_.c_str(), request_code_, editor_option_) : 68;
  } catch (...) {
    request_result_ = 68;  // no window could be made
  }
}

// The caller has checked that the data can be charted.
int apl_task::quadchart(const uint8_t* data, const uint8_t* options, const char* name) {
  // The arrays are kept by pointer, not copied, so they must stay where they are until QuickChart
  // returns.
  value_array_ = data;
  chart_left_array_ = options;
  // Whether a name was given is remembered apart from its text. A missing name reaches the sink as
  // null, while an empty one reaches it as an empty string.
  request_name_given_ = name != nullptr;
  request_name_.assign(name ? name : "");
  if (request_name_.size() > chart_title_max) request_name_.resize(chart_title_max);
  QuickChart();
  return request_result_;
}

void apl_task::QuickChart() { Synchronize(&apl_task::GUIQuickChart); }

void apl_task::GUIQuickChart() {
  try {
    request_result_ =
        sink_ ? sink_->quick_chart(value_array_, chart_left_array_, request_name_given_ ? request_name_.c_str() : nullptr)
              : 68;
  } catch (...) {
    request_result_ = 68;
  }
}

// --- Window objects --------------------------------------------------------------------

int apl_task::qwi_get_property(const char* property, const char* object, const char* path, uint8_t* result,
                               uint32_t space) {
  // The 256-byte minimum ensures that the empty matrix fits, and it is written first so that a
  // path that stores nothing else still leaves a well-formed value.
  if (space < property_space_min) return no_room;
  empty_matrix(result);
  // Without a System object no object exists.
  if (!system_object) return task_io::qwi_get_property(property, object, path, result, space);
  result_array_ = result;
  result_space_ = space;
  // A null property is a request of its own: it fetches the value set aside by an earlier read.
  // The names are kept as pointers to the caller's text and hold good for this call only.
  property_given_ = property != nullptr;
  call_property_ = property ? property : "";
  call_object_ = object ? object : "";
  call_path_ = path ? path : "";
  request_result_ = 0;
  QwiGetProperty();
  return request_result_;
}

// Resolves names on the task's side and crosses to the main side only when the object needs it.
// Event names are tried before property names, so a name that is both reads the handler.
void apl_task::QwiGetProperty() {
  more_data_ = false;
  size_needed_ = 0;
  request_result_ = 0;
  qwi_system* sys = system_object;
  if (!sys) {
    request_result_ = no_object;
    return;
  }
  if (!property_given_) {
    // The second read of a value that did not fit.
    if (sys->kept_aside) {
      const std::vector<uint8_t>& v = *sys->kept_aside;
      if (v.size() >= result_space_) {
        more_data_ = true;
        // The value stays aside and its size is reported, so the caller can come again with a
        // larger buffer.
        size_needed_ = static_cast<uint32_t>(v.size());
        request_result_ = no_room;
        return;
      }
      std::memcpy(result_array_, v.data(), v.size());
      sys->kept_aside.reset();
    }
    return;  // else the empty matrix
  }
  // A read by name gives up whatever was set aside; the second read has to follow directly on the
  // first.
  sys->kept_aside.reset();
  const char* name = call_property_;
  qwi_object* obj = find_qwi_object(sys, call_object_, call_path_);
  if (obj) {
    const int32_t event = obj->FindCallBackID(name);
    if (event != qwi::not_an_event) {
      request_result_ = obj->GetCallback(event, result_array_, result_space_);
      return;
    }
  }
  const int32_t id = sys->find_property_id(name);
  // On an object that is not there, delete succeeds with the empty matrix, self gives an empty
  // character vector, and the rest give code 88.
  if (!obj) {
    if (id == qwi::delete_method) return;  // deleting what is not there is no error
    request_result_ = id == qwi::self ? empty_text(result_array_, result_space_) : no_object;
    return;
  }
  if (id == qwi::self) {
    request_result_ = obj->GetProperty(id, result_array_, result_space_);
    return;
  }
  if (id == qwi::user_property) {
    request_result_ = obj->GetDeltaProperty(name, result_array_, result_space_);
    return;
  }
  // An unknown name is a domain error except for classes that take properties by name, which are
  // left to judge the name themselves.
  if (id == qwi::unknown && !qwi::named_properties(obj->class_id())) {
    request_result_ = domain;
    return;
  }
  // These classes are answered on the task's side without a switch. Deleting is the exception and
  // goes to the main side for them too.
  if (qwi::own_side_class(obj->class_id()) && id != qwi::delete_method) {
    request_result_ = obj->GetProperty(id, result_array_, result_space_);
    return;
  }
  property_id_ = id;
  target_object_ = obj;
  Synchronize(&apl_task::GUIQwiGetProperty);
}

void apl_task::GUIQwiGetProperty() {
  GUIFlushBuffer();
  qwi_object* obj = target_object_;
  if (!obj) {
    request_result_ = no_object;
    return;
  }
  try {
    // The browser class gets the name along with the number, since an unknown name reaches it with
    // no number that identifies the property.
    request_result_ = obj->class_id() == qwi::browser_class
                          ? obj->GetNamedProperty(property_id_, result_array_, result_space_, call_property_)
                          : obj->GetProperty(property_id_, result_array_, result_space_);
  } catch (...) {
    request_result_ = domain;
  }
}

int apl_task::qwi_set_property(const char* property, const char* object, const char* path, const uint8_t* value) {
  if (!system_object) return task_io::qwi_set_property(property, object, path, value);
  // The value is kept by pointer, so it has to remain valid until QwiSetProperty returns.
  value_array_ = value;
  property_given_ = true;
  call_property_ = property ? property : "";
  call_object_ = object ? object : "";
  call_path_ = path ? path : "";
  request_result_ = 0;
  QwiSetProperty();
  return request_result_;
}

void apl_task::QwiSetProperty() {
  request_result_ = 0;
  qwi_system* sys = system_object;
  if (!sys) {
    request_result_ = no_object;
    return;
  }
  // A write also gives up a value set aside for a second read.
  sys->kept_aside.reset();
  const char* name = call_property_;
  qwi_object* obj = find_qwi_object(sys, call_object_, call_path_);
  target_object_ = obj;
  if (obj) {
    const int32_t event = obj->FindCallBackID(name);
    if (event != qwi::not_an_event) {
      event_id_ = event;
      property_id_ = qwi::unknown;
      Synchronize(&apl_task::GUIQwiSetProperty);
      return;
    }
  }
  const int32_t id = sys->find_property_id(name);
  // User properties are stored without a switch. On a missing object they give domain, code 12,
  // and not the 88 that other properties give.
  if (id == qwi::user_property) {
    request_result_ = obj ? obj->SetDeltaProperty(name, value_array_) : domain;
    return;
  }
  if (obj && id == qwi::unknown && !qwi::named_properties(obj->class_id())) {
    request_result_ = domain;
    return;
  }
  // Even for classes handled on the task's side, these four kinds of request go to the main side.
  if (obj && qwi::own_side_class(obj->class_id()) && id != qwi::new_object && id != qwi::create &&
      id != qwi::set_method && id != qwi::unknown) {
    request_result_ = obj->SetProperty(id, value_array_);
    return;
  }
  property_id_ = id;
  // The event number must be cleared here: GUIQwiSetProperty tests it first and would otherwise
  // treat the value as a handler for the event of an earlier call.
  event_id_ = qwi::not_an_event;
  Synchronize(&apl_task::GUIQwiSetProperty);
}

void apl_task::GUIQwiSetProperty() {
  try {
    qwi_object* obj = target_object_;
    if (event_id_ != qwi::not_an_event) {
      // A handler for an event.
      if (!obj) {
        request_result_ = no_object;
        return;
      }
      request_result_ = obj->AddCallback(event_id_, value_array_);
      // The event is hooked up only after the handler has been accepted.
      if (request_result_ == 0) obj->HookCallback(event_id_);
      return;
    }
    GUIFlushBuffer();
    const int32_t id = property_id_;
    // Create and new work from the names and not from the object found, so they come before the
    // test for a missing object.
    if (id == qwi::create) {
      target_object_ = nullptr;
      request_result_ = system_object
                            ? system_object->QwiCreate(call_object_, call_path_, value_array_)
                            : no_object;
      return;
    }
    if (id == qwi::new_object) {
      request_result_ = system_object ? system_object->QwiNew(call_object_, call_path_, value_array_)
                                      : no_object;
      return;
    }
    if (!obj) {
      request_result_ = no_object;
      return;
    }
    if (id == qwi::set_method) {
      request_result_ = obj->QwiSetMethod(value_array_);
      return;
    }
    request_result_ = obj->class_id() == qwi::browser_class
                          ? obj->SetNamedProperty(id, value_array_, call_property_)
                          : obj->SetProperty(id, value_array_);
    // Only numbers from 0 up to flagged_properties have a mark; the test keeps negative and larger
    // numbers away from it. A failed set leaves the mark alone.
    if (request_result_ == 0 && id >= 0 && id < qwi::flagged_properties) obj->mark_property_set(id);
  } catch (...) {
    request_result_ = domain;
  }
}

int apl_task::qwi_events_read(int32_t request, int32_t a1, int32_t a2, uint8_t* result, uint32_t space) {
  if (!system_object) return task_io::qwi_events_read(request, a1, a2, result, space);
  return system_object->events_read(request, a1, a2, result, space);
}

int apl_task::qwi_events_write(int32_t request, int32_t a1, const uint8_t* value) {
  if (!system_object) return task_io::qwi_events_write(request, a1, value);
  return system_object->events_write(request, a1, value);
}

int apl_task::qwi_self_read(uint8_t* result, uint32_t space) {
  if (!system_object) return task_io::qwi_self_read(result, space);
  return system_object->self_read(result, space);
}

int apl_task::qwi_check_visible(const char* first, uint8_t* result, uint32_t space) {
  if (!system_object) return task_io::qwi_check_visible(first, result, space);
  return system_object->check_visible_window(first, result, space);
}

void apl_task::tidy_on_clear() {
  if (system_object) system_object->forget_handed_references();
}

void apl_task::OpenPendingWindow() {
  // The test is made on the task's side, so no switch takes place when no window is waiting.
  if (system_object && system_object->pending_window) Synchronize(&apl_task::GUIOpenPendingWindow);
}

void apl_task::GUIOpenPendingWindow() {
  if (!system_object) return;
  qwi_object* window = system_object->pending_window;
  // The window is taken off before it is opened, so a call that arrives while it is opening finds
  // nothing pending and does not open it twice.
  system_object->pending_window = nullptr;
  if (window) window->open_window();
}

}  // namespace kova
