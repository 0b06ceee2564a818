// Linked into every test program: before anything else of the program runs, HOME and the
// settings folder (XDG_CONFIG_HOME) become a fresh folder of this process's own under the
// temporary folder, removed when the process ends, so that no test reads the user's
// settings or writes into the user's home. Script tests get the same from
// tools/test_home.py; tools/check_build_rules.py checks that every test has one or the other.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Plain storage: the handler runs after the program's static objects are gone.
char gHome[4096];
pid_t gOwner = 0;

void RemoveHome() {
  // A child the test forked ends without taking its parent's folder with it.
  if (getpid() != gOwner) return;
  std::error_code ec;
  std::filesystem::remove_all(gHome, ec);
}

__attribute__((constructor(101))) void MakeHome() {
  // A test program started by a test (a death test's child, a server the test runs) keeps
  // the home of the test that started it, which removes it.
  std::error_code ec;
  if (const char* outer = std::getenv("KOVA_TEST_HOME"); outer && std::filesystem::is_directory(outer, ec)) {
    setenv("HOME", outer, 1);
    setenv("XDG_CONFIG_HOME", (std::string(outer) + "/.config").c_str(), 1);
    return;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kova-test-home-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("test home: mkdtemp");
    std::_Exit(1);
  }
  if (pattern.size() >= sizeof gHome) std::_Exit(1);
  pattern.copy(gHome, pattern.size());
  gHome[pattern.size()] = '\0';
  gOwner = getpid();
  const std::string config = pattern + "/.config";
  std::filesystem::create_directory(config, ec);
  setenv("KOVA_TEST_HOME", gHome, 1);
  setenv("HOME", gHome, 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  std::atexit(RemoveHome);
}

}  // namespace
