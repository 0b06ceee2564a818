// The layer's event queue, the mouse and key state, and key translation from Qt.
#include "platform/events.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <cstdlib>
#include <memory>

#include <xkbcommon/xkbcommon.h>

#include "platform/port.h"
#include "platform/ticks.h"

// Holds the input queue and the mouse, button, modifier and key state as statics, with the
// toolbox-style calls that read them. The posting methods update that state as they append a
// record, so Button or GetKeys can be ahead of the events still queued. EventAvail, GetNextEvent
// and StillDown let Qt run first, then search the queue by a mask of event kinds.
// TranslateQtKeyEvent turns a Qt key event into a record through lookup tables but posts nothing.
// KeyTranslate reads the scan-code table backwards, from virtual code to XKB key, and asks
// libxkbcommon for the character.
std::deque<EventRecord> UEventQueue::sQueue;
Point UEventQueue::sMouse;
bool UEventQueue::sButtonDown = false;
uint16_t UEventQueue::sKeyModifiers = 0;
KeyMap UEventQueue::sKeysDown{};

namespace {

// A kind is the number of its bit in the mask: keyDown, 3, tests bit 3 (0x0008). Kinds from 16 up
// have no bit in a 16-bit mask and match nothing, not even everyEvent.
bool InMask(uint16_t what, uint16_t mask) { return what < 16 && (mask & (1u << what)) != 0; }

EventRecord MouseEvent(uint16_t what, Point global, uint16_t modifiers) {
  EventRecord e;
  e.what = what;
  e.when = TickCount();
  e.where = global;
  // btnState means the button is up, so the caller's bit is dropped and set again only for a
  // release.
  e.modifiers = uint16_t(modifiers & ~btnState);
  if (what == mouseUp) e.modifiers |= btnState;
  return e;
}

}  // namespace

// Changes the key map only. Mouse position and button are set by PostMouseDown and PostMouseUp,
// and the modifiers by PostKey, so a record posted directly leaves those as they were.
void UEventQueue::Post(const EventRecord& event) {
  if (event.what == keyDown || event.what == autoKey) SetKeyDown(event.KeyCode(), true);
  else if (event.what == keyUp) SetKeyDown(event.KeyCode(), false);
  sQueue.push_back(event);
}

// Key code 51 lands in byte 6 (51 / 8) as bit 3 (51 % 8), mask 0x08. The map's 16 bytes hold codes
// 0 to 127; a higher code is ignored instead of writing past the array.
void UEventQueue::SetKeyDown(uint8_t keyCode, bool down) {
  const size_t byte = keyCode / 8u;
  const uint8_t bit = uint8_t(1u << (keyCode % 8u));
  if (byte >= sKeysDown.size()) return;
  if (down) sKeysDown[byte] |= bit;
  else sKeysDown[byte] &= uint8_t(~bit);
}

void UEventQueue::ReleaseAllKeys() { sKeysDown.fill(0); }

// The button counts as held from the moment of posting, not from when the event is taken out of
// the queue.
void UEventQueue::PostMouseDown(Point global, uint16_t modifiers) {
  sMouse = global;
  sButtonDown = true;
  Post(MouseEvent(mouseDown, global, modifiers));
}

void UEventQueue::PostMouseUp(Point global, uint16_t modifiers) {
  sMouse = global;
  sButtonDown = false;
  Post(MouseEvent(mouseUp, global, modifiers));
}

// Moves the position without queuing an event; loops that track the mouse read it from sMouse.
void UEventQueue::MoveMouseTo(Point global) { sMouse = global; }

void UEventQueue::PostKey(uint16_t what, uint8_t charCode, uint8_t keyCode, uint16_t modifiers) {
  EventRecord e;
  e.what = what;
  // Key code 51 with character 8 packs to 0x3308, which KeyCode and CharCode take apart again.
  e.message = (uint32_t(keyCode) << 8) | charCode;
  e.when = TickCount();
  e.where = sMouse;
  // The button bit comes from sButtonDown, whatever the caller passed, so a key record agrees with
  // the mouse state at the time of posting.
  e.modifiers = uint16_t((modifiers & ~btnState) | (sButtonDown ? 0 : btnState));
  sKeyModifiers = uint16_t(modifiers & ~btnState);
  Post(e);
}

