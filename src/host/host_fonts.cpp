// The installed font families.
#include "host/host_fonts.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace kova {

namespace {

// Names that differ only in case are ordered by their bytes, so the set keeps both: "ARIAL" comes
// before "Arial". With strcasecmp alone the set would take them for duplicates and drop one.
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
  // An empty pattern matches every font, and the null configuration means the current one. The
  // pattern and object set are needed only for this call, so both are released before the result
  // is tested.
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
    // The text belongs to the font set; the string made here outlives FcFontSetDestroy.
    families.insert(text);
  }
  FcFontSetDestroy(set);
  names.assign(families.begin(), families.end());
  return true;
}

}  // namespace kova
