// Conversion of images saved in another form.
#include "commands/workspace_convert.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/heap.h"
#include "core/primitives.h"
#include "core/symbol_table.h"
#include "core/token_format.h"

namespace kova::wsfile {

namespace {

constexpr uint32_t io_name_word = 1032;       // ⎕IO's name word
constexpr uint32_t io_name = 0x034C696F;      // as this machine stores it
constexpr uint32_t io_name_swapped = 0x6F694C03;
constexpr uint32_t si_word = 332;             // 0: the state indicator is empty
constexpr uint32_t slots_word = 1012;         // user symbol entries
constexpr uint32_t entry_size = 16;
constexpr uint32_t reserved_entries = 16;
constexpr uint32_t dead_man_word = 452;
constexpr uint32_t pool_word = 984;
constexpr uint32_t definition_slot_word = 432;
constexpr int max_depth = 100;  // overlays within arrays within overlays; arrays alone nest at any depth

uint32_t entry_at(uint32_t index) { return wsl::symtab + entry_size * index; }

// Fields of the header kept in the saving machine's byte order.
constexpr uint16_t header16[] = {0, 268, 270, 284, 286, 332, 334, 376, 378, 388, 390, 402, 422, 438, 1012, 1014};
constexpr uint16_t header32[] = {256, 276, 280, 300, 304, 308, 312, 316, 320, 324, 328, 336, 348, 352,
                                 356, 360, 368, 372, 380, 384, 404, 408, 412, 416, 424, 428, 440,
                                 444, 452, 456, 460, 508, 984, 988, 992, 996, 1000, 1004, 1008};

// The image being converted. Every read and write is checked against its
// size; `budget` bounds the objects and lines visited, so neither a cycle nor
// items shared many times over can make the walk run away.
struct image {
  uint8_t* p;
  size_t n;
  uint64_t budget;

  bool has(uint64_t at, uint64_t length) const { return at <= n && length <= n - at; }
  bool step() { return budget == 0 ? false : (--budget, true); }
  bool swap16(uint64_t at) {
    if (!has(at, 2)) return false;
    swap_word(p + at);
    return true;
  }
  bool swap32(uint64_t at) {
    if (!has(at, 4)) return false;
    swap_long(p + at);
    return true;
  }
  uint32_t u32(uint64_t at) const { return has(at, 4) ? rd32(p + at) : 0; }
  uint16_t u16(uint64_t at) const { return has(at, 2) ? rd16(p + at) : 0; }
  // The owner word in front of the block at `at`.
  bool swap_owner(uint32_t at) { return at >= 4 && swap32(at - 4); }

