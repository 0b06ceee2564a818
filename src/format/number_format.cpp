// Numbers for display.
#include "format/number_format.h"

#include <charconv>
#include <cstring>

#include "core/errors.h"
#include "host/charset_codes.h"
#include "core/flt80_convert.h"
#include "core/system_variable_store.h"
#include "scalar/flt80_arith.h"

namespace kova {

const uint32_t _tentab_int[9] = {10,      100,      1000,      10000,     100000,
                                 1000000, 10000000, 100000000, 1000000000};

namespace {

constexpr int max_digits = 20;  // of a 64-bit integer

uint8_t* buffer(ws* w) { return w->at(numbuf::text); }
void set_count(ws* w, uint32_t n) { wr16(w->at(numbuf::count), static_cast<uint16_t>(n)); }

uint8_t digit_char(uint32_t d) { return static_cast<uint8_t>(ch::digit_0 + d); }

// Writes the decimal text of n at p; returns the address after it.
uint8_t* put_int(int32_t n, uint8_t* p) {
  uint32_t m = static_cast<uint32_t>(n);
  if (n < 0) {
    *p++ = ch::high_minus;
    m = 0u - m;
  }
  int digits = 1;
  while (digits < 10 && m >= _tentab_int[digits - 1]) ++digits;
  for (int i = digits - 1; i >= 0; --i) {
    p[i] = digit_char(m % 10);
    m /= 10;
  }
  return p + digits;
}

// Writes the digits of a non-negative exponent; returns the address after it.
uint8_t* put_unsigned(uint32_t m, uint8_t* p) {
  uint8_t tmp[10];
  int n = 0;
  do {
    tmp[n++] = digit_char(m % 10);
    m /= 10;
  } while (m != 0);
  while (n > 0) *p++ = tmp[--n];
  return p;
}

int32_t unbiased(x80 v) { return (v.se & flt80_exp_mask) - flt80_bias; }

// The precision: 15 digits while full precision is asked for, else ⎕PP. A
// value outside 1..15 (a damaged workspace) is brought into that range.
int precision(const ws* w) {
  if (w->state & st::full_precision) return 15;
  int p = get_qpp(w);
  return p < 1 ? 1 : p > 15 ? 15 : p;
}

// One scaling step: value x 10^p or value / 10^p through the working values.
x80 scale(x80 v, const tentab_entry& t, bool multiply, ws* w) {
  wrx80(w, wv::left, v);
  wrx80(w, wv::right, t.value);
  if (!(multiply ? fmult(w) : fdiv(w))) sup_syser("aplflex", 0, w);
  return rdx80(w, wv::result);
}


// The exponent written after the E by `put_digits`, 0 for the fixed form.
int32_t exponent_of(int32_t k, int16_t force_e, int P) {
  if (force_e) return k - 1;
  return (k > -4 && k <= P) ? 0 : k - 1;
}

// Writes the P digits d of the value 0.d1d2...dP x 10^k (after its sign) in
// the fixed form when it is short enough, else in the exponential form,
// dropping the zeros at the end (all P digits with force_e).
uint8_t* put_digits(const uint8_t* d, int P, int32_t k, int16_t force_e, uint8_t* p) {
  int last = P - 1;  // last non-zero kept digit
  while (last > 0 && d[last] == 0) --last;

  auto exponent = [&](int32_t e) {
    *p++ = ch::E;
    if (e < 0) *p++ = ch::high_minus;
    p = put_unsigned(static_cast<uint32_t>(e < 0 ? -e : e), p);
  };

  if (force_e) {
    *p++ = digit_char(d[0]);
    if (P > 1) {
      *p++ = ch::dot;
      for (int i = 1; i < P; ++i) *p++ = digit_char(d[i]);
    }
    exponent(k - 1);
    return p;
  }
  if (k > -4 && k <= P) {
    if (k <= 0) {
      *p++ = digit_char(0);
      *p++ = ch::dot;
      for (int i = 0; i < -k; ++i) *p++ = digit_char(0);
      for (int i = 0; i <= last; ++i) *p++ = digit_char(d[i]);
    } else {
      for (int i = 0; i < k; ++i) *p++ = digit_char(d[i]);
      if (last >= k) {
        *p++ = ch::dot;
        for (int i = k; i <= last; ++i) *p++ = digit_char(d[i]);
      }
    }
    return p;
  }
  *p++ = digit_char(d[0]);
  if (last >= 1) {
    *p++ = ch::dot;
    for (int i = 1; i <= last; ++i) *p++ = digit_char(d[i]);
  }
  exponent(k - 1);
  return p;
}

// The P digits and the decimal exponent k (the value is 0.d1d2...dP x 10^k)
// of a normal double, from its exact decimal expansion, when that lies
// clearly away from the point where rounding to P digits changes. There the
// scaling of `fmtfls`, whose working precision is 64 bits, finds the same
// digits; near it (about 2 numbers in 100) false, and the caller scales.
bool quick_digits(double v, int P, uint8_t* d, int32_t& k) {
  constexpr int shown = 21;  // significant digits of the expansion looked at
  char text[40];
  const auto r = std::to_chars(text, text + sizeof text, v < 0 ? -v : v, std::chars_format::scientific, shown - 1);
  if (r.ec != std::errc() || P < 1 || P > 15) return false;
  uint8_t g[shown];
  g[0] = static_cast<uint8_t>(text[0] - '0');
  for (int i = 1; i < shown; ++i) g[i] = static_cast<uint8_t>(text[i + 1] - '0');
  const char* e = text + shown + 2;  // after "d.dddd...e"
  int32_t exponent = 0;
  const bool negative = *e == '-';
  for (++e; e < r.ptr; ++e) exponent = exponent * 10 + (*e - '0');
  if (negative) exponent = -exponent;
  // The digits after the P kept, against one half of the P-th digit.
  unsigned __int128 rest = 0, half = 5;  // up to 21 digits
  for (int i = P; i < shown; ++i) rest = rest * 10 + g[i];
  for (int i = P + 1; i < shown; ++i) half *= 10;
  constexpr unsigned margin = 10000;  // in units of the last digit looked at
  if (rest + margin >= half && rest <= half + margin) return false;
  for (int i = 0; i < P; ++i) d[i] = g[i];
  k = exponent + 1;
  if (rest > half) {
    int i = P - 1;
    while (i >= 0 && d[i] == 9) d[i--] = 0;
    if (i >= 0) {
      ++d[i];
    } else {
      d[0] = 1;
      ++k;
    }
  }
  return true;
}

// 5^s for s = 0 to 32: at most 75 bits.
constexpr auto powers_of_five = [] {
  struct table {
    unsigned __int128 p[33];
  } t{};
  t.p[0] = 1;
  for (int i = 1; i < 33; ++i) t.p[i] = t.p[i - 1] * 5;
  return t;
}();

constexpr uint64_t powers_of_ten[16] = {1,          10,          100,          1000,          10000,
                                        100000,     1000000,     10000000,     100000000,     1000000000,
                                        10000000000, 100000000000, 1000000000000, 10000000000000,
                                        100000000000000, 1000000000000000};

// The same digits as `quick_digits`, from exact integer arithmetic instead
// of a long expansion: the magnitude times 10^s (0 <= s <= 32) is m x 5^s
// shifted, so its P leading digits and the fraction after them are exact.
// Taken only where the fraction lies farther than 1/64 of the last digit
// from one half, which is wider than the margin `quick_digits` keeps (so it
// takes a subset of what that one takes, with the same rounding); anywhere
// else false and the caller goes on to `quick_digits`.
bool exact_digits(double v, int P, uint8_t* d, int32_t& k) {
  if (P < 1 || P > 15) return false;
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  const int ex = static_cast<int>((bits >> 52) & 0x7FF);
  if (ex == 0 || ex == 0x7FF) return false;
  const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  const int q = ex - 1075;  // the magnitude is m x 2^q
  // floor(log10 of the magnitude), or one less.
  int E = ((ex - 1023) * 78913) >> 18;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int s = P - 1 - E;
    if (s < 0 || s > 32) return false;
    const unsigned __int128 X = powers_of_five.p[s] * m;  // below 2^128
    const int t = q + s;                                  // the magnitude x 10^s is X x 2^t
    uint64_t D;
    unsigned __int128 fraction = 0, one = 0;
    if (t >= 0) {
      if (t > 60 || (X >> (64 - t)) != 0) return false;
      const unsigned __int128 T = X << t;
      if (T >> 64) return false;
      D = static_cast<uint64_t>(T);
    } else {
      const int sh = -t;
      if (sh > 127) return false;
      one = static_cast<unsigned __int128>(1) << sh;
      const unsigned __int128 whole = X >> sh;
      if (whole >> 64) return false;
      D = static_cast<uint64_t>(whole);
      fraction = X & (one - 1);
    }
    if (D >= powers_of_ten[P]) {
      ++E;
      continue;
    }
    if (D < powers_of_ten[P - 1]) {
      --E;
      continue;
    }
    bool up = false;
    if (t < 0) {
      const unsigned __int128 half = one >> 1;
      const unsigned __int128 off = fraction >= half ? fraction - half : half - fraction;
      // 1/64 of the digit is wider than 1/99; below 64 parts the fraction
      // is at least one part away from a half, which is wider still.
      if (off <= (one >> 6)) return false;
      up = fraction > half;
    }
    k = E + 1;
    if (up && ++D == powers_of_ten[P]) {
      D = powers_of_ten[P - 1];
      ++k;
    }
    for (int i = P - 1; i >= 0; --i) {
      d[i] = static_cast<uint8_t>(D % 10);
      D /= 10;
    }
    return true;
  }
  return false;
}

}  // namespace

