// The supervisor's host, shared-variable, clock and packing entries, and the
// system-variable pieces with no APL face: the integer fetch, and what a
// function that localises ⎕HT or ⎕CT saves and gets back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/supervisor.h"
#include "core/system_variable_store.h"
#include "eval/system_variables.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "ws_fixture.h"

namespace kova {
namespace {

using test::test_ws;

// The internal characters of a UTF-8 text.
std::vector<uint8_t> internal(const std::string& utf8) { return utf8_to_internal(utf8).text; }

// Converts the UTF-8 command to internal characters and hands it to sup_qhost. size works both
// ways: the caller sets it to the buffer's capacity, and the call leaves the length of the answer
// there, so it must be set again before each use.
int qhost(const std::string& command, uint8_t* buffer, int32_t* size, uint32_t timeout, ws* w) {
  const std::vector<uint8_t> c = internal(command);
  return sup_qhost(c.data(), static_cast<uint32_t>(c.size()), buffer, size, timeout, w);
}

TEST(HostCommand, EmptyCommandAnswersTheHostAndShortBuffersAreRefused) {
  test_ws t;
  uint8_t buffer[64];
  int32_t size = sizeof buffer;
  ASSERT_EQ(sup_qhost(nullptr, 0, buffer, &size, 0, t.w), 0);
  const uint8_t host[] = {ch::L, ch::I, ch::N, ch::U, ch::X};
  ASSERT_EQ(size, 5);
  EXPECT_EQ(std::memcmp(buffer, host, 5), 0);
  // The five characters do not fit a buffer of exactly five: the answer is refused with 4.
  size = 5;
  EXPECT_EQ(sup_qhost(nullptr, 0, buffer, &size, 0, t.w), 4);
}

TEST(HostCommand, ACommandThatLeavesUnderEightBytesIsNotRun) {
  test_ws t;
  uint8_t buffer[64];
  const std::string command = "touch /tmp/kova_must_not_exist_qhost";
  // The command is 36 bytes, so size is 44. Taking the command away leaves exactly 8, and that is
  // still refused with 20.
  int32_t size = 8 + static_cast<int32_t>(command.size());  // the command fills what is left
  EXPECT_EQ(qhost(command, buffer, &size, 0, t.w), 20);
}

TEST(HostCommand, OutputComesBackInTheBufferInInternalCharacters) {
  test_ws t;
  uint8_t buffer[256];
  int32_t size = sizeof buffer;
  // The shell's printf gets the two characters \n and writes a newline, which comes back as a
  // carriage return. ⍴ is three bytes in UTF-8 but one internal character, so size ends as 5.
  ASSERT_EQ(qhost("printf 'a b\\n⍴'", buffer, &size, 5, t.w), 0);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + size), internal("a b\r⍴"));
}

TEST(HostCommand, FailuresBecomeTheirErrors) {
  test_ws t;
  // The call is told of 64 bytes only. The 16 behind them keep the 0x5A pattern unless the output
  // runs past the end.
  uint8_t memory[64 + 16];
  std::memset(memory, 0x5A, sizeof memory);
  int32_t size = 64;
  EXPECT_EQ(qhost("head -c 1000 /dev/zero", memory, &size, 5, t.w), 4);
  for (size_t i = 64; i < sizeof memory; ++i) EXPECT_EQ(memory[i], 0x5A) << i;
  EXPECT_EQ(size, 0);
  // With 2000 bytes there is ample room for the 605-byte command, so the 20 below comes from the
  // command limit and not from a short buffer.
  std::vector<uint8_t> big(2000);
  size = static_cast<int32_t>(big.size());
  EXPECT_EQ(qhost("echo " + std::string(600, 'x'), big.data(), &size, 5, t.w), 20);  // over 511 bytes
  size = static_cast<int32_t>(big.size());
  EXPECT_EQ(qhost("sleep 10", big.data(), &size, 1, t.w), 68);  // timed out
}

// Stands in for the shared-variable layer. Its handle 7 and coupling 2 differ from the
// supervisor's own 0x80000000 and 1, so a test can tell who answered.
struct recording_service : shared_variable_service {
  std::vector<std::string> offers;
  int offer(uint32_t processor, const char* name, uint32_t* handle, int32_t* coupling, ws*) override {
    // name is read up to its terminating zero, although sup_svo is given a pointer and a length.
    offers.push_back(std::to_string(processor) + ":" + name);
    *handle = 7;
    *coupling = 2;
    return 0;
  }
  int retract(uint32_t, uint32_t, int32_t* coupling, ws*) override { return *coupling = 2, 0; }
  int referenced(uint32_t, uint32_t, uint8_t*, uint32_t, uint32_t*, ws*) override { return 0; }
  int specified(uint32_t, uint32_t, const uint8_t*, uint32_t, ws*) override { return 0; }
};

