// The window objects where APL cannot reach them: the name tables, the
// tree, creation, the queue's records and handler nodes, raw events, the
// common widget events, the conversions, windows and visible objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/frame.h"
#include "host/charset.h"
#include "host/host_clock.h"
#include "task/apl_task.h"
#include "wi/controls/qwi_controls.h"

namespace kova {
namespace {

using qwi::display_to_internal;
using qwi::text_image;

// Each string is turned into internal code and a character image of its own, then all are nested
// in one vector whose length is the item count. {"Form", "onClick", "w"} gives three elements: the
// class, then a property name and its value. A single item is still nested.
std::vector<uint8_t> pairs(std::initializer_list<std::string> items) {
  std::vector<std::vector<uint8_t>> v;
  for (const auto& s : items) v.push_back(text_image(display_to_internal(s.c_str())));
  return qwi::nested_image(v, {static_cast<uint32_t>(v.size())});
}

std::string internal(const char* s) { return display_to_internal(s); }

struct QwiModel : ::testing::Test {
  // The classes are installed before the first QwiNew of a test. Installing them again for each
  // test must therefore stay harmless.
  void SetUp() override { install_window_controls(); }
  QwiSystem sys{nullptr};
  // Creates the object, then finds it again by name, since QwiNew gives back only a code. The
  // EXPECT does not stop the test, so after a failed create the caller may get nullptr. A child
  // needs its window made first.
  QwiObj* make(const char* top, const char* rest, std::initializer_list<std::string> value) {
    const std::vector<uint8_t> v = pairs(value);
    EXPECT_EQ(sys.QwiNew(internal(top).c_str(), internal(rest).c_str(), v.data()), 0);
    auto* t = dynamic_cast<QwiObj*>(sys.child(internal(top).c_str()));
    if (!t) return nullptr;
    // An empty rest means the top object itself was created, so there is no child to look for.
    return *rest ? dynamic_cast<QwiObj*>(t->child(internal(rest).c_str())) : t;
  }
};
using QwiEventsTest = QwiModel;
using QwiQueueTest = QwiModel;
using QwiWindowTest = QwiModel;
using QwiVisibleTest = QwiModel;
using QwiObjectTreeTest = QwiModel;
using QwiCreateTest = QwiModel;
using QwiConvertTest = QwiModel;

TEST(QwiNamesTest, TablesAnswerByIdAndListByTheFirstRow) {
  EXPECT_EQ(qwi::class_table_len, 56);
  EXPECT_EQ(qwi::property_table_len, 369);
  EXPECT_EQ(qwi::callback_table_len, 58);
  struct row {
    const char* name;
    int32_t property, event;
  };
  // Names as they reach the lookups: seven bits, so lower case.
  for (const row& r : {row{"caption", 8, qwi::not_an_event}, row{"title", 8, qwi::not_an_event},
                       row{"{", qwi::user_property, qwi::not_an_event}, row{"{anything", qwi::user_property, qwi::not_an_event},
                       row{"click", 266, qwi::not_an_event}, row{"onclick", qwi::unknown, 24},
                       row{"onselection", qwi::unknown, 24}, row{"nosuch", qwi::unknown, qwi::not_an_event}}) {
    // Every name goes through both lookups, so a row also says where a name must not be found:
    // "onclick" is event 24 but no property, "click" is property 266 but no event.
    EXPECT_EQ(qwi::find_property_id(r.name), r.property) << r.name;
    EXPECT_EQ(qwi::find_event_id(r.name), r.event) << r.name;
  }
  const char* row_name = nullptr;
  // The search ignores case, and row_name gets the spelling of the row that matched. Id 0 has more
  // than one row: "window" answers with "Window", while asking for the row of id 0 gives "Form".
  EXPECT_EQ(qwi::find_class_id("eDiT", &row_name), 7);
  EXPECT_STREQ(row_name, "Edit");
  EXPECT_EQ(qwi::find_class_id("window", &row_name), 0);
  EXPECT_STREQ(row_name, "Window");
  // The whole name has to match: neither a wrong last letter nor a mere beginning of "Edit" is
  // accepted.
  EXPECT_EQ(qwi::find_class_id("edix", &row_name), -1);
  EXPECT_EQ(qwi::find_class_id("edi", &row_name), -1);
  EXPECT_STREQ(qwi::class_row_name(0), "Form");
  EXPECT_STREQ(qwi::property_name(14), "color");
  EXPECT_STREQ(qwi::event_name(7), "onFocus");
}

TEST_F(QwiModel, AClassThatClearsAnInheritedIdNoLongerListsIt) {
  // Both arrays start all false and are indexed by id, not by table row, so their sizes are the id
  // limits and not the table lengths.
  bool props[qwi::property_ids] = {};
  bool events[qwi::event_ids] = {};
  sys.ValidForClass(props, events);
  EXPECT_FALSE(props[263]);  // "new"
  EXPECT_TRUE(props[297]);   // "reset"
  EXPECT_FALSE(events[qwi::ev::destroy]);
  EXPECT_TRUE(events[qwi::ev::signal]);
}

TEST_F(QwiEventsTest, AClickWithWindowAndButtonHandlersQueuesTheWindowsFirst) {
  QwiObj* f = make("F", "", {"Form", "onClick", "w"});
  QwiObj* b = make("F", "B", {"Button", "onClick", "b"});
  // The handler is called directly, as no widget exists here. One click gives two records because
  // both the window and the button have a handler for it.
  b->OnClickHandler();
  ASSERT_EQ(sys.queued(), 2);
  EXPECT_EQ(sys.queued_event(0).tie, f->tie());
  EXPECT_EQ(sys.queued_event(1).tie, b->tie());
  EXPECT_EQ(sys.queued_event(0).event, qwi::ev::click);
}

TEST_F(QwiEventsTest, AClickFollowsEveryChangeOfTheHandlersWhileOlderRecordsKeepTheirText) {
  QwiObj* f = make("F", "", {"Form"});
  QwiObj* b = make("F", "B", {"Button"});
  auto set = [](QwiObj* o, const char* text) {
    // The text is stored without conversion to internal code and is read back the same way below,
    // so the comparison is between equal bytes.
    const std::vector<uint8_t> v = text_image(text);
    ASSERT_EQ(o->AddCallback(qwi::ev::click, v.data()), 0);
  };
  // Reads the text through each record's own node, not through the object's present handler. That
  // is what shows whether an older record kept the text it was queued with.
  auto texts = [&] {
    std::string all;
    for (int32_t k = 0; k < sys.queued(); ++k) all += sys.queued_event(k).node->text + ";";
    return all;
  };
  // Each step changes a handler, then clicks once; the queue's texts after it.
  struct step {
    QwiObj* object;
    const char* text;  // nullptr: the handler is taken away
    const char* queued;
  };
  // The queue is not cleared between steps, so each expected string is the one before it plus what
  // the new click added. With "w" on the window and "c" on the button a click adds "w;c;"; once
  // the button's is deleted it adds only "w;".
  const step steps[] = {
      {b, nullptr, ""},        // no handler yet
      {b, "b", "b;"},          // a handler set
      {b, "", "b;"},           // an empty one is none
      {b, "c", "b;c;"},        // set again
      {f, "w", "b;c;w;c;"},    // the window's comes first
      {b, nullptr, "b;c;w;c;w;"},
      {f, "", "b;c;w;c;w;"},
  };
  for (const step& s : steps) {
    // A null text deletes the handler, while "" sets an empty one. They take different paths, and
    // after either the object queues nothing.
    if (s.text) set(s.object, s.text);
    else s.object->DeleteCallback(qwi::ev::click);
    b->OnClickHandler();
    EXPECT_EQ(texts(), s.queued) << "after " << (s.text ? s.text : "(deleted)");
  }
}

TEST_F(QwiQueueTest, ARecordDroppedFromAFullRingFreesAHandlerNoOneElseHolds) {
  make("F", "", {"Form"});
  QwiObj* b = make("F", "B", {"Button", "onClick", "b"});
  b->OnClickHandler();
  // At this point the button and the record share the node. Replacing the handler takes the
  // button's reference away and leaves the record's, hence the count of 1 below.
  _qwi_cb* first = sys.queued_event(0).node;
  const std::vector<uint8_t> other = text_image("x");
  ASSERT_EQ(b->AddCallback(qwi::ev::click, other.data()), 0);  // the old node lives on in the record
  EXPECT_EQ(first->references, 1);
  // One record is already queued, so ring_size more clicks make one too many, and the oldest, the
  // last holder of the first node, is dropped.
  for (int i = 0; i < qwi::ring_size; ++i) b->OnClickHandler();
  EXPECT_EQ(sys.queued(), qwi::ring_size);
  EXPECT_EQ(sys.dropped(), 1u);
  // Only the address is compared, because the first node may no longer be read once its last
  // reference is gone. The node for "x" was made while the first still lived, so the two addresses
  // cannot be the same.
  EXPECT_NE(sys.queued_event(0).node, first);
}

TEST_F(QwiQueueTest, AFullRingOfOneHandlerHoldsOneReferenceARecord) {
  make("F", "", {"Form"});
  QwiObj* b = make("F", "B", {"Button", "onClick", "b"});
  // Goes round the ring more than three times. If a dropped or rewritten record failed to give
  // back its reference, or took a second one, the count below would be off.
  for (int i = 0; i < 3 * qwi::ring_size + 7; ++i) b->OnClickHandler();
  _qwi_cb* node = sys.queued_event(0).node;
  EXPECT_EQ(node->references, 1 + qwi::ring_size);  // the object's and the records'
  sys.ClearEventQueue();
  // The node can still be read after the clear because the button holds the last reference.
  EXPECT_EQ(node->references, 1);
}

TEST_F(QwiQueueTest, ABurstInAFullRingFollowsAHandlerReplacedRemovedOrItsObjectDeleted) {
  make("F", "", {"Form"});
  QwiObj* b = make("F", "B", {"Button", "onClick", "b"});
  QwiObj* c = make("F", "C", {"Button", "onClick", "c"});
  // The queue's handler texts, one letter a record.
  auto texts = [&] {
    std::string all;
    for (int32_t k = 0; k < sys.queued(); ++k) {
      const std::string& t = sys.queued_event(k).node->text;
      all += internal_to_utf8({reinterpret_cast<const uint8_t*>(t.data()), t.size()});
    }
    return all;
  };
  for (int i = 0; i < qwi::ring_size + 3; ++i) b->OnClickHandler();
  ASSERT_EQ(texts(), std::string(qwi::ring_size, 'b'));
  const std::vector<uint8_t> x = text_image(internal("x"));
  ASSERT_EQ(b->AddCallback(qwi::ev::click, x.data()), 0);
  for (int i = 0; i < 5; ++i) b->OnClickHandler();
  // The five new records push out the five oldest, so the ring keeps its length and the order
  // stays oldest first.
  EXPECT_EQ(texts(), std::string(qwi::ring_size - 5, 'b') + "xxxxx");
  b->DeleteCallback(qwi::ev::click);
  // Without a handler the click queues nothing, and so it must not push an old record out of the
  // full ring either.
  b->OnClickHandler();
  EXPECT_EQ(sys.queued(), qwi::ring_size);
  EXPECT_EQ(texts(), std::string(qwi::ring_size - 5, 'b') + "xxxxx");
  // Another object's clicks in between, then the object goes: its records keep their text.
  for (int i = 0; i < 3; ++i) c->OnClickHandler();
  // Taken before the object goes. The node outlives its object through the records' references,
  // but its self pointer must be cleared so that nothing follows it to the deleted object.
  _qwi_cb* last_c = sys.queued_event(qwi::ring_size - 1).node;
  c->DeleteYourself();
  EXPECT_EQ(last_c->self, nullptr);
  EXPECT_EQ(texts(), std::string(qwi::ring_size - 8, 'b') + "xxxxxccc");
  // Records pushed out: 3 by the first burst, 5 by the x clicks and 3 by the c clicks, 11 in all.
  // The click without a handler adds none.
  EXPECT_EQ(sys.dropped(), 11u);
  sys.ClearEventQueue();
}

TEST_F(QwiQueueTest, RecordsOfALongBurstCarryTheTimeTheyWereQueuedAt) {
  make("F", "", {"Form"});
  QwiObj* b = make("F", "B", {"Button", "onClick", "b"});
  constexpr int32_t day = 24 * 3600 * 1000;
  // Clicks without a pause for 300 ms: each newest record reads the clock's millisecond.
  const auto start = std::chrono::steady_clock::now();
  int32_t first = -1, worst = 0;
  // The clock is looked at once per thousand clicks, so nearly all the time goes into queueing,
  // and many records share a millisecond.
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300)) {
    for (int i = 0; i < 1000; ++i) b->OnClickHandler();
    const int32_t t = sys.queued_event(sys.queued() - 1).time;
    if (first < 0) first = t;
    const int32_t apart = std::abs(static_cast<int32_t>(get_system_time().ms) - t);
    // Takes the shorter way round the day, so that midnight does no harm: a record at 86399990
    // read against a clock at 5 is 86399985 apart directly, but 86400000 - 86399985 = 15 ms round.
    worst = std::max(worst, std::min(apart, day - apart));
  }
  EXPECT_LE(worst, 50);
  const int32_t newest = sys.queued_event(sys.queued() - 1).time;
  // Adding a day before the remainder keeps the difference from going negative past midnight: from
  // 86399900 to 100 gives 200. The bound lies under the 300 ms of the loop because the first time
  // is read only after a whole batch.
  EXPECT_GE((newest - first + day) % day, 250);
}

