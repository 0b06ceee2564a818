// The host channel's windows (see the header).
#include "wi/host/host_windows.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/frame.h"
#include "core/task_io.h"
#include "host/charset.h"
#include "marshal/marshal.h"
#include "platform/window.h"
#include "task/apl_task.h"
#include "widgets/controls/canvas.h"
#include "widgets/controls/form.h"
#include "widgets/controls/printer.h"
#include "widgets/text/rich_edit.h"
#include "wi/controls/qwi_controls.h"
#include "wi/core/qwi.h"
#include "wi/qt/qwi_qt_backend.h"

namespace kova {

namespace {

// Carries out a program's requests on numbered windows: it opens and closes them, moves them in
// front or behind, fills their text views and reports on them. mac_w1000_window and
// mac_r1000_window are the entries, and both flush the task's buffered output before they act.
// Windows are not remembered here: a number is looked up afresh in the task's tree of objects, so
// no pointer outlives a window. What lasts between calls is the current port and the list of port
// ids, both in the host_device_state, and the front end's hooks. Drawing code takes its canvas
// from set_port_state, which follows the current port.
constexpr int ok = 0, space_short = 4, wrong_value = 12, unknown = 24, not_found = 88;
constexpr int32_t printer_window = 2, first_host_window = 10, last_host_window = 99;
constexpr int32_t port_request = 100, to_front = 105, to_back = 106, window_text = 112, window_map = 113,
                  font_size = 117, font_family = 118, word_wrap = 119, highlight = 120, nothing_at_all = 122,
                  font_size_or_window = 20;
constexpr uint32_t parameter_count = 15, text_chunk = 1000, title_max = 255;

// Shared by all tasks. Both pointers are null until set_host_window_hooks copies a set in, so each
// use tests its pointer first.
host_window_hooks g_hooks;

QwiSystem* system_of(ws* w) {
  // A null task, or one that is not an apl_task, casts to null. Callers then find no window
  // instead of failing.
  auto* task = dynamic_cast<apl_task*>(task_of(w));
  return task ? dynamic_cast<QwiSystem*>(task->system_object) : nullptr;
}

// The first window object (class 0) of the tree below `o`, depth first, whose
// window number is n.
QwiObj* find_in(QwiObj* o, int32_t n) {
  for (QwiObj* c : o->children()) {
    if (c->class_id() == qwi::qcls::form && c->window_number() == n) return c;
    if (QwiObj* found = find_in(c, n)) return found;
  }
  return nullptr;
}

QwiObj* window_object(ws* w, int32_t n) {
  QwiSystem* sys = system_of(w);
  return sys ? find_in(sys, n) : nullptr;
}

qwi_widget* widget_of(QwiObj* o) {
  auto* v = dynamic_cast<QwiVisbase*>(o);
  return v ? v->widget() : nullptr;
}

TForm* form_of(QwiObj* o) { return o ? dynamic_cast<TForm*>(qt_widget_control(widget_of(o))) : nullptr; }

// The text view of window n; null when the window has none (or is not there).
TRichEdit* text_of(ws* w, int32_t n) {
  if (n < printer_window) return g_hooks.session_text ? g_hooks.session_text(w) : nullptr;
  if (n == printer_window) return nullptr;
  QwiObj* o = window_object(w, n);
  // The form is tested first, so an object without one counts as having no text view.
  return form_of(o) ? qt_widget_text(widget_of(o)) : nullptr;
}

void flush_session(ws* w) {
  if (task_io* t = task_of(w)) t->flush_buffer();
}

int int_scalar(int32_t value, uint8_t* result, uint32_t space) {
  // A scalar's image needs 16 bytes, and the space is checked before anything is written to the
  // result.
  if (space < 16) return space_short;
  return return_integer_scalar(result, value);
}

// sub_rank4 is four times the number of axes, so 4 means a vector and 8 a matrix.
bool is_integer_vector(const uint8_t* value) { return sub_type(value) == ty::integer && sub_rank4(value) == 4; }

std::string host_window_name(int32_t n) { return qwi::display_to_internal(("{wn" + std::to_string(n)).c_str()); }

// Closing a number that has no window still gives 0; only a number outside 10 to 99 is refused. If
// the closed window held the current port, the port goes back to 1, the session window, so that
// drawing does not stay aimed at a window that is gone.
int destroy_window(host_device_state& state, int32_t n, ws* w) {
  if (n < first_host_window || n > last_host_window) return unknown;
  if (QwiObj* o = window_object(w, n)) o->DeleteYourself();
  if (state.current_port == n) state.current_port = 1;
  return ok;
}

int set_visible(QwiObj* o, bool on) {
  // The empty shape makes the flag a scalar, where window_map's {100} makes a vector.
  const std::vector<uint8_t> flag = qwi::ints_image({on ? 1 : 0}, {});
  return o->SetProperty(qwi::find_property_id("visible"), flag.data());
}

// Builds window n from the 15 numbers in e. The first four are the top, left, bottom and right
// edges, e[4] tells whether it shows, e[5] chooses its sizing, e[6] puts it in front or behind,
// e[9] to e[12] limit its size, e[13] asks for a text view (1 makes it read-only) and bit 0 of
// e[14] gives a close box.
int create_window(host_device_state& state, int32_t n, const int32_t* e, ws* w) {
  if (n < first_host_window || n > last_host_window) return unknown;
  // A window already at n is replaced. It goes before the new one is made under the same name, so
  // a failure further on does not bring it back.
  destroy_window(state, n, w);
  QwiSystem* sys = system_of(w);
  if (!sys) return wrong_value;
  const std::string name = host_window_name(n);
  const std::vector<uint8_t> kind = qwi::text_image(qwi::display_to_internal(e[13] != 0 ? "Document" : "Window"));
  if (sys->QwiNew(name.c_str(), "", kind.data()) != ok) return wrong_value;
  QwiObj* o = dynamic_cast<QwiObj*>(find_qwi_object(sys, name.c_str(), ""));
  if (!o || o->class_id() != qwi::qcls::form) return wrong_value;
  // Both the window's numbers are n.
  sys->number_used(o->window_number(), -1);
  o->set_window_number(n);
  sys->number_used(n, 1);
  o->set_tie(n);
  o->HookStandardCallbacks();
  state.current_port = n;
  TForm* form = form_of(o);
  if (!form) return wrong_value;
  if (e[13] == 1)
    if (TRichEdit* text = qt_widget_text(widget_of(o))) text->ReadOnly = true;
  // Edges become a position and a size: 40 10 240 310 puts the window at 10 across and 40 down,
  // 300 wide and 200 high. Each result is cut to 16 bits.
  form->MoveWindowTo(int16_t(e[1]), int16_t(e[0]));
  form->ResizeWindowTo(int16_t(e[3] - e[1]), int16_t(e[2] - e[0]));
  if (state.channel_text && state.channel_text_length && *state.channel_text_length >= 2) {
    // The channel's text starts with a length byte, which may promise more than was sent. The
    // title takes the smallest of that byte, the bytes after it and 255: a length byte of 20 in a
    // text of 6 bytes gives 5 characters. A text shorter than 2 bytes leaves the caption alone.
    const uint32_t given = *state.channel_text_length - 1;
    const uint32_t length = std::min({uint32_t(state.channel_text[0]), given, title_max});
    std::string title(length, ' ');
    for (uint32_t i = 0; i < length; ++i) title[i] = char(fontout(state.channel_text[1 + i]));
    form->Caption = AnsiString(title.data(), int(title.size()));
  }
  Rect limits{int16_t(e[9]), int16_t(e[10]), int16_t(e[11]), int16_t(e[12])};
  form->SetMinMaxSize(limits);
  // e[5] of 0 gives a resizable window, 8 one that also zooms, 12 one that zooms but does not
  // resize, and other values neither. Each attribute is set or cleared explicitly, whatever the
  // new form began with.
  const bool resizable = e[5] == 0 || e[5] == 8, zoomable = e[5] == 8 || e[5] == 12, close_box = (e[14] & 1) != 0;
  const auto attribute = [form](uint32_t a, bool on) { on ? form->SetAttribute(a) : form->ClearAttribute(a); };
  attribute(windAttr_Resizable | windAttr_SizeBox, resizable);
  attribute(windAttr_Zoomable, zoomable);
  attribute(windAttr_CloseBox, close_box);
  set_visible(o, e[4] != 0);
  o->open_window();
  if (e[6] != 0)
    form->Select();
  else
    form->SendBehind();
  // The window is drawn before the program goes on.
  if (e[4] != 0) form->UpdatePort();
  return ok;
}

// Text into window n's view: a character scalar, vector or matrix (rows one
// after another).
int write_text(int32_t n, const uint8_t* value, ws* w) {
  if (!FindWindowFromTieNum(w, n)) return not_found;
  TRichEdit* text = text_of(w, n);
  if (!text || sub_type(value) != ty::character || sub_rank4(value) > 8) return wrong_value;
  const uint64_t count = sub_count(value);
  const uint8_t* data = sub_data(value);
  char chunk[text_chunk];
  // The text goes over in pieces that fit the fixed buffer: 2500 characters go as 1000, 1000 and
  // 500. An empty value inserts nothing and still gives 0.
  for (uint64_t at = 0; at < count; at += text_chunk) {
    const int length = int(std::min<uint64_t>(text_chunk, count - at));
    for (int i = 0; i < length; ++i) chunk[i] = char(fontout(data[at + uint64_t(i)]));
    text->InsertText(chunk, length, -1);
  }
  return ok;
}

// Requests 117 to 119: the text view's font size, family and wrapping.
int set_text_view(int32_t code, int32_t n, const uint8_t* value, ws* w) {
  if (!FindWindowFromTieNum(w, n)) return not_found;
  TRichEdit* text = text_of(w, n);
  int32_t v = 0;
  if (!text || get_one_integer(value, &v) != ok) return wrong_value;
  if (code == font_size) {
    text->Font->Size = v;
  } else if (code == font_family) {
    text->Font->GetFontStyle()->font = int16_t(v);
    text->FontChanged();
  } else {
    // Zero and above turn wrapping on, a negative number turns it off.
    text->WordWrap = v >= 0;
  }
  return ok;
}

// The length of the integer vector chooses the action: empty closes window n, 15 numbers open it,
// and other lengths give 24. With `refuse`, used for numbers 0 to 9, each of these gives 24, so
// the session window and the printer's page can be neither closed nor replaced this way.
int window_request(host_device_state& state, int32_t n, const uint8_t* value, bool refuse, ws* w) {
  if (!is_integer_vector(value)) return unknown;
  const uint64_t count = sub_count(value);
  if (count == 0) return refuse ? unknown : destroy_window(state, n, w);
  if (count != parameter_count) return unknown;
  if (refuse) return unknown;
  int32_t e[parameter_count];
  for (uint32_t i = 0; i < parameter_count; ++i) e[i] = rdi32(sub_data(value) + 4 * i);
  return create_window(state, n, e, w);
}

}  // namespace

void set_host_window_hooks(const host_window_hooks& hooks) { g_hooks = hooks; }

TPrinter* open_printer_page() {
  TPrinter* printer = PrinterIfMade();
  return printer && printer->PageOpen() ? printer : nullptr;
}

TCanvas* set_port_state(host_device_state& state, ws* w, int& rc) {
  rc = ok;
  TCanvas* canvas = nullptr;
  if (state.current_port == printer_window) {
    TPrinter* printer = open_printer_page();
    canvas = printer ? printer->Canvas : nullptr;
    if (!canvas) rc = wrong_value;
  } else {
    TForm* form = FindWindowFromTieNum(w, state.current_port);
    canvas = form ? static_cast<TCanvas*>(form->Canvas) : nullptr;
    if (!canvas) rc = not_found;
  }
  RGBColor pen, brush;
  // A canvas whose state cannot be set is not handed out: the caller gets null and 88. So a null
  // result comes with a non-zero `rc`, and there is then no state to restore.
  if (canvas && !canvas->SetGraphicsState(&pen, &brush)) {
    canvas = nullptr;
    rc = not_found;
  }
  return canvas;
}

TForm* FindWindowFromTieNum(ws* w, int32_t n) {
  if (n < printer_window) return g_hooks.session_window ? g_hooks.session_window(w) : nullptr;
  if (n == printer_window) return nullptr;
  return form_of(window_object(w, n));
}

// The id is the port's place in the list, counted from 1: the first port asked about gets 1, the
// next new one 2. The list may only grow at its end, since removing an entry would renumber the
// ports after it.
int32_t host_port_id(host_device_state& state, const void* port) {
  auto& ports = state.port_ids;
  const auto at = std::find(ports.begin(), ports.end(), port);
  if (at != ports.end()) return int32_t(at - ports.begin()) + 1;
  ports.push_back(port);
  return int32_t(ports.size());
}

int mac_w1000_window(host_device_state& state, int32_t code, int32_t a, const uint8_t* value, ws* w) {
  flush_session(w);
  // Code 20 has two meanings. An integer vector of any length but 1 is a request for window 20;
  // anything else, such as a scalar 12, sets the font size of window `a`. This test must come
  // before the range test below, which would take every 20 as a window.
  if (code == font_size_or_window && (!is_integer_vector(value) || sub_count(value) == 1))
    return set_text_view(font_size, a, value, w);
  if (code >= 0 && code < first_host_window) return window_request(state, code, value, true, w);
  if (code >= first_host_window && code <= last_host_window) return window_request(state, code, value, false, w);
  int32_t v = 0;
  switch (code) {
    case to_front:
    case to_back: {
      if (get_one_integer(value, &v) != ok) return wrong_value;
      // The window is named by the value here, not by `a` as in the text, font and highlight
      // requests.
      TForm* form = FindWindowFromTieNum(w, v);
      if (!form) return not_found;
      if (code == to_front)
        form->Select();
      else
        form->SendBehind();
      return ok;
    }
    case window_text: return write_text(a, value, w);
    case font_size:
    case font_family:
    case word_wrap: return set_text_view(code, a, value, w);
    case highlight: {
      TForm* form = FindWindowFromTieNum(w, a);
      if (!form) return not_found;
      if (get_one_integer(value, &v) != ok) return wrong_value;
      form->HiliteWindow(v != 0);
      return ok;
    }
    case nothing_at_all: return ok;
    default: return unknown;
  }
}

int mac_r1000_window(host_device_state& state, int32_t code, int32_t a, uint8_t* result, uint32_t space, ws* w) {
  flush_session(w);
  // A code from 1 to 99 is itself the window number, and the answer is its port's id. Code 20 has
  // no second meaning when reading.
  if (code >= 1 && code <= last_host_window) {
    if (code == printer_window) {
      TPrinter* printer = open_printer_page();
      return printer ? int_scalar(host_port_id(state, printer->GetMacPort()), result, space) : wrong_value;
    }
    TForm* form = FindWindowFromTieNum(w, code);
    if (!form) return not_found;
    return int_scalar(host_port_id(state, form->GetPort()), result, space);
  }
  switch (code) {
    case port_request: return int_scalar(state.current_port, result, space);
    case window_text: {
      TRichEdit* text = FindWindowFromTieNum(w, a) ? text_of(w, a) : nullptr;
      if (!text) return not_found;
      const int length = text->GetTextLen();
      // The characters begin at byte 16, after the header and the length at byte 12. The check
      // asks for 4 bytes beyond that: 5 characters need a space of 25.
      if (space < uint32_t(length) + 20) return space_short;
      // One character longer than the text, for the null that ends it.
      std::vector<char> chars(size_t(length) + 1);
      text->GetTextBuf(chars.data(), length + 1);
      result_header(result, ty::character, 1, 16 + uint32_t(length));
      wr32(result + 12, uint32_t(length));
      for (int i = 0; i < length; ++i) result[16 + i] = fontin(uint8_t(chars[size_t(i)]));
      return ok;
    }
    case window_map: {
      // 416 is a 16-byte header and 100 integers of 4 bytes.
      if (space < 416) return space_short;
      std::vector<int32_t> map(100, 0);
      map[1] = g_hooks.session_window && g_hooks.session_window(w) ? 2 : 0;
      map[2] = open_printer_page() ? 1 : 0;
      // Element k stands for window k: 0 for none, 1 for a plain window, 2 for one with a text
      // view. Elements 0 and 3 to 9 stay 0.
      for (int32_t k = first_host_window; k <= last_host_window; ++k)
        if (FindWindowFromTieNum(w, k)) map[size_t(k)] = text_of(w, k) ? 2 : 1;
      const std::vector<uint8_t> image = qwi::ints_image(map, {100});
      std::memcpy(result, image.data(), std::min<size_t>(image.size(), space));
      return ok;
    }
    default: return unknown;
  }
}

}  // namespace kova
