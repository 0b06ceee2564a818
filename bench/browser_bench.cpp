// The text of a 1 MB page served on the loopback, read through the Browser object's
// "text" beside the web engine's own plain text of the page awaited directly.
#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>
#include <string>
#include <vector>

#include "offscreen_main.h"
#include "widgets/controls/application.h"
#include "wi/browser/qwi_browser.h"
#include "wi/browser/v_web_browser.h"
#include "wi/browser/web_view.h"
#include "wi/qt/qwi_qt_backend.h"

namespace kova {
namespace {

using V = std::vector<uint8_t>;

V text(const std::string& s) { return qwi::text_image(qwi::display_to_internal(s.c_str())); }

// Runs a nested event loop so that page and socket events are handled while done is polled every 2
// ms. False means that ms ran out with the condition still unmet.
bool wait_until(const std::function<bool()>& done, int ms = 30000) {
  QEventLoop loop;
  QTimer tick, limit;
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  limit.setSingleShot(true);
  tick.start(2);
  limit.start(ms);
  // A condition that already holds skips the loop, and the final call of done, not the timer that
  // fired, decides the result.
  if (!done()) loop.exec();
  return done();
}

// A page of about 1 MB of text in paragraphs.
std::string big_page() {
  std::string html = "<html><head><title>Big</title></head><body>";
  const std::string line = "<p>The quick brown fox jumps over the lazy dog, again and again and again.</p>\n";
  while (html.size() < (1u << 20)) html += line;
  // The 43-byte head and 13273 lines of 79 bytes first pass 1048576; with the closing tags the
  // page is 1048624 bytes.
  return html + "</body></html>";
}

// One page served to every request on 127.0.0.1.
struct page_server {
  QTcpServer server;
  std::string body = big_page();
  page_server() {
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      // One signal may stand for several waiting connections, so they are taken until none is
      // left.
      while (QTcpSocket* s = server.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
          // The request is read but not parsed: whatever the path, the answer is the same page.
          s->readAll();
          const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
          s->write(head.data(), qint64(head.size()));
          s->write(body.data(), qint64(body.size()));
          // Closes only after the bytes still waiting have been written, so the large body is not
          // cut short.
          s->disconnectFromHost();
        });
        // Deletion is deferred because the socket is still emitting its own signal here.
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
    // No port is given, so the system picks a free one; url() is right only after this call.
    server.listen(QHostAddress::LocalHost);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/big.html"; }
};

// A Form with a Browser showing the page, made once.
struct browser_page {
  page_server pages;
  QwiSystem sys{nullptr};
  QwiBrowser* browser = nullptr;
  browser_page() {
    install_window_controls();
    install_qt_window_widgets();
    install_browser_objects();
    const std::string f = qwi::display_to_internal("F"), b = qwi::display_to_internal("B");
    sys.QwiNew(f.c_str(), "", text("Form").data());
    auto* form = dynamic_cast<QwiObj*>(sys.child(f.c_str()));
    form->open_window();
    sys.QwiNew(f.c_str(), b.c_str(), text("Browser").data());
    browser = dynamic_cast<QwiBrowser*>(form->child(b.c_str()));
    // The load goes on in the event loop, so the constructor waits for it below.
    browser->SetNamedProperty(qwi::find_property_id("load"), text(pages.url()).data(), "load");
    wait_until([&] {
      QString t;
      GetText(browser->browser()->view(), "Caption", &t, 100);
      // The title shows that this page has arrived, and not being busy that its loading has ended;
      // an idle browser alone could be one that has not started.
      return t == "Big" && !browser->browser()->IsBusy();
    });
  }
  QWebEnginePage* page() const {
    return qobject_cast<QWebEngineView*>(web_view_widget(browser->browser()->view()))->page();
  }
};

browser_page& shown() {
  // Never deleted, so no destructor of the page or its widgets runs after main's application
  // object has gone.
  static auto* p = new browser_page;
  return *p;
}

void BM_BrowserText(benchmark::State& state) {
  browser_page& p = shown();
  // 4 MiB, ample for the page's roughly 940000 characters of text, and allocated once outside the
  // timed loop.
  V out(4u << 20);
  const int32_t id = qwi::find_property_id("text");
  for (auto _ : state) {
    if (p.browser->GetNamedProperty(id, out.data(), uint32_t(out.size()), "text") != 0) state.SkipWithError("text");
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_BrowserText)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectPlainText(benchmark::State& state) {
  browser_page& p = shown();
  QWebEnginePage* page = p.page();
  for (auto _ : state) {
    QString text;
    bool done = false;
    QEventLoop loop;
    page->toPlainText([&](const QString& t) {
      text = t;
      done = true;
      loop.quit();
    });
    // The callback may already have run, and a quit before exec has no effect, so entering the
    // loop then would hang. The wait also keeps the locals captured by reference alive until the
    // callback is done.
    if (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_DirectPlainText)->Unit(benchmark::kMillisecond)->UseRealTime();

struct quiet_application : TApplication {
  void SpendTime(EventRecord const&) override {}
};

}  // namespace
}  // namespace kova

int main(int argc, char** argv) {
  kova::bench::use_offscreen_platform();
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-background-networking");
  // Qt needs this attribute set before the application object exists, and the environment
  // variables above must likewise be in place before the web engine starts.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  LApplication app(argc, argv);
  kova::quiet_application framework;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
