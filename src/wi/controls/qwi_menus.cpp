// The Menu object of ⎕WI (see the header).
#include "wi/controls/qwi_menus.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "core/frame.h"
#include "host/charset.h"
#include "marshal/marshal.h"
#include "wi/controls/qwi_shapes.h"

namespace kova {

using namespace qwi;

namespace {

// Keeps a menu structure in step between APL properties and the backend's menu items. The order
// lives in plain vectors: a window's titles in the table that bars() returns, the items of a menu
// in its items_. container() finds the vector a menu sits in, and positions, radio groups and
// reordering all work through it. A property change goes into the object's own field first and
// then to the backend if there is a menu_, so the object can answer without one. A click climbs
// the parent_ chain to work out the path it reports to the owner at the top.
constexpr int32_t value_id = 2;
constexpr int32_t enabled_id = 5;
constexpr int32_t visible_id = 6;
constexpr int32_t caption_id = 8;
constexpr int32_t style_id = 13;
constexpr int32_t group_id = 25;
constexpr int32_t order_id = 60;
constexpr int32_t shortcut_id = 61;
constexpr int32_t separator_id = 62;
constexpr int32_t popup_id = 298;
constexpr int32_t on_popup = 19;
constexpr int32_t caption_most = 255;
constexpr size_t name_caption_most = 256;
constexpr int32_t group_most = 255;
constexpr int32_t no_modifier = 2;
constexpr int32_t path_weight = 100;
constexpr char separator_caption[] = "-";

// The titles of each window's menu bar, in order.
std::unordered_map<const QwiObj*, std::vector<QwiMenu*>>& bars() {
  // A local static is built on the first call, so the order in which source files are initialised
  // does not matter. The keys are window addresses; DeleteYourself drops an entry when its last
  // title goes, so that a later window at the same address does not inherit it.
  static std::unordered_map<const QwiObj*, std::vector<QwiMenu*>> titles;
  return titles;
}

bool is_window(const QwiObj* o) { return o && o->class_id() == qcls::form; }

// The buffer allows four bytes for each internal byte and one for the terminator, so a 3-byte name
// gets 13. The result is then cut at its terminator, and at 256 bytes if it is longer.
std::string caption_of_name(const std::string& internal) {
  std::string s(internal.size() * 4 + 1, 0);
  string_internal_to_font(internal.c_str(), s.data(), s.size());
  s.resize(std::min(std::strlen(s.c_str()), name_caption_most));
  return s;
}

// A key character in the display font, upper-cased.
int32_t key_of(const uint8_t* value) {
  // Reads the first element without a test, so callers must rule out an empty value first. The
  // unsigned type matters too: std::toupper is undefined for negative values, which a signed char
  // above 127 would give.
  const uint8_t c = fontout(sub_data(value)[0]);
  return std::toupper(c);
}

}  // namespace

// The parent decides the role, and a menu under any other parent gets neither item nor pop-up.
// Each throw comes before the object enters a list, so a failed construction leaves no pointer to
// a dead menu behind.
QwiMenu::QwiMenu(apl_task* task, const std::string& name, QwiObj* parent) : QwiObj(task, parent) {
  name_ = name;
  class_id_ = qcls::menu;
  gui_ = gui_backend();
  auto* parent_menu = dynamic_cast<QwiMenu*>(parent);
  std::vector<QwiMenu*>* list = nullptr;
  if (is_window(parent)) {
    item_ = true;
    list = &bars()[parent];
    if (gui_) {
      auto* window = dynamic_cast<QwiVisbase*>(parent);
      if (window && window->widget()) {
        menu_ = gui_->make_menu_title(this, window->widget());
        if (!menu_) throw qerr::no_memory;
      }
    }
  } else if (parent_menu && (parent_menu->item_ || parent_menu->popup_)) {
    item_ = true;
    list = &parent_menu->items_;
    if (gui_ && parent_menu->menu_) {
      menu_ = gui_->make_menu_item(this, parent_menu->menu_);
      if (!menu_) throw qerr::no_memory;
    }
  } else if (parent && parent->class_id() == system_class) {
    popup_ = true;
    // A pop-up is the main side's, which may not have been needed before it.
    if (const int rc = main_side_needed()) throw rc;
    // Asked again because the call above may have started the main side, and the backend with it.
    gui_ = gui_backend();
    if (gui_) {
      menu_ = gui_->make_popup_menu(this);
      if (!menu_) throw qerr::no_memory;
    }
  }
  // Must come before position() below, which searches this list for the object; a new item
  // therefore starts in last place.
  if (list) list->push_back(this);
  if (item_) {
    caption_ = caption_of_name(name);
    visible_ = true;
    follows_open_ = true;
    if (menu_) {
      gui_->set_menu_caption(menu_, caption_);
      gui_->set_menu_state(menu_, qwi_menu_state::position, position());
    }
  }
}

QwiMenu::~QwiMenu() {
  if (menu_ && gui_) gui_->destroy_menu(menu_);
}

void QwiMenu::DeleteYourself() {
  // Out of its menu first: the items after it move up.
  if (std::vector<QwiMenu*>* list = container()) {
    // Done while parent_ still leads to the list. The positions are pushed before the table entry
    // is erased, since erasing it destroys the vector that list points to.
    list->erase(std::remove(list->begin(), list->end(), this), list->end());
    push_positions(*list);
    if (list->empty() && is_window(parent_)) bars().erase(parent_);
  }
  QwiObj::DeleteYourself();
}

// Null for a pop-up, for a menu without a role and for a window with no titles. The pointer into
// the table survives the adding of other windows, as an unordered_map does not move its elements,
// but not the erasing of this window's entry.
std::vector<QwiMenu*>* QwiMenu::container() const {
  if (!item_ || !parent_) return nullptr;
  if (is_window(parent_)) {
    const auto at = bars().find(parent_);
    return at == bars().end() ? nullptr : &at->second;
  }
  auto* p = dynamic_cast<QwiMenu*>(parent_);
  return p ? &p->items_ : nullptr;
}

// Found by searching, so no stored index can go stale. A menu that is in no list also gives 0, the
// same as the first item.
int32_t QwiMenu::position() const {
  const std::vector<QwiMenu*>* list = container();
  if (!list) return 0;
  const auto at = std::find(list->begin(), list->end(), this);
  return at == list->end() ? 0 : static_cast<int32_t>(at - list->begin());
}

// Needed after each removal or move, because the backend holds a position of its own for every
// item. Items without a backend menu are passed over.
void QwiMenu::push_positions(const std::vector<QwiMenu*>& items) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i]->menu_) gui_->set_menu_state(items[i]->menu_, qwi_menu_state::position, static_cast<int32_t>(i));
}

