// The mail sender against the scripted server: the conversation, the
// readiness check, replies that fail a sending, the connection around a
// message, the time-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "net/mail/smtp.h"
#include "scripted_mail.h"

namespace kova::mail {
namespace {

using strings = std::vector<std::string>;
using testing_net::scripted_mail;

// Each test starts from the small complete message that `ready` sets and then changes just the
// fields it is about. `ready` is static and takes the sender, so one test can prepare several
// senders on different ports.
struct SmtpTest : ::testing::Test {
  // A sender with a sender and one recipient, for the server's port.
  static void ready(VSendMail& s) {
    s.SetMailHost("127.0.0.1");
    s.SetFrom("me@here");
    s.SetTo("you@there");
    s.SetBody("hello");
    s.SetTimeOut(5000);
  }
};

TEST_F(SmtpTest, TheConversation) {
  scripted_mail server;
  VSendMail s(server.port());
  ready(s);
  // The second item starts with a comment and cleans to an empty address, so it gets no RCPT line,
  // yet the To header still shows it.
  s.SetTo("Name <a@b>, (comment) c@d");
  s.SetCC("cc1@x,cc2@x");
  s.SetBCC(" blind @ x ");
  // A lone CR, a lone LF and a CR LF each end a line and go out as CR LF. A line starting with a
  // dot gets one more, so "..two" goes as "...two"; otherwise a line with a single dot would end
  // the message.
  s.SetBody("first\r.starts with a dot\n..two\r\nlast");
  ASSERT_EQ(s.SendMessage(), 0);
  EXPECT_EQ(s.GetLatestErrorNum(), 0);
  // SendMessage opened the connection itself, so it also closes it.
  EXPECT_FALSE(s.IsConnected());
  const strings c = server.commands();
  // Fatal on failure, since the checks below index into the list.
  ASSERT_EQ(c.size(), 9u);
  EXPECT_EQ(c[0], "HELO 127.0.0.1");
  EXPECT_EQ(strings(c.begin() + 1, c.end()),
            (strings{"RSET", "MAIL FROM:<me@here>", "RCPT TO:<a@b>", "RCPT TO:<cc1@x>", "RCPT TO:<cc2@x>",
                     "RCPT TO:<blind@x>", "DATA", "QUIT"}));
  const std::string text = server.data();
  // The first empty line separates the headers from the body.
  const size_t body = text.find("\r\n\r\n") + 4;
  EXPECT_EQ(text.substr(body), "first\r\n..starts with a dot\r\n...two\r\nlast\r\n\r\n");
  EXPECT_NE(text.find("To: Name <a@b>,  (comment) c@d\r\n"), std::string::npos);
  EXPECT_NE(text.find("CC: cc1@x, cc2@x\r\n"), std::string::npos);
  // Blind recipients get a RCPT line but must not appear in the message text.
  EXPECT_EQ(text.find("blind"), std::string::npos);
  EXPECT_NE(text.find("\r\nDate: "), std::string::npos);
  // `rfind` from position 0 tests for a prefix: Message-Id is the first header.
  EXPECT_EQ(text.rfind("Message-Id: <", 0), 0u);
  // The last reply is QUIT's.
  EXPECT_EQ(s.GetLatestReply(), "221 bye");
}

TEST_F(SmtpTest, MessagesThatAreNotReadyGoNowhere) {
  auto addresses = [](int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += (k ? "," : "") + std::to_string(k) + "@x";
    return s;
  };
  // The limit of 100 addresses is for To, CC and BCC together: 60 + 30 + 10 passes, 60 + 31 + 10
  // does not. The limit of 1000 characters is for each line, so two such lines parted by a CR
  // pass.
  struct row {
    const char* what;
    std::string from, to, cc, bcc, body;
    int result;
  } rows[] = {
      {"no sender", "", "a@b", "", "", "x", 5},
      {"100 addresses", "me@here", addresses(60), addresses(30), addresses(10), "x", 0},
      {"101 addresses", "me@here", addresses(60), addresses(31), addresses(10), "x", 5},
      {"a byte above 127", "me@here", "a@b", "", "", "caf\xe9", 5},
      {"a line of 1001", "me@here", "a@b", "", "", std::string(1001, 'l'), 5},
      {"lines of 1000", "me@here", "a@b", "", "", std::string(1000, 'l') + "\r" + std::string(1000, 'l'), 0},
  };
  for (const row& r : rows) {
    // A new server for each row, so that its record holds this row's traffic alone.
    scripted_mail server;
    VSendMail s(server.port());
    ready(s);
    s.SetFrom(r.from);
    s.SetTo(r.to);
    s.SetCC(r.cc);
    s.SetBCC(r.bcc);
    s.SetBody(r.body);
    EXPECT_EQ(s.SendMessage(), r.result) << r.what;
    // A message that is not ready leaves the latest error at 0; only the result 5 tells of it.
    EXPECT_EQ(s.GetLatestErrorNum(), 0) << r.what;
    if (r.result == 5) {
      EXPECT_EQ(server.record(), "") << r.what;
    }
    if (r.result == 0) {
      const strings c = server.commands();
      // One RCPT line for each address, 100 of them in the largest row. The cast matches the
      // signed count that `count_if` returns.
      EXPECT_EQ(std::count_if(c.begin(), c.end(), [](const std::string& l) { return l.rfind("RCPT", 0) == 0; }),
                static_cast<long>(split_address_list(r.to).size() + split_address_list(r.cc).size() +
                                  split_address_list(r.bcc).size()))
          << r.what;
    }
  }
}

TEST_F(SmtpTest, FailuresOfTheServerAndTheNetwork) {
  {
    // No address at all: DATA goes and is refused.
    scripted_mail server({"DATA=554 no valid recipients"});
    VSendMail s(server.port());
    ready(s);
    s.SetTo("");
    EXPECT_EQ(s.SendMessage(), 3);
    EXPECT_EQ(s.GetLatestErrorNum(), -1);
    // QUIT still goes after the refusal, but its reply does not replace the one that explains the
    // failure.
    EXPECT_EQ(s.GetLatestReply(), "554 no valid recipients");
    const strings c = server.commands();
    EXPECT_EQ(strings(c.begin() + 1, c.end()), (strings{"RSET", "MAIL FROM:<me@here>", "DATA", "QUIT"}));
    EXPECT_FALSE(s.IsConnected());
  }
  {
    scripted_mail server({"GREETING=554 go away"});
    VSendMail s(server.port());
    ready(s);
    EXPECT_EQ(s.DoConnect(), 3);
    EXPECT_EQ(s.GetLatestErrorNum(), -1);
    EXPECT_FALSE(s.IsConnected());
  }
  {
    // A server that never answers: the time-out ends the wait.
    scripted_mail server({"silent"});
    VSendMail s(server.port());
    ready(s);
    // Rounded up to 1000 ms, so the wait lasts about a second.
    s.SetTimeOut(1);
    EXPECT_EQ(s.SendMessage(), 3);
    EXPECT_EQ(s.GetLatestErrorNum(), ETIMEDOUT);
  }
  {
    // A header byte above 127 drops the connection while the text goes.
    scripted_mail server;
    VSendMail s(server.port());
    ready(s);
    s.SetSubject("caf\xe9");
    // A connection opened beforehand normally survives a sending, so finding it closed below shows
    // that the failure dropped it. The subject is not part of the readiness check, hence 3 and not
    // 5.
    EXPECT_EQ(s.DoConnect(), 0);
    EXPECT_EQ(s.SendMessage(), 3);
    EXPECT_EQ(s.GetLatestErrorNum(), mailerr::eight_bit);
    EXPECT_FALSE(s.IsConnected());
  }
  {
    VSendMail s(1);
    ready(s);
    s.SetMailHost("no-such-host.invalid");
    EXPECT_EQ(s.DoConnect(), 3);
    // The top-level domain "invalid" is reserved and never resolves. The resolver's code differs
    // between platforms, so any non-zero error will do.
    EXPECT_NE(s.GetLatestErrorNum(), 0);
  }
}

TEST_F(SmtpTest, AMissingAttachmentSendsNothing) {
  scripted_mail server;
  VSendMail s(server.port());
  ready(s);
  s.SetAttachments({"/nonexistent/kova-mail-file"});
  EXPECT_EQ(s.SendMessage(), 3);
  EXPECT_EQ(s.GetLatestErrorNum(), -43);
  // The attachment is looked for before connecting, so not even HELO goes out.
  EXPECT_EQ(server.record(), "");
}

TEST_F(SmtpTest, AnOpenConnectionCarriesSeveralMessages) {
  scripted_mail server;
  VSendMail s(server.port());
  ready(s);
  EXPECT_EQ(s.GetLatestReply(), "0 ");
  // Disconnecting without a connection counts as success.
  EXPECT_EQ(s.DoDisconnect(), 0);
  ASSERT_EQ(s.DoConnect(), 0);
  EXPECT_TRUE(s.IsConnected());
  EXPECT_EQ(s.SendMessage(), 0);
  EXPECT_EQ(s.SendMessage(), 0);
  EXPECT_TRUE(s.IsConnected());
  EXPECT_EQ(s.DoDisconnect(), 0);
  EXPECT_FALSE(s.IsConnected());
  const strings c = server.commands();
  EXPECT_EQ(std::count(c.begin(), c.end(), "DATA"), 2);
  // Two messages but one HELO: both went over the connection that DoConnect opened.
  EXPECT_EQ(std::count_if(c.begin(), c.end(), [](const std::string& l) { return l.rfind("HELO", 0) == 0; }), 1);
  EXPECT_EQ(c.back(), "QUIT");
}

TEST_F(SmtpTest, LineBreaksInFieldsStartNoHeaderLines) {
  scripted_mail server;
  VSendMail s(server.port());
  ready(s);
  s.SetSubject("Hi\r\nBcc: x");
  s.SetFrom("me@here\r\nX-Evil: 1");
  s.SetTo("you@there\r\nCc: y");
  ASSERT_EQ(s.SendMessage(), 0);
  const std::string text = server.data();
  // The CR LF is taken out and the two parts join, so what follows it stays inside the Subject
  // line.
  EXPECT_NE(text.find("\r\nSubject: HiBcc: x\r\n"), std::string::npos);
  EXPECT_EQ(text.find("\r\nBcc"), std::string::npos);
  EXPECT_EQ(text.find("\r\nX-Evil"), std::string::npos);
  EXPECT_EQ(text.find("\r\nCc: y"), std::string::npos);
  // Index 2 follows HELO and RSET. The sender's line break is gone here too, while its inner blank
  // stays.
  EXPECT_EQ(server.commands()[2], "MAIL FROM:<me@hereX-Evil: 1>");
}

TEST_F(SmtpTest, TimeOutAndClear) {
  VSendMail s;
  EXPECT_EQ(s.GetTimeOut(), 120000);
  // Time-outs are in milliseconds and round up to whole seconds: 1001 gives 2000, 1000 stays, and
  // 0 stays 0.
  for (auto [set, back] : {std::pair{1500, 2000}, {1, 1000}, {1000, 1000}, {1001, 2000}, {0, 0}}) {
    s.SetTimeOut(set);
    EXPECT_EQ(s.GetTimeOut(), back) << set;
  }
  s.SetMailHost("h");
  s.SetUser("u");
  s.SetPassword("p");
  s.SetSubject("s");
  s.SetBody("b");
  s.SetAttachments({"f"});
  s.ClearMessage();
  EXPECT_EQ(s.GetMailHost() + s.GetUser() + s.GetPassword(), "hup");
  EXPECT_EQ(s.GetSubject() + s.GetBody(), "");
  EXPECT_TRUE(s.GetAttachments().empty());
  // The 0 is the loop's last setting, which clearing the message leaves alone, as it does the
  // host, user and password.
  EXPECT_EQ(s.GetTimeOut(), 0);
}

TEST_F(SmtpTest, CleanedAddresses) {
  // Angle brackets give the address only when they end the item: with "(x)" after them, the name
  // stays and just the comment and blanks go. A comment in front leaves nothing.
  struct row {
    const char* item;
    const char* address;
  } rows[] = {{"a@b", "a@b"},           {"Name <a@b>", "a@b"},     {"(comment) a@b", ""},
              {"a@b (comment)", "a@b"}, {" a @ b ", "a@b"},        {"<a@b", "<a@b"},
              {"", ""},                 {"Name <a@b> (x)", "Name<a@b>"}};
  for (const row& r : rows) EXPECT_EQ(VSendMail::clean_address(r.item), r.address) << r.item;
}

}  // namespace
}  // namespace kova::mail
