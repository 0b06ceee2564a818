// Saved workspaces: the file's layout, a save and load that bring every kind
// of value back, and the images that must be refused without touching the
// active workspace.
#include "commands/workspace_file.h"
#include "commands/workspace_commands.h"

#include <filesystem>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/heap.h"
#include "core/integrity.h"
#include "core/supervisor.h"
#include "session/immediate.h"
#include "eval/tokeniser.h"
#include "../support/foreign_images.h"
#include "../support/function_fixture.h"
#include "eval/state_indicator.h"
#include "evaluator_support.h"
#include "host/charset.h"

namespace kova::test {
namespace {

using wsfile::status;

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct WorkspaceFileTest : ::testing::Test {
  explicit WorkspaceFileTest(uint32_t size = 1u << 20) : ctx(size), w(ctx.block()) {
    clear_ws(w);
    sup_wr16(w, 2, 77);  // the print-width setting, which a load copies into ⎕PW
    bind_test_task(task, ctx);
  }
  std::string dir;
  void SetUp() override {
    char templ[] = "/tmp/kova_wsfile_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir = templ;
  }
  void TearDown() override { { std::error_code ignored; std::filesystem::remove_all(dir, ignored); } }
  std::string path(const std::string& name) const { return dir + "/" + name; }

  // What a session line shows, in UTF-8.
  std::string run(const std::string& line) {
    g_output.clear();
    run_session_line(line, w);
    return internal_to_utf8(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(g_output.data()),
                                                     g_output.size()));
  }
  void define(const std::string& name, const function_spec& f) { ASSERT_TRUE(define_function(name, f, w)); }
  uint32_t frames() {
    uint32_t n = 0;
    for (uint32_t link = w->si_frame; rd32(w->at(link)) != 0; link = rd32(w->at(link))) ++n;
    return n;
  }
  // The meaningful bytes of the active workspace: header and heap, stack.
  std::vector<uint8_t> snapshot() const {
    std::vector<uint8_t> s(w->at(0), w->at(w->heap_top));
    s.insert(s.end(), w->at(w->sp), w->at(w->ws_end));
    return s;
  }
  void fill_values() {
    run("B←1 0 1 1 0 0 0 1 1 0 1 0 1 0 1 1 1 0 0 1 0 1 1 1 0 1 0 1 0 0 1 1 1 0 1");
    run("I←2 3⍴¯7 0 123456 4 5 6");
    run("F←1.5 ¯2.25 1E300");
    run("C←'HELLO, WORLD'");
    run("N←(1 2)('AB' (⊂3 4.5)) (0⍴⊂'') 7");
    run("P←⍳10");
    define("G", {"R←G X", 1, true, 0, {"R←X+1", "R←R×2"}});
  }
  const char* const exprs[8] = {"B", "I", "F", "C", "N", "P", "G 3", "⍴¨N"};

