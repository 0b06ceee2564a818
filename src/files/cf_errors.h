// The error codes of the component files and how they are raised. Every
// layer reports failure with one of the interpreter's own error codes (four
// times the index of its message); the front ends raise it with `flerr`.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

namespace cferr {
constexpr int ws_full = 4;
constexpr int domain = 12;
constexpr int length = 20;
constexpr int nonce = 24;
constexpr int unauthorized = 36;           // UNAUTHORIZED FILE ACCESS     6 1
constexpr int not_in_system = 40;          // FILE NOT IN SYSTEM           6 2
constexpr int component_not_in_file = 44;  // COMPONENT NOT IN FILE        6 3
constexpr int file_allocation = 48;        // FILE ALLOCATION EXCEEDED     6 4
constexpr int held = 52;                   // FILE OR COMPONENT HELD       6 5
constexpr int maintenance = 56;            // FILE MAINTENANCE IN PROGRESS 6 6
constexpr int user_allocation = 60;        // USER ALLOCATION EXCEEDED     6 7
constexpr int in_existence = 64;           // FILE IN EXISTENCE            6 8
constexpr int io_error = 68;               // FILE I/O ERROR               6 9
constexpr int disk_full = 72;              // DISK FULL                    6 10
constexpr int user_not_in_system = 76;     // USER NOT IN SYSTEM           6 11
constexpr int data_damaged = 80;           // DATA DAMAGED                 6 12
constexpr int file_locked = 84;            // FILE LOCKED                  6 13
constexpr int unit_not_found = 88;         // LOGICAL UNIT NOT FOUND       6 14
constexpr int interrupt = 120;             // INTERRUPT                    1 1
}  // namespace cferr

// The ⎕ET pair an error code sets when it is raised.
struct et_pair {
  int16_t major;
  int16_t minor;
};
et_pair cf_error_pair(int code);

// Raises the interpreter error of a failure code (never returns): WS FULL
// with ⎕ET 1 3, DOMAIN ERROR with 5 4, INTERRUPT through the interrupt
// routine, a file code c with 6, (c − 36) ÷ 4 + 1; other codes take their
// raiser. A FILE I/O ERROR that no trap covers first writes the latest host
// error text to the session.
[[noreturn]] void flerr(int code, ws* w);

// Writes the latest error text of the task's component files
// (`latest_error_afl`) to the session in the error colour and ends the line
// unless input is awaited; an interrupt requested meanwhile is taken at once.
void write_latest_error_afl(ws* w);

// ⎕FERROR: the latest error text as a character vector (WS FULL when it
// does not fit in the free workspace less 100 bytes).
void sfferror(ws* w);

}  // namespace kova
