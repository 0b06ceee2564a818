// Trackbar, Splitter, ToolButton, RichEdit and Movie with their widgets (offscreen): the
// settings each maps its names to, read back from the widgets; their errors; their events
// from the widgets; the RichEdit's files and dialogs, a Movie over a scripted movie
// clocked by hand, and a pop-up Menu that opens though made before any window.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/frame.h"
#include "host/charset.h"
#include "marshal/marshal.h"
#include "platform/application.h"
#include "platform/events.h"
#include "platform/menu_model.h"
#include "platform/movies.h"
#include "platform/standard_dialogs.h"
#include "platform/ticks.h"
#include "widgets/controls/application.h"
#include "widgets/controls/font.h"
#include "widgets/controls/form.h"
#include "widgets/controls/media_player.h"
#include "widgets/controls/range_controls.h"
#include "widgets/controls/speed_button.h"
#include "widgets/controls/splitter.h"
#include "widgets/text/rich_edit_layer.h"
#include "wi/controls/qwi_menus.h"
#include "wi/controls/qwi_movie.h"
#include "wi/controls/qwi_rich_edit.h"
#include "wi/controls/qwi_splitter.h"
#include "wi/controls/qwi_trackbar.h"
#include "wi/qt/qwi_qt_backend.h"
#include "wi/qt/qwi_qt_movie.h"

namespace kova {
namespace {

using V = std::vector<uint8_t>;
namespace qerr = qwi::qerr;

// Makes one control per test inside a Form, sets its properties by name, and compares the return
// codes, the values read back and the widget's own fields. The small functions here build the APL
// values that go in and unpack those that come out. User actions are stood in for by calling the
// widget's events, posting keys or moving a tick counter, and the System's queue shows what was
// raised. Dialog scripts, message handlers and the movie backend are global, so each must be taken
// down before the objects it refers to are gone.
V text(const char* s) { return qwi::text_image(qwi::display_to_internal(s)); }
// An empty shape makes a scalar, where nums makes a vector. Some properties take the two
// differently, as "range" and "selection" do.
V num(int32_t v) { return qwi::ints_image({v}, {}); }
V nums(std::vector<int32_t> v) {
  // Counted before the move, since the vector may be empty afterwards.
  const auto n = uint32_t(v.size());
  return qwi::ints_image(std::move(v), {n});
}
V floats(std::vector<double> v) {
  const auto n = uint32_t(v.size());
  return qwi::floats_image(std::move(v), {n});
}
V nest(std::vector<V> items) {
  const auto n = uint32_t(items.size());
  return qwi::nested_image(items, {n});
}

// Reads each element as a double, so integer and floating results compare alike. A test that cares
// about the type has to look at sub_type itself.
std::vector<double> numbers(const V& v) {
  std::vector<double> out;
  uint8_t failed = 0;
  for (uint32_t i = 0; i < sub_count(v.data()); ++i) out.push_back(get_nth_float(i, v.data(), &failed));
  return out;
}
// Takes each byte through fontout, so that results compare with plain literals.
std::string chars(const V& v) {
  std::string s;
  for (uint32_t i = 0; i < sub_count(v.data()); ++i) s.push_back(char(fontout(sub_data(v.data())[i])));
  return s;
}
using D = std::vector<double>;

// A Form F in characters (8 across, 16 down) with one object of the class under test.
struct ControlWidgetsBase : ::testing::Test {
  // Called from the derived SetUp with the class to test. It leaves form and object set, and the
  // derived fixture then fetches the widget.
  void make(const char* cls) {
    install_window_controls();
    install_qt_window_widgets();
    ASSERT_EQ(sys.QwiNew(qwi::display_to_internal("F").c_str(), "", text("Form").data()), 0);
    form = dynamic_cast<QwiObj*>(sys.child(qwi::display_to_internal("F").c_str()));
    ASSERT_EQ(sys.QwiNew(qwi::display_to_internal("F").c_str(), qwi::display_to_internal("C").c_str(), text(cls).data()),
              0);
    object = dynamic_cast<QwiVisbase*>(form->child(qwi::display_to_internal("C").c_str()));
    ASSERT_NE(object, nullptr);
  }
  void TearDown() override {
    // A script may hold references to a test's locals, so it must not outlive the test.
    SetStdDialogScript(nullptr);
    sys.DeleteYourself();
  }
  int set(const char* property, const V& v) { return object->SetProperty(qwi::find_property_id(property), v.data()); }
  // Also the way to run a method such as "play". The read must succeed, and the area is cut to the
  // length the result states, so the vector holds one whole value and no more.
  V get(const char* property) {
    V out(1 << 16);
    EXPECT_EQ(object->GetProperty(qwi::find_property_id(property), out.data(), uint32_t(out.size())), 0) << property;
    out.resize(sub_length(out.data()));
    return out;
  }
  // For reads that are meant to fail: gives the code and drops the result.
  int get_code(const char* property) {
    V out(1 << 16);
    return object->GetProperty(qwi::find_property_id(property), out.data(), uint32_t(out.size()));
  }
  // The handler is stored first, then its event is hooked, so that the widget's events reach the
  // queue.
  void handle(const char* event) {
    const int32_t id = object->FindCallBackID(event);
    ASSERT_EQ(object->AddCallback(id, text("N←1").data()), 0);
    object->HookCallback(id);
  }
  // Counts over the whole queue. Nothing here takes records out, so the counts grow through a
  // test.
  int queued(int32_t event) {
    int n = 0;
    for (int32_t k = 0; k < sys.queued(); ++k) n += sys.queued_event(k).event == event;
    return n;
  }
  template <typename T>
  T* control() {
    // Null when the widget is of another class, which each fixture asserts against.
    return dynamic_cast<T*>(qt_widget_control(object->widget()));
  }
  // HOME must be set, because a std::string cannot be built from a null pointer.
  std::string home_file(const char* name) { return std::string(std::getenv("HOME")) + "/" + name; }

