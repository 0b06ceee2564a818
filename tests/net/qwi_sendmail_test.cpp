// The Sendmail window object: its properties as APL reads and sets them,
// its methods' results, and its connection going with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/frame.h"
#include "host/charset.h"
#include "scripted_mail.h"
#include "wi/net/qwi_net.h"
#include "wi/net/qwi_sendmail.h"

namespace kova {
namespace {

using image = std::vector<uint8_t>;
using qwi::ints_image;
using qwi::nested_image;
using qwi::text_image;
using testing_net::scripted_mail;

// Converts display bytes to the internal character set. The text goes over as a C string, so a
// zero byte inside it would end it early.
std::string internal(const std::string& s) { return qwi::display_to_internal(s.c_str()); }
image text(const std::string& display) { return text_image(internal(display)); }
image num(int32_t v) { return ints_image({v}, {}); }

// Builds a character matrix image by hand: a header, two 4-byte extents at arr::shape, then the
// rows one after another. No row may be longer than `width`, since the pad count is an unsigned
// subtraction.
image char_matrix(const std::vector<std::string>& rows, uint32_t width) {
  std::string all;
  for (const std::string& r : rows) all += internal(r) + std::string(width - r.size(), ' ');
  const auto n = static_cast<uint32_t>(rows.size());
  // The characters are padded to a multiple of 4 bytes. For {"ab", "c"} with width 3 they take 6
  // bytes, rounded up to 8, so the length is arr::shape + 16.
  const auto length = static_cast<uint32_t>(arr::shape + 8 + ((all.size() + 3) & ~size_t{3}));
  image m(length, 0);
  const uint32_t type = ty::character | (8u << 16);
  std::memcpy(m.data() + 4, &length, 4);
  std::memcpy(m.data() + 8, &type, 4);
  std::memcpy(m.data() + arr::shape, &n, 4);
  std::memcpy(m.data() + arr::shape + 4, &width, 4);
  std::memcpy(m.data() + arr::shape + 8, all.data(), all.size());
  return m;
}

// A value as a short text: numbers with blanks, characters as they are
// (display bytes), a nested vector as its items in parentheses.
std::string show(const uint8_t* v) {
  const uint8_t t = sub_type(v);
  const uint64_t n = sub_count(v);
  const uint8_t* d = sub_data(v);
  std::string s;
  if (t == ty::character) {
    // A carriage return appears as '|', so line breaks stay visible in an expected string.
    for (uint64_t i = 0; i < n; ++i) s += d[i] == 13 ? '|' : static_cast<char>(fontout(d[i]));
    return s;
  }
  if (t == ty::nested) {
    // The parentheses keep empty items visible: names a, b and an empty one show as "(a)(b)()".
    for (uint64_t i = 0; i < n; ++i) s += "(" + show(sub_item(v, i)) + ")";
    return s;
  }
  // Any other type is read as 4-byte integers, so this helper suits only integer results.
  for (uint64_t i = 0; i < n; ++i) {
    int32_t x = 0;
    std::memcpy(&x, d + 4 * i, 4);
    s += (i ? " " : "") + std::to_string(x);
  }
  return s;
}

namespace mp {
// Properties and methods share one numbering. The tests run a method by reading its number through
// `get`.
constexpr int32_t status = 169, host = 229, user = 230, password = 231, timeout = 232, attachments = 235, body = 236,
                  from = 238, to = 239, cc = 240, bcc = 241, replyto = 242, subject = 246, serverreply = 248,
                  clear = 265, close = 267, open = 273, sendmessage = 344;
}

struct QwiSendMailTest : ::testing::Test {
  void SetUp() override { install_net_objects(); }
  // The default port is static and outlives the test, so it is put back lest later objects aim at
  // a scripted server that is gone.
  void TearDown() override { QwiSendMail::default_port = mail::VSendMail::default_port; }
  QwiSystem sys{nullptr};
  // Sets the port before creating the object, then finds the object by its name. The cast gives
  // null if the child is missing or of another class, so callers check the result first.
  QwiSendMail* make(int port = mail::VSendMail::default_port) {
    QwiSendMail::default_port = port;
    const image v = text("Sendmail");
    EXPECT_EQ(sys.QwiNew(internal("M").c_str(), "", v.data()), 0);
    return dynamic_cast<QwiSendMail*>(sys.child(internal("M").c_str()));
  }
  // Gives the value as `show` writes it, or "E" and the code when the read fails, so a row can
  // expect either in one string.
  std::string get(QwiObj* o, int32_t id) {
    image r(1 << 16);
    const int rc = o->GetProperty(id, r.data(), static_cast<uint32_t>(r.size()));
    return rc ? "E" + std::to_string(rc) : show(r.data());
  }
  std::string set(QwiObj* o, int32_t id, const image& v) {
    const int rc = o->SetProperty(id, v.data());
    return rc ? "E" + std::to_string(rc) : "";
  }
};

TEST_F(QwiSendMailTest, ANewObjectAndItsSettings) {
  QwiSendMail* m = make();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->class_id(), 57);
  for (int32_t id : {mp::host, mp::user, mp::password, mp::from, mp::to, mp::cc, mp::bcc, mp::replyto, mp::subject,
                     mp::body, mp::attachments})
    EXPECT_EQ(get(m, id), "") << id;
  EXPECT_EQ(get(m, mp::timeout), "120000");
  // The first number tells whether a connection is open, the second is the latest error.
  EXPECT_EQ(get(m, mp::status), "0 0");
  EXPECT_EQ(get(m, mp::serverreply), "0 ");

