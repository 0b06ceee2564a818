// The library loader over the dynamic loader: a library the system knows by
// its own name, a routine found and called, what is not there, and the
// naming rule for the program's own library folder.

#include "host/library_loader.h"

#include <gtest/gtest.h>

namespace kova {
namespace {

TEST(library_loader, opens_finds_and_unloads) {
  LibraryHandle* libc = host_load_library("libc.so.6");
  ASSERT_NE(libc, nullptr);
  EXPECT_EQ(libc->kind, library_kind::dynamic);
  auto* abs_fn = reinterpret_cast<int (*)(int)>(host_find_routine(libc, "abs"));
  ASSERT_NE(abs_fn, nullptr);
  EXPECT_EQ(abs_fn(-42), 42);
  EXPECT_EQ(host_find_routine(libc, "no_such_routine_here"), nullptr);
  EXPECT_EQ(host_unload_library(libc), 0);
}

TEST(library_loader, what_does_not_open_gives_null) {
  EXPECT_EQ(host_load_library("no_such_library_kova"), nullptr);
  EXPECT_EQ(host_load_library("/no/such/folder/lib.so"), nullptr);
  EXPECT_EQ(host_load_library(""), nullptr);
  EXPECT_EQ(host_find_routine(nullptr, "abs"), nullptr);
  EXPECT_EQ(host_unload_library(nullptr), 0);
}

TEST(library_loader, short_names) {
  EXPECT_TRUE(is_short_library_name("kova_sqlite"));
  EXPECT_TRUE(is_short_library_name("abcdefghijklmnopqrstuvw"));    // 23
  EXPECT_FALSE(is_short_library_name("abcdefghijklmnopqrstuvwx"));  // 24
  EXPECT_FALSE(is_short_library_name("lib/x"));
  EXPECT_FALSE(is_short_library_name("a:b"));
}

}  // namespace
}  // namespace kova
