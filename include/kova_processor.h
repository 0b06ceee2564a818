/* The entry point of an auxiliary processor: a shared library that
 * exchanges APL values with a running interpreter, as a device of the host
 * channel (logical unit 1000, component 20: devices 1 to 99) or as the
 * partner of shared variables (processor 3, which names its library by the
 * first value assigned, and processors 100 and above, served by the library
 * "ap<number>" in the program's lib folder, then in its processors folder).
 *
 * The library exports one function, KOVA_PROCESSOR_ENTRY, of the type
 * kova_processor_fn. It answers 0 or an interpreter error code, which the
 * interpreter raises (4 WS FULL, 12 DOMAIN ERROR, 24 NONCE ERROR, 28 VALUE
 * ERROR, 68 FILE I/O ERROR ...).
 *
 * Values cross as array images: a first word (0 in what the processor
 * writes; undefined in what it is given), the total length in bytes, the
 * type byte and rank x 4 as two 16-bit halves, one 32-bit word per axis,
 * then the data; the items of a nested array lie inside it, each named by
 * its offset from the start of the array that holds it. Types: 5 boolean
 * (bits in 32-bit words, the first element in the top bit), 7 32-bit
 * integer, 9 double, 11 character (one byte of the internal character set),
 * 14 object reference, 15 nested. Plain C, for libraries in any language. */
#ifndef KOVA_PROCESSOR_H
#define KOVA_PROCESSOR_H

#include <stdint.h>

#include "kova_exports.h"

#ifdef __cplusplus
extern "C" {
#endif

#define KOVA_PROCESSOR_ENTRY "processor"

/* The operations. */
#define KOVA_AP_OPEN 1  /* data: a device's library-name value, a shared
                           variable's name (NUL ended, internal characters),
                           or null (processor 3, whose library was named by
                           the first assignment) */
#define KOVA_AP_CLOSE 2 /* data: null */
#define KOVA_AP_WRITE 3 /* data: the value, read only, during the call */
#define KOVA_AP_READ 4  /* data: the buffer for the value, capacity bytes */

/* The work area each loaded processor is given with every call; it belongs
 * to the processor, and starts zero-filled. */
#define KOVA_PROCESSOR_STATE_SIZE 256
/* A read is given the room of the interpreter's buffer less this. */
#define KOVA_PROCESSOR_READ_RESERVE 256

/* Answers. */
#define KOVA_AP_OK 0
#define KOVA_AP_WS_FULL 4
#define KOVA_AP_DOMAIN 12
#define KOVA_AP_NONCE 24
#define KOVA_AP_VALUE 28
#define KOVA_AP_NO_MEMORY 68

/* operation: KOVA_AP_OPEN ...; capacity: the room at data for a read,
 * else 0; state: the work area; ws_base: the base of the calling
 * interpreter's workspace; extra: a device read's word from the channel,
 * else 0; number: the device number (1 to 99) or the shared variable's
 * handle (100 and above); exports: the interpreter's call-back table. */
typedef int32_t (*kova_processor_fn)(int32_t operation, void* data, uint32_t capacity, uint8_t* state,
                                     void* ws_base, int32_t extra, uint32_t number, const kova_exports* exports);

#ifdef __cplusplus
}
#endif

#endif
