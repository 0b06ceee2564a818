// ⎕EVAL, ⎕SETUP, ⎕CALL and the names of the current event (see the header).
#include "objects/external_events.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/apl_exports.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/host_links.h"
#include "core/object_pool.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "eval/error_handler.h"
#include "objects/external_objects.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "sysfn/host_results.h"
#include "sysfn/system_names.h"

namespace kova {

namespace {

constexpr uint32_t call_margin = 256;  // kept free below the value stack
constexpr uint32_t least_free = 256;   // the event names want this much
constexpr uint32_t self_room = 1001;   // ⎕WSELF collects below this

// Requests of the window objects' channel about the current event.
constexpr int32_t event_name = 10;   // component 15: the event's name
constexpr int32_t event_args = 9;    // component 15: its arguments
constexpr int32_t source_name = 4;   // component 21: the name of the object that raised it

enum class direct { eval, setup, call };

// The architecture named by a left argument: display-font text, lower
// case. DOMAIN ERROR for no characters, RANK ERROR for a matrix of several
// rows, LENGTH ERROR past 31 characters.
std::string architecture_argument(uint32_t left, ws* w) {
  if (arr_type(w, left) != ty::character) domner(w);
  const uint32_t rank = arr_rank(w, left);
  const uint64_t n = arr_count(w, left);
  if (rank > 1 && arr_shape(w, left, rank - 1) != 0 && n / arr_shape(w, left, rank - 1) > 1) ranker(w);
  if (n > extarch::max_name) lener(w);
  const uint8_t* p = w->at(arr_data(w, left));
  std::string name;
  for (uint64_t i = 0; i < n; ++i) {
    uint8_t c = fontout(p[i]);
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
    name.push_back(static_cast<char>(c));
  }
  return name;
}

[[noreturn]] void missing_entry(const char* before, const std::string& name, const char* after, ws* w) {
  const std::string m = before + name + after;
  raise_extended_error_ascii(err::domain, m.c_str(), w);
}

void direct_call(direct kind, uint32_t left, uint32_t right, ws* w) {
  const std::string name = architecture_argument(left, w);
  int number = architecture_number(name);
  if (number == extarch::apl || number == extarch::window) domner(w);
  external_interface& e = require_external_interface(number, name, w);
  switch (kind) {
    case direct::eval:
      if (e.eval == nullptr) missing_entry("Library for architecture '", name, "' does not support direct evaluation", w);
      break;
    case direct::setup:
      if (e.setup == nullptr) missing_entry("Not implemented for architecture '", name, "'", w);
      break;
    case direct::call:
      if (e.call == nullptr) missing_entry("Library for architecture '", name, "' does not support static calls", w);
      break;
  }
  // The argument is taken before the collection moves it: ⎕EVAL and
  // ⎕SETUP read it as it stands, ⎕CALL with its objects as handles.
  std::vector<uint8_t> argument;
  uint32_t length = 0;
  if (kind == direct::call) {
    const uint64_t room = uint64_t{blk_length(w, right)} + 4 * arr_count(w, right) + 2 * call_margin + 16;
    if (room > 0x7FFFFFFF) xwsfll(w);
    argument.resize(room);
    length = internal_to_objref(right, argument.data(), static_cast<uint8_t>(number), static_cast<uint32_t>(room), w);
  } else {
    argument = external_argument_image(right, w);
  }
  gcol(w);
  const uint32_t free = free_space(w);
  if (free < call_margin) xwsfll(w);
  const uint32_t size = free - call_margin;
  uint8_t* area = w->at(w->heap_top);
  char error[KOVAOBJ_ERROR_SIZE] = {};
  int32_t r;
  if (kind == direct::call) {
    // The copy must fit the area with room to spare.
    if (uint64_t{length} + call_margin > size) xwsfll(w);
    std::memcpy(area, argument.data(), length);
    r = e.call(e.context, area, area, size, apl_exports(), error, 0);
  } else {
    r = (kind == direct::eval ? e.eval : e.setup)(e.context, argument.data(), area, size, apl_exports(), error);
  }
  if (r != 0) raise_library_error(r, error, w);
  take_external_answer(size, static_cast<uint8_t>(number), false, false, w);
}

// The architecture of the current event: 1 a window object, 3 to 19 an
// interface library, anything else none.
int32_t current_event(ws* w) {
  const host_channel* c = context_of(w).channel.get();
  return c ? c->current_event : 0;
}

// The interface of a library's current event; null when there is none, or
// when the interface has been closed since (the event is gone with it).
external_interface* event_interface(int32_t event, ws* w) {
  if (event < extarch::net || event >= extarch::count) return nullptr;
  return loaded_interface(event, w);
}

// Collects, then WS FULL under `least_free` bytes: the whole free space is
// the area.
uint32_t event_area(ws* w) {
  gcol(w);
  const uint32_t free = free_space(w);
  if (free < least_free) xwsfll(w);
  return free;
}

using event_entry = int32_t (*)(void*, void*, uint32_t, const kova_exports*, char*);

// An interface's answer about its event, or false when the library lacks
// the entry: then DOMAIN ERROR with the architecture's name.
void library_event(external_interface& e, event_entry entry, uint8_t arch, bool convert, uint32_t size, ws* w) {
  if (entry == nullptr) missing_entry("Not implemented for architecture '", e.name, "'", w);
  char error[KOVAOBJ_ERROR_SIZE] = {};
  const int32_t r = entry(e.context, w->at(w->heap_top), size, apl_exports(), error);
  if (r != 0) raise_library_error(r, error, w);
  if (convert) take_external_answer(size, arch, false, false, w);
  else adopt_host_result(size, w, false);
}

void push_empty_text(ws* w) { wr32(oprslt(0, 4, ty::character, 0, w), 0); }

// A window-object event: the channel's answer about it, adopted.
void window_event(int32_t component, int32_t request, uint32_t size, ws* w) {
  if (channel_read(component, request, 0, size, w) != 0) domner(w);
  adopt_host_result(size, w);
}

void push_null(ws* w) { wr32(oprslt(1, 0, ty::object_ref, 0, w), 0); }

// The window object that raised the current event, from its name: the
// number n of "sysobj_<n>" (the name ⎕NEW gives, its bytes as they are),
// -1 for the System object, `not_made` for an object ⎕WI made by a name of
// its own.
constexpr int32_t not_made = INT32_MIN;
int32_t window_object_number(const uint8_t* name, uint64_t n) {
  static const char prefix[] = "sysobj_";
  constexpr uint64_t prefix_length = sizeof prefix - 1;
  bool made = n > prefix_length;
  for (size_t i = 0; made && i < prefix_length; ++i) made = name[i] == static_cast<uint8_t>(prefix[i]);
  if (made) {
    int64_t v = 0;
    for (uint64_t i = prefix_length; i < n; ++i) {
      const uint8_t c = name[i];
      if (c < '0' || c > '9') return not_made;
      v = v * 10 + (c - '0');
      if (v > 0x7FFFFFFF) return not_made;
    }
    return static_cast<int32_t>(v);
  }
  if (n == 1 && (name[0] == ch::quad || name[0] == 161)) return -1;
  return not_made;
}

}  // namespace

void sfeval_dyadic(uint32_t left, uint32_t right, ws* w) { direct_call(direct::eval, left, right, w); }
void sfsetup_dyadic(uint32_t left, uint32_t right, ws* w) { direct_call(direct::setup, left, right, w); }
void sfcall_dyadic(uint32_t left, uint32_t right, ws* w) { direct_call(direct::call, left, right, w); }

void sfevn(ws* w) {
  const int32_t event = current_event(w);
  if (event == 1) return window_event(hostch::events, event_name, event_area(w), w);
  external_interface* e = event_interface(event, w);
  if (e == nullptr) return push_empty_text(w);
  const uint32_t size = event_area(w);
  library_event(*e, e->get_event_name, static_cast<uint8_t>(event), false, size, w);
}

void sfwarg(ws* w) {
  const int32_t event = current_event(w);
  if (event == 1) return window_event(hostch::events, event_args, event_area(w), w);
  external_interface* e = event_interface(event, w);
  if (e == nullptr) return (void)wr32(oprslt(0, 4, ty::integer, 0, w), 0);
  const uint32_t size = event_area(w);
  library_event(*e, e->get_event_args, static_cast<uint8_t>(event), true, size, w);
}

void sfevt(ws* w) {
  hold_object_numbers hold(w);  // the object found is pushed after an allocation
  const int32_t event = current_event(w);
  if (event == 1) {
    const uint32_t size = event_area(w);
    if (channel_read(hostch::properties, source_name, 0, size, w) != 0) domner(w);
    const uint8_t* p = w->at(w->heap_top);
    if (!host_array_sound(p, size, false)) domner(w);
    uint64_t n = 1;
    for (uint32_t i = 0; i < rd16(p + arr::rank4) / 4u; ++i) n *= rd32(p + arr::shape + 4 * i);
    const int32_t number = p[arr::type] == ty::character
                               ? window_object_number(p + arr::shape + rd16(p + arr::rank4), n)
                               : 0;
    const int32_t capacity = has_object_pool(w) ? object_pool_capacity(w) : 0;
    if (number != not_made && capacity >= 2) {
      for (int32_t i = 1; i < capacity; ++i) {
        const uint32_t rec = find_object_instance(static_cast<uint32_t>(i), w);
        if (rec == 0 || w->at(rec)[objrec::arch] != extarch::window) continue;
        if (static_cast<int32_t>(rd32(w->at(rec + objrec::members))) != number) continue;
        uint8_t* z = oprslt(1, 0, ty::object_ref, 0, w);
        wr32(z, static_cast<uint32_t>(i));
        inc_object_reference_count(static_cast<uint32_t>(i), w);
        w->at(w->sp)[1] |= seb::counted;
        return;
      }
    }
    return push_null(w);
  }
  external_interface* e = event_interface(event, w);
  if (e == nullptr) return push_null(w);
  const uint32_t size = event_area(w);
  library_event(*e, e->get_event_target, static_cast<uint8_t>(event), true, size, w);
}

void sfwself(ws* w) {
  if (current_event(w) != 1) return push_empty_text(w);
  if (free_space(w) < self_room) gcol(w);
  const uint32_t free = free_space(w);
  if (free <= 99) xwsfll(w);
  window_event(hostch::properties, source_name, free - 100, w);
}

void install_external_event_functions() {
  enter_sf_dyadic(sfh::eval_dyadic, sfeval_dyadic);
  enter_sf_dyadic(sfh::setup_dyadic, sfsetup_dyadic);
  enter_sf_dyadic(sfh::call_dyadic, sfcall_dyadic);
  enter_sf_niladic(sfh::evn_niladic, sfevn);
  enter_sf_niladic(sfh::evt_niladic, sfevt);
  enter_sf_niladic(sfh::warg_niladic, sfwarg);
  enter_sf_niladic(sfh::eva_niladic, sfwarg);
  enter_sf_niladic(sfh::wself_niladic, sfwself);
}

}  // namespace kova
