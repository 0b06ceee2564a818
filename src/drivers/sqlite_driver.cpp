// The embedded database driver `kova_sqlite`: connect names a database file
// or ':memory:'. Parameters are bound by position (?, ?NNN, $name in the
// order they first appear), never pasted into the SQL text.
#include <sqlite3.h>

#include <cstring>
#include <deque>
#include <new>
#include <string>

#include "drivers/driver_support.h"
#include "kova_sql.h"

using namespace kova::sqldrv;

namespace {

// Serves the SQL requests over SQLite, reading rows one step at a time instead of holding a whole
// result. Connect and Prepare store a conn and a stmt in their areas; Execute resets the
// statement, binds the values and takes the first step, and Fetch copies the waiting row and steps
// on. Rows that were read but could not be delivered wait in held and go out first on the next
// Fetch. Database failures go through database_failure into status and message with a return of 0,
// while a nonzero return means a failed allocation or an answer that did not fit.
struct conn {
  sqlite3* db = nullptr;
  int32_t id = 0;
  bool manual = false;  // autocommit is off: a transaction is kept open
};

// Rows in held come before the one st stands on, so Fetch must empty held before it reads from st.
struct stmt {
  sqlite3_stmt* st = nullptr;
  int32_t id = 0;
  bool ran = false;          // executed at least once
  // Also guards against stepping a finished statement, which SQLite would start again from its
  // first row.
  bool row_waiting = false;  // the last step gave a row not fetched yet
  std::deque<value> held;    // rows read but not delivered (they did not fit)
};

const char* const not_connected = "Not connected";

// Reads the code and text of the latest call on db, so it must run before another call there
// replaces them. It returns 0 so that callers can end with it.
int database_failure(const kova_exports* x, char* message, int32_t* status, sqlite3* db) {
  failed(x, message, status, sqlite3_extended_errcode(db), sqlite3_errmsg(db));
  return 0;
}

// SQLite types each value, not each column, so one column can give an integer in one row and a
// text in the next.
value column_value(const kova_exports* x, sqlite3_stmt* st, int c) {
  switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER: return value::whole(sqlite3_column_int64(st, c));
    case SQLITE_FLOAT: return value::real(sqlite3_column_double(st, c));
    case SQLITE_NULL: return value::null();
    case SQLITE_BLOB: {
      // The pointer belongs to the statement and lasts only until the next step or finalize, hence
      // the copy. It is null for a blob of length zero, which becomes an empty string.
      const auto* b = static_cast<const char*>(sqlite3_column_blob(st, c));
      const int n = sqlite3_column_bytes(st, c);
      return value::bytes(std::string(b ? b : "", b ? n : 0));
    }
    default: {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
      const int n = sqlite3_column_bytes(st, c);
      return value::text(utf8_to_internal(x, std::string_view(t ? t : "", t ? n : 0)));
    }
  }
}

// Valid only while st stands on a row, that is after a step returned SQLITE_ROW and before the
// next step.
value row_of(const kova_exports* x, sqlite3_stmt* st) {
  const int n = sqlite3_column_count(st);
  std::vector<value> row;
  row.reserve(n);
  for (int c = 0; c < n; ++c) row.push_back(column_value(x, st, c));
  return value::vector(std::move(row));
}

// Rows (vectors of one row each) as a matrix of `columns` columns.
value as_matrix(std::vector<value>& rows, int columns) {
  // Moves the values out of rows, so a caller that may need them again must copy them first. The
  // column count is passed in because an empty set of rows cannot show it.
  std::vector<value> items;
  items.reserve(rows.size() * columns);
  for (value& r : rows)
    for (value& v : r.items) items.push_back(std::move(v));
  return value::matrix(static_cast<uint32_t>(rows.size()), static_cast<uint32_t>(columns), std::move(items));
}

