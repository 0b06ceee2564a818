// Component write, read and delete on real files: sizes, directory growth,
// renumbering, holds, byte order and damaged values; and a write stopped
// at every step, which must leave each component old or new.
#include "engine_fixture.h"

#include "commands/workspace_convert.h"
#include "core/supervisor.h"
#include "files/cf_errors.h"
#include "files/cf_file_info.h"

namespace kova::test {
namespace {

using ComponentOps = engine_fixture;

// Appends a row for each kind of value, then reads all of them back by number. A vector's image is
// 16 bytes longer than its characters: chars(3000) makes 3016 bytes, which round up to 12 data
// blocks, and the record's header block makes 13.
TEST_F(ComponentOps, ValuesOfEveryKindReadBackAndTakeTheirBlocks) {
  create(1, "kinds");
  struct row {
    bytes value;
    uint32_t blocks;  // of the record, header included
  };
  const std::vector<row> rows = {
      {chars_of_length(256), 2},
      {chars(257 - 16 + 3), 3},  // an image of 260 bytes
      {ints({1, -2, 3, 0x7FFFFFFF}), 2},
      {floats({2.5, -1e300, 0.0}), 2},
      {bools(70, 0xA5A5A5A5), 2},
      {nested({ints({1, 2}), chars(5), nested({floats({1.5}), chars(0)})}), 2},
      {chars(3000), 13},
  };
  for (const row& r : rows) ASSERT_EQ(append(1, r.value), 0);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(read(1, static_cast<int32_t>(i + 1)), rows[i].value) << i;
    uint32_t info[9] = {};
    ASSERT_EQ(run(1, static_cast<int32_t>(i + 1), reinterpret_cast<uint8_t*>(info), 512,
                  [&](file_state& fs) { frdci(fs, w); }),
              0);
    // The record's whole length, header block included: 13 * 256 = 3328 for the last row, where
    // size[1] below counts the data blocks alone, 3072.
    EXPECT_EQ(info[5], rows[i].blocks * 256) << i;
    uint32_t size[2] = {};
    ASSERT_EQ(run(1, static_cast<int32_t>(i + 1), reinterpret_cast<uint8_t*>(size), 256,
                  [&](file_state& fs) { frdcsize(fs, w); }),
              0);
    EXPECT_EQ(size[0], rows[i].value.size());
    EXPECT_EQ(size[1], (rows[i].blocks - 1) * 256);
  }
  EXPECT_EQ(read(1, 0), rows.back().value);  // 0: the last
  const layout l = check_layout(file_bytes(path("kinds")));
  EXPECT_EQ(l.components, rows.size());
}

TEST_F(ComponentOps, NumbersCapacityAndHoldsOfReads) {
  create(1, "reads");
  int e = 0;
  read(1, 0, &e);
  EXPECT_EQ(e, cferr::component_not_in_file);  // no components
  ASSERT_EQ(append(1, chars(600)), 0);
  read(1, 2, &e);
  EXPECT_EQ(e, cferr::component_not_in_file);
  read(1, 1, &e, 512);  // three data blocks do not fit 512 bytes
  EXPECT_EQ(e, cferr::ws_full);
  EXPECT_EQ(write(1, 3, chars(4)), cferr::component_not_in_file);  // beyond N + 1
  // A negative number inserts before that component, so with one component in the file -3 names a
  // place that does not exist.
  EXPECT_EQ(write(1, -3, chars(4)), cferr::component_not_in_file);
  EXPECT_EQ(write(1, 2, chars(4)), 0);  // N + 1 appends
  // Of the three writes just tried only the append counted; the two refused ones left the number
  // of components alone.
  EXPECT_EQ(header(1).components, 2u);
}

TEST_F(ComponentOps, DirectoryGrowsAndShrinksWithItsComponents) {
  create(1, "grow");
  std::vector<bytes> v;
  for (int i = 0; i < 54; ++i) {
    v.push_back(ints({i, i * i}));
    ASSERT_EQ(append(1, v.back()), 0);
    const layout l = check_layout(file_bytes(path("grow")));
    // The first directory block has room for 21 components and a later one for 32, so the 22nd
    // component (i = 21) needs a second block and the 54th (i = 53) a third.
    EXPECT_EQ(l.dir_blocks, i < 21 ? 1u : i < 53 ? 2u : 3u) << i;
  }
  EXPECT_EQ(all(1), v);
  // The old runs went back to the queue: the file's blocks are all counted.
  const layout l = check_layout(file_bytes(path("grow")));
  uint64_t free_blocks = 0;
  for (auto [first, n] : l.free) free_blocks += n;
  // Free blocks, the five fixed blocks at the start, the directory and 54 records of two blocks
  // each must add up to all blocks from 0 to last_block. A directory run lost while growing would
  // make the sum too small.
  EXPECT_EQ(free_blocks + 5 + l.dir_blocks + 54 * 2, uint64_t{cf::last_block} + 1);
  // Deleting from the middle renumbers; dropping the last shrinks the run.
  while (v.size() > 20) {
    // After each deletion the next component takes number 3, so the same call removes a different
    // one each time. The loop stops at 20 components, which fit a single directory block again.
    ASSERT_EQ(drop(1, 3, false), 0);
    v.erase(v.begin() + 2);
  }
  EXPECT_EQ(all(1), v);
  EXPECT_EQ(check_layout(file_bytes(path("grow"))).dir_blocks, 1u);
}

TEST_F(ComponentOps, InsertDeleteAndDropKeepOrderAndNumbers) {
  create(1, "order");
  std::vector<bytes> v = {chars(1, 'a'), chars(2, 'b'), chars(3, 'c')};
  for (auto& x : v) ASSERT_EQ(append(1, x), 0);
  bytes first = ints({99});
  ASSERT_EQ(write(1, -1, first), 0);  // before component 1
  v.insert(v.begin(), first);
  EXPECT_EQ(all(1), v);
  bytes mid = ints({7});
  // The values are now 99, a, b, c; inserting before number 3 gives 99, a, 7, b, c, and the
  // vector's index is one less than the component number.
  ASSERT_EQ(write(1, -3, mid), 0);
  v.insert(v.begin() + 2, mid);
  EXPECT_EQ(all(1), v);  // five now
  ASSERT_EQ(drop(1, 2, false), 0);
  v.erase(v.begin() + 1);
  EXPECT_EQ(all(1), v);
  // With true the remaining components are not renumbered: base becomes 1 and they stay 2, 3 and
  // 4. The earlier drop with false moved the later ones down.
  ASSERT_EQ(drop(1, 1, true), 0);  // the first, keeping numbers
  v.erase(v.begin());
  EXPECT_EQ(header(1).base, 1u);
  EXPECT_EQ(all(1), v);
  ASSERT_EQ(drop(1, 0, false), 0);  // the last
  v.pop_back();
  EXPECT_EQ(all(1), v);
  check_layout(file_bytes(path("order")));
}

TEST_F(ComponentOps, ReplacementKeepsTheHoldAndGivesTheOldBlocksBack) {
  create(1, "replace");
  ASSERT_EQ(append(1, chars(2000)), 0);
  ASSERT_EQ(append(1, chars(10)), 0);
  // The last argument is the number the hold is made with; it must come back in info[8] after the
  // component is replaced.
  ASSERT_EQ(run(1, 1, nullptr, 0, [&](file_state& fs) { EXPECT_EQ(fhc(fs, w), 1); }, 0x10001), 0);
  EXPECT_EQ(header(1).held_components, 1u);
  const bytes small = ints({5});
  ASSERT_EQ(write(1, 1, small), 0);
  EXPECT_EQ(read(1, 1), small);
  uint32_t info[9] = {};
  ASSERT_EQ(run(1, 1, reinterpret_cast<uint8_t*>(info), 512, [&](file_state& fs) { frdci(fs, w); }), 0);
  EXPECT_EQ(info[7], current_user(w));
  EXPECT_EQ(info[8], 0x10001u);
  const layout l = check_layout(file_bytes(path("replace")));
  // Both records now take a header and one data block. The replaced one took nine blocks, so any
  // of them still counted would show here.
  EXPECT_EQ(l.allocated, 2u * 256 + 2 * 256);
  // Holding twice and releasing once leaves nothing held.
  ASSERT_EQ(run(1, 1, nullptr, 0, [&](file_state& fs) { EXPECT_EQ(fhc(fs, w), 1); }, 5), 0);
  // Number 0 releases. The header counts held components, not calls to hold, so the second hold
  // with 5 must not have raised the count to 2.
  ASSERT_EQ(run(1, 1, nullptr, 0, [&](file_state& fs) { EXPECT_EQ(fhc(fs, w), 1); }, 0), 0);
  EXPECT_EQ(header(1).held_components, 0u);
}

TEST_F(ComponentOps, AnotherUsersHoldsRefuseWhatTheyGuard) {
  create(1, "held");
  ASSERT_EQ(append(1, chars(10)), 0);
  ASSERT_EQ(append(1, chars(20)), 0);
  ASSERT_EQ(run(1, 2, nullptr, 0, [&](file_state& fs) { EXPECT_EQ(fhc(fs, w), 1); }, 2), 0);
  const uint32_t me = current_user(w);
  // Only the user number changes while the tie stays open, so the refusals below come from the
  // hold and not from the tie.
  wr32(sup_field(w, sup::user_number), me + 1);  // someone else now
  int e = 0;
  read(1, 2, &e);
  EXPECT_EQ(e, cferr::held);
  EXPECT_EQ(read(1, 1), chars(10));
  EXPECT_EQ(write(1, 2, chars(1)), cferr::held);
  EXPECT_EQ(write(1, -1, chars(1)), cferr::held);  // a file with a held component
  // Deletion reports a foreign hold by returning 0, with no error code from run. Component 1 is
  // not held itself, but deleting it would renumber the held component 2.
  EXPECT_EQ(run(1, 1, nullptr, 0, [&](file_state& fs) { EXPECT_EQ(fcdl(fs, w), 0); }), 0);
  EXPECT_EQ(run(1, 2, nullptr, 0, [&](file_state& fs) { EXPECT_EQ(fhc(fs, w), 0); }, 1), 0);
  wr32(sup_field(w, sup::user_number), me);
  EXPECT_EQ(read(1, 2), chars(20));
}

TEST_F(ComponentOps, StoredImagesInTheOtherOrderAndDamagedOnes) {
  create(1, "order");
  const bytes v = nested({ints({1, 2, 3}), floats({0.25})});
  ASSERT_EQ(append(1, v), 0);
  ASSERT_EQ(append(1, ints({1, 2, 3, 4, 5})), 0);
  comp_untie(1, w);
  const layout l = check_layout(file_bytes(path("order")));
  // Gives f the file's bytes with the offsets of component 2's header block and first data block.
  // The positions come from the layout read above, which stays valid because the patches never
  // move a record.
  auto patch = [&](const std::function<void(bytes&, uint64_t header, uint64_t data)>& f) {
    bytes file = file_bytes(path("order"));
    f(file, uint64_t{l.records[1]} * 256, uint64_t{l.records[1] + 1} * 256);
    put_file_bytes(path("order"), file);
  };
  // Another system's integer vector, without the order mark: read in this
  // machine's order.
  patch([](bytes& f, uint64_t h, uint64_t d) {
    // The mark must be cleared along with the reversal below, as it tells the reader that the
    // image is in this machine's order.
    std::memset(f.data() + h + 44, 0, 4);
    // Each field is reversed by its own width: the length as four bytes, the rank as two, then six
    // words of four, the shape and the five integers. The type at d + 8 is a single byte and
    // stays.
    std::reverse(f.begin() + d + 4, f.begin() + d + 8);
    std::reverse(f.begin() + d + 10, f.begin() + d + 12);
    for (uint64_t at = d + 12; at < d + 36; at += 4) std::reverse(f.begin() + at, f.begin() + at + 4);
  });
  ASSERT_EQ(tie(1, "order"), 0);
  EXPECT_EQ(read(1, 2), ints({1, 2, 3, 4, 5}));
  EXPECT_EQ(read(1, 1), v);
  comp_untie(1, w);

  struct damage {
    const char* what;
    std::function<void(bytes&, uint64_t, uint64_t)> f;
  };
  const std::vector<damage> cases = {
      {"length past the record", [](bytes& f, uint64_t, uint64_t d) { f[d + 5] = 0x10; }},
      {"unknown type", [](bytes& f, uint64_t, uint64_t d) { f[d + 8] = 99; }},
      {"shape beyond the data", [](bytes& f, uint64_t, uint64_t d) { f[d + 12] = 200; }},
      {"rank not a multiple", [](bytes& f, uint64_t, uint64_t d) { f[d + 10] = 3; }},
      {"record blocks past the end", [](bytes& f, uint64_t h, uint64_t) { f[h + 5] = 0x70; }},
      {"header magic", [](bytes& f, uint64_t h, uint64_t) { f[h] = 'X'; }},
  };
  // Taken after the reversal, so the cases damage an image in the other byte order: 0x10 at d + 5
  // is the second highest byte of the length and makes it at least 0x100000.
  const bytes good = file_bytes(path("order"));
  for (const damage& c : cases) {
    // Every case starts from the same good bytes, otherwise an earlier damage could cause the
    // error expected of a later one.
    put_file_bytes(path("order"), good);
    patch(c.f);
    ASSERT_EQ(tie(1, "order"), 0);
    int e = 0;
    read(1, 2, &e);
    EXPECT_EQ(e, cferr::data_damaged) << c.what;
    // Damage to one component must not keep its neighbour from being read.
    EXPECT_EQ(read(1, 1), v) << c.what;
    comp_untie(1, w);
    EXPECT_EQ(file_bytes(path("order")).size(), good.size()) << c.what << ": reading wrote";
  }
  // A nested item pointing outside its value.
  put_file_bytes(path("order"), good);
  {
    bytes f = file_bytes(path("order"));
    const uint64_t d = uint64_t{l.records[0] + 1} * 256;
    f[d + 16] = 0xF0;
    put_file_bytes(path("order"), f);
  }
  ASSERT_EQ(tie(1, "order"), 0);
  int e = 0;
  read(1, 1, &e);
  EXPECT_EQ(e, cferr::data_damaged);
}

TEST_F(ComponentOps, ALimitBelowTheBytesAllocatedLeavesNothing) {
  create(1, "limit");
  ASSERT_EQ(append(1, chars(1000)), 0);  // 5 blocks, 1280 bytes
  // The new limit travels in the component argument, and fsaf returns the limit it replaces. A
  // limit under the 1280 bytes already allocated is accepted; it only stops later growth.
  ASSERT_EQ(run(1, 600, nullptr, 0, [&](file_state& fs) { EXPECT_EQ(fsaf(fs, w), cf::no_limit); }), 0);
  EXPECT_EQ(append(1, chars(1)), cferr::file_allocation);
  EXPECT_EQ(write(1, -1, chars(1)), cferr::file_allocation);
  // A replacement counts the bytes of the record it gives back.
  EXPECT_EQ(write(1, 1, chars(1000)), cferr::file_allocation);
  // 1280 bytes less the old record's 1280 plus two new blocks is 512, within 600. The write
  // refused above would have come to 1280 again.
  EXPECT_EQ(write(1, 1, chars(10)), 0);
  EXPECT_EQ(read(1, 1), chars(10));
}

// --- Stopped writes -----------------------------------------------------------------------

struct scenario {
  const char* name;
  int components;                  // the file before: this many small values
  int32_t component;               // the write's component number (or the deletion's)
  enum { write_value, delete_one, drop_first, set_matrix } kind;
  // The value to write, or the access matrix for set_matrix; empty for the deletions, which do not
  // use it.
  bytes value;
};

// Each scenario builds a file, runs its operation once in full to learn the resulting values, then
// repeats it from the same starting bytes with host writes failing after k = 0, 1, 2 and so on,
// until it finishes.
TEST_F(ComponentOps, AWriteStoppedAtEveryStepLeavesEachComponentOldOrNew) {
  const std::vector<scenario> cases = {
      {"append", 3, 0, scenario::write_value, chars(700)},
      {"append growing the directory", 21, 0, scenario::write_value, ints({22})},
      {"append into a later directory block", 30, 0, scenario::write_value, chars(300)},
      {"insert in one block", 4, -2, scenario::write_value, chars(900)},
      {"insert in a longer directory", 40, -5, scenario::write_value, ints({5})},
      {"insert growing the directory", 21, -1, scenario::write_value, ints({1})},
      {"replace", 3, 2, scenario::write_value, chars(1500)},
      {"replace in a later block", 30, 25, scenario::write_value, chars(20)},
      {"delete in the middle", 40, 7, scenario::delete_one, {}},
      {"delete the last, shrinking", 22, 0, scenario::delete_one, {}},
      {"drop the first", 5, 1, scenario::drop_first, {}},
      {"access matrix replaced", 2, 0, scenario::set_matrix, matrix(3, {1000, -1, 0, 0, 1, 0})},
      {"access matrix into the header", 2, 0, scenario::set_matrix, matrix(2, {1000, -1})},
  };
  for (const scenario& s : cases) {
    SCOPED_TRACE(s.name);
    const std::string file = "stop";
    std::filesystem::remove(path(file));
    create(1, file);
    std::vector<bytes> before;
    for (int i = 0; i < s.components; ++i) {
      // Lengths run from 5 to 11 and each value has its own fill, so a lost, repeated or misplaced
      // component cannot compare equal.
      before.push_back(chars(static_cast<size_t>(5 + i % 7), static_cast<uint8_t>(i)));
      ASSERT_EQ(append(1, before.back()), 0);
    }
    // Three columns put this matrix in a block of its own, so the scenarios start with a block to
    // give back, whether the new matrix needs another or fits the header.
    bytes first_matrix = matrix(3, {0, 1, 0});
    auto set_matrix = [&](bytes& m) {
      return run(1, 0, m.data(), static_cast<int32_t>(m.size()), [&](file_state& fs) { fwra(fs, w); });
    };
    if (s.kind == scenario::set_matrix) { ASSERT_EQ(set_matrix(first_matrix), 0); }
    comp_untie(1, w);
    const bytes base = file_bytes(path(file));
    auto operate = [&] {
      if (s.kind == scenario::write_value) return write(1, s.component, s.value);
      if (s.kind == scenario::set_matrix) {
        bytes m = s.value;
        return set_matrix(m);
      }
      return drop(1, s.component, s.kind == scenario::drop_first);
    };
    // The operation whole, for the values it leaves.
    ASSERT_EQ(tie(1, file), 0);
    ASSERT_EQ(operate(), 0);
    const std::vector<bytes> after = all(1);
    comp_untie(1, w);
    int stopped = 0;
    for (int64_t k = 0; k < 200; ++k) {
      put_file_bytes(path(file), base);
      ASSERT_EQ(tie(1, file), 0);
      // Set after the tie and lifted right after the operation, so that only the operation's own
      // writes are counted and the checks can work normally.
      host_fail_after_writes(k);
      const int r = operate();
      host_fail_after_writes(-1);
      // Tying afresh makes the checks read what reached the file, not state the stopped operation
      // left in memory.
      comp_untie(1, w);
      ASSERT_EQ(tie(1, file), 0);
      const std::vector<bytes> now = all(1);
      // The whole list must match one side; a mixture of old and new fails. The matrix scenarios
      // change no component, so there the values must simply survive.
      EXPECT_TRUE(now == before || now == after) << "stopped after write " << k;
      check_layout(file_bytes(path(file)));
      comp_untie(1, w);
      // Comes after the checks, so the run that finishes is checked like the stopped ones.
      if (r == 0) break;
      ++stopped;
      EXPECT_EQ(r, cferr::io_error) << k;
    }
    // Guards against a loop that tests nothing: the operation must really have been stopped at two
    // or more points.
    EXPECT_GT(stopped, 1);
  }
}

}  // namespace
}  // namespace kova::test
