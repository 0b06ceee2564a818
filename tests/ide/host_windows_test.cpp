// The host channel's windows in the desktop: what a window number's requests do to the
// framework's window and its text view.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/settings.h"
#include "platform/standard_dialogs.h"
#include "platform/window.h"
#include "widgets/controls/screen.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/form.h"
#include "widgets/controls/printer.h"
#include "widgets/text/rich_edit.h"
#include "wi/host/host_dialogs.h"
#include "wi/host/host_windows.h"
#include "wi_session_fixture.h"

namespace {

class HostWindowTest : public WiSessionTest {
 protected:
  TForm* Window(int n) { return dynamic_cast<TForm*>(ControlOf("{wn" + std::to_string(n))); }
  TRichEdit* Text(int n) { return kova::qt_widget_text(Visible("{wn" + std::to_string(n))->widget()); }
  // Window n from the parameters' top, left, bottom, right, visible, frame, front, document and
  // close box; limits 50 80 600 800.
  void Make(int n, const std::string& place, int frame, int front, int document, int close) {
    Run("(" + place + " 1 " + std::to_string(frame) + " " + std::to_string(front) + " 0 0 50 80 600 800 " +
        std::to_string(document) + " " + std::to_string(close) + ")⍈[1000] 5 " + std::to_string(n));
  }
};

TEST_F(HostWindowTest, TheParametersPlaceFrameAndLimitTheWindow) {
  struct row {
    int frame, close;
    bool resizable, zoomable, close_box;
  };
  for (const row& r : {row{0, 1, true, false, true}, row{8, 0, true, true, false}, row{12, 1, false, true, true},
                       row{3, 0, false, false, false}, row{-1, 0, false, false, false}}) {
    Make(12, "100 120 300 420", r.frame, 1, 0, r.close);
    TForm* form = Window(12);
    ASSERT_NE(form, nullptr) << r.frame;
    EXPECT_EQ(form->HasAttribute(windAttr_Resizable), r.resizable) << r.frame;
    EXPECT_EQ(form->HasAttribute(windAttr_Zoomable), r.zoomable) << r.frame;
    EXPECT_EQ(form->HasAttribute(windAttr_CloseBox), r.close_box) << r.frame;
    Rect bounds, limits;
    form->GetGlobalBounds(bounds);
    EXPECT_EQ(bounds.left, 120);
    EXPECT_EQ(bounds.top, 100);
    EXPECT_EQ(bounds.right - bounds.left, 300);
    EXPECT_EQ(bounds.bottom - bounds.top, 200);
    form->GetMinMaxSize(limits);
    EXPECT_EQ(limits.top, 50);
    EXPECT_EQ(limits.left, 80);
    EXPECT_EQ(limits.bottom, 600);
    EXPECT_EQ(limits.right, 800);
  }
}

TEST_F(HostWindowTest, TheTextViewTakesFontSizeFamilyWrapAndText) {
  Make(30, "10 10 200 300", 0, 1, 2, 1);
  TRichEdit* text = Text(30);
  ASSERT_NE(text, nullptr);
  EXPECT_FALSE(text->ReadOnly);
  Run("14⍈[1000] 5 20 30 0");  // 20 with one number: the font size of window a
  EXPECT_EQ(int(text->Font->Size), 14);
  Run("3⍈[1000] 5 118 30 0");
  EXPECT_EQ(text->Font->GetFontStyle()->font, 3);
  Run("¯1⍈[1000] 5 119 30 0");
  EXPECT_FALSE(text->WordWrap);
  Run("0⍈[1000] 5 119 30 0");
  EXPECT_TRUE(text->WordWrap);
  Run("(2 3⍴'abcdef')⍈[1000] 5 112 30 0");
  EXPECT_EQ(text->GetTextLen(), 6);
  // A document made with e13 of 1 is read-only.
  Make(31, "10 10 200 300", 0, 1, 1, 1);
  EXPECT_TRUE(Text(31)->ReadOnly);
}

TEST_F(HostWindowTest, FrontBackAndHighlight) {
  Make(12, "10 10 100 100", 0, 1, 0, 1);
  Make(13, "20 20 110 110", 0, 1, 0, 1);
  EXPECT_EQ(LWindow::FindNthWindow(1), Window(13));
  Run("12⍈[1000] 5 105");
  EXPECT_EQ(LWindow::FindNthWindow(1), Window(12));
  Run("12⍈[1000] 5 106");
  EXPECT_EQ(LWindow::FindNthWindow(LWindow::CountWindows()), Window(12));
  Run("1⍈[1000] 5 120 13 0");
  EXPECT_TRUE(Window(13)->IsHilited());
  Run("0⍈[1000] 5 120 13 0");
  EXPECT_FALSE(Window(13)->IsHilited());
  // A window made with e6 of 0 goes behind the others.
  Make(14, "30 30 120 120", 0, 0, 0, 1);
  EXPECT_EQ(LWindow::FindNthWindow(LWindow::CountWindows()), Window(14));
}

}  // namespace

