/* A recording external-object library for the C++ tests: every Open, New,
 * Delete and Close is appended to a log that the test reads through
 * kovaobj_record_log(). Each Open is numbered; New hands out the handles
 * 1, 2, ... of its interface. The method Twice answers its own handle twice
 * in a vector, Pair a nested vector of its handle and a NaN, and the
 * property Minus a minus zero and an infinity.
 *
 * Classes: every object is of the class 100 ("Rec.Thing"), whose parent is
 * 200, a root class. Clone makes new handles; Unbox gives ten times the
 * handle; GetClass gives the class 100; Setup answers "ready"; Call
 * answers its argument. An event queued with kovaobj_record_queue_event
 * comes from GetNextEvent once: its handler text, the event name "Click",
 * its target (the handle queued) and the arguments 1 2 3.
 * Faults a library may commit: the method Long fails with 300 bytes of
 * error text and no terminator, Huge answers an array longer than its
 * area, Wild an array whose shape claims more than it holds. QuadNL gives
 * its names unsorted. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kova_objlib.h"

/* Answers interpreter calls with small fixed or handle-derived arrays written straight into the
   caller's area, and logs the calls that matter to the tests. Open allocates a context holding its
   number and a handle counter, and Close frees it; the log, the open count and the queued event
   are statics shared by every context. An answering function checks the area size first and
   returns 4 when it is too small, then lets header() clear and describe the array, then fills in
   dimensions and data. Objects have no storage of their own: a handle is just a number. */
#define EXPORT __attribute__((visibility("default")))

typedef struct state {
  /* Position of this context among the opens since the last reset; it is the number before the
     colon in the new and delete entries. */
  int id;
  /* Last handle given out. New and Clone both raise it before use, so the first handle is 1 and
     the two never give the same one within a context. */
  uint32_t next;
} state;

/* Kept outside the contexts so that the entries can still be read after Close has freed the state. */
static char log_text[8192];
static int opens;
static char event_text[256];
static uint32_t event_target;

/* Adds one entry at the end of the log. Formats that use only the first number still get a second
   argument, which snprintf ignores. */
static void note(const char* format, int a, unsigned b) {
  size_t n = strlen(log_text);
  /* The longest entry, a classref with two full-width numbers, takes under 40 bytes with its
     terminator, so an entry is stored whole or not at all. Once the log is that full, later
     entries are dropped too. */
  if (n + 40 < sizeof log_text) snprintf(log_text + n, sizeof log_text - n, format, a, b);
}

EXPORT const char* kovaobj_record_log(void) { return log_text; }
/* Restarts the numbering at 1 for contexts opened from now on; contexts that are already open keep
   their id and their handle counter. */
EXPORT void kovaobj_record_reset(void) {
  log_text[0] = 0;
  opens = 0;
  event_text[0] = 0;
}
EXPORT void kovaobj_record_queue_event(const char* handler, uint32_t target) {
  /* Copies at most 255 bytes, so the last byte of the static buffer keeps its initial zero and a
     longer handler text is cut but still terminated. */
  strncpy(event_text, handler, sizeof event_text - 1);
  event_target = target;
}

static void wr32(void* p, uint32_t v) { memcpy(p, &v, 4); }
static void wr16(void* p, uint16_t v) { memcpy(p, &v, 2); }

/* Lays out the common front of an array: length at 4, type at 8, and at 10 the byte size of the
   dimensions, which start at 12. Data follows the dimensions, so at 12 for a scalar, 16 for a
   vector and 20 for a matrix. It clears the full length, so callers must check the area size
   before it and write dimensions and data after it. */
static void header(uint8_t* p, uint32_t length, uint8_t type, uint16_t rank) {
  memset(p, 0, length);
  wr32(p + 4, length);
  p[8] = type;
  wr16(p + 10, (uint16_t)(4 * rank));
}

EXPORT int32_t KOVAObj_Open(void** context, void** extra) {
  (void)extra;
  state* s = calloc(1, sizeof *s);
  if (s == NULL) return 68;
  s->id = ++opens;
  *context = s;
  note("open %d;", s->id, 0);
  return 0;
}

