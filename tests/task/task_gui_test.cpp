// The main-side halves of a task's hand-overs over a fake session with a
// session text and a fake window-object tree: ⎕CC and the cursor, stops,
// editors and charts, the ⎕WI property routing between the task's side and
// the main side, and the output paths of the processors' call-backs.
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/apl_exports.h"
#include "core/clear.h"
#include "core/values.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "host/settings.h"
#include "task/apl_task.h"
#include "task_support.h"

namespace kova {
namespace {

std::vector<uint8_t> internal(const std::string& s) { return utf8_to_internal(s).text; }
// The fakes compare names byte for byte in the internal character set, so a literal used as an
// object name, a property name or a map key has to pass through here first. Text read back from an
// array image is UTF-8 again and is compared with plain literals.
std::string in(const std::string& s) {
  const auto v = internal(s);
  return std::string(v.begin(), v.end());
}
std::string utf8(const std::vector<uint8_t>& v) { return internal_to_utf8(v); }

// A session text of lines and a caret.
struct fake_text final : session_text {
  // Starts as one empty line, not as no lines. clear() and split() restore the same shape, and
  // split() depends on it because it appends to lines.back().
  std::vector<std::vector<uint8_t>> lines{{}};
  size_t line = 0, column = 0;
  int beeps = 0;
  // Wider than the 32-bit colour it receives, so that -1 can mean that no colour was set yet
  // without clashing with a real one.
  int64_t colour = -1;
  size_t line_count() const override { return lines.size(); }
  size_t line_length(size_t l) const override { return lines.at(l).size(); }
  void caret(size_t& l, size_t& c) const override {
    l = line;
    c = column;
  }
  void set_caret(size_t l, size_t c) override {
    line = l;
    column = c;
  }
  // Editing goes through one flat string with a carriage return between lines, so inserted text
  // that holds carriage returns makes new lines by itself. The caret is not moved here; whoever
  // edits must place it with set_caret. The position must lie inside the text, as nothing checks
  // it.
  void insert(size_t l, size_t c, const uint8_t* t, size_t n) override {
    std::vector<uint8_t> flat = join();
    flat.insert(flat.begin() + static_cast<long>(offset(l, c)), t, t + n);
    split(flat);
  }
  // The end position is exclusive and may be on a later line. Erasing from (0, 3) to (1, 0) in
  // "abc", "defgh" takes out just the carriage return at flat index 3 and leaves the single line
  // "abcdefgh".
  void erase(size_t l, size_t c, size_t el, size_t ec) override {
    std::vector<uint8_t> flat = join();
    flat.erase(flat.begin() + static_cast<long>(offset(l, c)), flat.begin() + static_cast<long>(offset(el, ec)));
    split(flat);
  }
  void clear() override {
    lines = {{}};
    line = column = 0;
  }
  void beep() override { ++beeps; }
  void set_output_colour(uint32_t rgb) override { colour = rgb; }
  int32_t columns_less_one() const override { return 79; }
  int32_t visible_lines() const override { return 24; }

  void set(const std::vector<std::string>& text, size_t l, size_t c) {
    lines.clear();
    for (const auto& s : text) lines.push_back(internal(s));
    line = l;
    column = c;
  }
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(utf8(l));
    return out;
  }
  size_t offset(size_t l, size_t c) const {
    size_t at = 0;
    for (size_t i = 0; i < l; ++i) at += lines[i].size() + 1;
    return at + c;
  }
  std::vector<uint8_t> join() const {
    std::vector<uint8_t> flat;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i) flat.push_back(ch::carriage_return);
      flat.insert(flat.end(), lines[i].begin(), lines[i].end());
    }
    return flat;
  }
  // The inverse of join(): a carriage return at the end of the flat text yields an empty last
  // line, so the number of lines survives the round trip. A line feed is not a separator here and
  // would stay in its line as an ordinary byte.
  void split(const std::vector<uint8_t>& flat) {
    lines = {{}};
    for (uint8_t c : flat) {
      if (c == ch::carriage_return)
        lines.emplace_back();
      else
        lines.back().push_back(c);
    }
  }
};

// A session that may have a session text, and records the editors, charts
// and stops it is asked for.
struct fake_sink final : session_sink {
  fake_text text_;
  bool has_text = true;
  std::vector<uint8_t> out;
  std::vector<uint8_t> caret;  // what caret_line gives
  std::string fse_name;
  int fse_kind = -1, fse_option = -1, fse_answer = 0;
  const uint8_t* chart_data = nullptr;
  // A non-null marker that is never dereferenced: finding null here later proves that quick_chart
  // was called with a null left argument, not that the field was never written.
  const uint8_t* chart_left = reinterpret_cast<const uint8_t*>(1);
  std::string chart_title = "(none)";
  std::vector<stop_report> stops;
  int stop_answer = 0;

  void append(const uint8_t* t, size_t n, bool) override { out.insert(out.end(), t, t + n); }
  void caret_line(std::vector<uint8_t>& line) override { line = caret; }
  void fake_syscmd(apl_task&, const std::vector<uint8_t>&) override {}
  int one_keystroke(apl_task&) override { return 3; }
  bool poll_input(apl_task&, int) override { return false; }
  // Null stands for a session that has no text of its own; clearing has_text switches a test to
  // that case.
  session_text* text() override { return has_text ? &text_ : nullptr; }
  int start_fse(const char* name, int kind, int option) override {
    fse_name = name;
    fse_kind = kind;
    fse_option = option;
    return fse_answer;
  }
  int quick_chart(const uint8_t* data, const uint8_t* left, const char* title) override {
    chart_data = data;
    chart_left = left;
    chart_title = title ? title : "(none)";
    return 0;
  }
  // Records the report and returns the answer the test has chosen. An empty list of stops
  // therefore shows that the task decided without asking the session.
  int function_stopped(apl_task&, const stop_report& stop) override {
    stops.push_back(stop);
    return stop_answer;
  }
  // A watch expression running: its output goes to the watch window.
  bool watching = false;
  // The size of each piece is kept beside the joined bytes, so a test can check the limit on a
  // piece and the completeness of the whole separately.
  std::vector<size_t> watch_pieces;
  std::vector<uint8_t> watched;
  bool watch_output_on() override { return watching; }
  bool watch_output(const uint8_t* t, size_t n) override {
    watch_pieces.push_back(n);
    watched.insert(watched.end(), t, t + n);
    return true;
  }
};

