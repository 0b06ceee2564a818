// The timer, message box, standard dialogs and printer of ⎕WI where APL
// cannot act as the user: over a stand-in desktop that ticks when told,
// answers the dialogs as a user would and records what the printer draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/frame.h"
#include "marshal/marshal.h"
#include "task/window_objects.h"
#include "wi/controls/qwi_controls.h"
#include "wi/controls/qwi_dialog_backend.h"
#include "wi/controls/qwi_dialogs.h"
#include "wi/controls/qwi_printer.h"

namespace kova {
namespace {

using qwi::display_to_internal;
using qwi::ints_image;
using qwi::text_image;

std::string internal(const char* s) { return display_to_internal(s); }

// Text drawn on the page: where and what.
struct drawn {
  int32_t x, y;
  std::string text;
  bool operator==(const drawn&) const = default;
};

// Lets a failed comparison print the position and text of a piece rather than its raw bytes.
std::ostream& operator<<(std::ostream& os, const drawn& d) { return os << "(" << d.x << "," << d.y << " " << d.text << ")"; }

// Each character is 6 units wide; the font 12 high; the paper 100 high.
class stand_in_desktop final : public qwi_dialog_backend {
 public:
  static constexpr int32_t char_width = 6;
  // Set by make_timer and cleared by destroy_timer, so null also tells a test that the timer went
  // with its object.
  QwiTimer* timer_owner = nullptr;
  bool timer_on = true;
  int32_t timer_ms = 1000;
  // No row of the message box test expects -1, so a box that was never shown cannot pass.
  int32_t box_flags = -1, box_answer = 1;
  // The user's answer to the dialogs that can be cancelled: true for confirmed, false for
  // cancelled.
  bool confirm = false;
  int32_t colour_chosen = 0;
  std::vector<std::string> files_chosen;
  std::string folder_title;
  // One flag for the whole desktop, so two Printer objects compete for it as they would for one
  // real printer.
  bool locked = false;
  int32_t pages = 0, origins = 0, docs = 0;
  std::vector<drawn> text;
  int32_t page_number_ = 1;

  qwi_timer* make_timer(QwiTimer* owner) override {
    timer_owner = owner;
    // An opaque handle made from this object's address. The timer methods here ignore it, and it
    // must not be dereferenced as a qwi_timer.
    return reinterpret_cast<qwi_timer*>(this);
  }
  void destroy_timer(qwi_timer*) override { timer_owner = nullptr; }
  void set_timer_enabled(qwi_timer*, bool on) override { timer_on = on; }
  bool timer_enabled(qwi_timer*) override { return timer_on; }
  void set_timer_interval(qwi_timer*, uint32_t ms) override { timer_ms = int32_t(ms); }
  // A tick as the desktop's idle time gives it to a running timer.
  void tick() {
    // A tick after destroy_timer finds no owner, and a stopped timer passes nothing on.
    if (timer_owner && timer_on) timer_owner->OnTimerHandler();
  }

  int32_t message_box(const std::string&, const std::string&, int32_t flags) override {
    box_flags = flags;
    return box_answer;
  }
  bool choose_colour(int32_t* colour) override {
    // The caller's colour is written only on confirmation, so a cancelled dialog leaves it as it
    // was.
    if (confirm) *colour = colour_chosen;
    return confirm;
  }
  bool run_file_dialog(qwi_file_dialog& d) override {
    // Cancelling empties both the list and the file name, so a choice from an earlier run cannot
    // linger in `d`.
    d.chosen = confirm ? files_chosen : std::vector<std::string>{};
    d.file_name = d.chosen.empty() ? std::string() : d.chosen.front();
    return confirm;
  }
  bool choose_folder(const std::string& title, const std::string&, std::string* chosen) override {
    folder_title = title;
    // Confirmed with no file prepared, this answers true and leaves `chosen` untouched.
    if (confirm && !files_chosen.empty()) *chosen = files_chosen.front();
    return confirm;
  }

