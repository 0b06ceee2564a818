// The layers behind the host-facing system functions, with stand-ins for
// the ones still to come: what a shared-variable layer and a database layer
// are asked and how what they give back is checked before it is adopted;
// and the console front end's side of ⎕CC and ⎕PFKEY, on a terminal and off
// one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "../support/script_session.h"
#include "core/integrity.h"
#include "core/supervisor.h"
#include "core/values.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "task/console_task.h"

namespace kova {
namespace {

using testing_support::run_script;
using block = std::vector<uint8_t>;

// Array block images as a layer writes them (block header included).
block integer_vector(std::vector<int32_t> v, uint32_t claimed = UINT32_MAX) {
  block b(array_block_length(4, 4 * v.size()), 0);
  wr32(b.data() + 4, static_cast<uint32_t>(b.size()));
  b[arr::type] = ty::integer;
  wr16(b.data() + arr::rank4, 4);
  wr32(b.data() + arr::shape, claimed == UINT32_MAX ? static_cast<uint32_t>(v.size()) : claimed);
  for (size_t i = 0; i < v.size(); ++i) wri32(b.data() + 16 + 4 * i, v[i]);
  return b;
}
block object_references() {
  block b = integer_vector({1, 2});
  b[arr::type] = ty::object_ref;
  return b;
}
std::string text_of(const uint8_t* b) {
  const uint32_t n = rd16(b + arr::rank4) == 0 ? 1 : rd32(b + arr::shape);
  return internal_to_utf8(std::span<const uint8_t>(b + arr::shape + rd16(b + arr::rank4), n));
}

// A shared-variable layer that notes what it is asked and gives back the
// blocks queued for it.
struct recording_layer : shared_variable_service {
  std::vector<std::string> calls;
  std::deque<block> values;
  int offer(uint32_t processor, const char* name, uint32_t* handle, int32_t* coupling) override {
    calls.push_back("offer " + std::to_string(processor) + " " + internal_to_utf8(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(name), std::strlen(name))));
    *handle = 40 + static_cast<uint32_t>(calls.size());
    *coupling = 2;
    return 0;
  }
  int retract(uint32_t processor, uint32_t handle, int32_t* coupling) override {
    calls.push_back("retract " + std::to_string(processor) + " " + std::to_string(handle));
    *coupling = 2;
    return 0;
  }
  int referenced(uint32_t, uint32_t, uint8_t* holder, uint32_t room, uint32_t* length) override {
    if (values.empty() || values.front().size() > room) return 4;
    std::memcpy(holder, values.front().data(), values.front().size());
    *length = static_cast<uint32_t>(values.front().size());
    values.pop_front();
    return 0;
  }
  int specified(uint32_t, uint32_t handle, const uint8_t* value, uint32_t) override {
    calls.push_back("specified " + std::to_string(handle) + " type " + std::to_string(value[arr::type]));
    return 0;
  }
};

TEST(SharedVariableLayer, OffersReferencesAndRetractionsReachItAndItsValuesAreChecked) {
  recording_layer layer;
  layer.values = {integer_vector({1, 2, 3}), integer_vector({1, 2, 3}, 1000), object_references()};
  set_shared_variable_service(&layer);
  ws_context ctx(1u << 20);
  const std::string out = run_script(
      "3 ⎕SVO 'X SURR'\n⎕SVO 'X'\n1 0 1 0 ⎕SVC 'X'\n"
      "X\nX\nX\nX←5\n"
      "105 ⎕SVO 'LONGNAME'\n⎕EX 'LONGNAME'\n⎕SVR 'X'\n⎕NC 'X'\n",
      ctx);
  set_shared_variable_service(nullptr);
  EXPECT_EQ(out,
            "CLEAR WS\n2\n2\n1 1 1 1\n1 2 3\n"
            "DOMAIN ERROR\n      X\n      ^\n"  // more elements than its block holds
            "DOMAIN ERROR\n      X\n      ^\n"  // object references from outside
            "2\n1\n2\n0\n");
  const std::vector<std::string> expected = {"offer 3 SURR", "specified 41 type 7", "offer 105 LONGNAME",
                                             "retract 105 43", "retract 3 41"};
  EXPECT_EQ(layer.calls, expected);
  EXPECT_EQ(check_integrity(ctx.block()), integrity::sound);
}

// A database layer that notes its requests and writes the results queued.
struct recording_database : database_service {
  std::vector<std::string> calls;
  std::deque<block> results;
  int request(int32_t number, const uint8_t* text, const uint8_t* arguments, uint8_t* destination,
              uint32_t space) override {
    calls.push_back(std::to_string(number) + " " + text_of(text) + (arguments ? " with arguments" : ""));
    if (results.empty()) return 68;
    const block r = results.front();
    results.pop_front();
    if (r.size() <= space) std::memcpy(destination, r.data(), r.size());
    return 0;
  }
};

TEST(DatabaseLayer, RequestsReachItAndItsResultsAreCheckedBeforeTheyAreAdopted) {
  recording_database db;
  block too_long = integer_vector({7});
  wr32(too_long.data() + 4, 1u << 30);  // a length beyond the space it was given
  block derived = integer_vector({0, 0, 0, 0, 0, 0, 0, 0});
  derived[arr::type] = ty::derived_fn;
  db.results = {integer_vector({4, 5}), integer_vector({1}, 9), object_references(), derived, too_long};
  set_database_service(&db);
  ws_context ctx(1u << 20);
  const std::string out = run_script(
      "⎕SQL 'select'\n7 ⎕SQL 'select ?' 1 2\n⎕SQL 'a'\n⎕SQL 'd'\n⎕SQL 'b'\n⎕SQL 'c'\n", ctx);
  set_database_service(nullptr);
  EXPECT_EQ(out,
            "CLEAR WS\n4 5\n"
            "DOMAIN ERROR\n      7 ⎕SQL 'select ?' 1 2\n      ^\n"
            "DOMAIN ERROR\n      ⎕SQL 'a'\n      ^\n"
            "DOMAIN ERROR\n      ⎕SQL 'd'\n      ^\n"  // a derived function from outside
            "DOMAIN ERROR\n      ⎕SQL 'b'\n      ^\n"
            "FILE I/O ERROR\n      ⎕SQL 'c'\n      ^\n");
  const std::vector<std::string> expected = {"0 select", "7 select ? with arguments", "0 a", "0 d", "0 b", "0 c"};
  EXPECT_EQ(db.calls, expected);
  EXPECT_EQ(check_integrity(ctx.block()), integrity::sound);
}

// --- The console front end ---------------------------------------------------------

// A console task whose output is a terminal (a pseudo-terminal of 24 rows
// of 100 columns, passing bytes as they are) or a pipe.
struct console_fixture {
  explicit console_fixture(bool terminal) : ctx(1u << 20) {
    clear_ws(ctx.block());
    if (terminal) {
      reader = posix_openpt(O_RDWR | O_NOCTTY);
      EXPECT_GE(reader, 0);
      grantpt(reader);
      unlockpt(reader);
      writer = open(ptsname(reader), O_RDWR | O_NOCTTY);
      termios t{};
      tcgetattr(writer, &t);
      cfmakeraw(&t);
      tcsetattr(writer, TCSANOW, &t);
      winsize size{};
      size.ws_row = 24;
      size.ws_col = 100;
      ioctl(writer, TIOCSWINSZ, &size);
    } else {
      int fds[2];
      EXPECT_EQ(pipe(fds), 0);
      reader = fds[0];
      writer = fds[1];
    }
    console_options o;
    o.in_fd = -1;
    o.out_fd = writer;
    task = std::make_unique<console_task>(o, ctx.block());
  }
  ~console_fixture() {
    task.reset();
    close(writer);
    close(reader);
  }
  // What the task has written so far.
  std::string written() {
    task->flush_buffer();
    std::string s;
    char b[256];
    pollfd p{reader, POLLIN, 0};
    while (poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
      const ssize_t n = read(reader, b, sizeof b);
      if (n <= 0) break;
      s.append(b, static_cast<size_t>(n));
    }
    return s;
  }
  void write_text(const std::string& utf8) {
    const auto t = utf8_to_internal(utf8).text;
    task->msgout(t.data(), t.size());
  }
  std::vector<int32_t> position() {
    std::vector<int32_t> p(3);
    EXPECT_EQ(task->get_cursor_address(&p[0], &p[1], &p[2]), 0);
    return p;
  }

