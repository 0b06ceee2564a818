/* The test architecture "test": the class Counter, whose property Value
 * starts at 0 and whose property Nan is a NaN; the method Add n adds n to
 * Value and returns it. Eval doubles a number, Call returns its argument.
 * No Setup, ClassRef, Unbox or events. */
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "kova_objlib.h"

/* Keeps counters in a growing array owned by the context and serves calls on them by handle. New
   appends an element and returns its index plus one; property and method calls turn the handle
   back into a pointer with find(), read arguments through one_number() and write results through
   put_number(). Failures go through fail(), which fills the error text and passes the return code
   on. Name comparisons and text answers convert characters with the fontin and fontout functions
   that the caller supplies. */
#define EXPORT __attribute__((visibility("default")))

typedef struct counter {
  /* Zero once the object is deleted. The slot stays in place, so the handles of the other counters
     keep their meaning. */
  int live;
  double value;
} counter;

typedef struct state {
  /* Slot i belongs to handle i + 1. The block may move when New grows it, so a counter pointer
     must not be held across a New. */
  counter* objects;
  /* Slots ever used, deleted ones included; it never goes down, so a handle is not reused within a
     context. */
  uint32_t count;
} state;

/* These four helpers go through memcpy so that fields can be read and written at any address,
   whatever its alignment. */
static uint32_t rd32(const void* p) { uint32_t v; memcpy(&v, p, 4); return v; }
static void wr32(void* p, uint32_t v) { memcpy(p, &v, 4); }
static uint16_t rd16(const void* p) { uint16_t v; memcpy(&v, p, 2); return v; }
static void wr16(void* p, uint16_t v) { memcpy(p, &v, 2); }

/* Returns the code it is given, so a caller can report and leave in one statement. Text longer
   than KOVAOBJ_ERROR_SIZE - 1 characters is cut to leave room for the zero. */
static int fail(char* error, const kova_exports* x, const char* text, int code) {
  size_t i = 0;
  for (; text[i] != 0 && i + 1 < KOVAOBJ_ERROR_SIZE; ++i) error[i] = (char)x->fontin((uint8_t)text[i]);
  error[i] = 0;
  return code;
}

static uint64_t count_of(const uint8_t* a) {
  /* The field at offset 10 holds the dimension bytes, 4 for each axis. A scalar has none, so the
     product stays 1; an axis of 0 makes it 0, and a 2 by 3 matrix gives 6. */
  uint32_t rank = rd16(a + 10) / 4;
  uint64_t n = 1;
  for (uint32_t i = 0; i < rank; ++i) n *= rd32(a + 12 + 4 * i);
  return n;
}
/* Skips the 12 fixed bytes and the dimensions: offset 12 for a scalar, 16 for a vector. */
static const uint8_t* data_of(const uint8_t* a) { return a + 12 + rd16(a + 10); }

/* One number: 0, or 12 when the array is not a single number. */
static int one_number(const uint8_t* a, double* v) {
  /* Tests the element count and not the rank, so a one-element vector or matrix passes as a number
     too. On failure *v is left unset, so callers must look at the result first. */
  if (count_of(a) != 1) return 12;
  const uint8_t* d = data_of(a);
  switch (a[8]) {
    /* The boolean is taken from the top bit of the first 32-bit word. */
    case KOVA_TYPE_BOOLEAN: *v = (double)(rd32(d) >> 31); return 0;
    case KOVA_TYPE_INTEGER: *v = (double)(int32_t)rd32(d); return 0;
    case KOVA_TYPE_FLOAT: memcpy(v, d, 8); return 0;
    default: return 12;
  }
}

/* A numeric scalar: an integer when it is one, else a float. */
static int put_number(void* area, uint32_t size, double v) {
  uint8_t* p = area;
  /* Asks for 24 bytes in either case, though the answer is 16 long as an integer and 20 as a
     float. */
  if (size < 24) return 4;
  memset(p, 0, 24);
  wr16(p + 10, 0);
  /* The range test comes before the cast because converting a double outside int32_t is undefined.
     5.0 becomes the integer 5, while 2.5 and 2147483648 stay floats; a NaN is not equal to itself
     and also goes to the float branch. */
  if (v == floor(v) && v >= -2147483648.0 && v <= 2147483647.0) {
    p[8] = KOVA_TYPE_INTEGER;
    wr32(p + 4, 16);
    wr32(p + 12, (uint32_t)(int32_t)v);
  } else {
    p[8] = KOVA_TYPE_FLOAT;
    wr32(p + 4, 20);
    memcpy(p + 12, &v, 8);
  }
  return 0;
}