  bool variable(uint32_t object, int depth);
  bool overlay(uint32_t object, uint32_t length, int depth);
  bool line_fields(uint32_t line, uint32_t length, bool header);
  bool segments(uint32_t line, uint64_t end);
  bool function(uint32_t header);
  bool instance(uint32_t object);
};

// An array and, for a nested one, its items at any depth, walked with a
// stack of their own; `depth` counts only the overlays the array lies in.
bool image::variable(uint32_t root, int depth) {
  if (depth > max_depth) return false;
  std::vector<uint32_t> todo{root};
  while (!todo.empty()) {
    const uint32_t o = todo.back();
    todo.pop_back();
    if (!step() || !has(o, 12)) return false;
    swap32(o + 4);
    swap16(o + 10);
    const uint32_t length = u32(o + 4), rank4 = u16(o + 10);
    if (rank4 % 4 != 0 || length < 12 + rank4 || !has(o, length)) return false;
    uint64_t count = 1;
    for (uint32_t a = 0; a < rank4; a += 4) {
      swap32(o + 12 + a);
      count = std::min<uint64_t>(count * u32(o + 12 + a), uint64_t{1} << 33);
    }
    const uint8_t type = p[o + 8];
    const uint64_t data = uint64_t{o} + 12 + rank4, end = uint64_t{o} + (length & ~3u);
    // An empty integer vector that carries more is an overlay (⎕OV's packed objects).
    if (type == ty::integer && rank4 == 4 && count == 0 && length > 16) {
      if (!overlay(o, length, depth)) return false;
      continue;
    }
    switch (type) {
      case ty::character: break;
      case ty::nested: {
        const uint64_t items = std::max<uint64_t>(count, 1);  // an empty array keeps its prototype
        if (data + 4 * items > end) return false;
        for (uint64_t i = 0; i < items; ++i) swap32(data + 4 * i);
        for (uint64_t i = 0; i < items; ++i) {
          const uint32_t item = u32(data + 4 * i);
          if (item == 0) continue;
          if (item % 4 != 0 || o + uint64_t{item} < data + 4 * items || uint64_t{item} + 12 > length) return false;
          todo.push_back(o + item);
        }
        break;
      }
      case ty::floating:
        for (uint64_t q = data; q + 8 <= end; q += 8) swap_longlong(p + q);
        break;
      default:
        for (uint64_t q = data; q + 4 <= end; q += 4) swap_long(p + q);
        break;
    }
  }
  return true;
}

// Overlay layout (functions/overlays.cpp): after the shape word a header of
// 32-bit fields (maker, object count, end of the name table, its entry
// count, time, date) and an identification text; from offset 88 the object
// records, each a block whose first two words were replaced (the first word
// of an object's first record is its private reference, of a function's
// further line the line's own first word; the second holds the length and
// the block's flag byte); the long-name records; the end record; and the
// name table of two-word entries that ends at the table's end.
namespace ovl {
constexpr uint32_t header_size = 88;
constexpr uint32_t header_words[] = {16, 20, 24, 28, 32, 36};
constexpr uint32_t objects = 20, table_end = 24, entries = 28;
constexpr uint32_t entry_size = 8;
constexpr uint32_t max_entries = 32768 / entry_size;
constexpr uint32_t min_record = 16;
constexpr uint8_t line_record = 0x40;
constexpr uint8_t system_variable = 5;
}  // namespace ovl

bool image::overlay(uint32_t o, uint32_t length, int depth) {
  if (length < ovl::header_size) return false;
  for (uint32_t at : ovl::header_words) swap32(o + at);
  const uint32_t table_end = u32(o + ovl::table_end), n = u32(o + ovl::entries), objects = u32(o + ovl::objects);
  const uint64_t table = uint64_t{ovl::entry_size} * n;
  if (table_end > length || n > ovl::max_entries || table + 8 + ovl::header_size > table_end) return false;
  const uint32_t end_record = static_cast<uint32_t>(table_end - table - 8);
  swap32(o + end_record);
  swap32(o + end_record + 4);
  for (uint32_t k = 0; k < n; ++k) {
    if (!step()) return false;
    const uint32_t e = o + table_end - ovl::entry_size * (k + 1);
    swap32(e);
    swap32(e + 4);
    const uint32_t word0 = u32(e), kind = u32(e + 4) >> 24;
    if (kind == ovl::system_variable || (word0 >> 24) <= 3) continue;
    // A long name's record: its reference and its length.
    const uint32_t at = word0 & 0xFFFFFF;
    if (at < ovl::header_size || uint64_t{at} + 8 > end_record) return false;
    swap32(o + at);
    swap32(o + at + 4);
  }
  uint32_t at = ovl::header_size;
  for (uint32_t i = 0; i < objects; ++i) {
    for (bool first = true, more = true; more; first = false) {
      if (!step() || uint64_t{at} + ovl::min_record > end_record) return false;
      const uint32_t r = o + at;
      swap32(r + 4);
      const uint32_t word1 = u32(r + 4), rl = word1 & 0xFFFFFF;
      if (rl < ovl::min_record || rl % 4 != 0 || uint64_t{at} + rl > end_record) return false;
      more = false;
      if (!(word1 >> 24 & ovl::line_record)) {
        // A variable's value: an array from the record's start, whose
        // length word is the record's length for the while.
        if (!first) return false;
        swap32(r);
        wr32(p + r + 4, rl);
        swap_long(p + r + 4);
        const bool sound = variable(r, depth + 1);
        wr32(p + r + 4, word1);
        if (!sound) return false;
      } else {
        if (first) swap32(r);
        else swap16(r + 2);
        if (!line_fields(r, rl, first)) return false;
        more = u32(r + 8) != 0;
      }
      at += rl;
    }
  }
  return true;
}

// The fields of one token line of `length` bytes from offset 8 on: a
// header line's, or a further line's.
bool image::line_fields(uint32_t line, uint32_t length, bool header) {
  if (length < 20 || !has(line, length)) return false;
  swap32(line + 8);
  if (header) {
    swap16(line + 12);
    swap16(line + 14);
    swap16(line + 16);
  } else {
    swap32(line + 12);
    swap16(line + 16);
  }
  if (!segments(line, uint64_t{line} + length)) return false;
  if (header) {
    // The time stamp after the header's tokens, when the line reaches past it.
    const uint32_t stamp = (u16(line + tl::first_segment) + 23u) & ~3u;
    if (length >= uint64_t{stamp} + 8) {
      swap32(line + stamp);
      swap32(line + stamp + 4);
    }
  }
  return true;
}

// The chain of segment lengths from offset 18 of a token line; the tokens
// themselves read the same in either order.
bool image::segments(uint32_t line, uint64_t end) {
  for (uint64_t s = uint64_t{line} + tl::first_segment; s + 2 <= end;) {
    if (!step()) return false;
    swap16(s);
    const uint16_t length = u16(s);
    if (length == 0) return true;
    uint64_t distance = length;
    if (length == tl::long_marker) {
      if (!has(s + 2, 4)) return false;
      distance = rd_le32(p + s + 2);
    }
    if (distance < 3) return false;
    s += distance;
  }
  return true;
}

bool image::function(uint32_t h) {
  if (!step() || !has(h, 20)) return false;
  swap16(h + 2);
  swap32(h + 4);
  if (!line_fields(h, u32(h + 4), true)) return false;
  for (uint32_t line = u32(h + 8); line != 0; line = u32(line + 8)) {
    if (!step() || !has(line, 20) || !swap_owner(line)) return false;
    swap16(line + 2);
    swap32(line + 4);
    if (!line_fields(line, u32(line + 4), false)) return false;
  }
  return true;
}

bool image::instance(uint32_t o) {
  if (!step() || !has(o, 72)) return false;
  swap32(o + 4);
  for (uint32_t at = 12; at <= 68; at += 4) swap32(o + at);
  if (const uint32_t linked = u32(o + 52); linked != 0)
    if (!swap_owner(linked) || !variable(linked, 0)) return false;
  if (p[o + 2] != 0) return true;
  const uint32_t members = u32(o + 60);
  for (uint64_t i = 0; i < members; ++i) {
    const uint64_t record = uint64_t{o} + 64 + 12 * i;
    if (!step() || !has(record, 16)) return false;
    swap16(record + 8);
    swap32(record + 12);
    const uint32_t value = u32(record + 12);
    if (value == 0) continue;
    if (!swap_owner(value)) return false;
    const uint8_t kind = p[record + 10];
    if (kind == sym::no_value) continue;
    if (!(kind == sym::variable ? variable(value, 0) : function(value))) return false;
  }
  return true;
}

status convert_ws_byte_order(std::vector<uint8_t>& b) {
  image m{b.data(), b.size(), b.size() / 8 + 64};
  for (uint32_t at : header16) m.swap16(at);
  for (uint32_t at : header32) m.swap32(at);
  const uint16_t version = m.u16(0);
  if (version >= 1 && version <= 699) {
    std::memset(m.p + 984, 0, 28);
    wr16(m.p + 376, 0);
  }
  if (m.u16(si_word) != 0) return status::swapped_with_si;

  const uint32_t entries = m.u16(slots_word) + reserved_entries;
  if (!m.has(wsl::symtab, uint64_t{entry_size} * entries)) return status::invalid;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint32_t e = entry_at(i);
    m.swap32(e);
    m.swap32(e + 4);
    m.swap16(e + 10);
    if (m.p[e + 9] > 3) {
      const uint32_t name = m.u32(e);
      if (!m.has(name, 8) || !m.swap_owner(name)) return status::invalid;
      m.swap32(name + 4);
    }
  }
  // ⎕LX, ⎕FC and the message block: arrays the entries' kinds do not reach.
  for (uint32_t at : {entry_at(0) + 4, entry_at(7) + 4, dead_man_word}) {
    const uint32_t v = m.u32(at);
    if (v != 0 && (!m.swap_owner(v) || !m.variable(v, 0))) return status::invalid;
  }
  for (uint32_t i = 0; i < entries; ++i) {
    const uint32_t e = entry_at(i);
    if (m.p[e + 9] == 0) continue;
    const uint8_t kind = m.p[e + 8] & 0x7f;
    if (kind == sym::no_value || kind == sym::system_variable || kind == sym::quad_variable || kind == sym::quad_function)
      continue;
    if (kind == sym::derived_10) return status::invalid;
    const uint32_t v = m.u32(e + 4);
    if (v == 0) continue;
    if (!m.swap_owner(v)) return status::invalid;
    bool sound = true;
    switch (kind) {
      case sym::variable: case sym::variable_4: case sym::class_kind: sound = m.variable(v, 0); break;
      case sym::group: sound = m.swap32(v + 4) && m.swap32(v + 8); break;
      case sym::shared_variable: sound = m.swap32(v + 4) && m.swap32(v + 8) && m.swap32(v + 12); break;
      default: sound = m.function(v); break;
    }
    if (!sound) return status::invalid;
  }
  if (const uint32_t pool = m.u32(pool_word); pool != 0) {
    if (!m.swap_owner(pool) || !m.swap32(pool + 4)) return status::invalid;
    const uint32_t length = m.u32(pool + 4);
    if (length < 16 || !m.has(pool, length)) return status::invalid;
    for (uint64_t at = uint64_t{pool} + 12; at + 4 <= uint64_t{pool} + length; at += 4) m.swap32(at);
    const uint32_t count = m.u32(pool + 12);
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t at = uint64_t{pool} + 40 + 4 * i;
      if (!m.has(at, 4) || at + 4 > uint64_t{pool} + length) return status::invalid;
      if (const uint32_t object = m.u32(at); object != 0 && !m.instance(object)) return status::invalid;
    }
  }
  // Freed blocks are reached by no owner: the heap chain finds them. It
  // stops where it no longer reads as a chain (the validation refuses that).
  const uint32_t heap_top = m.u32(408);
  for (uint64_t blk = uint64_t{wsl::user_symtab} + entry_size * (entries - reserved_entries) + 4;
       blk + 8 <= heap_top && m.has(blk, 8) && m.step();) {
    if (m.p[blk] & blk::free_bit) {
      m.swap32(blk - 4);
      m.swap32(blk + 4);
    }
    const uint32_t length = m.u32(blk + 4);
    if (length < 8 || length % 4 != 0) break;
    blk += uint64_t{length} + 4;
  }
  return status::ok;
}