// Searches from the front, where the oldest event is, and leaves `out` untouched when nothing
// matches.
bool UEventQueue::Peek(uint16_t mask, EventRecord& out) {
  for (const EventRecord& e : sQueue) {
    if (InMask(e.what, mask)) {
      out = e;
      return true;
    }
  }
  return false;
}

bool UEventQueue::Take(uint16_t mask, EventRecord& out) {
  for (auto it = sQueue.begin(); it != sQueue.end(); ++it) {
    if (InMask(it->what, mask)) {
      out = *it;
      // Erasing invalidates the deque's iterators, so the event is copied out first and the loop
      // ends right after.
      sQueue.erase(it);
      return true;
    }
  }
  return false;
}

void UEventQueue::Flush(uint16_t mask) {
  // Events outside the mask stay queued in their order.
  std::erase_if(sQueue, [mask](const EventRecord& e) { return InMask(e.what, mask); });
}

void UEventQueue::PumpPlatformEvents() {
  // Without a Qt application object there is nothing to process, and the queue works on posted
  // events alone.
  if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}

bool EventAvail(uint16_t mask, EventRecord& out) {
  UEventQueue::PumpPlatformEvents();
  if (UEventQueue::Peek(mask, out)) return true;
  // With nothing waiting the caller still gets a usable null event, stamped with the present time
  // and mouse position. GetNextEvent differs: it leaves `out` as it was.
  out = EventRecord{};
  out.when = TickCount();
  out.where = UEventQueue::sMouse;
  return false;
}

bool GetNextEvent(uint16_t mask, EventRecord& out) {
  UEventQueue::PumpPlatformEvents();
  return UEventQueue::Take(mask, out);
}

void FlushEvents(uint16_t mask) { UEventQueue::Flush(mask); }

bool Button() { return UEventQueue::sButtonDown; }

// Pumping first lets a fresh release reach the queue. The queue is checked as well as the button
// because a quick release and new press leave sButtonDown true, while the waiting mouse-up shows
// that the first press is over. The event found stays queued for the caller.
bool StillDown() {
  UEventQueue::PumpPlatformEvents();
  EventRecord e;
  return UEventQueue::sButtonDown && !UEventQueue::Peek(mDownMask | mUpMask, e);
}

void GetGlobalMouse(Point& out) { out = UEventQueue::sMouse; }

void GetMouse(Point& out) {
  out = UEventQueue::sMouse;
  // With no current port the point stays in global coordinates.
  if (LPort* port = LPort::GetCurrent()) port->GlobalToLocal(out);
}

// Loops until the mouse leaves a small square around the start or the press ends; StillDown pumps
// Qt on each pass, which is what lets sMouse change. From (100, 100), a move to (102, 98) is still
// within the slack of 2, while (103, 100) returns true.
bool WaitMouseMoved(Point start) {
  while (StillDown()) {
    Point p = UEventQueue::sMouse;
    if (std::abs(p.h - start.h) > 2 || std::abs(p.v - start.v) > 2) return true;
  }
  return false;
}

uint16_t GetCurrentKeyModifiers() { return UEventQueue::sKeyModifiers; }

namespace {

// The virtual key codes of the modifier keys, which the layer learns of only through the
// modifier state.
enum : uint8_t {
  vkey_Command = 55,
  vkey_Shift = 56,
  vkey_CapsLock = 57,
  vkey_Option = 58,
  vkey_Control = 59,
};

// Does no range check, so the code must be below 128, as the modifier codes above are.
void MarkDown(KeyMap& keys, uint8_t code) { keys[code / 8u] |= uint8_t(1u << (code % 8u)); }

}  // namespace

void GetKeys(KeyMap& keys) {
  // The modifiers are marked in the caller's copy, so they do not stick in sKeysDown after the
  // keys are released. Left and right variants of a modifier mark the same code.
  keys = UEventQueue::sKeysDown;
  const uint16_t m = UEventQueue::sKeyModifiers;
  if (m & cmdKey) MarkDown(keys, vkey_Command);
  if (m & (shiftKey | rightShiftKey)) MarkDown(keys, vkey_Shift);
  if (m & alphaLock) MarkDown(keys, vkey_CapsLock);
  if (m & (optionKey | rightOptionKey)) MarkDown(keys, vkey_Option);
  if (m & (controlKey | rightControlKey)) MarkDown(keys, vkey_Control);
}

