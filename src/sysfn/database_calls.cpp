// ⎕SQL's database layer (see the header).
#include "sysfn/database_calls.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/apl_exports.h"
#include "core/frame.h"
#include "core/supervisor.h"
#include "core/values.h"
#include "host/charset.h"
#include "marshal/marshal.h"

namespace kova {

namespace {

// Serves ⎕SQL requests by turning a keyword and its nested argument into calls on a driver
// library, and lays the reply out in the caller's buffer. quadsql builds an empty three-item
// answer, picks the handler by keyword, then fixes the offsets and lengths to fit what was
// written. Connections hang in a list on the workspace's context, each with its own list of
// statements, while opened libraries are shared by the whole process. A tie number has to be
// connected before a statement can be prepared under it, and the statement prepared before it can
// be executed or fetched.
constexpr uint32_t least_capacity = 256;
// 16 bytes of header and three 4-byte offsets, one for each item.
constexpr uint32_t answer_head = 28;     // the nested header of three items
constexpr uint32_t status_length = 32;   // a four-element integer vector
constexpr uint32_t empty_text = 16;      // an empty character vector
constexpr uint32_t connections_reserve = 256;
// These codes are returned as interpreter errors and so abandon the answer; the 1001 to 1005 codes
// travel inside its status instead.
constexpr int code_ws_full = 4;
constexpr int code_length = 20;
constexpr int code_no_memory = 68;
constexpr int code_no_entry = 80;
constexpr int code_no_library = 88;

// Indexed by code minus 1001, so the order must follow the dbcode constants: 1004 picks entry 3,
// "Statement name already in use".
const char* const messages[] = {
    "No database connection found for this tie number", "Database interface library not loaded",
    "Already have a database connection for this tie number", "Statement name already in use",
    "Statement name not found"};

// A buffer wiped before it goes (it may hold a password).
template <size_t N>
struct text_buffer {
  char text[N] = {};
  // explicit_bzero is used because a plain memset of a dying buffer may be optimised away. As a
  // destructor it also covers the early error returns.
  ~text_buffer() { explicit_bzero(text, N); }
};

// A text the marshalling library kept in the C heap.
struct kept_text {
  char* text = nullptr;
  // Freeing null does nothing, so a return before the text was filled is fine.
  ~kept_text() { std::free(text); }
};

// Writes a 16-byte character vector of length 0; quadsql later patches the length words when it
// has a message to store.
void put_empty_text(uint8_t* p) {
  wr32(p, 0);
  wr32(p + 4, empty_text);
  p[arr::type] = ty::character;
  p[arr::type + 1] = 0;
  wr16(p + arr::rank4, 4);
  wr32(p + arr::shape, 0);
}

// The answer under construction: status, message and data in `out`.
struct answer {
  uint8_t* out;
  uint32_t capacity;
  // In the font encoding; an empty string means there is no message, and then quadsql keeps the
  // data item.
  char message[KOVA_SQL_MESSAGE_SIZE] = {};
  // The numbers follow the status item's own 16-byte header, at offset 28 + 16 = 44.
  int32_t* status() { return reinterpret_cast<int32_t*>(out + answer_head + 16); }
  // Offset 28 + 32 + 16 = 76, which holds only while the message is empty; quadsql moves the data
  // item when there is a message.
  uint8_t* data() { return out + answer_head + status_length + empty_text; }
  // The subtraction is unsigned, so capacity must be at least 76; quadsql makes sure of 284 before
  // it builds an answer.
  uint32_t data_capacity() const { return capacity - answer_head - status_length - empty_text; }
  // Reports a failure within the answer: the caller still returns 0, so that quadsql delivers the
  // status and message.
  void fail(int32_t code) {
    status()[0] = 1;
    status()[1] = code;
    // The system's own messages are in the font encoding, as a driver's are.
    const auto text = utf8_to_internal(messages[code - dbcode::no_connection]).text;
    size_t n = 0;
    // Cuts a long text so that the closing null still fits.
    for (; n < text.size() && n + 1 < sizeof message; ++n) message[n] = static_cast<char>(fontout(text[n]));
    message[n] = 0;
  }
};

// Folds only the ASCII letters, so the result does not depend on the locale.
std::string lower(const char* s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

// A font-encoded name as the file system takes it.
std::string font_to_path(const char* font) {
  std::vector<uint8_t> internal;
  for (const char* c = font; *c; ++c) internal.push_back(fontin(static_cast<uint8_t>(*c)));
  return internal_to_utf8(internal);
}

// The driver libraries stay loaded once opened. Never destroyed: a driver stays loaded until the program ends, and its
// connections may still be closed by workspaces torn down at exit.
std::map<std::string, LibraryHandle*>& loaded_libraries() {
  static auto* libraries = new std::map<std::string, LibraryHandle*>;
  return *libraries;
}

template <typename T>
bool bind(const LibraryHandle* h, const char* symbol, T& slot) {
  // A missing symbol leaves the slot null, which driver_query relies on for the optional version
  // entry.
  slot = reinterpret_cast<T>(host_find_routine(h, symbol));
  return slot != nullptr;
}

uint32_t item_count(const uint8_t* arguments) {
  // A request whose text came alone has no nested argument and counts as 0 items. Otherwise the
  // keyword is item 0, so the counts tested below include it.
  return arguments ? static_cast<uint32_t>(sub_count(arguments)) : 0;
}
const uint8_t* item(const uint8_t* arguments, uint32_t i) { return sub_item(arguments, i); }

// The length of a character item's text, for reading it whole.
int read_name(const uint8_t* object, char* name) { return get_raw_text(object, name, KOVA_SQL_NAME_MAX); }

// The statement named by item 1: 0 with `s` set, or with the status 1005
// and `s` null; the error of reading the name otherwise.
int named_statement(db_connection* c, const uint8_t* arguments, answer& a, db_statement*& s) {
  char name[KOVA_SQL_NAME_MAX + 1];
  if (int e = read_name(item(arguments, 1), name)) return e;
  s = find_statement(c, name);
  if (s == nullptr) a.fail(dbcode::no_statement);
  return 0;
}

// Releases memory only. The drivers' areas lie inside these objects, so close_all has to run
// first.
void free_connection(db_connection* c) {
  for (db_statement* s = c->first; s;) {
    db_statement* next = s->next;
    delete s;
    s = next;
  }
  delete c;
}

// Closes every statement (each with its own area), then the connection.
void close_all(db_connection* c, const kova_exports* x, uint8_t* data, uint32_t capacity, char* message,
               int32_t* status) {
  // The calls share one set of buffers and their return values are ignored, so a statement that
  // fails to close does not keep the others or the connection open.
  for (db_statement* s = c->first; s; s = s->next) c->fn.close(c->area, x, data, capacity, message, status, s->area);
  c->fn.disconnect(c->area, x, data, capacity, message, status);
}

// Runs a keyword on an open connection. Argument counts and texts are checked here for the known
// keywords, and a nonzero return is an interpreter error, while the driver's own failures come
// back in the status.
int despatch_call(db_connection* c, const char* keyword, const uint8_t* arguments, answer& a) {
  if (c == nullptr) {
    a.fail(dbcode::no_connection);
    return 0;
  }
  if (c->library == nullptr) {
    a.fail(dbcode::not_loaded);
    return 0;
  }
  const kova_exports* x = apl_exports();
  uint8_t* data = a.data();
  const uint32_t room = a.data_capacity();
  int32_t* status = a.status();
  const uint32_t n = item_count(arguments);
  const std::string k = lower(keyword);
// The six arguments that start each of the driver calls below; the macro is undefined again at the
// end of the function.
#define COMMON c->area, x, data, room, a.message, status
  if (k == "do") {
    if (n != 2) return code_length;
    kept_text sql;
    if (int e = keep_translated_text(item(arguments, 1), &sql.text)) return e;
    return c->fn.run(COMMON, sql.text);
  }
  if (k == "prepare") {
    if (n != 3) return code_length;
    char name[KOVA_SQL_NAME_MAX + 1];
    if (int e = read_name(item(arguments, 1), name)) return e;
    kept_text sql;
    if (int e = keep_translated_text(item(arguments, 2), &sql.text)) return e;
    // Tested after both texts are read, so an unreadable text is reported ahead of a name already
    // in use.
    if (find_statement(c, name)) {
      a.fail(dbcode::name_in_use);
      return 0;
    }
    // Allocated before the driver is called because the driver fills the area in place; the
    // statement must not move afterwards.
    auto* s = new (std::nothrow) db_statement;
    if (s == nullptr) return code_no_memory;
    std::memcpy(s->name, name, sizeof name);
    const int r = c->fn.prepare(COMMON, s->area, sql.text);
    // Only a statement that both the return value and the status accept is linked. A refused one
    // is deleted without a close call, and its name stays free.
    if (r == 0 && status[0] == 0) {
      s->next = c->first;
      c->first = s;
    } else {
      delete s;
    }
    return r;
  }
  if (k == "execute" || k == "describe" || k == "close" || k == "handle" || k == "fetch") {
    db_statement* s = nullptr;
    // Without an argument, describe and handle reach the driver with a null statement area.
    if (k == "describe" && arguments == nullptr) return c->fn.describe(COMMON, nullptr);
    if (k == "handle" && arguments == nullptr) return c->fn.handle(COMMON, nullptr);
    if (arguments == nullptr) return code_length;
    if ((k == "describe" || k == "close") && n != 2) return code_length;
    if (k == "fetch" && n != 2 && n != 3) return code_length;
    // A fetch without a third item passes 0 rows to the driver.
    int32_t rows = 0;
    if (k == "fetch" && n == 3)
      if (int e = get_one_integer(item(arguments, 2), &rows)) return e;
    if (int e = named_statement(c, arguments, a, s)) return e;
    // The status already holds 1005 here, so 0 is returned to deliver it.
    if (s == nullptr) return 0;
    // The driver gets the whole nested argument, keyword and name included, and takes what it
    // needs from it.
    if (k == "execute") return c->fn.execute(COMMON, s->area, arguments);
    if (k == "describe") return c->fn.describe(COMMON, s->area);
    if (k == "handle") return c->fn.handle(COMMON, s->area);
    if (k == "fetch") return c->fn.fetch(COMMON, s->area, rows);
    const int r = c->fn.close(COMMON, s->area);
    // Walking the links rather than the nodes lets the first statement be removed like the others.
    // The statement goes whatever the driver returned, and its name can be prepared again.
    for (db_statement** p = &c->first; *p; p = &(*p)->next) {
      if (*p == s) {
        *p = s->next;
        break;
      }
    }
    delete s;
    return r;
  }
  if (k == "commit" || k == "rollback") {
    if (arguments) return code_length;
    return k == "commit" ? c->fn.commit(COMMON) : c->fn.rollback(COMMON);
  }
  if (k == "isolation") {
    // A null level marks a request without a new value.
    if (arguments == nullptr) return c->fn.isolation(COMMON, nullptr);
    if (n != 2) return code_length;
    char level[KOVA_SQL_ISOLATION_MAX + 1];
    if (int e = get_translated_text(item(arguments, 1), level, KOVA_SQL_ISOLATION_MAX)) return e;
    return c->fn.isolation(COMMON, level);
  }
  if (k == "autocommit") {
    // -1 marks a request without a new setting, distinct from the boolean 0 and 1.
    if (arguments == nullptr) return c->fn.autocommit(COMMON, -1);
    if (n != 2) return code_length;
    int32_t flag = 0;
    if (int e = get_one_boolean(item(arguments, 1), &flag)) return e;
    return c->fn.autocommit(COMMON, flag);
  }
  // The argument goes on unchecked, and may be null.
  if (k == "tables") return c->fn.tables(COMMON, arguments);
  if (k == "columns") return c->fn.columns(COMMON, arguments);
  return c->fn.unknown(COMMON, arguments);
#undef COMMON
}

// Opens a connection under a tie number that is still free. Item 1 names the driver and items 2 to
// 4 are optional texts handed to its connect entry.
int connect(int32_t tie, const uint8_t* arguments, answer& a, ws* w) {
  const uint32_t n = item_count(arguments);
  if (n < 2) return code_length;
  char driver[KOVA_SQL_TEXT_MAX + 1];
  text_buffer<KOVA_SQL_TEXT_MAX + 1> t1;
  text_buffer<KOVA_SQL_LOGIN_MAX + 1> t2, t3;
  if (int e = get_translated_text(item(arguments, 1), driver, KOVA_SQL_TEXT_MAX)) return e;
  if (n > 2)
    if (int e = get_translated_text(item(arguments, 2), t1.text, KOVA_SQL_TEXT_MAX)) return e;
  if (n > 3)
    if (int e = get_translated_text(item(arguments, 3), t2.text, KOVA_SQL_LOGIN_MAX)) return e;
  if (n > 4)
    if (int e = get_translated_text(item(arguments, 4), t3.text, KOVA_SQL_LOGIN_MAX)) return e;
  if (find_connection(tie, w)) {
    a.fail(dbcode::connected);
    return 0;
  }
  // On the heap, since the driver's area must keep its address for as long as the connection
  // lives.
  auto* c = new (std::nothrow) db_connection;
  if (c == nullptr) return code_no_memory;
  if (int e = load_driver(driver, c, tie)) {
    delete c;
    return e;
  }
  // Omitted texts are passed as null, so the driver can tell them from empty ones.
  const int r = c->fn.connect(c->area, apl_exports(), a.data(), a.data_capacity(), a.message, a.status(),
                              n > 2 ? t1.text : nullptr, n > 3 ? t2.text : nullptr, n > 4 ? t3.text : nullptr);
  // A nonzero first status number means there is no connection: the record is dropped and the tie
  // number stays free, though the library remains loaded.
  if (a.status()[0] != 0) {
    delete c;
  } else {
    database_state& d = databases_of(w);
    c->next = d.first;
    d.first = c;
  }
  return r;
}

// An unknown tie number is no error: the loop finds nothing and the answer keeps its zero status.
int disconnect(int32_t tie, const uint8_t* arguments, answer& a, ws* w) {
  if (arguments) return code_length;
  database_state& d = databases_of(w);
  for (db_connection** p = &d.first; *p; p = &(*p)->next) {
    db_connection* c = *p;
    if (c->tie != tie) continue;
    // The driver is called while the connection is still whole; only then is it unlinked and
    // freed.
    close_all(c, apl_exports(), a.data(), a.data_capacity(), a.message, a.status());
    *p = c->next;
    free_connection(c);
    return 0;
  }
  return 0;
}

// 'datasources' and 'version': a driver opened for this call only.
int driver_query(const std::string& k, const uint8_t* arguments, answer& a) {
  if (item_count(arguments) != 2) return code_length;
  char driver[KOVA_SQL_TEXT_MAX + 1];
  if (int e = get_translated_text(item(arguments, 1), driver, KOVA_SQL_TEXT_MAX)) return e;
  // Never linked into the workspace's list or connected, so there is nothing to disconnect; only
  // its bound entries are used.
  db_connection temporary;
  if (int e = load_driver(driver, &temporary, 0)) return e;
  KOVA_SQLGlobal_t f = k == "version" ? temporary.fn.version : temporary.fn.data_sources;
  if (f == nullptr) {  // a driver without a version
    // The answer is then the integer scalar 0: with rank 0 the value stands where a vector would
    // have its length.
    uint8_t* p = a.data();
    wr32(p, 0);
    wr32(p + 4, 16);
    p[arr::type] = ty::integer;
    p[arr::type + 1] = 0;
    wr16(p + arr::rank4, 0);
    wr32(p + arr::shape, 0);
    return 0;
  }
  return f(apl_exports(), a.data(), a.data_capacity(), a.message, a.status());
}

// Writes a plain integer vector straight to the result, without status or message, newest
// connection first.
int connections(uint8_t* out, uint32_t capacity, ws* w) {
  std::vector<int32_t> ties;
  for (db_connection* c = databases_of(w).first; c; c = c->next) ties.push_back(c->tie);
  const uint64_t length = 16 + 4 * uint64_t{ties.size()};
  // Keeps 256 bytes spare beyond the vector: three ties need 16 + 12 = 28 bytes, so a capacity
  // below 284 is refused.
  if (length + connections_reserve > capacity) return code_ws_full;
  wr32(out, 0);
  wr32(out + 4, static_cast<uint32_t>(length));
  out[arr::type] = ty::integer;
  out[arr::type + 1] = 0;
  wr16(out + arr::rank4, 4);
  wr32(out + arr::shape, static_cast<uint32_t>(ties.size()));
  for (size_t i = 0; i < ties.size(); ++i) wr32(out + 16 + 4 * i, static_cast<uint32_t>(ties[i]));
  return 0;
}

struct database_layer final : database_service {
  int request(int32_t number, const uint8_t* text, const uint8_t* arguments, uint8_t* destination, uint32_t space,
              ws* w) override {
    return quadsql(number, text, arguments, destination, space, w);
  }
};

}  // namespace

// Closes what the program left open. The drivers still need buffers to write to, but their answers
// are discarded.
database_state::~database_state() {
  uint8_t scratch[least_capacity];
  char message[KOVA_SQL_MESSAGE_SIZE];
  for (db_connection* c = first; c;) {
    db_connection* next = c->next;
    int32_t status[KOVA_SQL_STATUS_COUNT] = {};
    close_all(c, apl_exports(), scratch, sizeof scratch, message, status);
    free_connection(c);
    c = next;
  }
}

database_state& databases_of(ws* w) {
  ws_context& ctx = context_of(w);
  if (!ctx.databases) ctx.databases = std::make_unique<database_state>();
  return static_cast<database_state&>(*ctx.databases);
}

// Unlike databases_of, a lookup does not create the state, so a workspace that never connected
// stays without one.
db_connection* find_connection(int32_t tie, ws* w) {
  ws_context& ctx = context_of(w);
  if (!ctx.databases) return nullptr;
  for (db_connection* c = static_cast<database_state&>(*ctx.databases).first; c; c = c->next)
    if (c->tie == tie) return c;
  return nullptr;
}

db_statement* find_statement(db_connection* c, const char* name) {
  // The comparison is exact, so case matters in statement names though not in keywords.
  for (db_statement* s = c->first; s; s = s->next)
    if (std::strcmp(s->name, name) == 0) return s;
  return nullptr;
}

int load_driver(const char* name, db_connection* c, int32_t tie) {
  const std::string path = font_to_path(name);
  // A reference into the map: a new path starts as null, and both failure returns erase the entry
  // so that a later request tries again.
  LibraryHandle*& h = loaded_libraries()[path];
  if (h == nullptr) h = host_load_library(path.c_str());
  if (h == nullptr) {
    loaded_libraries().erase(path);
    return code_no_library;
  }
  c->tie = tie;
  db_entries& f = c->fn;
  // The single & evaluates every bind, where && would stop at the first missing entry.
  const bool all = bind(h, "KOVA_SQLConnect", f.connect) & bind(h, "KOVA_SQLDisconnect", f.disconnect) &
                   bind(h, "KOVA_SQLCommit", f.commit) & bind(h, "KOVA_SQLRollback", f.rollback) &
                   bind(h, "KOVA_SQLHandle", f.handle) & bind(h, "KOVA_SQLDo", f.run) &
                   bind(h, "KOVA_SQLPrepare", f.prepare) & bind(h, "KOVA_SQLExecute", f.execute) &
                   bind(h, "KOVA_SQLDescribe", f.describe) & bind(h, "KOVA_SQLFetch", f.fetch) &
                   bind(h, "KOVA_SQLClose", f.close) & bind(h, "KOVA_SQLIsolation", f.isolation) &
                   bind(h, "KOVA_SQLAutocommit", f.autocommit) & bind(h, "KOVA_SQLTables", f.tables) &
                   bind(h, "KOVA_SQLColumns", f.columns) & bind(h, "KOVA_SQLDataSources", f.data_sources) &
                   bind(h, "KOVA_SQLUnknown", f.unknown);
  // Left out of the test, since a driver may lack this entry.
  bind(h, "KOVA_SQLVersion", f.version);
  if (!all) {
    host_unload_library(h);
    loaded_libraries().erase(path);
    // The slots would otherwise point into the unloaded library.
    c->fn = db_entries{};
    return code_no_entry;
  }
  // Set last, so a connection with a library has all its required entries bound.
  c->library = h;
  return 0;
}

int quadsql(int32_t tie, const uint8_t* keyword, const uint8_t* arguments, uint8_t* result, uint32_t capacity,
            ws* w) {
  char text[KOVA_SQL_TEXT_MAX + 1];
  if (int e = get_translated_text(keyword, text, KOVA_SQL_TEXT_MAX)) return e;
  if (capacity < least_capacity) return code_ws_full;
  const std::string k = lower(text);
  if (k == "connections") return connections(result, capacity, w);
  // 28 + 256 = 284 bytes at least, which leaves the drivers 208 or more for data.
  if (capacity < answer_head + least_capacity) return code_ws_full;

  // Three items: status 0 0 0 0, an empty message, empty data.
  answer a{result, capacity};
  wr32(result, 0);
  result[arr::type] = ty::nested;
  result[arr::type + 1] = 0;
  wr16(result + arr::rank4, 4);
  wr32(result + arr::shape, 3);
  // Offsets count from the start of the block: 28 for status, 60 for message, 76 for data.
  wr32(result + 16, answer_head);
  wr32(result + 20, answer_head + status_length);
  wr32(result + 24, answer_head + status_length + empty_text);
  uint8_t* status = result + answer_head;
  wr32(status, 0);
  wr32(status + 4, status_length);
  status[arr::type] = ty::integer;
  status[arr::type + 1] = 0;
  wr16(status + arr::rank4, 4);
  wr32(status + arr::shape, KOVA_SQL_STATUS_COUNT);
  std::memset(a.status(), 0, 4 * KOVA_SQL_STATUS_COUNT);
  put_empty_text(result + answer_head + status_length);
  put_empty_text(a.data());

  int r;
  if (k == "connect") r = connect(tie, arguments, a, w);
  else if (k == "disconnect") r = disconnect(tie, arguments, a, w);
  else if (k == "datasources" || k == "version") r = driver_query(k, arguments, a);
  else r = despatch_call(find_connection(tie, w), text, arguments, a);
  // On an error code the half-built block is left as it is, without its total length.
  if (r != 0) return r;

  uint8_t* message = result + answer_head + status_length;
  if (a.message[0] != 0) {
    // The message, in the internal set, and no data.
    a.message[KOVA_SQL_MESSAGE_SIZE - 1] = 0;
    const uint32_t n = static_cast<uint32_t>(std::strlen(a.message));
    // Rounded up to whole words: a message of 5 bytes takes 16 + 8 = 24, so the empty data item
    // starts at 84 and the block ends at 100.
    const uint32_t length = empty_text + ((n + 3) & ~3u);
    if (answer_head + status_length + length + empty_text > capacity) return code_ws_full;
    put_empty_text(message);
    wr32(message + 4, length);
    wr32(message + arr::shape, n);
    for (uint32_t i = 0; i < n; ++i) message[16 + i] = fontin(static_cast<uint8_t>(a.message[i]));
    // Clears the padding, three bytes in that example.
    std::memset(message + 16 + n, 0, length - empty_text - n);
    put_empty_text(message + length);
    wr32(result + 24, answer_head + status_length + length);
    wr32(result + 4, answer_head + status_length + length + empty_text);
    return 0;
  }
  // The length word of the data item. If nothing was written there it is still 16, and the whole
  // answer is 92 bytes.
  const uint32_t data_length = rd32(a.data() + 4);
  if (data_length > a.data_capacity()) return code_ws_full;
  wr32(result + 4, answer_head + status_length + empty_text + data_length);
  return 0;
}

void install_database_layer() {
  // Static, because the service keeps a pointer to it after this function returns.
  static database_layer layer;
  set_database_service(&layer);
}

}  // namespace kova
