// The records that live in the workspace block besides its header: the
// state-indicator frame and the local records below it, the control record
// of an open control structure, the operator control block, and the object
// pool with its object and member records.
//
// Each record is declared once, as a packed struct with an offset check per
// field (like the header in core/workspace.h); the offset lists the code
// uses (`sif::`, `lcl::`, `ctl::`, `opc::`, `objpool::`, `objrec::`) are
// taken from these structs. The records are part of the saved workspace:
// every field keeps its offset and width. Records are never accessed
// through the structs (nothing in the block is aligned); the structs give
// the offsets, `rd16`/`rd32`/... read and write at them.
//
// The trailing comment of a field starts with its offset; the rest, or a
// `///` comment above the field, is what docs/workspace-format.md says of it
// (tools/workspace_format.py writes the document's tables from here).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/workspace.h"

namespace kova {

#define KOVA_REC(rec, field, off) static_assert(offsetof(rec, field) == off, #rec "::" #field)

// ---------------------------------------------------------------------------
// The state-indicator frame: 96 bytes on the value stack, pushed by a
// defined-function call, an evaluated-input (⎕) level and an execute level.
// `si_frame` holds the offset of its link word, at the frame base B + 92,
// which holds the previous frame's link-word offset; the chain ends at the
// zero word at `ws_end` - 4. The frame keeps the caller's state.
struct [[gnu::packed]] si_frame_layout {
  uint16_t count;          // 0  records below B minus one (1 for a ⎕ or ⍎ level, which has one empty record)
  uint8_t r2[2];           // 2
  uint32_t dead_man;       // 4  the caller's message block (`dead_man`), when `et_major` is not 0xFFFF; owned here (kind 0)
  uint16_t et_major;       // 8  the caller's ⎕ET & 0x7FFF, or 0xFFFF when the error state was not saved
  uint16_t et_minor;       // 10 second item of the caller's ⎕ET
  uint8_t tabs[22];        // 12 tab-table bytes 0 to 21 while ⎕HT is localised
  flt80 qct;               // 34 ⎕CT while it is localised
  uint32_t this_class;     // 44 `this_class`
  uint32_t si_aux;         // 48 `si_aux`
  uint16_t cur_fn_index;   // 52 `cur_fn_index`
  uint16_t state;          // 54 `state`
  uint32_t cur_line;       // 56 `cur_line`; the caller's line block is owned here (kind 0)
  uint8_t r60[2];          // 60
  stack result;            // 62 the result slot; an owned block is owned here (kind 2)
  uint32_t sp;             // 68 `sp`: the call's left-argument entry (function entry at + 6, right argument at + 12)
  int32_t line_no;         // 72 `line_no` (−1 in a suspended frame of a function since redefined)
  uint16_t err_token_pos;  // 76 `err_token_pos`
  uint16_t tok_index;      // 78 `tok_index`
  uint32_t tok_ptr;        // 80 `tok_ptr`; bit 31 (`sif::tok_ptr_trace`) set when the trace prefix was pending
  uint8_t frame_kind;      // 84 `frame_kind`
  uint8_t exec_kind;       // 85 `exec_kind`
  uint8_t r86[2];          // 86
  uint32_t trap_word;      // 88 `trap_word`
  uint32_t link;           // 92 link: the previous frame's link-word offset
};
static_assert(sizeof(si_frame_layout) == 96);
KOVA_REC(si_frame_layout, count, 0);        KOVA_REC(si_frame_layout, dead_man, 4);    KOVA_REC(si_frame_layout, et_major, 8);
KOVA_REC(si_frame_layout, et_minor, 10);    KOVA_REC(si_frame_layout, tabs, 12);       KOVA_REC(si_frame_layout, qct, 34);
KOVA_REC(si_frame_layout, this_class, 44);  KOVA_REC(si_frame_layout, si_aux, 48);     KOVA_REC(si_frame_layout, cur_fn_index, 52);
KOVA_REC(si_frame_layout, state, 54);       KOVA_REC(si_frame_layout, cur_line, 56);   KOVA_REC(si_frame_layout, result, 62);
KOVA_REC(si_frame_layout, sp, 68);          KOVA_REC(si_frame_layout, line_no, 72);    KOVA_REC(si_frame_layout, err_token_pos, 76);
KOVA_REC(si_frame_layout, tok_index, 78);   KOVA_REC(si_frame_layout, tok_ptr, 80);    KOVA_REC(si_frame_layout, frame_kind, 84);
KOVA_REC(si_frame_layout, exec_kind, 85);   KOVA_REC(si_frame_layout, trap_word, 88);  KOVA_REC(si_frame_layout, link, 92);

// Offsets from the frame base B.
namespace sif {
constexpr uint32_t size = sizeof(si_frame_layout);
constexpr uint32_t count = offsetof(si_frame_layout, count);
constexpr uint32_t dead_man = offsetof(si_frame_layout, dead_man);
constexpr uint32_t et_major = offsetof(si_frame_layout, et_major);
constexpr uint32_t et_minor = offsetof(si_frame_layout, et_minor);
constexpr uint32_t tabs = offsetof(si_frame_layout, tabs);
constexpr uint32_t tabs_in_frame = sizeof(si_frame_layout::tabs);
constexpr uint32_t qct = offsetof(si_frame_layout, qct);
constexpr uint32_t this_class = offsetof(si_frame_layout, this_class);
constexpr uint32_t si_aux = offsetof(si_frame_layout, si_aux);
constexpr uint32_t cur_fn_index = offsetof(si_frame_layout, cur_fn_index);
constexpr uint32_t state = offsetof(si_frame_layout, state);
constexpr uint32_t cur_line = offsetof(si_frame_layout, cur_line);
constexpr uint32_t result = offsetof(si_frame_layout, result);
constexpr uint32_t sp = offsetof(si_frame_layout, sp);
constexpr uint32_t line_no = offsetof(si_frame_layout, line_no);
constexpr uint32_t err_token_pos = offsetof(si_frame_layout, err_token_pos);
constexpr uint32_t tok_index = offsetof(si_frame_layout, tok_index);
constexpr uint32_t tok_ptr = offsetof(si_frame_layout, tok_ptr);
constexpr uint32_t frame_kind = offsetof(si_frame_layout, frame_kind);
constexpr uint32_t exec_kind = offsetof(si_frame_layout, exec_kind);
constexpr uint32_t trap_word = offsetof(si_frame_layout, trap_word);
constexpr uint32_t link = offsetof(si_frame_layout, link);
constexpr uint32_t tok_ptr_trace = 0x80000000u;  // `tok_ptr` bit: the trace prefix was pending
}  // namespace sif

// ---------------------------------------------------------------------------
// A local record: 12 bytes below a frame, the first at B - 12. A function's
// frame has one for the result, left argument, right argument, left operand
// and right operand (empty, all 0xFF, for each the header does not name),
// then one per local in header order, one per labelled line, then one
// control record (below) per level of the deepest control structure.
struct [[gnu::packed]] local_record_layout {
  uint8_t state;   // 0  state (`lcl::`): 0 active; 1, 2, 3 ⎕RL, ⎕CT, ⎕HT saved; 127 a label; 254 a control record; bit 7 inactive
  uint8_t r1;      // 1
  uint16_t token;  // 2  the name token
  uint32_t value;  // 4  the name's outer value word (a held block is owned here, kind 4); for ⎕HT tab-table bytes 22 to 25
  uint8_t kind;    // 8  the name's outer kind byte
  uint8_t r9[3];   // 9
};
static_assert(sizeof(local_record_layout) == 12);
KOVA_REC(local_record_layout, state, 0); KOVA_REC(local_record_layout, token, 2); KOVA_REC(local_record_layout, value, 4);
KOVA_REC(local_record_layout, kind, 8);

namespace lcl {
constexpr uint32_t size = sizeof(local_record_layout);
constexpr uint32_t state = offsetof(local_record_layout, state);
constexpr uint32_t token = offsetof(local_record_layout, token);
constexpr uint32_t value = offsetof(local_record_layout, value);
constexpr uint32_t kind = offsetof(local_record_layout, kind);
// States.
constexpr uint8_t active = 0;
constexpr uint8_t saved_rl = 1;
constexpr uint8_t saved_ct = 2;
constexpr uint8_t saved_ht = 3;
constexpr uint8_t label = 127;
constexpr uint8_t control = 254;
constexpr uint8_t empty = 255;
constexpr uint8_t inactive = 0x80;
}  // namespace lcl

// ---------------------------------------------------------------------------
// The control record of an open control structure: one per nesting depth
// in the local records of the running function (or the header's
// `local_data` for session and ⍎ lines).
struct [[gnu::packed]] control_record_layout {
  uint8_t mark;    // 0  254 (`lcl::control`): a record slot
  uint8_t kind;    // 1  kind of the open structure (`sck::`): 0 free, 48 :If, 49 :For, 50 :While, 51 :Repeat, 52 :Select, 53 :Try
  uint16_t line;   // 2  the opening line; a :Try: its catch state
  uint32_t block;  // 4  a heap block the structure holds (a :For array, a :Select value), owned here (kind 0)
  uint32_t state;  // 8  :If and :Select 1 once a branch ran; :For the next index; :Repeat the passes left, ¯1 unlimited; :Try the saved trap word
};
static_assert(sizeof(control_record_layout) == 12);
KOVA_REC(control_record_layout, mark, 0); KOVA_REC(control_record_layout, kind, 1); KOVA_REC(control_record_layout, line, 2);
KOVA_REC(control_record_layout, block, 4); KOVA_REC(control_record_layout, state, 8);

namespace ctl {
constexpr uint32_t mark = offsetof(control_record_layout, mark);
constexpr uint32_t kind = offsetof(control_record_layout, kind);
constexpr uint32_t line = offsetof(control_record_layout, line);
constexpr uint32_t block = offsetof(control_record_layout, block);
constexpr uint32_t state = offsetof(control_record_layout, state);
}  // namespace ctl

// ---------------------------------------------------------------------------
// The operator control block: 17 value-stack entries of tag 0x20
// (`tag::op_control`) that an operator pushes directly above its own call
// while its operand runs one call at a time. K is the offset of its topmost
// entry; every field is (part of) the value word of an entry, K + 6i + 2.
// The argument cursors are kept as they stood when the block was pushed;
// an operator may reuse the fields after a slot for its own state.
struct [[gnu::packed]] opc_block_layout {
  uint8_t e0[2];          // 0    entry 0: tag 0x20 and its flag byte
  uint32_t code;          // 2  continuation code: the routine the next call's result goes to
  uint8_t e1[2];          // 6    entry 1: tag 0x20 and its flag byte
  uint32_t count;         // 8  results to make
  uint8_t e2[2];          // 12   entry 2: tag 0x20 and its flag byte
  uint32_t done;          // 14 results made
  uint8_t e3[2];          // 18   entry 3: tag 0x20 and its flag byte
  uint32_t right_slot;    // 20 right cursor: the word that holds the argument's offset
  uint8_t e4[2];          // 24   entry 4: tag 0x20 and its flag byte
  uint32_t right_next;    // 26 right cursor: next element offset
  uint8_t e5[2];          // 30   entry 5: tag 0x20 and its flag byte
  uint32_t right_first;   // 32 right cursor: first element offset
  uint8_t e6[2];          // 36   entry 6: tag 0x20 and its flag byte
  uint32_t right_stride;  // 38 right cursor: stride
  uint8_t e7[2];          // 42   entry 7: tag 0x20 and its flag byte
  uint32_t right_word;    // 44 right cursor: boolean word
  uint8_t e8[2];          // 48   entry 8: tag 0x20 and its flag byte
  uint16_t right_bits;    // 50 right cursor: bits left in the boolean word
  uint8_t right_flags;    // 52 right cursor: its `cf::` flag byte
  uint8_t r53;            // 53
  uint8_t e9[2];          // 54   entry 9: tag 0x20 and its flag byte
  uint32_t left_slot;     // 56 left cursor: the word that holds the argument's offset
  uint8_t e10[2];         // 60   entry 10: tag 0x20 and its flag byte
  uint32_t left_next;     // 62 left cursor: next element offset
  uint8_t e11[2];         // 66   entry 11: tag 0x20 and its flag byte
  uint32_t left_first;    // 68 left cursor: first element offset
  uint8_t e12[2];         // 72   entry 12: tag 0x20 and its flag byte
  uint32_t left_stride;   // 74 left cursor: stride
  uint8_t e13[2];         // 78   entry 13: tag 0x20 and its flag byte
  uint32_t left_word;     // 80 left cursor: boolean word
  uint8_t e14[2];         // 84   entry 14: tag 0x20 and its flag byte
  uint16_t left_bits;     // 86 left cursor: bits left in the boolean word
  uint8_t left_flags;     // 88 left cursor: its `cf::` flag byte
  uint8_t r89[7];         // 89 byte 89, then entry 15 (tag at 90, value word at 92): the operator's own state
  stack result_entry;     // 96 receives the operator's result
};
static_assert(sizeof(opc_block_layout) == 102);
KOVA_REC(opc_block_layout, code, 2);          KOVA_REC(opc_block_layout, count, 8);        KOVA_REC(opc_block_layout, done, 14);
KOVA_REC(opc_block_layout, right_slot, 20);   KOVA_REC(opc_block_layout, right_next, 26);  KOVA_REC(opc_block_layout, right_first, 32);
KOVA_REC(opc_block_layout, right_stride, 38); KOVA_REC(opc_block_layout, right_word, 44);  KOVA_REC(opc_block_layout, right_bits, 50);
KOVA_REC(opc_block_layout, right_flags, 52);  KOVA_REC(opc_block_layout, left_slot, 56);   KOVA_REC(opc_block_layout, left_next, 62);
KOVA_REC(opc_block_layout, left_first, 68);   KOVA_REC(opc_block_layout, left_stride, 74); KOVA_REC(opc_block_layout, left_word, 80);
KOVA_REC(opc_block_layout, left_bits, 86);    KOVA_REC(opc_block_layout, left_flags, 88);  KOVA_REC(opc_block_layout, result_entry, 96);

namespace opc {
constexpr uint32_t entries = 17;
constexpr uint32_t bytes = sizeof(opc_block_layout);
static_assert(bytes == entries * sizeof(stack));
constexpr uint32_t code = offsetof(opc_block_layout, code);
constexpr uint32_t count = offsetof(opc_block_layout, count);
constexpr uint32_t done = offsetof(opc_block_layout, done);
constexpr uint32_t right_slot = offsetof(opc_block_layout, right_slot);
constexpr uint32_t right_next = offsetof(opc_block_layout, right_next);
constexpr uint32_t right_first = offsetof(opc_block_layout, right_first);
constexpr uint32_t right_stride = offsetof(opc_block_layout, right_stride);
constexpr uint32_t right_word = offsetof(opc_block_layout, right_word);
constexpr uint32_t right_bits = offsetof(opc_block_layout, right_bits);
constexpr uint32_t right_flags = offsetof(opc_block_layout, right_flags);
constexpr uint32_t left_slot = offsetof(opc_block_layout, left_slot);
constexpr uint32_t left_next = offsetof(opc_block_layout, left_next);
constexpr uint32_t left_first = offsetof(opc_block_layout, left_first);
constexpr uint32_t left_stride = offsetof(opc_block_layout, left_stride);
constexpr uint32_t left_word = offsetof(opc_block_layout, left_word);
constexpr uint32_t left_bits = offsetof(opc_block_layout, left_bits);
constexpr uint32_t left_flags = offsetof(opc_block_layout, left_flags);
constexpr uint32_t result_entry = offsetof(opc_block_layout, result_entry);
// The operator's own call, directly below the block.
constexpr uint32_t call_left = bytes;                      // placeholder or left argument
constexpr uint32_t call_fn = bytes + sizeof(stack);        // the derived function
constexpr uint32_t call_right = bytes + 2 * sizeof(stack); // the right argument
}  // namespace opc

// ---------------------------------------------------------------------------
// The object pool: a heap block owned by header word 984 (`obj_pool`),
// owner kind 0. Slot n holds the offset of the record of object number n.
struct [[gnu::packed]] object_pool_layout {
  uint8_t block_header[8];  // 0  heap block header (flag byte, length)
  uint8_t type;             // 8  4 (`objpool::block_type`)
  uint8_t flags;            // 9  bit 0x01 (`objpool::collect_needed`): a collection is due
  uint8_t r10[2];           // 10
  int32_t capacity;         // 12 slots, slot 0 included
  int32_t count;            // 16 occupied slots, slot 0 included (1: no objects)
  int32_t hint;             // 20 lowest empty slot, or the capacity when none
  uint8_t r24[16];          // 24
  uint32_t slots[1];        // 40 capacity × u32: record offsets (0 empty)
};
KOVA_REC(object_pool_layout, type, 8);      KOVA_REC(object_pool_layout, flags, 9);
KOVA_REC(object_pool_layout, capacity, 12); KOVA_REC(object_pool_layout, count, 16);
KOVA_REC(object_pool_layout, hint, 20);     KOVA_REC(object_pool_layout, slots, 40);

namespace objpool {
constexpr uint32_t type = offsetof(object_pool_layout, type);
constexpr uint32_t flags = offsetof(object_pool_layout, flags);
constexpr uint32_t capacity = offsetof(object_pool_layout, capacity);
constexpr uint32_t count = offsetof(object_pool_layout, count);
constexpr uint32_t hint = offsetof(object_pool_layout, hint);
constexpr uint32_t slots = offsetof(object_pool_layout, slots);
constexpr uint8_t block_type = 4;
constexpr uint8_t collect_needed = 0x01;     // `flags`: a collection is due
constexpr uint32_t forwarded = 0x80000000u;  // a slot holding a new number while renumbering
}  // namespace objpool

// An object record: a class (block kind 5, type 6) or an instance (kind 1,
// type 8). Its owner word is 0: its referrer is its pool slot. Member
// records follow the 72 bytes below.
struct [[gnu::packed]] object_record_layout {
  uint8_t flag_byte;      // 0  heap block flag byte (owner kind)
  uint8_t r1;             // 1
  uint8_t arch;           // 2  architecture: 0 APL, 1 window object, 255 a record being made
  uint8_t r3;             // 3
  uint32_t length;        // 4  block length
  uint8_t type;           // 8  8 an instance, 6 a class
  uint8_t flags;          // 9  0x01 (`objrec::external_class`) a class of an external architecture, 0x04 (`objrec::mark`) reached by the collection
  uint8_t r10[2];         // 10
  uint32_t ref_count;     // 12 reference count
  uint32_t number;        // 16 own object number
  uint32_t class_word;    // 20 an instance's class
  uint32_t parent;        // 24 a class's base class
  uint32_t class_name;    // 28 the class name word
  uint8_t r32[4];         // 32
  uint32_t time1;         // 36 a class's last change: time of day
  uint32_t time2;         // 40 a class's last change: date
  uint32_t serial_hi;     // 44 an instance's creation serial, high word
  uint32_t serial_lo;     // 48 an instance's creation serial, low word
  uint32_t display_form;  // 52 the ⎕DF text block, 0 none (owned by the record)
  uint32_t kept_name;     // 56 a deleted class: its old name word, whose symbol it holds a use of
  int32_t members;        // 60 member records (architecture 0)
  uint32_t old_record;    // 64 a class a fix is refilling: the object holding its old record, counted
  uint8_t r68[4];         // 68
};
static_assert(sizeof(object_record_layout) == 72);
KOVA_REC(object_record_layout, arch, 2);           KOVA_REC(object_record_layout, type, 8);
KOVA_REC(object_record_layout, flags, 9);          KOVA_REC(object_record_layout, ref_count, 12);
KOVA_REC(object_record_layout, number, 16);        KOVA_REC(object_record_layout, class_word, 20);
KOVA_REC(object_record_layout, parent, 24);        KOVA_REC(object_record_layout, class_name, 28);
KOVA_REC(object_record_layout, time1, 36);         KOVA_REC(object_record_layout, time2, 40);
KOVA_REC(object_record_layout, serial_hi, 44);     KOVA_REC(object_record_layout, serial_lo, 48);
KOVA_REC(object_record_layout, display_form, 52);  KOVA_REC(object_record_layout, kept_name, 56);
KOVA_REC(object_record_layout, members, 60);       KOVA_REC(object_record_layout, old_record, 64);

// A member record, 12 bytes, from +72 of its class's record.
struct [[gnu::packed]] member_record_layout {
  uint16_t token;  // 0  the member's name token
  uint8_t kind;    // 2  symbol kind, 15 no value
  uint8_t flags;   // 3  `mattr::` bits (core/records.h)
  uint32_t value;  // 4  the value block (its owner word is this word's offset, kind 0)
  uint32_t aux;    // 8  auxiliary word
};
static_assert(sizeof(member_record_layout) == 12);
KOVA_REC(member_record_layout, token, 0); KOVA_REC(member_record_layout, kind, 2); KOVA_REC(member_record_layout, flags, 3);
KOVA_REC(member_record_layout, value, 4); KOVA_REC(member_record_layout, aux, 8);

// A shared variable's record, 16 bytes: the heap block a shared name's
// value word points at while the share lasts (its owner is the name's entry).
struct [[gnu::packed]] share_record_layout {
  uint8_t head[8];     // 0  block header: flags and kind, then the length
  uint32_t processor;  // 8  the processor the variable is shared with
  uint32_t handle;     // 12 the share's handle with that processor
};
static_assert(sizeof(share_record_layout) == 16);
KOVA_REC(share_record_layout, processor, 8); KOVA_REC(share_record_layout, handle, 12);

namespace shrec {
constexpr uint32_t length = sizeof(share_record_layout);
constexpr uint32_t processor = offsetof(share_record_layout, processor);
constexpr uint32_t handle = offsetof(share_record_layout, handle);
}  // namespace shrec

namespace objrec {
constexpr uint32_t arch = offsetof(object_record_layout, arch);
constexpr uint32_t type = offsetof(object_record_layout, type);
constexpr uint32_t flags = offsetof(object_record_layout, flags);
constexpr uint32_t ref_count = offsetof(object_record_layout, ref_count);
constexpr uint32_t number = offsetof(object_record_layout, number);
constexpr uint32_t class_word = offsetof(object_record_layout, class_word);
constexpr uint32_t parent = offsetof(object_record_layout, parent);
constexpr uint32_t class_name = offsetof(object_record_layout, class_name);
constexpr uint32_t time1 = offsetof(object_record_layout, time1);
constexpr uint32_t time2 = offsetof(object_record_layout, time2);
constexpr uint32_t serial_hi = offsetof(object_record_layout, serial_hi);
constexpr uint32_t serial_lo = offsetof(object_record_layout, serial_lo);
constexpr uint32_t display_form = offsetof(object_record_layout, display_form);
constexpr uint32_t kept_name = offsetof(object_record_layout, kept_name);
constexpr uint32_t members = offsetof(object_record_layout, members);
constexpr uint32_t old_record = offsetof(object_record_layout, old_record);
constexpr uint32_t header_size = sizeof(object_record_layout);
constexpr uint32_t first_member = header_size;
constexpr uint32_t member_size = sizeof(member_record_layout);
// A member record.
constexpr uint32_t m_token = offsetof(member_record_layout, token);
constexpr uint32_t m_kind = offsetof(member_record_layout, kind);
constexpr uint32_t m_flags = offsetof(member_record_layout, flags);
constexpr uint32_t m_value = offsetof(member_record_layout, value);
constexpr uint32_t m_aux = offsetof(member_record_layout, aux);
// Types and flags.
constexpr uint8_t instance = 8;
constexpr uint8_t class_def = 6;
constexpr uint8_t external_class = 0x01;  // `flags`: a class of an external architecture
constexpr uint8_t mark = 0x04;            // `flags`: reached by the collection
// Architectures.
constexpr uint8_t arch_apl = 0;
constexpr uint8_t arch_window = 1;
constexpr uint8_t arch_transient = 255;  // a record being made
}  // namespace objrec

#undef KOVA_REC

// Member attributes (the three low bits of a member's flag byte).
namespace mattr {
constexpr uint8_t private_member = 0x01;
constexpr uint8_t class_wide = 0x02;
constexpr uint8_t read_only = 0x04;
constexpr uint8_t mask = 0x07;
}  // namespace mattr

// Member kinds beyond the symbol kinds of functions and operators.
namespace mkind {
constexpr uint8_t property = 3;
constexpr uint8_t no_value = 15;
constexpr uint8_t missing = 255;
inline bool is_method(uint8_t k) { return k <= 2 || (k >= 11 && k <= 14); }
}  // namespace mkind

}  // namespace kova