using task_testing::test_task;
using task_testing::workspace;

// Runs the task on its fiber, serving its hand-overs, to its end.
void run(apl_task& t) {
  // The task proceeds while the main side spends time, so the loop must keep calling spend_time
  // for the hand-overs to be served. The limit of 1000 turns makes a task that never ends fail the
  // assertion instead of hanging the test run. The assertion leaves this function only; the caller
  // goes on.
  t.start_thread();
  for (int i = 0; i < 1000 && t.state() != apl_task::thread_state::finished; ++i) apl_task::spend_time();
  ASSERT_EQ(t.state(), apl_task::thread_state::finished);
}

// A character vector's array image.
std::vector<uint8_t> text_image(const std::string& s) {
  const auto t = internal(s);
  // A header of 16 bytes, then the characters, rounded up to a multiple of 4: "Hello" needs 21
  // bytes and gets 24, while 400 characters need exactly 416. The vector starts zeroed, so the
  // padding and the header bytes not set below are zero.
  std::vector<uint8_t> v((16 + t.size() + 3) & ~size_t{3}, 0);
  wr32(v.data() + 4, static_cast<uint32_t>(v.size()));
  v[arr::type] = ty::character;
  // The field holds four times the rank, so a vector has 4 here and a matrix 8.
  wr16(v.data() + arr::rank4, 4);
  wr32(v.data() + arr::shape, static_cast<uint32_t>(t.size()));
  std::memcpy(v.data() + 16, t.data(), t.size());
  return v;
}
std::string image_text(const uint8_t* v) {
  // Other types come back as a marker text and not as a failure, so a comparison with the expected
  // text fails readably. The length is taken from the first dimension alone, which is right for
  // vectors.
  if (v[arr::type] != ty::character) return "(not text)";
  return utf8(std::vector<uint8_t>(v + 16, v + 16 + rd32(v + arr::shape)));
}

// --- A fake window-object tree ---------------------------------------------------------

std::vector<std::string>* g_calls = nullptr;  // "side:operation id" per call

// A node of the fake tree. Operations that touch a widget are noted with the side they ran on;
// lookups such as child, class_id and FindCallBackID are not, so a test that expects no calls may
// still have searched the tree.
struct fake_object : qwi_object {
  fake_object(std::string n, int32_t c) : name(std::move(n)), cls(c) {}
  std::string name;
  int32_t cls;
  std::vector<std::unique_ptr<fake_object>> children;
  std::map<int32_t, std::string> values;  // property id -> text
  std::map<std::string, int32_t> events;  // name -> event id
  std::vector<int32_t> flagged, hooked;
  bool throws = false, opened = false;
  fake_object* parent = nullptr;
  int set_answer = 0;

  // A running task means the code is on that task's fiber; none means the main side is serving a
  // hand-over. This is what lets the tests see where a call was routed.
  static std::string side() { return apl_task::running_task() ? "task" : "main"; }
  void note(const std::string& what) {
    if (g_calls) g_calls->push_back(side() + ":" + what);
  }
  int write(const std::string& text, uint8_t* result, uint32_t space) {
    const auto v = text_image(text);
    // Too little space gives 4 and leaves the result untouched, so a caller never sees half an
    // array.
    if (v.size() > space) return 4;
    std::memcpy(result, v.data(), v.size());
    return 0;
  }
  int32_t class_id() const override { return cls; }
  qwi_object* child(const char* n) override {
    // Looks at direct children, by exact bytes, and gives the first match. If two children share a
    // name, the older one is found.
    for (auto& c : children)
      if (c->name == n) return c.get();
    return nullptr;
  }
  fake_object& add(const std::string& n, int32_t c) {
    // The children are held by pointer, so the returned reference stays valid when the vector
    // grows. window_fixture relies on this when it keeps the address of Main while adding more
    // objects.
    children.push_back(std::make_unique<fake_object>(in(n), c));
    children.back()->parent = this;
    return *children.back();
  }
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override {
    // Noted before the throw, so the record shows that the call arrived even when it fails.
    note("get " + std::to_string(id));
    if (throws) throw std::runtime_error("widget gone");
    auto it = values.find(id);
    // A property without a stored value answers 12, the DOMAIN ERROR, and is not added to the map,
    // which operator[] would do.
    return it == values.end() ? 12 : write(it->second, result, space);
  }
  int SetProperty(int32_t id, const uint8_t* value) override {
    note("set " + std::to_string(id));
    if (throws) throw std::runtime_error("widget gone");
    // A refused set keeps the old value, so a test can tell a failed set from a successful one by
    // reading values afterwards.
    if (set_answer == 0) values[id] = image_text(value);
    return set_answer;
  }
  int GetNamedProperty(int32_t id, uint8_t* result, uint32_t space, const char* n) override {
    note("named get " + std::to_string(id) + " " + utf8(internal_bytes(n)));
    return write("named", result, space);
  }
  int SetNamedProperty(int32_t id, const uint8_t*, const char* n) override {
    note("named set " + std::to_string(id) + " " + utf8(internal_bytes(n)));
    return 0;
  }
  int32_t FindCallBackID(const char* n) override {
    auto it = events.find(n);
    return it == events.end() ? qwi::not_an_event : it->second;
  }
  int GetCallback(int32_t event, uint8_t* result, uint32_t space) override {
    note("callback " + std::to_string(event));
    return write("handler", result, space);
  }
  int AddCallback(int32_t event, const uint8_t*) override {
    note("add callback " + std::to_string(event));
    return 0;
  }
  // Kept in a list of its own and not noted as a call, so hooking a handler does not disturb the
  // expected call lists, which hold just "add callback".
  void HookCallback(int32_t event) override { hooked.push_back(event); }
  int GetDeltaProperty(const char*, uint8_t* result, uint32_t space) override {
    note("delta get");
    return write("delta", result, space);
  }
  int SetDeltaProperty(const char*, const uint8_t*) override {
    note("delta set");
    return 0;
  }
  int QwiSetMethod(const uint8_t*) override {
    note("set method");
    return 0;
  }
  void mark_property_set(int32_t id) override { flagged.push_back(id); }
  void open_window() override {
    note("open");
    opened = true;
  }
  void DeleteYourself() override;
  static std::vector<uint8_t> internal_bytes(const char* n) { return std::vector<uint8_t>(n, n + std::strlen(n)); }
};

