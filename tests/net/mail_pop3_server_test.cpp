// The mail retriever against a real POP3 server (the pop3 fixture: dovecot
// serving the Maildir the SMTP fixture delivers into, with STLS on a
// certificate of its own): the login goes under TLS, a message comes back
// whole with its attachment, and deletions reach the Maildir only when the
// session ends without a reset; and the round trip, sent then fetched.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/settings.h"
#include "net/mail/pop3.h"
#include "net/mail/smtp.h"

namespace kova {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Whether a file of the Maildir holds `text`.
bool in_maildir(const fs::path& maildir, const std::string& text) {
  for (const char* sub : {"new", "cur"})
    if (fs::exists(maildir / sub))
      for (const auto& e : fs::directory_iterator(maildir / sub))
        if (slurp(e.path()).find(text) != std::string::npos) return true;
  return false;
}

struct pop3_account {
  fs::path state = KOVA_POP3_STATE;
  int port = std::stoi(slurp(state / "port"));
  fs::path maildir = fs::path(KOVA_SMTP_STATE) / "Maildir";  // where the SMTP server delivers
};

std::unique_ptr<VGetMail> retriever(const pop3_account& a) {
  auto m = std::make_unique<VGetMail>(a.port);
  m->SetMailHost("localhost");
  m->SetUser("kova");
  m->SetPassword("secret");
  m->SetTimeOut(10000);
  return m;
}

// The number of the message whose subject is `subject`, or 0.
int find_message(VGetMail& m, const std::string& subject) {
  const int n = m.GetCount();
  for (int k = 1; k <= n; ++k)
    if (m.GetSummary(k) == 0 && m.GetSubject() == subject) return k;
  return 0;
}

TEST(MailServerTest, GetmailOverStlsFromDovecot) {
  const pop3_account a;
  const std::string subject = "Fetched " + std::to_string(getpid());
  const std::string message = "From: s@kova.test\nTo: r@kova.test\nSubject: " + subject +
                              "\nContent-Type: multipart/mixed; boundary=\"zz\"\n\n--zz\n\nHello\n..two dots\n"
                              "--zz\nContent-Type: application/octet-stream\n"
                              "Content-Disposition: attachment; filename=\"d.bin\"\nContent-Transfer-Encoding: base64\n\n"
                              "AAECAwQ=\n--zz--\n";
  const fs::path file = a.maildir / "new" / ("kova." + std::to_string(getpid()));
  std::ofstream(file, std::ios::binary) << message;
  fs::permissions(file, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
  char d[] = "/tmp/kova-pop3srv-XXXXXX";
  ASSERT_TRUE(mkdtemp(d));

  {
    // The server's certificate is not trusted: no login.
    auto m = retriever(a);
    EXPECT_EQ(m->DoConnect(), 3);
    EXPECT_EQ(m->GetLatestErrorNum(), net::neterr::tls_untrusted);
  }
  settings().mail_ca_file = (a.state / "cert.pem").string();
  auto m = retriever(a);
  m->SetAttachPath(d);
  m->SetDeleteOnRead(true);
  ASSERT_EQ(m->DoConnect(), 0) << m->GetLatestReply();
  const int n = find_message(*m, subject);
  ASSERT_GT(n, 0);
  ASSERT_EQ(m->GetMessage(n), 0) << m->GetLatestReply();
  EXPECT_EQ(m->GetBodyAsText(), "Hello\r\n..two dots");
  ASSERT_EQ(m->GetAttachments().size(), 1u);
  EXPECT_EQ(slurp(m->GetAttachments()[0]), std::string("\0\1\2\3\4", 5));
  // A reset before the end keeps it on the server.
  m->Reset();
  ASSERT_EQ(m->DoDisconnect(), 0);
  EXPECT_TRUE(in_maildir(a.maildir, subject));
  ASSERT_EQ(m->DoConnect(), 0);
  const int again = find_message(*m, subject);
  ASSERT_GT(again, 0);
  ASSERT_EQ(m->GetMessage(again), 0);
  ASSERT_EQ(m->DoDisconnect(), 0);
  EXPECT_FALSE(in_maildir(a.maildir, subject));
  settings().mail_ca_file.clear();
  fs::remove_all(d);
}

TEST(MailServerTest, RoundTripFromSendmailToGetmail) {
  const pop3_account a;
  const std::string subject = "Round trip " + std::to_string(getpid());
  char d[] = "/tmp/kova-roundtrip-XXXXXX";
  ASSERT_TRUE(mkdtemp(d));
  const fs::path out = fs::path(d) / "out", in = fs::path(d) / "in";
  fs::create_directories(out / "sub");
  fs::create_directories(in);
  std::string bytes;
  for (int k = 0; k < 70000; ++k) bytes += static_cast<char>(k * 13 + k / 256);
  std::ofstream(out / "sub" / "data.bin", std::ios::binary) << bytes;

  mail::VSendMail s(std::stoi(slurp(fs::path(KOVA_SMTP_STATE) / "port")));
  s.SetMailHost("127.0.0.1");
  s.SetTimeOut(10000);
  s.SetFrom("sender@kova.test");
  s.SetTo("rcpt@kova.test");
  s.SetSubject(subject);
  s.SetBody("First line\r.\rlast line");
  s.SetAttachments({(out / "sub" / "data.bin").string()});
  ASSERT_EQ(s.SendMessage(), 0) << s.GetLatestReply();

  settings().mail_ca_file = (a.state / "cert.pem").string();
  auto m = retriever(a);
  m->SetAttachPath(in.string());
  ASSERT_EQ(m->DoConnect(), 0) << m->GetLatestReply();
  const int n = find_message(*m, subject);
  ASSERT_GT(n, 0);
  ASSERT_EQ(m->GetMessage(n), 0) << m->GetLatestReply();
  EXPECT_EQ(m->GetSubject(), subject);
  EXPECT_NE(m->GetBodyAsText().find("First line\r\n.\r\nlast line"), std::string::npos) << m->GetBodyAsText();
  ASSERT_EQ(m->GetAttachments().size(), 1u);
  EXPECT_EQ(fs::path(m->GetAttachments()[0]).filename(), "data.bin");
  EXPECT_EQ(slurp(m->GetAttachments()[0]), bytes);
  EXPECT_EQ(m->DeleteMessage(n), 0);
  EXPECT_EQ(m->DoDisconnect(), 0);
  settings().mail_ca_file.clear();
  fs::remove_all(d);
}

}  // namespace
}  // namespace kova
