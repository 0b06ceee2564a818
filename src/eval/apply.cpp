// Primitive and function application.
#include "eval/apply.h"

#include <algorithm>
#include <array>
#include <span>

#include "eval/continuations.h"

#include "scalar/random.h"
#include "scalar/matrix_divide.h"
#include "structural/shape.h"
#include "structural/find.h"
#include "structural/grade.h"
#include "structural/index_of.h"
#include "structural/catenate.h"
#include "structural/disclose.h"
#include "structural/enclose.h"
#include "structural/compress.h"
#include "structural/partition.h"
#include "eval/layer_calls.h"
#include "eval/operator_framework.h"
#include "eval/user_operators.h"
#include "eval/function_call.h"
#include "structural/rotate.h"
#include "structural/take_drop.h"
#include "structural/squad.h"
#include "structural/pick.h"
#include "format/format_primitive.h"
#include "format/picture_format.h"
#include "eval/execute.h"
#include "files/file_primitives.h"

#include "core/cursors.h"
#include "core/errors.h"
#include "eval/evaluator.h"
#include "eval/selective_assignment.h"
#include "core/heap.h"
#include "core/heap_reuse.h"
#include "scalar/pervasion.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "scalar/array_dispatch.h"
#include "scalar/encode_decode.h"
#include "core/frame.h"
#include "core/symbol_table.h"
#include "host/charset_codes.h"
#include "core/object_pool.h"

#include <climits>
#include <cmath>

