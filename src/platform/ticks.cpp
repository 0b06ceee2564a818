// Ticks from the host layer's monotonic clock; double-click time and beep from Qt.
#include "platform/ticks.h"

#include <QApplication>

#include "host/host_ticks.h"

namespace {
uint32_t gBeeps = 0;
}  // namespace

// One clock with the interpreter tasks' scheduler.
uint32_t TickCount() { return kova::tick_count(); }

void SetTickSource(TickSource source) { kova::set_tick_source(source); }

uint32_t GetDblTime() {
  int ms = QApplication::doubleClickInterval();
  if (ms <= 0) ms = 500;
  return uint32_t(ms) * 60 / 1000;
}

void SysBeep(int16_t) {
  ++gBeeps;
  QApplication::beep();
}

uint32_t BeepCount() { return gBeeps; }
