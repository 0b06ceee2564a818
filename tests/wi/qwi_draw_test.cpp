// The Draw method's interpreter on a canvas that records its calls, for a Form made with
// its widget (offscreen): reading arguments, recording, the list as a value, reset,
// autodraw, groups and their room, the default state and clear.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/frame.h"
#include "core/primitives.h"
#include "platform/application.h"
#include "platform/clipboard.h"
#include "platform/printing.h"
#include "platform/resources.h"
#include "widgets/controls/application.h"
#include "widgets/controls/canvas.h"
#include "widgets/controls/control.h"
#include "widgets/controls/font.h"
#include "widgets/controls/graphics.h"
#include "wi/controls/qwi_controls.h"
#include "wi/draw/qwi_draw.h"
#include "wi/qt/qwi_qt_backend.h"

namespace kova {
namespace {

using V = std::vector<uint8_t>;
namespace qerr = qwi::qerr;

V text(const char* s) { return qwi::text_image(qwi::display_to_internal(s)); }
// The empty shape makes a scalar. nums({v}) would be a vector of one, which is a different
// argument to the interpreter.
V num(int32_t v) { return qwi::ints_image({v}, {}); }
V nums(std::vector<int32_t> v) {
  // Counted before the vector is moved from. Inside the call the order of evaluation is not fixed,
  // and the count could come out as 0.
  const auto n = static_cast<uint32_t>(v.size());
  return qwi::ints_image(std::move(v), {n});
}
V list(std::vector<V> items) {
  const auto n = static_cast<uint32_t>(items.size());
  return qwi::nested_image(items, {n});
}
V nested_spec(std::vector<V> items) { return list(std::move(items)); }
// A nested scalar around one item: the form a keyword without arguments takes inside a list of
// commands.
V enclose(V item) { return qwi::nested_image({std::move(item)}, {}); }
V real(double d) { return qwi::floats_image({d}, {}); }

// Puts a blank before every number, so the result joins straight onto the name of a call. The
// 64-bit type takes 32-bit coordinates and colours in one braced list without narrowing.
std::string words(std::initializer_list<int64_t> v) {
  std::string s;
  for (int64_t n : v) s += " " + std::to_string(n);
  return s;
}

// Every drawing call: "fill top left bottom right colour", "move x y", "line x y",
// "poly N", "rect l t r b", "round l t r b w h", "ellipse l t r b", and "arc", "pie" and
// "chord" with their box and ray points; the filled figures end with the pen's style.
struct recording_canvas : TCanvas {
  std::vector<std::string> calls;
  std::vector<TPoint> last_polygon;
  std::string pen() const { return " s" + std::to_string(int32_t(Pen->Style)); }
  // This call is logged top first, while the box figures below are logged left first. Keep that in
  // mind when writing expected strings.
  void FillRect(TRect r) override {
    calls.push_back("fill" + words({r.top, r.left, r.bottom, r.right, Brush->Color}));
  }
  void MoveTo(int x, int y) override { calls.push_back("move" + words({x, y})); }
  void LineTo(int x, int y) override { calls.push_back("line" + words({x, y})); }
  // `last` is the index of the final point and not a count, hence the + 1: a triangle arrives with
  // 2 and is logged as "poly 3".
  void Polygon(TPoint const* points, int last) override {
    last_polygon.assign(points, points + last + 1);
    calls.push_back("poly" + words({last + 1}) + pen());
  }
  void Rectangle(int l, int t, int r, int b) override { calls.push_back("rect" + words({l, t, r, b}) + pen()); }
  void RoundRect(int l, int t, int r, int b, int w, int h) override {
    calls.push_back("round" + words({l, t, r, b, w, h}) + pen());
  }
  void Ellipse(int l, int t, int r, int b) override { calls.push_back("ellipse" + words({l, t, r, b}) + pen()); }
  void Arc(int l, int t, int r, int b, int x1, int y1, int x2, int y2) override {
    calls.push_back("arc" + words({l, t, r, b, x1, y1, x2, y2}));
  }
  void Pie(int l, int t, int r, int b, int x1, int y1, int x2, int y2) override {
    calls.push_back("pie" + words({l, t, r, b, x1, y1, x2, y2}) + pen());
  }
  void Chord(int l, int t, int r, int b, int x1, int y1, int x2, int y2) override {
    calls.push_back("chord" + words({l, t, r, b, x1, y1, x2, y2}) + pen());
  }
  // Fixed metrics: 7 pixels a character, 14 a line; the pen ends where the text does.
  int TextWidth(char const* s) override { return 7 * int(std::strlen(s)); }
  int TextHeight(char const*) override { return 14; }
  void TextOut(int x, int y, AnsiString s) override {
    // The full length is logged but only the first 12 characters of the text. The closing "b"
    // number is the brush style during the call, which shows whether the text was laid on a filled
    // box.
    calls.push_back("text" + words({x, y, s.Length()}) + " " + std::string(s.c_str()).substr(0, 12) + " b" +
                    std::to_string(int32_t(Brush->Style)));
    // Text in several pieces relies on the pen: five characters drawn at x 20 leave it at 55,
    // where the next piece can start.
    PenX = x + TextWidth(s.c_str());
    PenY = y;
  }
};

// A Form F with its widget, and an interpreter for it on a recording canvas.
struct QwiDrawTest : ::testing::Test {
  // Installs the controls and their widgets before making the Form, then builds a second
  // interpreter for it. `run` talks to that one, on the recording canvas, while `set("draw", ...)`
  // reaches the interpreter of the Form itself; the two keep separate lists.
  void SetUp() override {
    install_window_controls();
    install_qt_window_widgets();
    ASSERT_EQ(sys.QwiNew(qwi::display_to_internal("F").c_str(), "", text("Form").data()), 0);
    form = dynamic_cast<QwiVisbase*>(sys.child(qwi::display_to_internal("F").c_str()));
    ASSERT_NE(form, nullptr);
    control = qt_widget_control(form->widget());
    ASSERT_NE(control, nullptr);
    draw = std::make_unique<QwiDraw>(form, &canvas, control);
  }
  void TearDown() override {
    // The interpreter was given the form and its control, so it goes before the system deletes
    // them.
    draw.reset();
    sys.DeleteYourself();
  }
  int run(const V& v) { return draw->Draw(v.data()); }
  // The state value, as the pending result holds it.
  V state() {
    // Any older pending result is dropped first, so a state command that leaves nothing behind
    // shows up as an empty image.
    sys.kept_aside.reset();
    EXPECT_EQ(run(text("state")), 0);
    return sys.kept_aside ? *sys.kept_aside : V{};
  }
  size_t recorded() const { return draw->commands.size(); }
  int set(const char* property, const V& v) { return form->SetProperty(qwi::find_property_id(property), v.data()); }

