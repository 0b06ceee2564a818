// Indexed assignment: the checks, then storing in place, widening, or
// rebuilding the variable's value.
#include "structural/indexed_assignment.h"

#include <algorithm>
#include <cstring>

#include "core/attention.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/modes.h"
#include "core/movement.h"
#include "core/primitive_flags.h"
#include "core/symbol_table.h"
#include "core/system_variable_store.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "structural/indexing.h"
#include "core/object_pool.h"

namespace kova {

namespace {

constexpr char unit[] = "aplsindx";
constexpr int store_line = 3159;

inline bool bit_at(const uint8_t* words, uint32_t i) { return (rd32(words + 4 * (i / 32)) >> (31 - i % 32)) & 1; }
inline void put_bit(uint8_t* words, uint32_t i, bool v) {
  uint8_t* p = words + 4 * (i / 32);
  const uint32_t m = 0x80000000u >> (i % 32);
  wr32(p, v ? (rd32(p) | m) : (rd32(p) & ~m));
}

inline bool is_numeric(uint8_t t) { return t == ty::boolean || t == ty::integer || t == ty::floating; }

inline bool whole(double x, int32_t& i) {
  uint64_t bits;
  std::memcpy(&bits, &x, 8);
  return dblint(static_cast<uint32_t>(bits >> 32), static_cast<uint32_t>(bits), i) != 0;
}

// Element i of simple numeric data as a double.
inline double number_at(uint8_t t, const uint8_t* d, uint32_t i) {
  switch (t) {
    case ty::boolean: return bit_at(d, i) ? 1.0 : 0.0;
    case ty::integer: return rdi32(d + 4 * uint64_t{i});
    default: return rdf64(d + 8 * uint64_t{i});
  }
}

// The narrowest numeric type that holds element i of numeric data.
inline uint8_t type_needed(uint8_t t, const uint8_t* d, uint32_t i) {
  switch (t) {
    case ty::boolean: return ty::boolean;
    case ty::integer: {
      const int32_t v = rdi32(d + 4 * uint64_t{i});
      return v == 0 || v == 1 ? ty::boolean : ty::integer;
    }
    default: {
      const double x = rdf64(d + 8 * uint64_t{i});
      if (x == 0.0 || x == 1.0) return ty::boolean;
      int32_t k;
      return whole(x, k) ? ty::integer : ty::floating;
    }
  }
}

// Stores a numeric value (held as a double, known to fit) as element i of
// data of numeric type t.
inline void put_number(uint8_t t, uint8_t* d, uint32_t i, double x) {
  switch (t) {
    case ty::boolean: put_bit(d, i, x != 0.0); break;
    case ty::integer: {
      int32_t k = static_cast<int32_t>(x);
      if (static_cast<double>(k) != x) whole(x, k);
      wri32(d + 4 * uint64_t{i}, k);
      break;
    }
    default: wrf64(d + 8 * uint64_t{i}, x == 0.0 ? 0.0 : x); break;
  }
}

uint32_t data_of(uint32_t b, const ws* w) { return arr_data(w, b); }

// The variable's value block.
uint32_t value_of(uint32_t symbol, const ws* w) { return sym_value(w, symbol); }

// A new value block for the variable: the block on top of the stack takes
// the old one's place, and the old one goes.
void install(uint32_t symbol, ws* w) {
  const stack top = read_entry(w, w->sp);
  const uint32_t nb = top.value;
  const uint32_t old = value_of(symbol, w);
  wr32(w->at(symbol + sym::f_value), nb);
  set_owner(w, nb, symbol, owner::symbol);
  w->sp += stack_entry_size;
  const uint8_t t = arr_type(w, nb);
  if (t == ty::object_ref || t == ty::nested) inc_array_reference_counts(nb, w);
  mgarb(old, w);
}

// References to the variable waiting on the stack from `from` down to the
// statement's bottom each get a copy of its value as it is now.
void unshare(uint32_t symbol, uint32_t from, ws* w) {
  const uint16_t token = sym::token_of_entry(symbol);
  for (uint32_t p = from; uint64_t{p} + stack_entry_size <= uint64_t{w->ws_end} - 4; p += stack_entry_size) {
    const stack e = read_entry(w, p);
    if (e.tag == tag::primer && (e.value & 0xff) == 0) break;
    if ((e.tag == tag::named_array || e.tag == tag::named_left) && static_cast<uint16_t>(e.value) == token) {
      const uint32_t length = blk_length(w, value_of(symbol, w));
      const uint32_t copy = heap_alloc(length, w);
      const uint32_t from_block = value_of(symbol, w);  // a collection may have moved it
      std::memcpy(w->at(copy + 8), w->at(from_block + 8), length - 8);
      const uint8_t t = arr_type(w, copy);
      if (t == ty::object_ref || t == ty::nested) inc_array_reference_counts(copy, w);
      write_entry(w, p, stack{static_cast<int8_t>(e.tag | tag::owns), e.flags, copy});
      set_owner(w, copy, p, owner::stack);
    }
  }
}

// One item of a source array (A or B) for a rebuild: element i of a simple
// array stands as a simple scalar item.
struct item_view {
  uint8_t type;
  bool scalar;      // rank 0 and simple
  uint32_t length;  // block length of the item
};

inline uint32_t scalar_length(uint8_t t) { return static_cast<uint32_t>(array_block_length(0, data_size(t, 1))); }

item_view view_item(uint32_t b, uint32_t i, const ws* w) {
  const uint8_t t = arr_type(w, b);
  if (t != ty::nested) return {t, true, scalar_length(t)};
  const uint8_t* item = w->at(b + rd32(w->at(data_of(b, w) + 4 * uint64_t{i})));
  return {sub_type(item), sub_type(item) != ty::nested && sub_rank4(item) == 0, sub_length(item)};
}

// The common simple type of items (as `check_simple` takes it), folded in.
inline uint8_t fold_type(uint8_t common, const item_view& v) {
  if (!v.scalar) return ty::nested;
  const uint8_t t = v.type;
  if (t == ty::character || t == ty::object_ref) return (common == 0 || common == t) ? t : ty::nested;
  if (is_numeric(t)) return (common == ty::character || common == ty::object_ref) ? ty::nested : std::max(common, t);
  return ty::nested;
}

// The data of item i of a source array: of the item block when nested,
// else the array's own data with element index i.
struct item_data {
  uint8_t type;
  const uint8_t* data;
  uint32_t index;
};
item_data data_of_item(uint32_t b, uint32_t i, const ws* w) {
  const uint8_t t = arr_type(w, b);
  if (t != ty::nested) return {t, w->at(data_of(b, w)), i};
  const uint8_t* item = w->at(b + rd32(w->at(data_of(b, w) + 4 * uint64_t{i})));
  return {sub_type(item), sub_data(item), 0};
}

// Rebuilds the variable's value: position p takes item src[p] - 1 of B
// when src[p] is not 0, else keeps its own.
void rebuild(uint32_t symbol, const std::vector<uint32_t>& src, ws* w) {
  check_attention(w);
  uint32_t a = value_of(symbol, w);
  uint32_t b = cursor_block(&w->right, w);
  const uint32_t n = static_cast<uint32_t>(src.size());
  uint8_t common = 0;
  uint64_t extra = 0;
  for (uint32_t p = 0; p < n; ++p) {
    const item_view v = src[p] ? view_item(b, src[p] - 1, w) : view_item(a, p, w);
    common = fold_type(common, v);
    extra += v.length;
  }
  const uint32_t rank4 = arr_rank4(w, a);
  if (common != ty::nested) {
    // Every item is a simple scalar of one kind: a simple array.
    uint8_t* shape = oprslt(static_cast<int32_t>(n), rank4, common, 0, w);
    a = value_of(symbol, w);
    b = cursor_block(&w->right, w);
    std::memcpy(shape, w->at(a + arr::shape), rank4);
    uint8_t* d = shape + rank4;
    if (common == ty::boolean) std::memset(d, 0, data_size(common, n));
    for (uint32_t p = 0; p < n; ++p) {
      const item_data x = src[p] ? data_of_item(b, src[p] - 1, w) : data_of_item(a, p, w);
      switch (common) {
        case ty::character: d[p] = x.data[x.index]; break;
        case ty::object_ref: std::memcpy(d + 4 * uint64_t{p}, x.data + 4 * uint64_t{x.index}, 4); break;
        default: put_number(common, d, p, number_at(x.type, x.data, x.index)); break;
      }
    }
    install(symbol, w);
    return;
  }
  if (extra > 0x7fffffffu) xwsfll(w);
  gcol(w);
  uint8_t* shape = oprslt(static_cast<int32_t>(n), rank4, ty::nested, static_cast<uint32_t>(extra), w);
  a = value_of(symbol, w);
  b = cursor_block(&w->right, w);
  std::memcpy(shape, w->at(a + arr::shape), rank4);
  const uint32_t z = cursor_block(&w->rslt, w);
  const uint32_t slots = data_of(z, w);
  uint32_t pos = slots - z + 4 * n;
  for (uint32_t p = 0; p < n; ++p) {
    const uint32_t from = src[p] ? b : a;
    const uint32_t i = src[p] ? src[p] - 1 : p;
    wr32(w->at(slots + 4 * p), pos);
    uint8_t* to = w->at(z + pos);
    const uint8_t t = arr_type(w, from);
    if (t == ty::nested) {
      const uint8_t* item = w->at(from + rd32(w->at(data_of(from, w) + 4 * uint64_t{i})));
      const uint32_t length = sub_length(item);
      std::memcpy(to, item, length);
      pos += length;
    } else {
      const uint32_t length = scalar_length(t);
      std::memset(to, 0, length);
      wr32(to + 4, length);
      to[arr::type] = t;
      const uint8_t* d = w->at(data_of(from, w));
      uint8_t* e = to + arr::shape;
      switch (t) {
        case ty::boolean: if (bit_at(d, i)) wr32(e, 0x80000000u); break;
        case ty::character: e[0] = d[i]; break;
        default: std::memcpy(e, d + uint64_t{elem_size(t)} * i, elem_size(t)); break;
      }
      pos += length;
    }
  }
  if (pos != blk_length(w, z)) sup_syser(unit, store_line, w);
  install(symbol, w);
}

// Stores the value's elements at the positions the walk gives (count of
// them, at least one). The cursor `right` is over the value.
template <class Walk>
void store_walk(uint32_t symbol, uint32_t count, Walk&& walk, ws* w) {
  const argctl& r = w->right;
  const bool single = r.shape_flags & cf::single;
  const uint8_t tb = r.type;
  uint32_t a = value_of(symbol, w);
  const uint8_t ta = arr_type(w, a);
  if (ta == ty::nested || tb == ty::nested || (ta != tb && !(is_numeric(ta) && is_numeric(tb)))) {
    std::vector<uint32_t> src(static_cast<size_t>(arr_count(w, a)), 0);
    uint32_t* m = src.data();
    walk([m, single](uint32_t k, uint32_t p) { m[p] = (single ? 0 : k) + 1; });
    rebuild(symbol, src, w);
    return;
  }
  if (ta == tb && ta != ty::boolean) {
    const uint8_t* s = w->at(cursor_block(&r, w) + r.first_off);
    uint8_t* d = w->at(data_of(a, w));
    const uint32_t size = elem_size(ta);
    if (single) {
      switch (size) {
        case 1: {
          const uint8_t v = s[0];
          walk([d, v](uint32_t, uint32_t p) { d[p] = v; });
          break;
        }
        case 4: {
          uint32_t v;
          std::memcpy(&v, s, 4);
          walk([d, v](uint32_t, uint32_t p) { std::memcpy(d + 4 * uint64_t{p}, &v, 4); });
          break;
        }
        case 8: {
          uint64_t v;
          std::memcpy(&v, s, 8);
          walk([d, v](uint32_t, uint32_t p) { std::memcpy(d + 8 * uint64_t{p}, &v, 8); });
          break;
        }
        case 16: walk([d, s](uint32_t, uint32_t p) { std::memcpy(d + 16 * uint64_t{p}, s, 16); }); break;
        default: sup_syser(unit, store_line, w);
      }
      return;
    }
    switch (size) {
      case 1: walk([d, s](uint32_t k, uint32_t p) { d[p] = s[k]; }); break;
      case 4:
        walk([d, s](uint32_t k, uint32_t p) {
          uint32_t v;
          std::memcpy(&v, s + 4 * uint64_t{k}, 4);
          std::memcpy(d + 4 * uint64_t{p}, &v, 4);
        });
        break;
      case 8:
        walk([d, s](uint32_t k, uint32_t p) {
          uint64_t v;
          std::memcpy(&v, s + 8 * uint64_t{k}, 8);
          std::memcpy(d + 8 * uint64_t{p}, &v, 8);
        });
        break;
      case 16: walk([d, s](uint32_t k, uint32_t p) { std::memcpy(d + 16 * uint64_t{p}, s + 16 * uint64_t{k}, 16); }); break;
      default: sup_syser(unit, store_line, w);
    }
    return;
  }
  // Numbers of another type: the narrowest type that holds them all, and
  // A widened to it first when it is wider than A's.
  {
    const uint8_t* s = w->at(cursor_block(&r, w) + r.first_off);
    const uint32_t values = single ? 1 : count;
    uint8_t need = ta;
    for (uint32_t k = 0; k < values && need != ty::floating; ++k) need = std::max(need, type_needed(tb, s, k));
    if (need != ta) {
      const uint64_t n = arr_count(w, a);
      const uint32_t rank4 = arr_rank4(w, a);
      uint8_t* shape = oprslt(static_cast<int32_t>(n), rank4, need, 0, w);
      a = value_of(symbol, w);
      std::memcpy(shape, w->at(a + arr::shape), rank4);
      const uint8_t* from = w->at(data_of(a, w));
      uint8_t* to = shape + rank4;
      check_attention(w);
      for (uint32_t i = 0; i < n; ++i) put_number(need, to, i, number_at(ta, from, i));
      install(symbol, w);
      a = value_of(symbol, w);
    }
  }
  const uint8_t* s = w->at(cursor_block(&r, w) + r.first_off);
  uint8_t* d = w->at(data_of(a, w));
  const uint8_t t = arr_type(w, a);
  const uint32_t step = single ? 0 : 1;
  if (t == ty::integer && tb == ty::boolean) {
    walk([d, s, step](uint32_t k, uint32_t p) { wri32(d + 4 * uint64_t{p}, bit_at(s, k * step) ? 1 : 0); });
  } else {
    walk([d, s, step, t, tb](uint32_t k, uint32_t p) { put_number(t, d, p, number_at(tb, s, k * step)); });
  }
}

// The shape of the value against the selection's: axes of length 1 are
// passed over on both sides and the others paired in order.
void check_shape(const index_selection& s, uint32_t value, ws* w) {
  const uint32_t rank = arr_rank(w, value);
  uint32_t i = 0, j = 0;
  for (;;) {
    while (i < s.result_rank && s.result_shape[i] == 1) ++i;
    while (j < rank && arr_shape(w, value, j) == 1) ++j;
    const bool si = i < s.result_rank, vj = j < rank;
    if (!si && !vj) return;
    if (si != vj) ranker(w);
    if (s.result_shape[i] != arr_shape(w, value, j)) lener(w);
    ++i;
    ++j;
  }
}

// The value a system variable was given in place goes through the
// variable's own assignment; when that refuses it, the value it had before
// (`old`, its block's bytes) comes back and the error goes on.
void settle_system_variable(uint16_t token, const std::vector<uint8_t>& old, ws* w) {
  const uint32_t e = sym::entry_of_token(token);
  if (sysvar_store == nullptr) return;  // no evaluator: nothing checks it
  try {
    sysvar_store(token, sym_value(w, e), w);
  } catch (const apl_error&) {
    // Freed first: should the copy find no room, the variable is left
    // without a value (its default), never with the refused one.
    mgarb(sym_value(w, e), w);
    wr32(w->at(e + sym::f_value), 0);
    const uint32_t b = heap_alloc(static_cast<uint32_t>(old.size()), w);
    std::memcpy(w->at(b + 8), old.data() + 8, old.size() - 8);
    wr32(w->at(e + sym::f_value), b);
    set_owner(w, b, e, owner::symbol);
    throw;
  }
}

}  // namespace

void (*sysvar_store)(uint16_t token, uint32_t value, ws* w) = nullptr;

int indexed_assignment(ws* w) {
  const uint32_t a_at = w->sp;
  const uint32_t list_at = a_at + stack_entry_size;
  const uint32_t b_at = a_at + 3 * stack_entry_size;
  const stack a = read_entry(w, a_at);
  // Of the system variables only ⎕LX and ⎕FC take indexed values, and only
  // while they hold one (the evaluator gives ⎕FC its default first).
  const bool system = (a.tag & 0x7f) == cls::sysvar;
  const uint16_t token = static_cast<uint16_t>(a.value);
  if (system && ((token != sysv::qlx && token != sysv::qfc) || sysvar_word(w, token) == 0)) indxer(w);
  const uint32_t saved_flags = w->call_flags;
  w->call_flags = opf::operator_call;
  xopafx(0, &w->left, a_at, w);
  index_selection s;
  plan_selection(s, read_entry(w, list_at).value, cursor_block(&w->left, w), w);
  if (a.tag < 0) synter(w);
  const stack b = read_entry(w, b_at);
  if (b.tag < 0 && b.value == 0) valer(w);
  xopafx(0, &w->right, b_at, w);
  if (!(w->right.shape_flags & cf::single)) check_shape(s, cursor_block(&w->right, w), w);
  validate_selection(s, read_entry(w, list_at).value, w);
  if (s.count != 0) {
    const uint32_t symbol = w->left.slot - sym::f_value;
    std::vector<uint8_t> old;
    if (system) {
      const uint32_t v = value_of(symbol, w);
      old.assign(w->at(v), w->at(v) + blk_length(w, v));
    }
    unshare(symbol, b_at, w);
    xopafx(0, &w->right, b_at, w);  // B may be a copy now
    store_walk(symbol, s.count, [&](auto&& f) { walk_selection(s, read_entry(w, list_at).value, w, f); }, w);
    if (system) settle_system_variable(token, old, w);
  }
  w->call_flags = saved_flags;
  const stack l = read_entry(w, list_at);
  if (l.tag < 0 && l.value != 0) mgarb(l.value, w);
  w->sp = b_at;
  w->at(b_at)[1] |= seb::shy;
  return mode::reduce;
}

}  // namespace kova
