// File dialogs: the filter's patterns and pop-up items, which files the open dialog shows,
// where the dialogs start, cancel and failure, the chosen names; one run of the real
// dialog offscreen.
#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <string>

#include "../platform/platform_test_support.h"
#include "host/host_files.h"
#include "platform/standard_dialogs.h"
#include "temp_folder.h"
#include "widgets/controls/file_dialogs.h"

namespace {

constexpr uint32_t Type(const char (&s)[5]) { return FourCC(s); }

class FileDialogFixture : public ::testing::Test {
 protected:
  void TearDown() override { SetStdDialogScript(nullptr); }

  // A file in the temporary folder, with a stored type when one is given.
  std::string File(const std::string& name, const char* type = nullptr) {
    std::string path = mFolder.file(name);
    write_bytes(path, "x");
    if (type != nullptr) {
      uint32_t code = uint32_t(uint8_t(type[0])) << 24 | uint32_t(uint8_t(type[1])) << 16 |
                      uint32_t(uint8_t(type[2])) << 8 | uint32_t(uint8_t(type[3]));
      EXPECT_EQ(SetFileCreatorAndType(path.c_str(), Type("KOVA"), code), 0);
    }
    return path;
  }
  // Answers the next dialog: `look` sees it, the reply is `reply`.
  void Answer(std::function<void(SStdDialog&)> look, SStdDialogReply reply) {
    SetStdDialogScript([look, reply](SStdDialog& d) {
      look(d);
      return reply;
    });
  }
  // Where a dialog starts: its folder and the file it names, as its Execute shows them.
  std::pair<std::string, std::string> StartOf(TCommonDialog& dialog) {
    SStdDialog seen;
    Answer([&](SStdDialog& d) { seen = d; }, SStdDialogReply{});
    dialog.Execute();
    return {seen.folder, seen.fileName};
  }
  using Start = std::pair<std::string, std::string>;
  static SStdDialogReply Chosen(std::vector<std::string> files) {
    SStdDialogReply r;
    r.result = 0;
    r.files = std::move(files);
    return r;
  }

