// The outgoing message as it goes on the wire: header lines and folding,
// the body with and without parts, boundaries, and attached files as
// AppleDouble and AppleSingle.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/host_files.h"
#include "net/base64.h"
#include "net/mail/mime_build.h"

namespace kova::mail {
namespace {

namespace fs = std::filesystem;

// A failed decode is recorded with EXPECT, as ASSERT cannot return from a function with a result;
// the caller then goes on with whatever bytes were given, or an empty string.
std::string decode(const std::string& text) {
  const VGetMail::bytes in(text.begin(), text.end());
  std::unique_ptr<VGetMail::bytes> out;
  EXPECT_TRUE(VGetMail::Base64Decode(&in, out));
  return out ? std::string(out->begin(), out->end()) : std::string();
}

// One entity of a built message: its header lines and its body.
struct entity {
  // The header keeps the CRLF of its last line, which field() needs to find the end of each value.
  std::string header, body;
  // A field's value, its folded lines joined again.
  std::string field(const std::string& name) const {
    // The line break ahead of the name makes the match cover the whole name, so "To" does not
    // match inside "Reply-To". The header's first line has no break before it and gets its own
    // test, which wins over a later match.
    size_t at = header.rfind("\n" + name + ": ", std::string::npos);
    if (header.compare(0, name.size() + 2, name + ": ") == 0) at = 0;
    else if (at == std::string::npos) return "<none>";
    else ++at;
    std::string value;
    size_t from = at + name.size() + 2;
    for (;;) {
      const size_t end = header.find("\r\n", from);
      value += header.substr(from, end - from);
      // Five blanks at the start of the next line mark a folded value. They and the CRLF are 7
      // characters, skipped below and replaced by one blank, which undoes the fold header_line
      // makes.
      if (header.compare(end + 2, 5, "     ") != 0) return value;
      value += ' ';
      from = end + 7;
    }
  }
};

entity split_entity(const std::string& text) {
  const size_t gap = text.find("\r\n\r\n");
  // This must win over the gap found above: in an unheaded part that gap may be a blank line of
  // the body, and text before it would be taken for a header. Other text must contain a blank
  // line.
  if (text.compare(0, 2, "\r\n") == 0) return {"", text.substr(2)};  // no header lines
  return {text.substr(0, gap + 2), text.substr(gap + 4)};
}

// The parts of a multipart body, split at the boundary its header names.
std::vector<entity> parts_of(const entity& e) {
  const std::string type = e.field("Content-Type");
  const size_t b = type.find("boundary=\"");
  // An entity that is not multipart gives no parts, so callers check the count before they index.
  if (b == std::string::npos) return {};
  const std::string boundary = type.substr(b + 10, type.find('"', b + 10) - b - 10);
  // The CRLF before the dashes belongs to the delimiter, not to the part, so a part's body
  // compares equal to the text that was put in, with no line end added.
  const std::string delimiter = "\r\n--" + boundary;
  std::vector<entity> out;
  size_t at = e.body.find(delimiter + "\r\n");
  while (at != std::string::npos) {
    const size_t start = at + delimiter.size() + 2;
    const size_t next = e.body.find(delimiter, start);
    // A part with no delimiter after it is left out, so a message cut short shows up as a wrong
    // count.
    if (next == std::string::npos) break;
    out.push_back(split_entity(e.body.substr(start, next - start)));
    // Two dashes right after the boundary close the multipart; whatever follows is not looked at.
    if (e.body.compare(next + delimiter.size(), 2, "--") == 0) break;
    // One delimiter ends this part and opens the next, so the search goes on from it and not from
    // behind it.
    at = next;
  }
  return out;
}

// Each test has a directory of its own, removed with its files afterwards, while one message
// object serves all the builds within a test.
struct MimeBuildTest : ::testing::Test {
  void SetUp() override {
    char d[] = "/tmp/kova-mime-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so it needs a writable array.
    ASSERT_TRUE(mkdtemp(d));
    dir = d;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string file(const std::string& leaf, const std::string& bytes) {
    const std::string p = dir + "/" + leaf;
    // The stream is a temporary, so the file is complete and closed when its path is returned.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  std::string build(const std::string& body, const std::vector<std::string>& files) {
    // Sender and recipient are set after the reset, and every build starts from it, so what an
    // earlier build left is not carried on.
    message.ResetMembers();
    message.from = "me@here";
    message.to = {"you@there"};
    EXPECT_EQ(SetMessageContents(message, body, files), 0);
    return message.Build();
  }
  std::string dir;
  CMailMessage message;
};

TEST_F(MimeBuildTest, WithoutAttachmentsTheBodyGoesUnchanged) {
  // The body has a blank line and a line with a leading dot. split_entity cuts at the first blank
  // line, the one after the header, so both must come back as they were: Build doubles no dots.
  const std::string body = "line one\r\n\r\n.dot line\r\n";
  const entity e = split_entity(build(body, {}));
  EXPECT_EQ(e.body, body);
  EXPECT_EQ(e.field("MIME-Version"), "<none>");
  EXPECT_EQ(e.field("Content-Type"), "<none>");
  EXPECT_EQ(e.field("To"), "you@there");
  EXPECT_EQ(e.field("From"), "me@here");
}

TEST_F(MimeBuildTest, TheBodyIsAnUnheadedFirstPartAndAnEmptyBodyNoPart) {
  const std::string a = file("a.txt", "alpha");
  // Two blank lines in a part without a header: a reader that takes the first blank line for the
  // end of the header would lose "first".
  const std::string body = "first\r\n\r\n\r\nlast";
  entity e = split_entity(build(body, {a}));
  EXPECT_EQ(e.field("MIME-Version"), "1.0");
  // rfind with position 0 can only match at the start, so a result of 0 means the value begins
  // with this text.
  EXPECT_EQ(e.field("Content-Type").rfind("multipart/mixed; boundary=\"", 0), 0u);
  std::vector<entity> parts = parts_of(e);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].header, "");
  EXPECT_EQ(parts[0].body, body);
  EXPECT_EQ(parts[1].field("Content-Type").rfind("multipart/appledouble; boundary=", 0), 0u);

