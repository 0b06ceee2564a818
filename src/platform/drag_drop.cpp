// Drop areas and drag tasks.
#include "platform/drag_drop.h"

#include <algorithm>
#include <cstring>

#include "platform/mouse_polling.h"
#include "platform/pane.h"
#include "platform/window.h"

// Keeps one list of drop areas for all windows and runs drags over them while the mouse is polled.
// An area joins the list when built and leaves it when destroyed. DoDrag asks AreaAt for the area
// under the mouse and turns a change into leave and enter calls, and a stay into inside calls; at
// the end an accepting area receives the items and is then left. By default an area refuses every
// item, so a derived class has to override an acceptance test to receive anything.
LDropArea* LDropArea::sCurrentDropArea = nullptr;

namespace {

// The list is built on first use, so an area constructed during static initialisation can already
// join it. Its order is the order of registration, which AreaAt relies on.
std::vector<LDropArea*>& AreaList() {
  static std::vector<LDropArea*> list;
  return list;
}

}  // namespace

LDropArea::LDropArea(LWindow* window) { AddDropArea(window); }

LDropArea::~LDropArea() {
  RemoveDropArea();
  // Otherwise GetCurrentDropArea could go on returning a destroyed area.
  if (sCurrentDropArea == this) sCurrentDropArea = nullptr;
}

void LDropArea::RemoveDropArea() {
  std::vector<LDropArea*>& list = AreaList();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (*it == this) {
      // The base of a reverse iterator lies one past its element, hence the extra step: for the
      // last of three areas, std::next(it).base() is begin() + 2, the area itself.
      list.erase(std::next(it).base());
      break;
    }
  }
}

void LDropArea::AddDropArea(LWindow* window) {
  // Removing first keeps an area in the list at most once and moves it to the end, where AreaAt
  // looks first.
  RemoveDropArea();
  mWindow = window;
  AreaList().push_back(this);
}

bool LDropArea::IsInDropAreaList() const {
  const std::vector<LDropArea*>& list = AreaList();
  return std::find(list.begin(), list.end(), this) != list.end();
}

std::vector<LDropArea*> LDropArea::AreasOf(const LWindow* window) {
  std::vector<LDropArea*> out;
  for (LDropArea* a : AreaList())
    if (a->mWindow == window) out.push_back(a);
  return out;
}

bool LDropArea::DragIsAcceptable(DragReference drag) {
  // Without this test a drag with no items would pass the loop below and be accepted.
  if (drag == nullptr || drag->items.empty()) return false;
  for (const SDragItem& item : drag->items)
    if (!ItemIsAcceptable(drag, item.reference)) return false;
  return true;
}

bool LDropArea::ItemIsAcceptable(DragReference, ItemReference) { return false; }

void LDropArea::EnterDropArea(DragReference, bool acceptable) { mIsHilited = acceptable; }

void LDropArea::LeaveDropArea(DragReference) { mIsHilited = false; }

void LDropArea::InsideDropArea(DragReference) {}

void LDropArea::ReceiveDragItem(DragReference, DragAttributes, ItemReference, Rect&) {}

// ---------------------------------------------------------------------------------------

LDragAndDrop::LDragAndDrop(LWindow* window, LPane* pane) : LDropArea(window), mPane(pane) {}

bool LDragAndDrop::PointInDropArea(Point global) const {
  if (mPane == nullptr || !mPane->IsVisible()) return false;
  Point p = global;
  mPane->GlobalToPortPoint(p);
  Rect r = mPane->CalcRevealedRect();
  return PtInRect(p, r);
}

// ---------------------------------------------------------------------------------------

LDragTask::LDragTask(const EventRecord& event, const Rect& itemRect, ItemReference item,
                     FlavorType flavor, const void* data, uint32_t size, uint32_t flags)
    : mEvent(event), mItemRect(itemRect) {
  mDrag.mouse = event.where;
  AddFlavor(item, flavor, data, size, flags);
}

void LDragTask::AddFlavor(ItemReference item, FlavorType flavor, const void* data,
                          uint32_t size, uint32_t flags) {
  SDragItem it;
  it.reference = item;
  it.flavor = flavor;
  it.flags = flags;
  if (data != nullptr && size > 0) {
    // The bytes are copied, so the caller's buffer need not outlive this call.
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    it.data.assign(bytes, bytes + size);
  }
  mDrag.items.push_back(std::move(it));
}

LDropArea* LDragTask::AreaAt(Point global) {
  LWindow* window = nullptr;
  if (LWindow::FindWindow(global, window) != inContent || window == nullptr) return nullptr;
  // The latest registered first: a control's area lies over its container's.
  const std::vector<LDropArea*>& list = AreaList();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if ((*it)->mWindow == window && (*it)->PointInDropArea(global)) return *it;
  return nullptr;
}

LDropArea* LDragTask::DoDrag() {
  LDropArea* inside = nullptr;  // the area the mouse is in (accepting or not)
  bool accepting = false;
  LDropArea::sCurrentDropArea = nullptr;
  Point mouse;
  auto track = [&](Point at) {
    mDrag.mouse = at;
    LDropArea* area = AreaAt(at);
    if (area != inside) {
      if (inside != nullptr) {
        LDropArea* left = inside;
        inside = nullptr;
        left->LeaveDropArea(&mDrag);
        // An accepting area stays current during its own LeaveDropArea and is cleared only
        // afterwards.
        if (LDropArea::sCurrentDropArea == left) LDropArea::sCurrentDropArea = nullptr;
      }
      inside = area;
      accepting = false;
      if (area != nullptr) {
        accepting = area->DragIsAcceptable(&mDrag);
        area->EnterDropArea(&mDrag, accepting);
        if (accepting) LDropArea::sCurrentDropArea = area;
      }
    } else if (inside != nullptr) {
      // Acceptance is asked again at each poll, so an area may change its answer during the drag;
      // EnterDropArea is not repeated when it does.
      accepting = inside->DragIsAcceptable(&mDrag);
      LDropArea::sCurrentDropArea = accepting ? inside : nullptr;
      inside->InsideDropArea(&mDrag);
    }
  };
  while (UMousePolling::Poll(mouse)) track(mouse);
  mDrag.mouse = mouse;
  // The release: the area under the mouse now receives the items when it takes them all.
  LDropArea* receiver = nullptr;
  // When the final position lies in another area, one more track call sends the missing leave and
  // enter, so that the receiver has been entered before it gets items.
  if (AreaAt(mouse) != inside) track(mouse);
  if (inside != nullptr) {
    if (inside->DragIsAcceptable(&mDrag)) {
      receiver = inside;
      for (const SDragItem& item : mDrag.items) {
        // A fresh copy for each item, as the receiver takes the bounds by reference and may change
        // them.
        Rect bounds = mItemRect;
        inside->ReceiveDragItem(&mDrag, 0, item.reference, bounds);
      }
    }
    inside->LeaveDropArea(&mDrag);
  }
  LDropArea::sCurrentDropArea = nullptr;
  return receiver;
}
