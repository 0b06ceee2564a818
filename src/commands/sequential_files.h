// The host-file layer the workspace storage shares: one sequential byte
// stream per interpreter thread, whole-file read and write, existence tests
// and 64-bit positions. Names are host paths in the display-font encoding;
// a name beginning with "~" takes the file-dialog rule of the libraries.
//
// Nothing here writes to the session: failures are answered as codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kova {

namespace seq {
constexpr int ok = 0;
constexpr int no_such_file = 1;
constexpr int failed = 3;
constexpr int end_of_file = 5;
}  // namespace seq

// Creates or truncates the file for binary writing as the thread's stream:
// 0, or 3. An open stream is not closed first.
int create_seq(const char* name);
// Opens an existing file for binary reading as the thread's stream: 0, 1
// when there is no such file, 3 on any other failure.
int open_seq(const char* name);
// Exactly count bytes: 0; 3 without a stream or on a read failure; 5 at the
// end of the file (also when it ends inside the count).
int read_seq(size_t count, void* buffer);
// 0; 3 without a stream or when the write falls short.
int write_seq(size_t count, const void* buffer);
// Closes the stream if there is one (3 when closing fails); the stream is
// forgotten in every case.
int close_seq();

// The whole file in a new block from malloc with a NUL after it (the caller
// frees it); null when it cannot be opened, sized or read. `size` (when not
// null) gets its length.
char* load_file(const char* name, size_t* size = nullptr);
// A file replaced with new bytes without ever leaving it partly written,
// in pieces: the bytes go to the name with "~" appended as
// they come (the file is created at the first write or at `finish`);
// `finish` syncs and renames it over the old file. The first failure is
// kept and later writes are dropped; `finish` answers it (0 or the host's
// errno) and removes the partial file, as the destructor does for a
// replacement never finished.
class file_replacement {
 public:
  explicit file_replacement(const char* name);
  ~file_replacement();
  file_replacement(const file_replacement&) = delete;
  file_replacement& operator=(const file_replacement&) = delete;
  void write(const void* data, size_t count);
  int finish();

 private:
  bool open();
  std::string path_, temp_;
  int fd_ = -1;
  int error_ = 0;
  bool done_ = false;
};

// A file's bytes, read whole into memory.
// `data` is null when the file cannot be opened or read (errno tells why).
class file_view {
 public:
  explicit file_view(const char* name);
  ~file_view();
  file_view(const file_view&) = delete;
  file_view& operator=(const file_view&) = delete;
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// 1 when the file can be opened for reading (a folder cannot), else 0.
int is_file(const char* name);

}  // namespace kova