  TempFolder mFolder;
};

class TOpenDialogTest : public FileDialogFixture {};
class TSaveDialogTest : public FileDialogFixture {};

// The code of the framework's exception that `run` throws; 0 when it throws none.
template <class Run>
int32_t ThrownCode(Run run) {
  try {
    run();
  } catch (const LException& e) {
    return e.GetErrorCode();
  }
  return 0;
}

// Which of the files the dialog shows.
std::string Shown(SStdDialog& d, const std::vector<std::string>& files) {
  std::string out;
  for (const std::string& f : files)
    if (d.Shows(f)) out += f.substr(f.rfind('/') + 1) + " ";
  return out;
}

TEST_F(TOpenDialogTest, TheDefaultFilterShowsEveryFileWithoutAPopUp) {
  std::vector<std::string> files = {File("plain"), File("text", "TEXT"), File("ws.aws")};
  TOpenDialog dialog;
  EXPECT_EQ(std::string(dialog.Filter.c_str()), "****");
  std::string shown;
  Answer([&](SStdDialog& d) {
    EXPECT_EQ(d.kind, EStdDialog::OpenFile);
    EXPECT_TRUE(d.popupItems.empty());
    EXPECT_FALSE(d.multipleFiles);
    shown = Shown(d, files);
  }, Chosen({files[1]}));
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(shown, "plain text ws.aws ");
  EXPECT_EQ(std::string(dialog.FileName.c_str()), files[1]);
  EXPECT_EQ(dialog.CountFiles(), 1);
}

TEST_F(TOpenDialogTest, ATypeAndAnExtensionShowFilesOfEitherInAnyCase) {
  std::vector<std::string> files = {File("ws", "KVWS"), File("a.aws"), File("B.AWS"), File("c.AwS"),
                                    File("text", "TEXT"), File("aws"), File("d.awsx")};
  TOpenDialog dialog;
  dialog.Filter = "KVWS; *.aws";
  std::string shown;
  Answer([&](SStdDialog& d) {
    EXPECT_TRUE(d.popupItems.empty());
    shown = Shown(d, files);
  }, SStdDialogReply{});
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(shown, "ws a.aws B.AWS c.AwS ");
}

TEST_F(TOpenDialogTest, PopUpItemsChooseThePairThatFilters) {
  std::vector<std::string> files = {File("notes", "TEXT"), File("pic", "PICT"), File("other")};
  TOpenDialog dialog;
  dialog.Filter = "Text files|TEXT|All files|****";
  std::string first, second;
  Answer([&](SStdDialog& d) {
    EXPECT_EQ(d.popupItems, (std::vector<std::string>{"Text files", "All files"}));
    first = Shown(d, files);
    d.ChoosePopupItem(1);
    second = Shown(d, files);
  }, Chosen({files[2]}));
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(first, "notes ");
  EXPECT_EQ(second, "notes pic other ");
  EXPECT_EQ(dialog.FilterIndex, 2);
  // Outside Execute the filter shows everything.
  EXPECT_TRUE(TOpenDialog::OurNavFilterProc(files[1], false));
}

TEST_F(TOpenDialogTest, PatternsBecomeEntries) {
  struct Case {
    const char* filter;
    int count;
    int pair;
    const char* extension;  // of the last entry
    uint32_t type;
    int items;
  };
  const Case cases[] = {
      {"TXT", 1, 1, "", Type(" TXT"), 0},
      {"\t *.txt ", 1, 1, ".txt", 0, 0},
      {"", 0, 0, "", 0, 0},  // nothing to parse
      {"Any|", 1, 1, "", Type("****"), 1},
      {"All|*.*", 1, 1, ".*", 0, 1},
      {"A|TEXT|B|*.aws", 2, 2, ".aws", 1, 2},
      {"A|TEXT|B", 1, 1, "", Type("TEXT"), 1},  // an odd piece is left over
      {"Pics|*.abcdefghijklmnopqrstuvwxyz", 1, 1, ".abcdefghijklmnopq", 0, 1},
      {"ABCDEFG", 1, 1, "", Type("ABCD"), 0},
  };
  for (const Case& c : cases) {
    TFilterEntry entries[kMaxFilterEntries];
    std::vector<TFilterMenuItem> items;
    bool made = false;
    int count = -1;
    TOpenDialog::ParseFileFilter(c.filter, kMaxFilterEntries, count, entries, &items, made);
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(int(items.size()), c.items);
    if (count > 0) {
      EXPECT_EQ(entries[count - 1].pair, c.pair);
      EXPECT_STREQ(entries[count - 1].extension, c.extension);
      EXPECT_EQ(entries[count - 1].type, c.type);
    }
  }
  // A pop-up item's menu type is its pair's first entry's type: an extension's is the pair.
  TFilterEntry entries[kMaxFilterEntries];
  std::vector<TFilterMenuItem> items;
  bool made = false;
  int count = 0;
  TOpenDialog::ParseFileFilter("Work|*.aws;KVWS|Text|TEXT", kMaxFilterEntries, count, entries, &items, made);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].menuType, 0u);
  EXPECT_EQ(items[1].menuType, Type("TEXT"));
}

