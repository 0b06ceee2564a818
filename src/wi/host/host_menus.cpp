// The host channel's menus (see the header).
#include "wi/host/host_menus.h"

#include <string>

#include "core/byte_order.h"
#include "core/primitives.h"
#include "host/charset.h"
#include "marshal/marshal.h"

namespace kova {

namespace {

constexpr int ok = 0, wrong_value = 12, wrong_length = 20, unknown = 24, not_found = 88;
// Codes 10 to 19 are the numbered menus, each with a slot; further menus have numbers from 20.
constexpr int32_t first_slot = 10, slot_count = 10, first_additional = 20;
constexpr uint8_t escape = 27, carriage_return = 13;
constexpr size_t text_max = 255;

host_menu_hooks g_hooks;

struct windowing_task_state {
  host_menu_state menus;
};

// The text is in internal characters, so '<' is converted before it is compared.
bool is_end_mark(uint8_t c) { return c == carriage_return || c == fontin('<'); }

// The current menu bar becomes the task's: saved the first time, else put back.
void make_current(host_menu_state& m) {
  if (!m.saved)
    m.saved = GetMenuBar();
  else
    SetMenuBar(m.saved);
}

void resave(host_device_state& state, host_menu_state& m) {
  // Called after each change to the bar: without it the next make_current would put back the bar
  // as it was before the change. The old handle is disposed of here, so holders of it must take
  // the new one from the hook.
  if (m.saved) DisposeMenuBar(m.saved);
  m.saved = GetMenuBar();
  if (g_hooks.saved_bar_changed) g_hooks.saved_bar_changed(state, m.saved);
}

// Reads a title or an item from `at`: the characters up to an end mark or the
// end, converted except after an escape. 12 for an escape without its two
// characters.
int read_part(const uint8_t* text, uint32_t n, uint32_t& at, std::string& out, bool& ended) {
  out.clear();
  ended = false;
  while (at < n) {
    const uint8_t c = text[at];
    if (is_end_mark(c)) {
      ++at;
      ended = true;
      return ok;
    }
    if (c == escape) {
      // With 5 characters an escape at index 2 still has its two, at 3 and 4; one at index 3 does
      // not.
      if (at + 2 >= n) return wrong_value;
      out.push_back(char(c));
      // Both are taken as they are, even if one equals an end mark.
      out.push_back(char(text[at + 1]));
      out.push_back(char(text[at + 2]));
      at += 3;
      continue;
    }
    out.push_back(char(fontout(c)));
    ++at;
  }
  return ok;
}

int create_menu(host_device_state& state, host_menu_state& m, int32_t id, const uint8_t* text, uint32_t n,
                int32_t before, LMenu** made) {
  *made = nullptr;
  if (n == 0) return wrong_value;
  uint32_t at = 0;
  std::string title;
  bool ended = false;
  if (const int r = read_part(text, n, at, title, ended)) return r;
  if (title.size() > text_max) return wrong_length;
  // The title needs its end mark: "File" alone gives 12, "File<" a menu without items, and
  // "File<Open<Close" one with two.
  if (!ended) return wrong_value;
  auto* menu = new LMenu(ResIDT(id), title);
  while (at < n) {
    std::string item;
    const int r = read_part(text, n, at, item, ended);
    if (r != 0 || item.size() > text_max) {
      // The menu is not in the bar yet, so deleting it is all there is to undo.
      delete menu;
      return wrong_value;
    }
    // Two end marks in a row add no item.
    if (item.empty()) continue;
    menu->InsertCommand(item, 0, menu->CountItems());
  }
  InsertMenu(menu, ResIDT(before));
  resave(state, m);
  *made = menu;
  return ok;
}

bool character_vector(const uint8_t* v) { return v[8] == ty::character && rd16(v + 10) == 4; }
uint32_t length_of(const uint8_t* v) { return rd32(v + 12); }
const uint8_t* text_of(const uint8_t* v) { return v + 16; }

// `id` must be 10 to 19, as it indexes the slots directly. An empty slot is fine, since deleting
// null does nothing.
void release_slot(host_menu_state& m, int32_t id) {
  LMenu*& slot = m.numbered[id - first_slot];
  delete slot;  // leaves the menu bar
  slot = nullptr;
}

}  // namespace

host_menu_state& host_menus_of(host_device_state& state) {
  if (!state.windowing) state.windowing = std::make_shared<windowing_task_state>();
  // The cast is unchecked: `windowing` must hold nothing but this type.
  return static_cast<windowing_task_state*>(state.windowing.get())->menus;
}

void set_host_menu_hooks(const host_menu_hooks& hooks) { g_hooks = hooks; }

int mac_r1000_menu(host_device_state&, int32_t, uint8_t*, uint32_t) {
  // The last choice (read 100) is answered before the windowing side is asked.
  return unknown;
}

int mac_w1000_menu(host_device_state& state, int32_t code, int32_t a, int32_t b, const uint8_t* value) {
  host_menu_state& m = host_menus_of(state);
  if (code >= first_slot && code < first_slot + slot_count) {
    if (!character_vector(value)) return wrong_value;
    make_current(m);
    // The old menu goes before the new text is read, so a text that fails leaves the slot empty.
    DeleteMenu(ResIDT(code));
    release_slot(m, code);
    LMenu* made = nullptr;
    const int r = create_menu(state, m, code, text_of(value), length_of(value), 0, &made);
    m.numbered[code - first_slot] = made;
    return r;
  }
  switch (code) {
    case 101: mac_restore_menu_bar(state); return ok;
    case 102: DrawMenuBar(); return ok;
    case 103:
      make_current(m);
      ClearMenuBar();
      resave(state, m);
      store_host_menu_choice(state, 0, 0);
      return ok;
    case 104: {
      int32_t id = 0;
      if (get_one_integer(value, &id) != 0) return wrong_value;
      make_current(m);
      if (id <= 9) {
        // Menus up to 9 are not deleted but marked hidden, one bit each: 3 sets bit 3, adding 8 to
        // the mask. The remainder keeps the shift below 32 for negative numbers too.
        state.hidden_menu_mask |= 1u << (uint32_t(id) % 32);
        if (g_hooks.hidden_menus_changed) g_hooks.hidden_menus_changed(state, state.hidden_menu_mask);
      } else {
        DeleteMenu(ResIDT(id));
        if (id >= first_slot && id < first_additional)
          release_slot(m, id);
        else
          delete LMenu::FetchMenu(ResIDT(id));
      }
      resave(state, m);
      return ok;
    }
    case 105:
    case 106: {
      // Menu, item and switch: with code 105, 12 3 0 disables item 3 of menu 12; with 106 it
      // removes that item's check mark.
      int32_t v[3];
      uint32_t n = 0;
      if (const int r = get_n_integers(value, v, 3, &n)) return r;
      if (n != 3) return wrong_length;
      make_current(m);
      LMenu* menu = GetMenuHandle(ResIDT(v[0]));
      if (!menu) return not_found;
      if (code == 105) {
        if (v[2]) EnableMenuItem(menu, int16_t(v[1]));
        else DisableMenuItem(menu, int16_t(v[1]));
      } else {
        SetItemMark(menu, int16_t(v[1]), v[2] ? kCheckMark : 0);
      }
      return ok;
    }
    case 107: {
      if (a < first_additional || !character_vector(value)) return wrong_value;
      // Answered here because create_menu would give 12 for an empty text.
      if (length_of(value) == 0) return ok;
      make_current(m);
      LMenu* made = nullptr;
      return create_menu(state, m, a, text_of(value), length_of(value), b, &made);
    }
    default: return unknown;
  }
}

void mac_restore_menu_bar(host_device_state& state) {
  // Tested first because host_menus_of would create the record; without one there is nothing to
  // undo.
  if (!state.windowing) return;
  host_menu_state& m = host_menus_of(state);
  for (int32_t id = first_slot; id < first_slot + slot_count; ++id) release_slot(m, id);
  if (m.saved) DisposeMenuBar(m.saved);
  // With no saved bar, the next make_current saves whichever bar is current then.
  m.saved = nullptr;
  state.hidden_menu_mask = 0;
  if (g_hooks.restored) g_hooks.restored(state);
}

}  // namespace kova