static int put_text(void* area, uint32_t size, const char* text, const kova_exports* x) {
  uint8_t* p = area;
  uint32_t n = (uint32_t)strlen(text);
  uint32_t length = (16 + n + 3) & ~3u;
  if (size < length) return 4;
  memset(p, 0, length);
  wr32(p + 4, length);
  p[8] = KOVA_TYPE_CHARACTER;
  wr16(p + 10, 4);
  wr32(p + 12, n);
  for (uint32_t i = 0; i < n; ++i) p[16 + i] = x->fontin((uint8_t)text[i]);
  return 0;
}

/* The rows of the member names. */
static int put_names(void* area, uint32_t size, const kova_exports* x) {
  /* Blank-padded to the width of the longest name, since each row of the matrix must have 5
     characters, and listed in alphabetical order. */
  static const char* names[] = {"Add  ", "Nan  ", "Value"};
  uint8_t* p = area;
  /* 20 bytes before the text plus 3 rows of 5 is 35, rounded up to 36. */
  uint32_t length = (20 + 15 + 3) & ~3u;
  if (size < length) return 4;
  memset(p, 0, length);
  wr32(p + 4, length);
  p[8] = KOVA_TYPE_CHARACTER;
  wr16(p + 10, 8);
  wr32(p + 12, 3);
  wr32(p + 16, 5);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 5; ++c) p[20 + 5 * r + c] = x->fontin((uint8_t)names[r][c]);
  return 0;
}

/* Maps a handle to its counter, or to NULL for 0, for a number not yet given out and for a deleted
   object. The range is tested before the slot is read. */
static counter* find(state* s, uint32_t handle) {
  if (handle == 0 || handle > s->count || !s->objects[handle - 1].live) return NULL;
  return &s->objects[handle - 1];
}

/* Whether the text array (or the first item of a nested one) is `name`. */
static int names(const uint8_t* a, const char* name, const kova_exports* x) {
  if (a[8] == KOVA_TYPE_NESTED) {
    if (count_of(a) == 0) return 0;
    /* The offset of the first item counts from the start of the nested array; the empty case has
       to be ruled out first, as there may be no item to follow. */
    a = a + rd32(data_of(a));
  }
  /* Accepts a scalar or a vector of characters; 4 dimension bytes is one axis, so a matrix does
     not match. */
  if (a[8] != KOVA_TYPE_CHARACTER || rd16(a + 10) > 4) return 0;
  uint64_t n = count_of(a);
  if (n != strlen(name)) return 0;
  const uint8_t* d = data_of(a);
  for (uint64_t i = 0; i < n; ++i)
    if (x->fontout(d[i]) != (uint8_t)name[i]) return 0;
  return 1;
}

EXPORT int32_t KOVAObj_Open(void** context, void** extra) {
  (void)extra;
  state* s = calloc(1, sizeof *s);
  if (s == NULL) return 68;
  *context = s;
  return 0;
}

EXPORT int32_t KOVAObj_Close(void** context) {
  state* s = *context;
  /* The context may be NULL here; the array is reached through it and so must be freed before it. */
  if (s != NULL) free(s->objects);
  free(s);
  *context = NULL;
  return 0;
}

EXPORT int32_t KOVAObj_New(void* context, uint32_t* handle, const void* argument, const kova_exports* x,
                           char* error) {
  state* s = context;
  if (!names(argument, "Counter", x)) return fail(error, x, "Unknown class", 12);
  /* On the first New the pointer is still NULL, and realloc then acts as malloc. The result goes
     to a separate variable so that on failure the old array remains owned by the context and the
     existing handles still work. */
  counter* grown = realloc(s->objects, (s->count + 1) * sizeof *grown);
  if (grown == NULL) return 4;
  s->objects = grown;
  s->objects[s->count].live = 1;
  /* realloc does not clear the new slot, so both fields are set before the count is raised to
     include it. */
  s->objects[s->count].value = 0;
  *handle = ++s->count;
  return 0;
}

