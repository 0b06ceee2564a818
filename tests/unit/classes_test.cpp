// Classes made in a session, then changed and shown through the class
// operations.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "core/object_pool.h"
#include "core/symbol_table.h"
#include "core/values.h"
#include "objects/classes.h"
#include "format/object_display.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "../support/script_session.h"

namespace kova {
namespace {

// Internal characters of an ASCII text; ^ stands for ⍴ and ~ for ¯.
std::basic_string<uint8_t> in(const std::string& ascii) {
  std::basic_string<uint8_t> t;
  for (char c : ascii) t.push_back(c == '^' ? ch::rho : c == '~' ? ch::high_minus : fontin(static_cast<uint8_t>(c)));
  return t;
}

// Gives each test a workspace of its own of 2 MiB, so names and classes do not leak between tests.
// ctx must be declared before w, which is initialised from it. The helpers return offsets into the
// block, to be turned into pointers with w->at.
struct session : ::testing::Test {
  ws_context ctx{2u << 20};
  ws* w = ctx.block();
  void run(const std::string& script) { testing_support::run_script(script, ctx); }
  uint32_t cls(const std::string& name) { return class_def_from_name(in(name), w); }
  // find_symbol gives a byte offset from the start of the symbol table, so the table's base is
  // added to reach the entry.
  uint32_t variable(const std::string& name) { return sym_value(w, wsl::symtab + find_symbol(in(name), w)); }
};

TEST_F(session, reset_keeps_slot_count_and_name) {
  run("∇Box {\nSize←3\n}\nB←Box\nC←B\n∇Other {}\n");
  const uint32_t before = cls("Box");
  ASSERT_NE(before, 0u);
  // Number, use count and name are copied out before the reset, because the record itself is about
  // to be changed.
  const uint32_t number = rd32(w->at(before + objrec::number));
  const uint32_t count = rd32(w->at(before + objrec::ref_count));
  const uint32_t name = rd32(w->at(before + objrec::class_name));
  EXPECT_EQ(count, 3u);  // the name, B and C
  EXPECT_EQ(class_member_count(w, before), 1u);
  // Without reset the class stays as it is; with reset it is emptied.
  EXPECT_EQ(create_empty_class(in("Box"), {}, 0, false, w), 0);
  EXPECT_EQ(class_member_count(w, cls("Box")), 1u);
  EXPECT_EQ(create_empty_class(in("Box"), {}, 0, true, w), 0);
  // The class is looked up again by name, so the test does not depend on the record staying at its
  // old offset. B and C still refer to it, which is why the number and the count must survive.
  const uint32_t after = cls("Box");
  EXPECT_EQ(rd32(w->at(after + objrec::number)), number);
  EXPECT_EQ(rd32(w->at(after + objrec::ref_count)), count);
  EXPECT_EQ(rd32(w->at(after + objrec::class_name)), name);
  EXPECT_EQ(class_member_count(w, after), 0u);
  // A name in use for a variable, and another parent, are refused.
  EXPECT_EQ(create_empty_class(in("B"), {}, 0, false, w), 12);
  EXPECT_EQ(create_empty_class(in("Box"), in("Other"), 0, false, w), 12);
}

TEST_F(session, reparenting_refuses_cycles) {
  run("∇A {}\n∇B : A {}\n∇C : B {}\n");
  const uint32_t a = cls("A"), b = cls("B"), c = cls("C");
  ASSERT_TRUE(a && b && c);
  struct {
    uint32_t cls, parent;
    // The rows run in order and build on each other. With C under B under A, putting A below C, B
    // or itself would close a loop. Then C moves directly under A, and parent 0 cuts B loose, so
    // the last row succeeds although the same pair was refused in the second.
    int code;
  } cases[] = {{a, c, 12}, {a, b, 12}, {a, a, 12}, {c, a, 0}, {b, 0, 0}, {a, b, 0}};
  for (const auto& k : cases) EXPECT_EQ(reparent_class(k.cls, k.parent, w), k.code);
  // The parent field holds the parent's object number, whereas reparent_class takes record
  // offsets.
  EXPECT_EQ(rd32(w->at(a + objrec::parent)), rd32(w->at(b + objrec::number)));
  EXPECT_EQ(reparent_named_class(in("A"), in("Nope"), w), 28);
}

TEST_F(session, member_details) {
  run("∇Box {\nSize←3\n{Count←0}\nPi←←3\n}\n");
  struct {
    const char* name;
    // Braces around a member give 2 and the double arrow gives 4. An unknown member or class also
    // reads as 0, so 0 does not prove that the member exists.
    uint8_t details;
  } cases[] = {{"Box.Size", 0}, {"Box.Count", 2}, {"Box.Pi", 4}, {"Box.Nope", 0}, {"Nope.Size", 0}};
  for (const auto& k : cases) EXPECT_EQ(get_member_details(in(k.name), w), k.details) << k.name;
  EXPECT_EQ(set_member_details(in("Box.Size"), 9, w), 0);
  // Of the 9 that was stored, which is 8 + 1, only the 1 is kept.
  EXPECT_EQ(get_member_details(in("Box.Size"), w), 1);
  // Setting, unlike reading, tells the failures apart: 28 for an unknown member, 12 for an unknown
  // class, and 20 for a member name of 32 letters.
  EXPECT_EQ(set_member_details(in("Box.Nope"), 1, w), 28);
  EXPECT_EQ(set_member_details(in("Nope.Size"), 1, w), 12);
  EXPECT_EQ(set_member_details(in("Box.ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF"), 1, w), 20);
}

TEST_F(session, member_lookup_through_the_chain) {
  run("∇A {\nX←1\nY←2\n}\n∇B : A {\nX←10\n}\n");
  const uint32_t b = cls("B");
  const uint32_t number = rd32(w->at(b + objrec::number));
  uint8_t kind = 0, flags = 0;
  // Members are found by symbol index, not by offset. Entries are 8 bytes long, hence the
  // division.
  const uint32_t x = internal_class_member(static_cast<uint16_t>(find_symbol(in("X"), w) / 8), number, kind, flags, w);
  ASSERT_NE(x, 0u);
  EXPECT_EQ(rdi32(w->at(arr_data(w, x))), 10);  // B's own X hides A's
  const uint32_t y = internal_class_member(static_cast<uint16_t>(find_symbol(in("Y"), w) / 8), number, kind, flags, w);
  ASSERT_NE(y, 0u);
  EXPECT_EQ(rdi32(w->at(arr_data(w, y))), 2);
  // 3 is sym::variable, the kind of the inherited Y.
  EXPECT_EQ(kind, 3);
  // B is a known symbol but no member of the chain. kind still holds 3 from the call before, so
  // 255 shows that a failed lookup writes it.
  internal_class_member(static_cast<uint16_t>(find_symbol(in("B"), w) / 8), number, kind, flags, w);
  EXPECT_EQ(kind, 255);
}

TEST_F(session, mini_format_renders_on_one_line) {
  run("V←(1 2)(3 4)\nM←2 3⍴⍳6\nF←¯2.5\nL←⍳100\nT←'abc'\nE←⍳0\nN←(1 2)'ab' 3\n");
  struct {
    const char* name;
    uint32_t limit;
    // Arrays other than plain vectors carry their shape in front, and so does the empty vector.
    // The limit is not a hard cut: with 10, the item 6 is still finished, giving 11 characters,
    // and the three dots follow.
    std::string text;
  } cases[] = {{"V", 50, "(1 2) (3 4)"},     {"M", 50, "2 3^1 2 3 4 5 6"}, {"F", 50, "~2.5"},
               {"T", 50, "'abc'"},           {"E", 50, "0^0"},             {"N", 50, "(1 2) 'ab' 3"},
               {"L", 10, "1 2 3 4 5 6..."}};
  for (const auto& k : cases) {
    display_text out;
    mini_format(variable(k.name), out, k.limit, w);
    EXPECT_EQ(std::basic_string<uint8_t>(out.begin(), out.end()), in(k.text)) << k.name;
  }
  display_text out;
  mini_format(variable("L"), out, 50, w);
  // Guards the step back of three characters from the end.
  ASSERT_GT(out.size(), 3u);
  EXPECT_EQ(std::basic_string<uint8_t>(out.end() - 3, out.end()), in("..."));
  // The margin above 50 leaves room for the last item and the dots.
  EXPECT_LT(out.size(), 60u);
}

TEST_F(session, object_display) {
  run("∇Box {}\nB←Box\n");
  const uint32_t number = rd32(w->at(cls("Box") + objrec::number));
  struct {
    // Object 0 is the null object, and 50 past the class's number lies beyond the objects this
    // short script makes.
    uint32_t number;
    std::string text;
  } cases[] = {{0, "[NULL OBJECT]"}, {number, "{Box}"}, {number + 50, "[OBJ " + std::to_string(number + 50) + " NO INST???]"}};
  for (const auto& k : cases) {
    const display_text t = fmt_object(k.number, 100, false, true, w);
    EXPECT_EQ(std::basic_string<uint8_t>(t.begin(), t.end()), in(k.text));
  }
  display_text name;
  EXPECT_EQ(get_object_class_name(number, name, 64, w), 0);
  EXPECT_EQ(std::basic_string<uint8_t>(name.begin(), name.end()), in("Box"));
  EXPECT_EQ(get_object_class_name(0, name, 64, w), -1);
}

}  // namespace
}  // namespace kova

