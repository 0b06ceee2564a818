// The controls that take the keyboard, with their widgets (offscreen): tab order and tab
// stop read back from the widgets, the focus method moving the focus with its events, and
// the key events hooked for a control inside a window.
#include <gtest/gtest.h>

#include <QApplication>
#include <string>
#include <vector>

#include "core/frame.h"
#include "marshal/marshal.h"
#include "platform/application.h"
#include "widgets/controls/application.h"
#include "widgets/controls/form.h"
#include "widgets/controls/win_control.h"
#include "wi/controls/qwi_controls.h"
#include "wi/qt/qwi_qt_backend.h"

namespace kova {
namespace {

using V = std::vector<uint8_t>;

V text(const char* s) { return qwi::text_image(qwi::display_to_internal(s)); }
V num(int32_t v) { return qwi::ints_image({v}, {}); }

// A shown Form F with the controls the test makes in it.
struct VisctrlWidgets : ::testing::Test {
  void SetUp() override {
    install_window_controls();
    install_qt_window_widgets();
    ASSERT_EQ(sys.QwiNew(in("F").c_str(), "", text("Form").data()), 0);
    form = dynamic_cast<QwiVisbase*>(sys.child(in("F").c_str()));
    ASSERT_NE(form, nullptr);
  }
  void TearDown() override { sys.DeleteYourself(); }
  static std::string in(const char* s) { return qwi::display_to_internal(s); }
  QwiVisbase* make(const char* name, const char* cls) {
    EXPECT_EQ(sys.QwiNew(in("F").c_str(), in(name).c_str(), text(cls).data()), 0);
    return dynamic_cast<QwiVisbase*>(form->child(in(name).c_str()));
  }
  static int32_t read(QwiVisbase* o, const char* property) {
    V out(256);
    EXPECT_EQ(o->GetProperty(qwi::find_property_id(property), out.data(), uint32_t(out.size())), 0) << property;
    uint8_t failed = 0;
    return int32_t(get_nth_float(0, out.data(), &failed));
  }
  static int set(QwiVisbase* o, const char* property, const V& v) {
    return o->SetProperty(qwi::find_property_id(property), v.data());
  }
  static void handle(QwiVisbase* o, const char* event) {
    const int32_t id = o->FindCallBackID(event);
    ASSERT_EQ(o->AddCallback(id, text("N←1").data()), 0);
    o->HookCallback(id);
  }
  static TWinControl* control(QwiVisbase* o) { return dynamic_cast<TWinControl*>(qt_widget_control(o->widget())); }
  // The events queued, as (tie, event id).
  std::vector<std::pair<int32_t, int32_t>> events() {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t k = 0; k < sys.queued(); ++k) out.emplace_back(sys.queued_event(k).tie, sys.queued_event(k).event);
    return out;
  }

  QwiSystem sys{nullptr};
  QwiVisbase* form = nullptr;
};

TEST_F(VisctrlWidgets, OrderAndTabStopAreTheWidgets) {
  QwiVisbase* a = make("A", "Button");
  QwiVisbase* b = make("B", "Edit");
  QwiVisbase* c = make("C", "Check");
  EXPECT_EQ(read(a, "order"), 1);
  EXPECT_EQ(read(b, "order"), 2);
  EXPECT_EQ(read(c, "order"), 3);
  // The last moved to the front: the others move up behind it.
  ASSERT_EQ(set(c, "order", num(1)), 0);
  EXPECT_EQ(int32_t(control(c)->TabOrder), 0);
  EXPECT_EQ(read(c, "order"), 1);
  EXPECT_EQ(read(a, "order"), 2);
  EXPECT_EQ(read(b, "order"), 3);
  ASSERT_EQ(set(a, "tabstop", num(1)), 0);
  EXPECT_TRUE(control(a)->TabStop);
  EXPECT_EQ(read(a, "tabstop"), 1);
  control(a)->TabStop = false;
  EXPECT_EQ(read(a, "tabstop"), 0);
}

TEST_F(VisctrlWidgets, FocusMovesWithItsEvents) {
  QwiVisbase* a = make("A", "Edit");
  QwiVisbase* b = make("B", "List");
  QwiVisbase* hidden = make("H", "Edit");
  ASSERT_EQ(set(hidden, "visible", num(0)), 0);
  handle(a, "onFocus");
  handle(a, "onUnFocus");
  handle(b, "onFocus");
  handle(hidden, "onFocus");
  form->open_window();
  Application->ProcessMessages();
  sys.ClearEventQueue();
  V out(16);
  ASSERT_EQ(a->GetProperty(qwi::find_property_id("focus"), out.data(), 16), 0);
  EXPECT_EQ(TComponent::GetActiveControl(), qt_widget_control(a->widget()));
  ASSERT_EQ(b->GetProperty(qwi::find_property_id("focus"), out.data(), 16), 0);
  // A hidden control does not take it.
  ASSERT_EQ(hidden->GetProperty(qwi::find_property_id("focus"), out.data(), 16), 0);
  const std::vector<std::pair<int32_t, int32_t>> expected{
      {a->tie(), qwi::ev::focus}, {a->tie(), qwi::ev::unfocus}, {b->tie(), qwi::ev::focus}};
  EXPECT_EQ(events(), expected);
}

TEST_F(VisctrlWidgets, AWindowsFocusIsItsFormsActivation) {
  handle(form, "onFocus");
  handle(form, "onUnFocus");
  form->open_window();
  Application->ProcessMessages();
  auto* f = dynamic_cast<TForm*>(qt_widget_control(form->widget()));
  ASSERT_NE(f, nullptr);
  if (f->IsActive()) f->Deactivate();
  sys.ClearEventQueue();
  f->Activate();
  f->Deactivate();
  const std::vector<std::pair<int32_t, int32_t>> expected{{form->tie(), qwi::ev::focus},
                                                          {form->tie(), qwi::ev::unfocus}};
  EXPECT_EQ(events(), expected);
}

TEST_F(VisctrlWidgets, KeysAreHookedForControlsInAWindow) {
  // A progress bar takes the keyboard as well as a button; a label does not.
  QwiVisbase* p = make("P", "Progress");
  QwiVisbase* l = make("L", "Label");
  EXPECT_FALSE(qt_widget_control(p->widget())->OnKeyDown.IsEmpty());
  EXPECT_FALSE(qt_widget_control(p->widget())->OnKeyPress.IsEmpty());
  EXPECT_TRUE(qt_widget_control(l->widget())->OnKeyDown.IsEmpty());
  // The focus events are hooked when a handler is set.
  EXPECT_TRUE(qt_widget_control(p->widget())->OnEnter.IsEmpty());
  handle(p, "onFocus");
  EXPECT_FALSE(qt_widget_control(p->widget())->OnEnter.IsEmpty());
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
