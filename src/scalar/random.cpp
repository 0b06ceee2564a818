// Roll and deal.
#include "scalar/random.h"

#include <bit>
#include <climits>
#include <cstdint>
#include <vector>
#include <utility>

#include "core/attention.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/flt80_convert.h"
#include "core/system_variable_store.h"
#include "core/values.h"
#include "scalar/flt80_arith.h"
#include "core/frame.h"

namespace kova {

namespace {

constexpr uint64_t modulus = 2147483647;  // 2^31 - 1
constexpr uint64_t multiplier = 16807;
// Deal draws by rejection for few values, a very large range or a tight
// workspace; otherwise it shuffles the whole range in place.
constexpr int32_t shuffle_from = 11;
constexpr int32_t shuffle_below = 3000001;
constexpr uint64_t shuffle_reserve = 1000;

// Draws between polls for attention in a long deal.
constexpr uint32_t attention_every = 1u << 16;

// The values a deal by rejection holds so far: an open-addressed set, so
// that a draw is checked in constant time however many values are held.
class held_values {
 public:
  explicit held_values(uint32_t most) : slots_(std::bit_ceil(uint64_t{most} * 2 + 2), empty), mask_(slots_.size() - 1) {}
  // False when v is held already; otherwise holds it.
  bool insert(int32_t v) {
    for (uint64_t at = hash(v) & mask_;; at = (at + 1) & mask_) {
      if (slots_[at] == v) return false;
      if (slots_[at] == empty) {
        slots_[at] = v;
        return true;
      }
    }
  }

