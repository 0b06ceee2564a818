// The window-object base: the tree, names, user properties, handlers, the
// properties every object answers, closing and deleting.
#include <algorithm>
#include <cstring>

#include "core/frame.h"
#include "core/primitives.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "marshal/marshal.h"
#include "task/apl_task.h"
#include "wi/core/qwi.h"

namespace kova {

using namespace qwi;

namespace {

// SetProperty refuses to rename an object whose name starts with this.
constexpr uint8_t sysobj_prefix[] = "sysobj_";
constexpr int32_t scale_modes = 6;
// The least space the units property accepts; its twelve doubles take 96 of these bytes.
constexpr uint32_t units_bytes = 116;

// Reads a name of a pair: raw text of at most `maximum` characters, seven bits.
int read_pair_name(const uint8_t* value, size_t maximum, std::string& out) {
  // One byte more than the limit, for the terminator.
  std::vector<char> buffer(maximum + 1);
  if (get_raw_text(value, buffer.data(), static_cast<uint32_t>(maximum)) != 0) return qerr::domain;
  // The top bits are cleared so that the name can be compared with the name tables.
  out = seven_bits(reinterpret_cast<const uint8_t*>(buffer.data()), std::strlen(buffer.data()));
  return 0;
}

}  // namespace

// Handler nodes are shared by count, and whoever gives up the last reference deletes the node.
// When the object lets go first, the node lives on for its other holders with its event and text,
// but its links are cleared so that nobody reaches a deleted object or the old list through it.
void release_node(_qwi_cb* node, bool from_object) {
  if (!node) return;
  if (--node->references < 1) {
    delete node;
    return;
  }
  if (from_object) {
    node->next = nullptr;
    node->owner = nullptr;
    node->self = nullptr;
  }
}

// The scale and the aquaadjust setting are copied from the parent once; a later change in the
// parent does not reach children that already exist. The new object is not yet among the parent's
// children: link_child does that.
QwiObj::QwiObj(apl_task* task, QwiObj* parent) : task_(task), parent_(parent) {
  if (parent) {
    system_ = parent->system_;
    aquaadjust_ = parent->aquaadjust_;
    scale_ = parent->scale_;
    // The containing window: the top-level ancestor when it is a window.
    const QwiObj* top = parent;
    while (top->parent_ && top->parent_->parent_) top = top->parent_;
    // The climb stops at the object directly below the root. With root, form, frame and button, a
    // button made in the frame climbs to the form and keeps it as its window. An object made
    // directly under the root gets no window here.
    if (top->parent_ && top->class_id_ == qcls::form) window_ = const_cast<QwiObj*>(top);
  }
}

// Handler nodes are not released here and the parent is not told. DeleteYourself does both before
// its delete, so objects must go that way.
QwiObj::~QwiObj() = default;


qwi_object* QwiObj::child(const char* name) {
  // A program mostly asks for the same child again: the last one found
  // answers without a look-up.
  if (last_child_ && last_child_->name_ == name) return last_child_;
  const auto at = child_index_.find(name);
  if (at == child_index_.end()) return nullptr;
  // This pointer must not outlive the child: unlink_child and set_name clear it, and so must any
  // new code that removes or renames one.
  last_child_ = at->second;
  return at->second;
}

// The list keeps the order of creation for the children property, and the index serves look-ups by
// name. When a name is already taken, emplace keeps the older child in the index and the new one
// is found only through the list.
void QwiObj::link_child(QwiObj* c) {
  ++qwi_tree_changes;
  children_.push_back(c);
  child_index_.emplace(c->name_, c);
}

void QwiObj::unlink_child(QwiObj* c) {
  ++qwi_tree_changes;
  const auto at = std::find(children_.begin(), children_.end(), c);
  if (at != children_.end()) children_.erase(at);
  // The child is about to be deleted in DeleteYourself, and a pointer left here would make the
  // next look-up read freed memory.
  if (last_child_ == c) last_child_ = nullptr;
  const auto i = child_index_.find(c->name_);
  // The entry goes only if it belongs to this child; a sibling of the same name keeps its place.
  if (i != child_index_.end() && i->second == c) child_index_.erase(i);
}

// The index entry must be removed while the old name is still known, and added again after the
// change. The new name is not checked against the siblings here; SetProperty does that first.
void QwiObj::set_name(const std::string& n) {
  ++qwi_tree_changes;
  if (parent_) {
    if (parent_->last_child_ == this) parent_->last_child_ = nullptr;
    const auto i = parent_->child_index_.find(name_);
    if (i != parent_->child_index_.end() && i->second == this) parent_->child_index_.erase(i);
  }
  name_ = n;
  if (parent_) parent_->child_index_.emplace(name_, this);
}

// The System object hears that one use of the old number has ended and one of the new has begun.
// Its own tie is not reported.
void QwiObj::set_tie(int32_t t) {
  QwiSystem* sys = system();
  if (sys && sys != this) {
    sys->number_used(tie_, -1);
    sys->number_used(t, 1);
  }
  tie_ = t;
}

// The root answers with its one-character name. Other names start below the root: a button "ok" in
// a form "main" gives "main.ok".
std::string QwiObj::FullName() const {
  if (!parent_) return std::string(1, static_cast<char>(hash_code));
  std::vector<const QwiObj*> chain;
  for (const QwiObj* o = this; o->parent_; o = o->parent_) chain.push_back(o);
  // Every level: a name cut short would name another object, or none.
  const size_t levels = chain.size();
  std::string s;
  // The chain was gathered from the bottom up, so it is read backwards. The test comes before the
  // decrement, which lets an unsigned index stop at zero.
  for (size_t i = levels; i-- > 0;) {
    s += chain[i]->name_;
    if (i) s.push_back(static_cast<char>(ch::dot));
  }
  return s;
}

// With from_parent the parent's scale is used in place of the object's own; the root, having no
// parent, falls back to its own.
void QwiObj::GetObjectScale(double* x, double* y, bool from_parent) const {
  ScaleFactors(from_parent && parent_ ? parent_->scale_ : scale_, x, y);
}

void QwiObj::ScaleFactors(int32_t mode, double* x, double* y) {
  switch (mode) {
    case 2: *x = *y = 2.0; break;
    case 3:
    case 5: *x = *y = 1.0; break;
    case 4: *x = *y = 0.05; break;
    // An inch has 25.4 millimetres, so this is 72 to the inch, about 2.835 for each millimetre.
    case 6: *x = *y = 72.0 / 25.4; break;
    // Mode 1, which reset_base sets, ends up here, as does a number outside the range.
    default:
      *x = 8.0;
      *y = 16.0;
      break;
  }
}

// Leaves the point as it is. The mouse handlers call it once before reporting, so the window and
// the object are given the same point.
void QwiObj::ConvertToWindowCoordinates(int*, int*) {}

// Stores the colours that were given and answers with the ones to draw in. A stored -1 means the
// parent's colour, and -2 is the answer when the parent has none or there is no parent. With no
// value given, an own colour of -1 and 255 in the parent, the answer is 255 while -1 stays stored,
// so a later change in the parent is still followed. Only the direct parent is asked.
int QwiObj::DecodeColourProperty(const uint8_t* value, int32_t* fore, int32_t* back) {
  int32_t f = 0, b = 0;
  if (const int rc = get_colour_values(value, &f, &b)) return rc;
  auto use = [&](int32_t given, int32_t& stored, int32_t QwiObj::*field) {
    if (given != -3) stored = given;
    if (stored != -1) return stored;
    if (!parent_ || parent_->*field == -1) return -2;
    return parent_->*field;
  };
  *fore = use(f, fore_, &QwiObj::fore_);
  *back = use(b, back_, &QwiObj::back_);
  return 0;
}

// --- Valid names ------------------------------------------------------------------------

void QwiObj::ValidAtThisLevel(bool* props, bool* events) {
  // Entries are only switched on and never off, so a class can call this and add its own. The
  // arrays must come in all false, as list_names makes them.
  for (int32_t id : {9, 16, 24, 32, 38, 96, 97, 98, 99, 100, 263, 264, 267, 270, 273, 279, 282, 319}) props[id] = true;
  for (int32_t id : {ev::close, ev::send, ev::open, ev::destroy}) events[id] = true;
}

void QwiObj::ValidForClass(bool* props, bool* events) { ValidAtThisLevel(props, events); }

// --- Handlers ---------------------------------------------------------------------------

int32_t QwiObj::FindCallBackID(const char* name) { return find_event_id(name); }

// Events below 64 have a bit in handled_, and a clear bit answers without walking the list. The
// cast turns a negative id into a large number, which keeps it away from the bit test.
_qwi_cb* QwiObj::FindCallback(int32_t event) {
  if (static_cast<uint32_t>(event) < 64 && !has_handler(event)) return nullptr;
  if (found_ && found_->event == event) return found_;
  for (_qwi_cb* n = callbacks_; n; n = n->next) {
    if (n->event == event) {
      // A handler set to empty text stays in the list but counts as none here; GetCallback and
      // state_rows still see it.
      if (n->text.empty()) return nullptr;
      found_ = n;
      return n;
    }
  }
  return nullptr;
}

// No handler gives empty text and success, so the caller cannot tell it from a handler whose text
// is empty.
int QwiObj::GetCallback(int32_t event, uint8_t* result, uint32_t space) {
  for (_qwi_cb* n = callbacks_; n; n = n->next)
    if (n->event == event) return deliver(result, space, text_image(n->text));
  return deliver(result, space, text_image({}));
}

// Replaces the handler of an event, so the list holds at most one node for each. The new node goes
// to the front, and state_rows therefore lists the newest handler first.
int QwiObj::AddCallback(int32_t event, const uint8_t* value) {
  if (sub_type(value) != ty::character || sub_rank4(value) > 4) return qerr::domain;
  auto* node = new _qwi_cb;
  node->event = event;
  node->self = this;
  // A form or the root owns its own handlers; other objects name their parent as the owner.
  node->owner = class_id_ == qcls::form || !parent_ ? this : parent_;
  node->text.assign(reinterpret_cast<const char*>(sub_data(value)), sub_count(value));
  DeleteCallback(event);
  found_ = nullptr;
  node->next = callbacks_;
  callbacks_ = node;
  // This has to follow DeleteCallback, which clears the same bit. Empty text leaves the bit clear,
  // and that is how setting it switches an event off.
  if (!node->text.empty() && static_cast<uint32_t>(event) < 64) handled_ |= uint64_t{1} << event;
  return 0;
}

void QwiObj::DeleteCallback(int32_t event) {
  // Walking by the address of each link lets the first node be removed just like one in the
  // middle.
  for (_qwi_cb** at = &callbacks_; *at; at = &(*at)->next) {
    if ((*at)->event == event) {
      _qwi_cb* n = *at;
      *at = n->next;
      // Forgotten before the release, which may free the very node it points to.
      found_ = nullptr;
      if (static_cast<uint32_t>(event) < 64) handled_ &= ~(uint64_t{1} << event);
      release_node(n, true);
      return;
    }
  }
}

// An event number without a name gives empty text, not an error.
int QwiObj::EventToString(int32_t event, uint8_t* result, uint32_t space) {
  const char* n = event_name(event);
  return deliver(result, space, text_image(n ? display_to_internal(n) : std::string()));
}

// Answers 1 when there is no handler or no System object, and 3 once the record is queued.
[[gnu::always_inline]] inline int QwiObj::queue_event_here(int32_t event, int32_t a1, int32_t a2, int32_t a3,
                                                            int32_t a4) {
  // The node found last answers again until a handler is set or removed.
  _qwi_cb* node = found_ && found_->event == event ? found_ : FindCallback(event);
  QwiSystem* sys = system_;
  if (!node || !sys) return 1;
  sys->queue_record(event, tie_, a1, a2, a3, a4, node, true);
  return 3;
}

int QwiObj::queue_user_event(int32_t event, int32_t a1, int32_t a2, int32_t a3, int32_t a4) {
  return queue_event_here(event, a1, a2, a3, a4);
}

// The containing window is told before the object itself. An object that is its own window is
// skipped in the first step, or it would get the event twice.
void QwiObj::OnClickHandler() {
  if (window_ && window_ != this && window_->has_handler(ev::click)) window_->queue_event_here(ev::click, 0, 0, 0, 0);
  if (has_handler(ev::click)) queue_event_here(ev::click, 0, 0, 0, 0);
}

void QwiObj::OnKeyDownHandler() {
  QwiSystem* sys = system();
  if (!sys) return;
  // The key is read from the System object and not passed in, so it must be filled in before this
  // handler is called.
  const auto& k = sys->key;
  if (window_ && window_ != this) window_->CheckUserEvent(ev::key_down, k.code, k.internal, k.virtual_key, k.shift);
  CheckUserEvent(ev::key_down, k.code, k.internal, k.virtual_key, k.shift);
}

void QwiObj::OnKeyUpHandler() {
  QwiSystem* sys = system();
  if (!sys) return;
  const auto& k = sys->key;
  if (window_ && window_ != this) window_->CheckUserEvent(ev::key_up, k.code, k.internal, k.virtual_key, k.shift);
  CheckUserEvent(ev::key_up, k.code, k.internal, k.virtual_key, k.shift);
}

// The character is reported in both character sets, and the two places left over are zero.
void QwiObj::OnKeyPressHandler(uint8_t display_char, uint8_t internal_char) {
  if (window_ && window_ != this) window_->CheckUserEvent(ev::key_press, display_char, internal_char, 0, 0);
  CheckUserEvent(ev::key_press, display_char, internal_char, 0, 0);
}

void QwiObj::OnMouseDownHandler(int button, uint32_t shift, int x, int y) {
  ConvertToWindowCoordinates(&x, &y);
  // Only the low four bits of the shift state are reported: 0x11 arrives as 1.
  const auto bits = static_cast<int32_t>(shift & 15);
  // The vertical position goes first, as a row goes before a column.
  if (window_ && window_ != this) window_->CheckUserEvent(ev::mouse_down, y, x, button, bits);
  CheckUserEvent(ev::mouse_down, y, x, button, bits);
}

void QwiObj::OnMouseUpHandler(int button, uint32_t shift, int x, int y) {
  ConvertToWindowCoordinates(&x, &y);
  const auto bits = static_cast<int32_t>(shift & 15);
  if (window_ && window_ != this) window_->CheckUserEvent(ev::mouse_up, y, x, button, bits);
  CheckUserEvent(ev::mouse_up, y, x, button, bits);
}

void QwiObj::OnMouseMoveHandler(uint32_t shift, int x, int y) {
  ConvertToWindowCoordinates(&x, &y);
  const auto bits = static_cast<int32_t>(shift & 15);
  // A move has no button, so zero holds its place and the shift bits stay in the same position as
  // for the other mouse events.
  if (window_ && window_ != this) window_->CheckUserEvent(ev::mouse_move, y, x, 0, bits);
  CheckUserEvent(ev::mouse_move, y, x, 0, bits);
}

// --- User properties ----------------------------------------------------------------------

std::vector<qwi_user_property>& QwiObj::user_list() {
  // A System object with a parent task object uses that object's list, so both see the same user
  // properties. Code that reads or sets them must go through here and not use user_ directly.
  if (auto* sys = dynamic_cast<QwiSystem*>(this); sys && sys->parent_task_object) return sys->parent_task_object->user_;
  return user_;
}

int QwiObj::GetDeltaProperty(const char* name, uint8_t* result, uint32_t space) {
  for (const auto& p : user_list()) {
    if (p.name == name) {
      if (p.value.size() > space) {
        if (task_) {
          // The size that would have been enough is left with the task, and nothing is copied in
          // part.
          task_->size_needed_ = static_cast<uint32_t>(p.value.size());
          task_->more_data_ = true;
        }
        return qerr::ws_full;
      }
      std::memcpy(result, p.value.data(), p.value.size());
      return 0;
    }
  }
  return qerr::value;
}

int QwiObj::SetDeltaProperty(const char* name, const uint8_t* value) {
  std::vector<qwi_user_property>& list = user_list();
  for (auto& p : list) {
    if (p.name == name) {
      p.value = copy_image(value);
      return 0;
    }
  }
  // A new property goes to the front, while replacing a value keeps its place in the list.
  list.insert(list.begin(), qwi_user_property{name, copy_image(value)});
  return 0;
}

// These flags decide which properties state_rows lists. Ids outside the array are ignored.
void QwiObj::mark_property_set(int32_t id) {
  if (id >= 0 && id < flagged_properties) set_flags_[id] = true;
}

// --- "set" ---------------------------------------------------------------------------------

int QwiObj::QwiSetMethod(const uint8_t* value) {
  // Takes a nested vector of names and values in turn and sets them from left to right. The first
  // failure ends it, and the pairs already set stay set.
  if (sub_type(value) != ty::nested || sub_rank4(value) != 4) return qerr::domain;
  const uint64_t n = sub_count(value);
  if (n < 2) return qerr::length;
  for (uint64_t i = 0; i < n; i += 2) {
    std::string name;
    if (read_pair_name(sub_item(value, i), set_name_max, name) != 0) return qerr::domain;
    const bool user = !name.empty() && name[0] == '{';
    const int32_t id = find_property_id(name.c_str());
    // The browser class is let through with an unknown name because its setter receives the name
    // as well as the id.
    if (!user && id == unknown && class_id_ != browser_class) return qerr::domain;
    // An odd count is noticed only when the last name is reached: with five items, two pairs are
    // set before the error.
    if (i + 1 >= n) return qerr::domain;
    const uint8_t* v = sub_item(value, i + 1);
    int rc = 0;
    // An exception from a setter becomes a DOMAIN ERROR here and goes no further.
    try {
      rc = user ? SetDeltaProperty(name.c_str(), v)
                : class_id_ == browser_class ? SetNamedProperty(id, v, name.c_str()) : SetProperty(id, v);
    } catch (...) {
      rc = qerr::domain;
    }
    if (rc != 0) return rc;
    // Flagged only after success, so state_rows does not list a property whose setting was
    // refused.
    if (!user) mark_property_set(id);
  }
  return 0;
}

// --- Listings --------------------------------------------------------------------------------

int QwiObj::list_names(int32_t which, uint8_t* result, uint32_t space) {
  bool props[property_ids] = {};
  bool events[event_ids] = {};
  ValidForClass(props, events);
  std::vector<std::vector<uint8_t>> items;
  auto add = [&](std::string display) { items.push_back(text_image(display_to_internal(display.c_str()))); };
  if (which == prop::events) {
    int32_t last = -1;
    for (int32_t i = 0; i < callback_table_len; ++i) {
      const int32_t id = callback_table[i].id;
      // Rows that give other spellings of one id must stand next to each other in the table,
      // because only a repeat that follows directly is skipped.
      if (id == last) continue;
      last = id;
      if (id < event_ids && events[id]) add(callback_table[i].name);
    }
  } else if (which == prop::classes) {
    int32_t last = -1;
    for (int32_t i = 0; i < class_table_len; ++i) {
      const int32_t id = class_table[i].id;
      if (id == last) continue;
      last = id;
      add(class_table[i].name);
    }
  } else {
    int32_t last = -1;
    for (int32_t i = 0; i < property_table_len; ++i) {
      const int32_t id = property_table[i].id;
      if (id == last) continue;
      last = id;
      if (id >= property_ids || !props[id]) continue;
      std::string n = property_table[i].name;
      // Properties and methods share one table and are told apart by number: from first_method on
      // they are methods, listed with a capital first letter.
      if (which == prop::methods && id >= first_method) {
        n[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(n[0])));
        add(n);
      } else if (which == prop::properties && id < first_method) {
        add(n);
      }
    }
    if (which == prop::properties) {
      for (const auto& p : user_list()) {
        std::string s = p.name;
        // The name is stored with its leading brace, which is shown as a delta.
        s[0] = static_cast<char>(ch::delta);
        items.push_back(text_image(s));
      }
    }
  }
  if (items.empty()) return deliver(result, space, text_image({}));
  std::vector<uint8_t> v = nested_image(items, {static_cast<uint32_t>(items.size())});
  // Sorted inside the finished image, after the table order has served to drop the repeated ids.
  sort_nested_strings(v.data());
  return deliver(result, space, v);
}

