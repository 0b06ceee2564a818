// The Browser object in a shown Form: its status, the page read through it, the history,
// loads that fail and addresses too long, the offline flag, copying the selection, whose
// events it hears, and its web view kept over it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/frame.h"
#include "host/charset.h"
#include "marshal/marshal.h"
#include "platform/application.h"
#include "platform/clipboard.h"
#include "platform/standard_dialogs.h"
#include "browser_pages.h"
#include "widgets/controls/application.h"
#include "wi/browser/qwi_browser.h"
#include "wi/browser/v_web_browser.h"
#include "wi/qt/qwi_qt_backend.h"

namespace kova {
namespace {

using namespace browser_test;
using V = std::vector<uint8_t>;
namespace qerr = qwi::qerr;

// Converts from display characters to the internal ones first, so tests can write plain literals
// for class names, addresses and handlers; display() makes the way back.
V text(const std::string& s) { return qwi::text_image(qwi::display_to_internal(s.c_str())); }
// The empty shape makes a scalar; nums() gives the same kind of image a shape of one dimension.
V num(double v) { return qwi::floats_image({v}, {}); }
V nums(std::vector<double> v) {
  // The count is taken before the move: arguments are evaluated in no fixed order, so reading
  // v.size() beside std::move(v) could find the vector already emptied.
  const uint32_t n = uint32_t(v.size());
  return qwi::floats_image(std::move(v), {n});
}
// Takes an image apart element by element, turning each internal character back with fontout. An
// empty image gives an empty string.
std::string display(const V& v) {
  std::string s;
  for (uint64_t i = 0; i < sub_count(v.data()); ++i) s.push_back(char(fontout(sub_data(v.data())[i])));
  return s;
}
std::vector<double> numbers(const V& v) {
  std::vector<double> out;
  uint8_t failed = 0;
  for (uint32_t i = 0; i < sub_count(v.data()); ++i) out.push_back(get_nth_float(i, v.data(), &failed));
  return out;
}

// A shown Form F in pixels holding the Browser F.B, whose onReady and onError have
// handlers.
struct QwiBrowserTest : ::testing::Test {
  // The class installers run before the first QwiNew, which needs Form and Browser to be known.
  // The Form gets its scale before its size, so 400 and 600 are given in pixels, and its window is
  // opened before the Browser is made in it.
  void SetUp() override {
    install_window_controls();
    install_qt_window_widgets();
    install_browser_objects();
    UScrap::SetStore(&clipboard);
    ASSERT_EQ(sys.QwiNew(in("F").c_str(), "", text("Form").data()), 0);
    form = dynamic_cast<QwiObj*>(sys.child(in("F").c_str()));
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->SetProperty(qwi::find_property_id("scale"), num(3).data()), 0);
    ASSERT_EQ(form->SetProperty(qwi::find_property_id("size"), nums({400, 600}).data()), 0);
    form->open_window();
    b = make(form, "B");
    ASSERT_NE(b, nullptr);
  }
  // UScrap holds a pointer to the fixture's own clipboard, so it is taken away here, before the
  // fixture and its members are destroyed.
  void TearDown() override {
    UScrap::SetStore(nullptr);
    sys.DeleteYourself();
  }
  static std::string in(const char* s) { return qwi::display_to_internal(s); }
  // A Browser in `parent` (named `name`) with its events handled, placed at 10 20.
  QwiBrowser* make(QwiObj* parent, const char* name) {
    // The path below the top-level object.
    std::string rest = in(name);
    // Climbs to the object directly below sys and gathers the names passed on the way. For a
    // Browser B in Frame G of Form F, rest starts as "B", becomes "G.B" when top moves from G to
    // F, and the loop stops there: QwiNew gets "F" and "G.B". With the Form itself as parent the
    // loop does not run and rest stays "B".
    QwiObj* top = parent;
    for (; top->parent() != &sys; top = top->parent()) rest = top->name() + "." + rest;
    if (sys.QwiNew(top->name().c_str(), rest.c_str(), text("Browser").data()) != 0) return nullptr;
    auto* o = dynamic_cast<QwiBrowser*>(parent->child(in(name).c_str()));
    if (!o) return nullptr;
    o->SetProperty(qwi::find_property_id("scale"), num(3).data());
    o->SetProperty(qwi::find_property_id("where"), nums({10, 20}).data());
    o->SetProperty(qwi::find_property_id("size"), nums({200, 300}).data());
    for (const char* e : {"onReady", "onError"})
      EXPECT_EQ(o->AddCallback(qwi::find_event_id(e), text("X←1").data()), 0);
    return o;
  }
  // Reads a property of `o`, or of the fixture's Browser when none is given, into a buffer of
  // `space` bytes. When an error `code` is expected the result is empty, as the buffer then holds
  // nothing to measure.
  V get(const char* property, QwiBrowser* o = nullptr, int code = 0, uint32_t space = 1 << 21) {
    V out(space);
    const int32_t id = qwi::find_property_id(property);
    EXPECT_EQ((o ? o : b)->GetNamedProperty(id, out.data(), space, property), code) << property;
    if (code) return {};
    // The buffer is cut from its full room to the length the image itself states.
    out.resize(sub_length(out.data()));
    return out;
  }
  int set(const char* property, const V& v, QwiBrowser* o = nullptr) {
    return (o ? o : b)->SetNamedProperty(qwi::find_property_id(property), v.data(), property);
  }
  // The events queued since `from`: (tie, event) pairs.
  std::vector<std::pair<int32_t, int32_t>> events(int32_t from = 0) {
    // Events stay in the queue, as nothing here takes them out; a test that wants only the later
    // ones passes the queued() count it noted before.
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t k = from; k < sys.queued(); ++k) out.emplace_back(sys.queued_event(k).tie, sys.queued_event(k).event);
    return out;
  }
  // Loads and waits for its event on `o`.
  int32_t load(const std::string& url, QwiBrowser* o = nullptr) {
    o = o ? o : b;
    // Noted before the property is set, so an event queued during the set itself, as for an
    // address refused at once, still counts as the answer to this load.
    const int32_t before = sys.queued();
    EXPECT_EQ(set("load", text(url), o), 0);
    EXPECT_TRUE(wait_until([&] { return sys.queued() > before; })) << url;
    // The newest event decides the result; 0 means that none came before the wait ran out.
    return sys.queued() > before ? sys.queued_event(sys.queued() - 1).event : 0;
  }

