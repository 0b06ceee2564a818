// The Display sheet: the APL text size, how the session's print width is chosen, the
// longest session kept and the five session colours, with a sample of session text and
// one of the APL font. Also the colour preferences both colour sheets share: the buttons,
// the placing of the colour picker and the recolouring of the samples.
#include "ide/tools/display_sheet.h"

#include <cstring>
#include <string>

#include "ide/shell/app.h"
#include "ide/tools/preferences_dialog.h"
#include "widgets/controls/application.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/combo_box.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/page_control.h"
#include "widgets/controls/panels.h"
#include "widgets/controls/printer.h"
#include "widgets/controls/screen.h"
#include "widgets/text/rich_edit_layer.h"

using kova::kova_settings;

// The order matters: BindDisplaySheet adds the sizes to the combo box in this order, and
// FontSizeComboBoxChange uses the item index to look them up here, so item 2 is 14.
const int kFontSizes[kFontSizeCount] = {10, 12, 14, 16, 20};

const ColourPref kSessionBackgroundPref = {&kova_settings::session_background_color, ColourPrefKind::SessionBackground,
                                           -1, "SessionBackgroundColourButton", "SessionBackgroundColourLabel"};
// Templates that BindDisplaySheet copies into the form, where InitColourPref fills in the button
// and label. The code ties an element to the sample runs that show its colour.
const ColourPref kSessionElementPrefs[kSessionElementCount] = {
    {&kova_settings::session_user_input_color, ColourPrefKind::SessionElement, kSessionUserInput,
     "SessionUserInputColourButton", "SessionUserInputColourLabel"},
    {&kova_settings::session_apl_output_color, ColourPrefKind::SessionElement, kSessionAPLOutput,
     "SessionAPLOutputColourButton", "SessionAPLOutputColourLabel"},
    {&kova_settings::session_error_message_color, ColourPrefKind::SessionElement, kSessionErrorMessage,
     "SessionErrorMessageColourButton", "SessionErrorMessageColourLabel"},
    {&kova_settings::session_system_message_color, ColourPrefKind::SessionElement, kSessionSystemMessage,
     "SessionSystemMessageColourButton", "SessionSystemMessageColourLabel"},
};

// The text alone is given here; FillSample works out each run's start and length in the form's
// copy. Two runs share the user input code, so one colour change must reach both.
const SampleRun kSessionSampleText[kSessionSampleRunCount] = {
    {"      )FNS\r\n", kSessionUserInput},
    {"DISPLAY RUNTESTS        STATS\r\n", kSessionAPLOutput},
    {"      RUNTEST\r\n", kSessionUserInput},
    {"VALUE ERROR\r\n      RUNTEST\r\n      ^\r\n", kSessionErrorMessage},
    {"=== Session saved: Macintosh_HD:sample.sess  2001-08-23 17.04.28 ===", kSessionSystemMessage},
};

namespace {

constexpr int kPrintWidthMin = 40, kPrintWidthMax = 390;
constexpr unsigned long kSessionLengthMin = 2000, kSessionLengthMax = 10000000;
// The picker's room on the screen and its distance from the dialog's corner.
constexpr int kPickerOffset = 50, kPickerHeight = 288, kPickerWidth = 533;
constexpr const char* kAPLFontName = "KOVA Mac";

// The characters a run takes in the view: a CR LF pair is one line end.
int32_t RunLength(const char* text) {
  // Counts characters as the view does, so that run positions match it: "      )FNS\r\n" has 10
  // characters and one line end, giving 11. Looking at c[1] stays inside the string, as it is at
  // worst the terminating null.
  int32_t n = 0;
  for (const char* c = text; *c; ++c) {
    if (*c == '\r' && c[1] == '\n') ++c;
    ++n;
  }
  return n;
}

}  // namespace

