// The class, property and event name tables and their lookups, and the
// value helpers the classes share.
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "core/frame.h"
#include "core/primitives.h"
#include "core/values.h"
#include "host/charset.h"
#include "marshal/marshal.h"
#include "wi/core/qwi.h"

namespace kova::qwi {

// Each table is made by including its .def list with the row macro defined for that one include,
// so a new name goes into the .def file and not here. Row order matters: the scans below start at
// the top and stop at the first match.
const name_row class_table[] = {
#define QWI_CLASS(n, i) {n, i},
#include "wi/core/qwi_classes.def"
#undef QWI_CLASS
};
const int32_t class_table_len = sizeof class_table / sizeof class_table[0];

const name_row property_table[] = {
#define QWI_PROPERTY(n, i) {n, i},
#include "wi/core/qwi_properties.def"
#undef QWI_PROPERTY
};
const int32_t property_table_len = sizeof property_table / sizeof property_table[0];

const name_row callback_table[] = {
#define QWI_EVENT(n, i) {n, i},
#include "wi/core/qwi_events.def"
#undef QWI_EVENT
};
const int32_t callback_table_len = sizeof callback_table / sizeof callback_table[0];

namespace {

// A name index over the property table: the first row of each name.
const std::unordered_map<std::string, int32_t>& property_index() {
  static const auto index = [] {
    std::unordered_map<std::string, int32_t> m;
    // emplace leaves a name that is already there alone, so the earlier row wins; plain assignment
    // would let the last one win.
    for (int32_t i = 0; i < property_table_len; ++i) m.emplace(property_table[i].name, property_table[i].id);
    return m;
  }();
  return index;
}

// An id with several spellings answers with the one in its highest row. An id without a row gives
// null, which callers must test for before using the text.
const char* first_row(const name_row* table, int32_t n, int32_t id) {
  for (int32_t i = 0; i < n; ++i)
    if (table[i].id == id) return table[i].name;
  return nullptr;
}

// Both strings must end together, so a name that is only the start of a table name does not match.
// The casts to unsigned char are needed because tolower is undefined for negative values.
bool same_blind(const char* table_name, const char* name) {
  for (;; ++table_name, ++name) {
    const auto a = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(*table_name)));
    const auto b = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(*name)));
    if (a != b) return false;
    if (a == 0) return true;
  }
}

}  // namespace

// Case counts here, unlike in the class and event look-ups. A leading brace marks a user property
// and is answered without consulting the table.
int32_t find_property_id(const char* name) {
  if (name[0] == '{') return user_property;
  // The name asked for last answers without a look-up.
  constexpr size_t kept_max = 32;
  // Kept per thread, so no lock is needed. An empty first byte means nothing is kept, so an empty
  // name always goes to the index.
  thread_local char kept[kept_max] = {};
  thread_local int32_t kept_id = unknown;
  if (kept[0] && std::strcmp(kept, name) == 0) return kept_id;
  const auto& index = property_index();
  const auto at = index.find(name);
  const int32_t id = at == index.end() ? unknown : at->second;
  // Text and id change together, so a name too long to keep leaves the earlier pair valid. A miss
  // is kept as well: the same unknown name asked twice is searched for once. The copy of n + 1
  // bytes takes the terminator along.
  if (const size_t n = std::strlen(name); n < kept_max) {
    std::memcpy(kept, name, n + 1);
    kept_id = id;
  }
  return id;
}

// Case is ignored, and row, when given, receives the table's own spelling rather than the
// caller's. Nothing is written to it when the class is not found.
int32_t find_class_id(const char* name, const char** row) {
  for (int32_t i = 0; i < class_table_len; ++i) {
    if (same_blind(class_table[i].name, name)) {
      if (row) *row = class_table[i].name;
      return class_table[i].id;
    }
  }
  return -1;
}

int32_t find_event_id(const char* name) {
  // The two letters of the prefix must be lower case; only the rest of the name may vary in case.
  // An empty name fails on its first byte, so the second is not read.
  if (name[0] != 'o' || name[1] != 'n') return not_an_event;
  for (int32_t i = 0; i < callback_table_len; ++i)
    if (same_blind(callback_table[i].name, name)) return callback_table[i].id;
  return not_an_event;
}

const char* property_name(int32_t id) { return first_row(property_table, property_table_len, id); }
const char* event_name(int32_t id) { return first_row(callback_table, callback_table_len, id); }
const char* class_row_name(int32_t id) { return first_row(class_table, class_table_len, id); }

// Clears the top bit of each byte, so 0xE1 becomes 0x61. The length is passed in, so zero bytes do
// not end the text.
std::string seven_bits(const uint8_t* text, size_t n) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(text[i] & 0x7F);
  return s;
}

