// Ticks from std::chrono::steady_clock; double-click time and beep from Qt.
#include "platform/ticks.h"

#include <QApplication>
#include <chrono>

namespace {

TickSource gTickSource = nullptr;
uint32_t gBeeps = 0;

uint32_t ClockTicks() {
  using namespace std::chrono;
  static const steady_clock::time_point start = steady_clock::now();
  auto ns = duration_cast<nanoseconds>(steady_clock::now() - start).count();
  return uint32_t(uint64_t(ns) * 60 / 1'000'000'000);
}

}  // namespace

uint32_t TickCount() { return gTickSource ? gTickSource() : ClockTicks(); }

void SetTickSource(TickSource source) { gTickSource = source; }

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
