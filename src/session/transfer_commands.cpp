// )OUT and )IN.
#include "session/transfer_commands.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands/cmd_helpers.h"
#include "commands/sequential_files.h"
#include "commands/transfer_file.h"
#include "commands/workspace_commands.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/symbol_table.h"
#include "core/value_stack.h"
#include "eval/error_handler.h"
#include "functions/transfer_form.h"
#include "format/line_listing.h"
#include "format/number_format.h"
#include "format/session_output.h"
#include "host/charset.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

const uint8_t data_damaged[] = {12, 100, 97, 116, 97, 32, 100, 97, 109, 97, 103, 101, 100};  // DATA DAMAGED
const uint8_t ws_full[] = {7, 119, 115, 32, 102, 117, 108, 108};                            // WS FULL
const uint8_t symbol_table_full[] = {17, 115, 121, 109, 98, 111, 108, 32, 116, 97,
                                     98, 108, 101, 32, 102, 117, 108, 108};  // SYMBOL TABLE FULL
const uint8_t io_error[] = {10, 105, 111, 32, 101, 114, 114, 111, 114, 62, 32};  // IO ERROR: 

// One line of the session written as an error report.
void report_line(const std::vector<uint8_t>& text, ws* w) {
  w->state |= st::writing_error;
  crlm(w);
  for (uint8_t c : text) cdisp(c, w);
  cdisp(ch::carriage_return, w);
  w->state &= static_cast<uint16_t>(~st::writing_error);
}

// The first byte of a message is its length and the text follows, so the copy runs from byte 1 for
// message[0] bytes.
std::vector<uint8_t> counted(const uint8_t* message) { return std::vector<uint8_t>(message + 1, message + 1 + message[0]); }

void report(const uint8_t* message, ws* w) { report_line(counted(message), w); }

// The host's own text for the error number is converted to the internal character set and follows
// the fixed prefix on the same line.
void report_host_error(int error, ws* w) {
  std::vector<uint8_t> text = counted(io_error);
  const auto host = utf8_to_internal(std::strerror(error)).text;
  text.insert(text.end(), host.begin(), host.end());
  report_line(text, w);
}

// A message followed by names, each with a blank after it: written once the
// first name comes, its line ended by `finish`.
class name_report {
 public:
  name_report(const uint8_t* message, ws* w) : message_(message), w_(w) {}
  void add(const std::vector<uint8_t>& name) {
    // Empty text doubles as the sign that no name has come yet, so a report without names writes
    // nothing. Because `finish` clears the text, a second call is harmless.
    if (text_.empty()) text_ = counted(message_);
    text_.insert(text_.end(), name.begin(), name.end());
    text_.push_back(ch::blank);
  }
  void finish() {
    if (!text_.empty()) report_line(text_, w_);
    text_.clear();
  }

 private:
  const uint8_t* message_;
  ws* w_;
  std::vector<uint8_t> text_;
};

// The names of a list: blank-separated, up to 30 characters each.
std::vector<std::vector<uint8_t>> list_names(const uint8_t* text, uint32_t length) {
  std::vector<std::vector<uint8_t>> names;
  uint32_t i = 0;
  while (i < length) {
    while (i < length && (text[i] == ch::blank || text[i] == ch::tab)) ++i;
    const uint32_t start = i;
    while (i < length && text[i] != ch::blank && text[i] != ch::tab) ++i;
    // A longer name is cut to max_name characters; the scan has already passed its end, so the
    // cut-off tail does not turn up as another name.
    if (i > start) names.emplace_back(text + start, text + start + std::min<uint32_t>(i - start, tfile::max_name));
  }
  return names;
}

// Runs one ⎕TF step; an interpreter error inside it ends the command with
// the message of its code, the value stack and the error state as they
// were.
template <class F>
bool guarded(F&& f, ws* w) {
  // The stack grows downwards: entries that the step pushes lie below this saved position.
  const uint32_t sp = w->sp;
  const uint8_t major = w->et_major, minor = w->et_minor;
  try {
    f();
    return true;
  } catch (const apl_error& e) {
    // Unwinds what the step left on the stack. An entry with a negative tag and a nonzero value
    // refers to a block, which goes to mgarb before the entry is dropped.
    while (w->sp < sp) {
      const stack s = read_entry(w, w->sp);
      if (s.tag < 0 && s.value != 0) mgarb(s.value, w);
      w->sp += stack_entry_size;
    }
    w->et_major = major;
    w->et_minor = minor;
    // The throw may have left the step with this bit still set, so it is cleared here.
    w->eval_flags &= static_cast<uint8_t>(~evb::transfer);
    // Two codes have their own message; an error with another code is reported as damaged data.
    report(e.code == err::ws_full ? ws_full : e.code == err::symbol_table_full ? symbol_table_full : data_damaged, w);
    return false;
  }
}

