// What the typed scalar loops and the array dispatch call outside their own
// files: the loop-code and element-op tables, the element kernels, the
// hand-written vector loops, the float-result loops, the cursor fetch and
// store of the element path, and the core's error, attention and ⎕CT calls.
//
// They are defined with the code they belong to (the dispatch tables, the
// integer and float kernels, the slow-path kernels, the vector and float
// loops, the argument cursors, the error entry points, roll). This header
// only states the calling forms the loops rely on.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// --- Tables ------------------------------------------------------------------
// Loop codes by type triple: _xdyoptab[z + 4l + 16r], _xmnoptab[z + 4a],
// _xrdoptab[z + 4a], with the type indices (type code - 5) / 2.
extern const uint16_t _xdyoptab[64];
extern const uint16_t _xmnoptab[16];
extern const uint16_t _xrdoptab[16];
// Element-op codes by primitive code (0: no operation in that family).
extern const uint32_t _prims_scalar_monadic_i_i[128];
extern const uint32_t _prims_scalar_monadic_f_f[128];
extern const uint32_t _prims_scalar_dyadic_i_ii[128];
extern const uint32_t _prims_scalar_dyadic_f_ff[128];
extern const uint32_t _prims_scalar_dyadic_b_bb[128];
extern const uint32_t _prims_scalar_relational_integer[128];
extern const uint32_t _prims_scalar_dyadic_i_ff[128];
extern const uint32_t _prims_superopt_i_ii[128];
extern const uint32_t _prims_superopt_b_ii[128];
extern const uint32_t _prims_superopt_f_ff[128];
extern const uint32_t _prims_scalar_dyadic_slow[128];
extern const uint32_t _prims_scalar_monadic_slow[128];

// --- Integer kernels: *a <- *a f b; 0, or 4 when the result is no 32-bit integer.
uint32_t sfillfi(int32_t* a, int32_t b, ws* w);
uint32_t multfd(int32_t* a, int32_t b, ws* w);
uint32_t plusdf(int32_t* a, int32_t b, ws* w);
uint32_t minusf(int32_t* a, int32_t b, ws* w);
uint32_t maxfd(int32_t* a, int32_t b, ws* w);
uint32_t minfd(int32_t* a, int32_t b, ws* w);
uint32_t resfd(int32_t* a, int32_t b, ws* w);
uint32_t starfd(int32_t* a, int32_t b, ws* w);
uint32_t factfd(int32_t* a, int32_t b, ws* w);
// !*a in place; 4 above 12, DOMAIN ERROR below 0.
uint32_t factfm(int32_t* a, ws* w);

// Word-parallel integer comparisons into packed booleans; the pointers are
// advanced, a step of 0 holds that argument's single value.
using compare_b_ii = int32_t(uint32_t** res, int32_t** left, int32_t** right, uint32_t lsteps,
                             uint32_t rsteps, uint32_t count, ws* w);
compare_b_ii equal_b_ii, nequal_b_ii, gte_b_ii, lt_b_ii, gt_b_ii, lte_b_ii;

// --- Float kernels (checked by their callers where the kernel does not).
double minffm(double x, ws* w);
double maxffm(double x, ws* w);
double logffm(double x, ws* w);
double starffm(double x, ws* w);
double circlffm(double x, ws* w);
double logffd(double a, double b, ws* w);
double starffd(double a, double b, ws* w);
double resffd(double a, double b, ws* w);
double circlffd(double a, double b, ws* w);
// Tolerant comparisons: 1 when a relation b holds within ct, else 0.
uint32_t equalff(double a, double b, double ct);
uint32_t nequalff(double a, double b, double ct);
uint32_t gtff(double a, double b, double ct);
uint32_t ltff(double a, double b, double ct);
uint32_t gteff(double a, double b, double ct);
uint32_t lteff(double a, double b, double ct);

// --- Element path on the working values.
// The extended dyadic kernel of _prims_scalar_dyadic_slow for the primitive
// at `offset` (4 × code): Z <- L f R.
void scalar_prim_dyadic_slow(uint32_t offset, ws* w);
// Monadic kernels: Z <- f R.
void rtoz(ws* w);
void slow_roll(ws* w);
void divd_4(ws* w);
void sfillo_monadic(ws* w);
void multm(ws* w);
void minusm(ws* w);
void noto(ws* w);
void maxm(ws* w);
void minm(ws* w);
void log_4(ws* w);
void star_4(ws* w);
void resm(ws* w);
void fact_4(ws* w);
void circlm(ws* w);
// Cursor fetch (clears Z, loads the cursor's working value, advances) and
// store (0 more to do, 4 the last element stored, 8 no integer).
void xopftc(argctl* cursor, ws* w);
uint32_t stuff_value(ws* w);

// --- Hand-written integer loops: 0 done, 8 overflow (nothing advanced).
using vector_i_ii = int32_t(int32_t** res, int32_t** left, int32_t** right, uint32_t lstride,
                            uint32_t rstride, uint32_t count, ws* w);
vector_i_ii mult_i_ii, plus_i_ii, minus_i_ii, max_i_ii, min_i_ii;
// *p <- *p × v, *p <- *p + v (wrapped); 1 on overflow.
uint32_t mul32(int32_t* p, int32_t v);
uint32_t add32(int32_t* p, int32_t v);

// --- Float-result loops, same calling forms as the loops of dyadic_loops.h
// and monadic_loops.h.
using dyadic_loop = int32_t(uint32_t flags, uint32_t offset, uint8_t** res, uint8_t** left,
                            uint8_t** right, uint32_t lstep, uint32_t rstep, uint32_t count, ws* w);
using monadic_loop = int32_t(uint32_t flags, uint32_t offset, uint8_t** res, uint8_t** arg,
                             uint32_t step, uint32_t count, ws* w);
dyadic_loop xdyiif, xdyiff, xdyfif, xdyfff, xdybbf, xdybif, xdybff, xdyibf, xdyfbf;
monadic_loop xmnif, xmnff;

// --- Core and structural services.
[[noreturn]] void domner(ws* w);
// Raises a pending interrupt; reloads the attention countdown.
void check_attention(ws* w);
// ⎕CT as a double.
double get_qct(ws* w);
// x <- a random integer from ⎕IO to x - 1 + ⎕IO; DOMAIN ERROR below 1.
void fast_roll(int32_t* x, ws* w);

}  // namespace kova
