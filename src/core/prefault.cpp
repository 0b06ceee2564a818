/*
 * Populates queued address ranges on one detached thread, with a single mutex guarding the queue.
 * A request goes to the front and starts the thread if none is running; the thread takes one step
 * at a time and releases the lock during the system call, with the owner noted in busy. Forgetting
 * an owner erases its jobs and then waits until busy no longer names it, so a mapping must stay
 * until that returns. Fork handlers hold the mutex across the fork and reset the child's queue.
 */
#include "core/prefault.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace kova {
namespace {

constexpr uintptr_t step = uintptr_t{2} << 20;

struct job {
  const void* owner;
  uintptr_t lo, hi;
};

struct queue {
  std::mutex m;
  std::condition_variable work, idle;
  std::deque<job> jobs;
  const void* busy = nullptr;  // whose step is being populated
  bool running = false;        // the thread has been started
};

// Never destroyed: the thread may still be waiting on it while the
// process's static objects go.
queue& the_queue() {
  static queue* q = new queue;
  return *q;
}

void run() {
  queue& q = the_queue();
  std::unique_lock<std::mutex> l(q.m);
  for (;;) {
    q.work.wait(l, [&] { return !q.jobs.empty(); });
    job& j = q.jobs.front();
    const uintptr_t lo = j.lo;
    // Steps end on 2 MB boundaries: a job from 3 MB to 9 MB is done as 3-4, 4-6, 6-8 and 8-9.
    const uintptr_t hi = std::min(j.hi, (lo & ~(step - 1)) + step);
    const void* owner = j.owner;
    // The job is advanced or removed before the lock is released, because another thread may erase
    // it meanwhile; only the local copies are used after that.
    j.lo = hi;
    if (j.lo >= j.hi) q.jobs.pop_front();
    q.busy = owner;
    l.unlock();
    ::madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_POPULATE_WRITE);
    l.lock();
    q.busy = nullptr;
    q.idle.notify_all();
  }
}

// A forked child has no thread: it starts its own when it needs one.
void before_fork() { the_queue().m.lock(); }
void after_fork_parent() { the_queue().m.unlock(); }
void after_fork_child() {
  queue& q = the_queue();
  q.jobs.clear();
  q.busy = nullptr;
  q.running = false;
  q.m.unlock();
}

}  // namespace

bool prefault_available() {
  static const bool available = [] {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    void* p = ::mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    const bool ok = ::madvise(p, page, MADV_POPULATE_WRITE) == 0;
    ::munmap(p, page);
    return ok;
  }();
  return available;
}

bool prefault(const void* owner, void* lo, void* hi) {
  if (!prefault_available() || lo >= hi) return false;
  queue& q = the_queue();
  std::lock_guard<std::mutex> l(q.m);
  if (!q.running) {
    static const bool registered = ::pthread_atfork(before_fork, after_fork_parent, after_fork_child) == 0;
    if (!registered) return false;
    try {
      std::thread(run).detach();
    } catch (const std::system_error&) {
      return false;
    }
    q.running = true;
  }
  // A job already begun keeps its advanced lo, so it resumes there once the newer ones are done.
  q.jobs.push_front(job{owner, reinterpret_cast<uintptr_t>(lo), reinterpret_cast<uintptr_t>(hi)});
  q.work.notify_one();
  return true;
}

void prefault_forget(const void* owner) {
  queue& q = the_queue();
  std::unique_lock<std::mutex> l(q.m);
  std::erase_if(q.jobs, [&](const job& j) { return j.owner == owner; });
  q.idle.wait(l, [&] { return q.busy != owner; });
}

}  // namespace kova
