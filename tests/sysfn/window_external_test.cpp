// ⎕WI, ⎕WE, ⎕EV and the external functions of ⎕NA against host links of the
// test's own: a channel that records every request and answers from a
// script, and an external-call layer that records its calls. Lines run
// through the real evaluator and error handler.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../support/function_fixture.h"
#include "../unit/evaluator_support.h"
#include "core/clear.h"
#include "core/host_links.h"
#include "core/integrity.h"
#include "core/supervisor.h"
#include "eval/state_indicator.h"
#include "host/charset.h"

namespace kova::test {
namespace {

using image = std::vector<uint8_t>;
using clock_type = std::chrono::steady_clock;

// --- Array images ----------------------------------------------------------------------

image head(uint8_t type, std::vector<uint32_t> shape, size_t data) {
  // An image starts with a 12-byte head: the total length at 4, the type at 8 and the size of the
  // shape in bytes at 10. The shape words follow, then the data, which stays zero until the caller
  // fills it in.
  image p(12 + 4 * shape.size() + data, 0);
  p[8] = type;
  // The field holds bytes, not the rank: a matrix stores 8. render divides by 4 to get the rank
  // back.
  wr16(p.data() + 10, static_cast<uint16_t>(4 * shape.size()));
  for (size_t i = 0; i < shape.size(); ++i) wr32(p.data() + 12 + 4 * i, shape[i]);
  // Images are padded to whole words, and the length is written afterwards so that it counts the
  // padding: 'Hello' needs 12 + 4 + 5 = 21 bytes and becomes 24.
  p.resize((p.size() + 3) & ~size_t{3}, 0);
  wr32(p.data() + 4, static_cast<uint32_t>(p.size()));
  return p;
}
// The result is a vector even for one number, so the data starts at 16. An empty list gives a bare
// 16-byte image, which the channel uses as its answer when nothing is scripted.
image ints(std::vector<int32_t> v) {
  image p = head(ty::integer, {static_cast<uint32_t>(v.size())}, 4 * v.size());
  for (size_t i = 0; i < v.size(); ++i) wri32(p.data() + 16 + 4 * i, v[i]);
  return p;
}
// Without shape words the data starts right behind the head, at 12, and the whole image takes 16
// bytes.
image int_scalar(int32_t v) {
  image p = head(ty::integer, {}, 4);
  wri32(p.data() + 12, v);
  return p;
}
// The shape counts internal codes, not UTF-8 bytes, so ← takes one place. A single letter still
// gives a vector, not a scalar.
image chars(const std::string& utf8) {
  const auto t = utf8_to_internal(utf8).text;
  image p = head(ty::character, {static_cast<uint32_t>(t.size())}, t.size());
  std::copy(t.begin(), t.end(), p.begin() + 16);
  return p;
}
// Slots hold the offset of each item from the start of the nested image, and the items are
// appended behind the slots. Two integer scalars give a 24-byte start, slots of 24 and 40, and a
// length of 56.
image nested(const std::vector<image>& items) {
  image p = head(ty::nested, {static_cast<uint32_t>(items.size())}, 4 * items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    // The slot must be written before the insert, while p.size() is still the place where the item
    // will begin. The data pointer is fetched anew each time because the insert can move the
    // storage.
    wr32(p.data() + 16 + 4 * i, static_cast<uint32_t>(p.size()));
    p.insert(p.end(), items[i].begin(), items[i].end());
  }
  // head counted only its own part, so the length is set again once the items are in.
  wr32(p.data() + 4, static_cast<uint32_t>(p.size()));
  return p;
}
const image record{ints({1, 2, 3, 4, 5, 6, 7, 8, 9})};

// A readable form of an image: 'text', numbers, [items], ⊂item.
std::string render(const uint8_t* p) {
  const uint8_t type = p[8];
  const uint32_t rank = rd16(p + 10) / 4;
  // Starting at 1 lets a scalar, which has no shape words, count as one item. A zero in the shape
  // makes the count 0.
  uint64_t n = 1;
  for (uint32_t i = 0; i < rank; ++i) n *= rd32(p + 12 + 4 * i);
  const uint8_t* d = p + 12 + 4 * rank;
  std::string s;
  auto number = [](int64_t v) { return v < 0 ? "¯" + std::to_string(-v) : std::to_string(v); };
  switch (type) {
    case ty::character:
      // The rank is not shown for characters: a scalar 'a' and a one-letter vector look alike in
      // the log.
      return "'" + internal_to_utf8(std::span<const uint8_t>(d, n)) + "'";
    case ty::boolean:
    case ty::integer:
      for (uint64_t i = 0; i < n; ++i) {
        if (i) s += ' ';
        // Booleans are packed 32 to a word with the first item in the highest bit: item 0 is bit
        // 31 of word 0, item 33 is bit 30 of word 1.
        s += number(type == ty::boolean ? int64_t{(rd32(d + 4 * (i / 32)) >> (31 - i % 32)) & 1}
                                        : int64_t{rdi32(d + 4 * i)});
      }
      // Parentheses tell the scalar 5 from the one-item vector (5).
      return rank == 0 ? s : "(" + s + ")";
    case ty::nested:
      // Offsets count from the image they stand in, so the recursion passes the item's own start
      // and deeper slots resolve against that.
      if (rank == 0) return "⊂" + render(p + rd32(d));
      for (uint64_t i = 0; i < n; ++i) s += (i ? " " : "") + render(p + rd32(d + 4 * i));
      return "[" + s + "]";
    default:
      return "?";
  }
}
std::string number(int32_t v) { return v < 0 ? "¯" + std::to_string(-v) : std::to_string(v); }

// --- The links ----------------------------------------------------------------------------

// One event of the queue: what request 7 gives (a handler text or the
// record itself), the record it makes current, and how long after the
// channel was made it may be taken.
struct event {
  image answer;
  image record;
  // In seconds. Only the front event is looked at, so a later one with a smaller value still waits
  // behind it.
  double after = 0;
};

// Requests are logged before they are answered. Reads are served from `events` for the event queue
// and from `answers` for other requests. Tests compare the whole log, so the order and number of
// requests matter as much as their contents.
struct recording_channel : host_channel {
  std::vector<std::string> calls;
  // Component 21 with request 2 has the key 2102. Each read takes the front answer; once a queue
  // is used up, reads get the empty integer vector.
  std::map<int32_t, std::deque<image>> answers;  // by component × 100 + request
  std::deque<event> events;
  image current;
  int32_t fail_code = 0;  // every request fails with it
  int idle_ms = 0;        // request 7 waits this long when nothing can be taken
  clock_type::time_point made = clock_type::now();
  clock_type::time_point last_handler{};