struct fake_system final : qwi_system {
  // The tree hangs on this member; child, GetProperty and SetProperty of the system object are
  // passed on to it, so reads of the system object itself are recorded like those of a window.
  fake_object root{in("#"), qwi::system_class};
  std::map<std::string, int32_t> ids;
  int news = 0;
  fake_system() {
    for (auto [n, id] : std::map<std::string, int32_t>{{"CAPTION", 5},
                                                       {"SELF", qwi::self},
                                                       {"NEW", qwi::new_object},
                                                       {"SET", qwi::set_method},
                                                       {"DELETE", qwi::delete_method},
                                                       {"CREATE", qwi::create},
                                                       {"CLASS", 38}})
      ids[in(n)] = id;
  }
  int32_t find_property_id(const char* n) override {
    // Checked before the table, so a user property needs no entry in ids.
    if (static_cast<uint8_t>(n[0]) == 123) return qwi::user_property;
    auto it = ids.find(n);
    return it == ids.end() ? qwi::unknown : it->second;
  }
  int QwiNew(const char* name, const char*, const uint8_t* value) override {
    if (g_calls) g_calls->push_back(fake_object::side() + ":new " + utf8(fake_object::internal_bytes(name)));
    ++news;
    // The object is added with an empty name and then given its real one, because add() would
    // convert the name and this one is internal already. It goes under the root whatever the
    // second argument says, and an existing object of the same name is left in place: replacing it
    // takes a delete beforehand.
    fake_object& o = root.add("", 0);
    o.name = name;
    // 38 is the id that the table gives to CLASS, so the value passed at creation can be read back
    // as the new object's class.
    o.values[38] = image_text(value);
    return 0;
  }
  qwi_object* child(const char* n) override { return root.child(n); }
  int GetProperty(int32_t id, uint8_t* r, uint32_t s) override { return root.GetProperty(id, r, s); }
  int SetProperty(int32_t id, const uint8_t* v) override { return root.SetProperty(id, v); }
  void DeleteYourself() override {}
};

void fake_object::DeleteYourself() {
  note("delete");
  // The root has no parent and so is never destroyed this way.
  if (!parent) return;
  auto& list = parent->children;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->get() == this) {
      // Erasing the owning pointer destroys this object and its children and invalidates the
      // loop's iterator, so the function must return at once without touching a member.
      list.erase(it);  // this object is gone now
      return;
    }
}

// A task with a fake window tree: Main (a form, with the child OK and the
// event onClick), Web (a browser), Sock (a socket).
struct window_fixture {
  workspace ws_;
  fake_sink sink;
  fake_system sys;
  std::vector<std::string> calls;
  fake_object* main = nullptr;
  window_fixture() {
    // This pointer is good until Main is deleted or replaced; after that the object has to be
    // looked up again by name.
    main = &sys.root.add("Main", 0);
    main->values[5] = "Hello";
    main->values[qwi::self] = "Main";
    main->events[in("ONCLICK")] = 24;
    main->add("OK", 12).values[5] = "OK";
    sys.root.add("Web", qwi::browser_class);
    sys.root.add("Sock", 55).values[5] = "socket";
    sys.root.values[5] = "system";
    // Set last, so the record starts empty for each fixture. As the pointer is global, two
    // fixtures alive at the same time would write into the list of the later one.
    g_calls = &calls;
  }
  // Without this a later test that uses a fake object without a fixture would write into a
  // destroyed list.
  ~window_fixture() { g_calls = nullptr; }
  // Runs `body` on a task's fiber whose System object is the fake.
  void on_task(std::function<void(test_task&)> body) {
    test_task t(&sink, ws_.w(), std::move(body));
    // The System object must be in place before run() starts the fiber, since the body may read a
    // property in its first step.
    t.system_object = &sys;
    run(t);
  }
};

struct get_case {
  const char* object;
  const char* path;
  const char* property;
  int code;
  const char* value;  // the result's text, "" for none checked
  const char* call;   // the call the objects saw, "" for none
};

