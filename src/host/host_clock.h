// The clock: time of day, date and processor time, and the short local
// date and time texts.
#pragma once

#include <cstdint>
#include <string>

namespace kova {

// The time word is the milliseconds since midnight, the date word
// month × 10000 + day × 100 + year − 2000 (local time).
struct system_time {
  uint32_t ms;
  uint32_t date;
};
// Read from the system clock at every call: past midnight the time word
// starts again near 0 and the date word changes.
system_time get_system_time();

// Turns: a new one begins whenever control passes between the main side
// and a task and whenever the application takes its next event. What is
// stamped many times within one turn (the window objects' event records)
// reads the clock once a turn, as a clock counted in ticks would give it.
inline uint64_t clock_turn = 0;
inline void next_clock_turn() { ++clock_turn; }

// The processor time used by the program, in milliseconds.
uint32_t get_cpu_time();

// A time given as 16-bit words in the order year, month, day of the week,
// day, hour, minute, second: the short date of the system's locale (its
// "%x" form), and the time in hours and minutes without seconds.
std::string get_local_date_string(const uint16_t time[7]);
std::string get_local_time_string(const uint16_t time[7]);

}  // namespace kova
