// A task for benchmarks that run defined functions: no input, output only
// counted into the column (so that line ends and folding behave), no
// attention. Each benchmark has its own copy of the type.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/task_io.h"
#include "core/workspace.h"

namespace kova::bench {
namespace {

struct quiet_task : task_io {
  void linein(const uint8_t** text, int32_t* length) override {
    *text = nullptr;
    *length = -1;
  }
  int cget() override { return 3; }
  void csend(uint8_t c) override { w->out_indent = c == 13 ? 0 : static_cast<uint16_t>(w->out_indent + 1); }
  void msgout(const uint8_t* text, size_t length) override {
    for (size_t i = 0; i < length; ++i) csend(text[i]);
  }
  void ascii_line_send(const uint8_t* text, size_t length) override { msgout(text, length); }
  void get_cur_line(const uint8_t** text, size_t* length) override {
    *text = nullptr;
    *length = 0;
  }
  void flush_buffer() override {}
  int check_event_attention() override { return 0; }
  int set_attention(int) override { return 0; }
  [[noreturn]] void off(int status) override { throw task_ended{status}; }
  ws* w = nullptr;
};

}  // namespace
}  // namespace kova::bench
