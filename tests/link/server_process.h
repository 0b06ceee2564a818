// `kova --serve -port 0` in a process of its own, for the tests and the
// benchmarks that drive a live server: a settings folder of its own (the
// link token is made there), the port it says it listens on, its exit.
// KOVA_BINARY names the program.
#pragma once

#include <filesystem>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "link/link_handshake.h"

namespace kova::test {

// The server process (with -stay_alive when asked); port 0 when it did
// not say where it listens.
struct server_process {
  explicit server_process(bool stay_alive) {
    char tmpl[] = "/tmp/kova-serve-XXXXXX";
    dir = ::mkdtemp(tmpl);
    int err[2];
    if (::pipe(err) != 0) throw std::runtime_error("pipe");
    pid = ::fork();
    if (pid == 0) {
      ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
      ::setenv("HOME", dir.c_str(), 1);
      ::dup2(err[1], 2);
      ::close(err[0]);
      std::vector<const char*> args{KOVA_BINARY, "--serve", "-port", "0"};
      if (stay_alive) args.push_back("-stay_alive");
      args.push_back(nullptr);
      ::execv(KOVA_BINARY, const_cast<char* const*>(args.data()));
      ::_exit(127);
    }
    ::close(err[1]);
    stderr_fd = err[0];
    std::string text;
    char c;
    while (text.find('\n') == std::string::npos && ::read(stderr_fd, &c, 1) == 1) text += c;
    const std::string lead = "listening on 127.0.0.1:";
    if (text.rfind(lead, 0) == 0) port = std::atoi(text.c_str() + lead.size());
    std::string error;
    have_token = read_link_token(token, error, dir + "/kova");
  }
  ~server_process() {
    if (pid > 0 && !reaped) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    ::close(stderr_fd);
    { std::error_code ignored; std::filesystem::remove_all(dir, ignored); }
  }
  // The status the process ended with, -1 when it still runs after `ms`.
  int wait_exit(int ms) {
    for (int waited = 0; waited < ms; waited += 20) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  bool alive() const { return ::kill(pid, 0) == 0 && !reaped; }

  std::string dir;
  pid_t pid = -1;
  int stderr_fd = -1;
  int port = 0;
  link_token token{};
  bool have_token = false;
  bool reaped = false;
};

}  // namespace kova::test
