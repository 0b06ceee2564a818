// The printer lock: one flag for the whole program, held while a print job or a
// session hard copy owns the printer, so that only one prints at a time. Main side only
// (no two tasks run at once, so the flag needs no atomic operation).
#pragma once

// 0 when the printer is already busy; otherwise marks it busy and answers 1.
int lock_printer();
// Marks the printer free.
void unlock_printer();
// The busy flag.
int is_printer_busy();
// Answers 1 and does nothing else (the lock is free at start-up).
int initialise_printer_lock();
