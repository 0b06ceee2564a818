// The system-command table and the reading of a command line.
#include "commands/command_table.h"

#include <cstring>

#include "host/charset_codes.h"

namespace kova {

namespace {

// A keyword in internal codes: capitals take the codes of the ASCII small
// letters; a blank stays a blank and '0' stands for the zero byte.
struct kw {
  // The four bytes compared as a whole against the scanned command word, so padding counts as much
  // as letters.
  uint8_t b[4];
  // Takes a literal of exactly four characters; its ending zero is not copied. "SI 0" becomes 115,
  // 105, 32, 0.
  constexpr kw(const char (&s)[5]) : b{} {
    for (int i = 0; i < 4; ++i) {
      const char c = s[i];
      b[i] = c == '0' ? 0 : c == ' ' ? 32 : static_cast<uint8_t>(c - 'A' + 'a');
    }
  }
};

// Marks a form the command does not take. Reading still succeeds with this code: )DROP without a
// name returns 0 and leaves it in `cl.code`.
constexpr uint32_t X = hc::incorrect;

// Spreads the keyword into the row's plain byte array, so the whole table can be built from
// constants.
constexpr command_row row(kw k, uint32_t flags, uint32_t no_arg, uint32_t arg, uint32_t list) {
  return {{k.b[0], k.b[1], k.b[2], k.b[3]}, flags, no_arg, arg, list};
}

}  // namespace

// A row's position is its identity: the search leaves the index in `cl.row`, and later steps use
// it to find the row again. The flags pick the argument's form. 0x2005 of )COPY is indirect_names,
// ws_and_list and not_in_definition; none of these is tested in `scan_command_argument`, so the
// line goes on to `workspace_name_form`.
const command_row cmnds[command_count] = {
    row("CLEA", 0x4000, hc::clear_no, hc::clear_arg, X),      // 0  )CLEAR
    row("SAVE", 0x0008, hc::save_no, hc::save_arg, X),        // 1  )SAVE
    row("SSAV", 0x0048, hc::save_no, hc::save_arg, X),        // 2  )SSAVE
    row("DROP", 0x0008, X, hc::drop_arg, X),                  // 3  )DROP
    row("SDRO", 0x0048, X, hc::drop_arg, X),                  // 4  )SDROP
    row("LOAD", 0x0008, X, hc::load_arg, X),                  // 5  )LOAD
    row("SLOA", 0x0048, X, hc::load_arg, X),                  // 6  )SLOAD
    row("COPY", 0x2005, X, hc::copy_arg, hc::copy_list),      // 7  )COPY
    row("SCOP", 0x2045, X, hc::copy_arg, hc::copy_list),      // 8  )SCOPY
    row("PCOP", 0x2005, X, hc::pcopy_arg, hc::pcopy_list),    // 9  )PCOPY
    row("SPCO", 0x2045, X, hc::pcopy_arg, hc::pcopy_list),    // 10 )SPCOPY
    row("GROU", 0x0010, X, X, hc::group_list),                // 11 )GROUP
    row("ERAS", 0x2010, X, X, hc::erase_list),                // 12 )ERASE
    row("ORIG", 0x0020, hc::orig_no, hc::orig_arg, X),        // 13 )ORIGIN
    row("DIGI", 0x0020, hc::digi_no, hc::digi_arg, X),        // 14 )DIGITS
    row("TABS", 0x0080, hc::tab_no, hc::tab_arg, X),          // 15 )TABS
    row("SYMB", 0x0020, hc::symb_no, hc::symb_arg, X),        // 16 )SYMBOLS
    row("WIDT", 0x0020, hc::widt_no, hc::widt_arg, X),        // 17 )WIDTH
    row("WSID", 0x0008, hc::wsid_no, hc::wsid_arg, X),        // 18 )WSID
    row("SWSI", 0x0048, hc::wsid_no, hc::wsid_arg, X),        // 19 )SWSID
    row("FNS ", 0x0010, hc::fns_no, X, hc::fns_list),         // 20 )FNS
    row("VARS", 0x0010, hc::vars_no, X, hc::vars_list),       // 21 )VARS
    row("GRPS", 0x0010, hc::grps_no, X, hc::grps_list),       // 22 )GRPS
    row("GRP ", 0x0002, X, hc::grp_arg, X),                   // 23 )GRP
    row("SI 0", 0x0020, hc::si_no, hc::si_arg, X),            // 24 )SI
    row("SIV ", 0x0020, hc::siv_no, hc::siv_arg, X),          // 25 )SIV
    row("SINL", 0x0020, hc::siv_no, hc::siv_arg, X),          // 26 )SINL
    row("SICL", 0x0020, hc::sicl_no, hc::sicl_arg, X),        // 27 )SICL
    row("RESE", 0x0020, hc::sicl_no, hc::sicl_arg, X),        // 28 )RESET
    row("SIC ", 0x0020, hc::sicl_no, hc::sicl_arg, X),        // 29 )SIC
    row("LIB ", 0x0108, hc::lib_no, hc::lib_arg, X),          // 30 )LIB
    row("OFF ", 0x0000, hc::off_no, X, X),                    // 31 )OFF
    row("CONT", 0x0000, hc::cont_no, X, X),                   // 32 )CONTINUE
    row("EDIT", 0x0209, hc::edit_no, hc::edit_arg, X),        // 33 )EDIT
    row("XLOA", 0x0408, X, hc::load_arg, X),                  // 34 )XLOAD
    row("CS 0", 0x0020, hc::cs_no, hc::cs_arg, X),            // 35 )CS
    row("TIME", 0x0000, hc::time_no, X, X),                   // 36 )TIME
    row("IN 0", 0x0805, X, hc::in_arg, hc::in_list),          // 37 )IN
    row("OUT ", 0x0805, X, hc::out_arg, hc::out_list),        // 38 )OUT
    row("OPS ", 0x0010, hc::ops_no, X, hc::ops_list),         // 39 )OPS
    row("NMS ", 0x0010, hc::nms_no, X, hc::nms_list),         // 40 )NMS
    row("HOST", 0x1000, hc::host_any, X, X),                  // 41 )HOST
    row("SIS ", 0x0020, hc::sis_no, hc::sis_arg, X),          // 42 )SIS
    row("DISP", 0x0002, X, hc::display_arg, X),               // 43 )DISPLAY
    row("CLAS", 0x0010, hc::class_no, X, hc::class_list),     // 44 )CLASSES
    row("REPA", 0x0010, X, X, hc::reparent_list),             // 45 )REPARENT
};

namespace {

bool letter(uint8_t c) { return ch::is_letter(c) || c == ch::delta || c == ch::delta_underbar; }
bool blank_or_tab(uint8_t c) { return c == ch::blank || c == ch::tab; }

// May stop at the end of the line, so callers test `at_end` before they look at a character.
void skip_blanks(command_line& cl) {
  while (cl.pos < cl.length && blank_or_tab(cl.line[cl.pos])) ++cl.pos;
}
bool at_end(const command_line& cl) { return cl.pos >= cl.length; }

// Digits up to a blank or the end, accumulated in 32 bits: false for any
// other character or a value whose top bit ends up set.
bool read_number(command_line& cl, uint32_t& value) {
  uint32_t v = 0;
  const uint32_t start = cl.pos;
  while (cl.pos < cl.length && cl.line[cl.pos] != ch::blank) {
    const uint8_t c = cl.line[cl.pos];
    if (!ch::is_digit(c)) return false;
    // The sum is made in 64 bits so that it cannot wrap before the test: 2147483647 is accepted,
    // 2147483648 is refused.
    const uint64_t next = uint64_t{v} * 10 + (c - ch::digit_0);
    if (next > 0x7fffffffu) return false;
    v = static_cast<uint32_t>(next);
    ++cl.pos;
  }
  // Reached only when every character was a digit; on a refusal `value` keeps what it had. No
  // digits at all also gives false.
  value = v;
  return cl.pos > start;
}

// A name by the command-word rule into the scratch name; the ending
// character (a blank at the end of the line).
uint8_t read_name(command_line& cl) {
  // The scanner advances its own count and pointer, and the position is worked out from what
  // remains: with length 10 and position 2, a count of 8 that comes back as 3 puts the position at
  // 7.
  uint32_t count = cl.length - cl.pos;
  const uint8_t* p = cl.line + cl.pos;
  const uint8_t c = sysgnm(count, p, cl.name, cl.name_length);
  cl.pos = cl.length - count;
  return c;
}

// A workspace size: a count, an optional blank, an optional unit letter.
bool read_size(command_line& cl) {
  // Held in 64 bits; the test after each digit keeps it within 32 bits, so the next multiplication
  // by ten cannot wrap.
  uint64_t count = 0;
  while (cl.pos < cl.length && ch::is_digit(cl.line[cl.pos])) {
    count = count * 10 + (cl.line[cl.pos++] - ch::digit_0);
    if (count > 0xffffffffu) return false;
  }
  if (cl.pos < cl.length && cl.line[cl.pos] == ch::blank) ++cl.pos;
  uint64_t size = count;
  if (cl.pos < cl.length) {
    // The top bit is dropped, so two codes that differ only there name the same unit.
    const uint8_t unit = cl.line[cl.pos] & 0x7f;
    if (unit == ch::K) {
      // Each unit has its own limit, which keeps the product at 2147483648 or below before the
      // ceiling is applied.
      if (count > 2097151) return false;
      size = count * 1024;
    } else if (unit == ch::M) {
      if (count > 2048) return false;
      size = count * 1048576;
    } else if (unit == ch::G) {
      if (count > 2) return false;
      size = count * 1073741824;
    } else {
      return false;
    }
  }
  // The ceiling holds for plain counts as well as for units: 2G is 2147483648 and becomes
  // 2139095040.
  if (size > 0x7F800000u) size = 0x7F800000u;
  cl.number = static_cast<uint32_t>(size);
  return true;
}

// A list of names, each ending at a blank or the end of the line; with
// `indirect` a name may stand in parentheses, with `quads` it may begin
// with ⎕ (and has no point).
bool read_list(command_line& cl, bool indirect, bool quads) {
  // The whole list is handed on as text, since each name read here overwrites the one before in
  // `cl.name`. This pass only checks the form; a handler that wants the names has to scan the text
  // again.
  cl.text = cl.line + cl.pos;
  cl.text_length = cl.length - cl.pos;
  while (!at_end(cl)) {
    bool paren = false;
    // Blanks may stand inside the parentheses, as in "( A )".
    if (indirect && cl.line[cl.pos] == ch::left_paren) {
      paren = true;
      ++cl.pos;
      skip_blanks(cl);
    }
    uint8_t c;
    if (quads) {
      uint32_t count = cl.length - cl.pos;
      const uint8_t* p = cl.line + cl.pos;
      c = sysgnm_q(count, p, cl.name, cl.name_length);
      cl.pos = cl.length - count;
    } else {
      c = read_name(cl);
    }
    // An empty name means that the next character cannot begin one. Without this test the loop
    // could stay at the same place.
    if (cl.name_length == 0) return false;
    if (paren) {
      skip_blanks(cl);
      if (at_end(cl) || cl.line[cl.pos] != ch::right_paren) return false;
      ++cl.pos;
      // The character that ended the name lay inside the parentheses, so the one after ")" takes
      // its place for the test below: "(A) B" passes, "(A)B" does not.
      c = at_end(cl) ? ch::blank : cl.line[cl.pos];
    }
    if (!blank_or_tab(c)) return false;
    skip_blanks(cl);
  }
  return true;
}

// A key: letters and digits up to a blank or the end of the line.
bool read_key(command_line& cl) {
  // Blanks may follow the colon, so in )COPY WS: A B the key is A and the list is B.
  skip_blanks(cl);
  const uint32_t start = cl.pos;
  while (cl.pos < cl.length && cl.line[cl.pos] != ch::blank) {
    const uint8_t c = cl.line[cl.pos];
    if (!letter(c) && !ch::is_digit(c)) return false;
    ++cl.pos;
  }
  form_lock(cl.line + start, cl.pos - start, cl.lock);
  return true;
}

// Reads an optional number, then a name, an optional key after a colon and, where the row allows
// it, a list of names. The caller must have skipped blanks and found a character, because the
// first one is looked at without a test. Returns 0 with the handler code set, or 12.
int workspace_name_form(command_line& cl) {
  std::memset(cl.lock, 0, sizeof cl.lock);
  cl.library = 0;
  cl.edit_kind = 0;
  cl.ws_name[0] = 0;
  const command_row& r = cmnds[cl.row];
  // A leading digit is taken as a number, which must end at a blank or the end of the line: "3
  // WORK" passes, "3WORK" is refused. A name that begins with a digit has to be quoted.
  if (ch::is_digit(cl.line[cl.pos])) {
    uint32_t n;
    if (!read_number(cl, n)) return 12;
    cl.library = static_cast<int32_t>(n);
    cl.flags |= cmdf::library;
    if (cl.flags & cmdf::edit) cl.edit_kind = static_cast<uint8_t>(n);
    skip_blanks(cl);
    if (at_end(cl)) {
      // )LIB is complete with a number alone; the other commands still need a name.
      if (cl.flags & cmdf::library_listing) {
        cl.code = r.arg;
        return 0;
      }
      return 12;
    }
  }
  // )EDIT takes its name by the name scanner's rule, so it must start with a letter and has no
  // quoted form. At most 60 characters are kept, which fits the counted field.
  if (cl.flags & cmdf::edit) {
    const uint8_t c = read_name(cl);
    if (cl.name_length == 0 || !blank_or_tab(c)) return 12;
    cl.object_name[0] = static_cast<uint8_t>(cl.name_length);
    std::memcpy(cl.object_name + 1, cl.name, cl.name_length);
  } else {
    uint32_t n = 0;
    auto add = [&](uint8_t c) {
      // The length byte can count no more than 255 characters; a longer name is refused, not cut.
      if (n >= 255) return false;
      cl.ws_name[1 + n++] = c;
      // A colon gets here only from a quoted name, because an unquoted name ends at it.
      if (c == ch::colon || c == ch::slope || c == ch::slash) cl.flags |= cmdf::path;
      return true;
    };
    if (cl.line[cl.pos] == ch::quote) {
      ++cl.pos;
      while (!at_end(cl)) {
        const uint8_t c = cl.line[cl.pos++];
        if (c == ch::quote) {
          // Two quotes in a row stand for one, so 'IT''S' gives IT'S; a single one ends the name.
          if (at_end(cl) || cl.line[cl.pos] != ch::quote) break;
          ++cl.pos;
        }
        if (!add(c)) return 12;
      }
    } else {
      // A ":" ends the name and starts its key.
      while (!at_end(cl) && cl.line[cl.pos] != ch::blank && cl.line[cl.pos] != ch::colon) {
        if (!add(cl.line[cl.pos++])) return 12;
      }
    }
    if (n == 0) return 12;
    cl.ws_name[0] = static_cast<uint8_t>(n);
    // A path and a library number exclude each other, except for number 99.
    if ((cl.flags & cmdf::path) && (cl.flags & cmdf::library) && cl.library != 99) return 12;
  }
  skip_blanks(cl);
  if (!at_end(cl)) {
    if (cl.flags & (cmdf::library_listing | cmdf::edit)) return 12;
    if (cl.line[cl.pos] == ch::colon) {
      ++cl.pos;
      if (!read_key(cl)) return 12;
      skip_blanks(cl);
    }
  }
  if (!at_end(cl)) {
    // Only commands that take a workspace and a list may have text left over here.
    if (!(cl.flags & cmdf::ws_and_list)) return 12;
    if (!read_list(cl, cl.flags & cmdf::indirect_names, cl.flags & cmdf::quad_names)) return 12;
    cl.code = r.list;
    return 0;
  }
  cl.code = r.arg;
  return 0;
}

}  // namespace

// Each key byte is mixed with its position, then folded into a running sum, so a lock byte depends
// on all the bytes before it. Changing a constant or the order gives the same key another lock,
// and locks formed earlier would no longer match.
void form_lock(const uint8_t* key, uint32_t length, uint8_t lock[8]) {
  std::memset(lock, 0, 8);
  if (length == 0) return;
  const uint32_t n = length < 8 ? length : 8;
  uint8_t b[8];
  for (uint32_t i = 0; i < 8; ++i) {
    // Places past the key's end are filled with its length, not with zero.
    const uint8_t c = i < n ? static_cast<uint8_t>(key[i] & 0x7f) : static_cast<uint8_t>(n);
    b[i] = static_cast<uint8_t>((c * 167u + 91u + 31u * i) ^ 0x5a);
  }
  // For a one-letter key of code 97 the sum starts at 13 and the first mixed byte is 248; 13 + 248
  // + 1 is 262, so the first lock byte is 6.
  uint8_t sum = static_cast<uint8_t>(n * 13);
  for (uint32_t i = 0; i < 8; ++i) {
    sum = static_cast<uint8_t>(sum + b[i] + (sum >> 3));
    lock[i] = sum;
  }
}

int scan_command_word(const uint8_t* line, uint32_t length, command_line& cl) {
  // Clears whatever an earlier line left, so one `command_line` can be used again.
  cl = command_line{};
  uint32_t pos = 0;
  if (pos < length && line[pos] == ch::right_paren) ++pos;
  cl.line = line + pos;
  cl.length = length - pos;
  skip_blanks(cl);
  if (at_end(cl)) return 8;
  // The word starts straight after the ")": a blank there is no letter.
  cl.pos = 0;
  std::memset(cl.name, 0, 4);
  if (!letter(cl.line[0])) return 12;
  const uint8_t c = read_name(cl);
  if (c != ch::blank) return 12;
  uint8_t word[4];
  // Dropping the top bit lets codes that differ only there match the table, whose bytes all lie
  // below 128.
  for (int i = 0; i < 4; ++i) word[i] = cl.name[i] & 0x7f;
  // The scanner puts a blank after the name. )FNS thus ends in a blank as the table has it, while
  // )SI gives s, i, blank and needs the zero set here.
  if (cl.name_length < 3) word[3] = 0;
  for (uint32_t r = 0; r < command_count; ++r) {
    // Four bytes decide, so longer words match by their beginning: )CONT and )CONTINUE find the
    // same row.
    if (std::memcmp(word, cmnds[r].keyword, 4) == 0) {
      cl.row = static_cast<int32_t>(r);
      cl.flags = static_cast<uint16_t>(cmnds[r].flags);
      return 0;
    }
  }
  return 12;
}

// Needs a line for which `scan_command_word` returned 0, as the row index is used without a test.
// The first form whose flag is set is the one read.
int scan_command_argument(command_line& cl) {
  const command_row& r = cmnds[cl.row];
  // Comes before blanks are skipped, so the host text is passed on exactly as typed, even when
  // empty.
  if (cl.flags & cmdf::host) {
    cl.text = cl.line + cl.pos;
    cl.text_length = cl.length - cl.pos;
    cl.code = r.no_arg;
    return 0;
  }
  skip_blanks(cl);
  if (at_end(cl)) {
    cl.code = r.no_arg;
    return 0;
  }
  if (cl.flags & cmdf::number) {
    if (!read_number(cl, cl.number)) return 12;
    skip_blanks(cl);
    if (!at_end(cl)) return 12;
    cl.code = r.arg;
    return 0;
  }
  // This bit also means "library number given", but that meaning is set only later in
  // `workspace_name_form`, so here it can come only from the row.
  if (cl.flags & cmdf::ws_size) {
    if (!read_size(cl)) return 12;
    cl.code = r.arg;
    return 0;
  }
  if (cl.flags & cmdf::one_name) {
    uint32_t count = cl.length - cl.pos;
    const uint8_t* p = cl.line + cl.pos;
    const uint8_t c = sysgns(count, p, cl.name, cl.name_length);
    cl.pos = cl.length - count;
    if (cl.name_length == 0 || !blank_or_tab(c)) return 12;
    skip_blanks(cl);
    if (!at_end(cl)) return 12;
    cl.code = r.arg;
    return 0;
  }
  // A single name also takes the list code, which is why these rows have no handler for one
  // argument.
  if (cl.flags & cmdf::name_list) {
    if (!read_list(cl, cl.flags & cmdf::indirect_names, false)) return 12;
    cl.code = r.list;
    return 0;
  }
  if (cl.flags & cmdf::number_list) {
    cl.text = cl.line + cl.pos;
    cl.text_length = cl.length - cl.pos;
    uint32_t numbers = 0;
    bool zero = false;
    while (!at_end(cl)) {
      uint32_t n;
      if (!read_number(cl, n)) return 12;
      if (numbers == 0) cl.number = n;
      zero |= n == 0;
      ++numbers;
      skip_blanks(cl);
    }
    cl.several = numbers > 1;
    // Zero is allowed only alone: "0" passes, "0 10" is refused.
    if (cl.several && zero) return 12;
    cl.code = r.arg;
    return 0;
  }
  // Rows without form flags come here too: )OFF X reads X as a name and ends with the code for an
  // incorrect form.
  return workspace_name_form(cl);
}

}  // namespace kova
