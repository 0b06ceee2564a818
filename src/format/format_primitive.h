// The format primitive ⍕. Monadic ⍕R is the session's display of R as a
// character array, captured through `cdisp`; dyadic L⍕R lays the numbers of
// R into fields of a width and a number of decimals (or E-format digits)
// given per column by a numeric L, or by a picture when L is text (see
// format_by_example.h).
//
// The digit engine shared by the field formats lives here as well: numbers
// become 15 significant decimal digits, rounded to a number of decimal
// places half away from zero, and are written into a right-justified field
// that overflows into ⎕FC[4].
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Structural handlers: ⍕R and L⍕R.
void fmt_monadic(uint8_t* right, uint32_t call, uint32_t flags, ws* w);
void fmt_dyadic(uint8_t* left, uint8_t* right, uint32_t call, uint32_t flags, ws* w);

// ⎕FC[i + 1] (i from 0): the element of ⎕FC when it is a character vector
// long enough (a character scalar serves for the first only), else the
// default ".,*0_¯".
uint8_t get_qfc(int i, const ws* w);

namespace fmt {

// Engine modes: numeric L⍕R, numeric L⍺R, the pictures of L⍺R and of L⍕R.
constexpr int mode_format = 0;
constexpr int mode_alpha = 1;
constexpr int mode_alpha_picture = -1;
constexpr int mode_format_picture = -2;

constexpr int max_digits = 15;

// A number as decimal digits: the value is 0.d1d2...d15 × 10^(n + 1), that
// is, d[0] stands at the power n of ten.
struct digits {
  bool negative = false;
  bool zero = false;
  int32_t n = 0;
  uint8_t d[max_digits] = {};  // 0 to 9
  // The digit at power p of ten ("0" past the fifteenth).
  uint8_t at_power(int32_t p) const {
    const int32_t i = n - p;
    return i >= 0 && i < max_digits ? d[i] : 0;
  }
};

// The 15-digit text of a double (rounded as the full-precision display
// rounds), and the exact digits of an integer.
digits float_digits(double v, ws* w);
// The same to `significant` digits (1 to 15), rounded as the session
// rounds to ⎕PP digits (an exact half rounds down).
digits float_digits(double v, int significant, ws* w);
digits integer_digits(int64_t v);

// Rounds to `places` decimal places, half away from zero. Returns true when
// the rounded magnitude is at least 1.
bool rndsub(digits& x, int32_t places);

// True when the rounded value shows nothing at `places` decimals (its first
// digit lies below the last place).
inline bool rounds_to_nothing(const digits& x, int32_t places) { return !x.zero && x.n < -places; }

// Numeric L in the left cursor: reads the width and precision pairs and
// formats the right cursor's array in `mode` (mode_format or mode_alpha);
// the result is pushed.
void width_precision(int mode, ws* w);

// A blank character result shaped as R (block rb, of rank `rank`) with its
// last axis `width` long (rank at least 1), `rows` rows of it, on the value
// stack; returns the offset of its first character.
uint32_t blank_text_result(uint32_t rank, uint32_t rb, uint32_t width, uint32_t rows, ws* w);

}  // namespace fmt

}  // namespace kova