  LMemoryClipboard clipboard;
  QwiSystem sys{nullptr};
  QwiObj* form = nullptr;
  QwiBrowser* b = nullptr;
};

TEST_F(QwiBrowserTest, ReadsThePageItShows) {
  // Before any load nothing is set. The later checks show the second number turn 1 once there is a
  // page to go back to, and the third once there is one to go forward to.
  EXPECT_EQ(numbers(get("status")), (std::vector<double>{0, 0, 0}));
  const std::string first = page("first.html", "<title>First page</title><p>one</p><p>two</p>");
  ASSERT_EQ(load(first), qwi::on_ready);
  EXPECT_EQ(events().back().first, b->tie());
  EXPECT_EQ(display(get("caption")), "First page");
  EXPECT_EQ(display(get("title")), "First page");
  // The two paragraphs stand two line ends apart, and each line end arrives as a carriage return.
  EXPECT_EQ(display(get("text")), "one\r\rtwo");
  EXPECT_NE(display(get("contents")).find("<title>First page</title>"), std::string::npos);
  EXPECT_EQ(display(get("url")), first);
  // A text that does not fit is WS FULL, never a shortened text.
  get("text", nullptr, qerr::ws_full, 20);
  ASSERT_EQ(load(page("second.html", "<title>Second</title>2")), qwi::on_ready);
  EXPECT_EQ(numbers(get("status")), (std::vector<double>{0, 1, 0}));
  // Reading this property is what goes back; its value is empty. The page changes later, in the
  // event loop, so the status and the caption are polled together.
  EXPECT_EQ(sub_count(get("back").data()), 0u);
  ASSERT_TRUE(wait_until([&] {
    return numbers(get("status")) == std::vector<double>{0, 0, 1} && display(get("caption")) == "First page";
  }));
  EXPECT_EQ(numbers(get("status")), (std::vector<double>{0, 0, 1}));
}

TEST_F(QwiBrowserTest, FailedLoadsAndLongAddresses) {
  // A missing file and a scheme that is not loaded both end in the same onError event; setting the
  // property still returns 0, which load() checks.
  EXPECT_EQ(load("file:///no/such/page.html"), qwi::on_error);
  EXPECT_EQ(load("gopher://127.0.0.1/"), qwi::on_error);
  const std::string stem = "file:///";
  // The stem has 8 characters, so 992 more make 1000, the first length refused. That refusal is
  // the return code of the set, not an event.
  EXPECT_EQ(set("load", text(stem + std::string(1000 - stem.size(), 'a'))), qerr::length);
  // 999 characters reach the view (and fail there).
  EXPECT_EQ(load(stem + std::string(999 - stem.size(), 'a')), qwi::on_error);
}

