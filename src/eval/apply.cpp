// Primitive and function application.
#include "eval/apply.h"

#include "scalar/random.h"
#include "structural/shape.h"
#include "structural/find.h"
#include "structural/grade.h"
#include "structural/index_of.h"
#include "structural/rotate.h"
#include "structural/take_drop.h"

#include "core/cursors.h"
#include "core/errors.h"
#include "eval/evaluator.h"
#include "core/heap.h"
#include "scalar/pervasion.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "scalar/array_dispatch.h"
#include "scalar/encode_decode.h"
#include "core/frame.h"

namespace kova {


// Handler ids of the non-scalar forms. 0x0300: no function of that valence;
// 0x1200: a glyph without handler; 0x1202: : and ¯; 0: the form is scalar.
const uint32_t _prims_mixed_dyadic[128] = {
    0x0300, 0x0300, 0x0300, 0x0300, 0x0300, 0x0300, 0x0300, 0x0B1E,  // 0-7
    0x0300, 0x0B1F, 0x0300, 0x0B1D, 0x0B00, 0x0300, 0x0000, 0x0000,  // 8-15
    0x130E, 0x130F, 0x130C, 0x130D, 0x130C, 0x0000, 0x1200, 0x0300,  // 16-23
    0x0300, 0x0C05, 0x1005, 0x1004, 0x0300, 0x0300, 0x0000, 0x0A02,  // 24-31
    0x0000, 0x1200, 0x0300, 0x0000, 0x0000, 0x0000, 0x0000, 0x0300,  // 32-39
    0x0000, 0x0000, 0x0000, 0x0000, 0x101C, 0x0000, 0x0300, 0x1004,  // 40-47
    0x0300, 0x0300, 0x0300, 0x0300, 0x0300, 0x0300, 0x0300, 0x0300,  // 48-55
    0x0300, 0x0300, 0x0300, 0x0300, 0x0300, 0x0000, 0x1202, 0x1005,  // 56-63
    0x1202, 0x0C01, 0x0F00, 0x1200, 0x0000, 0x101E, 0x1200, 0x0300,  // 64-71
    0x0300, 0x101A, 0x1200, 0x0300, 0x0300, 0x0000, 0x0F01, 0x0000,  // 72-79
    0x0000, 0x101D, 0x101B, 0x0000, 0x1013, 0x1300, 0x1200, 0x1200,  // 80-87
    0x130A, 0x130B, 0x101F, 0x0300, 0x1200, 0x0300, 0x0000, 0x0000,  // 88-95
    0x0300, 0x0300, 0x0300, 0x0300, 0x0300, 0x0300, 0x0300, 0x1020,  // 96-103
    0x1200, 0x1021, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x0E04,  // 104-111
    0x0300, 0x0300, 0x0300, 0x0300, 0x0300, 0x0300, 0x0300, 0x0300,  // 112-119
    0x0300, 0x0300, 0x0300, 0x0300, 0x1200, 0x101C, 0x1200, 0x0300,  // 120-127
};

const uint32_t _prims_mixed_monadic[128] = {
    0x0300, 0x0300, 0x0300, 0x0300, 0x0300, 0x0300, 0x0300, 0x0B1B,  // 0-7
    0x0300, 0x0B1C, 0x0300, 0x0B1A, 0x0300, 0x0300, 0x0300, 0x0300,  // 8-15
    0x1309, 0x1308, 0x0F13, 0x1307, 0x0F13, 0x0000, 0x1200, 0x0300,  // 16-23
    0x1011, 0x0C04, 0x0300, 0x0300, 0x0300, 0x0300, 0x0000, 0x0A01,  // 24-31
    0x0000, 0x1200, 0x0300, 0x0300, 0x0300, 0x0300, 0x0300, 0x0300,  // 32-39
    0x0300, 0x0300, 0x0300, 0x0000, 0x1017, 0x0000, 0x0300, 0x0300,  // 40-47
    0x0300, 0x0300, 0x0300, 0x0300, 0x0300, 0x0300, 0x0300, 0x0300,  // 48-55
    0x0300, 0x0300, 0x0300, 0x0300, 0x0300, 0x0000, 0x1202, 0x0300,  // 56-63
    0x1202, 0x0300, 0x0300, 0x1200, 0x0000, 0x1012, 0x1200, 0x0300,  // 64-71
    0x0300, 0x1015, 0x1200, 0x0300, 0x0300, 0x0000, 0x0300, 0x0000,  // 72-79
    0x0000, 0x0000, 0x1016, 0x0000, 0x0000, 0x0300, 0x1200, 0x1200,  // 80-87
    0x1305, 0x1306, 0x1018, 0x0300, 0x1200, 0x0300, 0x0300, 0x0000,  // 88-95
    0x0300, 0x0300, 0x0300, 0x0300, 0x0300, 0x0300, 0x0300, 0x1019,  // 96-103
    0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x1200, 0x0300,  // 104-111
    0x0300, 0x0300, 0x0300, 0x0300, 0x0300, 0x0300, 0x0300, 0x0300,  // 112-119
    0x0300, 0x0300, 0x0300, 0x0300, 0x1200, 0x1017, 0x1200, 0x0300,  // 120-127
};
namespace {

constexpr char unit[] = "aplssyn";

// `exec_flags` bits of a selective assignment.
constexpr uint8_t exec_selective = 0x01;
constexpr uint8_t exec_pick_first = 0x04;
// Stack-entry flag bits.
constexpr uint8_t entry_model = 0x02;      // the target of a selective assignment
constexpr uint8_t entry_building = 0x08;   // a result still being built
constexpr uint8_t entry_counted = 0x10;    // its object references are counted
// `cmd_flags` bit: stop after the result step (mode 13).
constexpr uint8_t cmd_stop_after_result = 0x40;

void selective_assignment_check(uint32_t flags, ws* w) {
  if (!(w->exec_flags & exec_selective)) return;
  w->exec_flags &= static_cast<uint8_t>(~exec_pick_first);
  if (!(flags & opf::selective_ok)) check_not_model(w);
}

// An axis on the function: from the derived function the operand entry
// lies in, or from bytes 4 and 5 of the entry.
bool has_axis(uint32_t fn_entry, const stack& f, ws* w) {
  if (w->call_flags & opf::via_derived) return rd32(w->at(fn_entry - dfx::operand + dfx::list_offset)) != 0;
  return (f.value >> 16) != 0;
}

// The non-scalar forms, by handler id. Each handler is called with the
// arguments' data (block + 8), the function entry and the call flags, and
// pushes its result.
void call_mixed_dyadic(uint32_t id, uint32_t fn_entry, ws* w) {
  if (id == hid::no_function || id == hid::colon_or_macron) synter(w);
  uint8_t* left = w->at(cursor_block(&w->left, w) + 8);
  uint8_t* right = w->at(cursor_block(&w->right, w) + 8);
  switch (id) {
    case hid::rho_dyadic: return rhod(left, right, fn_entry, w->call_flags, w);
    case hid::deal: return deal(left, right, fn_entry, w->call_flags, w);
    case hid::decode: return decode(left, right, fn_entry, w->call_flags, w);
    case hid::encode: return encode(left, right, fn_entry, w->call_flags, w);
    // Search and grade.
    case hid::index_of: return iotad(left, right, fn_entry, w->call_flags, w);
    case hid::membership: return membership(left, right, fn_entry, w->call_flags, w);
    case hid::find: return findd(left, right, fn_entry, w->call_flags, w);
    case hid::without: return without(left, right, fn_entry, w->call_flags, w);
    case hid::gradeu_dyadic: return gradeu_dyadic(left, right, fn_entry, w->call_flags, w);
    case hid::graded_dyadic: return graded_dyadic(left, right, fn_entry, w->call_flags, w);
    // Reordering.
    case hid::taked: return taked(left, right, fn_entry, w->call_flags, w);
    case hid::drop: return drop(left, right, fn_entry, w->call_flags, w);
    case hid::rotd: return rotd(left, right, fn_entry, w->call_flags, w);
    case hid::trans_dyadic: return trans_dyadic(left, right, fn_entry, w->call_flags, w);
    default: noncer_1(w);  // handlers still to come
  }
}

void call_mixed_monadic(uint32_t id, uint32_t fn_entry, ws* w) {
  if (id == hid::no_function || id == hid::colon_or_macron) synter(w);
  uint8_t* right = w->at(cursor_block(&w->right, w) + 8);
  switch (id) {
    case hid::iota_monadic: return iota_monadic(right, fn_entry, w->call_flags, w);
    case hid::rho_monadic: return rho_monadic(right, fn_entry, w->call_flags, w);
    case hid::ravel: return ravel(right, fn_entry, w->call_flags, w);
    // Grade.
    case hid::gradeu_monadic: return gradeu_monadic(right, fn_entry, w->call_flags, w);
    case hid::graded_monadic: return graded_monadic(right, fn_entry, w->call_flags, w);
    // Reordering.
    case hid::revm: return revm(right, fn_entry, w->call_flags, w);
    case hid::trans_monadic: return trans_monadic(right, fn_entry, w->call_flags, w);
    default: noncer_1(w);
  }
}

}  // namespace

uint32_t do_xdyop(ws* w) { return xdyop_common(0, w->sp + 6, w); }
uint32_t do_xmnop(ws* w) { return xmnop_common(0, w->sp, w); }

namespace {

// The start of every primitive call: the token count steps back, the flag
// word is looked up (SYNTAX ERROR for a code without function) and the call
// flags and primitive code are set. Returns the code.
uint32_t begin_call(uint32_t call_flags, const stack& f, ws* w) {
  w->tok_index -= 1;
  const uint32_t code = prim_code_of(f);
  const uint32_t flags = _opflg[code];
  if (flags == 0) synter_class(w);
  w->call_flags = flags | call_flags;
  w->prim_code = 4 * code;
  return code;
}

}  // namespace

uint32_t xdyop_common(uint32_t call_flags, uint32_t fn_entry, ws* w) {
  const stack f = read_entry(w, fn_entry);
  const uint32_t code = begin_call(call_flags, f, w);
  const uint32_t flags = _opflg[code];
  selective_assignment_check(flags, w);
  w->eval_flags &= static_cast<uint8_t>(~eval_slow_path);
  if (!(flags & opf::dyadic)) valence_error(w);
  xopafx(mask_left, &w->left, w->sp, w);
  xopafx(mask_right, &w->right, w->sp + 12, w);
  // Outer product and n-wise reduction come with the operators.
  if (f.flags & (fnb::outer | fnb::reduce)) noncer_1(w);
  if (flags & opf::scalar_dyadic) {
    // Each of a scalar primitive is the primitive itself.
    if ((f.flags & fnb::each) && (f.flags & ~fnb::each)) noncer_1(w);
    uint32_t count, derived = 0;
    int32_t kind;
    uint32_t axis = w->call_flags;
    if (lam_axis(count, kind, axis, derived, fn_entry, w) == 0) return scalax(kind, axis, derived, fn_entry, w);
    return scalar_call(true, w);
  }
  if (f.flags & fnb::each) noncer_1(w);
  call_mixed_dyadic(_prims_mixed_dyadic[code], fn_entry, w);
  return mode::call_result;
}

uint32_t xmnop_common(uint32_t call_flags, uint32_t fn_entry, ws* w) {
  const stack f = read_entry(w, fn_entry);
  const uint32_t code = begin_call(call_flags, f, w);
  const uint32_t flags = _opflg[code];
  w->left.type = 0;  // a monadic call, for the result type
  xopafx(mask_right, &w->right, w->sp + 6, w);
  // The placeholder gives the stack the dyadic layout.
  uint32_t placeholder;
  push_fake(placeholder, w);
  selective_assignment_check(flags, w);
  if (f.flags & fnb::outer) valence_error(w);
  if (!(f.flags & fnb::reduce)) {
    if (!(flags & opf::monadic)) valence_error(w);
    if (flags & opf::scalar_monadic) {
      if ((f.flags & fnb::each) && (f.flags & ~fnb::each)) noncer_1(w);
      if (has_axis(fn_entry, f, w)) axis_error(w);
      return scalar_call(false, w);
    }
  }
  // Each and reduce come with the operators.
  if (f.flags & (fnb::each | fnb::reduce)) noncer_1(w);
  call_mixed_monadic(_prims_mixed_monadic[code], fn_entry, w);
  return mode::call_result;
}

namespace {

// A derived function at `fn_entry`: the primitive-with-axis path runs; the
// operators, user-defined operators and named operands come later.
uint32_t apply_derived(bool dyadic, uint32_t fn_entry, ws* w) {
  if (!dyadic) w->call_flags = opf::via_derived;
  const stack e = read_entry(w, fn_entry);
  if (e.tag >= 0 || e.value == 0) noncer_1(w);
  const uint32_t d = e.value;
  if (arr_type(w, d) != ty::derived_fn) synter_class(w);
  const uint8_t kind = *w->at(d + dfx::kind);
  if (!dyadic && e.flags == 0 && kind == dfx::kind_inner) valence_error(w);
  if (e.flags != 0 || kind == dfx::kind_inner) noncer_1(w);
  if (rd16(w->at(d + dfx::user_op)) != 0) noncer_1(w);
  const uint32_t operand = d + dfx::operand;
  uint8_t tag = static_cast<uint8_t>(read_entry(w, operand).tag);
  if (!dyadic) tag &= 0x7f;
  if (tag == 0)
    return dyadic ? xdyop_common(opf::via_derived, operand, w) : xmnop_common(opf::via_derived, operand, w);
  if (tag == 8 && rd32(w->at(d + dfx::list_offset)) != 0) axis_error(w);
  noncer_1(w);
}

}  // namespace

uint32_t do_xdy_derfn(ws* w) { return apply_derived(true, w->sp + 6, w); }
uint32_t do_xmn_derfn(ws* w) { return apply_derived(false, w->sp, w); }

uint32_t do_xmnopd(ws* w) {
  if (w->cmd_flags & cmd_stop_after_result) {
    w->cmd_flags &= static_cast<uint8_t>(~cmd_stop_after_result);
    return mode::new_line;
  }
  const uint32_t old = w->sp;
  stack r = read_entry(w, old);
  r.flags &= static_cast<uint8_t>(~entry_building);
  w->sp = old + 18;
  const uint32_t a_off = w->sp;
  const stack a = read_entry(w, a_off);
  if (r.tag < 0 && r.value != 0) {
    set_owner(w, r.value, a_off, owner::stack);
    // Object references held by the result are counted once objects exist.
  }
  r.flags &= static_cast<uint8_t>(~entry_counted);
  for (uint32_t e : {old + 12, old + 6}) {
    const stack s = read_entry(w, e);
    if (s.tag < 0) mgarb(s.value, w);
  }
  if (a.tag < 0) mgarb(a.value, w);
  stack n = r;
  n.flags = static_cast<uint8_t>((a.flags & entry_model) | r.flags);
  write_entry(w, a_off, n);
  w->tok_index += 1;
  // The entry below A, if the stack holds one (its bottom is the zero word at ws_end - 4).
  const bool below = uint64_t{a_off} + 2 * stack_entry_size <= uint64_t{w->ws_end} - 4;
  if (below && read_entry(w, a_off + stack_entry_size).tag == tag::op_control) return x_do_next_opr(w);
  return mode::reduce;
}

uint32_t x_do_next_opr(ws* w) {
  const uint32_t block = read_entry(w, w->sp + 6).value;
  const uint32_t code = rd32(w->at(block + 2));
  if (code > 64 || code == 44 || code % 4 != 0) sup_syser(unit, 8562, w);
  // The continuations belong to the operators and are not built yet.
  noncer_1(w);
}

}  // namespace kova
