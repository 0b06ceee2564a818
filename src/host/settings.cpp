// The settings read at start and the host folders.
#include "host/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kova {

namespace {

// The folder that holds the program, ending in "/".
std::string program_folder() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "./";
  std::string path(buffer, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

bool is_folder(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

kova_settings default_settings() {
  kova_settings s;
  if (s.help_file.empty()) s.help_file = get_apl_path("help", "aplhelp.afl");
  if (s.library[10].empty()) s.library[10] = get_apl_path("ws", "");
  return s;
}

kova_settings& settings() {
  static kova_settings s = default_settings();
  return s;
}

std::string get_home_path(const char* name) {
  const char* home = std::getenv("HOME");
  std::string folder = home && *home ? home : "/";
  if (folder.back() != '/') folder += '/';
  if (is_folder(folder + "Documents")) folder += "Documents/";
  return name ? folder + name : folder;
}

std::string get_apl_path(const char* folder, const char* name) {
  std::string path = program_folder() + folder + "/";
  return name ? path + name : path;
}

std::string my_tmpnam(char* destination) {
  static std::atomic<int> counter{0};
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = tmp && *tmp ? tmp : "/tmp";
  if (folder.back() != '/') folder += '/';
  ::mkdir(folder.c_str(), 0700);
  const auto ticks = static_cast<unsigned>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count() * 60 / 1000);
  char name[64];
  std::snprintf(name, sizeof name, "APL%x_%x.$%d", static_cast<unsigned>(::getpid()) & 0xffffu, ticks,
                counter.fetch_add(1));
  std::string path = folder + name;
  if (destination) {
    std::strncpy(destination, path.c_str(), 255);
    destination[255] = 0;
  }
  return path;
}

}  // namespace kova
