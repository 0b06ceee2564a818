// The member table and the object functions on instances made here by
// hand (the handlers are called as through a dot, with the object given).
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/heap.h"
#include "core/object_pool.h"
#include "core/symbol_table.h"
#include "core/values.h"
#include "objects/classes.h"
#include "functions/erase.h"
#include "objects/object_functions.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "../support/script_session.h"

namespace kova {
namespace {

using text = std::basic_string<uint8_t>;

// Names and texts are stored in the workspace's own character codes, so each ASCII character
// passes through fontin before it is looked up or compared.
text in(const std::string& ascii) {
  text t;
  for (char c : ascii) t.push_back(fontin(static_cast<uint8_t>(c)));
  return t;
}

// Each test gets a context of its own. The helpers deal in offsets into the block, which w->at
// turns into addresses. An allocation can collect and move blocks, so offsets are looked up again
// rather than kept across one.
struct object_function_calls : ::testing::Test {
  ws_context ctx{2u << 20};
  ws* w = ctx.block();
  void run(const std::string& script) { testing_support::run_script(script, ctx); }
  uint32_t cls(const std::string& name) { return class_def_from_name(in(name), w); }
  uint32_t cls_number(const std::string& name) { return rd32(w->at(cls(name) + objrec::number)); }
  // find_symbol gives an offset from the start of the symbol table, so the base is added to reach
  // the entry.
  uint32_t variable(const std::string& name) { return sym_value(w, wsl::symtab + find_symbol(in(name), w)); }
  // Valid only for a variable that holds a reference: the first data word is taken as an object
  // number without a type check.
  uint32_t obj(const std::string& name) { return rd32(w->at(arr_data(w, variable(name)))); }
  // Symbol entries are 8 bytes apart, so the token is the entry's index: offset 24 gives token 3.
  uint16_t token(const std::string& name) { return static_cast<uint16_t>(find_symbol(in(name), w) / 8); }
  // The block of the result on top of the value stack.
  uint32_t top() const { return rd32(w->at(w->sp + 2)); }
  // A nested array stores its items as offsets from its own start, hence the added b. Items run
  // row by row, so cell (r, c) of a six-column table is item 6 * r + c.
  uint32_t item(uint32_t b, uint32_t i) const { return b + rd32(w->at(arr_data(w, b) + 4 * i)); }
  // Copies the characters out, so the text stays valid when later calls move or release the block.
  text chars(uint32_t b) const {
    const uint8_t* d = w->at(arr_data(w, b));
    return text(d, d + arr_count(w, b));
  }
  int32_t integer(uint32_t b) const { return rdi32(w->at(arr_data(w, b))); }

