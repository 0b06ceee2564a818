// How much machine stack the running code has left. Deep recursion in the
// interpreter (nested calls, nested arrays) checks it and raises its limit
// error before the stack runs out. The bound is set by what switches stacks
// (the interpreter tasks' fibers run on stacks of their own); until it is
// set there is no check.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kova {

// The lowest address the running stack may reach; null: unknown.
inline const uint8_t*& stack_floor() {
  static const uint8_t* floor = nullptr;
  return floor;
}

// What is kept free below the deepest frame that checks: enough for the
// error report and the calls of a sanitizer build.
constexpr size_t stack_reserve = size_t{1} << 20;

// True when the running stack has less than the reserve left.
inline bool stack_short() {
  const uint8_t* floor = stack_floor();
  if (!floor) return false;
  const auto* here = static_cast<const uint8_t*>(__builtin_frame_address(0));
  return here < floor + stack_reserve;
}

}  // namespace kova
