// The one-pass integer scan (see the header).
#include "scalar/scan_loops.h"

#include <cstring>

#include "scalar/dispatch.h"
#include "scalar/int_step.h"
#include "scalar/loop_support.h"

namespace kova {

namespace {

template <class Get, class Op>
int32_t scan_rows(uint32_t A, uint32_t n, uint32_t B, int32_t* z, Get get, Op op) {
  uint64_t i = 0;
  for (uint32_t a = 0; a < A; ++a) {
    for (uint32_t b = 0; b < B; ++b, ++i) z[i] = get(i);
    for (uint32_t k = 1; k < n; ++k) {
      bool over = false;
      for (uint32_t b = 0; b < B; ++b, ++i) over |= op(z[i - B], get(i), z[i]);
      if (over) return int_overflow;
    }
  }
  return 0;
}

template <class Op>
int32_t scan_any(uint32_t A, uint32_t n, uint32_t B, int32_t* z, const uint8_t* arg, bool bits, Op op) {
  if (bits)
    return scan_rows(A, n, B, z, [arg](uint64_t i) {
      uint32_t word;
      std::memcpy(&word, arg + 4 * (i / 32), 4);
      return static_cast<int32_t>((word >> (31 - i % 32)) & 1);
    }, op);
  return scan_rows(A, n, B, z, [arg](uint64_t i) {
    int32_t v;
    std::memcpy(&v, arg + 4 * i, 4);
    return v;
  }, op);
}

}  // namespace

int32_t xscii(uint32_t A, uint32_t n, uint32_t B, uint32_t offset, uint8_t* res, const uint8_t* arg, bool bits) {
  int32_t* z = reinterpret_cast<int32_t*>(res);
  switch (_prims_scalar_dyadic_i_ii[offset / 4]) {
    case eop::plusdf:
      return scan_any(A, n, B, z, arg, bits, [](int32_t a, int32_t b, int32_t& r) { return int_step<int_op::plus>(a, b, r); });
    case eop::multfd:
      return scan_any(A, n, B, z, arg, bits, [](int32_t a, int32_t b, int32_t& r) { return int_step<int_op::times>(a, b, r); });
    case eop::maxfd:
      return scan_any(A, n, B, z, arg, bits, [](int32_t a, int32_t b, int32_t& r) { r = a > b ? a : b; return false; });
    case eop::minfd:
      return scan_any(A, n, B, z, arg, bits, [](int32_t a, int32_t b, int32_t& r) { r = a < b ? a : b; return false; });
    default:
      return -1;
  }
}

}  // namespace kova
