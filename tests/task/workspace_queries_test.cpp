// The development windows' queries of a local task, over a real workspace
// that the interpreter changes: names, stops, fix times, displays, classes.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/function_fixture.h"
#include "commands/packaged_ws.h"
#include "core/clear.h"
#include "core/defined_function.h"
#include "core/supervisor.h"
#include "core/system_variable_store.h"
#include "core/values.h"
#include "session/front_end_access.h"
#include "session/immediate.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "task/apl_task.h"
#include "task_support.h"

namespace kova {
namespace {

// A session that keeps what it is shown.
struct quiet_sink final : task_testing::silent_sink {
  // Everything shown gathers here in order, whatever the append flag says, and nothing in the
  // fixture empties it; the other session calls keep their silent answers.
  std::vector<uint8_t> text;
  void append(const uint8_t* t, size_t n, bool) override { text.insert(text.end(), t, t + n); }
};

// The result holds one byte for each character, so a name such as ⎕LX has size 3 here although its
// UTF-8 form is longer. The tests pass these sizes on as name lengths.
std::vector<uint8_t> internal(const std::string& s) { return utf8_to_internal(s).text; }
// A text as the windows give it: display encoding.
std::string display(const std::string& utf8) {
  // Each internal code maps to one display byte, so lengths survive the conversion. Callers pass
  // the c_str() of the returned temporary straight into a query, which works because the temporary
  // lives until the whole expression ends.
  std::string s;
  for (uint8_t c : internal(utf8)) s += static_cast<char>(fontout(c));
  return s;
}
// Undoes display() byte by byte through fontin. The cast matters where char is signed, since a
// code above 127 would otherwise arrive as a negative number.
std::string from_display(const std::string& d) {
  std::vector<uint8_t> t;
  for (char c : d) t.push_back(fontin(static_cast<uint8_t>(c)));
  return internal_to_utf8(t);
}

// Gives each test a clear workspace and a local task over it. Lines run through the interpreter
// change the same block that the task's queries then read, so a test can set up state in APL and
// check it from the window side.
struct Queries : ::testing::Test {
  Queries() : task(&sink, space.w()) {
    space.ctx.lines = std::make_unique<session_lines>();
    task.FlushBuffer();
  }
  // The packaged flag lives outside the fixture, so a test that leaves it set would change how
  // later tests in the same process behave.
  ~Queries() override { packaged().is_packaged_ws = false; }
  void run(const std::string& line) {
    test::run_session_line(line, w());
    task.FlushBuffer();
  }
  ws* w() { return space.w(); }
  // Answers the offset of the named function's block, or 0 after a recorded failure if the name
  // has no entry. The offset goes stale when a collection moves the block, so look it up again
  // after anything that may allocate.
  uint32_t header(const std::string& name) {
    const auto n = internal(name);
    const symbol_ref e = task.FindSymbol(n.data(), n.size());
    EXPECT_NE(e, 0u) << name;
    return e != 0 ? sym_value(w(), e) : 0;
  }
  // The function F of three lines.
  void three_lines() { run("⎕FX (,'F') 'A←1' 'A←2' 'A←3'"); }