  QwiSystem sys{nullptr};
  QwiVisbase* form = nullptr;
  TControl* control = nullptr;
  // Declared before `draw`, which holds its address, so the canvas is destroyed after the
  // interpreter.
  recording_canvas canvas;
  std::unique_ptr<QwiDraw> draw;
};

using DrawGroupTest = QwiDrawTest;

TEST_F(QwiDrawTest, ArgumentsAreReadAsOneCommandOrAList) {
  struct row {
    const char* what;
    V argument;
    int code;
    size_t recorded;
  };
  // One character beyond the longest keyword accepted. 31 fails on its length before any lookup;
  // 30 passes that check and fails only because no such keyword exists.
  const std::string long_word(31, 'a');
  const std::string longest(30, 'a');
  const std::vector<row> rows = {
      {"keyword alone, any case", text("CLEAR"), 0, 1},
      {"mixed case", text("Clear"), 0, 1},
      {"enclosed keyword", enclose(text("clear")), 0, 1},
      {"empty list", qwi::empty_nested({0}, text("")), 0, 0},
      {"a list must start nested", list({text("clear"), list({text("group"), num(1)})}), qerr::domain, 0},
      {"a list of an enclosed keyword and a command", list({enclose(text("clear")), list({text("group"), num(1)})}),
       0, 2},
      {"an enclosed clear and a line", list({enclose(text("clear")), list({text("line"), qwi::ints_image({0, 0, 1, 1}, {2, 2})})}),
       0, 2},
      {"clear alone, then a line", list({text("clear"), list({text("line"), qwi::ints_image({0, 0, 1, 1}, {2, 2})})}),
       qerr::domain, 0},
      {"31 characters", text(long_word.c_str()), qerr::length, 0},
      {"30 characters, no such keyword", text(longest.c_str()), qerr::domain, 0},
      {"a number", num(3), qerr::domain, 0},
      {"a command headed by a number", list({num(1), num(2)}), qerr::domain, 0},
      {"a nested matrix", qwi::nested_image({text("clear"), text("clear")}, {1, 2}), qerr::rank, 0},
      {"point is not drawn", list({text("point"), num(10), num(10)}), qerr::nonce, 0},
      {"an unknown command", list({text("splodge"), num(1)}), qerr::domain, 0},
  };
  for (const row& r : rows) {
    // Empties the list, so each row counts its own records from 0.
    draw->DrawReset();
    EXPECT_EQ(run(r.argument), r.code) << r.what;
    EXPECT_EQ(recorded(), r.recorded) << r.what;
  }
}

TEST_F(QwiDrawTest, AFailureInAListKeepsWhatCameBeforeIt) {
  const V three = list({list({text("group"), num(1)}), list({text("point"), num(1), num(1)}),
                        list({text("group"), num(2)})});
  // The list answers with the code of the command that failed.
  EXPECT_EQ(run(three), qerr::nonce);
  // The first drawn and recorded, the third never run.
  EXPECT_EQ(recorded(), 1u);
  EXPECT_EQ(draw->currentGroup, 1);
}

TEST_F(QwiDrawTest, ClearFillsTheClientAreaWithTheBrushAndIsRecorded) {
  EXPECT_EQ(run(text("clear")), 0);
  // Taken from the control and not written as numbers, since the size of the client area is the
  // widget's own affair. The expected colour 16777215 is 0xFFFFFF, white.
  const TRect r = control->ClientRect;
  ASSERT_EQ(canvas.calls.size(), 1u);
  EXPECT_EQ(canvas.calls[0], "fill " + std::to_string(r.top) + " " + std::to_string(r.left) + " " +
                                 std::to_string(r.bottom) + " " + std::to_string(r.right) + " 16777215");
  // Every replay starts from the default state and draws it again.
  canvas.Brush->Color = 255;
  // Brush colour 255 was set behind the interpreter's back. Were the replay to keep it, the second
  // fill would differ from the first.
  draw->ReplayCommands();
  ASSERT_EQ(canvas.calls.size(), 2u);
  EXPECT_EQ(canvas.calls[1], canvas.calls[0]);
}

TEST_F(QwiDrawTest, TheStateValueRebuildsTheSameList) {
  ASSERT_EQ(run(list({list({text("group"), num(3)}), enclose(text("clear")), list({text("group"), num(5)}),
                      enclose(text("default"))})),
            0);
  // This command adds no record of its own, yet it must survive in the state. Hence five items
  // below: four records and one closing DisableGroup.
  ASSERT_EQ(run(list({text("disablegroup"), num(3), num(5)})), 0);
  const V before = state();
  ASSERT_FALSE(before.empty());
  // One item per record, keywords alone enclosed, then the disabled groups.
  ASSERT_EQ(sub_type(before.data()), ty::nested);
  ASSERT_EQ(sub_count(before.data()), 5u);
  // Copies one item out of the nested image: it starts at sub_item and runs for the length stated
  // in its own header.
  const V second(sub_item(before.data(), 1), sub_item(before.data(), 1) + sub_length(sub_item(before.data(), 1)));
  EXPECT_EQ(second, enclose(text("clear")));
  const uint8_t* last = sub_item(before.data(), 4);
  // The state spells the keyword in mixed case, which works when the state is run again because
  // keywords are read in any case.
  EXPECT_EQ(V(last, last + sub_length(last)), list({text("DisableGroup"), num(3), num(5)}));

  EXPECT_EQ(run(text("reset")), 0);
  EXPECT_EQ(recorded(), 0u);
  EXPECT_EQ(state(), qwi::empty_nested({0}, text("")));
  // The value is itself a list of commands, so running it on an empty interpreter rebuilds the
  // records, the current group 5 and both hidden groups.
  EXPECT_EQ(run(before), 0);
  EXPECT_EQ(state(), before);
  EXPECT_EQ(draw->currentGroup, 5);
  EXPECT_TRUE(draw->IsHiddenGroup(3));
  EXPECT_TRUE(draw->IsHiddenGroup(5));
}

TEST_F(QwiDrawTest, OnlyTheDrawingKeywordsAreRecorded) {
  for (const V& v : {text("state"), text("reset"), text("copy"), text("getbitmap"), list({text("textsize"), text("M")}),
                     list({text("?text"), text("M")}), list({text("disablegroup"), num(1)}),
                     list({text("enablegroup"), num(1)}), list({text("deletegroup"), num(1)})}) {
    // The answer is ignored on purpose: whatever code a command gives here, it must leave no
    // record.
    run(v);
    EXPECT_EQ(recorded(), 0u);
  }
  EXPECT_EQ(run(text("clear")), 0);
  EXPECT_EQ(run(text("default")), 0);
  EXPECT_EQ(recorded(), 2u);
}

TEST_F(QwiDrawTest, WithoutAutodrawCommandsDrawOnceAndAreNotKept) {
  // Set on the form, yet obeyed by the fixture's separate interpreter, since that was made for the
  // same form.
  ASSERT_EQ(set("autodraw", num(0)), 0);
  EXPECT_EQ(run(text("clear")), 0);
  EXPECT_EQ(canvas.calls.size(), 1u);
  EXPECT_EQ(recorded(), 0u);
  draw->ReplayCommands();
  // Nothing was kept, so the replay adds no call and the count is still that of the first drawing.
  EXPECT_EQ(canvas.calls.size(), 1u);
  EXPECT_EQ(state(), qwi::empty_nested({0}, text("")));
}

TEST_F(DrawGroupTest, DisabledGroupsAreRecordedButNotDrawn) {
  ASSERT_EQ(run(list({list({text("group"), num(5)}), list({text("disablegroup"), num(5)})})), 0);
  // Drawn nothing, answered 0, recorded; a command that fails when drawn too.
  EXPECT_EQ(run(text("clear")), 0);
  // In a visible group point answers nonce; hidden, it is recorded without being tried and answers
  // 0. The three records are group, clear and point.
  EXPECT_EQ(run(list({text("point"), num(10), num(10)})), 0);
  EXPECT_TRUE(canvas.calls.empty());
  EXPECT_EQ(recorded(), 3u);
  draw->ReplayCommands();
  EXPECT_TRUE(canvas.calls.empty());
  // The group command works in a disabled group.
  EXPECT_EQ(run(list({text("group"), num(6)})), 0);
  EXPECT_EQ(draw->currentGroup, 6);
  ASSERT_EQ(run(list({text("enablegroup"), num(5)})), 0);
  draw->ReplayCommands();
  // Group 5 is shown again, so its clear is drawn once. The recorded point adds no call.
  EXPECT_EQ(canvas.calls.size(), 1u);
}

TEST_F(DrawGroupTest, GroupListsAndNumbers) {
  struct row {
    const char* what;
    std::vector<V> commands;
    int code;
    std::vector<int32_t> disabled;
  };
  const auto cmd = [](const char* k, std::vector<V> args) {
    args.insert(args.begin(), text(k));
    return list(std::move(args));
  };
  const std::vector<row> rows = {
      {"numbers one by one", {cmd("disablegroup", {num(1), num(2), num(3)})}, 0, {1, 2, 3}},
      {"a vector", {cmd("disablegroup", {nums({1, 2, 3})})}, 0, {1, 2, 3}},
      {"a vector takes nothing after it", {cmd("disablegroup", {nums({1, 2}), num(3)})}, 0, {1, 2}},
      {"a negative number changes nothing", {cmd("disablegroup", {num(1), num(-1)})}, qerr::domain, {}},
      {"a fraction", {cmd("disablegroup", {real(1.5)})}, qerr::domain, {}},
      {"a matrix", {cmd("disablegroup", {qwi::ints_image({1, 2}, {1, 2})})}, qerr::rank, {}},
      {"twice disabled, once enabled", {cmd("disablegroup", {num(4)}), cmd("disablegroup", {num(4)}),
                                        cmd("enablegroup", {num(4)})}, 0, {}},
      {"listed twice, kept twice", {cmd("disablegroup", {num(4), num(4)})}, 0, {4, 4}},
      {"enabling a group never disabled", {cmd("disablegroup", {num(2)}), cmd("enablegroup", {num(7)})}, 0, {2}},
      {"no list", {cmd("disablegroup", {})}, 0, {}},
  };
  for (const row& r : rows) {
    draw->DrawReset();
    int rc = 0;
    // Keeps the code of the last command only; earlier ones in a row are set-up.
    for (const V& c : r.commands) rc = run(c);
    EXPECT_EQ(rc, r.code) << r.what;
    // Order and duplicates count here: naming 4 twice in one command leaves {4, 4}. A command with
    // a bad number leaves the list as it was, even when good numbers came first.
    EXPECT_EQ(draw->disabledGroups, r.disabled) << r.what;
  }
  struct number {
    V value;
    int code;
    int32_t group;
  };
  // A float within rounding distance of a whole number is taken as that number, so 2.0000001
  // chooses group 2. 1.5 and -1 are refused and the group stays 0.
  for (const number& n : {number{num(-1), qerr::domain, 0}, number{real(1.5), qerr::domain, 0},
                          number{real(2.0000001), 0, 2}, number{num(7), 0, 7}}) {
    draw->DrawReset();
    EXPECT_EQ(run(cmd("group", {n.value})), n.code);
    EXPECT_EQ(draw->currentGroup, n.group);
  }
}

TEST_F(DrawGroupTest, DeletingAGroupRemovesItsCommandsForGood) {
  // The groups of the five records are 0, 1, 1, 0, 0, because a group command counts as part of
  // the group it chooses.
  ASSERT_EQ(run(list({enclose(text("clear")), list({text("group"), num(1)}), enclose(text("default")),
                      list({text("group"), num(0)}), enclose(text("clear"))})),
            0);
  ASSERT_EQ(recorded(), 5u);
  // Group 0: everything before the first group command, and the last clear; the group
  // commands went with the groups they chose.
  EXPECT_EQ(run(list({text("deletegroup"), num(0)})), 0);
  // Both clears and the "group 0" command are gone. What remains is "group 1" and the default
  // after it.
  ASSERT_EQ(recorded(), 2u);
  EXPECT_EQ(draw->commands[0].group, 1);
  EXPECT_EQ(draw->commands[1].group, 1);
  // A deleted group that was disabled stays disabled.
  ASSERT_EQ(run(list({text("disablegroup"), num(1)})), 0);
  ASSERT_EQ(run(list({text("deletegroup"), num(1)})), 0);
  EXPECT_EQ(recorded(), 0u);
  EXPECT_TRUE(draw->IsHiddenGroup(1));
}

TEST_F(DrawGroupTest, TheDisabledListGrowsByTwentyMoreThanItNeeds) {
  ASSERT_EQ(run(list({text("disablegroup"), num(1)})), 0);
  // One needed plus 20 spare makes room for 21. The list stays at that size until the 22nd entry,
  // when the room becomes 22 + 20 = 42.
  EXPECT_EQ(draw->disabledCapacity, 21);
  for (int32_t g = 2; g <= 21; ++g) ASSERT_EQ(run(list({text("disablegroup"), num(g)})), 0);
  EXPECT_EQ(draw->disabledCapacity, 21);
  ASSERT_EQ(run(list({text("disablegroup"), num(22)})), 0);
  EXPECT_EQ(draw->disabledCapacity, 42);
  EXPECT_EQ(draw->disabledGroups.size(), 22u);
}

TEST_F(QwiDrawTest, TheFormsDrawMethodRunsItsOwnInterpreter) {
  // Through the object: the list is kept, and its state is the pending result.
  ASSERT_EQ(set("draw", list({list({text("group"), num(2)}), enclose(text("clear"))})), 0);
  // Dropped so that the value checked below can only come from the state command.
  sys.kept_aside.reset();
  ASSERT_EQ(set("draw", text("state")), 0);
  ASSERT_NE(sys.kept_aside, nullptr);
  EXPECT_EQ(*sys.kept_aside, list({list({text("group"), num(2)}), enclose(text("clear"))}));
  EXPECT_EQ(set("draw", text("splodge")), qerr::domain);
}


using DrawScaleTest = QwiDrawTest;

TEST_F(DrawScaleTest, AUserScaleFitsTheDrawingArea) {
  control->ClientHeight = 300;
  control->ClientWidth = 400;
  // Height first, then width: 300 pixels over 100 units is 3 down, 400 over 200 is 2 across. So x
  // 100 falls on 200 and y 50 on 150.
  ASSERT_EQ(run(list({text("scale"), num(100), num(200)})), 0);
  EXPECT_EQ(draw->UserXtoPixels(100), 200);
  EXPECT_EQ(draw->UserYtoPixels(50), 150);
  // With four numbers the first two are the y and x of the top left corner, so y 10 and x 20 both
  // land on pixel 0.
  ASSERT_EQ(run(list({text("scale"), num(10), num(20), num(100), num(200)})), 0);
  EXPECT_EQ(draw->UserYtoPixels(10), 0);
  EXPECT_EQ(draw->UserXtoPixels(20), 0);
  // Kept to show that a leading 0 changes nothing: the next command must give exactly these
  // factors and offsets.
  const double five[] = {draw->xFactor, draw->yFactor, draw->xOffset, draw->yOffset};
  ASSERT_EQ(run(list({text("scale"), num(0), num(10), num(20), num(100), num(200)})), 0);
  EXPECT_EQ(draw->xFactor, five[0]);
  EXPECT_EQ(draw->yFactor, five[1]);
  EXPECT_EQ(draw->xOffset, five[2]);
  EXPECT_EQ(draw->yOffset, five[3]);
  // Upwards: y 100 at the top edge, 0 at the bottom.
  ASSERT_EQ(run(list({text("scale"), num(100), num(0), num(-100), num(200)})), 0);
  EXPECT_EQ(draw->UserYtoPixels(100), 0);
  EXPECT_EQ(draw->UserYtoPixels(0), 300);
  EXPECT_TRUE(draw->rescaleOnResize);
}

TEST_F(DrawScaleTest, InPixelsRowsAreYThenX) {
  ASSERT_EQ(set("scale", num(3)), 0);
  // Made after the scale was set, because an interpreter takes its owner's scale when it is
  // constructed. The one from SetUp would still use the former units.
  QwiDraw pixels(form, &canvas, control);
  ASSERT_EQ(pixels.Draw(list({text("line"), qwi::ints_image({10, 10, 40, 80}, {2, 2})}).data()), 0);
  // The row 40 80 is y 40, x 80, while the canvas takes x first.
  EXPECT_EQ(canvas.calls, (std::vector<std::string>{"move 10 10", "line 80 40"}));
}

TEST_F(DrawScaleTest, ScaleCommandsThatAreRefused) {
  struct row {
    const char* what;
    std::vector<V> args;
    int code;
  };
  const std::vector<row> rows = {
      {"six items not led by 0", {num(1), num(10), num(20), num(100), num(200)}, qerr::domain},
      {"no height", {num(0), num(5)}, qerr::domain},
      {"no width", {num(5), num(0)}, qerr::domain},
      {"seven items", {num(1), num(2), num(3), num(4), num(5), num(6)}, qerr::length},
      {"four items", {num(1), num(2), num(3)}, qerr::length},
      {"a mode out of range", {num(8)}, qerr::domain},
      {"a chart's mode on a window", {num(7)}, qerr::domain},
      {"a fraction of a mode", {real(2.5)}, qerr::domain},
      {"a text", {text("big"), num(3)}, qerr::domain},
  };
  for (const row& r : rows) {
    std::vector<V> items = r.args;
    // The keyword counts as an item, so "six items" in the table means five numbers after it.
    items.insert(items.begin(), text("scale"));
    EXPECT_EQ(run(list(items)), r.code) << r.what;
    // A refused scale must leave no trace: neither a user scale in force nor a record that a
    // replay would run again.
    EXPECT_FALSE(draw->userScale) << r.what;
    EXPECT_EQ(recorded(), 0u) << r.what;
  }
}

TEST_F(DrawScaleTest, AScaleModeSetsItsFactorsAndTheOffsetsBackTo0) {
  control->ClientHeight = 300;
  control->ClientWidth = 400;
  ASSERT_EQ(run(list({text("scale"), num(10), num(20), num(100), num(200)})), 0);
  ASSERT_NE(draw->xOffset, 0);
  ASSERT_EQ(run(list({text("scale"), num(3)})), 0);
  // Pixels are cut towards 0 and not rounded down: 2.9 gives 2 and -2.9 gives -2.
  EXPECT_EQ(draw->UserXtoPixels(2.9), 2);
  EXPECT_EQ(draw->UserXtoPixels(-2.9), -2);
  EXPECT_EQ(draw->UserYtoPixels(10), 10);
  ASSERT_EQ(run(list({text("scale"), num(1)})), 0);
  // In mode 1 a unit is 8 pixels across and 16 down.
  EXPECT_EQ(draw->UserXtoPixels(2), 16);
  EXPECT_EQ(draw->UserYtoPixels(2), 32);
  // Out of 32 bits, or not a number: clamped.
  EXPECT_EQ(draw->UserXtoPixels(1e300), INT32_MAX);
  EXPECT_EQ(draw->UserYtoPixels(-1e300), INT32_MIN);
  // Not a number has no nearest limit to clamp to and becomes 0.
  EXPECT_EQ(draw->UserWidthtoPixels(std::nan("")), 0);
}

TEST_F(DrawScaleTest, TheDefaultMappingIsTheOwnersWhenItsInterpreterWasMade) {
  // The first draw makes the form's own interpreter, at the form's scale of that moment: 8 pixels
  // a unit across.
  ASSERT_EQ(set("draw", enclose(text("default"))), 0);
  QwiDraw* own = qt_widget_draw(form->widget());
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->UserXtoPixels(1), 8);
  ASSERT_EQ(set("scale", num(3)), 0);
  ASSERT_EQ(set("draw", enclose(text("default"))), 0);
  // The form has moved to pixels, but "default" returns to the mapping taken at the start and not
  // to the form's present scale.
  EXPECT_EQ(own->UserXtoPixels(1), 8);
  EXPECT_EQ(own->UserYtoPixels(1), 16);
}

TEST_F(DrawScaleTest, AResizedWindowRefitsItsUserScale) {
  control->ClientHeight = 300;
  control->ClientWidth = 400;
  // Sent through the form, so that its own interpreter holds the scale and gets to see the change
  // of size.
  ASSERT_EQ(set("draw", list({text("scale"), num(100), num(200)})), 0);
  QwiDraw* own = qt_widget_draw(form->widget());
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->UserXtoPixels(200), 400);
  control->ClientHeight = 150;
  control->ClientWidth = 800;
  // 200 units now span 800 pixels and 100 units span 150, without the scale command being given
  // again.
  EXPECT_EQ(own->UserXtoPixels(200), 800);
  EXPECT_EQ(own->UserYtoPixels(100), 150);
}

