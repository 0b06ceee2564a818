// The block format and the free queue of component files, without a file.
#include <gtest/gtest.h>

#include <vector>

#include "files/cf_format.h"
#include "files/cf_free_space.h"

namespace kova::cf {
namespace {

free_queue queue_of(std::vector<free_extent> extents) {
  free_queue q{};
  q.magic = mg::fque;
  q.blocks = 2;
  for (const free_extent& e : extents) q.e[q.count++] = e;
  return q;
}

std::vector<std::pair<uint32_t, uint32_t>> entries(const free_queue& q) {
  std::vector<std::pair<uint32_t, uint32_t>> v;
  for (uint32_t i = 0; i < q.count; ++i) v.emplace_back(q.e[i].first, q.e[i].length);
  return v;
}

using extents = std::vector<std::pair<uint32_t, uint32_t>>;

TEST(ComponentFileFormat, NewFileBlocksAreBigEndianTemplates) {
  // Each block as words read most significant byte first.
  const std::vector<std::vector<uint32_t>> expected = {
      {mg::mdir, 1, 3, 1, 0, 0},
      {mg::fque, 2, 1, 0, 5, 0x7FFFFA},
      {},
      {mg::utab, 1, 1, 0, 0, 0, 0, 1000, 4, 0},
      {mg::ftab, 1, 1000, 0x7FFFFFFF, 0, 0x7FFFFFFF, 0, 0x7FFFFFFF},
  };
  for (uint32_t n = 0; n < 5; ++n) {
    cf_block b;
    initial_block(n, b);
    for (uint32_t i = 0; i < block_words; ++i) {
      uint32_t want = i < expected[n].size() ? expected[n][i] : 0;
      EXPECT_EQ(rd_be32(b.b + 4 * i), want) << "block " << n << " word " << i;
    }
  }
  cf_block m;
  initial_block(0, m);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.b), 4), "MDIR");
}

TEST(ComponentFileFormat, EntryPlacesAcrossBlocks) {
  // (directory entry of component n, or file entry n) → block of the run, byte in it
  struct { bool directory; uint32_t n, block, byte; } places[] = {
      {true, 1, 0, 88}, {true, 21, 0, 248}, {true, 22, 1, 0}, {true, 53, 1, 248}, {true, 54, 2, 0},
      {false, 0, 0, 48}, {false, 12, 0, 240}, {false, 13, 1, 0}, {false, 29, 2, 0}};
  for (auto& d : places) {
    entry_place p = d.directory ? dir_entry_place(d.n) : file_entry_place(d.n);
    EXPECT_EQ(p.block, d.block) << d.directory << " " << d.n;
    EXPECT_EQ(p.word * 4, d.byte) << d.directory << " " << d.n;
  }
  EXPECT_EQ(directory_blocks(21), 1u);
  EXPECT_EQ(directory_blocks(22), 2u);
  EXPECT_EQ(directory_blocks(54), 3u);
  EXPECT_EQ(file_table_blocks(13), 1u);
  EXPECT_EQ(file_table_blocks(14), 2u);
  EXPECT_EQ(record_blocks(256), 2u);
  EXPECT_EQ(record_blocks(257), 3u);
}

