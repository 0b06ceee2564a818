/*
 * Gives the text for a key, or its translation when the source set through
 * SetLocalisedStringSource has one; that source is one pointer shared by all callers without a
 * lock, so set it before other threads ask.
 */
#include "host/localised_strings.h"

#include <cstring>

namespace {
LocalisedStringSource gSource = nullptr;
}

void SetLocalisedStringSource(LocalisedStringSource source) { gSource = source; }

char* GetLocalisedString(char* out, const char* key, int size) {
  if (out == nullptr || size < 1) return out;
  if (key == nullptr) key = "";
  size_t n = std::strlen(key);
  if (n > size_t(size - 1)) n = size_t(size - 1);
  // The key goes in first, so it stands when there is no source or no translation.
  std::memcpy(out, key, n);
  out[n] = 0;
  std::string text;
  if (gSource != nullptr && gSource(key, text)) {
    if (text.size() > size_t(size - 1)) {
      out[0] = 0;
    } else {
      std::memcpy(out, text.data(), text.size());
      out[text.size()] = 0;
    }
  }
  return out;
}
