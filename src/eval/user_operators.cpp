// User-defined operators (see the header).
#include "eval/user_operators.h"

#include <cstring>

#include "core/attention.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/modes.h"
#include "core/primitive_flags.h"
#include "eval/apply.h"
#include "core/symbol_table.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "eval/evaluator.h"
#include "eval/function_call.h"
#include "eval/operator_framework.h"

namespace kova {

namespace {

constexpr uint8_t kind_localised_var = 0x83;
constexpr uint8_t kind_localised_derived = 0x8A;
constexpr uint32_t derived_bytes = 42;  // a derived-function block without inline operands

inline bool is_value_tag(int8_t t) {
  const uint8_t c = static_cast<uint8_t>(t) & 0x7f;
  return c == cls::array || c == cls::left_arg;
}

// Frees a block whose contents another block now holds: as characters, so
// that the items and references it held are left alone.
void free_moved(uint32_t b, ws* w) {
  *w->at(b + arr::type) = ty::character;
  mgarb(b, w);
}

// A new derived-function block holding `operand` as its first operand.
uint32_t wrap_operand(const stack& operand, ws* w) {
  const uint32_t b = heap_alloc(derived_bytes, w);
  std::memset(w->at(b + 8), 0, derived_bytes - 8);
  set_arr_header(w, b, ty::derived_fn, 0);
  write_entry(w, b + dfx::operand, operand);
  return b;
}

// The derived block of the stack entry at `fn_entry`.
uint32_t derived_of(uint32_t fn_entry, ws* w) { return read_entry(w, fn_entry).value; }

int begin_uop_call(bool dyadic, ws* w) {
  if (w->exec_flags & exb::selective) domner(w);
  atntrp(w);
  const uint32_t fn_entry = dyadic ? w->sp + stack_entry_size : w->sp;
  const stack f = read_entry(w, fn_entry);
  if (f.tag < 0 && f.value == 0) valer(w);
  if (dyadic) {
    if (!is_value_tag(static_cast<int8_t>(*w->at(w->sp))) ||
        !is_value_tag(static_cast<int8_t>(*w->at(w->sp + 2 * stack_entry_size))))
      synter(w);
  } else {
    if (!is_value_tag(static_cast<int8_t>(*w->at(w->sp + stack_entry_size)))) synter(w);
    uint32_t slot;
    push_fake(slot, w);
  }
  w->tok_index -= 1;
  w->call_flags = opf::operator_call;
  return call_defined(dyadic ? 2 : 1, w, true);
}

}  // namespace

int xdyfn_uop(ws* w) { return begin_uop_call(true, w); }
int xmnfn_uop(ws* w) { return begin_uop_call(false, w); }

void operator_header(uint16_t& token, uint32_t& header, ws* w) {
  const uint32_t d = derived_of(w->sp + stack_entry_size, w);
  token = static_cast<uint16_t>(rd32(w->at(d + dfx::user_op)));
  const uint32_t e = symbol_entry(token, w);
  const uint8_t kind = sym_kind(w, e) & 0x7f;
  header = sym_value(w, e);
  if (kind < sym::monadic_op_monadic || kind > sym::dyadic_op_dyadic || header == 0) synter(w);
  w->this_aux = 0;
  w->hdr_byte = kind;
}

void bind_operand(uint16_t name, uint32_t fn_entry, uint32_t offset, ws* w) {
  uint32_t d = derived_of(fn_entry, w);
  const stack op = read_entry(w, d + offset);
  uint32_t b = 0;
  uint8_t kind = kind_localised_derived;
  if (op.tag == tag::inline_derived) {
    const uint32_t length = blk_length(w, d + op.value);
    b = heap_alloc(length + (op.flags != 0 ? derived_bytes : 0), w);
    d = derived_of(fn_entry, w);
    if (op.flags != 0) {
      // A derived function with operator bits: wrapped, the bits in its entry.
      std::memset(w->at(b + 8), 0, derived_bytes - 8);
      set_arr_header(w, b, ty::derived_fn, 0);
      std::memcpy(w->at(b + derived_bytes), w->at(d + op.value), length);
      *w->at(b + derived_bytes) = 0;
      write_entry(w, b + dfx::operand, stack{tag::inline_derived, op.flags, derived_bytes});
    } else {
      std::memcpy(w->at(b + 8), w->at(d + op.value + 8), length - 8);
      if (arr_type(w, b) != ty::derived_fn) kind = kind_localised_var;
    }
  } else if ((static_cast<uint8_t>(op.tag) & 0x7f) == cls::array) {
    // A named array: the operand name gets a copy of its value.
    const uint32_t e = symbol_entry(static_cast<uint16_t>(op.value), w);
    const uint32_t v = sym_value(w, e);
    if (v == 0) valer(w);
    const uint32_t length = blk_length(w, v);
    b = heap_alloc(length, w);
    std::memcpy(w->at(b + 8), w->at(sym_value(w, symbol_entry(static_cast<uint16_t>(op.value), w)) + 8), length - 8);
    kind = kind_localised_var;
  } else {
    b = wrap_operand(op, w);
  }
  const uint32_t e = sym::entry_of_token(name);
  wr32(w->at(e + sym::f_value), b);
  *w->at(e + sym::f_kind) = kind;
  set_owner(w, b, e, owner::symbol);
}

uint32_t call_named_operand(bool dyadic, uint32_t fn_entry, ws* w) {
  const stack e = read_entry(w, fn_entry);
  const stack op = read_entry(w, e.value + dfx::operand);
  if (e.tag < 0) mgarb(e.value, w);
  write_entry(w, fn_entry, stack{op.tag, 0, op.value});
  return static_cast<uint32_t>(dyadic ? do_xdyfn(w) : do_xmnfn(w));
}

uint32_t call_operand_name(bool dyadic, uint32_t fn_entry, ws* w) {
  const stack e = read_entry(w, fn_entry);
  const uint32_t sym_e = symbol_entry(e.value & 0xffff, w);
  const uint32_t d = sym_value(w, sym_e);
  if ((sym_kind(w, sym_e) & 0x7f) != (kind_localised_derived & 0x7f) || d == 0) noncer(w);
  if (arr_type(w, d) != ty::derived_fn) synter_class(w);
  const stack op = read_entry(w, d + dfx::operand);
  const bool plain = *w->at(d + dfx::kind) == 0 && rd32(w->at(d + dfx::user_op)) == 0;
  if (plain && op.tag == tag::primitive)
    return dyadic ? xdyop_common(opf::via_derived, d + dfx::operand, w)
                  : xmnop_common(opf::via_derived, d + dfx::operand, w);
  if (plain && op.tag == tag::named_function) {
    write_entry(w, fn_entry, stack{op.tag, 0, op.value});
    return static_cast<uint32_t>(dyadic ? do_xdyfn(w) : do_xmnfn(w));
  }
  // Anything else runs from a copy the call entry owns (a wrapped derived
  // function, once applied, gives the entry the block it holds inline with
  // its operator bits).
  const uint32_t length = blk_length(w, d);
  const uint32_t copy = heap_alloc(length, w);
  std::memcpy(w->at(copy + 8), w->at(sym_value(w, sym_e) + 8), length - 8);
  write_entry(w, fn_entry, stack{tag::derived_function, 0, copy});
  set_owner(w, copy, fn_entry, owner::stack);
  return dyadic ? do_xdy_derfn(w) : do_xmn_derfn(w);
}

int do_xudyop(ws* w) {
  // The operator at sp, its right operand below.
  const stack op = read_entry(w, w->sp);
  w->sp += stack_entry_size;
  uint32_t entry;
  const uint32_t d = build_derived(entry, 0, w);
  write_entry(w, d + dfx::kind, op);
  *w->at(entry) = static_cast<uint8_t>(tag::bound_operator);
  return mode::reduce;
}

int do_xumnop(ws* w) {
  // The operand at sp, the operator (or one bound to its right operand) below.
  const uint32_t op_at = w->sp + stack_entry_size;
  const stack op = read_entry(w, op_at);
  if (op.tag != tag::bound_operator) {
    uint32_t entry;
    const uint32_t d = build_derived(entry, 0, w);
    std::memcpy(w->at(d + dfx_second_operand), w->at(d + dfx::operand), stack_entry_size);
    std::memset(w->at(d + dfx::operand), 0, stack_entry_size);
    write_entry(w, d + dfx::kind, op);
    write_entry(w, op_at, stack{tag::derived_function, 0, d});
    set_owner(w, d, op_at, owner::stack);
    w->sp = op_at;
    return mode::reduce;
  }
  const stack f = read_entry(w, w->sp);
  if (f.tag < 0) {
    // An operand with a block of its own goes inline: the derived function
    // is made again with room for it.
    if (f.value == 0) valer(w);
    const uint32_t old_length = blk_length(w, op.value);
    const uint32_t f_length = blk_length(w, f.value);
    const uint32_t b = heap_alloc(uint64_t{old_length} + f_length, w);
    const uint32_t d = read_entry(w, op_at).value;
    const uint32_t fb = read_entry(w, w->sp).value;
    std::memcpy(w->at(b + 8), w->at(d + 8), old_length - 8);
    std::memcpy(w->at(b + old_length), w->at(fb), f_length);
    *w->at(b + old_length) = 0;
    write_entry(w, b + dfx_second_operand, stack{tag::inline_derived, f.flags, old_length});
    free_moved(fb, w);
    free_moved(d, w);
    write_entry(w, op_at, stack{tag::derived_function, 0, b});
    set_owner(w, b, op_at, owner::stack);
  } else {
    write_entry(w, op.value + dfx_second_operand, f);
    write_entry(w, op_at, stack{tag::derived_function, 0, op.value});
  }
  w->sp = op_at;
  return mode::reduce;
}

}  // namespace kova
