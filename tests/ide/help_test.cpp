// Help on a token and the full-text help search: the topic a token names (a system
// name, command, keyword, window-object name or symbol), the pages shown in the browser,
// the help folder the build writes, and the search's scores, choices, result page and
// its refusals of a broken index.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "help_folder_fixture.h"
#include "ide/shell/help.h"
#include "ide/shell/help_search.h"
#include "ide/shell/help_tables.h"
#include "../support/help_index_builder.h"

namespace {

using help_fixture::Page;

// A text in the display encoding, as the text views hold it.
std::string Display(const std::string& utf8) {
  std::string out;
  // Each byte of the internal text gives one byte of the display encoding.
  for (uint8_t c : kova::utf8_to_internal(utf8).text) out.push_back(char(kova::fontout(c)));
  return out;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, so a caller sees a failed search for its text and not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Replaces whatever the file held. An empty vector still creates the file, with no bytes in it,
// and Touch depends on that.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class HelpFolder : public HelpFolderFixture {
 protected:
  // An empty page is enough, since the lookup tests check which address is opened and not what the
  // page holds.
  void Touch(const std::string& file) { WriteFile(mFolder + "/" + file, {}); }
  std::string Url(const std::string& file) {
    std::string encoded;
    for (char c : mFolder) encoded += c == ' ' ? std::string("%20") : std::string(1, c);
    return "file://" + encoded + "/" + file;
  }
  void WriteIndex(const std::vector<uint8_t>& bytes) { WriteFile(mFolder + "/kova_help.idx", bytes); }
};

// --- Help on a token ------------------------------------------------------------------

class HelpLookup : public HelpFolder {};

TEST_F(HelpLookup, TokensFindTheirTopics) {
  // Case cannot simply be folded: ⎕io and ⎕IO share a topic, while ⎕a and ⎕A have one each. In the
  // pair of long tokens, one more letter makes the full stop the 31st character, so it is cut off
  // and no name is left to find.
  const struct {
    const char* token;  // UTF-8
    const char* title;  // null: no topic
    const char* page;
  } cases[] = {
      {"⎕io", "Index origin", "ch_020_070_380"},
      {"⎕IO", "Index origin", "ch_020_070_380"},
      {"   ⎕IO ←0", "Index origin", "ch_020_070_380"},  // leading blanks; the token ends at a blank
      {"⎕IO←0", nullptr, nullptr},                    // and only there
      {"⎕a", "Alphabet, Lower Case", "ch_020_070_020"},
      {"⎕A", "Alphabet, Upper Case", "ch_020_070_010"},
      {"⎕xyz", nullptr, nullptr},
      {"⎕TCNL", "New Line Character", "ch_020_070_770"},
      {")load", "Load a workspace", "ch_020_060_160"},
      {")", nullptr, nullptr},
      {":endif", "End of conditional block", "ch_020_010_047"},
      {":", nullptr, nullptr},
      {"'caption", "caption property", nullptr},
      {"'CAPTION'", "caption property", nullptr},
      {"'Caption' ⎕wi", "caption property", nullptr},
      {"win.Caption", "caption property", nullptr},
      // A token is its first 30 characters: 29 and a full stop leave room for the name.
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaa.caption", "caption property", nullptr},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.caption", nullptr, nullptr},
      {"f.⎕DS", "Display structure", "ch_020_080_080"},
      {"'Icon", "Icon object", nullptr},
      {"'list'", "List object", nullptr},
      {"'onClick", "onClick callback", nullptr},
      {"'nosuchname", nullptr, nullptr},
      {"+", "Conjugate", "ch_020_020_010"},
      {"⍀", "1st axis scan", "ch_020_020_830"},
      {"⎕", "Quad input", "ch_020_020_760"},
      {"]", "Axis", "ch_020_020_910"},
      {"[", "Axis", "ch_020_020_910"},
      {"⍬", "Zilde", "ch_020_020_920"},
      {"A", nullptr, nullptr},
      {"∆x", nullptr, nullptr},
      {"+x", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    // Both answers start at this pointer. EXPECT_EQ on character pointers compares addresses, so
    // the checks below prove that a failed lookup writes to neither of them.
    const char* kUntouched = "untouched";
    const char* title = kUntouched;
    const char* page = kUntouched;
    const std::string text = Display(c.token);
    EXPECT_EQ(HelpObj->GetHelpIndex(text.c_str(), &title, &page), c.title ? 1 : 0);
    if (!c.title) {
      EXPECT_EQ(title, kUntouched);
      EXPECT_EQ(page, kUntouched);
      continue;
    }
    EXPECT_STREQ(title, c.title);
    // A null page in the table means that the page is not checked for that token, not that there
    // is none.
    if (c.page) {
      EXPECT_STREQ(page, c.page);
    }
  }
}

TEST_F(HelpLookup, PagesOpenInTheBrowserByTheirFilesAddress) {
  // These files must exist, because a page without a file is not opened, as the last case shows.
  Touch("ch.htm");
  Touch("help_index.htm");
  Touch("ch_020_070_380.htm");
  const struct {
    const char* page;
    std::vector<std::string> opened;
  } cases[] = {
      {nullptr, {Url("ch.htm")}},
      {"", {Url("ch.htm")}},
      {"INDEX", {Url("help_index.htm")}},
      {"ch_020_070_380", {Url("ch_020_070_380.htm")}},
      {"ch_no_such_page", {}},  // no file: nothing is asked of the browser
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page ? c.page : "null");
    mOpened.clear();
    // The answer is 1 even for the page that has no file, so the result alone does not tell
    // whether the browser was asked; mOpened does.
    EXPECT_EQ(HelpObj->ShowHelpOn(c.page), 1);
    EXPECT_EQ(mOpened, c.opened);
  }
  // Given a path instead of a page name, a missing file is answered with 0.
  EXPECT_EQ(HelpObj->ShowMacintoshHelp(mFolder + "/missing.htm"), 0);
}

