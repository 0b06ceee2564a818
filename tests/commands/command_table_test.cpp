// The command table and the reading of command lines.
#include "commands/command_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/charset.h"

namespace kova {
namespace {

// Runs both scanning steps in the constructor. The argument scan continues from what the word scan
// left in cl, so it is skipped when the word fails and arg then stays -1.
struct Line {
  std::vector<uint8_t> text;
  command_line cl;
  int word = -1, arg = -1;
  explicit Line(const std::string& s) : text(utf8_to_internal(s).text) {
    word = scan_command_word(text.data(), static_cast<uint32_t>(text.size()), cl);
    if (word == 0) arg = scan_command_argument(cl);
  }
  // The command's row and the handler, or -1 for a fault in the line.
  uint32_t code() const { return word == 0 && arg == 0 ? cl.code : 0; }
  std::string ws_name() const { return internal_to_utf8({cl.ws_name + 1, cl.ws_name[0]}); }
};

TEST(CommandTable, RowsAndKeywords) {
  ASSERT_EQ(command_count, 46u);
  // Each row's keyword is found by its own command word, at its own row.
  const char* words[command_count] = {
      "CLEAR", "SAVE", "SSAVE", "DROP", "SDROP", "LOAD", "SLOAD", "COPY", "SCOPY", "PCOPY", "SPCOPY", "GROUP",
      "ERASE", "ORIGIN", "DIGITS", "TABS", "SYMBOLS", "WIDTH", "WSID", "SWSID", "FNS", "VARS", "GRPS", "GRP",
      "SI", "SIV", "SINL", "SICL", "RESET", "SIC", "LIB", "OFF", "CONTINUE", "EDIT", "XLOAD", "CS", "TIME",
      "IN", "OUT", "OPS", "NMS", "HOST", "SIS", "DISPLAY", "CLASSES", "REPARENT"};
  // The loop ties the position in the list to the row number, so a row added or moved in the table
  // must be moved here too. The flags still equal the row's own after the argument scan of a bare
  // command.
  for (uint32_t r = 0; r < command_count; ++r) {
    Line l(std::string(")") + words[r]);
    ASSERT_EQ(l.word, 0) << words[r];
    EXPECT_EQ(l.cl.row, static_cast<int32_t>(r)) << words[r];
    EXPECT_EQ(l.cl.flags, cmnds[r].flags) << words[r];
  }
  // Rows 7, 33, 45 and 3 are COPY, EDIT, REPARENT and DROP.
  EXPECT_EQ(cmnds[7].flags, 0x2005u);
  EXPECT_EQ(cmnds[33].no_arg, hc::edit_no);
  EXPECT_EQ(cmnds[45].list, hc::reparent_list);
  EXPECT_EQ(cmnds[3].no_arg, hc::incorrect);
}

TEST(CommandTable, CommandWords) {
  // A parenthesis with nothing but blanks after it gives 8, apart from the 12 for a word that is
  // not recognised.
  EXPECT_EQ(Line(")").word, 8);
  EXPECT_EQ(Line(")   ").word, 8);
  EXPECT_EQ(Line(")fns").cl.row, 20);
  EXPECT_EQ(Line(")Fns").cl.row, 20);
  // The longer CLEARWS is taken as CLEAR, but extra letters are not accepted in general: FNSX and
  // SIX are refused below.
  EXPECT_EQ(Line(")CLEARWS").cl.row, 0);
  for (const char* bad : {")CLE", ")FN", ")SI5", ")FNS,", ")5", ")S", ")FNSX", ")SIX"}) EXPECT_EQ(Line(bad).word, 12) << bad;
}

TEST(CommandTable, NumbersAndSizes) {
  EXPECT_EQ(Line(")SI 5").cl.number, 5u);
  // The last of these is 2 to the power 31, one more than the largest number accepted on the next
  // line.
  for (const char* bad : {")ORIGIN ¯1", ")ORIGIN 1.0", ")ORIGIN 1 2", ")SI 2147483648"}) EXPECT_EQ(Line(bad).arg, 12) << bad;
  EXPECT_EQ(Line(")SI 2147483647").cl.number, 0x7FFFFFFFu);
  for (const char* s : {")CLEAR 20M", ")CLEAR 20 m", ")CLEAR 20MB"}) EXPECT_EQ(Line(s).cl.number, 20u * 1048576) << s;
  // 2G is 2048M, one byte more than a signed 32-bit number can hold, and is lowered to 0x7F800000,
  // which is 2040M.
  EXPECT_EQ(Line(")CLEAR 2G").cl.number, 0x7F800000u);
  EXPECT_EQ(Line(")CLEAR 2048M").cl.number, 0x7F800000u);
  EXPECT_EQ(Line(")CLEAR 4096").cl.number, 4096u);
  EXPECT_EQ(Line(")CLEAR K").cl.number, 0u);
  // 2097152K is the same size as 2048M but is refused instead of lowered.
  for (const char* bad : {")CLEAR 3G", ")CLEAR 20X", ")CLEAR 2049M", ")CLEAR 2097152K"}) EXPECT_EQ(Line(bad).arg, 12) << bad;
  Line tabs(")TABS 3 200 7");
  EXPECT_EQ(tabs.code(), hc::tab_arg);
  EXPECT_TRUE(tabs.cl.several);
  // A zero is accepted as the sole tab value, as the last check shows, but not at the head of a
  // list.
  EXPECT_EQ(Line(")TABS 0 5").arg, 12);
  EXPECT_EQ(Line(")TABS 8X").arg, 12);
  EXPECT_EQ(Line(")TABS 0").code(), hc::tab_arg);
}

TEST(CommandTable, WorkspaceNames) {
  Line quoted(")LOAD 'MY WS'");
  EXPECT_EQ(quoted.code(), hc::load_arg);
  EXPECT_EQ(quoted.ws_name(), "MY WS");
  // A doubled quote inside a quoted name stands for one quote.
  EXPECT_EQ(Line(")LOAD 'IT''S'").ws_name(), "IT'S");
  Line path(")LOAD /A/B");
  EXPECT_EQ(path.code(), hc::load_arg);
  EXPECT_TRUE(path.cl.flags & cmdf::path);
  // Library 99 may be followed by a path, while library 5 with the same path is among the refused
  // lines below.
  Line lib99(")LOAD 99 /A/B");
  EXPECT_EQ(lib99.code(), hc::load_arg);
  EXPECT_EQ(lib99.cl.library, 99);
  EXPECT_TRUE(lib99.cl.flags & cmdf::library);
  // Other refusals here are a library number without a name, an unclosed parenthesis, a name too
  // many, and an edit kind without an object.
  for (const char* bad : {")LOAD 5 /A/B", ")LOAD 5", ")SAVE X:AB-1", ")COPY WS (LIST B", ")LOAD X Y",
                          ")LIB 5 X Y", ")EDIT FOO BAR", ")EDIT 3"})
    EXPECT_EQ(Line(bad).arg, 12) << bad;
  EXPECT_EQ(Line(")LIB 5").code(), hc::lib_arg);
  EXPECT_EQ(Line(")LOAD " + std::string(255, 'N')).ws_name().size(), 255u);
  // The length is kept in one byte, so 255 is the longest name. A longer one is refused, not cut.
  EXPECT_EQ(Line(")LOAD " + std::string(256, 'N')).arg, 12);
  EXPECT_EQ(Line(") SI").word, 12);
  // A key gives a lock that does not hold its characters; no key, no lock.
  Line open(")SAVE X:");
  EXPECT_EQ(open.code(), hc::save_arg);
  EXPECT_EQ(open.ws_name(), "X");
  const uint8_t zero[8] = {};
  EXPECT_EQ(std::memcmp(open.cl.lock, zero, 8), 0);
  Line keyed(")WSID X:K");
  EXPECT_EQ(keyed.ws_name(), "X");
  EXPECT_NE(std::memcmp(keyed.cl.lock, zero, 8), 0);
  Line again(")LOAD X:K");
  // The lock does not depend on the command: the same name and key under WSID and LOAD give equal
  // bytes.
  EXPECT_EQ(std::memcmp(keyed.cl.lock, again.cl.lock, 8), 0);
  EXPECT_NE(std::memcmp(keyed.cl.lock, Line(")LOAD X:L").cl.lock, 8), 0);
  // The first eight characters of the key decide the lock, and the ZZ after them changes nothing.
  EXPECT_EQ(std::memcmp(Line(")LOAD X:ABCDEFGHZZ").cl.lock, Line(")LOAD X:ABCDEFGH").cl.lock, 8), 0);
  Line edit(")EDIT 2 FOO");
  EXPECT_EQ(edit.code(), hc::edit_arg);
  EXPECT_EQ(edit.cl.edit_kind, 2);
  EXPECT_EQ(internal_to_utf8({edit.cl.object_name + 1, edit.cl.object_name[0]}), "FOO");
}

TEST(CommandTable, Lists) {
  Line copy(")COPY WS A (LIST) B");
  // The handler depends on what follows the name: a list selects copy_list, and the workspace name
  // alone selects copy_arg.
  EXPECT_EQ(copy.code(), hc::copy_list);
  EXPECT_EQ(copy.ws_name(), "WS");
  EXPECT_EQ(Line(")COPY WS").code(), hc::copy_arg);
  EXPECT_EQ(Line(")ERASE A ( B )").code(), hc::erase_list);
  EXPECT_EQ(Line(")FNS A Z").code(), hc::fns_list);
  // Parentheses are accepted in the lists of COPY and ERASE but not here.
  EXPECT_EQ(Line(")FNS (A)").arg, 12);
  EXPECT_EQ(Line(")OUT F ⎕IO X").code(), hc::out_list);
  EXPECT_EQ(Line(")GRP G").code(), hc::grp_arg);
  EXPECT_EQ(Line(")GRP G H").arg, 12);
  EXPECT_EQ(Line(")DISPLAY").code(), hc::incorrect);
  Line host(")HOST  ls -l");
  EXPECT_EQ(host.code(), hc::host_any);
  // The text after the keyword is passed on unchanged, including both leading blanks.
  EXPECT_EQ(internal_to_utf8({host.cl.text, host.cl.text_length}), "  ls -l");
}

}  // namespace
}  // namespace kova
