// Helpers shared by the scalar kernel tests.
#pragma once

#include "core/errors.h"
#include "core/workspace.h"

namespace kova {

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
