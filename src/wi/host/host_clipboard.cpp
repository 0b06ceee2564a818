// The clipboard's flavours as APL values, and component 4 of the host
// channel (see the header). The array flavour is in clipboard_arrays.cpp.
#include "wi/host/host_clipboard.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/primitives.h"
#include "session/host_devices.h"
#include "host/charset.h"
#include "platform/clipboard.h"

namespace kova {

namespace {

constexpr int ok = 0, space_short = 4, wrong_value = 12, wrong_rank = 16, unknown = 24, no_data = 28;

uint8_t type_of(const uint8_t* v) { return v[8]; }
// The 16-bit field at byte 10 holds the shape's length in bytes, four to an axis: 8 there means a
// matrix.
uint32_t rank_of(const uint8_t* v) { return rd16(v + 10) / 4; }
uint32_t dim(const uint8_t* v, uint32_t i) { return rd32(v + 12 + 4 * i); }
// The data begins right after the dimensions, at byte 12 for a scalar, 16 for a vector and 20 for
// a matrix.
const uint8_t* data_of(const uint8_t* v) { return v + 12 + 4 * rank_of(v); }
uint64_t count_of(const uint8_t* v) {
  // Starting from 1 gives a scalar, which has no dimensions, its one element; a dimension of 0
  // makes the count 0.
  uint64_t n = 1;
  for (uint32_t i = 0; i < rank_of(v); ++i) n *= dim(v, i);
  return n;
}

// Characters as one row: a scalar, a vector or a matrix of one row; 16 for
// more rows (or more axes), 0 when they can go.
int one_row(const uint8_t* v) {
  const uint32_t r = rank_of(v);
  if (r <= 1) return ok;
  // The last axis is left out of the test, so shape 1 5 passes. Shape 2 5 gives 16, and so does 0
  // 5, although it has no characters at all.
  for (uint32_t i = 0; i + 1 < r; ++i)
    if (dim(v, i) != 1) return wrong_rank;
  return ok;
}

// A 16-bit unit in the processor's order.
void append_unit(std::vector<uint8_t>& bytes, uint16_t unit) {
  uint8_t two[2];
  std::memcpy(two, &unit, 2);
  bytes.insert(bytes.end(), two, two + 2);
}

// The table-of-numbers check's memory: the clipboard it looked at and what it found.
struct table_check {
  uint64_t generation = 0;
  int answer = 0, format = -1, length = 0;
  // A running total: it is carried over when the rest of the record is replaced for a new
  // clipboard.
  uint64_t scans = 0;
};
table_check& table_state() {
  static table_check state;
  return state;
}

// The first tab or comma met outside a number becomes the separator of the whole text. A comma in
// text already separated by tabs then reaches strtod, which finds no number there, so the text is
// refused. "1,2" gives format 1; "1 2" never sets a separator and gives 2, the same as tabs.
bool is_table_text(const std::string& text, int& format) {
  char separator = 0;
  bool any = false;
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end) {
    const char c = *p;
    if (c == ' ' || c == '\r' || c == '\n' || (separator != 0 && c == separator)) {
      ++p;
      continue;
    }
    if (separator == 0 && (c == '\t' || c == ',')) {
      separator = c;
      ++p;
      continue;
    }
    char* after = nullptr;
    std::strtod(p, &after);
    // strtod leaves `after` at `p` when no number starts there; one such word makes the whole text
    // no table. This also guarantees that the loop moves forward.
    if (after == p) return false;
    any = true;
    p = after;
  }
  format = separator == ',' ? 1 : 2;
  // Text of blanks and separators alone passes the loop but holds no number, so it is no table.
  return any;
}

}  // namespace

int write_to_clipboard(const void* data, int32_t length, OSType flavour) {
  if (length < 0) return 68;
  UScrap::SetData(flavour, data, length, false);
  return ok;
}

int32_t get_clipboard_data_size(OSType flavour) { return UScrap::GetData(flavour); }

int read_from_clipboard(void* buffer, int32_t capacity, OSType flavour) {
  std::vector<uint8_t> bytes;
  if (!UScrap::HasData(flavour)) return no_data;
  UScrap::GetData(flavour, &bytes);
  // The size is tested before anything is copied, so an answer of 4 leaves the buffer untouched.
  if (int64_t(bytes.size()) > capacity) return space_short;
  // An empty vector's data pointer may be null, which memcpy must not be given even for no bytes.
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  return ok;
}

int clipboard_has_csv_array(int* format, int* length) {
  *format = -1;
  *length = 0;
  table_check& s = table_state();
  const uint64_t generation = UScrap::Generation();
  // The same generation means the same clipboard, so the stored answer serves, a negative one
  // included.
  if (generation == s.generation) {
    *format = s.format;
    *length = s.length;
    return s.answer;
  }
  // The record is set to "no table" for this generation first, so the early returns below leave a
  // valid negative answer behind and the text is not scanned again.
  s = table_check{generation, 0, -1, 0, s.scans};
  if (!UScrap::HasData(flavour_text)) return 0;
  std::vector<uint8_t> bytes;
  UScrap::GetData(flavour_text, &bytes);
  ++s.scans;
  int found = -1;
  if (!is_table_text(std::string(bytes.begin(), bytes.end()), found)) return 0;
  s.answer = 1;
  s.format = found;
  // The length is that of the text in bytes, not the number of values in the table.
  s.length = static_cast<int>(bytes.size());
  *format = s.format;
  *length = s.length;
  return 1;
}

