// The console front end.
#include "task/console_task.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <editline/readline.h>
#include <unistd.h>

#include "core/supervisor.h"
#include "host/charset.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

// The interrupt requests not yet seen by a poll. They are counted: two
// that come while the interpreter does not poll are still two.
volatile std::sig_atomic_t interrupt_requested = 0;

extern "C" void on_interrupt(int) { interrupt_requested = interrupt_requested + 1; }

constexpr size_t npos = static_cast<size_t>(-1);
constexpr size_t flush_at = 512;         // characters of output kept before writing
constexpr uint32_t flush_interval = 200; // ms: 12 ticks
constexpr unsigned polls_per_clock = 64;
constexpr uint16_t prompt_request = 2;
constexpr uint8_t line_feed_high = ch::line_feed | 0x80;
constexpr uint8_t beep = 135;
constexpr uint8_t question_mark = 81;

std::string utf8_of(const std::vector<uint8_t>& text, size_t from, size_t to) {
  return internal_to_utf8(std::span<const uint8_t>(text.data() + from, to - from));
}

}  // namespace

void console_task::install_interrupt_handler() {
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a wait for input ends with no line
  sigaction(SIGINT, &sa, nullptr);
}

void console_task::request_interrupt() { interrupt_requested = interrupt_requested + 1; }

console_task::console_task(const console_options& options, ws* w)
    : opt_(options), w_(w), prompt_start_(npos), last_flush_(sup_clock_ms()) {
  context_of(w).task = this;
  current_task() = this;
}

console_task::~console_task() {
  if (!line_.empty()) end_line(true);
  flush_buffer();
  if (context_of(w_).task == this) context_of(w_).task = nullptr;
  if (current_task() == this) current_task() = nullptr;
}

// --- Output ------------------------------------------------------------------

void console_task::end_line(bool newline) {
  size_t n = line_.size();
  while (n > 0 && line_[n - 1] == ch::blank) --n;
  out_ += utf8_of(line_, 0, n);
  if (newline) out_ += '\n';
  line_.clear();
  prompt_start_ = npos;
  if (out_.size() >= flush_at) flush_buffer();
}

void console_task::csend(uint8_t c) {
  if (interrupt_requested) return;  // output is discarded while an interrupt waits
  if (c == ch::carriage_return) {
    end_line(true);
    w_->out_indent = 0;
    return;
  }
  if (c == ch::line_feed || c == line_feed_high) {
    // Down one line, same column.
    const size_t column = w_->out_indent;
    end_line(true);
    line_.assign(column, ch::blank);
    return;
  }
  if (c == beep) return;
  if (prompt_start_ == npos && sup_rd16(w_, sup::input_request) == prompt_request) prompt_start_ = line_.size();
  // Control characters show as blanks; every other code is a character,
  // the APL symbols below the blank among them.
  line_.push_back(unicode_table[c] < 0x20 ? ch::blank : c);
  ++w_->out_indent;
}

void console_task::msgout(const uint8_t* text, size_t length) {
  for (size_t i = 0; i < length && !interrupt_requested; ++i) csend(text[i]);
}

void console_task::ascii_line_send(const uint8_t* text, size_t length) {
  msgout(text, length);
  csend(ch::carriage_return);
}

void console_task::get_cur_line(const uint8_t** text, size_t* length) {
  *text = line_.data();
  *length = line_.size();
}

void console_task::write_out(const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = ::write(opt_.out_fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the reader went away: output is dropped
    done += static_cast<size_t>(n);
  }
}

void console_task::flush_buffer() {
  if (!out_.empty()) write_out(out_);
  out_.clear();
  last_flush_ = sup_clock_ms();
}

// --- Attention ------------------------------------------------------------------

int console_task::check_event_attention() {
  if (++polls_ % polls_per_clock == 0 && sup_clock_ms() - last_flush_ >= flush_interval) flush_buffer();
  const int requests = interrupt_requested;
  if (requests == 0) return 0;
  interrupt_requested = 0;
  return attention_on_ ? requests : 0;
}

int console_task::set_attention(int on) {
  attention_on_ = on != 0;
  if (!attention_on_) interrupt_requested = 0;
  return 0;
}

void console_task::change_ws_size(uint32_t size) {
  if (!line_.empty()) end_line(true);
  throw workspace_resize{std::max<uint32_t>(size, 204800)};
}

void console_task::rebind(ws* w) {
  if (context_of(w_).task == this) context_of(w_).task = nullptr;
  w_ = w;
  context_of(w).task = this;
}

void console_task::show_ws_size(uint32_t size) {
  char text[48];
  constexpr uint32_t mb = 1048576;
  if (size < mb) std::snprintf(text, sizeof text, "WS Size = %uKB", size / 1024);
  else if (size > 104857599) std::snprintf(text, sizeof text, "WS Size = %uMB", size / mb);
  else std::snprintf(text, sizeof text, "WS Size = %1.1fMB", static_cast<double>(size) / mb);
  const auto internal = utf8_to_internal(text).text;
  ascii_line_send(internal.data(), internal.size());
}

void console_task::off(int status) {
  if (!line_.empty()) end_line(false);
  flush_buffer();
  throw task_ended{status};
}

