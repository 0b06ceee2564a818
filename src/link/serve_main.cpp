#include "link/serve_main.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "link/link_handshake.h"

namespace kova {

namespace {

// Runs one peer's task on a socket that has just been accepted: the
// handshake, then the task until it ends. The process status.
int serve_peer(int socket, const link_token& token, interpreter_entry& entry, const start_settings& start,
               const serve_options& options, const std::function<void(APLTaskServer&)>& prepare,
               bool& handshake_failed) {
  handshake_failed = false;
  APLTaskServer task(&entry, start);
  task.link().Attach(socket);
  bool proved = false;
  try {
    proved = serve_handshake(task.link(), token);
  } catch (APLLink*) {
    proved = false;
  }
  if (!proved) {
    task.link().Disconnect();
    handshake_failed = true;
    return 1;
  }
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
  for (;;) {
    const int socket = wait_for_client_connection();
    if (socket < 0) continue;
    if (options.stay_alive) {
      const pid_t child = ::fork();
      if (child == 0) {
        // The child lets go of the listener without shutting it: the
        // parent listens on through the same socket.
        ::close(listener_socket);
        listener_socket = -1;
        bool refused = false;
        const int status = serve_peer(socket, token, entry, start, options, prepare, refused);
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(refused ? 1 : status);
      }
      ::close(socket);
      if (child < 0) std::fprintf(stderr, "kova: cannot start a process for the peer\n");
      continue;
    }
    bool refused = false;
    const int status = serve_peer(socket, token, entry, start, options, prepare, refused);
    if (refused) continue;  // the listener waits on
    close_listener();
    return status;
  }
}

}  // namespace kova
