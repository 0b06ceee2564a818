// The idle and repeat queues. A periodical stopped or deleted while a queue is being served
// is skipped; one started meanwhile waits for the next pass.
#include "platform/periodical.h"

#include <algorithm>
#include <vector>

#include "platform/ticks.h"

namespace {

// The list is built on first use, so it exists however early a periodical starts; it holds bare
// pointers and owns nothing.
std::vector<LPeriodical*>& Idlers() {
  static std::vector<LPeriodical*> list;
  return list;
}

std::vector<LPeriodical*>& Repeaters() {
  static std::vector<LPeriodical*> list;
  return list;
}

bool Contains(const std::vector<LPeriodical*>& list, const LPeriodical* p) {
  return std::find(list.begin(), list.end(), p) != list.end();
}

}  // namespace

// Leaving both queues here keeps them free of dangling pointers.
LPeriodical::~LPeriodical() {
  StopIdling();
  StopRepeating();
}

void LPeriodical::StartIdling() {
  if (!IsIdling()) Idlers().push_back(this);
}

void LPeriodical::StopIdling() { std::erase(Idlers(), this); }

bool LPeriodical::IsIdling() const { return Contains(Idlers(), this); }

// Calling this again restarts the wait with the new interval but adds no second entry.
void LPeriodical::StartRepeating(uint32_t intervalTicks) {
  mInterval = intervalTicks;
  mLastRun = TickCount();
  if (!IsRepeating()) Repeaters().push_back(this);
}

void LPeriodical::StopRepeating() { std::erase(Repeaters(), this); }

bool LPeriodical::IsRepeating() const { return Contains(Repeaters(), this); }

void LPeriodical::DevoteTimeToIdlers(const EventRecord& event) {
  // SpendTime may change the live queue, which would invalidate its iterators, so the loop walks a
  // copy.
  std::vector<LPeriodical*> list = Idlers();
  for (LPeriodical* p : list)
    if (Contains(Idlers(), p)) p->SpendTime(event);
}

void LPeriodical::DevoteTimeToRepeaters(const EventRecord& event) {
  std::vector<LPeriodical*> list = Repeaters();
  for (LPeriodical* p : list) {
    // Only the pointer's value is compared, so a deleted periodical is never dereferenced.
    if (!Contains(Repeaters(), p)) continue;
    uint32_t now = TickCount();
    // Unsigned subtraction survives counter wrap: from 0xFFFFFFF0 to 0x10 is 32 ticks.
    if (now - p->mLastRun < p->mInterval) continue;
    // Stamped before the call, since SpendTime may delete p.
    p->mLastRun = now;
    p->SpendTime(event);
  }
}
