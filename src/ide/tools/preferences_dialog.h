// The preferences dialog: the user's editor of a copy of the settings record. The shell's
// Preferences command makes it through the maker it installs (TAPLPreferencesDialog),
// hands it a copy of the live settings, runs it modally and takes the edited copy back
// when it ends with OK.
//
// The form is built from window resource 1014: a page control of eight sheets (Display,
// Syntax colouring, Printing, Window, Debug, Library directories, Keyboard,
// Miscellaneous), the factory-defaults button for the sheet on show, OK and Cancel. Every
// pane is fetched by its id when the dialog is made (preferences_panes.def); a missing
// one throws the framework's 'nilP' out of the constructor.
//
// Integer fields are read by ReadInteger: plain decimal digits and nothing else, within
// the bounds the field asks for; an enabled field that fails is shown, focused and
// selected and the reason goes to a "KOVA Error" box. OK reads the validated fields in a
// fixed order and keeps the dialog open at the first that fails.
#pragma once

#include <cstdint>
#include <string>

#include "host/settings.h"
#include "ide/shell/preferences_dialog.h"
#include "ide/tools/display_sheet.h"
#include "widgets/controls/form.h"

class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TGroupBox;
class TLabel;
class TPageControl;
class TPanel;
class TRadioButton;
class TTabSheet;
class VColourButton;
class VRichEdit;

constexpr ResIDT kPreferencesDialogID = 1014;

// The pane ids, by the members that hold them.
enum PreferencesPane : PaneIDT {
#define KOVA_PREF_PANE(field, id, type) kPref##field = id,
#include "ide/tools/preferences_panes.def"
};

// The sheets in the order of their tabs.
enum class PreferencesSheet : int {
  Display,
  SyntaxColouring,
  Printing,
  Window,
  Debug,
  LibraryDirectories,
  Keyboard,
  Miscellaneous,
};
constexpr int kPreferencesSheetCount = 8;

// Adds the dialog's window resource `id` and the layouts of its eight sheets (numbered
// id × 10 + the sheet's place) once. `omitted`, when not 0, is a pane left out of the
// layout (a dialog made from it fails as one made from a damaged resource does).
void AddPreferencesDialogLayout(ResIDT id = kPreferencesDialogID, PaneIDT omitted = 0);

class TAPLPreferencesForm : public TForm, public TAPLPreferencesDialog {
 public:
  explicit TAPLPreferencesForm(TComponent* owner, ResIDT resourceId = kPreferencesDialogID);
  ~TAPLPreferencesForm() override;

#define KOVA_PREF_PANE(field, id, type) type* field = nullptr;
#include "ide/tools/preferences_panes.def"

  // The shell's side: load the record once, run, read it back.
  void SetPrefs(kova::kova_settings const& prefs) override;
  int ShowModal() override { return TForm::ShowModal(); }
  void GetPrefs(kova::kova_settings& prefs) override;
  kova::kova_settings GetPrefs() const { return mPrefs; }
  bool KeymapCustomised() override { return mKeymapCustomised; }

  void OKBtnClick(TObject* sender);
  void CancelBtnClick(TObject* sender);
  // With OK, the validated fields are read in order; the first failure keeps it open.
  void FormCloseQuery(TObject* sender, bool& canClose);
  void PageChanged(TObject* sender);
  // Puts the sheet on show back to the built-in defaults; the others keep their edits.
  void FactoryDefaultsButtonClick(TObject* sender);
  // Reads a whole number from the edit into `value`. An enabled edit must hold decimal
  // digits alone (no sign, no blank after them) within the bounds asked for, else it is
  // reported and false comes back; a disabled one is stored only when it holds such a
  // number and never reported.
  bool ReadInteger(unsigned long* value, TEdit* edit, bool checkMin, unsigned long min, bool checkMax,
                   unsigned long max);
  // The sheet on show (-1: none).
  int ActiveSheet();

  // --- Window and Debug sheets (window_debug_sheet.cpp) --------------------------------
  void WinDefaultsButtonClick(TObject* sender);
  void EditWinShrinkCheckBoxClick(TObject* sender);
  void WatchWinShrinkCheckBoxClick(TObject* sender);
  void SaveWinPositionsCheckBoxClick(TObject* sender);
  void DebugErrorRadioButtonClick(TObject* sender);
  void RefreshWindowSheet();
  void RefreshDebugSheet();
  void DefaultWindowSheet();
  void DefaultDebugSheet();

  // --- Display sheet and the colour preferences (display_sheet.cpp) --------------------
  void InitColourPref(ColourPref* pref);
  void ColourButtonClick(TObject* sender);
  // Runs the colour picker for the preference and applies what the user picked.
  void ChangeColourPref(ColourPref* pref);
  void SessionSampleRichEditMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  void FontSizeComboBoxChange(TObject* sender);
  void RestoreSessionOnStartCheckBoxClick(TObject* sender);
  void PrintWidthRadioButtonClick(TObject* sender);
  bool ReadPrintWidthEdit();
  void FixedPrintWidthEditExit(TObject* sender);
  bool ReadMaxSessionLengthEdit();
  void MaxSessionLengthEditExit(TObject* sender);
  void RefreshDisplaySheet();
  void DefaultDisplaySheet();
  ColourPref mSessionBackground{};
  ColourPref mSessionElements[kSessionElementCount]{};
  SampleRun mSessionSample[kSessionSampleRunCount]{};
  bool mShowingFontSize = false;

