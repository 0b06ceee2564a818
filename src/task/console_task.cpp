// The console front end.
#include "task/console_task.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string_view>

#include <editline/readline.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "core/screen_codes.h"
#include "host/charset.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

// The task whose attention request Ctrl-C raises.
apl_task* volatile interrupt_target = nullptr;

extern "C" void on_interrupt(int) { console_task::request_interrupt(); }

constexpr size_t npos = static_cast<size_t>(-1);
constexpr size_t flush_at = 512;  // bytes of finished output kept before writing
constexpr uint8_t question_mark = 81;

std::string utf8_of(const std::vector<uint8_t>& text, size_t from, size_t to) {
  return internal_to_utf8(std::span<const uint8_t>(text.data() + from, to - from));
}

// The bytes of the UTF-8 sequence that starts with `lead` (1 for a byte
// that starts none).
size_t utf8_length(uint8_t lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// The code points of UTF-8 text that is known to be sound.
std::vector<int> code_points(std::string_view utf8) {
  std::vector<int> points;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<uint8_t>(utf8[i]);
    const size_t n = std::min(utf8_length(lead), utf8.size() - i);
    int c = n == 1 ? lead : lead & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
    points.push_back(c);
    i += n;
  }
  return points;
}

constexpr int key_back = 2;          // ^B: the cursor one character back
constexpr int key_quote = 22;        // ^V: the next key is text
constexpr int replacement = 0xFFFD;  // for bytes that are not UTF-8

console_sink* line_editor_reader = nullptr;  // the sink whose line the line editor reads
std::deque<int> queued_keys;
int held_byte = -1;  // a byte read past a broken sequence: the next key starts with it

}  // namespace

void console_task::install_interrupt_handler() {
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a wait for input ends with no line
  sigaction(SIGINT, &sa, nullptr);
}

void console_task::set_interrupt_target(apl_task* task) { interrupt_target = task; }

void console_task::request_interrupt() {
  if (apl_task* t = interrupt_target) t->request_attention();
}

console_task::console_task(const console_options& options, ws* w)
    : apl_task_local(&console_, w), console_(options) {
  set_interrupt_target(this);
}

console_task::~console_task() {
  if (interrupt_target == this) set_interrupt_target(nullptr);
  try {
    if (!ended()) GUIFlushBuffer();
  } catch (...) {
  }
  set_sink(nullptr);
}

console_sink::console_sink(const console_options& options)
    : opt_(options), prompt_start_(npos), out_terminal_(isatty(options.out_fd) == 1) {}

console_sink::~console_sink() {
  if (!line_.empty()) end_line(true);
  write_pending();
}

bool console_sink::interrupted() const { return waiting_ && waiting_->attention_pending(); }

// --- Output ------------------------------------------------------------------

void console_sink::end_line(bool newline) {
  size_t n = line_.size();
  while (n > 0 && line_[n - 1] == ch::blank) --n;
  emit(utf8_of(line_, 0, n));
  if (newline) emit("\n");
  line_.clear();
  prompt_start_ = npos;
}

void console_sink::append(const uint8_t* text, size_t length, bool) {
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == ch::carriage_return)
      end_line(true);
    else
      line_.push_back(text[i]);
  }
  write_pending();
}

void console_sink::prompt_begins() {
  if (prompt_start_ == npos) prompt_start_ = line_.size();
}

void console_sink::line_feed() {
  // Down one line, same column.
  const size_t column = line_.size();
  end_line(true);
  line_.assign(column, ch::blank);
  write_pending();
}

void console_sink::caret_line(std::vector<uint8_t>& line) { line = line_; }

void console_sink::write_out(const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = ::write(opt_.out_fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the reader went away: output is dropped
    done += static_cast<size_t>(n);
  }
}

void console_sink::write_pending() {
  if (!out_.empty()) write_out(out_);
  out_.clear();
}

void console_sink::flush() {
  if (!line_.empty()) end_line(false);
  write_pending();
}

// --- Input ------------------------------------------------------------------