TEST_F(TOpenDialogTest, OverlongFiltersDescriptionsAndPatternListsAreCut) {
  TFilterEntry entries[kMaxFilterEntries];
  std::vector<TFilterMenuItem> items;
  bool made = false;
  int count = 0;
  // A description over 255 characters keeps its first 255.
  std::string longName(400, 'd');
  TOpenDialog::ParseFileFilter((longName + "|TEXT").c_str(), kMaxFilterEntries, count, entries, &items, made);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, std::string(255, 'd'));
  // A filter over 1023 characters keeps its first 1023: the pair after them is gone.
  std::string filter = "A|" + std::string(1019, 'T') + "|B|****";
  TOpenDialog::ParseFileFilter(filter.c_str(), kMaxFilterEntries, count, entries, &items, made);
  EXPECT_EQ(items.size(), 1u);
  // More patterns than entries: the count stays at the maximum, the last slot holds the last.
  std::string many;
  for (int i = 0; i < 60; ++i) many += (i ? ";" : "") + std::string("*.e") + std::to_string(i);
  TOpenDialog::ParseFileFilter(many.c_str(), kMaxFilterEntries, count, entries, &items, made);
  EXPECT_EQ(count, kMaxFilterEntries);
  EXPECT_STREQ(entries[kMaxFilterEntries - 1].extension, ".e59");
  EXPECT_STREQ(entries[kMaxFilterEntries - 2].extension, ".e48");
}

TEST_F(TOpenDialogTest, CancelGivesFalseAndAnEmptyNameAndAFailureThrows) {
  TOpenDialog dialog;
  dialog.FileName = "/somewhere/file";
  Answer([](SStdDialog&) {}, SStdDialogReply{});
  EXPECT_FALSE(dialog.Execute());
  EXPECT_TRUE(dialog.FileName.IsEmpty());
  EXPECT_EQ(dialog.CountFiles(), 0);
  SStdDialogReply failure;
  failure.result = -36;
  Answer([](SStdDialog&) {}, failure);
  EXPECT_EQ(ThrownCode([&] { dialog.Execute(); }), -36);
  EXPECT_EQ(TOpenDialog::sOpenDialog, nullptr);
}

TEST_F(TOpenDialogTest, SeveralFilesAndTheirNames) {
  std::string a = File("a"), b = File("b");
  TOpenDialog dialog;
  dialog.Options = 1;
  dialog.Title = "Open workspace";
  Answer([](SStdDialog& d) {
    EXPECT_TRUE(d.multipleFiles);
    EXPECT_EQ(d.title, "Open workspace");
  }, Chosen({a, b}));
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.CountFiles(), 2);
  AnsiString name;
  EXPECT_TRUE(dialog.GetNthFileName(1, name));
  EXPECT_EQ(std::string(name.c_str()), b);
  name = "stale";
  EXPECT_FALSE(dialog.GetNthFileName(2, name));
  EXPECT_TRUE(name.IsEmpty());
  // A chosen path over 999 characters is refused.
  Answer([](SStdDialog&) {}, Chosen({"/" + std::string(999, 'p')}));
  EXPECT_FALSE(dialog.Execute());
  EXPECT_TRUE(dialog.FileName.IsEmpty());
  Answer([](SStdDialog&) {}, Chosen({"/" + std::string(998, 'p')}));
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.FileName.Length(), 999);
}

TEST_F(TOpenDialogTest, TheDialogStartsInTheInitialFolderOrAtTheFile) {
  std::string file = File("start.txt");
  std::string folder = mFolder.path().string();
  TOpenDialog dialog;
  dialog.FileName = AnsiString(file.c_str());
  EXPECT_EQ(StartOf(dialog), Start(folder + "/", file));
  dialog.InitialDir = AnsiString(folder.c_str());
  EXPECT_EQ(StartOf(dialog), Start(folder + "/", ""));
  dialog.InitialDir = "/no/such/folder";
  EXPECT_EQ(StartOf(dialog), Start("", ""));
}

