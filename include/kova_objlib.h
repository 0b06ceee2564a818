/* The entry points of an external-object library: the shared library
 * "kovaobj_<name>.so" in the program's lib folder, which gives APL programs
 * the objects of another object system as the architecture <name>
 * (`'name' ⎕NEW 'Class'`). <name> is the architecture's name in lower case,
 * of the letters a-z, the digits, '_' and '.' (".net" loads "kovaobj_net").
 *
 * The library exports these functions by name. The first eleven
 * (KOVAObj_Open to KOVAObj_QuadDESC) are required; a library that lacks one
 * is not loaded. The others may be missing: the functions that need them
 * then fail with a DOMAIN ERROR naming the architecture.
 *
 * Every entry returns 0 for success or an interpreter error code (4 WS FULL,
 * 12 DOMAIN ERROR, 16 RANK ERROR, 20 LENGTH ERROR, 28 VALUE ERROR, ...);
 * the results of KOVAObj_Close and KOVAObj_Delete are ignored. KOVAObj_Open
 * returns 84 when the library cannot serve a second interpreter task.
 *
 * Objects are known by handles, uint32_t values of the library's choosing;
 * 0 is no object. Every handle the library returns becomes a new object in
 * the workspace, even a handle it returned before; when an object goes, the
 * library is told with KOVAObj_Delete (once per object it returned).
 *
 * Values cross as array objects in the workspace's layout (offsets in bytes,
 * native byte order):
 *   0  u32  0 (flags)      4  u32  length of the whole object
 *   8  u8   type code      9  u8   0
 *   10 u16  rank x 4       12 rank x u32 shape, then the elements
 * The length is 12 + 4 x rank + the data, rounded up to a multiple of 4.
 * A nested object's elements are u32 offsets of its items' objects from its
 * own start; the items lie inside it and its length covers them. An object
 * reference array (type 14) holds one u32 handle per element.
 * Characters are in the interpreter's internal set (see kova_exports:
 * fontin, fontout).
 *
 * An entry that returns a value writes it as one array object at `area`,
 * in at most `size` bytes. For KOVAObj_RunMethod and KOVAObj_Call the
 * argument lies at the same address and is overwritten by the result.
 *
 * Names of members and classes are NUL-ended texts in the display font.
 * `error` is a buffer of KOVAOBJ_ERROR_SIZE bytes holding the empty text;
 * on failure the library may write a NUL-ended explanation there, in the
 * internal set, which the interpreter shows before the error.
 *
 * `is_class` is 1 when the handle stands for a class of the library (a
 * class reference), 0 for an instance. `as_reference` asks for a member's
 * value as an object rather than converted to an APL value.
 *
 * Every call runs on the thread of the interpreter task that made the
 * request; each task opens the library for itself (KOVAObj_Open once per
 * task, KOVAObj_Close when its workspace is cleared or loaded, or the task
 * ends). */
#ifndef KOVA_OBJLIB_H
#define KOVA_OBJLIB_H

#include <stdint.h>

#include "kova_exports.h"

