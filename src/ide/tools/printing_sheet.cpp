// The Printing sheet: the page margins, kept in hundredths of a millimetre and shown and
// typed in inches or millimetres, and the switches of printed listings.
#include <cstdio>
#include <string>

#include "ide/tools/preferences_dialog.h"
#include "widgets/controls/application.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/form_button.h"

using kova::kova_settings;

namespace {

constexpr double kMillimetresPerInch = 25.4;
constexpr double kUnitsPerMillimetre = 100;
// Compared with the number after it has been converted, so the limit is the same in both units:
// 39.37 typed as inches gives 99999.8 and passes, 39.38 gives 100025.2 and does not.
constexpr double kMaxMargin = 100000;  // 1000 mm
constexpr int kErrorBoxStyle = 65;     // OK, stop icon

}  // namespace

void TAPLPreferencesForm::BindPrintingSheet() {
  PrintSyntaxColourCheckBox->OnClick = TNotifyEvent(this, &TAPLPreferencesForm::PrintSyntaxColourCheckBoxClick);
  PrintLineNumbersCheckBox->OnClick = TNotifyEvent(this, &TAPLPreferencesForm::PrintLineNumbersCheckBoxClick);
  PrintWrapCheckBox->OnClick = TNotifyEvent(this, &TAPLPreferencesForm::PrintWrapCheckBoxClick);
  PrintHeaderCheckBox->OnClick = TNotifyEvent(this, &TAPLPreferencesForm::PrintHeaderCheckBoxClick);
  PrintFooterCheckBox->OnClick = TNotifyEvent(this, &TAPLPreferencesForm::PrintFooterCheckBoxClick);
  // Both radio buttons share one handler, which reads the new unit from MillimetresRadioButton
  // whichever of the two was clicked.
  InchesRadioButton->OnClick = TNotifyEvent(this, &TAPLPreferencesForm::MarginUnitsRadioButtonClick);
  MillimetresRadioButton->OnClick = TNotifyEvent(this, &TAPLPreferencesForm::MarginUnitsRadioButtonClick);
  MarginTopEdit->OnExit = TNotifyEvent(this, &TAPLPreferencesForm::MarginTopEditExit);
  MarginLeftEdit->OnExit = TNotifyEvent(this, &TAPLPreferencesForm::MarginLeftEditExit);
  MarginRightEdit->OnExit = TNotifyEvent(this, &TAPLPreferencesForm::MarginRightEditExit);
  MarginBottomEdit->OnExit = TNotifyEvent(this, &TAPLPreferencesForm::MarginBottomEditExit);
}

// Turns stored units into text in the current unit, with two decimals. A stored 2540 reads "25.40"
// in millimetres and "1.00" in inches; ReadMargin does the reverse.
AnsiString TAPLPreferencesForm::MarginText(unsigned long value) {
  double shown = double(value) / kUnitsPerMillimetre;
  if (!mPrefs.print_units_metric) shown /= kMillimetresPerInch;
  char text[64];
  std::snprintf(text, sizeof text, "%.2lf", shown);
  return AnsiString(text);
}

// Parses the edit in the current unit and writes *value only when the text is valid. Otherwise it
// puts the user back in the edit with its text selected, shows the message and returns false,
// leaving *value as it was.
bool TAPLPreferencesForm::ReadMargin(unsigned long* value, TEdit* edit) {
  const std::string text = edit->Text.c_str();
  double number = 0;
  char rest[2];
  // The %1s catches anything but white space after the number, so exactly one conversion means a
  // clean number: "1.25" gives 1, "1.25x" gives 2, "abc" gives 0 and an empty text gives EOF.
  bool valid = std::sscanf(text.c_str(), "%lf%1s", &number, rest) == 1;
  if (valid) {
    if (!mPrefs.print_units_metric) number *= kMillimetresPerInch;
    number *= kUnitsPerMillimetre;
    // The range is tested while the number is still a double, because converting a negative or too
    // large double to an unsigned integer is undefined. A NaN fails both comparisons and is
    // refused too. The conversion drops the fraction: 0.39 inches is 990.6 units and is stored as
    // 990.
    valid = number >= 0 && number <= kMaxMargin;
  }
  if (valid) {
    *value = static_cast<unsigned long>(number);
    return true;
  }
  edit->Visible = true;
  if (IsOnDuty()) {
    TComponent::SetActiveControl(edit);
    LCommander::SwitchTarget(edit);
  } else {
    edit->SetFocus();
  }
  edit->SelectAll();
  TApplication::MessageBox("Please enter a valid margin, e.g. 1.25, 10 etc.", "KOVA Error", kErrorBoxStyle);
  return false;
}

// The member pointer picks which margin to fill, so the four edits share one path. A failed read
// leaves the stored margin alone, and the cast to int32_t fits because ReadMargin accepts nothing
// above kMaxMargin.
bool TAPLPreferencesForm::ReadMarginInto(int32_t kova_settings::*margin, TEdit* edit) {
  unsigned long value = 0;
  if (!ReadMargin(&value, edit)) return false;
  mPrefs.*margin = int32_t(value);
  return true;
}

