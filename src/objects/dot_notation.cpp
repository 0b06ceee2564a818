// Dot notation, member access, method calls and property assignment (see
// the header).
#include "objects/dot_notation.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/heap_reuse.h"
#include "core/modes.h"
#include "core/object_pool.h"
#include "core/symbol_table.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "objects/classes.h"
#include "eval/error_handler.h"
#include "eval/evaluator.h"
#include "objects/external_objects.h"
#include "eval/function_call.h"
#include "eval/member_cache.h"
#include "objects/object_functions.h"
#include "objects/objects.h"
#include "eval/operator_framework.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "format/session_output.h"
#include "core/runtime_helpers.h"
#include "sysfn/system_names.h"
#include "marshal/marshal.h"
#include "sysfn/host_results.h"

namespace kova {

namespace {

constexpr char unit[] = "c_src/aplobj";
constexpr uint8_t member_class_undecided = 128;
constexpr uint8_t as_reference = 0x01;
constexpr uint32_t derfn_fixed = 42;    // bytes of a method derived function before its array

uint32_t word(const ws* w, uint32_t at) { return rd32(w->at(at)); }
uint8_t cls_of(const ws* w, uint32_t entry) { return *w->at(entry) & 0x7f; }

// The text of a symbol's name, in the internal set, written at `out`
// (room for 255 characters, the longest a name has): its length.
uint32_t name_into(uint16_t token, uint8_t* out, ws* w) {
  const uint32_t e = symbol_entry(token, w);
  const uint32_t length = sym_length(w, e);
  const uint32_t name = sym_name(w, e);
  if (length <= 3) {
    for (uint32_t n = 0; n < length; ++n) out[n] = static_cast<uint8_t>(name >> (16 - 8 * n));
    return length;
  }
  if (name >= heap_first(w) && uint64_t{name} + 8 + length <= w->ws_end) {
    std::memcpy(out, w->at(name + 8), length);
    return length;
  }
  return 0;
}

// True when a symbol names a system name (its first character is ⎕).
bool is_system_token(uint16_t token, ws* w) {
  const uint32_t e = symbol_entry(token, w);
  const uint32_t length = sym_length(w, e);
  const uint32_t name = sym_name(w, e);
  if (length == 0) return false;
  if (length <= 3) return static_cast<uint8_t>(name >> 16) == ch::quad;
  return name >= heap_first(w) && uint64_t{name} + 8 + length <= w->ws_end && *w->at(name + 8) == ch::quad;
}

std::vector<uint8_t> name_of(uint16_t token, ws* w) {
  uint8_t text[256];
  const uint32_t length = name_into(token, text, w);
  return std::vector<uint8_t>(text, text + length);
}

bool is_ref_name(const uint8_t* n, size_t size) {
  if (size != 4 || n[0] != ch::quad) return false;
  auto up = [](uint8_t c) { return ch::is_small(c) ? static_cast<uint8_t>(c - ch::case_distance) : c; };
  return up(n[1]) == ch::R && up(n[2]) == ch::E && up(n[3]) == ch::F;
}
bool is_ref_name(const std::vector<uint8_t>& n) { return is_ref_name(n.data(), n.size()); }

// The record of a live object, 0 for the null reference or an empty slot.
uint32_t live_record(uint32_t number, ws* w) {
  if (number == 0 || !has_object_pool(w)) return 0;
  if (number >= word(w, w->obj_pool + objpool::capacity)) sup_syser(unit, 987, w);
  const uint32_t rec = word(w, object_slot(w, number));
  return rec & objpool::forwarded ? 0 : rec;
}

uint8_t arch_of(uint32_t rec, const ws* w) { return *w->at(rec + objrec::arch); }

// The class record an object's members are sought in: a class itself, an
// instance's class (0 when it has been deleted).
uint32_t lookup_class(uint32_t rec, ws* w) {
  if (*w->at(rec + objrec::type) == objrec::class_def) return rec;
  const uint32_t cls = live_record(word(w, rec + objrec::class_word), w);
  if (cls == 0 || *w->at(cls + objrec::type) != objrec::class_def || word(w, cls + objrec::class_name) == 0) return 0;
  return cls;
}

// The member record of `token` in the chain from class record `cls`, and
// the class holding it.
uint32_t chain_member_record(uint32_t cls, uint16_t token, uint32_t& holder, ws* w) {
  holder = 0;
  uint32_t found = 0;
  if (cls != 0 && *w->at(cls + objrec::type) == objrec::class_def && member_cache_find(cls, token, found, holder, w))
    return found;
  const uint32_t start = cls;
  const int32_t limit = object_pool_capacity(w);
  for (int32_t steps = 0; cls != 0 && steps <= limit; ++steps) {
    if (*w->at(cls + objrec::type) != objrec::class_def) sup_syser(unit, 5397, w);
    const uint32_t n = class_member_count(w, cls);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t m = objrec::member(cls, i);
      if (rd16(w->at(m + objrec::m_token)) == token) {
        holder = cls;
        member_cache_store(start, token, m, holder, w);
        return m;
      }
    }
    const uint32_t parent = word(w, cls + objrec::parent);
    cls = parent ? class_record(parent, w) : 0;
  }
  if (cls == 0 && start != 0) member_cache_store(start, token, 0, 0, w);
  return 0;
}

// The index of `token` in an instance's own property table, -1 when none.
int32_t own_index(uint32_t rec, uint16_t token, ws* w) {
  if (*w->at(rec + objrec::type) != objrec::instance) return -1;
  const int32_t n = static_cast<int32_t>(word(w, rec + objrec::members));
  for (int32_t i = 0; i < n; ++i)
    if (rd16(w->at(objrec::member(rec, static_cast<uint32_t>(i)) + objrec::m_token)) == token) return i;
  return -1;
}

[[noreturn]] void private_error(ws* w) {
  raise_extended_error_ascii(err::domain, "Cannot access private class member from outside the class", w);
}

// The member of object `slot` as dot notation sees it from outside: its
// kind (255 none) and, for a property, the value block (0 none).
uint8_t outside_member(uint32_t slot, uint16_t token, uint32_t& value, uint8_t& flags, ws* w) {
  value = 0;
  flags = 0;
  const uint32_t rec = live_record(slot, w);
  if (rec == 0) valer(w);
  const uint32_t cls = lookup_class(rec, w);
  if (cls == 0) return mkind::missing;
  uint32_t holder;
  const uint32_t m = chain_member_record(cls, token, holder, w);
  if (m == 0) return mkind::missing;
  const uint8_t kind = *w->at(m + objrec::m_kind);
  flags = *w->at(m + objrec::m_flags) & mattr::mask;
  if (kind == mkind::missing) return kind;
  if ((flags & mattr::private_member) && slot != w->this_class) private_error(w);
  value = kind == mkind::no_value ? 0 : word(w, m + objrec::m_value);
  if (kind == mkind::property || kind == mkind::no_value) {
    uint32_t inst = rec;
    if (*w->at(rec + objrec::type) == objrec::class_def) {
      const int32_t i = find_calling_instance(w);
      inst = i > 0 ? live_record(static_cast<uint32_t>(i), w) : 0;
    }
    // An instance's own value shadows the class's, a class-wide one too
    // (an instance given a class that holds the name class-wide keeps it).
    if (inst != 0) {
      const int32_t i = own_index(inst, token, w);
      if (i >= 0) value = word(w, objrec::member_value_word(inst, static_cast<uint32_t>(i)));
    }
  }
  return kind;
}

// Pushes a copy of the value block that `find` gives (called again after
// the allocation, which may move it), with its references counted.
template <typename Find>
void push_value_copy(Find find, ws* w) {
  const uint32_t length = blk_length(w, find());
  const uint32_t b = stack_new_block(length, w);
  const uint32_t from = find();
  std::memcpy(w->at(b + 8), w->at(from + 8), length - 8);
  *w->at(b) &= static_cast<uint8_t>(~blk::strand_bit);
  const uint8_t t = arr_type(w, b);
  if (t == ty::object_ref || t == ty::nested) inc_array_reference_counts(b, w);
}

// Pushes the value of property `token` of object `slot`.
void push_property(uint32_t slot, uint16_t token, ws* w) {
  auto find = [&] {
    uint32_t v;
    uint8_t flags;
    const uint8_t kind = outside_member(slot, token, v, flags, w);
    if (kind == mkind::missing || v == 0) valer(w);
    return v;
  };
  push_value_copy(find, w);
}

// Replaces the `k` entries from sp with the entry on top (pushed above them).
void replace_entries(uint32_t k, ws* w) {
  const stack r = read_entry(w, w->sp);
  for (uint32_t i = 1; i <= k; ++i) {
    const stack e = read_entry(w, w->sp + stack_entry_size * i);
    if (e.tag < 0 && e.value != 0) mgarb(e.value, w);
  }
  const uint32_t at = w->sp + stack_entry_size * k;
  write_entry(w, at, r);
  if (r.tag < 0 && r.value != 0) set_owner(w, r.value, at, owner::stack);
  w->sp = at;
}

// The results of `count` calls on top of the stack (the first deepest)
// become one array of the objects' shape, which replaces them.
void gather_results(uint32_t count, uint32_t rank4, const uint32_t* shape, ws* w) {
  uint64_t items = 0;
  const uint8_t type = examine_result(items, count, w);
  if (type == 0) valer(w);
  uint8_t* z = oprslt(static_cast<int32_t>(count), rank4, type, type == ty::nested ? static_cast<uint32_t>(items) : 0, w);
  std::memcpy(z, shape, rank4);
  const uint32_t zb = read_entry(w, w->sp).value;
  const uint32_t data = arr_data(w, zb);
  uint32_t pos = data - zb + 4 * count;
  const uint32_t first = w->sp + stack_entry_size * count;  // the first result
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t at = first - stack_entry_size * k;
    const uint32_t b = read_entry(w, at).value;
    place_result_item(zb, type, k, b, pos, w);
  }
  // The results' references pass to the gathered array: it counts them
  // afresh, and the results go.
  if (type == ty::object_ref || type == ty::nested) inc_array_reference_counts(zb, w);
  replace_entries(count, w);
}