namespace kova {
namespace {

TEST_F(session, a_class_survives_save_and_load) {
  // The process id keeps test runs at the same time from overwriting each other's file.
  const std::string path = "/tmp/kova_classes_test_" + std::to_string(getpid());
  // The )CLEAR between saving and loading makes sure that the Box found afterwards came from the
  // file.
  run("∇Box {\nSize←3\n{Count←0}\n∇R←Twice\nR←2×Size\n∇\n}\n)SAVE " + path + "\n)CLEAR\n)LOAD " + path + "\n");
  // The files are removed before the first check, so a failing assertion does not leave them
  // behind.
  std::remove((path + ".ksw").c_str());
  std::remove(path.c_str());
  const uint32_t rec = cls("Box");
  ASSERT_NE(rec, 0u);
  // Size, Count and the method Twice.
  EXPECT_EQ(class_member_count(w, rec), 3u);
  EXPECT_EQ(get_member_details(in("Box.Count"), w), 2);
  const display_text t = fmt_object(rd32(w->at(rec + objrec::number)), 100, false, true, w);
  EXPECT_EQ(std::basic_string<uint8_t>(t.begin(), t.end()), in("{Box}"));
}

}  // namespace
}  // namespace kova

namespace kova {
namespace {

TEST_F(session, a_class_whose_name_cannot_be_assigned_leaves_no_record) {
  run("∇Box {\nTaken\n}\n");
  // Taken is known (a member's name) and has no value; its use count is full.
  const uint32_t e = wsl::symtab + find_symbol(in("Taken"), w);
  wr16(w->at(e + sym::f_uses), sym::max_uses);
  const int32_t before = object_pool_count(w);
  // 104 is the number of err::system_limit.
  EXPECT_EQ(create_empty_class(in("Taken"), {}, 0, false, w), 104);
  // The object count must be as before, so a record made ahead of the failed assignment may not
  // stay in the pool.
  EXPECT_EQ(object_pool_count(w), before);
  // The full count was planted by the test and does not match real uses, so it is taken out again.
  wr16(w->at(e + sym::f_uses), 1);
}

}  // namespace
}  // namespace kova