namespace kova {

constinit const std::array<uint32_t, 128> _prims_mixed_dyadic =
    primitive_table(hid::no_function, [](const primitive_row& r) { return r.dyadic; });
constinit const std::array<uint32_t, 128> _prims_mixed_monadic =
    primitive_table(hid::no_function, [](const primitive_row& r) { return r.monadic; });

namespace {

constexpr char unit[] = "aplssyn";

void selective_assignment_check(uint32_t flags, ws* w) {
  if (!(w->exec_flags & exb::selective)) return;
  w->exec_flags &= static_cast<uint8_t>(~exb::pick_first);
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
  if (id == hid::no_function || id == hid::synter) synter(w);
  uint8_t* left = w->at(cursor_block(&w->left, w) + 8);
  uint8_t* right = w->at(cursor_block(&w->right, w) + 8);
  switch (id) {
    case hid::rhod: return rhod(left, right, fn_entry, w->call_flags, w);
    case hid::deal: return deal(left, right, fn_entry, w->call_flags, w);
    case hid::decode: return decode(left, right, fn_entry, w->call_flags, w);
    case hid::encode: return encode(left, right, fn_entry, w->call_flags, w);
    // Search and grade.
    case hid::iotad: return iotad(left, right, fn_entry, w->call_flags, w);
    case hid::membership: return membership(left, right, fn_entry, w->call_flags, w);
    case hid::findd: return findd(left, right, fn_entry, w->call_flags, w);
    case hid::without: return without(left, right, fn_entry, w->call_flags, w);
    case hid::gradeu_dyadic: return gradeu_dyadic(left, right, fn_entry, w->call_flags, w);
    case hid::graded_dyadic: return graded_dyadic(left, right, fn_entry, w->call_flags, w);
    // Nesting and catenation.
    case hid::catd: return catd(left, right, fn_entry, w->call_flags, w);
    case hid::match: return match(left, right, fn_entry, w->call_flags, w);
    // Compress, expand and partition.
    case hid::cmprs: return cmprs(left, right, fn_entry, w->call_flags, w);
    case hid::expnd: return expnd(left, right, fn_entry, w->call_flags, w);
    case hid::partition: return partition(left, right, fn_entry, w->call_flags, w);
    // Reordering.
    case hid::taked: return taked(left, right, fn_entry, w->call_flags, w);
    case hid::drop: return drop(left, right, fn_entry, w->call_flags, w);
    case hid::rotd: return rotd(left, right, fn_entry, w->call_flags, w);
    case hid::trans_dyadic: return trans_dyadic(left, right, fn_entry, w->call_flags, w);
    case hid::domdy: return domdy(left, right, fn_entry, w->call_flags, w);
    case hid::squid_dyadic: return squid_dyadic(left, right, fn_entry, w->call_flags, w);
    case hid::pick: return pick(left, right, fn_entry, w->call_flags, w);
    case hid::fmt_dyadic: return fmt_dyadic(left, right, fn_entry, w->call_flags, w);
    case hid::alpha: return alpha(left, right, fn_entry, w->call_flags, w);
    // The file primitives ⍇ ⍈ ⍐ ⍗.
    case hid::fwrit: return fwrit(left, right, fn_entry, w->call_flags, w);
    case hid::frdd: return frdd(left, right, fn_entry, w->call_flags, w);
    case hid::fhld: return fhld(left, right, fn_entry, w->call_flags, w);
    case hid::fdrd: return fdrd(left, right, fn_entry, w->call_flags, w);
    default: noncer(w);  // handlers still to come
  }
}

void call_mixed_monadic(uint32_t id, uint32_t fn_entry, ws* w) {
  if (id == hid::no_function || id == hid::synter) synter(w);
  uint8_t* right = w->at(cursor_block(&w->right, w) + 8);
  switch (id) {
    case hid::iota_monadic: return iota_monadic(right, fn_entry, w->call_flags, w);
    case hid::rho_monadic: return rho_monadic(right, fn_entry, w->call_flags, w);
    case hid::ravel: return ravel(right, fn_entry, w->call_flags, w);
    // Grade.
    case hid::gradeu_monadic: return gradeu_monadic(right, fn_entry, w->call_flags, w);
    case hid::graded_monadic: return graded_monadic(right, fn_entry, w->call_flags, w);
    // Nesting.
    case hid::enlist: return enlist(right, fn_entry, w->call_flags, w);
    case hid::enclose_monadic: return enclose_monadic(right, fn_entry, w->call_flags, w);
    case hid::depth_monadic: return depth_monadic(right, fn_entry, w->call_flags, w);
    case hid::disclose_monadic: return disclose_monadic(right, fn_entry, w->call_flags, w);
    // Reordering.
    case hid::revm: return revm(right, fn_entry, w->call_flags, w);
    case hid::trans_monadic: return trans_monadic(right, fn_entry, w->call_flags, w);
    case hid::domino_monadic: return domino_monadic(right, fn_entry, w->call_flags, w);
    case hid::first: return first(right, fn_entry, w->call_flags, w);
    case hid::fmt_monadic: return fmt_monadic(right, fn_entry, w->call_flags, w);
    case hid::xeq_monadic: return xeq_monadic(right, fn_entry, w->call_flags, w);
    case hid::fread_monadic: return fread_monadic(right, fn_entry, w->call_flags, w);
    case hid::fhold_monadic: return fhold_monadic(right, fn_entry, w->call_flags, w);
    case hid::fdrop_monadic: return fdrop_monadic(right, fn_entry, w->call_flags, w);
    default: noncer(w);
  }
}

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

// Whether `token` is a member of the current object (out of line: the
// common path then keeps its locals in registers).
[[gnu::noinline]] bool is_member(uint16_t token, ws* w) {
  uint32_t value;
  return object_layer.find_current_class_member(token, value, w) < 255;
}

// The block of an argument entry that is a simple numeric scalar (boolean,
// integer or float, rank 0) with a value, or 0 for any other entry, which
// the general path takes with its checks.
uint32_t numeric_scalar(uint32_t entry, ws* w) {
  const stack e = read_entry(w, entry);
  const uint8_t kind = static_cast<uint8_t>(e.tag) & 0x7f;
  if (kind != cls::array && kind != cls::left_arg) return 0;
  uint32_t b = e.value;
  if (e.tag >= 0) {
    // Inside a method a name may be a member of the current object: that
    // one takes the general path.
    if (w->this_class != 0 && is_member(static_cast<uint16_t>(e.value), w)) return 0;
    const uint32_t sym = wsl::symtab + 8 * (e.value & 0xffff);
    if (uint64_t{sym} + 16 > w->heap_top || (*w->at(sym + 8) & 0x7f) == sym::no_value) return 0;
    b = rd32(w->at(sym + 4));
  }
  if (b == 0 || arr_rank4(w, b) != 0) return 0;
  const uint8_t t = arr_type(w, b);
  return t == ty::boolean || t == ty::integer || t == ty::floating ? b : 0;
}

inline double scalar_as_double(const uint8_t* p, uint8_t type) {
  if (type == ty::floating) return rdf64(p);
  return type == ty::integer ? rdi32(p) : static_cast<double>(rd32(p) >> 31);
}
inline int64_t scalar_as_integer(const uint8_t* p, uint8_t type) {
  return type == ty::integer ? rdi32(p) : static_cast<int64_t>(rd32(p) >> 31);
}

// The comparisons that give a boolean scalar here when no float is involved.
constexpr bool is_comparison(uint32_t code) {
  return code == ch::less || code == ch::not_greater || code == ch::equal || code == ch::not_less ||
         code == ch::greater || code == ch::not_equal;
}
// A boolean element 1 of a scalar: the first bit of its word.
constexpr uint32_t boolean_first_bit = 0x80000000u;

// + - × of two simple numeric scalars: the result the scalar loops give
// (an integer while it fits, else a double; a double result non-finite is
// left to them for its DOMAIN ERROR), placed as their result allocation
// places it; and the comparisons of two such scalars without a float, the
// boolean scalar the loops give. False when the loops must run.
bool scalar_pair(uint32_t code, ws* w) {
  if (w->eval_flags & evb::nested_build) return false;  // results go to the nested-build area
  const uint32_t lb = numeric_scalar(w->sp, w);
  if (lb == 0) return false;
  const uint32_t rb = numeric_scalar(w->sp + 2 * stack_entry_size, w);
  if (rb == 0) return false;
  const uint8_t lt = arr_type(w, lb), rt = arr_type(w, rb);
  const uint8_t* lp = w->at(lb + arr::shape);
  const uint8_t* rp = w->at(rb + arr::shape);
  uint8_t type;
  int32_t i = 0;
  double d = 0;
  if (is_comparison(code)) {
    // Exact only without floats: a float compares within ⎕CT, in the loops.
    if (lt == ty::floating || rt == ty::floating) return false;
    const int64_t a = scalar_as_integer(lp, lt), b = scalar_as_integer(rp, rt);
    bool z;
    switch (code) {
      case ch::less: z = a < b; break;
      case ch::not_greater: z = a <= b; break;
      case ch::equal: z = a == b; break;
      case ch::not_less: z = a >= b; break;
      case ch::greater: z = a > b; break;
      default: z = a != b; break;
    }
    type = ty::boolean;
    i = static_cast<int32_t>(z ? boolean_first_bit : 0u);
  } else if (lt != ty::floating && rt != ty::floating) {
    const int64_t a = scalar_as_integer(lp, lt), b = scalar_as_integer(rp, rt);
    const int64_t z = code == ch::plus ? a + b : code == ch::bar ? a - b : a * b;
    if (z < INT32_MIN || z > INT32_MAX) return false;  // the loops redo it in floats
    type = ty::integer;
    i = static_cast<int32_t>(z);
  } else {
    const double a = scalar_as_double(lp, lt), b = scalar_as_double(rp, rt);
    d = code == ch::plus ? a + b : code == ch::bar ? a - b : a * b;
    if (!std::isfinite(d)) return false;
    d += 0.0;  // -0 is +0
    type = ty::floating;
  }
  // The provisional entry first, as the result allocation makes it.
  w->sp -= stack_entry_size;
  write_entry(w, w->sp, stack{0, seb::building, 0});
  const uint32_t z = heap_alloc_reuse(array_block_length(0, data_size(type, 1)), w);
  uint8_t* e = w->at(w->sp);
  e[0] = static_cast<uint8_t>(tag::owned_array);
  wr32(e + 2, z);
  set_owner(w, z, w->sp, owner::stack);
  set_arr_header(w, z, type, 0);
  if (type != ty::floating) wri32(w->at(z + arr::shape), i);
  else wrf64(w->at(z + arr::shape), d);
  return true;
}

// 1/X of a simple numeric scalar X, as the branch idiom →(C)/L makes it:
// the one-element vector of X, placed as the result allocation places it.
// False for any other case (another count, an array, a float count), which
// compress takes with its checks.
bool compress_one(ws* w) {
  if (w->eval_flags & evb::nested_build) return false;  // results go to the nested-build area
  const uint32_t lb = numeric_scalar(w->sp, w);
  if (lb == 0 || arr_type(w, lb) == ty::floating) return false;
  if (scalar_as_integer(w->at(lb + arr::shape), arr_type(w, lb)) != 1) return false;
  const uint32_t rb = numeric_scalar(w->sp + 2 * stack_entry_size, w);
  if (rb == 0) return false;
  const uint8_t type = arr_type(w, rb);
  w->sp -= stack_entry_size;
  write_entry(w, w->sp, stack{0, seb::building, 0});
  constexpr uint32_t vector_rank4 = 4;
  const uint32_t z = heap_alloc_reuse(array_block_length(vector_rank4, data_size(type, 1)), w);
  uint8_t* e = w->at(w->sp);
  e[0] = static_cast<uint8_t>(tag::owned_array);
  wr32(e + 2, z);
  set_owner(w, z, w->sp, owner::stack);
  set_arr_header(w, z, type, vector_rank4);
  wr32(w->at(z + arr::shape), 1);
  // The right argument is read after the allocation: a collection may move it.
  const uint32_t from = numeric_scalar(w->sp + 3 * stack_entry_size, w);
  const uint8_t* src = w->at(from + arr::shape);
  uint8_t* dst = w->at(z + arr::shape + vector_rank4);
  if (type == ty::floating) std::memcpy(dst, src, 8);
  else if (type == ty::boolean) wr32(dst, rd32(src) & boolean_first_bit);
  else std::memcpy(dst, src, 4);
  return true;
}

}  // namespace

uint32_t xdyop_common(uint32_t call_flags, uint32_t fn_entry, ws* w) {
  const stack f = read_entry(w, fn_entry);
  const uint32_t code = begin_call(call_flags, f, w);
  const uint32_t flags = _opflg[code];
  selective_assignment_check(flags, w);
  w->eval_flags &= static_cast<uint8_t>(~evb::slow_path);
  if (!(flags & opf::dyadic)) valence_error(w);
  // Two simple scalars under + - × or a comparison, without axis or
  // operator: made here.
  if ((((code == ch::plus || code == ch::bar || code == ch::times) &&
        !(flags & (opf::boolean_result | opf::float_result))) ||
       is_comparison(code)) &&
      call_flags == 0 && f.flags == 0 && (f.value >> 16) == 0 && (flags & opf::scalar_dyadic) &&
      scalar_pair(code, w))
    return mode::call_result;
  if (code == ch::slash && call_flags == 0 && f.flags == 0 && (f.value >> 16) == 0 && compress_one(w))
    return mode::call_result;
  xopafx(mask_left, &w->left, w->sp, w);
  xopafx(mask_right, &w->right, w->sp + 12, w);
  // Outer product and n-wise reduction come with the operators.
  if (f.flags & (fnb::outer | fnb::reduce)) noncer(w);
  if (flags & opf::scalar_dyadic) {
    // Each of a scalar primitive is the primitive itself.
    if ((f.flags & fnb::each) && (f.flags & ~fnb::each)) noncer(w);
    uint32_t count, derived = 0;
    int32_t kind;
    uint32_t axis = w->call_flags;
    if (lam_axis(count, kind, axis, derived, fn_entry, w) == 0) return scalax(kind, axis, derived, fn_entry, w);
    return scalar_call(true, w);
  }
  if (f.flags & fnb::each) noncer(w);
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
      if ((f.flags & fnb::each) && (f.flags & ~fnb::each)) noncer(w);
      if (has_axis(fn_entry, f, w)) axis_error(w);
      return scalar_call(false, w);
    }
  }
  // Each and reduce come with the operators.
  if (f.flags & (fnb::each | fnb::reduce)) noncer(w);
  call_mixed_monadic(_prims_mixed_monadic[code], fn_entry, w);
  return mode::call_result;
}

