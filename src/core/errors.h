// Error entry points. An error entry point never returns: it sets the error
// state in the header and throws `apl_error`; a recovery point is the catch
// that handles it (see eval/error_handler.h for what the catch calls).
// Internal inconsistencies go to `sup_syser`.
#pragma once

#include <cstdint>
#include <string>

#include "core/workspace.h"

namespace kova {

// Error codes (errors.def): four times the index into the error-message
// table.
namespace err {
#define KOVA_ERROR(name, code, number, message) inline constexpr uint16_t name = code;
#include "core/errors.def"
// The execute machinery's own code: no message line is written for it.
constexpr int32_t execute_exit = -4;
}  // namespace err

// Thrown by the error entry points once the header holds the error state.
// `code` is what the handler starts from; `raised` stays as raised while the
// handler may turn the code into DOMAIN ERROR on the way out of functions.
// `message` is the text of a user-supplied message (⎕ES, ⎕ERS; internal
// charset), used when `cmd_flags` 0x02 is set.
struct apl_error {
  int32_t code;
  int32_t raised = code;
  std::string message{};
};

// Thrown by the caret report of an error found while a line is tokenised
// or a definition analysed, after the report: the line recovery point
// abandons the line and prompts again.
struct line_recovery {
  int value = 1;
};

// Thrown by `sup_syser` after the report and the clear: the workspace has
// been cleared and the session goes on.
struct system_error {
  std::string unit;
  int line;
};

// The raisers: each sets its own code and ⎕ET pair.
[[noreturn]] void xwsfll(ws* w);          // WS FULL                  ⎕ET 1 3
[[noreturn]] void synter_noarray(ws* w);  // SYNTAX ERROR             ⎕ET 2 1
[[noreturn]] void synter_badline(ws* w);  // SYNTAX ERROR             ⎕ET 2 2
[[noreturn]] void synter_class(ws* w);    // SYNTAX ERROR             ⎕ET 2 3
[[noreturn]] void synter(ws* w);          // SYNTAX ERROR             ⎕ET 2 4
[[noreturn]] void domner(ws* w);          // DOMAIN ERROR             ⎕ET 5 4
[[noreturn]] void ranker(ws* w);          // RANK ERROR               ⎕ET 5 2
[[noreturn]] void lener(ws* w);           // LENGTH ERROR             ⎕ET 5 3
[[noreturn]] void noncer(ws* w);        // NONCE ERROR              ⎕ET 2 4
[[noreturn]] void valer(ws* w);           // VALUE ERROR              ⎕ET 3 2
[[noreturn]] void indxer(ws* w);          // INDEX ERROR              ⎕ET 5 5
[[noreturn]] void valence_error(ws* w);   // VALENCE ERROR            ⎕ET 5 1
[[noreturn]] void axis_error(ws* w);      // AXIS ERROR               ⎕ET 5 6
[[noreturn]] void limit_error(ws* w);     // SYSTEM LIMIT             ⎕ET 1 8
[[noreturn]] void depth_error(ws* w);     // SYSTEM LIMIT             ⎕ET 1 10
[[noreturn]] void symtab_full(ws* w);     // SYMBOL TABLE FULL        ⎕ET 1 4
[[noreturn]] void sc_error(ws* w);        // STRUCTURED CONTROL ERROR ⎕ET 2 10
// (WS FULL, SYSTEM LIMIT and SYMBOL TABLE FULL found while a line is
// tokenised take the caret forms of xwsfll, limit_error and symtab_full:
// eval/error_report.h.)
// INTERRUPT (code 120, ⎕ET 1 1): the attention handler's raise.
[[noreturn]] void interrupt_error(ws* w);
// The code rounded down to a multiple of 4, with ⎕ET 0 1: an error returned
// by a shared-variable or host service.
[[noreturn]] void sv_error(int32_t code, ws* w);
// The code rounded down to a multiple of 4; the ⎕ET pair is left as the
// caller set it.
[[noreturn]] void error(int32_t code, ws* w);

// The resets every raise performs, with the code recorded in the header
// (`err_code`, `err_line`, `err_event`) and the previous message block
// freed. Callers that throw `apl_error` themselves (⎕ES) call this first;
// the raisers above call it for their own code.
void error_resets(int32_t code, ws* w);

[[noreturn]] void sup_syser(const char* unit, int line, ws* w);

}  // namespace kova
