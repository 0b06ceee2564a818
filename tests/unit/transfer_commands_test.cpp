// )OUT and )IN over real files: the records written, files of EBCDIC cards,
// the texts the restricted reader refuses, and the failures that must leave
// the workspace or an existing file as they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../support/function_fixture.h"
#include "commands/transfer_file.h"
#include "core/clear.h"
#include "core/integrity.h"
#include "eval/immediate.h"
#include "evaluator_support.h"
#include "host/charset.h"

namespace kova::test {
namespace {

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// ASCII records of the given forms (UTF-8 APL text), each an object.
std::vector<uint8_t> ascii_file(const std::vector<std::string>& forms) {
  std::vector<uint8_t> file;
  for (const auto& f : forms) {
    const auto t = utf8_to_internal(f).text;
    append_transfer_records(file, t.data(), t.size());
  }
  return file;
}

struct TransferCommandsTest : ::testing::Test {
  TransferCommandsTest() : ctx(1u << 20), w(ctx.block()) {
    clear_ws(w);
    task.w = w;
    ctx.task = &task;
    ctx.lines = std::make_unique<session_lines>();
    g_output.clear();
  }
  void SetUp() override {
    char templ[] = "/tmp/kova_transfer_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir = templ;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string path(const std::string& name) const { return dir + "/" + name; }

  std::string run(const std::string& line) {
    g_output.clear();
    run_session_line(line, w);
    return shown_lines();
  }

  std::string dir;
  ws_context ctx;
  ws* w;
  test_task task;
};

TEST_F(TransferCommandsTest, FormsOfSeventyOneAndSeventyTwoCharacters) {
  // "CX 1 63 " and 63 characters: 71; one more: 72.
  run("A←63⍴'Q'");
  run("B←64⍴'Q'");
  EXPECT_EQ(run(")OUT " + path("A.atf") + " A"), "");
  EXPECT_EQ(run(")OUT " + path("B.atf") + " B"), "");
  const auto a = read_bytes(path("A.atf")), b = read_bytes(path("B.atf"));
  ASSERT_EQ(a.size(), 82u);
  EXPECT_EQ(a[0], 'X');
  EXPECT_EQ(a[71], 'Q');
  EXPECT_EQ(a[72], ' ');
  ASSERT_EQ(b.size(), 164u);
  EXPECT_EQ(b[0], ' ');
  EXPECT_EQ(b[82], 'X');
  EXPECT_EQ(b[83], 'Q');
  EXPECT_EQ(b[84], ' ');
  EXPECT_EQ(run(")IN " + path("B.atf")), "");
  EXPECT_EQ(run("⍴B"), "64\n");
}

TEST_F(TransferCommandsTest, WholeWorkspaceBeginsWithTheSystemVariables) {
  run("X←1");
  run(")OUT " + path("ALL.atf"));
  const auto file = read_bytes(path("ALL.atf"));
  std::string names;
  for (size_t r = 0; r + 82 <= file.size(); r += 82) {
    std::vector<uint8_t> form;
    for (size_t i = 1; i < 72; ++i) form.push_back(tf_input_table[file[r + i]]);
    names += internal_to_utf8(transfer_form_name(form.data(), form.size())) + " ";
  }
  EXPECT_EQ(names, "⎕PP ⎕IO ⎕CT ⎕FC ⎕RL ⎕PR ⎕LX X ");
}

TEST_F(TransferCommandsTest, EbcdicCardsWithoutLineEnds) {
  auto card = [](uint8_t kind, std::vector<uint8_t> text) {
    std::vector<uint8_t> c(80, 0x40);
    c[0] = kind;
    std::copy(text.begin(), text.end(), c.begin() + 1);
    return c;
  };
  std::vector<uint8_t> file;
  for (const auto& c : {card(0x5C, {0xC1, 0xC2}),
                        // CX 1 3 ABC
                        card(0xE7, {0xC3, 0xE7, 0x40, 0xF1, 0x40, 0xF3, 0x40, 0xC1, 0xC2, 0xC3}),
                        // NY 0 5 over two cards
                        card(0x40, {0xD5, 0xE8, 0x40, 0xF0, 0x40}), card(0xE7, {0xF5})})
    file.insert(file.end(), c.begin(), c.end());
  ASSERT_EQ(file.size(), 320u);
  write_bytes(path("E.atf"), file);
  EXPECT_EQ(run(")IN " + path("E.atf")), "");
  EXPECT_EQ(run("X"), "ABC\n");
  EXPECT_EQ(run("Y"), "5\n");
}

TEST_F(TransferCommandsTest, RestrictedReaderDefinesOnlyWhatTheWriterMakes) {
  write_bytes(path("R.atf"), ascii_file({"AX←1+1", "AY←(1 2) (⊂'AB')", "AZ←2 2⍴1 2 3 4", "AW←⍎'1'",
                                          "AV←0⍴0", "AU←(1) ('A')", "FG ⎕FX 'R←G' 'R←7'", "FH ⎕FX 'R←H' ⎕DL 1",
                                          "CS 1 2 OK"}));
  EXPECT_EQ(run(")IN " + path("R.atf")), "NOT COPIED: X W H\n");
  EXPECT_EQ(run("⎕NC 'X'"), "0\n");
  EXPECT_EQ(run("≡Y"), "3\n");
  EXPECT_EQ(run("Z"), "1 2\n3 4\n");
  EXPECT_EQ(run("⍴V"), "0\n");
  EXPECT_EQ(run("G"), "7\n");
  EXPECT_EQ(run("S"), "OK\n");
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

TEST_F(TransferCommandsTest, BadFilesAndNames) {
  EXPECT_EQ(run(")IN " + path("NONE.atf")), "WS NOT FOUND\n");
  std::vector<uint8_t> bad = ascii_file({"NX 0 1"});
  bad.resize(82 + 82, ' ');
  bad[82] = 'Q';
  write_bytes(path("BAD.atf"), bad);
  EXPECT_EQ(run(")IN " + path("BAD.atf")), "WS INVALID\n");
  EXPECT_EQ(run("X"), "1\n");  // what came before the bad record stays defined
  write_bytes(path("KIND.atf"), ascii_file({"QX 0 1"}));
  EXPECT_EQ(run(")IN " + path("KIND.atf")), "DATA DAMAGED\n");
  write_bytes(path("L.atf"), ascii_file({"NA 0 1", "NB 0 2"}));
  EXPECT_EQ(run(")IN " + path("L.atf") + " B C"), "NOT FOUND: C\n");
  EXPECT_EQ(run("⎕NC 'A'"), "0\n");
  EXPECT_EQ(run("B"), "2\n");
  // An error inside a definition ends the command.
  write_bytes(path("IO.atf"), ascii_file({"N⎕IO 0 7", "NC 0 3"}));
  EXPECT_EQ(run(")IN " + path("IO.atf")), "DATA DAMAGED\n");
  EXPECT_EQ(run("⎕NC 'C'"), "0\n");
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

TEST_F(TransferCommandsTest, FailedOutLeavesTheOldFileWhole) {
  write_bytes(path("OLD.atf"), {'o', 'l', 'd'});
  run("X←0");
  for (int i = 0; i < 102; ++i) run("X←X 0");  // 101 levels in parentheses
  EXPECT_EQ(run(")OUT " + path("OLD.atf") + " X"), "DATA DAMAGED\n");
  EXPECT_EQ(read_bytes(path("OLD.atf")), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_NE(access((path("OLD.atf") + "~").c_str(), F_OK), 0);
  run("Y←1");
  EXPECT_EQ(run(")OUT " + dir + "/NOFOLDER/Y.atf Y").substr(0, 10), "IO ERROR: ");
}

}  // namespace
}  // namespace kova::test
