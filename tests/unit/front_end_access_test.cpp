// The front end's access to a workspace: texts handed out for editing,
// edited texts fixed back, names counted and listed, arrays made outside the
// workspace assigned to names, and names described.
#include "session/front_end_access.h"

#include <cstring>
#include <string>
#include <vector>

#include "../support/function_fixture.h"
#include "core/heap.h"
#include "core/integrity.h"
#include "core/symbol_table.h"
#include "evaluator_support.h"
#include "host/charset.h"

namespace kova::test {
namespace {

using bytes = std::vector<uint8_t>;

bytes internal(const std::string& utf8) { return utf8_to_internal(utf8).text; }
// A text as the windows send it: display encoding, closed by a zero byte.
std::string display(const std::string& utf8) {
  // The conversion passes through the internal encoding because fontout maps one internal byte to
  // one display byte. The closing zero comes from c_str() at the call.
  std::string s;
  for (uint8_t c : internal(utf8)) s += static_cast<char>(fontout(c));
  return s;
}
std::string utf8(const uint8_t* p, long n) { return internal_to_utf8(std::span<const uint8_t>(p, static_cast<size_t>(n))); }

// Each test gets a cleared workspace of 1 MB. run types a line as the session would, while get and
// put go through the entries the editor windows use, so what is made on one side can be checked
// from the other.
struct FrontEnd : ::testing::Test {
  FrontEnd() : ctx(1u << 20), w(ctx.block()) {
    ctx.lines = std::make_unique<session_lines>();
    clear_ws(w);
    task.w = w;
    ctx.task = &task;
  }
  std::string run(const std::string& line) {
    // Emptied first, so the result holds just what this line printed; line ends stay as \r here.
    g_output.clear();
    run_session_line(line, w);
    return internal_to_utf8(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(g_output.data()),
                                                     g_output.size()));
  }
  struct got {
    int type;
    std::string text;
    uint32_t date;
  };
  // Asks for a name's text as a window does. n starts at -1, so a call that hands out no text must
  // still set the length to 0 to pass.
  got get(const std::string& name, long flag = 0) {
    const uint8_t* t = nullptr;
    long n = -1;
    got g;
    g.type = c_ent_get_object(w, display(name).c_str(), flag, &t, &n);
    g.text = t ? utf8(t, n) : std::string();
    // The time stamp lies in the four bytes directly ahead of the text, so it can be read only
    // when a text was handed out.
    g.date = t ? rd32(t - 4) : 0;
    if (!t) {
      EXPECT_EQ(n, 0) << name;
    }
    return g;
  }
  // Fixes an edited text and returns the entry's result code. The error line starts at -1, which
  // shows up in the caller's comparison if the entry leaves it unset. The workspace is checked
  // after successful and refused fixes alike.
  int put(const std::string& name, long type, const std::string& text, int* line = nullptr) {
    int l = -1;
    const int r = put_object(w, display(name).c_str(), type, &l, display(text).c_str());
    if (line) *line = l;
    EXPECT_EQ(check_integrity(w), integrity::sound) << name;
    return r;
  }

  // The symbol entries in use.
  int used_names() const {
    int n = 0;
    // An entry whose name length is zero is free and is not counted.
    for (uint32_t i = 0; i < w->sym_count; ++i) n += sym_length(w, wsl::user_symtab + sym::entry_size * i) != 0;
    return n;
  }

