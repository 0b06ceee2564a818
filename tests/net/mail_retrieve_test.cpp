// The POP3 retriever against a scripted server (tests/net/scripted_pop3.py,
// which logs every command), the digest of incoming messages with the files
// it saves, and the Getmail window object.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/frame.h"
#include "core/values.h"
#include "host/charset.h"
#include "host/host_files.h"
#include "host/host_paths.h"
#include "host/settings.h"
#include "net/mail/mail_digest.h"
#include "server_process.h"
#include "net/mail/pop3.h"
#include "wi/net/qwi_getmail.h"
#include "wi/net/qwi_net.h"

namespace kova {
namespace {

namespace fs = std::filesystem;
using testing_net::server_process;

// A file that does not exist reads as empty text, without an error. The command log depends on
// this between forget() and the next command.
std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Binary mode keeps each CR LF as given, and the file is closed on return, so a server started
// afterwards reads it whole.
void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary);
  f << bytes;
}

// A fresh folder of the test's own.
fs::path fresh_folder() {
  // mkdtemp replaces the X characters in the string itself, so t holds the real name afterwards. A
  // failure gives an empty path.
  std::string t = (fs::temp_directory_path() / "kova-mail-XXXXXX").string();
  return mkdtemp(t.data()) ? fs::path(t) : fs::path();
}

