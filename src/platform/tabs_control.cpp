// The tabs control.
#include "platform/tabs_control.h"

#include <algorithm>
#include <cstring>

#include "platform/control_drawing.h"
#include "platform/control_tracking.h"
#include "platform/events.h"
#include "platform/fonts.h"
#include "platform/stream.h"
#include "platform/text_traits.h"

namespace {

// Keeps a list of titles and a chosen value in step and shows them as tabs. Drawing and hit
// testing both start from Look, which describes the control from its current fields. A click
// passes from FindHotSpot through TrackHotSpot to HotSpotResult and SetValue, and a value that
// differs ends in ValueChanged, which redraws and broadcasts. The length of the title list is the
// maximum, so changing the list moves the upper limit of the value.
constexpr int32_t kMaxTabs = 255;

}  // namespace

// Nothing is cached: each call loads the traits and converts the titles again, so a changed title
// or traits id shows up in the next layout without any invalidation.
struct LTabsControl::Look {
  static SStdControlLook Of(const LTabsControl& c) {
    SStdControlLook look;
    TextTraitsRecord traits;
    UTextTraits::LoadTextTraits(traits, c.mTextTraitsID);
    for (const std::string& t : c.mTitles)
      look.tabs.push_back(FontBytesToUnicode(traits.fontNumber, reinterpret_cast<const uint8_t*>(t.data()),
                                             t.size()));
    // The value counts from 1 and the look from 0, so value 0 (no tab) becomes -1.
    look.selectedTab = c.mValue - 1;
    look.enabled = c.IsEnabled();
    look.pressed = c.mPressedTab != 0;
    return look;
  }
  // The layout in the control's own 0-based coordinates.
  static STabsLayout Layout(const LTabsControl& c) {
    return TabsLayout(QRect(0, 0, c.mFrameSize.width, c.mFrameSize.height), Of(c));
  }
};

LTabsControl::LTabsControl(const SPaneInfo& pane, const SViewInfo& view, MessageT valueMessage,
                           int16_t tabKind, ResIDT textTraitsID, ClassIDT implementation)
    : LView(pane, view),
      mValueMessage(valueMessage),
      mTabKind(tabKind),
      mTextTraitsID(textTraitsID),
      mImplementation(implementation) {}

LTabsControl::LTabsControl(LStream* stream, ClassIDT implementation)
    : LView(stream), mImplementation(implementation) {
  mValueMessage = stream->ReadInt32();
  int32_t value = stream->ReadInt32();
  mTabKind = stream->ReadInt16();
  mTextTraitsID = stream->ReadInt16();
  int16_t count = stream->ReadInt16();
  if (count < 0 || count > kMaxTabs) throw LException(err_BadLayout, "tab count out of range");
  for (int16_t i = 0; i < count; ++i) mTitles.push_back(stream->ReadPString());
  // The value comes before the titles in the stream, so it can be limited only here: 7 with three
  // titles becomes 3. Nothing is broadcast during construction.
  mValue = std::clamp<int32_t>(value, 0, int32_t(mTitles.size()));
}

void LTabsControl::SetValue(int32_t value) {
  value = std::clamp<int32_t>(value, 0, GetMaxValue());
  // Choosing the tab that is already chosen stops here, without a redraw or a message.
  if (value == mValue) return;
  mValue = value;
  ValueChanged();
}

void LTabsControl::SetMaxValue(int32_t maxValue) {
  maxValue = std::clamp<int32_t>(maxValue, 0, kMaxTabs);
  if (maxValue == GetMaxValue()) return;
  mTitles.resize(size_t(maxValue));
  Refresh();
  // The titles are already cut at this point. With value 5 and a new maximum of 3, the value
  // becomes 3 and listeners are told; a value still in range broadcasts nothing.
  if (mValue > maxValue) {
    mValue = maxValue;
    ValueChanged();
  }
}

void LTabsControl::ValueChanged() {
  Refresh();
  if (mValueMessage != msg_Nothing) {
    // Listeners get the address of this copy, which lives only until the broadcast returns;
    // writing through it leaves mValue alone.
    int32_t value = mValue;
    BroadcastMessage(mValueMessage, &value);
  }
}

void LTabsControl::SetTextTraitsID(ResIDT id) {
  if (id == mTextTraitsID) return;
  mTextTraitsID = id;
  Refresh();
}

