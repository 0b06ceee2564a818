// The Tree and Combo objects with their widgets (offscreen), where APL
// cannot act as the user: the state words on the nodes themselves, the
// ids the lookups find, the widgets made with their settings, and the
// user's choices queued as events.
#include <gtest/gtest.h>

#include <QApplication>
#include <string>
#include <vector>

#include "platform/application.h"
#include "widgets/controls/application.h"
#include "widgets/controls/combo_box.h"
#include "widgets/controls/tree_view.h"
#include "wi/controls/qwi_combo.h"
#include "wi/controls/qwi_tree.h"
#include "wi/qt/qwi_qt_backend.h"

namespace kova {
namespace {

using qwi::display_to_internal;
using qwi::ints_image;
using qwi::nested_image;
using qwi::text_image;

std::vector<uint8_t> text(const char* s) { return text_image(display_to_internal(s)); }
std::vector<uint8_t> one(int32_t v) { return ints_image({v}, {}); }

// Node rows (id, level, text), one a row.
std::vector<uint8_t> rows(std::initializer_list<std::tuple<int32_t, int32_t, const char*>> r) {
  std::vector<std::vector<uint8_t>> cells;
  for (const auto& [id, level, t] : r) {
    cells.push_back(one(id));
    cells.push_back(one(level));
    cells.push_back(text(t));
  }
  return nested_image(cells, {static_cast<uint32_t>(r.size()), 3});
}

// A Form F with a Tree T and a Combo C, each with its widget.
struct QwiWidgets : ::testing::Test {
  void SetUp() override {
    install_window_controls();
    install_qt_window_widgets();
    ASSERT_EQ(sys.QwiNew(display_to_internal("F").c_str(), "", text("Form").data()), 0);
    ASSERT_EQ(sys.QwiNew(display_to_internal("F").c_str(), display_to_internal("T").c_str(), text("Tree").data()), 0);
    ASSERT_EQ(sys.QwiNew(display_to_internal("F").c_str(), display_to_internal("C").c_str(), text("Combo").data()), 0);
    auto* f = dynamic_cast<QwiObj*>(sys.child(display_to_internal("F").c_str()));
    tree = dynamic_cast<QwiTreeView*>(f->child(display_to_internal("T").c_str()));
    combo = dynamic_cast<QwiCombo*>(f->child(display_to_internal("C").c_str()));
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(combo, nullptr);
    view = dynamic_cast<TTreeView*>(qt_widget_control(tree->widget()));
    box = dynamic_cast<TComboBox*>(qt_widget_control(combo->widget()));
    ASSERT_NE(view, nullptr);
    ASSERT_NE(box, nullptr);
  }
  void TearDown() override { sys.DeleteYourself(); }
  int set(QwiObj* o, const char* property, const std::vector<uint8_t>& v) {
    return o->SetProperty(qwi::find_property_id(property), v.data());
  }
  // A handler for the event, hooked as creation hooks it.
  void handle(QwiObj* o, const char* event) {
    const int32_t e = o->FindCallBackID(event);
    ASSERT_EQ(o->AddCallback(e, text("N←1").data()), 0);
    o->HookCallback(e);
  }
  // The newest queued event's id, 0 when none.
  int32_t newest_event() const {
    return sys.queued() ? sys.queued_event(sys.queued() - 1).event : 0;
  }
  QwiSystem sys{nullptr};
  QwiTreeView* tree = nullptr;
  QwiCombo* combo = nullptr;
  TTreeView* view = nullptr;
  TComboBox* box = nullptr;
};

using QwiTreeNodesTest = QwiWidgets;
using QwiTreeViewTest = QwiWidgets;
using QwiComboTest = QwiWidgets;

TEST_F(QwiTreeNodesTest, StateWordsAreCaseBlindAndChangeOnlyTheirBits) {
  ASSERT_EQ(set(tree, "list", rows({{1, 1, "P"}, {2, 2, "Q"}})), 0);
  QwiTreeView::node* p = tree->find_node_by_id(1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(tree->set_node_state_from_string(p, "HighlightBOLD"), 0);
  EXPECT_EQ(tree->set_node_state_from_string(p, "HIGHLIGHTCUT"), 0);
  EXPECT_EQ(tree->get_node_state(p), qwi_tree_state::bold | qwi_tree_state::cut);
  EXPECT_EQ(tree->set_node_state_from_string(p, "-highlightBold"), 0);
  EXPECT_EQ(tree->get_node_state(p), qwi_tree_state::cut);
  EXPECT_EQ(tree->set_node_state_from_string(p, "Expanded"), 0);
  EXPECT_TRUE(view->GetNodeFromIndex(1)->Expanded);
  EXPECT_EQ(tree->set_node_state_from_string(p, "-EXPANDED"), 0);
  EXPECT_FALSE(view->GetNodeFromIndex(1)->Expanded);
  // Accepted, and nothing changes; never reported.
  for (const char* w : {"expandedonce", "haschildren", "forceparent", "?ForceParent", "-haschildren"})
    EXPECT_EQ(tree->set_node_state_from_string(p, w), 0) << w;
  EXPECT_EQ(tree->get_node_state(p), qwi_tree_state::cut);
  EXPECT_EQ(tree->state_strings_for_node(p),
            (std::vector<std::string>{"highlightcut", "haschildren", "forceparent"}));
  for (const char* w : {"bold", "", "-", "??forceparent", "expanded "})
    EXPECT_EQ(tree->set_node_state_from_string(p, w), qwi::qerr::domain) << '"' << w << '"';
}

TEST_F(QwiTreeNodesTest, LookupsFindTheFirstOfAnIdInDepthFirstOrder) {
  ASSERT_EQ(set(tree, "list", rows({{1, 1, "a"}, {7, 2, "inner"}, {7, 1, "outer"}, {0, 1, "next"}})), 0);
  EXPECT_EQ(view->GetNodeFromIndex(2)->Text, AnsiString("inner"));
  EXPECT_EQ(tree->find_node_by_id(7), reinterpret_cast<QwiTreeView::node*>(view->GetNodeFromIndex(2)));
  // Id 0 numbers on from the highest so far.
  EXPECT_EQ(view->GetNodeFromIndex(4)->Data, 8);
  EXPECT_EQ(tree->highest_id(), 8);
  EXPECT_EQ(tree->find_node_by_id(99), nullptr);
  // The highest id outlives the nodes.
  ASSERT_EQ(set(tree, "list", rows({{0, 1, "again"}})), 0);
  EXPECT_EQ(view->GetNodeFromIndex(1)->Data, 9);
}

TEST_F(QwiTreeNodesTest, AnInsertionThatFailsKeepsTheRowsBeforeIt) {
  std::vector<std::vector<uint8_t>> cells = {one(1), one(1), text("kept"), one(2), one(2), one(3)};
  const std::vector<uint8_t> bad = nested_image(cells, {2, 3});
  EXPECT_EQ(set(tree, "list", bad), qwi::qerr::domain);
  ASSERT_EQ(view->Count(), 1);
  EXPECT_EQ(view->GetNodeFromIndex(1)->Text, AnsiString("kept"));
  // Every node carries the image numbers APL sees as 1 1 0 0.
  EXPECT_EQ(view->GetNodeFromIndex(1)->StateIndex, -1);
  EXPECT_EQ(view->GetNodeFromIndex(1)->OverlayIndex, -1);
}

TEST_F(QwiTreeViewTest, TheWidgetStartsWithButtonsAndLinesAndNoRootLines) {
  EXPECT_TRUE(bool(view->ShowButtons));
  EXPECT_TRUE(bool(view->ShowLines));
  EXPECT_FALSE(bool(view->ShowRoot));
  EXPECT_TRUE(view->HideInactiveSelection);
  EXPECT_TRUE(view->ExtraStyle);
  ASSERT_EQ(set(tree, "style", one(1 + 4 + 16)), 0);
  EXPECT_FALSE(bool(view->ShowButtons));
  EXPECT_TRUE(bool(view->ShowRoot));
  EXPECT_FALSE(view->ExtraStyle);
}

TEST_F(QwiTreeViewTest, TheUsersSelectionQueuesOnSelChange) {
  ASSERT_EQ(set(tree, "list", rows({{1, 1, "a"}, {2, 1, "b"}})), 0);
  view->Selected = view->GetNodeFromIndex(2);
  EXPECT_EQ(sys.queued(), 0);  // no handler, no event
  handle(tree, "onSelChange");
  view->Selected = view->GetNodeFromIndex(1);
  EXPECT_EQ(newest_event(), 40);
  EXPECT_EQ(sys.queued_event(sys.queued() - 1).tie, tree->tie());
  // The object gone, its widget goes without a word.
  const int32_t before = sys.queued();
  tree->DeleteYourself();
  EXPECT_EQ(sys.queued(), before);
}

TEST_F(QwiComboTest, TheItemsAreTheWidgetsAndTheUsersChoiceQueuesOnChange) {
  ASSERT_EQ(set(combo, "list", text("Red\rGreen\rBlue")), 0);
  ASSERT_EQ(box->CountMenuItems(), 3);
  EXPECT_EQ(box->GetProperty_StringByIndex(1), AnsiString("Green"));
  handle(combo, "onChange");
  box->ItemIndex = 2;  // as the user's choice from the menu
  EXPECT_EQ(newest_event(), 23);
  std::vector<uint8_t> result(64);
  ASSERT_EQ(combo->GetProperty(qwi::find_property_id("value"), result.data(), 64), 0);
  const std::vector<uint8_t> three = ints_image({3}, {1});
  result.resize(three.size());
  EXPECT_EQ(result, three);
}

// More items than a menu choice's 16 bits can name: each one is the widget's and the value
// reaches the last.
TEST_F(QwiComboTest, ALongListKeepsEveryItem) {
  std::string items;
  for (int i = 1; i <= 70000; ++i) items += std::to_string(i) + "\r";
  items.pop_back();
  ASSERT_EQ(set(combo, "list", text(items.c_str())), 0);
  ASSERT_EQ(box->CountMenuItems(), 70000);
  EXPECT_EQ(box->GetProperty_StringByIndex(69999), AnsiString("70000"));
  ASSERT_EQ(set(combo, "value", one(70000)), 0);
  EXPECT_EQ(box->ItemIndex, 69999);
}

}  // namespace
}  // namespace kova

struct quiet_application : TApplication {
  void SpendTime(EventRecord const&) override {}
};

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  LApplication app(argc, argv);
  quiet_application framework;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
