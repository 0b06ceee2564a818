// The time of day that event records are stamped with (see qwi.h).
//
// A burst of clicks queues a record every few nanoseconds, most of them
// dropped unread, and even the coarse clock costs more than the rest of a
// record. So a thread of its own keeps the current millisecond of the day in
// one word while records are being queued: it wakes at every whole
// millisecond and writes it, and a record reads the word. Once no record has
// read it for a while the thread lets it go (-1) and sleeps until the next
// record reads the clock itself and wakes it again; a forked child has no
// thread and starts its own the same way.
#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>

#include "wi/core/qwi.h"

namespace kova::qwi {

time_word_state time_word;

namespace {

constexpr int64_t quarter_ms = 15 * 60 * 1000;
constexpr int64_t day_ms = 24 * 60 * 60 * 1000;
constexpr int64_t ns_per_ms = 1000000;
// Rounds of a millisecond without a record read before the thread lets go.
constexpr int idle_rounds = 100;

struct keeper {
  std::mutex m;
  std::condition_variable wake;
  bool running = false;  // the thread has been started
  bool asleep = false;   // it has let go of the word and waits to be woken
};

// Never destroyed: the thread may still be waiting on it while the
// process's static objects go.
keeper& the_keeper() {
  static keeper* k = new keeper;
  return *k;
}

// Whether the thread keeps the word or is on its way to; a record that
// finds the word let go and this false starts or wakes it.
std::atomic<bool> keeping{false};

// The millisecond of the day by the clock. Each side (the thread, and the
// records that read the clock themselves) has its own local midnight,
// looked up again at every quarter hour (the clock's seasons change on
// one) and when the clock moves back.
struct day_clock {
  int64_t midnight = 0, next_check = -1;
  int32_t now() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    const int64_t now = int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / ns_per_ms;
    if (now >= next_check || now < midnight) {
      const std::time_t t = ts.tv_sec;
      std::tm local{};
      localtime_r(&t, &local);
      const int64_t into_day = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * int64_t{1000} + now % 1000;
      midnight = now - into_day;
      next_check = std::min(midnight + day_ms, (now / quarter_ms + 1) * quarter_ms);
    }
    return static_cast<int32_t>(now - midnight);
  }
};

void run() {
  keeper& k = the_keeper();
  day_clock clock;
  int unread = 0;
  for (;;) {
    time_word.ms.store(clock.now(), std::memory_order_relaxed);
    // Until the next whole millisecond.
    timespec next;
    clock_gettime(CLOCK_REALTIME, &next);
    next.tv_nsec = (next.tv_nsec / ns_per_ms + 1) * ns_per_ms;
    if (next.tv_nsec >= 1000 * ns_per_ms) {
      next.tv_nsec -= 1000 * ns_per_ms;
      ++next.tv_sec;
    }
    while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &next, nullptr) == EINTR) {
    }
    if (time_word.read.exchange(false, std::memory_order_relaxed)) {
      unread = 0;
    } else if (++unread >= idle_rounds) {
      std::unique_lock<std::mutex> l(k.m);
      keeping.store(false, std::memory_order_relaxed);
      time_word.ms.store(-1, std::memory_order_relaxed);
      k.asleep = true;
      k.wake.wait(l, [&] { return !k.asleep; });
      unread = 0;
    }
  }
}

void before_fork() { the_keeper().m.lock(); }
void after_fork_parent() { the_keeper().m.unlock(); }
void after_fork_child() {
  keeper& k = the_keeper();
  k.running = false;
  k.asleep = false;
  keeping.store(false, std::memory_order_relaxed);
  time_word.ms.store(-1, std::memory_order_relaxed);
  k.m.unlock();
}

void start_or_wake() {
  keeper& k = the_keeper();
  std::lock_guard<std::mutex> l(k.m);
  if (k.asleep) {
    k.asleep = false;
    k.wake.notify_one();
    return;
  }
  if (k.running) return;
  static const bool registered = ::pthread_atfork(before_fork, after_fork_parent, after_fork_child) == 0;
  if (!registered) return;
  try {
    std::thread(run).detach();
    k.running = true;
  } catch (const std::system_error&) {
    // No thread: every record reads the clock itself.
  }
}

}  // namespace

int32_t time_of_day_read() {
  // Records are queued on the main side only, one at a time.
  static day_clock clock;
  const int32_t t = clock.now();
  if (!keeping.load(std::memory_order_relaxed) && !keeping.exchange(true, std::memory_order_relaxed)) start_or_wake();
  return t;
}

}  // namespace kova::qwi
