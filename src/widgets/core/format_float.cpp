// FormatFloat: number pictures (see format_float.h).
#include "widgets/core/format_float.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool IsQuote(char c) { return c == '"' || c == '\''; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The position after quoted text starting at `at` (a quote): past the closing quote, or
// the end of the text when the quote is not closed.
size_t SkipQuoted(std::string_view text, size_t at) {
  // The search starts past the opening quote and looks for the same character, so a quote of the
  // other kind inside is plain text.
  size_t close = text.find(text[at], at + 1);
  return close == std::string_view::npos ? text.size() : close + 1;
}

// The letter counts only with a sign right behind it, so the E of "0 EUR" is literal text.
bool IsExponentAt(std::string_view section, size_t at) {
  return (section[at] == 'E' || section[at] == 'e') && at + 1 < section.size() &&
         (section[at + 1] == '+' || section[at + 1] == '-');
}

// The section from `start` up to the next semicolon outside quotes (or the end).
std::string_view SectionAt(std::string_view format, size_t start) {
  size_t at = start;
  while (at < format.size() && format[at] != ';') {
    at = IsQuote(format[at]) ? SkipQuoted(format, at) : at + 1;
  }
  return format.substr(start, at - start);
}

// Where each section starts; sections after the first skip the blanks and tabs that
// follow their semicolon.
std::vector<size_t> SectionStarts(std::string_view format) {
  // The first section starts at 0 even in an empty format, so starts[0] exists. "0.0; (0.0);z"
  // gives 0, 5 and 11.
  std::vector<size_t> starts{0};
  size_t at = 0;
  while (at < format.size()) {
    if (IsQuote(format[at])) {
      at = SkipQuoted(format, at);
    } else if (format[at] == ';') {
      ++at;
      while (at < format.size() && IsBlank(format[at])) ++at;
      starts.push_back(at);
    } else {
      ++at;
    }
  }
  return starts;
}

bool SectionIsEmpty(std::string_view format, size_t start) {
  return start >= format.size() || format[start] == ';';
}

enum class Part { kInteger, kFraction, kExponent };

// What the first scan of a section counts.
struct Picture {
  int integer_positions = 0;
  int integer_zeros = 0;
  int fraction_positions = 0;
  int fraction_zeros = 0;
  int exponent_positions = 0;
  bool grouping = false;
  bool exponent = false;
};

// Layout walks the section by the same rules and counts the position totals down, so a change to
// how a character is classed here has to be made there too.
Picture ScanPicture(std::string_view section) {
  Picture picture;
  Part part = Part::kInteger;
  size_t at = 0;
  while (at < section.size()) {
    char c = section[at];
    if (IsQuote(c)) {
      at = SkipQuoted(section, at);
      continue;
    }
    if (c == '0' || c == '#') {
      bool zero = c == '0';
      switch (part) {
        case Part::kInteger:
          ++picture.integer_positions;
          picture.integer_zeros += zero;
          break;
        case Part::kFraction:
          ++picture.fraction_positions;
          picture.fraction_zeros += zero;
          break;
        case Part::kExponent:
          ++picture.exponent_positions;
          break;
      }
    } else if (c == '.' && part == Part::kInteger) {
      part = Part::kFraction;
    } else if (c == ',') {
      picture.grouping = true;
    } else if (part != Part::kExponent && IsExponentAt(section, at)) {
      picture.exponent = true;
      part = Part::kExponent;
      ++at;
    }
    ++at;
  }
  return picture;
}

std::string Printf(char const* conversion, double value) {
  // A call with no buffer returns the length needed, so a large value in fixed-point form, which
  // can have over 300 digits, still fits. A negative result means failure and leaves the text
  // empty.
  int size = std::snprintf(nullptr, 0, conversion, value);
  std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
  std::snprintf(text.data(), text.size() + 1, conversion, value);
  return text;
}

bool IsDigitChar(char c) { return c != '-' && c != '+' && c != ','; }

