#include "host/host_ticks.h"

#include <chrono>

namespace kova {

namespace {
tick_source source = nullptr;

uint32_t clock_ticks() {
  using namespace std::chrono;
  static const steady_clock::time_point start = steady_clock::now();
  const auto ns = duration_cast<nanoseconds>(steady_clock::now() - start).count();
  return static_cast<uint32_t>(static_cast<uint64_t>(ns) * 60 / 1'000'000'000);
}
}  // namespace

uint32_t tick_count() { return source ? source() : clock_ticks(); }

void set_tick_source(tick_source s) { source = s; }

}  // namespace kova
