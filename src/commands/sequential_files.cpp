// Sequential streams and whole-file helpers.
#include "commands/sequential_files.h"

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/libraries.h"
#include "host/host_files.h"

namespace kova {

namespace {

constexpr int standard_streams = 2;  // the host form the standard file streams take

// Returned by reference so that opening and closing can assign the thread's stream; it is null
// until the first successful open.
std::FILE*& stream() {
  static thread_local std::FILE* f = nullptr;
  return f;
}

// A null name counts as empty. Only the stream functions expand the name first; the whole-file
// helpers pass theirs straight to the host conversion.
std::string host_name(const char* name) {
  return host_process_filename(expand_file_selector_path(name ? name : "", false, nullptr).c_str(), standard_streams);
}

}  // namespace

int create_seq(const char* name) {
  std::FILE* f = std::fopen(host_name(name).c_str(), "wb");
  if (!f) return seq::failed;
  stream() = f;
  return seq::ok;
}

int open_seq(const char* name) {
  // Cleared so that a stale code cannot be taken for this call's; an open that fails without
  // setting it counts as no such file.
  errno = 0;
  std::FILE* f = std::fopen(host_name(name).c_str(), "rb");
  if (!f) return errno == ENOENT || errno == 0 ? seq::no_such_file : seq::failed;
  stream() = f;
  return seq::ok;
}

int read_seq(size_t count, void* buffer) {
  std::FILE* f = stream();
  if (!f) return seq::failed;
  const size_t n = std::fread(buffer, 1, count, f);
  if (n == count) return seq::ok;
  return std::ferror(f) ? seq::failed : seq::end_of_file;
}

int write_seq(size_t count, const void* buffer) {
  std::FILE* f = stream();
  if (!f || std::fwrite(buffer, 1, count, f) != count) return seq::failed;
  return seq::ok;
}

// Writes are buffered, so a full disk may show only here, after every `write_seq` answered 0.
int close_seq() {
  std::FILE* f = stream();
  stream() = nullptr;
  if (f && std::fclose(f) != 0) return seq::failed;
  return seq::ok;
}

char* load_file(const char* name, size_t* size) {
  std::FILE* f = std::fopen(host_process_filename(name, standard_streams).c_str(), "rb");
  if (!f) return nullptr;
  long length = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
  if (length < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return nullptr;
  }
  // The extra byte holds the NUL and keeps the request above zero for an empty file, which
  // therefore gives a block, not null.
  char* block = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
  if (!block || std::fread(block, 1, static_cast<size_t>(length), f) != static_cast<size_t>(length)) {
    std::fclose(f);
    std::free(block);
    return nullptr;
  }
  block[length] = 0;
  std::fclose(f);
  if (size) *size = static_cast<size_t>(length);
  return block;
}

file_replacement::file_replacement(const char* name) {
  if (!name || !*name) {
    error_ = ENOENT;
    return;
  }
  path_ = host_process_filename(name, standard_streams);
  temp_ = path_ + "~";
}

file_replacement::~file_replacement() {
  if (fd_ >= 0) ::close(fd_);
  // Unlinks only what this object opened: if opening failed, a file already under the temporary
  // name stays.
  if (!done_ && fd_ >= 0) ::unlink(temp_.c_str());
}

bool file_replacement::open() {
  if (fd_ >= 0) return true;
  if (error_) return false;
  fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) error_ = errno;
  return fd_ >= 0;
}

void file_replacement::write(const void* data, size_t count) {
  if (!open()) return;
  const auto* p = static_cast<const uint8_t*>(data);
  // A short write goes on from where it stopped: of 10 bytes with 6 taken, the next call gets the
  // last 4. An interrupted call is repeated.
  size_t done = 0;
  while (done < count && error_ == 0) {
    const ssize_t n = ::write(fd_, p + done, count - done);
    if (n > 0) done += static_cast<size_t>(n);
    else if (n < 0 && errno != EINTR) error_ = errno;
  }
}

int file_replacement::finish() {
  if (done_) return error_;
  open();
  // Set before any step can fail, so a second call returns the same result and the destructor
  // leaves the files alone.
  done_ = true;
  if (fd_ < 0) return error_;
  int e = error_;
  // The data must reach the disk before the rename, or a crash could leave the name on an
  // incomplete file.
  if (e == 0 && ::fsync(fd_) != 0) e = errno;
  if (::close(fd_) != 0 && e == 0) e = errno;
  fd_ = -1;
  if (e == 0 && ::rename(temp_.c_str(), path_.c_str()) != 0) e = errno;
  error_ = e;
  if (e != 0) {
    ::unlink(temp_.c_str());
    return e;
  }
  const size_t slash = path_.rfind('/');
  // "a" gives ".", "/a" gives "/", "/x/a" gives "/x".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path_.substr(0, slash);
  // Syncing the folder makes the rename itself durable; failure here is ignored, as the new file
  // is already in place.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

// Read, not mapped: another program that shortens a mapped file would stop
// the interpreter with SIGBUS.
file_view::file_view(const char* name) {
  data_ = reinterpret_cast<const uint8_t*>(load_file(name, &size_));
}

file_view::~file_view() { std::free(const_cast<uint8_t*>(data_)); }

int is_file(const char* name) {
  if (!name || !*name) return 0;
  const std::string path = host_process_filename(name, standard_streams);
  struct stat st{};
  // Folders are ruled out here because on Linux opening one for reading succeeds.
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  std::fclose(f);
  return 1;
}

}  // namespace kova
