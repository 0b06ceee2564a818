// The shapes, lists and menus where APL cannot see them: a line's pane and
// its direction inside it, the values a List and an Edit keep without a
// widget, and the menus' choices with the paths they report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/frame.h"
#include "marshal/marshal.h"
#include "wi/controls/qwi_lists.h"
#include "wi/controls/qwi_menus.h"
#include "wi/controls/qwi_shapes.h"

namespace kova {
namespace {

using qwi::display_to_internal;

// Makes an integer vector, its shape being its own length, so an empty list has shape 0. The tests
// pass `qwi::ints_image({x}, {})` with an empty shape where a property takes a single number.
std::vector<uint8_t> ints(std::vector<int32_t> v) {
  const uint32_t n = static_cast<uint32_t>(v.size());
  return qwi::ints_image(v, {n});
}

// Each test gets its own `sys`, so names such as F can be made again in the next test. The
// controls are installed first because `make` creates objects by their class names.
struct QwiClassModel : ::testing::Test {
  void SetUp() override { install_window_controls(); }
  QwiSystem sys{nullptr};
  // Makes `rest` in `top` ("" for a top-level object) of `cls`, with text
  // pairs after it.
  QwiObj* make(const char* top, const char* rest, const char* cls, std::vector<std::string> pairs = {}) {
    // The value is a nested vector with the class name first and the texts of `pairs` after it:
    // {"onMenu", "m"} makes three items, no pairs make one.
    std::vector<std::vector<uint8_t>> v{qwi::text_image(display_to_internal(cls))};
    for (const std::string& p : pairs) v.push_back(qwi::text_image(display_to_internal(p.c_str())));
    const std::vector<uint8_t> value = qwi::nested_image(v, {static_cast<uint32_t>(v.size())});
    // EXPECT rather than ASSERT, as a function that returns a value cannot use ASSERT. After a
    // failure the lookup below still runs, and callers that go on to use the object check the
    // result for null.
    EXPECT_EQ(sys.QwiNew(display_to_internal(top).c_str(), display_to_internal(rest).c_str(), value.data()), 0)
        << top << "." << rest;
    // The joined name is a temporary that lives until the end of this return statement, so its
    // pointer stays valid for the whole call of `find`.
    return find(*rest ? (std::string(top) + "." + rest).c_str() : top);
  }
  // The object of a dotted name.
  QwiObj* find(const char* path) {
    // Takes one name off the front in each turn: "F.File.D" looks up F in the system object, then
    // File in F, then D in File. A name that is not there, or is no QwiObj, makes `o` null and
    // ends the walk with null. An empty path gives the system object.
    std::string p = path;
    QwiObj* o = &sys;
    while (o && !p.empty()) {
      const size_t dot = p.find('.');
      o = dynamic_cast<QwiObj*>(o->child(display_to_internal(p.substr(0, dot).c_str()).c_str()));
      p = dot == std::string::npos ? "" : p.substr(dot + 1);
    }
    return o;
  }
  // Hands back the property's error code unchecked, so a test can expect a refusal as well as
  // success.
  static int set(QwiObj* o, const char* name, const std::vector<uint8_t>& value) {
    return o->SetProperty(qwi::find_property_id(name), value.data());
  }
  static std::vector<int32_t> get_ints(QwiObj* o, const char* name) {
    uint8_t result[4096];
    EXPECT_EQ(o->GetProperty(qwi::find_property_id(name), result, sizeof result), 0) << name;
    // The vector gets its size from the result's own count before the integers are copied, so an
    // empty result gives an empty vector.
    std::vector<int32_t> v(sub_count(result));
    uint32_t n = 0;
    get_n_integers(result, v.data(), static_cast<uint32_t>(v.size()), &n);
    return v;
  }
};
using QwiShapeTest = QwiClassModel;
using QwiListEditTest = QwiClassModel;

// `where` holds top, left, height and width, and a negative extent runs up or left from the
// starting point. In the first row, 10 with height -5 gives top 5, and the pen of 1 makes the
// height 6 and the width 21. Inside the pane the line then runs from (0, 5) to (20, 0). In the
// second row a pen of 8 adds 5 to each extent, not 8.
TEST_F(QwiShapeTest, ALinesPaneIsItsBoundingBoxGrownByThePenAndTheLineKeepsItsDirection) {
  struct row {
    std::vector<int32_t> where;
    int32_t pen;
    int32_t top, left, height, width;
    int32_t x0, y0, x1, y1;
  };
  // Pixels throughout: the form and the line at scale 3.
  for (const row& r : {row{{10, 10, -5, 20}, 1, 5, 10, 6, 21, 0, 5, 20, 0},
                       row{{10, 10, 5, -20}, 8, 10, -10, 10, 25, 20, 0, 0, 5},
                       row{{0, 0, 4, 4}, 3, 0, 0, 7, 7, 0, 0, 4, 4}}) {
    // Every row makes F afresh, so the one from the row before has to go first; `sys` itself stays
    // in use.
    sys.DeleteYourself();
    QwiObj* form = make("F", "", "Form");
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(set(form, "scale", qwi::ints_image({3}, {})), 0);
    auto* line = dynamic_cast<QwiLine*>(make("F", "L", "Line"));
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(set(line, "scale", qwi::ints_image({3}, {})), 0);
    // The pen comes before the place, because the pane takes in the pen's thickness when the line
    // is placed and not when the pen changes.
    ASSERT_EQ(set(line, "pen", qwi::ints_image({r.pen}, {})), 0);
    ASSERT_EQ(set(line, "where", ints(r.where)), 0);
    EXPECT_EQ(std::vector<int32_t>({line->top, line->left, line->height, line->width}),
              std::vector<int32_t>({r.top, r.left, r.height, r.width}))
        << r.where[2] << " " << r.where[3];
    const qwi_shape_figure& f = line->figure();
    EXPECT_EQ(std::vector<int32_t>({f.line_start_x, f.line_start_y, f.line_end_x, f.line_end_y}),
              std::vector<int32_t>({r.x0, r.y0, r.x1, r.y1}))
        << r.where[2] << " " << r.where[3];
    // The place reads back as it was written, signs included, although the pane has been turned
    // into a plain box.
    EXPECT_EQ(get_ints(line, "where"), r.where);
  }
}

TEST_F(QwiShapeTest, APenChangeLeavesTheLinesPaneUntilItsNextPlace) {
  ASSERT_EQ(set(make("F", "", "Form"), "scale", qwi::ints_image({3}, {})), 0);
  auto* line = dynamic_cast<QwiLine*>(make("F", "L", "Line"));
  ASSERT_EQ(set(line, "scale", qwi::ints_image({3}, {})), 0);
  // No pen has been set yet, and the extent of 10 grows by 1.
  ASSERT_EQ(set(line, "extent", ints({10, 10})), 0);
  EXPECT_EQ(line->height, 11);
  // The first number is the pen's height, the second its width. The pane keeps its 11 until the
  // size is written below.
  ASSERT_EQ(set(line, "pen", ints({2, 4})), 0);
  EXPECT_EQ(line->height, 11);
  EXPECT_EQ(line->figure().pen_height, 2);
  EXPECT_EQ(line->figure().pen_width, 4);
  // 10 + 4 = 14 for both sides; using the pen's height of 2 for the vertical side would give 12.
  ASSERT_EQ(set(line, "size", ints({10, 10})), 0);
  // The horizontal thickness widens the pane both ways.
  EXPECT_EQ(line->height, 14);
  EXPECT_EQ(line->width, 14);
}

TEST_F(QwiShapeTest, ColoursGoToThePenAndTheBrushWithTheirDefaults) {
  make("F", "", "Form");
  auto* r = dynamic_cast<QwiShape*>(make("F", "R", "Rectangle"));
  ASSERT_EQ(set(r, "colour", ints({255, 65280})), 0);
  EXPECT_EQ(r->figure().pen_colour, 255);
  EXPECT_EQ(r->figure().brush_colour, 65280);
  // -2 asks for the default, which differs by position: black for the pen, white for the brush.
  ASSERT_EQ(set(r, "colour", ints({-2, -2})), 0);
  EXPECT_EQ(r->figure().pen_colour, 0);
  EXPECT_EQ(r->figure().brush_colour, 0xFFFFFF);
}

// Without a widget a List and an Edit keep what a widget would: the same
// cases as the sessions show with one.
TEST_F(QwiListEditTest, WithoutAWidgetTheListKeepsItsItemsAndSelection) {
  make("F", "", "Form");
  QwiObj* list = make("F", "L", "List");
  const std::string cr(1, 13);
  // The return after BB opens a third, empty item. The list therefore reads back as a matrix of
  // three rows, padded to the longest item's two columns: six characters.
  ASSERT_EQ(set(list, "list", qwi::text_image("A" + cr + "BB" + cr)), 0);
  uint8_t result[4096];
  ASSERT_EQ(list->GetProperty(qwi::find_property_id("list"), result, sizeof result), 0);
  EXPECT_EQ(sub_rank4(result), 8u);
  EXPECT_EQ(sub_count(result), 6u);
  EXPECT_EQ(set(list, "list", ints({1})), qwi::qerr::domain);
  ASSERT_EQ(set(list, "value", qwi::ints_image({2}, {})), 0);
  EXPECT_EQ(get_ints(list, "value"), std::vector<int32_t>({2}));
  // Row 5 is past the three items. The write still answers 0, and the selection stays on row 2.
  ASSERT_EQ(set(list, "value", qwi::ints_image({5}, {})), 0);
  EXPECT_EQ(get_ints(list, "value"), std::vector<int32_t>({2}));
  ASSERT_EQ(set(list, "value", ints({})), 0);
  EXPECT_EQ(get_ints(list, "value"), std::vector<int32_t>());
  ASSERT_EQ(set(list, "style", qwi::ints_image({1}, {})), 0);
  // With style 1 the value may select several rows, and the -1 here brings in all three, not just
  // row 2.
  ASSERT_EQ(set(list, "value", ints({2, -1})), 0);
  EXPECT_EQ(get_ints(list, "value"), std::vector<int32_t>({1, 2, 3}));
  // Multiple selection alone: whole rows, no bars.
  EXPECT_EQ(get_ints(list, "style"), std::vector<int32_t>({1}));
}

TEST_F(QwiListEditTest, WithoutAWidgetTheEditKeepsItsTextSelectionAndStyle) {
  make("F", "", "Form");
  QwiObj* edit = make("F", "E", "Edit");
  ASSERT_EQ(set(edit, "text", qwi::text_image(display_to_internal("abcd"))), 0);
  // The first number is an offset counted from 0, so 1 skips the a and the selection is "bc".
  ASSERT_EQ(set(edit, "selection", ints({1, 2})), 0);
  uint8_t result[4096];
  ASSERT_EQ(edit->GetProperty(qwi::find_property_id("seltext"), result, sizeof result), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sub_data(result)), sub_count(result)),
            display_to_internal("bc"));
  // Each pair is the style written and the style read back. 8192 gains 4, 3 loses its 2, and 4 on
  // its own is dropped though it stays beside 32 in 36. The same Edit is used throughout, so the
  // pairs also show that a new style replaces the old one: 1 after 8192 reads 1.
  for (const auto& [style, reads] : std::vector<std::pair<int32_t, int32_t>>{{8192, 8196}, {1, 1}, {3, 1}, {4, 0},
                                                                             {36, 36}, {1024 + 4096, 5120}}) {
    ASSERT_EQ(set(edit, "style", qwi::ints_image({style}, {})), 0);
    EXPECT_EQ(get_ints(edit, "style"), std::vector<int32_t>({reads})) << style;
  }
}