qwi_widget* QwiMenu::window_form() const {
  auto* w = dynamic_cast<QwiVisbase*>(window_);
  return w ? w->widget() : nullptr;
}

// The backend's mark wins over checked_, because the framework can change marks itself and the
// field may then lag behind.
bool QwiMenu::checked() const {
  return menu_ ? gui_->menu_state(menu_, qwi_menu_state::checked) != 0 : checked_;
}

void QwiMenu::set_checked(bool on) {
  checked_ = on;
  if (menu_) gui_->set_menu_state(menu_, qwi_menu_state::checked, on ? 1 : 0);
  // A radio item turned on turns off the others of its group in its menu.
  if (!on || group_ == 0) return;
  // Only items of the same list are compared, so equal group numbers in two different menus do not
  // affect each other. Group 0 means no group and never turns anything off.
  if (std::vector<QwiMenu*>* list = container())
    for (QwiMenu* m : *list)
      if (m != this && m->group_ == group_ && m->checked_) {
        m->checked_ = false;
        if (m->menu_) gui_->set_menu_state(m->menu_, qwi_menu_state::checked, 0);
      }
}

void QwiMenu::OpenYourself() {
  const bool was_open = opened_;
  QwiObj::OpenYourself();
  // Until the first opening a visible item is only recorded as such; this is where the backend
  // learns of it. Opening again changes nothing here.
  if (!was_open && menu_ && item_ && visible_) gui_->set_menu_state(menu_, qwi_menu_state::visible, 1);
}

void QwiMenu::ValidForClass(bool* props, bool* events) {
  QwiObj::ValidAtThisLevel(props, events);
  for (int32_t id : {value_id, enabled_id, visible_id, caption_id, style_id, group_id, order_id, shortcut_id,
                     separator_id, int32_t(prop::click), popup_id})
    props[id] = true;
  events[on_popup] = true;
  events[ev::click] = true;
}

