// The workspace block: one per interpreter.
//
// The block is a single contiguous region holding the whole state of one APL
// workspace: a fixed header (the interpreter's registers, argument cursors,
// error state and system-variable values), the symbol table, the heap growing
// up from offset 17692 and the value stack growing down from the end. Every
// reference inside it is a 32-bit byte offset from its base, so the block is
// also the saved-workspace image: the header below is a file format and every
// field keeps its offset and width.
//
// Header words that held a machine address hold a block-relative offset when
// they point into the block or the supervisor area below it (which gives
// negative offsets), and 0 otherwise; real pointers live in `ws_context`,
// outside the image.
//
// Interpreter functions take the block as `ws*` (a pointer to its base, which
// is also its header) as their last argument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/byte_order.h"

namespace kova {

// ---------------------------------------------------------------------------
// The 80-bit extended value as it is stored: sign-and-exponent word, then the
// 64-bit significand (explicit integer bit) as two words, high word first.
struct [[gnu::packed]] flt80 {
  uint16_t se;   // 0 sign bit 15, exponent bits 0 to 14, bias 16383; 0 for the value zero
  uint32_t hi;   // 2 significand bits 63 to 32 (bit 63 is the explicit integer bit)
  uint32_t lo;   // 6 significand bits 31 to 0
};
static_assert(sizeof(flt80) == 10);

// A 6-byte value-stack entry.
struct [[gnu::packed]] stack {
  int8_t tag;     // 0 bit 7: owns a heap block; bits 0 to 6: the syntax class (`cls::`, `src/eval/evaluator.h`)
  uint8_t flags;  // 1 `seb::` bits; for a function entry the operator bound to it (`fnb::`)
  /// a block offset; or a u16 name token at 2; or the token code at 2 for a one-byte token. A
  /// function entry keeps a single bracket axis in bytes 4 (axis from 1) and 5 (non-zero:
  /// fractional).
  uint32_t value; // 2
};
static_assert(sizeof(stack) == 6);
static_assert(offsetof(stack, tag) == 0 && offsetof(stack, flags) == 1 && offsetof(stack, value) == 2);

// Bits of `stack::flags` of a value entry.
namespace seb {
constexpr uint8_t shy = 0x01;       // the value is not displayed
constexpr uint8_t model = 0x02;     // the model of a selective assignment
constexpr uint8_t member = 0x04;    // a member of the current class
constexpr uint8_t building = 0x08;  // a result still being built
constexpr uint8_t counted = 0x10;   // an owned array: the object references its block holds are counted already (a call's result step counts them otherwise)
}  // namespace seb

// Bits of `stack::flags` of a function entry: the operator bound to it.
namespace fnb {
constexpr uint8_t outer = 0x80;      // outer product
constexpr uint8_t each = 0x40;       // each
constexpr uint8_t reduce = 0x20;     // reduce
constexpr uint8_t scan = 0x10;       // with `reduce`: a scan (\ ⍀)
constexpr uint8_t first_axis = 0x08; // with `reduce`: along the first axis (⌿ ⍀)
constexpr uint8_t operand = 0xF0;    // any: the function is an operator's operand
}  // namespace fnb

// One of the three 44-byte argument cursors (left, right, result). It walks
// one array element by element; `slot` names the word that holds the array's
// offset, so that the array may move under garbage collection.
struct [[gnu::packed]] argctl {
  /// type code of the array walked; 0 in `left` marks a monadic call
  uint8_t type;               // 0
  /// `cf::` bits: 0x80 single element extended to every element of the other argument, 0x20 empty,
  /// 0x10 rank 1, 0x08 one element in an array of rank 1 or more, 0x04 current element held as a
  /// scalar item, 0x02 placed by index
  uint8_t shape_flags;        // 1
  /// working value (L, R, Z of the element path): an extended number, a character in byte 2, or a
  /// u32 at 2 (object reference, item offset)
  flt80 value;                // 2
  /// offset of the word that holds the array's block offset (so the array may move)
  uint32_t slot;              // 12
  /// result only: a result block in the nested-build area
  uint32_t nest_slot;         // 16
  /// offset of the next element from the block start
  uint32_t next;              // 20
  /// offset of the first element
  uint32_t first_off;         // 24
  /// elements
  uint32_t count;             // 28
  /// bytes per step (0 for an extended single element); for `rslt`, the element size
  uint32_t stride;            // 32
  /// boolean bit word; nested: offset past the item table; result: accumulator, or where the next
  /// item block goes
  uint32_t bits_word;         // 36
  /// bits left in `bits_word` (result: the bit count)
  uint16_t bits_left;         // 40
  /// reserved; not saved with the cursor
  uint8_t r42[2];             // 42
};
static_assert(sizeof(argctl) == 44);
#define KOVA_CF(field, off) static_assert(offsetof(argctl, field) == off, #field)
KOVA_CF(type, 0);   KOVA_CF(shape_flags, 1); KOVA_CF(value, 2);    KOVA_CF(slot, 12);
KOVA_CF(nest_slot, 16); KOVA_CF(next, 20);   KOVA_CF(first_off, 24); KOVA_CF(count, 28);
KOVA_CF(stride, 32); KOVA_CF(bits_word, 36); KOVA_CF(bits_left, 40);
#undef KOVA_CF

// `argctl::shape_flags` bits.
namespace cf {
constexpr uint8_t single = 0x80;       // one element, extended to every element of the other argument
constexpr uint8_t empty = 0x20;        // no elements
constexpr uint8_t vector = 0x10;       // rank 1
constexpr uint8_t one_in_array = 0x08; // one element in an array of rank 1 or more
constexpr uint8_t scalar_item = 0x04;  // the current element is held as a scalar item (pervasion)
constexpr uint8_t positioned = 0x02;   // placed by index: a float redo does not rewind it
}  // namespace cf

// ---------------------------------------------------------------------------
// The header, bytes 0 to 1015 of the block.
struct [[gnu::packed]] ws {
  /// layout version of the image: 0 in an image this system made; a loaded image of version 1 to
  /// 699 has the object words (984 to 1007) and `cur_class` cleared, and )LOAD of a version-0 image
  /// clears its state indicator.
  uint16_t ws_version;        // 0
  uint8_t r2[4];              // 2
  /// workspace name: length byte, then up to 8 characters (internal character set). Cleared: length
  /// 8, "CLEAR WS".
  uint8_t wsid[9];            // 6
  /// reserved. A cleared workspace has three blanks (code 32) here, after the name.
  uint8_t r15[3];             // 15
  /// the workspace's lock key, 8 bytes (`wsfile::lock_offset`); zero when it has none.
  uint8_t lock_key[8];        // 18
  uint8_t r26[30];            // 26
  /// characters in the line buffer `out_line` (the number text, a listed token, a line being
  /// padded). Also the first word of the scratch area 56 to 255 (below).
  uint16_t out_col;           // 56
  /// the line buffer: character of column c at 58 + c. Also scratch (below).
  uint8_t out_line[198];      // 58
  /// library number of the workspace's name (`workspace_library`): set by )WSID, )LOAD and )SAVE
  /// with a name; 0 for CONTINUE.
  uint32_t wsid_aux;          // 256
  /// execution recovery point: supervisor-area offset of its place (cleared: -10024, supervisor
  /// byte 36). The recovery point itself is a C++ `catch` in the session loop; the word is kept for
  /// the layout.
  uint32_t jb_exec;           // 260
  /// line recovery point, likewise (cleared: -9952, supervisor byte 108).
  uint32_t jb_line;           // 264
  /// first item of ⎕ET of the last error.
  uint16_t et_major;          // 268
  /// second item of ⎕ET.
  uint16_t et_minor;          // 270
  /// element count of the last result allocated by `oprslt`.
  uint32_t rslt_count;        // 272
  /// error number of the current error (`_ertabn` of its code).
  uint32_t err_event;         // 276
  /// `_opflg` word of the primitive being applied, with the call bits (`opf::`, table below).
  uint32_t call_flags;        // 280
  /// recursion budget of a nested walk: set to 100, one step per level, SYSTEM LIMIT below 1.
  uint16_t depth_budget;      // 284
  /// token number (`tok_index`) noted by the error handler inside a function.
  uint16_t err_token_pos;     // 286
  uint8_t r288[4];            // 288
  /// block number of what the last first or pick (under selective assignment) picked, -1 an element
  /// of a simple array (`pickm::picked_block`).
  int32_t picked_block;       // 292
  /// command and display bits (table below).
  uint8_t cmd_flags;          // 296
  /// bit 0x01: single step requested (the next function line stops); cleared before each session
  /// input.
  uint8_t input_kind;         // 297
  /// control-keyword token of the statement being executed (0: none).
  uint8_t stmt_kind;          // 298
  uint8_t r299;               // 299
  /// bytes of workspace a packaged copy of this workspace starts with (7 ⎕CONF); 0: the "wssize"
  /// setting. Swapped with the image's byte order; cleared: 0; set by ⎕CONF 7 (0 or 204800 to
  /// 2147483647).
  int32_t app_ws_size;        // 300
  uint32_t r304;              // 304
  /// byte size of the whole block.
  uint32_t ws_end;            // 308
  /// time of the workspace's stamp, milliseconds since midnight (`sup_tds`): set when it is saved,
  /// by )TIME, by ⎕ time stamps and while a function's stamp is listed; )LOAD and )COPY show it
  /// after "SAVED".
  uint32_t save_time;         // 312
  /// date of the stamp, month × 10000 + day × 100 + two-digit year; set with `save_time`.
  uint32_t save_date;         // 316
  /// editor and transfer state word; cleared at the start of each tokenised line.
  uint32_t edit_state;        // 320
  /// offset of the link word of the current state-indicator frame; cleared: `ws_end` - 4.
  uint32_t si_frame;          // 324
  /// offset of the entry whose value word (+4) holds the running function's header: its symbol
  /// entry, or the local record that holds it when the function localises its own name.
  uint32_t si_aux;            // 328
  /// symbol index of the current defined function, used as a name token (its entry at 1016 + 8 ×
  /// index); 0 with an empty state indicator, 65535 in ⎕-input and ⍎ levels.
  uint16_t cur_fn_index;      // 332
  /// interpreter state bits (table below). Cleared: 0x0040.
  uint16_t state;             // 334
  /// offset of the token line being executed, 0 when none.
  uint32_t cur_line;          // 336
  /// kind of the innermost execute context: 2 ⍎, 3 ⎕EA, 4 ⎕EC.
  uint8_t exec_kind;          // 340
  /// symbol kind of the function being called.
  uint8_t hdr_byte;           // 341
  /// the result slot, one value-stack entry (tag 342, flags 343, value 344); the evaluator's
  /// current-token register and the value most recently popped. `wsl::result_slot` is its offset as
  /// an owner word.
  stack result;               // 342
  /// value-stack pointer: offset of the top entry. Cleared: `ws_end` - 4.
  uint32_t sp;                // 348
  /// line number being executed in the current function; 0 for a session line, negative when none.
  int32_t line_no;            // 352
  /// token counter of the current line (tokens are counted as read, right to left).
  uint32_t tok_index;         // 356
  /// offset of the next token to read in `cur_line`.
  uint32_t tok_ptr;           // 360
  /// kind of the current level: the running function's symbol kind, 0x83 for ⎕-input and ⍎ levels.
  uint8_t frame_kind;         // 364
  uint8_t r365[3];            // 365
  /// trap of the current level: bits 0 to 23 a trap line, bits 24 to 31 (`trap_flags()`, byte 371
  /// on a little-endian machine) the trap kinds (table below); 0 when none.
  uint32_t trap_word;         // 368
  /// offset of a token line waiting to be adopted (evaluator mode 13); owner word of the line being
  /// built (`tl::owner_word`).
  uint32_t next_line;         // 372
  /// name token of the class being defined in the session (`open_class_definition`), 0 when none.
  uint16_t cur_class;         // 376
  /// ⎕CT: se word 378, high significand word 380, low word 384. Cleared: se 16339, hi `0xE12E1342`,
  /// lo `0x4BB40E10` (1E¯13 as stored).
  flt80 qct;                  // 378
  /// code of the current error: 4 × its index in the message table `_ertab`.
  uint16_t err_code;          // 388
  /// `line_no` when the current error arose.
  uint16_t err_line;          // 390
  /// column of the session output line: +1 per character written, 0 after a carriage return; ⎕PW
  /// folding is decided on it.
  uint16_t out_indent;        // 392
  /// column of the caret of an error display (set by the line lister).
  uint16_t caret_col;         // 394
  /// line count while a message or display is written (one per carriage return and fold).
  uint32_t msg_lines;         // 396
  /// `msg_lines` when the caret column was taken.
  uint16_t caret_line;        // 400
  /// output route bits (table below).
  uint8_t out_flags;          // 402
  /// bit 0x80: a statement's values are being shown, the evaluator ends the line (cleared by every
  /// raise).
  uint8_t err_flags;          // 403
  /// ⎕RL, the seed of roll and deal. Cleared: 16807.
  uint32_t qrl;               // 404
  /// offset just past the heap; the owner word of the next block is at `heap_top` - 4. Cleared:
  /// 17692.
  uint32_t heap_top;          // 408
  /// offset of the lowest freed block, 0 when none.
  uint32_t low_free;          // 412
  /// bytes held by freed blocks below `heap_top` (length + 4 each).
  uint32_t garbage;           // 416
  /// non-zero: check the workspace after every defined-function line (a failure is a system error).
  uint8_t check_ws;           // 420
  /// )COPY state bits. Not used yet.
  uint8_t copy_flags;         // 421
  /// function-definition bits (`dfl::`, `src/eval/tokeniser.h`, `src/functions/definition_mode.h`): 0x01
  /// ∇ seen, 0x02 closed, 0x04 locked, 0x08 header ends in [, 0x100 the function is the one
  /// suspended at the top of the state indicator, 0x200 it is active further down, 0x400 a new
  /// header was given while 0x100 was set; 0x80, 0x08, 0x02 are cleared at each line.
  uint16_t defn_flags;        // 422
  /// the packed number the next stored definition line gets (0: the next line is a new header).
  uint32_t defn_aux1;         // 424
  /// the step added to `defn_aux1` after each stored line.
  uint32_t defn_aux2;         // 428
  /// offset of the slot (symbol entry, or the local record holding a localised name's outermost
  /// value) whose value word holds the function being defined.
  uint32_t defn_hdr;          // 432
  /// name token of the function being defined.
  uint16_t defn_aux3;         // 436
  /// attention setting handed to `sup_attn` after a stop and after an error. Cleared: 1.
  uint16_t attn_mode;         // 438
  /// low end of the name-block area while a line is tokenised; set to `sp` at the start of each
  /// line.
  uint32_t stack_mark;        // 440
  /// offset of the text being tokenised when it lies in the block; 0 when the text is outside (the
  /// context keeps it).
  uint32_t lex_aux;           // 444
  /// countdown to the next attention poll. Cleared: 50.
  uint16_t attn_count;        // 448
  /// value `attn_count` is reset to. Cleared: 50.
  uint16_t attn_reload;       // 450
  /// offset of the error-message block (a character vector, lines separated by carriage returns,
  /// read by ⎕EM), 0 when none; freed by every raise.
  uint32_t dead_man;          // 452
  /// nested-build area: next free byte (grows up).
  uint32_t nest_low;          // 456
  /// nested-build area: top of the cursor save stack (grows down).
  uint32_t nest_high;         // 460
  /// base word of the left argument, saved with the left cursor; also the item offset the left
  /// cursor walks in nested set-ups (`fr::left_item_word`).
  uint32_t left_base;         // 464
  /// base word of the right argument, saved with the right cursor.
  uint32_t right_base;        // 468
  /// evaluator bits (table below).
  uint8_t eval_flags;         // 472
  /// execution bits (table below).
  uint8_t exec_flags;         // 473
  /// time and date format code; copied from the supervisor area at clear.
  uint16_t tfmt;              // 474
  /// state of ⎕ input and execute (2 ⍎, 3 ⎕EA, 4 ⎕EC). Not used yet.
  uint16_t quadin_state;      // 476
  /// fixing a definition from text: 0 ⎕FX, 1 a fix asked by the front end, 2 the transfer form.
  uint8_t fix_mode;           // 478
  /// kind the name being fixed had before (15: none); put back when the fix fails.
  uint8_t fix_saved_kind;     // 479
  /// lock request of ⎕FX (0 or 1).
  int32_t fix_lock;           // 480
  /// symbol offset of the class a front-end fix puts the function into, 0 when none.
  uint32_t fix_member_class;  // 484
  /// block the name being fixed held before (0: none); the block's owner is this word (kind 0)
  /// while it is kept.
  uint32_t fix_saved_value;   // 488
  /// slot (symbol entry or local record) whose value word receives the definition being fixed.
  uint32_t fix_entry;         // 492
  /// name token of a class whose definition a class line of the fixed text opened, 0 when none.
  uint16_t fix_class;         // 496
  /// 0x01 the transfer form is running a text (a failed ⎕FX gives ''), 0x02 messages of a front-end
  /// fix start on a new line.
  uint8_t fix_flags;          // 498
  uint8_t r499[9];            // 499
  /// capture pointer: next byte of captured output in the free gap.
  uint32_t scratch_ptr;       // 508
  /// left argument cursor (`argctl`, below). Its `type` is 0 in a monadic call.
  argctl left;                // 512
  /// right argument cursor.
  argctl right;               // 556
  /// result cursor.
  argctl rslt;                // 600
  uint8_t r644[2];            // 644
  /// control-structure record of immediate execution; first byte 254 when it holds a block, whose
  /// offset is then the word at 650.
  uint8_t local_data[12];     // 646
  uint8_t r658[2];            // 658
  /// operator scratch (reduce and scan: operator letter at 660, flags at 661, 662, 668). Not used yet.
  uint8_t op_state[20];       // 660
  /// copy of `wsid` taken when the workspace is cleared. Not used yet.
  uint8_t prev_wsid[9];       // 680
  uint8_t r689[247];          // 689
  /// 4 × the code of the primitive being applied (the byte offset into the 128-entry primitive
  /// tables).
  uint32_t prim_code;         // 936
  /// length of a line waiting to be executed, 0 when none.
  uint32_t pending_len;       // 940
  /// 0: the waiting line's text is kept outside the image (`ws_context::pending_text`).
  uint32_t pending_text;      // 944
  /// supervisor-area offsets of the eight work buffers: -2628, -2376, -2120, -1864, -1608, -1352,
  /// -1096, -840 (`setup_wstmp_rhos`). Word 952 (`work_bufs[1]`) is the axis scratch, 956
  /// (`work_bufs[2]`) the stride scratch.
  uint32_t work_bufs[8];      // 948
  /// garbage that may stay uncollected: (`sp` - `heap_top`) / 100 when set.
  uint32_t gc_limit;          // 980
  /// offset of the object pool block, 0 when none.
  uint32_t obj_pool;          // 984
  /// current class or instance context, 0 when none.
  uint32_t this_class;        // 988
  /// object context word; copied from `this_class` when a member is reached, cleared by every
  /// raise.
  uint32_t this_aux;          // 992
  /// the creation serial of the last instance made, a 64-bit count, high word first; each new
  /// instance takes the next (`objrec::serial_hi`, `serial_lo`).
  uint32_t obj_words[2];      // 996
  /// non-zero while a class is being defined in the session.
  uint32_t class_prompt;      // 1004
  /// the task's own variables; 0 (set at every clear).
  uint32_t task_vars;         // 1008
  /// number of user symbol entries. Cleared: 1026.
  uint16_t sym_count;         // 1012
  /// distance between the start entries of consecutive hash groups. Cleared: 38 (27 groups × 38 =
  /// 1026).
  uint16_t sym_hash_step;     // 1014

