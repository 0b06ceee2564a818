// The Syntax colouring sheet: colouring of function text on or off, the background, the
// default foreground and one colour per syntactic element, shown on a sample function
// whose runs are tagged with their elements. A click on a run edits its element's colour;
// with colouring off every click edits the default foreground.
#include "ide/shell/apl_lexer.h"
#include "ide/tools/display_sheet.h"
#include "ide/tools/preferences_dialog.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/panels.h"
#include "widgets/text/rich_edit_layer.h"

using kova::kova_settings;
namespace sc = kova::syntax_code;

// Each row ties a settings member to the code its runs carry in the sample and to the names of its
// button and label. White space has no row, so its runs are neither recoloured nor open to editing
// by a click. A new element needs a row and a matching kSyntaxElementCount: with too few rows the
// remaining entries would have no settings member, which the refresh and the defaults go through.
const ColourPref kSyntaxElementPrefs[kSyntaxElementCount] = {
    {&kova_settings::syntax_primitive_color, ColourPrefKind::SyntaxElement, sc::primitive,
     "SyntaxPrimitiveColourButton", "SyntaxPrimitiveColourLabel"},
    {&kova_settings::syntax_flow_color, ColourPrefKind::SyntaxElement, sc::flow, "SyntaxFlowColourButton",
     "SyntaxFlowColourLabel"},
    {&kova_settings::syntax_quadname_color, ColourPrefKind::SyntaxElement, sc::quad_name,
     "SyntaxQuadNameColourButton", "SyntaxQuadNameColourLabel"},
    {&kova_settings::syntax_function_color, ColourPrefKind::SyntaxElement, sc::function,
     "SyntaxFunctionColourButton", "SyntaxFunctionColourLabel"},
    {&kova_settings::syntax_globalvar_color, ColourPrefKind::SyntaxElement, sc::global_var,
     "SyntaxGlobalVarColourButton", "SyntaxGlobalVarColourLabel"},
    {&kova_settings::syntax_localvar_color, ColourPrefKind::SyntaxElement, sc::local_var,
     "SyntaxLocalVarColourButton", "SyntaxLocalVarColourLabel"},
    {&kova_settings::syntax_label_color, ColourPrefKind::SyntaxElement, sc::label, "SyntaxLabelColourButton",
     "SyntaxLabelColourLabel"},
    {&kova_settings::syntax_argument_color, ColourPrefKind::SyntaxElement, sc::argument,
     "SyntaxArgumentColourButton", "SyntaxArgumentColourLabel"},
    {&kova_settings::syntax_result_color, ColourPrefKind::SyntaxElement, sc::result, "SyntaxResultColourButton",
     "SyntaxResultColourLabel"},
    {&kova_settings::syntax_undefined_color, ColourPrefKind::SyntaxElement, sc::undefined,
     "SyntaxUndefinedColourButton", "SyntaxUndefinedColourLabel"},
    {&kova_settings::syntax_string_color, ColourPrefKind::SyntaxElement, sc::string, "SyntaxStringColourButton",
     "SyntaxStringColourLabel"},
    {&kova_settings::syntax_numeric_color, ColourPrefKind::SyntaxElement, sc::numeric,
     "SyntaxNumericColourButton", "SyntaxNumericColourLabel"},
    {&kova_settings::syntax_comment_color, ColourPrefKind::SyntaxElement, sc::comment,
     "SyntaxCommentColourButton", "SyntaxCommentColourLabel"},
    {&kova_settings::syntax_diamond_color, ColourPrefKind::SyntaxElement, sc::diamond,
     "SyntaxDiamondColourButton", "SyntaxDiamondColourLabel"},
    {&kova_settings::syntax_property_color, ColourPrefKind::SyntaxElement, sc::property,
     "SyntaxPropertyColourButton", "SyntaxPropertyColourLabel"},
    {&kova_settings::syntax_method_color, ColourPrefKind::SyntaxElement, sc::method, "SyntaxMethodColourButton",
     "SyntaxMethodColourLabel"},
    {&kova_settings::syntax_class_color, ColourPrefKind::SyntaxElement, sc::class_name,
     "SyntaxClassColourButton", "SyntaxClassColourLabel"},
};

// The default foreground has no element of its own (code 0 is on no run).
const ColourPref kSyntaxForegroundPref = {&kova_settings::syntax_unknown_color, ColourPrefKind::SyntaxElement,
                                          sc::none, "SyntaxForegroundColourButton", nullptr};
// The background belongs to no run, so it has -1 in place of an element code. Like the foreground
// it is kept out of the element table, and the loops over the elements do not touch it.
const ColourPref kSyntaxBackgroundPref = {&kova_settings::syntax_background_color,
                                          ColourPrefKind::SyntaxBackground, -1, "SyntaxBackgroundColourButton",
                                          nullptr};

