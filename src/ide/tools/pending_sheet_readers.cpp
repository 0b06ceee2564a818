// Stand-ins for the readers of the Display and Printing sheets, which are bound in their
// own files: to be replaced by those sheets' read operations when they join this dialog
// (ReadDisplaySheet: the print width, then the session length; ReadPrintingSheet: the
// left, right, top and bottom margins), and ShowPendingSheetFields by their refresh.
#include <cstdio>

#include "ide/tools/preferences_dialog.h"
#include "widgets/controls/edits.h"

namespace {
constexpr unsigned long kNarrowestPrintWidth = 40, kWidestPrintWidth = 390;
constexpr unsigned long kShortestSession = 2000, kLongestSession = 10000000;
}  // namespace

void TAPLPreferencesForm::ShowPendingSheetFields() {
  char text[32];
  std::snprintf(text, sizeof text, "%d", int(mPrefs.quad_pw));
  FixedPrintWidthEdit->Text = AnsiString(text);
  FixedPrintWidthEdit->Enabled = mPrefs.fixed_print_width;
  std::snprintf(text, sizeof text, "%d", int(mPrefs.session_length));
  MaxSessionLengthEdit->Text = AnsiString(text);
}

bool TAPLPreferencesForm::ReadDisplaySheet() {
  unsigned long width = (unsigned long)mPrefs.quad_pw, length = (unsigned long)mPrefs.session_length;
  if (!ReadInteger(&width, FixedPrintWidthEdit, true, kNarrowestPrintWidth, true, kWidestPrintWidth)) return false;
  mPrefs.quad_pw = int32_t(width);
  if (!ReadInteger(&length, MaxSessionLengthEdit, true, kShortestSession, true, kLongestSession)) return false;
  mPrefs.session_length = int32_t(length);
  return true;
}

bool TAPLPreferencesForm::ReadPrintingSheet() { return true; }
