// The state indicator: frames, local records, leaving a level.
#include "eval/state_indicator.h"

#include <cstring>

#include "core/defined_function.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/supervisor.h"
#include "core/symbol_table.h"
#include "core/system_variable_store.h"
#include "core/value_stack.h"
#include "eval/system_variable_locals.h"
#include "core/object_pool.h"

namespace kova {

namespace {

// Pushes and pops the levels of the state indicator and swaps the values of localised names in and
// out. build_si_entry moves the caller's registers into a frame and quadus_frame moves them back;
// local saves a symbol entry in a record and unlcl restores it. leave_level ties these together:
// it pops the frame, takes the result out of its local name, and then undoes the records. Whenever
// a block's offset moves between a register, a frame, a record and a symbol entry, its owner is
// set to the new place, and a block must have one such holder at a time.
constexpr uint8_t kind_localised_var = 0x83;
constexpr uint8_t kind_localised_none = 0x8F;
constexpr uint8_t level_execute = 3;

inline uint8_t low7(uint8_t k) { return k & 0x7f; }

// Functions and operators form two separate ranges of kinds; their values are chains of lines,
// which have to be freed with free_chain, not with a single mgarb.
bool is_function_kind(uint8_t k) {
  k = low7(k);
  return k <= sym::dyadic_fn || (k >= sym::monadic_op_monadic && k <= sym::dyadic_op_dyadic);
}

// Frees a function's value: its header line and the chain of its lines.
void free_chain(uint32_t b, ws* w) {
  while (b != 0) {
    // The link is read first, since the block may not be read once it is freed.
    const uint32_t next = rd32(w->at(b + dfn::f_next));
    mgarb(b, w);
    b = next;
  }
}

}  // namespace

uint32_t build_si_entry(uint32_t room, uint32_t record_bytes, uint16_t count, ws* w) {
  for (;;) {
    const int64_t gap = int64_t{w->sp} - int64_t{w->heap_top};
    // Both tests are strict: with room 100 and 104 record bytes, a gap of 204 is refused and 205
    // is enough.
    if (gap > int64_t{room} && int64_t{record_bytes} < gap - int64_t{room}) break;
    if (w->garbage == 0) xwsfll(w);
    force_gcol(w);
    if (int64_t{w->sp} - int64_t{w->heap_top} == gap) xwsfll(w);  // nothing came free
  }
  // With sp at 10000 the link word is at 9996 and the base at 9904, so the first record goes to
  // 9892.
  const uint32_t link = w->sp - 4;
  const uint32_t base = link - sif::link;
  wr32(w->at(link), w->si_frame);
  w->si_frame = link;
  uint32_t tok_ptr = w->tok_ptr;
  // The pending trace travels as a spare bit of the saved token pointer; quadus_frame splits the
  // two again.
  if (w->out_flags & outb::trace_pending) {
    w->out_flags &= static_cast<uint8_t>(~outb::trace_pending);
    tok_ptr |= sif::tok_ptr_trace;
  }
  uint8_t* b = w->at(base);
  if (w->cur_line != 0) set_owner(w, w->cur_line, base + sif::cur_line, owner::word);
  if (w->result.tag < 0 && w->result.value != 0) set_owner(w, w->result.value, base + sif::result, owner::stack);

  // 0xFFFF in et_major marks a frame that holds no error state. Real values are masked to 15 bits
  // below, so they cannot be taken for the mark.
  wr32(b + sif::et_major, 0xFFFFFFFFu);
  if ((w->eval_flags & evb::ec_pending) || (!(w->eval_flags & evb::errors_kept) && (w->state & st::immediate))) {
    wr32(b + sif::dead_man, w->dead_man);
    if (w->dead_man != 0) set_owner(w, w->dead_man, base + sif::dead_man, owner::word);
    wr16(b + sif::et_major, w->et_major & 0x7FFF);
    wr16(b + sif::et_minor, w->et_minor & 0x7FFF);
    w->et_major = 0;
    w->et_minor = 0;
    w->dead_man = 0;
  }
  if (!(w->eval_flags & evb::ec_pending)) w->eval_flags &= static_cast<uint8_t>(~evb::errors_kept);

  // The frame holds the caller's current object, with its reference; the
  // method scope object becomes current with one of its own, or with the
  // one its caller counted for it.
  wr32(b + sif::this_class, w->this_class);
  ws_context& ctx = context_of(w);
  // A reference the caller already counted is used once: counted_scope is cleared so that a later
  // frame counts its own.
  if (w->this_aux != 0 && w->this_aux == ctx.counted_scope) ctx.counted_scope = 0;
  else inc_object_reference_count(w->this_aux, w);
  w->this_class = w->this_aux;
  w->this_aux = 0;
  wr32(b + sif::si_aux, w->si_aux);
  wr16(b + sif::cur_fn_index, w->cur_fn_index);
  wr16(b + sif::state, w->state);
  wr32(b + sif::cur_line, w->cur_line);
  std::memcpy(b + sif::result, &w->result, sizeof(stack));
  wr32(b + sif::sp, w->sp);
  wri32(b + sif::line_no, w->line_no);
  wr16(b + sif::err_token_pos, w->err_token_pos);
  wr16(b + sif::tok_index, static_cast<uint16_t>(w->tok_index));
  wr32(b + sif::tok_ptr, tok_ptr);
  b[sif::frame_kind] = w->frame_kind;
  b[sif::exec_kind] = w->exec_kind;
  wr32(b + sif::trap_word, w->trap_word);
  // The frame owns the line and the result now, so the registers are emptied; otherwise the new
  // level could free blocks the caller still needs.
  w->cur_line = 0;
  w->result = stack{};
  w->err_token_pos = 0;
  // This comes after the state was saved, so errors_pass_out holds for the new level only and
  // disappears when the frame is popped.
  if (w->trap_word != 0) {
    w->state |= st::errors_pass_out;
    w->trap_word = 0;
  }
  wr16(b + sif::count, count);
  return base;
}

// Restores the registers but leaves the records below B alone; leave_level undoes them. The ending
// level's cur_line is overwritten, not freed, so a line it still owns has to be freed before this
// call.
void quadus_frame(uint32_t& base, uint16_t& count, ws* w) {
  const uint32_t link = w->si_frame;
  base = link - sif::link;
  const uint8_t* b = w->at(base);
  count = rd16(b + sif::count);
  w->si_frame = rd32(b + sif::link);
  if (rd16(b + sif::et_major) != 0xFFFF) {
    w->et_major = rd16(b + sif::et_major);
    w->et_minor = rd16(b + sif::et_minor);
    mgarb(w->dead_man, w);
    w->dead_man = rd32(b + sif::dead_man);
    if (w->dead_man != 0) set_owner(w, w->dead_man, offsetof(ws, dead_man), owner::word);
  }
  w->si_aux = rd32(b + sif::si_aux);
  w->cur_fn_index = rd16(b + sif::cur_fn_index);
  const uint16_t now = w->state;
  // An attention seen during the ending level must not be lost, nor one already handled come back,
  // so that bit keeps its present value; defining stays on if it is on now.
  w->state = static_cast<uint16_t>((rd16(b + sif::state) & ~st::attention_seen) | (now & st::attention_seen) |
                                   (now & st::defining));
  w->cur_line = rd32(b + sif::cur_line);
  // The answer of evaluated input is in the result slot when its level
  // ends: it stays there, where the level that asked takes it.
  const bool answer = (w->frame_kind & 0x7f) == level_execute && w->exec_kind == exec_kind_quad_input;
  stack saved;
  std::memcpy(&saved, b + sif::result, sizeof(stack));
  if (!answer) w->result = saved;
  else if (saved.tag < 0 && saved.value != 0) mgarb(saved.value, w);
  w->sp = rd32(b + sif::sp);
  w->line_no = rdi32(b + sif::line_no);
  w->tok_index = rd16(b + sif::tok_index);
  w->err_token_pos = rd16(b + sif::err_token_pos);
  uint32_t tok_ptr = rd32(b + sif::tok_ptr);
  w->frame_kind = b[sif::frame_kind];
  w->trap_word = rd32(b + sif::trap_word);
  w->exec_kind = b[sif::exec_kind];
  // The current object's reference goes; the frame's passes back to it.
  dec_object_reference_count(w->this_class, w);
  w->this_class = rd32(b + sif::this_class);
  w->out_flags &= static_cast<uint8_t>(~outb::trace_pending);
  if (tok_ptr & sif::tok_ptr_trace) {
    tok_ptr &= ~sif::tok_ptr_trace;
    w->out_flags |= outb::trace_pending;
  }
  w->tok_ptr = tok_ptr;
  // The blocks go back from the frame to the registers, so their owners must stop naming the
  // frame, whose space will be reused.
  if (w->result.tag < 0 && w->result.value != 0) set_owner(w, w->result.value, wsl::result_slot, owner::stack);
  if (w->cur_line != 0) set_owner(w, w->cur_line, offsetof(ws, cur_line), owner::word);
}

void quadus(ws* w) {
  uint32_t base;
  uint16_t count;
  quadus_frame(base, count, w);
}

// The level keeps the current object: this_aux passes it to build_si_entry, which sees to the new
// level's own reference. The single record is empty, so leaving through quadus has no name to
// restore.
uint16_t quadsu(ws* w) {
  w->this_aux = w->this_class;
  const uint32_t base = build_si_entry(100, 104, 1, w);
  empty_record(base - lcl::size, w);
  w->sp = base - lcl::size;
  w->state = static_cast<uint16_t>((w->state | st::quad_input | st::immediate) & ~(st::executing | st::line_in_progress));
  w->exec_kind = 0;
  w->cur_fn_index = 0xFFFF;
  w->frame_kind = frame_kind_execute;
  return w->state;
}

// With all bits set, the state byte reads as inactive, so walks and unwinding pass the record by.
void empty_record(uint32_t record, ws* w) { std::memset(w->at(record), 0xFF, lcl::size); }

// The outer value and kind move into the record, and the entry becomes a localised name without
// value. System variables keep their entry's kind here and are handled by sysvar_localise.
void local(uint16_t token, uint8_t state, uint32_t record, uint32_t base, uint16_t& own_name, ws* w) {
  const uint32_t e = sym::entry_of_token(token);
  uint8_t* r = w->at(record);
  uint8_t* s = w->at(e);
  const uint32_t value = rd32(s + sym::f_value);
  const uint8_t kind = s[sym::f_kind];
  r[1] = 0;
  wr32(r + lcl::value, value);
  r[lcl::kind] = kind;
  if (kind == sym::system_variable) {
    wr16(r + lcl::token, token);
    r[lcl::state] = state;
    sysvar_localise(token, record, base, w);
    return;
  }
  // Only the outermost localisation takes a use. A name with 2 uses goes to 3 at the first call
  // and stays at 3 in a recursive one; unlcl gives the use back when it restores a kind that is
  // not localised.
  if (!(kind & sym::localised)) {
    const uint16_t uses = rd16(s + sym::f_uses);
    if (uses == sym::max_uses) {
      // The entry has not been changed yet, so emptying the record is enough to keep unwinding
      // from undoing a localisation that never took place.
      empty_record(record, w);
      limit_error(w);
    }
    wr16(s + sym::f_uses, static_cast<uint16_t>(uses + 1));
  }
  // The running function's value is now hidden in this record, so si_aux tells where to find it.
  // Setting own_name to 0xFFFF keeps a second record of the same name from replacing it.
  if (token == own_name) {
    own_name = 0xFFFF;
    w->si_aux = record;
  }
  s[sym::f_kind] = kind_localised_none;
  wr32(s + sym::f_value, 0);
  wr16(r + lcl::token, token);
  r[lcl::state] = state;
  if (low7(kind) != sym::no_value && value != 0) set_owner(w, value, record, owner::symbol);
}

void (*local_share_retract)(uint32_t record, ws* w) = nullptr;
uint32_t (*local_share_value)(uint32_t entry, ws* w) = nullptr;

// Frees the local value, then puts back what the record kept. The kind now in the entry decides
// how the local value is freed, the kind in the record how the outer one is treated.
void unlcl(uint32_t record, uint32_t base, ws* w) {
  uint8_t* r = w->at(record);
  const uint8_t state = r[lcl::state];
  if (state == lcl::control) {
    const uint32_t held = rd32(r + lcl::value);
    wr32(r + lcl::value, 0);
    if (held != 0) mgarb(held, w);
    return;
  }
  if (state & lcl::inactive) return;
  const uint16_t token = rd16(r + lcl::token);
  const uint32_t e = sym::entry_of_token(token);
  uint8_t* s = w->at(e);
  const uint32_t v = rd32(s + sym::f_value);
  const uint8_t k = low7(s[sym::f_kind]);
  const uint32_t saved = rd32(r + lcl::value);
  if (k == sym::system_variable) {
    sysvar_restore(record, base, w);
    return;
  }
  if (k != sym::no_value && v != 0) {
    // A local shared variable's share ends with it (not while )COPY clears
    // the state indicator of the image it reads: those shares belong to the
    // session that saved it).
    if (k == sym::shared_variable && !(w->state & st::copy_running) && local_share_retract) local_share_retract(v, w);
    // The share is retracted before this, because the block freed here holds its processor and
    // handle.
    if ((k >= sym::variable && k <= 10) || k == sym::class_kind) mgarb(v, w);
    else free_chain(v, w);
  }
  const uint8_t restored = r[lcl::kind];
  wr32(s + sym::f_value, saved);
  s[sym::f_kind] = restored;
  if (!(restored & sym::localised)) {
    const uint16_t uses = rd16(s + sym::f_uses);
    if (uses <= 1) {
      // The last use: nothing refers to the name any more.
      if (low7(restored) != sym::no_value && saved != 0) {
        // The entry is emptied first, so that it does not name the freed value when clnuse_entry
        // takes the last use.
        wr32(s + sym::f_value, 0);
        s[sym::f_kind] = sym::no_value;
        if (is_function_kind(restored)) free_chain(saved, w);
        else mgarb(saved, w);
      }
      clnuse_entry(e, w);
      return;
    }
    wr16(s + sym::f_uses, static_cast<uint16_t>(uses - 1));
  }
  if (low7(restored) != sym::no_value && saved != 0) set_owner(w, saved, e, owner::symbol);
}

// The kind is read first, because popping the frame replaces frame_kind with the caller's. The
// same holds for cur_fn_index, so the function's use is given back before the pop.
int leave_level(ws* w) {
  const uint8_t kind = low7(w->frame_kind);
  if (kind == level_execute) {
    quadus(w);
    return level_execute;
  }
  // The function's own entry gives back the use its call took (the entry
  // goes when the name was erased while the function ran).
  clnuse_entry(sym::entry_of_token(w->cur_fn_index), w);
  uint32_t base;
  uint16_t count;
  quadus_frame(base, count, w);
  // The result overwrites the third entry of the call, and moving sp there drops the two below it.
  const uint32_t slot = w->sp + 2 * stack_entry_size;
  w->sp = slot;
  // This entry without value stands when the function has no result name or its result name was
  // given nothing.
  stack result{tag::owned_array, 1, 0};
  const uint8_t* r = w->at(base - lcl::size);
  if (!(r[lcl::state] & lcl::inactive)) {
    const uint32_t e = sym::entry_of_token(rd16(r + lcl::token));
    uint8_t* s = w->at(e);
    if (s[sym::f_kind] == kind_localised_var) {
      const uint32_t v = rd32(s + sym::f_value);
      // The value is taken out of the entry before the records are undone; otherwise unlcl would
      // free it as a local value.
      s[sym::f_kind] = kind_localised_none;
      wr32(s + sym::f_value, 0);
      result = stack{tag::owned_array, 0, v};
      if (v != 0) set_owner(w, v, slot, owner::stack);
    } else if (s[sym::f_kind] == (sym::localised | sym::shared_variable) && !(w->state & st::copy_running) &&
               local_share_value) {
      // A shared result: the value the share holds now, or none.
      if (const uint32_t v = local_share_value(e, w)) {
        result = stack{tag::owned_array, 0, v};
        set_owner(w, v, slot, owner::stack);
      }
    }
  }
  write_entry(w, slot, result);
  // Runs from the lowest record up to the one at B - 12: with count 2 and B at 9904 it visits
  // 9868, 9880 and 9892. The records are still read although the frame is popped, so nothing may
  // be pushed over them before the loop ends.
  for (uint32_t rec = base - lcl::size * (uint32_t{count} + 1); rec < base; rec += lcl::size) {
    // Empty and inactive records have nothing to undo.
    const uint8_t state = *w->at(rec + lcl::state);
    // A control record passes even if its state has the inactive bit, since unlcl must free the
    // value it holds.
    if ((state & lcl::inactive) && state != lcl::control) continue;
    unlcl(rec, base, w);
  }
  return kind;
}

}  // namespace kova