  // --- Syntax colouring sheet (syntax_sheet.cpp) ---------------------------------------
  void UseSyntaxColouringCheckBoxClick(TObject* sender);
  void SyntaxSampleRichEditMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  void RefreshSyntaxColouringSheet();
  void DefaultSyntaxColouringSheet();
  ColourPref mSyntaxForeground{};
  ColourPref mSyntaxBackground{};
  ColourPref mSyntaxElements[kSyntaxElementCount]{};
  SampleRun mSyntaxSample[kSyntaxSampleRunCount]{};

  // --- Printing sheet (printing_sheet.cpp) ---------------------------------------------
  // A margin in hundredths of a millimetre as the sheet shows it, in its unit.
  AnsiString MarginText(unsigned long value);
  // Reads a margin typed in the sheet's unit; a bad one is reported and false comes back.
  bool ReadMargin(unsigned long* value, TEdit* edit);
  bool ReadMarginLeftEdit();
  bool ReadMarginRightEdit();
  bool ReadMarginTopEdit();
  bool ReadMarginBottomEdit();
  void MarginLeftEditExit(TObject* sender);
  void MarginRightEditExit(TObject* sender);
  void MarginTopEditExit(TObject* sender);
  void MarginBottomEditExit(TObject* sender);
  void MarginUnitsRadioButtonClick(TObject* sender);
  void PrintSyntaxColourCheckBoxClick(TObject* sender);
  void PrintLineNumbersCheckBoxClick(TObject* sender);
  void PrintWrapCheckBoxClick(TObject* sender);
  void PrintHeaderCheckBoxClick(TObject* sender);
  void PrintFooterCheckBoxClick(TObject* sender);
  void RefreshPrintingSheet();
  void DefaultPrintingSheet();
  // --- Library directories and Keyboard sheets (library_keyboard_sheet.cpp) -----------
  void RefreshLibDirSheet();
  void DefaultLibDirSheet();
  // The edit's row is its Tag (0 to 9); the setting takes the edit's text.
  void ReadLibNEdit(TEdit* edit);
  void LibNEditExit(TObject* sender);
  void LibNBrowseButtonClick(TObject* sender);
  void RefreshKeyboardSheet();
  void DefaultKeyboardSheet();
  void ReadStdKeymapEdit();
  void ReadUniKeymapEdit();
  void StdKeymapEditExit(TObject* sender);
  void UniKeymapEditExit(TObject* sender);
  void StdKeymapBrowseButtonClick(TObject* sender);
  void UniKeymapBrowseButtonClick(TObject* sender);
  // Runs the keymap editor on the edit's file; true when the user kept a result, whose
  // file name the edit then shows.
  bool CustomiseKeymap(TEdit* edit, bool standard);
  void StdKeymapCustomiseButtonClick(TObject* sender);
  void UniKeymapCustomiseButtonClick(TObject* sender);
  void DozidEvaCheckboxClick(TObject* sender);
  void DozidEvaComboChanged(TObject* sender);

  // --- Miscellaneous sheet (misc_sheet.cpp) --------------------------------------------
  void RefreshMiscellaneousSheet();
  void DefaultMiscellaneousSheet();
  bool ReadWSSizeEdit();
  void EditWSSizeExit(TObject* sender);
  bool ReadHostEdit();
  void EditHostExit(TObject* sender);
  bool ReadPortEdit();
  void EditPortExit(TObject* sender);
  void SafetyCheckBoxClick(TObject* sender);
  void RadioLocal32Click(TObject* sender);
  void RadioLocal64Click(TObject* sender);
  void RadioRemoteClick(TObject* sender);
  void RadioPromptClientServerClick(TObject* sender);

  // The first character of the system's currency symbol chooses American captions
  // ("$"); tests put their own answer in place.
  static std::string (*sCurrencySymbol)();

  kova::kova_settings mPrefs;
  bool mKeymapCustomised = false;

 private:
  void FinishBorlandForm();
  void BindWindowDebugSheets();
  void BindLibKeyboardSheets();
  void BindMiscellaneousSheet();
  // Set while a sheet's refresh sets its controls, whose change events then store nothing.
  bool mRefreshing = false;
  void UseAmericanCaptions();
  // The Display, Syntax colouring and Printing sheets.
  void BindDisplaySheet();
  void BindSyntaxColouringSheet();
  void BindPrintingSheet();
  void ApplyAPLTextFont(TLabel* label, VRichEdit* view);
  void FillSample(VRichEdit* view, SampleRun* runs, int count);
  void CentreFontSample();
  void RecolourSessionRuns(ColourPref const& element);
  void RecolourSyntaxRuns(int32_t code, uint32_t colour);
  bool ReadMarginInto(int32_t kova::kova_settings::*margin, TEdit* edit);
};

// Makes the shell's Preferences command open this dialog.
void RegisterPreferencesDialog();
