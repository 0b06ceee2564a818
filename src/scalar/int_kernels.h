// Integer and boolean element kernels of the scalar primitives.
//
// The integer kernels work on 32-bit signed integers in place and report
// overflow instead of failing: 0 means the result in *a is exact,
// int_overflow that it does not fit in 32 bits (*a may then hold a wrapped
// value, which the caller discards before it redoes the whole primitive in
// floating point).
//
// The boolean word kernels combine 32 packed booleans at a time (first element
// in the most significant bit). The word-parallel relational loops compare two
// integer vectors into packed booleans. The extended-path boolean functions
// work on the working values L, R and Z and accept only exact 0 and 1.
//
// Each family has a lookup from its element-op code to the kernel, so that a
// loop finds its kernel once and calls it per element (or per word).
#pragma once

#include <cstdint>

#include "core/primitives.h"
#include "core/workspace.h"
#include "scalar/int_step.h"

namespace kova {

// 0! to 12!, then three zero words.
extern const int32_t the_answer[16];

// --- Dyadic integer kernels: *a <- *a f b; 0 exact, else int_overflow --------
using int_dyadic_kernel = uint32_t (*)(int32_t* a, int32_t b, ws* w);
uint32_t sfillfi(int32_t* a, int32_t b, ws* w);  // fill: 0
uint32_t multfd(int32_t* a, int32_t b, ws* w);   // ×
uint32_t plusdf(int32_t* a, int32_t b, ws* w);   // +
uint32_t minusf(int32_t* a, int32_t b, ws* w);   // -
uint32_t maxfd(int32_t* a, int32_t b, ws* w);    // ⌈
uint32_t minfd(int32_t* a, int32_t b, ws* w);    // ⌊
uint32_t resfd(int32_t* a, int32_t b, ws* w);    // | : b modulo a
uint32_t starfd(int32_t* a, int32_t b, ws* w);   // * : a to the power b
uint32_t factfd(int32_t* a, int32_t b, ws* w);   // ! : a!b
// The kernel of an element-op code of `_prims_scalar_dyadic_i_ii`, or null.
int_dyadic_kernel int_dyadic_kernel_for(uint32_t code);

// --- Monadic integer kernels: *a <- f *a; 0 exact, else int_overflow ---------
using int_monadic_kernel = uint32_t (*)(int32_t* a, ws* w);
uint32_t sfillfim(int32_t* a, ws* w);  // fill: 0
uint32_t multfm(int32_t* a, ws* w);    // × : signum
uint32_t plusmf(int32_t* a, ws* w);    // + : unchanged
uint32_t minusfm(int32_t* a, ws* w);   // - : negation
uint32_t maxfm(int32_t* a, ws* w);     // ⌈ : unchanged
uint32_t minfm(int32_t* a, ws* w);     // ⌊ : unchanged
uint32_t resfm(int32_t* a, ws* w);     // | : magnitude
uint32_t factfm(int32_t* a, ws* w);    // ! : DOMAIN ERROR below 0, overflow above 12

// --- Word-parallel relational loops: integer vectors into packed booleans ----
// res, left and right are the caller's data pointers, advanced in place; a
// zero step marks an argument that is one value used for every element (its
// pointer is not moved). Full result words advance res; a last partial word
// is stored with its low bits zero and res is left pointing at it. Result 0.
using b_ii_loop = int32_t (*)(uint32_t** res, const int32_t** left, const int32_t** right,
                              int32_t lsteps, int32_t rsteps, uint32_t count, ws* w);
int32_t equal_b_ii(uint32_t** res, const int32_t** left, const int32_t** right, int32_t lsteps,
                   int32_t rsteps, uint32_t count, ws* w);  // =
int32_t nequal_b_ii(uint32_t** res, const int32_t** left, const int32_t** right, int32_t lsteps,
                    int32_t rsteps, uint32_t count, ws* w);  // ≠
int32_t gte_b_ii(uint32_t** res, const int32_t** left, const int32_t** right, int32_t lsteps,
                 int32_t rsteps, uint32_t count, ws* w);  // ≥
int32_t lt_b_ii(uint32_t** res, const int32_t** left, const int32_t** right, int32_t lsteps,
                int32_t rsteps, uint32_t count, ws* w);  // <
int32_t gt_b_ii(uint32_t** res, const int32_t** left, const int32_t** right, int32_t lsteps,
                int32_t rsteps, uint32_t count, ws* w);  // >
int32_t lte_b_ii(uint32_t** res, const int32_t** left, const int32_t** right, int32_t lsteps,
                 int32_t rsteps, uint32_t count, ws* w);  // ≤
// The loop of an element-op code of `_prims_superopt_b_ii`, or null.
b_ii_loop b_ii_loop_for(uint32_t code);

// --- Boolean functions on the working values ---------------------------------
// Each operand must be exactly 0 or exactly 1 (left checked first), else
// DOMAIN ERROR. Z receives 0 or 1.
void ando(ws* w);   // ∧
void oro(ws* w);    // ∨
void nando(ws* w);  // ⍲
void noro(ws* w);   // ⍱
void noto(ws* w);   // ~ (monadic): Z <- not R

// DOMAIN ERROR unless the 10-byte value at x is exactly 0 or 1.
void ckbin(const uint8_t* x, ws* w);
// Z <- 1 when Z's top mantissa bit is clear, else 0.
void rnot(ws* w);
// *out <- d truncated toward zero; 1 when d lies within 4.54747350886464E-13
// of it, else 0.
int32_t tolint(double d, double* out);

// Z <- 1 (exponent word 16383, high mantissa 0x80000000, low 0).
void set_z_one(ws* w);

}  // namespace kova
