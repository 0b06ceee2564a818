// Inner product (see the header).
#include "operators/inner_product.h"

#include <algorithm>
#include <cmath>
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
#include "eval/operator_framework.h"
#include "host/charset_codes.h"
#include "scalar/slow_path.h"
#include "core/object_pool.h"

namespace kova {

namespace {

// The second operand entry of an inner product's derived function: f.
constexpr uint32_t second_operand = inner_second_operand;
// Continuation codes: a row-column call of g done, its f/ done.

constexpr uint8_t token_of(uint32_t code) { return static_cast<uint8_t>(2 * code + 1); }

// The sizes of a product: I rows of L, J columns of R, n the common length
// (after a length of 1 is extended), nl and nr the lengths as stored.
struct product_shape {
  uint32_t I, J, n, nl, nr;
};

// The element of L at row i, step k; of R at step k, column j.
inline uint64_t left_index(const product_shape& p, uint32_t i, uint32_t k) {
  return uint64_t{i} * p.nl + (p.nl == 1 ? 0 : k);
}
inline uint64_t right_index(const product_shape& p, uint32_t k, uint32_t j) {
  return uint64_t{p.nr == 1 ? 0 : k} * p.J + j;
}

// The elements of a simple numeric array as doubles or 64-bit integers.
template <typename T>
std::vector<T> numbers_of(uint32_t block, uint8_t type, uint64_t count, const ws* w) {
  std::vector<T> v(count);
  const uint8_t* d = w->at(arr_data(w, block));
  for (uint64_t i = 0; i < count; ++i) {
    if (type == ty::boolean) v[i] = (rd32(d + 4 * (i / 32)) << (i % 32)) & 0x80000000u ? 1 : 0;
    else if (type == ty::integer) v[i] = static_cast<T>(rdi32(d + 4 * i));
    else v[i] = static_cast<T>(rdf64(d + 8 * i));
  }
  return v;
}

// +.× in double precision into the result's data `zd`: each element folds
// its products from the last to the first, row by row of the result; false
// when an element is not finite. `R` holds the rows of the right
// argument last first (when it has n of them), so that the fold reads it
// forwards.
bool plus_times_float(const product_shape& p, const std::vector<double>& L, const std::vector<double>& R,
                      uint8_t* zd, ws* w) {
  const uint32_t n = p.n, J = p.J;
  const bool one_row = p.nr == 1;
  std::vector<double> row(J);
  bool finite = true;
  for (uint32_t i = 0; i < p.I; ++i) {
    double* __restrict z = row.data();
    const double a = L[left_index(p, i, n - 1)];
    const double* __restrict r = R.data();
    for (uint32_t j = 0; j < J; ++j) z[j] = a * r[j];
    for (uint32_t s = 1; s < n; ++s) {
      const double b = L[left_index(p, i, n - 1 - s)];
      const double* __restrict rk = R.data() + (one_row ? 0 : uint64_t{s} * J);
      for (uint32_t j = 0; j < J; ++j) z[j] = b * rk[j] + z[j];
    }
    for (uint32_t j = 0; j < J; ++j) finite = finite && std::isfinite(z[j]);
    std::memcpy(zd + 8 * uint64_t{i} * J, z, 8 * uint64_t{J});
    if ((i & 63) == 63) check_attention(w);
  }
  return finite;
}

// +.× on 32-bit integers: false when a product or a partial sum leaves 32
// bits (the product is then redone in floating point).
bool plus_times_integer(const product_shape& p, const std::vector<int64_t>& L, const std::vector<int64_t>& R,
                        int64_t* Z, ws* w) {
  const uint32_t n = p.n, J = p.J;
  uint64_t out = 0;  // a bit above the low 32 of any biased value: overflow
  constexpr int64_t bias = int64_t{1} << 31;
  for (uint32_t i = 0; i < p.I; ++i) {
    int64_t* z = Z + uint64_t{i} * J;
    const int64_t a = L[left_index(p, i, n - 1)];
    const int64_t* r = R.data() + right_index(p, n - 1, 0);
    for (uint32_t j = 0; j < J; ++j) {
      z[j] = a * r[j];
      out |= static_cast<uint64_t>(z[j] + bias);
    }
    for (uint32_t k = n - 1; k-- > 0;) {
      const int64_t b = L[left_index(p, i, k)];
      const int64_t* rk = R.data() + right_index(p, k, 0);
      for (uint32_t j = 0; j < J; ++j) {
        const int64_t m = b * rk[j];
        z[j] += m;
        out |= static_cast<uint64_t>(m + bias) | static_cast<uint64_t>(z[j] + bias);
      }
    }
    if (out >> 32) return false;
    if ((i & 63) == 63) check_attention(w);
  }
  return (out >> 32) == 0;
}

// Frees the result on top (a redo in another type follows).
void drop_top(ws* w) {
  const stack top = read_entry(w, w->sp);
  if (top.tag < 0 && top.value != 0) mgarb(top.value, w);
  w->sp += stack_entry_size;
}

// The result's shape: L's without its last length, then R's without its
// first. Returns rank × 4.
uint32_t result_shape(uint32_t lb, uint32_t rb, uint32_t* shape, const ws* w) {
  const uint32_t rl = arr_rank(w, lb), rr = arr_rank(w, rb);
  uint32_t r = 0;
  for (uint32_t k = 0; k + 1 < rl; ++k) shape[r++] = arr_shape(w, lb, k);
  for (uint32_t k = 1; k < rr; ++k) shape[r++] = arr_shape(w, rb, k);
  return 4 * r;
}

// The type of f's results given g's argument type.
uint8_t result_type(uint32_t flags, uint8_t t) {
  if (flags & opf::float_result) return ty::floating;
  if (flags & opf::boolean_result) return ty::boolean;
  return t <= ty::integer ? ty::integer : ty::floating;
}

void store_all(uint8_t z, double v, uint8_t* zd, uint32_t count) {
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
}

// Element by element on the extended working values of the cursors: the
// last pair's g product, then each earlier pair's product f the
// accumulator. Returns false when an element does not fit the result type.
bool fold_general(const product_shape& p, uint32_t count, uint32_t f4, uint32_t g4, ws* w) {
  const uint8_t lt = w->left.type, rt = w->right.type;
  bool fits = true;
  for (uint32_t e = 0; e < count && fits; ++e) {
    if ((e & 0xfff) == 0) check_attention(w);
    const uint32_t i = e / p.J, j = e % p.J;
    flt80 acc{};
    for (uint32_t k = p.n; k-- > 0;) {
      w->left.type = lt;
      w->right.type = rt;
      fetch_nth(static_cast<uint32_t>(left_index(p, i, k)), &w->left, w);
      fetch_nth(static_cast<uint32_t>(right_index(p, k, j)), &w->right, w);
      scalar_prim_dyadic_slow(g4, w);
      if (k == p.n - 1) {
        acc = w->rslt.value;
        continue;
      }
      w->left.value = w->rslt.value;
      w->left.type = ty::floating;
      w->right.value = acc;
      w->right.type = ty::floating;
      scalar_prim_dyadic_slow(f4, w);
      acc = w->rslt.value;
    }
    w->rslt.value = acc;
    if (stuff_value(w) == 8) fits = false;
  }
  w->left.type = lt;
  w->right.type = rt;
  return fits;
}


// The fields of the control block of an inner product through the
// evaluator (value words from K; the argument slots stay as pushed).
constexpr uint32_t f_columns = 26;      // J
constexpr uint32_t f_left_length = 32;  // the last length of L
constexpr uint32_t f_right_length = 38; // the first length of R
constexpr uint32_t f_left_scalar = 62;
constexpr uint32_t f_right_scalar = 68;

// Pushes a simple array of `count` elements taken from the array whose
// offset is in `slot_word`, from element `start` in steps of `step`: a
// vector, or a scalar when `scalar`.
void push_slice(uint32_t slot_word, uint64_t start, uint32_t count, uint64_t step, bool scalar, ws* w) {
  const uint8_t t = arr_type(w, rd32(w->at(slot_word)));
  const uint32_t rank4 = scalar ? 0 : 4;
  if (t == ty::nested) {
    // Copies of the items, each after the offset words.
    auto item_of = [slot_word, w](uint64_t n) {
      const uint32_t sb = rd32(w->at(slot_word));
      return sb + (rd32(w->at(arr_data(w, sb) + 4 * n)) & ~fr::prototype_slot_bit);
    };
    uint64_t items = 0;
    for (uint32_t q = 0; q < count; ++q) items += blk_length(w, item_of(start + q * step));
    const uint32_t b = stack_new_block(array_block_length(rank4, 4ull * count + items), w);
    set_arr_header(w, b, ty::nested, static_cast<uint16_t>(rank4));
    if (!scalar) wr32(w->at(b + arr::shape), count);
    const uint32_t data = arr_data(w, b);
    uint32_t pos = data - b + 4 * count;
    for (uint32_t q = 0; q < count; ++q) {
      const uint32_t item = item_of(start + q * step);
      const uint32_t length = blk_length(w, item);
      std::memcpy(w->at(b + pos), w->at(item), length);
      wr32(w->at(b + pos), 0);
      wr32(w->at(b + pos + 4), length);
      wr32(w->at(data + 4 * q), pos);
      pos += length;
    }
    inc_array_reference_counts(b, w);
    return;
  }
  const uint64_t bytes = data_size(t, count);
  const uint32_t b = stack_new_block(array_block_length(rank4, bytes), w);
  set_arr_header(w, b, t, static_cast<uint16_t>(rank4));
  if (!scalar) wr32(w->at(b + arr::shape), count);
  const uint32_t src_block = rd32(w->at(slot_word));
  const uint8_t* src = w->at(arr_data(w, src_block));
  uint8_t* dst = w->at(arr_data(w, b));
  if (t == ty::boolean) std::memset(dst, 0, bytes);
  const uint32_t size = elem_size(t);
  for (uint32_t q = 0; q < count; ++q) {
    const uint64_t n = start + q * step;
    if (t == ty::boolean) {
      if ((rd32(src + 4 * (n / 32)) << (n % 32)) & 0x80000000u)
        wr32(dst + 4 * (q / 32), rd32(dst + 4 * (q / 32)) | (0x80000000u >> (q % 32)));
    } else {
      std::memcpy(dst + uint64_t{q} * size, src + n * size, size);
    }
  }
}

// The first call of element `done`: row i of L g column j of R.
uint32_t general_call(uint32_t K, ws* w) {
  const uint32_t done = opc_get(w, K, opc::done);
  const uint32_t J = opc_get(w, K, f_columns), nl = opc_get(w, K, f_left_length),
                 nr = opc_get(w, K, f_right_length);
  const uint32_t i = done / J, j = done % J;
  opc_set(w, K, opc::code, opk::inner_product);
  stack_table_ptr(K, w);
  push_slice(opc_get(w, K, opc::right_slot), j, nr, J, opc_get(w, K, f_right_scalar) != 0, w);
  stack_fn(K, 0, w);
  push_slice(opc_get(w, K, opc::left_slot), uint64_t{i} * nl, nl, 1, opc_get(w, K, f_left_scalar) != 0, w);
  check_attention(w);
  return mode::dyadic_call;
}

// The rewritten form f/¨ (⊂[⍴⍴L]L) ∘.g ⊂[1]R, one element at a time: the
// g call of a row and a column, then f/ of its result.
uint32_t inner_general(ws* w) {
  uint32_t lb = cursor_block(&w->left, w), rb = cursor_block(&w->right, w);
  const uint32_t rl = arr_rank(w, lb), rr = arr_rank(w, rb);
  const uint32_t nl = rl == 0 ? 1 : arr_shape(w, lb, rl - 1);
  const uint32_t nr = rr == 0 ? 1 : arr_shape(w, rb, 0);
  if (rl + rr > 65) limit_error(w);
  uint32_t shape[64];
  const uint32_t rank4 = result_shape(lb, rb, shape, w);
  uint64_t count64 = 1;
  for (uint32_t k = 0; k < rank4 / 4; ++k) count64 *= shape[k];
  if (count64 > 0x7fffffffu) xwsfll(w);
  const uint32_t count = static_cast<uint32_t>(count64);
  if (count == 0) {
    uint8_t* z = oprslt(0, rank4, w->right.type == ty::character ? ty::character : ty::integer, 0, w);
    std::memcpy(z, shape, rank4);
    return mode::call_result;
  }
  // The operands may assign the variables the arguments came from: the
  // calls read copies of their own.
  for (uint32_t at : {w->sp, w->sp + 2 * stack_entry_size}) {
    const stack e = read_entry(w, at);
    if (e.tag >= 0) {
      argctl& c = at == w->sp ? w->left : w->right;
      const uint32_t from = cursor_block(&c, w);
      const uint32_t length = blk_length(w, from);
      const uint32_t copy = heap_alloc(length, w);
      std::memcpy(w->at(copy + 8), w->at(cursor_block(&c, w) + 8), length - 8);
      write_entry(w, at, stack{tag::owned_array, e.flags, copy});
      set_owner(w, copy, at, owner::stack);
      c.slot = at + 2;
    }
  }
  lb = cursor_block(&w->left, w);
  rb = cursor_block(&w->right, w);
  const uint32_t K = stack_opctl(opk::inner_product, count, w);
  uint64_t J = 1;
  for (uint32_t k = 1; k < rr; ++k) J *= arr_shape(w, rb, k);
  opc_set(w, K, f_columns, static_cast<uint32_t>(J));
  opc_set(w, K, f_left_length, nl);
  opc_set(w, K, f_right_length, nr);
  opc_set(w, K, f_left_scalar, rl == 0 ? 1 : 0);
  opc_set(w, K, f_right_scalar, rr == 0 ? 1 : 0);
  return general_call(K, w);
}

}  // namespace

int inner_bind(ws* w) {
  const uint32_t f_at = w->sp, g_at = f_at + 2 * stack_entry_size;
  const stack f = read_entry(w, f_at);
  if (f.tag == tag::named_array || f.tag == tag::owned_array) synter(w);
  const stack g = read_entry(w, g_at);
  if (g.tag == tag::named_array || g.tag == tag::owned_array) synter(w);
  uint32_t entry;
  if (f.tag >= 0) {
    w->sp = g_at;
    const uint32_t d = build_derived(entry, 0, w);
    *w->at(d + dfx::kind) = dfx::kind_inner;
    write_entry(w, d + second_operand, f);
    return mode::reduce;
  }
  // A derived function as f is copied inline behind g (and g's own inline
  // copy) and its block freed. g goes on top and f into g's slot, so that
  // f's block stays held while the new block is made.
  if (f.value == 0) valer(w);
  const uint32_t f_length = blk_length(w, f.value);
  const uint32_t g_length = g.tag < 0 && g.value != 0 ? blk_length(w, g.value) : 0;
  const uint32_t top = f_at + stack_entry_size;
  write_entry(w, top, g);
  if (g.tag < 0 && g.value != 0) set_owner(w, g.value, top, owner::stack);
  write_entry(w, g_at, f);
  set_owner(w, f.value, g_at, owner::stack);
  w->sp = top;
  const uint32_t d = build_derived(entry, f_length, w);
  *w->at(d + dfx::kind) = dfx::kind_inner;
  const uint32_t at = dfx::first_inline + g_length;
  const uint32_t fb = read_entry(w, g_at).value;
  std::memcpy(w->at(d + at), w->at(fb), f_length);
  *w->at(d + at) = 0;  // the flag byte of a block held inside another
  write_entry(w, d + second_operand, stack{tag::inline_derived, f.flags, at});
  // Freed as characters: the references it held are the copy's now.
  *w->at(fb + arr::type) = ty::character;
  mgarb(fb, w);
  write_entry(w, g_at, stack{tag::derived_function, 0, d});
  set_owner(w, d, g_at, owner::stack);
  w->sp = g_at;
  return mode::reduce;
}

uint32_t inner_return(ws* w) {
  const uint32_t K = read_entry(w, w->sp + stack_entry_size).value;
  if (opc_get(w, K, opc::code) == opk::inner_product) {
    // g's result is on top: f/ of it.
    opc_set(w, K, opc::code, opk::inner_reduce);
    const uint32_t d = read_entry(w, K + opc::call_fn).value;
    const stack f = read_entry(w, d + second_operand);
    uint32_t at;
    push_fake(at, w);
    if (f.tag == tag::inline_derived) {
      // A derived f: its own copy, whose reduction follows.
      write_entry(w, at, stack{tag::derived_function, 0, 0});
      copy_subfn(at, K + opc::call_fn, second_operand, 0, w);
    } else {
      write_entry(w, at, f);
    }
    uint32_t entry;
    build_derived(entry, 0, w);
    stack e = read_entry(w, entry);
    e.flags = fnb::reduce;
    write_entry(w, entry, e);
    return mode::monadic_call;
  }
  stack_op_result(w);
  const uint32_t done = opc_get(w, K, opc::done) + 1;
  opc_set(w, K, opc::done, done);
  if (done < opc_get(w, K, opc::count)) return general_call(K, w);
  const uint32_t lb = rd32(w->at(opc_get(w, K, opc::left_slot)));
  const uint32_t rb = rd32(w->at(opc_get(w, K, opc::right_slot)));
  uint32_t shape[64];
  const uint32_t rank4 = result_shape(lb, rb, shape, w);
  return operator_copy(K, done, rank4, shape, w);
}

uint32_t inner(uint32_t derived, ws* w) {
  const stack g = read_entry(w, derived + dfx::operand);
  const stack f = read_entry(w, derived + second_operand);
  const bool scalar_ops = g.tag == tag::primitive && f.tag == tag::primitive && (g.value >> 16) == 0 &&
                          (f.value >> 16) == 0 && (_opflg[prim_code_of(g)] & opf::scalar_dyadic) &&
                          (_opflg[prim_code_of(f)] & opf::scalar_dyadic);
  auto simple = [](uint8_t t) {
    return t == ty::boolean || t == ty::integer || t == ty::floating || t == ty::character;
  };
  auto general = [&simple](uint8_t t) { return simple(t) || t == ty::nested; };
  if (!general(w->left.type) || !general(w->right.type)) noncer(w);
  if (!scalar_ops || !simple(w->left.type) || !simple(w->right.type)) return inner_general(w);
  const uint32_t gc = prim_code_of(g), fc = prim_code_of(f);
  const uint32_t gflags = _opflg[gc], fflags = _opflg[fc];
  if (!(gflags & opf::dyadic) || !(fflags & opf::dyadic)) valence_error(w);
  const uint8_t lt = w->left.type, rt = w->right.type;
  if (lt == ty::character && (gflags & (opf::no_characters | opf::no_left_characters))) domner(w);
  if (rt == ty::character && (gflags & opf::no_characters)) domner(w);

  uint32_t lb = cursor_block(&w->left, w), rb = cursor_block(&w->right, w);
  const uint32_t rl = arr_rank(w, lb), rr = arr_rank(w, rb);
  product_shape p{};
  p.nl = rl == 0 ? 1 : arr_shape(w, lb, rl - 1);
  p.nr = rr == 0 ? 1 : arr_shape(w, rb, 0);
  if (p.nl != p.nr && p.nl != 1 && p.nr != 1) lener(w);
  p.n = p.nl == 1 ? p.nr : p.nl;
  if (rl + rr > 65) limit_error(w);
  const uint64_t lcount = arr_count(w, lb), rcount = arr_count(w, rb);
  const uint64_t I = p.nl == 0 ? 1 : lcount / p.nl;
  const uint64_t J = p.nr == 0 ? 1 : rcount / p.nr;
  uint64_t count64 = 1;
  uint32_t shape[64];
  const uint32_t rank4 = result_shape(lb, rb, shape, w);
  for (uint32_t k = 0; k < rank4 / 4; ++k) count64 *= shape[k];
  if (count64 > 0x7fffffffu) xwsfll(w);
  const uint32_t count = static_cast<uint32_t>(count64);
  p.I = static_cast<uint32_t>(count == 0 ? 0 : I);
  p.J = static_cast<uint32_t>(count == 0 ? 0 : J);

  const uint8_t gz = result_type(gflags, lt <= ty::integer && rt <= ty::integer ? ty::integer : ty::floating);
  uint8_t z = result_type(fflags, gz);
  const bool plus_times = fc == ch::plus && gc == ch::times && lt != ty::character && rt != ty::character;
  for (;;) {
    uint8_t* zs = oprslt(static_cast<int32_t>(count), rank4, z, 0, w);
    std::memcpy(zs, shape, rank4);
    if (count == 0) return mode::call_result;
    uint8_t* zd = zs + rank4;
    if (p.n == 0) {
      // An empty common axis: the identity of f everywhere.
      double v;
      if (!identity_of(token_of(fc), v)) domner(w);
      if (z == ty::integer && (v > 2147483647.0 || v < -2147483648.0)) {
        drop_top(w);
        z = ty::floating;
        continue;
      }
      store_all(z, v, zd, count);
      return mode::call_result;
    }
    lb = cursor_block(&w->left, w);
    rb = cursor_block(&w->right, w);
    if (plus_times && z == ty::integer) {
      const auto L = numbers_of<int64_t>(lb, lt, lcount, w);
      const auto R = numbers_of<int64_t>(rb, rt, rcount, w);
      std::vector<int64_t> Z(count);
      if (plus_times_integer(p, L, R, Z.data(), w)) {
        for (uint32_t i = 0; i < count; ++i) wri32(zd + 4 * uint64_t{i}, static_cast<int32_t>(Z[i]));
        return mode::call_result;
      }
      drop_top(w);
      z = ty::floating;
      continue;
    }
    if (plus_times && z == ty::floating) {
      const auto L = numbers_of<double>(lb, lt, lcount, w);
      auto R = numbers_of<double>(rb, rt, rcount, w);
      if (p.nr != 1) {
        // The rows last first.
        for (uint32_t k = 0; k < p.n / 2; ++k)
          std::swap_ranges(R.begin() + uint64_t{k} * p.J, R.begin() + uint64_t{k + 1} * p.J,
                           R.begin() + uint64_t{p.n - 1 - k} * p.J);
      }
      // A product or sum beyond the largest double has no value.
      if (!plus_times_float(p, L, R, zd, w)) domner(w);
      return mode::call_result;
    }
    if (fold_general(p, count, 4 * fc, 4 * gc, w)) return mode::call_result;
    drop_top(w);
    z = ty::floating;
  }
}

}  // namespace kova
