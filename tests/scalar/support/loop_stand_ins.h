// Stand-ins for what the scalar loops call outside their own files: the
// integer and float kernels, the hand-written vector loops, the float-result
// loops, the cursor fetch and store, and the element kernels of the
// element-by-element path (double-precision interim versions).
//
// Include in exactly one source file of a test binary. They are plain,
// obviously correct element-at-a-time versions, so that a loop's result can
// be checked against them.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "core/errors.h"
#include "core/flt80.h"
#include "core/workspace.h"
#include "scalar/loop_services.h"
#include "stand_in_tables.h"

namespace kova {

inline int attention_checks = 0;

[[noreturn]] void domner(ws* w) {
  w->err_code = err::domain;
  throw apl_error{err::domain};
}
void check_attention(ws* w) {
  ++attention_checks;
  w->attn_count = w->attn_reload;
}
double get_qct(ws* w) { return flt80_to_double(w->qct); }
void fast_roll(int32_t* x, ws* w) {
  if (*x < 1) domner(w);
  *x = 1 + (*x > 1 ? 1 : 0);  // deterministic: 1, or 2 when x > 1
}

// --- Integer kernels ------------------------------------------------------------
namespace standin {
inline uint32_t fits(int64_t v, int32_t* a) {
  *a = static_cast<int32_t>(v);
  return v < INT32_MIN || v > INT32_MAX ? 4 : 0;
}
}  // namespace standin
uint32_t sfillfi(int32_t* a, int32_t, ws*) { *a = 0; return 0; }
uint32_t multfd(int32_t* a, int32_t b, ws*) { return standin::fits(int64_t{*a} * b, a); }
uint32_t plusdf(int32_t* a, int32_t b, ws*) { return standin::fits(int64_t{*a} + b, a); }
uint32_t minusf(int32_t* a, int32_t b, ws*) { return standin::fits(int64_t{*a} - b, a); }
uint32_t maxfd(int32_t* a, int32_t b, ws*) { *a = *a > b ? *a : b; return 0; }
uint32_t minfd(int32_t* a, int32_t b, ws*) { *a = *a < b ? *a : b; return 0; }
uint32_t resfd(int32_t* a, int32_t b, ws*) {
  const int64_t m = *a;
  if (m == 0) { *a = b; return 0; }
  int64_t r = b % m;
  if (r != 0 && ((r < 0) != (m < 0))) r += m;
  *a = static_cast<int32_t>(r);
  return 0;
}
uint32_t starfd(int32_t* a, int32_t b, ws*) {
  if (b < 0) return 4;
  int64_t r = 1;
  for (int32_t i = 0; i < b; ++i) {
    r *= *a;
    if (r < INT32_MIN || r > INT32_MAX) return 4;
  }
  *a = static_cast<int32_t>(r);
  return 0;
}
uint32_t factfd(int32_t* a, int32_t b, ws*) {
  // a!b for 0 <= a, b only; the tests use no other.
  const int64_t k = *a;
  if (k > b) { *a = 0; return 0; }
  double r = 1;
  for (int64_t i = 1; i <= k; ++i) r = r * double(b - k + i) / double(i);
  return standin::fits(std::llround(r), a);
}
uint32_t factfm(int32_t* a, ws* w) {
  if (*a < 0) domner(w);
  if (*a > 12) return 4;
  int32_t r = 1;
  for (int32_t i = 2; i <= *a; ++i) r *= i;
  *a = r;
  return 0;
}

// --- Integer comparisons into booleans --------------------------------------------
namespace standin {
template <class Rel>
int32_t compare_loop(Rel rel, uint32_t** res, int32_t** left, int32_t** right, uint32_t ls, uint32_t rs,
                     uint32_t count) {
  uint32_t acc = 0, room = 32;
  uint32_t* z = *res;
  int32_t* a = *left;
  int32_t* b = *right;
  for (uint32_t i = 0; i < count; ++i) {
    acc = (acc << 1) | (rel(*a, *b) ? 1u : 0u);
    if (ls) ++a;
    if (rs) ++b;
    if (--room == 0) { *z++ = acc; acc = 0; room = 32; }
  }
  if (room != 32) *z = acc << room;
  *res = z;
  *left = a;
  *right = b;
  return 0;
}
}  // namespace standin
#define KOVA_STANDIN_COMPARE(name, op)                                                                  \
  int32_t name(uint32_t** r, int32_t** l, int32_t** rt, uint32_t ls, uint32_t rs, uint32_t n, ws*) { \
    return standin::compare_loop([](int32_t a, int32_t b) { return a op b; }, r, l, rt, ls, rs, n);    \
  }
KOVA_STANDIN_COMPARE(equal_b_ii, ==)
KOVA_STANDIN_COMPARE(nequal_b_ii, !=)
KOVA_STANDIN_COMPARE(gte_b_ii, >=)
KOVA_STANDIN_COMPARE(lt_b_ii, <)
KOVA_STANDIN_COMPARE(gt_b_ii, >)
KOVA_STANDIN_COMPARE(lte_b_ii, <=)
#undef KOVA_STANDIN_COMPARE

// --- Hand-written integer loops ------------------------------------------------------
namespace standin {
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
  int32_t name(int32_t** r, int32_t** l, int32_t** rt, uint32_t ls, uint32_t rs, uint32_t n, ws*) {  \
    return standin::vector_loop([](int64_t a, int64_t b) { return expr; }, r, l, rt, ls, rs, n);       \
  }
KOVA_STANDIN_VECTOR(mult_i_ii, a * b)
KOVA_STANDIN_VECTOR(plus_i_ii, a + b)
KOVA_STANDIN_VECTOR(minus_i_ii, a - b)
KOVA_STANDIN_VECTOR(max_i_ii, a > b ? a : b)
KOVA_STANDIN_VECTOR(min_i_ii, a < b ? a : b)
#undef KOVA_STANDIN_VECTOR
uint32_t mul32(int32_t* p, int32_t v) { return standin::fits(int64_t{*p} * v, p) ? 1 : 0; }
uint32_t add32(int32_t* p, int32_t v) { return standin::fits(int64_t{*p} + v, p) ? 1 : 0; }

// --- Float kernels ---------------------------------------------------------------------
double minffm(double x, ws* w) {
  const double c = std::ceil(x);
  if (x == c) return x;
  const double ct = get_qct(w);
  if (ct >= std::fabs(x)) return 0;
  const double d = c - x;
  return std::fabs(c) * ct > d && d < 0.1 ? c : c - 1;
}
double maxffm(double x, ws* w) {
  const double f = std::floor(x);
  if (x == f) return x;
  const double ct = get_qct(w);
  if (ct >= std::fabs(x)) return 0;
  const double d = x - f;
  return std::fabs(f) * ct > d && d < 0.1 ? f : f + 1;
}
double logffm(double x, ws* w) {
  if (x <= 0) domner(w);
  return std::log(x);
}
double starffm(double x, ws*) { return std::exp(x); }
double circlffm(double x, ws*) { return 3.141592653589793 * x; }
double logffd(double a, double b, ws* w) { return logffm(b, w) / logffm(a, w); }
double starffd(double a, double b, ws*) { return std::pow(a, b); }
double resffd(double a, double b, ws*) { return a == 0 ? b : b - a * std::floor(b / a); }
double circlffd(double a, double b, ws* w) {
  switch (static_cast<int>(a)) {
    case 1: return std::sin(b);
    case 2: return std::cos(b);
    default: domner(w);
  }
}
namespace standin {
inline bool tolerantly_equal(double a, double b, double ct) {
  return a == b || std::fmax(std::fabs(a), std::fabs(b)) * ct >= std::fabs(b - a);
}
}  // namespace standin
uint32_t equalff(double a, double b, double ct) { return standin::tolerantly_equal(a, b, ct); }
uint32_t nequalff(double a, double b, double ct) { return !standin::tolerantly_equal(a, b, ct); }
uint32_t gtff(double a, double b, double ct) { return a > b && !standin::tolerantly_equal(a, b, ct); }
uint32_t ltff(double a, double b, double ct) { return b > a && !standin::tolerantly_equal(a, b, ct); }
uint32_t gteff(double a, double b, double ct) { return a >= b || standin::tolerantly_equal(a, b, ct); }
uint32_t lteff(double a, double b, double ct) { return b >= a || standin::tolerantly_equal(a, b, ct); }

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
  int32_t name(uint32_t f, uint32_t o, uint8_t** z, uint8_t** l, uint8_t** r, uint32_t ls, uint32_t rs,  \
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
int32_t xmnif(uint32_t, uint32_t, uint8_t**, uint8_t**, uint32_t, uint32_t, ws*) { return -1; }
int32_t xmnff(uint32_t, uint32_t, uint8_t**, uint8_t**, uint32_t, uint32_t, ws*) { return -1; }

// --- Element path: cursors and interim double kernels on the working values ---------------
namespace standin {
inline double wv(ws* w, uint32_t off) { return flt80_to_double(rdflt80(w->at(off))); }
inline void set_z(ws* w, double d) { wrflt80(w->at(602), flt80_from_double(d)); }
inline double boolean_operand(ws* w, uint32_t off) {
  const double v = wv(w, off);
  if (v != 0 && v != 1) domner(w);
  return v;
}
}  // namespace standin

void xopftc(argctl* c, ws* w) {
  std::memset(w->at(602), 0, 10);
  uint8_t* cur = reinterpret_cast<uint8_t*>(c);
  const uint8_t type = cur[0];
  const uint32_t block = rd32(w->at(rd32(cur + 12)));
  const uint32_t next = rd32(cur + 20);
  const bool single = cur[1] & 0x80;
  double v = 0;
  switch (type) {
    case 5: {
      uint16_t left = rd16(cur + 40);
      uint32_t word = rd32(cur + 36);
      if (left == 0) {
        word = rd32(w->at(block + next));
        left = 32;
        wr32(cur + 20, next + 4);
      }
      v = word >> 31;
      if (!single) { word <<= 1; --left; }
      wr32(cur + 36, word);
      wr16(cur + 40, left);
      wrflt80(cur + 2, flt80_from_double(v));
      return;
    }
    case 7: v = rdi32(w->at(block + next)); break;
    case 9: v = rdf64(w->at(block + next)); break;
    case 11: std::memset(cur + 2, 0, 10); cur[2] = *w->at(block + next); wr32(cur + 20, next + rd32(cur + 32)); return;
    default: throw std::logic_error("stand-in xopftc: type");
  }
  wrflt80(cur + 2, flt80_from_double(v));
  wr32(cur + 20, next + rd32(cur + 32));
}

uint32_t stuff_value(ws* w) {
  uint8_t* z = w->at(600);
  const uint32_t block = rd32(w->at(rd32(z + 12)));
  uint32_t next = rd32(z + 20);
  uint32_t count = rd32(z + 28);
  const double v = standin::wv(w, 602);
  switch (z[0]) {
    case 5: {
      uint16_t left = rd16(z + 40);
      uint32_t acc = rd32(z + 36);
      if (left == 0) { left = 32; acc = 0; }
      acc = (acc << 1) | (v != 0 ? 1u : 0u);
      if (--left == 0) { wr32(w->at(block + next), acc); next += 4; }
      --count;
      if (count == 0 && left != 0 && left != 32) wr32(w->at(block + next), acc << left);
      wr32(z + 36, acc);
      wr16(z + 40, left);
      break;
    }
    case 7:
      if (v != std::floor(v) || v < INT32_MIN || v > INT32_MAX) return 8;
      wri32(w->at(block + next), static_cast<int32_t>(v));
      next += 4;
      --count;
      break;
    case 9:
      wrf64(w->at(block + next), v == 0 ? 0.0 : v);
      next += 8;
      --count;
      break;
    default: throw std::logic_error("stand-in stuff_value: type");
  }
  wr32(z + 20, next);
  wr32(z + 28, count);
  return count == 0 ? 4 : 0;
}

void scalar_prim_dyadic_slow(uint32_t offset, ws* w) {
  using namespace standin;
  const uint32_t id = _prims_scalar_dyadic_slow[offset / 4];
  // Characters are compared by their codes.
  auto val = [w](uint32_t cur) {
    return w->at(cur)[0] == 11 ? double(w->at(cur + 2)[0]) + 1000 : wv(w, cur + 2);
  };
  const uint8_t lt = w->at(512)[0], rt = w->at(556)[0];
  const double a = val(512), b = val(556);
  if ((lt == 11) != (rt == 11)) {  // a character never equals a number
    set_z(w, id == 4394);
    return;
  }
  const double ct = get_qct(w);
  switch (id) {
    case 4419: set_z(w, a + b); return;
    case 4418: set_z(w, a - b); return;
    case 4425: set_z(w, a * b); return;
    case 4421: if (b == 0 && a != 0) domner(w); set_z(w, b == 0 ? 1 : a / b); return;
    case 4434: set_z(w, a > b ? a : b); return;
    case 4435: set_z(w, a < b ? a : b); return;
    case 4424: set_z(w, 0); return;
    case 4417: set_z(w, std::pow(a, b)); return;
    case 4423: set_z(w, a == 0 ? b : b - a * std::floor(b / a)); return;
    case 4422: set_z(w, equalff(a, b, ct)); return;
    case 4394: set_z(w, nequalff(a, b, ct)); return;
    case 4430: set_z(w, gteff(a, b, ct)); return;
    case 4431: set_z(w, ltff(a, b, ct)); return;
    case 4432: set_z(w, gtff(a, b, ct)); return;
    case 4433: set_z(w, lteff(a, b, ct)); return;
    case 4426: case 4427: case 4428: case 4429: {
      const bool x = boolean_operand(w, 514) != 0, y = boolean_operand(w, 558) != 0;
      const bool r = id == 4426 ? (x || y) : id == 4427 ? !(x && y) : id == 4428 ? (x && y) : !(x || y);
      set_z(w, r);
      return;
    }
    default: throw std::logic_error("stand-in dyadic slow kernel");
  }
}

void rtoz(ws* w) { std::memcpy(w->at(602), w->at(558), 10); }
void slow_roll(ws* w) { int32_t x = static_cast<int32_t>(standin::wv(w, 558)); fast_roll(&x, w); standin::set_z(w, x); }
void divd_4(ws* w) { const double x = standin::wv(w, 558); if (x == 0) domner(w); standin::set_z(w, 1 / x); }
void sfillo_monadic(ws* w) { standin::set_z(w, 0); }
void multm(ws* w) { const double x = standin::wv(w, 558); standin::set_z(w, (x > 0) - (x < 0)); }
void minusm(ws* w) { standin::set_z(w, 0 - standin::wv(w, 558)); }
void noto(ws* w) { standin::set_z(w, 1 - standin::boolean_operand(w, 558)); }
void maxm(ws* w) { standin::set_z(w, maxffm(standin::wv(w, 558), w)); }
void minm(ws* w) { standin::set_z(w, minffm(standin::wv(w, 558), w)); }
void log_4(ws* w) { standin::set_z(w, logffm(standin::wv(w, 558), w)); }
void star_4(ws* w) { standin::set_z(w, std::exp(standin::wv(w, 558))); }
void resm(ws* w) { standin::set_z(w, std::fabs(standin::wv(w, 558))); }
void fact_4(ws* w) { standin::set_z(w, std::round(std::tgamma(standin::wv(w, 558) + 1))); }
void circlm(ws* w) { standin::set_z(w, 3.141592653589793 * standin::wv(w, 558)); }

}  // namespace kova
