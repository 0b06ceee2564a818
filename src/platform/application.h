// The Qt application object, made once per process by whatever shows windows (the tests,
// the desktop, the window objects).
#pragma once

#include <QApplication>

// Qt's application object takes the whole C locale from the environment as it is made.
// Numbers are written and read in the C locale throughout (printf's %g, strtod, the
// database drivers' floats), so its number part is set back to "C" at once; the
// character handling keeps the user's locale. Make the application through this class.
class LApplication : public QApplication {
 public:
  LApplication(int& argc, char** argv);
};

// Sets the number part of the C locale back to "C" (LApplication calls it).
void KeepNumbersInTheCLocale();