  // Byte access relative to the block base (offsets into the supervisor
  // area below the base are negative when taken as int32_t).
  uint8_t* at(uint32_t off) { return reinterpret_cast<uint8_t*>(this) + static_cast<int32_t>(off); }
  const uint8_t* at(uint32_t off) const { return reinterpret_cast<const uint8_t*>(this) + static_cast<int32_t>(off); }
  uint32_t offset_of(const void* p) const {
    return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - reinterpret_cast<const uint8_t*>(this));
  }
  uint8_t trap_flags() const { return static_cast<uint8_t>(trap_word >> 24); }
};

#define KOVA_AT(field, off) static_assert(offsetof(ws, field) == off, #field)
KOVA_AT(ws_version, 0);    KOVA_AT(wsid, 6);          KOVA_AT(lock_key, 18);     KOVA_AT(out_col, 56);
KOVA_AT(out_line, 58);     KOVA_AT(wsid_aux, 256);    KOVA_AT(jb_exec, 260);
KOVA_AT(jb_line, 264);     KOVA_AT(et_major, 268);    KOVA_AT(et_minor, 270);
KOVA_AT(rslt_count, 272);  KOVA_AT(err_event, 276);   KOVA_AT(call_flags, 280);
KOVA_AT(depth_budget, 284); KOVA_AT(err_token_pos, 286); KOVA_AT(picked_block, 292); KOVA_AT(cmd_flags, 296);
KOVA_AT(input_kind, 297);  KOVA_AT(stmt_kind, 298);   KOVA_AT(app_ws_size, 300);
KOVA_AT(ws_end, 308);      KOVA_AT(save_time, 312);   KOVA_AT(save_date, 316);
KOVA_AT(edit_state, 320);  KOVA_AT(si_frame, 324);    KOVA_AT(si_aux, 328);
KOVA_AT(cur_fn_index, 332); KOVA_AT(state, 334);      KOVA_AT(cur_line, 336);
KOVA_AT(exec_kind, 340);   KOVA_AT(hdr_byte, 341);    KOVA_AT(result, 342);
KOVA_AT(sp, 348);          KOVA_AT(line_no, 352);     KOVA_AT(tok_index, 356);
KOVA_AT(tok_ptr, 360);     KOVA_AT(frame_kind, 364);  KOVA_AT(trap_word, 368);
KOVA_AT(next_line, 372);   KOVA_AT(cur_class, 376);   KOVA_AT(qct, 378);
KOVA_AT(err_code, 388);    KOVA_AT(err_line, 390);    KOVA_AT(out_indent, 392);
KOVA_AT(caret_col, 394);   KOVA_AT(msg_lines, 396);   KOVA_AT(caret_line, 400);
KOVA_AT(out_flags, 402);   KOVA_AT(err_flags, 403);   KOVA_AT(qrl, 404);
KOVA_AT(heap_top, 408);    KOVA_AT(low_free, 412);    KOVA_AT(garbage, 416);
KOVA_AT(check_ws, 420);    KOVA_AT(copy_flags, 421);  KOVA_AT(defn_flags, 422);
KOVA_AT(defn_aux1, 424);   KOVA_AT(defn_aux2, 428);   KOVA_AT(defn_hdr, 432);
KOVA_AT(defn_aux3, 436);   KOVA_AT(attn_mode, 438);   KOVA_AT(stack_mark, 440);
KOVA_AT(lex_aux, 444);     KOVA_AT(attn_count, 448);  KOVA_AT(attn_reload, 450);
KOVA_AT(dead_man, 452);    KOVA_AT(nest_low, 456);    KOVA_AT(nest_high, 460);
KOVA_AT(left_base, 464);   KOVA_AT(right_base, 468);  KOVA_AT(eval_flags, 472);
KOVA_AT(exec_flags, 473);  KOVA_AT(tfmt, 474);        KOVA_AT(quadin_state, 476);
KOVA_AT(fix_mode, 478);    KOVA_AT(fix_saved_kind, 479); KOVA_AT(fix_lock, 480);
KOVA_AT(fix_member_class, 484); KOVA_AT(fix_saved_value, 488); KOVA_AT(fix_entry, 492);
KOVA_AT(fix_class, 496);   KOVA_AT(fix_flags, 498);
KOVA_AT(scratch_ptr, 508); KOVA_AT(left, 512);        KOVA_AT(right, 556);
KOVA_AT(rslt, 600);        KOVA_AT(local_data, 646);  KOVA_AT(op_state, 660);
KOVA_AT(prev_wsid, 680);   KOVA_AT(prim_code, 936);   KOVA_AT(pending_len, 940);
KOVA_AT(pending_text, 944); KOVA_AT(work_bufs, 948);  KOVA_AT(gc_limit, 980);
KOVA_AT(obj_pool, 984);    KOVA_AT(this_class, 988);  KOVA_AT(this_aux, 992);
KOVA_AT(obj_words, 996);   KOVA_AT(class_prompt, 1004); KOVA_AT(task_vars, 1008);
KOVA_AT(sym_count, 1012);  KOVA_AT(sym_hash_step, 1014);
#undef KOVA_AT
static_assert(sizeof(ws) == 1016);