TEST(WindowObjects, ReadsGoToTheRightSide) {
  // Main's CAPTION is fetched on the main side, while the socket's is fetched on the task's own
  // side. SELF, user properties and handlers are also read without a hand-over. An unknown name is
  // 12 for a form, but the browser gets it as a named property with id -1. A missing object gives
  // 88, except that asking for DELETE or SELF succeeds with an empty result.
  const get_case cases[] = {
      {"Main", "", "CAPTION", 0, "Hello", "main:get 5"},
      {"Main", "OK", "CAPTION", 0, "OK", "main:get 5"},
      {"Main", "NOSUCH.OK", "CAPTION", 88, "", ""},
      {"⎕", "", "CAPTION", 0, "system", "main:get 5"},
      {"#", "", "CAPTION", 0, "system", "main:get 5"},
      {"main", "", "CAPTION", 88, "", ""},  // names are compared exactly
      {"Main", "", "SELF", 0, "Main", "task:get 99"},
      {"Main", "", "∆COUNT", 0, "delta", "task:delta get"},
      {"Main", "", "ONCLICK", 0, "handler", "task:callback 24"},
      {"Main", "", "NOSUCH", 12, "", ""},
      {"Web", "", "NOSUCH", 0, "named", "main:named get -1 NOSUCH"},
      {"Sock", "", "CAPTION", 0, "socket", "task:get 5"},
      {"Sock", "", "DELETE", 12, "", "main:get 270"},
      {"Gone", "", "DELETE", 0, "", ""},
      {"Gone", "", "SELF", 0, "", ""},
      {"Gone", "", "CAPTION", 88, "", ""},
  };
  for (const get_case& c : cases) {
    SCOPED_TRACE(std::string(c.object) + "." + c.path + " " + c.property);
    // A new fixture for each case, so the list of calls belongs to this case alone.
    window_fixture f;
    int code = -1;
    // Filled with a value that is no valid image, so a result that was never written cannot pass
    // for an empty one.
    std::vector<uint8_t> result(400, 0xEE);
    f.on_task([&](test_task& t) {
      code = t.qwi_get_property(in(c.property).c_str(), in(c.object).c_str(), in(c.path).c_str(), result.data(), 400);
    });
    EXPECT_EQ(code, c.code);
    if (*c.value) { EXPECT_EQ(image_text(result.data()), c.value); }
    if (std::string(c.property) == "SELF" && std::string(c.object) == "Gone") { EXPECT_EQ(image_text(result.data()), ""); }
    if (std::string(c.property) == "DELETE" && std::string(c.object) == "Gone") {
      EXPECT_EQ(result[arr::type], ty::integer);  // the empty matrix
      EXPECT_EQ(rd16(result.data() + arr::rank4), 8);
    }
    // The whole list is compared, so an extra call or one on the wrong side fails as well as a
    // missing one.
    EXPECT_EQ(f.calls, *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
  }
}

TEST(WindowObjects, AReadBelowTheLeastSpaceTouchesNothing) {
  window_fixture f;
  std::vector<uint8_t> result(300, 0xEE);
  f.on_task([&](test_task& t) {
    // The image of "Hello" takes just 24 bytes and would fit in 255. The refusal comes from the
    // space itself, before an object is called, and so does not depend on the value.
    EXPECT_EQ(t.qwi_get_property(in("CAPTION").c_str(), in("Main").c_str(), "", result.data(), 255), 4);
  });
  EXPECT_TRUE(f.calls.empty());
  EXPECT_EQ(result[0], 0xEE);
}

TEST(WindowObjects, AValueKeptAsideIsReadAgainWithEnoughSpace) {
  window_fixture f;
  // Its image is 416 bytes: 300 is enough space to start a read but too little for this value, and
  // 1000 is enough for both.
  const std::vector<uint8_t> big = text_image(std::string(400, 'x'));
  f.sys.kept_aside = std::make_unique<std::vector<uint8_t>>(big);
  std::vector<uint8_t> result(1000, 0);
  f.on_task([&](test_task& t) {
    // Null names ask for the value kept aside and not for a property. The failed try must leave
    // the value where it is and report the 416 bytes needed, or the caller could not come back
    // with a larger buffer.
    EXPECT_EQ(t.qwi_get_property(nullptr, nullptr, nullptr, result.data(), 300), 4);
    EXPECT_TRUE(t.more_data_);
    EXPECT_EQ(t.size_needed_, big.size());
    ASSERT_TRUE(f.sys.kept_aside) << "the value stays for the next try";
    EXPECT_EQ(t.qwi_get_property(nullptr, nullptr, nullptr, result.data(), 1000), 0);
    EXPECT_FALSE(t.more_data_);
    EXPECT_EQ(image_text(result.data()), std::string(400, 'x'));
    EXPECT_FALSE(f.sys.kept_aside) << "released once read";
    EXPECT_EQ(t.qwi_get_property(nullptr, nullptr, nullptr, result.data(), 1000), 0);
    EXPECT_EQ(result[arr::type], ty::integer) << "nothing kept: the empty matrix";
    // A read with a name forgets a value kept aside.
    f.sys.kept_aside = std::make_unique<std::vector<uint8_t>>(big);
    // The code of this read does not matter here; what counts is that naming a property drops the
    // old value, so a later read without names cannot return stale data.
    t.qwi_get_property(in("CAPTION").c_str(), in("Main").c_str(), "", result.data(), 1000);
    EXPECT_FALSE(f.sys.kept_aside);
  });
}

struct set_case {
  const char* object;
  const char* property;
  int code;
  std::vector<std::string> calls;
};

TEST(WindowObjects, WritesGoToTheRightSide) {
  // Handlers are added on the main side, although the read table finds them on the task's side. A
  // missing object gives 88 for a plain property or a handler, but 12 for a user property. NEW
  // works whether or not the name is taken: for Sock it makes a second object without deleting the
  // first.
  const set_case cases[] = {
      {"Main", "CAPTION", 0, {"main:set 5"}},
      {"Main", "∆COUNT", 0, {"task:delta set"}},
      {"Gone", "∆COUNT", 12, {}},
      {"Main", "NOSUCH", 12, {}},
      {"Web", "NOSUCH", 0, {"main:named set -1 NOSUCH"}},
      {"Sock", "CAPTION", 0, {"task:set 5"}},
      {"Sock", "NEW", 0, {"main:new Sock"}},
      {"Main", "ONCLICK", 0, {"main:add callback 24"}},
      {"Gone", "ONCLICK", 88, {}},
      {"Main", "SET", 0, {"main:set method"}},
      {"Gone", "CAPTION", 88, {}},
      {"Gone", "NEW", 0, {"main:new Gone"}},
  };
  for (const set_case& c : cases) {
    SCOPED_TRACE(std::string(c.object) + " " + c.property);
    window_fixture f;
    const auto value = text_image("Form");
    int code = -1;
    f.on_task([&](test_task& t) {
      code = t.qwi_set_property(in(c.property).c_str(), in(c.object).c_str(), "", value.data());
    });
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(f.calls, c.calls);
  }
}

TEST(WindowObjects, SetsMarkTheirPropertyAndHandlersAreHooked) {
  window_fixture f;
  const auto value = text_image("Bye");
  f.on_task([&](test_task& t) {
    EXPECT_EQ(t.qwi_set_property(in("CAPTION").c_str(), in("Main").c_str(), "", value.data()), 0);
    // From here the object refuses sets, so CLASS, though a known property, must not be marked.
    // The mark belongs after the answer, not before the call.
    f.main->set_answer = 12;
    EXPECT_EQ(t.qwi_set_property(in("CLASS").c_str(), in("Main").c_str(), "", value.data()), 12);
    f.main->set_answer = 0;
    // Adding a handler hooks its event, 24, and leaves the property marks alone, which is why
    // flagged holds nothing but 5 at the end.
    EXPECT_EQ(t.qwi_set_property(in("ONCLICK").c_str(), in("Main").c_str(), "", value.data()), 0);
    // Both directions are tried: an exception thrown while the main side serves a set or a get
    // must come back to the task as a code and must not unwind through the switch between them.
    f.main->throws = true;
    EXPECT_EQ(t.qwi_set_property(in("CAPTION").c_str(), in("Main").c_str(), "", value.data()), 12)
        << "an exception on the main side is a DOMAIN ERROR";
    std::vector<uint8_t> result(400);
    EXPECT_EQ(t.qwi_get_property(in("CAPTION").c_str(), in("Main").c_str(), "", result.data(), 400), 12);
  });
  EXPECT_EQ(f.main->values[5], "Bye");
  EXPECT_EQ(f.main->flagged, std::vector<int32_t>{5}) << "only the successful set of a table property";
  EXPECT_EQ(f.main->hooked, std::vector<int32_t>{24});
}

TEST(WindowObjects, CreateReplacesAnObjectOfTheSameName) {
  window_fixture f;
  const auto value = text_image("Button");
  f.on_task([&](test_task& t) {
    EXPECT_EQ(t.qwi_set_property(in("CREATE").c_str(), in("Main").c_str(), "", value.data()), 0);
  });
  // The order matters: with the new object made first, a delete by name would find the older one
  // or leave two for a moment.
  EXPECT_EQ(f.calls, (std::vector<std::string>{"main:delete", "main:new Main"}));
  // Looked up afresh because f.main points to the destroyed object. The cast is valid since the
  // tree holds nothing but fake_object nodes.
  auto* made = static_cast<fake_object*>(f.sys.child(in("Main").c_str()));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->values[38], "Button");
  EXPECT_EQ(made->child(in("OK").c_str()), nullptr) << "the old object went with its children";
}