TEST_F(QwiQueueTest, EachRecordIsStampedWithTheTimeOfDayWhenItIsQueued) {
  make("F", "", {"Form"});
  QwiObj* b = make("F", "B", {"Button", "onClick", "b"});
  constexpr int32_t day = 24 * 3600 * 1000;
  auto near_clock = [&](int32_t t) {
    const int32_t apart = std::abs(static_cast<int32_t>(get_system_time().ms) - t);
    return std::min(apart, day - apart) <= 50;
  };
  b->OnClickHandler();
  EXPECT_TRUE(near_clock(sys.queued_event(0).time));
  std::this_thread::sleep_for(std::chrono::milliseconds(120));  // a record queued later reads a later time
  b->OnClickHandler();
  EXPECT_TRUE(near_clock(sys.queued_event(1).time));
  const int32_t later = (sys.queued_event(1).time - sys.queued_event(0).time + day) % day;
  // The sleep lasts at least 120 ms but may run over on a busy machine, so the lower bound is
  // close and the upper one loose.
  EXPECT_GE(later, 100);
  EXPECT_LE(later, 1000);
  // So too in a full ring, where a click rewrites the oldest record of its handler in place.
  for (int i = 0; i < qwi::ring_size; ++i) b->OnClickHandler();
  // The ring is full by now, so its last place is the newest record both before and after the next
  // click, and the two times can be compared.
  const int32_t before = sys.queued_event(qwi::ring_size - 1).time;
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  b->OnClickHandler();
  // Rewriting a record in place must give it the new time and still leave the right object and
  // event in it.
  const qwi_event& newest = sys.queued_event(qwi::ring_size - 1);
  EXPECT_TRUE(near_clock(newest.time));
  EXPECT_GE((newest.time - before + day) % day, 100);
  EXPECT_EQ(newest.tie, b->tie());
  EXPECT_EQ(newest.event, qwi::ev::click);
}