// ---------------------------------------------------------------------------
// Fixed places of the block.
namespace wsl {
constexpr uint32_t symtab = 1016;        // symbol table, 16-byte entries; entry of token t at 1016 + 8t
constexpr uint32_t user_symtab = 1272;   // first user slot (system names before it)
constexpr uint32_t first_owner = 17688;  // owner word of the first heap block
constexpr uint32_t heap_start = 17692;   // heap_top of a cleared workspace
constexpr uint32_t result_slot = offsetof(ws, result);  // owner word of a block owned by the result slot
constexpr uint32_t room_margin = 100;    // heap_top + length + margin must stay below sp
}  // namespace wsl
static_assert(wsl::symtab == sizeof(ws) && wsl::result_slot == 342);

// Bits of `ws::state` (334, u16).
namespace st {
constexpr uint16_t not_interrupted = 0x0001;      // cleared when an interrupt is taken
constexpr uint16_t full_precision = 0x0001;       // while set, numbers display with 15 digits (the line lister sets it)
constexpr uint16_t evaluating = 0x0002;           // a line is being evaluated (set on adopting a line); an interrupt while clear only returns to the prompt
constexpr uint16_t defining = 0x0004;             // a function is being defined; freeing then never lowers `heap_top`
constexpr uint16_t errors_pass_out = 0x0008;      // errors pass outward to the caller
constexpr uint16_t writing_error = 0x0010;        // an error or diagnostic message is being written
constexpr uint16_t line_in_progress = 0x0020;     // a line is in progress: one interrupt request waits for its end, a second interrupts
constexpr uint16_t immediate = 0x0040;            // immediate execution (no function active at this level); set at clear
constexpr uint16_t attention_seen = 0x0080;       // an interrupt request has been seen
constexpr uint16_t capture_overflow_ok = 0x0100;  // a full capture buffer is the caller's to handle
constexpr uint16_t copy_running = 0x0100;         // the same bit while )COPY is running
constexpr uint16_t capture_overflowed = 0x0200;   // the capture buffer ran full
constexpr uint16_t fixing = 0x0400;               // text is being fixed (⎕FX, transfer form)
constexpr uint16_t poll_attention = 0x0800;       // cleared by every raise and by an interrupt; the execute path polls attention while set
constexpr uint16_t capture_on = 0x0800;           // the display code uses the same bit for "output is captured into the free gap"
constexpr uint16_t executing = 0x1000;            // a ⍎ line is running; its token line is in the long form
constexpr uint16_t reading_quote_quad = 0x2000;   // ⍞ input is being read
constexpr uint16_t quad_input = 0x4000;           // a line typed in answer to ⎕ input is running
}  // namespace st

