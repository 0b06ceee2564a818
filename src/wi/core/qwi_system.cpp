// The System object: the root of a task's tree, object creation, the
// event queue and the task-side event services of tie 1000.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include <sys/utsname.h>

#include <cstdio>

#include "core/frame.h"
#include "host/host_paths.h"
#include "host/settings.h"
#include "core/primitives.h"
#include "host/charset.h"
#include "host/host_clock.h"
#include "marshal/marshal.h"
#include "task/apl_task.h"
#include "task/session_sink.h"
#include "wi/core/qwi.h"

namespace kova {

using namespace qwi;

// These static tables and hooks are shared by the System objects of the tasks, and the code here
// copes with a null one. A class without a maker, or a clipboard or font hook that is null,
// answers qerr::nonce; a null screen_size or work_area falls back to the base property; a null
// event_poll is skipped; a null can_make entry means the maker needs no further leave. The 61
// entries are indexed by class id, so make_object tests the id against that bound first.
QwiSystem::class_maker QwiSystem::makers[61] = {};
QwiSystem::event_poll_fn QwiSystem::event_poll = nullptr;
QwiSystem::class_check QwiSystem::can_make[61] = {};
QwiSystem::screen_source QwiSystem::screen_size = nullptr;
QwiSystem::area_source QwiSystem::work_area = nullptr;
QwiSystem::desktop_services QwiSystem::desktop;

namespace {

// Properties of the System object alone.
namespace sys_prop {
constexpr int32_t text = 0;
constexpr int32_t picture = 35;
constexpr int32_t bitmap = 75;
constexpr int32_t aplkeyboard = 113;
constexpr int32_t contents = 121;
constexpr int32_t fonts = 164;
constexpr int32_t unicode = 170;
constexpr int32_t file = 18;
constexpr int32_t directory = 19;
constexpr int32_t action = 20;
constexpr int32_t size = 3;
constexpr int32_t workarea = 106;
constexpr int32_t version = 50;
constexpr int32_t pointer = 78;
constexpr int32_t host = 229;
constexpr int32_t tooltipenabled = 260;
// The ones that need the main side's screen: its size and work area, the clipboard and
// the fonts.
constexpr bool needs_screen(int32_t id) {
  // GetProperty and SetProperty both ask this before their switch, so a property listed here fails
  // with the code of main_side_needed before its own case is reached.
  return id == text || id == size || id == picture || id == bitmap || id == workarea || id == contents ||
         id == fonts || id == unicode;
}
}  // namespace sys_prop

// Requests of component 15.
namespace rq {
// A request number means the same service in events_read and events_write, but the writer accepts
// the two mask requests alone and answers qerr::nonce to the others.
constexpr int32_t form_masks = 1;
constexpr int32_t system_masks = 2;
constexpr int32_t drain = 3;
constexpr int32_t take = 4;
constexpr int32_t take_waiting = 5;
constexpr int32_t handler_text = 6;
constexpr int32_t we_step = 7;
constexpr int32_t current = 8;
constexpr int32_t current_warg = 9;
constexpr int32_t current_name = 10;
}  // namespace rq

// The length of one sleep in milliseconds while the queue is empty. take_with_handler repeats it
// until a record comes; we_step sleeps once and returns.
constexpr int ask_sleep_ms = 200;
constexpr int32_t mask_bits = 32;

std::vector<int32_t> event_words(const qwi_event& e) {
  // The order of these nine words is what the task receives, so the shape {9}, the n by 9 matrix
  // of rq::drain and the index 9 used for the handler reference all depend on it.
  return {e.tie, e.event, e.time, e.y, e.x, e.arg[0], e.arg[1], e.arg[2], e.arg[3]};
}

// The 2 × 32 boolean mask matrix.
std::vector<uint8_t> mask_image(uint32_t m1, uint32_t m2) {
  std::vector<uint8_t> v(12 + 8 + 8, 0);
  // The image is 28 bytes: a 12-byte header, two 4-byte dimensions and two 32-bit mask words. The
  // total goes at offset 4, the type at 8, the rank times four at 10, the dimensions 2 and 32 at
  // 12 and 16, and the masks at 20 and 24.
  wr32(v.data() + 4, static_cast<uint32_t>(v.size()));
  v[8] = ty::boolean;
  wr16(v.data() + 10, 8);
  wr32(v.data() + 12, 2);
  wr32(v.data() + 16, mask_bits);
  wr32(v.data() + 20, m1);
  wr32(v.data() + 24, m2);
  return v;
}

// Accepts a 2 by 32 matrix only, row one for m1 and row two for m2. Boolean data is taken as two
// whole words, integer data one element at a time. The outputs are written only on success, so a
// caller's values survive a refused matrix.
int read_masks(const uint8_t* value, uint32_t* m1, uint32_t* m2) {
  if (sub_rank4(value) != 8 || rd32(value + 12) != 2 || rd32(value + 16) != static_cast<uint32_t>(mask_bits))
    return qerr::domain;
  const uint8_t* d = sub_data(value);
  if (sub_type(value) == ty::boolean) {
    *m1 = rd32(d);
    *m2 = rd32(d + 4);
    return 0;
  }
  if (sub_type(value) != ty::integer) return qerr::domain;
  uint32_t m[2] = {0, 0};
  for (int32_t r = 0; r < 2; ++r) {
    for (int32_t c = 0; c < mask_bits; ++c) {
      const auto b = static_cast<int32_t>(rd32(d + 4 * (r * mask_bits + c)));
      if (b != 0 && b != 1) return qerr::domain;
      // The first column is the highest bit: column 0 sets bit 31 and column 31 sets bit 0. As
      // raw_event gives code n the bit n-1, event 1 belongs to the last column of an integer
      // matrix.
      if (b) m[r] |= uint32_t{1} << (mask_bits - 1 - c);
    }
  }
  *m1 = m[0];
  *m2 = m[1];
  return 0;
}

std::unique_ptr<qwi_system> make_system(apl_task& task) { return std::make_unique<QwiSystem>(&task); }

}  // namespace

void install_window_objects() { make_qwi_system = &make_system; }

// The root has no parent and is its own system. Task numbers come from a counter that starts at 1
// for the first System object and is not given back when one goes; the number serves as the
// argument of events raised in the parent task.
QwiSystem::QwiSystem(apl_task* task) : QwiObj(task, nullptr) {
  system_ = this;
  class_id_ = system_class;
  name_ = std::string(1, static_cast<char>(hash_code));
  class_name_ = "System";
  static int32_t tasks_made = 0;
  task_number_ = ++tasks_made;
}

QwiSystem::~QwiSystem() {
  // The task goes: nothing is queued any more.
  tearing_down_ = true;
  while (!children_.empty()) children_.front()->DeleteYourself();
  // The queue is cleared after the children because their records may hold handler nodes; with
  // tearing_down_ set, a record that reaches queue_in_general during the deletion is dropped and
  // adds nothing to release.
  ClearEventQueue();
  forget_handed_references();
  release_contents();
}

std::vector<qwi_object*> QwiSystem::top_level() { return {children_.begin(), children_.end()}; }

void QwiSystem::ValidForClass(bool* props, bool* events) {
  // The base fills both tables first and the lists below then override single entries, so the
  // order matters: run later, the base could undo what is switched on or off here.
  ValidAtThisLevel(props, events);
  for (int32_t id : {0, 3, 14, 17, 18, 19, 20, 35, 50, 58, 75, 78, 95, 106, 107, 110, 113, 117, 118, 121, 164, 168, 170,
                     229, 260, 297, 337})
    props[id] = true;
  for (int32_t id : {263, 267, 270, 273, 319}) props[id] = false;
  for (int32_t id : {ev::close, ev::open, ev::destroy}) events[id] = false;
  for (int32_t id : {ev::about_menu, ev::preferences_menu, ev::quit_menu, ev::signal}) events[id] = true;
}

// --- Numbers ---------------------------------------------------------------------------------

void QwiSystem::number_used(int32_t n, int delta) {
  // Numbers below first_window_number are not tracked. The rest are counted, since one number can
  // be held as a window number and as a tie at once; an entry whose count falls to zero is erased,
  // because lowest_free_window_number takes mere presence in the map as being in use.
  if (n < first_window_number) return;
  auto& c = numbers_in_use_[n];
  c += delta;
  if (c <= 0) numbers_in_use_.erase(n);
}

int32_t QwiSystem::lowest_free_window_number() const {
  // Searches upward from the first window number, so gaps left by deleted windows are filled
  // first. With first, first+1 and first+3 in use, the answer is first+2.
  int32_t n = first_window_number;
  while (numbers_in_use_.count(n)) ++n;
  return n;
}

// Takes an object out of the bookkeeping of the tree: its numbers are given back, its event masks
// dropped and the pointers here that name it set to null. A new raw pointer to an object kept in
// this class needs a line here too, or it would dangle after a deletion.
void QwiSystem::forget(QwiObj* o) {
  if (o == this) return;
  number_used(o->tie(), -1);
  if (o->window_number() >= first_window_number) number_used(o->window_number(), -1);
  if (current_owner == o) current_owner = nullptr;
  if (current_object == o) current_object = nullptr;
  if (pending_window == o) pending_window = nullptr;
  if (modal_window == o) modal_window = nullptr;
  if (parent_task_object == o) parent_task_object = nullptr;
  form_masks.erase(o);
  if (task_ && task_->target_object_ == o) task_->target_object_ = nullptr;
}

// --- Creation --------------------------------------------------------------------------------

namespace {

bool window_class(int32_t c) { return c == qcls::form || c == qcls::dialog || c == qcls::document; }

// The classes that may stand at the top level, and those that may not be nested.
bool top_level_class(int32_t c) {
  switch (c) {
    case qcls::form:
    case qcls::dialog:
    case qcls::document:
    case qcls::timer:
    case qcls::menu:
    case qcls::image:
    case qcls::printer:
    case 39:
    case 40:
    case 41:
    case 44:
    case 46:
    case 50:
    case 55:
    case 56:
    case 57:
    case 58: return true;
    default: return false;
  }
}

bool nested_class(int32_t c) {
  // Refuses the root and the classes that stand alone, then lets through the ids below 55 and id
  // 60. This comes on top of parent_accepts: a nested object must pass both tests.
  if (c == system_class || c == qcls::choose_font || c == qcls::ole_container) return false;
  if (c == qcls::printer || c == 39 || c == 40 || c == 41 || c == 44 || c == 46 || c == 50) return false;
  return c < 55 || c == 60;
}

// The classes that own no widget: besides the invisible objects, a Menu (an item
// of a menu, or a pop-up), a Series (a record of its chart) and an Image.
bool has_widget(int32_t c) {
  switch (c) {
    case system_class:
    case qcls::timer:
    case qcls::printer:
    case qcls::menu:
    case qcls::series:
    case qcls::image:
    case 39:
    case 40:
    case 41:
    case 44:
    case 46:
    case 50:
    case 55:
    case 56:
    case 57:
    case 58: return false;
    default: return true;
  }
}

bool label_host(int32_t p) {
  // The parents, besides a Form, Frame or Page, that take a Label. parent_accepts comes here only
  // after its broader rules have not matched.
  switch (p) {
    case qcls::radio:
    case qcls::check:
    case qcls::button:
    case qcls::spinner:
    case qcls::trackbar:
    case qcls::progress:
    case qcls::list:
    case qcls::combo:
    case qcls::selector:
    case qcls::tree:
    case qcls::chart: return true;
    default: return false;
  }
}

// The parent rules of a nested object.
bool parent_accepts(int32_t parent, bool parent_has_widget, int32_t c) {
  // The rules are tried in order and the first match decides. A window goes only into a window. A
  // Series on a Form passes the Form rule by, as it is excluded there, and is refused further down
  // because the parent is no Chart; a Label on a Button falls through to label_host and is
  // accepted.
  if (window_class(c)) return window_class(parent);
  if (parent == qcls::form && c != qcls::page && c != qcls::series) return true;
  if (c == qcls::timer && parent_has_widget) return true;
  if (parent == qcls::frame || parent == qcls::page) return true;
  if (c == qcls::page) return parent == qcls::selector;
  if (c == qcls::menu) return parent == qcls::menu;
  if (c == qcls::series) return parent == qcls::chart;
  if (c == qcls::image) return parent == qcls::picture;
  if (c == qcls::label) return label_host(parent);
  return false;
}

}  // namespace

// Fails with qerr::domain when the name is already taken; QwiCreate differs only in deleting the
// object that has it.
int QwiSystem::QwiNew(const char* first, const char* rest, const uint8_t* value) {
  return make_object(first, rest, value, false);
}

int QwiSystem::QwiCreate(const char* first, const char* rest, const uint8_t* value) {
  return make_object(first, rest, value, true);
}

// The name comes split: first is the top-level part and rest the dotted path below it, null or
// empty for a top-level object. The value is a class name, or a nested vector of the class
// followed by name and value pairs. Checks come before any change to the tree except the opening
// of a waiting window; once the object exists, a failed setting deletes it again.
int QwiSystem::make_object(const char* first, const char* rest, const uint8_t* value, bool replacing) {
  // 1. The class.
  const uint8_t* class_value = value;
  if (sub_type(value) == ty::nested) {
    if (sub_count(value) == 0) return qerr::domain;
    class_value = sub_item(value, 0);
  }
  // One element more than the text may fill, and zeroed, so the name stays terminated even at full
  // length.
  std::vector<char> buffer(set_name_max + 1);
  if (get_translated_text(class_value, buffer.data(), set_name_max) != 0) return qerr::domain;
  // Folding the case first makes "Form" and "FORM" look up the same class.
  for (char& c : buffer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const char* row = nullptr;
  int32_t class_id = find_class_id(buffer.data(), &row);
  if (class_id < 0) return qerr::domain;
  // Dialog and Document windows are Forms by id; their rows tell them apart.
  const bool nested = rest && rest[0] != 0;
  // 2. Where it goes.
  QwiObj* parent = this;
  std::string own;
  if (!nested) {
    if (child(first) && !replacing) return qerr::domain;
    own = first;
  } else {
    auto* top = dynamic_cast<QwiObj*>(child(first));
    if (!top) return qerr::not_found;
    parent = top;
    std::string part;
    // Each dot ends a part that must already exist and becomes the parent; the text after the last
    // dot is the new object's own name. With first "f" and rest "g.b", the parent is child g of f
    // and the name is "b". A missing step answers qerr::not_found.
    for (const char* p = rest;; ++p) {
      if (*p == 0) break;
      if (static_cast<uint8_t>(*p) == ch::dot) {
        auto* next = dynamic_cast<QwiObj*>(parent->child(part.c_str()));
        if (!next) return qerr::not_found;
        parent = next;
        part.clear();
      } else {
        part.push_back(*p);
      }
    }
    own = part;
    if (parent->child(own.c_str()) && !replacing) return qerr::domain;
  }
  if (own.size() > static_cast<size_t>(name_max)) own.resize(name_max);
  const int32_t id_for_rules = class_id;
  // 3. The parent rules; 5. what may stand where.
  if (nested) {
    const int32_t pc = parent->class_id();
    if (!parent_accepts(pc, has_widget(pc), id_for_rules)) return qerr::domain;
    if (!nested_class(class_id)) return qerr::domain;
  } else if (!top_level_class(class_id)) {
    return qerr::domain;
  }
  const bool is_window = window_class(class_id);
  // A window needs the main side, and so does an Image (its pictures are the widgets').
  if (is_window || class_id == qcls::image) {
    if (const int rc = main_side_needed()) return rc;
  }
  // One window at most waits to be opened, so making another opens the earlier one first. The
  // pointer is cleared before the call, so that code run by the opening does not find the same
  // window still waiting.
  if (is_window && pending_window) {
    qwi_object* w = pending_window;
    pending_window = nullptr;
    w->open_window();
  }
  // The bound test also protects can_make below, since a class id outside the tables leaves make
  // null and returns before that index is used.
  class_maker make = class_id < 61 ? makers[class_id] : nullptr;
  if (!make) return qerr::nonce;
  if (can_make[class_id] && !can_make[class_id]()) return qerr::nonce;
  // The object replaced goes only once the new one may be made.
  if (replacing) {
    if (auto* old = dynamic_cast<QwiObj*>(parent->child(own.c_str()))) old->DeleteYourself();
  }
  QwiObj* o = nullptr;
  // Exceptions stop here and become result codes, because callers of this function test an int.
  // The object is linked only after a successful return, so a failed constructor leaves nothing in
  // the parent's list.
  try {
    o = make(task_, own, parent, class_id);
  } catch (int code) {
    // A constructor whose widget cannot be made throws the code to answer; no object
    // is never a success.
    return code != 0 ? code : qerr::no_memory;
  } catch (const std::bad_alloc&) {
    return qerr::no_memory;
  } catch (...) {
    return qerr::domain;
  }
  if (!o) return qerr::no_memory;
  // 6. Linking and naming.
  o->set_class(is_window ? qcls::form : class_id, row);
  if (is_window && !nested) o->set_window(o);
  parent->link_child(o);
  // 7. Numbering.
  if (is_window) {
    // Windows take the lowest free number, and the tie is set to that same number, so a window can
    // be addressed by either. Other objects have window number -1 and a tie from next_tie.
    const int32_t n = lowest_free_window_number();
    // The number is in use twice: as the window's number and as its tie.
    o->set_window_number(n);
    number_used(n, 1);
    o->set_tie(n);
    pending_window = o;
  } else {
    o->set_window_number(-1);
    o->set_tie(next_tie());
  }
  o->HookStandardCallbacks();
  // 9. Settings.
  if (sub_type(value) == ty::nested && sub_count(value) > 1) {
    const uint64_t n = sub_count(value);
    // Item 0 is the class, so pairs start at 1. With four items, class, name, value, name, the
    // second round has i = 3 and no value at 4, which gives qerr::domain.
    for (uint64_t i = 1; i < n; i += 2) {
      int rc = 0;
      std::vector<char> nb(set_name_max + 1);
      if (get_raw_text(sub_item(value, i), nb.data(), set_name_max) != 0) rc = qerr::domain;
      const std::string name = rc ? std::string() : seven_bits(reinterpret_cast<const uint8_t*>(nb.data()),
                                                               std::strlen(nb.data()));
      if (rc == 0 && i + 1 >= n) rc = qerr::domain;
      if (rc == 0) {
        const uint8_t* v = sub_item(value, i + 1);
        // A setting name is tried as an event first, then as a delta property if it starts with a
        // brace, and last as a property. An event name therefore wins over a property of the same
        // name.
        const int32_t event = o->FindCallBackID(name.c_str());
        try {
          if (event != not_an_event) {
            rc = o->AddCallback(event, v);
            if (rc == 0) o->HookCallback(event);
          } else if (!name.empty() && name[0] == '{') {
            rc = o->SetDeltaProperty(name.c_str(), v);
          } else {
            const int32_t id = find_property_id(name.c_str());
            // An unknown property name is an error except for the browser class, whose
            // SetNamedProperty also gets the name itself and can decide on it.
            if (id == unknown && class_id != browser_class) {
              rc = qerr::domain;
            } else {
              rc = class_id == browser_class ? o->SetNamedProperty(id, v, name.c_str()) : o->SetProperty(id, v);
              if (rc == 0) o->mark_property_set(id);
            }
          }
        } catch (...) {
          rc = qerr::domain;
        }
      }
      // Creation with settings is all or nothing: the first failing pair deletes the object, with
      // the settings already applied, and its code is the result.
      if (rc != 0) {
        o->DeleteYourself();
        return rc;
      }
    }
  }
  // 10. Opening: a window waits, and so does a printer.
  if (!is_window && class_id != qcls::printer) o->OpenYourself();
  return 0;
}

// --- Properties ------------------------------------------------------------------------------

namespace {

using clip = QwiSystem::clip;
// The clipboard code that GetProperty reads as "no data of this kind" and not as a failure. For
// the bitmap it becomes a 0 by 0 matrix, and for the contents it leads on to the text.
constexpr int nothing_there = 28;

// The clipboard through the widgets' side; without one there is none to
// reach (NONCE ERROR, as when the windows cannot be had).
int clipboard_get(clip kind, uint8_t* result, uint32_t space) {
  const auto get = QwiSystem::desktop.clipboard_get;
  return get ? get(kind, result, space) : qerr::nonce;
}

int clipboard_put(clip kind, const uint8_t* value, apl_task* task) {
  const auto put = QwiSystem::desktop.clipboard_put;
  return put ? put(kind, value, task) : qerr::nonce;
}

// The keyboard modes "aplkeyboard" chooses by 0 to 3: plain, APL, APL
// with the standard keymap, APL with the unified one.
constexpr int keyboard_modes[] = {4, 3, 1, 2};

// Message 103 to every window of every task: each task's session once.
void tell_keyboard_changed() {
  // Several tasks can share one session, so the sinks already told are remembered and skipped.
  // Tasks without a sink are passed over.
  std::vector<session_sink*> told;
  for (apl_task* t = apl_task::first_task(); t; t = t->next_task()) {
    session_sink* sink = t->sink();
    if (!sink || std::find(told.begin(), told.end(), sink) != told.end()) continue;
    told.push_back(sink);
    sink->broadcast(shell_msg::keyboard_changed);
  }
}

}  // namespace

// Reading is not always passive: prop::reset deletes the tree and prop::signal raises an event in
// the parent task, and both return 0 without delivering a value.
int QwiSystem::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  if (sys_prop::needs_screen(id)) {
    if (const int rc = main_side_needed()) return rc;
  }
  switch (id) {
    case 110:
    case 117:
    case 118: {
      // Builds an empty matrix of 0 rows and 4 columns. The header of an empty text is stretched
      // to 20 bytes, 12 of header and two dimensions of 4, and then the size, the rank times four
      // and the dimensions are written over it.
      std::vector<uint8_t> v = text_image({});
      v.resize(20, 0);
      wr32(v.data() + 4, 20);
      wr16(v.data() + 10, 8);
      wr32(v.data() + 12, 0);
      wr32(v.data() + 16, 4);
      return deliver(result, space, v);
    }
    case sys_prop::size: {
      int32_t h = 0, w = 0;
      if (!screen_size || !screen_size(&h, &w)) return QwiObj::GetProperty(id, result, space);
      double x = 1, y = 1;
      GetObjectScale(&x, &y, false);
      // Height comes before width, each divided by the scale of its own axis: 900 pixels at a
      // vertical scale of 2 read as 450.
      return deliver(result, space, floats_image({h / y, w / x}, {2}));
    }
    case sys_prop::workarea: {
      int32_t t = 0, l = 0, h = 0, w = 0;
      if (!work_area || !work_area(&t, &l, &h, &w)) return QwiObj::GetProperty(id, result, space);
      double x = 1, y = 1;
      GetObjectScale(&x, &y, false);
      return deliver(result, space, floats_image({t / y, l / x, h / y, w / x}, {4}));
    }
    case sys_prop::text: return clipboard_get(clip::text, result, space);
    case sys_prop::picture: return clipboard_get(clip::picture, result, space);
    case sys_prop::unicode: return clipboard_get(clip::unicode, result, space);
    case sys_prop::bitmap: {
      // No picture there reads as an empty matrix.
      const int rc = clipboard_get(clip::bitmap, result, space);
      return rc == nothing_there ? deliver(result, space, ints_image({}, {0, 0})) : rc;
    }
    case sys_prop::contents: {
      // The array there, else the text.
      const int rc = clipboard_get(clip::array, result, space);
      return rc == nothing_there ? clipboard_get(clip::text, result, space) : rc;
    }
    case sys_prop::fonts: {
      const auto names = desktop.font_names;
      return names ? names(result, space) : qerr::nonce;
    }
    case sys_prop::aplkeyboard: return deliver(result, space, ints_image({settings().apl_keyboard ? 1 : 0}, {}));
    case prop::taskid: return deliver(result, space, ints_image({task_number_}, {}));
    case sys_prop::file:
    case sys_prop::action:
    case sys_prop::host: return deliver(result, space, text_image({}));
    case sys_prop::directory:
      return deliver(result, space, text_image(display_to_internal(get_executable_directory().c_str())));
    case sys_prop::version: {
      // The first number packs the program version into decimal digits, so 4, 3 and 2 give 432.
      // The system's major and minor come from the start of the kernel release, "6.1.0" giving 6
      // and 1, and stay 0 when uname fails or the text does not parse.
      const program_version& v = version();
      utsname u{};
      int major = 0, minor = 0;
      if (uname(&u) == 0) std::sscanf(u.release, "%d.%d", &major, &minor);
      return deliver(result, space,
                     ints_image({static_cast<int32_t>(v.major * 100 + v.minor * 10 + v.revision), 0, 1, major,
                                 minor % 10},
                                {5}));
    }
    case sys_prop::pointer: return deliver(result, space, ints_image({pointer_}, {}));
    case sys_prop::tooltipenabled: return deliver(result, space, ints_image({tooltips_ ? 1 : 0}, {}));
    case prop::reset:
      DeleteYourself();
      return 0;
    case prop::signal:
      if (parent_task_object) parent_task_object->CheckUserEvent(ev::signal, task_number_);
      return 0;
    case prop::close:
    case prop::delete_method:
    case prop::open: return qerr::domain;
    default: return QwiObj::GetProperty(id, result, space);
  }
}

// Ids that can only be read or that act as methods are refused here before the base class sees
// them; ids not named in the switch go on to the base.
int QwiSystem::SetProperty(int32_t id, const uint8_t* value) {
  if (sys_prop::needs_screen(id)) {
    if (const int rc = main_side_needed()) return rc;
  }
  switch (id) {
    case prop::opened:
    case prop::close:
    case prop::delete_method:
    case prop::open:
    case prop::name:
    case sys_prop::fonts: return qerr::domain;
    case sys_prop::text: return clipboard_put(clip::text, value, task());
    case sys_prop::picture: return clipboard_put(clip::picture, value, task());
    case sys_prop::unicode: return clipboard_put(clip::unicode, value, task());
    case sys_prop::bitmap: {
      // A matrix of colours only.
      const uint8_t type = sub_type(value);
      if (sub_rank4(value) != 8 || (type != ty::integer && type != ty::boolean)) return qerr::domain;
      return clipboard_put(clip::bitmap, value, task());
    }
    case sys_prop::contents: {
      const int rc = clipboard_put(clip::array, value, task());
      // A clipboard that answers qerr::no_memory for the array is reported to the task as a domain
      // error; other codes pass unchanged.
      return rc == qerr::no_memory ? qerr::domain : rc;
    }
    case sys_prop::aplkeyboard: {
      int32_t v = 0;
      // The range test guards the index into keyboard_modes: 0 selects mode 4, and 2 selects mode
      // 1. Windows are told only after the layout has been set.
      if (get_one_integer(value, &v) != 0 || v < 0 || v > 3) return qerr::domain;
      SetKeyboardLayout(keyboard_modes[v]);
      tell_keyboard_changed();
      return 0;
    }
    case sys_prop::pointer: {
      int32_t v = 0;
      if (get_one_integer(value, &v) != 0) return qerr::domain;
      // A number the cursors do not know sets the standard one.
      const bool known = (v >= 0 && v <= 14 && v != 4) || (v >= 30 && v <= 35);
      // An unlisted number is not an error: 4 and 20 both store 0, while 32 is kept.
      pointer_ = known ? v : 0;
      return 0;
    }
    case sys_prop::tooltipenabled: {
      int32_t b = 0;
      if (get_one_boolean(value, &b) != 0) return qerr::domain;
      tooltips_ = b != 0;
      return 0;
    }
    case prop::signal:
      raise_parent_event(ev::signal, value);
      return 0;
    default: return QwiObj::SetProperty(id, value);
  }
}

// "reset": every object and handler goes, the queue empties, the System
// object's own values start again; the tie counter runs on.
void QwiSystem::DeleteYourself() {
  while (!children_.empty()) children_.front()->DeleteYourself();
  release_contents();
  // Unlike the destructor, a reset does not set tearing_down_, so deleting the children can still
  // queue records. Clearing the queue afterwards removes those as well.
  ClearEventQueue();
  forget_handed_references();
  reset_base();
  current_owner = current_object = nullptr;
}

bool QwiSystem::raise_parent_event(int32_t event, const uint8_t* warg) {
  // The task number is the event's argument, telling the parent which task raised it. Bit 2 of the
  // answer must be set for the value to be attached.
  if (!parent_task_object || (parent_task_object->CheckUserEvent(event, task_number_) & 2) == 0) return false;
  if (warg)
    if (QwiSystem* other = parent_task_object->system()) other->SetQWARG(warg);
  return true;
}

bool QwiSystem::raise_parent_text_event(int32_t event, const uint8_t* text, size_t n) {
  // Asking for a handler first saves building the text image when nobody listens. The local image
  // may go at the end of this function, since SetQWARG keeps a copy.
  if (!parent_task_object || !parent_task_object->has_handler(event)) return false;
  const std::vector<uint8_t> line = text_image(std::string(reinterpret_cast<const char*>(text), n));
  return raise_parent_event(event, line.data());
}

void QwiSystem::task_ends() {
  if (parent_task_object) {
    // The parent hears of the close while the pointer is still set; then the pointer and the
    // parent_gone callback are cleared, so a second call repeats neither.
    parent_task_object->CheckUserEvent(ev::close, task_number_);
    parent_task_object = nullptr;
    if (parent_gone) parent_gone();
    parent_gone = nullptr;
  }
  ClearEventQueue();
  tearing_down_ = true;
  while (!children_.empty()) children_.front()->DeleteYourself();
  // The flag is lifted again because, unlike in the destructor, this object lives on and may queue
  // events later.
  tearing_down_ = false;
  forget_handed_references();
}

// --- The queue -------------------------------------------------------------------------------

namespace {

// What a record lets go of when its slot is taken: out of the way of the
// common case, a node that others still hold and no value attached.
[[gnu::noinline]] void let_go(qwi_event& e) {
  release_node(e.node, false);
  e.node = nullptr;
  e.warg.reset();
}

}  // namespace

void QwiSystem::AddEventToQueue(int32_t event, int32_t tie, int32_t a1, int32_t a2, int32_t a3, int32_t a4,
                                _qwi_cb* node, bool reference) {
  queue_record(event, tie, a1, a2, a3, a4, node, reference);
}

// With reference true the record takes a reference of its own to the node; with false the caller's
// reference passes to the queue. That is why the early return releases the node only in the second
// case.
void QwiSystem::queue_in_general(int32_t event, int32_t tie, int32_t a1, int32_t a2, int32_t a3, int32_t a4,
                                 _qwi_cb* node, bool reference, int32_t time) {
  if (tearing_down_) [[unlikely]] {
    if (!reference) release_node(node, false);
    return;
  }
  qwi_event* e;
  // When the ring is full, the slot after the newest record is the oldest one. In a ring of 4 with
  // head 1, the new record overwrites slot 1 and head moves to 2; the count stays at 4 and
  // dropped_ counts the loss.
  if (count_ == ring_size) {
    // The ring is full: the oldest, in the new record's very slot, goes;
    // a record of the same node hands its reference on.
    e = &ring_[head_];
    head_ = head_ + 1 == ring_size ? 0 : head_ + 1;
    ++dropped_;
    // Old and new record name the same node, so the old reference is simply kept: clearing the
    // flag skips the increment below and the count stays right.
    if (e->node == node && reference) [[likely]] {
      reference = false;
      if (e->warg) [[unlikely]] e->warg.reset();
    } else if (e->node && e->node->references > 1 && !e->warg) {
      --e->node->references;
    } else {
      let_go(*e);
    }
  } else {
    int32_t slot = head_ + count_;
    if (slot >= ring_size) slot -= ring_size;
    e = &ring_[slot];
    ++count_;
    if (e->warg) [[unlikely]] e->warg.reset();
  }
  e->tie = tie;
  e->event = event;
  e->y = 0;
  e->x = 0;
  e->arg[0] = a1;
  e->arg[1] = a2;
  e->arg[2] = a3;
  e->arg[3] = a4;
  e->node = node;
  if (reference && node) ++node->references;
  e->time = time;
}

int QwiSystem::SetQWARG(const uint8_t* value) {
  if (count_ == 0) return qerr::no_memory;
  // The newest record sits at head plus count minus one, wrapped round the ring. A record carries
  // one value at most: a second, like one for an empty queue, is refused and the first stays.
  qwi_event& e = ring_[(head_ + count_ - 1) % ring_size];
  if (e.warg) return qerr::no_memory;
  e.warg = std::make_unique<std::vector<uint8_t>>(copy_image(value));
  return 0;
}

void QwiSystem::ClearEventQueue() {
  for (int32_t k = 0; k < count_; ++k) {
    qwi_event& e = ring_[(head_ + k) % ring_size];
    release_node(e.node, false);
    e.node = nullptr;
    e.warg.reset();
  }
  current_.warg.reset();
  current_.event = not_an_event;
  // The pointer is only cleared, not released, because we_step gives up the node's reference when
  // it makes a record current.
  current_.node = nullptr;
  head_ = count_ = 0;
  // The waiting and the modal window are forgotten along with the current event, so clearing the
  // queue also cancels the opening of a window still pending.
  current_owner = current_object = nullptr;
  pending_window = nullptr;
  modal_window = nullptr;
}

int32_t QwiSystem::shift_bits(bool shift, bool option, bool control, bool command) {
  // The four modifiers add up to one number: shift with control gives 1 + 4 = 5.
  return (shift ? 1 : 0) | (option ? 2 : 0) | (control ? 4 : 0) | (command ? 8 : 0);
}

bool QwiSystem::raw_event(int32_t code, QwiObj* form, int32_t a1, int32_t a2, int32_t a3, int32_t a4) {
  // A form's own masks replace the system masks; they are not combined. The two masks act apart
  // from each other: one queues the event here, the other only decides the returned answer, on
  // which the caller acts.
  uint32_t dispatch = mask1, queue = mask2;
  if (form) {
    const auto at = form_masks.find(form);
    const masks m = at == form_masks.end() ? masks{} : at->second;
    dispatch = m.dispatch;
    queue = m.queue;
  }
  // Code 1 is bit 0 and code 5 is 0x10. A code outside 1 to 32 gets no bit, which also avoids an
  // undefined shift, and is neither queued nor reported for dispatch.
  const uint32_t bit = code >= 1 && code <= mask_bits ? uint32_t{1} << (code - 1) : 0;
  if (queue & bit) AddEventToQueue(code, form ? form->tie() : 0, a1, a2, a3, a4, nullptr);
  return (dispatch & bit) != 0;
}

// --- The event services ----------------------------------------------------------------------

int32_t QwiSystem::hand_out(_qwi_cb* node) {
  // References are slot numbers counted from 1, leaving 0 for a record without a handler. The
  // reference held by the queue record moves into the slot uncounted, and freed slots are used
  // again: when slot 1 of 2 is free, the next node gets 1.
  if (!node) return 0;
  for (size_t k = 0; k < handed_.size(); ++k) {
    if (!handed_[k]) {
      handed_[k] = node;
      return static_cast<int32_t>(k + 1);
    }
  }
  handed_.push_back(node);
  return static_cast<int32_t>(handed_.size());
}

void QwiSystem::forget_handed_references() {
  for (_qwi_cb*& n : handed_) {
    release_node(n, false);
    n = nullptr;
  }
  handed_.clear();
}

// Takes the oldest record as its nine words plus a handler reference, which rq::handler_text later
// turns into text. An empty queue gives an empty vector at once, or, when waiting, sleeps and
// polls until a record arrives or an attention ends it with qerr::interrupt.
int QwiSystem::take_with_handler(uint8_t* result, uint32_t space, bool wait) {
  if (event_poll) event_poll(this);
  while (count_ == 0) {
    if (!wait) return deliver(result, space, ints_image({}, {0}));
    if (task_) {
      task_->sleep_a_while(ask_sleep_ms);
      if (task_->check_event_attention()) return qerr::interrupt;
      if (event_poll) event_poll(this);
    } else {
      return deliver(result, space, ints_image({}, {0}));
    }
  }
  qwi_event& e = ring_[head_];
  std::vector<int32_t> words = event_words(e);
  words.push_back(0);
  const std::vector<uint8_t> image = ints_image(words, {10});
  // The size is tested with a 0 in the tenth place before anything is taken, so a result too small
  // for the record leaves it in the queue. The real reference does not change the size.
  if (image.size() > space) return qerr::ws_full;
  head_ = (head_ + 1) % ring_size;
  --count_;
  e.warg.reset();
  const int32_t ref = hand_out(e.node);
  // The node now belongs to the handed-out slot. Without this the ring would release it a second
  // time when the slot is used again.
  e.node = nullptr;
  words[9] = ref;
  return deliver(result, space, ints_image(words, {10}));
}

// One step of a waiting task: it returns an empty vector when there is nothing to do or an
// attention is pending, nine integers for a record without a handler, and the handler's text
// otherwise. It sleeps at most once, so repeating the wait is left to the caller.
int QwiSystem::we_step(int32_t wait, uint8_t* result, uint32_t space) {
  if (task_) task_->flush_buffer();
  if (event_poll) event_poll(this);
  const bool attention = task_ && task_->attention_on() && task_->attention_pending();
  if (count_ == 0 || attention) {
    if (wait != 0 && task_) task_->sleep_a_while(ask_sleep_ms);
    return deliver(result, space, ints_image({}, {0}));
  }
  qwi_event& e = ring_[head_];
  if (!e.node) {
    const int rc = deliver(result, space, ints_image(event_words(e), {9}));
    if (rc != 0) return rc;
    head_ = (head_ + 1) % ring_size;
    --count_;
    e.warg.reset();
    return 0;
  }
  // The text is delivered before the record leaves the ring, so a failed delivery can be tried
  // again with the same event.
  const int rc = deliver_internal_text(result, space, e.node->text);
  if (rc != 0) return rc;
  head_ = (head_ + 1) % ring_size;
  --count_;
  current_.tie = e.tie;
  current_.event = e.event;
  current_.time = e.time;
  current_.y = e.y;
  current_.x = e.x;
  std::copy(std::begin(e.arg), std::end(e.arg), std::begin(current_.arg));
  current_.warg = std::move(e.warg);
  // Owner and object are read from the node before it is released, because this may be its last
  // reference.
  current_owner = e.node->owner;
  current_object = e.node->self;
  release_node(e.node, false);
  e.node = nullptr;
  current_.node = nullptr;
  return 0;
}

int QwiSystem::events_read(int32_t request, int32_t a1, int32_t, uint8_t* result, uint32_t space) {
  // A window still waiting is opened before any request is served, so its number and its events
  // are up to date for the answer.
  if (task_) task_->OpenPendingWindow();
  switch (request) {
    case rq::form_masks: {
      if (a1 < first_window_number) return qerr::not_found;
      for (QwiObj* c : children_) {
        if (c->class_id() == qcls::form && c->window_number() == a1) {
          const auto at = form_masks.find(c);
          const masks m = at == form_masks.end() ? masks{} : at->second;
          return deliver(result, space, mask_image(m.dispatch, m.queue));
        }
      }
      return qerr::not_found;
    }
    case rq::system_masks: return deliver(result, space, mask_image(mask1, mask2));
    case rq::drain: {
      std::vector<int32_t> words;
      for (int32_t k = 0; k < count_; ++k) {
        const std::vector<int32_t> w = event_words(ring_[(head_ + k) % ring_size]);
        words.insert(words.end(), w.begin(), w.end());
      }
      // The matrix has one row of nine words for each record, oldest first. Only after a
      // successful delivery are the nodes and values released, and the handlers of drained records
      // can no longer be asked for.
      const int rc = deliver(result, space, ints_image(words, {static_cast<uint32_t>(count_), 9}));
      if (rc != 0) return rc;
      for (int32_t k = 0; k < count_; ++k) {
        qwi_event& e = ring_[(head_ + k) % ring_size];
        release_node(e.node, false);
        e.node = nullptr;
        e.warg.reset();
      }
      head_ = count_ = 0;
      return 0;
    }
    case rq::take: return take_with_handler(result, space, false);
    case rq::take_waiting: return take_with_handler(result, space, true);
    case rq::handler_text: {
      // A reference works once: after a successful read its slot is empty, and the same number
      // gives qerr::domain until hand_out fills it again. A failed delivery keeps it valid.
      if (a1 < 1 || static_cast<size_t>(a1) > handed_.size() || !handed_[a1 - 1]) return qerr::domain;
      _qwi_cb* n = handed_[a1 - 1];
      const int rc = deliver_internal_text(result, space, n->text);
      if (rc != 0) return rc;
      handed_[a1 - 1] = nullptr;
      release_node(n, false);
      return 0;
    }
    case rq::we_step: return we_step(a1, result, space);
    case rq::current: return deliver(result, space, ints_image(event_words(current_), {9}));
    case rq::current_warg:
      if (!current_.warg) return deliver(result, space, text_image({}));
      return deliver(result, space, *current_.warg);
    case rq::current_name:
      if (!current_object) return deliver(result, space, text_image({}));
      // The object is used to turn the event number into a name; forget clears current_object when
      // that object is deleted, in which case the empty text above is the answer.
      return current_object->EventToString(current_.event, result, space);
    default: return qerr::nonce;
  }
}

int QwiSystem::events_write(int32_t request, int32_t a1, const uint8_t* value) {
  uint32_t m1 = 0, m2 = 0;
  switch (request) {
    case rq::form_masks: {
      QwiObj* form = nullptr;
      if (a1 >= first_window_number)
        for (QwiObj* c : children_)
          if (c->class_id() == qcls::form && c->window_number() == a1) form = c;
      if (!form) return qerr::not_found;
      // The masks are read into locals and stored only when the whole matrix is valid, so a
      // refused value leaves the earlier masks in force.
      if (read_masks(value, &m1, &m2)) return qerr::domain;
      form_masks[form] = masks{m1, m2};
      return 0;
    }
    case rq::system_masks:
      if (read_masks(value, &m1, &m2)) return qerr::domain;
      mask1 = m1;
      mask2 = m2;
      return 0;
    default: return qerr::nonce;
  }
}

int QwiSystem::self_read(uint8_t* result, uint32_t space) {
  // The minimum is asked for even when the answer would be short or empty, so the outcome does not
  // depend on the length of the current object's name.
  if (space < self_space_min) return qerr::ws_full;
  return deliver(result, space, text_image(current_object ? current_object->FullName() : std::string()));
}

int QwiSystem::check_visible_window(const char* first, uint8_t* result, uint32_t space) {
  if (task_) task_->OpenPendingWindow();
  const QwiObj* o = nullptr;
  // The byte is compared unsigned, since codes above 127 would be negative in a signed char and
  // not match. Either sign alone stands for the System object; an unknown name answers 0 and is
  // not an error.
  const auto c = static_cast<uint8_t>(first[0]);
  if ((c == quad_code || c == hash_code) && first[1] == 0)
    o = this;
  else
    o = dynamic_cast<QwiObj*>(child(first));
  const bool shown = o && o->opened() && o->visible();
  return deliver(result, space, ints_image({shown ? 1 : 0}, {}));
}

}  // namespace kova
