// Error entry points: the standard raise, and the system-error report.
#include "core/errors.h"

#include <cstdio>
#include <string>

#include "core/clear.h"
#include "core/heap.h"

namespace kova {

namespace {

// Error number of each error index (code / 4), the first item of ⎕LER.
constexpr uint16_t ertabn[33] = {0,  1,  2,  11, 4,  5,  16, 6,  3,  19, 18, 20, 21, 24, 23, 28, 29,
                                 17, 40, 27, 26, 41, 42, 7,  8,  9,  10, 12, 14, 15, 13, 25, 43};
constexpr uint16_t unknown_error_number = 15;

// Header bits that every raise clears.
constexpr uint8_t eval_clear_on_error = 0x04 | 0x08;
constexpr uint8_t err_flags_clear_on_error = 0x80;
constexpr uint8_t cmd_user_message = 0x02;

// The standard raise: record the error in the header and leave for the
// nearest recovery point.
[[noreturn]] void raise_error(uint16_t code, uint16_t et_major, uint16_t et_minor, ws* w) {
  w->et_major = et_major;
  w->et_minor = et_minor;
  w->eval_flags &= static_cast<uint8_t>(~eval_clear_on_error);
  w->state &= static_cast<uint16_t>(~st::poll_attention);
  w->err_flags &= static_cast<uint8_t>(~err_flags_clear_on_error);
  w->this_aux = 0;
  w->cmd_flags &= static_cast<uint8_t>(~cmd_user_message);
  w->err_line = static_cast<uint16_t>(w->line_no);
  w->err_code = code;
  const uint32_t message = w->dead_man;
  w->dead_man = 0;
  mgarb(message, w);
  // Pending system-command output of the task is discarded here once the
  // task layer keeps any.
  w->err_event = code / 4 <= 32 ? ertabn[code / 4] : unknown_error_number;
  throw apl_error{code};
}

}  // namespace

void xwsfll(ws* w) { raise_error(err::ws_full, 1, 3, w); }
void noncer_1(ws* w) { raise_error(err::nonce, 2, 4, w); }

void sup_syser(const char* unit, int line, ws* w) {
  std::string name = unit ? unit : "";
  if (const auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  std::string location = "Location: " + name + "[" + std::to_string(line) + "]";
  if (location.size() > 200) location.resize(200);
  std::fprintf(stderr, "SYSTEM ERROR\n%s\n", location.c_str());
  std::fflush(stderr);
  clear_ws(w);
  throw system_error{unit ? unit : "", line};
}

}  // namespace kova
