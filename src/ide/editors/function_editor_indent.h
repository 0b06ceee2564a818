// Automatic indentation of function text: two blanks per level of the
// structured-control keywords, kept as the user presses Return and redone
// for the whole function by Clean Up Indentation.
#pragma once

#include <cstdint>
#include <string>

namespace kova {

class APLShellPopUp;

// The lines of the edited text, as the indenter reads and changes them
// (display bytes, without line ends). The changes are ordinary text changes
// of the view.
struct indent_text {
  virtual ~indent_text() = default;
  virtual int LineCount() = 0;
  virtual std::string Line(int line) = 0;
  virtual void DeleteAtLineStart(int line, int count) = 0;
  virtual void InsertBlanksAtLineStart(int line, int count) = 0;
};

class function_indenter {
 public:
  // `members`: the class member table the lexer recognises, or null.
  function_indenter(APLShellPopUp& lexer, indent_text& text, const uint8_t* members = nullptr)
      : lexer_(lexer), text_(text), members_(members) {}

  // The indentation of `line` (-1 when blank) and the changes, in blanks,
  // of the one keyword on it with an effect (0 with none or with several).
  void GetIndentEffect(int line, int* indent, int* thisChange, int* afterChange);
  // Sets the indentation of `line` to `wanted` blanks (negative counts as 0).
  void SetIndent(int line, int wanted);
  // Clean Up Indentation: re-indents every line and answers the warning to
  // show, empty when the keywords balance.
  std::string RethinkIndents();
  // Indents a line just opened by Return at line `line` (≥ 1) and the line
  // above it; answers the caret's column on the new line.
  int IndentNewLine(int line);

 private:
  APLShellPopUp& lexer_;
  indent_text& text_;
  const uint8_t* members_;
};

}  // namespace kova
