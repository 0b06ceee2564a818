// The system-error dump.
#include "core/system_error_dump.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "host/charset.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

constexpr uint32_t location_offset = 56;
constexpr size_t location_max = 200;

// The dump counter, a character of the internal set: 0 to 9 for the first
// ten dumps of a run.
std::atomic<uint8_t>& dump_counter() {
  static std::atomic<uint8_t> c{ch::digit_0};
  return c;
}

dump_folder_fn& dump_folder() {
  static dump_folder_fn f = nullptr;
  return f;
}

bool write_all(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t k = ::write(fd, p, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

}  // namespace

void set_dump_folder(dump_folder_fn f) { dump_folder() = f; }

std::string system_error_location(const char* unit, int line) {
  std::string name = unit ? unit : "";
  if (const auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  std::string location = "Location: " + name + "[" + std::to_string(line) + "]";
  if (location.size() > location_max) location.resize(location_max);
  return location;
}

bool write_system_error_dump(const std::string& location, ws* w) {
  std::memcpy(w->at(location_offset), location.c_str(), location.size() + 1);
  // The folder of library 0, then the dump's name.
  std::string path = dump_folder() ? dump_folder()(w) : std::string();
  if (!path.empty() && path.back() != '/') path += '/';
  const uint8_t counter = dump_counter().load();
  path += "KOVAERR";
  path += static_cast<char>(fontout(counter));
  path += ".dmp";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  // Header and heap, then the value stack right after them: the bytes a
  // saved workspace holds.
  const bool ok = write_all(fd, w->at(0), w->heap_top) && write_all(fd, w->at(w->sp), w->ws_end - w->sp);
  const bool closed = ::close(fd) == 0;
  if (ok && closed) dump_counter().store(static_cast<uint8_t>(counter + 1));
  return ok && closed;
}

}  // namespace kova