// --- The 24-bit layout ------------------------------------------------------------
// Most significant byte first throughout; the byte-order conversion follows.

void set_low24(uint8_t* p, uint32_t v) {
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

constexpr uint32_t old_entry_size = 10;
constexpr uint32_t old_user_symtab = 1176;
constexpr uint32_t old_heap_top = 630;
constexpr uint32_t old_si_word = 558;
constexpr uint32_t offset_limit = 16777212;

// Header fields: width, old offset, new offset.
struct moved_field {
  uint8_t width;
  uint16_t from, to;
};
constexpr moved_field header_moves[] = {
    {4, 2, 256},   {4, 42, 276},  {4, 46, 280},  {4, 96, 300},   {4, 534, 308}, {4, 538, 312},
    {4, 542, 316}, {4, 546, 320}, {4, 550, 324}, {4, 554, 328},  {4, 562, 336}, {4, 572, 348},
    {4, 576, 352}, {4, 580, 356}, {4, 584, 360}, {4, 590, 368},  {4, 594, 372}, {4, 616, 404},
    {4, 622, 380}, {4, 626, 384}, {4, 634, 412}, {4, 638, 416},  {4, 844, 508}, {4, 960, 424},
    {4, 964, 428}, {4, 974, 440}, {4, 978, 444}, {4, 988, 452},  {4, 992, 456}, {4, 996, 460},
    {2, 34, 268},  {2, 36, 270},  {2, 82, 284},  {2, 84, 286},   {2, 94, 296},  {2, 558, 332},
    {2, 560, 334}, {2, 598, 388}, {2, 600, 390}, {2, 614, 402},  {2, 620, 378}, {2, 958, 422},
    {2, 982, 438}, {4, 1008, 472},
};

// Every name token of the segment whose start code is at `first` and whose
// last token byte is at `last`, walked right to left; stops at anything that
// does not parse.
template <class F>
void each_name_token(uint8_t* p, int64_t first, int64_t last, F&& f) {
  auto constant = [](uint8_t c) {
    return c == tok::comment || c == tok::booleans || c == tok::integers || c == tok::floats ||
           c == tok::chars || c == tok::dq_chars;
  };
  for (int64_t at = last; at > first;) {
    const uint8_t code = p[at];
    if ((code & 1) == 0) {
      if (at - 1 <= first) return;
      f(p + at - 1);
      at -= 2;
    } else if (constant(code)) {
      if (at - 2 <= first) return;
      int64_t count_at = at - 2;
      uint64_t n = rd_le16(p + count_at);
      if (n == tl::long_marker) {
        if (at - 6 <= first) return;
        count_at = at - 6;
        n = rd_le32(p + count_at);
      }
      const uint64_t data = code == tok::booleans ? (n + 31) / 32 * 4
                            : code == tok::integers ? 4 * n
                            : code == tok::floats   ? 8 * n
                                                    : n;
      if (data > static_cast<uint64_t>(count_at)) return;
      at = count_at - static_cast<int64_t>(data) - 1;
    } else {
      at -= 1;
    }
  }
}

// An old symbol reference counts 10-byte entries, a new one 8-byte units.
void rescale_token(uint8_t* token) { wr_be16(token, static_cast<uint16_t>(rd_be16(token) / 5)); }

void rescale_line(uint8_t* p, uint32_t line, uint32_t end) {
  if (rd_be16(p + line + 16) != 0) rescale_token(p + line + 16);
  for (uint64_t s = uint64_t{line} + tl::first_segment; s + 3 <= end;) {
    const uint16_t length = rd_be16(p + s);
    if (length < 3 || length == tl::long_marker || s + length > end) return;
    if (p[s + 2] == tl::start_code)
      each_name_token(p, static_cast<int64_t>(s + 2), static_cast<int64_t>(s + length - 1), rescale_token);
    s += length;
  }
}

status convert_24bit_layout(std::vector<uint8_t>& b, uint32_t block_size) {
  const size_t n = b.size();
  if (n < old_user_symtab + 4) return status::invalid;
  const uint8_t* o = b.data();
  const uint32_t slots = rd_be16(o + slots_word);
  const uint64_t old_start = old_user_symtab + uint64_t{old_entry_size} * slots;
  const uint32_t old_top = rd_be32(o + old_heap_top);
  if (old_start > old_top || old_top > n) return status::invalid;
  const uint64_t stack = n - old_top;

  // The blocks, packed without owner words.
  struct block {
    uint32_t from, length, to;
  };
  std::vector<block> blocks;
  const uint64_t new_start = wsl::user_symtab + uint64_t{entry_size} * slots;
  uint64_t to = new_start + 4;
  for (uint64_t at = old_start; at < old_top;) {
    if (at + 8 > old_top) return status::invalid;
    const uint32_t length = rd_be32(o + at + 4) & 0xffffff;
    if (length < 8 || length % 4 != 0 || at + length > old_top) return status::invalid;
    blocks.push_back({static_cast<uint32_t>(at), length, static_cast<uint32_t>(to)});
    at += length;
    to += uint64_t{length} + 4;
  }
  const uint64_t new_top = blocks.empty() ? new_start + 4 : to;
  // The room the blocks are moved through: below the list of their lengths
  // at the end of the block, under the stack, and below the 24-bit limit.
  if (!blocks.empty()) {
    const int64_t list = static_cast<int64_t>(block_size) - static_cast<int64_t>(stack) -
                         4 * static_cast<int64_t>(blocks.size());
    const int64_t limit = std::min<int64_t>(list, offset_limit);
    const int64_t up = limit - old_top;
    if (static_cast<int64_t>(old_top) + 4 * static_cast<int64_t>(blocks.size()) > list) return status::invalid;
    if (up <= 0 || static_cast<int64_t>(blocks.back().to) >= static_cast<int64_t>(blocks.back().from) + up)
      return status::invalid;
  }
  if (new_top + stack > 0xffffffffu) return status::invalid;

  auto containing = [&](uint64_t at) -> const block* {
    if (at < old_start || at >= old_top) return nullptr;
    auto it = std::upper_bound(blocks.begin(), blocks.end(), at, [](uint64_t v, const block& k) { return v < k.from; });
    return it == blocks.begin() ? nullptr : &*(it - 1);
  };

  std::vector<uint8_t> out(static_cast<size_t>(new_top + stack), 0);
  uint8_t* z = out.data();
  std::memcpy(z, o, wsl::symtab);
  std::memcpy(z + new_top, o + old_top, static_cast<size_t>(stack));
  // Owner slots outside the heap are fixed in the old image, before the
  // symbol table and the header are read out of it.
  std::vector<uint8_t> old(b);
  for (const block& k : blocks) {
    const uint8_t* head = o + k.from;
    const uint32_t owner = rd_be32(head) & 0xffffff;
    const uint64_t slot = uint64_t{owner} + (head[0] & 0x0f);
    uint8_t* dst = z + k.to;
    std::memcpy(dst + 8, head + 8, k.length - 8);
    uint32_t new_owner = owner;
    if (const block* in = containing(owner)) new_owner = in->to + (owner - in->from);
    wr_be32(dst - 4, new_owner);
    dst[0] = head[0];
    dst[1] = head[4];
    dst[2] = dst[3] = 0;
    wr_be32(dst + 4, k.length);
    if (head[0] & blk::free_bit) continue;  // a freed block has no owner to fix
    if (containing(slot) == nullptr && (slot + 4 <= old_start || (slot >= old_top && slot + 4 <= n))) {
      set_low24(old.data() + slot, k.to);
      if (slot >= old_top) set_low24(z + new_top + (slot - old_top), k.to);
    }
  }
  // The slots inside other blocks, once all have been copied.
  for (const block& k : blocks) {
    const uint8_t* head = o + k.from;
    const uint64_t slot = uint64_t{rd_be32(head) & 0xffffff} + (head[0] & 0x0f);
    if (head[0] & blk::free_bit) continue;
    if (const block* in = containing(slot))
      if (slot - in->from >= 8 && slot + 4 <= uint64_t{in->from} + in->length)
        set_low24(z + in->to + (slot - in->from), k.to);
  }

  // The symbol table, 10-byte entries into 16-byte ones.
  auto owner_of = [&](uint32_t value, uint32_t owner) {
    if (value >= new_start + 4 && uint64_t{value} + 8 <= new_top) wr_be32(z + value - 4, owner);
  };
  for (uint32_t i = 0; i < slots + reserved_entries; ++i) {
    const uint8_t* e = old.data() + wsl::symtab + old_entry_size * i;
    const uint32_t at = entry_at(i);
    uint8_t* d = z + at;
    const uint8_t length = e[0], kind = e[4];
    uint32_t name = rd_be32(e);
    if (length > 3) name &= 0xffffff;
    const uint32_t value = rd_be32(e + 4) & 0xffffff;
    wr_be32(d, name);
    wr_be32(d + 4, value);
    d[8] = kind;
    d[9] = length;
    std::memcpy(d + 10, e + 8, 2);
    wr_be32(d + 12, 0);
    const uint8_t k = kind & 0x7f;
    const bool holds_block = k != sym::no_value && k != 6 && k != 9 && (k != 5 || i == 0 || i == 7);
    if (value != 0 && length != 0 && holds_block) owner_of(value, at);
    if (length > 3) owner_of(name, at);
  }
  // Symbol references in the token lines of functions and operators.
  uint64_t budget = n / 8 + 64;
  for (uint32_t i = reserved_entries; i < slots + reserved_entries; ++i) {
    const uint8_t* d = z + entry_at(i);
    const uint8_t k = d[8] & 0x7f;
    const uint32_t value = rd_be32(d + 4);
    if (d[9] == 0 || value == 0 || k == sym::no_value || (k >= 3 && k <= 10)) continue;
    for (uint32_t line = value; line != 0; line = rd_be32(z + line + 8)) {
      if (budget-- == 0 || line < new_start + 4 || uint64_t{line} + 20 > new_top) return status::invalid;
      const uint32_t length = rd_be32(z + line + 4);
      if (uint64_t{line} + length > new_top) return status::invalid;
      rescale_line(z, line, line + length);
    }
  }
  // The header fields move to their places.
  for (const moved_field& f : header_moves) std::memset(z + f.to, 0, f.width);
  for (const moved_field& f : header_moves) std::memcpy(z + f.to, old.data() + f.from, f.width);
  wr_be32(z + 408, static_cast<uint32_t>(new_top));
  wr_be32(z + 980, 0);
  if (const uint32_t v = rd_be32(z + dead_man_word); v != 0) owner_of(v, dead_man_word);
  std::memset(z + 984, 0, 24);
  wr_be16(z + 376, 0);
  b.swap(out);
  return status::ok;
}

}  // namespace