// --- Value images ---------------------------------------------------------------------

namespace {

// Rounds up to a multiple of four: 13 becomes 16, and 16 stays 16.
uint32_t round4(uint64_t n) { return static_cast<uint32_t>((n + 3) & ~uint64_t{3}); }

// Lays out the head shared by the image builders and leaves the data to the caller, starting right
// after the last shape word. The rank is stored times four, so a matrix holds 8; readers divide by
// four or compare with 8. The buffer starts zeroed, which also settles the padding at the end.
std::vector<uint8_t> head_image(uint8_t type, const std::vector<uint32_t>& shape, uint64_t data) {
  const uint32_t head = arr::shape + 4 * static_cast<uint32_t>(shape.size());
  std::vector<uint8_t> v(round4(head + data), 0);
  wr32(v.data() + 4, static_cast<uint32_t>(v.size()));
  v[arr::type] = type;
  wr16(v.data() + arr::rank4, static_cast<uint16_t>(4 * shape.size()));
  for (size_t i = 0; i < shape.size(); ++i) wr32(v.data() + arr::shape + 4 * i, shape[i]);
  return v;
}

}  // namespace

// All or nothing: when the image does not fit, the result is left untouched.
int deliver(uint8_t* result, uint32_t space, const std::vector<uint8_t>& image) {
  if (image.size() > space) return qerr::ws_full;
  std::memcpy(result, image.data(), image.size());
  return 0;
}

// The answer is a vector even for one character or none. The text must already be in the internal
// character set; table names pass through display_to_internal first.
std::vector<uint8_t> text_image(const std::string& internal) {
  std::vector<uint8_t> v = head_image(ty::character, {static_cast<uint32_t>(internal.size())}, internal.size());
  std::memcpy(v.data() + arr::shape + 4, internal.data(), internal.size());
  return v;
}

// The shape is not compared with the number of values, so the caller must keep them in step. An
// empty shape makes a scalar, {2} a vector of two.
std::vector<uint8_t> ints_image(const std::vector<int32_t>& values, const std::vector<uint32_t>& shape) {
  std::vector<uint8_t> v = head_image(ty::integer, shape, 4 * uint64_t{values.size()});
  uint8_t* d = v.data() + arr::shape + 4 * shape.size();
  for (size_t i = 0; i < values.size(); ++i) wr32(d + 4 * i, static_cast<uint32_t>(values[i]));
  return v;
}

std::vector<uint8_t> floats_image(const std::vector<double>& values, const std::vector<uint32_t>& shape) {
  std::vector<uint8_t> v = head_image(ty::floating, shape, 8 * uint64_t{values.size()});
  uint8_t* d = v.data() + arr::shape + 4 * shape.size();
  // The test keeps a null pointer, which an empty vector may give, away from memcpy.
  if (!values.empty()) std::memcpy(d, values.data(), 8 * values.size());
  return v;
}

// The head is followed by one offset word per item and then by the items, each padded to four
// bytes. Offsets count from the start of the whole value. With two items of 24 and 20 bytes, the
// first lies 8 bytes after the start of the slots and the second 24 bytes after the first.
std::vector<uint8_t> nested_image(const std::vector<std::vector<uint8_t>>& items, const std::vector<uint32_t>& shape) {
  uint64_t total = 4 * uint64_t{items.size()};
  for (const auto& i : items) total += round4(i.size());
  std::vector<uint8_t> v = head_image(ty::nested, shape, total);
  const uint32_t slots = arr::shape + 4 * static_cast<uint32_t>(shape.size());
  uint32_t at = slots + 4 * static_cast<uint32_t>(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    wr32(v.data() + slots + 4 * i, at);
    std::memcpy(v.data() + at, items[i].data(), items[i].size());
    at += round4(items[i].size());
  }
  return v;
}

std::vector<uint8_t> copy_image(const uint8_t* value) { return {value, value + sub_length(value)}; }

// An array without items still carries a prototype behind its head, which tells what kind of item
// it would hold.
std::vector<uint8_t> empty_nested(const std::vector<uint32_t>& shape, const std::vector<uint8_t>& proto) {
  std::vector<uint8_t> v = nested_image({}, shape);
  const size_t head = v.size();
  v.resize(head + round4(proto.size()), 0);
  std::memcpy(v.data() + head, proto.data(), proto.size());
  // The length written by nested_image covered the head alone, so it is written again now that the
  // prototype is included.
  wr32(v.data() + 4, static_cast<uint32_t>(v.size()));
  return v;
}

std::string display_to_internal(const char* display) {
  std::string s;
  for (const char* p = display; *p; ++p) s.push_back(static_cast<char>(fontin(static_cast<uint8_t>(*p))));
  return s;
}