// Reads more input into the buffer, showing the output so far first; false
// when the wait was interrupted. At the end of input in_eof_ is set.
bool console_sink::fill() {
  in_buf_.erase(0, in_pos_);
  in_pos_ = 0;
  write_pending();
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(opt_.in_fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) {
      if (interrupted()) return false;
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
bool console_sink::read_raw_line(std::string& line) {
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
void console_sink::append_input(std::string_view utf8) {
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

void console_sink::fake_syscmd(apl_task& task, const std::vector<uint8_t>& command) {
  // Typed with nothing written: the prompt goes with it.
  input_.assign(line_.begin(), line_.end());
  input_.insert(input_.end(), command.begin(), command.end());
  line_.clear();
  prompt_start_ = npos;
  task.ExecuteInputLine(input_.data(), input_.size());
}

void console_sink::input_abandoned() {
  line_.clear();
  prompt_start_ = npos;
}

int console_sink::editor_key(FILE*) {
  if (!queued_keys.empty()) {
    const int k = queued_keys.front();
    queued_keys.pop_front();
    return k;
  }
  console_sink* const sink = line_editor_reader;
  const int fd = sink ? sink->opt_.in_fd : 0;
  // One byte; EOF at the end of input or when an interrupt ends the wait
  // (another signal, a change of the window's size say, does not).
  auto next_byte = [&]() -> int {
    if (held_byte >= 0) {
      const int b = held_byte;
      held_byte = -1;
      return b;
    }
    for (;;) {
      uint8_t b = 0;
      const ssize_t n = ::read(fd, &b, 1);
      if (n == 1) return b;
      if (n < 0 && errno == EINTR && !(sink && sink->interrupted())) continue;
      if (n == 0 && sink) sink->in_eof_ = true;
      return EOF;
    }
  };
  const int lead = next_byte();
  if (lead == EOF) return EOF;
  const size_t n = utf8_length(static_cast<uint8_t>(lead));
  if (n == 1) return lead < 0x80 ? lead : replacement;
  int c = lead & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    const int b = next_byte();
    if (b == EOF) return replacement;
    if ((b & 0xC0) != 0x80) {
      held_byte = b;
      return replacement;
    }
    c = (c << 6) | (b & 0x3F);
  }
  return c;
}

namespace {
void set_up_line_editor(int (*reader)(FILE*)) {
  static bool set_up = false;
  if (!set_up) {
    // Before the line editor starts: it takes its reader then.
    rl_getc_function = reader;
    rl_inhibit_completion = 1;  // a TAB is text: no completion of file names
    set_up = true;
  }
}

// The text to edit is typed for the user, then the cursor goes back to its column.
void queue_text(const std::vector<int>& points, size_t column) {
  queued_keys.clear();
  held_byte = -1;
  for (const int c : points) {
    if (c < 32 || c == 127) queued_keys.push_back(key_quote);
    queued_keys.push_back(c);
  }
  for (size_t i = std::min(column, points.size()); i < points.size(); ++i) queued_keys.push_back(key_back);
}
}  // namespace

char* console_sink::edit_line(const std::string& prompt, const std::vector<uint8_t>& text, size_t column) {
  set_up_line_editor(editor_key);
  queue_text(code_points(utf8_of(text, 0, text.size())), column);
  line_editor_reader = this;
  char* r = ::readline(prompt.c_str());
  line_editor_reader = nullptr;
  queued_keys.clear();
  return r;
}

bool console_sink::poll_input(apl_task& task, int wait_ms) {
  if (!task.IsAwaitingInput()) {
    write_pending();
    if (wait_ms != 0) ::poll(nullptr, 0, wait_ms < 0 ? 100 : wait_ms);
    return true;
  }
  if (task.attention_pending()) {
    // The request ends the wait with no line.
    task.ResumeAPL();
    return true;
  }
  waiting_ = &task;
  const size_t prompt_at = prompt_start_ == npos ? line_.size() : prompt_start_;
  std::string typed;
  bool got = false;
  // A line put back for editing: on a terminal the line editor starts with
  // it, and what it gives back is the whole input line.
  const int32_t edit_column = edit_column_;
  edit_column_ = -1;
  if (opt_.interactive) {
    write_pending();
    char* r = nullptr;
    if (edit_column >= 0) {
      std::vector<uint8_t> text = line_;
      if (text.size() < static_cast<size_t>(edit_column)) text.resize(static_cast<size_t>(edit_column), ch::blank);
      r = edit_line(std::string(), text, static_cast<size_t>(edit_column));
      if (r) line_.clear();
    } else {
      r = edit_line(utf8_of(line_, 0, line_.size()), {}, 0);
    }
    note_line_end();  // the terminal's echo ended the line, or the end of input ends it below
    if (r) {
      typed = r;
      if (!typed.empty()) ::add_history(r);
      std::free(r);
      got = true;
    } else {
      if (!interrupted()) in_eof_ = true;
      write_out("\n");
    }
  } else {
    got = read_raw_line(typed);
    if (got) note_piped_line(typed, prompt_at);
  }
  waiting_ = nullptr;
  if (!got) {
    if (in_eof_ && !task.attention_pending()) {
      flush();
      return false;
    }
    // The wait was interrupted: no line.
    task.ResumeAPL();
    return true;
  }
  deliver_line(task, typed);
  return true;
}

void console_sink::note_piped_line(const std::string& typed, size_t prompt_at) {
  if (opt_.echo) {
    emit(utf8_of(line_, 0, line_.size()));
    emit(typed);
    emit("\n");
  } else if (prompt_at > 0) {
    // Output written on the line before the prompt stays; the prompt does not.
    emit(utf8_of(line_, 0, prompt_at));
    emit("\n");
  }
}

void console_sink::deliver_line(apl_task& task, const std::string& typed) {
  // The line handed over holds the whole input line, the prompt included.
  input_.assign(line_.begin(), line_.end());
  append_input(typed);
  line_.clear();
  prompt_start_ = npos;
  if (out_.size() >= flush_at) write_pending();
  task.ExecuteInputLine(input_.data(), input_.size());
}

// --- Input from an event loop ------------------------------------------------------

bool console_sink::wants_input() const {
  if (opt_.interactive) return editing_ && !edited_;
  return !in_eof_ && in_buf_.find('\n', in_pos_) == std::string::npos;
}

void console_sink::input_ready() {
  if (opt_.interactive) {
    if (editing_ && !edited_) ::rl_callback_read_char();
    return;
  }
  // What the input holds now: the loop saw it could be read.
  in_buf_.erase(0, in_pos_);
  in_pos_ = 0;
  char chunk[65536];
  const ssize_t n = ::read(opt_.in_fd, chunk, sizeof chunk);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0)
    in_eof_ = true;
  else
    in_buf_.append(chunk, static_cast<size_t>(n));
}

// The line editor's line, given as it ends (null at the end of input).
void console_sink::edited_line(char* line) {
  console_sink* const sink = line_editor_reader;
  if (!sink) {
    std::free(line);
    return;
  }
  sink->edited_ = true;
  sink->edited_end_ = line == nullptr;
  sink->edited_text_ = line ? line : "";
  std::free(line);
  // The editor starts the next line at once when this returns: with no
  // prompt, so that nothing is written before the output of this one.
  ::rl_set_prompt("");
}

void console_sink::begin_editing(apl_task& task) {
  waiting_ = &task;
  write_pending();
  set_up_line_editor(editor_key);
  // A line put back for editing: the line editor starts with it, and what
  // it gives back is the whole input line.
  const int32_t edit_column = edit_column_;
  edit_column_ = -1;
  std::string prompt;
  editing_text_ = edit_column >= 0;
  if (editing_text_) {
    std::vector<uint8_t> text = line_;
    if (text.size() < static_cast<size_t>(edit_column)) text.resize(static_cast<size_t>(edit_column), ch::blank);
    queue_text(code_points(utf8_of(text, 0, text.size())), static_cast<size_t>(edit_column));
  } else {
    queue_text({}, 0);
    prompt = utf8_of(line_, 0, line_.size());
  }
  edited_ = edited_end_ = false;
  edited_text_.clear();
  editing_ = true;
  line_editor_reader = this;
  ::rl_callback_handler_install(prompt.c_str(), edited_line);
  while (!edited_ && !queued_keys.empty()) ::rl_callback_read_char();
}

bool console_sink::finish_editing(apl_task& task) {
  ::rl_callback_handler_remove();
  line_editor_reader = nullptr;
  queued_keys.clear();
  editing_ = edited_ = false;
  waiting_ = nullptr;
  note_line_end();  // the terminal's echo ended the line
  if (edited_end_ || in_eof_) {
    in_eof_ = true;
    write_out("\n");
    flush();
    return false;
  }
  if (task.attention_pending()) {
    // An interrupt ended the line: no line.
    task.ResumeAPL();
    return true;
  }
  if (!edited_text_.empty()) ::add_history(edited_text_.c_str());
  if (editing_text_) line_.clear();
  deliver_line(task, edited_text_);
  return true;
}

bool console_sink::offer_input(apl_task& task) {
  if (!task.IsAwaitingInput()) {
    write_pending();
    return true;
  }
  if (opt_.interactive) {
    if (!editing_) {
      if (task.attention_pending()) {
        task.ResumeAPL();
        return true;
      }
      begin_editing(task);
    }
    if (!edited_ && !in_eof_ && task.attention_pending()) {
      // The request ends the line being typed: the editor finishes it (and
      // leaves it on the screen), and it is not used.
      queued_keys.push_back('\r');
      while (!edited_ && !queued_keys.empty()) ::rl_callback_read_char();
    }
    if (in_eof_ && !edited_) edited_ = edited_end_ = true;
    return edited_ ? finish_editing(task) : true;
  }
  if (task.attention_pending()) {
    // The request ends the wait with no line.
    task.ResumeAPL();
    return true;
  }
  if (wants_input()) return true;  // no whole line yet
  const size_t prompt_at = prompt_start_ == npos ? line_.size() : prompt_start_;
  std::string typed;
  if (!read_raw_line(typed)) {
    flush();
    return false;
  }
  note_piped_line(typed, prompt_at);
  deliver_line(task, typed);
  return true;
}

namespace {
int internal_key(std::string_view utf8) {
  const utf8_conversion u = utf8_to_internal(utf8);
  return u.ok && !u.text.empty() ? u.text[0] : question_mark;
}
}  // namespace

// Waits in steps of 100 ms until a key can be read: true when one can (or
// the input has ended or failed, which the read then finds), false when an
// interrupt ends the wait. On the task's fiber the task sleeps between the
// looks, so the idle loop, other tasks and attention run meanwhile.
bool console_sink::wait_for_key(apl_task& task) {
  constexpr int step_ms = 100;
  for (;;) {
    if (task.attention_pending()) return false;
    const bool on_fiber = task.on_own_fiber();
    pollfd p{opt_.in_fd, POLLIN, 0};
    const int r = ::poll(&p, 1, on_fiber ? 0 : step_ms);
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return true;
    if (on_fiber) task.sleep_a_while(step_ms);
  }
}

// One keystroke: on a terminal the key is read as it is typed (no line to
// wait for, no echo); otherwise the next character of the input.
int console_sink::one_keystroke(apl_task& task) {
  waiting_ = &task;
  struct done_waiting {
    apl_task*& w;
    ~done_waiting() { w = nullptr; }
  } done{waiting_};
  if (opt_.interactive) {
    write_pending();
    termios saved{};
    const bool terminal = ::tcgetattr(opt_.in_fd, &saved) == 0;
    if (terminal) {
      termios raw = saved;
      raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      ::tcsetattr(opt_.in_fd, TCSANOW, &raw);
    }
    std::string key;
    if (wait_for_key(task)) {
      size_t want = 1;
      while (key.size() < want) {
        unsigned char c = 0;
        if (::read(opt_.in_fd, &c, 1) != 1) break;  // an interrupt or the end of input
        key += static_cast<char>(c);
        if (key.size() == 1) want = utf8_length(c);
      }
    }
    if (terminal) ::tcsetattr(opt_.in_fd, TCSANOW, &saved);
    return key.empty() ? 3 : internal_key(key);
  }
  // Input from a pipe is waited for as a terminal's key is, so that the
  // task sleeps meanwhile and an interrupt ends the wait.
  while (in_pos_ >= in_buf_.size()) {
    if (in_eof_) return 3;
    write_pending();
    if (!wait_for_key(task) || !fill()) return 3;
  }
  const size_t want = utf8_length(static_cast<uint8_t>(in_buf_[in_pos_]));
  while (in_buf_.size() - in_pos_ < want && !in_eof_ && fill()) {
  }
  const size_t n = std::min(want, in_buf_.size() - in_pos_);
  const std::string key = in_buf_.substr(in_pos_, n);
  in_pos_ += n;
  return internal_key(key);
}

// --- Cursor control and function keys -----------------------------------------------

namespace {
constexpr int32_t column_limit = 254;
constexpr int32_t default_width = 80;

std::string csi(int32_t a, char final) { return "\x1b[" + std::to_string(a) + final; }
}  // namespace

void console_sink::emit(std::string_view utf8) {
  out_.append(utf8);
  for (const char c : utf8) {
    if (c == '\n') {
      note_line_end();
    } else if (c == '\r') {
      column_ = 0;
    } else if ((static_cast<uint8_t>(c) & 0xC0) != 0x80) {
      ++column_;  // one character (not a continuation byte of one)
    }
  }
}

void console_sink::note_line_end() {
  row_ = std::min(row_ + 1, last_row());
  column_ = 0;
}

void console_sink::control(const std::string& sequence) {
  if (!line_.empty()) {
    emit(utf8_of(line_, 0, line_.size()));
    line_.clear();
    prompt_start_ = npos;
  }
  out_ += sequence;
  write_pending();
}

int32_t console_sink::terminal_width() const {
  winsize size{};
  if (out_terminal_ && ::ioctl(opt_.out_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return default_width;
}

int32_t console_sink::last_row() const {
  winsize size{};
  if (out_terminal_ && ::ioctl(opt_.out_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) return size.ws_row - 1;
  return INT32_MAX;
}

int console_sink::cursor_address(int32_t* line, int32_t* column, int32_t* width_less_one) {
  *line = row_;
  *column = static_cast<int32_t>(std::min<size_t>(size_t{static_cast<uint32_t>(column_)} + line_.size(), INT32_MAX));
  *width_less_one = terminal_width() - 1;
  return 0;
}

int console_sink::quadcc(int32_t code) {
  if (!out_terminal_) return 0;
  const int32_t column = static_cast<int32_t>(std::min<size_t>(size_t{static_cast<uint32_t>(column_)} + line_.size(),
                                                               INT32_MAX));
  switch (code) {
    case cc::clear: control("\x1b[H\x1b[2J"); row_ = column_ = 0; break;
    case cc::home: control("\x1b[H"); row_ = column_ = 0; break;
    case cc::line_start: control("\r"); column_ = 0; break;
    case cc::up: control("\x1b[A"); row_ = std::max(row_ - 1, 0); break;
    case cc::down: control("\x1b[B"); row_ = std::min(row_ + 1, last_row()); break;
    case cc::left: control("\x1b[D"); column_ = std::max(column - 1, 0); break;
    case cc::right: control("\x1b[C"); column_ = std::min(column + 1, terminal_width() - 1); break;
    case cc::erase_line_end: control("\x1b[K"); break;
    case cc::erase_screen_end: control("\x1b[J"); break;
    case cc::delete_line: control("\x1b" "7\x1b[M\x1b" "8"); break;  // the cursor stays where it was
    case cc::insert_line: control("\x1b" "7\x1b[L\x1b" "8"); break;
    case cc::delete_character: control("\x1b[P"); break;
    case cc::insert_blank: control("\x1b[@"); break;
    case cc::bell: control("\a"); break;
    default:
      if (const int64_t colour = screen_colour(code); colour >= 0) {
        const auto c = static_cast<uint32_t>(colour);
        control("\x1b[38;2;" + std::to_string(c & 0xFF) + ";" + std::to_string((c >> 8) & 0xFF) + ";" +
                std::to_string((c >> 16) & 0xFF) + "m");
      }
      break;
  }
  return 0;
}

int console_sink::cursor_add(int32_t column, int32_t line) {
  if (!out_terminal_) return 0;
  column = std::clamp(column, 0, column_limit);
  if (line == -1) {
    control("\r" + (column > 0 ? csi(column, 'C') : std::string()));
  } else {
    line = std::max(line, 0);
    control("\x1b[" + std::to_string(line + 1) + ";" + std::to_string(column + 1) + "H");
    row_ = line;
  }
  column_ = column;
  return 0;
}

}  // namespace kova
