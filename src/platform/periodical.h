// Periodicals: idlers run on every pass of the event loop that finds no event, repeaters on
// every pass once their interval (in ticks) has passed.
#pragma once

#include <cstdint>

#include "platform/events.h"

class LPeriodical {
 public:
  LPeriodical() = default;
  LPeriodical(const LPeriodical&) = delete;
  LPeriodical& operator=(const LPeriodical&) = delete;
  virtual ~LPeriodical();

  void StartIdling();
  void StopIdling();
  bool IsIdling() const;
  void StartRepeating(uint32_t intervalTicks = 0);
  void StopRepeating();
  bool IsRepeating() const;

  virtual void SpendTime(const EventRecord& event) = 0;

  static void DevoteTimeToIdlers(const EventRecord& event);
  static void DevoteTimeToRepeaters(const EventRecord& event);

 private:
  uint32_t mInterval = 0;
  uint32_t mLastRun = 0;
};
