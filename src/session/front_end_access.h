// The front end's access to a task's workspace: the development windows
// (explorer, editors, property and watch windows) count and list names,
// describe a name, take the text of a function, character matrix or class
// for editing, fix an edited text back and assign an array to a name.
//
// These run on the caller's thread while the task's own thread waits at a
// yield point, so they take the workspace as they find it and lock nothing.
// Each reports through its result code (interpreter error numbers: 4 WS
// FULL, 12 DOMAIN ERROR, 20 LENGTH ERROR, 24 NONCE ERROR, 28 VALUE ERROR,
// 112 DEFN ERROR) and never throws; the workspace is left as it was except
// for the garbage collections they run first and the object that
// `put_object` and `assign_named_variable` replace on success.
//
// Names come from the windows in the display font, closed by a zero byte,
// and are translated to the internal character set (`fontin`); texts go
// back in the internal character set.
#pragma once

#include <cstdint>
#include <string>

#include "core/workspace.h"
#include "marshal/variable_details.h"

namespace kova {

// Front-end name types (`_type_table`, by symbol kind).
namespace fet {
constexpr uint8_t function = 0;  // functions and operators
constexpr uint8_t variable = 1;
constexpr uint8_t class_type = 2;
constexpr uint8_t none = 255;
}  // namespace fet
extern const uint8_t _type_table[32];

// Object type codes of a text handed out for editing.
namespace fobj {
constexpr int none = -1;
constexpr int function = 0;
constexpr int variable = 1;        // a character matrix
constexpr int class_text = 2;
constexpr int class_function = 3;  // a function of a class
constexpr int class_variable = 4;  // a character matrix of a class
}  // namespace fobj

// No object reference (`assign_named_variable`, `name_information`).
constexpr int64_t no_object = -1;

// Whether the editor can take the symbol entry at `entry`: a function or
// operator that is not locked, a variable that is no overlay, a name without
// value, a class.
bool can_edit_symbol(uint32_t entry, const ws* w);
// Whether the chart window can draw the array block `block`
// (marshal/variable_details.h).
bool can_chart_array(uint32_t block, const ws* w);
// Whether the symbol entry at `entry` is a variable whose value can be
// charted.
bool can_chart_symbol(uint32_t entry, const ws* w);
// The details texts (marshal/variable_details.h) of the variable named by
// the display-encoded `name` (at most 100 characters); false when it is no
// variable with a value.
bool get_variable_properties_text(const char* name, variable_details& out, bool full, ws* w);

// The number of names of front-end type `type` that a listing shows
// (classes always, the others when editable); the longest one's length
// through `longest`.
int count_names(ws* w, int type, int* longest);
// Writes those names into `buffer` (`size` bytes, blanks first), one per
// row of `width` bytes, at most `rows` rows, and sorts the rows. Returns 0.
int list_names(ws* w, int type, uint8_t* buffer, long size, long rows, long width);

// The text of the object named by the `length` internal characters at
// `name`, written into the free space above the heap (the two words before
// it hold the time stamp: milliseconds since midnight and the date word, 0
// and 0 when there is none): its length is the result; `text` points at it
// (in the workspace, until the workspace changes), `type` is its object type
// code and `room` the free space left after it. On failure `error` is the
// error code, `type` -1 and the result 0. A locked function is given out
// only with a non-zero `flag`.
long get_object(const uint8_t* name, int length, int flag, int* error, int* type, const uint8_t** text, long* room,
                ws* w);
// The same for a display-encoded name: the object type code, 0 with no text
// for a name that has no value (a new, empty object), -1 with no text when
// no text can be had.
int c_ent_get_object(ws* w, const char* name, long flag, const uint8_t** text, long* length);

// Fixes the display-encoded text `text` as the object `name` of type
// `type`: 0 or an error code; `line` the line at which fixing failed.
int put_object(ws* w, const char* name, long type, int* line, const char* text);

// Gives the name (display encoding: a name, CLASS.MEMBER, or a member of the
// object reference `object`) a copy of the array block at `value`, which
// the front end made outside the workspace. 0 or an error code.
int assign_named_variable(const uint8_t* value, const char* name, int64_t object, ws* w);

// What `get_name_information` tells of a name.
struct name_information {
  uint8_t kind = 15;          // the symbol kind, 15 when it has none
  int type = fobj::none;      // object type code
  uint8_t flags = 0;          // the function block's flag byte
  uint32_t time = 0;          // time stamp: milliseconds since midnight and date word
  uint32_t date = 0;
  int64_t object = no_object; // the object reference it belongs to
  uint8_t access = 0;         // member access byte
  uint32_t value = 0;         // the value block
  bool editable = false;
  bool chartable = false;
  std::string display_name;   // for a member of an external class, display encoding
};
// Describes the name (internal characters, possibly qualified with dots):
// 0 or an error code.
int get_name_information(const uint8_t* name, uint32_t length, name_information& info, ws* w);

}  // namespace kova
