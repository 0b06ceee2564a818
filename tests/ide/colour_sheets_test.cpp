// The Display and Syntax colouring sheets of the preferences dialog: the font size and
// its samples, the print width and session length, the colour buttons and the colour
// picker (its place, prompt and what a pick recolours), clicks on the samples, colouring
// switched off, and the factory defaults of each sheet.
#include <string>
#include <vector>

#include "ide/shell/apl_lexer.h"
#include "ide/shell/shell_services.h"
#include "ide/tools/display_sheet.h"
#include "ide/tools/preferences_dialog.h"
#include "ide/shell/transcript.h"
#include "ide_test_support.h"
#include "platform/standard_dialogs.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/combo_box.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/page_control.h"
#include "widgets/controls/panels.h"
#include "widgets/text/rich_edit_layer.h"

namespace {

// The test clock moves on 600 ticks before each click, so two clicks in a row are far apart in
// time. The event is only posted; ProcessMessages then dispatches it, so the pane's handlers have
// run when this returns.
void ClickPane(LPane* pane) {
  gTestTicks += 600;
  post_centre_click(pane);
  IdeApp()->ProcessMessages();
}

// A click on the character at `position` of a text view, through the event queue.
void ClickChar(VRichEdit* view, int position) {
  // PointFromChar answers in the view's own coordinates. The 3 down and 2 right move the point
  // from the character's corner to inside it, so that the click cannot count for a neighbour.
  const TPoint corner = view->PointFromChar(position);
  // Point takes the vertical value first, hence y before x.
  Point p{int16_t(corner.y + 3), int16_t(corner.x + 2)};
  // The two conversions go from view to port and from port to screen, in that order, because the
  // event queue takes screen positions.
  view->LocalToPortPoint(p);
  view->PortToGlobalPoint(p);
  gTestTicks += 600;
  UEventQueue::PostMouseDown(p);
  UEventQueue::PostMouseUp(p);
  IdeApp()->ProcessMessages();
}

// One request to the picker. The start colour is kept in the Windows form, the same as the
// settings hold, so that tests can compare the two directly.
struct PickerCall {
  std::string prompt;
  Point where;
  uint32_t start;
};

// Answers the colour picker: records how it was asked, then picks `pick` (cancels when
// `cancel`).
class ScriptedPicker {
 public:
  // The script is installed for the whole program and holds a pointer to this object. Create one
  // before the first click that may ask for a colour, and keep it alive until the last.
  ScriptedPicker() {
    SetStdDialogScript([this](SStdDialog& d) {
      SStdDialogReply reply;
      // Other dialogs get the untouched reply and are not recorded, so calls counts colour
      // requests only.
      if (d.kind != EStdDialog::Colour) return reply;
      // Recorded before the cancel test, so a cancelled request still adds to calls.
      calls.push_back({d.title, d.where, uint32_t(ConvertToWindowsColour(d.colour))});
      if (cancel) return reply;
      // A result of 0 marks a colour as picked; the untouched reply returned above stands for
      // Cancel. The picker works in Mac colours, so pick is converted on its way out just as the
      // start colour is on its way in.
      reply.result = 0;
      reply.colour = ConvertToMacColour(TColor(pick));
      return reply;
    });
  }
  // The script must go with the object, or the next dialog would call into a destroyed one.
  ~ScriptedPicker() { SetStdDialogScript(nullptr); }
  std::vector<PickerCall> calls;
  // Read at the moment of each request, so a test can change pick and cancel between clicks.
  uint32_t pick = 0x00123456;
  bool cancel = false;
};

// Opens the preferences dialog on a chosen sheet without running it modally, so that a test can
// call its handlers and read its controls directly. The dialog belongs to the fixture, which
// deletes it after the test if it is still live.
class ColourSheetsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    IdeApp();
    mAlerts = &RecordAlerts();
    // This is a static member, so a value left by an earlier test would otherwise carry over.
    TAPLPreferencesForm::sCurrencySymbol = nullptr;
  }
  void TearDown() override {
    // Pending events and the command target are cleared before the delete, so that neither can
    // still refer to a control of the dialog.
    FlushEvents(everyEvent);
    LCommander::SwitchTarget(nullptr);
    // The pointer alone cannot tell whether the dialog has already been deleted, so the generation
    // number taken when it was opened is asked about instead.
    if (mDialog && TForm::FormIsLive(mGeneration)) delete mDialog;
  }
  // The settings go in before the dialog is shown, and the sheet is chosen last. Only the latest
  // dialog is remembered: a test that opens several must delete each one before it opens the next.
  TAPLPreferencesForm* OpenOn(TTabSheet* TAPLPreferencesForm::*sheet, kova::kova_settings const& prefs) {
    mDialog = new TAPLPreferencesForm(nullptr);
    mGeneration = mDialog->GetGeneration();
    mDialog->SetPrefs(prefs);
    mDialog->Show();
    mDialog->Select();
    mDialog->PageControl->ActivePage = mDialog->*sheet;
    IdeApp()->ProcessMessages();
    return mDialog;
  }
  static uint32_t ColourAt(VRichEdit* view, int position) { return uint32_t(view->GetTextColour(position)); }
  static uint32_t ButtonColour(VColourButton* button) { return uint32_t(TColor(button->Color)); }

  std::vector<recorded_alert>* mAlerts = nullptr;
  TAPLPreferencesForm* mDialog = nullptr;
  uint64_t mGeneration = 0;
};

