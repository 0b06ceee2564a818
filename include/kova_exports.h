/* The call-back table the interpreter hands to the libraries it loads
 * (auxiliary processors, database drivers, external-object libraries):
 * character translation, attention, session input and output, cursor
 * control. Plain C, for libraries written in any language. */
#ifndef KOVA_EXPORTS_H
#define KOVA_EXPORTS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KOVA_EXPORTS_COUNT 13

typedef struct kova_exports {
  uint32_t count; /* KOVA_EXPORTS_COUNT: the entries that follow */
  /* Characters between the display font and the internal set. */
  uint8_t (*fontin)(uint8_t font_byte);
  uint8_t (*fontout)(uint8_t internal_code);
  /* 1 when an interrupt is pending (the session gets its turn when due). */
  int (*check_event_attention)(void);
  /* The next character typed at the session; 3 outside a task. */
  int (*cget)(void);
  /* One character (internal set) to the session output. */
  void (*csend)(int internal_code);
  /* A NUL-ended line (internal set) through the session's line output. */
  void (*apl_line_send)(const char* line);
  void (*ascii_line_send)(const char* line);
  /* ⎕CC and the cursor: the task's answer, 88 outside a task. */
  int (*quadcc)(int code);
  int (*cursor_add)(int column, int line);
  /* The 256-byte tables internal -> font and font -> internal. */
  const uint8_t* internal_to_font;
  const uint8_t* font_to_internal;
  /* Characters between Unicode (16-bit code points) and the internal set. */
  uint8_t (*convert_from_unicode)(uint16_t code_point);
  uint16_t (*convert_to_unicode)(uint8_t internal_code);
} kova_exports;

#ifdef __cplusplus
}
#endif

#endif