// Builds the same layout as text_image, but straight in the caller's memory and without a
// temporary vector. The size is tested before the first write.
int deliver_display_text(uint8_t* result, uint32_t space, const char* display) {
  const size_t n = std::strlen(display);
  const uint32_t head = arr::shape + 4;
  const uint32_t length = round4(uint64_t{head} + n);
  if (length > space) return qerr::ws_full;
  std::memset(result, 0, head);
  wr32(result + 4, length);
  result[arr::type] = ty::character;
  wr16(result + arr::rank4, 4);
  wr32(result + arr::shape, static_cast<uint32_t>(n));
  uint8_t* d = result + head;
  for (size_t i = 0; i < n; ++i) d[i] = fontin(static_cast<uint8_t>(display[i]));
  // The result is not zeroed beforehand as a vector would be, so the padding is cleared by hand.
  std::memset(d + n, 0, length - head - n);
  return 0;
}

// Works from a counted string, so zero bytes inside the text survive; deliver_display_text stops
// at the first one.
int deliver_internal_text(uint8_t* result, uint32_t space, const std::string& internal) {
  const size_t n = internal.size();
  const uint32_t head = arr::shape + 4;
  const uint64_t length = round4(uint64_t{head} + n);
  if (length > space) return qerr::ws_full;
  std::memset(result, 0, head);
  wr32(result + 4, static_cast<uint32_t>(length));
  result[arr::type] = ty::character;
  wr16(result + arr::rank4, 4);
  wr32(result + arr::shape, static_cast<uint32_t>(n));
  std::memcpy(result + head, internal.data(), n);
  std::memset(result + head + n, 0, length - head - n);
  return 0;
}

namespace {

// Element i of a simple numeric array as a whole number: booleans,
// integers, and floats within 10^-6 of a whole number; else DOMAIN ERROR.
int colour_element(const uint8_t* value, uint64_t i, int32_t* out) {
  const uint8_t type = sub_type(value);
  const uint8_t* data = sub_data(value);
  double d = 0;
  // Booleans are packed from the top bit of each 32-bit word: element 0 is bit 31 of the first
  // word, element 33 is bit 30 of the second.
  if (type == ty::boolean)
    d = (rd32(data + 4 * (i / 32)) >> (31 - i % 32)) & 1;
  else if (type == ty::integer)
    d = static_cast<int32_t>(rd32(data + 4 * i));
  else if (type == ty::floating) {
    std::memcpy(&d, data + 8 * i, 8);
    const double whole = std::round(d);
    // 254.9999999 passes as 255, while 254.9 is refused.
    if (std::fabs(d - whole) > 1e-6) return qerr::domain;
    d = whole;
  } else {
    return qerr::domain;
  }
  *out = static_cast<int32_t>(d);
  return 0;
}

}  // namespace

int get_colour_values(const uint8_t* value, int32_t* fore, int32_t* back) {
  *fore = *back = -3;
  // -3 stands for a colour that was not given. Both outputs hold it from the start, so no value at
  // all succeeds and means "change nothing" to the callers.
  if (!value) return 0;
  const uint8_t type = sub_type(value);
  if (type == ty::character) return qerr::domain;
  const uint32_t rank = sub_rank4(value) / 4;
  if (rank > 2) return qerr::rank;
  // A matrix is accepted when it holds exactly one element, which is then read as a single colour.
  if (rank == 2 && sub_count(value) != 1) return qerr::rank;
  const uint64_t n = sub_count(value);
  // One number is the fore colour, two are fore and back, three are the parts of the fore colour,
  // six the parts of both.
  if (rank == 1 && n != 1 && n != 2 && n != 3 && n != 6) return qerr::length;
  int32_t c[6] = {0, 0, 0, 0, 0, 0};
  for (uint64_t i = 0; i < n && i < 6; ++i) {
    // Numbers given as separate items come as a nested vector of numeric
    // scalars; any other item is no colour.
    int rc = 0;
    if (type == ty::nested) {
      const uint8_t* item = sub_item(value, i);
      const uint8_t t = sub_type(item);
      rc = t == ty::nested || t == ty::character || sub_count(item) != 1 ? qerr::domain : colour_element(item, 0, c + i);
    } else {
      rc = colour_element(value, i, c + i);
    }
    if (rc) return rc;
  }
  auto component = [](int32_t k) { return k >= 0 && k <= 255; };
  switch (n) {
    // Whole colour numbers are not range-checked, so markers such as -1 reach the callers.
    case 1: *fore = c[0]; break;
    case 2:
      *fore = c[0];
      *back = c[1];
      break;
    case 3:
      // The first part takes the lowest byte: 255 128 0 gives 255 + 32768 = 33023.
      if (!component(c[0]) || !component(c[1]) || !component(c[2])) return qerr::domain;
      *fore = c[0] + 256 * c[1] + 65536 * c[2];
      break;
    default:
      // Only a length of six gets here. All parts are tested before either output is set, so one
      // bad part leaves both at -3.
      for (int k = 0; k < 6; ++k)
        if (!component(c[k])) return qerr::domain;
      *fore = c[0] + 256 * c[1] + 65536 * c[2];
      *back = c[3] + 256 * c[4] + 65536 * c[5];
      break;
  }
  return 0;
}

