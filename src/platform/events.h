// Event records, the layer's event queue, mouse state and key classification.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

#include "platform/types.h"

class QKeyEvent;

// Event kinds (EventRecord::what).
enum : uint16_t {
  nullEvent = 0,
  mouseDown = 1,
  mouseUp = 2,
  keyDown = 3,
  keyUp = 4,
  autoKey = 5,
  updateEvt = 6,
  activateEvt = 8,
};

// Masks for EventAvail, GetNextEvent and FlushEvents.
enum : uint16_t {
  mDownMask = 1 << mouseDown,
  mUpMask = 1 << mouseUp,
  keyDownMask = 1 << keyDown,
  keyUpMask = 1 << keyUp,
  autoKeyMask = 1 << autoKey,
  updateMask = 1 << updateEvt,
  activMask = 1 << activateEvt,
  everyEvent = 0xFFFF,
};

// Modifier bits (EventRecord::modifiers). Command is Ctrl, Option is Alt, Control is Meta.
enum : uint16_t {
  btnState = 0x0080,  // set while the mouse button is up
  cmdKey = 0x0100,
  shiftKey = 0x0200,
  alphaLock = 0x0400,
  optionKey = 0x0800,
  controlKey = 0x1000,
  rightShiftKey = 0x2000,
  rightOptionKey = 0x4000,
  rightControlKey = 0x8000,
};

// Parts of EventRecord::message for key events.
enum : uint32_t { charCodeMask = 0x000000FF, keyCodeMask = 0x0000FF00 };

// Character codes of the special keys.
enum : uint8_t {
  char_Home = 1,
  char_Enter = 3,
  char_End = 4,
  char_Help = 5,
  char_Backspace = 8,
  char_Tab = 9,
  char_PageUp = 11,
  char_PageDown = 12,
  char_Return = 13,
  char_FunctionKey = 16,
  char_Escape = 27,
  char_Clear = 27,
  char_LeftArrow = 28,
  char_RightArrow = 29,
  char_UpArrow = 30,
  char_DownArrow = 31,
  char_FwdDelete = 127,
};

// Virtual key codes of the keys that are not typed characters.
enum : uint8_t {
  vkey_Return = 36,
  vkey_Tab = 48,
  vkey_Space = 49,
  vkey_Backspace = 51,
  vkey_Escape = 53,
  vkey_KeypadClear = 71,
  vkey_KeypadEnter = 76,
  vkey_F5 = 96,
  vkey_F6 = 97,
  vkey_F7 = 98,
  vkey_F3 = 99,
  vkey_F8 = 100,
  vkey_F9 = 101,
  vkey_F11 = 103,
  vkey_F13 = 105,
  vkey_F14 = 107,
  vkey_F10 = 109,
  vkey_F12 = 111,
  vkey_F15 = 113,
  vkey_Help = 114,
  vkey_Home = 115,
  vkey_PageUp = 116,
  vkey_FwdDelete = 117,
  vkey_F4 = 118,
  vkey_End = 119,
  vkey_F2 = 120,
  vkey_PageDown = 121,
  vkey_F1 = 122,
  vkey_LeftArrow = 123,
  vkey_RightArrow = 124,
  vkey_DownArrow = 125,
  vkey_UpArrow = 126,
};

// The keys held down: bit (k mod 8) of byte k / 8 is set while virtual key k is down.
using KeyMap = std::array<uint8_t, 16>;

struct EventRecord {
  uint16_t what = nullEvent;
  uint32_t message = 0;  // keys: key code << 8 | character code
  uint32_t when = 0;     // ticks
  Point where;           // global coordinates
  uint16_t modifiers = 0;

  uint8_t CharCode() const { return uint8_t(message & charCodeMask); }
  uint8_t KeyCode() const { return uint8_t((message & keyCodeMask) >> 8); }
};