 private:
  // Drawn values are at least ⎕IO (0 or 1), so the lowest integer marks a
  // free slot.
  static constexpr int32_t empty = INT32_MIN;
  static uint64_t hash(int32_t v) { return (uint64_t{static_cast<uint32_t>(v)} * 0x9E3779B97F4A7C15ull) >> 32; }
  std::vector<int32_t> slots_;
  uint64_t mask_;
};

// floor(n × seed ÷ 2^31): the high word of the product (2n) × seed.
uint32_t scale(uint32_t n, uint32_t seed) { return static_cast<uint32_t>((uint64_t{2} * n * seed) >> 32); }

int32_t exponent_of(const x80& x) { return (x.se & flt80_exp_mask) - flt80_bias; }
bool is_zero(const x80& x) { return (x.se & flt80_exp_mask) == 0 || x.m == 0; }

// Mask of the significand bits below the binary point of x (exponent e).
uint64_t fraction_bits(int32_t e) { return e >= 63 ? 0 : e < 0 ? ~uint64_t{0} : (~uint64_t{0} >> (e + 1)); }

// A non-negative integer as a working value.
x80 from_u64(uint64_t v) {
  if (v == 0) return {};
  const int lead = std::countl_zero(v);
  return {static_cast<uint16_t>(flt80_bias + 63 - lead), v << lead};
}

// floor(z) + origin for a non-negative working value z; additions below the
// significand's last place are dropped.
x80 floor_plus(x80 z, int32_t origin) {
  if (is_zero(z)) return from_u64(static_cast<uint64_t>(origin));
  const int32_t e = exponent_of(z);
  if (e < 0) return from_u64(static_cast<uint64_t>(origin));
  if (e >= 64) return z;
  const uint64_t v = z.m >> (63 - e);
  const uint64_t sum = v + static_cast<uint64_t>(origin);
  if (sum < v) return {static_cast<uint16_t>(flt80_bias + 64), uint64_t{1} << 63};
  return from_u64(sum);
}

}  // namespace

uint32_t getrnd(ws* w) {
  w->qrl = static_cast<uint32_t>((multiplier * w->qrl) % modulus);
  return w->qrl;
}

uint32_t dealrl(uint32_t n, ws* w) { return scale(n, getrnd(w)); }

void fast_roll(int32_t* n, ws* w) {
  if (*n < 1) domner(w);
  *n = get_qio(w) + static_cast<int32_t>(dealrl(static_cast<uint32_t>(*n), w));
}

void slow_roll(ws* w) {
  const x80 x = rdx80(w, wv::right);
  if (is_zero(x) || (x.se & flt80_sign)) domner(w);
  int32_t i;
  if (fltint(static_cast<uint32_t>(x.m >> 32), static_cast<uint32_t>(x.m), x.se, i) != 0) {
    fast_roll(&i, w);
    w->rslt.value = intflt(i);
    return;
  }
  // From 2^31 up: a whole number only, floored (it is whole already).
  const int32_t e = exponent_of(x);
  if (e < 31 || (x.m & fraction_bits(e)) != 0) domner(w);
  const uint32_t s1 = getrnd(w);
  const uint32_t s2 = getrnd(w);
  // (s2 + s1 ÷ 2^31) ÷ 2^31, exactly: a 62-bit integer over 2^62.
  const uint64_t bits = (uint64_t{s2} << 31) | s1;
  x80 fraction = from_u64(bits);
  if (bits != 0) fraction.se = static_cast<uint16_t>(fraction.se - 62);
  wrx80(w, wv::left, x);
  wrx80(w, wv::right, fraction);
  if (bits == 0) {
    wrx80(w, wv::result, from_u64(static_cast<uint64_t>(get_qio(w))));
    return;
  }
  if (fmult(w) == 0) domner(w);
  wrx80(w, wv::result, floor_plus(rdx80(w, wv::result), get_qio(w)));
}

void deal(uint8_t*, uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  if (w->left.type == ty::nested || w->right.type == ty::nested) domner(w);
  noind(flags, call, w);
  if (w->left.count != 1 || w->right.count != 1) ranker(w);
  const int32_t l = ftcint(&w->left, w);
  const int32_t r = ftcint(&w->right, w);
  if (l < 0 || r < l) domner(w);
  const int32_t io = get_qio(w);
  const uint64_t room = uint64_t{w->sp} - w->heap_top + w->garbage;
  if (l < shuffle_from || r >= shuffle_below || room <= 4 * uint64_t(r) + shuffle_reserve) {
    uint8_t* z = oprslt(l, 4, ty::integer, 0, w);
    wri32(z, l);
    uint8_t* data = z + 4;
    held_values seen(static_cast<uint32_t>(l));
    uint32_t polled = 0;
    for (int32_t held = 0; held < l;) {
      const int32_t v = io + static_cast<int32_t>(dealrl(static_cast<uint32_t>(r), w));
      if (seen.insert(v)) wri32(data + 4 * held++, v);
      if (++polled == attention_every) {
        polled = 0;
        check_attention(w);
      }
    }
    return;
  }
  // One vector of R positions, shortened at once to the L of the result;
  // the space after its new end stays the working area of the shuffle.
  uint8_t* z = oprslt(r, 4, ty::integer, 0, w);
  const uint32_t b = cursor_block(&w->rslt, w);
  wr32(w->at(b + 4), 16 + 4 * static_cast<uint32_t>(l));
  w->heap_top -= 4 * static_cast<uint32_t>(r - l);
  w->rslt_count = static_cast<uint32_t>(l);
  w->rslt.count = static_cast<uint32_t>(l);
  wri32(z, l);
  uint8_t* data = z + 4;
  for (int32_t i = 0; i < r; ++i) wri32(data + 4 * i, io + i);
  for (int32_t i = 0; i < l; ++i) {
    if (i % attention_every == attention_every - 1) check_attention(w);
    const uint32_t j = dealrl(static_cast<uint32_t>(r - i), w);
    const int32_t a = rdi32(data + 4 * i), c = rdi32(data + 4 * (i + j));
    wri32(data + 4 * i, c);
    wri32(data + 4 * (i + j), a);
  }
}

}  // namespace kova
