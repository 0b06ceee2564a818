// What every fuzz target shares.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "fuzz_target.h"
#include "platform/application.h"

void StartOffscreenApplication() {
  static QApplication* app = nullptr;
  if (app != nullptr) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "kova-fuzz";
  static char* argv[] = {name, nullptr};
  app = new LApplication(argc, argv);
  // Gone before the process ends, so that the font caches it holds are let go of and the
  // leak checker sees only the targets' own memory.
  std::atexit([] {
    delete app;
    app = nullptr;
  });
}

void FuzzFailure(const char* what) {
  std::fprintf(stderr, "fuzz target %s: %s\n", kFuzzTarget.name, what);
  std::fflush(stderr);
  std::abort();
}
