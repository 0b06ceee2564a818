// The host primitives of the component files on real files.
#include "files/cf_host.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "cf_test_support.h"

namespace kova {
namespace {

using test::temp_folder;

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

struct host_files : ::testing::Test {
  temp_folder dir;
  int result = 0;
  // An existing file opened for writing, shared.
  int open_shared(const std::string& p) {
    int ref = -1;
    EXPECT_EQ(host_open_afl_write(p.c_str(), false, &ref, &result), 0);
    return ref;
  }
};

TEST_F(host_files, CreateRefusesAnExistingNameAndTypesTheNewFile) {
  const std::string p = dir.file("a.aqf");
  ASSERT_EQ(host_create_afl(p.c_str(), &result), 0);
  EXPECT_EQ(result, 0);
  // Type and creator: attributes, or the sidecar where they are refused.
  char type[5] = {}, creator[5] = {};
  if (::getxattr(p.c_str(), cfh::type_attr, type, 4) == 4) {
    ASSERT_EQ(::getxattr(p.c_str(), cfh::creator_attr, creator, 4), 4);
    EXPECT_STREQ(type, "KVFL");
    EXPECT_STREQ(creator, "RUZe");
  } else {
    EXPECT_EQ(contents(p + cfh::sidecar_suffix), "KVFLRUZe");
  }
  put(p, "keep");
  EXPECT_EQ(host_create_afl(p.c_str(), &result), cfh::failed);
  EXPECT_EQ(result, EEXIST);
  EXPECT_EQ(contents(p), "keep");
  // No folder to create it in.
  EXPECT_EQ(host_create_afl(dir.file("none/b").c_str(), &result), cfh::failed);
}

TEST_F(host_files, OpeningAMissingFileAnswersAtOnce) {
  int ref = 7;
  const auto t = std::chrono::steady_clock::now();
  EXPECT_EQ(host_open_afl_write(dir.file("none").c_str(), true, &ref, &result), cfh::no_such_file);
  EXPECT_EQ(host_open_afl_read(dir.file("none").c_str(), &ref, &result), cfh::no_such_file);
  EXPECT_EQ(result, ENOENT);
  EXPECT_LT(seconds_since(t), 0.2);
  // A folder is not a component file.
  EXPECT_EQ(host_open_afl_read(dir.path.c_str(), &ref, &result), cfh::failed);
}

TEST_F(host_files, WritesPastTheEndFillTheGapWithZerosAndReadsMustBeWhole) {
  const std::string p = dir.file("f");
  put(p, std::string(100, 'x'));
  const int ref = open_shared(p);
  ASSERT_EQ(host_write_afl(10, 1000, "0123456789", ref, &result), 0);
  EXPECT_EQ(host_physical_size(ref, &result), 1010);
  const std::string c = contents(p);
  EXPECT_EQ(c.substr(0, 100), std::string(100, 'x'));
  EXPECT_EQ(c.substr(100, 900), std::string(900, '\0'));
  EXPECT_EQ(c.substr(1000), "0123456789");
  char buffer[20];
  EXPECT_EQ(host_read_afl(10, 1000, buffer, ref, &result), 0);
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
  // A read that runs past the end fails.
  EXPECT_EQ(host_read_afl(20, 1000, buffer, ref, &result), cfh::failed);
  int r = ref;
  EXPECT_EQ(host_close_afl(&r, &result), 0);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(host_close_afl(&r, &result), cfh::failed);
}

// The open modes and the operation lock keep two opens of one process apart,
// and a lock stays when another descriptor of the file is closed.
TEST_F(host_files, LocksSeparateOpensOfOneProcess) {
  const std::string p = dir.file("f");
  put(p, "data");
  const int a = open_shared(p), b = open_shared(p);
  ASSERT_EQ(host_lock_afl(a, &result, 0), 0);
  int c = open_shared(p);
  host_close_afl(&c, &result);
  EXPECT_EQ(host_lock_afl(b, &result, 0), cfh::busy);
  EXPECT_EQ(host_lock_afl(b, &result, -1), cfh::busy);
  auto t = std::chrono::steady_clock::now();
  EXPECT_EQ(host_lock_afl(b, &result, 3), cfh::busy);  // 4 attempts, 4 sleeps of 100 ms
  EXPECT_GE(seconds_since(t), 0.39);
  EXPECT_LT(seconds_since(t), 1.5);
  EXPECT_EQ(host_unlock_afl(a, &result), 0);
  EXPECT_EQ(host_lock_afl(b, &result, 0), 0);
  host_unlock_afl(b, &result);
  // A read-only descriptor cannot take a write lock: a failure, not busy.
  int r = -1;
  ASSERT_EQ(host_open_afl_read(p.c_str(), &r, &result), 0);
  EXPECT_EQ(host_lock_afl(r, &result, 0), cfh::failed);
  int x = a, y = b;
  for (int* ref : {&r, &x, &y}) host_close_afl(ref, &result);
}

// A lock that another open holds is waited for in the kernel's queue: it
// is had as soon as the holder lets it go, not at a next try.
TEST_F(host_files, AWaitedLockIsHadWhenItsHolderLetsGo) {
  const std::string p = dir.file("f");
  put(p, "data");
  const int a = open_shared(p), b = open_shared(p);
  ASSERT_EQ(host_lock_afl(a, &result, 0), 0);
  std::thread holder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int r = 0;
    host_unlock_afl(a, &r);
  });
  const auto t = std::chrono::steady_clock::now();
  EXPECT_EQ(host_lock_afl(b, &result, 49), 0);
  const double waited = seconds_since(t);
  holder.join();
  EXPECT_GE(waited, 0.015);
  EXPECT_LT(waited, 0.095) << "a try 100 ms later would be too late";
  EXPECT_EQ(host_lock_afl(a, &result, 0), cfh::busy);
  host_unlock_afl(b, &result);
  int x = a, y = b;
  for (int* ref : {&x, &y}) host_close_afl(ref, &result);
}