// ---------------------------------------------------------------------------------------
// Key translation.

namespace {

// `from` is an int because Qt's codes for special keys, such as Key_Home, do not fit in 16 bits.
struct KeyRow {
  int from;
  uint8_t code;
};

// Physical keys (Linux input codes, as xcb and wayland report them plus 8) to virtual codes.
constexpr KeyRow kScanToVirtual[] = {
    {1, 53},   {2, 18},   {3, 19},   {4, 20},   {5, 21},   {6, 23},   {7, 22},   {8, 26},
    {9, 28},   {10, 25},  {11, 29},  {12, 27},  {13, 24},  {14, 51},  {15, 48},  {16, 12},
    {17, 13},  {18, 14},  {19, 15},  {20, 17},  {21, 16},  {22, 32},  {23, 34},  {24, 31},
    {25, 35},  {26, 33},  {27, 30},  {28, 36},  {29, 59},  {30, 0},   {31, 1},   {32, 2},
    {33, 3},   {34, 5},   {35, 4},   {36, 38},  {37, 40},  {38, 37},  {39, 41},  {40, 39},
    {41, 50},  {42, 56},  {43, 42},  {44, 6},   {45, 7},   {46, 8},   {47, 9},   {48, 11},
    {49, 45},  {50, 46},  {51, 43},  {52, 47},  {53, 44},  {54, 60},  {55, 67},  {56, 58},
    {57, 49},  {58, 57},  {59, 122}, {60, 120}, {61, 99},  {62, 118}, {63, 96},  {64, 97},
    {65, 98},  {66, 100}, {67, 101}, {68, 109}, {69, 71},  {71, 89},  {72, 91},  {73, 92},
    {74, 78},  {75, 86},  {76, 87},  {77, 88},  {78, 69},  {79, 83},  {80, 84},  {81, 85},
    {82, 82},  {83, 65},  {86, 10},  {87, 103}, {88, 111}, {96, 76},  {97, 62},  {98, 75},
    {100, 61}, {102, 115}, {103, 126}, {104, 116}, {105, 123}, {106, 124}, {107, 119},
    {108, 125}, {109, 121}, {110, 114}, {111, 117}, {117, 81}, {125, 55}, {126, 54},
    {138, 114}, {183, 105}, {184, 107}, {185, 113},
};

// Qt key codes to virtual codes, by the position of the key on a US keyboard.
constexpr KeyRow kQtToVirtual[] = {
    {Qt::Key_A, 0},  {Qt::Key_S, 1},  {Qt::Key_D, 2},  {Qt::Key_F, 3},  {Qt::Key_H, 4},
    {Qt::Key_G, 5},  {Qt::Key_Z, 6},  {Qt::Key_X, 7},  {Qt::Key_C, 8},  {Qt::Key_V, 9},
    {Qt::Key_B, 11}, {Qt::Key_Q, 12}, {Qt::Key_W, 13}, {Qt::Key_E, 14}, {Qt::Key_R, 15},
    {Qt::Key_Y, 16}, {Qt::Key_T, 17}, {Qt::Key_1, 18}, {Qt::Key_2, 19}, {Qt::Key_3, 20},
    {Qt::Key_4, 21}, {Qt::Key_6, 22}, {Qt::Key_5, 23}, {Qt::Key_Equal, 24}, {Qt::Key_9, 25},
    {Qt::Key_7, 26}, {Qt::Key_Minus, 27}, {Qt::Key_8, 28}, {Qt::Key_0, 29},
    {Qt::Key_BracketRight, 30}, {Qt::Key_O, 31}, {Qt::Key_U, 32}, {Qt::Key_BracketLeft, 33},
    {Qt::Key_I, 34}, {Qt::Key_P, 35}, {Qt::Key_Return, 36}, {Qt::Key_L, 37}, {Qt::Key_J, 38},
    {Qt::Key_Apostrophe, 39}, {Qt::Key_K, 40}, {Qt::Key_Semicolon, 41},
    {Qt::Key_Backslash, 42}, {Qt::Key_Comma, 43}, {Qt::Key_Slash, 44}, {Qt::Key_N, 45},
    {Qt::Key_M, 46}, {Qt::Key_Period, 47}, {Qt::Key_Tab, 48}, {Qt::Key_Backtab, 48},
    {Qt::Key_Space, 49}, {Qt::Key_QuoteLeft, 50}, {Qt::Key_Backspace, 51},
    {Qt::Key_Escape, 53}, {Qt::Key_Exclam, 18}, {Qt::Key_At, 19}, {Qt::Key_NumberSign, 20},
    {Qt::Key_Dollar, 21}, {Qt::Key_Percent, 23}, {Qt::Key_AsciiCircum, 22},
    {Qt::Key_Ampersand, 26}, {Qt::Key_Asterisk, 28}, {Qt::Key_ParenLeft, 25},
    {Qt::Key_ParenRight, 29}, {Qt::Key_Underscore, 27}, {Qt::Key_Plus, 24},
    {Qt::Key_BraceLeft, 33}, {Qt::Key_BraceRight, 30}, {Qt::Key_Bar, 42}, {Qt::Key_Colon, 41},
    {Qt::Key_QuoteDbl, 39}, {Qt::Key_Less, 43}, {Qt::Key_Greater, 47},
    {Qt::Key_Question, 44}, {Qt::Key_AsciiTilde, 50}, {Qt::Key_Enter, 76},
    {Qt::Key_Clear, 71}, {Qt::Key_F1, 122}, {Qt::Key_F2, 120}, {Qt::Key_F3, 99},
    {Qt::Key_F4, 118}, {Qt::Key_F5, 96}, {Qt::Key_F6, 97}, {Qt::Key_F7, 98},
    {Qt::Key_F8, 100}, {Qt::Key_F9, 101}, {Qt::Key_F10, 109}, {Qt::Key_F11, 103},
    {Qt::Key_F12, 111}, {Qt::Key_F13, 105}, {Qt::Key_F14, 107}, {Qt::Key_F15, 113},
    {Qt::Key_Help, 114}, {Qt::Key_Insert, 114}, {Qt::Key_Home, 115}, {Qt::Key_PageUp, 116},
    {Qt::Key_Delete, 117}, {Qt::Key_End, 119}, {Qt::Key_PageDown, 121},
    {Qt::Key_Left, 123}, {Qt::Key_Right, 124}, {Qt::Key_Down, 125}, {Qt::Key_Up, 126},
    {Qt::Key_Shift, 56}, {Qt::Key_Control, 55}, {Qt::Key_Alt, 58}, {Qt::Key_Meta, 59},
    {Qt::Key_CapsLock, 57},
};

// Keypad keys (Qt reports them with the keypad modifier) to virtual codes.
constexpr KeyRow kKeypadToVirtual[] = {
    {Qt::Key_Period, 65}, {Qt::Key_Asterisk, 67}, {Qt::Key_Plus, 69}, {Qt::Key_Slash, 75},
    {Qt::Key_Enter, 76},  {Qt::Key_Minus, 78},    {Qt::Key_Equal, 81}, {Qt::Key_0, 82},
    {Qt::Key_1, 83},      {Qt::Key_2, 84},        {Qt::Key_3, 85},     {Qt::Key_4, 86},
    {Qt::Key_5, 87},      {Qt::Key_6, 88},        {Qt::Key_7, 89},     {Qt::Key_8, 91},
    {Qt::Key_9, 92},      {Qt::Key_Clear, 71},
};

// Character codes of keys that type no printable character.
constexpr KeyRow kSpecialChars[] = {
    {Qt::Key_Home, char_Home},         {Qt::Key_Enter, char_Enter},
    {Qt::Key_End, char_End},           {Qt::Key_Help, char_Help},
    {Qt::Key_Insert, char_Help},       {Qt::Key_Backspace, char_Backspace},
    {Qt::Key_Tab, char_Tab},           {Qt::Key_Backtab, char_Tab},
    {Qt::Key_PageUp, char_PageUp},     {Qt::Key_PageDown, char_PageDown},
    {Qt::Key_Return, char_Return},     {Qt::Key_Escape, char_Escape},
    {Qt::Key_Clear, char_Clear},       {Qt::Key_Left, char_LeftArrow},
    {Qt::Key_Right, char_RightArrow},  {Qt::Key_Up, char_UpArrow},
    {Qt::Key_Down, char_DownArrow},    {Qt::Key_Delete, char_FwdDelete},
};

// The first matching row wins. A miss is -1 because 0 is a real code, that of the A key.
template <size_t N>
int Lookup(const KeyRow (&table)[N], int from) {
  for (const KeyRow& m : table)
    if (m.from == from) return m.code;
  return -1;
}

// Qt's modifier flags do not tell left from right, so the right-hand bits are never set here, nor
// is alphaLock.
uint16_t ModifiersFromQt(Qt::KeyboardModifiers m) {
  uint16_t r = 0;
  if (m & Qt::ShiftModifier) r |= shiftKey;
  if (m & Qt::ControlModifier) r |= cmdKey;
  if (m & Qt::AltModifier) r |= optionKey;
  if (m & Qt::MetaModifier) r |= controlKey;
  return r;
}

// The offset of 8 in native scan codes holds for these platforms; on others the translation falls
// back to Qt's key codes. The prefix test also accepts variants such as "wayland-egl".
bool PlatformReportsScanCodes() {
  QString name = QGuiApplication::platformName();
  return name == "xcb" || name.startsWith("wayland");
}

}  // namespace

