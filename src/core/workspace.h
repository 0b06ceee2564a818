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

namespace kova {

// ---------------------------------------------------------------------------
// Unaligned access. Image fields are read and written through these; never
// through a cast pointer to a wider type.

inline uint16_t rd16(const void* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
inline uint32_t rd32(const void* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
inline int32_t rdi32(const void* p) { int32_t v; std::memcpy(&v, p, 4); return v; }
inline double rdf64(const void* p) { double v; std::memcpy(&v, p, 8); return v; }
inline void wr16(void* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void wr32(void* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void wri32(void* p, int32_t v) { std::memcpy(p, &v, 4); }
inline void wrf64(void* p, double v) { std::memcpy(p, &v, 8); }

// ---------------------------------------------------------------------------
// The 80-bit extended value as it is stored: sign-and-exponent word, then the
// 64-bit significand (explicit integer bit) as two words, high word first.
struct [[gnu::packed]] flt80 {
  uint16_t se;   // sign bit 15, exponent bits 0-14 (bias 16383)
  uint32_t hi;   // significand bits 63-32
  uint32_t lo;   // significand bits 31-0
};
static_assert(sizeof(flt80) == 10);

// A 6-byte value-stack entry.
struct [[gnu::packed]] stack {
  int8_t tag;     // bit 7: owns a heap block; bits 0-6: syntax class
  uint8_t flags;
  uint32_t value; // block offset, or a symbol token / token code in its low bytes
};
static_assert(sizeof(stack) == 6);

// One of the three 44-byte argument cursors (left, right, result). It walks
// one array element by element; `slot` names the word that holds the array's
// offset, so that the array may move under garbage collection.
struct [[gnu::packed]] argctl {
  uint8_t type;         // 0  type code of the array walked; 0 in `left` marks a monadic call
  uint8_t shape_flags;  // 1  `cf::` bits
  flt80 value;          // 2  working value: extended number, a character in byte 2, or a u32 at 2
  uint32_t slot;        // 12 offset of the word that holds the array's offset
  uint32_t nest_slot;   // 16 result only: a result block in the nested-build area
  uint32_t next;        // 20 offset of the next element from the block start
  uint32_t first_off;   // 24 offset of the first element
  uint32_t count;       // 28 elements
  uint32_t stride;      // 32 bytes per step (0 for an extended single element)
  uint32_t bits_word;   // 36 boolean bit word; nested: offset past the item table; result: accumulator
  uint16_t bits_left;   // 40 bits left in `bits_word`
  uint8_t r42[2];       // 42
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
  uint16_t ws_version;        // 0
  uint8_t r2[4];              // 2
  uint8_t wsid[9];            // 6   length byte + up to 8 characters
  uint8_t r15[41];            // 15
  uint16_t out_col;           // 56  (56-85 also the tokeniser's name buffer)
  uint8_t out_line[198];      // 58  character of column c at 58 + c
  uint32_t wsid_aux;          // 256
  uint32_t jb_exec;           // 260 execution recovery point (offset into the supervisor area)
  uint32_t jb_line;           // 264 line recovery point (offset into the supervisor area)
  uint16_t et_major;          // 268 ⎕ET
  uint16_t et_minor;          // 270
  uint32_t rslt_count;        // 272
  uint32_t err_event;         // 276
  uint32_t call_flags;        // 280
  uint16_t depth_budget;      // 284
  uint16_t err_token_pos;     // 286
  uint8_t r288[8];            // 288
  uint8_t cmd_flags;          // 296
  uint8_t input_kind;         // 297
  uint8_t stmt_kind;          // 298
  uint8_t r299;               // 299
  int32_t app_ws_size;        // 300 bytes a packaged copy of the workspace starts with (0: the setting)
  uint32_t r304;              // 304
  uint32_t ws_end;            // 308 byte size of the whole block
  uint32_t save_time;         // 312
  uint32_t save_date;         // 316
  uint32_t edit_state;        // 320
  uint32_t si_frame;          // 324
  uint32_t si_aux;            // 328
  uint16_t cur_fn_index;      // 332
  uint16_t state;             // 334
  uint32_t cur_line;          // 336
  uint8_t exec_kind;          // 340
  uint8_t hdr_byte;           // 341
  stack result;               // 342 the result slot
  uint32_t sp;                // 348 value-stack pointer
  int32_t line_no;            // 352
  uint32_t tok_index;         // 356
  uint32_t tok_ptr;           // 360
  uint8_t frame_kind;         // 364
  uint8_t r365[3];            // 365
  uint32_t trap_word;         // 368 (high byte, 371, is trap_flags)
  uint32_t next_line;         // 372
  uint16_t cur_class;         // 376
  flt80 qct;                  // 378 ⎕CT
  uint16_t err_code;          // 388
  uint16_t err_line;          // 390
  uint16_t out_indent;        // 392
  uint16_t caret_col;         // 394
  uint32_t msg_lines;         // 396
  uint16_t caret_line;        // 400
  uint8_t out_flags;          // 402
  uint8_t err_flags;          // 403
  uint32_t qrl;               // 404 ⎕RL
  uint32_t heap_top;          // 408
  uint32_t low_free;          // 412
  uint32_t garbage;           // 416
  uint8_t check_ws;           // 420
  uint8_t copy_flags;         // 421
  uint16_t defn_flags;        // 422
  uint32_t defn_aux1;         // 424
  uint32_t defn_aux2;         // 428
  uint32_t defn_hdr;          // 432
  uint16_t defn_aux3;         // 436
  uint16_t attn_mode;         // 438
  uint32_t stack_mark;        // 440
  uint32_t lex_aux;           // 444
  uint16_t attn_count;        // 448
  uint16_t attn_reload;       // 450
  uint32_t dead_man;          // 452
  uint32_t nest_low;          // 456
  uint32_t nest_high;         // 460
  uint32_t left_base;         // 464
  uint32_t right_base;        // 468
  uint8_t eval_flags;         // 472
  uint8_t exec_flags;         // 473
  uint16_t tfmt;              // 474
  uint16_t quadin_state;      // 476
  uint8_t fix_mode;           // 478 fixing from text: 0 ⎕FX, 1 the front end, 2 the transfer form
  uint8_t fix_saved_kind;     // 479 kind the name had before the fix (15: none)
  int32_t fix_lock;           // 480 lock request of ⎕FX (0 or 1)
  uint32_t fix_member_class;  // 484 symbol offset of the class the fixed function joins, or 0
  uint32_t fix_saved_value;   // 488 value the name had before the fix (its block is owned by this word)
  uint32_t fix_entry;         // 492 the slot whose value word receives the definition
  uint16_t fix_class;         // 496 name token of a class whose definition a class line opened
  uint8_t fix_flags;          // 498 `fxf::` bits
  uint8_t r499[9];            // 499
  uint32_t scratch_ptr;       // 508
  argctl left;                // 512
  argctl right;               // 556
  argctl rslt;                // 600
  uint8_t r644[2];            // 644
  uint8_t local_data[12];     // 646
  uint8_t r658[2];            // 658
  uint8_t op_state[20];       // 660
  uint8_t prev_wsid[9];       // 680
  uint8_t r689[247];          // 689
  uint32_t prim_code;         // 936
  uint32_t pending_len;       // 940
  uint32_t pending_text;      // 944
  uint32_t work_bufs[8];      // 948
  uint32_t gc_limit;          // 980
  uint32_t obj_pool;          // 984
  uint32_t this_class;        // 988
  uint32_t this_aux;          // 992
  uint32_t obj_words[2];      // 996
  uint32_t class_prompt;      // 1004
  uint32_t task_vars;         // 1008
  uint16_t sym_count;         // 1012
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
KOVA_AT(ws_version, 0);    KOVA_AT(wsid, 6);          KOVA_AT(out_col, 56);
KOVA_AT(out_line, 58);     KOVA_AT(wsid_aux, 256);    KOVA_AT(jb_exec, 260);
KOVA_AT(jb_line, 264);     KOVA_AT(et_major, 268);    KOVA_AT(et_minor, 270);
KOVA_AT(rslt_count, 272);  KOVA_AT(err_event, 276);   KOVA_AT(call_flags, 280);
KOVA_AT(depth_budget, 284); KOVA_AT(err_token_pos, 286); KOVA_AT(cmd_flags, 296);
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

// State bits of `ws::state`.
namespace st {
constexpr uint16_t not_interrupted = 0x0001;
constexpr uint16_t full_precision = 0x0001;  // the same bit: numbers display with 15 digits
constexpr uint16_t evaluating = 0x0002;
constexpr uint16_t defining = 0x0004;
constexpr uint16_t errors_pass_out = 0x0008;
constexpr uint16_t writing_error = 0x0010;
constexpr uint16_t line_in_progress = 0x0020;
constexpr uint16_t immediate = 0x0040;
constexpr uint16_t attention_seen = 0x0080;
constexpr uint16_t fixing = 0x0400;
constexpr uint16_t poll_attention = 0x0800;
constexpr uint16_t executing = 0x1000;
constexpr uint16_t reading_quote_quad = 0x2000;
constexpr uint16_t quad_input = 0x4000;
}  // namespace st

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
  uint32_t object_number_holds = 0;       // routines keeping object numbers across allocations
  bool start_ws_named = false;            // a start workspace was named; the first clear is silent
  uint8_t packaged_start = 0;             // `pks::` state of a packaged application's start
  std::unique_ptr<layer_state> component_files;  // made by the file layer on first use
  std::unique_ptr<layer_state> native_files;     // made by the file layer on first use
  std::unique_ptr<layer_state> databases;        // ⎕SQL's connections, made on first use
  std::unique_ptr<layer_state> processors;       // the auxiliary processors' table, made on first use

  // The line being tokenised (the image keeps no pointer to it) and, after a
  // tokeniser error, the index of the character the caret goes under.
  const uint8_t* lex_text = nullptr;
  uint32_t lex_length = 0;
  uint32_t lex_error_pos = 0;
  bool lex_error = false;  // the error in the header was raised by the tokeniser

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
