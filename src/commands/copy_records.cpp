// The object file of )COPY: record heads, their checks and their transport.
#include "commands/copy_records.h"

#include <algorithm>
#include <cstring>

#include "commands/sequential_files.h"
#include "commands/workspace_file.h"
#include "core/primitives.h"
#include "core/workspace.h"
#include "host/charset_codes.h"

namespace kova::copyrec {

namespace {

bool first_name_char(uint8_t c) { return ch::is_letter(c) || c == ch::delta || c == ch::delta_underbar; }
// The point is not among these, though the scanner of command lines accepts it in a name.
bool name_char(uint8_t c) {
  return first_name_char(c) || ch::is_digit(c) || c == ch::underbar || c == ch::high_minus;
}

// Kinds that occur only inside a class or instance are not listed, so such a head cannot stand as
// a record of its own.
bool known_kind(uint8_t k) {
  return k == kind::function || k == kind::variable || k == kind::group || k == kind::class_record ||
         k == kind::instance;
}

constexpr uint32_t group_text_at = 12;  // after the flag word, the length and the text's length

// The member records of a class's or instance's payload, from +32 of the
// payload to its end: `h.count` of them, each a sound head (a member kind,
// attributes of at most 7, a sound name) whose length stays inside, a
// property's value as a variable's, nothing for a property without a value,
// and (for a class only) a method's lines as a function's.
bool read_members(const head& h, const uint8_t* payload, uint32_t length, bool methods,
                  std::vector<member_record>& members) {
  // `member_start` counts from the start of the record, but the payload begins after the head,
  // hence the subtraction.
  uint32_t at = member_start - head_size;
  for (uint32_t i = 0; i < h.count; ++i) {
    // The sum is made in 64 bits so that it cannot wrap; the head must lie inside the payload
    // before its fields are read.
    if (uint64_t{at} + head_size > length) return false;
    const uint8_t* in = payload + at;
    member_record m;
    head& mh = m.h;
    mh.kind = in[0];
    mh.flags = in[1];
    mh.count = rd16(in + 2);
    mh.length = rd32(in + 4);
    mh.name_length = rd16(in + 8);
    // A member's length includes its head, so the minimum keeps the payload size below from
    // wrapping and makes each round move forward. The multiple of four keeps the next member on a
    // four-byte step.
    if (mh.flags > 7 || mh.length < head_size || mh.length % 4 != 0 || uint64_t{at} + mh.length > length)
      return false;
    if (mh.name_length < 1 || mh.name_length > max_name) return false;
    std::memcpy(mh.name, in + 10, max_name);
    if (!first_name_char(mh.name[0])) return false;
    for (uint32_t j = 1; j < mh.name_length; ++j)
      if (!name_char(mh.name[j])) return false;
    // Points into the caller's payload without copying, so the members can be used only as long as
    // that buffer lives unchanged.
    m.payload = std::span<const uint8_t>(in + head_size, mh.length - head_size);
    const uint32_t n = mh.length - head_size;
    if (mh.kind == member_kind::no_value) {
      if (n != 0) return false;
    } else if (mh.kind == member_kind::property) {
      // `value_sound` knows groups and variables only, so a copy of the head is relabelled for the
      // check and the member itself stays a property.
      head value = mh;
      value.kind = kind::variable;
      if (!value_sound(value, m.payload.data(), n)) return false;
    } else if (methods && member_kind::is_method(mh.kind)) {
      // The lines are split only as a check and then dropped.
      std::vector<std::span<const uint8_t>> lines;
      if (mh.count == 0 || !function_lines(mh, m.payload.data(), n, lines)) return false;
    } else {
      return false;
    }
    members.push_back(m);
    at += mh.length;
  }
  // The members must fill the payload exactly; bytes left after the last one make it unsound.
  return at == length;
}

}  // namespace

void write_head(const head& h, uint8_t out[head_size]) {
  // Clearing first leaves zeros after a short name, so equal heads give equal bytes.
  std::memset(out, 0, head_size);
  out[0] = h.kind;
  out[1] = h.flags;
  wr16(out + 2, h.count);
  wr32(out + 4, h.length);
  wr16(out + 8, h.name_length);
  std::memcpy(out + 10, h.name, std::min<uint32_t>(h.name_length, max_name));
}

// Fills `h` as it goes, so after false the fields may be partly set and must not be used. A length
// that passes is at least the head's size, so a caller can subtract the head to get the payload's
// length.
bool read_head(const uint8_t in[head_size], head& h) {
  h.kind = in[0];
  h.flags = in[1];
  h.count = rd16(in + 2);
  h.length = rd32(in + 4);
  h.name_length = rd16(in + 8);
  if (!known_kind(h.kind)) return false;
  if (h.length < head_size || h.length % 4 != 0) return false;
  if (h.name_length < 1 || h.name_length > max_name) return false;
  std::memcpy(h.name, in + 10, max_name);
  if (!first_name_char(h.name[0])) return false;
  for (uint32_t i = 1; i < h.name_length; ++i)
    if (!name_char(h.name[i])) return false;
  // A function has at least one line, its header.
  if (h.kind == kind::function && h.count == 0) return false;
  return true;
}

// Undoes `function_payload`: exactly `h.count` lines, each ended by a carriage return, then at
// most three zero bytes. The spans point into `payload` and last only as long as it does.
bool function_lines(const head& h, const uint8_t* payload, uint32_t length,
                    std::vector<std::span<const uint8_t>>& lines) {
  lines.clear();
  uint32_t from = 0;
  // Stops at the expected count, so a further carriage return falls among the padding bytes and is
  // refused there as not zero.
  for (uint32_t i = 0; i < length && lines.size() < h.count; ++i) {
    if (payload[i] != ch::carriage_return) continue;
    lines.emplace_back(payload + from, i - from);
    from = i + 1;
  }
  if (lines.size() != h.count || length - from >= 4) return false;
  for (uint32_t i = from; i < length; ++i)
    if (payload[i] != 0) return false;
  return true;
}

bool value_sound(const head& h, const uint8_t* payload, uint32_t length) {
  // The minimum of 12 covers the reads at 4 and 8 below. The value carries its own length at 4,
  // which must agree with the record's.
  if (length < 12 || rd32(payload + 4) != length) return false;
  if (h.kind == kind::group) {
    const uint32_t text = rd32(payload + 8);
    // Added in 64 bits, so a huge text length cannot wrap to a small one. Padding after the text
    // is allowed.
    return uint64_t{group_text_at} + text <= length;
  }
  if (h.kind != kind::variable) return false;
  if (payload[8] == ty::derived_fn) return false;
  return wsfile::value_block_sound(payload, length);
}

// A line must not hold a carriage return itself, or it would be read back as two.
std::vector<uint8_t> function_payload(const std::vector<std::vector<uint8_t>>& lines) {
  std::vector<uint8_t> text;
  for (const auto& l : lines) {
    text.insert(text.end(), l.begin(), l.end());
    text.push_back(ch::carriage_return);
  }
  // Pads with zeros to a multiple of four, as `read_head` requires of lengths: lines of 2 and 1
  // characters take 5 bytes with their ends and grow to 8.
  text.resize((text.size() + 3) / 4 * 4, 0);
  return text;
}

// A length of zero leaves the area all zero, which `class_members` reads as a class without a
// parent.
std::vector<uint8_t> class_payload_start(const uint8_t* parent, uint32_t length) {
  std::vector<uint8_t> out(member_start - head_size, 0);
  length = std::min(length, max_name);
  wr16(out.data(), static_cast<uint16_t>(length));
  if (length) std::memcpy(out.data() + 2, parent, length);
  return out;
}

// Sets the length itself, whatever the caller put in the head. The payload's size must be a
// multiple of four, or `read_members` will refuse the member.
void append_member(std::vector<uint8_t>& out, head h, const std::vector<uint8_t>& payload) {
  h.length = static_cast<uint32_t>(head_size + payload.size());
  const size_t at = out.size();
  out.resize(at + head_size);
  write_head(h, out.data() + at);
  out.insert(out.end(), payload.begin(), payload.end());
}

// Both results are cleared first, but after false they may hold what was read before the fault, so
// only a true return makes them usable.
bool class_members(const head& h, const uint8_t* payload, uint32_t length, std::vector<uint8_t>& parent,
                   std::vector<member_record>& members) {
  parent.clear();
  members.clear();
  const uint32_t first = member_start - head_size;
  if (length < first) return false;
  const uint32_t parent_length = rd16(payload);
  if (parent_length > max_name) return false;
  if (parent_length != 0) {
    if (!first_name_char(payload[2])) return false;
    for (uint32_t i = 1; i < parent_length; ++i)
      if (!name_char(payload[2 + i])) return false;
    parent.assign(payload + 2, payload + 2 + parent_length);
  }
  return read_members(h, payload, length, true, members);
}

std::vector<uint8_t> instance_payload_start(uint32_t source) {
  std::vector<uint8_t> out(member_start - head_size, 0);
  wr32(out.data(), source);
  return out;
}

bool instance_members(const head& h, const uint8_t* payload, uint32_t length, uint32_t& source,
                      std::vector<member_record>& members) {
  members.clear();
  source = 0;
  const uint32_t first = member_start - head_size;
  if (length < first) return false;
  source = rd32(payload);
  // Zero is no valid source, so a payload start whose source was never filled in is refused.
  if (source == 0) return false;
  for (uint32_t i = 4; i < first; ++i)
    if (payload[i] != 0) return false;
  // Methods are not allowed here: an instance record that holds one is unsound.
  return read_members(h, payload, length, false, members);
}

// The head's length is worked out here from `length`, so callers need not set it. Head and payload
// are two writes; if the second fails, the head has already been written.
int write_record(const head& h, const void* payload, uint32_t length) {
  uint8_t bytes[head_size];
  head whole = h;
  whole.length = head_size + length;
  write_head(whole, bytes);
  if (write_seq(head_size, bytes) != seq::ok) return seq::failed;
  if (length != 0 && write_seq(length, payload) != seq::ok) return seq::failed;
  return seq::ok;
}

// Returns 7 both at the end of the file and for an unsound head, so a caller cannot tell these
// apart. After 0, the payload of `h.length` less the head's size comes next and has to be read
// before another head.
int read_record_head(head& h) {
  uint8_t bytes[head_size];
  const int r = read_seq(head_size, bytes);
  if (r == seq::end_of_file) return 7;
  if (r != seq::ok) return seq::failed;
  return read_head(bytes, h) ? 0 : 7;
}

// `out` must have room for `length` bytes. A file that ends here gives 7, as in
// `read_record_head`; an empty payload reads nothing.
int read_payload(uint32_t length, uint8_t* out) {
  if (length == 0) return 0;
  const int r = read_seq(length, out);
  if (r == seq::end_of_file) return 7;
  return r == seq::ok ? 0 : seq::failed;
}

}  // namespace kova::copyrec
