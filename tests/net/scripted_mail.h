// The tests' scripted mail server (scripted_mail.py) as a child process on
// an ephemeral port of 127.0.0.1, recording what it receives in a file of
// its own; it stops when the object goes.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "server_process.h"

namespace kova::testing_net {

class scripted_mail {
 public:
  // `options`: "VERB=REPLY" overrides, or "silent".
  explicit scripted_mail(const std::vector<std::string>& options = {}) {
    char dir[] = "/tmp/kova-mail-XXXXXX";
    if (!mkdtemp(dir)) return;
    dir_ = dir;
    record_ = dir_ + "/record";
    std::vector<std::string> argv{KOVA_PYTHON, KOVA_SCRIPTED_MAIL, record_};
    argv.insert(argv.end(), options.begin(), options.end());
    server_.start(argv);
  }
  ~scripted_mail() {
    server_.stop();
    if (!dir_.empty()) {
      std::remove(record_.c_str());
      std::remove((record_ + ".commands").c_str());
      rmdir(dir_.c_str());
    }
  }
  scripted_mail(const scripted_mail&) = delete;
  scripted_mail& operator=(const scripted_mail&) = delete;
  int port() const { return server_.port(); }
  // Everything received so far.
  std::string record() const {
    std::ifstream f(record_, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // The command lines received (the message text left out), without CR LF.
  std::vector<std::string> commands() const {
    std::ifstream f(record_ + ".commands", std::ios::binary);
    std::vector<std::string> out;
    for (std::string line; std::getline(f, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      out.push_back(line);
    }
    return out;
  }
  // The message text as it went, between the DATA line and the final ".".
  std::string data(int which = 0) const {
    const std::string r = record();
    size_t at = 0;
    for (int k = 0; k <= which; ++k) {
      at = r.find("DATA\r\n", at);
      if (at == std::string::npos) return {};
      at += 6;
    }
    const size_t end = r.find("\r\n.\r\n", at);
    return end == std::string::npos ? r.substr(at) : r.substr(at, end + 2 - at);
  }

 private:
  std::string dir_, record_;
  server_process server_;
};

}  // namespace kova::testing_net
