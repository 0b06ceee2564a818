// The numeric-literal scanner.
#include "eval/numeric_literal.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "core/errors.h"
#include "core/primitives.h"
#include "host/charset_codes.h"
#include "scalar/flt80_arith.h"

namespace kova {

using namespace numlit;

namespace {

// Blanks and tabs separate the numbers of a vector.
bool is_blank(uint8_t c) { return c == ch::blank || c == ch::tab; }

void numstb(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
uint32_t numlin(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

int peek(const uint8_t* text, uint32_t length, uint32_t i) { return i < length ? text[i] : -1; }
bool digit_at(const uint8_t* text, uint32_t length, uint32_t i) {
  int c = peek(text, length, i);
  return c >= 0 && ch::is_digit(static_cast<uint8_t>(c));
}
bool number_start(uint8_t c) { return ch::is_digit(c) || c == ch::high_minus || c == ch::dot; }
bool letter_e(int c) { return c == ch::E || c == ch::e; }

// Decimal exponent changes made digit by digit stay inside 16 bits; a text
// long enough to pass them is far out of range either way.
int16_t step(int16_t dexp, int d) {
  int32_t v = dexp + d;
  return static_cast<int16_t>(v > 32767 ? 32767 : v < -32767 ? -32767 : v);
}

bool value_only_mode(const ws* w) { return w->eval_flags & evb::value_only; }
bool count_limited(const ws* w) { return !value_only_mode(w) && !long_form(w); }

// The constant's data lie from `data` to `end`; writes count and code behind
// them (outside value-only mode) and accounts for them in the segment.
void close_constant(lex_cursor& lc, uint32_t data, uint32_t end, uint32_t count, uint8_t type,
                    ws* w) {
  wr32(w->at(count_word), count);
  wr32(w->at(data_word), data);
  *w->at(type_byte) = type;
  lc.out = end;
  if (value_only_mode(w) || count == 0) return;
  uint32_t c = put_count(end, count, w);
  *w->at(c) = type;
  lc.out = c + 1;
  lenbmp(lc, lc.out - data, w);
}

// Narrows the doubles stored so far to the type the vector needs and closes
// the constant.
void numcls(lex_cursor& lc, uint32_t data, uint32_t count, uint32_t flags, ws* w) {
  uint8_t* p = w->at(data);
  uint32_t bytes;
  uint8_t type;
  if (flags & is_float) {
    type = 9;
    bytes = 8 * count;
  } else if (flags & not_boolean) {
    type = 7;
    for (uint32_t i = 0; i < count; ++i) {
      uint64_t bits = (uint64_t{numlin(p + 8 * i)} << 32) | numlin(p + 8 * i + 4);
      double d;
      std::memcpy(&d, &bits, 8);
      numstb(p + 4 * i, static_cast<uint32_t>(static_cast<int32_t>(d)));
    }
    bytes = 4 * count;
  } else {
    type = 5;
    uint32_t words = (count + 31) / 32;
    for (uint32_t k = 0; k < words; ++k) {
      uint32_t word = 0;
      for (uint32_t b = 0; b < 32; ++b) {
        uint32_t i = 32 * k + b;
        if (i < count && p[8 * i] != 0) word |= 0x80000000u >> b;
      }
      numstb(p + 4 * k, word);
    }
    bytes = 4 * words;
  }
  close_constant(lc, data, data + bytes, count, type, w);
}

// Stores one converted number and counts it; closes the constant and raises
// the error when the count limit or the room runs out.
void numend_store(lex_cursor& lc, uint32_t data, uint32_t& count, uint32_t flags, uint32_t high,
                  uint32_t low, ws* w) {
  uint8_t* p = w->at(lc.out);
  numstb(p, high);
  numstb(p + 4, low);
  lc.out += 8;
  ++count;
  if (count >= max_count && count_limited(w)) {
    numcls(lc, data, count, flags, w);
    limit_error(lc.pos, lc.out, w);
  }
  if (!has_token_room(lc.out, w)) {
    numcls(lc, data, count, flags, w);
    if (value_only_mode(w)) xwsfll(w);
    xwsfll(lc.pos, lc.out, w);
  }
}

// The integer way: [¯]digits separated by blanks, stored directly as 32-bit
// words. Returns false, with nothing committed, when the vector needs the
// general way after all.
bool fast_scan_integer(lex_cursor& lc, scan_stop& stop, ws* w) {
  const uint8_t* text = lc.text;
  const uint32_t length = lc.length;
  const uint32_t data = lc.out;
  uint32_t p = lc.pos, out = lc.out, count = 0;
  for (;;) {
    if (!has_token_room(out, w)) return false;
    bool negative = text[p] == ch::high_minus;
    if (negative) ++p;
    if (!digit_at(text, length, p)) return false;
    uint32_t v = 0;
    while (digit_at(text, length, p)) {
      uint32_t d = text[p] - ch::digit_0;
      if (v > 214748364 || (v == 214748364 && d > (negative ? 8u : 7u))) return false;
      v = 10 * v + d;
      ++p;
    }
    numstb(w->at(out), negative ? 0u - v : v);
    out += 4;
    ++count;
    int c = peek(text, length, p);
    if (c == ch::high_minus || c == ch::dot) return false;
    if (letter_e(c) && (digit_at(text, length, p + 1) || peek(text, length, p + 1) == ch::high_minus))
      return false;
    uint32_t q = p;
    while (q < length && is_blank(text[q])) ++q;
    if (q < length && (ch::is_digit(text[q]) || text[q] == ch::high_minus)) {
      p = q;
      continue;
    }
    if (q < length && text[q] == ch::dot) return false;
    lc.pos = q;
    stop = q < length ? scan_stop{scan_status::dispatch, text[q]} : scan_stop{scan_status::end, 0};
    close_constant(lc, data, out, count, 7, w);
    return true;
  }
}

// The value of a scanned number as a double (see numend); `step` makes
// v x 10^p or v / 10^p for the entry `index` of the table of powers, false
// when the exponent leaves the working range.
template <class Step>
uint32_t convert_number(uint32_t& flags, uint64_t mantissa, int16_t dexp, uint32_t& high, Step step) {
  if (mantissa == 0) {
    high = 0;
    return 0;
  }
  uint32_t mh = static_cast<uint32_t>(mantissa >> 32), ml = static_cast<uint32_t>(mantissa);
  if (mh != 0 || (flags & out_of_range) ||
      (ml >= 0x80000000u && !(ml == 0x80000000u && (flags & negative))))
    flags |= is_float;
  if (ml > 1) flags |= not_boolean;

  const uint32_t sign = (flags & negative) ? 0x80000000u : 0;
  bool overflow;  // out of range: too large, else too small
  if (flags & out_of_range) {
    overflow = !(flags & exp_negative);
  } else {
    // Normalised: the top bit of the significand set.
    const int lead = std::countl_zero(mantissa);
    x80 v{static_cast<uint16_t>((sign >> 16) | (flt80_bias + 63 - lead)), mantissa << lead};
    int32_t left = dexp;
    bool failed = false;
    while (left != 0) {
      int32_t magnitude = left < 0 ? -left : left;
      int index = 0;
      while (_tentab[index].power > magnitude) ++index;
      x80 z;
      if (!step(v, index, left > 0, z)) {
        failed = true;
        break;
      }
      v = z;
      left += left > 0 ? -_tentab[index].power : _tentab[index].power;
    }
    int32_t de = (v.se & flt80_exp_mask) - flt80_bias + 1023;
    if (!failed && de >= 1 && de <= 2046) {
      high = sign | (static_cast<uint32_t>(de) << 20) | static_cast<uint32_t>((v.m >> 43) & 0xFFFFF);
      return static_cast<uint32_t>(v.m >> 11);
    }
    overflow = failed ? dexp > 0 : de > 2046;
  }
  if (!overflow) {
    high = 0;
    return 0;
  }
  high = sign | 0x7FEFFFFFu;
  return 0xFFFFFFFFu;
}

}  // namespace

uint32_t nummlt(uint32_t digit, uint64_t& mantissa) {
  constexpr uint64_t limit63 = (uint64_t{1} << 63) - 1;
  if (mantissa > (limit63 - digit) / 10) return 0;
  mantissa = 10 * mantissa + digit;
  return 4;
}

int16_t numefx(uint32_t exp_part, int16_t dexp, uint32_t& flags) {
  flags |= is_float;
  int32_t x = static_cast<int32_t>(exp_part);
  if (flags & exp_negative) x = -x;
  int32_t v = dexp + x;
  if (v > 32767 || v < -32768) {
    flags |= is_float | out_of_range;
    return dexp;
  }
  return static_cast<int16_t>(v);
}

uint32_t numend(uint32_t& flags, uint64_t mantissa, int16_t dexp, uint32_t& high, ws* w) {
  return convert_number(flags, mantissa, dexp, high, [w](x80 v, int index, bool multiply, x80& z) {
    wrx80(w, wv::left, v);
    wrx80(w, wv::right, _tentab[index].value);
    if (!(multiply ? fmult(w) : fdiv(w))) return false;
    z = rdx80(w, wv::result);
    return true;
  });
}

// 10^power for the divisors of the table, with the reciprocal that lets a
// division by it be done by multiplication: floor((2^128 - 1) / m) - 2^64
// of the significand m (whose top bit is set).
namespace {
struct power_divisor {
  uint64_t reciprocal;
  bool even;  // the significand's low bit is clear (so m = 2 x (m >> 1))
};
const auto power_divisors = [] {
  struct table {
    power_divisor d[8];
  } t{};
  for (int i = 0; i < 8; ++i) {
    const uint64_t m = _tentab[i].value.m;
    const unsigned __int128 all = ~static_cast<unsigned __int128>(0);
    t.d[i] = {static_cast<uint64_t>(all / m - (static_cast<unsigned __int128>(1) << 64)), (m & 1) == 0};
  }
  return t;
}();

// floor(u1 x 2^64 / d) for a normalised d (top bit set) and u1 < d, from
// the reciprocal v of d (the two-word-by-one division with a precomputed
// inverse).
uint64_t divide_by_reciprocal(uint64_t u1, uint64_t d, uint64_t v) {
  const unsigned __int128 q = static_cast<unsigned __int128>(v) * u1 + (static_cast<unsigned __int128>(u1 + 1) << 64);
  uint64_t q1 = static_cast<uint64_t>(q >> 64);
  const uint64_t q0 = static_cast<uint64_t>(q);
  uint64_t r = 0 - q1 * d;  // u0 is 0
  if (r > q0) {
    --q1;
    r += d;
  }
  if (r >= d) {
    ++q1;
    r -= d;
  }
  return q1;
}
}  // namespace

namespace {
inline bool divide_by_power(x80 l, int index, x80& z) {
  const x80 r = _tentab[index].value;
  const power_divisor& p = power_divisors.d[index];
  if (!p.even) return x80_div(l, r, z);
  if (l.m == 0) {
    z = {};
    return true;
  }
  // x80_div's quotient floor((l.m >> 1) x 2^63 / (r.m >> 1)) is
  // floor((l.m >> 1) x 2^64 / r.m) for an even r.m.
  uint64_t q = divide_by_reciprocal(l.m >> 1, r.m, p.reciprocal);
  int32_t e = ((l.se & flt80_exp_mask) == 0 ? 0 : (l.se & flt80_exp_mask) - flt80_bias) -
              ((r.se & flt80_exp_mask) - flt80_bias);
  if (!(q >> 63)) {
    q <<= 1;
    e -= 1;
  }
  if (q == 0) {
    z = {};
    return true;
  }
  const int32_t biased = e + flt80_bias;
  if (e < -32768 || e > 32767 || biased < 1 || biased > 32767) return false;
  z = {static_cast<uint16_t>(((l.se ^ r.se) & flt80_sign) | biased), q};
  return true;
}
}  // namespace

bool x80_div_by_power(x80 l, int index, x80& z) { return divide_by_power(l, index, z); }

namespace {
constexpr double exact_powers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The conversion's bits for a mantissa below 2^53 and a decimal exponent
// of at most 22 either way, where they can be had from the hardware. The
// conversion truncates at every step and never lands above the exact
// value q = mantissa x 10^dexp; its steps (at most four, each off by less
// than 2^-61 of its value) leave it less than 2^-58 of q below q. So its
// bits are those of q truncated to a double unless q lies within 2^-58 of
// its value above a double. The double nearest q and the exact remainder
// beside it (one fused multiply-add) give the truncated double and how far
// above it q lies; when that is less than a sixteenth of a unit (2^-57 of
// the value or more), the answer is false and the conversion decides.
bool truncated_double(uint64_t mantissa, int32_t dexp, uint64_t& bits) {
  const double x = static_cast<double>(mantissa);
  const double p = exact_powers[dexp < 0 ? -dexp : dexp];
  double d, r;  // q - d is r / p for a quotient, r for a product
  if (dexp < 0) {
    d = x / p;
    r = std::fma(-d, p, x);
  } else {
    d = x * p;
    r = std::fma(x, p, -d);
  }
  std::memcpy(&bits, &d, 8);
  if (r < 0) {
    // d lies above q, by at most half a unit: the double below it is q's
    // truncation, at least half a unit under q.
    --bits;
    return true;
  }
  if (r == 0) return true;  // exact: so is every step of the conversion
  uint64_t up_bits = bits + 1;
  double up;
  std::memcpy(&up, &up_bits, 8);
  const double unit = up - d;  // a power of two: the products below are exact
  return dexp < 0 ? 16 * r >= unit * p : 16 * r >= unit;
}
}  // namespace

uint32_t numend_direct(uint32_t& flags, uint64_t mantissa, int16_t dexp, uint32_t& high) {
  if (mantissa != 0 && mantissa < (uint64_t{1} << 53) && dexp >= -22 && dexp <= 22 && !(flags & out_of_range)) {
    uint64_t bits;
    if (truncated_double(mantissa, dexp, bits)) {
      // The flags as the conversion sets them.
      const uint32_t ml = static_cast<uint32_t>(mantissa);
      if ((mantissa >> 32) != 0 || (ml >= 0x80000000u && !(ml == 0x80000000u && (flags & negative))))
        flags |= is_float;
      if (ml > 1) flags |= not_boolean;
      if (flags & negative) bits |= uint64_t{1} << 63;
      high = static_cast<uint32_t>(bits >> 32);
      return static_cast<uint32_t>(bits);
    }
  }
  return convert_number(flags, mantissa, dexp, high, [](x80 v, int index, bool multiply, x80& z) {
    return multiply ? x80_mult(v, _tentab[index].value, z) : divide_by_power(v, index, z);
  });
}

namespace {
// When the eight characters at `t` are all digits: mantissa x 10^8 plus
// their value, true. Else false and nothing changed.
inline bool eight_digits(const uint8_t* t, uint64_t& mantissa) {
  uint64_t x;
  std::memcpy(&x, t, 8);
  if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
  constexpr uint64_t ones = 0x0101010101010101u;
  // Each byte at least '0' and at most '9': no borrow below 48, no carry past 57.
  if ((((x - 48 * ones) | (x + 70 * ones)) & (0x80 * ones)) != 0) return false;
  uint64_t v = x - 48 * ones;
  v = v * 10 + (v >> 8);  // pairs of digits in the even bytes
  v = (((v & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
       (((v >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >> 32;
  mantissa = mantissa * 100000000u + v;
  return true;
}
}  // namespace

bool scan_plain_number(const uint8_t* text, uint32_t length, uint32_t& pos, uint32_t& flags, uint32_t& high,
                       uint32_t& low) {
  uint32_t p = pos;
  uint32_t f = (flags & vector_bits) | in_progress;
  if (p < length && text[p] == ch::high_minus) {
    f |= negative | not_boolean;
    ++p;
  }
  uint64_t mantissa = 0;
  int32_t dexp = 0, significant = 0;
  // Zeros before the first other digit count for nothing (in the fraction
  // they move the point); every digit after it is a digit of the mantissa.
  const uint32_t first = p;
  while (p < length && text[p] == ch::digit_0) ++p;
  uint32_t d;
  while (significant <= 10 && p + 8 <= length && eight_digits(text + p, mantissa)) {
    significant += 8;
    p += 8;
  }
  while (p < length && (d = static_cast<uint32_t>(text[p]) - ch::digit_0) <= 9) {
    mantissa = 10 * mantissa + d;
    ++significant;
    ++p;
  }
  bool any = p > first;
  if (p < length && text[p] == ch::dot) {
    f |= point_seen | is_float;
    const uint32_t after = ++p;
    if (significant == 0)
      while (p < length && text[p] == ch::digit_0) {
        --dexp;
        ++p;
      }
    while (significant <= 10 && p + 8 <= length && eight_digits(text + p, mantissa)) {
      significant += 8;
      dexp -= 8;
      p += 8;
    }
    while (p < length && (d = static_cast<uint32_t>(text[p]) - ch::digit_0) <= 9) {
      mantissa = 10 * mantissa + d;
      ++significant;
      --dexp;
      ++p;
    }
    any = any || p > after;
  }
  // Beyond 18 digits the mantissa may not hold them all.
  if (!any || significant > 18 || dexp < -1000) return false;
  if (significant) f |= nonzero_seen;
  f |= digit_seen;
  if (p < length && letter_e(text[p])) {
    uint32_t q = p + 1;
    if (q < length && text[q] == ch::high_minus) {
      f |= exp_negative;
      ++q;
    }
    const uint32_t digits = q;
    uint32_t x = 0;
    while (q < length && ch::is_digit(text[q])) {
      x = 10 * x + (text[q] - ch::digit_0);
      if (x > 399) return false;
      ++q;
    }
    if (q == digits) return false;
    f |= is_float;
    dexp += (f & exp_negative) ? -static_cast<int32_t>(x) : static_cast<int32_t>(x);
    p = q;
  }
  if (p < length) {
    const uint8_t c = text[p];
    if (ch::is_digit(c) || c == ch::high_minus || c == ch::dot || letter_e(c)) return false;
  }
  pos = p;
  high = low = 0;
  low = numend_direct(f, mantissa, static_cast<int16_t>(dexp), high);
  flags = f;
  return true;
}

int scan_one_number(const uint8_t* text, uint32_t length, uint32_t& pos, uint32_t& flags,
                    uint32_t& high, uint32_t& low, ws* w) {
  flags &= vector_bits;
  uint64_t mantissa = 0;
  int16_t dexp = 0;
  bool exponent_read = false;
  int c;
  for (;;) {
    c = peek(text, length, pos);
    if (c < 0) break;
    if (c == ch::high_minus) {
      if (!(flags & in_progress) &&
          (digit_at(text, length, pos + 1) ||
           (peek(text, length, pos + 1) == ch::dot && digit_at(text, length, pos + 2)))) {
        flags |= negative | in_progress | not_boolean;
        ++pos;
        continue;
      }
      flags |= stray;
      break;
    }
    if (c == ch::dot) {
      if (!(flags & point_seen) && !exponent_read &&
          ((flags & digit_seen) || digit_at(text, length, pos + 1))) {
        flags |= point_seen | in_progress | is_float;
        ++pos;
        continue;
      }
      flags |= stray;
      break;
    }
    if (letter_e(c)) {
      bool minus = peek(text, length, pos + 1) == ch::high_minus;
      if ((flags & digit_seen) && !exponent_read && digit_at(text, length, pos + 1 + minus)) {
        pos += 1 + minus;
        if (minus) flags |= exp_negative;
        uint32_t x = 0;
        while (digit_at(text, length, pos)) {
          if (!(flags & out_of_range)) {
            x = 10 * x + (text[pos] - ch::digit_0);
            if (x > 399) flags |= out_of_range;
          }
          ++pos;
        }
        dexp = numefx(x, dexp, flags);
        exponent_read = true;
        continue;
      }
      break;  // a letter that starts no exponent ends the number
    }
    if (ch::is_digit(static_cast<uint8_t>(c))) {
      flags |= in_progress | digit_seen;
      uint32_t d = static_cast<uint32_t>(c) - ch::digit_0;
      if (d == 0 && !(flags & nonzero_seen)) {
        if (flags & point_seen) dexp = step(dexp, -1);
      } else {
        flags |= nonzero_seen;
        if (nummlt(d, mantissa)) {
          if (flags & point_seen) dexp = step(dexp, -1);
        } else if (!(flags & point_seen)) {
          dexp = step(dexp, 1);
        }
      }
      ++pos;
      continue;
    }
    break;
  }
  high = low = 0;
  if (flags & in_progress) low = numend(flags, mantissa, dexp, high, w);
  return c;
}

int pre_scan_numeric(const uint8_t* text, uint32_t length) {
  int type = ty::boolean;
  bool start = true, nonzero = false;
  for (uint32_t i = 0; i < length; ++i) {
    uint8_t c = text[i];
    if (is_blank(c)) {
      start = true;
      nonzero = false;
      continue;
    }
    if (c == ch::high_minus) {
      if (!start) return ty::floating;
      type = ty::integer;
      start = false;
      continue;
    }
    if (c == ch::dot) return ty::floating;
    if (ch::is_digit(c)) {
      uint32_t d = c - ch::digit_0;
      if (d >= 2 || (nonzero && d <= 1)) type = ty::integer;
      if (d != 0) nonzero = true;
      start = false;
      continue;
    }
    if (letter_e(c) && i > 0 && ch::is_digit(text[i - 1]) &&
        (digit_at(text, length, i + 1) || peek(text, length, i + 1) == ch::high_minus))
      return ty::floating;
    break;
  }
  return type;
}

scan_stop do_numeric_scan(lex_cursor& lc, ws* w) {
  const uint32_t start = lc.pos;
  const uint32_t data = lc.out;
  wr32(w->at(count_word), 0);
  wr32(w->at(data_word), data);
  *w->at(type_byte) = 5;
  if (!has_token_room(data, w)) {
    if (value_only_mode(w)) xwsfll(w);
    xwsfll(lc.pos, data, w);
  }

  if (pre_scan_numeric(lc.text + start, lc.length - start) == ty::integer) {
    scan_stop stop{};
    if (fast_scan_integer(lc, stop, w)) return stop;
    lc.pos = start;
    lc.out = data;
  }

  uint32_t flags = 0, count = 0;
  for (;;) {
    uint32_t high, low;
    int c = scan_one_number(lc.text, lc.length, lc.pos, flags, high, low, w);
    if (flags & in_progress) numend_store(lc, data, count, flags, high, low, w);
    if (flags & stray) {
      numcls(lc, data, count, flags, w);
      return {scan_status::token, static_cast<uint8_t>(c)};
    }
    if (c >= 0 && is_blank(static_cast<uint8_t>(c))) {
      while (lc.pos < lc.length && is_blank(lc.text[lc.pos])) ++lc.pos;
      if (lc.pos < lc.length && number_start(lc.text[lc.pos])) continue;
    }
    numcls(lc, data, count, flags, w);
    if (lc.pos >= lc.length) return {scan_status::end, 0};
    return {scan_status::dispatch, lc.text[lc.pos]};
  }
}

}  // namespace kova