// --- Input ------------------------------------------------------------------

// Reads more input into the buffer, showing the output so far first; false
// when the wait was interrupted. At the end of input in_eof_ is set.
bool console_task::fill() {
  in_buf_.erase(0, in_pos_);
  in_pos_ = 0;
  flush_buffer();
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(opt_.in_fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) {
      if (interrupt_requested) return false;
      continue;
    }
    if (n <= 0)
      in_eof_ = true;
    else
      in_buf_.append(chunk, static_cast<size_t>(n));
    return true;
  }
}

// One line of the input without its line end; false at the end of input or
// when an interrupt ended the wait (in_eof_ tells which).
bool console_task::read_raw_line(std::string& line) {
  line.clear();
  for (;;) {
    const size_t nl = in_buf_.find('\n', in_pos_);
    if (nl != std::string::npos) {
      line.assign(in_buf_, in_pos_, nl - in_pos_);
      in_pos_ = nl + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    if (in_eof_) {
      if (in_pos_ >= in_buf_.size()) return false;
      line.assign(in_buf_, in_pos_, std::string::npos);
      in_pos_ = in_buf_.size();
      return true;
    }
    if (!fill()) return false;
  }
}

// Appends the internal codes of UTF-8 text to the input line; a character
// outside the set or a malformed sequence becomes ?, and standard error says
// which one it was, so that nothing is changed without a word.
void console_task::append_input(std::string_view utf8) {
  const size_t start = input_.size();  // the prompt's blanks may stand before the typed text
  while (!utf8.empty()) {
    utf8_conversion c = utf8_to_internal(utf8);
    input_.insert(input_.end(), c.text.begin(), c.text.end());
    if (c.ok) return;
    if (c.error_point == utf8_conversion::bad_sequence)
      std::fprintf(stderr, "kova: input is not valid UTF-8 at column %zu; read as ?\n", input_.size() - start + 1);
    else
      std::fprintf(stderr, "kova: U+%04X at column %zu is not in the APL character set; read as ?\n",
                   static_cast<unsigned>(c.error_point), input_.size() - start + 1);
    input_.push_back(question_mark);
    size_t skip = c.error_offset + 1;
    while (skip < utf8.size() && (static_cast<uint8_t>(utf8[skip]) & 0xC0) == 0x80) ++skip;
    utf8.remove_prefix(std::min(skip, utf8.size()));
  }
}

void console_task::linein(const uint8_t** text, int32_t* length) {
  if (context_of(w_).packaged_start == pks::running &&
      !(w_->state & (st::reading_quote_quad | st::quad_input)))
    off(0);  // the packaged program is done
  const size_t prompt_at = prompt_start_ == npos ? line_.size() : prompt_start_;
  std::string typed;
  bool got = false;
  if (!opt_.start_line.empty()) {
    typed = std::move(opt_.start_line);
    opt_.start_line.clear();
    got = true;
  } else if (interrupt_requested) {
    // A request that no poll saw before the session came to wait (it came
    // as a line ended): the wait ends at once with no line, as when the
    // request interrupts it, and input read ahead stays for the next wait.
  } else if (opt_.interactive) {
    flush_buffer();
    const std::string prompt = utf8_of(line_, 0, line_.size());
    char* r = ::readline(prompt.c_str());
    if (r) {
      typed = r;
      if (!typed.empty()) ::add_history(r);
      std::free(r);
      got = true;
    } else if (!interrupt_requested) {
      in_eof_ = true;
      write_out("\n");
    } else {
      write_out("\n");
    }
  } else {
    got = read_raw_line(typed);
    if (got) {
      if (opt_.echo) {
        out_ += utf8_of(line_, 0, line_.size());
        out_ += typed;
        out_ += '\n';
      } else if (prompt_at > 0) {
        // Output written on the line before the prompt stays; the prompt does not.
        out_ += utf8_of(line_, 0, prompt_at);
        out_ += '\n';
      }
    }
  }
  if (!got) {
    if (in_eof_ && !interrupt_requested) off(0);
    // The wait was interrupted: no line.
    interrupt_requested = 0;
    line_.clear();
    prompt_start_ = npos;
    *text = nullptr;
    *length = -1;
    return;
  }
  // The line handed over holds the whole input line, the prompt included.
  input_.assign(line_.begin(), line_.end());
  append_input(typed);
  line_.clear();
  prompt_start_ = npos;
  w_->out_indent = 0;
  if (out_.size() >= flush_at) flush_buffer();
  *text = input_.data();
  *length = static_cast<int32_t>(input_.size());
}

int console_task::cget() {
  if (opt_.interactive) {
    flush_buffer();
    unsigned char c = 0;
    const ssize_t n = ::read(opt_.in_fd, &c, 1);
    return n == 1 ? fontin(c) : 3;
  }
  while (in_pos_ >= in_buf_.size()) {
    if (in_eof_ || !fill()) return 3;
  }
  const char c = in_buf_[in_pos_++];
  const utf8_conversion u = utf8_to_internal(std::string_view(&c, 1));
  return u.ok && !u.text.empty() ? u.text[0] : question_mark;
}

}  // namespace kova
