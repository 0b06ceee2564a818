// The system-command dispatcher and the handlers of the state-indicator and
// settings commands.
#include "session/system_commands.h"

#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "commands/cmd_helpers.h"
#include "commands/libraries.h"
#include "commands/workspace_commands.h"
#include "session/copy_command.h"
#include "core/task_services.h"
#include "core/clear.h"
#include "eval/eval_hooks.h"
#include "eval/shared_releases.h"
#include "core/host_links.h"
#include "core/defined_function.h"
#include "core/error_table.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/supervisor.h"
#include "core/symbol_table.h"
#include "core/system_variable_store.h"
#include "core/task_io.h"
#include "core/values.h"
#include "eval/error_handler.h"
#include "eval/execute.h"
#include "functions/function_header.h"
#include "session/name_listings.h"
#include "session/name_commands.h"
#include "objects/external_objects.h"
#include "session/immediate.h"
#include "sysfn/time_format.h"
#include "eval/state_indicator.h"
#include "eval/system_variables.h"
#include "session/transfer_commands.h"
#include "format/boxed_display.h"
#include "format/line_listing.h"
#include "format/number_format.h"
#include "format/session_output.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "sysfn/system_names.h"

namespace kova {

namespace {

constexpr uint32_t all_levels = 0x7FFFFFFF;
constexpr uint32_t host_guard = 0xABADBABE;
constexpr uint32_t host_guard_at = 56;      // the scratch name
constexpr uint32_t host_wait_ms = 5000;
constexpr int edit_success = 120;
constexpr uint32_t tab_columns = 160;
constexpr uint32_t symbols_max = 32022;
constexpr uint32_t room_for_display = 100;
constexpr uint32_t picture_type = 0x0008000B;  // a character matrix
constexpr uint16_t caller_suspended = st::immediate;  // saved in a frame: the caller was suspended

void begin_report(ws* w) {
  w->state |= st::writing_error;
  crlm(w);
}
void end_report(ws* w) {
  cdisp(ch::carriage_return, w);
  w->state &= static_cast<uint16_t>(~st::writing_error);
}
void report(const uint8_t* counted, ws* w) {
  begin_report(w);
  erprt(counted, w);
  end_report(w);
}

// A number and a blank as one unit (folded before it at ⎕PW).
void write_number(int32_t n, ws* w) {
  fmtint(n, w);
  w->out_line[w->out_col++] = ch::blank;
  ldism(nullptr, nullptr, w);
}

// "IS n" or "WAS n" and the line end.
void value_report(const uint8_t* keyword, int32_t n, ws* w) {
  erprt(keyword, w);
  write_number(n, w);
  cdisp(ch::carriage_return, w);
}

bool open_definition(ws* w) {
  if (w->state & st::defining) {
    report(msg::notodt, w);
    return true;
  }
  if (w->class_prompt != 0) {
    report(msg::notodt_class, w);
    return true;
  }
  return false;
}

// --- Settings ---------------------------------------------------------------------

int setting(uint16_t variable, const command_line& cl, int32_t low, int32_t high, ws* w) {
  const int32_t old = static_cast<int16_t>(sysvar_number(w, variable));
  if (cl.code == cmnds[cl.row].no_arg) {
    value_report(msg::istx, old, w);
    return 0;
  }
  const int64_t n = cl.number;
  if (n < low || n > high) return c_incorrect(w), 12;
  set_sysvar_number(w, variable, static_cast<uint16_t>(n));
  if (variable == sysv::qpw) sup_qpw(static_cast<uint16_t>(n), w);
  value_report(msg::wastx, old, w);
  return 0;
}

int csymb_no_args(ws* w) {
  uint32_t slots, end;
  const uint32_t used = csymct(slots, end, w);
  erprt(msg::istx, w);
  fmtint(static_cast<int32_t>(slots), w);
  ldism(nullptr, nullptr, w);
  erprt(msg::usedtx, w);
  write_number(static_cast<int32_t>(used), w);
  cdisp(ch::carriage_return, w);
  return 0;
}

int csymb_args(uint32_t n, ws* w) {
  uint32_t slots, end;
  if (n < 1 || n > symbols_max || (w->state & st::quad_input) || csymct(slots, end, w) != 0)
    return c_incorrect(w), 12;
  force_gcol(w);
  const uint32_t old = w->sym_count;
  const uint32_t groups = (n - 1) / 27 + 1;
  const uint32_t size = 27 * groups;
  int result = 0;
  // The heap moves with the end of the table; it must hold nothing then.
  if (w->heap_top != heap_first(w) ||
      (size > old && uint64_t{16} * size + 1322 >= w->sp)) {
    c_incorrect(w);
    result = 12;
  } else if (size != old) {
    if (size > old) std::memset(w->at(wsl::user_symtab + 16 * old), 0, 16 * (size - old));
    w->sym_count = static_cast<uint16_t>(size);
    w->sym_hash_step = static_cast<uint16_t>(groups);
    w->heap_top = heap_first(w);
    wr32(w->at(w->heap_top - 4), 0);
  }
  if (result == 0) value_report(msg::wastx, static_cast<int32_t>(old), w);
  set_uncollected_garbage_limit(w);
  setup_wstmp_rhos(w);
  return result;
}

// --- Tab stops -------------------------------------------------------------------------

void ctabpt(const uint8_t* keyword, ws* w) {
  const uint8_t* table = sup_tabs(w);
  erprt(keyword, w);
  if (table[0] == 0) {
    erprt(msg::notstt, w);
  } else {
    for (uint32_t c = 0; c < tab_columns; ++c)
      if ((rd32(table + 4 + 4 * (c / 32)) >> (c % 32)) & 1) write_number(static_cast<int32_t>(c + 1), w);
  }
  cdisp(ch::carriage_return, w);
}

int ctab_args(const command_line& cl, ws* w) {
  sup_attn(0, w);
  ctabpt(msg::weretx, w);
  sup_attn(static_cast<int16_t>(w->attn_mode), w);
  uint8_t* table = sup_tabs(w);
  if (!cl.several) {
    const uint32_t n = cl.number;
    if (n >= 1 && n <= tab_columns)
      for (uint32_t c = n; c <= tab_columns; c += n) xqhtts(c, table);
    return 0;
  }
  // Several numbers: each is a stop; those past the last column are passed over.
  uint32_t value = 0;
  bool digits = false;
  for (uint32_t i = 0; i <= cl.text_length; ++i) {
    const uint8_t c = i < cl.text_length ? cl.text[i] : ch::blank;
    if (ch::is_digit(c)) {
      value = value * 10 + (c - ch::digit_0);
      if (value > 0xFFFFFF) value = 0xFFFFFF;
      digits = true;
    } else {
      if (digits && value <= tab_columns) xqhtts(value, table);
      value = 0;
      digits = false;
    }
  }
  return 0;
}

// --- )EDIT, )HOST, )TIME -------------------------------------------------------------------

int cedit(const uint8_t* name, uint32_t length, int kind, ws* w) {
  if (kind > 2) return c_incorrect(w), 12;
  const int r = sup_fse(name, length, kind, w);
  if (r == 0 || r == edit_success) return 0;
  if (w->trap_word == 0) {
    begin_report(w);
    erprt(msg::edit_error_msg, w);
    if (const uint8_t* text = error_message(r)) erprt(text, w);
    end_report(w);
  }
  return 12;
}

int chost_any_args(const uint8_t* text, uint32_t length, ws* w) {
  force_gcol(w);
  while (length > 0 && (*text == ch::blank || *text == ch::tab)) ++text, --length;
  wr32(w->at(host_guard_at), host_guard);
  // The command is copied into the free space above the heap top.
  uint8_t* buffer = w->at(w->heap_top);
  const int32_t size = static_cast<int32_t>(w->sp - w->heap_top);
  const int r = sup_host(text, length, buffer, size, w);
  if (rd32(w->at(host_guard_at)) != host_guard) {
    report(msg::wsdead, w);
    sup_dl(host_wait_ms, w);
    sup_off(0, w);
  }
  return r == 0 ? 0 : 12;
}

// )DISPLAY NAME: the boxed picture of a variable.
int cdisplay_args(const command_line& cl, ws* w) {
  force_gcol(w);
  std::memcpy(w->at(sym::scratch_name), cl.name, cl.name_length);
  uint32_t entry = 0, offset = 0;
  const bool found = symfnd(entry, offset, cl.name_length, w) == 0;
  const uint8_t kind = found ? static_cast<uint8_t>(sym_kind(w, wsl::symtab + offset) & 0x7f) : sym::no_value;
  int32_t code = 0;
  if (!found || kind == sym::no_value) code = err::value;
  else if (kind != sym::variable) code = err::domain;
  else if (w->sp - w->heap_top < room_for_display) code = err::ws_full;
  if (code != 0) return display_error(code, w), 12;
  int error = 0;
  uint8_t* picture = apl_display(w->at(sym_value(w, wsl::symtab + offset)), &error, w);
  if (!picture) return display_error(error, w), 12;
  const uint32_t type = rd32(picture + 8), rows = rd32(picture + 12), columns = rd32(picture + 16);
  if (type != picture_type) {
    std::free(picture);
    return c_incorrect(w), 12;
  }
  const uint8_t* p = picture + 20;
  for (uint32_t r = 0; r < rows && columns != 0; ++r) {
    for (uint32_t c = 0; c < columns; ++c) cdisp(*p++, w);
    cdisp(ch::carriage_return, w);
  }
  std::free(picture);
  return 0;
}

// )LIB [n] [X | NAME]: library n (0 when none), only the names beginning
// with X, or the folder NAME.
int clib_args(const command_line& cl, ws* w) {
  const uint32_t n = cl.ws_name[0];
  const uint32_t library = static_cast<uint32_t>(cl.library);
  if (n == 0) return sup_lib(library, 0, std::string(), w);
  if (n == 1) return sup_lib(library, cl.ws_name[1], std::string(), w);
  std::string folder;
  for (uint32_t i = 1; i <= n; ++i) folder += static_cast<char>(fontout(cl.ws_name[i]));
  return sup_lib(library, 0, folder, w);
}

int ctime_no_args(ws* w) {
  uint32_t date = 0;
  w->save_time = sup_tds(&date);
  w->save_date = date;
  fmttd(w);
  cdisp(ch::carriage_return, w);
  return 0;
}

// --- The state indicator ---------------------------------------------------------------

// The state-indicator display built as text.
struct si_writer {
  std::vector<uint8_t>& out;
  uint32_t column = 0;
  uint32_t width;
  ws* w;

