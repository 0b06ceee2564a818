#include "net/connection.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <cstdint>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace kova::net {
namespace {

// The longest stretch one poll() holds the caller between two give_ways.
constexpr int slice_ms = 5;

using steady = std::chrono::steady_clock;

}  // namespace

int wait_ready(int fd, short events, int timeout_ms, const give_way_fn& give_way) {
  const auto deadline = steady::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    long long left = slice_ms;
    if (timeout_ms >= 0)
      left = std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now()).count());
    // Without a give_way nothing else has to run meanwhile: the wait may be whole.
    const int slice = give_way ? static_cast<int>(std::min<long long>(left, slice_ms)) : timeout_ms < 0 ? -1
                                                                                                       : static_cast<int>(left);
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, slice);
    if (r > 0) return 0;
    if (r < 0 && errno != EINTR) return errno;
    if (timeout_ms >= 0 && (left == 0 || steady::now() >= deadline)) return ETIMEDOUT;
    if (give_way && !give_way()) return neterr::abandoned;
  }
}

int send_all(int fd, const void* data, size_t n, int timeout_ms, const give_way_fn& give_way) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (k > 0) {
      p += k;
      n -= static_cast<size_t>(k);
      continue;
    }
    if (k < 0 && errno == EINTR) continue;
    if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (const int rc = wait_ready(fd, POLLOUT, timeout_ms, give_way)) return rc;
      continue;
    }
    return k < 0 ? errno : EPIPE;
  }
  return 0;
}

int connection::open(const std::string& host, int port) {
  close();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port & 0xFFFF);
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0 || !list) return neterr::host_not_found;
  int rc = ECONNREFUSED;
  for (addrinfo* a = list; a; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      rc = errno;
      continue;
    }
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      fd_ = fd;
      break;
    }
    if (errno != EINPROGRESS) {
      rc = errno;
      ::close(fd);
      continue;
    }
    rc = wait_ready(fd, POLLOUT, wait_ms(), give_way);
    if (rc == 0) {
      int err = 0;
      socklen_t len = sizeof err;
      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
      rc = err;
    }
    if (rc == 0) {
      fd_ = fd;
      break;
    }
    ::close(fd);
    if (rc == neterr::abandoned) break;
  }
  ::freeaddrinfo(list);
  if (fd_ < 0) return rc;
  pending_.clear();
  eof_ = false;
  return 0;
}

std::string connection::local_address() const {
  sockaddr_storage a{};
  socklen_t n = sizeof a;
  if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0) return {};
  char text[NI_MAXHOST] = {};
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&a), n, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) return {};
  return text;
}

void connection::close() {
  if (fd_ >= 0) {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
  }
  fd_ = -1;
  pending_.clear();
  eof_ = false;
}

int connection::send(const void* data, size_t n) {
  if (fd_ < 0) return ENOTCONN;
  return send_all(fd_, data, n, wait_ms(), give_way);
}

int connection::fill() {
  char buffer[65536];
  for (;;) {
    const ssize_t k = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (k > 0) {
      pending_.append(buffer, static_cast<size_t>(k));
      return 0;
    }
    if (k == 0) {
      eof_ = true;
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    if (const int rc = wait_ready(fd_, POLLIN, wait_ms(), give_way)) return rc;
  }
}

int connection::read_into(uint8_t* out, size_t n, size_t* got) {
  *got = 0;
  if (fd_ < 0) return ENOTCONN;
  const size_t first = std::min(n, pending_.size());
  std::memcpy(out, pending_.data(), first);
  pending_.erase(0, first);
  size_t at = first;
  while (at < n && !eof_) {
    const ssize_t k = ::recv(fd_, out + at, n - at, MSG_DONTWAIT);
    if (k > 0) {
      at += static_cast<size_t>(k);
      continue;
    }
    if (k == 0) {
      eof_ = true;
      break;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      *got = at;
      return errno;
    }
    if (const int rc = wait_ready(fd_, POLLIN, wait_ms(), give_way)) {
      *got = at;
      return rc;
    }
  }
  *got = at;
  return 0;
}

int connection::read_to_end(std::string& out, size_t limit) {
  if (fd_ < 0) return ENOTCONN;
  // `out` keeps the room a caller may have reserved.
  out.clear();
  out.append(pending_);
  pending_.clear();
  if (out.size() > limit) return neterr::too_large;
  // One byte past the limit shows a reply that is too large.
  const size_t most = limit == SIZE_MAX ? limit : limit + 1;
  constexpr size_t step = 1 << 18;
  while (!eof_) {
    if (out.capacity() - out.size() < step)
      out.reserve(std::min(most, std::max(out.capacity() + out.capacity() / 2, out.size() + step)));
    const size_t at = out.size();
    // Each read opens a bounded stretch: the string zero-fills what it opens.
    const size_t room = std::min({out.capacity(), most, at + step}) - at;
    out.resize(at + room);
    const ssize_t k = ::recv(fd_, out.data() + at, room, MSG_DONTWAIT);
    out.resize(at + (k > 0 ? static_cast<size_t>(k) : 0));
    if (k > 0) {
      if (out.size() > limit) return neterr::too_large;
      continue;
    }
    if (k == 0) {
      eof_ = true;
      break;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    if (const int rc = wait_ready(fd_, POLLIN, wait_ms(), give_way)) return rc;
  }
  return 0;
}

int connection::read_until(const std::string& marker, size_t limit) {
  if (fd_ < 0) return ENOTCONN;
  while (pending_.find(marker) == std::string::npos && !eof_ && pending_.size() < limit)
    if (const int rc = fill()) return rc;
  return 0;
}

int connection::read_line(std::string& line) {
  if (fd_ < 0) return ENOTCONN;
  for (;;) {
    const size_t at = pending_.find('\n');
    if (at != std::string::npos) {
      line.assign(pending_, 0, at > 0 && pending_[at - 1] == '\r' ? at - 1 : at);
      pending_.erase(0, at + 1);
      return 0;
    }
    if (eof_) return ECONNRESET;
    if (const int rc = fill()) return rc;
  }
}

int connection::read_reply(std::string& text, int& code) {
  text.clear();
  code = 0;
  for (;;) {
    std::string line;
    if (const int rc = read_line(line)) return rc;
    text += line;
    text += "\r\n";
    if (line.size() < 3 || !std::isdigit(static_cast<unsigned char>(line[0]))) return neterr::bad_reply;
    code = std::atoi(line.substr(0, 3).c_str());
    if (line.size() == 3 || line[3] != '-') return 0;
  }
}

}  // namespace kova::net