#ifdef __cplusplus
extern "C" {
#endif

#define KOVAOBJ_ERROR_SIZE 256
#define KOVAOBJ_PREFIX "kovaobj_"
#define KOVAOBJ_ENTRY_COUNT 24
#define KOVAOBJ_REQUIRED_COUNT 11

/* Type codes of the array object layout (as in kova_sql.h). */
#ifndef KOVA_TYPE_BOOLEAN
#define KOVA_TYPE_BOOLEAN 5
#define KOVA_TYPE_INTEGER 7
#define KOVA_TYPE_FLOAT 9
#define KOVA_TYPE_CHARACTER 11
#define KOVA_TYPE_NESTED 15
#endif
#define KOVA_TYPE_OBJECT_REF 14

/* Opening: the library stores its context in *context (passed first to
 * every later entry) and may use *extra. */
typedef int32_t (*KOVAObj_Open_fn)(void** context, void** extra);
typedef int32_t (*KOVAObj_Close_fn)(void** context);
/* A new object of the class named by `argument` (a character vector, or a
 * nested vector whose first item is the name and whose rest are the
 * constructor's arguments): its handle into *handle. */
typedef int32_t (*KOVAObj_New_fn)(void* context, uint32_t* handle, const void* argument,
                                  const kova_exports* exports, char* error);
/* The object `handle` is gone from the workspace. */
typedef int32_t (*KOVAObj_Delete_fn)(void* context, uint32_t handle);
typedef int32_t (*KOVAObj_GetProperty_fn)(void* context, uint32_t handle, int32_t is_class, const char* name,
                                          void* area, uint32_t size, const kova_exports* exports, char* error,
                                          int32_t as_reference);
typedef int32_t (*KOVAObj_SetProperty_fn)(void* context, uint32_t handle, int32_t is_class, const char* name,
                                          const void* value, const kova_exports* exports, char* error);
/* `argument` is the empty vector for a call without an argument. */
typedef int32_t (*KOVAObj_RunMethod_fn)(void* context, uint32_t handle, int32_t is_class, const char* name,
                                        const void* argument, void* area, uint32_t size,
                                        const kova_exports* exports, char* error, int32_t as_reference);
typedef int32_t (*KOVAObj_ToString_fn)(void* context, uint32_t handle, int32_t is_class, void* area,
                                       uint32_t size, const kova_exports* exports, char* error);
/* The class name as a character vector (a dotted name shows only its last
 * part in the display of the object). */
typedef int32_t (*KOVAObj_GetClassName_fn)(void* context, uint32_t handle, int32_t is_class, void* area,
                                           uint32_t size, const kova_exports* exports, char* error);
/* `mask` has bit n set for the name class n (0 to 10) asked for. */
typedef int32_t (*KOVAObj_QuadNL_fn)(void* context, uint32_t handle, int32_t is_class, uint32_t mask, void* area,
                                     uint32_t size, const kova_exports* exports, char* error);
typedef int32_t (*KOVAObj_QuadDESC_fn)(void* context, uint32_t handle, int32_t is_class, uint32_t mask,
                                       void* area, uint32_t size, const kova_exports* exports, char* error);
/* Events: 0 when an event waits, its handler expression then written. */
typedef int32_t (*KOVAObj_GetNextEvent_fn)(void* context, void* area, uint32_t size, const kova_exports* exports,
                                           char* error);
typedef int32_t (*KOVAObj_GetEventArgs_fn)(void* context, void* area, uint32_t size, const kova_exports* exports,
                                           char* error);
typedef int32_t (*KOVAObj_GetEventTarget_fn)(void* context, void* area, uint32_t size,
                                             const kova_exports* exports, char* error);
typedef int32_t (*KOVAObj_GetEventName_fn)(void* context, void* area, uint32_t size, const kova_exports* exports,
                                           char* error);
/* `argument` is the APL value as it stands (object references unconverted). */
typedef int32_t (*KOVAObj_Eval_fn)(void* context, const void* argument, void* area, uint32_t size,
                                   const kova_exports* exports, char* error);
typedef int32_t (*KOVAObj_Setup_fn)(void* context, const void* argument, void* area, uint32_t size,
                                    const kova_exports* exports, char* error);
/* `argument` lies at `area`; `flags` is 0. */
typedef int32_t (*KOVAObj_Call_fn)(void* context, const void* argument, void* area, uint32_t size,
                                   const kova_exports* exports, char* error, int32_t flags);
/* `count` copies of the object, as a reference vector. */
typedef int32_t (*KOVAObj_Clone_fn)(void* context, uint32_t handle, uint32_t count, void* area, uint32_t size,
                                    const kova_exports* exports, char* error);
typedef int32_t (*KOVAObj_Unbox_fn)(void* context, uint32_t handle, int32_t is_class, void* area, uint32_t size,
                                    const kova_exports* exports, char* error);
typedef int32_t (*KOVAObj_ClassRef_fn)(void* context, uint32_t handle, void* area, uint32_t size,
                                       const kova_exports* exports, char* error);
typedef int32_t (*KOVAObj_Parent_fn)(void* context, uint32_t handle, int32_t is_class, void* area, uint32_t size,
                                     const kova_exports* exports, char* error);
typedef int32_t (*KOVAObj_GetClass_fn)(void* context, const void* argument, void* area, uint32_t size,
                                       const kova_exports* exports, char* error);
/* Looked up but not called. */
typedef int32_t (*KOVAObj_Members_fn)(void* context, uint32_t handle, int32_t is_class, void* area,
                                      uint32_t size, const kova_exports* exports, char* error);

/* The entries as a library declares them. */
int32_t KOVAObj_Open(void** context, void** extra);
int32_t KOVAObj_Close(void** context);
int32_t KOVAObj_New(void* context, uint32_t* handle, const void* argument, const kova_exports* exports,
                    char* error);
int32_t KOVAObj_Delete(void* context, uint32_t handle);
int32_t KOVAObj_GetProperty(void* context, uint32_t handle, int32_t is_class, const char* name, void* area,
                            uint32_t size, const kova_exports* exports, char* error, int32_t as_reference);
int32_t KOVAObj_SetProperty(void* context, uint32_t handle, int32_t is_class, const char* name, const void* value,
                            const kova_exports* exports, char* error);
int32_t KOVAObj_RunMethod(void* context, uint32_t handle, int32_t is_class, const char* name,
                          const void* argument, void* area, uint32_t size, const kova_exports* exports,
                          char* error, int32_t as_reference);
int32_t KOVAObj_ToString(void* context, uint32_t handle, int32_t is_class, void* area, uint32_t size,
                         const kova_exports* exports, char* error);
int32_t KOVAObj_GetClassName(void* context, uint32_t handle, int32_t is_class, void* area, uint32_t size,
                             const kova_exports* exports, char* error);
int32_t KOVAObj_QuadNL(void* context, uint32_t handle, int32_t is_class, uint32_t mask, void* area, uint32_t size,
                       const kova_exports* exports, char* error);
int32_t KOVAObj_QuadDESC(void* context, uint32_t handle, int32_t is_class, uint32_t mask, void* area,
                         uint32_t size, const kova_exports* exports, char* error);
int32_t KOVAObj_GetNextEvent(void* context, void* area, uint32_t size, const kova_exports* exports, char* error);
int32_t KOVAObj_GetEventArgs(void* context, void* area, uint32_t size, const kova_exports* exports, char* error);
int32_t KOVAObj_GetEventTarget(void* context, void* area, uint32_t size, const kova_exports* exports, char* error);
int32_t KOVAObj_GetEventName(void* context, void* area, uint32_t size, const kova_exports* exports, char* error);
int32_t KOVAObj_Eval(void* context, const void* argument, void* area, uint32_t size, const kova_exports* exports,
                     char* error);
int32_t KOVAObj_Setup(void* context, const void* argument, void* area, uint32_t size, const kova_exports* exports,
                      char* error);
int32_t KOVAObj_Call(void* context, const void* argument, void* area, uint32_t size, const kova_exports* exports,
                     char* error, int32_t flags);
int32_t KOVAObj_Clone(void* context, uint32_t handle, uint32_t count, void* area, uint32_t size,
                      const kova_exports* exports, char* error);
int32_t KOVAObj_Unbox(void* context, uint32_t handle, int32_t is_class, void* area, uint32_t size,
                      const kova_exports* exports, char* error);
int32_t KOVAObj_ClassRef(void* context, uint32_t handle, void* area, uint32_t size, const kova_exports* exports,
                         char* error);
int32_t KOVAObj_Parent(void* context, uint32_t handle, int32_t is_class, void* area, uint32_t size,
                       const kova_exports* exports, char* error);
int32_t KOVAObj_GetClass(void* context, const void* argument, void* area, uint32_t size,
                         const kova_exports* exports, char* error);
int32_t KOVAObj_Members(void* context, uint32_t handle, int32_t is_class, void* area, uint32_t size,
                        const kova_exports* exports, char* error);

#ifdef __cplusplus
}
#endif

#endif /* KOVA_OBJLIB_H */
