// Defined functions for tests and benchmarks, made without the definition
// editor: the header and each line are tokenised as session lines, the
// header is marked and counted, the lines are chained to it and numbered,
// and the function's name gets the header as its value.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/attention.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/symbol_table.h"
#include "core/workspace.h"
#include "eval/error_handler.h"
#include "eval/eval_hooks.h"
#include "eval/evaluator.h"
#include "eval/function_call.h"
#include "eval/tokeniser.h"
#include "host/charset.h"

namespace kova::test {

// The block of a test that runs the evaluator without starting a session: the evaluator's
// hooks are filled first, as an interpreter's start fills them, so that the block is made
// with the object hooks of the classes.
struct started_context : ws_context {
  explicit started_context(uint32_t size) : ws_context((install_eval_hooks(), size)) {}
};

struct function_spec {
  function_spec(std::string h, int a, bool r, int l, std::vector<std::string> body,
                std::vector<std::string> lab = {}, bool lock = false)
      : header(std::move(h)), args(a), result(r), locals(l), lines(std::move(body)), labels(std::move(lab)),
        locked(lock) {}
  std::string header;               // as typed after ∇, e.g. "R←A PLUS B;X"
  int args;                         // 0, 1 or 2
  bool result;
  int locals;
  std::vector<std::string> lines;   // the body
  std::vector<std::string> labels;  // a label name per line ("" for none)
  bool locked;
};

// Tokenises a line as the session does; the token line, or 0.
inline uint32_t tokenise(const std::string& utf8, ws* w) {
  const auto text = utf8_to_internal(utf8).text;
  try {
    if (lexcal(text.data(), static_cast<uint32_t>(text.size()), w) != 4) return 0;
  } catch (const line_recovery&) {
    return 0;
  }
  const uint32_t line = w->next_line;
  w->next_line = 0;
  return line;
}

// The symbol token of the name (entered when new).
inline uint16_t name_token(const std::string& name, ws* w) {
  const auto text = utf8_to_internal(name).text;
  std::memcpy(w->at(sym::scratch_name), text.data(), text.size());
  uint32_t entry = 0, offset = 0;
  if (symfnd(entry, offset, static_cast<uint32_t>(text.size()), w) != 0)
    offset = syment(entry, static_cast<uint32_t>(text.size()), w);
  return static_cast<uint16_t>(offset / 8);
}

// Defines the function `name`; returns false when a line does not tokenise.
inline bool define_function(const std::string& name, const function_spec& f, ws* w) {
  const uint32_t header = tokenise(f.header, w);
  if (header == 0) return false;
  const uint16_t token = name_token(name, w);
  const uint32_t e = sym::entry_of_token(token);
  uint8_t* h = w->at(header);
  h[1] = static_cast<uint8_t>(h[1] | fnh::header_bit | (f.locked ? fnh::locked_bit : 0));
  wr16(h + fnh::depth, 0xFFFF);
  wr16(h + fnh::args, static_cast<uint16_t>(f.args | (f.result ? fnh::has_result : 0)));
  wr16(h + fnh::locals, static_cast<uint16_t>(f.locals));
  wr32(w->at(e + sym::f_value), header);
  *w->at(e + sym::f_kind) = static_cast<uint8_t>(f.args);
  wr16(w->at(e + sym::f_uses), static_cast<uint16_t>(sym_uses(w, e) + 1));  // the value's use
  set_owner(w, header, e, owner::symbol);
  for (size_t i = 0; i < f.lines.size(); ++i) {
    const uint32_t line = tokenise(f.lines[i], w);
    if (line == 0) return false;
    uint32_t tail = sym_value(w, e);
    while (rd32(w->at(tail + 8)) != 0) tail = rd32(w->at(tail + 8));
    wr32(w->at(tail + 8), line);
    set_owner(w, line, tail, owner::block);
    wr32(w->at(line + 12), static_cast<uint32_t>(i + 1) << 16);
    if (i < f.labels.size() && !f.labels[i].empty()) {
      const uint16_t label = name_token(f.labels[i], w);
      const uint32_t le = sym::entry_of_token(label);
      wr16(w->at(le + sym::f_uses), static_cast<uint16_t>(sym_uses(w, le) + 1));
      wr16(w->at(line + fnh::label), label);
    }
  }
  return true;
}

// Runs a session line under the recovery points the session loop keeps:
// an error is reported (and leaves the functions it stopped suspended).
inline void run_session_line(const std::string& utf8, ws* w) {
  const auto text = utf8_to_internal(utf8).text;
  try {
    if (lexcal(text.data(), static_cast<uint32_t>(text.size()), w) != 4) return;
  } catch (const line_recovery&) {
    return;
  }
  int m = mode::new_line;
  while (m != mode::leave) {
    try {
      syntax(m, w);
      return;
    } catch (const resume_signal& r) {
      m = r.mode;
    } catch (const apl_error& e) {
      try {
        m = report_error(e, w);
      } catch (const resume_signal& r) {
        m = r.mode;
      }
    }
  }
}

}  // namespace kova::test
