// The widget framework's exception: a 32-bit error code, usually a four-character code
// such as 'nilP' (an allocation failed or a required pane or resource is missing) or -1.
#pragma once

#include <cstdint>
#include <exception>

// Builds a four-character code from its text, most significant character first.
constexpr int32_t FourCharCode(const char (&text)[5]) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
                              (static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
                              (static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
                              static_cast<uint32_t>(static_cast<unsigned char>(text[3])));
}

// 'nilP': an allocation gave nothing, or a pane or resource that must exist is missing.
inline constexpr int32_t kNilPointerError = FourCharCode("nilP");

class LException : public std::exception {
 public:
  explicit LException(int32_t code) noexcept : code_(code) {}
  int32_t GetErrorCode() const noexcept { return code_; }
  const char* what() const noexcept override { return "widget framework exception"; }

  [[noreturn]] static void Throw(int32_t code) { throw LException(code); }

 private:
  int32_t code_;
};
