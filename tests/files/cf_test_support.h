// Shared pieces of the component-file tests: a temporary folder and names in
// the internal character set.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/charset.h"

namespace kova::test {

// A fresh folder, removed with everything in it at the end.
struct temp_folder {
  temp_folder() {
    std::string t = (std::filesystem::temp_directory_path() / "kova_cf_XXXXXX").string();
    path = ::mkdtemp(t.data());
  }
  ~temp_folder() {
    std::error_code e;
    std::filesystem::remove_all(path, e);
  }
  std::string file(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

// A host text as the internal characters an APL program gives.
inline std::vector<uint8_t> internal(const std::string& s) {
  std::vector<uint8_t> v;
  for (unsigned char c : s) v.push_back(fontin(c));
  return v;
}
// Internal characters back to host text.
inline std::string host_text(const uint8_t* t) {
  std::string s;
  for (; *t; ++t) s += static_cast<char>(fontout(*t));
  return s;
}

}  // namespace kova::test
