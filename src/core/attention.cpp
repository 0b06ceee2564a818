#include "core/attention.h"

#include "core/errors.h"
#include "core/modes.h"
#include "core/supervisor.h"
#include "core/task_io.h"

namespace kova {

namespace {
// The state bits an interrupt leaves standing.
constexpr uint16_t interrupt_keep_mask = static_cast<uint16_t>(~(st::poll_attention | st::not_interrupted));
}  // namespace

void resume_apl(int mode, ws*) { throw resume_signal{mode}; }

// --- Attention ------------------------------------------------------------------

void atntrp(ws* w) {
  task_io* t = task_of(w);
  uint16_t count = sup_rd16(w, sup::attn_requests);
  // Requests that came together since the last poll each count.
  if (const int requests = t ? t->check_event_attention() : 0) {
    if (sup_rd16(w, sup::attn_accept) == 0) return;
    w->state |= st::attention_seen;
    count = static_cast<uint16_t>(count + requests);
    sup_wr16(w, sup::attn_requests, count);
  } else if (count == 0) {
    return;
  }
  // A single request waits for the end of the line; a second one interrupts.
  if (count == 1 && (w->state & st::line_in_progress)) return;
  sup_wr16(w, sup::input_request, 0);
  sup_wr16(w, sup::attn_requests, 0);
  intptr_attn(w);
}

void check_attention(ws* w) {
  atntrp(w);
  w->attn_count = w->attn_reload;
}

void intptr_attn(ws* w) {
  w->attn_count = w->attn_reload;
  w->out_flags = 0;
  w->state &= interrupt_keep_mask;
  if (!(w->state & st::defining)) w->defn_flags = 0;
  // Idle or only tokenising: back to the prompt without a report.
  if (!(w->state & st::evaluating)) resume_apl(mode::leave, w);
  synatn(w->state, w);
}

void synatn(uint16_t, ws* w) {
  // (Evaluated input, which asks again when it is interrupted, comes with
  // the system variables.)
  interrupt_error(w);
}

}  // namespace kova
