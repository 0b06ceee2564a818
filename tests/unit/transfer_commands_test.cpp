// )OUT and )IN over real files: the records written, files of EBCDIC cards,
// the texts the restricted reader refuses, and the failures that must leave
// the workspace or an existing file as they were.
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../support/function_fixture.h"
#include "commands/transfer_file.h"
#include "core/clear.h"
#include "core/integrity.h"
#include "session/immediate.h"
#include "functions/transfer_form.h"
#include "evaluator_support.h"
#include "host/charset.h"

namespace kova::test {
namespace {

// A file that cannot be opened reads as an empty vector, so callers assert the size before they
// index into it.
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

// Each test gets its own cleared workspace and its own temporary directory, so neither variables
// nor files carry over from one test to the next.
struct TransferCommandsTest : ::testing::Test {
  TransferCommandsTest() : ctx(1u << 20), w(ctx.block()) {
    clear_ws(w);
    task.w = w;
    ctx.task = &task;
    ctx.lines = std::make_unique<session_lines>();
    g_output.clear();
  }
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's in place, so this has to be a writable array and
    // not a pointer to a literal.
    char templ[] = "/tmp/kova_transfer_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir = templ;
  }
  // The error_code overload reports a failed removal through its argument instead of throwing out
  // of TearDown.
  void TearDown() override { { std::error_code ignored; std::filesystem::remove_all(dir, ignored); } }
  std::string path(const std::string& name) const { return dir + "/" + name; }

  // Output is cleared before the line runs, so the returned text belongs to this line alone and an
  // empty string means that it showed nothing.
  std::string run(const std::string& line) {
    g_output.clear();
    run_session_line(line, w);
    return shown_lines();
  }

