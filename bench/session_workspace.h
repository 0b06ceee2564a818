// A workspace of its own for the benchmarks that run session lines in it:
// cleared, with the print-width setting 80, the lines run one by one.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "../tests/support/function_fixture.h"
#include "core/clear.h"
#include "core/supervisor.h"
#include "session/immediate.h"

namespace kova::bench {

inline std::unique_ptr<ws_context> session_workspace(uint32_t block_size, std::initializer_list<std::string> lines) {
  auto p = std::make_unique<ws_context>(block_size);
  p->lines = std::make_unique<session_lines>();
  ws* w = p->block();
  clear_ws(w);
  sup_wr16(w, 2, 80);
  for (const std::string& line : lines) test::run_session_line(line, w);
  return p;
}

}  // namespace kova::bench
