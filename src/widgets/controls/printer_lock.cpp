// The printer lock (see the header).
#include "widgets/controls/printer_lock.h"

#include <cstdint>

namespace {
uint8_t printer_busy = 0;
}  // namespace

int lock_printer() {
  if (printer_busy) return 0;
  printer_busy = 1;
  return 1;
}

void unlock_printer() { printer_busy = 0; }

int is_printer_busy() { return printer_busy; }

int initialise_printer_lock() { return 1; }