TEST(SharedVariables, OtherProcessorsGetTheSupervisorsAnswersServedOnesReachTheLayer) {
  test_ws t;
  recording_service s;
  // The layer is registered by pointer, so s has to stay alive for as long as it is registered.
  set_shared_variable_service(&s);
  uint32_t handle = 0;
  int32_t coupling = 0;
  EXPECT_EQ(sup_svo(1, 1, reinterpret_cast<const uint8_t*>("A"), &handle, &coupling, t.w), 0);
  EXPECT_EQ(handle, 0x80000000u);
  EXPECT_EQ(coupling, 1);
  const std::string long_name(40, 'N');
  EXPECT_EQ(sup_svo(3, 1, reinterpret_cast<const uint8_t*>("A"), &handle, &coupling, t.w), 0);
  EXPECT_EQ(handle, 7u);
  EXPECT_EQ(coupling, 2);
  EXPECT_EQ(sup_svo(100, static_cast<uint32_t>(long_name.size()), reinterpret_cast<const uint8_t*>(long_name.data()),
                    &handle, &coupling, t.w),
            0);
  // The offer to processor 1 was answered without the layer, so only those to 3 and 100 are
  // recorded.
  ASSERT_EQ(s.offers.size(), 2u);
  EXPECT_EQ(s.offers[0], "3:A");
  EXPECT_EQ(s.offers[1], "100:" + std::string(30, 'N'));  // offered under its first 30 characters
  EXPECT_EQ(sup_svr(5, 0x80000000u, &coupling, t.w), 0);
  EXPECT_EQ(coupling, 1);
  EXPECT_EQ(sup_svqs(3, 0, t.w), 2);
  EXPECT_EQ(sup_svqs(2, 0, t.w), 1);
  EXPECT_EQ(sup_svc(99, 0, 15, t.w), 0);
  EXPECT_EQ(sup_svref(1, 0, nullptr, 0, nullptr, t.w), 28);
  // Without a layer every request to a served processor is NONCE ERROR;
  // the others are answered as before.
  set_shared_variable_service(nullptr);
  EXPECT_EQ(sup_svo(3, 1, reinterpret_cast<const uint8_t*>("A"), &handle, &coupling, t.w), 24);
  EXPECT_EQ(sup_svr(101, 7, &coupling, t.w), 24);
  EXPECT_EQ(sup_svspc(3, 0, nullptr, 0, t.w), 24);
  EXPECT_EQ(sup_svspc(4, 0, nullptr, 0, t.w), 28);
  EXPECT_EQ(sup_sql(0, nullptr, nullptr, nullptr, 0, nullptr), 24);
}

TEST(Clock, DelayLastsAtLeastItsDurationAndTimeOfDayIsWellFormed) {
  test_ws t;
  // Only the lower bound is checked, since a busy machine can make the delay longer.
  EXPECT_GE(sup_dl(30, t.w), 30u);
  uint32_t tod = 0;
  const uint32_t date = fgtdt(&tod);
  // The time is packed in decimal as hours, minutes and seconds: 235907 gives 7, then 59, then 23.
  EXPECT_LT(tod % 100, 60u);
  EXPECT_LT(tod / 100 % 100, 60u);
  EXPECT_LT(tod / 10000, 24u);
  // The month stands above the four lowest decimal digits, which are not checked here.
  EXPECT_GE(date / 10000, 1u);
  EXPECT_LE(date / 10000, 12u);
}

TEST(Packing, PackThenUnpackRestoresTheValueStack) {
  test_ws t;
  ws* w = t.w;
  for (int i = 0; i < 5; ++i) t.own_by_stack(getspc(8, w));
  const uint32_t stack_bytes = w->ws_end - w->sp;
  std::vector<uint8_t> before(w->at(w->sp), w->at(w->sp) + stack_bytes);
  // The stack runs from sp up to ws_end. Packing copies it to the top of the heap and returns the
  // offset just past the copy.
  EXPECT_EQ(pkws(w), w->heap_top + stack_bytes);
  EXPECT_EQ(std::memcmp(w->at(w->heap_top), before.data(), stack_bytes), 0);
  // Without this damage the last comparison would pass even if unpkws copied nothing back.
  std::memset(w->at(w->sp), 0xEE, 12);  // what lay there is gone until unpacked
  unpkws(w);
  EXPECT_EQ(std::memcmp(w->at(w->sp), before.data(), stack_bytes), 0);
}

