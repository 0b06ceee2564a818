// The bytes of the front-end link: a packet is a 32-byte header and the
// typed items after it. Every field is in the sender's own byte order; a
// sender of the other order sets the swap flag and the receiver alone
// reverses what it received. This system writes little-endian, swap flag 0,
// word size 4, version 2.
//
// What comes from the peer is outside input: `check_packet` walks the items
// by their size fields, refuses any item that does not lie whole inside the
// payload before it touches its data, and reverses the data of a foreign
// packet only once the item is known to be sound.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kova {

// Item types.
enum LINK_PARAM : uint32_t {
  link_integer = 0,
  link_double = 1,
  link_string = 2,
  link_wsentry = 3,
  link_handle = 4,
  link_blob = 5,
  link_null = 6,
};

// A request or reply code (1000 to 1055 from the front end, 2000 to 2053
// from the interpreter, the replies and the attention signal below).
using LINK_COMMAND_CODE = uint16_t;

namespace link {
constexpr LINK_COMMAND_CODE reply_ok = 3000;
constexpr LINK_COMMAND_CODE reply_error = 3001;
constexpr LINK_COMMAND_CODE attention = 1036;

constexpr uint8_t word_size = 4;
constexpr uint8_t protocol_version = 2;
constexpr uint8_t attention_flag = 0x01;

constexpr size_t header_size = 32;
constexpr size_t item_header_size = 16;
constexpr size_t min_item_size = 24;
// The buffers every link keeps for ordinary packets.
constexpr size_t default_buffer_size = 1056768;
// The largest payload either side accepts or builds: anything longer is a
// broken or hostile peer.
constexpr uint64_t max_payload = uint64_t{64} << 20;
}  // namespace link

// The packet header, as it lies at the start of either buffer.
struct CSCommand {
  uint32_t reserved;
  uint32_t length;  // payload bytes after the header
  uint8_t swap;     // non-zero: the sender's byte order is not ours
  uint8_t word_size;
  uint8_t version;
  uint8_t flags;    // bit 0: attention
  uint16_t command;
  int16_t count;    // items
  uint32_t error;   // the error code of a 3001 reply
  uint8_t reserved2[12];
};
static_assert(sizeof(CSCommand) == link::header_size);

struct link_item {
  uint32_t type;
  uint32_t size;   // the whole item, this header included
  uint32_t count;  // a blob's byte length (kept by a null item sent for one); 1 otherwise
  uint32_t reserved;
};
static_assert(sizeof(link_item) == link::item_header_size);

// The size of an item of n data bytes: 24 up to 8 bytes, else 16 + n
// rounded up to a multiple of 8.
constexpr uint64_t link_item_size(uint64_t n) { return n <= 8 ? 24 : ((n - 1) & ~uint64_t{7}) + 24; }

// Reverses the header fields of a packet received from a machine of the
// other byte order (the single bytes and the reserved words stay).
void swap_link_header(CSCommand& h);

// Why a received packet is refused (ok when it is sound).
enum class packet_fault {
  ok,
  too_long,        // a payload above the cap
  negative_count,
  bad_item_size,   // not a multiple of 8, under 24, or past the payload
  bad_item_type,
  bad_item_count,  // a count that reaches past the item's data
  unterminated_string,
  bad_wsentry,     // an array object whose length or structure disagrees with its item
};

// Checks the header of a packet already in this machine's order (after
// `swap_link_header` when its flag asked for it).
packet_fault check_link_header(const CSCommand& h);

// Walks the items of the packet at `p` (header included, `h.length` + 32
// bytes, header already in our order): checks each, and for a packet of the
// other order reverses its fields and data. A packet refused may be left
// half reversed.
packet_fault check_packet(uint8_t* p);

// The item `index` of a checked packet, or null past the item count.
const link_item* link_item_at(const uint8_t* p, int index);

}  // namespace kova
