#include "host/host_ticks.h"

#include <ctime>

namespace kova {

namespace {
tick_source source = nullptr;

// The coarse monotonic clock: a few milliseconds of resolution, plenty for
// ticks, and read without a system call where the precise one needs one
// (the interpreter's poll reads it often).
uint64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000 + static_cast<uint64_t>(ts.tv_nsec);
}

uint32_t clock_ticks() {
  static const uint64_t start = now_ns();
  return static_cast<uint32_t>((now_ns() - start) * 60 / 1'000'000'000);
}
}  // namespace

uint32_t tick_count() { return source ? source() : clock_ticks(); }

void set_tick_source(tick_source s) { source = s; }

}  // namespace kova
