// The window-object (⎕WI) system: every task's tree of named objects, rooted
// in its System object, which also holds the task's event queue.
//
// Objects live on the main side; the task reaches them through the
// property hand-over (task/apl_task_gui.cpp) and reads the queue on its own
// side (the event services, qwi_events.cpp). Values are array images; a
// result is built at `result` in at most `space` bytes (4 when it does not
// fit). Names are internal characters; property, method and event names
// arrive reduced to seven bits (so lower case), a user property beginning
// with "{" (the ∆).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "task/window_objects.h"

namespace kova {

class apl_task;

namespace qwi {

// Counts of the ids that the valid-name sets cover.
constexpr int32_t property_ids = 356;
constexpr int32_t event_ids = 54;
constexpr int32_t first_method = 263;
constexpr int32_t name_max = 35;        // an object's own name
constexpr int32_t set_name_max = 511;   // a name inside "set" and creation pairs
constexpr int32_t trigger_max = 255;    // the event name "trigger" takes
constexpr int32_t ring_size = 200;
constexpr int32_t first_window_number = 10;
constexpr int32_t first_tie = 10000;
constexpr uint32_t self_space_min = 392;

// Property ids.
namespace prop {
constexpr int32_t data = 9;
constexpr int32_t color = 14;
constexpr int32_t name = 16;
constexpr int32_t scale = 17;
constexpr int32_t font = 21;
constexpr int32_t tie = 24;
constexpr int32_t children = 32;
constexpr int32_t class_name = 38;
constexpr int32_t units = 58;
constexpr int32_t classes = 95;
constexpr int32_t properties = 96;
constexpr int32_t methods = 97;
constexpr int32_t events = 98;
constexpr int32_t self = 99;
constexpr int32_t opened = 100;
constexpr int32_t state = 101;
constexpr int32_t aquaadjust = 107;
constexpr int32_t taskid = 168;
constexpr int32_t click = 266;
constexpr int32_t close = 267;
constexpr int32_t delete_method = 270;
constexpr int32_t open = 273;
constexpr int32_t resize = 277;
constexpr int32_t send = 279;
constexpr int32_t trigger = 282;
constexpr int32_t reset = 297;
constexpr int32_t signal = 337;
}  // namespace prop

// Event ids.
namespace ev {
constexpr int32_t key_down = 1;
constexpr int32_t key_up = 2;
constexpr int32_t mouse_down = 3;
constexpr int32_t mouse_up = 4;
constexpr int32_t menu = 5;
constexpr int32_t focus = 7;
constexpr int32_t unfocus = 8;
constexpr int32_t paint = 9;
constexpr int32_t close = 10;
constexpr int32_t resize = 12;
constexpr int32_t mouse_move = 15;
constexpr int32_t send = 20;
constexpr int32_t change = 23;
constexpr int32_t click = 24;
constexpr int32_t dbl_click = 25;
constexpr int32_t open = 26;
constexpr int32_t destroy = 27;
constexpr int32_t key_press = 30;
constexpr int32_t about_menu = 37;
constexpr int32_t preferences_menu = 38;
constexpr int32_t quit_menu = 39;
constexpr int32_t signal = 43;
}  // namespace ev

// Class ids.
namespace qcls {
constexpr int32_t form = 0;
constexpr int32_t dialog = 1;
constexpr int32_t document = 2;
constexpr int32_t button = 3;
constexpr int32_t label = 4;
constexpr int32_t icon = 5;
constexpr int32_t list = 6;
constexpr int32_t radio = 8;
constexpr int32_t check = 9;
constexpr int32_t movie = 10;
constexpr int32_t timer = 15;
constexpr int32_t scroll = 16;
constexpr int32_t combo = 17;
constexpr int32_t picture = 18;
constexpr int32_t printer = 20;
constexpr int32_t menu = 21;
constexpr int32_t frame = 22;
constexpr int32_t page = 26;
constexpr int32_t selector = 27;
constexpr int32_t progress = 28;
constexpr int32_t spinner = 30;
constexpr int32_t trackbar = 33;
constexpr int32_t tree = 34;
constexpr int32_t choose_font = 45;
constexpr int32_t ole_container = 48;
constexpr int32_t chart = 51;
constexpr int32_t series = 52;
constexpr int32_t image = 54;
}  // namespace qcls

// Interpreter error codes.
namespace qerr {
constexpr int ws_full = 4;
constexpr int domain = 12;
constexpr int rank = 16;
constexpr int length = 20;
constexpr int nonce = 24;
constexpr int value = 28;
constexpr int no_memory = 68;
constexpr int not_found = 88;
constexpr int interrupt = 120;
}  // namespace qerr

// --- The name tables ---------------------------------------------------------------
struct name_row {
  const char* name;
  int32_t id;
};
extern const name_row class_table[];
extern const int32_t class_table_len;
extern const name_row property_table[];
extern const int32_t property_table_len;
extern const name_row callback_table[];
extern const int32_t callback_table_len;

// The id of a seven-bit property or method name: user_property for "{…",
// unknown when no row has it (compared exactly).
int32_t find_property_id(const char* name);
// The class id of a display-font class name, any case (-1: none); `row`
// receives the table's own string.
int32_t find_class_id(const char* name, const char** row);
// The event id of a seven-bit name: not_an_event unless it begins "on" and
// matches a row in any case.
int32_t find_event_id(const char* name);
// The first row's name of an id (null when the id has none).
const char* property_name(int32_t id);
const char* event_name(int32_t id);
const char* class_row_name(int32_t id);

// The seven-bit form of an internal text.
std::string seven_bits(const uint8_t* text, size_t n);

// The millisecond of the day that a record is stamped with (qwi_clock.cpp).
int32_t time_of_day();

}  // namespace qwi

class QwiObj;
class QwiSystem;

// One event handler of an object. Queued records and handler references
// handed to APL each hold a reference.
struct _qwi_cb {
  _qwi_cb* next = nullptr;
  int32_t event = 0;
  QwiObj* owner = nullptr;
  QwiObj* self = nullptr;
  int32_t references = 1;
  std::string text;  // internal characters; empty counts as no handler
};

// Lets go of one reference: the node goes with its last; released by its
// object while events still hold it, it is detached.
void release_node(_qwi_cb* node, bool from_object);

// An event record of the queue.
struct qwi_event {
  int32_t tie = 0;
  int32_t event = qwi::not_an_event;
  int32_t time = 0;
  int32_t y = 0;
  int32_t x = 0;
  int32_t arg[4] = {0, 0, 0, 0};
  _qwi_cb* node = nullptr;
  std::unique_ptr<std::vector<uint8_t>> warg;  // a value attached, or null
};

// A user (∆) property.
struct qwi_user_property {
  std::string name;  // seven bits, beginning with "{"
  std::vector<uint8_t> value;
};

class QwiObj : public virtual qwi_object {
 public:
  QwiObj(apl_task* task, QwiObj* parent);
  ~QwiObj() override;
  QwiObj(const QwiObj&) = delete;
  QwiObj& operator=(const QwiObj&) = delete;