  QwiSystem sys{nullptr};
  QwiObj* form = nullptr;
  QwiVisbase* object = nullptr;
};

// --- Trackbar ------------------------------------------------------------------------------

struct QwiTrackBarTest : ControlWidgetsBase {
  void SetUp() override {
    make("Trackbar");
    bar = control<TTrackBar>();
    ASSERT_NE(bar, nullptr);
  }
  TTrackBar* bar = nullptr;
};

TEST_F(QwiTrackBarTest, ANewBarReadsTheSlidersStartingSettings) {
  EXPECT_EQ(numbers(get("range")), (D{0, 100}));
  EXPECT_EQ(numbers(get("value")), D{0});
  EXPECT_EQ(numbers(get("style")), D{0});
  // The slider reads its tick interval as its maximum ÷ 10, whatever was set.
  EXPECT_EQ(numbers(get("tickinterval")), D{10});
  // No selection reads as an empty vector, not as 0 0.
  EXPECT_EQ(sub_count(get("selection").data()), 0u);
  EXPECT_EQ(sub_count(get("ticks").data()), 0u);
  EXPECT_EQ(numbers(get("sliderlen")), D{0});
  // 1 is horizontal; the upright style gives 0.
  EXPECT_EQ(int(bar->mOrientation), 1);
}

TEST_F(QwiTrackBarTest, RangeAndSelectionForms) {
  struct row {
    V given;
    int code;
    D range;
  };
  const row rows[] = {{num(50), 0, {0, 50}},      {num(-5), 0, {-5, 0}},     {nums({}), 0, {0, 100}},
                      {nums({3, 9}), 0, {3, 9}},   {nums({1, 2, 3}), qerr::length, {3, 9}},
                      {text("x"), qerr::domain, {3, 9}}};
  // The rows run on the same bar. One number n gives 0 to n, or n to 0 when negative; an empty
  // vector brings back 0 to 100. The refused rows must leave the 3 9 set before them.
  for (const row& r : rows) {
    EXPECT_EQ(set("range", r.given), r.code);
    EXPECT_EQ(numbers(get("range")), r.range);
  }
  EXPECT_EQ(int(bar->Max), 9);
  // The range is still 3 to 9, yet 10 20 is kept as given. Having a selection also turns style bit
  // 32 on.
  ASSERT_EQ(set("selection", nums({10, 20})), 0);
  EXPECT_EQ(numbers(get("selection")), (D{10, 20}));
  EXPECT_EQ(numbers(get("style")), D{32});
  EXPECT_EQ(set("selection", num(5)), qerr::length);
  EXPECT_EQ(numbers(get("selection")), (D{10, 20}));
  // An empty vector takes away the selection and its style bit with it.
  ASSERT_EQ(set("selection", nums({})), 0);
  EXPECT_EQ(sub_count(get("selection").data()), 0u);
  EXPECT_EQ(numbers(get("style")), D{0});
}

TEST_F(QwiTrackBarTest, TicksIntervalIncrementAndSliderLength) {
  ASSERT_EQ(set("ticks", nums({10, 20, 30})), 0);
  EXPECT_EQ(numbers(get("ticks")), (D{10, 20, 30}));
  std::vector<int32_t> many(51, 1);
  // 51 ticks are too many. The list is refused whole and the earlier three stay.
  EXPECT_EQ(set("ticks", nums(many)), qerr::length);
  EXPECT_EQ(numbers(get("ticks")), (D{10, 20, 30}));
  // An interval replaces the single ticks, which then read as none.
  ASSERT_EQ(set("tickinterval", num(5)), 0);
  EXPECT_EQ(sub_count(get("ticks").data()), 0u);
  // The page size stays, the line size changes.
  const int32_t page = bar->PageSize;
  // -1 in the first place means leave the page size as it is.
  ASSERT_EQ(set("increment", nums({-1, 3})), 0);
  EXPECT_EQ(numbers(get("increment")), (D{double(page), 3}));
  // Characters: 16 pixels down for a horizontal bar, 8 across for a vertical one.
  ASSERT_EQ(set("sliderlen", num(2)), 0);
  // 2 characters × 16 pixels = 32.
  EXPECT_EQ(bar->mThumbLength, 32);
  EXPECT_EQ(numbers(get("sliderlen")), D{2});
  ASSERT_EQ(set("style", num(1)), 0);
  // Set again after the style, because the size of a character now counts across: 2 × 8 = 16.
  ASSERT_EQ(set("sliderlen", num(2)), 0);
  EXPECT_EQ(bar->mThumbLength, 16);
  EXPECT_EQ(set("sliderlen", nums({1, 2})), qerr::length);
  ASSERT_EQ(set("sliderlen", num(0)), 0);
  // Zero must come back as an integer; numbers would hide a floating result.
  EXPECT_EQ(sub_type(get("sliderlen").data()), ty::integer);
}

TEST_F(QwiTrackBarTest, StyleBitsAndWhatTheSliderIgnores) {
  struct row {
    int32_t bits, reads, orientation, side;
  };
  // 8 asks for no ticks, which the slider never reports; bit 2 wins over bit 4.
  const row rows[] = {{1, 1, 0, 0}, {2, 2, 1, 1}, {4, 4, 1, 2}, {6, 2, 1, 1}, {8, 0, 1, 0}, {1 + 4 + 8 + 16, 5, 0, 2}};
  // 6 is 2 + 4 and reads as 2. The last row asks for 29 and reads 5, the bits 8 and 16 being
  // dropped.
  for (const row& r : rows) {
    ASSERT_EQ(set("style", num(r.bits)), 0);
    EXPECT_EQ(numbers(get("style")), D{double(r.reads)}) << r.bits;
    EXPECT_EQ(bar->mOrientation, r.orientation) << r.bits;
    EXPECT_EQ(bar->mTickMarkPosition, r.side) << r.bits;
  }
  EXPECT_EQ(set("color", nums({255, 0, 0})), 0);
  EXPECT_EQ(set("color", nums({1, 2, 3, 4})), qerr::length);
  EXPECT_EQ(get_code("sliderwhere"), qerr::domain);
}

TEST_F(QwiTrackBarTest, TheSlidersChangesQueueOnChangeForAHandler) {
  // The widget's event is called directly, and without a handler nothing is queued.
  bar->OnChange(bar);
  EXPECT_EQ(sys.queued(), 0);
  handle("onChange");
  ASSERT_EQ(set("value", num(40)), 0);
  EXPECT_EQ(int(bar->Position), 40);
  bar->OnChange(bar);
  // Only the call just made counts: setting the value to 40 queued nothing.
  EXPECT_EQ(queued(23), 1);
}

// --- Splitter and ToolButton ---------------------------------------------------------------

struct QwiSplitterTest : ControlWidgetsBase {
  void SetUp() override {
    make("Splitter");
    splitter = control<TSplitter>();
    ASSERT_NE(splitter, nullptr);
  }
  TSplitter* splitter = nullptr;
};

TEST_F(QwiSplitterTest, StyleLimitAndColour) {
  EXPECT_EQ(numbers(get("style")), D{0});
  ASSERT_EQ(set("style", num(1)), 0);
  EXPECT_EQ(numbers(get("style")), D{1});
  EXPECT_FALSE(splitter->mWindowObjectFlag);
  // Refused, and the style set before stays.
  EXPECT_EQ(set("style", num(2)), qerr::domain);
  EXPECT_EQ(numbers(get("style")), D{1});
  // Across for a bar at the left, down for one at the top.
  struct row {
    int32_t align;  // 2 left, 1 top
    int32_t pixels;
  };
  for (const row& r : {row{2, 16}, row{1, 32}}) {
    ASSERT_EQ(set("align", num(r.align)), 0) << r.align;
    // Set after the alignment, which decides the unit: 2 × 8 = 16 pixels across, 2 × 16 = 32 down.
    ASSERT_EQ(set("limit", num(2)), 0);
    EXPECT_EQ(splitter->MinSize, r.pixels) << r.align;
    EXPECT_EQ(numbers(get("limit")), D{2}) << r.align;
  }
  EXPECT_EQ(set("limit", nums({})), qerr::length);
  ASSERT_EQ(set("color", nums({255, 0, 0})), 0);
  // Red is the low byte of the widget's colour, so 255 0 0 becomes 255.
  EXPECT_EQ(int32_t(splitter->Color), 255);
  ASSERT_EQ(set("color", num(-1)), 0);
  EXPECT_EQ(int32_t(splitter->Color), 0xFFFFFF);
}

TEST_F(QwiSplitterTest, AFinishedDragQueuesOnChange) {
  handle("onChange");
  // Called in place of the user letting go of the bar.
  splitter->OnMoved(splitter);
  EXPECT_EQ(queued(23), 1);
}

struct QwiToolButtonTest : ControlWidgetsBase {
  void SetUp() override {
    make("ToolButton");
    button = control<TSpeedButton>();
    ASSERT_NE(button, nullptr);
  }
  TSpeedButton* button = nullptr;
};

TEST_F(QwiToolButtonTest, CaptionStyleAndValue) {
  // A doubled ampersand becomes one, and a single one is dropped. The caption reads back in that
  // reduced form, not as it was given.
  ASSERT_EQ(set("caption", text("Save && &Quit")), 0);
  EXPECT_EQ(std::string(AnsiString(button->Caption).c_str()), "Save & Quit");
  EXPECT_EQ(chars(get("caption")), "Save & Quit");
  struct row {
    int32_t bits, layout, reads;
  };
  // The glyph above, below, right and left of the caption; then the three flags.
  const row rows[] = {{0, 2, 0}, {1, 3, 1}, {2, 1, 2}, {3 + 4, 0, 7}, {8 + 16, 2, 24}, {32 + 1, 3, 1}};
  // The low two bits choose the place of the glyph: 0, 1, 2, 3 give layouts 2, 3, 1, 0. In the
  // last row 32 is not kept, so 33 reads as 1.
  for (const row& r : rows) {
    ASSERT_EQ(set("style", num(r.bits)), 0);
    EXPECT_EQ(int32_t(button->Layout), r.layout) << r.bits;
    EXPECT_EQ(numbers(get("style")), D{double(r.reads)}) << r.bits;
  }
  // A number other than 0 presses the button, and it reads back as 1, not as the 5 given.
  ASSERT_EQ(set("value", num(5)), 0);
  EXPECT_TRUE(bool(button->Down));
  EXPECT_EQ(numbers(get("value")), D{1});
  ASSERT_EQ(set("group", num(3)), 0);
  EXPECT_EQ(int32_t(button->GroupIndex), 3);
  ASSERT_EQ(set("color", num(-2)), 0);
  // The colour goes to the caption's font, not to the button.
  EXPECT_EQ(int32_t(TColor(static_cast<TFont*>(button->Font)->Color)), 0);
  ASSERT_EQ(set("color", nums({0, 0, 255})), 0);
  // Blue is the high byte: 255 × 65536 = 0xFF0000.
  EXPECT_EQ(int32_t(TColor(static_cast<TFont*>(button->Font)->Color)), 0xFF0000);
}

TEST_F(QwiToolButtonTest, ImageCountIsKeptThroughABitmap) {
  ASSERT_EQ(set("imagecount", num(2)), 0);
  // 5 and 0 are both refused, and the count stays 2.
  EXPECT_EQ(set("imagecount", num(5)), qerr::domain);
  EXPECT_EQ(set("imagecount", num(0)), qerr::domain);
  EXPECT_EQ(int32_t(button->NumGlyphs), 2);
  // Two rows of four pixels. Giving the button a new picture must not reset the count set before
  // it.
  ASSERT_EQ(set("bitmap", qwi::ints_image({255, 0, 0, 255, 0, 255, 255, 0}, {2, 4})), 0);
  EXPECT_EQ(numbers(get("imagecount")), D{2});
  EXPECT_EQ(numbers(get("bitmap")), (D{255, 0, 0, 255, 0, 255, 255, 0}));
  // A vector has no rows and columns, so the rank is wrong.
  EXPECT_EQ(set("bitmap", nums({1, 2})), qerr::rank);
}

// --- RichEdit ------------------------------------------------------------------------------

struct QwiRichEditTest : ControlWidgetsBase {
  void SetUp() override {
    make("RichEdit");
    edit = control<VRichEdit>();
    ASSERT_NE(edit, nullptr);
    // Keeps each message instead of showing a box that would wait for an answer. It refers to this
    // fixture, so TearDown removes it first.
    TApplication::SetMessageBoxHandler([this](const char* t, const char*, int) {
      alerts.push_back(t);
      return 1;
    });
  }
  void TearDown() override {
    TApplication::SetMessageBoxHandler(nullptr);
    ControlWidgetsBase::TearDown();
  }
  VRichEdit* edit = nullptr;
  std::vector<std::string> alerts;
};

TEST_F(QwiRichEditTest, StyleBitsMapToTheView) {
  // Word wrap, the vertical bar and the Return key from the start.
  const int32_t start = int32_t(numbers(get("style"))[0]);
  // Only these four bits are checked; others may be set as well.
  EXPECT_EQ(start & (4 + 16 + 32 + 8192), 4 + 16 + 32 + 8192);
  ASSERT_EQ(set("style", num(1)), 0);
  // Style 1 is alignment 1 in the view, and style 2 is its -1.
  EXPECT_EQ(edit->GetProperty_Alignment(), 1);
  EXPECT_EQ(int32_t(numbers(get("style"))[0]) & 3, 1);
  // 3 keeps the alignment; 4 alone turns wrapping off, yet reads while Return is taken.
  ASSERT_EQ(set("style", num(3 + 4 + 8192)), 0);
  EXPECT_EQ(edit->GetProperty_Alignment(), 1);
  EXPECT_FALSE(edit->GetProperty_WordWrap());
  // Bit 32 is the one that shows wrapping, and it is off although 4 still reads.
  EXPECT_EQ(int32_t(numbers(get("style"))[0]) & (4 + 32), 4);
  ASSERT_EQ(set("style", num(2 + 4 + 32 + 64 + 4096 + 131072)), 0);
  EXPECT_EQ(edit->GetProperty_Alignment(), -1);
  EXPECT_TRUE(edit->GetProperty_WordWrap());
  EXPECT_TRUE(edit->GetProperty_ReadOnly());
  EXPECT_TRUE(edit->WantTabs);
  // 8192 is missing from the sum, so Return is no longer taken.
  EXPECT_FALSE(edit->WantReturns);
  EXPECT_EQ(edit->GetProperty_ScrollStyle(), 1);
  EXPECT_EQ(numbers(get("style")), D{double(2 + 4 + 32 + 64 + 4096 + 131072)});
  // The selection shown when inactive, and both bars kept.
  ASSERT_EQ(set("style", num(16 + 64 + 1024 + 65536)), 0);
  EXPECT_FALSE(edit->GetProperty_HideSelection());
  EXPECT_EQ(numbers(get("style")), D{double(16 + 64 + 1024 + 65536)});
}

TEST_F(QwiRichEditTest, SelectionAttributes) {
  ASSERT_EQ(set("text", text("one\rtwo")), 0);
  ASSERT_EQ(set("selection", nums({0, 3})), 0);
  EXPECT_EQ(chars(get("seltext")), "one");
  for (const char* word : {"Centre", "CENTER"}) {
    // Set back to left each time, so the second spelling cannot pass on the result of the first.
    ASSERT_EQ(set("selalign", text("left")), 0);
    ASSERT_EQ(set("selalign", text(word)), 0) << word;
    EXPECT_EQ(chars(get("selalign")), "center") << word;
  }
  EXPECT_EQ(set("selalign", text("middle")), qerr::domain);
  ASSERT_EQ(set("selbullet", num(1)), 0);
  // The number 1 and the word set the same thing, and the answer is the word.
  EXPECT_EQ(chars(get("selbullet")), "bullet");
  ASSERT_EQ(set("selbullet", text("NONE")), 0);
  EXPECT_EQ(chars(get("selbullet")), "none");
  ASSERT_EQ(set("selbullet", text("bullet")), 0);
  EXPECT_EQ(chars(get("selbullet")), "bullet");
  EXPECT_EQ(set("selbullet", text("dots")), qerr::domain);
  // Bold on, italic kept, underline off.
  ASSERT_EQ(set("selstyle", nums({0, 1, 1})), 0);
  ASSERT_EQ(set("selstyle", nums({1, -1, 0})), 0);
  // Five flags come back though three were given; the last two were never set.
  EXPECT_EQ(numbers(get("selstyle")), (D{1, 1, 0, 0, 0}));
  EXPECT_EQ(set("selstyle", num(2)), qerr::domain);
  EXPECT_EQ(set("selstyle", nums({1, 1, 1, 1, 1, 1})), qerr::length);
  // An empty vector is accepted and changes nothing.
  ASSERT_EQ(set("selstyle", nums({})), 0);
  EXPECT_EQ(numbers(get("selstyle")), (D{1, 1, 0, 0, 0}));
  // Characters: 8 pixels across.
  EXPECT_EQ(set("selindents", nums({1, 2})), qerr::length);
  ASSERT_EQ(set("selindents", nums({1, 0, 2})), 0);
  // 1 × 8 = 8 pixels on the left, 2 × 8 = 16 on the right.
  EXPECT_EQ(edit->GetProperty_PALeftIndent(), 8);
  EXPECT_EQ(edit->GetProperty_PARightIndent(), 16);
  EXPECT_EQ(numbers(get("selindents")), (D{1, 0, 2}));
  ASSERT_EQ(set("seltabs", floats({1.5, 4})), 0);
  // Fractions of a character survive, as 1.5 × 8 is a whole 12 pixels.
  EXPECT_EQ(numbers(get("seltabs")), (D{1.5, 4}));
  ASSERT_EQ(set("selcolor", nums({0, 255, 0})), 0);
  // Set as three numbers but read as one: green is the middle byte, 255 × 256 = 65280.
  EXPECT_EQ(numbers(get("selcolor")), D{256 * 255});
  EXPECT_EQ(set("rtf", text("x")), qerr::domain);
}

TEST_F(QwiRichEditTest, TheSelectionsFontLeavesTheViewsFont) {
  ASSERT_EQ(set("text", text("one two")), 0);
  ASSERT_EQ(set("selection", nums({0, 3})), 0);
  // Kept so the end of the test can show that only the selection's font changed.
  const int32_t view_size = static_cast<TFont*>(edit->Font)->Size;
  // Two characters high (32 pixels), bold.
  ASSERT_EQ(set("selfont", nest({text(""), num(2), num(1)})), 0);
  // The 1 in third place is bold, so it shows among the style flags too.
  EXPECT_EQ(numbers(get("selstyle")), (D{1, 0, 0, 0, 0}));
  const V font = get("selfont");
  ASSERT_EQ(sub_count(font.data()), 4u);
  // The second item is copied out as a value of its own, by its own length, since numbers takes a
  // whole vector.
  EXPECT_EQ(numbers(V(sub_item(font.data(), 1), sub_item(font.data(), 1) + sub_length(sub_item(font.data(), 1)))), D{2});
  EXPECT_EQ(int32_t(static_cast<TFont*>(edit->Font)->Size), view_size);
  // A number stands where the font's name belongs.
  EXPECT_EQ(set("selfont", nest({num(1)})), qerr::domain);
}

TEST_F(QwiRichEditTest, LinesAnswerThroughThePendingResult) {
  // Counting from 0, the characters are a 0, b 1, return 2, c 3, d 4, e 5, return 6, f 7.
  ASSERT_EQ(set("text", text("ab\rcde\rf")), 0);
  EXPECT_EQ(numbers(get("linecount")), D{3});
  struct row {
    const char* method;
    int32_t given, answer;
  };
  const row rows[] = {{"chartoline", 4, 1}, {"linetochar", 2, 7}, {"linelength", 1, 3}, {"linelength", 9, -1}};
  for (const row& r : rows) {
    // The return code only says that the call worked; the answer is left in kept_aside.
    ASSERT_EQ(set(r.method, num(r.given)), 0) << r.method;
    ASSERT_NE(sys.kept_aside, nullptr);
    EXPECT_EQ(numbers(*sys.kept_aside), D{double(r.answer)}) << r.method << " " << r.given;
  }
}

TEST_F(QwiRichEditTest, SaveAndLoadFilesAndDialogs) {
  ASSERT_EQ(set("text", text("hello")), 0);
  const std::string plain = home_file("plain.txt"), styled = home_file("styled.txt");
  // Format 1 is not supported: nothing is written.
  EXPECT_EQ(set("save", nest({text(plain.c_str()), num(1)})), qerr::nonce);
  EXPECT_EQ(std::fopen(plain.c_str(), "r"), nullptr);
  EXPECT_EQ(set("save", nest({text(plain.c_str()), num(3)})), qerr::domain);
  // A name alone must come as plain text. Nested in a list of one, it has the wrong length.
  EXPECT_EQ(set("save", nest({text(plain.c_str())})), qerr::length);
  ASSERT_EQ(set("save", text(plain.c_str())), 0);
  // Without a format the text is saved plain, so no file of styles appears beside it.
  EXPECT_FALSE(std::ifstream(StylesSidecarPath(plain)).good());
  // An empty name asks; the second entry of the pop-up is styled text.
  std::vector<std::vector<std::string>> menus;
  // Answers both dialogs: the styled file for a save and the plain one for a load. The pop-up
  // entries are numbered from 0, so 1 is the second.
  SetStdDialogScript([&](SStdDialog& d) {
    menus.push_back(d.popupItems);
    SStdDialogReply reply;
    if (d.kind == EStdDialog::SaveFile) d.ChoosePopupItem(1);
    // 0 accepts the dialog; a reply left as constructed counts as cancelled.
    reply.result = 0;
    reply.files = {d.kind == EStdDialog::SaveFile ? styled : plain};
    return reply;
  });
  ASSERT_EQ(set("save", text("")), 0);
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].size(), 2u);
  EXPECT_TRUE(std::ifstream(styled).good());
  EXPECT_TRUE(std::ifstream(StylesSidecarPath(styled)).good());
  // Loading through the dialog.
  ASSERT_EQ(set("text", text("other")), 0);
  // An empty numeric vector asks for a name just as empty text does.
  ASSERT_EQ(set("load", nums({})), 0);
  EXPECT_EQ(chars(get("text")), "hello");
  // Cancelled: nothing happens.
  SetStdDialogScript([](SStdDialog&) { return SStdDialogReply{}; });
  // Cancelling is no error: the code is 0 and the text stays.
  ASSERT_EQ(set("load", text("")), 0);
  EXPECT_EQ(chars(get("text")), "hello");
  // The refused formats above gave only codes and raised no message.
  EXPECT_TRUE(alerts.empty());
  // A file that cannot be read or written: the view's message, and the request fails.
  EXPECT_EQ(set("load", text(home_file("missing.txt").c_str())), qerr::no_memory);
  EXPECT_EQ(set("save", text(home_file("no/such/folder/x.txt").c_str())), qerr::no_memory);
  EXPECT_EQ(alerts, (std::vector<std::string>{"File I/O error loading text", "File I/O error saving text"}));
}