  bool lock_printer() override {
    // The lock does not nest: a second request fails even when it comes from the printer that
    // holds it.
    if (locked) return false;
    locked = true;
    return true;
  }
  void unlock_printer() override { locked = false; }
  bool printer_busy() override { return locked; }
  void begin_doc() override { ++docs; }
  // Ending or aborting a document leaves `locked` alone. Only unlock_printer clears it, so a test
  // can see whether the object itself gave the lock back.
  void end_doc() override {}
  void abort_doc() override {}
  void new_page() override { ++pages; }
  void set_page_origin() override { ++origins; }
  // Less than the 100 of the paper, so a test can tell which of the two heights limits a page.
  int32_t page_height() override { return 90; }
  int32_t page_width() override { return 60; }
  int32_t paper_height() override { return 100; }
  int32_t page_number() override { return page_number_; }
  intptr_t printer_port() override { return 0; }
  std::string job_title() override { return {}; }
  void set_job_title(const std::string&) override {}
  int32_t orientation() override { return 0; }
  void set_orientation(int32_t) override {}
  void set_font_colour(int32_t) override {}
  int32_t font_height() override { return -12; }
  std::string font_name = "Times";
  int32_t font_points = 12, font_style = 0;
  void printer_font(std::string* name, int32_t* points, int32_t* style) override {
    *name = font_name;
    *points = font_points;
    *style = font_style;
  }
  // Each argument can say "leave it": an empty name, points of 0 or less, a negative style. A
  // height counts only when no points are given, and is then stored as points without conversion.
  void set_printer_font(const std::string& name, int32_t points, int32_t height, int32_t style) override {
    if (!name.empty()) font_name = name;
    if (points > 0) font_points = points;
    else if (height > 0) font_points = height;
    if (style >= 0) font_style = style;
  }
  void set_port() override {}
  void unset_port() override {}
  // Answers the x where the text ends, which is where a following run must start: 510 characters
  // drawn from 0 end at 3060.
  int32_t text_out(int32_t x, int32_t y, const std::string& display) override {
    text.push_back({x, y, display});
    return x + text_width(display);
  }
  int32_t text_width(const std::string& display) override { return char_width * int32_t(display.size()); }
  std::vector<uint8_t> page_format() override { return {1, 2, 3}; }
  std::vector<uint8_t> print_settings() override { return {}; }
  // Checks the size alone: three bytes, as page_format hands out.
  bool set_page_format(const std::vector<uint8_t>& b) override { return b.size() == 3; }
  bool set_print_settings(const std::vector<uint8_t>&) override { return false; }
  bool run_job_dialog(int32_t* copies) override {
    if (confirm) *copies = 4;
    return confirm;
  }
  bool run_setup_dialog() override { return confirm; }
};

struct QwiDialogs : ::testing::Test {
  void SetUp() override {
    install_window_controls();
    set_dialog_backend(&desk);
  }
  void TearDown() override { set_dialog_backend(nullptr); }

  // Makes a top-level object and looks it up by name. A failed creation is reported but does not
  // stop the test, so the result may be null.
  QwiObj* make(const char* name, const char* cls) {
    const std::vector<uint8_t> v = text_image(internal(cls));
    EXPECT_EQ(sys.QwiNew(internal(name).c_str(), "", v.data()), 0) << cls;
    return dynamic_cast<QwiObj*>(sys.child(internal(name).c_str()));
  }
  int set(QwiObj* o, int32_t id, const std::vector<uint8_t>& v) { return o->SetProperty(id, v.data()); }
  // A method or property read: its code, and the result in `out`.
  int get(QwiObj* o, int32_t id) { return o->GetProperty(id, out, sizeof out); }
  int32_t number(QwiObj* o, int32_t id) {
    EXPECT_EQ(get(o, id), 0);
    // A value no test expects, so an unreadable result is not mistaken for an answer of 0 or 1.
    int32_t v = -99;
    EXPECT_EQ(get_one_integer(out, &v), 0);
    return v;
  }
  // The callback text is stored first and the event hooked after it. A failed ASSERT here leaves
  // this helper only; the calling test goes on.
  void on(QwiObj* o, int32_t event, const char* text) {
    const std::vector<uint8_t> v = text_image(internal(text));
    ASSERT_EQ(o->AddCallback(event, v.data()), 0);
    o->HookCallback(event);
  }