TEST_F(QwiQueueTest, ARawEventThroughTheQueueMaskComesBackAsNineNumbersAndKeepsTheCurrentEvent) {
  make("F", "", {"Form"});
  QwiObj* b = make("F", "B", {"Button", "onClick", "b"});
  b->OnClickHandler();
  std::vector<uint8_t> area(4096);
  ASSERT_EQ(sys.events_read(7, 0, 0, area.data(), 4096), 0);  // the handler's text
  EXPECT_EQ(sub_type(area.data()), 11);
  // The mask is 4, bit 2 alone, and the raw event numbered 3 passes it.
  sys.mask2 = 1u << 2;
  EXPECT_TRUE(sys.raw_event(3, nullptr, 1, 2, 3, 4));
  ASSERT_EQ(sys.events_read(7, 0, 0, area.data(), 4096), 0);
  EXPECT_EQ(sub_count(area.data()), 9u);
  // The earlier read made the button's click the current event. Reading a raw event, which belongs
  // to no handler, must leave both the object and the event as they were.
  EXPECT_EQ(sys.current_object, b);
  EXPECT_EQ(sys.current_event().event, qwi::ev::click);
}

TEST_F(QwiEventsTest, ShiftAndCommandAreBitsNine) {
  // 9 is 8 + 1: two bits, with the first and last flags set and the two between them clear.
  EXPECT_EQ(QwiSystem::shift_bits(true, false, false, true), 9);
  make("F", "", {"Form"});
  QwiObj* b = make("F", "B", {"Button", "onKeyDown", "k"});
  // OnKeyDownHandler has no arguments and takes the key from here, so this must be filled before
  // the call. The fourth member, the shift bits, comes out as arg[3].
  sys.key = {97, 65, 0, QwiSystem::shift_bits(true, false, false, true)};
  b->OnKeyDownHandler();
  ASSERT_EQ(sys.queued(), 1);
  EXPECT_EQ(sys.queued_event(0).arg[3], 9);
}

