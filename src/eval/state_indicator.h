// The state indicator: the frames that a defined-function call, an execute
// or evaluated input pushes on the value stack, and the local records below
// a function's frame that keep the outer values of the names it localises.
//
// A frame is 96 bytes; `si_frame` holds the offset of its link word (the
// frame base B + 92), which holds the previous frame's link-word offset (0
// ends the chain). The frame saves the caller's execution state; the records
// (12 bytes each) lie directly below B, the first at B - 12. The layouts are
// part of the saved workspace.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "core/workspace.h"

namespace kova {

// The frame (`sif::`) and the local records (`lcl::`) are declared in
// core/records.h.

// The frame-kind value of an execute or evaluated-input level.
constexpr uint8_t frame_kind_execute = 0x83;
// The `exec_kind` of an evaluated-input level.
constexpr uint8_t exec_kind_quad_input = 1;

// True when no frame is on the chain: `si_frame` then names the zero word at
// the stack's bottom.
inline bool si_empty(const ws* w) { return rd32(w->at(w->si_frame)) == 0; }
// The base of the current frame.
inline uint32_t frame_base(const ws* w) { return w->si_frame - sif::link; }

// One level of the state indicator as the walk below gives it: the frame
// base B, and the function and frame kind of the level the frame opened
// (those of the current registers for the newest frame, the saved ones of
// the frame above it for the others; the frame's own saved fields describe
// the level below it).
struct si_level {
  uint32_t base;
  uint16_t fn;
  uint8_t kind;
};

// The number of records directly below a level's frame: one (empty) for an
// execute or evaluated-input level, the count word + 1 for a function.
inline uint32_t level_records(const ws* w, const si_level& l) {
  if ((l.kind & 0x7f) == 3) return 1;
  return uint32_t{rd16(w->at(l.base + sif::count))} + 1;
}

// The walk of the state indicator, newest frame first: `f(level)` for each
// frame on the chain; `f` returns false to stop. The chain ends at the word
// whose content is 0 (at `ws_end` - 4 in a workspace, below no frame), which
// is not visited. Links run upwards, so a link that does not is taken as the
// end too (a damaged image cannot make the walk go round).
template <class F>
void si_walk(const ws* w, F&& f) {
  si_level l{0, w->cur_fn_index, w->frame_kind};
  for (uint32_t link = w->si_frame;;) {
    const uint32_t next = rd32(w->at(link));
    if (next == 0) return;
    l.base = link - sif::link;
    if (!f(l)) return;
    if (next <= link) return;
    l.fn = rd16(w->at(l.base + sif::cur_fn_index));
    l.kind = w->at(l.base)[sif::frame_kind];
    link = next;
  }
}

// The lowest record of the current level: where its value stack starts.
inline uint32_t level_bottom(const ws* w) {
  const uint32_t base = frame_base(w);
  if ((w->frame_kind & 0x7f) == 3) return base - lcl::size;
  return base - lcl::size * (uint32_t{rd16(w->at(base))} + 1);
}

// Pushes a frame below `sp` with `room` bytes and `record_bytes` more free
// between the heap and the stack (collecting garbage, else WS FULL), saving
// the caller's state in it; the count goes to B + 0. Returns B. `sp` is
// left as it was: the caller puts the records below B and sets it.
uint32_t build_si_entry(uint32_t room, uint32_t record_bytes, uint16_t count, ws* w);

// Pops the current frame, restoring the caller's state. Gives back B and
// the count word.
void quadus_frame(uint32_t& base, uint16_t& count, ws* w);

// Pushes the frame of an execute level (one empty record).
uint16_t quadsu(ws* w);

// One local record at `record` for the name `token`, with `state` (0, or
// 127 for a label); the frame base is `base`. `own_name` is the symbol
// token of the function being called (it becomes 0xFFFF once the function
// localises its own name, and `si_aux` then names the record). SYSTEM LIMIT
// when the name's use count is exhausted.
void local(uint16_t token, uint8_t state, uint32_t record, uint32_t base, uint16_t& own_name, ws* w);
// An empty record (all 12 bytes 0xFF).
void empty_record(uint32_t record, ws* w);
// Undoes one record of the frame at `base`. A local shared variable's
// share is retracted (not while )COPY clears the image it reads).
void unlcl(uint32_t record, uint32_t base, ws* w);

// Leaves the current level (the function's result goes where its call
// was); returns the kind of the level left: the function's symbol kind,
// or 3 for an execute or evaluated-input level. A result name that is a
// local shared variable gives the value its share holds, or no value.
int leave_level(ws* w);

// How the two above reach the shares, set by eval/shared_releases.cpp:
// retracting the share of a shared variable's record, and the value of the
// shared variable of a symbol entry as an unowned block at the heap top
// (0 for none). Without them a local share is only freed.
extern void (*local_share_retract)(uint32_t record, ws* w);
extern uint32_t (*local_share_value)(uint32_t entry, ws* w);

// The ⎕-input level.
void quadus(ws* w);

}  // namespace kova