namespace {

// Drawing by trap number into a host window of the desktop's task.
class QuickDrawTrapTest : public WiSessionTest {
 protected:
  void SetUp() override {
    WiSessionTest::SetUp();
    Run("⎕IO←0");
    Run("⎕FX 'Z←K Q N' 'Z←⎕AV[K,0,256 256 256 256⊤N]'");
    Run("⎕FX 'Z←K V N' 'Z←⎕AV[K,0],¯4↑N'");
    Run("(10 10 110 210 1 0 1 0 0 50 80 600 800 0 1)⍈[1000] 5 12");
  }
};

TEST_F(QuickDrawTrapTest, ARectanglePaintsThePortOfTheCurrentWindow) {
  TForm* form = dynamic_cast<TForm*>(ControlOf("{wn12"));
  ASSERT_NE(form, nullptr);
  form->UpdatePort();
  const QRgb before = form->GetPort()->Image().pixel(30, 30);
  // The rectangle 20 20 40 40, high byte first, in a character vector.
  Run("RC←⎕AV[0 20 0 20 0 40 0 40]");
  Run("(⊃(1 V 'RC')(0 Q 43170))⍈[1000] 1 1");  // PaintRect
  form->UpdatePort();
  const QRgb after = form->GetPort()->Image().pixel(30, 30);
  EXPECT_NE(before, after);
  EXPECT_EQ(qGray(after), 0);  // the pen's black
  EXPECT_EQ(form->GetPort()->Image().pixel(60, 60), before);
}

TEST_F(QuickDrawTrapTest, TheParameterTextJoinsItsStringsForTheAlerts) {
  std::vector<recorded_alert>& alerts = RecordAlerts();
  Run("A1←⎕AV[2 65 66] ⋄ A2←⎕AV[3 67 13 68]");
  Run("(⊃(3 Q 0)(1 V 'A1')(3 Q 0)(1 V 'A2')(0 Q 43403)(3 Q 0)(3 Q 0)(0 Q 43398))⍈[1000] 1 1");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].text, std::string("AB\r\rC\r\rD"));
  EXPECT_EQ(alerts[0].caption, std::string(""));
  EXPECT_EQ(alerts[0].flags, 65);  // the stop alert
}

}  // namespace