  std::string call(char dir, int32_t component, int32_t code, int32_t a, int32_t b) {
    std::string s = dir + std::to_string(component) + "." + std::to_string(code) + " " + number(a);
    // The second number is logged only when it is not zero: "W21.3 1" against "W21.1 ¯2/¯2".
    if (b != 0) s += "/" + number(b);
    return s;
  }
  int wr1000(int32_t component, int32_t& code, int32_t a, int32_t b, const uint8_t* value, uint32_t length,
             ws*) override {
    // The length passed along must be the one the image states for itself.
    EXPECT_EQ(length, rd32(value + 4));
    calls.push_back(call('W', component, code, a, b) + " " + render(value));
    // The request is already in the log here, so a failing one is seen too. The error code goes
    // back through the reference that brought the request number in.
    if (fail_code) code = fail_code;
    return fail_code ? hostch::failed : hostch::ok;
  }
  int rd1000(int32_t component, int32_t& code, int32_t a, int32_t b, uint8_t* result, uint32_t space,
             ws*) override {
    calls.push_back(call('R', component, code, a, b));
    if (fail_code) {
      code = fail_code;
      return hostch::failed;
    }
    image answer = ints({});
    if (component == hostch::events && code == 7) {
      const double now = std::chrono::duration<double>(clock_type::now() - made).count();
      if (!events.empty() && events.front().after <= now) {
        answer = events.front().answer;
        // Taking an event makes its record current; request 8 returns it until the next event is
        // taken.
        current = events.front().record;
        if (answer[8] == ty::character) last_handler = clock_type::now();
        events.pop_front();
      } else if (a != 0 && idle_ms > 0) {
        // Acts like a host that blocks for a moment, so a long wait does not spin. A request with
        // 0 only looks and comes back at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(idle_ms));
      }
    } else if (component == hostch::events && code == 3) {
      events.clear();
    } else if (component == hostch::events && code == 8) {
      answer = current;
    } else if (auto& q = answers[component * 100 + code]; !q.empty()) {
      answer = q.front();
      q.pop_front();
    }
    // An answer that does not fit is reported as code 4, the code the evaluator shows as WS FULL.
    if (answer.size() > space) {
      code = 4;
      return hostch::failed;
    }
    std::copy(answer.begin(), answer.end(), result);
    return hostch::ok;
  }
};

struct recording_externals : external_calls {
  std::vector<std::string> calls;
  int32_t answer = 0;  // 0: `result`; 1: no result; else an error code
  image result = int_scalar(5);
  int32_t execute_external(const uint8_t* left, const uint8_t* right, const uint8_t* descriptor, uint32_t length,
                           uint8_t* space, uint32_t size, ws*) override {
    std::string s = internal_to_utf8(std::span<const uint8_t>(descriptor, length));
    // A null argument is logged as a dash: a niladic call ends in "- -", a monadic one in "- ¯5".
    s += " | " + (left ? render(left) : std::string("-")) + " " + (right ? render(right) : std::string("-"));
    calls.push_back(s);
    if (answer == 0) {
      EXPECT_LE(result.size(), size);
      std::copy(result.begin(), result.end(), space);
    }
    return answer;
  }
};

struct HostLinks : ::testing::Test {
  HostLinks() : ctx(1u << 20), w(ctx.block()) {
    ctx.lines = std::make_unique<session_lines>();
    clear_ws(w);
    bind_test_task(task, ctx);
    // The plain pointer is taken before ownership moves to ctx, so a test can script the channel
    // while the evaluator uses it. It is valid as long as ctx keeps the channel.
    auto c = std::make_unique<recording_channel>();
    channel = c.get();
    ctx.channel = std::move(c);
    auto e = std::make_unique<recording_externals>();
    externals = e.get();
    ctx.externals = std::move(e);
    // Read last, when the set-up is complete; expect_clean compares the stack with this height.
    bottom = w->sp;
  }
  // What a session line shows, lines joined by \n (trailing blanks cut).
  std::string run(const std::string& line) {
    // The output buffer is global, so without the clear a line would also return what earlier
    // lines showed.
    g_output.clear();
    run_session_line(line, w);
    return shown_lines();
  }
  std::string first_line(const std::string& line) {
    const std::string out = run(line);
    // An error report has several lines and the first names the error. Without a line break find
    // gives npos and the whole output is returned.
    return out.substr(0, out.find('\n'));
  }
  // The line ran to its end and left the workspace sound.
  void expect_clean(const std::string& what) {
    // A leftover value would show in the stack height, an abandoned execution in the state
    // indicator, and damaged storage in the integrity check.
    EXPECT_EQ(w->sp, bottom) << what;
    EXPECT_TRUE(si_empty(w)) << what;
    EXPECT_EQ(check_integrity(w), integrity::sound) << what;
  }