TEST_F(QwiRichEditTest, AChangeQueuesOnChangeOnceAndClearsModified) {
  handle("onChange");
  // Typed into the shown window, through the event queue.
  auto* window = dynamic_cast<TForm*>(qt_widget_control(static_cast<QwiVisbase*>(form)->widget()));
  ASSERT_NE(window, nullptr);
  window->Show();
  Application->ProcessMessages();
  // Keys go to the current target, so the view has to be made the target before one is posted.
  LCommander::SwitchTarget(edit);
  UEventQueue::PostKey(keyDown, 'a', 0, 0);
  // PostKey only puts the key in the queue; this delivers it.
  Application->ProcessMessages();
  EXPECT_EQ(queued(23), 1);
  EXPECT_FALSE(edit->GetProperty_Modified());
  // The second key shows that a cleared flag lets the next change be reported as well.
  UEventQueue::PostKey(keyDown, 'a', 0, 0);
  Application->ProcessMessages();
  EXPECT_EQ(queued(23), 2);
  EXPECT_EQ(chars(get("text")), "aa");
}

// --- Movie ---------------------------------------------------------------------------------

uint32_t ticks = 1000;
// Reads the counter that run moves forward. It is not set back between tests, so time never runs
// backwards for a player.
uint32_t test_ticks() { return ticks; }

