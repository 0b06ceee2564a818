/*
 * Checks received packets and finds items in them. The receiver first reverses the header with
 * `swap_link_header` if its flag asks for that; `check_packet` then tests the header and walks the
 * items, reversing them in place when `swap` is set. `link_item_at` follows the size fields
 * without checking them, so it may be called only after `check_packet` has returned ok.
 */
#include "link/link_packet.h"

#include <cstring>

#include "commands/workspace_convert.h"
#include "commands/workspace_file.h"

namespace kova {

namespace {
uint32_t rd(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint32_t reversed(uint32_t v) { return __builtin_bswap32(v); }
}  // namespace

void swap_link_header(CSCommand& h) {
  h.reserved = reversed(h.reserved);
  h.length = reversed(h.length);
  h.command = __builtin_bswap16(h.command);
  h.count = static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(h.count)));
  h.error = reversed(h.error);
}

packet_fault check_link_header(const CSCommand& h) {
  if (h.length > link::max_payload) return packet_fault::too_long;
  if (h.count < 0) return packet_fault::negative_count;
  return packet_fault::ok;
}

packet_fault check_packet(uint8_t* p) {
  const auto& h = *reinterpret_cast<const CSCommand*>(p);
  if (const packet_fault f = check_link_header(h); f != packet_fault::ok) return f;
  const bool swapped = h.swap != 0;
  const uint64_t end = link::header_size + uint64_t{h.length};
  uint64_t at = link::header_size;
  for (int i = 0; i < h.count; ++i) {
    // `at` never passes `end`, because a size is accepted only if it fits in `end - at`; the
    // unsigned subtraction therefore cannot wrap.
    if (end - at < link::min_item_size) return packet_fault::bad_item_size;
    auto* item = reinterpret_cast<link_item*>(p + at);
    if (swapped) {
      item->type = reversed(item->type);
      item->size = reversed(item->size);
      item->count = reversed(item->count);
    }
    const uint64_t size = item->size;
    // Sizes in multiples of 8 keep each item at an offset that is a multiple of 8, starting from
    // 32.
    if (size < link::min_item_size || size % 8 != 0 || size > end - at) return packet_fault::bad_item_size;
    uint8_t* data = p + at + link::item_header_size;
    const uint64_t room = size - link::item_header_size;
    switch (item->type) {
      case link_integer:
      case link_handle:
        // The product is taken in 64 bits: in 32 bits a count of 0x40000000 times 4 would wrap to
        // 0 and pass.
        if (uint64_t{item->count} * 4 > room) return packet_fault::bad_item_count;
        if (swapped)
          for (uint32_t k = 0; k < item->count; ++k) wsfile::swap_long(data + 4 * k);
        break;
      case link_double:
        if (uint64_t{item->count} * 8 > room) return packet_fault::bad_item_count;
        if (swapped)
          for (uint32_t k = 0; k < item->count; ++k) wsfile::swap_longlong(data + 8 * k);
        break;
      case link_string:
        if (std::memchr(data, 0, room) == nullptr) return packet_fault::unterminated_string;
        break;
      case link_wsentry: {
        // The object's own length lies 4 bytes in, still in the sender's order, as only the item
        // header has been reversed so far. An item has at least 24 - 16 = 8 data bytes, so the
        // read stays inside it.
        const uint32_t length = swapped ? reversed(rd(data + 4)) : rd(data + 4);
        if (length < 12 || length > room) return packet_fault::bad_wsentry;
        if (swapped && !wsfile::swap_variable32(data, length, 0)) return packet_fault::bad_wsentry;
        if (!wsfile::value_block_sound(data, length)) return packet_fault::bad_wsentry;
        break;
      }
      case link_blob:
        if (item->count > room) return packet_fault::bad_item_count;
        break;
      case link_null:
        break;
      default:
        return packet_fault::bad_item_type;
    }
    at += size;
  }
  return packet_fault::ok;
}

const link_item* link_item_at(const uint8_t* p, int index) {
  const auto& h = *reinterpret_cast<const CSCommand*>(p);
  if (index < 0 || index >= h.count) return nullptr;
  uint64_t at = link::header_size;
  for (int i = 0; i < index; ++i) at += reinterpret_cast<const link_item*>(p + at)->size;
  return reinterpret_cast<const link_item*>(p + at);
}

}  // namespace kova