EXPORT int32_t KOVAObj_Delete(void* context, uint32_t handle) {
  counter* c = find(context, handle);
  /* An unknown or already deleted handle is accepted silently and still answers 0. */
  if (c != NULL) c->live = 0;
  return 0;
}

EXPORT int32_t KOVAObj_GetProperty(void* context, uint32_t handle, int32_t is_class, const char* name, void* area,
                                   uint32_t size, const kova_exports* x, char* error, int32_t as_reference) {
  (void)is_class;
  (void)as_reference;
  counter* c = find(context, handle);
  if (c == NULL) return fail(error, x, "No such object", 12);
  if (strcmp(name, "Value") == 0) return put_number(area, size, c->value);
  if (strcmp(name, "Nan") == 0) return put_number(area, size, nan(""));
  return fail(error, x, "No such property", 28);
}

EXPORT int32_t KOVAObj_SetProperty(void* context, uint32_t handle, int32_t is_class, const char* name,
                                   const void* value, const kova_exports* x, char* error) {
  (void)is_class;
  counter* c = find(context, handle);
  double v;
  if (c == NULL) return fail(error, x, "No such object", 12);
  if (strcmp(name, "Value") != 0) return fail(error, x, "No such property", 28);
  /* The number is read into a local first, so a rejected value leaves the counter as it was. */
  if (one_number(value, &v) != 0) return fail(error, x, "Value must be a number", 12);
  c->value = v;
  return 0;
}

EXPORT int32_t KOVAObj_RunMethod(void* context, uint32_t handle, int32_t is_class, const char* name,
                                 const void* argument, void* area, uint32_t size, const kova_exports* x,
                                 char* error, int32_t as_reference) {
  (void)is_class;
  (void)as_reference;
  counter* c = find(context, handle);
  double v;
  if (c == NULL) return fail(error, x, "No such object", 12);
  if (strcmp(name, "Add") != 0) return fail(error, x, "No such method", 28);
  if (one_number(argument, &v) != 0) return fail(error, x, "Add takes a number", 12);
  /* The sum is stored and then answered from the counter: with Value at 2, Add 3 answers the
     integer 5 and Add 0.5 the float 2.5. */
  c->value += v;
  return put_number(area, size, c->value);
}

EXPORT int32_t KOVAObj_ToString(void* context, uint32_t handle, int32_t is_class, void* area, uint32_t size,
                                const kova_exports* x, char* error) {
  (void)is_class;
  (void)error;
  (void)context;
  (void)handle;
  return put_text(area, size, "Counter", x);
}

EXPORT int32_t KOVAObj_GetClassName(void* context, uint32_t handle, int32_t is_class, void* area, uint32_t size,
                                    const kova_exports* x, char* error) {
  (void)context;
  (void)handle;
  (void)is_class;
  (void)error;
  return put_text(area, size, "Counter", x);
}

EXPORT int32_t KOVAObj_QuadNL(void* context, uint32_t handle, int32_t is_class, uint32_t mask, void* area,
                              uint32_t size, const kova_exports* x, char* error) {
  (void)context;
  (void)handle;
  (void)is_class;
  (void)mask;
  (void)error;
  return put_names(area, size, x);
}

EXPORT int32_t KOVAObj_QuadDESC(void* context, uint32_t handle, int32_t is_class, uint32_t mask, void* area,
                                uint32_t size, const kova_exports* x, char* error) {
  return KOVAObj_QuadNL(context, handle, is_class, mask, area, size, x, error);
}

EXPORT int32_t KOVAObj_Eval(void* context, const void* argument, void* area, uint32_t size, const kova_exports* x,
                            char* error) {
  (void)context;
  double v;
  if (one_number(argument, &v) != 0) return fail(error, x, "Eval takes a number", 12);
  /* Doubling can leave the integer range: 2000000000 comes back as the float 4000000000. */
  return put_number(area, size, 2 * v);
}

EXPORT int32_t KOVAObj_Call(void* context, const void* argument, void* area, uint32_t size, const kova_exports* x,
                            char* error, int32_t flags) {
  (void)context;
  (void)x;
  (void)error;
  (void)flags;
  /* The argument lies in the area already: it is the answer. */
  const uint32_t length = rd32((const uint8_t*)argument + 4);
  if (length > size) return 4;
  if (argument != area) memmove(area, argument, length);
  return 0;
}