TEST_F(QwiQueueTest, HandlerReferencesAreUsedOnce) {
  make("F", "", {"Form"});
  QwiObj* b = make("F", "B", {"Button", "onClick", "b"});
  b->OnClickHandler();
  std::vector<uint8_t> area(4096);
  ASSERT_EQ(sys.events_read(4, 0, 0, area.data(), 4096), 0);
  // The reference is the tenth four-byte element of the result: 36 / 4 = 9, counted from 0.
  const auto ref = static_cast<int32_t>(rd32(sub_data(area.data()) + 36));
  // A wrong reference is refused without using up the right one, which still works on the next
  // line and only then is spent.
  EXPECT_EQ(sys.events_read(6, ref + 1, 0, area.data(), 4096), qwi::qerr::domain);
  EXPECT_EQ(sys.events_read(6, ref, 0, area.data(), 4096), 0);
  EXPECT_EQ(sys.events_read(6, ref, 0, area.data(), 4096), qwi::qerr::domain);
}

TEST_F(QwiWindowTest, TheCloseBoxDeletesAWindowWithoutOnClose) {
  make("F", "", {"Form"});
  auto* w = dynamic_cast<QwiWindow*>(sys.child(internal("F").c_str()));
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->OnZoomHandler());
  // With no onClose handler this deletes the window, so w must not be used afterwards; the window
  // is looked up by name instead.
  w->OnCloseHandler();
  EXPECT_EQ(sys.child(internal("F").c_str()), nullptr);
  make("G", "", {"Form", "onClose", "c"});
  auto* g = dynamic_cast<QwiWindow*>(sys.child(internal("G").c_str()));
  g->OnCloseHandler();
  EXPECT_NE(sys.child(internal("G").c_str()), nullptr);
  // Only G's onClose is in the queue. Closing F, which had no handler, left no record.
  EXPECT_EQ(sys.queued(), 1);
}