EXPORT int32_t KOVAObj_Close(void** context) {
  state* s = *context;
  /* Logged before the free because the entry needs the id. */
  note("close %d;", s->id, 0);
  free(s);
  *context = NULL;
  return 0;
}

EXPORT int32_t KOVAObj_New(void* context, uint32_t* handle, const void* argument, const kova_exports* x,
                           char* error) {
  (void)argument;
  (void)x;
  (void)error;
  state* s = context;
  *handle = ++s->next;
  note("new %d:%u;", s->id, *handle);
  return 0;
}

EXPORT int32_t KOVAObj_Delete(void* context, uint32_t handle) {
  state* s = context;
  /* Only the log changes: there is nothing to release, and the number is not handed out again. */
  note("delete %d:%u;", s->id, handle);
  return 0;
}

EXPORT int32_t KOVAObj_GetProperty(void* context, uint32_t handle, int32_t is_class, const char* name, void* area,
                                   uint32_t size, const kova_exports* x, char* error, int32_t as_reference) {
  (void)context;
  (void)handle;
  (void)is_class;
  (void)x;
  (void)error;
  (void)as_reference;
  uint8_t* p = area;
  if (strcmp(name, "Minus") == 0) {
    double v[2] = {-0.0, -INFINITY};
    if (size < 36) return 4;
    header(p, 36, 9, 1);
    wr32(p + 12, 2);
    /* The doubles are copied as raw bytes, which preserves the sign bit of the minus zero. */
    memcpy(p + 16, v, 16);
    return 0;
  }
  return 28;
}

EXPORT int32_t KOVAObj_SetProperty(void* context, uint32_t handle, int32_t is_class, const char* name,
                                   const void* value, const kova_exports* x, char* error) {
  (void)context;
  (void)handle;
  (void)is_class;
  (void)name;
  (void)value;
  (void)x;
  (void)error;
  return 0;
}

EXPORT int32_t KOVAObj_RunMethod(void* context, uint32_t handle, int32_t is_class, const char* name,
                                 const void* argument, void* area, uint32_t size, const kova_exports* x,
                                 char* error, int32_t as_reference) {
  (void)context;
  (void)is_class;
  (void)argument;
  (void)x;
  (void)as_reference;
  uint8_t* p = area;
  if (strcmp(name, "Twice") == 0) {
    if (size < 24) return 4;
    header(p, 24, 14, 1);
    wr32(p + 12, 2);
    wr32(p + 16, handle);
    wr32(p + 20, handle);
    return 0;
  }
  if (strcmp(name, "Pair") == 0) {
    /* (handle)(NaN): two scalar items after the 24-byte vector. */
    double nan_value = nan("");
    /* One outer vector and two items in one block: 24 bytes (12 of header, 4 of dimension, two
       4-byte offsets), then 16 for the handle scalar and 20 for the double scalar, 60 in all. */
    if (size < 24 + 16 + 20) return 4;
    header(p, 24 + 16 + 20, 15, 1);
    wr32(p + 12, 2);
    /* Item offsets count from the start of the outer array: the handle item begins at 24 and the
       NaN item at 24 + 16 = 40. */
    wr32(p + 16, 24);
    wr32(p + 20, 40);
    header(p + 24, 16, 14, 0);
    wr32(p + 24 + 12, handle);
    header(p + 40, 20, 9, 0);
    memcpy(p + 40 + 12, &nan_value, 8);
    return 0;
  }
  if (strcmp(name, "Long") == 0) {
    /* KOVAOBJ_ERROR_SIZE bytes and more, none of them a terminator. */
    memset(error, x->fontin('x'), KOVAOBJ_ERROR_SIZE);
    return 12;
  }
  if (strcmp(name, "Huge") == 0) {
    if (size < 16) return 4;
    /* The header is built with the true 16 bytes and only then is the length overwritten. Passing
       the false length to header() would make its memset run past the area. */
    header(p, 16, 7, 0);
    wr32(p + 4, size + 64);
    return 0;
  }
  if (strcmp(name, "Wild") == 0) {
    if (size < 20) return 4;
    header(p, 20, 7, 1);
    /* The shape claims a million elements while the length stays 20, which leaves room for a
       single 4-byte one. */
    wr32(p + 12, 1000000);
    return 0;
  }
  if (strcmp(name, "Void") == 0) {
    if (size < 16) return 4;
    /* Nothing is stored after the header, so the cleared data word makes this a reference to
       handle 0. */
    header(p, 16, 14, 0);
    return 0;
  }
  strcpy(error, "");
  return 28;
}

