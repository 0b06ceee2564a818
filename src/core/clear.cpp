// Clearing a workspace block.
#include "core/clear.h"

#include <cstring>
#include <stdexcept>

#include "core/heap.h"
#include "core/immediate.h"
#include "core/supervisor.h"
#include "core/symbol_table.h"
#include "format/session_output.h"
#include "task/task_io.h"

namespace kova {

namespace {
constexpr uint8_t blank = 32;
constexpr uint16_t attn_mode_on = 1;
}  // namespace

void clear_ws(ws* w) {
  const uint32_t size = rd32(w->at(sup::rel(sup::ws_size))) & ~3u;
  if (size < min_ws_size || size > context_of(w).size())
    throw std::invalid_argument("workspace block too small to clear");

  // Header, symbol table and the owner word of the first heap block.
  std::memset(w, 0, wsl::heap_start);

  // Name: length byte, "CLEAR WS", three blanks.
  uint8_t* id = w->at(offsetof(ws, wsid));
  id[0] = sizeof clear_ws_name;
  std::memcpy(id + 1, clear_ws_name, sizeof clear_ws_name);
  std::memset(id + 1 + sizeof clear_ws_name, blank, 3);
  w->state = st::immediate;

  w->qrl = clear_qrl;
  w->qct = flt80{clear_qct_se, clear_qct_hi, clear_qct_lo};
  w->attn_mode = attn_mode_on;
  w->attn_count = clear_attn_count;
  w->attn_reload = clear_attn_count;

  w->sym_count = clear_sym_count;
  w->sym_hash_step = clear_sym_hash_step;
  init_system_symbols(w);

  w->jb_exec = sup::rel(sup::jb_exec);
  w->jb_line = sup::rel(sup::jb_line);

  // Empty value stack: its bottom word, zero, is the last word of the block.
  wr32(w->at(size - 4), 0);
  w->ws_end = size;
  w->sp = size - 4;
  w->si_frame = size - 4;
  w->heap_top = wsl::heap_start;

  set_uncollected_garbage_limit(w);
  w->task_vars = 0;
  setup_wstmp_rhos(w);
  context_of(w).pending_text.clear();
}

// --- Interpreter start and the clear of a running interpreter ---------------------

namespace {

constexpr uint16_t default_qpr = 32;
constexpr uint32_t sym_qpw = 3, sym_qpr = 8;

void set_sysvar_value(ws* w, uint32_t slot, uint16_t v) { wr16(w->at(wsl::symtab + 16 * slot + 4), v); }

// The time-format code from the three characters of the time_fmt setting.
uint16_t time_format_code(const char* s) {
  uint8_t c[3] = {'0', '0', '0'};
  for (int i = 0; i < 3 && s && s[i]; ++i) c[i] = static_cast<uint8_t>(s[i]);
  auto digit = [](uint8_t x) { return static_cast<uint8_t>(x >= '0' && x <= '9' ? x - '0' : 0); };
  uint8_t code[2];
  code[0] = static_cast<uint8_t>(digit(c[1]) + (c[2] == '1' ? 128 : 0));
  code[1] = digit(c[0]);
  return rd16(code);
}

}  // namespace

void apl(const start_settings& s, ws* w) {
  uint8_t* area = w->at(sup::rel(0));
  const uint32_t size = rd32(area + sup::ws_size);
  std::memset(area, 0, sup::size);
  wr32(area + sup::ws_size, size);
  wr32(area + sup::session_id, s.session_number);
  sup_wr16(w, sup::attn_requests, 0);
  context_of(w).start_ws_named = s.start_workspace && *s.start_workspace;
  sup_wr16(w, sup::quad_pr, default_qpr);
  sup_wr32(w, sup::start_clock, sup_clock_ms());
  const int pw = s.quad_pw >= 40 && s.quad_pw <= 390 ? s.quad_pw : 80;
  sup_wr16(w, sup::print_width, static_cast<uint16_t>(pw));
  sup_wr16(w, sup::time_format, time_format_code(s.time_fmt));
  wr32(area + sup::user_number, s.user_number);
  wr32(area + sup::terminal_type, s.terminal_type);
  w->obj_pool = 0;
  sup_clear(w);
}

void sup_clear(ws* w) {
  task_io* t = task_of(w);
  if (t) t->tidy_on_clear();
  sup_wr16(w, sup::attn_accept, 0);
  sup_wr16(w, sup::attn_requests, 0);
  w->state &= static_cast<uint16_t>(~st::attention_seen);
  if (t) t->set_attention(0);

  clear_ws(w);
  sup_wr16(w, sup::attn_requests, 0);
  set_sysvar_value(w, sym_qpw, sup_rd16(w, sup::print_width));
  w->tfmt = sup_rd16(w, sup::time_format);
  set_sysvar_value(w, sym_qpr, sup_rd16(w, sup::quad_pr));

  ws_context& ctx = context_of(w);
  if (ctx.start_ws_named) {
    ctx.start_ws_named = false;
    sup_wr16(w, sup::attn_accept, 1);
    if (t) t->set_attention(1);
    inten_runtime(w);
  }
  for (uint8_t c : clear_ws_name) cdisp(c, w);
  if (t) t->new_wsid();
  sup_wr16(w, sup::attn_accept, 1);
  if (t) t->set_attention(1);
  intptr(w);
}

}  // namespace kova
