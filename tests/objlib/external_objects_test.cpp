// Objects of external architectures against a recording library: how
// architectures are named, numbered and limited, what the library hears
// (Open, New, Delete, Close and their order), the crossing of handles and
// numbers, and the dead instances a load leaves.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/heap.h"
#include "core/host_links.h"
#include "core/object_pool.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "objects/external_objects.h"
#include "format/object_display.h"
#include "host/charset.h"
#include "../support/array_builder.h"
#include "../support/function_fixture.h"
#include "../support/script_session.h"

namespace kova {
namespace {

using testing_support::push_scalar;
using testing_support::push_vector;

TEST(external_names, library_name_and_number) {
  struct row {
    const char* name;
    const char* library;  // "" refused
    int number;
  };
  const row rows[] = {
      {"TEST", "kovaobj_test", -1},   {".NET", "kovaobj_net", 3},   {"Net", "kovaobj_net", 3},
      {"JAVA", "kovaobj_java", 4},    {"ruby", "kovaobj_ruby", 5},  {"apl", "kovaobj_apl", 0},
      {"a.b_9", "kovaobj_a.b_9", -1}, {"../etc", "", -1},           {"a/b", "", -1},
      {"x y", "", -1},                {"", "", -1},                 {"caf\xe9", "", -1},
      {"..", "kovaobj_..", -1},
  };
  for (const row& r : rows) {
    EXPECT_EQ(external_library_name(r.name), r.library) << r.name;
    EXPECT_EQ(architecture_number(r.name), r.number) << r.name;
  }
  EXPECT_EQ(architecture_number(std::string(1, static_cast<char>(fontout(ch::quad)))), 1);
}

TEST(external_names, member_paths) {
  struct row {
    std::vector<uint8_t> path;
    const char* name;
    bool as_reference;
  };
  auto in = [](const std::string& s) {
    std::vector<uint8_t> t;
    for (char c : s) t.push_back(c == '#' ? ch::quad : fontin(static_cast<uint8_t>(c)));
    return t;
  };
  const row rows[] = {
      {in("Value"), "Value", false},
      {in("Value.#REF"), "Value", true},
      {in("Value.#ref"), "Value", true},
      {in("A$.B"), "A.B", false},
      {in("A$$"), "A$", false},
      {in("X$.#REF"), nullptr, false},  // the dot is literal: no reference asked
  };
  for (const row& r : rows) {
    std::vector<uint8_t> p = r.path;
    p.push_back(0);
    bool as_reference = false;
    const std::string name = member_path_text(reinterpret_cast<const char*>(p.data()), as_reference, nullptr);
    if (r.name) EXPECT_EQ(name, r.name);
    else EXPECT_EQ(name.substr(0, 2), "X.");
    EXPECT_EQ(as_reference, r.as_reference) << name;
  }
}

struct recording : ::testing::Test {
  test::started_context ctx{2u << 20};
  ws* w = ctx.block();
  void* lib = nullptr;
  const char* (*log)() = nullptr;
  std::vector<std::string> loaded;  // the library names asked for

  void SetUp() override {
    lib = dlopen(KOVAOBJ_RECORD_PATH, RTLD_NOW);
    ASSERT_NE(lib, nullptr);
    log = reinterpret_cast<const char* (*)()>(dlsym(lib, "kovaobj_record_log"));
    reinterpret_cast<void (*)()>(dlsym(lib, "kovaobj_record_reset"))();
    set_external_library_loader(
        [this](const std::string& name) {
          loaded.push_back(name);
          return host_load_library(KOVAOBJ_RECORD_PATH);
        },
        w);
    run("");  // a clear workspace
  }
  void TearDown() override { dlclose(lib); }

  std::string run(const std::string& script) { return testing_support::run_script(script, ctx); }
  std::string text() const { return log(); }