uint16_t ModifiersFromQtState(int qtModifiers) {
  return ModifiersFromQt(Qt::KeyboardModifiers(qtModifiers));
}

// Works out the key code and the character separately, each through a chain of fallbacks in which
// -1 means not found yet. The record is only returned: the queue, the key map and sKeyModifiers
// are unchanged until someone posts it.
EventRecord TranslateQtKeyEvent(const QKeyEvent& event) {
  const int key = event.key();
  const Qt::KeyboardModifiers qtMods = event.modifiers();
  uint16_t modifiers = ModifiersFromQt(qtMods);

  int code = -1;
  // The physical key comes first, so the code does not depend on the layout: native code 38 gives
  // 30, which maps to virtual code 0 whatever letter the key types. The test for more than 8 also
  // leaves out events that carry no scan code.
  if (event.nativeScanCode() > 8 && PlatformReportsScanCodes())
    code = Lookup(kScanToVirtual, int(event.nativeScanCode()) - 8);
  // The keypad table must be tried before the general one, as Qt uses the same key value for both
  // digits: Key_1 is 83 on the keypad but 18 in the main row.
  if (code < 0 && (qtMods & Qt::KeypadModifier)) code = Lookup(kKeypadToVirtual, key);
  if (code < 0) code = Lookup(kQtToVirtual, key);
  if (code < 0) code = 0;

  int ch = -1;
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
    // All function keys share this character; only the key code tells them apart.
    ch = char_FunctionKey;
  } else if (!(qtMods & Qt::KeypadModifier) || key == Qt::Key_Enter || key == Qt::Key_Clear) {
    // Keypad keys other than Enter and Clear skip this table and take their character from the
    // event's text below.
    ch = Lookup(kSpecialChars, key);
  }
  if (ch < 0) {
    QString text = event.text();
    char16_t u = text.isEmpty() ? 0 : text.at(0).unicode();
    if (u >= 32 && u != 127) {
      // The character must fit in one byte: é (233) is kept, while the euro sign (0x20AC) becomes
      // 0.
      ch = u < 256 ? int(u) : 0;
    } else if (key >= 0x20 && key <= 0x7E) {
      // Qt gives a control character (or nothing) while Ctrl or Meta is held; the layer
      // reports the key's own character, as a control character only under Control.
      ch = key;
      // Qt names letter keys by their capitals, so Ctrl+A arrives as 65 and becomes 97 unless
      // Shift is held.
      if (ch >= 'A' && ch <= 'Z' && !(qtMods & Qt::ShiftModifier)) ch += 'a' - 'A';
      // Keeping the low five bits turns either case into the same control character: 97 and 65
      // both give 1.
      if ((modifiers & controlKey) && ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')))
        ch &= 0x1F;
    } else {
      // Keys that type nothing, such as Shift alone, report character 0 and are known by their key
      // code.
      ch = 0;
    }
  }

  EventRecord e;
  // Release is tested before auto-repeat, so a release that Qt marks as repeated is still a keyUp.
  e.what = event.type() == QEvent::KeyRelease ? keyUp : event.isAutoRepeat() ? autoKey : keyDown;
  e.message = (uint32_t(code) << 8) | uint32_t(ch & 0xFF);
  e.when = TickCount();
  e.where = UEventQueue::sMouse;
  e.modifiers = modifiers;
  return e;
}