// The first character of the sample run whose text is `text` (the `nth` such run).
int RunStart(const SampleRun* runs, int count, const char* text, int nth = 0) {
  // nth goes down only when the text matches, because && skips the right-hand side otherwise. With
  // nth 1 the first match sees 1 and lowers it to 0, and the second match is returned.
  for (int i = 0; i < count; ++i)
    if (std::string(runs[i].text) == text && nth-- == 0) return runs[i].start;
  // The failure does not stop the test; the caller carries on with position 0.
  ADD_FAILURE() << "no run " << text;
  return 0;
}

class DisplaySheetTest : public ColourSheetsFixture {};

TEST_F(DisplaySheetTest, TheSampleHoldsItsRunsWithEachLineEndCountedOnce) {
  TAPLPreferencesForm* d = OpenOn(&TAPLPreferencesForm::DisplaySheet, kova::default_settings());
  const SampleRun* runs = d->mSessionSample;
  EXPECT_EQ(runs[0].start, 0);
  EXPECT_EQ(runs[0].length, 11);  // six blanks, ")FNS" and one line end
  EXPECT_EQ(runs[1].start, 11);
  EXPECT_EQ(runs[3].length, 12 + 14 + 8);
  const SampleRun& last = runs[kSessionSampleRunCount - 1];
  // The last run ends exactly where the text does. A line end counted twice in any run would push
  // this sum past the length of the text.
  EXPECT_EQ(d->SessionSampleRichEdit->GetTextLen(), last.start + last.length);
  EXPECT_EQ(TextOf(d->SessionSampleRichEdit).substr(0, 11), "      )FNS\r");
  EXPECT_FALSE(d->SessionSampleRichEdit->HasAttribute(textAttr_Selectable));
  ASSERT_EQ(d->FontSizeComboBox->CountMenuItems(), 5);
  EXPECT_EQ(d->FontSizeComboBox->Items.Strings[4], AnsiString("20"));
}

TEST_F(DisplaySheetTest, AFontSizeNotOfferedSelectsNothingYetDrawsAtThatSize) {
  kova::kova_settings s = kova::default_settings();
  // 14 is an offered size, at index 2. The 13 set below is not in the list, so index 2 staying
  // selected shows that the refresh left the list alone.
  s.text_font_size = 14;
  TAPLPreferencesForm* d = OpenOn(&TAPLPreferencesForm::DisplaySheet, s);
  EXPECT_EQ(d->FontSizeComboBox->ItemIndex, 2);
  s.text_font_size = 13;
  // Written straight into the dialog's settings, so it is the RefreshDisplaySheet call below that
  // brings 13 to the samples.
  d->mPrefs = s;
  // Shown while another sheet is on show: that sheet stays in front.
  d->PageControl->ActivePage = d->PrintingSheet;
  d->RefreshDisplaySheet();
  EXPECT_EQ(d->PageControl->ActivePage, d->PrintingSheet);
  EXPECT_EQ(d->FontSizeComboBox->ItemIndex, 2);  // left as it was
  EXPECT_EQ(int(d->FontSampleLabel->Font->Size), 13);
  EXPECT_EQ(d->SessionSampleRichEdit->GetTextFontPointSize(0), 13);
  // The first and the last character are both checked, so a size applied to only part of the text
  // would be noticed.
  EXPECT_EQ(d->SessionSampleRichEdit->GetTextFontPointSize(d->SessionSampleRichEdit->GetTextLen() - 1), 13);
  // The font sample sits at the centre of its panel.
  EXPECT_EQ(int32_t(d->FontSampleLabel->Left),
            int32_t(d->FontSamplePanel->Width) / 2 - int32_t(d->FontSampleLabel->Width) / 2);
  // Each half is rounded down before the subtraction. A panel of 100 and a label of 51 give 50 -
  // 25 = 25, where half of the difference of 49 would give 24, so code that centres another way
  // can be one pixel out.
  EXPECT_EQ(int32_t(d->FontSampleLabel->Top),
            int32_t(d->FontSamplePanel->Height) / 2 - int32_t(d->FontSampleLabel->Height) / 2);

  // Choosing a size stores it and sizes both samples; the font sample grows and stays
  // centred.
  const int32_t width13 = d->FontSampleLabel->Width, height13 = d->FontSampleLabel->Height;
  d->FontSizeComboBox->ItemIndex = 4;
  // The handler is called by hand, since the index was set by code and not by a user's choice.
  d->FontSizeComboBoxChange(d->FontSizeComboBox);
  EXPECT_EQ(d->mPrefs.text_font_size, 20);
  EXPECT_GT(int32_t(d->FontSampleLabel->Width), width13);
  EXPECT_GT(int32_t(d->FontSampleLabel->Height), height13);
  EXPECT_EQ(int32_t(d->FontSampleLabel->Left),
            int32_t(d->FontSamplePanel->Width) / 2 - int32_t(d->FontSampleLabel->Width) / 2);
  EXPECT_EQ(d->SessionSampleRichEdit->GetTextFontPointSize(5), 20);
  // Both sheets draw at the one text_font_size, so the sample on the Syntax sheet must follow too.
  EXPECT_EQ(d->SyntaxSampleRichEdit->GetTextFontPointSize(5), 20);
  // Unlike RefreshDisplaySheet, which left the Printing sheet in front, choosing a size brings the
  // Display sheet forward.
  EXPECT_EQ(d->PageControl->ActivePage, d->DisplaySheet);
}

