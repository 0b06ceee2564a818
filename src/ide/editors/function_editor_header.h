// The parsed header and labels of the text in a function editor: the names of
// the result, arguments, operands, function and locals of line `mHeaderLine`,
// and the labels of every line. The editor keeps them up to date as the text
// changes, shows them in its status line and colours those names in their own
// colours; the printed listing parses its own copy of a function.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kova {

// What `ParseFunctionHeader` answers for a malformed header.
constexpr int header_malformed = 112;
// The longest name the header and the labels take.
constexpr size_t header_name_limit = 100;

// Lines of text in the display encoding, without their line ends.
struct edit_lines {
  std::function<int()> count;
  std::function<std::string(int)> line;
};

class edit_header {
 public:
  // All display-encoded; nullopt when absent. An empty header has an empty
  // (yet present) function name; a null `mFunctionName` means the header is
  // invalid.
  std::optional<std::string> mResultName, mLeftArgName, mLeftOperandName, mFunctionName,
      mRightOperandName, mRightArgName;
  // CR name CR name ... CR.
  std::optional<std::string> mLocalNames, mLabelNames;
  int mHeaderLine = 0;
  bool mIsClassMember = false;

  // Parses line `mHeaderLine`: 0, or `header_malformed` with the seven
  // header fields null.
  int ParseFunctionHeader(const edit_lines& text);
  int ParseFunctionHeader(std::string_view line);
  // The labels of the lines from `mHeaderLine` to the last.
  void ParseLabels(const edit_lines& text);
  // The syntax element code the header gives `name` (display-encoded), or
  // `code` when it says nothing about it.
  int ReClassifyFromHeader(std::string_view name, int code) const;
  // The status line's caption for the parsed header, cut to `width`
  // characters; red when the header is invalid.
  std::string StatusCaption(int width, bool* red) const;

 private:
  void clear_header();
};

}  // namespace kova