  // --- qwi_object ----------------------------------------------------------------
  int32_t class_id() const override { return class_id_; }
  qwi_object* child(const char* name) override;
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  int32_t FindCallBackID(const char* name) override;
  int GetCallback(int32_t event, uint8_t* result, uint32_t space) override;
  int AddCallback(int32_t event, const uint8_t* value) override;
  int GetDeltaProperty(const char* name, uint8_t* result, uint32_t space) override;
  int SetDeltaProperty(const char* name, const uint8_t* value) override;
  int QwiSetMethod(const uint8_t* value) override;
  void mark_property_set(int32_t id) override;
  void DeleteYourself() override;
  void open_window() override { OpenYourself(); }

  // --- Valid names, events, closing ----------------------------------------------
  virtual void ValidForClass(bool* props, bool* events);
  virtual void HookStandardCallbacks() {}
  // Whether the object's drawing is kept and drawn again at every paint (visible
  // objects; the others draw once).
  virtual bool autodraw() const { return false; }
  virtual void CloseYourself(bool really);
  // Opens a closed object: onOpen, the widget shown when it follows open.
  virtual void OpenYourself();
  int EventToString(int32_t event, uint8_t* result, uint32_t space);
  void DeleteCallback(int32_t event);
  _qwi_cb* FindCallback(int32_t event);
  // Queues `event` when the object has a non-empty handler for it: 3, else 1.
  int CheckUserEvent(int32_t event, int32_t a1 = 0, int32_t a2 = 0, int32_t a3 = 0, int32_t a4 = 0) {
    if (static_cast<uint32_t>(event) < 64 && !has_handler(event)) return 1;
    return queue_user_event(event, a1, a2, a3, a4);
  }
  bool has_handler(int32_t event) const {
    return static_cast<uint32_t>(event) < 64 && ((handled_ >> event) & 1) != 0;
  }
  // The dotted name from the top, "#" for the System.
  std::string FullName() const;
  void GetObjectScale(double* x, double* y, bool from_parent) const;
  // The pixels per unit across and down of a scale mode.
  static void ScaleFactors(int32_t mode, double* x, double* y);
  // Reads a colour value for the object: -3 keeps a stored colour, any
  // other number is stored; the colours to draw in follow -1 to the
  // parent's (-2, the default, when there is none to follow).
  int DecodeColourProperty(const uint8_t* value, int32_t* fore, int32_t* back);

