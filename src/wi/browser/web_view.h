// The web view behind a Browser control: a page view laid over a rectangle of a window,
// with a handful of plain functions that load addresses, read the page and act on it.
// Requests name what to read or do by a word whose first letter decides:
//   GetText   "Caption" title, "HTML" source, "Selection", "Text" all text, "URL";
//   GetStatus "Loading", "Back", "Forward" (can go back, can go forward);
//   DoAction  "Abort", "Back", "Forward", "Print", "Reload".
// The view tells its listener of loads: kind 1 when one starts, 6 when it finishes, 7
// when it fails (an address refused included).
#pragma once

#include <cstddef>
#include <functional>

#include "platform/types.h"

class QPrinter;
class QString;
class QWidget;

namespace kova {

class web_view;

// What a view's load notifications are handed to.
using web_load_listener = std::function<void(int kind)>;

// The load kinds the view reports.
namespace web_load {
constexpr int started = 1;
constexpr int finished = 6;
constexpr int failed = 7;
}  // namespace web_load

// How long a read that the page answers later is waited for.
constexpr int web_text_wait_ms = 10000;

// Whether a page view can be had in this process (false: the control cannot be made).
bool web_views_available();

// Makes a view over `frame` (window coordinates) of `window` (null: none yet; the view
// stays hidden until it is given one), shown; `listener` hears its loads.
web_view* AttachBrowserToWindow(QWidget* window, const Rect& frame, web_load_listener listener);
// The view goes.
void DetachBrowser(web_view* view);
// Hands the address to the view: only http, https and file addresses load, any other is
// reported as a failed load. 0.
int Load_A_URL(web_view* view, const char* url);
// Moves the view into `window` over `frame`, shown or hidden.
int ResizeBrowser(QWidget* window, web_view* view, const Rect& frame, bool visible);
// 0 or 1 by the request's first letter (F, B, L); any other letter 0.
int GetStatus(web_view* view, const char* request);
// The text a request names into `out` (emptied first): 0, with `out` left empty for
// another letter or a text that cannot be had; 4 when the text has `size` characters
// or more (`out` stays empty). "Text" leaves the page with nothing selected.
int GetText(web_view* view, const char* request, QString* out, size_t size);
// Acts by the request's first letter (A, B, F, P, R); "Print" goes to the default
// printer settings' printer. Any other letter does nothing. 0.
int DoAction(web_view* view, const char* request);
// Prints the page on `printer` (a page range beyond the last page is cut to it): 0 when
// printed, else -1.
int PrintWebPage(web_view* view, QPrinter* printer);
// The view's own widget (for placing, focus and tests).
QWidget* web_view_widget(web_view* view);

}  // namespace kova
