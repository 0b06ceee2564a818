// The bytes of the link: items as they are built, a packet of the other byte
// order as it is read, and packets from a broken or hostile peer refused.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/apl_link.h"
#include "link_support.h"

namespace kova {
namespace {

using test::link_fails;
using test::link_pair;
using test::raw_packet;

// The offset counts from the start of the packet, so the first item is at 32. It must be the start
// of an item, since the bytes are read as they lie.
const link_item& item_at(const uint8_t* packet, size_t offset) {
  return *reinterpret_cast<const link_item*>(packet + offset);
}

// An item is a 16-byte header and its data, rounded up to a multiple of 8 and at least 24 in all.
// A string counts its terminator: 7 characters give 16 + 8 = 24, 8 give 25 and so 32, 16 give 33
// and so 40. A blob has none: 9 bytes give 32.
TEST(LinkPacket, ItemsTakeTheirSizes) {
  struct row {
    const char* what;
    std::function<void(APLLink&)> build;
    // The sum of the item sizes; the 32 bytes of the header are not part of it.
    uint32_t payload;
    std::vector<std::array<uint32_t, 3>> items;  // type, size, count
  };
  const int32_t five = 5;
  const std::vector<row> rows = {
      {"an int 5 and a 3-character string",
       [&](APLLink& l) { l.AppendPacketData(link_integer, &five), l.AppendPacketData(link_string, "abc"); }, 48,
       {{0, 24, 1}, {2, 24, 1}}},
      {"strings of 7, 8 and 16",
       [](APLLink& l) {
         l.AppendPacketData(link_string, "1234567");
         l.AppendPacketData(link_string, "12345678");
         l.AppendPacketData(link_string, "1234567890123456");
       },
       24 + 32 + 40, {{2, 24, 1}, {2, 32, 1}, {2, 40, 1}}},
      {"blobs of 9 and 0", [](APLLink& l) { l.AppendPacketBlob("123456789", 9), l.AppendPacketBlob("", 0); }, 56,
       {{5, 32, 9}, {5, 24, 0}}},
      {"null string, array and blob",
       [](APLLink& l) {
         // A null pointer becomes an item of type 6 whatever type was asked for. The blob still
         // passes on its count of 77, though no data follows.
         l.AppendPacketData(link_string, nullptr);
         l.AppendPacketData(link_wsentry, nullptr);
         l.AppendPacketBlob(nullptr, 77);
       },
       72, {{6, 24, 1}, {6, 24, 1}, {6, 24, 77}}},
  };
  for (const row& r : rows) {
    // A link without a socket is enough, because building a packet sends nothing.
    APLLink l;
    l.OpenRequest(1000, 0);
    r.build(l);
    const CSCommand& h = *l.sending();
    EXPECT_EQ(h.length, r.payload) << r.what;
    ASSERT_EQ(h.count, static_cast<int16_t>(r.items.size())) << r.what;
    EXPECT_EQ(h.word_size, 4);
    EXPECT_EQ(h.version, 2);
    EXPECT_EQ(h.swap, 0);
    size_t at = 32;
    for (const auto& want : r.items) {
      const link_item& it = item_at(l.send_buffer(), at);
      EXPECT_EQ((std::array<uint32_t, 3>{it.type, it.size, it.count}), want) << r.what << " at " << at;
      // Each item starts where the size of the one before it ends, so a wrong size also shows in
      // the items after it.
      at += it.size;
    }
  }
}

TEST(LinkPacket, AnItemThatDoesNotFitOrHasNoTypeFails) {
  APLLink l;
  l.OpenRequest(1000, 0);
  // As long as the whole buffer, so the packet header alone already leaves too little room.
  const std::string big(link::default_buffer_size, 'x');
  EXPECT_TRUE(link_fails(l, [&] { l.AppendPacketData(link_string, big.c_str()); }));
  EXPECT_TRUE(link_fails(l, [&] { l.AppendPacketData(link_blob, "x"); })) << "type 5 is no AppendPacketData type";
  // Neither failed append may leave a half-written item counted in the packet.
  EXPECT_EQ(l.sending()->count, 0);
}

TEST(LinkPacket, TheAttentionPacketIsAHeaderAlone) {
  link_pair p;
  p.link.SendAttentionPacket();
  // waiting() peeks at up to 64 bytes, so 32 also shows that nothing follows the header.
  EXPECT_EQ(p.waiting(), 32u);
  const auto b = p.read_raw(32);
  const auto& h = *reinterpret_cast<const CSCommand*>(b.data());
  EXPECT_EQ(h.command, 1036);
  EXPECT_EQ(h.flags, 1);
  EXPECT_EQ(h.count, 0);
  EXPECT_EQ(h.length, 0u);
  EXPECT_EQ(h.word_size, 4);
  EXPECT_EQ(h.version, 2);
  EXPECT_EQ(h.error, 0u);
}

TEST(LinkPacket, APacketOfTheOtherByteOrderIsReversedOnReceipt) {
  raw_packet r(0, true);
  r.bytes[12] = 0x03, r.bytes[13] = 0xE8;  // 1000, high byte first
  r.item(0, 24, 1, {0x00, 0x00, 0x00, 0x2A});
  r.item(4, 24, 1, {0x12, 0x34, 0x56, 0x78});
  // The eight bytes of a double are reversed as a whole: 3F F8 and six zeros become 1.5.
  r.item(1, 24, 1, {0x3F, 0xF8, 0, 0, 0, 0, 0, 0});  // 1.5
  r.item(2, 24, 1, {'a', 'b', 0});
  // ⍳3 as a big-endian integer vector.
  r.item(3, 16 + 32, 1, {0, 0, 0, 0, 0, 0, 0, 28, 7, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3});
  r.item(5, 24, 3, {0xAA, 0xBB, 0xCC});
  link_pair p;
  p.write_raw(r.bytes);
  p.link.WaitForData();
  EXPECT_EQ(p.link.received()->command, 1000);
  EXPECT_FALSE(p.link.peer_is_64_bit());
  EXPECT_EQ(p.link.ItemCount(), 6);
  EXPECT_EQ(p.link.GetIntegerData(0), 42);
  EXPECT_EQ(p.link.GetHandleData(1), 0x12345678u);
  EXPECT_EQ(p.link.GetDoubleData(2), 1.5);
  EXPECT_STREQ(p.link.GetCStringData(3), "ab");
  const uint8_t* a = p.link.GetWSEntryData(4);
  ASSERT_NE(a, nullptr);
  // Only the 28 bytes of the object are compared, not the padding of its item.
  EXPECT_EQ(test::int_vector({1, 2, 3}), std::vector<uint8_t>(a, a + 28));
  unsigned int n = 0;
  const uint8_t* blob = p.link.GetBlobData(5, &n);
  ASSERT_EQ(n, 3u);
  EXPECT_EQ(blob[0], 0xAA);
}

TEST(LinkPacket, ReadersCheckTheTypeTheyAskFor) {
  link_pair p;
  raw_packet r(3000);
  r.bytes[9] = 8;  // a peer with 8-byte pointers
  // By index: 0 is the integer 7, 1 the handle 9, 2 a null, 3 a null with a count of 12, and 4 the
  // double 1.0.
  r.integer(7).item(4, 24, 1, {9, 0, 0, 0}).item(6, 24, 1, {}).item(6, 24, 12, {}).item(1, 24, 1, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F});
  p.write_raw(r.bytes);
  p.link.WaitForData();
  APLLink& l = p.link;
  EXPECT_TRUE(l.peer_is_64_bit());
  EXPECT_EQ(l.GetIntegerData(1), 9) << "an integer reader takes a handle";
  EXPECT_EQ(l.GetHandleData(0), 7u) << "and a handle reader an integer";
  EXPECT_EQ(l.GetCStringData(2), nullptr);
  EXPECT_EQ(l.GetWSEntryData(2), nullptr);
  // Starts at 5 so that the check below proves the reader sets the length to 0 for a null blob,
  // whose item count says 12.
  unsigned int n = 5;
  EXPECT_EQ(l.GetBlobData(3, &n), nullptr);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(l.GetDoubleData(4), 1.0);
  // All rows use the one link and its one packet, so a reader that fails must leave the received
  // packet as it was. Index 5 is the first past the five items.
  const std::vector<std::pair<const char*, std::function<void()>>> wrong = {
      {"double from an integer", [&] { l.GetDoubleData(0); }},
      {"integer from a null", [&] { l.GetIntegerData(2); }},
      {"string from an integer", [&] { l.GetCStringData(0); }},
      {"array from a double", [&] { l.GetWSEntryData(4); }},
      {"blob from a handle", [&] { l.GetBlobData(1, &n); }},
      {"an item past the count", [&] { l.GetIntegerData(5); }},
      {"a negative index", [&] { l.GetIntegerData(-1); }},
  };
  for (const auto& [what, f] : wrong) EXPECT_TRUE(link_fails(l, f)) << what;
}

// Packets a sound peer never sends: each is a link failure, read no further.
TEST(LinkPacket, UnsoundPacketsAreRefused) {
  auto with = [](std::function<void(raw_packet&)> f) {
    raw_packet r(3000);
    // raw_packet rewrites the payload length and item count after each item, so a row that
    // falsifies them does so after adding its items.
    f(r);
    return r.bytes;
  };
  const auto vec = test::int_vector({1, 2, 3});
  auto shape = vec;
  // Byte 12 is the element count, while the length word still says 28 bytes: 16 + 4 × 9 = 52 would
  // be needed.
  shape[12] = 9;  // nine elements in an object of three
  auto longer = vec;
  longer[4] = 200;  // the object says it is longer than its item
  // Sixty levels of two items that both lead to the same next level: 2^60
  // paths through 1456 bytes.
  const uint32_t levels = 60, total = 24 * levels + 16;
  std::vector<uint8_t> shared(total, 0);
  // Each level is a 24-byte object whose two item offsets, counted from its own start, are both 24
  // and so lead to the next level. Its length word covers everything to the end. The last level is
  // an empty vector of 16 bytes. A checker that followed each path would not finish.
  for (uint32_t k = 0; k <= levels; ++k) {
    uint8_t* o = shared.data() + 24 * k;
    const uint32_t length = total - 24 * k, two = 2, next = 24;
    std::memcpy(o + 4, &length, 4);
    o[8] = k < levels ? 15 : 11;
    o[10] = 4;
    if (k == levels) break;
    std::memcpy(o + 12, &two, 4);
    std::memcpy(o + 16, &next, 4);
    std::memcpy(o + 20, &next, 4);
  }
  // Each row breaks one rule at its edge. A payload of 0xFFFFFFE0 plus the 32-byte header wraps to
  // 0 in 32 bits, an item count of 0xFFFF is -1 as a signed word, and eight characters fill a
  // 24-byte item with no room for the terminator.
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> rows = {
      {"a payload of 2^32 - 32", with([](raw_packet& r) { r.put32(4, 0xFFFFFFE0u); })},
      {"a payload just over 64 MB", with([](raw_packet& r) { r.put32(4, (64u << 20) + 8); })},
      {"a negative item count", with([](raw_packet& r) { r.integer(1), r.put16(14, 0xFFFF); })},
      {"an item size not a multiple of 8", with([](raw_packet& r) { r.item(0, 28, 1, {1}); })},
      {"an item size under 24", with([](raw_packet& r) { r.item(0, 16, 1, {}); })},
      {"an item past the payload", with([](raw_packet& r) { r.integer(1), r.put32(32 + 4, 32); })},
      {"more items than the payload holds", with([](raw_packet& r) { r.integer(1), r.put16(14, 2); })},
      {"an item type of 7", with([](raw_packet& r) { r.item(7, 24, 1, {}); })},
      {"a string without its terminator", with([](raw_packet& r) { r.item(2, 24, 1, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}); })},
      {"a blob count past its item", with([](raw_packet& r) { r.item(5, 24, 9, {}); })},
      {"an integer count past its item", with([](raw_packet& r) { r.item(0, 24, 3, {}); })},
      {"an array longer than its item", with([&](raw_packet& r) { r.item(3, 48, 1, longer); })},
      {"an array whose shape disagrees with it", with([&](raw_packet& r) { r.item(3, 48, 1, shape); })},
      {"an array whose items share their items sixty levels deep",
       with([&](raw_packet& r) { r.item(3, static_cast<uint32_t>(link_item_size(total)), 1, shared); })},
      {"an attention packet with a payload", with([](raw_packet& r) { r.put16(12, 1036), r.integer(1); })},
  };
  for (const auto& [what, bytes] : rows) {
    // A new pair for each row, since a link that has failed is of no use for the next packet.
    link_pair p;
    p.write_raw(bytes);
    p.close_peer();  // nothing more comes: a reader that wanted more fails too, but later
    EXPECT_TRUE(link_fails(p.link, [&] { p.link.WaitForData(); })) << what;
  }
}

TEST(LinkPacket, ASwappedArrayIsCheckedBeforeItIsReversed) {
  // A big-endian nested array whose item offset leads outside the item.
  raw_packet r(3000, true);
  // The object is 20 bytes long with one item, and its offset 0x1000 is 4096. Reversing the nested
  // item before checking the offset would change memory outside the packet's item.
  r.item(3, 40, 1, {0, 0, 0, 0, 0, 0, 0, 20, 15, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0x10, 0});
  link_pair p;
  p.write_raw(r.bytes);
  EXPECT_TRUE(link_fails(p.link, [&] { p.link.WaitForData(); }));
}

}  // namespace
}  // namespace kova