  // --- The common widget events (the window's handler first where it says) -------
  void OnClickHandler();
  // A double click: onDblClick, of the object alone.
  void OnDblClickHandler() { CheckUserEvent(qwi::ev::dbl_click); }
  // The widget took the focus, and left it: onFocus and onUnFocus.
  void OnActivateHandler() { CheckUserEvent(qwi::ev::focus); }
  void OnDeactivateHandler() { CheckUserEvent(qwi::ev::unfocus); }
  void OnKeyDownHandler();
  void OnKeyUpHandler();
  void OnKeyPressHandler(uint8_t display_char, uint8_t internal_char);
  void OnMouseDownHandler(int button, uint32_t shift, int x, int y);
  void OnMouseUpHandler(int button, uint32_t shift, int x, int y);
  void OnMouseMoveHandler(uint32_t shift, int x, int y);
  // A point in the object's own coordinates into its window's client ones
  // (the object's place in the window; a widget layer overrides).
  virtual void ConvertToWindowCoordinates(int* x, int* y);

  // --- Fields ----------------------------------------------------------------------
  apl_task* task() const { return task_; }
  QwiObj* parent() const { return parent_; }
  QwiObj* window() const { return window_; }
  QwiSystem* system() const { return system_; }
  const std::string& name() const { return name_; }
  void set_name(const std::string& n);
  const std::vector<QwiObj*>& children() const { return children_; }
  int32_t tie() const { return tie_; }
  void set_tie(int32_t t);
  int32_t window_number() const { return window_number_; }
  bool opened() const { return opened_; }
  bool visible() const { return visible_; }
  bool property_set(int32_t id) const { return id >= 0 && id < qwi::flagged_properties && set_flags_[id]; }
  const char* class_row() const { return class_name_; }
  // The System object's reference to the object's handlers and tree are
  // looked after by creation.
  void link_child(QwiObj* child);
  void unlink_child(QwiObj* child);
  void set_class(int32_t id, const char* row) {
    class_id_ = id;
    class_name_ = row;
  }
  void set_window_number(int32_t n) { window_number_ = n; }
  void set_window(QwiObj* w) { window_ = w; }
  void set_opened(bool o) { opened_ = o; }
  int32_t foreground() const { return fore_; }
  int32_t background() const { return back_; }
  int32_t scale_mode() const { return scale_; }

 protected:
  void ValidAtThisLevel(bool* props, bool* events);
  // The parts of "reset" that the System object keeps of the base.
  void reset_base();
  // Frees the handlers, data and user properties.
  void release_contents();