TEST_F(QwiWindowTest, DeletingAModalWindowLeavesNoWayBackToIt) {
  make("A", "", {"Form"});
  make("B", "", {"Form"});
  auto* a = dynamic_cast<QwiWindow*>(sys.child(internal("A").c_str()));
  auto* b = dynamic_cast<QwiWindow*>(sys.child(internal("B").c_str()));
  a->GoModal();
  b->GoModal();
  EXPECT_FALSE(a->enabled());
  // A is disabled beneath B when it is deleted. It has to leave the chain of modal windows too, or
  // ending B's modal state would bring back a pointer to a deleted window.
  a->DeleteYourself();
  EXPECT_EQ(sys.modal_window, b);
  b->StopModal();
  EXPECT_EQ(sys.modal_window, nullptr);
}

TEST_F(QwiEventsTest, AMousePressIsQueuedInItsWindowsCoordinatesYFirst) {
  make("F", "", {"Form"});
  auto* b = dynamic_cast<QwiVisbase*>(make("F", "B", {"Button", "onMouseDown", "m"}));
  ASSERT_NE(b, nullptr);
  b->left = 20;
  b->top = 30;
  // The point is x 5, y 7 within the button. The record has it in the window and y first: 30 + 7 =
  // 37, then 20 + 5 = 25.
  b->OnMouseDownHandler(1, 1, 5, 7);
  ASSERT_EQ(sys.queued(), 1);
  const qwi_event& e = sys.queued_event(0);
  EXPECT_EQ(e.arg[0], 37);
  EXPECT_EQ(e.arg[1], 25);
  EXPECT_EQ(e.arg[2], 1);
  EXPECT_EQ(e.arg[3], 1);
}