namespace UKeyFilters {

// Escape and Clear share character 27, so the key code has to decide.
bool IsEscapeKey(const EventRecord& e) {
  return e.CharCode() == char_Escape && e.KeyCode() == vkey_Escape;
}

// Goes by the character, so it holds for whichever key types the period.
bool IsCmdPeriod(const EventRecord& e) { return (e.modifiers & cmdKey) && e.CharCode() == '.'; }

// Bytes from 128 up count as printing.
bool IsPrintingChar(uint8_t c) { return c >= 32 && c != 127; }

bool IsNavigationKey(uint8_t c) {
  return c == char_Home || c == char_End || c == char_PageUp || c == char_PageDown;
}

// The order matters: arrows (28 to 31) and navigation characters lie below 32 and would be passed
// up if the last range test came first, and forward delete (127) would count as input. Character
// 27 is an editing key only from the keypad's Clear; from Escape it is passed up, like Return and
// Tab.
EKeyStatus PrintingCharField(const EventRecord& e) {
  uint8_t c = e.CharCode();
  if (c == char_Backspace) return EKeyStatus::TEDelete;
  if (c >= char_LeftArrow && c <= char_DownArrow) return EKeyStatus::TECursor;
  if (IsNavigationKey(c) || c == char_FwdDelete) return EKeyStatus::ExtraEdit;
  if (c == char_Clear && e.KeyCode() == vkey_KeypadClear) return EKeyStatus::ExtraEdit;
  if (c < 32) return EKeyStatus::PassUp;
  return EKeyStatus::Input;
}

}  // namespace UKeyFilters

