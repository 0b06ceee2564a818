// Images as other machines save them, made from an image of this machine
// (empty state indicator): `other_byte_order` writes every field of the
// header, the symbol table and the heap in the other byte order, reading
// each length before reversing it; `old_24_bit` turns an image of the other
// order (most significant byte first) into the older layout with 10-byte
// symbol entries, 24-bit offsets and blocks packed without owner words.
// Variables (overlays too), defined functions, name blocks and freed blocks are written;
// nothing of an object pool.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kova::test::foreign {

inline uint32_t get32(const std::vector<uint8_t>& b, uint32_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
inline uint16_t get16(const std::vector<uint8_t>& b, uint32_t at) {
  uint16_t v;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}
inline void rev(std::vector<uint8_t>& b, uint32_t at, uint32_t width) {
  std::reverse(b.begin() + at, b.begin() + at + width);
}
inline uint32_t get_be32(const std::vector<uint8_t>& b, uint32_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}
inline uint16_t get_be16(const std::vector<uint8_t>& b, uint32_t at) {
  return static_cast<uint16_t>((b[at] << 8) | b[at + 1]);
}
inline void put_be32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
inline void put_be16(std::vector<uint8_t>& b, uint32_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}

inline void array_out(std::vector<uint8_t>& b, uint32_t o);
inline void line_out(std::vector<uint8_t>& b, uint32_t line, uint32_t length, bool header);

// An overlay (the packed objects of ⎕OV, behind an empty integer vector's
// shape): its header words, its name table with the long-name records it
// refers to, its end record, and each object record: a variable's value as
// an array, a function's header and further lines as token lines whose
// first two words are the record's own.
inline void overlay_out(std::vector<uint8_t>& b, uint32_t o) {
  const uint32_t objects = get32(b, o + 20), table_end = get32(b, o + 24), n = get32(b, o + 28);
  const uint32_t end_record = table_end - 8 * n - 8;
  uint32_t at = 88;
  for (uint32_t i = 0; i < objects; ++i) {
    for (bool first = true, more = true; more; first = false) {
      const uint32_t r = o + at, word1 = get32(b, r + 4), length = word1 & 0xFFFFFF;
      more = false;
      if (!(word1 >> 24 & 0x40)) {
        std::memcpy(b.data() + r + 4, &length, 4);
        array_out(b, r);
        std::memcpy(b.data() + r + 4, &word1, 4);
        rev(b, r + 4, 4);
      } else {
        more = get32(b, r + 8) != 0;
        line_out(b, r, length, first);
        rev(b, r + 4, 4);
        if (!first) rev(b, r + 2, 2);
      }
      if (first) rev(b, r, 4);
      at += length;
    }
  }
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t e = o + table_end - 8 * (k + 1), word0 = get32(b, e), kind = get32(b, e + 4) >> 24;
    if (kind != 5 && (word0 >> 24) > 3) {
      rev(b, o + (word0 & 0xFFFFFF), 4);
      rev(b, o + (word0 & 0xFFFFFF) + 4, 4);
    }
    rev(b, e, 4);
    rev(b, e + 4, 4);
  }
  rev(b, o + end_record, 4);
  rev(b, o + end_record + 4, 4);
  for (uint32_t h : {16u, 20u, 24u, 28u, 32u, 36u}) rev(b, o + h, 4);
}

// One array in this machine's order, items first.
inline void array_out(std::vector<uint8_t>& b, uint32_t o) {
  const uint32_t length = get32(b, o + 4), rank4 = get16(b, o + 10);
  uint64_t count = 1;
  for (uint32_t a = 0; a < rank4; a += 4) count *= get32(b, o + 12 + a);
  const uint8_t type = b[o + 8];
  const uint32_t data = o + 12 + rank4, end = o + (length & ~3u);
  if (type == 7 && rank4 == 4 && count == 0 && length > 16) {
    overlay_out(b, o);
  } else if (type == 15) {
    const uint64_t items = std::max<uint64_t>(count, 1);
    for (uint64_t i = 0; i < items; ++i) {
      const uint32_t item = get32(b, data + 4 * static_cast<uint32_t>(i));
      if (item != 0) array_out(b, o + item);
      rev(b, data + 4 * static_cast<uint32_t>(i), 4);
    }
  } else if (type == 9) {
    for (uint32_t q = data; q + 8 <= end; q += 8) rev(b, q, 8);
  } else if (type != 11) {
    for (uint32_t q = data; q + 4 <= end; q += 4) rev(b, q, 4);
  }
  for (uint32_t a = 0; a < rank4; a += 4) rev(b, o + 12 + a, 4);
  rev(b, o + 4, 4);
  rev(b, o + 10, 2);
}

inline void segments_out(std::vector<uint8_t>& b, uint32_t line) {
  for (uint32_t s = line + 18;;) {
    const uint16_t length = get16(b, s);
    rev(b, s, 2);
    if (length == 0) return;
    s += length;
  }
}

