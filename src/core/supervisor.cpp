// Supervisor entry points for session input and output.
#include "core/supervisor.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

#include "core/attention.h"
#include "host/charset_codes.h"
#include "core/task_io.h"
#include "core/task_services.h"

namespace kova {

namespace {

// An input request stays set until the next line read clears it in begin_input; while it is set,
// sup_snd1c drops carriage returns.
constexpr uint16_t request_none = 0;
constexpr uint16_t request_cursor = 1;
constexpr uint16_t request_prompt = 2;
constexpr uint32_t qai_constant = 700;

// Adds the time since the input wait began to the keying time.
void add_keying_time(ws* w) {
  // Unsigned subtraction gives the right wait even when the 32-bit clock wraps in between: from
  // 4294967290 to 10 counts as 16 ms.
  const uint32_t waited = sup_clock_ms() - sup_rd32(w, sup::wait_clock);
  sup_wr32(w, sup::keying_time, sup_rd32(w, sup::keying_time) + waited);
}

// The common start of every input wait: the attention-seen bit cleared, the
// clock noted, a cursor request carried out and the request cleared.
void begin_input(ws* w, task_io* t) {
  w->state &= static_cast<uint16_t>(~st::attention_seen);
  sup_wr32(w, sup::wait_clock, sup_clock_ms());
  if (sup_rd16(w, sup::input_request) == request_cursor && t)
    t->cursor_x(static_cast<int>(sup_rd32(w, sup::cursor_pos)));
  sup_wr16(w, sup::input_request, request_none);
}

// Without a task the length is -1, the same sign of "no line" that both callers test for. The time
// is added to the keying time either way.
void read_line(const uint8_t** text, int32_t* length, ws* w) {
  task_io* t = task_of(w);
  begin_input(w, t);
  if (t) {
    t->linein(text, length);
  } else {
    *text = nullptr;
    *length = -1;
  }
  add_keying_time(w);
}

}  // namespace

uint32_t sup_clock_ms() {
  using namespace std::chrono;
  // The cast keeps the low 32 bits, so the value wraps after about 49.7 days. Only differences
  // between two readings mean anything.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// --- Input -------------------------------------------------------------------

int sup_lnin(const uint8_t** text, int32_t* length, ws* w) {
  read_line(text, length, w);
  return *length < 0 ? 0 : 4;
}

int sup_qtqdi(int32_t* n, uint8_t* buffer, ws* w) {
  const int32_t m = *n;
  const uint8_t* prompt = nullptr;
  size_t p = 0;
  if (task_io* t = task_of(w)) t->get_cur_line(&prompt, &p);
  // This must come before the next line: a negative size cast to size_t is huge and would not
  // limit the copy.
  if (m <= 0) p = 0;
  if (p > static_cast<size_t>(m)) p = static_cast<size_t>(m);
  // The prompt is kept: reading the line may reuse the task's buffer.
  if (p) std::memcpy(buffer, prompt, p);

  const uint8_t* in = nullptr;
  int32_t len = 0;
  read_line(&in, &len, w);
  if (len < 0) return 0;

  // The field holds a signed value in 16 bits; the cast restores the sign, and a negative one
  // skips the replacement below.
  const int16_t pr = static_cast<int16_t>(sup_rd16(w, sup::quad_pr));
  int32_t r = 0;
  int32_t i = 0;
  if (pr >= 0 && p > 0 && len > 0 && m > 0) {
    // The prompt's characters, where the line still shows them, become ⎕PR.
    const uint8_t prompt_char = static_cast<uint8_t>(pr);
    // r and i stay equal here, so each prompt byte is compared before it is overwritten. With the
    // prompt "N: ", the line "N: 42" and a ⎕PR of "*", the buffer becomes "***42" and the length
    // 5. The first differing character ends the replacement.
    while (i < len && static_cast<size_t>(i) < p && r < m && in[i] == buffer[i]) {
      buffer[r++] = prompt_char;
      ++i;
    }
  }
  if (!(pr >= 0 && (len == 0 || m <= 0))) {
    while (i < len && r < m) buffer[r++] = in[i++];
  }
  *n = r;
  return 4;
}

// Unlike a line read, this leaves the attention bit and a pending input request as they are.
// Without a task it answers 3.
int sup_cget(ws* w) {
  sup_wr32(w, sup::wait_clock, sup_clock_ms());
  task_io* t = task_of(w);
  const int c = t ? t->cget() : 3;
  add_keying_time(w);
  return c;
}

void sup_promt(ws* w) { sup_wr16(w, sup::input_request, request_prompt); }

void sup_edit(uint32_t position, ws* w) {
  sup_wr16(w, sup::input_request, request_cursor);
  sup_wr32(w, sup::cursor_pos, position);
}

// --- Output ------------------------------------------------------------------

void sup_snd1c(uint8_t c, ws* w) {
  atntrp(w);
  if (c == 0) return;
  // After a prompt or cursor request the input is to follow on the same line, so the carriage
  // return is swallowed.
  if (c == ch::carriage_return && sup_rd16(w, sup::input_request) != request_none) return;
  if (capture_output(c, w)) return;
  if (task_io* t = task_of(w)) t->csend(c);
}

void sup_lnout(uint32_t length, const uint8_t* text, ws* w) {
  // Attention is polled once for the whole text, not for each character as in sup_snd1c.
  atntrp(w);
  if (capturing(w)) {
    for (uint32_t i = 0; i < length; ++i) capture_output(text[i], w);
    return;
  }
  if (task_io* t = task_of(w)) t->msgout(text, length);
}

void sup_lsend(const uint8_t* start, const uint8_t* end, ws* w) {
  // A reversed range becomes an empty line; the negative difference would otherwise turn into a
  // huge size_t.
  if (end < start) end = start;
  if (task_io* t = task_of(w)) t->ascii_line_send(start, static_cast<size_t>(end - start));
}

uint8_t sup_logch(uint8_t c, ws* w) {
  if (c >= 16)
    ++w->out_indent;
  else if (c == ch::carriage_return)
    w->out_indent = 0;
  return c;
}

// --- Attention, ⎕AI and settings -----------------------------------------------

int sup_attn(int16_t on, ws* w) {
  sup_wr16(w, sup::attn_accept, static_cast<uint16_t>(on));
  // Turning attention off also drops the requests already counted, so an old one does not linger
  // until it is turned on again.
  if (on == 0) {
    sup_wr16(w, sup::attn_requests, 0);
    w->state &= static_cast<uint16_t>(~st::attention_seen);
  }
  task_io* t = task_of(w);
  return t ? t->set_attention(on & 127) : 0;
}

uint32_t sup_qai(uint32_t out[7], ws* w) {
  const uint32_t cpu = get_cpu_time();
  const uint32_t connect = sup_clock_ms() - sup_rd32(w, sup::start_clock);
  out[0] = sup_rd32(w, sup::user_number);
  out[1] = cpu;
  out[2] = connect;
  out[3] = sup_rd32(w, sup::keying_time);
  out[4] = qai_constant;
  // Words 5 and 6 repeat words 1 and 2 from the same readings, so the pairs agree.
  out[5] = cpu;
  out[6] = connect;
  return cpu;
}

void sup_qpw(uint16_t width, ws* w) { sup_wr16(w, sup::print_width, width); }
void sup_qpr(int16_t c, ws* w) { sup_wr16(w, sup::quad_pr, static_cast<uint16_t>(c)); }
uint8_t* sup_tabs(ws* w) { return sup_field(w, sup::tab_stops); }

}  // namespace kova
