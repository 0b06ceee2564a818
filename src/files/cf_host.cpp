// Host primitives of the component files over POSIX files.
#include "files/cf_host.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/supervisor.h"
#include "core/task_io.h"
#include "host/host_files.h"

namespace kova {

namespace {

// The write budget of the fault-injecting mode (−1: off).
std::atomic<int64_t> writes_left{-1};

// Whether the next write may go ahead; false (errno EIO) once the budget is
// spent.
bool write_allowed() {
  int64_t n = writes_left.load();
  while (n >= 0) {
    if (n == 0) {
      errno = EIO;
      return false;
    }
    if (writes_left.compare_exchange_weak(n, n - 1)) return true;
  }
  return true;
}
bool stopped() {
  if (writes_left.load() != 0) return false;
  errno = EIO;
  return true;
}

int fail(int* result, int e) {
  *result = e;
  return cfh::failed;
}

// The open-file-description lock of a range: true when taken or released.
bool range_lock(int fd, short type, int64_t start, int64_t length) {
  struct flock f{};
  f.l_type = type;
  f.l_whence = SEEK_SET;
  f.l_start = start;
  f.l_len = length;
  f.l_pid = 0;
  while (::fcntl(fd, F_OFD_SETLK, &f) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}
bool refused(int e) { return e == EAGAIN || e == EACCES || e == EWOULDBLOCK; }

// The type and creator of a new file: extended attributes, or a sidecar.
bool set_type_and_creator(int fd, const std::string& path) {
  if (::fsetxattr(fd, cfh::type_attr, cfh::file_type, 4, 0) == 0 &&
      ::fsetxattr(fd, cfh::creator_attr, cfh::file_creator, 4, 0) == 0)
    return true;
  const std::string side = path + cfh::sidecar_suffix;
  const int s = ::open(side.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (s < 0) return false;
  static constexpr char text[] = "KVFLRUZe";
  const bool ok = ::write(s, text, 8) == 8;
  const int e = errno;
  if (::close(s) != 0 || !ok) {
    errno = ok ? errno : e;
    return false;
  }
  return true;
}

// Polls the attention check of the task of w; its requests are kept in w as
// the interpreter's own poll keeps them, for the caller to take.
void keep_attention(ws* w) {
  task_io* t = w ? task_of(w) : nullptr;
  if (t == nullptr) return;
  const int requests = t->check_event_attention();
  if (requests == 0 || sup_rd16(w, sup::attn_accept) == 0) return;
  w->state |= st::attention_seen;
  sup_wr16(w, sup::attn_requests, static_cast<uint16_t>(sup_rd16(w, sup::attn_requests) + requests));
}

// One wait between the open's attempts (30 ticks), polling attention.
void open_wait(ws* w) {
  using clock = std::chrono::steady_clock;
  const auto until = clock::now() + std::chrono::milliseconds(cfh::open_wait_ticks * 1000 / 60);
  while (clock::now() < until) {
    keep_attention(w);
    retry_wait(w ? task_of(w) : current_task(), 20);
  }
}

int open_common(const char* name, int flags, short mode_lock, int* ref, int* result, ws* w) {
  std::string path;
  if (const int e = make_afl_spec(name, path); e != 0) return fail(result, e);
  for (int attempt = 1;; ++attempt) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) {
      *result = errno;
      return errno == ENOENT ? cfh::no_such_file : cfh::failed;
    }
    struct stat s;
    const int e = ::fstat(fd, &s) != 0 ? errno : S_ISDIR(s.st_mode) ? EISDIR : !S_ISREG(s.st_mode) ? EINVAL : 0;
    if (e != 0) {
      ::close(fd);
      return fail(result, e);
    }
    if (range_lock(fd, mode_lock, cfh::mode_lock_start, 1)) {
      *ref = fd;
      *result = 0;
      return cfh::ok;
    }
    const int lock_error = errno;
    ::close(fd);
    *result = lock_error;
    if (!refused(lock_error)) return cfh::failed;
    open_wait(w);
    if (attempt == cfh::open_attempts) return cfh::busy;
  }
}

}  // namespace

void host_fail_after_writes(int64_t writes) { writes_left.store(writes < 0 ? -1 : writes); }

int make_afl_spec(const char* name, std::string& spec) {
  spec = host_process_filename(name, 0);
  if (spec.empty()) return ENOENT;
  if (spec.size() > cfh::max_path) return ENAMETOOLONG;
  return 0;
}

int host_create_afl(const char* name, int* result) {
  std::string path;
  if (const int e = make_afl_spec(name, path); e != 0) return fail(result, e);
  if (stopped()) return fail(result, errno);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return fail(result, errno);
  const bool typed = set_type_and_creator(fd, path);
  const int e = errno;
  if (::close(fd) != 0) return fail(result, errno);
  if (!typed) {
    ::unlink(path.c_str());
    return fail(result, e);
  }
  *result = 0;
  return cfh::ok;
}

int host_open_afl_read(const char* name, int* ref, int* result, ws* w) {
  return open_common(name, O_RDONLY, F_RDLCK, ref, result, w);
}

int host_open_afl_write(const char* name, bool exclusive, int* ref, int* result, ws* w) {
  return open_common(name, O_RDWR, exclusive ? F_WRLCK : F_RDLCK, ref, result, w);
}

int host_read_afl(size_t count, int64_t offset, void* buffer, int ref, int* result) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    const ssize_t k = ::pread(ref, p, count, offset);
    if (k < 0) {
      if (errno == EINTR) continue;
      return fail(result, errno);
    }
    if (k == 0) return fail(result, EIO);  // the file ends inside the range
    p += k;
    offset += k;
    count -= static_cast<size_t>(k);
  }
  *result = 0;
  return cfh::ok;
}

