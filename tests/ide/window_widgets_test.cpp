// The widgets behind the window objects on the desktop: made with their
// objects, their values read both ways, their clicks and close boxes into
// the task's event queue, and gone with their objects.
#include <string>
#include <vector>

#include "ide/shell/transcript.h"
#include "ide_test_support.h"
#include "platform/events.h"
#include "platform/window.h"
#include "wi/controls/qwi_controls.h"
#include "wi/qt/qwi_qt_backend.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/form.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/labels.h"

namespace {

std::string internal(const char* utf8) {
  const std::vector<uint8_t> t = kova::utf8_to_internal(utf8).text;
  return std::string(t.begin(), t.end());
}

// The first task at its prompt, lines run in its session, and the widgets
// of its window objects.
class WindowWidgets : public ::testing::Test {
 protected:
  void SetUp() override {
    PrivateSettings();
    RecordAlerts();
    ASSERT_TRUE(mApp.StartUp() && PumpToPrompt(mApp));
    mSystem = dynamic_cast<kova::QwiSystem*>(mApp.FirstTask()->system_object);
    ASSERT_NE(mSystem, nullptr);
  }
  void TearDown() override {
    if (mApp.FirstTask()) EndFirstTask(mApp);
  }

  // Runs a line to the next prompt; answers the last line of output.
  std::string Run(const std::string& line) {
    TypeLine(mApp, line);
    EXPECT_TRUE(PumpToPrompt(mApp)) << line;
    const std::vector<std::string> lines = SessionLines(mApp);
    return lines.size() >= 2 ? lines[lines.size() - 2] : std::string();
  }
  // The object of a dotted name ("F.B").
  kova::QwiVisbase* Object(const std::string& dotted) {
    kova::QwiObj* o = mSystem;
    size_t at = 0;
    while (o && at <= dotted.size()) {
      size_t end = dotted.find('.', at);
      if (end == std::string::npos) end = dotted.size();
      o = dynamic_cast<kova::QwiObj*>(o->child(internal(dotted.substr(at, end - at).c_str()).c_str()));
      at = end + 1;
    }
    return dynamic_cast<kova::QwiVisbase*>(o);
  }
  TControl* Control(const std::string& dotted) {
    kova::QwiVisbase* o = Object(dotted);
    return o ? kova::qt_widget_control(o->widget()) : nullptr;
  }
  // A click at the centre of the control, through the event queue.
  void Click(TControl* control) {
    post_centre_click(control->GetPaneObject());
    for (int pass = 0; pass < 20; ++pass) mApp.ProcessNextEvent();
  }
  // A form with a Button, a Check and two Options, shown.
  void MakeForm() {
    // Cells of 16 by 8 pixels.
    Run("'F' ⎕WI 'New' 'Form' ('where' 5 5 10 40)");
    Run("'F.B' ⎕WI 'New' 'Button' ('where' 1 1 1 10) ('caption' 'Go') ('onClick' 'N←N+1')");
    Run("'F.C' ⎕WI 'New' 'Check' ('where' 3 1 1 15) ('caption' 'Tick')");
    Run("'F.O1' ⎕WI 'New' 'Option' ('where' 5 1 1 15)");
    Run("'F.O2' ⎕WI 'New' 'Option' ('where' 7 1 1 15)");
    Run("N←0");
  }

  DEVID mApp;
  kova::QwiSystem* mSystem = nullptr;
};

TEST_F(WindowWidgets, EachObjectHasTheFrameworksControlOfItsClass) {
  MakeForm();
  Run("'F.L' ⎕WI 'New' 'Label' ('caption' 'Hello')");
  auto* form = dynamic_cast<TForm*>(Control("F"));
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->IsVisible());
  EXPECT_EQ(form->mOwnerWord, static_cast<kova::qwi_object*>(Object("F")));
  EXPECT_NE(dynamic_cast<TButton*>(Control("F.B")), nullptr);
  EXPECT_NE(dynamic_cast<TCheckBox*>(Control("F.C")), nullptr);
  EXPECT_NE(dynamic_cast<TGroupedRadioButton*>(Control("F.O1")), nullptr);
  auto* label = dynamic_cast<TLabel*>(Control("F.L"));
  ASSERT_NE(label, nullptr);
  EXPECT_FALSE(label->WordWrap);
  // Places and sizes in pixels, a window's its client size.
  EXPECT_EQ(int32_t(form->ClientHeight), 160);
  EXPECT_EQ(int32_t(form->ClientWidth), 320);
  EXPECT_EQ(int32_t(Control("F.B")->Top), 16);
  EXPECT_EQ(int32_t(Control("F.B")->Width), 80);
  // A size set on the widget reads back in cells.
  Control("F.B")->Width = 160;
  EXPECT_EQ(Run("'F.B' ⎕WI 'where'"), "1 1 1 20");
}

TEST_F(WindowWidgets, AClickOnTheButtonsWidgetRunsItsHandlerByWE) {
  MakeForm();
  Click(Control("F.B"));
  ASSERT_EQ(mSystem->queued(), 1);
  EXPECT_EQ(mSystem->queued_event(0).tie, Object("F.B")->tie());
  Run("⎕WE 0");
  EXPECT_EQ(Run("N"), "1");
  EXPECT_EQ(mSystem->queued(), 0);
}

