// Timers and the mouse.
#include "widgets/controls/timer.h"

#include "platform/events.h"
#include "platform/ticks.h"

TTimer::TTimer(TComponent* owner) : TComponent(owner) { SetProperty_TimerEnabled(true); }

bool TTimer::GetProperty_TimerEnabled() { return IsIdling(); }

bool TTimer::SetProperty_TimerEnabled(bool on) {
  if (on && !IsIdling()) {
    mLastTick = TickCount();
    StartIdling();
  } else if (!on && IsIdling()) {
    StopIdling();
  }
  return on;
}

void TTimer::SpendTime(const EventRecord&) {
  uint32_t now = TickCount();
  uint32_t elapsed = now - mLastTick;
  // Counted in 64 bits, so that a timer idle for more than 19 hours still fires.
  uint64_t milliseconds = uint64_t(elapsed) * 1000u / 60u;
  if (milliseconds < Interval) return;
  mLastTick = now;  // the handler's own time does not count towards the next interval
  if (OnTimer) OnTimer(static_cast<TComponent*>(this));
}

TMouse Mouse;

TMouse* TMouse::operator->() {
  Point p;
  GetGlobalMouse(p);
  x = p.h;
  y = p.v;
  return this;
}
