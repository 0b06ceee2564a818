// Stand-ins for what the scalar loops call and no merged code defines yet:
// the error raisers, the attention poll, roll, the hand-written integer vector
// loops and the float-result loops. They are weak, so that the real ones
// win once they are linked in; remove each with the code that replaces it.
//
// Include in exactly one source file of a test binary. They are plain
// element-at-a-time versions, so that a loop's result can be checked
// against them.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "core/errors.h"
#include "core/flt80.h"
#include "core/workspace.h"
#include "scalar/loop_services.h"

namespace kova {

inline int attention_checks = 0;

namespace standin {
[[noreturn]] inline void raise(uint16_t code, uint16_t major, uint16_t minor, ws* w) {
  w->et_major = major;
  w->et_minor = minor;
  w->err_code = code;
  throw apl_error{code};
}
}  // namespace standin
// The error raisers (the cursor and application code calls the others).
[[gnu::weak]] void domner(ws* w) { standin::raise(err::domain, 5, 4, w); }
[[gnu::weak]] void synter(ws* w) { standin::raise(err::syntax, 2, 4, w); }
[[gnu::weak]] void synter_noarray(ws* w) { standin::raise(err::syntax, 2, 1, w); }
[[gnu::weak]] void synter_class(ws* w) { standin::raise(err::syntax, 2, 3, w); }
[[gnu::weak]] void ranker(ws* w) { standin::raise(err::rank, 5, 2, w); }
[[gnu::weak]] void lener(ws* w) { standin::raise(err::length, 5, 3, w); }
[[gnu::weak]] void valer(ws* w) { standin::raise(err::value, 3, 2, w); }
[[gnu::weak]] void valence_error(ws* w) { standin::raise(err::valence, 5, 1, w); }
[[gnu::weak]] void axis_error(ws* w) { standin::raise(err::axis, 5, 6, w); }
[[gnu::weak]] void error(uint32_t code, ws* w) { standin::raise(static_cast<uint16_t>(code & ~3u), 0, 0, w); }
[[gnu::weak]] void check_attention(ws* w) {
  ++attention_checks;
  w->attn_count = w->attn_reload;
}
[[gnu::weak]] void fast_roll(int32_t* x, ws* w) {
  if (*x < 1) domner(w);
  *x = 1 + (*x > 1 ? 1 : 0);  // deterministic: 1, or 2 when x > 1
}

// --- Hand-written integer loops ------------------------------------------------------
namespace standin {
inline uint32_t fits(int64_t v, int32_t* a) {
  *a = static_cast<int32_t>(v);
  return v < INT32_MIN || v > INT32_MAX ? 4 : 0;
}
template <class Op>
int32_t vector_loop(Op op, int32_t** res, int32_t** left, int32_t** right, uint32_t ls, uint32_t rs, uint32_t n) {
  int32_t* z = *res;
  int32_t* a = *left;
  int32_t* b = *right;
  for (uint32_t i = 0; i < n; ++i) {
    const int64_t v = op(int64_t{*a}, int64_t{*b});
    if (v < INT32_MIN || v > INT32_MAX) return 8;
    *z++ = static_cast<int32_t>(v);
    if (ls) ++a;
    if (rs) ++b;
  }
  *res = z;
  *left = a;
  *right = b;
  return 0;
}
}  // namespace standin
#define KOVA_STANDIN_VECTOR(name, expr)                                                                 \
  [[gnu::weak]] int32_t name(int32_t** r, int32_t** l, int32_t** rt, uint32_t ls, uint32_t rs, uint32_t n, \
                             ws*) {                                                                     \
    return standin::vector_loop([](int64_t a, int64_t b) { return expr; }, r, l, rt, ls, rs, n);       \
  }
KOVA_STANDIN_VECTOR(mult_i_ii, a * b)
KOVA_STANDIN_VECTOR(plus_i_ii, a + b)
KOVA_STANDIN_VECTOR(minus_i_ii, a - b)
KOVA_STANDIN_VECTOR(max_i_ii, a > b ? a : b)
KOVA_STANDIN_VECTOR(min_i_ii, a < b ? a : b)
#undef KOVA_STANDIN_VECTOR

// --- Float-result loops: every element through doubles ----------------------------------
namespace standin {
inline double read_elem(uint8_t type, const uint8_t*& p, uint32_t step, bool single, uint32_t& bit) {
  double v;
  if (type == 5) {
    uint32_t word;
    std::memcpy(&word, p, 4);
    v = (word >> (31 - bit)) & 1;
    if (!single && ++bit == 32) { bit = 0; p += 4; }
    return v;
  }
  if (type == 7) { int32_t i; std::memcpy(&i, p, 4); v = i; }
  else std::memcpy(&v, p, 8);
  p += step;
  return v;
}
inline double apply_float(uint32_t offset, double a, double b, ws* w) {
  switch (_prims_scalar_dyadic_f_ff[offset / 4]) {
    case 4467: return 0;
    case 4469: return a * b;
    case 4471: return a + b;
    case 4473: return a - b;
    case 4481: return a < b ? a : b;
    case 4483: return a > b ? a : b;
    case 4501: if (b == 0) { if (a != 0) domner(w); return 1; } return a / b;
    case 4485: return logffd(a, b, w);
    case 4487: return starffd(a, b, w);
    case 4489: return resffd(a, b, w);
    case 4491: return circlffd(a, b, w);
    default: throw std::logic_error("stand-in float loop: no operation");
  }
}
inline int32_t float_loop(uint8_t ltype, uint8_t rtype, uint32_t flags, uint32_t offset, uint8_t** res,
                          uint8_t** left, uint8_t** right, uint32_t ls, uint32_t rs, uint32_t n, ws* w) {
  const uint8_t* a = *left;
  const uint8_t* b = *right;
  uint32_t abit = 0, bbit = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const double x = read_elem(ltype, a, ls, ls == 0 || (flags & 0x8000), abit);
    const double y = read_elem(rtype, b, rs, rs == 0 || (flags & 0x80), bbit);
    double z = apply_float(offset, x, y, w);
    if (!std::isfinite(z)) domner(w);
    if (z == 0) z = 0;
    std::memcpy(*res + 8 * i, &z, 8);
  }
  *res += 8 * n;
  return 0;
}
}  // namespace standin
#define KOVA_STANDIN_FLOAT(name, lt, rt)                                                                    \
  [[gnu::weak]] int32_t name(uint32_t f, uint32_t o, uint8_t** z, uint8_t** l, uint8_t** r, uint32_t ls,    \
                             uint32_t rs,                                                               \
               uint32_t n, ws* w) {                                                                        \
    return standin::float_loop(lt, rt, f, o, z, l, r, ls, rs, n, w);                                       \
  }