// An empty result of the objects' shape.
void push_empty(uint8_t type, uint32_t rank4, const uint32_t* shape, ws* w) {
  uint8_t* z = oprslt(0, rank4, type, 0, w);
  std::memcpy(z, shape, rank4);
}

// The shape of the array block `b`.
uint32_t shape_of(uint32_t b, uint32_t* shape, ws* w) {
  const uint32_t rank4 = arr_rank4(w, b);
  std::memcpy(shape, w->at(b + arr::shape), rank4);
  return rank4;
}

// What an answer kept about object `number` depends on: the object is the
// same record (number, place, serial, class and count of own values) and
// neither the classes (the member cache's generation) nor the places of
// blocks (the definition stamp) have changed since it was taken.
struct object_stamp {
  const ws* owner;
  uint64_t generation;
  uint32_t stamp, number, rec, serial, class_word, own;

  void take(uint32_t n, uint32_t r, ws* w) {
    owner = w;
    generation = member_cache_detail::generation.load(std::memory_order_relaxed);
    stamp = context_of(w).definition_changes;
    number = n;
    rec = r;
    serial = word(w, r + objrec::serial_lo);
    class_word = word(w, r + objrec::class_word);
    own = word(w, r + objrec::members);
  }
  bool holds(uint32_t n, ws* w) const {
    if (owner != w || number != n || n == 0 ||
        generation != member_cache_detail::generation.load(std::memory_order_relaxed) ||
        stamp != context_of(w).definition_changes)
      return false;
    const uint32_t r = pool_record(n, w);
    return r == rec && r != 0 && word(w, r + objrec::serial_lo) == serial &&
           word(w, r + objrec::class_word) == class_word && word(w, r + objrec::members) == own;
  }
};

// The last method called through a dot on one object: its kind, flags and
// header, taken again while its object's stamp holds. A loop calling one
// method of one object asks this twice a call.
struct method_memo {
  object_stamp of;
  uint32_t header;
  uint16_t token;
  uint8_t kind, flags;
  bool plain;  // the name is a plain name, no system name (`plain_member_name`)
};
thread_local constinit method_memo last_method{};

bool remembered_method(uint32_t slot, uint16_t token, uint8_t& kind, uint8_t& flags, uint32_t& header, ws* w) {
  const method_memo& m = last_method;
  if (m.token != token || !m.of.holds(slot, w)) return false;
  kind = m.kind;
  flags = m.flags;
  header = m.header;
  return true;
}

// True when the symbol's name is one that a member path takes as a plain
// name: it has a name, which is not a system name.
bool plain_member_name(uint16_t token, ws* w) {
  uint8_t text[256];
  return name_into(token, text, w) != 0 && text[0] != ch::quad;
}

void remember_method(uint32_t slot, uint16_t token, uint8_t kind, uint8_t flags, uint32_t header, ws* w) {
  const uint32_t rec = pool_record(slot, w);
  if (rec == 0 || *w->at(rec + objrec::arch) != objrec::arch_apl) return;
  method_memo& m = last_method;
  m.of.take(slot, rec, w);
  m.header = header;
  m.token = token;
  m.kind = kind;
  m.flags = flags;
  // The name of a member's token stays while the stamp holds: the class
  // holds a use of its symbol, and any change of the class drops the stamp.
  m.plain = plain_member_name(token, w);
}

// The member class of `token` as the first live internal object of the
// array sees it (128 when none decides).
uint8_t decide_member_class(uint32_t array, uint16_t token, ws* w) {
  const uint32_t n = static_cast<uint32_t>(arr_count(w, array));
  if (n == 1 && token == last_method.token) {
    uint8_t kind, flags;
    uint32_t header;
    if (remembered_method(word(w, arr_data(w, array)), token, kind, flags, header, w))
      return kind == sym::niladic_fn ? cls::resolve : cls::named_fn;
  }
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t rec = live_record(word(w, arr_data(w, array) + 4 * i), w);
    if (rec == 0 || arch_of(rec, w) != objrec::arch_apl) continue;
    const uint32_t cls = lookup_class(rec, w);
    if (cls == 0) continue;
    uint32_t holder;
    const uint32_t m = chain_member_record(cls, token, holder, w);
    if (m == 0) return member_class_undecided;
    switch (*w->at(m + objrec::m_kind)) {
      case sym::niladic_fn: return cls::resolve;
      case sym::monadic_fn: case sym::dyadic_fn: return cls::named_fn;
      case sym::variable: case sym::variable_4: case sym::no_value: return cls::array;
      case sym::monadic_op_monadic: case sym::monadic_op_dyadic: return cls::user_monadic_op;
      case sym::dyadic_op_monadic: case sym::dyadic_op_dyadic: return cls::user_dyadic_op;
      default: return member_class_undecided;
    }
  }
  return member_class_undecided;
}

// The method of `token` of an internal object `slot`, checked before it is
// called: VALUE ERROR when it is no method there. Gives its kind, and its
// header through `header`.
uint8_t check_method(uint32_t slot, uint16_t token, bool niladic, uint32_t& header, ws* w) {
  uint8_t flags, kind;
  if (remembered_method(slot, token, kind, flags, header, w)) {
    if ((flags & mattr::private_member) && slot != w->this_class) private_error(w);
    return kind;
  }
  kind = outside_member(slot, token, header, flags, w);
  if (kind == mkind::missing || header == 0) valer(w);
  if (kind > sym::dyadic_fn && !niladic) synter(w);
  if (kind <= sym::dyadic_fn) remember_method(slot, token, kind, flags, header, w);
  return kind;
}

