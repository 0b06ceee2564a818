// The immediate-execution loop and attention.
#include "session/immediate.h"

#include <cstring>
#include <vector>

#include "objects/class_definition.h"
#include "functions/definition_mode.h"
#include "eval/error_handler.h"
#include "functions/function_header.h"
#include "session/system_commands.h"
#include "core/task_services.h"
#include "core/clear.h"
#include "core/errors.h"
#include "eval/evaluator.h"
#include "core/supervisor.h"
#include "eval/tokeniser.h"
#include "files/cf_recovery.h"
#include "format/session_output.h"
#include "host/charset_codes.h"
#include "core/task_io.h"

namespace kova {

namespace {

constexpr int lex_execute = 4;
constexpr int lex_no_prompt = 8;
constexpr int lex_line_error = 12;

// Counts the loops running on one block, so that a re-entry from inside a
// running loop restarts that loop instead of nesting a new one.
struct loop_guard {
  explicit loop_guard(ws_context& c) : ctx(c) { ++ctx.loop_depth; }
  ~loop_guard() { --ctx.loop_depth; }
  ws_context& ctx;
};

// The pending line, if any, moved into `line`; pending_len becomes 0.
bool take_pending(std::vector<uint8_t>& line, ws* w) {
  if (w->pending_len == 0) return false;
  ws_context& ctx = context_of(w);
  const size_t n = std::min<size_t>(w->pending_len, ctx.pending_text.size());
  line.assign(ctx.pending_text.begin(), ctx.pending_text.begin() + static_cast<std::ptrdiff_t>(n));
  w->pending_len = 0;
  ctx.pending_text.clear();
  return true;
}

}  // namespace


namespace {

void prompt(ws* w) {
  if (w->class_prompt) print_class_definition_prompt(w);
  sup_promt(w);
  if (w->state & st::defining) {
    dfnfmt(w);
    cdisp(ch::blank, w);
  } else {
    sixsp(w);
  }
}

[[noreturn]] void run_loop(ws* w) {
  loop_guard guard(context_of(w));
  int last = 0;
  int resume = -1;  // a mode to re-enter the evaluator with, after a resume outside it
  std::vector<uint8_t> held;  // a pending line, kept while it is tokenised
  for (;;) {
    try {
      if (resume >= 0) {
        const int m = resume;
        resume = -1;
        run_line(m, w);
        last = lex_execute;
        continue;
      }
      const uint8_t* text = nullptr;
      int32_t length = 0;
      if (take_pending(held, w)) {
        text = held.data();
        length = static_cast<int32_t>(held.size());
      } else {
        if (last != lex_no_prompt) prompt(w);
        w->input_kind = 0;
        if (sup_lnin(&text, &length, w) == 0) {
          cdisp(ch::carriage_return, w);
          last = 0;
          continue;
        }
        // ⎕FHOLD holds last until the next line the session reads.
        if (!(w->state & (st::reading_quote_quad | st::quad_input))) comp_release_all(w);
      }
      // The line recovery point, around tokenising.
      for (;;) {
        w->out_indent = 0;
        try {
          last = lexcal(text, static_cast<uint32_t>(length), w);
          break;
        } catch (const line_recovery&) {
          last = lex_line_error;
          if (!take_pending(held, w)) break;
          text = held.data();
          length = static_cast<int32_t>(held.size());
        }
      }
      if (last != lex_execute) continue;
      run_line(mode::new_line, w);
      last = lex_execute;
    } catch (const resume_signal& r) {
      // A resume outside the evaluator (an interrupt taken while prompting).
      resume = r.mode;
    } catch (const apl_error& e) {
      resume = handle_error(e, w);
    } catch (const line_recovery&) {
      last = lex_line_error;
    } catch (const loop_restart&) {
      last = 0;
      resume = -1;
    } catch (const system_error&) {
      // The workspace has been dumped and cleared; the session goes on.
      clear_and_announce(w);
      w->pending_len = 0;
      cdisp(ch::carriage_return, w);
      last = 0;
      resume = -1;
    }
  }
}


}  // namespace

void intent(ws* w) {
  if (context_of(w).loop_depth > 0) throw loop_restart{};
  run_loop(w);
}

void intptr(ws* w) {
  w->pending_len = 0;
  cdisp(ch::carriage_return, w);
  intent(w);
}

void inten_runtime(ws* w) {
  w->pending_len = 0;
  context_of(w).pending_text.clear();
  intent(w);
}

void inten_with_line(const uint8_t* text, uint32_t length, ws* w) {
  ws_context& ctx = context_of(w);
  ctx.pending_text.assign(reinterpret_cast<const char*>(text), length);
  w->pending_len = length;
  w->pending_text = 0;  // the text itself is kept outside the image
  intent(w);
}

int session_lines::syscmd(const uint8_t* text, uint32_t length, ws* w) { return kova::syscmd(text, length, w); }
void session_lines::dfnent(ws* w) { kova::dfnent(w); }
void session_lines::dfnhfx(ws* w) { kova::dfnhfx(w); }
int session_lines::lbrksv(lex_cursor& lc, ws* w) { return kova::lbrksv(lc, w); }
int session_lines::consider_class_defn_line(ws* w) { return kova::consider_class_defn_line(w); }

// --- The system-command hook ---------------------------------------------------------

int syscmd(const uint8_t* text, uint32_t length, ws* w) {
  // A command run through ⍎ or ⎕EA gives its output as its result.
  if (w->state & st::executing) record_syscmd_output(w);
  return dispatch_command(text, length, w);
}

}  // namespace kova
