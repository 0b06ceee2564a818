// The rich-edit layer: lines and positions, APL words, the session keys, the gutter
// links, Unicode copy and paste, and text files plain and styled.
#include <sys/stat.h>

#include "host/charset.h"
#include "host/charset_codes.h"
#include "host/host_files.h"
#include "platform/clipboard.h"
#include "platform/events.h"
#include "temp_folder.h"
#include "text_test_support.h"
#include "widgets/controls/application.h"
#include "widgets/text/rich_edit_layer.h"

namespace {

namespace ic = kova::ch;

// Replaces the whole text, because the insertion overwrites the selection that SelectAll made. The
// bytes go through a writable buffer with an explicit length, so no terminating zero is needed.
void SetText(VTextEdit& v, const std::string& s) {
  v.SelectAll();
  std::vector<char> bytes(s.begin(), s.end());
  v.InsertText(bytes.data(), int(bytes.size()), -1);
}

// Display bytes of internal codes.
std::string Display(std::initializer_list<uint8_t> codes) {
  std::string s;
  for (uint8_t c : codes) s += char(kova::fontout(c));
  return s;
}

// Packs the message as a classic key event does: the character in the low byte, the key code in
// the next one. Character 3 with code 2 gives 0x0203.
EventRecord Key(uint8_t ch, uint8_t code, uint16_t modifiers = 0) {
  EventRecord e;
  e.what = keyDown;
  e.message = (uint32_t(code) << 8) | ch;
  e.modifiers = modifiers;
  return e;
}

// Alerts as the message box would get them.
struct Alerts {
  std::vector<std::string> seen;
  // The handler captures this object, so it may stay installed only while the object lives; the
  // destructor removes it. The returned 1 answers each message box.
  Alerts() {
    TApplication::SetMessageBoxHandler([this](const char* text, const char* caption, int flags) {
      seen.push_back(std::string(text) + "|" + caption + "|" + std::to_string(flags));
      return 1;
    });
  }
  ~Alerts() { TApplication::SetMessageBoxHandler(nullptr); }
};

TEST(VRichEditTest, LinesAreReadWithoutTheirLineEnds) {
  VRichEdit v(kNoOwner);
  MakeMono(v, 40);
  EXPECT_EQ(v.GetLineCount(), 0);
  EXPECT_EQ(v.GetLineCountWithCR(), 0);
  SetText(v, "first\r\rthird\r");
  EXPECT_EQ(v.GetLineCount(), 3);
  // The final CR opens a fourth, empty line that only this count includes. Without that CR both
  // ways of counting would see three lines.
  EXPECT_EQ(v.GetLineCountWithCR(), 4);
  SetText(v, "first\r\rthird");
  EXPECT_EQ(v.GetLineCountWithCR(), 3);

  char buffer[16];
  struct Case {
    int line, size;
    std::string text;
  } cases[] = {{0, 16, "first"}, {0, 4, "fir"}, {0, 1, ""}, {1, 16, ""},
               {2, 16, "third"}, {3, 16, ""},  {-1, 16, ""}};
  // The size includes the terminating zero, so 4 leaves room for "fir" and 1 for nothing but the
  // zero. Lines outside the text, here -1 and 3, give an empty string.
  for (const Case& c : cases) {
    // Old bytes in the buffer would spoil the comparison if GetLine did not write its own
    // terminator.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(v.GetLine(c.line, buffer, c.size), int(c.text.size())) << c.line;
    EXPECT_EQ(std::string(buffer), c.text) << c.line;
  }
  // Both ends are included: offsets 2 to 5 are r, s, t and the CR, four characters.
  EXPECT_EQ(v.GetTextRange(2, 5, buffer), 4);
  EXPECT_EQ(std::string(buffer), "rst\r");
  // The text is 12 characters long, so a range starting at 14 is empty, yet the buffer is still
  // terminated.
  EXPECT_EQ(v.GetTextRange(14, 5, buffer), 0);
  EXPECT_EQ(std::string(buffer), "");
  // The caller owns the copy and frees it as an array.
  std::unique_ptr<char[]> copy(v.GetTextCopy());
  EXPECT_EQ(std::string(copy.get()), "first\r\rthird");
}

TEST(VRichEditTest, LinesAreAddedAndDeletedWhole) {
  VRichEdit v(kNoOwner);
  MakeMono(v, 40);
  char a[] = "alpha", b[] = "beta", c[] = "gamma";
  v.AddLine(a);
  v.AddLine(b);
  v.AppendLine(c);
  // A CR is put between lines only: none stands before the first or after the last.
  EXPECT_EQ(TextOf(v), "alpha\rbeta\rgamma");
  v.DeleteLine(1);
  EXPECT_EQ(TextOf(v), "alpha\rgamma");
  v.DeleteLine(5);
  EXPECT_EQ(TextOf(v), "alpha\rgamma");
  // InsertAt keeps the selection's offsets.
  v.SetSelectionRange(1, 3);
  char x[] = "XY";
  v.InsertAt(0, x);
  EXPECT_EQ(TextOf(v), "XYalpha\rgamma");
  // The offsets stay while the text under them moves: 1 to 3 covered "lp" and now covers "Ya".
  EXPECT_EQ(v.mSelStart, 1);
  EXPECT_EQ(v.mSelEnd, 3);
}

TEST(VRichEditTest, WordsFollowAplNames) {
  using namespace ic;
  VRichEdit v(kNoOwner);
  // "AB1_C ⎕IO X⎕ :If ¯2 a:b" in internal codes.
  const std::string text = Display({A, B, digit(1), underbar, C, blank, quad, I, O, blank, X, quad,
                                    blank, colon, I, f, blank, high_minus, digit(2), blank, a,
                                    colon, b});
  SetText(v, text);
  struct Case {
    int pos, start, end;
  } cases[] = {
      {2, 0, 5},     // a name with a digit and an underbar
      {5, 5, 6},     // a blank is a word of its own
      {7, 6, 9},     // ⎕IO
      {10, 10, 11},  // a letter before ⎕ ends its word
      {11, 11, 12},
      {14, 13, 16},  // :If
      {18, 17, 19},  // ¯2
      {21, 21, 22},  // a colon between letters is a break
      {23, 23, 23},  // the text end
  };
  // The end is exclusive, so the name at offsets 0 to 4 is reported as 0 and 5. At offset 23, the
  // length of the text, the word is empty.
  for (const Case& c : cases) {
    int s = -1, e = -1;
    v.FindWord(c.pos, &s, &e);
    EXPECT_EQ(s, c.start) << c.pos;
    EXPECT_EQ(e, c.end) << c.pos;
  }
  char word[8];
  // A size of 4 leaves room for three characters and the zero, so the five-character name is cut
  // to its first three.
  v.GetWordAt(1, word, 4);
  EXPECT_EQ(std::string(word), text.substr(0, 3));
  // With a length of 5, offsets -1 and 5 lie just outside the text on either side, and both count
  // as breaks.
  EXPECT_TRUE(IsWordBreak(v.GetPointerToText(), -1, 5));
  EXPECT_TRUE(IsWordBreak(v.GetPointerToText(), 5, 5));
}

TEST(VRichEditTest, PointsAboveOrBelowTheTextHaveNoCharacter) {
  WindowedView w(20, 10, new VRichEdit(kNoOwner));
  auto& v = static_cast<VRichEdit&>(*w.view);
  v.SetMargins(4, 0, 0, 0);
  SetText(v, "abc\rdefgh\rij");
  const int lh = v.GetLineHeight(-1);
  TPoint p = v.PointFromChar(6);
  // Offset 6 is the f on the second line, one line height below the top margin of 4.
  EXPECT_EQ(p.y, 4 + lh);
  EXPECT_EQ(v.CharFromPoint(p.x + 1, p.y + 1), 6);
  EXPECT_EQ(v.CharFromPoint(1, 1), -1);
  // Three lines end just above 4 + 3 * lh. That row has no character, while the row above it still
  // belongs to the last line, which starts at offset 10.
  EXPECT_EQ(v.CharFromPoint(1, 4 + 3 * lh), -1);
  EXPECT_EQ(v.CharFromPoint(1, 4 + 3 * lh - 1), 10);
}

TEST(VRichEditTest, ScrollByMovesWholeLines) {
  WindowedView w(20, 4, new VRichEdit(kNoOwner));
  auto& v = static_cast<VRichEdit&>(*w.view);
  std::string text;
  for (int i = 0; i < 30; ++i) text += "line\r";
  SetText(v, text);
  v.ShowCharPosition(v.LineToChar(0));
  const int lh = v.GetLineHeight(-1);
  v.ScrollImageTo(0, 2 * lh, false);
  EXPECT_EQ(v.GetFirstVisibleLine(), 2);
  v.ScrollBy(-3);
  EXPECT_EQ(v.GetFirstVisibleLine(), 0);
  const int last = v.GetLastVisibleLine();
  v.ScrollBy(6);
  EXPECT_GE(v.GetLastVisibleLine(), last + 6);
  EXPECT_LE(v.GetFirstVisibleLine(), last + 6);
  EXPECT_GT(v.GetFirstVisibleLine(), 0);
}

struct SessionStandIn : VSessionWindowLink {
  std::vector<bool> recalls;
  void RecallLastLine(bool older) override { recalls.push_back(older); }
};

TEST(VRichEditTest, SessionKeysOpenANewLineAndRecallOldOnes) {
  VRichEdit v(kNoOwner);
  MakeMono(v, 40);
  SessionStandIn session;
  v.mSessionWindow = &session;
  SetText(v, "      1+2\r3\r      ⍳3");
  const int end = v.mTextLength;

  // Down on the last line: a new line indented by six blanks, the caret after them.
  v.SetInsertionPoint(end - 3, false);
  // An offset of end - 3 is inside the last line but not at its end, so the key works from
  // anywhere on that line.
  EXPECT_TRUE(v.HandleKeyPress(Key(char_DownArrow, vkey_DownArrow)));
  EXPECT_EQ(TextOf(v).substr(size_t(end)), "\r      ");
  // One CR and six blanks make seven new characters.
  EXPECT_EQ(v.mInsertionPoint, end + 7);

  // Elsewhere the key is the engine's: the caret goes down a line, the text stays.
  v.SetInsertionPoint(2, false);
  EXPECT_TRUE(v.HandleKeyPress(Key(char_DownArrow, vkey_DownArrow)));
  EXPECT_EQ(v.mTextLength, end + 7);
  EXPECT_EQ(v.CharToLineNum(v.mInsertionPoint), 1);
  // With a selection too.
  v.SetSelectionRange(v.mTextLength - 2, v.mTextLength);
  // The selection lies on the last line, where a bare caret would have opened a new one.
  v.HandleKeyPress(Key(char_DownArrow, vkey_DownArrow));
  EXPECT_EQ(v.mTextLength, end + 7);

  EXPECT_TRUE(v.HandleKeyPress(Key(char_UpArrow, vkey_UpArrow, cmdKey)));
  EXPECT_TRUE(v.HandleKeyPress(Key(char_DownArrow, vkey_DownArrow, controlKey)));
  // True stands for the older line, asked for by Up with the command key, and false for the newer
  // one, asked for by Down with the control key.
  EXPECT_EQ(session.recalls, (std::vector<bool>{true, false}));

  // Right at the end of a line adds a blank only while APL asks for it.
  v.SetInsertionPoint(v.mTextLength, false);
  gRightArrowExtendsSession = true;
  EXPECT_TRUE(v.HandleKeyPress(Key(char_RightArrow, vkey_RightArrow)));
  // The flag is global, so it is switched off again before the remaining checks and later tests.
  gRightArrowExtendsSession = false;
  EXPECT_EQ(v.mTextLength, end + 8);
  EXPECT_EQ(TextOf(v).back(), ' ');

  // Without the session link none of it.
  v.mSessionWindow = nullptr;
  v.HandleKeyPress(Key(char_DownArrow, vkey_DownArrow));
  // The caret is at the end of the last line, the place where Down added a line while the link was
  // set.
  EXPECT_EQ(v.mTextLength, end + 8);
}

// Records the line count the view had reported at each call; the layer's own calls for
// image changes come before the view counts the new lines.
struct GutterStandIn : LView, VLineNumberLink {
  std::vector<bool> redraws;
  std::vector<int> reported;
  LView* GutterView() override { return this; }
  bool SetRedraw(bool on) override {
    redraws.push_back(on);
    return true;
  }
  void SubImageChanged(LView* view) override {
    // Other views are passed over, and a count equal to the last one recorded is dropped: calls
    // seeing 0, 0, 2, 2 are kept as 0, 2.
    if (auto* v = dynamic_cast<VRichEdit*>(view))
      if (reported.empty() || reported.back() != v->mReportedLineCount)
        reported.push_back(v->mReportedLineCount);
  }
};

TEST(VRichEditTest, TheGutterHearsOfRedrawSwitchesAndNewLineCounts) {
  auto* gutter = new GutterStandIn;
  auto* v = new VRichEdit(kNoOwner);
  // The gutter is also the view's parent here, which is how it comes to hear of image changes
  // through SubImageChanged.
  v->PutInside(gutter);
  MakeMono(*v, 40);
  v->mLineNumberView = gutter;
  SetText(*v, "a\rb");
  SetText(*v, "x\ry");  // the same number of lines
  // The 0 comes from the calls made before the first text was counted. The second text also has
  // two lines, so it adds no entry.
  EXPECT_EQ(gutter->reported, (std::vector<int>{0, 2}));
  char cr[] = "\r";
  v->SetInsertionPoint(v->mTextLength, false);
  v->InsertText(cr, 1, -1);  // the empty line after a final CR counts
  EXPECT_EQ(gutter->reported, (std::vector<int>{0, 2, 3}));
  v->SetRedraw(false);
  v->SetRedraw(true);
  EXPECT_EQ(gutter->redraws, (std::vector<bool>{false, true}));
  delete gutter;
}

// The second base marks the window as one whose text views may copy Unicode. The loose view at the
// end of the test below sits in no such window, and its copy puts nothing on the clipboard.
struct ShellWindow : TestWindow, VShellTextWindow {
  ShellWindow() : TestWindow(300, 200) {}
};

class VRichEditClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override { UScrap::SetStore(&store); }
  // UScrap holds a pointer to the fixture's store, so it is reset here, before the store is
  // destroyed.
  void TearDown() override { UScrap::SetStore(nullptr); }
  LMemoryClipboard store;
};