TEST_F(QwiBrowserTest, OfflineFlagTakesOneBoolean) {
  struct row {
    V value;
    double after;
  };
  // The rows share one Browser and run in order. The first turns the flag on, so the three values
  // that are not a single Boolean can be seen to leave it at 1, and the last turns it off. All of
  // them return 0, even those ignored.
  const row rows[] = {{num(1), 1}, {num(2), 1}, {text("a"), 1}, {nums({0, 1}), 1}, {num(0), 0}};
  for (const row& r : rows) {
    EXPECT_EQ(set("offline", r.value), 0);
    EXPECT_EQ(numbers(get("offline")).at(0), r.after);
  }
}

TEST_F(QwiBrowserTest, CopiesAnySelection) {
  const std::string words(10000, 'w');
  ASSERT_EQ(load(page("long.html", "<p>" + words + "</p>")), qwi::on_ready);
  select_all(b->browser()->view());
  // The selection is made in the event loop after select_all returns, so the copy has to wait
  // until the view reports all 10000 characters.
  ASSERT_TRUE(wait_until([&] {
    std::string s;
    QString q;
    GetText(b->browser()->view(), "Selection", &q, 1 << 20);
    return q.size() == 10000;
  }));
  // Reading the property does the copying and gives an empty value; the text itself lands in the
  // fixture's clipboard.
  EXPECT_EQ(sub_count(get("copy").data()), 0u);
  std::vector<uint8_t> copied;
  UScrap::GetData(ResType_Text, &copied);
  EXPECT_EQ(std::string(copied.begin(), copied.end()), words);
}

TEST_F(QwiBrowserTest, EventsGoToTheirOwnBrowserInAForm) {
  QwiBrowser* other = make(form, "C");
  ASSERT_NE(other, nullptr);
  const std::string url = page("events.html", "<title>E</title>e");
  ASSERT_EQ(load(url, other), qwi::on_ready);
  // The fixture's Browser has loaded nothing yet, so everything queued so far must carry the tie
  // of the second one.
  for (auto [tie, event] : events()) EXPECT_EQ(tie, other->tie());
  const int32_t before = sys.queued();
  ASSERT_EQ(load(url), qwi::on_ready);
  for (auto [tie, event] : events(before)) EXPECT_EQ(tie, b->tie());

  // In a Dialog, or inside a Frame of the Form, a Browser hears nothing.
  ASSERT_EQ(sys.QwiNew(in("D").c_str(), "", text("Dialog").data()), 0);
  ASSERT_EQ(sys.QwiNew(in("F").c_str(), in("G").c_str(), text("Frame").data()), 0);
  auto* dialog = dynamic_cast<QwiObj*>(sys.child(in("D").c_str()));
  auto* frame = dynamic_cast<QwiObj*>(form->child(in("G").c_str()));
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(frame, nullptr);
  for (QwiObj* parent : {dialog, frame}) {
    // The name B may repeat, as each one lies under another parent: the paths are D with B, and F
    // with G.B.
    QwiBrowser* deaf = make(parent, "B");
    ASSERT_NE(deaf, nullptr);
    const int32_t from = sys.queued();
    EXPECT_EQ(set("load", text(url), deaf), 0);
    // load() would wait in vain for an event here, so the end of the load is read from the caption
    // instead.
    ASSERT_TRUE(wait_until([&] { return display(get("caption", deaf)) == "E"; }));
    // The condition never holds, so this just runs the event loop for 200 ms, giving a late event
    // the time to show up in the count.
    wait_until([] { return false; }, 200);
    EXPECT_EQ(sys.queued(), from) << parent->class_row();
  }
}