  // A new object of architecture `name`, held by the test.
  uint32_t make(const std::string& name) {
    push_vector(w, ty::character, {double(fontin('X'))});
    int number = extarch::by_name;
    const uint32_t object = external_new(number, name, read_entry(w, w->sp).value, w);
    inc_object_reference_count(object, w);
    return object;
  }
  uint32_t record(uint32_t object) { return find_object_instance(object, w); }
  uint32_t handle(uint32_t object) { return rd32(w->at(record(object) + objrec::members)); }
  uint8_t arch(uint32_t object) { return w->at(record(object))[objrec::arch]; }
};

TEST_F(recording, further_architectures_are_numbered_up_to_fourteen) {
  for (int i = 1; i <= 14; ++i) {
    int number = extarch::by_name;
    ASSERT_NE(find_external_interface(number, "R" + std::to_string(i), w), nullptr) << i;
    EXPECT_EQ(number, 5 + i);
  }
  int number = extarch::by_name;
  EXPECT_EQ(find_external_interface(number, "r15", w), nullptr);
  number = extarch::by_name;
  EXPECT_NE(find_external_interface(number, "r3", w), nullptr);  // loaded already
  EXPECT_EQ(number, 8);
  // A name the path cannot take never reaches the loader.
  number = extarch::by_name;
  EXPECT_EQ(find_external_interface(number, "../r1", w), nullptr);
  EXPECT_EQ(loaded.size(), 14u);
  EXPECT_EQ(loaded.front(), "kovaobj_r1");
  EXPECT_EQ(w->task_vars, 0u);  // the table is never in the image
  EXPECT_THROW(require_external_interface(number = extarch::by_name, "r15", w), apl_error);

  // Closing frees the numbers; the first further name is 6 again.
  close_external_interfaces(w);
  number = extarch::by_name;
  ASSERT_NE(find_external_interface(number, "r9", w), nullptr);
  EXPECT_EQ(number, 6);
}

TEST_F(recording, clear_deletes_live_objects_then_closes) {
  const uint32_t a = make("rec");
  const uint32_t b = make("rec");
  const uint32_t c = make("rec");
  EXPECT_EQ(arch(a), 6);
  EXPECT_EQ(handle(b), 2u);
  dec_object_reference_count(c, w);  // gone at once: the library hears of it
  EXPECT_EQ(text(), "open 1;new 1:1;new 1:2;new 1:3;delete 1:3;");
  clear_and_announce(w);  // what )CLEAR runs
  EXPECT_EQ(text(), "open 1;new 1:1;new 1:2;new 1:3;delete 1:3;delete 1:1;delete 1:2;close 1;");
  // The next use opens the library again.
  make("rec");
  const std::string t = text();
  EXPECT_EQ(t.substr(t.size() - 15), "open 2;new 2:1;");
}

TEST_F(recording, every_handle_makes_a_new_object) {
  const uint32_t a = make("rec");
  external_run_method(a, "Twice", 0, false, w);
  const stack top = read_entry(w, w->sp);
  EXPECT_TRUE(top.flags & seb::counted);
  const uint32_t z = top.value;
  ASSERT_EQ(arr_type(w, z), ty::object_ref);
  const uint32_t n1 = rd32(w->at(arr_data(w, z))), n2 = rd32(w->at(arr_data(w, z) + 4));
  EXPECT_NE(n1, n2);
  for (uint32_t n : {n1, n2}) {
    EXPECT_NE(n, a);
    EXPECT_EQ(arch(n), arch(a));
    EXPECT_EQ(handle(n), handle(a));
    EXPECT_EQ(rd32(w->at(record(n) + objrec::ref_count)), 1u);
  }

  // A nested answer: the handle becomes an object, the NaN the largest double.
  external_run_method(a, "Pair", 0, false, w);
  const uint32_t p = read_entry(w, w->sp).value;
  ASSERT_EQ(arr_type(w, p), ty::nested);
  const uint32_t first = p + rd32(w->at(arr_data(w, p)));
  const uint32_t second = p + rd32(w->at(arr_data(w, p) + 4));
  const uint32_t n3 = rd32(w->at(arr_data(w, first)));
  EXPECT_NE(n3, 0u);
  EXPECT_NE(n3, n1);
  EXPECT_EQ(handle(n3), handle(a));
  EXPECT_EQ(rdf64(w->at(arr_data(w, second))), std::numeric_limits<double>::max());

  external_get_property(a, "Minus", false, w);
  const uint32_t m = read_entry(w, w->sp).value;
  ASSERT_EQ(arr_type(w, m), ty::floating);
  EXPECT_FALSE(std::signbit(rdf64(w->at(arr_data(w, m)))));
  EXPECT_EQ(rdf64(w->at(arr_data(w, m) + 8)), -std::numeric_limits<double>::max());
}

TEST_F(recording, arguments_take_only_objects_of_the_architecture) {
  const uint32_t a = make("rec");
  const uint32_t other = make("other");
  const uint32_t internal = create_object_instance(objrec::header_size, w);
  w->at(internal)[objrec::arch] = objrec::arch_apl;
  const uint32_t internal_number = rd32(w->at(internal + objrec::number));
  inc_object_reference_count(internal_number, w);
  for (uint32_t bad : {internal_number, other}) {
    push_scalar(w, ty::object_ref, bad);
    EXPECT_THROW(external_run_method(a, "Twice", read_entry(w, w->sp).value, false, w), apl_error) << bad;
  }
  // An object of the architecture passes as its handle, a null one as 0.
  uint8_t area[64];
  push_vector(w, ty::object_ref, {double(a), 0});
  internal_to_objref(read_entry(w, w->sp).value, area, arch(a), 512, w);
  EXPECT_EQ(rd32(area + 16), handle(a));
  EXPECT_EQ(rd32(area + 20), 0u);
  EXPECT_THROW(internal_to_objref(read_entry(w, w->sp).value, area, arch(a), 270, w), apl_error);  // no room to spare
}

TEST_F(recording, member_paths_over_the_limit) {
  const uint32_t a = make("rec");
  std::string path(1024, static_cast<char>(fontin('A')));
  bool as_reference = false;
  EXPECT_THROW(member_path_text(path.c_str(), as_reference, w), apl_error);
  path.resize(1023);
  EXPECT_EQ(member_path_text(path.c_str(), as_reference, w).size(), 1023u);
  EXPECT_EQ(text(), "open 1;new 1:1;");
  (void)a;
}

TEST_F(recording, display_names_architecture_and_class) {
  const uint32_t a = make("rec");
  const display_text t = fmt_object(a, 100, false, true, w);
  std::string s;
  for (uint8_t c : t) s.push_back(static_cast<char>(fontout(c)));
  EXPECT_EQ(s, "[rec:Thing]");
  const display_text plain = fmt_object(a, 100, false, false, w);
  s.clear();
  for (uint8_t c : plain) s.push_back(static_cast<char>(fontout(c)));
  EXPECT_EQ(s, "[rec object]");
}

// A session: )CLEAR sends Delete for every live object, then Close; a load
// closes the library the same way, and the loaded objects are dead instances
// that reach no library.
TEST_F(recording, sessions_clear_and_load) {
  std::string out = run("C←'REC' ⎕NEW 'Thing'\nD←C,'REC' ⎕NEW 'Thing'\n)CLEAR\n");
  EXPECT_EQ(text(), "open 1;new 1:1;new 1:2;delete 1:1;delete 1:2;close 1;");

  char dir[] = "/tmp/kova_extobj_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir), 0);
  out = run("C←'REC' ⎕NEW 'Thing'\nC\n)SAVE EXTWS\n)LOAD EXTWS\nC\nC.Minus\n");
  EXPECT_EQ(chdir(old), 0);
  unlink((std::string(dir) + "/EXTWS").c_str());
  rmdir(dir);
  // Nothing after the load's Close: the dead object reaches no library.
  EXPECT_EQ(text().substr(std::string("open 1;new 1:1;new 1:2;delete 1:1;delete 1:2;close 1;").size()),
            "open 2;new 2:1;delete 2:1;close 2;");
  EXPECT_NE(out.find("[rec:Thing]"), std::string::npos) << out;
  EXPECT_NE(out.find("[DELETED CLASS]"), std::string::npos) << out;
  EXPECT_NE(out.find("VALUE ERROR"), std::string::npos) << out;
}

TEST_F(recording, loaded_objects_are_dead_instances) {
  const uint32_t a = make("rec");
  kill_external_objects(w);
  EXPECT_EQ(arch(a), objrec::arch_apl);
  EXPECT_EQ(handle(a), 0u);
  EXPECT_EQ(rd32(w->at(record(a) + objrec::class_word)), 0u);
  EXPECT_EQ(rd32(w->at(record(a) + objrec::ref_count)), 1u);
  dec_object_reference_count(a, w);  // no library hears of a dead one
  EXPECT_EQ(text(), "open 1;new 1:1;");
}

// The object system names reach the library: ⎕CLASS walks ClassRef and
// Parent, ⎕BASE asks Parent, ⎕CLONE Clone, and each name after a dot its own
// entry; a class's own reference stands for itself.
TEST_F(recording, object_names_reach_the_library) {
  const std::string out = run(
      "C←'REC' ⎕NEW 'Thing'\n"
      "K←⎕CLASS C\n⍴K\nK\n"
      "K[1].⎕HANDLE\nK[2].⎕HANDLE\n"
      "(⎕CLASS K[1])[1]≡K[1]\n"
      "C.⎕BASE\n"
      "Z←C.⎕CLONE 2\n⍴Z\nZ.⎕HANDLE\n"
      "C.⎕CLASSNAME\nC.⎕VAL\n(C.⎕CLASSREF).⎕HANDLE\nK[1].⎕CLASSREF≡K[1]\n"
      "C.⎕NL 2 3\n"
      "N←'.NET' ⎕NEW 'Thing'\nN.⎕NL 2\n"
      "C.⎕NL 11\n"
      "('rec' ⎕GETCLASS 'Thing').⎕HANDLE\n"
      "C.⎕DS\n");
  const std::string expected_lines[] = {
      "2\n",                          // ⍴⎕CLASS C
      "{rec:Thing} {rec:Thing}\n",    // the class and its parent, class references
      "100\n200\n1\n",                // their handles; a class's ⎕CLASS begins with itself
      "{rec:Thing}\n",                // ⎕BASE
      "2\n2 3\n",                     // two clones, new handles
      "rec:Rec.Thing\n10\n100\n1\n",  // ⎕CLASSNAME, ⎕VAL, ⎕CLASSREF
      "Alpha\nZeta\n",                // sorted
      "Zeta\nAlpha\n",                // ".net" rows as the library gives them
      "DOMAIN ERROR\n",               // a name class past 10
      "100\n",                        // ⎕GETCLASS
  };
  size_t at = 0;
  for (const std::string& e : expected_lines) {
    const size_t found = out.find(e, at);
    ASSERT_NE(found, std::string::npos) << e << "\n--- in ---\n" << out.substr(at);
    at = found + e.size();
  }
  // ToString fails in this library: its code is raised.
  EXPECT_NE(out.find("DOMAIN ERROR", at), std::string::npos);
  const std::string t = text();
  EXPECT_NE(t.find("classref 1:1;parent 1:100;parent 1:200;"), std::string::npos) << t;
  EXPECT_NE(t.find("parent 0:1;"), std::string::npos) << t;    // ⎕BASE asks for the instance
  EXPECT_NE(t.find("clone 2:1;"), std::string::npos) << t;
  EXPECT_NE(t.find("nl 1:12;"), std::string::npos) << t;       // mask of classes 2 and 3
}

// ⎕EVAL, ⎕SETUP, ⎕CALL: the entries a library lacks, and the handles that
// cross both ways.
TEST_F(recording, direct_calls) {
  const std::string out = run(
      "'rec' ⎕EVAL 1\n"
      "'Rec' ⎕SETUP 0\n"
      "C←'REC' ⎕NEW 'Thing'\n"
      "Z←'rec' ⎕CALL 5 C ⎕NULL\n"
      "Z[1]\n(Z[2]).⎕HANDLE\nZ[2]≡C\nZ[3]≡⎕NULL\n"
      "'other' ⎕CALL 1 C\n");
  EXPECT_NE(out.find("Library for architecture 'rec' does not support direct evaluation\nDOMAIN ERROR"),
            std::string::npos) << out;
  EXPECT_NE(out.find("ready\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n5\n1\n0\n1\n"), std::string::npos) << out;  // a new object for the handle
  EXPECT_NE(out.find("Attempt to pass object of wrong architecture to external interface\nDOMAIN ERROR"),
            std::string::npos) << out;
  EXPECT_NE(text().find("call 0:"), std::string::npos) << text();
}

// A channel whose event queue is always empty: ⎕WE 0 ends at once.
struct quiet_channel : host_channel {
  int rd1000(int32_t component, int32_t& code, int32_t, int32_t, uint8_t* result, uint32_t space, ws*) override {
    if (component != hostch::events || space < 16) {
      code = hostch::nonce;
      return hostch::failed;
    }
    std::memset(result, 0, 16);
    wr32(result + 4, 16);
    result[arr::type] = ty::integer;
    wr16(result + arr::rank4, 4);
    return hostch::ok;
  }
};

// An event a library reports runs its handler under ⎕WE; the event names
// then describe it, and describe nothing outside a handler.
TEST_F(recording, library_events) {
  ctx.channel = std::make_unique<quiet_channel>();
  auto queue = reinterpret_cast<void (*)(const char*, uint32_t)>(dlsym(lib, "kovaobj_record_queue_event"));
  ASSERT_NE(queue, nullptr);
  queue("H", 1);
  const std::string out = run(
      "∇H\n[1] N←⎕EVN ⋄ T←⎕EVT ⋄ A←⎕WARG ⋄ E←⎕EVA ⋄ S←⎕WSELF\n[2] ∇\n"
      "C←'REC' ⎕NEW 'Thing'\n"
      "⍴⎕EVN\n⍴⎕WARG\n⎕EVT≡⎕NULL\n⍴⎕WSELF\n"
      "⍴⎕WE 0\n"
      "N\nT.⎕HANDLE\nT≡C\nA\nE\n⍴S\n");
  EXPECT_NE(out.find("\n0\n0\n1\n0\n"), std::string::npos) << out;  // no event yet
  EXPECT_NE(out.find("Click\n1\n0\n1 2 3\n1 2 3\n0\n"), std::string::npos) << out;
}

// ⎕WE with a non-zero left argument first throws away the pending events,
// the libraries' own among them: the handler never runs.
TEST_F(recording, flushing_discards_library_events) {
  ctx.channel = std::make_unique<quiet_channel>();
  auto queue = reinterpret_cast<void (*)(const char*, uint32_t)>(dlsym(lib, "kovaobj_record_queue_event"));
  ASSERT_NE(queue, nullptr);
  queue("H", 1);
  const std::string out =
      run("∇H\n[1] N←N+1\n[2] ∇\nN←0\nC←'REC' ⎕NEW 'Thing'\nZ←1 ⎕WE 0\nN\nZ←⎕WE 0\nN\n");
  ASSERT_GE(out.size(), 4u) << out;
  EXPECT_EQ(out.substr(out.size() - 4), "0\n0\n") << out;
}

// What a library writes is checked before it is used: an error text with no
// terminator is cut at its buffer's end, an answer longer than its area or
// whose shape claims more than it holds is refused.
TEST_F(recording, faulty_answers_are_refused) {
  const std::string out = run(
      "C←'REC' ⎕NEW 'Thing'\n"
      "C.Long 0\n"
      "C.Huge 0\n"
      "C.Wild 0\n"
      "C.Void 0\n"
      "⍴C.Void 0\n"
      "1+1\n");
  // The text shows folded at the line width: 255 of its characters.
  EXPECT_EQ(std::count(out.begin(), out.end(), 'x'), 255) << out;
  size_t errors = 0;
  for (size_t i = out.find("DOMAIN ERROR"); i != std::string::npos; i = out.find("DOMAIN ERROR", i + 1)) ++errors;
  EXPECT_EQ(errors, 3u) << out;
  EXPECT_NE(out.find("\n\n2\n"), std::string::npos) << out;  // a void result shows nothing; ⍴ of a scalar is empty
}

}  // namespace
}  // namespace kova

