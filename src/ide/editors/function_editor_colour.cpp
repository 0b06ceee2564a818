// Syntax colouring of one line (see the header).
#include "ide/editors/function_editor_colour.h"

#include <algorithm>
#include <cstring>

#include "core/symbol_kinds.h"
#include "core/symbol_table.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "host/settings.h"
#include "ide/shell/apl_lexer.h"
#include "ide/editors/function_editor_header.h"

namespace kova {

namespace {

// Splits one line of function text into coloured runs, each a start, a length and a syntax code,
// which a separate lookup turns into a colour from the settings. The lexer finds each token, the
// parsed header may then give a name another code, and dotted parts after the token get runs of
// their own. A names-only pass skips strings and stops at a comment, and it can be narrowed to one
// or two names so that a rename touches few tokens.
constexpr size_t colour_line_limit = 1999;

// The ch:: codes are compared with the converted byte, not the raw one. The cast keeps a byte
// above 127 from turning negative where char is signed.
uint8_t in(char b) { return fontin(static_cast<uint8_t>(b)); }
bool is_letter(uint8_t c) { return ch::is_letter(c) || c == ch::delta || c == ch::delta_underbar; }
bool is_name_char(uint8_t c) {
  return is_letter(c) || ch::is_digit(c) || c == ch::underbar || c == ch::high_minus;
}
// Characters at which a names-only pass must call the lexer. Digits, quotes and the colon are
// included so that the lexer takes the whole token; otherwise the skip would stop at the E of 1E5
// or at a word inside a string.
bool names_start(uint8_t c) {
  return c == ch::lamp || c == ch::quote || c == ch::double_quote || c == ch::quad || c == ch::colon ||
         is_letter(c) || ch::is_digit(c);
}
bool is_name_code(int code) {
  switch (code) {
    case syntax_code::quad_name: case syntax_code::function: case syntax_code::global_var: case syntax_code::undefined:
    case syntax_code::method: case syntax_code::property: case syntax_code::class_name:
      return true;
    default:
      return false;
  }
}
// Codes whose dotted parts take the token's own colour.
bool dots_keep_colour(int code) {
  switch (code) {
    case syntax_code::quad_name: case syntax_code::global_var: case syntax_code::local_var: case syntax_code::argument:
    case syntax_code::result: case syntax_code::undefined: case syntax_code::property:
      return true;
    default:
      return false;
  }
}
bool is_function_kind(int kind) {
  switch (kind) {
    case sym::niladic_fn: case sym::monadic_fn: case sym::dyadic_fn: case sym::monadic_op_monadic:
    case sym::monadic_op_dyadic: case sym::dyadic_op_monadic: case sym::dyadic_op_dyadic:
      return true;
    default:
      return false;
  }
}

}  // namespace

int32_t syntax_colour(int code) {
  const kova_settings& s = settings();
  switch (code) {
    case syntax_code::primitive: return s.syntax_primitive_color;
    case syntax_code::flow: return s.syntax_flow_color;
    case syntax_code::quad_name: return s.syntax_quadname_color;
    case syntax_code::function: return s.syntax_function_color;
    case syntax_code::global_var: return s.syntax_globalvar_color;
    case syntax_code::local_var: return s.syntax_localvar_color;
    case syntax_code::label: return s.syntax_label_color;
    case syntax_code::argument: return s.syntax_argument_color;
    case syntax_code::result: return s.syntax_result_color;
    case syntax_code::string: return s.syntax_string_color;
    case syntax_code::numeric: return s.syntax_numeric_color;
    case syntax_code::comment: return s.syntax_comment_color;
    case syntax_code::diamond: return s.syntax_diamond_color;
    case syntax_code::undefined: return s.syntax_undefined_color;
    case syntax_code::method: return s.syntax_method_color;
    case syntax_code::property: return s.syntax_property_color;
    case syntax_code::class_name: return s.syntax_class_color;
    default: return s.syntax_unknown_color;
  }
}

int colour_line(const line_colouring& how, std::string_view whole, bool names_only, const char* name1,
                const char* name2, std::vector<colour_run>& runs) {
  runs.clear();
  // The line is copied because the lexer takes a writable char pointer and a string_view need not
  // end in a null. Text past the limit gets no run.
  std::string text(whole.substr(0, std::min(whole.size(), colour_line_limit)));
  const bool selected = names_only && name1;
  // A quick rejection only: the search also hits a name inside a longer one, so each token is
  // compared whole further down.
  if (selected && text.find(name1) == std::string::npos && !(name2 && text.find(name2) != std::string::npos))
    return 0;
  char* const base = text.data();
  char* const end = base + text.size();
  char* p = base;
  while (p) {
    if (names_only) {
      while (p < end && !names_start(in(*p))) ++p;
      if (p >= end || in(*p) == ch::lamp) return 0;
    }
    char* start = p;
    int code, kind, this_line, after;
    char* next = how.lexer.ClassifyString(p, &code, &kind, &this_line, &after, how.members);
    // A null from the lexer means that the token reaches the end of the line.
    char* stop = next ? next : end;
    if (names_only && (in(*start) == ch::quote || in(*start) == ch::double_quote)) {
      // No run is recorded for a string here, so it keeps the colour it has.
      if (!next) return 0;
      p = next;
      continue;
    }
    if (is_name_code(code)) {
      const std::string name(start, stop);
      if (selected && name != name1 && !(name2 && name == name2)) {
        p = next;
        if (!p) return 0;
        continue;
      }
      // The lexer's code does not know the header, so names are looked up there before the run is
      // stored.
      code = how.header.ReClassifyFromHeader(name, code);
    }
    runs.push_back({static_cast<int>(start - base), static_cast<int>(stop - start), code});
    if (!next) return 1;
    p = next;
    // Dotted parts after the token.
    int colour = code;
    while (p < end && *p == '.' && p + 1 < end && is_letter(in(p[1]))) {
      // Parts after any other code, such as a function, are left to the next turn of the outer
      // loop.
      if (!dots_keep_colour(code) && code != syntax_code::class_name) break;
      char* q = p + 1;
      size_t n = 0;
      while (q < end && n < lexer_name_limit && is_name_char(in(*q))) ++q, ++n;
      if (code == syntax_code::class_name) {
        // The question is asked with the full dotted name from the token's start. Without a
        // callback, or with a negative answer, the part keeps the class colour and a further part
        // is asked about in turn.
        const int k = how.dotted_kind ? how.dotted_kind(std::string(start, q)) : -1;
        if (k >= 0) {
          // The localised flag is masked off so that the kind compares equal either way.
          const int low = k & ~int{sym::localised};
          if (is_function_kind(low)) {
            colour = syntax_code::method;
            // The method colour is for this part only: the code set here turns whatever follows it
            // undefined once the run is stored.
            code = syntax_code::undefined;
          } else if (low == sym::variable) {
            colour = code = syntax_code::property;
          } else {
            colour = code = syntax_code::undefined;
          }
        }
      }
      // The run includes the leading dot: in Acct.Total, with the token ending after Acct, it
      // starts at 4 and is 6 long.
      runs.push_back({static_cast<int>(p - base), static_cast<int>(q - p), colour});
      if (code == syntax_code::undefined) colour = syntax_code::undefined;
      p = q;
      if (p >= end) return 1;
    }
  }
  return 0;
}

}  // namespace kova