TEST_F(DisplaySheetTest, TheUserInputColourRecoloursBothInputLinesAndAClickOnEitherEditsIt) {
  ScriptedPicker picker;
  TAPLPreferencesForm* d = OpenOn(&TAPLPreferencesForm::DisplaySheet, kova::default_settings());
  VRichEdit* sample = d->SessionSampleRichEdit;
  const SampleRun* runs = d->mSessionSample;
  // Taken before any pick, to show later that the output line between the two input lines keeps
  // its colour.
  const uint32_t output = ColourAt(sample, runs[1].start);
  ASSERT_EQ(ColourAt(sample, runs[0].start), uint32_t(kova::default_settings().session_user_input_color));

  ClickChar(sample, runs[2].start + 7);  // the R of "RUNTEST"
  ASSERT_EQ(picker.calls.size(), 1u);
  EXPECT_EQ(picker.calls[0].prompt, d->SessionUserInputColourLabel->GetDescriptor());
  EXPECT_EQ(picker.calls[0].start, uint32_t(kova::default_settings().session_user_input_color));
  EXPECT_EQ(uint32_t(d->mPrefs.session_user_input_color), picker.pick);
  EXPECT_EQ(ButtonColour(d->SessionUserInputColourButton), picker.pick);
  // Runs 0 and 2 are the two input lines. Each of their characters is checked, blanks and line
  // ends included.
  for (int run : {0, 2})
    for (int at = runs[run].start; at < runs[run].start + runs[run].length; ++at)
      EXPECT_EQ(ColourAt(sample, at), picker.pick) << at;
  EXPECT_EQ(ColourAt(sample, runs[1].start), output);

  // The first line too; a cancelled pick changes nothing.
  picker.cancel = true;
  // Six blanks come first in this run, so the click lands on the parenthesis of ")FNS".
  ClickChar(sample, runs[0].start + 6);
  ASSERT_EQ(picker.calls.size(), 2u);
  EXPECT_EQ(picker.calls[1].prompt, d->SessionUserInputColourLabel->GetDescriptor());
  EXPECT_EQ(uint32_t(d->mPrefs.session_user_input_color), picker.pick);
  EXPECT_EQ(ColourAt(sample, runs[0].start), picker.pick);

  // The error run edits the error colour; the background, a button only, the sample's.
  picker.cancel = false;
  picker.pick = 0x00010203;
  ClickChar(sample, runs[3].start);
  EXPECT_EQ(picker.calls.back().prompt, d->SessionErrorMessageColourLabel->GetDescriptor());
  EXPECT_EQ(uint32_t(d->mPrefs.session_error_message_color), 0x00010203u);
  picker.pick = 0x00A0B0C0;
  ClickPane(d->SessionBackgroundColourButton);
  EXPECT_EQ(picker.calls.back().prompt, d->SessionBackgroundColourLabel->GetDescriptor());
  EXPECT_EQ(uint32_t(d->mPrefs.session_background_color), 0x00A0B0C0u);
  EXPECT_EQ(uint32_t(TColor(sample->Color)), 0x00A0B0C0u);
  // Two clicks on input lines, one on the error run and one on the background button: no click
  // asked twice.
  EXPECT_EQ(picker.calls.size(), 4u);
}

