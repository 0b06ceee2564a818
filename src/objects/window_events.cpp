// ⎕WE's wait and the handlers it runs (see the header).
#include "objects/window_events.h"

#include "core/attention.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/host_links.h"
#include "core/modes.h"
#include "core/supervisor.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "eval/eval_hooks.h"
#include "eval/evaluator.h"
#include "eval/execute.h"
#include "objects/external_objects.h"
#include "eval/function_call.h"
#include "eval/operator_framework.h"
#include "scalar/float_kernels.h"
#include "sysfn/host_results.h"

namespace kova {

namespace {

constexpr char unit[] = "aplsfnex";

// Requests: component 15 read 3 takes every queued event, read 7 the next
// one; component 21 write 1 names an object, read 5 tells whether it is
// still there.
constexpr int32_t take_all = 3;
constexpr int32_t next_event = 7;
constexpr int32_t name_object = 1;
constexpr int32_t object_there = 5;

// Wait modes.
constexpr int32_t until_gone = -2;
constexpr int32_t no_limit = -1;

constexpr uint32_t drain_room = 1600;  // free space an emptying of the queue needs

int32_t wait_mode(const ws* w, uint32_t K) { return static_cast<int32_t>(opc_get(w, K, opc::count)); }

// The connect time of ⎕AI, in milliseconds.
uint32_t clock_ms(ws* w) {
  uint32_t ai[7];
  sup_qai(ai, w);
  return ai[2];
}

// The wait ends: the frame goes and the result takes its place on top of
// ⎕WE's call, the event record left by the channel or an empty integer
// vector.
int end_wait(uint32_t K, bool record, uint32_t space, ws* w) {
  w->sp = K + opc::bytes;
  if (record) {
    adopt_host_result(space, w);
  } else {
    uint8_t* z = oprslt(0, 4, ty::integer, 0, w);
    wr32(z, 0);
  }
  return mode::call_result;
}

// The handler text the channel left at the heap top runs as ⍎ runs it: the
// frame's pointer entry, then a call of ⍎ on the text, so that its value
// comes back to continuation 52.
int run_handler(uint32_t K, uint32_t space, ws* w) {
  adopt_host_result(space, w);
  // The pointer goes below the text: the text's entry moves up one.
  uint32_t at;
  push_fake(at, w);
  const uint32_t below = at + stack_entry_size;
  const stack text = read_entry(w, below);
  write_entry(w, at, text);
  set_owner(w, text.value, at, owner::stack);
  write_entry(w, below, stack{tag::op_control, 0, K});
  uint32_t fn;
  push_fake(fn, w);
  write_entry(w, fn, stack{tag::primitive, 0, tok::of(prim::execute)});
  uint32_t left;
  push_fake(left, w);
  // The result step counts the call's token back.
  w->tok_index -= 1;
  return execute_call(w);
}

// Mode ¯2: whether the object named by ⎕WE's argument has gone.
bool object_gone(uint32_t K, ws* w) {
  const uint32_t name = find_ws_entry(K + opc::call_right, w);
  const int32_t code = channel_write(hostch::properties, name_object, until_gone, until_gone, w->at(name), w);
  if (code != 0) channel_error(code, w);
  if (free_space(w) <= 100) gcol(w);
  const uint32_t space = answer_space(w);
  if (channel_read(hostch::properties, object_there, until_gone, space, w) != 0) domner(w);
  const uint8_t* p = w->at(w->heap_top);
  if (!host_array_sound(p, space)) domner(w);
  // Gone: nothing, or the answer 0 (an integer or boolean scalar).
  if (sub_count(p) == 0) return true;
  return sub_rank4(p) == 0 && (sub_type(p) == ty::integer || sub_type(p) == ty::boolean) && rd32(sub_data(p)) == 0;
}

// The wait loop: from the start of the wait and again after every handler.
int sfwe_wait(uint32_t K, ws* w) {
  host_channel& channel = *context_of(w).channel;
  channel.current_event = -1;
  gcol(w);
  const int32_t mode = wait_mode(w, K);
  if (mode > 0) opc_set(w, K, opc::done, clock_ms(w) + static_cast<uint32_t>(mode));
  for (;;) {
    atntrp(w);
    // An attention left pending (it waits for the end of the line) ends the wait.
    if (sup_rd16(w, sup::attn_requests) != 0) return end_wait(K, false, 0, w);
    const uint32_t space = answer_space(w);
    // The libraries of external objects are asked first; an event of one
    // comes as the text of its handler.
    if (external_get_next_event(w->at(w->heap_top), space, w) == 0) {
      const uint8_t* e = w->at(w->heap_top);
      if (!host_array_sound(e, space, false) || sub_type(e) != ty::character || sub_rank4(e) > 4) domner(w);
      return run_handler(K, space, w);
    }
    if (channel_read(hostch::events, next_event, mode, space, w) != 0) domner(w);
    const uint8_t* p = w->at(w->heap_top);
    if (!host_array_sound(p, space)) domner(w);
    const uint8_t type = sub_type(p);
    const bool vector = sub_rank4(p) == 4;
    if (type == ty::character && vector) {
      channel.current_event = 1;
      return run_handler(K, space, w);
    }
    if (mode == until_gone) {
      // Records are not returned in this mode.
      if (object_gone(K, w)) return end_wait(K, false, 0, w);
      continue;
    }
    if (type != ty::integer || !vector) noncer(w);
    if (sub_count(p) != 0) return end_wait(K, true, space, w);
    if (mode == 0) return end_wait(K, false, 0, w);
    if (mode > 0 && static_cast<int32_t>(clock_ms(w) - opc_get(w, K, opc::done)) >= 0)
      return end_wait(K, false, 0, w);
  }
}

// The number of a numeric array of one element.
double only_number(uint32_t b, ws* w) {
  const uint8_t* d = w->at(arr_data(w, b));
  switch (arr_type(w, b)) {
    case ty::boolean: return (rd32(d) >> 31) & 1;
    case ty::integer: return rdi32(d);
    case ty::floating: return rdf64(d);
    case ty::progression: return rdi32(d);
    default: domner(w);
  }
}

bool numeric(uint8_t type) {
  return type == ty::boolean || type == ty::integer || type == ty::floating || type == ty::progression;
}

}  // namespace

void sfwe_monadic(uint32_t right, ws* w) {
  const uint8_t type = arr_type(w, right);
  int32_t mode = until_gone;
  if (type == ty::character) {
    // The name is read again after every handler, which may reassign it.
    xfarg(w->sp + 2 * stack_entry_size, w);
  } else if (type == ty::object_ref) {
    // An object reference names a window object only through the object
    // layer, which has none yet.
    domner(w);
  } else {
    if (!numeric(type)) domner(w);
    if (arr_count(w, right) != 1) ranker(w);
    const double seconds = only_number(right, w);
    if (seconds < 0) {
      mode = no_limit;
    } else {
      // Rounded down as ⌊ rounds, within the comparison tolerance.
      const double ms = minffm(seconds * 1000, w);
      if (!(ms <= 2147483647.0)) domner(w);
      mode = static_cast<int32_t>(ms);
    }
  }
  const uint32_t K = stack_opctl(opk::window_wait, static_cast<uint32_t>(mode), w);
  sfwe_wait(K, w);
}

void sfwe_dyadic(uint32_t left, uint32_t right, ws* w) {
  if (!numeric(arr_type(w, left))) domner(w);
  if (arr_count(w, left) != 1) lener(w);
  if (only_number(left, w) != 0) {
    gcol(w);
    if (free_space(w) < drain_room + 100) xwsfll(w);
    if (channel_read(hostch::events, take_all, 0, answer_space(w), w) != 0) domner(w);
    // The libraries' own pending events go too.
    while (external_get_next_event(w->at(w->heap_top), answer_space(w), w) == 0) {
    }
    right = find_ws_entry(w->sp + 2 * stack_entry_size, w);
  }
  sfwe_monadic(right, w);
}

uint32_t sfwe_return(ws* w) {
  const uint32_t K = read_entry(w, w->sp + stack_entry_size).value;
  if (K != w->sp + 2 * stack_entry_size) sup_syser(unit, 5201, w);
  const stack v = read_entry(w, w->sp);
  if (v.tag < 0 && v.value != 0) mgarb(v.value, w);
  w->sp = K;
  return static_cast<uint32_t>(sfwe_wait(K, w));
}

// ⎕WE joins the dispatch.
void install_window_events_hooks() {
  sf_host_links.quadwe_monadic = sfwe_monadic;
  sf_host_links.quadwe_dyadic = sfwe_dyadic;
}

}  // namespace kova
