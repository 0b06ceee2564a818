// The PostgreSQL driver `kova_pg`, over libpq: connect takes a connection
// text (conninfo), then optionally a user and a password. Parameters are
// $1, $2 … (or ?, numbered in order outside quotes and comments) and go to
// the server apart from the SQL text. Statements are named by the driver
// (kova_1 …), never by the APL program.
#include <libpq-fe.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "drivers/driver_support.h"
#include "kova_sql.h"

using namespace kova::sqldrv;

namespace {

// Serves the SQL requests as exported functions that turn libpq results into answer arrays in the
// caller's buffer. Connect puts a heap conn into the connection area; Prepare puts a stmt into the
// statement area, Execute stores its result there, and Fetch hands out slices of that result by
// next_row. Requests on an open connection get it from open_connection, and database failures pass
// through result_failure into the status and message while the function itself returns 0. A
// nonzero return means that memory ran out or the answer did not fit. Close and Disconnect free
// what the areas hold and null them.
struct conn {
  PGconn* pg = nullptr;
  int32_t id = 0;
  bool manual = false;  // autocommit is off: a transaction is kept open
  // Only grows, also when a prepare fails, so a statement name is not used twice on one
  // connection.
  uint32_t named = 0;   // statements named so far
};

// Owns both results, which Close clears. A PGresult does not depend on its PGconn, so they can
// still be freed after the connection is gone.
struct stmt {
  std::string name;       // the server's name of it
  int32_t id = 0;
  int parameters = 0;
  PGresult* shape = nullptr;   // its description (columns before it runs)
  PGresult* result = nullptr;  // the rows of its last execute
  // Index in result of the first row not yet delivered. Execute sets it to 0, and Fetch advances
  // it only after an answer was built.
  int next_row = 0;
};

const char* const not_connected = "Not connected";

// A SQLSTATE's five characters as one number, six bits each, first
// character lowest (the server's own packing).
int32_t state_code(const char* state) {
  // Failures raised in the client, such as a lost connection, carry no SQLSTATE and get code 1.
  if (state == nullptr || std::strlen(state) != 5) return 1;
  int32_t code = 0;
  // For "42P01" the five values are 4, 2, 32, 0 and 1, giving 4 + 2*64 + 32*4096 + 1*16777216 =
  // 16908420.
  for (int k = 0; k < 5; ++k) code |= ((state[k] - '0') & 0x3F) << (6 * k);
  return code;
}

// A failed result: status, code, message; the result is cleared.
int result_failure(const kova_exports* x, char* message, int32_t* status, PGconn* pg, PGresult* r) {
  // The text may point into r, so r is cleared only after failed() has used it. Without a result,
  // or with an empty message in it, the connection's own last message is taken. The 0 returned
  // lets a caller end with this call, as the failure travels in status.
  const char* text = r ? PQresultErrorMessage(r) : nullptr;
  if (text == nullptr || *text == 0) text = PQerrorMessage(pg);
  failed(x, message, status, state_code(r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr), text);
  PQclear(r);
  return 0;
}

// An empty query string counts as success. Statuses outside these three, COPY included, are
// failures, and so is a null result.
bool succeeded(PGresult* r) {
  const ExecStatusType s = PQresultStatus(r);
  return r && (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_EMPTY_QUERY);
}

// A command without rows; false with the failure set.
bool command(const kova_exports* x, PGconn* pg, const char* sql, char* message, int32_t* status) {
  PGresult* r = PQexec(pg, sql);
  if (!succeeded(r)) {
    result_failure(x, message, status, pg, r);
    return false;
  }
  PQclear(r);
  return true;
}

// Whatever is not idle counts as open. That includes a transaction that an error has aborted,
// which still needs its ROLLBACK before the server takes new work.
bool in_transaction(PGconn* pg) { return PQtransactionStatus(pg) != PQTRANS_IDLE; }

// Binds the shared commit, rollback and autocommit logic to one PGconn, which it does not own. The
// functions below build it as a temporary for a single request.
struct pg_transactions final : transactions {
  PGconn* pg;
  pg_transactions(PGconn* p, const kova_exports* x, char* message, int32_t* status)
      : transactions(x, message, status), pg(p) {}
  bool open() override { return in_transaction(pg); }
  bool run(const char* sql) override { return command(x, pg, sql, message, status); }
};

// Returns null with the failure already set, so a caller only has to return 0. The area is read as
// a pointer and must hold null or the conn that Connect stored.
conn* open_connection(void* area, const kova_exports* x, char* message, int32_t* status) {
  conn* c = area_pointer<conn>(area);
  if (c == nullptr || c->pg == nullptr) failed(x, message, status, fail::state, not_connected);
  return c && c->pg ? c : nullptr;
}

// Types whose text the driver turns into numbers.
constexpr Oid bool_oid = 16, bytea_oid = 17, int8_oid = 20, int2_oid = 21, int4_oid = 23, oid_oid = 26, float4_oid = 700,
              float8_oid = 701, numeric_oid = 1700;

// Reads the text form of a field, so the result must have been requested in text format, as the
// queries here do. The column's type OID, not the look of the text, decides the kind of the
// answer.
value field_value(const kova_exports* x, const PGresult* r, int row, int column) {
  // Must come first: for a NULL field PQgetvalue gives an empty string, which could not be told
  // from a real empty text.
  if (PQgetisnull(r, row, column)) return value::null();
  const char* t = PQgetvalue(r, row, column);
  switch (PQftype(r, column)) {
    case bool_oid: return value::integer(t[0] == 't' ? 1 : 0);
    case int2_oid: case int4_oid: case int8_oid: case oid_oid: {
      // strtoll sets errno on overflow but does not reset it on success, so an older error would
      // otherwise look like one of this conversion.
      errno = 0;
      char* end = nullptr;
      const long long v = std::strtoll(t, &end, 10);
      // 42 stays an integer, while an int8 of 3000000000 exceeds 32 bits and whole() makes it a
      // real.
      if (errno == 0 && end && *end == 0) return value::whole(v);
      return value::real(std::strtod(t, nullptr));
    }
    case float4_oid: case float8_oid: case numeric_oid: return value::real(std::strtod(t, nullptr));
    case bytea_oid: {
      size_t n = 0;
      // Decodes the text form of bytea into memory that libpq allocates. The bytes are copied with
      // their length n, since they may contain zeros, and the buffer goes back through PQfreemem.
      unsigned char* b = PQunescapeBytea(reinterpret_cast<const unsigned char*>(t), &n);
      if (b == nullptr) return value::null();
      value v = value::bytes(std::string(reinterpret_cast<const char*>(b), n));
      PQfreemem(b);
      return v;
    }
    // Types without a case of their own, such as dates, are answered as the server's text for
    // them.
    default: return value::text(utf8_to_internal(x, std::string_view(t, PQgetlength(r, row, column))));
  }
}

// Rows from..to of a result as a matrix.
value rows_of(const kova_exports* x, const PGresult* r, int from, int to) {
  // The range is half open and must lie within the result's rows. With from equal to to, the
  // answer is a matrix of no rows that keeps its column count.
  const int columns = PQnfields(r);
  std::vector<value> items;
  items.reserve(static_cast<size_t>(to - from) * columns);
  for (int row = from; row < to; ++row)
    for (int c = 0; c < columns; ++c) items.push_back(field_value(x, r, row, c));
  return value::matrix(static_cast<uint32_t>(to - from), static_cast<uint32_t>(columns), std::move(items));
}

// The SQL text with each ? outside quotes, quoted names, dollar quotes and
// comments written as $n. A text that holds $n itself is left as it is, so
// that the server's own ? operators can be used beside $n parameters.
std::string numbered_parameters(const std::string& sql) {
  std::string out;
  out.reserve(sql.size() + 8);
  int n = 0;
  bool numbered = false;
  for (size_t i = 0; i < sql.size();) {
    const char ch = sql[i];
    auto copy_until = [&](const std::string& end, size_t from) {
      const size_t e = sql.find(end, from);
      const size_t stop = e == std::string::npos ? sql.size() : e + end.size();
      out.append(sql, i, stop - i);
      i = stop;
    };
    if (ch == '\'' || ch == '"') {
      // A doubled quote inside is two quoted runs in a row: the same result.
      const bool escapes = ch == '\'' && i > 0 && (sql[i - 1] == 'E' || sql[i - 1] == 'e');
      // In an E'...' text a backslash is stepped over together with the character after it, so the
      // quote in E'it\'s ?' does not end the run and its ? is not numbered.
      size_t j = i + 1;
      while (j < sql.size() && sql[j] != ch) j += escapes && sql[j] == '\\' ? 2 : 1;
      // j can stand one past the end when the text stops after a backslash, so the stop is held to
      // the text's size.
      const size_t stop = j < sql.size() ? j + 1 : sql.size();
      out.append(sql, i, stop - i);
      i = stop;
    } else if (ch == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      copy_until("\n", i + 2);
    } else if (ch == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      copy_until("*/", i + 2);
    } else if (ch == '$') {
      size_t j = i + 1;
      while (j < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_')) ++j;
      // A tag may be empty but cannot begin with a digit, which keeps $1 from opening a quote. For
      // "$fn$ ? $fn$" at i = 0, j stops at 3, the delimiter is "$fn$", and the search for its twin
      // starts at 4.
      if (j < sql.size() && sql[j] == '$' && !(j > i + 1 && std::isdigit(static_cast<unsigned char>(sql[i + 1])))) {
        copy_until(sql.substr(i, j - i + 1), j + 1);  // a dollar-quoted text
      } else {
        // $ followed by a digit is a parameter. A $ with no name after it is copied alone; j is at
        // least i + 1, so the loop moves on in either case.
        numbered = numbered || (j > i + 1 && std::isdigit(static_cast<unsigned char>(sql[i + 1])));
        out.append(sql, i, j - i);
        i = j;
      }
    } else if (ch == '?') {
      // "a = ? AND b = ?" becomes "a = $1 AND b = $2".
      out += '$' + std::to_string(++n);
      ++i;
    } else {
      out += ch;
      ++i;
    }
  }
  // The decision waits for the end because a $n may follow a ? already rewritten in out. "data ?
  // 'k' AND id = $1" therefore comes back unchanged.
  return numbered ? sql : out;
}

// Changes A to Z only, without regard to the locale; Isolation uses it to compare level names.
std::string lower(std::string s) {
  for (char& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return s;
}

// A query of at most one text parameter: its result, or null with the
// failure set.
PGresult* query(const kova_exports* x, PGconn* pg, const char* sql, const std::string* parameter, char* message,
                int32_t* status) {
  // With no parameter the count passed is 0 and this null entry is not read. The caller owns a
  // returned result and must PQclear it.
  const char* values[1] = {parameter ? parameter->c_str() : nullptr};
  PGresult* r = PQexecParams(pg, sql, parameter ? 1 : 0, nullptr, values, nullptr, nullptr, 0);
  if (PQresultStatus(r) != PGRES_TUPLES_OK) {
    result_failure(x, message, status, pg, r);
    return nullptr;
  }
  return r;
}

}  // namespace

extern "C" {

// Stores a conn in the area only once the server has accepted the connection. A refusal is
// reported through status with return 0; a failed allocation returns 68.
__attribute__((visibility("default"))) int KOVA_SQLConnect(KOVA_SQL_COMMON, const char* t1, const char* t2,
                                                           const char* t3) {
  (void)data; (void)capacity;
  std::string info = font_to_utf8(exports, t1 ? t1 : "");
  std::string user = t2 ? font_to_utf8(exports, t2) : std::string();
  std::string password = t3 ? font_to_utf8(exports, t3) : std::string();
  // At most four settings plus the null pair that ends the list. The values point into info, user
  // and password, so those strings must stay unchanged until the connect call returns.
  const char* keys[5];
  const char* values[5];
  int n = 0;
  // The last argument of PQconnectdbParams, 1, lets libpq expand a whole connection text given as
  // dbname. Keywords after it override the ones in that text, so a separate user or password wins.
  keys[n] = "dbname", values[n++] = info.c_str();
  if (t2 && !user.empty()) keys[n] = "user", values[n++] = user.c_str();
  if (t3) keys[n] = "password", values[n++] = password.c_str();
  // Placed last so that the connection text cannot select another encoding; the conversions of
  // answers and messages rely on UTF-8.
  keys[n] = "client_encoding", values[n++] = "UTF8";
  keys[n] = nullptr, values[n] = nullptr;
  PGconn* pg = PQconnectdbParams(keys, values, 1);
  // Must follow the connect call, which reads the bytes, and precede the returns below, so that it
  // happens on the failure paths too.
  wipe(password);
  if (pg == nullptr) return 68;
  if (PQstatus(pg) != CONNECTION_OK) {
    // A failed connect yields no PGresult to take a SQLSTATE from, so 08001 is given, packed as
    // 8*64 + 1*16777216 = 16777728. The message belongs to pg and must be read before PQfinish.
    failed(exports, message, status, state_code("08001"), PQerrorMessage(pg));
    PQfinish(pg);
    return 0;
  }
  auto* c = new (std::nothrow) conn;
  if (c == nullptr) {
    PQfinish(pg);
    return 68;
  }
  c->pg = pg;
  c->id = next_handle();
  area_pointer<conn>(connection) = c;
  return 0;
}

// Closing the session makes the server roll back an open transaction and drop its prepared
// statements. The stmt objects stay allocated until Close. A second call finds null and does
// nothing.
__attribute__((visibility("default"))) int KOVA_SQLDisconnect(KOVA_SQL_COMMON) {
  (void)exports; (void)data; (void)capacity; (void)message; (void)status;
  conn*& c = area_pointer<conn>(connection);
  if (c) {
    PQfinish(c->pg);
    delete c;
    c = nullptr;
  }
  return 0;
}

__attribute__((visibility("default"))) int KOVA_SQLCommit(KOVA_SQL_COMMON) {
  (void)data; (void)capacity;
  conn* c = open_connection(connection, exports, message, status);
  if (c == nullptr) return 0;
  // c->manual tells finish whether to begin a new transaction afterwards. Its failure shows only
  // in status.
  pg_transactions(c->pg, exports, message, status).finish("COMMIT", c->manual);
  return 0;
}

__attribute__((visibility("default"))) int KOVA_SQLRollback(KOVA_SQL_COMMON) {
  (void)data; (void)capacity;
  conn* c = open_connection(connection, exports, message, status);
  if (c == nullptr) return 0;
  pg_transactions(c->pg, exports, message, status).finish("ROLLBACK", c->manual);
  return 0;
}

__attribute__((visibility("default"))) int KOVA_SQLHandle(KOVA_SQL_COMMON, void* statement) {
  conn* c = open_connection(connection, exports, message, status);
  if (c == nullptr) return 0;
  // Without a statement pointer, or with an area that holds no statement yet, the answer is the
  // connection's number.
  const stmt* s = statement ? area_pointer<stmt>(statement) : nullptr;
  return build(value::integer(s ? s->id : c->id), data, capacity);
}

__attribute__((visibility("default"))) int KOVA_SQLDo(KOVA_SQL_COMMON, const char* sql) {
  conn* c = open_connection(connection, exports, message, status);
  if (c == nullptr) return 0;
  const std::string text = font_to_utf8(exports, sql);
  // The text is sent without rewriting ?, since this request binds no values. PQexec accepts
  // several commands in one text and returns the result of the last one.
  PGresult* r = PQexec(c->pg, text.c_str());
  if (!succeeded(r)) return result_failure(exports, message, status, c->pg, r);
  // A query changes no rows (PQcmdTuples would count the rows it gave).
  const long long changed = PQresultStatus(r) == PGRES_TUPLES_OK ? 0 : std::atoll(PQcmdTuples(r));
  PQclear(r);
  return build(value::whole(changed), data, capacity);
}

__attribute__((visibility("default"))) int KOVA_SQLPrepare(KOVA_SQL_COMMON, void* statement, const char* sql) {
  (void)data; (void)capacity;
  conn* c = open_connection(connection, exports, message, status);
  if (c == nullptr) return 0;
  const std::string text = numbered_parameters(font_to_utf8(exports, sql));
  const std::string name = "kova_" + std::to_string(++c->named);
  // No parameter types are given, so the server infers each from its place in the statement.
  PGresult* r = PQprepare(c->pg, name.c_str(), text.c_str(), 0, nullptr);
  if (PQresultStatus(r) != PGRES_COMMAND_OK) return result_failure(exports, message, status, c->pg, r);
  PQclear(r);
  // Gives the parameter count that Execute checks and the columns that Describe can answer before
  // the first run, without running the statement.
  PGresult* shape = PQdescribePrepared(c->pg, name.c_str());
  if (PQresultStatus(shape) != PGRES_COMMAND_OK) {
    result_failure(exports, message, status, c->pg, shape);
    // The server already holds the prepared statement, so it is dropped here. The outcome of
    // DEALLOCATE is ignored, which leaves the describe failure in status.
    PQclear(PQexec(c->pg, ("DEALLOCATE " + name).c_str()));
    return 0;
  }
  auto* s = new (std::nothrow) stmt;
  if (s == nullptr) {
    PQclear(shape);
    PQclear(PQexec(c->pg, ("DEALLOCATE " + name).c_str()));
    return 68;
  }
  s->name = name;
  s->id = next_handle();
  s->parameters = PQnparams(shape);
  s->shape = shape;
  area_pointer<stmt>(statement) = s;
  return 0;
}

__attribute__((visibility("default"))) int KOVA_SQLExecute(KOVA_SQL_COMMON, void* statement,
                                                           const uint8_t* argument_array) {
  conn* c = open_connection(connection, exports, message, status);
  stmt* s = area_pointer<stmt>(statement);
  if (c == nullptr || s == nullptr) return 0;
  const arguments args(argument_array);
  // The values start at item 2, so five items mean three values.
  const int given = args.count() >= 2 ? static_cast<int>(args.count() - 2) : 0;
  if (given != s->parameters) {
    failed(exports, message, status, fail::argument,
           "The statement takes " + std::to_string(s->parameters) + " values, " + std::to_string(given) + " given");
    return 0;
  }
  // Sized once and not resized afterwards: values holds c_str() pointers into these strings, and
  // moving a string would leave its pointer dangling.
  std::vector<std::string> texts(given);
  std::vector<const char*> values(given);
  std::vector<int> lengths(given, 0), formats(given, 0);  // a blob goes in binary form
  for (int k = 0; k < given; ++k) {
    const parameter p = read_parameter(exports, args.item(2 + k));
    switch (p.k) {
      case parameter::kind::integer: texts[k] = std::to_string(p.i); break;
      case parameter::kind::real: {
        char b[40];
        // 17 significant digits bring back the same double at the server; 0.1 is sent as
        // 0.10000000000000001. The longest finite form has 24 characters, so the buffer suffices.
        std::snprintf(b, sizeof b, "%.17g", p.d);
        texts[k] = b;
        break;
      }
      case parameter::kind::text: texts[k] = p.utf8; break;
      case parameter::kind::bytes:
        texts[k] = p.utf8;
        // libpq reads the length only for binary parameters, where a zero byte does not end the
        // value.
        lengths[k] = static_cast<int>(p.utf8.size());
        formats[k] = 1;
        break;
      case parameter::kind::null: break;
      case parameter::kind::bad:
        // Returns before the old result is cleared, so a bad value leaves the rows of the previous
        // execute available to Fetch.
        failed(exports, message, status, fail::argument, bad_value(k));
        return 0;
    }
    // A null pointer is how libpq sends SQL NULL; an empty string would be a value.
    values[k] = p.k == parameter::kind::null ? nullptr : texts[k].c_str();
  }
  // Dropped before the new run, so after a failed execute Fetch finds no result instead of serving
  // old rows. PQclear accepts null on the first run.
  PQclear(s->result);
  s->result = nullptr;
  s->next_row = 0;
  PGresult* r = PQexecPrepared(c->pg, s->name.c_str(), given, values.data(), lengths.data(), formats.data(), 0);
  if (!succeeded(r)) return result_failure(exports, message, status, c->pg, r);
  // The whole result now sits in client memory, and Fetch needs no further trip to the server.
  s->result = r;
  const long long changed = PQresultStatus(r) == PGRES_TUPLES_OK ? 0 : std::atoll(PQcmdTuples(r));
  return build(value::whole(changed), data, capacity);
}

__attribute__((visibility("default"))) int KOVA_SQLDescribe(KOVA_SQL_COMMON, void* statement) {
  conn* c = open_connection(connection, exports, message, status);
  if (c == nullptr) return 0;
  const stmt* s = statement ? area_pointer<stmt>(statement) : nullptr;
  // A finished execute takes precedence over the description from Prepare. A statement without
  // columns answers a matrix of 0 rows and 2 columns.
  const PGresult* r = s ? (s->result ? s->result : s->shape) : nullptr;
  const int n = r ? PQnfields(r) : 0;
  std::vector<value> items;
  for (int k = 0; k < n; ++k) {
    items.push_back(value::text(utf8_to_internal(exports, PQfname(r, k))));
    const std::string oid = std::to_string(PQftype(r, k));
    // One round trip per column: the server turns the type's OID into its SQL name. The NULL
    // modifier leaves out lengths and precisions, so a varchar(20) column reads "character
    // varying".
    PGresult* t = query(exports, c->pg, "SELECT format_type($1::oid, NULL)", &oid, message, status);
    if (t == nullptr) return 0;
    items.push_back(value::text(utf8_to_internal(exports, PQgetvalue(t, 0, 0))));
    PQclear(t);
  }
  return build(value::matrix(static_cast<uint32_t>(n), 2, std::move(items)), data, capacity);
}

__attribute__((visibility("default"))) int KOVA_SQLFetch(KOVA_SQL_COMMON, void* statement, int32_t wanted) {
  conn* c = open_connection(connection, exports, message, status);
  stmt* s = area_pointer<stmt>(statement);
  if (c == nullptr || s == nullptr) return 0;
  if (s->result == nullptr) {
    failed(exports, message, status, fail::state, "The statement has not been executed");
    return 0;
  }
  const int total = PQntuples(s->result);
  const int left = total - s->next_row;
  // A wanted of 0 or less, or more than remain, takes all the rest. With 10 rows, next_row 8 and
  // wanted 5, left is 2 and so is n. At the end n is 0 and the matrix has no rows.
  const int n = wanted > 0 && wanted < left ? wanted : left;
  const int r = build(rows_of(exports, s->result, s->next_row, s->next_row + n), data, capacity);
  // When the answer does not fit, next_row stays, and a call with a larger buffer gets the same
  // rows.
  if (r == 0) s->next_row += n;
  return r;
}

__attribute__((visibility("default"))) int KOVA_SQLClose(KOVA_SQL_COMMON, void* statement) {
  (void)exports; (void)data; (void)capacity; (void)message; (void)status;
  stmt*& s = area_pointer<stmt>(statement);
  if (s == nullptr) return 0;
  conn* c = area_pointer<conn>(connection);
  // Skipped when the connection was closed first, since the session's end has already dropped the
  // name. The local results are freed either way.
  if (c && c->pg) PQclear(PQexec(c->pg, ("DEALLOCATE " + s->name).c_str()));
  PQclear(s->shape);
  PQclear(s->result);
  delete s;
  s = nullptr;
  return 0;
}

__attribute__((visibility("default"))) int KOVA_SQLIsolation(KOVA_SQL_COMMON, const char* level) {
  conn* c = open_connection(connection, exports, message, status);
  if (c == nullptr) return 0;
  if (level == nullptr) {
    PGresult* r = query(exports, c->pg, "SHOW transaction_isolation", nullptr, message, status);
    if (r == nullptr) return 0;
    const value v = value::text(utf8_to_internal(exports, PQgetvalue(r, 0, 0)));
    PQclear(r);
    return build(v, data, capacity);
  }
  // Only a level of this list reaches the SQL text.
  static const char* const levels[] = {"read uncommitted", "read committed", "repeatable read", "serializable"};
  const std::string wanted = lower(font_to_utf8(exports, level));
  for (const char* l : levels) {
    if (wanted != l) continue;
    const std::string sql = std::string("SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL ") + l;
    // The setting applies to transactions begun later in this session; one already open keeps its
    // level.
    command(exports, c->pg, sql.c_str(), message, status);
    return 0;
  }
  failed(exports, message, status, fail::argument, "Unknown isolation level");
  return 0;
}

__attribute__((visibility("default"))) int KOVA_SQLAutocommit(KOVA_SQL_COMMON, int32_t flag) {
  conn* c = open_connection(connection, exports, message, status);
  if (c == nullptr) return 0;
  // c->manual goes by reference, so a change made here governs later commits and rollbacks on this
  // connection.
  return pg_transactions(c->pg, exports, message, status).autocommit(c->manual, flag, data, capacity);
}

__attribute__((visibility("default"))) int KOVA_SQLTables(KOVA_SQL_COMMON, const uint8_t*) {
  conn* c = open_connection(connection, exports, message, status);
  if (c == nullptr) return 0;
  PGresult* r = query(exports, c->pg,
                      "SELECT table_name::text FROM information_schema.tables WHERE table_schema = current_schema() "
                      "ORDER BY 1",
                      nullptr, message, status);
  if (r == nullptr) return 0;
  value rows = rows_of(exports, r, 0, PQntuples(r));
  PQclear(r);
  // The query has a single column, so the matrix items in row order are just the names and serve
  // directly as a vector.
  return build(value::vector(std::move(rows.items)), data, capacity);
}

__attribute__((visibility("default"))) int KOVA_SQLColumns(KOVA_SQL_COMMON, const uint8_t* argument_array) {
  conn* c = open_connection(connection, exports, message, status);
  if (c == nullptr) return 0;
  const arguments args(argument_array);
  std::string table;
  // Exactly the keyword and the table name. The comparison in the query is case-sensitive, and the
  // server folds unquoted names to lower case, so such a table must be named in lower case. An
  // unknown table gives no rows, not a failure.
  if (args.count() != 2 || !read_text(exports, args.item(1), table)) {
    failed(exports, message, status, fail::argument, "columns takes the name of a table");
    return 0;
  }
  PGresult* r = query(exports, c->pg,
                      "SELECT column_name::text, data_type::text FROM information_schema.columns "
                      "WHERE table_schema = current_schema() AND table_name = $1 ORDER BY ordinal_position",
                      &table, message, status);
  if (r == nullptr) return 0;
  const value rows = rows_of(exports, r, 0, PQntuples(r));
  PQclear(r);
  return build(rows, data, capacity);
}

// The databases of the server that libpq's own settings name (PGHOST,
// PGPORT, PGUSER, PGSERVICE, the password file), reached through the
// database PGDATABASE names, else "postgres".
__attribute__((visibility("default"))) int KOVA_SQLDataSources(const kova_exports* exports, uint8_t* data,
                                                               uint32_t capacity, char* message, int32_t* status) {
  const char* keys[3];
  const char* values[3];
  int n = 0;
  const char* named = std::getenv("PGDATABASE");
  // dbname is passed only when the variable is unset or empty, because a keyword given here would
  // override the environment.
  if (named == nullptr || *named == 0) keys[n] = "dbname", values[n++] = "postgres";
  keys[n] = "client_encoding", values[n++] = "UTF8";
  keys[n] = nullptr, values[n] = nullptr;
  PGconn* pg = PQconnectdbParams(keys, values, 0);
  if (pg == nullptr) return 68;
  if (PQstatus(pg) != CONNECTION_OK) {
    failed(exports, message, status, state_code("08001"), PQerrorMessage(pg));
    PQfinish(pg);
    return 0;
  }
  PGresult* r = query(exports, pg,
                      "SELECT datname::text FROM pg_database WHERE datallowconn AND NOT datistemplate "
                      "ORDER BY datname",
                      nullptr, message, status);
  // Stays 0 when the query fails, as status then carries the failure. Both paths reach PQfinish,
  // for this connection is a temporary one outside any area.
  int e = 0;
  if (r) {
    std::vector<value> names;
    for (int k = 0; k < PQntuples(r); ++k)
      names.push_back(value::text(utf8_to_internal(exports, PQgetvalue(r, k, 0))));
    PQclear(r);
    e = build(value::vector(std::move(names)), data, capacity);
  }
  PQfinish(pg);
  return e;
}

__attribute__((visibility("default"))) int KOVA_SQLVersion(const kova_exports* exports, uint8_t* data,
                                                           uint32_t capacity, char*, int32_t*) {
  // The number of the client library, so no connection is needed. It packs major * 10000 + minor,
  // which the division and remainder take apart.
  const int v = PQlibVersion();
  const std::string text = std::to_string(v / 10000) + "." + std::to_string(v % 10000);
  return build(value::text(utf8_to_internal(exports, text)), data, capacity);
}

__attribute__((visibility("default"))) int KOVA_SQLUnknown(KOVA_SQL_COMMON, const uint8_t*) {
  (void)connection; (void)data; (void)capacity;
  failed(exports, message, status, fail::request, "Request not recognised");
  return 0;
}

}  // extern "C"
