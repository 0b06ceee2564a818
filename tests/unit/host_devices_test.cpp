// The serial device over a pseudo-terminal pair: reads that end at the
// terminator, at the count or at the timeout, APL text sent with overstrikes
// and composed again on input, the line settings and their refusals, and
// the device name.
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "array_images.h"
#include "session/host_devices.h"
#include "host/terminal_codes.h"
#include "ws_fixture.h"

namespace kova {
namespace {

using namespace test::images;
using test::test_ws;
using clock_type = std::chrono::steady_clock;

class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[128] = {};
    ASSERT_EQ(::openpty(&mMaster, &mSlave, name, nullptr, nullptr), 0);
    mName = name;
    ASSERT_EQ(Write(6, chars({uint32_t(mName.size())}, mName)), 0);
  }
  void TearDown() override {
    w1000_arbio(8, mBuffer, sizeof mBuffer, ints({0}, {}).data(), t.w);
    ::close(mSlave);
    ::close(mMaster);
  }
  int Write(int32_t code, const bytes& value) { return w1000_arbio(code, mBuffer, sizeof mBuffer, value.data(), t.w); }
  int Parameters(int32_t terminator, int32_t maximum, int32_t timeout) {
    return Write(6, ints({6}, {terminator, maximum, timeout, 0, 0, 0}));
  }
  // A read request; the result's characters.
  int Read(int32_t code, std::vector<uint8_t>& text) {
    std::vector<uint8_t> result(4096);
    const int r = r1000_arbio(code, mBuffer, sizeof mBuffer, result.data(), uint32_t(result.size()), t.w);
    if (r == 0) text.assign(result.begin() + 16, result.begin() + 16 + rd32(result.data() + 12));
    return r;
  }
  std::vector<int32_t> Settings() {
    std::vector<uint8_t> result(64);
    EXPECT_EQ(r1000_arbio(3, mBuffer, sizeof mBuffer, result.data(), uint32_t(result.size()), t.w), 0);
    std::vector<int32_t> v(7);
    for (int i = 0; i < 7; ++i) v[i] = int32_t(rd32(result.data() + 16 + 4 * i));
    return v;
  }
  void Send(const std::string& bytes) { ASSERT_EQ(::write(mMaster, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  // What the device wrote, as the other end receives it.
  std::string Received(size_t n) {
    std::string got;
    const auto give_up = clock_type::now() + std::chrono::seconds(2);
    while (got.size() < n && clock_type::now() < give_up) {
      char c[64];
      const ssize_t r = ::read(mMaster, c, std::min(sizeof c, n - got.size()));
      if (r > 0) got.append(c, size_t(r));
    }
    return got;
  }

  test_ws t;
  int mMaster = -1, mSlave = -1;
  std::string mName;
  uint8_t mBuffer[1792] = {};
};

TEST_F(SerialPortTest, AReadEndsAtTheTerminatorAtTheCountOrAtTheTimeout) {
  ASSERT_EQ(Parameters(13, 10, 500), 0);
  std::vector<uint8_t> text;
  // Input arrives while the read waits: it returns at the carriage return.
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Send("AB\rCD");
  });
  auto start = clock_type::now();
  ASSERT_EQ(Read(6, text), 0);
  sender.join();
  EXPECT_EQ(std::string(text.begin(), text.end()), "AB\r");
  EXPECT_LT(clock_type::now() - start, std::chrono::milliseconds(450));

  // Nothing more than "CD" comes: the read gives up after half a second.
  ASSERT_EQ(Read(6, text), 0);
  EXPECT_EQ(std::string(text.begin(), text.end()), "CD");
  start = clock_type::now();
  ASSERT_EQ(Read(6, text), 0);
  const auto waited = clock_type::now() - start;
  EXPECT_TRUE(text.empty());
  EXPECT_GE(waited, std::chrono::milliseconds(480));
  EXPECT_LT(waited, std::chrono::milliseconds(1500));

  // Without a terminator input is read in blocks, up to the count.
  ASSERT_EQ(Parameters(256, 5, 2000), 0);
  std::thread slow([&] {
    Send("12");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Send("3456");
  });
  ASSERT_EQ(Read(6, text), 0);
  slow.join();
  EXPECT_EQ(std::string(text.begin(), text.end()), "12345");

  // The start values take at most one byte and never wait.
  ASSERT_EQ(Parameters(0, 0, 0), 0);
  ASSERT_EQ(Read(6, text), 0);
  EXPECT_EQ(std::string(text.begin(), text.end()), "6");
  ASSERT_EQ(Read(6, text), 0);
  EXPECT_TRUE(text.empty());
}

TEST_F(SerialPortTest, AplTextGoesOutWithOverstrikesAndIsComposedOnInput) {
  // A composite that the terminal types as two characters joined by a backspace.
  const overstrike* pick = nullptr;
  for (int i = 0; i < decomposable_overstrikes; ++i) {
    const overstrike& o = overstrikes[i];
    if (ttrout(o.first) != no_terminal_code && ttrout(o.second) != no_terminal_code) {
      pick = &o;
      break;
    }
  }
  ASSERT_NE(pick, nullptr);
  bytes text = array(ty::character, {1}, {pick->composed});
  ASSERT_EQ(Write(7, text), 0);
  const std::string sent = Received(3);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(uint8_t(sent[0]), ttrout(pick->first));
  EXPECT_EQ(sent[1], '\b');
  EXPECT_EQ(uint8_t(sent[2]), ttrout(pick->second));

  // The same three bytes typed back give the single composite (the read
  // ends at its timeout: three bytes make one character).
  ASSERT_EQ(Parameters(256, 3, 300), 0);
  Send(sent);
  std::vector<uint8_t> got;
  ASSERT_EQ(Read(7, got), 0);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], pick->composed);

  // A letter, a backspace and a letter it does not compose with: the second alone.
  Send("A\bB");
  ASSERT_EQ(Read(7, got), 0);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], ttrin('B'));
}

