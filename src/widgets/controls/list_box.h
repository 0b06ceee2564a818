// TListBox: a list of text items as a one-column table of the layer, whose rows follow
// the strings of its own TListBoxStrings. Single or multiple selection, keyboard moves
// with type-ahead, a one-pixel border, an owner-draw hook and a change notification.
//
// Rows and cells count from 1 inside (the layer's table cells); every property and event
// counts items from 0: item i is row i + 1.
#pragma once

#include <cstdint>

#include "platform/table_view.h"
#include "widgets/controls/graphics_types.h"
#include "widgets/controls/border_style.h"
#include "widgets/controls/scroll_bars.h"
#include "widgets/controls/table_controls.h"
#include "widgets/controls/win_control.h"
#include "widgets/core/string_list.h"

class TListBox;

// The items: every insertion and removal is mirrored in the list's rows.
class TListBoxStrings : public TStrings {
 public:
  explicit TListBoxStrings(TListBox* owner) : mOwner(owner) {}
  int InsertItem(int index, AnsiString const& s, TObject* object) override;
  void RemoveItemsAt(int count, int at) override;
  void ListChanged() override;

 private:
  TListBox* mOwner;
};

#define KOVA_LB_PROPERTY(Class, Type)                       \
  class Class : public TProperty<Class, TListBox, Type> {   \
   public:                                                  \
    KOVA_PROPERTY_MEMBERS(Class)                            \
  };
KOVA_LB_PROPERTY(PropertyLBExtendedSelect, bool)
KOVA_LB_PROPERTY(PropertyLBMultiSelect, bool)
KOVA_LB_PROPERTY(PropertyLBItemHeight, int32_t)
KOVA_LB_PROPERTY(PropertyLBTopIndex, int32_t)
KOVA_LB_PROPERTY(PropertyLBItemIndex, int32_t)
#undef KOVA_LB_PROPERTY

class PropertyLBSelCount : public TReadOnlyProperty<PropertyLBSelCount, TListBox, int32_t> {
 public:
  KOVA_READONLY_PROPERTY_MEMBERS(PropertyLBSelCount)
};
class PropertyLBItems : public TReadOnlyProperty<PropertyLBItems, TListBox, TStrings*> {
 public:
  KOVA_READONLY_PROPERTY_MEMBERS(PropertyLBItems)
  TStrings* operator->() const { return Get(PropertyOwnerObject()); }
};
class PropertyLBSelected : public TIndexedProperty<PropertyLBSelected, TListBox, bool> {
 public:
  KOVA_INDEXED_PROPERTY_MEMBERS(PropertyLBSelected)
};