using DrawStateTest = QwiDrawTest;

// Builds a command as the interpreter reads it: a nested vector with the keyword first and its
// arguments after it.
V cmd(const char* keyword, std::vector<V> args) {
  args.insert(args.begin(), text(keyword));
  return list(std::move(args));
}

TEST_F(DrawStateTest, PenStylesBrushStylesAndPenModesMapToTheCanvas) {
  // Indexed by the style number of the command; the entry is the canvas's own number. Style 0 is
  // pen 5, the "s5" that the figure tests expect on fills drawn without an outline.
  const int32_t pen[] = {5, 0, 6, 1, 2, 3, 4};
  for (int32_t style = 0; style <= 6; ++style) {
    ASSERT_EQ(run(cmd("pen", {num(style)})), 0) << style;
    EXPECT_EQ(int32_t(canvas.Pen->Style), pen[style]) << style;
  }
  const int32_t brush[] = {1, 0, 2, 3, 4, 5, 6, 7};
  for (int32_t style = 0; style <= 7; ++style) {
    ASSERT_EQ(run(cmd("brush", {num(style)})), 0) << style;
    EXPECT_EQ(int32_t(canvas.Brush->Style), brush[style]) << style;
  }
  // The codes start at 1, so code 7 is found at index 6 and gives 14.
  const int32_t modes[] = {0, 11, 9, 5, 7, 3, 14, 13, 12, 15, 2, 8, 4, 6, 10, 1};
  for (int32_t code = 1; code <= 16; ++code) {
    // The pen's mode is the second argument; the first concerns the text.
    ASSERT_EQ(run(cmd("mode", {num(-1), num(code)})), 0) << code;
    EXPECT_EQ(int32_t(canvas.Pen->Mode), modes[code - 1]) << code;
  }
}

