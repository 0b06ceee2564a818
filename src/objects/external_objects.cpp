// Objects of external architectures (see the header).
#include "objects/external_objects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "core/apl_exports.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/host_links.h"
#include "core/object_pool.h"
#include "core/task_io.h"
#include "core/primitives.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "core/external_object_hooks.h"
#include "objects/class_hooks.h"
#include "eval/error_handler.h"
#include "eval/eval_hooks.h"
#include "eval/evaluator.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "sysfn/host_results.h"
#include "sysfn/sort.h"

namespace kova {

namespace {

// Carries values between the workspace and interface libraries whose entries are bound by symbol
// name. A typical call resolves an object number to its interface and handle, copies the argument
// into the free space above the heap top with object numbers turned into handles, lets the library
// write its answer over the same space, then adopts that answer and makes an object record for
// each handle in it. Because the area lies in free space, nothing may allocate or collect between
// filling it and adopting or copying out the answer. Open interfaces and loaded libraries belong
// to one interpreter, and handles must be destroyed before their interface is closed.
constexpr const char* unit = "c_src/aplobj";
constexpr uint32_t call_margin = 256;      // kept free below the value stack
constexpr uint32_t argument_spare = 256;   // an argument copy leaves this much of its area
constexpr uint32_t new_least_free = 512;   // ⎕NEW collects below this
// An assignment brings back no answer, yet external_set_property still gives WS FULL when the area
// is smaller than this.
constexpr uint32_t assign_least_area = 1024;
constexpr uint32_t max_member_name = 1023;
// Serves both as scratch for the window object's "delete" call and as the whole answer buffer of
// external_class_text, array header included.
constexpr uint32_t class_text_room = 1024;
constexpr int max_depth = 4096;            // nesting a library's answer may have

// The interfaces of one interpreter, indexed by architecture.
struct external_state : layer_state {
  // Owning pointers; null means not loaded. Architectures known only by name take slots from
  // `first_further` upwards, the lowest empty one first.
  std::array<external_interface*, extarch::count> table{};
  // Keyed by the full library name. An entry outlives the closing of its interface, so opening the
  // architecture again reuses the handle instead of loading the library a second time.
  std::map<std::string, LibraryHandle*> libraries;  // loaded once, kept until the interpreter goes
  // When set, it is asked for a library in place of host_load_library.
  std::function<LibraryHandle*(const std::string&)> loader;