KOVA_STANDIN_FLOAT(xdyiif, 7, 7)
KOVA_STANDIN_FLOAT(xdyiff, 9, 7)
KOVA_STANDIN_FLOAT(xdyfif, 7, 9)
KOVA_STANDIN_FLOAT(xdyfff, 9, 9)
KOVA_STANDIN_FLOAT(xdybbf, 5, 5)
KOVA_STANDIN_FLOAT(xdybif, 7, 5)
KOVA_STANDIN_FLOAT(xdybff, 9, 5)
KOVA_STANDIN_FLOAT(xdyibf, 5, 7)
KOVA_STANDIN_FLOAT(xdyfbf, 5, 9)
#undef KOVA_STANDIN_FLOAT
[[gnu::weak]] int32_t xmnif(uint32_t, uint32_t, uint8_t**, uint8_t**, uint32_t, uint32_t, ws*) { return -1; }
[[gnu::weak]] int32_t xmnff(uint32_t, uint32_t, uint8_t**, uint8_t**, uint32_t, uint32_t, ws*) { return -1; }

[[gnu::weak]] void slow_roll(ws* w) {
  int32_t x = static_cast<int32_t>(flt80_to_double(w->right.value));
  fast_roll(&x, w);
  fltdb(w->rslt.value, x);
}

}  // namespace kova