// Reads a member or calls a niladic member of one object, with the object
// array, dot and name entries at sp .. sp + 12 (`k` entries with the
// path). Returns the evaluator's mode.
int run_method_no_args(uint32_t slot, uint16_t token, const char* path, bool sysname, bool asref, uint32_t k, ws* w) {
  const uint32_t rec = live_record(slot, w);
  if (rec != 0 && arch_of(rec, w) == 2) noncer(w);
  // A system name answers for a null reference itself.
  if (sysname) {
    const std::vector<uint8_t> n = name_of(token, w);
    dot_system_name(slot, n.data(), static_cast<uint32_t>(n.size()), 0, w);
    replace_entries(k, w);
    return mode::reduce;
  }
  if (rec == 0) valer(w);
  if (arch_of(rec, w) != objrec::arch_apl) {
    external_member(slot, path, 0, asref, w);
    replace_entries(k, w);
    return mode::reduce;
  }
  uint32_t v;
  uint8_t flags;
  const uint8_t kind = outside_member(slot, token, v, flags, w);
  if (kind == mkind::missing) valer(w);
  if (kind <= sym::dyadic_fn) {
    if (v == 0) valer(w);
    if (kind != sym::niladic_fn) valence_error(w);
    // A niladic method: the stack takes the layout of a niladic call (the
    // null entry, the function, the null entry) in the three entries.
    if (k != 3) sup_syser(unit, 1, w);
    const stack a = read_entry(w, w->sp);
    // The object stays alive until the method's frame holds it.
    inc_object_reference_count(slot, w);
    if (a.tag < 0 && a.value != 0) mgarb(a.value, w);
    write_entry(w, w->sp, stack{});
    write_entry(w, w->sp + 6, stack{tag::named_function, 0, token});
    write_entry(w, w->sp + 12, stack{});
    // The niladic result is shifted as a value: the token left of the
    // object is read again after it.
    give_token_back(w);
    w->result = stack{tag::named_array, 0, 0};
    w->this_aux = slot;
    int m;
    try {
      m = call_defined(0, w);
    } catch (...) {
      dec_object_reference_count(slot, w);
      throw;
    }
    dec_object_reference_count(slot, w);
    return m;
  }
  if (v == 0) valer(w);
  push_property(slot, token, w);
  replace_entries(k, w);
  return mode::reduce;
}

// A niladic member (property or system name) of every object of an array.
int array_no_args(uint32_t array_entry, uint16_t token, const char* path, bool sysname, uint32_t k, ws* w) {
  uint32_t shape[64];
  uint32_t array = find_ws_entry(array_entry, w);
  const uint32_t rank4 = shape_of(array, shape, w);
  const uint32_t n = static_cast<uint32_t>(arr_count(w, array));
  if (n == 0) {
    push_empty(ty::integer, rank4, shape, w);
    replace_entries(k, w);
    return mode::reduce;
  }
  for (uint32_t i = 0; i < n; ++i) {
    array = find_ws_entry(array_entry, w);
    const uint32_t slot = word(w, arr_data(w, array) + 4 * i);
    const uint32_t rec = live_record(slot, w);
    if (rec == 0 && !sysname) valer(w);
    if (sysname) {
      const std::vector<uint8_t> nm = name_of(token, w);
      dot_system_name(slot, nm.data(), static_cast<uint32_t>(nm.size()), 0, w);
    } else if (arch_of(rec, w) != objrec::arch_apl) {
      external_member(slot, path, 0, false, w);
    } else {
      uint32_t v;
      uint8_t flags;
      const uint8_t kind = outside_member(slot, token, v, flags, w);
      if (kind == mkind::missing || v == 0) valer(w);
      if (kind <= 2) noncer(w);  // a niladic method of many objects comes through the method path
      push_property(slot, token, w);
    }
  }
  gather_results(n, rank4, shape, w);
  replace_entries(k, w);
  return mode::reduce;
}

// Builds the method derived function from the object array of the entry at
// `array_entry`, which it replaces.
uint32_t build_method_function(uint32_t array_entry, uint16_t token, uint8_t mclass, uint8_t flags,
                               std::string_view path, ws* w) {
  const uint32_t first = find_ws_entry(array_entry, w);
  const uint32_t length = blk_length(w, first);
  const uint32_t path_at = derfn_fixed + ((length + 3) & ~3u);
  const uint32_t total = path_at + static_cast<uint32_t>(path.size()) + 1;
  const uint32_t collections = context_of(w).collections;
  const uint32_t d = heap_alloc_reuse((total + 3) & ~3u, w);
  // Only a collection moves the array.
  const uint32_t array = context_of(w).collections == collections ? first : find_ws_entry(array_entry, w);
  std::memset(w->at(d + 8), 0, derfn_fixed - 8);
  set_arr_header(w, d, ty::derived_fn, 0);
  *w->at(d + dfx::kind) = dfx::kind_method;
  wr16(w->at(d + dfx::m_token), token);
  *w->at(d + dfx::m_class) = mclass;
  *w->at(d + dfx::m_flags) = flags;
  wr32(w->at(d + dfx::m_path), path_at);
  write_entry(w, d + dfx::operand, stack{tag::methods, 0, dfx::first_inline});
  std::memcpy(w->at(d + dfx::first_inline), w->at(array), length);
  *w->at(d + dfx::first_inline) = 0;
  std::memcpy(w->at(d + path_at), path.data(), path.size());
  *w->at(d + path_at + static_cast<uint32_t>(path.size())) = 0;
  if (arr_rank4(w, d + dfx::first_inline) == 0) inc_object_reference_count(word(w, arr_data(w, d + dfx::first_inline)), w);
  else inc_array_reference_counts(d + dfx::first_inline, w);
  const stack e = read_entry(w, array_entry);
  if (e.tag < 0 && e.value != 0) mgarb(e.value, w);
  write_entry(w, array_entry, stack{tag::derived_function, 0, d});
  set_owner(w, d, array_entry, owner::stack);
  return d;
}

// Pushes item i of the argument of entry `entry` (its only element when it
// has one) as a temporary, its references counted.
void push_argument_item(uint32_t entry, uint32_t i, ws* w) {
  auto source = [&] { return find_ws_entry(entry, w); };
  const uint32_t b0 = source();
  if (arr_count(w, b0) == 1 && arr_type(w, b0) != ty::nested) {
    push_value_copy(source, w);
    return;
  }
  const uint8_t t = arr_type(w, b0);
  if (t == ty::nested) {
    const uint32_t k = arr_count(w, b0) == 1 ? 0 : i;
    push_value_copy([&] { const uint32_t b = source(); return b + word(w, arr_data(w, b) + 4 * k); }, w);
    return;
  }
  const uint8_t rt = t == ty::progression ? ty::integer : t;
  const uint32_t b = stack_new_block(array_block_length(0, data_size(rt, 1)), w);
  const uint32_t src = source();
  set_arr_header(w, b, rt, 0);
  const uint8_t* s = w->at(arr_data(w, src));
  uint8_t* dst = w->at(arr_data(w, b));
  if (t == ty::progression) wri32(dst, rdi32(s) + static_cast<int32_t>(i));
  else if (t == ty::boolean) wr32(dst, (rd32(s + 4 * (i / 32)) << (i % 32)) & 0x80000000u);
  else std::memcpy(dst, s + uint64_t{i} * elem_size(t), elem_size(t));
  if (t == ty::object_ref) inc_array_reference_counts(b, w);
}