TEST(WindowObjects, APendingWindowOpensOnceOnTheMainSide) {
  window_fixture f;
  // The first call takes this pointer and clears it, so the second finds nothing to open and makes
  // no hand-over; the single "main:open" below shows both.
  f.sys.pending_window = f.main;
  f.on_task([&](test_task& t) {
    t.OpenPendingWindow();
    t.OpenPendingWindow();  // nothing waits now
  });
  EXPECT_TRUE(f.main->opened);
  EXPECT_EQ(f.sys.pending_window, nullptr);
  EXPECT_EQ(f.calls, std::vector<std::string>{"main:open"});
}

TEST(WindowObjects, WithoutASystemObjectNoObjectExists) {
  workspace a;
  fake_sink s;
  // The task is never started: the calls below come straight from the test, with no fiber and no
  // System object set. They answer as for a missing object, except NEW, which has nothing to
  // create the object in and gives 24.
  test_task t(&s, a.w(), [](test_task&) {});
  std::vector<uint8_t> result(300);
  EXPECT_EQ(t.qwi_get_property(in("CAPTION").c_str(), in("Main").c_str(), "", result.data(), 300), 88);
  EXPECT_EQ(t.qwi_get_property(in("DELETE").c_str(), in("Main").c_str(), "", result.data(), 300), 0);
  const auto value = text_image("Form");
  EXPECT_EQ(t.qwi_set_property(in("NEW").c_str(), in("Main").c_str(), "", value.data()), 24);
  EXPECT_EQ(t.qwi_set_property(in("CAPTION").c_str(), in("Main").c_str(), "", value.data()), 88);
}

// --- ⎕CC and the cursor over a session text ----------------------------------------------

struct cc_case {
  int code;
  std::vector<std::string> lines;
  size_t line, column;
};

// The caret starts before the "f" of "defgh". Code 18 deletes that character, giving "degh", and
// 19 puts a blank before it, giving "de fgh". Code 16 empties the line and then pads it with two
// blanks so that column 2 still exists. Codes 10 and 11 give the same text because the caret is on
// the last line. Codes 50 and 109 change nothing, yet still answer 0.
TEST(SessionControls, QuadCCCodesOnTheSessionText) {
  // Each starts from the lines "abc", "defgh" with the caret at line 1, column 2.
  const cc_case cases[] = {
      {1, {""}, 0, 0},
      {2, {"abc", "defgh"}, 0, 0},
      {3, {"abc", "defgh"}, 1, 0},
      {4, {"abc", "defgh"}, 0, 2},
      {5, {"abc", "defgh", "  "}, 2, 2},  // the last line: a new line, padded to the column
      {6, {"abc", "defgh"}, 1, 1},
      {7, {"abc", "defgh"}, 1, 3},
      {10, {"abc", "de"}, 1, 2},
      {11, {"abc", "de"}, 1, 2},
      {16, {"abc", "  "}, 1, 2},
      {17, {"abc", "  ", "defgh"}, 1, 2},  // the new empty line is padded to the column
      {18, {"abc", "degh"}, 1, 2},
      {19, {"abc", "de fgh"}, 1, 2},
      {35, {"abc", "defgh"}, 1, 2},
      {50, {"abc", "defgh"}, 1, 2},
      {109, {"abc", "defgh"}, 1, 2},
  };
  for (const cc_case& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code));
    workspace a;
    fake_sink s;
    s.text_.set({"abc", "defgh"}, 1, 2);
    test_task t(&s, a.w(), [&](test_task& self) { EXPECT_EQ(self.quadcc(c.code), 0); });
    run(t);
    EXPECT_EQ(s.text_.shown(), c.lines);
    EXPECT_EQ(s.text_.line, c.line);
    EXPECT_EQ(s.text_.column, c.column);
    // Checked for all codes, so a beep from any code but 35 fails too.
    EXPECT_EQ(s.text_.beeps, c.code == 35 ? 1 : 0);
  }
}