// Runs a query of one text parameter (or none) to its end: its rows as a
// matrix, or a failure set.
bool query_rows(const kova_exports* x, sqlite3* db, const char* sql, const std::string* parameter, value& out,
                char* message, int32_t* status) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
    database_failure(x, message, status, db);
    return false;
  }
  // Parameters are numbered from 1. SQLITE_TRANSIENT makes SQLite take its own copy of the text.
  if (parameter) sqlite3_bind_text(st, 1, parameter->data(), static_cast<int>(parameter->size()), SQLITE_TRANSIENT);
  std::vector<value> rows;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) rows.push_back(row_of(x, st));
  // Taken before finalize, which destroys the statement; it gives the matrix its width even
  // without rows.
  const int columns = sqlite3_column_count(st);
  sqlite3_finalize(st);
  // The loop ends on an error as well as at the end of the rows, and only SQLITE_DONE means that
  // all were read. Finalize repeats the error of a failed step, so its message can still be read
  // from db.
  if (rc != SQLITE_DONE) {
    database_failure(x, message, status, db);
    return false;
  }
  out = as_matrix(rows, columns);
  return true;
}

// Runs each statement in the text until one fails. Rows are discarded, as no callback is given.
bool exec(const kova_exports* x, sqlite3* db, const char* sql, char* message, int32_t* status) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  database_failure(x, message, status, db);
  return false;
}

struct sqlite_transactions final : transactions {
  sqlite3* db;
  sqlite_transactions(sqlite3* d, const kova_exports* x, char* message, int32_t* status)
      : transactions(x, message, status), db(d) {}
  // SQLite's flag is nonzero outside a transaction, hence the negation. Asking the database also
  // covers a transaction that SQLite rolled back by itself after an error.
  bool open() override { return !sqlite3_get_autocommit(db); }
  bool run(const char* sql) override { return exec(x, db, sql, message, status); }
};

// Null means that the failure is already set and the caller need only return 0.
conn* open_connection(void* area, const kova_exports* x, char* message, int32_t* status) {
  conn* c = area_pointer<conn>(area);
  if (c == nullptr || c->db == nullptr) failed(x, message, status, fail::state, not_connected);
  return c && c->db ? c : nullptr;
}

