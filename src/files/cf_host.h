// Host primitives of the component files: plain bytes at offsets of one host
// file, with nothing known of the block structure above them.
//
// Every primitive stores the host's result (an errno value, 0 when the call
// succeeded) in the caller's result word, so that the latest failure can be
// shown (`host_error_text`). Return values, except for the size and the
// text: 0 success; 1 no such file (the opening calls); 3 any other failure;
// 4 locked or busy (the opening calls after their retries, the lock call).
//
// Names are host paths in the display-font encoding. A file reference is a
// POSIX file descriptor; closing sets it to −1.
//
// Sharing rests on open-file-description locks, which keep two opens apart
// even inside one process and are not dropped when another descriptor of
// the file closes:
//  - the open mode is a lock on a sentinel byte far past any data: an open
//    for this task alone holds a write lock there for its life, a shared
//    open (and an open for reading) a read lock;
//  - the lock of one operation, and a file hold, is a write lock on bytes 0
//    to 0xFFFFFFFF.
// A component file carries the type "KVFL" and the creator "RUZe" as the
// extended attributes user.kova.type and user.kova.creator, or in a sidecar
// file (the name with ".kvmeta" appended) where the file system refuses
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/workspace.h"

namespace kova {

namespace cfh {
constexpr int ok = 0;
constexpr int no_such_file = 1;
constexpr int failed = 3;
constexpr int busy = 4;

constexpr int open_attempts = 20;        // an open refused because the file is in use
constexpr uint32_t open_wait_ticks = 30; // between them (a tick is 1/60 second)
constexpr uint32_t lock_sleep_ms = 100;  // a try of `host_lock_afl`: its wait is retries + 1 of them
constexpr uint32_t lock_slice_ms = 100;  // the wait in the kernel's queue between yields

constexpr int64_t lock_start = 0;            // the range of an operation's lock
constexpr int64_t lock_length = 0xFFFFFFFF;
constexpr int64_t mode_lock_start = int64_t{1} << 62;  // the sentinel byte of the open mode

constexpr char type_attr[] = "user.kova.type";
constexpr char creator_attr[] = "user.kova.creator";
constexpr char file_type[] = "KVFL";
constexpr char file_creator[] = "RUZe";
constexpr char sidecar_suffix[] = ".kvmeta";
constexpr size_t max_path = 4095;  // longer host paths are refused (ENAMETOOLONG)
}  // namespace cfh

// The host path of a name (`host_process_filename` in its full-path form)
// into `spec`: 0, or ENAMETOOLONG for a path the host cannot take.
int make_afl_spec(const char* name, std::string& spec);

// Creates the file, which must not exist yet, with the component-file type
// and creator, and closes it: 0, or 3 (EEXIST when the name is in use).
int host_create_afl(const char* name, int* result);
// Opens an existing file for reading (others may read it too) or for
// reading and writing, for the caller alone when `exclusive` is set, else
// shared with other shared opens. A file in use in a way that excludes the
// open is tried 20 times 30 ticks apart, the attention check of the task of
// `w` (when given) polled all the while, its requests left pending in `w`
// for the caller to see: then 4. 0 with *ref set; 1 no such file (at once);
// 3 any other failure.
int host_open_afl_read(const char* name, int* ref, int* result, ws* w = nullptr);
int host_open_afl_write(const char* name, bool exclusive, int* ref, int* result, ws* w = nullptr);
// count bytes at the byte offset: 0, or 3 on a failure or a short read.
int host_read_afl(size_t count, int64_t offset, void* buffer, int ref, int* result);
// count bytes at the byte offset; a file that ends before the offset is
// first extended with zero bytes up to it. 0, or 3 on a failure or a short
// write.
int host_write_afl(size_t count, int64_t offset, const void* buffer, int ref, int* result);
// Data and size of the file on the disk before the call returns: 0, or 3.
int host_sync_afl(int ref, int* result);
// Closes the file (its locks go with it) and sets *ref to −1 in every case:
// 0, or 3.
int host_close_afl(int* ref, int* result);
// The lock of one operation. retries < 0: 4 at once; 0: one attempt; n > 0:
// a wait in the kernel's queue of at most (n + 1) × 100 ms, so that the
// users of a busy file take it in turn; other tasks run every 100 ms of it.
// 0 locked; 4 still locked elsewhere; 3 any other failure.
int host_lock_afl(int ref, int* result, int retries);
// Releases that lock: 0 whatever the host says.
int host_unlock_afl(int ref, int* result);
// The file's length in bytes (0 when it cannot be had).
int64_t host_physical_size(int ref, int* result);
// Deletes the file (and its sidecar): 0, or 3 (EBUSY while another open of
// the file, in this process or another, still has it).
int host_erase_afl(const char* name, int* result);
// Renames a file inside its own folder, never over an existing file: 0, or
// 3 (EIO when the two names lie in different folders, EEXIST when the new
// name is in use).
int host_rename_afl(const char* old_name, const char* new_name, int* result);
// The host's text for a result word, in the display-font encoding, cut to
// size − 1 characters and ended with a zero.
void host_error_text(int result, char* buffer, size_t size);

// For tests: after `writes` more successful writes every write, extension,
// sync, creation, rename and erase fails with EIO, as if the process had been stopped there.
// A negative count switches the failure off.
void host_fail_after_writes(int64_t writes);

}  // namespace kova
