/*
 * Parses an already encoded address strictly and passes only a valid one on to the desktop's
 * opener.
 */
#include "platform/url_launcher.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QUrl>

namespace kova {

bool open_url(const std::string& encoded_url) {
  const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(encoded_url), QUrl::StrictMode);
  if (!url.isValid()) return false;
  return QDesktopServices::openUrl(url);
}

}  // namespace kova
