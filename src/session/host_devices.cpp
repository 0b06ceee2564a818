// The host devices of logical unit 1000 that need no windows (see the header).
#include "session/host_devices.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "core/frame.h"
#include "core/heap.h"
#include "core/symbol_table.h"
#include "core/primitives.h"
#include "core/task_io.h"
#include "core/task_services.h"
#include "files/native_ties.h"
#include "host/charset.h"
#include "host/host_errors.h"
#include "host/settings.h"
#include "host/terminal_codes.h"
#include "marshal/marshal.h"

namespace kova {

// Set by option 0 of write 36 of the miscellaneous component.
int32_t gReproduceQuadMountBug = 0;
bool gPrintAction = false;

// One list for the whole process, handed out by reference so that the start-up side can fill it.
// Read 29 gives the paths and read 30 their number.
std::vector<std::string>& launch_documents() {
  static std::vector<std::string> documents;
  return documents;
}

namespace {

// Device answers.
constexpr int ok = 0, space_short = 4, wrong_value = 12, wrong_rank = 16, wrong_length = 20, unknown = 24,
              failed = 68, not_found = 88;

// Null until the windowing side is in place. Only the pointer is kept, so the table it names must
// outlive its use here.
const windowing_devices* g_windowing = nullptr;
windowing_loader g_loader = nullptr;

// The windowing side, loaded on the first request that needs it.
const windowing_devices* windowing() {
  // The loader is expected to call set_windowing_devices. If it does not, the pointer stays null
  // and the loader is tried again at the next request. Code that tests g_windowing directly does
  // not start the windowing side.
  if (!g_windowing && g_loader) g_loader();
  return g_windowing;
}

// --- Values and results ---------------------------------------------------------------------

uint32_t rank_of(const uint8_t* v) { return sub_rank4(v) / 4; }
bool is_characters(const uint8_t* v) { return sub_type(v) == ty::character; }
uint32_t count_of(const uint8_t* v) { return static_cast<uint32_t>(sub_count(v)); }

uint32_t round4(uint64_t n) { return static_cast<uint32_t>((n + 3) & ~uint64_t{3}); }


// A scalar has no shape word, so its value sits at offset 12, where a vector keeps its length.
int int_scalar(int32_t value, uint8_t* result, uint32_t space) {
  if (space < 16) return space_short;
  result_header(result, ty::integer, 0, 16);
  wri32(result + 12, value);
  return ok;
}

// Answers 4 before anything is written when the space is short. Seven values need 16 + 28 = 44
// bytes.
int int_vector(const std::vector<int32_t>& values, uint8_t* result, uint32_t space) {
  const uint32_t n = static_cast<uint32_t>(values.size());
  const uint32_t length = 16 + 4 * n;
  if (space < length) return space_short;
  result_header(result, ty::integer, 1, length);
  wr32(result + 12, n);
  for (uint32_t i = 0; i < n; ++i) wri32(result + 16 + 4 * i, values[i]);
  return ok;
}

// A character vector of `n` characters whose data the caller writes at
// result + 16.
void char_vector_head(uint32_t n, uint8_t* result) {
  // Does not check the space: each caller has done so. The recorded total is padded to a multiple
  // of four, while the shape word holds the exact n.
  result_header(result, ty::character, 1, round4(uint64_t{16} + n));
  wr32(result + 12, n);
}

// Sends out the session output still held back, so that it appears before the device does its
// work. Without a task_io there is nothing to flush.
void flush_session(ws* w) {
  if (task_io* t = task_of(w)) t->flush_buffer();
}

// --- Serial line ------------------------------------------------------------------------------

struct serial_line {
  std::string name;  // display encoding
  int fd = -1;
  // The settings found when the line was opened, put back when it is closed.
  termios oldterm{};
  termios newterm{};
  // Kept over a close and a change of name; the indexes are in inp.
  int32_t parameters[6] = {};
};

// There is one line for the whole process, so tasks share its name, parameters and descriptor, and
// one task's close ends it for the others.
serial_line& serial() {
  static serial_line line;
  return line;
}

namespace inp {
// Positions in the six parameters of write 6. A terminator above 255 matches no byte and makes
// input come in blocks; a timeout is in milliseconds, with -1 for none; the last three are
// switches.
constexpr int terminator = 0, maximum = 1, timeout = 2, echo = 3, stop_on_attention = 4, strip = 5;
}

constexpr uint8_t backspace = 8;
constexpr uint32_t serial_name_max = 99;

// May be called at any time, as it does nothing when the line is not open. Name and parameters are
// kept, so the next transfer opens the same device again.
void close_serial() {
  serial_line& s = serial();
  if (s.fd < 0) return;
  ::tcsetattr(s.fd, TCSANOW, &s.oldterm);
  ::close(s.fd);
  s.fd = -1;
}

// Raw, returning whatever has come after at most a tenth of a second.
void make_raw(termios& t) {
  ::cfmakeraw(&t);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 1;
}

// Opens the device on first use. Naming a device with write 6 thus cannot fail for a missing one;
// the failure shows at the first transfer or settings request.
bool ensure_open() {
  serial_line& s = serial();
  if (s.fd >= 0) return true;
  s.fd = mac_open_terminal(s.name.c_str());
  return s.fd >= 0;
}

// Goes on after a partial write until everything is out. On false, some of the bytes may have been
// sent already.
bool write_all(int fd, const uint8_t* bytes, size_t n) {
  while (n > 0) {
    const ssize_t r = ::write(fd, bytes, n);
    if (r < 0) {
      if (errno == EINTR) continue;
      // Arises because the line is opened with O_NONBLOCK, where a full queue is reported instead
      // of waited for.
      if (errno == EAGAIN) {
        // A full output queue: wait for it to drain a little.
        ::tcdrain(fd);
        continue;
      }
      return false;
    }
    bytes += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

struct speed_entry {
  speed_t code;
  int32_t bits;
};
// The B constants are codes that need not equal the rate they name, so rates are looked up in both
// directions.
constexpr speed_entry speeds[] = {
    {B0, 0},         {B50, 50},         {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},
    {B200, 200},     {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},     {B2400, 2400},
    {B4800, 4800},   {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600},   {B115200, 115200},
    {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
};

int32_t speed_bits(speed_t code) {
  for (const speed_entry& e : speeds)
    if (e.code == code) return e.bits;
  // A rate that is not in the table is reported by its raw code.
  return static_cast<int32_t>(code);
}

bool speed_code(int32_t bits, speed_t& code) {
  for (const speed_entry& e : speeds)
    if (e.bits == bits) {
      code = e.code;
      return true;
    }
  return false;
}

// Takes seven integers: speed, two that are ignored, parity (0 none, 1 even, 2 odd), stop bits,
// flow control and data bits. All are checked before the line is opened, so a refused value leaves
// the device as it was.
int write_line_settings(const uint8_t* value) {
  if (sub_type(value) != ty::integer && sub_type(value) != ty::boolean) return wrong_value;
  int32_t v[7];
  uint32_t n = 0;
  // A wrong number of elements takes precedence over a wrong value in the answer.
  if (get_n_integers(value, v, 7, &n) != 0 || n != 7) return n != 7 ? wrong_length : wrong_value;
  const int32_t parity = v[3], stop = v[4], flow = v[5], data = v[6];
  // The limits on data also keep the index data - 5 inside the four entries of sizes.
  if (parity < 0 || parity > 2 || stop < 1 || stop > 2 || flow < 0 || flow > 4 || data < 5 || data > 8)
    return wrong_value;
  speed_t speed;
  if (!speed_code(v[0], speed)) return wrong_value;
  if (!ensure_open()) return failed;
  serial_line& s = serial();
  termios t{};
  if (::tcgetattr(s.fd, &t) != 0) return failed;
  make_raw(t);
  static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  // The control flags are built afresh, so nothing of the earlier parity, stop bits or hardware
  // flow control survives. CLOCAL ignores the modem control lines and CREAD enables the receiver.
  t.c_cflag = CLOCAL | CREAD | sizes[data - 5];
  if (parity != 0) t.c_cflag |= PARENB;
  if (parity == 2) t.c_cflag |= PARODD;
  if (stop == 2) t.c_cflag |= CSTOPB;
  // Both flags are cleared first, so that the request replaces the software flow control in force
  // and does not add to it.
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  // 1 throttles the sender when input piles up, 2 lets the other side halt our output, 3 does
  // both, and 4 uses the hardware lines instead.
  if (flow == 1 || flow == 3) t.c_iflag |= IXOFF;
  if (flow == 2 || flow == 3) t.c_iflag |= IXON;
  if (flow == 4) t.c_cflag |= CRTSCTS;
  // 17 and 19 are the ASCII codes of XON and XOFF.
  t.c_cc[VSTART] = 17;
  t.c_cc[VSTOP] = 19;
  // Has to follow the assignment of c_cflag, because some systems, Linux among them, keep the
  // speed in those bits.
  if (::cfsetspeed(&t, speed) != 0) return failed;
  // Waits for pending output and discards unread input. oldterm is not touched, so closing still
  // restores what was found at opening.
  if (::tcsetattr(s.fd, TCSAFLUSH, &t) != 0) return failed;
  return ok;
}

int read_line_settings(uint8_t* result, uint32_t space) {
  result_header(result, ty::integer, 1, 44);
  if (space < 44) return space_short;
  if (!ensure_open()) return failed;
  termios t{};
  if (::tcgetattr(serial().fd, &t) != 0) return failed;
  const int32_t parity = (t.c_cflag & PARENB) ? ((t.c_cflag & PARODD) ? 2 : 1) : 0;
  // A sum, so that software flow control in both directions gives 1 + 2 = 3, as in the write. A
  // device set up elsewhere can also report 5 to 7, which the write does not accept.
  const int32_t flow = ((t.c_iflag & IXOFF) ? 1 : 0) + ((t.c_iflag & IXON) ? 2 : 0) + ((t.c_cflag & CRTSCTS) ? 4 : 0);
  int32_t data = 8;
  // The size is a field of several bits, so it is compared as a whole and not tested flag by flag.
  switch (t.c_cflag & CSIZE) {
    case CS5: data = 5; break;
    case CS6: data = 6; break;
    case CS7: data = 7; break;
    default: data = 8; break;
  }
  // The same order as the write takes, with 0 for the two ignored elements, so a program can
  // change one element and write the vector back.
  return int_vector({speed_bits(::cfgetospeed(&t)), 0, 0, parity, (t.c_cflag & CSTOPB) ? 2 : 1, flow, data}, result,
                    space);
}

// Characters of rank 0 or 1 to be written.
int check_output_text(const uint8_t* value) {
  if (!is_characters(value)) return wrong_value;
  if (rank_of(value) > 1) return wrong_rank;
  return ok;
}

// The type of the value decides: numbers are the six input parameters, characters the name of the
// device.
int set_name_or_parameters(const uint8_t* value) {
  serial_line& s = serial();
  if (sub_type(value) == ty::integer || sub_type(value) == ty::boolean) {
    int32_t v[6];
    uint32_t n = 0;
    if (count_of(value) != 6) return wrong_length;
    // Read into a local array first, so that a refused vector leaves the parameters in force
    // unchanged.
    if (get_n_integers(value, v, 6, &n) != 0 || n != 6) return wrong_value;
    std::copy(v, v + 6, s.parameters);
    return ok;
  }
  if (!is_characters(value) || rank_of(value) > 1) return wrong_value;
  const uint32_t n = count_of(value);
  if (n > serial_name_max) return wrong_value;
  std::string name(n, '\0');
  for (uint32_t i = 0; i < n; ++i) name[i] = static_cast<char>(fontout(sub_data(value)[i]));
  // Naming the same device again keeps the line open together with its settings and any waiting
  // input.
  if (name == s.name) return ok;
  // Closed while it is still the old device's, so that its terminal settings are restored. The new
  // one is opened by the next request that needs it.
  close_serial();
  s.name = name;
  return ok;
}

// Sends a character composed of two as the first, a backspace and the second, so one element can
// take three bytes. The bytes are gathered in the lent buffer to save writes.
int write_apl_text(const uint8_t* value, uint8_t* buffer, uint32_t buffer_length) {
  const uint32_t n = count_of(value);
  if (n == 0) return ok;
  if (!ensure_open()) return failed;
  const int fd = serial().fd;
  uint32_t used = 0;
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t first = 0, second = 0;
    ovstot(sub_data(value)[i], first, second);
    buffer[used++] = ttrout(first);
    if (second != 0) {
      buffer[used++] = backspace;
      buffer[used++] = ttrout(second);
    }
    // Emptied when fewer than four bytes are left, so the three bytes of the next element always
    // fit. With 1792 bytes this happens from 1789 on.
    if (buffer_length - used < 4) {
      if (!write_all(fd, buffer, used)) return failed;
      used = 0;
    }
  }
  return used == 0 || write_all(fd, buffer, used) ? ok : failed;
}

// Waits a little for input: the task sleeps while other work runs.
void wait_for_input(int fd, int32_t ms, ws* w) {
  // At most 20 ms at a time, so that the caller's loop gets back to its attention and timeout
  // tests soon.
  const int step = static_cast<int>(std::clamp<int32_t>(ms, 1, 20));
  if (task_io* t = task_of(w)) {
    t->sleep_a_while(step);
    return;
  }
  pollfd p{fd, POLLIN, 0};
  ::poll(&p, 1, step);
}

// Code 6 reads bytes straight into the result; code 7 reads into the buffer, translates each byte
// and joins overstruck pairs. Input ends at the terminator, at the maximum, at an attention or at
// the timeout, and each of these answers ok with what has come so far.
int read_input(int32_t code, uint8_t* buffer, uint32_t buffer_length, uint8_t* result, uint32_t space, ws* w) {
  serial_line& s = serial();
  const int32_t* par = s.parameters;
  // The smaller of the wanted maximum and the room in the result, never below 0. With a space of
  // 100 and a maximum of 80 the limit is 68.
  const int64_t limit = std::max<int64_t>(0, std::min<int64_t>(int64_t{space} - 32, par[inp::maximum]));
  const bool timed = par[inp::timeout] != -1;
  const auto start = std::chrono::steady_clock::now();
  // With a possible terminator the bytes are fetched one by one, so that nothing after it is taken
  // from the line and lost to the next read.
  const bool single = par[inp::terminator] <= 255;
  uint8_t* out = result + 16;
  // count is the length of the text and position the cursor in it. They part only after a
  // backspace, which moves the cursor back without shortening the text.
  int64_t count = 0, position = 0;
  task_io* t = task_of(w);
  for (;;) {
    int64_t want = single ? 1 : limit - count;
    if (code == 7 && !single) want = std::min<int64_t>(want, int64_t{buffer_length} - 1);
    // Reached at once when the limit is 0; the result is then an empty vector.
    if (want <= 0) break;
    uint8_t* into = code == 6 ? out + count : buffer;
    const ssize_t got = ::read(s.fd, into, static_cast<size_t>(want));
    // These error numbers only mean that nothing has arrived yet. Any other ends the read, and
    // what was gathered is not reported.
    if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return failed;
    bool done = false;
    if (got > 0) {
      // Done before the echo and the terminator test, so both see the stripped byte.
      if (par[inp::strip])
        for (ssize_t i = 0; i < got; ++i) into[i] &= 0x7F;
      if (par[inp::echo] && t) t->ascii_line_send(into, static_cast<size_t>(got));
      int32_t tested = -1;
      if (code == 6) {
        // Looking at the first byte is enough: reads are single when a terminator can match, and a
        // block read has one that no byte equals.
        tested = into[0] & 0x7F;
        count += got;
      } else {
        for (ssize_t i = 0; i < got; ++i) {
          const uint8_t byte = into[i];
          // For A, backspace, B the cursor returns to 0 and B is combined with the A there. When
          // the pair has no composed character, B replaces A. The count stays 1 throughout. A
          // backspace at the very start is stored like any other byte.
          if (byte == backspace && position > 0) {
            --position;
          } else {
            const uint8_t c = ttrin(byte);
            if (position == count) {
              out[position++] = c;
              ++count;
            } else {
              const uint8_t composed = ovstin(out[position], c);
              out[position++] = composed != 0 ? composed : c;
            }
          }
          // The terminator is a terminal code: the byte as it came.
          tested = byte;
        }
      }
      // The terminator has been stored by now, so it is the last character of the result.
      done = tested == par[inp::terminator] || count >= limit;
    }
    if (done) break;
    // An attention ends the read early but is not an error.
    if (par[inp::stop_on_attention] && t && t->check_event_attention() > 0) break;
    int32_t rest = 20;
    if (timed) {
      const auto elapsed =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
      // Measured from the start of the request, not from the last byte. A timeout of 0 therefore
      // takes what is waiting in one pass and returns.
      if (elapsed >= par[inp::timeout]) break;
      rest = static_cast<int32_t>(par[inp::timeout] - elapsed);
    }
    // Waits only when the last read brought nothing, so a steady stream is drained without pauses.
    if (got <= 0) wait_for_input(s.fd, rest, w);
  }
  // Written last, since the length is known only now; the characters are already in place behind
  // the header.
  char_vector_head(static_cast<uint32_t>(count), result);
  return ok;
}

// --- Miscellaneous ----------------------------------------------------------------------------

// The version number of the running kernel as four BCD digits (major,
// minor, patch), as a system version is given.
int32_t system_version() {
  utsname u{};
  if (::uname(&u) != 0) return 0;
  int major = 0, minor = 0, patch = 0;
  // Parts missing from the release text keep their 0.
  std::sscanf(u.release, "%d.%d.%d", &major, &minor, &patch);
  // Minor and patch have one digit each and are capped at 9. Release 6.8.12 gives the digits 0 6 8
  // 9, that is 1673.
  return (std::min(major, 99) / 10 << 12 | std::min(major, 99) % 10 << 8) | std::min(minor, 9) << 4 |
         std::min(patch, 9);
}

// The processor family: 1 32-bit x86, 2 64-bit x86, 3 64-bit ARM, 4 other
// ARM, 0 any other.
int32_t processor_kind() {
  utsname u{};
  if (::uname(&u) != 0) return 0;
  const std::string m = u.machine;
  if (m == "x86_64") return 2;
  // Matches i386 to i686: the second character is left open.
  if (m.size() == 4 && m[0] == 'i' && m.substr(2) == "86") return 1;
  if (m == "aarch64" || m == "arm64") return 3;
  // Tested after arm64, which begins with the same letters.
  if (m.rfind("arm", 0) == 0) return 4;
  return 0;
}

int read_error_text(int32_t a, uint8_t* result, uint32_t space) {
  // The argument's sign is turned, so a program passes the number with the opposite sign to the
  // one error_text takes. The text goes through UTF-8 so that its wording can be compared, and is
  // turned back below.
  std::string text = internal_to_utf8(
      std::span(error_text(-a), std::strlen(reinterpret_cast<const char*>(error_text(-a)))));
  // The C library's text for a number it does not know.
  if (text.rfind("Unknown error", 0) == 0) text = "Unknown error: " + std::to_string(a);
  const std::vector<uint8_t> internal = utf8_to_internal(text).text;
  const uint32_t n = static_cast<uint32_t>(internal.size());
  // 16 bytes of header and room for the padding, which is at most 3.
  if (space < n + 20) return space_short;
  char_vector_head(n, result);
  if (n) std::memcpy(result + 16, internal.data(), n);
  return ok;
}

// Undoes what set_folder_path added: a stored "src:A" gives "src". With nothing left, the current
// directory is meant.
std::string folder_of(const std::vector<uint8_t>& stored) {
  std::vector<uint8_t> text = stored;
  // The file name "A" that the path was given, and the ":" before it.
  const uint8_t a = fontin('A'), colon = fontin(':');
  if (!text.empty() && text.back() == a) text.pop_back();
  if (!text.empty() && text.back() == colon) text.pop_back();
  std::string path = internal_to_utf8(text);
  return path.empty() ? "." : path;
}

int read_folder_listing(const host_device_state& state, uint8_t* result, uint32_t space) {
  const std::string folder = folder_of(state.folder_path);
  DIR* d = ::opendir(folder.c_str());
  // A folder that cannot be opened is not refused: the request succeeds with the integer -43 in
  // place of the text, so a program has to look at the type of the result.
  if (!d) return int_scalar(-43, result, space);
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    struct stat st{};
    // stat follows links, so a link to a regular file is listed. Folders and entries that cannot
    // be examined are left out.
    if (::stat((folder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
  }
  ::closedir(d);
  // The order of readdir is not defined; sorting makes the listing repeatable.
  std::sort(names.begin(), names.end());
  uint8_t* out = result + 16;
  uint32_t n = 0;
  const uint8_t blank = fontin(' '), cr = fontin('\r');
  for (const std::string& name : names) {
    const std::vector<uint8_t> internal = utf8_to_internal(name).text;
    // 16 bytes of header, 4 of type, 1 for the carriage return and 4 to spare for the padding,
    // besides the name and what is already there.
    if (uint64_t{space} < uint64_t{n} + internal.size() + 21 + 4) return space_short;
    uint8_t codes[10] = {};
    int type_length = 0, creator_length = 0;
    const std::string path = folder + "/" + name;
    const bool typed = cs_nreadtype(path.c_str(), 0, codes, &type_length, &creator_length, sizeof codes) == 0 &&
                       type_length == 4;
    // Always four characters, so that each name starts at the fifth of its line. Blanks stand for
    // a file without a usable type.
    for (int i = 0; i < 4; ++i) out[n++] = typed && codes[i] != 0 ? codes[i] : blank;
    std::memcpy(out + n, internal.data(), internal.size());
    n += static_cast<uint32_t>(internal.size());
    out[n++] = cr;
  }
  char_vector_head(n, result);
  return ok;
}

int read_launch_documents(uint8_t* result, uint32_t space) {
  uint8_t* out = result + 16;
  uint32_t n = 0;
  const uint8_t cr = fontin('\r');
  for (const std::string& path : launch_documents()) {
    const std::vector<uint8_t> internal = utf8_to_internal(path).text;
    // Tested before each path is copied, with some bytes to spare over the header, the carriage
    // return and the padding.
    if (uint64_t{n} + internal.size() + 26 >= space) return space_short;
    if (!internal.empty()) std::memcpy(out + n, internal.data(), internal.size());
    n += static_cast<uint32_t>(internal.size());
    out[n++] = cr;
  }
  char_vector_head(n, result);
  return ok;
}

int set_folder_path(host_device_state& state, const uint8_t* value) {
  if (!is_characters(value) || rank_of(value) > 1) return wrong_value;
  const uint32_t n = count_of(value);
  // Room is kept for the two characters added below, so at most 253 are accepted.
  if (n + 3 > 256) return wrong_length;
  const uint8_t* text = sub_data(value);
  // Kept in internal characters and not looked up here; a folder that does not exist shows only
  // when it is listed.
  state.folder_path.assign(text, text + n);
  const uint8_t colon = fontin(':');
  if (n == 0 || text[n - 1] != colon) state.folder_path.push_back(colon);
  state.folder_path.push_back(fontin('A'));
  return ok;
}

int set_file_type(int32_t a, const uint8_t* value, ws* w) {
  if (!is_characters(value) || rank_of(value) > 1) return wrong_value;
  uint8_t type[4];
  // The type is packed into the integer with the first character in the high byte: hexadecimal
  // 54455854 gives T, E, X, T.
  for (int i = 0; i < 4; ++i) type[i] = fontin(static_cast<uint8_t>(static_cast<uint32_t>(a) >> (24 - 8 * i)));
  return ntype(sub_data(value), static_cast<int32_t>(count_of(value)), 0, type, 4, nullptr, 0, w);
}

// Takes a pair, the option's number and its value. A refusal by get_n_integers is passed on as the
// device's answer.
int set_option(const uint8_t* value) {
  int32_t v[2];
  uint32_t n = 0;
  const int r = get_n_integers(value, v, 2, &n);
  if (r != 0) return r;
  if (n != 2) return wrong_length;
  if (v[0] == 0) {
    gReproduceQuadMountBug = v[1];
    return ok;
  }
  if (v[0] == 1) {
    // Accepted without effect while there is no windowing side; the option does not load it.
    if (g_windowing && g_windowing->right_arrow_extends_session) g_windowing->right_arrow_extends_session(v[1] != 0);
    return ok;
  }
  return wrong_value;
}

// Asks for the windowing side, loading it if need be, and answers 24 when there is still none or
// it has no reads.
int to_windowing_read(host_device_state& state, int32_t component, int32_t code, int32_t a, int32_t b,
                      uint8_t* result, uint32_t space, ws* w) {
  const windowing_devices* d = windowing();
  if (!d || !d->read) return unknown;
  return d->read(state, component, code, a, b, result, space, w);
}

int to_windowing_write(host_device_state& state, int32_t component, int32_t code, int32_t a, int32_t b,
                       const uint8_t* value, ws* w) {
  const windowing_devices* d = windowing();
  if (!d || !d->write) return unknown;
  return d->write(state, component, code, a, b, value, w);
}

}  // namespace


// --- Serial line ------------------------------------------------------------------------------

int mac_open_terminal(const char* path) {
  // O_NOCTTY keeps the device from becoming the controlling terminal, and O_NONBLOCK keeps the
  // open from waiting for a carrier.
  const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  serial_line& s = serial();
  // The settings found go into the shared line, where close_serial takes them from. Opening a
  // second device while one is open would therefore lose the first one's settings. The caller
  // stores the descriptor.
  if (::tcgetattr(fd, &s.oldterm) != 0) {
    ::close(fd);
    return -1;
  }
  s.newterm = s.oldterm;
  make_raw(s.newterm);
  // Input that came before raw mode is thrown away with this change.
  if (::tcsetattr(fd, TCSAFLUSH, &s.newterm) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void mac_close_serial_ports() { close_serial(); }

int w1000_arbio(int32_t code, uint8_t* buffer, uint32_t buffer_length, const uint8_t* value, ws* w) {
  flush_session(w);
  switch (code) {
    case 3: return write_line_settings(value);
    case 5: {
      if (const int r = check_output_text(value)) return r;
      // An empty text succeeds without opening the device.
      if (count_of(value) == 0) return ok;
      if (!ensure_open()) return failed;
      return write_all(serial().fd, sub_data(value), count_of(value)) ? ok : failed;
    }
    case 6: return set_name_or_parameters(value);
    case 7: {
      if (const int r = check_output_text(value)) return r;
      return write_apl_text(value, buffer, buffer_length);
    }
    case 8: {
      close_serial();
      // Unlike a plain close, this forgets the device, so a new name has to be written before the
      // next transfer. The six parameters stay.
      serial().name.clear();
      return ok;
    }
    default: return unknown;
  }
}

int r1000_arbio(int32_t code, uint8_t* buffer, uint32_t buffer_length, uint8_t* result, uint32_t space, ws* w) {
  if (code == 3) return read_line_settings(result, space);
  flush_session(w);
  // read_input subtracts the same 32 from the space, so its limit cannot be negative on that
  // account.
  if (space < 32) return space_short;
  if (!ensure_open()) return failed;
  if (code != 6 && code != 7) return unknown;
  return read_input(code, buffer, buffer_length, result, space, w);
}

// --- Function keys ------------------------------------------------------------------------------

int r1000_funckeys(uint8_t* result, uint32_t space, ws* w) {
  task_io* t = task_of(w);
  uint8_t* out = result + 16;
  uint32_t n = 0;
  for (int32_t key = 1; key <= pfk::settable; ++key) {
    std::vector<uint8_t> text;
    const int r = t ? t->get_pf_key(key, text) : get_pf_key(key, text);
    // A key without a text still gives its lone zero byte, so the position of the later keys is
    // kept.
    if (r != 0) text.clear();
    if (uint64_t{n} + text.size() + 21 > space) return space_short;
    if (!text.empty()) std::memcpy(out + n, text.data(), text.size());
    n += static_cast<uint32_t>(text.size());
    out[n++] = 0;
  }
  char_vector_head(n, result);
  return ok;
}

int w1000_funckeys(const uint8_t* value, ws* w) {
  if (!is_characters(value) || rank_of(value) > 1) return wrong_value;
  task_io* t = task_of(w);
  const uint8_t* text = sub_data(value);
  const uint32_t n = count_of(value);
  uint32_t at = 0;
  for (int32_t key = 1; key <= pfk::settable; ++key) {
    const void* end = at < n ? std::memchr(text + at, 0, n - at) : nullptr;
    // There must be one zero byte for each settable key. Keys before the missing one have been set
    // by then and stay set; anything after the last zero byte is ignored.
    if (!end) return wrong_value;
    const uint32_t length = static_cast<uint32_t>(static_cast<const uint8_t*>(end) - (text + at));
    if (length + 1 > pfk::text_max + 1) return wrong_value;
    const int r = t ? t->set_pf_key(key, text + at, length) : set_pf_key(key, text + at, length);
    if (r != 0) return r;
    at += length + 1;
  }
  return ok;
}

// --- Miscellaneous ------------------------------------------------------------------------------

int r1000_misc(host_device_state& state, int32_t code, int32_t a, int32_t b, uint8_t* result, uint32_t space,
               ws* w) {
  switch (code) {
    case 2:
      // The session window's typeahead: a terminal session has none.
      if (!g_windowing) return wrong_value;
      return to_windowing_read(state, 1, code, a, b, result, space, w);
    case 3:
    case 35: return to_windowing_read(state, 1, code, a, b, result, space, w);
    case 24:
      if (space < 36) return space_short;
      // Five integers, hence 16 + 20 = 36 bytes.
      return int_vector({2, system_version(), processor_kind(), 0, 0}, result, space);
    case 25: {
      if (space < 44) return space_short;
      const std::time_t now = std::time(nullptr);
      std::tm local{};
      ::localtime_r(&now, &local);
      // The C library counts years from 1900 and months from 0.
      return int_vector({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                         local.tm_sec, 0},
                        result, space);
    }
    case 26: return int_scalar(state.last_print_answer, result, space);
    case 29: return read_launch_documents(result, space);
    case 30:
      return int_vector({gPrintAction ? 1 : 0, static_cast<int32_t>(launch_documents().size())}, result, space);
    // The last native error number of this task; write 31 sets it back to 0.
    case 31: return int_scalar(*get_task_native_errno(w), result, space);
    case 32: return read_error_text(a, result, space);
    case 33: return read_folder_listing(state, result, space);
    default: return unknown;
  }
}

namespace {

// Write 35: eight characters are the dialog's rectangle (top, left, bottom,
// right, high byte first); a character matrix held by a variable becomes
// the definition, remembered by the variable's symbol entry.
int write_dialog(host_device_state& state, const uint8_t* value, ws* w) {
  if (sub_type(value) != ty::character) return wrong_value;
  const uint32_t rank = sub_rank4(value) / 4;
  if (rank == 1 && sub_count(value) == 8) {
    const uint8_t* d = sub_data(value);
    // The cast makes each pair signed, so the bytes 255 and 254 are -2.
    for (int i = 0; i < 4; ++i) state.dialog_rect[i] = int16_t(rd_be16(d + 2 * i));
    return ok;
  }
  if (rank != 2) return wrong_value;
  const uint8_t* base = w->at(0);
  // The matrix must be held by a variable, since only its symbol entry is kept. The result of an
  // expression has no such owner and is refused.
  if (value < base + heap_first(w) || value >= base + w->heap_top) return wrong_value;
  const auto block = static_cast<uint32_t>(value - base);
  if ((blk_flags(w, block) & blk::kind_mask) != owner::symbol) return wrong_value;
  const uint32_t entry = blk_owner(w, block);
  if (entry < wsl::user_symtab || entry >= wsl::user_symtab + sym::entry_size * w->sym_count) return wrong_value;
  // An entry of this workspace only, which is why the channel sets it to 0 when the workspace is
  // replaced.
  state.dialog_definition = entry;
  return ok;
}

}  // namespace

int w1000_misc(host_device_state& state, int32_t code, int32_t a, int32_t b, const uint8_t* value, ws* w) {
  flush_session(w);
  if (code == 35) return write_dialog(state, value, w);
  switch (code) {
    case 1:
    case 5:
    case 6:
    case 25:
    case 26: return to_windowing_write(state, 1, code, a, b, value, w);
    case 7:
    case 8:
      // The keyboard layouts are the desktop's; a terminal has none to switch.
      if (!g_windowing) return ok;
      return to_windowing_write(state, 1, code, a, b, value, w);
    case 15:
    // 15 turns the setting off and 16 turns it on.
    case 16: settings().safety = code == 16; return ok;
    case 27: return save_resources() == 0 ? ok : failed;
    case 31: *get_task_native_errno(w) = 0; return ok;
    case 33: return set_folder_path(state, value);
    case 34: return set_file_type(a, value, w);
    case 36: return set_option(value);
    default: return unknown;
  }
}

// --- Host memory --------------------------------------------------------------------------------

host_memory_blocks::block* host_memory_blocks::find(int32_t id, bool handle) {
  auto it = blocks.find(id);
  if (it == blocks.end() || it->second.handle != handle) return nullptr;
  return &it->second;
}

namespace {

// The largest block a program may ask for.
constexpr int64_t largest_block = int64_t{1} << 30;

// A refused size gives the number 0 as an ordinary result, not an error answer, so the program has
// to test for it. The bytes start as zeros.
int32_t new_block(host_memory_blocks& memory, int32_t size, bool handle) {
  if (size < 0 || size > largest_block) return 0;
  const int32_t id = memory.next_id++;
  auto& b = memory.blocks[id];
  b.handle = handle;
  b.bytes.assign(static_cast<size_t>(size), 0);
  return id;
}

int read_bytes(host_memory_blocks::block* b, int32_t offset, int32_t count, uint8_t* result, uint32_t space) {
  // A null block is accepted, so that callers can pass what find gives. The sum is formed in 64
  // bits, where a large offset and count cannot wrap round to a small number.
  if (!b || count < 0 || offset < 0 || int64_t{offset} + count > static_cast<int64_t>(b->bytes.size()))
    return wrong_value;
  if (space < 16 + round4(static_cast<uint64_t>(count))) return space_short;
  char_vector_head(static_cast<uint32_t>(count), result);
  if (count > 0) std::memcpy(result + 16, b->bytes.data() + offset, static_cast<size_t>(count));
  return ok;
}

}  // namespace

int r1000_memory(host_memory_blocks& memory, int32_t code, int32_t a, int32_t b, uint8_t* result, uint32_t space) {
  switch (code) {
    case 1: return int_scalar(new_block(memory, a, true), result, space);
    case 2:
    case 7: {
      // Code 2 releases only blocks with a handle and code 7 only those without.
      if (!memory.find(a, code == 2)) return wrong_value;
      memory.blocks.erase(a);
      return int_scalar(0, result, space);
    }
    case 3:
    case 4: {
      host_memory_blocks::block* h = memory.find(a, true);
      if (!h) return wrong_value;
      // The state is only recorded: the requests here do not consult it.
      h->locked = code == 3;
      return int_scalar(0, result, space);
    }
    case 5: {
      host_memory_blocks::block* h = memory.find(a, true);
      if (!h || b < 0 || b > largest_block) return wrong_value;
      // Keeps the contents up to the smaller of the two sizes and fills new bytes with zeros.
      h->bytes.resize(static_cast<size_t>(b), 0);
      return int_scalar(0, result, space);
    }
    case 6: return int_scalar(new_block(memory, a, false), result, space);
    case 8: {
      const long pages = ::sysconf(_SC_AVPHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
      // Multiplied in 64 bits and capped at 2 to the power 30, which is also reported when the
      // system gives no figure. 8 GiB available reads as 1073741824.
      const int64_t free = pages > 0 && page > 0 ? int64_t{pages} * page : largest_block;
      return int_scalar(static_cast<int32_t>(std::min(free, largest_block)), result, space);
    }
    case 9: return read_bytes(memory.find(a, false), 0, b, result, space);
    case 10: return read_bytes(memory.find(a, true), 0, b, result, space);
    default: return unknown;
  }
}

int w1000_memory(host_memory_blocks& memory, int32_t code, int32_t a, int32_t b, const uint8_t* value) {
  if (code != 9 && code != 10) return unknown;
  if (!is_characters(value)) return wrong_value;
  host_memory_blocks::block* block = memory.find(a, code == 10);
  // b is an offset only for blocks with a handle; the others are written from their start.
  const int32_t offset = code == 10 ? b : 0;
  const uint32_t n = count_of(value);
  // A write does not enlarge a block: a text that would run past its end is refused as a whole.
  if (!block || offset < 0 || int64_t{offset} + n > static_cast<int64_t>(block->bytes.size())) return wrong_value;
  if (n) std::memcpy(block->bytes.data() + offset, sub_data(value), n);
  return ok;
}

// --- The windowing side ------------------------------------------------------------------------

void set_windowing_devices(const windowing_devices* devices) { g_windowing = devices; }
void set_windowing_loader(windowing_loader loader) { g_loader = loader; }

namespace {
constexpr int32_t menus_component = 2, windows_component = 5;
// The same number is used by two components, so it is always tested together with the component.
constexpr int32_t choice_read = 100, port_request = 100;
constexpr int32_t printer_window = 2, first_host_window = 10;
}  // namespace

int r1000_windowing(host_device_state& state, int32_t component, int32_t code, int32_t a, int32_t b,
                    uint8_t* result, uint32_t space, ws* w) {
  // What needs no windows: the last menu choice, the current port, and the
  // window numbers that name no host window.
  if (component == menus_component && code == choice_read) {
    // Tested before the choice is cleared, so a read refused for space leaves it for the next.
    if (space < 24) return space_short;
    const int r = int_vector({state.menu_choice_id, state.menu_choice_item}, result, space);
    // Each choice is reported once; until another is stored, further reads give 0 0.
    state.menu_choice_id = state.menu_choice_item = state.menu_choice = 0;
    return r;
  }
  if (component == windows_component) {
    flush_session(w);
    if (code == port_request) return int_scalar(state.current_port, result, space);
    // Without windows no printer page is open; numbers 3 to 9 name no window.
    if (code == printer_window && !g_windowing) return wrong_value;
    // Holds with or without windows, and is answered without loading the windowing side. Only
    // codes from 10 on can start it, since the tests around this one look at the pointer alone.
    if (code > printer_window && code < first_host_window) return not_found;
    if (code < printer_window && !g_windowing) return not_found;
  }
  return to_windowing_read(state, component, code, a, b, result, space, w);
}

int w1000_windowing(host_device_state& state, int32_t component, int32_t code, int32_t a, int32_t b,
                    const uint8_t* value, ws* w) {
  if (component == windows_component && code == port_request) {
    flush_session(w);
    int32_t port = 0;
    if (get_one_integer(value, &port) != 0) return wrong_value;
    // Stored as given; a port can be set and read back without any windows.
    state.current_port = port;
    return ok;
  }
  if (component == menus_component && code == 107 && a < 20) return wrong_value;
  return to_windowing_write(state, component, code, a, b, value, w);
}

void store_host_menu_choice(host_device_state& state, int32_t menu, int32_t item) {
  state.menu_choice_id = menu;
  state.menu_choice_item = item;
  // Joins both numbers in one word, the menu in the high half: menu 129 and item 3 give 8454147.
  // The item is masked so that a negative one does not disturb the menu, and the shift is unsigned
  // to avoid signed overflow.
  state.menu_choice = static_cast<int32_t>((static_cast<uint32_t>(menu) << 16) | (static_cast<uint32_t>(item) & 0xFFFF));
}
// Does not call the loader, so a channel that ends or changes its workspace does not start the
// windowing side just to tell it.
const windowing_devices* windowing_devices_in_place() { return g_windowing; }

}  // namespace kova
