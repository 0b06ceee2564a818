// The tabs control: a row of tabs along the top of a panel frame, drawn with the
// application's style (each tab as CE_TabBarTab over the panel's PE_FrameTabWidget). It is
// a view, so that the panes of the panel can lie inside it.
//
// Its value is the chosen tab (1 the first, 0 none), its minimum 0 and its maximum the
// number of tabs. A tab's title comes from its tab information (data tag 'tabi'). A click
// on a tab, released on it, chooses it; each change of the value refreshes the control and
// broadcasts the value message (param: the int32 value). Tabs are the parts 1 to the
// maximum, found in the control's own 0-based coordinates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/attachments.h"
#include "platform/qd_types.h"
#include "platform/view.h"

// The tab information of one tab: 260 bytes.
struct ControlTabInfoRec {
  int16_t version = 0;
  int16_t iconSuiteID = 0;  // no icon: 0
  uint8_t name[256] = {};   // length-prefixed
};
static_assert(sizeof(ControlTabInfoRec) == 260);

class LTabsControl : public LView, public LBroadcaster {
 public:
  static constexpr ClassIDT class_ID = FourCC("tabs");
  static constexpr ClassIDT kStandardImplementation = FourCC("itab");
  static constexpr OSType kTabInfoTag = FourCC("tabi");
  static constexpr int16_t kLargeTabs = 128;
  static constexpr int16_t kSmallTabs = 129;

  // Without tabs (maximum and value 0).
  LTabsControl(const SPaneInfo& pane, const SViewInfo& view, MessageT valueMessage, int16_t tabKind,
               ResIDT textTraitsID, ClassIDT implementation = kStandardImplementation);
  // From a layout stream: the view data, then the value message and the value (int32
  // each), the tab kind and the text traits id (int16 each), the number of tabs (int16,
  // 0 to 255) and each tab's title (length-prefixed).
  explicit LTabsControl(LStream* stream, ClassIDT implementation = kStandardImplementation);

  ClassIDT GetImplementation() const { return mImplementation; }
  int16_t GetTabKind() const { return mTabKind; }

  int32_t GetValue() const { return mValue; }
  virtual void SetValue(int32_t value);  // kept within 0 and the maximum
  int32_t GetMinValue() const { return 0; }
  int32_t GetMaxValue() const { return int32_t(mTitles.size()); }
  // The number of tabs (0 to 255): new tabs have empty titles; a value beyond the new
  // maximum goes down to it.
  virtual void SetMaxValue(int32_t maxValue);
  MessageT GetValueMessage() const { return mValueMessage; }
  void SetValueMessage(MessageT message) { mValueMessage = message; }
  ResIDT GetTextTraitsID() const { return mTextTraitsID; }
  virtual void SetTextTraitsID(ResIDT id);

  // Tab information of a tab (part 1 to the maximum): 'tabi' with at least the 4 bytes of
  // version and icon, then the title (a longer length byte than the data hold is cut to
  // them). paramErr for another tag, a part that is no tab, or too few bytes.
  OSErr SetDataTag(int16_t part, OSType tag, size_t size, const void* data);
  // Fills up to `size` bytes of the tab's information; `actualSize` gets 260.
  OSErr GetDataTag(int16_t part, OSType tag, size_t size, void* data, size_t* actualSize) const;
  std::string GetTabTitle(int16_t part) const;  // empty for a part that is no tab

  // Hit testing and clicks.
  virtual int16_t FindHotSpot(Point localPt) const;  // the tab under the point; 0: none
  Rect GetTabRect(int16_t part) const;                // local; empty for a part that is no tab
  Rect GetPanelRect() const;                          // local: the frame under the tabs
  void ClickSelf(const SMouseDownEvent& mouseDown) override;
  // Follows the mouse while held; the release is taken. The result: released on the tab.
  virtual bool TrackHotSpot(int16_t part, Point localPt, int16_t modifiers);
  virtual void HotSpotResult(int16_t part);  // chooses the tab
  int16_t GetPressedTab() const { return mPressedTab; }

  void DrawSelf() override;

 protected:
  virtual void ValueChanged();  // refreshes, broadcasts the value message

  MessageT mValueMessage = msg_Nothing;
  int32_t mValue = 0;
  int16_t mTabKind = kSmallTabs;
  ResIDT mTextTraitsID = 0;
  ClassIDT mImplementation = kStandardImplementation;

 private:
  struct Look;
  std::vector<std::string> mTitles;  // one a tab, at most 255 bytes each
  int16_t mPressedTab = 0;
};