// The scripted server as a child process; it stops when the object goes.
class pop3_server {
 public:
  // The script gets the log path first, then the options, then one file for each message. The
  // order of the files gives the message numbers, so messages[0] is message 1. The files have to
  // be written before the server starts, because start() is given their names.
  explicit pop3_server(const std::vector<std::string>& messages, std::vector<std::string> options = {}) {
    folder_ = fresh_folder();
    log_ = folder_ / "commands";
    std::vector<std::string> args{KOVA_PYTHON, KOVA_POP3_SCRIPT, log_.string()};
    args.insert(args.end(), options.begin(), options.end());
    for (size_t k = 0; k < messages.size(); ++k) {
      const fs::path m = folder_ / ("m" + std::to_string(k + 1));
      write_file(m, messages[k]);
      args.push_back(m.string());
    }
    server_.start(args);
  }
  // The server is stopped first, since it writes its log into the folder that is then removed. The
  // error_code form keeps a failed removal from throwing out of a destructor.
  ~pop3_server() {
    server_.stop();
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  int port() const { return server_.port(); }
  // The commands received so far, one a line.
  std::string commands() const { return read_file(log_); }
  // Starts the record afresh in the middle of a session: commands() then returns just what arrived
  // later. The server makes the log again with its next command.
  void forget() { fs::remove(log_); }
  const fs::path& folder() const { return folder_; }

 private:
  fs::path folder_, log_;
  server_process server_;
};

// The last line begins with a period, which POP3 doubles on the wire, so this message shows
// whether the doubling is undone. Its reply field is spelled "ReplyTo", the spelling that
// GetReplyTo looks for.
const std::string plain_message =
    "From: a@example.org\r\nTo: b@example.org, \"Smith, J\" <j@example.org>\r\nSubject: Hello\r\n"
    "Date: Sun, 20 Dec 2026 03:00:00 +0100\r\nReplyTo: r@example.org\r\n\r\nline one\r\n.starts with a period\r\n";
const std::string mixed_message =
    "From: c@example.org\r\nSubject: With a file\r\nContent-Type: multipart/mixed; boundary=\"XX\"\r\n\r\n"
    "--XX\r\n\r\nthe text\r\n--XX\r\nContent-Type: application/octet-stream\r\n"
    "Content-Disposition: attachment; filename=\"f.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\nAAEC\r\n--XX--\r\n";

// The certificate setting belongs to the whole process, not to a retriever. It is cleared after
// each test, also after a failed one, so that a certificate trusted in one test is not trusted in
// the next.
struct Pop3Test : ::testing::Test {
  void SetUp() override { folder = fresh_folder(); }
  void TearDown() override {
    settings().mail_ca_file.clear();
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  std::unique_ptr<VGetMail> retriever(const pop3_server& s) {
    auto m = std::make_unique<VGetMail>(s.port());
    // The host is given by name because the certificate made for the TLS test is issued to
    // localhost.
    m->SetMailHost("localhost");
    m->SetUser("u");
    m->SetPassword("p");
    m->SetTimeOut(5000);
    m->SetAttachPath(folder.string());
    return m;
  }
  fs::path folder;
};

TEST_F(Pop3Test, ConversationOfEachOperation) {
  pop3_server s({plain_message, mixed_message});
  auto m = retriever(s);
  EXPECT_EQ(m->GetCount(), -1);  // no connection
  EXPECT_EQ(m->GetSize(), -1);
  EXPECT_EQ(m->GetID(), "-1");
  // Message numbers begin at 1. A 0 is refused with 12 as a bad argument, before the missing
  // connection matters.
  EXPECT_EQ(m->GetSummary(0), 12);
  ASSERT_EQ(m->DoConnect(), 0);
  EXPECT_TRUE(m->IsConnected());
  EXPECT_EQ(m->GetCount(), 2);
  ASSERT_EQ(m->GetSummary(1), 0);
  EXPECT_EQ(m->GetSubject(), "Hello");
  EXPECT_EQ(m->GetTo(), "b@example.org, \"Smith, J\" <j@example.org>");
  EXPECT_EQ(m->GetReplyTo(), "r@example.org");
  // The summary asks for the header and no body lines ("TOP 1 0"), so the body stays empty.
  EXPECT_EQ(m->GetBodyAsText(), "");
  // Size and ID are asked of the server for the current message, here number 1 from the summary;
  // these calls are the "LIST 1" and "UIDL 1" in the log.
  EXPECT_EQ(m->GetSize(), static_cast<int>(plain_message.size()));
  EXPECT_EQ(m->GetID(), "uid-1");
  // The kept reply begins with 1 for an accepted command and with 0 for a refused one, as in "0
  // refused" further down.
  EXPECT_EQ(m->GetLatestReply(), "1 1 uid-1");
  ASSERT_EQ(m->GetMessage(2), 0);
  EXPECT_TRUE(m->HasAttachment());
  EXPECT_EQ(m->GetBodyAsText(), "the text");
  ASSERT_EQ(m->GetAttachments().size(), 1u);
  EXPECT_EQ(read_file(m->GetAttachments()[0]), std::string("\0\1\2", 3));
  ASSERT_EQ(m->GetMessage(1), 0);
  EXPECT_EQ(m->GetBodyAsText(), "line one\r\n.starts with a period\r\n");  // unstuffed
  EXPECT_EQ(m->DeleteMessage(1), 0);
  // The deletion is only marked until QUIT, so RSET can still take it back.
  m->Reset();
  EXPECT_EQ(m->DoDisconnect(), 0);
  // The calls made before DoConnect left no trace here. CAPA comes before the login, because its
  // answer decides whether TLS is started first; this server offers none.
  EXPECT_EQ(s.commands(),
            "CAPA\nUSER u\nPASS p\nLIST\nTOP 1 0\nLIST 1\nUIDL 1\nRETR 2\nRETR 1\nDELE 1\nRSET\nQUIT\n");
}

TEST_F(Pop3Test, DeleteOnReadDeletesAfterTheDigestAndResetKeepsIt) {
  pop3_server s({mixed_message, plain_message});
  auto m = retriever(s);
  m->SetDeleteOnRead(true);
  // Without a connection getmessage opens and closes one of its own.
  ASSERT_EQ(m->GetMessage(2), 0);
  EXPECT_FALSE(m->IsConnected());
  // DELE follows RETR within the same session, and the QUIT that closes it makes the deletion
  // final.
  EXPECT_EQ(s.commands(), "CAPA\nUSER u\nPASS p\nRETR 2\nDELE 2\nQUIT\n");
  ASSERT_EQ(m->DoConnect(), 0);
  // The plain message was number 2 and is gone, so the one left is the message with the
  // attachment, still number 1.
  EXPECT_EQ(m->GetCount(), 1);
  // An attachment that cannot be saved keeps the message on the server.
  m->SetAttachPath((folder / "missing").string());
  s.forget();
  EXPECT_EQ(m->GetMessage(1), 68);
  // No DELE is sent: deletion waits until the digest has saved the files, so a failed save loses
  // nothing.
  EXPECT_EQ(s.commands(), "RETR 1\n");
  m->SetAttachPath(folder.string());
  ASSERT_EQ(m->GetMessage(1), 0);
  // This read did mark the message as deleted. Reset takes the mark back before the session ends,
  // so the next connection still counts 1; the read after that has no reset and leaves 0.
  m->Reset();
  ASSERT_EQ(m->DoDisconnect(), 0);
  ASSERT_EQ(m->DoConnect(), 0);
  EXPECT_EQ(m->GetCount(), 1);
  ASSERT_EQ(m->GetMessage(1), 0);
  ASSERT_EQ(m->DoDisconnect(), 0);
  ASSERT_EQ(m->DoConnect(), 0);
  EXPECT_EQ(m->GetCount(), 0);
}

TEST_F(Pop3Test, RefusalsAndMissingMessages) {
  pop3_server s({plain_message}, {"--refuse", "LIST", "--refuse", "TOP"});
  auto m = retriever(s);
  ASSERT_EQ(m->DoConnect(), 0);
  EXPECT_EQ(m->GetCount(), 0);  // a refused LIST counts nothing, and is no failure
  EXPECT_EQ(m->GetLatestErrorNum(), 0);
  EXPECT_EQ(m->GetSummary(1), 68);
  // An error number of -1 means that the server said no. Failures on this side, such as too_large
  // below, have numbers of their own.
  EXPECT_EQ(m->GetLatestErrorNum(), -1);
  EXPECT_EQ(m->GetLatestReply(), "0 refused");
  EXPECT_EQ(m->GetMessage(5), 68);
  EXPECT_EQ(m->DeleteMessage(5), 68);
  // A 0 is turned down as an argument with 12, while number 5 is a valid argument that the server
  // refuses, which gives 68.
  EXPECT_EQ(m->GetMessage(0), 12);
  EXPECT_EQ(m->DeleteMessage(0), 12);
  // A message beyond the room it is to go into.
  m->reply_limit = 20;
  // The server would send this message, but it is longer than the 20 bytes allowed, so the failure
  // comes from the retriever and not from a refusal.
  EXPECT_EQ(m->GetMessage(1), 68);
  EXPECT_EQ(m->GetLatestErrorNum(), net::neterr::too_large);
}

TEST_F(Pop3Test, TimeOutInWholeSeconds) {
  VGetMail m;
  EXPECT_EQ(m.GetTimeOut(), 120000);
  for (auto [given, seen] : {std::pair{1500, 2000}, {1, 1000}, {1000, 1000}, {0, 0}}) {
    m.SetTimeOut(given);
    EXPECT_EQ(m.GetTimeOut(), seen) << given;
  }
}

// A certificate for localhost, made with openssl in `folder`.
bool make_certificate(const fs::path& folder) {
  // The key has no passphrase, so the server can load it unattended. The certificate is signed
  // with its own key and names localhost as its alternative name, so the same file can serve as
  // the trusted authority and match the host name.
  const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost"
                          " -addext subjectAltName=DNS:localhost -keyout '" +
                          (folder / "key.pem").string() + "' -out '" + (folder / "cert.pem").string() +
                          "' >/dev/null 2>&1";
  // The result is false also when openssl is not installed; the caller then fails at its ASSERT.
  return std::system(cmd.c_str()) == 0;
}

TEST_F(Pop3Test, LogsInUnderTlsWhenOffered) {
  ASSERT_TRUE(make_certificate(folder));
  pop3_server s({plain_message}, {"--stls", (folder / "cert.pem").string(), (folder / "key.pem").string()});
  {
    // Not trusted: no login is sent at all.
    auto m = retriever(s);
    EXPECT_EQ(m->DoConnect(), 3);
    EXPECT_EQ(m->GetLatestErrorNum(), net::neterr::tls_untrusted);
    // The conversation stops after STLS: neither the user name nor the password goes out on a
    // connection whose certificate was not accepted.
    EXPECT_EQ(s.commands(), "CAPA\nSTLS\n");
  }
  s.forget();
  // The certificate signs itself, so naming it as the authority is enough to have it accepted.
  settings().mail_ca_file = (folder / "cert.pem").string();
  auto m = retriever(s);
  ASSERT_EQ(m->DoConnect(), 0);
  ASSERT_EQ(m->GetMessage(1), 0);
  EXPECT_EQ(m->GetSubject(), "Hello");
  EXPECT_EQ(m->DoDisconnect(), 0);
  // The login follows the TLS start directly, without a second CAPA.
  EXPECT_EQ(s.commands(), "CAPA\nSTLS\nUSER u\nPASS p\nRETR 1\nQUIT\n");
}

// --- The digest ---------------------------------------------------------------------------

std::string be32(uint32_t v) {
  // The highest byte comes first whatever the order of the machine: 0x00051607 gives the bytes 0,
  // 5, 0x16 and 7. Read back, the same function turns a stored type into its four letters.
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A header file: magic, version, 16 filler bytes, then the entries.
std::string header_file(uint32_t magic, const std::vector<std::pair<uint32_t, std::string>>& entries) {
  std::string h = be32(magic) + be32(0x00020000) + std::string(16, '\0');
  // The number of entries takes two bytes, the higher one first, and completes the fixed part: 4 +
  // 4 + 16 + 2 = 26 bytes.
  h += static_cast<char>(entries.size() >> 8);
  h += static_cast<char>(entries.size());
  // The data begins behind the table, whose entries take 12 bytes each: id, offset and length. Two
  // entries put it at 26 + 24 = 50.
  uint32_t at = static_cast<uint32_t>(26 + 12 * entries.size());
  std::string data;
  // Offsets count from the start of the file and the data lies without gaps. With the entries {3,
  // "N"} and {1, "d"} the offsets are 50 and 51.
  for (const auto& [id, bytes] : entries) {
    h += be32(id) + be32(at) + be32(static_cast<uint32_t>(bytes.size()));
    at += static_cast<uint32_t>(bytes.size());
    data += bytes;
  }
  return h + data;
}

std::string base64(const std::string& bytes) {
  const VGetMail::bytes in(bytes.begin(), bytes.end());
  std::unique_ptr<VGetMail::bytes> out;
  // The coder closes even a short text with CR LF, so the encoded parts below carry one line end
  // of their own.
  VGetMail::Base64Encode(&in, out, true);
  return std::string(out->begin(), out->end());
}

// The head must end each field with CR LF; the one added here is the empty line between header and
// body.
std::string part(const std::string& head, const std::string& body) { return head + "\r\n" + body; }

std::string multipart(const std::string& type, const std::vector<std::string>& parts) {
  std::string s = "Content-Type: " + type + "; boundary=\"b1\"\r\n\r\n";
  // The CR LF after a part belongs to the delimiter that follows, not to the part. That is why the
  // body "1" is saved as one byte. All parts share the boundary "b1", so a multipart put inside
  // another would end the outer one early.
  for (const std::string& p : parts) s += "--b1\r\n" + p + "\r\n";
  return s + "--b1--\r\n";
}

// Builds the two parts of a pair: first the header file with the name (entry 3), the finder
// information (entry 9) and the resource fork (entry 2), then the data fork. The data part calls
// itself "Other" while the header says "Letter", so the name of the saved file shows whether the
// header was used. Any magic but the expected one makes the digest treat the parts as ordinary
// attachments.
std::string apple_double(uint32_t magic) {
  // Sixteen bytes: four for the type, four for the creator, and eight of filler.
  const std::string finder = "TEXTttxt" + std::string(8, '\0');
  const std::string h = header_file(magic, {{3, "Letter"}, {9, finder}, {2, "RSRC"}});
  return multipart("multipart/appledouble",
                   {part("Content-Type: application/applefile; name=\"%Letter\"\r\nContent-Transfer-Encoding: base64\r\n",
                         base64(h)),
                    part("Content-Type: application/octet-stream; name=\"Letter\"\r\n"
                         "Content-Disposition: attachment; filename=\"Other\"\r\nContent-Transfer-Encoding: base64\r\n",
                         base64("data fork"))});
}

using MailDigestTest = Pop3Test;

TEST_F(MailDigestTest, BodiesAndSavedFiles) {
  const std::string attach = "Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"a.txt\"\r\n";
  // Each row gives a message and what must come of it. The files are compared in the order they
  // were saved, which matters for repeated names: the second "a.txt" becomes "a.txt.1".
  struct row {
    const char* what;
    std::string message;
    std::string body, html;
    std::vector<std::pair<std::string, std::string>> files;  // leaf, content
  } rows[] = {
      {"no content type", "Subject: x\r\n\r\nplain\r\n", "plain\r\n", "", {}},
      {"alternative",
       multipart("multipart/alternative", {part("Content-Type: text/plain\r\n", "t"), part("Content-Type: text/html\r\n", "<p>h")}),
       "t", "<p>h", {}},
      {"text attachment saved, html attachment a body",
       multipart("multipart/mixed", {part(attach, "file text"),
                                     part("Content-Type: text/html\r\nContent-Disposition: attachment\r\n", "<b>")}),
       "", "<b>", {{"a.txt", "file text"}}},
      {"image passed over unless inline",
       multipart("multipart/mixed",
                 {part("Content-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n", base64("png")),
                  part("Content-Type: image/png\r\nContent-Disposition: inline; filename=i.png\r\n"
                       "Content-Transfer-Encoding: base64\r\n",
                       base64("png2"))}),
       "", "", {{"i.png", "png2"}}},
      {"path in the name, same name twice, no name",
       multipart("multipart/mixed",
                 {part("Content-Type: x/y\r\nContent-Disposition: attachment; filename=\"x/y:z.txt\"\r\n", "1"),
                  part(attach, "2"), part(attach, "3"), part("Content-Type: x/y\r\nContent-Disposition: attachment\r\n", "4"),
                  part("Content-Type: x/y\r\nContent-Disposition: attachment; filename=.profile\r\n", "5")}),
       "", "", {{"z.txt", "1"}, {"a.txt", "2"}, {"a.txt.1", "3"}, {"Attachment", "4"}, {"_.profile", "5"}}},
      {"quoted-printable kept as received",
       "Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\ncaf=E9 =\r\nend", "caf=E9 =\r\nend", "",
       {}},
      {"apple double pair", apple_double(0x00051607), "", "", {{"Letter", "data fork"}}},
      {"wrong magic: sub-parts alone", apple_double(0x00051608), "", "", {{"Other", "data fork"}}},
  };
  for (const row& r : rows) {
    // Each row gets an empty folder, because "a.txt" occurs in two rows and a file left from the
    // first would change the name in the second.
    const fs::path here = fresh_folder();
    VGetMail m;
    m.SetAttachPath(here.string());
    // The digest needs no connection, so a retriever that never connects is enough.
    m.DigestMessage(parse_mime(r.message));
    EXPECT_EQ(m.GetBodyAsText(), r.body) << r.what;
    EXPECT_EQ(m.GetBodyAsHTML(), r.html) << r.what;
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& p : m.GetAttachments()) files.emplace_back(fs::path(p).filename().string(), read_file(p));
    EXPECT_EQ(files, r.files) << r.what;
    std::error_code ec;
    fs::remove_all(here, ec);
  }
}

TEST_F(MailDigestTest, AppleDoubleKeepsTypeCreatorAndResourceFork) {
  VGetMail m;
  m.SetAttachPath(folder.string());
  m.DigestMessage(parse_mime(apple_double(0x00051607)));
  ASSERT_EQ(m.GetAttachments().size(), 1u);
  const std::string path = m.GetAttachments()[0];
  uint32_t creator = 0, type = 0;
  // The creator comes before the type in this call, while the finder information stores the type
  // first; mixing them up would swap the two checks below.
  ASSERT_TRUE(GetFileCreatorAndType(path.c_str(), creator, type));
  EXPECT_EQ(be32(type), "TEXT");
  EXPECT_EQ(be32(creator), "ttxt");
  // The resource fork is kept in a file of its own beside the attachment, under the same name with
  // ".kvrs" added.
  EXPECT_EQ(read_file(path + ".kvrs"), "RSRC");
}

TEST_F(MailDigestTest, HeaderFilesThatAreRefused) {
  const std::string finder = "TEXTttxt" + std::string(8, '\0');
  std::string wrapping = header_file(0x00051600, {{3, "N"}, {1, "d"}});
  // An entry whose offset wraps past 2^32 in 32-bit sums.
  std::memcpy(wrapping.data() + 26 + 12 + 4, be32(0xFFFFFFFF).data(), 4);
  struct row {
    const char* what;
    std::string header;
    bool saved;
  } rows[] = {
      {"well formed", header_file(0x00051600, {{3, "N"}, {1, "d"}, {9, finder}}), true},
      {"short", std::string(20, '\0'), false},
      {"bad version", be32(0x00051600) + be32(0x00010000) + std::string(40, '\0'), false},
      {"no entries", header_file(0x00051600, {}) + std::string(20, '\0'), false},
      {"no name", header_file(0x00051600, {{1, "d"}}), false},
      {"short finder information", header_file(0x00051600, {{3, "N"}, {9, "TEXT"}}), false},
      {"entry beyond the file", wrapping, true},  // the walk stops before it; the name is there
  };
  for (const row& r : rows) {
    const fs::path here = fresh_folder();
    VGetMail m;
    m.SetAttachPath(here.string());
    // A null second argument stands for a header file without a separate data part.
    EXPECT_EQ(m.SaveAppleSingleAttachment(r.header, nullptr), r.saved) << r.what;
    std::error_code ec;
    fs::remove_all(here, ec);
  }
}

TEST_F(MailDigestTest, ParametersNamesAndTokens) {
  // The rows show the rules of the search: the name must match as a whole but in either case,
  // blanks may surround the "=", a value without quotes ends at a blank or semicolon, and a quoted
  // one without its closing quote runs to the end.
  struct param {
    const char* value;
    const char* name;
    const char* out;  // null: not found
  } params[] = {
      {"attachment; filename=\"my file.txt\"", "filename", "my file.txt"},
      {"attachment; filename=my file.txt", "filename", "my"},
      {"attachment; FileName = x.txt;", "filename", "x.txt"},
      {"text/plain; charset=us-ascii", "filename", nullptr},
      {"attachment; xfilename=a", "filename", nullptr},
      {"a; filename=\"unended", "filename", "unended"},
  };
  for (const param& p : params) {
    char out[1000] = "";
    const bool found = ReadParameter(p.value, p.name, out, sizeof out);
    // A null out in the row means not found, so its text is compared only when there is one.
    EXPECT_EQ(found, p.out != nullptr) << p.value;
    if (p.out) {
      EXPECT_STREQ(out, p.out) << p.value;
    }
  }
  // What stands before the last colon is taken as folders and dropped, and the tab is removed. A
  // leading period gets "_" in front, so ".." cannot name the parent folder.
  EXPECT_EQ(MakeLegalFileName("Disk:Folder:a\tb.txt"), "ab.txt");
  EXPECT_EQ(MakeLegalFileName(".."), "_..");
  EXPECT_TRUE(CheckHeaderString("Multipart/Mixed; boundary=x", "multipart/mixed"));
  // The type must end where the match ends: a semicolon may follow, a further letter may not.
  EXPECT_FALSE(CheckHeaderString("multipart/mixedx", "multipart/mixed"));
  // The line that begins with a blank continues the field and is joined to it with a single blank.
  // "Reply-To" with its hyphen is a different field and is not taken for "ReplyTo".
  EXPECT_EQ(header_field("replyto: a\r\n b\r\nReply-To: c\r\n", "ReplyTo"), "a b");
  EXPECT_EQ(header_field("Reply-To: c\r\n", "ReplyTo"), "");
}

TEST_F(MailDigestTest, DepthIsBounded) {
  std::string m = "Content-Type: text/plain\r\n\r\ndeep";
  // Each level has a boundary of its own, d0 to d39, so that an inner delimiter never closes an
  // outer part. The 40 levels must stay above mime_depth_max, or the limit would not be reached.
  for (int k = 0; k < 40; ++k)
    m = "Content-Type: multipart/mixed; boundary=\"d" + std::to_string(k) + "\"\r\n\r\n--d" + std::to_string(k) + "\r\n" + m +
        "\r\n--d" + std::to_string(k) + "--\r\n";
  mime_part p = parse_mime(m);
  int depth = 0;
  // Follows the first part of each level down to one without parts, counting the steps.
  for (const mime_part* q = &p; !q->parts.empty(); q = &q->parts[0]) ++depth;
  EXPECT_EQ(depth, mime_depth_max);
}

// --- The Getmail object -------------------------------------------------------------------

using image = std::vector<uint8_t>;
// The attachment folder of a test: the server's own, with its final "/".
std::string folder_of(const pop3_server& s) { return s.folder().string() + "/"; }
image text(const std::string& display) { return qwi::text_image(qwi::display_to_internal(display.c_str())); }
image num(int32_t v) { return qwi::ints_image({v}, {}); }

// An array image as a short text: numbers with blanks, characters in the
// display encoding (CR kept), nested items in parentheses.
std::string show(const uint8_t* v) {
  // The type decides how the data is read: characters one byte each, nested items by calling show
  // again, booleans by one bit, and all else as 4-byte integers. The shape is not shown, so a
  // matrix reads as one run of items.
  const uint8_t t = sub_type(v);
  const uint64_t n = sub_count(v);
  const uint8_t* d = sub_data(v);
  std::string s;
  if (t == ty::character) {
    for (uint64_t i = 0; i < n; ++i) s += static_cast<char>(d[i] == 13 ? 13 : fontout(d[i]));
    return s;
  }
  if (t == ty::nested) {
    for (uint64_t i = 0; i < n; ++i) s += "(" + show(sub_item(v, i)) + ")";
    return s;
  }
  // Shows the first element only, which is the top bit of the fourth data byte.
  if (t == ty::boolean) return n ? ((d[3] & 0x80) ? "1" : "0") : "";
  for (uint64_t i = 0; i < n; ++i) {
    int32_t x = 0;
    // The copy avoids reading an integer through a byte pointer that may not be aligned for it.
    std::memcpy(&x, d + 4 * i, 4);
    s += (i ? " " : "") + std::to_string(x);
  }
  return s;
}

namespace gp {
// These numbers pick a property in get and set. Open, close and the message commands are
// properties too: a command runs when its number is read or written.
constexpr int32_t size = 3, count = 42, status = 169, host = 229, user = 230, password = 231, timeout = 232,
                  deleteonread = 233, path = 234, attachments = 235, body = 236, html = 237, from = 238, to = 239,
                  replyto = 242, date = 243, header = 244, id = 245, subject = 246, messages = 247, serverreply = 248,
                  close = 267, open = 273, reset = 297, getmessage = 342, getsummary = 343, deletemessage = 345;
}

// The net objects are installed before each test, so that QwiNew knows "Getmail" by the time
// make() asks for it. An object hangs under sys by its name, and the pointer from make() is not
// the test's to delete.
struct GetMailObjectFixture : ::testing::Test {
  void SetUp() override { install_net_objects(); }
  QwiSystem sys{nullptr};
  QwiGetMail* make() {
    const image v = text("Getmail");
    EXPECT_EQ(sys.QwiNew(qwi::display_to_internal("G").c_str(), "", v.data()), 0);
    // Gives null if the object is missing or of another class, which the first test checks before
    // it goes on.
    auto* g = dynamic_cast<QwiGetMail*>(sys.child(qwi::display_to_internal("G").c_str()));
    return g;
  }
  // Turns a result into text that one comparison can check: the value as show writes it, or "E"
  // and the error code, such as "E12". A value beyond the given space, 65536 bytes by default,
  // does not fit into the buffer r.
  std::string get(QwiObj* o, int32_t id, uint32_t space = 1 << 16) {
    image r(space);
    const int rc = o->GetProperty(id, r.data(), space);
    return rc ? "E" + std::to_string(rc) : show(r.data());
  }
  // An empty text means that the value was accepted.
  std::string set(QwiObj* o, int32_t id, const image& v) {
    const int rc = o->SetProperty(id, v.data());
    return rc ? "E" + std::to_string(rc) : "";
  }
};

using QwiGetMailTest = GetMailObjectFixture;

TEST_F(QwiGetMailTest, NewObjectAndRefusedSettings) {
  QwiGetMail* g = make();
  ASSERT_NE(g, nullptr);
  std::string documents = get_home_path(nullptr);
  struct row {
    int32_t id;
    std::string value;
  } fresh[] = {{gp::status, "0 0"}, {gp::count, "-1"},     {gp::size, "-1"},     {gp::id, "-1"},
               {gp::timeout, "120000"}, {gp::deleteonread, "0"}, {gp::body, ""}, {gp::attachments, ""},
               {gp::path, documents}};
  // Count, size and id are -1 without a connection, and the attachment folder starts as the user's
  // home path.
  for (const row& r : fresh) EXPECT_EQ(get(g, r.id), r.value) << r.id;
  struct change {
    int32_t id;
    image value;
    std::string result, reads_back;
  } changes[] = {
      {gp::timeout, num(1500), "", "2000"},
      {gp::deleteonread, num(1), "", "1"},
      {gp::deleteonread, num(2), "E12", "1"},
      {gp::password, text("secret"), "", ""},  // written, never read back
      {gp::user, text(std::string(1000, 'u')), "E20", ""},
      {gp::body, text("x"), "E12", ""},
      {gp::subject, text("x"), "E12", ""},
      {gp::getmessage, num(0), "E12", ""},
      {gp::getsummary, text("1"), "E12", ""},
  };
  for (const change& c : changes) {
    EXPECT_EQ(set(g, c.id, c.value), c.result) << c.id;
    // The two message commands can be written but not read. For the others a refused change must
    // leave the old value: after the 2 is refused, deleteonread still reads 1.
    EXPECT_EQ(get(g, c.id), c.id == gp::getmessage || c.id == gp::getsummary ? "E12" : c.reads_back) << c.id;
  }
  const fs::path here = fresh_folder();
  EXPECT_EQ(set(g, gp::path, text(here.string())), "");
  // The final "/" is added when it is missing, so a file name can be appended directly.
  EXPECT_EQ(get(g, gp::path), here.string() + "/");
  fs::remove_all(here);
}

TEST_F(QwiGetMailTest, MessagesAndTheCurrentMessage) {
  {
    pop3_server empty({});
    QwiGetMail* g = make();
    g->use_port(empty.port());
    set(g, gp::host, text("localhost"));
    EXPECT_EQ(get(g, gp::open), "0");
    image r(1 << 12);
    ASSERT_EQ(g->GetProperty(gp::messages, r.data(), 1 << 12), 0);
    EXPECT_EQ(sub_type(r.data()), ty::character);
    // The value is four times the number of dimensions, so 8 means a matrix. Its two sizes follow
    // as 4-byte numbers at offsets 12 and 16.
    EXPECT_EQ(sub_rank4(r.data()), 8);
    // Both start with values other than those expected, so the checks cannot pass without the
    // copies.
    uint32_t rows = 1, columns = 0;
    std::memcpy(&rows, r.data() + 12, 4);
    std::memcpy(&columns, r.data() + 16, 4);
    EXPECT_EQ(rows, 0u);
    // Even an empty mailbox gives seven columns, so code that picks a column works without a
    // special case.
    EXPECT_EQ(columns, 7u);
    // Frees the name "G", which make() uses again below.
    g->DeleteYourself();
  }
  // The field in capitals must be found, and the hyphenated one must not take its place.
  const std::string reply_in_capitals = "From: x@example.org\r\nREPLYTO: up@example.org\r\nReply-To: no@example.org\r\n"
                                        "Subject: Third\r\n\r\nbody\r\nsecond line\r\n";
  pop3_server s({plain_message, mixed_message, reply_in_capitals});
  QwiGetMail* g = make();
  // The port has to be set before open is read, since that read makes the connection.
  g->use_port(s.port());
  set(g, gp::host, text("localhost"));
  set(g, gp::path, text(folder_of(s)));
  EXPECT_EQ(get(g, gp::open), "0");
  EXPECT_EQ(get(g, gp::count), "3");
  const std::string rows = get(g, gp::messages);
  // Each message gives seven items: sender, recipients, date, subject, size, attachment flag and
  // ID. Fields that a message lacks are empty, and show writes the three rows one after the other.
  EXPECT_EQ(rows, "(a@example.org)(b@example.org, \"Smith, J\" <j@example.org>)(Sun, 20 Dec 2026 03:00:00 +0100)(Hello)(" +
                      std::to_string(plain_message.size()) + ")(0)(uid-1)" +
                      "(c@example.org)()()(With a file)(" + std::to_string(mixed_message.size()) + ")(1)(uid-2)" +
                      "(x@example.org)()()(Third)(" + std::to_string(reply_in_capitals.size()) + ")(0)(uid-3)");
  EXPECT_EQ(get(g, gp::subject), "Third");  // the last one listed is current
  EXPECT_EQ(get(g, gp::replyto), "up@example.org");
  // Listing fetches headers only, so the current message has no body until getmessage is set.
  EXPECT_EQ(get(g, gp::body), "");
  EXPECT_EQ(set(g, gp::getmessage, num(3)), "");
  // CR LF pairs from the mail become a single CR, the line end used inside the object's text.
  EXPECT_EQ(get(g, gp::body), "body\rsecond line\r");
  EXPECT_EQ(set(g, gp::getmessage, num(2)), "");
  EXPECT_EQ(get(g, gp::attachments), "(" + folder_of(s) + "f.bin)");
  EXPECT_EQ(set(g, gp::getmessage, num(9)), "E68");
  EXPECT_EQ(get(g, gp::serverreply), "0 no such message");
  // The connection is still open after the refusal (1), and the -1 is the error number of a
  // command the server turned down.
  EXPECT_EQ(get(g, gp::status), "1 -1");
  EXPECT_EQ(get(g, gp::close), "");
  // Closing clears the error along with the connection.
  EXPECT_EQ(get(g, gp::status), "0 0");
}

TEST_F(QwiGetMailTest, AFailingHeaderFailsTheList) {
  pop3_server s({plain_message}, {"--refuse", "TOP"});
  QwiGetMail* g = make();
  g->use_port(s.port());
  set(g, gp::host, text("localhost"));
  EXPECT_EQ(get(g, gp::open), "0");
  // LIST succeeds and only the header is refused, yet the result is the error and no shortened
  // table, so a caller cannot take a partial list for a full one.
  EXPECT_EQ(get(g, gp::messages), "E68");
  EXPECT_EQ(set(g, gp::getsummary, num(1)), "E68");
}

}  // namespace
}  // namespace kova
