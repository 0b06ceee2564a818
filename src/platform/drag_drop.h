// Drag and drop inside the application: drop areas registered per window, and drag tasks
// that carry items of typed data from one place to another. A drag is driven by the
// layer's mouse polling (no platform drag): while the button is held the area under the
// mouse is entered, tracked and left; on release the area the mouse is in receives the
// items when it accepts them all, and is then left.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/events.h"
#include "platform/types.h"

class LPane;
class LWindow;

using FlavorType = OSType;
using ItemReference = uint32_t;
using DragAttributes = uint32_t;
constexpr uint32_t flavorSenderOnly = 0x00000001;  // only this application sees the item

struct SDragItem {
  ItemReference reference = 0;
  FlavorType flavor = 0;
  uint32_t flags = 0;
  std::vector<uint8_t> data;
};

// What a drop area sees of a drag.
struct SDrag {
  std::vector<SDragItem> items;
  Point mouse;  // global
};
using DragReference = const SDrag*;

class LDropArea {
 public:
  explicit LDropArea(LWindow* window);  // joins the list of drop areas for that window
  LDropArea(const LDropArea&) = delete;
  LDropArea& operator=(const LDropArea&) = delete;
  virtual ~LDropArea();  // leaves the list

  static bool DragAndDropIsPresent() { return true; }
  LWindow* GetDropWindow() const { return mWindow; }
  // Leaves the list (searched from its end) and joins it again for another window (null:
  // none). An area not in the list is only added.
  void RemoveDropArea();
  void AddDropArea(LWindow* window);
  bool IsInDropAreaList() const;

  // Whether the global point lies in the area.
  virtual bool PointInDropArea(Point global) const = 0;
  virtual bool DragIsAcceptable(DragReference drag);  // every item acceptable
  virtual bool ItemIsAcceptable(DragReference drag, ItemReference item);
  virtual void EnterDropArea(DragReference drag, bool acceptable);
  virtual void LeaveDropArea(DragReference drag);
  virtual void InsideDropArea(DragReference drag);
  virtual void ReceiveDragItem(DragReference drag, DragAttributes attributes,
                               ItemReference item, Rect& itemBounds);

  // The area the mouse is in while it accepts the drag (null outside any).
  static LDropArea* GetCurrentDropArea() { return sCurrentDropArea; }
  // The areas of a window, first registered first.
  static std::vector<LDropArea*> AreasOf(const LWindow* window);

 protected:
  bool mIsHilited = false;

 private:
  friend class LDragTask;
  LWindow* mWindow = nullptr;
  static LDropArea* sCurrentDropArea;
};

// A drop area over a pane of a window: the pane's revealed frame while it is visible.
class LDragAndDrop : public LDropArea {
 public:
  LDragAndDrop(LWindow* window, LPane* pane);
  LPane* GetDropPane() const { return mPane; }
  bool PointInDropArea(Point global) const override;

 private:
  LPane* mPane;
};

// One drag: built from a mouse-down, given its items, run with DoDrag (to its end).
class LDragTask {
 public:
  LDragTask(const EventRecord& event, const Rect& itemRect, ItemReference item,
            FlavorType flavor, const void* data, uint32_t size, uint32_t flags);
  void AddFlavor(ItemReference item, FlavorType flavor, const void* data, uint32_t size,
                 uint32_t flags);
  // Polls the mouse until the release, tracking the drop areas; returns the area that
  // received the items, or null.
  LDropArea* DoDrag();
  DragReference GetDragReference() const { return &mDrag; }

 private:
  static LDropArea* AreaAt(Point global);
  EventRecord mEvent;
  Rect mItemRect;
  SDrag mDrag;
};