namespace {

// A derived function with operator bits: the arguments are set up for the
// operator, which returns its own mode. Reduce runs (its array operands
// become compress and expand); the other operators come later.
uint32_t apply_operator(bool dyadic, uint32_t fn_entry, ws* w) {
  system_operand(dyadic, fn_entry, w);
  w->call_flags = opf::operator_call;
  if (dyadic) {
    xopafx(0, &w->left, w->sp, w);
    xopafx(0, &w->right, w->sp + 12, w);
  } else {
    w->left.type = 0;
    xopafx(0, &w->right, w->sp + 6, w);
    uint32_t placeholder;
    push_fake(placeholder, w);
  }
  // Read after the push, which may collect.
  const stack e = read_entry(w, fn_entry);
  const uint32_t operand = e.value + dfx::operand;
  if (e.flags == fnb::each) {
    // A scalar primitive without axis on simple arguments: each of it is
    // the primitive itself.
    const stack op = read_entry(w, operand);
    const bool simple = w->right.type != ty::nested && !(w->right.shape_flags & cf::empty) &&
                        (!dyadic || (w->left.type != ty::nested && !(w->left.shape_flags & cf::empty)));
    if (simple && op.tag == tag::primitive && (op.value >> 16) == 0 &&
        (_opflg[prim_code_of(op)] & (dyadic ? opf::scalar_dyadic : opf::scalar_monadic))) {
      if (dyadic) return xdyop_common(opf::via_derived, operand, w);
      w->sp += stack_entry_size;  // the placeholder: the call pushes its own
      return xmnop_common(opf::via_derived, operand, w);
    }
    w->tok_index -= 1;
    return dyadic ? operator_layer.each_dyadic(w) : operator_layer.each_monadic(w);
  }
  if (dyadic) {
    if (e.flags & fnb::outer) return operator_layer.outer_product(e.value, operand, w);
    if (e.flags & fnb::reduce) return operator_layer.nwise_reduce(e.value, operand, w);
    if (e.flags == 0 && *w->at(e.value + dfx::kind) == dfx::kind_inner) return operator_layer.inner_product(e.value, w);
  } else {
    if (e.flags & fnb::reduce) return operator_layer.reduce(e.value, operand, w);
    if (e.flags & fnb::outer) valence_error(w);
  }
  noncer(w);
}

// A derived function at `fn_entry`: the primitive-with-axis path and reduce
// run; the other operators, user-defined operators and named operands come
// later.
uint32_t apply_derived(bool dyadic, uint32_t fn_entry, ws* w) {
  if (!dyadic) w->call_flags = opf::via_derived;
  const stack e = read_entry(w, fn_entry);
  if (e.tag >= 0 && e.value != 0) return call_operand_name(dyadic, fn_entry, w);
  if (e.tag >= 0 || e.value == 0) noncer(w);
  const uint32_t d = e.value;
  if (arr_type(w, d) != ty::derived_fn) synter_class(w);
  const uint8_t kind = *w->at(d + dfx::kind);
  if (kind == dfx::kind_method) return object_layer.execute_array_of_methods(d, fn_entry, dyadic, w);
  if (!dyadic && e.flags == 0 && kind == dfx::kind_inner) valence_error(w);
  if (e.flags != 0 || kind == dfx::kind_inner) return apply_operator(dyadic, fn_entry, w);
  if (rd16(w->at(d + dfx::user_op)) != 0) return dyadic ? xdyfn_uop(w) : xmnfn_uop(w);
  const uint32_t operand = d + dfx::operand;
  uint8_t operand_tag = static_cast<uint8_t>(read_entry(w, operand).tag);
  if (!dyadic) operand_tag &= static_cast<uint8_t>(~tag::owns);
  if (operand_tag == tag::primitive)
    return dyadic ? xdyop_common(opf::via_derived, operand, w) : xmnop_common(opf::via_derived, operand, w);
  // / ⌿ \ ⍀ given a list of axes between two arrays: compress or expand,
  // which takes one axis only.
  if (dyadic && operand_tag == cls::slash) return xdyop_common(opf::via_derived, operand, w);
  if (operand_tag == tag::named_function && rd32(w->at(d + dfx::list_offset)) != 0) axis_error(w);
  if (operand_tag == tag::named_function) return call_named_operand(dyadic, fn_entry, w);
  // A derived function held inline: the entry takes it as its own block.
  if (operand_tag == tag::inline_derived) {
    copy_subfn(fn_entry, fn_entry, dfx::operand, 0, w);
    return apply_derived(dyadic, fn_entry, w);
  }
  noncer(w);
}

}  // namespace

