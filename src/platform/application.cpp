/*
 * Resets LC_NUMERIC in the constructor body, so it runs after the QApplication base has set the
 * locale.
 */
#include "platform/application.h"

#include <clocale>

LApplication::LApplication(int& argc, char** argv) : QApplication(argc, argv) {
  KeepNumbersInTheCLocale();
}

void KeepNumbersInTheCLocale() { std::setlocale(LC_NUMERIC, "C"); }
