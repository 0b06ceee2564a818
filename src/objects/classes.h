// Classes of the interpreter's own kind: the class definition record, the
// lookups from names, symbols and references to classes and members, making
// and changing classes, and deleting classes and members.
//
// A class definition is an object record (core/object_pool.h) of block kind
// 5 and type 6. Its fields beyond the common header: 24 the parent's
// number (0 none), 28 the class name (8 × the name's token; 0 once the
// class is deleted), 36 and 40 the time of the last change, 60 the number
// of member records, and from 72 the member records (12 bytes each: u16
// token, u8 kind, u8 flags, u32 value block, u32 zero).
//
// A class has one name: a symbol of kind 16 whose value is a scalar object
// reference to the class. The class's count includes that reference.
// Names are given in the internal character set; the operations that take
// names answer the interpreter's error codes (0 success, 4 WS FULL, 12
// DOMAIN, 20 LENGTH, 28 VALUE, 104 LIMIT, 108 SYMBOL TABLE FULL).
#pragma once

#include <cstdint>
#include <string_view>

#include "core/records.h"
#include "core/workspace.h"

namespace kova {

using name_view = std::basic_string_view<uint8_t>;

// --- Records ------------------------------------------------------------------------

// The record of object `number` when it is a class definition, else 0.
uint32_t class_record(uint32_t number, ws* w);
uint32_t class_member_count(const ws* w, uint32_t record);
// Sets the time of the last change.
void stamp_class(uint32_t record, ws* w);

// --- Lookups ----------------------------------------------------------------------------

// The class definition of the class name whose entry is at `entry` (a
// workspace offset): 0 when it is not a class name or its slot is empty.
uint32_t class_def_from_entry(uint32_t entry, ws* w);
uint32_t class_def_from_symidx(uint32_t symbol_offset, ws* w);  // 8 × token
// The same from a name: 0 when it is longer than 30 characters, unknown or
// not a class name.
uint32_t class_def_from_name(name_view name, ws* w);
// From an object reference array: a scalar or one-element vector (any
// non-empty vector with `allow_many`) gives its first element's record when
// that is a class definition or an external class reference.
uint32_t class_def_from_obj_ref_array(uint32_t array, bool allow_many, ws* w);
// The parent class definition of a class, or the class of an instance.
uint32_t get_parent_class(uint32_t record, ws* w);
// For a class, itself; for an instance, its class unless it is deleted.
uint32_t internal_get_class(uint32_t number, ws* w);
// The member `token` as the class chain from object `number` sees it: the
// offset of its value block (0 for a property without a value or when not
// found). `kind` is 255 and `flags` 0 when not found.
uint32_t internal_class_member(uint16_t token, uint32_t number, uint8_t& kind, uint8_t& flags, ws* w);
// The member `token` as instance `number` sees it: the instance's own value
// first, then its class chain's. The offset of the value block (0 for a
// property without a value or when not found); `kind` is 255 when not found.
uint32_t instance_member_value(uint16_t token, uint32_t number, uint8_t& kind, ws* w);
// The lookup of running code with the privacy rule: `number` 0 means the
// current object. DOMAIN ERROR for a private member reached from outside.
uint32_t find_class_member(uint16_t token, uint8_t& kind, uint32_t number, uint8_t& flags, ws* w);
// Walks up from class number `start` through its parents: true when
// class number `target` is met (the start itself included).
bool class_chain_meets(uint32_t start, uint32_t target, ws* w);
// The instance on whose behalf code runs, -1 when none.
int32_t find_calling_instance(ws* w);
// Field 28 of the object (token 0) or of the class in its chain that
// defines the member `token`, 0 when none does.
uint32_t get_instance_class_sym(uint32_t number, uint16_t token, ws* w);

// --- Making and changing classes -------------------------------------------------------

int create_empty_class(name_view name, name_view parent, uint32_t capacity, bool reset, ws* w);
// The two steps of making a new class: its record with room for
// `capacity` members and the parent number `parent`, held meanwhile by a
// stack entry (`holder`, its value word), and its number; then the name,
// which takes the reference: 0, or the code of the assignment, the class
// gone with its holder.
uint32_t new_class_record(uint32_t capacity, uint32_t parent, uint32_t& holder, ws* w);
int name_new_class(name_view name, uint32_t holder, uint32_t number, ws* w);
// Gives the class a property `member` with the value block `value` (which
// the class then owns), or without a value when `value` is 0.
int set_named_class_property(name_view cls, name_view member, uint32_t value, ws* w);
// The value block of a member of the class's own table, or 0; `kind`
// receives 15 when the class or member is not found, 3 for a property
// without a value, else the member's kind.
uint32_t get_named_class_member(name_view cls, name_view member, uint8_t& kind, ws* w);
// A member's attributes, by its full name CLASS.MEMBER.
uint8_t get_member_details(name_view full_name, ws* w);
int set_member_details(name_view full_name, uint32_t attributes, ws* w);
// Changes the parent of a class (records; 0 removes the parent): 0 or 12.
int reparent_class(uint32_t cls, uint32_t parent, ws* w);
int reparent_named_class(name_view cls, name_view parent, ws* w);
// Stores a method (a function's header block `value`, of symbol kind
// `kind`) as member `token` of the class record `record`: 0, 4 or 12.
int set_class_method(uint32_t record, uint16_t token, uint32_t value, uint8_t kind, ws* w);

// --- Deleting --------------------------------------------------------------------------

// The value of an erased class name (a scalar reference) marks its class
// deleted.
void mark_class_as_deleted(uint32_t value, ws* w);
// The block of a class definition is being freed: its subclasses and
// instances move to its parent, its members are released.
void delete_class_contents(uint32_t record, ws* w);
// Removes a member from a class (symbol offsets, 8 × token): 0, or 28 when
// the class has no such member.
int delete_class_member(uint32_t class_symbol, uint32_t member_symbol, ws* w);
int delete_instance_value(uint32_t number, uint32_t member_symbol, ws* w);
int erase_named_member(name_view cls, name_view member, ws* w);

// The symbol entry on which the definition editor builds a method named
// like its class (the class's name keeps the class meanwhile): a name of
// the system's own without a value, 0 when there is none to have.
uint32_t constructor_editing_slot(ws* w);

// The symbol offset (8 × token) of a name, 0 when it is not in the table or
// longer than 30 characters.
uint32_t find_symbol(name_view name, ws* w);
// The same through `offset`, entering the name when it is new and `enter`
// is set: 0, 12 for no name or one too long, 28 not found, 108 the table is
// full (⎕ET set).
int symbol_offset(name_view name, bool enter, uint32_t& offset, ws* w);

}  // namespace kova