TEST_F(HelpLookup, TheHomePageIsTheSettingOrElseTheContents) {
  Touch("ch.htm");
  const std::string saved = kova::settings().home_page;
  // With no home page set, the contents page of the help folder stands in, which is why ch.htm was
  // made. An address that is set reaches the browser unchanged.
  kova::settings().home_page = "";
  APLHelp::ShowHomePage();
  kova::settings().home_page = "https://example.org/kova/";
  APLHelp::ShowHomePage();
  kova::settings().home_page = saved;
  EXPECT_EQ(mOpened, (std::vector<std::string>{Url("ch.htm"), "https://example.org/kova/"}));
}

// The folder the build writes: a page for every page id of the tables, the contents and
// the index page, and an index the search reads.
TEST_F(HelpLookup, TheBuildsHelpFolderHasAPageForEveryTopic) {
  // The folder made by the build, not the test's own mFolder.
  const std::string folder = KOVA_HELP_FOLDER;
  // A set, because several entries can lead to one page: [ and ] both name ch_020_020_910. Each
  // page must count once for the comparison with the index below.
  std::set<std::string> ids;
  for (const HelpEntry& e : HelpSC) ids.insert(e.page);
  for (const HelpEntry& e : HelpSysCmds) ids.insert(e.page);
  for (const HelpEntry& e : HelpQuads) ids.insert(e.page);
  for (const HelpEntry& e : HelpQwi) ids.insert(e.page);
  for (const HelpPrimitive& e : HelpPrimitives) ids.insert(e.page);
  ids.insert("ch");
  ids.insert("help_index");
  for (const std::string& id : ids) EXPECT_TRUE(std::filesystem::exists(folder + "/" + id + ".htm")) << id;
  // The APL text on a page is written in its own font, with ⎕ as the numeric reference 9109.
  EXPECT_NE(ReadFile(folder + "/ch_020_070_380.htm").find("<FONT FACE=\"DejaVu Sans Mono\">&#9109;IO</FONT>"),
            std::string::npos);

  const kova::help::HelpIndex index = kova::help::load_help_index(folder + "/kova_help.idx");
  // The contents and the index page, added to the set above, are files in the folder but are not
  // searched, hence the 2 taken off.
  EXPECT_EQ(index.pages(), ids.size() - 2);
  const auto outcome = kova::help::search_help_index(index, "conjugate", true, "");
  // An ASSERT, as the lines below read the first result.
  ASSERT_FALSE(outcome.results.empty());
  EXPECT_STREQ(index.pageName(outcome.results[0].page), "ch_020_020_010.htm");
  EXPECT_STREQ(index.pageTitle(outcome.results[0].page), "Conjugate");
}