// Finds the run holding a character position, or -1. A run covers start to start + length - 1:
// with a first run of 11 characters, position 10 is its line end and 11 belongs to the next. The
// runs must be in ascending order of start, because the search gives up at the first one that
// begins beyond the position.
int FindSampleRun(const SampleRun* runs, int count, int position) {
  if (position < 0) return -1;
  for (int i = 0; i < count; ++i) {
    if (runs[i].start > position) return -1;
    if (position <= runs[i].start + runs[i].length - 1) return i;
  }
  return -1;
}

// Puts the picker 50 pixels right of and below the dialog's corner, then adjusts each axis by
// itself. On a 1024 by 600 screen, a dialog at left 100, top 300 gives left 150, since 150 + 533
// fits, but top 312, since 350 + 288 passes the bottom. A dialog at left -30 would give 20, which
// is raised to 50.
void PlaceColourPicker(int dialogLeft, int dialogTop, int screenWidth, int screenHeight, int& left, int& top) {
  const int16_t t = int16_t(dialogTop + kPickerOffset);
  if (t <= kPickerOffset - 1) top = kPickerOffset;
  else if (t + kPickerHeight >= screenHeight) top = screenHeight - kPickerHeight;
  else top = t;
  const int16_t l = int16_t(dialogLeft + kPickerOffset);
  if (l <= kPickerOffset - 1) left = kPickerOffset;
  else if (l + kPickerWidth >= screenWidth) left = screenWidth - kPickerWidth;
  else left = l;
}

// Either argument may be null and is then skipped. Without a font from the main form, the fallback
// sets just the font name and leaves the size as it was.
void TAPLPreferencesForm::ApplyAPLTextFont(TLabel* label, VRichEdit* view) {
  TFont* font = MainForm ? MainForm->GetAPLTextFont() : nullptr;
  if (font) {
    if (label) label->Font = *font;
    if (view) view->Font = *font;
    return;
  }
  if (label) label->Font->Name = AnsiString(kAPLFontName);
  if (view) view->Font->Name = AnsiString(kAPLFontName);
}

// Rebuilds the view from the runs and records where each one landed. RecolourSessionRuns and
// FindSampleRun depend on these positions, so the text must not change afterwards without another
// fill.
void TAPLPreferencesForm::FillSample(VRichEdit* view, SampleRun* runs, int count) {
  view->SetAttribute(textAttr_Selectable, false);
  view->Clear();
  view->SelectAll();
  ApplyAPLTextFont(nullptr, view);
  int32_t start = 0;
  for (int i = 0; i < count; ++i) {
    runs[i].start = start;
    runs[i].length = RunLength(runs[i].text);
    // The empty selection at the running start makes each insertion an append after the previous
    // run.
    view->SetSelectionRange(start, start);
    view->InsertText(const_cast<char*>(runs[i].text), int(std::strlen(runs[i].text)), 0);
    start += runs[i].length;
  }
  view->SetSelectionRange(0, 0);
}

// Ties a preference to its button and optional label by component name. A named component that is
// missing or of the wrong type throws, so later code can use the button without a null test. A
// null label name is allowed and leaves the picker's prompt empty.
void TAPLPreferencesForm::InitColourPref(ColourPref* pref) {
  pref->button = dynamic_cast<VColourButton*>(FindComponent(pref->buttonName));
  if (pref->button == nullptr)
    throw LException(err_NilPointer, std::string("colour button ") + pref->buttonName + " is missing");
  // The button carries the address of its preference, which ColourButtonClick casts back. The
  // preference must therefore stay at this address as long as the button can be clicked, which is
  // why the form passes its own members and not temporaries.
  pref->button->Tag = reinterpret_cast<intptr_t>(pref);
  pref->button->OnClick = TNotifyEvent(this, &TAPLPreferencesForm::ColourButtonClick);
  pref->label = nullptr;
  if (pref->labelName) {
    pref->label = dynamic_cast<TLabel*>(FindComponent(pref->labelName));
    if (pref->label == nullptr)
      throw LException(err_NilPointer, std::string("colour label ") + pref->labelName + " is missing");
  }
}

