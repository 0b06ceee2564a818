// A Combo without widgets keeps its items, its choice and its text itself.
#include <gtest/gtest.h>

#include "core/frame.h"
#include "host/charset.h"
#include "wi/controls/qwi_combo.h"

namespace kova {
namespace {

using qwi::display_to_internal;

// Builds a Form "F" and a Combo "C" inside it, with no widgets installed, so `set` and `get` reach
// the object's own store.
struct QwiComboStoreTest : ::testing::Test {
  void SetUp() override {
    install_window_controls();
    const std::vector<uint8_t> form = qwi::text_image(display_to_internal("Form"));
    const std::vector<uint8_t> combo = qwi::text_image(display_to_internal("Combo"));
    ASSERT_EQ(sys.QwiNew(display_to_internal("F").c_str(), "", form.data()), 0);
    ASSERT_EQ(sys.QwiNew(display_to_internal("F").c_str(), display_to_internal("C").c_str(), combo.data()), 0);
    c = dynamic_cast<QwiObj*>(
        dynamic_cast<QwiObj*>(sys.child(display_to_internal("F").c_str()))->child(display_to_internal("C").c_str()));
    ASSERT_NE(c, nullptr);
  }
  std::vector<uint8_t> get(const char* property) {
    // The image states its own length, so the zeroed 256 bytes are cut down to it and the result
    // compares byte for byte with a built image.
    std::vector<uint8_t> r(256);
    EXPECT_EQ(c->GetProperty(qwi::find_property_id(property), r.data(), 256), 0);
    r.resize(sub_length(r.data()));
    return r;
  }
  int set(const char* property, const std::vector<uint8_t>& v) {
    return c->SetProperty(qwi::find_property_id(property), v.data());
  }
  QwiSystem sys{nullptr};
  QwiObj* c = nullptr;
};

TEST_F(QwiComboStoreTest, ItemsChoiceAndTextWithoutWidgets) {
  ASSERT_EQ(gui_backend(), nullptr);
  const std::string cr(1, static_cast<char>(fontin(13)));
  // Both carriage returns separate items: "ab", "c" and an empty third, held as 3 rows of 2
  // columns.
  ASSERT_EQ(set("list", qwi::text_image(display_to_internal("ab") + cr + display_to_internal("c") + cr)), 0);
  std::vector<uint8_t> list = get("list");
  // Two axes of four bytes each: the row count lies at offset 12, the columns at 16.
  ASSERT_EQ(sub_rank4(list.data()), 8u);
  EXPECT_EQ(rd32(list.data() + 12), 3u);  // an empty last item
  EXPECT_EQ(rd32(list.data() + 16), 2u);
  EXPECT_EQ(get("value"), qwi::ints_image({}, {0}));
  // A scalar is accepted, but the choice reads back as a vector of one.
  ASSERT_EQ(set("value", qwi::ints_image({2}, {})), 0);
  EXPECT_EQ(get("value"), qwi::ints_image({2}, {1}));
  EXPECT_EQ(get("text"), qwi::text_image(display_to_internal("c")));
  // Past the last item the last is chosen; 0 or an empty vector, none.
  ASSERT_EQ(set("value", qwi::ints_image({9}, {})), 0);
  // Index 9 is brought down to 3, the empty item.
  EXPECT_EQ(get("value"), qwi::ints_image({3}, {1}));
  ASSERT_EQ(set("value", qwi::ints_image({}, {0})), 0);
  EXPECT_EQ(get("value"), qwi::ints_image({}, {0}));
  // Two indices at once are refused; the combo holds a single choice.
  EXPECT_EQ(set("value", qwi::ints_image({1, 2}, {2})), qwi::qerr::domain);
}

}  // namespace
}  // namespace kova
