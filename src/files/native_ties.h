// Native files: the per-interpreter tie table, the operations on tied host
// files (`ntie`, `nread`, `nwrite` ...) and beneath them the `cs_`
// primitives, thin wrappers of single POSIX calls that the import and
// export functions share.
//
// The `n` operations answer 0 for success or a code: 4 the caller's buffer
// is too small (WS FULL), 12 a refused argument, 20 a wrong length, 24 not
// supported, 68 a failure whose cause is kept as the last native error
// (⎕NERROR). Names reach them in the internal character set; host paths are
// in the display-font encoding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/workspace.h"

namespace kova {

namespace nat {
constexpr int slots = 50;
constexpr size_t error_text_size = 80;
constexpr int no_memory = 68;
constexpr int32_t current = -1;  // a start position: the current file position
constexpr int32_t at_end = -2;   // a start position: the end of the file
constexpr int32_t all = -1;      // an element count: everything to the end
}  // namespace nat

struct native_slot {
  char* path = nullptr;      // full host path, owned by the slot
  int32_t path_length = 0;
  int32_t tie = 0;           // 0: a free slot
  int32_t fd = -1;
  int32_t access_mode = 0;   // as ⎕NTIE was given it (0 to 6); 2 for ⎕NCREATE
  uint8_t remote = 0;        // the remote-side mark of the name (always 0 here)
};

// One per interpreter, kept in its context; closing it closes every tie.
struct native_file_table : layer_state {
  native_slot slot[nat::slots]{};
  int32_t last_error = 0;  // 0 none yet, -1 the text below, else an error number
  char last_error_text[nat::error_text_size]{};
  ~native_file_table() override;
};

// --- The task's table ------------------------------------------------------------
// The table (made on first use).
native_file_table& get_task_native_files(ws* w);
int32_t* get_task_native_errno(ws* w);
void reset_errno();
// The slot of a tie, or -1 with "Invalid tie number" kept (a tie of 0 included).
int find_tie(int32_t tie, native_file_table& table);
// One more than the largest tie in use (ties below 1 ignored), 1 when none.
int32_t nget_next_tie(ws* w);
// Closes every tie; the last error number becomes 0 (its text stays).
void nuntie_all(ws* w);
// Keeps "value too large" as the last native error (a position, count or
// size that does not fit 32 bits) or the given text: both answer 68.
int native_too_large(ws* w);
int native_fail_text(const char* text, ws* w);

// The full host path of a name (internal characters), one leading ↑ or ↓
// (the remote-side marks) dropped first; from malloc, null when it cannot
// be formed.
char* full_path(const uint8_t* name, int32_t length);

// --- Operations on the table --------------------------------------------------------
int ntie(const uint8_t* name, int32_t length, int32_t tie, int32_t mode, int32_t share, ws* w);
int ncreate(const uint8_t* name, int32_t length, int32_t tie, int32_t permissions, ws* w);
int nuntie(int32_t tie, ws* w);
// Reads `count` elements of `bits` each (nat::all: as much as there is, at
// most `size` bytes) at `start` (nat::current: the current position) into
// `buffer`; code 4 bytes come back in internal characters and code 8 text
// decoded, one internal character a byte. `*count_out` is the elements read.
int nread(int32_t* count_out, uint8_t* buffer, uint64_t size, int32_t tie, int32_t code, int32_t count,
          int32_t bits, int32_t start, ws* w);
// Writes `bytes` bytes at `start` (nat::current, nat::at_end or a position);
// for code 4 the buffer is first translated to the display font, in place.
int nwrite(int32_t tie, int32_t code, int32_t start, uint64_t bytes, uint8_t* buffer, ws* w);
int nsize(int32_t* size, int32_t tie, ws* w);
int nresize(int32_t tie, int32_t size, ws* w);
int nerase(const uint8_t* name, int32_t length, int32_t tie, ws* w);
int nrename(const uint8_t* old_name, int32_t old_length, const uint8_t* new_name, int32_t new_length, int32_t tie,
            ws* w);
int nlock(int32_t tie, ws* w);
// Type and creator: four internal characters each, or none (unchanged).
int ntype(const uint8_t* name, int32_t length, int32_t tie, const uint8_t* type, int32_t type_length,
          const uint8_t* creator, int32_t creator_length, ws* w);
// Writes type, NUL, creator, NUL (internal characters) into the buffer.
int nreadtype(const uint8_t* name, int32_t length, int32_t tie, uint8_t* buffer, int32_t* type_length,
              int32_t* creator_length, uint32_t size, ws* w);
// The text of the last native error in internal characters.
int nerror(uint32_t* length, uint8_t* buffer, uint32_t size, ws* w);
// The tie numbers in slot order, 4 bytes each.
int nnums(uint32_t* count, uint8_t* buffer, uint32_t size, ws* w);
// One row per tie in slot order, each path blank-padded to the longest.
int nnames(uint32_t* rows, uint32_t* columns, uint8_t* buffer, uint64_t size, ws* w);

// --- The cs_ primitives ---------------------------------------------------------------
// The second argument of those that have one is the remote-side mark (ignored).
// Descriptor, or -1 with errno set.
int cs_create(const char* path, int remote, int permissions);
// Clears errno; -1 when the path cannot be stat'ed; opens with the mode's two
// low bits (0 read only, 1 write only, 2 or 3 read and write).
int cs_open(const char* path, int remote, int mode);
int cs_close(int fd);
int cs_remove(const char* path);
int cs_rename(const char* old_path, const char* new_path);
// Bytes read (0 at the end of the file) or written, or -1.
long cs_read(int fd, int remote, void* buffer, long length);
long cs_write(int fd, int remote, const void* buffer, long length);
// Seeks by a 32-bit offset widened with its sign: the new position or -1.
int64_t cs_lseek(int fd, int remote, int32_t offset, int whence);
// -1 when the high word is not 0 or the low word is negative (offsets of
// 2 GB and more are refused); else as cs_lseek.
int64_t our_lseek64(int fd, const int32_t* high, uint32_t low, int whence);
// Grows the file with zero bytes or truncates it: 0 or 68, errno left.
int cs_resize(int fd, int remote, int64_t current_size, int64_t new_size);
// Type and creator of four internal characters each (or none: unchanged),
// kept in the file's extended attributes, else in a sidecar file: 0, 20, 68.
int cs_ntype(const char* path, int remote, const uint8_t* type, int type_length, const uint8_t* creator,
             int creator_length);
// Type, NUL, creator, NUL in internal characters (four NULs each when
// never set): 0, 4 (no room for 10 bytes), 68.
int cs_nreadtype(const char* path, int remote, uint8_t* buffer, int* type_length, int* creator_length,
                 int buffer_size);
// Always 24: errno -1 and the reason in `message` (at least 80 bytes).
int cs_lock(int fd, int remote, int type, int32_t start, int32_t length, int32_t timeout, char* message);

}  // namespace kova
