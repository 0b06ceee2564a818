// The form's handling of the mouse for the controls in its window: focus, pop-up menus,
// the framework's mouse events, the made-up release after a control's own tracking, and
// the cursor.
#include "platform/drag_drop.h"
#include "platform/events.h"
#include "platform/mouse_polling.h"
#include "platform/ticks.h"
#include "widgets/controls/form.h"
#include "widgets/controls/menus.h"
#include "widgets/controls/page_control.h"
#include "widgets/controls/screen.h"

Point TForm::sLastMousePoint{-32768, -32768};

TComponent* TForm::DynamicCastPaneToComponent(LPane* pane) {
  if (pane == nullptr) return nullptr;
  if (TControl* control = TControl::FromPane(pane)) return control;
  return dynamic_cast<TComponent*>(pane);
}

namespace {

// The deepest pane of the form under a port point, or the form itself.
LPane* PaneUnder(TForm* form, Point portPt) {
  LPane* pane = form->FindDeepSubPaneContaining(portPt.h, portPt.v);
  return pane != nullptr ? pane : static_cast<LWindow*>(form);
}

// A control-click (or a hold) on a control with an automatic pop-up menu shows the menu;
// true when it did.
bool PoppedUp(TComponent* component, SMouseDownEvent const& mouseDown) {
  auto* control = dynamic_cast<TControl*>(component);
  if (control == nullptr || control->PopupMenu == nullptr || !control->PopupMenu->AutoPopup) return false;
  TPopupMenu* menu = control->PopupMenu;
  Point where = mouseDown.macEvent.where;
  if (mouseDown.macEvent.modifiers & (controlKey | rightControlKey)) {
    menu->Popup(where.h, where.v);
    return true;
  }
  if (menu->mHoldDelay == 0) return false;
  uint32_t start = TickCount();
  for (;;) {
    if (!StillDown()) return false;
    Point now;
    GetGlobalMouse(now);
    if (now.h != where.h || now.v != where.v) return false;
    if (TickCount() - start >= menu->mHoldDelay) {
      menu->Popup(where.h, where.v);
      return true;
    }
  }
}

}  // namespace

void TForm::Click(SMouseDownEvent& mouseDown) {
  if (mClosePending) return;
  uint64_t me = mGeneration;
  bool outer = !mInClick;
  mInClick = true;
  // Every way out: the flag goes, and a close asked meanwhile is carried out.
  auto finish = [&]() {
    if (!StillHere(me) || !outer) return;
    mInClick = false;
    if (mClosePending) ForcePendingClose();
  };

  LPane* pane = PaneUnder(this, mouseDown.wherePort);
  TComponent* component = DynamicCastPaneToComponent(pane);

  if (PoppedUp(component, mouseDown)) return finish();
  if (!StillHere(me)) return;

  // Focus. Every click on a page control goes this way, also a repeated one, and leaves
  // the keyboard target to the control's own tracking.
  bool repeat = false;
  bool pageControl = dynamic_cast<TPageControl*>(component) != nullptr;
  if (pane != LPane::sLastPaneClicked || pageControl) {
    if (dynamic_cast<LCommander*>(pane) != nullptr || pageControl) {
      TComponent* previous = TComponent::GetActiveControl();
      if (previous != nullptr) {
        TComponent::SetActiveControl(component);
        if (previous != component && !previous->OnExit.IsEmpty()) {
          previous->EvtExit();
          if (!StillHere(me)) return;
          if (TComponent::GetActiveControl() != component) return finish();
        }
        if (!pageControl && !LCommander::SwitchTarget(this)) return finish();
      }
      if (component != nullptr) {
        component->EvtEnter();
        if (!StillHere(me)) return;
      }
    }
    LPane::sLastPaneClicked = pane;
  } else {
    repeat = true;
  }
  TComponent::SetActiveControl(component);

  // A drag, when the control wants one and the mouse moves while held.
  if (auto* control = dynamic_cast<TControl*>(component);
      control != nullptr && LDropArea::DragAndDropIsPresent() && !control->OnStartDrag.IsEmpty() &&
      UMousePolling::WaitMoved(mouseDown.macEvent.where, this)) {
    Rect rect;
    if (control->PreparetoBeDragged(rect)) {
      control->BeginDrag(true, -1);  // saves and restores the screen's cursor around it
      if (!StillHere(me)) return;
      EventRecord release;  // the drag took the release
      UEventQueue::Take(mUpMask, release);
      return finish();
    }
  }

  // The mouse-down event.
  if (component != nullptr && !component->OnMouseDown.IsEmpty() && pane->IsEnabled()) {
    Point saved = mouseDown.whereLocal;
    mouseDown.whereLocal = mouseDown.wherePort;
    pane->PortToLocalPoint(mouseDown.whereLocal);
    component->EvtMouseDown(mouseDown);
    if (!StillHere(me)) return;
    mouseDown.whereLocal = saved;
    if (mClosePending) {
      mInClick = false;
      ForcePendingClose();
      return;
    }
    if (PaneUnder(this, mouseDown.wherePort) != LPane::sLastPaneClicked) return finish();
  }

  // The pane handles the click.
  mFakeMouseUpWanted = mFakeMouseUpClick = false;
  if (component != nullptr) component->mOwningForm = this;
  if (pane != static_cast<LWindow*>(this)) {
    if (pane->IsEnabled()) pane->Click(mouseDown);
  } else if (IsEnabled()) {
    mouseDown.whereLocal = mouseDown.wherePort;
    PortToLocalPoint(mouseDown.whereLocal);
    UpdateClickCount(mouseDown);
    if (ExecuteAttachments(msg_Click, &mouseDown)) ClickSelf(mouseDown);
  }
  if (!StillHere(me)) return;

  // The release the pane's tracking took.
  if (mFakeMouseUpWanted && LPane::sLastPaneClicked == pane && pane->IsEnabled()) {
    mFakeMouseUpWanted = false;
    FakeMouseUpEvent(mFakeMouseUpClick);
    if (!StillHere(me)) return;
  }

  if (repeat && LPane::GetClickCount() >= 2 && LPane::sLastPaneClicked == pane && pane->IsEnabled() &&
      component != nullptr)
    component->EvtDoubleClick(mouseDown.macEvent);
  finish();
}

