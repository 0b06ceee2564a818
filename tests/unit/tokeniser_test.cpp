// Tokeniser: the byte layout of token lines, names and system names, texts,
// comments, segments, keywords and labels, definition marks, routing of
// system commands, and the errors raised while a line is tokenised.
#include "eval/tokeniser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "core/integrity.h"
#include "core/symbol_table.h"
#include "host/charset.h"
#include "ws_fixture.h"

namespace kova {
namespace {

using bytes = std::vector<uint8_t>;

bytes internal(const std::string& utf8) {
  utf8_conversion c = utf8_to_internal(utf8);
  EXPECT_TRUE(c.ok) << utf8;
  return c.text;
}
// Internal code of one character.
uint8_t code(const std::string& utf8) { return internal(utf8).at(0); }
// One-byte token of one character.
uint8_t token_of(const std::string& utf8) { return tok::of(code(utf8)); }

// Records what the tokeniser hands on.
struct recording_hooks : line_hooks {
  int syscmd(const uint8_t* text, uint32_t length, ws*) override {
    command.assign(text, text + length);
    return 12;
  }
  void dfnent(ws* w) override {
    ++definition_lines;
    flags = w->defn_flags;
  }
  bytes command;
  int definition_lines = 0;
  uint16_t flags = 0;
};

struct Tokeniser : ::testing::Test, test::test_ws {
  bytes text;
  int result = -1;

