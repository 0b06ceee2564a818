// The time of day that event records are stamped with (see qwi.h).
#include <algorithm>
#include <ctime>

#include "wi/core/qwi.h"

namespace kova::qwi {

namespace {

// Every record is stamped and most are dropped unread, so the stamp is
// cheap: the coarse clock (a read of the kernel's last tick, finer than the
// tick the time word is counted in), and the local midnight looked up again
// at every quarter hour (the clock's seasons change on one) and when the
// clock moves back. Records are queued on the main side only.
constexpr int64_t quarter_ms = 15 * 60 * 1000;
constexpr int64_t day_ms = 24 * 60 * 60 * 1000;
int64_t midnight = 0, next_check = -1;

// The local midnight looked up again, out of the way of the common case.
[[gnu::noinline]] int32_t look_up_midnight(int64_t now, time_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  const int64_t into_day = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * int64_t{1000} + now % 1000;
  midnight = now - into_day;
  next_check = std::min(midnight + day_ms, (now / quarter_ms + 1) * quarter_ms);
  return static_cast<int32_t>(into_day);
}

}  // namespace

int32_t time_of_day() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME_COARSE, &ts);
  const int64_t now = int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
  if (now >= next_check || now < midnight) [[unlikely]]
    return look_up_midnight(now, ts.tv_sec);
  return static_cast<int32_t>(now - midnight);
}

}  // namespace kova::qwi
