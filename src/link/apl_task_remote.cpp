/*
 * Turns the operations of a front-end task into requests over the link, and serves the requests
 * the interpreter sends back while it works. `Run` starts the interpreter and then loops through
 * `ServeNext` and `DispatchAPL`. When the interpreter asks for a line, `serve_input` suspends the
 * fiber until `ExecuteInputLine` hands one over, and the line goes out as a request of its own.
 * Both directions share the link's two buffers, so a pointer or `array_ref` taken from a packet
 * holds until the next packet arrives. `awaiting_input_` tells whether the interpreter is waiting
 * for the front end, and several operations act differently on it.
 */
#include "link/apl_task_remote.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/byte_order.h"
#include "commands/packaged_ws.h"
#include "core/clear.h"
#include "core/errors.h"
#include "core/primitives.h"
#include "core/symbol_kinds.h"
#include "core/values.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "host/host_paths.h"
#include "host/settings.h"
#include "host/shell_command.h"
#include "session/external_call.h"
#include "link/link_codes.h"
#include "marshal/variable_details.h"

namespace kova {

namespace code = link::code;

namespace {

// The key `CGet` answers with when there is no sink to read from or an interrupt is already
// pending.
constexpr int32_t interrupt_key = 3;
// Operations return this when a value cannot be sent, and several return it for an error reply as
// well, so it does not always mean that memory ran out.
constexpr int no_memory = 68;
constexpr int nonce = link::unknown_code_error;
constexpr int domain_error = 12;
constexpr int length_error = 20;
constexpr int stop_lines_max = 4096;
constexpr size_t text_max = 4095;
constexpr size_t class_name_max = 99;
// The longest single poll in `ServeNext`, and so about the longest a pending interrupt waits there
// before it is looked at.
constexpr int slice_ms = 10;
// Room added to the size of the main item of a packet for its header and its small items, so a
// 10000-byte text asks for 14096.
constexpr uint32_t size_hint = 4096;
constexpr uint32_t scratch_ws_size = 1u << 20;

// The text, cut to size − 1 bytes and terminated.
void copy_cut(char* out, int size, const char* text) {
  // With `size` 100 at most 99 characters are kept. A null text is copied as an empty one, and a
  // null or empty destination is left alone.
  if (!out || size <= 0) return;
  const size_t n = std::min(std::strlen(text ? text : ""), static_cast<size_t>(size - 1));
  if (n) std::memcpy(out, text, n);
  out[n] = 0;
}

// The characters of a simple character array (any rank), or false.
bool characters_of(const uint8_t* a, std::vector<uint8_t>& out) {
  // A null array gives an empty text and true, so the caller cannot tell it from an empty
  // character array.
  out.clear();
  if (!a) return true;
  const uint32_t length = rd32(a + 4);
  if (length < arr::shape || a[arr::type] != ty::character) return false;
  // This field holds four times the rank, which is the byte length of the dimensions, so the
  // characters begin that far after `arr::shape`. It is copied out because the array need not be
  // aligned.
  uint16_t rank4;
  std::memcpy(&rank4, a + arr::rank4, 2);
  const uint64_t start = arr::shape + uint64_t{rank4};
  if (start > length) return false;
  // The product of the dimensions: a 2 by 3 array has `rank4` 8, two dimensions and 6 characters,
  // while a scalar has none and keeps the 1.
  uint64_t n = 1;
  for (uint32_t i = 0; i < rank4 / 4u; ++i) n *= rd32(a + arr::shape + 4 * i);
  if (start + n > length) return false;
  out.assign(a + start, a + start + n);
  return true;
}

// What the interpreter writes before it reads a line is blanks, or "[" a
// line number "]" and blanks. A last line of output is a whole prompt, or
// may still grow into one when more output comes (output reaches the link
// in pieces cut anywhere, so "[1]" may come before its blanks), or neither.
enum class prompt_shape { none, partial, whole };

// `[12] ` and a run of blanks are whole, `[12` and `[12]` are partial, and `[1a` and `42` are
// none. An empty line is none, so output that ends with a carriage return holds nothing back.
prompt_shape shape_of_prompt(const uint8_t* p, size_t n) {
  if (n == 0) return prompt_shape::none;
  size_t i = 0;
  if (p[0] == fontin('[')) {
    for (i = 1; i < n && p[i] != fontin(']'); ++i)
      if (!ch::is_digit(p[i]) && p[i] != fontin('.')) return prompt_shape::none;
    // The closing bracket has not come yet, but nothing so far rules out a prompt.
    if (i == n) return prompt_shape::partial;
    ++i;
  }
  for (; i < n; ++i)
    if (p[i] != ch::blank) return prompt_shape::none;
  // Everything after the bracket is blank by now, so the last character is either a blank or the
  // bracket itself, and that alone separates `[1] ` from `[1]`.
  return p[n - 1] == ch::blank ? prompt_shape::whole : prompt_shape::partial;
}

// The session of a host command run for the interpreter: its output goes
// to the reply; an interrupt of the task stops it.
struct remote_shell final : shell_session {
  explicit remote_shell(apl_task& t) : task(t) {}
  void line(const uint8_t*, size_t) override {}
  bool interrupted() override { return task.attention_pending(); }
  apl_task& task;
};

}  // namespace

// --- Making and ending ----------------------------------------------------------------

APLTaskRemote::APLTaskRemote(const char* host, int port) : host_(host ? host : ""), port_(port) {
  // Making the task also makes the connection, so this constructor can block through the link's
  // connection attempts and the handshake.
  init();
  link_ = std::make_unique<APLLink>();
  link_->Connect(host_.c_str(), port);
}

// Takes ownership of a link made elsewhere and attempts no connection. `host` matters later, when
// `StartAPL` compares it with `localhost`.
APLTaskRemote::APLTaskRemote(std::unique_ptr<APLLink> link, const char* host)
    : link_(std::move(link)), host_(host ? host : "") {
  init();
}

void APLTaskRemote::init() { kind_ = kind_code::remote; }

// Closes the streams, descriptors and directory that are still open when the task ends, whether or
// not the interpreter closed them.
APLTaskRemote::~APLTaskRemote() {
  for (auto& [h, f] : streams_) std::fclose(f);
  for (auto& [fd, ignored] : descriptors_) ::close(fd);
  if (dir_) ::closedir(dir_);
}

// An `array_ref` is a byte offset into the receive buffer, with 0 as null. The result points into
// the last packet received, so a caller that sends another request before it is done must copy the
// array first.
const uint8_t* APLTaskRemote::array_at(array_ref ref) const {
  if (ref == 0 || ref >= static_cast<uint32_t>(link_->receive_size())) return nullptr;
  return link_->receive_buffer() + ref;
}

// The inverse of `array_at`: an array 40 bytes into the receive buffer gives 40. The pointer must
// lie in that buffer.
array_ref APLTaskRemote::ref_of(const uint8_t* array) const {
  return array ? static_cast<array_ref>(array - link_->receive_buffer()) : 0;
}

array_ref APLTaskRemote::wsentry_reply(int item) { return ref_of(link_->GetWSEntryData(item)); }

// Sends the request under construction and waits for its reply. After true, the items of the reply
// are read from `link_`; false means that the peer answered with an error. A failure of the link
// is thrown and does not come back as false.
bool APLTaskRemote::call() {
  link_->SendRequest();
  return link_->received()->command == link::reply_ok;
}

// A null string travels as an empty one, so the peer cannot tell the two apart.
void APLTaskRemote::send_string(const char* s) { link_->AppendPacketData(link_string, s ? s : ""); }

// --- The fiber ----------------------------------------------------------------------

void APLTaskRemote::Run() {
  // The body of the fiber, which leaves by throwing `task_ended` and does not return. The
  // `task_ended{0}` of an `EndSession` request passes through the handler below untouched, because
  // that catches link failures alone.
  try {
    StartAPL(start_workspace_);
  } catch (APLLink*) {
    // Once `ending_` is set the peer is expected to go away, so a link failure then ends the task
    // with its normal exit status, without the message and the status 1.
    if (!ending_) {
      if (sink_) sink_->flush();
      std::fputs("kova: the link to the interpreter failed\n", stderr);
      throw task_ended{1};
    }
  }
  throw task_ended{exit_status_};
}

void APLTaskRemote::StartAPL(const std::string& start_workspace) {
  // A packaged workspace overrides the start workspace that was asked for, and the interpreter is
  // sent `pack` in its place.
  const std::string start = packaged().is_packaged_ws ? std::string("pack") : start_workspace;
  Synchronize(&apl_task::DoPreTaskGUIStuff);
  const int32_t local = host_ == "localhost" ? 1 : 0;
  // From here the interpreter is busy, so interrupts go to it as packets and `SetQuadPW` holds its
  // width back until a line is asked for.
  awaiting_input_ = false;
  link_->OpenRequest(code::StartAPL, 0);
  send_string(start.c_str());
  link_->AppendPacketData(link_integer, &local);
  link_->SendRequest();
  // The loop also goes on after a quit: `serve_input` has then sent `EndTask`, and requests are
  // served until the interpreter sends `EndSession` or the link fails.
  while (ServeNext()) {
  }
}

// Waits for one request from the interpreter and serves it, sending interrupts on meanwhile.
bool APLTaskRemote::ServeNext() {
  // While the interpreter works, an interrupt goes to it at once.
  while (!link_->DataWaiting(0)) {
    // While a line is awaited the flag is left standing, because `serve_input` sends that
    // interrupt as a mark on the line. Clearing the flag before the send makes one interrupt one
    // packet.
    if (attn_pending_ && !awaiting_input_) {
      attn_pending_ = 0;
      link_->SendAttentionPacket();
    }
    // On the fiber a slice without data is followed by a yield, so that the other tasks run.
    // Elsewhere there is no fiber to yield and the poll is simply repeated.
    if (on_own_fiber()) {
      if (!link_->DataWaiting(slice_ms)) apl_task::Yield();
    } else {
      link_->DataWaiting(slice_ms);
    }
  }
  CSCommand* packet = link_->AwaitCommand();
  // This is read before dispatching, because `packet` points into the receive buffer and a handler
  // that makes requests of its own overwrites it.
  const bool end = packet->command == code::EndSession;
  DispatchAPL(packet);
  return !end;
}

void APLTaskRemote::DispatchAPL(CSCommand* packet) {
  const LINK_COMMAND_CODE c = packet->command;
  // The file services are recognised by range, so their codes must stay contiguous between
  // `OpenFile` and `Lock`. A session code numbered inside that range would go to `serve_files`.
  if (c >= code::OpenFile && c <= code::Lock)
    serve_files(c);
  else
    serve_session(packet);
  link_->CloseResponse();  // an interrupt from now on goes as a packet of its own
}

void APLTaskRemote::reply_code(int32_t v) {
  link_->OpenResponse(0);
  link_->AppendPacketData(link_integer, &v);
  link_->ReturnOK();
}

void APLTaskRemote::reply_codes(int32_t a, int32_t b) {
  link_->OpenResponse(0);
  link_->AppendPacketData(link_integer, &a);
  link_->AppendPacketData(link_integer, &b);
  link_->ReturnOK();
}

// `held_` is the end of earlier output that may prove to be a prompt. `serve_input` passes true
// because a line is now being asked for; handlers about to do something else on the screen pass
// false, so that the text appears first. Without a sink it is dropped.
void APLTaskRemote::flush_held(bool as_prompt) {
  if (held_.empty() || !sink_) {
    held_.clear();
    return;
  }
  // Only a whole prompt is taken as one; the start of a line that never
  // became one is output, and the prompt begins after it.
  if (as_prompt)
    prompt_at_ = static_cast<int32_t>(out_.size() + (shape_of_prompt(held_.data(), held_.size()) == prompt_shape::whole ? 0 : held_.size()));
  // `prompt_at_` was worked out before this append, from the size of `out_` without the held
  // bytes. With `out_` empty, a held `[3] ` gives 0, and a held `[3]`, which lacks its blank,
  // gives 3.
  out_.insert(out_.end(), held_.begin(), held_.end());
  held_.clear();
  Synchronize(&apl_task::GUIFlushBuffer);
}

// GUI calls take no arguments, so `serve_session` leaves the value in `request_code_` first. Any
// nonzero value turns the colour on.
void APLTaskRemote::GUISetErrorColour() { error_colour_ = request_code_ != 0; }

// Arguments for a GUI call pass through members, and results come back the same way. Where the
// interpreter needs the result, the reply follows the call. Where it does not, the reply goes
// first and `CloseResponse` ends the exchange, so the interpreter works on during the call.
// Request data needed after another packet may have arrived is copied beforehand.
void APLTaskRemote::serve_session(CSCommand* packet) {
  APLLink& k = *link_;
  const LINK_COMMAND_CODE c = packet->command;
  switch (c) {
    // The reply goes out before anything else, so the interpreter is not kept waiting while the
    // last held output is shown. The throw then unwinds the fiber through `Run`.
    case code::EndSession: {
      k.OpenResponse(0);
      k.ReturnOK();
      k.CloseResponse();
      flush_held(false);
      ending_ = true;
      throw task_ended{0};
    }
    // The reply has thirteen strings that are told apart by position alone: ten libraries, the
    // home path, the separator and the system name. Their order is part of the protocol.
    case code::GetInitialSettings: {
      const kova_settings& s = settings();
      k.OpenResponse(0);
      for (int i = 0; i < 10; ++i) send_string(s.library[i].c_str());
      send_string(get_home_path(nullptr).c_str());
      send_string(":");
      send_string("MACOS");
      k.ReturnOK();
      return;
    }
    case code::CGet: {
      int32_t key = interrupt_key;
      if (sink_) {
        flush_held(false);
        // An interrupt already pending answers the request without waiting for a key. The flag is
        // cleared after the wait too, so an interrupt that arrives during it is used up with this
        // reply.
        if (!attn_pending_) key = sink_->one_keystroke(*this);
        attn_pending_ = 0;
      }
      return reply_code(key);
    }
    case code::GetCurLine: {
      if (sink_) {
        flush_held(false);
        caret_line_.clear();
        Synchronize(&apl_task::GUIGetCurLine);
        if (caret_line_.size() > caret_line_max) caret_line_.resize(caret_line_max);
      }
      std::string line(caret_line_.begin(), caret_line_.end());
      // A string item ends at its first zero byte, so the line is cut there before it is sent.
      line.erase(std::find(line.begin(), line.end(), '\0'), line.end());
      k.OpenResponse(0);
      send_string(line.c_str());
      k.ReturnOK();
      return;
    }
    // The reply to this request is empty and tells just that it has been taken. The line itself
    // follows later as an `InputLine` request, which leaves the link free for other operations
    // while the user types.
    case code::Linein: {
      k.OpenResponse(0);
      k.ReturnOK();
      k.CloseResponse();
      return serve_input();
    }
    case code::FlushBuffer: {
      const char* text = k.GetCStringData(0);
      const bool overwrite = k.GetIntegerData(1) != 0;
      // The reply carries the width that `SetQuadPW` could not send while the interpreter was
      // busy, or -1 when there is none. Resetting it makes sure one change is sent once.
      const int32_t width = sink_ ? pending_pw_ : -1;
      pending_pw_ = -1;
      if (!sink_) return reply_code(width);
      // Text held from the previous request goes in front of the new text, so a prompt that came
      // in two pieces, `[1` and then `] `, is judged as one.
      std::vector<uint8_t> all(held_);
      held_.clear();
      if (text) all.insert(all.end(), text, text + std::strlen(text));
      if (!overwrite) {
        // A last line that looks like a prompt (blanks, or a line number in
        // brackets and blanks), or may still become one with the next
        // output, waits: it is the prompt when an input request comes next,
        // and output otherwise.
        size_t start = all.size();
        while (start > 0 && all[start - 1] != ch::carriage_return) --start;
        // Of `42`, a carriage return and `[1] `, the first three bytes are shown now and the last
        // four are held. Nothing is held when `overwrite` is set.
        if (shape_of_prompt(all.data() + start, all.size() - start) != prompt_shape::none) {
          held_.assign(all.begin() + static_cast<std::ptrdiff_t>(start), all.end());
          all.resize(start);
        }
      }
      out_ = std::move(all);
      // Replying before the text is drawn lets the interpreter go on computing. The response is
      // closed as well, so an interrupt during the drawing goes as a packet of its own.
      reply_code(width);
      k.CloseResponse();
      // Set for this one GUI call and cleared after it, so that a later flush of held text does
      // not overwrite.
      overwrite_ = overwrite;
      Synchronize(&apl_task::GUIFlushBuffer);
      overwrite_ = false;
      return;
    }
    case code::QuadCC: {
      request_code_ = k.GetIntegerData(0);
      request_result_ = 0;
      if (sink_) {
        flush_held(false);
        Synchronize(&apl_task::GUIQuadCC);
      }
      return reply_code(request_result_);
    }
    case code::CursorAdd: {
      cursor_column_ = k.GetIntegerData(0);
      cursor_line_ = k.GetIntegerData(1);
      request_result_ = 0;
      if (sink_) {
        flush_held(false);
        Synchronize(&apl_task::GUICursorAdd);
      }
      return reply_code(request_result_);
    }
    case code::GetCursorAddress: {
      std::fill(std::begin(cursor_address_), std::end(cursor_address_), 0);
      if (sink_) {
        flush_held(false);
        Synchronize(&apl_task::GUIGetCursorAddress);
      }
      k.OpenResponse(0);
      for (int32_t v : cursor_address_) k.AppendPacketData(link_integer, &v);
      k.ReturnOK();
      return;
    }
    case code::NewWSID: {
      const char* name = k.GetCStringData(0);
      // `GetWSName` answers from this copy without asking the interpreter. The name is cut to 259
      // characters.
      ws_name_.assign(name ? name : "");
      if (ws_name_.size() > 259) ws_name_.resize(259);
      k.OpenResponse(0);
      k.ReturnOK();
      k.CloseResponse();
      Synchronize(&apl_task::GUINewWSID);
      return;
    }
    // The request is answered before the editor opens, which leaves the link free for requests
    // while the user edits. The result follows at the end in an `EndFullScreenEdit` request.
    case code::StartFSE: {
      const char* name = k.GetCStringData(0);
      // The name is copied because any request made while the editor is open overwrites the
      // receive buffer.
      request_name_.assign(name ? name : "");
      request_code_ = k.GetIntegerData(1);
      editor_option_ = k.GetIntegerData(2);
      k.OpenResponse(0);
      k.ReturnOK();
      k.CloseResponse();
      flush_held(false);
      Synchronize(&apl_task::GUIStartFSE);
      k.OpenRequest(code::EndFullScreenEdit, 0);
      k.AppendPacketData(link_integer, &request_result_);
      k.SendRequest();
      return;
    }
    case code::QuickChart: {
      const uint8_t* first = k.GetWSEntryData(0);
      const uint8_t* second = k.GetWSEntryData(1);
      const char* title = k.GetCStringData(2);
      // The four bytes at offset 4 of an array give its whole length, header included. The copies
      // keep the data valid if the chart makes requests of its own. For a null array the range is
      // empty, and the pointer below stays null.
      chart_first_.assign(first, first ? first + rd32(first + 4) : first);
      chart_second_.assign(second, second ? second + rd32(second + 4) : second);
      value_array_ = first ? chart_first_.data() : nullptr;
      chart_left_array_ = second ? chart_second_.data() : nullptr;
      request_name_given_ = title != nullptr;
      request_name_.assign(title ? title : "");
      // The interpreter is waiting for the reply to this request, so its index origin comes along
      // with it. `GetQuadIO` answers from here until the value is -1 again.
      chart_io_ = k.GetIntegerData(3);
      Synchronize(&apl_task::GUIQuickChart);
      chart_io_ = -1;
      value_array_ = chart_left_array_ = nullptr;
      return reply_code(request_result_);
    }
    case code::OpenPendingWindow: {
      k.OpenResponse(0);
      k.ReturnOK();
      k.CloseResponse();
      if (system_object && system_object->pending_window) Synchronize(&apl_task::GUIOpenPendingWindow);
      return;
    }
    case code::SetErrorColour: {
      request_code_ = k.GetIntegerData(0);
      // Held text is shown before the colour changes, so it appears in the colour that was in
      // force when it was written.
      flush_held(false);
      Synchronize(static_cast<gui_call>(&APLTaskRemote::GUISetErrorColour));
      k.OpenResponse(0);
      k.ReturnOK();
      return;
    }
    case code::SetPFKey: {
      const int32_t key = k.GetIntegerData(0);
      std::vector<uint8_t> text;
      // An item that is not a simple character array is answered with 11 and the key is left as it
      // was; a null one sets an empty text.
      const int32_t r = characters_of(k.GetWSEntryData(1), text) ? set_pf_key(key, text.data(), text.size()) : 11;
      return reply_code(r);
    }
    case code::GetPFKey: {
      const int32_t key = k.GetIntegerData(0);
      std::vector<uint8_t> text;
      const int32_t r = get_pf_key(key, text);
      k.OpenResponse(static_cast<int>(text.size() + size_hint));
      int room = 0;
      // The array is built in place as item 1 before item 0, the result, has been appended. That
      // works because `AllocateParameterBuffer` keeps room for one integer item in front of it.
      uint8_t* at = k.AllocateParameterBuffer(1, &room);
      // The length covers the fixed header, one 4-byte dimension and the text. `rank4` is
      // therefore 4 and makes the array a vector.
      const uint32_t length = static_cast<uint32_t>(arr::shape + 4 + text.size());
      const bool fits = r == 0 && length <= static_cast<uint32_t>(room);
      if (fits) {
        std::memset(at, 0, arr::shape + 4);
        std::memcpy(at + 4, &length, 4);
        at[arr::type] = ty::character;
        const uint16_t rank4 = 4;
        std::memcpy(at + arr::rank4, &rank4, 2);
        const uint32_t n = static_cast<uint32_t>(text.size());
        std::memcpy(at + arr::shape, &n, 4);
        if (n) std::memcpy(at + arr::shape + 4, text.data(), n);
      }
      // 4 tells the interpreter that the text did not fit. A failed reply holds the integer alone;
      // the array becomes an item just when `AppendParameterSize` is called for it.
      const int32_t result = r == 0 && !fits ? 4 : r;
      k.AppendPacketData(link_integer, &result);
      if (result == 0) k.AppendParameterSize(link_wsentry);
      k.ReturnOK();
      return;
    }
    case code::QwiSetProperty:
    case code::QwiGetProperty: {
      const char* object = k.GetCStringData(0);
      const char* cls = k.GetCStringData(1);
      const char* property = k.GetCStringData(2);
      // The names are copied because setting or reading a property can lead to requests that
      // overwrite the receive buffer they lie in.
      const std::string object_s(object ? object : ""), class_s(cls ? cls : ""), property_s(property ? property : "");
      std::string lower(property_s);
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
      // While the `contents` property is being served, in whatever letter case it was named,
      // `GetArrayExport` refuses to work. The guard object clears the flag on each way out,
      // exceptions included.
      serving_contents_ = lower == "contents";
      struct clear_flag {
        bool& f;
        ~clear_flag() { f = false; }
      } clear{serving_contents_};
      const char* path = cls && *cls ? class_s.c_str() : nullptr;
      if (c == code::QwiSetProperty) {
        const uint8_t* value = k.GetWSEntryData(3);
        // The value gets a copy of its own for the same reason as the names, and a null value is
        // passed on as null.
        std::vector<uint8_t> copy(value, value ? value + rd32(value + 4) : value);
        const int32_t r = qwi_set_property(property_s.c_str(), object_s.c_str(), path, value ? copy.data() : nullptr);
        property_name_.clear();
        return reply_code(r);
      }
      k.OpenResponse(0);
      int room = 0;
      uint8_t* at = k.AllocateParameterBuffer(1, &room);
      // No property name: the re-read of the value a method kept aside.
      const char* asked = property_s.empty() ? nullptr : property_s.c_str();
      int32_t r = qwi_get_property(asked, object_s.c_str(), path, at, static_cast<uint32_t>(room));
      // The value was too big for the buffer and `size_needed_` tells its size, so the reply is
      // started again with more room: 10000 bytes needed asks for 14096. The address and the room
      // are fetched anew because the larger reply may use another buffer. A second failure is
      // passed on as the result.
      if (r == 4 && more_data_) {
        k.OpenResponse(static_cast<int>(std::min<uint64_t>(uint64_t{size_needed_} + size_hint, INT32_MAX)));
        at = k.AllocateParameterBuffer(1, &room);
        r = qwi_get_property(asked, object_s.c_str(), path, at, static_cast<uint32_t>(room));
      }
      k.AppendPacketData(link_integer, &r);
      if (r == 0) k.AppendParameterSize(link_wsentry);
      k.ReturnOK();
      return;
    }
    case code::R1000Events:
    case code::CheckVisibleWindow:
    case code::QWSelfRead: {
      // The front end's System object holds the queue and the objects.
      int32_t first = 0, second = 0, third = 0;
      std::string name;
      // The three requests share one form of reply, a result and then an array, and differ in
      // their arguments. Items are read just for the code that carries them, since asking for an
      // absent item or one of another type fails the link.
      if (c == code::R1000Events) {
        first = k.GetIntegerData(0);
        second = k.GetIntegerData(1);
        third = k.GetIntegerData(2);
      } else if (c == code::CheckVisibleWindow) {
        const char* n = k.GetCStringData(0);
        name = n ? n : "";
      }
      k.OpenResponse(0);
      int room = 0;
      uint8_t* at = k.AllocateParameterBuffer(1, &room);
      const auto space = static_cast<uint32_t>(room);
      int32_t r = 0;
      if (c == code::R1000Events)
        r = qwi_events_read(first, second, third, at, space);
      else if (c == code::CheckVisibleWindow)
        r = qwi_check_visible(name.c_str(), at, space);
      else
        r = qwi_self_read(at, space);
      k.AppendPacketData(link_integer, &r);
      if (r == 0) k.AppendParameterSize(link_wsentry);
      k.ReturnOK();
      return;
    }
    case code::FunctionStopped: {
      stopped_entry_ = k.GetHandleData(0);
      stopped_line_ = k.GetIntegerData(1);
      stop_reason_ = k.GetIntegerData(2);
      (void)k.GetWSEntryData(3);
      const char* text = k.GetCStringData(4);
      error_message_ = 0;  // the message array lives in the interpreter's workspace
      stop_text_.assign(text ? text : "", text ? text + std::strlen(text) : nullptr);
      flush_held(false);
      Synchronize(&apl_task::GUIFunctionStopped);
      // The interpreter waits while the stop is shown, because the reply carries the answer of the
      // GUI call.
      return reply_code(request_result_);
    }
    case code::QuadHC: {
      // The interpreter takes the reply as ⎕HC's answer.
      int32_t answer = 0;
      const int r = quadhc(k.GetIntegerData(0), &answer);
      return reply_code(r != 0 ? r : answer);
    }
    case code::ExecuteExternal: {
      const uint8_t* left = k.GetWSEntryData(0);
      const uint8_t* right = k.GetWSEntryData(1);
      const char* descriptor = k.GetCStringData(2);
      // The external function works on copies, so what it writes to its arguments does not touch
      // the packet. An absent argument is passed below as null, not as an empty array.
      const std::vector<uint8_t> l(left, left ? left + rd32(left + 4) : left);
      const std::vector<uint8_t> r(right, right ? right + rd32(right + 4) : right);
      const std::string d(descriptor ? descriptor : "");
      k.OpenResponse(0);
      int room = 0;
      uint8_t* at = k.AllocateParameterBuffer(1, &room);
      int32_t result = nonce;
      try {
        // The scratch workspace of 1,048,576 bytes is made at the first external call and kept for
        // later ones, as is the table of external calls.
        if (!scratch_ws_) {
          scratch_ws_ = std::make_unique<ws_context>(scratch_ws_size);
          clear_ws(scratch_ws_->block());
        }
        if (!externals_) {
          own_externals_ = make_external_calls();
          externals_ = own_externals_.get();
        }
        result = externals_->execute_external(left ? l.data() : nullptr, right ? r.data() : nullptr,
                                              reinterpret_cast<const uint8_t*>(d.data()),
                                              static_cast<uint32_t>(d.size()), at, static_cast<uint32_t>(room),
                                              scratch_ws_->block());
      } catch (const system_error&) {
        result = err::system;  // the function wrote past a buffer it was given
      } catch (const std::bad_alloc&) {
        result = err::ws_full;
      }
      k.AppendPacketData(link_integer, &result);
      if (result == 0) k.AppendParameterSize(link_wsentry);
      k.ReturnOK();
      return;
    }
    case code::ExecuteCommand: {
      const char* command = k.GetCStringData(0);
      (void)k.GetIntegerData(1);
      const std::string cmd(command ? command : "");
      k.OpenResponse(0);
      int room = 0;
      uint8_t* at = k.AllocateParameterBuffer(1, &room);
      remote_shell session(*this);
      // One byte of the room is kept back for the terminator written below.
      const int32_t r = exec_cmd(reinterpret_cast<const uint8_t*>(cmd.data()), cmd.size(), at,
                                 std::max(room - 1, 0), 0, session);
      k.AppendPacketData(link_integer, &r);
      // A result of 0 or more is taken as the length of the output and a string item follows it.
      // With a negative result the reply is the code alone.
      if (r >= 0) {
        at[std::min(r, std::max(room - 1, 0))] = 0;
        // Internal characters have no 0 byte but the end.
        for (int32_t i = 0; i < r; ++i)
          if (at[i] == 0) at[i] = ch::blank;
        k.AppendParameterSize(link_string);
      }
      k.ReturnOK();
      return;
    }
    default:
      // 2052 and 2053 name a buffer in the peer's own memory, which no peer
      // across a socket shares; any other code is not ours.
      k.OpenResponse(0);
      k.ReturnError(nonce);
      return;
  }
}

// Called after the `Linein` request has been answered. It shows the prompt, sleeps until a line, a
// quit or an interrupt wakes it, and then sends exactly one request: `InputLine`, or `EndTask`
// after a quit.
void APLTaskRemote::serve_input() {
  session_output_off_ = false;
  flush_held(true);
  awaiting_input_ = true;
  Synchronize(&apl_task::LineInPrologue);
  // The prologue may itself have led to a quit, and suspending then would wait for a line that
  // nobody is going to hand over.
  if (!quit_requested_) SuspendAPL();
  awaiting_input_ = false;
  APLLink& k = *link_;
  if (quit_requested_) {
    quit_requested_ = false;
    // This is set before the request is sent, so that a link failing while the interpreter shuts
    // down counts as a normal end in `Run`.
    ending_ = true;
    k.OpenRequest(code::EndTask, 0);
    k.SendRequest();
    return;
  }
  // A line that was handed over wins over a pending interrupt. The interrupt counts when the wait
  // ended without a line, and an empty line then goes out with the mark.
  const bool interrupted = !line_handed_ && attn_pending_;
  std::string line;
  if (line_handed_) line.assign(input_line_.begin(), input_line_.end());
  line.erase(std::find(line.begin(), line.end(), '\0'), line.end());
  line_handed_ = false;
  const int32_t mode = step_mode_;
  k.OpenRequest(code::InputLine, static_cast<int>(line.size() + size_hint));
  k.AppendPacketData(link_integer, &mode);
  send_string(line.c_str());
  if (interrupted) {
    // The wait was interrupted: the line goes with the attention mark.
    attn_pending_ = 0;
    // The mark must be set after `OpenRequest` has started the packet and before `SendRequest`
    // sends it.
    k.sending()->flags |= link::attention_flag;
  }
  // A step mode applies to one line. Its value was copied to `mode` above, so it can be cleared
  // for the next wait.
  step_mode_ = 0;
  k.SendRequest();
}

// Hands a line to the task waiting in `serve_input` and drops an interrupt that came before it. If
// the task has not suspended yet there is nothing to resume, so `resume_pending_` records that the
// line is already there.
int APLTaskRemote::ExecuteInputLine(const uint8_t* line, size_t length) {
  input_line_.assign(line, line + length);
  line_handed_ = true;
  attn_pending_ = 0;
  LineInEpilogue();
  if (awaiting_input_ && state() == thread_state::suspended)
    ResumeAPL();
  else
    resume_pending_ = true;
  return 0;
}

// --- The task operations ------------------------------------------------------------

void APLTaskRemote::AllocateTaskMemory(double size) {
  link_->OpenRequest(code::AllocateTaskMemory, 0);
  link_->AppendPacketData(link_double, &size);
  call();
}

double APLTaskRemote::GetTaskSize() {
  link_->OpenRequest(code::GetTaskSize, 0);
  return call() ? link_->GetDoubleData(0) : 0;
}

namespace {
// The integer reply of a request without items (0 for an error reply).
}  // namespace

// This expands to the whole rest of a function, including its `return`, so nothing may follow it
// in the body. An error reply gives 0, which a caller cannot tell from a true 0.
#define KOVA_PLAIN_INT(code_name)                 \
  link_->OpenRequest(code::code_name, 0);         \
  return call() ? link_->GetIntegerData(0) : 0;

// The entry goes through a local variable because an item is appended from an address and a handle
// takes four bytes.
#define KOVA_ENTRY_INT(code_name, entry)             \
  link_->OpenRequest(code::code_name, 0);            \
  {                                                  \
    const uint32_t e = entry;                        \
    link_->AppendPacketData(link_handle, &e);        \
  }                                                  \
  return call() ? link_->GetIntegerData(0) : 0;

#define KOVA_NAME_INT(code_name, name)               \
  link_->OpenRequest(code::code_name, 0);            \
  send_string(name);                                 \
  return call() ? link_->GetIntegerData(0) : 0;

bool APLTaskRemote::WSNotEmpty() {
  link_->OpenRequest(code::WSNotEmpty, 0);
  return call() && link_->GetIntegerData(0) != 0;
}

void APLTaskRemote::GetWSName(std::string& out) { out = ws_name_; }

uint16_t APLTaskRemote::GetWSState() {
  // A busy interpreter is not asked, and the state is given as 0 until it waits for a line.
  if (!awaiting_input_) return 0;
  link_->OpenRequest(code::GetWSState, 0);
  return call() ? static_cast<uint16_t>(link_->GetIntegerData(0)) : 0;
}

int APLTaskRemote::GetQuadPW() { KOVA_PLAIN_INT(GetQuadPW) }

void APLTaskRemote::SetQuadPW(int width) {
  // A width set while the interpreter works is kept back, and if several are set before the next
  // output the last one counts.
  if (!awaiting_input_) {
    pending_pw_ = width;  // goes with the reply to the next output
    return;
  }
  link_->OpenRequest(code::SetQuadPW, 0);
  const int32_t w = width;
  link_->AppendPacketData(link_integer, &w);
  call();
}

int APLTaskRemote::GetQuadIO() {
  // While a chart request is served, the origin that came with it is used and no request is made.
  if (chart_io_ != -1) return chart_io_;
  KOVA_PLAIN_INT(GetQuadIO)
}

const char* APLTaskRemote::GetTimeFormat() {
  link_->OpenRequest(code::GetTimeFormat, 0);
  const int32_t v = call() ? link_->GetIntegerData(0) : 0;
  // The reply packs three settings in one number: bits 8 to 15 give the first digit, bits 0 to 6
  // the second and bit 7 the third. So 0x0182 becomes `121`. The result points to a member and is
  // overwritten by the next call.
  time_format_[0] = static_cast<char>('0' + ((v >> 8) & 0xff));
  time_format_[1] = static_cast<char>('0' + (v & 127));
  time_format_[2] = (v & 128) ? '1' : '0';
  time_format_[3] = 0;
  return time_format_;
}

int APLTaskRemote::CountNames(int kind, int* second) {
  link_->OpenRequest(code::CountNames, 0);
  const int32_t k = kind;
  link_->AppendPacketData(link_integer, &k);
  if (!call()) {
    if (second) *second = 0;
    return 0;
  }
  if (second) *second = link_->GetIntegerData(1);
  return link_->GetIntegerData(0);
}

// `size` is not sent; the list is cut to it here. An error reply leaves the buffer empty, and the
// function still returns 0.
int APLTaskRemote::ListNames(int kind, char* buffer, int size, int width, int count) {
  link_->OpenRequest(code::ListNames, 0);
  const int32_t items[3] = {kind, width, count};
  for (const int32_t& v : items) link_->AppendPacketData(link_integer, &v);
  const char* text = call() ? link_->GetCStringData(0) : "";
  copy_cut(buffer, size, text);
  return 0;
}

// `*text` is set to point into the receive buffer: the caller must not free it and must copy it
// before the next request. `time`, when given, must have room for eight 16-bit numbers, which are
// zeroed first.
int APLTaskRemote::GetObject(const char* name, int option, char** text, int* length, void* time) {
  auto* t = static_cast<uint16_t*>(time);
  if (t) std::fill(t, t + 8, uint16_t{0});
  link_->OpenRequest(code::GetObject, 0);
  send_string(name);
  const int32_t o = option;
  link_->AppendPacketData(link_integer, &o);
  if (!call()) {
    if (text) *text = nullptr;
    if (length) *length = 0;
    return -1;
  }
  const int result = link_->GetIntegerData(0);
  const char* s = link_->GetCStringData(1);
  const int n = s ? static_cast<int>(std::strlen(s)) : 0;
  if (text) *text = const_cast<char*>(s);
  if (length) *length = n;
  if (result == -1 || n == 0) return result;
  // In a packaged workspace a result of 0 is turned into -1, and the time stays zero.
  if (packaged().is_packaged_ws && result == 0) return -1;
  const uint32_t tw = static_cast<uint32_t>(link_->GetIntegerData(2));
  const uint32_t dw = static_cast<uint32_t>(link_->GetIntegerData(3));
  if (tw == 0 || !t) return result;
  // `tw` counts milliseconds since midnight and `dw` is the date written as month, day and
  // two-digit year. A `tw` of 45296000 gives 12:34:56, and a `dw` of 31524 gives 15 March 2024.
  // Elements 2 and 7 stay zero, and with `tw` 0 the whole stamp does.
  t[6] = static_cast<uint16_t>((tw / 1000) % 60);
  t[5] = static_cast<uint16_t>((tw / 60000) % 60);
  t[4] = static_cast<uint16_t>(tw / 3600000);
  t[3] = static_cast<uint16_t>((dw / 100) % 100);
  t[1] = static_cast<uint16_t>(dw / 10000);
  const uint32_t y = dw % 100;
  // Two-digit years up to 70 belong to this century and later ones to the last, so 70 is 2070 and
  // 71 is 1971.
  t[0] = static_cast<uint16_t>(y <= 70 ? y + 2000 : y + 1900);
  return result;
}

int APLTaskRemote::PutObject(const char* name, int option, int* second, char* text) {
  link_->OpenRequest(code::PutObject, static_cast<int>((text ? std::strlen(text) : 0) + size_hint));
  send_string(name);
  const int32_t o = option;
  link_->AppendPacketData(link_integer, &o);
  send_string(text);
  if (!call()) {
    if (second) *second = 0;
    return -1;
  }
  if (second) *second = link_->GetIntegerData(1);
  return link_->GetIntegerData(0);
}

int APLTaskRemote::AssignVariable(array_ref value, const char* name, int option) {
  // A null or out-of-range reference gives the memory error without any request being sent.
  const uint8_t* v = array_at(value);
  if (!v) return no_memory;
  // The reply the value lies in is overwritten by the next one: a copy.
  const std::vector<uint8_t> copy(v, v + rd32(v + 4));
  return AssignVariable(copy.data(), name, option);
}

int APLTaskRemote::AssignVariable(const uint8_t* value, const char* name, int option) {
  if (!value) return no_memory;
  const uint64_t want = uint64_t{rd32(value + 4)} + size_hint;
  if (want > link::max_payload) return no_memory;
  link_->OpenRequest(code::AssignVariable, static_cast<int>(want));
  // The link may have ended up with a smaller buffer than was asked for. Testing here returns an
  // error for this one value, where appending an item that does not fit would fail the whole link.
  if (static_cast<uint64_t>(link_->send_size()) < want) return no_memory;
  send_string(name);
  link_->AppendPacketData(link_wsentry, value);
  const int32_t o = option;
  link_->AppendPacketData(link_integer, &o);
  return call() ? link_->GetIntegerData(0) : no_memory;
}

int APLTaskRemote::CountSymbols() { KOVA_PLAIN_INT(CountSymbols) }

void APLTaskRemote::OpenSymbolTable() {
  link_->OpenRequest(code::OpenSymbolTable, 0);
  call();
}

void APLTaskRemote::CloseSymbolTable() {
  link_->OpenRequest(code::CloseSymbolTable, 0);
  call();
}

// The request carries no position, so the interpreter keeps the place in the table between calls.
// 0 ends the walk, and an error reply looks the same.
symbol_ref APLTaskRemote::GetNextSymbol() {
  link_->OpenRequest(code::GetNextSymbol, 0);
  return call() ? link_->GetHandleData(0) : 0;
}

symbol_ref APLTaskRemote::FindSymbol(const uint8_t* name, size_t length) {
  // The name need not be terminated, so it is copied into a string first. A zero byte inside it
  // would cut it short.
  const std::string n(reinterpret_cast<const char*>(name), length);
  link_->OpenRequest(code::FindSymbol, 0);
  send_string(n.c_str());
  return call() ? link_->GetHandleData(0) : 0;
}

void APLTaskRemote::GetSymbolName(symbol_ref entry, std::vector<uint8_t>& out) {
  out.clear();
  link_->OpenRequest(code::GetSymbolName, 0);
  link_->AppendPacketData(link_handle, &entry);
  if (!call()) return;
  const char* s = link_->GetCStringData(0);
  if (s) out.assign(s, s + std::min(std::strlen(s), text_max));
}

int APLTaskRemote::GetSymbolType(symbol_ref entry) { KOVA_ENTRY_INT(GetSymbolType, entry) }
int APLTaskRemote::GetFunctionFlags(symbol_ref entry) { KOVA_ENTRY_INT(GetFunctionFlags, entry) }
uint32_t APLTaskRemote::GetSymbolTypeRank(symbol_ref entry) {
  link_->OpenRequest(code::GetSymbolTypeRank, 0);
  link_->AppendPacketData(link_handle, &entry);
  return call() ? static_cast<uint32_t>(link_->GetIntegerData(0)) : 0;
}

bool APLTaskRemote::CanChartSymbol(symbol_ref entry) {
  link_->OpenRequest(code::CanChartSymbol, 0);
  link_->AppendPacketData(link_handle, &entry);
  return call() && link_->GetIntegerData(0) != 0;
}

bool APLTaskRemote::CanEditSymbol(symbol_ref entry) {
  // For a peer that does not offer this test, the answer is worked out here from the type and the
  // flags of the symbol, at the cost of further requests.
  if (!link_->LinkImplementsService(code::CanEditSymbol)) {
    if (entry == 0) return false;
    const int t = GetSymbolType(entry) & 127;
    if (t > sym::no_value) return false;
    switch (t) {
      case sym::niladic_fn: case sym::monadic_fn: case sym::dyadic_fn:
      case sym::monadic_op_monadic: case sym::monadic_op_dyadic: case sym::dyadic_op_monadic:
      case sym::dyadic_op_dyadic:
        // The cast makes bit 7 of the flags the sign, so flags of 0x80 refuse editing and flags of
        // 0x01 allow it.
        return static_cast<int8_t>(GetFunctionFlags(entry)) >= 0;
      case sym::variable: return true;
      // The type is asked for again because bit 7, masked out of `t` above, decides this case.
      case sym::no_value: return static_cast<int8_t>(GetSymbolType(entry)) >= 0;
      default: return false;
    }
  }
  link_->OpenRequest(code::CanEditSymbol, 0);
  link_->AppendPacketData(link_handle, &entry);
  return call() && link_->GetIntegerData(0) != 0;
}

bool APLTaskRemote::CheckQuadLXDefined() {
  link_->OpenRequest(code::CheckQuadLXDefined, 0);
  return call() && link_->GetIntegerData(0) != 0;
}

int APLTaskRemote::GetStopLines(const char* name, bool* stops, int size) {
  if (stops && size > 0) std::fill(stops, stops + size, false);
  link_->OpenRequest(code::GetStopLines, 0);
  send_string(name);
  const int32_t s = size;
  link_->AppendPacketData(link_integer, &s);
  if (!call()) return domain_error;
  const int32_t n = link_->GetIntegerData(0);
  if (n < 0) return domain_error;
  if (n == 0) return 0;
  // The reply holds the count and then one line number per item, so `n` lines need at least `n` +
  // 1 items.
  if (n > stop_lines_max || n >= link_->ItemCount()) return domain_error;  // more lines than asked for
  for (int32_t i = n; i >= 1; --i) {
    const int32_t line = link_->GetIntegerData(i);
    // A line number outside the caller's array ends the call with an error, and marks already set
    // for other lines remain.
    if (line < 0 || line >= size) return length_error;
    stops[line] = true;
  }
  return 0;
}

int APLTaskRemote::SetStop(const char* name, int line, bool on) {
  link_->OpenRequest(code::SetStop, 0);
  send_string(name);
  const int32_t l = line, o = on ? 1 : 0;
  link_->AppendPacketData(link_integer, &l);
  link_->AppendPacketData(link_integer, &o);
  return call() ? link_->GetIntegerData(0) : domain_error;
}

bool APLTaskRemote::IsSIDamaged() {
  link_->OpenRequest(code::IsSIDamaged, 0);
  return call() && link_->GetIntegerData(0) != 0;
}

std::string APLTaskRemote::GetSI(int level, bool a, bool b) {
  link_->OpenRequest(code::GetSI, 0);
  const int32_t items[3] = {level, a ? 1 : 0, b ? 1 : 0};
  for (const int32_t& v : items) link_->AppendPacketData(link_integer, &v);
  if (!call()) return {};
  const char* s = link_->GetCStringData(0);
  // The text is copied into a string, so unlike a pointer into the reply it outlives the next
  // request.
  return s ? std::string(s) : std::string();
}

int APLTaskRemote::GetQuadMountWidth() { KOVA_PLAIN_INT(GetQuadMountWidth) }

void APLTaskRemote::GetQuadMount(char* out) {
  if (out) *out = 0;
  link_->OpenRequest(code::GetQuadMount, 0);
  if (!call()) return;
  const char* s = link_->GetCStringData(0);
  if (out && s) std::strcpy(out, s);
}

void APLTaskRemote::SetQuadMount(const char* text) {
  link_->OpenRequest(code::SetQuadMount, static_cast<int>((text ? std::strlen(text) : 0) + size_hint));
  send_string(text);
  call();
}

bool APLTaskRemote::GetExternalFunctionDescriptor(symbol_ref entry, char* out, int size) {
  link_->OpenRequest(code::GetExternalFunctionDescriptor, 0);
  link_->AppendPacketData(link_handle, &entry);
  if (!call()) return false;
  const char* s = link_->GetCStringData(0);
  if (!s) return false;
  copy_cut(out, size, s);
  return true;
}

namespace {
// A heap copy of the display array of the reply (code first), or null.
char* display_copy(APLLink& k, int* code) {
  *code = k.GetIntegerData(0);
  // A nonzero code comes without an array, so item 1 is not looked at.
  if (*code != 0) return nullptr;
  const uint8_t* a = k.GetWSEntryData(1);
  if (!a) {
    *code = 68;
    return nullptr;
  }
  const uint32_t n = rd32(a + 4);
  // The copy comes from `malloc` and belongs to the caller, who must release it with `free`.
  auto* copy = static_cast<char*>(std::malloc(n));
  if (!copy) {
    *code = 68;
    return nullptr;
  }
  std::memcpy(copy, a, n);
  return copy;
}
}  // namespace

char* APLTaskRemote::GetSymbolDisplay(symbol_ref entry, int* code) {
  link_->OpenRequest(code::GetSymbolDisplay, 0);
  link_->AppendPacketData(link_handle, &entry);
  if (!call()) {
    *code = no_memory;
    return nullptr;
  }
  return display_copy(*link_, code);
}

char* APLTaskRemote::GetNameDisplay(const char* name, int* code) {
  link_->OpenRequest(code::GetNameDisplay, 0);
  send_string(name);
  if (!call()) {
    *code = no_memory;
    return nullptr;
  }
  return display_copy(*link_, code);
}

// The reference points into this reply and is void after the next request. Null and an error reply
// both come back as 0.
array_ref APLTaskRemote::GetSymbolWSEntry(symbol_ref entry) {
  link_->OpenRequest(code::GetSymbolWSEntry, 0);
  link_->AppendPacketData(link_handle, &entry);
  return call() ? wsentry_reply(0) : 0;
}

array_ref APLTaskRemote::GetNameWSEntry(const char* name) {
  link_->OpenRequest(code::GetNameWSEntry, 0);
  send_string(name);
  return call() ? wsentry_reply(0) : 0;
}

const uint8_t* APLTaskRemote::ArrayBytes(array_ref array) { return array_at(array); }

int APLTaskRemote::GetArrayExport(array_ref array, int format, char** data, unsigned int* length, char* options) {
  const uint8_t* v = array_at(array);
  if (!v) return no_memory;
  // The array lies in the receive buffer, which the reply to the export request will overwrite, so
  // the export works from a copy.
  const std::vector<uint8_t> copy(v, v + rd32(v + 4));
  return GetArrayExport(copy.data(), format, data, length, options);
}

int APLTaskRemote::GetArrayExport(const uint8_t* array, int format, char** data, unsigned int* length,
                                  char* options) {
  if (data) *data = nullptr;
  // Serving the `contents` property must not start an export, so the call ends here with 84,
  // before anything is sent.
  if (serving_contents_) return 84;
  static constexpr char no_room_text[] = "Not enough memory to complete operation";
  const uint64_t want = (array ? uint64_t{rd32(array + 4)} : 0) + size_hint;
  if (!array || want > link::max_payload) {
    if (options) std::strcpy(options, no_room_text);
    return no_memory;
  }
  link_->OpenRequest(code::GetArrayExport, static_cast<int>(want));
  if (static_cast<uint64_t>(link_->send_size()) < want) {
    if (options) std::strcpy(options, no_room_text);
    return no_memory;
  }
  const int32_t f = format;
  link_->AppendPacketData(link_integer, &f);
  link_->AppendPacketData(link_wsentry, array);
  if (!call()) return no_memory;
  const int result = link_->GetIntegerData(0);
  const char* text = link_->GetCStringData(1);
  if (options) std::strcpy(options, text ? text : "");
  if (result != 0) return result;
  unsigned int n = 0;
  const uint8_t* blob = link_->GetBlobData(2, &n);
  // At least one byte is asked for, since `malloc(0)` may return null and an empty export would
  // then look like a lack of memory. The caller releases the copy with `free`.
  char* copy = static_cast<char*>(std::malloc(std::max(n, 1u)));
  if (!copy) {
    if (options) std::strcpy(options, no_room_text);
    return no_memory;
  }
  if (n && blob) std::memcpy(copy, blob, n);
  if (data) *data = copy; else std::free(copy);
  if (length) *length = n;
  return 0;
}

// While the interpreter works, the interrupt goes out at once and no flag is set. While a line is
// awaited, the flag is set and `serve_input` sends the mark with its next request. Turning it off
// merely clears the flag and cannot recall a packet.
void APLTaskRemote::SetAttnPending(bool on) {
  if (on && !awaiting_input_) {
    link_->SendAttentionPacket();
    return;
  }
  attn_pending_ = on ? 1 : 0;
}

int APLTaskRemote::GetVariablePropertiesText(const char* name, char** first, char** second, char** third,
                                             bool flag) {
  char** outs[3] = {first, second, third};
  for (char** o : outs)
    if (o) *o = nullptr;
  if (!link_->LinkImplementsService(code::GetVariablePropertiesText)) {
    // For a peer that does not offer the service, the value itself is fetched and its texts are
    // made on this side.
    const uint8_t* v = array_at(GetNameWSEntry(name));
    if (!v) return 0;
    return GetVariableDetailsText(v, first, second, third, flag, nullptr) ? 1 : 0;
  }
  link_->OpenRequest(code::GetVariablePropertiesText, 0);
  send_string(name);
  const int32_t f = flag ? 1 : 0;
  link_->AppendPacketData(link_integer, &f);
  if (!call() || link_->GetIntegerData(0) == 0) return 0;
  // The three copies are made before any result is handed out, so a failed allocation leaves the
  // caller with three null pointers. They come from `new[]` and must be released with `delete[]`,
  // unlike the results of `GetArrayExport`.
  char* copies[3] = {nullptr, nullptr, nullptr};
  for (int i = 0; i < 3; ++i) {
    const char* s = link_->GetCStringData(i + 1);
    const size_t n = s ? std::strlen(s) : 0;
    copies[i] = new (std::nothrow) char[n + 1];
    if (!copies[i]) {
      for (char* c : copies) delete[] c;
      return 0;
    }
    if (n) std::memcpy(copies[i], s, n);
    copies[i][n] = 0;
  }
  for (int i = 0; i < 3; ++i) {
    if (outs[i])
      *outs[i] = copies[i];
    else
      delete[] copies[i];
  }
  return 1;
}

array_ref APLTaskRemote::GetClassMemberList(symbol_ref entry) {
  if (!link_->LinkImplementsService(code::GetClassMemberList)) return 0;
  link_->OpenRequest(code::GetClassMemberList, 0);
  link_->AppendPacketData(link_handle, &entry);
  return call() ? wsentry_reply(0) : 0;
}

// `older` is returned both when the peer does not offer the service and when it answers with an
// error, so the caller cannot tell these apart.
#define KOVA_TWO_NAMES(code_name, a, b, older)                  \
  if (!link_->LinkImplementsService(code::code_name)) return older; \
  link_->OpenRequest(code::code_name, 0);                       \
  send_string(a);                                               \
  send_string(b);                                               \
  return call() ? link_->GetIntegerData(0) : older;

int APLTaskRemote::CreateEmptyClass(const char* name, const char* base) {
  KOVA_TWO_NAMES(CreateEmptyClass, name, base, no_memory)
}
int APLTaskRemote::ReparentClass(const char* class_name, const char* base) {
  KOVA_TWO_NAMES(ReparentClass, class_name, base, no_memory)
}
int APLTaskRemote::EraseNamedMember(const char* class_name, const char* member) {
  KOVA_TWO_NAMES(EraseNamedMember, class_name, member, no_memory)
}

array_ref APLTaskRemote::GetNamedClassProperty(const char* class_name, const char* member, char* byte) {
  if (!link_->LinkImplementsService(code::GetNamedClassProperty)) return 0;
  link_->OpenRequest(code::GetNamedClassProperty, 0);
  send_string(class_name);
  send_string(member);
  if (!call()) return 0;
  if (byte) *byte = static_cast<char>(link_->GetIntegerData(1));
  return wsentry_reply(0);
}

array_ref APLTaskRemote::GetNamedInstanceProperty(const char* name, long object) {
  if (!link_->LinkImplementsService(code::GetNamedInstanceProperty)) return 0;
  link_->OpenRequest(code::GetNamedInstanceProperty, 0);
  send_string(name);
  // Link integers have 32 bits, so an object number is narrowed before it is sent.
  const int32_t o = static_cast<int32_t>(object);
  link_->AppendPacketData(link_integer, &o);
  return call() ? wsentry_reply(0) : 0;
}

int APLTaskRemote::GetMemberDetails(const char* name) {
  if (!link_->LinkImplementsService(code::GetMemberDetails)) return 0;
  link_->OpenRequest(code::GetMemberDetails, 0);
  send_string(name);
  return call() ? (link_->GetIntegerData(0) & 0xff) : 0;
}

int APLTaskRemote::SetMemberDetails(const char* name, unsigned char details) {
  if (!link_->LinkImplementsService(code::SetMemberDetails)) return nonce;
  link_->OpenRequest(code::SetMemberDetails, 0);
  send_string(name);
  const int32_t d = details;
  link_->AppendPacketData(link_integer, &d);
  return call() ? link_->GetIntegerData(0) : nonce;
}

int APLTaskRemote::GetObjectClassName(long object, char* name) {
  if (name) *name = 0;
  if (!link_->LinkImplementsService(code::GetObjectClassName)) return -1;
  link_->OpenRequest(code::GetObjectClassName, 0);
  const int32_t o = static_cast<int32_t>(object);
  link_->AppendPacketData(link_integer, &o);
  if (!call()) return -1;
  const int result = link_->GetIntegerData(0);
  const char* s = link_->GetCStringData(1);
  // At most 99 characters and a terminator are written, so `name` must have room for 100 bytes.
  if (name) copy_cut(name, class_name_max + 1, s);
  return result;
}

int APLTaskRemote::GetFixTime(const char* name, int* first, int* second) {
  if (first) *first = 0;
  if (second) *second = 0;
  if (!link_->LinkImplementsService(code::GetFixTime)) return no_memory;
  link_->OpenRequest(code::GetFixTime, 0);
  send_string(name);
  if (!call()) return no_memory;
  if (first) *first = link_->GetIntegerData(1);
  if (second) *second = link_->GetIntegerData(2);
  return link_->GetIntegerData(0);
}

int APLTaskRemote::GetNameInformation(const char* name, void* details) {
  if (!link_->LinkImplementsService(code::GetNameInformation)) return no_memory;
  auto* d = static_cast<remote_name_information*>(details);
  // The value is asked for just when the caller wants it, because it can be large. Item 11 is read
  // under the same condition.
  const int32_t want = d && d->want_value ? 1 : 0;
  link_->OpenRequest(code::GetNameInformation, 0);
  send_string(name);
  link_->AppendPacketData(link_integer, &want);
  if (!call()) return no_memory;
  const int result = link_->GetIntegerData(0);
  if (result != 0 || !d) return result;
  // Items 1 to 9 are the nine numbers, item 10 is the text and item 11 the value. With a nonzero
  // result the caller's structure is left untouched.
  for (int i = 0; i < 9; ++i) d->values[i] = link_->GetIntegerData(i + 1);
  const char* s = link_->GetCStringData(10);
  d->text.assign(s ? s : "");
  if (d->text.size() > text_max) d->text.resize(text_max);
  // This pointer leads into the receive buffer, so the caller must use or copy the value before
  // the next request, while `text` is a copy and stays valid.
  d->value = want ? link_->GetWSEntryData(11) : nullptr;
  return 0;
}

int APLTaskRemote::MakePackagedWS(const char* path) { KOVA_NAME_INT(MakePackagedWS, path) }

#undef KOVA_PLAIN_INT
#undef KOVA_ENTRY_INT
#undef KOVA_NAME_INT
#undef KOVA_TWO_NAMES

}  // namespace kova