// (An open kept out by one for this task alone: the tie table's tests.)
TEST_F(host_files, SharedOpensAndReadsLiveSideBySide) {
  const std::string p = dir.file("f");
  put(p, "data");
  int s1 = -1, s2 = -1, r1 = -1;
  EXPECT_EQ(host_open_afl_write(p.c_str(), false, &s1, &result), 0);
  EXPECT_EQ(host_open_afl_write(p.c_str(), false, &s2, &result), 0);
  EXPECT_EQ(host_open_afl_read(p.c_str(), &r1, &result), 0);
  for (int* ref : {&s1, &s2, &r1}) host_close_afl(ref, &result);
}

TEST_F(host_files, RenameStaysInItsFolderAndNeverReplaces) {
  const std::string a = dir.file("a"), b = dir.file("b");
  put(a, "A");
  put(b, "B");
  EXPECT_EQ(host_rename_afl(a.c_str(), b.c_str(), &result), cfh::failed);
  EXPECT_EQ(result, EEXIST);
  EXPECT_EQ(contents(a), "A");
  EXPECT_EQ(contents(b), "B");
  ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
  EXPECT_EQ(host_rename_afl(a.c_str(), dir.file("sub/c").c_str(), &result), cfh::failed);
  EXPECT_EQ(result, EIO);
  EXPECT_EQ(host_rename_afl(a.c_str(), dir.file("c").c_str(), &result), 0);
  EXPECT_EQ(contents(dir.file("c")), "A");
  EXPECT_EQ(::access(a.c_str(), F_OK), -1);
}

TEST_F(host_files, EraseAndErrorTexts) {
  const std::string p = dir.file("e.aqf");
  ASSERT_EQ(host_create_afl(p.c_str(), &result), 0);
  EXPECT_EQ(host_erase_afl(p.c_str(), &result), 0);
  EXPECT_EQ(::access(p.c_str(), F_OK), -1);
  EXPECT_EQ(::access((p + cfh::sidecar_suffix).c_str(), F_OK), -1);
  EXPECT_EQ(host_erase_afl(p.c_str(), &result), cfh::failed);
  EXPECT_EQ(result, ENOENT);
  char text[64];
  host_error_text(ENOENT, text, sizeof text);
  EXPECT_STREQ(text, "No such file or directory");
  host_error_text(0, text, sizeof text);
  EXPECT_STREQ(text, "No error message available");
  host_error_text(ENOENT, text, 5);
  EXPECT_STREQ(text, "No s");
}

TEST_F(host_files, AStoppedHostRefusesEveryWriteAfterItsBudget) {
  const std::string p = dir.file("f");
  put(p, "");
  int ref = open_shared(p);
  host_fail_after_writes(2);
  EXPECT_EQ(host_write_afl(1, 0, "a", ref, &result), 0);
  EXPECT_EQ(host_write_afl(1, 1, "b", ref, &result), 0);
  EXPECT_EQ(host_write_afl(1, 2, "c", ref, &result), cfh::failed);
  EXPECT_EQ(result, EIO);
  EXPECT_EQ(host_sync_afl(ref, &result), cfh::failed);
  EXPECT_EQ(host_create_afl(dir.file("g").c_str(), &result), cfh::failed);
  char c;
  EXPECT_EQ(host_read_afl(1, 1, &c, ref, &result), 0);  // reading goes on
  host_fail_after_writes(-1);
  EXPECT_EQ(host_write_afl(1, 2, "c", ref, &result), 0);
  EXPECT_EQ(host_sync_afl(ref, &result), 0);
  EXPECT_EQ(contents(p), "abc");
  host_close_afl(&ref, &result);
}

}  // namespace
}  // namespace kova