  // Interfaces are closed before any library is unloaded, since `close` is code inside the library
  // and could not be called afterwards.
  ~external_state() override {
    for (external_interface*& e : table) {
      if (e == nullptr) continue;
      e->close(&e->context);
      delete e;
      e = nullptr;
    }
    for (auto& [name, h] : libraries) host_unload_library(h);
  }
};

// Creates the state on first use, so callers that merely want to look should take existing_state,
// which neither creates nor raises.
external_state& state_of(ws* w) {
  std::unique_ptr<layer_state>* slot = external_objects_slot(w);
  if (slot == nullptr) noncer(w);  // an interpreter without classes
  if (!*slot) *slot = std::make_unique<external_state>();
  return static_cast<external_state&>(**slot);
}

// Null both when the interpreter has no slot for the state and when nothing has created it yet.
// Shutdown, event polling and lookups use this, and treat null as "no interface loaded".
external_state* existing_state(ws* w) {
  std::unique_ptr<layer_state>* slot = external_objects_slot(w);
  return slot && *slot ? static_cast<external_state*>(slot->get()) : nullptr;
}

template <typename F>
bool bind(LibraryHandle* h, const char* symbol, F& f) {
  // The pointer type is deduced from the field being filled, so the field's declaration alone
  // fixes the signature used for the symbol. A missing symbol leaves the field null.
  f = reinterpret_cast<F>(host_find_routine(h, symbol));
  return f != nullptr;
}

// Binds the 24 entries: false when a required one is missing.
bool bind_entries(LibraryHandle* h, external_interface& e) {
  // The eleven entries joined with `&=` are required. Binding goes on after a failure, and the
  // caller discards the whole interface when the result is false.
  bool all = bind(h, "KOVAObj_Open", e.open);
  all &= bind(h, "KOVAObj_Close", e.close);
  all &= bind(h, "KOVAObj_New", e.create);
  all &= bind(h, "KOVAObj_Delete", e.destroy);
  all &= bind(h, "KOVAObj_GetProperty", e.get_property);
  all &= bind(h, "KOVAObj_SetProperty", e.set_property);
  all &= bind(h, "KOVAObj_RunMethod", e.run_method);
  all &= bind(h, "KOVAObj_ToString", e.to_string);
  all &= bind(h, "KOVAObj_GetClassName", e.get_class_name);
  all &= bind(h, "KOVAObj_QuadNL", e.quad_nl);
  all &= bind(h, "KOVAObj_QuadDESC", e.quad_desc);
  // The remaining thirteen are optional: their result is ignored and a missing one stays null.
  // Code that calls such an entry has to test it first, as external_clone does with `clone`.
  bind(h, "KOVAObj_GetNextEvent", e.get_next_event);
  bind(h, "KOVAObj_GetEventArgs", e.get_event_args);
  bind(h, "KOVAObj_GetEventTarget", e.get_event_target);
  bind(h, "KOVAObj_GetEventName", e.get_event_name);
  bind(h, "KOVAObj_Eval", e.eval);
  bind(h, "KOVAObj_Setup", e.setup);
  bind(h, "KOVAObj_Call", e.call);
  bind(h, "KOVAObj_Clone", e.clone);
  bind(h, "KOVAObj_Unbox", e.unbox);
  bind(h, "KOVAObj_ClassRef", e.class_ref);
  bind(h, "KOVAObj_Parent", e.parent);
  bind(h, "KOVAObj_GetClass", e.get_class);
  bind(h, "KOVAObj_Members", e.members);
  return all;
}

// Changes ASCII letters alone and leaves other bytes as they are, independent of locale. Slots and
// library names are compared in this form, so "Java" and "java" reach the same interface.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The empty string means the number has no name of its own; callers test for that before using the
// result.
const char* default_name(int number) {
  switch (number) {
    case extarch::net: return "net";
    case extarch::java: return "java";
    case extarch::ruby: return "ruby";
    default: return "";
  }
}

// --- Walking an array image --------------------------------------------------------------

uint64_t image_count(const uint8_t* a) {
  // The header holds four times the rank, so a 3 by 4 matrix has 8 there and counts 12. A scalar
  // has no axes and counts 1; a zero on any axis gives 0.
  const uint32_t rank = rd16(a + arr::rank4) / 4;
  uint64_t n = 1;
  for (uint32_t i = 0; i < rank; ++i) n *= rd32(a + arr::shape + 4 * i);
  return n;
}

// Calls f(offset of an array from `base`) for the array at `rel` and every
// item of it at any depth. An empty nested array has its prototype item.
template <typename F>
void walk_image(uint8_t* base, uint32_t rel, int depth, F&& f, ws* w) {
  // Bounds the recursion, since the nesting comes from a library's answer as well as from
  // workspace values.
  if (depth > max_depth) limit_error(w);
  // The array is visited before its items. The callback may change the data of simple arrays, but
  // must leave the type and the item offsets of a nested array intact, as they are read next.
  f(rel);
  const uint8_t* a = base + rel;
  if (a[arr::type] != ty::nested) return;
  // An empty nested array counts 0 but still stores its prototype, so at least one item is
  // visited.
  const uint64_t n = std::max<uint64_t>(image_count(a), 1);
  const uint32_t data = rel + arr::shape + rd16(a + arr::rank4);
  for (uint64_t i = 0; i < n; ++i) {
    // Item offsets are relative to the array that holds them, not to the image. A nested array at
    // 100 with an item offset of 40 has that item at 140. Offset 0 marks no item and is passed
    // over.
    const uint32_t item = rd32(base + data + 4 * i);
    if (item != 0) walk_image(base, rel + item, depth + 1, f, w);
  }
}

// Tests types, not values: an empty reference array or one of nulls counts too. The walk runs to
// its end even after a find.
bool image_has_references(uint8_t* base, ws* w) {
  bool found = false;
  walk_image(base, 0, 0, [&](uint32_t rel) { found |= base[rel + arr::type] == ty::object_ref; }, w);
  return found;
}

// The largest finite double of the sign of d.
double finite_of(double d) { return std::signbit(d) ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max(); }

[[noreturn]] void library_failure(int32_t code, char* error, ws* w) {
  // The library filled this buffer, so its last byte is forced to zero before the text is read as
  // a string. Codes outside 1 to 255, such as -1 or 300, become DOMAIN ERROR.
  error[KOVAOBJ_ERROR_SIZE - 1] = 0;
  if (code <= 0 || code > 255) code = err::domain;
  raise_extended_error(code, reinterpret_cast<const uint8_t*>(error), w);
}

[[noreturn]] void not_loaded(const std::string& name, ws* w) {
  const std::string m = "Could not load library for architecture '" + name + "'";
  raise_extended_error_ascii(88, m.c_str(), w);
}

// The call area: the free space above the heap top less the margin.
uint32_t call_area_size(ws* w) {
  // With 1000 bytes free the area is 744. There is no collection here; a caller that wants one
  // must do it first, while no library data lies above the heap top.
  const uint32_t free = free_space(w);
  if (free < call_margin) xwsfll(w);
  return free - call_margin;
}

// The object record of an external object and its interface: FILE I/O
// ERROR (68) when the architecture has no interface loaded.
struct target {
  // Borrowed from the interpreter's table, valid until the interfaces are closed.
  external_interface* e;
  uint8_t arch;
  // The library's own number for the object, kept in the record's `members` word.
  uint32_t handle;
  // 1 when the record stands for a class of the library, not an instance; an int because it is
  // passed to the library as an argument.
  int32_t class_flag;
};
target target_of(uint32_t object, ws* w) {
  // Everything needed is copied out of the record at once, so the result stays usable if later
  // allocation moves the record. An unknown object gives VALUE ERROR; an APL object, a window
  // object or an architecture number outside the table gives DOMAIN ERROR.
  const uint32_t rec = find_object_instance(object, w);
  if (rec == 0) valer(w);
  const uint8_t* p = w->at(rec);
  target t{nullptr, p[objrec::arch], rd32(p + objrec::members), (p[objrec::flags] & objrec::external_class) ? 1 : 0};
  if (t.arch == extarch::apl || t.arch == extarch::window || t.arch >= extarch::count) domner(w);
  t.e = loaded_interface(t.arch, w);
  if (t.e == nullptr) sv_error(68, w);
  return t;
}

std::string member_name(const std::string& name, ws* w) {
  // A name of exactly 1023 characters still passes.
  if (name.size() > max_member_name) limit_error(w);
  return name;
}

// The library's answer at the heap top becomes the latest entry, converted.
// With `quiet_null` a scalar null reference (a method that gives nothing)
// is not displayed.
void take_answer(uint32_t size, uint8_t arch, bool class_flag, bool quiet_null, ws* w) {
  uint8_t* p = w->at(w->heap_top);
  // The check comes first because everything after it follows lengths and offsets the library
  // wrote.
  if (!host_array_sound(p, size)) domner(w);
  // Answers holding references go through a different adoption from plain data. Either way the
  // array has become the latest stack entry before its handles are converted.
  if (image_has_references(p, w)) adopt_host_result(size, w);
  else sfwi_fixup(size, w);
  external_to_internal(arch, class_flag, w);
  // The block is looked up again because making object records may have moved it. After conversion
  // a null reference is still 0, which is what the test below looks for.
  const uint32_t b = read_entry(w, w->sp).value;
  if (quiet_null && arr_type(w, b) == ty::object_ref && arr_rank(w, b) == 0 && rd32(w->at(arr_data(w, b))) == 0)
    w->at(w->sp)[1] |= seb::shy;
}

// A window object's other side goes: the method "delete" of "sysobj_<n>",
// whatever its outcome; the System object (-1) stays.
void delete_window_object(uint32_t handle, ws* w) {
  task_io* t = context_of(w).task;
  // Without a task there is no one to send the request to.
  if (t == nullptr || static_cast<int32_t>(handle) == -1) return;
  // The handle is printed as a signed number: 7 gives "sysobj_7".
  const std::string name = "sysobj_" + std::to_string(static_cast<int32_t>(handle));
  std::vector<uint8_t> scratch(class_text_room);
  t->qwi_get_property("delete", name.c_str(), "", scratch.data(), class_text_room);
}

}  // namespace

std::string external_library_name(const std::string& given) {
  // ".NET" and "net" end up as the same library. Letters, digits, underscore and dot are accepted;
  // any other character, or an empty name, gives an empty result, which callers take as "cannot be
  // loaded".
  std::string name = lower(given);
  if (name == ".net") name = "net";
  if (name.empty()) return {};
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.')) return {};
  return KOVAOBJ_PREFIX + name;
}

int architecture_number(const std::string& given) {
  const std::string name = lower(given);
  if (name == "apl") return extarch::apl;
  // The quad arrives as a display-font character, so it is mapped to the internal set before the
  // comparison.
  if (name.size() == 1 && fontin(static_cast<uint8_t>(name[0])) == ch::quad) return extarch::window;
  if (name == ".net" || name == "net") return extarch::net;
  if (name == "java") return extarch::java;
  if (name == "ruby") return extarch::ruby;
  // Not a slot but a request to find one: find_external_interface replaces it with the slot that
  // holds, or will hold, the name.
  return extarch::by_name;
}

external_interface* loaded_interface(int number, ws* w) {
  // Looks without loading. A number outside the library range gives null, so callers may pass a
  // record's architecture unchecked.
  external_state* s = existing_state(w);
  if (s == nullptr || number < extarch::net || number >= extarch::count) return nullptr;
  return s->table[static_cast<size_t>(number)];
}

external_interface* find_external_interface(int& number, const std::string& given, ws* w) {
  // `number` goes in and out: `by_name` is replaced by the chosen slot, which callers then store
  // in object records. Null means the interface could not be had; require_external_interface turns
  // that into an error.
  external_state& s = state_of(w);
  std::string name = lower(given);
  // A number alone is enough for the three known architectures, whose default name supplies the
  // library name.
  if (number >= extarch::net && number <= extarch::ruby && name.empty()) name = default_name(number);
  if (number == extarch::by_name) {
    // A name the library path cannot take is never given a slot.
    if (external_library_name(name).empty()) return nullptr;
    int found = -1;
    // Takes the slot already holding this name, else the first empty one. With "a" and "b" in the
    // first two slots, "b" finds the second and "c" gets the third. Stopping at an empty slot
    // relies on names being given slots from the bottom up.
    for (int i = extarch::first_further; i < extarch::count; ++i) {
      const external_interface* e = s.table[static_cast<size_t>(i)];
      if (e == nullptr || e->name == name) {
        found = i;
        break;
      }
    }
    // Every further slot is taken by another name.
    if (found < 0) return nullptr;
    number = found;
  }
  if (number < extarch::net || number >= extarch::count) return nullptr;
  if (external_interface* e = s.table[static_cast<size_t>(number)]) return e;
  // A further slot chosen by number, with no name and nothing loaded in it, gives no clue which
  // library to load.
  if (number >= extarch::first_further && name.empty()) return nullptr;
  const std::string library_name = external_library_name(name);
  if (library_name.empty()) return nullptr;

  // Indexing inserts a null handle when the name is new, so each failure below has to remove that
  // entry again. `h` refers to the map element itself, and assigning it stores the handle.
  LibraryHandle*& h = s.libraries[library_name];
  // Tells whether this call loads the library. One kept from an earlier opening must stay loaded
  // when this attempt fails.
  const bool fresh = h == nullptr;
  if (fresh) h = s.loader ? s.loader(library_name) : host_load_library(library_name.c_str());
  auto forget = [&] {
    if (fresh) {
      // Unloading comes before erasing because `h` lives in the element that is erased.
      host_unload_library(h);
      s.libraries.erase(library_name);
    }
  };
  // There is no handle to unload here, so just the placeholder is removed.
  if (h == nullptr) {
    s.libraries.erase(library_name);
    return nullptr;
  }
  auto e = std::make_unique<external_interface>();
  e->name = name;
  e->library = h;
  if (!bind_entries(h, *e)) {
    forget();
    return nullptr;
  }
  const int32_t r = e->open(&e->context, &e->extra);
  // Cleaning up precedes the raise because control does not come back from it. Code 84 has its own
  // message; any other failure returns null and ends as "could not load".
  if (r != 0) {
    forget();
    if (r == 84) raise_extended_error_ascii(84, "This interface cannot be used by more than one APL task at a time", w);
    return nullptr;
  }
  // The table takes ownership here; until this point a failed attempt frees the interface by
  // itself.
  s.table[static_cast<size_t>(number)] = e.get();
  return e.release();
}

external_interface& require_external_interface(int& number, const std::string& name, ws* w) {
  // The reserved number is refused before any lookup.
  if (number == extarch::reserved) noncer(w);
  external_interface* e = find_external_interface(number, name, w);
  if (e == nullptr) {
    std::string shown = lower(name);
    // The message needs some name: the one given, else the architecture's default, else the number
    // in digits.
    if (shown.empty()) shown = *default_name(number) ? default_name(number) : std::to_string(number);
    not_loaded(shown, w);
  }
  return *e;
}

uint32_t internal_to_objref(uint32_t source, uint8_t* area, uint8_t architecture, uint32_t size, ws* w) {
  // Copies `source` into `area` and returns the copy's length; the workspace value itself is left
  // unchanged. The result must fit with `argument_spare` bytes left over, else WS FULL.
  if (arr_type(w, source) == ty::progression) {
    // The compact index vector goes out as the integers it stands for.
    const uint64_t n = arr_count(w, source);
    const uint32_t rank4 = arr_rank4(w, source);
    const uint64_t length = arr::shape + rank4 + 4 * n;
    if (length + argument_spare > size) xwsfll(w);
    // A progression stores its first value; the count comes from the shape. First value 5 and
    // count 3 go out as 5 6 7.
    const int32_t first = rdi32(w->at(arr_data(w, source)));
    std::memcpy(area, w->at(source), arr::shape + rank4);
    // The header came from the progression, so its length and type are rewritten to describe the
    // expanded integers.
    wr32(area, 0);
    wr32(area + 4, static_cast<uint32_t>(length));
    area[arr::type] = ty::integer;
    uint8_t* data = area + arr::shape + rank4;
    for (uint64_t i = 0; i < n; ++i) wri32(data + 4 * i, first + static_cast<int32_t>(i));
    return static_cast<uint32_t>(length);
  }
  // Rounded up to whole words: 21 bytes become 24.
  const uint32_t length = (blk_length(w, source) + 3) & ~3u;
  if (uint64_t{length} + argument_spare > size) xwsfll(w);
  std::memcpy(area, w->at(source), length);
  wr32(area, 0);
  // The copy is rewritten in place at every depth. Item offsets are relative, so they hold in the
  // area as they did in the heap.
  walk_image(area, 0, 0, [&](uint32_t rel) {
    uint8_t* a = area + rel;
    if (a[arr::type] != ty::object_ref) return;
    const uint64_t n = image_count(a);
    uint8_t* data = a + arr::shape + rd16(a + arr::rank4);
    for (uint64_t i = 0; i < n; ++i) {
      const uint32_t number = rd32(data + 4 * i);
      // Null references are 0 on both sides.
      if (number == 0) continue;
      const uint32_t rec = find_object_instance(number, w);
      // An object number without a record goes out as the null handle.
      uint32_t handle = 0;
      if (rec != 0) {
        const uint8_t arch = w->at(rec)[objrec::arch];
        if (arch == objrec::arch_apl)
          raise_extended_error_ascii(err::domain, "Attempt to pass internal object to external interface", w);
        // A handle has meaning just for the library that gave it, so an object of another
        // architecture is refused.
        if (arch != architecture)
          raise_extended_error_ascii(err::domain, "Attempt to pass object of wrong architecture to external interface", w);
        handle = rd32(w->at(rec + objrec::members));
      }
      wr32(data + 4 * i, handle);
    }
  }, w);
  return length;
}

void external_to_internal(uint8_t architecture, bool class_flag, ws* w) {
  const stack top = read_entry(w, w->sp);
  // Works on the latest stack entry, which must be an owned array because its elements are changed
  // in place.
  if (static_cast<uint8_t>(top.tag) != static_cast<uint8_t>(tag::owned_array)) sup_syser(unit, 4237, w);
  uint32_t b = top.value;
  // First every float is mended and every handle taken out, so that the
  // block holds only counted references while the objects are made.
  std::vector<std::pair<uint32_t, uint32_t>> handles;  // element offset in the block, handle
  bool references = false;
  uint8_t* base = w->at(b);
  walk_image(base, 0, 0, [&](uint32_t rel) {
    uint8_t* a = base + rel;
    const uint8_t type = a[arr::type];
    const uint64_t n = image_count(a);
    const uint32_t data = rel + arr::shape + rd16(a + arr::rank4);
    if (type == ty::floating) {
      for (uint64_t i = 0; i < n; ++i) {
        uint8_t* e = base + data + 8 * i;
        const double d = rdf64(e);
        // Negative zero compares equal to zero, so the sign bit tells them apart; it is stored as
        // plain 0. Infinities and NaNs become the largest finite number of their sign.
        if (d == 0.0 && std::signbit(d)) wrf64(e, 0.0);
        else if (!std::isfinite(d)) wrf64(e, finite_of(d));
      }
    } else if (type == ty::object_ref) {
      references = true;
      for (uint64_t i = 0; i < n; ++i) {
        // Offsets are kept from the start of the block, not as pointers, because the block may
        // move while the records are made.
        const uint32_t at = data + static_cast<uint32_t>(4 * i);
        const uint32_t handle = rd32(base + at);
        if (handle == 0) continue;
        handles.emplace_back(at, handle);
        // Until its record exists the element is a null reference, so a collection does not take a
        // handle for an object number.
        wr32(base + at, 0);
      }
    } else if (type == ty::nested) {
      // A nested block is marked as counted even when it holds no references.
      references = true;
    }
  }, w);
  if (!references) return;
  const uint32_t entry = w->sp;
  // The block holds its references counted from here on.
  w->at(entry)[1] |= seb::counted;
  // Each handle gets a record of its own: a library that returns the same handle twice yields two
  // objects.
  for (const auto& [at, handle] : handles) {
    const uint32_t rec = create_object_instance(objrec::header_size, w);
    uint8_t* p = w->at(rec);
    p[objrec::arch] = architecture;
    if (class_flag) p[objrec::flags] |= objrec::external_class;
    wr32(p + objrec::members, handle);
    // Read before anything else can move the record.
    const uint32_t number = rd32(p + objrec::number);
    b = read_entry(w, entry).value;  // making the record may have moved the block
    wr32(w->at(b + at), number);
    inc_object_reference_count(number, w);
  }
}

uint32_t external_new(int number, const std::string& name, uint32_t argument, ws* w) {
  // The local `number` now names the actual slot, even if the caller passed `by_name`; the
  // argument conversion and the new record both depend on that.
  external_interface& e = require_external_interface(number, name, w);
  if (free_space(w) < new_least_free) {
    // A collection moves the argument; a value-stack entry or a variable
    // tells where it went.
    const uint8_t kind = blk_flags(w, argument) & blk::kind_mask;
    // Owner and kind are read before the collection, since the old block address means nothing
    // after it. A block held in another way is not followed, so no collection is made for it.
    const uint32_t holder = blk_owner(w, argument);
    if (kind == owner::stack || kind == owner::symbol) {
      gcol(w);
      argument = kind == owner::stack ? read_entry(w, holder).value : rd32(w->at(holder + 4));
    }
  }
  // Checked again because the collection may have been skipped or freed too little.
  if (free_space(w) < new_least_free) xwsfll(w);
  const uint32_t size = call_area_size(w);
  uint8_t* area = w->at(w->heap_top);
  internal_to_objref(argument, area, static_cast<uint8_t>(number), size, w);
  char error[KOVAOBJ_ERROR_SIZE] = {};
  uint32_t handle = 0;
  const int32_t r = e.create(e.context, &handle, area, apl_exports(), error);
  if (r != 0) library_failure(r, error, w);
  // The record is made after the library has succeeded, so a refused ⎕NEW leaves none behind. The
  // argument copy is no longer needed by then.
  const uint32_t rec = create_object_instance(objrec::header_size, w);
  uint8_t* p = w->at(rec);
  p[objrec::arch] = static_cast<uint8_t>(number);
  wr32(p + objrec::members, handle);
  // The number is returned without a reference counted for it; that is left to the caller.
  return rd32(p + objrec::number);
}

void external_get_property(uint32_t object, const std::string& name, bool as_reference, ws* w) {
  const target t = target_of(object, w);
  const std::string member = member_name(name, w);
  const uint32_t size = call_area_size(w);
  char error[KOVAOBJ_ERROR_SIZE] = {};
  const int32_t r = t.e->get_property(t.e->context, t.handle, t.class_flag, member.c_str(), w->at(w->heap_top), size,
                                      apl_exports(), error, as_reference ? 1 : 0);
  if (r != 0) library_failure(r, error, w);
  // A null property value is kept from display for .NET alone, whereas external_run_method does so
  // for every architecture.
  take_answer(size, t.arch, false, t.arch == extarch::net, w);
}

void external_run_method(uint32_t object, const std::string& name, uint32_t argument, bool as_reference, ws* w) {
  const target t = target_of(object, w);
  const std::string member = member_name(name, w);
  const uint32_t size = call_area_size(w);
  uint8_t* area = w->at(w->heap_top);
  if (argument != 0) {
    internal_to_objref(argument, area, t.arch, size, w);
  } else {
    // No argument: the empty numeric vector.
    if (size < argument_spare + 16) xwsfll(w);
    // Sixteen bytes make a complete empty integer vector: its length in the second word, one axis,
    // and a shape of 0 left by the clearing.
    std::memset(area, 0, 16);
    wr32(area + 4, 16);
    area[arr::type] = ty::integer;
    wr16(area + arr::rank4, 4);
  }
  char error[KOVAOBJ_ERROR_SIZE] = {};
  // The same area is argument and answer, so the library overwrites the argument with its result.
  const int32_t r = t.e->run_method(t.e->context, t.handle, t.class_flag, member.c_str(), area, area, size,
                                    apl_exports(), error, as_reference ? 1 : 0);
  if (r != 0) library_failure(r, error, w);
  take_answer(size, t.arch, false, true, w);
}

void external_set_property(uint32_t object, const std::string& name, uint32_t value, ws* w) {
  const target t = target_of(object, w);
  const std::string member = member_name(name, w);
  const uint32_t size = call_area_size(w);
  if (size < assign_least_area) xwsfll(w);
  uint8_t* area = w->at(w->heap_top);
  internal_to_objref(value, area, t.arch, size, w);
  char error[KOVAOBJ_ERROR_SIZE] = {};
  // Nothing is adopted afterwards; the argument copy is simply left in free space.
  const int32_t r = t.e->set_property(t.e->context, t.handle, t.class_flag, member.c_str(), area, apl_exports(), error);
  if (r != 0) library_failure(r, error, w);
}

namespace {

constexpr int32_t file_io = 68;  // FILE I/O ERROR
// The threshold under which room_for_call collects, also the spare kept when external_class_chain
// builds its result.
constexpr uint32_t least_free = 256;
constexpr uint32_t chain_room = 512;  // ⎕CLASS wants this much after a collection
constexpr int max_chain = 4096;       // class levels a library may give

// Collects when less than `least_free` bytes are free; WS FULL unless
// `need` bytes are free then.
void room_for_call(uint32_t need, ws* w) {
  if (free_space(w) < least_free) gcol(w);
  if (free_space(w) < need) xwsfll(w);
}

[[noreturn]] void unexpected_reply(ws* w) {
  raise_extended_error_ascii(file_io, "Unexpected data type from external architecture", w);
}

// A reply that names one object: its handle, 0 for the null reference.
uint32_t one_handle(const uint8_t* area, uint32_t size, ws* w) {
  // A scalar and a one-element array of any rank both pass; the handle is found after the shape,
  // whatever its length.
  if (!host_array_sound(area, size) || area[arr::type] != ty::object_ref || image_count(area) != 1) unexpected_reply(w);
  return rd32(area + arr::shape + rd16(area + arr::rank4));
}

[[noreturn]] void not_implemented(const char* message, const std::string& name, ws* w) {
  std::string m(message);
  // The message must contain "%s"; without it the replacement position is invalid and std::string
  // throws.
  m.replace(m.find("%s"), 2, name);
  raise_extended_error_ascii(err::domain, m.c_str(), w);
}

// The references of a target that is a class of its library: the object
// itself, counted.
void push_self(uint32_t object, ws* w) {
  uint8_t* z = oprslt(1, 0, ty::object_ref, 0, w);
  wr32(z, object);
  // The count goes up together with the flag below, which says that this block's references are
  // counted.
  inc_object_reference_count(object, w);
  w->at(w->sp)[1] |= seb::counted;
}

}  // namespace

void raise_library_error(int32_t code, char* error, ws* w) { library_failure(code, error, w); }

void take_external_answer(uint32_t size, uint8_t architecture, bool class_flag, bool quiet_null, ws* w) {
  take_answer(size, architecture, class_flag, quiet_null, w);
}

std::vector<uint8_t> external_argument_image(uint32_t block, ws* w) {
  // The copy lies outside the heap, so a collection cannot move it. Unlike internal_to_objref it
  // leaves object numbers as they are and does not turn them into handles.
  if (arr_type(w, block) == ty::progression) {
    // The compact index vector as the integers it stands for.
    const uint64_t n = arr_count(w, block);
    const uint32_t rank4 = arr_rank4(w, block);
    const uint64_t length = arr::shape + rank4 + 4 * n;
    if (length > 0x7FFFFFFF) xwsfll(w);
    std::vector<uint8_t> b(length);
    std::memcpy(b.data(), w->at(block), arr::shape + rank4);
    wr32(b.data(), 0);
    wr32(b.data() + 4, static_cast<uint32_t>(length));
    b[arr::type] = ty::integer;
    const int32_t first = rdi32(w->at(arr_data(w, block)));
    for (uint64_t i = 0; i < n; ++i) wri32(b.data() + arr::shape + rank4 + 4 * i, first + static_cast<int32_t>(i));
    return b;
  }
  const uint8_t* p = w->at(block);
  std::vector<uint8_t> b(p, p + blk_length(w, block));
  b[0] = b[1] = b[2] = b[3] = 0;
  return b;
}

void external_class_chain(uint32_t object, ws* w) {
  room_for_call(chain_room, w);
  const target t = target_of(object, w);
  if (t.e->class_ref == nullptr || t.e->parent == nullptr)
    raise_extended_error_ascii(err::domain, "Architecture does not support call to get parent class", w);
  const uint32_t size = call_area_size(w);
  uint8_t* area = w->at(w->heap_top);
  char error[KOVAOBJ_ERROR_SIZE] = {};
  // The object itself stands first when it is a class: no second object
  // is made for its handle.
  std::vector<uint32_t> handles{0};
  uint32_t current = t.handle;
  // An instance starts from its class, a class from its own handle. For an instance of A with
  // parents B and C the list is A B C; for A itself it is 0 B C, the 0 being replaced by the
  // object at the end.
  if (!t.class_flag) {
    const int32_t r = t.e->class_ref(t.e->context, t.handle, area, size, apl_exports(), error);
    if (r != 0) library_failure(r, error, w);
    current = handles[0] = one_handle(area, size, w);
  }
  while (current != 0) {
    // Also ends a chain in which a library's parents lead round in a circle.
    if (handles.size() > max_chain) limit_error(w);
    // The flag is 1 because everything reached here is a class. One area serves all the replies,
    // each being reduced to its handle before the next call.
    const int32_t r = t.e->parent(t.e->context, current, 1, area, size, apl_exports(), error);
    if (r != 0) library_failure(r, error, w);
    current = one_handle(area, size, w);
    if (current != 0) handles.push_back(current);
  }
  // An instance for which the library names no class gives an empty vector.
  if (t.class_flag == 0 && handles[0] == 0) handles.erase(handles.begin());
  const uint64_t length = arr::shape + 4 + 4 * uint64_t{handles.size()};
  if (length + least_free > size) xwsfll(w);
  // With the last reply read, the area is free to hold the reference vector, built by hand in the
  // same form a library would return.
  std::memset(area, 0, arr::shape + 4);
  wr32(area + 4, static_cast<uint32_t>(length));
  area[arr::type] = ty::object_ref;
  wr16(area + arr::rank4, 4);
  wr32(area + arr::shape, static_cast<uint32_t>(handles.size()));
  for (size_t i = 0; i < handles.size(); ++i) wr32(area + arr::shape + 4 + 4 * i, handles[i]);
  adopt_host_result(static_cast<uint32_t>(length), w);
  // True marks each new record as a class. The leading 0 of a class target is skipped, so no
  // record is made for it.
  external_to_internal(t.arch, true, w);
  if (t.class_flag) {
    const uint32_t b = read_entry(w, w->sp).value;
    // The element was null, so there is no earlier reference to give up. The conversion has
    // already marked the block as counted, hence the count.
    wr32(w->at(arr_data(w, b)), object);
    inc_object_reference_count(object, w);
  }
}

void external_base(uint32_t object, ws* w) {
  room_for_call(least_free, w);
  const target t = target_of(object, w);
  if (t.e->parent == nullptr)
    raise_extended_error_ascii(err::domain, "Architecture does not support call to get parent class", w);
  const uint32_t size = call_area_size(w);
  char error[KOVAOBJ_ERROR_SIZE] = {};
  const int32_t r = t.e->parent(t.e->context, t.handle, t.class_flag, w->at(w->heap_top), size, apl_exports(), error);
  if (r != 0) library_failure(r, error, w);
  // The parent is recorded as a class whether the target was a class or an instance.
  take_answer(size, t.arch, true, false, w);
}

void external_clone(uint32_t object, uint32_t count, ws* w) {
  room_for_call(least_free, w);
  const target t = target_of(object, w);
  if (t.e->clone == nullptr) raise_extended_error_ascii(err::domain, "Architecture does not support clone operation", w);
  const uint32_t size = call_area_size(w);
  char error[KOVAOBJ_ERROR_SIZE] = {};
  const int32_t r = t.e->clone(t.e->context, t.handle, count, w->at(w->heap_top), size, apl_exports(), error);
  if (r != 0) library_failure(r, error, w);
  // Copies take over the class flag of the object they were made from.
  take_answer(size, t.arch, t.class_flag != 0, false, w);
}

void external_get_class(int number, const std::string& name, const uint8_t* argument, ws* w) {
  external_interface& e = require_external_interface(number, name, w);
  if (e.get_class == nullptr) not_implemented("Library for architecture '%s' does not support GETCLASS", e.name, w);
  const uint32_t size = call_area_size(w);
  char error[KOVAOBJ_ERROR_SIZE] = {};
  // The argument is handed to the library as it stands; no conversion of object numbers takes
  // place here.
  const int32_t r = e.get_class(e.context, argument, w->at(w->heap_top), size, apl_exports(), error);
  if (r != 0) library_failure(r, error, w);
  take_answer(size, static_cast<uint8_t>(number), true, false, w);
}

void external_query_name(uint32_t object, external_query q, ws* w) {
  // No collection is made here: WS FULL follows at once when too little is free.
  if (free_space(w) < least_free) xwsfll(w);
  const target t = target_of(object, w);
  const uint32_t size = call_area_size(w);
  uint8_t* area = w->at(w->heap_top);
  char error[KOVAOBJ_ERROR_SIZE] = {};
  int32_t r = 0;
  bool class_flag = false;
  switch (q) {
    case external_query::display:
      r = t.e->to_string(t.e->context, t.handle, t.class_flag, area, size, apl_exports(), error);
      break;
    case external_query::class_name: {
      r = t.e->get_class_name(t.e->context, t.handle, t.class_flag, area, size, apl_exports(), error);
      if (r != 0) library_failure(r, error, w);
      // A scalar or vector of text is accepted, a matrix is not.
      if (!host_array_sound(area, size, false) || area[arr::type] != ty::character || rd16(area + arr::rank4) > 4)
        domner(w);
      const uint64_t n = image_count(area);
      if (uint64_t{size} < n + 100) xwsfll(w);
      // The text is gathered outside the workspace because oprslt allocates where the library's
      // answer lies. The result is the architecture, a colon and the class name, as in "java:"
      // followed by the name.
      std::vector<uint8_t> text;
      for (char c : t.e->name) text.push_back(fontin(static_cast<uint8_t>(c)));
      text.push_back(ch::colon);
      const uint8_t* d = area + arr::shape + rd16(area + arr::rank4);
      text.insert(text.end(), d, d + n);
      uint8_t* z = oprslt(static_cast<int32_t>(text.size()), 4, ty::character, 0, w);
      wr32(z, static_cast<uint32_t>(text.size()));
      std::memcpy(z + 4, text.data(), text.size());
      // The answer was rebuilt, not adopted, so the common ending below is bypassed.
      return;
    }
    case external_query::class_ref:
      // A class is its own class reference: the same object is pushed, with no call to the library
      // and no second record.
      if (t.class_flag) return push_self(object, w);
      if (t.e->class_ref == nullptr) not_implemented("Not implemented by library for architecture '%s'", t.e->name, w);
      r = t.e->class_ref(t.e->context, t.handle, area, size, apl_exports(), error);
      class_flag = true;
      break;
    case external_query::unbox:
      if (t.e->unbox == nullptr) not_implemented("Not implemented by library for architecture '%s'", t.e->name, w);
      r = t.e->unbox(t.e->context, t.handle, t.class_flag, area, size, apl_exports(), error);
      break;
  }
  if (r != 0) library_failure(r, error, w);
  take_answer(size, t.arch, class_flag, false, w);
}

void external_name_list(uint32_t object, bool desc, uint32_t mask, ws* w) {
  if (free_space(w) < 2 * least_free) xwsfll(w);
  const target t = target_of(object, w);
  const uint32_t size = call_area_size(w);
  char error[KOVAOBJ_ERROR_SIZE] = {};
  // Both entries take the same arguments, so one call serves the name list and the descriptions.
  const auto entry = desc ? t.e->quad_desc : t.e->quad_nl;
  const int32_t r = entry(t.e->context, t.handle, t.class_flag, mask, w->at(w->heap_top), size, apl_exports(), error);
  if (r != 0) library_failure(r, error, w);
  take_answer(size, t.arch, false, false, w);
  // Lists from .NET and Java keep the order the library gave. For the others a character matrix
  // has its rows sorted in place; results of another type or rank are left alone.
  if (t.arch == extarch::net || t.arch == extarch::java) return;
  const uint32_t b = read_entry(w, w->sp).value;
  if (arr_type(w, b) != ty::character || arr_rank(w, b) != 2) return;
  shell_sort(arr_shape(w, b, 0), arr_shape(w, b, 1), w->at(arr_data(w, b)), w);
}

int external_class_text(uint32_t object, bool ask_library, std::string& architecture, std::string& class_text, ws* w) {
  architecture.clear();
  class_text.clear();
  const uint32_t rec = find_object_instance(object, w);
  // Returns 0 on success, 1 when the object or its interface is missing, 2 when the library fails
  // or answers with something other than a line of text. With 2 the architecture name is already
  // filled in.
  if (rec == 0) return 1;
  const uint8_t* p = w->at(rec);
  external_interface* e = loaded_interface(p[objrec::arch], w);
  if (e == nullptr) return 1;
  for (char c : e->name) architecture.push_back(static_cast<char>(fontin(static_cast<uint8_t>(c))));
  if (!ask_library) return 0;
  // The answer goes to a local buffer, so the value stack and the free space stay untouched. The
  // library's error text is dropped and only the return code tells of failure.
  alignas(8) uint8_t answer[class_text_room] = {};
  char error[KOVAOBJ_ERROR_SIZE] = {};
  const int32_t r = e->get_class_name(e->context, rd32(p + objrec::members), (p[objrec::flags] & objrec::external_class) ? 1 : 0,
                                      answer, sizeof answer, apl_exports(), error);
  if (r != 0 || !host_array_sound(answer, sizeof answer, false)) return 2;
  if (answer[arr::type] != ty::character || rd16(answer + arr::rank4) > 4) return 2;
  const uint64_t n = image_count(answer);
  const uint8_t* text = answer + arr::shape + rd16(answer + arr::rank4);
  class_text.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(n));
  return 0;
}