int QwiMenu::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  // True when the object has no item: the cases that ask it then answer a pop-up or a menu without
  // a role with a domain error.
  auto needs_item = [&]() { return !item_; };
  switch (id) {
    case value_id:
      if (needs_item()) return qerr::domain;
      return deliver(result, space, ints_image({checked() ? 1 : 0}, {}));
    case enabled_id:
      if (needs_item()) return qerr::domain;
      return deliver(result, space, ints_image({enabled_ ? 1 : 0}, {}));
    case visible_id: return deliver(result, space, ints_image({visible_ ? 1 : 0}, {}));
    case caption_id:
      if (needs_item()) return qerr::domain;
      return deliver(result, space, text_image(display_to_internal(caption_.c_str())));
    case style_id: return deliver(result, space, ints_image({style_}, {}));
    case group_id:
      if (needs_item()) return qerr::domain;
      return deliver(result, space, ints_image({group_}, {}));
    case order_id:
      if (needs_item()) return qerr::domain;
      return deliver(result, space, ints_image({position() + 1}, {}));
    case shortcut_id:
      if (needs_item()) return qerr::domain;
      // key_ holds 0 to 65535, and the cast shows the upper half as negative numbers: a key set as
      // -1 is stored as 65535 and reads back as -1.
      return deliver(result, space, ints_image({static_cast<int16_t>(key_), no_modifier}, {2}));
    case separator_id:
      if (needs_item()) return qerr::domain;
      // Any caption that begins with the separator character counts, not just that character
      // alone. An empty caption gives 0.
      return deliver(result, space, ints_image({caption_.compare(0, 1, separator_caption) == 0 ? 1 : 0}, {}));
    case popup_id:
      if (!popup_) return qerr::domain;
      // Reading the property is what opens the pop-up, here at 0 0; setting it opens the menu at a
      // given place. The answer is an empty 0 by 0 matrix.
      if (menu_) gui_->popup(menu_, 0, 0, true);
      return deliver(result, space, ints_image({}, {0, 0}));
    default: return QwiObj::GetProperty(id, result, space);
  }
}

int QwiMenu::SetProperty(int32_t id, const uint8_t* value) {
  // All changes, the base class's included, pass through this one call, so the refresh below needs
  // no copy in each case. Opening a pop-up alters no menu bar and is left out.
  const int rc = set_property(id, value);
  // The menu bar of an active form shows the change at once.
  if (rc >= 0 && id != popup_id)
    if (qwi_widget* form = window_form(); form && gui_ && gui_->form_active(form)) gui_->activate_form(form);
  return rc;
}

