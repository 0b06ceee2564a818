// The installed font families.
#include "host/host_fonts.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "host/host_text.h"

namespace kova {

namespace {

constexpr uint8_t type_character = 11;
constexpr uint8_t type_nested = 15;
constexpr uint32_t vector_header = 16;  // first word, length, type and rank, one shape word

void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

void vector_header_at(uint8_t* p, uint32_t length, uint8_t type, uint32_t count) {
  put32(p, 0);
  put32(p + 4, length);
  p[8] = type;
  p[9] = 0;
  const uint16_t rank4 = 4;
  std::memcpy(p + 10, &rank4, 2);
  put32(p + 12, count);
}

struct no_case_less {
  bool operator()(const std::string& a, const std::string& b) const {
    const int c = ::strcasecmp(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;
  }
};

}  // namespace

bool font_family_names(std::vector<std::string>& names) {
  names.clear();
  if (!FcInit()) return false;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* set = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  if (!set) return false;
  std::set<std::string, no_case_less> families;
  for (int i = 0; i < set->nfont; ++i) {
    FcChar8* family = nullptr;
    // The first name of a font is its family's own; the others are aliases.
    if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch || family == nullptr) continue;
    const char* text = reinterpret_cast<const char*>(family);
    if (*text == 0 || *text == '.') continue;
    families.insert(text);
  }
  FcFontSetDestroy(set);
  names.assign(families.begin(), families.end());
  return true;
}

int get_font_list(uint8_t* result, uint32_t capacity) {
  std::vector<std::string> names;
  if (!font_family_names(names)) return 68;
  const uint64_t header = vector_header + 4 * uint64_t{names.size()};
  if (header > capacity) return 4;
  vector_header_at(result, static_cast<uint32_t>(header), type_nested, static_cast<uint32_t>(names.size()));
  uint64_t at = header;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::vector<uint8_t> text = host_text_to_internal(names[i]);
    const uint64_t item = vector_header + ((text.size() + 3) & ~uint64_t{3});
    if (at + item > capacity) return 4;
    uint8_t* p = result + at;
    vector_header_at(p, static_cast<uint32_t>(item), type_character, static_cast<uint32_t>(text.size()));
    std::memset(p + vector_header, 0, item - vector_header);
    if (!text.empty()) std::memcpy(p + vector_header, text.data(), text.size());
    put32(result + vector_header + 4 * i, static_cast<uint32_t>(at));
    at += item;
    put32(result + 4, static_cast<uint32_t>(at));
  }
  return 0;
}

}  // namespace kova
