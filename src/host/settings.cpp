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

}  // namespace kova