  e = split_entity(build("", {a}));
  parts = parts_of(e);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].field("Content-Type").rfind("multipart/appledouble", 0), 0u);
}

TEST_F(MimeBuildTest, AFileWithDataGoesAsAnAppleDoublePair) {
  const std::string data(3000, 'x');
  const std::string a = file("report.bin", data);
  // The creator is passed before the type, but the Finder information checked below holds them the
  // other way round, as "TEXTkova".
  ASSERT_EQ(SetFileCreatorAndType(a.c_str(), 0x6B6F7661 /* kova */, 0x54455854 /* TEXT */), 0);
  const std::vector<entity> top = parts_of(split_entity(build("", {a})));
  ASSERT_EQ(top.size(), 1u);
  // The single outer part is itself a multipart with its own boundary, so it is split once more
  // into the header half and the data half.
  const std::vector<entity> pair = parts_of(top[0]);
  ASSERT_EQ(pair.size(), 2u);
  const entity& head = pair[0];
  const entity& body = pair[1];
  EXPECT_EQ(head.field("Content-Type"), "application/applefile; name=\"%report.bin\"");
  EXPECT_EQ(head.field("Content-Disposition"), "attachment; filename=\"%report.bin\"");
  EXPECT_EQ(head.field("Content-Transfer-Encoding"), "base64");
  EXPECT_EQ(body.field("Content-Type"), "application/octet-stream; name=\"report.bin\"");
  EXPECT_EQ(body.field("Content-Disposition"), "attachment; filename=\"report.bin\"");
  EXPECT_EQ(decode(body.body), data);

  const std::string h = decode(head.body);
  // 66 is 26 bytes of fixed header, two entries of 12 and 16 bytes of Finder information. The 10
  // letters of the name bring the total to 76.
  ASSERT_EQ(h.size(), std::string("report.bin").size() + 66);
  EXPECT_EQ(h.substr(0, 8), std::string("\x00\x05\x16\x07\x00\x02\x00\x00", 8));
  // The count of entries, two here: the name and the Finder information.
  EXPECT_EQ(h.substr(24, 2), std::string("\x00\x02", 2));
  // Name entry at 50, Finder information after it: type, then creator.
  EXPECT_EQ(h.substr(26, 12), std::string("\x00\x00\x00\x03\x00\x00\x00\x32\x00\x00\x00\x0a", 12));
  // The second entry starts at 26 + 12 = 38. Its offset 0x3c is 60, which is 50 plus the 10
  // letters of the name, and its length 0x10 is 16.
  EXPECT_EQ(h.substr(38, 12), std::string("\x00\x00\x00\x09\x00\x00\x00\x3c\x00\x00\x00\x10", 12));
  EXPECT_EQ(h.substr(50, 10), "report.bin");
  EXPECT_EQ(h.substr(60, 8), "TEXTkova");
  EXPECT_EQ(h.substr(68, 8), std::string(8, '\0'));
}

