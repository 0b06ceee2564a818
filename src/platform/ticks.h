// Time in ticks (1/60 second) from a monotonic clock, and small system services.
#pragma once

#include <cstdint>

// Ticks since the layer first looked at the clock.
uint32_t TickCount();

// Replaces the clock (tests drive time by hand); nullptr restores the monotonic clock.
using TickSource = uint32_t (*)();
void SetTickSource(TickSource source);

// The longest gap, in ticks, between two clicks that still count as one multiple click.
uint32_t GetDblTime();

// Sounds the system beep; the count is ignored. Counted, so that tests can see it.
void SysBeep(int16_t duration);
uint32_t BeepCount();
