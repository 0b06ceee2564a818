// Reduce and N-wise reduce (see the header).
#include "operators/reduce.h"

#include <climits>
#include <cstring>
#include <vector>

#include "core/attention.h"
#include "operators/each.h"
#include "operators/identity.h"
#include "eval/operator_framework.h"
#include "operators/scan.h"
#include "scalar/dispatch.h"
#include "scalar/monadic_loops.h"
#include "scalar/reduce_loops.h"
#include "scalar/scan_loops.h"
#include "scalar/slow_path.h"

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

// Fields of the control block of a fold through the evaluator (value words
// from K).
constexpr uint32_t f_cell = 32;      // B
constexpr uint32_t f_window = 38;    // items per fold (reduce, N-wise)
constexpr uint32_t f_reversed = 44;  // N-wise with negative N
constexpr uint32_t f_axis = 50;
constexpr uint32_t f_nwise = 56;
constexpr uint32_t f_length = 62;    // n
constexpr uint32_t f_windows = 68;   // folds along the axis (n - N + 1, or 1)
constexpr uint32_t f_scan = 74;
constexpr uint32_t f_current = 86;   // item of the last call
constexpr uint32_t f_calls = 92;     // calls still to make for this element

// Stack flags of a function entry that a pushed operand does not keep.
constexpr uint8_t operand_keeps_all = 0;

// Converts `count` elements of type `from` at `src` into type `to` at `dst`:
// the same type, or a wider numeric one (boolean to integer or float,
// integer to float).
void convert_elements(uint8_t from, uint8_t to, const uint8_t* src, uint8_t* dst, uint32_t count) {
  if (from == to) {
    std::memcpy(dst, src, data_size(from, count));
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    double v;
    if (from == ty::boolean) v = (rd32(src + 4 * (i / 32)) << (i % 32)) & 0x80000000u ? 1.0 : 0.0;
    else if (from == ty::integer) v = rdi32(src + 4 * uint64_t{i});
    else v = rdf64(src + 8 * uint64_t{i});
    if (to == ty::integer) wri32(dst + 4 * uint64_t{i}, static_cast<int32_t>(v));
    else wrf64(dst + 8 * uint64_t{i}, v);
  }
}

// The number of set bits among the `n` bits from bit `from` of a boolean
// array's data.
uint64_t count_ones(const uint8_t* words, uint64_t from, uint64_t n) {
  uint64_t ones = 0;
  while (n != 0) {
    const uint32_t word = rd32(words + 4 * (from / 32));
    const uint32_t skip = static_cast<uint32_t>(from % 32);
    const uint32_t take = n < 32 - skip ? static_cast<uint32_t>(n) : 32 - skip;
    const uint32_t bits = (word << skip) >> (32 - take);
    ones += static_cast<uint64_t>(__builtin_popcount(bits));
    from += take;
    n -= take;
  }
  return ones;
}

// The result shape of a reduction: the argument's shape without the axis,
// or with the number of windows in its place for N-wise.
uint32_t reduce_shape(const fold_axis& g, bool nwise, uint32_t windows, uint32_t block, uint32_t* shape,
                      const ws* w) {
  uint32_t r = 0;
  for (uint32_t k = 0; k < g.rank; ++k) {
    if (k == g.axis) {
      if (nwise) shape[r++] = windows;
    } else {
      shape[r++] = arr_shape(w, block, k);
    }
  }
  if (nwise && g.rank == 0) shape[r++] = windows;
  return 4 * r;
}

// Frees the result on top after an integer overflow.
void drop_top(ws* w) {
  const stack top = read_entry(w, w->sp);
  if (top.tag < 0 && top.value != 0) mgarb(top.value, w);
  w->sp += stack_entry_size;
}

// Element e of a fold: the first item of its accumulator, the step and the
// number of items.
struct fold_element {
  uint32_t start;
  int64_t step;
  uint32_t items;
};

fold_element element_of(uint32_t e, bool scan, uint32_t n, uint32_t B, uint32_t window, uint32_t windows,
                        bool reversed) {
  if (scan) {
    const uint32_t k = (e / B) % n;
    return {e, -int64_t{B}, k + 1};
  }
  const uint64_t a = e / (uint64_t{windows} * B);
  const uint32_t j = static_cast<uint32_t>((e / B) % windows);
  const uint32_t b = e % B;
  const uint64_t base = a * n * B + b;
  if (reversed) return {static_cast<uint32_t>(base + uint64_t{j} * B), int64_t{B}, window};
  return {static_cast<uint32_t>(base + uint64_t{j + window - 1} * B), -int64_t{B}, window};
}

