// The server task: the interpreter's session contact as requests to the
// front end. The files of the user's machine are in apl_task_server_files.cpp,
// the front end's requests in server_dispatch.cpp.
#include "link/apl_task_server.h"

#include <algorithm>
#include <cstring>

#include "core/screen_codes.h"
#include "core/task_services.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "link/link_codes.h"

namespace kova {

namespace code = link::code;

namespace {

// Compared with the raw character in `CSend`, not with its translation by `fontout`.
constexpr uint8_t bell = 135;
// Bytes of an entered line that `Linein` keeps; a line of 2100 bytes comes back as its first 2047.
constexpr size_t input_line_max = 2047;
// Limit for the value array alone, tested in `QwiSetProperty` before the size of the whole request
// is summed up.
constexpr uint32_t qwi_value_max = 2147479552u;

}  // namespace

APLTaskServer::APLTaskServer(interpreter_entry* entry, start_settings settings)
    : apl_task_local(nullptr, entry, settings), link_(std::make_unique<APLLink>()) {
  kind_ = kind_code::server;
}

APLTaskServer::APLTaskServer(ws* w) : apl_task_local(nullptr, w), link_(std::make_unique<APLLink>()) {
  kind_ = kind_code::server;
}

APLTaskServer::~APLTaskServer() = default;

// Gives null when the task found is of another kind, so callers outside a server task must test
// the result.
APLTaskServer* current_server_task() {
  apl_task* t = apl_task::running_task();
  if (!t) {
    // A task driven on its caller's stack is the current front end.
    t = dynamic_cast<apl_task*>(current_task());
  }
  return dynamic_cast<APLTaskServer*>(t);
}

// Serves front-end requests with no exit of its own: the loop ends only by an exception. A link
// failure becomes the end of the task with status 1, while other exceptions, such as `task_ended`
// from `EndAPLTask`, pass through unchanged.
void APLTaskServer::Run() {
  try {
    for (;;) DispatchFrontEnd(link_->AwaitCommand());
  } catch (APLLink*) {
    link_failed_ = true;
    throw task_ended{1};
  }
}

void APLTaskServer::StartAPL(const std::string& start_workspace) {
  try {
    apl_task_local::StartAPL(start_workspace);
  } catch (APLLink*) {
    link_failed_ = true;
    // Makes a later `EndAPLTask` return at once instead of sending its request over the failed
    // link.
    ended_ = true;
    throw task_ended{1};
  }
}

// --- The exchange ----------------------------------------------------------------------

void APLTaskServer::open(LINK_COMMAND_CODE c, int size) { link_->OpenRequest(c, size); }

// Sends the open request, waits for the reply and reduces it to one integer: the error code of an
// error reply, 0 for an empty reply or one whose first item is neither integer nor handle, else
// that first item. An error code looks like a result here, so callers that must tell them apart
// test `received()->command`.
int32_t APLTaskServer::exchange(bool attention) {
  link_->SendRequest();
  // An interrupt that reached the link during the wait is passed on to this task; `attention`
  // false leaves it unrequested.
  if (attention && link_->HadInterrupt()) request_attention();
  const CSCommand* r = link_->received();
  if (r->command == link::reply_error) return static_cast<int32_t>(r->error);
  if (r->count <= 0) return 0;
  const link_item* first = link_item_at(link_->receive_buffer(), 0);
  return first && (first->type == link_integer || first->type == link_handle) ? link_->GetIntegerData(0) : 0;
}

// Looks for an attention packet between exchanges, so it is called before a request is opened.
// Without a connected socket there is nothing to look at and the answer is false.
bool APLTaskServer::check_front_end_attention() {
  if (!link_ || link_->socket() < 0) return false;
  if (!link_->CheckAttentionPacket()) return false;
  request_attention();
  return true;
}

// The array of a reply after its result, when the result is 0.
int APLTaskServer::array_on_zero(uint8_t* result, long room) {
  // Relies on `request_result_` holding the value of the exchange just made. The command is tested
  // as well because an error reply whose code is 0 would otherwise be read as success, with an
  // array expected behind it.
  if (request_result_ != 0 || link_->received()->command == link::reply_error) return request_result_;
  // Item 0 is the result, so the array is item 1. The transfer's own code replaces the 0, which is
  // how a failure to store the array reaches the caller.
  request_result_ = link_->TransferWSEntry(1, result, room);
  return request_result_;
}

// --- Settings and the end --------------------------------------------------------------

void APLTaskServer::GetInitialSettings() {
  check_front_end_attention();
  open(code::GetInitialSettings);
  exchange();
  // After an error reply all the settings keep the values they had.
  if (link_->received()->command == link::reply_error) return;
  auto text = [&](int i) {
    const char* s = link_->GetCStringData(i);
    return std::string(s ? s : "");
  };
  // The reply's items are taken by position: 0 to 9 the libraries, 10 the home, 11 the separator,
  // 12 the system. A null string becomes an empty one.
  for (int i = 0; i < 10; ++i) library_[i] = text(i);
  client_home_ = text(10);
  const std::string separator = text(11);
  // Only the first character counts; an empty item gives a colon.
  client_separator_ = separator.empty() ? ':' : separator[0];
  client_system_ = text(12);
}

// The first call never returns: it ends in `task_ended`, whether or not the link held. `ended_` is
// set before anything is sent, so a second call does nothing. The buffer is flushed ahead of the
// request so that the last output still reaches the session.
void APLTaskServer::EndAPLTask() {
  if (ended_) return;
  ended_ = true;
  try {
    check_front_end_attention();
    FlushBuffer();
    open(code::EndSession);
    link_->SendRequest();
  } catch (APLLink*) {
    // The front end may close as soon as it has the request.
  }
  throw task_ended{exit_status_};
}

// --- Output ----------------------------------------------------------------------------

int APLTaskServer::CSend(int c) {
  const uint8_t ch = static_cast<uint8_t>(c);
  const uint8_t d = fontout(ch);
  // Done before the character is stored: a change of colour flushes the buffer, so text already
  // held goes out under the colour it was written in.
  SetErrorColour((GetWSState() & st::writing_error) != 0);
  ws* w = workspace();
  // While an attention is pending, line feed and backspace still flush the text but no longer move
  // the cursor; the bell is sent all the same.
  const bool interrupting = attn_on_ && attn_pending_;
  // The mask lets a line feed match with its top bit set too.
  if ((ch & 0x7f) == ch::line_feed) {
    FlushBuffer();
    if (!interrupting) quadcc(cc::down);
  } else if (d == ch::backspace) {
    FlushBuffer();
    if (!interrupting) quadcc(cc::left);
  } else if (ch == bell) {
    FlushBuffer();
    quadcc(cc::bell);
  } else {
    if (out_.size() >= output_buffer_size) FlushBuffer();
    if (ch == ch::carriage_return) {
      while (!out_.empty() && out_.back() == ch::blank) out_.pop_back();
      // `out_indent` counts the characters since the last line end, so a carriage return restarts
      // it and each stored character adds one.
      if (w) w->out_indent = 0;
      out_.push_back(ch::carriage_return);
    } else {
      // The link carries what the session's buffer holds: internal codes,
      // control characters as blanks.
      out_.push_back(unicode_table[ch] < 0x20 ? ch::blank : ch);
      if (w) ++w->out_indent;
    }
  }
  return c;
}

// Sends text with the overwrite flag on. The flag travels with each flush, so the buffer is
// emptied before it is set, to keep earlier output out of it, and again before it is cleared. CR
// LF, a lone CR and a lone LF each become one carriage return: "a", CR, LF, "b", LF is stored as
// "a", CR, "b", CR.
void APLTaskServer::ASCIILineSend(const uint8_t* text, size_t length) {
  FlushBuffer();
  overwrite_ = true;
  for (size_t i = 0; i < length; ++i) {
    const uint8_t c = text[i];
    uint8_t store;
    if (c == ch::carriage_return) {
      if (i + 1 < length && text[i + 1] == ch::line_feed) ++i;
      store = ch::carriage_return;
    } else if (c == ch::line_feed) {
      store = ch::carriage_return;
    } else {
      store = c;
    }
    if (out_.size() >= output_buffer_size) FlushBuffer();
    out_.push_back(store);
  }
  FlushBuffer();
  overwrite_ = false;
}

// Appends text without a final flush; what does not fill the buffer waits for the next flush. A
// pending attention drops the whole text, but it is tested only on entry, so an interrupt found by
// a flush inside the loop does not cut the rest.
void APLTaskServer::LineSend(const uint8_t* text, size_t length) {
  if (attn_on_ && attn_pending_) return;
  ws* w = workspace();
  command_capture* k = syscmd_capture();
  for (size_t i = 0; i < length; ++i) {
    uint8_t c = text[i];
    if (c == ch::carriage_return || c == ch::line_feed) {
      if (c == ch::carriage_return && i + 1 < length && text[i + 1] == ch::line_feed) ++i;
      if (w) w->out_indent = 0;
      c = ch::carriage_return;
    } else if (w) {
      ++w->out_indent;
    }
    // Output of a captured system command goes to the capture, not the session, except error text,
    // which is still shown. Captured characters are translated by `fontin`; carriage returns are
    // stored as they are.
    if (k && k->active() && !(GetWSState() & st::writing_error)) {
      k->store(c == ch::carriage_return ? c : fontin(c));
    } else {
      out_.push_back(c);
    }
    if (out_.size() >= output_buffer_size) FlushBuffer();
  }
}

void APLTaskServer::FlushBuffer() {
  if (out_.empty()) return;
  // The link takes a zero-terminated string, so the terminator is added here and counted in the
  // size of the request.
  out_.push_back(0);
  open(code::FlushBuffer, static_cast<int>(out_.size()) + 256);
  link_->AppendPacketData(link_string, out_.data());
  const int32_t overwrite = overwrite_ ? 1 : 0;
  link_->AppendPacketData(link_integer, &overwrite);
  // Emptied before the exchange, so that a link failure thrown from it leaves no text for a later
  // flush to send again.
  out_.clear();
  prompt_at_ = -1;
  const int32_t width = exchange();
  // The reply carries the print width, with -1 for no new one. An error reply must be excluded,
  // since `exchange` would hand over its code as if it were a width.
  if (link_->received()->command != link::reply_error && width != -1) SetQuadPW(width);
}

// The last colour sent is remembered, so `CSend` can call this for each character and a request
// goes out only on a change.
void APLTaskServer::SetErrorColour(bool on) {
  if (on == error_colour_) return;
  FlushBuffer();
  error_colour_ = on;
  open(code::SetErrorColour);
  const int32_t v = on ? 1 : 0;
  link_->AppendPacketData(link_integer, &v);
  exchange();
}

// --- Input -----------------------------------------------------------------------------

int32_t APLTaskServer::Linein(const uint8_t** line, int32_t* length) {
  // Input takes two steps: the `Linein` request is answered first, and the line comes later as an
  // `InputLine` request from the front end. Until then, other requests of the front end are served
  // in the loop, so the windows can work with the workspace while the user types.
  check_front_end_attention();
  FlushBuffer();
  release_holds_at_prompt();
  awaiting_input_ = true;
  open(code::Linein);
  exchange();
  CSCommand* p;
  for (;;) {
    p = link_->AwaitCommand();
    if (p->command == code::InputLine) break;
    DispatchFrontEnd(p);
  }
  awaiting_input_ = false;
  step_mode_ = link_->GetIntegerData(0);
  const char* text = link_->GetCStringData(1);
  const size_t n = text ? std::min(std::strlen(text), input_line_max) : 0;
  // The line is copied before the packet is dispatched, because it points into the link's data.
  // The pointer given to the caller refers to `input_line_` and holds until the next call.
  input_line_.assign(reinterpret_cast<const uint8_t*>(text), reinterpret_cast<const uint8_t*>(text) + n);
  if (link_->HadInterrupt()) request_attention();
  DispatchFrontEnd(p);
  *line = input_line_.data();
  *length = static_cast<int32_t>(input_line_.size());
  // An interrupt during the wait is used up here and reported as a null line with length -1, so it
  // does not also stop the code that runs next.
  if (attn_on_ && attn_pending_) {
    attn_pending_ = 0;  // the interrupt was the wait's
    *line = nullptr;
    *length = -1;
  }
  set_stepping_flag(step_mode_);
  return *length;
}

int APLTaskServer::CGet() {
  check_front_end_attention();
  FlushBuffer();
  // A pending attention is answered with 3 without asking the front end; the attention itself
  // stays pending.
  if (attn_pending_) return 3;
  open(code::CGet);
  return exchange();
}

void APLTaskServer::GetCurLine(const uint8_t** line, size_t* length) {
  check_front_end_attention();
  FlushBuffer();
  open(code::GetCurLine);
  exchange();
  // Cleared first, so an error reply or a null string gives a length of 0. The result points into
  // `reply_text_` and lasts until that is filled again.
  reply_text_.clear();
  if (link_->received()->command != link::reply_error) {
    const char* s = link_->GetCStringData(0);
    if (s) reply_text_.assign(reinterpret_cast<const uint8_t*>(s), reinterpret_cast<const uint8_t*>(s) + std::strlen(s));
  }
  *line = reply_text_.data();
  *length = reply_text_.size();
}

// --- Session controls ------------------------------------------------------------------

int APLTaskServer::quadcc(int32_t c) {
  // The code travels through the member because `QuadCC` takes no arguments and leaves its answer
  // in `request_result_`.
  request_code_ = c;
  QuadCC();
  return request_result_;
}

void APLTaskServer::QuadCC() {
  check_front_end_attention();
  // Held output goes first, so the control acts after the text written before it.
  FlushBuffer();
  open(code::QuadCC);
  link_->AppendPacketData(link_integer, &request_code_);
  request_result_ = exchange();
}

int APLTaskServer::cursor_add(int32_t column, int32_t line) {
  cursor_column_ = column;
  cursor_line_ = line;
  CursorAdd();
  return request_result_;
}

void APLTaskServer::cursor_x(int column) { cursor_add(column, -1); }

void APLTaskServer::CursorAdd() {
  check_front_end_attention();
  FlushBuffer();
  open(code::CursorAdd);
  link_->AppendPacketData(link_integer, &cursor_column_);
  link_->AppendPacketData(link_integer, &cursor_line_);
  request_result_ = exchange();
}

const int32_t* APLTaskServer::GetCursorAddress() {
  // An error reply therefore gives four zeros, not the address of an earlier call. The array
  // returned is a member that the next call overwrites.
  std::fill(std::begin(cursor_address_), std::end(cursor_address_), 0);
  check_front_end_attention();
  FlushBuffer();
  open(code::GetCursorAddress);
  exchange();
  if (link_->received()->command != link::reply_error)
    for (int i = 0; i < 4; ++i) cursor_address_[i] = link_->GetIntegerData(i);
  return cursor_address_;
}

void APLTaskServer::FunctionStopped() {
  check_front_end_attention();
  // Cleared after the check above, so an attention found by that check is dropped too.
  attn_pending_ = 0;
  ws* w = workspace();
  const uint32_t entry = stopped_entry_;
  link_->OpenRequest(code::FunctionStopped, 4096 + static_cast<int>(stop_text_.size()));
  link_->AppendPacketData(link_handle, &entry);
  link_->AppendPacketData(link_integer, &stopped_line_);
  link_->AppendPacketData(link_integer, &stop_reason_);
  // `error_message_` is a reference into the workspace and is turned into an address only here;
  // without a message or a workspace the item is null.
  link_->AppendPacketData(link_wsentry, w && error_message_ ? w->at(error_message_) : nullptr);
  std::vector<uint8_t> text(stop_text_);
  text.push_back(0);
  link_->AppendPacketData(link_string, stop_text_.empty() ? nullptr : text.data());
  // With false, an interrupt that arrives during this exchange does not become an attention of the
  // task.
  request_result_ = exchange(false);
}

void APLTaskServer::NewWSID() {
  check_front_end_attention();
  std::string name;
  GetWSName(name);
  open(code::NewWSID, static_cast<int>(name.size()) + 256);
  link_->AppendPacketData(link_string, name.c_str());
  exchange();
}

void APLTaskServer::StartFSE() {
  check_front_end_attention();
  FlushBuffer();
  open(code::StartFSE, static_cast<int>(request_name_.size()) + 256);
  link_->AppendPacketData(link_string, request_name_.c_str());
  link_->AppendPacketData(link_integer, &request_code_);
  link_->AppendPacketData(link_integer, &editor_option_);
  exchange();
  // The exchange above only starts the editor. The task then serves the front end's requests until
  // `EndFullScreenEdit` arrives.
  for (;;) {
    CSCommand* p = link_->AwaitCommand();
    if (p->command == code::EndFullScreenEdit) break;
    DispatchFrontEnd(p);
  }
  // The result is read before the response is opened. The closing request is answered here, not by
  // `DispatchFrontEnd`.
  request_result_ = link_->GetIntegerData(0);
  if (link_->HadInterrupt()) request_attention();
  link_->OpenResponse(0);
  link_->ReturnOK();
}

void APLTaskServer::QuickChart() {
  check_front_end_attention();
  FlushBuffer();
  // Summed in 64 bits, so two large arrays cannot wrap round and pass the limit. A request that is
  // too large gives 104 and nothing is sent.
  const uint64_t size = 4096 + uint64_t{value_array_ ? array_block_length(value_array_) : 0} +
                        (chart_left_array_ ? array_block_length(chart_left_array_) : 0);
  if (size > link::max_payload) {
    request_result_ = 104;
    return;
  }
  open(code::QuickChart, static_cast<int>(size));
  link_->AppendPacketData(link_wsentry, value_array_);
  link_->AppendPacketData(link_wsentry, chart_left_array_);
  link_->AppendPacketData(link_string, request_name_.c_str());
  const int32_t io = workspace() ? GetQuadIO() : 1;
  link_->AppendPacketData(link_integer, &io);
  request_result_ = exchange();
}

void APLTaskServer::OpenPendingWindow() {
  check_front_end_attention();
  open(code::OpenPendingWindow);
  exchange();
}

int APLTaskServer::qwi_get_property(const char* property, const char* object, const char* path, uint8_t* result,
                                    uint32_t space) {
  // A null name is sent as an empty string, so this flag is what keeps the two cases apart. The
  // result pointer is only borrowed and must stay valid until the call returns.
  property_given_ = property != nullptr;
  property_name_ = property ? property : "";
  object_name_ = object ? object : "";
  object_path_ = path ? path : "";
  result_array_ = result;
  result_space_ = space;
  QwiGetProperty();
  return request_result_;
}

void APLTaskServer::QwiGetProperty() {
  check_front_end_attention();
  open(code::QwiGetProperty, 4096);
  // The items go as object, path, property, which is not the order of the parameters of
  // `qwi_get_property`.
  link_->AppendPacketData(link_string, object_name_.c_str());
  link_->AppendPacketData(link_string, object_path_.c_str());
  link_->AppendPacketData(link_string, property_name_.c_str());
  request_result_ = exchange();
  array_on_zero(result_array_, result_space_);
}

int APLTaskServer::qwi_set_property(const char* property, const char* object, const char* path,
                                    const uint8_t* value) {
  property_given_ = true;
  property_name_ = property ? property : "";
  object_name_ = object ? object : "";
  object_path_ = path ? path : "";
  value_array_ = value;
  QwiSetProperty();
  return request_result_;
}

void APLTaskServer::QwiSetProperty() {
  check_front_end_attention();
  // Two limits give two codes: 104 when the array alone is too long, 68 when the whole request is.
  // An array of 40 bytes with a property name of 7, an object name of 6 and an empty path asks for
  // 40 + 512 + 7 + 6 = 565 bytes.
  const uint32_t n = value_array_ ? array_block_length(value_array_) : 0;
  if (n > qwi_value_max) {
    request_result_ = 104;
    return;
  }
  const uint64_t size = uint64_t{n} + 512 + property_name_.size() + object_name_.size() + object_path_.size();
  if (size > link::max_payload) {
    request_result_ = 68;
    return;
  }
  open(code::QwiSetProperty, static_cast<int>(size));
  link_->AppendPacketData(link_string, object_name_.c_str());
  link_->AppendPacketData(link_string, object_path_.c_str());
  link_->AppendPacketData(link_string, property_name_.c_str());
  link_->AppendPacketData(link_wsentry, value_array_);
  request_result_ = exchange();
}

int APLTaskServer::QuadHC(int value) {
  check_front_end_attention();
  open(code::QuadHC);
  const int32_t v = value;
  link_->AppendPacketData(link_integer, &v);
  request_result_ = exchange();
  return request_result_;
}

// The front end's answer goes through the pointer, which may be null; the return value is 0
// whatever the answer was.
int APLTaskServer::quadhc(int32_t c, int32_t* answer) {
  const int r = QuadHC(c);
  if (answer) *answer = r;
  return 0;
}

int APLTaskServer::R1000Events(long first, long second, long third, uint8_t* result, long room) {
  check_front_end_attention();
  open(code::R1000Events);
  // The arguments are narrowed to 32 bits, the size of an integer item on the link.
  const int32_t v[3] = {static_cast<int32_t>(first), static_cast<int32_t>(second), static_cast<int32_t>(third)};
  for (const int32_t& x : v) link_->AppendPacketData(link_integer, &x);
  request_result_ = exchange();
  return array_on_zero(result, room);
}

int APLTaskServer::QWSelfRead(uint8_t* result, long room) {
  check_front_end_attention();
  open(code::QWSelfRead);
  request_result_ = exchange();
  return array_on_zero(result, room);
}

int APLTaskServer::CheckVisibleWindow(const char* name, uint8_t* result, long room) {
  check_front_end_attention();
  open(code::CheckVisibleWindow, 4096);
  link_->AppendPacketData(link_string, name ? name : "");
  request_result_ = exchange();
  return array_on_zero(result, room);
}

int APLTaskServer::SetPFKey(int key, const uint8_t* text) {
  check_front_end_attention();
  open(code::SetPFKey, 4096 + static_cast<int>(text ? array_block_length(text) : 0));
  const int32_t k = key;
  link_->AppendPacketData(link_integer, &k);
  link_->AppendPacketData(link_wsentry, text);
  request_result_ = exchange();
  return request_result_;
}

int APLTaskServer::GetPFKey(int key, uint8_t* result, long room) {
  check_front_end_attention();
  open(code::GetPFKey);
  const int32_t k = key;
  link_->AppendPacketData(link_integer, &k);
  request_result_ = exchange();
  return array_on_zero(result, room);
}

int APLTaskServer::ExecuteExternal(const uint8_t* first, const uint8_t* second, const char* text, uint8_t* result,
                                   long room) {
  check_front_end_attention();
  const uint64_t size = 4096 + uint64_t{first ? array_block_length(first) : 0} + (second ? array_block_length(second) : 0) +
                        (text ? std::strlen(text) : 0);
  // Refused before a request is opened, so the front end hears nothing of it and `result` is left
  // alone.
  if (size > link::max_payload) return request_result_ = 104;
  open(code::ExecuteExternal, static_cast<int>(size));
  link_->AppendPacketData(link_wsentry, first);
  link_->AppendPacketData(link_wsentry, second);
  link_->AppendPacketData(link_string, text ? text : "");
  request_result_ = exchange();
  return array_on_zero(result, room);
}

int APLTaskServer::ExecuteCommand(const char* command, char* output, long size, int option) {
  check_front_end_attention();
  open(code::ExecuteCommand, 4096 + static_cast<int>(command ? std::strlen(command) : 0));
  link_->AppendPacketData(link_string, command ? command : "");
  const int32_t o = option;
  link_->AppendPacketData(link_integer, &o);
  const int32_t result = exchange();
  // Copied out of the reply because showing it in the session below makes further exchanges over
  // the same link.
  std::string text;
  // The command is tested besides the sign, since the code of an error reply can be positive.
  if (result >= 0 && link_->received()->command != link::reply_error && link_->ItemCount() > 1) {
    const char* s = link_->GetCStringData(1);
    if (s) text = s;
  }
  if (size != 0) {
    // The terminator must fit as well: 10 characters need a size of 11. Otherwise the call gives 4
    // and leaves `output` untouched.
    if (static_cast<long>(text.size()) >= size) return 4;
    std::memcpy(output, text.c_str(), text.size() + 1);
  } else {
    // A size of 0 means the output is shown in the session, followed by a line end even when there
    // is no text.
    msgout(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    csend(ch::carriage_return);
  }
  return result;
}

}  // namespace kova
