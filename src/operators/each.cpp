// Each (see the header).
#include "operators/each.h"

#include <cstring>

#include "core/attention.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/modes.h"
#include "core/object_pool.h"
#include "core/primitive_flags.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "eval/fast_statements.h"
#include "eval/operator_framework.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

// The control block's word that holds the offset of the array whose shape
// the result takes.
constexpr uint32_t shape_slot = 92;
constexpr uint32_t proto_depth = 100;

// Pushes the operand for one call: its own entry, with its own operator bits.
void push_operand(uint32_t K, ws* w) { stack_fn(K, 0, w); }

uint32_t each_done(uint32_t K, ws* w);

uint32_t next_call(uint32_t K, bool dyadic, ws* w) {
  for (;;) {
    stack_table_ptr(K, w);
    get_next_right(K, w);
    push_operand(K, w);
    if (dyadic) get_next_left(K, w);
    // Every call runs through the evaluator, which polls too.
    if ((opc_get(w, K, opc::done) & 63) == 0) check_attention(w);
    if (dyadic || !run_fast_each_item(w)) return dyadic ? mode::dyadic_call : mode::monadic_call;
    // The call was made in place: its result is taken as each's return takes it.
    stack_op_result(w);
    const uint32_t done = opc_get(w, K, opc::done) + 1;
    opc_set(w, K, opc::done, done);
    if (done == opc_get(w, K, opc::count)) return each_done(K, w);
  }
}

uint32_t each_done(uint32_t K, ws* w) {
  const uint32_t sb = rd32(w->at(opc_get(w, K, shape_slot)));
  const uint32_t rank4 = arr_rank4(w, sb);
  uint32_t shape[64];
  std::memcpy(shape, w->at(sb + arr::shape), rank4);
  const uint32_t count = opc_get(w, K, opc::count);
  if (count == 0) return empty_result(K, rank4, shape, w);
  return operator_copy(K, count, rank4, shape, w);
}

bool monadic_scalar_operand(uint32_t K, ws* w) {
  const uint32_t d = read_entry(w, K + opc::call_fn).value;
  const stack op = read_entry(w, d + dfx::operand);
  return op.tag == tag::primitive && (op.value >> 16) == 0 && (_opflg[prim_code_of(op)] & opf::scalar_monadic);
}

uint32_t start(bool dyadic, uint32_t count, uint32_t shape_word, ws* w) {
  // The operand may assign a name an argument came from.
  own_argument(w->sp + 2 * stack_entry_size, &w->right, w);
  if (dyadic) own_argument(w->sp, &w->left, w);
  const uint32_t code = count != 0 ? (dyadic ? opk::each_dyadic : opk::each_monadic)
                                   : (dyadic ? opk::each_dyadic_empty : opk::each_monadic_empty);
  // The shape source's word, as the cursors name it after the copies.
  if (shape_word == 0) shape_word = w->right.slot;
  const uint32_t K = stack_opctl(code, count, w);
  opc_set(w, K, shape_slot, shape_word);
  if (count != 0) return next_call(K, dyadic, w);
  // Empty: the fill function once on the prototypes, or the right
  // prototype itself when there is none.
  stack_table_ptr(K, w);
  if (*w->at(K + opc::right_flags) & cf::empty) get_right_proto(K, w);
  else get_next_right(K, w);
  // A monadic scalar primitive's fill result is its argument's prototype
  // cleared (zeros and blanks): taken as it is, without the call.
  if (!dyadic && monadic_scalar_operand(K, w)) return each_empret(w);
  if (stack_fill_fn(K, dyadic ? opf::scalar_dyadic : opf::scalar_monadic, w) == 0) {
    if (dyadic) {
      if (*w->at(K + opc::left_flags) & cf::empty) get_left_proto(K, w);
      else get_next_left(K, w);
    }
    return dyadic ? mode::dyadic_call : mode::monadic_call;
  }
  return each_empret(w);
}

}  // namespace

void own_argument(uint32_t entry, argctl* c, ws* w) {
  const stack e = read_entry(w, entry);
  if (e.tag < 0) return;
  const uint32_t length = blk_length(w, cursor_block(c, w));
  const uint32_t copy = heap_alloc(length, w);
  std::memcpy(w->at(copy + 8), w->at(cursor_block(c, w) + 8), length - 8);
  inc_value_reference_counts(copy, w);  // the copy holds the variable's references too
  write_entry(w, entry, stack{tag::owned_array, e.flags, copy});
  set_owner(w, copy, entry, owner::stack);
  c->slot = entry + 2;
}

