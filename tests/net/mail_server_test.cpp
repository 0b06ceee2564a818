// The mail sender against a real SMTP server (the smtp fixture: aiosmtpd
// delivering into a Maildir): what arrives is the message that was sent,
// its attachment's bytes included.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "net/base64.h"
#include "net/mail/smtp.h"

namespace kova::mail {
namespace {

namespace fs = std::filesystem;

// Reads in binary so no byte is translated. A file that cannot be opened gives an empty string,
// and for the port file that makes std::stoi throw.
std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A Maildir without its "new" directory counts as empty and is no error.
std::set<fs::path> delivered(const fs::path& maildir) {
  std::set<fs::path> out;
  if (fs::exists(maildir / "new"))
    for (const auto& e : fs::directory_iterator(maildir / "new")) out.insert(e.path());
  return out;
}

TEST(MailServerTest, AMessageWithAnAttachmentArrivesWhole) {
  const fs::path state = KOVA_SMTP_STATE;
  const int port = std::stoi(slurp(state / "port"));
  // Taken before sending, so the new mail is found as the difference of two sets and older
  // deliveries do not matter.
  const std::set<fs::path> before = delivered(state / "Maildir");

  char d[] = "/tmp/kova-mailsrv-XXXXXX";
  ASSERT_TRUE(mkdtemp(d));
  const std::string file = std::string(d) + "/data.bin";
  std::string bytes;
  // Since 7 is odd, the first 256 steps give every byte value once, zero, CR and LF among them; k
  // = 37 gives 259, stored as 3.
  for (int k = 0; k < 5000; ++k) bytes += static_cast<char>(k * 7);
  // The temporary stream is closed at the end of this statement, so the bytes are on disk before
  // SendMessage reads the file.
  std::ofstream(file, std::ios::binary) << bytes;

  VSendMail s(port);
  s.SetMailHost("127.0.0.1");
  s.SetTimeOut(10000);
  s.SetFrom("sender@kova.test");
  s.SetTo("Someone <rcpt@kova.test>");
  s.SetSubject("Round trip");
  // A line holding a single dot would end the message in SMTP if it went out as it is, and a
  // leading dot could be lost.
  s.SetBody("Hello\r.\r..dots\rbye");
  s.SetAttachments({file});
  ASSERT_EQ(s.SendMessage(), 0) << s.GetLatestReply();

  std::set<fs::path> after = delivered(state / "Maildir");
  for (const fs::path& p : before) after.erase(p);
  ASSERT_EQ(after.size(), 1u);
  std::string m = slurp(*after.begin());
  // The Maildir keeps LF line ends.
  std::string lf;
  // Only a CR directly before an LF is dropped; a lone CR stays and would fail the body check
  // below.
  for (size_t k = 0; k < m.size(); ++k)
    if (!(m[k] == '\r' && k + 1 < m.size() && m[k + 1] == '\n')) lf += m[k];
  EXPECT_NE(lf.find("\nSubject: Round trip\n"), std::string::npos);
  EXPECT_NE(lf.find("\n\nHello\n.\n..dots\nbye"), std::string::npos);
  const std::string marker = "filename=\"data.bin\"\n\n";
  const size_t at = lf.find(marker);
  ASSERT_NE(at, std::string::npos);
  // Base64 text has no hyphen, so the first line starting with two of them ends the attachment.
  const size_t end = lf.find("\n--", at);
  const std::string coded = lf.substr(at + marker.size(), end - at - marker.size());
  const VGetMail::bytes in(coded.begin(), coded.end());
  std::unique_ptr<VGetMail::bytes> out;
  ASSERT_TRUE(VGetMail::Base64Decode(&in, out));
  EXPECT_EQ(std::string(out->begin(), out->end()), bytes);
  fs::remove_all(d);
}

}  // namespace
}  // namespace kova::mail
