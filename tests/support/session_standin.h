// A test stand-in for the session output path, the line lister and the
// attention calls that the error reports use. Include it in exactly one
// source file of a test binary.
//
// Characters that reach the session are kept as they come and also laid out
// on a small screen: a carriage return starts a new line, a line feed goes
// to the next line at the same column (as the session does with it), and a
// line longer than ⎕PW folds with six blanks unless folding is off.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "session/immediate.h"
#include "core/supervisor.h"
#include "core/workspace.h"
#include "format/display_simple.h"
#include "format/line_listing.h"
#include "format/session_output.h"
#include "host/charset.h"

namespace kova::standin {

struct token_text {
  std::string text;  // UTF-8
  uint32_t number;   // the token's number in reading order
};

inline std::vector<uint8_t> sent;                           // raw characters sent to the session
inline std::map<uint32_t, std::vector<token_text>> listing;  // what `ldis` writes for a line
inline int attn_calls = 0;
inline int polls = 0;
inline uint16_t print_width = 80;

inline void reset() {
  sent.clear();
  listing.clear();
  attn_calls = 0;
  polls = 0;
  print_width = 80;
}

// The session's screen, as UTF-8 lines (an unfinished last line included).
inline std::vector<std::string> screen() {
  std::vector<std::vector<uint8_t>> rows(1);
  size_t col = 0;
  for (uint8_t c : sent) {
    if (c == 13) {
      rows.emplace_back();
      col = 0;
    } else if (c == 10) {
      rows.emplace_back(col, uint8_t{32});
    } else {
      auto& row = rows.back();
      if (row.size() < col) row.resize(col, 32);
      row.push_back(c);
      ++col;
    }
  }
  if (rows.back().empty()) rows.pop_back();
  std::vector<std::string> out;
  for (auto& r : rows) out.push_back(internal_to_utf8(r));
  return out;
}

inline std::vector<uint8_t> internal(const std::string& utf8) {
  auto c = utf8_to_internal(utf8);
  if (!c.ok) throw std::invalid_argument("text not in the character set: " + utf8);
  return c.text;
}

}  // namespace kova::standin

namespace kova {

void cdisp(uint8_t c, ws* w) {
  if (w->out_flags & 0x04) {
    uint8_t* p = w->at(w->scratch_ptr);
    *p = c;
    w->scratch_ptr += 1;
    w->out_indent = c == 13 ? 0 : static_cast<uint16_t>(w->out_indent + 1);
    if (c == 13) w->msg_lines += 1;
    if (uint64_t{w->scratch_ptr} + 100 >= w->sp) {
      w->out_indent = 0;
      w->out_flags |= 0x02;
      w->scratch_ptr -= 1;
    }
    return;
  }
  if (c == 1) return;
  if (c == 13) {
    w->msg_lines += 1;
    w->out_indent = 0;
    standin::sent.push_back(c);
    return;
  }
  if (!(w->out_flags & 0x20) && w->out_indent >= standin::print_width) {
    w->msg_lines += 1;
    standin::sent.push_back(13);
    w->out_indent = 0;
    for (int i = 0; i < 6; ++i) cdisp(32, w);
  }
  standin::sent.push_back(c);
  if (c >= 16) w->out_indent += 1;
}

void ldprt(const uint8_t* text, int count, ws* w) {
  for (int i = 0; i < count; ++i) cdisp(text[i], w);
}

const uint8_t* erprt(const uint8_t* text, ws* w) {
  ldprt(text + 1, text[0], w);
  return text + 1 + text[0];
}

void sixsp(ws* w) {
  for (int i = 0; i < 6; ++i) cdisp(32, w);
}

int exprn(uint32_t block, ws* w) {
  const uint32_t n = rd32(w->at(block + 12));
  ldprt(w->at(block + 16), static_cast<int>(n), w);
  return 0;
}

void ldis(uint32_t line, ws* w) {
  for (const auto& t : standin::listing[line]) {
    if (t.number == w->tok_index) {
      w->caret_col = w->out_indent;
      w->caret_line = static_cast<uint16_t>(w->msg_lines);
    }
    for (uint8_t c : standin::internal(t.text)) cdisp(c, w);
  }
  cdisp(13, w);
}

int sup_attn(int16_t, ws*) { return ++standin::attn_calls, 0; }
void atntrp(ws*) { ++standin::polls; }
[[noreturn]] void resume_apl(int mode, ws*) { throw mode; }

}  // namespace kova
