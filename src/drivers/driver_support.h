// What the two database drivers share: the values they answer, built as
// array objects in the interpreter's buffer; the request's argument items;
// texts between the interpreter (font encoding and internal set) and UTF-8;
// the status and message of a failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kova_sql.h"

namespace kova::sqldrv {

// Codes of the drivers' own failures (status element 2); a database's own
// failures carry its code.
namespace fail {
constexpr int32_t request = 2001;    // a keyword the driver does not know
constexpr int32_t argument = 2002;   // a parameter value of no bindable kind, or the wrong count
constexpr int32_t state = 2003;      // fetch or describe before the statement ran, and the like
constexpr int32_t unsupported = 2004;
constexpr int32_t memory = 2005;
}  // namespace fail

// One value of an answer.
struct value {
  enum class kind : uint8_t { integer, real, text, null, nested, bytes };
  kind k = kind::null;
  int32_t i = 0;
  double d = 0;
  std::string chars;              // text: internal codes; bytes: the bytes as they are
  std::vector<uint32_t> shape;    // nested: its shape (a vector or a matrix)
  std::vector<value> items;       // nested: its items, row-major

  static value integer(int32_t v);
  static value real(double v);
  // A 64-bit integer: an integer while it fits 32 bits, else a real.
  static value whole(int64_t v);
  static value text(std::string internal);
  // A blob: an integer vector of the byte values 0 to 255.
  static value bytes(std::string raw);
  static value null() { return value{}; }
  static value vector(std::vector<value> items);
  static value matrix(uint32_t rows, uint32_t columns, std::vector<value> items);
};

// Writes `v` as one array object at `data`: 0, or 4 when it needs more than
// `capacity` bytes. An empty vector or matrix is a character one (an empty
// nested array would need a prototype).
int build(const value& v, uint8_t* data, uint32_t capacity);
uint32_t built_length(const value& v);

// Texts. `font` is a NUL-ended text in the font encoding.
std::string font_to_utf8(const kova_exports* x, const char* font);
std::string internal_to_utf8(const kova_exports* x, std::string_view internal);
std::string utf8_to_internal(const kova_exports* x, std::string_view utf8);

// A failure: status 1 and the code, the message (UTF-8) into the message
// buffer in the font encoding, cut to fit.
void failed(const kova_exports* x, char* message, int32_t* status, int32_t code, std::string_view utf8);

// The items of a request's argument array (a nested vector, item 0 the
// keyword); a null or simple array has none.
struct arguments {
  explicit arguments(const uint8_t* block);
  size_t count() const { return items_.size(); }
  const uint8_t* item(size_t i) const { return items_[i]; }
 private:
  std::vector<const uint8_t*> items_;
};

// An argument item as a parameter value: a number (a numeric scalar, or a
// one-element numeric array of rank 0 or 2 and up), a text (characters of
// rank at most 1, or a one-row matrix), a blob (an integer vector of byte
// values 0 to 255), or NULL (an empty array that is not of characters).
struct parameter {
  enum class kind : uint8_t { integer, real, text, null, bytes, bad };
  kind k = kind::bad;
  int64_t i = 0;
  double d = 0;
  std::string utf8;   // text: UTF-8; bytes: the blob's bytes
};
parameter read_parameter(const kova_exports* x, const uint8_t* item);
// The message for parameter k (from 0) of no bindable kind.
std::string bad_value(int k);
// An item as a text (UTF-8), or false when it is not a character array of
// rank at most 1.
bool read_text(const kova_exports* x, const uint8_t* item, std::string& utf8);

// The transaction keywords over a database's two operations: whether a
// transaction is open, and running a command (false with the failure set).
// With autocommit off the driver keeps a transaction open: a commit or a
// rollback begins the next one.
struct transactions {
  const kova_exports* x;
  char* message;
  int32_t* status;
  transactions(const kova_exports* e, char* m, int32_t* s) : x(e), message(m), status(s) {}
  virtual ~transactions() = default;
  virtual bool open() = 0;
  virtual bool run(const char* sql) = 0;
  // "COMMIT" or "ROLLBACK" (nothing when no transaction is open).
  void finish(const char* sql, bool manual);
  // 0 or 1 sets autocommit; -1 answers it.
  int autocommit(bool& manual, int32_t flag, uint8_t* data, uint32_t capacity);
};

// A driver's state lives in the heap; its area holds the pointer.
template <typename T>
T*& area_pointer(void* area) {
  static_assert(sizeof(T*) <= KOVA_SQL_AREA_SIZE);
  return *static_cast<T**>(area);
}

// A small number that names a connection or statement to APL.
int32_t next_handle();

// Wipes a text's bytes (a password) before it is freed.
void wipe(std::string& s);

}  // namespace kova::sqldrv
