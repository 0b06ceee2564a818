// The byte-order readers and writers of the stored formats.
#include "core/byte_order.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace kova {
namespace {

// Bytes with the top bit set catch a sign carried into the wider word.
struct order_case {
  std::array<uint8_t, 5> bytes;  // read from offset 1: nothing is aligned
  uint16_t be16, le16;
  uint32_t be32, le32;
};

constexpr order_case cases[] = {
    {{0, 0x12, 0x34, 0x56, 0x78}, 0x1234, 0x3412, 0x12345678u, 0x78563412u},
    {{0, 0xFF, 0x80, 0x01, 0xFE}, 0xFF80, 0x80FF, 0xFF8001FEu, 0xFE0180FFu},
    {{0, 0x80, 0x00, 0x00, 0x00}, 0x8000, 0x0080, 0x80000000u, 0x00000080u},
};

TEST(byte_order, reads_and_writes_each_order_at_any_address) {
  for (const order_case& c : cases) {
    const uint8_t* p = c.bytes.data() + 1;
    EXPECT_EQ(rd_be16(p), c.be16);
    EXPECT_EQ(rd_le16(p), c.le16);
    EXPECT_EQ(rd_be32(p), c.be32);
    EXPECT_EQ(rd_le32(p), c.le32);

    std::array<uint8_t, 5> out{};
    wr_be32(out.data() + 1, c.be32);
    EXPECT_EQ(out, c.bytes);
    out = {};
    wr_le32(out.data() + 1, c.le32);
    EXPECT_EQ(out, c.bytes);
    out = {};
    wr_be16(out.data() + 1, c.be16);
    wr_le16(out.data() + 3, static_cast<uint16_t>(c.bytes[3] | c.bytes[4] << 8));
    EXPECT_EQ(out, c.bytes);
    // Native order is the machine's: a write reads back.
    out = {};
    wr32(out.data() + 1, c.be32);
    EXPECT_EQ(rd32(out.data() + 1), c.be32);
  }
}

}  // namespace
}  // namespace kova
