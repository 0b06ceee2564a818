// The web view: its text requests, history, the addresses it refuses, what local pages
// may read, and printing.
#include <gtest/gtest.h>

#include "platform/application.h"
#include <QPrinter>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "browser_pages.h"
#include "wi/browser/web_view.h"

namespace kova {
namespace {

using namespace browser_test;

// Works on the view directly, without a Browser object. The callback gathers the kinds of load
// news in `kinds`, and the helpers read the outcome from there.
struct WebBridgeTest : ::testing::Test {
  void SetUp() override {
    window.resize(640, 480);
    window.show();
    view = AttachBrowserToWindow(&window, Rect{10, 20, 410, 620}, [this](int kind) { kinds.push_back(kind); });
    ASSERT_NE(view, nullptr);
  }
  // The callback writes into the fixture, so the view is detached while `kinds` and the window
  // still exist.
  void TearDown() override { DetachBrowser(view); }
  // Loads and waits for the load to end: its last kind.
  int load(const std::string& url) {
    // Emptied first, so that only news of this load can end the wait. A `started` as the latest
    // kind means the load is still under way; 0 is returned when no news came at all.
    kinds.clear();
    Load_A_URL(view, url.c_str());
    EXPECT_TRUE(wait_until([&] { return !kinds.empty() && kinds.back() != web_load::started; })) << url;
    return kinds.empty() ? 0 : kinds.back();
  }
  // `size` is the room offered to GetText and `code` the result expected from it; on a refusal the
  // string stays empty.
  std::string text(const char* request, size_t size = 1 << 20, int code = 0) {
    QString out;
    EXPECT_EQ(GetText(view, request, &out, size), code) << request;
    return out.toStdString();
  }
  QWidget window;
  web_view* view = nullptr;
  std::vector<int> kinds;
};

TEST_F(WebBridgeTest, TextRequestsByFirstLetter) {
  const std::string url = page("words.html",
                               "<html><head><title>Bridge page</title></head>"
                               "<body><p>first line</p><p>second line</p></body></html>");
  ASSERT_EQ(load(url), web_load::finished);
  EXPECT_EQ(kinds.front(), web_load::started);
  struct row {
    const char* request;
    std::string want;
  };
  // "C" gives the same as "Caption", as the first letter picks the request. A letter that stands
  // for nothing, as in "Zoom", gives an empty text and still returns 0.
  const row rows[] = {{"Caption", "Bridge page"}, {"C", "Bridge page"},    {"Text", "first line\n\nsecond line"},
                      {"URL", url},               {"Selection", ""},       {"Zoom", ""}};
  for (const row& r : rows) EXPECT_EQ(text(r.request), r.want) << r.request;
  const std::string html = text("HTML");
  EXPECT_NE(html.find("<title>Bridge page</title>"), std::string::npos) << html;
  // A text as long as the room or longer: 4, nothing given.
  EXPECT_EQ(text("Caption", 11, 4), "");
  // The caption has 11 characters: room for 11 is refused and room for 12 is enough, so one place
  // beyond the text is needed.
  EXPECT_EQ(text("Caption", 12), "Bridge page");
  EXPECT_EQ(GetStatus(view, "Zoom"), 0);
}

TEST_F(WebBridgeTest, ReadingTheTextClearsTheSelection) {
  ASSERT_EQ(load(page("select.html", "<p>some words to select</p>")), web_load::finished);
  select_all(view);
  // Without this wait the text could be read before anything was selected, and the empty selection
  // at the end would prove nothing.
  ASSERT_TRUE(wait_until([&] { return text("Selection") == "some words to select"; }));
  EXPECT_EQ(text("Text"), "some words to select");
  // The clearing reaches the view in the event loop too, so it is polled for rather than checked
  // once.
  EXPECT_TRUE(wait_until([&] { return text("Selection").empty(); }));
}

TEST_F(WebBridgeTest, HistoryBackAndForward) {
  const std::string a = page("a.html", "<title>A</title>a"), b = page("b.html", "<title>B</title>b");
  EXPECT_EQ(GetStatus(view, "Back"), 0);
  ASSERT_EQ(load(a), web_load::finished);
  ASSERT_EQ(load(b), web_load::finished);
  EXPECT_EQ(GetStatus(view, "Back"), 1);
  EXPECT_EQ(GetStatus(view, "Forward"), 0);
  EXPECT_EQ(GetStatus(view, "Loading"), 0);
  kinds.clear();
  DoAction(view, "Back");
  // The move through the history ends later, and the caption tells which page has arrived; the
  // status is read only after that.
  ASSERT_TRUE(wait_until([&] { return text("Caption") == "A"; }));
  EXPECT_EQ(GetStatus(view, "Back"), 0);
  EXPECT_EQ(GetStatus(view, "Forward"), 1);
  DoAction(view, "Forward");
  ASSERT_TRUE(wait_until([&] { return text("Caption") == "B"; }));
}

TEST_F(WebBridgeTest, OnlyWebAndFileAddressesLoad) {
  const std::string home = page("home.html", "<title>Home</title>home");
  ASSERT_EQ(load(home), web_load::finished);
  for (const char* url : {"ftp://127.0.0.1/x", "javascript:document.title='x'", "data:text/html,<title>D</title>",
                          "about:blank", "chrome://version", "view-source:file:///etc/hostname", "no address"}) {
    kinds.clear();
    Load_A_URL(view, url);
    // Checked without running the event loop: a refused address has to report its failure before
    // Load_A_URL returns. The page shown before stays, as its unchanged address proves.
    ASSERT_FALSE(kinds.empty()) << url;
    EXPECT_EQ(kinds.back(), web_load::failed) << url;
    EXPECT_EQ(text("URL"), home) << url;
  }
  // A link to another scheme goes nowhere either.
  ASSERT_EQ(load(page("link.html", "<title>Link</title><script>location.href='data:text/html,<title>D</title>'"
                                   "</script>")),
            web_load::finished);
  // The script's own navigation may come after the load has ended, so the loop runs another 300
  // ms; had it gone through, the caption would be "D".
  wait_until([] { return false; }, 300);
  EXPECT_EQ(text("Caption"), "Link");
}

TEST_F(WebBridgeTest, LocalPagesReadNoOtherFiles) {
  // Written into the same folder as reader.html, so the relative name in the script leads to a
  // file that exists and a refusal cannot be mistaken for a missing file.
  page("secret.txt", "secret");
  const char* script =
      "<script>var x = new XMLHttpRequest();"
      "x.onload = function() { document.title = 'read ' + x.responseText; };"
      "x.onerror = function() { document.title = 'refused'; };"
      "try { x.open('GET', '%s'); x.send(); } catch (e) { document.title = 'refused'; }</script>";
  for (const char* target : {"secret.txt", "http://127.0.0.1:9/"}) {
    char html[512];
    std::snprintf(html, sizeof html, script, target);
    ASSERT_EQ(load(page("reader.html", std::string("<title>waiting</title>") + html)), web_load::finished);
    // The title starts as "waiting" and the script changes it whether the read succeeds or fails,
    // so the wait ends either way and the next line tells which it was.
    ASSERT_TRUE(wait_until([&] { return text("Caption") != "waiting"; })) << target;
    EXPECT_EQ(text("Caption"), "refused") << target;
  }
}

TEST_F(WebBridgeTest, PrintsItsPagesWithinTheRange) {
  // Each block fills one printable page height exactly.
  const std::string sheets =
      "<style>@page { margin: 0 } body { margin: 0 } div { height: 100vh; break-inside: avoid }</style>";
  struct row {
    // A `first` of 0 sets no range and prints everything. Otherwise the range is cut to the pages
    // there are: 2 to 9 of four pages prints 2, 3 and 4, so 3 pages.
    int blocks, first, last, pages;
  };
  // A range beginning past the last page prints nothing: no file (-1).
  const row rows[] = {{3, 0, 0, 3}, {4, 2, 9, 3}, {4, 3, 3, 1}, {4, 6, 9, -1}};
  // Numbers the pages and PDF files, so the row that expects no file cannot find the one printed
  // by the row before it.
  int k = 0;
  for (const row& r : rows) {
    std::string html = sheets;
    for (int b = 0; b < r.blocks; ++b) html += "<div>block " + std::to_string(b + 1) + "</div>";
    ASSERT_EQ(load(page("print" + std::to_string(k) + ".html", html)), web_load::finished);
    const std::string pdf = page_folder() + "/printed" + std::to_string(k++) + ".pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    if (r.first) printer.setFromTo(r.first, r.last);
    // The result is 0 for the range past the end as well; only the absence of the file tells that
    // nothing was printed.
    ASSERT_EQ(PrintWebPage(view, &printer), 0);
    EXPECT_EQ(pdf_pages(pdf), r.pages) << r.blocks << " blocks, " << r.first << "-" << r.last;
  }
}

}  // namespace
}  // namespace kova

#if defined(__SANITIZE_ADDRESS__)
// The web engine's own code frees some blocks by a sized delete of another size and keeps
// caches to the end: the sanitizer passes over what lies inside its library.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6WebEngineCore.so\nleak:libfontconfig.so\nleak:libdbus-1.so\n";
}
#endif

int main(int argc, char** argv) {
  // The platform, the engine's flags and the shared contexts are settled before LApplication is
  // constructed, as Qt takes them up from then on.
  kova::browser_test::prepare_web_engine();
  LApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
