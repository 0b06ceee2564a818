// Scalar loops with a float (IEEE double) result: ÷ ⍟ ○ always, any
// arithmetic with a float argument, and every call redone in floating point
// after an integer overflow.
//
// Dyadic loops (names: right type, left type, result; b boolean, i integer,
// f float) take
//   flags   bits 0-7 the right cursor's shape flags, bits 8-15 the left's
//           (0x80 / 0x8000: that argument is one element used for every
//           result element);
//   offset  four times the primitive code;
//   res, left, right  the addresses of the data pointers, advanced in place
//           (a single element's pointer stays; a boolean argument's moves a
//           word after every 32 elements);
//   lstep, rstep  bytes per element, 0 for a single element (booleans are
//           single by their flag and move by bits);
//   count   the number of result elements.
// Monadic loops take the flags, offset, res, arg, step and count; they read
// the argument as consecutive integers or doubles.
//
// Every loop returns 0 when the result is complete and -1, before storing
// anything, when the primitive has no operation here (the caller then goes
// element by element). A stored double is never -0 (it becomes +0); an
// infinite or not-a-number result is DOMAIN ERROR, as is a division of a
// non-zero number by zero (0÷0 is 1) and the reciprocal of zero.
#pragma once

#include <cstdint>

#include "core/errors.h"
#include "core/primitives.h"
#include "core/workspace.h"
#include "scalar/dispatch.h"
#include "scalar/float_kernels.h"

namespace kova {

using dyadic_loop = int32_t(uint32_t flags, uint32_t offset, uint8_t** res, uint8_t** left, uint8_t** right,
                            uint32_t lstep, uint32_t rstep, uint32_t count, ws* w);
using monadic_loop = int32_t(uint32_t flags, uint32_t offset, uint8_t** res, uint8_t** arg, uint32_t step,
                             uint32_t count, ws* w);

// The float-result loops are one routine each, over the element sources
// that the loop code names (dyadic), or over integer or double arguments
// (monadic); the loops of the dispatch tables are its instances.
template <uint16_t code>
struct float_dyadic {
  static dyadic_loop run;
};
template <class T>
struct float_monadic {
  static monadic_loop run;
};
extern template struct float_dyadic<loop::xdyiif>;
extern template struct float_dyadic<loop::xdyiff>;
extern template struct float_dyadic<loop::xdyfif>;
extern template struct float_dyadic<loop::xdyfff>;
extern template struct float_dyadic<loop::xdybbf>;
extern template struct float_dyadic<loop::xdybif>;
extern template struct float_dyadic<loop::xdybff>;
extern template struct float_dyadic<loop::xdyibf>;
extern template struct float_dyadic<loop::xdyfbf>;
extern template struct float_monadic<int32_t>;
extern template struct float_monadic<double>;

inline constexpr dyadic_loop& xdyiif = float_dyadic<loop::xdyiif>::run;  // integer, integer
inline constexpr dyadic_loop& xdyiff = float_dyadic<loop::xdyiff>::run;  // float left, integer right
inline constexpr dyadic_loop& xdyfif = float_dyadic<loop::xdyfif>::run;  // integer left, float right
inline constexpr dyadic_loop& xdyfff = float_dyadic<loop::xdyfff>::run;  // float, float
inline constexpr dyadic_loop& xdybbf = float_dyadic<loop::xdybbf>::run;  // boolean, boolean
inline constexpr dyadic_loop& xdybif = float_dyadic<loop::xdybif>::run;  // integer left, boolean right
inline constexpr dyadic_loop& xdybff = float_dyadic<loop::xdybff>::run;  // float left, boolean right
inline constexpr dyadic_loop& xdyibf = float_dyadic<loop::xdyibf>::run;  // boolean left, integer right
inline constexpr dyadic_loop& xdyfbf = float_dyadic<loop::xdyfbf>::run;  // boolean left, float right
inline constexpr monadic_loop& xmnif = float_monadic<int32_t>::run;      // integer argument
inline constexpr monadic_loop& xmnff = float_monadic<double>::run;       // float argument

// --- The dyadic element operations, shared with the float reductions ---------------
// Each is op::f(a, b, w) -> double, a the left element and b the right; the
// result is not yet checked.
namespace float_op {
struct fill { static double f(double, double, ws*) { return 0.0; } };
struct times { static double f(double a, double b, ws*) { return a * b; } };
struct plus { static double f(double a, double b, ws*) { return a + b; } };
struct minus { static double f(double a, double b, ws*) { return a - b; } };
struct floor { static double f(double a, double b, ws*) { return a <= b ? a : b; } };
struct ceiling { static double f(double a, double b, ws*) { return b > a ? b : a; } };
struct log { static double f(double a, double b, ws* w) { return logffd(a, b, w); } };
struct power { static double f(double a, double b, ws* w) { return starffd(a, b, w); } };
struct residue { static double f(double a, double b, ws* w) { return resffd(a, b, w); } };
struct circle { static double f(double a, double b, ws* w) { return circlffd(a, b, w); } };
struct divide {
  static double f(double a, double b, ws* w) {
    if (b != 0) return a / b;
    if (a != 0) domner(w);
    return 1.0;
  }
};

// run(op{}) for the operation of an id of _prims_scalar_dyadic_f_ff; -1
// when the id has none.
template <class Run>
int32_t with_dyadic(uint32_t id, Run&& run) {
  switch (id) {
    case eop::zero_f_ff: return run(fill{});
    case eop::product_f_ff: return run(times{});
    case eop::sum_f_ff: return run(plus{});
    case eop::difference_f_ff: return run(minus{});
    case eop::smaller_f_ff: return run(floor{});
    case eop::larger_f_ff: return run(ceiling{});
    case eop::logffd: return run(log{});
    case eop::starffd: return run(power{});
    case eop::resffd: return run(residue{});
    case eop::circlffd: return run(circle{});
    case eop::quotient_f_ff: return run(divide{});
    default: return -1;
  }
}
}  // namespace float_op

// The check of a double that enters an array: -0 gives +0, an infinity or a
// NaN DOMAIN ERROR.
inline double float_result(double d, ws* w) {
  uint64_t bits;
  __builtin_memcpy(&bits, &d, 8);
  if ((bits & 0x7ff0000000000000ull) == 0x7ff0000000000000ull) domner(w);
  return d + 0.0;
}

}  // namespace kova
