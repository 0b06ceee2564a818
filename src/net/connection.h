// One TCP connection of a client (HTTP now, mail later): the host looked
// up with getaddrinfo, a non-blocking connect, every wait a poll() bounded
// by the connection's time-out in whole seconds, sends that go on until
// every byte is out (never raising SIGPIPE), line reading and multi-line
// replies. A connection may go on under TLS on the same socket
// (`start_tls`), after which every read and send passes through the TLS
// session.
//
// A wait runs in short slices; between slices it calls the connection's
// `give_way`, which lets the caller's side run (the windows, other tasks)
// and answers false to abandon the wait at once (an interrupt, a quit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kova::net {

// Error numbers beyond the system's (errno) values.
namespace neterr {
constexpr int host_not_found = 10001;
constexpr int bad_url = 10002;
constexpr int too_large = 10003;   // a reply beyond the room the caller gave
constexpr int abandoned = 10004;   // the caller's give_way stopped the wait
constexpr int bad_reply = 10005;
constexpr int tls_unavailable = 10006;  // the TLS library cannot be loaded
constexpr int tls_failed = 10007;       // the TLS handshake or a TLS read or send failed
constexpr int tls_untrusted = 10008;    // the server's certificate is not trusted for its host
}  // namespace neterr

// Answers false to end the wait now.
using give_way_fn = std::function<bool()>;

// Waits until `fd` is ready for `events` (POLLIN, POLLOUT): 0 ready, else
// ETIMEDOUT after `timeout_ms` (0 looks once, a negative value never times
// out), neterr::abandoned when `give_way` says so, or the poll's errno.
int wait_ready(int fd, short events, int timeout_ms, const give_way_fn& give_way);

// send() with MSG_NOSIGNAL until every byte is out: 0, or the errno.
// `timeout_ms` bounds each wait for room (see wait_ready).
int send_all(int fd, const void* data, size_t n, int timeout_ms, const give_way_fn& give_way);

class connection {
 public:
  connection() = default;
  ~connection() { close(); }
  connection(const connection&) = delete;
  connection& operator=(const connection&) = delete;

  // The time-out of each wait, in whole seconds; 0 still waits a second, so
  // that a reply on its way is not lost, and a negative value never times out.
  int timeout_seconds = 10;
  int wait_ms() const { return timeout_seconds > 0 ? timeout_seconds * 1000 : timeout_seconds == 0 ? 1000 : -1; }
  give_way_fn give_way;

  // Looks `host` up and connects to `port`: 0, or an error number
  // (neterr::host_not_found, or the connect's errno; ETIMEDOUT).
  int open(const std::string& host, int port);
  bool connected() const { return fd_ >= 0; }
  // The numeric address of this end of the connection ("" when closed).
  std::string local_address() const;
  void close();
  // Goes on under TLS over the open socket: the server's certificate must
  // chain to the system's trust store or to a certificate of `ca_file`
  // (none when empty) and name `host`. 0, or an error number (neterr::tls_*,
  // a wait's). Bytes the server sent before are not expected.
  int start_tls(const std::string& host, const std::string& ca_file);
  bool secure() const { return tls_ != nullptr; }
  int send(const void* data, size_t n);
  int send(const std::string& s) { return send(s.data(), s.size()); }
  // Appends what arrives until the peer closes; more than `limit` bytes in
  // all gives neterr::too_large.
  int read_to_end(std::string& out, size_t limit);
  // Reads until what is buffered holds `marker` (or the peer closes, or
  // `limit` bytes are buffered): 0 or an error number.
  int read_until(const std::string& marker, size_t limit);
  // What has been read and not yet handed out, and its first `n` bytes
  // handed out.
  const std::string& buffered() const { return pending_; }
  void consume(size_t n) { pending_.erase(0, n); }
  // Reads into `out` until `n` bytes are in or the peer closes (`*got`
  // says how many): 0 or an error number.
  int read_into(uint8_t* out, size_t n, size_t* got);
  // One line, without its CR LF (or LF).
  int read_line(std::string& line);
  // A reply of lines "nnn-text" ended by "nnn text" (SMTP, and POP3's
  // one-line replies): every line, each with its CR LF; `code` the number.
  int read_reply(std::string& text, int& code);
  // The data lines of a multi-line reply (POP3's), after its status line:
  // up to the line of a single ".", each line with its CR LF, a doubled
  // leading period made single. More than `limit` bytes: neterr::too_large.
  int read_data_lines(std::string& out, size_t limit);

 private:
  int fill();  // one recv into the buffer: 0, or an error (0 bytes: ECONNRESET)
  // Waits for the TLS session's wish after a call answered `rc`: 0 to try
  // again, or an error number.
  int tls_wait(int rc);
  void* tls_ = nullptr;  // the TLS session, when there is one
  int fd_ = -1;
  std::string pending_;  // read and not yet handed out
  bool eof_ = false;
};

}  // namespace kova::net