// A form with File (four items, the fourth with two of its own) and Edit
// (three items), each item with an onClick handler, and onMenu on the form.
struct QwiMenuTest : QwiClassModel {
  void SetUp() override {
    // This override replaces the base fixture's set-up, so it has to call it for the controls to
    // be there before the first `make`.
    QwiClassModel::SetUp();
    form = make("F", "", "Form", {"onMenu", "m"});
    make("F", "File", "Menu");
    make("F", "Edit", "Menu");
    // The order matters twice: a parent has to exist before its items, and the places expected in
    // the tests, such as 3 for Paste, follow the order of making.
    for (const char* i : {"F.File.A", "F.File.B", "F.File.C", "F.File.D", "F.File.D.X", "F.File.D.Y", "F.Edit.Cut",
                          "F.Edit.Copy", "F.Edit.Paste"}) {
      // Drops the leading "F.", since `make` takes the top-level name separately.
      const std::string path = std::string(i).substr(2);
      make("F", path.c_str(), "Menu", {"onClick", "c"});
    }
  }
  QwiMenu* menu(const char* path) { return dynamic_cast<QwiMenu*>(find(path)); }
  QwiObj* form = nullptr;
};

TEST_F(QwiMenuTest, AChoiceQueuesOnClickOnTheItemThenOnMenuOnTheWindowWithItsPath) {
  struct row {
    const char* item;
    int32_t title, code;
  };
  // The code is the item's place in its menu, with 100 for each place of the level above: Y is
  // second under D, the fourth item of File, so 4 * 100 + 2 = 402. The title number is the menu's
  // place in the bar.
  for (const row& r : {row{"F.Edit.Paste", 2, 3}, row{"F.File.D.Y", 1, 402}, row{"F.File.A", 1, 1}}) {
    // Empties the queue so that this choice's events are numbers 0 and 1.
    sys.ClearEventQueue();
    QwiMenu* m = menu(r.item);
    ASSERT_NE(m, nullptr) << r.item;
    m->OnClickHandler();
    ASSERT_EQ(sys.queued(), 2) << r.item;
    EXPECT_EQ(sys.queued_event(0).tie, m->tie());
    EXPECT_EQ(sys.queued_event(0).event, qwi::ev::click);
    EXPECT_EQ(sys.queued_event(1).tie, form->tie());
    EXPECT_EQ(sys.queued_event(1).event, qwi::ev::menu);
    EXPECT_EQ(sys.queued_event(1).arg[0], r.title) << r.item;
    EXPECT_EQ(sys.queued_event(1).arg[1], r.code) << r.item;
  }
  // A title moved first moves its choices' first number with it.
  ASSERT_EQ(set(menu("F.Edit"), "order", qwi::ints_image({1}, {})), 0);
  sys.ClearEventQueue();
  menu("F.Edit.Paste")->OnClickHandler();
  ASSERT_EQ(sys.queued(), 2);
  EXPECT_EQ(sys.queued_event(1).arg[0], 1);
}

