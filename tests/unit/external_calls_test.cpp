// The descriptors of external functions and the calls the external-call
// layer makes (the APL face is in the external_calls transcript).
#include <filesystem>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/system_error_dump.h"
#include "session/external_call.h"
#include "session/external_descriptor.h"
#include "host/charset.h"
#include "../support/piped_session.h"

namespace kova::test {
namespace {

using testing_support::piped_session;

na_descriptor parsed(const std::string& text, int32_t expect = 0) {
  na_descriptor d;
  EXPECT_EQ(parse_descriptor_text(text, d), expect) << text;
  return d;
}

TEST(ExternalDescriptor, TypeCodes) {
  const struct {
    const char* code;
    uint8_t type;
  } cases[] = {
      {"U1", nat::u1}, {"I1", nat::i1}, {"U2", nat::u2}, {"I2", nat::i2}, {"U", nat::u4}, {"U4", nat::u4},
      {"I", nat::i4},  {"I4", nat::i4}, {"U8", nat::u8}, {"I8", nat::i8}, {"C", nat::c},  {"CT", nat::c},
      {"CU", nat::cu}, {"W", nat::w},   {"F", nat::f4},  {"F4", nat::f4}, {"D4", nat::f4}, {"D", nat::f8},
      {"D8", nat::f8}, {"F8", nat::f8}, {"P", nat::p},   {"PT", nat::p},  {"PU", nat::pu}, {"IX", nat::none},
      {"I3", nat::none}, {"X", nat::none}, {"C[", nat::c}, {"I4}", nat::i4}, {"i4", nat::none},
  };
  for (const auto& c : cases) {
    const std::string s = c.code;
    const char* p = s.data();
    EXPECT_EQ(parse_type_string(&p, s.data() + s.size()), c.type) << c.code;
    if (c.type == nat::none) {
      EXPECT_EQ(p, s.data()) << c.code;
    }
  }
}

TEST(ExternalDescriptor, ResultLibraryFunctionAndArguments) {
  na_descriptor d = parsed("I4 libc.so.6|abs I4");
  EXPECT_EQ(d.result, nat::i4);
  EXPECT_FALSE(d.pointer_result);
  EXPECT_EQ(d.library, "libc.so.6");
  EXPECT_EQ(d.function, "abs");
  EXPECT_EQ(d.alignment, 8u);
  ASSERT_EQ(d.arguments.size(), 1u);
  EXPECT_EQ(d.items(), 1u);

  d = parsed(">C[*] libc.so.6|strchr <C[*] I4");
  EXPECT_TRUE(d.pointer_result);
  EXPECT_TRUE(d.result_star);
  ASSERT_EQ(d.arguments.size(), 2u);
  EXPECT_TRUE(d.arguments[0].star);
  EXPECT_EQ(d.arguments[0].direction, nadir::input);

  d = parsed("=P[ 20 ] lib|f >I2[3] =CU <{I1 I4}");
  EXPECT_EQ(d.result, nat::p);
  EXPECT_EQ(d.result_count, 20u);
  EXPECT_EQ(d.outputs, 2u);
  EXPECT_EQ(d.items(), 3u);
  EXPECT_EQ(d.arguments[0].count, 3u);
  EXPECT_EQ(d.arguments[2].type, nat::structure);

  // No code: the text starts with the library, and the function returns nothing.
  d = parsed("lib|f I4");
  EXPECT_EQ(d.result, nat::nothing);
  EXPECT_EQ(d.library, "lib");
  d = parsed(">lib|f");
  EXPECT_EQ(d.result, nat::nothing);
  EXPECT_FALSE(d.pointer_result);
  EXPECT_EQ(d.items(), 0u);
  // A bracket after a result by value belongs to the library name.
  EXPECT_EQ(parsed("I4[2] lib|f").library, "[2] lib");
  // Alignment, given or by the library's name.
  EXPECT_EQ(parsed("lib{a=2} more|f").alignment, 2u);
  EXPECT_EQ(parsed("lib{a=2} more|f").library, "lib");
  EXPECT_EQ(parsed("carbonlib|f").alignment, 2u);
  EXPECT_EQ(parsed("Carbon.framework|f").alignment, 2u);
  // Sixteen arguments are the most.
  std::string args;
  for (int i = 0; i < 16; ++i) args += " I4";
  EXPECT_EQ(parsed("lib|f" + args).arguments.size(), 16u);
}

TEST(ExternalDescriptor, MalformedOnesGiveTheirErrors) {
  std::string seventeen = "lib|f";
  for (int i = 0; i < 17; ++i) seventeen += " <{I4}";
  const struct {
    std::string text;
    int32_t code;
  } cases[] = {
      {"I4 lib", 112},           // no bar
      {"I4 lib{A=3}|f", 112},    // an alignment that is none
      {"I4 lib{A=2", 112},       // no bar after it
      {"P lib|f", 112},          // a string result by value
      {">I4[*] lib|f", 112},     // a star on a result that is not characters
      {">C[5 lib|f", 8},         // no closing bracket
      {"lib|f <<I4", 112},       // two prefixes
      {"lib|f IX", 112},         // no such code
      {"lib|f {I4}", 24},        // a structure without a prefix
      {"lib|f [3]", 24},         // a count without a code
      {"lib|f }", 112},          // a brace outside a structure
      {"lib|f <{I4", 112},       // a structure never closed
      {"lib|f <{I4 {I4}}", 24},  // a structure inside one
      {"lib|f <{<I4}", 112},     // a prefix inside one
      {"lib|f <{C[*]}", 112},    // a star inside one
      {"lib|f >C[*]", 112},      // a star on an output
      {"lib|f =C[*]", 112},
      {"lib|f <C[4", 8},
      {seventeen, 104},
  };
  for (const auto& c : cases) {
    na_descriptor d;
    EXPECT_EQ(parse_descriptor_text(c.text, d), c.code) << c.text;
  }
}

TEST(ExternalDescriptor, StructureLayout) {
  const struct {
    const char* text;
    uint32_t a;
    int64_t size;
    uint32_t fields;
  } cases[] = {
      {"{I1 I4}", 8, 8, 2}, {"{I1 I4}", 4, 8, 2}, {"{I1 I4}", 2, 8, 2}, {"{I1 I4}", 1, 8, 2},
      {"{I1 I2 I1}", 1, 4, 3}, {"{I1 I2 I1}", 2, 8, 3}, {"{P[10]}", 8, 12, 1}, {"{F8 I1}", 8, 12, 2},
      {"{I1 F8}", 4, 12, 2}, {"{I1 F8}", 2, 12, 2}, {"{I1 F8}", 8, 16, 2}, {"{I4 [3] C}", 8, 16, 2},
      {"{I4 X}", 8, -1, 0}, {"{C[2}", 8, -1, 0},
  };
  for (const auto& c : cases) {
    const std::string text = "lib{A=" + std::to_string(c.a) + "}|f <" + c.text;
    na_descriptor d;
    const int32_t r = parse_descriptor_text(text, d);
    if (c.size < 0) {
      EXPECT_NE(r, 0) << text;
      continue;
    }
    ASSERT_EQ(r, 0) << text;
    EXPECT_EQ(static_cast<int64_t>(d.arguments[0].struct_size), c.size) << text;
    EXPECT_EQ(d.arguments[0].fields.size(), c.fields) << text;
  }
  // The argument's layout agrees, and its buffer is sized to the largest
  // field alignment: {F8 I1} is 12 bytes, as C has it 16.
  const na_descriptor d = parsed("lib|f <{F8 I1} <{I1 I4}");
  EXPECT_EQ(d.arguments[0].struct_size, 12u);
  EXPECT_EQ(d.arguments[0].struct_align, 8u);
  EXPECT_EQ(d.arguments[0].fields[1].offset, 8u);
  EXPECT_EQ(d.arguments[1].fields[1].offset, 4u);
  EXPECT_EQ(d.arguments[1].struct_size, 8u);
  EXPECT_EQ(parsed("lib{A=1}|f <{I1 I4}").arguments[0].fields[1].offset, 1u);
}

TEST(ExternalDescriptor, InternalTextDropsALeadingArrowAndReadsAtMost999) {
  std::vector<uint8_t> text{ch::up_arrow};
  for (char c : std::string("I4 libc.so.6|abs")) text.push_back(fontin(static_cast<uint8_t>(c)));
  na_descriptor d;
  ASSERT_EQ(parse_descriptor(text.data(), static_cast<uint32_t>(text.size()), d), 0);
  EXPECT_EQ(d.result, nat::i4);
  EXPECT_EQ(d.function, "abs");
  // An argument beyond the 999th character is not read.
  text.resize(999, fontin(' '));
  for (char c : std::string(" IX")) text.push_back(fontin(static_cast<uint8_t>(c)));
  ASSERT_EQ(parse_descriptor(text.data(), static_cast<uint32_t>(text.size()), d), 0);
  EXPECT_TRUE(d.arguments.empty());
}

// --- Calls ---------------------------------------------------------------------------------

std::vector<uint8_t> internal(const std::string& s) { return utf8_to_internal(s).text; }

// An integer scalar image.
std::vector<uint8_t> int_scalar(int32_t v) {
  std::vector<uint8_t> p(16, 0);
  wr32(p.data() + 4, 16);
  p[8] = ty::integer;
  wri32(p.data() + 12, v);
  return p;
}

struct ExternalCalls : ::testing::Test {
  piped_session s;
  std::unique_ptr<external_calls> layer = make_external_calls();
  int32_t call(const std::string& descriptor, const uint8_t* right, uint32_t size) {
    const auto d = internal(descriptor);
    return layer->execute_external(nullptr, right, d.data(), static_cast<uint32_t>(d.size()), s.w->at(s.w->heap_top),
                                   size, s.w);
  }
  uint32_t room() { return s.w->sp - s.w->heap_top - 100; }
};

TEST_F(ExternalCalls, AnswersAtTheSpaceGiven) {
  const auto right = int_scalar(-42);
  ASSERT_EQ(call("I4 libc.so.6|abs I4", right.data(), room()), 0);
  const uint8_t* z = s.w->at(s.w->heap_top);
  EXPECT_EQ(rd32(z + 4), 16u);
  EXPECT_EQ(z[8], ty::integer);
  EXPECT_EQ(rdi32(z + 12), 42);
  EXPECT_EQ(call("libc.so.6|srand U4", right.data(), room()), 1);  // no result
}

TEST_F(ExternalCalls, DeclaredArgumentsWithoutARightArgumentAreAValenceError) {
  EXPECT_EQ(call("I4 libc.so.6|abs I4", nullptr, room()), err::valence);
  // Outputs alone read nothing from it.
  EXPECT_EQ(call("I4 libc.so.6|sigemptyset >U1[128]", nullptr, room()), 0);
}

TEST_F(ExternalCalls, TooLittleSpaceIsWsFullBeforeTheCall) {
  const auto right = int_scalar(3);
  EXPECT_EQ(call("I4 libc.so.6|abs I4", right.data(), 99), err::ws_full);
  EXPECT_EQ(call("I4 libc.so.6|abs I4", right.data(), 100), err::ws_full);
  EXPECT_EQ(call("I4 libc.so.6|abs I4", right.data(), 200), 0);
  // A buffer that does not fit beside the answer.
  EXPECT_EQ(call("libc.so.6|memset >U1[100] I4 U4", right.data(), 600), err::ws_full);
}

// A function that writes past the buffer it was given damages the guard
// after it: a system error, the workspace dumped and cleared.
TEST_F(ExternalCalls, AWriteBeyondABufferIsASystemError) {
  char folder[] = "/tmp/kova_extcall_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  static std::string dump_folder;
  dump_folder = std::string(folder) + "/";
  set_dump_folder([](ws*) { return dump_folder; });

  // memset(buffer, 65, n): the U1[4] output's buffer holds 16 bytes.
  std::vector<uint8_t> right(28, 0);
  wr32(right.data() + 4, 28);
  right[8] = ty::integer;
  wr16(right.data() + 10, 4);
  wr32(right.data() + 12, 3);
  wri32(right.data() + 20, 65);
  wri32(right.data() + 24, 16);
  ASSERT_EQ(call("libc.so.6|memset >U1[4] I4 U4", right.data(), room()), 0);
  EXPECT_EQ(s.w->at(s.w->heap_top)[16], 65);

  wri32(right.data() + 24, 17);
  bool thrown = false;
  try {
    call("libc.so.6|memset >U1[4] I4 U4", right.data(), room());
  } catch (const system_error&) {
    thrown = true;
  }
  EXPECT_TRUE(thrown);
  struct stat st{};
  EXPECT_EQ(::stat((dump_folder + "KOVAERR0.dmp").c_str(), &st), 0);
  const std::string out = s.text();
  EXPECT_NE(out.find("SYSTEM ERROR"), std::string::npos) << out;
  { std::error_code ignored; std::filesystem::remove_all(std::string(folder), ignored); }
}

// A cleared or replaced workspace keeps nothing of the external calls made
// in it: the library a call opened is closed, and the clear tells the layer.
TEST_F(ExternalCalls, AClearedWorkspaceKeepsNoLibraryOrPreparedCall) {
  auto loaded = [] {
    void* h = dlopen("libbz2.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
  };
  ASSERT_FALSE(loaded()) << "the test needs a library nothing else has opened";
  ASSERT_EQ(call("I4 libbz2.so.1|BZ2_bzlibVersion", nullptr, room()), 0);
  EXPECT_TRUE(loaded());
  layer->workspace_replaced();
  EXPECT_FALSE(loaded());
  ASSERT_EQ(call("I4 libbz2.so.1|BZ2_bzlibVersion", nullptr, room()), 0);  // opened again

  struct recording final : external_calls {
    int* told;
    explicit recording(int* t) : told(t) {}
    void workspace_replaced() override { ++*told; }
  };
  int told = 0;
  auto kept = std::move(s.ctx.externals);
  s.ctx.externals = std::make_unique<recording>(&told);
  clear_ws(s.w);
  EXPECT_EQ(told, 1);
  s.ctx.externals = std::move(kept);
}

}  // namespace
}  // namespace kova::test
