// The tick count (1/60 second) from the monotonic clock, shared by the
// interpreter tasks' scheduler and the desktop layer's timers.
#pragma once

#include <cstdint>

namespace kova {

// Ticks since the clock was first read.
uint32_t tick_count();

// Replaces the clock (tests drive time by hand); nullptr restores the monotonic clock.
using tick_source = uint32_t (*)();
void set_tick_source(tick_source source);

}  // namespace kova