// Builds two cells, a name and a value, for each property that was set and then for each handler.
// One property that cannot be read fails the whole answer.
int QwiObj::state_rows(uint8_t* result, uint32_t space) {
  std::vector<std::vector<uint8_t>> cells;
  std::vector<uint8_t> scratch(std::max<uint32_t>(space, 256));
  int32_t last = -1;
  for (int32_t i = 0; i < property_table_len; ++i) {
    const int32_t id = property_table[i].id;
    if (id == last) continue;
    last = id;
    if (id >= flagged_properties || !set_flags_[id]) continue;
    // Some cases of GetProperty succeed without writing anything. Without a fresh value here, the
    // copy below would pick up what the property before it had left.
    return_empty_matrix(scratch.data());
    const int rc = GetProperty(id, scratch.data(), static_cast<uint32_t>(scratch.size()));
    if (rc != 0) return rc;
    cells.push_back(text_image(display_to_internal(property_table[i].name)));
    cells.emplace_back(scratch.data(), scratch.data() + sub_length(scratch.data()));
  }
  for (_qwi_cb* n = callbacks_; n; n = n->next) {
    const char* e = event_name(n->event);
    cells.push_back(text_image(display_to_internal(e ? e : "")));
    cells.push_back(text_image(n->text));
  }
  // Nothing set and no handler: the empty matrix of rows, each a name and a value.
  if (cells.empty()) return deliver(result, space, empty_nested({0, 2}, text_image({})));
  // The cells alternate between name and value, so six cells make three rows of two.
  return deliver(result, space, nested_image(cells, {static_cast<uint32_t>(cells.size() / 2), 2}));
}

