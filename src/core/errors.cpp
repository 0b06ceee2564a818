// Error entry points: the standard raise, and the system-error report.
#include "core/errors.h"

#include <cstdio>
#include <string>

#include <string_view>
#include <vector>

#include "core/clear.h"
#include "core/system_error_dump.h"
#include "core/task_io.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "core/error_table.h"
#include "core/heap.h"
#include "core/values.h"

namespace kova {

namespace {

// The standard raise: the ⎕ET pair, the resets, and off to the nearest
// recovery point.
[[noreturn]] void raise_error(uint16_t code, uint16_t et_major, uint16_t et_minor, ws* w) {
  w->et_major = et_major;
  w->et_minor = et_minor;
  error_resets(code, w);
  throw apl_error{code};
}

int32_t round_code(int32_t code) { return code & ~int32_t{3}; }

}  // namespace

void error_resets(int32_t code, ws* w) {
  // The nested-build bit goes as well: a result left half built in the
  // nested-build area must not send the next results there.
  w->eval_flags &= static_cast<uint8_t>(~((evb::errors_kept | evb::ec_pending) | evb::nested_build));
  w->state &= static_cast<uint16_t>(~st::poll_attention);
  w->err_flags &= static_cast<uint8_t>(~errb::showing_values);
  w->this_aux = 0;
  w->cmd_flags &= static_cast<uint8_t>(~cmdb::user_message);
  w->err_line = static_cast<uint16_t>(w->line_no);
  w->err_code = static_cast<uint16_t>(code);
  const uint32_t message = w->dead_man;
  w->dead_man = 0;
  mgarb(message, w);
  // Pending system-command output of the task is discarded here once the
  // task layer keeps any.
  w->err_event = error_number(code);
}

void xwsfll(ws* w) { raise_error(err::ws_full, 1, 3, w); }
void synter_noarray(ws* w) { raise_error(err::syntax, 2, 1, w); }
void synter_badline(ws* w) { raise_error(err::syntax, 2, 2, w); }
void synter_class(ws* w) { raise_error(err::syntax, 2, 3, w); }
void synter(ws* w) { raise_error(err::syntax, 2, 4, w); }
void domner(ws* w) { raise_error(err::domain, 5, 4, w); }
void ranker(ws* w) { raise_error(err::rank, 5, 2, w); }
void lener(ws* w) { raise_error(err::length, 5, 3, w); }
void noncer(ws* w) { raise_error(err::nonce, 2, 4, w); }
void valer(ws* w) { raise_error(err::value, 3, 2, w); }
void indxer(ws* w) { raise_error(err::index, 5, 5, w); }
void valence_error(ws* w) { raise_error(err::valence, 5, 1, w); }
void axis_error(ws* w) { raise_error(err::axis, 5, 6, w); }
void limit_error(ws* w) { raise_error(err::system_limit, 1, 8, w); }
void depth_error(ws* w) { raise_error(err::system_limit, 1, 10, w); }
void symtab_full(ws* w) { raise_error(err::symbol_table_full, 1, 4, w); }
void sc_error(ws* w) { raise_error(err::structured_control, 2, 10, w); }
void interrupt_error(ws* w) { raise_error(err::interrupt, 1, 1, w); }

void sv_error(int32_t code, ws* w) {
  const int32_t c = round_code(code);
  w->et_major = 0;
  w->et_minor = 1;
  error_resets(c, w);
  throw apl_error{c};
}

void error(int32_t code, ws* w) {
  const int32_t c = round_code(code);
  error_resets(c, w);
  throw apl_error{c};
}

void sup_syser(const char* unit, int line, ws* w) {
  const std::string location = system_error_location(unit, line);
  write_system_error_dump(location, w);
  // The report, in the internal character set.
  std::vector<uint8_t> text;
  for (char c : std::string_view("SYSTEM ERROR")) text.push_back(fontin(static_cast<uint8_t>(c)));
  task_io* t = task_of(w);
  if (t) {
    w->state |= st::writing_error;
    t->msgout(text.data(), static_cast<uint32_t>(text.size()));
    t->csend(ch::carriage_return);
    w->state &= static_cast<uint16_t>(~st::writing_error);
    text.clear();
    for (size_t i = 0; i < location.size() && i < 1023; ++i) text.push_back(fontin(static_cast<uint8_t>(location[i])));
    t->msgout(text.data(), static_cast<uint32_t>(text.size()));
    t->csend(ch::carriage_return);
  } else {
    std::fprintf(stderr, "SYSTEM ERROR\n%s\n", location.c_str());
    std::fflush(stderr);
  }
  clear_ws(w);
  throw system_error{unit ? unit : "", line};
}

}  // namespace kova