  bool direct = false;  // straight to the session (the statements of )SIS are written there)

  void put(const uint8_t* p, uint32_t n) {
    if (column != 0 && column + n > width) line_end();
    if (direct) {
      for (uint32_t i = 0; i < n; ++i) cdisp(p[i], w);
    } else {
      out.insert(out.end(), p, p + n);
    }
    column += n;
  }
  void line_end() {
    if (direct) cdisp(ch::carriage_return, w);
    else out.push_back(ch::carriage_return);
    column = 0;
  }
  // A token line with its caret line under the token at `token_pos`.
  void statement(uint32_t line, uint32_t token_pos) {
    if (line == 0) return;
    const uint32_t saved = w->tok_index;
    w->tok_index = token_pos;
    w->caret_col = w->out_indent;
    ldis(line, w);
    w->tok_index = saved;
    column = 0;
    if (w->caret_col != 0) {
      for (uint32_t i = 0; i < w->caret_col; ++i) cdisp(ch::blank, w);
      cdisp(ch::up_caret, w);
      cdisp(ch::carriage_return, w);
    }
  }
  // The session line that started a chain: "*", seven blanks, the line.
  void session_statement(uint32_t line, uint32_t token_pos) {
    static constexpr uint8_t mark[8] = {ch::star, 32, 32, 32, 32, 32, 32, 32};
    put(mark, 8);
    statement(line, token_pos);
  }
  // Line n of the definition of `fn`, 0 when there is none.
  uint32_t definition_line(uint16_t fn, int32_t n) {
    if (n <= 0) return 0;
    uint32_t line = dfn_header_of(w, sym::entry_of_token(fn));
    for (int32_t i = 0; i < n && line != 0; ++i) line = dfn_next(w, line);
    return line;
  }
  // A name's characters.
  void name_of(uint16_t token, std::vector<uint8_t>& field) {
    uint8_t* end;
    fmtnam(token, end, w);
    field.insert(field.end(), w->out_line, end);
  }
  // Blank padding to the next multiple of 8 greater than the length.
  static void pad(std::vector<uint8_t>& field) { field.resize((field.size() / 8 + 1) * 8, ch::blank); }

