// The mail retriever against a real POP3 server (the pop3 fixture: dovecot
// serving a Maildir, with STLS on a certificate of its own): the login goes
// under TLS, a message comes back whole with its attachment, and deletions
// reach the Maildir only when the session ends without a reset.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/settings.h"
#include "net/mail/pop3.h"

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
  fs::path maildir = state / "Maildir";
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

}  // namespace
}  // namespace kova
