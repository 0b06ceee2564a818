// Host shell commands.
#include "host/shell_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/charset.h"
#include "host/charset_codes.h"
#include "host/host_text.h"

extern char** environ;

namespace kova {

namespace {

constexpr size_t read_piece = 4096;
constexpr int poll_ms = 10;  // the longest wait between looks at the session
constexpr char pipe_failure[] = "cannot create pipe";

uint64_t now_ms() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void send_text(std::string_view text, shell_session& session) {
  const std::vector<uint8_t> line = host_text_to_internal(text);
  session.line(line.data(), line.size());
}

// Starts the shell; 0 with the child's id, or the error number.
int start_shell(const std::string& command, int input, int output, pid_t& pid) {
  const char* shell = std::getenv("SHELL");
  if (shell == nullptr || *shell == 0) shell = "bash";
  posix_spawn_file_actions_t files;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&files) != 0) return ENOMEM;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&files);
    return ENOMEM;
  }
  int e = 0;
  if (!e) e = posix_spawn_file_actions_adddup2(&files, input, 0);
  if (!e) e = posix_spawn_file_actions_adddup2(&files, output, 1);
  if (!e) e = posix_spawn_file_actions_adddup2(&files, output, 2);
  // Nothing the interpreter has open reaches the command.
  if (!e) e = posix_spawn_file_actions_addclosefrom_np(&files, 3);
  // A group of its own: a stop reaches whatever the shell started; the
  // signals the interpreter handles or ignores are the command's defaults.
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int s : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU}) sigaddset(&defaults, s);
  sigemptyset(&none);
  if (!e) e = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  if (!e) e = posix_spawnattr_setpgroup(&attributes, 0);
  if (!e) e = posix_spawnattr_setsigdefault(&attributes, &defaults);
  if (!e) e = posix_spawnattr_setsigmask(&attributes, &none);
  if (!e) {
    char* argv[] = {const_cast<char*>(shell), const_cast<char*>("-c"), const_cast<char*>(command.c_str()), nullptr};
    e = posix_spawnp(&pid, shell, &files, &attributes, argv, environ);
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
  return e;
}

void stop(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
}

// What the command printed, held as it arrives.
struct collector {
  uint8_t* output;
  int32_t capacity;
  shell_session& session;
  int32_t count = 0;           // bytes stored, or a negative result
  std::string pending;         // the session's unfinished line

  void take(const char* bytes, size_t n, pid_t pid, bool running) {
    if (count < 0) return;  // stopped: the rest is thrown away
    if (capacity == 0) {
      pending.append(bytes, n);
      size_t from = 0;
      for (size_t lf; (lf = pending.find('\n', from)) != std::string::npos; from = lf + 1)
        send_text(std::string_view(pending).substr(from, lf - from), session);
      pending.erase(0, from);
      return;
    }
    if (int64_t{count} + int64_t(n) < capacity) {
      std::memcpy(output + count, bytes, n);
      count += static_cast<int32_t>(n);
    } else {
      if (running) stop(pid);
      count = shell::no_room;
    }
  }

  void finish() {
    if (capacity == 0) {
      if (count >= 0 && !pending.empty()) send_text(pending, session);
      pending.clear();
      return;
    }
    if (count <= 0) return;
    std::vector<uint8_t> text = host_text_to_internal(std::string_view(reinterpret_cast<char*>(output), size_t(count)));
    for (uint8_t& c : text)
      if (c == ch::line_feed) c = ch::carriage_return;
    if (!text.empty() && text.back() == ch::carriage_return) text.pop_back();
    // Never longer than the bytes it came from.
    std::memcpy(output, text.data(), text.size());
    count = static_cast<int32_t>(text.size());
  }
};

}  // namespace

int32_t exec_cmd(const uint8_t* command, size_t length, uint8_t* output, int32_t capacity,
                 uint32_t timeout_seconds, shell_session& session) {
  session.flush();
  if (length > 0 && (command[0] == shell::skip_down || command[0] == shell::skip_up)) ++command, --length;
  const std::string text = internal_to_utf8(std::span<const uint8_t>(command, length));
  if (text.size() > shell::command_limit) return shell::too_long;
  if (capacity < 0) capacity = 0;

  int in[2] = {-1, -1}, out[2] = {-1, -1};
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
    send_text(pipe_failure, session);
    close_fd(in[0]), close_fd(in[1]), close_fd(out[0]), close_fd(out[1]);
    return shell::failed;
  }
  pid_t pid = -1;
  const int started = start_shell(text, in[0], out[1], pid);
  close_fd(in[0]);
  close_fd(out[1]);
  // The command reads nothing from the interpreter: its input is at its end.
  close_fd(in[1]);
  if (started != 0) {
    close_fd(out[0]);
    return shell::failed;
  }
  ::fcntl(out[0], F_SETFL, ::fcntl(out[0], F_GETFL) | O_NONBLOCK);
  session.command_running(true);

  collector got{output, capacity, session, 0, {}};
  bool timed_out = false, ended = false, at_end = false;
  int status = 0;
  uint64_t last_output = now_ms();
  char piece[read_piece];
  while (!ended) {
    if (!at_end) {
      pollfd p{out[0], POLLIN, 0};
      ::poll(&p, 1, poll_ms);
    }
    bool any = false;
    for (;;) {
      const ssize_t n = ::read(out[0], piece, sizeof piece);
      if (n > 0) {
        any = true;
        got.take(piece, size_t(n), pid, true);
        continue;
      }
      if (n == 0) at_end = true;
      else if (errno == EINTR) continue;
      break;
    }
    const uint64_t now = now_ms();
    if (any) last_output = now;
    if (got.count >= 0 && session.interrupted()) {
      stop(pid);
      got.count = shell::interrupted;
    }
    if (!timed_out && timeout_seconds != 0 && now - last_output > uint64_t{timeout_seconds} * 1000) {
      stop(pid);
      timed_out = true;
    }
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) ended = true;
    else if (at_end) ::usleep(poll_ms * 1000);
  }
  // What is left in the pipe; a process the shell left behind may still hold
  // it open, so only what is there now.
  for (;;) {
    const ssize_t n = ::read(out[0], piece, sizeof piece);
    if (n > 0) got.take(piece, size_t(n), pid, false);
    else if (n < 0 && errno == EINTR) continue;
    else break;
  }
  close_fd(out[0]);
  got.finish();
  if (capacity == 0) session.flush();
  session.command_running(false);
  if (got.count == shell::no_room || got.count == shell::interrupted) return got.count;
  // A command stopped for its time limit did not finish: a failure.
  if (timed_out) return shell::failed;
  return capacity == 0 ? 0 : got.count;
}

}  // namespace kova