  // One entry; the mode with the suspension mark left out.
  uint8_t entry(uint16_t fn, int32_t line, uint16_t flags, uint8_t mode) {
    if (flags & st::quad_input) return mode | 2;
    std::vector<uint8_t> field;
    name_of(fn, field);
    field.push_back(ch::left_bracket);
    if (line < 0) field.push_back(ch::high_minus);
    const uint32_t magnitude = line < 0 ? 0u - static_cast<uint32_t>(line) : static_cast<uint32_t>(line);
    fmtint(static_cast<int32_t>(magnitude), w);
    field.insert(field.end(), w->out_line, w->out_line + w->out_col);
    field.push_back(ch::right_bracket);
    field.push_back(ch::blank);
    if (!(mode & 2)) {
      field.push_back(ch::star);
      field.push_back(ch::blank);
    }
    pad(field);
    put(field.data(), static_cast<uint32_t>(field.size()));
    return mode | 2;
  }
  // The active local names of the frame at `base`.
  void locals(uint32_t base, uint32_t records) {
    for (uint32_t i = 1; i <= records; ++i) {
      const uint8_t* r = w->at(base - lcl::size * i);
      if (r[lcl::state] != lcl::active) continue;
      std::vector<uint8_t> field;
      name_of(rd16(r + lcl::token), field);
      if (field.empty()) continue;
      pad(field);
      put(field.data(), static_cast<uint32_t>(field.size()));
    }
  }
};

}  // namespace

bool state_indicator_text(int32_t count, uint8_t mode, std::vector<uint8_t>& out, ws* w) {
  if (count < 0) return false;
  if (count == 0 || w->cur_fn_index == 0) return true;
  si_writer sw{out, 0, get_qpw(w), w};
  const bool statements = mode & 4;
  sw.direct = statements;
  uint16_t last_flags = w->state;
  mode = sw.entry(w->cur_fn_index, w->line_no, w->state, mode);
  // The statement of the entry just written: its line and token position.
  uint32_t line = 0, token_pos = 0;
  if (statements && w->line_no > 0 && !(w->state & st::quad_input)) {
    line = sw.definition_line(w->cur_fn_index, w->line_no);
    token_pos = w->err_token_pos != 0 ? w->err_token_pos : w->tok_index;
  }
  int32_t written = 0;
  bool stopped = false;
  si_walk(w, [&](const si_level& l) {
    if (mode & 1) sw.locals(l.base, level_records(w, l));
    if (!(last_flags & st::quad_input)) sw.line_end();
    if (statements) sw.statement(line, token_pos);
    line = 0;
    if (++written >= count) return stopped = true, false;
    const uint16_t caller = rd16(w->at(l.base + sif::cur_fn_index));
    const uint32_t frame_line = rd32(w->at(l.base + sif::cur_line));
    const uint32_t frame_pos = rd16(w->at(l.base + sif::tok_index));
    if (caller == 0) {
      if (statements) sw.session_statement(frame_line, frame_pos);
      return stopped = true, false;
    }
    const uint16_t flags = rd16(w->at(l.base + sif::state));
    const int32_t caller_line = rdi32(w->at(l.base + sif::line_no));
    bool suspended = false;
    if (flags & caller_suspended) {
      mode &= static_cast<uint8_t>(~2);
      if (statements) {
        // The line typed at that suspension, then the suspended entry without its mark.
        sw.session_statement(frame_line, frame_pos);
        if (++written >= count) return stopped = true, false;
        mode |= 2;
        suspended = true;
      }
    }
    last_flags = flags;
    mode = sw.entry(caller, caller_line, flags, mode);
    if (statements) {
      line = suspended ? sw.definition_line(caller, caller_line) : frame_line;
      // A suspended function's caret stays where it stopped.
      const uint32_t stop_pos = rd16(w->at(l.base + sif::err_token_pos));
      token_pos = suspended && stop_pos != 0 ? stop_pos : frame_pos;
    }
    return true;
  });
  if (!stopped && sw.column != 0) sw.line_end();
  return true;
}

int csie(int32_t count, uint8_t mode, ws* w) {
  std::vector<uint8_t> text;
  if (!state_indicator_text(count, mode, text, w)) return c_incorrect(w), 12;
  for (uint8_t c : text) cdisp(c, w);
  return 0;
}

void sfsi(ws* w) {
  std::vector<uint8_t> text;
  state_indicator_text(static_cast<int32_t>(all_levels), 0, text, w);
  if (!text.empty() && text.back() == ch::carriage_return) text.pop_back();
  uint8_t* p = oprslt(static_cast<int32_t>(text.size()), 4, ty::character, 0, w);
  wr32(p, static_cast<uint32_t>(text.size()));
  if (!text.empty()) std::memcpy(p + 4, text.data(), text.size());
}

void install_quad_si_hook() { sf_quad_si = sfsi; }

void display_error(int32_t code, ws* w) {
  begin_report(w);
  if (const uint8_t* text = error_message(code)) erprt(text, w);
  end_report(w);
}

int c_incorrect(ws* w) {
  display_error(err::incorrect_command, w);
  w->eval_flags &= static_cast<uint8_t>(~evb::transfer);
  return 0;
}

int unbuilt_command(const command_line&, ws* w) {
  c_incorrect(w);
  return 0;
}

// )CLEAR: the state indicator and any captured output go; size 0 keeps the
// present size, any other rebuilds the workspace with memory of that size.
[[noreturn]] void cclear_args(uint32_t size, ws* w) {
  siclr(w);
  release_shared_variables(w);
  kill_syscmd_output(w);
  if (size == 0) sup_clear(w);
  resize_ws(size, w);
}

// The lines of a workspace command's answer (UTF-8, each ended by "\n").
void write_outcome(const std::string& text, ws* w) {
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    for (uint8_t ch : utf8_to_internal(std::string_view(text).substr(from, end - from)).text) cdisp(ch, w);
    cdisp(ch::carriage_return, w);
    from = end + 1;
  }
}

