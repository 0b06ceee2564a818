// Instances: making them (⎕NEW) and running their constructors.
//
// An instance is an object record (core/object_pool.h) of type 8 whose
// class word holds its class's number and whose class-name word is a copy
// of the class's; it starts with no own properties. ⎕NEW gives a scalar
// reference to it. When the class chain has a constructor (a defined
// function named like its class, the nearest class first), ⎕NEW runs it
// through the evaluator: an operator control block of continuation 60 sits
// over ⎕NEW's call while it runs, and holds ⎕NEW's result (the reference,
// counted) in its result entry. That entry is the instance's extra holder
// while the constructor runs: when the constructor ends the entry becomes
// ⎕NEW's value; when it fails, clearing the stack frees it like any
// temporary, so the instance goes with its last holder.
#pragma once

#include <cstdint>
#include <string>

#include "core/workspace.h"

namespace kova {

// Makes an instance of the class `class_number` (a live class that is not
// deleted) and returns its number. Its count is 0: the caller stores the
// number somewhere counted. Runs no constructor. WS FULL when there is no room.
uint32_t make_instance(uint32_t class_number, ws* w);

// The constructor of the class of `number` (a class or an instance): the
// token of its name, 0 when the chain has none or the member is no function.
// `kind` receives the function's symbol kind (0 niladic, 1 monadic, 2 dyadic).
uint16_t internal_find_constructor(uint32_t number, uint8_t& kind, ws* w);

// ⎕NEW's handlers (the stack has the call's layout: left or placeholder at
// sp, ⎕NEW at sp + 6, the right argument at sp + 12).
void sfnew_monadic(uint32_t right, ws* w);
void sfnew_dyadic(uint32_t left, uint32_t right, ws* w);

// Continuation 60: the constructor's value is on top, over the block's
// pointer; it goes and ⎕NEW's reference becomes the call's result.
uint32_t constructor_return(ws* w);

// The making of an object of an external architecture (3 and up; -1 when the
// library is found by `name`): the external-object layer's library makes it
// (LOGICAL UNIT NOT FOUND with "Could not load library for architecture
// '<name>'" when there is none), and its reference is pushed as ⎕NEW's result.
void external_new_object(int32_t architecture, const std::string& name, uint32_t right, ws* w);

// The header of a result of `type` and `rank` whose block is `length` bytes
// (the shape and data follow).
void result_header(uint8_t* result, uint8_t type, uint32_t rank, uint32_t length);

// The window-object property requests of the task of `w` (88 without one):
// a read first checks the space (4 below 256) and leaves the empty matrix
// in the result; the names are internal characters, NUL ended.
int qwi_get_property(const char* property, const char* object, const char* path, uint8_t* result, uint32_t space,
                     ws* w);
int qwi_set_property(const char* property, const char* object, const char* path, const uint8_t* value, ws* w);

}  // namespace kova