bool transferable_kind(uint8_t kind) {
  // The localised bit is enough by itself, whatever the rest of the kind says.
  if (kind & sym::localised) return true;
  return kind <= sym::variable || (kind >= sym::monadic_op_monadic && kind <= sym::dyadic_op_dyadic) ||
         kind == sym::class_kind;
}

// Every name )OUT writes without a list: the system variables, then the
// user symbols in table order.
std::vector<std::vector<uint8_t>> all_names(ws* w) {
  std::vector<std::vector<uint8_t>> names;
  // The system names stand in one zero-terminated text with blanks between them; a last name with
  // no blank after it is added once the loop ends.
  const uint8_t* q = msg::out_quads;
  std::vector<uint8_t> name;
  for (; *q; ++q) {
    if (*q == ch::blank) {
      if (!name.empty()) names.push_back(name);
      name.clear();
    } else {
      name.push_back(*q);
    }
  }
  if (!name.empty()) names.push_back(name);
  uint32_t e = wsl::user_symtab;
  for (uint32_t i = 0; i < w->sym_count; ++i, e += sym::entry_size) {
    if (sym_length(w, e) == 0 || !transferable_kind(sym_kind(w, e))) continue;
    uint8_t* end;
    fmtnam(sym::token_of_entry(e), end, w);
    // fmtnam leaves the name in the shared number buffer and sets `end` behind it, so the name is
    // copied before the next call overwrites it.
    names.emplace_back(w->at(numbuf::text), end);
  }
  return names;
}

}  // namespace

// The name is counted: byte 0 holds its length. With the path flag off, a name such as abc becomes
// abc.atf, while a/abc holds a slash and is taken as a host path without the ending.
std::string transfer_file_path(const command_line& cl, ws* w) {
  std::string name = internal_to_utf8(std::span<const uint8_t>(cl.ws_name + 1, cl.ws_name[0]));
  const bool path = (cl.flags & cmdf::path) || name.find('/') != std::string::npos;
  if (!path) name += ".atf";
  return wscmd::workspace_path(cl.library, name, path ? wscmd::is_path : 0, w);
}

int out_common(const command_line& cl, ws* w) {
  gcol(w);
  const bool all = cl.code == hc::out_arg;
  const auto names = all ? all_names(w) : list_names(cl.text, cl.text_length);
  // The records go to the file as they are made, a piece at a time; a
  // failure before the end leaves the old file as it was.
  const std::string path = transfer_file_path(cl, w);
  file_replacement file(path.c_str());
  std::vector<uint8_t> records;
  // A multiple of the text columns, so that a cut between two pieces falls on a record boundary.
  // Only the call for the last piece tells append_transfer_records that the form ends there: a
  // form of piece + 10 characters takes two calls, the second with 10 characters and the end mark.
  constexpr size_t piece = tfile::text_columns * 8192;  // characters of a form cut at once
  constexpr size_t flush_at = size_t{1} << 20;
  name_report not_copied(msg::copncm, w);
  for (const auto& name : names) {
    tf_text form;
    const bool ok = guarded([&] { form = tf_object_text(name.data(), static_cast<uint32_t>(name.size()), 2, true, w); }, w);
    if (!ok) {
      // Names collected so far are written before returning. Leaving without file.finish() is what
      // keeps the old file in place.
      not_copied.finish();
      return 12;
    }
    // An empty form means the object could not be transferred. Its name is noted, the loop below
    // adds no records for it, and the command goes on and can still return 0.
    if (form.empty()) not_copied.add(name);
    for (size_t at = 0; at < form.size();) {
      const size_t n = std::min(piece, form.size() - at);
      append_transfer_records(records, form.data() + at, n, at + n == form.size());
      at += n;
      if (records.size() >= flush_at) {
        file.write(records.data(), records.size());
        records.clear();
      }
    }
    gcol(w);
  }
  not_copied.finish();
  file.write(records.data(), records.size());
  if (const int e = file.finish()) {
    report_host_error(e, w);
    return 12;
  }
  return 0;
}