// --- The common properties -----------------------------------------------------------------

int QwiObj::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  switch (id) {
    case prop::data:
      // Data that was never set is a VALUE ERROR, not an empty value.
      if (!data_) return qerr::value;
      if (data_->size() > space) {
        if (task_) {
          task_->size_needed_ = static_cast<uint32_t>(data_->size());
          task_->more_data_ = true;
        }
        return qerr::ws_full;
      }
      std::memcpy(result, data_->data(), data_->size());
      return 0;
    case prop::color: return deliver(result, space, ints_image({fore_, back_}, {2}));
    case prop::name: return deliver(result, space, text_image(name_));
    case prop::scale: return deliver(result, space, ints_image({scale_}, {}));
    case prop::tie: return deliver(result, space, ints_image({tie_}, {}));
    case prop::children: {
      if (children_.empty()) return deliver(result, space, text_image({}));
      std::vector<std::vector<uint8_t>> items;
      for (QwiObj* c : children_) items.push_back(text_image(c->FullName()));
      return deliver(result, space, nested_image(items, {static_cast<uint32_t>(items.size())}));
    }
    case prop::class_name: return deliver(result, space, text_image(display_to_internal(class_name_)));
    case prop::units: {
      if (space < units_bytes) return qerr::ws_full;
      std::vector<double> f;
      for (int32_t m = 1; m <= scale_modes; ++m) {
        const int32_t keep = scale_;
        // GetObjectScale reads the member, so each mode is put there for a moment and the object's
        // own scale restored right after. Each row holds the vertical factor first: mode 1 gives
        // 16 8.
        scale_ = m;
        double x = 0, y = 0;
        GetObjectScale(&x, &y, false);
        scale_ = keep;
        f.push_back(y);
        f.push_back(x);
      }
      return deliver(result, space, floats_image(f, {6, 2}));
    }
    case prop::classes:
      // Only the root answers with the list of classes.
      if (parent_) return qerr::domain;
      return list_names(id, result, space);
    case prop::properties:
    case prop::methods:
    case prop::events: return list_names(id, result, space);
    case prop::self: return deliver(result, space, text_image(FullName()));
    case prop::opened: return deliver(result, space, ints_image({opened_ ? 1 : 0}, {}));
    case prop::state: return state_rows(result, space);
    case prop::aquaadjust: return deliver(result, space, ints_image({aquaadjust_ ? 1 : 0}, {}));
    // From here on reading the property performs an action. The result is left unwritten, so
    // callers must not expect a value in it.
    case prop::click:
      CheckUserEvent(ev::click);
      return 0;
    case prop::close:
      // The handler is asked first, and the bit of value 2 in the answer keeps the object open.
      if (opened_ && (CheckUserEvent(ev::close) & 2) == 0) CloseYourself(true);
      return 0;
    // The object no longer exists after this call, so no member may be touched before returning,
    // nor by the caller afterwards.
    case prop::delete_method: DeleteYourself(); return 0;
    case prop::open: OpenYourself(); return 0;
    case prop::resize: CheckUserEvent(ev::resize); return 0;
    case prop::send: CheckUserEvent(ev::send); return 0;
    default: return qerr::domain;
  }
}