// Bits of `ws::cmd_flags` (296, u8).
namespace cmdb {
constexpr uint8_t pick_assign = 0x01;        // the next pick stores instead of returning (a pick assignment)
constexpr uint8_t user_message = 0x02;       // a ⎕ES/⎕ERS message is pending (cleared by every raise)
constexpr uint8_t suppress_control = 0x04;   // control characters display as blanks
constexpr uint8_t compact = 0x08;            // nested display with one blank between items and no blank lines
constexpr uint8_t stop_after_result = 0x40;  // stop after the next result step (go to mode 13)
constexpr uint8_t collecting = 0x80;         // the object sweep is freeing objects: counts falling to 0 meanwhile free nothing
}  // namespace cmdb

// Bits of `ws::out_flags` (402, u8): where output goes.
namespace outb {
constexpr uint8_t double_quotes = 0x01;  // a quote is doubled when stored in the capture
constexpr uint8_t buffer_full = 0x02;    // the capture buffer overflowed
constexpr uint8_t buffer = 0x04;         // output goes into the capture buffer at `scratch_ptr`
constexpr uint8_t trace_pending = 0x08;  // a trace prefix is due
constexpr uint8_t skip_trace = 0x10;     // the next line's trace is skipped (the line was resumed by a branch from the session)
constexpr uint8_t no_fold = 0x20;        // no folding at ⎕PW (and no closing line end after a display)
constexpr uint8_t selected_line = 0x40;  // only the line numbered `caret_line` goes out; the others are only counted
constexpr uint8_t count_only = 0x80;     // characters are only counted (`sup_logch`)
}  // namespace outb

