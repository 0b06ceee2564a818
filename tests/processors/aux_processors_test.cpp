// Auxiliary processors: the devices of the host channel's component 20, the
// shared variables of processors 3 and 800, and a session that uses them.
// The test processor (ap100.so) keeps the last value written to it.
#include "processors/processors.h"

#include <filesystem>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/supervisor.h"
#include "core/workspace.h"
#include "host/charset.h"
#include "../support/script_session.h"

namespace kova {
namespace {

const std::string echo_path = KOVA_AP100_PATH;

// An array image of internal characters from an ASCII text.
std::vector<uint8_t> text_image(const std::string& s) {
  std::vector<uint8_t> b(16 + ((s.size() + 3) & ~size_t{3}), 0);
  wr32(b.data() + 4, static_cast<uint32_t>(b.size()));
  b[8] = 11;
  wr16(b.data() + 10, 4);
  wr32(b.data() + 12, static_cast<uint32_t>(s.size()));
  for (size_t i = 0; i < s.size(); ++i) b[16 + i] = fontin(static_cast<uint8_t>(s[i]));
  return b;
}

std::vector<uint8_t> int_image(const std::vector<int32_t>& v, uint8_t type = 7) {
  std::vector<uint8_t> b(16 + 4 * v.size(), 0);
  wr32(b.data() + 4, static_cast<uint32_t>(b.size()));
  b[8] = type;
  wr16(b.data() + 10, 4);
  wr32(b.data() + 12, static_cast<uint32_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) wri32(b.data() + 16 + 4 * i, v[i]);
  return b;
}

std::vector<int32_t> ints_of(const uint8_t* p) {
  std::vector<int32_t> v;
  for (uint32_t i = 0; i < rd32(p + 12); ++i) v.push_back(rdi32(p + 16 + 4 * i));
  return v;
}

// The text of a character vector or the rows of a matrix, in ASCII.
std::string text_of(const uint8_t* p) {
  const uint32_t rank = rd16(p + 10) / 4;
  uint32_t n = 1;
  for (uint32_t a = 0; a < rank; ++a) n *= rd32(p + 12 + 4 * a);
  std::string s;
  for (uint32_t i = 0; i < n; ++i) s.push_back(static_cast<char>(fontout(p[12 + 4 * rank + i])));
  return s;
}

struct interpreter {
  ws_context ctx{1u << 20};
  ws* w = ctx.block();
  std::vector<uint8_t> out = std::vector<uint8_t>(4096);
  std::string last_error() {
    EXPECT_EQ(r1000_ap(1, 0, 0, out.data(), 4096, 0, w), 0);
    return text_of(out.data());
  }
};

TEST(Processors, DeviceMessages) {
  interpreter t;
  EXPECT_EQ(t.last_error(), "No error message available");
  const std::vector<uint8_t> echo = text_image(echo_path);
  struct row {
    int32_t operation, number;
    std::vector<uint8_t> value;
    int code;
    const char* message;
  };
  const std::vector<row> refused = {
      {1, 100, echo, 68, "invalid tie number"},
      {1, 0, echo, 68, "invalid tie number"},
      {2, 5, {}, 68, "invalid tie number"},
      {3, 5, int_image({1}), 68, "invalid tie number"},
  };
  for (const row& r : refused) {
    EXPECT_EQ(w1000_ap(r.operation, r.number, 0, r.value.empty() ? nullptr : r.value.data(), t.w), r.code);
    EXPECT_EQ(t.last_error(), r.message) << r.operation << " " << r.number;
  }
  EXPECT_EQ(w1000_ap(1, 5, 0, int_image({1}).data(), t.w), 12);
  EXPECT_EQ(w1000_ap(1, 5, 0, text_image(std::string(513, 'a')).data(), t.w), 20);
  EXPECT_EQ(w1000_ap(1, 5, 0, text_image(std::string(512, 'a')).data(), t.w), 88);  // accepted, not found
  EXPECT_EQ(w1000_ap(1, 5, 0, text_image("libc.so.6").data(), t.w), 44);           // no entry point
  EXPECT_EQ(w1000_ap(9, 5, 0, echo.data(), t.w), 24);

  ASSERT_EQ(w1000_ap(1, 5, 0, echo.data(), t.w), 0);
  EXPECT_EQ(t.last_error(), "No error message available");
  EXPECT_EQ(w1000_ap(1, 5, 0, echo.data(), t.w), 68);
  EXPECT_EQ(t.last_error(), "duplicate tie number");
  ASSERT_EQ(w1000_ap(1, 7, 0, echo.data(), t.w), 0);

  EXPECT_EQ(r1000_ap(3, 5, 0, t.out.data(), 4096, 0, t.w), 28);  // nothing written yet
  ASSERT_EQ(w1000_ap(3, 5, 0, int_image({1, 2, 3}).data(), t.w), 0);
  EXPECT_EQ(r1000_ap(3, 5, 0, t.out.data(), 255, 0, t.w), 4);
  ASSERT_EQ(r1000_ap(3, 5, 0, t.out.data(), 4096, 0, t.w), 0);
  EXPECT_EQ(rd32(t.out.data()), 0u);
  EXPECT_EQ(ints_of(t.out.data()), (std::vector<int32_t>{1, 2, 3}));

  ASSERT_EQ(r1000_ap(4, 0, 0, t.out.data(), 4096, 0, t.w), 0);
  EXPECT_EQ(ints_of(t.out.data()), (std::vector<int32_t>{5, 7}));
  EXPECT_EQ(r1000_ap(4, 0, 0, t.out.data(), 256 + 8, 0, t.w), 4);  // 8 bytes leave nothing over
  EXPECT_EQ(r1000_ap(4, 0, 0, t.out.data(), 256 + 9, 0, t.w), 0);
  ASSERT_EQ(r1000_ap(5, 0, 0, t.out.data(), 4096, 0, t.w), 0);
  EXPECT_EQ(rd32(t.out.data() + 12), 2u);
  EXPECT_EQ(text_of(t.out.data()), echo_path + echo_path);
  EXPECT_EQ(r1000_ap(0, 0, 0, t.out.data(), 4096, 0, t.w), 24);
  // The error text must leave room: the capacity less 256 above its length.
  EXPECT_EQ(r1000_ap(1, 0, 0, t.out.data(), 255, 0, t.w), 4);

  EXPECT_EQ(w1000_ap(2, 5, 0, nullptr, t.w), 0);
  ASSERT_EQ(r1000_ap(4, 0, 0, t.out.data(), 4096, 0, t.w), 0);
  EXPECT_EQ(ints_of(t.out.data()), (std::vector<int32_t>{7}));
  unload_all_aps(t.w);  // as a clear does
  ASSERT_EQ(r1000_ap(4, 0, 0, t.out.data(), 4096, 0, t.w), 0);
  EXPECT_EQ(rd32(t.out.data() + 12), 0u);
}

TEST(Processors, TheTableHoldsTwoHundredDevicesAndVariablesTogether) {
  interpreter t;
  uint32_t handle = 0;
  ASSERT_EQ(w1000_ap(1, 1, 0, text_image(echo_path).data(), t.w), 0);
  for (int i = 1; i < aps::table_size; ++i) ASSERT_EQ(svar_offer(3, &handle, "V", t.w), 2) << i;
  EXPECT_EQ(svar_offer(3, &handle, "V", t.w), 0);
  EXPECT_EQ(w1000_ap(1, 2, 0, text_image(echo_path).data(), t.w), 68);
  EXPECT_EQ(t.last_error(), "number of processors limit exceeded");
  // Shared variables are no devices.
  ASSERT_EQ(r1000_ap(4, 0, 0, t.out.data(), 4096, 0, t.w), 0);
  EXPECT_EQ(ints_of(t.out.data()), (std::vector<int32_t>{1}));
  ASSERT_EQ(r1000_ap(5, 0, 0, t.out.data(), 4096, 0, t.w), 0);
  EXPECT_EQ(rd32(t.out.data() + 12), 1u);
}

TEST(Processors, ProcessorThreeNamesItsLibraryByItsFirstValue) {
  interpreter t;
  uint32_t handle = 0, length = 0;
  ASSERT_EQ(svar_offer(3, &handle, "Y", t.w), 2);
  EXPECT_GE(handle, 100u);
  EXPECT_EQ(svar_referenced(3, handle, t.out.data(), 4096, &length, t.w), 24);
  const std::vector<uint8_t> numbers = int_image({1, 2, 3});
  EXPECT_EQ(svar_specified(3, handle, numbers.data(), 28, t.w), 12);
  EXPECT_EQ(svar_specified(3, handle, text_image("").data(), 16, t.w), 20);
  EXPECT_EQ(svar_specified(3, handle, text_image(std::string(512, 'a')).data(), 528, t.w), 20);
  EXPECT_EQ(svar_specified(3, handle, text_image("no_such_processor").data(), 36, t.w), 88);
  const std::vector<uint8_t> echo = text_image(echo_path);
  ASSERT_EQ(svar_specified(3, handle, echo.data(), static_cast<uint32_t>(echo.size()), t.w), 0);
  ASSERT_EQ(svar_specified(3, handle, numbers.data(), 28, t.w), 0);
  ASSERT_EQ(svar_referenced(3, handle, t.out.data(), 4096, &length, t.w), 0);
  EXPECT_EQ(length, 28u);
  EXPECT_EQ(ints_of(t.out.data()), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(svar_retract(3, handle, t.w), 2);
  EXPECT_EQ(svar_referenced(3, handle, t.out.data(), 4096, &length, t.w), 28);
  EXPECT_EQ(svar_specified(3, handle, numbers.data(), 28, t.w), 28);
  EXPECT_EQ(svar_retract(3, handle, t.w), 2);
  // Other processors below 100 are no partners here, and use up a handle.
  uint32_t next = 0;
  EXPECT_EQ(svar_offer(42, &next, "Z", t.w), 0);
  EXPECT_EQ(next, handle + 1);
}

TEST(Processors, ProcessorEightHundredSharesBetweenInterpreters) {
  interpreter a, b;
  const uint32_t before = common_svar_count();
  uint32_t ha = 0, hb = 0, hc = 0, hd = 0, length = 0;
  ASSERT_EQ(svar_offer(800, &ha, "CV_SHARED", a.w), 2);
  ASSERT_EQ(svar_offer(800, &hb, "CV_SHARED", b.w), 2);
  EXPECT_EQ(ha, hb);
  EXPECT_EQ(svar_referenced(800, ha, a.out.data(), 4096, &length, a.w), 28);
  ASSERT_EQ(svar_offer(800, &hc, "CV_LEFT", a.w), 2);
  ASSERT_EQ(svar_offer(800, &hd, "CV_RIGHT", a.w), 2);
  std::vector<uint8_t> v = int_image({4, 5});
  wr32(v.data(), 0x12345678);  // the heap's word of the block: not kept
  ASSERT_EQ(svar_specified(800, ha, v.data(), 24, a.w), 0);
  EXPECT_EQ(svar_referenced(800, hb, b.out.data(), 24, &length, b.w), 4);
  ASSERT_EQ(svar_referenced(800, hb, b.out.data(), 25, &length, b.w), 0);
  EXPECT_EQ(rd32(b.out.data()), 0u);
  EXPECT_EQ(ints_of(b.out.data()), (std::vector<int32_t>{4, 5}));
  for (uint32_t h : {hc, hd}) ASSERT_EQ(svar_specified(800, h, v.data(), 24, a.w), 0);
  // One retraction leaves the value for the other partner; a variable in
  // the middle of the list goes without harm to its neighbours.
  EXPECT_EQ(svar_retract(800, ha, a.w), 2);
  ASSERT_EQ(svar_referenced(800, hb, b.out.data(), 4096, &length, b.w), 0);
  EXPECT_EQ(svar_retract(800, hc, a.w), 2);
  EXPECT_EQ(svar_referenced(800, hd, a.out.data(), 4096, &length, a.w), 0);
  EXPECT_EQ(svar_retract(800, hb, b.w), 2);
  EXPECT_EQ(svar_referenced(800, hb, b.out.data(), 4096, &length, b.w), 68);
  EXPECT_EQ(svar_specified(800, hb, v.data(), 24, b.w), 68);
  EXPECT_EQ(svar_retract(800, hd, a.w), 2);
  EXPECT_EQ(svar_retract(800, 0, a.w), 2);
  EXPECT_EQ(common_svar_count(), before);
}

TEST(Processors, ProcessorEightHundredKeepsObjectReferencesNull) {
  interpreter a;
  uint32_t h = 0, length = 0;
  ASSERT_EQ(svar_offer(800, &h, "CV_REFS", a.w), 2);
  // A nested pair: a reference vector and a number.
  std::vector<uint8_t> refs = int_image({5, 9}, 14), one = int_image({3});
  std::vector<uint8_t> n(24, 0);
  n[8] = 15;
  wr16(n.data() + 10, 4);
  wr32(n.data() + 12, 2);
  wr32(n.data() + 16, 24);
  wr32(n.data() + 20, 24 + static_cast<uint32_t>(refs.size()));
  n.insert(n.end(), refs.begin(), refs.end());
  n.insert(n.end(), one.begin(), one.end());
  wr32(n.data() + 4, static_cast<uint32_t>(n.size()));
  ASSERT_EQ(svar_specified(800, h, n.data(), static_cast<uint32_t>(n.size()), a.w), 0);
  ASSERT_EQ(svar_referenced(800, h, a.out.data(), 4096, &length, a.w), 0);
  EXPECT_EQ(ints_of(a.out.data() + 24), (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(ints_of(a.out.data() + 24 + refs.size()), (std::vector<int32_t>{3}));
  EXPECT_EQ(ints_of(n.data() + 24), (std::vector<int32_t>{5, 9}));  // the value given is not touched
  svar_retract(800, h, a.w);
}

TEST(Processors, SharedVariablesInASession) {
  install_processor_service();
  ws_context ctx(1u << 20);
  const std::string out = testing_support::run_script(
      "800 ⎕SVO 'X'\nX←42\nX\nX←⊂'ab' 1\nX\n⎕SVR 'X'\n"
      "3 ⎕SVO 'Y'\nY\nY←'" + echo_path + "'\nY←1 2 3\nY\n⎕SVR 'Y'\nY\n",
      ctx);
  set_shared_variable_service(nullptr);
  EXPECT_EQ(out,
            "CLEAR WS\n2\n42\n  ab 1\n2\n2\nNONCE ERROR\n      Y\n      ^\n1 2 3\n2\n"
            "VALUE ERROR\n      Y\n      ^\n");
}

// A name as the interpreter offers it: in the internal character set.
std::string internal_name(const std::string& ascii) {
  std::string s;
  for (char c : ascii) s.push_back(static_cast<char>(fontin(static_cast<uint8_t>(c))));
  return s;
}

// A folder of its own for the workspaces a test saves.
struct scratch_folder {
  std::string path;
  scratch_folder() {
    char name[] = "/tmp/kova_shares_XXXXXX";
    path = mkdtemp(name);
  }
  ~scratch_folder() { { std::error_code ignored; std::filesystem::remove_all(path, ignored); } }
};

// The partner (another interpreter) shares a variable with 42 in it; a
// session shares it too, sees the 42, and then gives its workspace up in
// some way. Seen from the partner: once it retracts as well nobody holds
// the variable, so the session's share ended with its workspace.
TEST(Processors, ProcessorEightHundredSharesEndWithTheWorkspace) {
  install_processor_service();
  scratch_folder dir;
  const std::string src = dir.path + "/src", other = dir.path + "/other";
  struct row {
    std::string name, script, output;
  };
  // Each case its own name, so that a share left behind by one cannot hide another's.
  const std::vector<row> rows = {
      {"CL", "800 ⎕SVO 'CL'\nCL\n)CLEAR\n⎕NC 'CL'\n", "CLEAR WS\n2\n42\nCLEAR WS\n0\n"},
      {"LD", ")SAVE " + other + "\n800 ⎕SVO 'LD'\nLD\n)LOAD " + other + "\n⎕NC 'LD'\n", ""},
      // A local shared variable at the function's exit; a shared result
      // gives the value its share holds.
      {"FX", "∇F;FX\n800 ⎕SVO 'FX'\nFX\n∇\nF\n⎕NC 'FX'\n", "CLEAR WS\n2\n42\n0\n"},
      {"R", "∇R←G\n800 ⎕SVO 'R'\n∇\nG\n⎕NC 'R'\n", "CLEAR WS\n2\n42\n0\n"},
      // )COPY replaces the shared variable with the saved one.
      {"CP", "CP←5\n)SAVE " + src + "\n)CLEAR\n800 ⎕SVO 'CP'\nCP\n)COPY " + src + " CP\nCP\n", ""},
      {"OF", "800 ⎕SVO 'OF'\n)OFF\n", "CLEAR WS\n2\n"},
      // (saved as CONTINUE in the current folder: the scratch folder here)
      {"CT", "800 ⎕SVO 'CT'\n)CONTINUE\n", ""},
  };
  for (const row& r : rows) {
    interpreter partner;
    const uint32_t before = common_svar_count();
    uint32_t h = 0, length = 0;
    ASSERT_EQ(svar_offer(800, &h, internal_name(r.name).c_str(), partner.w), 2);
    ASSERT_EQ(svar_specified(800, h, int_image({42}, 7).data(), 20, partner.w), 0);
    ws_context session(1u << 20);
    char* here = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    const std::string out = testing_support::run_script(r.script, session);
    EXPECT_EQ(chdir(here), 0);
    std::free(here);
    // (The lines of )SAVE and )LOAD hold the time: those are not compared.)
    if (!r.output.empty()) {
      EXPECT_EQ(out, r.output) << r.script;
    }
    // The partner's value stays while it holds the share.
    ASSERT_EQ(svar_referenced(800, h, partner.out.data(), 4096, &length, partner.w), 0) << r.script;
    EXPECT_EQ(ints_of(partner.out.data()), (std::vector<int32_t>{42}));
    EXPECT_EQ(svar_retract(800, h, partner.w), 2);
    EXPECT_EQ(common_svar_count(), before) << r.script;
  }
  set_shared_variable_service(nullptr);
}

// The shares in a saved image belonged to the session that saved it: the
// loaded workspace's shared variables have no value, and no processor is
// told (here the image's share and the loading session's are one
// variable, which the partner still holds afterwards).
TEST(Processors, ALoadedWorkspacesSharesHaveNoValue) {
  install_processor_service();
  scratch_folder dir;
  const std::string image = dir.path + "/held";
  interpreter partner;
  const uint32_t before = common_svar_count();
  uint32_t h = 0, length = 0;
  ASSERT_EQ(svar_offer(800, &h, internal_name("Y").c_str(), partner.w), 2);
  ASSERT_EQ(svar_specified(800, h, int_image({42}, 7).data(), 20, partner.w), 0);
  ws_context first(1u << 20), second(1u << 20);
  testing_support::run_script(")WSID " + image + "\n800 ⎕SVO 'Y'\n)SAVE\n)CLEAR\n", first);
  const std::string out =
      testing_support::run_script("800 ⎕SVO 'Y'\n)LOAD " + image + "\n⎕NC 'Y'\nY←7\nY\n", second);
  EXPECT_NE(out.find("SAVED"), std::string::npos);
  EXPECT_EQ(out.substr(out.find('\n', out.find("SAVED")) + 1), "0\n7\n");
  ASSERT_EQ(svar_referenced(800, h, partner.out.data(), 4096, &length, partner.w), 0);
  EXPECT_EQ(ints_of(partner.out.data()), (std::vector<int32_t>{42}));

  // The same for the shares a suspended function holds: its local one, and
  // the global one its local name hides. Clearing the loaded state
  // indicator then retracts nothing.
  ws_context third(1u << 20), fourth(1u << 20);
  testing_support::run_script(")WSID " + image + "\n800 ⎕SVO 'Y'\n∇F;Y\n800 ⎕SVO 'Y'\n÷0\n∇\nF\n)SAVE\n)CLEAR\n",
                              third);
  const std::string out2 =
      testing_support::run_script("800 ⎕SVO 'Y'\n)LOAD " + image + "\n⎕NC 'Y'\n)SIC\n⎕NC 'Y'\n", fourth);
  EXPECT_EQ(out2.substr(out2.find('\n', out2.find("SAVED")) + 1), "0\n0\n");
  ASSERT_EQ(svar_referenced(800, h, partner.out.data(), 4096, &length, partner.w), 0);
  EXPECT_EQ(ints_of(partner.out.data()), (std::vector<int32_t>{42}));
  EXPECT_EQ(svar_retract(800, h, partner.w), 2);
  EXPECT_EQ(common_svar_count(), before);
  set_shared_variable_service(nullptr);
}

}  // namespace
}  // namespace kova
