// The database drivers called directly, as the interpreter calls them:
// answers that do not fit come again whole, and a password reaches the
// server without showing up anywhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/apl_exports.h"
#include "core/values.h"
#include "host/charset.h"
#include "host/library_loader.h"
#include "kova_sql.h"
#include "sysfn/host_results.h"

namespace kova {
namespace {

using block = std::vector<uint8_t>;

// Text in the font encoding, as the interpreter hands it over.
std::string font(const std::string& utf8) {
  std::string out;
  // The codes go through fontout one by one, giving one byte for each internal code and not for
  // each UTF-8 byte.
  for (uint8_t c : utf8_to_internal(utf8).text) out += static_cast<char>(fontout(c));
  return out;
}

// Lays out an array block by hand: 16 bytes of header, then the text padded to a multiple of four.
// "execute" has 7 characters, so the block takes 16 + 8 = 24 bytes, while the shape still says 7.
block char_vector(const std::string& utf8) {
  const auto text = utf8_to_internal(utf8).text;
  block b(16 + ((text.size() + 3) & ~size_t{3}), 0);
  wr32(b.data() + 4, static_cast<uint32_t>(b.size()));
  b[arr::type] = ty::character;
  // The rank is held times four: 4 for a vector, while integer_scalar leaves it 0.
  wr16(b.data() + arr::rank4, 4);
  wr32(b.data() + arr::shape, static_cast<uint32_t>(text.size()));
  std::memcpy(b.data() + 16, text.data(), text.size());
  return b;
}

// A scalar has no shape word, so its value sits where a vector keeps its length and the block ends
// at 16 bytes.
block integer_scalar(int32_t v) {
  block b(16, 0);
  wr32(b.data() + 4, 16);
  b[arr::type] = ty::integer;
  wr32(b.data() + arr::shape, static_cast<uint32_t>(v));
  return b;
}

// The items follow a table of offsets counted from the start of the outer block. For the three
// arguments used below the head is 16 + 12 = 28, the items start at 28, 52 and 72, and the whole
// is 88 bytes long.
block nested(const std::vector<block>& items) {
  const uint32_t head = 16 + 4 * static_cast<uint32_t>(items.size());
  block b(head, 0);
  b[arr::type] = ty::nested;
  wr16(b.data() + arr::rank4, 4);
  wr32(b.data() + arr::shape, static_cast<uint32_t>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    // The size before the insert is the offset at which the item will land, so this must come
    // first. Going through b.data() each time matters too, since the insert may move the storage.
    wr32(b.data() + 16 + 4 * i, static_cast<uint32_t>(b.size()));
    b.insert(b.end(), items[i].begin(), items[i].end());
  }
  wr32(b.data() + 4, static_cast<uint32_t>(b.size()));
  return b;
}

// Holds the library for one test. Pointers from entry are good only while this object lives,
// because the destructor unloads the code they point to.
struct driver {
  LibraryHandle* library;
  explicit driver(const char* name) : library(host_load_library((std::string(KOVA_DRIVER_DIR "/") + name).c_str())) {}
  ~driver() { host_unload_library(library); }
  template <typename F>
  F entry(const char* symbol) {
    // Nothing checks that F fits the symbol; the caller must name the matching type from
    // kova_sql.h.
    return reinterpret_cast<F>(host_find_routine(library, symbol));
  }
};

struct call {
  alignas(16) uint8_t connection[KOVA_SQL_AREA_SIZE] = {};
  alignas(16) uint8_t statement[KOVA_SQL_AREA_SIZE] = {};
  block data = block(1 << 16, 0);
  char message[KOVA_SQL_MESSAGE_SIZE] = {};
  int32_t status[KOVA_SQL_STATUS_COUNT] = {};
  // Clears only what one call reports. The connection and statement areas stay as they are, since
  // a driver is given the same ones again in later calls.
  void reset() {
    message[0] = 0;
    std::memset(status, 0, sizeof status);
  }
};

TEST(SqliteDriver, AnAnswerThatDoesNotFitComesWholeNextTime) {
  driver d("kova_sqlite.so");
  ASSERT_NE(d.library, nullptr);
  const kova_exports* x = apl_exports();
  call c;
  auto connect = d.entry<KOVA_SQLConnect_t>("KOVA_SQLConnect");
  auto run = d.entry<KOVA_SQLText_t>("KOVA_SQLDo");
  auto prepare = d.entry<KOVA_SQLPrepare_t>("KOVA_SQLPrepare");
  auto execute = d.entry<KOVA_SQLExecute_t>("KOVA_SQLExecute");
  auto fetch = d.entry<KOVA_SQLFetch_t>("KOVA_SQLFetch");
  auto close = d.entry<KOVA_SQLStatement_t>("KOVA_SQLClose");
  auto disconnect = d.entry<KOVA_SQLPlain_t>("KOVA_SQLDisconnect");
// Names the locals c and x, so it works only inside this test and is undefined at its end.
#define COMMON c.connection, x, c.data.data(), static_cast<uint32_t>(c.data.size()), c.message, c.status
  // Two results have to be checked: the return value, which is 4 for an answer that does not fit,
  // and status[0], which reports a failure of the database with its text in message. The font
  // temporary lives until the call has returned.
  ASSERT_EQ(connect(COMMON, font(":memory:").c_str(), nullptr, nullptr), 0);
  ASSERT_EQ(c.status[0], 0) << c.message;
  ASSERT_EQ(run(COMMON, font("CREATE TABLE t (a INTEGER, b TEXT); WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL "
                             "SELECT i + 1 FROM k WHERE i < 10) INSERT INTO t SELECT i, 'row ' || i FROM k")
                            .c_str()),
            0);
  ASSERT_EQ(c.status[0], 0) << c.message;
  EXPECT_EQ(rd32(c.data.data() + arr::shape), 10u);  // rows changed
  ASSERT_EQ(prepare(COMMON, c.statement, font("SELECT a, b FROM t WHERE a > ? ORDER BY a").c_str()), 0);
  // The 3 takes the place of the question mark, so rows 4 to 10 qualify, seven in all.
  const block args = nested({char_vector("execute"), char_vector("s"), integer_scalar(3)});
  ASSERT_EQ(execute(COMMON, c.statement, args.data()), 0);
  ASSERT_EQ(c.status[0], 0) << c.message;

  // Five rows do not fit in 200 bytes: WS FULL, and nothing is lost.
  EXPECT_EQ(fetch(c.connection, x, c.data.data(), 200, c.message, c.status, c.statement, 5), 4);
  ASSERT_EQ(fetch(COMMON, c.statement, 5), 0);
  ASSERT_TRUE(host_array_sound(c.data.data(), static_cast<uint32_t>(c.data.size()), false));
  const uint8_t* m = c.data.data();
  EXPECT_EQ(m[arr::type], ty::nested);
  EXPECT_EQ(rd32(m + arr::shape), 5u);
  EXPECT_EQ(rd32(m + arr::shape + 4), 2u);
  // A matrix has two shape words, so its offsets start at 20 and not at 16. The first item must be
  // 4; had the refused fetch used up its five rows, it would be 9.
  const uint8_t* first = m + rd32(m + 20);
  EXPECT_EQ(first[arr::type], ty::integer);
  EXPECT_EQ(rd32(first + arr::shape), 4u);
  ASSERT_EQ(fetch(COMMON, c.statement, 0), 0);
  EXPECT_EQ(rd32(c.data.data() + arr::shape), 2u);  // 9 and 10
  close(COMMON, c.statement);
  disconnect(COMMON);
#undef COMMON
}

// The server's folder and password, from the fixture's state file.
bool fixture(std::string& folder, std::string& password) {
  // The state file's first line is the folder and the password is the first line of a file in it.
  // If either cannot be read the answer is false, and the test fails instead of being skipped.
  std::ifstream state(KOVA_PG_STATE);
  if (!std::getline(state, folder)) return false;
  std::ifstream p(folder + "/password");
  return static_cast<bool>(std::getline(p, password));
}

TEST(PgDriver, APasswordReachesTheServerAndIsNeverShown) {
  std::string folder, password;
  ASSERT_TRUE(fixture(folder, password)) << "the PostgreSQL fixture is not running";
  driver d("kova_pg.so");
  ASSERT_NE(d.library, nullptr);
  const kova_exports* x = apl_exports();
  auto connect = d.entry<KOVA_SQLConnect_t>("KOVA_SQLConnect");
  auto disconnect = d.entry<KOVA_SQLPlain_t>("KOVA_SQLDisconnect");
  auto run = d.entry<KOVA_SQLText_t>("KOVA_SQLDo");
  const std::string info = font("host=" + folder + " dbname=postgres");
  const std::string user = font("kova");
  call c;
#define COMMON c.connection, x, c.data.data(), static_cast<uint32_t>(c.data.size()), c.message, c.status
  // A wrong password (and none) is refused; the message names neither.
  const std::string wrong = password.substr(0, 16) + "0wrong0";
  // The cast gives both entries one type, which the braced list needs. The wrong password starts
  // with 16 characters of the real one, so the searches below would catch either part in the
  // message.
  for (const char* attempt : {wrong.c_str(), static_cast<const char*>(nullptr)}) {
    c.reset();
    ASSERT_EQ(connect(COMMON, info.c_str(), user.c_str(), attempt ? font(attempt).c_str() : nullptr), 0);
    EXPECT_EQ(c.status[0], 1);
    EXPECT_NE(c.message[0], 0);
    EXPECT_EQ(std::string(c.message).find(password.substr(0, 8)), std::string::npos) << c.message;
    EXPECT_EQ(std::string(c.message).find("0wrong0"), std::string::npos) << c.message;
  }
  c.reset();
  // Connects in the same area that the two refused attempts used, so a failure must leave it fit
  // for another connect.
  ASSERT_EQ(connect(COMMON, info.c_str(), user.c_str(), font(password).c_str()), 0);
  ASSERT_EQ(c.status[0], 0) << c.message;
  ASSERT_EQ(run(COMMON, font("SELECT 1").c_str()), 0);
  EXPECT_EQ(c.status[0], 0) << c.message;
  disconnect(COMMON);
#undef COMMON
}

// With no server where libpq's settings point, 'datasources' answers the
// connection's failure as its message.
TEST(PgDriver, DataSourcesWithoutAServerAnswerWhy) {
  driver d("kova_pg.so");
  ASSERT_NE(d.library, nullptr);
  auto sources = d.entry<KOVA_SQLGlobal_t>("KOVA_SQLDataSources");
  ASSERT_NE(sources, nullptr);
  const char* old_host = std::getenv("PGHOST");
  // Copied before setenv, which may invalidate the pointer from getenv; afterwards old_host is
  // only tested for null. The checks that follow are EXPECTs, so a failing one still reaches the
  // line that restores the variable.
  const std::string kept = old_host ? old_host : "";
  setenv("PGHOST", "/nonexistent/kova-no-server", 1);
  call c;
  EXPECT_EQ(sources(apl_exports(), c.data.data(), static_cast<uint32_t>(c.data.size()), c.message, c.status), 0);
  EXPECT_EQ(c.status[0], 1);
  EXPECT_NE(std::string(c.message).find("kova-no-server"), std::string::npos) << c.message;
  if (old_host) setenv("PGHOST", kept.c_str(), 1); else unsetenv("PGHOST");
}

}  // namespace
}  // namespace kova
