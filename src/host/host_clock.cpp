// The clock.
#include "host/host_clock.h"

#include <chrono>
#include <ctime>

namespace kova {

system_time get_system_time() {
  using namespace std::chrono;
  // One reading feeds both words; separate readings could straddle midnight and pair the old date
  // with a new time.
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const auto ms_part = static_cast<uint32_t>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  system_time r;
  // For 13:05:09.250 this is 47109 × 1000 + 250 = 47109250.
  r.ms = static_cast<uint32_t>((local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000) + ms_part;
  // tm_mon counts from 0 and tm_year from 1900; 7 March 2024 gives 30000 + 700 + 24 = 30724.
  r.date = static_cast<uint32_t>((local.tm_mon + 1) * 10000 + local.tm_mday * 100 + (local.tm_year + 1900 - 2000));
  return r;
}

uint32_t get_cpu_time() {
  timespec t{};
  if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000);
}

namespace {

std::string format_time(const uint16_t time[7], const char* format) {
  std::tm tm{};
  tm.tm_year = int{time[0]} - 1900;
  tm.tm_mon = int{time[1]} - 1;
  // strftime wants Sunday as 0, so a 7 becomes 0 while 0 to 6 stay.
  tm.tm_wday = time[2] % 7;
  tm.tm_mday = time[3];
  tm.tm_hour = time[4];
  tm.tm_min = time[5];
  tm.tm_sec = time[6];
  char buffer[64];
  // strftime gives 0 when the text does not fit, and the result is then an empty string.
  const size_t n = std::strftime(buffer, sizeof buffer, format, &tm);
  return std::string(buffer, n);
}

}  // namespace

std::string get_local_date_string(const uint16_t time[7]) { return format_time(time, "%x"); }
std::string get_local_time_string(const uint16_t time[7]) { return format_time(time, "%H:%M"); }

}  // namespace kova