void disconnect_external_object(uint32_t number, ws* w) {
  const uint32_t rec = find_object_instance(number, w);
  if (rec == 0) return;
  const uint8_t* p = w->at(rec);
  // Tells the other side that the object is going; the record itself is not removed here.
  if (p[objrec::type] != objrec::instance) domner(w);
  const uint8_t arch = p[objrec::arch];
  const uint32_t handle = rd32(p + objrec::members);
  if (arch == extarch::window) return delete_window_object(handle, w);
  // 0 and 2 have no other side.
  if (arch < extarch::net || arch >= extarch::count) return;
  // When the interface is already closed there is no one to tell. The result of `destroy` is
  // ignored.
  if (external_interface* e = loaded_interface(arch, w)) e->destroy(e->context, handle);
}

void close_external_interfaces(ws* w) {
  external_state* s = existing_state(w);
  // Also after a system error: a record that lies outside the heap is passed by.
  const int32_t capacity = object_pool_capacity(w);
  // Object number 0 is the null reference, so the search starts at 1. All handles are destroyed in
  // this pass, before any interface is closed, because `destroy` needs the open context.
  for (int32_t i = 1; i < capacity; ++i) {
    const uint32_t rec = find_object_instance(static_cast<uint32_t>(i), w);
    if (rec == 0 || rec < wsl::heap_start || uint64_t{rec} + objrec::header_size > w->heap_top) continue;
    const uint8_t* p = w->at(rec);
    const uint8_t arch = p[objrec::arch];
    if (p[objrec::type] != objrec::instance) continue;
    const uint32_t handle = rd32(p + objrec::members);
    if (arch == extarch::window) {
      delete_window_object(handle, w);
    } else if (s != nullptr && arch >= extarch::net && arch < extarch::count) {
      if (external_interface* e = s->table[arch]) e->destroy(e->context, handle);
    }
  }
  // Window objects are dealt with above even when no interface library was ever used.
  if (s == nullptr) return;
  for (int i = extarch::net; i < extarch::count; ++i) {
    external_interface*& e = s->table[static_cast<size_t>(i)];
    if (e == nullptr) continue;
    e->close(&e->context);
    delete e;
    // Cleared so that loaded_interface reports the slot as not loaded. The library handles stay in
    // the state for a later opening or for its destructor.
    e = nullptr;
  }
}