int in_common(const command_line& cl, ws* w) {
  gcol(w);
  const std::string path = transfer_file_path(cl, w);
  if (!is_file(path.c_str())) {
    report(msg::wsnft, w);
    return 12;
  }
  // Cleared so that an old error number is not reported for this file; if opening fails without
  // setting one, EIO stands in.
  errno = 0;
  const file_view data(path.c_str());
  if (!data.data()) {
    report_host_error(errno ? errno : EIO, w);
    return 12;
  }
  // Null asks for every object, whereas an empty list would select none.
  const bool all = cl.code == hc::in_arg;
  const auto wanted = all ? std::vector<std::vector<uint8_t>>{} : list_names(cl.text, cl.text_length);
  return in_objects(data.data(), data.size(), all ? nullptr : &wanted, w);
}

namespace {

// The rest of one object's records as a transfer form's pieces.
struct record_source final : tf_source {
  // Holds the reading position within one object's records, so a later reader continues where the
  // previous one stopped.
  transfer_records records;
  record_source(const uint8_t* data, size_t begin, size_t end) : records(data, begin, end) {}
  size_t take(uint8_t* out, size_t room) override { return records.take(out, room); }
};

}  // namespace

// Objects are defined one by one as they are read. A failure ends the command with 12, but objects
// defined before it are not undone here.
int in_objects(const uint8_t* data, size_t size, const std::vector<std::vector<uint8_t>>* names, ws* w) {
  const bool all = names == nullptr;
  const std::vector<std::vector<uint8_t>> none;
  const auto& wanted = all ? none : *names;
  std::vector<bool> found(wanted.size(), false);
  name_report not_copied(msg::copncm, w);
  transfer_reader reader(data, size);
  tf_text form;
  for (;;) {
    size_t begin = 0, end = 0;
    const transfer_reader::status s = reader.next_records(begin, end);
    if (s == transfer_reader::status::end) break;
    if (s == transfer_reader::status::invalid) {
      not_copied.finish();
      report(msg::inv_msg, w);
      return 12;
    }
    // The first record gives the kind and the name; a numeric variable's
    // numbers are read from the records as they come, the other forms whole.
    record_source rest(data, begin, end);
    form.clear();
    rest.more(form);
    if (form[0] != ch::N)
      while (rest.more(form)) {
      }
    const tf_text name = transfer_form_name(form.data(), form.size());
    if (!all) {
      bool listed = false;
      // The search goes on after a match so that a name listed twice is marked found in both
      // places; otherwise the second would be reported as not found.
      for (size_t i = 0; i < wanted.size(); ++i)
        if (wanted[i] == name) listed = found[i] = true;
      // Unlisted objects are skipped before their kind is checked, so an unknown kind among them
      // does not stop the command.
      if (!listed) continue;
    }
    const uint8_t kind = form[0];
    if (kind != ch::N && kind != ch::C && kind != ch::A && kind != ch::F) {
      not_copied.finish();
      report(data_damaged, w);
      return 12;
    }
    tf_text defined;
    const auto n = static_cast<uint32_t>(form.size());
    const bool ok = guarded(
        [&] {
          if (kind == ch::A) {
            defined = tf_define_expression(form.data() + 1, n - 1, w);
            return;
          }
          if (kind == ch::F) {
            // The text up to the first blank is the kind letter and the name. In "FAB 2 ..." p is
            // 3 and form[4] is the digit 2, so the form goes on to tf_define_migration; otherwise
            // the text from the blank onwards is defined as an expression. With no blank, p
            // reaches n and the expression is empty.
            uint32_t p = 0;
            while (p < n && form[p] != ch::blank) ++p;
            const uint32_t after = p + 1;
            if (!(after < n && form[after] == ch::digit(2))) {
              defined = tf_define_expression(form.data() + p, n - p, w);
              return;
            }
          }
          // `rest` goes along because a numeric form holds only its first piece so far; for the
          // other kinds it has already been read to the end.
          defined = tf_define_migration(form, rest, w);
        },
        w);
    if (!ok) {
      not_copied.finish();
      return 12;
    }
    // An empty result means the object was not defined; this is reported by name and does not stop
    // the remaining objects.
    if (defined.empty()) not_copied.add(name);
    gcol(w);
  }
  not_copied.finish();
  name_report not_found(msg::notfdt, w);
  // A listed object that was in the file but could not be defined counts as found, so it appears
  // only in the other report. Missing names leave the result at 0.
  for (size_t i = 0; i < wanted.size(); ++i)
    if (!found[i]) not_found.add(wanted[i]);
  not_found.finish();
  return 0;
}

}  // namespace kova
