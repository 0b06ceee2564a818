// The call-back table (see the header). Every entry that needs the session
// goes to the task running on this thread, and answers as the table says
// when there is none.
#include "core/apl_exports.h"

#include <cstring>

#include "core/task_io.h"
#include "host/charset.h"

namespace kova {

namespace {

uint8_t x_fontin(uint8_t b) { return fontin(b); }
uint8_t x_fontout(uint8_t c) { return fontout(c); }

int x_check_event_attention() {
  task_io* t = current_task();
  return t && t->check_event_attention() != 0 ? 1 : 0;
}

int x_cget() {
  task_io* t = current_task();
  return t ? t->cget() : 3;
}

void x_csend(int c) {
  if (task_io* t = current_task()) t->csend(static_cast<uint8_t>(c));
}

void x_line_send(const char* line) {
  task_io* t = current_task();
  if (t == nullptr || line == nullptr) return;
  t->msgout(reinterpret_cast<const uint8_t*>(line), std::strlen(line));
  t->csend(0x0D);
}

void x_ascii_line_send(const char* line) {
  task_io* t = current_task();
  if (t == nullptr || line == nullptr) return;
  t->ascii_line_send(reinterpret_cast<const uint8_t*>(line), std::strlen(line));
}

int x_quadcc(int code) {
  task_io* t = current_task();
  return t ? t->quadcc(code) : 88;
}

int x_cursor_add(int column, int line) {
  task_io* t = current_task();
  return t ? t->cursor_add(column, line) : 88;
}

uint8_t x_from_unicode(uint16_t p) { return convert_from_unicode(p); }
uint16_t x_to_unicode(uint8_t c) { return convert_to_unicode(c); }

kova_exports table = {
    KOVA_EXPORTS_COUNT, x_fontin,     x_fontout,         x_check_event_attention, x_cget,
    x_csend,            x_line_send,  x_ascii_line_send, x_quadcc,                x_cursor_add,
    mac_internal_to_font, mac_font_to_internal, x_from_unicode, x_to_unicode,
};

}  // namespace

const kova_exports* apl_exports() {
  // The tables are the current pair, which the settings choose at start.
  table.internal_to_font = internal_to_font;
  table.font_to_internal = font_to_internal;
  return &table;
}

}  // namespace kova
