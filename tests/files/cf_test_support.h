// Shared pieces of the component-file tests: a temporary folder, names in
// the internal character set, and a front end that keeps what the session
// would show.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/task_io.h"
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

// The session of the tests: output kept as host text, attention requests
// handed out when asked for.
struct recording_task : task_io {
  void linein(const uint8_t** text, int32_t* length) override {
    *text = nullptr;
    *length = -1;
  }
  int cget() override { return 3; }
  void csend(uint8_t c) override { shown += c == 13 ? '\n' : static_cast<char>(fontout(c)); }
  void msgout(const uint8_t* text, size_t length) override {
    for (size_t i = 0; i < length; ++i) csend(text[i]);
  }
  void ascii_line_send(const uint8_t* text, size_t length) override {
    msgout(text, length);
    csend(13);
  }
  void get_cur_line(const uint8_t** text, size_t* length) override {
    *text = nullptr;
    *length = 0;
  }
  void flush_buffer() override {}
  int check_event_attention() override {
    ++polls;
    const int r = requests;
    requests = 0;
    return r;
  }
  int set_attention(int) override { return 0; }
  [[noreturn]] void off(int status) override { throw task_ended{status}; }

  std::string shown;
  int polls = 0;
  int requests = 0;
};

}  // namespace kova::test