  test::started_context ctx;
  ws* w;
  test_task task;
};

TEST_F(WorkspaceFileTest, FileLayoutAndRoundTrip) {
  fill_values();
  wsfile::set_short_id("MYWORKSPACE", w);
  const uint8_t lock[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::memcpy(w->at(wsfile::lock_offset), lock, 8);
  std::vector<std::string> before;
  for (const char* e : exprs) before.push_back(run(e));
  const uint32_t heap_top = w->heap_top, stack = w->ws_end - w->sp;

  ASSERT_EQ(wsfile::save_workspace(path("MYWS"), w), status::ok);
  const auto f = read_file(path("MYWS"));
  ASSERT_EQ(f.size(), heap_top + stack);
  EXPECT_EQ(f[0], 0xBC);
  EXPECT_EQ(f[1], 0x02);
  EXPECT_EQ(f[2], '2');
  EXPECT_EQ(f[3], '2');
  EXPECT_EQ(f[4], 0xF3);
  EXPECT_EQ(f[5], 0x03);
  EXPECT_EQ(f[6], 11);
  const auto id = utf8_to_internal("MYWORKSPACE").text;
  EXPECT_TRUE(std::equal(id.begin(), id.end(), f.begin() + 7));
  EXPECT_EQ(0, std::memcmp(f.data() + 18, lock, 8));
  EXPECT_EQ(access(path("MYWS~").c_str(), F_OK), -1) << "the temporary file is renamed";
  char type[8] = {}, creator[8] = {};
  if (getxattr(path("MYWS").c_str(), "user.kova.type", type, sizeof type) == 4) {
    EXPECT_STREQ(type, "KVWS");
    EXPECT_EQ(getxattr(path("MYWS").c_str(), "user.kova.creator", creator, sizeof creator), 4);
    EXPECT_STREQ(creator, "KOVA");
  } else {
    EXPECT_EQ(read_file(path("MYWS") + ".kvmeta"), std::vector<uint8_t>({'K', 'V', 'W', 'S', 'K', 'O', 'V', 'A'}));
  }
  EXPECT_EQ(w->sp, w->ws_end - 4) << "the stack is back in its place";

  int found = 9;
  EXPECT_EQ(wsfile::find_workspace(path("MYWS"), lock, found), status::ok);
  EXPECT_EQ(found, 1);
  const uint8_t other[8] = {};
  EXPECT_EQ(wsfile::find_workspace(path("MYWS"), other, found), status::ok);
  EXPECT_EQ(found, -1);
  EXPECT_EQ(wsfile::find_workspace(path("NOSUCH"), other, found), status::ok);
  EXPECT_EQ(found, 0);

  clear_ws(w);
  EXPECT_EQ(run("C").substr(0, 11), "VALUE ERROR");
  ASSERT_EQ(wsfile::load_workspace(path("MYWS"), w), status::ok);
  EXPECT_EQ(check_integrity(w), integrity::sound);
  EXPECT_EQ(wsfile::short_id(w), "MYWORKSPACE");
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(run(exprs[i]), before[i]) << exprs[i];
  EXPECT_EQ(run("⎕PW"), "77\r");
}

// A suspended function, its local names and its place come back.
// Only files of a workspace type count as workspaces (the listing of )LIB):
// the type in the file's attributes or, where those are refused, its sidecar.
TEST_F(WorkspaceFileTest, WorkspaceFilesAreToldApart) {
  ASSERT_EQ(wsfile::save_workspace(path("SAVED"), w), status::ok);
  auto put = [&](const std::string& name, const std::string& text) {
    std::FILE* f = std::fopen(path(name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  };
  put("plain", "text");
  put("older", "image");
  put("older.kvmeta", "VNWSKOVA");
  put("data", "blocks");
  put("data.kvmeta", "KVFLRUZe");
  EXPECT_TRUE(wsfile::is_workspace_file(path("SAVED")));
  EXPECT_TRUE(wsfile::is_workspace_file(path("older")));
  EXPECT_FALSE(wsfile::is_workspace_file(path("plain")));
  EXPECT_FALSE(wsfile::is_workspace_file(path("data")));
  EXPECT_FALSE(wsfile::is_workspace_file(path("older.kvmeta")));
  EXPECT_FALSE(wsfile::is_workspace_file(path("missing")));
}

TEST_F(WorkspaceFileTest, SuspendedFunctionsComeBack) {
  define("FOO", {"FOO;⎕IO;Y", 0, false, 2, {"⎕IO←0 ⋄ Y←5 ⋄ 1÷0", "Y←6 ⋄ Q←Y"}});
  run("Y←7");
  EXPECT_EQ(run("FOO").substr(0, 12), "DOMAIN ERROR");
  ASSERT_EQ(frames(), 1u);
  ASSERT_EQ(wsfile::save_workspace(path("SUSP"), w), status::ok);
  siclr(w);
  clear_ws(w);
  ASSERT_EQ(wsfile::load_workspace(path("SUSP"), w), status::ok);
  EXPECT_EQ(check_integrity(w), integrity::sound);
  EXPECT_EQ(frames(), 1u);
  EXPECT_EQ(run("⎕LC"), "1\r");
  EXPECT_EQ(run("Y,⍳2"), "5 0 1\r");
  run("→2");
  EXPECT_EQ(frames(), 0u);
  EXPECT_EQ(run("Y,Q"), "7 6\r");
  EXPECT_EQ(w->sp, w->ws_end - 4);
}

// A definition open in the ∇ editor is saved and goes on after a load; an
// image whose editor words are damaged is refused.
TEST_F(WorkspaceFileTest, OpenDefinitionsComeBack) {
  ctx.lines = std::make_unique<session_lines>();  // lines go to the ∇ editor as in the session
  run("∇R←H X");
  run("R←X×2");
  ASSERT_TRUE(w->state & st::defining);
  ASSERT_EQ(wsfile::save_workspace(path("OPEN"), w), status::ok);
  const auto good = read_file(path("OPEN"));
  clear_ws(w);
  ASSERT_EQ(wsfile::load_workspace(path("OPEN"), w), status::ok);
  EXPECT_EQ(check_integrity(w), integrity::sound);
  run("R←R+1");
  run("∇");
  EXPECT_EQ(run("H 5"), "11\r");

  clear_ws(w);
  run("Z←'ACTIVE'");
  const auto active = snapshot();
  struct row {
    const char* what;
    uint32_t at, value, width;
  };
  const uint32_t user = wsl::user_symtab;
  const row rows[] = {
      {"the name token of a system variable", offsetof(ws, defn_aux3), 2, 2},
      {"the name token past the table", offsetof(ws, defn_aux3), 0x7ffe, 2},
      {"the name's slot another entry", offsetof(ws, defn_hdr), user, 4},
      {"the name's slot past the header", offsetof(ws, defn_hdr), 0x7ffffff0, 4},
      {"the next line number not decimal", offsetof(ws, defn_aux1), 0x000a0000, 4},
      {"a step of two units", offsetof(ws, defn_aux2), 0x00020000, 4},
      {"no step", offsetof(ws, defn_aux2), 0, 4},
      {"an unknown editor flag", offsetof(ws, defn_flags), 0x1000, 2},
  };
  for (const row& r : rows) {
    auto b = good;
    if (r.width == 2) {
      wr16(b.data() + r.at, static_cast<uint16_t>(r.value));
    } else {
      wr32(b.data() + r.at, r.value);
    }
    EXPECT_EQ(wsfile::load_image(b, w), status::invalid) << r.what;
    EXPECT_TRUE(snapshot() == active) << r.what;
  }
  // Outside the editor only the flags a ∇ line leaves may be set.
  auto closed = good;
  wr16(closed.data() + offsetof(ws, state), static_cast<uint16_t>(rd16(good.data() + offsetof(ws, state)) & ~st::defining));
  wr16(closed.data() + offsetof(ws, defn_flags), 0x100);
  EXPECT_EQ(wsfile::load_image(closed, w), status::invalid);
  EXPECT_TRUE(snapshot() == active);
}

// An image older than ⎕FC ⎕PR ⎕CS gains them and loses its class state.
TEST_F(WorkspaceFileTest, OldImageGainsSystemVariables) {
  run("C←'OLD'");
  ASSERT_EQ(wsfile::save_workspace(path("OLD"), w), status::ok);
  auto b = read_file(path("OLD"));
  wr16(b.data(), 650);
  std::fill(b.begin() + 1128, b.begin() + 1176, 0);  // entries 7 to 9
  wr32(b.data() + 1004, 1234);
  clear_ws(w);
  ASSERT_EQ(wsfile::load_image(b, w), status::ok);
  EXPECT_EQ(run("C"), "OLD\r");
  EXPECT_EQ(run("⎕PR=' '"), "1\r");
  EXPECT_EQ(run("⎕CS"), "7\r");
  EXPECT_EQ(rd32(w->at(1132)), 0u) << "⎕FC 0";
  EXPECT_EQ(rd32(w->at(1004)), 0u);
}

// Images of the other byte order and of the 24-bit layout come back as if
// saved here: the same header fields, symbol table and heap byte for byte,
// the same values (floats, boolean bit order, nested items, prototypes) and
// function lines.
TEST_F(WorkspaceFileTest, ForeignImagesLoadExactly) {
  fill_values();
  run("LONGNAME←2 2⍴0.1 ¯7 3E¯200 1");
  run("X←⍳100");
  run("X←'FREED'");  // a freed block stays behind
  run("⎕LX←'C'");
  run("⎕FC←',.*0_¯'");
  define("LONGER", {"R←A LONGER B;LOC", 2, true, 0, {"LOC←A×LONGNAME", "R←(,LOC),B,X"}});
  const std::vector<std::string> more{"LONGNAME", "X", "⎕LX", "⎕FC", "1 LONGER 2", "⎕CR 'LONGER'", "⎕CR 'G'"};
  std::vector<std::string> before;
  for (const char* e : exprs) before.push_back(run(e));
  for (const auto& e : more) before.push_back(run(e));
  ASSERT_EQ(wsfile::save_workspace(path("HERE"), w), status::ok);
  auto native = read_file(path("HERE"));
  ASSERT_EQ(rd16(native.data() + 332), 0) << "the state indicator is empty";
  clear_ws(w);
  auto copy = native;
  ASSERT_EQ(wsfile::load_image(copy, w), status::ok);
  const auto loaded_here = snapshot();

  const auto big = foreign::other_byte_order(native);
  ASSERT_NE(big, native);
  auto old = foreign::old_24_bit(big);
  old[0] = 600 >> 8;  // an older version
  old[1] = 600 & 0xff;
  struct row {
    const char* what;
    std::vector<uint8_t> bytes;
    bool whole;  // the header too; the older layout keeps only the fields it has
  } rows[] = {{"other byte order", big, true}, {"24-bit layout", old, false}};
  for (auto& r : rows) {
    clear_ws(w);
    run("Z←'ACTIVE'");
    ASSERT_EQ(wsfile::load_image(r.bytes, w), status::ok) << r.what;
    EXPECT_EQ(check_integrity(w), integrity::sound) << r.what;
    const auto now = snapshot();
    const uint32_t heap_top = w->heap_top;
    ASSERT_EQ(now.size(), loaded_here.size()) << r.what;
    if (r.whole) {
      EXPECT_TRUE(now == loaded_here) << r.what;
    } else {
      // What the older layout has no room for: the owner words of freed
      // blocks, a header line's control-structure depth, the owner word
      // after the last block.
      auto expect = loaded_here;
      for (uint32_t blk = heap_first(w); blk < heap_top; blk += rd32(expect.data() + blk + 4) + 4) {
        if (expect[blk] & blk::free_bit) std::copy_n(now.begin() + blk - 4, 4, expect.begin() + blk - 4);
        if ((expect[blk + 1] & 0x44) == 0x44) std::copy_n(now.begin() + blk + 2, 2, expect.begin() + blk + 2);
      }
      std::copy_n(now.begin() + heap_top - 4, 4, expect.begin() + heap_top - 4);
      EXPECT_TRUE(std::equal(now.begin() + wsl::symtab, now.begin() + heap_top, expect.begin() + wsl::symtab))
          << r.what;
      for (uint32_t at : {308u, 324u, 348u, 404u, 408u, 378u, 380u, 384u})
        EXPECT_EQ(rd32(now.data() + at), rd32(loaded_here.data() + at)) << r.what << " header " << at;
    }
    size_t i = 0;
    for (const char* e : exprs) EXPECT_EQ(run(e), before[i++]) << r.what << ": " << e;
    for (const auto& e : more) EXPECT_EQ(run(e), before[i++]) << r.what << ": " << e;
  }
}

// An overlay inside an image of the other byte order or of the older
// layout: its words are converted record by record, so it lists and
// disperses as the one saved here does.
TEST_F(WorkspaceFileTest, ForeignOverlaysUnpack) {
  ctx.lines = std::make_unique<session_lines>();  // ⎕FX reads its lines as the session does
  run("V←2 3⍴1.5 ¯2 1E300 0.25 7 8");
  run("N←(1 2)('AB' (⊂3.5)) (0⍴⊂'')");
  run("LONGNAME←'LONG'");
  run("⎕FX 'R←LOOP K' 'R←0' 'L:R←R+K×⍴V' 'K←K-1' '→L×⍳K>0'");
  run("⎕FX 'R←A LONGER B;LOC' 'LOC←A,LONGNAME' 'R←LOC,B'");
  run("OV←0 ⎕OV 5 8⍴'V       N       LOOP    LONGER  LONGNAME'");
  run("INNER←OV (0 ⎕OV 'N')");  // overlays as items of a nested array
  run("⎕EX 5 8⍴'V       N       LOOP    LONGER  LONGNAME'");
  ASSERT_EQ(wsfile::save_workspace(path("OVL"), w), status::ok);
  const auto native = read_file(path("OVL"));
  const std::vector<std::string> exprs{"3 ⎕OV OV",  "2 ⎕OV OV",         "V",           "N",
                                       "LOOP 3",    "'X' LONGER 'Y'",   "⎕CR 'LOOP'", "⎕CR 'LONGER'",
                                       "⎕EX 'N'",   "3 ⎕OV 2⊃INNER",    "2 ⎕OV 2⊃INNER", "N"};
  std::vector<std::string> expected;
  for (const auto& e : exprs) expected.push_back(run(e));
  ASSERT_EQ(expected[0], "V       \rN       \rLOOP    \rLONGER  \rLONGNAME\r");
  clear_ws(w);
  auto copy = native;
  ASSERT_EQ(wsfile::load_image(copy, w), status::ok);
  const auto loaded_here = snapshot();

  const auto big = foreign::other_byte_order(native);
  struct row {
    const char* what;
    std::vector<uint8_t> bytes;
  } rows[] = {{"other byte order", big}, {"24-bit layout", foreign::old_24_bit(big)}};
  for (auto& r : rows) {
    clear_ws(w);
    ASSERT_EQ(wsfile::load_image(r.bytes, w), status::ok) << r.what;
    EXPECT_EQ(check_integrity(w), integrity::sound) << r.what;
    // The overlay's block is byte for byte the one loaded here.
    const auto now = snapshot();
    const uint32_t ov = sym_value(w, sym::entry_of_token(name_token("OV", w)));
    const uint32_t length = rd32(w->at(ov + 4));
    EXPECT_TRUE(std::equal(now.begin() + ov, now.begin() + ov + length, loaded_here.begin() + ov)) << r.what;
    for (size_t i = 0; i < exprs.size(); ++i) EXPECT_EQ(run(exprs[i]), expected[i]) << r.what << ": " << exprs[i];
  }
}

// A workspace saved in a larger block, its state indicator empty, comes
// back with its stack at the top of the smaller block.
TEST_F(WorkspaceFileTest, LoadsIntoOtherBlockSize) {
  test::started_context big(2u << 20);
  ws* saved = w;
  w = big.block();
  clear_ws(w);
  big.task = &task;
  fill_values();
  ASSERT_EQ(wsfile::save_workspace(path("BIG"), w), status::ok);
  w = saved;
  ASSERT_EQ(wsfile::load_workspace(path("BIG"), w), status::ok);
  EXPECT_EQ(w->ws_end, rd32(sup_field(w, sup::ws_size)));
  EXPECT_EQ(w->sp, w->ws_end - 4);
  EXPECT_EQ(run("C"), "HELLO, WORLD\r");
}

// An array nested 150 deep comes back byte for byte from an image of this
// machine, of the other byte order and of the older layout.
TEST_F(WorkspaceFileTest, DeepArraysComeBack) {
  run("Y←1 2");
  for (int i = 0; i < 150; ++i) run("Y←⊂Y");
  auto value = [&] {
    const uint32_t v = sym_value(w, sym::entry_of_token(name_token("Y", w)));
    return std::vector<uint8_t>(w->at(v), w->at(v + rd32(w->at(v + 4))));
  };
  const auto before = value();
  ASSERT_GT(before.size(), 150u * 16);
  ASSERT_EQ(wsfile::save_workspace(path("DEEP"), w), status::ok);
  const auto native = read_file(path("DEEP"));
  clear_ws(w);
  ASSERT_EQ(wsfile::load_workspace(path("DEEP"), w), status::ok);
  EXPECT_TRUE(value() == before);
  const auto big = foreign::other_byte_order(native);
  for (auto image : {big, foreign::old_24_bit(big)}) {
    clear_ws(w);
    ASSERT_EQ(wsfile::load_image(image, w), status::ok);
    EXPECT_TRUE(value() == before);
  }
  EXPECT_TRUE(wsfile::value_block_sound(before.data(), static_cast<uint32_t>(before.size())));
}

TEST_F(WorkspaceFileTest, RefusedImagesLeaveTheWorkspaceAlone) {
  fill_values();
  ASSERT_EQ(wsfile::save_workspace(path("GOOD"), w), status::ok);
  const auto good = read_file(path("GOOD"));
  run("Z←'ACTIVE'");
  const auto active = snapshot();

  struct row {
    const char* what;
    std::vector<uint8_t> bytes;
    status expect;
  };
  std::vector<row> rows;
  auto with = [&](auto change) {
    auto b = good;
    change(b);
    return b;
  };
  const uint32_t block = rd32(sup_field(w, sup::ws_size));
  rows.push_back({"one byte over the block", std::vector<uint8_t>(block + 1, 0), status::too_large});
  rows.push_back({"id length 0", with([](auto& b) { b[6] = 0; }), status::not_recognized});
  rows.push_back({"id length 12", with([](auto& b) { b[6] = 12; }), status::not_recognized});
  rows.push_back({"tag dd", with([](auto& b) { b[2] = b[3] = 'd'; }), status::not_recognized});
  rows.push_back({"truncated", with([](auto& b) { b.resize(b.size() - 7); }), status::invalid});
  rows.push_back({"truncated to the header", with([](auto& b) { b.resize(40); }), status::invalid});
  // The length word of the first heap block made to run past the heap.
  rows.push_back({"heap block length", with([](auto& b) { wr32(b.data() + wsl::heap_start + 4, 0x100000); }),
                  status::invalid});
  uint32_t used = wsl::heap_start;  // the first block in use
  while (good[used] & 0x80) used += rd32(good.data() + used + 4) + 4;
  rows.push_back({"heap block owner", with([&](auto& b) { wr32(b.data() + used - 4, 0x7776); }), status::invalid});
  rows.push_back({"heap top past the file", with([](auto& b) { wr32(b.data() + 408, rd32(b.data() + 408) + 64); }),
                  status::invalid});
  // The first item word of N, a nested vector, sent outside its block.
  uint32_t n_value = 0, n_entry = 0, g_value = 0;
  for (uint32_t i = 0; i < w->sym_count; ++i) {
    const uint8_t* e = w->at(wsl::user_symtab + 16 * i);
    auto named = [&](const char* c) {
      return e[9] == 1 && rd32(e) == ((1u << 24) | (uint32_t{utf8_to_internal(c).text[0]} << 16));
    };
    if (named("N")) {
      n_value = rd32(e + 4);
      n_entry = wsl::user_symtab + 16 * i;
    }
    if (named("G")) g_value = rd32(e + 4);
  }
  ASSERT_NE(n_value, 0u);
  ASSERT_NE(g_value, 0u);
  // G's first line given a label and no statement at all.
  rows.push_back({"a labelled line without a statement", with([&](auto& b) {
                    const uint32_t line = rd32(b.data() + g_value + 8);
                    wr16(b.data() + line + 16, static_cast<uint16_t>(sym::token_of_entry(n_entry)));
                    wr16(b.data() + line + 18, 0);
                  }),
                  status::invalid});
  rows.push_back({"nested item offset", with([&](auto& b) { wr32(b.data() + n_value + 16, 0xfff0); }), status::invalid});
  rows.push_back({"nested item length", with([&](auto& b) {
                    const uint32_t item = rd32(b.data() + n_value + 16);
                    wr32(b.data() + n_value + item + 4, 0x10000);
                  }),
                  status::invalid});
  // The constant that ends its statement (R←X+1) counted as no elements.
  rows.push_back({"a number of no elements", with([&](auto& b) {
                    const uint32_t line = rd32(b.data() + g_value + 8);
                    const uint32_t end = line + 18 + rd16(b.data() + line + 18);
                    ASSERT_EQ(b[end - 1], 5);
                    wr16(b.data() + end - 3, 0);
                  }),
                  status::invalid});
  const auto big = foreign::other_byte_order(good);
  auto big_with_si = big;
  big_with_si[333] = 5;
  rows.push_back({"other byte order with )SI", big_with_si, status::swapped_with_si});
  auto old_with_si = foreign::old_24_bit(big);
  old_with_si[559] = 1;
  rows.push_back({"24-bit layout with )SI", old_with_si, status::old_with_si});
  auto big_kind_10 = big;
  big_kind_10[wsl::user_symtab + 16 * 40 + 8] = 10;
  big_kind_10[wsl::user_symtab + 16 * 40 + 9] = 1;
  rows.push_back({"other byte order, a name of kind 10", big_kind_10, status::invalid});
  auto old_cut = foreign::old_24_bit(big);
  old_cut.resize(old_cut.size() - 9);
  rows.push_back({"24-bit layout, truncated", old_cut, status::invalid});
  rows.push_back({"no ⎕FC ⎕PR ⎕CS, with )SI", with([](auto& b) {
                    std::fill(b.begin() + 1128, b.begin() + 1176, 0);
                    b[332] = 1;
                  }),
                  status::old_with_si});
  rows.push_back({"⎕IO's name word unknown", with([](auto& b) { b[1032] ^= 0x40; }), status::invalid});
  for (const auto& r : rows) {
    write_file(path("BAD"), r.bytes);
    EXPECT_EQ(wsfile::load_workspace(path("BAD"), w), r.expect) << r.what;
    EXPECT_TRUE(snapshot() == active) << r.what;
  }
  EXPECT_EQ(wsfile::load_workspace(path("NOSUCH"), w), status::not_found);
  EXPECT_TRUE(snapshot() == active);
  EXPECT_EQ(wsfile::message(status::too_large), "IO ERROR: WORKSPACE TOO LARGE");
  EXPECT_EQ(wsfile::message(status::invalid), "WS INVALID");
}

TEST_F(WorkspaceFileTest, FailedSaveKeepsTheOldFile) {
  run("A←⍳5");
  ASSERT_EQ(wsfile::save_workspace(path("KEEP"), w), status::ok);
  const auto old = read_file(path("KEEP"));
  ASSERT_EQ(mkdir(path("KEEP~").c_str(), 0755), 0);  // the temporary file cannot be made
  run("A←⍳50");
  EXPECT_EQ(wsfile::save_workspace(path("KEEP"), w), status::io_error);
  EXPECT_EQ(read_file(path("KEEP")), old);
  EXPECT_EQ(w->sp, w->ws_end - 4);
  EXPECT_EQ(wsfile::save_workspace(path("NO/SUCH/FOLDER/X"), w), status::io_error);
  EXPECT_EQ(wsfile::message(status::io_error), "IO ERROR: No such file or directory");
}

// Mutated images: refused or loaded, never a crash, and a refusal never
// touches the active workspace.
TEST_F(WorkspaceFileTest, MutatedImagesNeverCrash) {
  fill_values();
  ASSERT_EQ(wsfile::save_workspace(path("SEED"), w), status::ok);
  const auto seed = read_file(path("SEED"));
  std::mt19937 rng(20261217);
  for (int round = 0; round < 300; ++round) {
    clear_ws(w);
    run("Z←'ACTIVE' 1 2");
    const auto active = snapshot();
    auto b = seed;
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int k = 0; k < edits; ++k) {
      const uint32_t at = rng() % 3 == 0 ? rng() % 1100 : rng() % b.size();
      b[at] = static_cast<uint8_t>(rng());
    }
    if (rng() % 10 == 0) b.resize(rng() % b.size());
    const status s = wsfile::load_image(b, w);
    if (s == status::ok) {
      EXPECT_EQ(check_integrity(w), integrity::sound) << round;
    } else {
      EXPECT_TRUE(snapshot() == active) << round;
    }
  }
}

wscmd::command named(const std::string& name, uint8_t key_byte = 0) {
  wscmd::command c;
  c.name = name;
  if (key_byte != 0) c.key[0] = key_byte;
  return c;
}

TEST_F(WorkspaceFileTest, WorkspaceCommands) {
  ASSERT_EQ(chdir(dir.c_str()), 0);  // library 0 is the current folder
  auto o = wscmd::save(nullptr, w);
  EXPECT_EQ(o.text, "NOT SAVED, THIS WS IS CLEAR WS\n");
  EXPECT_TRUE(o.error);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(wscmd::wsid(nullptr, w).text, "CLEAR WS\n");

  // A lock: )WSID X:K, )SAVE, )CLEAR, )LOAD X, )LOAD X:K.
  run("V←'LOCKED AWAY'");
  const auto x_k = named("X", 0x4b);
  EXPECT_EQ(wscmd::wsid(&x_k, w).text, "WAS CLEAR WS\n");
  o = wscmd::save(nullptr, w);
  ASSERT_EQ(o.result, 0) << o.text;
  EXPECT_FALSE(o.error);
  EXPECT_NE(o.text.find(" X\n"), std::string::npos) << o.text;
  clear_ws(w);
  o = wscmd::load(named("X"), w);
  EXPECT_EQ(o.text, "WS LOCKED\n");
  EXPECT_EQ(o.result, 12);
  EXPECT_EQ(run("V").substr(0, 11), "VALUE ERROR");
  o = wscmd::load(x_k, w);
  ASSERT_EQ(o.result, 0) << o.text;
  EXPECT_TRUE(o.loaded);
  EXPECT_EQ(o.text.substr(0, 7), "SAVED  ");
  EXPECT_EQ(run("V"), "LOCKED AWAY\r");
  EXPECT_EQ(wscmd::wsid(nullptr, w).text, "X\n");

  // )SAVE OTHER over an existing OTHER while the workspace is MINE.
  const auto other = named("OTHER"), mine = named("MINE");
  wscmd::wsid(&other, w);
  ASSERT_EQ(wscmd::save(nullptr, w).result, 0);
  wscmd::wsid(&mine, w);
  o = wscmd::save(&other, w);
  EXPECT_EQ(o.text, "NOT SAVED, THIS WS IS MINE\n");
  EXPECT_EQ(o.result, 12);
  o = wscmd::save(&mine, w);  // the workspace's own name: saved
  EXPECT_EQ(o.result, 0) << o.text;
  EXPECT_EQ(o.text.find("MINE"), std::string::npos) << "time and date only";
  const auto fresh = named("FRESH");
  o = wscmd::save(&fresh, w);  // a new name: saved, and the workspace is renamed
  EXPECT_EQ(o.result, 0) << o.text;
  EXPECT_EQ(wscmd::wsid(nullptr, w).text, "FRESH\n");

  // The desktop's Save As onto OTHER, confirmed in its dialog, replaces it; the flag
  // serves that one save only.
  wscmd::menu_save = 1;
  o = wscmd::save(&other, w);
  EXPECT_EQ(o.result, 0) << o.text;
  EXPECT_EQ(wscmd::menu_save, 0);
  EXPECT_EQ(wscmd::wsid(nullptr, w).text, "OTHER\n");
  o = wscmd::save(&fresh, w);
  EXPECT_EQ(o.text, "NOT SAVED, THIS WS IS OTHER\n");

  EXPECT_EQ(wscmd::load(named("NOSUCH"), w).text, "WS NOT FOUND\n");
  EXPECT_EQ(wscmd::drop(named("NOSUCH"), w).text, "WS NOT FOUND\n");
  EXPECT_EQ(wscmd::drop(named("X"), w).text, "WS LOCKED\n");
  o = wscmd::drop(x_k, w);
  EXPECT_EQ(o.result, 0) << o.text;
  EXPECT_NE(access("X", F_OK), 0);

  // An unwritable place: the host's text.
  const auto nowhere = named(dir + "/no/such/folder/WS");
  o = wscmd::save(&nowhere, w);
  EXPECT_EQ(o.text, "IO ERROR: No such file or directory\n");

  o = wscmd::continue_session(w);
  EXPECT_TRUE(o.end_session);
  EXPECT_EQ(access("CONTINUE", F_OK), 0);
  EXPECT_EQ(wsfile::short_id(w), "WS") << "the short identification stays";
  ASSERT_EQ(chdir("/"), 0);
}

TEST(WorkspaceStamp, TimeAndDateForms) {
  const uint32_t t = (14 * 3600 + 5 * 60 + 9) * 1000, d = 3 * 10000 + 5 * 100 + 24;
  EXPECT_EQ(wscmd::stamp_text(t, d, 0x0001), "14:05:09 3/05/24");
  EXPECT_EQ(wscmd::stamp_text(t, d, 0x0100), "14.05.09 3/05/2024");
  EXPECT_EQ(wscmd::stamp_text(t, d, 0x0203), "2:05:09 PM 5/03/24");
  EXPECT_EQ(wscmd::stamp_text(t, d, 0x0481), "2024-03-05 14:05:09");
}

}  // namespace
}  // namespace kova::test
