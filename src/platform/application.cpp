#include "platform/application.h"

#include <clocale>

#include "host/host_clock.h"

LApplication::LApplication(int& argc, char** argv) : QApplication(argc, argv) {
  KeepNumbersInTheCLocale();
}

bool LApplication::notify(QObject* receiver, QEvent* event) {
  kova::next_clock_turn();
  return QApplication::notify(receiver, event);
}

void KeepNumbersInTheCLocale() { std::setlocale(LC_NUMERIC, "C"); }
