// The host channel of logical unit 1000 (see the header).
#include "session/host_channel.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "core/errors.h"
#include "objects/objects.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/primitives.h"
#include "core/symbol_table.h"
#include "core/task_io.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "host/host_errors.h"
#include "host/terminal_codes.h"
#include "processors/processors.h"

namespace kova {

namespace {

// Components.
namespace cmp {
constexpr int32_t misc = 1;
constexpr int32_t menus = 2;
constexpr int32_t serial = 3;
constexpr int32_t clipboard = 4;
constexpr int32_t windows = 5;
constexpr int32_t text = 6;
constexpr int32_t error_text = 7;
constexpr int32_t function_keys = 8;
constexpr int32_t graphics = 13;
constexpr int32_t events = 15;
constexpr int32_t file_chooser = 16;
constexpr int32_t resources = 18;
constexpr int32_t memory = 19;
constexpr int32_t processors = 20;
constexpr int32_t properties = 21;
}  // namespace cmp

// Served in wr1000 ahead of the dispatch, so this one code of component 1 does not reach the host
// devices.
constexpr int32_t set_user_number = 23;  // write code of component 1
constexpr int32_t host_error_read = 25;  // read code of component 7
// Bytes that must stay free beyond the text itself. They cover the 16-byte header and the padding:
// with a space of 300, a text of 43 characters fits and one of 44 raises WS FULL.
constexpr uint32_t error_text_reserve = 256;

constexpr int32_t nonce = 24;
// Left in the code word when the task has no task_io to keep window objects.
constexpr int32_t no_object = 88;

// Components whose devices answer 24 to every request: the graphics and
// the file chooser, which have none.
bool nonce_device(int32_t component) { return component == cmp::graphics || component == cmp::file_chooser; }

// Turns a device's answer into the channel's: 0 leaves the request code as it was, and anything
// else overwrites it for the front end to raise. The request code is therefore gone after a
// refusal.
int answer(int device_code, int32_t& code) {
  if (device_code == 0) return hostch::ok;
  code = device_code;
  return hostch::failed;
}

// The sum is taken in 64 bits so that a length near the 32-bit limit does not wrap before it is
// rounded. 21 becomes 24, and 24 stays 24.
uint32_t round4(uint64_t n) { return static_cast<uint32_t>((n + 3) & ~uint64_t{3}); }

// The rank field holds four times the rank, which is the size in bytes of the shape that follows.
uint32_t rank_of(const uint8_t* v) { return sub_rank4(v) / 4; }
uint32_t dim(const uint8_t* v, uint32_t i) { return rd32(v + arr::shape + 4 * i); }
uint32_t last_length(const uint8_t* v) { return rank_of(v) == 0 ? 1 : dim(v, rank_of(v) - 1); }

// The steps the integer and character checks share: a scalar is one
// element (LENGTH ERROR when more are wanted); otherwise every axis but the
// last must have length 1 (DOMAIN ERROR) and the last `count` (LENGTH
// ERROR) unless `count` is negative. The number of elements.
uint32_t one_row_length(int32_t count, const uint8_t* v, ws* w) {
  // A scalar passes for a count of 0, 1 or any negative number, and is reported as one element in
  // each case.
  if (rank_of(v) == 0) {
    if (count > 1) lener(w);
    return 1;
  }
  // Written as i + 1 < rank because rank - 1 would wrap for an unsigned 0. A shape of 1 1 5 passes
  // here, while 2 5 is a DOMAIN ERROR.
  for (uint32_t i = 0; i + 1 < rank_of(v); ++i)
    if (dim(v, i) != 1) domner(w);
  // The sign is tested first, since a negative count cast to unsigned would be compared as a huge
  // length.
  if (count >= 0 && last_length(v) != static_cast<uint32_t>(count)) lener(w);
  return last_length(v);
}


}  // namespace

// Writes only the header: the caller has made sure of the space beforehand and puts the characters
// at result + 16. For 5 characters the total is 21 rounded up to 24, while the shape word keeps
// the exact 5.
uint32_t return_cv(uint32_t n, uint8_t* result) {
  const uint32_t length = round4(uint64_t{16} + n);
  result_header(result, ty::character, 1, length);
  wr32(result + 12, n);
  return length;
}

uint32_t check_chrvec(int32_t count, const uint8_t* value, const uint8_t** text, ws* w) {
  if (sub_type(value) != ty::character) domner(w);
  *text = sub_data(value);
  // The text pointer refers into the value itself, so it holds only as long as the value stays
  // where it is.
  return one_row_length(count, value, w);
}

// Integers are handed out in place, inside the value; booleans are unpacked into scratch_. A
// pointer to unpacked booleans lasts until the next call that converts some.
uint32_t task_host_channel::check_intvec(int32_t count, const uint8_t* value, const int32_t** ints, ws* w) {
  const uint8_t type = sub_type(value);
  if (type != ty::integer && type != ty::boolean) domner(w);
  *ints = reinterpret_cast<const int32_t*>(sub_data(value));
  if (type == ty::boolean) {
    // Converted first: one row of at most 120.
    const uint32_t n = one_row_length(-1, value, w);
    // Tested before the wanted count, so 121 booleans are a DOMAIN ERROR whatever length the
    // caller asked for.
    if (n > h1000::scratch_max) domner(w);
    scratch_.assign(n, 0);
    // Booleans are packed into 32-bit words with the first element in the highest bit. Element 33
    // is in the second word (offset 4), at bit 31 - 1 = 30.
    for (uint32_t i = 0; i < n; ++i) scratch_[i] = (rd32(sub_data(value) + 4 * (i / 32)) >> (31 - i % 32)) & 1;
    *ints = scratch_.data();
  }
  // For booleans this is a second pass over the shape: the first only found how many to convert,
  // and this one holds them to the caller's count.
  return one_row_length(count, value, w);
}

// --- Reads -----------------------------------------------------------------------------------

int task_host_channel::rd1000(int32_t component, int32_t& code, int32_t a, int32_t b, uint8_t* result,
                              uint32_t space, ws* w) {
  // Asked before the switch, because these components must leave 24 in the code word, whereas the
  // default case raises NONCE ERROR on the spot.
  if (nonce_device(component)) return answer(nonce, code);
  switch (component) {
    case cmp::text: return answer(read_text(code, result, space, w), code);
    case cmp::error_text: return answer(read_error_text(code, b, result, space, w), code);
    case cmp::events: {
      task_io* t = task_of(w);
      return answer(t ? t->qwi_events_read(code, a, b, result, space) : no_object, code);
    }
    case cmp::processors: {
      // Only this request code carries the extra word. It is worked out at the time of the read,
      // so the processor gets the variable's present value and not the one it had when written.
      const int32_t extra = code == KOVA_AP_WRITE ? ap_extra(w) : 0;
      return answer(r1000_ap(code, a, b, result, space, extra, w), code);
    }
    case cmp::properties: return answer(read_properties(code, result, space, w), code);
    case cmp::misc: return answer(r1000_misc(devices_, code, a, b, result, space, w), code);
    // The channel's text buffer is lent as working space. A translated serial transfer overwrites
    // it, so a text to be translated should be written and read back with no such transfer
    // between.
    case cmp::serial: return answer(r1000_arbio(code, text_, h1000::text_buffer_size, result, space, w), code);
    // The request code is not passed on: a read of this component with any code returns the same
    // key texts.
    case cmp::function_keys: return answer(r1000_funckeys(result, space, w), code);
    case cmp::memory: return answer(r1000_memory(devices_.memory, code, a, b, result, space), code);
    case cmp::menus:
    case cmp::clipboard:
    case cmp::windows:
    case cmp::resources:
      return answer(r1000_windowing(devices_, component, code, a, b, result, space, w), code);
    default: noncer(w);
  }
}

// Translates a copy into the result and leaves the buffer untouched, so one written text can be
// read back several times with different codes.
int task_host_channel::read_text(int32_t code, uint8_t* result, uint32_t space, ws* w) {
  // There is no lower limit: codes below 1 go through and are translated like 5, by the default
  // branch below.
  if (code > 5) noncer(w);
  // Has to come before return_cv, which writes the header without looking at the space.
  if (round4(uint64_t{16} + text_length_) > space) xwsfll(w);
  return_cv(text_length_, result);
  uint8_t* out = result + 16;
  for (uint32_t i = 0; i < text_length_; ++i) {
    const uint8_t c = text_[i];
    switch (code) {
      case 1:
      case 4: out[i] = ttrin(c); break;
      case 2: out[i] = fontin(c); break;
      case 3: out[i] = fontout(c); break;
      default: out[i] = ttrout(c); break;
    }
  }
  return 0;
}

int task_host_channel::read_error_text(int32_t code, int32_t number, uint8_t* result, uint32_t space, ws* w) {
  if (code != host_error_read) noncer(w);
  const uint8_t* text = kova::error_text(number);
  const auto n = static_cast<uint32_t>(std::strlen(reinterpret_cast<const char*>(text)));
  // Compared as signed 64-bit numbers, since space less the reserve is negative for a small space.
  // Even an empty text is then refused instead of passing a wrapped comparison.
  if (int64_t{n} >= int64_t{space} - error_text_reserve) xwsfll(w);
  return_cv(n, result);
  std::memcpy(result + 16, text, n);
  return 0;
}

int task_host_channel::read_properties(int32_t code, uint8_t* result, uint32_t space, ws* w) {
  switch (code) {
    // Works on the names left by earlier writes: write 1 sets object and path, write 2 the
    // property. A program therefore sends those before it reads or sets the value.
    case 2: return qwi_get_property(property_.c_str(), object_.c_str(), path_.c_str(), result, space, w);
    case 3: return qwi_get_property(nullptr, nullptr, nullptr, result, space, w);
    case 4: {
      // The object of the current window-object event.
      task_io* t = task_of(w);
      if (!t) {
        // Too little space is an answer of 4 in the code word here, where the text reads of this
        // channel raise WS FULL themselves.
        if (space < 16) return 4;
        return_cv(0, result);
        return 0;
      }
      return t->qwi_self_read(result, space);
    }
    case 5: {
      // Whether the named object exists and is shown.
      task_io* t = task_of(w);
      if (!t) {
        if (space < 16) return 4;
        result_header(result, ty::integer, 0, 16);
        // Without a task_io there are no window objects, so the answer is an integer scalar 0 and
        // not a refusal.
        wr32(result + 12, 0);
        return 0;
      }
      return t->qwi_check_visible(object_.c_str(), result, space);
    }
    default: noncer(w);
  }
}

// --- Writes -----------------------------------------------------------------------------------

int task_host_channel::wr1000(int32_t component, int32_t& code, int32_t a, int32_t b, const uint8_t* value,
                              uint32_t, ws* w) {
  if (component == cmp::misc && code == set_user_number) {
    const int32_t* ints = nullptr;
    // Exactly one element is wanted. A boolean 0 or 1 is accepted too and arrives as an integer
    // through the scratch vector.
    check_intvec(1, value, &ints, w);
    wr32(w->at(sup::rel(sup::user_number)), static_cast<uint32_t>(ints[0]));
    return hostch::ok;
  }
  if (nonce_device(component)) return answer(nonce, code);
  switch (component) {
    case cmp::text: return answer(write_text(code, value, w), code);
    case cmp::events: {
      task_io* t = task_of(w);
      return answer(t ? t->qwi_events_write(code, a, value) : no_object, code);
    }
    case cmp::processors:
      // Noted before the processor sees the value, so the reference is updated even when the
      // processor refuses the write.
      if (code == KOVA_AP_WRITE) note_ap_variable(value, w);
      return answer(w1000_ap(code, a, b, value, w), code);
    case cmp::properties: return answer(write_properties(code, value, w), code);
    case cmp::misc: return answer(w1000_misc(devices_, code, a, b, value, w), code);
    case cmp::serial: return answer(w1000_arbio(code, text_, h1000::text_buffer_size, value, w), code);
    case cmp::function_keys: return answer(w1000_funckeys(value, w), code);
    case cmp::memory: return answer(w1000_memory(devices_.memory, code, a, b, value), code);
    case cmp::menus:
    case cmp::clipboard:
    case cmp::windows:
    case cmp::resources: return answer(w1000_windowing(devices_, component, code, a, b, value, w), code);
    default: noncer(w);  // component 7 too: it is only read
  }
}

int task_host_channel::write_text(int32_t code, const uint8_t* value, ws* w) {
  if (code != 1) noncer(w);
  text_length_ = 0;  // a refused text leaves the buffer empty
  // Stricter than check_chrvec: a scalar or a one-row matrix is refused here, and every refusal is
  // a NONCE ERROR.
  if (sub_type(value) != ty::character || rank_of(value) != 1) noncer(w);
  const uint32_t n = last_length(value);
  if (n > h1000::text_buffer_size) noncer(w);
  std::memcpy(text_, sub_data(value), n);
  text_length_ = n;
  return 0;
}

int task_host_channel::write_properties(int32_t code, const uint8_t* value, ws* w) {
  switch (code) {
    case 1: {
      const uint8_t* text = nullptr;
      const uint32_t n = check_chrvec(-1, value, &text, w);
      // object.path: the object name ends at the first full stop.
      uint32_t stop = 0;
      while (stop < n && text[stop] != ch::dot) ++stop;
      // For "form.caption.x" the object is "form" and the path "caption.x". Without a full stop,
      // or with one only at the end, the path is empty.
      const uint32_t rest = stop < n ? n - stop - 1 : 0;
      if (stop > h1000::name_max || rest > h1000::name_max) lener(w);
      // The same names as the last time are mostly given: kept as they are.
      const char* first = reinterpret_cast<const char*>(text);
      // The full stop is skipped only when there is one; otherwise the pointer stays at the end of
      // the text, where rest is 0.
      const char* after = first + stop + (stop < n ? 1 : 0);
      if (object_.size() != stop || std::memcmp(object_.data(), first, stop) != 0) object_.assign(first, stop);
      if (path_.size() != rest || std::memcmp(path_.data(), after, rest) != 0) path_.assign(after, rest);
      return 0;
    }
    case 2: {
      const uint8_t* text = nullptr;
      const uint32_t n = check_chrvec(-1, value, &text, w);
      if (n > h1000::property_max) lener(w);
      property_.resize(n);
      char* name = property_.data();
      for (uint32_t i = 0; i < n; ++i) name[i] = static_cast<char>(text[i] & 0x7F);  // small letters become capitals
      return 0;
    }
    case 3: return qwi_set_property(property_.c_str(), object_.c_str(), path_.c_str(), value, w);
    default: noncer(w);
  }
}

// --- Auxiliary processors ----------------------------------------------------------------------

// A value written to a processor that is a variable's value: the variable
// is remembered, so that a later read gives the processor the variable's
// value at that time.
void task_host_channel::note_ap_variable(const uint8_t* value, ws* w) {
  // Forgotten first, so a write of a value that belongs to no variable also drops the variable of
  // an earlier write.
  ap_reference_ = 0;
  const uint8_t* base = w->at(0);
  // Only an address inside the heap in use has a block header to examine. Anything outside is left
  // alone before its offset is taken.
  if (value < base + heap_first(w) || value >= base + w->heap_top) return;
  const auto b = static_cast<uint32_t>(value - base);
  if ((blk_flags(w, b) & blk::kind_mask) != owner::symbol) return;
  const uint32_t entry = blk_owner(w, b);
  // The owner must also be an entry of the user symbol table as it is filled now, not some other
  // offset.
  if (entry < wsl::user_symtab || entry >= wsl::user_symtab + sym::entry_size * w->sym_count) return;
  // The entry is kept and not the value's offset, because a later assignment can give the variable
  // a value elsewhere.
  ap_reference_ = entry;
}

// The word a processor read is given: the value offset of the variable
// remembered (the processor adds it to the workspace base it is given),
// or 0.
int32_t task_host_channel::ap_extra(ws* w) const {
  if (ap_reference_ == 0) return 0;
  // The name may have changed its use since the write, so the entry is tested again before its
  // value is read. The top bit of the kind takes no part in the comparison.
  if ((sym_kind(w, ap_reference_) & 0x7F) != sym::variable) return 0;
  return static_cast<int32_t>(sym_value(w, ap_reference_));
}

// --- Window objects -----------------------------------------------------------------------



namespace {
// The device states of the channels that live, the oldest first.
std::vector<host_device_state*>& live_device_states() {
  static std::vector<host_device_state*> states;
  return states;
}
}  // namespace

// The device state points into this object, at its text buffer and length, so a channel must stay
// at one address for its whole life and must not be copied.
task_host_channel::task_host_channel() {
  devices_.channel_text = text_;
  devices_.channel_text_length = &text_length_;
  live_device_states().push_back(&devices_);
}

// Leaves the list first, so that first_host_devices cannot hand out a state about to go. The
// windowing side is told last, while devices_ still exists: members are destroyed after this body
// has run.
task_host_channel::~task_host_channel() {
  auto& live = live_device_states();
  live.erase(std::remove(live.begin(), live.end(), &devices_), live.end());
  mac_close_serial_ports();
  if (const windowing_devices* d = windowing_devices_in_place(); d && d->workspace_replaced)
    d->workspace_replaced(devices_);
}

// Both symbol entries kept from the old workspace are dropped, since the same offsets may mean
// other names in the new one. The text buffer and the window-object names are not tied to it and
// stay.
void task_host_channel::workspace_replaced() {
  ap_reference_ = 0;
  mac_close_serial_ports();
  devices_.dialog_definition = 0;
  if (const windowing_devices* d = windowing_devices_in_place(); d && d->workspace_replaced)
    d->workspace_replaced(devices_);
}

host_device_state* first_host_devices() {
  return live_device_states().empty() ? nullptr : live_device_states().front();
}

// Null when the interpreter has some other kind of channel in place, so callers must test the
// result.
host_device_state* host_devices_of(ws* w) {
  auto* channel = dynamic_cast<task_host_channel*>(context_of(w).channel.get());
  return channel ? &channel->devices() : nullptr;
}

void install_host_channel(ws* w) {
  auto& slot = context_of(w).channel;
  // Compares the exact type: only the plain base channel gives way, while any derived one stays. A
  // second call thus changes nothing. The slot must already hold a channel, as it is dereferenced
  // here.
  if (typeid(*slot) == typeid(host_channel)) slot = std::make_unique<task_host_channel>();
}

}  // namespace kova