TEST_F(QwiMenuTest, StyleOneTogglesTheMarkAndARadioItemIsCheckedWhenChosen) {
  QwiMenu* cut = menu("F.Edit.Cut");
  ASSERT_EQ(set(cut, "style", qwi::ints_image({1}, {})), 0);
  cut->OnClickHandler();
  EXPECT_EQ(get_ints(cut, "value"), std::vector<int32_t>({1}));
  cut->OnClickHandler();
  EXPECT_EQ(get_ints(cut, "value"), std::vector<int32_t>({0}));
  QwiMenu* a = menu("F.File.A");
  QwiMenu* b = menu("F.File.B");
  // Sharing a group number makes A and B radio items, so choosing B below takes the mark from A.
  for (QwiMenu* m : {a, b}) ASSERT_EQ(set(m, "group", qwi::ints_image({3}, {})), 0);
  a->OnClickHandler();
  EXPECT_TRUE(a->checked());
  b->OnClickHandler();
  EXPECT_TRUE(b->checked());
  EXPECT_FALSE(a->checked());
}

TEST_F(QwiMenuTest, APopupsChoiceGoesToTheSystemObjectWithNoTitle) {
  make("P", "", "Menu", {"onPopup", "p"});
  make("P", "A", "Menu");
  make("P", "B", "Menu", {"onClick", "c"});
  // A pop-up belongs to no form, so the handler for the menu event goes on the system object.
  ASSERT_EQ(sys.AddCallback(qwi::ev::menu, qwi::text_image("m").data()), 0);
  auto* popup = dynamic_cast<QwiMenu*>(find("P"));
  auto* b = dynamic_cast<QwiMenu*>(find("P.B"));
  ASSERT_TRUE(popup->is_popup());
  ASSERT_TRUE(b->has_item());
  // Popping up comes first, so its event is number 0 and the two events of B's choice follow it.
  // The last carries title 0 and code 2, B's place in P.
  popup->OnPopupHandler();
  b->OnClickHandler();
  ASSERT_EQ(sys.queued(), 3);
  EXPECT_EQ(sys.queued_event(0).event, 19);
  EXPECT_EQ(sys.queued_event(2).tie, sys.tie());
  EXPECT_EQ(sys.queued_event(2).arg[0], 0);
  EXPECT_EQ(sys.queued_event(2).arg[1], 2);
}

TEST_F(QwiMenuTest, ADeletedItemTakesItsPlaceAwayFromThoseAfterIt) {
  // C was third in File and moves up to 2 once A is gone; in the same way Edit goes from 2 to 1
  // when File is deleted.
  find("F.File.A")->DeleteYourself();
  EXPECT_EQ(get_ints(find("F.File.C"), "order"), std::vector<int32_t>({2}));
  // A title's too.
  find("F.File")->DeleteYourself();
  EXPECT_EQ(get_ints(find("F.Edit"), "order"), std::vector<int32_t>({1}));
}

}  // namespace
}  // namespace kova
