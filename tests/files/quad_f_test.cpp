// The times of the ⎕F results: the engine's date and time words as seconds
// since 1 January 2000.
#include "files/quad_f.h"

#include <gtest/gtest.h>

namespace kova {
namespace {

TEST(seconds_since_2000, leap_days_and_the_time_of_day) {
  struct row {
    uint32_t date, time, seconds;
  };
  const row rows[] = {
      {10100, 0, 0},                   // 1 January 2000
      {30100, 0, 5184000},             // 1 March 2000: 2000 is a leap year
      {10101, 0, 31622400},            // 1 January 2001: 366 days later
      {22904, 235959, 131414399},      // 29 February 2004, the last second
      {121526, 140509, 850658709},     // 15 December 2026 14:05:09
      {123199, 235959, 3155759999u},   // the last second of 2099
  };
  for (const row& r : rows) EXPECT_EQ(convert_to_seconds_2000(r.date, r.time), r.seconds) << r.date << " " << r.time;
}

}  // namespace
}  // namespace kova
