// Outer product (see the header), and the binding of ∘. to its operand.
#include "operators/outer_product.h"
#include "operators/inner_product.h"

#include <cstring>
#include <vector>

#include "core/attention.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/modes.h"
#include "core/primitive_flags.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "operators/each.h"
#include "eval/operator_framework.h"
#include "host/charset_codes.h"
#include "scalar/dispatch.h"
#include "scalar/outer_loops.h"
#include "scalar/slow_path.h"

namespace kova {

namespace {

constexpr uint32_t match_code = ch::equal_underbar - 64;  // ≡
// Fields of the control block (value words from K).
constexpr uint32_t f_row = 92;   // right items in a row
constexpr uint32_t f_left = 98;  // right items left in the current row

constexpr bool is_simple(uint8_t t) { return t == ty::boolean || t == ty::integer || t == ty::floating || t == ty::character; }

// The result's shape: the left shape, then the right shape.
uint32_t outer_shape(uint32_t lb, uint32_t rb, uint32_t* shape, ws* w) {
  const uint32_t lr = arr_rank(w, lb), rr = arr_rank(w, rb);
  if (lr + rr > 63) limit_error(w);
  for (uint32_t k = 0; k < lr; ++k) shape[k] = arr_shape(w, lb, k);
  for (uint32_t k = 0; k < rr; ++k) shape[lr + k] = arr_shape(w, rb, k);
  return 4 * (lr + rr);
}

// The pairs one at a time on the working values, the right cursor rewound
// for every left element. 0 when done, 4 for the float redo.
uint32_t outer_scalar_slow(uint32_t lcount, uint32_t rcount, ws* w) {
  rewind_cursor(&w->left);
  uint32_t polled = 0;
  for (uint32_t i = 0; i < lcount; ++i) {
    xopftc(&w->left, w);
    const flt80 held = w->left.value;
    rewind_cursor(&w->right);
    for (uint32_t j = 0; j < rcount; ++j) {
      if (++polled == 4096) {
        polled = 0;
        check_attention(w);
      }
      xopftc(&w->right, w);
      w->left.value = held;
      scalar_prim_dyadic_slow(w->prim_code, w);
      const uint32_t s = stuff_value(w);
      if (s == 0) continue;
      if (s == 4) return 0;
      return 4;
    }
  }
  return 0;
}

// Copies `n` bits from the top of `src` words into `dst` from bit `at`.
void put_bits(uint8_t* dst, uint64_t at, const uint32_t* src, uint32_t n) {
  uint32_t k = 0;
  while (k < n) {
    const uint64_t pos = at + k;
    const uint32_t shift = static_cast<uint32_t>(pos % 32);
    uint8_t* wp = dst + 4 * (pos / 32);
    const uint32_t take = std::min<uint32_t>(32 - shift, n - k);
    // `take` bits of src starting at bit k.
    const uint32_t sw = src[k / 32], so = k % 32;
    uint64_t bits = (uint64_t{sw} << 32 | (so + take > 32 ? src[k / 32 + 1] : 0)) << so;
    uint32_t piece = static_cast<uint32_t>(bits >> 32) >> (32 - take) << (32 - take);
    const uint32_t mask = take == 32 ? ~0u : ((~0u >> (32 - take)) << (32 - take));
    uint32_t word = shift == 0 ? 0 : rd32(wp);
    word = (word & ~(mask >> shift)) | (piece >> shift);
    wr32(wp, word);
    k += take;
  }
}

// The rows through the typed loops: 0 done, -1 declined, else the float redo.
int32_t outer_rows(uint16_t code, uint32_t lcount, uint32_t rcount, ws* w) {
  const argctl& l = w->left;
  const argctl& r = w->right;
  const argctl& z = w->rslt;
  const uint8_t lt = l.type, zt = z.type;
  const uint32_t flags = r.shape_flags | uint32_t{static_cast<uint8_t>(l.shape_flags | cf::single)} << 8 |
                         (w->call_flags & 0xFFFF) << 16;
  const uint32_t zsize = zt == ty::boolean ? 0 : elem_size(zt);
  const bool whole_words = zt == ty::boolean && rcount % 32 == 0;
  std::vector<uint32_t> row;
  if (zt == ty::boolean && !whole_words) row.resize(rcount / 32 + 2);
  for (uint32_t i = 0; i < lcount; ++i) {
    // The left element in a local word.
    const uint8_t* ld = w->at(cursor_block(&l, w) + l.first_off);
    alignas(8) uint8_t local[8] = {};
    const uint32_t li = (l.shape_flags & cf::single) ? 0 : i;
    if (lt == ty::boolean) {
      const uint32_t bit = (rd32(ld + 4 * (li / 32)) << (li % 32)) >> 31;
      wr32(local, bit ? ~0u : 0u);
    } else {
      std::memcpy(local, ld + uint64_t{li} * elem_size(lt), elem_size(lt));
    }
    uint8_t* lp = local;
    uint8_t* rp = w->at(cursor_block(&r, w) + r.first_off);
    uint8_t* zbase = w->at(cursor_block(&z, w) + z.next);
    uint8_t* zp;
    if (zt != ty::boolean) zp = zbase + uint64_t{i} * rcount * zsize;
    else if (whole_words) zp = zbase + uint64_t{i} * (rcount / 32) * 4;
    else zp = reinterpret_cast<uint8_t*>(row.data());
    const int32_t rc = scalar_optimised_dyadic(code, flags, w->prim_code, &zp, &lp, &rp, 0, r.stride, rcount, w);
    if (rc != 0) return rc == 4 ? -1 : rc;
    if (zt == ty::boolean && !whole_words) put_bits(zbase, uint64_t{i} * rcount, row.data(), rcount);
    if ((i & 63) == 63) check_attention(w);
  }
  return 0;
}

uint32_t outer_match_nested(uint32_t count, uint32_t rank4, const uint32_t* shape, ws* w) {
  uint8_t* z = oprslt(static_cast<int32_t>(count), rank4, ty::boolean, 0, w);
  std::memcpy(z, shape, rank4);
  const uint32_t lb = cursor_block(&w->left, w), rb = cursor_block(&w->right, w);
  const uint32_t lcount = w->left.count, rcount = w->right.count;
  uint8_t* data = z + rank4;
  const uint8_t* lp = w->at(lb);
  const uint8_t* rp = w->at(rb);
  uint32_t word = 0, k = 0;
  for (uint32_t i = 0; i < lcount; ++i) {
    for (uint32_t j = 0; j < rcount; ++j) {
      if (check_match(sub_item(lp, i), sub_item(rp, j), w)) word |= 0x80000000u >> (k % 32);
      if (++k % 32 == 0) {
        wr32(data + 4 * (k / 32 - 1), word);
        word = 0;
      }
    }
  }
  if (k % 32 != 0) wr32(data + 4 * (k / 32), word);
  return mode::call_result;
}

uint32_t setup_outer(uint32_t K, ws* w) {
  stack_table_ptr(K, w);
  get_next_right(K, w);
  stack_fn(K, 0, w);
  if (opc_get(w, K, f_left) == 1) {
    get_next_left(K, w);
  } else {
    // The same left item for the whole row.
    const uint32_t next = opc_get(w, K, opc::left_next), word = opc_get(w, K, opc::left_word);
    const uint16_t bits = rd16(w->at(K + opc::left_bits));
    get_next_left(K, w);
    opc_set(w, K, opc::left_next, next);
    opc_set(w, K, opc::left_word, word);
    wr16(w->at(K + opc::left_bits), bits);
  }
  if ((opc_get(w, K, opc::done) & 63) == 0) check_attention(w);
  return mode::dyadic_call;
}

uint32_t outer_done(uint32_t K, ws* w) {
  uint32_t shape[64];
  const uint32_t lb = rd32(w->at(opc_get(w, K, opc::left_slot)));
  const uint32_t rb = rd32(w->at(opc_get(w, K, opc::right_slot)));
  const uint32_t rank4 = outer_shape(lb, rb, shape, w);
  const uint32_t count = opc_get(w, K, opc::count);
  if (count == 0) return empty_result(K, rank4, shape, w);
  return operator_copy(K, count, rank4, shape, w);
}

// Through the evaluator, one call per pair.
uint32_t outer_nest(uint32_t count, ws* w) {
  own_argument(w->sp + 2 * stack_entry_size, &w->right, w);
  own_argument(w->sp, &w->left, w);
  const uint32_t rcount = w->right.count;
  const uint32_t K = stack_opctl(count != 0 ? opk::outer_pairs : opk::outer_empty, count, w);
  if (count != 0) {
    opc_set(w, K, f_row, rcount);
    opc_set(w, K, f_left, rcount);
    return setup_outer(K, w);
  }
  stack_table_ptr(K, w);
  if (*w->at(K + opc::right_flags) & cf::empty) get_right_proto(K, w);
  else get_next_right(K, w);
  if (stack_fill_fn(K, opf::scalar_dyadic, w) == 0) {
    if (*w->at(K + opc::left_flags) & cf::empty) get_left_proto(K, w);
    else get_next_left(K, w);
    return mode::dyadic_call;
  }
  return outer_empret(w);
}

}  // namespace

uint32_t prod(uint32_t derived, uint32_t operand, ws* w) {
  (void)derived;
  // The result step gives back the token this call takes.
  w->tok_index -= 1;
  const stack op = read_entry(w, operand);
  const uint64_t count64 = uint64_t{w->left.count} * w->right.count;
  if (count64 > 0x7fffffffu) xwsfll(w);
  const uint32_t count = static_cast<uint32_t>(count64);
  uint32_t shape[64];
  const uint32_t rank4 = outer_shape(cursor_block(&w->left, w), cursor_block(&w->right, w), shape, w);
  const bool nested = w->left.type == ty::nested || w->right.type == ty::nested;
  if (op.tag == tag::primitive && op.flags == 0 && (op.value >> 16) == 0) {
    uint32_t code = prim_code_of(op);
    if (code == match_code) {
      if (w->left.type == ty::nested && w->right.type == ty::nested) return outer_match_nested(count, rank4, shape, w);
      if (!nested) code = ch::equal;
    }
    const uint32_t flags = _opflg[code];
    if (!nested && (flags & opf::scalar_dyadic) && is_simple(w->left.type) && is_simple(w->right.type)) {
      w->call_flags = flags;
      w->prim_code = 4 * code;
      // Characters to arithmetic.
      xopafx(mask_left, &w->left, w->sp, w);
      xopafx(mask_right, &w->right, w->sp + 2 * stack_entry_size, w);
      const uint32_t lcount = w->left.count, rcount = w->right.count;
      for (;;) {
        int32_t t_minus_7;
        const uint8_t type = xoprfs(t_minus_7, static_cast<uint8_t>(w->call_flags), w);
        uint8_t* z = oprslt(static_cast<int32_t>(count), rank4, type, 0, w);
        std::memcpy(z, shape, rank4);
        if (count == 0) return mode::call_result;
        int32_t rc = -1;
        if (!(w->eval_flags & evb::slow_path)) {
          if (const uint16_t loop_code = xdy_loop_code(w->left.type, w->right.type, type))
            rc = outer_rows(loop_code, lcount, rcount, w);
        }
        if (rc == -1) rc = static_cast<int32_t>(outer_scalar_slow(lcount, rcount, w));
        if (rc == 0) return mode::call_result;
        xoproe(w);  // the float redo
      }
    }
  }
  return outer_nest(count, w);
}

uint32_t outer_return(ws* w) {
  const uint32_t K = read_entry(w, w->sp + stack_entry_size).value;
  stack_op_result(w);
  const uint32_t done = opc_get(w, K, opc::done) + 1;
  opc_set(w, K, opc::done, done);
  if (done == opc_get(w, K, opc::count)) return outer_done(K, w);
  uint32_t left = opc_get(w, K, f_left) - 1;
  if (left == 0) {
    // The row is done: the right argument again from its first item.
    opc_set(w, K, opc::right_next, opc_get(w, K, opc::right_first));
    wr16(w->at(K + opc::right_bits), 0);
    left = opc_get(w, K, f_row);
  }
  opc_set(w, K, f_left, left);
  return setup_outer(K, w);
}

uint32_t outer_empret(ws* w) {
  const uint32_t K = read_entry(w, w->sp + stack_entry_size).value;
  stack_op_result(w);
  const stack e = read_entry(w, w->sp);
  if (e.tag >= 0) valer(w);
  if (e.value != 0) clear_proto(e.value, 100, w);
  return outer_done(K, w);
}

// ∘. : the dot takes the class that waits for its right operand.
int do_xprod(ws* w) {
  // The dot is bound to what lies right of it; its left neighbour decides
  // when it is reduced what it is: an inner product after a function, a
  // member of objects after an array of object references.
  *w->at(w->sp) = 10;
  return mode::reduce;
}

// ∘.g with ∘ at sp, the dot at sp + 6 and g at sp + 12.
int do_xprod_res(ws* w) {
  const stack f = read_entry(w, w->sp);
  const bool jot = f.tag == tag::primitive && (f.value & 0xff) == 2u * ch::jot + 1;
  if (!jot) return inner_bind(w);
  if ((f.value >> 16) != 0) axis_error(w);
  w->sp += 2 * stack_entry_size;
  const uint32_t at = w->sp;
  const stack g = read_entry(w, at);
  if (g.tag == tag::named_array || g.tag == tag::owned_array) synter(w);
  if (g.tag == tag::derived_function && g.flags == 0) {
    write_entry(w, at, stack{tag::derived_function, fnb::outer, g.value});
    return mode::reduce;
  }
  uint32_t entry;
  const uint32_t d = build_derived(entry, 0, w);
  write_entry(w, entry, stack{tag::derived_function, fnb::outer, d});
  return mode::reduce;
}

}  // namespace kova
