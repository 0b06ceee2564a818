// Reads and writes of 16- and 32-bit fields at any address, in the three
// byte orders the stored formats use:
// - native: the image and everything that lives in the workspace block;
// - most significant byte first (`be`): numeric constants inside token
//   lines, component-file blocks on disk, the 24-bit workspace layout;
// - least significant byte first (`le`): constant counts and the long-form
//   segment length inside token lines.
// Every field is read and written through these, never through a cast
// pointer to a wider type (fields need not be aligned). The header needs
// nothing of the interpreter, so the drivers and the link layer use it too.
#pragma once

#include <cstdint>
#include <cstring>

namespace kova {

// Native order.
inline uint16_t rd16(const void* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
inline uint32_t rd32(const void* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
inline int32_t rdi32(const void* p) { int32_t v; std::memcpy(&v, p, 4); return v; }
inline double rdf64(const void* p) { double v; std::memcpy(&v, p, 8); return v; }
inline void wr16(void* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void wr32(void* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void wri32(void* p, int32_t v) { std::memcpy(p, &v, 4); }
inline void wrf64(void* p, double v) { std::memcpy(p, &v, 8); }

// Most significant byte first.
inline uint16_t rd_be16(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return static_cast<uint16_t>(b[0] << 8 | b[1]);
}
inline uint32_t rd_be32(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | uint32_t{b[3]};
}
inline void wr_be16(void* p, uint16_t v) {
  auto* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v >> 8);
  b[1] = static_cast<uint8_t>(v);
}
inline void wr_be32(void* p, uint32_t v) {
  auto* b = static_cast<uint8_t*>(p);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Least significant byte first.
inline uint16_t rd_le16(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}
inline uint32_t rd_le32(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}
inline void wr_le16(void* p, uint16_t v) {
  auto* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
}
inline void wr_le32(void* p, uint32_t v) {
  auto* b = static_cast<uint8_t*>(p);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace kova