TEST(SessionControls, QuadCCFourOnTheFirstLineStaysOnIt) {
  workspace a;
  fake_sink s;
  s.text_.set({"abcdef", "x"}, 0, 4);
  test_task t(&s, a.w(), [&](test_task& self) { self.quadcc(4); });
  run(t);
  EXPECT_EQ(s.text_.line, 0u);
  EXPECT_EQ(s.text_.column, 4u);
}

TEST(SessionControls, ColoursAndTheCursorMove) {
  workspace a;
  fake_sink s;
  s.text_.set({"ab"}, 0, 1);
  test_task t(&s, a.w(), [&](test_task& self) {
    self.quadcc(103);
    EXPECT_EQ(s.text_.colour, 255);
    self.quadcc(105);
    EXPECT_EQ(s.text_.colour, 0xFF0000);
    self.quadcc(108);
    EXPECT_EQ(s.text_.colour, 65535);
    // A column past 254 stops there; missing lines and blanks are added.
    EXPECT_EQ(self.cursor_add(300, 2), 0);
    EXPECT_EQ(s.text_.line, 2u);
    EXPECT_EQ(s.text_.column, 254u);
    EXPECT_EQ(s.text_.lines.size(), 3u);
    EXPECT_EQ(s.text_.lines[2], std::vector<uint8_t>(254, ch::blank));
    // Line -1 is the caret's line.
    EXPECT_EQ(self.cursor_add(1, -1), 0);
    EXPECT_EQ(s.text_.line, 2u);
    EXPECT_EQ(s.text_.column, 1u);
    self.cursor_x(7);
    EXPECT_EQ(s.text_.line, 2u);
    EXPECT_EQ(s.text_.column, 7u);
    // Four numbers in the order column, line, columns less one and visible lines; the last two are
    // what fake_text answers, 79 and 24.
    const int32_t* at = self.GetCursorAddress();
    EXPECT_EQ(std::vector<int32_t>(at, at + 4), (std::vector<int32_t>{7, 2, 79, 24}));
  });
  run(t);
}

TEST(SessionControls, TheCaretLineIsAtMostSeventySevenCharacters) {
  workspace a;
  fake_sink s;
  s.caret = internal(std::string(100, 'q'));
  test_task t(&s, a.w(), [](test_task&) {});
  const uint8_t* line = nullptr;
  size_t n = 0;
  // 100 characters are offered and the first 77 come back, with the length given separately from
  // the pointer.
  t.get_cur_line(&line, &n);
  EXPECT_EQ(n, 77u);
  EXPECT_EQ(std::vector<uint8_t>(line, line + n), internal(std::string(77, 'q')));
}

// --- Stops -------------------------------------------------------------------------------

TEST(Stops, SteppingStopsOnlyWhereTheStepModeSays) {
  struct step_case {
    int mode;
    // The value stack grows downwards, so a deeper call has a lower pointer: -40 is inside a
    // called function and 40 is back in the caller.
    int32_t depth_change;  // the value-stack pointer against the last stop's
    int answer;
  };
  // Modes 1 and 3 differ only at equal depth: stepping over stops on the next line of the same
  // function, and running to its end does not. An answer of 2 means the function runs on.
  const step_case cases[] = {
      {1, -40, 2},  // step over: a deeper call runs on
      {1, 0, 0},    // the next line of the same function stops
      {1, 40, 0},   // back in the caller
      {3, 0, 2},    // run to the end of the function
      {3, -40, 2},
      {3, 40, 0},
      {2, -40, 0},  // step in stops everywhere
  };
  for (const step_case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " change " + std::to_string(c.depth_change));
    workspace a;
    fake_sink s;
    test_task t(&s, a.w(), [](test_task&) {});
    ws* w = a.w();
    const uint32_t sp = w->sp;
    // Sets up the state as if the last stop had been at this depth with this mode, so a single
    // call to function_stopped decides the case.
    t.step_depth_ = sp;
    t.step_mode_ = c.mode;
    // The sum is formed in signed numbers because the change may be negative.
    w->sp = static_cast<uint32_t>(static_cast<int32_t>(sp) + c.depth_change);
    EXPECT_EQ(t.function_stopped(0, 3, 1, 0), c.answer);
    EXPECT_EQ(s.stops.size(), c.answer == 2 ? 0u : 1u);
    // A real stop becomes the new reference depth for the next step. A stop that is passed over
    // must leave the old one, or stepping over a call would continue inside it.
    if (c.answer != 2) { EXPECT_EQ(t.step_depth_, w->sp) << "the depth of the stop is kept"; }
    w->sp = sp;
  }
}

TEST(Stops, TheSessionIsToldWhatStopped) {
  workspace a;
  fake_sink s;
  test_task t(&s, a.w(), [](test_task&) {});
  ws* w = a.w();
  // The error text as an array in the workspace: two lines, then more than 299 characters in all.
  std::string message = "DOMAIN ERROR\r" + std::string(400, 'z');
  const auto image = text_image(message);
  // The image is copied to heap_top but heap_top is not advanced, so the array is not reserved;
  // its offset is what function_stopped receives as the error text.
  const uint32_t at = w->heap_top;
  std::memcpy(w->at(at), image.data(), image.size());

  s.stop_answer = 1;
  // The settings are shared by the whole process, so the old value is kept and put back for the
  // tests that follow.
  const int32_t action = settings().function_error_action;
  settings().function_error_action = 2;
  EXPECT_EQ(t.function_stopped(0, 4, 2, at), 1);
  ASSERT_EQ(s.stops.size(), 1u);
  const stop_report& e = s.stops[0];
  EXPECT_EQ(e.caption, "Stopped in Execute");
  EXPECT_TRUE(e.error);
  EXPECT_EQ(e.reason, 2);
  // The message has 413 characters. The limit of 299 includes the line feed added after the
  // carriage return: 12 letters, the two line-end characters and 285 of the "z".
  ASSERT_EQ(e.text.size(), 299u);
  EXPECT_EQ(utf8(std::vector<uint8_t>(e.text.begin(), e.text.begin() + 12)), "DOMAIN ERROR");
  EXPECT_EQ(e.text[12], ch::carriage_return);
  EXPECT_EQ(e.text[13], ch::line_feed);

  // With "function_error_action" 0 an error is reported in the session without asking.
  settings().function_error_action = 0;
  EXPECT_EQ(t.function_stopped(0, 4, 2, at), 0);
  EXPECT_EQ(s.stops.size(), 1u);
  settings().function_error_action = action;

  // A session without a window of its own is not asked: the stop reports as usual.
  s.has_text = false;
  EXPECT_EQ(t.function_stopped(0, 4, 0, 0), 0);
  EXPECT_EQ(s.stops.size(), 1u);
}