// --- The full-text search --------------------------------------------------------------

class HelpSearch : public HelpFolder {
 protected:
  // The results of a search over pages, as {page name, score}, best first.
  static std::vector<std::pair<std::string, int>> Ranked(const std::vector<Page>& pages, const std::string& words,
                                                         bool all, const std::string& excluded = "") {
    const std::vector<uint8_t> bytes = help_fixture::make_index(pages);
    // The index is parsed straight from memory, with no file involved. The buffer carries no
    // length of its own, so the size is passed beside it, and parsing takes over its ownership.
    auto buffer = kova::help::index_buffer(bytes.size());
    std::copy(bytes.begin(), bytes.end(), buffer.get());
    const kova::help::HelpIndex index = kova::help::parse_help_index(std::move(buffer), bytes.size());
    std::vector<std::pair<std::string, int>> ranked;
    // A search that finds nothing throws, and that becomes an empty ranking. Other exceptions,
    // such as one for a broken index, are let through and fail the test.
    try {
      const auto outcome = kova::help::search_help_index(
          index, kova::help::convert_to_unicode_search_text(Display(words).c_str()), all,
          kova::help::convert_to_unicode_search_text(Display(excluded).c_str()));
      // A result holds the page's number, which is its position in the list the index was made
      // from, so it leads back to the name.
      for (const auto& r : outcome.results) ranked.emplace_back(pages[r.page].name, r.score);
    } catch (const kova::help::ESearchNoMatches&) {
    }
    return ranked;
  }
};

using Ranking = std::vector<std::pair<std::string, int>>;

TEST_F(HelpSearch, WeightsFourThreeTwoOneSummedOverKeywords) {
  // A score is the weight times the keyword's count, added up over the page's matching keywords.
  // For "summed" that is 4 for each, 3 for eaches and 2 for x-each: 9 in all, just ahead of
  // "equal" with 2 times 4. The page with reduce has no match and is left out, however high its
  // count.
  const std::vector<Page> pages = {
      {"equal", "", {{"each", 2}}},         // the keyword is the word: 4 each
      {"begins", "", {{"eachness", 2}}},    // begins with it: 3
      {"hyphen", "", {{"for-each", 2}}},    // after a hyphen: 2
      {"inside", "", {{"peach", 2}}},       // inside a word: 1
      {"summed", "", {{"each", 1}, {"eaches", 1}, {"x-each", 1}}},
      {"other", "", {{"reduce", 9}}},
  };
  // "(Each," is searched as each.
  EXPECT_EQ(Ranked(pages, "(Each,", false),
            (Ranking{{"summed", 9}, {"equal", 8}, {"begins", 6}, {"hyphen", 4}, {"inside", 2}}));
}

