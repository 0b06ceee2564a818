// Packaged stand-alone applications.
#include "commands/packaged_ws.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "commands/workspace_file.h"
#include "core/heap.h"
#include "core/supervisor.h"
#include "host/settings.h"

namespace kova {

namespace {

namespace fs = std::filesystem;
using wsfile::folder_of;
using wsfile::write_all;

constexpr int io_failure = 68;
// Path inside the bundle; make_packaged_ws builds the same path from its own pieces, so the two
// must stay in step.
constexpr char workspace_file[] = "/Contents/Resources/Workspace";

// --- Checked writes --------------------------------------------------------------------

// A new file (never one already there) with exactly these bytes.
bool write_new_file(const std::string& path, std::string_view bytes, mode_t mode = 0644) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return false;
  const bool ok = write_all(fd, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // close comes first in the expression so that it runs even after a failed write, and an error it
  // reports fails the call. A partial file is left for the caller to remove with the tree.
  return ::close(fd) == 0 && ok;
}

// Copies the file at `from` to a new file at `to` with mode 0755.
bool copy_program(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  // Only a regular file has a size that can serve as the number of bytes to copy.
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  off_t left = st.st_size;
  bool in_kernel = true;  // copy_file_range until the file systems refuse it
  std::vector<uint8_t> buffer;
  while (ok && left > 0) {
    if (in_kernel) {
      // The null offsets make the kernel advance both file positions itself, so a partial copy
      // simply continues with what is left.
      const ssize_t k = ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
      if (k > 0) {
        left -= k;
        continue;
      }
      if (k < 0 && errno == EINTR) continue;
      // Falls back to reading and writing only while nothing has been copied yet; the same error
      // later on ends the copy as a failure. The 1 MiB buffer is allocated only here.
      if (k < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                    errno == EBADF || errno == EPERM) &&
          left == st.st_size) {
        in_kernel = false;
        buffer.resize(1 << 20);
        continue;
      }
      ok = false;  // an error, or the file shrank while it was copied
      break;
    }
    const ssize_t k = ::read(in, buffer.data(), std::min<size_t>(buffer.size(), static_cast<size_t>(left)));
    if (k < 0 && errno == EINTR) continue;
    // A read of 0 with bytes still due means the source became shorter, which counts as a failure.
    if (k <= 0) {
      ok = false;
      break;
    }
    ok = write_all(out, buffer.data(), static_cast<size_t>(k));
    left -= k;
  }
  ::close(in);
  return ::close(out) == 0 && ok;
}

// The Workspace file: the size word, then the packed image, written from the
// block itself. The workspace is collected first and unpacked again whatever
// the write gives.
bool write_workspace(const std::string& path, uint32_t size_word, ws* w) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // Least significant byte first, as check_packaged_ws reads it: 1024 is stored as 00 04 00 00.
  const uint8_t word[4] = {static_cast<uint8_t>(size_word), static_cast<uint8_t>(size_word >> 8),
                           static_cast<uint8_t>(size_word >> 16), static_cast<uint8_t>(size_word >> 24)};
  // The order matters: collect, stamp the image, then pack, which gives the length to write. Until
  // unpkws below, the workspace is in packed form and must not be used otherwise.
  force_gcol(w);
  wsfile::stamp_image(w);
  const uint32_t length = pkws(w);
  // The word and the image as one stream; a short write goes on where it stopped.
  bool ok = true;
  // Taken in 64 bits, because the length plus the 4 bytes of the size word may not fit in 32.
  const uint64_t total = uint64_t{length} + 4;
  for (uint64_t done = 0; ok && done < total;) {
    iovec parts[2];
    int count = 0;
    // If a first write stopped after 2 bytes, the next one sends bytes 2 and 3 of the word and
    // then the image from its start. Once the word is out, done = 4100 means going on at image
    // byte 4096.
    if (done < 4) {
      parts[count++] = {const_cast<uint8_t*>(word + done), static_cast<size_t>(4 - done)};
      parts[count++] = {w->at(0), length};
    } else {
      const uint32_t from = static_cast<uint32_t>(done - 4);
      // At most 1 GiB per call, so a large image takes several rounds.
      parts[count++] = {w->at(from), static_cast<size_t>(std::min<uint64_t>(length - from, uint64_t{1} << 30))};
    }
    const ssize_t k = ::writev(fd, parts, count);
    if (k < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as failure too, since retrying it could loop forever.
    if (k <= 0) ok = false;
    else done += static_cast<uint64_t>(k);
  }
  unpkws(w);
  return ::close(fd) == 0 && ok;
}

// --- The texts -------------------------------------------------------------------------

// Text inside an XML element.
std::string xml_text(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

// Builds the property list from fixed keys. CFBundleExecutable must equal the file name that
// make_packaged_ws gives the program in Contents/MacOS.
std::string info_plist(const std::string& name) {
  const std::pair<const char*, std::string> pairs[] = {
      {"CFBundleDevelopmentRegion", "English"},
      {"CFBundleExecutable", xml_text(name)},
      {"CFBundleIdentifier", xml_text(settings().bundle_id)},
      {"CFBundleInfoDictionaryVersion", "6.0"},
      {"CFBundleName", xml_text(name)},
      {"CFBundlePackageType", "APPL"},
      {"CFBundleSignature", "????"},
      {"CFBundleVersion", "1.0"},
  };
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n"
      "<dict>\n";
  // Values are inserted as they stand, so any that may hold &, < or > must already have gone
  // through xml_text.
  for (const auto& [key, value] : pairs) {
    s += "\t<key>";
    s += key;
    s += "</key>\n\t<string>";
    s += value;
    s += "</string>\n";
  }
  s += "</dict>\n</plist>\n";
  return s;
}

// UTF-16 code units, least significant byte first.
void put_unit(std::string& out, uint32_t u) {
  out += static_cast<char>(u & 0xFF);
  out += static_cast<char>(u >> 8);
}
void put_ascii(std::string& out, std::string_view s) {
  for (char c : s) put_unit(out, static_cast<uint8_t>(c));
}
// The name, decoded from UTF-8 (a byte that is not part of a sound sequence
// stands for itself), inside a quoted string.
void put_name(std::string& out, const std::string& name) {
  const auto* p = reinterpret_cast<const uint8_t*>(name.data());
  const size_t n = name.size();
  for (size_t i = 0; i < n;) {
    const uint8_t c = p[i];
    uint32_t cp = c;
    size_t len = 1;
    // Only C2 to F4 can begin a sound sequence of several bytes; any other byte keeps cp = c and
    // len = 1, so a stray FF becomes U+00FF.
    if (c >= 0xC2 && c <= 0xF4) {
      const size_t want = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      bool sound = i + want <= n;
      // Keeps the payload bits of the lead byte; each further byte adds six. C3 A9 gives 3, then 3
      // * 64 + 0x29 = 0xE9.
      uint32_t v = c & (want == 2 ? 0x1F : want == 3 ? 0x0F : 0x07);
      for (size_t k = 1; sound && k < want; ++k) {
        if ((p[i + k] & 0xC0) != 0x80) sound = false;
        v = (v << 6) | (p[i + k] & 0x3F);
      }
      const uint32_t least = want == 2 ? 0x80 : want == 3 ? 0x800 : 0x10000;
      // Refuses overlong forms, values past U+10FFFF and surrogates. The lead byte then stands for
      // itself and decoding resumes at the next byte.
      if (sound && v >= least && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
        cp = v;
        len = want;
      }
    }
    // A quote or backslash would otherwise end or alter the quoted string in the strings file.
    if (cp == '"' || cp == '\\') put_unit(out, '\\');
    // Code points past 16 bits need a surrogate pair: U+1F600 leaves 0xF600 after the subtraction
    // and becomes D83D DE00.
    if (cp >= 0x10000) {
      put_unit(out, 0xD800 + ((cp - 0x10000) >> 10));
      put_unit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      put_unit(out, cp);
    }
    i += len;
  }
}

std::string localizable_strings(const std::string& name) {
  std::string s;
  // The byte order mark must come first; written low byte first it is FF FE, which tells a reader
  // the order of the units that follow.
  put_unit(s, 0xFEFF);
  put_ascii(s, "/* \"About\" menu item text */\n\"About\" = \"About ");
  put_name(s, name);
  put_unit(s, 0x2026);
  put_ascii(s, "\";\n\n/* Button labels in MsgBox system class */\n");
  for (const char* word : {"Yes", "No", "Abort", "Retry", "Ignore", "OK", "Cancel"}) {
    const std::string w(word);
    put_ascii(s, "\"" + w + "\" = \"" + w + "\";\n");
  }
  return s;
}

// --- Placing the tree --------------------------------------------------------------------

// A new folder of a fresh name in `parent`, made with the process's mode mask.
std::string new_folder_beside(const std::string& parent, const char* stem) {
  const auto seed = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "/.%s-%d-%llx", stem, static_cast<int>(::getpid()),
                  (seed + attempt * 0x9E3779B97F4A7C15ull) & 0xFFFFFFFFFFull);
    const std::string path = parent + name;
    // mkdir both tests and claims the name in one step. A name already taken leads to another try,
    // up to 100; any other error ends the search with an empty string.
    if (::mkdir(path.c_str(), 0777) == 0) return path;
    if (errno != EEXIST) return {};
  }
  return {};
}

