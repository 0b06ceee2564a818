/*
 * Proves to each end of a link that the other holds the same token, using HMAC-SHA256 over fresh
 * nonces from both sides. `read_link_token` comes first: it loads the crypto library and reads the
 * token file, or makes it. The interpreter side then runs `make_greeting` and `check_answer`,
 * either through `serve_handshake` or step by step, while the front end runs `front_handshake`.
 * `mac` computes the proofs for both sides, and a failure on the way, a thrown link error
 * included, comes back as false.
 */
#include "link/link_handshake.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/opensslv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/settings.h"

namespace kova {

namespace {

constexpr const char* token_file = "link-token";
using nonce = std::array<uint8_t, handshake::nonce_size>;
using proof = std::array<uint8_t, handshake::proof_size>;

// The crypto library is loaded when a handshake first needs it: linked in,
// its loading and relocation cost every session's start more than the rest
// of a short session does, and most sessions never link.
#define KOVA_TEXT(x) #x
// The second macro is needed because `#` does not expand its operand: stringizing here directly
// would put the text OPENSSL_VERSION_MAJOR into the file name instead of its value.
#define KOVA_SONAME(major) "libcrypto.so." KOVA_TEXT(major)

struct crypto_calls {
  decltype(&HMAC) hmac = nullptr;
  decltype(&EVP_sha256) sha256 = nullptr;
};

// The static is set once, by the first caller, and a failed load is remembered too: later calls
// return null without trying again. The library is not closed, as the pointers lead into it.
const crypto_calls* crypto() {
  static const crypto_calls* loaded = [] () -> const crypto_calls* {
    void* lib = ::dlopen(KOVA_SONAME(OPENSSL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return nullptr;
    static crypto_calls calls;
    calls.hmac = reinterpret_cast<decltype(&HMAC)>(::dlsym(lib, "HMAC"));
    calls.sha256 = reinterpret_cast<decltype(&EVP_sha256)>(::dlsym(lib, "EVP_sha256"));
    if (calls.hmac == nullptr || calls.sha256 == nullptr) return nullptr;
    return &calls;
  }();
  return loaded;
}

// The kernel's random bytes, every one of them or nothing.
bool random_bytes(uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t got = ::getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes exactly two digits for each token byte after trailing line ends are dropped; "a7" gives 10
// * 16 + 7 = 167. On false, `token` may already be partly overwritten.
bool parse_token(const char* text, size_t n, link_token& token) {
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) --n;
  if (n != 2 * token.size()) return false;
  for (size_t i = 0; i < token.size(); ++i) {
    const int hi = hex_digit(text[2 * i]), lo = hex_digit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    token[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return true;
}

bool make_token(const std::string& path, link_token& token, std::string& error) {
  if (!random_bytes(token.data(), token.size())) {
    error = "no random bytes for the link token";
    return false;
  }
  char text[2 * sizeof(link_token) + 1];
  // Each call writes two digits and a zero that the next pair overwrites; the last zero becomes
  // the newline, so `text` is 65 bytes and no C string.
  for (size_t i = 0; i < token.size(); ++i) std::snprintf(text + 2 * i, 3, "%02x", token[i]);
  text[2 * token.size()] = '\n';
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = "cannot make " + path;
    return false;
  }
  const bool written = ::write(fd, text, sizeof text) == static_cast<ssize_t>(sizeof text) && ::fsync(fd) == 0;
  ::close(fd);
  ::explicit_bzero(text, sizeof text);
  // A partly written file would be refused by later calls as holding no token; removing it lets
  // the next call make a new one.
  if (!written) {
    ::unlink(path.c_str());
    error = "cannot write " + path;
  }
  return written;
}

// False when the crypto library cannot be had or fails: no proof is made
// then, and the handshake is refused.
bool mac(const link_token& token, const char* label, const nonce& a, const nonce& b, proof& out) {
  const crypto_calls* c = crypto();
  if (c == nullptr) return false;
  // The 8 bytes are room for the label, which goes in without its zero: "front" makes a message of
  // 69 bytes and "server" one of 70. A label longer than 8 would overrun the array.
  uint8_t message[8 + 2 * handshake::nonce_size];
  const size_t l = std::strlen(label);
  std::memcpy(message, label, l);
  std::memcpy(message + l, a.data(), a.size());
  std::memcpy(message + l + a.size(), b.data(), b.size());
  unsigned int n = 0;
  const EVP_MD* sha256 = c->sha256();
  return sha256 != nullptr &&
         c->hmac(sha256, token.data(), static_cast<int>(token.size()), message, l + a.size() + b.size(), out.data(), &n) != nullptr &&
         n == out.size();
}

// In time that does not depend on where the two first differ.
bool same(const proof& a, const uint8_t* b) {
  uint8_t d = 0;
  for (size_t i = 0; i < a.size(); ++i) d |= static_cast<uint8_t>(a[i] ^ b[i]);
  return *static_cast<volatile uint8_t*>(&d) == 0;
}

bool fresh_nonce(nonce& n) { return random_bytes(n.data(), n.size()); }

}  // namespace

bool read_link_token(link_token& token, std::string& error, const std::string& folder) {
  if (crypto() == nullptr) {
    error = "cannot load " KOVA_SONAME(OPENSSL_VERSION_MAJOR) " for the link's handshake";
    return false;
  }
  std::string dir = folder.empty() ? settings_folder() : folder;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  const std::string path = dir + token_file;
  // With O_NOFOLLOW a symbolic link at this name fails with an error other than ENOENT, so it is
  // reported and does not lead to a new token.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 && errno == ENOENT) return make_token(path, token, error);
  if (fd < 0) {
    error = "cannot read " + path;
    return false;
  }
  struct stat st{};
  // Asked of the open descriptor and not of the path, so the answers are about the very file that
  // is read below.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    error = path + " is not a file of this user";
    return false;
  }
  if (st.st_mode & (S_IRWXG | S_IRWXO)) {
    ::close(fd);
    error = path + " may be read by others: refused (it must have mode 0600)";
    return false;
  }
  char text[80];
  const ssize_t n = ::read(fd, text, sizeof text);
  ::close(fd);
  const bool ok = n > 0 && parse_token(text, static_cast<size_t>(n), token);
  ::explicit_bzero(text, sizeof text);
  if (!ok) error = path + " does not hold a link token";
  return ok;
}

bool make_greeting(serve_greeting& g) {
  if (!fresh_nonce(g.nonce)) return false;
  std::memcpy(g.bytes, handshake::greeting, handshake::greeting_size);
  std::memcpy(g.bytes + handshake::greeting_size, g.nonce.data(), g.nonce.size());
  return true;
}

// `answer` must hold 67 bytes: "LOG", the nonce from byte 3 and the proof from byte 35.
// `proof_out` needs room for 32 and is written only on success.
bool check_answer(const link_token& token, const serve_greeting& g, const uint8_t* answer, uint8_t* proof_out) {
  if (std::memcmp(answer, "LOG", 3) != 0) return false;
  nonce nf{};
  std::memcpy(nf.data(), answer + 3, nf.size());
  proof theirs{}, mine{};
  if (!mac(token, "front", g.nonce, nf, theirs) || !same(theirs, answer + 3 + nf.size())) return false;
  // The other label and the swapped nonces make this proof differ from the one just received, so
  // neither side's proof can be echoed as the other's.
  if (!mac(token, "server", nf, g.nonce, mine)) return false;
  std::memcpy(proof_out, mine.data(), mine.size());
  return true;
}

bool serve_handshake(APLLink& link, const link_token& token) {
  try {
    serve_greeting g;
    if (!make_greeting(g)) return false;
    link.send_bytes(g.bytes, sizeof g.bytes);
    uint8_t answer[handshake::answer_size];
    link.receive_bytes(answer, sizeof answer);
    uint8_t mine[handshake::proof_size];
    if (!check_answer(token, g, answer, mine)) return false;
    link.send_bytes(mine, sizeof mine);
    return true;
  } catch (APLLink*) {
    return false;
  }
}

bool front_handshake(APLLink& link, const link_token& token) {
  try {
    uint8_t hello[handshake::hello_size];
    link.receive_bytes(hello, sizeof hello);
    if (std::memcmp(hello, handshake::greeting, 4) != 0) return false;
    nonce ns{}, nf{};
    std::memcpy(ns.data(), hello + handshake::greeting_size, ns.size());
    if (!fresh_nonce(nf)) return false;
    uint8_t answer[handshake::answer_size];
    std::memcpy(answer, "LOG", 3);
    std::memcpy(answer + 3, nf.data(), nf.size());
    proof mine{}, expected{};
    // Both proofs are computed before anything is sent, so a crypto failure ends the handshake
    // without an answer.
    if (!mac(token, "front", ns, nf, mine) || !mac(token, "server", nf, ns, expected)) return false;
    std::memcpy(answer + 3 + nf.size(), mine.data(), mine.size());
    link.send_bytes(answer, sizeof answer);
    uint8_t theirs[handshake::proof_size];
    link.receive_bytes(theirs, sizeof theirs);
    return same(expected, theirs);
  } catch (APLLink*) {
    return false;
  }
}

}  // namespace kova