// Bits of `ws::err_flags` (403, u8).
namespace errb {
constexpr uint8_t showing_values = 0x80;  // a statement's values are being shown: the evaluator ends the line (cleared by every raise)
}  // namespace errb

// Bits of `ws::input_kind` (297, u8).
namespace inb {
constexpr uint8_t single_step = 0x01;  // single step requested: the next function line stops; cleared before each session input
}  // namespace inb

// Bits of `ws::eval_flags` (472, u8).
namespace evb {
constexpr uint8_t nested_build = 0x01;       // results are built in the nested-build area
constexpr uint8_t char_matrix_build = 0x01;  // the display uses the same bit for "rows are padded to one width" while it builds pictures
constexpr uint8_t slow_path = 0x02;          // the scalar loops must go element by element
constexpr uint8_t errors_kept = 0x04;        // the error state stays for the next evaluated-input level (cleared by every raise)
constexpr uint8_t ec_pending = 0x08;         // a ⎕EC result is pending at the end of the line: its level saves the error state (cleared by every raise)
constexpr uint8_t value_only = 0x10;         // value-only number scan (⎕VI, ⎕FI, transfer form)
constexpr uint8_t transfer = 0x20;           // a transfer file or ⎕TF text is being read
constexpr uint8_t squad = 0x80;              // squad mode: a non-simple item is returned enclosed
}  // namespace evb

