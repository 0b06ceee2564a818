// AnsiString: owning byte string with exact-size buffers (see ansi_string.h).
#include "widgets/core/ansi_string.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

char DecimalSeparator = '.';
char ThousandsSeparator = ',';

namespace {

// A buffer of count bytes plus the terminating zero; never returns null.
char* AllocateBuffer(int64_t count) {
  // The cap keeps count + 1 within a 32-bit int. The parameter is 64-bit so that Append can pass
  // the sum of two lengths, which could overflow an int, and have it refused here.
  if (count < 0 || count > INT32_MAX - 1) LException::Throw(kNilPointerError);
  // The nothrow form returns null instead of throwing std::bad_alloc, so a failed allocation ends
  // in the same LException as a bad count.
  char* buffer = new (std::nothrow) char[static_cast<size_t>(count) + 1];
  if (buffer == nullptr) LException::Throw(kNilPointerError);
  buffer[count] = '\0';
  return buffer;
}

char* CopyBytes(void const* bytes, int count) {
  char* buffer = AllocateBuffer(count);
  // The source may be null when count is 0, as for a null text, so memcpy is not called then.
  if (count > 0) std::memcpy(buffer, bytes, static_cast<size_t>(count));
  return buffer;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char const* SkipBlanks(char const* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// Reads an optionally signed decimal integer as strtol with base 10 does (but after
// blanks and tabs only), clamped to the 32-bit range. Returns false when anything but
// blanks and tabs surrounds it.
bool ParseInt(char const* text, int* result) {
  char const* p = SkipBlanks(text);
  char const* start = p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t value = 0;
  char const* digits = p;
  while (*p >= '0' && *p <= '9') {
    // Digits past the 32-bit range are still consumed but no longer added, so value stays at or
    // below 21474836489 and cannot overflow. For "99999999999" the eleventh digit is skipped and
    // the clamp below gives 2147483647.
    if (value <= int64_t{INT32_MAX} + 1) value = value * 10 + (*p - '0');
    ++p;
  }
  // Going back before a lone sign makes "-" fail the last check, while blank text already stands
  // at its end and gives 0.
  if (p == digits) p = start;  // no number: nothing was read
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  if (*SkipBlanks(p) != '\0') return false;
  *result = static_cast<int>(value);
  return true;
}

}  // namespace

AnsiString::AnsiString() : length_(0), buffer_(AllocateBuffer(0)) {}

AnsiString::AnsiString(AnsiString const& other)
    : length_(other.length_), buffer_(CopyBytes(other.buffer_, other.length_)) {}

// buffer_ has to be null before Adopt runs, because Adopt deletes whatever it holds.
AnsiString::AnsiString(char const* text) : length_(0), buffer_(nullptr) {
  size_t count = text == nullptr ? 0 : std::strlen(text);
  // The test comes before the cast, which would otherwise turn a longer text into a wrong count.
  if (count > static_cast<size_t>(INT32_MAX - 1)) LException::Throw(kNilPointerError);
  Adopt(CopyBytes(text, static_cast<int>(count)), static_cast<int>(count));
}

AnsiString::AnsiString(char const* bytes, int count) : length_(0), buffer_(nullptr) {
  if (bytes == nullptr || count < 0) count = 0;
  Adopt(CopyBytes(bytes, count), count);
}

// The argument type decides the meaning: the unsigned char 65 gives "A", while the int 65 gives
// "65".
AnsiString::AnsiString(unsigned char byte) : length_(1), buffer_(AllocateBuffer(1)) {
  buffer_[0] = static_cast<char>(byte);
}

// The length byte is read at once, so pascal must not be null; being unsigned, it gives 0 to 255
// bytes.
AnsiString::AnsiString(unsigned char const* pascal)
    : length_(pascal[0]), buffer_(CopyBytes(pascal + 1, pascal[0])) {}

AnsiString::AnsiString(int value) : length_(0), buffer_(nullptr) {
  // The longest text, "-2147483648", takes 11 characters and a terminator, so it fits.
  char text[16];
  int count = std::snprintf(text, sizeof text, "%d", value);
  Adopt(CopyBytes(text, count), count);
}

AnsiString::~AnsiString() { delete[] buffer_; }

// Frees the old buffer, so nothing may be read from it afterwards. Callers build the new buffer
// first, which also leaves the string unchanged when that allocation throws.
void AnsiString::Adopt(char* buffer, int count) {
  delete[] buffer_;
  buffer_ = buffer;
  length_ = count;
}

AnsiString& AnsiString::operator=(AnsiString const& other) {
  // No two strings share a buffer, so equal pointers mean self-assignment.
  if (other.buffer_ != buffer_) Adopt(CopyBytes(other.buffer_, other.length_), other.length_);
  return *this;
}

AnsiString& AnsiString::operator=(unsigned char const* pascal) {
  if (reinterpret_cast<char const*>(pascal) != buffer_) Adopt(CopyBytes(pascal + 1, pascal[0]), pascal[0]);
  return *this;
}

void AnsiString::SetString(void const* bytes, int count) {
  if (bytes == buffer_) return;
  if (bytes == nullptr || count < 0) count = 0;
  Adopt(CopyBytes(bytes, count), count);
}

AnsiString& AnsiString::Append(void const* bytes, int count) {
  if (count <= 0 || bytes == nullptr) return *this;
  // The new buffer is filled before the old one goes, so bytes may point into it.
  char* buffer = AllocateBuffer(int64_t{length_} + count);
  // Appending "cde" to "ab" copies 2 bytes to offset 0 and 3 bytes to offset 2; AllocateBuffer has
  // already put the zero at offset 5.
  std::memcpy(buffer, buffer_, static_cast<size_t>(length_));
  std::memcpy(buffer + length_, bytes, static_cast<size_t>(count));
  Adopt(buffer, length_ + count);
  return *this;
}

AnsiString& AnsiString::Append(AnsiString const& other) { return Append(other.buffer_, other.length_); }

AnsiString& AnsiString::Append(char const* text) {
  if (text == nullptr) return *this;
  size_t count = std::strlen(text);
  if (count > static_cast<size_t>(INT32_MAX - 1)) LException::Throw(kNilPointerError);
  return Append(text, static_cast<int>(count));
}

AnsiString& AnsiString::Append(unsigned char const* pascal) {
  if (pascal == nullptr) return *this;
  return Append(pascal + 1, pascal[0]);
}

AnsiString& AnsiString::Append(unsigned char byte) { return Append(&byte, 1); }

AnsiString& AnsiString::Append(char byte) { return Append(&byte, 1); }

int AnsiString::AnsiCompare(AnsiString const& other) const { return std::strcmp(buffer_, other.buffer_); }

int AnsiString::AnsiCompareIC(AnsiString const& other) const {
  // std::tolower is defined only for unsigned char values and EOF, so bytes above 127 must not
  // reach it as negative chars.
  auto const* a = reinterpret_cast<unsigned char const*>(buffer_);
  auto const* b = reinterpret_cast<unsigned char const*>(other.buffer_);
  while (true) {
    int ca = std::tolower(*a);
    int cb = std::tolower(*b);
    // When just one string has ended the bytes differ, and when both have ended ca is 0, so
    // neither pointer passes its terminator. "abc" against "AB" gives 'c' - 0 = 99.
    if (ca != cb || ca == 0) return ca - cb;
    ++a;
    ++b;
  }
}

char& AnsiString::operator[](int index) {
  // The upper bound also keeps the terminating zero out of reach, so a caller cannot overwrite it.
  if (index < 1 || index > length_) throw -1;
  return buffer_[index - 1];
}

char AnsiString::operator[](int index) const {
  if (index < 1 || index > length_) throw -1;
  return buffer_[index - 1];
}

void AnsiString::Delete(int index, int count) {
  if (index < 1 || index > length_ || count <= 0) return;
  // Counts the bytes from index to the end. Delete(3, 10) on "hello" finds 3, cuts count to 3 and
  // leaves "he".
  int available = length_ - (index - 1);
  if (count > available) count = available;
  // The two ranges can overlap, hence memmove. The buffer is not reallocated, so it keeps its old
  // size until the contents are next replaced.
  std::memmove(buffer_ + index - 1, buffer_ + index - 1 + count,
               static_cast<size_t>(available - count));
  length_ -= count;
  buffer_[length_] = '\0';
}

int AnsiString::ToInt() const {
  int value;
  if (!ParseInt(buffer_, &value)) throw -1;
  return value;
}

int AnsiString::ToIntDef(int def) const {
  int value;
  // A number outside the 32-bit range is clamped, not malformed, so it does not give def.
  return ParseInt(buffer_, &value) ? value : def;
}

double AnsiString::ToDouble() const {
  std::size_t count = std::strlen(buffer_);  // up to the first zero byte
  // strtod would accept '.' as the point even when another separator is set. With ',' in force
  // "1.5" throws and "1,5" gives 1.5.
  if (DecimalSeparator != '.' && std::memchr(buffer_, '.', count) != nullptr) throw -1;
  // strtod reads '.' (the C locale is in force), so the separator is swapped for it in a copy.
  AnsiString text(buffer_, static_cast<int>(count));
  if (DecimalSeparator != '.' && DecimalSeparator != '\0') {
    // Only the first separator is swapped; a second one stops strtod and fails the check below, as
    // in "1,5,2" with ','.
    if (char* point = std::strchr(text.buffer_, DecimalSeparator)) *point = '.';
  }
  char const* start = SkipBlanks(text.buffer_);
  char* end = nullptr;
  double value = std::strtod(start, &end);
  // Without a number strtod leaves end at start, so blank text gives 0 and "abc" throws. A value
  // too large for a double comes back as infinity and is refused too.
  if (*SkipBlanks(end) != '\0' || std::isinf(value)) throw -1;
  return value;
}

bool operator==(AnsiString const& a, AnsiString const& b) {
  // Lengths are compared first, so memcmp stays inside both buffers, and zero bytes within the
  // strings count.
  return a.length_ == b.length_ && std::memcmp(a.buffer_, b.buffer_, static_cast<size_t>(a.length_)) == 0;
}

namespace {

// Appends to a copy, so the left operand stays as it was; null bytes or a count of 0 just give
// that copy.
AnsiString Concatenate(AnsiString const& a, void const* bytes, int count) {
  AnsiString result(a);
  result.Append(bytes, count);
  return result;
}

}  // namespace

AnsiString operator+(AnsiString const& a, AnsiString const& b) { return Concatenate(a, b.c_str(), b.Length()); }
AnsiString operator+(AnsiString const& a, char const* b) {
  // strlen must not see a null pointer; null counts as empty text.
  return Concatenate(a, b, b == nullptr ? 0 : static_cast<int>(std::strlen(b)));
}
AnsiString operator+(AnsiString const& a, unsigned char const* pascal) {
  return pascal == nullptr ? a : Concatenate(a, pascal + 1, pascal[0]);
}
AnsiString operator+(AnsiString const& a, unsigned char byte) { return Concatenate(a, &byte, 1); }
AnsiString operator+(char const* a, AnsiString const& b) { return Concatenate(AnsiString(a), b.c_str(), b.Length()); }
AnsiString operator+(unsigned char const* pascal, AnsiString const& b) {
  // Null is tested here because the length-prefixed constructor reads its argument at once.
  return Concatenate(pascal == nullptr ? AnsiString() : AnsiString(pascal), b.c_str(), b.Length());
}
AnsiString operator+(unsigned char byte, AnsiString const& b) { return Concatenate(AnsiString(byte), b.c_str(), b.Length()); }
