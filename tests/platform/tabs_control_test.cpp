// The tabs control and the multi-panel view as layouts and tab information give them:
// titles read and checked, damaged data refused, and the value kept to the tabs there are.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/multi_panel_view.h"
#include "platform/registrar.h"
#include "platform/resource_records.h"
#include "platform/stream.h"
#include "platform/tabs_control.h"
#include "platform_test_support.h"

namespace {

LDataStream TabsData(int32_t value, int16_t count, std::vector<std::string> const& titles) {
  LDataStream s;
  WritePaneInfo(s, PaneInfo(1, 0, 0, 200, 120), false);
  SViewInfo view;
  view.imageSize = SDimension32{200, 120};
  WriteViewInfo(s, view);
  s.WriteInt32(MessageT(FourCC("TABS")));
  s.WriteInt32(value);
  s.WriteInt16(LTabsControl::kSmallTabs);
  s.WriteInt16(0);
  s.WriteInt16(count);
  for (auto const& t : titles) s.WritePString(t);
  s.SetMarker(0);
  return s;
}

TEST(LTabsControlTest, ALayoutGivesTheTabsAndADamagedOneIsRefused) {
  LDataStream good = TabsData(7, 2, {"Alpha", "Beta"});
  LTabsControl tabs(&good);
  EXPECT_EQ(good.GetMarker(), good.GetLength());
  EXPECT_EQ(tabs.GetMaxValue(), 2);
  EXPECT_EQ(tabs.GetValue(), 2);  // kept to the tabs there are
  EXPECT_EQ(tabs.GetTabTitle(1), "Alpha");
  EXPECT_EQ(tabs.GetTabTitle(3), "");
  struct Case {
    int16_t count;
    std::vector<std::string> titles;
    int32_t code;
  } bad[] = {{-1, {}, err_BadLayout}, {256, {}, err_BadLayout}, {3, {"a", "b"}, err_EndOfStream}};
  for (Case const& c : bad) {
    LDataStream s = TabsData(0, c.count, c.titles);
    try {
      LTabsControl refused(&s);
      ADD_FAILURE() << c.count;
    } catch (LException const& e) {
      EXPECT_EQ(e.GetErrorCode(), c.code) << c.count;
    }
  }
  // A panel view that names more panels than it may hold is refused too.
  LDataStream panels;
  WritePaneInfo(panels, PaneInfo(2, 0, 0, 100, 100), false);
  WriteViewInfo(panels, SViewInfo{SDimension32{100, 100}, {}});
  panels.WriteInt32(0);
  panels.WriteUInt16(1001);
  panels.SetMarker(0);
  EXPECT_THROW(LMultiPanelView view(&panels), LException);
}

TEST(LTabsControlTest, TabInformationSetsTheTitle) {
  LTabsControl tabs(PaneInfo(1, 0, 0, 200, 120), SViewInfo{SDimension32{200, 120}, {}}, 1, LTabsControl::kSmallTabs, 0);
  EXPECT_EQ(tabs.GetMaxValue(), 0);
  ControlTabInfoRec info;
  info.name[0] = 5;
  std::memcpy(info.name + 1, "Hello", 5);
  EXPECT_EQ(tabs.SetDataTag(1, LTabsControl::kTabInfoTag, sizeof info, &info), paramErr);  // no tab yet
  tabs.SetMaxValue(2);
  EXPECT_EQ(tabs.SetDataTag(1, LTabsControl::kTabInfoTag, sizeof info, &info), noErr);
  EXPECT_EQ(tabs.GetTabTitle(1), "Hello");
  EXPECT_EQ(tabs.SetDataTag(2, FourCC("tabx"), sizeof info, &info), paramErr);
  EXPECT_EQ(tabs.SetDataTag(2, LTabsControl::kTabInfoTag, 3, &info), paramErr);
  // A length byte beyond the data is cut to what the data hold.
  info.name[0] = 200;
  EXPECT_EQ(tabs.SetDataTag(2, LTabsControl::kTabInfoTag, 8, &info), noErr);
  EXPECT_EQ(tabs.GetTabTitle(2), "Hel");
  ControlTabInfoRec back;
  size_t size = 0;
  EXPECT_EQ(tabs.GetDataTag(1, LTabsControl::kTabInfoTag, sizeof back, &back, &size), noErr);
  EXPECT_EQ(size, 260u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back.name + 1), back.name[0]), "Hello");
  // Fewer tabs: the value follows.
  tabs.SetValue(2);
  tabs.SetMaxValue(1);
  EXPECT_EQ(tabs.GetValue(), 1);
  EXPECT_EQ(tabs.GetTabTitle(1), "Hello");
}

}  // namespace
