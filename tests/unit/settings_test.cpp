// The settings table, settings lines, the settings file and the options.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "host/charset.h"
#include "host/host_files.h"
#include "host/settings.h"

namespace kova {
namespace {

// Binary mode keeps carriage returns and line feeds apart, which the comparisons of saved files
// depend on. A file that cannot be opened reads as an empty string.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Replaces what the file held and adds no line end, so a test can leave the last line open. The
// folder must already exist.
void write_file(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

// The names in a folder, without the type-and-creator sidecars.
int entries(const std::string& folder) {
  // Looks at one level only: a subfolder counts as one entry whatever it holds.
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator(folder))
    if (!e.path().string().ends_with(".kvinfo")) ++n;
  return n;
}

// Every test has a settings folder of its own and starts from the defaults.
class Settings : public testing::Test {
 protected:
  // The settings live in process-wide state, so the state object and the defaults are both reset
  // before each test. mkdtemp fills in the X characters within pattern itself, which is why
  // folder_ is copied only after the call.
  void SetUp() override {
    std::string pattern = "/tmp/kova_settings_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    resource_state() = resource_globals{};
    initialise_default_resources();
    file_ = folder_ + "/kova/KOVA Preferences";
  }
  // The charset tests switch the global font layout, and a new SetUp does not name it, so it is
  // put back to mac here for the tests that follow.
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    ::unsetenv("XDG_CONFIG_HOME");
    set_font_layout(font_layout::mac);
  }

  // process_resources over the program name and arguments; its result.
  int start(std::vector<const char*> args = {}) {
    // The program name takes index 0, as in a real argument vector. No null entry closes the list,
    // so the count alone tells where it ends.
    args.insert(args.begin(), "kova");
    return process_resources(static_cast<int>(args.size()), args.data());
  }
  // Reads a settings file with these lines.
  int start_with_file(const std::string& text, std::vector<const char*> args = {}) {
    // An ofstream makes no folders, so the folder comes first; the file must be in place before
    // start, which reads it.
    std::filesystem::create_directories(folder_ + "/kova");
    write_file(file_, text);
    return start(std::move(args));
  }