// Bits of `ws::exec_flags` (473, u8).
namespace exb {
constexpr uint8_t selective = 0x01;             // a selective assignment is being evaluated; cleared by the error handler
constexpr uint8_t storing = 0x02;               // the stores of a selective assignment are running; cleared by the error handler
constexpr uint8_t pick_first = 0x04;            // a first or pick was the last primitive (cleared by every primitive call under selective assignment)
constexpr uint8_t nested_model = 0x08;          // the selective target is a nested model
constexpr uint8_t enclosed = 0x10;              // the value is stored whole, as one item
constexpr uint8_t no_numeric_in_column = 0x40;  // nested display: the column holds no numeric scalar
constexpr uint8_t fixing_transfer = 0x80;       // the transfer-form reader fixes an object
}  // namespace exb

// `_opflg` bits of the primitives, which are also the low bits of
// `ws::call_flags` (280, u32) with the call bits.
namespace opf {
constexpr uint32_t scalar_monadic = 0x01;     // the monadic form is a scalar function
constexpr uint32_t boolean_args = 0x02;       // arguments must be 0 or 1
constexpr uint32_t boolean_result = 0x04;     // the result is boolean
constexpr uint32_t integer_arith = 0x08;      // integer arguments may give an integer result
constexpr uint32_t float_result = 0x10;       // the result is floating; also added for the float redo
constexpr uint32_t monadic = 0x20;            // a monadic form exists
constexpr uint32_t dyadic = 0x40;             // a dyadic form exists
constexpr uint32_t integer_monadic = 0x80;    // monadic scalar: integer result for float arguments
constexpr uint32_t no_characters = 0x100;     // character arguments are a DOMAIN ERROR
constexpr uint32_t no_left_characters = 0x200;  // a character left argument is a DOMAIN ERROR
constexpr uint32_t associative = 0x2000;      // the dyadic function is associative
constexpr uint32_t first_axis = 0x8000;       // the function works along the first axis
constexpr uint32_t scalar_dyadic = 0x10000;   // the dyadic form is a scalar function
constexpr uint32_t simplify = 0x20000;        // nested results of simple scalars become simple
constexpr uint32_t via_derived = 0x40000;     // call flag: reached through a derived function
constexpr uint32_t selective_ok = 0x80000;    // may be applied to a selective-assignment target
constexpr uint32_t right_objects = 0x100000;  // the right argument may hold object references
constexpr uint32_t left_objects = 0x200000;   // the left argument may hold object references
constexpr uint32_t operator_call = 0x300000;  // call flags of an operator, a strand or a named call: both arguments may hold references
}  // namespace opf

// Trap kinds: the high byte of `ws::trap_word` (368, `trap_flags()`); its
// low 24 bits are the trap line.
namespace trk {
constexpr uint8_t ea = 0x01;          // ⎕EA
constexpr uint8_t ec = 0x02;          // ⎕EC
constexpr uint8_t ec_by_tf = 0x08;    // ⎕EC called from ⎕TF
constexpr uint8_t try_block = 0x10;   // :Try
constexpr uint8_t class_line = 0x40;  // a class line of a fixed text is running
constexpr uint32_t line_mask = 0x00ffffff;  // the trap line
// The kinds as bits of the whole word.
constexpr uint32_t word(uint8_t kind) { return uint32_t{kind} << 24; }
}  // namespace trk

// Bits of `ws::fix_flags`.
namespace fxf {
constexpr uint8_t transfer_execution = 0x01;  // the transfer form runs a text: a failed ⎕FX gives ''
constexpr uint8_t front_end_message = 0x02;   // messages of a front-end fix start on a new line
}  // namespace fxf

