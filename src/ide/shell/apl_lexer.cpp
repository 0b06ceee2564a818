// The development environment's lexer (see the header).
#include "ide/shell/apl_lexer.h"

#include <cstring>

#include "core/byte_order.h"
#include "core/primitives.h"
#include "core/symbol_kinds.h"
#include "core/symbol_table.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "ide/shell/app.h"
#include "marshal/marshal.h"
#include "task/apl_task.h"

namespace kova {

// The words are in lower case because ClassifyString folds what it reads before comparing. The
// numbers go out as indentThis and indentAfter: `else` gives -1 for its own line and 1 for what
// follows.
const sc_keyword sc_keywords[] = {
    {"if", 0, 1},        {"else", -1, 1},     {"elseif", -1, 1},   {"andif", -1, 1},
    {"orif", -1, 1},     {"endif", -1, 0},    {"for", 0, 1},       {"in", 0, 0},
    {"endfor", -1, 0},   {"while", 0, 1},     {"endwhile", -1, 0}, {"select", 0, 1},
    {"case", -1, 1},     {"caselist", -1, 1}, {"endselect", -1, 0}, {"repeat", 0, 1},
    {"until", -1, 0},    {"endrepeat", -1, 0}, {"end", -1, 0},     {"continue", 0, 0},
    {"leave", 0, 0},     {"return", 0, 0},    {"goto", 0, 0},      {"try", 0, 1},
    {"catchif", -1, 1},  {"catchall", -1, 1}, {"endtry", -1, 0},
};
const size_t sc_keyword_count = sizeof sc_keywords / sizeof sc_keywords[0];

namespace {

// Symbol kinds as the task reports them: the low seven bits the kind, the
// top bit set for a localised name.
constexpr int kind_mask = 0x7f;
constexpr int no_symbol_kind = sym::no_value;
constexpr int property_member = 2;

// Member table columns (from 0) and the array block's fields.
constexpr uint32_t member_name_column = 0;
constexpr uint32_t member_kind_column = 2;
constexpr uint32_t block_type = 8, block_rank = 10, block_shape = 12;
constexpr uint16_t matrix_rank_word = 4 * 2;  // the rank field holds 4 × rank

// Delta and delta underbar may start a name; digits, the underbar and the high minus may only
// continue one.
bool is_letter(uint8_t c) { return ch::is_letter(c) || c == ch::delta || c == ch::delta_underbar; }
bool is_name_char(uint8_t c) {
  return is_letter(c) || ch::is_digit(c) || c == ch::underbar || c == ch::high_minus;
}
// The characters that end a run of primitives. Blanks are not among them, so in "+ A" the first
// token is "+" with its blank.
bool is_starter(uint8_t c) {
  return is_letter(c) || ch::is_digit(c) || c == ch::high_minus || c == ch::right_arrow ||
         c == ch::diamond || c == ch::quad || c == ch::quote || c == ch::double_quote ||
         c == ch::lamp;
}
bool is_display_white(uint8_t b) { return b == ' ' || b == '\t' || b == '\n' || b == '\v' || b == '\f' || b == '\r'; }
bool is_display_alpha(uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
// The text is in the display encoding and the tests use internal codes; the cast keeps bytes above
// 127 from turning negative.
uint8_t in(const char* p) { return fontin(static_cast<uint8_t>(*p)); }

// The member kind of `name` in a class's member table: -1 when it is not
// there (or the table is no nested matrix).
int member_kind(const uint8_t* members, const uint8_t* name, size_t length) {
  if (members[block_type] != ty::nested || rd16(members + block_rank) != matrix_rank_word) return -1;
  const uint32_t rows = rd32(members + block_shape), columns = rd32(members + block_shape + 4);
  if (columns <= member_kind_column) return -1;
  // Two 4-byte extents follow the shape's start at 12, so the cells begin at 20. Each cell is a
  // 4-byte offset from the start of the whole table, and 0 marks a cell to skip.
  const uint8_t* cells = members + block_shape + 8;
  for (uint32_t r = 0; r < rows; ++r) {
    // Widened to 64 bits so that row times columns cannot overflow.
    const uint32_t offset = rd32(cells + 4 * (uint64_t{r} * columns + member_name_column));
    if (offset == 0) continue;
    const uint8_t* item = members + offset;
    if (item[block_type] != ty::character) continue;
    const uint32_t rank = rd16(item + block_rank) / 4;
    if (rank > 1) continue;
    // A one-letter name may be a scalar: it has no extent, so its character is at 12, where a
    // vector's characters begin at 16.
    const uint32_t n = rank == 0 ? 1 : rd32(item + block_shape);
    const uint8_t* chars = item + block_shape + 4 * rank;
    if (n != length || std::memcmp(chars, name, length) != 0) continue;
    int32_t kind = 0;
    // An unreadable kind becomes 0, not -1: the name still counts as found, and the caller codes
    // it as a method.
    if (get_matrix_integer(members, &kind, r, member_kind_column) != mcode::ok) kind = 0;
    return kind;
  }
  return -1;
}

}  // namespace

// Classifies the token at the start of `text` and returns where the next one begins, or null when
// nothing follows. The last token also gives null, so a caller must use the code before it tests
// the pointer. Without a task, names that are not class members come out as undefined.
char* APLShellPopUp::ClassifyString(char* text, int* code, int* symbolKind, int* indentThis,
                                    int* indentAfter, const uint8_t* members) {
  apl_task* const names = task();
  *code = syntax_code::none;
  *symbolKind = no_symbol_kind;
  *indentThis = *indentAfter = 0;
  if (*text == 0 || is_packaged_ws) return nullptr;
  const uint8_t c = in(text);
  char* next = text + 1;
  uint8_t look = c;  // the character the dispatch of tokens without a code goes by
  bool coded = false;

  if (is_letter(c)) {
    uint8_t name[lexer_name_limit + 1];
    size_t n = 0;
    char* p = text;
    while (*p != 0 && n < lexer_name_limit && is_name_char(in(p))) name[n++] = in(p++);
    // A name longer than lexer_name_limit is cut there, and the rest is read as the next token.
    next = p;
    // Matters only for a name left without a code below: the dispatch at the end then goes by the
    // character after the name, or by its last one at the end of the text.
    look = *p != 0 ? in(p) : name[n - 1];
    int kind = -1;
    // Members of the class take precedence over the symbol table, and symbolKind then stays
    // no_symbol_kind.
    if (members) kind = member_kind(members, name, n);
    if (kind >= 0) {
      *code = kind == property_member ? syntax_code::property : syntax_code::method;
      coded = true;
    } else {
      const symbol_ref entry = names ? names->FindSymbol(name, n) : 0;
      coded = true;
      if (entry == 0) {
        *code = syntax_code::undefined;
      } else {
        const int k = names->GetSymbolType(entry);
        *symbolKind = k;
        const bool local = (k & sym::localised) != 0;
        switch (k & kind_mask) {
          case sym::niladic_fn: case sym::monadic_fn: case sym::dyadic_fn:
          case sym::monadic_op_monadic: case sym::monadic_op_dyadic:
          case sym::dyadic_op_monadic: case sym::dyadic_op_dyadic:
            *code = syntax_code::function;
            break;
          case sym::variable: case sym::shared_variable:
            *code = local ? syntax_code::local_var : syntax_code::global_var;
            break;
          case sym::derived_10:
            // Only the localised form gets a code here; the other is left to the dispatch at the
            // end.
            if (local) *code = syntax_code::local_var;
            else coded = false;
            break;
          case sym::class_kind:
            *code = local ? syntax_code::local_var : syntax_code::class_name;
            break;
          default:
            *code = syntax_code::undefined;
        }
      }
    }
  } else if (c == ch::quad) {
    if (*next != 0 && ch::is_letter(in(next))) {
      uint8_t name[lexer_name_limit + 1];
      size_t n = 0;
      char* p = text;
      // The quad is part of the name looked up. Unlike other names, these take letters only, so a
      // digit ends them.
      name[n++] = c;
      ++p;
      while (*p != 0 && n < lexer_name_limit && ch::is_letter(in(p))) name[n++] = in(p++);
      next = p;
      *code = syntax_code::quad_name;
      coded = true;
      const symbol_ref entry = names ? names->FindSymbol(name, n) : 0;
      if (entry != 0) *symbolKind = names->GetSymbolType(entry);
    } else {
      // A quad without a letter after it is classified by what follows: in ⎕←5 the arrow makes it
      // a primitive, and the run takes in the arrow and stops at 5.
      look = *next != 0 ? in(next) : c;
    }
  } else if (c == ch::colon) {
    char word[lexer_name_limit + 1];
    size_t n = 0;
    char* p = next;
    while (*p != 0 && n < lexer_name_limit && is_display_alpha(static_cast<uint8_t>(*p))) {
      const char b = *p++;
      word[n++] = b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b;
    }
    word[n] = 0;
    *code = syntax_code::label;
    coded = true;
    for (size_t k = 0; k < sc_keyword_count && n > 0; ++k)
      if (std::strcmp(word, sc_keywords[k].word) == 0) {
        *code = syntax_code::flow;
        *indentThis = sc_keywords[k].this_line;
        *indentAfter = sc_keywords[k].after;
        // The word is consumed only if it is a keyword: ":Else" is one token, but ":Foo" gives a
        // label of the colon alone, and Foo is read next as a name.
        next = p;
        break;
      }
  } else if (c == ch::lamp) {
    *code = syntax_code::comment;
    // The rest of the line is comment, so there is no next token.
    return nullptr;
  } else if (c == ch::quote || c == ch::double_quote) {
    const char close = c == ch::quote ? '\'' : '"';
    char* p = next;
    for (;;) {
      if (*p == 0) break;
      if (*p == close) {
        // A doubled quote stands for one inside the string, so 'it''s' is a single token. A string
        // that is not closed runs to the end of the text.
        if (p[1] == close) {
          p += 2;
          continue;
        }
        ++p;
        break;
      }
      ++p;
    }
    next = p;
    *code = syntax_code::string;
    coded = true;
  } else if (ch::is_digit(c) || c == ch::high_minus) {
    // A leading high minus is already passed. Each E may bring a high minus and more digits, so
    // 1E¯5 is one token; a decimal point ends it, so 3.14 comes as 3, the point and 14.
    char* p = next;
    for (;;) {
      while (*p >= '0' && *p <= '9') ++p;
      if (*p != 'E') break;
      ++p;
      if (*p != 0 && in(p) == ch::high_minus) ++p;
    }
    next = p;
    *code = syntax_code::numeric;
    coded = true;
  }

  // Goes by `look`, which differs from the first character after a lone quad or an uncoded name;
  // `next` already lies behind that token, and the blank and primitive runs extend it from there.
  if (!coded) {
    if (look == ch::right_arrow) {
      *code = syntax_code::flow;
    } else if (look == ch::blank || look == ch::tab) {
      *code = syntax_code::white_space;
      while (*next != 0 && is_display_white(static_cast<uint8_t>(*next))) ++next;
    } else if (look == ch::colon) {
      *code = syntax_code::label;
    } else if (look == ch::diamond) {
      *code = syntax_code::diamond;
    } else {
      *code = syntax_code::primitive;
      while (*next != 0 && !is_starter(in(next))) ++next;
    }
  }
  return *next == 0 ? nullptr : next;
}

}  // namespace kova