// The sample function, in the display font: ← D3, → D5, ⍝ B9, ⎕ C9, ≠ AD, ↑ A0, ⍴ DD,
// ⋄ D7, ∆ C6. Line ends are lone carriage returns.
const SampleRun kSyntaxSampleText[kSyntaxSampleRunCount] = {
    // W←LA Recalculate RA;C;F;N;⎕CT;⎕IO
    {"W", sc::result}, {"\xD3", sc::primitive}, {"LA", sc::argument}, {" ", sc::white_space},
    {"Recalculate", sc::method}, {" ", sc::white_space}, {"RA", sc::argument}, {";", sc::primitive},
    {"C", sc::local_var}, {";", sc::primitive}, {"F", sc::local_var}, {";", sc::primitive},
    {"N", sc::local_var}, {";", sc::primitive}, {"\xC9" "CT", sc::local_var}, {";", sc::primitive},
    {"\xC9" "IO", sc::local_var}, {"\r", sc::white_space},
    // ⍝ Method to re-evaluate model
    {"\xB9 Method to re-evaluate model", sc::comment}, {"\r", sc::white_space},
    // ⎕ES(0≠↑⍴RA)/5 4 ⍝ DOMAIN ERROR if not numeric
    {"\xC9" "ES", sc::quad_name}, {"(", sc::primitive}, {"0", sc::numeric}, {"\xAD\xA0", sc::primitive},
    {"0", sc::numeric}, {"\xDD", sc::primitive}, {"RA", sc::argument}, {")/", sc::primitive},
    {"5", sc::numeric}, {" ", sc::white_space}, {"4", sc::numeric}, {" ", sc::white_space},
    {"\xB9 DOMAIN ERROR if not numeric", sc::comment}, {"\r", sc::white_space},
    // →(0=⎕NC 'LA')/LBL ⋄ LA←⎕NEW ModelState
    {"\xD5", sc::flow}, {"(", sc::primitive}, {"0", sc::numeric}, {"=", sc::primitive},
    {"\xC9" "NC", sc::quad_name}, {" ", sc::white_space}, {"'LA'", sc::string}, {")/", sc::primitive},
    {"LBL", sc::label}, {" ", sc::white_space}, {"\xD7", sc::diamond}, {" ", sc::white_space},
    {"LA", sc::argument}, {"\xD3", sc::primitive}, {"\xC9" "NEW", sc::quad_name}, {" ", sc::white_space},
    {"ModelState", sc::class_name}, {"\r", sc::white_space},
    // LBL:DeltaProperty←InitialDelta DEFAULT∆PRECISION
    {"LBL:", sc::label}, {"DeltaProperty", sc::property}, {"\xD3", sc::primitive},
    {"InitialDelta", sc::function}, {" ", sc::white_space}, {"DEFAULT\xC6PRECISION", sc::global_var},
    {"\r", sc::white_space},
    // :For C :In CTLVEC
    {":For", sc::flow}, {" ", sc::white_space}, {"C", sc::local_var}, {" ", sc::white_space},
    {":In", sc::flow}, {" ", sc::white_space}, {"CTLVEC", sc::undefined}, {"\r  ", sc::white_space},
    // "Iterating.."
    {"\"Iterating..\"", sc::string},
};

namespace {

// All three colour bytes are equal, so this is the same grey in either byte order. It is painted
// on the buttons only and never stored as a setting.
constexpr uint32_t kDisabledButtonGrey = 0x00808080;

}  // namespace

// Copies the constant tables into the form's own members, which are then completed for this form,
// and connects the check box and the sample. It has to run before RefreshSyntaxColouringSheet,
// which uses the buttons, labels and run positions of these copies.
void TAPLPreferencesForm::BindSyntaxColouringSheet() {
  mSyntaxForeground = kSyntaxForegroundPref;
  InitColourPref(&mSyntaxForeground);
  mSyntaxBackground = kSyntaxBackgroundPref;
  InitColourPref(&mSyntaxBackground);
  for (int i = 0; i < kSyntaxElementCount; ++i) {
    mSyntaxElements[i] = kSyntaxElementPrefs[i];
    InitColourPref(&mSyntaxElements[i]);
  }
  // The table gives only the text and code of a run. RecolourSyntaxRuns also needs its start and
  // length, so the copies, not the table, are passed to FillSample.
  for (int i = 0; i < kSyntaxSampleRunCount; ++i) mSyntaxSample[i] = kSyntaxSampleText[i];
  FillSample(SyntaxSampleRichEdit, mSyntaxSample, kSyntaxSampleRunCount);
  UseSyntaxColouringCheckBox->OnClick = TNotifyEvent(this, &TAPLPreferencesForm::UseSyntaxColouringCheckBoxClick);
  SyntaxSampleRichEdit->OnMouseDown = TMouseEvent(this, &TAPLPreferencesForm::SyntaxSampleRichEditMouseDown);
}