EXPORT int32_t KOVAObj_ToString(void* context, uint32_t handle, int32_t is_class, void* area, uint32_t size,
                                const kova_exports* x, char* error) {
  (void)context;
  (void)handle;
  (void)is_class;
  (void)area;
  (void)size;
  (void)x;
  (void)error;
  return 12;
}

EXPORT int32_t KOVAObj_GetClassName(void* context, uint32_t handle, int32_t is_class, void* area, uint32_t size,
                                    const kova_exports* x, char* error) {
  (void)context;
  (void)handle;
  (void)is_class;
  (void)error;
  static const char name[] = "Rec.Thing";
  uint8_t* p = area;
  /* 16 bytes before the text plus 9 characters is 25, rounded up to a multiple of 4. */
  if (size < 28) return 4;
  header(p, 28, 11, 1);
  wr32(p + 12, 9);
  for (int i = 0; i < 9; ++i) p[16 + i] = x->fontin((uint8_t)name[i]);
  return 0;
}

/* Answers a character matrix of 2 rows by 5 columns, one name per row. The mask goes into the log
   but does not filter the names. */
EXPORT int32_t KOVAObj_QuadNL(void* context, uint32_t handle, int32_t is_class, uint32_t mask, void* area,
                              uint32_t size, const kova_exports* x, char* error) {
  /* Both rows run together: the blank is the padding that brings the first name to 5 characters,
     so the second starts at index 5. */
  static const char names[] = "Zeta Alpha";
  uint8_t* p = area;
  (void)handle;
  (void)is_class;
  (void)error;
  note("nl %d:%u;", ((state*)context)->id, mask);
  if (size < 32) return 4;
  header(p, 32, 11, 2);
  wr32(p + 12, 2);
  wr32(p + 16, 5);
  for (int i = 0; i < 10; ++i) p[20 + i] = x->fontin((uint8_t)names[i]);
  return 0;
}

EXPORT int32_t KOVAObj_QuadDESC(void* context, uint32_t handle, int32_t is_class, uint32_t mask, void* area,
                                uint32_t size, const kova_exports* x, char* error) {
  /* Forwards everything, so this call appears in the log as an nl entry as well. */
  return KOVAObj_QuadNL(context, handle, is_class, mask, area, size, x, error);
}

/* Builds a scalar reference in 16 bytes; the handle sits at 12 because a scalar has no dimensions. */
static int32_t one_ref(void* area, uint32_t size, uint32_t handle) {
  if (size < 16) return 4;
  header(area, 16, 14, 0);
  wr32((uint8_t*)area + 12, handle);
  return 0;
}

static int32_t text_answer(void* area, uint32_t size, const char* text, const kova_exports* x) {
  uint8_t* p = area;
  uint32_t n = (uint32_t)strlen(text);
  /* Rounds the total up to a multiple of 4: "ready" needs 16 + 5 = 21 bytes, and (21 + 3) & ~3
     gives 24. The dimension still says 5, and the padding stays zero. */
  uint32_t length = (16 + n + 3) & ~3u;
  if (size < length) return 4;
  header(p, length, 11, 1);
  wr32(p + 12, n);
  for (uint32_t i = 0; i < n; ++i) p[16 + i] = x->fontin((uint8_t)text[i]);
  return 0;
}

EXPORT int32_t KOVAObj_ClassRef(void* context, uint32_t handle, void* area, uint32_t size, const kova_exports* x,
                                char* error) {
  (void)x;
  (void)error;
  note("classref %d:%u;", ((state*)context)->id, handle);
  return one_ref(area, size, 100);
}

