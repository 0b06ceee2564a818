// Texts of host error numbers.
#include "host/host_errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "host/host_text.h"

namespace kova {

namespace {

struct file_error_entry {
  int error;
  const char* text;
};

constexpr file_error_entry file_error_texts[] = {
    {-124, "Server volume has been disconnected"},
    {-120, "Directory not found"},
    {-61, "Write permissions error"},
    {-54, "Permissions error "},
    {-53, "Volume not on line error"},
    {-49, "File already open"},
    {-48, "Duplicate filename"},
    {-47, "File is busy"},
    {-46, "Volume is locked"},
    {-45, "File is locked"},
    {-44, "Volume is write protected"},
    {-43, "File not found"},
    {-42, "Too many files open"},
    {-39, "End of file"},
    {-38, "File not open"},
    {-37, "Illegal file name"},
    {-36, "I/O error"},
    {-35, "Volume does not exist"},
    {-34, "Disk full"},
    {-33, "Disk directory full"},
};

// Counts the closing zero, so a text has at most 255 characters.
constexpr size_t error_text_size = 256;

}  // namespace

// A number missing from the table gives an empty text, not null; error_text relies on this to fall
// back to the system's text.
const char* mac_error_text(int error) {
  for (const file_error_entry& e : file_error_texts)
    if (e.error == error) return e.text;
  return "";
}

// Several errno values share one result, so the cause can't be recovered from it: EMFILE and
// ENFILE both give -42, and a value not listed becomes the I/O error, -36.
int host_file_error(int system_error) {
  switch (system_error) {
    case 0: return 0;
    case ENOENT: return -43;
    case ENOTDIR: return -120;
    case EACCES:
    case EPERM: return -54;
    case EROFS: return -44;
    case EEXIST: return -48;
    case EBUSY:
    case ETXTBSY: return -47;
    case EMFILE:
    case ENFILE: return -42;
    case ENOSPC:
    case EDQUOT: return -34;
    case ENAMETOOLONG:
    case EISDIR: return -37;
    case EBADF: return -38;
    default: return -36;
  }
}

// Returns zero-terminated internal codes in a buffer that belongs to the calling thread; the next
// call there overwrites it, so copy a text that must last. -43 finds its text in the table, while
// a positive errno goes straight to the system.
const uint8_t* error_text(int error) {
  static thread_local uint8_t buffer[error_text_size];
  std::string text;
  if (error == 0) {
    text = "No error message available";
  } else {
    if (error < 0) text = mac_error_text(error);
    if (text.empty()) {
      char system[error_text_size];
      // The GNU strerror_r answers its text, which need not be in `system`.
      text = ::strerror_r(error, system, sizeof system);
    }
  }
  if (text.size() > error_text_size - 1) text.resize(error_text_size - 1);
  // At most two characters go, enough for one closing pair of carriage return and line feed.
  for (int i = 0; i < 2 && !text.empty() && (text.back() == '\r' || text.back() == '\n'); ++i) text.pop_back();
  // The system's texts are UTF-8; what the internal set lacks becomes ?.
  const std::vector<uint8_t> internal = host_text_to_internal(text);
  // Caps the length again after the conversion, so that the closing zero stays inside the buffer.
  const size_t n = std::min(internal.size(), error_text_size - 1);
  std::copy_n(internal.begin(), n, buffer);
  buffer[n] = 0;
  return buffer;
}

}  // namespace kova