// Starts object i's call of an array method: the control pointer, then the
// call in the layout its valence takes, with the object as the method scope.
uint32_t start_array_method(uint32_t K, uint32_t i, ws* w) {
  const uint32_t d = read_entry(w, K + opc::call_fn).value;
  const uint16_t token = rd16(w->at(d + dfx::m_token));
  const uint32_t slot = word(w, arr_data(w, d + dfx::first_inline) + 4 * i);
  const bool niladic = opc_get(w, K, opc::right_slot) == 0;
  const bool dyadic = opc_get(w, K, opc::left_slot) != 0;
  const uint32_t rec = live_record(slot, w);
  if (is_system_token(token, w)) {
    // A system name with the object's item of the argument.
    if (rec != 0 && arch_of(rec, w) == 2) noncer(w);
    stack_table_ptr(K, w);
    push_argument_item(K + opc::call_right, i, w);
    const std::vector<uint8_t> name = name_of(token, w);
    dot_system_name(slot, name.data(), static_cast<uint32_t>(name.size()), w->sp, w);
    replace_entries(1, w);
    return array_method_return(w);
  }
  if (rec == 0) valer(w);
  if (arch_of(rec, w) != objrec::arch_apl) domner(w);
  uint32_t header;
  check_method(slot, token, niladic, header, w);
  stack_table_ptr(K, w);
  uint32_t at;
  if (niladic) {
    // A property among methods: its value is the object's result.
    uint32_t v;
    uint8_t flags;
    if (outside_member(slot, token, v, flags, w) > 2) {
      push_property(slot, token, w);
      return array_method_return(w);
    }
    push_fake(at, w);
    push_fake(at, w);
    write_entry(w, at, stack{tag::named_function, 0, token});
    push_fake(at, w);
    w->call_flags = 0x300000;
    w->this_aux = slot;
    return static_cast<uint32_t>(call_defined(0, w));
  }
  push_argument_item(K + opc::call_right, i, w);
  push_fake(at, w);
  write_entry(w, at, stack{tag::named_function, 0, token});
  if (dyadic) push_argument_item(K + opc::call_left, i, w);
  w->this_aux = slot;
  return static_cast<uint32_t>(dyadic ? do_xdyfn(w) : do_xmnfn(w));
}

}  // namespace

namespace {

// Where the names that running code reads inside a method of an instance
// were found: by token, the member record (0: no member), taken again
// while the current object's stamp holds. The member's kind and value are
// read from the record.
struct current_members {
  static constexpr uint32_t slots = 64;  // a power of two
  object_stamp of;
  struct {
    uint32_t key;  // the token + 1; 0 for an empty slot
    uint32_t member;
    uint8_t own;          // the member is one of the instance's own values
    uint8_t class_flags;  // the flags of the member of that name in the class chain
  } at[slots];
};
thread_local constinit current_members current{};

// `current` set up, empty, for object `number` (record `rec`).
void describe_current(uint32_t number, uint32_t rec, ws* w) {
  current.of.take(number, rec, w);
  std::memset(static_cast<void*>(current.at), 0, sizeof current.at);
}

// The member record of `token` as running code in instance `rec` sees it
// (its own values first, then its class's chain), kept in `current`;
// false when the current object is not a live instance of a live class.
[[gnu::noinline]] bool learn_current_member(uint32_t number, uint16_t token, ws* w) {
  const uint32_t rec = pool_record(number, w);
  if (rec == 0 || arch_of(rec, w) != objrec::arch_apl || *w->at(rec + objrec::type) != objrec::instance) return false;
  const uint32_t cls = lookup_class(rec, w);
  if (cls == 0) return false;
  const int32_t i = own_index(rec, token, w);
  uint32_t holder;
  const uint32_t in_chain = chain_member_record(cls, token, holder, w);
  const uint32_t member = i >= 0 ? objrec::member(rec, static_cast<uint32_t>(i)) : in_chain;
  const uint8_t class_flags = in_chain ? (*w->at(in_chain + objrec::m_flags) & mattr::mask) : 0;
  // The chain's search may have stored in the member cache; nothing moves.
  if (!current.of.holds(number, w)) describe_current(number, rec, w);
  current.at[token & (current_members::slots - 1)] = {uint32_t{token} + 1, member, i >= 0, class_flags};
  return true;
}

// `current_members_ready` when the table describes another object.
[[gnu::noinline]] bool describe_current_afresh(uint32_t number, ws* w) {
  const uint32_t rec = pool_record(number, w);
  if (rec == 0 || arch_of(rec, w) != objrec::arch_apl || *w->at(rec + objrec::type) != objrec::instance ||
      lookup_class(rec, w) == 0)
    return false;
  describe_current(number, rec, w);
  return true;
}

}  // namespace

bool current_members_ready(ws* w) {
  const uint32_t number = w->this_class;
  if (number == 0) return false;
  return current.of.holds(number, w) || describe_current_afresh(number, w);
}

uint32_t current_member_record(uint16_t token, bool& own, uint8_t& class_flags, ws* w) {
  const auto& slot = current.at[token & (current_members::slots - 1)];
  if (slot.key != uint32_t{token} + 1 && !learn_current_member(w->this_class, token, w)) {
    own = false;
    class_flags = 0;
    return 0;
  }
  own = slot.own;
  class_flags = slot.class_flags;
  return slot.member;
}

uint32_t find_current_class_member(uint16_t token, uint32_t& value, ws* w) {
  value = 0;
  if (w->this_class == 0) return 255;
  if (!current_members_ready(w)) {
    uint8_t kind = 0, flags = 0;
    if (member_cache_current(token, kind, value, w)) return kind;
    value = find_class_member(token, kind, 0, flags, w);
    return kind;
  }
  bool own;
  uint8_t flags;
  const uint32_t m = current_member_record(token, own, flags, w);
  if (m == 0) return 255;
  const uint8_t kind = *w->at(m + objrec::m_kind);
  value = kind == mkind::no_value ? 0 : word(w, m + objrec::m_value);
  return kind;
}

namespace {

// Calls method `token` (`header`, `kind`) of object `slot` with the stack in
// the layout of `call_method`, where the caller has counted one reference of
// the object for the call: the method's frame takes that count over as its
// own; a call that makes no frame, or fails before it, gives it back.
int call_counted_method(uint32_t slot, bool dyadic, uint16_t token, uint32_t header, uint8_t kind, ws* w) {
  ws_context& ctx = context_of(w);
  auto give_back = [&] {
    if (ctx.counted_scope == 0) return;
    ctx.counted_scope = 0;
    dec_object_reference_count(slot, w);
  };
  w->this_aux = slot;
  ctx.counted_scope = slot;
  int m;
  try {
    m = call_method(dyadic, token, header, kind, w);
  } catch (...) {
    give_back();
    throw;
  }
  give_back();
  return m;
}

// True when the evaluator, given the method derived function on top with
// the value `arg` below it and a parenthesis or the statement's bottom
// below that, calls it at once as monadic, the register being what it is.
bool called_at_once(uint32_t arg, ws* w) {
  if (cls_of(w, arg) != cls::array || cls_of(w, arg + stack_entry_size) != cls::rparen) return false;
  const uint8_t cur = static_cast<uint8_t>(w->result.tag) & 0x7f;
  if (cur == cls::dot || _syntab[cls::derived][cls::array] != hid::do_xmn_derfn) return false;
  const uint8_t pull = cur < cls::count ? _binding[cur][cls::derived] : 0;
  return _binding[cls::derived][cls::array] > pull;
}

// The dot of the usual call `object.Method argument`: one object, one name
// after the dot and then neither a dot nor an arrow, the name a method with
// arguments that this object was last found to have. The derived function
// takes the name's place as the general reduction leaves it, and the mode
// is reduce; when the evaluator would call that function at once with the
// value below it (`P.Move 1` as a statement), the method is called as that
// call does, without the function, and the call's mode is returned. -1,
// with nothing done, when the general reduction must decide.
int remembered_method_dot(uint32_t array_entry, uint32_t array, ws* w) {
  if (arr_rank4(w, array) != 0) return -1;
  const uint32_t dot = array_entry + stack_entry_size;
  const uint32_t name_at = dot + stack_entry_size;
  const uint32_t after = name_at + stack_entry_size;
  if (uint64_t{after} + stack_entry_size > uint64_t{w->ws_end} - 4) return -1;
  const uint8_t c = cls_of(w, dot);
  if (c != cls::bound_dot && c != cls::dot) return -1;
  const stack name = read_entry(w, name_at);
  const uint8_t nc = static_cast<uint8_t>(name.tag) & 0x7f;
  if (name.tag < 0 || (nc != cls::array && nc != cls::named_fn && nc != cls::resolve)) return -1;
  const uint8_t next = cls_of(w, after);
  if (next == cls::bound_dot || next == cls::dot || next == cls::assign) return -1;
  const uint16_t token = static_cast<uint16_t>(name.value);
  const uint32_t slot = word(w, arr_data(w, array));
  uint8_t kind, flags;
  uint32_t header;
  if (!remembered_method(slot, token, kind, flags, header, w) || kind == sym::niladic_fn) return -1;
  if (uint64_t{after} + 2 * stack_entry_size <= uint64_t{w->ws_end} - 4 && called_at_once(after, w)) {
    if (!last_method.plain) return -1;
    // The call as the derived function's would make it: the object checked
    // and counted for the call, the object and the dot gone, the method's
    // name in the function's place with the argument below it.
    if ((flags & mattr::private_member) && slot != w->this_class) private_error(w);
    inc_object_reference_count(slot, w);
    const stack a = read_entry(w, array_entry);
    if (a.tag < 0 && a.value != 0) mgarb(a.value, w);
    const stack d = read_entry(w, dot);
    if (d.tag < 0 && d.value != 0) mgarb(d.value, w);
    write_entry(w, name_at, stack{tag::named_function, 0, token});
    w->sp = name_at;
    w->call_flags = opf::via_derived;
    return call_counted_method(slot, false, token, header, kind, w);
  }
  uint8_t text[256];
  const uint32_t length = name_into(token, text, w);
  if (length == 0 || text[0] == ch::quad) return -1;
  build_method_function(array_entry, token, cls::named_fn, 0,
                        std::string_view(reinterpret_cast<const char*>(text), length), w);
  const stack f = read_entry(w, array_entry);
  const stack d = read_entry(w, dot);
  if (d.tag < 0 && d.value != 0) mgarb(d.value, w);
  write_entry(w, name_at, f);
  set_owner(w, f.value, name_at, owner::stack);
  w->sp = name_at;
  return mode::reduce;
}

}  // namespace