TEST(IntegerFetch, FloatsCloseToWholeNumbersAndNoOthers) {
  int32_t n = -1;
  EXPECT_TRUE(whole_from_double(1.0, n));
  EXPECT_EQ(n, 1);
  EXPECT_TRUE(whole_from_double(-2147483648.0, n));
  EXPECT_EQ(n, INT32_MIN);
  // The range is not symmetric: -2147483648 is accepted, but 2147483648 is one more than an
  // int32_t can hold.
  EXPECT_FALSE(whole_from_double(2147483648.0, n));
  EXPECT_FALSE(whole_from_double(2147483647.5, n));
  EXPECT_TRUE(whole_from_double(1e-20, n));  // below 2^-46: zero
  EXPECT_EQ(n, 0);
  EXPECT_FALSE(whole_from_double(0.5, n));
  // Doubles near 3 are about 4.4e-16 apart, so this sum really differs from 3 but lies well within
  // 2^-46, about 1.4e-14. The 1e-9 below is far outside it.
  EXPECT_TRUE(whole_from_double(3.0 + 1e-15, n));
  EXPECT_EQ(n, 3);
  EXPECT_FALSE(whole_from_double(3.0 + 1e-9, n));
}

TEST(CursorControl, CodesAnsweredWithoutAFrontEnd) {
  test_ws t;
  int32_t out[3] = {9, 9, 9};
  const int32_t args[2] = {5, 7};
  // Code 0 depends on the count: with two arguments it uses both and becomes 88, with one it uses
  // none and becomes 20.
  struct { int32_t code, count, result, code_after, used; } cases[] = {
      {-1, 0, 4, -1, 0}, {20, 0, 0, 88, 0}, {3, 0, 0, 88, 0}, {0, 2, 0, 88, 2}, {0, 1, 0, 20, 0}, {-5, 0, 0, 12, 0},
  };
  for (const auto& c : cases) {
    // code is both input and output. used starts at -1, so an expected 0 must have been written by
    // the call.
    int32_t code = c.code, used = -1;
    EXPECT_EQ(sup_qccadr(&code, args, c.count, out, &used, t.w), c.result) << c.code;
    EXPECT_EQ(code, c.code_after) << c.code;
    EXPECT_EQ(used, c.used) << c.code;
  }
  // The OR is zero only if all three nines were overwritten with zeros.
  EXPECT_EQ(out[0] | out[1] | out[2], 0);
}

TEST(Localisation, TabsComeBackWholeAndTheComparisonToleranceExactly) {
  test_ws t;
  ws* w = t.w;
  // A frame's base and two local records below it, in the free gap.
  const uint32_t frame = w->sp - 200;
  // Each record is 12 bytes, so the two lie side by side directly below the frame.
  const uint32_t records[2] = {frame - 12, frame - 24};
  const uint16_t symbols[2] = {sysv::qht, sysv::qct};
  uint8_t* tabs = sup_tabs(w);
  std::memset(tabs, 0, tab_table_bytes);
  for (uint32_t p : {3u, 150u, 160u}) xqhtts(p, tabs);
  const std::vector<uint8_t> outer(tabs, tabs + tab_table_bytes);
  const flt80 outer_ct = w->qct;
  for (int i = 0; i < 2; ++i) {
    uint8_t* r = w->at(records[i]);
    std::memset(r, 0, 12);
    // The record is filled by hand before localising: the symbol at offset 2, its kind at offset
    // 8, zeros elsewhere.
    wr16(r + 2, symbols[i]);
    r[8] = sym::system_variable;
    sysvar_localise(symbols[i], records[i], frame, w);
  }
  // Inside the function: other tabs (beyond 144 too), no tolerance.
  std::memset(tabs, 0, tab_table_bytes);
  xqhtts(145, tabs);
  w->qct = flt80{};
  // Records are restored in the reverse order of localising, each with the frame it was saved
  // under.
  for (int i = 1; i >= 0; --i) sysvar_restore(records[i], frame, w);
  EXPECT_EQ(std::memcmp(tabs, outer.data(), tab_table_bytes), 0);
  // Comparing bytes demands the same bit pattern, not just a value close to the old one.
  EXPECT_EQ(std::memcmp(&w->qct, &outer_ct, sizeof outer_ct), 0);
}

}  // namespace
}  // namespace kova
