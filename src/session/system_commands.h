// The system commands: the dispatcher that the session's system-command
// hook calls, and the handlers of the state-indicator and settings commands.
#pragma once

#include <cstdint>
#include <vector>

#include "commands/command_table.h"
#include "core/workspace.h"

namespace kova {

// Reads and runs the command line `text` (from the ")", `length` counting
// it). 0: done, or refused with a message; 12: a fault in the line or a
// failed handler; 8: nothing followed the ")" (the prompt is written).
int dispatch_command(const uint8_t* text, uint32_t length, ws* w);

// The handlers of commands that are not built yet: one place, by code.
// Their commands write INCORRECT COMMAND meanwhile; returns the result.
int unbuilt_command(const command_line& cl, ws* w);

// Writes the error-table text of `code` as an error report on a line of
// its own.
void display_error(int32_t code, ws* w);
// INCORRECT COMMAND as an error report; clears the transfer-in-progress
// bit. Returns 0.
int c_incorrect(ws* w);

// The state-indicator display. `count` entries at most (0x7FFFFFFF all);
// mode bit 1 adds the local names, bit 4 the statements, bit 2 leaves out
// the suspension mark of the next entry. Lines end with a carriage return.
// Returns false for a negative count.
bool state_indicator_text(int32_t count, uint8_t mode, std::vector<uint8_t>& out, ws* w);
// Writes the display to the session: 0, or 12 after INCORRECT COMMAND for a
// negative count.
int csie(int32_t count, uint8_t mode, ws* w);
// The value of ⎕SI: the display of every level as one character vector,
// lines separated by carriage returns.
void sfsi(ws* w);

}  // namespace kova
