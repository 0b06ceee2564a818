// The screen object and the cursors of the cursor codes.
#include "widgets/controls/screen.h"

#include "platform/mouse_cursors.h"
#include "platform/devices.h"
#include "widgets/controls/control.h"

TScreen* Screen = nullptr;
void (*TScreen::sAdjustCursor)() = nullptr;

namespace {
// Without a screen the answer is 0, which lets each control's own cursor apply.
int ScreenCursor() { return Screen != nullptr ? int(Screen->Cursor) : 0; }
void SetScreenCursor(int code) {
  if (Screen != nullptr) Screen->Cursor = code;
}
}  // namespace

// The newest screen takes over the global, and the hooks read that global instead of a particular
// object.
TScreen::TScreen(TComponent* owner) : TComponent(owner) {
  Screen = this;
  TControl::sGetScreenCursor = ScreenCursor;
  TControl::sSetScreenCursor = SetScreenCursor;
}

TScreen::~TScreen() {
  // A screen that a later one has replaced leaves the global and the hooks to its successor.
  if (Screen == this) {
    Screen = nullptr;
    TControl::sGetScreenCursor = nullptr;
    TControl::sSetScreenCursor = nullptr;
  }
}

int TScreen::SetProperty_Cursor(int code) {
  TComponent::SetProperty_Cursor(code);
  // The code is stored by now, so the adjustment finds the new one.
  if (sAdjustCursor != nullptr)
    sAdjustCursor();
  else
    SetCursorOfCode(code);
  return code;
}

int TScreen::GetProperty_ScreenHeight() {
  Rect r = GetMainDeviceRect();
  return r.bottom - r.top;
}

int TScreen::GetProperty_ScreenWidth() {
  Rect r = GetMainDeviceRect();
  return r.right - r.left;
}

void SetCursorOfCode(int code) {
  // The 'CURS' resource of each code from 4 to 19 (0: none, a theme cursor instead).
  static const int16_t kResource[20] = {0,   0,   0,   0,   133, 138, 135, 131, 134, 136,
                                        0,   139, 0,   137, 141, 140, 128, 129, 0,   132};
  // Theme cursors are chosen first; 10, 12 and 18 share the watch and have 0 in the table.
  switch (code) {
    case crCross: SetThemeCursor(kThemeCrossCursor); return;
    case crIBeam: SetThemeCursor(kThemeIBeamCursor); return;
    case 10:
    case 12:
    case 18: SetThemeCursor(kThemeWatchCursor); return;
    default: break;
  }
  // The code is the index: 5 loads resource 138. A 0 entry, a failed load or a code out of range
  // falls through to the arrow.
  if (code >= 4 && code < 20 && kResource[code] != 0) {
    Cursor cursor;
    if (GetCursor(kResource[code], &cursor)) {
      SetCursor(&cursor);
      return;
    }
  }
  SetThemeCursor(kThemeArrowCursor);
}
