// Whole blocks over a socket for the link benchmarks: false when the peer
// has gone.
#pragma once

#include <sys/socket.h>

#include <cstddef>

inline bool exact(int s, void* p, size_t n, bool reading) {
  auto* c = static_cast<char*>(p);
  while (n > 0) {
    const ssize_t k = reading ? ::recv(s, c, n, 0) : ::send(s, c, n, MSG_NOSIGNAL);
    if (k <= 0) return false;
    c += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}
