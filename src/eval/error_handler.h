// The error handler: what runs at a recovery point once an error entry point
// has thrown `apl_error`. It looks for a trap that covers the error, and
// without one reports it on the session: the message, the failing line after
// its prefix, and a caret under the failing token. The three lines are kept
// as a character vector (`dead_man`, read by ⎕EM).
#pragma once

#include <cstdint>

#include "core/errors.h"
#include "core/workspace.h"

namespace kova {

// Evaluator modes that a handled error resumes with.
namespace resume {
constexpr int value = 2;        // ⎕EA / ⎕EC produced a value in place of the failed call
constexpr int end_of_line = 12; // a trap branches to its line
constexpr int new_line = 13;    // evaluated input supplied a new line
constexpr int prompt = 18;      // back to the session prompt
}  // namespace resume

// The recovery point's call: handles the error that was thrown and returns
// the evaluator mode to resume with. An error raised while it runs (the
// handler may raise, for instance from evaluated input) is handled in turn.
int report_error(const apl_error& e, ws* w);

// The handler itself: `code` may change on the way out of functions,
// `raised` stays as raised. A message (length and internal-charset text) is
// given only by ⎕ES and ⎕ERS. Returns the evaluator mode to resume with.
int errorl(int32_t code, uint32_t msg_length, int32_t raised, const uint8_t* msg_text, ws* w);

// Builds the message block at the heap top and records it in `dead_man`
// (none when the free space runs out: the text then goes straight to the
// session).
void make_em(int32_t code, uint32_t msg_length, const uint8_t* msg_text, ws* w);

// The last step of reporting: hands the error on to the execute machinery,
// to evaluated input, or to the immediate-execution loop. Returns the mode.
int error_hand_on(int32_t code, uint32_t msg_length, const uint8_t* msg_text, ws* w);
// The evaluated-input prompt (`do_quadin`), which `error_hand_on` asks again after
// an error in evaluated input; set where evaluated input is built
// (eval/quad_io.cpp), so that the handler links without it.
extern int (*quad_input_again)(uint16_t state, ws* w);
// The :Try trap (set by the control structures): the catch line to go on
// at, or -1.
extern int32_t (*try_catch_line)(ws* w);

// The execute machinery's part in the handler (eval/execute.h), set where
// it is built, so that the handler links without it: an error in an ⎕EA or
// ⎕EC level (true when taken: resume with mode 2), popping execute levels,
// the error exit of an execute level that no trap covers, and a use count
// exhausted while an ⎕EA text is tokenised.
struct execute_trap_hooks {
  bool (*ea)(ws*) = nullptr;
  bool (*ec)(ws*) = nullptr;
  void (*pop)(ws*) = nullptr;
  void (*exit)(ws*) = nullptr;
  void (*ea_symuse)(uint32_t cursor, ws*) = nullptr;
};
extern execute_trap_hooks execute_traps;

// Clears the whole state indicator, or `count` defined-function frames of it.
void siclr(ws* w);
void siclr_n(int32_t count, ws* w);

// Message pieces.
uint8_t errpex(ws* w);      // "⍎ " inside an execute that no ⎕EA/⎕EC covers; the last character written (0: none)
void fnsub(ws* w);          // the function-and-line prefix "NAME[n] "
void err_linenum(ws* w);    // that prefix, or six blanks in immediate execution; clears `msg_lines`
void print_clin(ws* w);     // the current line, recording the caret column
void tchdck(ws* w);         // the trace prefix
void crlm(ws* w);           // a carriage return when the output column is not 0
[[noreturn]] void sinten(ws* w);  // ends the output line and resumes the prompt

// Writes a NUL-terminated internal-charset text and a carriage return to the
// session, unless the text is empty or the current frame has a trap word.
void print_extended_error(const uint8_t* text, ws* w);
// Shows the text as above, then raises the code through its raiser.
[[noreturn]] void raise_extended_error(int32_t code, const uint8_t* text, ws* w);
// The same for a host-encoded text (at most 511 characters are kept).
[[noreturn]] void raise_extended_error_ascii(int32_t code, const char* text, ws* w);
// Writes a host-encoded explanatory line (at most 255 characters) on a line
// of its own, marked as error output, before the caller raises its error;
// nothing while an error-trapping context (⎕EA, :Try, ⎕ERX) holds messages
// back.
void print_errmsg_ascii(const char* text, ws* w);

// The error handler for an error caught at the execution recovery point:
// the mode it resumes with.
int handle_error(const apl_error& e, ws* w);

}  // namespace kova