TEST_F(DrawStateTest, PenAndBrushCommands) {
  // Style 9 is refused on its own, yet accepted in the next command, where the width of 5
  // overrides it.
  EXPECT_EQ(run(cmd("pen", {num(9)})), qerr::nonce);
  // A width other than 1 makes the pen solid whatever the style.
  EXPECT_EQ(run(cmd("pen", {num(9), num(0), num(5)})), 0);
  EXPECT_EQ(int32_t(canvas.Pen->Style), 0);
  EXPECT_EQ(int32_t(canvas.Pen->Width), 5);
  // Five arguments are the style, three parts of a colour and the width; three arguments, as
  // above, are the style, one colour number and the width. Here width 1 keeps the dashed style and
  // width 2 loses it.
  EXPECT_EQ(run(cmd("pen", {num(3), num(0), num(0), num(0), num(1)})), 0);
  EXPECT_EQ(int32_t(canvas.Pen->Style), 1);
  EXPECT_EQ(run(cmd("pen", {num(3), num(0), num(0), num(0), num(2)})), 0);
  EXPECT_EQ(int32_t(canvas.Pen->Style), 0);
  EXPECT_EQ(run(cmd("pen", {num(1), num(255), num(0), num(0), num(3)})), 0);
  EXPECT_EQ(canvas.Pen->Color, 255u);
  // A part of a colour must fit in a byte: 255 passes above, 256 does not.
  EXPECT_EQ(run(cmd("pen", {num(1), num(256), num(0), num(0)})), qerr::domain);
  EXPECT_EQ(run(cmd("pen", {num(1), num(1), num(1), num(1), num(1), num(1)})), qerr::length);

  // Unlike the pen, the brush does not take a colour as three separate arguments. It wants them as
  // one vector, as in the next command.
  EXPECT_EQ(run(cmd("brush", {num(1), num(0), num(0), num(255)})), qerr::length);
  ASSERT_EQ(run(cmd("brush", {num(1), nums({0, 0, 255})})), 0);
  ASSERT_EQ(run(text("clear")), 0);
  // The last word of a fill is its colour. Red stands in the lowest byte, so 0 0 255 is blue, 255
  // × 65536 = 16711680.
  EXPECT_EQ(canvas.calls.back().substr(canvas.calls.back().rfind(' ') + 1), "16711680");
  EXPECT_EQ(run(cmd("brush", {num(1), nums({0, 0, 256})})), qerr::domain);
  EXPECT_EQ(run(cmd("brush", {num(8)})), qerr::nonce);
}

TEST_F(DrawStateTest, APatternIsLoadedOnceAndKeptForTheReplays) {
  // HOME must be set to a directory the tests can write to: a std::string cannot be built from a
  // null pointer.
  const std::string file = std::string(getenv("HOME")) + "/pattern.png";
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(QColor(0, 0, 255));
  ASSERT_TRUE(image.save(QString::fromStdString(file)));
  // Style -2 is followed by the name of a picture file.
  ASSERT_EQ(run(cmd("brush", {num(-2), text(file.c_str())})), 0);
  ASSERT_NE(canvas.Brush->Bitmap, nullptr);
  ASSERT_EQ(recorded(), 1u);
  EXPECT_EQ(draw->commands[0].cache.kind, draw::pattern_bitmap);
  // The file gone, a replay still fills with the loaded pattern.
  std::remove(file.c_str());
  // The replay has to take the pattern from the cache of the record, as the file can no longer be
  // read.
  draw->ReplayCommands();
  EXPECT_NE(canvas.Brush->Bitmap, nullptr);
  EXPECT_EQ(draw->commands[0].cache.kind, draw::pattern_bitmap);
  // A missing file caches nothing and keeps no record; default lets go of the pattern.
  EXPECT_EQ(run(cmd("brush", {num(-2), text(file.c_str())})), qerr::domain);
  EXPECT_EQ(recorded(), 1u);
  // Without a file name the command is one argument short.
  EXPECT_EQ(run(cmd("brush", {num(-2)})), qerr::length);
  ASSERT_EQ(run(text("default")), 0);
  EXPECT_EQ(canvas.Brush->Bitmap, nullptr);
}

// The name a font takes when it is given `name`, else `otherwise` (a family not
// installed leaves the name as it was).
AnsiString font_name(const char* name, const char* otherwise = "System Font") {
  TFont f;
  // The name given first shows through when the next assignment is not taken up, so expected names
  // come out right whether or not a font is installed.
  f.Name = AnsiString(otherwise);
  f.Name = AnsiString(name);
  return f.Name;
}