  ws_context ctx;
  int reader = -1, writer = -1;
  std::unique_ptr<console_task> task;
};

TEST(ConsoleCursor, CodesBecomeTerminalControlSequences) {
  console_fixture c(true);
  const struct { int32_t code; const char* sequence; } cases[] = {
      {1, "\x1b[H\x1b[2J"}, {2, "\x1b[H"}, {3, "\r"}, {4, "\x1b[A"}, {5, "\x1b[B"}, {6, "\x1b[D"},
      {7, "\x1b[C"}, {10, "\x1b[K"}, {11, "\x1b[J"}, {16, "\x1b" "7\x1b[M\x1b" "8"}, {17, "\x1b" "7\x1b[L\x1b" "8"},
      {18, "\x1b[P"}, {19, "\x1b[@"}, {35, "\a"},
      {101, "\x1b[38;2;0;0;0m"}, {103, "\x1b[38;2;255;0;0m"}, {105, "\x1b[38;2;0;0;255m"},
      {108, "\x1b[38;2;255;255;0m"}, {0x7FFFFFFF, ""}, {50, ""}, {109, ""},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(c.task->quadcc(k.code), 0) << k.code;
    EXPECT_EQ(c.written(), k.sequence) << k.code;
  }
  // Text waiting on the line goes out before the sequence that follows it.
  c.write_text("ab");
  EXPECT_EQ(c.task->quadcc(6), 0);
  EXPECT_EQ(c.written(), "ab\x1b[D");
  EXPECT_EQ(c.task->cursor_add(10, 5), 0);
  EXPECT_EQ(c.written(), "\x1b[6;11H");
  EXPECT_EQ(c.task->cursor_add(999, -1), 0);  // the current line; at most column 254
  EXPECT_EQ(c.written(), "\r\x1b[254C");
}

TEST(ConsoleCursor, ThePositionFollowsTheOutputAndTheMoves) {
  console_fixture c(true);
  struct step { std::string text; int line_ends; int32_t code; std::vector<int32_t> at; };
  const step steps[] = {
      {"", 0, 1, {0, 0, 99}},      // cleared: home
      {"⍳⍴x", 0, 0, {0, 3, 99}},   // characters, not bytes
      {"", 2, 0, {2, 0, 99}},
      {"", 0, 5, {3, 0, 99}},
      {"", 0, 4, {2, 0, 99}},
      {"", 0, 7, {2, 1, 99}},
      {"", 0, 6, {2, 0, 99}},
      {"", 0, 6, {2, 0, 99}},      // not left of the first column
      {"", 40, 0, {23, 0, 99}},    // the last row of the screen, which scrolls
  };
  for (const step& s : steps) {
    c.write_text(s.text);
    for (int i = 0; i < s.line_ends; ++i) c.task->csend(ch::carriage_return);
    if (s.code) c.task->quadcc(s.code);
    EXPECT_EQ(c.position(), s.at) << s.text << " " << s.code;
  }
  c.task->cursor_add(7, 4);
  EXPECT_EQ(c.position(), (std::vector<int32_t>{4, 7, 99}));
}

TEST(ConsoleCursor, OffATerminalTheCodesDoNothingAndTheWidthIs79) {
  console_fixture c(false);
  c.write_text("abc");
  for (const int32_t code : {1, 2, 4, 7, 35, 103}) EXPECT_EQ(c.task->quadcc(code), 0);
  EXPECT_EQ(c.task->cursor_add(3, 3), 0);
  EXPECT_EQ(c.position(), (std::vector<int32_t>{0, 3, 79}));
  c.task->csend(ch::carriage_return);
  EXPECT_EQ(c.written(), "abc\n");  // the text alone
}

TEST(ConsoleFunctionKeys, FortyFiveAreReadThirtySet) {
  console_fixture c(false);
  const std::vector<uint8_t> text = utf8_to_internal("⍳5").text;
  const struct { int32_t key; size_t length; int set, get; } cases[] = {
      {1, 2, 0, 0}, {30, 2, 0, 0}, {31, 2, 12, 0}, {45, 2, 12, 0}, {46, 2, 12, 12}, {0, 2, 12, 12},
      {-1, 2, 12, 12}, {2, 499, 0, 0}, {3, 500, 20, 0},
  };
  for (const auto& k : cases) {
    std::vector<uint8_t> t(k.length, text[0]);
    std::copy(text.begin(), text.end(), t.begin());
    EXPECT_EQ(c.task->set_pf_key(k.key, t.data(), t.size()), k.set) << k.key;
    std::vector<uint8_t> got{9};
    EXPECT_EQ(c.task->get_pf_key(k.key, got), k.get) << k.key;
    if (k.get == 0) {
      EXPECT_EQ(got, k.set == 0 ? t : std::vector<uint8_t>{}) << k.key;
    }
  }
  EXPECT_EQ(c.task->set_pf_key(1, nullptr, 0), 0);  // an empty text clears the key
  std::vector<uint8_t> got;
  EXPECT_EQ(c.task->get_pf_key(1, got), 0);
  EXPECT_TRUE(got.empty());
}

}  // namespace
}  // namespace kova