void clear_proto(uint32_t b, uint32_t depth, ws* w) {
  if (depth == 0) depth_error(w);
  const uint8_t t = arr_type(w, b);
  const uint32_t data = arr_data(w, b);
  const uint64_t n = arr_count(w, b);
  if (t == ty::nested) {
    if (n == 0) {
      if (const uint8_t* p = stored_prototype(w->at(b))) clear_proto(static_cast<uint32_t>(p - w->at(0)), depth - 1, w);
      return;
    }
    for (uint64_t i = 0; i < n; ++i) {
      const uint32_t item = b + (rd32(w->at(data + 4 * static_cast<uint32_t>(i))) & ~fr::prototype_slot_bit);
      clear_proto(item, depth - 1, w);
    }
    return;
  }
  if (t == ty::character) std::memset(w->at(data), ch::blank, n);
  else if (t == ty::boolean || t == ty::integer || t == ty::floating) std::memset(w->at(data), 0, data_size(t, n));
}

uint32_t empty_result(uint32_t K, uint32_t rank4, const uint32_t* shape, ws* w) {
  const uint32_t at = K - stack_entry_size;
  const stack e = read_entry(w, at);
  if (e.tag >= 0) valer(w);
  w->sp = at;
  if (e.value == 0) {
    write_entry(w, K + opc::result_entry, stack{tag::owned_array, 1, 0});
    w->sp = K + opc::result_entry;
    return mode::call_result;
  }
  const uint8_t t = arr_type(w, e.value);
  if (t != ty::nested && arr_rank4(w, e.value) == 0) {
    uint8_t* z = oprslt(0, rank4, t, 0, w);
    std::memcpy(z, shape, rank4);
  } else {
    const uint32_t length = blk_length(w, e.value);
    uint8_t* z = oprslt(0, rank4, ty::nested, length, w);
    std::memcpy(z, shape, rank4);
    const uint32_t pb = read_entry(w, at).value;
    std::memcpy(z + rank4, w->at(pb), length);
    wr32(z + rank4, 0);
  }
  const stack r = read_entry(w, w->sp);
  const uint32_t pb = read_entry(w, at).value;
  mgarb(pb, w);
  write_entry(w, at, stack{});
  write_entry(w, K + opc::result_entry, r);
  set_owner(w, r.value, K + opc::result_entry, owner::stack);
  w->sp = K + opc::result_entry;
  return mode::call_result;
}

uint32_t each_monadic(ws* w) { return start(false, w->right.count, 0, w); }

uint32_t each_dyadic(ws* w) {
  argctl* source = xdy_shape(w);
  const uint32_t count = source->count;
  // The right cursor names the result's shape unless the left one does;
  // which one is settled before the copies re-point the cursors.
  const bool left = source == &w->left;
  own_argument(w->sp + 2 * stack_entry_size, &w->right, w);
  own_argument(w->sp, &w->left, w);
  return start(true, count, left ? w->left.slot : w->right.slot, w);
}

uint32_t each_return(ws* w) {
  const uint32_t K = read_entry(w, w->sp + stack_entry_size).value;
  stack_op_result(w);
  const uint32_t done = opc_get(w, K, opc::done) + 1;
  opc_set(w, K, opc::done, done);
  if (done == opc_get(w, K, opc::count)) return each_done(K, w);
  return next_call(K, opc_get(w, K, opc::code) == opk::each_dyadic, w);
}

uint32_t each_empret(ws* w) {
  const uint32_t K = read_entry(w, w->sp + stack_entry_size).value;
  stack_op_result(w);
  const stack e = read_entry(w, w->sp);
  if (e.tag >= 0) valer(w);
  if (e.value != 0) clear_proto(e.value, proto_depth, w);
  return each_done(K, w);
}

}  // namespace kova

namespace kova {

int do_xeach(ws* w) {
  const stack top = read_entry(w, w->sp);
  // An array to the left of ¨ is no operand.
  if (top.tag == tag::named_array || (top.tag == tag::owned_array)) synter(w);
  const uint32_t op_at = w->sp + stack_entry_size;
  uint32_t entry;
  const uint32_t d = build_derived(entry, 0, w);
  write_entry(w, op_at, stack{tag::derived_function, fnb::each, d});
  set_owner(w, d, op_at, owner::stack);
  w->sp = op_at;
  return mode::reduce;
}

}  // namespace kova