  int32_t class_id_ = -1;
  QwiSystem* system_ = nullptr;  // the root of the object's tree
  apl_task* task_;
  QwiObj* parent_;
  std::string name_;
  bool opened_ = false;
  bool visible_ = false;
  bool follows_open_ = false;
  bool aquaadjust_ = false;
  QwiObj* window_ = nullptr;
  int32_t tie_ = 0;
  int32_t window_number_ = 0;
  std::unique_ptr<std::vector<uint8_t>> data_;
  std::vector<qwi_user_property> user_;  // newest first
  // The list the user properties are read from and written to: the object's own, but
  // a task started by an APL object of another task shares that object's list.
  std::vector<qwi_user_property>& user_list();
  int32_t scale_ = 1;
  int32_t fore_ = -1;
  int32_t back_ = -1;
  const char* class_name_ = "";
  std::vector<QwiObj*> children_;
  std::unordered_map<std::string, QwiObj*> child_index_;
  QwiObj* last_child_ = nullptr;  // the child last found by name
  _qwi_cb* callbacks_ = nullptr;
  // The node FindCallback found last (never one with an empty text), until
  // a handler of the object is set or removed.
  _qwi_cb* found_ = nullptr;
  // Bit e is set while the object has a non-empty handler for event e, so
  // that an event without one is turned away without a walk of the list.
  uint64_t handled_ = 0;
  bool set_flags_[qwi::flagged_properties] = {};

 private:
  // CheckUserEvent past the object's bits of events with handlers.
  int queue_user_event(int32_t event, int32_t a1, int32_t a2, int32_t a3, int32_t a4);
  // Its body, inlined in the widget handlers of qwi_object.cpp.
  int queue_event_here(int32_t event, int32_t a1, int32_t a2, int32_t a3, int32_t a4);
  int list_names(int32_t which, uint8_t* result, uint32_t space);
  int state_rows(uint8_t* result, uint32_t space);
};

// The System object: the root of a task's tree and its event queue.
class QwiSystem final : public qwi_system, public QwiObj {
 public:
  explicit QwiSystem(apl_task* task);
  ~QwiSystem() override;

  int32_t class_id() const override { return qwi::system_class; }
  qwi_object* child(const char* name) override { return QwiObj::child(name); }
  uint64_t tree_stamp() const override { return qwi_tree_changes; }
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  int32_t find_property_id(const char* name) override { return qwi::find_property_id(name); }
  int QwiNew(const char* name, const char* path, const uint8_t* value) override;
  int QwiCreate(const char* name, const char* path, const uint8_t* value) override;
  std::vector<qwi_object*> top_level() override;
  int events_read(int32_t request, int32_t a1, int32_t a2, uint8_t* result, uint32_t space) override;
  int events_write(int32_t request, int32_t a1, const uint8_t* value) override;
  int self_read(uint8_t* result, uint32_t space) override;
  int check_visible_window(const char* first, uint8_t* result, uint32_t space) override;
  void forget_handed_references() override;
  void task_ends() override;
  void DeleteYourself() override;

  // --- The queue -------------------------------------------------------------------
  // The caller has added the record's reference to `node`, unless it asks
  // the queue to add it (`reference`): then a record of the same node
  // dropped to make room hands its reference on.
  void AddEventToQueue(int32_t event, int32_t tie, int32_t a1, int32_t a2, int32_t a3, int32_t a4, _qwi_cb* node,
                       bool reference = false);
  // Its body, inline for the objects' own widget handlers (qwi_object.cpp).
  void queue_record(int32_t event, int32_t tie, int32_t a1, int32_t a2, int32_t a3, int32_t a4, _qwi_cb* node,
                    bool reference);
  // Attaches a copy of `value` to the newest record: 68 when there is none
  // or it has one.
  int SetQWARG(const uint8_t* value);
  void ClearEventQueue();
  int32_t queued() const { return count_; }
  const qwi_event& queued_event(int32_t k) const { return ring_[(head_ + k) % qwi::ring_size]; }
  const qwi_event& current_event() const { return current_; }
  // Records dropped because the ring was full, since the task began.
  uint64_t dropped() const { return dropped_; }

