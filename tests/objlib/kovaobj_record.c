/* A recording external-object library for the C++ tests: every Open, New,
 * Delete and Close is appended to a log that the test reads through
 * kovaobj_record_log(). Each Open is numbered; New hands out the handles
 * 1, 2, ... of its interface. The method Twice answers its own handle twice
 * in a vector, Pair a nested vector of its handle and a NaN, and the
 * property Minus a minus zero and an infinity. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kova_objlib.h"

#define EXPORT __attribute__((visibility("default")))

typedef struct state {
  int id;
  uint32_t next;
} state;

static char log_text[8192];
static int opens;

static void note(const char* format, int a, unsigned b) {
  size_t n = strlen(log_text);
  if (n + 40 < sizeof log_text) snprintf(log_text + n, sizeof log_text - n, format, a, b);
}

EXPORT const char* kovaobj_record_log(void) { return log_text; }
EXPORT void kovaobj_record_reset(void) {
  log_text[0] = 0;
  opens = 0;
}

static void wr32(void* p, uint32_t v) { memcpy(p, &v, 4); }
static void wr16(void* p, uint16_t v) { memcpy(p, &v, 2); }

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
    if (size < 24 + 16 + 20) return 4;
    header(p, 24 + 16 + 20, 15, 1);
    wr32(p + 12, 2);
    wr32(p + 16, 24);
    wr32(p + 20, 40);
    header(p + 24, 16, 14, 0);
    wr32(p + 24 + 12, handle);
    header(p + 40, 20, 9, 0);
    memcpy(p + 40 + 12, &nan_value, 8);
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
  if (size < 28) return 4;
  header(p, 28, 11, 1);
  wr32(p + 12, 9);
  for (int i = 0; i < 9; ++i) p[16 + i] = x->fontin((uint8_t)name[i]);
  return 0;
}

EXPORT int32_t KOVAObj_QuadNL(void* context, uint32_t handle, int32_t is_class, uint32_t mask, void* area,
                              uint32_t size, const kova_exports* x, char* error) {
  (void)context;
  (void)handle;
  (void)is_class;
  (void)mask;
  (void)area;
  (void)size;
  (void)x;
  (void)error;
  return 12;
}

EXPORT int32_t KOVAObj_QuadDESC(void* context, uint32_t handle, int32_t is_class, uint32_t mask, void* area,
                                uint32_t size, const kova_exports* x, char* error) {
  return KOVAObj_QuadNL(context, handle, is_class, mask, area, size, x, error);
}
