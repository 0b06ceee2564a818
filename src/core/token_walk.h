// Walking the name tokens of a stored token line (core/token_format.h) held
// anywhere in memory: a line of the workspace, or a copy of one.
//
// A name token is two bytes, most significant first, with its low bit 0; a
// constant's data lie in front of its count, so a segment is read from its
// end towards its start code.
#pragma once

#include <cstdint>

#include "core/primitives.h"

namespace kova {

namespace tokwalk {

constexpr uint32_t label = 16;
constexpr uint32_t first_segment = 18;
constexpr uint16_t long_segment = 65535;
constexpr uint8_t segment_start = 1;

constexpr bool is_constant_code(uint8_t c) {
  return c == tok::comment || c == tok::booleans || c == tok::integers || c == tok::floats ||
         c == tok::chars || c == tok::dq_chars;
}

// Bytes of data in front of the count of a constant with code c and count n.
constexpr uint64_t constant_data_bytes(uint8_t c, uint64_t n) {
  switch (c) {
    case tok::booleans: return (n + 31) / 32 * 4;
    case tok::integers: return 4 * n;
    case tok::floats: return 8 * n;
    default: return n;  // comment (its count includes the blank count) and texts
  }
}

// The name tokens between the start code at `first` and the last token byte
// at `last` (indices into `line`), right to left: fn(i) with i the index of
// the token's high byte. False at anything that does not parse, where the
// walk stops, so a damaged line never sends it outside the segment.
template <typename Fn>
bool segment_names(const uint8_t* line, int64_t first, int64_t last, Fn&& fn) {
  int64_t p = last;
  while (p > first) {
    const uint8_t code = line[p];
    if ((code & 1) == 0) {
      if (p - 1 <= first) return false;
      fn(static_cast<uint32_t>(p - 1));
      p -= 2;
    } else if (is_constant_code(code)) {
      if (p - 2 <= first) return false;
      int64_t count_at = p - 2;
      uint64_t n = rd_le16(line + count_at);
      if (n == 65535) {
        if (p - 6 <= first) return false;
        count_at = p - 6;
        n = rd_le32(line + count_at);
      }
      const int64_t next = count_at - static_cast<int64_t>(constant_data_bytes(code, n)) - 1;
      if (next < first) return false;
      p = next;
    } else {
      p -= 1;
    }
  }
  return true;
}

// Every segment of the line of `length` bytes: fn(i) for each name token.
// The label field is not a token of a segment; callers read it themselves.
// False when the line does not parse to its two closing zero bytes.
template <typename Fn>
bool line_names(const uint8_t* line, uint64_t length, Fn&& fn) {
  uint64_t seg = first_segment;
  while (seg + 2 <= length) {
    const uint16_t len = rd_le16(line + seg);
    if (len == 0) return true;
    uint64_t seg_len = len;
    uint64_t start_code = seg + 2;
    if (len == long_segment) {
      if (seg + 7 > length) return false;
      seg_len = rd_le32(line + seg + 2);
      start_code = seg + 6;
    }
    const uint64_t seg_end = seg + seg_len;
    if (seg_len <= start_code - seg || seg_end > length) return false;
    if (line[start_code] != segment_start) return false;
    if (!segment_names(line, static_cast<int64_t>(start_code), static_cast<int64_t>(seg_end) - 1, fn)) return false;
    seg = seg_end;
  }
  return false;
}

}  // namespace tokwalk

}  // namespace kova
