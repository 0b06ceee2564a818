// Array images as a host link hands them over, built in the tests: a header,
// the shape, then the data, its length a multiple of four.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/primitives.h"
#include "host/charset.h"

namespace kova::test::images {

using bytes = std::vector<uint8_t>;

// Builds array images as byte vectors for tests. The typed builders encode their data and pass it
// to array(), which writes type, shape size in bytes and shape, pads the data with zeros and
// stores the padded total length at byte 4. Shape and element count are not compared, so callers
// must keep them in step.
inline bytes array(uint8_t type, std::vector<uint32_t> shape, const bytes& data) {
  bytes b(12 + 4 * shape.size());
  b[8] = type;
  wr16(b.data() + 10, static_cast<uint16_t>(4 * shape.size()));
  for (size_t i = 0; i < shape.size(); ++i) wr32(b.data() + 12 + 4 * i, shape[i]);
  b.insert(b.end(), data.begin(), data.end());
  while (b.size() % 4) b.push_back(0);
  wr32(b.data() + 4, static_cast<uint32_t>(b.size()));
  return b;
}
inline bytes words(std::vector<int32_t> v) {
  bytes b(4 * v.size());
  for (size_t i = 0; i < v.size(); ++i) wr32(b.data() + 4 * i, static_cast<uint32_t>(v[i]));
  return b;
}
inline bytes ints(std::vector<uint32_t> shape, std::vector<int32_t> v) { return array(ty::integer, shape, words(v)); }
inline bytes floats(std::vector<uint32_t> shape, std::vector<double> v) {
  bytes b(8 * v.size());
  std::memcpy(b.data(), v.data(), b.size());
  return array(ty::floating, shape, b);
}
inline bytes chars(std::vector<uint32_t> shape, const std::string& s) {
  bytes b;
  for (const char c : s) b.push_back(fontin(static_cast<uint8_t>(c)));
  return array(ty::character, shape, b);
}
inline bytes booleans(std::vector<uint32_t> shape, std::vector<int> bits) {
  bytes b(4 * ((bits.size() + 31) / 32));
  // Within each four-byte word the bytes fill from the last to the first, top bit first: element 0
  // sets 0x80 in byte 3, element 9 sets 0x40 in byte 2.
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i]) b[4 * (i / 32) + 3 - (i % 32) / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  return array(ty::boolean, shape, b);
}
inline bytes nested(std::vector<uint32_t> shape, const std::vector<bytes>& items) {
  bytes head = array(ty::nested, shape, bytes(4 * items.size()));
  bytes b = head;
  for (size_t i = 0; i < items.size(); ++i) {
    // Each offset counts from the start of the outer image. Two integer scalars in a vector: the
    // head is 24 bytes, so the items start at 24 and 40.
    wr32(b.data() + head.size() - 4 * items.size() + 4 * i, static_cast<uint32_t>(b.size()));
    b.insert(b.end(), items[i].begin(), items[i].end());
  }
  // array() counted only the head, so the length is written again with the items included.
  wr32(b.data() + 4, static_cast<uint32_t>(b.size()));
  return b;
}

}  // namespace kova::test::images