struct QwiMovieTest : ControlWidgetsBase {
  void SetUp() override {
    // Clock, file and backend have to be in place before the Movie object is made and opens
    // anything.
    SetTickSource(test_ticks);
    clip = home_file("clip.mov");
    // The backend ignores the contents, but the file has to exist: a missing one fails to open
    // even with this backend.
    std::ofstream(clip) << "movie";
    SetMovieBackend([this](std::string const&, std::unique_ptr<LMovie>& movie) -> OSErr {
      auto m = std::make_unique<LScriptedMovie>(2000, 160, 120);
      // A borrowed pointer. The movie itself passes to the caller on the next line.
      last = m.get();
      movie = std::move(m);
      return noErr;
    });
    make("Movie");
    player = qt_movie_player(qt_widget_control(object->widget()));
    ASSERT_NE(player, nullptr);
  }
  void TearDown() override {
    // The backend refers to this fixture, so it goes before the fixture does.
    SetMovieBackend(nullptr);
    ControlWidgetsBase::TearDown();
  }
  // Ticks move on and the player has its time.
  void run(uint32_t more) {
    ticks += more;
    // One call per step, so the player sees the whole jump in ticks at once.
    player->SpendTime(EventRecord{});
  }
  std::string clip;
  LScriptedMovie* last = nullptr;
  TMediaPlayer* player = nullptr;
};

