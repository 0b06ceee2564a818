// The colour preferences of the preferences dialog's Display and Syntax colouring
// sheets. Each colour the user can change is a ColourPref: the setting it edits, the
// button that shows it (found by component name), the label whose caption prompts the
// colour picker, and what in the sheet's sample takes the colour. The samples are fixed
// lists of text runs, each tagged with the element whose colour it shows; a click on a
// run edits that element's colour.
#pragma once

#include <cstdint>

#include "host/settings.h"

class TLabel;
class VColourButton;

// What a colour preference colours in its sheet's sample.
enum class ColourPrefKind : int32_t {
  SessionBackground = 0,
  SessionElement = 1,
  SyntaxBackground = 2,
  SyntaxElement = 3,
};

struct ColourPref {
  int32_t kova::kova_settings::*setting;
  ColourPrefKind kind;
  // The element whose sample runs take the colour; -1 for the backgrounds.
  int32_t code;
  const char* buttonName;
  const char* labelName;  // null: no caption, the picker's prompt is empty
  VColourButton* button = nullptr;
  TLabel* label = nullptr;
};

// One run of a sample text: its characters in the display-font encoding and the element
// it shows; where it lies in the sample view is found when the view is filled.
struct SampleRun {
  const char* text;
  int32_t code;
  int32_t start = 0;
  int32_t length = 0;
};

// The session elements of the Display sheet's sample.
enum SessionElementCode : int32_t {
  kSessionUserInput = 0,
  kSessionAPLOutput = 1,
  kSessionErrorMessage = 2,
  kSessionSystemMessage = 3,
};

constexpr int kFontSizeCount = 5;
extern const int kFontSizes[kFontSizeCount];

constexpr int kSessionElementCount = 4;
extern const ColourPref kSessionBackgroundPref;
extern const ColourPref kSessionElementPrefs[kSessionElementCount];
constexpr int kSessionSampleRunCount = 5;
extern const SampleRun kSessionSampleText[kSessionSampleRunCount];

// The syntax colouring sheet's tables (syntax_sheet.cpp).
constexpr int kSyntaxElementCount = 17;
extern const ColourPref kSyntaxElementPrefs[kSyntaxElementCount];
extern const ColourPref kSyntaxForegroundPref;
extern const ColourPref kSyntaxBackgroundPref;
constexpr int kSyntaxSampleRunCount = 68;
extern const SampleRun kSyntaxSampleText[kSyntaxSampleRunCount];

// The run of `runs` that holds character `position`, scanning in order and giving up at
// the first run that starts after it; -1 when none does.
int FindSampleRun(const SampleRun* runs, int count, int position);

// Where the colour picker's top-left corner goes for a dialog whose top-left corner is
// at `left`, `top` on a screen of the given size: 50 pixels right of and below it, kept
// on the screen.
void PlaceColourPicker(int dialogLeft, int dialogTop, int screenWidth, int screenHeight, int& left, int& top);