TEST_F(VRichEditClipboardTest, UnicodeCopyOnlyFromShellTextWindows) {
  using namespace ic;
  const std::string text = Display({A, quad, digit(1)});
  std::vector<uint8_t> expected;
  for (uint8_t c : {A, quad, digit(1)}) {
    uint16_t u = kova::convert_to_unicode(c);
    // Each character becomes the two bytes of its UTF-16 unit in the machine's own order, so the
    // three selected characters make six bytes and "rest" stays out.
    expected.insert(expected.end(), reinterpret_cast<uint8_t*>(&u), reinterpret_cast<uint8_t*>(&u) + 2);
  }
  auto* shell = new ShellWindow;
  auto* v = new VRichEdit(kNoOwner);
  v->PutInside(shell);
  SetText(*v, text + "rest");
  v->SetSelectionRange(0, 3);
  UScrap::SetData(ResType_Text, "keep", 4, true);
  v->CopyUnicodeToClipBoard(false);
  std::vector<uint8_t> got;
  UScrap::GetData(ResType_UnicodeText, &got);
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(UScrap::HasData(ResType_Text));  // added to, not cleared
  // With true the clipboard is cleared first, so the text put there earlier is gone.
  v->CopyUnicodeToClipBoard(true);
  EXPECT_FALSE(UScrap::HasData(ResType_Text));
  delete shell;

  // The Unicode data of the first copy must go, or the last check would find it.
  UScrap::ClearCurrentScrap();
  VRichEdit loose(kNoOwner);
  SetText(loose, text);
  loose.SelectAll();
  loose.CopyUnicodeToClipBoard(true);
  EXPECT_FALSE(UScrap::HasData(ResType_UnicodeText));
}

