// The fibers' own switch: exceptions on both sides of many switches, the
// floating-point control state of each fiber, and a switch at the bottom of
// a stack used almost to its guard page.
#include <cfenv>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "task/fiber.h"

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace kova {
namespace {

constexpr int rounds = 2000;

// Each side switches from inside its own catch block and then rethrows:
// each must find its own exception again.
TEST(Fiber, ManySwitchesFromCatchBlocksKeepEachSidesException) {
  int fiber_kept = 0;
  fiber f(
      [](void* p) {
        int& kept = *static_cast<int*>(p);
        for (int i = 0; i < rounds; ++i) {
          try {
            throw std::runtime_error("fiber " + std::to_string(i));
          } catch (const std::exception&) {
            fiber::to_main();
            try {
              throw;
            } catch (const std::runtime_error& e) {
              if (e.what() == "fiber " + std::to_string(i)) ++kept;
            }
          }
        }
      },
      &fiber_kept);
  int main_kept = 0;
  for (int i = 0; !f.finished(); ++i) {
    try {
      throw i;
    } catch (int) {
      f.resume();
      try {
        throw;
      } catch (int j) {
        if (j == i) ++main_kept;
      }
    }
  }
  EXPECT_EQ(fiber_kept, rounds);
  EXPECT_EQ(main_kept, rounds + 1);  // the last resume runs the fiber to its end
  EXPECT_EQ(std::uncaught_exceptions(), 0);
  EXPECT_EQ(std::current_exception(), nullptr);
}

#if defined(__x86_64__)
uint16_t x87_control() {
  uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}
void set_x87_control(uint16_t cw) { asm volatile("fldcw %0" : : "m"(cw)); }
#endif

struct fp_state {
  int rounding;
#if defined(__x86_64__)
  unsigned mxcsr_control;  // MXCSR without its exception flags
  uint16_t x87;
#endif
  bool operator==(const fp_state&) const = default;
};

fp_state read_fp() {
#if defined(__x86_64__)
  return {std::fegetround(), _mm_getcsr() & ~0x3Fu, x87_control()};
#else
  return {std::fegetround()};
#endif
}

struct fp_fiber {
  int rounding;       // what the fiber sets
  fp_state started;   // what it found at its start
  fp_state own;       // what it set
  int kept = 0;       // switches after which it found its own state
};

// A fiber starts with its creator's control state and keeps what it sets,
// while the main side and another fiber keep theirs.
TEST(Fiber, FloatingPointControlStateIsEachFibersOwn) {
  const fenv_t saved = [] {
    fenv_t e;
    std::fegetenv(&e);
    return e;
  }();
  std::fesetround(FE_DOWNWARD);
  const fp_state creator = read_fp();
  auto body = [](void* p) {
    auto& me = *static_cast<fp_fiber*>(p);
    me.started = read_fp();
    std::fesetround(me.rounding);
#if defined(__x86_64__)
    _mm_setcsr(_mm_getcsr() | 0x8040);              // flush to zero, denormals are zero
    set_x87_control(x87_control() & ~0x300);  // single precision
#endif
    me.own = read_fp();
    for (int i = 0; i < rounds; ++i) {
      fiber::to_main();
      if (read_fp() == me.own) ++me.kept;
    }
  };
  fp_fiber up{FE_UPWARD, {}, {}}, zero{FE_TOWARDZERO, {}, {}};
  fiber a(body, &up), b(body, &zero);
  std::fesetround(FE_TONEAREST);
  const fp_state main_own = read_fp();
  int main_kept = 0;
  while (!a.finished() || !b.finished()) {
    if (!a.finished()) a.resume();
    if (read_fp() == main_own) ++main_kept;
    if (!b.finished()) b.resume();
    if (read_fp() == main_own) ++main_kept;
  }
  std::fesetenv(&saved);
  EXPECT_EQ(up.started, creator);
  EXPECT_EQ(zero.started, creator);
  EXPECT_EQ(up.own.rounding, FE_UPWARD);
  EXPECT_EQ(zero.own.rounding, FE_TOWARDZERO);
  EXPECT_EQ(up.kept, rounds);
  EXPECT_EQ(zero.kept, rounds);
  EXPECT_EQ(main_kept, 2 * (rounds + 1));
}

struct deep_run {
  const fiber* f = nullptr;
  size_t left_at_bottom = 0;
  int switches = 0;
  bool caught_at_top = false;
};

constexpr size_t bottom_margin = 48 * 1024;

__attribute__((noinline)) void down(deep_run& d, int n) {
  volatile char pad[2048];
  pad[0] = static_cast<char>(n);
  const auto* here = static_cast<const uint8_t*>(__builtin_frame_address(0));
  const auto left = static_cast<size_t>(here - d.f->stack_low());
  if (left > bottom_margin) {
    down(d, n + 1);
    (void)pad[0];
    return;
  }
  d.left_at_bottom = left;
  for (int i = 0; i < 100; ++i) {
    try {
      throw i;
    } catch (int j) {
      fiber::to_main();
      if (j == i) ++d.switches;
    }
  }
  throw std::runtime_error("from the bottom");
}

// Near the guard page the fiber switches, throws and catches; an exception
// thrown there unwinds the whole depth to the fiber's entry.
TEST(Fiber, SwitchesAndThrowsNearTheGuardPage) {
  deep_run d;
  fiber f(
      [](void* p) {
        auto& d = *static_cast<deep_run*>(p);
        try {
          down(d, 0);
        } catch (const std::runtime_error& e) {
          d.caught_at_top = std::string(e.what()) == "from the bottom";
        }
      },
      &d);
  d.f = &f;
  int resumes = 0;
  while (!f.finished()) {
    f.resume();
    ++resumes;
  }
  EXPECT_LE(d.left_at_bottom, bottom_margin);
  EXPECT_GT(d.left_at_bottom, size_t{0});
  EXPECT_EQ(d.switches, 100);
  EXPECT_EQ(resumes, 101);
  EXPECT_TRUE(d.caught_at_top);
}

}  // namespace
}  // namespace kova