TEST(Stops, AStopMetByAWatchExpressionIsReportedAsWithoutTheDebugger) {
  workspace a;
  fake_sink s;
  test_task t(&s, a.w(), [](test_task&) {});
  s.watching = true;
  // The session would answer 1 if it were asked, so a result of 0 in the loop shows that it was
  // not.
  s.stop_answer = 1;
  for (int reason : {0, 1, 2}) {
    SCOPED_TRACE(reason);
    EXPECT_EQ(t.function_stopped(0, 3, reason, 0), 0);
  }
  EXPECT_TRUE(s.stops.empty());
  s.watching = false;
  EXPECT_EQ(t.function_stopped(0, 3, 0, 0), 1) << "the session is asked again once the watch is over";
}

TEST(SessionControls, WatchOutputGoesToTheWatchWindowInBoundedPieces) {
  workspace a;
  fake_sink s;
  test_task t(&s, a.w(), [](test_task&) {});
  s.watching = true;
  std::vector<uint8_t> text(3000, internal("a")[0]);
  t.LineSend(text.data(), text.size());
  t.FlushBuffer();
  // Equality with the whole text shows that cutting it into pieces lost, repeated or reordered
  // nothing.
  EXPECT_EQ(s.watched, text);
  EXPECT_TRUE(s.out.empty()) << "nothing reaches the session";
  for (size_t n : s.watch_pieces) EXPECT_LE(n, apl_task::watch_piece_size);
  s.watching = false;
  // Turning the watch off takes effect with the next output: these 10 characters reach the session
  // and the watched text stays at 3000.
  t.LineSend(text.data(), 10);
  t.FlushBuffer();
  EXPECT_EQ(s.out.size(), 10u);
  EXPECT_EQ(s.watched.size(), 3000u);
}

// A session with a debugger: what the stopped dialog answers, whether a debug window is
// open, and the windows brought up at the prompt.
struct debugger_sink final : session_sink {
  fake_text text_;
  bool window_open = false;
  int dialog_answer = 1;
  std::vector<stop_report> dialogs;
  std::vector<std::pair<int32_t, std::string>> brought_up;

  void append(const uint8_t*, size_t, bool) override {}
  void caret_line(std::vector<uint8_t>& line) override { line.clear(); }
  void fake_syscmd(apl_task&, const std::vector<uint8_t>&) override {}
  int one_keystroke(apl_task&) override { return 3; }
  bool poll_input(apl_task&, int) override { return false; }
  session_text* text() override { return &text_; }
  bool has_debugger() override { return true; }
  bool debug_window_open() override { return window_open; }
  int stopped_dialog(const stop_report& stop) override {
    dialogs.push_back(stop);
    return dialog_answer;
  }
  // A breakpoint comes without a text, and a string cannot be built from null, so null is recorded
  // as a marker.
  void bring_up_debug(int32_t reason, const char* text) override { brought_up.emplace_back(reason, text ? text : "(null)"); }
};

TEST(Stops, WithADebuggerTheStoppedDialogDecidesAndTheWindowComesUpAtThePrompt) {
  struct stop_case {
    const char* what;
    int reason;  // 0 a breakpoint, 2 an error
    int action;  // "function_error_action"
    bool window_open;
    int answer;  // the dialog's
    bool asked;
    int result;
    bool brought_up;
  };
  // For a breakpoint the dialog's 1, 2 and 3 become the results 1, 0 and 2, and a failed dialog
  // counts as Cancel. An error gives 0 even for OK; what OK changes there is that the debug window
  // comes up later. With a window already open, or with setting 1 for an error, no dialog is shown
  // and its answer of 2 has no effect.
  const stop_case cases[] = {
      {"breakpoint, OK", 0, 2, false, 1, true, 1, true},
      {"breakpoint, Cancel", 0, 2, false, 2, true, 0, false},
      {"breakpoint, Ignore", 0, 2, false, 3, true, 2, false},
      {"breakpoint, no dialog could be made", 0, 2, false, -1, true, 0, false},
      {"breakpoint, window open", 0, 2, true, 2, false, 1, true},
      {"error, OK", 2, 2, false, 1, true, 0, true},
      {"error, Cancel", 2, 2, false, 2, true, 0, false},
      {"error, setting 1", 2, 1, false, 2, false, 0, true},
      {"error, window open", 2, 2, true, 2, false, 0, true},
  };
  const int32_t action = settings().function_error_action;
  for (const stop_case& c : cases) {
    SCOPED_TRACE(c.what);
    workspace a;
    debugger_sink s;
    test_task t(&s, a.w(), [](test_task&) {});
    ws* w = a.w();
    const auto image = text_image("DOMAIN ERROR");
    const uint32_t at = w->heap_top;
    std::memcpy(w->at(at), image.data(), image.size());
    settings().function_error_action = c.action;
    s.window_open = c.window_open;
    s.dialog_answer = c.answer;
    EXPECT_EQ(t.function_stopped(0, 4, c.reason, c.reason == 2 ? at : 0), c.result);
    EXPECT_EQ(s.dialogs.size(), c.asked ? 1u : 0u);
    if (c.asked) { EXPECT_EQ(s.dialogs[0].error, c.reason == 2); }
    // The stop merely remembers that a window is wanted; the prompt brings it up and forgets the
    // request, so the second call below must add nothing.
    t.LineInPrologue();
    // Asserted and not just expected, because the first entry is read next.
    ASSERT_EQ(s.brought_up.size(), c.brought_up ? 1u : 0u);
    if (c.brought_up) {
      EXPECT_EQ(s.brought_up[0].first, c.reason);
      EXPECT_EQ(s.brought_up[0].second, c.reason == 2 ? "DOMAIN ERROR" : "(null)");
    }
    t.LineInPrologue();
    EXPECT_EQ(s.brought_up.size(), c.brought_up ? 1u : 0u) << "once only";
  }
  settings().function_error_action = action;
}

