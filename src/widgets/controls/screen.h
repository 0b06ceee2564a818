// The global screen object with its cursor override and size, the cursors of the cursor
// codes, and small services: the beep, case-insensitive comparison, colour conversion and
// the page set-up kept beside the settings file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/print_spec.h"
#include "platform/qd_types.h"
#include "widgets/core/component.h"

class TScreen;

class PropertyScreenHeight : public TReadOnlyProperty<PropertyScreenHeight, TScreen, int> {
 public:
  KOVA_READONLY_PROPERTY_MEMBERS(PropertyScreenHeight)
};
class PropertyScreenWidth : public TReadOnlyProperty<PropertyScreenWidth, TScreen, int> {
 public:
  KOVA_READONLY_PROPERTY_MEMBERS(PropertyScreenWidth)
};

// Cursor codes: 0 lets each control's cursor apply; another code on the screen forces
// that cursor everywhere.
enum : int {
  crDefault = 0,
  crArrow = 1,
  crCross = 2,
  crIBeam = 3,
  crHourGlass = 10,
};

class TScreen : public TComponent {
 public:
  // Cursor 0; becomes the global Screen and installs the controls' cursor hooks.
  explicit TScreen(TComponent* owner);
  ~TScreen() override;

  PropertyScreenHeight ScreenHeight{this};
  PropertyScreenWidth ScreenWidth{this};

  // Stores the code and has the cursor set at once.
  int SetProperty_Cursor(int code) override;
  virtual int GetProperty_ScreenHeight();
  virtual int GetProperty_ScreenWidth();

  // The application's cursor adjustment (it chooses each control's cursor when the code
  // is 0); the application object installs it. Without it the screen shows its own
  // cursor (the arrow for 0).
  static void (*sAdjustCursor)();
};

KOVA_READONLY_PROPERTY_ACCESS(PropertyScreenHeight, ScreenHeight)
KOVA_READONLY_PROPERTY_ACCESS(PropertyScreenWidth, ScreenWidth)

extern TScreen* Screen;

// Shows the cursor of a code (1 to 19; 0, 20 and above, and a code whose 'CURS' resource
// is missing, show the arrow).
void SetCursorOfCode(int code);

void MessageBeep(int kind);
void Beep();
// Each 8-bit component c becomes 65535 when c is 255, else c * 256.
void ConvertToMacColour(unsigned long colour, RGBColor& out);
// The high byte of each component: red | green << 8 | blue << 16.
unsigned long ConvertToWindowsColour(RGBColor* colour);
int stricmp(const char* a, const char* b);
int strincmp(const char* a, const char* b, int n);

// The page set-up lives in a sidecar file beside the settings file: the settings file's
// name followed by ".page". The settings file's path is set by whoever reads the
// settings (empty: the page set-up is neither read nor stored).
void SetSettingsFilePath(const std::string& path);
// Reads the page set-up into gPrintSpec; 0, or an I/O error.
int16_t GetPageSetupPreferences();
// Writes gPrintSpec's page format beside the named settings file; 0, -37 for a name
// longer than 255 bytes, or an I/O error.
int16_t StorePageSetupPreferences(char* fileName);