TEST_F(QwiVisibleTest, FormatsMeetWhenOneIsShared) {
  const std::vector<uint8_t> row = text_image(internal("ROW"));
  EXPECT_TRUE(QwiVisbase::formats_meet(row, pairs({"COL", "ROW"})));
  EXPECT_FALSE(QwiVisbase::formats_meet(row, pairs({"COL", "CELL"})));
  // An empty byte vector has not even an array header, so it has to be ruled out before anything
  // is read from it.
  EXPECT_FALSE(QwiVisbase::formats_meet({}, pairs({"ROW"})));
  make("F", "", {"Form"});
  auto* source = dynamic_cast<QwiVisbase*>(make("F", "S", {"Button", "sourceformats", "ROW"}));
  auto* target = dynamic_cast<QwiVisbase*>(make("F", "T", {"Button"}));
  const std::vector<uint8_t> targets = pairs({"COL", "ROW"});
  ASSERT_EQ(target->SetProperty(54, targets.data()), 0);
  EXPECT_TRUE(target->OnDragOverHandler(source));
  // The other way round nothing can meet: the target was given no source formats and the source no
  // target formats.
  EXPECT_FALSE(source->OnDragOverHandler(target));
}

TEST_F(QwiObjectTreeTest, TheFullNameOfADeepObjectNamesEveryLevel) {
  // Eleven levels, linked by hand (no class nests that deep yet).
  QwiObj* at = &sys;
  std::string expected;
  for (int level = 1; level <= 11; ++level) {
    auto* o = new QwiObj(nullptr, at);
    o->set_name(internal(("L" + std::to_string(level)).c_str()));
    at->link_child(o);
    // The stop goes between names only, so level 1 gets none, and it is in internal code like the
    // names it joins.
    if (level > 1) expected.push_back(static_cast<char>(fontin('.')));
    expected += internal(("L" + std::to_string(level)).c_str());
    at = o;
  }
  EXPECT_EQ(at->FullName(), expected);
  // The finder takes the top name and the remaining path apart, so the full name is cut at its
  // first stop only: "L1", and "L2" to "L11" with their stops.
  const size_t first_stop = expected.find(static_cast<char>(fontin('.')));
  EXPECT_EQ(find_qwi_object(&sys, expected.substr(0, first_stop).c_str(), expected.substr(first_stop + 1).c_str()),
            at);
}