// Fills the size list, connects the handlers and builds the session sample. It puts no preference
// values in the controls; RefreshDisplaySheet does that and needs the buttons and run positions
// set up here.
void TAPLPreferencesForm::BindDisplaySheet() {
  FontSizeComboBox->Clear();
  for (int size : kFontSizes) FontSizeComboBox->Items.Add(AnsiString(std::to_string(size).c_str()));
  // The font sample fits its text at every size, so that it can be centred in its panel.
  FontSampleLabel->WordWrap = false;
  FontSampleLabel->AutoSize = true;
  ApplyAPLTextFont(FontSampleLabel, nullptr);
  FontSizeComboBox->OnChange = TNotifyEvent(this, &TAPLPreferencesForm::FontSizeComboBoxChange);
  RestoreSessionOnStartCheckBox->OnClick =
      TNotifyEvent(this, &TAPLPreferencesForm::RestoreSessionOnStartCheckBoxClick);
  FixedPrintWidthRadioButton->OnClick = TNotifyEvent(this, &TAPLPreferencesForm::PrintWidthRadioButtonClick);
  WindowPrintWidthRadioButton->OnClick = TNotifyEvent(this, &TAPLPreferencesForm::PrintWidthRadioButtonClick);
  FixedPrintWidthEdit->OnExit = TNotifyEvent(this, &TAPLPreferencesForm::FixedPrintWidthEditExit);
  MaxSessionLengthEdit->OnExit = TNotifyEvent(this, &TAPLPreferencesForm::MaxSessionLengthEditExit);

  // The copy must come before InitColourPref, as copying the template afterwards would overwrite
  // the button and label just found.
  mSessionBackground = kSessionBackgroundPref;
  InitColourPref(&mSessionBackground);
  for (int i = 0; i < kSessionElementCount; ++i) {
    mSessionElements[i] = kSessionElementPrefs[i];
    InitColourPref(&mSessionElements[i]);
  }
  for (int i = 0; i < kSessionSampleRunCount; ++i) mSessionSample[i] = kSessionSampleText[i];
  FillSample(SessionSampleRichEdit, mSessionSample, kSessionSampleRunCount);
  SessionSampleRichEdit->OnMouseDown = TMouseEvent(this, &TAPLPreferencesForm::SessionSampleRichEditMouseDown);
}

// Must run again after each size change, because the label resizes with its text. A panel 200 wide
// and a label 81 wide give 100 - 40 = 60 for the left edge.
void TAPLPreferencesForm::CentreFontSample() {
  FontSampleLabel->Left = int32_t(FontSamplePanel->Width) / 2 - int32_t(FontSampleLabel->Width) / 2;
  FontSampleLabel->Top = int32_t(FontSamplePanel->Height) / 2 - int32_t(FontSampleLabel->Height) / 2;
}

// Shows the values of mPrefs in the sheet's controls and samples, overwriting whatever the
// controls held.
void TAPLPreferencesForm::RefreshDisplaySheet() {
  const kova_settings& p = mPrefs;
  // Selecting the item is no choice of the user's: the change handler stays out of it.
  mShowingFontSize = true;
  // A size that isn't in the table leaves the combo box's selection alone, though both samples
  // below still take that size.
  for (int i = 0; i < kFontSizeCount; ++i)
    if (kFontSizes[i] == p.text_font_size) FontSizeComboBox->ItemIndex = i;
  mShowingFontSize = false;
  FontSampleLabel->Font->Size = p.text_font_size;
  CentreFontSample();
  RestoreSessionOnStartCheckBox->Checked = p.restore_session;
  FixedPrintWidthRadioButton->Checked = p.fixed_print_width;
  WindowPrintWidthRadioButton->Checked = !p.fixed_print_width;
  FixedPrintWidthEdit->Text = AnsiString(p.quad_pw);
  FixedPrintWidthEdit->Enabled = p.fixed_print_width;
  MaxSessionLengthEdit->Text = AnsiString(std::to_string(uint32_t(p.session_length)).c_str());

  mSessionBackground.button->Color = TColor(uint32_t(p.session_background_color));
  RGBColor background = ConvertToMacColour(TColor(uint32_t(p.session_background_color)));
  SessionSampleRichEdit->SetBackgroundColour(background);
  // Reads the size back from the font sample, so the label's size must be set first.
  SessionSampleRichEdit->Font->Size = int(FontSampleLabel->Font->Size);
  SessionSampleRichEdit->SelLength = 0;
  for (ColourPref& element : mSessionElements) {
    RecolourSessionRuns(element);
    element.button->Color = TColor(uint32_t(p.*element.setting));
  }
}

