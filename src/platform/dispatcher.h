// The event dispatcher: takes one event from the layer's queue and sends it where it
// belongs, draws windows that need it, and gives idle time to the periodicals. The
// application object of the widget framework derives from it and overrides the handlers.
#pragma once

#include "platform/events.h"

class QTimer;

class LEventDispatcher {
 public:
  LEventDispatcher();
  virtual ~LEventDispatcher();
  LEventDispatcher(const LEventDispatcher&) = delete;
  LEventDispatcher& operator=(const LEventDispatcher&) = delete;

  static LEventDispatcher* GetCurrentEventDispatcher() { return sCurrent; }

  // One pass: Qt's events, the window manager's requests, then one event from the queue,
  // or else one window update, or else idle time; repeaters get time on every pass.
  void ProcessNextEvent();
  void Run();   // passes until Quit, sleeping while nothing happens
  void Quit() { mRunning = false; }
  bool IsRunning() const { return mRunning; }
  void SetSleepTime(uint32_t ticks) { mSleepTicks = ticks; }
  uint32_t GetSleepTime() const { return mSleepTicks; }

  virtual void DispatchEvent(const EventRecord& event);
  virtual void EventMouseDown(const EventRecord& event);  // to the window hit
  virtual void EventMouseUp(const EventRecord& event);    // to the pane last clicked
  virtual void EventKeyDown(const EventRecord& event);    // to the target commander
  virtual void EventAutoKey(const EventRecord& event);
  virtual void EventKeyUp(const EventRecord& event);
  // A click in the menu bar: the command of the item chosen goes to the target, with the
  // item's menu title highlighted until it has run.
  virtual void ClickMenuBar(const EventRecord& event);
  // Every item with a command in the current menu bar object's menus takes the target's
  // status of it: enabled or not, its check mark when the command uses one, and its text
  // when the status names one.
  virtual void UpdateMenus();
  virtual void AdjustCursor(const EventRecord& event);    // the pane under the mouse
  virtual void UseIdleTime(const EventRecord& event);     // the idlers

 private:
  static LEventDispatcher* sCurrent;
  LEventDispatcher* mPrevious;
  bool mRunning = false;
  uint32_t mSleepTicks = 3;
};