bool TAPLPreferencesForm::ReadMarginLeftEdit() { return ReadMarginInto(&kova_settings::print_margin_left, MarginLeftEdit); }
bool TAPLPreferencesForm::ReadMarginRightEdit() {
  return ReadMarginInto(&kova_settings::print_margin_right, MarginRightEdit);
}
bool TAPLPreferencesForm::ReadMarginTopEdit() { return ReadMarginInto(&kova_settings::print_margin_top, MarginTopEdit); }
bool TAPLPreferencesForm::ReadMarginBottomEdit() {
  return ReadMarginInto(&kova_settings::print_margin_bottom, MarginBottomEdit);
}

// A margin is checked when its edit loses the focus, except when the focus went to Cancel: a bad
// text must not raise the message box while the user is leaving the dialog. The result can be
// ignored, since a failed read stores nothing.
void TAPLPreferencesForm::MarginLeftEditExit(TObject*) {
  if (TComponent::GetActiveControl() != static_cast<TComponent*>(CancelBtn)) ReadMarginLeftEdit();
}
void TAPLPreferencesForm::MarginRightEditExit(TObject*) {
  if (TComponent::GetActiveControl() != static_cast<TComponent*>(CancelBtn)) ReadMarginRightEdit();
}
void TAPLPreferencesForm::MarginTopEditExit(TObject*) {
  if (TComponent::GetActiveControl() != static_cast<TComponent*>(CancelBtn)) ReadMarginTopEdit();
}
void TAPLPreferencesForm::MarginBottomEditExit(TObject*) {
  if (TComponent::GetActiveControl() != static_cast<TComponent*>(CancelBtn)) ReadMarginBottomEdit();
}

void TAPLPreferencesForm::MarginUnitsRadioButtonClick(TObject*) {
  const bool metric = MillimetresRadioButton->Checked;
  // Nothing is read or rewritten when the unit is already the one in mPrefs, so a click event that
  // arrives once buttons and settings agree has no effect.
  if (mPrefs.print_units_metric == metric) return;
  // Each edit is read in the unit it was typed in; a bad one keeps its stored margin.
  ReadMarginLeftEdit();
  ReadMarginRightEdit();
  ReadMarginTopEdit();
  ReadMarginBottomEdit();
  // The unit may change only after the four reads, because ReadMargin converts by it. "1.00" typed
  // as inches is stored as 2540 and then shown as "25.40"; with the unit switched first it would
  // be stored as 100.
  mPrefs.print_units_metric = metric;
  // Rewrites all four edits from the stored margins, which also replaces a text that could not be
  // read.
  RefreshPrintingSheet();
}

void TAPLPreferencesForm::PrintSyntaxColourCheckBoxClick(TObject*) {
  mPrefs.print_syntax_color = PrintSyntaxColourCheckBox->Checked;
}
void TAPLPreferencesForm::PrintLineNumbersCheckBoxClick(TObject*) {
  mPrefs.print_line_numbers = PrintLineNumbersCheckBox->Checked;
}
void TAPLPreferencesForm::PrintWrapCheckBoxClick(TObject*) { mPrefs.print_wrap_lines = PrintWrapCheckBox->Checked; }
void TAPLPreferencesForm::PrintHeaderCheckBoxClick(TObject*) { mPrefs.print_header = PrintHeaderCheckBox->Checked; }
void TAPLPreferencesForm::PrintFooterCheckBoxClick(TObject*) { mPrefs.print_footer = PrintFooterCheckBox->Checked; }

// Copies mPrefs to the controls, the opposite way to the click and exit handlers. Text typed in a
// margin edit but not yet read is overwritten.
void TAPLPreferencesForm::RefreshPrintingSheet() {
  const kova_settings& p = mPrefs;
  MillimetresRadioButton->Checked = p.print_units_metric;
  InchesRadioButton->Checked = !p.print_units_metric;
  MarginLeftEdit->Text = MarginText(uint32_t(p.print_margin_left));
  MarginRightEdit->Text = MarginText(uint32_t(p.print_margin_right));
  MarginTopEdit->Text = MarginText(uint32_t(p.print_margin_top));
  MarginBottomEdit->Text = MarginText(uint32_t(p.print_margin_bottom));
  PrintSyntaxColourCheckBox->Checked = p.print_syntax_color;
  PrintLineNumbersCheckBox->Checked = p.print_line_numbers;
  PrintWrapCheckBox->Checked = p.print_wrap_lines;
  PrintHeaderCheckBox->Checked = p.print_header;
  PrintFooterCheckBox->Checked = p.print_footer;
}

// Resets just the settings this sheet shows and leaves the rest of mPrefs alone. The refresh comes
// last because the margin texts depend on the unit as well as on the margins.
void TAPLPreferencesForm::DefaultPrintingSheet() {
  const kova_settings& d = kova::default_settings();
  kova_settings& p = mPrefs;
  p.print_units_metric = d.print_units_metric;
  p.print_margin_left = d.print_margin_left;
  p.print_margin_right = d.print_margin_right;
  p.print_margin_top = d.print_margin_top;
  p.print_margin_bottom = d.print_margin_bottom;
  p.print_syntax_color = d.print_syntax_color;
  p.print_line_numbers = d.print_line_numbers;
  p.print_wrap_lines = d.print_wrap_lines;
  p.print_header = d.print_header;
  p.print_footer = d.print_footer;
  RefreshPrintingSheet();
}