// Recolours each run that carries the element's code, which for user input means two separate
// runs. The colour comes from mPrefs, so a new choice must be stored there before this is called.
void TAPLPreferencesForm::RecolourSessionRuns(ColourPref const& element) {
  for (SampleRun const& run : mSessionSample)
    if (run.code == element.code)
      SessionSampleRichEdit->SetTextColour(run.start, run.length, uint32_t(mPrefs.*element.setting));
}

// Resets this sheet's settings in mPrefs and leaves the others there untouched, then redraws the
// controls from the result.
void TAPLPreferencesForm::DefaultDisplaySheet() {
  const kova_settings& d = kova::default_settings();
  kova_settings& p = mPrefs;
  p.text_font_size = d.text_font_size;
  p.restore_session = d.restore_session;
  p.fixed_print_width = d.fixed_print_width;
  p.quad_pw = d.quad_pw;
  p.session_length = d.session_length;
  p.*kSessionBackgroundPref.setting = d.*kSessionBackgroundPref.setting;
  for (ColourPref const& element : kSessionElementPrefs) p.*element.setting = d.*element.setting;
  RefreshDisplaySheet();
}

void TAPLPreferencesForm::FontSizeComboBoxChange(TObject*) {
  // RefreshDisplaySheet raises this flag while it selects the item, so that showing a value isn't
  // taken for a new choice.
  if (mShowingFontSize) return;
  const int item = FontSizeComboBox->ItemIndex;
  // An index of -1, for no selection, would otherwise read outside the table.
  if (item < 0 || item >= kFontSizeCount) return;
  mPrefs.text_font_size = kFontSizes[item];
  FontSampleLabel->Font->Size = mPrefs.text_font_size;
  CentreFontSample();
  SessionSampleRichEdit->Font->Size = int(FontSampleLabel->Font->Size);
  // The syntax sample belongs to the same form and follows the size too, so the two samples agree.
  SyntaxSampleRichEdit->Font->Size = int(FontSampleLabel->Font->Size);
  PageControl->ActivePage = DisplaySheet;
}

void TAPLPreferencesForm::RestoreSessionOnStartCheckBoxClick(TObject*) {
  mPrefs.restore_session = RestoreSessionOnStartCheckBox->Checked;
}

// Serves both radio buttons. It looks at the state of the fixed-width button and not at the
// sender, so a click on either gives the same answer.
void TAPLPreferencesForm::PrintWidthRadioButtonClick(TObject*) {
  mPrefs.fixed_print_width = FixedPrintWidthRadioButton->Checked;
  FixedPrintWidthEdit->Enabled = mPrefs.fixed_print_width;
}

// Accepts 40 to 390. The preference is written just when ReadInteger succeeds, so a refused entry
// leaves the previous width in mPrefs and returns false to the caller.
bool TAPLPreferencesForm::ReadPrintWidthEdit() {
  unsigned long value = uint32_t(mPrefs.quad_pw);
  if (!ReadInteger(&value, FixedPrintWidthEdit, true, kPrintWidthMin, true, kPrintWidthMax)) return false;
  mPrefs.quad_pw = int32_t(value);
  return true;
}

void TAPLPreferencesForm::FixedPrintWidthEditExit(TObject*) {
  // When the focus has moved to Cancel the entry is about to be dropped, so it isn't checked and
  // can't hold the user up.
  if (TComponent::GetActiveControl() == static_cast<TComponent*>(CancelBtn)) return;
  ReadPrintWidthEdit();
}