  // Raw events go through the masks: mask 1 lets them on to the ordinary
  // handling, mask 2 queues them. Answers whether the ordinary handling
  // should follow; `form`'s own masks apply to its events.
  bool raw_event(int32_t code, QwiObj* form, int32_t a1, int32_t a2, int32_t a3, int32_t a4);
  // The key record the key handlers read, filled by the dispatcher.
  struct key_record {
    int32_t code = 0, internal = 0, virtual_key = 0, shift = 0;
  } key;
  // The modifier bits of a key or mouse event: 1 shift, 2 option, 4
  // control, 8 command.
  static int32_t shift_bits(bool shift, bool option, bool control, bool command);

  uint32_t mask1 = 0xFFFFFFFF;
  uint32_t mask2 = 0;
  // The APL object of the parent task that started this task, if any, and
  // what it is told when this task ends.
  QwiObj* parent_task_object = nullptr;
  std::function<void()> parent_gone;
  bool raise_parent_event(int32_t event, const uint8_t* warg) override;
  bool raise_parent_text_event(int32_t event, const uint8_t* text, size_t n) override;
  // The number that tells this task apart ("taskid"), carried by the events
  // it raises on its parent.
  int32_t task_number() const { return task_number_; }
  QwiObj* current_owner = nullptr;
  QwiObj* current_object = nullptr;

  // --- Numbers and the objects' bookkeeping ------------------------------------------
  int32_t next_tie() { return next_tie_++; }
  int32_t lowest_free_window_number() const;
  void number_used(int32_t n, int delta);
  // An object leaves the tree: the System object's references to it go.
  void forget(QwiObj* object);
  // A Form's own masks (none yet for other objects).
  struct masks {
    uint32_t dispatch = 0xFFFFFFFF, queue = 0;
  };
  std::unordered_map<QwiObj*, masks> form_masks;
  // The constructor of a class by id; unset classes answer NONCE ERROR.
  using class_maker = QwiObj* (*)(apl_task* task, const std::string& name, QwiObj* parent, int32_t class_id);
  static class_maker makers[61];
  // Whether a class's objects can be made now (unset: they can), asked before the object
  // that a new one would replace goes, so that a refusal (NONCE ERROR) keeps it.
  using class_check = bool (*)();
  static class_check can_make[61];
  // The main screen's height and width in pixels, from the widgets' side;
  // false (or unset) when there are no widgets to ask.
  using screen_source = bool (*)(int32_t* height, int32_t* width);
  static screen_source screen_size;
  // The part of the main screen that windows may use, in pixels; false
  // (or unset) when there are no widgets to ask.
  using area_source = bool (*)(int32_t* top, int32_t* left, int32_t* height, int32_t* width);
  static area_source work_area;
  // The clipboard and the installed fonts, from the widgets' side; unset
  // when there are no widgets to ask. Each answers 0 or the host's error
  // code: 28 when the clipboard holds nothing of that kind, 4 when the
  // result area is too small.
  enum class clip { text, picture, bitmap, unicode, array };
  struct desktop_services {
    // One kind of the clipboard's content as an APL value.
    int (*clipboard_get)(clip kind, uint8_t* result, uint32_t space) = nullptr;
    // The value onto the clipboard as that kind, replacing what was there;
    // an array goes with the task's workspace.
    int (*clipboard_put)(clip kind, const uint8_t* value, apl_task* task) = nullptr;
    // The names of the installed fonts as a nested vector.
    int (*font_names)(uint8_t* result, uint32_t space) = nullptr;
  };
  static desktop_services desktop;
  // The poll the event service runs before it looks at the queue, each
  // time the task asks for its next event (the sockets' events); unset
  // when no such objects are installed.
  using event_poll_fn = void (*)(QwiSystem* system);
  static event_poll_fn event_poll;

 private:
  int make_object(const char* first, const char* rest, const uint8_t* value, bool replacing);
  int take_with_handler(uint8_t* result, uint32_t space, bool wait);
  int we_step(int32_t wait, uint8_t* result, uint32_t space);
  int32_t hand_out(_qwi_cb* node);
  // Every other case of AddEventToQueue.
  [[gnu::noinline]] void queue_in_general(int32_t event, int32_t tie, int32_t a1, int32_t a2, int32_t a3, int32_t a4,
                                          _qwi_cb* node, bool reference, int32_t time);

