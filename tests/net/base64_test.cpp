// The Base64 coders: padding, the 128-character lines, the closing CR LF,
// and a decoder that skips what is not Base64 and stops at "=".
#include <gtest/gtest.h>

#include <string>

#include "net/base64.h"

namespace kova {
namespace {

VGetMail::bytes bytes_of(const std::string& s) { return VGetMail::bytes(s.begin(), s.end()); }
std::string text_of(const VGetMail::bytes& b) { return std::string(b.begin(), b.end()); }

std::string encode(const std::string& s, bool breaks) {
  const VGetMail::bytes in = bytes_of(s);
  std::unique_ptr<VGetMail::bytes> out;
  EXPECT_TRUE(VGetMail::Base64Encode(&in, out, breaks));
  return out ? text_of(*out) : "<none>";
}

std::string decode(const std::string& s) {
  const VGetMail::bytes in = bytes_of(s);
  std::unique_ptr<VGetMail::bytes> out;
  EXPECT_TRUE(VGetMail::Base64Decode(&in, out));
  return out ? text_of(*out) : "<none>";
}

TEST(Base64Test, EncodesWithPaddingLinesAndTheClosingCrLf) {
  const std::string line(128, 'x');
  struct row {
    std::string in;
    bool breaks;
    std::string out;
  } rows[] = {
      {"", true, "\r\n"},
      {"abc", true, "YWJj\r\n"},
      {"ab", true, "YWI=\r\n"},
      {"a", false, "YQ==\r\n"},
  };
  for (const row& r : rows) EXPECT_EQ(encode(r.in, r.breaks), r.out) << r.in;
  // 96 bytes make one full line: it ends with its break, then the closing CR LF.
  const std::string e96 = encode(std::string(96, '\xff'), true);
  EXPECT_EQ(e96, std::string(128, '/') + "\r\n\r\n");
  const std::string e97 = encode(std::string(97, '\xff'), true);
  EXPECT_EQ(e97, std::string(128, '/') + "\r\n/w==\r\n");
  // Without breaks any length is one line.
  const std::string long_one = encode(std::string(300, 'a'), false);
  EXPECT_EQ(long_one.find('\r'), long_one.size() - 2);
  EXPECT_EQ(long_one.size(), 400u + 2);
}

TEST(Base64Test, DecodesLeniently) {
  struct row {
    std::string in, out;
  } rows[] = {
      {"YWJj", "abc"},   {"Y WJj", "abc"},   {"YW\r\nJj", "abc"}, {"YWJ j", "abc"},
      {"YQ==YWJj", "a"}, {"YWI", "ab"},      {"Y", ""},           {"", ""},
      {"*Y*W*J*j*", "abc"},
  };
  for (const row& r : rows) EXPECT_EQ(decode(r.in), r.out) << r.in;
}

TEST(Base64Test, EveryByteRoundTripsAndMissingInputFails) {
  std::string all;
  for (int k = 0; k < 256; ++k) all.push_back(static_cast<char>(k));
  for (bool breaks : {false, true}) EXPECT_EQ(decode(encode(all, breaks)), all);
  std::unique_ptr<VGetMail::bytes> out = std::make_unique<VGetMail::bytes>(3);
  EXPECT_FALSE(VGetMail::Base64Encode(nullptr, out, true));
  EXPECT_EQ(out, nullptr);
  out = std::make_unique<VGetMail::bytes>(3);
  EXPECT_FALSE(VGetMail::Base64Decode(nullptr, out));
  EXPECT_EQ(out, nullptr);
}

}  // namespace
}  // namespace kova
