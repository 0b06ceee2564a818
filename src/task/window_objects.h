// The window-object (⎕WI) system as the task layer reaches it: a task's
// System object, the root of its tree of objects, and the objects in it.
// The window-object system implements these; the task routes each property
// read and write (task_io::qwi_get_property, qwi_set_property) either to the
// object on the task's own side or, for everything that touches widgets,
// through the hand-over to the main side.
//
// Values are array images in the workspace of the task's interpreter (an
// array block: its header, shape and data); a result is built at `result`
// in at most `space` bytes. Names are internal characters, NUL ended. Every
// operation answers 0 or an interpreter error code. A getter that finds the
// value larger than the space sets the task's `size_needed_` and
// `more_data_` and answers 4.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kova {

class apl_task;

namespace qwi {
// Property ids the task itself tells apart (the rest belong to the
// window-object system's table).
constexpr int32_t unknown = -1;         // a name not in the table
constexpr int32_t user_property = 10;   // a name beginning with ∆
constexpr int32_t self = 99;
constexpr int32_t new_object = 263;
constexpr int32_t set_method = 264;
constexpr int32_t delete_method = 270;
constexpr int32_t create = 319;
constexpr int32_t flagged_properties = 263;  // ids 0 to 262 have a property-set flag
constexpr int32_t not_an_event = 999;
constexpr int32_t on_open = 26;
constexpr int32_t on_error = 41;
constexpr int32_t on_ready = 42;
constexpr int32_t on_execute = 44;
// Classes.
constexpr int32_t system_class = 19;
constexpr int32_t printer_class = 20;
constexpr int32_t browser_class = 53;
// Classes whose properties need no widget: served on the task's side.
constexpr bool own_side_class(int32_t c) { return c >= 55 && c <= 59; }
// Classes that take property names outside the table.
constexpr bool named_properties(int32_t c) { return c == 47 || c == 48 || c == 49 || c == browser_class; }
// The internal codes of ⎕ and #, either of which alone names the System object.
constexpr uint8_t quad_code = 76;
constexpr uint8_t hash_code = 161;
}  // namespace qwi

class qwi_object {
 public:
  virtual ~qwi_object() = default;

  virtual int32_t class_id() const = 0;
  // The child of that name (compared exactly), or null.
  virtual qwi_object* child(const char* name) = 0;

  virtual int GetProperty(int32_t id, uint8_t* result, uint32_t space) = 0;
  virtual int SetProperty(int32_t id, const uint8_t* value) = 0;
  // The named properties of a browser.
  virtual int GetNamedProperty(int32_t id, uint8_t* result, uint32_t space, const char* /*name*/) {
    return GetProperty(id, result, space);
  }
  virtual int SetNamedProperty(int32_t id, const uint8_t* value, const char* /*name*/) { return SetProperty(id, value); }
  // Events: the id of an event name (qwi::not_an_event when the name is
  // none), its handler text, a new handler and its connection to the widget.
  virtual int32_t FindCallBackID(const char* /*name*/) { return qwi::not_an_event; }
  virtual int GetCallback(int32_t /*event*/, uint8_t* /*result*/, uint32_t /*space*/) { return 12; }
  virtual int AddCallback(int32_t /*event*/, const uint8_t* /*value*/) { return 12; }
  virtual void HookCallback(int32_t /*event*/) {}
  // User (∆) properties.
  virtual int GetDeltaProperty(const char* /*name*/, uint8_t* /*result*/, uint32_t /*space*/) { return 28; }
  virtual int SetDeltaProperty(const char* /*name*/, const uint8_t* /*value*/) { return 12; }
  // The "set" method: property and value pairs.
  virtual int QwiSetMethod(const uint8_t* /*value*/) { return 12; }
  // A property of the table (id 0 to 262) was given a value.
  virtual void mark_property_set(int32_t /*id*/) {}
  // Removes the object with its children and its widget (the object is gone
  // afterwards).
  virtual void DeleteYourself() = 0;
  // A window waiting to be opened: marks it opened, raises its onOpen
  // event and shows its form when it is marked visible.
  virtual void open_window() {}
  // A printer object: ends its print job.
  virtual void abort_print_job() {}
};

class qwi_system;
qwi_object* find_qwi_object(qwi_system* system, const char* object, const char* path);

