// Keys of the development environment: every key event's character through
// the APL keymap in force, the function keys' texts and the symbol-palette
// key, the bookkeeping of the keyboard layout, and the command of a
// Command-key shortcut.
//
// The application object answers the framework's TranslateKey,
// HandleFunctionKey, KeyboardChanged and AppFindKeyCommand with these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/events.h"
#include "platform/types.h"

namespace kova {

// The character, in the display font's encoding, that the key produces:
// key code 127 types the display form of internal 254; backspace stays 8
// unless Control is held; the keypad's Enter (3) becomes Return (13); with
// the apl_keyboard setting on, key codes 0 to 78 go through the unified or
// the standard keymap (by unified_keyboard), Control counting as Option and
// Caps Lock giving way to Shift and to Option.
char translate_apl_key(char character, int key_code, uint16_t modifiers);

// A key with its modifiers.
struct key_stroke {
  int key_code;
  uint16_t modifiers;
};

// The key that types internal character `code` through the keymap in force:
// the first of key codes 0 to 78 that gives it plain, else with Shift, with
// Option, with Option and Shift (tried in that order for each state over all
// keys). Nothing with the apl_keyboard setting off, without a keymap, for 0,
// and when no key types it.
std::optional<key_stroke> key_for_character(uint8_t code);

// What a function key reaches in the application.
class function_key_host {
 public:
  virtual ~function_key_host() = default;
  virtual bool has_front_form() = 0;
  // Texts 0 to 14 for F1 to F15, 15 to 29 for the same with Shift.
  virtual std::string function_key_text(int number) = 0;
  // Message 107 to every window of every shell (the symbol-palette key).
  virtual void broadcast_palette_key() = 0;
  // The front form is a session window: each character is offered to its key
  // handler, which may consume it (sets it to 0), else inserted at the caret.
  virtual bool front_is_session() = 0;
  virtual void offer_session_key(char& character) = 0;
  virtual void insert_session_character(char character) = 0;
  // The front form is another text window: the text goes in at the caret.
  virtual bool front_is_shell_text() = 0;
  virtual void insert_shell_text(const std::string& text) = 0;
};

// Function key `number` (0 for F1 to 14 for F15): true when it was used.
// Shift adds 15. With an empty text, the key that menu_key_dozideva names
// (counted from 1) opens the symbol palette.
bool handle_apl_function_key(int number, uint16_t modifiers, function_key_host& host);

// The id of the APL keyboard layout (and of its icon).
constexpr int16_t apl_keyboard_layout_id = 15151;

// The keyboard layout as the application keeps it. The system's own layout
// is never switched: the script variables (32 the Roman script's layout, 34
// its icon) and the key script are kept here as they would have been set.
struct keyboard_layout_state {
  int16_t mSavedKeyboardLayout = 0;  // the user's layout at start
  int16_t mSavedKeyboardIcon = 0;
  int16_t mCurrentKeyboardLayout = 0;
  int16_t mRomanKeyboardLayout = 0;  // script variable 32
  int16_t mRomanKeyboardIcon = 0;    // script variable 34
  int mKeyScript = 0;                // the last script selected (0: Roman)

  // Brings the layout in line with the apl_keyboard setting.
  void KeyboardChanged();
};

// The command of a Command-key shortcut in the current menu bar, 0 for none;
// menu_choice gets menu id << 16 | item (0 for none). Command-Q is Quit (10)
// whatever the menus give it.
CommandT app_find_key_command(const EventRecord& event, int32_t& menu_choice);

}  // namespace kova