TEST_F(SerialPortTest, LineSettingsAndTheirRefusals) {
  // A pseudo-terminal keeps the speed, the stop bits and the flow control
  // (its driver always has eight data bits and no parity).
  ASSERT_EQ(Write(3, ints({7}, {9600, 0, 0, 0, 2, 4, 8})), 0);
  EXPECT_EQ(Settings(), (std::vector<int32_t>{9600, 0, 0, 0, 2, 4, 8}));
  const struct {
    const char* what;
    bytes value;
    int answer;
  } refused[] = {
      {"parity 3", ints({7}, {9600, 0, 0, 3, 1, 0, 8}), 12},
      {"stop bits 3", ints({7}, {9600, 0, 0, 0, 3, 0, 8}), 12},
      {"flow 5", ints({7}, {9600, 0, 0, 0, 1, 5, 8}), 12},
      {"data bits 4", ints({7}, {9600, 0, 0, 0, 1, 0, 4}), 12},
      {"six settings", ints({6}, {9600, 0, 0, 0, 1, 0}), 20},
      {"characters", chars({7}, "abcdefg"), 12},
  };
  for (const auto& r : refused) EXPECT_EQ(Write(3, r.value), r.answer) << r.what;
  // Nothing was applied.
  EXPECT_EQ(Settings(), (std::vector<int32_t>{9600, 0, 0, 0, 2, 4, 8}));

  EXPECT_EQ(Write(4, chars({1}, "x")), 24);
  EXPECT_EQ(Write(5, chars({2, 2}, "abcd")), 16);
  EXPECT_EQ(Write(6, ints({5}, {1, 2, 3, 4, 5})), 20);
  EXPECT_EQ(Write(6, chars({100}, std::string(100, 'a'))), 12);
}

TEST_F(SerialPortTest, TheSameNameKeepsTheDeviceOpenAnotherClosesIt) {
  ASSERT_EQ(Write(5, chars({2}, "hi")), 0);
  EXPECT_EQ(Received(2).size(), 2u);
  ASSERT_EQ(Write(3, ints({7}, {19200, 0, 0, 0, 1, 0, 8})), 0);
  // Renaming to the same device leaves it open with its settings.
  ASSERT_EQ(Write(6, chars({uint32_t(mName.size())}, mName)), 0);
  EXPECT_EQ(Settings()[0], 19200);
  // Another name closes it: the old device got its own settings back.
  ASSERT_EQ(Write(6, chars({9}, "/dev/null")), 0);
  termios now{};
  ASSERT_EQ(::tcgetattr(mSlave, &now), 0);
  EXPECT_NE(::cfgetospeed(&now), B19200);
  // A device that is no terminal cannot be used.
  std::vector<uint8_t> text;
  EXPECT_EQ(Read(6, text), 68);
}

// Host memory: every block is a number issued here, and reads and writes stay inside it.
class HostMemoryTest : public ::testing::Test {
 protected:
  int32_t Issue(int32_t code, int32_t a, int32_t b = 0) {
    uint8_t result[16];
    EXPECT_EQ(r1000_memory(memory, code, a, b, result, sizeof result), 0);
    int32_t v = 0;
    std::memcpy(&v, result + 12, 4);
    return v;
  }
  int Read(int32_t code, int32_t a, int32_t b, std::string* out = nullptr) {
    std::vector<uint8_t> result(16 + 128);
    const int rc = r1000_memory(memory, code, a, b, result.data(), uint32_t(result.size()));
    if (rc == 0 && out) *out = std::string(reinterpret_cast<const char*>(result.data() + 16), size_t(b));
    return rc;
  }
  host_memory_blocks memory;
};

TEST_F(HostMemoryTest, AHandleTakesItsBytesAndRefusesWhatLiesOutside) {
  const int32_t h = Issue(1, 100);
  ASSERT_NE(h, 0);
  const bytes abc = chars({3}, "abc");
  const std::string written(reinterpret_cast<const char*>(abc.data() + 16), 3);  // as the workspace holds it
  ASSERT_EQ(w1000_memory(memory, 10, h, 0, abc.data()), 0);
  std::string text;
  ASSERT_EQ(Read(10, h, 3, &text), 0);
  EXPECT_EQ(text, written);
  struct refusal {
    const char* what;
    int32_t code, a, b;
  };
  const int32_t p = Issue(6, 8);
  for (const refusal& r : {refusal{"beyond the handle", 10, h, 101}, refusal{"a number never issued", 10, 999, 1},
                           refusal{"a pointer block read as a handle", 10, p, 1},
                           refusal{"a handle read as a pointer block", 9, h, 1}})
    EXPECT_EQ(Read(r.code, r.a, r.b), 12) << r.what;
  EXPECT_EQ(w1000_memory(memory, 10, h, 98, chars({3}, "abc").data()), 12) << "a write past the end";
  // Resized, the handle keeps its bytes; released, its number is refused.
  Issue(5, h, 2);
  ASSERT_EQ(Read(10, h, 2, &text), 0);
  EXPECT_EQ(text, written.substr(0, 2));
  EXPECT_EQ(Read(10, h, 3), 12);
  Issue(2, h);
  EXPECT_EQ(Read(10, h, 1), 12);
  uint8_t result[16];
  EXPECT_EQ(r1000_memory(memory, 2, h, 0, result, sizeof result), 12) << "released twice";
}

}  // namespace
}  // namespace kova
