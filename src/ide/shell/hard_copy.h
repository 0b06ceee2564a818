// Session hard copy (⎕HC): while a task's hard copy prints, all the text of its
// session (the lines the user enters, the output the interpreter writes) is
// drawn on the printer's canvas as the session shows it, line under line,
// with a print position kept from one call to the next and a new page when
// one fills. Lines are not wrapped.
//
// A hard copy holds the printer lock from opening to closing, so no other
// print job runs meanwhile; the print position and the page geometry are the
// application's, so one task's hard copy at a time. Main side only; nothing
// is shown to the user, no print dialog either.
#pragma once

#include <cstdint>

namespace kova {
class apl_task;
}

// ⎕HC for `task`: 0 closes; 1 opens and prints, or resumes printing; -1 opens
// without printing, or suspends it (the job and the position stay); 99 the
// state; 1000 print only (6 when no hard copy is open); -1000 shown again;
// 7 when opening finds the printer busy; any other code, or no task, 1.
int quadhc(kova::apl_task* task, int code);
// Clears the task's print-only flag and ends its hard copy when it has one
// open: the job ends (a failure there is ignored), the lock is freed. 0.
int close_qhc(kova::apl_task* task);
// Prints `text` (display-font bytes, zero-terminated) at the print position:
// carriage return and line feed end a line, a lone line feed moves down
// without returning, form feed starts a page, backspace steps back one "M".
// Nothing while no hard copy is open. 0.
int write_printer(const char* text);

// The longest run of characters drawn at once.
constexpr int kHardCopyChunk = 510;
