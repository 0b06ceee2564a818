// The object file of )COPY: the objects chosen in the source workspace,
// written one record after another while the source is loaded and read back
// into the active workspace afterwards.
//
// Every record begins with a 40-byte head:
//   +0  u8  kind: 0 a defined function or operator (as text); 3 a variable
//           and 8 a group (the value's block); 16 a class; 31 an instance
//   +1  u8  flags: a function's lock (0x80) and external (0x20) bits and the
//           low two bits of its symbol kind
//   +2  u16 a function's line count; a class's or instance's member count
//   +4  u32 record length, head included
//   +8  u16 name length (1 to 30)
//   +10     the name, internal character set
//   +40     payload
// A function's payload is its lines as listed, each ended by the character
// 13, padded with zeros to a multiple of 4. A value's payload is the value's
// workspace block as it stands (its length word gives its size). A class's
// payload is its parent's name (+40 u16 length, +42 up to 30 characters;
// length 0 without a parent) and from +72 one member record per member: a
// head as above (kind 3 a property with a value, whose block follows; 15 a
// property without one; a method's symbol kind, with its line count and
// lines as text), flags the member's attributes (private 1, class-wide 2,
// read-only 4). An instance's payload is its number in the source (+40 u32,
// never 0; zeros to +72), by which references to it are matched, and from
// +72 one member record per own property: kind 3 with its value block, or
// 15 without a value.
//
// The file is written and read by the interpreter itself, but it lies in the
// host's temporary folder, so the reader trusts nothing in it: a record is
// checked before it is used.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kova::copyrec {

constexpr uint32_t head_size = 40;
constexpr uint32_t max_name = 30;
constexpr uint32_t list_room = 512;   // bytes of a name list
constexpr uint32_t member_start = 72; // a class's or instance's first member record

namespace kind {
constexpr uint8_t function = 0;
constexpr uint8_t variable = 3;
constexpr uint8_t group = 8;
constexpr uint8_t class_record = 16;
constexpr uint8_t instance = 31;
}  // namespace kind

namespace flag {
constexpr uint8_t locked = 0x80;
constexpr uint8_t external = 0x20;
constexpr uint8_t valence = 0x03;
constexpr uint8_t attributes = 0x07;  // a class member's
}  // namespace flag

struct head {
  uint8_t kind = 0;
  uint8_t flags = 0;
  uint16_t count = 0;
  uint32_t length = head_size;
  uint16_t name_length = 0;
  uint8_t name[max_name] = {};
};

void write_head(const head& h, uint8_t out[head_size]);

// Reads a head and checks it: a known kind, a name of 1 to 30 name
// characters beginning with a letter, a length of at least the head (a
// multiple of 4), and for a function at least one line.
bool read_head(const uint8_t in[head_size], head& h);

// A function's payload: its `h.count` lines, each ended by 13, then fewer
// than four zero bytes. The lines come back without their 13.
bool function_lines(const head& h, const uint8_t* payload, uint32_t length,
                    std::vector<std::span<const uint8_t>>& lines);

// A value's payload: a block whose length word is the payload's length. A
// variable's block must be an array as the workspace loader accepts it (no
// derived function); a group's is its member text (a length word and the
// text inside the block).
bool value_sound(const head& h, const uint8_t* payload, uint32_t length);

// The text payload of a function: the lines, each followed by 13, padded.
std::vector<uint8_t> function_payload(const std::vector<std::vector<uint8_t>>& lines);

// --- Classes -----------------------------------------------------------------------------

namespace member_kind {
constexpr uint8_t property = 3;
constexpr uint8_t no_value = 15;
inline bool is_method(uint8_t k) { return k <= 2 || (k >= 11 && k <= 14); }
}  // namespace member_kind

struct member_record {
  head h;
  std::span<const uint8_t> payload;  // a property's value block, a method's text
};

// The start of a class's payload (offsets 40 to 72): the parent's name.
std::vector<uint8_t> class_payload_start(const uint8_t* parent, uint32_t length);
// Appends one member record: `payload` is a property's value block or a
// method's text payload (function_payload), nothing for kind 15.
void append_member(std::vector<uint8_t>& out, head h, const std::vector<uint8_t>& payload);
// Reads a class's payload and checks it: a sound parent name (or none),
// `h.count` member records filling the payload, each with a sound name, a
// member kind, attributes of at most 7, a property's value as a variable's
// (value_sound), a method's lines as a function's (function_lines) and
// nothing for a property without a value.
bool class_members(const head& h, const uint8_t* payload, uint32_t length, std::vector<uint8_t>& parent,
                   std::vector<member_record>& members);

// The start of an instance's payload (offsets 40 to 72): its number in the source.
std::vector<uint8_t> instance_payload_start(uint32_t source);
// Reads an instance's payload and checks it: a source number that is not 0
// followed by zeros, and `h.count` member records filling the payload, each
// a property with a sound value (as a variable's) or without one.
bool instance_members(const head& h, const uint8_t* payload, uint32_t length, uint32_t& source,
                      std::vector<member_record>& members);

// The object file over the thread's sequential stream (sequential_files.h).
// Writing: 0, or 3 when the stream refuses.
int write_record(const head& h, const void* payload, uint32_t length);
// Reading the next head: 0 read and sound, 3 the stream failed, 7 the file
// ends or the head is unsound.
int read_record_head(head& h);
// The payload of the head just read into `out` (h.length - 40 bytes): 0, 3
// or 7 as above.
int read_payload(uint32_t length, uint8_t* out);

}  // namespace kova::copyrec
