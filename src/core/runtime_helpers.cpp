// Runtime helpers: bit fields, 64-bit multiply and divide, test-and-set, traps.
#include "core/runtime_helpers.h"

#include <bit>
#include <cstdio>

#include "core/errors.h"

namespace kova {

namespace {

// The bytes a memory bit field touches: `first` is the byte that holds its
// first bit, `lead` the number of bits of that byte before it (0..7), `width`
// the field's width (1..32) and `count` the number of bytes (1..5).
struct field_span {
  std::ptrdiff_t first;
  uint32_t lead;
  uint32_t width;
  uint32_t count;
};

uint32_t field_width(uint32_t width) {
  uint32_t w = width % 32;
  return w == 0 ? 32 : w;
}

field_span span_of(int32_t offset, uint32_t width) {
  field_span s;
  // Floor division: offset -1 is bit 0 of the byte before the base.
  int64_t k = offset;
  int64_t byte = k >= 0 ? k / 8 : -((-k + 7) / 8);
  s.first = static_cast<std::ptrdiff_t>(byte);
  s.lead = static_cast<uint32_t>(k - byte * 8);
  s.width = field_width(width);
  s.count = (s.lead + s.width + 7) / 8;
  return s;
}

uint32_t low_mask(uint32_t width) { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1; }

// The touched bytes, most significant first, in the low bits of a 64-bit value.
uint64_t gather(const uint8_t* base, const field_span& s) {
  uint64_t v = 0;
  for (uint32_t i = 0; i < s.count; ++i) v = (v << 8) | base[s.first + i];
  return v;
}

uint32_t field_shift(const field_span& s) { return s.count * 8 - s.lead - s.width; }

uint32_t read_field(const uint8_t* base, const field_span& s) {
  return static_cast<uint32_t>(gather(base, s) >> field_shift(s)) & low_mask(s.width);
}

// Replace the field's bits by the low bits of value, leaving the other bits
// of the touched bytes as they were.
void write_field(uint8_t* base, const field_span& s, uint32_t value) {
  uint32_t shift = field_shift(s);
  uint64_t mask = uint64_t{low_mask(s.width)} << shift;
  uint64_t v = (gather(base, s) & ~mask) | ((uint64_t{value} << shift) & mask);
  for (uint32_t i = s.count; i-- > 0;) {
    base[s.first + i] = static_cast<uint8_t>(v);
    v >>= 8;
  }
}

int32_t condition(uint32_t value, uint32_t width) {
  if (value & (1u << (width - 1))) return -1;
  return value != 0 ? 1 : 0;
}

// offset + n without signed overflow.
int32_t add_offset(int32_t offset, uint32_t n) {
  return static_cast<int32_t>(static_cast<uint32_t>(offset) + n);
}

// Index of the first 1 bit of a non-zero field of the given width.
uint32_t first_one(uint32_t value, uint32_t width) {
  return static_cast<uint32_t>(std::countl_zero(value)) - (32 - width);
}

// The failed-assertion line, then the system error: the workspace is
// cleared and the session goes on.
[[noreturn]] void trap(int line, const char* message, ws* w) {
  std::fprintf(stderr, "c_src/tmk68k.c:%d: failed assertion `\"%s\" == NULL'\n", line, message);
  std::fflush(stderr);
  sup_syser("tmk68k", line, w);
}

}  // namespace

uint32_t _tmk_bfextu(const uint8_t* base, int32_t offset, uint32_t width) {
  return read_field(base, span_of(offset, width));
}

int32_t _tmk_bfexts(const uint8_t* base, int32_t offset, uint32_t width) {
  field_span s = span_of(offset, width);
  uint32_t v = read_field(base, s);
  if (s.width < 32 && (v & (1u << (s.width - 1)))) v |= ~low_mask(s.width);
  return static_cast<int32_t>(v);
}

int32_t _tmk_bfins(uint8_t* base, int32_t offset, uint32_t width, bool flags, uint32_t value) {
  field_span s = span_of(offset, width);
  write_field(base, s, value);
  return flags ? condition(value & low_mask(s.width), s.width) : 0;
}

int32_t _tmk_bftst(const uint8_t* base, int32_t offset, uint32_t width) {
  field_span s = span_of(offset, width);
  return condition(read_field(base, s), s.width);
}

int32_t _tmk_bfchg(uint8_t* base, int32_t offset, uint32_t width, bool flags) {
  field_span s = span_of(offset, width);
  uint32_t old = read_field(base, s);
  write_field(base, s, ~old);
  return flags ? condition(old, s.width) : 0;
}

int32_t _tmk_bfclr(uint8_t* base, int32_t offset, uint32_t width, bool flags) {
  field_span s = span_of(offset, width);
  uint32_t old = read_field(base, s);
  write_field(base, s, 0);
  return flags ? condition(old, s.width) : 0;
}

int32_t _tmk_bfset(uint8_t* base, int32_t offset, uint32_t width, bool flags) {
  field_span s = span_of(offset, width);
  uint32_t old = read_field(base, s);
  write_field(base, s, 0xFFFFFFFFu);
  return flags ? condition(old, s.width) : 0;
}

int32_t _tmk_bfffo(const uint8_t* base, int32_t offset, uint32_t width) {
  field_span s = span_of(offset, width);
  uint32_t v = read_field(base, s);
  return add_offset(offset, v == 0 ? s.width % 32 : first_one(v, s.width));
}

int32_t _tmk_bfffo_reg(uint32_t value, int32_t offset, uint32_t width) {
  uint32_t w = field_width(width);
  // Turn the word so that the field starts at its most significant bit.
  uint32_t turned = std::rotl(value, static_cast<int>(static_cast<uint32_t>(offset) % 32));
  uint32_t v = w == 32 ? turned : turned >> (32 - w);
  return add_offset(offset, v == 0 ? w : first_one(v, w));
}

int32_t _tmk_tas(uint8_t* byte, int32_t* zero, int32_t* second) {
  uint8_t old = *byte;
  *byte = static_cast<uint8_t>(old | 0x80);
  int32_t clear = (old & 0x80) ? 0 : 1;
  if (zero) *zero = old == 0 ? 1 : 0;
  if (second) *second = clear;
  return clear;
}

uint32_t _tmk_muls_64(int32_t a, int32_t b, int32_t* high) {
  int64_t p = int64_t{a} * int64_t{b};
  *high = static_cast<int32_t>(p >> 32);
  return static_cast<uint32_t>(p);
}

uint32_t _tmk_mulu_64(uint32_t a, uint32_t b, uint32_t* high) {
  uint64_t p = uint64_t{a} * uint64_t{b};
  *high = static_cast<uint32_t>(p >> 32);
  return static_cast<uint32_t>(p);
}

uint32_t _tmk_divs_64(int32_t divisor, int32_t dividend_high, uint32_t dividend_low,
                      int32_t* remainder, int32_t* quotient_high, ws* w) {
  if (divisor == 0) _tmk_divide_by_zero_trap(w);
  uint64_t bits = (uint64_t{static_cast<uint32_t>(dividend_high)} << 32) | dividend_low;
  int64_t q;
  int32_t r;
  if (divisor == -1) {
    // Negation in unsigned arithmetic: -2^63 stays -2^63 instead of overflowing.
    q = static_cast<int64_t>(0 - bits);
    r = 0;
  } else {
    int64_t n = static_cast<int64_t>(bits);
    q = n / divisor;
    r = static_cast<int32_t>(n % divisor);
  }
  *remainder = r;
  if (quotient_high) *quotient_high = static_cast<int32_t>(q >> 32);
  return static_cast<uint32_t>(q);
}

uint32_t _tmk_divu_64(uint32_t divisor, uint32_t dividend_high, uint32_t dividend_low,
                      uint32_t* remainder, uint32_t* quotient_high, ws* w) {
  if (divisor == 0) _tmk_divide_by_zero_trap(w);
  uint64_t n = (uint64_t{dividend_high} << 32) | dividend_low;
  uint64_t q = n / divisor;
  *remainder = static_cast<uint32_t>(n % divisor);
  if (quotient_high) *quotient_high = static_cast<uint32_t>(q >> 32);
  return static_cast<uint32_t>(q);
}

void _tmk_divide_by_zero_trap(ws* w) { trap(59, "Tunmark exception: Divide by zero", w); }

void _tmk_flow_error_trap(ws* w) {
  trap(74, "Tunmark exception: Flow error - this code should not be executed", w);
}

void _tmk_chk_trap(ws* w) {
  trap(88, "Tunmark exception: CHK/CHK2 - this code should not be executed", w);
}

void _tmk_trapcc(uint32_t, ws* w) {
  trap(102, "Tunmark exception: TRAPcc - this code should not be executed", w);
}

void _tmk_unimplemented_instruction(uint32_t, ws* w) {
  trap(116, "Tunmark exception: Unimplemented instruction - this code should not be executed", w);
}

void _tmk_reset(ws* w) { trap(129, "Tunmark exception: RESET - this code should not be executed", w); }

void _tmk_stop(uint32_t, ws* w) {
  trap(142, "Tunmark exception: STOP - this code should not be executed", w);
}

}  // namespace kova