// The converted number, split into the pieces that the picture places.
class Number {
 public:
  Number(Picture const& picture, double value) {
    // One digit is asked for per fraction position, so the conversion does the rounding: "0.00"
    // gives "%.2f" and "0.0E+00" gives "%.1e".
    std::string conversion = "%." + std::to_string(picture.fraction_positions) + (picture.exponent ? "e" : "f");
    std::string text = Printf(conversion.c_str(), value);
    size_t exponent_at = text.find_first_of("eE");
    std::string mantissa = text.substr(0, exponent_at);
    if (exponent_at != std::string::npos) {
      has_exponent_ = true;
      std::string exponent = text.substr(exponent_at + 1);
      // Index of the first digit to keep. With "+05" the sign is stored, the zero skipped and "5"
      // kept; "+00" keeps its last zero.
      size_t digits = 0;
      if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
        exponent_sign_ = exponent[0];
        digits = 1;
      }
      while (digits + 1 < exponent.size() && exponent[digits] == '0') ++digits;
      exponent_digits_ = exponent.substr(digits);
    }
    size_t point = mantissa.find('.');
    integer_ = mantissa.substr(0, point);
    if (point != std::string::npos) {
      has_point_ = true;
      fraction_ = mantissa.substr(point + 1);
    }
    PadAndGroup(picture);
  }

  // Integer characters (digits and sign, not commas) still to place.
  int IntegerLeft() const {
    // The sign counts too, so it takes up a digit position: "-42" has three characters to place.
    int count = 0;
    for (size_t i = integer_at_; i < integer_.size(); ++i) count += integer_[i] != ',';
    return count;
  }
  // The next integer character, with the comma that follows it.
  void PutNextInteger(std::string& out) {
    if (integer_at_ < integer_.size()) out += integer_[integer_at_++];
    if (integer_at_ < integer_.size() && integer_[integer_at_] == ',') out += integer_[integer_at_++];
  }
  void PutRestOfInteger(std::string& out) {
    out.append(integer_, integer_at_);
    integer_at_ = integer_.size();
  }

  bool HasPoint() const { return has_point_; }
  void TrimFraction(int fraction_zeros) {
    // Stops at the number of '0' marks, wherever they stand. For 1.5, "0.0#" turns "50" into "5";
    // for 1, "0.#0" leaves one zero and Layout adds the second.
    while (static_cast<int>(fraction_.size()) > fraction_zeros && !fraction_.empty() && fraction_.back() == '0') {
      fraction_.pop_back();
    }
  }
  bool PutNextFraction(std::string& out) {
    if (fraction_at_ >= fraction_.size()) return false;
    out += fraction_[fraction_at_++];
    return true;
  }
  void PutRestOfFraction(std::string& out) {
    out.append(fraction_, fraction_at_);
    fraction_at_ = fraction_.size();
  }

  char ExponentSign() const { return exponent_sign_; }
  int ExponentLeft() const { return static_cast<int>(exponent_digits_.size() - exponent_at_); }
  void PutNextExponent(std::string& out) {
    if (exponent_at_ < exponent_digits_.size()) out += exponent_digits_[exponent_at_++];
  }
  void PutRestOfExponent(std::string& out) {
    out.append(exponent_digits_, exponent_at_);
    exponent_at_ = exponent_digits_.size();
  }

 private:
  // Zeros go in after the sign and before grouping, so they are grouped as well: with "000,000",
  // -1234 becomes "-001234" and then "-001,234".
  void PadAndGroup(Picture const& picture) {
    size_t sign = integer_.empty() || IsDigitChar(integer_[0]) ? 0 : 1;
    int digits = static_cast<int>(integer_.size() - sign);
    if (digits < picture.integer_zeros) {
      integer_.insert(sign, static_cast<size_t>(picture.integer_zeros - digits), '0');
      digits = picture.integer_zeros;
    }
    if (picture.grouping && digits > 3) {
      std::string grouped = integer_.substr(0, sign);
      for (int i = 0; i < digits; ++i) {
        if (i > 0 && (digits - i) % 3 == 0) grouped += ',';
        grouped += integer_[sign + static_cast<size_t>(i)];
      }
      integer_ = grouped;
    }
  }

  std::string integer_;  // sign, digits and grouping commas
  // The positions only move forward, so a Number can be laid out once.
  size_t integer_at_ = 0;
  bool has_point_ = false;
  std::string fraction_;
  size_t fraction_at_ = 0;
  bool has_exponent_ = false;
  char exponent_sign_ = '\0';
  std::string exponent_digits_;  // without leading zeros, at least one digit
  size_t exponent_at_ = 0;
};