TEST_F(DisplaySheetTest, ThePickerSitsFiftyPixelsFromTheDialogsCornerAndStaysOnTheScreen) {
  // The picker goes 50 pixels right of and below the dialog's corner, a negative corner counting
  // as 0: -10 gives 50, not 40. On this screen the result is held to 491 by 480, which leaves 533
  // by 288 pixels for the picker. So 600 + 50 = 650 becomes 491, while 440 + 50 = 490 stands.
  struct Case {
    int left, top, width, height;
    int pickerLeft, pickerTop;
  } const cases[] = {
      {0, 0, 1024, 768, 50, 50},         // the screen's corner
      {-10, -40, 1024, 768, 50, 50},     // above and left of it
      {100, 200, 1024, 768, 150, 250},   // room enough
      {600, 500, 1024, 768, 491, 480},   // near the bottom right: moved in
      {441, 430, 1024, 768, 491, 480},   // exactly reaching the edges
      {440, 429, 1024, 768, 490, 479},   // one short of them
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top));
    int left = 0, top = 0;
    PlaceColourPicker(c.left, c.top, c.width, c.height, left, top);
    EXPECT_EQ(left, c.pickerLeft);
    EXPECT_EQ(top, c.pickerTop);
  }

  // A dialog at the top-left corner of the screen.
  ScriptedPicker picker;
  TAPLPreferencesForm* d = OpenOn(&TAPLPreferencesForm::DisplaySheet, kova::default_settings());
  // With the dialog at 0,0 the expected place is 50,50 on any screen that has room for the picker
  // there, so the real screen size need not be known.
  d->Left = 0;
  d->Top = 0;
  d->ChangeColourPref(&d->mSessionElements[kSessionAPLOutput]);
  ASSERT_EQ(picker.calls.size(), 1u);
  EXPECT_EQ(picker.calls[0].where.h, 50);
  EXPECT_EQ(picker.calls[0].where.v, 50);
}

TEST_F(DisplaySheetTest, PrintWidthAndSessionLengthAreReadWithinTheirBounds) {
  kova::kova_settings s = kova::default_settings();
  TAPLPreferencesForm* d = OpenOn(&TAPLPreferencesForm::DisplaySheet, s);
  EXPECT_TRUE(d->FixedPrintWidthRadioButton->Checked);
  EXPECT_TRUE(d->FixedPrintWidthEdit->Enabled);
  EXPECT_EQ(std::string(d->MaxSessionLengthEdit->Text.c_str()), "100000");

  // The rows depend on their order: a refused value must leave the setting as the last accepted
  // one made it. Thus "39" still finds 390 stored, and "10000001" and "1999" both find 10000000.
  struct Case {
    TEdit* TAPLPreferencesForm::*edit;
    const char* text;
    bool ok;
    int32_t kova::kova_settings::*field;
    int32_t stored;
  } const cases[] = {
      {&TAPLPreferencesForm::FixedPrintWidthEdit, "390", true, &kova::kova_settings::quad_pw, 390},
      {&TAPLPreferencesForm::FixedPrintWidthEdit, "39", false, &kova::kova_settings::quad_pw, 390},
      {&TAPLPreferencesForm::MaxSessionLengthEdit, "10000000", true, &kova::kova_settings::session_length,
       10000000},
      {&TAPLPreferencesForm::MaxSessionLengthEdit, "10000001", false, &kova::kova_settings::session_length,
       10000000},
      {&TAPLPreferencesForm::MaxSessionLengthEdit, "1999", false, &kova::kova_settings::session_length, 10000000},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    mAlerts->clear();
    (d->*c.edit)->Text = AnsiString(c.text);
    // The edit's member pointer decides which reader is called here, and which message is expected
    // below.
    const bool ok = c.edit == &TAPLPreferencesForm::FixedPrintWidthEdit ? d->ReadPrintWidthEdit()
                                                                        : d->ReadMaxSessionLengthEdit();
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(d->mPrefs.*c.field, c.stored);
    if (c.ok) continue;
    ASSERT_EQ(mAlerts->size(), 1u);
    EXPECT_EQ((*mAlerts)[0].text, c.edit == &TAPLPreferencesForm::FixedPrintWidthEdit
                                      ? "Please enter a number between 40 and 390"
                                      : "Please enter a number between 2000 and 10000000");
  }

  // The window's width: the edit is disabled and never reported.
  mAlerts->clear();
  ClickPane(d->WindowPrintWidthRadioButton);
  EXPECT_FALSE(d->mPrefs.fixed_print_width);
  EXPECT_FALSE(d->FixedPrintWidthEdit->Enabled);
  d->FixedPrintWidthEdit->Text = AnsiString("7");
  // 7 is below the minimum of 40, yet the reader returns true: a width that is not in use must not
  // keep the dialog from closing.
  EXPECT_TRUE(d->ReadPrintWidthEdit());
  EXPECT_TRUE(mAlerts->empty());
  ClickPane(d->FixedPrintWidthRadioButton);
  EXPECT_TRUE(d->mPrefs.fixed_print_width);
  EXPECT_TRUE(d->FixedPrintWidthEdit->Enabled);
}

