// Objects of external architectures: the interface libraries
// ("kovaobj_<name>", include/kova_objlib.h) found, opened and closed per
// interpreter, the table of the loaded ones (kept in the interpreter's
// context, never in the image), and the crossing of values: object numbers
// to the library's handles on the way out, handles to new objects on the
// way back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/workspace.h"
#include "host/library_loader.h"
#include "kova_objlib.h"

namespace kova {

namespace extarch {
constexpr int apl = 0;
constexpr int window = 1;
constexpr int reserved = 2;
constexpr int net = 3;
constexpr int java = 4;
constexpr int ruby = 5;
constexpr int first_further = 6;
constexpr int count = 20;   // table entries, architectures 0 to 19
constexpr int by_name = -1; // sought by name among the further architectures
constexpr uint32_t max_name = 31;
}  // namespace extarch

// One loaded architecture of this interpreter.
struct external_interface {
  std::string name;                 // the architecture's name, lower case
  LibraryHandle* library = nullptr;
  void* context = nullptr;          // filled by KOVAObj_Open
  void* extra = nullptr;
  KOVAObj_Open_fn open = nullptr;
  KOVAObj_Close_fn close = nullptr;
  KOVAObj_New_fn create = nullptr;
  KOVAObj_Delete_fn destroy = nullptr;
  KOVAObj_GetProperty_fn get_property = nullptr;
  KOVAObj_SetProperty_fn set_property = nullptr;
  KOVAObj_RunMethod_fn run_method = nullptr;
  KOVAObj_ToString_fn to_string = nullptr;
  KOVAObj_GetClassName_fn get_class_name = nullptr;
  KOVAObj_QuadNL_fn quad_nl = nullptr;
  KOVAObj_QuadDESC_fn quad_desc = nullptr;
  KOVAObj_GetNextEvent_fn get_next_event = nullptr;
  KOVAObj_GetEventArgs_fn get_event_args = nullptr;
  KOVAObj_GetEventTarget_fn get_event_target = nullptr;
  KOVAObj_GetEventName_fn get_event_name = nullptr;
  KOVAObj_Eval_fn eval = nullptr;
  KOVAObj_Setup_fn setup = nullptr;
  KOVAObj_Call_fn call = nullptr;
  KOVAObj_Clone_fn clone = nullptr;
  KOVAObj_Unbox_fn unbox = nullptr;
  KOVAObj_ClassRef_fn class_ref = nullptr;
  KOVAObj_Parent_fn parent = nullptr;
  KOVAObj_GetClass_fn get_class = nullptr;
  KOVAObj_Members_fn members = nullptr;
};

// The library name for an architecture name: "kovaobj_" and the name in
// lower case, ".net" as "net"; empty when the name holds anything but a-z,
// 0-9, '_' and '.', or is empty.
std::string external_library_name(const std::string& name);

// The architecture number of a name (display-font text, any case): 0 "apl",
// 1 the single character ⎕, 3 ".net" or "net", 4 "java", 5 "ruby", -1 any
// other (sought by name).
int architecture_number(const std::string& name);
// The interface of architecture `number` (3 to 19; -1 looks `name` up among
// the further architectures and gives back the number found), loaded and
// opened on first use; null when it cannot be had. FILE LOCKED with its
// message when the library serves another task already.
external_interface* find_external_interface(int& number, const std::string& name, ws* w);
// The same, raising LOGICAL UNIT NOT FOUND with "Could not load library for
// architecture '<name>'" when there is none (a refused name included).
external_interface& require_external_interface(int& number, const std::string& name, ws* w);
// The loaded interface of an architecture, null when none.
external_interface* loaded_interface(int number, ws* w);

// ⎕NEW of an external architecture: the library makes an object from the
// right argument `argument` (an array block); the new object's number, its
// count 0. Raises the library's error with its text.
uint32_t external_new(int number, const std::string& name, uint32_t argument, ws* w);

// Member access on external object `object` (a record of architecture 3 to
// 19). Each leaves its result as the latest value-stack entry (counted).
// `name` is the member's name in the display font.
void external_get_property(uint32_t object, const std::string& name, bool as_reference, ws* w);
// `argument` is an array block, 0 for a call without an argument.
void external_run_method(uint32_t object, const std::string& name, uint32_t argument, bool as_reference, ws* w);
void external_set_property(uint32_t object, const std::string& name, uint32_t value, ws* w);

// Dot notation on an external object. `path` is the member's name (internal
// characters, NUL-ended); `right` and `value` are value-stack entries,
// `right` 0 for a read. For a read or call, $ passes the next character as
// it stands and a final .⎕REF asks for the member as a reference; SYSTEM
// LIMIT past 1023 characters. With `each` (one value given to each of
// several objects) an enclosed scalar value gives its item.
void external_object_member(uint32_t object, const char* path, uint32_t right, bool as_reference, ws* w);
void external_object_assign(uint32_t object, const char* path, uint32_t value, bool each, ws* w);
// The display-font name of a member path as a read or call takes it.
std::string member_path_text(const char* path, bool& as_reference, ws* w);

// The object system names on external object `object`, each leaving its
// result as the latest value-stack entry. FILE I/O ERROR (68) when its
// architecture has no interface loaded; DOMAIN ERROR with a message when
// the library lacks the entry asked for.
// ⎕CLASS: the object's class (the object itself when it is a class) and the
// class's ancestors, from KOVAObj_ClassRef and KOVAObj_Parent.
void external_class_chain(uint32_t object, ws* w);
// ⎕BASE, ⎕PARENT: KOVAObj_Parent.
void external_base(uint32_t object, ws* w);
// ⎕CLONE: `count` copies from KOVAObj_Clone.
void external_clone(uint32_t object, uint32_t count, ws* w);
// architecture ⎕GETCLASS name: KOVAObj_GetClass of the array image
// `argument`; `number` and `name` as for find_external_interface.
void external_get_class(int number, const std::string& name, const uint8_t* argument, ws* w);
// After a dot: ⎕DS (KOVAObj_ToString), ⎕CLASSNAME (the architecture's name,
// a colon and KOVAObj_GetClassName), ⎕CLASSREF (the object itself for a
// class, else KOVAObj_ClassRef), ⎕VAL (KOVAObj_Unbox).
enum class external_query { display, class_name, class_ref, unbox };
void external_query_name(uint32_t object, external_query q, ws* w);
// ⎕NL and ⎕DESC after a dot: bit n of `mask` asks for name class n. The
// rows come sorted, but as the library gives them for ".net" and "java".
void external_name_list(uint32_t object, bool desc, uint32_t mask, ws* w);

// An argument as a library reads it in place: a copy of the array block
// (the compact index vector as integers), its references left as they are.
std::vector<uint8_t> external_argument_image(uint32_t block, ws* w);

// For the system functions of the external layer: a library's failure
// `code` raised with its error text (at most 255 bytes of it are read),
// and the library's answer at the heap top (at most `size` bytes, checked)
// taken as the latest value-stack entry and converted.
[[noreturn]] void raise_library_error(int32_t code, char* error, ws* w);
void take_external_answer(uint32_t size, uint8_t architecture, bool class_flag, bool quiet_null, ws* w);

// The display of an external object: its architecture's name and, with
// `ask_library`, the class text the library gives (internal characters). 1
// when the interface is not loaded, 2 when the library gave no class text,
// 0 done.
int external_class_text(uint32_t object, bool ask_library, std::string& architecture, std::string& class_text,
                        ws* w);

// Values crossing. The library's answer, adopted as the latest value-stack
// entry: minus zero becomes zero, infinities and NaNs the largest finite
// double of their sign, and every non-zero handle a new object of the
// architecture (one per element, even for a handle met twice), counted by
// the result.
void external_to_internal(uint8_t architecture, bool class_flag, ws* w);
// Copies the array block `source` to `area` (at most `size` bytes; WS FULL
// when it does not fit with 256 bytes to spare) and turns its references
// into handles of `architecture`: DOMAIN ERROR for an object of the
// interpreter or of another architecture. The bytes written.
uint32_t internal_to_objref(uint32_t source, uint8_t* area, uint8_t architecture, uint32_t size, ws* w);

// The library hears that an object of its architecture goes.
void disconnect_external_object(uint32_t number, ws* w);
// Every live external object is disconnected, then every interface closed
// (the libraries stay loaded): when the workspace is cleared, before another
// is loaded, and when the task ends.
void close_external_interfaces(ws* w);
// After a load: every object of an external architecture becomes a dead
// instance of no class (its number, count and serial kept).
void kill_external_objects(ws* w);

// ⎕WE's polling of the libraries (".net", "java", "ruby", then the further
// architectures in the order they were loaded): 0 when one has written the
// handler expression of its next event at `area` (at most `size` bytes),
// which makes its architecture the current event's; 28 when none has an
// event. The libraries' error texts are not shown.
int32_t external_get_next_event(uint8_t* area, uint32_t size, ws* w);

// Tests: how a library name is loaded (host_load_library unless set).
void set_external_library_loader(std::function<LibraryHandle*(const std::string&)> loader, ws* w);

}  // namespace kova
