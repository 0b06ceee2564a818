// Stand-ins for the scalar kernel tests, for pieces that live elsewhere: the
// DOMAIN ERROR raise and the three element-op tables the slow path reads.
// They are weak, so the real definitions replace them once linked in.
#pragma once

#include <cstdint>

#include "core/errors.h"
#include "core/workspace.h"

namespace kova {

[[gnu::weak]] void domner(ws* w) {
  w->et_major = 5;
  w->et_minor = 4;
  w->err_code = err::domain;
  throw apl_error{err::domain};
}

// Only the scalar primitives' entries are filled here (rows of 16 codes).
[[gnu::weak]] extern const uint32_t _prims_scalar_dyadic_b_bb[128] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4370, 4368,  // 0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 16
    0, 0, 0, 4374, 4376, 4371, 4375, 0, 4367, 4369, 4372, 0, 0, 0, 0, 0,  // 32
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 48
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 64
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4373, 0,  // 80
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 96
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 112
};
[[gnu::weak]] extern const uint32_t _prims_scalar_relational_integer[128] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 16
    0, 0, 0, 4380, 4382, 4377, 4381, 0, 0, 0, 4378, 0, 0, 0, 0, 0,  // 32
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 48
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 64
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4379, 0,  // 80
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 96
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 112
};
[[gnu::weak]] extern const uint32_t _prims_scalar_dyadic_slow[128] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4429, 4427,  // 0
    0, 0, 0, 0, 0, 4436, 0, 0, 0, 0, 0, 0, 0, 0, 4437, 0,  // 16
    4424, 0, 0, 4431, 4433, 4422, 4432, 0, 4426, 4428, 4394, 4421, 0, 4419, 0, 0,  // 32
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4425, 0, 0,  // 48
    0, 0, 0, 0, 4435, 0, 0, 0, 0, 0, 0, 0, 0, 4423, 0, 4438,  // 64
    4417, 0, 0, 4434, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4430, 4418,  // 80
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 96
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 112
};

namespace test {
// True when f raises DOMAIN ERROR.
template <class F>
bool domain(F&& f) {
  try {
    f();
  } catch (const apl_error& e) {
    return e.code == err::domain;
  }
  return false;
}
}  // namespace test

}  // namespace kova