TEST_F(QwiMovieTest, BeforeAnyFile) {
  // -1 means there is no movie. Later answers are 0 for one not yet started, 1 for one under way
  // or stopped part way, and 2 for one at its end.
  EXPECT_EQ(numbers(get("playing")), D{-1});
  EXPECT_EQ(numbers(get("range")), (D{0, 0}));
  EXPECT_EQ(numbers(get("position")), D{0});
  // Accepted without a movie, but the position stays 0.
  EXPECT_EQ(set("position", num(50)), 0);
  EXPECT_EQ(numbers(get("position")), D{0});
  EXPECT_EQ(numbers(get("play")), D{-1});
  EXPECT_EQ(chars(get("file")), "");
  EXPECT_EQ(numbers(get("movieref")), D{0});
  // 240 pixels down are 15 characters and 320 across are 40.
  EXPECT_EQ(numbers(get("size")), (D{240 / 16.0, 320 / 8.0}));
}

TEST_F(QwiMovieTest, PlayingToTheEndAndAgain) {
  ASSERT_EQ(set("style", num(1)), 0);
  ASSERT_EQ(set("file", text(clip.c_str())), 0);
  EXPECT_EQ(chars(get("file")), clip);
  EXPECT_EQ(numbers(get("range")), (D{0, 2000}));
  // The object takes the movie's size: 120 / 16 = 7.5 down, 160 / 8 = 20 across.
  EXPECT_EQ(numbers(get("size")), (D{120 / 16.0, 160 / 8.0}));
  const double ref = numbers(get("movieref"))[0];
  EXPECT_GT(ref, 0);
  EXPECT_LT(ref, 1000);
  EXPECT_EQ(numbers(get("playing")), D{0});
  handle("onStop");
  EXPECT_EQ(numbers(get("play")), D{1});
  EXPECT_EQ(numbers(get("playing")), D{1});
  // 60 ticks are one second, or 1000 of the movie's 2000 units.
  run(60);
  run(60);  // 2000 units: the end
  EXPECT_EQ(queued(21), 1);
  EXPECT_EQ(numbers(get("playing")), D{2});
  // At the end, play answers 2 and does not start over; after the rewind it answers 1.
  EXPECT_EQ(numbers(get("play")), D{2});
  get("rewind");
  EXPECT_EQ(numbers(get("play")), D{1});
}