// ---------------------------------------------------------------------------
// The supervisor area, 10060 bytes directly below the block base.
namespace sup {
constexpr uint32_t size = 10060;
constexpr uint32_t user_number = 8;       // word 2
constexpr uint32_t session_id = 12;       // word 3
constexpr uint32_t ws_size = 16;          // word 4: byte size of the block
constexpr uint32_t terminal_type = 20;    // word 5
constexpr uint32_t jb_exec = 36;          // recovery points
constexpr uint32_t jb_line = 108;
constexpr uint32_t file_name = 3232;
// Block-relative offset of a byte of the supervisor area (negative, as a word).
constexpr uint32_t rel(uint32_t sup_byte) { return static_cast<uint32_t>(static_cast<int32_t>(sup_byte) - static_cast<int32_t>(size)); }
// The eight work buffers, given as distances below the block base.
constexpr uint32_t work_buf_below[8] = {2628, 2376, 2120, 1864, 1608, 1352, 1096, 840};
}  // namespace sup

// ---------------------------------------------------------------------------
// Calls into object-oriented APL above the core. Until classes and objects
// are built these do nothing.
struct object_hooks {
  virtual ~object_hooks() = default;
  // The pool, records and reference counts are the core's own
  // (core/object_pool.h); these reach the layers above it.
  virtual void delete_class_contents(uint32_t /*block*/, ws*) {}
  // An object of an external architecture (a window object, a library's
  // object) that is about to be freed: its other side goes.
  virtual void disconnect_external_object(uint32_t /*number*/, ws*) {}
  // The prompt of a class being defined in the session.
  virtual void print_class_definition_prompt(ws*) {}
  // The display text of an object reference, internal character set, at
  // most `limit` characters.
  virtual std::string fmt_object(uint32_t /*ref*/, size_t /*limit*/, ws*) { return {}; }
  // The member `member` of the class `class_name` (internal characters):
  // its kind, 255 when there is no such class or member, and the offset of
  // its block through `block`.
  virtual uint8_t get_named_class_member(const uint8_t* /*class_name*/, uint32_t /*class_length*/,
                                         const uint8_t* /*member*/, uint32_t /*member_length*/,
                                         uint32_t& block, ws*) {
    block = 0;
    return 255;
  }
  // The text of the class of symbol entry `entry` (⎕CR of a class); false
  // when it has none, and the caller gives the empty result.
  virtual bool sfcr_class(uint32_t /*entry*/, ws*) { return false; }

  // The front end's access to classes and objects. The text form of the
  // class of symbol entry `entry` for its editor (internal characters, lines
  // separated by carriage returns) and the time stamp of its definition:
  // false when it has none.
  virtual bool get_class_text_form(uint32_t /*entry*/, std::string& /*text*/, uint32_t& /*time*/,
                                   uint32_t& /*date*/, ws*) {
    return false;
  }
  // The symbol entry of the class of the object reference `object`, 0 when
  // there is none.
  virtual uint32_t class_of_object(uint32_t /*object*/, ws*) { return 0; }
  // Gives the property `member` (internal characters) of the object
  // reference `object`, or of the class named `class_name`, the array
  // block `value`, which the call takes over on success: 0, 12 when it is
  // no such property, or another error code.
  virtual int assign_object_property(uint32_t /*object*/, const uint8_t* /*member*/, uint32_t /*member_length*/,
                                     uint32_t /*value*/, ws*) {
    return 24;
  }
  virtual int assign_class_property(const uint8_t* /*class_name*/, uint32_t /*class_length*/,
                                    const uint8_t* /*member*/, uint32_t /*member_length*/, uint32_t /*value*/, ws*) {
    return 24;
  }

  // Classes defined from text (⎕FX, the front end's fix). The class line in
  // `next_line` opens a class definition: the class's name token, or 0
  // when it is refused. Each further line of the text goes to
  // `class_definition_line` (0 accepted); the definition is then closed.
  virtual uint16_t open_class_definition(ws*) { return 0; }
  virtual int class_definition_line(const uint8_t* /*text*/, uint32_t /*length*/, ws*) { return 12; }
  virtual void close_class_definition(ws*) {}
  // A function fixed by the front end becomes a member of the class whose
  // symbol entry is at `class_offset` (from the table start): 0, or 24 when
  // the class has no definition, 4 when there is no room to grow it.
  virtual int fix_class_member(uint32_t /*class_offset*/, uint32_t /*value*/, uint8_t /*kind*/, ws*) { return 24; }
  // The class definition of symbol index `symbol`, 0 when it has none.
  virtual uint32_t class_def_from_symidx(uint16_t /*symbol*/, ws*) { return 0; }
  // Members by name (internal characters) of the class definition `def`.
  virtual bool class_has_member(uint32_t /*def*/, const uint8_t* /*member*/, uint32_t /*length*/, ws*) { return false; }
  virtual void delete_class_member(uint32_t /*def*/, const uint8_t* /*member*/, uint32_t /*length*/, ws*) {}
  // An erased class (symbol entry `entry`) is marked deleted.
  virtual void mark_class_as_deleted(uint32_t /*entry*/, ws*) {}
  // Gives the class definition `def` the parent `parent`: true when done.
  virtual bool reparent_class(uint32_t /*def*/, uint32_t /*parent*/, ws*) { return false; }
};

// Makes the object hooks of each new interpreter, once the layer that has
// classes sets it; until then the hooks above stand.
extern std::unique_ptr<object_hooks> (*make_object_hooks)();