TEST_F(WindowWidgets, CaptionsRoundTripThroughTheWidget) {
  MakeForm();
  Run("'F.B' ⎕WI 'caption' '&Press'");
  EXPECT_STREQ(Control("F.B")->Caption.c_str(), "Press");
  Control("F.B")->Caption = AnsiString("Typed");
  EXPECT_EQ(Run("'F.B' ⎕WI 'caption'"), "Typed");
  Run("'F' ⎕WI 'caption' 'Title'");
  EXPECT_STREQ(Control("F")->Caption.c_str(), "Title");
  // A Button caption over 255 characters is refused and the widget keeps
  // its text; a Label's takes thousands.
  Run("'F.B' ⎕WI 'caption' (256⍴'x')");
  const std::vector<std::string> lines = SessionLines(mApp);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[lines.size() - 4], "LENGTH ERROR");
  EXPECT_STREQ(Control("F.B")->Caption.c_str(), "Typed");
  Run("'F.L' ⎕WI 'New' 'Label'");
  Run("'F.L' ⎕WI 'caption' (3000⍴'ab')");
  EXPECT_EQ(AnsiString(Control("F.L")->Caption).Length(), 3000);
  EXPECT_EQ(Run("⍴'F.L' ⎕WI 'caption'"), "3000");
}

TEST_F(WindowWidgets, CheckAndOptionStatesAreTheWidgets) {
  MakeForm();
  auto* check = dynamic_cast<TCheckBox*>(Control("F.C"));
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(Run("'F.C' ⎕WI 'value'"), "0");
  Click(check);
  EXPECT_TRUE(check->Checked);
  EXPECT_EQ(Run("'F.C' ⎕WI 'value'"), "1");
  Run("'F.C' ⎕WI 'value' 0");
  EXPECT_FALSE(check->Checked);

  // The first option of a group starts checked; checking the second, by a
  // click or from APL, unchecks the first.
  auto* o1 = dynamic_cast<TGroupedRadioButton*>(Control("F.O1"));
  auto* o2 = dynamic_cast<TGroupedRadioButton*>(Control("F.O2"));
  ASSERT_TRUE(o1 && o2);
  EXPECT_TRUE(o1->IsChecked());
  Click(o2);
  EXPECT_TRUE(o2->IsChecked());
  EXPECT_FALSE(o1->IsChecked());
  EXPECT_EQ(Run("('F.O1' ⎕WI 'value'),'F.O2' ⎕WI 'value'"), "0 1");
  Run("'F.O1' ⎕WI 'value' 1");
  EXPECT_TRUE(o1->IsChecked());
  EXPECT_FALSE(o2->IsChecked());
}

TEST_F(WindowWidgets, AWindowsWidgetGoesWithItAndTheCloseBoxAsksTheObject) {
  MakeForm();
  auto* form = dynamic_cast<TForm*>(Control("F"));
  ASSERT_NE(form, nullptr);
  const uint64_t generation = form->GetGeneration();
  // With an onClose handler the close box queues it and the form stays.
  Run("'F' ⎕WI 'onClose' 'C←1'");
  EventRecord click{};
  click.what = mouseDown;
  form->ClickInGoAway(click);
  mApp.ProcessNextEvent();
  ASSERT_TRUE(TForm::FormIsLive(generation));
  EXPECT_TRUE(form->IsVisible());
  EXPECT_EQ(mSystem->queued(), 1);
  // Without one the object goes, and its form with it.
  Run("⎕WE 0");
  Run("'F' ⎕WI 'onClose' ''");
  form->ClickInGoAway(click);
  mApp.ProcessNextEvent();
  EXPECT_EQ(Object("F"), nullptr);
  EXPECT_FALSE(TForm::FormIsLive(generation));

  // Deleted from APL.
  Run("'G' ⎕WI 'New' 'Form'");
  Run("'G.B' ⎕WI 'New' 'Button'");
  const uint64_t g = dynamic_cast<TForm*>(Control("G"))->GetGeneration();
  Run("'G' ⎕WI 'Delete'");
  mApp.ProcessNextEvent();
  EXPECT_FALSE(TForm::FormIsLive(g));
}

TEST_F(WindowWidgets, AWaitingWindowIsModalAndTheOthersDisabledUntilItEnds) {
  Run("'A' ⎕WI 'New' 'Form'");
  Run("'B' ⎕WI 'New' 'Form'");
  Run("'B' ⎕WI 'wait'");
  TControl* a = Control("A");
  TControl* b = Control("B");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(dynamic_cast<TForm*>(b)->GetMacWindow()->windowModality(), Qt::ApplicationModal);
  EXPECT_FALSE(a->Enabled);
  EXPECT_TRUE(b->Enabled);
  Run("'B' ⎕WI 'visible' 0");
  EXPECT_EQ(dynamic_cast<TForm*>(b)->GetMacWindow()->windowModality(), Qt::NonModal);
  EXPECT_FALSE(b->Visible);
  EXPECT_TRUE(a->Enabled);
}

}  // namespace

PLATFORM_TEST_MAIN()
