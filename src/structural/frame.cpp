// The structural-primitive frame: axes, measuring and fetching.
#include "structural/frame.h"


#include "core/apply.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/flt80.h"
#include "core/flt80_convert.h"
#include "core/runtime_helpers.h"
#include "core/value_stack.h"
#include "core/values.h"

namespace kova {

namespace {
// Helpers that structural primitives use to read a call's axis, measure arrays and fetch single
// values. An axis comes either from a list found through a derived call or from bytes in the call
// entry itself, and noind, okndx and lam_axis each check both places. Axes are written counting
// from 1 and handed back counting from 0. Unacceptable axes and values end in an error call, so
// callers get only usable results.
constexpr uint8_t entry_model = 0x02;  // stack-entry flag: the model of a selective assignment

// The block the right cursor walks.
uint32_t right_block(ws* w) { return cursor_block(&w->right, w); }
}  // namespace

void noind(uint32_t flags, uint32_t call, ws* w) {
  if ((flags & opf::via_derived) && rd32(w->at(call + call_entry::axis_list)) != 0) axis_error(w);
  if (rd16(w->at(call + call_entry::axis)) != 0) axis_error(w);
}

uint32_t okndx(uint32_t& length, uint32_t flags, uint32_t call, ws* w) {
  uint32_t axis = 0;
  const uint32_t list = (flags & opf::via_derived) ? rd32(w->at(call + call_entry::axis_list)) : 0;
  if (list != 0) {
    // The list is located relative to the start of the derived entry, which lies derived_back
    // before the call; its first word is the number of axes.
    const uint32_t at = call - call_entry::derived_back + list;
    if (rd32(w->at(at)) != 1) axis_error(w);
    axis = rd32(w->at(at + 4));
  } else if (read_entry(w, call).tag == tag::primitive) {
    if (*w->at(call + call_entry::fraction) != 0) axis_error(w);
    axis = *w->at(call + call_entry::axis);
  }
  return okndx1(axis, w, length);
}

uint32_t okndx1(uint32_t axis, ws* w, uint32_t& length) {
  const uint32_t b = right_block(w);
  const uint32_t rank = arr_rank(w, b);
  if (rank == 0) {
    length = 1;
    return 0;
  }
  uint32_t a;
  // An axis of 0 means none was given. With rank 3 that selects axis 2, or axis 0 under
  // first_axis, while a written 2 selects axis 1.
  if (axis == 0)
    a = (w->call_flags & opf::first_axis) ? 0 : rank - 1;
  else
    a = axis - 1;
  if (a >= rank) axis_error(w);
  length = arr_shape(w, b, a);
  return a;
}

// Returns 1 when no axis is given, else 0. For a list of several axes kind is -1, axis still holds
// the caller's flags, and count holds the list's offset, not its length.
uint32_t lam_axis(uint32_t& count, int32_t& kind, uint32_t& axis, uint32_t& derived, uint32_t call, ws* w) {
  kind = 0;
  if (axis & opf::via_derived) {
    derived = call - call_entry::derived_back;
    count = rd32(w->at(call + call_entry::axis_list));
    if (count != 0) {
      const uint32_t list = derived + count;
      if (rd32(w->at(list)) == 1) {
        axis = rd32(w->at(list + 4)) - 1;
        count = 1;
      } else {
        kind = -1;
      }
      return 0;
    }
  }
  axis = 0;
  if (rd16(w->at(call + call_entry::axis)) == 0) return 1;
  kind = *w->at(call + call_entry::fraction) != 0 ? 1 : 0;
  axis = uint32_t{*w->at(call + call_entry::axis)} - 1;
  count = 1;
  return 0;
}

uint32_t idtcx(uint32_t axis4, uint32_t word, ws* w) {
  const uint32_t b = rd32(w->at(word));
  const uint32_t rank = arr_rank(w, b);
  uint32_t n = 1;
  // Multiplies the lengths after the given axis: for shape 2 3 4, axis4 = 4 gives 4 and axis4 = 8
  // gives 1.
  for (uint32_t a = axis4 / 4 + 1; a < rank; ++a) n *= arr_shape(w, b, a);
  return n;
}

uint32_t get_elsize(uint8_t type, int32_t& shift) {
  switch (type) {
    case ty::integer: case ty::object_ref: case ty::nested: shift = 2; return 1;
    case ty::floating: shift = 3; return 1;
    case ty::character: shift = 0; return 1;
    case ty::wide16: shift = 4; return 1;
    // Booleans end here because their elements are smaller than a byte and have no shift.
    default: shift = -1; return 0;
  }
}

uint32_t count_elements(const uint8_t*& p) {
  const uint32_t rank = rd16(p + arr::rank4) / 4;
  uint32_t n = 1;
  for (uint32_t i = 0; i < rank; ++i) n *= rd32(p + arr::shape + 4 * i);
  // Leaves p at the first data byte; a scalar has no shape words and counts 1.
  p += arr::shape + 4 * rank;
  return n;
}

int32_t ftcint(argctl* c, ws* w) {
  switch (c->type) {
    case ty::integer: {
      const int32_t v = rdi32(w->at(cursor_block(c, w) + c->next));
      c->next += c->stride;
      return v;
    }
    case ty::boolean:
      xopftc(c, w);
      // In the 80-bit format 1 has a nonzero exponent and 0 an all-zero one, so this word alone
      // tells them apart.
      return c->value.se != 0 ? 1 : 0;
    case ty::floating: {
      xopftc(c, w);
      int32_t i;
      // A float with no integer value is a DOMAIN ERROR rather than being rounded.
      if (fltint(c->value.hi, c->value.lo, c->value.se, i) == 0) domner(w);
      return i;
    }
    default: domner(w);
  }
}

void rtoz(ws* w) { w->rslt.value = w->right.value; }

int32_t fetch_integer(uint8_t type, uint32_t index, const uint8_t* data, ws* w) {
  if (type == ty::integer) return rdi32(data + 4 * index);
  if (type == ty::boolean) return static_cast<int32_t>((rd32(data + 4 * (index / 32)) >> (31 - index % 32)) & 1);
  _tmk_flow_error_trap(w);
}

// Only ever turns bits on, so the words must be cleared beforehand. Index 33 sets 0x40000000 in
// word 1.
void set_bit(uint32_t index, uint8_t* words) {
  uint8_t* p = words + 4 * (index / 32);
  wr32(p, rd32(p) | (0x80000000u >> (index % 32)));
}

void check_not_model(ws* w) {
  // Looks two entries beyond the top of the stack, so it depends on what has been pushed when it
  // is called.
  if (read_entry(w, w->sp + 2 * stack_entry_size).flags & entry_model) domner(w);
}

}  // namespace kova