// The second scan: the section with the number's characters in place of its positions.
std::string Layout(std::string_view section, Picture const& picture, Number& number) {
  std::string out;
  Part part = Part::kInteger;
  int integer_to_come = picture.integer_positions;
  int exponent_to_come = picture.exponent_positions;
  size_t at = 0;
  while (at < section.size()) {
    char c = section[at];
    if (IsQuote(c)) {
      size_t end = SkipQuoted(section, at);
      // The quotes stay for now: they tell Localise to leave points and commas inside them alone.
      out.append(section.substr(at, end - at));
      at = end;
      continue;
    }
    if (c == '0' || c == '#') {
      switch (part) {
        case Part::kInteger:
          // Digits fill the positions from the right. For "##0" and 42 the first position is
          // skipped, as 3 is more than the 2 characters left; for "0-0" and 123 the digits 1 and 2
          // go out around the dash.
          if (integer_to_come <= number.IntegerLeft()) number.PutNextInteger(out);
          // The last position takes all that is left, so no digit is lost when the number is wider
          // than the picture: "0-0" and 123 end as "1-23".
          if (--integer_to_come == 0) number.PutRestOfInteger(out);
          break;
        case Part::kFraction:
          if (!number.PutNextFraction(out) && c == '0') out += '0';
          break;
        case Part::kExponent:
          // The exponent aligns right in the same way: 5 in "E+00" gives "E+05", and 123 in "E+0"
          // gives "E+123".
          if (number.ExponentLeft() < exponent_to_come) {
            if (c == '0') out += '0';
          } else {
            number.PutNextExponent(out);
          }
          if (--exponent_to_come == 0) number.PutRestOfExponent(out);
          break;
      }
    } else if (c == '.' && part == Part::kInteger) {
      // Needed when no position came before the point: ".00" and 12.5 give "12.50".
      number.PutRestOfInteger(out);
      if (number.HasPoint()) {
        out += '.';
        number.TrimFraction(picture.fraction_zeros);
      }
      part = Part::kFraction;
    } else if (c == ',') {
      // grouping was settled by the first scan
    } else if (part != Part::kExponent && IsExponentAt(section, at)) {
      // The mantissa has to be out before the marker: "E+0" and 5000 give "5E+3".
      number.PutRestOfInteger(out);
      number.PutRestOfFraction(out);
      out += c;
      char sign = number.ExponentSign();
      if (section[at + 1] == '+') {
        out += sign == '\0' ? '+' : sign;
      } else if (sign == '-') {
        out += '-';
      }
      // With no positions behind the marker, no later step would place the digits: "0E+" and 5000
      // give "5E+3".
      if (picture.exponent_positions == 0) number.PutRestOfExponent(out);
      part = Part::kExponent;
      ++at;
    } else {
      out += c;
    }
    ++at;
  }
  return out;
}

// The final pass: quotes go, points and commas become the separators.
AnsiString Localise(std::string_view text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    char c = text[at];
    if (IsQuote(c)) {
      size_t close = text.find(c, at + 1);
      if (close == std::string_view::npos) close = text.size();
      out.append(text.substr(at + 1, close - at - 1));
      at = close + 1;
      continue;
    }
    if (c == '.') {
      // A separator of '\0' drops the character. Unquoted points in literal text are replaced as
      // well.
      if (DecimalSeparator != '\0') out += DecimalSeparator;
    } else if (c == ',') {
      if (ThousandsSeparator != '\0') out += ThousandsSeparator;
    } else {
      out += c;
    }
    ++at;
  }
  return AnsiString(out.data(), static_cast<int>(out.size()));
}

}  // namespace

AnsiString FormatFloat(AnsiString format, double value) {
  std::string_view text(format.c_str(), static_cast<size_t>(format.Length()));
  size_t start = 0;
  bool drop_sign = false;
  // Positive values use the first section. NaN enters here too but passes neither test, so it uses
  // the first section as well.
  if (!(value > 0)) {
    std::vector<size_t> starts = SectionStarts(text);
    if (value < 0 && starts.size() > 1) {
      // An empty negative section falls back to the first, still without the sign: "0;;z" shows -5
      // as "5".
      if (!SectionIsEmpty(text, starts[1])) start = starts[1];
      drop_sign = true;
    } else if (value == 0 && starts.size() > 2 && !SectionIsEmpty(text, starts[2])) {
      start = starts[2];
    }
  }
  // With no picture to follow, the value is printed with up to 15 significant digits. This comes
  // before the sign is dropped, so a negative value keeps its minus here.
  if (SectionIsEmpty(text, start)) {
    std::string plain = Printf("%.15g", value);
    return AnsiString(plain.c_str(), static_cast<int>(plain.size()));
  }
  // The negative section supplies its own sign or brackets: "0.0;(0.0)" shows -1.5 as "(1.5)".
  if (drop_sign) value = -value;
  std::string_view section = SectionAt(text, start);
  Picture picture = ScanPicture(section);
  Number number(picture, value);
  return Localise(Layout(section, picture, number));
}