TEST_F(DrawStateTest, FontColourAndMode) {
  control->ClientHeight = 400;
  control->ClientWidth = 400;
  // 400 pixels over 100 units, 4 pixels each, so a font of 12 units is 48 pixels high and one of 5
  // is 20.
  ASSERT_EQ(run(cmd("scale", {num(100), num(100)})), 0);
  ASSERT_EQ(run(cmd("font", {text("Times"), num(12)})), 0);
  EXPECT_EQ(int32_t(canvas.Font->Height), 48);
  ASSERT_EQ(run(cmd("font", {text("DejaVu Serif")})), 0);
  EXPECT_EQ(AnsiString(canvas.Font->Name), font_name("DejaVu Serif"));
  // An empty name keeps the font's name while the size and style are taken.
  ASSERT_EQ(run(cmd("font", {text(""), num(5), num(5)})), 0);
  EXPECT_EQ(AnsiString(canvas.Font->Name), font_name("DejaVu Serif"));
  EXPECT_EQ(int32_t(canvas.Font->Height), 20);
  EXPECT_EQ(int32_t(canvas.Font->Style), 5);
  // An empty vector in the size's place keeps the height at 20. Style 16 has none of the low four
  // bits, so the style becomes 0.
  ASSERT_EQ(run(cmd("font", {text("Times"), nums({}), num(16)})), 0);
  EXPECT_EQ(int32_t(canvas.Font->Height), 20);
  EXPECT_EQ(int32_t(canvas.Font->Style), 0);
  // The fifth argument is the angle of the text.
  ASSERT_EQ(run(cmd("font", {text("Times"), num(12), num(0), text(""), num(900)})), 0);
  EXPECT_EQ(canvas.Font->Angle, 900);
  ASSERT_EQ(run(cmd("font", {text("kova upright")})), 0);
  EXPECT_EQ(AnsiString(canvas.Font->Name), font_name("KOVA Mac Unicode"));
  EXPECT_EQ(run(cmd("font", {text("Times"), nums({1, 2})})), qerr::length);
  EXPECT_EQ(run(list({text("font")})), 0);

  // Foreground, then background, each as red, green, blue with red in the lowest byte: 0 0 255 is
  // 0xFF0000 and 255 255 0 is 0x00FFFF.
  ASSERT_EQ(run(cmd("colour", {nums({0, 0, 255}), nums({255, 255, 0})})), 0);
  EXPECT_EQ(canvas.Font->Color, 0xFF0000u);
  EXPECT_EQ(draw->textBackground, 0x00FFFF);
  // -999 leaves the background as it was. The other spelling of the keyword does the same work.
  ASSERT_EQ(run(cmd("color", {num(0), num(-999)})), 0);
  EXPECT_EQ(canvas.Font->Color, 0u);
  EXPECT_EQ(draw->textBackground, 0x00FFFF);
  // Three single numbers are the parts of one colour, the foreground, and not three colours.
  EXPECT_EQ(run(cmd("colour", {num(1), num(2), num(3)})), 0);
  EXPECT_EQ(canvas.Font->Color, TColor(1 + 256 * 2 + 65536 * 3));
  EXPECT_EQ(run(cmd("colour", {num(1), num(2), num(3), num(4), num(5)})), qerr::length);

  // Mode codes run from 1 to 16, so 0 is out of range.
  EXPECT_EQ(run(cmd("mode", {num(0), num(0)})), qerr::domain);
  EXPECT_EQ(run(list({text("mode")})), 0);
  ASSERT_EQ(run(cmd("mode", {num(1), num(7)})), 0);
  EXPECT_EQ(canvas.Flags & draw::text_on_box, draw::text_on_box);
  EXPECT_EQ(int32_t(canvas.Pen->Mode), 14);
  // Refused as a whole: the leading 0 would have taken the text off its box, but the flag is still
  // set afterwards.
  EXPECT_EQ(run(cmd("mode", {num(0), num(1), num(2)})), qerr::domain);
  EXPECT_EQ(canvas.Flags & draw::text_on_box, draw::text_on_box);
  EXPECT_EQ(run(cmd("mode", {num(1), num(1), num(1), num(1)})), qerr::length);

  // The defaults put all of it back, but not the current group.
  ASSERT_EQ(run(cmd("group", {num(4)})), 0);
  ASSERT_EQ(run(text("default")), 0);
  // 4 is the canvas's number for mode code 13.
  EXPECT_EQ(int32_t(canvas.Pen->Mode), 4);
  EXPECT_EQ(canvas.Flags, 0u);
  EXPECT_EQ(int32_t(canvas.Font->Size), 10);
  EXPECT_EQ(AnsiString(canvas.Font->Name), font_name("Arial", "Application Font"));
  EXPECT_EQ(canvas.Font->Angle, 0);
  EXPECT_EQ(draw->textBackground, 0xFFFFFF);
  EXPECT_EQ(draw->currentGroup, 4);
  // "default" also ends the user scale set at the start of the test.
  EXPECT_FALSE(draw->userScale);
}

using DrawFigureTest = QwiDrawTest;

V matrix(std::vector<int32_t> v, uint32_t rows, uint32_t columns) { return qwi::ints_image(std::move(v), {rows, columns}); }
V fmatrix(std::vector<double> v, uint32_t rows, uint32_t columns) {
  return qwi::floats_image(std::move(v), {rows, columns});
}
// A boolean matrix of ones.
V ones(uint32_t rows, uint32_t columns) {
  // Starts from an integer image to get a header of the right shape, then turns it into a boolean
  // one by changing the type and shortening the data.
  V b = qwi::ints_image(std::vector<int32_t>(size_t(rows) * columns, 1), {rows, columns});
  b[arr::type] = ty::boolean;
  // One bit an element, in whole 32-bit words: 2 by 4 is 8 bits and takes (8 + 31) / 32 = 1 word.
  const uint32_t bits = rows * columns, words_of_bits = (bits + 31) / 32;
  b.resize(arr::shape + 8 + 4 * size_t(words_of_bits));
  for (uint32_t w = 0; w < words_of_bits; ++w) wr32(b.data() + arr::shape + 8 + 4 * w, 0xFFFFFFFFu);
  // The data shrank from a word an element to a bit, so the length in the header must follow.
  wr32(b.data() + 4, static_cast<uint32_t>(b.size()));
  return b;
}

// `calls` is the complete list expected, in order, including what was drawn before a command
// failed.
struct figure_case {
  const char* what;
  V command;
  int code;
  std::vector<std::string> calls;
};

void check_figures(QwiDrawTest& t, const std::vector<figure_case>& cases) {
  for (const figure_case& c : cases) {
    // Each case starts from the default state in pixel units, so the expected numbers are the
    // arguments themselves. The calls made so far are dropped just before the command is run.
    t.draw->DrawReset();
    ASSERT_EQ(t.run(cmd("scale", {num(3)})), 0);
    t.canvas.calls.clear();
    EXPECT_EQ(t.run(c.command), c.code) << c.what;
    EXPECT_EQ(t.canvas.calls, c.calls) << c.what;
  }
}

TEST_F(DrawFigureTest, LinesSegmentsAndPolygons) {
  // A matrix of n rows gives one move and n - 1 lines. A seg row is y, x, y, x, so 0 10 10 0 runs
  // from x 10, y 0 to x 0, y 10. Matrices are drawn one after another, and those before a bad one
  // stay drawn.
  check_figures(*this, {
      {"rows are y x", cmd("line", {matrix({10, 10, 40, 80}, 2, 2)}), 0, {"move 10 10", "line 80 40"}},
      {"two matrices, two lines", cmd("line", {matrix({0, 0, 1, 1}, 2, 2), matrix({5, 5, 6, 6, 7, 7}, 3, 2)}), 0,
       {"move 0 0", "line 1 1", "move 5 5", "line 6 6", "line 7 7"}},
      {"one point draws nothing", cmd("line", {matrix({5, 5}, 1, 2)}), 0, {}},
      {"three columns", cmd("line", {matrix({0, 0, 0, 0, 0, 0}, 2, 3)}), qerr::length, {}},
      {"a text", cmd("line", {text("ab")}), qerr::rank, {}},
      {"the keyword alone", list({text("line")}), 0, {}},
      {"lines stop at a bad matrix", cmd("line", {matrix({0, 0, 1, 1}, 2, 2), text("ab")}), qerr::rank,
       {"move 0 0", "line 1 1"}},
      {"one line a row", cmd("seg", {matrix({0, 0, 10, 10, 0, 10, 10, 0}, 2, 4)}), 0,
       {"move 0 0", "line 10 10", "move 10 0", "line 0 10"}},
      {"seg stops at a matrix under 4 columns",
       cmd("seg", {matrix({1, 2}, 1, 2), matrix({0, 0, 10, 10}, 1, 4)}), 0, {}},
      {"seg's odd columns", cmd("seg", {matrix({0, 0, 1, 1, 2}, 1, 5)}), qerr::length, {}},
      {"a triangle", cmd("poly", {matrix({0, 0, 0, 10, 10, 0}, 3, 2)}), 0, {"poly 3 s0"}},
      {"two corners draw nothing", cmd("poly", {matrix({0, 0, 10, 10}, 2, 2)}), 0, {}},
  });
}

TEST_F(DrawFigureTest, BoxesInTheirThreeForms) {
  // A box is given as top, left, height, width and reaches the canvas as its edges: 10 20 30 40
  // becomes left 20, top 10, right 20 + 40 = 60, bottom 10 + 30 = 40. The two corner sizes swap
  // places in the same way, 5 6 arriving as 6 5.
  check_figures(*this, {
      {"one box", cmd("rect", {num(10), num(20), num(30), num(40)}), 0, {"rect 20 10 60 40 s0"}},
      {"rounded", cmd("rect", {num(10), num(20), num(30), num(40), num(5), num(6)}), 0,
       {"round 20 10 60 40 6 5 s0"}},
      {"a list of boxes", cmd("rect", {nums({10, 20, 30, 40}), nums({50, 60, 5, 5})}), 0,
       {"rect 20 10 60 40 s0", "rect 60 50 65 55 s0"}},
      {"a row a box", cmd("rect", {matrix({0, 0, 1, 1, 2, 2, 3, 3}, 2, 4)}), 0, {"rect 0 0 1 1 s0", "rect 2 2 5 5 s0"}},
      {"a boolean matrix draws nothing", cmd("rect", {ones(2, 4)}), 0, {}},
      {"three numbers", cmd("rect", {num(1), num(2), num(3)}), qerr::length, {}},
      {"a list item of three", cmd("rect", {nums({1, 2, 3})}), qerr::length, {}},
      {"rank 3", cmd("rect", {qwi::ints_image(std::vector<int32_t>(8, 0), {2, 2, 2})}), qerr::rank, {}},
      {"a matrix and more", cmd("rect", {matrix({0, 0, 1, 1}, 1, 4), num(1)}), qerr::length, {}},
      {"a bad box after a good one", cmd("rect", {nums({0, 0, 1, 1}), num(2)}), qerr::rank, {"rect 0 0 1 1 s0"}},
      {"the keyword alone", list({text("rect")}), 0, {}},
      {"an ellipse", cmd("ellipse", {num(0), num(0), num(100), num(100)}), 0, {"ellipse 0 0 100 100 s0"}},
      {"two ellipses", cmd("ellipse", {nums({0, 0, 10, 10}), nums({20, 20, 10, 10})}), 0,
       {"ellipse 0 0 10 10 s0", "ellipse 20 20 30 30 s0"}},
      {"an ellipse of six", cmd("ellipse", {num(0), num(0), num(1), num(1), num(1), num(1)}), qerr::length, {}},
      {"an ellipse alone", list({text("ellipse")}), 0, {}},
  });
}

