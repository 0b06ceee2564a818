// The timer component, an idler of the periodical queue that fires on the first idle pass
// at or after its interval, and the global mouse object.
#pragma once

#include <cstdint>

#include "platform/periodical.h"
#include "widgets/core/component.h"

class TTimer;

class PropertyTimerEnabled : public TProperty<PropertyTimerEnabled, TTimer, bool> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyTimerEnabled)
};

class TTimer : public LPeriodical, public TComponent {
 public:
  // Interval 1000 ms, no handler; the new timer runs.
  explicit TTimer(TComponent* owner);
  ~TTimer() override = default;

  PropertyTimerEnabled Enabled{this};
  uint32_t Interval = 1000;  // milliseconds
  TNotifyEvent OnTimer;

  // Raises OnTimer once the interval has passed since the timer last fired or started.
  void SpendTime(const EventRecord& event) override;
  virtual bool GetProperty_TimerEnabled();
  // Starting takes the interval from now; stopping leaves the idle queue.
  virtual bool SetProperty_TimerEnabled(bool on);

 private:
  uint32_t mLastTick = 0;
};

KOVA_PROPERTY_ACCESS(PropertyTimerEnabled, TimerEnabled)

// The global mouse: every access through the arrow reads the mouse's global position.
class TMouse : public TObject {
 public:
  TMouse* operator->();
  int32_t x = 0;
  int32_t y = 0;
};

extern TMouse Mouse;
