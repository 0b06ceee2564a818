// The task's tie table on real files.
#include "files/cf_ties.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>

#include "../unit/evaluator_support.h"
#include "cf_test_support.h"
#include "files/cf_errors.h"
#include "files/cf_host.h"
#include "core/supervisor.h"

namespace kova {
namespace {

using test::host_text;
using test::internal;

struct ties : test::ws_fixture {
  test::temp_folder dir;
  component_files_state& files() { return get_task_component_files(w); }
  // A file of the folder by its APL name (a host path, so no extension).
  std::vector<uint8_t> name(const std::string& n) { return internal(dir.file(n)); }
  int create(const std::string& n, int32_t tie) {
    const auto v = name(n);
    return comp_create(v.data(), static_cast<int32_t>(v.size()), tie, w);
  }
  int tie(const std::string& n, int32_t t, bool shared = false, int32_t pass = 0) {
    const auto v = name(n);
    return comp_tie(v.data(), static_cast<int32_t>(v.size()), t, shared, pass, w);
  }
  std::vector<int32_t> nums() {
    int32_t buffer[cft::max_ties];
    uint32_t count = 0;
    EXPECT_EQ(comp_nums(count, buffer, sizeof buffer + 1, w), 0);
    return {buffer, buffer + count};
  }
  std::string error() { return host_text(latest_error_afl(w)); }
};

TEST_F(ties, HostPathsOfNames) {
  struct row {
    std::string name;
    std::string ends;  // the path ends so; empty: no path
  };
  const row rows[] = {
      {"/tmp/abc", "/tmp/abc"},        // a host path as it stands
      {"/tmp/x.y", "/tmp/x.y"},
      {"abc", "/abc.aqf"},             // a plain name gets the extension
      {"3 abc", "/abc.aqf"},           // in library 3
      {"a:b", "a:b"},                  // a colon: no extension
      {std::string(1001, 'a'), ""},
  };
  for (const row& r : rows) {
    const auto v = internal(r.name);
    const std::string p = get_pathname_compfile(v.data(), static_cast<int32_t>(v.size()));
    if (r.ends.empty()) {
      EXPECT_EQ(p, "") << r.name;
    } else {
      ASSERT_GE(p.size(), r.ends.size()) << r.name;
      EXPECT_EQ(p.substr(p.size() - r.ends.size()), r.ends) << r.name;
    }
  }
}

TEST_F(ties, TheTableKeepsSlotOrderAndRefusesDuplicatesAndA51stTie) {
  for (int32_t t : {5, 2}) ASSERT_EQ(create("f" + std::to_string(t), t), 0);
  EXPECT_EQ(comp_get_next_tie(w), 6);
  ASSERT_EQ(comp_untie(5, w), 0);
  ASSERT_EQ(tie("f5", 9), 0);
  EXPECT_EQ(nums(), (std::vector<int32_t>{9, 2}));
  // A used tie number: refused, the tie stays as it was.
  EXPECT_EQ(tie("f2", 9), cferr::io_error);
  EXPECT_EQ(error(), "Duplicate tie number");
  EXPECT_EQ(create("new", 2), 3);
  EXPECT_EQ(comp_slot(9, w)->path, dir.file("f5"));
  EXPECT_EQ(::access(dir.file("new").c_str(), F_OK), -1);
  // The names in slot order, padded to the longest.
  uint32_t rows = 0, width = 0;
  uint8_t buffer[400];
  ASSERT_EQ(comp_names(rows, width, buffer, sizeof buffer, w), 0);
  EXPECT_EQ(rows, 2u);
  EXPECT_EQ(width, dir.file("f5").size());
  EXPECT_EQ(comp_names(rows, width, buffer, 2 * width - 1, w), 4);
  int32_t few[2];
  uint32_t count = 0;
  EXPECT_EQ(comp_nums(count, few, 8, w), 4);
  // Fill the table, then one more.
  ASSERT_EQ(create("s", 10), 0);
  ASSERT_EQ(comp_untie(10, w), 0);
  for (int32_t t = 10; t < 58; ++t) ASSERT_EQ(tie("s", t, true), 0) << t;
  EXPECT_EQ(tie("s", 99, true), cferr::io_error);
  EXPECT_EQ(error(), "Too many tied files");
  comp_untie_all(w);
  EXPECT_EQ(comp_get_next_tie(w), 1);
  EXPECT_TRUE(nums().empty());
}

TEST_F(ties, TyingMapsHostResults) {
  EXPECT_EQ(tie("none", 1), cferr::not_in_system);
  ASSERT_EQ(create("f", 1), 0);
  EXPECT_EQ(comp_untie(1, w), 0);
  EXPECT_EQ(comp_untie(1, w), 0);  // no longer tied: nothing to do
  EXPECT_EQ(create("f", 1), 3);  // the file exists
  EXPECT_EQ(error(), "File exists");
  EXPECT_EQ(find_comp_tie(1, files()), -1);
  EXPECT_EQ(find_comp_tie(0, files()), -1);
  // Calls on a tie that is not there.
  char b[4];
  EXPECT_EQ(comp_read(1, 4, 0, b, w), 1);
  EXPECT_EQ(comp_write(1, 4, 0, b, w), 1);
  EXPECT_EQ(comp_lock(1, 0, w), 1);
  EXPECT_EQ(comp_unlock(1, w), 1);
  EXPECT_EQ(comp_physical_size(1, w), 0);
}

TEST_F(ties, BlocksAndTheOperationLockOfSharedTies) {
  ASSERT_EQ(create("f", 1), 0);
  ASSERT_EQ(comp_write(1, 5, 251, "hello", w), 0);
  EXPECT_EQ(comp_physical_size(1, w), 256);
  ASSERT_EQ(comp_untie(1, w), 0);
  ASSERT_EQ(tie("f", 1, true, 7), 0);
  ASSERT_EQ(tie("f", 2, true, 7), 0);
  char b[5];
  ASSERT_EQ(comp_read(2, 5, 251, b, w), 0);
  EXPECT_EQ(std::string(b, 5), "hello");
  EXPECT_EQ(comp_lock(1, 0, w), 6);  // another passnumber
  ASSERT_EQ(comp_lock(1, 7, w), 0);
  // The second tie of this task is kept out while the first holds the lock.
  int result = 0;
  EXPECT_EQ(host_lock_afl(comp_slot(2, w)->ref, &result, 0), cfh::busy);
  EXPECT_EQ(comp_unlock(1, w), 0);
  EXPECT_EQ(host_lock_afl(comp_slot(2, w)->ref, &result, 0), 0);
  host_unlock_afl(comp_slot(2, w)->ref, &result);
}

// The wait polls attention and leaves a request pending for the caller.
// A file opened alone by another task or process: the tie waits about
// 10 s, polling attention, then answers FILE OR COMPONENT HELD.
TEST_F(ties, AFileTiedAloneElsewhereIsHeldForAboutTenSeconds) {
  test::test_task task;
  task.w = w;
  ctx.task = &task;
  test::g_polls = 0;
  test::g_requests_at = {{1, 1}};
  sup_wr16(w, sup::attn_accept, 1);
  sup_wr16(w, sup::attn_requests, 0);
  ASSERT_EQ(create("f", 1), 0);
  ASSERT_EQ(comp_untie(1, w), 0);
  int elsewhere = -1, result = 0;
  ASSERT_EQ(host_open_afl_write(dir.file("f").c_str(), true, &elsewhere, &result), cfh::ok);
  const auto t = std::chrono::steady_clock::now();
  EXPECT_EQ(tie("f", 2, true), cferr::held);
  EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count(), 9.5);
  ctx.task = nullptr;
  EXPECT_GT(test::g_polls, 20);
  test::g_requests_at.clear();
  EXPECT_EQ(sup_rd16(w, sup::attn_requests), 1);
  EXPECT_TRUE(w->state & st::attention_seen);
  EXPECT_EQ(find_comp_tie(2, files()), -1);
  host_close_afl(&elsewhere, &result);
}

// A file this task itself keeps from the tie (a tie for itself alone, or
// an exclusive tie asked while it has shared ones) answers at once; shared
// ties of one task live side by side.
TEST_F(ties, AFileThisTaskKeepsFromATieIsHeldAtOnce) {
  ASSERT_EQ(create("f", 1), 0);
  const auto t = std::chrono::steady_clock::now();
  EXPECT_EQ(tie("f", 2, true), cferr::held);
  EXPECT_EQ(tie("f", 3, false), cferr::held);
  EXPECT_EQ(comp_lock(1, 0, w), 0);  // exclusive: no lock needed
  ASSERT_EQ(comp_untie(1, w), 0);
  EXPECT_EQ(tie("f", 4, true), 0);
  EXPECT_EQ(tie("f", 5, true), 0);
  EXPECT_EQ(tie("f", 6, false), cferr::held);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count(), 1.0);
  EXPECT_EQ(nums(), (std::vector<int32_t>{4, 5}));
}