// A scalar primitive folded over a simple argument.
uint32_t reduce_scalar(const fold_axis& g, bool nwise, uint32_t window, bool reversed, uint32_t code, ws* w) {
  const uint8_t t = w->right.type;
  const uint32_t flags = _opflg[code];
  const uint32_t len = nwise ? window : g.n;
  const uint32_t windows = nwise ? g.n + 1 - window : 1;
  const uint64_t count64 = uint64_t{g.A} * windows * g.B;
  if (count64 > 0x7fffffffu) xwsfll(w);
  const uint32_t count = static_cast<uint32_t>(count64);
  if (t == ty::character && len >= 2 && (flags & (opf::no_characters | opf::no_left_characters))) domner(w);
  uint8_t z = flags & opf::float_result ? ty::floating
              : flags & opf::boolean_result ? ty::boolean
              : t <= ty::integer ? ty::integer : ty::floating;
  // A fold of one item applies no function: the items are the result. They
  // keep their own type, except that a numeric result type the function
  // always gives (float, or integer for booleans) holds them too; a
  // boolean result type would lose every number but 0 and 1. N-wise with
  // N = 1 is the argument itself.
  if (len == 1 && (nwise || z == ty::boolean || t == ty::character)) z = t;
  uint32_t shape[64];
  // +/ of integers along the last axis: exact sums. A total beyond 32 bits
  // makes the result float, as the integer fold's overflow would; totals
  // whose items' magnitudes stay within 32 bits keep it integer, as no
  // partial sum can overflow; anything else takes the folding loops.
  if (!nwise && t == ty::integer && g.B == 1 && code == ch::plus && z == ty::integer && len >= 2 && count != 0) {
    std::vector<int64_t> sums(g.A);
    std::vector<uint64_t> magnitudes(g.A);
    if (xrdsum(g.A, g.n, w->at(arr_data(w, cursor_block(&w->right, w))), sums.data(), magnitudes.data())) {
      bool wide = false, bounded = true;
      for (uint32_t a = 0; a < g.A; ++a) {
        wide = wide || sums[a] < INT32_MIN || sums[a] > INT32_MAX;
        bounded = bounded && magnitudes[a] <= INT32_MAX;
      }
      if (wide || bounded) {
        z = wide ? ty::floating : ty::integer;
        const uint32_t rank4 = reduce_shape(g, nwise, windows, cursor_block(&w->right, w), shape, w);
        uint8_t* zs = oprslt(static_cast<int32_t>(count), rank4, z, 0, w);
        std::memcpy(zs, shape, rank4);
        uint8_t* zd = zs + rank4;
        for (uint32_t a = 0; a < g.A; ++a) {
          if (z == ty::integer) wri32(zd + 4 * uint64_t{a}, static_cast<int32_t>(sums[a]));
          else wrf64(zd + 8 * uint64_t{a}, static_cast<double>(sums[a]));
        }
        return mode::call_result;
      }
    }
  }
  for (;;) {
    uint32_t rb = cursor_block(&w->right, w);
    const uint32_t rank4 = reduce_shape(g, nwise, windows, rb, shape, w);
    uint8_t* zs = oprslt(static_cast<int32_t>(count), rank4, z, 0, w);
    std::memcpy(zs, shape, rank4);
    if (count == 0) return mode::call_result;
    uint8_t* zd = zs + rank4;
    rb = cursor_block(&w->right, w);
    const uint8_t* rd = w->at(arr_data(w, rb));
    if (len == 0) {
      double v;
      if (!identity_of(static_cast<uint8_t>(token_of(static_cast<uint8_t>(code))), v)) domner(w);
      if (z == ty::integer && (v > 2147483647.0 || v < -2147483648.0)) {
        drop_top(w);
        z = ty::floating;
        continue;
      }
      for (uint32_t i = 0; i < count; ++i) {
        if (z == ty::boolean) {
          if (i % 32 == 0) wr32(zd + 4 * (i / 32), 0);
          if (v != 0) wr32(zd + 4 * (i / 32), rd32(zd + 4 * (i / 32)) | (0x80000000u >> (i % 32)));
        } else if (z == ty::integer) {
          wri32(zd + 4 * uint64_t{i}, static_cast<int32_t>(v));
        } else {
          wrf64(zd + 8 * uint64_t{i}, v);
        }
      }
      return mode::call_result;
    }
    if (len == 1) {
      // The items themselves, in the argument's own order.
      convert_elements(t, z, rd, zd, count);
      return mode::call_result;
    }
    // =/ and ≠/ of booleans along the last axis: the parity of each row's
    // zeros or ones.
    if (!nwise && t == ty::boolean && z == ty::boolean && g.B == 1 && (code == ch::equal || code == ch::not_equal)) {
      for (uint32_t a = 0; a < g.A; ++a) {
        const uint64_t ones = count_ones(rd, uint64_t{a} * g.n, g.n);
        const bool bit = code == ch::not_equal ? (ones & 1) != 0 : ((g.n - ones) & 1) == 0;
        if (a % 32 == 0) wr32(zd + 4 * (a / 32), 0);
        if (bit) wr32(zd + 4 * (a / 32), rd32(zd + 4 * (a / 32)) | (0x80000000u >> (a % 32)));
      }
      return mode::call_result;
    }
    if (!nwise && t != ty::character) {
      int32_t rc = -1;
      const uint32_t skip = (g.n - 1) * g.B;
      switch (xrd_loop_code(t, z)) {
        case loop::xrdbb: rc = xrdbb(skip, g.B, g.n, g.B, w->prim_code, zd, rd, w); break;
        case loop::xrdbi: rc = xrdbi(skip, g.B, g.n, g.B, w->prim_code, zd, rd, w); break;
        case loop::xrdii: rc = xrdii(skip, g.B, g.n, g.B, w->prim_code, zd, rd, w); break;
        case loop::xrdif: rc = xrdif(skip, g.B, g.n, g.B, w->prim_code, zd, rd, w); break;
        case loop::xrdff: rc = xrdff(skip, g.B, g.n, g.B, w->prim_code, zd, rd, w); break;
        default: break;
      }
      if (rc == 0) return mode::call_result;
      if (rc != -1) {
        drop_top(w);
        z = ty::floating;
        continue;
      }
      // The loop declined: the result cursor still counts every element.
      wr32(w->at(rsl::count), count);
    }
    // Element by element on extended values.
    bool redo = false;
    for (uint32_t e = 0; e < count; ++e) {
      if ((e & 0xfff) == 0) check_attention(w);
      const fold_element f = element_of(e, false, g.n, g.B, len, windows, reversed);
      fold_slow(f.start, f.step, f.items, w);
      if (stuff_value(w) == 8) {
        redo = true;
        break;
      }
    }
    if (!redo) return mode::call_result;
    drop_top(w);
    z = ty::floating;
  }
}