void TForm::EventMouseUp(EventRecord const& event) {
  LPane* last = LPane::sLastPaneClicked;
  if (last != nullptr && last != static_cast<LWindow*>(this)) last->EventMouseUp(event);
  last = LPane::sLastPaneClicked;
  TComponent* component = DynamicCastPaneToComponent(last);
  if (component == nullptr || last->GetContainingWindow() != static_cast<LWindow*>(this)) return;
  Point port = event.where;
  GlobalToPortPoint(port);
  if (LPane::GetClickCount() == 1 && PaneUnder(this, port) == last && last->IsEnabled()) {
    component->EvtClick(event);
    if (LPane::sLastPaneClicked != last) return;  // the handler removed the pane
  }
  if (last->IsEnabled()) component->EvtMouseUp(event);
}

void TForm::FakeMouseUpEvent(bool click) {
  LPane* last = LPane::sLastPaneClicked;
  TComponent* component = DynamicCastPaneToComponent(last);
  if (component == nullptr) return;
  EventRecord event;
  event.what = mouseUp;
  event.when = TickCount();
  GetGlobalMouse(event.where);
  event.modifiers = GetCurrentKeyModifiers();
  if (click && LPane::GetClickCount() == 1 && last->IsEnabled()) {
    component->EvtClick(event);
    if (LPane::sLastPaneClicked != last) return;
  }
  if (last->IsEnabled()) component->EvtMouseUp(event);
}

void TForm::AdjustMouse(Point portPt, EventRecord const& event, QRegion* mouseRgn) {
  LPane* pane = PaneUnder(this, portPt);
  TComponent* component = DynamicCastPaneToComponent(pane);
  if (component == nullptr) {
    LWindow::AdjustMouse(portPt, event, mouseRgn);
  } else {
    int code = TControl::sGetScreenCursor != nullptr ? TControl::sGetScreenCursor() : 0;
    if (code == 0) code = component->Cursor;
    if (code == 0)
      LWindow::AdjustMouse(portPt, event, mouseRgn);
    else
      SetCursorOfCode(code);
  }
  Point global = portPt;
  PortToGlobalPoint(global);
  if (global.h == sLastMousePoint.h && global.v == sLastMousePoint.v) return;
  sLastMousePoint = global;
  TComponent* target = TComponent::sMouseMoveControl != nullptr ? TComponent::sMouseMoveControl : component;
  if (target != nullptr) target->EvtMouseMove(event);
}