int get_translated_caption(const uint8_t* value, std::string& out, size_t maximum) {
  // Captions are mostly short: they are read into the stack, longer ones
  // into a buffer of their own.
  constexpr size_t on_stack = 3001;
  char local[on_stack];
  std::unique_ptr<char[]> own;
  char* buffer = local;
  // The limit does not count the terminator: 3000 characters still fit the stack buffer, 3001 do
  // not.
  if (maximum >= on_stack) {
    own = std::make_unique<char[]>(maximum + 1);
    buffer = own.get();
  }
  if (const int rc = get_translated_text(value, buffer, static_cast<uint32_t>(maximum))) return rc;
  out.clear();
  for (const char* p = buffer; *p; ++p) {
    if (*p == '&') {
      // A single & is dropped and a doubled one gives one, so "&Save && Exit" becomes "Save &
      // Exit". Looking one ahead is allowed at the end, where the terminator is found.
      if (p[1] == '&') {
        out.push_back('&');
        ++p;
      }
      continue;
    }
    out.push_back(*p);
  }
  return 0;
}

int get_bitmap_from_apl_data(bitmap16* bitmap, const uint8_t* value) {
  if (!bitmap) return qerr::no_memory;
  if (sub_rank4(value) != 8) return qerr::rank;
  const uint8_t type = sub_type(value);
  if (type != ty::integer && type != ty::boolean) return qerr::domain;
  const auto rows = static_cast<int32_t>(rd32(value + arr::shape));
  const auto cols = static_cast<int32_t>(rd32(value + arr::shape + 4));
  const uint8_t* d = sub_data(value);
  const size_t n = size_t(rows) * size_t(cols);
  bool mono = type == ty::boolean;
  if (!mono) {
    // Integers that are all 0 or 1 are drawn as black and white. One other value makes the whole
    // matrix colours, and a 1 in it is then a very dark red instead of white.
    mono = true;
    for (size_t i = 0; i < n && mono; ++i) {
      const auto v = static_cast<int32_t>(rd32(d + 4 * i));
      mono = v == 0 || v == 1;
    }
  }
  // The bitmap takes its width first, while the shape holds rows first.
  bitmap->resize(cols, rows);
  // 255 is widened to the full 65535 and other bytes are multiplied by 256. Shifting right by
  // eight, as return_apl_data_from_bitmap does, gives the same byte back: 128 becomes 32768 and
  // then 128 again.
  auto component = [](uint32_t byte) { return static_cast<uint16_t>(byte == 255 ? 65535 : byte * 256); };
  for (size_t i = 0; i < n; ++i) {
    uint16_t r = 0, g = 0, b = 0;
    if (mono) {
      const bool white = type == ty::boolean ? ((rd32(d + 4 * (i / 32)) >> (31 - i % 32)) & 1) != 0
                                             : rd32(d + 4 * i) != 0;
      r = g = b = white ? 65535 : 0;
    } else {
      const uint32_t v = rd32(d + 4 * i);
      r = component(v & 0xFF);
      g = component((v >> 8) & 0xFF);
      b = component((v >> 16) & 0xFF);
    }
    bitmap->rgb[3 * i] = r;
    bitmap->rgb[3 * i + 1] = g;
    bitmap->rgb[3 * i + 2] = b;
  }
  return 0;
}

int return_apl_data_from_bitmap(uint8_t* result, const bitmap16* bitmap, uint32_t space) {
  if (!bitmap) return qerr::no_memory;
  const uint64_t n = uint64_t(bitmap->width) * uint64_t(bitmap->height);
  // Tested before the pixels are converted, so a result that is too small costs no work on a large
  // bitmap.
  if (uint64_t{space} <= 20 + 4 * n) return qerr::ws_full;
  std::vector<int32_t> values(n);
  for (uint64_t i = 0; i < n; ++i)
    values[i] = (bitmap->rgb[3 * i] >> 8) | ((bitmap->rgb[3 * i + 1] >> 8) << 8) | ((bitmap->rgb[3 * i + 2] >> 8) << 16);
  return deliver(result, space,
                 ints_image(values, {static_cast<uint32_t>(bitmap->height), static_cast<uint32_t>(bitmap->width)}));
}

}  // namespace kova::qwi
