/*
 * Gives callers reads and writes that appear to block, over a non-blocking TCP socket with or
 * without TLS. open comes first, then start_tls if wanted, then the sends and reads until close.
 * Waits for the socket go through wait_ready, which keeps the time limit and lets give_way run or
 * end the operation. Received bytes gather in pending_, which fill extends and the read methods
 * take from the front, so one may go on where another stopped; eof_ records that the peer has
 * finished. Results are 0, an errno value or a neterr code.
 */
#include "net/connection.h"

#include <dlfcn.h>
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
#include <mutex>

#include <openssl/opensslv.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

namespace kova::net {
namespace {

// The longest stretch one poll() holds the caller between two give_ways.
constexpr int slice_ms = 5;

using steady = std::chrono::steady_clock;

// The TLS library is loaded when a connection first goes on under TLS:
// linked in, its loading would cost every session's start.
#define KOVA_TEXT(x) #x
// OPENSSL_VERSION_MAJOR is expanded here before KOVA_TEXT quotes it, so a value of 3 gives
// libssl.so.3; quoting it in one step would give the macro's own name.
#define KOVA_SONAME(major) "libssl.so." KOVA_TEXT(major)

// The pointer types come from the OpenSSL headers, and decltype does not evaluate its operand, so
// no link to the library arises. ready becomes true only if every function was found.
struct tls_library {
  decltype(&::TLS_client_method) client_method = nullptr;
  decltype(&::SSL_CTX_new) ctx_new = nullptr;
  decltype(&::SSL_CTX_free) ctx_free = nullptr;
  decltype(&::SSL_CTX_set_default_verify_paths) default_paths = nullptr;
  decltype(&::SSL_CTX_load_verify_locations) load_locations = nullptr;
  decltype(&::SSL_CTX_set_verify) set_verify = nullptr;
  decltype(&::SSL_new) ssl_new = nullptr;
  decltype(&::SSL_free) ssl_free = nullptr;
  decltype(&::SSL_set_fd) set_fd = nullptr;
  decltype(&::SSL_set1_host) set1_host = nullptr;
  decltype(&::SSL_ctrl) ctrl = nullptr;
  decltype(&::SSL_connect) connect = nullptr;
  decltype(&::SSL_read) read = nullptr;
  decltype(&::SSL_write) write = nullptr;
  decltype(&::SSL_get_error) get_error = nullptr;
  decltype(&::SSL_shutdown) shutdown = nullptr;
  decltype(&::SSL_get_verify_result) verify_result = nullptr;
  bool ready = false;
};

template <class F>
bool bind_symbol(void* lib, const char* name, F& f) {
  f = reinterpret_cast<F>(::dlsym(lib, name));
  return f != nullptr;
}

const tls_library& tls() {
  static tls_library t;
  static std::once_flag once;
  std::call_once(once, [] {
    // Tried once in the process: after a failure ready stays false and later calls do not try
    // again. The library is not closed, since the pointers go on being used.
    void* lib = ::dlopen(KOVA_SONAME(OPENSSL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    t.ready = bind_symbol(lib, "TLS_client_method", t.client_method) && bind_symbol(lib, "SSL_CTX_new", t.ctx_new) &&
              bind_symbol(lib, "SSL_CTX_free", t.ctx_free) &&
              bind_symbol(lib, "SSL_CTX_set_default_verify_paths", t.default_paths) &&
              bind_symbol(lib, "SSL_CTX_load_verify_locations", t.load_locations) &&
              bind_symbol(lib, "SSL_CTX_set_verify", t.set_verify) && bind_symbol(lib, "SSL_new", t.ssl_new) &&
              bind_symbol(lib, "SSL_free", t.ssl_free) && bind_symbol(lib, "SSL_set_fd", t.set_fd) &&
              bind_symbol(lib, "SSL_set1_host", t.set1_host) && bind_symbol(lib, "SSL_ctrl", t.ctrl) &&
              bind_symbol(lib, "SSL_connect", t.connect) && bind_symbol(lib, "SSL_read", t.read) &&
              bind_symbol(lib, "SSL_write", t.write) && bind_symbol(lib, "SSL_get_error", t.get_error) &&
              bind_symbol(lib, "SSL_shutdown", t.shutdown) &&
              bind_symbol(lib, "SSL_get_verify_result", t.verify_result);
  });
  return t;
}

// A TLS session and the context it was made in.
struct tls_session {
  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;
};

void free_session(tls_session* s) {
  if (!s) return;
  const tls_library& t = tls();
  if (s->ssl) t.ssl_free(s->ssl);
  if (s->ctx) t.ctx_free(s->ctx);
  delete s;
}

}  // namespace

// Returns 0 when poll reports anything for fd, errors and hang-ups included; the caller's next
// call on the socket then brings out the error. A negative timeout_ms waits without limit, and 0
// looks once.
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

// timeout_ms limits each wait for room, not the whole send, so a slow peer that keeps taking bytes
// does not time out.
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

// Tries the addresses of host in turn until one connects; the time limit holds for each address
// anew, and the last failure is what the caller gets.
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
    // The socket becomes writable when the attempt ends, whether it worked or not; SO_ERROR then
    // tells which.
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
    // Giving up holds for the whole call, so the addresses left are not tried.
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

// May be called again on a closed connection. The TLS notice has to go out before the socket is
// closed, and fd_ is set to -1 so that a later send or read_line returns ENOTCONN.
void connection::close() {
  if (tls_) {
    auto* s = static_cast<tls_session*>(tls_);
    // The close notice is sent once, without waiting for the peer's.
    if (fd_ >= 0) tls().shutdown(s->ssl);
    free_session(s);
    tls_ = nullptr;
  }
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
  if (tls_) {
    const auto* p = static_cast<const char*>(data);
    while (n > 0) {
      // SSL_write takes an int, so at most 1 MiB goes at a time. After a wait the loop repeats the
      // call with p and chunk unchanged, as OpenSSL requires of a write to be retried.
      const int chunk = static_cast<int>(std::min<size_t>(n, 1 << 20));
      const int k = tls().write(static_cast<tls_session*>(tls_)->ssl, p, chunk);
      if (k > 0) {
        p += k;
        n -= static_cast<size_t>(k);
        continue;
      }
      if (const int rc = tls_wait(k)) return rc;
    }
    return 0;
  }
  return send_all(fd_, data, n, wait_ms(), give_way);
}

// Turns a failed TLS call into a wait or an error; 0 means call again. TLS may need to read in
// order to write, and the reverse, so the direction comes from get_error and not from the caller.
// It has to follow the failed call at once. A peer that closed the session properly gives
// ECONNRESET, which fill takes as the end.
int connection::tls_wait(int rc) {
  const int e = tls().get_error(static_cast<tls_session*>(tls_)->ssl, rc);
  if (e == SSL_ERROR_WANT_READ) return wait_ready(fd_, POLLIN, wait_ms(), give_way);
  if (e == SSL_ERROR_WANT_WRITE) return wait_ready(fd_, POLLOUT, wait_ms(), give_way);
  if (e == SSL_ERROR_ZERO_RETURN) return ECONNRESET;
  return neterr::tls_failed;
}

int connection::start_tls(const std::string& host, const std::string& ca_file) {
  if (fd_ < 0) return ENOTCONN;
  const tls_library& t = tls();
  if (!t.ready) return neterr::tls_unavailable;
  auto* s = new tls_session;
  s->ctx = t.ctx_new(t.client_method());
  bool made = s->ctx && t.default_paths(s->ctx) == 1;
  if (made && !ca_file.empty()) made = t.load_locations(s->ctx, ca_file.c_str(), nullptr) == 1;
  if (made) {
    // With SSL_VERIFY_PEER the handshake fails unless the certificate chain verifies, and
    // set1_host below makes it match host as well.
    t.set_verify(s->ctx, SSL_VERIFY_PEER, nullptr);
    s->ssl = t.ssl_new(s->ctx);
    made = s->ssl && t.set_fd(s->ssl, fd_) == 1 && t.set1_host(s->ssl, host.c_str()) == 1;
    // The server's name goes with the greeting unless it is an address.
    if (made && host.find_first_not_of("0123456789.:") != std::string::npos)
      t.ctrl(s->ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, const_cast<char*>(host.c_str()));
  }
  if (!made) {
    free_session(s);
    return neterr::tls_failed;
  }
  // Set before the handshake because tls_wait reads it. A failed handshake sets it back to null,
  // or close would use the freed session; the socket stays open then.
  tls_ = s;
  for (;;) {
    const int k = t.connect(s->ssl);
    if (k == 1) break;
    const int e = t.get_error(s->ssl, k);
    int rc = 0;
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE)
      rc = tls_wait(k);
    else
      rc = t.verify_result(s->ssl) != X509_V_OK ? neterr::tls_untrusted : neterr::tls_failed;
    if (rc) {
      free_session(s);
      tls_ = nullptr;
      return rc;
    }
  }
  // What arrived in plain before the handshake is dropped, so it cannot be read as part of the TLS
  // stream.
  pending_.clear();
  return 0;
}

// On 0 either pending_ has grown or eof_ is set, so callers loop and test both. Bytes are only
// added at the end.
int connection::fill() {
  char buffer[65536];
  if (tls_) {
    for (;;) {
      const int k = tls().read(static_cast<tls_session*>(tls_)->ssl, buffer, sizeof buffer);
      if (k > 0) {
        pending_.append(buffer, static_cast<size_t>(k));
        return 0;
      }
      const int rc = tls_wait(k);
      if (rc == ECONNRESET) {
        eof_ = true;
        return 0;
      }
      if (rc) return rc;
    }
  }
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

// Uses up pending_ first; without TLS the rest goes straight into out and skips the buffer. A peer
// that ends early gives 0 with got below n, and got is right after an error too.
int connection::read_into(uint8_t* out, size_t n, size_t* got) {
  *got = 0;
  if (fd_ < 0) return ENOTCONN;
  const size_t first = std::min(n, pending_.size());
  std::memcpy(out, pending_.data(), first);
  pending_.erase(0, first);
  size_t at = first;
  if (tls_) {
    // Under TLS the records come through the buffer.
    while (at < n && !eof_) {
      if (const int rc = fill()) {
        *got = at;
        return rc;
      }
      const size_t take = std::min(n - at, pending_.size());
      std::memcpy(out + at, pending_.data(), take);
      pending_.erase(0, take);
      at += take;
    }
    *got = at;
    return 0;
  }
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

// Succeeds when the peer ends the stream with at most limit bytes sent. In both branches bytes
// left in pending_ by an earlier read come first.
int connection::read_to_end(std::string& out, size_t limit) {
  if (fd_ < 0) return ENOTCONN;
  if (tls_) {
    out = std::move(pending_);
    pending_.clear();
    while (!eof_ && out.size() <= limit) {
      if (const int rc = fill()) return rc;
      out.append(pending_);
      pending_.clear();
    }
    return out.size() > limit ? neterr::too_large : 0;
  }
  // `out` keeps the room a caller may have reserved.
  out.clear();
  out.append(pending_);
  pending_.clear();
  if (out.size() > limit) return neterr::too_large;
  // One byte past the limit shows a reply that is too large.
  const size_t most = limit == SIZE_MAX ? limit : limit + 1;
  constexpr size_t step = 1 << 18;
  while (!eof_) {
    // Room grows by half, or by 256 KiB if that is more, up to most. As out holds at most limit
    // bytes here, a read is left at least one byte of room; a read of none would return 0 and pass
    // for the end.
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

// Returns 0 as well when the stream ends or limit is reached without marker, so the caller has to
// look for it. Nothing is taken out of pending_, and the last fill may carry it past limit.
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
      // With ab CR LF, at is 3 and the line is the first 2 characters; a lone LF ends a line too.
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
    // A hyphen after the code announces another line: 250-SIZE goes on, 250 OK ends. The code kept
    // is the last line's.
    if (line.size() == 3 || line[3] != '-') return 0;
  }
}

int connection::read_data_lines(std::string& out, size_t limit) {
  out.clear();
  if (fd_ < 0) return ENOTCONN;
  // The end is "." CR LF at the start of a line; the scan goes on from where
  // the last one stopped, so a long reply is looked through once.
  size_t end = std::string::npos;
  size_t scan = 0;
  for (;;) {
    if (pending_.compare(0, 3, ".\r\n") == 0) {
      end = 0;
      break;
    }
    const size_t at = pending_.find("\n.\r\n", scan);
    if (at != std::string::npos) {
      // The line feed belongs to the data: for ab CR LF . CR LF, at is 3 and end is 4, and the
      // final erase takes 7.
      end = at + 1;
      break;
    }
    // Past the limit by more than the end line: too large.
    if (pending_.size() > limit && pending_.size() - limit > 5) return neterr::too_large;
    if (eof_) return ECONNRESET;
    // Steps back so that an end mark split between two fills is still found.
    scan = pending_.size() < 4 ? 0 : pending_.size() - 4;
    if (const int rc = fill()) return rc;
  }
  if (end > limit) return neterr::too_large;
  out.reserve(end);
  size_t k = 0;
  while (k < end) {
    // Each line: its doubled leading period undone.
    if (pending_[k] == '.' && k + 1 < end && pending_[k + 1] == '.') ++k;
    const size_t nl = pending_.find('\n', k);
    const size_t stop = nl == std::string::npos || nl >= end ? end : nl + 1;
    out.append(pending_, k, stop - k);
    k = stop;
  }
  pending_.erase(0, end + 3);
  return 0;
}

}  // namespace kova::net