// The call sequence of element `done` of a fold through the evaluator;
// elements that need no call are stored as they are.
uint32_t fold_run(uint32_t K, ws* w) {
  for (;;) {
    const uint32_t done = opc_get(w, K, opc::done);
    const uint32_t count = opc_get(w, K, opc::count);
    if (done == count) break;
    const bool scan = opc_get(w, K, f_scan) != 0;
    const fold_element f = element_of(done, scan, opc_get(w, K, f_length), opc_get(w, K, f_cell),
                                      opc_get(w, K, f_window), opc_get(w, K, f_windows),
                                      opc_get(w, K, f_reversed) != 0);
    stack_table_ptr(K, w);
    stack_nth_right(K, f.start, w);
    if (f.items <= 1) {
      stack_op_result(w);
      opc_set(w, K, opc::done, done + 1);
      continue;
    }
    const uint32_t next = static_cast<uint32_t>(f.start + f.step);
    opc_set(w, K, f_current, next);
    opc_set(w, K, f_calls, f.items - 2);
    // Left: the next item; right: the item or the accumulated result.
    stack_fn(K, operand_keeps_all, w);
    stack_nth_right(K, next, w);
    check_attention(w);
    return mode::dyadic_call;
  }
  // Every element is stored: the result in the argument's shape, or the
  // reduction's.
  const uint32_t rb = rd32(w->at(opc_get(w, K, opc::right_slot)));
  fold_axis g{arr_rank(w, rb), opc_get(w, K, f_axis), opc_get(w, K, f_length), 0, opc_get(w, K, f_cell)};
  uint32_t shape[64];
  uint32_t rank4;
  if (opc_get(w, K, f_scan) != 0) {
    rank4 = 4 * g.rank;
    for (uint32_t k = 0; k < g.rank; ++k) shape[k] = arr_shape(w, rb, k);
  } else {
    rank4 = reduce_shape(g, opc_get(w, K, f_nwise) != 0, opc_get(w, K, f_windows), rb, shape, w);
  }
  return operator_copy(K, opc_get(w, K, opc::count), rank4, shape, w);
}

}  // namespace