int QwiMenu::set_property(int32_t id, const uint8_t* value) {
  int32_t v = 0;
  switch (id) {
    case value_id:
      if (!item_ || get_one_boolean(value, &v) != 0) return qerr::domain;
      set_checked(v != 0);
      return 0;
    case enabled_id:
      if (!item_ || get_one_boolean(value, &v) != 0) return qerr::domain;
      enabled_ = v != 0;
      if (menu_) gui_->set_menu_state(menu_, qwi_menu_state::enabled, v);
      return 0;
    case visible_id:
      if (!item_ || get_one_integer(value, &v) != 0) return qerr::domain;
      // Both 0 and -1 hide, and hiding reaches the backend at once. Showing waits for OpenYourself
      // if the object is not open yet.
      if (v == 0 || v == -1) {
        visible_ = false;
        if (menu_) gui_->set_menu_state(menu_, qwi_menu_state::visible, 0);
        return 0;
      }
      if (v != 1) return qerr::domain;
      visible_ = true;
      if (menu_ && opened_) gui_->set_menu_state(menu_, qwi_menu_state::visible, 1);
      return 0;
    case caption_id: {
      if (!item_) return qerr::domain;
      std::string c;
      if (const int rc = get_translated_caption(value, c, caption_most)) return rc;
      caption_ = std::move(c);
      if (menu_) gui_->set_menu_caption(menu_, caption_);
      return 0;
    }
    case style_id:
      if (get_one_boolean(value, &v) != 0) return qerr::domain;
      style_ = v;
      return 0;
    case group_id:
      if (!item_ || get_one_integer(value, &v) != 0 || v < 0 || v > group_most) return qerr::domain;
      group_ = v;
      if (menu_) gui_->set_menu_state(menu_, qwi_menu_state::group, v);
      return 0;
    case order_id: {
      if (!item_) return qerr::domain;
      double f[1] = {0};
      uint32_t n = 0;
      // Any other count of numbers is no order.
      if (sub_count(value) != 1 || read_number_list(value, f, 1, &n) != 0 || n != 1) return 0;
      std::vector<QwiMenu*>* list = container();
      if (!list) return 0;
      const int32_t last = static_cast<int32_t>(list->size()) - 1;
      // Orders count from 1 and fractions round up: 2.3 becomes 3 and so index 2. Values outside
      // the list go to its nearest end, so 0 gives the first place and 9 in a list of five gives
      // index 4.
      const int32_t to = std::clamp(static_cast<int32_t>(std::ceil(f[0])) - 1, 0, last);
      // Taken out before it is put in again, so the index refers to the list without this item.
      // The highest index, last, is then the end of the shortened list, where an insert is still
      // valid.
      list->erase(std::remove(list->begin(), list->end(), this), list->end());
      list->insert(list->begin() + to, this);
      push_positions(*list);
      return 0;
    }
    case shortcut_id: {
      if (!item_) return qerr::domain;
      // An empty value leaves the shortcut as it was, and also keeps key_of from reading a
      // character that is not there.
      if (sub_count(value) == 0) return 0;
      int32_t key = 0;
      const uint8_t type = sub_type(value);
      if (type == ty::character) {
        key = key_of(value);
      } else if (type == ty::nested && sub_type(sub_item(value, 0)) == ty::character) {
        // A character and a modifier.
        if (sub_count(value) != 2) return qerr::length;
        const uint8_t* k = sub_item(value, 0);
        int32_t modifier = 0;
        if (sub_count(k) == 0) return qerr::domain;
        if (get_one_integer(sub_item(value, 1), &modifier) != 0) return qerr::domain;
        key = key_of(k);
      } else {
        // A key code and a modifier.
        double k[2] = {0, no_modifier};
        uint32_t n = 0;
        if (const int rc = read_number_list(value, k, 2, &n)) return rc;
        key = static_cast<int32_t>(k[0]);
      }
      // Only the low 16 bits are kept, which the cast in GetProperty relies on.
      key_ = key & 0xFFFF;
      if (menu_) gui_->set_menu_state(menu_, qwi_menu_state::key, key_);
      return 0;
    }
    case separator_id:
      if (!item_ || get_one_boolean(value, &v) != 0) return qerr::domain;
      if (v == 1) {
        caption_.assign(1, separator_caption[0]);
        if (menu_) gui_->set_menu_caption(menu_, caption_);
      }
      return 0;
    case popup_id: {
      if (!popup_) return qerr::domain;
      double f[2] = {0, 0};
      uint32_t n = 0;
      // A domain error goes back as it is; every other failure, and any count but two, becomes a
      // length error.
      if (const int rc = read_number_list(value, f, 2, &n); rc == qerr::domain) return rc;
      else if (rc != 0 || n != 2) return qerr::length;
      double x = 0, y = 0;
      GetObjectScale(&x, &y, true);
      // The value is row then column while the backend takes x first, so the two are swapped. With
      // a scale of 8 across and 16 down, 2 5 opens the menu at x 40, y 32.
      if (menu_) gui_->popup(menu_, static_cast<int32_t>(f[1] * x), static_cast<int32_t>(f[0] * y), false);
      return 0;
    }
    default: return QwiObj::SetProperty(id, value);
  }
}

void QwiMenu::OnClickHandler() {
  // The marks change before any event is raised, so a handler that reads the value sees the new
  // state. An item in a group ends up marked even if the toggle has just cleared it.
  if (style_ == 1) set_checked(!checked());
  if (group_ != 0) set_checked(true);
  CheckUserEvent(ev::click);
  // The path of the choice: a hundredfold place for each menu level.
  int32_t code = 0, weight = 1;
  // The innermost item takes the lowest place. For the fourth item of a submenu that is the third
  // item under the second title, the sum is 4 + 3 × 100 = 304, and the window gets 2 and 304.
  // Under a pop-up the first number is 0. The climb stops at the first parent that is not a Menu,
  // which is the owner.
  const QwiMenu* current = this;
  while (auto* up = dynamic_cast<QwiMenu*>(current->parent_)) {
    code += (current->position() + 1) * weight;
    weight *= path_weight;
    current = up;
  }
  QwiObj* owner = current->parent_;
  if (!owner) return;
  owner->CheckUserEvent(ev::menu, current->popup_ ? 0 : current->position() + 1, code);
}

void QwiMenu::OnPopupHandler() { CheckUserEvent(on_popup); }

// --- The maker -----------------------------------------------------------------------------------

namespace {

QwiObj* make_menu(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiMenu(task, name, parent);
}

}  // namespace

// Has to run before a Menu can be made through the table.
void install_menu_controls() { QwiSystem::makers[qcls::menu] = make_menu; }

}  // namespace kova
