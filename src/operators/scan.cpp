// Scan with a scalar primitive operand (see the header). The associative
// primitives and =, ≠ and < over booleans go in one pass; the others
// follow the definition, one right-to-left fold per item.
#include "operators/scan.h"

#include <cstring>
#include <vector>

#include "core/attention.h"
#include "core/cursors.h"
#include "core/flt80_convert.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/modes.h"
#include "core/primitive_flags.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "host/charset_codes.h"
#include "scalar/scan_loops.h"
#include "scalar/slow_path.h"

namespace kova {

namespace {

void drop_top(ws* w) {
  const stack top = read_entry(w, w->sp);
  if (top.tag < 0 && top.value != 0) mgarb(top.value, w);
  w->sp += stack_entry_size;
}

// Stores `v` as element i of a result of type z (not through the cursor,
// so that elements may come in any order); false when an integer result
// cannot hold it.
bool store_at(uint8_t z, uint8_t* data, uint64_t i, const flt80& v, ws* w) {
  switch (z) {
    case ty::boolean: {
      uint32_t word = rd32(data + 4 * (i / 32));
      const uint32_t bit = 0x80000000u >> (i % 32);
      word = v.hi != 0 ? word | bit : word & ~bit;
      wr32(data + 4 * (i / 32), word);
      return true;
    }
    case ty::integer: {
      int32_t k;
      if (fltint(v.hi, v.lo, v.se, k) == 0) return false;
      wri32(data + 4 * i, k);
      return true;
    }
    default: {
      uint32_t hi = v.hi, lo = v.lo;
      dblflt(v.se, hi, lo, w);
      double d;
      const uint64_t bits = uint64_t{hi} << 32 | lo;
      std::memcpy(&d, &bits, 8);
      if (d == 0) d = 0;  // no negative zero
      wrf64(data + 8 * i, d);
      return true;
    }
  }
}

}  // namespace

uint32_t scan_scalar(const fold_axis& g, uint32_t code, ws* w) {
  const uint8_t t = w->right.type;
  uint32_t flags = _opflg[code];
  // A boolean function over numbers other than booleans follows the
  // definition, with a numeric result.
  bool definition = false;
  if ((flags & opf::boolean_result) && !(flags & opf::boolean_args) && t != ty::boolean) {
    flags ^= opf::boolean_result | opf::integer_arith;
    definition = true;
  }
  uint8_t z = flags & opf::float_result ? ty::floating
              : flags & opf::boolean_result ? ty::boolean
              : t <= ty::integer ? ty::integer : ty::floating;
  if (g.n == 1) z = t;
  const uint64_t count64 = uint64_t{g.A} * g.n * g.B;
  if (count64 > 0x7fffffffu) xwsfll(w);
  const uint32_t count = static_cast<uint32_t>(count64);
  const uint32_t rank4 = 4 * g.rank;
  // A + scan whose running sums leave 32 bits is built in floats at once
  // rather than given up part way as integers and redone.
  if (z == ty::integer && t == ty::integer && g.n > 1 && (flags & opf::associative) && (flags & opf::integer_arith) &&
      !definition &&
      xscovf(g.A, g.n, g.B, w->prim_code, w->at(arr_data(w, cursor_block(&w->right, w))), false))
    z = ty::floating;
  for (;;) {
    uint8_t* zs = oprslt(static_cast<int32_t>(count), rank4, z, 0, w);
    uint32_t rb = cursor_block(&w->right, w);
    for (uint32_t k = 0; k < g.rank; ++k) wr32(zs + 4 * k, arr_shape(w, rb, k));
    if (count == 0) return mode::call_result;
    uint8_t* zd = zs + rank4;
    const uint8_t* rd = w->at(arr_data(w, rb));
    if (g.n == 1) {
      std::memcpy(zd, rd, data_size(t, count));
      return mode::call_result;
    }
    if (t == ty::character) domner(w);
    const bool less = code == ch::less;
    enum { one_pass, definition_path } path = definition_path;
    if ((flags & opf::associative) && !definition) {
      if ((flags & opf::integer_arith) && t <= ty::integer && z == ty::floating &&
          xscif(g.A, g.n, g.B, w->prim_code, zd, rd, t == ty::boolean) == 0)
        return mode::call_result;
      if ((flags & opf::integer_arith) && t <= ty::integer && z == ty::integer) {
        const int32_t rc = xscii(g.A, g.n, g.B, w->prim_code, zd, rd, t == ty::boolean);
        if (rc == 0) return mode::call_result;
        if (rc != -1) {
          drop_top(w);
          z = ty::floating;
          continue;
        }
      }
      // A float + scan: the same extended running sums in a loop of their own.
      if (t == ty::floating && z == ty::floating && xscff(g.A, g.n, g.B, w->prim_code, zd, rd))
        return mode::call_result;
      // Float ⌈ ⌊, boolean ∧ ∨: the running value in a loop of their own.
      if (t == ty::floating && z == ty::floating && xscfm(g.A, g.n, g.B, w->prim_code, zd, rd))
        return mode::call_result;
      if (t == ty::boolean && z == ty::boolean && xscbb(g.A, g.n, g.B, w->prim_code, zd, rd))
        return mode::call_result;
      path = one_pass;
    } else if ((flags & opf::float_result) || t == ty::floating || definition) {
      path = definition_path;
    } else if (!(flags & opf::integer_arith)) {
      // Boolean ≠ =: the running parity a word at a time.
      if (t == ty::boolean && z == ty::boolean && (flags & opf::simplify) &&
          xscbb(g.A, g.n, g.B, w->prim_code, zd, rd))
        return mode::call_result;
      if (t == ty::boolean && ((flags & opf::simplify) || less)) path = one_pass;
    }
    bool redo = false;
    if (path == one_pass && less) {
      // The running value is 1 only at the first 1 along the axis.
      std::vector<uint8_t> seen(g.B, 0);
      for (uint32_t e = 0; e < count; ++e) {
        const uint32_t b = e % g.B;
        if ((e / g.B) % g.n == 0) seen[b] = 0;
        const bool bit = (rd32(rd + 4 * (e / 32)) << (e % 32)) & 0x80000000u;
        store_at(z, zd, e, bit && !seen[b] ? flt80{16383, 0x80000000u, 0} : flt80{}, w);
        if (bit) seen[b] = 1;
      }
      return mode::call_result;
    }
    if (path == one_pass) {
      std::vector<flt80> acc(g.B);
      const uint8_t acc_type = z == ty::integer ? ty::integer : ty::floating;
      for (uint32_t e = 0; e < count && !redo; ++e) {
        if ((e & 0xfff) == 0) check_attention(w);
        const uint32_t b = e % g.B;
        fetch_nth(e, &w->right, w);
        if ((e / g.B) % g.n == 0) {
          acc[b] = w->right.value;
        } else {
          // acc <- acc f item
          w->left.value = acc[b];
          w->left.type = (e / g.B) % g.n == 1 ? t : acc_type;
          scalar_prim_dyadic_slow(w->prim_code, w);
          acc[b] = w->rslt.value;
        }
        zd = w->at(arr_data(w, read_entry(w, w->sp).value));
        if (!store_at(z, zd, e, acc[b], w)) redo = true;
      }
      w->left.type = 0;
    } else {
      for (uint32_t e = 0; e < count; ++e) {
        const uint32_t k = (e / g.B) % g.n;
        if ((e & 0xfff) == 0) check_attention(w);
        fold_slow(e, -int64_t{g.B}, k + 1, w);
        zd = w->at(arr_data(w, read_entry(w, w->sp).value));
        if (!store_at(z, zd, e, w->rslt.value, w)) {
          redo = true;
          break;
        }
      }
    }
    if (!redo) return mode::call_result;
    drop_top(w);
    z = ty::floating;
  }
}

}  // namespace kova