// Errors are dropped: the callers have already settled their result, and a leftover folder does
// not change it.
void remove_tree(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

// Moves the finished tree `made` to `target`, replacing what is there.
bool put_in_place(const std::string& made, const std::string& target, const std::string& parent) {
  struct stat st {};
  // lstat does not follow a symbolic link, so a link at the target counts as present and is itself
  // replaced.
  if (::lstat(target.c_str(), &st) != 0) {
    if (errno != ENOENT) return false;
    // Nothing there: a plain rename, which refuses to replace anything that
    // appeared meanwhile.
    if (::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    return ::rename(made.c_str(), target.c_str()) == 0;
  }
  // An old application: the two are exchanged in one step, and the old one,
  // now at the temporary name, is removed.
  if (::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    // After the exchange `made` names the old application, so this removes the old one and not the
    // new.
    remove_tree(made);
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the exchange: the old one steps aside first and
  // comes back if the new one cannot take its place.
  const std::string aside = new_folder_beside(parent, "kova-old");
  if (aside.empty()) return false;
  const std::string old = aside + "/old";
  // Both renames stay within `parent`, so they move no data. If the second fails, the old
  // application is moved back and the caller still has `made` to clean up.
  if (::rename(target.c_str(), old.c_str()) != 0) {
    ::rmdir(aside.c_str());
    return false;
  }
  if (::rename(made.c_str(), target.c_str()) != 0) {
    ::rename(old.c_str(), target.c_str());
    ::rmdir(aside.c_str());
    return false;
  }
  remove_tree(aside);
  return true;
}

// True for an ending of ".app" in upper or lower case, compared without the locale. ".app" alone
// also passes; make_packaged_ws then finds an empty name and refuses it.
bool ends_in_app(const std::string& t) {
  const size_t dot = t.rfind('.');
  if (dot == std::string::npos || t.size() - dot != 4) return false;
  std::string ext = t.substr(dot);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == ".app";
}

}  // namespace

packaged_state& packaged() {
  static packaged_state s;
  return s;
}

// Works on the text of the path alone: "/A/Foo.app/Contents/MacOS/Foo" gives "/A/Foo.app",
// "Contents/MacOS/Foo" gives ".", and a program lying elsewhere gives an empty string.
std::string bundle_of_executable(const std::string& executable) {
  const fs::path p(executable);
  const fs::path macos = p.parent_path();
  const fs::path contents = macos.parent_path();
  if (p.filename().empty() || macos.filename() != "MacOS" || contents.filename() != "Contents") return {};
  const std::string bundle = contents.parent_path().string();
  return bundle.empty() ? std::string(".") : bundle;
}

std::string running_bundle_path() {
  char buffer[4096];
  // readlink adds no terminating zero, so the string is built from the length it returns.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return bundle_of_executable(std::string(buffer, static_cast<size_t>(n)));
}

int64_t check_packaged_ws() { return check_packaged_ws(running_bundle_path()); }

// Answers 0 when there is no usable Workspace file, -1 when its size word is 0, and otherwise the
// size word. It also records the bundle and image size that read_packaged_ws and load_packaged_ws
// depend on, so it must run before them.
int64_t check_packaged_ws(const std::string& bundle) {
  if (bundle.empty()) return 0;
  const std::string path = bundle + workspace_file;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return 0;
  }
  // The image is the file without its 4-byte size word. This is recorded before the minimum check,
  // so a file that is too short still sets it, to a negative number when it has under 4 bytes.
  packaged().packaged_ws_size = static_cast<int64_t>(st.st_size) - 4;
  packaged().bundle = bundle;
  if (st.st_size < packaged_file_min) {
    ::close(fd);
    return 0;
  }
  uint8_t word[4];
  const bool got = ::pread(fd, word, 4, 0) == 4;
  ::close(fd);
  if (!got) return 0;
  const uint32_t kb = uint32_t{word[0]} | uint32_t{word[1]} << 8 | uint32_t{word[2]} << 16 | uint32_t{word[3]} << 24;
  return kb == 0 ? -1 : int64_t{kb};
}

int read_packaged_ws(uint8_t* buffer, uint64_t length) {
  const packaged_state& p = packaged();
  if (p.bundle.empty() || p.packaged_ws_size < 0) return io_failure;
  const int fd = ::open((p.bundle + workspace_file).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return io_failure;
  // Reads the smaller of the image and the buffer; when the buffer is longer, its tail is left
  // untouched and the answer is still 0.
  const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(p.packaged_ws_size), length);
  uint64_t got = 0;
  while (got < n) {
    // The offset skips the size word. Reading goes on after short reads, and an end of file before
    // n bytes makes the call fail.
    const ssize_t k = ::pread(fd, buffer + got, std::min<uint64_t>(n - got, uint64_t{1} << 30),
                              static_cast<off_t>(4 + got));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    got += static_cast<uint64_t>(k);
  }
  ::close(fd);
  return got == n ? 0 : io_failure;
}

uint32_t packaged_size_word(const ws* w) {
  // app_ws_size is divided by 1024 and the wssize setting is taken as it is: 1048576 gives 1024.
  // With neither set the word is 0, which check_packaged_ws reports as -1.
  if (w->app_ws_size > 0) return static_cast<uint32_t>(w->app_ws_size) / 1024;
  return settings().wssize > 0 ? static_cast<uint32_t>(settings().wssize) : 0;
}

int make_packaged_ws(const std::string& given, ws* w, const std::string& executable) {
  std::string target = given;
  if (target.empty()) return io_failure;
  if (!ends_in_app(target)) target += ".app";
  const size_t slash = target.rfind('/');
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // The ending was ensured above, so a dot is always found: "/out/Sales" becomes "/out/Sales.app"
  // with the name "Sales".
  name.resize(name.rfind('.'));
  // The name becomes a file in Contents/MacOS, so it may not be empty, "." or "..". A target with
  // a final slash, such as "/out/Foo.app/", gets ".app" appended after the slash and fails here
  // with an empty name.
  if (name.empty() || name == "." || name == "..") return io_failure;

  const std::string parent = folder_of(target);
  // The tree is built beside the target, so it can be moved into place by a rename, and an
  // application already there stays untouched until the last step.
  const std::string made = new_folder_beside(parent, "kova-pack");
  if (made.empty()) return io_failure;
  const std::string contents = made + "/Contents";
  const std::string resources = contents + "/Resources";
  const std::string strings = resources + "/English.lproj";
  // The chain stops at the first failure. Folders come before the files in them, and put_in_place
  // must be last, so that only a complete tree reaches the target.
  const bool ok = ::mkdir(contents.c_str(), 0777) == 0 && ::mkdir((contents + "/MacOS").c_str(), 0777) == 0 &&
                  ::mkdir(resources.c_str(), 0777) == 0 && ::mkdir(strings.c_str(), 0777) == 0 &&
                  copy_program(executable.empty() ? "/proc/self/exe" : executable, contents + "/MacOS/" + name) &&
                  write_new_file(contents + "/Info.plist", info_plist(name)) &&
                  write_new_file(contents + "/PkgInfo", "APPL????") &&
                  write_workspace(resources + "/Workspace", packaged_size_word(w), w) &&
                  write_new_file(strings + "/Localizable.strings", localizable_strings(name)) &&
                  put_in_place(made, target, parent);
  if (!ok) {
    remove_tree(made);
    return io_failure;
  }
  return 0;
}

wsfile::status load_packaged_ws(ws* w) {
  const int64_t size = packaged().packaged_ws_size;
  if (size < 0) return wsfile::status::not_found;
  // Checked before the buffer is allocated, so an image larger than the workspace costs no memory.
  if (size > rd32(sup_field(w, sup::ws_size))) return wsfile::status::too_large;
  std::vector<uint8_t> image(static_cast<size_t>(size));
  if (read_packaged_ws(image.data(), image.size()) != 0) {
    // A read that ends early may leave errno at 0; EIO then keeps the recorded error from looking
    // like success.
    latest_error() = errno != 0 ? errno : EIO;
    return wsfile::status::io_error;
  }
  return wsfile::load_image(image, w);
}

}  // namespace kova