uint32_t do_xdy_derfn(ws* w) { return apply_derived(true, w->sp + 6, w); }
uint32_t do_xmn_derfn(ws* w) { return apply_derived(false, w->sp, w); }

uint32_t do_xmnopd(ws* w) {
  if (w->cmd_flags & cmdb::stop_after_result) {
    w->cmd_flags &= static_cast<uint8_t>(~cmdb::stop_after_result);
    return mode::new_line;
  }
  const uint32_t old = w->sp;
  stack r = read_entry(w, old);
  r.flags &= static_cast<uint8_t>(~seb::building);
  w->sp = old + 18;
  const uint32_t a_off = w->sp;
  const stack a = read_entry(w, a_off);
  if (r.tag < 0 && r.value != 0) {
    set_owner(w, r.value, a_off, owner::stack);
    // A result holds its object references from when it is built; those
    // whose builder counted them come flagged.
    if (!(r.flags & seb::counted)) inc_value_reference_counts(r.value, w);
  }
  r.flags &= static_cast<uint8_t>(~seb::counted);
  for (uint32_t e : {old + 12, old + 6}) {
    const stack s = read_entry(w, e);
    if (s.tag < 0) mgarb(s.value, w);
  }
  if (a.tag < 0) mgarb(a.value, w);
  stack n = r;
  n.flags = static_cast<uint8_t>((a.flags & seb::model) | r.flags);
  write_entry(w, a_off, n);
  w->tok_index += 1;
  // The entry below A, if the stack holds one (its bottom is the zero word at ws_end - 4).
  const bool below = uint64_t{a_off} + 2 * stack_entry_size <= uint64_t{w->ws_end} - 4;
  if (below && read_entry(w, a_off + stack_entry_size).tag == tag::op_control) return x_do_next_opr(w);
  return mode::reduce;
}

