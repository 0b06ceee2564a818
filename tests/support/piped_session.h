// A cleared workspace whose session output goes to a pipe, for tests that
// check the exact text a piped session writes (the console task drops the
// blanks at the end of a line).
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "core/clear.h"
#include "core/supervisor.h"
#include "core/values.h"
#include "format/display_simple.h"
#include "format/session_output.h"
#include "host/charset.h"
#include "task/console_task.h"

namespace kova::testing_support {

// A cleared workspace whose session output goes to a pipe.
struct piped_session {
  piped_session() : ctx(1u << 20), w(ctx.block()) {
    clear_ws(w);
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    console_options o;
    o.in_fd = -1;
    o.out_fd = fds[1];
    task = std::make_unique<console_task>(o, w);
    sup_attn(1, w);
  }
  ~piped_session() {
    task.reset();
    close(fds[0]);
  }
  void set_pw(uint16_t pw) { wr16(w->at(wsl::symtab + 16 * 3 + 4), pw); }
  std::string text() {
    task.reset();
    close(fds[1]);
    std::string s;
    char b[4096];
    for (ssize_t n; (n = read(fds[0], b, sizeof b)) > 0;) s.append(b, static_cast<size_t>(n));
    return s;
  }
  void write(const std::string& utf8) {
    for (uint8_t c : utf8_to_internal(utf8).text) cdisp(c, w);
  }
  // An integer array of the given shape.
  uint32_t ints(std::vector<uint32_t> shape, std::vector<int32_t> v) {
    const uint32_t b = heap_alloc(array_block_length(4 * static_cast<uint32_t>(shape.size()), 4 * v.size()), w);
    set_arr_header(w, b, ty::integer, static_cast<uint16_t>(4 * shape.size()));
    for (size_t i = 0; i < shape.size(); ++i) wr32(w->at(b + arr::shape + 4 * static_cast<uint32_t>(i)), shape[i]);
    for (size_t i = 0; i < v.size(); ++i) wri32(w->at(arr_data(w, b) + 4 * static_cast<uint32_t>(i)), v[i]);
    return b;
  }
  uint32_t floats(std::vector<uint32_t> shape, std::vector<double> v) {
    const uint32_t b = heap_alloc(array_block_length(4 * static_cast<uint32_t>(shape.size()), 8 * v.size()), w);
    set_arr_header(w, b, ty::floating, static_cast<uint16_t>(4 * shape.size()));
    for (size_t i = 0; i < shape.size(); ++i) wr32(w->at(b + arr::shape + 4 * static_cast<uint32_t>(i)), shape[i]);
    for (size_t i = 0; i < v.size(); ++i) wrf64(w->at(arr_data(w, b) + 8 * static_cast<uint32_t>(i)), v[i]);
    return b;
  }
  void show(uint32_t b) { display_array(nullptr, nullptr, nullptr, &b, w); }

  ws_context ctx;
  ws* w;
  int fds[2];
  std::unique_ptr<console_task> task;
};

}  // namespace kova::testing_support
