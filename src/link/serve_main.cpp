#include "link/serve_main.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "link/link_handshake.h"

namespace kova {

namespace {

// Runs one peer's task on a socket whose peer has proved the token, until
// the task ends. The process status.
int serve_peer(int socket, interpreter_entry& entry, const start_settings& start, const serve_options& options,
               const std::function<void(APLTaskServer&)>& prepare) {
  APLTaskServer task(&entry, start);
  task.link().Attach(socket);
  task.AllocateTaskMemory(options.ws_bytes);
  if (!task.GetWSBase()) {
    std::fprintf(stderr, "kova: cannot get the memory for the workspace\n");
    return 1;
  }
  if (prepare) prepare(task);
  task.start_thread();
  while (apl_task::first_task()) {
    const int sleep_ticks = apl_task::spend_time();
    if (!apl_task::first_task()) break;
    if (sleep_ticks > 0) {
      const int32_t wake = apl_task::ticks_to_next_wake();
      const int ticks = wake < 0 ? sleep_ticks : std::min(wake, sleep_ticks);
      std::this_thread::sleep_for(std::chrono::milliseconds(std::max(1, ticks * 1000 / 60)));
    }
  }
  if (task.link_failed()) {
    std::fprintf(stderr, "kova: the link to the front end failed\n");
    return 1;
  }
  return task.exit_status();
}

// The door: every connection is greeted at once, and the answers are
// awaited together, so that no peer holds up another. A peer that has not
// answered whole within `answer_ms`, or answers wrongly, is closed. At most
// `max_waiting` peers are waited for: one more closes the longest waiting.
class door {
 public:
  static constexpr int64_t answer_ms = 2000;
  static constexpr size_t max_waiting = 64;

  explicit door(const link_token& token) : token_(token) {}
  ~door() { close_all(-1); }

  // Waits until a peer has proved the token and returns its socket; -1 when
  // the listener fails.
  int next_peer() {
    for (;;) {
      std::vector<pollfd> fds{{listener_socket, POLLIN, 0}};
      for (const waiting& w : waiting_) fds.push_back({w.socket, POLLIN, 0});
      int64_t now = now_ms();
      int timeout = 1000;
      for (const waiting& w : waiting_) timeout = static_cast<int>(std::clamp<int64_t>(w.until - now, 0, timeout));
      const int r = ::poll(fds.data(), fds.size(), timeout);
      if (r < 0 && errno != EINTR) return -1;
      now = now_ms();
      int proved = -1;
      // Back to front: a peer that is done is taken out of the list.
      for (size_t i = waiting_.size(); i-- > 0;) {
        const short ready = fds[i + 1].revents;
        if (ready != 0 && proved < 0) {
          const answer_state a = read_answer(waiting_[i]);
          if (a == answer_state::proved) {
            proved = waiting_[i].socket;
            waiting_.erase(waiting_.begin() + static_cast<ptrdiff_t>(i));
            continue;
          }
          if (a == answer_state::refused) {
            drop(i);
            continue;
          }
        }
        if (waiting_[i].until <= now) drop(i);
      }
      if (proved >= 0) return proved;
      if (fds[0].revents & POLLIN) greet(now);
    }
  }

  // Closes every waiting peer but `keep`.
  void close_all(int keep) {
    for (const waiting& w : waiting_)
      if (w.socket != keep) ::close(w.socket);
    waiting_.clear();
  }

 private:
  struct waiting {
    int socket;
    int64_t until;
    serve_greeting greeting;
    uint8_t answer[handshake::answer_size];
    size_t got = 0;
  };
  enum class answer_state { more, proved, refused };

  static int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }

  void drop(size_t i) {
    ::close(waiting_[i].socket);
    waiting_.erase(waiting_.begin() + static_cast<ptrdiff_t>(i));
  }

  void greet(int64_t now) {
    const int s = ::accept4(listener_socket, nullptr, nullptr, SOCK_CLOEXEC);
    if (s < 0) return;
    if (waiting_.size() >= max_waiting) drop(0);
    waiting w{s, now + answer_ms, {}, {}, 0};
    // A new socket's buffer takes the greeting whole.
    if (!make_greeting(w.greeting) ||
        ::send(s, w.greeting.bytes, sizeof w.greeting.bytes, MSG_NOSIGNAL | MSG_DONTWAIT) !=
            static_cast<ssize_t>(sizeof w.greeting.bytes)) {
      ::close(s);
      return;
    }
    waiting_.push_back(w);
  }

  // Reads what has come of the answer: no byte beyond it, which would be
  // the start of the first request.
  answer_state read_answer(waiting& w) {
    const ssize_t n = ::recv(w.socket, w.answer + w.got, sizeof w.answer - w.got, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return answer_state::more;
    if (n <= 0) return answer_state::refused;
    w.got += static_cast<size_t>(n);
    if (w.got < sizeof w.answer) return answer_state::more;
    uint8_t proof[handshake::proof_size];
    if (!check_answer(token_, w.greeting, w.answer, proof) ||
        ::send(w.socket, proof, sizeof proof, MSG_NOSIGNAL | MSG_DONTWAIT) != static_cast<ssize_t>(sizeof proof))
      return answer_state::refused;
    return answer_state::proved;
  }

  const link_token& token_;
  std::vector<waiting> waiting_;
};

}  // namespace

int serve_main(interpreter_entry& entry, const start_settings& start, const serve_options& options,
               const std::function<void(APLTaskServer&)>& prepare) {
  link_token token;
  std::string error;
  if (!read_link_token(token, error)) {
    std::fprintf(stderr, "kova: %s\n", error.c_str());
    return 1;
  }
  if (options.port < 0 || options.port > 65535 || open_listener(options.port) != 0) {
    std::fprintf(stderr, "kova: cannot listen on 127.0.0.1:%d\n", options.port);
    return 1;
  }
  std::fprintf(stderr, "listening on 127.0.0.1:%d\n", listener_port());
  std::fflush(stderr);
  if (options.stay_alive) std::signal(SIGCHLD, SIG_IGN);  // children are not waited for
  door entry_door(token);
  for (;;) {
    const int socket = entry_door.next_peer();
    if (socket < 0) {
      std::fprintf(stderr, "kova: the listener failed\n");
      return 1;
    }
    if (options.stay_alive) {
      // Only a peer that has proved the token gets a process.
      const pid_t child = ::fork();
      if (child == 0) {
        // The child lets go of the listener without shutting it: the
        // parent listens on through the same socket.
        ::close(listener_socket);
        listener_socket = -1;
        entry_door.close_all(socket);
        const int status = serve_peer(socket, entry, start, options, prepare);
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(status);
      }
      ::close(socket);
      if (child < 0) std::fprintf(stderr, "kova: cannot start a process for the peer\n");
      continue;
    }
    entry_door.close_all(socket);
    close_listener();
    return serve_peer(socket, entry, start, options, prepare);
  }
}

}  // namespace kova