void fmtint(int32_t n, ws* w) {
  uint8_t* end = put_int(n, buffer(w));
  *end = ch::blank;
  set_count(w, static_cast<uint32_t>(end - buffer(w)));
}

uint32_t fmtbin(uint32_t word, ws* w) {
  uint8_t* p = buffer(w);
  p[0] = digit_char(word >> 31);
  p[1] = ch::blank;
  set_count(w, 1);
  return word << 1;
}

namespace {

// The text of a normal double that is not shown as an integer, written at
// `out` from the digits of its decimal expansion; false, with nothing
// written, for any other double and for the few near a rounding point,
// which take the long way. `exponent` is what `fmtflt` returns.
bool quick_float_text(uint32_t& low, uint32_t& high, int16_t force_e, uint8_t* out, uint8_t*& end,
                      uint16_t& exponent, uint16_t& se, ws* w) {
  if ((high & 0x7FF00000u) == 0x7FF00000u) {  // infinity or NaN
    high = (high & 0x80000000u) | 0x7FEFFFFFu;
    low = 0xFFFFFFFFu;
  }
  const uint64_t bits = uint64_t{high} << 32 | low;
  const bool normal = ((high >> 20) & 0x7FF) != 0;
  se = fltdbl(high, low);
  int32_t as_int;
  if (!normal || (!force_e && fltint(high, low, se, as_int) == 4 && as_int != 0)) return false;
  double v;
  std::memcpy(&v, &bits, sizeof v);
  uint8_t d[max_digits];
  int32_t k = 0;
  const int P = precision(w);
  if (!exact_digits(v, P, d, k) && !quick_digits(v, P, d, k)) return false;
  uint8_t* p = out;
  if (v < 0) *p++ = ch::high_minus;
  end = put_digits(d, P, k, force_e, p);
  exponent = static_cast<uint16_t>(exponent_of(k, force_e, P));
  return true;
}

}  // namespace