// )SAVE )LOAD )DROP )WSID )CONTINUE: the file work is done by the workspace commands,
// which answer the text; it is written here.
int workspace_command(const command_line& cl, ws* w) {
  wscmd::command c;
  c.name = internal_to_utf8(std::span<const uint8_t>(cl.ws_name + 1, cl.ws_name[0]));
  c.library = cl.library;
  std::memcpy(c.key, cl.lock, sizeof c.key);
  c.flags = cl.flags;
  wscmd::outcome o;
  switch (cl.code) {
    case hc::save_no: o = wscmd::save(nullptr, w, c.flags); break;
    case hc::save_arg: o = wscmd::save(&c, w); break;
    case hc::drop_arg: o = wscmd::drop(c, w); break;
    case hc::wsid_no: o = wscmd::wsid(nullptr, w); break;
    case hc::wsid_arg: o = wscmd::wsid(&c, w); break;
    case hc::cont_no:
      kill_syscmd_output(w);
      o = wscmd::continue_session(w);
      break;
    case hc::load_arg: {
      // The shares of the workspace given up end once another has replaced
      // it (one that stays, the load refused, keeps them); those the image
      // brings belong to the session that saved it.
      const std::vector<share_ref> shares = workspace_shares(w);
      o = wscmd::load(c, w);
      if (o.loaded) {
        retract_shares(shares, w);
        lbsh(w);
      }
      break;
    }
    default: return unbuilt_command(cl, w);
  }
  if (o.loaded && o.clear_si) siclr(w);
  write_outcome(o.text, w);
  if (o.end_session) {
    // Saved or not, the session ends.
    siclr(w);
    release_shared_variables(w);
    sup_off(0, w);
  }
  if (o.loaded) {
    context_of(w).channel->workspace_replaced();
    kill_external_objects(w);  // their libraries belong to the session that saved them
    // The loaded workspace goes on. Saved by a command run from an executed
    // expression: that expression ends, and the function that ran it goes on
    // with its next line. Otherwise an open definition or an )XLOAD of a
    // workspace that takes no attention waits for input, and any other runs
    // its latent expression.
    if (w->state & st::executing) {
      xeqload(w);
      inten_with_line(msg::clnext + 1, msg::clnext[0], w);
    }
    if ((w->state & st::defining) || ((cl.flags & wscmd::xload) && w->attn_mode != 0)) inten_runtime(w);
    static const std::vector<uint8_t> latent = utf8_to_internal("⍎⎕LX").text;
    inten_with_line(latent.data(), static_cast<uint32_t>(latent.size()), w);
  }
  return o.result;
}