// A mouse-down on its way down the pane tree.
struct SMouseDownEvent {
  EventRecord macEvent;
  Point wherePort;   // port coordinates of the window hit
  Point whereLocal;  // local coordinates of the pane handling it (set by LPane::Click)
  bool delaySelect = false;
};

// The layer's event queue. Qt input arrives here from the window widgets; tests post
// straight into it. Posting a mouse or key event also updates the device state that
// Button, StillDown, GetMouse and GetCurrentKeyModifiers report.
class UEventQueue {
 public:
  static void Post(const EventRecord& event);
  static void PostMouseDown(Point global, uint16_t modifiers = 0);
  static void PostMouseUp(Point global, uint16_t modifiers = 0);
  static void MoveMouseTo(Point global);
  static void PostKey(uint16_t what, uint8_t charCode, uint8_t keyCode, uint16_t modifiers = 0);

  static bool Peek(uint16_t mask, EventRecord& out);  // oldest event of the mask, left queued
  static bool Take(uint16_t mask, EventRecord& out);  // oldest event of the mask, removed
  static void Flush(uint16_t mask);
  static size_t Count() { return sQueue.size(); }

  // Lets Qt deliver what it has (input goes into this queue, windows repaint).
  static void PumpPlatformEvents();

  // The keys held down, from the presses and releases posted (GetKeys); tests may set
  // them by hand.
  static void SetKeyDown(uint8_t keyCode, bool down);
  static void ReleaseAllKeys();

  static Point sMouse;           // global mouse position
  static bool sButtonDown;       // the mouse button is held
  static uint16_t sKeyModifiers;  // modifier keys held
  static KeyMap sKeysDown;        // keys held

 private:
  static std::deque<EventRecord> sQueue;
};

// The toolbox-style calls on the queue and the device state.
bool EventAvail(uint16_t mask, EventRecord& out);  // pumps Qt, then peeks
bool GetNextEvent(uint16_t mask, EventRecord& out);
void FlushEvents(uint16_t mask);
bool Button();
bool StillDown();  // the button is held and no mouse event waits (pumps Qt, dispatches nothing)
void GetGlobalMouse(Point& out);
void GetMouse(Point& out);  // in local coordinates of the current port
bool WaitMouseMoved(Point startGlobal);  // true once the mouse moves away while held
uint16_t GetCurrentKeyModifiers();
// The map of the keys held down, as the queue has seen them pressed and released.
void GetKeys(KeyMap& keys);

// The system's keyboard layout. KeyTranslate gives, in its low byte, the Latin-1
// character (0 for none) that key `keyCode & 0x7F` types with the modifier bits of
// `keyCode & 0xFF00` (Control counts as Option); `deadKeyState` is kept for the
// caller and reset to 0. The layout is the session's own ("us" offscreen), compiled
// through libxkbcommon; null when none can be had (KeyTranslate then gives 0).
const void* GetKeyboardLayoutData();
uint32_t KeyTranslate(const void* layout, uint16_t keyCode, uint32_t* deadKeyState);
// Makes a keymap given as the text of an XKB keymap the system's layout (tests);
// null goes back to the session's. False when the text does not compile.
bool UseKeyboardLayoutText(const char* xkbKeymap);

// A key event from Qt as the layer sees it: virtual key code, character code, modifiers.
EventRecord TranslateQtKeyEvent(const QKeyEvent& event);
uint16_t ModifiersFromQtState(int qtModifiers);  // Qt::KeyboardModifiers to modifier bits

// Classification of keys for text fields.
enum class EKeyStatus { Input, TEDelete, TECursor, ExtraEdit, PassUp, Reject };

namespace UKeyFilters {
bool IsEscapeKey(const EventRecord& event);
bool IsCmdPeriod(const EventRecord& event);
bool IsPrintingChar(uint8_t c);
bool IsNavigationKey(uint8_t c);
EKeyStatus PrintingCharField(const EventRecord& event);
}  // namespace UKeyFilters
