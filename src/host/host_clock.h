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

// The processor time used by the program, in milliseconds.
uint32_t get_cpu_time();

// A time given as 16-bit words in the order year, month, day of the week,
// day, hour, minute, second: the short date of the system's locale (its
// "%x" form), and the time in hours and minutes without seconds.
std::string get_local_date_string(const uint16_t time[7]);
std::string get_local_time_string(const uint16_t time[7]);

}  // namespace kova