void swap_word(uint8_t* p) { std::swap(p[0], p[1]); }
void swap_long(uint8_t* p) {
  std::swap(p[0], p[3]);
  std::swap(p[1], p[2]);
}
void swap_longlong(uint8_t* p) { std::reverse(p, p + 8); }

bool swap_variable32(uint8_t* base, size_t n, uint32_t object) {
  image m{base, n, n / 8 + 64};
  return m.variable(object, 0);
}

status convert_image(std::vector<uint8_t>& b, const ws* clear, uint32_t block_size) {
  if (b.size() < wsl::user_symtab) return status::invalid;
  // The 24-bit layout: its first entry holds ⎕LX's counted name and kind.
  bool converted = false;
  if (b[wsl::symtab] == 3 && (b[wsl::symtab + 4] & 0x7f) == 5) {
    if (rd_be16(b.data() + old_si_word) != 0) return status::old_with_si;
    if (const status s = convert_24bit_layout(b, block_size); s != status::ok) return s;
    converted = true;
  }
  if (rd32(b.data() + io_name_word) == io_name_swapped) {
    if (const status s = convert_ws_byte_order(b); s != status::ok) return s;
    converted = true;
  }
  uint8_t* p = b.data();
  if (rd32(p + io_name_word) != io_name) return status::invalid;
  // The slot of the last definition the editor opened is no concern of a
  // saved image (none is open when it is saved), and neither conversion
  // carries it: it starts empty.
  if (converted) wr32(p + definition_slot_word, 0);
  const bool si_empty = rd16(p + si_word) == 0;
  // An image older than ⎕FC, ⎕PR and ⎕CS gains them: ⎕FC 0, ⎕PR blank, ⎕CS 7.
  if (p[entry_at(7) + 9] == 0) {
    if (!si_empty) return status::old_with_si;
    const uint32_t values[3] = {0, 32, 7};
    for (uint32_t i = 0; i < 3; ++i) {
      uint8_t* e = p + entry_at(7 + i);
      std::memcpy(e, reinterpret_cast<const uint8_t*>(clear) + entry_at(7 + i), entry_size);
      wr32(e + 4, values[i]);
      e[8] = 5;  // system variable
      e[9] = 3;
    }
    std::memset(p + 646, 0, 12);
    return status::ok;
  }
  return convert_native(p, b.size());
}

bool native_image(const uint8_t* p, size_t n) {
  return n >= wsl::user_symtab && !(p[wsl::symtab] == 3 && (p[wsl::symtab + 4] & 0x7f) == 5) &&
         rd32(p + io_name_word) == io_name && p[entry_at(7) + 9] != 0;
}

status convert_native(uint8_t* p, size_t n) {
  if (n < wsl::user_symtab) return status::invalid;
  if (rd16(p + si_word) != 0) {
    const int16_t version = static_cast<int16_t>(rd16(p));
    if (version <= 699) return status::old_with_si;
  }
  std::memset(p + 646, 0, 12);  // no control-structure record of immediate execution
  return status::ok;
}

}  // namespace kova::wsfile
