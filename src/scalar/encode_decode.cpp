// Decode and encode, the result store `imvr` and the step-record routines.
#include "scalar/encode_decode.h"

#include <cstring>
#include <vector>

#include "core/cursors.h"
#include "core/errors.h"
#include "core/flt80_convert.h"
#include "core/attention.h"
#include "core/values.h"
#include "scalar/dyadic_loops.h"
#include "scalar/flt80_arith.h"
#include "scalar/int_kernels.h"
#include "scalar/slow_path.h"
#include "scalar/vector_loops.h"
#include "core/frame.h"

namespace kova {

namespace {

constexpr char unit[] = "aplsops";

constexpr uint32_t max_rank = 63;

// DOMAIN ERROR for a nested argument, and for any argument with elements
// that are not numbers (characters are refused by the cursor set-up).
void numeric_arguments(ws* w) {
  if (w->left.type == ty::nested || w->right.type == ty::nested) domner(w);
  for (const argctl* c : {&w->left, &w->right}) {
    const bool number = c->type == ty::boolean || c->type == ty::integer || c->type == ty::floating;
    if (!number && c->count != 0) domner(w);
  }
}

bool is_zero(const flt80& x) { return x.hi == 0 && x.lo == 0; }

// Element i of a cursor's array into Z, the cursor's own working value kept.
void fetch_z(argctl* c, uint32_t i, ws* w) {
  const flt80 keep = c->value;
  fetch_nth(i, c, w);
  w->rslt.value = c->value;
  c->value = keep;
}

const uint8_t* cursor_data(const argctl* c, ws* w) { return w->at(arr_data(w, cursor_block(c, w))); }

// Z ← L f R by the element-op code of an extended kernel.
void apply_kernel(uint32_t op, ws* w) {
  w->rslt.value = flt80{};
  dyadic_slow_kernel(op, w);
}

// Element count of a shape: 0 when any length is 0, WS FULL when the count
// does not fit in 32 bits.
int32_t element_count(const std::vector<uint32_t>& shape, ws* w) {
  uint64_t n = 1;
  for (uint32_t s : shape)
    if (s == 0) return 0;
  for (uint32_t s : shape) {
    n *= s;
    if (n > 0x7fffffffu) xwsfll(w);
  }
  return static_cast<int32_t>(n);
}

// How one attempt of a primitive ended.
enum class attempt { complete, overflow, redone };

// Allocates the result of `count` elements with `shape`; returns its data.
uint8_t* allocate(uint8_t type, int32_t count, const std::vector<uint32_t>& shape, ws* w) {
  uint8_t* p = oprslt(count, static_cast<uint32_t>(4 * shape.size()), type, 0, w);
  for (uint32_t s : shape) {
    wr32(p, s);
    p += 4;
  }
  return p;
}

// --- Decode ----------------------------------------------------------------------

// The walk of decode: rows of A (all axes but the last), columns of B (all
// axes but the first), and the common length n.
struct decode_walk {
  uint32_t rows, cols, n;
  uint32_t left_len, right_len;
  prd start(uint32_t r, uint32_t j) const {
    prd p{};
    p.right_step = cols;
    p.left_base = r * left_len;
    p.right_base = j;
    p.left_advances = left_len != 1;
    p.right_advances = right_len != 1;
    return p;
  }
};

attempt decode_integer(const decode_walk& d, uint8_t* out, ws* w) {
  const uint8_t* a = cursor_data(&w->left, w);
  const uint8_t* b = cursor_data(&w->right, w);
  for (uint32_t r = 0; r < d.rows; ++r) {
    for (uint32_t j = 0; j < d.cols; ++j) {
      prd p = d.start(r, j);
      int32_t acc = decode_right_integer(p, b, w);
      decode_advance_left(p, w);
      for (uint32_t s = 1; s < d.n; ++s) {
        const int32_t radix = decode_left_integer(p, a, w);
        if (mul32(&acc, radix) != 0) return attempt::overflow;
        if (add32(&acc, decode_right_integer(p, b, w)) != 0) return attempt::overflow;
      }
      wri32(out, acc);
      out += 4;
      check_attention(w);
    }
  }
  return attempt::complete;
}

attempt decode_extended(const decode_walk& d, ws* w) {
  for (uint32_t r = 0; r < d.rows; ++r) {
    for (uint32_t j = 0; j < d.cols; ++j) {
      prd p = d.start(r, j);
      decode_right_element(p, w);  // Z ← B[0; j]
      decode_advance_left(p, w);
      for (uint32_t s = 1; s < d.n; ++s) {
        w->left.value = w->rslt.value;
        decode_left_element(p, w);  // Z ← A[r; s]
        w->right.value = w->rslt.value;
        if (fmult(w) == 0) domner(w);
        w->left.value = w->rslt.value;
        decode_right_element(p, w);  // Z ← B[s; j]
        w->right.value = w->rslt.value;
        apply_kernel(eop::plusd, w);
      }
      if (stuff_value(w) == 8) return attempt::overflow;
      check_attention(w);
    }
  }
  return attempt::complete;
}

// --- Encode ----------------------------------------------------------------------

// The walk of encode: n digit positions, c columns of radices, m right
// elements; digit k of column j for element e is result element
// k × (c × m) + j × m + e.
struct encode_walk {
  uint32_t n, c, m;
  uint32_t at(uint32_t k, uint32_t j, uint32_t e) const { return (k * c + j) * m + e; }
};

attempt encode_integer(const encode_walk& g, uint8_t* out, ws* w) {
  const uint8_t* a = cursor_data(&w->left, w);
  const uint8_t* b = cursor_data(&w->right, w);
  const uint8_t btype = w->right.type;
  for (uint32_t j = 0; j < g.c; ++j) {
    for (uint32_t e = 0; e < g.m; ++e) {
      int32_t v = fetch_integer(btype, e, b, w);
      for (uint32_t k = g.n; k-- > 0;) {
        const int32_t radix = encdlif(k * g.c + j, a, w);
        int32_t digit = v;
        if (radix != 0) {
          digit = radix;
          if (resfd(&digit, v, w) != 0) return attempt::overflow;
        }
        wri32(out + 4 * g.at(k, j, e), digit);
        if (k == 0) break;
        // A zero radix keeps the whole rest; after it, or once nothing is
        // left, the higher positions are 0. The quotient is exact and fits:
        // v is above the most negative integer (the residue refuses that).
        if (radix != 0) v = static_cast<int32_t>((int64_t{v} - digit) / radix);
        if (radix == 0 || v == 0) {
          while (k-- > 0) wri32(out + 4 * g.at(k, j, e), 0);
          break;
        }
      }
      check_attention(w);
    }
  }
  return attempt::complete;
}

attempt encode_extended(const encode_walk& g, ws* w) {
  for (uint32_t j = 0; j < g.c; ++j) {
    for (uint32_t e = 0; e < g.m; ++e) {
      fetch_z(&w->right, e, w);
      flt80 v = w->rslt.value;
      for (uint32_t k = g.n; k-- > 0;) {
        fetch_nth(k * g.c + j, &w->left, w);
        const flt80 radix = w->left.value;
        if (is_zero(radix)) {
          w->rslt.value = v;
        } else {
          w->right.value = v;
          apply_kernel(eop::resd, w);
        }
        if (imvr(g.at(k, j, e), w) == 0) return attempt::redone;
        if (k == 0) break;
        if (!is_zero(radix)) {
          w->left.value = v;
          w->right.value = w->rslt.value;
          apply_kernel(eop::minusd, w);
          w->left.value = w->rslt.value;
          w->right.value = radix;
          if (fdiv(w) == 0) domner(w);
          v = w->rslt.value;
        }
        if (is_zero(radix) || is_zero(v)) {
          w->rslt.value = flt80{};
          while (k-- > 0)
            if (imvr(g.at(k, j, e), w) == 0) return attempt::redone;
          break;
        }
      }
      check_attention(w);
    }
  }
  return attempt::complete;
}

}  // namespace

// --- The handlers --------------------------------------------------------------------

void decode(uint8_t*, uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  noind(flags, call, w);
  numeric_arguments(w);
  const uint32_t lb = cursor_block(&w->left, w), rb = cursor_block(&w->right, w);
  const uint32_t lrank = arr_rank(w, lb), rrank = arr_rank(w, rb);
  decode_walk d{};
  d.left_len = lrank != 0 ? arr_shape(w, lb, lrank - 1) : 1;
  d.right_len = rrank != 0 ? arr_shape(w, rb, 0) : 1;
  if (d.left_len != d.right_len && d.left_len != 1 && d.right_len != 1) lener(w);
  d.n = d.left_len == 1 ? d.right_len : d.left_len;

  std::vector<uint32_t> shape;
  uint64_t rows = 1, cols = 1;
  for (uint32_t i = 0; i + 1 < lrank; ++i) {
    shape.push_back(arr_shape(w, lb, i));
    rows *= shape.back();
  }
  for (uint32_t i = 1; i < rrank; ++i) {
    shape.push_back(arr_shape(w, rb, i));
    cols *= shape.back();
  }
  if (shape.size() > max_rank) limit_error(w);
  const int32_t count = element_count(shape, w);
  d.rows = static_cast<uint32_t>(rows);
  d.cols = static_cast<uint32_t>(cols);
  const bool no_elements = w->left.count == 0 || w->right.count == 0;

  for (;;) {
    int32_t t_minus_7;
    const uint8_t type = xoprfs(t_minus_7, static_cast<uint8_t>(w->call_flags), w);
    uint8_t* out = allocate(type, count, shape, w);
    if (count == 0) return;
    if (no_elements) {
      // Every base value of an empty digit list is 0.
      std::memset(out, 0, data_size(type, static_cast<uint64_t>(count)));
      return;
    }
    const attempt a = type == ty::integer ? decode_integer(d, out, w) : decode_extended(d, w);
    if (a == attempt::complete) return;
    xoproe(w);
  }
}

void encode(uint8_t*, uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  noind(flags, call, w);
  numeric_arguments(w);
  const uint32_t lb = cursor_block(&w->left, w), rb = cursor_block(&w->right, w);
  const uint32_t lrank = arr_rank(w, lb), rrank = arr_rank(w, rb);
  if (lrank + rrank > max_rank) limit_error(w);
  std::vector<uint32_t> shape(lrank + rrank);
  copy_shape_words(w->at(lb), reinterpret_cast<uint8_t*>(shape.data()));
  copy_shape_words(w->at(rb), reinterpret_cast<uint8_t*>(shape.data() + lrank));
  const int32_t count = element_count(shape, w);
  encode_walk g{};
  if (count != 0) {
    g.n = lrank != 0 ? shape[0] : 1;
    g.c = static_cast<uint32_t>(w->left.count / g.n);
    g.m = w->right.count;
  }

  for (;;) {
    int32_t t_minus_7;
    const uint8_t type = xoprfs(t_minus_7, static_cast<uint8_t>(w->call_flags), w);
    uint8_t* out = allocate(type, count, shape, w);
    if (count == 0) return;
    const attempt a = type == ty::integer ? encode_integer(g, out, w) : encode_extended(g, w);
    if (a == attempt::complete) return;
    if (a == attempt::overflow) xoproe(w);
  }
}

// --- The result store -----------------------------------------------------------------

uint32_t imvr(uint32_t i, ws* w) {
  uint8_t* data = w->at(arr_data(w, cursor_block(&w->rslt, w)));
  const flt80 z = w->rslt.value;
  switch (w->rslt.type) {
    case ty::boolean: {
      uint8_t* word = data + 4 * (i / 32);
      const uint32_t bit = 1u << (31 - i % 32);
      wr32(word, is_zero(z) ? rd32(word) & ~bit : rd32(word) | bit);
      return 4;
    }
    case ty::integer: {
      int32_t v;
      if (fltint(z.hi, z.lo, z.se, v) == 0) {
        xoproe(w);
        return 0;
      }
      wri32(data + 4 * i, v);
      return 4;
    }
    case ty::floating: {
      uint32_t hi = z.hi, lo = z.lo;
      dblflt(z.se, hi, lo, w);
      wr32(data + 8 * i, lo);
      wr32(data + 8 * i + 4, hi);
      return 4;
    }
    case ty::character: data[i] = static_cast<uint8_t>(z.se); return 4;
    default: sup_syser(unit, __LINE__, w);
  }
}

// --- Step-record routines -------------------------------------------------------------

uint32_t decode_right_element(prd& p, ws* w) {
  const uint32_t i = p.right_base + p.right_index;
  fetch_z(&w->right, i, w);
  if (p.right_advances) p.right_index += p.right_step;
  return i;
}

uint32_t decode_left_element(prd& p, ws* w) {
  fetch_z(&w->left, p.left_base + p.left_index, w);
  if (p.left_advances) p.left_index += 1;
  return p.left_advances;
}

void decode_advance_left(prd& p, ws*) {
  if (p.left_advances) p.left_index += 1;
}

int32_t decode_right_integer(prd& p, const uint8_t* data, ws* w) {
  const int32_t v = fetch_integer(w->right.type, p.right_base + p.right_index, data, w);
  if (p.right_advances) p.right_index += p.right_step;
  return v;
}

int32_t decode_left_integer(prd& p, const uint8_t* data, ws* w) {
  const int32_t v = fetch_integer(w->left.type, p.left_base + p.left_index, data, w);
  if (p.left_advances) p.left_index += 1;
  return v;
}

int32_t encdlif(uint32_t i, const uint8_t* data, ws* w) { return fetch_integer(w->left.type, i, data, w); }

uint32_t copy_shape_words(const uint8_t* src, uint8_t* dst) {
  const uint32_t bytes = rd16(src + arr::rank4);
  if (bytes != 0) std::memcpy(dst, src + arr::shape, bytes);
  return bytes;
}

}  // namespace kova