TEST_F(DrawFigureTest, CirclesSlicesAndChords) {
  // Arguments are the centre, radius, flattening, two angles and a type. Radius 10 at 50 gives the
  // box 40 to 60; a factor of 0.5 halves its height, -0.5 its width. The slice types add up: 1 the
  // arc, 2 the first radius, 4 the second, so 6 draws both radii, while 7 is the canvas's single
  // pie. 2.999995 counts as 3, the first radius and the arc. For a chord, 2 is its straight line
  // and 3 the canvas's own chord.
  check_figures(*this, {
      {"a circle", cmd("circle", {num(50), num(50), num(10)}), 0, {"ellipse 40 40 60 60 s0"}},
      {"flattened", cmd("circle", {num(50), num(50), num(10), real(0.5)}), 0, {"ellipse 40 45 60 55 s0"}},
      {"upright", cmd("circle", {num(50), num(50), num(10), real(-0.5)}), 0, {"ellipse 45 40 55 60 s0"}},
      // The rays' points go anticlockwise from three o'clock; degrees become radians with
      // pi to ten digits, so 90 degrees lies a hair left of the centre's column.
      {"a quarter slice, filled and its arc",
       cmd("circle", {num(50), num(50), num(10), num(1), num(0), num(90)}), 0,
       {"pie 40 40 60 60 60 50 49 40 s5", "arc 40 40 60 60 60 50 49 40"}},
      {"the canvas's own pie", cmd("circle", {num(50), num(50), num(10), num(1), num(0), num(90), num(7)}), 0,
       {"pie 40 40 60 60 60 50 49 40 s0"}},
      {"type 0 fills only", cmd("circle", {num(50), num(50), num(10), num(1), num(0), num(90), num(0)}), 0,
       {"pie 40 40 60 60 60 50 49 40 s5"}},
      {"the radii alone", cmd("circle", {num(50), num(50), num(10), num(1), num(0), num(90), num(6)}), 0,
       {"pie 40 40 60 60 60 50 49 40 s5", "move 50 50", "line 60 50", "move 49 40", "line 50 50"}},
      {"a whole turn of type 0", cmd("circle", {num(50), num(50), num(10), num(1), num(0), num(360), num(0)}), 0, {}},
      {"equal angles, whole", cmd("circle", {num(50), num(50), num(10), num(1), num(45), num(45), num(1)}), 0,
       {"ellipse 40 40 60 60 s0"}},
      {"five numbers", cmd("circle", {num(50), num(50), num(10), num(1), num(0)}), qerr::length, {}},
      {"type 8", cmd("circle", {num(50), num(50), num(10), num(1), num(0), num(90), num(8)}), qerr::domain, {}},
      {"six numbers in a list", cmd("circle", {nums({50, 50, 10, 1, 0, 90})}), 0,
       {"pie 40 40 60 60 60 50 49 40 s5", "arc 40 40 60 60 60 50 49 40"}},
      {"a row a circle", cmd("circle", {matrix({50, 50, 10, 80, 80, 5}, 2, 3)}), 0,
       {"ellipse 40 40 60 60 s0", "ellipse 75 75 85 85 s0"}},
      {"a float type just under 3", cmd("circle", {fmatrix({50, 50, 10, 1, 0, 90, 2.999995}, 1, 7)}), 0,
       {"pie 40 40 60 60 60 50 49 40 s5", "move 50 50", "line 60 50", "arc 40 40 60 60 60 50 49 40"}},
      {"a boolean matrix", cmd("circle", {ones(1, 3)}), 0, {}},
      {"the chord figure", cmd("chord", {num(50), num(50), num(10), num(1), num(0), num(90), num(3)}), 0,
       {"chord 40 40 60 60 60 50 49 40 s0"}},
      {"the chord's line over its fill", cmd("chord", {num(50), num(50), num(10), num(1), num(0), num(90), num(2)}),
       0, {"chord 40 40 60 60 60 50 49 40 s5", "move 60 50", "line 49 40"}},
      {"a chord alone", list({text("chord")}), 0, {}},
  });
}

TEST_F(DrawFigureTest, TurnedFiguresArePolygons) {
  ASSERT_EQ(run(cmd("scale", {num(3)})), 0);
  canvas.calls.clear();
  ASSERT_EQ(run(cmd("circle", {num(50), num(50), num(10), num(1), num(0), num(360), num(1), num(30)})), 0);
  ASSERT_FALSE(canvas.calls.empty());
  // The canvas's ellipse cannot be turned, so the figure is approximated by 50 corners and filled
  // with no outline.
  EXPECT_EQ(canvas.calls[0], "poly 50 s5");
  // The outline: to every point and back to the first.
  EXPECT_EQ(canvas.calls.size(), 1u + 1u + 50u);
  canvas.calls.clear();
  // A span beyond a turn is one turn: never more than the room for 53 points.
  ASSERT_EQ(run(cmd("circle", {num(50), num(50), num(10), num(1), num(0), num(1000), num(7), num(30)})), 0);
  ASSERT_EQ(canvas.calls.size(), 1u);
  // The angle from 0 to 1000 degrees passes two full turns; without the limit it would ask for
  // many more corners.
  EXPECT_LE(canvas.last_polygon.size(), 53u);
  canvas.calls.clear();
  // A slice turned by 90 degrees: its first ray points up.
  ASSERT_EQ(run(cmd("circle", {num(50), num(50), num(10), num(1), num(0), num(5), num(7), num(90)})), 0);
  // The two ends of the short arc, then the centre as the last corner. The y axis runs downwards,
  // so straight up from 50 by a radius of 10 is y 40.
  ASSERT_EQ(canvas.last_polygon.size(), 3u);
  EXPECT_EQ(canvas.last_polygon[0], (TPoint{50, 40}));
  EXPECT_EQ(canvas.last_polygon[2], (TPoint{50, 50}));
}

using DrawTextTest = QwiDrawTest;

// A text of internal characters: the display characters of `s` with `code` at each '|'.
V text_with(const char* s, uint8_t code) {
  std::string internal = qwi::display_to_internal(s);
  // The text is already in internal characters, so the bar is looked for in that form. `code` goes
  // in as it stands, without conversion.
  for (char& c : internal)
    if (c == qwi::display_to_internal("|")[0]) c = static_cast<char>(code);
  return qwi::text_image(internal);
}
V char_matrix(const char* s, uint32_t rows, uint32_t columns) {
  // `s` must hold at least rows × columns characters, since that many are copied. The data is
  // padded to whole words: 2 by 5 is 10 characters in 12 bytes.
  V v = text(s);
  // The same characters under a shape of two axes.
  V out(arr::shape + 8 + ((rows * columns + 3) & ~3u), 0);
  out[arr::type] = ty::character;
  wr16(out.data() + arr::rank4, 8);
  wr32(out.data() + arr::shape, rows);
  wr32(out.data() + arr::shape + 4, columns);
  std::memcpy(out.data() + arr::shape + 8, sub_data(v.data()), rows * columns);
  // The header states the length of the whole image, padding included.
  wr32(out.data() + 4, static_cast<uint32_t>(out.size()));
  return out;
}