TEST_F(QwiMovieTest, StyleTwoLoopsUntilStopped) {
  ASSERT_EQ(set("style", num(2)), 0);
  ASSERT_EQ(set("file", text(clip.c_str())), 0);
  handle("onStop");
  ASSERT_EQ(numbers(get("play")), D{1});
  // 120 ticks cover all 2000 units, so the end comes within this one step.
  run(120);
  EXPECT_EQ(queued(21), 1);
  EXPECT_EQ(numbers(get("playing")), D{1});  // started again
  run(30);
  get("stop");
  EXPECT_EQ(numbers(get("playing")), D{1});  // stopped part way
  // Started on the player itself, not through the object's "play", so the earlier stop still holds
  // and the loop ends.
  player->Play();
  run(120);
  // One for each time the end was reached; the stop part way added none.
  EXPECT_EQ(queued(21), 2);
  EXPECT_EQ(numbers(get("playing")), D{2});  // not started again
}

TEST_F(QwiMovieTest, VolumeControllerAndFiles) {
  ASSERT_EQ(set("file", text(clip.c_str())), 0);
  EXPECT_EQ(set("volume", floats({1.5})), qerr::domain);
  EXPECT_EQ(set("volume", floats({0.5, 0.5})), qerr::length);
  // An empty vector is a domain error here, where two numbers are a length error.
  EXPECT_EQ(set("volume", nums({})), qerr::domain);
  ASSERT_EQ(set("volume", num(-1)), 0);
  ASSERT_EQ(set("volume", floats({0.5})), 0);
  EXPECT_EQ(numbers(get("volume")), D{0.5});
  // The controller shows with style 0, and hides at the next show with style 1.
  get("show");
  // The player itself is what is shown and hidden here, and the movie stays open meanwhile.
  EXPECT_TRUE(bool(player->Visible));
  ASSERT_EQ(set("style", num(1)), 0);
  get("show");
  EXPECT_FALSE(bool(player->Visible));
  EXPECT_FALSE(player->UseMovieController);
  // An empty name asks: cancelled, the movie stays.
  SetStdDialogScript([](SStdDialog&) { return SStdDialogReply{}; });
  ASSERT_EQ(set("file", text("")), 0);
  EXPECT_EQ(chars(get("file")), clip);
  // A failed open leaves no movie.
  EXPECT_EQ(set("file", text(home_file("missing.mov").c_str())), qerr::no_memory);
  // The clip was closed before the new file failed, so unlike after a cancelled dialog the old
  // movie does not come back.
  EXPECT_EQ(chars(get("file")), "");
  EXPECT_EQ(numbers(get("playing")), D{-1});
  EXPECT_EQ(numbers(get("range")), (D{0, 0}));
}

