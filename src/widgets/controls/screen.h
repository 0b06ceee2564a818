// The global screen object with its cursor override and size, and the cursors of the
// cursor codes.
#pragma once

#include <cstdint>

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
