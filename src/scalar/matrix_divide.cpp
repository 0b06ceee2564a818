// Matrix divide and inverse.
#include "scalar/matrix_divide.h"

#include <cmath>
#include <cstring>

#include "core/attention.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "scalar/ext_power.h"
#include "scalar/flt80_arith.h"
#include "scalar/loop_support.h"

namespace kova {

namespace {

constexpr uint32_t x80_bytes = 10;

uint8_t block_type(ws* w, uint32_t b) { return *w->at(b + 8); }
uint32_t length(ws* w, uint32_t b, uint32_t axis) { return rd32(w->at(b + arr::shape + 4 * axis)); }

// Element i of a simple numeric block as a double (booleans run on from row
// to row, most significant bit first).
double element(ws* w, uint32_t b, uint64_t i) {
  const uint8_t* d = w->at(arr_data(w, b));
  switch (block_type(w, b)) {
    case ty::boolean: return (rd32(d + 4 * (i / 32)) >> (31 - i % 32)) & 1;
    case ty::integer: return rdi32(d + 4 * i);
    default: return rdf64(d + 8 * i);
  }
}
bool readable(uint8_t t) { return t == ty::boolean || t == ty::integer || t == ty::floating; }

x80 extended(double d) {
  flt80 f;
  fltdb(f, d);
  return to_x80(f);
}
x80 extended_element(ws* w, uint32_t b, uint64_t i) {
  if (block_type(w, b) == ty::integer) return to_x80(intflt(rdi32(w->at(arr_data(w, b)) + 4 * i)));
  return extended(element(w, b, i));
}
double to_double(x80 v, ws* w) {
  uint32_t hi = static_cast<uint32_t>(v.m >> 32), lo = static_cast<uint32_t>(v.m);
  dblflt(v.se, hi, lo, w);
  uint64_t bits = (uint64_t{hi} << 32) | lo;
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

// The "greatest pattern" order of the row exchange: the ten bytes compared
// as an unsigned number, the sign-and-exponent word first.
bool pattern_above(x80 a, x80 b) { return a.se != b.se ? a.se > b.se : a.m > b.m; }

// Scratch carved from the low end of the free space.
struct scratch {
  uint8_t* next;
  uint64_t left;
  ws* w;
  uint8_t* take(uint64_t n) {
    if (n > left) xwsfll(w);
    uint8_t* p = next;
    next += n;
    left -= n;
    return p;
  }
};

// A run or matrix of extended values in the scratch.
struct x80_area {
  uint8_t* base;
  uint64_t row;  // elements per row
  x80 get(uint64_t i, uint64_t j = 0) const { return rdx80(base + x80_bytes * (i * row + j)); }
  void set(uint64_t i, uint64_t j, x80 v) const { wrx80(base + x80_bytes * (i * row + j), v); }
};

// The extended method, with the result (n × p doubles, zeroed) at `z`.
void solve_extended(uint32_t a, uint32_t b, uint64_t m, uint64_t n, uint64_t p, uint8_t* z, scratch& room, ws* w) {
  const uint64_t width = n + p;
  int32_t* perm = reinterpret_cast<int32_t*>(room.take(4 * n));
  for (uint64_t j = 0; j < n; ++j) wr32(reinterpret_cast<uint8_t*>(perm + j), static_cast<uint32_t>(j));
  const x80_area s{room.take(x80_bytes * n), 1};
  const x80_area r{room.take(x80_bytes * m), 1};
  for (uint64_t j = 0; j < n; ++j) s.set(j, 0, x80{0, 0});
  const uint64_t cols_a = n;
  auto a_at = [&](uint64_t i, uint64_t j) { return extended_element(w, a, i * cols_a + j); };

  // Row maxima, then column scales.
  for (uint64_t i = 0; i < m; ++i) {
    x80 big{0, 0};
    for (uint64_t j = 0; j < n; ++j) {
      const x80 v = x80_abs(a_at(i, j));
      if (x80_compare_magnitude(v, big) > 0) big = v;
    }
    r.set(i, 0, big);
  }
  for (uint64_t j = 0; j < n; ++j) {
    x80 big{0, 0};
    for (uint64_t i = 0; i < m; ++i) {
      const x80 ri = r.get(i);
      if (x80_zero(ri)) continue;  // a row of zeros weighs nothing
      const x80 v = xdiv(x80_abs(a_at(i, j)), ri, w);
      if (x80_compare_magnitude(v, big) > 0) big = v;
    }
    s.set(j, 0, big);
  }
  const x80_area wk{room.take(x80_bytes * m * width), width};
  for (uint64_t i = 0; i < m; ++i) {
    for (uint64_t j = 0; j < n; ++j) {
      const x80 v = a_at(i, j);
      const x80 sj = s.get(j);
      wk.set(i, j, x80_zero(v) ? v : xdiv(v, sj, w));
    }
    for (uint64_t c = 0; c < p; ++c) wk.set(i, n + c, extended_element(w, b, i * p + c));
  }
  room.take(6 * x80_bytes);  // the temporaries are held in locals

  x80 largest_row{0, 0};
  for (uint64_t i = 0; i < m; ++i)
    if (x80_compare_magnitude(r.get(i), largest_row) > 0) largest_row = r.get(i);
  const x80 tolerance = xmul(largest_row, extended(1e-13), w);

  for (uint64_t k = 0; k < n; ++k) {
    loops::attention_tick(w);
    // The column of the largest remaining magnitude.
    uint64_t q = k;
    x80 cq{0, 0};
    for (uint64_t j = k; j < n; ++j) {
      x80 cj{0, 0};
      for (uint64_t i = k; i < m; ++i) {
        const x80 v = x80_abs(wk.get(i, j));
        if (x80_compare_magnitude(v, cj) > 0) cj = v;
      }
      if (x80_compare_magnitude(cj, cq) > 0) cq = cj, q = j;
    }
    if (x80_compare(tolerance, cq) >= 0) domner(w);
    if (q != k) {
      for (uint64_t i = 0; i < m; ++i) {
        const x80 t = wk.get(i, k);
        wk.set(i, k, wk.get(i, q));
        wk.set(i, q, t);
      }
      std::swap(perm[k], perm[q]);
    }
    uint64_t row = k;
    for (uint64_t i = k + 1; i < m; ++i)
      if (pattern_above(wk.get(i, k), wk.get(row, k))) row = i;
    if (row != k) {
      for (uint64_t j = 0; j < width; ++j) {
        const x80 t = wk.get(k, j);
        wk.set(k, j, wk.get(row, j));
        wk.set(row, j, t);
      }
    }
    // The reflection that clears column k below the diagonal.
    x80 sigma2{0, 0};
    for (uint64_t i = k; i < m; ++i) sigma2 = xadd(sigma2, xmul(wk.get(i, k), wk.get(i, k), w), w);
    const x80 sigma = x80_power(sigma2, _onehlf, w);
    const x80 wkk = wk.get(k, k);
    const x80 alpha = x80_negative(wkk) ? sigma : x80_negate(sigma);
    const x80 vk = xsub(wkk, alpha, w);
    const x80 beta = xdiv(_one, xsub(sigma2, xmul(wkk, alpha, w), w), w);
    for (uint64_t j = k + 1; j < width; ++j) {
      loops::attention_tick(w);
      x80 g = xmul(vk, wk.get(k, j), w);
      for (uint64_t i = k + 1; i < m; ++i) g = xadd(g, xmul(wk.get(i, k), wk.get(i, j), w), w);
      g = xmul(g, beta, w);
      wk.set(k, j, xsub(wk.get(k, j), xmul(g, vk, w), w));
      for (uint64_t i = k + 1; i < m; ++i) wk.set(i, j, xsub(wk.get(i, j), xmul(g, wk.get(i, k), w), w));
    }
    wk.set(k, k, alpha);
  }

  // Back substitution into the result.
  auto z_at = [&](uint64_t i, uint64_t c) { return z + 8 * (i * p + c); };
  for (uint64_t i = n; i-- > 0;) {
    for (uint64_t c = 0; c < p; ++c) {
      x80 t = wk.get(i, n + c);
      for (uint64_t l = i + 1; l < n; ++l) t = xsub(t, xmul(wk.get(i, l), extended(rdf64(z_at(l, c))), w), w);
      wrf64(z_at(i, c), to_double(xdiv(t, wk.get(i, i), w), w));
    }
  }
  // Rows back into the order of A's columns, then the scales undone.
  for (uint64_t q = 0; q < n; ++q) {
    loops::attention_tick(w);
    uint64_t t = q;
    while (perm[t] != static_cast<int32_t>(q)) ++t;
    if (t != q)
      for (uint64_t c = 0; c < p; ++c) {
        const double v = rdf64(z_at(q, c));
        wrf64(z_at(q, c), rdf64(z_at(t, c)));
        wrf64(z_at(t, c), v);
      }
    perm[t] = perm[q];
    perm[q] = -1;
  }
  for (uint64_t c = 0; c < p; ++c) {
    loops::attention_tick(w);
    for (uint64_t j = 0; j < n; ++j) {
      const double v = rdf64(z_at(j, c));
      wrf64(z_at(j, c), v == 0 ? 0.0 : to_double(xdiv(extended(v), s.get(j), w), w));
    }
  }
}

// B⌹A with A the right argument and B the left one, or, for the inverse,
// the identity matrix on top of the value stack.
void divide(bool identity, uint32_t call, uint32_t flags, ws* w) {
  noind(flags, call, w);
  if (w->left.type == ty::nested || w->right.type == ty::nested) domner(w);
  gcol(w);
  uint32_t a = cursor_block(&w->right, w);
  uint32_t b = identity ? read_entry(w, w->sp).value : cursor_block(&w->left, w);
  const uint32_t ra = arr_rank(w, a), rb = arr_rank(w, b);
  if (ra > 2 || rb > 2) ranker(w);
  if (!readable(block_type(w, a)) || !readable(block_type(w, b))) domner(w);
  const uint64_t m = ra == 0 ? 1 : length(w, a, 0);
  const uint64_t n = ra == 2 ? length(w, a, 1) : 1;
  const uint64_t mb = rb == 0 ? 1 : length(w, b, 0);
  const uint64_t p = rb == 2 ? length(w, b, 1) : 1;
  if (m != mb) lener(w);
  if (m < n) domner(w);
  const uint64_t count = n * p;
  if (count > 0x7FFFFFFF) xwsfll(w);
  const uint32_t rank = (ra == 2) + (rb == 2);
  // The result's shape: n when A is a matrix, then p when B is one.
  uint8_t* z = oprslt(static_cast<int32_t>(count), 4 * rank, ty::floating, 0, w);
  uint32_t at = 0;
  if (ra == 2) wr32(z + 4 * at++, static_cast<uint32_t>(n));
  if (rb == 2) wr32(z + 4 * at++, static_cast<uint32_t>(p));
  if (count == 0) return;
  const uint32_t z_off = w->offset_of(z + 4 * rank);
  // The arguments may have moved with the allocation.
  a = cursor_block(&w->right, w);
  b = identity ? read_entry(w, w->sp + 6).value : cursor_block(&w->left, w);
  uint8_t* free_base = w->at(w->heap_top);
  const uint64_t free_size = w->sp > w->heap_top ? w->sp - w->heap_top : 0;
  if (hardware_mat_div(b, a, w->at(z_off), free_base, free_size, w) == hmd::solved) return;
  std::memset(w->at(z_off), 0, 8 * count);
  scratch room{free_base, free_size, w};
  solve_extended(a, b, m, n, p, w->at(z_off), room, w);
}

}  // namespace

uint32_t hardware_mat_div(uint32_t rhs, uint32_t coef, uint8_t* result, uint8_t* scratch_area, uint64_t size, ws* w) {
  if (arr_rank(w, rhs) != 2 || arr_rank(w, coef) != 2) return hmd::not_matrix;
  const uint64_t n = length(w, rhs, 0);
  if (length(w, rhs, 1) != n || length(w, coef, 0) != n || length(w, coef, 1) != n) return hmd::lengths;
  if (size < 16 * n * n + 256) return hmd::room;
  if (!readable(block_type(w, coef)) || !readable(block_type(w, rhs))) return hmd::not_matrix;
  // n rows of 2n doubles: the coefficients, then the right-hand side.
  const uintptr_t aligned = (reinterpret_cast<uintptr_t>(scratch_area) + 7) & ~uintptr_t{7};
  double* mx = reinterpret_cast<double*>(aligned);
  const uint64_t wide = 2 * n;
  for (uint64_t i = 0; i < n; ++i)
    for (uint64_t j = 0; j < n; ++j) {
      mx[i * wide + j] = element(w, coef, i * n + j);
      mx[i * wide + n + j] = element(w, rhs, i * n + j);
    }
  for (uint64_t k = 0; k < n; ++k) {
    check_attention(w);
    // The largest pivot in the column, the first of equals.
    uint64_t row = k;
    for (uint64_t i = k + 1; i < n; ++i)
      if (std::fabs(mx[i * wide + k]) > std::fabs(mx[row * wide + k])) row = i;
    if (mx[row * wide + k] == 0.0) return hmd::singular;
    if (row != k)
      for (uint64_t j = 0; j < wide; ++j) std::swap(mx[k * wide + j], mx[row * wide + j]);
    double* pk = mx + k * wide;
    const double pivot = pk[k];
    pk[k] = 1.0;
    for (uint64_t j = k + 1; j < wide; ++j) pk[j] /= pivot;
    for (uint64_t i = 0; i < n; ++i) {
      if (i == k) continue;
      double* pi = mx + i * wide;
      const double f = pi[k];
      pi[k] = 0.0;
      for (uint64_t j = k + 1; j < wide; ++j) pi[j] -= f * pk[j];
    }
  }
  for (uint64_t i = 0; i < n; ++i)
    for (uint64_t j = 0; j < n; ++j)
      if (!std::isfinite(mx[i * wide + n + j])) return hmd::singular;
  for (uint64_t i = 0; i < n; ++i)
    for (uint64_t j = 0; j < n; ++j) {
      const double v = mx[i * wide + n + j];
      wrf64(result + 8 * (i * n + j), v == 0 ? 0.0 : v);
    }
  return hmd::solved;
}

void domdy(uint8_t*, uint8_t*, uint32_t call, uint32_t flags, ws* w) { divide(false, call, flags, w); }

void domino_monadic(uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  noind(flags, call, w);
  if (w->right.type == ty::nested) domner(w);
  const uint32_t a = cursor_block(&w->right, w);
  const uint32_t ra = arr_rank(w, a);
  if (ra > 2) ranker(w);
  // The identity of A's first length as the left argument.
  const uint64_t m = ra == 0 ? 1 : length(w, a, 0);
  if (m * m > 0x7FFFFFFF) xwsfll(w);
  uint8_t* id = oprslt(static_cast<int32_t>(m * m), ra == 0 ? 0 : 8, ty::integer, 0, w);
  if (ra != 0) {
    wr32(id, static_cast<uint32_t>(m));
    wr32(id + 4, static_cast<uint32_t>(m));
    id += 8;
  }
  std::memset(id, 0, 4 * m * m);
  for (uint64_t i = 0; i < m; ++i) wr32(id + 4 * (i * m + i), 1);
  divide(true, call, flags, w);
  // The result replaces the identity below it.
  const stack result = read_entry(w, w->sp);
  w->sp += 6;
  mgarb(read_entry(w, w->sp).value, w);
  write_entry(w, w->sp, result);
  set_owner(w, result.value, w->sp, 2);
}

}  // namespace kova
