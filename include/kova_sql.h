/* The entry points of a ⎕SQL database driver: a shared library that exports
 * these eighteen functions by name (all but KOVA_SQLVersion are required).
 *
 * Every entry returns 0 or an interpreter error code (4 when its data do not
 * fit the capacity it was given). It writes its data as one array object at
 * `data`, in at most `capacity` bytes, and may write a NUL-ended message (at
 * most KOVA_SQL_MESSAGE_SIZE bytes with the NUL, in the font encoding) and
 * the KOVA_SQL_STATUS_COUNT status elements; a failure of the database sets
 * status[0] to 1 and status[1] to its code. When a message is written the
 * interpreter answers it and drops the data.
 *
 * Texts that the interpreter passes (SQL, connection texts, isolation
 * levels) are NUL-ended in the font encoding (see kova_exports: fontin,
 * then convert_to_unicode). Argument values (`arguments`) are the request's
 * nested array as APL holds it, item 0 the keyword; their characters are in
 * the internal set. Texts in built objects are in the internal set too.
 *
 * The array object layout (offsets in bytes, native byte order):
 *   0  u32  0              4  u32  length of the whole object
 *   8  u8   type code      9  u8   0
 *   10 u16  rank x 4       12 rank x u32 shape, then the elements
 * The length is 12 + 4 x rank + the data, rounded up to a multiple of 4.
 * A nested object's elements are u32 offsets of its items' objects from
 * its own start; the items lie inside it and its length covers them. An
 * empty nested object keeps one element, the offset of its prototype. */
#ifndef KOVA_SQL_H
#define KOVA_SQL_H

#include <stdint.h>

#include "kova_exports.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The area of a connection and of a statement that belongs to the driver. */
#define KOVA_SQL_AREA_SIZE 256
/* The message buffer, NUL included. */
#define KOVA_SQL_MESSAGE_SIZE 512
#define KOVA_SQL_STATUS_COUNT 4
/* Longest texts the interpreter passes (characters, NUL not counted). */
#define KOVA_SQL_NAME_MAX 127      /* a statement name */
#define KOVA_SQL_TEXT_MAX 1023     /* the keyword, the driver's name, the first connect text */
#define KOVA_SQL_LOGIN_MAX 99      /* the second and third connect texts */
#define KOVA_SQL_ISOLATION_MAX 511 /* an isolation level */

/* Offsets and type codes of the array object layout. */
#define KOVA_OBJ_LENGTH 4
#define KOVA_OBJ_TYPE 8
#define KOVA_OBJ_RANK4 10
#define KOVA_OBJ_SHAPE 12
#define KOVA_TYPE_BOOLEAN 5
#define KOVA_TYPE_INTEGER 7
#define KOVA_TYPE_FLOAT 9
#define KOVA_TYPE_CHARACTER 11
#define KOVA_TYPE_NESTED 15

/* The first six arguments of every entry that works on a connection. */
#define KOVA_SQL_COMMON \
  void *connection, const kova_exports *exports, uint8_t *data, uint32_t capacity, char *message, int32_t *status

/* t1, t2, t3: items 2, 3 and 4 of the request (null when absent); for the
 * drivers of this system the database, then a user and a password. */
int KOVA_SQLConnect(KOVA_SQL_COMMON, const char *t1, const char *t2, const char *t3);
int KOVA_SQLDisconnect(KOVA_SQL_COMMON);
int KOVA_SQLCommit(KOVA_SQL_COMMON);
int KOVA_SQLRollback(KOVA_SQL_COMMON);
int KOVA_SQLHandle(KOVA_SQL_COMMON, void *statement);     /* statement may be null */
int KOVA_SQLDo(KOVA_SQL_COMMON, const char *sql);
int KOVA_SQLPrepare(KOVA_SQL_COMMON, void *statement, const char *sql);
int KOVA_SQLExecute(KOVA_SQL_COMMON, void *statement, const uint8_t *arguments);
int KOVA_SQLDescribe(KOVA_SQL_COMMON, void *statement);   /* statement may be null */
int KOVA_SQLFetch(KOVA_SQL_COMMON, void *statement, int32_t rows);  /* rows 0: all */
int KOVA_SQLClose(KOVA_SQL_COMMON, void *statement);
int KOVA_SQLIsolation(KOVA_SQL_COMMON, const char *level);  /* level may be null */
int KOVA_SQLAutocommit(KOVA_SQL_COMMON, int32_t flag);      /* -1: only ask */
int KOVA_SQLTables(KOVA_SQL_COMMON, const uint8_t *arguments);   /* arguments may be null */
int KOVA_SQLColumns(KOVA_SQL_COMMON, const uint8_t *arguments);
int KOVA_SQLDataSources(const kova_exports *exports, uint8_t *data, uint32_t capacity, char *message,
                        int32_t *status);
int KOVA_SQLVersion(const kova_exports *exports, uint8_t *data, uint32_t capacity, char *message, int32_t *status);
int KOVA_SQLUnknown(KOVA_SQL_COMMON, const uint8_t *arguments);

/* The same entries as pointer types, for the loader. */
typedef int (*KOVA_SQLConnect_t)(KOVA_SQL_COMMON, const char *, const char *, const char *);
typedef int (*KOVA_SQLPlain_t)(KOVA_SQL_COMMON);
typedef int (*KOVA_SQLStatement_t)(KOVA_SQL_COMMON, void *);
typedef int (*KOVA_SQLText_t)(KOVA_SQL_COMMON, const char *);
typedef int (*KOVA_SQLPrepare_t)(KOVA_SQL_COMMON, void *, const char *);
typedef int (*KOVA_SQLExecute_t)(KOVA_SQL_COMMON, void *, const uint8_t *);
typedef int (*KOVA_SQLFetch_t)(KOVA_SQL_COMMON, void *, int32_t);
typedef int (*KOVA_SQLFlag_t)(KOVA_SQL_COMMON, int32_t);
typedef int (*KOVA_SQLArguments_t)(KOVA_SQL_COMMON, const uint8_t *);
typedef int (*KOVA_SQLGlobal_t)(const kova_exports *, uint8_t *, uint32_t, char *, int32_t *);

#ifdef __cplusplus
}
#endif

#endif