  std::string dir;
  // Must stay declared before w: members are initialised in declaration order, and w is taken from
  // ctx.block().
  test::started_context ctx;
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
  // One record is 82 bytes: byte 0 is the mark, bytes 1 to 71 carry text, and the rest follows
  // from byte 72. A's form of 8 + 63 = 71 characters just fits, so its last Q is at byte 71.
  ASSERT_EQ(a.size(), 82u);
  EXPECT_EQ(a[0], 'X');
  EXPECT_EQ(a[71], 'Q');
  EXPECT_EQ(a[72], ' ');
  ASSERT_EQ(b.size(), 164u);
  // A blank mark says the form goes on in the next record, and X marks its last one. The 72nd
  // character of B's form is therefore alone at byte 83, the first text byte of the second record.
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
  // The name is taken from each record separately, which works because every form here fits in one
  // record. A continued form would add a stray name to the list.
  for (size_t r = 0; r + 82 <= file.size(); r += 82) {
    std::vector<uint8_t> form;
    for (size_t i = 1; i < 72; ++i) form.push_back(tf_input_table[file[r + i]]);
    names += internal_to_utf8(transfer_form_name(form.data(), form.size())) + " ";
  }
  EXPECT_EQ(names, "⎕PP ⎕IO ⎕CT ⎕FC ⎕RL ⎕PR ⎕LX X ");
}

TEST_F(TransferCommandsTest, EbcdicCardsWithoutLineEnds) {
  auto card = [](uint8_t kind, std::vector<uint8_t> text) {
    // 0x40 is the EBCDIC blank, so whatever the text leaves unused on the card is blank. Kinds
    // 0x5C and 0xE7 are the EBCDIC asterisk and X.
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
  // Four cards of 80 bytes with nothing between them, where the ASCII records take 82 bytes each.
  ASSERT_EQ(file.size(), 320u);
  write_bytes(path("E.atf"), file);
  // The number of Y sits on the second card, after the blanks that fill up the first, so the
  // reader has to accept a long run of blanks inside a form. The asterisk card defines nothing and
  // causes no message.
  EXPECT_EQ(run(")IN " + path("E.atf")), "");
  EXPECT_EQ(run("X"), "ABC\n");
  EXPECT_EQ(run("Y"), "5\n");
}

TEST_F(TransferCommandsTest, RestrictedReaderDefinesOnlyWhatTheWriterMakes) {
  write_bytes(path("R.atf"), ascii_file({"AX←1+1", "AY←(1 2) (⊂'AB')", "AZ←2 2⍴1 2 3 4", "AW←⍎'1'",
                                          "AV←0⍴0", "AU←(1) ('A')", "FG ⎕FX 'R←G' 'R←7'", "FH ⎕FX 'R←H' ⎕DL 1",
                                          "CS 1 2 OK"}));
  // X needs a function evaluated, W uses ⍎ and H has ⎕DL beside its ⎕FX, so these three are
  // refused and listed in file order. The refusals do not stop the command: the forms between and
  // after them are still defined.
  EXPECT_EQ(run(")IN " + path("R.atf")), "NOT COPIED: X W H\n");
  EXPECT_EQ(run("⎕NC 'X'"), "0\n");
  // 'AB' has depth 1, enclosing it gives 2, and holding that as an item of Y gives 3.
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
  // The first 82 bytes remain a good record. The second is all blanks except for its mark, Q,
  // which is neither a blank nor an X.
  bad.resize(82 + 82, ' ');
  bad[82] = 'Q';
  write_bytes(path("BAD.atf"), bad);
  EXPECT_EQ(run(")IN " + path("BAD.atf")), "WS INVALID\n");
  EXPECT_EQ(run("X"), "1\n");  // what came before the bad record stays defined
  // Here the record itself is well formed and the unknown letter is the kind at the start of the
  // form, which gives a different message from a bad mark.
  write_bytes(path("KIND.atf"), ascii_file({"QX 0 1"}));
  EXPECT_EQ(run(")IN " + path("KIND.atf")), "DATA DAMAGED\n");
  write_bytes(path("L.atf"), ascii_file({"NA 0 1", "NB 0 2"}));
  // With a name list only the listed objects are defined: A is in the file but was not asked for,
  // and C was asked for but is not in the file.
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
  // The first pass only makes the simple vector 0 0. Each of the other 101 passes wraps the
  // previous value as an item, which adds one level of parentheses.
  for (int i = 0; i < 102; ++i) run("X←X 0");  // 101 levels in parentheses
  EXPECT_EQ(run(")OUT " + path("OLD.atf") + " X"), "DATA DAMAGED\n");
  EXPECT_EQ(read_bytes(path("OLD.atf")), (std::vector<uint8_t>{'o', 'l', 'd'}));
  // No file with the ~ suffix may be left beside the old one after the failure.
  EXPECT_NE(access((path("OLD.atf") + "~").c_str(), F_OK), 0);
  run("Y←1");
  // Only the ten characters of the prefix are compared, since the text after them describes the
  // particular error.
  EXPECT_EQ(run(")OUT " + dir + "/NOFOLDER/Y.atf Y").substr(0, 10), "IO ERROR: ");
}

// A form given in pieces of the lengths `cuts` (the last repeated).
struct pieces final : tf_source {
  // Held by reference, so the vector must outlive this source.
  const std::vector<uint8_t>& text;
  size_t at;
  std::vector<size_t> cuts;
  size_t next = 0;
  pieces(const std::vector<uint8_t>& t, size_t from, std::vector<size_t> c) : text(t), at(from), cuts(std::move(c)) {}
  size_t take(uint8_t* out, size_t room) override {
    if (at >= text.size()) return 0;
    // The piece is the smallest of the planned cut, what is left of the text and the caller's
    // room. The index stops at the last cut, so cuts {5, 71} give 5, 71, 71 and so on. The list
    // must not be empty, or size() - 1 would wrap, and a cut of 0 would look like the end of the
    // text.
    const size_t n = std::min({cuts[std::min(next++, cuts.size() - 1)], text.size() - at, room});
    std::copy(text.begin() + static_cast<std::ptrdiff_t>(at), text.begin() + static_cast<std::ptrdiff_t>(at + n), out);
    at += n;
    return n;
  }
};

// The block X holds (its bytes from the type on), empty when X has no value.
std::vector<uint8_t> value_of_x(ws* w) {
  const uint32_t entry = sym::entry_of_token(name_token("X", w));
  const uint32_t b = sym_value(w, entry);
  if ((sym_kind(w, entry) & 0x7f) != sym::variable || b == 0) return {};
  return std::vector<uint8_t>(w->at(b + 8), w->at(b) + blk_length(w, b));
}

// A migration text read straight from its records defines what the whole
// text defines: the same type and the same bits, or nothing in both.
TEST_F(TransferCommandsTest, NumbersReadPieceByPieceAsFromTheWholeText) {
  // The fixed seed repeats the same texts on every run of a build, so a failure can be reproduced.
  std::mt19937_64 g(2024);
  auto pick = [&](uint64_t n) { return static_cast<size_t>(g() % n); };
  auto number = [&]() -> std::string {
    char buf[64];
    std::string s;
    switch (pick(10)) {
      case 0: s = std::to_string(pick(2)); break;                                      // boolean
      // Gives integers from -2000000000 to 1999999999, which fit in 32 signed bits.
      case 1: s = std::to_string(static_cast<int64_t>(g() % 4000000000ull) - 2000000000); break;
      case 2: {                                                                          // any double, 17 digits
        uint64_t bits = g();
        double d;
        std::memcpy(&d, &bits, 8);
        // Infinities and NaNs have no numeral to write, so a fixed finite value takes their place.
        if (!std::isfinite(d)) d = 1.5;
        std::snprintf(buf, sizeof buf, "%.17g", d);
        s = buf;
        break;
      }
      // The shift keeps 53 random bits and ldexp scales them into 0 up to but not including 1, so
      // the number lies between 0 and a million.
      case 3: std::snprintf(buf, sizeof buf, "%.15g", std::ldexp(static_cast<double>(g() >> 11), -53) * 1e6); s = buf; break;
      // The second run may have length 0, which leaves a numeral ending in its point, such as 777.
      case 4: s = std::string(1 + pick(30), '7') + "." + std::string(pick(30), '3'); break;  // long digit runs
      case 5: std::snprintf(buf, sizeof buf, "%llue%d", static_cast<unsigned long long>(pick(1000)), static_cast<int>(pick(600)) - 300); s = buf; break;
      // Exponents run from -300 to 299, so even 999e299 stays inside the range of a double.
      case 6: s = "." + std::to_string(pick(100000)); break;
      case 7: s = std::to_string(pick(100)) + "E" + std::to_string(pick(20)); break;
      case 8: {  // 1 to 20 random digits with a point anywhere: runs of eight are taken at once
        const size_t n = 1 + pick(20);
        for (size_t i = 0; i < n; ++i) s += static_cast<char>('0' + pick(10));
        if (pick(3)) s.insert(pick(n + 1), ".");
        if (s == ".") s = "0";
        break;
      }
      default: s = std::to_string(pick(1000)) + "." + std::to_string(pick(1000)); break;
    }
    // Turns a C numeral into an APL one: -1.5e-07 becomes ¯1.5E¯07 and 1e+20 becomes 1E20. The
    // letter is changed first because the search for E- below depends on it.
    for (char& c : s)
      if (c == 'e') c = 'E';
    if (const size_t plus = s.find('+'); plus != std::string::npos) s.erase(plus, 1);
    if (s[0] == '-') s = "¯" + s.substr(1);
    const size_t e = s.find("E-");
    if (e != std::string::npos) s.replace(e, 2, "E¯");
    return s;
  };
  int defined = 0;
  for (int round = 0; round < 400; ++round) {
    const size_t count = 1 + pick(round % 40 == 0 ? 12000 : round % 10 == 0 ? 3000 : 60);  // past the dropped prefix
    // Every 37th round the header claims one element more than the text holds, so a wrong count is
    // compared on both paths too.
    std::string text = "NX 1 " + std::to_string(count + (round % 37 == 0 ? 1 : 0)) + " ";
    for (size_t i = 0; i < count; ++i) {
      text += number();
      text += std::string(pick(20) == 0 ? 80 + pick(200) : 1 + pick(2), ' ');  // runs of blanks past a piece
    }
    if (round % 23 == 0) text += "1+";      // a text the reader refuses
    if (round % 29 == 0) text += "1E400 ";  // a number out of range
    const std::vector<uint8_t> t = utf8_to_internal(text).text;
    run(")ERASE X");
    const tf_text whole = tf_define_migration(t.data(), static_cast<uint32_t>(t.size()), w);
    const std::vector<uint8_t> expected = value_of_x(w);
    // Without this second erase, a streamed read that defined nothing would still find the value
    // left by the whole read and seem to agree with it.
    run(")ERASE X");
    std::vector<size_t> cuts{71};
    // Even rounds cut every 71 characters, as records do. Odd rounds start with 1 to 5 characters,
    // which can split the header NX 1 itself, and then take a piece of up to 200.
    if (round % 2) cuts = {1 + pick(5), 1 + pick(200), 71};
    const size_t first = std::min(t.size(), cuts[0]);
    tf_text start(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(first));
    // The first cut has already been used for start, so the source begins at that offset with the
    // remaining cuts.
    pieces rest(t, first, cuts.size() > 1 ? std::vector<size_t>(cuts.begin() + 1, cuts.end()) : cuts);
    const tf_text streamed = tf_define_migration(start, rest, w);
    EXPECT_EQ(streamed, whole) << text;
    EXPECT_EQ(value_of_x(w), expected) << text;
    defined += !whole.empty();
  }
  // Guards against both readers agreeing only because they refuse everything. At most 41 of the
  // 400 rounds get a wrong count, a trailing 1+ or 1E400, which leaves 359 ordinary ones.
  EXPECT_GT(defined, 300);
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

}  // namespace
}  // namespace kova::test