std::vector<std::string> g_boxes;
// Stands in for the message box so that the test does not wait for a user. What it was shown is
// kept in a global list, as "title|text|kind", which a test must clear before use.
int record_box(const std::string& text, const std::string& title, int kind) {
  g_boxes.push_back(title + "|" + text + "|" + std::to_string(kind));
  return 1;
}

TEST(Stops, ABreakpointInAPackagedApplicationEndsEveryTask) {
  workspace a, b;
  fake_sink s;
  test_task t(&s, a.w(), [](test_task&) {});
  test_task other(&s, b.w(), [](test_task&) {});
  // Set for the first workspace alone, yet the stop must also ask the task in the second one to
  // quit, since a packaged application ends as a whole.
  context_of(a.w()).packaged_start = pks::running;
  g_boxes.clear();
  set_message_box(record_box);
  EXPECT_EQ(t.function_stopped(0, 2, 0, 0), 0);
  // Removed before the checks, so that later tests do not go on recording boxes here.
  set_message_box(nullptr);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Application error (breakpoint hit)|Stopped in Execute|65"});
  EXPECT_TRUE(t.quit_requested());
  EXPECT_TRUE(other.quit_requested());
  EXPECT_TRUE(s.stops.empty());
}

// --- Editors and charts ------------------------------------------------------------------

TEST(EditorsAndCharts, RequestsReachTheSession) {
  workspace a;
  fake_sink s;
  test_task t(&s, a.w(), [](test_task&) {});
  // The name is cut to 100 characters on its way to the session, and the chart title below to 127.
  // A longer text is shortened, not refused.
  EXPECT_EQ(t.start_fse(std::string(150, 'F').c_str(), 1, -1), 0);
  EXPECT_EQ(s.fse_name, std::string(100, 'F'));
  EXPECT_EQ(s.fse_kind, 1);
  EXPECT_EQ(s.fse_option, -1);
  // 120 from the session is turned into success, while another code such as 68 is passed on
  // unchanged.
  s.fse_answer = 120;
  EXPECT_EQ(t.start_fse("G", 0, 0), 0) << "120 is no error";
  s.fse_answer = 68;
  EXPECT_EQ(t.start_fse("G", 0, 0), 68);

  // Three integers of 4 bytes after the 16-byte header make 28. The pointer comparison below shows
  // that the session gets this very array and not a copy.
  std::vector<uint8_t> numbers(28, 0);
  wr32(numbers.data() + 4, 28);
  numbers[arr::type] = ty::integer;
  wr16(numbers.data() + arr::rank4, 4);
  wr32(numbers.data() + arr::shape, 3);
  EXPECT_EQ(t.quadchart(numbers.data(), nullptr, std::string(200, 'T').c_str()), 0);
  EXPECT_EQ(s.chart_data, numbers.data());
  EXPECT_EQ(s.chart_left, nullptr);
  EXPECT_EQ(s.chart_title, std::string(127, 'T'));
  EXPECT_EQ(t.quadchart(numbers.data(), numbers.data(), nullptr), 0);
  EXPECT_EQ(s.chart_title, "(none)");

  // A session without windows for them answers 68.
  struct bare final : session_sink {
    void append(const uint8_t*, size_t, bool) override {}
    void caret_line(std::vector<uint8_t>& l) override { l.clear(); }
    void fake_syscmd(apl_task&, const std::vector<uint8_t>&) override {}
    int one_keystroke(apl_task&) override { return 3; }
    bool poll_input(apl_task&, int) override { return false; }
  } none;
  t.set_sink(&none);
  EXPECT_EQ(t.start_fse("G", 0, 0), 68);
  EXPECT_EQ(t.quadchart(numbers.data(), nullptr, nullptr), 68);
  // The bare sink is declared after the task and so destroyed before it; putting the first one
  // back keeps the task from holding a dangling pointer while it is destroyed.
  t.set_sink(&s);
}

// --- The processors' call-backs ----------------------------------------------------------

TEST(CallBacks, OutputGoesToTheCaptureUnlessAnErrorIsReported) {
  workspace a;
  fake_sink s;
  s.has_text = false;
  test_task t(&s, a.w(), [](test_task&) {});
  task_io* outer = current_task();
  // The exported calls take no task argument and work on the current one, so the task has to be
  // made current for the time of these calls.
  current_task() = &t;
  const kova_exports* x = apl_exports();
  t.syscmd_capture()->record();
  x->csend(internal("A")[0]);
  const std::string bc = in("BC");
  x->apl_line_send(bc.c_str());
  // While this bit is set, output passes by the capture even though it is recording, so an error
  // report is seen by the user and does not end up in the captured result.
  a.w()->state |= st::writing_error;
  x->csend(internal("E")[0]);
  a.w()->state &= static_cast<uint16_t>(~st::writing_error);
  t.FlushBuffer();
  // Put back before the first assertion that can leave the test early; otherwise the global would
  // keep the address of a destroyed task.
  current_task() = outer;
  command_capture* k = t.syscmd_capture();
  std::vector<uint8_t> got(static_cast<size_t>(k->length()));
  ASSERT_EQ(k->copy(got.data()), 0);
  std::vector<uint8_t> want = internal("ABC");
  // apl_line_send ends its line with a carriage return and csend does not, so "A" and "BC" join
  // into one captured line.
  want.push_back(ch::carriage_return);
  EXPECT_EQ(got, want);
  EXPECT_EQ(utf8(s.out), "E") << "the error report reached the session";
  k->kill();
}

}  // namespace
}  // namespace kova
