// What the link tests share: a socket pair with a link on one end and raw
// bytes on the other, and packets written by hand in either byte order.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "link/apl_link.h"

namespace kova::test {

struct link_pair {
  link_pair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) throw std::runtime_error("socketpair");
    link.Attach(fds[0]);
    peer = fds[1];
  }
  ~link_pair() {
    if (peer >= 0) ::close(peer);
  }
  void write_raw(const std::vector<uint8_t>& bytes) const {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(peer, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("write to the peer");
      done += static_cast<size_t>(n);
    }
  }
  std::vector<uint8_t> read_raw(size_t n) const {
    std::vector<uint8_t> out(n);
    size_t done = 0;
    while (done < n) {
      const ssize_t k = ::recv(peer, out.data() + done, n - done, 0);
      if (k <= 0) throw std::runtime_error("read from the peer");
      done += static_cast<size_t>(k);
    }
    return out;
  }
  // Bytes waiting on the peer's end, without waiting for any.
  size_t waiting() const {
    uint8_t b[64];
    const ssize_t n = ::recv(peer, b, sizeof b, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 ? static_cast<size_t>(n) : 0;
  }
  void close_peer() {
    ::close(peer);
    peer = -1;
  }
  APLLink link;
  int peer = -1;
};

// A packet written by hand, in our order or (big) the other one.
struct raw_packet {
  explicit raw_packet(uint16_t command, bool big = false) : big(big) {
    bytes.assign(32, 0);
    bytes[8] = big ? 1 : 0;
    bytes[9] = 4;
    bytes[10] = 2;
    put16(12, command);
  }
  void put16(size_t at, uint16_t v) {
    if (big) v = __builtin_bswap16(v);
    std::memcpy(bytes.data() + at, &v, 2);
  }
  void put32(size_t at, uint32_t v) {
    if (big) v = __builtin_bswap32(v);
    std::memcpy(bytes.data() + at, &v, 4);
  }
  // An item with its header words as given and `data` (already in the
  // packet's order) padded to `size`.
  raw_packet& item(uint32_t type, uint32_t size, uint32_t count, std::vector<uint8_t> data) {
    const size_t at = bytes.size();
    bytes.resize(at + std::max<size_t>(size, 16), 0);
    put32(at, type);
    put32(at + 4, size);
    put32(at + 8, count);
    if (!data.empty()) std::memcpy(bytes.data() + at + 16, data.data(), std::min(data.size(), bytes.size() - at - 16));
    ++items;
    finish();
    return *this;
  }
  raw_packet& integer(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    if (big) u = __builtin_bswap32(u);
    std::vector<uint8_t> d(4);
    std::memcpy(d.data(), &u, 4);
    return item(0, 24, 1, d);
  }
  void finish() {
    put32(4, static_cast<uint32_t>(bytes.size() - 32));
    put16(14, static_cast<uint16_t>(items));
  }
  std::vector<uint8_t> bytes;
  bool big;
  int items = 0;
};

// An integer vector as an array object of the workspace, in our order.
inline std::vector<uint8_t> int_vector(const std::vector<int32_t>& v) {
  const uint32_t length = 16 + 4 * static_cast<uint32_t>(v.size());
  std::vector<uint8_t> o(length, 0);
  std::memcpy(o.data() + 4, &length, 4);
  o[8] = 7;  // integer
  const uint16_t rank4 = 4;
  std::memcpy(o.data() + 10, &rank4, 2);
  const uint32_t n = static_cast<uint32_t>(v.size());
  std::memcpy(o.data() + 12, &n, 4);
  std::memcpy(o.data() + 16, v.data(), 4 * v.size());
  return o;
}

// What a failing link throws.
template <typename F>
bool link_fails(APLLink& link, F&& f) {
  try {
    f();
  } catch (APLLink* l) {
    return l == &link;
  }
  return false;
}

}  // namespace kova::test