namespace kova {
namespace {

// The test architecture's Counter through the same calls dot notation makes.
TEST(test_architecture, counter) {
  test::started_context ctx{2u << 20};
  ws* w = ctx.block();
  set_external_library_loader([](const std::string&) { return host_load_library(KOVAOBJ_TEST_PATH); }, w);
  testing_support::run_script("", ctx);
  std::vector<double> name;
  for (char c : std::string("Counter")) name.push_back(fontin(static_cast<uint8_t>(c)));
  testing_support::push_vector(w, ty::character, name);
  int number = extarch::by_name;
  const uint32_t c = external_new(number, "TEST", read_entry(w, w->sp).value, w);
  inc_object_reference_count(c, w);
  std::string shown;
  for (uint8_t ch : fmt_object(c, 100, false, true, w)) shown.push_back(static_cast<char>(fontout(ch)));
  EXPECT_EQ(shown, "[test:Counter]");

  auto number_of = [&](uint32_t b) {
    return arr_type(w, b) == ty::integer ? rdi32(w->at(arr_data(w, b))) : rdf64(w->at(arr_data(w, b)));
  };
  external_get_property(c, "Value", false, w);
  EXPECT_EQ(number_of(read_entry(w, w->sp).value), 0);
  testing_support::push_scalar(w, ty::integer, 5);
  external_run_method(c, "Add", read_entry(w, w->sp).value, false, w);
  EXPECT_EQ(number_of(read_entry(w, w->sp).value), 5);
  testing_support::push_scalar(w, ty::floating, 2.5);
  external_set_property(c, "Value", read_entry(w, w->sp).value, w);
  external_get_property(c, "Value", false, w);
  EXPECT_EQ(number_of(read_entry(w, w->sp).value), 2.5);
  external_get_property(c, "Nan", false, w);
  EXPECT_EQ(number_of(read_entry(w, w->sp).value), std::numeric_limits<double>::max());
  EXPECT_THROW(external_get_property(c, "Nothing", false, w), apl_error);

  testing_support::push_vector(w, ty::character, {double(fontin('X'))});
  number = extarch::by_name;
  EXPECT_THROW(external_new(number, "test", read_entry(w, w->sp).value, w), apl_error);  // no such class
}

}  // namespace
}  // namespace kova
