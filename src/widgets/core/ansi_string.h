// AnsiString: the widget framework's value string.
//
// Namespace convention: the widget framework's classes (AnsiString, TObject, TComponent,
// TStrings, TStringList, TList, the Property* classes ...) and its free functions and
// globals (FormatFloat, DecimalSeparator, ThousandsSeparator) are declared in the GLOBAL
// namespace, so that the code above the framework uses them unqualified.
//
// An AnsiString is a plain owning byte string: a length and a heap buffer of exactly
// length + 1 bytes whose last byte is zero. Every copy is deep (no sharing). The bytes may
// contain zero bytes: equality and the edit operations respect the length, while c_str(),
// AnsiCompare/AnsiCompareIC and the number conversions stop at the first zero byte.
//
// Failures: an allocation that gives nothing throws LException(kNilPointerError) ('nilP');
// a bad subscript and a malformed number throw an int with the value -1.
#pragma once

#include <cstdint>

#include "widgets/core/framework_exception.h"

// The decimal point and thousands separator used by AnsiString::ToDouble and FormatFloat.
// They start as '.' and ','; the application object sets them at start-up from the
// system's number format.
extern char DecimalSeparator;
extern char ThousandsSeparator;

class AnsiString {
 public:
  AnsiString();
  AnsiString(AnsiString const& other);
  AnsiString(char const* text);              // zero-terminated; null gives the empty string
  AnsiString(char const* bytes, int count);  // count bytes, zero bytes included; null gives ""
  AnsiString(unsigned char byte);            // a one-byte string
  AnsiString(unsigned char const* pascal);   // length-prefixed: a length byte, then the bytes
  AnsiString(int value);                     // decimal text of value ("%d")
  ~AnsiString();

  // Replacement. Assigning a string to itself changes nothing.
  AnsiString& operator=(AnsiString const& other);
  AnsiString& operator=(unsigned char const* pascal);  // length-prefixed string
  void SetString(void const* bytes, int count);

  // Appending; the bytes may lie inside this string itself. Each returns the string.
  AnsiString& Append(void const* bytes, int count);  // count <= 0 appends nothing
  AnsiString& Append(AnsiString const& other);
  AnsiString& Append(char const* text);              // null appends nothing
  AnsiString& Append(unsigned char const* pascal);   // length-prefixed; null appends nothing
  AnsiString& Append(unsigned char byte);
  AnsiString& Append(char byte);
  AnsiString& operator+=(AnsiString const& other) { return Append(other); }
  AnsiString& operator+=(char const* text) { return Append(text); }
  AnsiString& operator+=(unsigned char const* pascal) { return Append(pascal); }
  AnsiString& operator+=(unsigned char byte) { return Append(byte); }
  AnsiString& operator+=(char byte) { return Append(byte); }

  // Comparison of the zero-terminated contents: strcmp order over unsigned bytes, and the
  // same after tolower of both bytes (the difference of the lower-cased bytes where they
  // first differ, the end of a string counting as 0).
  int AnsiCompare(AnsiString const& other) const;
  int AnsiCompareIC(AnsiString const& other) const;

  // Access.
  char const* c_str() const { return buffer_; }
  int Length() const { return length_; }
  bool IsEmpty() const { return length_ == 0; }
  char& operator[](int index);        // 1-based; outside 1..Length() throws int -1
  char operator[](int index) const;   // the same

  // Removes count bytes from byte index (1-based), in place; out-of-range index or
  // count <= 0 does nothing; a count past the end is cut to the end.
  void Delete(int index, int count);

  // Number conversions: blanks and tabs may surround the number.
  int ToInt() const;             // throws int -1 on anything else; blank text gives 0
  int ToIntDef(int def) const;   // def where ToInt would throw
  double ToDouble() const;       // DecimalSeparator as the point; throws int -1 when malformed

  friend bool operator==(AnsiString const& a, AnsiString const& b);
  friend bool operator!=(AnsiString const& a, AnsiString const& b) { return !(a == b); }

 private:
  // Takes over a buffer of count + 1 bytes already terminated.
  void Adopt(char* buffer, int count);

  int32_t length_;
  char* buffer_;
};

// Declared here as well so that values that convert to AnsiString (property objects)
// compare without naming the class.
bool operator==(AnsiString const& a, AnsiString const& b);
bool operator!=(AnsiString const& a, AnsiString const& b);

AnsiString operator+(AnsiString const& a, AnsiString const& b);
AnsiString operator+(AnsiString const& a, char const* b);
AnsiString operator+(AnsiString const& a, unsigned char const* pascal);
AnsiString operator+(AnsiString const& a, unsigned char byte);
AnsiString operator+(char const* a, AnsiString const& b);
AnsiString operator+(unsigned char const* pascal, AnsiString const& b);
AnsiString operator+(unsigned char byte, AnsiString const& b);
