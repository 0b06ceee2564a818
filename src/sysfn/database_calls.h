// ⎕SQL's database layer: the task's connections, each under a tie number
// the APL program chose, with their named statements, and the driver
// libraries behind them (include/kova_sql.h). The keywords that open and
// close connections and manage statements are handled here; everything else
// goes to the connection's driver. Every answer but 'connections' is the
// three items status, message and data.
#pragma once

#include <cstdint>

#include "core/workspace.h"
#include "host/library_loader.h"
#include "kova_sql.h"

namespace kova {

// One prepared statement of a connection.
struct db_statement {
  db_statement* next = nullptr;
  alignas(16) uint8_t area[KOVA_SQL_AREA_SIZE] = {};  // the driver's
  char name[KOVA_SQL_NAME_MAX + 1] = {};
};

// The driver's entry points, in their fixed order.
struct db_entries {
  KOVA_SQLConnect_t connect = nullptr;
  KOVA_SQLPlain_t disconnect = nullptr, commit = nullptr, rollback = nullptr;
  KOVA_SQLStatement_t handle = nullptr;
  KOVA_SQLText_t run = nullptr;  // KOVA_SQLDo
  KOVA_SQLPrepare_t prepare = nullptr;
  KOVA_SQLExecute_t execute = nullptr;
  KOVA_SQLStatement_t describe = nullptr;
  KOVA_SQLFetch_t fetch = nullptr;
  KOVA_SQLStatement_t close = nullptr;
  KOVA_SQLText_t isolation = nullptr;
  KOVA_SQLFlag_t autocommit = nullptr;
  KOVA_SQLArguments_t tables = nullptr, columns = nullptr;
  KOVA_SQLGlobal_t data_sources = nullptr, version = nullptr;
  KOVA_SQLArguments_t unknown = nullptr;
};

// One connection.
struct db_connection {
  LibraryHandle* library = nullptr;
  int32_t tie = 0;
  db_connection* next = nullptr;
  db_statement* first = nullptr;
  db_entries fn;
  alignas(16) uint8_t area[KOVA_SQL_AREA_SIZE] = {};  // the driver's
};

// The task's connections, newest first. Ending the task (its context)
// closes every statement and disconnects.
struct database_state : layer_state {
  db_connection* first = nullptr;
  ~database_state() override;
};

// The connections of the interpreter (made on first use).
database_state& databases_of(ws* w);

// The system's answers in the status, with their messages.
namespace dbcode {
constexpr int32_t no_connection = 1001;
constexpr int32_t not_loaded = 1002;
constexpr int32_t connected = 1003;
constexpr int32_t name_in_use = 1004;
constexpr int32_t no_statement = 1005;
}  // namespace dbcode

db_connection* find_connection(int32_t tie, ws* w);
db_statement* find_statement(db_connection* c, const char* name);

// Opens the driver library and binds its entries: 0, 88 (no library) or 80
// (an entry missing; only KOVA_SQLVersion may be).
int load_driver(const char* name, db_connection* c, int32_t tie);

// One request: `keyword` is the request text's array block, `arguments` the
// whole nested argument (null when the text came alone). The answer is
// written at `result` in at most `capacity` bytes. Returns 0 or an
// interpreter error code.
int quadsql(int32_t tie, const uint8_t* keyword, const uint8_t* arguments, uint8_t* result, uint32_t capacity,
            ws* w);

// Puts this layer behind ⎕SQL (the interpreter's start does).
void install_database_layer();

}  // namespace kova