fold_axis decode_fold_axis(uint32_t derived, uint8_t flags, uint32_t block, ws* w) {
  fold_axis g{};
  g.rank = arr_rank(w, block);
  const uint32_t k = rd32(w->at(derived + dfx::reduce_axis)) & 0xff;
  const uint32_t limit = g.rank == 0 ? 1 : g.rank;
  if (k > limit) axis_error(w);
  if (k != 0) g.axis = k - 1;
  else g.axis = (flags & fnb::first_axis) || g.rank == 0 ? 0 : g.rank - 1;
  g.A = 1;
  g.B = 1;
  g.n = g.rank == 0 ? 1 : arr_shape(w, block, g.axis);
  uint64_t a = 1, b = 1;
  for (uint32_t i = 0; i < g.rank; ++i) {
    if (i < g.axis) a *= arr_shape(w, block, i);
    else if (i > g.axis) b *= arr_shape(w, block, i);
  }
  if (a > 0xffffffffu || b > 0xffffffffu) xwsfll(w);
  g.A = static_cast<uint32_t>(a);
  g.B = static_cast<uint32_t>(b);
  return g;
}

void fold_slow(uint32_t start, int64_t step, uint32_t count, ws* w) {
  argctl& r = w->right;
  const uint8_t t = r.type;
  fetch_nth(start, &r, w);
  flt80 acc = r.value;
  uint8_t acc_type = t;
  int64_t i = start;
  for (uint32_t k = 1; k < count; ++k) {
    if ((k & 0xfff) == 0) check_attention(w);
    i += step;
    fetch_nth(static_cast<uint32_t>(i), &r, w);
    w->left.value = r.value;
    w->left.type = t;
    r.value = acc;
    r.type = acc_type;
    scalar_prim_dyadic_slow(w->prim_code, w);
    r.type = t;
    acc = w->rslt.value;
    acc_type = ty::floating;
  }
  w->left.type = 0;
  w->rslt.value = acc;
}

uint32_t fold_nest(bool scan, const fold_axis& g, uint32_t window, bool nwise, bool reversed, ws* w) {
  const uint32_t windows = scan ? g.n : nwise ? g.n + 1 - window : 1;
  const uint64_t count64 = scan ? uint64_t{g.A} * g.n * g.B : uint64_t{g.A} * windows * g.B;
  if (count64 > 0x7fffffffu) xwsfll(w);
  const uint32_t count = static_cast<uint32_t>(count64);
  const uint32_t len = scan ? g.n : nwise ? window : g.n;
  if (count == 0) {
    uint32_t shape[64];
    const uint32_t rb = cursor_block(&w->right, w);
    uint32_t rank4 = 4 * g.rank;
    if (scan) for (uint32_t k = 0; k < g.rank; ++k) shape[k] = arr_shape(w, rb, k);
    else rank4 = reduce_shape(g, nwise, windows, rb, shape, w);
    if (w->right.type == ty::nested) {
      empty_nested_result(rank4, shape, w);
      return mode::call_result;
    }
    uint8_t* z = oprslt(0, rank4, w->right.type, 0, w);
    std::memcpy(z, shape, rank4);
    return mode::call_result;
  }
  // An empty axis wants the identity items of the operand.
  if (len == 0 && !scan) {
    const stack op = read_entry(w, read_entry(w, w->sp + stack_entry_size).value + dfx::operand);
    if (op.tag != tag::primitive) domner(w);
    uint32_t shape[64];
    const uint32_t rank4 = reduce_shape(g, nwise, windows, cursor_block(&w->right, w), shape, w);
    const uint32_t K = stack_opctl(opk::identity, count, w);
    for (uint32_t e = 0; e < count; ++e) {
      stack_table_ptr(K, w);
      stack_identity_item(K, prim_code_of(op), w);
      stack_op_result(w);
    }
    return operator_copy(K, count, rank4, shape, w);
  }
  // The operand may assign the variable the argument came from: the fold
  // walks a copy of its own.
  own_argument(w->sp + 2 * stack_entry_size, &w->right, w);
  const uint32_t K = stack_opctl(scan ? opk::scan : opk::reduce, count, w);
  opc_set(w, K, f_cell, g.B);
  opc_set(w, K, f_window, len);
  opc_set(w, K, f_reversed, reversed ? 1 : 0);
  opc_set(w, K, f_axis, g.axis);
  opc_set(w, K, f_nwise, nwise ? 1 : 0);
  opc_set(w, K, f_length, g.n);
  opc_set(w, K, f_windows, windows);
  opc_set(w, K, f_scan, scan ? 1 : 0);
  return fold_run(K, w);
}