void kill_external_objects(ws* w) {
  const int32_t capacity = object_pool_capacity(w);
  for (int32_t i = 1; i < capacity; ++i) {
    // Turns external records into APL instances without a class. The records and their numbers
    // remain, so existing references still find something. No library is called and the handles
    // are wiped, so a library that has to be told must be told before this.
    const uint32_t rec = find_object_instance(static_cast<uint32_t>(i), w);
    if (rec == 0) continue;
    uint8_t* p = w->at(rec);
    if (p[objrec::arch] == objrec::arch_apl) continue;
    p[objrec::arch] = objrec::arch_apl;
    p[objrec::type] = objrec::instance;
    p[objrec::flags] &= static_cast<uint8_t>(~objrec::external_class);
    wr32(p + objrec::class_word, 0);
    for (uint32_t word : {objrec::class_name, objrec::members, 64u, 68u}) wr32(p + word, 0);
  }
}

std::string member_path_text(const char* path, bool& as_reference, ws* w) {
  std::vector<uint8_t> p(reinterpret_cast<const uint8_t*>(path), reinterpret_cast<const uint8_t*>(path) + std::strlen(path));
  // A final .⎕REF (not after $) asks for the member as a reference.
  auto is = [&](size_t i, char c) { return fontout(p[i]) == static_cast<uint8_t>(c) || fontout(p[i]) == static_cast<uint8_t>(c - 'A' + 'a'); };
  const size_t n = p.size();
  // "Size.⎕REF" becomes "Size" with the flag set, in upper or lower case. The flag is not cleared
  // otherwise, so a caller's true stays true.
  if (n >= 5 && p[n - 5] == ch::dot && p[n - 4] == ch::quad && is(n - 3, 'R') && is(n - 2, 'E') && is(n - 1, 'F') &&
      !(n >= 6 && p[n - 6] == ch::dollar)) {
    as_reference = true;
    p.resize(n - 5);
  }
  std::string name;
  for (size_t i = 0; i < p.size(); ++i) {
    // "a$.b" gives "a.b". A "$" at the very end has nothing to protect and is kept.
    if (p[i] == ch::dollar && i + 1 < p.size()) ++i;  // the next character as it stands
    name.push_back(static_cast<char>(fontout(p[i])));
  }
  if (name.size() > max_member_name) limit_error(w);
  return name;
}

