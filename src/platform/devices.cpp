// The main device over the primary QScreen.
#include "platform/devices.h"

#include <QGuiApplication>
#include <QScreen>

Rect GetMainDeviceRect() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return Rect{};
  QRect g = screen->geometry();
  return MakeRect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
}
