// Packaged applications: the tree that packaging builds (names, property
// list, strings, the Workspace file), the start-up's check and read of that
// file, the packaged load, and a replacement that happens only when complete.
#include "commands/packaged_ws.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/function_fixture.h"
#include "../unit/evaluator_support.h"
#include "commands/workspace_commands.h"
#include "commands/workspace_file.h"
#include "core/heap.h"
#include "host/charset.h"
#include "host/settings.h"

namespace kova::test {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;

bytes read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
std::string read_text(const fs::path& p) {
  const bytes b = read_file(p);
  return std::string(b.begin(), b.end());
}
void write_file(const fs::path& p, const bytes& b) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
uint32_t le32(const bytes& b) { return b[0] | b[1] << 8 | b[2] << 16 | uint32_t{b[3]} << 24; }
// UTF-16LE of ASCII text.
std::string utf16(const std::string& s) {
  std::string out;
  for (char c : s) out += {c, '\0'};
  return out;
}

struct PackagedTest : ::testing::Test {
  PackagedTest() : ctx(1u << 20), w(ctx.block()) {
    ctx.lines = std::make_unique<session_lines>();
    clear_ws(w);
    task.w = w;
    ctx.task = &task;
    char templ[] = "/tmp/kova_packaged_XXXXXX";
    dir = mkdtemp(templ);
    packaged() = packaged_state{};
  }
  ~PackagedTest() override {
    fs::remove_all(dir);
    packaged() = packaged_state{};
  }
  void run(const std::string& line) { run_session_line(line, w); }
  // Every entry of the folder, to see that nothing is left behind.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  test::started_context ctx;
  ws* w;
  test_task task;
  fs::path dir;
};

TEST_F(PackagedTest, NamesOfTheApplication) {
  struct row {
    const char* target;
    const char* folder;
    const char* program;
  } rows[] = {
      {"My App", "My App.app", "My App"},
      {"Tool.APP", "Tool.APP", "Tool"},
      {"v1.2", "v1.2.app", "v1.2"},
      {"it's $(rm -rf x) `y`; \"q\" & <z>", "it's $(rm -rf x) `y`; \"q\" & <z>.app",
       "it's $(rm -rf x) `y`; \"q\" & <z>"},
  };
  const uintmax_t self_size = fs::file_size("/proc/self/exe");
  for (const row& r : rows) {
    ASSERT_EQ(make_packaged_ws((dir / r.target).string(), w), 0) << r.target;
    const fs::path program = dir / r.folder / "Contents" / "MacOS" / r.program;
    ASSERT_TRUE(fs::is_regular_file(program)) << program;
    EXPECT_EQ(fs::file_size(program), self_size) << r.target;
    EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none) << r.target;
    EXPECT_TRUE(fs::is_regular_file(dir / r.folder / "Contents" / "Resources" / "Workspace")) << r.target;
    EXPECT_EQ(bundle_of_executable(program.string()), (dir / r.folder).string());
  }
  // Nothing but the applications is left in the folder.
  EXPECT_EQ(entries().size(), std::size(rows));
  // A name that leaves no program name is refused.
  EXPECT_EQ(make_packaged_ws((dir / ".app").string(), w), 68);
  EXPECT_EQ(make_packaged_ws((dir / "sub/").string(), w), 68);
  EXPECT_EQ(make_packaged_ws((dir / "no such folder" / "X").string(), w), 68);
  EXPECT_EQ(entries().size(), std::size(rows));

  // The program is a copy of the one given; the special characters of the
  // name stay text in the property list and the strings.
  const std::string odd = read_text(dir / rows[3].folder / "Contents" / "Info.plist");
  EXPECT_NE(odd.find("<string>it's $(rm -rf x) `y`; \"q\" &amp; &lt;z&gt;</string>"), std::string::npos) << odd;
  const std::string strings =
      read_text(dir / rows[3].folder / "Contents" / "Resources" / "English.lproj" / "Localizable.strings");
  EXPECT_NE(strings.find(utf16("\"About\" = \"About it's $(rm -rf x) `y`; \\\"q\\\" & <z>")), std::string::npos);
}