void external_object_member(uint32_t object, const char* path, uint32_t right, bool as_reference, ws* w) {
  // The path may switch `as_reference` on even when the caller passed false.
  const std::string name = member_path_text(path, as_reference, w);
  if (right == 0) return external_get_property(object, name, as_reference, w);
  // The stack entry is resolved to its block just before the call, as a block address does not
  // survive a collection.
  external_run_method(object, name, find_ws_entry(right, w), as_reference, w);
}

void external_object_assign(uint32_t object, const char* path, uint32_t value, bool each, ws* w) {
  std::string name;
  // Here "$" and a final .⎕REF have no special meaning; the path is merely translated to display
  // characters.
  for (const char* p = path; *p != 0; ++p) name.push_back(static_cast<char>(fontout(static_cast<uint8_t>(*p))));
  uint32_t v = find_ws_entry(value, w);
  // One value shared among several objects may come as a nested scalar, whose item is what is
  // assigned. With the block at 5000 and an item offset of 20, the array passed on is at 5020,
  // inside the block.
  if (each && arr_type(w, v) == ty::nested && arr_rank(w, v) == 0) v += rd32(w->at(arr_data(w, v)));
  external_set_property(object, member_name(name, w), v, w);
}

// The calls from below.
void install_external_objects_hooks() {
  external_objects_layer.close_interfaces = close_external_interfaces;
  external_objects_layer.object_text = external_class_text;
}