namespace {
bool write_all(int ref, const uint8_t* p, size_t count, int64_t offset) {
  while (count > 0) {
    if (!write_allowed()) return false;
    const ssize_t k = ::pwrite(ref, p, count, offset);
    if (k < 0) {
      if (errno == EINTR) {
        if (writes_left.load() >= 0) writes_left.fetch_add(1);
        continue;
      }
      return false;
    }
    if (k == 0) {
      errno = ENOSPC;
      return false;
    }
    p += k;
    offset += k;
    count -= static_cast<size_t>(k);
  }
  return true;
}
}  // namespace

int host_write_afl(size_t count, int64_t offset, const void* buffer, int ref, int* result) {
  if (offset < 0) return fail(result, EINVAL);
  struct stat s;
  if (::fstat(ref, &s) != 0) return fail(result, errno);
  // A gap between the end of the file and the offset is filled with zeros
  // written out, so that a full disk shows here and not in a later write.
  if (s.st_size < offset) {
    static const uint8_t zeros[65536] = {};
    int64_t at = s.st_size;
    while (at < offset) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(offset - at, sizeof zeros));
      if (!write_all(ref, zeros, n, at)) return fail(result, errno);
      at += static_cast<int64_t>(n);
    }
  }
  if (!write_all(ref, static_cast<const uint8_t*>(buffer), count, offset)) return fail(result, errno);
  *result = 0;
  return cfh::ok;
}

int host_sync_afl(int ref, int* result) {
  if (stopped() || ::fsync(ref) != 0) return fail(result, errno);
  *result = 0;
  return cfh::ok;
}

int host_close_afl(int* ref, int* result) {
  const int fd = *ref;
  *ref = -1;
  if (fd < 0 || ::close(fd) != 0) return fail(result, fd < 0 ? EBADF : errno);
  *result = 0;
  return cfh::ok;
}

namespace {

// The signal that cuts a waiting lock short: it only interrupts the call
// (no restart), and is sent to the waiting thread alone.
int lock_timeout_signal() {
  static const int signo = [] {
    const int n = SIGRTMIN + 4;
    struct sigaction sa {};
    sa.sa_handler = [](int) {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    ::sigaction(n, &sa, nullptr);
    return n;
  }();
  return signo;
}

// Waits for the operation's lock in the kernel's queue for at most `ms`
// milliseconds: true when taken, else false with errno (EINTR when the time
// ran out). The timer repeats every 10 ms past the limit, so a signal that
// came just before the wait began cannot leave it waiting on.
bool wait_for_lock(int fd, uint32_t ms) {
  const int signo = lock_timeout_signal();
  struct sigevent ev {};
  ev.sigev_notify = SIGEV_THREAD_ID;
  ev.sigev_signo = signo;
  ev._sigev_un._tid = static_cast<pid_t>(::syscall(SYS_gettid));
  timer_t timer;
  if (::timer_create(CLOCK_MONOTONIC, &ev, &timer) != 0) {
    // No timer to be had: a try after the slice instead.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    if (range_lock(fd, F_WRLCK, cfh::lock_start, cfh::lock_length)) return true;
    if (refused(errno)) errno = EINTR;
    return false;
  }
  sigset_t only, before;
  sigemptyset(&only);
  sigaddset(&only, signo);
  ::pthread_sigmask(SIG_UNBLOCK, &only, &before);
  struct itimerspec when {};
  when.it_value.tv_sec = ms / 1000;
  when.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000;
  when.it_interval.tv_nsec = 10 * 1000000;
  ::timer_settime(timer, 0, &when, nullptr);
  struct flock f{};
  f.l_type = F_WRLCK;
  f.l_whence = SEEK_SET;
  f.l_start = cfh::lock_start;
  f.l_len = cfh::lock_length;
  const bool taken = ::fcntl(fd, F_OFD_SETLKW, &f) == 0;
  const int e = errno;
  ::timer_delete(timer);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = e;
  return taken;
}

}  // namespace

int host_lock_afl(int ref, int* result, int retries) {
  if (retries < 0) return cfh::busy;
  if (range_lock(ref, F_WRLCK, cfh::lock_start, cfh::lock_length)) {
    *result = 0;
    return cfh::ok;
  }
  *result = errno;
  if (!refused(errno)) return cfh::failed;
  if (retries == 0) return cfh::busy;
  // The other users of the file are served in turn: the wait is in the
  // kernel's queue, for as long as the tries and their sleeps would take.
  // It is cut into slices, between which the task's other work runs.
  using clock = std::chrono::steady_clock;
  const auto until = clock::now() + std::chrono::milliseconds(int64_t{retries + 1} * cfh::lock_sleep_ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now()).count();
    if (left <= 0) {
      *result = EAGAIN;
      return cfh::busy;
    }
    if (wait_for_lock(ref, static_cast<uint32_t>(std::min<int64_t>(left, cfh::lock_slice_ms)))) {
      *result = 0;
      return cfh::ok;
    }
    if (errno != EINTR) {
      *result = errno;
      return refused(errno) ? cfh::busy : cfh::failed;
    }
    if (clock::now() < until) retry_wait(current_task(), 1);
  }
}