  stand_in_desktop desk;
  QwiSystem sys{nullptr};
  // Shared by all the reads: the next `get` or `number` overwrites it, so a result must be
  // examined before another is asked for.
  uint8_t out[4096] = {};
};
using QwiTimerTest = QwiDialogs;
using QwiMsgBoxTest = QwiDialogs;
using QwiStdDialogTest = QwiDialogs;

// on_timer is an event number for `on`; the other two are property numbers for `get` and `set`.
// The 18 of file_id below therefore does not clash with it.
constexpr int32_t enabled_id = 5, interval_id = 33, on_timer = 18;
constexpr int32_t style_id = 13, colour_id = 14, file_id = 18, directory_id = 19, caption_id = 8;
constexpr int32_t icon_id = 34, default_id = 90, show_id = 280;

TEST_F(QwiTimerTest, TicksRaiseOnTimerOnlyWhileTheTimerIsOpen) {
  QwiObj* t = make("T", "Timer");
  ASSERT_NE(t, nullptr);
  on(t, on_timer, "N←N+1");
  desk.tick();
  // The tick puts an event in the system's queue. Nothing takes events out in this test, so the
  // count only grows: 1, still 1 while closed, then 2.
  EXPECT_EQ(sys.queued(), 1);
  EXPECT_EQ(sys.queued_event(0).event, on_timer);
  ASSERT_EQ(get(t, qwi::prop::close), 0);
  desk.tick();
  EXPECT_EQ(sys.queued(), 1) << "a closed timer raises nothing";
  ASSERT_EQ(get(t, qwi::prop::open), 0);
  desk.tick();
  EXPECT_EQ(sys.queued(), 2);
  // enabled and interval reach the desktop's timer; a stopped one does not tick.
  EXPECT_EQ(set(t, interval_id, ints_image({250}, {})), 0);
  EXPECT_EQ(desk.timer_ms, 250);
  EXPECT_EQ(set(t, enabled_id, ints_image({0}, {})), 0);
  EXPECT_EQ(number(t, enabled_id), 0);
  desk.tick();
  // The count stays at 2 because the desktop's timer is off, although the object is open.
  EXPECT_EQ(sys.queued(), 2);
  ASSERT_EQ(get(t, qwi::prop::delete_method), 0);
  EXPECT_EQ(desk.timer_owner, nullptr) << "the desktop's timer goes with the object";
}

TEST_F(QwiMsgBoxTest, ShowGivesTheBoxItsFlagsAndAnswersTheButtonPressed) {
  QwiObj* m = make("M", "MsgBox");
  struct row {
    int32_t style, icon, deflt, flags;
  };
  // Buttons, icon and default button each map to their own bits of the box.
  for (const row& r : {row{0, -1, 0, 1}, row{4, 1, 3, 8 | 128 | 4096}, row{3, 0, 2, 4 | 64 | 2048},
                       row{5, 3, 4, 32 | 512 | 8192}, row{1, 2, 1, 2 | 256 | 1024}}) {
    // The expected flags differ from row to row, so they also give every box a name of its own.
    m = make(("M" + std::to_string(r.flags)).c_str(), "MsgBox");
    ASSERT_EQ(set(m, style_id, ints_image({r.style}, {})), 0);
    ASSERT_EQ(set(m, icon_id, ints_image({r.icon}, {})), 0);
    // Zero stands for a default button left unset, and the expected flags of that row then hold no
    // bit for one.
    if (r.deflt) {
      ASSERT_EQ(set(m, default_id, ints_image({r.deflt}, {})), 0);
    }
    desk.box_answer = 7;
    // The desktop's answer must come through unchanged.
    EXPECT_EQ(number(m, show_id), 7);
    // For style 4, icon 1 and default 3 the bits are 8, 128 and 4096, together 4232.
    EXPECT_EQ(desk.box_flags, r.flags) << r.style << " " << r.icon << " " << r.deflt;
  }
}

TEST_F(QwiStdDialogTest, AnOpenDialogOfSeveralFilesReadsTheirNames) {
  QwiObj* o = make("O", "OpenFile");
  ASSERT_EQ(set(o, style_id, ints_image({1}, {})), 0);
  desk.confirm = true;
  desk.files_chosen = {"/tmp/a", "/tmp/b", "/tmp/c"};
  EXPECT_EQ(number(o, show_id), 1);
  ASSERT_EQ(get(o, file_id), 0);
  ASSERT_EQ(sub_type(out), ty::nested);
  // With several files the property is a nested vector of one text per file, not a single text.
  ASSERT_EQ(sub_count(out), 3u);
  char name[32];
  // Items count from 0, so 2 is the third file.
  ASSERT_EQ(get_translated_text(sub_item(out, 2), name, 31), 0);
  EXPECT_STREQ(name, "/tmp/c");
  // Cancelled, no file is chosen: an empty text.
  desk.confirm = false;
  EXPECT_EQ(number(o, show_id), 0);
  ASSERT_EQ(get(o, file_id), 0);
  EXPECT_EQ(sub_type(out), ty::character);
  EXPECT_EQ(sub_count(out), 0u);
}

TEST_F(QwiStdDialogTest, ACancelledColourKeepsThePairAConfirmedOneBecomesTheForeground) {
  QwiObj* c = make("C", "ChooseColour");
  // The pair is the foreground, then the background.
  ASSERT_EQ(set(c, colour_id, ints_image({255, 65280}, {2})), 0);
  desk.confirm = false;
  desk.colour_chosen = 0x00FF00;
  EXPECT_EQ(number(c, show_id), 0);
  ASSERT_EQ(get(c, colour_id), 0);
  int32_t pair[2] = {};
  uint32_t n = 0;
  ASSERT_EQ(get_n_integers(out, pair, 2, &n), 0);
  EXPECT_EQ(pair[0], 255);
  EXPECT_EQ(pair[1], 65280);
  desk.confirm = true;
  EXPECT_EQ(number(c, show_id), 1);
  ASSERT_EQ(get(c, colour_id), 0);
  ASSERT_EQ(get_n_integers(out, pair, 2, &n), 0);
  // 0x00FF00 is 65280, so both numbers are now equal: the first changed from 255, the second was
  // left alone.
  EXPECT_EQ(pair[0], 0x00FF00);
  EXPECT_EQ(pair[1], 65280);
}

TEST_F(QwiStdDialogTest, AFolderChosenTakesTheDirectoryOnlyWhenItFits) {
  QwiObj* d = make("D", "ChooseDir");
  ASSERT_EQ(set(d, caption_id, text_image(internal("Where"))), 0);
  ASSERT_EQ(set(d, directory_id, text_image(internal("/start"))), 0);
  desk.confirm = true;
  desk.files_chosen = {"/chosen/folder"};
  EXPECT_EQ(number(d, show_id), 1);
  EXPECT_EQ(desk.folder_title, "Where");
  ASSERT_EQ(get(d, directory_id), 0);
  // "/chosen/folder" has 14 characters, against 6 in "/start".
  EXPECT_EQ(sub_count(out), 14u);
  // A path longer than the directory holds: not chosen, the directory stays.
  desk.files_chosen = {"/" + std::string(254, 'x')};
  EXPECT_EQ(number(d, show_id), 0);
  ASSERT_EQ(get(d, directory_id), 0);
  EXPECT_EQ(sub_count(out), 14u);
}

// --- The printer -------------------------------------------------------------------

struct QwiPrinterJob : QwiDialogs {
  // The base fixture must run first, since it installs the controls and the desktop that the
  // printer needs.
  void SetUp() override {
    QwiDialogs::SetUp();
    p = make("P", "Printer");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(set(p, qwi::prop::scale, ints_image({5}, {})), 0);  // printer units
  }
  // Prints a text, or the same characters as a matrix of `rows` rows.
  int print(const std::string& text, uint32_t rows = 0) {
    std::vector<uint8_t> v = text_image(internal(text.c_str()));
    if (rows) {
      // A second length in the header: the rows, then the columns.
      v.insert(v.begin() + arr::shape, 4, 0);
      // The text is read as rows laid end to end, so its length should be a multiple of `rows`:
      // "abcdef" in 2 rows gives 3 columns.
      wr32(v.data() + arr::shape, rows);
      wr32(v.data() + arr::shape + 4, uint32_t(text.size()) / rows);
      wr16(v.data() + arr::rank4, 8);
      // The image grew by four bytes, so the total length in its header has to be written again.
      wr32(v.data() + 4, uint32_t(v.size()));
    }
    return set(p, print_id, v);
  }
  static constexpr int32_t print_id = 285, position_id = 40, margin_id = 55, pitch_id = 171, lineheight_id = 172;
  QwiObj* p = nullptr;
};
using QwiPrinterTest = QwiPrinterJob;

TEST_F(QwiPrinterTest, AMatrixPrintsARowALineFromTheStartingXAndAVectorLikewiseAtEachLineEnd) {
  ASSERT_EQ(set(p, margin_id, ints_image({2, 0, 3, 0}, {4})), 0);
  // A position is y, then x. The text starts at x 10 plus the left margin 2, and y 0 plus the top
  // margin 3.
  ASSERT_EQ(set(p, position_id, ints_image({0, 10}, {2})), 0);
  ASSERT_EQ(print("abcdef", 2), 0);
  // Left margin 2, top margin 3, the font's 12 a line.
  EXPECT_EQ(desk.text, (std::vector<drawn>{{12, 3, "abc"}, {12, 15, "def"}}));
  desk.text.clear();
  ASSERT_EQ(set(p, position_id, ints_image({0, 10}, {2})), 0);
  ASSERT_EQ(print("ab\rcd"), 0);
  EXPECT_EQ(desk.text, (std::vector<drawn>{{12, 3, "ab"}, {12, 15, "cd"}}));
  // The job opened with the first print, its page origin set as "open" sets it.
  EXPECT_EQ(desk.docs, 1);
  EXPECT_EQ(desk.origins, 1);
}

TEST_F(QwiPrinterTest, ALongLineIsDrawnInRunsOf510AtThePenPosition) {
  ASSERT_EQ(print(std::string(1200, 'x')), 0);
  // 1200 characters split into 510, 510 and 180.
  ASSERT_EQ(desk.text.size(), 3u);
  EXPECT_EQ(desk.text[0].x, 0);
  EXPECT_EQ(desk.text[1].x, 510 * stand_in_desktop::char_width);
  EXPECT_EQ(desk.text[2].x, 1020 * stand_in_desktop::char_width);
  EXPECT_EQ(desk.text[2].text.size(), 180u);
  // The next print continues where this one stopped.
  ASSERT_EQ(print("y"), 0);
  EXPECT_EQ(desk.text.back(), (drawn{1200 * stand_in_desktop::char_width, 0, "y"}));
}

TEST_F(QwiPrinterTest, AFixedPitchDrawsEachNonBlankAloneAndAdvancesByThePitch) {
  ASSERT_EQ(set(p, pitch_id, ints_image({10}, {})), 0);
  ASSERT_EQ(print("a b"), 0);
  // The blank is not drawn but still moves the pen: "a" at 0, the blank at 10, "b" at 20, leaving
  // the pen at 30.
  EXPECT_EQ(desk.text, (std::vector<drawn>{{0, 0, "a"}, {20, 0, "b"}}));
  // A pitch of -1 goes back to drawing whole runs, starting where the pen was left.
  ASSERT_EQ(set(p, pitch_id, ints_image({-1}, {})), 0);
  ASSERT_EQ(print("cd"), 0);
  EXPECT_EQ(desk.text.back(), (drawn{30, 0, "cd"}));
}

TEST_F(QwiPrinterTest, PastTheUsableHeightANewPageBeginsAtYZero) {
  // The paper is 100 high: lines of 40 leave room for two.
  ASSERT_EQ(set(p, lineheight_id, ints_image({40}, {})), 0);
  ASSERT_EQ(set(p, position_id, ints_image({0, 7}, {2})), 0);
  ASSERT_EQ(print("a\rb\rc"), 0);
  // The second line ends at 80 and fits. A third would end at 120, past 100, so it goes to the top
  // of a new page at the same starting x of 7.
  EXPECT_EQ(desk.text, (std::vector<drawn>{{7, 0, "a"}, {7, 40, "b"}, {7, 0, "c"}}));
  EXPECT_EQ(desk.pages, 1);
}

TEST_F(QwiPrinterTest, AJobHoldsTheOneLockUntilItEnds) {
  ASSERT_EQ(get(p, qwi::prop::open), 0);
  EXPECT_EQ(get(p, qwi::prop::open), 84) << "its own job holds the lock";
  QwiObj* q = make("Q", "Printer");
  // Another printer object meets the same refusal, since the lock belongs to the desktop.
  EXPECT_EQ(get(q, qwi::prop::open), 84);
  EXPECT_EQ(print("x"), 0) << "the first job still prints";
  // The task's end of a job left open: the printer's own abort frees the lock.
  p->abort_print_job();
  EXPECT_FALSE(desk.locked);
  EXPECT_EQ(number(p, qwi::prop::opened), 0);
  EXPECT_EQ(get(q, qwi::prop::open), 0);
  ASSERT_EQ(get(q, qwi::prop::delete_method), 0);
  EXPECT_FALSE(desk.locked) << "a printer deleted with its job open frees the lock";
  // eject opens a job as open does, page origin and all.
  const int32_t origins = desk.origins;
  // 284 is the eject method.
  ASSERT_EQ(get(p, 284), 0);
  EXPECT_TRUE(desk.locked);
  EXPECT_EQ(desk.origins, origins + 1);
}

TEST_F(QwiPrinterTest, TheFontIsThePrinters) {
  ASSERT_EQ(set(p, qwi::prop::scale, ints_image({3}, {})), 0);  // sizes in points
  const std::vector<uint8_t> font =
      qwi::nested_image({text_image(internal("kova upright")), ints_image({20}, {}), ints_image({17}, {})}, {3});
  ASSERT_EQ(set(p, qwi::prop::font, font), 0);
  EXPECT_EQ(desk.font_name, "KOVA Mac Unicode");
  EXPECT_EQ(desk.font_points, 20);
  // 17 is 16 + 1; the 16 is dropped.
  EXPECT_EQ(desk.font_style, 1) << "the low four bits";
  ASSERT_EQ(get(p, qwi::prop::font), 0);
  // Three items were set, yet the font reads back as four.
  ASSERT_EQ(sub_count(out), 4u);
  int32_t points = 0;
  ASSERT_EQ(get_one_integer(sub_item(out, 1), &points), 0);
  EXPECT_EQ(points, 20);
}

TEST_F(QwiPrinterTest, TheJobAndSetUpDialogsAnswerWhetherTheUserConfirmed) {
  constexpr int32_t setup_id = 286, job_id = 287, copies_id = 57;
  desk.confirm = true;
  EXPECT_EQ(number(p, job_id), 1);
  EXPECT_EQ(number(p, copies_id), 4) << "the copies chosen in the dialog";
  // With an argument the answer is left for the next read; without, it is the result.
  EXPECT_EQ(set(p, setup_id, ints_image({2}, {})), qwi::qerr::domain);
  EXPECT_EQ(set(p, setup_id, ints_image({1}, {})), 0);
  ASSERT_NE(sys.kept_aside, nullptr);
  EXPECT_EQ(number(p, setup_id), 1);
  EXPECT_EQ(sys.kept_aside, nullptr);
  desk.confirm = false;
  EXPECT_EQ(number(p, job_id), 0);
  // A cancelled dialog leaves the 4 copies from before.
  EXPECT_EQ(number(p, copies_id), 4);
}

}  // namespace
}  // namespace kova