int do_dot_notation(ws* w) {
  hold_object_numbers hold(w);  // object numbers are kept across allocations
  const uint32_t array_entry = w->sp;
  const uint32_t array = find_ws_entry(array_entry, w);
  if (arr_type(w, array) != ty::object_ref) synter(w);
  // Only a name that was the last method called can take the short way.
  if (static_cast<uint16_t>(read_entry(w, array_entry + 2 * stack_entry_size).value) == last_method.token)
    if (const int m = remembered_method_dot(array_entry, array, w); m >= 0) return m;
  const uint32_t n = static_cast<uint32_t>(arr_count(w, array));
  uint32_t first_live = 0;
  bool any_internal = false;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t rec = live_record(word(w, arr_data(w, array) + 4 * i), w);
    if (rec == 0) continue;
    if (first_live == 0) first_live = rec;
    if (arch_of(rec, w) == objrec::arch_apl) {
      any_internal = true;
      break;
    }
  }
  // The member path.
  std::string path;
  uint32_t names = 0;
  uint16_t last_token = 0;
  bool last_system = false;
  uint8_t fixed_class = 0;
  uint8_t flags = 0;
  uint32_t p = array_entry + stack_entry_size;
  while (uint64_t{p} + stack_entry_size <= uint64_t{w->ws_end} - 4) {
    const uint8_t c = cls_of(w, p);
    if (c != cls::bound_dot && c != cls::dot) break;
    const stack name = read_entry(w, p + stack_entry_size);
    const uint8_t nc = static_cast<uint8_t>(name.tag) & 0x7f;
    const bool is_name = name.tag >= 0 && (nc == cls::array || nc == cls::named_fn || nc == cls::resolve ||
                                           nc == cls::user_monadic_op || nc == cls::user_dyadic_op ||
                                           nc == cls::derived || nc == cls::reserved);
    if (!is_name) synter(w);
    const uint16_t token = static_cast<uint16_t>(name.value);
    uint8_t text[256];
    const uint32_t length = name_into(token, text, w);
    const bool system = length != 0 && text[0] == ch::quad;
    if (system && names > 0 && !is_ref_name(text, length) && first_live != 0 &&
        arch_of(first_live, w) != objrec::arch_window) {
      fixed_class = cls::resolve;
      flags = as_reference;
      break;
    }
    if (length >= 1024 - path.size()) limit_error(w);
    path.append(reinterpret_cast<const char*>(text), length);
    path += '.';
    ++names;
    last_token = token;
    last_system = system;
    p += 2 * stack_entry_size;
    const bool more = cls_of(w, p) == cls::bound_dot || cls_of(w, p) == cls::dot;
    if (system && more) {
      fixed_class = cls::resolve;
      flags = as_reference;
      break;
    }
    if (more && n != 0 && any_internal) {
      fixed_class = cls::resolve;
      break;
    }
  }
  if (names == 0) synter(w);
  path.pop_back();  // the last dot
  if (path.size() > max_member_path) limit_error(w);
  const uint32_t k = 1 + 2 * names;
  const uint32_t after = array_entry + stack_entry_size * k;

  // Assignment.
  if (fixed_class == 0 && cls_of(w, after) == cls::assign) {
    const uint32_t value = after + stack_entry_size;
    execute_assign_property(array_entry, value, last_token, path.c_str(), w);
    for (uint32_t i = 0; i < k; ++i) {
      const stack e = read_entry(w, array_entry + stack_entry_size * i);
      if (e.tag < 0 && e.value != 0) mgarb(e.value, w);
    }
    w->sp = value;
    *w->at(value + 1) |= seb::shy;
    return mode::reduce;
  }

  uint8_t mclass = fixed_class;
  if (mclass == 0) mclass = last_system ? member_class_undecided : decide_member_class(array, last_token, w);
  if (mclass == member_class_undecided) {
    const uint8_t right = cls_of(w, after);
    const bool argument = right == cls::array || right == cls::resolve || right == cls::slash ||
                          right == cls::each || right == cls::user_monadic_op || right == cls::user_dyadic_op;
    mclass = argument ? cls::named_fn : cls::resolve;
  }
  if (mclass == cls::array || mclass == cls::resolve) {
    if (arr_rank4(w, array) == 0)
      return run_method_no_args(word(w, arr_data(w, array)), last_token, path.c_str(), last_system,
                                flags & as_reference, k, w);
    // A niladic method of many objects runs through the method path.
    if (mclass == cls::resolve && !last_system && any_internal) {
      // Leave the function in the last name's place with a null argument.
      build_method_function(array_entry, last_token, mclass, 0, path, w);
      const stack f = read_entry(w, array_entry);
      const uint32_t last = array_entry + stack_entry_size * (k - 1);
      for (uint32_t i = 1; i < k - 1; ++i) {
        const stack e = read_entry(w, array_entry + stack_entry_size * i);
        if (e.tag < 0 && e.value != 0) mgarb(e.value, w);
      }
      write_entry(w, last - stack_entry_size, f);
      set_owner(w, f.value, last - stack_entry_size, owner::stack);
      write_entry(w, last, stack{tag::named_array, 0, 0});
      w->sp = last - stack_entry_size;
      return static_cast<int>(execute_array_of_methods(f.value, w->sp, false, w));
    }
    return array_no_args(array_entry, last_token, path.c_str(), last_system, k, w);
  }
  if (mclass == cls::user_monadic_op || mclass == cls::user_dyadic_op) noncer(w);
  if (mclass != cls::named_fn) synter_class(w);
  // A method that takes arguments: the derived function takes the last
  // name's place.
  build_method_function(array_entry, last_token, mclass, flags, path, w);
  const stack f = read_entry(w, array_entry);
  for (uint32_t i = 1; i < k; ++i) {
    const stack e = read_entry(w, array_entry + stack_entry_size * i);
    if (e.tag < 0 && e.value != 0) mgarb(e.value, w);
  }
  const uint32_t last = array_entry + stack_entry_size * (k - 1);
  write_entry(w, last, f);
  set_owner(w, f.value, last, owner::stack);
  w->sp = last;
  return mode::reduce;
}

