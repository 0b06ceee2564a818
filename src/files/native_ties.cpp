// Native files: the tie table, the operations on tied files and the cs_
// primitives under them.
#include "files/native_ties.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands/libraries.h"
#include "core/supervisor.h"
#include "host/charset.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

// Keeps the table of a task's tied native files and carries out the operations on them with Linux
// descriptors. An operation on a tie looks up its slot with find_tie, runs cs_ primitives or lseek
// on the slot's descriptor, and answers 0 or a failure code. Failures leave an error number or a
// text in the table through fail_host and fail_text, which nerror later turns into APL characters.
// A slot with tie 0 is free; a used one owns its descriptor and its path. Reads and writes share
// the descriptor's file position, which failed reads put back.
constexpr char type_attr[] = "user.kova.type";
constexpr char creator_attr[] = "user.kova.creator";
constexpr char sidecar_suffix[] = ".kvmeta";  // type and creator where xattrs are refused
constexpr char lock_text[] = "File locking not supported under Linux";
constexpr int64_t largest_position = INT32_MAX;
constexpr long largest_transfer = 1L << 30;  // bytes of one read or write call
constexpr size_t zero_block = 1024;

// --- Recording failures -------------------------------------------------------------

// A failure that is not a host call's: the text is the message.
int fail_text(native_file_table& t, const char* text) {
  // -1 is no errno value and tells nerror to use the kept text. strncpy writes no zero when the
  // text fills the space, hence the one stored after it. The 68 lets callers record and return the
  // failure in one statement.
  t.last_error = -1;
  std::strncpy(t.last_error_text, text, nat::error_text_size - 1);
  t.last_error_text[nat::error_text_size - 1] = 0;
  return 68;
}
// A failed host call: its error number, or the text when it left none.
int fail_host(native_file_table& t, int error, const char* text) {
  // The number comes in as an argument, since a free, close or lseek between the failing call and
  // this one could change errno.
  if (error == 0) return fail_text(t, text);
  t.last_error = error;
  return 68;
}
// A position, count or size that does not fit 32 bits.
int fail_too_large(native_file_table& t) { return fail_host(t, EOVERFLOW, ""); }

int free_slot(const native_file_table& t) {
  for (int i = 0; i < nat::slots; ++i)
    if (t.slot[i].tie == 0) return i;
  return -1;
}
bool tie_in_use(const native_file_table& t, int32_t tie) {
  for (const native_slot& s : t.slot)
    if (s.tie != 0 && s.tie == tie) return true;
  return false;
}

// Frees the path and makes the slot free again. The descriptor is left alone, so callers close it
// or take it out of the slot first.
void release(native_slot& s) {
  std::free(s.path);
  s = native_slot{};
}

// Where a new tie goes: a slot, or -1 with the failure kept.
int new_tie_slot(native_file_table& t, int32_t tie) {
  if (tie == 0 || tie_in_use(t, tie)) {
    fail_text(t, "Duplicate tie number");
    return -1;
  }
  const int i = free_slot(t);
  if (i < 0) fail_text(t, "Too many tied files");
  return i;
}

// The slot takes over `path`, which release frees later, so the caller must not free it.
void fill_slot(native_slot& s, char* path, int32_t tie, int fd, int32_t mode) {
  s.path = path;
  s.path_length = static_cast<int32_t>(std::strlen(path));
  s.tie = tie;
  s.fd = fd;
  s.access_mode = mode;
  s.remote = 0;
}