namespace {

// The codes of continuations.def, checked once: multiples of 4, each once.
constexpr uint32_t continuation_codes[] = {
#define KOVA_CONTINUATION(name, code, routine) opk::name,
#define KOVA_CONTINUATION_UNRESUMED(name, code) opk::name,
#define KOVA_CONTINUATION_ELSEWHERE(name, code, routine) opk::name,
#include "eval/continuations.def"
};
constexpr bool codes_well_formed() {
  for (uint32_t i = 0; i < std::size(continuation_codes); ++i) {
    if (continuation_codes[i] % 4 != 0) return false;
    for (uint32_t j = 0; j < i; ++j)
      if (continuation_codes[i] == continuation_codes[j]) return false;
  }
  return true;
}
static_assert(codes_well_formed());
constexpr uint32_t continuation_entries = std::ranges::max(continuation_codes) / 4 + 1;

// Where each code's routine is: its field of the table, none (NONCE ERROR), or
// elsewhere.
struct continuation_row {
  continuation_routine continuation_calls::*field = nullptr;
  bool elsewhere = false;
};

constexpr std::array<continuation_row, continuation_entries> make_rows() {
  std::array<continuation_row, continuation_entries> t{};
#define KOVA_CONTINUATION(name, code, routine) t[opk::name / 4] = {&continuation_calls::name, false};
#define KOVA_CONTINUATION_ELSEWHERE(name, code, routine) t[opk::name / 4] = {nullptr, true};
#include "eval/continuations.def"
  return t;
}
constexpr std::array<continuation_row, continuation_entries> rows = make_rows();

}  // namespace

continuation_calls continuation_layer{};

std::span<const continuation_entry> continuation_table() {
  static std::array<continuation_entry, continuation_entries> table;
  for (uint32_t i = 0; i < continuation_entries; ++i)
    table[i] = {rows[i].field ? continuation_layer.*rows[i].field : nullptr, rows[i].elsewhere};
  return table;
}

uint32_t x_do_next_opr(ws* w) {
  const uint32_t block = read_entry(w, w->sp + 6).value;
  const uint32_t code = rd32(w->at(block + 2));
  if (code % 4 != 0 || code / 4 >= rows.size() || rows[code / 4].elsewhere) sup_syser(unit, 8562, w);
  const continuation_row& row = rows[code / 4];
  const continuation_routine routine = row.field ? continuation_layer.*row.field : nullptr;
  if (!routine) noncer(w);
  return routine(w);
}

}  // namespace kova
