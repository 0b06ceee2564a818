// The requests that need the main side's windows (or its menus) ask for
// them first, and answer the error of a front end that cannot make them; the
// others never ask.
#include <gtest/gtest.h>

#include "host/charset.h"
#include "task/apl_task.h"
#include "wi/controls/qwi_controls.h"

namespace kova {
namespace {

int asked = 0;
int answer = 0;
int count_and_answer() {
  ++asked;
  return answer;
}

struct QwiMainSideTest : ::testing::Test {
  void SetUp() override {
    install_window_controls();
    asked = answer = 0;
    make_main_side = &count_and_answer;
  }
  void TearDown() override { make_main_side = nullptr; }
  int make(const char* top, const char* rest, const char* cls) {
    std::vector<std::vector<uint8_t>> v{qwi::text_image(qwi::display_to_internal(cls))};
    const std::vector<uint8_t> value = qwi::nested_image(v, {1});
    return sys.QwiNew(qwi::display_to_internal(top).c_str(), qwi::display_to_internal(rest).c_str(), value.data());
  }
  int system_property(const char* name) {
    uint8_t result[4096];
    return sys.GetProperty(qwi::find_property_id(name), result, sizeof result);
  }
  QwiSystem sys{nullptr};
};

TEST_F(QwiMainSideTest, AWindowAsksAndTakesTheRefusal) {
  answer = 24;
  EXPECT_EQ(make("F", "", "Form"), 24);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(sys.child(qwi::display_to_internal("F").c_str()), nullptr);
  // Asked again on the next window: the front end says what it says.
  EXPECT_EQ(make("D", "", "Dialog"), 24);
  EXPECT_EQ(asked, 2);
}

TEST_F(QwiMainSideTest, APopUpMenuAsksItsItemsAndTitlesDoNot) {
  answer = 24;
  EXPECT_EQ(make("P", "", "Menu"), 24);
  EXPECT_EQ(sys.child(qwi::display_to_internal("P").c_str()), nullptr);
  answer = 0;
  ASSERT_EQ(make("P", "", "Menu"), 0);
  EXPECT_EQ(asked, 2);
  ASSERT_EQ(make("P", "X", "Menu"), 0);
  ASSERT_EQ(make("F", "", "Form"), 0);
  ASSERT_EQ(make("F", "M", "Menu"), 0);
  EXPECT_EQ(asked, 3);
}

TEST_F(QwiMainSideTest, OnlyWindowsAndTheScreensPropertiesAsk) {
  ASSERT_EQ(make("F", "", "Form"), 0);
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(make("F", "B", "Button"), 0);
  ASSERT_EQ(make("F", "L", "Label"), 0);
  EXPECT_EQ(system_property("taskid"), 0);
  EXPECT_EQ(asked, 1);
  answer = 24;
  for (const char* name : {"size", "workarea", "text", "unicode", "picture", "bitmap", "contents", "fonts"}) {
    const int before = asked;
    EXPECT_EQ(system_property(name), 24) << name;
    EXPECT_EQ(asked, before + 1) << name;
  }
}

// With the windows there but nothing serving the clipboard or the fonts (no
// desktop side installed), those properties refuse and the rest still answer.
TEST_F(QwiMainSideTest, WithoutTheDesktopSideTheClipboardAndFontsRefuse) {
  const QwiSystem::desktop_services kept = QwiSystem::desktop;
  QwiSystem::desktop = {};
  const std::vector<uint8_t> text = qwi::text_image("ab");
  for (const char* name : {"text", "unicode", "picture", "bitmap", "contents", "fonts"})
    EXPECT_EQ(system_property(name), 24) << name;
  for (const char* name : {"text", "unicode", "picture", "contents"})
    EXPECT_EQ(sys.SetProperty(qwi::find_property_id(name), text.data()), 24) << name;
  EXPECT_EQ(system_property("aplkeyboard"), 0);
  QwiSystem::desktop = kept;
}

}  // namespace
}  // namespace kova
