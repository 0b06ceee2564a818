// Error entry points. An error entry point never returns: it sets the error
// state in the header and throws `apl_error`; a recovery point is the catch
// that handles it. Internal inconsistencies go to `sup_syser`.
#pragma once

#include <cstdint>
#include <string>

#include "core/workspace.h"

namespace kova {

// Error codes: four times the index into the error-message table.
namespace err {
constexpr uint16_t ws_full = 4;
constexpr uint16_t syntax = 8;
constexpr uint16_t domain = 12;
constexpr uint16_t rank = 16;
constexpr uint16_t length = 20;
constexpr uint16_t nonce = 24;
constexpr uint16_t value = 28;
constexpr uint16_t index = 32;
constexpr uint16_t valence = 92;
constexpr uint16_t axis = 96;
constexpr uint16_t system_limit = 104;
constexpr uint16_t symbol_table_full = 108;
constexpr uint16_t defn = 112;
constexpr uint16_t interrupt = 120;
constexpr uint16_t structured_control = 128;
}  // namespace err

// Thrown by the error entry points once the header holds the error state.
struct apl_error {
  uint16_t code;
};

// Thrown by `sup_syser` after the report and the clear: the workspace has
// been cleared and the session goes on.
struct system_error {
  std::string unit;
  int line;
};

[[noreturn]] void xwsfll(ws* w);
[[noreturn]] void noncer_1(ws* w);
[[noreturn]] void synter(ws* w);
[[noreturn]] void synter_noarray(ws* w);
[[noreturn]] void synter_class(ws* w);
[[noreturn]] void domner(ws* w);
[[noreturn]] void ranker(ws* w);
[[noreturn]] void lener(ws* w);
[[noreturn]] void valer(ws* w);
[[noreturn]] void valence_error(ws* w);
[[noreturn]] void axis_error(ws* w);
// Raises the code (rounded down to a multiple of 4) with the ⎕ET pair that
// the caller has set.
[[noreturn]] void error(uint32_t code, ws* w);
[[noreturn]] void sup_syser(const char* unit, int line, ws* w);

}  // namespace kova