uint64_t clipboard_table_scans() { return table_state().scans; }

bool clipboard_has_array() {
  int format = 0, length = 0;
  // Array data settles the question at once; the text is scanned only without it.
  return UScrap::HasData(flavour_array) || clipboard_has_csv_array(&format, &length) == 1;
}

void unicode_write_clipboard(const uint8_t* text, int32_t count, bool internal) {
  if (count < 0) return;
  std::vector<uint16_t> units(static_cast<size_t>(count));
  // convert_to_unicode is given internal characters, so text in the display encoding goes through
  // fontin first.
  for (int32_t i = 0; i < count; ++i) units[i] = convert_to_unicode(internal ? text[i] : fontin(text[i]));
  unicode_write_clipboard_raw(units.data(), count);
}

void unicode_write_clipboard_raw(const uint16_t* units, int32_t count) {
  if (count < 0) return;
  UScrap::SetData(flavour_unicode, units, count * 2, false);
}

std::unique_ptr<uint16_t[]> unicode_read_clipboard() {
  if (!UScrap::HasData(flavour_unicode)) return nullptr;
  std::vector<uint8_t> bytes;
  UScrap::GetData(flavour_unicode, &bytes);
  // Rounded up, so an odd byte at the end still makes a unit: 3 bytes give 2 units, and the copy
  // of 4 bytes takes the added zero as its last.
  const size_t n = (bytes.size() + 1) / 2;
  auto units = std::make_unique<uint16_t[]>(n + 1);
  bytes.push_back(0);  // an odd count's last unit has no high byte
  std::memcpy(units.get(), bytes.data(), 2 * n);
  units[n] = 0;
  return units;
}

int mac_read_clipboard(uint8_t* result, uint32_t space, OSType flavour) {
  std::vector<uint8_t> bytes;
  UScrap::GetData(flavour, &bytes);
  const uint64_t size = bytes.size();
  // Each unit of Unicode text and each four bytes of other data take an
  // integer of four bytes: the block is checked at its true length.
  const uint64_t elements = flavour == flavour_text ? size : flavour == flavour_unicode ? (size + 1) / 2 : (size + 3) / 4;
  // The data part of the block. Five bytes make 5 characters padded to 8 bytes as 'TEXT', 3
  // integers in 12 bytes as 'utxt', and 2 integers in 8 bytes under another flavour.
  const uint64_t data = flavour == flavour_text ? (size + 3) & ~uint64_t{3} : 4 * elements;
  // The 16 bytes are the vector's header with its one dimension. The test comes before the first
  // write, so a block that is too small is not touched.
  if (uint64_t{space} < size + 16 || uint64_t{space} < 16 + data) return space_short;
  const uint8_t type = flavour == flavour_text ? ty::character : ty::integer;
  result_header(result, type, 1, static_cast<uint32_t>(16 + data));
  wr32(result + 12, static_cast<uint32_t>(elements));
  uint8_t* out = result + 16;
  if (flavour == flavour_text) {
    for (uint64_t i = 0; i < size; ++i) out[i] = fontin(bytes[i]);
  } else if (flavour == flavour_unicode) {
    bytes.push_back(0);
    for (uint64_t i = 0; i < elements; ++i) wri32(out + 4 * i, int32_t(rd16(bytes.data() + 2 * i)));
  } else {
    // Cleared first so that the unused bytes of the last integer are 0 when the size is no
    // multiple of four.
    std::memset(out, 0, data);
    if (size) std::memcpy(out, bytes.data(), size);
  }
  return ok;
}

int mac_write_clipboard(const uint8_t* value, OSType flavour) {
  const uint8_t type = type_of(value);
  const uint64_t n = count_of(value);
  const uint8_t* data = data_of(value);
  std::vector<uint8_t> bytes;
  if (type == ty::character) {
    // Only characters are held to one row; integers of any shape go out in the order they are
    // stored.
    if (const int r = one_row(value)) return r;
    if (flavour == flavour_text) {
      for (uint64_t i = 0; i < n; ++i) bytes.push_back(fontout(data[i]));
    } else if (flavour == flavour_unicode) {
      for (uint64_t i = 0; i < n; ++i) append_unit(bytes, convert_to_unicode(data[i]));
    } else {
      // Under other flavours the characters' bytes go out unconverted.
      bytes.assign(data, data + n);
    }
  } else if (type == ty::integer && flavour != flavour_text) {
    if (flavour == flavour_unicode) {
      // Only the low 16 bits of each integer are kept: 65601 goes out as 65.
      for (uint64_t i = 0; i < n; ++i) append_unit(bytes, uint16_t(rd32(data + 4 * i) & 0xFFFF));
    } else {
      bytes.assign(data, data + 4 * n);
    }
  } else {
    return wrong_value;
  }
  // The last argument is true here and false in the functions that add a flavour: this is what
  // replaces the old content.
  UScrap::SetData(flavour, bytes.data(), int32_t(bytes.size()), true);
  return ok;
}

int mac_r1000_clip(int32_t code, uint8_t* result, uint32_t space) {
  switch (code) {
    case 1: return mac_read_clipboard(result, space, flavour_text);
    case 2: return mac_read_clipboard(result, space, flavour_picture);
    default: return unknown;
  }
}

int mac_w1000_clip(int32_t code, const uint8_t* value) {
  switch (code) {
    case 1: return mac_write_clipboard(value, flavour_text);
    case 2: return mac_write_clipboard(value, flavour_picture);
    default: return unknown;
  }
}

}  // namespace kova