  qwi_event ring_[qwi::ring_size];
  int32_t head_ = 0;
  int32_t count_ = 0;
  uint64_t dropped_ = 0;
  qwi_event current_;
  int32_t next_tie_ = qwi::first_tie;
  std::unordered_map<int32_t, int32_t> numbers_in_use_;
  std::vector<_qwi_cb*> handed_;  // handler references given to APL: id k+1 is slot k
  bool tearing_down_ = false;
  int32_t task_number_ = 0;  // "taskid"
  int32_t pointer_ = 0;      // "pointer"
  bool tooltips_ = true;     // "tooltipenabled"
};

// The common case of a burst: the ring full, and its oldest record, in the
// new one's very slot, of the same node and with no value attached, so that
// the record's reference passes to the new one as it stands.
inline void QwiSystem::queue_record(int32_t event, int32_t tie, int32_t a1, int32_t a2, int32_t a3, int32_t a4,
                                    _qwi_cb* node, bool reference) {
  // The time first, so that nothing read before it is read again.
  const int32_t time = qwi::time_of_day();
  if (count_ == qwi::ring_size && reference && !tearing_down_) [[likely]] {
    qwi_event& e = ring_[head_];
    if (e.node == node && !e.warg) [[likely]] {
      head_ = head_ + 1 == qwi::ring_size ? 0 : head_ + 1;
      ++dropped_;
      e.tie = tie;
      e.event = event;
      e.time = time;
      e.y = 0;
      e.x = 0;
      e.arg[0] = a1;
      e.arg[1] = a2;
      e.arg[2] = a3;
      e.arg[3] = a4;
      return;
    }
  }
  queue_in_general(event, tie, a1, a2, a3, a4, node, reference, time);
}

// Installs the window objects: every task made afterwards gets its System
// object.
void install_window_objects();

// Value helpers shared by the classes.
namespace qwi {
int deliver(uint8_t* result, uint32_t space, const std::vector<uint8_t>& image);
std::vector<uint8_t> text_image(const std::string& internal);
std::vector<uint8_t> ints_image(const std::vector<int32_t>& values, const std::vector<uint32_t>& shape);
std::vector<uint8_t> floats_image(const std::vector<double>& values, const std::vector<uint32_t>& shape);
std::vector<uint8_t> nested_image(const std::vector<std::vector<uint8_t>>& items, const std::vector<uint32_t>& shape);
std::vector<uint8_t> copy_image(const uint8_t* value);
// An empty nested array of that shape whose prototype is `proto`.
std::vector<uint8_t> empty_nested(const std::vector<uint32_t>& shape, const std::vector<uint8_t>& proto);
std::string display_to_internal(const char* display);
// The character vector of a display text (up to its first NUL), translated to
// the internal set, built straight in the result area: deliver of
// text_image(display_to_internal(display)).
int deliver_display_text(uint8_t* result, uint32_t space, const char* display);
// deliver of text_image(internal), built straight in the result area.
int deliver_internal_text(uint8_t* result, uint32_t space, const std::string& internal);
// A colour value: the foreground and background (-3: unchanged).
int get_colour_values(const uint8_t* value, int32_t* fore, int32_t* back);
// A caption's text in the display font without its "&" markers ("&&" one "&").
int get_translated_caption(const uint8_t* value, std::string& out, size_t maximum);

// A picture as the drawing layer holds it: 16-bit red, green and blue
// components, row by row from the top.
struct bitmap16 {
  int32_t width = 0, height = 0;
  std::vector<uint16_t> rgb;  // three a pixel
  void resize(int32_t w, int32_t h) {
    width = w;
    height = h;
    rgb.assign(size_t(w) * size_t(h) * 3, 0);
  }
};
// Draws a pixel matrix into `bitmap` (resized to it): an integer matrix of
// 0 and 1 only, or a boolean one, is black and white; any other integer
// matrix holds colours red + 256 × green + 65536 × blue.
int get_bitmap_from_apl_data(bitmap16* bitmap, const uint8_t* value);
// The bitmap as a pixel matrix: the high byte of each component.
int return_apl_data_from_bitmap(uint8_t* result, const bitmap16* bitmap, uint32_t space);
}  // namespace qwi

}  // namespace kova
