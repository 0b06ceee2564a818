// The host layer: error texts, file checks, the program's folders,
// temporary names, the clock and the font list.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "host/charset.h"
#include "host/host_clock.h"
#include "host/host_errors.h"
#include "host/host_files.h"
#include "host/host_paths.h"
#include "host/host_text.h"

// fontconfig keeps 288 bytes of its start-up for good (FcInit alone does):
// not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so"; }

namespace kova {
namespace {

namespace fs = std::filesystem;

// The text has no length of its own: strlen finds its end, so the pointer must not be null and a
// zero byte must close the text.
std::string internal_text(const uint8_t* t) {
  return internal_to_utf8(std::span<const uint8_t>(t, std::strlen(reinterpret_cast<const char*>(t))));
}

// A folder that lives as long as the object. Declare it before an env_value that points into it:
// locals are destroyed in reverse order, so the variable is restored before the folder goes.
struct scratch_folder {
  std::string path;
  scratch_folder() {
    // mkdtemp replaces the six X in place, so the pattern has to be a writable string and not a
    // literal.
    std::string pattern = (fs::temp_directory_path() / "kova_host_XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~scratch_folder() {
    std::error_code e;
    // A test may have taken rights away from the folder, and remove_all could then fail, so the
    // owner's rights come back first. Both calls report through an error_code, which keeps the
    // destructor from throwing.
    fs::permissions(path, fs::perms::owner_all, e);
    fs::remove_all(path, e);
  }
  std::string file(const std::string& name, const std::string& bytes = "") const {
    const std::string p = path + "/" + name;
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return p;
  }
};

// Sets an environment variable for one scope.
struct env_value {
  std::string name;
  std::string old;
  // Kept apart from old, because a variable that was set to an empty text must come back as set,
  // not as missing.
  bool had;
  env_value(const char* n, const char* value) : name(n) {
    const char* o = std::getenv(n);
    // The old value is copied before setenv runs, since the pointer from getenv need not stay
    // valid after the environment changes.
    had = o != nullptr;
    if (had) old = o;
    // A null value removes the variable for the scope, while an empty string sets it to nothing.
    if (value) ::setenv(n, value, 1);
    else ::unsetenv(n);
  }
  ~env_value() {
    if (had) ::setenv(name.c_str(), old.c_str(), 1);
    else ::unsetenv(name.c_str());
  }
};

TEST(HostErrors, TextsOfFileAndSystemErrors) {
  struct row {
    int error;
    const char* text;
  };
  const row rows[] = {
      {0, "No error message available"},
      {-43, "File not found"},
      {-54, "Permissions error "},  // the blank is the table's
      {-124, "Server volume has been disconnected"},
      {-33, "Disk directory full"},
      {ENOENT, "No such file or directory"},
      {-50, "Unknown error -50"},  // no file error of that number: the system's text
  };
  for (const row& r : rows) EXPECT_EQ(internal_text(error_text(r.error)), r.text) << r.error;
  // The table lookup alone answers a number it lacks with an empty string, never null in these
  // cases. The sign counts: -43 has a text, 43 has none. error_text is what puts the system's
  // wording in place of the missing -50.
  EXPECT_STREQ(mac_error_text(-43), "File not found");
  EXPECT_STREQ(mac_error_text(-50), "");
  EXPECT_STREQ(mac_error_text(43), "");
}

TEST(HostErrors, SystemErrorsBecomeFileErrors) {
  // Several system errors may share one file error: EIO and EINVAL both give -36, so the mapping
  // cannot be turned round.
  const std::pair<int, int> rows[] = {{0, 0},          {ENOENT, -43}, {ENOTDIR, -120}, {EACCES, -54},
                                      {EEXIST, -48},   {ENOSPC, -34}, {EMFILE, -42},   {ENAMETOOLONG, -37},
                                      {EROFS, -44},    {EIO, -36},    {EINVAL, -36}};
  for (auto [system, file] : rows) EXPECT_EQ(host_file_error(system), file) << system;
}

TEST(HostFiles, CheckFileExistsGivesTheFileError) {
  scratch_folder folder;
  const std::string file = folder.file("here.txt", "x");
  EXPECT_EQ(check_file_exists(file.c_str()), 0);
  // A folder counts as existing too; the check does not ask for a regular file.
  EXPECT_EQ(check_file_exists(folder.path.c_str()), 0);
  EXPECT_EQ(check_file_exists((folder.path + "/missing.txt").c_str()), -43);
  // A missing folder on the way gives the same -43 as a missing last name. Only a path that runs
  // through a regular file differs, as ENOTDIR becomes -120.
  EXPECT_EQ(check_file_exists((folder.path + "/no/such/folder.txt").c_str()), -43);
  EXPECT_EQ(check_file_exists((file + "/inside").c_str()), -120);  // a file is no folder
  EXPECT_EQ(check_file_exists(""), -43);
}

TEST(HostFiles, PreferencesFilesCarryTheirTypeAndCreator) {
  scratch_folder folder;
  const std::string file = folder.file("KOVA Preferences", "a");
  ASSERT_EQ(SetPreferencesFinderInfo(file.c_str()), 0);
  uint32_t creator = 0, type = 0;
  ASSERT_TRUE(GetFileCreatorAndType(file.c_str(), creator, type));
  EXPECT_EQ(creator, 0x52555A65u);
  EXPECT_EQ(type, 0x52555A65u);
  EXPECT_EQ(SetPreferencesFinderInfo((folder.path + "/none").c_str()), -43);
}

TEST(HostPaths, TheRootIsTheProgramFolderLessAFinalBin) {
  // Only a whole last component "bin" is dropped, in either letter case. "/usr/sbin/" ends in the
  // same letters but stays, and "/bin/" leaves the bare root "/".
  const std::pair<const char*, const char*> rows[] = {
      {"/opt/kova/bin/", "/opt/kova/"}, {"/opt/kova/BIN/", "/opt/kova/"}, {"/bin/", "/"},
      {"/usr/sbin/", "/usr/sbin/"},     {"/work/build/", "/work/build/"}, {"./", "./"},
  };
  for (auto [folder, root] : rows) EXPECT_EQ(program_root_of(folder), root) << folder;
  // This test program lives in build/tests, which has no final bin.
  const std::string self = fs::canonical("/proc/self/exe").string();
  EXPECT_EQ(get_bundle_name(), self);
  // Folder results end in a slash, so that a file name can be appended directly; the expectations
  // on get_apl_path below depend on it.
  EXPECT_EQ(get_executable_directory(), fs::path(self).parent_path().string() + "/");
  EXPECT_EQ(program_root(), get_executable_directory());
  EXPECT_EQ(get_apl_path("help", "aplhelp.afl"), program_root() + "help/aplhelp.afl");
  EXPECT_EQ(get_apl_path("ws", ""), program_root() + "ws/");
  // An empty folder name adds no second slash, and an empty file name in the line above still
  // leaves the closing one.
  EXPECT_EQ(get_apl_path("", "x.so"), program_root() + "x.so");
}

TEST(HostPaths, HomeIsTheDocumentsFolderWhenThereIsOne) {
  scratch_folder home;
  env_value h("HOME", home.path.c_str());
  EXPECT_EQ(get_home_path(nullptr), home.path + "/");
  // The folder appears between two calls with the same HOME, so the answer has to be worked out on
  // each call and not remembered from the first.
  fs::create_directory(home.path + "/Documents");
  EXPECT_EQ(get_home_path(nullptr), home.path + "/Documents/");
  EXPECT_EQ(get_home_path("a.aws"), home.path + "/Documents/a.aws");
}

TEST(HostPaths, TemporaryFilesAreNewAndPrivate) {
  scratch_folder tmp;
  env_value t("TMPDIR", tmp.path.c_str());
  char copy[256];
  const std::string a = my_tmpnam(copy);
  const std::string b = my_tmpnam(nullptr);
  // The caller's buffer receives the same name that is returned; a null buffer, as for b, is
  // allowed.
  EXPECT_EQ(a, copy);
  ASSERT_NE(a, b);  // the same tick: the counter tells them apart
  const std::string folder = tmp.path + "/kova-" + std::to_string(::geteuid()) + "/";
  // Matches for example APL1f_2a.$7: one to four hex digits, an underscore, more hex digits, then
  // a dollar sign and decimal digits.
  const std::regex name(R"(APL[0-9a-f]{1,4}_[0-9a-f]+\.\$[0-9]+)");
  for (const std::string& p : {a, b}) {
    EXPECT_EQ(p.substr(0, folder.size()), folder);
    EXPECT_TRUE(std::regex_match(p.substr(folder.size()), name)) << p;
    struct stat st{};
    ASSERT_EQ(::lstat(p.c_str(), &st), 0) << p;  // made, so that nobody else can take the name
    EXPECT_TRUE(S_ISREG(st.st_mode));
  }
  struct stat st{};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(HostPaths, AFolderOthersCanReachIsNotUsed) {
  scratch_folder tmp;
  env_value t("TMPDIR", tmp.path.c_str());
  const std::string shared = tmp.path + "/kova-" + std::to_string(::geteuid());
  // mkdir trims the mode by the process's umask (0777 becomes 0755 under 022), so the chmod that
  // follows is needed to open the folder to everybody.
  ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
  ::chmod(shared.c_str(), 0777);
  const std::string p = my_tmpnam(nullptr);
  ASSERT_FALSE(p.empty());
  // The comparison includes the slash, so a replacement folder may begin with the same name as
  // long as it is a different one.
  EXPECT_NE(p.substr(0, shared.size() + 1), shared + "/");
  const std::string folder = fs::path(p).parent_path().string();
  struct stat st{};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(folder.substr(0, tmp.path.size()), tmp.path);
  fs::remove_all(folder);
}

TEST(HostPaths, VersionAndLocalisedStrings) {
  EXPECT_EQ(version().major, 7u);
  // Room for five characters and the closing zero: "Cancel" loses its last letter, "OK" fits
  // whole.
  char text[6];
  EXPECT_STREQ(GetLocalisedString(text, "Cancel", sizeof text), "Cance");
  EXPECT_STREQ(GetLocalisedString(text, "OK", sizeof text), "OK");
  EXPECT_EQ(is_64bit_system(), 0);
  EXPECT_EQ(start_program_kova64(), 24);
}

TEST(HostClock, TimeOfDayAndDateFollowTheLocalClock) {
  // Read before the call under test, so the tested time can only be equal or a little later; the
  // checks below allow two seconds.
  const std::time_t before = std::time(nullptr);
  const system_time t = get_system_time();
  std::tm local{};
  localtime_r(&before, &local);
  const uint32_t seconds = static_cast<uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
  // A day has 86400 seconds. In its last ten the tested time could already have wrapped to zero,
  // so the comparison is left out.
  if (seconds < 86390) {  // not across midnight
    EXPECT_GE(t.ms / 1000, seconds);
    EXPECT_LE(t.ms / 1000, seconds + 2);
    // The date is packed as month, day and two-digit year: 17 December 2026 gives 120000 + 1700 +
    // 26 = 121726.
    EXPECT_EQ(t.date, uint32_t((local.tm_mon + 1) * 10000 + local.tm_mday * 100 + local.tm_year + 1900 - 2000));
  }
  // Busy until the C library's own processor clock shows 50 ms more.
  const uint32_t cpu = get_cpu_time();
  const std::clock_t c0 = std::clock();
  // volatile keeps the compiler from dropping the additions. The 20 second limit ends the loop
  // even if the process gets hardly any processor time.
  volatile double x = 0;
  const auto start = std::chrono::steady_clock::now();
  while (std::clock() - c0 < CLOCKS_PER_SEC / 20 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
    x = x + 1;
  EXPECT_GE(get_cpu_time(), cpu + 45);
  // The date uses the first, second and fourth values (2026, 12, 17), the time the fifth and sixth
  // (13, 5). The third and the last appear in neither string.
  const uint16_t when[7] = {2026, 12, 4, 17, 13, 5, 9};
  EXPECT_EQ(get_local_date_string(when), "12/17/26");
  EXPECT_EQ(get_local_time_string(when), "13:05");
}

}  // namespace
}  // namespace kova