EXPORT int32_t KOVAObj_Parent(void* context, uint32_t handle, int32_t is_class, void* area, uint32_t size,
                              const kova_exports* x, char* error) {
  (void)x;
  (void)error;
  /* The first number here is is_class, not the context id as in most other entries. */
  note("parent %d:%u;", is_class, handle);
  (void)context;
  /* An instance, or class 100 itself, answers 200. Any other class, 200 included, answers 0, which
     ends a walk up the parents. */
  if (!is_class || handle == 100) return one_ref(area, size, 200);
  return one_ref(area, size, 0);
}

EXPORT int32_t KOVAObj_Clone(void* context, uint32_t handle, uint32_t count, void* area, uint32_t size,
                             const kova_exports* x, char* error) {
  state* s = context;
  uint8_t* p = area;
  (void)x;
  (void)error;
  note("clone %d:%u;", (int)count, handle);
  if (size < 16 + 4 * count) return 4;
  header(p, 16 + 4 * count, 14, 1);
  wr32(p + 12, count);
  /* Continues the counter that New uses: with handle 1 already given out, a count of 2 answers the
     vector 2 3 in 24 bytes. */
  for (uint32_t i = 0; i < count; ++i) wr32(p + 16 + 4 * i, ++s->next);
  return 0;
}

EXPORT int32_t KOVAObj_Unbox(void* context, uint32_t handle, int32_t is_class, void* area, uint32_t size,
                             const kova_exports* x, char* error) {
  (void)context;
  (void)is_class;
  (void)x;
  (void)error;
  if (size < 16) return 4;
  header(area, 16, 7, 0);
  wr32((uint8_t*)area + 12, 10 * handle);
  return 0;
}

EXPORT int32_t KOVAObj_GetClass(void* context, const void* argument, void* area, uint32_t size,
                                const kova_exports* x, char* error) {
  (void)context;
  (void)argument;
  (void)x;
  (void)error;
  return one_ref(area, size, 100);
}

EXPORT int32_t KOVAObj_Setup(void* context, const void* argument, void* area, uint32_t size,
                             const kova_exports* x, char* error) {
  (void)context;
  (void)argument;
  (void)error;
  return text_answer(area, size, "ready", x);
}

EXPORT int32_t KOVAObj_Call(void* context, const void* argument, void* area, uint32_t size, const kova_exports* x,
                            char* error, int32_t flags) {
  uint32_t length;
  (void)x;
  (void)error;
  /* The argument's own length field at offset 4 tells how much to copy; the log shows it after the
     flags. */
  memcpy(&length, (const uint8_t*)argument + 4, 4);
  note("call %d:%u;", flags, length);
  (void)context;
  if (length > size) return 4;
  /* The argument may already be the area, and then nothing has to move; memmove also copes with a
     partial overlap. */
  if (argument != area) memmove(area, argument, length);
  return 0;
}

EXPORT int32_t KOVAObj_GetNextEvent(void* context, void* area, uint32_t size, const kova_exports* x, char* error) {
  (void)context;
  (void)error;
  if (event_text[0] == 0) return 28;
  /* The text must be copied out before the next line empties the buffer. The target is left as it
     is, so GetEventTarget can still be asked afterwards. */
  int32_t r = text_answer(area, size, event_text, x);
  event_text[0] = 0;
  return r;
}

EXPORT int32_t KOVAObj_GetEventName(void* context, void* area, uint32_t size, const kova_exports* x, char* error) {
  (void)context;
  (void)error;
  return text_answer(area, size, "Click", x);
}

EXPORT int32_t KOVAObj_GetEventTarget(void* context, void* area, uint32_t size, const kova_exports* x,
                                      char* error) {
  (void)context;
  (void)x;
  (void)error;
  return one_ref(area, size, event_target);
}

EXPORT int32_t KOVAObj_GetEventArgs(void* context, void* area, uint32_t size, const kova_exports* x, char* error) {
  uint8_t* p = area;
  (void)context;
  (void)x;
  (void)error;
  if (size < 28) return 4;
  header(p, 28, 7, 1);
  wr32(p + 12, 3);
  for (uint32_t i = 0; i < 3; ++i) wr32(p + 16 + 4 * i, i + 1);
  return 0;
}
