// Whole-file operations on real files: file information, the access matrix
// and the rights it gives, the file hold, deleting a file; and ⎕FHOLD
// against another process.
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "engine_fixture.h"
#include "files/cf_errors.h"
#include "files/cf_file_info.h"

namespace kova::test {
namespace {

using WholeFileOps = engine_fixture;

TEST_F(WholeFileOps, FileInformationCountsTheDirectoryInModeTie) {
  create(1, "info");
  ASSERT_EQ(append(1, chars(100)), 0);
  ASSERT_EQ(append(1, chars(200)), 0);
  uint32_t words[125] = {};
  ASSERT_EQ(run(1, 0, reinterpret_cast<uint8_t*>(words), 500, [&](file_state& fs) { frdfi(fs, w); }), 0);
  EXPECT_EQ(words[0], 1u);            // file number
  EXPECT_EQ(words[1], cf::no_limit);  // limit
  EXPECT_EQ(words[2], 1280u);         // a one-block directory and 1024 bytes of records
  EXPECT_EQ(words[3], 2u);
  EXPECT_EQ(words[8], 56u);
  EXPECT_EQ(words[12], 0u);           // base
  EXPECT_EQ(words[13], static_cast<uint32_t>(file_bytes(path("info")).size()));
  EXPECT_EQ(words[14], cf::first_user);
  EXPECT_EQ(words[15], cf::first_user);
  EXPECT_EQ(check_layout(file_bytes(path("info"))).allocated, 1024u);
  EXPECT_EQ(run(1, 0, reinterpret_cast<uint8_t*>(words), 499, [&](file_state& fs) { frdfi(fs, w); }),
            cferr::ws_full);
}

// The mask of the current user after the file's header is read.
uint32_t mask_of(engine_fixture& f, int32_t tie, uint32_t passnumber = 0) {
  file_state& fs = engine_state(f.w);
  fs.tie = static_cast<uint32_t>(tie);
  fs.source_tie = fs.dest_tie = 0;
  uint32_t m = 0;
  try {
    EXPECT_TRUE(ffind(fs, 1, 0, current_user(f.w), passnumber, 0, 0, 0, cf::mode_tie, nullptr));
    frdrcd(fs);
    m = fs.mask;
    file_close_or_unlock(fs);
  } catch (const engine_error& e) {
    ADD_FAILURE() << e.code;
  }
  return m;
}

TEST_F(WholeFileOps, AccessMatrixSetReadAndTheRightsItGives) {
  create(1, "matrix");
  bytes out(512);
  auto read_matrix = [&] {
    uint32_t block = 99;
    EXPECT_EQ(run(1, 0, out.data(), 512, [&](file_state& fs) { block = frda(fs, w); }), 0);
    return block;
  };
  auto set = [&](bytes m) { return run(1, 0, m.data(), static_cast<int32_t>(m.size()), [&](file_state& fs) { fwra(fs, w); }); };

  // A new file: one row (owner, every right but deleting the file).
  EXPECT_EQ(read_matrix(), 0u);
  const bytes owner_row = matrix(2, {1000, -65});
  EXPECT_EQ(bytes(out.begin() + 4, out.begin() + 28), bytes(owner_row.begin() + 4, owner_row.end()));

  // (0 1 0): every user without a passnumber reads only, the owner too.
  ASSERT_EQ(set(matrix(3, {0, 1, 0})), 0);
  const uint32_t first = read_matrix();
  EXPECT_NE(first, 0u);
  EXPECT_EQ(get32(out.data()), cf::mg::amat);
  EXPECT_EQ(mask_of(*this, 1), 1u);
  cf::record_header h = header(1);
  EXPECT_EQ(h.owner_access, 0u);
  EXPECT_EQ(h.general_access, 0u);

  // Set again: the old block goes back to the queue.
  ASSERT_EQ(set(matrix(3, {1000, 0x3F, 0, 7, 1, 5})), 0);
  const uint32_t second = read_matrix();
  EXPECT_NE(second, first);
  bool first_free = false;
  for (auto [b, n] : check_layout(file_bytes(path("matrix"))).free) first_free |= b <= first && first < b + n;
  EXPECT_TRUE(first_free);
  EXPECT_EQ(mask_of(*this, 1), cf::acc::all);  // no user-0 row: the owner without a passnumber has every right

  // Two columns naming only the owner and user 0 live in the header.
  ASSERT_EQ(set(matrix(2, {1000, 0x11, 0, 0x1})), 0);
  EXPECT_EQ(read_matrix(), 0u);
  h = header(1);
  EXPECT_EQ(h.matrix, 0u);
  EXPECT_EQ(h.owner_access, 0x11u);
  EXPECT_EQ(h.general_access, 0x1u);
  EXPECT_EQ(mask_of(*this, 1), 0x11u);

  // No rows: no rights at all, even for the owner.
  ASSERT_EQ(set(matrix(3, {})), 0);
  EXPECT_EQ(mask_of(*this, 1), 0u);

  // 20 rows of three do not fit a block: refused before anything changes.
  EXPECT_EQ(set(matrix(3, std::vector<int32_t>(60, 1))), cferr::domain);
  EXPECT_EQ(mask_of(*this, 1), 0u);
  check_layout(file_bytes(path("matrix")));
}

TEST_F(WholeFileOps, FileHoldAndLimitAgainstAnotherUser) {
  create(1, "hold");
  ASSERT_EQ(append(1, chars(10)), 0);
  ASSERT_EQ(run(1, 0, nullptr, 0, [&](file_state& fs) { EXPECT_EQ(fhf(fs, w), 1); }, 2), 0);
  sup_wr32(w, sup::user_number, 1001);
  int e = 0;
  read(1, 1, &e);
  EXPECT_EQ(e, cferr::held);
  EXPECT_EQ(append(1, chars(1)), cferr::held);
  EXPECT_EQ(run(1, 5000, nullptr, 0, [&](file_state& fs) { fsaf(fs, w); }), cferr::held);
  EXPECT_EQ(run(1, 0, nullptr, 0, [&](file_state& fs) { EXPECT_EQ(fhf(fs, w), 0); }, 1), 0);
  EXPECT_EQ(run(1, 0, nullptr, 0, [&](file_state& fs) { EXPECT_EQ(fdelf(fs, w), 0); }), 0);
  sup_wr32(w, sup::user_number, cf::first_user);
  ASSERT_EQ(run(1, 0, nullptr, 0, [&](file_state& fs) { EXPECT_EQ(fhf(fs, w), 1); }, 1), 0);  // readers allowed
  sup_wr32(w, sup::user_number, 1001);
  EXPECT_EQ(read(1, 1), chars(10));
  sup_wr32(w, sup::user_number, cf::first_user);
  ASSERT_EQ(run(1, 0, nullptr, 0, [&](file_state& fs) { EXPECT_EQ(fhf(fs, w), 1); }, 0), 0);
  EXPECT_EQ(header(1).holder, 0u);
}

TEST_F(WholeFileOps, DeletingTheOnlyFileGivesEveryBlockBack) {
  create(1, "delete");
  for (int i = 0; i < 25; ++i) ASSERT_EQ(append(1, chars(300)), 0);
  bytes m = matrix(3, {0, 1, 0});
  ASSERT_EQ(run(1, 0, m.data(), static_cast<int32_t>(m.size()), [&](file_state& fs) { fwra(fs, w); }), 0);
  ASSERT_EQ(run(1, 0, nullptr, 0, [&](file_state& fs) {
              fs.mask = cf::acc::all;
              EXPECT_EQ(fdelf(fs, w), 1);
            }),
            0);
  const bytes f = file_bytes(path("delete"));
  EXPECT_EQ(be(f, 4 * 256 + 24), 0u);  // no files
  EXPECT_EQ(be(f, 4 * 256 + 16), 0u);  // no bytes allocated
  EXPECT_EQ(be(f, 256 + 8), 1u);       // one extent: all from block 5
  EXPECT_EQ(be(f, 256 + 16), 5u);
  EXPECT_EQ(be(f, 256 + 20), cf::free_tail_length);
  EXPECT_EQ(run(1, 0, nullptr, 0, [](file_state&) {}), cferr::not_in_system);
}

// --- ⎕FHOLD ------------------------------------------------------------------------------

TEST_F(WholeFileOps, HoldChecksItsTiesFirst) {
  create(1, "a");
  comp_untie(1, w);
  ASSERT_EQ(tie(1, "a", true), 0);
  const int32_t ties[] = {1, 2}, pass[] = {0, 0}, wrong[] = {3};
  EXPECT_EQ(comp_hold(ties, nullptr, 2, w), cferr::not_in_system);
  EXPECT_EQ(comp_hold(ties, wrong, 1, w), cferr::file_locked);
  EXPECT_EQ(comp_hold(ties, pass, 1, w), 0);
  EXPECT_TRUE(comp_slot(1, w)->held);
  EXPECT_EQ(comp_hold(ties, nullptr, 0, w), 0);  // an empty hold releases
  EXPECT_FALSE(comp_slot(1, w)->held);
  // Two shared ties of one file: one lock serves both.
  ASSERT_EQ(tie(2, "a", true), 0);
  EXPECT_EQ(comp_hold(ties, nullptr, 2, w), 0);
  EXPECT_TRUE(comp_slot(2, w)->held);
  EXPECT_EQ(append(2, chars(3)), 0);
  comp_release_all(w);
  EXPECT_FALSE(comp_slot(1, w)->held || comp_slot(2, w)->held || get_task_component_files(w).any_held);
}

TEST_F(WholeFileOps, HoldTakesAllOrNoneWhileAnotherProcessHoldsOne) {
  create(1, "a");
  create(2, "b");
  comp_untie(1, w);
  comp_untie(2, w);
  ASSERT_EQ(tie(1, "a", true), 0);
  ASSERT_EQ(tie(2, "b", true), 0);
  int to_child[2], from_child[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(from_child), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    // The other process: holds b, then watches whether a is ever free.
    int r = 0, ra = -1, rb = -1;
    host_open_afl_write(path("a").c_str(), false, &ra, &r);
    host_open_afl_write(path("b").c_str(), false, &rb, &r);
    char ok = host_lock_afl(rb, &r, 0) == 0 ? 'L' : 'x';
    (void)!::write(from_child[1], &ok, 1);
    char go;
    (void)!::read(to_child[0], &go, 1);
    // a must be free while the parent waits for b.
    bool a_free = false;
    for (int i = 0; i < 50 && !a_free; ++i) {
      if (host_lock_afl(ra, &r, 0) == 0) {
        a_free = true;
        host_unlock_afl(ra, &r);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    host_unlock_afl(rb, &r);
    char seen = a_free ? 'F' : 'H';
    (void)!::write(from_child[1], &seen, 1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(from_child[0], &c, 1), 1);
  ASSERT_EQ(c, 'L');
  const char go = 'g';
  ASSERT_EQ(::write(to_child[1], &go, 1), 1);
  const int32_t ties[] = {1, 2};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(comp_hold(ties, nullptr, 2, w), 0);
  EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5));
  EXPECT_TRUE(comp_slot(1, w)->held && comp_slot(2, w)->held);
  ASSERT_EQ(::read(from_child[0], &c, 1), 1);
  EXPECT_EQ(c, 'F');  // a was not kept while b was waited for
  int status = 0;
  waitpid(pid, &status, 0);
  // Held here: another open of the file is refused its lock.
  int r = 0, ref = -1;
  ASSERT_EQ(host_open_afl_write(path("a").c_str(), false, &ref, &r), 0);
  EXPECT_EQ(host_lock_afl(ref, &r, 0), 4);
  comp_release_all(w);
  EXPECT_EQ(host_lock_afl(ref, &r, 0), 0);
  host_close_afl(&ref, &r);
}

}  // namespace
}  // namespace kova::test