TEST_F(ties, EraseClosesEveryTieOfTheFileFirst) {
  ASSERT_EQ(create("f", 1), 0);
  ASSERT_EQ(comp_untie(1, w), 0);
  ASSERT_EQ(tie("f", 1, true), 0);
  ASSERT_EQ(tie("f", 2, true), 0);
  ASSERT_EQ(create("g", 3), 0);
  const auto f = name("f");
  const int32_t n = static_cast<int32_t>(f.size());
  EXPECT_EQ(comp_erase(f.data(), n, 3, w), cferr::io_error);
  EXPECT_EQ(error(), "File name does not match tie number");
  EXPECT_EQ(comp_erase(f.data(), n, 4, w), cferr::io_error);
  EXPECT_EQ(error(), "File tie number not found");
  // Another open of the file (another task or process) keeps it.
  int other = -1, result = 0;
  ASSERT_EQ(host_open_afl_read(dir.file("f").c_str(), &other, &result), 0);
  EXPECT_EQ(comp_erase(f.data(), n, 0, w), cferr::io_error);
  EXPECT_EQ(error(), "Device or resource busy");
  EXPECT_EQ(::access(dir.file("f").c_str(), F_OK), 0);
  host_close_afl(&other, &result);
  ASSERT_EQ(tie("f", 1, true), 0);
  ASSERT_EQ(tie("f", 2, true), 0);
  EXPECT_EQ(comp_erase(f.data(), n, 0, w), 0);
  EXPECT_EQ(nums(), (std::vector<int32_t>{3}));
  EXPECT_EQ(::access(dir.file("f").c_str(), F_OK), -1);
  EXPECT_EQ(comp_erase(f.data(), n, 0, w), cferr::io_error);
  EXPECT_EQ(error(), "No such file or directory");
}

