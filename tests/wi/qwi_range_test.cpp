// Progress, Spinner, Scroll, Selector, Page, Frame and Icon where APL
// cannot act as the user: the arrows and bars moved, the pages shown, and
// the settings no property reads back (a scroll bar's orientation, an
// icon's resource). Without a widget backend the objects keep the numbers
// themselves, as the widgets would.
#include <gtest/gtest.h>

#include "core/frame.h"
#include "marshal/marshal.h"
#include "task/apl_task.h"
#include "wi/controls/qwi_range.h"
#include "wi/controls/qwi_selector.h"

namespace kova {
namespace {

using qwi::display_to_internal;
using qwi::ints_image;
using qwi::text_image;
namespace ev = qwi::ev;
namespace qerr = qwi::qerr;

// Sets and reads properties by number on objects that have no widgets, and compares the numbers
// they keep and the events they queue. Values go in through set and come back through get, while
// object finds what make created by its dotted path below the Form F. Both suites use the same
// fixture under two names. The ids here must match those the objects answer to, since nothing
// looks them up by name.
constexpr int32_t value_id = 2;
constexpr int32_t size_id = 3;
constexpr int32_t style_id = 13;
constexpr int32_t scale_id = 17;
constexpr int32_t order_id = 60;
constexpr int32_t range_id = 79;
constexpr int32_t stepit_id = 316;
constexpr int32_t icon_id = 34;
constexpr int32_t hide_id = 272;
// This and the next are event ids, compared with the queued records; the ids above are passed to
// SetProperty and GetProperty.
constexpr int32_t on_show = 28;
constexpr int32_t on_hide = 29;

struct QwiRangeModel : ::testing::Test {
  void SetUp() override { install_window_controls(); }
  QwiSystem sys{nullptr};

