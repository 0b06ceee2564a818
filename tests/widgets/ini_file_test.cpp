/*
 * Checks TMemIniFile, which holds an ini file in memory: the constructor reads it, the read and
 * write calls work on the copy in memory, and only UpdateFile puts that copy on disk. Most tests
 * write raw bytes to a temporary folder, load them, and compare either the answers or the exact
 * bytes written back. They fix the text format, the fallback to defaults, the case-sensitive names
 * and the treatment of missing sections and keys. The last tests cover the replacing of the file,
 * with a write that fails partway and with a target reached through a symbolic link.
 */
#include "widgets/core/ini_file.h"

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "temp_folder.h"
#include "widgets/core/string_list.h"

namespace {

// Copies the list into plain strings, so a whole list can be compared at once, order included.
std::vector<std::string> items(TStrings& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.GetProperty_Count(); ++i) {
    out.emplace_back(list.GetProperty_StringByIndex(i).c_str());
  }
  return out;
}

std::vector<std::string> section_values(TMemIniFile& ini, const char* section) {
  TStrings list;
  ini.ReadSectionValues(section, &list);
  return items(list);
}

std::vector<std::string> section_names(TMemIniFile& ini) {
  TStrings list;
  ini.ReadSections(&list);
  return items(list);
}

// What UpdateFile writes after reading `text`.
std::string rewritten(const std::string& text) {
  TempFolder folder;
  const std::string name = folder.file("prefs");
  write_bytes(name, text);
  TMemIniFile ini(name.c_str());
  // Writes even though nothing was changed after loading, which is what lets the result show the
  // normalised form of the input.
  ini.UpdateFile();
  return read_bytes(name);
}

TEST(IniFile, WritesCrSeparatedLines) {
  TempFolder folder;
  const std::string name = folder.file("Desktop Preferences");
  TMemIniFile ini(name.c_str());
  ini.WriteInteger("Window", "Left", 10);
  ini.WriteString("Window", "Flag", "");
  ini.UpdateFile();
  // Each section starts with an empty line, the first one too, and a key with an empty value is
  // written without its equals sign.
  EXPECT_EQ(read_bytes(name), "\r[Window]\rLeft=10\rFlag\r");

  ini.WriteString("Other", "k", "v");
  ini.WriteInteger("Window", "Left", -3);  // keeps its place
  ini.UpdateFile();
  EXPECT_EQ(read_bytes(name), "\r[Window]\rLeft=-3\rFlag\r\r[Other]\rk=v\r");

  TMemIniFile again(name.c_str());
  EXPECT_EQ(again.ReadInteger("Window", "Left", 0), -3);
  // The bare key written as Flag is listed as "Flag=" by ReadSectionValues, so the two forms
  // differ on purpose.
  EXPECT_EQ(section_values(again, "Window"), (std::vector<std::string>{"Left=-3", "Flag="}));
}

TEST(IniFile, ParsesLinesAsWrittenBack) {
  struct Case {
    const char* what;
    std::string text;
    std::string written;
  };
  // A line is split at its first equals sign and blanks are trimmed from both parts. A repeated
  // key keeps its first place and takes the last value: k=1, j=2, k=3 gives k=3, j=2. When a
  // section name comes again, its keys join the first section of that name and the later one stays
  // behind empty.
  const std::vector<Case> cases = {
      {"nothing", "", ""},
      {"blanks around key and value", "[S]\n \tkey1 = some value \t\n", "\r[S]\rkey1=some value\r"},
      {"empty key", "[S]\n=x\n", "\r[S]\r=x\r"},
      {"no equals sign", "[S]\nabc\n", "\r[S]\rabc\r"},
      {"further equals signs", "[S]\na = b = c\n", "\r[S]\ra=b = c\r"},
      {"no comment syntax", "[S]\n;text\n#text\n", "\r[S]\r;text\r#text\r"},
      {"lines before the first section", "junk\nk=v\n[S]\n", "\r[S]\r"},
      {"text after the bracket", "  [A]xyz\nk=v\n", "\r[A]\rk=v\r"},
      {"empty and unclosed names", "[]\n[open\nk=v\n", "\r[]\r\r[open]\rk=v\r"},
      {"blank lines", "[S]\n\n \t \nk=v\n", "\r[S]\rk=v\r"},
      {"repeated section", "[A]\na=1\n[B]\n[A]\nb=2\n", "\r[A]\ra=1\rb=2\r\r[B]\r\r[A]\r"},
      {"repeated key", "[A]\nk=1\nj=2\nk=3\n", "\r[A]\rk=3\rj=2\r"},
      {"names keep their case", "[A]\nk=1\nK=2\n[a]\n", "\r[A]\rk=1\rK=2\r\r[a]\r"},
  };
  for (const auto& c : cases) EXPECT_EQ(rewritten(c.text), c.written) << c.what;
}

