/* The test processor: it keeps the last value written to it and gives it
 * back on every read. Each device or shared variable has its own copy, in
 * memory named from its work area. */
#include <stdlib.h>
#include <string.h>

#include "kova_processor.h"

typedef struct {
  unsigned char* value; /* the image, its first word 0; null before a write */
  uint32_t length;
} echo_state;

static uint32_t word_at(const unsigned char* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

__attribute__((visibility("default"))) int32_t processor(int32_t operation, void* data, uint32_t capacity,
                                                          uint8_t* state, void* ws_base, int32_t extra,
                                                          uint32_t number, const kova_exports* exports) {
  echo_state* s = (echo_state*)state;
  (void)ws_base, (void)extra, (void)number, (void)exports;
  switch (operation) {
    case KOVA_AP_OPEN: return KOVA_AP_OK;
    case KOVA_AP_CLOSE:
      free(s->value);
      s->value = NULL;
      s->length = 0;
      return KOVA_AP_OK;
    case KOVA_AP_WRITE: {
      const unsigned char* v = (const unsigned char*)data;
      const uint32_t length = word_at(v + 4);
      unsigned char* copy;
      if (length < 12) return KOVA_AP_DOMAIN;
      copy = (unsigned char*)malloc(length);
      if (copy == NULL) return KOVA_AP_NO_MEMORY;
      memcpy(copy, v, length);
      memset(copy, 0, 4);
      free(s->value);
      s->value = copy;
      s->length = length;
      return KOVA_AP_OK;
    }
    case KOVA_AP_READ:
      if (s->value == NULL) return KOVA_AP_VALUE;
      if (s->length > capacity) return KOVA_AP_WS_FULL;
      memcpy(data, s->value, s->length);
      return KOVA_AP_OK;
    default: return KOVA_AP_NONCE;
  }
}