int QwiObj::SetProperty(int32_t id, const uint8_t* value) {
  switch (id) {
    case prop::data:
      // The copy is complete before the old data is freed, so a value that points into the old
      // data is still whole while it is read.
      data_ = std::make_unique<std::vector<uint8_t>>(copy_image(value));
      return 0;
    case prop::color: {
      int32_t f = 0, b = 0;
      if (const int rc = get_colour_values(value, &f, &b)) return rc;
      auto store = [&](int32_t c, int32_t& field) {
        if (c == -3) return;
        // The root has no parent to take a colour from, so -1 is stored there as -2.
        field = c == -1 && !parent_ ? -2 : c;
      };
      store(f, fore_);
      store(b, back_);
      return 0;
    }
    case prop::name: {
      if (!parent_) return qerr::domain;
      // The length leaves out the terminator, so seven characters are compared. A shorter name
      // cannot match.
      if (name_.compare(0, sizeof sysobj_prefix - 1, reinterpret_cast<const char*>(sysobj_prefix)) == 0)
        return qerr::domain;
      if (sub_type(value) != ty::character) return qerr::domain;
      std::string n(reinterpret_cast<const char*>(sub_data(value)), sub_count(value));
      // Cut to length before the siblings are searched, so that the test is made with the name
      // that will be stored.
      if (n.size() > static_cast<size_t>(name_max)) n.resize(name_max);
      // A sibling's name would make two objects answer to one.
      if (n != name_ && parent_->child(n.c_str())) return qerr::domain;
      set_name(n);
      return 0;
    }
    case prop::scale: {
      int32_t m = 0;
      if (get_one_integer(value, &m) != 0 || m < 1 || m > scale_modes) return qerr::domain;
      scale_ = m;
      return 0;
    }
    case prop::tie: {
      int32_t t = 0;
      if (const int rc = get_one_integer(value, &t)) return rc;
      set_tie(t);
      return 0;
    }
    case prop::opened: {
      int32_t b = 0;
      if (get_one_boolean(value, &b) != 0) return qerr::domain;
      // Setting the state the object is already in does nothing. Closing this way does not ask the
      // close handler.
      if (!b && opened_) CloseYourself(true);
      if (b && !opened_) OpenYourself();
      return 0;
    }
    case prop::aquaadjust: {
      int32_t b = 0;
      if (get_one_boolean(value, &b) != 0) return qerr::domain;
      aquaadjust_ = b != 0;
      return 0;
    }
    case prop::close: {
      int32_t b = 0;
      if (get_one_boolean(value, &b) != 0) return qerr::domain;
      if (!opened_) return 0;
      // True closes at once without asking; false gives the handler the chance to refuse.
      if (b || (CheckUserEvent(ev::close) & 2) == 0) CloseYourself(true);
      return 0;
    }
    case prop::trigger: {
      std::string name;
      // The value is the name of an event, which is raised as if it had happened, but without
      // arguments.
      if (read_pair_name(value, trigger_max, name) != 0) return qerr::domain;
      const int32_t event = FindCallBackID(name.c_str());
      if (event == not_an_event) return qerr::domain;
      CheckUserEvent(event);
      return 0;
    }
    default: return qerr::domain;
  }
}