namespace {

// A matrix-defined dialog of the desktop's task, the user's clicks played by a script.
class HostDialogTest : public WiSessionTest {
 protected:
  void SetUp() override {
    WiSessionTest::SetUp();
    Run("⎕IO←0");
    Run("⎕FX 'Z←N ROW T' 'Z←⎕AV[(,⍉256 256⊤4↑N),4↓N],T,⎕AV[0]'");
    // An OK button that closes, a check box, two radio buttons of group 1 (the first on).
    Run("D←⊃(10 10 30 80 4 0 0 0 1 0 ROW ⎕AV[79 75])(40 10 60 120 5 0 0 0 0 0 ROW ⎕AV[67])"
        "(70 10 90 120 6 0 1 1 0 0 ROW ⎕AV[65])(100 10 120 120 6 0 1 0 0 0 ROW ⎕AV[66])");
    Run("D⍈[1000] 1 35");
  }
  void TearDown() override {
    kova::set_host_dialog_script(nullptr);
    WiSessionTest::TearDown();
  }
};

TEST_F(HostDialogTest, CheckBoxesToggleRadioButtonsExcludeAndTheClosingItemEnds) {
  std::vector<int> seen;
  kova::set_host_dialog_script([&](kova::host_dialog& d) {
    d.Choose(2);  // the check box: on, the dialog stays
    d.Choose(4);  // the second radio button: the first goes off
    seen.push_back(d.Ended());
    d.Choose(2);  // off again
    d.Choose(2);  // and on
    d.Choose(1);  // OK
    seen.push_back(d.Ended());
  });
  Run("R←⍇[1000] 1 35 0 0");
  EXPECT_EQ(seen, (std::vector<int>{0, 1}));
  EXPECT_EQ(Run("⎕AV⍳D[;11]"), "0 1 0 1");  // states in the variable: the check box on, radio 2 on
  EXPECT_EQ(Run("⎕AV⍳D[;13]"), "1 0 0 0");  // the item that ended it
  EXPECT_EQ(Run("(⍴R),⎕AV⍳R[;11]"), "4 270 0 1 0 1");
}

TEST_F(HostDialogTest, EscapeEndsWithNoItemAndTheStatesCarryOver) {
  kova::set_host_dialog_script([](kova::host_dialog& d) { d.Choose(2); });  // never closed: as Escape
  Run("R←⍇[1000] 1 35 0 0");
  EXPECT_EQ(Run("⎕AV⍳,D[;11 13]"), "0 0 1 0 1 0 0 0");
  Run("R←⍇[1000] 1 35 0 0");  // the check box's state carries over: chosen again, off
  EXPECT_EQ(Run("⎕AV⍳D[1;11]"), "0");
}

// The real modal loop: Return, queued before it starts, chooses item 1, which closes it.
TEST_F(HostDialogTest, ReturnChoosesTheFirstItem) {
  bool ended = false;
  kova::set_host_dialog_script([&](kova::host_dialog& d) {
    UEventQueue::PostKey(keyDown, 13, 0x24, 0);
    dynamic_cast<TForm&>(d).ShowModal();
    ended = d.Ended();
  });
  Run("R←⍇[1000] 1 35 0 0");
  EXPECT_TRUE(ended);
  EXPECT_EQ(Run("⎕AV⍳D[;13]"), "1 0 0 0");
}

// An editable text takes keys through the front end's keyboard; Return in it chooses item 1.
TEST_F(HostDialogTest, AnEditableTextTakesTranslatedKeysAndReturnChoosesTheFirstItem) {
  Run("D←⊃(10 10 30 80 4 0 0 0 1 0 ROW ⎕AV[79 75])(40 10 60 120 16 0 0 0 0 0 ROW ⎕AV[0⍴0])");
  Run("D⍈[1000] 1 35");
  kova::set_host_dialog_key_translator([](char c, int, uint16_t) { return c == 'a' ? 'Z' : c; });
  kova::set_host_dialog_script([](kova::host_dialog& d) {
    auto& form = dynamic_cast<TForm&>(d);
    TEdit* edit = nullptr;
    for (TComponent* c : form.Components)
      if (auto* e = dynamic_cast<TEdit*>(c)) edit = e;
    ASSERT_NE(edit, nullptr);
    edit->SetFocus();
    for (char c : std::string("ab\r")) {
      EventRecord key;
      key.what = keyDown;
      key.message = uint8_t(c);
      edit->HandleKeyPress(key);
    }
  });
  Run("R←⍇[1000] 1 35 0 0");
  kova::set_host_dialog_key_translator(nullptr);
  EXPECT_EQ(Run("⎕AV⍳R[1;14 15 16]"), std::to_string(int(uint8_t('Z'))) + " " + std::to_string(int(uint8_t('b'))) + " 0");
  EXPECT_EQ(Run("⎕AV⍳D[;13]"), "1 0");  // Return chose item 1
}

TEST_F(HostDialogTest, TooLittleSpaceIsWSFull) {
  kova::set_host_dialog_script([](kova::host_dialog& d) { d.Choose(1); });
  kova::host_device_state* state = kova::host_devices_of(mApp.FirstTask()->GetWSBase());
  ASSERT_NE(state, nullptr);
  std::vector<uint8_t> result(4 * 270 + 20);
  EXPECT_EQ(kova::mac_display_dialog(*state, result.data(), 4 * 270 + 19, mApp.FirstTask()->GetWSBase()), 4);
  EXPECT_EQ(kova::mac_display_dialog(*state, result.data(), 4 * 270 + 20, mApp.FirstTask()->GetWSBase()), 0);
}

}  // namespace