// ---------------------------------------------------------------------------------------
// The system's keyboard layout, through libxkbcommon.

namespace {

// One deleter for the three libxkbcommon types, so that unique_ptr drops the reference it holds.
struct xkb_release {
  void operator()(xkb_context* c) const { xkb_context_unref(c); }
  void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
  void operator()(xkb_state* s) const { xkb_state_unref(s); }
};

// A compiled layout and the modifier masks KeyTranslate sets.
struct keyboard_layout {
  std::unique_ptr<xkb_keymap, xkb_release> keymap;
  std::unique_ptr<xkb_state, xkb_release> state;
  xkb_mod_mask_t shift = 0;
  xkb_mod_mask_t option = 0;
  xkb_mod_mask_t caps = 0;
};

// Gives the mask of the first name the keymap defines, so the order of names is the order of
// preference; index 5 gives 0x20. A result of 0 means the keymap has none of them.
xkb_mod_mask_t ModMask(xkb_keymap* keymap, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const xkb_mod_index_t i = xkb_keymap_mod_get_index(keymap, name);
    if (i != XKB_MOD_INVALID) return xkb_mod_mask_t(1u) << i;
  }
  return 0;
}

// Takes over the caller's reference to the keymap, also on failure: once the keymap is in the
// layout, an early return releases it. A null keymap, the result of a failed compile, is passed on
// as null.
std::unique_ptr<keyboard_layout> MakeLayout(xkb_keymap* keymap) {
  if (!keymap) return nullptr;
  auto layout = std::make_unique<keyboard_layout>();
  layout->keymap.reset(keymap);
  layout->state.reset(xkb_state_new(keymap));
  if (!layout->state) return nullptr;
  layout->shift = ModMask(keymap, {XKB_MOD_NAME_SHIFT});
  // Option is the third level's shift.
  layout->option = ModMask(keymap, {"LevelThree", "Mod5"});
  layout->caps = ModMask(keymap, {XKB_MOD_NAME_CAPS});
  return layout;
}

// Made on first use and shared by the session's layout and those given as text.
xkb_context* Context() {
  static std::unique_ptr<xkb_context, xkb_release> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
  return context.get();
}

// Returned by reference so that callers can replace it; while it is null the session's layout
// applies.
std::unique_ptr<keyboard_layout>& TestLayout() {
  static std::unique_ptr<keyboard_layout> layout;
  return layout;
}

