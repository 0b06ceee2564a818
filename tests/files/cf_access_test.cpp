// Locating component files on disk: sound files, damaged ones (which give
// DATA DAMAGED and are never written), ties with another passnumber, files
// reached by path, and the data blocks of a record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "../unit/ws_fixture.h"
#include "cf_test_support.h"
#include "core/supervisor.h"
#include "files/cf_access.h"
#include "files/cf_errors.h"
#include "files/cf_free_space.h"
#include "files/cf_recovery.h"
#include "files/cf_ties.h"

namespace kova {
namespace {

namespace fsys = std::filesystem;

// Runs the component file access code against real files in a temporary folder: new ones, sound
// ones, and copies whose bytes are changed by hand. A test ties a file, request() prepares the
// engine state of the workspace, ffind locates a file by way of the user and file tables, and
// frdrcd reads its directory. Errors arrive as exceptions, which code_of turns into numbers. Ties
// and locks outlive single calls, so tests release them before comparing or rewriting the bytes on
// disk.
std::vector<uint8_t> slurp(const fsys::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void spill(const fsys::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
// Words on disk are big-endian on any host. Offsets are in bytes, and block n starts at n * 256,
// counting from 0.
uint32_t word_at(const std::vector<uint8_t>& b, size_t at) { return rd_be32(b.data() + at); }
void set_word(std::vector<uint8_t>& b, size_t at, uint32_t v) { wr_be32(b.data() + at, v); }

struct CfAccess : ::testing::Test {
  test::test_ws t;
  ws* w = t.w;
  test::temp_folder folder;
  fsys::path dir = folder.path;

  // The same user number is passed by request() and stands in the user row of a new file, so
  // lookups find that row.
  void SetUp() override { sup_wr32(w, sup::user_number, 1000); }
  // Runs before the members are destroyed, so no file is still tied when the temporary folder
  // goes.
  void TearDown() override { comp_untie_all(w); }

  int create(const fsys::path& p, int32_t tie) {
    auto n = test::internal(p.string());
    return comp_create(n.data(), int32_t(n.size()), tie, w);
  }
  int tie(const fsys::path& p, int32_t tie, bool shared, int32_t passnumber = 0) {
    auto n = test::internal(p.string());
    return comp_tie(n.data(), int32_t(n.size()), tie, shared, passnumber, w);
  }
  file_state& request(int32_t tie, uint32_t passnumber = 0) {
    file_state& fs = engine_state(w);
    // The tie number selects the file that later engine calls on this state work with.
    fs.tie = uint32_t(tie);
    fregsv(fs, 1, 0, 1000, passnumber, 0, 0, 0, cf::mode_tie, nullptr);
    return fs;
  }
  // The engine's error code of a call, 0 when it returns.
  static int code_of(const std::function<void()>& f) {
    // Only engine errors become codes; any other exception passes through and fails the test.
    try {
      f();
    } catch (const engine_error& e) {
      return e.code;
    }
    return 0;
  }

  // A sound file holding file 1 (as file creation leaves it), closed again.
  fsys::path sound_file(const char* name) {
    fsys::path p = dir / name;
    // EXPECT is needed here, since ASSERT can only be used in functions returning void.
    EXPECT_EQ(create(p, 1), 0);
    file_state& fs = request(1);
    newqfile(fs);
    // False is the expected answer, as file 1 does not exist yet; the call is still needed to load
    // the tables that the next steps change.
    EXPECT_FALSE(ffind(fs, 1, 0, 1000, 0, 0, 0, 0, cf::mode_tie, nullptr));
    // The block obtained here goes into both the table entry and dir_block, so the directory is
    // written exactly where the table says it is.
    uint32_t rd = fgtspc(fs, 1);
    fs.table().files = 1;
    fs.table().entry[0] = {1, rd, {0, 0}};
    fwtftb(fs);
    fclrbf(fs.rec);
    cf::record_header& h = fs.header();
    h.magic = cf::mg::rdir, h.blocks = 1, h.owner = 1000, h.file = 1, h.limit = cf::no_limit;
    h.owner_access = cf::owner_access_new, h.last_writer = 1000;
    fs.dir_block = rd;
    fwtrcd(fs);
    fwtfqe(fs);
    file_close_or_unlock(fs);
    EXPECT_EQ(comp_untie(1, w), 0);
    return p;
  }
};

TEST_F(CfAccess, NewFileIsFiveBlocksAndLocatesWithoutItsFile) {
  fsys::path p = dir / "new.aqf";
  ASSERT_EQ(create(p, 1), 0);
  file_state& fs = request(1);
  newqfile(fs);
  // Five blocks of 256 bytes: the master block is 0, the queue 1, the user table 3 and the file
  // table 4.
  EXPECT_EQ(fsys::file_size(p), 1280u);
  auto b = slurp(p);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "MDIR");
  EXPECT_EQ(word_at(b, 256 + 16), 5u);
  EXPECT_EQ(word_at(b, 256 + 20), 0x7FFFFAu);
  EXPECT_EQ(word_at(b, 3 * 256 + 28), 1000u);
  EXPECT_EQ(word_at(b, 4 * 256 + 12), 0x7FFFFFFFu);

  // A missing file in a sound container gives false, not an error. The free queue starts at block
  // 5 because blocks 0 to 4 are in use.
  EXPECT_FALSE(ffind(fs, 1, 0, 1000, 0, 0, 0, 0, cf::mode_tie, nullptr));
  EXPECT_EQ(fs.queue().count, 1u);
  EXPECT_EQ(fs.queue().e[0].first, 5u);
  EXPECT_EQ(fs.user->file_table, 4u);
  EXPECT_EQ(fs.user_remaining, 0x7FFFFFFFu);
  file_close_or_unlock(fs);
  EXPECT_EQ(slurp(p), b);  // locating wrote nothing
}

TEST_F(CfAccess, FileTableOfFourteenFilesIsSearchedIntoItsSecondBlock) {
  fsys::path p = sound_file("many.aqf");
  auto b = slurp(p);
  // Move file 1 to entry 13 (offset 0 of the table's second block, block 7).
  const size_t ft = 4 * 256;
  // Entries begin at byte 48 of the table and take 16 bytes each: the file number, then its
  // directory block.
  uint32_t rd = word_at(b, ft + 48 + 4);
  set_word(b, ft + 4, 2);
  set_word(b, ft + 24, 14);
  // The 13 filler entries, numbered 100 to 112, end at 48 + 13 * 16 = 256, exactly the end of the
  // block, which pushes file 1 to the start of the next one.
  for (uint32_t i = 0; i < 13; ++i) set_word(b, ft + 48 + 16 * i, 100 + i), set_word(b, ft + 52 + 16 * i, rd);
  b.resize(8 * 256, 0);
  std::copy(b.begin() + ft, b.begin() + ft + 256, b.begin() + 6 * 256);  // the table at 6 and 7
  set_word(b, 7 * 256, 1);
  set_word(b, 7 * 256 + 4, rd);
  set_word(b, 3 * 256 + 32, 6);  // user row: table at block 6
  spill(p, b);

  ASSERT_EQ(tie(p, 2, false), 0);
  file_state& fs = request(2);
  ASSERT_TRUE(ffind(fs, 1, 0, 1000, 0, 0, 0, 0, cf::mode_tie, nullptr));
  // This is the block that holds the entry, 7, not the table's first block, 6.
  EXPECT_EQ(fs.ftab_block, 7u);
  EXPECT_EQ(fs.rd_start, rd);
  frdrcd(fs);
  EXPECT_EQ(fs.mask, cf::owner_access_new);
  fs.file = 99;  // no such file
  EXPECT_FALSE(ffind(fs, 99, 0, 1000, 0, 0, 0, 0, cf::mode_tie, nullptr));
  file_close_or_unlock(fs);
}

TEST_F(CfAccess, DamagedFilesAreRefusedAndLeftAsTheyWere) {
  const fsys::path p = sound_file("sound.aqf");
  const auto good = slurp(p);
  // Read from the sound file, so the directory cases hit the right block wherever it was placed.
  const uint32_t rd = word_at(good, 4 * 256 + 52);
  struct damage {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    int code;
  } cases[] = {
      {"empty", [](auto& b) { b.clear(); }, cferr::data_damaged},
      {"cut inside the file table", [](auto& b) { b.resize(1000); }, cferr::data_damaged},
      {"text", [](auto& b) { b.assign(2000, 'x'); }, cferr::data_damaged},
      {"master magic", [](auto& b) { b[0] = 'X'; }, cferr::data_damaged},
      {"user table past the end", [](auto& b) { set_word(b, 8, 999); }, cferr::data_damaged},
      {"queue of 63", [](auto& b) { set_word(b, 256 + 8, 63); }, cferr::data_damaged},
      {"queue past the last block", [](auto& b) { set_word(b, 256 + 20, 0x7FFFFFFF); }, cferr::data_damaged},
      {"user table magic", [](auto& b) { b[3 * 256] = 'X'; }, cferr::data_damaged},
      {"no user row", [](auto& b) { set_word(b, 3 * 256 + 8, 0); }, cferr::unauthorized},
      {"file table past the end", [](auto& b) { set_word(b, 3 * 256 + 32, 40); }, cferr::data_damaged},
      {"file table longer than the file", [](auto& b) { set_word(b, 4 * 256 + 4, 9); }, cferr::data_damaged},
      {"directory past the end", [](auto& b) { set_word(b, 4 * 256 + 52, 1u << 20); }, cferr::data_damaged},
      {"directory magic", [=](auto& b) { b[rd * 256] = 'X'; }, cferr::data_damaged},
      {"22 components in one block", [=](auto& b) { set_word(b, rd * 256 + 24, 22); }, cferr::data_damaged},
      {"access matrix past the end",
       [=](auto& b) { set_word(b, rd * 256 + 64, 0), set_word(b, rd * 256 + 72, 500); }, cferr::data_damaged},
  };
  int32_t n = 10;
  for (const damage& d : cases) {
    // Every case starts again from the sound bytes, so damage never adds up.
    auto bytes = good;
    d.change(bytes);
    spill(p, bytes);
    // Tying succeeds even for an empty or damaged file; the contents are judged only when the file
    // is located.
    ASSERT_EQ(tie(p, n, true), 0) << d.what;
    file_state& fs = request(n);
    EXPECT_EQ(code_of([&] {
                // A lookup that merely finds nothing becomes not_in_system, so it cannot pass for
                // data_damaged. frdrcd follows so that damage in the directory itself is reached
                // too.
                if (!ffind(fs, 1, 0, 1000, 0, 0, 0, 0, cf::mode_tie, nullptr)) fercm(fs, cferr::not_in_system, w);
                frdrcd(fs);
              }),
              d.code)
        << d.what;
    // The failure unlocked the file: another tie locks it at once.
    ASSERT_EQ(tie(p, n + 1, true), 0);
    // The first tie is still open here, so this lock succeeds only if the error gave up the lock
    // held through it.
    EXPECT_EQ(comp_lock(n + 1, 0, w), 0) << d.what;
    comp_unlock(n + 1, w);
    EXPECT_EQ(slurp(p), bytes) << d.what;
    comp_untie(n, w);
    comp_untie(n + 1, w);
    n += 2;
  }
}

TEST_F(CfAccess, ATieOfAnotherPassnumberIsRefusedBeforeAnyRead) {
  fsys::path p = dir / "junk.aqf";
  spill(p, std::vector<uint8_t>(300, 'j'));
  ASSERT_EQ(tie(p, 3, true, 5), 0);
  file_state& fs = request(3, 0);
  // The contents are junk, so unauthorized shows that the passnumber is compared first; with the
  // tie's own 5 the same file gives data_damaged.
  EXPECT_EQ(code_of([&] { ffind(fs, 1, 0, 1000, 0, 0, 0, 0, cf::mode_tie, nullptr); }), cferr::unauthorized);
  EXPECT_EQ(code_of([&] { ffind(fs, 1, 0, 1000, 5, 0, 0, 0, cf::mode_tie, nullptr); }), cferr::data_damaged);
}

TEST_F(CfAccess, AFileByPathIsCreatedOnlyWhenAllowedForUser1000) {
  file_state& fs = engine_state(w);
  fs.help_path = (dir / "help.afl").string();
  // The file is reached through help_path, with no tie. ffind returns false even on success, as a
  // new container has no file 1, so code 0 only means that no error was raised.
  auto locate = [&](bool create, uint32_t user) {
    sup_wr32(w, sup::user_number, user);
    fs.create_if_missing = create;
    fs.for_update = create;
    return code_of([&] {
      EXPECT_FALSE(ffind(fs, 1, 0, user, 0, 0, 0, 0, cf::mode_help, nullptr));
      file_close_or_unlock(fs);
    });
  };
  EXPECT_EQ(locate(false, 1000), cferr::not_in_system);
  EXPECT_EQ(locate(true, 7), cferr::not_in_system);
  EXPECT_FALSE(fsys::exists(fs.help_path));
  // The last call below depends on the file made here: user 7 is then refused for lacking a row,
  // not because the file is missing.
  EXPECT_EQ(locate(true, 1000), 0);
  EXPECT_EQ(fsys::file_size(fs.help_path), 1280u);
  EXPECT_EQ(locate(false, 7), cferr::unauthorized);  // user 7 has no row
  // The state belongs to the workspace and not to this call, so the flags are put back.
  fs.create_if_missing = fs.for_update = false;
}

TEST_F(CfAccess, DataBlocksEndInZerosAndAreReadOnlyInsideTheFile) {
  fsys::path p = sound_file("data.aqf");
  auto b = slurp(p);
  b.resize(10 * 256, 0xFF);  // whatever an earlier record left there
  spill(p, b);
  ASSERT_EQ(tie(p, 4, false), 0);
  file_state& fs = request(4);
  ffind(fs, 1, 0, 1000, 0, 0, 0, 0, cf::mode_tie, nullptr);
  std::vector<uint8_t> value(300, 0xAB);
  // The 300 bytes go into blocks 7 and 8, 512 bytes in all; the last 212 must be zeros and not the
  // 0xFF stored there before.
  fwrite_data(fs, 7, 2, value.data(), value.size());
  std::vector<uint8_t> back(512);
  fread_data(fs, 7, 2, back.data());
  for (size_t i = 0; i < back.size(); ++i) ASSERT_EQ(back[i], i < 300 ? 0xAB : 0) << i;
  // The file has blocks 0 to 9, so a read of 9 and 10 is refused although its first block exists.
  EXPECT_EQ(code_of([&] { fread_data(fs, 9, 2, back.data()); }), cferr::data_damaged);
  // The error before this let go of the file, so it has to be located again before writing.
  ffind(fs, 1, 0, 1000, 0, 0, 0, 0, cf::mode_tie, nullptr);
  fwrite_data(fs, 12, 1, value.data(), 10);  // past the end: the file grows, and may be read
  // Block 12 becomes the last one, making 13 blocks counted from 0; the engine's count must grow
  // with the write, or the read that follows would be refused.
  EXPECT_EQ(fs.file_blocks, 13u);
  fread_data(fs, 12, 1, back.data());
  EXPECT_EQ(back[9], 0xAB);
  EXPECT_EQ(back[10], 0);
  file_close_or_unlock(fs);
  EXPECT_EQ(fsys::file_size(p), 13u * 256);
}

}  // namespace
}  // namespace kova
