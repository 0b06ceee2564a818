// Writes that need several staging chunks in a small workspace: the file
// holds one conversion of the whole array, at the position asked for, and a
// value the code cannot hold stops the write before its first byte.
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../support/function_fixture.h"
#include "../unit/evaluator_support.h"
#include "core/clear.h"
#include "session/immediate.h"
#include "host/charset.h"

namespace kova::test {
namespace {

constexpr size_t count = 150000;  // 600 000 bytes of integers in a block of 1 MB

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct NativeChunksTest : ::testing::Test {
  NativeChunksTest() : ctx(1u << 20), w(ctx.block()) {
    clear_ws(w);
    task.w = w;
    ctx.task = &task;
    ctx.lines = std::make_unique<session_lines>();
  }
  void SetUp() override {
    char templ[] = "/tmp/kova_native_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir = templ;
    file = dir + "/data";
  }
  void TearDown() override { { std::error_code ignored; std::filesystem::remove_all(dir, ignored); } }

  std::string run(const std::string& line) {
    g_output.clear();
    run_session_line(line, w);
    std::string out = internal_to_utf8(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(g_output.data()), g_output.size()));
    for (char& c : out)
      if (c == '\r') c = '\n';
    return out;
  }

  std::string dir, file;
  ws_context ctx;
  ws* w;
  test_task task;
};

TEST_F(NativeChunksTest, StagedWritesMatchOneConversion) {
  ASSERT_EQ(run("V←" + std::to_string(count) + "⍴¯3+⍳7"), "");
  ASSERT_EQ(run("T←'" + file + "' ⎕NCREATE 0"), "");
  ASSERT_EQ(run("'abcdefgh' ⎕NWRITE T 4"), "");
  // Doubles after the first 8 bytes, in chunks of the free space.
  ASSERT_EQ(run("V ⎕NREPLACE T 8 3"), "");
  std::vector<uint8_t> expected(8 + 8 * count);
  std::memcpy(expected.data(), "abcdefgh", 8);
  for (size_t i = 0; i < count; ++i) {
    const double d = static_cast<double>(static_cast<int>(i % 7) - 2);
    std::memcpy(expected.data() + 8 + 8 * i, &d, 8);
  }
  EXPECT_EQ(read_bytes(file), expected);
  // Appended 16-bit integers follow, every chunk after the one before.
  ASSERT_EQ(run("V ⎕NAPPEND T 163"), "");
  for (size_t i = 0; i < count; ++i) {
    const int16_t s = static_cast<int16_t>(static_cast<int>(i % 7) - 2);
    const auto* b = reinterpret_cast<const uint8_t*>(&s);
    expected.insert(expected.end(), b, b + 2);
  }
  EXPECT_EQ(read_bytes(file), expected);
  EXPECT_EQ(run("⎕NSIZE T"), std::to_string(expected.size()) + "\n");
  // A value out of the 16-bit range at the very end: nothing is written.
  ASSERT_EQ(run("V[" + std::to_string(count) + "]←70000"), "");
  EXPECT_EQ(run("V ⎕NWRITE T 163 0").substr(0, 12), "DOMAIN ERROR");
  EXPECT_EQ(read_bytes(file), expected);
  // Reading more than the workspace holds is WS FULL, and the position stays.
  EXPECT_EQ(run("⍴⎕NREAD T 3 ¯1 8").substr(0, 7), "WS FULL");
  EXPECT_EQ(run("⎕NREAD T 4 2 0"), "ab\n");
  EXPECT_EQ(run("⎕NREAD T 4 2"), "cd\n");
}

}  // namespace
}  // namespace kova::test
