/*
 * Turns key presses into characters, inserted texts or menu commands. Typing goes through the
 * keymap in force and then into the display encoding, while the reverse lookup searches the same
 * keymap for an internal character. The settings are read on each call, so a switch of keyboard
 * counts from the next key. Function keys act on the application only through the host interface,
 * and menu shortcuts are found by walking the current menu bar.
 */
#include "ide/shell/key_translation.h"

#include <cctype>

#include "host/charset.h"
#include "host/settings.h"
#include "ide/shell/app_commands.h"
#include "ide/shell/keymaps.h"
#include "platform/menu_model.h"

namespace kova {

namespace {

// Each modifier has two bits, one per side of the keyboard; testing against the pair makes either
// key count.
constexpr uint16_t any_shift = shiftKey | rightShiftKey;
constexpr uint16_t any_option = optionKey | rightOptionKey;
constexpr uint16_t any_control = controlKey | rightControlKey;

// The record byte of each combination of Shift (1), Caps Lock (2) and
// Option (4): Shift wins over Caps Lock, Caps Lock is ignored with Option.
constexpr int column_of[8] = {keymap_plain,  keymap_shift,        keymap_caps_lock, keymap_shift,
                              keymap_option, keymap_option_shift, keymap_option,    keymap_option_shift};

constexpr int function_key_count = 15;
constexpr CommandT cmd_Quit = CommandT(app_command::Quit);

}  // namespace

char translate_apl_key(char character, int key_code, uint16_t modifiers) {
  if (key_code == 127) return char(fontout(254));
  uint8_t c = uint8_t(character);
  // Control-H also arrives as character 8, so with Control held the key goes on to the keymap.
  if (c == 8 && !(modifiers & any_control)) return 8;
  if (c == 3) c = 13;
  const kova_settings& s = settings();
  if (!s.apl_keyboard || key_code > 78 || key_code < 0) return char(c);
  const uint8_t* record = keymap_record(s.unified_keyboard ? uni_key_map : std_key_map, key_code);
  if (record == nullptr) return char(c);
  // Control must be turned into Option before the index is formed. Control+Shift gives 1 + 4 = 5,
  // the Option+Shift byte; Shift+Caps Lock gives 1 + 2 = 3, the Shift byte.
  if (modifiers & any_control) modifiers |= optionKey;
  int index = ((modifiers & any_shift) ? 1 : 0) + ((modifiers & alphaLock) ? 2 : 0) + ((modifiers & any_option) ? 4 : 0);
  return char(fontout(record[column_of[index]]));
}

std::optional<key_stroke> key_for_character(uint8_t code) {
  const kova_settings& s = settings();
  const uint8_t* keymap = s.unified_keyboard ? uni_key_map : std_key_map;
  if (!s.apl_keyboard || keymap == nullptr || code == 0) return std::nullopt;
  struct state {
    int column;
    uint16_t modifiers;
  };
  constexpr state states[] = {{keymap_plain, 0},
                              {keymap_shift, shiftKey},
                              {keymap_option, optionKey},
                              {keymap_option_shift, uint16_t(optionKey | shiftKey)}};
  // The state is the outer loop, so a plain key late in the keymap beats a shifted one early in
  // it. The record needs no null test: the keymap was checked above and key stays below
  // keymap_keys.
  for (const state& st : states)
    for (int key = 0; key < keymap_keys; ++key)
      if (keymap_record(keymap, key)[st.column] == code) return key_stroke{key, st.modifiers};
  return std::nullopt;
}

bool handle_apl_function_key(int number, uint16_t modifiers, function_key_host& host) {
  // Shift+F3 arrives as 2 and becomes 17, its text number; the palette setting would name it as
  // 18.
  if (modifiers & any_shift) number += function_key_count;
  if (number < 0 || number >= 2 * function_key_count || !host.has_front_form()) return false;
  std::string text = host.function_key_text(number);
  if (text.empty() && settings().menu_key_dozideva == number + 1) {
    host.broadcast_palette_key();
    return true;
  }
  if (host.front_is_session()) {
    // c is a copy that the key handler may set to 0, hence the second test. An empty text inserts
    // nothing, yet the key counts as used.
    for (char c : text) {
      host.offer_session_key(c);
      if (c != 0) host.insert_session_character(c);
    }
    return true;
  }
  if (host.front_is_shell_text()) {
    host.insert_shell_text(text);
    return true;
  }
  return false;
}

void keyboard_layout_state::KeyboardChanged() {
  bool apl = settings().apl_keyboard;
  int16_t wanted = apl ? apl_keyboard_layout_id : mSavedKeyboardLayout;
  // When the wanted layout is already current, nothing changes, the icon and key script included.
  if (mCurrentKeyboardLayout == wanted) return;
  mRomanKeyboardLayout = wanted;
  mRomanKeyboardIcon = apl ? apl_keyboard_layout_id : mSavedKeyboardIcon;
  mKeyScript = 0;
  mCurrentKeyboardLayout = wanted;
}

CommandT app_find_key_command(const EventRecord& event, int32_t& menu_choice) {
  menu_choice = 0;
  if (!(event.modifiers & cmdKey) || LMenuBar::sMenuBar == nullptr) return 0;
  // As the menu manager's MenuKey: the enabled items of the enabled menus now in the bar.
  int key = std::toupper(event.CharCode());
  if (key == 0) return 0;
  for (ResIDT id : CurrentMenuList().menus) {
    const LMenu* menu = LMenu::FetchMenu(id);
    if (menu == nullptr || !menu->IsEnabled()) continue;
    for (int16_t i = 1; i <= menu->CountItems(); ++i) {
      const SMenuItem* item = menu->Item(i);
      // Both sides are upper-cased, so Command-c finds an item with key C. A hierarchical item's
      // key marks a submenu and is no shortcut.
      if (item->key == 0 || item->key == kHierarchicalKey || !item->enabled || std::toupper(item->key) != key)
        continue;
      // Menu 129, item 3 gives 129 * 65536 + 3 = 8454147. A menu id of zero or below stays under
      // 0x10000 and yields no command.
      menu_choice = int32_t(id) << 16 | i;
      if (menu_choice < 0x10000) return 0;
      // Reached only when an enabled item carries the Q key; without one the result is 0.
      if (key == 'Q') return cmd_Quit;
      return item->command;
    }
  }
  return 0;
}

}  // namespace kova