// Colours every run with the given code, as one element can occur many times. For sc::argument
// these are four runs, LA and RA in the header, RA in the test and LA in the assignment; the
// quoted 'LA' is tagged as a string and stays as it is.
void TAPLPreferencesForm::RecolourSyntaxRuns(int32_t code, uint32_t colour) {
  for (SampleRun const& run : mSyntaxSample)
    if (run.code == code) SyntaxSampleRichEdit->SetTextColour(run.start, run.length, colour);
}

// Brings the whole sheet in line with mPrefs, so handlers change mPrefs first and then call this.
// The foreground and background buttons show their colours and are not disabled here, whether
// colouring is on or off.
void TAPLPreferencesForm::RefreshSyntaxColouringSheet() {
  const kova_settings& p = mPrefs;
  VRichEdit* sample = SyntaxSampleRichEdit;
  // Keeps the sample from redrawing at each of the many colour changes below. The earlier state is
  // remembered and put back at the end, so a caller that had already turned redrawing off finds it
  // still off.
  const bool redraw = sample->SetRedraw(false);
  mSyntaxForeground.button->Color = TColor(uint32_t(p.syntax_unknown_color));
  mSyntaxBackground.button->Color = TColor(uint32_t(p.syntax_background_color));
  UseSyntaxColouringCheckBox->Checked = p.syntax_color_on;
  RGBColor background = ConvertToMacColour(TColor(uint32_t(p.syntax_background_color)));
  sample->SetBackgroundColour(background);
  // The font size is set while all the text is selected, and the selection is then collapsed so
  // that the sample shows no highlight.
  sample->SelectAll();
  sample->Font->Size = p.text_font_size;
  sample->SelLength = 0;
  if (!p.syntax_color_on) {
    // With colouring off one colour covers the full length, white space included, and overwrites
    // whatever the runs had before.
    sample->SetTextColour(0, sample->GetTextLen(), uint32_t(p.syntax_unknown_color));
    for (ColourPref& element : mSyntaxElements) {
      element.label->Enabled = false;
      element.button->Enabled = false;
      // Only the button turns grey. The element's colour stays in mPrefs, so switching colouring
      // on again brings it back.
      element.button->Color = TColor(kDisabledButtonGrey);
    }
  } else {
    for (ColourPref& element : mSyntaxElements) {
      // The member pointer picks this element's field out of mPrefs, and the runs and the button
      // take the same value, so the two agree.
      RecolourSyntaxRuns(element.code, uint32_t(p.*element.setting));
      element.label->Enabled = true;
      element.button->Enabled = true;
      element.button->Color = TColor(uint32_t(p.*element.setting));
    }
  }
  sample->SetRedraw(redraw);
  if (sample->IsVisible()) sample->Refresh();
}

// Resets the background, the foreground, the on/off switch and the element colours in mPrefs, then
// shows them. The text size, which the sample also uses, is not reset here.
void TAPLPreferencesForm::DefaultSyntaxColouringSheet() {
  const kova_settings& d = kova::default_settings();
  mPrefs.syntax_background_color = d.syntax_background_color;
  mPrefs.syntax_unknown_color = d.syntax_unknown_color;
  mPrefs.syntax_color_on = d.syntax_color_on;
  for (ColourPref const& element : kSyntaxElementPrefs) mPrefs.*element.setting = d.*element.setting;
  RefreshSyntaxColouringSheet();
}

// The check box is copied to mPrefs before the refresh, which sets the check box from mPrefs
// again; the other order would undo the click.
void TAPLPreferencesForm::UseSyntaxColouringCheckBoxClick(TObject*) {
  mPrefs.syntax_color_on = UseSyntaxColouringCheckBox->Checked;
  RefreshSyntaxColouringSheet();
}

// Turns a click into the colour setting to edit. With colouring on, the point becomes a character
// position, the position a run, and the run's code a row of the elements: a click on Recalculate
// finds sc::method and edits syntax_method_color.
void TAPLPreferencesForm::SyntaxSampleRichEditMouseDown(TObject*, TMouseButton, TShiftState, int x, int y) {
  if (!mPrefs.syntax_color_on) {
    ChangeColourPref(&mSyntaxForeground);
    return;
  }
  const int position = SyntaxSampleRichEdit->CharFromPoint(x, y);
  const int run = FindSampleRun(mSyntaxSample, kSyntaxSampleRunCount, position);
  // A negative index means that no run holds the position, and it must not reach the array access
  // below.
  if (run < 0) return;
  // The codes in the table are distinct, so the first match is the only one. A click on white
  // space matches no row and the loop ends without a change.
  for (ColourPref& element : mSyntaxElements)
    if (element.code == mSyntaxSample[run].code) {
      ChangeColourPref(&element);
      return;
    }
}