  // An instance of class `cls_name`, held by the variable `name`; with
  // `prop`, a value of its own for that property: a copy of variable `var`.
  void make_instance(const std::string& name, const std::string& cls_name, const std::string& prop = "",
                     const std::string& var = "") {
    const uint32_t members = prop.empty() ? 0 : 1;
    const uint32_t rec = create_object_instance(objrec::record_size(members), w);
    // The number is kept because the record's offset may not survive the allocations that follow.
    const uint32_t number = rd32(w->at(rec + objrec::number));
    const uint32_t c = cls(cls_name);
    *w->at(rec + objrec::arch) = objrec::arch_apl;
    wr32(w->at(rec + objrec::class_word), rd32(w->at(c + objrec::number)));
    wr32(w->at(rec + objrec::class_name), rd32(w->at(c + objrec::class_name)));
    wr32(w->at(rec + objrec::members), members);
    if (members) {
      const uint32_t length = blk_length(w, variable(var));
      const uint32_t b = heap_alloc(length, w);
      // The first 8 bytes are the block's own header, already filled in by the allocation, so only
      // what follows is copied. The source is looked up again because heap_alloc may have moved
      // it.
      std::memcpy(w->at(b + 8), w->at(variable(var) + 8), length - 8);
      *w->at(b) = 0;
      // The record is found again by number, since allocating b may have moved it.
      const uint32_t m = objrec::member(find_object_instance(number, w), 0);
      wr16(w->at(m + objrec::m_token), token(prop));
      *w->at(m + objrec::m_kind) = mkind::property;
      wr32(w->at(m + objrec::m_value), b);
      // The block's owner is the very word that refers to it; the two must agree for the heap to
      // stay consistent.
      set_owner(w, b, m + objrec::m_value, owner::word);
    }
    const uint32_t ref = heap_alloc(array_block_length(0, 4), w);
    set_arr_header(w, ref, ty::object_ref, 0);
    wr32(w->at(arr_data(w, ref)), number);
    // Writing the number into the array counts nothing by itself, so the variable's reference is
    // added by hand.
    inc_object_reference_count(number, w);
    const text n = in(name);
    ASSERT_EQ(assign_var(static_cast<uint32_t>(n.size()), n.data(), ref, w), 0);
  }
};

TEST_F(object_function_calls, member_table_lists_each_name_once_from_the_nearest_class) {
  run("∇A;Hidden {\n"
      "Size←1\n{Count←0}\nPin\nKeep←←3\nHidden←5\n"
      "∇Show\n⍝ Shows it\n∇\n"
      "∇R←Area\nR←1\n∇\n}\n"
      "∇B : A {\n∇Show\nX←1\n∇\n}\n"
      "∇Circle\n⍝ Makes one\n∇\n'Circle' ⎕IC 'Circle'\n'Disc:Circle' ⎕IC 'Y'\n");
  struct row {
    text name, owner;
    int32_t name_class, attributes, state;
    text description;
  };
  // Reads the result that list_class_members leaves on top of the value stack. The checks inside
  // are EXPECT because ASSERT cannot be used in a function that returns a value.
  auto table = [&](const std::string& c) {
    list_class_members(cls_number(c), w);
    const uint32_t t = top();
    EXPECT_EQ(arr_rank(w, t), 2u);
    EXPECT_EQ(arr_shape(w, t, 1), 6u);
    std::vector<row> rows;
    for (uint32_t r = 0; r < arr_shape(w, t, 0); ++r)
      rows.push_back({chars(item(t, 6 * r)), chars(item(t, 6 * r + 1)), integer(item(t, 6 * r + 2)),
                      integer(item(t, 6 * r + 3)), integer(item(t, 6 * r + 4)), chars(item(t, 6 * r + 5))});
    return rows;
  };
  struct expected_row {
    const char* name;
    const char* owner;
    int32_t name_class, attributes, state;
  };
  const std::vector<row> b = table("B");
  // B's Show comes first and hides A's; the rest follow in A's order of definition. Name class 2
  // is a property and 3 a method. Attribute 2 marks Count, written in braces, and 1 marks Hidden,
  // named in the header. State 1 is Keep, set with ←←, and 2 is Pin, which has no value.
  const expected_row expected[] = {{"Show", "B", 3, 0, 0}, {"Size", "A", 2, 0, 0}, {"Count", "A", 2, 2, 0},
                                   {"Pin", "A", 2, 0, 2},  {"Keep", "A", 2, 0, 1}, {"Hidden", "A", 2, 1, 0},
                                   {"Area", "A", 3, 0, 0}};
  ASSERT_EQ(b.size(), std::size(expected));
  for (size_t i = 0; i < b.size(); ++i) {
    const expected_row& e = expected[i];
    EXPECT_EQ(b[i].name, in(e.name));
    EXPECT_EQ(b[i].owner, in(e.owner)) << e.name;
    EXPECT_EQ(b[i].name_class, e.name_class) << e.name;
    EXPECT_EQ(b[i].attributes, e.attributes) << e.name;
    EXPECT_EQ(b[i].state, e.state) << e.name;
    EXPECT_EQ(b[i].description, text()) << e.name;
  }
  // A's own Show has its comment line as its description.
  const std::vector<row> a = table("A");
  ASSERT_EQ(a.size(), 7u);
  EXPECT_EQ(a[5].name, in("Show"));
  // The lamp is added as a code of its own because in() converts single ASCII bytes. The space
  // after it belongs to the description.
  EXPECT_EQ(a[5].description, text(1, ch::lamp) + in(" Shows it"));
  // A constructor keeps name class 10 where it is inherited.
  const std::vector<row> d = table("Disc");
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[1].name, in("Circle"));
  EXPECT_EQ(d[1].name_class, 10);
  EXPECT_EQ(d[1].description, text(1, ch::lamp) + in(" Makes one"));
  EXPECT_EQ(d[0].state, 2);
  // No object: the empty table, 0 by 6.
  list_class_members(0, w);
  EXPECT_EQ(arr_shape(w, top(), 0), 0u);
  EXPECT_EQ(arr_shape(w, top(), 1), 6u);
}

TEST_F(object_function_calls, name_list_keeps_public_names_of_the_classes_asked) {
  run("∇A;Hidden {\nSize←1\n{Count←0}\nPin\nHidden←5\n∇Show\n∇\n∇R←Area\nR←1\n∇\n}\n∇B : A {\nZeta←1\n}\n");
  struct {
    // Bit n asks for name class n, so 1 << 2 selects properties and 1 << 3 methods.
    uint32_t mask;
    // Names come sorted across both classes and padded to the longest: "Pin " fills the four
    // columns of Size and Zeta. Count and Hidden are left out.
    std::vector<std::string> names;
  } cases[] = {{1u << 3, {"Area", "Show"}}, {1u << 2, {"Pin ", "Size", "Zeta"}}, {1u << 4, {}}};
  for (const auto& k : cases) {
    internal_quad_nl(k.mask, cls_number("B"), w);
    const uint32_t t = top();
    ASSERT_EQ(arr_rank(w, t), 2u);
    ASSERT_EQ(arr_shape(w, t, 0), k.names.size());
    const text all = chars(t);
    text want;
    for (const std::string& n : k.names) want += in(n);
    EXPECT_EQ(all, want);
  }
}

TEST_F(object_function_calls, state_clone_and_serial_numbers) {
  run("∇Base {\nN←7\nM←'ab'\n}\n∇Sub : Base {\nS←1\n}\nV←10 20\nC←2\n");
  make_instance("P", "Sub", "N", "V");
  make_instance("Q", "Sub");
  EXPECT_EQ(obj("Q"), obj("P") + 1);
  // Only the difference between two serial numbers is checked, so the test does not depend on
  // where the count starts.
  sfoid(obj("Q"), true, w);
  const int32_t q_oid = integer(top());
  sfoid(obj("P"), true, w);
  EXPECT_EQ(q_oid - integer(top()), 1);

  // ⎕STATE 0: the instance's own values; ⎕STATE 1 adds what its classes hold.
  do_quad_state(obj("P"), true, false, w);
  EXPECT_EQ(arr_shape(w, top(), 0), 1u);
  EXPECT_EQ(chars(item(top(), 0)), in("N"));
  EXPECT_EQ(arr_count(w, item(top(), 1)), 2u);
  do_quad_state(obj("P"), true, true, w);
  const uint32_t s = top();
  // Three rows of name and value: the instance's N, then S from Sub, then M from Base. Base's N is
  // hidden by the instance's own, so row 2 has its name at item 4 and its value at item 5.
  ASSERT_EQ(arr_shape(w, s, 0), 3u);
  EXPECT_EQ(chars(item(s, 2)), in("S"));
  EXPECT_EQ(chars(item(s, 4)), in("M"));
  EXPECT_EQ(chars(item(s, 5)), in("ab"));
  do_quad_state(0, true, true, w);
  EXPECT_EQ(arr_shape(w, top(), 0), 0u);
  EXPECT_EQ(arr_shape(w, top(), 1), 2u);
  sfds(obj("P"), true, w);
  EXPECT_EQ(chars(top()), in("N=10 20, S=1, M='ab'"));

  // Each clone is a new instance with its own copy of every value.
  const uint32_t p = obj("P");
  sfclone(p, true, variable("C"), w);
  const uint32_t c = top();
  ASSERT_EQ(arr_count(w, c), 2u);
  const uint32_t c1 = rd32(w->at(arr_data(w, c))), c2 = rd32(w->at(arr_data(w, c) + 4));
  EXPECT_NE(c1, p);
  EXPECT_NE(c1, c2);
  // No allocation comes between these three reads, so different offsets do mean separate blocks.
  const uint32_t v0 = rd32(w->at(objrec::member_value_word(find_object_instance(p, w), 0)));
  const uint32_t v1 = rd32(w->at(objrec::member_value_word(find_object_instance(c1, w), 0)));
  const uint32_t v2 = rd32(w->at(objrec::member_value_word(find_object_instance(c2, w), 0)));
  EXPECT_NE(v0, v1);
  EXPECT_NE(v1, v2);
  // The 8 header bytes are skipped because they include the owner, which differs between copies.
  EXPECT_EQ(std::memcmp(w->at(v0 + 8), w->at(v1 + 8), blk_length(w, v0) - 8), 0);
  EXPECT_EQ(rd32(w->at(find_object_instance(c1, w) + objrec::ref_count)), 1u);  // the result's
  EXPECT_EQ(rd32(w->at(find_object_instance(c1, w) + objrec::class_word)), cls_number("Sub"));
  sfoid(c2, true, w);
  const int32_t c2_oid = integer(top());
  sfoid(c1, true, w);
  EXPECT_EQ(c2_oid - integer(top()), 1);
  // Through a dot on the null reference: n null references.
  sfclone(0, true, variable("C"), w);
  EXPECT_EQ(arr_count(w, top()), 2u);
  EXPECT_EQ(rd32(w->at(arr_data(w, top()))), 0u);
}

TEST_F(object_function_calls, instances_display_forms_and_class_names) {
  run("∇Base {}\n∇Sub : Base {}\nT←'My circle'\nE←''\nNB←'Base'\nNS←'Sub'\nOne←1\nZero←0\nK←Base\n"
      "∇Hold\nBase\n∇\n");  // Hold keeps the name Base in the table once it is erased
  make_instance("A", "Base");
  make_instance("B", "Sub");
  // A null `inherit` chooses the monadic form; otherwise it names the variable passed as left
  // argument.
  auto instances = [&](const char* inherit, const char* c) {
    if (inherit) sfinstances_dyadic(variable(inherit), variable(c), w);
    else sfinstances_monadic(variable(c), w);
    std::vector<uint32_t> found;
    for (uint32_t i = 0; i < arr_count(w, top()); ++i) found.push_back(rd32(w->at(arr_data(w, top()) + 4 * i)));
    return found;
  };
  EXPECT_EQ(instances(nullptr, "NB"), std::vector<uint32_t>{obj("A")});
  // A left argument of 1 also takes in instances of subclasses, so B, made from Sub, joins A. The
  // monadic form above finds A alone.
  EXPECT_EQ(instances("One", "NB"), (std::vector<uint32_t>{obj("A"), obj("B")}));
  EXPECT_EQ(instances("Zero", "NS"), std::vector<uint32_t>{obj("B")});

  // ⎕DF gives back the form it replaces; an empty one removes it.
  sfdf(obj("A"), true, variable("T"), w);
  // Nothing was set before, so the form given back is empty; the next call returns the text stored
  // here.
  EXPECT_EQ(chars(top()), text());
  EXPECT_NE(rd32(w->at(find_object_instance(obj("A"), w) + objrec::display_form)), 0u);
  sfdf(obj("A"), true, variable("E"), w);
  EXPECT_EQ(chars(top()), in("My circle"));
  EXPECT_EQ(rd32(w->at(find_object_instance(obj("A"), w) + objrec::display_form)), 0u);
  sfdf(obj("A"), true, variable("E"), w);
  EXPECT_EQ(chars(top()), text());

  // An instance keeps its class's name when the class lives on deleted.
  ASSERT_EQ(erase_object(wsl::symtab + find_symbol(in("Base"), w), w), 1u);
  // The name comes from the instance, whose class_name word make_instance filled in, while the
  // class reference below is already null.
  sfclassname(obj("A"), true, w);
  EXPECT_EQ(chars(top()), in("Base"));
  sfclassref(obj("A"), true, w);
  EXPECT_EQ(rd32(w->at(arr_data(w, top()))), 0u);
  sfclassname(0, true, w);
  // These are plain character codes, not passed through fontin as the other expected texts are.
  EXPECT_EQ(chars(top()), text({'n', 'u', 'l', 'l'}));
  sfclassref(obj("B"), true, w);
  EXPECT_EQ(rd32(w->at(arr_data(w, top()))), cls_number("Sub"));
  // The instances of a deleted class are left out; a subclass's stay.
  EXPECT_EQ(instances("One", "K"), std::vector<uint32_t>{obj("B")});
}

}  // namespace
}  // namespace kova