TEST_F(HelpSearch, AllWordsAgainstAnyExcludedWordsAndStopWords) {
  const std::vector<Page> pages = {
      {"both", "", {{"alpha", 1}, {"beta", 1}}},
      {"alpha-only", "", {{"alpha", 5}}},
      {"beta-only", "", {{"beta", 1}, {"omega", 1}}},
      {"excluded-after-dash", "", {{"alpha", 1}, {"beta", 1}, {"x-omega", 1}}},
      {"kept-inside", "", {{"alpha", 1}, {"beta", 1}, {"bromega", 1}}},
  };
  // With any word wanted, "alpha-only" scores 5 times 4, or 20, and leads "both", which has 4 for
  // each of its two words. With all wanted it drops out for lack of beta. Pages of equal score are
  // expected in the order the index has them, and the order of the search words makes no
  // difference. Excluding omega drops "beta-only" for its keyword omega and "excluded-after-dash"
  // for x-omega, while bromega keeps its page.
  const struct {
    const char* words;
    bool all;
    const char* excluded;
    Ranking ranked;
  } cases[] = {
      {"alpha beta", false, "", {{"alpha-only", 20}, {"both", 8}, {"excluded-after-dash", 8}, {"kept-inside", 8}, {"beta-only", 4}}},
      {"alpha beta", true, "", {{"both", 8}, {"excluded-after-dash", 8}, {"kept-inside", 8}}},
      {"beta alpha", true, "", {{"both", 8}, {"excluded-after-dash", 8}, {"kept-inside", 8}}},
      // An excluded word at a keyword's start or after a non-letter drops the page; inside a
      // word it does not.
      {"alpha beta", false, "omega", {{"alpha-only", 20}, {"both", 8}, {"kept-inside", 8}}},
      // Stop words are not searched: with all, they do not drop every page.
      {"the alpha of", true, "", {{"alpha-only", 20}, {"both", 4}, {"excluded-after-dash", 4}, {"kept-inside", 4}}},
      {"the of and", false, "", {}},
      {"", true, "", {}},
  };
  for (const auto& c : cases) {
    // Names the case in a failure message, for example "alpha beta any -omega".
    SCOPED_TRACE(std::string(c.words) + (c.all ? " all" : " any") + " -" + c.excluded);
    EXPECT_EQ(Ranked(pages, c.words, c.all, c.excluded), c.ranked);
  }
}

