// TTabControl: a strip of tabs the framework draws itself, all of one width, above a
// bevelled body in which child controls are aligned. Tabs that do not fit scroll one at a
// time with two arrow buttons at the right end of the strip; a held arrow repeats. The tab
// texts are the names of the lines of `Tabs`; a click on a tab selects it and raises
// OnChange (also when it was selected already); an owner-draw closure may draw the faces.
// Pane class 'TTBC'.
#pragma once

#include <cstdint>

#include "platform/view.h"
#include "widgets/controls/aligner.h"
#include "widgets/controls/graphics_types.h"
#include "widgets/controls/win_control.h"
#include "widgets/core/closure.h"
#include "widgets/core/property.h"
#include "widgets/core/string_list.h"

class TTabControl;

#define KOVA_TC_PROPERTY(Class, Type)                          \
  class Class : public TProperty<Class, TTabControl, Type> {   \
   public:                                                     \
    KOVA_PROPERTY_MEMBERS(Class)                               \
  };
KOVA_TC_PROPERTY(PropertyTCTabIndex, int32_t)
KOVA_TC_PROPERTY(PropertyTCTabHeight, int32_t)
KOVA_TC_PROPERTY(PropertyTCTabWidth, int32_t)
KOVA_TC_PROPERTY(PropertyTCOwnerDraw, bool)
#undef KOVA_TC_PROPERTY

// The owner-draw hook: the control, the tab, its face rectangle (local), whether selected.
using TDrawTabEvent = TClosure<TTabControl*, int, TRect const&, bool>;

class TTabControl : public LView, public TWinControl, public CAligner, public CTabGroup {
 public:
  static constexpr ClassIDT class_ID = FourCC("TTBC");
  static SPaneInfo const sDefaultPaneInfo;  // 289 x 193
  static SViewInfo const sDefaultViewInfo;

  explicit TTabControl(TComponent* owner);
  explicit TTabControl(LStream* stream);  // the view's data, then the windowed control's
  ~TTabControl() override;

  PropertyTCTabIndex TabIndex{this};
  PropertyTCTabHeight TabHeight{this};
  PropertyTCTabWidth TabWidth{this};
  PropertyTCOwnerDraw OwnerDraw{this};
  TNotifyEvent OnChange;
  TDrawTabEvent OnDrawTab;
  TStrings* Tabs = nullptr;  // owned

  virtual void InitTabControl();
  virtual void DrawBackground();
  virtual void DrawTab(int index);
  virtual void DrawTabBorder(int index);
  virtual void DrawTabText(int index);
  virtual void DrawScrollArrows();
  // Shows (true) or hides the strip; returns the previous setting.
  virtual bool SetDisplayTabs(bool display);
  virtual void ClickInTabs(SMouseDownEvent const& mouseDown);
  virtual void ScrollLeft();
  virtual void ScrollRight();
  virtual bool NeedScrollLeftArrow();
  virtual bool NeedScrollRightArrow();
  virtual int GetTabCount();
  virtual void GetLocalTabRect(int index, Rect& rect);
  virtual void GetLocalLeftArrowRect(Rect& rect);
  virtual void GetLocalRightArrowRect(Rect& rect);
  // The local frame; with the strip, below it and 3 pixels inside the body's edges.
  void CalcAlignRect(Rect& rect) override;

  virtual int32_t GetProperty_TabIndex();
  virtual int32_t SetProperty_TabIndex(int32_t index);
  virtual int32_t GetProperty_TabHeight();
  virtual int32_t SetProperty_TabHeight(int32_t height);  // below 1: 25
  virtual int32_t GetProperty_TabWidth();
  virtual int32_t SetProperty_TabWidth(int32_t width);  // below 1: 120
  virtual bool GetProperty_OwnerDraw();
  virtual bool SetProperty_OwnerDraw(bool on);  // returns the previous value

  void ClickSelf(SMouseDownEvent const& mouseDown) override;
  void Draw(QRegion const* region) override;
  void DrawSelf() override;

  int GetFirstVisibleTab() const { return mFirstVisibleTab; }
  bool DisplaysTabs() const { return mDisplayTabs; }

 private:
  void Paint(Rect const& r, RGBColor const& colour);
  void Line(int16_t h1, int16_t v1, int16_t h2, int16_t v2, RGBColor const& colour);
  void DrawArrowButton(Rect const& r, bool left, bool needed);

  bool mDisplayTabs = true;
  bool mOwnerDraw = false;
  int32_t mTabIndex = 0;
  int32_t mTabHeight = 25;
  int32_t mTabWidth = 120;
  int32_t mFirstVisibleTab = 0;
  RGBColor mBodyColour{0xCCCC, 0xCCCC, 0xCCCC};
  RGBColor mTabColour{0xDDDD, 0xDDDD, 0xDDDD};
  RGBColor mShadowColour{0x8000, 0x8000, 0x8000};
};

KOVA_PROPERTY_ACCESS(PropertyTCTabIndex, TabIndex)
KOVA_PROPERTY_ACCESS(PropertyTCTabHeight, TabHeight)
KOVA_PROPERTY_ACCESS(PropertyTCTabWidth, TabWidth)
KOVA_PROPERTY_ACCESS(PropertyTCOwnerDraw, OwnerDraw)
