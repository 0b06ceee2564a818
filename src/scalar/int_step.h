// The integer step of + − × with its overflow exit, shared by the integer
// kernels, every integer loop and the overflow-checked helpers.
//
// An integer result that does not fit in 32 bits is never an error: the
// step says so, the kernel or loop returns `int_overflow`, and the caller
// frees the partial result and redoes the whole primitive in floating
// point.
#pragma once

#include <cstdint>

namespace kova {

// The one report of an integer result that does not fit.
inline constexpr uint32_t int_overflow = 4;

enum class int_op { plus, minus, times };

// z <- a f b: the low 32 bits of the true result; true when that result
// does not fit in 32 signed bits. The sum and difference test the sign
// bits arithmetically, so that a loop of steps compiles to vector code; the
// product has no such form that is cheaper than the machine's own test.
template <int_op op>
[[gnu::always_inline]] inline bool int_step(int32_t a, int32_t b, int32_t& z) {
  const uint32_t ua = static_cast<uint32_t>(a);
  const uint32_t ub = static_cast<uint32_t>(b);
  if constexpr (op == int_op::plus) {
    const uint32_t s = ua + ub;
    z = static_cast<int32_t>(s);
    // Both operands have the same sign and the sum the other one.
    return ((ua ^ s) & (ub ^ s)) >> 31;
  } else if constexpr (op == int_op::minus) {
    const uint32_t d = ua - ub;
    z = static_cast<int32_t>(d);
    // The operands differ in sign and the difference has b's sign.
    return ((ua ^ ub) & (ua ^ d)) >> 31;
  } else {
    return __builtin_mul_overflow(a, b, &z);
  }
}

}  // namespace kova