OSErr LTabsControl::SetDataTag(int16_t part, OSType tag, size_t size, const void* data) {
  if (tag != kTabInfoTag || part < 1 || part > GetMaxValue() || data == nullptr || size < 4) return paramErr;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The length byte follows the 4 bytes of version and icon, so size - 5 bytes of text can be
  // present: with size 8 and a length byte of 10, three are taken. Exactly 4 bytes give an empty
  // title.
  size_t length = size > 4 ? std::min<size_t>(bytes[4], size - 5) : 0;
  std::string title(reinterpret_cast<const char*>(bytes + 5), length);
  std::string& slot = mTitles[size_t(part - 1)];
  if (title != slot) {
    slot = title;
    Refresh();
  }
  return noErr;
}

OSErr LTabsControl::GetDataTag(int16_t part, OSType tag, size_t size, void* data, size_t* actualSize) const {
  if (tag != kTabInfoTag || part < 1 || part > GetMaxValue()) return paramErr;
  ControlTabInfoRec info;
  const std::string& title = mTitles[size_t(part - 1)];
  info.name[0] = uint8_t(title.size());
  std::memcpy(info.name + 1, title.data(), title.size());
  // A null buffer is allowed, so a caller can ask for the size alone.
  if (data != nullptr) std::memcpy(data, &info, std::min(size, sizeof info));
  if (actualSize != nullptr) *actualSize = sizeof info;
  return noErr;
}

std::string LTabsControl::GetTabTitle(int16_t part) const {
  if (part < 1 || part > GetMaxValue()) return {};
  return mTitles[size_t(part - 1)];
}

// ---------------------------------------------------------------------------------------

Rect LTabsControl::GetTabRect(int16_t part) const {
  if (part < 1 || part > GetMaxValue()) return Rect{};
  QRect r = Look::Layout(*this).tabs[size_t(part - 1)];
  Rect frame;
  CalcLocalFrameRect(frame);
  // QRect's right and bottom are the last pixels inside, while Rect's lie one past them, hence the
  // + 1: a tab at 10, 50 wide, ends at 59 and gives 60 plus the frame's left.
  return MakeRect(frame.left + r.left(), frame.top + r.top(), frame.left + r.right() + 1,
                  frame.top + r.bottom() + 1);
}

Rect LTabsControl::GetPanelRect() const {
  QRect r = Look::Layout(*this).panel;
  Rect frame;
  CalcLocalFrameRect(frame);
  return MakeRect(frame.left + r.left(), frame.top + r.top(), frame.left + r.right() + 1,
                  frame.top + r.bottom() + 1);
}

int16_t LTabsControl::FindHotSpot(Point localPt) const {
  Rect frame;
  // A disabled control has no hot spots, so clicks on it end in ClickSelf.
  if (!IsEnabled() || !CalcLocalFrameRect(frame)) return 0;
  QPoint at(localPt.h - frame.left, localPt.v - frame.top);
  STabsLayout layout = Look::Layout(*this);
  for (size_t i = 0; i < layout.tabs.size(); ++i)
    if (layout.tabs[i].contains(at)) return int16_t(i + 1);
  return 0;
}

void LTabsControl::ClickSelf(const SMouseDownEvent& mouseDown) {
  int16_t part = FindHotSpot(mouseDown.whereLocal);
  if (part == 0) return;
  if (TrackHotSpot(part, mouseDown.whereLocal, int16_t(mouseDown.macEvent.modifiers))) HotSpotResult(part);
}

bool LTabsControl::TrackHotSpot(int16_t part, Point localPt, int16_t) {
  mPressedTab = FindHotSpot(localPt) == part ? part : 0;
  Refresh();
  Point local = localPt;
  while (UControlTracking::PollLocal(*this, local)) {
    int16_t now = FindHotSpot(local) == part ? part : 0;
    // Redraws only when the mouse crosses the tab's edge, not at every poll.
    if (now != mPressedTab) {
      mPressedTab = now;
      Refresh();
    }
  }
  bool inside = FindHotSpot(local) == part;
  mPressedTab = 0;
  Refresh();
  // The tracking took the release: it reaches no one else.
  EventRecord release;
  UEventQueue::Take(mUpMask, release);
  return inside;
}

void LTabsControl::HotSpotResult(int16_t part) { SetValue(part); }

void LTabsControl::DrawSelf() {
  Rect frame;
  if (!CalcLocalFrameRect(frame)) return;
  DrawStandardControl(EStdControl::Tabs, frame, Look::Of(*this));
}