TEST_F(ties, RenameKeepsTheTieWorking) {
  ASSERT_EQ(create("f", 1), 0);
  ASSERT_EQ(create("g", 2), 0);
  ASSERT_EQ(comp_write(1, 3, 0, "abc", w), 0);
  const auto g = name("g"), h = name("h");
  // Never over an existing file.
  EXPECT_EQ(comp_rename(nullptr, 0, g.data(), static_cast<int32_t>(g.size()), 1, w), cferr::io_error);
  EXPECT_EQ(error(), "File exists");
  ASSERT_EQ(comp_rename(nullptr, 0, h.data(), static_cast<int32_t>(h.size()), 1, w), 0);
  EXPECT_EQ(comp_slot(1, w)->path, dir.file("h"));
  EXPECT_EQ(comp_slot(1, w)->name, std::string(h.begin(), h.end()));
  EXPECT_TRUE(comp_slot(1, w)->exclusive);
  char b[3];
  ASSERT_EQ(comp_read(1, 3, 0, b, w), 0);
  EXPECT_EQ(std::string(b, 3), "abc");
  EXPECT_EQ(::access(dir.file("f").c_str(), F_OK), -1);
  // By name, and a tie that is not there.
  const auto i = name("i");
  EXPECT_EQ(comp_rename(g.data(), static_cast<int32_t>(g.size()), i.data(), static_cast<int32_t>(i.size()), 0, w), 0);
  EXPECT_EQ(comp_slot(2, w)->path, dir.file("i"));
  EXPECT_EQ(comp_rename(nullptr, 0, g.data(), static_cast<int32_t>(g.size()), 7, w), cferr::io_error);
  EXPECT_EQ(error(), "File tie number not found");
}

TEST_F(ties, TheLatestErrorIsAMessageOrTheHostsText) {
  // A host result; then a message of the table; then a host call again.
  EXPECT_EQ(tie("none", 1), cferr::not_in_system);
  EXPECT_EQ(error(), "No such file or directory");
  ASSERT_EQ(create("f", 1), 0);
  EXPECT_EQ(tie("f", 1), cferr::io_error);
  EXPECT_EQ(error(), "Duplicate tie number");
  char b;
  EXPECT_EQ(comp_read(1, 1, 0, &b, w), 3);
  EXPECT_EQ(error(), "Input/output error");
  // Trailing line ends go, one or two.
  component_files_state& f = files();
  for (const char* text : {"text\r\n", "text\n", "text"}) {
    std::snprintf(f.message, sizeof f.message, "%s", text);
    f.message_set = true;
    EXPECT_EQ(error(), "text");
  }
}

TEST_F(ties, TheLibraryListingTakesEveryKindOfComponentFile) {
  ASSERT_EQ(create("typed", 1), 0);   // the type attribute or its sidecar
  std::ofstream(dir.file("named.AQF")) << "x";
  std::ofstream(dir.file("found")) << "MDIR....";
  std::ofstream(dir.file("other.txt")) << "text";
  ::mkdir(dir.file("folder.aqf").c_str(), 0755);
  std::vector<std::string> names;
  EXPECT_EQ(comp_lib(dir.path.c_str(), names), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"found", "named", "typed"}));
  names.clear();
  EXPECT_EQ(comp_lib(dir.file("none").c_str(), names), 0);
  EXPECT_TRUE(names.empty());
}

TEST_F(ties, ThePathModeFileOpensForOneOperation) {
  const std::string p = dir.file("lib.afl");
  ASSERT_EQ(create_afl(p.c_str(), w), 0);
  ASSERT_EQ(open_afl_write(p.c_str(), w), 0);
  ASSERT_EQ(write_afl(4, 0, "MDIR", w), 0);
  ASSERT_EQ(sync_afl(w), 0);
  ASSERT_EQ(close_afl(w), 0);
  ASSERT_EQ(open_afl_read(p.c_str(), w), 0);
  char b[4];
  ASSERT_EQ(read_afl(4, 0, b, w), 0);
  EXPECT_EQ(std::string(b, 4), "MDIR");
  EXPECT_EQ(write_afl(4, 0, "XXXX", w), 3);  // opened for reading
  EXPECT_EQ(close_afl(w), 0);
  EXPECT_EQ(open_afl_read(dir.file("none").c_str(), w), 1);
}

}  // namespace
}  // namespace kova
