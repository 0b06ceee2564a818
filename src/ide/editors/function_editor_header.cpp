// The header and labels of an edited function (see the header).
#include "ide/editors/function_editor_header.h"

#include <algorithm>

#include "host/charset.h"
#include "host/charset_codes.h"
#include "ide/shell/apl_lexer.h"

namespace kova {

namespace {

// Splits a function header into its names and keeps them, with the labels, for colouring and for
// the status line. ParseFunctionHeader collects the words in numbered slots, and the delimiters
// between them decide which slot is the result, an argument, an operand or the function. What
// follows the first semicolon becomes the list of locals, and ParseLabels builds a list of the
// same form from the text. ReClassifyFromHeader and StatusCaption read those fields, so both
// parsers must run again after a text change before their answers are current.
constexpr size_t header_line_limit = 1999;
// The fullest header, R←A (LO OP RO) B, fills slots 0 to 5 exactly: result, left argument, left
// operand, operator, right operand, right argument.
constexpr size_t header_slots = 6;
constexpr size_t label_buffer_limit = 950;
constexpr char cr = '\r';

uint8_t in(char b) { return fontin(static_cast<uint8_t>(b)); }
bool is_letter(uint8_t c) { return ch::is_letter(c) || c == ch::delta || c == ch::delta_underbar; }
bool is_name_char(uint8_t c) {
  return is_letter(c) || ch::is_digit(c) || c == ch::underbar || c == ch::high_minus;
}
bool is_blank(uint8_t c) { return c == ch::blank || c == ch::tab; }
bool is_white(char b) { return b == ' ' || b == '\t' || b == '\n' || b == '\v' || b == '\f' || b == '\r'; }

// "CR name CR" within a list of names.
bool listed(const std::optional<std::string>& list, std::string_view name) {
  if (!list) return false;
  std::string key;
  key.reserve(name.size() + 2);
  // The CRs at both ends make the search match whole names: looking for A does not find it inside
  // CR AB CR.
  key += cr;
  key += name;
  key += cr;
  return list->find(key) != std::string::npos;
}

}  // namespace

// Leaves mLabelNames alone, since the labels come from ParseLabels and stay valid when the header
// does not parse.
void edit_header::clear_header() {
  mResultName.reset();
  mLeftArgName.reset();
  mLeftOperandName.reset();
  mFunctionName.reset();
  mRightOperandName.reset();
  mRightArgName.reset();
  mLocalNames.reset();
}

// A header line beyond the end of the text is parsed as an empty line, which gives an empty but
// present function name and the answer 0.
int edit_header::ParseFunctionHeader(const edit_lines& text) {
  return ParseFunctionHeader(mHeaderLine < text.count() ? text.line(mHeaderLine) : std::string());
}

int edit_header::ParseFunctionHeader(std::string_view whole) {
  clear_header();
  const std::string_view line = whole.substr(0, std::min(whole.size(), header_line_limit));
  const char lamp = static_cast<char>(fontout(ch::lamp));
  const size_t e = line.size();
  size_t p = 0;
  auto ends = [&](size_t at) { return at >= e || line[at] == lamp; };
  auto blank_at = [&](size_t at) { return at < e && is_blank(in(line[at])); };
  auto malformed = [&] {
    clear_header();
    return header_malformed;
  };

  std::string slots[header_slots];
  std::optional<std::string> result, left, left_operand, name, right_operand, right;
  size_t s = 0;
  bool arrow = false, open = false, closed = false;
  int open_slot = 0;
  bool assign = true;  // the end of the reading names the slots (else it stopped early)

  for (;;) {
    while (blank_at(p)) ++p;
    if (s <= 1 && p < e && in(line[p]) == ch::left_paren) {
      ++p;
      while (blank_at(p)) ++p;
      if (ends(p)) {
        assign = false;
        break;
      }
      open = true;
      // open_slot is the slot just before the first one inside the parenthesis: -1 when the header
      // starts with it, 0 when a result and its arrow come first.
      open_slot = s == 0 ? -1 : arrow ? 0 : 1;
    }
    std::string word;
    // A name longer than header_name_limit stops here in mid-word; the next character is then no
    // delimiter, so the header is answered as malformed.
    if (p < e && is_letter(in(line[p])))
      while (p < e && word.size() < header_name_limit && is_name_char(in(line[p]))) word += line[p++];
    slots[s] = word;
    // The delimiter: blanks before a letter, else the first character after them.
    bool blank_delimiter = false;
    if (blank_at(p)) {
      size_t q = p;
      while (blank_at(q)) ++q;
      blank_delimiter = q < e && is_letter(in(line[q]));
      p = q;
    }
    if (blank_delimiter) {
      // ends the slot
    } else if (ends(p)) {
      break;
    } else {
      const uint8_t d = in(line[p]);
      if (d == ch::semicolon) {
        ++p;
        break;
      }
      if (d == ch::left_arrow) {
        if (s != 0) return malformed();
        result = slots[0];
        arrow = true;
      } else if (d == ch::left_paren) {
        if (open) return malformed();
        if (s != (arrow ? 1u : 0u)) return malformed();
        left = slots[s];
        open = true;
        open_slot = static_cast<int>(s);
      } else if (d == ch::right_paren) {
        if (closed || !open) return malformed();
        // The distance counts the names inside the parentheses. In "A (LO OP) B" open_slot is 0
        // and OP sits in slot 2, so 2 means one operand; in "(LO OP RO) B" open_slot is -1 and RO
        // sits in slot 2, so 3 means two.
        const int distance = static_cast<int>(s) - open_slot;
        if (distance == 2) {
          left_operand = slots[s - 1];
          name = slots[s];
        } else if (distance == 3) {
          left_operand = slots[s - 2];
          name = slots[s - 1];
          right_operand = slots[s];
        } else {
          return malformed();
        }
        closed = true;
      } else {
        return malformed();
      }
      ++p;
    }
    // Stops before the next pass would write past the end of slots.
    if (++s == header_slots) {
      assign = false;
      break;
    }
  }

  if (assign) {
    if (open && !closed) return malformed();
    if (closed) {
      right = slots[s];
    } else {
      // Without parentheses the number of the last slot tells the form. "A F B" ends at slot 2
      // with no arrow and has a left argument; "R←F B" also ends at 2, but slot 0 is the result.
      // Slot 3 is possible only as "R←A F B".
      switch (s) {
        case 0:
          name = slots[0];
          break;
        case 1:
          if (arrow) {
            name = slots[1];
          } else {
            name = slots[0];
            right = slots[1];
          }
          break;
        case 2:
          if (!arrow) left = slots[0];
          name = slots[1];
          right = slots[2];
          break;
        case 3:
          if (!arrow) return malformed();
          left = slots[1];
          name = slots[2];
          right = slots[3];
          break;
        default:
          return malformed();
      }
    }
  }
  mResultName = result;
  mLeftArgName = left;
  mRightArgName = right;
  mLeftOperandName = left_operand;
  mRightOperandName = right_operand;
  mFunctionName = name;

  while (blank_at(p)) ++p;
  if (!ends(p)) {
    // For "F;A;B" the reading stopped behind the first semicolon, so "A;B" becomes CR A CR B CR.
    // Blanks are dropped and a ⍝ ends the list.
    std::string locals(1, cr);
    for (; !ends(p); ++p) {
      const uint8_t c = in(line[p]);
      if (c == ch::semicolon) locals += cr;
      else if (!is_blank(c)) locals += line[p];
    }
    locals += cr;
    mLocalNames = std::move(locals);
  }
  return 0;
}

void edit_header::ParseLabels(const edit_lines& text) {
  mLabelNames.reset();
  std::string all, buffer;
  auto append = [&] {
    if (buffer.empty()) return;
    buffer += cr;
    all += buffer;
    buffer.clear();
  };
  const int count = text.count();
  for (int n = std::max(mHeaderLine, 0); n < count; ++n) {
    const std::string line = text.line(n);
    size_t p = 0;
    while (p < line.size() && is_white(line[p])) ++p;
    if (p >= line.size() || !is_letter(in(line[p]))) continue;
    const size_t start = p;
    while (p < line.size() && is_name_char(in(line[p]))) ++p;
    if (p >= line.size() || in(line[p]) != ch::colon) continue;
    const size_t length = p - start;
    // A full buffer is closed with a CR and moved to the list. The next one starts with its own
    // CR, so two CRs meet there, and each name still stands between CRs as the lookup needs.
    if (buffer.size() + 1 + length > label_buffer_limit) append();
    buffer += cr;
    buffer.append(line, start, length);
  }
  append();
  if (!all.empty()) mLabelNames = std::move(all);
}

// The first match wins, so a name that is both the result and a local is coloured as the result. A
// name over the length limit keeps the code passed in, even when it is a label.
int edit_header::ReClassifyFromHeader(std::string_view name, int code) const {
  if (name.size() > header_name_limit) return code;
  if (mResultName && name == *mResultName) return syntax_code::result;
  for (const auto* field : {&mLeftArgName, &mRightArgName, &mLeftOperandName, &mRightOperandName})
    if (*field && name == **field) return syntax_code::argument;
  if (mFunctionName && name == *mFunctionName) return mIsClassMember ? syntax_code::method : syntax_code::function;
  if (listed(mLocalNames, name)) return syntax_code::local_var;
  if (listed(mLabelNames, name)) return syntax_code::label;
  return code;
}

std::string edit_header::StatusCaption(int width, bool* red) const {
  *red = false;
  if (!mFunctionName) {
    *red = true;
    return "Fn?? (Header invalid)";
  }
  std::string caption = mLeftOperandName ? "Op: " : "Fn: ";
  if (mResultName) caption += *mResultName + static_cast<char>(fontout(ch::left_arrow));
  if (mLeftArgName) caption += *mLeftArgName + " ";
  if (mLeftOperandName) caption += "(" + *mLeftOperandName + " ";
  caption += *mFunctionName;
  if (mRightOperandName) caption += " " + *mRightOperandName + ")";
  else if (mLeftOperandName) caption += ")";
  if (mRightArgName) caption += " " + *mRightArgName;
  constexpr int widest = 500, ellipsis = 3;
  if (width < ellipsis || width >= widest) return "...";
  // With width 10 the 11 characters of "Fn: R←A F B" are cut to 7, "Fn: R←A", and the three dots
  // bring it back to 10.
  if (caption.size() > static_cast<size_t>(width)) {
    caption.resize(width - ellipsis);
    caption += "...";
  }
  return caption;
}

}  // namespace kova