TEST_F(MimeBuildTest, AnEmptyFileGoesAsOneAppleSinglePartWithItsResourceFork) {
  const std::string a = file("empty", "");
  // The resource fork is kept in a neighbouring file with .kvrs added to the name; its four bytes
  // must turn up at the end of the part.
  file("empty.kvrs", "RSRC");
  const std::vector<entity> top = parts_of(split_entity(build("", {a})));
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].field("Content-Type"), "application/applefile; name=\"empty\"");
  EXPECT_EQ(top[0].field("Content-Disposition"), "attachment; filename=\"empty\"");
  const std::string h = decode(top[0].body);
  // The fourth byte is 00 where the AppleDouble header has 07: this is how the two formats are
  // told apart.
  EXPECT_EQ(h.substr(0, 8), std::string("\x00\x05\x16\x00\x00\x02\x00\x00", 8));
  EXPECT_EQ(h.substr(24, 2), std::string("\x00\x03", 2));
  // The header of 26 and three entries of 12 make 62; the name takes it to 67, the Finder
  // information to 83 and the fork to 87.
  ASSERT_EQ(h.size(), 26u + 36 + 5 + 16 + 4);
  // The third entry, at 26 + 24 = 50, points to the fork: offset 0x53 is 83, just behind the
  // Finder information, and the length is 4.
  EXPECT_EQ(h.substr(50, 12), std::string("\x00\x00\x00\x02\x00\x00\x00\x53\x00\x00\x00\x04", 12));
  EXPECT_EQ(h.substr(h.size() - 4), "RSRC");
}

TEST_F(MimeBuildTest, AMissingFileFailsAndAPathTooLongIsPassedOver) {
  // A file that does not exist gives an error and leaves no half-made part in the message.
  EXPECT_EQ(AddAppleDoubleAttachment(message, (dir + "/nothing").c_str()), -43);
  EXPECT_TRUE(message.parts().empty());
  const std::string long_path = dir + "/" + std::string(5000, 'y');
  // A path this long returns 0 like a success, so only the list of parts tells that nothing was
  // attached.
  EXPECT_EQ(AddAppleDoubleAttachment(message, long_path.c_str()), 0);
  EXPECT_TRUE(message.parts().empty());
}

TEST_F(MimeBuildTest, ASecondMessageCarriesOnlyItsOwnParts) {
  const std::string a = file("first.txt", "1"), b = file("second.txt", "2");
  build("", {a});
  const std::string second = build("", {b});
  // The same message object built the first mail, so a part left over from it would show its file
  // name here.
  EXPECT_EQ(second.find("first.txt"), std::string::npos);
  EXPECT_EQ(parts_of(split_entity(second)).size(), 1u);
}

TEST_F(MimeBuildTest, ABodyLineLikeADelimiterLeavesTheStructureWhole) {
  const std::string a = file("a.txt", "alpha");
  // What a fixed boundary would have been, and the delimiter of an earlier message.
  const std::string earlier = split_entity(build("x", {a})).field("Content-Type");
  // The text between the first and the last quote of the earlier Content-Type is its boundary;
  // with the dashes around it, this line looks like a closing delimiter.
  const std::string body = "--==_Boundary-1_==\r\n--" + earlier.substr(earlier.find('"') + 1,
                                                                         earlier.rfind('"') - earlier.find('"') - 1) +
                           "--\r\nend";
  const entity e = split_entity(build(body, {a}));
  // Same object and same file, yet the boundary has to differ, or the body line above would end
  // the multipart early.
  EXPECT_NE(e.field("Content-Type"), earlier);
  const std::vector<entity> parts = parts_of(e);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].body, body);
}