TEST_F(DrawTextTest, PiecesLinesAndControlCharacters) {
  // The position is y, then x. With 7 pixels a character and 14 a line, "ab" from x 30 ends at 44,
  // where a line feed goes on 14 lower, while a line end returns to 30. A backspace from 14 goes
  // to 7, and from 3 stops at 0.
  check_figures(*this, {
      {"at its top left, without a box", cmd("text", {text("Hello"), num(10), num(20)}), 0, {"text 20 10 5 Hello b1"}},
      {"a row a line", cmd("text", {char_matrix("AbcdeFghij", 2, 5), num(0), num(0)}), 0,
       {"text 0 0 5 Abcde b1", "text 0 14 5 Fghij b1"}},
      {"a line end starts at the left position", cmd("text", {text_with("ab|cd", 13), num(0), num(30)}), 0,
       {"text 30 0 2 ab b1", "text 30 14 2 cd b1"}},
      {"a line feed goes on from where the text ended", cmd("text", {text_with("ab|cd", 10), num(0), num(30)}), 0,
       {"text 30 0 2 ab b1", "text 44 14 2 cd b1"}},
      {"back to the canvas's left edge", cmd("text", {text_with("ab|cd", 141), num(0), num(30)}), 0,
       {"text 30 0 2 ab b1", "text 0 0 2 cd b1"}},
      {"a backspace never goes below 0", cmd("text", {text_with("|x", 8), num(0), num(3)}), 0, {"text 0 0 1 x b1"}},
      {"a backspace steps back one M", cmd("text", {text_with("ab|c", 136), num(0), num(0)}), 0,
       {"text 0 0 2 ab b1", "text 7 0 1 c b1"}},
      {"an empty text", cmd("text", {text(""), num(0), num(0)}), 0, {}},
      {"five items", cmd("text", {text("x"), num(0), num(0), num(5)}), qerr::domain, {}},
      {"six items draw as four", cmd("text", {text("x"), num(0), num(0), num(5), num(5)}), 0, {"text 0 0 1 x b1"}},
      {"no x", cmd("text", {text("x"), num(0)}), qerr::length, {}},
      {"a number", cmd("text", {num(42), num(0), num(0)}), qerr::domain, {}},
  });
  // 600 characters: two pieces, the second where the first left the pen.
  draw->DrawReset();
  ASSERT_EQ(run(cmd("scale", {num(3)})), 0);
  canvas.calls.clear();
  ASSERT_EQ(run(cmd("text", {text(std::string(600, 'a').c_str()), num(0), num(0)})), 0);
  // One piece holds at most 510 characters, so 600 make 510 and 90. The second starts at 510 × 7 =
  // 3570.
  ASSERT_EQ(canvas.calls.size(), 2u);
  EXPECT_EQ(canvas.calls[0].substr(0, 15), "text 0 0 510 aa");
  EXPECT_EQ(canvas.calls[1].substr(0, 18), "text 3570 0 90 aaa");
}

TEST_F(DrawTextTest, TextOnABoxAndTheBrushPutBack) {
  ASSERT_EQ(run(cmd("scale", {num(3)})), 0);
  ASSERT_EQ(run(cmd("brush", {num(2), num(255)})), 0);
  ASSERT_EQ(run(cmd("mode", {num(1)})), 0);
  ASSERT_EQ(run(cmd("colour", {num(0), num(65280)})), 0);
  canvas.calls.clear();
  ASSERT_EQ(run(cmd("text", {text("x"), num(0), num(0)})), 0);
  // The closing b0 shows a solid brush during the call, where text without a box has b1.
  EXPECT_EQ(canvas.calls, (std::vector<std::string>{"text 0 0 1 x b0"}));
  // The box borrows the brush for its own colour. The pattern and colour chosen by the user must
  // be back afterwards, or the next figure would be filled wrongly.
  EXPECT_EQ(int32_t(canvas.Brush->Style), 2);
  EXPECT_EQ(canvas.Brush->Color, 255u);
}

TEST_F(DrawTextTest, TextSizesInTheCurrentUnits) {
  control->ClientHeight = 400;
  control->ClientWidth = 400;
  // 2 pixels a unit across, 4 down.
  ASSERT_EQ(run(cmd("scale", {num(100), num(200)})), 0);
  sys.kept_aside.reset();
  ASSERT_EQ(run(cmd("textsize", {text("M")})), 0);
  ASSERT_NE(sys.kept_aside, nullptr);
  // Height comes first: 14 pixels at 4 a unit, then 7 pixels at 2 a unit, both 3.5.
  EXPECT_EQ(*sys.kept_aside, qwi::floats_image({14.0 / 4, 7.0 / 2}, {2}));
  ASSERT_EQ(run(cmd("scale", {num(3)})), 0);
  ASSERT_EQ(run(cmd("?text", {text("a"), text("bb")})), 0);
  // Several texts give a nested list of such pairs; a single one, as above, gives the bare pair.
  EXPECT_EQ(*sys.kept_aside,
            list({qwi::floats_image({14, 7}, {2}), qwi::floats_image({14, 14}, {2})}));
  ASSERT_EQ(run(list({text("textsize")})), 0);
  // Without texts the answer is an empty list that still carries a pair of zeros as its prototype.
  EXPECT_EQ(*sys.kept_aside, qwi::empty_nested({0}, qwi::floats_image({0, 0}, {2})));
  ASSERT_EQ(run(cmd("textsize", {text("")})), 0);
  // An empty text has no width but is still one line high.
  EXPECT_EQ(*sys.kept_aside, qwi::floats_image({14, 0}, {2}));
  // Three lines as high as three lines and as wide as the widest.
  ASSERT_EQ(run(cmd("textsize", {text_with("ab|abcd|a", 13)})), 0);
  // Three lines of 14 make 42; "abcd" is 4 × 7 = 28 wide.
  EXPECT_EQ(*sys.kept_aside, qwi::floats_image({42, 28}, {2}));
  EXPECT_EQ(run(cmd("textsize", {num(1)})), qerr::domain);
  // Measuring must leave the canvas untouched.
  EXPECT_TRUE(canvas.calls.empty());
}


// The Form's drawing as the program gets it: rows × columns of colours.
struct pixels {
  uint32_t rows = 0, columns = 0;
  std::vector<int32_t> colours;
  // The colours lie row after row. Neither index is checked, so a test should make sure of the
  // size before asking for a point.
  int32_t at(uint32_t r, uint32_t c) const { return colours[size_t(r) * columns + c]; }
};

pixels read_pixels(const V& v) {
  pixels p;
  // Anything but an integer matrix gives a picture of 0 by 0, which the size checks in the tests
  // then report.
  if (v.empty() || sub_type(v.data()) != ty::integer || sub_rank4(v.data()) != 8) return p;
  p.rows = rd32(v.data() + arr::shape);
  p.columns = rd32(v.data() + arr::shape + 4);
  const uint8_t* d = sub_data(v.data());
  // The product is taken in 64 bits, so a large picture does not wrap round.
  for (uint64_t i = 0; i < uint64_t(p.rows) * p.columns; ++i) p.colours.push_back(static_cast<int32_t>(rd32(d + 4 * i)));
  return p;
}

struct DrawImageTest : QwiDrawTest {
  // These tests work through the form and its real widget, not the recording canvas. The scale
  // command is the first record, which is why the tests find their image at commands[1].
  void SetUp() override {
    QwiDrawTest::SetUp();
    control->ClientHeight = 100;
    control->ClientWidth = 200;
    ASSERT_EQ(set("draw", cmd("scale", {num(3)})), 0);
  }
  pixels bitmap() {
    // Drops an earlier picture, so a failed getbitmap cannot hand back an old one.
    sys.kept_aside.reset();
    EXPECT_EQ(set("draw", text("getbitmap")), 0);
    return sys.kept_aside ? read_pixels(*sys.kept_aside) : pixels{};
  }
  // A picture file of one colour.
  std::string picture(const char* name, QColor colour) {
    const std::string file = std::string(getenv("HOME")) + "/" + name;
    // Four pixels square: placed at row 10, column 20, the picture covers rows 10 to 13 and
    // columns 20 to 23.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(QString::fromStdString(file)));
    return file;
  }
  QwiDraw* own() { return qt_widget_draw(form->widget()); }
};

TEST_F(DrawImageTest, AMatrixOfColoursIsDrawnAndReadBack) {
  // Rows of colours with red in the lowest byte: red and green above, blue and black below.
  ASSERT_EQ(set("draw", cmd("bitmap", {matrix({255, 65280, 16711680, 0}, 2, 2), num(0), num(0)})), 0);
  const pixels p = bitmap();
  ASSERT_EQ(p.rows, 100u);
  ASSERT_EQ(p.columns, 200u);
  EXPECT_EQ(p.at(0, 0), 255);
  EXPECT_EQ(p.at(0, 1), 65280);
  EXPECT_EQ(p.at(1, 0), 16711680);
  EXPECT_EQ(p.at(1, 1), 0);
  // A point outside the little image keeps the white background.
  EXPECT_EQ(p.at(50, 100), 16777215);
  // The whole drawing drawn back gives the same pixels.
  V m = *sys.kept_aside;
  // The picture was copied into `m` beforehand, because the next bitmap() discards the pending
  // result it came from.
  ASSERT_EQ(set("draw", text("reset")), 0);
  ASSERT_EQ(set("draw", cmd("bitmap", {m, num(0), num(0)})), 0);
  const pixels again = bitmap();
  EXPECT_EQ(again.colours, p.colours);
}