uint32_t reduce_return(ws* w) {
  const uint32_t K = read_entry(w, w->sp + stack_entry_size).value;
  const uint32_t calls = opc_get(w, K, f_calls);
  if (calls > 0) {
    opc_set(w, K, f_calls, calls - 1);
    const int64_t step = opc_get(w, K, f_scan) != 0 || opc_get(w, K, f_reversed) == 0
                             ? -int64_t{opc_get(w, K, f_cell)}
                             : int64_t{opc_get(w, K, f_cell)};
    const uint32_t next = static_cast<uint32_t>(opc_get(w, K, f_current) + step);
    opc_set(w, K, f_current, next);
    stack_fn(K, operand_keeps_all, w);
    stack_nth_right(K, next, w);
    check_attention(w);
    return mode::dyadic_call;
  }
  stack_op_result(w);
  opc_set(w, K, opc::done, opc_get(w, K, opc::done) + 1);
  return fold_run(K, w);
}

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
  const stack fn = read_entry(w, w->sp + stack_entry_size);
  const bool scan = fn.flags & fnb::scan;
  const bool nwise = *w->at(nwise_mode) != 0;
  if (scan && nwise) synter(w);
  // The result step gives back the token this call takes.
  w->tok_index -= 1;
  const fold_axis g = decode_fold_axis(derived, fn.flags, cursor_block(&w->right, w), w);
  const uint32_t size = nwise ? rd32(w->at(window)) : 0;
  const bool reversed = nwise && *w->at(nwise_mode) == 0xff;
  if (nwise && size > uint64_t{g.n} + 1) lener(w);
  // A scalar primitive without axis over a simple argument runs here; any
  // other operand through the evaluator.
  const uint32_t code = prim_code_of(op);
  const bool scalar = op.tag == tag::primitive && op.flags == 0 && (op.value >> 16) == 0 &&
                      (_opflg[code] & opf::scalar_dyadic) && code != ch::blank;
  const uint8_t t = w->right.type;
  if (scalar && is_simple_type(t)) {
    w->prim_code = 4 * code;
    w->call_flags = _opflg[code] | opf::via_derived;
    if (!(_opflg[code] & opf::dyadic)) valence_error(w);
    if (scan) return scan_scalar(g, code, w);
    return reduce_scalar(g, nwise, size, reversed, code, w);
  }
  if (op.tag == tag::primitive && !(_opflg[code] & opf::dyadic)) valence_error(w);
  return fold_nest(scan, g, size, nwise, reversed, w);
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
  const bool first = e.flags & fnb::first_axis;
  uint8_t code;
  if (e.flags & fnb::scan)
    code = first ? ch::slope_bar : ch::slope;
  else
    code = first ? ch::slash_bar : ch::slash;
  const uint32_t axis = rd32(w->at(d + dfx::reduce_axis)) & 0xff;
  // The array now belongs to the left argument: the derived function goes
  // without releasing what the copy holds.
  *w->at(d + arr::type) = 0;
  mgarb(d, w);
  const uint8_t flags = e.flags & static_cast<uint8_t>(~(fnb::reduce | fnb::first_axis));
  write_entry(w, fn, stack{tag::primitive, flags, token_of(code) | axis << 16});
}

}  // namespace kova
