// Floating-point kernels of the scalar primitives, on IEEE doubles.
//
// Result check: every double result that goes into an array is first made
// sound: a negative zero becomes +0, and an infinity or a NaN raises DOMAIN
// ERROR. The vector kernels check their own results; the per-element kernels
// return their value and the calling loop checks it (`checked_double`).
//
// Double elements in the workspace need not be 8-byte aligned (array data
// starts 4-aligned), so the pointers below are only read and written through
// memcpy (rdf64/wrf64), never dereferenced.
#pragma once

#include <cstdint>

#include "core/primitives.h"
#include "core/system_variable_store.h"
#include "core/workspace.h"

namespace kova {

// The result check: -0 gives +0, a non-finite value DOMAIN ERROR.
double checked_double(double d, ws* w);

// --- Vector kernels ----------------------------------------------------------
// res, left and right are the caller's data pointers, advanced past the
// elements processed (a non-stepping argument's pointer is not moved); a zero
// step marks an argument whose single value is used for every element.
// Result 0. DOMAIN ERROR stops the loop at the failing element.
using f_ff_loop = int32_t (*)(double** res, const double** left, const double** right, int32_t lsteps,
                              int32_t rsteps, uint32_t count, ws* w);
int32_t mult_f_ff(double** res, const double** left, const double** right, int32_t lsteps,
                  int32_t rsteps, uint32_t count, ws* w);  // ×
int32_t plus_f_ff(double** res, const double** left, const double** right, int32_t lsteps,
                  int32_t rsteps, uint32_t count, ws* w);  // +
int32_t minus_f_ff(double** res, const double** left, const double** right, int32_t lsteps,
                   int32_t rsteps, uint32_t count, ws* w);  // -
int32_t max_f_ff(double** res, const double** left, const double** right, int32_t lsteps,
                 int32_t rsteps, uint32_t count, ws* w);  // ⌈ (not checked)
int32_t min_f_ff(double** res, const double** left, const double** right, int32_t lsteps,
                 int32_t rsteps, uint32_t count, ws* w);  // ⌊ (not checked)
int32_t divd_f_ff(double** res, const double** left, const double** right, int32_t lsteps,
                  int32_t rsteps, uint32_t count, ws* w);  // ÷ (0÷0 is 1)
// The kernel of an element-op code of `_prims_superopt_f_ff`, or null.
f_ff_loop f_ff_loop_for(uint32_t code);

// --- Tolerant comparisons: 1 when the relation holds, else 0 -----------------
using rel_ff_kernel = int32_t (*)(double a, double b, double ct);
int32_t equalff(double a, double b, double ct);   // =
int32_t nequalff(double a, double b, double ct);  // ≠
int32_t gtff(double a, double b, double ct);      // >
int32_t ltff(double a, double b, double ct);      // <
int32_t gteff(double a, double b, double ct);     // ≥
int32_t lteff(double a, double b, double ct);     // ≤
// The kernel of an element-op code of `_prims_scalar_dyadic_i_ff`, or null.
rel_ff_kernel rel_ff_kernel_for(uint32_t code);

// --- Per-element kernels (result unchecked unless stated) --------------------
double maxffm(double x, ws* w);    // ⌈ tolerant ceiling
double minffm(double x, ws* w);    // ⌊ tolerant floor
double logffm(double x, ws* w);    // ⍟ natural logarithm
double starffm(double x, ws* w);   // * exponential
double circlffm(double x, ws* w);  // ○ pi times
double logffd(double a, double b, ws* w);    // ⍟ logarithm of b to base a
double starffd(double a, double b, ws* w);   // * a to the power b
double resffd(double a, double b, ws* w);    // | b modulo a, tolerant
double circlffd(double a, double b, ws* w);  // ○ circular function a of b

// The same tolerant floor and ceiling with the tolerance given.
double tolerant_floor(double x, double ct);
double tolerant_ceiling(double x, double ct);

}  // namespace kova
