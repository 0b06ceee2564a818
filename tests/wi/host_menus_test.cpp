// The menu device on the layer's menu bar: menus written as text, their items
// enabled and checked, menus hidden, deleted and restored, and the last choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../unit/array_images.h"
#include "session/host_devices.h"
#include "platform/menu_model.h"
#include "wi/host/host_menus.h"

namespace kova {
namespace {

using namespace test::images;

class HostMenuTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Menus of their own ids stay until deleted.
    for (ResIDT id : {25, 26}) delete LMenu::FetchMenu(id);
    mac_restore_menu_bar(mState);
    ClearMenuBar();
  }
  int Write(int32_t code, const bytes& value, int32_t a = 0, int32_t b = 0) {
    return mac_w1000_menu(mState, code, a, b, value.data());
  }
  static bytes Text(const std::string& s) { return chars({uint32_t(s.size())}, s); }
  static std::vector<ResIDT> Bar() { return CurrentMenuList().menus; }
  static std::vector<std::string> Items(ResIDT id) {
    std::vector<std::string> items;
    if (LMenu* m = LMenu::FetchMenu(id))
      for (int16_t i = 1; i <= m->CountItems(); ++i) items.push_back(m->Item(i)->text);
    return items;
  }
  host_device_state mState;
};

TEST_F(HostMenuTest, MenusWrittenAsText) {
  ASSERT_EQ(Write(10, Text("File\rOpen<<Save")), 0);
  ASSERT_NE(LMenu::FetchMenu(10), nullptr);
  EXPECT_EQ(LMenu::FetchMenu(10)->GetTitle(), "File");
  EXPECT_EQ(Items(10), (std::vector<std::string>{"Open", "Save"}));
  // Defined again: only the second is in the bar.
  ASSERT_EQ(Write(10, Text("Edit<Cut")), 0);
  const std::vector<ResIDT> once = Bar();
  EXPECT_EQ(std::count(once.begin(), once.end(), ResIDT(10)), 1);
  EXPECT_EQ(LMenu::FetchMenu(10)->GetTitle(), "Edit");
  // An empty title; an escape takes the two characters after it as they are.
  bytes escaped = Text("\rA..B");
  escaped[16 + 2] = 27;
  ASSERT_EQ(Write(11, escaped), 0);
  EXPECT_EQ(LMenu::FetchMenu(11)->GetTitle(), "");
  ASSERT_EQ(Items(11).size(), 1u);
  EXPECT_EQ(Items(11)[0].substr(1, 3), std::string("\x1b") + char(escaped[16 + 3]) + char(escaped[16 + 4]));

  const struct {
    const char* what;
    int32_t code;
    bytes value;
    int answer;
  } refused[] = {
      {"no end mark", 12, Text("Title"), 12},
      {"an escape at the end", 12, bytes(Text("T\rab")), 12},
      {"numbers", 12, ints({1}, {5}), 12},
      {"a title of 256", 12, Text(std::string(256, 'a') + "\r"), 20},
      {"an item of 256", 12, Text("T\r" + std::string(256, 'a')), 12},
      {"an unknown request", 108, Text("x"), 24},
  };
  for (const auto& r : refused) {
    bytes v = r.value;
    if (std::string(r.what) == "an escape at the end") v[16 + 3] = 27;
    EXPECT_EQ(Write(r.code, v), r.answer) << r.what;
  }
  EXPECT_EQ(LMenu::FetchMenu(12), nullptr);
  // A menu of its own id, before another.
  ASSERT_EQ(Write(107, Text("Extra<One"), 25, 10), 0);
  const std::vector<ResIDT> bar = Bar();
  EXPECT_LT(std::find(bar.begin(), bar.end(), 25), std::find(bar.begin(), bar.end(), 10));
  EXPECT_EQ(Write(107, Text(""), 26), 0);
  EXPECT_EQ(LMenu::FetchMenu(26), nullptr);
}

TEST_F(HostMenuTest, ItemsMenusAndTheChoice) {
  ASSERT_EQ(Write(10, Text("File\rOpen<Save")), 0);
  ASSERT_EQ(Write(105, ints({3}, {10, 2, 0})), 0);
  EXPECT_FALSE(IsMenuItemEnabled(LMenu::FetchMenu(10), 2));
  ASSERT_EQ(Write(106, ints({3}, {10, 1, 1})), 0);
  EXPECT_EQ(GetItemMark(LMenu::FetchMenu(10), 1), kCheckMark);
  EXPECT_EQ(Write(105, ints({3}, {40, 1, 1})), 88);
  EXPECT_EQ(Write(106, ints({2}, {10, 1})), 20);

  // Menu 3 of the program's own bar is hidden until the bar is restored.
  ASSERT_EQ(Write(104, ints({}, {3})), 0);
  EXPECT_EQ(mState.hidden_menu_mask, 1u << 3);
  ASSERT_EQ(Write(104, ints({}, {10})), 0);
  EXPECT_EQ(LMenu::FetchMenu(10), nullptr);

  // The choice is read once.
  store_host_menu_choice(mState, 10, 2);
  EXPECT_EQ(mState.menu_choice, (10 << 16) | 2);
  std::vector<uint8_t> r(64);
  ASSERT_EQ(r1000_windowing(mState, 2, 100, 0, 0, r.data(), uint32_t(r.size()), nullptr), 0);
  EXPECT_EQ(rd32(r.data() + 16), 10u);
  EXPECT_EQ(rd32(r.data() + 20), 2u);
  ASSERT_EQ(r1000_windowing(mState, 2, 100, 0, 0, r.data(), uint32_t(r.size()), nullptr), 0);
  EXPECT_EQ(rd32(r.data() + 16), 0u);

  ASSERT_EQ(Write(11, Text("Tools<Run")), 0);
  ASSERT_EQ(Write(101, ints({0}, {})), 0);
  EXPECT_EQ(mState.hidden_menu_mask, 0u);
  EXPECT_EQ(LMenu::FetchMenu(11), nullptr);
}

}  // namespace
}  // namespace kova