  // The rows run in order on one object, and a refused value must leave the earlier one in place:
  // after 1001 is rounded up to 2000, the text "x" gives E12 and the time-out still reads 2000.
  struct row {
    int32_t id;
    image value;
    std::string result, read;
  } rows[] = {
      {mp::timeout, num(1), "", "1000"},
      {mp::timeout, num(1001), "", "2000"},
      {mp::timeout, text("x"), "E12", "2000"},
      {mp::host, text("mail.example"), "", "mail.example"},
      {mp::host, text(std::string(1000, 'h')), "E20", "mail.example"},
      {mp::subject, num(3), "E12", ""},
      {mp::password, text("secret"), "", ""},
      {mp::user, text("me"), "", "me"},
      {mp::to, text(std::string(2000, 't')), "", std::string(2000, 't')},
      {mp::body, text("one\rtwo\r"), "", "one|two|"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(set(m, r.id, r.value), r.result) << r.id;
    EXPECT_EQ(get(m, r.id), r.read) << r.id;
  }
  // The password reads back empty as a property, so only the sender itself can show that it was
  // stored.
  EXPECT_EQ(m->sender().GetPassword(), "secret");
}

TEST_F(QwiSendMailTest, Attachments) {
  QwiSendMail* m = make();
  ASSERT_NE(m, nullptr);
  // The rows share one object, so order matters: the refused rows expect "(ab )(c  )", left by the
  // matrix row. A name of 1000 characters in a nested list is refused, while an overlong one in a
  // plain vector is cut to 999.
  struct row {
    const char* what;
    image value;
    std::string result, read;
  } rows[] = {
      {"two names", text("a\rb"), "", "(a)(b)"},
      {"a final CR", text("a\rb\r"), "", "(a)(b)()"},
      {"one name", text("only"), "", "(only)"},
      {"empty", text(""), "", ""},
      {"nested", nested_image({text("x y"), text("z")}, {2}), "", "(x y)(z)"},
      {"nested scalar", nested_image({text("p\rq")}, {}), "", "(p)(q)"},
      {"matrix", char_matrix({"ab", "c"}, 3), "", "(ab )(c  )"},
      {"numbers", ints_image({1, 2}, {2}), "E12", "(ab )(c  )"},
      {"empty numbers", ints_image({}, {0}), "E12", "(ab )(c  )"},
      {"a nested item not text", nested_image({text("ok"), num(5)}, {2}), "E12", "(ab )(c  )"},
      {"a name too long in a list", nested_image({text(std::string(1000, 'n'))}, {1}), "E20", "(ab )(c  )"},
      {"a name too long in a vector", text(std::string(1200, 'n')), "", "(" + std::string(999, 'n') + ")"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(set(m, mp::attachments, r.value), r.result) << r.what;
    EXPECT_EQ(get(m, mp::attachments), r.read) << r.what;
  }
}

TEST_F(QwiSendMailTest, MethodsAgainstTheScriptedServer) {
  // Only DATA is refused; the commands before it get the server's usual replies.
  scripted_mail server({"DATA=554 refused"});
  QwiSendMail* m = make(server.port());
  ASSERT_NE(m, nullptr);
  set(m, mp::host, text("127.0.0.1"));
  set(m, mp::timeout, num(5000));
  EXPECT_EQ(get(m, mp::sendmessage), "5");  // no sender
  // Result 5 comes before any connection is made, so the server has received nothing.
  EXPECT_EQ(server.record(), "");
  set(m, mp::from, text("me@here"));
  set(m, mp::subject, text("s"));
  EXPECT_EQ(get(m, mp::sendmessage), "3");
  // The connection opened for this sending is closed again, hence 0; -1 marks a refusal by the
  // server, whose text is in serverreply.
  EXPECT_EQ(get(m, mp::status), "0 -1");
  EXPECT_EQ(get(m, mp::serverreply), "554 refused");
  EXPECT_EQ(get(m, mp::clear), "");
  // Clearing empties the message but keeps the latest error and the host.
  EXPECT_EQ(get(m, mp::status), "0 -1");
  EXPECT_EQ(get(m, mp::subject), "");
  EXPECT_EQ(get(m, mp::host), "127.0.0.1");

  set(m, mp::attachments, text("/nonexistent/kova-file"));
  set(m, mp::from, text("me@here"));
  // The sender was set again first, as without one the result would be 5 and the attachment would
  // not be reached.
  EXPECT_EQ(get(m, mp::sendmessage), "3");
  EXPECT_EQ(get(m, mp::status), "0 -43");
  const std::vector<std::string> c = server.commands();
  // The record covers the whole test, so a single RSET means that only the first sending got as
  // far as the server.
  EXPECT_EQ(std::count(c.begin(), c.end(), "RSET"), 1);

  EXPECT_EQ(get(m, mp::open), "0");
  // A successful open also replaces the earlier -43 with 0.
  EXPECT_EQ(get(m, mp::status), "1 0");
  EXPECT_EQ(get(m, mp::close), "");
  EXPECT_EQ(get(m, mp::status), "0 0");
}

TEST_F(QwiSendMailTest, DeletingTheObjectSaysQuit) {
  scripted_mail server;
  QwiSendMail* m = make(server.port());
  ASSERT_NE(m, nullptr);
  set(m, mp::host, text("127.0.0.1"));
  // Without an open connection there would be no QUIT to look for, so the test stops here on
  // failure.
  ASSERT_EQ(get(m, mp::open), "0");
  m->DeleteYourself();
  // Looked up by name, because `m` must not be used after the deletion.
  EXPECT_EQ(sys.child(internal("M").c_str()), nullptr);
  const std::vector<std::string> c = server.commands();
  ASSERT_FALSE(c.empty());
  EXPECT_EQ(c.back(), "QUIT");
}

}  // namespace
}  // namespace kova