TEST_F(HelpSearch, TheResultPageListsTheRankedPagesAndOpensInTheBrowser) {
  // Keywords and titles are held as HTML text: 9075 is the code of ⍳, so a search for ⍳ has to be
  // converted to the same form before it can match.
  WriteIndex(help_fixture::make_index({
      {"ch_1.htm", "Index &#9075; of", {{"&#9075;", 3}, {"index", 1}}},
      {"ch_2.htm", "Iota <b>too</b>", {{"&#9075;", 1}, {"iota", 2}}},
      {"ch_3.htm", "Other", {{"iota", 1}}},
  }));
  // In the second case index drops ch_1.htm, and ch_2.htm scores 4 for ⍳ and 8 for iota, the 12
  // looked for. In the third, ch_2.htm alone has both words, and since "the" is a stop word no
  // line on exclusions appears. The user's words are escaped, a&b becoming a&amp;b, but a title
  // goes out as the index holds it, with its tags.
  const struct {
    const char* words;
    bool all;
    const char* excluded;
    std::vector<std::string> shown, absent;
  } cases[] = {
      {"⍳", true, "",
       {"<P>Documents matching search word: <FONT FACE=\"DejaVu Sans Mono\" SIZE=\"-1\">⍳</FONT></P>",
        "<P><B><I>2 matches</I></B></P>",
        "<LI><A HREF=\"" + Url("ch_1.htm") + "\"><FONT FACE=\"DejaVu Sans Mono\" SIZE=\"-1\">Index &#9075; of</FONT></A>"
        "&nbsp;&nbsp;<SMALL>(12)</SMALL></LI>\n<LI><A HREF=\"" + Url("ch_2.htm") +
        "\"><FONT FACE=\"DejaVu Sans Mono\" SIZE=\"-1\">Iota <b>too</b></FONT></A>&nbsp;&nbsp;<SMALL>(4)</SMALL></LI>",
        "[ <A HREF=\"" + Url("ch.htm") + "\">Contents</A> | <A HREF=\"" + Url("help_index.htm") + "\">Index</A> ]"},
       {"Excluding"}},
      {"⍳ iota", false, "index a&b",
       {"<P>Documents matching <I>any</I> of these words: ", "<P><B><I>2 matches</I></B></P>",
        "<P>Excluding documents containing: <FONT FACE=\"DejaVu Sans Mono\" SIZE=\"-1\">index a&amp;b</FONT></P>",
        "(12)</SMALL>"},
       {"ch_1.htm\""}},
      {"⍳ iota", true, "the", {"<I>all</I> of these words", "<P><B><I>1 match</I></B></P>"}, {"Excluding"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    mOpened.clear();
    EXPECT_TRUE(HelpObj->DoSearchMacintoshHelp(Display(c.words).c_str(), c.all, Display(c.excluded).c_str()));
    const std::string path = HelpObj->NewestResultPage();
    ASSERT_EQ(path.substr(path.size() - 4), ".htm");
    // Finding the folder's name at position 0 means that the path begins with it: result pages are
    // written among the temporary files, not in the help folder.
    EXPECT_EQ(path.rfind(kova::temporary_folder(), 0), 0u) << path;
    EXPECT_EQ(mOpened, std::vector<std::string>{kova::help::get_file_url(path)});
    const std::string page = ReadFile(path);
    for (const std::string& s : c.shown) EXPECT_NE(page.find(s), std::string::npos) << s << "\n" << page;
    for (const std::string& s : c.absent) EXPECT_EQ(page.find(s), std::string::npos) << s;
  }
  EXPECT_TRUE(mAlerts->empty());
  // The pages go with the help object.
  const std::string last = HelpObj->NewestResultPage();
  delete HelpObj;
  // TearDown deletes HelpObj as well; set to null, that second delete does nothing.
  HelpObj = nullptr;
  EXPECT_FALSE(std::filesystem::exists(last));
}

TEST_F(HelpSearch, FailuresAreToldAndNothingOpens) {
  const std::vector<Page> pages = {{"ch_1.htm", "One", {{"alpha", 1}}}, {"ch_2.htm", "Two", {{"beta", 1}}}};
  // Makes fresh blocks on each call, so that every damaged index below differs from the good one
  // in a single respect.
  auto blocks = [&] { return help_fixture::make_blocks(pages); };
  auto bytes_of = [](help_fixture::Blocks b) { return b.bytes(); };
  std::vector<uint8_t> good = help_fixture::make_index(pages);
  help_fixture::Blocks shortTitles = blocks();
  // Two pages need 8 bytes of offsets; this leaves 4.
  shortTitles.titleOffsets.resize(4);  // not four bytes a page
  help_fixture::Blocks badPage = blocks();
  // The page number is two bytes, high byte first: 0 and 2 make 2, where the two pages are
  // numbered 0 and 1.
  badPage.postings[0] = 0, badPage.postings[1] = 2;  // page 2 of two
  help_fixture::Blocks badKeyword = blocks();
  badKeyword.records[3] = 0x7F;  // the first keyword's text far past block 5
  help_fixture::Blocks badPostings = blocks();
  badPostings.records[7] = 3;  // three postings where the block holds two
  help_fixture::Blocks emptyNames = blocks();
  emptyNames.names.clear();
  help_fixture::Blocks oddRecords = blocks();
  // One byte fewer, and the block is no longer a whole number of 12-byte records.
  oddRecords.records.pop_back();
  // Files that end too early. They are reported as a read error, unlike the complete files above
  // whose blocks contradict each other, which are reported as invalid.
  std::vector<uint8_t> truncated(good.begin(), good.end() - 5);
  std::vector<uint8_t> noCount(good.begin(), good.begin() + 2);

  const std::string invalid = "Invalid or corrupt help index file", readError = "File error reading help index file";
  // A search without matches is told under a caption and flags of its own; the other failures
  // share theirs. The first two cases use the undamaged index, so what they report comes from the
  // words alone.
  const struct {
    const char* what;
    std::vector<uint8_t> index;  // empty: no index file
    const char* words;
    std::string text, caption;
    int flags;
  } cases[] = {
      {"stop words", good, "the of", "No matches found", "Searching KOVA Help", 257},
      {"no page", good, "gamma", "No matches found", "Searching KOVA Help", 257},
      {"title offsets", bytes_of(shortTitles), "alpha", invalid, "KOVA Error", 65},
      {"posting's page", bytes_of(badPage), "alpha", invalid, "KOVA Error", 65},
      {"keyword text", bytes_of(badKeyword), "alpha", invalid, "KOVA Error", 65},
      {"postings past the block", bytes_of(badPostings), "alpha", invalid, "KOVA Error", 65},
      {"empty block", bytes_of(emptyNames), "alpha", invalid, "KOVA Error", 65},
      {"records not of 12", bytes_of(oddRecords), "alpha", invalid, "KOVA Error", 65},
      {"truncated", truncated, "alpha", readError, "KOVA Error", 65},
      {"no count", noCount, "alpha", readError, "KOVA Error", 65},
      {"no file", {}, "alpha", "Could not open help search index: " + mFolder + "/kova_help.idx", "KOVA Error", 65},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Takes away the index of the case before, without which the last case would find a file.
    // Removing one that is not there is no error.
    std::filesystem::remove(mFolder + "/kova_help.idx");
    if (!c.index.empty()) WriteIndex(c.index);
    mAlerts->clear();
    mOpened.clear();
    EXPECT_FALSE(HelpObj->DoSearchMacintoshHelp(c.words, true, ""));
    ASSERT_EQ(mAlerts->size(), 1u);
    EXPECT_EQ((*mAlerts)[0].text, c.text);
    EXPECT_EQ((*mAlerts)[0].caption, c.caption);
    EXPECT_EQ((*mAlerts)[0].flags, c.flags);
    EXPECT_TRUE(mOpened.empty());
  }
  // No failure in the loop left a result page behind: the name is still empty.
  EXPECT_EQ(HelpObj->NewestResultPage(), "");
}

// The last byte of a text block is taken as its NUL whatever the file holds there: the
// file's own bytes stay as they were.
TEST_F(HelpSearch, ATextBlocksLastByteIsItsEnd) {
  help_fixture::Blocks b = help_fixture::make_blocks({{"ch_1.htm", "One", {{"alpha", 1}}}});
  // These three bytes were the NULs that end the last text of each block.
  b.names.back() = 'q';     // "ch_1.htmq" without the end
  b.titles.back() = 'q';
  b.keywords.back() = 'z';  // "alphaz"
  const std::vector<uint8_t> bytes = b.bytes();
  WriteIndex(bytes);
  EXPECT_TRUE(HelpObj->DoSearchMacintoshHelp("alpha", true, ""));
  const std::string page = ReadFile(HelpObj->NewestResultPage());
  // The score of 4 shows that the keyword was read as alpha, an exact match; alphaz would merely
  // begin with the word and give 3. The link and the title are likewise free of the added q.
  EXPECT_NE(page.find("/ch_1.htm\"><FONT FACE=\"DejaVu Sans Mono\" SIZE=\"-1\">One</FONT></A>&nbsp;&nbsp;<SMALL>(4)</SMALL>"),
            std::string::npos)
      << page;
  // The end is set in the copy that was read, so the file must still hold the bytes written above.
  const std::string file = ReadFile(mFolder + "/kova_help.idx");
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), bytes);
}

// A converted search text keeps its first 999 characters: a word past them is not
// searched.
TEST_F(HelpSearch, ALongSearchTextIsCut) {
  WriteIndex(help_fixture::make_index({{"ch_1.htm", "One", {{"alpha", 1}, {"&#9075;", 1}}}}));
  std::string words;
  // Each ⍳ becomes the 7 characters of its numeric reference, followed by a blank. 124 of these
  // take 992 characters and one more reference fills the 999 exactly, so the cut splits no word.
  for (int i = 0; i < 200; ++i) words += "⍳ ";  // 8 bytes each once converted
  // 125 whole ⍳ fit, 4 each; alpha, past the cut, would have added 4.
  EXPECT_TRUE(HelpObj->DoSearchMacintoshHelp(Display(words + "alpha").c_str(), true, ""));
  // 125 times 4 is 500, which also shows that a repeated word scores each time it is given. A
  // total of 504 would mean that alpha had been searched too.
  EXPECT_NE(ReadFile(HelpObj->NewestResultPage()).find("<SMALL>(500)</SMALL>"), std::string::npos);
}

}  // namespace