TEST_F(VRichEditClipboardTest, UnicodePasteConvertsToTheDisplayEncoding) {
  WindowedView w(30, 5, new VRichEdit(kNoOwner));
  auto& v = static_cast<VRichEdit&>(*w.view);
  SetText(v, "ab");
  const std::u16string pasted = u"x\u2374\u2028y";  // x ⍴ (line separator) y
  // The size is in bytes: four UTF-16 units make 8.
  UScrap::SetData(ResType_UnicodeText, pasted.data(), int32_t(pasted.size() * 2), true);
  ASSERT_TRUE(v.PasteUnicodeFromClipboardPossible());
  v.SetSelectionRange(1, 2);
  int start = -1, count = -1;
  v.PasteUnicodeTextFromClipboard(&start, &count);
  EXPECT_EQ(start, 1);
  // The count is of characters in the text, not clipboard bytes. They replace the selected b, so
  // they start at offset 1.
  EXPECT_EQ(count, 4);
  std::string want = "a";
  // The expected text takes the same two steps as the paste, from Unicode to the internal code and
  // from there to the display byte. The line separator ends up as the CR at offset 3.
  for (char16_t u : pasted) want += char(kova::fontout(kova::convert_from_unicode(u)));
  EXPECT_EQ(TextOf(v), want);
  EXPECT_EQ(TextOf(v)[3], '\r');

  v.SetAttribute(textAttr_Editable, false);
  // The Unicode data is still on the clipboard; the view refuses only because it can no longer be
  // edited.
  EXPECT_FALSE(v.PasteUnicodeFromClipboardPossible());
}