TEST_F(PackagedTest, TheTextFiles) {
  settings().bundle_id = "org.example.calc";
  ASSERT_EQ(make_packaged_ws((dir / "Calc").string(), w), 0);
  settings().bundle_id = default_settings().bundle_id;
  const fs::path contents = dir / "Calc.app" / "Contents";
  EXPECT_EQ(read_text(contents / "PkgInfo"), "APPL????");
  EXPECT_EQ(read_text(contents / "Info.plist"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n"
            "<dict>\n"
            "\t<key>CFBundleDevelopmentRegion</key>\n\t<string>English</string>\n"
            "\t<key>CFBundleExecutable</key>\n\t<string>Calc</string>\n"
            "\t<key>CFBundleIdentifier</key>\n\t<string>org.example.calc</string>\n"
            "\t<key>CFBundleInfoDictionaryVersion</key>\n\t<string>6.0</string>\n"
            "\t<key>CFBundleName</key>\n\t<string>Calc</string>\n"
            "\t<key>CFBundlePackageType</key>\n\t<string>APPL</string>\n"
            "\t<key>CFBundleSignature</key>\n\t<string>????" "</string>\n"
            "\t<key>CFBundleVersion</key>\n\t<string>1.0</string>\n"
            "</dict>\n"
            "</plist>\n");
  const std::string ellipsis("\x26\x20", 2);  // U+2026
  EXPECT_EQ(read_text(contents / "Resources" / "English.lproj" / "Localizable.strings"),
            "\xFF\xFE" + utf16("/* \"About\" menu item text */\n\"About\" = \"About Calc") + ellipsis +
                utf16("\";\n\n/* Button labels in MsgBox system class */\n"
                      "\"Yes\" = \"Yes\";\n\"No\" = \"No\";\n\"Abort\" = \"Abort\";\n\"Retry\" = \"Retry\";\n"
                      "\"Ignore\" = \"Ignore\";\n\"OK\" = \"OK\";\n\"Cancel\" = \"Cancel\";\n"));
  // A name outside ASCII is decoded, not spread byte by byte.
  ASSERT_EQ(make_packaged_ws((dir / "Ünï").string(), w), 0);
  const std::string s = read_text(dir / "Ünï.app" / "Contents" / "Resources" / "English.lproj" / "Localizable.strings");
  EXPECT_NE(s.find(utf16("About ").substr(0, 12) + std::string("\xDC\x00n\x00\xEF\x00\x26\x20", 8)), std::string::npos);
}

TEST_F(PackagedTest, TheWorkspaceFile) {
  run("V←⍳10");
  run("C←'TEXT'");
  run("V←V,V");  // garbage that packaging collects
  // The size word: the setting while the workspace asks nothing, else its bytes in KB.
  struct row {
    int32_t app_ws_size;
    uint32_t word;
  } rows[] = {{0, 20480}, {10485760, 10240}, {10485760 + 1023, 10240}};
  for (const row& r : rows) {
    w->app_ws_size = r.app_ws_size;
    EXPECT_EQ(packaged_size_word(w), r.word);
    ASSERT_EQ(make_packaged_ws((dir / "S").string(), w), 0);
    const bytes file = read_file(dir / "S.app" / "Contents" / "Resources" / "Workspace");
    ASSERT_GE(file.size(), 504u);
    EXPECT_EQ(le32(file), r.word);
  }
  // The rest is the image )SAVE writes, and the workspace goes on as it was.
  const std::vector<uint8_t> before(w->at(0), w->at(w->heap_top));
  const uint32_t sp = w->sp;
  ASSERT_EQ(make_packaged_ws((dir / "S").string(), w), 0);
  EXPECT_EQ(std::vector<uint8_t>(w->at(0), w->at(w->heap_top)), before);
  EXPECT_EQ(w->sp, sp);
  ASSERT_EQ(wsfile::save_workspace((dir / "saved").string(), w), wsfile::status::ok);
  const bytes file = read_file(dir / "S.app" / "Contents" / "Resources" / "Workspace");
  EXPECT_EQ(bytes(file.begin() + 4, file.end()), read_file(dir / "saved"));
}

TEST_F(PackagedTest, CheckAndReadAtStart) {
  const fs::path bundle = dir / "B.app";
  fs::create_directories(bundle / "Contents" / "Resources");
  const fs::path file = bundle / "Contents" / "Resources" / "Workspace";
  EXPECT_EQ(check_packaged_ws(bundle.string()), 0);  // no file
  EXPECT_EQ(check_packaged_ws(""), 0);
  bytes image(600);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
  struct row {
    size_t image_bytes;
    uint32_t word;
    int64_t result;
  } rows[] = {{499, 100, 0}, {500, 100, 100}, {600, 0, -1}, {600, 0x80000000u, int64_t{0x80000000u}}};
  for (const row& r : rows) {
    bytes f = {static_cast<uint8_t>(r.word), static_cast<uint8_t>(r.word >> 8), static_cast<uint8_t>(r.word >> 16),
               static_cast<uint8_t>(r.word >> 24)};
    f.insert(f.end(), image.begin(), image.begin() + static_cast<std::ptrdiff_t>(r.image_bytes));
    write_file(file, f);
    packaged() = packaged_state{};
    EXPECT_EQ(check_packaged_ws(bundle.string()), r.result) << f.size() << " bytes";
    EXPECT_EQ(packaged().packaged_ws_size, static_cast<int64_t>(r.image_bytes));
  }
  // The image without its size word; a shorter buffer takes its share.
  bytes got(600);
  EXPECT_EQ(read_packaged_ws(got.data(), got.size()), 0);
  EXPECT_EQ(got, image);
  bytes part(10);
  EXPECT_EQ(read_packaged_ws(part.data(), part.size()), 0);
  EXPECT_EQ(part, bytes(image.begin(), image.begin() + 10));
  // The file shrank after the check: fewer bytes than recorded.
  write_file(file, bytes(image.begin(), image.begin() + 300));
  EXPECT_EQ(read_packaged_ws(got.data(), got.size()), 68);
  packaged().bundle.clear();
  EXPECT_EQ(read_packaged_ws(got.data(), got.size()), 68);

  struct where {
    const char* executable;
    const char* bundle;
  } places[] = {{"/a/My App.app/Contents/MacOS/My App", "/a/My App.app"},
                {"/Contents/MacOS/x", "/"},
                {"Contents/MacOS/x", "."},
                {"/usr/bin/kova", ""},
                {"/a/Contents/Resources/x", ""},
                {"/a/X/MacOS/x", ""}};
  for (const where& p : places) EXPECT_EQ(bundle_of_executable(p.executable), p.bundle) << p.executable;
}

TEST_F(PackagedTest, ThePackagedLoad) {
  run("⎕FX 'R←DOUBLE X' 'R←2×X'");
  run("V←DOUBLE ⍳5");
  run("⎕LX←'V'");
  ASSERT_EQ(make_packaged_ws((dir / "Load").string(), w), 0);
  const std::string bundle = (dir / "Load.app").string();
  ASSERT_GT(check_packaged_ws(bundle), 0);
  clear_ws(w);

  // The start's )SLOAD takes the packaged image, whatever it names.
  wscmd::command c;
  c.name = "pack";
  c.flags = wscmd::silent;
  ctx.packaged_start = pks::pending;
  wscmd::outcome o = wscmd::load(c, w);
  EXPECT_TRUE(o.loaded);
  EXPECT_EQ(o.text, "");
  EXPECT_EQ(ctx.packaged_start, pks::running);
  g_output.clear();
  run("V");
  EXPECT_EQ(shown(), "2 4 6 8 10\n");

  // Later loads read files again.
  o = wscmd::load(c, w);
  EXPECT_FALSE(o.loaded);
  EXPECT_EQ(o.text, "WS NOT FOUND\n");

  // A damaged image is refused with the loader's message; the workspace stays as it was.
  const fs::path file = dir / "Load.app" / "Contents" / "Resources" / "Workspace";
  bytes damaged = read_file(file);
  wr32(damaged.data() + 4 + 408, static_cast<uint32_t>(damaged.size()) + 4096);  // heap top past the end
  write_file(file, damaged);
  ASSERT_GT(check_packaged_ws(bundle), 0);
  clear_ws(w);
  const std::vector<uint8_t> clear(w->at(0), w->at(w->heap_top));
  ctx.packaged_start = pks::pending;
  o = wscmd::load(c, w);
  EXPECT_FALSE(o.loaded);
  EXPECT_TRUE(o.error);
  EXPECT_EQ(o.text, "WS INVALID\n");
  EXPECT_EQ(ctx.packaged_start, pks::none);
  EXPECT_EQ(std::vector<uint8_t>(w->at(0), w->at(w->heap_top)), clear);
}

TEST_F(PackagedTest, ReplacesOnlyWhenComplete) {
  const fs::path app = dir / "App.app";
  fs::create_directories(app / "Contents");
  write_file(app / "old", {1, 2, 3});
  // A failure part way (the program to copy cannot be read) leaves the old one whole.
  EXPECT_EQ(make_packaged_ws(app.string(), w, (dir / "missing").string()), 68);
  EXPECT_TRUE(fs::exists(app / "old"));
  EXPECT_EQ(entries(), std::vector<std::string>{"App.app"});
  // Success replaces it entirely, and nothing is left beside it.
  ASSERT_EQ(make_packaged_ws(app.string(), w), 0);
  EXPECT_FALSE(fs::exists(app / "old"));
  EXPECT_TRUE(fs::exists(app / "Contents" / "Resources" / "Workspace"));
  EXPECT_EQ(entries(), std::vector<std::string>{"App.app"});
  // A plain file of that name is replaced too.
  fs::remove_all(app);
  write_file(app, {9});
  ASSERT_EQ(make_packaged_ws(app.string(), w), 0);
  EXPECT_TRUE(fs::is_directory(app));
  EXPECT_EQ(entries(), std::vector<std::string>{"App.app"});
}

}  // namespace
}  // namespace kova::test