TEST_F(DisplaySheetTest, LeavingAnEditReadsItUnlessTheFocusGoesToCancel) {
  TAPLPreferencesForm* d = OpenOn(&TAPLPreferencesForm::DisplaySheet, kova::default_settings());
  ClickPane(d->FixedPrintWidthEdit);
  d->FixedPrintWidthEdit->Text = AnsiString("120");
  // Clicking the second edit takes the focus from the first, and that alone must store 120.
  ClickPane(d->MaxSessionLengthEdit);
  EXPECT_EQ(d->mPrefs.quad_pw, 120);
  d->MaxSessionLengthEdit->Text = AnsiString("12");
  // "12" is below the minimum of 2000. With the focus on Cancel the exit handler must stay silent,
  // or a user could not leave the dialog without first correcting the value.
  TComponent::SetActiveControl(d->CancelBtn);
  d->MaxSessionLengthEditExit(d->MaxSessionLengthEdit);
  EXPECT_TRUE(mAlerts->empty());
  // The same text and the same handler, but the focus is now on an ordinary control, so the value
  // is refused once and the earlier 100000 stays.
  TComponent::SetActiveControl(d->FixedPrintWidthEdit);
  d->MaxSessionLengthEditExit(d->MaxSessionLengthEdit);
  ASSERT_EQ(mAlerts->size(), 1u);
  EXPECT_EQ(d->mPrefs.session_length, 100000);
}

TEST_F(DisplaySheetTest, FactoryDefaultsResetTheDisplaySettingsAndTheirSamples) {
  kova::kova_settings s = kova::default_settings();
  s.text_font_size = 16;
  s.fixed_print_width = false;
  s.quad_pw = 200;
  s.session_length = 5000;
  s.session_background_color = 0x00111111;
  s.session_system_message_color = 0x00222222;
  // Set on purpose to something other than its default: the button must reset only the settings of
  // the sheet in front.
  s.syntax_string_color = 0x00333333;
  TAPLPreferencesForm* d = OpenOn(&TAPLPreferencesForm::DisplaySheet, s);
  ClickPane(d->FactoryDefaultsButton);
  const kova::kova_settings& f = kova::default_settings();
  EXPECT_EQ(d->mPrefs.text_font_size, f.text_font_size);
  EXPECT_EQ(d->mPrefs.fixed_print_width, f.fixed_print_width);
  EXPECT_EQ(d->mPrefs.quad_pw, f.quad_pw);
  EXPECT_EQ(d->mPrefs.session_length, f.session_length);
  EXPECT_EQ(d->mPrefs.session_background_color, f.session_background_color);
  EXPECT_EQ(d->mPrefs.session_system_message_color, f.session_system_message_color);
  EXPECT_EQ(d->mPrefs.syntax_string_color, 0x00333333);  // another sheet's
  // The setting, its button and its sample run are checked separately, since each has to be
  // updated in its own right.
  EXPECT_EQ(ButtonColour(d->SessionSystemMessageColourButton), uint32_t(f.session_system_message_color));
  EXPECT_EQ(ColourAt(d->SessionSampleRichEdit, d->mSessionSample[4].start),
            uint32_t(f.session_system_message_color));
  EXPECT_EQ(std::string(d->FixedPrintWidthEdit->Text.c_str()), "80");
  EXPECT_EQ(d->FontSizeComboBox->ItemIndex, 1);
}