class VRichEditFileTest : public ::testing::Test {
 protected:
  TempFolder folder;
  Alerts alerts;
};

// The style runs of the whole text as clipboard data. The first two bytes hold the number of runs,
// which the tests below copy out; comparing the full vectors compares the styles too.
std::vector<uint8_t> Runs(VTextEdit& v) { return v.MakeScrapHandle(0, v.mTextLength); }

TEST_F(VRichEditFileTest, PlainSaveAndLoadKeepTheBytes) {
  // The line feed is left out because loading turns it into a CR, so it could not come back
  // unchanged. Zero is left out as well.
  std::string bytes;
  for (int i = 1; i < 256; ++i)
    if (i != '\n') bytes += char(i);
  bytes += "\rlast";
  VRichEdit v(kNoOwner);
  SetText(v, bytes);
  const std::string file = folder.file("plain.txt");
  v.SaveTextToFile(AnsiString(file.c_str()), ttPlain);
  EXPECT_EQ(read_bytes(file), bytes);
  uint32_t creator = 0, type = 0;
  ASSERT_TRUE(GetFileCreatorAndType(file.c_str(), creator, type));
  EXPECT_EQ(creator, FourCC("ttxt"));
  EXPECT_EQ(type, FourCC("TEXT"));

  VRichEdit back(kNoOwner);
  back.LoadFromFile(AnsiString(file.c_str()));
  EXPECT_EQ(TextOf(back), bytes);
  EXPECT_TRUE(alerts.seen.empty());
  // Only the file itself and its type information are left in the folder.
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(folder.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_LE(entries, 2);
}

TEST_F(VRichEditFileTest, AStyledSaveBringsItsRunsBackAndAPlainOneDropsThem) {
  VRichEdit v(kNoOwner);
  SetText(v, "red bold plain\rsecond");
  v.SetTextColour(0, 3, 0x0000FF);
  v.SetTextStyle(4, 4, 1);
  v.SetTextFontPointSize(15, 6, 18);
  const std::string file = folder.file("styled.txt");
  v.SaveTextToFile(AnsiString(file.c_str()), ttStyled);
  // The text file holds the bare characters only; the styles are kept apart from them.
  EXPECT_EQ(read_bytes(file), "red bold plain\rsecond");

  VRichEdit back(kNoOwner);
  back.LoadFromFile(AnsiString(file.c_str()));
  EXPECT_EQ(TextOf(back), TextOf(v));
  EXPECT_EQ(Runs(back), Runs(v));
  int16_t runs;
  std::memcpy(&runs, Runs(back).data(), 2);
  // The runs are the coloured "red", the blank, the styled "bold", then " plain" with its CR, and
  // the larger "second".
  EXPECT_EQ(runs, 5);

  // Saved plain over it, the old styles do not come back.
  v.SaveTextToFile(AnsiString(file.c_str()), ttPlain);
  VRichEdit plain(kNoOwner);
  plain.LoadFromFile(AnsiString(file.c_str()));
  std::memcpy(&runs, Runs(plain).data(), 2);
  // One run covers the whole text, so nothing was picked up from the styled save made earlier
  // under the same name.
  EXPECT_EQ(runs, 1);
}

TEST_F(VRichEditFileTest, LineEndsBecomeOneCarriageReturnAcrossBlocks) {
  struct Case {
    size_t before;  // characters before the line end
    std::string end;
  } cases[] = {{1023, "\r\n"}, {1022, "\r\n"}, {1024, "\r\n"}, {1023, "\n"},
               {1023, "\r"},   {2047, "\r\n"}, {1023, "\r\r\n"}};
  // With 1023 characters in front, the CR is the last byte of the first 1024 and the LF the first
  // byte after them, so the pair must be recognised across that boundary. With 1022 it ends just
  // before the boundary, with 1024 it starts just after, and 2047 repeats the split at the next
  // one.
  for (const Case& c : cases) {
    const std::string file = folder.file("crlf.txt");
    write_bytes(file, std::string(c.before, 'a') + c.end + "b\r\nc");
    VRichEdit v(kNoOwner);
    v.LoadFromFile(AnsiString(file.c_str()));
    // In CR CR LF the first CR is a line end by itself and only the second joins the LF, so two
    // CRs remain.
    std::string want = std::string(c.before, 'a') + (c.end == "\r\r\n" ? "\r\r" : "\r") + "b\rc";
    EXPECT_EQ(TextOf(v), want) << c.before << " " << c.end.size();
  }
}

TEST_F(VRichEditFileTest, FileErrorsAreReportedAndLeaveTheTextAlone) {
  VRichEdit v(kNoOwner);
  SetText(v, "text");
  // The folder does not exist, so the save cannot create its file. The load below fails because
  // its file is missing, and each failure gives one alert, in this order.
  v.SaveTextToFile(AnsiString(folder.file("no/such/folder.txt").c_str()), ttPlain);
  v.InsertTextFromFile(AnsiString(folder.file("missing.txt").c_str()));
  EXPECT_EQ(alerts.seen, (std::vector<std::string>{"File I/O error saving text|KOVA Error|65",
                                                   "File I/O error loading text|KOVA Error|65"}));
  EXPECT_EQ(TextOf(v), "text");
}

TEST_F(VRichEditFileTest, ASaveReplacesTheOldFileKeepingItsPermissions) {
  const std::string file = folder.file("kept.txt");
  write_bytes(file, "old contents");
  ::chmod(file.c_str(), 0640);
  VRichEdit v(kNoOwner);
  SetText(v, "new");
  v.SaveTextToFile(AnsiString(file.c_str()), ttPlain);
  EXPECT_EQ(read_bytes(file), "new");
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits. A newly created file would usually get other permissions,
  // such as 0644, so 0640 shows that the old ones were carried over.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(VRichEditFileTest, DamagedStylesBesideAFileAreIgnored) {
  const std::string file = folder.file("damaged.txt");
  write_bytes(file, "abcdef");
  // This lies where the loader looks for the styles of damaged.txt. The text must still load in
  // full, with the single run of unstyled text.
  write_bytes(StylesSidecarPath(file), "not a resource file");
  VRichEdit v(kNoOwner);
  v.LoadFromFile(AnsiString(file.c_str()));
  EXPECT_EQ(TextOf(v), "abcdef");
  int16_t runs;
  std::memcpy(&runs, Runs(v).data(), 2);
  EXPECT_EQ(runs, 1);
}

}  // namespace
