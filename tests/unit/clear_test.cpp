// Clearing a workspace block.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/clear.h"
#include "core/flt80.h"
#include "core/heap.h"
#include "core/integrity.h"

namespace kova {
namespace {

TEST(clear_ws, GivesTheClearWorkspace) {
  ws_context ctx(200 * 1024);
  ws* w = ctx.block();
  std::memset(w, 0x5a, ctx.size());  // whatever a previous workspace left
  wr32(w->at(sup::rel(sup::ws_size)), ctx.size());
  clear_ws(w);

  const uint8_t id[12] = {8, 99, 108, 101, 97, 114, 32, 119, 115, 32, 32, 32};  // "CLEAR WS" + 3 blanks
  EXPECT_EQ(std::memcmp(w->at(offsetof(ws, wsid)), id, 12), 0);
  EXPECT_EQ(w->ws_end, ctx.size());
  EXPECT_EQ(w->heap_top, 17692u);
  EXPECT_EQ(w->sp, w->ws_end - 4);
  EXPECT_EQ(w->si_frame, w->ws_end - 4);
  EXPECT_EQ(rd32(w->at(w->ws_end - 4)), 0u);
  EXPECT_EQ(w->qct.se, 16339);
  EXPECT_EQ(w->qct.hi, 0xe12e1342u);
  EXPECT_EQ(w->qct.lo, 0x4bb40e10u);
  EXPECT_EQ(flt80_to_double(w->qct), 1e-13);
  EXPECT_EQ(w->qrl, 16807u);
  EXPECT_EQ(w->attn_mode, 1);
  EXPECT_EQ(w->attn_count, 50);
  EXPECT_EQ(w->attn_reload, 50);
  EXPECT_EQ(w->sym_count, 1026);
  EXPECT_EQ(w->sym_hash_step, 38);
  EXPECT_EQ(w->state, st::immediate);
  EXPECT_EQ(w->jb_exec, static_cast<uint32_t>(36 - 10060));
  EXPECT_EQ(w->jb_line, static_cast<uint32_t>(108 - 10060));
  const int32_t below[8] = {2628, 2376, 2120, 1864, 1608, 1352, 1096, 840};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(w->work_bufs[i], static_cast<uint32_t>(-below[i])) << i;
  EXPECT_EQ(w->gc_limit, (w->sp - w->heap_top) / 100);
  EXPECT_EQ(w->garbage, 0u);
  EXPECT_EQ(w->low_free, 0u);
  EXPECT_EQ(w->dead_man, 0u);
  EXPECT_EQ(w->task_vars, 0u);
  EXPECT_EQ(rd32(w->at(wsl::first_owner)), 0u);
  for (uint32_t off = wsl::user_symtab; off < wsl::first_owner; ++off) ASSERT_EQ(*w->at(off), 0) << off;
  EXPECT_EQ(check_integrity(w), 0);
}

TEST(clear_ws, RefusesABlockTooSmallForAWorkspace) {
  ws_context ctx(min_ws_size - 4);
  EXPECT_THROW(clear_ws(ctx.block()), std::invalid_argument);
}

}  // namespace
}  // namespace kova