// The fields of a token line of `length` bytes from offset 8 on: a header
// line's with its time stamp, or a further line's.
inline void line_out(std::vector<uint8_t>& b, uint32_t line, uint32_t length, bool header) {
  const uint32_t stamp = (get16(b, line + 18) + 23u) & ~3u;
  segments_out(b, line);
  rev(b, line + 8, 4);
  if (header) {
    if (length >= stamp + 8) {
      rev(b, line + stamp, 4);
      rev(b, line + stamp + 4, 4);
    }
    for (uint32_t at : {12u, 14u, 16u}) rev(b, line + at, 2);
  } else {
    rev(b, line + 12, 4);
    rev(b, line + 16, 2);
  }
}

// A defined function: the header line, then each line of its chain.
inline void function_out(std::vector<uint8_t>& b, uint32_t h) {
  uint32_t line = get32(b, h + 8);
  line_out(b, h, get32(b, h + 4), true);
  rev(b, h + 2, 2);
  rev(b, h + 4, 4);
  while (line != 0) {
    const uint32_t next = get32(b, line + 8);
    line_out(b, line, get32(b, line + 4), false);
    rev(b, line - 4, 4);
    rev(b, line + 2, 2);
    rev(b, line + 4, 4);
    line = next;
  }
}

inline std::vector<uint8_t> other_byte_order(std::vector<uint8_t> b) {
  const uint32_t slots = get16(b, 1012), heap_top = get32(b, 408);
  std::vector<uint32_t> freed;
  for (uint32_t blk = 1272 + 16 * slots + 4; blk < heap_top; blk += get32(b, blk + 4) + 4)
    if (b[blk] & 0x80) freed.push_back(blk);
  for (uint32_t blk : freed) {
    rev(b, blk - 4, 4);
    rev(b, blk + 4, 4);
  }
  for (uint32_t at : {1020u, 1132u, 452u})
    if (const uint32_t v = get32(b, at); v != 0) {
      array_out(b, v);
      rev(b, v - 4, 4);
    }
  for (uint32_t i = 0; i < slots + 16; ++i) {
    const uint32_t e = 1016 + 16 * i;
    const uint8_t kind = b[e + 8] & 0x7f, length = b[e + 9];
    const uint32_t v = get32(b, e + 4);
    if (length > 3) {
      const uint32_t name = get32(b, e);
      rev(b, name - 4, 4);
      rev(b, name + 4, 4);
    }
    if (length != 0 && v != 0 && kind != 15 && kind != 5 && kind != 6 && kind != 9) {
      if (kind == 3 || kind == 4 || kind == 16)
        array_out(b, v);
      else
        function_out(b, v);
      rev(b, v - 4, 4);
    }
    rev(b, e, 4);
    rev(b, e + 4, 4);
    rev(b, e + 10, 2);
  }
  for (uint32_t at : {0, 268, 270, 284, 286, 332, 334, 376, 378, 388, 390, 402, 422, 438, 1012, 1014}) rev(b, at, 2);
  for (uint32_t at : {256, 276, 280, 300, 308, 312, 316, 320, 324, 328, 336, 348, 352, 356, 360, 368, 372, 380, 384,
                      404, 408, 412, 416, 424, 428, 440, 444, 452, 456, 460, 508, 984, 988, 992, 996, 1000, 1004, 1008})
    rev(b, at, 4);
  return b;
}

// Every name token of a segment (start code at `first`, last byte at `last`).
template <class F>
void each_name(std::vector<uint8_t>& b, int64_t first, int64_t last, F f) {
  for (int64_t at = last; at > first;) {
    const uint8_t code = b[at];
    if ((code & 1) == 0) {
      f(static_cast<uint32_t>(at - 1));
      at -= 2;
    } else if (code == 3 || code == 5 || code == 7 || code == 9 || code == 11 || code == 17) {
      const uint64_t n = b[at - 2] | (b[at - 1] << 8);
      const uint64_t data = code == 5 ? (n + 31) / 32 * 4 : code == 7 ? 4 * n : code == 9 ? 8 * n : n;
      at = at - 2 - static_cast<int64_t>(data) - 1;
    } else {
      at -= 1;
    }
  }
}

