// Auxiliary processors and shared variables (see the header).
#include "processors/processors.h"

#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/apl_exports.h"
#include "core/errors.h"
#include "core/primitives.h"
#include "core/supervisor.h"
#include "host/charset.h"
#include "host/library_loader.h"
#include "host/settings.h"
#include "marshal/marshal.h"

namespace kova {

namespace {

// The err:: names and the plain numbers here form one set of return codes, in which 0 means
// success. The offer and retract functions don't use them: they give a coupling, 0 or 2.
constexpr int code_ws_full = err::ws_full;
constexpr int code_domain = err::domain;
constexpr int code_length = err::length;
constexpr int code_nonce = err::nonce;
constexpr int code_value = err::value;
constexpr int code_no_entry = 44;  // the library has no entry point
constexpr int code_device = 68;
constexpr int code_no_library = 88;
constexpr uint32_t reserve = KOVA_PROCESSOR_READ_RESERVE;
constexpr uint32_t max_device = 99;

// Rounds up to a multiple of four, so 19 becomes 20 and 20 stays 20. Image lengths are kept in
// this form.
uint32_t round4(uint32_t n) { return (n + 3) & ~3u; }

// The table lives in the interpreter's context and closes its processors
// when the interpreter ends.
// (Its workspace is gone by then: the processors are closed without one.)
struct ap_layer final : layer_state {
  ap_table table;
  ~ap_layer() override {
    for (apstruct& e : table.entries)
      if (e.number != 0) {
        // A processor 3 share that has not named its library yet has a number but no entry point,
        // so there is nothing to call.
        if (e.entry) e.entry(KOVA_AP_CLOSE, nullptr, 0, e.state, nullptr, 0, e.number, apl_exports());
        free_ap(e);
      }
  }
};

// An error of -1 says that the message buffer holds the text. Other values are host error numbers,
// which are turned into text only when the message is asked for.
void fail(ap_table& t, const char* text) {
  t.error = -1;
  std::snprintf(t.message, sizeof t.message, "%s", text);
}

// A call of an entry's processor.
int32_t call(const apstruct& e, int32_t operation, void* data, uint32_t capacity, int32_t extra, uint32_t number,
             ws* w) {
  // The number is passed separately because an entry being opened does not carry its own yet:
  // e.number is filled in only after KOVA_AP_OPEN has succeeded.
  return e.entry(operation, data, capacity, e.state, w, extra, number, apl_exports());
}

// Number 0 marks a free slot, so a slot stays available until its number is stored, even while a
// library is being loaded into it.
int first_free(const ap_table& t) {
  for (int i = 0; i < aps::table_size; ++i)
    if (t.entries[i].number == 0) return i;
  return -1;
}

// Shared-variable handles live in the same table, so this range test is what tells devices from
// shares. Handles too big for int32_t turn negative when cast and fail it as well.
bool is_device(int32_t number) { return number >= 1 && number <= static_cast<int32_t>(max_device); }

// The device a request names, or -1 with "invalid tie number".
int open_device(int32_t number, ap_table& t) {
  // The range test comes before the lookup, so a device request can't reach an entry that belongs
  // to a shared variable.
  const int i = is_device(number) ? find_ap(static_cast<uint32_t>(number), t) : -1;
  if (i < 0) fail(t, "invalid tie number");
  return i;
}

// A character vector of at most `maximum` characters as a NUL-ended
// library name in the display font: 0, 12 or 20.
int library_name(const uint8_t* value, uint32_t maximum, bool allow_empty, std::string& name) {
  // The halfword at offset 10 holds four times the rank, so 4 means a vector: its length is then
  // at offset 12 and its characters start at 16.
  if (value[8] != ty::character || rd16(value + 10) != 4) return code_domain;
  const uint32_t n = rd32(value + 12);
  if (n > maximum || (n == 0 && !allow_empty)) return code_length;
  name.clear();
  for (uint32_t i = 0; i < n; ++i) name.push_back(static_cast<char>(fontout(value[16 + i])));
  return 0;
}

// The text of a host error number, internal characters.
std::string error_number_text(int32_t error) {
  const char* text = error == 0 ? "No error message available" : std::strerror(error);
  std::string s;
  // Cut to 255 characters and converted from the host's character set, one byte at a time.
  for (const char* c = text; *c && s.size() < 255; ++c) s.push_back(static_cast<char>(fontin(static_cast<uint8_t>(*c))));
  return s;
}

// A character array image of `rows` rows of `columns` (rank 1 when
// `vector`) at `result`.
uint8_t* char_result(uint8_t* result, bool vector, uint32_t rows, uint32_t columns) {
  const uint32_t n = rows * columns;
  const uint32_t rank = vector ? 1 : 2;
  // The header takes 12 bytes plus 4 for each dimension. A vector of 3 characters needs 12 + 4 + 3
  // = 19 bytes, rounded to 20; the memset below also clears the padding byte.
  const uint32_t length = round4(12 + 4 * rank + n);
  std::memset(result, 0, length);
  wr32(result + 4, length);
  result[8] = ty::character;
  wr16(result + 10, static_cast<uint16_t>(4 * rank));
  if (vector) {
    wr32(result + 12, columns);
  } else {
    wr32(result + 12, rows);
    wr32(result + 16, columns);
  }
  // Points at the first character, offset 16 for a vector and 20 for a matrix. The caller fills in
  // the characters.
  return result + 12 + 4 * rank;
}

// --- The common list of processor 800 --------------------------------------------------

struct common_var {
  std::string name;
  uint32_t offers = 0;
  std::vector<uint8_t> value;  // the image; empty before the first assignment
  uint32_t handle = 0;
};

// Shared by every interpreter of the program without a lock: interpreters
// switch only at yield points, and nothing here yields.
std::list<common_var>& common_list() {
  static std::list<common_var> list;
  return list;
}

// This counter is separate from the table's next_handle, so the same number can occur in both. The
// processor number decides where a handle is looked up, and every shared-variable function tests
// it first.
uint32_t& common_handles() {
  static uint32_t next = 1;
  return next;
}

common_var* common_node(uint32_t handle) {
  for (common_var& v : common_list())
    if (v.handle == handle) return &v;
  return nullptr;
}

// --- The supervisor's shared-variable layer ----------------------------------------------

struct processor_service final : shared_variable_service {
  // A refused offer is not an error here: the result is 0 either way, and the refusal shows as a
  // coupling of 0.
  int offer(uint32_t processor, const char* name, uint32_t* handle, int32_t* coupling, ws* w) override {
    *coupling = svar_offer(processor, handle, name, w);
    return 0;
  }
  int retract(uint32_t processor, uint32_t handle, int32_t* coupling, ws* w) override {
    *coupling = svar_retract(processor, handle, w);
    return 0;
  }
  int referenced(uint32_t processor, uint32_t handle, uint8_t* holder, uint32_t room, uint32_t* length,
                 ws* w) override {
    return svar_referenced(processor, handle, holder, room, length, w);
  }
  int specified(uint32_t processor, uint32_t handle, const uint8_t* value, uint32_t length, ws* w) override {
    return svar_specified(processor, handle, value, length, w);
  }
};

}  // namespace

// --- The table ----------------------------------------------------------------------------

ap_table& get_task_aps(ws* w) {
  // The table is made on first use and then belongs to the interpreter's context, so each context
  // has its own devices, shares and last error.
  std::unique_ptr<layer_state>& slot = context_of(w).processors;
  if (!slot) slot = std::make_unique<ap_layer>();
  return static_cast<ap_layer&>(*slot).table;
}

int find_ap(uint32_t number, const ap_table& table) {
  // Without this test, 0 would match the first free slot and pass it off as an open processor.
  if (number == 0) return -1;
  for (int i = 0; i < aps::table_size; ++i)
    if (table.entries[i].number == number) return i;
  return -1;
}

void unload_all_aps(ws* w) {
  // Leaves early so that get_task_aps does not create a table merely to empty it.
  if (!context_of(w).processors) return;
  ap_table& t = get_task_aps(w);
  t.error = 0;
  for (apstruct& e : t.entries)
    if (e.number != 0) {
      if (e.entry) call(e, KOVA_AP_CLOSE, nullptr, 0, 0, e.number, w);
      // Resetting the entry also clears its number, so ap_layer's destructor will not close the
      // same processor a second time.
      free_ap(e);
    }
}

// Fills the name, state, library and entry point but not the number, which is the caller's to set.
// On failure the entry is reset completely, including any number it had.
int load_ap(const char* name, apstruct& entry, ap_table& table) {
  entry.name = nullptr;
  entry.entry = nullptr;
  entry.library = nullptr;
  entry.state = nullptr;
  const size_t n = std::strlen(name);
  entry.name = new (std::nothrow) char[n + 1];
  // The trailing parentheses zero the block, so a processor starts with a cleared state.
  entry.state = new (std::nothrow) uint8_t[KOVA_PROCESSOR_STATE_SIZE]();
  if (entry.name == nullptr || entry.state == nullptr) {
    fail(table, "out of system memory");
    // The entry may be half filled here. The pointers were nulled at the top, so free_ap deletes
    // only what was allocated in this call.
    free_ap(entry);
    return code_device;
  }
  std::memcpy(entry.name, name, n + 1);
  entry.library = host_load_library(name);
  if (entry.library == nullptr) {
    free_ap(entry);
    return code_no_library;
  }
  entry.entry = reinterpret_cast<kova_processor_fn>(host_find_routine(entry.library, KOVA_PROCESSOR_ENTRY));
  if (entry.entry == nullptr) {
    free_ap(entry);
    return code_no_entry;
  }
  return 0;
}

// Releases what load_ap acquired without telling the processor. A caller that has opened it must
// send KOVA_AP_CLOSE first, since the state and the library are gone afterwards. Assigning a blank
// apstruct sets the number to 0, which frees the slot.
void free_ap(apstruct& entry) {
  delete[] entry.name;
  delete[] entry.state;
  host_unload_library(entry.library);
  entry = apstruct{};
}

// --- Devices ------------------------------------------------------------------------------

int w1000_ap(int32_t operation, int32_t number, int32_t, const uint8_t* value, ws* w) {
  ap_table& t = get_task_aps(w);
  switch (operation) {
    case KOVA_AP_OPEN: {
      if (!is_device(number)) {
        fail(t, "invalid tie number");
        return code_device;
      }
      // One table serves all of the interpreter's devices, so a tie number has to be closed before
      // it can be opened again.
      if (find_ap(static_cast<uint32_t>(number), t) >= 0) {
        fail(t, "duplicate tie number");
        return code_device;
      }
      const int i = first_free(t);
      if (i < 0) {
        fail(t, "number of processors limit exceeded");
        return code_device;
      }
      std::string name;
      if (const int code = library_name(value, aps::max_device_name, true, name)) return code;
      apstruct& e = t.entries[i];
      if (const int code = load_ap(name.c_str(), e, t)) return code;
      // The processor gets the whole array image that named its library, not just the characters.
      // Any answer but 0 undoes the load and is returned unchanged.
      const int32_t answer = call(e, KOVA_AP_OPEN, const_cast<uint8_t*>(value), 0, 0, static_cast<uint32_t>(number), w);
      if (answer != 0) {
        fail(t, "processor initialisation error");
        free_ap(e);
        return answer;
      }
      // Storing the number is what takes the slot, so it waits until nothing can fail any more.
      e.number = static_cast<uint32_t>(number);
      t.error = 0;
      return 0;
    }
    case KOVA_AP_CLOSE: {
      const int i = open_device(number, t);
      if (i < 0) return code_device;
      // The answer is ignored: the slot is released whatever the processor says about closing.
      call(t.entries[i], KOVA_AP_CLOSE, nullptr, 0, 0, static_cast<uint32_t>(number), w);
      free_ap(t.entries[i]);
      t.error = 0;
      return 0;
    }
    case KOVA_AP_WRITE: {
      const int i = open_device(number, t);
      if (i < 0) return code_device;
      t.error = 0;
      return call(t.entries[i], KOVA_AP_WRITE, const_cast<uint8_t*>(value), 0, 0, static_cast<uint32_t>(number), w);
    }
    default: return code_nonce;
  }
}

int r1000_ap(int32_t operation, int32_t number, int32_t, uint8_t* result, uint32_t capacity, int32_t extra,
             ws* w) {
  ap_table& t = get_task_aps(w);
  switch (operation) {
    case 1:
    case 2: {
      std::string text;
      // The table's own messages are plain host text and go through fontin here; error_number_text
      // has already converted its result.
      if (t.error == -1) {
        for (const char* c = t.message; *c; ++c) text.push_back(static_cast<char>(fontin(static_cast<uint8_t>(*c))));
      } else {
        text = error_number_text(t.error);
      }
      const auto n = static_cast<uint32_t>(text.size());
      if (capacity <= 255 || capacity - reserve <= n) return code_ws_full;
      std::memcpy(char_result(result, true, 1, n), text.data(), n);
      return 0;
    }
    case 3: {
      const int i = open_device(number, t);
      if (i < 0) return code_device;
      if (capacity <= 255) return code_ws_full;
      const int32_t answer =
          call(t.entries[i], KOVA_AP_READ, result, capacity - reserve, extra, static_cast<uint32_t>(number), w);
      if (answer != 0) return answer;
      // The processor leaves the image length at offset 4. It is rounded up here, so a length of
      // 21 becomes 24.
      wr32(result + 4, round4(rd32(result + 4)));
      return 0;
    }
    case 4: {
      std::vector<int32_t> open;
      for (const apstruct& e : t.entries)
        if (is_device(static_cast<int32_t>(e.number))) open.push_back(static_cast<int32_t>(e.number));
      const auto count = static_cast<uint32_t>(open.size());
      if (capacity <= 255 || uint64_t{capacity - reserve} < uint64_t{4} * count + 1) return code_ws_full;
      wr32(result, 0);
      // A vector of integers: 16 bytes of header, then 4 for each device, so three devices give
      // 28.
      wr32(result + 4, 16 + 4 * count);
      // Clears the whole word at offset 8, so it has to come before the type and the rank, which
      // are written into that word.
      wr32(result + 8, 0);
      result[8] = ty::integer;
      wr16(result + 10, 4);
      wr32(result + 12, count);
      for (uint32_t k = 0; k < count; ++k) wri32(result + 16 + 4 * k, open[k]);
      return 0;
    }
    case 5: {
      std::vector<const char*> names;
      size_t columns = 0;
      // Collects only devices, as operation 4 does and in the same table order, so row k names the
      // library of the k-th number in that list.
      for (const apstruct& e : t.entries)
        if (is_device(static_cast<int32_t>(e.number))) {
          names.push_back(e.name);
          columns = std::max(columns, std::strlen(e.name));
        }
      const uint64_t rows = names.size();
      if (capacity <= 255 || rows * columns + 20 >= capacity - reserve) return code_ws_full;
      uint8_t* p = char_result(result, false, static_cast<uint32_t>(rows), static_cast<uint32_t>(columns));
      for (const char* name : names) {
        const size_t n = std::strlen(name);
        // Rows are as wide as the longest name and shorter names are filled with blanks (32):
        // beside "abcd", "ab" gets two. Each character passes through fontin, since library_name
        // stored it through fontout.
        for (size_t c = 0; c < columns; ++c) *p++ = c < n ? fontin(static_cast<uint8_t>(name[c])) : 32;
      }
      return 0;
    }
    default: return code_nonce;
  }
}

// --- Shared variables --------------------------------------------------------------------

int svar_offer(uint32_t processor, uint32_t* handle, const char* name, ws* w) {
  if (processor == aps::common_processor) return common_svar_offer(handle, name);
  ap_table& t = get_task_aps(w);
  *handle = t.next_handle++;
  // The counter can fall below first_handle by wrapping round, and then it starts again from
  // there.
  if (t.next_handle < aps::first_handle) t.next_handle = aps::first_handle;  // never a device number
  // These processors have no library to load. The caller still gets a fresh handle, but the
  // coupling is 0 and no slot is taken.
  if (processor != 3 && processor < 100) return 0;
  const int i = first_free(t);
  if (i < 0) return 0;
  apstruct& e = t.entries[i];
  if (processor == 3) {
    // Processor 3 is coupled before any library is known. The null name marks that state: the
    // first assignment supplies the library, and a reference before then is answered with
    // code_nonce.
    e = apstruct{};
    e.number = *handle;
    return 2;
  }
  // Processor 124, for example, is tried first as "ap124" and then as ap124.so under the
  // processors path. A failed load_ap leaves the entry blank, so the second try can use the same
  // slot.
  const std::string short_name = "ap" + std::to_string(processor);
  if (load_ap(short_name.c_str(), e, t) != 0) {
    const std::string path = get_apl_path("processors", "") + short_name + ".so";
    if (load_ap(path.c_str(), e, t) != 0) return 0;
  }
  // The processor receives the variable's name as its data here, whereas a device receives the
  // image naming its library and processor 3 receives nothing.
  if (call(e, KOVA_AP_OPEN, const_cast<char*>(name), 0, 0, *handle, w) != 0) {
    fail(t, "processor initialisation error");
    free_ap(e);
    return 0;
  }
  e.number = *handle;
  return 2;
}

int svar_specified(uint32_t processor, uint32_t handle, const uint8_t* value, uint32_t length, ws* w) {
  if (processor == aps::common_processor) return common_svar_specified(handle, value, length);
  ap_table& t = get_task_aps(w);
  const int i = find_ap(handle, t);
  if (i < 0) return code_value;
  apstruct& e = t.entries[i];
  // A name is present once a library has been loaded, so from then on each assignment goes
  // straight to the processor as a write.
  if (e.name != nullptr) return call(e, KOVA_AP_WRITE, const_cast<uint8_t*>(value), 0, 0, handle, w);
  // Processor 3's first value names its library.
  std::string name;
  if (const int code = library_name(value, aps::max_library_name, false, name)) return code;
  if (const int code = load_ap(name.c_str(), e, t)) {
    // load_ap has just reset the entry, number included. Without this line the share would be lost
    // and its slot given away; with it, the next assignment can name another library.
    e.number = handle;  // the share stays, still without its library
    return code;
  }
  e.number = handle;
  return call(e, KOVA_AP_OPEN, nullptr, 0, 0, handle, w);
}

int svar_referenced(uint32_t processor, uint32_t handle, uint8_t* result, uint32_t capacity, uint32_t* length,
                    ws* w) {
  if (processor == aps::common_processor) return common_svar_referenced(handle, result, capacity, length);
  ap_table& t = get_task_aps(w);
  const int i = find_ap(handle, t);
  if (i < 0) return code_value;
  const apstruct& e = t.entries[i];
  if (e.name == nullptr) return code_nonce;
  if (capacity <= 255) return code_ws_full;
  const int32_t answer = call(e, KOVA_AP_READ, result, capacity - reserve, 0, handle, w);
  // The length is taken from the image only after a good answer; on an error the caller's length
  // is left alone.
  if (answer != 0) return answer;
  *length = round4(rd32(result + 4));
  wr32(result + 4, *length);
  return 0;
}

// The coupling returned is 2 in every case, even for a handle that is not found.
int svar_retract(uint32_t processor, uint32_t handle, ws* w) {
  if (processor == aps::common_processor) return common_svar_retract(handle);
  ap_table& t = get_task_aps(w);
  const int i = find_ap(handle, t);
  if (i < 0) return 2;
  apstruct& e = t.entries[i];
  // A processor 3 share without a library has nothing to close and only gives up its slot.
  if (e.name != nullptr && e.entry != nullptr) call(e, KOVA_AP_CLOSE, nullptr, 0, 0, handle, w);
  free_ap(e);
  return 2;
}

int common_svar_offer(uint32_t* handle, const char* name) {
  try {
    // Offers meet by name alone. The second offer of a name gets the handle of the first and
    // raises the count to 2, and the variable lasts until both have been retracted.
    for (common_var& v : common_list())
      if (v.name == name) {
        ++v.offers;
        *handle = v.handle;
        return 2;
      }
    common_var v;
    v.name = name;
    v.offers = 1;
    v.handle = common_handles()++;
    *handle = v.handle;
    common_list().push_front(std::move(v));
    return 2;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int common_svar_specified(uint32_t handle, const uint8_t* value, uint32_t length) {
  common_var* v = common_node(handle);
  // The fixed part of an image, up to the rank halfword at offset 10, takes 12 bytes, so anything
  // shorter can't be a value.
  if (v == nullptr || length < 12) return code_device;
  try {
    // The copy is finished before it replaces the old value, so running out of memory leaves the
    // variable as it was. The changes below touch the copy and not the caller's image.
    std::vector<uint8_t> copy(value, value + length);
    wr32(copy.data(), 0);
    clear_object_references(copy.data(), length);
    v->value = std::move(copy);
  } catch (const std::bad_alloc&) {
    return code_device;
  }
  return 0;
}

int common_svar_referenced(uint32_t handle, uint8_t* result, uint32_t capacity, uint32_t* length) {
  const common_var* v = common_node(handle);
  if (v == nullptr) return code_device;
  // An offered variable that nobody has assigned yet has an empty image, which is reported as a
  // value error.
  if (v->value.empty()) return code_value;
  const auto n = static_cast<uint32_t>(v->value.size());
  // The room must exceed the image: one of 100 bytes needs a capacity of at least 101.
  if (capacity <= n) return code_ws_full;
  std::memcpy(result, v->value.data(), n);
  *length = n;
  return 0;
}

int common_svar_retract(uint32_t handle) {
  std::list<common_var>& list = common_list();
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->handle == handle) {
      // The last retraction drops the variable together with its value, so a later offer of the
      // same name starts empty under a new handle. The loop must stop after the erase, because the
      // iterator is no longer valid.
      if (--it->offers == 0) list.erase(it);
      break;
    }
  return 2;
}

// Counts variables, not offers: a name offered twice counts once.
uint32_t common_svar_count() { return static_cast<uint32_t>(common_list().size()); }

// Only the service's address is handed over, so the object is static to outlive this call. It
// holds no data of its own; the state is in the interpreters' tables and the common list.
void install_processor_service() {
  static processor_service service;
  set_shared_variable_service(&service);
}

}  // namespace kova