uint32_t execute_array_of_methods(uint32_t derfn, uint32_t fn_entry, bool dyadic, ws* w) {
  hold_object_numbers hold(w);  // the objects' numbers are kept across allocations
  const uint32_t d = derfn;
  const uint32_t array = d + dfx::first_inline;
  const uint16_t token = rd16(w->at(d + dfx::m_token));
  const uint8_t mclass = *w->at(d + dfx::m_class);
  const bool system = *w->at(d + word(w, d + dfx::m_path)) == ch::quad;
  if (arr_rank4(w, array) == 0) {
    const uint32_t slot = word(w, arr_data(w, array));
    const uint32_t rec = live_record(slot, w);
    if (rec == 0 && !system) valer(w);
    if (rec != 0 && arch_of(rec, w) == 2) noncer(w);
    const uint32_t right = fn_entry + stack_entry_size;
    if (system || arch_of(rec, w) != objrec::arch_apl) {
      if (dyadic) domner(w);
      if (system) {
        const std::vector<uint8_t> nm = name_of(token, w);
        dot_system_name(slot, nm.data(), static_cast<uint32_t>(nm.size()), right, w);
      } else {
        // The method's own name: the block's path word is taken by the
        // inline array's owner word.
        std::vector<uint8_t> nm = name_of(token, w);
        nm.push_back(0);
        external_member(slot, reinterpret_cast<const char*>(nm.data()), right, *w->at(d + dfx::m_flags) & as_reference, w);
      }
      replace_entries(2, w);
      return mode::reduce;
    }
    uint32_t header;
    const uint8_t kind = check_method(slot, token, false, header, w);
    // The derived function stands as the named function: the call frees it
    // once its frame holds the object. Its count of the object passes to
    // this step meanwhile (freeing it then releases nothing), and is given
    // back when the frame holds the object or the call has failed.
    *w->at(d + dfx::operand) = 0;
    // Nothing reads the derived function after this: the entry names the
    // method instead and its block goes back now, as plain memory (it holds
    // no counted reference any more), for the next dot to take again.
    const stack fe = read_entry(w, fn_entry);
    if (fe.tag < 0 && fe.value == d) {
      write_entry(w, fn_entry, stack{tag::named_function, 0, token});
      set_arr_header(w, d, ty::character, 0);
      mgarb(d, w);
    }
    return static_cast<uint32_t>(call_counted_method(slot, dyadic, token, header, kind, w));
  }
  // A method of every object, one call at a time under continuation 56.
  if (system && dyadic) domner(w);
  const bool niladic = mclass != cls::named_fn;
  if (!dyadic) {
    uint32_t at;
    push_fake(at, w);  // the placeholder gives the call the dyadic layout
  }
  // sp: placeholder or left argument, sp + 6 the function, sp + 12 the right.
  uint32_t shape[64];
  const uint32_t rank4 = shape_of(array, shape, w);
  const uint32_t n = static_cast<uint32_t>(arr_count(w, array));
  uint8_t empty_type = ty::integer;
  if (!niladic) {
    for (uint32_t side : {w->sp + 2 * stack_entry_size, dyadic ? w->sp : 0u}) {
      if (side == 0) continue;
      const uint32_t b = find_ws_entry(side, w);
      if (arr_count(w, b) == 1) continue;
      if (arr_rank4(w, b) != rank4) ranker(w);
      if (std::memcmp(w->at(b + arr::shape), shape, rank4) != 0) lener(w);
    }
    const uint32_t r = find_ws_entry(w->sp + 2 * stack_entry_size, w);
    empty_type = arr_type(w, r) == ty::progression ? ty::integer : arr_type(w, r);
  }
  if (n == 0) {
    push_empty(empty_type, rank4, shape, w);
    return mode::call_result;
  }
  w->left.type = 0;
  const uint32_t K = stack_opctl(opk::array_method, n, w);
  opc_set(w, K, opc::right_slot, niladic ? 0 : 1);
  opc_set(w, K, opc::left_slot, dyadic ? 1 : 0);
  return start_array_method(K, 0, w);
}

uint32_t array_method_return(ws* w) {
  hold_object_numbers hold(w);  // the next object's number is kept across allocations
  const uint32_t K = read_entry(w, w->sp + stack_entry_size).value;
  stack_op_result(w);
  const uint32_t done = opc_get(w, K, opc::done) + 1;
  opc_set(w, K, opc::done, done);
  if (done < opc_get(w, K, opc::count)) return start_array_method(K, done, w);
  const uint32_t d = read_entry(w, K + opc::call_fn).value;
  uint32_t shape[64];
  const uint32_t rank4 = shape_of(d + dfx::first_inline, shape, w);
  return operator_copy(K, done, rank4, shape, w);
}

// --- Assignment ---------------------------------------------------------------

void execute_assign_property(uint32_t objects, uint32_t value, uint16_t token, const char* path, ws* w) {
  const uint32_t array = find_ws_entry(objects, w);
  if (arr_type(w, array) != ty::object_ref) synter(w);
  const uint32_t n = static_cast<uint32_t>(arr_count(w, array));
  const uint32_t vb = find_ws_entry(value, w);
  const uint32_t m = static_cast<uint32_t>(arr_count(w, vb));
  if (n == 1) return assign_property(word(w, arr_data(w, array)), token, path, value, false, w);
  if (n == 0) return;
  if (m <= 1) {
    for (uint32_t i = 0; i < n; ++i)
      assign_property(word(w, arr_data(w, find_ws_entry(objects, w)) + 4 * i), token, path, value, true, w);
    return;
  }
  if (m != n) {
    if (arr_rank4(w, array) != arr_rank4(w, vb)) ranker(w);
    lener(w);
  }
  for (uint32_t i = 0; i < n; ++i) {
    // Element i of the value as a value of its own, on the stack.
    const uint32_t src = find_ws_entry(value, w);
    const uint8_t t = arr_type(w, src);
    if (t == ty::nested) {
      const uint32_t length = blk_length(w, src + word(w, arr_data(w, src) + 4 * i));
      const uint32_t b = stack_new_block(length, w);
      const uint32_t again = find_ws_entry(value, w);
      const uint32_t item = again + word(w, arr_data(w, again) + 4 * i);
      std::memcpy(w->at(b + 8), w->at(item + 8), length - 8);
      if (arr_type(w, b) == ty::object_ref || arr_type(w, b) == ty::nested) inc_array_reference_counts(b, w);
    } else {
      const uint32_t b = stack_new_block(array_block_length(0, data_size(t == ty::progression ? ty::integer : t, 1)), w);
      const uint32_t again = find_ws_entry(value, w);
      if (t == ty::progression) {
        set_arr_header(w, b, ty::integer, 0);
        wri32(w->at(arr_data(w, b)), rdi32(w->at(arr_data(w, again))) + static_cast<int32_t>(i));
      } else {
        set_arr_header(w, b, t, 0);
        const uint8_t* s = w->at(arr_data(w, again));
        uint8_t* dst = w->at(arr_data(w, b));
        if (t == ty::boolean) wr32(dst, (rd32(s + 4 * (i / 32)) << (i % 32)) & 0x80000000u);
        else std::memcpy(dst, s + uint64_t{i} * elem_size(t), elem_size(t));
        if (t == ty::object_ref) inc_array_reference_counts(b, w);
      }
    }
    const uint32_t temp = w->sp;
    try {
      assign_property(word(w, arr_data(w, find_ws_entry(objects, w)) + 4 * i), token, path, temp, false, w);
    } catch (...) {
      throw;
    }
    const stack e = read_entry(w, temp);
    mgarb(e.value, w);
    w->sp += stack_entry_size;
  }
}

void assign_property(uint32_t slot, uint16_t token, const char* path, uint32_t value, bool each, ws* w) {
  const uint32_t rec = live_record(slot, w);
  if (rec == 0) valer(w);
  if (arch_of(rec, w) != objrec::arch_apl) {
    if (arch_of(rec, w) == 2) noncer(w);
    external_assign_member(slot, path, value, each, w);
    return;
  }
  const uint32_t cls = lookup_class(rec, w);
  uint32_t holder = 0;
  const uint32_t m = cls ? chain_member_record(cls, token, holder, w) : 0;
  if (m == 0) valer(w);
  const uint8_t kind = *w->at(m + objrec::m_kind);
  const uint8_t flags = *w->at(m + objrec::m_flags) & mattr::mask;
  if (kind == mkind::missing) valer(w);
  if (kind != mkind::property && kind != mkind::no_value)
    raise_extended_error_ascii(err::domain, "Cannot assign to class member - not a property", w);
  if (flags & mattr::read_only) raise_extended_error_ascii(err::domain, "Cannot assign to read-only property", w);
  if ((flags & mattr::private_member) && slot != w->this_class) private_error(w);
  const int code = internal_assign_property(slot, token, value, each, flags, w);
  if (code != 0) sv_error(code, w);
}

