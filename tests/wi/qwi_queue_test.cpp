// The System object's queue and the events of the common handlers, where
// APL cannot reach: records, their handler nodes and the raw events.
#include <gtest/gtest.h>

#include "core/frame.h"
#include "wi/controls/qwi_controls.h"

namespace kova {
namespace {

using qwi::display_to_internal;
using qwi::text_image;

// Builds small trees of objects through QwiNew, fires their handlers by direct call, and checks
// the records left in the System's ring or the areas that events_read fills. The fixture owns the
// System object, so queue, masks and current event start afresh in every test. A window has to be
// made before the controls in it, because make looks the top name up again to reach the child.
std::vector<uint8_t> pairs(std::initializer_list<std::string> items) {
  std::vector<std::vector<uint8_t>> v;
  for (const auto& s : items) v.push_back(text_image(display_to_internal(s.c_str())));
  return qwi::nested_image(v, {static_cast<uint32_t>(v.size())});
}

std::string internal(const char* s) { return display_to_internal(s); }

struct QwiQueueTest : ::testing::Test {
  void SetUp() override { install_window_controls(); }
  QwiSystem sys{nullptr};
  // An empty rest makes the top object itself and returns it. The result is null when the name is
  // not found or the object is not a QwiObj.
  QwiObj* make(const char* top, const char* rest, std::initializer_list<std::string> value) {
    const std::vector<uint8_t> v = pairs(value);
    EXPECT_EQ(sys.QwiNew(internal(top).c_str(), internal(rest).c_str(), v.data()), 0);
    auto* t = dynamic_cast<QwiObj*>(sys.child(internal(top).c_str()));
    if (!t) return nullptr;
    return *rest ? dynamic_cast<QwiObj*>(t->child(internal(rest).c_str())) : t;
  }
};

TEST_F(QwiQueueTest, AClickWithWindowAndButtonHandlersQueuesTheWindowsFirst) {
  QwiObj* f = make("F", "", {"Form", "onClick", "w"});
  QwiObj* b = make("F", "B", {"Button", "onClick", "b"});
  b->OnClickHandler();
  ASSERT_EQ(sys.queued(), 2);
  EXPECT_EQ(sys.queued_event(0).tie, f->tie());
  EXPECT_EQ(sys.queued_event(1).tie, b->tie());
  EXPECT_EQ(sys.queued_event(0).event, qwi::ev::click);
}

TEST_F(QwiQueueTest, ARecordDroppedFromAFullRingFreesAHandlerNoOneElseHolds) {
  make("F", "", {"Form"});
  QwiObj* b = make("F", "B", {"Button", "onClick", "b"});
  b->OnClickHandler();
  // Taken from the record, so the old node can still be compared after AddCallback has replaced it
  // on the button.
  _qwi_cb* first = sys.queued_event(0).node;
  const std::vector<uint8_t> other = text_image("x");
  ASSERT_EQ(b->AddCallback(qwi::ev::click, other.data()), 0);  // the old node lives on in the record
  EXPECT_EQ(first->references, 1);
  // One record is already waiting, so these clicks make ring_size + 1 and the oldest falls out.
  for (int i = 0; i < qwi::ring_size; ++i) b->OnClickHandler();
  EXPECT_EQ(sys.queued(), qwi::ring_size);
  EXPECT_EQ(sys.dropped(), 1u);
  // Only the addresses are compared. The new node was made while the old one was still held, so
  // the two cannot share an address.
  EXPECT_NE(sys.queued_event(0).node, first);
}

TEST_F(QwiQueueTest, ARawEventThroughTheQueueMaskComesBackAsNineNumbersAndKeepsTheCurrentEvent) {
  make("F", "", {"Form"});
  QwiObj* b = make("F", "B", {"Button", "onClick", "b"});
  b->OnClickHandler();
  std::vector<uint8_t> area(4096);
  // Reading the click makes it the current event, which the raw event below must not disturb.
  ASSERT_EQ(sys.events_read(7, 0, 0, area.data(), 4096), 0);  // the handler's text
  EXPECT_EQ(sub_type(area.data()), 11);
  sys.mask2 = 1u << 2;
  EXPECT_TRUE(sys.raw_event(3, nullptr, 1, 2, 3, 4));
  ASSERT_EQ(sys.events_read(7, 0, 0, area.data(), 4096), 0);
  EXPECT_EQ(sub_count(area.data()), 9u);
  EXPECT_EQ(sys.current_object, b);
  EXPECT_EQ(sys.current_event().event, qwi::ev::click);
}

TEST_F(QwiQueueTest, ShiftAndCommandAreBitsNine) {
  // Bits 1 and 8 together: 1 + 8 = 9.
  EXPECT_EQ(QwiSystem::shift_bits(true, false, false, true), 9);
  make("F", "", {"Form"});
  QwiObj* b = make("F", "B", {"Button", "onKeyDown", "k"});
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
  // Byte 36 is the tenth 4-byte number, 36 / 4 = 9 counted from 0.
  const auto ref = static_cast<int32_t>(rd32(sub_data(area.data()) + 36));
  // The wrong reference comes first, to show that a refusal does not use up the right one.
  EXPECT_EQ(sys.events_read(6, ref + 1, 0, area.data(), 4096), qwi::qerr::domain);
  EXPECT_EQ(sys.events_read(6, ref, 0, area.data(), 4096), 0);
  EXPECT_EQ(sys.events_read(6, ref, 0, area.data(), 4096), qwi::qerr::domain);
}

TEST_F(QwiQueueTest, TheCloseBoxDeletesAWindowWithoutOnClose) {
  make("F", "", {"Form"});
  auto* w = dynamic_cast<QwiWindow*>(sys.child(internal("F").c_str()));
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->OnZoomHandler());
  // The window is gone after this call, so w must not be used again; the check looks the name up
  // instead.
  w->OnCloseHandler();
  EXPECT_EQ(sys.child(internal("F").c_str()), nullptr);
  make("G", "", {"Form", "onClose", "c"});
  auto* g = dynamic_cast<QwiWindow*>(sys.child(internal("G").c_str()));
  g->OnCloseHandler();
  EXPECT_NE(sys.child(internal("G").c_str()), nullptr);
  // The one record is G's, so closing F queued nothing.
  EXPECT_EQ(sys.queued(), 1);
}

TEST_F(QwiQueueTest, DeletingAModalWindowLeavesNoWayBackToIt) {
  make("A", "", {"Form"});
  make("B", "", {"Form"});
  auto* a = dynamic_cast<QwiWindow*>(sys.child(internal("A").c_str()));
  auto* b = dynamic_cast<QwiWindow*>(sys.child(internal("B").c_str()));
  a->GoModal();
  b->GoModal();
  EXPECT_FALSE(a->enabled());
  // A lies under B in the modal chain. It must leave the chain here, or B's StopModal would go
  // back to a deleted window.
  a->DeleteYourself();
  EXPECT_EQ(sys.modal_window, b);
  b->StopModal();
  EXPECT_EQ(sys.modal_window, nullptr);
}

}  // namespace
}  // namespace kova
