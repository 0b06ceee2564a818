// Dot notation: members of objects read, called and assigned.
//
// A dot is decided by its left neighbour when the line is evaluated: an
// array of object references makes it a member dot (`do_dot_notation`), a
// function an inner product, anything else a SYNTAX ERROR. The member path
// (the names after the dots, at most 1023 characters) is gathered from the
// stack; through internal objects a chain is taken one member at a time.
//
// Properties and niladic members are used at once. A member that takes
// arguments becomes a method derived function (type 2, operator code 36:
// member token at 24, member class at 26, flags at 27, the offset of the
// NUL-terminated path at 28, the object array held inline at 42 with its
// references counted) that the evaluator applies like any derived function
// (`execute_array_of_methods`). A method of one object is called as its
// named function with the object as the method scope; over an array of
// objects the calls run one at a time under continuation 56 and their
// results are gathered as each gathers them.
#pragma once

#include <cstdint>

#include "core/values.h"
#include "core/workspace.h"

namespace kova {

constexpr uint32_t max_member_path = 1023;

// The evaluator's dot reduction: the object array on top, the dot below it.
int do_dot_notation(ws* w);
// A method derived function applied (monadic: the function at sp, the right
// argument at sp + 6; dyadic: left at sp, function at sp + 6, right at sp + 12).
uint32_t execute_array_of_methods(uint32_t derfn, uint32_t fn_entry, bool dyadic, ws* w);
// Continuation 56: one object's call of an array method has ended.
uint32_t array_method_return(ws* w);

// Assignment of the value of stack entry `value` to the member `token` of
// every object of the reference array of stack entry `objects`.
void execute_assign_property(uint32_t objects, uint32_t value, uint16_t token, const char* path, ws* w);
// To one object; `each` is set when one value goes to each of several objects.
void assign_property(uint32_t slot, uint16_t token, const char* path, uint32_t value, bool each, ws* w);
// Stores into an internal object: 0, or the error to raise (8, 12, 28).
int internal_assign_property(uint32_t slot, uint16_t token, uint32_t value, bool each, uint8_t flags, ws* w);
// Assignment of a property by its bare name inside a method (`holder` 0:
// the current object; else the token of a variable holding the target).
void assign_current_class_member(uint16_t token, uint16_t holder, uint32_t value, ws* w);
// Names read inside a method of an instance, for a run of lookups while
// nothing else runs: `current_members_ready` makes sure the table of names
// found in the current object describes it (false when the current object
// is no live instance of a live class); then `current_member_record` gives
// the member record of `token` as running code sees it (0: no member),
// whether it is one of the instance's own values, and the flags of the
// member of that name in the class chain.
bool current_members_ready(ws* w);
uint32_t current_member_record(uint16_t token, bool& own, uint8_t& class_flags, ws* w);
// The current object's member `token` as running code sees it: its kind
// (255 when it is no member) and its value block.
uint32_t find_current_class_member(uint16_t token, uint32_t& value, ws* w);

// The branch point of objects of other architectures (⎕WI objects and
// external libraries): reading (`right` 0) or calling a member of object
// `slot` along `path`. Pushes the result and returns true, or raises; until
// the external-object layer fills it, DOMAIN ERROR.
bool external_member(uint32_t slot, const char* path, uint32_t right, bool as_reference, ws* w);
// The system names a ⎕WI object answers itself after a dot (⎕NL ⎕DS
// ⎕CLASSNAME ⎕CLASSREF ⎕VAL); false for the others.
bool window_name_after_dot(uint32_t slot, int number, uint32_t right, ws* w);
// The same for an assignment of the value block of stack entry `value`.
void external_assign_member(uint32_t slot, const char* path, uint32_t value, bool each, ws* w);
// System names after a dot (`name` in the internal set, ⎕ first), with
// an argument (`right`, a stack entry) or without (`right` 0): pushes the
// result. ⎕REF is answered here; the object system names join here; any
// other gives SYNTAX ERROR.
void dot_system_name(uint32_t slot, const uint8_t* name, uint32_t length, uint32_t right, ws* w);

}  // namespace kova
