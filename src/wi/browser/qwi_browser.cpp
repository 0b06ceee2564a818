// The Browser object (see the header).
#include "wi/browser/qwi_browser.h"

#include <string>

#include "core/byte_order.h"
#include "host/charset.h"
#include "marshal/marshal.h"
#include "wi/browser/v_web_browser.h"
#include "wi/qt/qwi_qt_backend.h"

namespace kova {

using namespace qwi;

namespace {

namespace pid {
// The ids up to offline (257) lie in the range 0 to 262 that has a property-set flag; the methods
// from copy (268) on lie beyond it.
constexpr int32_t text = 0;
constexpr int32_t caption = 8;
constexpr int32_t contents = 121;
constexpr int32_t status = 169;
constexpr int32_t url = 256;
constexpr int32_t offline = 257;
constexpr int32_t copy = 268;
constexpr int32_t stop = 281;
constexpr int32_t print = 285;
constexpr int32_t load = 327;
constexpr int32_t refresh = 328;
constexpr int32_t forward = 352;
constexpr int32_t back = 353;
}  // namespace pid

// The longest address "load" takes.
constexpr uint32_t address_max = 999;
// The header of a character vector: before its characters.
constexpr uint32_t text_header = 16;
// A boolean vector's type and rank word, and the bits of its first elements.
constexpr uint32_t boolean_vector = 0x40005;
// Elements are packed from the top bit down, so element k is first_bit >> k.
constexpr uint32_t first_bit = 0x80000000u;

}  // namespace

QwiBrowser::QwiBrowser(apl_task* task, const std::string& name, QwiObj* parent) : QwiVisctrl(task, parent) {
  name_ = name;
  // The backend finds the control's maker by the class.
  class_id_ = browser_class;
  make_widget(qwi_widget_kind::component);
  // The cast gives null when the widget has no control or one of another kind. Throwing here means
  // that no Browser object is ever completed without its control.
  browser_ = dynamic_cast<VWebBrowser*>(qt_widget_control(widget_));
  if (!browser_) throw qerr::no_memory;
}

QwiBrowser::~QwiBrowser() {
  // The control keeps a plain pointer to this object for its load events. Clearing it keeps a load
  // that ends later from reaching a deleted object.
  if (VWebBrowser* b = browser()) b->forget_object();
}

// browser_ is not cleared when the window takes the control with it, so the widget is asked on
// every call. Use this instead of browser_, and test the answer for null.
VWebBrowser* QwiBrowser::browser() const { return widget_ && qt_widget_control(widget_) ? browser_ : nullptr; }

// Adds the Browser's own entries to those the visible-control level marks. The highest id written
// is back (353), so props must have at least 354 entries.
void QwiBrowser::ValidForClass(bool* props, bool* events) {
  QwiVisctrl::ValidAtThisLevel(props, events);
  for (int32_t id : {pid::text, pid::caption, pid::contents, pid::status, pid::url, pid::offline, pid::copy, pid::stop,
                     pid::print, pid::load, pid::refresh, pid::forward, pid::back})
    props[id] = true;
  events[on_ready] = true;
  events[on_error] = true;
}

// Fetches one of the page's texts from the control and builds it as a character vector at result.
// The getters refuse a text that fills the room: with a space of 100 the room is 84, so 83
// characters pass and 84 give 4.
int QwiBrowser::page_text(int32_t id, uint8_t* result, uint32_t space) {
  VWebBrowser* b = browser();
  if (!b) return qerr::no_memory;
  // Must come before the subtraction, which is unsigned: a space of 10 would otherwise wrap to a
  // room of 4294967290.
  if (space < text_header) return qerr::ws_full;
  const size_t room = space - text_header;
  std::string text;
  int rc = 0;
  switch (id) {
    case pid::text: rc = b->GetPageText(&text, room); break;
    case pid::caption: rc = b->GetTitle(&text, room); break;
    case pid::contents: rc = b->GetPageHTML(&text, room); break;
    default: rc = b->GetCurrentURL(&text, room); break;
  }
  if (rc != 0) return rc;
  // The control answers in bytes of the display font while APL text holds internal codes. The
  // mapping is byte for byte, so the length stays the same.
  for (char& c : text) c = char(fontin(uint8_t(c)));
  rc = deliver(result, space, text_image(text));
  // Works on the finished array in place, so it runs only when deliver has succeeded.
  if (rc == 0) strip_crlf_from_charvec(result, 0);
  return rc;
}

int QwiBrowser::GetNamedProperty(int32_t id, uint8_t* result, uint32_t space, const char*) {
  VWebBrowser* b = browser();
  switch (id) {
    case pid::offline: return return_boolean_scalar(result, b && b->GetOffline());
    case pid::status: {
      uint32_t bits = 0;
      if (b && b->IsBusy()) bits |= first_bit;
      if (b && b->CanGoBackward()) bits |= first_bit >> 1;
      if (b && b->CanGoForward()) bits |= first_bit >> 2;
      // Five words, 20 bytes: the fourth is the element count and the last holds the three bits. A
      // page that is loading and can go back but not forward gives 0xC0000000.
      const uint32_t words[] = {0, 20, boolean_vector, 3, bits};
      if (space < sizeof words) return qerr::ws_full;
      for (uint32_t k = 0; k < 5; ++k) wr32(result + 4 * k, words[k]);
      return 0;
    }
    case pid::text:
    case pid::caption:
    case pid::contents:
    case pid::url: return page_text(id, result, space);
    case pid::back:
    case pid::forward:
    case pid::refresh:
    case pid::stop:
    case pid::print:
    case pid::copy:
      // Reading one of these ids carries out the action. The control's return code is dropped, so
      // a cancelled print or a control that has gone also answers with the empty matrix.
      if (b) {
        if (id == pid::back) b->Backward();
        if (id == pid::forward) b->Forward();
        if (id == pid::refresh) b->Reload();
        if (id == pid::stop) b->Stop();
        if (id == pid::print) b->Print();
        if (id == pid::copy) b->CopyToClipboard();
      }
      return return_empty_matrix(result);
    default: return QwiVisctrl::GetProperty(id, result, space);
  }
}

int QwiBrowser::SetNamedProperty(int32_t id, const uint8_t* value, const char*) {
  VWebBrowser* b = browser();
  switch (id) {
    case pid::offline: {
      int32_t flag = 0;
      // A value that is not one boolean leaves the setting as it was and still answers 0.
      if (get_one_boolean(value, &flag) != 0) return 0;
      if (b) b->SetOffline(flag != 0);
      return 0;
    }
    case pid::load: {
      // One byte more than the longest address, for the NUL at which the loop below stops.
      char address[address_max + 1];
      if (const int rc = get_translated_text(value, address, address_max); rc != 0) return rc;
      // The display font's bytes as the address's characters.
      std::string url;
      // Each byte goes from display font to internal code to Unicode to UTF-8, the form in which
      // the view reads the address. The answer stays 0 whatever becomes of the load; an address
      // the view refuses is reported as a failed load.
      for (const char* p = address; *p; ++p) append_utf8(url, convert_to_unicode(fontin(uint8_t(*p))));
      if (b) b->LoadURL(url.c_str());
      return 0;
    }
    default: return QwiVisctrl::SetProperty(id, value);
  }
}

// --- Installing ---------------------------------------------------------------------------

namespace {

QwiObj* make_browser(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiBrowser(task, name, parent);
}

// The two arguments change places: parent is the component that owns the control, owner the
// Browser object that receives its events.
TControl* make_browser_control(QwiVisbase* owner, TComponent* parent) { return new VWebBrowser(parent, owner); }

}  // namespace

void install_browser_objects() {
  QwiSystem::makers[browser_class] = make_browser;
  // Without a web view there is no Browser.
  QwiSystem::can_make[browser_class] = VWebBrowser::LoadWebKitBundle;
  // Needed together with the maker above: the QwiBrowser constructor throws unless the widget made
  // for this class holds a VWebBrowser.
  register_qt_component(browser_class, make_browser_control);
}

}  // namespace kova