int32_t external_get_next_event(uint8_t* area, uint32_t size, ws* w) {
  external_state* s = existing_state(w);
  if (s == nullptr) return err::value;
  // Interfaces are asked in slot order and the first that returns 0 wins. A nonzero code counts as
  // no event and its error text is dropped.
  for (int i = extarch::net; i < extarch::count; ++i) {
    external_interface* e = s->table[static_cast<size_t>(i)];
    if (e == nullptr) {
      // Named architectures fill their slots from the bottom, so the first empty one ends the
      // search; the fixed slots below may be empty independently.
      if (i >= extarch::first_further) break;
      continue;
    }
    if (e->get_next_event == nullptr) continue;
    char error[KOVAOBJ_ERROR_SIZE] = {};
    if (e->get_next_event(e->context, area, size, apl_exports(), error) != 0) continue;
    // This number is what the event functions, such as ⎕EVN, read to find the library to ask.
    // Without a channel the event is still returned but not recorded.
    if (host_channel* c = context_of(w).channel.get()) c->current_event = i;
    return 0;
  }
  return err::value;
}

void set_external_library_loader(std::function<LibraryHandle*(const std::string&)> loader, ws* w) {
  // Affects libraries not yet loaded; those already in the map keep their handles.
  state_of(w).loader = std::move(loader);
}

}  // namespace kova