// Works like ReadPrintWidthEdit, with 2000 to 10000000 as the range; the upper limit fits easily
// in the signed 32-bit setting.
bool TAPLPreferencesForm::ReadMaxSessionLengthEdit() {
  unsigned long value = uint32_t(mPrefs.session_length);
  if (!ReadInteger(&value, MaxSessionLengthEdit, true, kSessionLengthMin, true, kSessionLengthMax)) return false;
  mPrefs.session_length = int32_t(value);
  return true;
}

void TAPLPreferencesForm::MaxSessionLengthEditExit(TObject*) {
  if (TComponent::GetActiveControl() == static_cast<TComponent*>(CancelBtn)) return;
  ReadMaxSessionLengthEdit();
}

// One handler for every button set up by InitColourPref; the sender's tag tells which preference
// to change. A sender that isn't a component, or a tag of zero, is ignored.
void TAPLPreferencesForm::ColourButtonClick(TObject* sender) {
  auto* component = dynamic_cast<TComponent*>(sender);
  if (component == nullptr) return;
  auto* pref = reinterpret_cast<ColourPref*>(intptr_t(component->Tag));
  if (pref != nullptr) ChangeColourPref(pref);
}

// Lets the user pick a colour, stores it in mPrefs and updates the button and the affected sample.
// It is reached from a colour button or from a click on the session sample. The picker opens with
// the current colour, and cancelling it leaves everything unchanged.
void TAPLPreferencesForm::ChangeColourPref(ColourPref* pref) {
  TColorDialog picker;
  picker.Color = TColor(uint32_t(mPrefs.*pref->setting));
  const int screenHeight = Screen != nullptr ? Screen->GetProperty_ScreenHeight() : 0;
  const int screenWidth = Screen != nullptr ? Screen->GetProperty_ScreenWidth() : 0;
  int left = 0, top = 0;
  PlaceColourPicker(int32_t(Left), int32_t(Top), screenWidth, screenHeight, left, top);
  picker.Placed = true;
  picker.PlaceLeft = left;
  picker.PlaceTop = top;
  picker.Prompt = pref->label ? pref->label->GetDescriptor() : std::string();
  if (!picker.Execute()) return;

  const uint32_t colour = uint32_t(picker.Color);
  // Stored before the switch, because the recolouring below reads the colour from mPrefs and would
  // otherwise paint the old one.
  mPrefs.*pref->setting = int32_t(colour);
  pref->button->Color = TColor(colour);
  switch (pref->kind) {
    case ColourPrefKind::SessionBackground: {
      RGBColor background = ConvertToMacColour(TColor(colour));
      SessionSampleRichEdit->SetBackgroundColour(background);
      break;
    }
    case ColourPrefKind::SessionElement:
      RecolourSessionRuns(*pref);
      break;
    case ColourPrefKind::SyntaxBackground: {
      RGBColor background = ConvertToMacColour(TColor(colour));
      SyntaxSampleRichEdit->SetBackgroundColour(background);
      break;
    }
    case ColourPrefKind::SyntaxElement:
      // With syntax colouring off, the whole sample is drawn in the unknown-element colour. A new
      // colour for another element is then stored and shown on its button, but the sample doesn't
      // change.
      if (!mPrefs.syntax_color_on)
        SyntaxSampleRichEdit->SetTextColour(0, SyntaxSampleRichEdit->GetTextLen(),
                                            uint32_t(mPrefs.syntax_unknown_color));
      else
        RecolourSyntaxRuns(pref->code, colour);
      break;
  }
}

// Turns a click on the sample into a colour change: point to character, character to run, run to
// the element with the same code. A click at position 11, just after the first run, opens the
// picker for the APL output colour. A point outside the runs does nothing.
void TAPLPreferencesForm::SessionSampleRichEditMouseDown(TObject*, TMouseButton, TShiftState, int x, int y) {
  const int position = SessionSampleRichEdit->CharFromPoint(x, y);
  const int run = FindSampleRun(mSessionSample, kSessionSampleRunCount, position);
  if (run < 0) return;
  for (ColourPref& element : mSessionElements)
    if (element.code == mSessionSample[run].code) {
      ChangeColourPref(&element);
      return;
    }
}