TEST_F(QwiCreateTest, ACreateThatIsRefusedLeavesTheOldObject) {
  make("F", "", {"Form"});
  QwiObj* b = make("F", "B", {"Button"});
  const std::vector<uint8_t> edit = pairs({"Browser"});  // not built
  const std::vector<uint8_t> page = pairs({"Page"});  // no Page in a Form
  const std::vector<uint8_t> nope = pairs({"Nope"});
  // A class that is known but not built gives nonce; an unknown class, or one its parent cannot
  // hold, gives domain.
  EXPECT_EQ(sys.QwiCreate(internal("F").c_str(), internal("B").c_str(), edit.data()), qwi::qerr::nonce);
  EXPECT_EQ(sys.QwiCreate(internal("F").c_str(), internal("B").c_str(), nope.data()), qwi::qerr::domain);
  EXPECT_EQ(sys.QwiCreate(internal("F").c_str(), internal("B").c_str(), page.data()), qwi::qerr::domain);
  // Comparing the pointer shows that the very same button is still there, not a new one of the
  // same name. A create must therefore make all its checks before it removes the old object.
  EXPECT_EQ(sys.child(internal("F").c_str())->child(internal("B").c_str()), b);
  const std::vector<uint8_t> label = pairs({"Label"});
  // A create that is accepted replaces the button, so b is not used from here on.
  EXPECT_EQ(sys.QwiCreate(internal("F").c_str(), internal("B").c_str(), label.data()), 0);
  EXPECT_EQ(sys.child(internal("F").c_str())->child(internal("B").c_str())->class_id(), qwi::qcls::label);
}

TEST_F(QwiConvertTest, PixelMatricesAndBitmaps) {
  qwi::bitmap16 bm;
  // All 0 and 1: black and white.
  const std::vector<uint8_t> checker = qwi::ints_image({0, 1, 1, 0}, {2, 2});
  ASSERT_EQ(qwi::get_bitmap_from_apl_data(&bm, checker.data()), 0);
  EXPECT_EQ(bm.width, 2);
  // Each pixel has three components in a row, so rgb[3] to rgb[5] belong to the second pixel,
  // which is white.
  EXPECT_EQ(bm.rgb[0], 0);
  EXPECT_EQ(bm.rgb[3], 65535);
  EXPECT_EQ(bm.rgb[5], 65535);
  // Any other number: colours, 1 a very dark red.
  const std::vector<uint8_t> colours = qwi::ints_image({0, 1, 1, 2}, {2, 2});
  // The single 2 changes the reading of the whole matrix: the same 1 that was white above is now a
  // red of 1, stored as 256.
  ASSERT_EQ(qwi::get_bitmap_from_apl_data(&bm, colours.data()), 0);
  EXPECT_EQ(bm.rgb[3], 256);
  EXPECT_EQ(bm.rgb[4], 0);
  // Components of 255 and 254 come back as they went.
  const std::vector<uint8_t> pixels = qwi::ints_image({255 + 256 * 254 + 65536 * 1}, {1, 1});
  ASSERT_EQ(qwi::get_bitmap_from_apl_data(&bm, pixels.data()), 0);
  EXPECT_EQ(bm.rgb[0], 65535);
  std::vector<uint8_t> area(64);
  ASSERT_EQ(qwi::return_apl_data_from_bitmap(area.data(), &bm, 64), 0);
  EXPECT_EQ(rd32(area.data() + 20), uint32_t{255 + 256 * 254 + 65536});
  // The one element starts at byte 20 and would end at 24, yet a limit of 24 is refused: the check
  // asks for more room than the element's end.
  EXPECT_EQ(qwi::return_apl_data_from_bitmap(area.data(), &bm, 24), qwi::qerr::ws_full);
  EXPECT_EQ(qwi::get_bitmap_from_apl_data(nullptr, pixels.data()), qwi::qerr::no_memory);
  EXPECT_EQ(qwi::get_bitmap_from_apl_data(&bm, qwi::ints_image({1, 2}, {2}).data()), qwi::qerr::rank);
  EXPECT_EQ(qwi::get_bitmap_from_apl_data(&bm, qwi::floats_image({1.5}, {1, 1}).data()), qwi::qerr::domain);
}