int internal_assign_property(uint32_t slot, uint16_t token, uint32_t value, bool each, uint8_t flags, ws* w) {
  hold_object_numbers hold(w);  // the target's number is kept across the allocations
  uint32_t rec = live_record(slot, w);
  if (rec == 0) return 28;
  // Where the value goes: an instance's own record, or a class's member.
  uint32_t target = 0;       // object number holding the record
  uint32_t index = 0;        // member index in its record
  if (!(flags & mattr::class_wide)) {
    uint32_t inst = slot;
    if (*w->at(rec + objrec::type) == objrec::class_def) {
      const int32_t i = find_calling_instance(w);
      if (i <= 0) {
        print_errmsg_ascii("Cannot assign to property without an instance of the class", w);
        return 8;
      }
      inst = static_cast<uint32_t>(i);
    }
    rec = live_record(inst, w);
    if (rec == 0) return 28;
    if (word(w, rec + objrec::class_word) == 0 || lookup_class(rec, w) == 0) {
      print_errmsg_ascii("Cannot assign to property - class has been deleted", w);
      return 28;
    }
    int32_t i = own_index(rec, token, w);
    if (i < 0) {
      // The record grows by one property record.
      const uint32_t count = word(w, rec + objrec::members);
      const uint32_t old_length = blk_length(w, rec);
      const uint32_t b = heap_alloc(old_length + objrec::member_size, w);
      rec = live_record(inst, w);
      std::memcpy(w->at(b + 8), w->at(rec + 8), old_length - 8);
      wr32(w->at(b + objrec::members), count + 1);
      const uint32_t mr = objrec::member(b, count);
      std::memset(w->at(mr), 0, objrec::member_size);
      wr16(w->at(mr + objrec::m_token), token);
      *w->at(mr + objrec::m_kind) = mkind::property;
      replace_object_record(inst, b, w);
      i = static_cast<int32_t>(count);
    }
    target = inst;
    index = static_cast<uint32_t>(i);
  } else {
    const uint32_t cls = lookup_class(rec, w);
    if (cls == 0) return 28;
    uint32_t holder;
    const uint32_t m = chain_member_record(cls, token, holder, w);
    if (m == 0) return 28;
    const uint32_t v = find_ws_entry(value, w);
    if (contains_object_reference(v, w)) {
      print_errmsg_ascii("Cannot assign array containing an object reference to a class-wide property", w);
      return 12;
    }
    target = word(w, holder + objrec::number);
    index = (m - holder - objrec::first_member) / objrec::member_size;
  }
  // The value: a new block, its references counted; the old one goes.
  auto source = [&] {
    uint32_t v = find_ws_entry(value, w);
    if (each && arr_type(w, v) == ty::nested && arr_rank4(w, v) == 0) v += word(w, arr_data(w, v));
    return v;
  };
  const uint32_t length = blk_length(w, source());
  const uint32_t b = heap_alloc(length, w);
  const uint32_t from = source();
  std::memcpy(w->at(b + 8), w->at(from + 8), length - 8);
  *w->at(b) &= static_cast<uint8_t>(~blk::strand_bit);
  const uint8_t t = arr_type(w, b);
  if (t == ty::object_ref || t == ty::nested) inc_array_reference_counts(b, w);
  rec = live_record(target, w);
  const uint32_t vw = objrec::member_value_word(rec, index);
  const uint32_t old = word(w, vw);
  wr32(w->at(vw), b);
  set_owner(w, b, vw, owner::word);
  if (*w->at(objrec::member(rec, index) + objrec::m_kind) == mkind::no_value)
    *w->at(objrec::member(rec, index) + objrec::m_kind) = mkind::property;
  if (old != 0) mgarb(old, w);
  return 0;
}

namespace {

// The own member record of `token` in the live instance `target` when an
// assignment by its bare name may replace the value it holds: a property
// (or one without value yet) that is neither read-only nor class-wide. 0
// when the general path must decide.
uint32_t assignable_own_member(uint32_t target, uint16_t token, ws* w) {
  uint32_t own = 0;
  uint8_t flags = 0;
  bool own_value = false;
  if (target == w->this_class && current_members_ready(w)) own = current_member_record(token, own_value, flags, w);
  if (!own_value) {
    const uint32_t rec = live_record(target, w);
    if (rec == 0 || *w->at(rec + objrec::type) != objrec::instance) return 0;
    const int32_t i = own_index(rec, token, w);
    if (i < 0 || word(w, rec + objrec::class_word) == 0) return 0;
    const uint32_t cls = lookup_class(rec, w);
    if (cls == 0) return 0;
    uint32_t h;
    const uint32_t m = chain_member_record(cls, token, h, w);
    flags = m ? (*w->at(m + objrec::m_flags) & mattr::mask) : 0;
    own = objrec::member(rec, static_cast<uint32_t>(i));
  }
  if (flags & (mattr::read_only | mattr::class_wide)) return 0;
  const uint8_t kind = *w->at(own + objrec::m_kind);
  if (kind != mkind::property && kind != mkind::no_value) return 0;
  return own;
}

// The assignment of a property by its bare name inside a method of an
// instance that holds its own value already, the usual case: the value of
// the stack entry `value` replaces it, a temporary being taken over rather
// than copied (the entry then owns nothing). False, with nothing changed,
// when the general path must decide.
bool assign_own_property(uint32_t target, uint16_t token, uint32_t value, ws* w) {
  const uint32_t own = assignable_own_member(target, token, w);
  if (own == 0) return false;
  const uint8_t kind = *w->at(own + objrec::m_kind);
  const stack e = read_entry(w, value);
  if (e.tag >= 0 || e.value == 0) return false;
  const uint32_t b = e.value;
  const uint8_t t = arr_type(w, b);
  if (t == ty::object_ref || t == ty::nested || t == ty::derived_fn || blk_owner(w, b) != value ||
      (*w->at(b) & blk::kind_mask) != owner::stack)
    return false;
  *w->at(b) &= static_cast<uint8_t>(~blk::strand_bit);
  write_entry(w, value, stack{tag::named_array, 0, 0});
  const uint32_t vw = own + objrec::m_value;
  const uint32_t old = word(w, vw);
  wr32(w->at(vw), b);
  set_owner(w, b, vw, owner::word);
  if (kind == mkind::no_value) *w->at(own + objrec::m_kind) = mkind::property;
  if (old != 0) mgarb(old, w);
  return true;
}

}  // namespace

void assign_current_class_member(uint16_t token, uint16_t holder, uint32_t value, ws* w) {
  hold_object_numbers hold(w);  // the target's number is kept across the allocations
  uint32_t target = w->this_class;
  if (holder != 0) noncer(w);
  if (target == 0) noncer(w);
  if (live_record(target, w) == 0) noncer(w);
  if (assign_own_property(target, token, value, w)) return;
  uint32_t v;
  const uint32_t kind = find_current_class_member(token, v, w);
  if (kind != mkind::property && kind != mkind::no_value)
    raise_extended_error_ascii(err::domain, "Cannot assign to class member - not a property", w);
  // The member's flags, from the class chain.
  const uint32_t rec = live_record(target, w);
  const uint32_t cls = lookup_class(rec, w);
  uint32_t h;
  const uint32_t m = cls ? chain_member_record(cls, token, h, w) : 0;
  const uint8_t flags = m ? (*w->at(m + objrec::m_flags) & mattr::mask) : 0;
  if (flags & mattr::read_only) raise_extended_error_ascii(err::domain, "Cannot assign to read-only property", w);
  const int code = internal_assign_property(target, token, value, false, flags, w);
  if (code != 0) sv_error(code, w);
}

