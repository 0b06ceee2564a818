// The page control: a row of tabs over a panel area that shows one page, a TTabSheet, at a
// time. The tabs control's value is the shown page's number (from 1) and its maximum the
// number of pages; the pages are the panels of a multi-panel view inside the control
// (CMultiPanelView), which switches when the value changes and aligns the shown sheet to
// fill it. Pages count from 0 in the properties (PageIndex, Pages).
//
// A tab click hides the old sheet (OnHide), shows the new one (OnShow) and then raises the
// page control's OnChange, once for each change of the shown page.
#pragma once

#include <cstdint>

#include "platform/button_panes.h"
#include "platform/multi_panel_view.h"
#include "platform/tabs_control.h"
#include "widgets/controls/aligner.h"
#include "widgets/controls/win_control.h"

class TPageControl;
class TTabSheet;

class PropertyPageIndex : public TProperty<PropertyPageIndex, TTabSheet, int32_t> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyPageIndex)
};
class PropertyPageControl : public TProperty<PropertyPageControl, TTabSheet, TPageControl*> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyPageControl)
  TPageControl* operator->() const;
};
class PropertyTabVisible : public TProperty<PropertyTabVisible, TTabSheet, bool> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyTabVisible)
};
class PropertyActivePage : public TProperty<PropertyActivePage, TPageControl, TTabSheet*> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyActivePage)
  TTabSheet* operator->() const;
};
class PropertyPageCount : public TReadOnlyProperty<PropertyPageCount, TPageControl, int32_t> {
 public:
  KOVA_READONLY_PROPERTY_MEMBERS(PropertyPageCount)
};
// Pages[i]: the page at index i; a bad index throws LException(-1).
class PropertyPages {
 public:
  explicit PropertyPages(TPageControl* owner) : mOwner(owner) {}
  PropertyPages(PropertyPages const&) = delete;
  PropertyPages& operator=(PropertyPages const&) = delete;
  TTabSheet* operator[](int index) const;

 private:
  TPageControl* mOwner;
};

// The page area of a page control: the panels are its sheets; the shown one is aligned to
// fill it, and gets the focus back when the page area had it.
class CMultiPanelView : public LMultiPanelView, public CAligner, public CTabGroup {
 public:
  static constexpr ClassIDT class_ID = FourCC("CMPV");

  CMultiPanelView(SPaneInfo const& pane, SViewInfo const& view, LCommander* super, TPageControl* pageControl);
  // The layer's panel view data; the page control is set by the control's FinishCreateSelf.
  explicit CMultiPanelView(LStream* stream);

  TPageControl* mPageControl = nullptr;  // not owned

  // A broadcaster going away is ignored; every other message goes to the panel view, and
  // a change of the shown page is reported to the page control.
  void ListenToMessage(MessageT message, void* param) override;
  void ShowPanel(uint16_t index) override;
  void ResizeFrameBy(int16_t dh, int16_t dv, bool refresh) override;
};

