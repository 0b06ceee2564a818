// Clearing a workspace block.
#include "core/clear.h"

#include <cstring>
#include <stdexcept>

#include "core/heap.h"
#include "core/host_links.h"
#include "core/symbol_table.h"

namespace kova {

namespace {
constexpr uint8_t blank = 32;
constexpr uint16_t attn_mode_on = 1;
}  // namespace

void (*image_replaced_hook)(ws*) = nullptr;

void image_replaced(ws* w) {
  if (image_replaced_hook) image_replaced_hook(w);
  if (auto& x = context_of(w).externals) x->workspace_replaced();
}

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
  image_replaced(w);
}

}  // namespace kova
