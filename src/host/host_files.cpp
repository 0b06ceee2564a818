// Host file helpers: file-name conversion and line-oriented text I/O.
#include "host/host_files.h"

#include "host/host_errors.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The canonical absolute path of an existing file or folder, or nothing.
bool resolve_existing(const std::string& path, std::string& out) {
  // With a null second argument realpath allocates the result itself, hence the free below. On
  // failure errno is left as realpath set it, and to_full_path reads it straight afterwards.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return false;
  out = resolved;
  std::free(resolved);
  return true;
}

bool is_folder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string with_final_slash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::string to_full_path(const std::string& name) {
  std::string resolved;
  if (resolve_existing(name, resolved)) {
    return is_folder(resolved) ? with_final_slash(resolved) : resolved;
  }
  // A file that does not exist yet is resolved through its folder.
  if (errno != ENOENT) return name;
  const auto slash = name.rfind('/');
  if (slash == std::string::npos) return name;
  // For "/new" the slash is at 0 and the folder must be "/", since an empty path would not
  // resolve; for "docs/new" the folder is "docs".
  const std::string folder = slash == 0 ? std::string("/") : name.substr(0, slash);
  if (!resolve_existing(folder, resolved) || !is_folder(resolved)) return name;
  return with_final_slash(resolved) + name.substr(slash + 1);
}

}  // namespace

std::string host_process_filename(const char* name, int direction) {
  if (name == nullptr) return std::string();
  const std::string given(name);
  if (direction >= 1 && direction <= 3) return given;
  if (given.find('/') != std::string::npos || given == "." || given == "..") {
    return to_full_path(given);
  }
  return given;
}

int check_file_exists(const char* name) {
  const std::string path = host_process_filename(name, 0);
  // Null and empty names both arrive here as an empty path and count as missing.
  if (path.empty()) return -43;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? 0 : kova::host_file_error(errno);
}

char* my_fgets(char* buffer, int size, std::FILE* stream) {
  if (buffer == nullptr || stream == nullptr || size <= 0) return nullptr;
  // The first character is read ahead of the loop so that a stream already at its end gives null
  // with the buffer untouched; an end met later only closes the text.
  int c = std::getc(stream);
  if (c == EOF) return nullptr;
  int stored = 0;
  while (c != EOF) {
    // One place is kept for the final zero. With size 4, "abcdef" stores "abc", pushes "d" back
    // and ends the text at buffer[3].
    if (stored >= size - 1) {
      // The buffer is full: the rest of the line is the next call's.
      std::ungetc(c, stream);
      break;
    }
    if (c == '\n') {
      buffer[stored++] = '\n';
      break;
    }
    if (c == '\r') {
      // A lone CR can only be told from CR LF by reading one character further. Whatever is not LF
      // goes back, and a single pushed-back character is all that ungetc guarantees.
      const int next = std::getc(stream);
      if (next != '\n' && next != EOF) std::ungetc(next, stream);
      buffer[stored++] = '\n';
      break;
    }
    buffer[stored++] = static_cast<char>(c);
    c = std::getc(stream);
  }
  buffer[stored] = '\0';
  return buffer;
}

int my_fputs(const char* text, std::FILE* stream) {
  if (text == nullptr) return 0;
  for (const char* p = text; *p != '\0'; ++p) {
    char c = *p;
    // Looking at p[1] stays inside the text because *p is not its final zero. "a\r\nb\n" goes out
    // as "a\rb\r".
    if (c == '\r' && p[1] == '\n') ++p;
    if (c == '\n') c = '\r';
    if (std::putc(c, stream) == EOF) return -1;
  }
  return 0;
}

// --- File type and creator -----------------------------------------------------------------

namespace {
constexpr char kTypeAttribute[] = "user.kova.type";
constexpr char kCreatorAttribute[] = "user.kova.creator";

// Shifts fix the byte order whatever the processor's own: 0x01020304 is stored as 1, 2, 3, 4.
// get_code is the exact inverse.
void put_code(unsigned char* out, uint32_t code) {
  out[0] = uint8_t(code >> 24);
  out[1] = uint8_t(code >> 16);
  out[2] = uint8_t(code >> 8);
  out[3] = uint8_t(code);
}

uint32_t get_code(const unsigned char* in) {
  return uint32_t(in[0]) << 24 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 8 | in[3];
}

// The parameters come creator first, but the type is stored first, as GetFileCreatorAndType
// expects it.
bool write_sidecar(const std::string& path, uint32_t creator, uint32_t type) {
  unsigned char bytes[8];
  put_code(bytes, type);
  put_code(bytes + 4, creator);
  std::FILE* f = std::fopen(FileInfoSidecarPath(path).c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes, 1, 8, f) == 8;
  // Buffered bytes may reach the disk only at fclose, so its failure counts as a failed write.
  if (std::fclose(f) != 0) ok = false;
  return ok;
}
}  // namespace

std::string FileInfoSidecarPath(const std::string& path) { return path + ".kvinfo"; }

int SetFileCreatorAndType(const char* name, uint32_t creator, uint32_t type) {
  const std::string path = host_process_filename(name, 0);
  // The length is tested before the file is looked up, so an overlong path gives -37 even when
  // nothing exists there; 255 bytes still pass.
  if (path.size() > 255) return -37;
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return -43;
  unsigned char t[4], c[4];
  put_code(t, type);
  put_code(c, creator);
  // Both attributes go in or the sidecar is used. When the creator is refused after the type was
  // stored, the type is removed again: GetFileCreatorAndType needs both, so it then turns to the
  // sidecar instead of pairing the new type with an older creator.
  if (::setxattr(path.c_str(), kTypeAttribute, t, 4, 0) == 0) {
    if (::setxattr(path.c_str(), kCreatorAttribute, c, 4, 0) == 0) {
      ::unlink(FileInfoSidecarPath(path).c_str());  // the attributes hold the codes now
      return 0;
    }
    ::removexattr(path.c_str(), kTypeAttribute);
  }
  return write_sidecar(path, creator, type) ? 0 : -36;
}

int SetPreferencesFinderInfo(const char* name) {
  constexpr uint32_t ruze = uint32_t('R') << 24 | uint32_t('U') << 16 | uint32_t('Z') << 8 | uint32_t('e');
  return SetFileCreatorAndType(name, ruze, ruze);
}

// Attributes win over the sidecar, and each must be exactly 4 bytes long; one missing or of
// another length sends the search to the sidecar. The outputs are assigned only on success, so
// after false the caller's values are unchanged.
bool GetFileCreatorAndType(const char* name, uint32_t& creator, uint32_t& type) {
  const std::string path = host_process_filename(name, 0);
  unsigned char t[4], c[4];
  if (::getxattr(path.c_str(), kTypeAttribute, t, 4) == 4 &&
      ::getxattr(path.c_str(), kCreatorAttribute, c, 4) == 4) {
    type = get_code(t);
    creator = get_code(c);
    return true;
  }
  std::FILE* f = std::fopen(FileInfoSidecarPath(path).c_str(), "rb");
  if (f == nullptr) return false;
  unsigned char bytes[8];
  // A sidecar shorter than 8 bytes is refused; bytes after the eighth are ignored.
  bool ok = std::fread(bytes, 1, 8, f) == 8;
  std::fclose(f);
  if (!ok) return false;
  type = get_code(bytes);
  creator = get_code(bytes + 4);
  return true;
}
