// The front end's fix of an edited object: functions, variables as text,
// unknown kinds and class members, with the codes each gives back.
#include "functions/fix_definition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/defined_function.h"
#include "core/heap.h"
#include "core/symbol_table.h"
#include "core/values.h"
#include "functions/erase.h"
#include "session/immediate.h"
#include "host/charset.h"
#include "ws_fixture.h"
#include "eval/eval_hooks.h"

namespace kova {
namespace {

using bytes = std::vector<uint8_t>;

bytes internal(const std::string& utf8) {
  utf8_conversion c = utf8_to_internal(utf8);
  EXPECT_TRUE(c.ok) << utf8;
  return c.text;
}

// Records the member fixes asked of it and takes the function over.
struct fix_ws : test::test_ws {
  fix_ws() : test_ws(256 * 1024) {
    install_eval_hooks();  // as an interpreter's start does
    ctx.lines = std::make_unique<session_lines>();
  }

  struct outcome {
    int32_t result = -1;
    int32_t code = -1;
    uint32_t failing = 99;
    uint32_t entry = 0;
  };
  // Writes the text (lines separated by "\r") into the transfer buffer and
  // fixes it as the front end does.
  outcome fix(const std::string& text, int32_t kind, const char* name = "") {
    bytes t = internal(text);
    for (uint8_t& c : t)
      if (c == internal("\r")[0]) c = 13;
    uint32_t size = 0;
    const uint32_t buffer = get_ws_buffer(size, w);
    EXPECT_GE(size, t.size());
    if (!t.empty()) std::memcpy(w->at(buffer), t.data(), t.size());
    outcome o;
    const uint32_t sp = w->sp;
    o.result = fix_object(static_cast<int32_t>(t.size()), kind, o.failing, o.code, 0, name, o.entry, w);
    EXPECT_EQ(w->sp, sp) << "the value stack is left as it was";
    EXPECT_FALSE(w->state & (st::fixing | st::defining));
    return o;
  }
  uint32_t entry_of(const std::string& name) {
    const bytes n = internal(name);
    std::memcpy(w->at(sym::scratch_name), n.data(), n.size());
    uint32_t free_entry = 0, offset = 0;
    if (symfnd(free_entry, offset, static_cast<uint32_t>(n.size()), w) != 0) return 0;
    return wsl::symtab + offset;
  }
  uint8_t kind_of(const std::string& name) {
    const uint32_t e = entry_of(name);
    return e ? static_cast<uint8_t>(sym_kind(w, e) & 0x7f) : sym::no_value;
  }
  uint32_t lines_of(const std::string& name) {
    uint32_t n = 0;
    for (uint32_t l = dfn_first_line(w, sym_value(w, entry_of(name))); l != 0; l = dfn_next(w, l)) ++n;
    return n;
  }
};

TEST(FixObject, FunctionTexts) {
  struct row {
    const char* text;
    int32_t result, code;
    uint32_t failing;
    uint8_t kind;  // of F afterwards
  } rows[] = {
      {"Z←F\rZ←1", 0, 0, 0, sym::niladic_fn},
      {"Z←F R\rZ←R\r", 0, 0, 0, sym::monadic_fn},
      {"Z←F\rZ←1\r∇", 12, 12, 2, sym::no_value},
      {"   \rZ←1", 12, 12, 0, sym::no_value},
      {"", 12, 12, 0, sym::no_value},
      {"Z←F\r[2]Z←1", 12, 12, 1, sym::no_value},
  };
  for (const row& r : rows) {
    fix_ws f;
    const fix_ws::outcome o = f.fix(r.text, fixk::function, "F");
    EXPECT_EQ(o.result, r.result) << r.text;
    EXPECT_EQ(o.code, r.code) << r.text;
    EXPECT_EQ(o.failing, r.failing) << r.text;
    EXPECT_EQ(f.kind_of("F"), r.kind) << r.text;
    if (r.code == 0) {
      EXPECT_EQ(o.entry, f.entry_of("F")) << r.text;
    }
  }
}

TEST(FixObject, FailedFixKeepsTheOldDefinition) {
  fix_ws f;
  ASSERT_EQ(f.fix("Z←F R\rZ←R\rZ←Z+1", fixk::function, "F").code, 0);
  const fix_ws::outcome o = f.fix("Z←F\rZ←2\rZ←3\r∇", fixk::function, "F");
  EXPECT_EQ(o.code, 12);
  EXPECT_EQ(o.failing, 3u);
  EXPECT_EQ(f.kind_of("F"), sym::monadic_fn);
  EXPECT_EQ(f.lines_of("F"), 2u);
  // Replaced by a good text, the old definition goes.
  EXPECT_EQ(f.fix("Z←F\rZ←2", fixk::function, "F").code, 0);
  EXPECT_EQ(f.kind_of("F"), sym::niladic_fn);
  EXPECT_EQ(f.lines_of("F"), 1u);
  // A variable's name is not taken.
  EXPECT_EQ(f.fix("V\rAB", fixk::variable, "V").code, 0);
  EXPECT_EQ(f.fix("V\rV←1", fixk::function, "V").code, 12);
  EXPECT_EQ(f.kind_of("V"), sym::variable);
}

TEST(FixObject, VariableTexts) {
  fix_ws f;
  fix_ws::outcome o = f.fix("V\rAB\rC", fixk::variable, "V");
  EXPECT_EQ(o.code, 0);
  uint32_t b = sym_value(f.w, f.entry_of("V"));
  ASSERT_EQ(f.kind_of("V"), sym::variable);
  EXPECT_EQ(arr_type(f.w, b), ty::character);
  ASSERT_EQ(arr_rank(f.w, b), 2u);
  EXPECT_EQ(arr_shape(f.w, b, 0), 2u);
  EXPECT_EQ(arr_shape(f.w, b, 1), 2u);
  EXPECT_EQ(bytes(f.w->at(arr_data(f.w, b)), f.w->at(arr_data(f.w, b)) + 4), internal("ABC "));
  // A final carriage return makes a last, empty row.
  EXPECT_EQ(f.fix("V\rXYZ\r", fixk::variable, "V").code, 0);
  b = sym_value(f.w, f.entry_of("V"));
  EXPECT_EQ(arr_shape(f.w, b, 0), 2u);
  EXPECT_EQ(arr_shape(f.w, b, 1), 3u);
  EXPECT_EQ(bytes(f.w->at(arr_data(f.w, b)), f.w->at(arr_data(f.w, b)) + 6), internal("XYZ   "));
  // No text: code 8, nothing assigned.
  EXPECT_EQ(f.fix("", fixk::variable, "W").code, 8);
  EXPECT_EQ(f.kind_of("W"), sym::no_value);
  // A name in use by a function: the assignment's code.
  ASSERT_EQ(f.fix("Z←F\rZ←1", fixk::function, "F").code, 0);
  o = f.fix("F\rAB", fixk::variable, "F");
  EXPECT_NE(o.code, 0);
  EXPECT_EQ(f.kind_of("F"), sym::niladic_fn);
}

TEST(FixObject, UnknownKindAndClassTexts) {
  fix_ws f;
  fix_ws::outcome o = f.fix("Z←F\rZ←1", 7, "F");
  EXPECT_EQ(o.result, 7);
  EXPECT_EQ(o.code, 12);
  EXPECT_EQ(o.failing, 0u);
  EXPECT_EQ(f.kind_of("F"), sym::no_value);
  // A class text makes the class.
  o = f.fix("C{\rX←1\r}", fixk::class_text, "C");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(f.kind_of("C") & ~sym::localised, sym::class_kind);
}

TEST(FixObject, MemberOfAClass) {
  fix_ws f;
  // K is a class; G has a global meaning of its own.
  ASSERT_EQ(f.fix("K{\rX←1\r}", fixk::class_text, "K").code, 0);
  ASSERT_EQ(f.fix("Z←G\rZ←1\rZ←2", fixk::function, "G").code, 0);

  fix_ws::outcome o = f.fix("Z←G R\rZ←R", fixk::function, "K.G");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(f.kind_of("G"), sym::niladic_fn);
  EXPECT_EQ(f.lines_of("G"), 2u);

  // A name marked as a class with no class behind it refuses the member, and
  // the global meaning still stands.
  ASSERT_EQ(f.fix("J\rAB", fixk::variable, "J").code, 0);
  *f.w->at(f.entry_of("J") + sym::f_kind) = sym::class_kind;
  o = f.fix("Z←G R\rZ←R", fixk::function, "J.G");
  EXPECT_EQ(o.code, 24);
  EXPECT_EQ(o.failing, 0u);
  EXPECT_EQ(f.lines_of("G"), 2u);

  // A name whose first part is no class is an ordinary fix.
  o = f.fix("Z←H\rZ←1", fixk::function, "NOCLASS.H");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(f.kind_of("H"), sym::niladic_fn);
}

}  // namespace
}  // namespace kova
