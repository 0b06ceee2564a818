// Conversions between the extended working value and integers or doubles.
//
// An extended value is handled here as its three words: the sign-and-exponent
// word (sign in bit 15, exponent biased by 16383, 0 for the value zero) and
// the 64-bit significand with its leading one in bit 63, as high and low word.
#pragma once

#include <cstdint>

namespace kova {

// Extended to integer. Returns 4 and stores the integer when the value is a
// whole number that fits a signed 32-bit word, allowing a difference of about
// 2^(b-44) (b the binary exponent); magnitudes below 2^-46 give 0. Returns 0
// otherwise (the integer is then not stored).
uint32_t fltint(uint32_t hi, uint32_t lo, uint16_t se, int32_t& i);

// IEEE double (given as its high and low words) to extended, in place: the
// words become the significand, and the sign-and-exponent word is returned.
// Both zeros give 0, 0, 0; a subnormal is normalised by its true value.
uint16_t fltdbl(uint32_t& hi, uint32_t& lo);

}  // namespace kova