  // The order of these members matters: the task's constructor takes the sink and the workspace
  // block, so both must come before it. Destruction runs backwards, so the task goes while both
  // still exist.
  task_testing::workspace space;
  quiet_sink sink;
  apl_task_local task;
};

TEST_F(Queries, AClearWorkspaceIsEmptyUntilItHoldsSomething) {
  EXPECT_FALSE(task.WSNotEmpty());
  run("A←1 2 3");
  EXPECT_TRUE(task.WSNotEmpty()) << "CLEAR WS holding one variable";
  clear_ws(w());
  EXPECT_FALSE(task.WSNotEmpty());
  // Element 0 is the length, so this changes only the first character of the name and the length
  // stays as it was.
  w()->wsid[1] = ch::D;  // another name, nothing in it
  EXPECT_TRUE(task.WSNotEmpty());
  // A task may have no workspace at all. Queries must then give a neutral answer instead of
  // reading through the null block.
  apl_task_local none(&sink, nullptr, start_settings{});
  EXPECT_FALSE(none.WSNotEmpty());
}

TEST_F(Queries, TheHeaderNamesTheWorkspaceWithoutAnInterpreterEntry) {
  // The shown name drops what leads up to a slash or a colon, and a trailing .AWS in capitals; the
  // lower-case .aws of the second row stays.
  const std::pair<std::string, std::string> rows[] = {{"d/Tools.AWS", "Tools"}, {"a.aws", "a.aws"},
                                                      {"CLEAR WS", "CLEAR WS"}, {"x:Y∆", "Y∆"}};
  for (const auto& [given, shown] : rows) {
    const auto t = internal(given);
    // The name is stored with its length in front, in one byte. Bytes left over from a longer
    // earlier row do no harm, since the length ends the name.
    w()->wsid[0] = static_cast<uint8_t>(t.size());
    std::memcpy(w()->wsid + 1, t.data(), t.size());
    std::string out;
    task.GetWSName(out);
    EXPECT_EQ(from_display(out), shown) << given;
  }
}

TEST_F(Queries, SystemValuesAndTheTimeFormat) {
  EXPECT_EQ(task.GetQuadIO(), 1);
  run("⎕IO←0");
  EXPECT_EQ(task.GetQuadIO(), 0);
  task.SetQuadPW(72);
  EXPECT_EQ(task.GetQuadPW(), 72);
  task.SetQuadPW(0);  // a width ⎕PW refuses is not stored
  task.SetQuadPW(70000);
  EXPECT_EQ(task.GetQuadPW(), 72);
  // The value is 0x0283. The high byte gives the first digit, 2; the low byte without its top bit
  // gives the second, 3; the top bit gives the third, 1. Below, a plain 1 has a high byte of 0 and
  // no top bit, hence 010.
  w()->tfmt = static_cast<uint16_t>(2 << 8 | 0x83);
  EXPECT_STREQ(task.GetTimeFormat(), "231");
  w()->tfmt = 1;
  EXPECT_STREQ(task.GetTimeFormat(), "010");
  apl_task_local none(&sink, nullptr, start_settings{});
  // The 0 here is the answer for having no workspace; a clear workspace answers 1, as checked at
  // the start of the test.
  EXPECT_EQ(none.GetQuadIO(), 0);
  EXPECT_STREQ(none.GetTimeFormat(), "000");
}

TEST_F(Queries, SymbolsAreWalkedAndFoundByTheHashedProbe) {
  run("A←1");
  run("LONGNAME←2 3⍴⍳6");
  run("⎕FX 'R←F X' 'R←X'");
  run("B←1 ⋄ ⎕EX 'B'");
  std::vector<std::string> seen;
  task.OpenSymbolTable();
  // The walk keeps its position inside the task, so it must be opened first, and it ends at the
  // first 0.
  for (symbol_ref e = task.GetNextSymbol(); e != 0; e = task.GetNextSymbol()) {
    std::vector<uint8_t> name;
    task.GetSymbolName(e, name);
    seen.push_back(internal_to_utf8(name));
  }
  task.CloseSymbolTable();
  EXPECT_EQ(task.GetNextSymbol(), 0u) << "past the last slot";
  EXPECT_EQ(task.CountSymbols(), w()->sym_count);
  // R and X have no value outside F, but fixing F entered the names of its header in the table, so
  // the walk meets them too.
  for (const char* n : {"A", "LONGNAME", "F", "R", "X"})
    EXPECT_NE(std::find(seen.begin(), seen.end(), n), seen.end()) << n;

  for (const char* n : {"A", "LONGNAME", "F"}) {
    const auto t = internal(n);
    const symbol_ref e = task.FindSymbol(t.data(), t.size());
    ASSERT_NE(e, 0u) << n;
    std::vector<uint8_t> back;
    task.GetSymbolName(e, back);
    EXPECT_EQ(internal_to_utf8(back), n);
  }
  // Near misses for the probe: the empty name, a name differing only in its last character, an
  // absent one, one that starts with a digit, and a prefix of a name that exists. A match must
  // agree in both length and text.
  for (const char* n : {"", "LONGNAMF", "Q", "1A", "LONGNAM"}) {
    const auto t = internal(n);
    EXPECT_EQ(task.FindSymbol(t.data(), t.size()), 0u) << n;
  }
  const auto lx = internal("⎕LX");
  EXPECT_EQ(task.FindSymbol(lx.data(), lx.size()), wsl::symtab) << "a system variable's own entry";
  // The entry of ⎕LX exists from the start, so finding it proves nothing about a value; this query
  // turns true only once something is assigned.
  EXPECT_FALSE(task.CheckQuadLXDefined());
  run("⎕LX←'A'");
  EXPECT_TRUE(task.CheckQuadLXDefined());

  // Kinds, flags and the type word.
  const auto a = internal("A"), m = internal("LONGNAME"), f = internal("F");
  const symbol_ref ea = task.FindSymbol(a.data(), 1), em = task.FindSymbol(m.data(), m.size()),
                   ef = task.FindSymbol(f.data(), 1);
  EXPECT_EQ(task.GetSymbolType(ea), sym::variable);
  EXPECT_EQ(task.GetSymbolType(ef), sym::monadic_fn);
  EXPECT_EQ(task.GetSymbolType(0), 0);
  // Only the header mark is compared, because the flags may carry other bits as well.
  EXPECT_EQ(task.GetFunctionFlags(ef) & dfn::header_mark, dfn::header_mark);
  EXPECT_EQ(task.GetFunctionFlags(ea), 0);
  // The type sits in the low half and four bytes for each axis in the high half: 2 axes give 8, so
  // the whole word is 0x00080007.
  EXPECT_EQ(task.GetSymbolTypeRank(em), uint32_t{ty::integer} | 8u << 16) << "type 7, then rank 2 times 4";
  EXPECT_EQ(task.GetSymbolTypeRank(ef), 0u);
  EXPECT_EQ(task.GetSymbolWSEntry(em), sym_value(w(), em));
  // The table does hold a value for F, the one header() reads, yet this query answers 0 for a
  // function and gives offsets of variables.
  EXPECT_EQ(task.GetSymbolWSEntry(ef), 0u);
  EXPECT_EQ(task.GetNameWSEntry(display("LONGNAME").c_str()), sym_value(w(), em));
  EXPECT_EQ(task.GetNameWSEntry(display("F").c_str()), 0u);
  EXPECT_EQ(task.GetNameWSEntry(display("NOPE").c_str()), 0u);
}

TEST_F(Queries, AnIdThatIsNoSlotOfTheSymbolTableIsRefused) {
  run("⎕FX 'R←F X' 'R←X'");
  const auto f = internal("F");
  const symbol_ref ef = task.FindSymbol(f.data(), 1);
  ASSERT_NE(ef, 0u);
  // Inside an entry, before the table, past its last slot: nothing is read there.
  const uint32_t past = wsl::user_symtab + sym::entry_size * w()->sym_count;
  // A valid id falls exactly on an entry's start, within the system or the user entries. The last
  // value lies so near the top of 32 bits that adding an entry's size to it would wrap round to a
  // small number.
  for (symbol_ref bad : {ef + 4, wsl::symtab - sym::entry_size, past, past + 1000 * sym::entry_size, 0xFFFFFFF0u}) {
    SCOPED_TRACE(bad);
    // The name starts out filled, so finding it empty shows that a refused id clears the result
    // and does not merely leave it alone.
    std::vector<uint8_t> name{1, 2};
    task.GetSymbolName(bad, name);
    EXPECT_TRUE(name.empty());
    EXPECT_EQ(task.GetSymbolType(bad), 0);
    EXPECT_EQ(task.GetFunctionFlags(bad), 0);
    EXPECT_EQ(task.GetClassMemberList(bad), 0u);
  }
  std::vector<uint8_t> name;
  task.GetSymbolName(ef, name);
  EXPECT_EQ(internal_to_utf8(name), "F");
}

TEST_F(Queries, StopLinesOfAThreeLineFunction) {
  three_lines();
  const uint32_t h = header("F");
  ASSERT_NE(h, 0u);
  const uint32_t first = dfn_first_line(w(), h);
  *w()->at(dfn_next(w(), first) + dfn::f_flags) |= dfn::stop_mark;  // line 2
  // All entries start true, so each false below was written by the query. The index is the line
  // number with 0 for the header, so three lines need a count of 4.
  bool stops[5] = {true, true, true, true, true};
  EXPECT_EQ(task.GetStopLines(display("F").c_str(), stops, 4), 0);
  EXPECT_FALSE(stops[0]);
  EXPECT_FALSE(stops[1]);
  EXPECT_TRUE(stops[2]);
  EXPECT_FALSE(stops[3]);
  EXPECT_TRUE(stops[4]) << "past the count: untouched";
  EXPECT_EQ(task.GetStopLines(display("F").c_str(), stops, 3), 20) << "one entry short";

  struct row {
    int line;
    bool on;
    int code;
  } rows[] = {{3, true, 0}, {1, true, 0}, {2, false, 0}, {4, true, 40}, {0, true, 40}, {-1, true, 40}};
  for (const row& r : rows) EXPECT_EQ(task.SetStop(display("F").c_str(), r.line, r.on), r.code) << r.line;
  EXPECT_EQ(task.GetStopLines(display("F").c_str(), stops, 4), 0);
  EXPECT_TRUE(stops[1]);
  EXPECT_FALSE(stops[2]);
  EXPECT_TRUE(stops[3]);
  run("⎕STOP 'F'");  // the interpreter reads the same marks
}

TEST_F(Queries, StopsRefuseWhatIsNoFunctionOrLocked) {
  run("V←1");
  run("1 ⎕FX (,'L') 'A←1'");
  run("⎕FX ,⊂,'E'");  // no lines
  bool stops[4];
  struct row {
    const char* name;
    int get, set;
  } rows[] = {{"NONE", 40, 40}, {"V", 12, 12}, {"L", 84, 84}, {"E", 0, 40}, {"V.X", 12, 12}, {"", 40, 40}};
  for (const row& r : rows) {
    EXPECT_EQ(task.GetStopLines(display(r.name).c_str(), stops, 4), r.get) << r.name;
    EXPECT_EQ(task.SetStop(display(r.name).c_str(), 1, true), r.set) << r.name;
  }
}

TEST_F(Queries, FixTimesAndTheTimeRecordOfAnObject) {
  run("⎕FX (,'F') 'A←1'");
  // Where the stamp lies (a collection may move the function).
  auto stamp = [&] {
    const uint32_t h = header("F");
    EXPECT_TRUE(h != 0 && dfn_has_stamp(w(), h));
    // The offset is worked out afresh on each call, as the queries between two calls may allocate
    // and so move the function.
    return h + dfn_stamp_offset(w(), h);
  };
  struct row {
    uint32_t date;
    uint16_t year, month, day;
  } rows[] = {{10599, 1999, 1, 5}, {10505, 2005, 1, 5}, {10570, 2070, 1, 5}, {123171, 1971, 12, 31}};
  // The date is month, day and two-digit year run together: 10599 is 1, 05, 99. Years up to 70
  // fall in the 2000s and from 71 in the 1900s, so 10570 gives 2070 and 123171 gives 1971.
  for (const row& r : rows) {
    const uint32_t at = stamp();
    // Milliseconds since midnight: 3600000 + 2 × 60000 + 3 × 1000 = 3723000.
    wr32(w()->at(at), 3723000);  // 1:02:03
    wr32(w()->at(at + 4), r.date);
    char* data = nullptr;
    int length = 0;
    calendar_time t{};
    EXPECT_EQ(task.GetObject(display("F").c_str(), 0, &data, &length, &t), fobj::function);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(internal_to_utf8(std::vector<uint8_t>(data, data + length)), "F\rA←1") << "internal characters";
    EXPECT_EQ(t.year, r.year) << r.date;
    EXPECT_EQ(t.month, r.month);
    EXPECT_EQ(t.day, r.day);
    // The weekday is not worked out from the date; it stays 0.
    EXPECT_EQ(t.day_of_week, 0);
    EXPECT_EQ(t.hour, 1);
    EXPECT_EQ(t.minute, 2);
    EXPECT_EQ(t.second, 3);
    int date = 0, time = 0;
    // GetFixTime hands back the two stored words as they are, without splitting them into calendar
    // fields.
    EXPECT_EQ(task.GetFixTime(display("F").c_str(), &date, &time), 0);
    EXPECT_EQ(date, static_cast<int>(r.date));
    EXPECT_EQ(time, 3723000);
  }
  wr32(w()->at(stamp()), 0);  // no time of day: the record stays clear
  char* data = nullptr;
  int length = 0;
  // The sevens show that GetObject clears the record itself even when the stamp gives it nothing
  // to fill in.
  calendar_time t{7, 7, 7, 7, 7, 7, 7, 7};
  EXPECT_EQ(task.GetObject(display("F").c_str(), 0, &data, &length, &t), fobj::function);
  EXPECT_EQ(t.year + t.month + t.day + t.hour, 0);
  // A name without a value: an empty new function, no text.
  EXPECT_EQ(task.GetObject(display("NEW").c_str(), 0, &data, &length, &t), fobj::function);
  EXPECT_EQ(length, 0);
  int date = 1, time = 1;
  EXPECT_EQ(task.GetFixTime(display("1X").c_str(), &date, &time), 12);
}

TEST_F(Queries, APackagedApplicationKeepsItsDefinitions) {
  run("⎕FX (,'F') 'A←1' 'A←2'");
  run("M←1 2⍴'AB'");
  packaged().is_packaged_ws = true;
  char* data = nullptr;
  int length = 0;
  calendar_time t{};
  EXPECT_EQ(task.GetObject(display("F").c_str(), 0, &data, &length, &t), -1);
  EXPECT_EQ(task.GetObject(display("M").c_str(), 0, &data, &length, &t), fobj::variable) << "a variable still";
  // The answer is the same 84 that a locked function gives.
  EXPECT_EQ(task.SetStop(display("F").c_str(), 1, true), 84);
  int line = -1;
  char text[] = "G\r1";
  EXPECT_EQ(task.PutObject(display("G").c_str(), fobj::function, &line, text), 24);
  packaged().is_packaged_ws = false;
  // The text is the header line, a carriage return and the body. PutObject takes a writable
  // pointer, hence a named string and data() in place of a temporary.
  std::string g = display("G") + "\r1";
  EXPECT_EQ(task.PutObject(display("G").c_str(), fobj::function, &line, g.data()), 0);
  EXPECT_EQ(task.SetStop(display("G").c_str(), 1, true), 0);
}

TEST_F(Queries, NamesListedAndValuesAssigned) {
  run("⎕FX 'ZED' 'A←1'");
  run("⎕FX 'ABC' 'A←1'");
  run("V←1");
  int longest = 0;
  EXPECT_EQ(task.CountNames(fet::function, &longest), 2);
  EXPECT_EQ(longest, 3);
  // Two rows of four bytes and one spare. Names come sorted, ABC first although ZED was fixed
  // first, and are padded with blanks to the row width.
  char rows[2 * 4 + 1] = {};
  EXPECT_EQ(task.ListNames(fet::function, rows, 8, 2, 4), 0);
  const auto abc = internal("ABC "), zed = internal("ZED ");
  EXPECT_EQ(std::memcmp(rows, abc.data(), 4), 0);
  EXPECT_EQ(std::memcmp(rows + 4, zed.data(), 4), 0);

  // A block in the workspace is copied before the collection that the
  // assignment runs can move it.
  const auto v = internal("V");
  const uint32_t block = sym_value(w(), task.FindSymbol(v.data(), 1));
  EXPECT_EQ(task.AssignVariable(block, display("W").c_str(), -1), 0);
  const auto wn = internal("W");
  const uint32_t copy = sym_value(w(), task.FindSymbol(wn.data(), 1));
  ASSERT_NE(copy, 0u);
  EXPECT_NE(copy, block);
  // The comparison skips the first eight bytes of both blocks, so only what follows them has to
  // agree.
  EXPECT_EQ(std::memcmp(w()->at(copy + 8), w()->at(block + 8), blk_length(w(), block) - 8), 0);
  // Offset 0 is no array, and an offset four bytes before the end leaves no room for one; both are
  // refused before anything is copied.
  EXPECT_EQ(task.AssignVariable(array_ref{0}, display("W").c_str(), -1), 12);
  EXPECT_EQ(task.AssignVariable(array_ref{w()->ws_end - 4}, display("W").c_str(), -1), 12);
}

TEST_F(Queries, DisplaysExportsAndTheStateIndicator) {
  run("V←2 2⍴⍳4");
  // The body lacks a right argument on purpose. Fixing still succeeds, and the error comes only
  // when F runs further down.
  run("⎕FX (,'F') 'V×'");
  const auto v = internal("V"), f = internal("F");
  int code = -1;
  // The display is memory of its own, outside the workspace, which the caller releases with free.
  // A failure answers null with the reason in code.
  char* box = task.GetSymbolDisplay(task.FindSymbol(v.data(), 1), &code);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(box[8], ty::character) << "a character matrix";
  std::free(box);
  box = task.GetNameDisplay(display("V").c_str(), &code);
  ASSERT_NE(box, nullptr);
  std::free(box);
  EXPECT_EQ(task.GetSymbolDisplay(task.FindSymbol(f.data(), 1), &code), nullptr);
  EXPECT_EQ(code, 12);
  EXPECT_EQ(task.GetSymbolDisplay(0, &code), nullptr);
  EXPECT_EQ(code, 12);
  EXPECT_EQ(task.GetNameDisplay(display("F").c_str(), &code), nullptr);
  EXPECT_EQ(code, 12);
  EXPECT_EQ(task.GetNameDisplay(display("1X").c_str(), &code), nullptr);
  EXPECT_EQ(code, 12);

  char* text = nullptr;
  unsigned int length = 0;
  char message[256] = {};
  EXPECT_EQ(task.GetArrayExport(sym_value(w(), task.FindSymbol(v.data(), 1)), 1, &text, &length, message), 0);
  ASSERT_NE(text, nullptr);
  EXPECT_GT(length, 0u);
  std::free(text);

  EXPECT_EQ(task.GetSI(0x7fffffff, false, false), "");
  EXPECT_FALSE(task.IsSIDamaged());
  run("F");  // a SYNTAX ERROR leaves F suspended
  const std::string si = task.GetSI(0x7fffffff, false, false);
  EXPECT_EQ(from_display(si).substr(0, 4), "F[1]") << from_display(si);
  EXPECT_NE(si.find('\r'), std::string::npos) << "line ends stay carriage returns";
  w()->line_no = -1;  // the mark an erased or redefined suspended function leaves
  EXPECT_TRUE(task.IsSIDamaged());
}

TEST_F(Queries, TheMountTableAndExternalFunctions) {
  const int width = task.GetQuadMountWidth();
  EXPECT_EQ(width, 255);
  // Ten rows of 255 bytes make 2550. Five blanks are replaced by five characters, so the rows
  // after the first stay in place.
  std::string table(static_cast<size_t>(width) * 10, ' ');
  table.replace(0, 5, "/tmp/");
  task.SetQuadMount(table.c_str());
  // The extra byte and the x filling make the comparison below depend on the query writing its own
  // terminator.
  std::vector<char> out(static_cast<size_t>(width) * 10 + 1, 'x');
  task.GetQuadMount(out.data());
  EXPECT_EQ(std::string(out.data()), table);

  run("'STRLEN' ⎕NA 'I libc.so.6|strlen <0T'");
  run("⎕FX (,'G') 'A←1'");
  const auto s = internal("STRLEN"), g = internal("G");
  char d[100];
  EXPECT_TRUE(task.GetExternalFunctionDescriptor(task.FindSymbol(s.data(), s.size()), d, sizeof d));
  EXPECT_EQ(from_display(d), "I libc.so.6|strlen <0T");
  // Room for six bytes leaves five characters and the terminator.
  EXPECT_TRUE(task.GetExternalFunctionDescriptor(task.FindSymbol(s.data(), s.size()), d, 6));
  EXPECT_EQ(from_display(d), "I lib") << "cut to the room";
  // The buffer still holds the cut text from the call before, so the empty string shows that a
  // refusal clears it.
  EXPECT_FALSE(task.GetExternalFunctionDescriptor(task.FindSymbol(g.data(), 1), d, sizeof d));
  EXPECT_STREQ(d, "");
}

TEST_F(Queries, ClassesThroughTheObjectSystem) {
  EXPECT_EQ(task.CreateEmptyClass(display("Base").c_str(), ""), 0);
  EXPECT_EQ(task.CreateEmptyClass(display("Shape").c_str(), display("Base").c_str()), 0);
  // A parent must already exist when a class is made, which is why Base comes before Shape.
  EXPECT_EQ(task.CreateEmptyClass(display("Bad").c_str(), display("Missing").c_str()), 12);
  EXPECT_EQ(task.CreateEmptyClass(display("1X").c_str(), ""), 12);
  run("∇Shape : Base {");  // reopened in the session: a property joins
  run("Sides←3");
  run("}");
  run("⎕FX 'Shape.Area' '⍝ the area' 'A←1'");
  const auto shape = internal("Shape");
  const symbol_ref e = task.FindSymbol(shape.data(), shape.size());
  ASSERT_NE(e, 0u);
  EXPECT_EQ(task.GetSymbolType(e), sym::class_kind);

  char kind = 0;
  const array_ref sides = task.GetNamedClassProperty(display("Shape").c_str(), display("Sides").c_str(), &kind);
  ASSERT_NE(sides, 0u);
  EXPECT_EQ(kind, sym::variable);
  EXPECT_EQ(rd32(w()->at(arr_data(w(), sides))), 3u);
  EXPECT_EQ(task.GetNamedClassProperty(display("Shape").c_str(), display("None").c_str(), &kind), 0u);

  const array_ref members = task.GetClassMemberList(e);
  ASSERT_NE(members, 0u);
  EXPECT_EQ(arr_type(w(), members), ty::nested);
  EXPECT_EQ(arr_rank(w(), members), 2u);
  EXPECT_EQ(arr_shape(w(), members, 1), 6u);
  EXPECT_GE(arr_shape(w(), members, 0), 1u);
  EXPECT_EQ(task.GetClassMemberList(0), 0u);

  run("S←⎕NEW Shape");
  const auto sn = internal("S");
  // The variable holds an array whose first data word is the object's reference; the instance
  // queries take that number, not the offset of the array.
  const uint32_t ref = rd32(w()->at(arr_data(w(), sym_value(w(), task.FindSymbol(sn.data(), 1)))));
  char name[101];
  EXPECT_EQ(task.GetObjectClassName(ref, name), 0);
  EXPECT_EQ(from_display(name), "Shape");
  // The arguments run name first and then object, the other way round from the class query, which
  // takes the class first.
  const array_ref seen = task.GetNamedInstanceProperty(display("Sides").c_str(), ref);
  ASSERT_NE(seen, 0u) << "the class's value, as the instance sees it";
  EXPECT_EQ(rd32(w()->at(arr_data(w(), seen))), 3u);
  EXPECT_EQ(task.GetNamedInstanceProperty(display("Area").c_str(), ref), 0u) << "a method";
  EXPECT_EQ(task.GetNamedInstanceProperty(display("Nowhere").c_str(), ref), 0u);

  EXPECT_EQ(task.SetMemberDetails(display("Shape.Sides").c_str(), 1), 0);
  EXPECT_EQ(task.GetMemberDetails(display("Shape.Sides").c_str()), 1);
  // An empty parent name detaches the class. A missing parent answers 28 here, whereas making a
  // class under one answers 12.
  EXPECT_EQ(task.ReparentClass(display("Shape").c_str(), ""), 0);
  EXPECT_EQ(task.ReparentClass(display("Shape").c_str(), display("Missing").c_str()), 28) << "no such name";
  EXPECT_EQ(task.EraseNamedMember(display("Shape").c_str(), display("Sides").c_str()), 0);
  EXPECT_EQ(task.GetNamedClassProperty(display("Shape").c_str(), display("Sides").c_str(), &kind), 0u);
  // The member is already gone, so a second erase must report a failure; the exact code is left
  // open.
  EXPECT_NE(task.EraseNamedMember(display("Shape").c_str(), display("Sides").c_str()), 0);
}

TEST_F(Queries, ChartAndEditEligibilityAndAVariablesDetails) {
  run("M←2 3⍴⍳6");
  run("⎕FX 'R←F X' 'R←X'");
  const auto m = internal("M"), f = internal("F");
  const symbol_ref em = task.FindSymbol(m.data(), m.size()), ef = task.FindSymbol(f.data(), f.size());
  EXPECT_TRUE(task.CanChartSymbol(em));
  EXPECT_FALSE(task.CanChartSymbol(ef));
  EXPECT_TRUE(task.CanEditSymbol(ef));
  EXPECT_FALSE(task.CanChartSymbol(0));

  char *a = nullptr, *b = nullptr, *c = nullptr;
  ASSERT_EQ(task.GetVariablePropertiesText("M", &a, &b, &c, false), 1);
  EXPECT_NE(std::string(a).find("matrix"), std::string::npos) << a;
  EXPECT_NE(std::string(c).find("6 elements"), std::string::npos) << c;
  // These texts are released with delete[], unlike the displays and exports, which need free.
  delete[] a;
  delete[] b;
  delete[] c;
  // The pointer still holds the address just released, so finding it null shows that the query
  // resets its results even when it refuses.
  EXPECT_EQ(task.GetVariablePropertiesText("F", &a, &b, &c, false), 0);
  EXPECT_EQ(a, nullptr);
}

}  // namespace
}  // namespace kova
