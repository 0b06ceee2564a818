// Binding an operator to its operand: the derived-function block, and the
// reducer of / ⌿ \ ⍀, which makes compress or expand of two arrays and a
// derived function of anything else.
#include <cstring>

#include "core/errors.h"
#include "core/heap.h"
#include "core/modes.h"
#include "core/primitive_flags.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "eval/operator_framework.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

constexpr uint32_t fixed_bytes = 34;  // bytes 8 to 41 of a derived function
// Bytes of an operator token entry: the token byte, the axis (from 1) and
// the fraction flag of a bracket axis.
constexpr uint32_t token_byte = 2;
constexpr uint32_t token_axis = 4;
constexpr uint32_t token_fraction = 5;

constexpr uint8_t token_of(uint8_t code) { return static_cast<uint8_t>(2 * code + 1); }

}  // namespace

uint32_t build_derived(uint32_t& entry, uint32_t extra, ws* w) {
  const uint32_t at = w->sp;
  stack op = read_entry(w, at);
  const bool owns = op.tag == tag::owned_array || op.tag == tag::derived_function;
  uint32_t copied = 0;
  if (owns) {
    if (op.value == 0) valer(w);
    copied = blk_length(w, op.value);
  }
  const uint32_t d = getspc(fixed_bytes + extra + copied, w);
  op = read_entry(w, at);  // a collection may have moved the operand
  std::memset(w->at(d + 8), 0, fixed_bytes);
  set_arr_header(w, d, ty::derived_fn, 0);
  if (owns) {
    uint8_t* copy = w->at(d + dfx::first_inline);
    std::memcpy(copy, w->at(op.value), copied);
    copy[0] = 0;  // the flag byte of a block held inside another
    // Freed as characters, so that the freeing leaves alone the items and
    // references that the copy now holds.
    *w->at(op.value + arr::type) = ty::character;
    mgarb(op.value, w);
    write_entry(w, d + dfx::operand, stack{tag::inline_derived, op.flags, dfx::first_inline});
  } else {
    write_entry(w, d + dfx::operand, op);
  }
  write_entry(w, at, stack{tag::derived_function, 0, d});
  set_owner(w, d, at, owner::stack);
  entry = at;
  return d;
}

int do_xrdce(ws* w) {
  const uint32_t op_at = w->sp + stack_entry_size;
  const uint8_t code = *w->at(op_at + token_byte);
  const uint8_t axis = *w->at(op_at + token_axis);
  if (*w->at(op_at + token_fraction) != 0) axis_error(w);
  // Two arrays beside the operator: compress or expand. A variable's value
  // to the right is an array as a temporary is: the derived function of the
  // array on top would make the same call, with the same reports.
  const int8_t right = read_entry(w, op_at + stack_entry_size).tag;
  if (read_entry(w, w->sp).tag == tag::owned_array && (right == tag::owned_array || right == tag::named_array)) {
    *w->at(op_at) = static_cast<uint8_t>(tag::primitive);
    return mode::dyadic_primitive;
  }
  uint32_t entry;
  const uint32_t d = build_derived(entry, 0, w);
  wr32(w->at(d + dfx::reduce_axis), axis);
  uint8_t flags = fnb::reduce;
  if (code == token_of(ch::slash_bar) || code == token_of(ch::slope_bar)) flags |= fnb::first_axis;
  if (code == token_of(ch::slope) || code == token_of(ch::slope_bar)) flags |= fnb::scan;
  write_entry(w, op_at, stack{tag::derived_function, flags, d});
  set_owner(w, d, op_at, owner::stack);
  w->sp = op_at;
  return mode::reduce;
}

}  // namespace kova