TEST(IniFile, LfAndCrLfFilesReadLikeCrFiles) {
  const std::string cr = "\r[Window]\rLeft=10\rFlag\r\r[Other]\r a = b \r";
  std::string lf = cr, crlf;
  for (char& c : lf) c = c == '\r' ? '\n' : c;
  // Each CR becomes a CR LF pair, so the text has the same lines in all three forms. Whatever the
  // input used, the output has CR alone.
  for (char c : cr) crlf += c == '\r' ? std::string("\r\n") : std::string(1, c);

  const std::string expected = "\r[Window]\rLeft=10\rFlag\r\r[Other]\ra=b\r";
  for (const std::string& text : {cr, lf, crlf}) EXPECT_EQ(rewritten(text), expected);
}

TEST(IniFile, LongKeyLineIsReadInPiecesOf511) {
  TempFolder folder;
  const std::string name = folder.file("long");
  const std::string line = "k=" + std::string(598, 'v');  // 600 characters
  write_bytes(name, "[S]\r" + line + "\rafter=1\r");
  TMemIniFile ini(name.c_str());
  TStrings keys;
  ini.ReadSection("S", &keys);
  // The first piece of 511 characters is "k=" and 509 v's. The remaining 598 - 509 = 89 v's are
  // read as a line of their own and, having no equals sign, become a key without a value.
  EXPECT_EQ(items(keys), (std::vector<std::string>{"k", std::string(89, 'v'), "after"}));
  EXPECT_EQ(std::string(ini.ReadString("S", "k", "").c_str()), std::string(509, 'v'));
  EXPECT_EQ(ini.ReadInteger("S", "after", 0), 1);
}

TEST(IniFile, DeletingTheOnlyKeyRemovesTheSection) {
  TempFolder folder;
  TMemIniFile ini(folder.file("prefs").c_str());
  ini.WriteString("A", "x", "1");
  ini.WriteString("B", "y", "2");
  ini.WriteString("B", "z", "3");

  ini.DeleteKey("B", "y");
  EXPECT_TRUE(ini.SectionExists("B"));
  // Deleting a key that is missing, or from a section that is missing, changes nothing.
  ini.DeleteKey("B", "missing");
  ini.DeleteKey("missing", "z");
  ini.DeleteKey("A", "x");
  // Section A had only the key x, so it goes with it, while B stays because z is left.
  EXPECT_FALSE(ini.SectionExists("A"));
  EXPECT_EQ(section_names(ini), (std::vector<std::string>{"B"}));
  EXPECT_EQ(section_values(ini, "B"), (std::vector<std::string>{"z=3"}));
}

TEST(IniFile, ReadsFallBackToTheDefault) {
  TempFolder folder;
  const std::string name = folder.file("prefs");
  write_bytes(name, "[S]\rempty=\rbare\rnum = 42 \rbad=4x\r");
  TMemIniFile ini(name.c_str());
  // An empty value and a bare key both count as having no value, so both give the default. Section
  // and key names must match in case, hence the default for "s" and "NUM" as well.
  EXPECT_EQ(std::string(ini.ReadString("S", "empty", "def").c_str()), "def");
  EXPECT_EQ(std::string(ini.ReadString("S", "bare", "def").c_str()), "def");
  EXPECT_EQ(std::string(ini.ReadString("s", "num", "def").c_str()), "def");
  EXPECT_EQ(std::string(ini.ReadString("S", "NUM", "def").c_str()), "def");
  EXPECT_EQ(ini.ReadInteger("S", "num", 7), 42);
  EXPECT_EQ(ini.ReadInteger("S", "missing", 7), 7);
  EXPECT_EQ(ini.ReadInteger("S", "empty", -7), -7);
  // A value that is not a whole number throws an int instead of giving the default. EXPECT_THROW
  // checks only the type, so the inner catch checks the code and throws it on.
  EXPECT_THROW(
      {
        try {
          ini.ReadInteger("S", "bad", 0);
        } catch (int code) {
          EXPECT_EQ(code, -1);
          throw;
        }
      },
      int);
  EXPECT_EQ(section_values(ini, "S"),
            (std::vector<std::string>{"empty=", "bare=", "num=42", "bad=4x"}));
}

