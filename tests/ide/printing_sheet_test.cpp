// The Printing sheet of the preferences dialog: margins shown and typed in inches or
// millimetres and stored in hundredths of a millimetre, the refusal of bad margins, the
// change of unit that rounds through the shown text, the five switches and the sheet's
// factory defaults.
#include <string>
#include <vector>

#include "ide/shell/transcript.h"
#include "ide/tools/preferences_dialog.h"
#include "ide_test_support.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/page_control.h"

namespace {

// Each test drives a live preferences form that the fixture opens on its Printing page. A test
// either calls the form's own methods or posts clicks and pumps messages, then compares the
// working settings in mPrefs with the text in the edits and the alerts recorded. The edits hold
// rounded text while mPrefs holds whole hundredths of a millimetre, so several expected values
// depend on which of the two was read last.
constexpr const char* kBadMargin = "Please enter a valid margin, e.g. 1.25, 10 etc.";

class PrintingSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IdeApp();
    mAlerts = &RecordAlerts();
    TAPLPreferencesForm::sCurrencySymbol = nullptr;
    kova::kova_settings s = kova::default_settings();
    // 10 mm is 0.3937 in, so it shows as 0.39 and does not survive being read back, unlike 2540,
    // which is exactly 1.00 in.
    s.print_margin_left = 1000;
    mDialog = new TAPLPreferencesForm(nullptr);
    // Taken while the form is alive, so that TearDown can ask whether it still exists without
    // touching a pointer that may dangle.
    mGeneration = mDialog->GetGeneration();
    mDialog->SetPrefs(s);
    mDialog->Show();
    mDialog->Select();
    mDialog->PageControl->ActivePage = mDialog->PrintingSheet;
    IdeApp()->ProcessMessages();
  }
  void TearDown() override {
    FlushEvents(everyEvent);
    LCommander::SwitchTarget(nullptr);
    if (TForm::FormIsLive(mGeneration)) delete mDialog;
  }
  void Click(LPane* pane) {
    // The clock jumps before each click so that clicks in a row lie far apart in time.
    gTestTicks += 600;
    post_centre_click(pane);
    // The click is only queued until messages are pumped; its handlers have run by the time this
    // returns.
    IdeApp()->ProcessMessages();
  }
  static std::string Shown(TEdit* edit) { return edit->Text.c_str(); }

  std::vector<recorded_alert>* mAlerts = nullptr;
  TAPLPreferencesForm* mDialog = nullptr;
  uint64_t mGeneration = 0;
};

TEST_F(PrintingSheetTest, MarginsAreShownInTheUnitWithTwoDecimals) {
  TAPLPreferencesForm* d = mDialog;
  EXPECT_TRUE(d->InchesRadioButton->Checked);
  EXPECT_EQ(Shown(d->MarginTopEdit), "1.00");
  EXPECT_EQ(Shown(d->MarginLeftEdit), "0.39");
  d->mPrefs.print_units_metric = true;
  EXPECT_EQ(std::string(d->MarginText(2540).c_str()), "25.40");
  EXPECT_EQ(std::string(d->MarginText(100000).c_str()), "1000.00");
}

// Inches are multiplied by 2540 and the fraction is dropped: 1.25 gives 3175, and 0.39 gives
// 990.6, stored as 990. The range is 0 to 100000 inclusive, so 1000 mm passes while 40 in, which
// is 101600, does not. Spaces around the number are accepted, but a unit, a second number, a comma
// or an empty text is refused.
TEST_F(PrintingSheetTest, ATypedMarginIsStoredInHundredthsOfAMillimetreOrRefused) {
  struct Case {
    bool metric;
    const char* text;
    long stored;  // -1: refused
  } const cases[] = {
      {false, "1.25", 3175}, {false, "0.39", 990},     {false, "1", 2540},      {true, "10", 1000},
      {true, "1000", 100000}, {true, "1000.01", -1},   {false, "40", -1},       {false, "-1", -1},
      {true, "-0.5", -1},     {false, "1,25", -1},     {false, "1.25  ", 3175}, {false, "  2", 5080},
      {false, "", -1},        {false, "in", -1},       {false, "1 in", -1},     {true, "10mm", -1},
      {true, "1 2", -1},      {true, "0", 0},
  };
  TAPLPreferencesForm* d = mDialog;
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.metric ? " mm" : " in"));
    mAlerts->clear();
    d->mPrefs.print_units_metric = c.metric;
    // No case stores 77, so finding it afterwards proves that a refused text left the setting
    // alone.
    d->mPrefs.print_margin_right = 77;
    d->MarginRightEdit->Text = AnsiString(c.text);
    const bool ok = d->ReadMarginRightEdit();
    EXPECT_EQ(ok, c.stored >= 0);
    EXPECT_EQ(d->mPrefs.print_margin_right, c.stored >= 0 ? int32_t(c.stored) : 77);
    if (ok) {
      EXPECT_TRUE(mAlerts->empty());
      continue;
    }
    ASSERT_EQ(mAlerts->size(), 1u);
    EXPECT_EQ((*mAlerts)[0].text, kBadMargin);
    EXPECT_EQ((*mAlerts)[0].caption, "KOVA Error");
    EXPECT_EQ((*mAlerts)[0].flags, 65);
    // A refusal makes the offending edit the command target again.
    EXPECT_EQ(LCommander::GetTarget(), static_cast<LCommander*>(d->MarginRightEdit));
  }
  // Shown again after a refresh.
  d->mPrefs.print_units_metric = false;
  d->MarginRightEdit->Text = AnsiString("1.25");
  ASSERT_TRUE(d->ReadMarginRightEdit());
  d->RefreshPrintingSheet();
  EXPECT_EQ(Shown(d->MarginRightEdit), "1.25");
}

