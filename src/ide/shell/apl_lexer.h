// The lexer of the development environment: splits a line of APL text, as the
// text views hold it (bytes of the APL display font), into tokens and tells
// which syntax element each one is. The function editor calls it token by
// token to colour lines, to find the indentation of structured-control
// keywords and to re-classify the names of a function's header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ide/shell/shell_popup.h"

namespace kova {

// Syntax element codes, shared by colouring, indentation, the pop-up and the
// colour preferences.
namespace syntax_code {
constexpr int none = 0;
constexpr int primitive = 1;
constexpr int flow = 2;
constexpr int quad_name = 3;
constexpr int function = 4;
constexpr int global_var = 5;
constexpr int local_var = 6;
constexpr int label = 7;
constexpr int argument = 8;
constexpr int result = 9;
constexpr int string = 10;
constexpr int numeric = 11;
constexpr int comment = 12;
constexpr int white_space = 13;
constexpr int diamond = 14;
constexpr int undefined = 15;
constexpr int method = 16;
constexpr int property = 17;
constexpr int class_name = 18;
constexpr int count = 19;
}  // namespace syntax_code

// One row of the structured-control keyword table: the keyword in lower
// case and the indentation changes (levels) of its own line and the lines
// after it.
struct sc_keyword {
  const char* word;
  int this_line;
  int after;
};
extern const sc_keyword sc_keywords[];
extern const size_t sc_keyword_count;

// The longest name, and the longest word after a colon, gathered as one.
constexpr size_t lexer_name_limit = 100;

}  // namespace kova