TEST_F(MimeBuildTest, HeaderLines) {
  // Blanks and tabs at the end are cut, and a value of blanks alone gives no line at all. A fold
  // replaces a blank by CRLF and five blanks: up to "kkkk" the line has 58 characters, and "llll"
  // would make it 63. A word is never split, so 70 letters stay on one line.
  struct row {
    std::string name, value, line;
  } rows[] = {
      {"Subject", "short", "Subject: short\r\n"},
      {"Subject", "trailing \t ", "Subject: trailing\r\n"},
      {"Subject", "   ", ""},
      {"To", std::string(56, 'a'), "To: " + std::string(56, 'a') + "\r\n"},
      {"To", "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn",
       "To: aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk\r\n     llll mmmm nnnn\r\n"},
      {"X", std::string(70, 'z'), "X: " + std::string(70, 'z') + "\r\n"},
      {"X", std::string(50, 'a') + " " + std::string(50, 'b') + " " + std::string(50, 'c'),
       "X: " + std::string(50, 'a') + "\r\n     " + std::string(50, 'b') + "\r\n     " + std::string(50, 'c') + "\r\n"},
  };
  for (const row& r : rows) EXPECT_EQ(header_line(r.name, r.value), r.line) << r.value;
}

TEST_F(MimeBuildTest, DatesAndIdentifiers) {
  // Months count from 0 and years from 1900, so this is 3 February 2026; weekday 2 is Tuesday.
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 1;
  t.tm_mday = 3;
  t.tm_wday = 2;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  // The offset is in seconds and is only written behind the time, without shifting it: the clock
  // reads 09:05:07 in every row. Whole hours are written, so 19800, which is 5.5 hours, gives
  // +0500, and -1800 gives +0000.
  struct row {
    long offset;
    const char* text;
  } rows[] = {{3600, "Tue, 3 Feb 2026 09:05:07 +0100"},
              {0, "Tue, 3 Feb 2026 09:05:07 +0000"},
              {-5 * 3600, "Tue, 3 Feb 2026 09:05:07 -0500"},
              {19800, "Tue, 3 Feb 2026 09:05:07 +0500"},
              {-1800, "Tue, 3 Feb 2026 09:05:07 +0000"}};
  for (const row& r : rows) EXPECT_EQ(format_mail_date(t, r.offset), r.text) << r.offset;
  // The date and time as 14 digits, then the number filled up to six digits.
  EXPECT_EQ(format_message_id(t, 42), "<20260203090507.000042>");

  message.ResetMembers();
  // After a reset there is no date until StampNow sets one.
  EXPECT_EQ(message.BuildDate(), "");
  message.set_gmt_offset(3600);
  message.StampNow(std::time(nullptr));
  message.SetReplyTo("back@here");
  const entity e = split_entity(message.Build());
  EXPECT_EQ(e.field("Date"), message.BuildDate());
  // The last five characters are the zone: 3600 seconds is +0100.
  EXPECT_EQ(e.field("Date").substr(e.field("Date").size() - 5), "+0100");
  EXPECT_EQ(e.field("Message-Id").front(), '<');
  EXPECT_EQ(e.field("ReplyTo"), "back@here");
  EXPECT_EQ(e.field("Reply-To"), "<none>");
}

TEST_F(MimeBuildTest, AddressLists) {
  // An empty text gives no addresses at all, not one empty address.
  EXPECT_EQ(split_address_list(""), std::vector<std::string>{});
  // The split is at commas only: the blank after a comma stays with its address, and two commas in
  // a row give an empty one.
  EXPECT_EQ(split_address_list("a@b, Name <c@d>,,e"), (std::vector<std::string>{"a@b", " Name <c@d>", "", "e"}));
  // A single address is cut to 255 characters.
  EXPECT_EQ(split_address_list(std::string(300, 'q'))[0].size(), 255u);
  // A comma and a blank go between addresses, so one that kept its own leading blank ends up with
  // two.
  EXPECT_EQ(join_address_list({"a", " b"}), "a,  b");
  // CR and LF are taken out and nothing is put in their place, so the text after them stays in the
  // same header line.
  EXPECT_EQ(strip_line_breaks("Hi\r\nBcc: x\r"), "HiBcc: x");
}

}  // namespace
}  // namespace kova::mail
