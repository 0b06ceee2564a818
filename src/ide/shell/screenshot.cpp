/*
 * Composes a picture of the primary screen and writes it as a PNG: a plain ground, the visible
 * windows grabbed one by one, then a menu bar drawn by hand from the current menu list. The result
 * is false if the image cannot be saved.
 */
#include "ide/shell/screenshot.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include "platform/menu_model.h"
#include "platform/window.h"

namespace {
constexpr int kMenuBarHeight = 22;
constexpr int kMenuTitleGap = 14;
const QColor kGround(0x6E, 0x80, 0x99);
const QColor kMenuBarColour(0xEC, 0xEC, 0xEC);
}  // namespace

bool SaveScreenshot(const std::string& path) {
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  QImage image(area.size(), QImage::Format_RGB32);
  image.fill(kGround);
  QPainter painter(&image);

  // Back to front.
  for (int n = LWindow::CountWindows(); n >= 1; --n) {
    LWindow* w = LWindow::FindNthWindow(n);
    QWidget* widget = w ? w->GetMacWindow() : nullptr;
    if (!widget || !w->IsVisible()) continue;
    w->UpdatePort();
    const QPixmap picture = widget->grab();
    // Window positions are made relative to the screen: with the screen's left edge at 1920, a
    // window at 2000 is drawn at 80.
    painter.drawPixmap(widget->geometry().topLeft() - area.topLeft(), picture);
  }

  // The menu bar, over everything, as the desktop shows it at the top of the screen.
  painter.fillRect(QRect(0, 0, area.width(), kMenuBarHeight), kMenuBarColour);
  painter.setPen(Qt::black);
  painter.drawLine(0, kMenuBarHeight, area.width(), kMenuBarHeight);
  QFont font = painter.font();
  font.setPixelSize(13);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  int x = kMenuTitleGap;
  for (ResIDT id : CurrentMenuList().menus) {
    LMenu* menu = LMenu::FetchMenu(id);
    if (!menu) continue;
    QString title = QString::fromLatin1(menu->GetTitle().c_str()).remove('&');
    painter.setPen(menu->IsEnabled() ? Qt::black : Qt::gray);
    painter.drawText(QRect(x, 0, metrics.horizontalAdvance(title) + 1, kMenuBarHeight), Qt::AlignVCenter, title);
    // A title 40 pixels wide starting at 14 puts the next one at 14 + 40 + 14 = 68.
    x += metrics.horizontalAdvance(title) + kMenuTitleGap;
  }
  // Painting has to end before the image is saved.
  painter.end();
  return image.save(QString::fromStdString(path), "PNG");
}
