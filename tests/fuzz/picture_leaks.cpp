// The one leak the picture target's leak checker passes over: Qt keeps its FreeType data
// (the library handle, the faces it opened and what hangs from them) per thread, made in
// QFreetypeFace::getFace when the first font is loaded, and never frees the main thread's,
// application object or not.
//
// A suppression of that stack would not do: the checker reports what a suppressed leak
// holds (every font engine and glyph cache since) as leaks of their own, under stacks of
// all kinds. So the target loads its first font at start, where the checker passes over
// what is allocated: the FreeType data is made there, and what it holds later stays
// reachable from it. Any other leak, inside Qt or not, is still reported.
#include "picture_leaks.h"

#include <QFont>
#include <QFontMetricsF>

extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

void LoadFirstFontPastTheLeakChecker() {
  if (__lsan_disable) __lsan_disable();
  (void)QFontMetricsF(QFont()).ascent();
  if (__lsan_enable) __lsan_enable();
}