class task_io;  // the front end that runs the interpreter (core/task_io.h)
struct host_channel;    // logical unit 1000 (core/host_links.h)
struct external_calls;  // ⎕NA's functions (core/host_links.h)
// Calls that the tokeniser makes into the system commands, function
// definition and class definition. Until those are built the defaults stand:
// a system command does nothing, a definition line or header is refused
// (NONCE ERROR, the definition flags cleared), a line-bracket command is
// consumed, and a class line is executed as it is. `lexcal` returns what
// `syscmd` and `consider_class_defn_line` return.
struct lex_cursor;
struct line_hooks {
  virtual ~line_hooks() = default;
  virtual int syscmd(const uint8_t* text, uint32_t length, ws* w);  // text starts at the ")"
  virtual void dfnent(ws* w);                 // the line in `next_line` is a definition line
  virtual void dfnhfx(ws* w);                 // the line in `next_line` is a header ended by [
  virtual int lbrksv(lex_cursor& lc, ws* w);  // [ at lc.pos: 5 go on at lc.pos, 6 return 0, 7 return 8, 8 syscmd
  virtual int consider_class_defn_line(ws* w);
};

// State a layer above the core keeps per interpreter (the component-file
// and native-file ties): each layer derives its own and casts it back.
struct layer_state {
  virtual ~layer_state() = default;
};

// What an interpreter keeps outside its image: the memory that holds the
// supervisor area and the block, and every real pointer.
struct ws_context {
  // Throws std::bad_alloc when the memory cannot be had and
  // std::length_error for a size above `max_ws_size`.
  explicit ws_context(uint32_t block_size);
  ~ws_context();
  ws_context(const ws_context&) = delete;
  ws_context& operator=(const ws_context&) = delete;

  ws* block() const { return block_; }
  uint8_t* supervisor() const { return reinterpret_cast<uint8_t*>(block_) - sup::size; }
  uint32_t size() const { return size_; }

  // Block offsets [from, to) are about to be handed out by the heap. Pages
  // above the highest offset handed out so far have never been touched; a
  // large fresh stretch of them is made present (in 2 MB pages where the
  // kernel has them) ahead of the loop that first writes it, instead of one
  // fault per page inside that loop.
  void fresh_heap_range(uint32_t from, uint32_t to) {
    if (to > heap_high_) map_fresh(from, to);
  }

  // A workspace rebuilt in new memory ()CLEAR with a size) keeps what lies
  // outside its image: the supervisor area, the session's line hooks, the
  // host links, the tied component and native files, and the loaded
  // auxiliary processors.
  void carry_from(ws_context& old);

  std::unique_ptr<object_hooks> objects;  // never null
  std::unique_ptr<line_hooks> lines;      // never null
  std::unique_ptr<host_channel> channel;     // never null: the host channel, logical unit 1000
  std::unique_ptr<external_calls> externals; // never null: the external-call layer
  std::string pending_text;               // a line waiting to be executed
  task_io* task = nullptr;                // the task that runs this interpreter, if any
  bool terminal_session = false;          // the session reads and writes a terminal: prompts of their own lines show
  int loop_depth = 0;                     // immediate-execution loops running on this block
  uint32_t collections = 0;               // heap collections so far (blocks may have moved)
  uint32_t definition_changes = 0;        // collections, token lines or classes freed, heaps forgotten, chains relinked
  std::unique_ptr<layer_state> definitions;      // the line tables of defined functions (eval/function_call.cpp)
  std::unique_ptr<layer_state> statements;       // statements made directly (eval/fast_statements.cpp), made on first use
  uint32_t object_number_holds = 0;       // routines keeping object numbers across allocations
  uint32_t counted_scope = 0;             // a method's object whose reference its caller counted for the frame
  bool start_ws_named = false;            // a start workspace was named; the first clear is silent
  uint8_t packaged_start = 0;             // `pks::` state of a packaged application's start
  std::unique_ptr<layer_state> component_files;  // made by the file layer on first use
  std::unique_ptr<layer_state> native_files;     // made by the file layer on first use
  std::unique_ptr<layer_state> databases;        // ⎕SQL's connections, made on first use
  std::unique_ptr<layer_state> processors;       // the auxiliary processors' table, made on first use
  std::unique_ptr<layer_state> freed_blocks;     // the heap's lists of freed blocks (core/heap.cpp), made on first use

  // The line being tokenised (the image keeps no pointer to it) and, after a
  // tokeniser error, the index of the character the caret goes under.
  const uint8_t* lex_text = nullptr;
  uint32_t lex_length = 0;
  uint32_t lex_error_pos = 0;
  bool lex_error = false;  // the error in the header was raised by the tokeniser
  // A line of a definition being fixed is with the tokeniser (a class's lines
  // are its own even inside ⍎; lines its initialisers execute are not).
  bool fixing_line = false;

 private:
  uint8_t* map_ = nullptr;     // the whole mapping, guard pages included
  size_t map_length_ = 0;
  uint8_t* memory_ = nullptr;  // context pointer, supervisor area, block
  ws* block_ = nullptr;
  uint32_t size_ = 0;
  uint32_t heap_high_ = 0;  // the highest block offset the heap has handed out
  uint32_t prepared_ = 0;   // below it, pages are present or asked for

  void map_fresh(uint32_t from, uint32_t to);
};

// `ws_context::packaged_start`: the first load of a packaged application
// takes the image carried in the application, and once that image runs the
// application ends when its program returns to immediate execution.
namespace pks {
constexpr uint8_t none = 0;
constexpr uint8_t pending = 1;  // the next load reads the packaged image
constexpr uint8_t running = 2;  // the packaged workspace was loaded
}  // namespace pks

// The context of a block (its pointer is kept just below its supervisor area).
constexpr size_t context_prefix = 20;
inline ws_context& context_of(ws* w) {
  ws_context* c;
  std::memcpy(&c, reinterpret_cast<uint8_t*>(w) - sup::size - context_prefix, sizeof c);
  return *c;
}

// Smallest block that can hold a cleared workspace with some room.
constexpr uint32_t min_ws_size = wsl::heap_start + 4096;

// Largest block: offsets are taken as signed words (a negative one reaches
// the supervisor area below the base), so every offset in the block, its
// end included, stays below 2^31.
constexpr uint32_t max_ws_size = 0x7ffffffc;

}  // namespace kova