// The real dialog, offscreen: it filters through our proxy, offers the pop-up's items and
// is accepted from a zero-time timer.
TEST_F(TOpenDialogTest, TheRealDialogRunsOffscreen) {
  std::string text = File("notes.txt", "TEXT");
  File("data.bin");
  TOpenDialog dialog;
  dialog.Filter = "Text files|TEXT|All files|****";
  dialog.InitialDir = AnsiString(mFolder.path().string().c_str());
  QStringList filters;
  bool ownProxy = false, nonNative = false;
  int tries = 0;
  std::function<void()> accept = [&] {
    QFileDialog* d = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<QFileDialog*>(w); f != nullptr && f->isVisible()) d = f;
    if (d == nullptr) {
      if (++tries < 100) QTimer::singleShot(0, accept);
      return;
    }
    filters = d->nameFilters();
    ownProxy = d->proxyModel() != nullptr;
    nonNative = d->testOption(QFileDialog::DontUseNativeDialog);
    d->selectFile(QString::fromStdString(text));
    static_cast<QDialog*>(d)->accept();  // the file dialog's own accept, through the public slot
  };
  QTimer::singleShot(0, accept);
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(std::string(dialog.FileName.c_str()), text);
  EXPECT_EQ(filters, (QStringList{"Text files (*)", "All files (*)"}));
  EXPECT_TRUE(ownProxy);
  EXPECT_TRUE(nonNative);
}

TEST_F(TSaveDialogTest, APopUpOnlyWithMoreThanOneEntry) {
  struct Case {
    const char* filter;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"PICT files|PICT", {}},
      {"PICT files|PICT|Text|TEXT", {"PICT files", "Text"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    TSaveDialog dialog;
    dialog.Filter = c.filter;
    std::vector<std::string> items = {"unseen"};
    Answer([&](SStdDialog& d) {
      EXPECT_EQ(d.kind, EStdDialog::SaveFile);
      items = d.popupItems;
    }, SStdDialogReply{});
    dialog.Execute();
    EXPECT_EQ(items, c.items) << c.filter;
  }
}

TEST_F(TSaveDialogTest, AFolderInTheNameIsWhereTheDialogStarts) {
  std::string folder = mFolder.path().string();
  TSaveDialog dialog;
  dialog.FileName = AnsiString((folder + "/report.txt").c_str());
  EXPECT_EQ(StartOf(dialog), Start(folder + "/", "report.txt"));
  // A plain name starts in the initial folder.
  dialog.FileName = "plain.txt";
  dialog.InitialDir = AnsiString(folder.c_str());
  EXPECT_EQ(StartOf(dialog), Start(folder + "/", "plain.txt"));
  // A folder that does not exist is no place to start; the name is still proposed.
  dialog.FileName = "/no/such/folder/x.txt";
  EXPECT_EQ(StartOf(dialog), Start("", "x.txt"));
}

TEST_F(TSaveDialogTest, TheNamedFileAndTheChosenFormat) {
  std::string target = mFolder.file("out.pict");
  TSaveDialog dialog;
  dialog.Filter = "Text|TEXT|Picture|PICT";
  Answer([](SStdDialog& d) { d.ChoosePopupItem(1); }, Chosen({target}));
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(std::string(dialog.FileName.c_str()), target);
  EXPECT_EQ(dialog.FilterIndex, 2);
  EXPECT_EQ(TSaveDialog::sSaveDialog, nullptr);
}

TEST_F(TSaveDialogTest, CancelGivesFalseAndAFailureThrows) {
  TSaveDialog dialog;
  dialog.FileName = "draft.txt";
  Answer([](SStdDialog&) {}, SStdDialogReply{});
  EXPECT_FALSE(dialog.Execute());
  EXPECT_TRUE(dialog.FileName.IsEmpty());
  SStdDialogReply failure;
  failure.result = -34;
  Answer([](SStdDialog&) {}, failure);
  EXPECT_EQ(ThrownCode([&] { dialog.Execute(); }), -34);
  // An overlong path is refused like a cancel.
  Answer([](SStdDialog&) {}, Chosen({"/" + std::string(1200, 'q')}));
  EXPECT_FALSE(dialog.Execute());
  EXPECT_TRUE(dialog.FileName.IsEmpty());
}

}  // namespace