class TTabSheet : public LView, public LRadioGroup, public LCommander, public TWinControl, public CAligner,
                  public CTabGroup {
 public:
  static SPaneInfo const sDefaultPaneInfo;  // 300 x 170, hidden
  static SViewInfo const sDefaultViewInfo;

  explicit TTabSheet(TComponent* owner);
  explicit TTabSheet(LStream* stream);  // view data, then the component name
  ~TTabSheet() override;                // leaves its page control

  PropertyPageIndex PageIndex{this};
  PropertyPageControl PageControl{this};
  PropertyTabVisible TabVisible{this};
  TNotifyEvent OnShow;  // when the sheet becomes visible
  TNotifyEvent OnHide;  // when it stops being visible
  TPageControl* mPageControl = nullptr;  // not owned

  // A radio button turned on turns off the one that was on (radio buttons directly on the
  // sheet); other messages are not for the sheet.
  void ListenToMessage(MessageT message, void* param) override;
  // Renames its tab too.
  AnsiString const& SetProperty_Caption(AnsiString const& caption) override;
  virtual TPageControl* GetProperty_PageControl();
  // Adds the sheet to the control (null: takes it out of its control); it is not taken out
  // of a previous control.
  virtual TPageControl* SetProperty_PageControl(TPageControl* control);
  virtual int32_t GetProperty_PageIndex();  // -1 without a page control
  virtual int32_t SetProperty_PageIndex(int32_t index);
  virtual bool GetProperty_TabVisible();  // whether it shows: the shown page
  virtual bool SetProperty_TabVisible(bool visible);  // no effect

  void Show() override;
  void Hide() override;
  void Draw(QRegion const* region) override;
  void AddSubPane(LPane* pane) override;
  void RemoveSubPane(LPane* pane) override;

 private:
  void FinishConstruction();
  // The radio buttons directly on the sheet, by pane (a pane going away can no longer be
  // asked what it is).
  std::vector<std::pair<LPane*, LRadioButton*>> mRadioPanes;
};

class TPageControl : public LTabsControl, public LCommander, public TWinControl {
 public:
  static SPaneInfo const sDefaultPaneInfo;  // 305 x 210 at 5, 5
  static SViewInfo const sDefaultViewInfo;
  static constexpr MessageT kTabsMessage = MessageT(FourCC("TABS"));
  static constexpr PaneIDT kPanelViewID = -2;

  explicit TPageControl(TComponent* owner);
  // The tabs control from the stream, then the component name; the panel view is the pane
  // of the next pane id in the same layout (FinishCreateSelf).
  explicit TPageControl(LStream* stream);
  ~TPageControl() override;  // its sheets go with the panel view, no longer its pages

  PropertyActivePage ActivePage{this};
  PropertyPageCount PageCount{this};
  PropertyPages Pages{this};
  TNotifyEvent OnChange;  // after the shown page changed

  // A sheet as the last page; the first page added is shown.
  virtual void AddPage(TTabSheet* sheet);
  // Takes a page out (its sheet stays, hidden, in the page area); when it was shown, the
  // page before it is shown, or the new first page.
  virtual void RemovePage(TTabSheet* sheet);
  virtual void SetPageIndex(TTabSheet* sheet, int index);
  virtual void SetTabCaption(int index, AnsiString const& caption);
  virtual void AdjustTabCaptions();
  virtual void PageChanged();  // raises OnChange
  virtual TTabSheet* GetProperty_ActivePage();  // null when no page is shown
  // Shows a page; null shows none; a sheet that is not a page is ignored.
  virtual TTabSheet* SetProperty_ActivePage(TTabSheet* page);
  virtual int32_t GetProperty_PageCount();
  virtual TTabSheet* GetProperty_PageFromIndex(int index);  // -1 thrown for a bad index

  CMultiPanelView* GetPanelView() const { return mPanelView; }

  void Draw(QRegion const* region) override;
  void FinishCreateSelf() override;
  bool TrackHotSpot(int16_t part, Point localPt, int16_t modifiers) override;

 private:
  CMultiPanelView* mPanelView = nullptr;
};

KOVA_PROPERTY_ACCESS(PropertyPageIndex, PageIndex)
KOVA_PROPERTY_ACCESS(PropertyPageControl, PageControl)
KOVA_PROPERTY_ACCESS(PropertyTabVisible, TabVisible)
KOVA_PROPERTY_ACCESS(PropertyActivePage, ActivePage)
KOVA_READONLY_PROPERTY_ACCESS(PropertyPageCount, PageCount)

inline TPageControl* PropertyPageControl::operator->() const { return PropertyOwnerObject()->GetProperty_PageControl(); }
inline TTabSheet* PropertyActivePage::operator->() const { return PropertyOwnerObject()->GetProperty_ActivePage(); }
inline TTabSheet* PropertyPages::operator[](int index) const { return mOwner->GetProperty_PageFromIndex(index); }