  // Must stand before w: members are initialised in order of declaration, and w takes its value
  // from ctx.block().
  test::started_context ctx;
  ws* w;
  test_task task;
  recording_channel* channel = nullptr;
  recording_externals* externals = nullptr;
  uint32_t bottom = 0;
};

using calls = std::vector<std::string>;

// --- ⎕WI ---------------------------------------------------------------------------------

TEST_F(HostLinks, WiSendsTheRequestsOfEachForm) {
  // Request 2 carries the name with the number of items in the argument, or 0 for a name alone:
  // 'method' 1 2 gives 3. Request 3 carries the rest with its own count, here 2, or ¯1 when name
  // and value pairs are laid out flat. The read then repeats the last request and number. 'Set'
  // and 'New' are known in either case, while 'news' goes the way of a method.
  const struct {
    const char* line;
    calls sent;
  } cases[] = {
      {"⎕WI 'caption'", {"W21.2 0 'caption'", "R21.2 0"}},
      {"⎕WI 'caption' 'Hello'", {"W21.2 2 'caption'", "W21.3 1 'Hello'", "R21.3 1"}},
      {"⎕WI 'SET' ('caption' 'Hello')", {"W21.2 2 'SET'", "W21.3 ¯1 ['caption' 'Hello']", "R21.3 ¯1"}},
      {"⎕WI 'method' 1 2", {"W21.2 3 'method'", "W21.3 2 [1 2]", "R21.3 2"}},
      {"'F' ⎕WI 'caption'", {"W21.1 0 'F'", "W21.2 0 'caption'", "R21.2 0"}},
      {"⎕WI 'Set' ('size' 10 20) ('caption' 'x')",
       {"W21.2 3 'Set'", "W21.3 ¯1 ['size' [10 20] 'caption' 'x']", "R21.3 ¯1"}},
      {"⎕WI 'New' 'Form' ('caption' 'x')", {"W21.2 3 'New'", "W21.3 ¯1 ['Form' 'caption' 'x']", "R21.3 ¯1"}},
      {"⎕WI 'create' 'Form'", {"W21.2 2 'create'", "W21.3 1 'Form'", "R21.3 1"}},
      {"⎕WI 'news' 'a' 'b'", {"W21.2 3 'news'", "W21.3 2 ['a' 'b']", "R21.3 2"}},
      {"⎕WI 'method' (1 2) (⊂'ab')", {"W21.2 3 'method'", "W21.3 2 [(1 2) ⊂'ab']", "R21.3 2"}},
  };
  for (const auto& c : cases) {
    channel->calls.clear();
    run(c.line);
    EXPECT_EQ(channel->calls, c.sent) << c.line;
    expect_clean(c.line);
  }
}

TEST_F(HostLinks, WiArgumentErrorsComeBeforeAnyRequest) {
  // In the last case the first pair is good and the second has one item. The empty log shows that
  // the whole argument is checked before the first write, and that the left argument 'F' is not
  // sent ahead either.
  const struct {
    const char* line;
    const char* error;
  } cases[] = {
      {"⎕WI 'set' 'caption'", "DOMAIN ERROR"}, {"⎕WI 5", "DOMAIN ERROR"},
      {"⎕WI ,⊂'xy'", "LENGTH ERROR"},          {"⎕WI 2 2⍴'ab' 'cd'", "RANK ERROR"},
      {"'F' ⎕WI 'set' 'x'", "DOMAIN ERROR"},    {"⎕WI 'new' 'Form' 'caption'", "DOMAIN ERROR"},
      {"⎕WI 'set' ('a' 1) (,⊂'b')", "DOMAIN ERROR"},
  };
  for (const auto& c : cases) {
    channel->calls.clear();
    EXPECT_EQ(first_line(c.line), c.error) << c.line;
    EXPECT_TRUE(channel->calls.empty()) << c.line;
  }
}

TEST_F(HostLinks, WiAnswersAreSimplifiedWhenAllScalarsOfOneKind) {
  // Each line below uses up one of these answers in turn, so the order of the pushes must match
  // the order of the lines.
  auto& q = channel->answers[2102];
  q.push_back(nested({int_scalar(1), int_scalar(2), int_scalar(3)}));
  q.push_back(nested({int_scalar(1), int_scalar(2), int_scalar(3)}));
  // This one cannot become a simple vector: chars("a") is a one-item vector, and the kinds differ
  // as well.
  q.push_back(nested({chars("a"), int_scalar(1)}));
  q.push_back(chars("Hello"));
  EXPECT_EQ(run("(⎕WI 'size')≡1 2 3"), "1\n");
  EXPECT_EQ(run("⎕DR ⎕WI 'size'"), "2\n");  // an integer vector
  EXPECT_EQ(run("⎕DR ⎕WI 'mixed'"), "6\n");  // stays nested
  EXPECT_EQ(run("⎕WI 'caption'"), "Hello\n");
  expect_clean("answers");
}

TEST_F(HostLinks, UnsoundAnswersAreRefused) {
  image too_long = ints({1, 2});
  // The image has 24 bytes, but its length word now claims 2^30.
  wr32(too_long.data() + 4, 1u << 30);
  image short_length = ints({1});
  // A length of 8 is less than the 12-byte head itself.
  wr32(short_length.data() + 4, 8);
  image shape_past_end = ints({1, 2});
  // A shape of 1000 integers would need 4000 bytes of data, and the image holds 8.
  wr32(shape_past_end.data() + 12, 1000);
  image slot_outside = nested({int_scalar(1), int_scalar(2)});
  // Offset 20 is the second slot. It now points to 4000, far past the 56 bytes of the image.
  wr32(slot_outside.data() + 20, 4000);
  image slot_into_head = nested({int_scalar(1)});
  // The only slot points back to offset 4, into the head, where no item can start.
  wr32(slot_into_head.data() + 16, 4);
  image function = int_scalar(0);
  // The layout is sound, but a function is not a value. It is offered inside a nested array below,
  // so the check has to look into the items too.
  function[8] = ty::derived_fn;
  image unknown_type = int_scalar(0);
  unknown_type[8] = 3;
  image odd_rank = int_scalar(0);
  // The field counts the bytes of the shape in whole words, so 3 cannot describe a rank.
  wr16(odd_rank.data() + 10, 3);
  const image bad[] = {too_long, short_length, shape_past_end, slot_outside, slot_into_head,
                       nested({function}), unknown_type, odd_rank};
  for (const image& b : bad) {
    channel->answers[2102].push_back(b);
    EXPECT_EQ(first_line("⎕WI 'x'"), "DOMAIN ERROR") << render(b.data());
    expect_clean("unsound answer");
  }
}

TEST_F(HostLinks, ChannelFailuresBecomeTheirErrors) {
  const struct {
    int32_t code;
    const char* error;
  } cases[] = {{4, "WS FULL"},      {12, "DOMAIN ERROR"}, {16, "RANK ERROR"},
               {20, "LENGTH ERROR"}, {24, "NONCE ERROR"},  {88, "LOGICAL UNIT NOT FOUND"}};
  for (const auto& c : cases) {
    // The code applies to every request, so the very first write of the line already fails.
    channel->fail_code = c.code;
    EXPECT_EQ(first_line("⎕WI 'caption'"), c.error) << c.code;
    expect_clean(c.error);
  }
  // Beyond the four argument errors the code is raised with ⎕ET 0 1.
  channel->fail_code = 24;
  run("⎕WI 'caption'");
  channel->fail_code = 0;
  EXPECT_EQ(run("⎕ET"), "0 1\n");
  // Code 16 is RANK ERROR, an argument error, and so it keeps its own event type, 5 2.
  channel->fail_code = 16;
  run("⎕WI 'caption'");
  channel->fail_code = 0;
  EXPECT_EQ(run("⎕ET"), "5 2\n");
}

// --- ⎕WE and ⎕EV ---------------------------------------------------------------------------

TEST_F(HostLinks, WeZeroLooksOnceAndOneEmptiesTheQueueFirst) {
  EXPECT_EQ(run("⍴⎕WE 0"), "0\n");
  EXPECT_EQ(channel->calls, calls({"R15.7 0"}));
  channel->calls.clear();
  // Both events are ready, yet neither is seen: the left argument 1 sends request 3 first, and
  // request 7 then finds an empty queue.
  channel->events = {{record, record}, {chars("X←1"), record}};
  EXPECT_EQ(run("⍴1 ⎕WE 0"), "0\n");
  EXPECT_EQ(channel->calls, calls({"R15.3 0", "R15.7 0"}));
  EXPECT_EQ(first_line("X"), "VALUE ERROR");  // the handler never ran
  expect_clean("⎕WE 0");
}

TEST_F(HostLinks, HandlersRunAndTheWaitResumes) {
  run("X←0");
  channel->events = {{chars("X←X+1"), record}, {chars("2+2"), record}, {chars("X←X+10"), record},
                     {ints({9, 8, 7, 6, 5, 4, 3, 2, 1}), {}}};
  // A handler's value is not shown; the record without a handler ends the wait.
  EXPECT_EQ(run("⎕WE ¯1"), "9 8 7 6 5 4 3 2 1\n");
  EXPECT_EQ(run("X"), "11\n");
  // One request 7 for each of the three handlers and one for the closing record. X went from 0 to
  // 1 to 11.
  EXPECT_EQ(channel->calls, calls({"R15.7 ¯1", "R15.7 ¯1", "R15.7 ¯1", "R15.7 ¯1"}));
  expect_clean("handlers");
  // Inside a function, and from a handler that calls one.
  ASSERT_TRUE(define_function("WAIT", {"R←WAIT", 0, true, 0, {"R←⎕WE 0"}}, w));
  ASSERT_TRUE(define_function("BUMP", {"BUMP", 0, false, 0, {"X←X+1"}}, w));
  // BUMP runs once for the first event and twice for the second, which takes X from 11 to 14. The
  // queue is then empty, and the wait for 0 returns an empty result.
  channel->events = {{chars("BUMP"), record}, {chars("BUMP ⋄ BUMP"), record}};
  EXPECT_EQ(run("⍴WAIT"), "0\n");
  EXPECT_EQ(run("X"), "14\n");
  expect_clean("handlers in functions");
  // Under ⎕EC and ⎕EA, an empty handler, a handler that fails.
  channel->events = {{chars(""), record}, {chars("X←0"), record}, {record, record}};
  // The empty handler must neither fail nor end the wait. The first item, 1, reports a line that
  // gave a value.
  EXPECT_EQ(run("↑⎕EC '⎕WE ¯1'"), "1\n");
  channel->events = {{chars("1÷0"), record}, {record, record}};
  // (the left argument's wait takes the record still queued)
  EXPECT_EQ(run("'⍴⎕WE 0' ⎕EA '⎕WE ¯1'"), "9\n");
  // The handler that ran under ⎕EC set it to 0.
  EXPECT_EQ(run("X"), "0\n");
  expect_clean("handlers under ⎕EC and ⎕EA");
}

TEST_F(HostLinks, EvGivesTheRecordOfTheRunningEvent) {
  channel->events = {{chars("E←⎕EV"), ints({4, 4, 4, 4, 4, 4, 4, 4, 4})}, {record, record}};
  EXPECT_EQ(run("⎕WE ¯1"), "1 2 3 4 5 6 7 8 9\n");
  EXPECT_EQ(run("E"), "4 4 4 4 4 4 4 4 4\n");
  EXPECT_EQ(run("⎕EV"), "1 2 3 4 5 6 7 8 9\n");
  // The handler's ⎕EV asks between the two waits for an event and gets the fours. Asked after the
  // wait, it gets the record that ended it.
  EXPECT_EQ(channel->calls, calls({"R15.7 ¯1", "R15.8 0", "R15.7 ¯1", "R15.8 0"}));
  expect_clean("⎕EV");
}

TEST_F(HostLinks, AnErrorInAHandlerUnwindsTheWait) {
  // The error leaves the second event in the queue; the next wait takes it.
  channel->events = {{chars("1÷0"), record}, {record, record}};
  EXPECT_EQ(first_line("⎕WE ¯1"), "⍎ DOMAIN ERROR");
  expect_clean("handler error");
  // The next wait starts afresh.
  EXPECT_EQ(run("⎕WE ¯1"), "1 2 3 4 5 6 7 8 9\n");
  // A handler that does not tokenise, one that branches.
  channel->events = {{chars("∇"), record}, {record, record}};
  EXPECT_NE(run("⎕WE ¯1").find("DEFN ERROR"), std::string::npos);
  expect_clean("handler text refused");
  // A bare → drops the running line together with the wait, so only the clean stack is checked,
  // not the output.
  channel->events = {{chars("→"), record}, {record, record}};
  run("⎕WE ¯1");
  expect_clean("handler branch");
  channel->events.clear();
  // Answers that are no event: a character matrix, a float vector.
  channel->events = {{head(ty::character, {1, 1}, 1), {}}};
  // An event is either a character vector or a record; a matrix with a single character is
  // neither.
  EXPECT_EQ(first_line("⎕WE 0"), "NONCE ERROR");
  channel->events = {{head(ty::floating, {0}, 0), {}}};
  EXPECT_EQ(first_line("⎕WE 0"), "NONCE ERROR");
  expect_clean("no event");
}

TEST_F(HostLinks, WeOnANameWaitsUntilTheObjectHasGone) {
  // Request 5 answers: there, there, gone. A record is not returned in this
  // mode; a handler runs.
  auto& there = channel->answers[2105];
  there = {chars("x"), chars("x"), ints({})};
  channel->events = {{record, record}, {chars("X←7"), record}};
  EXPECT_EQ(run("⍴⎕WE 'Main'"), "0\n");
  EXPECT_EQ(run("X"), "7\n");
  // The record leads to a question about the object: there. The handler then runs, and the wait
  // goes straight back to the queue without asking. The queue is now empty, so each further look
  // is followed by the question, answered there and then gone.
  EXPECT_EQ(channel->calls, calls({"R15.7 ¯2", "W21.1 ¯2/¯2 'Main'", "R21.5 ¯2", "R15.7 ¯2", "R15.7 ¯2",
                                   "W21.1 ¯2/¯2 'Main'", "R21.5 ¯2", "R15.7 ¯2", "W21.1 ¯2/¯2 'Main'",
                                   "R21.5 ¯2"}));
  expect_clean("⎕WE 'Main'");
}

TEST_F(HostLinks, WeArgumentsAndTheirErrors) {
  const struct {
    const char* line;
    const char* error;
  } cases[] = {{"⎕WE 1 2", "RANK ERROR"},   {"⎕WE 1E10", "DOMAIN ERROR"}, {"(1 2) ⎕WE 0", "LENGTH ERROR"},
               {"'a' ⎕WE 0", "DOMAIN ERROR"}, {"⎕WE ⊂'ab'", "DOMAIN ERROR"}};
  for (const auto& c : cases) {
    channel->calls.clear();
    EXPECT_EQ(first_line(c.line), c.error) << c.line;
    EXPECT_TRUE(channel->calls.empty()) << c.line;
  }
  // The mode each number gives.
  const struct {
    // The number is in seconds and the request takes whole milliseconds, cut down: 0.0019 gives 1.
    // Negative numbers mean no limit and become ¯1. One-item arrays of rank 1 or 2 are accepted
    // like scalars.
    const char* line;
    const char* read;
  } modes[] = {{"⎕WE 0.0019", "R15.7 1"}, {"⎕WE ,0.002", "R15.7 2"}, {"⎕WE 1 1⍴¯5", "R15.7 ¯1"}};
  for (const auto& m : modes) {
    channel->calls.clear();
    // A waiting record ends even the endless mode after one read.
    channel->events = {{record, record}};
    run(m.line);
    ASSERT_FALSE(channel->calls.empty()) << m.line;
    EXPECT_EQ(channel->calls[0], m.read) << m.line;
  }
}

TEST_F(HostLinks, WeTimeLimitCountsFromTheLastHandler) {
  channel->idle_ms = 20;
  // The handler becomes available half a second after the channel was made, well inside the limit
  // of 2.5 seconds.
  channel->events = {{chars("X←1"), record, 0.5}};
  const auto start = clock_type::now();
  EXPECT_EQ(run("⍴⎕WE 2.5"), "0\n");
  const auto end = clock_type::now();
  EXPECT_EQ(run("X"), "1\n");
  // The limit is counted on the session's millisecond clock, so the wait
  // may end up to a millisecond before it in real time.
  const double after_handler = std::chrono::duration<double>(end - channel->last_handler).count();
  // A limit counted from the start of the wait would leave only about 2 seconds after the handler
  // and fail here.
  EXPECT_GE(after_handler, 2.5 - 0.001);
  EXPECT_LT(after_handler, 4.0);
  EXPECT_GE(std::chrono::duration<double>(end - start).count(), 3.0 - 0.001);
}

TEST_F(HostLinks, AnAttentionEndsAnEndlessWait) {
  sup_wr16(w, sup::attn_accept, 1);
  // Two requests interrupt at once; one waits for the end of the line, and
  // the wait ends meanwhile.
  g_requests_at = {{20, 2}};
  EXPECT_EQ(first_line("⎕WE ¯1"), "INTERRUPT");
  expect_clean("interrupt");
  // The request is due at a poll number, so the count has to start again for this line.
  g_polls = 0;
  channel->calls.clear();
  g_requests_at = {{20, 1}};
  const std::string out = run("⍴⎕WE ¯1");
  EXPECT_EQ(out.substr(0, out.find("      ")), "\nINTERRUPT\n");  // the ⍬ first, then the end of the line
  // The wait stopped near the poll of the request instead of going on.
  EXPECT_LT(channel->calls.size(), 30u);
  expect_clean("attention");
}

// --- External functions --------------------------------------------------------------------

TEST_F(HostLinks, ExternalFunctionsCallTheLayerWithTheirDescriptor) {
  EXPECT_EQ(run("⎕NA 'I4 lib|Abs I4'"), "");
  externals->result = int_scalar(5);
  EXPECT_EQ(run("Abs ¯5"), "5\n");
  // Each item is a call of its own, so the log gains two entries.
  EXPECT_EQ(run("Abs¨1 2"), "5 5\n");
  run("⎕NA 'I4 lib|Tick'");
  externals->result = int_scalar(41);
  // Tick has no argument types in its descriptor and is called as a niladic function, with both
  // arguments null.
  EXPECT_EQ(run("1+Tick"), "42\n");
  EXPECT_EQ(externals->calls, calls({"I4 lib|Abs I4 | - ¯5", "I4 lib|Abs I4 | - 1", "I4 lib|Abs I4 | - 2",
                                     "I4 lib|Tick | - -"}));
  expect_clean("results");
  // Without a result: the line goes on; the no value cannot be used.
  run("⎕NA 'lib|Boop'");
  run("⎕NA 'lib|Send I4'");
  externals->answer = 1;
  EXPECT_EQ(run("Boop ⋄ 'after'"), "after\n");
  EXPECT_EQ(run("Send 3 ⋄ 'sent'"), "sent\n");
  // Calling Send is fine by itself; assigning its missing value is the error.
  EXPECT_EQ(first_line("X←Send 3"), "VALUE ERROR");
  expect_clean("no result");
}

TEST_F(HostLinks, ExternalFailuresAndUnsoundResults) {
  run("⎕NA 'I4 lib|Abs I4'");
  const struct {
    int32_t answer;
    const char* error;
  } cases[] = {{16, "RANK ERROR"}, {12, "DOMAIN ERROR"}, {24, "NONCE ERROR"}};
  for (const auto& c : cases) {
    externals->answer = c.answer;
    EXPECT_EQ(first_line("Abs 1"), c.error) << c.answer;
    expect_clean(c.error);
  }
  externals->answer = 0;
  externals->result = int_scalar(1);
  // The length word says 4, less than the head, though the buffer holds 16 bytes.
  wr32(externals->result.data() + 4, 4);
  EXPECT_EQ(first_line("Abs 1"), "DOMAIN ERROR");
  // Length and layout agree here; the type alone makes it unfit as a result.
  externals->result = head(ty::derived_fn, {}, 40);
  EXPECT_EQ(first_line("Abs 1"), "DOMAIN ERROR");
  expect_clean("unsound result");
}

}  // namespace
}  // namespace kova::test