int host_unlock_afl(int ref, int* result) {
  *result = range_lock(ref, F_UNLCK, cfh::lock_start, cfh::lock_length) ? 0 : errno;
  return cfh::ok;
}

int64_t host_physical_size(int ref, int* result) {
  struct stat s;
  if (::fstat(ref, &s) != 0) {
    *result = errno;
    return 0;
  }
  *result = 0;
  return s.st_size;
}

int host_erase_afl(const char* name, int* result) {
  const std::string path = host_process_filename(name, 0);
  if (path.empty() || path.size() > cfh::max_path) return fail(result, path.empty() ? ENOENT : ENAMETOOLONG);
  if (stopped()) return fail(result, errno);
  // A file that another open still uses is not deleted (its user would
  // go on writing a file that no name reaches): the open-mode lock is taken
  // for the moment of the deletion, which also keeps a new open out.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd >= 0 && !range_lock(fd, F_WRLCK, cfh::mode_lock_start, 1)) {
    const int e = refused(errno) ? EBUSY : errno;
    ::close(fd);
    return fail(result, e);
  }
  const bool gone = ::unlink(path.c_str()) == 0;
  const int e = errno;
  if (fd >= 0) ::close(fd);
  if (!gone) return fail(result, e);
  ::unlink((path + cfh::sidecar_suffix).c_str());
  *result = 0;
  return cfh::ok;
}

namespace {
// Everything before the last "/", and whether there is one.
bool folder_part(const std::string& path, std::string& folder) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  folder = path.substr(0, slash);
  return true;
}

// Renames without ever replacing an existing file.
int rename_no_replace(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // The file system cannot rename without replacing: a second link, which
  // is refused when the name is in use, then the old name goes.
  if (::link(from, to) != 0) return errno;
  if (::unlink(from) != 0) {
    const int e = errno;
    ::unlink(to);
    return e;
  }
  return 0;
}
}  // namespace

int host_rename_afl(const char* old_name, const char* new_name, int* result) {
  std::string from, to;
  if (const int e = make_afl_spec(old_name, from); e != 0) return fail(result, e);
  if (const int e = make_afl_spec(new_name, to); e != 0) return fail(result, e);
  std::string from_folder, to_folder;
  const bool has_from = folder_part(from, from_folder);
  const bool has_to = folder_part(to, to_folder);
  if (has_from != has_to || from_folder != to_folder) return fail(result, EIO);
  if (stopped()) return fail(result, errno);
  if (const int e = rename_no_replace(from.c_str(), to.c_str()); e != 0) return fail(result, e);
  // A sidecar follows its file (a sidecar already under the new name is
  // left; the file's own type then comes from its first block).
  const std::string side_from = from + cfh::sidecar_suffix;
  if (::access(side_from.c_str(), F_OK) == 0) {
    const std::string side_to = to + cfh::sidecar_suffix;
    if (rename_no_replace(side_from.c_str(), side_to.c_str()) != 0) ::unlink(side_from.c_str());
  }
  *result = 0;
  return cfh::ok;
}

void host_error_text(int result, char* buffer, size_t size) {
  if (size == 0) return;
  const char* text = nullptr;
  my_error_text(result, &text);
  std::snprintf(buffer, size, "%s", text ? text : "");
}

}  // namespace kova
