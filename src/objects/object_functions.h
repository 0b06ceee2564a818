// The object system names: the member table of a class and its name list,
// the names about the running object (⎕THIS ⎕CLASSNAME ⎕CLASSREF
// ⎕MEMBERS), the object functions (⎕NULL ⎕CLASSES ⎕CLASS ⎕BASE ⎕PARENT
// ⎕HANDLE ⎕OID ⎕CHILDREN ⎕DF ⎕STATE ⎕DS ⎕CLONE ⎕INSTANCES ⎕REPARENT
// ⎕RECLASS ⎕GETCLASS) and ⎕IC, which gathers workspace objects into a class.
//
// The handlers that concern one object take its number and a flag: called
// as system names the number is the current object and the flag is clear;
// called after a dot (obj.⎕DF ...) the number is the object's and the flag
// is set. Each leaves its result on the value stack.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// The member table of the class of object `number` (a class stands for
// itself, an instance for its class): a nested matrix with a row per
// member, nearest class first, each name once: name, defining class's name,
// name class (2 property, 3 method, 4 operator, 10 constructor), attributes
// (1 private, 2 class-wide), 2 for a property without a value else the
// read-only bit, and the description (a method's first line after its
// header when it is a comment). Pushed on the value stack. WS FULL when it
// does not fit.
void list_class_members(uint32_t number, ws* w);
// The sorted character matrix of the public, not class-wide member names
// whose name class has its bit set in `mask` (bit n keeps name class n):
// pushed on the value stack; 0 by 0 when none is kept.
void internal_quad_nl(uint32_t mask, uint32_t number, ws* w);

void sfmembers(uint32_t number, bool dot, ws* w);
void sfclassref(uint32_t number, bool dot, ws* w);
void sfclassname(uint32_t number, bool dot, ws* w);
void sfthis(ws* w);

void sfnull(ws* w);
void sfclasses(ws* w);
void sfclass_monadic(uint32_t right, ws* w);
void sfbase(uint32_t number, bool dot, ws* w);
void sfhandle(uint32_t number, bool dot, ws* w);
void sfoid(uint32_t number, bool dot, ws* w);
void sfchildren(uint32_t number, bool dot, ws* w);
void sfds(uint32_t number, bool dot, ws* w);
void sfdf(uint32_t number, bool dot, uint32_t right, ws* w);
void sfstate(uint32_t number, bool dot, uint32_t right, ws* w);
// The ⎕STATE matrix: the instance's own property values, and with
// `inherit` those its classes hold that it does not.
void do_quad_state(uint32_t number, bool dot, bool inherit, ws* w);
void sfclone(uint32_t number, bool dot, uint32_t right, ws* w);
void sfinstances_monadic(uint32_t right, ws* w);
void sfinstances_dyadic(uint32_t left, uint32_t right, ws* w);
void sfreparent_dyadic(uint32_t left, uint32_t right, ws* w);
void sfreclass_dyadic(uint32_t left, uint32_t right, ws* w);
void sfgetclass_monadic(uint32_t right, ws* w);
void sfgetclass_dyadic(uint32_t left, uint32_t right, ws* w);

// ⎕IC: `left` names the class (CLASS or CLASS:PARENT), `right` the names
// to move into it, a name a row.
void sfic_dyadic(uint32_t left, uint32_t right, ws* w);

// System name `number` (its row in the system-name table) written after a
// dot on object `slot`, with the argument block `right` (0 for none):
// pushes the result and returns true, or returns false when the name is
// not one of the object names that apply to the object before the dot.
// VALENCE ERROR for an argument a name does not take or one it lacks.
bool object_name_after_dot(uint32_t slot, int number, uint32_t right, ws* w);

// Enters the handlers above in the system-name dispatch.
void install_object_functions();

}  // namespace kova
