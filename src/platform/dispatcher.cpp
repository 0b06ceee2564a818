// The event dispatcher.
#include "platform/dispatcher.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

#include "platform/commander.h"
#include "platform/menu_model.h"
#include "platform/periodical.h"
#include "platform/ticks.h"
#include "platform/window.h"

// Moves input from the event queue to windows, panes and commanders, one event a pass, and fills a
// pass without an event with one window update or with cursor and idle work. Run repeats
// ProcessNextEvent, which hands a taken event to DispatchEvent, and that switches to virtual
// handlers. Mouse downs go by position, mouse ups to the pane last clicked, keys and menu commands
// to the current target. Dispatchers form a stack through sCurrent and mPrevious, so they have to
// be destroyed in the reverse order of their creation.
LEventDispatcher* LEventDispatcher::sCurrent = nullptr;

LEventDispatcher::LEventDispatcher() : mPrevious(sCurrent) { sCurrent = this; }

LEventDispatcher::~LEventDispatcher() {
  if (sCurrent == this) sCurrent = mPrevious;
}

void LEventDispatcher::ProcessNextEvent() {
  UEventQueue::PumpPlatformEvents();
  LWindow::ProcessWindowManagerRequests();

  EventRecord event;
  if (UEventQueue::Take(everyEvent, event)) {
    DispatchEvent(event);
  } else {
    LWindow* update = nullptr;
    // Windows count from 1 and a null ends the search. Only the first visible window that needs it
    // is drawn, so three dirty windows take three passes without events.
    for (int n = 1; LWindow* w = LWindow::FindNthWindow(n); ++n)
      if (w->IsVisible() && w->NeedsUpdate()) {
        update = w;
        break;
      }
    // With nothing queued, a record is made up from the present time, mouse and modifiers, so that
    // the idlers and repeaters still get a usable event.
    event = EventRecord{};
    event.when = TickCount();
    event.where = UEventQueue::sMouse;
    // The btnState bit is set while the button is up, as in a classic Mac OS event record.
    event.modifiers = uint16_t(UEventQueue::sKeyModifiers | (UEventQueue::sButtonDown ? 0 : btnState));
    if (update != nullptr) {
      event.what = updateEvt;
      update->UpdatePort();
    } else {
      AdjustCursor(event);
      UseIdleTime(event);
    }
  }
  LPeriodical::DevoteTimeToRepeaters(event);
}

void LEventDispatcher::Run() {
  mRunning = true;
  QTimer wake;
  wake.setSingleShot(true);
  while (mRunning) {
    ProcessNextEvent();
    // Sleeping with events still queued would hold them back, so the loop goes straight on to the
    // next pass.
    if (!mRunning || mSleepTicks == 0 || UEventQueue::Count() > 0) continue;
    QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
    if (d == nullptr) continue;
    // Ticks are sixtieths of a second: the default 3 gives 3 * 1000 / 60 = 50 ms. The timer ends
    // the wait below even when no platform event comes.
    wake.start(int(mSleepTicks * 1000 / 60));
    d->processEvents(QEventLoop::WaitForMoreEvents);
  }
}

void LEventDispatcher::DispatchEvent(const EventRecord& event) {
  switch (event.what) {
    case mouseDown: EventMouseDown(event); break;
    case mouseUp:
      LPane::sWhenLastMouseUp = event.when;
      EventMouseUp(event);
      break;
    case keyDown: EventKeyDown(event); break;
    case autoKey: EventAutoKey(event); break;
    case keyUp: EventKeyUp(event); break;
    default: break;
  }
}

void LEventDispatcher::EventMouseDown(const EventRecord& event) {
  LWindow* window = nullptr;
  int16_t part = LWindow::FindWindow(event.where, window);
  if (window != nullptr) window->HandleClick(event, part);
}

void LEventDispatcher::EventMouseUp(const EventRecord& event) {
  if (LPane::sLastPaneClicked != nullptr) LPane::sLastPaneClicked->EventMouseUp(event);
}

void LEventDispatcher::EventKeyDown(const EventRecord& event) {
  if (LCommander* target = LCommander::GetTarget()) target->ProcessKeyPress(event);
}

void LEventDispatcher::EventAutoKey(const EventRecord& event) { EventKeyDown(event); }

void LEventDispatcher::EventKeyUp(const EventRecord&) {}

void LEventDispatcher::AdjustCursor(const EventRecord& event) {
  LWindow* window = nullptr;
  if (LWindow::FindWindow(event.where, window) != inContent || !window->IsActive()) return;
  Point port = event.where;
  window->GlobalToPortPoint(port);
  window->AdjustMouse(port, event, nullptr);
}

void LEventDispatcher::UseIdleTime(const EventRecord& event) {
  LPeriodical::DevoteTimeToIdlers(event);
}

void LEventDispatcher::ClickMenuBar(const EventRecord& event) {
  // The choice holds the menu's id in the high 16 bits and the item's number in the low 16:
  // 0x00800003 is item 3 of menu 128.
  int32_t choice = MenuSelect(event.where);
  LMenu* menu = choice != 0 ? LMenu::FetchMenu(ResIDT(choice >> 16)) : nullptr;
  CommandT command = menu != nullptr ? menu->CommandFromIndex(int16_t(choice & 0xFFFF)) : 0;
  LCommander* target = LCommander::GetTarget();
  if (command == 0 || target == nullptr) {
    HiliteMenu(0);
    return;
  }
  StUnhiliteMenu unhilite;
  LCommander::sUpdateCommandStatus = true;
  target->ProcessCommand(command, &choice);
}

void LEventDispatcher::UpdateMenus() {
  LCommander* target = LCommander::GetTarget();
  if (LMenuBar::sMenuBar == nullptr || target == nullptr) return;
  for (LMenu* menu : LMenuBar::sMenuBar->Menus())
    for (int16_t i = 1; i <= menu->CountItems(); ++i) {
      SMenuItem* item = menu->Item(i);
      if (item->command == 0) continue;
      // Reset for each item: when the target sets nothing, the item is disabled but keeps its mark
      // and text.
      bool enabled = false, usesMark = false;
      uint16_t mark = 0;
      std::string name;
      target->ProcessCommandStatus(item->command, enabled, usesMark, mark, name);
      item->enabled = enabled;
      // A submenu's entry keeps its text and its mark, the submenu's id.
      if (item->key == kHierarchicalKey) continue;
      if (usesMark) item->mark = mark;
      if (!name.empty()) item->text = name;
    }
  // Cleared only after a full pass; the early return above leaves the update due.
  LCommander::sUpdateCommandStatus = false;
}