// --- Branch points ---------------------------------------------------------------

namespace {

// A ⎕WI object's member path as the window objects take it: the object's
// own name (sysobj_<n>, or ⎕ for the System object), the sub-object path
// between, and the member's name reduced to seven bits.
struct window_member {
  std::string object, path, member;
};

window_member window_member_name(uint32_t slot, const char* member_path, ws* w) {
  // The handle word of a window object's record holds its ⎕WI number.
  const int32_t number = rdi32(w->at(live_record(slot, w) + objrec::members));
  std::string full = number < 0 ? std::string(1, static_cast<char>(ch::quad)) : "sysobj_" + std::to_string(number);
  full.push_back(static_cast<char>(ch::dot));
  full += member_path;
  const size_t first = full.find(static_cast<char>(ch::dot));
  const size_t last = full.rfind(static_cast<char>(ch::dot));
  window_member m;
  m.object = full.substr(0, first);
  if (last > first) m.path = full.substr(first + 1, last - first - 1);
  for (size_t i = last + 1; i < full.size(); ++i) m.member.push_back(static_cast<char>(full[i] & 0x7F));
  return m;
}

// Reads the answer of a window object into the free space: a gone object
// reads as the text "DELETED OBJECT".
void window_answer(int32_t code, uint32_t space, ws* w) {
  if (code == 88) {
    if (return_translated_text(w->at(w->heap_top), "DELETED OBJECT", space) != 0) xwsfll(w);
  } else if (code != 0) {
    sv_error(code, w);
  }
  sfwi_fixup(space, w);
}

void window_object_member(uint32_t slot, const char* path, uint32_t right, ws* w) {
  const window_member m = window_member_name(slot, path, w);
  if (right != 0) {
    const uint32_t arg = find_ws_entry(right, w);
    const int code = qwi_set_property(m.member.c_str(), m.object.c_str(), m.path.c_str(), w->at(arg), w);
    if (code != 0) sv_error(code, w);
    const uint32_t space = answer_space(w);
    window_answer(qwi_get_property(nullptr, nullptr, nullptr, w->at(w->heap_top), space, w), space, w);
    return;
  }
  const uint32_t space = answer_space(w);
  window_answer(qwi_get_property(m.member.c_str(), m.object.c_str(), m.path.c_str(), w->at(w->heap_top), space, w),
                space, w);
}

}  // namespace

// The system names a ⎕WI object answers after a dot: ⎕NL of its
// properties (2), methods (3) and events (8); ⎕CLASSNAME and ⎕DS its class
// after ⎕ and a colon; ⎕CLASSREF and ⎕VAL have no value. False for the
// others, which are answered as for any object.
bool window_name_after_dot(uint32_t slot, int number, uint32_t right, ws* w) {
  enum : int { nl = 37, ds = 145, classname = 149, classref = 150, val = 159 };
  if (slot == 0 || !has_object_pool(w)) return false;
  const uint32_t rec = find_object_instance(slot, w);
  if (rec == 0 || arch_of(rec, w) != objrec::arch_window) return false;
  switch (number) {
    case nl: break;
    case ds:
    case classname: {
      if (right != 0) valence_error(w);
      const window_member m = window_member_name(slot, "", w);
      const uint32_t space = answer_space(w);
      uint8_t* area = w->at(w->heap_top);
      int code = qwi_get_property("class", m.object.c_str(), m.path.c_str(), area, space, w);
      if (code == 88) code = return_translated_text(area, "DELETED OBJECT", space);
      if (code != 0) sv_error(code, w);
      std::string text(1, static_cast<char>(ch::quad));
      text.push_back(static_cast<char>(ch::colon));
      text.append(reinterpret_cast<const char*>(sub_data(area)), sub_count(area));
      if (text.size() + 100 > space || return_raw_text(area, text.c_str(), space) != 0) xwsfll(w);
      sfwi_fixup(space, w);
      return true;
    }
    case classref:
    case val: valer(w);
    default: return false;
  }
  if (right == 0) valence_error(w);
  uint32_t mask = 0;
  {
    const uint32_t r = right;
    const uint8_t type = arr_type(w, r);
    if (type == ty::nested || type == ty::object_ref || type == ty::character) domner(w);
    const uint64_t count = arr_count(w, r);
    for (uint64_t i = 0; i < count; ++i) {
      int32_t c = 0;
      if (get_indexed_integer(w->at(r), &c, static_cast<uint32_t>(i)) != 0 || c < 0 || c > 10) domner(w);
      mask |= 1u << c;
    }
  }
  // Bit 10 ends the classes; below it only 2, 3 and 8 have names.
  static const char* const lists[11] = {nullptr, nullptr, "properties", "methods", nullptr, nullptr,
                                         nullptr, nullptr, "events",     nullptr,   nullptr};
  std::vector<std::string> names;
  const window_member m = window_member_name(slot, "", w);
  for (int c = 0; c < 10; ++c) {
    if ((mask & (1u << c)) == 0) continue;
    if (!lists[c]) domner(w);
    const uint32_t space = answer_space(w);
    uint8_t* area = w->at(w->heap_top);
    const int code = qwi_get_property(lists[c], m.object.c_str(), m.path.c_str(), area, space, w);
    if (code == 88) {
      names.clear();
      break;
    }
    if (code != 0) sv_error(code, w);
    if (sub_type(area) == ty::character) continue;  // an empty list
    if (sub_type(area) != ty::nested) noncer(w);
    for (uint64_t i = 0; i < sub_count(area); ++i) {
      const uint8_t* item = sub_item(area, i);
      if (sub_type(item) != ty::character) noncer(w);
      names.emplace_back(reinterpret_cast<const char*>(sub_data(item)), sub_count(item));
    }
  }
  size_t cols = 0;
  for (const std::string& n : names) cols = std::max(cols, n.size());
  const auto rows = static_cast<uint32_t>(names.size());
  if (rows == 0) cols = 0;
  uint8_t* p = oprslt(static_cast<int32_t>(rows * cols), 8, ty::character, 0, w);
  wr32(p, rows);
  wr32(p + 4, static_cast<uint32_t>(cols));
  uint8_t* d = p + 8;
  std::sort(names.begin(), names.end());
  for (uint32_t i = 0; i < rows; ++i) {
    std::memset(d + size_t{i} * cols, ch::blank, cols);
    std::memcpy(d + size_t{i} * cols, names[i].data(), names[i].size());
  }
  return true;
}

// Objects of external libraries go to their layer, ⎕WI objects to the
// window objects under their ⎕WI names.
bool external_member(uint32_t slot, const char* path, uint32_t right, bool as_reference, ws* w) {
  if (arch_of(live_record(slot, w), w) == objrec::arch_window) {
    window_object_member(slot, path, right, w);
    return true;
  }
  external_object_member(slot, path, right, as_reference, w);
  return true;
}
void external_assign_member(uint32_t slot, const char* path, uint32_t value, bool each, ws* w) {
  if (arch_of(live_record(slot, w), w) == objrec::arch_window) {
    const window_member m = window_member_name(slot, path, w);
    uint32_t v = find_ws_entry(value, w);
    if (each && arr_type(w, v) == ty::nested && arr_rank(w, v) == 0) v += rd32(w->at(arr_data(w, v)));
    const int code = qwi_set_property(m.member.c_str(), m.object.c_str(), m.path.c_str(), w->at(v), w);
    if (code != 0) sv_error(code, w);
    return;
  }
  external_object_assign(slot, path, value, each, w);
}

void dot_system_name(uint32_t slot, const uint8_t* name, uint32_t length, uint32_t right, ws* w) {
  const std::vector<uint8_t> n(name, name + length);
  if (right == 0 && is_ref_name(n)) {
    uint8_t* z = oprslt(1, 0, ty::object_ref, 0, w);
    wr32(z, slot);
    inc_array_reference_counts(read_entry(w, w->sp).value, w);
    return;
  }
  const int number = find_system_name(name, length);
  if (number >= 0 && object_name_after_dot(slot, number, right ? read_entry(w, right).value : 0, w)) return;
  synter(w);
}

}  // namespace kova
