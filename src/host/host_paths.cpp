// The program's folders and files, the user's folders, temporary names.
#include "host/host_paths.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace kova {

namespace {

constexpr size_t path_limit = 255;
constexpr char version_text[] = "7.0.0";
constexpr int tmpnam_attempts = 100;

bool is_folder(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ends_with_no_case(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && ::strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// A folder of this user's alone: a real folder (not a link), owned by the
// user, with no access for anyone else.
bool private_folder(const std::string& path) {
  // lstat examines the name itself; stat would follow a link and report the folder behind it.
  struct stat st{};
  // The mask picks the group and other bits: mode 0700 leaves 0 and passes, 0750 leaves 050 and
  // fails.
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 077) == 0;
}

std::string temporary_base() {
  const char* tmp = std::getenv("TMPDIR");
  // A relative or empty $TMPDIR is ignored, so the base is an absolute path.
  std::string base = tmp && *tmp == '/' ? tmp : "/tmp";
  if (base.back() != '/') base += '/';
  return base;
}

std::string choose_temporary_folder(const std::string& base) {
  const std::string mine = base + "kova-" + std::to_string(::geteuid());
  // A folder that already exists is acceptable, but only once private_folder has checked it. The
  // name is passed without a final slash, because lstat would follow a link written with one.
  if (::mkdir(mine.c_str(), 0700) == 0 || errno == EEXIST) {
    if (private_folder(mine)) return mine + "/";
  }
  // Someone else has the name, or it is not private: a folder of our own.
  std::string pattern = base + "kova-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern holds the real name afterwards; the folder is
  // made with mode 0700.
  if (::mkdtemp(pattern.data()) != nullptr) return pattern + "/";
  return std::string();
}

unsigned ticks() {
  using namespace std::chrono;
  // Multiplying before dividing keeps the fraction of a second: 2500 ms give 150 ticks.
  return static_cast<unsigned>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() * 60 /
                               1000);
}

}  // namespace

std::string get_bundle_name() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink adds no final zero, so n is the only length. A link cut off at the buffer's end has n
  // at 4096 and is refused by the same limit.
  if (n <= 0 || static_cast<size_t>(n) > path_limit) return std::string();
  return std::string(buffer, static_cast<size_t>(n));
}

std::string get_executable_directory() {
  const std::string path = get_bundle_name();
  const size_t slash = path.rfind('/');
  // An unknown program path is empty and has no slash, which makes the current folder the
  // program's.
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string program_root_of(std::string folder) {
  if (folder.size() == 5 && ends_with_no_case(folder, "/bin/")) return "/";
  // Only the four characters "bin/" go, so the slash before them stays: "/opt/kova/bin/" becomes
  // "/opt/kova/". The slash in the compared tail keeps "/opt/sbin/" whole.
  if (ends_with_no_case(folder, "/bin/")) folder.resize(folder.size() - 4);
  return folder;
}

std::string program_root() { return program_root_of(get_executable_directory()); }

std::string get_apl_path(const char* folder, const char* name) {
  std::string path = program_root();
  if (folder && *folder) path += std::string(folder) + "/";
  return name ? path + name : path;
}

std::string get_home_path(const char* name) {
  const char* home = std::getenv("HOME");
  std::string folder = home && *home ? home : "/";
  if (folder.back() != '/') folder += '/';
  if (is_folder(folder + "Documents")) folder += "Documents/";
  return name ? folder + name : folder;
}

std::string temporary_folder() {
  static std::mutex m;
  static std::string base, folder;
  std::lock_guard<std::mutex> lock(m);
  // Chosen once for each $TMPDIR, and again should the folder have gone.
  const std::string now = temporary_base();
  // The order of the tests matters: an empty folder must be caught before size() - 1 is computed.
  // An empty result is never kept as final, so the next call tries again.
  if (now != base || folder.empty() || !private_folder(folder.substr(0, folder.size() - 1))) {
    base = now;
    folder = choose_temporary_folder(base);
  }
  return folder;
}

std::string my_tmpnam(char* destination) {
  static std::atomic<int> counter{0};
  const std::string folder = temporary_folder();
  std::string path;
  if (!folder.empty()) {
    for (int attempt = 0; attempt < tmpnam_attempts; ++attempt) {
      char name[64];
      // The counter is shared by all threads, so two calls in the same tick still get different
      // names.
      std::snprintf(name, sizeof name, "APL%x_%x.$%d", static_cast<unsigned>(::getpid()) & 0xffffu, ticks(),
                    counter.fetch_add(1));
      const std::string candidate = folder + name;
      // O_EXCL makes the test for a free name and the creation a single step, so no two callers
      // can get the same file.
      const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (fd >= 0) {
        ::close(fd);
        path = candidate;
        break;
      }
      // Only a name already taken is worth another attempt; other errors would most likely repeat
      // for the next name.
      if (errno != EEXIST) break;
    }
  }
  // The copy holds at most 255 bytes and the final zero; on failure it becomes the empty text.
  if (destination) std::snprintf(destination, path_limit + 1, "%s", path.c_str());
  return path;
}

const program_version& version() {
  // Parsed once, at the first call. Should the text not hold three numbers, the version stays
  // 0.0.0.
  static const program_version v = [] {
    program_version r;
    unsigned long major = 0, minor = 0, revision = 0;
    if (std::sscanf(version_text, "%lu.%lu.%lu", &major, &minor, &revision) == 3) {
      r.major = static_cast<uint32_t>(major);
      r.minor = static_cast<uint32_t>(minor);
      r.revision = static_cast<uint32_t>(revision);
    }
    return r;
  }();
  return v;
}

char* GetLocalisedString(char* destination, const char* key, size_t size) {
  if (size == 0) return destination;
  // Passing the key through "%s" copies percent signs in it as they are.
  std::snprintf(destination, size, "%s", key ? key : "");
  return destination;
}

}  // namespace kova