TEST_F(DisplaySheetTest, WhatTheSheetsChangeReachesTheSettingsAndTheWindowsAfterOK) {
  RegisterPreferencesDialog();
  RecordedServices services;
  std::vector<std::pair<WindowKind, ShellMessage>> toKind;
  shell_services().broadcastToKind = [&](WindowKind k, ShellMessage m) { toKind.emplace_back(k, m); };
  // OK writes to the settings shared by the whole program, so they are saved here and put back
  // once the result has been copied.
  const kova::kova_settings saved = kova::settings();
  kova::settings() = kova::default_settings();
  ScriptedPicker picker;
  auto* window = new TAPLShellText(nullptr, kTextWindowID);
  TAPLPreferencesForm* shown = nullptr;
  // The command below does not return until the dialog closes, so the clicks have to come from an
  // idler that runs meanwhile. It does nothing until the preferences dialog is the front window.
  // Setting shown before the first click makes the steps run once, even if a click's own message
  // processing brings the idler round again.
  TestIdler idler([&](int) {
    if (shown) return;
    shown = dynamic_cast<TAPLPreferencesForm*>(LWindow::FrontWindow());
    if (!shown) return;
    ClickChar(shown->SessionSampleRichEdit, shown->mSessionSample[1].start);  // the output colour
    // Typed and never left: OK reads it.
    ClickPane(shown->FixedPrintWidthEdit);
    shown->FixedPrintWidthEdit->Text = AnsiString("100");
    ClickPane(shown->OKBtn);
  });
  window->ObeyCommand(CommandT(ShellTextCommand::Preferences));
  ASSERT_NE(shown, nullptr);
  // A copy, taken before the saved settings go back; the checks further down read this copy.
  const kova::kova_settings now = kova::settings();
  kova::settings() = saved;
  delete window;
  EXPECT_EQ(uint32_t(now.session_apl_output_color), picker.pick);
  EXPECT_EQ(now.quad_pw, 100);
  // The colour change goes to every window, the width change only to session windows, and each is
  // sent exactly once.
  EXPECT_EQ(services.broadcasts, std::vector<ShellMessage>{ShellMessage::SessionColoursChanged});
  ASSERT_EQ(toKind.size(), 1u);
  EXPECT_EQ(toKind[0], std::make_pair(WindowKind::Session, ShellMessage::PrintWidthChanged));
}

// Each row spoils the edits from a later point on. With "30", "1", "x" and "x" all four are bad,
// but only the width message may appear; once the width is good the length is reported, and then
// the margins.
TEST_F(DisplaySheetTest, OKReadsThePrintWidthSessionLengthAndMarginsInOrderStoppingAtTheFirstBad) {
  struct Case {
    const char *width, *length, *left, *bottom;
    const char* message;  // null: the dialog closes
  } const cases[] = {
      {"100", "5000", "1", "1", nullptr},
      {"30", "1", "x", "x", "Please enter a number between 40 and 390"},
      {"100", "1", "x", "x", "Please enter a number between 2000 and 10000000"},
      {"100", "5000", "x", "x", "Please enter a valid margin, e.g. 1.25, 10 etc."},
      {"100", "5000", "1", "-1", "Please enter a valid margin, e.g. 1.25, 10 etc."},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.message ? c.message : "valid");
    TAPLPreferencesForm* d = OpenOn(&TAPLPreferencesForm::DisplaySheet, kova::default_settings());
    mAlerts->clear();
    d->FixedPrintWidthEdit->Text = AnsiString(c.width);
    d->MaxSessionLengthEdit->Text = AnsiString(c.length);
    d->MarginLeftEdit->Text = AnsiString(c.left);
    d->MarginBottomEdit->Text = AnsiString(c.bottom);
    // ModalResult 1 stands for OK and 2, further down, for Cancel. FormCloseQuery reads it to
    // decide whether the edits are checked at all.
    d->ModalResult = 1;
    // Starts as true, so a false afterwards can only have come from the handler.
    bool canClose = true;
    d->FormCloseQuery(d, canClose);
    EXPECT_EQ(canClose, c.message == nullptr);
    if (c.message) {
      ASSERT_EQ(mAlerts->size(), 1u);
      EXPECT_EQ((*mAlerts)[0].text, c.message);
    } else {
      EXPECT_TRUE(mAlerts->empty());
      EXPECT_EQ(d->mPrefs.quad_pw, 100);
      EXPECT_EQ(d->mPrefs.session_length, 5000);
      // The typed 1 is stored as 2540: the setting is not in the unit of the edit.
      EXPECT_EQ(d->mPrefs.print_margin_left, 2540);
    }
    // Cancel reads nothing.
    mAlerts->clear();
    // The bad texts are still in the edits, so closing without an alert shows that Cancel skips
    // the checks.
    d->ModalResult = 2;
    canClose = true;
    d->FormCloseQuery(d, canClose);
    EXPECT_TRUE(canClose);
    EXPECT_TRUE(mAlerts->empty());
    // Every row opens a dialog of its own, so this one goes before the next is made, and the
    // fixture's pointer is cleared with it.
    delete d;
    mDialog = nullptr;
  }
}

// --- Syntax colouring sheet -----------------------------------------------------------

