// The web view (see the header), over the toolkit's web engine.
#include "wi/browser/web_view.h"

#include <unistd.h>

#include <algorithm>
#include <memory>

#include <QApplication>
#include <QBuffer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QPrinter>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>

namespace kova {

namespace {

bool loadable_scheme(const QUrl& url) {
  const QString s = url.scheme().toLower();
  return s == QLatin1String("http") || s == QLatin1String("https") || s == QLatin1String("file");
}

// A page that goes nowhere but to http, https and file addresses, whatever asks (a link,
// a form, a redirect or a script).
class guarded_page final : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override { return loadable_scheme(url); }
  // Pages open no windows of their own.
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

// Waits for an answer that the page gives later, with no user input taken meanwhile; false
// when it did not come in time.
template <typename Ask>
bool await(Ask ask, QString* out) {
  bool answered = false;
  QEventLoop loop;
  QTimer timeout;
  timeout.setSingleShot(true);
  QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
  // The loop may have gone when a late answer comes.
  auto alive = std::make_shared<bool>(true);
  ask([&, alive](const QString& text) {
    if (!*alive) return;
    *out = text;
    answered = true;
    loop.quit();
  });
  if (!answered) {
    timeout.start(web_text_wait_ms);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  *alive = false;
  return answered;
}

}  // namespace

class web_view {
 public:
  web_view(QWidget* window, web_load_listener listener) : listener_(std::move(listener)) {
    view_ = new QWebEngineView(window);
    page_ = new guarded_page(view_);
    QWebEngineSettings* s = page_->settings();
    // A local page reads no remote address and no other local file.
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    view_->setPage(page_);
    QObject::connect(page_, &QWebEnginePage::loadStarted, view_, [this] { tell(web_load::started); });
    QObject::connect(page_, &QWebEnginePage::loadFinished, view_,
                     [this](bool ok) { tell(ok ? web_load::finished : web_load::failed); });
  }
  ~web_view() { delete view_.data(); }
  web_view(const web_view&) = delete;
  web_view& operator=(const web_view&) = delete;

  void tell(int kind) {
    if (listener_) listener_(kind);
  }
  QWebEngineView* view() const { return view_.data(); }
  QWebEnginePage* page() const { return view_ ? page_ : nullptr; }

