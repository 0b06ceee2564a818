// The task's smaller services: the capture of command output, the
// workspace-size line, the host channel's argument checks and its processor
// reference, processor 800 between two interpreters, and the variable
// details texts and chart test of the development windows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/primitives.h"
#include "core/supervisor.h"
#include "core/task_io.h"
#include "core/task_services.h"
#include "session/host_channel.h"
#include "host/charset.h"
#include "marshal/variable_details.h"
#include "processors/processors.h"
#include "array_images.h"
#include "evaluator_support.h"
#include "ws_fixture.h"

namespace kova {
namespace {

using test::test_ws;

// Sends 25000 characters through a capture that starts at 10000, so the buffer must grow on the
// way. An error report written in the middle must bypass the capture, and capturing must resume
// afterwards with nothing lost or reordered.
TEST(Capture, KeepsEveryCharacterInOrderWhileErrorReportsReachTheSession) {
  test_ws t;
  test::test_task task;
  test::bind_test_task(task, t.ctx);
  // With no capture running the length is -1, which keeps this state apart from a capture that is
  // still empty (length 0, checked near the end). The copy then answers 28 instead of 0.
  EXPECT_EQ(get_syscmd_output_len(t.w), -1);
  uint8_t none;
  EXPECT_EQ(copy_syscmd_output(&none, t.w), 28);

  record_syscmd_output(t.w);
  EXPECT_EQ(task.syscmd_capture()->capacity(), 10000);
  std::vector<uint8_t> sent;
  for (int i = 0; i < 25000; ++i) {
    // The codes cycle through 33 to 122, so a lost, doubled or swapped stretch shows up when the
    // whole vector is compared.
    const auto c = static_cast<uint8_t>(33 + i % 90);
    sent.push_back(c);
    sup_snd1c(c, t.w);
    // By now 12001 characters have been sent, more than the initial capacity, so the report
    // arrives when the buffer has already had to grow.
    if (i == 12000) {
      // An error report written meanwhile goes to the session.
      t.w->state |= st::writing_error;
      const uint8_t report[] = {40, 41, 42};
      sup_lnout(3, report, t.w);
      sup_snd1c(43, t.w);
      // The flag must be cleared before the loop goes on, or the remaining 12999 characters would
      // go to the session too. The cast brings the int made by ~ back to the 16 bits of the state.
      t.w->state &= static_cast<uint16_t>(~st::writing_error);
    }
  }
  // Compares the complete session output: the four report characters arrived, and no captured
  // character leaked out beside them.
  EXPECT_EQ(test::g_output, std::string({40, 41, 42, 43}));
  ASSERT_EQ(get_syscmd_output_len(t.w), 25000);
  EXPECT_EQ(task.syscmd_capture()->capacity(), 40000);  // grown twice
  std::vector<uint8_t> got(25000);
  EXPECT_EQ(copy_syscmd_output(got.data(), t.w), 0);
  EXPECT_EQ(got, sent);

  // A new capture starts empty; killing it sends output to the session again.
  record_syscmd_output(t.w);
  EXPECT_EQ(get_syscmd_output_len(t.w), 0);
  kill_syscmd_output(t.w);
  sup_snd1c(50, t.w);
  // Looks at the last character only, since the four characters of the earlier report are still in
  // the session output.
  EXPECT_EQ(test::g_output.back(), 50);
  // Locals are destroyed in reverse order, so task goes before t. Detaching it here keeps the
  // context of t from pointing at a destroyed task.
  context_of(t.w).task = nullptr;
}

// The sizes sit on both sides of each change of format. Kilobytes are cut, not rounded: 1048575 /
// 1024 is 1023.99 and prints 1023. From 1048576 on there is one decimal, which is rounded, so
// 104857599 gives 100.0MB; from 104857600 on the decimal is dropped.
TEST(WorkspaceSize, LineByRange) {
  const struct {
    uint32_t size;
    const char* text;
  } cases[] = {
      {204800, "WS Size = 200KB"},     {1048575, "WS Size = 1023KB"},   {1048576, "WS Size = 1.0MB"},
      {104857599, "WS Size = 100.0MB"}, {104857600, "WS Size = 100MB"}, {157286400, "WS Size = 150MB"},
  };
  for (const auto& c : cases) EXPECT_EQ(ws_size_text(c.size), c.text) << c.size;
}

// Kept at namespace level because the message box hook is a plain function, which has no other
// place to leave its records. Clear it before use.
std::vector<std::string> boxes;
int record_box(const std::string& text, const std::string& title, int kind) {
  boxes.push_back(title + "|" + text + "|" + std::to_string(kind));
  return 1;
}

TEST(Messages, BoxesAndTheEndsOfOutOfMemory) {
  set_message_box(record_box);
  boxes.clear();
  // Mode 2 shows the box and returns to the caller. Mode 4, below, shows its box as well but then
  // throws, which is why both texts appear in the recorded list.
  EXPECT_EQ(out_of_memory("Can't open edit window", 2), 1);
  try {
    out_of_memory("Could not get memory for native file structures", 4);
    ADD_FAILURE() << "mode 4 returned";
  } catch (const out_of_memory_error& e) {
    // The exception carries the caller's text alone; the "Out of memory - " prefix is added only
    // for the box.
    EXPECT_EQ(e.what, "Could not get memory for native file structures");
  }
  galert("Cannot load X - not a valid workspace file");
  warning("Careful");
  // Unhooks the recorder so that tests run later do not add to the list.
  set_message_box(nullptr);
  EXPECT_EQ(boxes, (std::vector<std::string>{
                       "KOVA Error|Out of memory - Can't open edit window|65",
                       "KOVA Error|Out of memory - Could not get memory for native file structures|65",
                       "KOVA Error|Cannot load X - not a valid workspace file|65",
                       "KOVA Warning|Careful|129",
                   }));
}

using namespace test::images;

// Display-encoding text of a description written with ¯ and × in it.
std::string shown(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Both characters take two bytes in UTF-8, so the extra step of i passes over the second byte.
    // At the last byte of the string compare sees a single character and simply does not match.
    if (s.compare(i, 2, "\xC2\xAF") == 0) {
      out += static_cast<char>(fontout(64));
      ++i;
    } else if (s.compare(i, 2, "\xC3\x97") == 0) {
      out += static_cast<char>(fontout(61));
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

TEST(VariableDetails, BriefAndFullTexts) {
  std::vector<int32_t> to300(300);
  for (int i = 0; i < 300; ++i) to300[static_cast<size_t>(i)] = i;
  // Rows of the 10 by 30 matrix: 16 columns of width 3 (16 × 3 ≤ 50).
  std::string matrix_rows;
  // The brief text stops after 5 of the 10 rows, and a line of dots stands for the rest. Cells are
  // padded to a common width of 3, so row 0 starts with "  0   1 ".
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 16; ++c) {
      char cell[8];
      std::snprintf(cell, sizeof cell, "%3d ", 30 * r + c);
      matrix_rows += cell;
    }
    matrix_rows += " ...\r\n";
  }
  // The sizes follow from the array image: 12 bytes, 4 per dimension, then the data rounded up to
  // 4. Six booleans in a 2×3 matrix take 12 + 8 + 1 = 21, so 24. A nested array adds one word per
  // item plus the items: 12 + 4 + 8 + 24 + 24 = 72. The overlay has length 0 but still counts its
  // eight words, 12 + 4 + 32 = 48.
  const struct {
    const char* what;
    bytes value;
    bool full;
    std::string title, elements, size;
  } cases[] = {
      {"integers", ints({3}, {1, -2, 3}), false, "Integer vector, length 3", "1 ¯2 3  \r\n",
       "3 elements, total size 28 bytes"},
      {"integer scalar", ints({}, {7}), false, "Integer scalar ", "7  \r\n", "1 element, total size 16 bytes"},
      {"empty", ints({0}, {}), false, "Integer vector, length 0", "", "Empty, total size 16 bytes"},
      {"10 by 30", ints({10, 30}, to300), false, "Integer matrix, dimensions 10×30", matrix_rows + "...\r\n",
       "300 elements, total size 1220 bytes"},
      {"floats aligned", floats({2, 1}, {1.5, 2.25}), false, "Float matrix, dimensions 2×1",
       "     1.5  \r\n    2.25  \r\n", "2 elements, total size 36 bytes"},
      {"60 characters", chars({60}, std::string(60, 'a')), false, "Character vector, length 60",
       std::string(50, 'a') + " ...\r\n", "60 elements, total size 76 bytes"},
      {"60 characters in full", chars({60}, std::string(60, 'a')), true, "Character vector, length 60",
       std::string(60, 'a') + " \r\n", "60 elements, total size 76 bytes"},
      {"booleans", booleans({2, 3}, {1, 0, 1, 0, 1, 1}), false, "Binary matrix, dimensions 2×3", "1 0 1  \r\n0 1 1  \r\n",
       "6 elements, total size 24 bytes"},
      {"mixed", nested({3}, {ints({}, {1}), chars({}, "A"), booleans({}, {1})}), false, "Mixed vector, length 3",
       "1 A 1  \r\n", "3 elements, total size 76 bytes"},
      {"nested", nested({2}, {ints({2}, {1, 2}), chars({2, 2}, "abcd")}), false, "Nested vector, length 2",
       "<IntVector> <ChrMatrix>  \r\n", "2 elements, total size 72 bytes"},
      {"objects without a workspace", array(ty::object_ref, {2}, words({0, 5})), false, "Object  vector, length 2",
       "[Null Object] [Object]  \r\n", "2 elements, total size 24 bytes"},
      {"rank 3", ints({2, 2, 2}, {1, 2, 3, 4, 5, 6, 7, 8}), false, "Integer array, dimensions 2×2×2",
       "1 2  \r\n3 4  \r\n...\r\n", "8 elements, total size 56 bytes"},
      {"overlay", ints({0}, std::vector<int32_t>(8, 9)), false, "Overlay", "", "Total size 48 bytes"},
  };
  for (const auto& c : cases) {
    variable_details d;
    ASSERT_TRUE(variable_details_text(c.value.data(), d, c.full, nullptr)) << c.what;
    // Titles and elements can hold ¯ or × and are compared in the display encoding; the size line
    // is plain ASCII and needs no conversion.
    EXPECT_EQ(d.title, shown(c.title)) << c.what;
    EXPECT_EQ(d.elements, shown(c.elements)) << c.what;
    EXPECT_EQ(d.size, c.size) << c.what;
  }
}

TEST(VariableDetails, LongRowsAreSizedFromTheData) {
  // Floats whose "%f" is over 300 characters wide, 100 to a row: rows far
  // beyond 2010 bytes.
  const bytes big = floats({2, 100}, std::vector<double>(200, -1e300));
  variable_details d;
  ASSERT_TRUE(variable_details_text(big.data(), d, true, nullptr));
  const size_t row = d.elements.find("\r\n");
  ASSERT_NE(row, std::string::npos);
  // In "%f" form -1e300 takes 309 characters: a sign, 301 digits, the point and six decimals. A
  // hundred such columns pass 30000, and the full text does not cut the row.
  EXPECT_GT(row, 30000u);
  // Two rows of equal length, each followed by its two line-end bytes, and nothing after them.
  EXPECT_EQ(d.elements.size(), 2 * (row + 2));
  EXPECT_EQ(d.elements[0], ' ');

  // A rank above 63 and a type without a description give nothing.
  const bytes deep = ints(std::vector<uint32_t>(64, 1), {1});
  EXPECT_FALSE(variable_details_text(deep.data(), d, false, nullptr));
  bytes odd = ints({1}, {1});
  // Byte 8 of an array image is its type, so this turns a valid integer vector into one of a type
  // that has no description.
  odd[8] = 2;
  EXPECT_FALSE(variable_details_text(odd.data(), d, false, nullptr));

  // This form returns three separate buffers that belong to the caller, who must release each with
  // delete[].
  char *title = nullptr, *elements = nullptr, *size = nullptr;
  const bytes v = ints({2}, {4, 5});
  ASSERT_TRUE(GetVariableDetailsText(v.data(), &title, &elements, &size, false, nullptr));
  EXPECT_STREQ(title, "Integer vector, length 2");
  EXPECT_STREQ(elements, "4 5  \r\n");
  EXPECT_STREQ(size, "2 elements, total size 24 bytes");
  delete[] title;
  delete[] elements;
  delete[] size;
  // The pointers still hold the addresses just deleted, so the null title shows that a refused
  // call resets it instead of leaving a stale pointer to be freed again.
  EXPECT_FALSE(GetVariableDetailsText(deep.data(), &title, &elements, &size, false, nullptr));
  EXPECT_EQ(title, nullptr);
}

TEST(ChartEligibility, SimpleAndLabelledLayouts) {
  // The limits depend on the layout: a vector needs two numbers, but a one-row or one-column
  // matrix needs three. In labelled layouts, labels and numbers fill separate rows or columns, and
  // a number may be a scalar or a one-element vector.
  const struct {
    const char* what;
    bytes value;
    bool chartable;
  } cases[] = {
      {"two numbers", ints({2}, {1, 2}), true},
      {"one number", ints({1}, {1}), false},
      {"1 by 3", floats({1, 3}, {1, 2, 3}), true},
      {"1 by 2", ints({1, 2}, {1, 2}), false},
      {"3 by 1", ints({3, 1}, {1, 2, 3}), true},
      {"2 by 1", ints({2, 1}, {1, 2}), false},
      {"2 by 2 booleans", booleans({2, 2}, {1, 0, 0, 1}), true},
      {"rank 3", ints({2, 2, 2}, {1, 2, 3, 4, 5, 6, 7, 8}), false},
      {"characters", chars({3}, "abc"), false},
      {"labels over numbers", nested({2, 2}, {chars({2}, "ab"), chars({2}, "cd"), ints({}, {3}), ints({1}, {5})}),
       true},
      {"numbers over labels", nested({2, 2}, {ints({}, {3}), ints({}, {5}), chars({2}, "ab"), chars({2}, "cd")}),
       true},
      {"a text among the numbers",
       nested({2, 2}, {chars({2}, "ab"), chars({2}, "cd"), chars({}, "x"), ints({}, {5})}), false},
      {"labels beside numbers",
       nested({2, 2}, {chars({2}, "ab"), ints({}, {3}), chars({2}, "cd"), ints({}, {5})}), true},
      {"three label columns", nested({3, 3}, std::vector<bytes>(9, ints({}, {1}))), false},
      {"a label of 100 characters",
       nested({2, 2}, {chars({100}, std::string(100, 'a')), ints({}, {3}), chars({2}, "cd"), ints({}, {5})}), false},
      {"a number of two elements",
       nested({3, 2}, {chars({1}, "a"), ints({2}, {3, 4}), chars({1}, "b"), ints({}, {5}), chars({1}, "c"),
                       ints({}, {6})}),
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(can_chart_array(c.value.data()), c.chartable) << c.what;
  EXPECT_FALSE(can_chart_array(nullptr));
}

// --- The host channel ---------------------------------------------------------------------

TEST(HostChannel, IntegerArguments) {
  test_ws t;
  task_host_channel channel;
  const int32_t* v = nullptr;
  const bytes row = ints({1, 1, 4}, {1, 2, 3, 4});
  // A count of -1 accepts whatever number of elements there is and returns it. The 1 by 1 by 4
  // array passes as four integers because its other axes have length 1; the 2 by 2 matrix below
  // does not.
  EXPECT_EQ(channel.check_intvec(-1, row.data(), &v, t.w), 4u);
  EXPECT_EQ(v[3], 4);
  const bytes bit = booleans({}, {1});
  EXPECT_EQ(channel.check_intvec(1, bit.data(), &v, t.w), 1u);
  EXPECT_EQ(v[0], 1);
  const bytes bits = booleans({3}, {0, 1, 1});
  EXPECT_EQ(channel.check_intvec(3, bits.data(), &v, t.w), 3u);
  // Booleans are stored as packed bits but come out as 32-bit integers. The sum is 2 only if both
  // of the last two elements arrived as 1.
  EXPECT_EQ(v[1] + v[2], 2);

  // A wrong shape or type is a domain error even when any count is allowed; an acceptable value
  // with the wrong number of elements is a length error.
  const struct {
    const char* what;
    bytes value;
    int32_t count;
    int32_t error;
  } refused[] = {
      {"a 2 by 2 matrix", ints({2, 2}, {1, 2, 3, 4}), -1, err::domain},
      {"121 booleans", booleans({121}, std::vector<int>(121, 1)), -1, err::domain},
      {"characters", chars({1}, "a"), 1, err::domain},
      {"a scalar for two", ints({}, {1}), 2, err::length},
      {"two for one", ints({2}, {5, 6}), 1, err::length},
  };
  for (const auto& r : refused) {
    try {
      channel.check_intvec(r.count, r.value.data(), &v, t.w);
      ADD_FAILURE() << r.what;
    } catch (const apl_error& e) {
      EXPECT_EQ(e.code, r.error) << r.what;
    }
  }
}

TEST(HostChannel, ProcessorReferenceGoesWithTheWorkspace) {
  test_ws t;
  task_host_channel channel;
  // A value held by a variable names the variable ...
  const uint32_t b = getspc(16, t.w);
  uint8_t* p = t.w->at(b);
  p[8] = ty::integer;
  wr16(p + 10, 0);
  wr32(p + 12, 7);
  // This ownership link ties the value to symbol entry 0, the entry the channel is expected to
  // report.
  t.own_by_symbol(b, 0);
  t.cap();
  int32_t code = 3;
  channel.wr1000(20, code, 1, 0, p, 16, t.w);  // device 1 is not open: refused, the variable noted first
  EXPECT_EQ(channel.ap_reference(), test_ws::entry(0));
  // ... until the workspace is cleared or replaced.
  channel.workspace_replaced();
  EXPECT_EQ(channel.ap_reference(), 0u);
  // A value that no variable holds names none.
  const bytes outside = ints({}, {7});
  // The assignment sets code back to 3 and still passes the variable itself, so nothing the first
  // call left in it carries over.
  channel.wr1000(20, code = 3, 1, 0, outside.data(), 16, t.w);
  EXPECT_EQ(channel.ap_reference(), 0u);
}

// --- Processor 800 ------------------------------------------------------------------------

TEST(CommonProcessor, SharedByTwoInterpretersUntilBothRetract) {
  test_ws a, b;
  // The table of shared variables is common to all interpreters, so the test compares against the
  // count found at the start and not against fixed numbers.
  const uint32_t before = common_svar_count();
  uint32_t ha = 0, hb = 0;
  EXPECT_EQ(svar_offer(aps::common_processor, &ha, "SHAREDV", a.w), 2);
  EXPECT_EQ(svar_offer(aps::common_processor, &hb, "SHAREDV", b.w), 2);
  // Equal handles show that the second offer joined the existing variable; the count therefore
  // rises by one, not two.
  EXPECT_EQ(ha, hb);
  EXPECT_EQ(common_svar_count(), before + 1);

  const bytes v = ints({2}, {11, 22});
  EXPECT_EQ(svar_specified(aps::common_processor, ha, v.data(), static_cast<uint32_t>(v.size()), a.w), 0);
  uint8_t got[64];
  uint32_t length = 0;
  EXPECT_EQ(svar_referenced(aps::common_processor, hb, got, sizeof got, &length, b.w), 0);
  ASSERT_EQ(length, v.size());
  // In a vector's image the data start at byte 16, after 12 header bytes and one 4-byte dimension,
  // so this is the first element.
  EXPECT_EQ(rd32(got + 16), 11u);

  EXPECT_EQ(svar_retract(aps::common_processor, ha, a.w), 2);
  EXPECT_EQ(common_svar_count(), before + 1);  // the other still shares it
  // The value written by the first interpreter outlives its retraction; the entry goes only when
  // the last partner retracts.
  EXPECT_EQ(svar_referenced(aps::common_processor, hb, got, sizeof got, &length, b.w), 0);
  EXPECT_EQ(svar_retract(aps::common_processor, hb, b.w), 2);
  EXPECT_EQ(common_svar_count(), before);
}

}  // namespace
}  // namespace kova