// )FNS )VARS )OPS )GRPS )CLASSES )NMS, with or without a range.
uint8_t digit_code(int d) { return static_cast<uint8_t>(ich::digit_0 + d); }
int name_listing(uint8_t cls, const command_line& cl, bool no_arg, ws* w) {
  name_range range;
  if (!no_arg && get_first_last(range, cl.text, cl.text_length, w) != 0) return 12;
  name_list_common(cls, range, w);
  return 0;
}

int dispatch_command(const uint8_t* text, uint32_t length, ws* w) {
  command_line cl;
  int r = scan_command_word(text, length, cl);
  if (r == 8) {
    sup_promt(w);
    sixsp(w);
    return 8;
  }
  if (r != 0) return c_incorrect(w), 12;
  if ((cl.flags & cmdf::not_in_definition) && open_definition(w)) return 0;
  if (scan_command_argument(cl) != 0) return c_incorrect(w), 12;
  const bool no_arg = cl.code == cmnds[cl.row].no_arg;
  switch (cl.code) {
    case hc::incorrect: return c_incorrect(w);
    case hc::host_any: r = chost_any_args(cl.text, cl.text_length, w); break;
    case hc::clear_no: cclear_args(0, w);
    case hc::clear_arg: cclear_args(cl.number, w);
    case hc::orig_no: case hc::orig_arg: r = setting(sysv::qio, cl, 0, 1, w); break;
    case hc::digi_no: case hc::digi_arg: r = setting(sysv::qpp, cl, 1, 15, w); break;
    case hc::widt_no: case hc::widt_arg: r = setting(sysv::qpw, cl, 40, 390, w); break;
    case hc::cs_no: case hc::cs_arg: r = setting(sysv::qcs, cl, 0, 7, w); break;
    case hc::symb_no: r = csymb_no_args(w); break;
    case hc::symb_arg: r = csymb_args(cl.number, w); break;
    case hc::tab_no: ctabpt(msg::aretx, w); r = 0; break;
    case hc::tab_arg: r = ctab_args(cl, w); break;
    case hc::si_no: case hc::si_arg: r = csie(no_arg ? all_levels : cl.number, 0, w); break;
    case hc::siv_no: case hc::siv_arg: r = csie(no_arg ? all_levels : cl.number, 1, w); break;
    case hc::sis_no: case hc::sis_arg: r = csie(no_arg ? all_levels : cl.number, 6, w); break;
    case hc::sicl_no:
      kill_syscmd_output(w);
      siclr(w);
      r = 0;
      break;
    case hc::sicl_arg:
      kill_syscmd_output(w);
      siclr_n(static_cast<int32_t>(cl.number), w);
      r = 0;
      break;
    case hc::off_no:
      siclr(w);
      release_shared_variables(w);
      kill_syscmd_output(w);
      sup_off(0, w);
    case hc::edit_no: r = cedit(nullptr, 0, 0, w); break;
    case hc::edit_arg: r = cedit(cl.object_name + 1, cl.object_name[0], cl.edit_kind, w); break;
    case hc::time_no: r = ctime_no_args(w); break;
    case hc::display_arg: r = cdisplay_args(cl, w); break;
    case hc::erase_list: r = cerase_list(cl, w); break;
    case hc::group_list: r = cgroup_list(cl, w); break;
    case hc::grp_arg: r = cgrp_args(cl, w); break;
    case hc::reparent_list: r = creparent_list(cl, w); break;
    case hc::lib_no: r = sup_lib(0, 0, std::string(), w); break;
    case hc::lib_arg: r = clib_args(cl, w); break;
    case hc::fns_no: case hc::fns_list: r = name_listing(digit_code(3), cl, no_arg, w); break;
    case hc::vars_no: case hc::vars_list: r = name_listing(digit_code(2), cl, no_arg, w); break;
    case hc::ops_no: case hc::ops_list: r = name_listing(digit_code(4), cl, no_arg, w); break;
    case hc::grps_no: case hc::grps_list: r = name_listing(digit_code(5), cl, no_arg, w); break;
    case hc::class_no: case hc::class_list: r = name_listing(digit_code(9), cl, no_arg, w); break;
    case hc::nms_no: case hc::nms_list: r = name_listing(0, cl, no_arg, w); break;
    case hc::save_no: case hc::save_arg: case hc::load_arg: case hc::drop_arg: case hc::wsid_no: case hc::wsid_arg:
    case hc::cont_no:
      r = workspace_command(cl, w);
      break;
    case hc::out_arg: case hc::out_list: r = out_common(cl, w); break;
    case hc::in_arg: case hc::in_list: r = in_common(cl, w); break;
    case hc::copy_list: r = ccopc(cl, copy_mode::copy_list, w); break;
    case hc::pcopy_list: r = ccopc(cl, copy_mode::protected_list, w); break;
    case hc::copy_arg: r = ccopc(cl, copy_mode::copy_all, w); break;
    case hc::pcopy_arg: r = ccopc(cl, copy_mode::protected_all, w); break;
    default: r = unbuilt_command(cl, w); break;
  }
  if (r != 0) w->eval_flags &= static_cast<uint8_t>(~evb::transfer);
  return no_arg ? 0 : r;
}

}  // namespace kova
