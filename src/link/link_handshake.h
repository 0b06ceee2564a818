// The mutual handshake of the link: both ends prove that they hold the same
// secret token, and the token itself never travels.
//
// The token is 32 random bytes, kept as 64 hexadecimal digits in the file
// "link-token" of the settings folder, readable by its owner alone; it is
// made on first use. A token file that others may read or write is refused.
//
// On a new connection the interpreter side sends the greeting "KOVA", 2, 0
// and a nonce Ns of 32 bytes; the front end answers "LOG", its nonce Nf and
// HMAC-SHA256(token, "front" Ns Nf); the interpreter checks that (in
// constant time) and answers HMAC-SHA256(token, "server" Nf Ns), which the
// front end checks before it serves any request.
#pragma once

#include <string>

#include "link/apl_link.h"

namespace kova {

namespace handshake {
constexpr size_t greeting_size = 6;
constexpr size_t nonce_size = 32;
constexpr size_t proof_size = 32;
constexpr uint8_t greeting[greeting_size] = {'K', 'O', 'V', 'A', 2, 0};
constexpr size_t hello_size = greeting_size + nonce_size;    // the interpreter's first words
constexpr size_t answer_size = 3 + nonce_size + proof_size;  // the front end's "LOG" Nf proof
}  // namespace handshake

// The token of `folder` (the settings folder when empty), made there when
// there is none. False, with the reason in `error`, when it cannot be had.
bool read_link_token(link_token& token, std::string& error, const std::string& folder = {});

// The interpreter side, on a link attached to a newly accepted socket: true
// when the peer proved the token. A peer that fails is for the caller to
// close. The link that shook hands goes on as the task's link: it may
// already hold the start of the first request.
bool serve_handshake(APLLink& link, const link_token& token);

// The same in steps, for a listener that waits on many peers at once: the
// greeting to send, then, once the answer has come whole, the proof to send
// back (false: the peer did not prove the token).
struct serve_greeting {
  std::array<uint8_t, handshake::nonce_size> nonce{};
  uint8_t bytes[handshake::hello_size];
};
bool make_greeting(serve_greeting& g);
bool check_answer(const link_token& token, const serve_greeting& g, const uint8_t* answer, uint8_t* proof_out);

// The front end, on a link just connected: true when the interpreter proved
// the token.
bool front_handshake(APLLink& link, const link_token& token);

}  // namespace kova
