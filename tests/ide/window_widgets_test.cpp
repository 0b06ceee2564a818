// The widgets behind the window objects on the desktop: made with their
// objects, their values read both ways, their clicks and close boxes into
// the task's event queue, and gone with their objects.
#include <cstdio>
#include <string>
#include <vector>

#include "ide/shell/transcript.h"
#include "wi_session_fixture.h"
#include "platform/events.h"
#include "platform/window.h"
#include "wi/controls/qwi_controls.h"
#include "wi/qt/qwi_qt_backend.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/form.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/control.h"
#include "widgets/controls/labels.h"
#include "widgets/text/rich_edit.h"

namespace {

// The first task at its prompt, lines run in its session, and the widgets
// of its window objects.
class WindowWidgets : public WiSessionTest {
 protected:
  kova::QwiVisbase* Object(const std::string& dotted) { return Visible(dotted); }
  TControl* Control(const std::string& dotted) { return ControlOf(dotted); }
  // A click at the centre of the control, through the event queue.
  void Click(TControl* control) {
    // The control's window comes to the front first, as the user's first click would
    // bring it (a line typed in the session since has put the session in front).
    LPane* pane = control->GetPaneObject();
    LWindow* window = pane->GetContainingWindow();
    if (window) window->Select();
    // Until the control's window is the one at the click's point, however slow
    // the machine: a click there would otherwise land in the window in front.
    Rect frame;
    pane->CalcPortFrameRect(frame);
    Point centre{int16_t((frame.top + frame.bottom) / 2), int16_t((frame.left + frame.right) / 2)};
    pane->PortToGlobalPoint(centre);
    auto at_point = [&] {
      LWindow* hit = nullptr;
      LWindow::FindWindow(centre, hit);
      return hit == window;
    };
    for (int pass = 0; pass < 20 || (window && !at_point() && pass < 2000); ++pass) {
      if (window && pass % 100 == 99) window->Select();
      mApp.ProcessNextEvent();
    }
    post_centre_click(pane);
    // Until both mouse events have been taken, however slow the machine.
    for (int pass = 0; pass < 20 || (UEventQueue::Count() > 0 && pass < 2000); ++pass) mApp.ProcessNextEvent();
  }
  // Runs a line that should fail with `error` (the error's line is the
  // first the session shows after the line typed).
  void Fails(const std::string& line, const std::string& error) {
    const size_t before = SessionLines(mApp).size();
    Run(line);
    const std::vector<std::string> lines = SessionLines(mApp);
    ASSERT_GT(lines.size(), before) << line;
    EXPECT_EQ(lines[before], error) << line;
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

TEST_F(WindowWidgets, TheMousesEventsOverAControlReachItsObjectInWindowCoordinates) {
  MakeForm();
  Run("'F.B' ⎕WI 'onMouseDown' 'M←1'");
  Run("'F.B' ⎕WI 'onDblClick' 'D←1'");
  // The button is at row 16, column 8 of the window, 80 by 16 pixels: its centre is
  // y 24, x 48 there.
  Click(Control("F.B"));
  ASSERT_GE(mSystem->queued(), 2);
  const kova::qwi_event& down = mSystem->queued_event(0);
  EXPECT_EQ(down.event, 3);
  EXPECT_EQ(down.arg[0], 24);
  EXPECT_EQ(down.arg[1], 48);
  EXPECT_EQ(down.arg[2], 0);
  EXPECT_EQ(mSystem->queued_event(mSystem->queued() - 1).event, 24);
  // A double click the control reports.
  TControl* b = Control("F.B");
  b->OnDblClick(b);
  EXPECT_EQ(mSystem->queued_event(mSystem->queued() - 1).event, 25);
  Run("⎕WE 0");
  EXPECT_EQ(Run("M,N,D"), "1 1 1");
}

TEST_F(WindowWidgets, TheKeysAControlTakesReachItsObjectWithTheKeyRecord) {
  MakeForm();
  Run("'F.B' ⎕WI 'onKeyDown' 'K←1'");
  Run("'F.B' ⎕WI 'onKeyPress' 'P←1'");
  Run("'F.L' ⎕WI 'New' 'Label' ('onKeyDown' 'Q←1')");
  // As the dispatcher leaves the record for a key: the character, its internal form,
  // the key code and the shift bits.
  mSystem->key = {97, 65, 0, 1};
  TControl* b = Control("F.B");
  unsigned short code = 0;
  b->OnKeyDown(b, code, 0);
  char typed = 'a';
  b->OnKeyPress(b, typed);
  ASSERT_EQ(mSystem->queued(), 2);
  const kova::qwi_event& down = mSystem->queued_event(0);
  EXPECT_EQ(down.event, 1);
  EXPECT_EQ(std::vector<int32_t>(down.arg, down.arg + 4), (std::vector<int32_t>{97, 65, 0, 1}));
  EXPECT_EQ(mSystem->queued_event(1).event, 30);
  // Taking the focus and leaving it.
  Run("'F.B' ⎕WI 'onFocus' 'G←1'");
  Run("'F.B' ⎕WI 'onUnFocus' 'U←1'");
  b->OnEnter(b);
  b->OnExit(b);
  ASSERT_EQ(mSystem->queued(), 4);
  EXPECT_EQ(mSystem->queued_event(2).event, 7);
  EXPECT_EQ(mSystem->queued_event(3).event, 8);
  // A label takes no keys.
  TControl* l = Control("F.L");
  l->OnKeyDown(l, code, 0);
  EXPECT_EQ(mSystem->queued(), 4);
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

TEST_F(WindowWidgets, AlignmentAnchorsAndPointerReachTheWidgetAndReadBack) {
  MakeForm();
  TControl* b = Control("F.B");
  ASSERT_NE(b, nullptr);
  // ⎕WI value set, the framework's code it becomes, what reads back.
  struct Case {
    const char* property;
    const char* value;
    int32_t code;
    const char* reads;
  };
  const Case cases[] = {
      {"align", "2", alLeft, "2"},     {"align", "3", alBottom, "3"}, {"align", "¯1", alClient, "¯1"},
      {"align", "0", alNone, "0"},     {"pointer", "5", 4, "5"},       {"pointer", "35", 19, "35"},
      {"pointer", "4", 0, "0"},        {"pointer", "20", 0, "0"},      {"pointer", "1", 1, "1"},
  };
  for (const Case& c : cases) {
    Run(std::string("'F.B' ⎕WI '") + c.property + "' " + c.value);
    const int32_t code = std::string(c.property) == "align" ? int32_t(b->Align) : int32_t(b->Cursor);
    EXPECT_EQ(code, c.code) << c.property << " " << c.value;
    EXPECT_EQ(Run(std::string("'F.B' ⎕WI '") + c.property + "'"), c.reads) << c.property << " " << c.value;
  }
  // The widget's own codes read back.
  b->Align = alRight;
  EXPECT_EQ(Run("'F.B' ⎕WI 'align'"), "4");
  b->Cursor = 14;
  EXPECT_EQ(Run("'F.B' ⎕WI 'pointer'"), "30");
  b->Cursor = 25;
  EXPECT_EQ(Run("'F.B' ⎕WI 'pointer'"), "0");
  Fails("'F.B' ⎕WI 'align' 5", "DOMAIN ERROR");
  EXPECT_EQ(int32_t(b->Align), alRight);

  // Anchors are the pane's frame binding: top, left, bottom, right.
  Run("'F.B' ⎕WI 'anchors' 1 0 1 1");
  SBooleanRect bind;
  b->GetPaneObject()->GetFrameBinding(bind);
  EXPECT_TRUE(bind.top && !bind.left && bind.bottom && bind.right);
  bind = SBooleanRect{};
  bind.left = true;
  b->GetPaneObject()->SetFrameBinding(bind);
  EXPECT_EQ(Run("'F.B' ⎕WI 'anchors'"), "0 1 0 0");
  Fails("'F.B' ⎕WI 'anchors' 1 1 2 0", "DOMAIN ERROR");
  Fails("'F.B' ⎕WI 'anchors' 1 1 0", "LENGTH ERROR");
  EXPECT_EQ(Run("'F.B' ⎕WI 'anchors'"), "0 1 0 0");
}

TEST_F(WindowWidgets, SizeLimitsAreTheWidgetsAWindowsCountingItsFrame) {
  MakeForm();
  auto* form = dynamic_cast<TForm*>(Control("F"));
  TControl* b = Control("F.B");
  ASSERT_TRUE(form && b);
  const int32_t frame_h = int32_t(form->Height) - int32_t(form->ClientHeight);
  const int32_t frame_w = int32_t(form->Width) - int32_t(form->ClientWidth);
  // A control's limits are its own pixels, a window's its frame's.
  Run("'F.B' ⎕WI 'minsize' 2 3");
  EXPECT_EQ(int32_t(b->MinHeight), 32);
  EXPECT_EQ(int32_t(b->MinWidth), 24);
  EXPECT_EQ(Run("'F.B' ⎕WI 'minsize'"), "2 3");
  Run("'F' ⎕WI 'minsize' 2 3");
  EXPECT_EQ(int32_t(form->MinHeight), 32 + frame_h);
  EXPECT_EQ(int32_t(form->MinWidth), 24 + frame_w);
  EXPECT_EQ(Run("'F' ⎕WI 'minsize'"), "2 3");
  Run("'F' ⎕WI 'maxsize' 20 60");
  EXPECT_EQ(int32_t(form->MaxHeight), 320 + frame_h);
  EXPECT_EQ(int32_t(form->MaxWidth), 480 + frame_w);
  EXPECT_EQ(Run("'F' ⎕WI 'maxsize'"), "20 60");
  // A window held by its maximum: the client area is cut down to it.
  Run("'F' ⎕WI 'maxsize' 5 60");
  EXPECT_EQ(int32_t(form->ClientHeight), 80);
  EXPECT_EQ(Run("'F' ⎕WI 'size'"), "5 40");
  // 0 0 takes the limits away.
  Run("'F' ⎕WI 'minsize' 0 0");
  Run("'F' ⎕WI 'maxsize' 0 0");
  EXPECT_EQ(int32_t(form->MinHeight), 0);
  EXPECT_EQ(int32_t(form->MaxWidth), 0);
  EXPECT_EQ(Run("('F' ⎕WI 'minsize'),'F' ⎕WI 'maxsize'"), "0 0 0 0");
  Fails("'F' ⎕WI 'minsize' 1 ¯1", "DOMAIN ERROR");
  Fails("'F' ⎕WI 'minsize' 1", "LENGTH ERROR");
  EXPECT_EQ(int32_t(form->MinWidth), 0);
}

TEST_F(WindowWidgets, SourceFormatsMakeTheWidgetDragWhenClicked) {
  MakeForm();
  TControl* b = Control("F.B");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->DragMode, 0);
  Run("'F.B' ⎕WI 'sourceformats' ('ROW' 'COL')");
  EXPECT_EQ(b->DragMode, 1);
  // Target formats alone drag nothing.
  Run("'F.C' ⎕WI 'targetformats' 'ROW'");
  EXPECT_EQ(Control("F.C")->DragMode, 0);
  Run("'F.B' ⎕WI 'sourceformats' ''");
  EXPECT_EQ(b->DragMode, 0);
}

TEST_F(WindowWidgets, TheWidgetsDragEventsReachTheirObjects) {
  MakeForm();
  TControl* b = Control("F.B");
  TControl* c = Control("F.C");
  TControl* o = Control("F.O1");
  ASSERT_TRUE(b && c && o);
  Run("'F.B' ⎕WI 'sourceformats' 'ROW'");
  Run("'F.C' ⎕WI 'targetformats' ('COL' 'ROW')");
  Run("'F.O1' ⎕WI 'targetformats' 'COL'");
  // Over each target: accepted only where the formats meet.
  bool accept = true;
  o->OnDragOver(o, b, 0, 0, dsDragMove, accept);
  EXPECT_FALSE(accept);
  EXPECT_EQ(Run("⍴'F.O1' ⎕WI 'dragsource'"), "0");
  c->OnDragOver(c, b, 0, 0, dsDragMove, accept);
  EXPECT_TRUE(accept);
  const std::string source = Run("'F.C' ⎕WI 'dragsource'");
  EXPECT_NE(source.find('B'), std::string::npos) << source;
  // A control that is no object's is refused.
  TButton stranger(static_cast<TComponent*>(nullptr));
  stranger.Tag = reinterpret_cast<intptr_t>(static_cast<kova::qwi_object*>(Object("F.B")));
  c->OnDragOver(c, &stranger, 0, 0, dsDragMove, accept);
  EXPECT_FALSE(accept);
  // The drop and the end of the drag queue their events with the other's tie.
  Run("'F.C' ⎕WI 'onDragDrop' 'D←⎕WARG'");
  Run("'F.B' ⎕WI 'onDragEnd' 'E←⎕WARG'");
  c->OnDragDrop(c, b, 0, 0);
  b->OnEndDrag(b, c, 0, 0);
  ASSERT_EQ(mSystem->queued(), 2);
  EXPECT_EQ(mSystem->queued_event(0).tie, Object("F.C")->tie());
  EXPECT_EQ(mSystem->queued_event(0).arg[0], Object("F.B")->tie());
  EXPECT_EQ(mSystem->queued_event(1).tie, Object("F.B")->tie());
  EXPECT_EQ(mSystem->queued_event(1).arg[0], Object("F.C")->tie());
  EXPECT_EQ(Run("'F.B' ⎕WI 'droptarget'"), Run("'F.C' ⎕WI 'self'"));
}

TEST_F(WindowWidgets, ADialogHasTheDialogBorder) {
  Run("'D' ⎕WI 'New' 'Dialog'");
  auto* form = dynamic_cast<TForm*>(Control("D"));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(int32_t(form->BorderStyle), 3);
  EXPECT_EQ(Run("16|'D' ⎕WI 'border'"), "4");
  // A Form keeps the form's own border, and reads what the form has.
  Run("'W' ⎕WI 'New' 'Form'");
  auto* w = dynamic_cast<TForm*>(Control("W"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Run("16|'W' ⎕WI 'border'"), std::to_string(int32_t(w->BorderStyle)));
  w->BorderStyle = 5;
  w->SetCloseBox(false);
  EXPECT_EQ(Run("'W' ⎕WI 'border'"), std::to_string(6 + (w->GetZoomBox() ? 64 : 0)));
}

TEST_F(WindowWidgets, ADialogIsErasedWithTheThemesDialogBackgroundUntilAColourIsGiven) {
  Run("'D' ⎕WI 'New' 'Dialog'");
  auto* form = dynamic_cast<TForm*>(Control("D"));
  ASSERT_NE(form, nullptr);
  const auto erased = [&] {
    form->Draw(nullptr);
    return form->GetMacPort()->Image().pixelColor(2, 2);
  };
  const QColor theme = form->ThemeBrushColour(form->IsActive() ? 5 : 6);
  EXPECT_EQ(erased(), theme);
  EXPECT_NE(theme, QColor(Qt::white));
  // A Form keeps its white.
  Run("'W' ⎕WI 'New' 'Form'");
  auto* w = dynamic_cast<TForm*>(Control("W"));
  ASSERT_NE(w, nullptr);
  w->Draw(nullptr);
  EXPECT_EQ(w->GetMacPort()->Image().pixelColor(2, 2), QColor(Qt::white));
  Run("'D' ⎕WI 'color' (0 0 0 255 0 0)");
  EXPECT_EQ(erased(), QColor(255, 0, 0));
}

TEST_F(WindowWidgets, ADocumentsTextIsItsTextControls) {
  Run("'D' ⎕WI 'New' 'Document'");
  auto* form = dynamic_cast<TForm*>(Control("D"));
  ASSERT_NE(form, nullptr);
  TRichEdit* edit = nullptr;
  for (TComponent* c : form->Components)
    if (!edit) edit = dynamic_cast<TRichEdit*>(c);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(int32_t(edit->Align), alClient);
  Run("'D' ⎕WI 'text' 'hello world'");
  EXPECT_STREQ(edit->GetProperty_Text().c_str(), "hello world");
  Run("'D' ⎕WI 'selection' 6 5");
  EXPECT_EQ(Run("'D' ⎕WI 'seltext'"), "world");
  Run("'D' ⎕WI 'seltext' 'there'");
  EXPECT_EQ(Run("'D' ⎕WI 'text'"), "hello there");
  // Typed into the control, read from APL.
  edit->SetProperty_Text(AnsiString("typed"));
  edit->SetProperty_SelStart(1);
  edit->SetProperty_SelLength(3);
  EXPECT_EQ(Run("'D' ⎕WI 'selection'"), "1 3");
  Run("'D' ⎕WI 'Clear'");
  EXPECT_EQ(Run("'D' ⎕WI 'text'"), "td");
  // A change the user made queues onChange once.
  Run("'D' ⎕WI 'onChange' 'C←1'");
  edit->Modified = true;
  edit->OnChange(edit);
  edit->OnChange(edit);
  EXPECT_EQ(mSystem->queued(), 1);
  EXPECT_FALSE(edit->Modified);
  Fails("'D' ⎕WI 'text' (2 3⍴'abcdef')", "RANK ERROR");
  Fails("'D' ⎕WI 'text' 1 2", "DOMAIN ERROR");
  EXPECT_EQ(Run("'D' ⎕WI 'text'"), "td");
  // A Form has no text.
  Run("'F' ⎕WI 'New' 'Form'");
  Fails("'F' ⎕WI 'text' 'x'", "DOMAIN ERROR");
}

TEST_F(WindowWidgets, AWindowsColourIsItsFormsAndItsControlsInheritItAgain) {
  MakeForm();
  Run("'F.L' ⎕WI 'New' 'Label'");
  auto* form = dynamic_cast<TForm*>(Control("F"));
  TControl* label = Control("F.L");
  ASSERT_TRUE(form && label);
  EXPECT_EQ(uint32_t(TColor(form->Color)), 0xFFFFFFu);
  Run("'F' ⎕WI 'color' (0 0 0 255 0 0)");
  EXPECT_EQ(uint32_t(TColor(form->Color)), 255u);
  EXPECT_EQ(uint32_t(TColor(label->Color)), 255u);
  // A Document's colours are its text control's.
  Run("'D' ⎕WI 'New' 'Document'");
  TRichEdit* edit = nullptr;
  for (TComponent* c : dynamic_cast<TForm*>(Control("D"))->Components)
    if (!edit) edit = dynamic_cast<TRichEdit*>(c);
  ASSERT_NE(edit, nullptr);
  Run("'D' ⎕WI 'color' (0 0 255 255 255 0)");
  EXPECT_EQ(uint32_t(TColor(edit->Font->Color)), 0xFF0000u);
  EXPECT_EQ(uint32_t(TColor(edit->Color)), 0x00FFFFu);
}

TEST_F(WindowWidgets, TheSystemsWorkAreaIsTheScreensPartForWindows) {
  const Rect a = LWindow::ScreenClientRect();
  char expected[64];
  std::snprintf(expected, sizeof expected, "%d %d %d %d", a.top, a.left, a.bottom - a.top, a.right - a.left);
  // Cells of 16 by 8 pixels.
  EXPECT_EQ(Run("16 8 16 8×'#' ⎕WI 'workarea'"), expected);
  Fails("'#' ⎕WI 'workarea' 1 2 3 4", "DOMAIN ERROR");
}

// A backend that makes no widget at all.
class RefusingWidgets final : public kova::qwi_gui_backend {
 public:
  kova::qwi_widget* make_widget(kova::qwi_widget_kind, kova::QwiVisbase*, kova::qwi_widget*) override {
    return nullptr;
  }
  void destroy_widget(kova::qwi_widget*) override {}
  void set_geometry(kova::qwi_widget*, const kova::qwi_rect&) override {}
  kova::qwi_rect geometry(kova::qwi_widget*) override { return {}; }
  void set_caption(kova::qwi_widget*, const std::string&) override {}
  std::string caption(kova::qwi_widget*) override { return {}; }
  void set_hint(kova::qwi_widget*, const std::string&) override {}
  void set_font(kova::qwi_widget*, const kova::qwi_font_spec&) override {}
  void set_colours(kova::qwi_widget*, int32_t, int32_t) override {}
  void set_visible(kova::qwi_widget*, bool) override {}
  bool visible(kova::qwi_widget*) override { return false; }
  void set_enabled(kova::qwi_widget*, bool) override {}
  bool enabled(kova::qwi_widget*) override { return false; }
  void set_state(kova::qwi_widget*, kova::qwi_state, int32_t) override {}
  int32_t state(kova::qwi_widget*, kova::qwi_state) override { return 0; }
  std::string text(kova::qwi_widget*, bool) override { return {}; }
  void set_text(kova::qwi_widget*, const std::string&, bool) override {}
  void selection(kova::qwi_widget*, int32_t*, int32_t*) override {}
  void set_selection(kova::qwi_widget*, int32_t, int32_t) override {}
  void edit(kova::qwi_widget*, kova::qwi_edit) override {}
  bool can_undo(kova::qwi_widget*) override { return false; }
  void set_modal(kova::qwi_widget*, bool) override {}
  void bring_to_front(kova::qwi_widget*) override {}
  void repaint(kova::qwi_widget*) override {}
  kova::qwi_rect screen_area() override { return {}; }
  kova::qwi_rect work_area() override { return {}; }
  void screen_to_client(kova::qwi_widget*, int32_t*, int32_t*) override {}
  void client_to_screen(kova::qwi_widget*, int32_t*, int32_t*) override {}
};

TEST_F(WindowWidgets, AnObjectWhoseWidgetCannotBeMadeIsNotMadeAndAnswersFileIOError) {
  Run("'F' ⎕WI 'New' 'Form'");
  kova::qwi_gui_backend* installed = kova::gui_backend();
  RefusingWidgets refusing;
  kova::set_gui_backend(&refusing);
  Fails("'G' ⎕WI 'New' 'Form'", "FILE I/O ERROR");
  Fails("'F.B' ⎕WI 'New' 'Button'", "FILE I/O ERROR");
  Fails("'F.L' ⎕WI 'New' 'Label'", "FILE I/O ERROR");
  kova::set_gui_backend(installed);
  EXPECT_EQ(Object("G"), nullptr);
  EXPECT_EQ(Object("F.B"), nullptr);
  EXPECT_EQ(Run("'F' ⎕WI 'children'"), "");
  // The window numbers were not taken: the next window is 11.
  Run("'H' ⎕WI 'New' 'Form'");
  EXPECT_EQ(Object("H")->tie(), 11);
}

}  // namespace