  // Makes `rest` under the Form F with the class and the settings given as
  // name, handler text pairs.
  template <typename T>
  T* make(const char* rest, std::initializer_list<std::string> value) {
    // The Form is made by the first call in a test and found again by the later ones.
    if (!sys.child(display_to_internal("F").c_str())) {
      const std::vector<uint8_t> form = text_image(display_to_internal("Form"));
      EXPECT_EQ(sys.QwiNew(display_to_internal("F").c_str(), "", form.data()), 0);
    }
    std::vector<std::vector<uint8_t>> items;
    for (const auto& s : value) items.push_back(text_image(display_to_internal(s.c_str())));
    const std::vector<uint8_t> v = qwi::nested_image(items, {static_cast<uint32_t>(items.size())});
    EXPECT_EQ(sys.QwiNew(display_to_internal("F").c_str(), display_to_internal(rest).c_str(), v.data()), 0);
    QwiObj* o = object(rest);
    // Null when the object is missing or of another class, so the tests assert the pointer before
    // using it.
    return dynamic_cast<T*>(o);
  }
  // Walks one name at a time: "S.A" goes from F to S, then to A. A name that is not found ends the
  // loop with null.
  QwiObj* object(const char* rest) {
    qwi_object* o = sys.child(display_to_internal("F").c_str());
    std::string path = rest;
    size_t at = 0;
    while (o) {
      const size_t dot = path.find('.', at);
      // Without a further dot the count is npos - at, which substr cuts to the rest of the path.
      o = o->child(display_to_internal(path.substr(at, dot - at).c_str()).c_str());
      if (dot == std::string::npos) break;
      at = dot + 1;
    }
    return dynamic_cast<QwiObj*>(o);
  }
  // Even a single number goes as a one-element vector. The object's return code is passed on, so
  // refusals can be tested.
  static int set(QwiObj* o, int32_t id, std::vector<int32_t> v) {
    return o->SetProperty(id, ints_image(v, {static_cast<uint32_t>(v.size())}).data());
  }
  // Returns the numbers without their shape, sized by the count in the result. The read itself
  // must succeed, and the result must fit 256 bytes.
  static std::vector<int32_t> get(QwiObj* o, int32_t id) {
    std::vector<uint8_t> r(256);
    EXPECT_EQ(o->GetProperty(id, r.data(), static_cast<uint32_t>(r.size())), 0);
    std::vector<int32_t> out(sub_count(r.data()));
    uint32_t n = 0;
    EXPECT_EQ(get_n_integers(r.data(), out.data(), static_cast<uint32_t>(out.size()), &n), 0);
    return out;
  }
};
using QwiRangeTest = QwiRangeModel;
using QwiSelectorTest = QwiRangeModel;

TEST_F(QwiRangeTest, AnAutomaticScrollBarStandsUprightOnlyWhenHigherThanWideAndAStyleFixesIt) {
  auto* s = make<QwiScrollBar>("S", {"Scroll"});
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(set(s, scale_id, {3}), 0);  // pixels
  EXPECT_FALSE(s->vertical());
  // Size is height, then width: 20 high and 200 wide lies flat, 200 high and 20 wide stands.
  ASSERT_EQ(set(s, size_id, {20, 200}), 0);
  EXPECT_FALSE(s->vertical());
  ASSERT_EQ(set(s, size_id, {200, 20}), 0);
  EXPECT_TRUE(s->vertical());
  ASSERT_EQ(set(s, size_id, {20, 200}), 0);
  EXPECT_FALSE(s->vertical());
  // An automatic bar reads as style 0 too, so the style read back does not tell it from one fixed
  // upright.
  EXPECT_EQ(get(s, style_id), std::vector<int32_t>{0});
  // Style 0: upright whatever the size; bit 1 lies it down.
  ASSERT_EQ(set(s, style_id, {0}), 0);
  EXPECT_TRUE(s->vertical());
  // The same size laid the automatic bar flat; the fixed style now keeps it upright.
  ASSERT_EQ(set(s, size_id, {20, 200}), 0);
  EXPECT_TRUE(s->vertical());
  EXPECT_EQ(get(s, style_id), std::vector<int32_t>{0});
  ASSERT_EQ(set(s, style_id, {1}), 0);
  // Higher than wide would stand an automatic bar up, but style 1 holds it flat.
  ASSERT_EQ(set(s, size_id, {200, 20}), 0);
  EXPECT_FALSE(s->vertical());
}

TEST_F(QwiRangeTest, ValuesStayWithinTheRangeAsTheWidgetsKeepThem) {
  struct step {
    const char* cls;
    int32_t id;
    std::vector<int32_t> given;
    std::vector<int32_t> value;  // "value" afterwards
  };
  // The rows run in order and build on each other. For Progress, 150 is cut to the upper end 100,
  // a step of -500 stops at 0, the range 20 50 lifts that 0 to 20, and 30 with a new upper end of
  // 25 gives 25. For Scroll, 1 with the ends 60 and 80 is raised to 60.
  const step steps[] = {
      {"Progress", value_id, {150}, {100, 100, 10, 0}},
      {"Progress", stepit_id, {-500}, {0, 100, 10, 0}},
      {"Progress", range_id, {20, 50}, {20, 50, 10, 20}},
      {"Progress", value_id, {30, 25}, {25, 25, 10, 20}},
      {"Spinner", range_id, {10, 20}, {10}},
      {"Spinner", value_id, {50}, {20}},
      {"Spinner", range_id, {0, 5}, {5}},
      {"Scroll", value_id, {5, 100, 10, 0}, {5, 100, 10, 0, 0}},
      {"Scroll", value_id, {500, 50}, {50, 50, 10, 0, 0}},
      {"Scroll", value_id, {1, 80, 3, 60}, {60, 80, 3, 60, 0}},
  };
  for (const auto& s : steps) {
    // Each object carries its class as its name and is made at its first row, so later rows find
    // the numbers the earlier ones left.
    QwiObj* o = object(s.cls);
    if (!o) o = make<QwiObj>(s.cls, {s.cls});
    ASSERT_NE(o, nullptr);
    // A value out of range is accepted with code 0 and then moved to the nearer end, not refused.
    EXPECT_EQ(set(o, s.id, s.given), 0) << s.cls << " " << s.id;
    EXPECT_EQ(get(o, value_id), s.value) << s.cls << " " << s.id;
  }
}

TEST_F(QwiRangeTest, ArrowsAndBarsRaiseOnChangeOnlyWithAHandler) {
  auto* quiet = make<QwiSpinner>("Q", {"Spinner"});
  auto* spin = make<QwiSpinner>("N", {"Spinner", "onChange", "changed"});
  auto* bar = make<QwiScrollBar>("B", {"Scroll", "onChange", "moved"});
  ASSERT_TRUE(quiet && spin && bar);
  quiet->UpDownClick();
  // Checked before the other two act, so the zero is the quiet spinner's own.
  EXPECT_EQ(sys.queued(), 0);
  spin->UpDownClick();
  bar->OnChangeHandler();
  ASSERT_EQ(sys.queued(), 2);
  EXPECT_EQ(sys.queued_event(0).event, ev::change);
  EXPECT_EQ(sys.queued_event(0).tie, spin->tie());
  EXPECT_EQ(sys.queued_event(1).tie, bar->tie());
}

TEST_F(QwiSelectorTest, TheShownPageFollowsMovesAndGivesWayToThePageBeforeIt) {
  auto* sel = make<QwiSelector>("S", {"Selector"});
  ASSERT_NE(sel, nullptr);
  // 0 stands for no page shown.
  EXPECT_EQ(get(sel, value_id), std::vector<int32_t>{0});
  auto* a = make<QwiPage>("S.A", {"Page"});
  auto* b = make<QwiPage>("S.B", {"Page"});
  auto* c = make<QwiPage>("S.C", {"Page"});
  ASSERT_TRUE(a && b && c);
  // The first page made is the one shown, and adding two more does not change that.
  EXPECT_EQ(get(sel, value_id), std::vector<int32_t>{1});
  EXPECT_EQ(set(sel, value_id, {4}), qerr::domain);
  ASSERT_EQ(set(sel, value_id, {3}), 0);
  // C moves to the front and stays the page shown.
  ASSERT_EQ(set(c, order_id, {1}), 0);
  EXPECT_EQ(get(c, order_id), std::vector<int32_t>{1});
  EXPECT_EQ(get(a, order_id), std::vector<int32_t>{2});
  // The value went from 3 to 1 because it follows the page shown, not the position.
  EXPECT_EQ(get(sel, value_id), std::vector<int32_t>{1});
  // Out of the pages, or more than one number: nothing moves.
  EXPECT_EQ(set(c, order_id, {9}), 0);
  EXPECT_EQ(set(c, order_id, {2, 3}), 0);
  EXPECT_EQ(get(c, order_id), std::vector<int32_t>{1});
  // The order is now C A B; B shown and deleted: A, the page before it, is shown.
  ASSERT_EQ(set(sel, value_id, {3}), 0);
  b->DeleteYourself();
  EXPECT_EQ(get(sel, value_id), std::vector<int32_t>{2});
  // C stands before the shown page, so A stays shown and only its number drops, from 2 to 1.
  c->DeleteYourself();
  EXPECT_EQ(get(sel, value_id), std::vector<int32_t>{1});
  a->DeleteYourself();
  EXPECT_EQ(get(sel, value_id), std::vector<int32_t>{0});
}

TEST_F(QwiSelectorTest, PagesQueueShowAndHideAndTheSelectorItsChange) {
  auto* sel = make<QwiSelector>("S", {"Selector", "onChange", "c"});
  auto* p = make<QwiPage>("S.P", {"Page", "onShow", "s", "onHide", "h"});
  ASSERT_TRUE(sel && p);
  // The handlers are called in this order, and the records must keep it.
  p->OnHideHandler();
  p->OnShowHandler();
  sel->OnChangeHandler();
  ASSERT_EQ(sys.queued(), 3);
  EXPECT_EQ(sys.queued_event(0).event, on_hide);
  EXPECT_EQ(sys.queued_event(1).event, on_show);
  EXPECT_EQ(sys.queued_event(2).event, ev::change);
  // The method "hide" queues nothing of its own.
  std::vector<uint8_t> r(64);
  // Reading the property runs the method, which needs no result here.
  EXPECT_EQ(p->GetProperty(hide_id, r.data(), 64), 0);
  EXPECT_EQ(sys.queued(), 3);
  EXPECT_FALSE(p->visible());
}

TEST_F(QwiSelectorTest, AnIconShowsTheResourceOfItsNumber) {
  auto* icon = make<QwiIcon>("I", {"Icon"});
  ASSERT_NE(icon, nullptr);
  // -1 until an icon number is set.
  EXPECT_EQ(icon->resource(), -1);
  // 1 and 2 change places on the way to the resource. 65537 is 65536 + 1 and gives 1, where plain
  // 1 gives 2, so the exchange does not reach it.
  const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {1, 2}, {2, 1}, {3, 3}, {128, 128}, {65537, 1}};
  for (const auto& [number, resource] : cases) {
    ASSERT_EQ(set(icon, icon_id, {number}), 0);
    EXPECT_EQ(icon->resource(), resource) << number;
    // The property gives back the number as it was set, not the resource it led to.
    EXPECT_EQ(get(icon, icon_id), std::vector<int32_t>{number});
  }
}

}  // namespace
}  // namespace kova