TEST_F(QwiBrowserTest, WebViewFollowsTheControl) {
  QWidget* w = web_view_widget(b->browser()->view());
  ASSERT_NE(w, nullptr);
  // Properties give row before column and height before width, while QRect takes x, y, width,
  // height: where 10 20 and size 200 300 become (20, 10, 300, 200).
  EXPECT_EQ(w->geometry(), QRect(20, 10, 300, 200));
  ASSERT_EQ(b->SetProperty(qwi::find_property_id("where"), nums({30, 40}).data()), 0);
  ASSERT_EQ(b->SetProperty(qwi::find_property_id("size"), nums({100, 150}).data()), 0);
  EXPECT_EQ(w->geometry(), QRect(40, 30, 150, 100));
  EXPECT_TRUE(w->isVisible());
  ASSERT_EQ(b->SetProperty(qwi::find_property_id("visible"), num(0).data()), 0);
  EXPECT_FALSE(w->isVisible());
  ASSERT_EQ(b->SetProperty(qwi::find_property_id("visible"), num(1).data()), 0);
  EXPECT_TRUE(w->isVisible());
}

TEST_F(QwiBrowserTest, PrintsAfterBothDialogs) {
  // Without a printer the pages go to a PDF file in the home folder.
  const std::string pdf = std::string(std::getenv("HOME")) + "/KOVA print.pdf";
  // Two blocks, each the printable height.
  const std::string tall =
      "<style>body { margin: 0 } div { height: 100vh; break-inside: avoid }</style><div>1</div><div>2</div>";
  ASSERT_EQ(load(page("tall.html", tall)), qwi::on_ready);
  std::vector<EStdDialog> asked;
  for (bool confirm : {false, true}) {
    asked.clear();
    // A reply left as constructed stands for the dialog not confirmed, and result 0 for confirmed.
    // Each call notes which dialog was asked.
    SetStdDialogScript([&](SStdDialog& d) {
      asked.push_back(d.kind);
      SStdDialogReply reply;
      if (confirm) reply.result = 0;
      return reply;
    });
    // A file left by an earlier run would be counted as printed; with it gone, -1 shows that the
    // unconfirmed round wrote nothing.
    std::remove(pdf.c_str());
    EXPECT_EQ(sub_count(get("print").data()), 0u);
    // The script refers to `confirm` and `asked` by reference, so it is removed before they go out
    // of scope.
    SetStdDialogScript(nullptr);
    EXPECT_EQ(pdf_pages(pdf), confirm ? 2 : -1) << confirm;
  }
  // The list is cleared at the start of each round, so this is the order of the confirmed one.
  EXPECT_EQ(asked, (std::vector<EStdDialog>{EStdDialog::PageSetup, EStdDialog::Print}));
}

TEST_F(QwiBrowserTest, NoBrowserWhereTheEngineCannotStart) {
  // As root the engine would end the process unless its sandbox is off.
  if (::geteuid() != 0) GTEST_SKIP() << "only root starts the engine with its sandbox off";
  const QByteArray kept = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
  qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
  EXPECT_EQ(sys.QwiNew(in("F").c_str(), in("N").c_str(), text("Browser").data()), qerr::nonce);
  EXPECT_EQ(form->child(in("N").c_str()), nullptr);
  // A Browser refused keeps the object it would have replaced.
  ASSERT_EQ(sys.QwiNew(in("F").c_str(), in("K").c_str(), text("Button").data()), 0);
  // Here K already exists as a Button, so the refusal has to come before the old object is given
  // up.
  EXPECT_EQ(sys.QwiCreate(in("F").c_str(), in("K").c_str(), text("Browser").data()), qerr::nonce);
  auto* button = dynamic_cast<QwiObj*>(form->child(in("K").c_str()));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->class_id(), qwi::qcls::button);
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", kept);
  // The same name succeeds once the variable is back: a refusal is not remembered and leaves no
  // half-made object behind.
  EXPECT_EQ(sys.QwiNew(in("F").c_str(), in("N").c_str(), text("Browser").data()), 0);
}

struct quiet_application : TApplication {
  void SpendTime(EventRecord const&) override {}
};

}  // namespace
}  // namespace kova

#if defined(__SANITIZE_ADDRESS__)
// The web engine's own code frees some blocks by a sized delete of another size and keeps
// caches to the end: the sanitizer passes over what lies inside its library.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
// Each line is one pattern; a leak is passed over when a frame of its allocation stack matches it
// by function, source file or module name.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6WebEngineCore.so\nleak:libfontconfig.so\nleak:libdbus-1.so\n";
}
#endif

int main(int argc, char** argv) {
  // Has to come before the application object: Qt reads the platform variable while constructing
  // it, and shared OpenGL contexts must be asked for before then.
  kova::browser_test::prepare_web_engine();
  LApplication app(argc, argv);
  kova::quiet_application framework;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
