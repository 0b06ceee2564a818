// Library folders, the "~" rule, APL file names as host paths, and the
// system-error dump and report.
#include <filesystem>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "commands/libraries.h"
#include "commands/sequential_files.h"
#include "core/errors.h"
#include "host/charset.h"
#include "host/settings.h"
#include "../support/piped_session.h"

namespace kova {
namespace {

using testing_support::piped_session;

// A fresh folder under the temporary folder.
std::string temp_folder() {
  // mkdtemp fills in the X characters in place. The name is returned with a closing slash, so
  // tests append file names directly, and each caller removes the folder itself.
  std::string pattern = "/tmp/kova_lib_XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  return pattern + "/";
}

// Converts byte by byte, so the result has the same length as the argument.
std::vector<uint8_t> internal(const std::string& s) {
  std::vector<uint8_t> v;
  for (char c : s) v.push_back(fontin(static_cast<uint8_t>(c)));
  return v;
}

// Sets row `row` of the ⎕MOUNT table to `folder`.
void mount(ws* w, uint32_t row, const std::string& folder) {
  // Rows have a fixed length and no terminator: the blanks written first mark the end of a shorter
  // name and wipe an earlier one. The folder must fit within lib::row_length, as the loop copies
  // all of it.
  uint8_t* t = sup_field(w, sup::qmt_table) + row * lib::row_length;
  std::memset(t, 32, lib::row_length);
  for (size_t i = 0; i < folder.size(); ++i) t[i] = fontin(static_cast<uint8_t>(folder[i]));
}

std::string pathname(const std::string& name) {
  const std::vector<uint8_t> n = internal(name);
  // The path comes back in memory the caller has to free, or as null on refusal, which is turned
  // into "(null)" so that the tests can compare it as text.
  char* p = get_pathname(n.data(), static_cast<int32_t>(n.size()), 2);
  std::string s = p ? p : "(null)";
  std::free(p);
  return s;
}

TEST(Libraries, FoldersComeFromTheMountTableOrTheHomeFolder) {
  piped_session s;
  init_libraries(s.w);
  // Blanks and tabs around the name are dropped and a slash is added; the row after it shows that
  // a slash already there is not doubled.
  mount(s.w, 3, "  /data/lib3\t ");
  EXPECT_EQ(library_to_path(3, s.w), "/data/lib3/");
  mount(s.w, 4, "/data/lib4/");
  EXPECT_EQ(library_to_path(4, s.w), "/data/lib4/");
  // Row 5 was never mounted and falls back to the home folder. Number 42 takes its folder from the
  // settings instead.
  EXPECT_EQ(library_to_path(5, s.w), get_home_path(nullptr));
  EXPECT_EQ(library_to_path(42, s.w), settings().library[10]);
}

TEST(Libraries, TheTildeRuleNamesTheChosenFileOrItsFolder) {
  // The first name is the last file chosen of whatever sort, the second the last workspace file;
  // the flag in the calls below selects between them.
  set_file_dialog_names("/u/x/MYWS.aws", "");
  bool found = false;
  // "MY" begins the chosen name MYWS.aws, so the whole file is meant. "OTHER" does not, so only
  // the folder is taken over and found becomes false.
  EXPECT_EQ(expand_file_selector_path("~MY", false, &found), "/u/x/MYWS.aws");
  EXPECT_TRUE(found);
  EXPECT_EQ(expand_file_selector_path("~OTHER", false, &found), "/u/x/OTHER");
  EXPECT_FALSE(found);
  EXPECT_EQ(expand_file_selector_path("~MYWS.aws", false, &found), "/u/x/MYWS.aws");
  EXPECT_EQ(expand_file_selector_path("~", false, &found), "/u/x/");
  EXPECT_FALSE(found);
  EXPECT_EQ(expand_file_selector_path("PLAIN", false, &found), "PLAIN");
  // Workspace-only takes the last workspace file.
  set_file_dialog_names("/u/x/notes.txt", "/w/y/SAVED.aws");
  EXPECT_EQ(expand_file_selector_path("~SA", true, &found), "/w/y/SAVED.aws");
  // Without the workspace flag the rule looks at notes.txt, which "SA" does not begin, so the text
  // is placed in that file's folder.
  EXPECT_EQ(expand_file_selector_path("~SA", false, &found), "/u/x/SA");
  // The chosen names outlive the call that sets them, so they are emptied for the tests that
  // follow.
  set_file_dialog_names("", "");
}

TEST(Libraries, PathnamesTakeALibraryNumberOnlyBeforeBlanks) {
  piped_session s;
  init_libraries(s.w);
  mount(s.w, 0, "/lib0");
  mount(s.w, 3, "/lib3");
  struct row {
    const char* name;
    const char* path;
  };
  // A leading number selects a library only if a blank or tab and then a name follow. "3DATA" and
  // "3" with nothing but blanks are therefore names in library 0, and an absolute path such as
  // /tmp/x ignores the number.
  const row rows[] = {
      {"3 DATA", "/lib3/DATA"}, {"3\tDATA", "/lib3/DATA"}, {"3DATA", "/lib0/3DATA"},
      {"3 /tmp/x", "/tmp/x"},  {"3   ", "/lib0/3   "},   {"DATA", "/lib0/DATA"},
  };
  for (const row& r : rows) EXPECT_EQ(pathname(r.name), r.path) << r.name;
  const std::string long_name(256, 'A');
  EXPECT_EQ(pathname(long_name), "(null)");
}

// The stream is a temporary, so the file is written and closed by the end of the statement.
void touch(const std::string& path) { std::ofstream(path) << "x"; }

TEST(Libraries, ListingsSkipDotsAndSidecars) {
  const std::string folder = temp_folder();
  for (const char* n : {"BETA", "ALPHA.aws", "._ALPHA.aws", "LONGWORKSPACE15", "c.aqf"}) touch(folder + n);
  ::mkdir((folder + "SUB").c_str(), 0700);
  std::vector<std::string> names;
  ASSERT_TRUE(list_folder(folder, 0, false, names));
  // The order in which names are delivered is not part of the test, so they are sorted before the
  // comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ALPHA.aws", "BETA", "LONGWORKSPACE15", "SUB", "c.aqf"}));
  names.clear();
  // This call keeps only c.aqf and gives its name without the extension, whereas the first call
  // returned every name in full.
  ASSERT_TRUE(list_folder(folder, 1, true, names));
  EXPECT_EQ(names, (std::vector<std::string>{"c"}));
  EXPECT_FALSE(list_folder("/nonexistent/kova/folder", 0, false, names));

  piped_session s;
  s.set_pw(80);
  print_lib(folder, 0, s.w);
  // The letter filter is given in the internal code, hence fontin; zero in the call before means
  // no filter.
  print_lib(folder, fontin('B'), s.w);
  print_lib("/nonexistent/kova/folder", 0, s.w);
  // The folder SUB is missing from the printed list although list_folder returned it. Short names
  // fill 12 columns and the 15-letter one 16, so the names start at 0, 12, 24 and 40. The
  // nonexistent folder adds no text.
  EXPECT_EQ(s.text(), "ALPHA.aws   BETA        LONGWORKSPACE15 c.aqf\nBETA\n");
  { std::error_code ignored; std::filesystem::remove_all(folder, ignored); }
}

TEST(SequentialFiles, StreamsAndWholeFiles) {
  const std::string folder = temp_folder();
  const std::string f = folder + "seq.bin";
  EXPECT_EQ(open_seq((folder + "none").c_str()), seq::no_such_file);
  ASSERT_EQ(create_seq(f.c_str()), seq::ok);
  // create_seq leaves the new file open for writing. The calls carry no handle, they share one
  // current stream, and after close_seq both reading and writing fail.
  EXPECT_EQ(write_seq(6, "abcdef"), seq::ok);
  EXPECT_EQ(close_seq(), seq::ok);
  EXPECT_EQ(write_seq(1, "x"), seq::failed);
  char b[8] = {};
  ASSERT_EQ(open_seq(f.c_str()), seq::ok);
  EXPECT_EQ(read_seq(4, b), seq::ok);
  // Six bytes were written and four are already read, so the two left cannot fill this request.
  EXPECT_EQ(read_seq(4, b), seq::end_of_file);  // ends inside the record
  EXPECT_EQ(read_seq(1, b), seq::end_of_file);
  EXPECT_EQ(close_seq(), seq::ok);
  EXPECT_EQ(read_seq(1, b), seq::failed);

  // Starts at a value that is not the answer, so the zero below must have been stored by
  // load_file. An empty file still gives a block, with a zero byte after its contents.
  size_t size = 99;
  std::ofstream(folder + "empty").close();
  char* block = load_file((folder + "empty").c_str(), &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(block[0], 0);
  std::free(block);
  EXPECT_EQ(load_file((folder + "none").c_str()), nullptr);
  EXPECT_EQ(is_file(f.c_str()), 1);
  EXPECT_EQ(is_file(folder.c_str()), 0);
  EXPECT_EQ(is_file(""), 0);
  { std::error_code ignored; std::filesystem::remove_all(folder, ignored); }
}

TEST(SystemError, DumpsNumberedFilesInLibraryZeroAndClears) {
  const std::string folder = temp_folder();
  piped_session s;
  sup_wr16(s.w, sup::print_width, 80);
  init_libraries(s.w);
  mount(s.w, 0, folder);
  // Both sizes are noted before the first error, because a dump is expected to hold exactly the
  // heap up to heap_top plus the used part of the stack.
  const uint32_t heap_top = s.w->heap_top;
  const uint32_t stack = s.w->ws_end - s.w->sp;
  // Two rounds, so that the second has to find KOVAERR0.dmp taken and go on to number 1.
  for (int i = 0; i < 2; ++i) {
    bool thrown = false;
    try {
      // sup_syser does not return: it writes the dump and the report and then throws, and the
      // exception carries the line number.
      sup_syser("src/eval/some_unit.cpp", 123, s.w);
    } catch (const system_error& e) {
      thrown = true;
      EXPECT_EQ(e.line, 123);
    }
    EXPECT_TRUE(thrown);
    clear_and_announce(s.w);
  }
  for (const char* name : {"KOVAERR0.dmp", "KOVAERR1.dmp"}) {
    struct stat st{};
    ASSERT_EQ(::stat((folder + name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    EXPECT_EQ(static_cast<uint32_t>(st.st_size), heap_top + stack) << name;
    std::ifstream f(folder + name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), {});
    // The location stands at byte 56 of the dump as zero-terminated text, with the directories of
    // the source path removed.
    EXPECT_STREQ(bytes.c_str() + 56, "Location: some_unit.cpp[123]");
  }
  const std::string out = s.text();
  EXPECT_NE(out.find("SYSTEM ERROR\nLocation: some_unit.cpp[123]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("CLEAR WS"), std::string::npos) << out;
  { std::error_code ignored; std::filesystem::remove_all(folder, ignored); }
}

TEST(SystemError, AnUnwritableFolderStillReportsAndClears) {
  piped_session s;
  init_libraries(s.w);
  // No dump can be created in a folder that does not exist, yet the report is still printed and
  // the exception still thrown.
  mount(s.w, 0, "/nonexistent/kova/folder");
  EXPECT_THROW(sup_syser("unit", 7, s.w), system_error);
  const std::string long_unit(300, 'u');
  EXPECT_THROW(sup_syser(long_unit.c_str(), 7, s.w), system_error);
  const std::string out = s.text();
  EXPECT_NE(out.find("SYSTEM ERROR\nLocation: unit[7]\n"), std::string::npos) << out;
  // The location line is cut: of the 300 letters 190 remain, and the line number in brackets is
  // lost with the rest.
  EXPECT_NE(out.find("Location: " + std::string(190, 'u') + "\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace kova