class SyntaxSheetTest : public ColourSheetsFixture {
 protected:
  // Looks in the sample of the dialog opened last, so OpenOn must have been called first.
  int Run(const char* text, int nth = 0) {
    return RunStart(mDialog->mSyntaxSample, kSyntaxSampleRunCount, text, nth);
  }
};

TEST_F(SyntaxSheetTest, TheSampleFunctionHasItsSixtyEightRunsAndEveryElement) {
  TAPLPreferencesForm* d = OpenOn(&TAPLPreferencesForm::SyntaxSheet, kova::default_settings());
  const SampleRun* runs = d->mSyntaxSample;
  std::vector<bool> seen(kova::syntax_code::count, false);
  for (int i = 0; i < kSyntaxSampleRunCount; ++i) {
    // Stops the test at a slot with no text, because the checks below build a string from a run's
    // text.
    ASSERT_NE(runs[i].text, nullptr) << i;
    seen[size_t(runs[i].code)] = true;
  }
  for (int code = 1; code < kova::syntax_code::count; ++code) EXPECT_TRUE(seen[size_t(code)]) << code;
  // No run uses code 0: even the blanks and line ends carry a code from 1 up.
  EXPECT_FALSE(seen[0]);
  EXPECT_EQ(std::string(runs[kSyntaxSampleRunCount - 1].text), "\"Iterating..\"");
  const std::string text = TextOf(d->SyntaxSampleRichEdit);
  EXPECT_EQ(text.substr(0, 5), "W\xD3LA ");
  // The text has one byte for each character, so its size can be compared with run positions.
  // Index 67 is the last of the 68 runs.
  EXPECT_EQ(int(text.size()), runs[67].start + runs[67].length);
  // The line end and the two blanks of indentation belong to the run before the string, so a click
  // on the indentation is not a click on the string.
  EXPECT_EQ(text.substr(size_t(runs[66].start)), "\r  \"Iterating..\"");
}

TEST_F(SyntaxSheetTest, WithColouringOnEachRunTakesItsElementsColourAndAClickEditsIt) {
  ScriptedPicker picker;
  kova::kova_settings s = kova::default_settings();
  // A colour unlike the defaults, so that text drawn in the default foreground can be told from
  // text in an element's colour.
  s.syntax_unknown_color = 0x00445566;
  TAPLPreferencesForm* d = OpenOn(&TAPLPreferencesForm::SyntaxSheet, s);
  VRichEdit* sample = d->SyntaxSampleRichEdit;
  EXPECT_EQ(ColourAt(sample, Run("'LA'")), uint32_t(s.syntax_string_color));
  EXPECT_EQ(ColourAt(sample, Run("ModelState")), uint32_t(s.syntax_class_color));
  for (ColourPref& element : d->mSyntaxElements) {
    EXPECT_TRUE(element.button->Enabled);
    EXPECT_EQ(ButtonColour(element.button), uint32_t(s.*element.setting));
  }

  // "≠↑" edits the primitive colour, and every primitive run takes the pick.
  ClickChar(sample, Run("\xAD\xA0") + 1);
  ASSERT_EQ(picker.calls.size(), 1u);
  EXPECT_EQ(picker.calls[0].prompt, d->SyntaxPrimitiveColourLabel->GetDescriptor());
  EXPECT_EQ(uint32_t(d->mPrefs.syntax_primitive_color), picker.pick);
  // These are separate runs in other parts of the function; they change because they share the
  // element, not because they were clicked.
  for (const char* primitive : {"\xD3", ";", "(", ")/", "="}) EXPECT_EQ(ColourAt(sample, Run(primitive)), picker.pick);
  EXPECT_EQ(ColourAt(sample, Run("RA")), uint32_t(s.syntax_argument_color));

  // The blank between "LA" and "Recalculate" belongs to no element.
  ClickChar(sample, Run(" "));
  EXPECT_EQ(picker.calls.size(), 1u);

  // The default foreground changes only its button while colouring is on.
  picker.pick = 0x00777777;
  ClickPane(d->SyntaxForegroundColourButton);
  ASSERT_EQ(picker.calls.size(), 2u);
  // The default foreground has no prompt text, unlike the elements above, whose prompt is their
  // label.
  EXPECT_EQ(picker.calls[1].prompt, "");
  EXPECT_EQ(ButtonColour(d->SyntaxForegroundColourButton), 0x00777777u);
  EXPECT_NE(ColourAt(sample, Run(" ")), 0x00777777u);
  EXPECT_NE(ColourAt(sample, Run("LA")), 0x00777777u);
}

