// Clearing a workspace block.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Pages of [from, to) of the block that are in memory.
size_t resident_pages(ws* w, uint32_t from, uint32_t to) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t lo = (reinterpret_cast<uintptr_t>(w->at(from)) + page - 1) & ~(page - 1);
  const uintptr_t hi = reinterpret_cast<uintptr_t>(w->at(to)) & ~(page - 1);
  if (hi <= lo) return 0;
  std::vector<unsigned char> in((hi - lo) / page);
  if (::mincore(reinterpret_cast<void*>(lo), hi - lo, in.data()) != 0) return SIZE_MAX;
  size_t n = 0;
  for (unsigned char c : in) n += c & 1;
  return n;
}

// The clear, allocation, freeing, collection and the integrity check work
// at the two ends of the block only: the free gap between them is never
// brought into memory, so a large workspace costs no more than a small one.
TEST(clear_ws, LeavesTheFreeGapUntouched) {
  ws_context ctx(1u << 30);
  ws* w = ctx.block();
  clear_ws(w);
  uint32_t freed[4];
  for (uint32_t i = 0; i < 8; ++i) {
    const uint32_t b = getspc(4000, w);
    if (i % 2 == 0) {
      freed[i / 2] = b;
    } else {  // live, held by a spare header word
      const uint32_t slot = offsetof(ws, r689) + 3 + 2 * i;
      wr32(w->at(slot), b);
      set_owner(w, b, slot, owner::word);
    }
  }
  for (uint32_t b : freed) mgarb(b, w);  // below live blocks: garbage
  const uint32_t reached = w->heap_top;
  force_gcol(w);
  EXPECT_LT(w->heap_top, reached);
  EXPECT_EQ(check_integrity(w), integrity::sound);
  EXPECT_EQ(resident_pages(w, reached, w->sp - 4096), 0u);
}

TEST(ws_context, TakesEverySizeTheOffsetsReach) {
  ws_context ctx(max_ws_size);
  ws* w = ctx.block();
  EXPECT_EQ(ctx.size(), max_ws_size);
  clear_ws(w);
  EXPECT_EQ(w->sp, max_ws_size - 4);
  wr32(w->at(w->sp - 4), 0x12345678);  // the top of the block is addressable
  EXPECT_EQ(rd32(w->at(max_ws_size - 8)), 0x12345678u);
  EXPECT_EQ(check_integrity(w), integrity::sound);
  EXPECT_THROW(ws_context{max_ws_size + 4}, std::length_error);
}


// Waits up to five seconds for [from, to) to be wholly in memory.
bool becomes_resident(ws* w, uint32_t from, uint32_t to) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t want = ((reinterpret_cast<uintptr_t>(w->at(to)) & ~(page - 1)) -
                       ((reinterpret_cast<uintptr_t>(w->at(from)) + page - 1) & ~(page - 1))) / page;
  for (int i = 0; i < 500; ++i) {
    if (resident_pages(w, from, to) == want) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A large block is made present while it is being written, and so is as
// much again beyond it; nothing further is touched, and what the writer
// put there stays.
bool prefaults_one_large_block(uint32_t size) {
  ws_context ctx(256u << 20);
  ws* w = ctx.block();
  clear_ws(w);
  const uint32_t b = getspc(size, w);
  uint8_t* p = w->at(b + 8);
  for (uint32_t i = 0; i < size - 8; i += 4096) p[i] = static_cast<uint8_t>(i / 4096 + 1);
  const uint32_t end = b + size;
  bool ok = becomes_resident(w, b, end) && becomes_resident(w, end, end + size);
  ok = ok && resident_pages(w, end + size + (4u << 20), w->sp - 4096) == 0;
  for (uint32_t i = 0; ok && i < size - 8; i += 4096) ok = p[i] == static_cast<uint8_t>(i / 4096 + 1);
  return ok;
}

TEST(ws_context, MakesALargeFreshBlockPresentAndAsMuchBeyondIt) {
  EXPECT_TRUE(prefaults_one_large_block(16u << 20));
  // A child of a process whose thread has run makes a thread of its own.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(prefaults_one_large_block(8u << 20) ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A workspace dropped while its pages are still being made present takes
// that work with it: none of it reaches memory mapped afterwards.
TEST(ws_context, DropsItsPrefaultWorkWhenItGoes) {
  for (int round = 0; round < 3; ++round) {
    auto ctx = std::make_unique<ws_context>(1u << 30);
    clear_ws(ctx->block());
    getspc(400u << 20, ctx->block());
    ctx.reset();
    ws_context next(1u << 30);
    ws* w = next.block();
    clear_ws(w);
    const uint32_t reached = w->heap_top;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(resident_pages(w, reached + (4u << 20), w->sp - 4096), 0u) << round;
  }
}

}  // namespace
}  // namespace kova
