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
bool name_char(uint8_t c) {
  return first_name_char(c) || ch::is_digit(c) || c == ch::underbar || c == ch::high_minus;
}

bool known_kind(uint8_t k) {
  return k == kind::function || k == kind::variable || k == kind::group || k == kind::class_record ||
         k == kind::instance;
}

constexpr uint32_t group_text_at = 12;  // after the flag word, the length and the text's length

}  // namespace

void write_head(const head& h, uint8_t out[head_size]) {
  std::memset(out, 0, head_size);
  out[0] = h.kind;
  out[1] = h.flags;
  wr16(out + 2, h.count);
  wr32(out + 4, h.length);
  wr16(out + 8, h.name_length);
  std::memcpy(out + 10, h.name, std::min<uint32_t>(h.name_length, max_name));
}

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
  if (h.kind == kind::function && h.count == 0) return false;
  return true;
}

bool function_lines(const head& h, const uint8_t* payload, uint32_t length,
                    std::vector<std::span<const uint8_t>>& lines) {
  lines.clear();
  uint32_t from = 0;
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
  if (length < 12 || rd32(payload + 4) != length) return false;
  if (h.kind == kind::group) {
    const uint32_t text = rd32(payload + 8);
    return uint64_t{group_text_at} + text <= length;
  }
  if (h.kind != kind::variable) return false;
  if (payload[8] == ty::derived_fn) return false;
  return wsfile::value_block_sound(payload, length);
}

bool members_sound(const head& h, const uint8_t* payload, uint32_t length) {
  const uint32_t first = member_start - head_size;
  if (length < first) return false;
  uint32_t at = first;
  for (uint32_t i = 0; i < h.count; ++i) {
    if (uint64_t{at} + head_size > length) return false;
    head m;
    if (!read_head(payload + at, m) || uint64_t{at} + m.length > length) return false;
    at += m.length;
  }
  return at == length;
}

std::vector<uint8_t> function_payload(const std::vector<std::vector<uint8_t>>& lines) {
  std::vector<uint8_t> text;
  for (const auto& l : lines) {
    text.insert(text.end(), l.begin(), l.end());
    text.push_back(ch::carriage_return);
  }
  text.resize((text.size() + 3) / 4 * 4, 0);
  return text;
}

int write_record(const head& h, const void* payload, uint32_t length) {
  uint8_t bytes[head_size];
  head whole = h;
  whole.length = head_size + length;
  write_head(whole, bytes);
  if (write_seq(head_size, bytes) != seq::ok) return seq::failed;
  if (length != 0 && write_seq(length, payload) != seq::ok) return seq::failed;
  return seq::ok;
}

int read_record_head(head& h) {
  uint8_t bytes[head_size];
  const int r = read_seq(head_size, bytes);
  if (r == seq::end_of_file) return 7;
  if (r != seq::ok) return seq::failed;
  return read_head(bytes, h) ? 0 : 7;
}

int read_payload(uint32_t length, uint8_t* out) {
  if (length == 0) return 0;
  const int r = read_seq(length, out);
  if (r == seq::end_of_file) return 7;
  return r == seq::ok ? 0 : seq::failed;
}

}  // namespace kova::copyrec