// Goes on after short reads. End of file before n bytes answers false as an error does; errno
// tells the two apart if the caller cleared it.
bool read_whole(int fd, uint8_t* to, size_t n) {
  while (n > 0) {
    const long k = cs_read(fd, 0, to, static_cast<long>(n));
    if (k <= 0) return false;
    to += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

// The bytes a UTF-8 lead byte starts (1 for anything that reads as "?").
int utf8_length(uint8_t b) {
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  // Lead bytes of four-byte sequences end up here as well: their code points do not fit the 16
  // bits convert_from_unicode takes, so each of their bytes becomes a "?".
  return 1;
}
// How many bytes the sequence that ends `data[0, n)` still lacks.
int utf8_missing(const uint8_t* data, uint64_t n) {
  // Looking back 2 bytes is enough for sequences of up to 3. With E2 82 at the end, 82 is a
  // continuation, E2 starts 3 bytes and 2 are there, so 1 is missing. E2 alone gives 2, and a
  // complete E2 82 AC gives 0 because both bytes looked at are continuations.
  for (uint64_t back = 1; back <= 2 && back <= n; ++back) {
    const uint8_t b = data[n - back];
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const int len = utf8_length(b);
    return len > static_cast<int>(back) ? len - static_cast<int>(back) : 0;
  }
  return 0;
}

// Decodes n bytes at `data` in place, one internal character a code point;
// a byte that starts no sequence (or a sequence broken off by a byte that
// does not continue it) reads as "?" and takes one byte. Answers the count.
uint64_t decode_utf8(uint8_t* data, uint64_t n) {
  // Working in place is possible because `out` never passes `in`: a character takes one byte out
  // and at least one in.
  uint64_t in = 0, out = 0;
  while (in < n) {
    const uint8_t b = data[in];
    const int len = utf8_length(b);
    uint32_t point = b;
    bool ok = b < 0x80 || len > 1;
    if (len > 1) {
      if (in + len > n) ok = false;
      for (int k = 1; ok && k < len; ++k) ok = (data[in + k] & 0xC0) == 0x80;
      if (ok) {
        // The lead byte keeps 5 or 4 payload bits and each continuation adds 6: E2 82 AC gives 2,
        // then 0x82, then 0x20AC.
        point = len == 2 ? b & 0x1F : b & 0x0F;
        for (int k = 1; k < len; ++k) point = (point << 6) | (data[in + k] & 0x3F);
      }
    }
    if (ok) {
      data[out++] = convert_from_unicode(static_cast<uint16_t>(point));
      in += len;
    } else {
      data[out++] = convert_from_unicode('?');
      in += 1;
    }
  }
  return out;
}

void restore_position(int fd, int64_t position) {
  // A position of -1 comes from a failed lseek, as on a pipe; there is nothing to go back to then.
  if (position >= 0) ::lseek(fd, position, SEEK_SET);
}

// Reads code 8 text into the buffer: `count` characters, or as many as
// there are (count < 0) within `size` bytes. 0, 4 or 68 as nread.
int read_utf8(native_file_table& t, int fd, uint8_t* buffer, uint64_t size, int32_t count, uint64_t& chars) {
  chars = 0;
  for (;;) {
    uint64_t ask;
    if (count >= 0) {
      if (chars >= static_cast<uint64_t>(count)) return 0;
      // A character takes at least one byte, so asking for as many bytes as characters are wanted
      // does not read past them in well-formed text. For 3 characters of C3 A9 E2 82 AC 61 the
      // first round reads 3 bytes, completes the last character with 2 more and decodes 2
      // characters; the second round asks for 1 byte.
      ask = static_cast<uint64_t>(count) - chars;
    } else {
      // The last 2 bytes of the buffer are kept for completing a character cut off by the read.
      // Without room for at least one byte besides them the answer is 4.
      if (chars + 2 >= size) return 4;
      ask = size - 2 - chars;
    }
    ask = std::min<uint64_t>(ask, largest_transfer);
    uint8_t* at = buffer + chars;
    errno = 0;
    const long k = cs_read(fd, 0, at, static_cast<long>(ask));
    if (k < 0) return fail_host(t, errno, "Problem reading from file");
    if (k == 0) return count < 0 ? 0 : fail_text(t, "Insufficient data available");
    uint64_t n = static_cast<uint64_t>(k);
    if (const int missing = utf8_missing(at, n); missing > 0) {
      errno = 0;
      if (!read_whole(fd, at + n, static_cast<size_t>(missing)))
        return fail_host(t, errno, "Problem reading from file");
      n += static_cast<uint64_t>(missing);
    }
    // Decoding can shrink the text, so the next read starts right after the characters made so
    // far, not after the bytes read.
    chars += decode_utf8(at, n);
  }
}

// Extended attributes refused by the file system: the sidecar keeps them.
bool xattrs_refused(int e) { return e == ENOTSUP || e == EPERM; }

bool read_sidecar(const std::string& path, uint8_t (&codes)[8]) {
  const int fd = ::open((path + sidecar_suffix).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = read_whole(fd, codes, 8);
  ::close(fd);
  return ok;
}

}  // namespace

// One leading arrow is skipped before the name is resolved. The caller owns the result and frees
// it with std::free; null means that no path could be made.
char* full_path(const uint8_t* name, int32_t length) {
  if (length > 0 && (name[0] == ch::up_arrow || name[0] == ch::down_arrow)) {
    ++name;
    --length;
  }
  return get_pathname(name, length, 3);
}

// --- The task's table ----------------------------------------------------------------

native_file_table::~native_file_table() {
  for (native_slot& s : slot)
    if (s.tie != 0) {
      ::close(s.fd);
      release(s);
    }
}

native_file_table& get_task_native_files(ws* w) {
  ws_context& c = context_of(w);
  // Made on first use and owned by the context from then on. The cast below relies on nothing else
  // being stored in native_files.
  if (!c.native_files) c.native_files = std::make_unique<native_file_table>();
  return static_cast<native_file_table&>(*c.native_files);
}

int32_t* get_task_native_errno(ws* w) { return &get_task_native_files(w).last_error; }

void reset_errno() { errno = 0; }

int find_tie(int32_t tie, native_file_table& table) {
  // 0 is turned away before the search, since it would match a free slot.
  if (tie != 0)
    for (int i = 0; i < nat::slots; ++i)
      if (table.slot[i].tie == tie) return i;
  fail_text(table, "Invalid tie number");
  return -1;
}

int32_t nget_next_tie(ws* w) {
  // Starting at 0 means that negative ties alone still give 1. Ties 3 and 7 give 8, as gaps are
  // not filled; the answer 0 reports that no larger number exists.
  int32_t largest = 0;
  for (const native_slot& s : get_task_native_files(w).slot) largest = std::max(largest, s.tie);
  return largest == INT32_MAX ? 0 : largest + 1;
}

void nuntie_all(ws* w) {
  native_file_table& t = get_task_native_files(w);
  for (native_slot& s : t.slot)
    if (s.tie != 0) {
      cs_close(s.fd);
      release(s);
    }
  t.last_error = 0;
}

int native_too_large(ws* w) { return fail_too_large(get_task_native_files(w)); }
int native_fail_text(const char* text, ws* w) { return fail_text(get_task_native_files(w), text); }

// --- Operations --------------------------------------------------------------------

int ntie(const uint8_t* name, int32_t length, int32_t tie, int32_t mode, int32_t share, ws* w) {
  native_file_table& t = get_task_native_files(w);
  // Sharing is refused before a slot is sought or a file opened. No text is recorded here;
  // nat_ioerror supplies it for code 12.
  if (share != 0) return 12;
  const int i = new_tie_slot(t, tie);
  if (i < 0) return 68;
  char* path = full_path(name, length);
  if (!path) return fail_text(t, "Can't form pathname");
  const int fd = cs_open(path, 0, mode);
  if (fd < 0) {
    const int e = errno;
    std::free(path);
    return fail_host(t, e, "File not found or problem opening file");
  }
  fill_slot(t.slot[i], path, tie, fd, mode);
  return 0;
}

int ncreate(const uint8_t* name, int32_t length, int32_t tie, int32_t permissions, ws* w) {
  native_file_table& t = get_task_native_files(w);
  // The slot is found first: cs_create cuts an existing file to 0 bytes, which must not happen for
  // a duplicate tie or a full table.
  const int i = new_tie_slot(t, tie);
  if (i < 0) return 68;
  char* path = full_path(name, length);
  if (!path) return fail_text(t, "Can't form pathname");
  reset_errno();
  const int fd = cs_create(path, 0, permissions);
  if (fd < 0) {
    const int e = errno;
    std::free(path);
    return fail_host(t, e, "Problem creating file");
  }
  fill_slot(t.slot[i], path, tie, fd, 2);
  return 0;
}

int nuntie(int32_t tie, ws* w) {
  native_file_table& t = get_task_native_files(w);
  const int i = find_tie(tie, t);
  // An unknown tie is no failure here, though find_tie has recorded its text.
  if (i < 0) return 0;
  const int fd = t.slot[i].fd;
  // The slot is released before the close, so the tie is gone even when closing fails.
  release(t.slot[i]);
  reset_errno();
  if (cs_close(fd) != 0) return fail_host(t, errno, "Problem closing file");
  return 0;
}

int nread(int32_t* count_out, uint8_t* buffer, uint64_t size, int32_t tie, int32_t code, int32_t count,
          int32_t bits, int32_t start, ws* w) {
  native_file_table& t = get_task_native_files(w);
  *count_out = 0;
  const int i = find_tie(tie, t);
  if (i < 0) return 68;
  const native_slot& s = t.slot[i];
  if (s.access_mode == 1) return fail_text(t, "File open for writing only");
  // Bits round up to whole bytes: 10 elements of 1 bit need (10 + 7) / 8 = 2 bytes. Without a
  // count the whole buffer may be filled.
  const uint64_t need = count >= 0 ? (static_cast<uint64_t>(count) * static_cast<uint64_t>(bits) + 7) / 8 : size;
  // Code 8 may read two bytes more to finish a character.
  if (count >= 0 && need + (code == 8 ? 2 : 0) > size) return 4;

  reset_errno();
  // Kept so that a failed read can leave the file position where it was.
  const int64_t position = ::lseek(s.fd, 0, SEEK_CUR);
  if (start != nat::current) {
    const int64_t end = ::lseek(s.fd, 0, SEEK_END);
    if (end < 0) return fail_host(t, errno, "Problem reading from file");
    // A given start is checked against the end before anything is read. With everything asked for,
    // a start at or behind the end fails, whereas reading from a current position at the end gives
    // 0 elements.
    const bool short_of_data = count >= 0 ? end < int64_t{start} + static_cast<int64_t>(need) : start >= end;
    if (short_of_data) {
      restore_position(s.fd, position);
      return fail_text(t, "Insufficient data available");
    }
    if (::lseek(s.fd, start, SEEK_SET) < 0) {
      const int e = errno;
      restore_position(s.fd, position);
      return fail_host(t, e, "Problem reading from file");
    }
  }

  if (code == 8) {
    uint64_t chars = 0;
    const int r = read_utf8(t, s.fd, buffer, size, count, chars);
    if (r == 0 && chars > static_cast<uint64_t>(largest_position)) {
      restore_position(s.fd, position);
      return fail_too_large(t);
    }
    if (r != 0) {
      restore_position(s.fd, position);
      return r;
    }
    *count_out = static_cast<int32_t>(chars);
    return 0;
  }

  uint64_t got = 0;
  while (got < need) {
    const long ask = static_cast<long>(std::min<uint64_t>(need - got, largest_transfer));
    errno = 0;
    const long k = cs_read(s.fd, 0, buffer + got, ask);
    if (k == 0) break;
    if (k < 0) {
      const int e = errno;
      restore_position(s.fd, position);
      return fail_host(t, e, "Problem reading from file");
    }
    got += static_cast<uint64_t>(k);
    // A short read is taken as the end of the data; the checks below decide whether that was
    // enough.
    if (k < ask) break;
  }
  if (count < 0) {
    // A full buffer does not show whether the file ended there, so the buffer must be at least one
    // byte larger than the data.
    if (got >= size) {
      restore_position(s.fd, position);
      return 4;
    }
    // 10 bytes of a 32-bit code are 80 bits, 16 more than 2 elements, and fail; 12 bytes give 3
    // elements.
    if ((got * 8) % static_cast<uint64_t>(bits) != 0) {
      restore_position(s.fd, position);
      return fail_text(t, "Wrong number of bytes remain for data type requested");
    }
    const uint64_t n = got * 8 / static_cast<uint64_t>(bits);
    if (n > static_cast<uint64_t>(largest_position)) {
      restore_position(s.fd, position);
      return fail_too_large(t);
    }
    *count_out = static_cast<int32_t>(n);
  } else {
    if (got < need) {
      restore_position(s.fd, position);
      return fail_text(t, "Insufficient data available");
    }
    *count_out = count;
  }
  if (code == 4)
    for (uint64_t k = 0; k < got; ++k) buffer[k] = fontin(buffer[k]);
  return 0;
}

int nwrite(int32_t tie, int32_t code, int32_t start, uint64_t bytes, uint8_t* buffer, ws* w) {
  native_file_table& t = get_task_native_files(w);
  const int i = find_tie(tie, t);
  if (i < 0) return 68;
  const native_slot& s = t.slot[i];
  if (s.access_mode == 0) return fail_text(t, "File open for reading only");
  reset_errno();
  if (start != nat::current) {
    const int64_t position = ::lseek(s.fd, 0, SEEK_CUR);
    if (position < 0) return fail_host(t, errno, "Problem writing to file");
    const int64_t to = start == nat::at_end ? ::lseek(s.fd, 0, SEEK_END) : ::lseek(s.fd, start, SEEK_SET);
    if (to < 0) {
      const int e = errno;
      restore_position(s.fd, position);
      return fail_host(t, e, "Problem writing to file");
    }
  }
  // The translation overwrites the caller's buffer, so that must be a staging copy and not the APL
  // data itself.
  if (code == 4)
    for (uint64_t k = 0; k < bytes; ++k) buffer[k] = fontout(buffer[k]);
  uint64_t done = 0;
  while (done < bytes) {
    const long ask = static_cast<long>(std::min<uint64_t>(bytes - done, largest_transfer));
    errno = 0;
    const long k = cs_write(s.fd, 0, buffer + done, ask);
    if (k <= 0) return fail_host(t, errno, "Problem writing to file");
    done += static_cast<uint64_t>(k);
  }
  return 0;
}

int nsize(int32_t* size, int32_t tie, ws* w) {
  native_file_table& t = get_task_native_files(w);
  *size = 0;
  const int i = find_tie(tie, t);
  if (i < 0) return 68;
  const int fd = t.slot[i].fd;
  reset_errno();
  const int64_t position = ::lseek(fd, 0, SEEK_CUR);
  // The size is the position reached by seeking to the end. The old position must be put back,
  // since reads and writes without a start go on from it.
  const int64_t end = position < 0 ? -1 : ::lseek(fd, 0, SEEK_END);
  if (end < 0 || ::lseek(fd, position, SEEK_SET) < 0) return fail_host(t, errno, "Problem finding size of file");
  if (end > largest_position) return fail_too_large(t);
  *size = static_cast<int32_t>(end);
  return 0;
}

int nresize(int32_t tie, int32_t size, ws* w) {
  native_file_table& t = get_task_native_files(w);
  const int i = find_tie(tie, t);
  if (i < 0) return 68;
  if (t.slot[i].access_mode == 0) return fail_text(t, "Resize not allowed - file open for reading only");
  int32_t current = 0;
  if (const int r = nsize(&current, tie, w); r != 0) return r;
  reset_errno();
  if (cs_resize(t.slot[i].fd, 0, current, size) != 0) return fail_host(t, errno, "Problem resizing file");
  return 0;
}

int nerase(const uint8_t* name, int32_t length, int32_t tie, ws* w) {
  native_file_table& t = get_task_native_files(w);
  char* path = full_path(name, length);
  if (!path) return fail_text(t, "Out of system memory");
  // A tie given with the name is a cross-check: the path in its slot must equal the resolved name
  // character for character, and an unknown tie fails too.
  if (tie != 0) {
    bool matches = false;
    for (const native_slot& s : t.slot)
      if (s.tie == tie) matches = std::strcmp(s.path, path) == 0;
    if (!matches) {
      std::free(path);
      return fail_text(t, "File name does not match tie number");
    }
  }
  // A file may be tied more than once; every tie with this path is closed and released before the
  // file is removed.
  for (native_slot& s : t.slot)
    if (s.tie != 0 && std::strcmp(s.path, path) == 0) {
      cs_close(s.fd);
      release(s);
    }
  reset_errno();
  const int r = cs_remove(path);
  const int e = errno;
  // The sidecar goes only once the file itself is gone. There may be none, so the result is
  // ignored.
  if (r == 0) ::unlink((std::string(path) + sidecar_suffix).c_str());
  std::free(path);
  if (r != 0) return fail_host(t, e, "File not found, or problem erasing file");
  return 0;
}

int nrename(const uint8_t* old_name, int32_t old_length, const uint8_t* new_name, int32_t new_length, int32_t tie,
            ws* w) {
  native_file_table& t = get_task_native_files(w);
  char* new_path = full_path(new_name, new_length);
  if (!new_path) return fail_text(t, "Out of system memory");
  reset_errno();
  std::string old_path;
  native_slot* tied = nullptr;
  int64_t position = 0;
  if (tie != 0) {
    const int i = find_tie(tie, t);
    if (i < 0) {
      std::free(new_path);
      return 68;
    }
    tied = &t.slot[i];
    old_path = tied->path;
    // Only the given tie is closed for the rename and reopened at this position. Other ties of the
    // same path keep their descriptors, which stay valid when a file is renamed, and just get the
    // new path below.
    position = ::lseek(tied->fd, 0, SEEK_CUR);
    if (position < 0 || cs_close(tied->fd) != 0) {
      const int e = errno;
      std::free(new_path);
      return fail_host(t, e, "Problem renaming file");
    }
    tied->fd = -1;
  } else {
    char* p = full_path(old_name, old_length);
    if (!p) {
      std::free(new_path);
      return fail_text(t, "Out of system memory");
    }
    old_path = p;
    std::free(p);
  }

  // Every tie of the old file is reopened at its position under the name it
  // ends up with.
  auto reopen = [&](const char* path) {
    tied->fd = cs_open(path, 0, tied->access_mode);
    return tied->fd >= 0 && ::lseek(tied->fd, position, SEEK_SET) >= 0;
  };
  if (cs_rename(old_path.c_str(), new_path) != 0) {
    const int e = errno;
    // The file still has its old name, so the tie goes back to it. The error was saved before,
    // since cs_open changes errno.
    if (tied) reopen(old_path.c_str());
    std::free(new_path);
    return fail_host(t, e, "Problem renaming file");
  }
  int result = 0;
  if (tied && !reopen(new_path)) result = fail_host(t, errno, "Problem renaming file");

  const int32_t length = static_cast<int32_t>(std::strlen(new_path));
  // The first matching slot takes over new_path itself and later ones get a copy, as each slot
  // frees its own path. If none matches, new_path is freed at the end.
  bool given = false;
  for (native_slot& s : t.slot) {
    if (s.tie == 0 || old_path != s.path) continue;
    char* p = new_path;
    if (given) {
      p = static_cast<char*>(std::malloc(size_t(length) + 1));
      if (!p) {
        result = fail_text(t, "Out of system memory");
        continue;
      }
      std::memcpy(p, new_path, size_t(length) + 1);
    }
    given = true;
    std::free(s.path);
    s.path = p;
    s.path_length = length;
  }
  if (!given) std::free(new_path);
  return result;
}

int nlock(int32_t tie, ws* w) {
  native_file_table& t = get_task_native_files(w);
  const int i = find_tie(tie, t);
  if (i < 0) return 68;
  char message[nat::error_text_size];
  const int r = cs_lock(t.slot[i].fd, 0, 0, -1, 0, 10000, message);
  fail_text(t, message);
  return r;
}

namespace {
// The path of a name (tie 0) or a tie; null with the failure kept.
char* name_or_tie_path(const uint8_t* name, int32_t length, int32_t tie, native_file_table& t) {
  if (tie == 0) {
    char* p = full_path(name, length);
    if (!p) fail_text(t, "Out of system memory");
    return p;
  }
  const int i = find_tie(tie, t);
  if (i < 0) return nullptr;
  char* p = static_cast<char*>(std::malloc(size_t(t.slot[i].path_length) + 1));
  if (!p) {
    fail_text(t, "Out of system memory");
    return nullptr;
  }
  std::memcpy(p, t.slot[i].path, size_t(t.slot[i].path_length) + 1);
  return p;
}
}  // namespace

int ntype(const uint8_t* name, int32_t length, int32_t tie, const uint8_t* type, int32_t type_length,
          const uint8_t* creator, int32_t creator_length, ws* w) {
  native_file_table& t = get_task_native_files(w);
  char* path = name_or_tie_path(name, length, tie, t);
  if (!path) return 68;
  reset_errno();
  const int r = cs_ntype(path, 0, type, type_length, creator, creator_length);
  std::free(path);
  // cs_ntype reports a host failure only through errno. Code 20 leaves last_error alone, and
  // nat_ioerror records a text for it when no trap is set.
  if (r == 68) t.last_error = errno;
  return r;
}

int nreadtype(const uint8_t* name, int32_t length, int32_t tie, uint8_t* buffer, int32_t* type_length,
              int32_t* creator_length, uint32_t size, ws* w) {
  native_file_table& t = get_task_native_files(w);
  char* path = name_or_tie_path(name, length, tie, t);
  if (!path) return 68;
  reset_errno();
  int tl = 0, cl = 0;
  const int r = cs_nreadtype(path, 0, buffer, &tl, &cl, static_cast<int>(std::min<uint32_t>(size, INT_MAX)));
  std::free(path);
  *type_length = tl;
  *creator_length = cl;
  if (r == 68) t.last_error = errno;
  return r;
}

int nerror(uint32_t* length, uint8_t* buffer, uint32_t size, ws* w) {
  native_file_table& t = get_task_native_files(w);
  *length = 0;
  std::vector<uint8_t> text;
  if (t.last_error == -1) {
    for (const char* c = t.last_error_text; *c; ++c) text.push_back(fontin(static_cast<uint8_t>(*c)));
  } else {
    const char* message = nullptr;
    my_error_text(t.last_error, &message);
    std::string s = message;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    if (s.size() > 255) s.resize(255);
    text = utf8_to_internal(s).text;
  }
  if (text.size() > size) return 4;
  std::copy(text.begin(), text.end(), buffer);
  *length = static_cast<uint32_t>(text.size());
  return 0;
}

int nnums(uint32_t* count, uint8_t* buffer, uint32_t size, ws* w) {
  *count = 0;
  for (const native_slot& s : get_task_native_files(w).slot) {
    if (s.tie == 0) continue;
    if (4 * (*count + 1) > size) return 4;
    std::memcpy(buffer + 4 * *count, &s.tie, 4);
    ++*count;
  }
  return 0;
}

int nnames(uint32_t* rows, uint32_t* columns, uint8_t* buffer, uint64_t size, ws* w) {
  const native_file_table& t = get_task_native_files(w);
  uint32_t r = 0, c = 0;
  for (const native_slot& s : t.slot)
    if (s.tie != 0) {
      ++r;
      c = std::max(c, static_cast<uint32_t>(s.path_length));
    }
  *rows = *columns = 0;
  if (uint64_t{r} * c > size) return 4;
  uint8_t* row = buffer;
  for (const native_slot& s : t.slot) {
    if (s.tie == 0) continue;
    std::memset(row, ch::blank, c);
    for (int32_t k = 0; k < s.path_length; ++k) row[k] = fontin(static_cast<uint8_t>(s.path[k]));
    row += c;
  }
  *rows = r;
  *columns = c;
  return 0;
}

// --- The cs_ primitives ---------------------------------------------------------------

int cs_create(const char* path, int, int permissions) {
  // An existing file is emptied. The permissions count only for a file made here and are reduced
  // by the umask.
  return ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(permissions));
}

int cs_open(const char* path, int, int mode) {
  errno = 0;
  struct stat st;
  if (::stat(path, &st) != 0) return -1;
  // Indexed by the low two bits of the mode: 6 & 3 = 2 opens for reading and writing.
  static constexpr int flags[4] = {O_RDONLY, O_WRONLY, O_RDWR, O_RDWR};
  return ::open(path, flags[mode & 3] | O_CLOEXEC);
}

int cs_close(int fd) { return ::close(fd) == 0 ? 0 : -1; }

int cs_remove(const char* path) { return std::remove(path) == 0 ? 0 : -1; }

int cs_rename(const char* old_path, const char* new_path) { return std::rename(old_path, new_path) == 0 ? 0 : -1; }

long cs_read(int fd, int, void* buffer, long length) {
  for (;;) {
    const ssize_t k = ::read(fd, buffer, static_cast<size_t>(length));
    // A signal before any byte arrived is no failure, so the call is repeated. Short counts go
    // back to the caller.
    if (k < 0 && errno == EINTR) continue;
    return static_cast<long>(k);
  }
}

long cs_write(int fd, int, const void* buffer, long length) {
  for (;;) {
    const ssize_t k = ::write(fd, buffer, static_cast<size_t>(length));
    if (k < 0 && errno == EINTR) continue;
    return static_cast<long>(k);
  }
}

int64_t cs_lseek(int fd, int, int32_t offset, int whence) { return ::lseek(fd, off_t{offset}, whence); }

int64_t our_lseek64(int fd, const int32_t* high, uint32_t low, int whence) {
  // Only offsets from 0 to 2^31 - 1 fit the 32-bit offset of cs_lseek; a nonzero high word or a
  // set top bit answers -1.
  if (*high != 0 || static_cast<int32_t>(low) < 0) return -1;
  return cs_lseek(fd, 0, static_cast<int32_t>(low), whence);
}

int cs_resize(int fd, int, int64_t current_size, int64_t new_size) {
  if (current_size == new_size) return 0;
  const int64_t position = ::lseek(fd, 0, SEEK_CUR);
  if (position < 0) return 68;
  if (new_size > current_size) {
    // Growing writes real zeros at the end, at most 1024 bytes at a time, and then goes back to
    // the old position. From 100 to 2500 bytes the writes are 1024, 1024 and 352.
    if (::lseek(fd, 0, SEEK_END) < 0) return 68;
    static const uint8_t zeros[zero_block] = {};
    for (int64_t left = new_size - current_size; left > 0;) {
      const long n = static_cast<long>(std::min<int64_t>(left, zero_block));
      if (cs_write(fd, 0, zeros, n) != n) return 68;
      left -= n;
    }
    return ::lseek(fd, position, SEEK_SET) < 0 ? 68 : 0;
  }
  // A position behind the new end moves to the new end; otherwise the next write there would leave
  // a gap of zeros. A negative size fails here, as lseek refuses it.
  if (new_size < position && ::lseek(fd, new_size, SEEK_SET) < 0) return 68;
  return ::ftruncate(fd, new_size) == 0 ? 0 : 68;
}

int cs_ntype(const char* path, int, const uint8_t* type, int type_length, const uint8_t* creator,
             int creator_length) {
  // A length of 0 leaves that code as it is. The answer 20 becomes the message about 4 characters
  // in nat_ioerror, or LENGTH ERROR under a trap.
  if ((type_length != 0 && type_length != 4) || (creator_length != 0 && creator_length != 4)) return 20;
  struct stat st;
  if (::stat(path, &st) != 0) return 68;
  char codes[2][4];
  const uint8_t* given[2] = {type_length ? type : nullptr, creator_length ? creator : nullptr};
  const char* attrs[2] = {type_attr, creator_attr};
  bool refused = false;
  for (int k = 0; k < 2; ++k) {
    if (!given[k]) continue;
    for (int c = 0; c < 4; ++c) codes[k][c] = static_cast<char>(fontout(given[k][c]));
    if (!refused && ::setxattr(path, attrs[k], codes[k], 4, 0) != 0) {
      if (!xattrs_refused(errno)) return 68;
      refused = true;
    }
  }
  if (!refused) return 0;
  // The file system refuses extended attributes: the sidecar keeps both.
  const std::string p = path;
  uint8_t kept[8] = {};
  // The old sidecar is read first so that a code not given survives the rewrite. Without a sidecar
  // the zeros stay, which cs_nreadtype hands back as 0.
  read_sidecar(p, kept);
  for (int k = 0; k < 2; ++k)
    if (given[k]) std::memcpy(kept + 4 * k, codes[k], 4);
  const int fd = ::open((p + sidecar_suffix).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return 68;
  const bool ok = cs_write(fd, 0, kept, 8) == 8;
  const int e = errno;
  if (::close(fd) != 0 || !ok) {
    if (!ok) errno = e;
    return 68;
  }
  errno = 0;
  return 0;
}

int cs_nreadtype(const char* path, int, uint8_t* buffer, int* type_length, int* creator_length, int buffer_size) {
  if (buffer_size < 10) return 4;
  uint8_t codes[8] = {};
  const char* attrs[2] = {type_attr, creator_attr};
  bool sidecar = false;
  for (int k = 0; k < 2; ++k) {
    char value[4];
    // An attribute that is missing, refused by the file system or longer than 4 bytes leads to the
    // sidecar instead of a failure.
    const ssize_t n = ::getxattr(path, attrs[k], value, 4);
    if (n == 4) {
      std::memcpy(codes + 4 * k, value, 4);
    } else if (n < 0 && errno != ENODATA && errno != ERANGE) {
      if (!xattrs_refused(errno)) return 68;
      sidecar = true;
    } else {
      sidecar = true;
    }
  }
  if (sidecar) {
    uint8_t kept[8];
    // Fills only bytes the attributes left at 0, so attributes win over the sidecar.
    if (read_sidecar(path, kept))
      for (int k = 0; k < 8; ++k)
        if (codes[k] == 0) codes[k] = kept[k];
  }
  errno = 0;
  // The type goes to bytes 0 to 3 and the creator to 5 to 8, the layout sfntype_monadic reads. A
  // zero byte is kept as 0 and not translated.
  for (int k = 0; k < 4; ++k) {
    buffer[k] = codes[k] ? fontin(codes[k]) : 0;
    buffer[5 + k] = codes[4 + k] ? fontin(codes[4 + k]) : 0;
  }
  buffer[4] = buffer[9] = 0;
  *type_length = *creator_length = 4;
  return 0;
}

int cs_lock(int, int, int, int32_t, int32_t, int32_t, char* message) {
  errno = -1;
  std::strcpy(message, lock_text);
  return 24;
}

}  // namespace kova