std::string lower(std::string s) {
  for (char& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return s;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int KOVA_SQLConnect(KOVA_SQL_COMMON, const char* t1, const char*,
                                                           const char*) {
  (void)data; (void)capacity;
  // Allocated before opening because sqlite3_open_v2 writes its handle straight into c->db.
  auto* c = new (std::nothrow) conn;
  if (c == nullptr) return 68;
  const std::string path = font_to_utf8(exports, t1 ? t1 : "");
  if (sqlite3_open_v2(path.c_str(), &c->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // A failed open usually still gives a handle, which holds the message and has to be closed.
    // Only when SQLite could not allocate one is it null, and then the text is supplied here.
    if (c->db) {
      database_failure(exports, message, status, c->db);
      sqlite3_close_v2(c->db);
    } else {
      failed(exports, message, status, SQLITE_NOMEM, "Out of memory");
    }
    delete c;
    return 0;
  }
  // Later failures then report detailed codes. SQLITE_OK, SQLITE_ROW and SQLITE_DONE are
  // unaffected, so the comparisons with them still hold.
  sqlite3_extended_result_codes(c->db, 1);
  c->id = next_handle();
  area_pointer<conn>(connection) = c;
  return 0;
}

__attribute__((visibility("default"))) int KOVA_SQLDisconnect(KOVA_SQL_COMMON) {
  (void)exports; (void)data; (void)capacity; (void)message; (void)status;
  conn*& c = area_pointer<conn>(connection);
  if (c) {
    // With statements still unfinalized, close_v2 defers the real close until the last one is
    // finalized. That is why Close works after Disconnect.
    sqlite3_close_v2(c->db);
    delete c;
    c = nullptr;
  }
  return 0;
}

__attribute__((visibility("default"))) int KOVA_SQLCommit(KOVA_SQL_COMMON) {
  (void)data; (void)capacity;
  conn* c = open_connection(connection, exports, message, status);
  if (c == nullptr) return 0;
  // The object lives for this one call; c->manual tells finish whether a new transaction follows.
  sqlite_transactions(c->db, exports, message, status).finish("COMMIT", c->manual);
  return 0;
}

__attribute__((visibility("default"))) int KOVA_SQLRollback(KOVA_SQL_COMMON) {
  (void)data; (void)capacity;
  conn* c = open_connection(connection, exports, message, status);
  if (c == nullptr) return 0;
  sqlite_transactions(c->db, exports, message, status).finish("ROLLBACK", c->manual);
  return 0;
}

__attribute__((visibility("default"))) int KOVA_SQLHandle(KOVA_SQL_COMMON, void* statement) {
  conn* c = open_connection(connection, exports, message, status);
  if (c == nullptr) return 0;
  const stmt* s = statement ? area_pointer<stmt>(statement) : nullptr;
  return build(value::integer(s ? s->id : c->id), data, capacity);
}

__attribute__((visibility("default"))) int KOVA_SQLDo(KOVA_SQL_COMMON, const char* sql) {
  conn* c = open_connection(connection, exports, message, status);
  if (c == nullptr) return 0;
  const std::string text = font_to_utf8(exports, sql);
  // The difference of the running totals covers all statements of the text, and rows changed by
  // triggers too. A total going from 10 to 13 answers 3.
  const sqlite3_int64 before = sqlite3_total_changes64(c->db);
  if (!exec(exports, c->db, text.c_str(), message, status)) return 0;
  return build(value::whole(sqlite3_total_changes64(c->db) - before), data, capacity);
}

__attribute__((visibility("default"))) int KOVA_SQLPrepare(KOVA_SQL_COMMON, void* statement, const char* sql) {
  (void)data; (void)capacity;
  conn* c = open_connection(connection, exports, message, status);
  if (c == nullptr) return 0;
  const std::string text = font_to_utf8(exports, sql);
  sqlite3_stmt* st = nullptr;
  // Compiles the first statement of the text. The size is that of the UTF-8 bytes, not of
  // characters.
  if (sqlite3_prepare_v2(c->db, text.c_str(), static_cast<int>(text.size()), &st, nullptr) != SQLITE_OK) {
    return database_failure(exports, message, status, c->db);
  }
  // A text of blanks or comments compiles without error but yields no statement.
  if (st == nullptr) {
    failed(exports, message, status, fail::argument, "No SQL statement in the text");
    return 0;
  }
  auto* s = new (std::nothrow) stmt;
  if (s == nullptr) {
    // Nothing else refers to st yet, so it must be finalized here or it would keep the database
    // from closing.
    sqlite3_finalize(st);
    return 68;
  }
  s->st = st;
  s->id = next_handle();
  area_pointer<stmt>(statement) = s;
  return 0;
}

__attribute__((visibility("default"))) int KOVA_SQLExecute(KOVA_SQL_COMMON, void* statement,
                                                           const uint8_t* argument_array) {
  conn* c = open_connection(connection, exports, message, status);
  stmt* s = area_pointer<stmt>(statement);
  if (c == nullptr || s == nullptr) return 0;
  const arguments args(argument_array);
  const int given = args.count() >= 2 ? static_cast<int>(args.count() - 2) : 0;
  // This is the highest parameter number, not the number of places: "?3" alone makes it 3.
  const int wanted = sqlite3_bind_parameter_count(s->st);
  if (given != wanted) {
    failed(exports, message, status, fail::argument,
           "The statement takes " + std::to_string(wanted) + " values, " + std::to_string(given) + " given");
    return 0;
  }
  // SQLite refuses to bind while a statement is in the middle of its rows, so the reset comes
  // first. Undelivered rows of the previous run are dropped with it.
  sqlite3_reset(s->st);
  s->held.clear();
  s->row_waiting = false;
  for (int k = 0; k < given; ++k) {
    // Item 2 goes to parameter 1, item 3 to parameter 2, and so on.
    const parameter p = read_parameter(exports, args.item(2 + k));
    int rc = SQLITE_OK;
    switch (p.k) {
      case parameter::kind::integer: rc = sqlite3_bind_int64(s->st, k + 1, p.i); break;
      case parameter::kind::real: rc = sqlite3_bind_double(s->st, k + 1, p.d); break;
      case parameter::kind::text:
        // p ends with this pass of the loop, before the statement is stepped, so SQLite must copy
        // the bytes.
        rc = sqlite3_bind_text(s->st, k + 1, p.utf8.data(), static_cast<int>(p.utf8.size()), SQLITE_TRANSIENT);
        break;
      case parameter::kind::null: rc = sqlite3_bind_null(s->st, k + 1); break;
      case parameter::kind::bytes:
        rc = sqlite3_bind_blob(s->st, k + 1, p.utf8.data(), static_cast<int>(p.utf8.size()), SQLITE_TRANSIENT);
        break;
      case parameter::kind::bad:
        // Bindings outlive a reset, so those already made from this rejected argument list are
        // removed.
        sqlite3_clear_bindings(s->st);
        failed(exports, message, status, fail::argument, bad_value(k));
        return 0;
    }
    if (rc != SQLITE_OK) return database_failure(exports, message, status, c->db);
  }
  s->ran = true;
  // The first step does the whole work of a statement without rows, and brings a query to its
  // first row. An error in either shows up here rather than in Fetch.
  const int rc = sqlite3_step(s->st);
  if (rc == SQLITE_ROW) {
    s->row_waiting = true;
    return build(value::integer(0), data, capacity);
  }
  if (rc != SQLITE_DONE) {
    database_failure(exports, message, status, c->db);
    // Ends the failed run, after its message has been read.
    sqlite3_reset(s->st);
    return 0;
  }
  // sqlite3_changes64 keeps the count of the last INSERT, UPDATE or DELETE. Without the read-only
  // test, an empty SELECT after an update of 3 rows would answer 3.
  return build(value::whole(sqlite3_stmt_readonly(s->st) ? 0 : sqlite3_changes64(c->db)), data, capacity);
}

__attribute__((visibility("default"))) int KOVA_SQLDescribe(KOVA_SQL_COMMON, void* statement) {
  conn* c = open_connection(connection, exports, message, status);
  if (c == nullptr) return 0;
  const stmt* s = statement ? area_pointer<stmt>(statement) : nullptr;
  std::vector<value> items;
  const int n = s ? sqlite3_column_count(s->st) : 0;
  for (int k = 0; k < n; ++k) {
    const char* name = sqlite3_column_name(s->st, k);
    // Null for a column that is an expression, such as count(*), and the type is then an empty
    // text. Names and types are known from compiling, so no execute is needed.
    const char* type = sqlite3_column_decltype(s->st, k);
    items.push_back(value::text(utf8_to_internal(exports, name ? name : "")));
    items.push_back(value::text(utf8_to_internal(exports, type ? type : "")));
  }
  return build(value::matrix(static_cast<uint32_t>(n), 2, std::move(items)), data, capacity);
}

__attribute__((visibility("default"))) int KOVA_SQLFetch(KOVA_SQL_COMMON, void* statement, int32_t wanted) {
  conn* c = open_connection(connection, exports, message, status);
  stmt* s = area_pointer<stmt>(statement);
  if (c == nullptr || s == nullptr) return 0;
  if (!s->ran) {
    failed(exports, message, status, fail::state, "The statement has not been executed");
    return 0;
  }
  // A wanted of 0 or less sets no limit.
  const size_t limit = wanted > 0 ? static_cast<size_t>(wanted) : SIZE_MAX;
  std::vector<value> rows;
  // With wanted 3 and two rows in held, both are taken here and the loop below reads one from the
  // statement.
  while (rows.size() < limit && !s->held.empty()) {
    rows.push_back(std::move(s->held.front()));
    s->held.pop_front();
  }
  while (rows.size() < limit && s->row_waiting) {
    // The row must be copied before the step, which invalidates its values. The step then looks
    // one row ahead, so row_waiting is right for the next Fetch.
    rows.push_back(row_of(exports, s->st));
    const int rc = sqlite3_step(s->st);
    s->row_waiting = rc == SQLITE_ROW;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      // The rows read before the error are kept for a later Fetch. Going backwards restores their
      // order: for a, b, c the pushes are c, b, a, and a ends in front.
      for (auto r = rows.rbegin(); r != rows.rend(); ++r) s->held.push_front(std::move(*r));
      return database_failure(exports, message, status, c->db);
    }
  }
  const int columns = sqlite3_column_count(s->st);
  // as_matrix empties rows, and the statement cannot step back, so this copy is the only way to
  // deliver the same rows again.
  std::vector<value> kept = rows;  // given back when the answer does not fit
  const int r = build(as_matrix(rows, columns), data, capacity);
  if (r != 0)
    for (auto k = kept.rbegin(); k != kept.rend(); ++k) s->held.push_front(std::move(*k));
  return r;
}

__attribute__((visibility("default"))) int KOVA_SQLClose(KOVA_SQL_COMMON, void* statement) {
  (void)connection; (void)exports; (void)data; (void)capacity; (void)message; (void)status;
  stmt*& s = area_pointer<stmt>(statement);
  if (s) {
    // Needs no connection: if Disconnect came first, finalizing the last statement completes the
    // deferred close.
    sqlite3_finalize(s->st);
    delete s;
    s = nullptr;
  }
  return 0;
}

__attribute__((visibility("default"))) int KOVA_SQLIsolation(KOVA_SQL_COMMON, const char* level) {
  conn* c = open_connection(connection, exports, message, status);
  if (c == nullptr) return 0;
  if (level == nullptr) return build(value::text(utf8_to_internal(exports, "serializable")), data, capacity);
  // Asking for the level already in force succeeds and changes nothing. Case does not matter.
  if (lower(font_to_utf8(exports, level)) != "serializable")
    failed(exports, message, status, fail::unsupported, "Only the serializable isolation level is supported");
  return 0;
}

__attribute__((visibility("default"))) int KOVA_SQLAutocommit(KOVA_SQL_COMMON, int32_t flag) {
  conn* c = open_connection(connection, exports, message, status);
  if (c == nullptr) return 0;
  return sqlite_transactions(c->db, exports, message, status).autocommit(c->manual, flag, data, capacity);
}

__attribute__((visibility("default"))) int KOVA_SQLTables(KOVA_SQL_COMMON, const uint8_t*) {
  conn* c = open_connection(connection, exports, message, status);
  if (c == nullptr) return 0;
  value rows;
  // _ matches any one character in LIKE, so ^ marks it as literal. Only names that begin with
  // "sqlite_" are left out, and one like "sqlitedata" stays.
  if (!query_rows(exports, c->db,
                  "SELECT name FROM sqlite_schema WHERE type IN ('table','view') AND name NOT LIKE 'sqlite^_%' "
                  "ESCAPE '^' ORDER BY name",
                  nullptr, rows, message, status))
    return 0;
  // One column per row, so the items are the names in order.
  return build(value::vector(std::move(rows.items)), data, capacity);
}

__attribute__((visibility("default"))) int KOVA_SQLColumns(KOVA_SQL_COMMON, const uint8_t* argument_array) {
  conn* c = open_connection(connection, exports, message, status);
  if (c == nullptr) return 0;
  const arguments args(argument_array);
  std::string table;
  if (args.count() != 2 || !read_text(exports, args.item(1), table)) {
    failed(exports, message, status, fail::argument, "columns takes the name of a table");
    return 0;
  }
  value rows;
  if (!query_rows(exports, c->db, "SELECT name, type FROM pragma_table_info(?1)", &table, rows, message, status))
    return 0;
  return build(rows, data, capacity);
}

__attribute__((visibility("default"))) int KOVA_SQLDataSources(const kova_exports*, uint8_t* data, uint32_t capacity,
                                                               char*, int32_t*) {
  // There is no server to ask for databases, so the list is empty and no failure is set.
  return build(value::vector({}), data, capacity);
}

__attribute__((visibility("default"))) int KOVA_SQLVersion(const kova_exports* exports, uint8_t* data,
                                                           uint32_t capacity, char*, int32_t*) {
  return build(value::text(utf8_to_internal(exports, sqlite3_libversion())), data, capacity);
}

__attribute__((visibility("default"))) int KOVA_SQLUnknown(KOVA_SQL_COMMON, const uint8_t*) {
  (void)connection; (void)data; (void)capacity;
  failed(exports, message, status, fail::request, "Request not recognised");
  return 0;
}

}  // extern "C"