  test::started_context ctx;
  ws* w;
  test_task task;
};

TEST_F(FrontEnd, TextsForEditing) {
  // The rows are 'AB  ' and 'C   '. The text handed out starts with the name and drops trailing
  // blanks, giving M\rAB\rC.
  run("M←2 4⍴'AB  C   '");
  run("N←1 2 3");
  run("S←'ABC'");
  run("⎕FX 'R←F X' 'R←X+1'");
  run("1 ⎕FX 'L' '''LOCKED'''");
  struct row {
    const char* name;
    long flag;
    int type;
    const char* text;
  } rows[] = {
      {"M", 0, fobj::variable, "M\rAB\rC"},
      {"Q", 0, fobj::function, ""},  // nothing there: an empty function for the editor
      {"N", 0, fobj::none, ""},      // not a character matrix
      {"S", 0, fobj::none, ""},
      {"F", 0, fobj::function, "R←F X\rR←X+1"},
      {"L", 0, fobj::none, ""},  // locked
      {"L", 1, fobj::function, "L\r'LOCKED'"},
      {"", 0, fobj::none, ""},
      {"A.B", 0, fobj::none, ""},
      {"1X", 0, fobj::none, ""},
  };
  // The flag is what separates the two L rows: with 0 the locked function gives no text, with 1
  // its lines come out.
  for (const row& r : rows) {
    const got g = get(r.name, r.flag);
    EXPECT_EQ(g.type, r.type) << r.name;
    EXPECT_EQ(g.text, r.text) << r.name;
  }
  EXPECT_NE(get("F").date, 0u);  // the function's time stamp stands before its text
  EXPECT_EQ(get("M").date, 0u);

  // The room left and the error of the plain entry.
  int error = -1, type = 7;
  const uint8_t* t = nullptr;
  long room = 0;
  const bytes m = internal("M");
  // The text M\rAB\rC has 6 characters, which is the result. The same 6 and a further 16 bytes are
  // taken off the gap between the heap's top and the stack to give the room left.
  EXPECT_EQ(get_object(m.data(), 1, 0, &error, &type, &t, &room, w), 6);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(room, static_cast<long>(w->sp - w->heap_top - 16 - 6));
  const bytes q = internal("Q");
  // For the same unknown name the window entry above reports an empty function; the plain entry
  // gives length 0, error 28 and type none, overwriting the 7 that type began with.
  EXPECT_EQ(get_object(q.data(), 1, 0, &error, &type, &t, &room, w), 0);
  EXPECT_EQ(error, 28);
  EXPECT_EQ(type, fobj::none);
}

TEST_F(FrontEnd, FixingEditedTexts) {
  run("M←2 4⍴'AB  C   '");
  // Counted after M exists, so a refused fix that left its rejected name in the symbol table would
  // raise the number.
  const int names = used_names();
  const std::string m_before = get("M").text;
  // A variable's name must be a name; nothing changes when it is not.
  EXPECT_EQ(put("1X", fobj::variable, "AB"), 12);
  EXPECT_EQ(get("M").text, m_before);
  EXPECT_EQ(used_names(), names);
  EXPECT_EQ(get("1X").type, fobj::none);
  // Not while a definition is open in the session.
  w->state |= st::defining;
  EXPECT_EQ(put("G", fobj::function, "Z←G\rZ←1"), 112);
  w->state &= static_cast<uint16_t>(~st::defining);
  // G was not fixed, so it is still an unknown name, which the window entry offers as an empty
  // function.
  EXPECT_EQ(get("G").type, fobj::function);
  EXPECT_EQ(get("G").text, "");

  struct row {
    const char* name;
    long type;
    const char* text;
    int result;
    int line;
    const char* after;  // the text handed out afterwards
  } rows[] = {
      {"G", fobj::function, "   Z←G\rZ←1", 0, 0, "Z←G\rZ←1"},
      {"G", fobj::function, "Z←G\rZ←2\r∇", 12, 2, "Z←G\rZ←1"},  // a failed fix keeps the old one
      {"G", fobj::function, "   ", 20, 0, "Z←G\rZ←1"},
      {"P", fobj::variable, "AB   \rC", 0, 0, "P\rAB\rC"},
      {"P", fobj::variable, "", 20, 0, "P\rAB\rC"},
      {"P", 9, "X", 12, 0, "P\rAB\rC"},
  };
  for (const row& r : rows) {
    int line = -1;
    EXPECT_EQ(put(r.name, r.type, r.text, &line), r.result) << r.text;
    EXPECT_EQ(line, r.line) << r.text;
    EXPECT_EQ(get(r.name).text, r.after) << r.text;
  }
  // The blanks after AB were cut before the width was taken, so the longest row has 2 characters
  // and C is padded to match.
  EXPECT_EQ(run("⍴P"), "2 2\r");
  EXPECT_EQ(run("G"), "1\r");
}

TEST_F(FrontEnd, CountingAndListing) {
  int longest = -1;
  // With nothing to count, the longest length is still written, as 0 in place of the -1.
  EXPECT_EQ(count_names(w, fet::function, &longest), 0);
  EXPECT_EQ(longest, 0);
  run("⎕FX 'R←PLAIN' 'R←1'");
  run("1 ⎕FX 'LOCKEDFN' 'R←2'");
  // The locked function is left out of both numbers: LOCKEDFN has 8 characters, yet the longest is
  // the 5 of PLAIN.
  EXPECT_EQ(count_names(w, fet::function, &longest), 1);
  EXPECT_EQ(longest, 5);
  run("ZETA←1");
  run("ALPHA←'A'");
  run("MID←2 2⍴⍳4");
  EXPECT_EQ(count_names(w, fet::variable, &longest), 3);
  EXPECT_EQ(longest, 5);
  EXPECT_EQ(count_names(w, fet::class_type, &longest), 0);

  // Three rows of 6: the longest name, 5, and one blank. The # filling shows that the padding is
  // really written; the names come out sorted, not in the order they were made.
  std::string buffer(3 * 6, '#');
  EXPECT_EQ(list_names(w, fet::variable, reinterpret_cast<uint8_t*>(buffer.data()), 18, 3, 6), 0);
  EXPECT_EQ(utf8(reinterpret_cast<const uint8_t*>(buffer.data()), 18), "ALPHA MID   ZETA  ");
  // The rows never pass the buffer, whatever the caller asks.
  std::string small(8, '#');
  // Three rows of 6 are asked for, but 8 bytes hold one whole row. The 2 bytes left over become
  // blanks, and the test leaves open which name gets the row.
  EXPECT_EQ(list_names(w, fet::variable, reinterpret_cast<uint8_t*>(small.data()), 8, 3, 6), 0);
  const std::string first = utf8(reinterpret_cast<const uint8_t*>(small.data()), 6);
  EXPECT_TRUE(first == "ALPHA " || first == "MID   " || first == "ZETA  ") << first;
  EXPECT_EQ(small.substr(6), "  ");
  EXPECT_EQ(list_names(w, fet::variable, reinterpret_cast<uint8_t*>(small.data()), 8, 0, 6), 0);
}

// An array block as the front end builds one: header, shape, data.
bytes block(uint8_t type, std::vector<uint32_t> shape, const bytes& data) {
  // The header takes 12 bytes: the total length at 4, the type at 8 and the shape's size in bytes
  // at 10. The shape follows with 4 bytes per axis, so a scalar has none.
  bytes b(12 + 4 * shape.size());
  b[8] = type;
  wr16(b.data() + 10, static_cast<uint16_t>(4 * shape.size()));
  for (size_t i = 0; i < shape.size(); ++i) wr32(b.data() + 12 + 4 * i, shape[i]);
  b.insert(b.end(), data.begin(), data.end());
  // Rounds up to a multiple of 4; 13 bytes would become 16. The length word is written after this
  // because it counts the padding too.
  b.resize((b.size() + 3) & ~size_t{3});
  wr32(b.data() + 4, static_cast<uint32_t>(b.size()));
  return b;
}
bytes ints(std::vector<int32_t> v) {
  bytes d(4 * v.size());
  for (size_t i = 0; i < v.size(); ++i) wr32(d.data() + 4 * i, static_cast<uint32_t>(v[i]));
  return d;
}

TEST_F(FrontEnd, AssigningArrays) {
  const bytes v = block(7, {3}, ints({1, 2, 3}));
  EXPECT_EQ(assign_named_variable(v.data(), display("V").c_str(), no_object, w), 0);
  EXPECT_EQ(run("V"), "1 2 3\r");
  // A nested array comes across with its items.
  const bytes one = block(7, {}, ints({7}));
  const bytes two = block(7, {2}, ints({8, 9}));
  // Items are found by their offset from the start of the outer block: 12 for the header, 4 for
  // the shape and 8 for the two offsets make 24. The first item is a scalar of 16 bytes, so the
  // second starts at 40.
  bytes items = ints({24, static_cast<int32_t>(24 + one.size())});
  items.insert(items.end(), one.begin(), one.end());
  items.insert(items.end(), two.begin(), two.end());
  const bytes nested = block(15, {2}, items);
  EXPECT_EQ(assign_named_variable(nested.data(), display("W").c_str(), no_object, w), 0);
  EXPECT_EQ(run("⊃W[2]"), "8 9\r");
  EXPECT_EQ(run("≡W"), "2\r");

  bytes lying = v;
  // Offset 12 is the first shape word. The length word still says 28 bytes, so the two disagree.
  wr32(lying.data() + 12, 1000);  // more elements than the block holds
  bytes wide = nested;
  // Offset 16 is the first item's offset, just behind the single shape word; the whole block is 64
  // bytes long.
  wr32(wide.data() + 16, 4000);  // an item outside the block
  struct row {
    const bytes* value;
    const char* name;
    int64_t object;
    int result;
  } rows[] = {
      {&v, "A.B.C", no_object, 12}, {&v, "1X", no_object, 12},   {&v, "", no_object, 12},
      {&lying, "V", no_object, 12}, {&wide, "V", no_object, 12}, {&v, "CLS.X", no_object, 12},
      {&v, "V", 5, 24},             {&v, "NOPE", 5, 28},
  };
  // V is read back after each refusal because several rows aim at V itself: a refused assignment
  // must leave the old value in place.
  for (const row& r : rows) {
    EXPECT_EQ(assign_named_variable(r.value->data(), display(r.name).c_str(), r.object, w), r.result) << r.name;
    EXPECT_EQ(run("V"), "1 2 3\r") << r.name;
    EXPECT_EQ(check_integrity(w), integrity::sound) << r.name;
  }
  // Too large for the free space.
  bytes huge = block(7, {300000}, ints(std::vector<int32_t>(300000, 1)));
  EXPECT_EQ(assign_named_variable(huge.data(), display("H").c_str(), no_object, w), 4);
}

TEST_F(FrontEnd, DescribingNames) {
  run("⎕FX 'R←F X' 'R←X+1'");
  run("1 ⎕FX 'L' '⍳2'");
  run("N←1 2 3");
  run("M←2 2⍴'ABCD'");
  // The caller's record is reused from name to name, so each successful call has to fill in the
  // fields checked after it.
  auto info = [&](const std::string& name, name_information& i) {
    const bytes n = internal(name);
    return get_name_information(n.data(), static_cast<uint32_t>(n.size()), i, w);
  };
  name_information i;
  ASSERT_EQ(info("F", i), 0);
  EXPECT_EQ(i.kind, sym::monadic_fn);
  EXPECT_EQ(i.type, fobj::function);
  EXPECT_TRUE(i.editable);
  EXPECT_NE(i.date, 0u);
  ASSERT_EQ(info("L", i), 0);
  EXPECT_FALSE(i.editable);
  EXPECT_NE(i.flags & 0x80, 0);
  ASSERT_EQ(info("N", i), 0);
  EXPECT_EQ(i.type, fobj::variable);
  EXPECT_TRUE(i.editable);
  EXPECT_TRUE(i.chartable);
  EXPECT_NE(i.value, 0u);
  ASSERT_EQ(info("M", i), 0);
  EXPECT_FALSE(i.chartable);
  // A name without a value is a valid question and gives 0 with type none, whereas the same name
  // in front of a dot gives 28.
  ASSERT_EQ(info("NOPE", i), 0);
  EXPECT_EQ(i.kind, sym::no_value);
  EXPECT_EQ(i.type, fobj::none);
  EXPECT_TRUE(i.editable);
  EXPECT_EQ(info("N.X", i), 12);  // N leads to no class
  EXPECT_EQ(info("NOPE.X", i), 28);
  EXPECT_EQ(info("", i), 12);
  EXPECT_EQ(info("1X", i), 12);
}

TEST_F(FrontEnd, VariablePropertiesAndChartingByName) {
  run("N←1 ¯2 3");
  run("T←2 2⍴'ab' 'cd' 3 5");
  run("⎕FX 'R←F X' 'R←X+1'");
  variable_details d;
  ASSERT_TRUE(get_variable_properties_text(display("N").c_str(), d, false, w));
  EXPECT_EQ(d.title, "Integer vector, length 3");
  // The \r\n is added as plain bytes after the conversion; the two blanks before it belong to the
  // row.
  EXPECT_EQ(d.elements, display("1 ¯2 3  ") + "\r\n");
  EXPECT_FALSE(get_variable_properties_text(display("F").c_str(), d, false, w));     // a function
  EXPECT_FALSE(get_variable_properties_text(display("NOPE").c_str(), d, false, w));  // no value
  EXPECT_FALSE(get_variable_properties_text(std::string(101, 'N').c_str(), d, false, w));

  auto entry = [&](const std::string& name) {
    name_information i;
    const bytes n = internal(name);
    get_name_information(n.data(), static_cast<uint32_t>(n.size()), i, w);
    return i;
  };
  EXPECT_TRUE(entry("T").chartable);  // texts over numbers
  // Puts a character where the 3 stood, so the second row no longer consists of numbers.
  run("T[2;1]←⊂'x'");
  EXPECT_FALSE(entry("T").chartable);
}

}  // namespace
}  // namespace kova::test