// Built once, at the first call, and kept even when it came out null. The platform name is read at
// that moment, so a call made before the Qt application exists settles on the US layout for the
// whole run.
keyboard_layout* SessionLayout() {
  static std::unique_ptr<keyboard_layout> layout = [] {
    std::unique_ptr<keyboard_layout> made;
    if (xkb_context* context = Context()) {
      // Offscreen there is no session keyboard: the US layout. Elsewhere the rules'
      // defaults (XKB_DEFAULT_LAYOUT and its relatives, else US).
      const QString platform = QGuiApplication::platformName();
      const bool offscreen = platform.isEmpty() || platform == "offscreen";
      xkb_rule_names names{};
      if (offscreen) names.layout = "us";
      made = MakeLayout(xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    }
    return made;
  }();
  return layout.get();
}

// The XKB key code of a virtual key code (Linux input codes plus 8), 0 for none.
xkb_keycode_t XkbKeyOf(int virtualCode) {
  // The first row wins where two keys share a virtual code: 114 is listed for 110 and 138 and
  // gives 118. The lowest result is 9, which leaves 0 free to mean none.
  for (const KeyRow& row : kScanToVirtual)
    if (row.code == virtualCode) return xkb_keycode_t(row.from + 8);
  return 0;
}

}  // namespace

// The layout stays owned here. A pointer to one given as text dies when UseKeyboardLayoutText
// replaces or resets it, so fetch it again after such a call.
const void* GetKeyboardLayoutData() {
  if (TestLayout()) return TestLayout().get();
  return SessionLayout();
}

bool UseKeyboardLayoutText(const char* xkbKeymap) {
  if (xkbKeymap == nullptr) {
    TestLayout().reset();
    return true;
  }
  xkb_context* context = Context();
  if (!context) return false;
  auto layout = MakeLayout(
      xkb_keymap_new_from_string(context, xkbKeymap, XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
  // The layout in use is replaced only after the new one is complete, so text that does not
  // compile changes nothing.
  if (!layout) return false;
  TestLayout() = std::move(layout);
  return true;
}

// Sets the modifiers on the layout's shared xkb state, reads the key's character and clears them
// again. For example, 0x0200 is key 0 with shiftKey: the table gives XKB key 38, which types 'A'
// (65) on the US layout.
uint32_t KeyTranslate(const void* data, uint16_t keyCode, uint32_t* deadKeyState) {
  if (deadKeyState) *deadKeyState = 0;
  auto* layout = static_cast<const keyboard_layout*>(data);
  if (!layout) return 0;
  const xkb_keycode_t key = XkbKeyOf(keyCode & 0x7F);
  if (key == 0) return 0;
  const uint16_t mods = uint16_t(keyCode & 0xFF00);
  xkb_mod_mask_t base = 0;
  if (mods & (shiftKey | rightShiftKey)) base |= layout->shift;
  if (mods & alphaLock) base |= layout->caps;
  const bool option = (mods & (optionKey | rightOptionKey | controlKey | rightControlKey)) != 0;
  xkb_state* state = layout->state.get();
  // Each update replaces the whole modifier state instead of adding to it, which is why the Option
  // pass below repeats `base`.
  xkb_state_update_mask(state, base, 0, 0, 0, 0, 0);
  // Kept for comparison: if adding Option leaves the level the same, the key has nothing of its
  // own to type with it. A four-level key typically goes from level 0 to 2.
  const xkb_level_index_t baseLevel = xkb_state_key_get_level(state, key, 0);
  if (option) {
    xkb_state_update_mask(state, base | layout->option, 0, 0, 0, 0, 0);
    // A key without a level of its own for Option types nothing with it.
    if (layout->option == 0 || xkb_state_key_get_level(state, key, 0) == baseLevel) {
      // The state outlives the call, so the modifiers are cleared on this early return as well as
      // on the normal path.
      xkb_state_update_mask(state, 0, 0, 0, 0, 0, 0);
      return 0;
    }
  }
  const uint32_t point = xkb_state_key_get_utf32(state, key);
  xkb_state_update_mask(state, 0, 0, 0, 0, 0, 0);
  // Only printable characters that fit in a byte are returned; control characters, 127 and
  // anything from 256 up become 0.
  return point >= 32 && point < 256 && point != 127 ? point : 0;
}