TEST_F(SyntaxSheetTest, ColouringOffGreysTheElementsAndEveryClickEditsTheDefaultForeground) {
  ScriptedPicker picker;
  kova::kova_settings s = kova::default_settings();
  s.syntax_unknown_color = 0x00445566;
  TAPLPreferencesForm* d = OpenOn(&TAPLPreferencesForm::SyntaxSheet, s);
  VRichEdit* sample = d->SyntaxSampleRichEdit;
  ClickPane(d->UseSyntaxColouringCheckBox);
  EXPECT_FALSE(d->mPrefs.syntax_color_on);
  for (ColourPref& element : d->mSyntaxElements) {
    EXPECT_FALSE(element.button->Enabled) << element.buttonName;
    EXPECT_FALSE(element.label->Enabled) << element.labelName;
    EXPECT_EQ(ButtonColour(element.button), 0x00808080u);
    // The grey is only on the buttons. The stored colours must survive, because switching
    // colouring on again brings them back.
    EXPECT_EQ(d->mPrefs.*element.setting, s.*element.setting);  // kept
  }
  EXPECT_TRUE(d->SyntaxForegroundColourButton->Enabled);
  EXPECT_TRUE(d->SyntaxBackgroundColourButton->Enabled);
  ClickPane(d->SyntaxLabelColourButton);  // disabled: no picker
  EXPECT_TRUE(picker.calls.empty());
  // ASSERT and not EXPECT, so that a wrong colour stops at the first position instead of reporting
  // the whole text.
  for (int at = 0; at < sample->GetTextLen(); ++at) ASSERT_EQ(ColourAt(sample, at), 0x00445566u) << at;

  // A click on "LA" (an argument) edits the default foreground, and the whole sample
  // takes it.
  picker.pick = 0x00ABCDEF;
  ClickChar(sample, Run("LA"));
  ASSERT_EQ(picker.calls.size(), 1u);
  EXPECT_EQ(picker.calls[0].prompt, "");
  EXPECT_EQ(picker.calls[0].start, 0x00445566u);
  EXPECT_EQ(uint32_t(d->mPrefs.syntax_unknown_color), 0x00ABCDEFu);
  // The click was on an argument, but the pick must not reach that element's own setting while
  // colouring is off.
  EXPECT_EQ(uint32_t(d->mPrefs.syntax_argument_color), uint32_t(s.syntax_argument_color));
  EXPECT_EQ(ColourAt(sample, Run("LA")), 0x00ABCDEFu);
  EXPECT_EQ(ColourAt(sample, sample->GetTextLen() - 1), 0x00ABCDEFu);

  // On again: elements take their colours, the blanks and line ends keep the foreground.
  ClickPane(d->UseSyntaxColouringCheckBox);
  EXPECT_TRUE(d->mPrefs.syntax_color_on);
  EXPECT_EQ(ColourAt(sample, Run("LA")), uint32_t(s.syntax_argument_color));
  // The foreground picked while colouring was off shows here, in the text that belongs to no
  // element.
  EXPECT_EQ(ColourAt(sample, Run(" ")), 0x00ABCDEFu);
  EXPECT_EQ(ColourAt(sample, Run("\r")), 0x00ABCDEFu);
  EXPECT_TRUE(d->SyntaxLabelColourButton->Enabled);
}

TEST_F(SyntaxSheetTest, FactoryDefaultsTurnColouringOnWithTheStringColourBack) {
  kova::kova_settings s = kova::default_settings();
  s.syntax_color_on = false;
  s.syntax_string_color = 0x00010101;
  s.syntax_background_color = 0x00020202;
  // A setting of another sheet, changed from its default to show that the reset does not reach it.
  s.print_margin_left = 1234;
  TAPLPreferencesForm* d = OpenOn(&TAPLPreferencesForm::SyntaxSheet, s);
  ClickPane(d->FactoryDefaultsButton);
  EXPECT_TRUE(d->mPrefs.syntax_color_on);
  EXPECT_TRUE(d->UseSyntaxColouringCheckBox->Checked);
  // The expected value is written out as a number, not taken from default_settings as the
  // background is below, so this check pins the colour itself.
  EXPECT_EQ(uint32_t(d->mPrefs.syntax_string_color), 0x868686u);
  EXPECT_EQ(ButtonColour(d->SyntaxStringColourButton), 0x868686u);
  // Colouring was off when the dialog opened, so this also shows that the sample was redrawn with
  // its elements' colours.
  EXPECT_EQ(ColourAt(d->SyntaxSampleRichEdit, Run("'LA'")), 0x868686u);
  EXPECT_EQ(d->mPrefs.syntax_background_color, kova::default_settings().syntax_background_color);
  EXPECT_TRUE(d->SyntaxStringColourButton->Enabled);
  EXPECT_EQ(d->mPrefs.print_margin_left, 1234);  // the Printing sheet's
}

}  // namespace