  int lex(const std::string& s) {
    text = internal(s);
    result = lexcal(text.data(), static_cast<uint32_t>(text.size()), w);
    return result;
  }
  // Runs a line that must fail; returns the error code.
  uint16_t lex_error(const std::string& s) {
    try {
      lex(s);
    } catch (const line_recovery&) {
      return w->err_code;
    }
    ADD_FAILURE() << "no error for " << s;
    return 0;
  }
  uint32_t line() const { return w->next_line; }
  // The tokens of every segment, in text order.
  std::vector<bytes> segments() const {
    std::vector<bytes> out;
    uint32_t seg = line() + 18;
    for (;;) {
      uint32_t len = rd16(w->at(seg));
      if (len == 0) break;
      uint32_t header = 3;
      if (len == 65535) {
        const uint8_t* p = w->at(seg + 2);
        len = p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24;
        header = 7;
      }
      EXPECT_EQ(*w->at(seg + header - 1), 1) << "start code";
      out.emplace_back(w->at(seg + header), w->at(seg + len));
      seg += len;
    }
    return out;
  }
  // Workspace offset of the entry of a user name, 0 when it is not there.
  uint32_t entry(const std::string& name) {
    bytes n = internal(name);
    std::memcpy(w->at(sym::scratch_name), n.data(), n.size());
    uint32_t e = 0, offset = 0;
    return symfnd(e, offset, static_cast<uint32_t>(n.size()), w) == 0 ? wsl::symtab + offset : 0;
  }
  // The two bytes of a name's token, high byte first.
  bytes name_token(const std::string& name) {
    uint32_t e = entry(name);
    EXPECT_NE(e, 0u) << name;
    uint16_t t = sym::token_of_entry(e);
    return {static_cast<uint8_t>(t >> 8), static_cast<uint8_t>(t)};
  }
};

bytes cat(std::initializer_list<bytes> parts) {
  bytes out;
  for (const bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(Tokeniser, AssignmentLineLayout) {
  ASSERT_EQ(lex("X←2+⍳3"), 4);
  const uint32_t b = line();
  // Header: flags, owner word, no link, no line number, no label.
  EXPECT_EQ(rd32(w->at(b - 4)), 372u);
  EXPECT_EQ(*w->at(b), 0);
  EXPECT_EQ(*w->at(b + 1), 0x42);
  EXPECT_EQ(rd16(w->at(b + 2)), 0);
  for (uint32_t i = 8; i < 18; ++i) EXPECT_EQ(*w->at(b + i), 0) << i;

  // Constants: data most significant byte first, count low byte first.
  const bytes expected = cat({name_token("X"), {183}, {0, 0, 0, 2, 1, 0, 7}, {91, 147}, {0, 0, 0, 3, 1, 0, 7}});
  EXPECT_EQ(token_of("←"), 183);
  EXPECT_EQ(token_of("+"), 91);
  EXPECT_EQ(token_of("⍳"), 147);
  auto segs = segments();
  ASSERT_EQ(segs.size(), 1u);
  EXPECT_EQ(segs[0], expected);
  EXPECT_EQ(rd16(w->at(b + 18)), 3 + expected.size());
  // Two zero bytes end the line; the length is 23 + tokens, rounded up.
  EXPECT_EQ(rd16(w->at(b + 21 + static_cast<uint32_t>(expected.size()))), 0);
  EXPECT_EQ(blk_length(w, b), (23 + expected.size() + 3) & ~3u);
  EXPECT_EQ(w->heap_top, b + blk_length(w, b) + 4);
  EXPECT_EQ(check_integrity(w), integrity::sound);

  // X is a new name without value, used once by this line.
  const uint32_t x = entry("X");
  EXPECT_EQ(sym_kind(w, x), sym::no_value);
  EXPECT_EQ(sym_uses(w, x), 1);
}

// Ending a line moves no block unless the line took new name blocks: other
// garbage waits for an allocation that needs its room.
TEST_F(Tokeniser, EndingALineCollectsOnlyForNewNames) {
  const uint32_t freed = getspc(64 * 1024, w);
  const uint32_t kept = getspc(16, w);
  const uint32_t holder = own_by_stack(kept);
  mgarb(freed, w);
  const uint32_t garbage = w->garbage;
  ASSERT_GT(garbage, w->gc_limit);
  const uint32_t collections = ctx.collections;
  lex("1+2");
  EXPECT_EQ(ctx.collections, collections);
  EXPECT_EQ(w->garbage, garbage);
  EXPECT_EQ(rd32(w->at(holder + 2)), kept);
  EXPECT_EQ(check_integrity(w), integrity::sound);
  lex("AVERYLONGNAMEINDEED←1");
  EXPECT_GT(ctx.collections, collections);
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

TEST_F(Tokeniser, BooleanConstant) {
  ASSERT_EQ(lex("X←1"), 4);
  EXPECT_EQ(segments().at(0), cat({name_token("X"), {183}, {0x80, 0, 0, 0, 1, 0, 5}}));
}

TEST_F(Tokeniser, Segments) {
  struct Case {
    const char* text;
    size_t segments;
  } cases[] = {{"A⋄⋄B", 2}, {"⋄A", 1}, {"A⋄", 1}, {"A ⋄  B⋄C", 3}, {"A⋄⍝ c", 1}, {"⋄", 1}};
  for (const Case& c : cases) {
    lex(c.text);
    EXPECT_EQ(segments().size(), c.segments) << c.text;
    EXPECT_EQ(check_integrity(w), integrity::sound) << c.text;
  }
  lex("A⋄⋄B");
  auto segs = segments();
  EXPECT_EQ(segs[0], name_token("A"));
  EXPECT_EQ(segs[1], name_token("B"));
  EXPECT_EQ(blk_length(w, line()), (23 + 2 + 3 + 2 + 3) & ~3u);
}

TEST_F(Tokeniser, LongFormForExecutedText) {
  w->state |= st::executing;
  ASSERT_EQ(lex("A⋄B"), 4);
  const uint32_t b = line();
  const uint8_t* seg = w->at(b + 18);
  EXPECT_EQ(rd16(seg), 65535);
  EXPECT_EQ(bytes(seg + 2, seg + 7), (bytes{9, 0, 0, 0, 1}));  // 7 + the name, least significant byte first
  EXPECT_EQ(bytes(seg + 9, seg + 16), (bytes{0xff, 0xff, 9, 0, 0, 0, 1}));
  EXPECT_EQ(blk_length(w, b), (27 + 2 + 7 + 2 + 3) & ~3u);
  auto segs = segments();
  ASSERT_EQ(segs.size(), 2u);
  EXPECT_EQ(segs[1], name_token("B"));

  // A text of 70000 characters takes the long count: u32, the marker, the code.
  std::string big = "'" + std::string(70000, 'a') + "'";
  ASSERT_EQ(lex(big), 4);
  segs = segments();
  ASSERT_EQ(segs.size(), 1u);
  const bytes& t = segs[0];
  ASSERT_EQ(t.size(), 70000u + 7);
  EXPECT_EQ(bytes(t.end() - 7, t.end()), (bytes{0x70, 0x11, 0x01, 0x00, 0xff, 0xff, 11}));
  uint32_t end = line() + 18 + 7 + 70006;  // the code byte
  EXPECT_EQ(skpsll(end, w), 70000u);
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

TEST_F(Tokeniser, Texts) {
  struct Case {
    const char* line;
    const char* content;
    uint8_t code;
  } cases[] = {
      {"'it''s'", "it's", 11}, {"'abc", "abc", 11}, {"''", "", 11},
      {"\"a\"\"b\"", "a\"b", 17}, {"'⋄⍝'", "⋄⍝", 11},
  };
  for (const Case& c : cases) {
    lex(c.line);
    const bytes content = internal(c.content);
    const uint16_t n = static_cast<uint16_t>(content.size());
    auto segs = segments();
    ASSERT_EQ(segs.size(), 1u) << c.line;
    EXPECT_EQ(segs[0], cat({content, {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), c.code}})) << c.line;
  }
}

TEST_F(Tokeniser, Comments) {
  // A zero byte, the blanks before the ⍝ (high byte first), the text without
  // its trailing blanks; count 3 + text.
  lex("X←1 ⍝ c ⋄ d  ");
  const bytes body = internal(" c ⋄ d");
  auto segs = segments();
  ASSERT_EQ(segs.size(), 1u);
  const bytes tail = cat({{0, 0, 1}, body, {static_cast<uint8_t>(3 + body.size()), 0, 3}});
  EXPECT_EQ(bytes(segs[0].end() - static_cast<long>(tail.size()), segs[0].end()), tail);

  // First token of its segment: no blank count, unless fixed by ⎕FX.
  lex("   ⍝x");
  EXPECT_EQ(segments().at(0), (bytes{0, 0, 0, code("x"), 4, 0, 3}));
  w->state |= st::fixing;
  lex("   ⍝x");
  EXPECT_EQ(segments().at(0), (bytes{0, 0, 3, code("x"), 4, 0, 3}));
  w->state &= static_cast<uint16_t>(~st::fixing);
  lex("⍝ note");
  EXPECT_EQ(result, 4);
}

TEST_F(Tokeniser, OneByteTokens) {
  struct Case {
    const char* line;
    bytes tokens;
  } cases[] = {
      {"≡⍬", {207, 21}},          // the extended primitives are read 64 lower
      {"⌷≢", {223, 209}},
      {"¯", {129}},
      {".", {93}},
      {"$", {253}},               // $ alone starts no name
      {"(+/)[;]", {117, 91, 95, 69, 119, 121, 79}},
      {"⎕", {153}},
      {"\x01\r\n", {}},           // control characters are ignored
  };
  for (const Case& c : cases) {
    lex(c.line);
    EXPECT_EQ(segments().at(0), c.tokens) << c.line;
  }
  // An upper-half character without a meaning is the blank's token.
  text = {200};
  lexcal(text.data(), 1, w);
  EXPECT_EQ(segments().at(0), (bytes{65}));

  lex("1 ¯ 2");
  EXPECT_EQ(segments().at(0), (bytes{0x80, 0, 0, 0, 1, 0, 5, 129, 0, 0, 0, 2, 1, 0, 7}));
}

TEST_F(Tokeniser, Names) {
  lex("ABC∆_¯1 abc");
  EXPECT_EQ(segments().at(0), cat({name_token("ABC∆_¯1"), name_token("abc")}));
  EXPECT_NE(entry("ABC∆_¯1"), entry("abc"));

  // 31 characters are the name of their first 30.
  const std::string n30(30, 'Q');
  lex(n30 + "Q " + n30);
  auto segs = segments();
  EXPECT_EQ(segs.at(0), cat({name_token(n30), name_token(n30)}));
  EXPECT_EQ(sym_uses(w, entry(n30)), 2);
  // The long name's block has joined the heap, below the heap top.
  const uint32_t block = sym_name(w, entry(n30));
  EXPECT_LT(block, w->heap_top);
  EXPECT_GT(block, line());
  EXPECT_EQ(check_integrity(w), integrity::sound);

  // $ carries the next character into the name, whatever it is.
  lex("A$+B");
  EXPECT_EQ(segments().at(0), name_token("A$+B"));

  // Freeing the line gives the uses back: the entries go.
  lex("1");
  EXPECT_EQ(entry(n30), 0u);
  EXPECT_EQ(entry("A$+B"), 0u);
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

TEST_F(Tokeniser, SystemNames) {
  // System variables: their fixed tokens, any case, no use counted.
  lex("⎕io ⎕IO ⎕Pw");
  EXPECT_EQ(segments().at(0), (bytes{0, 2, 0, 2, 0, 6}));
  EXPECT_EQ(sym_uses(w, wsl::symtab + 16), 0);

  // Table names: entered as typed, value 4 x number, kind 9 or 6.
  lex("⎕fx ⎕FX ⎕TS ⎕a ⎕A ⎕b");
  auto segs = segments();
  EXPECT_EQ(segs.at(0), cat({name_token("⎕fx"), name_token("⎕FX"), name_token("⎕TS"), name_token("⎕a"),
                             name_token("⎕A"), name_token("⎕b")}));
  struct Expect {
    const char* name;
    uint32_t number;
    uint8_t kind;
  } expect[] = {{"⎕fx", 35, 9}, {"⎕FX", 35, 9}, {"⎕TS", 1, 6}, {"⎕a", 9, 6}, {"⎕A", 8, 6}, {"⎕b", 10, 6}};
  for (const Expect& e : expect) {
    const uint32_t at = entry(e.name);
    ASSERT_NE(at, 0u) << e.name;
    EXPECT_EQ(sym_value(w, at), 4 * e.number) << e.name;
    EXPECT_EQ(sym_kind(w, at), e.kind) << e.name;
    EXPECT_EQ(sym_uses(w, at), 1) << e.name;
  }

  // Unknown: the ⎕ token, then an ordinary name; also for 12 letters.
  lex("⎕y");
  EXPECT_EQ(segments().at(0), cat({{153}, name_token("y")}));
  lex("⎕ABCDEFGHIJKL");
  EXPECT_EQ(segments().at(0), cat({{153}, name_token("ABCDEFGHIJKL")}));
  lex("⎕INSTANCES+⎕1421");
  EXPECT_EQ(segments().at(0), cat({name_token("⎕INSTANCES"), {91}, name_token("⎕1421")}));
  EXPECT_EQ(sym_value(w, entry("⎕INSTANCES")), 4u * 139);

  // Transfer-form fixing reads a ⎕ that starts no system variable as ⍙.
  w->state |= st::fixing;
  w->eval_flags |= 0x20;
  lex("⎕NAME ⎕IO");
  EXPECT_EQ(segments().at(0), cat({name_token("⍙NAME"), {0, 2}}));
}

TEST_F(Tokeniser, KeywordsAndLabels) {
  struct Case {
    const char* line;
    uint8_t token;
  } cases[] = {{":If", 97},   {":endif", 227}, {":ENDIF", 227},   {":CaseList", 205}, {":Else", 195},
               {":In", 247},  {":End", 225},   {":Continue", 241}, {":gOtO", 243}};
  for (const Case& c : cases) {
    lex(c.line);
    EXPECT_EQ(segments().at(0), (bytes{c.token})) << c.line;
  }
  lex(":Foo");
  EXPECT_EQ(segments().at(0), cat({{125}, name_token("Foo")}));
  lex("A :If");  // after one name the colon is no keyword: the name becomes a label
  EXPECT_EQ(segments().at(0), name_token("If"));

  lex("L: X");
  const bytes l = name_token("L");
  EXPECT_EQ(rd16(w->at(line() + 16)), l[0] << 8 | l[1]);
  EXPECT_EQ(segments().at(0), name_token("X"));
  EXPECT_EQ(rd16(w->at(line() + 18)), 5);
  EXPECT_EQ(check_integrity(w), integrity::sound);

  lex("⎕IO: 1");  // a system name is no label: the colon goes
  EXPECT_EQ(rd16(w->at(line() + 16)), 0);
  EXPECT_EQ(segments().at(0), (bytes{0, 2, 0x80, 0, 0, 0, 1, 0, 5}));
  lex("L: M: X");  // one label only
  EXPECT_EQ(segments().at(0), cat({name_token("M"), name_token("X")}));
  lex("A B:C");
  EXPECT_EQ(segments().at(0), cat({name_token("A"), name_token("B"), {125}, name_token("C")}));
}

TEST_F(Tokeniser, SystemCommandsAndDefinitions) {
  auto* hooks = new recording_hooks;
  ctx.lines.reset(hooks);

  EXPECT_EQ(lex("  )CLEAR"), 12);
  EXPECT_EQ(hooks->command, internal(")CLEAR"));
  w->state |= st::defining;  // also inside the del editor
  hooks->command.clear();
  lex(")CLEAR");
  EXPECT_EQ(hooks->command, internal(")CLEAR"));
  w->state = st::immediate | st::fixing;  // but not under ⎕FX
  hooks->command.clear();
  lex(")X");
  EXPECT_TRUE(hooks->command.empty());
  EXPECT_EQ(segments().at(0), cat({{69}, name_token("X")}));
  w->state = st::immediate;

  // An opening ∇ hands the header line to function definition.
  EXPECT_EQ(lex("∇R←F X"), 0);
  EXPECT_EQ(hooks->definition_lines, 1);
  EXPECT_EQ(hooks->flags, dfl::del_seen);
  // While it is open, a closing ∇ ends the line there.
  EXPECT_EQ(lex("R←X ∇  "), 0);
  EXPECT_EQ(hooks->flags, dfl::del_seen | dfl::closed);
  w->defn_flags = 0;
  EXPECT_EQ(lex("⍫F"), 0);
  EXPECT_EQ(hooks->flags, dfl::del_seen | dfl::locked);
  w->defn_flags = 0;
  EXPECT_EQ(lex("  "), 0);  // a blank line is consumed
}

TEST_F(Tokeniser, DefinitionErrors) {
  ctx.lines.reset(new recording_hooks);
  const char* lines[] = {"A∇", "L:∇F"};
  for (const char* l : lines) {
    EXPECT_EQ(lex_error(l), err::defn) << l;
    EXPECT_EQ(w->et_major, 0);
    EXPECT_EQ(w->et_minor, 2);
    EXPECT_EQ(w->next_line, 0u);
    EXPECT_EQ(w->defn_flags, 0);
  }
  w->defn_flags = dfl::del_seen;
  EXPECT_EQ(lex_error("X ∇ Y"), err::defn);
  EXPECT_EQ(ctx.lex_error_pos, 4u);  // the caret goes under the Y
  EXPECT_TRUE(ctx.lex_error);
  w->state |= st::fixing;  // ⎕FX text may hold no ∇ at all
  EXPECT_EQ(lex_error("∇F"), err::defn);
  EXPECT_EQ(ctx.lex_error_pos, 0u);
  w->state &= static_cast<uint16_t>(~st::fixing);
  EXPECT_EQ(check_integrity(w), integrity::sound);
  EXPECT_EQ(w->heap_top, wsl::heap_start);
}

TEST_F(Tokeniser, RoomAndLimitErrors) {
  // SYSTEM LIMIT: a segment of 65536 bytes in the short form; the names
  // entered on the way are given back with the line.
  EXPECT_EQ(lex_error("ABCD '" + std::string(70000, 'a') + "'"), err::system_limit);
  EXPECT_EQ(w->et_major, 1);
  EXPECT_EQ(w->et_minor, 13);
  EXPECT_EQ(w->next_line, 0u);
  EXPECT_EQ(entry("ABCD"), 0u);
  EXPECT_EQ(w->heap_top, wsl::heap_start);  // nothing of the line is left, not even as garbage
  EXPECT_EQ(check_integrity(w), integrity::sound);

  // SYSTEM LIMIT: a name used 65535 times already.
  lex("Q");
  const uint32_t q = entry("Q");
  wr16(w->at(q + sym::f_uses), 65535);
  EXPECT_EQ(lex_error("Q+Q"), err::system_limit);  // freeing the line of Q took one use off
  EXPECT_EQ(ctx.lex_error_pos, 2u);
  wr16(w->at(q + sym::f_uses), 1);

  // WS FULL: little room between the heap and the value stack.
  const uint32_t filler = getspc(w->sp - w->heap_top - 400, w);
  own_by_stack(filler);
  EXPECT_EQ(lex_error("LONGNAME '" + std::string(1000, 'a') + "'"), err::ws_full);
  EXPECT_EQ(w->et_major, 1);
  EXPECT_EQ(w->et_minor, 3);
  EXPECT_EQ(w->next_line, 0u);
  EXPECT_EQ(entry("LONGNAME"), 0u);
  EXPECT_EQ(check_integrity(w), integrity::sound);
  // A line that fits still goes through, long names and all.
  ASSERT_EQ(lex("LONGNAME1←LONGNAME2"), 4);
  EXPECT_EQ(check_integrity(w), integrity::sound);
  // Long names near the edge never run into the end of the line.
  for (int n = 1; n < 30; ++n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "NAMEOFTHIRTYCHARACTERSXXXXXX" + std::to_string(i) + " ";
    try {
      lex(s);
    } catch (const line_recovery&) {
      EXPECT_EQ(w->err_code, err::ws_full);
    }
    ASSERT_EQ(check_integrity(w), integrity::sound) << n;
  }
}

TEST_F(Tokeniser, SymbolTableFull) {
  // Every user entry taken by a name that is not looked for.
  for (uint32_t i = 0; i < w->sym_count; ++i) {
    uint8_t* e = w->at(wsl::user_symtab + 16 * i);
    wr32(e, 1u << 24 | 32u << 16);
    e[8] = sym::no_value;
    e[9] = 1;
  }
  EXPECT_EQ(lex_error("1+NEW"), err::symbol_table_full);
  EXPECT_EQ(w->et_major, 1);
  EXPECT_EQ(w->et_minor, 4);
  EXPECT_EQ(ctx.lex_error_pos, 2u);
  EXPECT_EQ(w->next_line, 0u);
}

TEST_F(Tokeniser, NameAndDigitClasses) {
  EXPECT_TRUE(cmpalp(code("∆")) && cmpalp(code("⍙")) && cmpalp(code("z")) && !cmpalp(code("1")));
  EXPECT_TRUE(cmpdig(code("0")) && !cmpdig(code("A")));
}

}  // namespace
}  // namespace kova
