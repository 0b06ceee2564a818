// The front end's requests to the server task: each is served by the task's
// own operation and answered with one reply.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands/packaged_ws.h"
#include "core/symbol_table.h"
#include "session/front_end_access.h"
#include "host/charset.h"
#include "link/apl_task_server.h"
#include "link/link_codes.h"

namespace kova {

namespace code = link::code;

namespace {

// The error sent when the request itself is unusable: a bad handle, a list size out of range, or
// an array item that is null.
constexpr int domain_error = 12;
// Counts the terminating zero, so a text cut to fit holds at most 4095 bytes.
constexpr int text_buffer = 4096;
constexpr int stop_flags_max = 4096;
// The most a name list may take: width × count bytes past this is refused.
constexpr int64_t list_buffer_max = int64_t{1} << 31;
constexpr const char* too_large_text = "Array is to large to pass to front-end";
// The export's converters write a message of up to 256 bytes.
constexpr size_t export_message_size = 256;

// What a reply holds of a text the peer gave: never null.
const char* text_or_empty(const char* s) { return s ? s : ""; }

// Lets a unique_ptr release with free() a block that must not go through delete.
struct freed {
  void operator()(char* p) const { std::free(p); }
};

}  // namespace

// Checks a handle from the peer before it is used as an offset into the workspace. Zero passes
// through as 0, and every refusal is -1; the 64-bit result keeps -1 apart from any 32-bit handle.
// A handle passes only when it falls on the first byte of an entry in use: if the table began at
// 1000 with 32-byte entries, 1032 could pass but 1040 could not.
int64_t APLTaskServer::entry_of_handle(uint32_t handle) const {
  if (handle == 0) return 0;
  const ws* w = workspace();
  if (!w) return -1;
  // Both factors are widened first, so a large symbol count cannot wrap the end of the table round
  // to a small offset.
  const uint64_t end = uint64_t{wsl::user_symtab} + uint64_t{w->sym_count} * sym::entry_size;
  if (handle < wsl::user_symtab || handle >= end || (handle - wsl::user_symtab) % sym::entry_size != 0) return -1;
  // Must follow the range check: this reads the workspace at the handle's offset.
  if (w->at(handle)[sym::f_length] == 0) return -1;  // a free entry
  return handle;
}

// Sends a reply holding the array `array` (an offset in the workspace, 0
// none) when it is not too long, else a null item.
void APLTaskServer::reply_array(uint32_t array) {
  // Opens the response and appends one item but does not finish it: the caller may append more and
  // must then call ReturnOK. Offset 0, a task without a workspace and an array over the limit all
  // end as the same null item, with no error code to tell them apart.
  ws* w = workspace();
  const uint8_t* a = array && w ? w->at(array) : nullptr;
  if (a && array_block_length(a) > link::max_array_bytes) a = nullptr;
  link_->OpenResponse(a ? static_cast<int>(array_block_length(a)) + 4096 : 0);
  link_->AppendPacketData(link_wsentry, a);
}

// Runs one request through serve and ends the response here, so the cases in serve only open and
// fill it. StartAPL and EndTask close theirs early, and for them the call at the end is a second
// one.
void APLTaskServer::DispatchFrontEnd(CSCommand* packet) {
  try {
    serve(packet);
  } catch (const unexpected_call&) {
    // An operation this kind of task does not have yet.
    link_->OpenResponse(0);
    // In serve the operations run before OpenResponse, apart from StartAPL and EndTask, so an
    // operation that throws has normally left no half-filled reply behind.
    link_->ReturnError(link::unknown_code_error);
  }
  link_->CloseResponse();
}

// Each case follows one order: read the request's items, run the task's operation, open the
// response, append the results, return OK or an error. A case must answer exactly once, so the
// lambdas that reply are used as the last step before returning.
void APLTaskServer::serve(CSCommand* packet) {
  APLLink& k = *link_;
  // Null while the task has no workspace; the cases that use it directly test it first.
  ws* w = workspace();
  auto ok = [&] {
    k.OpenResponse(0);
    k.ReturnOK();
  };
  // The values are worked out before the body runs, so an operation called in the argument list
  // has finished, or thrown, before the response is opened.
  auto reply_ints = [&](std::initializer_list<int32_t> values) {
    k.OpenResponse(0);
    for (const int32_t& v : values) k.AppendPacketData(link_integer, &v);
    k.ReturnOK();
  };
  auto reply_text = [&](const char* s) {
    s = text_or_empty(s);
    // The response is sized from the text, with 4096 bytes to spare for the rest of the packet.
    k.OpenResponse(static_cast<int>(std::strlen(s)) + 4096);
    k.AppendPacketData(link_string, s);
    k.ReturnOK();
  };
  auto refuse = [&](int error) {
    k.OpenResponse(0);
    k.ReturnError(error);
  };
  // The entry of the handle item `i`; -1 (refused already) when it is none.
  auto entry = [&](int i) -> int64_t {
    // Handle 0 is let through as entry 0. On -1 the error reply has been made already, so the
    // caller must return without replying again.
    const int64_t e = entry_of_handle(k.GetHandleData(i));
    if (e < 0) refuse(domain_error);
    return e;
  };
  // Never null, which matters because most cases build a std::string from it, and that is
  // undefined for a null pointer.
  auto name = [&](int i) { return text_or_empty(k.GetCStringData(i)); };

  switch (packet->command) {
    case code::AllocateTaskMemory:
      AllocateTaskMemory(k.GetDoubleData(0));
      return ok();
    case code::GetTaskSize: {
      const double size = GetTaskSize();
      k.OpenResponse(0);
      k.AppendPacketData(link_double, &size);
      return k.ReturnOK();
    }
    case code::StartAPL: {
      // Copied out of the request because it is used after the response has been closed.
      const std::string workspace_name = name(0);
      // The second item is optional; a request without it means false.
      local_server_ = k.ItemCount() > 1 && k.GetIntegerData(1) != 0;
      ok();
      // The peer gets its answer before StartAPL runs, so the reply says only that the request was
      // accepted, not how the start went.
      k.CloseResponse();
      StartAPL(workspace_name);
      return;
    }
    case code::EndTask:
      ok();
      // Closed before the task is ended, so that the peer still receives the OK.
      k.CloseResponse();
      EndAPLTask();
      return;
    case code::InputLine: return ok();
    case code::WSNotEmpty: return reply_ints({WSNotEmpty() ? 1 : 0});
    // Narrowed to a signed 16-bit value and widened again: 0xFFFF goes out as -1.
    case code::GetWSState: return reply_ints({static_cast<int16_t>(GetWSState())});
    case code::GetQuadPW: return reply_ints({GetQuadPW()});
    case code::SetQuadPW:
      SetQuadPW(k.GetIntegerData(0));
      return ok();
    case code::GetQuadIO: return reply_ints({GetQuadIO()});
    case code::GetTimeFormat: {
      const char* f = GetTimeFormat();
      uint16_t word = 0;
      // Packs the first two characters into one word. The length counts the terminator, so a
      // one-character text gives that character and a zero, and nothing is read past the end. On a
      // little-endian machine "24" (bytes 0x32, 0x34) becomes 0x3432, or 13362; a null format
      // gives 0.
      if (f) std::memcpy(&word, f, std::min<size_t>(2, std::strlen(f) + 1));
      return reply_ints({word});
    }
    case code::CountNames: {
      int second = 0;
      const int n = CountNames(k.GetIntegerData(0), &second);
      return reply_ints({n, second});
    }
    case code::ListNames: {
      const int kind = k.GetIntegerData(0), width = k.GetIntegerData(1), count = k.GetIntegerData(2);
      // Multiplied in 64 bits: 65536 by 65536 would come out as 0 in 32 bits and pass the checks
      // below.
      const int64_t bytes = int64_t{width} * int64_t{count};
      // Negative sizes are tested as well as the product, since two negative factors give a
      // positive one. The last test leaves room for the reply's 4096 spare bytes within the
      // largest payload.
      if (width < 0 || count < 0 || bytes >= list_buffer_max || bytes + 4096 > int64_t(link::max_payload))
        return refuse(domain_error);
      // One byte more than ListNames is told of, kept for the terminator. With width 80 and count
      // 100 it is given 8000 bytes of a buffer of 8001.
      std::vector<char> buffer(static_cast<size_t>(bytes) + 1, 0);
      ListNames(kind, buffer.data(), static_cast<int>(bytes), width, count);
      buffer[static_cast<size_t>(bytes)] = 0;
      return reply_text(buffer.data());
    }
    case code::GetObject: {
      const std::string n = name(0);
      const int option = k.ItemCount() < 2 ? 0 : k.GetIntegerData(1);
      char* data = nullptr;
      int length = 0;
      uint16_t time[8] = {};
      const int result = GetObject(n.c_str(), option, &data, &length, time);
      int32_t ms = 0, date = 0;
      // Without data the reply keeps its four items: the operation's result as it came, an empty
      // text, and zeros for time and date.
      if (result == -1 || !data || length <= 0) {
        data = nullptr;
        length = 0;
      } else {
        // Milliseconds since midnight: 13, 5, 9 and 250 in time[4] to time[7] give 47109 seconds
        // and so 47109250.
        ms = ((time[4] * 60 + time[5]) * 60 + time[6]) * 1000 + time[7];
        // Month, day and two-digit year in one number; time[2] is not used. With time[0] 2031,
        // time[1] 7 and time[3] 4 the result is 70431.
        date = time[1] * 10000 + time[3] * 100 + time[0] % 100;
      }
      // Copied by length, so the data itself need not end in a zero; the string supplies one.
      std::string text(data ? data : "", static_cast<size_t>(length));
      k.OpenResponse(length + 4096);
      k.AppendPacketData(link_integer, &result);
      k.AppendPacketData(link_string, text.c_str());
      k.AppendPacketData(link_integer, &ms);
      k.AppendPacketData(link_integer, &date);
      return k.ReturnOK();
    }
    case code::PutObject: {
      const std::string n = name(0), text = name(2);
      const int option = k.GetIntegerData(1);
      int second = 0;
      // PutObject takes a pointer to writable characters, so it gets a copy of its own. The copy
      // leaves out the string's terminator, which is added next.
      std::vector<char> t(text.begin(), text.end());
      t.push_back(0);
      const int r = PutObject(n.c_str(), option, &second, t.data());
      return reply_ints({r, second});
    }
    case code::CountSymbols: return reply_ints({CountSymbols()});
    case code::OpenSymbolTable:
      OpenSymbolTable();
      return ok();
    case code::CloseSymbolTable:
      CloseSymbolTable();
      return ok();
    case code::GetNextSymbol:
    case code::FindSymbol: {
      uint32_t e;
      if (packet->command == code::GetNextSymbol) {
        // Takes no position from the request: the place in the walk is kept by the task from one
        // request to the next.
        e = GetNextSymbol();
      } else {
        const char* s = name(0);
        e = FindSymbol(reinterpret_cast<const uint8_t*>(s), std::strlen(s));
      }
      k.OpenResponse(0);
      // The entry's offset goes out as a handle; when the peer sends it back, entry_of_handle
      // checks it afresh, as the entry may have been freed meanwhile.
      k.AppendPacketData(link_handle, &e);
      return k.ReturnOK();
    }
    case code::GetSymbolName: {
      const int64_t e = entry(0);
      if (e < 0) return;
      std::vector<uint8_t> n;
      GetSymbolName(static_cast<symbol_ref>(e), n);
      // Cut to 4095 bytes so that the zero added next makes 4096 at most.
      if (n.size() > text_buffer - 1) n.resize(text_buffer - 1);
      n.push_back(0);
      return reply_text(reinterpret_cast<const char*>(n.data()));
    }
    case code::GetSymbolType:
    case code::GetFunctionFlags:
    case code::CanChartSymbol:
    case code::CanEditSymbol:
    case code::GetSymbolTypeRank: {
      const int64_t e = entry(0);
      if (e < 0) return;
      const auto s = static_cast<symbol_ref>(e);
      int32_t v = 0;
      switch (packet->command) {
        case code::GetSymbolType: v = GetSymbolType(s); break;
        case code::GetFunctionFlags: v = GetFunctionFlags(s); break;
        case code::CanChartSymbol: v = CanChartSymbol(s) ? 1 : 0; break;
        case code::CanEditSymbol: v = CanEditSymbol(s) ? 1 : 0; break;
        // Only GetSymbolTypeRank is left to reach this, as the outer labels admit just these five
        // codes. A code added there needs its own case here.
        default: v = static_cast<int32_t>(GetSymbolTypeRank(s)); break;
      }
      return reply_ints({v});
    }
    case code::CheckQuadLXDefined: return reply_ints({CheckQuadLXDefined() ? 1 : 0});
    case code::GetQuadMountWidth: return reply_ints({GetQuadMountWidth()});
    case code::GetQuadMount: {
      const int width = std::clamp(GetQuadMountWidth(), 0, 4096);
      // Ten fields of the given width and a terminator: width 30 gives 301 bytes. The clamp above
      // keeps the product from being negative or huge.
      std::vector<char> buffer(static_cast<size_t>(width) * 10 + 1, 0);
      GetQuadMount(buffer.data());
      buffer.back() = 0;
      return reply_text(buffer.data());
    }
    case code::SetQuadMount:
      SetQuadMount(name(0));
      return ok();
    case code::GetExternalFunctionDescriptor: {
      const int64_t e = entry(0);
      if (e < 0) return;
      char buffer[text_buffer] = {};
      const bool found = GetExternalFunctionDescriptor(static_cast<symbol_ref>(e), buffer, text_buffer);
      buffer[text_buffer - 1] = 0;
      k.OpenResponse(2 * text_buffer);
      // A null item means not found, which the peer can tell from a descriptor that is an empty
      // text.
      k.AppendPacketData(link_string, found ? buffer : nullptr);
      return k.ReturnOK();
    }
    case code::GetStopLines: {
      const std::string n = name(0);
      // The peer's size is held to the length of the local array, which is what GetStopLines may
      // fill.
      const int size = std::clamp(k.GetIntegerData(1), 0, stop_flags_max);
      bool flags[stop_flags_max] = {};
      const int r = GetStopLines(n.c_str(), flags, size);
      k.OpenResponse(4096 + 24 * stop_flags_max);
      if (r != 0) {
        // A failure is sent as a count of -1 with no lines after it; a function without stops
        // gives a count of 0.
        const int32_t none = -1;
        k.AppendPacketData(link_integer, &none);
        return k.ReturnOK();
      }
      std::vector<int32_t> lines;
      // The index is the line number, and index 0 is not reported. Flags set at 2 and 5 are sent
      // as 2, 2, 5: the count, then the lines.
      for (int i = 1; i < size; ++i)
        if (flags[i]) lines.push_back(i);
      const int32_t count = static_cast<int32_t>(lines.size());
      k.AppendPacketData(link_integer, &count);
      for (const int32_t& l : lines) k.AppendPacketData(link_integer, &l);
      return k.ReturnOK();
    }
    case code::SetStop: {
      const std::string n = name(0);
      return reply_ints({SetStop(n.c_str(), k.GetIntegerData(1), k.GetIntegerData(2) != 0)});
    }
    case code::IsSIDamaged: return reply_ints({IsSIDamaged() ? 1 : 0});
    case code::GetSI: {
      const std::string si = GetSI(k.GetIntegerData(0), k.GetIntegerData(1) != 0, k.GetIntegerData(2) != 0);
      return reply_text(si.c_str());
    }
    case code::GetSymbolDisplay:
    case code::GetNameDisplay: {
      int c = 0;
      char* display;
      if (packet->command == code::GetSymbolDisplay) {
        const int64_t e = entry(0);
        if (e < 0) return;
        display = GetSymbolDisplay(static_cast<symbol_ref>(e), &c);
      } else {
        const std::string n = name(0);
        display = GetNameDisplay(n.c_str(), &c);
      }
      // Takes ownership of the display whichever operation made it; it stays alive until the reply
      // has been filled from it.
      std::unique_ptr<char, freed> held(display);
      const auto* a = reinterpret_cast<const uint8_t*>(display);
      if (a && array_block_length(a) > link::max_array_bytes) {
        // An array too long for the link is freed at once and reported as error 104, the code
        // GetArrayExport also gives for this.
        held.reset();
        a = nullptr;
        c = 104;
      }
      k.OpenResponse(a ? static_cast<int>(array_block_length(a)) + 4096 : 0);
      // The operation's code counts only when there is no array; with one, the result is 0.
      const int32_t result = a ? 0 : c;
      k.AppendPacketData(link_integer, &result);
      k.AppendPacketData(link_wsentry, a);
      return k.ReturnOK();
    }
    case code::GetSymbolWSEntry:
    case code::GetClassMemberList: {
      const int64_t e = entry(0);
      if (e < 0) return;
      const auto s = static_cast<symbol_ref>(e);
      reply_array(packet->command == code::GetSymbolWSEntry ? GetSymbolWSEntry(s) : GetClassMemberList(s));
      return k.ReturnOK();
    }
    case code::GetNameWSEntry: {
      const std::string n = name(0);
      reply_array(GetNameWSEntry(n.c_str()));
      return k.ReturnOK();
    }
    case code::GetNamedInstanceProperty: {
      const std::string n = name(0);
      reply_array(GetNamedInstanceProperty(n.c_str(), k.GetIntegerData(1)));
      return k.ReturnOK();
    }
    case code::GetNamedClassProperty: {
      const std::string c = name(0), m = name(1);
      char out = 0;
      const array_ref a = GetNamedClassProperty(c.c_str(), m.c_str(), &out);
      reply_array(a);
      // Goes through an unsigned byte, so that 0x80 and above are sent as 128 to 255 and not as
      // negative numbers.
      const int32_t byte = static_cast<uint8_t>(out);
      k.AppendPacketData(link_integer, &byte);
      return k.ReturnOK();
    }
    case code::EndFullScreenEdit:
      request_result_ = k.GetIntegerData(0);
      return ok();
    case code::MakePackagedWS: {
      const std::string path = name(0);
      // Without a workspace nothing is written and the answer is 3.
      return reply_ints({w ? make_packaged_ws(path, w) : 3});
    }
    case code::AssignVariable: {
      // The value is copied into the workspace by the operation, from the
      // array the link has checked as a workspace object.
      const std::string n = name(0);
      const uint8_t* value = k.GetWSEntryData(1);
      const int option = k.GetIntegerData(2);
      if (!value) return refuse(domain_error);
      return reply_ints({AssignVariable(value, n.c_str(), option)});
    }
    case code::GetVariablePropertiesText: {
      const std::string n = name(0);
      char *a = nullptr, *b = nullptr, *c = nullptr;
      const int found = GetVariablePropertiesText(n.c_str(), &a, &b, &c, k.GetIntegerData(1) == 1);
      const size_t size = 4096 + (a ? std::strlen(a) : 0) + (b ? std::strlen(b) : 0) + (c ? std::strlen(c) : 0);
      k.OpenResponse(static_cast<int>(std::min<size_t>(size, link::max_payload)));
      const int32_t f = found;
      k.AppendPacketData(link_integer, &f);
      // The three texts follow only when the result is 1, so the reply has either one item or
      // four.
      if (found == 1) {
        k.AppendPacketData(link_string, text_or_empty(a));
        k.AppendPacketData(link_string, text_or_empty(b));
        k.AppendPacketData(link_string, text_or_empty(c));
      }
      // Freed whatever the result was, since delete[] does nothing on a null pointer.
      delete[] a;
      delete[] b;
      delete[] c;
      return k.ReturnOK();
    }
    case code::CreateEmptyClass: {
      const std::string a = name(0), b = name(1);
      return reply_ints({CreateEmptyClass(a.c_str(), b.c_str())});
    }
    case code::GetMemberDetails: {
      const std::string n = name(0);
      // Only the low byte is sent, so -1 would arrive as 255.
      return reply_ints({GetMemberDetails(n.c_str()) & 0xff});
    }
    case code::SetMemberDetails: {
      const std::string n = name(0);
      return reply_ints({SetMemberDetails(n.c_str(), static_cast<unsigned char>(k.GetIntegerData(1)))});
    }
    case code::ReparentClass: {
      const std::string a = name(0), b = name(1);
      return reply_ints({ReparentClass(a.c_str(), b.c_str())});
    }
    case code::EraseNamedMember: {
      const std::string a = name(0), b = name(1);
      return reply_ints({EraseNamedMember(a.c_str(), b.c_str())});
    }
    case code::GetObjectClassName: {
      char buffer[text_buffer] = {};
      const int32_t r = GetObjectClassName(k.GetIntegerData(0), buffer);
      buffer[text_buffer - 1] = 0;
      k.OpenResponse(2 * text_buffer);
      k.AppendPacketData(link_integer, &r);
      k.AppendPacketData(link_string, buffer);
      return k.ReturnOK();
    }
    case code::GetFixTime: {
      const std::string n = name(0);
      int date = 0, time = 0;
      const int r = GetFixTime(n.c_str(), &date, &time);
      return reply_ints({r, date, time});
    }
    case code::GetArrayExport: {
      const int format = k.GetIntegerData(0);
      const uint8_t* array = k.GetWSEntryData(1);
      if (!array) return refuse(domain_error);
      // The caller's options text is not sent: the export starts from an
      // empty one, and what it writes there goes back.
      char options[export_message_size] = {};
      char* data = nullptr;
      unsigned int length = 0;
      int32_t r = GetArrayExport(array, format, &data, &length, options);
      // An export that worked but is too long is turned into error 104 with its own message; one
      // that failed keeps the code and message it came with. Either way the data is dropped.
      if (r != 0 || length > link::max_array_bytes) {
        if (r == 0) {
          r = 104;
          std::snprintf(options, sizeof options, "%s", too_large_text);
        }
        std::free(data);
        data = nullptr;
        length = 0;
      }
      options[sizeof options - 1] = 0;
      k.OpenResponse(static_cast<int>(length) + 4096);
      k.AppendPacketData(link_integer, &r);
      k.AppendPacketData(link_string, options);
      // Missing data goes as a null pointer with length 1, while an export that is present but
      // empty goes with length 0.
      k.AppendPacketBlob(data, data ? length : 1);
      std::free(data);
      return k.ReturnOK();
    }
    case code::GetNameInformation: {
      const std::string n = name(0);
      const bool want_value = k.GetIntegerData(1) == 1;
      name_information info;
      const int32_t r = GetNameInformation(n.c_str(), &info);
      // On failure the reply is this one integer, without the other values or the name.
      if (r != 0) return reply_ints({r});
      const uint8_t* value = want_value && info.value && w ? w->at(info.value) : nullptr;
      // An oversized value becomes a null item, and the rest of the information is still sent.
      if (value && array_block_length(value) > link::max_array_bytes) value = nullptr;
      const std::string text = info.display_name.substr(0, text_buffer - 1);
      k.OpenResponse(static_cast<int>((value ? array_block_length(value) : 0) + text.size()) + 4096);
      // The out values in the operation's order: kind, type, flags, the time
      // stamp's two words, the object, the access byte, then the two flags.
      const int32_t values[] = {r,
                                info.kind,
                                info.type,
                                info.flags,
                                static_cast<int32_t>(info.time),
                                static_cast<int32_t>(info.date),
                                static_cast<int32_t>(info.object),
                                info.access,
                                info.editable ? 1 : 0,
                                info.chartable ? 1 : 0};
      for (const int32_t& v : values) k.AppendPacketData(link_integer, &v);
      k.AppendPacketData(link_string, text.c_str());
      // Appended, even if null, just when the peer asked for it, so a successful reply has 12
      // items with the value and 11 without.
      if (want_value) k.AppendPacketData(link_wsentry, value);
      return k.ReturnOK();
    }
    default:
      // 1036 (attention) and codes this side does not serve.
      return refuse(link::unknown_code_error);
  }
}

}  // namespace kova