// A change of unit reads the edits in the old unit before showing them in the new one, so 1000
// shown as 0.39 in becomes 990, or 9.90 mm.
TEST_F(PrintingSheetTest, ChangingTheUnitRoundsThroughTheShownText) {
  TAPLPreferencesForm* d = mDialog;
  Click(d->MillimetresRadioButton);
  EXPECT_TRUE(d->mPrefs.print_units_metric);
  // Read as the inches it showed: 0.39 in.
  EXPECT_EQ(d->mPrefs.print_margin_left, 990);
  EXPECT_EQ(Shown(d->MarginLeftEdit), "9.90");
  EXPECT_EQ(Shown(d->MarginTopEdit), "25.40");

  // Typing 10 restores the exact 1000, and one trip through inches loses the same 10 hundredths
  // again.
  d->MarginLeftEdit->Text = AnsiString("10");
  ASSERT_TRUE(d->ReadMarginLeftEdit());
  EXPECT_EQ(d->mPrefs.print_margin_left, 1000);
  Click(d->InchesRadioButton);
  EXPECT_EQ(Shown(d->MarginLeftEdit), "0.39");
  Click(d->MillimetresRadioButton);
  EXPECT_EQ(d->mPrefs.print_margin_left, 990);
  EXPECT_EQ(Shown(d->MarginLeftEdit), "9.90");
  EXPECT_TRUE(mAlerts->empty());

  // A bad top margin keeps its value, is reported once, and the others still convert.
  d->MarginTopEdit->Text = AnsiString("wide");
  d->MarginBottomEdit->Text = AnsiString("20");
  Click(d->InchesRadioButton);
  ASSERT_EQ(mAlerts->size(), 1u);
  EXPECT_EQ((*mAlerts)[0].text, kBadMargin);
  // One refused margin does not stop the change of unit; the bad text is replaced by the stored
  // 2540, shown as 1.00.
  EXPECT_FALSE(d->mPrefs.print_units_metric);
  EXPECT_EQ(d->mPrefs.print_margin_top, 2540);
  EXPECT_EQ(d->mPrefs.print_margin_bottom, 2000);
  EXPECT_EQ(Shown(d->MarginTopEdit), "1.00");
  EXPECT_EQ(Shown(d->MarginBottomEdit), "0.79");
}

TEST_F(PrintingSheetTest, LeavingAMarginReadsItUnlessTheFocusGoesToCancel) {
  TAPLPreferencesForm* d = mDialog;
  Click(d->MarginTopEdit);
  d->MarginTopEdit->Text = AnsiString("2");
  Click(d->MarginBottomEdit);
  EXPECT_EQ(d->mPrefs.print_margin_top, 5080);
  d->MarginBottomEdit->Text = AnsiString("x");
  // The handler is called by hand with the active control already set, as it looks there to see
  // where the focus is going.
  TComponent::SetActiveControl(d->CancelBtn);
  d->MarginBottomEditExit(d->MarginBottomEdit);
  EXPECT_TRUE(mAlerts->empty());
  // The same bad text is reported once the focus goes to another edit instead of Cancel.
  TComponent::SetActiveControl(d->MarginTopEdit);
  d->MarginBottomEditExit(d->MarginBottomEdit);
  EXPECT_EQ(mAlerts->size(), 1u);
}

TEST_F(PrintingSheetTest, TheSwitchesStoreTheirStatesAndFactoryDefaultsResetOnlyThisSheet) {
  TAPLPreferencesForm* d = mDialog;
  TCheckBox* const boxes[] = {d->PrintSyntaxColourCheckBox, d->PrintLineNumbersCheckBox, d->PrintWrapCheckBox,
                              d->PrintHeaderCheckBox, d->PrintFooterCheckBox};
  // Paired by index with boxes, so both arrays must keep the same order.
  bool kova::kova_settings::*const fields[] = {
      &kova::kova_settings::print_syntax_color, &kova::kova_settings::print_line_numbers,
      &kova::kova_settings::print_wrap_lines, &kova::kova_settings::print_header,
      &kova::kova_settings::print_footer};
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(boxes[i]->Checked) << i;
    Click(boxes[i]);
    EXPECT_FALSE(d->mPrefs.*fields[i]) << i;
    // The switches not yet clicked must still be on, which shows that a click changes no later
    // field.
    for (int j = i + 1; j < 5; ++j) EXPECT_TRUE(d->mPrefs.*fields[j]) << j;
  }
  Click(d->MillimetresRadioButton);
  // A colour from outside this sheet, set to a marker value that must outlast the reset.
  d->mPrefs.syntax_string_color = 0x00010101;
  Click(d->FactoryDefaultsButton);
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(d->mPrefs.*fields[i]) << i;
    EXPECT_TRUE(boxes[i]->Checked) << i;
  }
  EXPECT_FALSE(d->mPrefs.print_units_metric);
  EXPECT_TRUE(d->InchesRadioButton->Checked);
  // The left margin started at 1000 and became 990 with the click on millimetres, so 2540 can only
  // come from the defaults.
  EXPECT_EQ(d->mPrefs.print_margin_left, 2540);
  EXPECT_EQ(Shown(d->MarginLeftEdit), "1.00");
  EXPECT_EQ(d->mPrefs.syntax_string_color, 0x00010101);
}

}  // namespace