TEST(IniFile, ListReadersClearTheListFirst) {
  TempFolder folder;
  TMemIniFile ini(folder.file("prefs").c_str());
  ini.WriteString("S", "a", "1");
  TStrings list;
  list.Add("old");
  // The list is emptied even when the section does not exist, so old entries cannot be taken for
  // results.
  ini.ReadSection("missing", &list);
  EXPECT_TRUE(items(list).empty());
  list.Add("old");
  ini.ReadSections(&list);
  EXPECT_EQ(items(list), (std::vector<std::string>{"S"}));
  ini.ReadSectionValues("S", &list);
  EXPECT_EQ(items(list), (std::vector<std::string>{"a=1"}));
}

TEST(IniFile, WritesOnlyOnUpdateFile) {
  TempFolder folder;
  const std::string name = folder.file("prefs");
  {
    TMemIniFile ini(name.c_str());  // no file yet: empty
    EXPECT_TRUE(section_names(ini).empty());
    ini.WriteString("S", "k", "v");
  }
  // The object was destroyed with an unsaved change, and the destructor did not write it.
  EXPECT_FALSE(std::filesystem::exists(name));

  TMemIniFile ini(name.c_str());
  EXPECT_EQ(std::string(ini.GetFileName().c_str()), name);
  ini.UpdateFile();
  EXPECT_EQ(read_bytes(name), "");  // an empty object writes an empty file

  write_bytes(name, "[S]\rk=v\r[T]\r");
  TMemIniFile loaded(name.c_str());
  loaded.EraseSection("S");
  loaded.EraseSection("missing");
  EXPECT_EQ(section_names(loaded), (std::vector<std::string>{"T"}));
  loaded.Clear();
  EXPECT_TRUE(section_names(loaded).empty());
  // Clear drops the contents but not the file name, so a later UpdateFile still knows where to
  // write.
  EXPECT_EQ(std::string(loaded.GetFileName().c_str()), name);
}

// Limits the size of files this process may write while it lives.
class FileSizeLimit {
 public:
  // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored the write fails with an error instead, so it is ignored before the limit is lowered.
  // Only the soft limit changes, which lets the destructor raise it again.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit is restored before the handler, so the signal stays ignored for as long as the low
  // limit applies.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit saved_{};
  void (*old_handler_)(int);
};

TEST(IniFile, FailedWriteKeepsTheOldFile) {
  TempFolder folder;
  const std::string name = folder.file("prefs");
  const std::string old_text = "\r[Old]\rkey=value\r";
  write_bytes(name, old_text);
  TMemIniFile ini(name.c_str());
  ini.WriteString("New", "long", std::string(4096, 'x').c_str());
  {
    // The limit covers just this one update: 64 bytes are far too few for the 4096-character
    // value.
    FileSizeLimit limit(64);
    ini.UpdateFile();
  }
  EXPECT_EQ(read_bytes(name), old_text);
  // Nothing is left behind beside it.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++files;
  // A count of one means only the preferences file itself is there; a partly written second file
  // would make it two.
  EXPECT_EQ(files, 1);

  ini.UpdateFile();
  // The change survived the failed update in memory. The added bytes are "\r[New]\r" with 7,
  // "long=" with 5 and the closing CR with 1, which makes 13, plus the value.
  EXPECT_EQ(read_bytes(name).size(), old_text.size() + 13 + 4096);
}

TEST(IniFile, ReplacedFileKeepsItsPermissionsAndLinks) {
  TempFolder folder;
  const std::string real = folder.file("real");
  const std::string link = folder.file("link");
  write_bytes(real, "[S]\rk=1\r");
  ::chmod(real.c_str(), 0640);
  std::filesystem::create_symlink(real, link);

  TMemIniFile ini(link.c_str());
  ini.WriteInteger("S", "k", 2);
  ini.UpdateFile();
  // The file was opened through the link, so the update has to replace the file the link points to
  // and leave the link itself in place.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_bytes(real), "\r[S]\rk=2\r");
  struct stat st;
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  // The mask removes the file type bits from st_mode and leaves the permissions.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

}  // namespace