TEST(ComponentFileFormat, AccessMask) {
  record_header h{};
  h.owner = 1000;
  h.owner_access = owner_access_new;
  access_matrix a{};
  a.magic = mg::amat;
  auto rows = [&](uint32_t columns, std::vector<uint32_t> cells) {
    a.columns = columns;
    a.rows = static_cast<uint32_t>(cells.size() / columns);
    std::copy(cells.begin(), cells.end(), a.cell);
    h.matrix = 9;
  };
  // No matrix: the owner has his code, another user the general code.
  EXPECT_EQ(access_mask(h, nullptr, 1000, 0), owner_access_new);
  EXPECT_EQ(access_mask(h, nullptr, 7, 0), 0u);
  EXPECT_FALSE(access_mask_needs_matrix(h, 7));

  // A three-column matrix clears both codes (as setting it does).
  h.owner_access = h.general_access = 0;
  rows(3, {0, 1, 0});  // every user without a passnumber may read: the scan stops there
  EXPECT_TRUE(access_mask_needs_matrix(h, 1000));
  EXPECT_EQ(access_mask(h, &a, 1000, 0), 1u);
  EXPECT_EQ(access_mask(h, &a, 7, 0), 1u);
  EXPECT_EQ(access_mask(h, &a, 7, 5), 0u);

  rows(3, {7, 0x11, 0, 1000, 1, 0});  // no user-0 row: the owner without passnumber gets all
  EXPECT_EQ(access_mask(h, &a, 1000, 0), acc::all);
  EXPECT_EQ(access_mask(h, &a, 1000, 3), 0u);
  EXPECT_EQ(access_mask(h, &a, 7, 0), 0x11u);

  rows(3, {0, 0x1, 42, 7, 0x9, 42});  // passnumber 42 for everyone; a later row for 7 overrides
  EXPECT_EQ(access_mask(h, &a, 8, 42), 0x1u);
  EXPECT_EQ(access_mask(h, &a, 7, 42), 0x1u);  // the user-0 row stops the scan first
  rows(3, {7, 0x9, 42, 0, 0x1, 42});
  EXPECT_EQ(access_mask(h, &a, 7, 42), 0x1u);  // the later user-0 row replaces it and stops

  // Two columns (older files): the first row of the user, ORed with the general code.
  h.general_access = 0x2;
  rows(2, {0, 0xFF, 7, 0x10, 7, 0x20});
  EXPECT_EQ(access_mask(h, &a, 7, 0), 0x12u);
  EXPECT_EQ(access_mask(h, &a, 8, 0), 0x2u);  // a user-0 row matches nobody here
}

TEST(FreeQueue, BestFitTakesFromTheFront) {
  free_queue q = queue_of({{5, 0x7FFFFA}});
  EXPECT_EQ(queue_take(q, 3), 5u);
  EXPECT_EQ(entries(q), (extents{{8, 0x7FFFF7}}));

  q = queue_of({{10, 4}, {20, 4}, {40, 100}});
  EXPECT_EQ(queue_take(q, 4), 20u);  // the later of two equal best fits, removed whole
  EXPECT_EQ(entries(q), (extents{{10, 4}, {40, 100}}));
  EXPECT_EQ(queue_take(q, 5), 40u);
  EXPECT_EQ(entries(q), (extents{{10, 4}, {45, 95}}));
  EXPECT_EQ(queue_take(q, 96), 0u);  // nothing large enough
  free_queue empty = queue_of({});
  EXPECT_EQ(queue_take(empty, 1), 0u);
}

TEST(FreeQueue, ReleaseMergesWithBothNeighbours) {
  for (auto order : {extents{{10, 4}, {20, 4}}, extents{{20, 4}, {10, 4}}}) {
    free_queue q = queue_of({{order[0].first, order[0].second}, {order[1].first, order[1].second}});
    queue_give(q, 14, 6);
    EXPECT_EQ(entries(q), (extents{{10, 14}}));
  }
  free_queue q = queue_of({{3, 1}, {100, 0x7FFF00}});
  queue_give(q, 90, 10);  // just before the free tail
  EXPECT_EQ(entries(q), (extents{{3, 1}, {90, 0x7FFF0A}}));
  queue_give(q, 50, 2);  // touching nothing: appended
  EXPECT_EQ(entries(q), (extents{{3, 1}, {90, 0x7FFF0A}, {50, 2}}));
  free_queue none = queue_of({});
  queue_give(none, 7, 3);
  EXPECT_EQ(entries(none), (extents{{7, 3}}));
}

TEST(FreeQueue, FullQueueLosesItsShortestExtent) {
  std::vector<free_extent> full;
  for (uint32_t i = 0; i < queue_entries; ++i) full.push_back({10 + 10 * i, i == 30 ? 2u : 5u});
  free_queue q = queue_of(full);
  queue_give(q, 5000, 3);  // longer than the shortest (2 blocks at 310): that one goes
  ASSERT_EQ(q.count, queue_entries);
  uint64_t total = 0;
  bool kept = false;
  for (uint32_t i = 0; i < q.count; ++i) {
    total += q.e[i].length;
    kept |= q.e[i].first == 5000;
    EXPECT_NE(q.e[i].first, 310u);
  }
  EXPECT_TRUE(kept);
  EXPECT_EQ(total, 61u * 5 + 3);

  q = queue_of(full);
  queue_give(q, 5000, 1);  // shorter than every entry: dropped itself
  EXPECT_EQ(entries(q), entries(queue_of(full)));
}

}  // namespace
}  // namespace kova::cf