// --- A pop-up Menu ------------------------------------------------------------------------

// The windows' side comes with the first object that needs it: here the pop-up, made
// before any window, which must then have its menu (and its item theirs) to open.
int install_widgets_late() {
  install_qt_window_widgets();
  return 0;
}

TEST(QwiPopupMenuTest, APopUpMadeBeforeAnyWindowOpens) {
  // This test has no fixture, so it keeps the backend and puts it back by hand.
  qwi_gui_backend* const before = gui_backend();
  set_gui_backend(nullptr);
  // Called when an object first needs the windows' side. With the backend null, making the pop-up
  // has to trigger it.
  make_main_side = &install_widgets_late;
  install_window_controls();
  QwiSystem sys{nullptr};
  const auto name = [](const char* s) { return qwi::display_to_internal(s); };
  ASSERT_EQ(sys.QwiNew(name("P").c_str(), "", nest({text("Menu"), text("onPopup"), text("N←1")}).data()), 0);
  ASSERT_EQ(sys.QwiNew(name("P").c_str(), name("X").c_str(), nest({text("Menu"), text("onClick"), text("N←2")}).data()),
            0);
  auto* popup = dynamic_cast<QwiMenu*>(sys.child(name("P").c_str()));
  ASSERT_NE(popup, nullptr);
  // Proves that the menu was built although no window exists.
  EXPECT_NE(popup->menu_widget(), nullptr);
  std::vector<std::string> offered;
  // Notes what the menu offers, counting items from 1, and answers with the text of the one to
  // choose. It refers to a local, so it is removed right after the call.
  SetPopUpChooser([&](const LMenu& menu) {
    for (int32_t i = 1; i <= menu.CountItems(); ++i) offered.push_back(menu.Item(i)->text);
    return std::string("X");
  });
  EXPECT_EQ(popup->SetProperty(qwi::find_property_id("popup"), nums({100, 200}).data()), 0);
  SetPopUpChooser(nullptr);
  EXPECT_EQ(offered, std::vector<std::string>{"X"});
  std::vector<int32_t> events;
  for (int32_t k = 0; k < sys.queued(); ++k) events.push_back(sys.queued_event(k).event);
  // onPopup as it opens, then onClick of the item chosen.
  EXPECT_EQ(events, (std::vector<int32_t>{19, 24}));
  // The objects go while the widgets' side they were made with is still installed; only then is
  // the earlier backend put back.
  sys.DeleteYourself();
  make_main_side = nullptr;
  set_gui_backend(before);
}

// Does nothing with idle time, so what happens in a test comes from the test's own calls.
struct quiet_application : TApplication {
  void SpendTime(EventRecord const&) override {}
};

}  // namespace
}  // namespace kova

int main(int argc, char** argv) {
  // Qt reads this when the application object is made, so it has to be set before that. A platform
  // already chosen in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  LApplication app(argc, argv);
  // Both application objects live on this stack frame and so outlast the tests.
  kova::quiet_application framework;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