uint16_t fmtflt(uint32_t low, uint32_t high, int16_t force_e, ws* w) {
  uint8_t* const start = buffer(w);
  uint8_t* end;
  uint16_t exponent, se;
  if (quick_float_text(low, high, force_e, start, end, exponent, se, w)) {
    *end = ch::blank;
    set_count(w, static_cast<uint32_t>(end - start));
    return exponent;
  }
  return fmtfls(se, high, low, force_e, w);
}

uint8_t* fmtflt_to(uint32_t low, uint32_t high, uint8_t* out, ws* w) {
  uint8_t* end;
  uint16_t exponent, se;
  if (quick_float_text(low, high, 0, out, end, exponent, se, w)) return end;
  fmtfls(se, high, low, 0, w);
  const uint16_t n = rd16(w->at(numbuf::count));
  std::memcpy(out, buffer(w), n);
  return out + n;
}

uint16_t fmtfls(uint16_t se, uint32_t hi, uint32_t lo, int16_t force_e, ws* w) {
  set_count(w, 0);
  const int P = precision(w);
  uint8_t* const start = buffer(w);
  uint8_t* p = start;
  auto finish = [&](uint16_t result) {
    *p = ch::blank;
    set_count(w, static_cast<uint32_t>(p - start));
    return result;
  };

  if (hi == 0) {
    *p++ = digit_char(0);
    if (force_e) {
      if (P > 1) {
        *p++ = ch::dot;
        for (int i = 1; i < P; ++i) *p++ = digit_char(0);
      }
      *p++ = ch::E;
      *p++ = digit_char(0);
    }
    return finish(0);
  }

  int32_t as_int;
  if (!force_e && fltint(hi, lo, se, as_int) == 4 && as_int != 0) {
    fmtint(as_int, w);
    return 0;
  }

  if (se & flt80_sign) *p++ = ch::high_minus;

  // Scale the magnitude into 2^57 <= value < 2^64, counting the decimal
  // exponent X taken out.
  x80 v{static_cast<uint16_t>(se & flt80_exp_mask), (uint64_t{hi} << 32) | lo};
  int32_t X = 0;
  int32_t b = unbiased(v);
  while (b < 57) {
    const tentab_entry* t = _tentab;
    while (t->power != 1 && unbiased(t->value) >= 63 - b) ++t;
    v = scale(v, *t, true, w);
    X -= t->power;
    b = unbiased(v);
  }
  while (b >= 64) {
    const tentab_entry* t = _tentab;
    while (t->power != 1 && unbiased(t->value) >= b - 63) ++t;
    v = scale(v, *t, false, w);
    X += t->power;
    b = unbiased(v);
  }

  // The integer part, 18 to 20 decimal digits.
  uint64_t N = v.m >> (63 - b);
  uint8_t d[max_digits];
  int D = 0;
  {
    uint8_t rev[max_digits];
    do {
      rev[D++] = static_cast<uint8_t>(N % 10);
      N /= 10;
    } while (N != 0);
    for (int i = 0; i < D; ++i) d[i] = rev[D - 1 - i];
  }

  // Round to P digits; a 5 followed only by zeros rounds down.
  bool up = d[P] > 5;
  if (d[P] == 5)
    for (int i = P + 1; i < D && !up; ++i) up = d[i] != 0;
  if (up) {
    int i = P - 1;
    while (i >= 0 && d[i] == 9) d[i--] = 0;
    if (i >= 0) {
      ++d[i];
    } else {
      d[0] = 1;
      ++X;
    }
  }
  const int32_t k = X + D;  // the value is 0.d1d2...dP x 10^k
  p = put_digits(d, P, k, force_e, p);
  return finish(static_cast<uint16_t>(exponent_of(k, force_e, P)));
}

}  // namespace kova