// The header fields that the older layout keeps elsewhere: width, old, new.
struct moved {
  uint32_t width, old_at, new_at;
};
inline const std::vector<moved>& header_moves() {
  static const std::vector<moved> m = [] {
    std::vector<moved> v;
    const uint32_t w32[][2] = {{2, 256},   {42, 276},  {46, 280},  {96, 300},  {534, 308}, {538, 312}, {542, 316},
                               {546, 320}, {550, 324}, {554, 328}, {562, 336}, {572, 348}, {576, 352}, {580, 356},
                               {584, 360}, {590, 368}, {594, 372}, {616, 404}, {622, 380}, {626, 384}, {634, 412},
                               {638, 416}, {844, 508}, {960, 424}, {964, 428}, {974, 440}, {978, 444}, {988, 452},
                               {992, 456}, {996, 460}, {1008, 472}};
    const uint32_t w16[][2] = {{34, 268},  {36, 270},  {82, 284},  {84, 286},  {94, 296},  {558, 332}, {560, 334},
                               {598, 388}, {600, 390}, {614, 402}, {620, 378}, {958, 422}, {982, 438}};
    for (auto& f : w32) v.push_back({4, f[0], f[1]});
    for (auto& f : w16) v.push_back({2, f[0], f[1]});
    return v;
  }();
  return m;
}

// From an image of the other order (current layout) to the 24-bit layout.
inline std::vector<uint8_t> old_24_bit(const std::vector<uint8_t>& be) {
  const uint32_t slots = get_be16(be, 1012), heap_top = get_be32(be, 408);
  const uint32_t new_first = 1272 + 16 * slots + 4, old_first = 1176 + 10 * slots;
  struct block {
    uint32_t at, length, old_at;
  };
  std::vector<block> blocks;
  uint32_t old_at = old_first;
  for (uint32_t blk = new_first; blk < heap_top; blk += get_be32(be, blk + 4) + 4) {
    blocks.push_back({blk, get_be32(be, blk + 4), old_at});
    old_at += get_be32(be, blk + 4);
  }
  auto old_of = [&](uint32_t at) -> uint32_t {  // an offset of the current layout in the older one
    if (at >= 1016 && at < 1272 + 16 * slots) return 1016 + 10 * ((at - 1016) / 16) + (at - 1016) % 16;
    for (const block& k : blocks)
      if (at >= k.at && at < k.at + k.length) return k.old_at + (at - k.at);
    return at == 452 ? 988 : at;
  };
  const uint32_t stack = static_cast<uint32_t>(be.size()) - heap_top;
  std::vector<uint8_t> b(old_at + stack, 0);
  std::copy(be.begin(), be.begin() + 1016, b.begin());
  std::copy(be.begin() + heap_top, be.end(), b.begin() + old_at);
  for (const moved& f : header_moves()) std::fill(b.begin() + f.new_at, b.begin() + f.new_at + f.width, 0);
  for (const moved& f : header_moves())
    std::copy(be.begin() + f.new_at, be.begin() + f.new_at + f.width, b.begin() + f.old_at);
  put_be32(b, 630, old_at);
  for (const block& k : blocks) {
    std::copy(be.begin() + k.at + 8, be.begin() + k.at + k.length, b.begin() + k.old_at + 8);
    const uint32_t owner = get_be32(be, k.at - 4);
    uint32_t old_owner = old_of(owner);
    if (owner >= 1016 && owner < 1272 + 16 * slots) old_owner = 1016 + 10 * ((owner - 1016) / 16);
    if (be[k.at] & 0x80) old_owner = owner;  // a freed block's owner word means nothing
    put_be32(b, k.old_at, old_owner);
    b[k.old_at] = be[k.at];
    put_be32(b, k.old_at + 4, k.length);
    b[k.old_at + 4] = be[k.at + 1];
    if ((be[k.at + 1] & 0x40) && !(be[k.at] & 0x80)) {  // a token line: its link, label and name tokens
      const uint32_t next = get_be32(be, k.at + 8);
      put_be32(b, k.old_at + 8, next == 0 ? 0 : old_of(next));
      const uint32_t o = k.old_at;
      put_be16(b, o + 16, static_cast<uint16_t>(get_be16(b, o + 16) * 5));
      for (uint32_t s = o + 18; get_be16(b, s) != 0; s += get_be16(b, s))
        each_name(b, s + 2, s + get_be16(b, s) - 1,
                  [&](uint32_t t) { put_be16(b, t, static_cast<uint16_t>(get_be16(b, t) * 5)); });
    }
  }
  for (uint32_t i = 0; i < slots + 16; ++i) {
    const uint32_t e = 1016 + 16 * i, o = 1016 + 10 * i;
    const uint8_t length = be[e + 9];
    uint32_t name = get_be32(be, e);
    if (length > 3) name = (uint32_t{length} << 24) | old_of(name);
    put_be32(b, o, name);
    uint32_t value = get_be32(be, e + 4);
    const uint8_t kind = be[e + 8] & 0x7f;
    const bool block_value = length != 0 && value != 0 && kind != 15 && kind != 6 && kind != 9 &&
                             (kind != 5 || i == 0 || i == 7);
    if (block_value) value = old_of(value);
    put_be32(b, o + 4, value & 0xffffff);
    b[o + 4] = be[e + 8];
    b[o + 8] = be[e + 10];
    b[o + 9] = be[e + 11];
  }
  return b;
}

}  // namespace kova::test::foreign