namespace {

// Component 1's requests of the windowing side: cursor, mouse, print dialogs, keyboard.
class HostMiscTest : public WiSessionTest {
 protected:
  void TearDown() override {
    SetStdDialogScript(nullptr);
    WiSessionTest::TearDown();
  }
};

TEST_F(HostMiscTest, CursorsMouseAndKeyboard) {
  Run("0⍈[1000] 1 6");
  EXPECT_EQ(int(Screen->Cursor), 10);
  Run("0⍈[1000] 1 5");
  EXPECT_EQ(int(Screen->Cursor), 1);
  EXPECT_TRUE(kova::host_devices_of(mApp.FirstTask()->GetWSBase())->cursor_set);
  // The mouse in the current port's window: vertical, horizontal, button.
  EXPECT_EQ(Run("⍴⍇[1000] 1 3 0 0"), "3");  // port 1: the session window
  Run("40⍈[1000] 5 100");
  Run("⍇[1000] 1 3 0 0");  // a port that names no window
  const std::vector<std::string> lines = SessionLines(mApp);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "LOGICAL UNIT NOT FOUND"), lines.end());
  Run("(10 10 110 210 1 0 1 0 0 50 80 600 800 0 1)⍈[1000] 5 12");
  EXPECT_EQ(Run("⍴⍇[1000] 1 3 0 0"), "3");
  EXPECT_EQ(Run("↑⌽⍇[1000] 1 3 0 0"), "0");  // the button is up
  // The keyboard switches to the APL layout and back.
  const bool before = kova::settings().apl_keyboard;
  kova::settings().apl_keyboard = false;
  Run("0⍈[1000] 1 7");
  EXPECT_TRUE(kova::settings().apl_keyboard);
  Run("0⍈[1000] 1 8");
  EXPECT_FALSE(kova::settings().apl_keyboard);
  kova::settings().apl_keyboard = before;
}

// What the user types while a line runs is the session's typeahead, which read 2 takes.
TEST_F(HostMiscTest, TheSessionsTypeaheadIsReadAndEmptied) {
  TypeLine(mApp, "⎕DL 0.3 ⋄ T←⍇[1000] 1 2 0 0");
  for (int i = 0; i < 50 && mApp.FirstTask()->IsAwaitingInput(); ++i) mApp.ProcessNextEvent();
  ASSERT_FALSE(mApp.FirstTask()->IsAwaitingInput());
  for (char key : std::string("abc")) mApp.SessionWindow()->ContentsKeyPress(mApp.SessionWindow()->Contents, key);
  ASSERT_TRUE(PumpToPrompt(mApp));
  EXPECT_EQ(Run("⍴T"), "3");
  EXPECT_EQ(Run("⍴⍇[1000] 1 2 0 0"), "0");  // emptied
}

TEST_F(HostMiscTest, ThePrintDialogsAnswersAreKept) {
  std::vector<EStdDialog> shown;
  OSErr answer = 0;
  SetStdDialogScript([&](SStdDialog& d) {
    shown.push_back(d.kind);
    SStdDialogReply r;
    r.result = answer;
    return r;
  });
  Run("0⍈[1000] 1 26");
  EXPECT_EQ(Run("⍇[1000] 1 26 0 0"), "1");
  answer = userCanceledErr;
  Run("0⍈[1000] 1 25");
  EXPECT_EQ(Run("⍇[1000] 1 26 0 0"), "0");
  EXPECT_EQ(shown, (std::vector<EStdDialog>{EStdDialog::Print, EStdDialog::PageSetup}));
}

}  // namespace

namespace {

// Window 2 is the printer while a page is open: its port, the map and drawing there.
class HostPrinterPortTest : public WiSessionTest {};

TEST_F(HostPrinterPortTest, WindowTwoIsThePrinterWhileAPageIsOpen) {
  Run("⎕IO←0");
  Run("⎕FX 'Z←K Q N' 'Z←⎕AV[K,0,256 256 256 256⊤N]'");
  Run("⎕FX 'Z←K V N' 'Z←⎕AV[K,0],¯4↑N'");
  EXPECT_EQ(Run("(⍇[1000] 5 113 0 0)[2]"), "0");
  TPrinter* printer = Printer();
  printer->BeginDoc();
  ASSERT_TRUE(printer->PageOpen());
  EXPECT_EQ(Run("(⍇[1000] 5 113 0 0)[2]"), "1");
  EXPECT_EQ(Run("0<⍇[1000] 5 2 0 0"), "1");
  // Drawing on the page, and its size by trap ¯1.
  Run("2⍈[1000] 5 100");
  Run("RC←⎕AV[0 20 0 20 0 40 0 40] ⋄ WH←2⍴1000");
  Run("(⊃(1 V 'RC')(0 Q 43170)(5 V 'WH')(0 Q ¯1))⍈[1000] 1 1");
  EXPECT_EQ(Run("WH"), std::to_string(int(printer->PageWidth)) + " " + std::to_string(int(printer->PageHeight)));
  printer->EndDoc();
  EXPECT_EQ(Run("(⍇[1000] 5 113 0 0)[2]"), "0");
  Run("⍇[1000] 5 2 0 0");
  const std::vector<std::string> lines = SessionLines(mApp);
  EXPECT_EQ(lines[lines.size() - 4], "DOMAIN ERROR");
}

}  // namespace
