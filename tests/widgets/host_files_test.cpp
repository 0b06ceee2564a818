/*
 * Pins down how the host layer reads and writes text lines, resolves file names and keeps a file's
 * creator and type codes. Reading turns each CR, LF or CR LF into one LF, and writing turns each
 * into one CR, so the two directions are not mirror images. Test files are set up and checked as
 * raw bytes, apart from the functions under test, so a conversion error cannot hide itself. Most
 * tests work on real files in a temporary folder of their own.
 */
#include "host/host_files.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace {

// Every line my_fgets gives for the bytes, read with a buffer of `size`.
std::vector<std::string> read_lines(const std::string& bytes, int size) {
  TempFolder folder;
  const std::string name = folder.file("lines.txt");
  write_bytes(name, bytes);
  std::FILE* f = std::fopen(name.c_str(), "r");
  std::vector<std::string> lines;
  // The size counts the terminating zero, so a buffer of 4 yields at most three characters a call.
  std::vector<char> buffer(size);
  while (my_fgets(buffer.data(), size, f) != nullptr) lines.emplace_back(buffer.data());
  std::fclose(f);
  return lines;
}

struct LinesCase {
  const char* what;
  std::string bytes;
  int size;
  std::vector<std::string> lines;
};

TEST(MyFgets, SplitsLinesAtEveryKindOfLineEnd) {
  // With size 4, "abc" fills the buffer before its CR LF is reached, so the line end comes back
  // alone as "\n" from the next call. In "x\r\r\n" the first CR ends a line by itself and only the
  // second pairs with the LF.
  const std::vector<LinesCase> cases = {
      {"empty file", "", 512, {}},
      {"LF", "a\nb\n", 512, {"a\n", "b\n"}},
      {"CR", "a\rb\r", 512, {"a\n", "b\n"}},
      {"CR LF", "a\r\nb\r\n", 512, {"a\n", "b\n"}},
      {"mixed", "a\r\n\rb\nc", 512, {"a\n", "\n", "b\n", "c"}},
      {"last line without end", "abc", 512, {"abc"}},
      {"CR at the end", "x\r", 512, {"x\n"}},
      {"CR then text", "x\ry", 512, {"x\n", "y"}},
      {"CR CR LF", "x\r\r\n", 512, {"x\n", "\n"}},
      {"long line in pieces", "abcdefg\n", 4, {"abc", "def", "g\n"}},
      {"line end after a full buffer", "abc\r\nd", 4, {"abc", "\n", "d"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_lines(c.bytes, c.size), c.lines) << c.what;
  }
}

TEST(MyFgets, ReturnsNullOnlyAtTheEnd) {
  TempFolder folder;
  const std::string name = folder.file("one.txt");
  write_bytes(name, "\n");
  std::FILE* f = std::fopen(name.c_str(), "r");
  char buffer[8];
  EXPECT_EQ(my_fgets(buffer, sizeof buffer, f), buffer);
  EXPECT_STREQ(buffer, "\n");
  EXPECT_EQ(my_fgets(buffer, sizeof buffer, f), nullptr);
  // Asked twice, since the end must stay the end on later calls.
  EXPECT_EQ(my_fgets(buffer, sizeof buffer, f), nullptr);
  std::fclose(f);
}

TEST(MyFputs, WritesEveryLineEndAsOneCr) {
  TempFolder folder;
  const std::string name = folder.file("out.txt");
  std::FILE* f = std::fopen(name.c_str(), "w");
  EXPECT_EQ(my_fputs("a\nb\r\nc\rd", f), 0);
  EXPECT_EQ(my_fputs("\r", f), 0);
  // The previous call ended in CR and this one starts with LF, yet they are not joined into one
  // line end: 1 + 2 calls' worth gives the three CRs at the end of the file.
  EXPECT_EQ(my_fputs("\n\n", f), 0);
  // A null text writes nothing and still counts as success.
  EXPECT_EQ(my_fputs(nullptr, f), 0);
  std::fclose(f);
  EXPECT_EQ(read_bytes(name), "a\rb\rc\rd\r\r\r");
}

TEST(MyFputs, ReportsAFailedWrite) {
  // On Linux this device opens normally but fails each write as if the disk were full.
  std::FILE* f = std::fopen("/dev/full", "w");
  ASSERT_NE(f, nullptr);
  // Without buffering the write fails inside my_fputs; otherwise the error could wait until
  // fclose. It must come before any output on the stream.
  std::setvbuf(f, nullptr, _IONBF, 0);
  EXPECT_EQ(my_fputs("text\n", f), -1);
  std::fclose(f);
}

TEST(HostProcessFilename, NamesForTheFileCallsAreKept) {
  for (const char* name : {"data.txt", "Macintosh HD:Users:x:a.txt", "/tmp/a/:b", "../x", ""}) {
    // With 2 as the second argument names come back as given, even odd ones, while the tests below
    // pass 0 to have them resolved.
    EXPECT_EQ(host_process_filename(name, 2), name);
  }
  EXPECT_EQ(host_process_filename(nullptr, 2), "");
}

TEST(HostProcessFilename, FullPathsResolveThroughTheFolder) {
  TempFolder folder;
  namespace fs = std::filesystem;
  // The temporary folder may itself lie behind a symbolic link, so expected paths are built from
  // its canonical form.
  const std::string real = fs::canonical(folder.path()).string();
  fs::create_directory(folder.path() / "sub");
  write_bytes(folder.file("sub/there.txt"), "x");
  fs::create_directory_symlink(folder.path() / "sub", folder.path() / "link");

  EXPECT_EQ(host_process_filename(folder.file("sub/there.txt").c_str(), 0), real + "/sub/there.txt");
  EXPECT_EQ(host_process_filename(folder.file("link/there.txt").c_str(), 0), real + "/sub/there.txt");
  // The last part need not exist: its folder is resolved through the link and the new name is
  // appended.
  EXPECT_EQ(host_process_filename(folder.file("link/new.txt").c_str(), 0), real + "/sub/new.txt");
  // A path that ends at a folder gains a trailing slash.
  EXPECT_EQ(host_process_filename(folder.file("sub/../sub").c_str(), 0), real + "/sub/");
  const std::string missing = folder.file("none/new.txt");
  // When the parent folder is missing too, nothing can be resolved and the name returns unchanged.
  EXPECT_EQ(host_process_filename(missing.c_str(), 0), missing);
  EXPECT_EQ(host_process_filename("data.txt", 0), "data.txt");
  EXPECT_EQ(host_process_filename(".", 0), fs::current_path().string() + "/");
}

TEST(SetFileCreatorAndType, CodesGoWithTheFileAndAMissingFileIsRefused) {
  TempFolder folder;
  const std::string name = folder.file("typed.txt");
  uint32_t creator = 0, type = 0;
  EXPECT_EQ(SetFileCreatorAndType(name.c_str(), 0x74747874, 0x54455854), -43);
  EXPECT_FALSE(GetFileCreatorAndType(name.c_str(), creator, type));
  write_bytes(name, "x");
  // An existing file that was never given codes also reports false, so the codes are not made up
  // from defaults.
  EXPECT_FALSE(GetFileCreatorAndType(name.c_str(), creator, type));
  EXPECT_EQ(SetFileCreatorAndType(name.c_str(), 0x74747874, 0x54455854), 0);
  ASSERT_TRUE(GetFileCreatorAndType(name.c_str(), creator, type));
  // Creator and type differ here, so swapping the two would be noticed.
  EXPECT_EQ(creator, 0x74747874u);
  EXPECT_EQ(type, 0x54455854u);
  // Set again, the new codes replace the old.
  EXPECT_EQ(SetFileCreatorAndType(name.c_str(), 0x52555A65, 0x52555A65), 0);
  ASSERT_TRUE(GetFileCreatorAndType(name.c_str(), creator, type));
  EXPECT_EQ(creator, 0x52555A65u);
  // An overlong folder name gives -37, not the -43 of a missing file.
  EXPECT_EQ(SetFileCreatorAndType((std::string(300, 'a') + "/x").c_str(), 1, 1), -37);
}

}  // namespace
