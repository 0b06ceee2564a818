// The link's handshake over a socket pair, and the token file.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "link/link_handshake.h"
#include "link_support.h"

namespace kova {
namespace {

struct two_ends {
  two_ends() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    server.Attach(fds[0]);
    front.Attach(fds[1]);
  }
  APLLink server, front;
};

// Both sides at once: the server on a thread of its own; it closes its end
// when the peer fails, as the listener does.
std::pair<bool, bool> shake(const link_token& server_token, const link_token& front_token) {
  two_ends e;
  bool served = false;
  std::thread t([&] {
    served = serve_handshake(e.server, server_token);
    if (!served) e.server.Disconnect();
  });
  const bool front = front_handshake(e.front, front_token);
  t.join();
  return {served, front};
}

TEST(LinkHandshake, BothSidesProveTheSameToken) {
  link_token a, b;
  a.fill(7);
  b = a;
  b[31] ^= 1;
  EXPECT_EQ(shake(a, a), std::make_pair(true, true));
  EXPECT_EQ(shake(a, b), std::make_pair(false, false)) << "a wrong proof: the server refuses and closes";
}

TEST(LinkHandshake, AServerWithoutTheTokenIsNotBelieved) {
  // The server's half played by hand: a proper greeting, then a proof made
  // without the token.
  link_token token;
  token.fill(9);
  test::link_pair p;
  std::vector<uint8_t> hello(handshake::greeting, handshake::greeting + 6);
  hello.resize(38, 0x11);
  p.write_raw(hello);
  bool believed = true;
  std::thread t([&] { believed = front_handshake(p.link, token); });
  const auto answer = p.read_raw(67);
  EXPECT_EQ(std::string(answer.begin(), answer.begin() + 3), "LOG");
  EXPECT_EQ(std::search(answer.begin(), answer.end(), token.begin(), token.end()), answer.end())
      << "the token never travels";
  // The proof is HMAC-SHA256(token, "front" Ns Nf).
  // "front", then the nonce of the greeting (its bytes from 6 on).
  std::vector<uint8_t> message(hello.begin() + 1, hello.end());
  std::copy_n("front", 5, message.begin());
  message.insert(message.end(), answer.begin() + 3, answer.begin() + 35);
  uint8_t expected[32];
  unsigned int n = 0;
  HMAC(EVP_sha256(), token.data(), 32, message.data(), message.size(), expected, &n);
  EXPECT_TRUE(std::equal(expected, expected + 32, answer.begin() + 35));
  p.write_raw(std::vector<uint8_t>(32, 0));
  t.join();
  EXPECT_FALSE(believed);
}

TEST(LinkHandshake, ATokenIsMadeOnFirstUseAndKeptPrivate) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kova-token-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  link_token first{}, again{};
  std::string error;
  ASSERT_TRUE(read_link_token(first, error, dir.string())) << error;
  const auto file = dir / "link-token";
  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text.size(), 64u);
  EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos);
  ASSERT_TRUE(read_link_token(again, error, dir.string()));
  EXPECT_EQ(first, again);
  // A token that others can read is refused, and so is one that is no token.
  ::chmod(file.c_str(), 0644);
  EXPECT_FALSE(read_link_token(again, error, dir.string()));
  EXPECT_NE(error.find("refused"), std::string::npos) << error;
  EXPECT_EQ(error.find(text), std::string::npos) << "the token never shows";
  ::chmod(file.c_str(), 0600);
  std::ofstream(file) << "not a token\n";
  EXPECT_FALSE(read_link_token(again, error, dir.string()));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kova