class qwi_system : public virtual qwi_object {
 public:
  int32_t class_id() const override { return qwi::system_class; }
  // The id of a property name (qwi::unknown when the table lacks it,
  // qwi::user_property for a name beginning with ∆).
  virtual int32_t find_property_id(const char* name) = 0;
  // Makes the object `name` (below `path`) of the class the value names.
  virtual int QwiNew(const char* name, const char* path, const uint8_t* value) = 0;
  // "create": the object of that name, if any, is replaced; one whose
  // class, path or parent is refused leaves the old object as it was.
  virtual int QwiCreate(const char* name, const char* path, const uint8_t* value) {
    if (qwi_object* old = find_qwi_object(this, name, path)) old->DeleteYourself();
    return QwiNew(name, path, value);
  }
  // The top-level objects, for the walks of the task (the printers).
  virtual std::vector<qwi_object*> top_level() { return {}; }
  // Raises `event` of the APL object that owns this task's System object,
  // if there is one; when the event was queued, a copy of `warg` (an array
  // image, or null) becomes ⎕WARG of the newest event of the parent task.
  // True when the event was queued.
  virtual bool raise_parent_event(int32_t /*event*/, const uint8_t* /*warg*/) { return false; }
  // The same with a character vector of the bytes `text` as ⎕WARG.
  virtual bool raise_parent_text_event(int32_t /*event*/, const uint8_t* /*text*/, size_t /*n*/) { return false; }

  // The event services of tie 1000, on the task's side: component 15's
  // read and write requests, ⎕WSELF (component 21 read 4) and whether the
  // top-level object `first` is an opened, visible window (read 5).
  virtual int events_read(int32_t /*request*/, int32_t /*a1*/, int32_t /*a2*/, uint8_t* /*result*/,
                          uint32_t /*space*/) {
    return 88;
  }
  virtual int events_write(int32_t /*request*/, int32_t /*a1*/, const uint8_t* /*value*/) { return 88; }
  virtual int self_read(uint8_t* /*result*/, uint32_t /*space*/) { return 24; }
  virtual int check_visible_window(const char* /*first*/, uint8_t* /*result*/, uint32_t /*space*/) { return 24; }
  // The handler references handed to APL go, and with them their nodes.
  virtual void forget_handed_references() {}
  // The task ends: onClose of the parent-task object, the queue emptied,
  // every object deleted.
  virtual void task_ends() {}

  // A number that changes whenever an object of a tree is linked, unlinked
  // or renamed; 0 for a tree that does not count its changes, whose objects
  // are then looked up afresh every time.
  virtual uint64_t tree_stamp() const { return 0; }
  // The last object looked up by name (or its absence), good while the
  // stamp is the one it was found under.
  struct found_name {
    std::string object, path;
    qwi_object* at = nullptr;
    uint64_t stamp = 0;
  } found;

  // A value a getter built and kept aside because it did not fit: read
  // again by a request without a property name.
  std::unique_ptr<std::vector<uint8_t>> kept_aside;
  // A ⎕WI window that waits to be opened, or null.
  qwi_object* pending_window = nullptr;
  // The ⎕WI window that is modal now, or null.
  qwi_object* modal_window = nullptr;
};

// The object named by `object` (⎕ or # alone: the System object; else a
// top-level object) and `path` (names separated by full stops, descending
// through the children; empty for the object itself). Null when the task
// has no System object or a name is missing.
qwi_object* find_qwi_object(qwi_system* system, const char* object, const char* path);

// Counts the changes of the window-object trees of every task (see
// qwi_system::tree_stamp); only ever goes up, from 1.
inline uint64_t qwi_tree_changes = 1;

// Makes the System object of a task; installed by the window-object
// library (null until then: the task then has none).
using qwi_system_maker = std::unique_ptr<qwi_system> (*)(apl_task& task);
extern qwi_system_maker make_qwi_system;

// The main side's windows, made when first needed: the window-object
// system calls `main_side_needed` before the first request that needs a
// screen (a window made, the screen's size, the clipboard). The front end
// that makes its windows late installs the routine that makes them; it
// answers 0 when they are there, else the error the request gives. With
// none installed (the desktop, which has its windows from the start, and
// the tests) every request finds them there.
using main_side_maker = int (*)();
extern main_side_maker make_main_side;
inline int main_side_needed() { return make_main_side ? make_main_side() : 0; }

// The printer that every kind of printing shares (the ⎕WI Printer objects
// and the desktop's printing), as the tasks reach it: set by the side that
// has it; without one nothing is ever printing.
class task_printer {
 public:
  virtual ~task_printer() = default;
  // Whether the printer lock is held.
  virtual bool busy() = 0;
  // Ends the printer's document and frees the lock.
  virtual void end_job() = 0;
};
task_printer* printer_of_tasks();
void set_printer_of_tasks(task_printer* printer);

}  // namespace kova