  // The temporary folder that XDG_CONFIG_HOME names; TearDown deletes it with all its contents.
  std::string folder_;
  // Where the settings file is expected under folder_. The tests write and read this path
  // themselves and compare it with the path the settings code works out.
  std::string file_;
};

TEST_F(Settings, TableAndDefaults) {
  const kova_settings& p = settings();
  EXPECT_EQ(p.wssize, 20480);
  EXPECT_EQ(p.syntax_flow_color, 0xa42fca);
  EXPECT_EQ(p.session_background_color, 0x00ffffff);
  EXPECT_EQ(p.auto_id, 1415598);
  EXPECT_EQ(p.port, 1134);
  EXPECT_EQ(p.quad_pw, 80);
  EXPECT_EQ(p.apl_file, "aplsfile.afl");
  EXPECT_EQ(p.apl_fonts, "kova8,kova9,kova10,kova11,kova12,kova14,kova16,kova17,kova18");
  EXPECT_TRUE(p.safety);
  EXPECT_TRUE(p.c256);
  EXPECT_FALSE(p.debug);
  EXPECT_TRUE(p.help_file.ends_with("/help/aplhelp.afl")) << p.help_file;
  EXPECT_TRUE(p.library[10].ends_with("/ws/")) << p.library[10];
  EXPECT_EQ(default_settings().wssize, 20480);

  std::set<std::string> names;
  for (const resource& row : resources) {
    names.insert(row.name);
    EXPECT_EQ(row.match_length, 0u);
    EXPECT_STREQ(row.default_kind, "String");
    // A row reaches its field through exactly one of three accessors, the other two being null.
    // The type string must name the same kind, since either may be used to tell how a value is
    // handled.
    const int fields = (row.field.text != nullptr) + (row.field.number != nullptr) + (row.field.flag != nullptr);
    EXPECT_EQ(fields, 1) << row.name;
    const std::string type = row.type;
    EXPECT_TRUE((type == "String" && row.field.text) || (type == "Int" && row.field.number) ||
                (type == "Boolean" && row.field.flag))
        << row.name;
    // The class name is the setting's name with a capital first letter, so wssize gives Wssize.
    // The two exceptions are compared after that step, hence Apl_file and not apl_file.
    std::string expected_class = row.name;
    expected_class[0] = static_cast<char>(std::toupper(expected_class[0]));
    if (expected_class == "Apl_file") expected_class = "APL_file";
    if (expected_class == "Nosigint") expected_class = "NoSigInt";
    EXPECT_EQ(row.class_name, expected_class);
  }
  // The set drops repeated names, so this counts distinct settings. A new row in the table needs a
  // new number here.
  EXPECT_EQ(names.size(), 117u);
  EXPECT_EQ(names.count("home_page"), 1u);  // the help's home page; empty: the contents
  EXPECT_EQ(p.home_page, "");
  EXPECT_EQ(names.count("socket_listen_all"), 1u);  // Socket objects listen on the loopback alone
  EXPECT_FALSE(p.socket_listen_all);
  EXPECT_EQ(names.count("mail_ca_file"), 1u);  // no certificates beyond the system's trust store
  EXPECT_EQ(p.mail_ca_file, "");
}

// Each key sets its own field and no other.
TEST_F(Settings, EveryKeySetsItsOwnField) {
  for (resource& row : resources) {
    initialise_default_resources();
    // This has to be a copy: settings() gives the live object, which set_resource changes in
    // place.
    const kova_settings before = settings();
    // The new value must differ from the default, or the row's own field would seem untouched. A
    // flag gets the opposite of its present state; x and 7 work as long as no text or number has
    // them as its default.
    std::string value = row.field.text ? "x" : row.field.number ? "7" : (*row.field.flag(settings()) ? "False" : "True");
    ASSERT_EQ(set_resource(("*" + std::string(row.name) + ": " + value).c_str(), "kova"), 0);
    for (resource& other : resources) {
      kova_settings& now = settings();
      // The accessors take a non-const object, so the cast lets them read the old copy; nothing is
      // written through it.
      kova_settings& then = const_cast<kova_settings&>(before);
      bool same = other.field.text     ? *other.field.text(now) == *other.field.text(then)
                  : other.field.number ? *other.field.number(now) == *other.field.number(then)
                                       : *other.field.flag(now) == *other.field.flag(then);
      // Both loops walk the same table by reference, so equal addresses mean the row just set:
      // only there must the values differ.
      EXPECT_EQ(same, &other != &row) << row.name << " and " << other.name;
    }
  }
}

TEST_F(Settings, LinesAndTheirKeys) {
  // The result tells whether the line was taken as a setting line for this program: an unknown key
  // still gives 0, while a comment, a line without a colon, an empty line or another program's
  // name gives -1.
  struct step { const char* line; int result; };
  // The values are those expected after all lines of a case have been applied to the defaults. The
  // number called left is checked against the right margin too, so a prefix key has to reach both.
  struct { std::vector<step> lines; int32_t wssize, left, top; bool safety; std::string loadws; } cases[] = {
      // The longer key wins in either order.
      {{{"*print_margin*: 1000", 0}, {"*print_margin_top: 500", 0}}, 20480, 1000, 500, true, ""},
      {{{"*print_margin_top: 500", 0}, {"*print_margin*: 1000", 0}}, 20480, 1000, 500, true, ""},
      // Of equal keys the later line.
      {{{"*wssize: 1", 0}, {"KOVA.wssize: 2", 0}}, 2, 2540, 2540, true, ""},
      {{{"KOVA.wssize: 4096", 0}}, 4096, 2540, 2540, true, ""},
      {{{"KOVA*wssize: 4096", 0}}, 4096, 2540, 2540, true, ""},
      {{{"kova.wssize: 4096", 0}}, 4096, 2540, 2540, true, ""},
      {{{"other.wssize: 4096", -1}}, 20480, 2540, 2540, true, ""},
      {{{"! *wssize: 4096", -1}, {"*wssize 4096", -1}, {"", -1}}, 20480, 2540, 2540, true, ""},
      {{{"*nothing: 5", 0}}, 20480, 2540, 2540, true, ""},
      {{{"*wssize: 0x20", 0}}, 32, 2540, 2540, true, ""},
      // Only the first letters of a Boolean count; another word changes nothing.
      {{{"*safety: False", 0}, {"*safety: Truely", 0}}, 20480, 2540, 2540, true, ""},
      {{{"*safety: False", 0}, {"*safety: yes", 0}}, 20480, 2540, 2540, false, ""},
      // Blanks after the colon go, trailing blanks stay.
      {{{"*loadws:    my ws  ", 0}}, 20480, 2540, 2540, true, "my ws  "},
      // Every setting that begins with the prefix.
      {{{"*print*: 7", 0}}, 20480, 7, 7, true, ""},
  };
  for (auto& c : cases) {
    initialise_default_resources();
    for (const step& s : c.lines) EXPECT_EQ(set_resource(s.line, "kova"), s.result) << s.line;
    const kova_settings& p = settings();
    const std::string first = c.lines.front().line;
    EXPECT_EQ(p.wssize, c.wssize) << first;
    EXPECT_EQ(p.print_margin_left, c.left) << first;
    EXPECT_EQ(p.print_margin_right, c.left) << first;
    EXPECT_EQ(p.print_margin_top, c.top) << first;
    EXPECT_EQ(p.safety, c.safety) << first;
    EXPECT_EQ(p.loadws, c.loadws) << first;
  }
  initialise_default_resources();
  set_resource("*syntax_flow_color: 0xFF", "kova");
  // Setting a line stores the number as given, here 32. The range is applied only by
  // validate_resources, which raises it to 40.
  set_resource("*quad_pw: 0x20", "kova");
  EXPECT_EQ(settings().syntax_flow_color, 255);
  EXPECT_EQ(settings().quad_pw, 32);
  validate_resources();
  EXPECT_EQ(settings().quad_pw, 40);
}

TEST_F(Settings, FileLineEndsReadAlike) {
  for (const char* end : {"\n", "\r", "\r\n"}) {
    initialise_default_resources();
    const std::string e = end;
    // The last line has no line end, so quad_pw also shows that the tail of the file is read. The
    // blank after w s must stay while the line end after it goes, even when that is two
    // characters.
    ASSERT_EQ(start_with_file("! comment" + e + "*wssize: 4096" + e + "*loadws: w s " + e + "*quad_pw: 100", {}), 0);
    EXPECT_EQ(settings().wssize, 4096);
    EXPECT_EQ(settings().loadws, "w s ");
    EXPECT_EQ(settings().quad_pw, 100);
    EXPECT_EQ(saved_settings().wssize, 4096);
    EXPECT_EQ(resource_state().preference_file, file_);
  }
}

TEST_F(Settings, StartWithoutAFile) {
  // A missing file is no failure: the start gives 0 and keeps the defaults. Starting makes the
  // folder but leaves the file to the first save.
  ASSERT_EQ(start(), 0);
  EXPECT_EQ(settings().wssize, 20480);
  EXPECT_TRUE(std::filesystem::is_directory(folder_ + "/kova"));  // made when missing
  EXPECT_FALSE(std::filesystem::exists(file_));
  EXPECT_EQ(resource_state().desktop_file, folder_ + "/kova/KOVA Desktop Preferences");
  EXPECT_EQ(resource_state().appdata_file, folder_ + "/kova/KOVA Other Preferences");
}

TEST_F(Settings, AutoIdAndUserNumber) {
  // With auto_id 5 in the file the id becomes 1000 in place of 42. With auto_id at its default of
  // 1415598, as in the second start, the 42 stands.
  ASSERT_EQ(start_with_file("*id: 42\n*auto_id: 5\n"), 0);
  EXPECT_EQ(settings().id, 1000);
  initialise_default_resources();
  ASSERT_EQ(start_with_file("*id: 42\n"), 0);
  EXPECT_EQ(settings().id, 42);
}

TEST_F(Settings, CharsetChoosesTheLayout) {
  ASSERT_EQ(start_with_file("*charset: Windows\n"), 0);
  // Internal code 82 serves as the probe because the layouts place it differently: 189 under
  // Windows, 221 under mac.
  EXPECT_EQ(fontout(82), 189);
  initialise_default_resources();
  testing::internal::CaptureStderr();
  // An unknown charset does not stop the start. The result is still 0, a warning names both the
  // key and the value, and the mac layout is in force rather than the Windows one chosen before.
  ASSERT_EQ(start_with_file("*charset: zulu\n"), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("charset"), std::string::npos) << err;
  EXPECT_NE(err.find("zulu"), std::string::npos) << err;
  EXPECT_EQ(internal_to_font, mac_internal_to_font);
  EXPECT_EQ(fontout(82), 221);
  // The bad line stays in the file for its owner to mend.
  settings().wssize = 40000;
  ASSERT_EQ(save_resources(), 0);
  EXPECT_EQ(read_file(file_), "*charset: zulu\r*wssize: 40000\r");
}

TEST_F(Settings, Options) {
  // The program is called kova here, so a line addressed to other is passed over and quad_pw keeps
  // its default of 80.
  ASSERT_EQ(start_with_file("other.quad_pw: 55\n"),  0);
  EXPECT_EQ(settings().quad_pw, 80);
  initialise_default_resources();
  // The word without a dash at the end is the workspace to load. The rest mixes options that take
  // a value, such as -port 9, with ones that stand alone, such as -stdin.
  ASSERT_EQ(start({"-wssize", "4096", "-xrm", "*session_length: 5000", "-c256", "off", "-kb", "ascii", "-port", "9",
                   "-stdin", "-nowb", "-name", "other", "-id", "7", "-kbd", "k1", "-charset", "aix", "myws"}),
            0);
  const kova_settings& p = settings();
  EXPECT_EQ(p.wssize, 4096);
  EXPECT_EQ(p.session_length, 5000);
  EXPECT_FALSE(p.c256);
  EXPECT_FALSE(p.aplkeybd);
  EXPECT_EQ(p.port, 9);
  EXPECT_EQ(p.default_apl, 2);
  EXPECT_TRUE(p.stdin_flag);
  EXPECT_EQ(p.id, 7);
  EXPECT_EQ(p.std_keymap, "k1");
  EXPECT_EQ(p.loadws, "myws");
  EXPECT_EQ(internal_to_font, aix_internal_to_font);
  EXPECT_EQ(resource_state().progname, "other");
  // The saved copy holds 4096 as well, although the value came from an option and not from a line
  // of the file.
  EXPECT_EQ(saved_settings().wssize, 4096);

  // -name before the last argument makes the file's other.* lines count.
  initialise_default_resources();
  ASSERT_EQ(start_with_file("other.quad_pw: 55\n", {"-name", "other", "-stdout"}), 0);
  EXPECT_EQ(settings().quad_pw, 55);
  validate_resources();
  EXPECT_EQ(settings().loadws, " ");  // a stdout session without a workspace

  // -c256 last turns it on; followed by another word it changes nothing.
  initialise_default_resources();
  // The default is on, so it is turned off first; otherwise the check below would pass without the
  // option doing anything.
  settings().c256 = false;
  ASSERT_EQ(start({"-c256"}), 0);
  EXPECT_TRUE(settings().c256);
  initialise_default_resources();
  settings().c256 = false;
  // -noecho is not used up as the value of -c256: it must still take effect as an option of its
  // own.
  ASSERT_EQ(start({"-c256", "-noecho"}), 0);
  EXPECT_FALSE(settings().c256);
  EXPECT_TRUE(settings().noecho);
}

TEST_F(Settings, BadOptionsGiveTheUsageText) {
  // The kinds of mistake are an unknown option, a value outside the known words, an option whose
  // value is missing, a workspace name that is not last, and two workspace names.
  const std::vector<std::vector<const char*>> bad = {
      {"-bogus"}, {"-kb", "dvorak"}, {"-wssize"}, {"-charset", "zulu"}, {"myws", "-stdin"}, {"one", "two"},
      {"-xrm"},
  };
  for (const auto& args : bad) {
    initialise_default_resources();
    testing::internal::CaptureStderr();
    EXPECT_EQ(start(args), 1) << args.front();
    const std::string err = testing::internal::GetCapturedStderr();
    // The whole of stderr is compared, so a bad option may print nothing besides this text. The
    // first line ends in an extra line feed, unlike the others.
    EXPECT_EQ(err,
              "Usage:  kova [-options ...]\r\n\n"
              "where options include:\r\n"
              "    -id ID                   APL account number (Quad-AI)\r\n"
              "    -wssize SIZE             Workspace size in K\r\n"
              "    -loadws WSNAME           Workspace name to load\r\n"
              "    -port PORTNUM            TCP/IP port to listen for KOVA clients\r\n"
              "    -stay_alive              Stay alive after all clients disconnect\r\n"
              "    -name THIS_NAME          Name for this instance of program\r\n"
              "    -xrm RESOURCE_STRING     A setting, as a settings-file line\r\n"
              "\r\n")
        << args.front();
  }
}

TEST_F(Settings, SaveKeepsTheOldLines) {
  ASSERT_EQ(start_with_file("! my settings\n*print_margin*: 1000\nkova.safety: False\n*wssize*: 3\n"
                            "*wssize: 1000\n*quad_pw: 90"),
            0);
  // The exact key wins over the pattern *wssize*, so the value is 1000 and not 3.
  EXPECT_EQ(settings().wssize, 1000);
  settings().wssize = 40000;
  settings().session_background_color = 255;
  ASSERT_EQ(save_resources(), 0);
  // The exact wssize line is dropped and its new value goes to the end, while the pattern line
  // stays because the exact key outranks it. Lines for unchanged settings and the comment keep
  // their order, the colour is written in hex, and each line now ends in a carriage return.
  EXPECT_EQ(read_file(file_),
            "! my settings\r*print_margin*: 1000\rkova.safety: False\r*wssize*: 3\r*quad_pw: 90\r"
            "*wssize: 40000\r*session_background_color: 0xff\r");
  // A successful save brings the saved copy level with the live settings, so nothing counts as
  // changed any more.
  EXPECT_EQ(saved_settings().wssize, 40000);
  EXPECT_FALSE(settings_changed());
  // Saving again changes nothing.
  const std::string once = read_file(file_);
  ASSERT_EQ(save_resources(), 0);
  EXPECT_EQ(read_file(file_), once);

  // Read back, the file gives what was saved.
  initialise_default_resources();
  // The defaults were restored just before, so the values checked next can only have come from the
  // file.
  ASSERT_EQ(start(), 0);
  EXPECT_EQ(settings().wssize, 40000);
  EXPECT_EQ(settings().print_margin_left, 1000);
  EXPECT_FALSE(settings().safety);
  EXPECT_EQ(settings().session_background_color, 255);
  uint32_t creator = 0, type = 0;
  ASSERT_TRUE(GetFileCreatorAndType(file_.c_str(), creator, type));
  EXPECT_EQ(creator, 0x52555A65u);  // RUZe
  EXPECT_EQ(type, 0x52555A65u);
  // Only the file is left in the folder: no temporary copy.
  EXPECT_EQ(entries(folder_ + "/kova"), 1);
}

TEST_F(Settings, SaveFromNothing) {
  ASSERT_EQ(start(), 0);
  // The lines come out as loadws, debug, wssize, which is not the order of these assignments; the
  // comparison below depends on the saver's own order.
  settings().wssize = 40000;
  settings().loadws = "first\nsecond";
  settings().debug = true;
  ASSERT_EQ(save_resources(), 0);
  const std::string text = read_file(file_);
  ASSERT_TRUE(text.starts_with("! Preference file for KOVA\r! Created ")) << text;
  // The header varies with the time of creation, so only its beginning is compared. It ends at the
  // first empty line, and the 2 added below skips both carriage returns.
  const size_t header_end = text.find("\r\r");
  ASSERT_NE(header_end, std::string::npos) << text;
  // A value keeps no line end: what follows one is not a line of its own.
  EXPECT_EQ(text.substr(header_end + 2), "*loadws: first\r*debug: True\r*wssize: 40000\r");
}

TEST_F(Settings, FailedSaveWarnsAndKeepsTheOldFile) {
  ASSERT_EQ(start_with_file("*wssize: 1000\n"), 0);
  settings().wssize = 40000;
  // The file's folder is gone: nothing can be written.
  resource_state().preference_file = folder_ + "/missing/KOVA Preferences";
  testing::internal::CaptureStderr();
  EXPECT_EQ(save_resources(), -1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cannot write the settings file"), std::string::npos) << err;
  // After a failed save the saved copy must stay at 1000, so that the change to 40000 still counts
  // as unsaved.
  EXPECT_EQ(saved_settings().wssize, 1000);
  EXPECT_TRUE(settings_changed());

  // The settings file's name is taken by a folder: the rename fails and the
  // folder stays with what it held.
  const std::string blocked = folder_ + "/kova/blocked";
  // The folder is given a file so that the test can tell whether the failed save emptied or
  // replaced it.
  std::filesystem::create_directories(blocked);
  write_file(blocked + "/inside", "keep");
  resource_state().preference_file = blocked;
  testing::internal::CaptureStderr();
  EXPECT_EQ(save_resources(), -1);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cannot write the settings file"), std::string::npos) << err;
  EXPECT_EQ(read_file(blocked + "/inside"), "keep");
  EXPECT_EQ(read_file(file_), "*wssize: 1000\n");
  EXPECT_EQ(entries(folder_ + "/kova"), 2);  // the file and the folder, no temporary copy

  // A packaged application writes nothing.
  resource_state().preference_file = file_;
  resource_state().packaged = true;
  // The result is 0 even though the file is left alone, so a packaged run sees no error.
  EXPECT_EQ(save_resources(), 0);
  EXPECT_EQ(read_file(file_), "*wssize: 1000\n");
}

TEST_F(Settings, PackagedApplicationReadsNoFile) {
  // The flag has to be set before the start, since it decides whether the file is read. The file's
  // 1000 is ignored and wssize stays at 20480.
  resource_state().packaged = true;
  ASSERT_EQ(start_with_file("*wssize: 1000\n"), 0);
  EXPECT_EQ(settings().wssize, 20480);
  validate_resources();
  EXPECT_EQ(resource_state().autows, 1);
}

TEST_F(Settings, ValidateAndWorkspacePrefs) {
  // Width and session length go to the nearest limit: 10 becomes 40, 400 becomes 390, and 20000000
  // becomes 10000000. A font size out of range goes to 12 instead, so both 5 and 101 give 12,
  // while 6 is kept.
  struct { int32_t pw, length, font; int32_t pw_after, length_after, font_after; } limits[] = {
      {10, 100, 5, 40, 2000, 12}, {400, 20000000, 101, 390, 10000000, 12}, {100, 50000, 6, 100, 50000, 6},
  };
  for (auto l : limits) {
    settings().quad_pw = l.pw;
    settings().session_length = l.length;
    settings().text_font_size = l.font;
    validate_resources();
    EXPECT_EQ(settings().quad_pw, l.pw_after);
    EXPECT_EQ(settings().session_length, l.length_after);
    EXPECT_EQ(settings().text_font_size, l.font_after);
  }
  settings().ap_libpath = "/opt/ap";
  validate_resources();
  EXPECT_TRUE(resource_state().has_ap_libpath);
  EXPECT_EQ(resource_state().ap_libpath, "/opt/ap");
  // This is the counterpart of the packaged case, where the same call leaves autows at 1.
  EXPECT_EQ(resource_state().autows, 0);

  // The first digit is the low part, the second is shifted by 8 bits, and a third digit of 1 adds
  // 32768. So 120 gives 1 + 512 = 513, and 23, with no third digit, gives 2 + 768 = 770. A width
  // out of range becomes 80 here, not the nearest limit as in validate_resources.
  struct { int32_t pw; const char* time_fmt; int32_t width; uint32_t format; } words[] = {
      {100, "401", 100, 4 + 32768}, {30, "120", 80, 1 + (2 << 8)}, {391, "23", 80, 2 + (3 << 8)},
  };
  for (auto w : words) {
    settings().quad_pw = w.pw;
    settings().time_fmt = w.time_fmt;
    settings().id = 1234;
    const workspace_prefs r = get_prefs();
    EXPECT_EQ(r.print_width, w.width) << w.pw;
    EXPECT_EQ(r.time_format, w.format) << w.time_fmt;
    EXPECT_EQ(r.user_number, 1234);
  }
}

// Stands outside the test because the callback captures nothing and so could not reach a local
// counter.
int keyboard_news = 0;

TEST_F(Settings, KeyboardLayouts) {
  settings_connections().keyboard_changed = [] { ++keyboard_news; };
  // From these starting points modes 1 and 2 change both flags, 3 and 4 change only apl_keyboard,
  // and 9 leaves both as they were.
  struct { int mode; bool apl_before, unified_before, apl, unified; } cases[] = {
      {1, false, true, true, false}, {2, false, false, true, true}, {3, false, false, true, false},
      {4, true, true, false, true},  {9, true, false, true, false},
  };
  for (auto c : cases) {
    settings().apl_keyboard = c.apl_before;
    settings().unified_keyboard = c.unified_before;
    const int news = keyboard_news;
    SetKeyboardLayout(c.mode);
    EXPECT_EQ(settings().apl_keyboard, c.apl) << c.mode;
    EXPECT_EQ(settings().unified_keyboard, c.unified) << c.mode;
    // The callback runs once for each call, even for mode 9, which changes neither flag.
    EXPECT_EQ(keyboard_news, news + 1) << c.mode;
  }
  // The callback is taken down so that layout changes in later tests do not reach this counter.
  settings_connections().keyboard_changed = nullptr;
}

TEST_F(Settings, FprintfWritesCarriageReturns) {
  const std::string path = folder_ + "/out.txt";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(my_fprintf(f, "*%s: %d\n", "wssize", 5), 11);
  // The result counts the formatted text before its line ends are converted: 7 characters go in,
  // but only 6 bytes are written because CR LF becomes one carriage return.
  EXPECT_EQ(my_fprintf(f, "a\r\nb\rc\n"), 7);
  // Closing flushes the buffered output, without which read_file could find the file still empty.
  std::fclose(f);
  EXPECT_EQ(read_file(path), "*wssize: 5\ra\rb\rc\r");
}

TEST_F(Settings, SettingsFolder) {
  EXPECT_EQ(GetPreferencesFileName(), file_);
  EXPECT_EQ(get_prefs_path("x"), folder_ + "/kova/x");
  // Without XDG_CONFIG_HOME (or with a relative one) the folder is in the
  // home folder's .config.
  const char* home = std::getenv("HOME");
  // The text is copied before HOME changes, because the pointer from getenv may no longer be valid
  // after setenv.
  const std::string saved_home = home ? home : "";
  ::setenv("HOME", folder_.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  EXPECT_EQ(GetPreferencesFileName(), folder_ + "/.config/kova/KOVA Preferences");
  ::unsetenv("XDG_CONFIG_HOME");
  // Unlike the file name, the folder comes back with a slash at its end, and it exists after the
  // call.
  EXPECT_EQ(settings_folder(), folder_ + "/.config/kova/");
  EXPECT_TRUE(std::filesystem::is_directory(folder_ + "/.config/kova"));
  // Only whether the old pointer was null is tested here, so a HOME that was unset is removed
  // again instead of being left empty.
  if (home) ::setenv("HOME", saved_home.c_str(), 1);
  else ::unsetenv("HOME");
}

}  // namespace
}  // namespace kova