class TListBox : public LTableView, public LCommander, public TWinControl, public CScrollBars,
                 public BorderStyleOwner {
 public:
  static constexpr ClassIDT class_ID = FourCC("TLIS");

  // The owner draw hook: the list box, the item, the area it may draw in (the visible
  // area: top, left, bottom, right) and the state (0 plain, 1 selected, 3 disabled).
  using TDrawItemEvent = TClosure<TObject*, int, TRect const&, int>;

  explicit TListBox(TComponent* owner);  // 100 by 100, a vertical bar while rows overflow
  explicit TListBox(LStream* stream);    // view data, name, then the list's own: no bars
  ~TListBox() override;

  bool HidePartialRows = false;  // rows not wholly in view (and not selected) show as background
  int32_t OwnerDraw = 0;         // non-zero with OnDrawItem set: the closure draws the items
  TNotifyEvent OnChange;         // every change of the selection
  TDrawItemEvent OnDrawItem;

  PropertyLBExtendedSelect ExtendedSelect{this};
  PropertyLBMultiSelect MultiSelect{this};
  PropertyLBItemHeight ItemHeight{this};
  PropertyLBSelCount SelCount{this};
  PropertyLBTopIndex TopIndex{this};
  PropertyLBItemIndex ItemIndex{this};
  PropertyLBItems Items{this};
  PropertyLBSelected Selected{this};
  PropertyControlBorderStyle BorderStyle{this};

  void Clear();
  void GetCellFromIndex(int index, STableCell& cell) const;  // rows > 0
  void GetIndexFromCell(const STableCell& cell, int& index) const;
  bool GetFirstCellSelected(STableCell& cell) const;
  bool GetLastCellSelected(STableCell& cell) const;
  int GetVisibleRows();
  virtual void KeyboardSelectCell(STableCell& cell, bool extend, const EventRecord& event);
  virtual void DoTypeSelection(const EventRecord& event);
  uint32_t GetLastTypeTime() const { return mTypeAhead.LastTypeTime(); }

  // The framework's side.
  void FontChanged() override;
  void SetFocus() override;
  bool HandleKeyPress(const EventRecord& event) override;
  int32_t GetProperty_BorderStyle() override { return mBorderStyle; }
  int32_t SetProperty_BorderStyle(int32_t style) override;
  virtual bool GetProperty_ExtendedSelect() { return mExtendedSelect; }
  virtual bool SetProperty_ExtendedSelect(bool on);
  virtual bool GetProperty_MultiSelect() { return mMultiSelect; }
  virtual bool SetProperty_MultiSelect(bool on);
  virtual int32_t GetProperty_ItemHeight();
  virtual int32_t SetProperty_ItemHeight(int32_t height);
  virtual int32_t GetProperty_ItemIndex();
  virtual int32_t SetProperty_ItemIndex(int32_t index);
  virtual int32_t GetProperty_SelCount();
  virtual int32_t GetProperty_TopIndex();
  virtual int32_t SetProperty_TopIndex(int32_t index);
  virtual bool GetProperty_Selected(int32_t index);
  virtual bool SetProperty_Selected(int32_t index, bool selected);
  virtual TStrings* GetProperty_Items() { return mItems; }

  // The table's side.
  void ResizeFrameBy(int16_t dh, int16_t dv, bool refresh) override;
  void ClickSelf(const SMouseDownEvent& mouseDown) override;
  void ApplyForeAndBackColors() override;
  void Draw(const QRegion* region) override;
  void DrawSelf() override;
  void EnableSelf() override;
  void DisableSelf() override;
  void ScrollImageBy(int32_t dh, int32_t dv, bool refresh) override;
  bool ScrollPinnedImageBy(int32_t dh, int32_t dv, bool refresh) override;
  void ScrollBits(int32_t dh, int32_t dv) override;
  void AdjustImageSize(bool refresh) override;
  void SelectionChanged() override;
  void HiliteCellActively(const STableCell& cell, bool hilite) override;
  void HiliteCellInactively(const STableCell& cell, bool hilite) override;
  void DrawCell(const STableCell& cell, const Rect& cellRect) override;
  void DrawBackground() override;

 private:
  void InitListBox();
  int32_t ItemCount() const { return int32_t(mRows) * int32_t(mCols); }
  bool CellOfItem(int32_t index, STableCell& cell) const;  // false outside the items
  Rect VisibleArea(bool withBorder) const;
  RGBColor ControlColour();
  void HiliteCellInArea(const STableCell& cell);
  // The cell under a local point one pixel inside the frame's top-left or bottom-right
  // corner; false when none.
  bool CellAtCorner(bool bottomRight, STableCell& cell) const;

  TListBoxStrings* mItems = nullptr;
  bool mExtendedSelect = true;
  bool mMultiSelect = false;
  uint16_t mItemHeight = 18;
  uint16_t mReserved = 0;
  CTypeAhead mTypeAhead;
  int32_t mBorderStyle = 0;
};

KOVA_PROPERTY_ACCESS(PropertyLBExtendedSelect, ExtendedSelect)
KOVA_PROPERTY_ACCESS(PropertyLBMultiSelect, MultiSelect)
KOVA_PROPERTY_ACCESS(PropertyLBItemHeight, ItemHeight)
KOVA_PROPERTY_ACCESS(PropertyLBTopIndex, TopIndex)
KOVA_PROPERTY_ACCESS(PropertyLBItemIndex, ItemIndex)
KOVA_READONLY_PROPERTY_ACCESS(PropertyLBSelCount, SelCount)
KOVA_READONLY_PROPERTY_ACCESS(PropertyLBItems, Items)
KOVA_INDEXED_PROPERTY_ACCESS(PropertyLBSelected, Selected)