// --- Opening, closing, deleting ---------------------------------------------------------------

void QwiObj::OpenYourself() {
  if (opened_) return;
  // Set before the event is raised, so the object already counts as open then and a second call
  // returns at once.
  opened_ = true;
  CheckUserEvent(ev::open);
  QwiSystem* sys = system();
  if (sys && sys->pending_window == this) sys->pending_window = nullptr;
}

void QwiObj::CloseYourself(bool really) {
  // With false the close event is raised and the object stays open; with true it closes and no
  // close event is raised.
  if (!really) {
    CheckUserEvent(ev::close);
    return;
  }
  QwiSystem* sys = system();
  if (sys && sys->modal_window == this) sys->modal_window = nullptr;
  opened_ = false;
  // Flagged as set, so that state_rows lists the closed state too.
  set_flags_[prop::opened] = true;
}

void QwiObj::release_contents() {
  // The bits and the remembered node are cleared first, so no look-up can return a node that is
  // being released.
  handled_ = 0;
  found_ = nullptr;
  while (callbacks_) {
    _qwi_cb* n = callbacks_;
    // The list moves on before the release, which may delete the node or clear its link.
    callbacks_ = n->next;
    release_node(n, true);
  }
  data_.reset();
  // Only the object's own list is cleared; one shared through user_list belongs to the other
  // object and stays.
  user_.clear();
}

// Puts the common properties back to their starting values, with -1 for the parent's colours. The
// name, children, handlers and user properties are left alone.
void QwiObj::reset_base() {
  tie_ = 0;
  data_.reset();
  scale_ = 1;
  fore_ = back_ = -1;
  aquaadjust_ = false;
  std::fill(std::begin(set_flags_), std::end(set_flags_), false);
}

void QwiObj::DeleteYourself() {
  CloseYourself(true);
  // Raised while the handlers, the name and the parent are still in place. The loop after it ends
  // because each child takes itself out of this list through unlink_child.
  CheckUserEvent(ev::destroy);
  while (!children_.empty()) children_.front()->DeleteYourself();
  release_contents();
  // The name is still needed here, to find the entry in the parent's index.
  if (parent_) parent_->unlink_child(this);
  if (QwiSystem* sys = system()) sys->forget(this);
  // Detached from its System object: the walk up ends here.
  parent_ = nullptr;
  // Must come last, since nothing of the object may be used after it.
  delete this;
}

}  // namespace kova
