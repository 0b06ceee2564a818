// Windowed controls (controls that can take the keyboard focus) and tab groups, the
// mix-in of a container view that keeps the tab order of the windowed controls directly
// inside it and moves the focus on Tab and Shift-Tab.
//
// The focus is the layer's target commander; the framework mirrors it in
// TComponent::sActiveControl.
#pragma once

#include "platform/commander.h"
#include "widgets/controls/control.h"

class TWinControl;

class PropertyTabOrder : public TProperty<PropertyTabOrder, TWinControl, int32_t> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyTabOrder)
};

class TWinControl : public TControl {
 public:
  TWinControl(LPane* pane, TComponent* owner);
  TWinControl(LStream* stream, LPane* pane);
  ~TWinControl() override;  // leaves its tab group

  bool TabStop = false;
  PropertyTabOrder TabOrder{this};

  virtual void SetFocus() {}
  virtual int32_t GetProperty_TabOrder();
  // A negative order counts as 0; returns the order the control has now (the value given
  // when it is in no tab group, where its order is -1).
  virtual int32_t SetProperty_TabOrder(int32_t order);
  virtual bool WantTabKeyPress(EventRecord const& event);
  // Tab may land here: a pane, TabStop, showing (visibleOnly) or at least shown, enabled,
  // and a commander.
  virtual bool ValidTargetForTab(bool visibleOnly);
  LView* SetProperty_Parent(LView* view) override;

  // The commander that takes the focus for this control (the control or its pane); null
  // when neither is one.
  LCommander* GetCommander() const;
  // The tab order value itself, for the groups.
  int32_t mTabOrder = -1;
};

KOVA_PROPERTY_ACCESS(PropertyTabOrder, TabOrder)

class CTabGroup {
 public:
  explicit CTabGroup(LView* view = nullptr) : mTabView(view) {}
  CTabGroup(CTabGroup const&) = delete;
  CTabGroup& operator=(CTabGroup const&) = delete;
  virtual ~CTabGroup() = default;

  virtual void SetInitialTabOrder();
  virtual void InsertMember(TWinControl* control, int position);
  virtual void DeleteMember(TWinControl* control);
  virtual TWinControl* FindFirstMember(bool visibleOnly, bool descend);
  virtual TWinControl* FindLastMember(bool visibleOnly, bool descend);
  virtual TWinControl* FindNextMember(int order, bool visibleOnly, bool descend);
  virtual TWinControl* FindPreviousMember(int order, bool visibleOnly, bool descend);
  virtual LCommander* FindLatentTabStop();
  // True when the key was a Tab for this group and has been handled.
  bool HandleTab(EventRecord const& event);

  LView* GetTabView() const { return mTabView; }
  void SetTabView(LView* view) { mTabView = view; }
  // The windowed controls among the view's direct subpanes, in subpane order.
  std::vector<TWinControl*> Members() const;
  // The nearest tab group among the superviews of a pane; null for none.
  static CTabGroup* FindGroupOf(LPane const* pane);

 protected:
  LView* mTabView;

 private:
  TWinControl* MemberWithOrder(int order) const;
  int HighestOrder() const;  // -1 with no members
};

// A control that is its own pane and draws itself through Paint.
class TCustomControl : public LPane, public TWinControl {
 public:
  TCustomControl(SPaneInfo const& info, TComponent* owner) : LPane(info), TWinControl(this, owner) {}
  explicit TCustomControl(LStream* stream) : LPane(stream), TWinControl(stream, this) {}
  virtual void Paint() {}
  void DrawSelf() override { Paint(); }
};
