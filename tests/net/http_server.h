// The tests' HTTP server (http_fixture.py) as a child process on an
// ephemeral port of 127.0.0.1; it stops when the object goes.
#pragma once

#include <string>

#include "server_process.h"

namespace kova::testing_net {

class http_server {
 public:
  http_server() { server_.start({KOVA_PYTHON, KOVA_HTTP_FIXTURE}); }
  http_server(const http_server&) = delete;
  http_server& operator=(const http_server&) = delete;
  int port() const { return server_.port(); }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port()) + path; }

 private:
  server_process server_;
};

}  // namespace kova::testing_net