TEST_F(QwiConvertTest, ColoursFollowTheParentAndAButtonTakesOnlyItsCaptionColour) {
  QwiObj* f = make("F", "", {"Form"});
  auto* l = dynamic_cast<QwiLabel*>(make("F", "L", {"Label"}));
  auto* b = dynamic_cast<QwiButton*>(make("F", "B", {"Button"}));
  const std::vector<uint8_t> red = qwi::ints_image({255}, {});
  const std::vector<uint8_t> inherit = qwi::ints_image({-1, -1}, {2});
  const std::vector<uint8_t> unchanged = qwi::ints_image({-3}, {});
  ASSERT_EQ(l->SetProperty(14, inherit.data()), 0);
  EXPECT_EQ(l->caption_colour, 0);  // the parent follows nothing: the default
  EXPECT_EQ(l->control_colour, 0xFFFFFF);
  ASSERT_EQ(f->SetProperty(14, red.data()), 0);
  // -3 keeps the stored pair, so foreground() still reads -1, and the caption colour now comes out
  // as the Form's 255 instead of the default 0.
  ASSERT_EQ(l->SetProperty(14, unchanged.data()), 0);
  EXPECT_EQ(l->caption_colour, 255);  // follows the Form now
  EXPECT_EQ(l->foreground(), -1);
  ASSERT_EQ(b->SetProperty(14, red.data()), 0);
  EXPECT_EQ(b->caption_colour, 255);
  ASSERT_EQ(b->SetProperty(14, unchanged.data()), 0);
  EXPECT_EQ(b->caption_colour, 255);
  // Unlike the label, the button gets the default 0 from -1 although its Form has 255 by now.
  ASSERT_EQ(b->SetProperty(14, inherit.data()), 0);
  EXPECT_EQ(b->caption_colour, 0);
  EXPECT_EQ(b->foreground(), -1);  // the stored pair is untouched
}

// A task whose attention can be asked for: the waits of the event services.
struct plain_task : apl_task {};

TEST(QwiQueueAttention, APendingAttentionGivesNoEventToTheStepAndInterruptsTheWait) {
  install_window_controls();
  // Declared before the system that points to it, so it is destroyed after it.
  plain_task task;
  QwiSystem sys(&task);
  const std::vector<uint8_t> form = pairs({"Form", "onClick", "c"});
  ASSERT_EQ(sys.QwiNew(internal("F").c_str(), "", form.data()), 0);
  auto* f = dynamic_cast<QwiObj*>(sys.child(internal("F").c_str()));
  f->OnClickHandler();
  task.request_attention();
  std::vector<uint8_t> area(4096);
  // The read succeeds but gives an empty result: the attention goes before the queued click, which
  // stays for a later read.
  ASSERT_EQ(sys.events_read(7, 0, 0, area.data(), 4096), 0);
  EXPECT_EQ(sub_type(area.data()), 7);
  EXPECT_EQ(sub_count(area.data()), 0u);
  EXPECT_EQ(sys.queued(), 1);  // the event stays
  sys.ClearEventQueue();
  // The queue is empty now, so this service would have to wait for an event; the pending attention
  // ends the wait with interrupt instead.
  task.request_attention();
  EXPECT_EQ(sys.events_read(5, 0, 0, area.data(), 4096), qwi::qerr::interrupt);
}

}  // namespace
}  // namespace kova