 private:
  // The window may take the view with it when it goes first.
  QPointer<QWebEngineView> view_;
  QWebEnginePage* page_ = nullptr;
  web_load_listener listener_;
};

// A view needs the widgets' application; and the engine, which ends the whole process
// when it starts as root with its sandbox on, is never started so.
bool web_views_available() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  if (::geteuid() != 0) return true;
  return !qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX") ||
         qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox"));
}

web_view* AttachBrowserToWindow(QWidget* window, const Rect& frame, web_load_listener listener) {
  auto* v = new web_view(window, std::move(listener));
  ResizeBrowser(window, v, frame, window != nullptr);
  return v;
}

void DetachBrowser(web_view* view) { delete view; }

int Load_A_URL(web_view* view, const char* url) {
  if (!view || !view->page()) return 0;
  const QUrl address(QString::fromUtf8(url));
  if (!address.isValid() || !loadable_scheme(address)) {
    view->tell(web_load::failed);
    return 0;
  }
  view->page()->load(address);
  return 0;
}

int ResizeBrowser(QWidget* window, web_view* view, const Rect& frame, bool visible) {
  QWebEngineView* w = view ? view->view() : nullptr;
  if (!w) return 0;
  if (window && w->parentWidget() != window) w->setParent(window);
  w->setGeometry(frame.left, frame.top, std::max(0, frame.right - frame.left), std::max(0, frame.bottom - frame.top));
  w->setVisible(visible && window);
  return 0;
}

int GetStatus(web_view* view, const char* request) {
  QWebEnginePage* p = view ? view->page() : nullptr;
  if (!p || !request) return 0;
  switch (request[0]) {
    case 'F': return p->history()->canGoForward() ? 1 : 0;
    case 'B': return p->history()->canGoBack() ? 1 : 0;
    case 'L': return p->isLoading() ? 1 : 0;
    default: return 0;
  }
}

int GetText(web_view* view, const char* request, QString* out, size_t size) {
  out->clear();
  QWebEnginePage* p = view ? view->page() : nullptr;
  if (!p || !request) return 0;
  QString text;
  switch (request[0]) {
    case 'C': text = p->title(); break;
    case 'H':
      if (!await([p](auto done) { p->toHtml(done); }, &text)) return 0;
      break;
    case 'S': text = p->selectedText(); break;
    case 'T':
      if (!await([p](auto done) { p->toPlainText(done); }, &text)) return 0;
      // The engine's Unselect leaves a selection the page's own script made.
      p->triggerAction(QWebEnginePage::Unselect);
      p->runJavaScript(QStringLiteral("window.getSelection().removeAllRanges()"));
      break;
    case 'U': text = p->url().toString(QUrl::FullyEncoded); break;
    default: return 0;
  }
  if (size_t(text.size()) >= size) return 4;
  *out = std::move(text);
  return 0;
}

int DoAction(web_view* view, const char* request) {
  QWebEnginePage* p = view ? view->page() : nullptr;
  if (!p || !request) return 0;
  switch (request[0]) {
    case 'A': p->triggerAction(QWebEnginePage::Stop); break;
    case 'B': p->triggerAction(QWebEnginePage::Back); break;
    case 'F': p->triggerAction(QWebEnginePage::Forward); break;
    case 'P': {
      QPrinter printer(QPrinter::HighResolution);
      PrintWebPage(view, &printer);
      break;
    }
    case 'R': p->triggerAction(QWebEnginePage::Reload); break;
    default: break;
  }
  return 0;
}

namespace {

// The resolution pages are drawn on the printer at.
constexpr int print_dpi = 300;
constexpr double points_per_inch = 72.0;

}  // namespace

int PrintWebPage(web_view* view, QPrinter* printer) {
  QWebEnginePage* p = view ? view->page() : nullptr;
  if (!p || !printer) return -1;
  // The page laid out on the printer's paper by the engine, as a PDF document.
  QByteArray pdf;
  bool laid_out = false;
  {
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    auto alive = std::make_shared<bool>(true);
    p->printToPdf(
        [&, alive](const QByteArray& bytes) {
          if (!*alive) return;
          pdf = bytes;
          laid_out = true;
          loop.quit();
        },
        printer->pageLayout());
    if (!laid_out) {
      timeout.start(web_text_wait_ms);
      loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    *alive = false;
  }
  if (!laid_out || pdf.isEmpty()) return -1;
  QBuffer source(&pdf);
  source.open(QIODevice::ReadOnly);
  QPdfDocument document;
  document.load(&source);
  const int pages = document.pageCount();
  if (pages <= 0) return -1;
  // The range asked for ends at the last page; one that begins beyond it prints nothing.
  int first = printer->fromPage(), last = printer->toPage();
  if (first == 0) first = 1;
  if (last == 0 || last > pages) last = pages;
  if (first > last) return 0;
  printer->setFullPage(true);
  QPainter painter;
  if (!painter.begin(printer)) return -1;
  const QRect paper = printer->pageLayout().fullRectPixels(printer->resolution());
  for (int k = first; k <= last; ++k) {
    if (k > first) printer->newPage();
    const QSizeF points = document.pagePointSize(k - 1);
    const double scale = print_dpi / points_per_inch;
    const QSize size(int(points.width() * scale), int(points.height() * scale));
    const QImage image = document.render(k - 1, size);
    painter.drawImage(QRect(0, 0, paper.width(), paper.height()), image);
  }
  painter.end();
  return 0;
}

QWidget* web_view_widget(web_view* view) { return view ? view->view() : nullptr; }

}  // namespace kova