TEST_F(DrawImageTest, APictureFileIsLoadedOnceAndFailuresAreNotKept) {
  const std::string file = picture("red.png", QColor(255, 0, 0));
  ASSERT_EQ(set("draw", cmd("picture", {text(file.c_str()), num(10), num(20)})), 0);
  // Deleted before the form is drawn back, so the red pixels below must come from the picture kept
  // with the record.
  std::remove(file.c_str());
  const pixels p = bitmap();
  EXPECT_EQ(p.at(10, 20), 255);
  EXPECT_EQ(p.at(13, 23), 255);
  // The first row and column beyond the picture, still white.
  EXPECT_EQ(p.at(14, 24), 16777215);
  ASSERT_EQ(own()->commands.size(), 2u);
  EXPECT_EQ(own()->commands[1].cache.kind, draw::file_picture);
  // A missing file: 88, and nothing kept.
  EXPECT_EQ(set("draw", cmd("bitmap", {text(file.c_str()), num(0), num(0)})), qerr::not_found);
  EXPECT_EQ(own()->commands.size(), 2u);
  struct row {
    const char* what;
    std::vector<V> args;
    int code;
  };
  for (const row& r : std::vector<row>{
           {"four items", {nested_spec({text("a.png"), num(0), num(0), num(10)})}, qerr::domain},
           {"seven items", {nested_spec({text("a.png"), num(0), num(0), num(1), num(1), num(1), num(1)})}, qerr::length},
           {"one coordinate", {text("a.png"), num(0)}, qerr::domain},
           {"a number for data", {nested_spec({num(5), num(0), num(0)})}, qerr::domain},
           {"a matrix of rank 3", {qwi::ints_image(std::vector<int32_t>(8, 0), {2, 2, 2})}, qerr::rank},
           {"stretch of 2", {matrix({0}, 1, 1), num(0), num(0), num(1), num(1), num(2)}, qerr::domain},
       })
    EXPECT_EQ(set("draw", cmd("bitmap", r.args)), r.code) << r.what;
  // Still the scale and the one good picture: no refused command was recorded.
  EXPECT_EQ(own()->commands.size(), 2u);
  EXPECT_EQ(set("draw", list({text("icon")})), 0);
}

TEST_F(DrawImageTest, EachImageOfACommandKeepsItsOwnObject) {
  const std::string red = picture("r.png", QColor(255, 0, 0)), blue = picture("b.png", QColor(0, 0, 255));
  // Three images in one command: red at the top, blue from row 50, and a single green pixel with
  // no position given, which lands at 0 0.
  ASSERT_EQ(set("draw", cmd("bitmap", {nested_spec({text(red.c_str()), num(0), num(0)}),
                                       nested_spec({text(blue.c_str()), num(50), num(0)}),
                                       matrix({65280}, 1, 1)})),
            0);
  const pixels p = bitmap();
  // The pixel comes last and covers a corner of the red picture; the point beside it is still red.
  EXPECT_EQ(p.at(0, 0), 65280);
  EXPECT_EQ(p.at(1, 1), 255);
  EXPECT_EQ(p.at(51, 1), 16711680);
  ASSERT_EQ(own()->commands.size(), 2u);
  // One object for each image. A single shared one would make a replay draw the same picture three
  // times.
  EXPECT_EQ(own()->commands[1].cache.objects.size(), 3u);
  // Drawn again from what each image made.
  std::remove(red.c_str());
  std::remove(blue.c_str());
  // With both files deleted the drawing must come out the same from the kept objects.
  EXPECT_EQ(bitmap().colours, p.colours);
}

TEST_F(DrawImageTest, CopyPutsThePictureOnTheClipboard) {
  ASSERT_EQ(set("draw", cmd("rect", {num(10), num(10), num(20), num(20)})), 0);
  // Emptied first, so a picture found afterwards was put there by this copy.
  UScrap::ClearCurrentScrap();
  ASSERT_EQ(set("draw", text("copy")), 0);
  EXPECT_TRUE(UScrap::HasData(FourCC("PICT")));
  // An owner without a control has nothing to copy or read.
  QwiDraw alone(form, &canvas, nullptr);
  EXPECT_EQ(alone.Draw(text("copy").data()), qerr::nonce);
  EXPECT_EQ(alone.Draw(text("getbitmap").data()), qerr::nonce);
}

TEST_F(QwiDrawTest, APrinterDrawsOnItsPageAndClearStartsTheNext) {
  LPageImageSink sink;
  // Sends the printed pages into images. It has to be in place before the first drawing command
  // opens the print job.
  StPrintSession::SetSink(&sink);
  install_qt_dialogs();
  ASSERT_EQ(sys.QwiNew(qwi::display_to_internal("P").c_str(), "", text("Printer").data()), 0);
  auto* printer = dynamic_cast<QwiObj*>(sys.child(qwi::display_to_internal("P").c_str()));
  ASSERT_NE(printer, nullptr);
  const auto print = [&](const V& v) { return printer->SetProperty(qwi::find_property_id("draw"), v.data()); };
  ASSERT_EQ(print(cmd("scale", {num(3)})), 0);
  ASSERT_EQ(print(cmd("brush", {num(1), num(255)})), 0);
  ASSERT_EQ(print(cmd("rect", {num(10), num(10), num(50), num(50)})), 0);
  // On a window this would fill the client area; here it ends the first page, which makes the two
  // pages counted below.
  ASSERT_EQ(print(text("clear")), 0);
  // Nothing a printer draws is kept.
  sys.kept_aside.reset();
  ASSERT_EQ(print(text("state")), 0);
  ASSERT_NE(sys.kept_aside, nullptr);
  EXPECT_EQ(*sys.kept_aside, qwi::empty_nested({0}, text("")));
  // Closing the printer ends the job, so the document and its pages can be counted afterwards.
  ASSERT_EQ(printer->SetProperty(qwi::find_property_id("close"), num(1).data()), 0);
  // The sink is a local variable and must be taken out before it goes out of scope.
  StPrintSession::SetSink(nullptr);
  ASSERT_EQ(sink.mDocuments, 1);
  ASSERT_EQ(sink.mPages.size(), 2u);
  const QImage& page = sink.mPages[0];
  bool red = false;
  // Looks for one red pixel anywhere on the page, from the filled box with brush colour 255, so
  // the test does not depend on the page's resolution. Both loops stop at the first match.
  for (int y = 0; y < page.height() && !red; ++y)
    for (int x = 0; x < page.width() && !red; ++x) red = page.pixelColor(x, y) == QColor(255, 0, 0);
  EXPECT_TRUE(red);
}

TEST_F(DrawGroupTest, AGroupIsHiddenShownAgainAndDeleted) {
  ASSERT_EQ(run(cmd("scale", {num(3)})), 0);
  // The line belongs to group 1 and the box to group 0, so each can be hidden without the other.
  ASSERT_EQ(run(list({cmd("group", {num(1)}), cmd("line", {matrix({0, 0, 5, 5}, 2, 2)}), cmd("group", {num(0)}),
                      cmd("rect", {num(1), num(1), num(2), num(2)})})),
            0);
  ASSERT_EQ(run(cmd("disablegroup", {num(1)})), 0);
  // Clears the log first, so the result holds the calls of this replay and not those of earlier
  // drawing.
  const auto replayed = [&] {
    canvas.calls.clear();
    draw->ReplayCommands();
    return canvas.calls;
  };
  EXPECT_EQ(replayed(), (std::vector<std::string>{"rect 1 1 3 3 s0"}));
  ASSERT_EQ(run(cmd("enablegroup", {num(1)})), 0);
  EXPECT_EQ(replayed(), (std::vector<std::string>{"move 0 0", "line 5 5", "rect 1 1 3 3 s0"}));
  ASSERT_EQ(run(cmd("deletegroup", {num(1)})), 0);
  EXPECT_EQ(replayed(), (std::vector<std::string>{"rect 1 1 3 3 s0"}));
  // The state no longer lists the line.
  EXPECT_EQ(state(), list({cmd("scale", {num(3)}), cmd("group", {num(0)}), cmd("rect", {num(1), num(1), num(2), num(2)})}));
}

TEST_F(QwiDrawTest, ClearWithoutAControlFillsTheCanvasItself) {
  // With no control there is no client area to ask for, so clear has to take its extent from the
  // canvas.
  QwiDraw image(form, &canvas, nullptr);
  ASSERT_EQ(image.Draw(text("clear").data()), 0);
  Rect r;
  canvas.GetLocalCanvasRect(r);
  ASSERT_EQ(canvas.calls.size(), 1u);
  // The default brush is white, 0xFFFFFF, as in the clear of a form.
  EXPECT_EQ(canvas.calls[0], "fill" + words({r.top, r.left, r.bottom, r.right, 0xFFFFFF}));
}

}  // namespace
}  // namespace kova

// Does nothing with the time it is given, so no idle work runs between the steps of a test.
struct quiet_application : TApplication {
  void SpendTime(EventRecord const&) override {}
};

int main(int argc, char** argv) {
  // A platform chosen in the environment wins. Otherwise the tests draw offscreen and need no
  // display; the variable must be set before the application object is made, because Qt reads it
  // then.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt needs its application object before the first widget, and the fixtures make widgets, so it
  // is built ahead of the tests and lives until main returns.
  LApplication app(argc, argv);
  // Made after `app` and therefore destroyed before it; both outlast the tests.
  quiet_application framework;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
