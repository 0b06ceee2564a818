// Reduce and N-wise reduce (see the header). The folds themselves are not
// built yet: a function operand is a NONCE ERROR.
#include "eval/reduce.h"

#include <cstring>

#include "core/cursors.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/modes.h"
#include "core/primitive_flags.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

// Header bytes of a reduction in progress.
constexpr uint32_t nwise_mode = 661;  // i8: 0 reduce, 1 N-wise, -1 N-wise with negative N
constexpr uint32_t window = 668;      // u32: |N|

constexpr uint32_t token_of(uint8_t code) { return 2u * code + 1; }

}  // namespace

uint32_t do_reduce(uint32_t derived, uint32_t operand, ws* w) {
  *w->at(nwise_mode) = 0;
  return do_reduce_common(derived, operand, w);
}

uint32_t nwise_reduce(uint32_t derived, uint32_t operand, ws* w) {
  argctl& l = w->left;
  if (l.type == ty::nested || l.type == ty::character) domner(w);
  if (!(l.shape_flags & cf::single)) {
    if (l.shape_flags & cf::vector) lener(w);
    ranker(w);
  }
  const int32_t n = ftcint(&l, w);
  const uint32_t size = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  wr32(w->at(window), size);
  *w->at(nwise_mode) = n < 0 ? 0xff : 1;
  // The left argument has given its N.
  const stack e = read_entry(w, w->sp);
  if (e.tag < 0 && e.value != 0) mgarb(e.value, w);
  write_entry(w, w->sp, stack{});
  return do_reduce_common(derived, operand, w);
}

uint32_t do_reduce_common(uint32_t derived, uint32_t operand, ws* w) {
  const stack op = read_entry(w, operand);
  const bool inline_array = op.tag == tag::inline_derived && arr_type(w, derived + op.value) != ty::derived_fn;
  if (inline_array || op.tag == tag::named_array) {
    reduce_dogma(w);
    return mode::dyadic_primitive;
  }
  // The folds of a function operand come with the operators.
  noncer_1(w);
}

void reduce_dogma(ws* w) {
  const uint32_t fn = w->sp + stack_entry_size;
  const stack e = read_entry(w, fn);
  uint32_t d = e.value;
  const stack op = read_entry(w, d + dfx::operand);
  if (op.tag == tag::inline_derived) {
    const uint32_t length = blk_length(w, d + op.value);
    const uint32_t b = heap_alloc(length, w);
    d = read_entry(w, fn).value;  // after a possible collection
    std::memcpy(w->at(b + 8), w->at(d + op.value + 8), length - 8);
    write_entry(w, w->sp, stack{tag::owned_array, 0, b});
    set_owner(w, b, w->sp, owner::stack);
  } else {
    write_entry(w, w->sp, op);  // a name: its value is read by the call
  }
  const bool first = e.flags & fnb_reduce::first_axis;
  uint8_t code;
  if (e.flags & fnb_reduce::scan)
    code = first ? ch::slope_bar : ch::slope;
  else
    code = first ? ch::slash_bar : ch::slash;
  const uint32_t axis = rd32(w->at(d + dfx::reduce_axis)) & 0xff;
  // The array now belongs to the left argument: the derived function goes
  // without releasing what the copy holds.
  *w->at(d + arr::type) = 0;
  mgarb(d, w);
  const uint8_t flags = e.flags & static_cast<uint8_t>(~(fnb::reduce | fnb_reduce::first_axis));
  write_entry(w, fn, stack{tag::primitive, flags, token_of(code) | axis << 16});
}

}  // namespace kova
