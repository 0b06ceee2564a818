// Pages for the Browser tests, written into a folder of the test's HOME, and the
// surroundings every web view test needs: the web engine told to run without its sandbox,
// its GPU and background traffic, on the offscreen platform unless another is given.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>

#include <QWebEnginePage>
#include <QWebEngineView>

#include "wi/browser/web_view.h"

namespace kova::browser_test {

inline void prepare_web_engine() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-background-networking");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// The folder of the pages (made once).
inline std::string page_folder() {
  const std::string dir = std::string(std::getenv("HOME")) + "/pages";
  ::mkdir(dir.c_str(), 0700);
  return dir;
}

// Writes a page; its file address.
inline std::string page(const std::string& name, const std::string& html) {
  const std::string path = page_folder() + "/" + name;
  std::ofstream(path, std::ios::binary) << html;
  return "file://" + path;
}

// Runs the event loop until `done` holds or `ms` have passed; whether it held.
inline bool wait_until(const std::function<bool()>& done, int ms = 15000) {
  QEventLoop loop;
  QTimer tick, limit;
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  limit.setSingleShot(true);
  tick.start(5);
  limit.start(ms);
  if (!done()) loop.exec();
  return done();
}

// The page count of a PDF file, by pdfinfo; -1 when it cannot be read.
inline int pdf_pages(const std::string& path) {
  const std::string command = "pdfinfo '" + path + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(command.c_str(), "r"), ::pclose);
  if (!p) return -1;
  char line[512];
  while (std::fgets(line, sizeof line, p.get()))
    if (std::string(line).rfind("Pages:", 0) == 0) return std::atoi(line + 6);
  return -1;
}

// Selects the whole page, as the user would.
inline void select_all(web_view* view) {
  if (auto* w = qobject_cast<QWebEngineView*>(web_view_widget(view)))
    w->page()->triggerAction(QWebEnginePage::SelectAll);
}

}  // namespace kova::browser_test
