// The Browser's control (see the header).
#include "wi/browser/v_web_browser.h"

#include <QDir>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QString>

#include "host/charset.h"
#include "platform/clipboard.h"
#include "platform/page_format.h"
#include "platform/window.h"
#include "widgets/controls/printer.h"
#include "widgets/controls/standard_pane.h"
#include "wi/browser/web_view.h"
#include "wi/core/qwi.h"

namespace kova {

namespace {

constexpr int16_t kFirstSide = 100;

// A page's text in the display font: each character as the internal set has it, "?"
// for one it lacks; with `cr_lines` every line feed of the result becomes a carriage
// return.
std::string display_bytes(const QString& text, bool cr_lines) {
  // The line feed is looked for in the converted byte, not in the Unicode character, so the change
  // applies to what the display font holds.
  const auto byte_of = [cr_lines](char16_t u) {
    const uint8_t b = fontout(convert_from_unicode(u));
    return cr_lines && b == '\n' ? uint8_t('\r') : b;
  };
  // The first 128 characters, which most pages are made of, from a table made for this
  // text (the font's tables may change between texts).
  constexpr char16_t table_size = 128;
  uint8_t low[table_size];
  for (char16_t c = 0; c < table_size; ++c) low[c] = byte_of(c);
  // One byte for each UTF-16 unit, so a length limit checked on the QString also holds for the
  // bytes. A character outside the basic plane is two units and gives two bytes.
  std::string out(size_t(text.size()), '\0');
  char* o = out.data();
  for (QChar c : text) {
    const char16_t u = c.unicode();
    *o++ = char(u < table_size ? low[u] : byte_of(u));
  }
  return out;
}

}  // namespace

bool VWebBrowser::LoadWebKitBundle() { return web_views_available(); }

VWebBrowser::VWebBrowser(TComponent* owner, QwiObj* object)
    : TCustomControl(StandardPaneInfo(kFirstSide, kFirstSide), owner), object_(object) {
  // The size is set before the frame is computed, since the view is laid out from that frame.
  Height = kFirstSide;
  Width = kFirstSide;
  LWindow* window = GetContainingWindow();
  Rect frame;
  CalcPortFrameRect(frame);
  // Without a containing window the view is made hidden and with no parent; SetProperty_Parent
  // gives it its window later. The listener holds this control's address, so the view must not
  // outlive the control.
  webView = AttachBrowserToWindow(window ? window->GetMacWindow() : nullptr, frame, [this](int kind) { heard(kind); });
  // Attaching shows the view whenever there is a window; this call then applies the control's own
  // visibility.
  AdjustBrowserBounds();
}

VWebBrowser::~VWebBrowser() { DetachBrowser(webView); }

// Turns the view's load reports into user events. The start of a load raises nothing, and the
// receiver is looked up each time because the object may have been forgotten since the load began.
void VWebBrowser::heard(int kind) {
  QwiObj* o = FindBrowserControl();
  if (!o) return;
  if (kind == web_load::finished) o->CheckUserEvent(qwi::on_ready);
  if (kind == web_load::failed) o->CheckUserEvent(qwi::on_error);
}

QwiObj* VWebBrowser::FindBrowserControl() const {
  if (!object_ || object_->class_id() != qwi::browser_class) return nullptr;
  QwiObj* form = object_->parent();
  // Dialogs and Documents are windows too, but not Forms: their class row tells.
  const char* row = nullptr;
  // row only takes find_class_id's second result, which is not used here.
  if (!form || form->class_id() != qwi::qcls::form || qwi::find_class_id(form->class_row(), &row) != qwi::qcls::form)
    return nullptr;
  QwiObj* top = form->parent();
  return top && top->class_id() == qwi::system_class ? object_ : nullptr;
}

// The web view is a toolkit widget of its own and does not follow the control by itself. Every
// override below that changes place, size, visibility or parent therefore ends here. Without a
// window the view is hidden.
void VWebBrowser::AdjustBrowserBounds() {
  LWindow* window = GetContainingWindow();
  Rect frame;
  CalcPortFrameRect(frame);
  ResizeBrowser(window ? window->GetMacWindow() : nullptr, webView, frame, IsVisible());
}

void VWebBrowser::MoveBy(int32_t dh, int32_t dv, bool refresh) {
  // Refresh runs while the control still has its old frame; the base is then told not to refresh,
  // and the view is placed from the new frame.
  if (refresh) Refresh();
  TCustomControl::MoveBy(dh, dv, false);
  AdjustBrowserBounds();
}

void VWebBrowser::ResizeFrameBy(int16_t dh, int16_t dv, bool) {
  TCustomControl::ResizeFrameBy(dh, dv, false);
  AdjustBrowserBounds();
}

// Showing and hiding make the same call, because AdjustBrowserBounds reads IsVisible. That must
// already give the new state when these run.
void VWebBrowser::ShowSelf() { AdjustBrowserBounds(); }

void VWebBrowser::HideSelf() { AdjustBrowserBounds(); }

LView* VWebBrowser::SetProperty_Parent(LView* parent) {
  // The base goes first so that GetContainingWindow finds the new window, to which the view is
  // then moved.
  LView* v = TCustomControl::SetProperty_Parent(parent);
  AdjustBrowserBounds();
  return v;
}

// --- Page requests ----------------------------------------------------------------------

int VWebBrowser::LoadURL(const char* url) { return Load_A_URL(webView, url); }

// The text is emptied first, so a refusal (4) leaves no old content behind. An empty text with 0
// can also mean that the page did not answer in time or that the view has gone.
int VWebBrowser::text_of(const char* request, std::string* text, size_t size, bool cr_lines) {
  QString t;
  text->clear();
  const int rc = GetText(webView, request, &t, size);
  if (rc == 0) *text = display_bytes(t, cr_lines);
  return rc;
}

// GetText tells the requests apart by their first letter alone (H, U, C, T), so a new request
// needs a letter of its own.
int VWebBrowser::GetPageHTML(std::string* text, size_t size) { return text_of("HTML", text, size); }
int VWebBrowser::GetCurrentURL(std::string* text, size_t size) { return text_of("URL", text, size); }
int VWebBrowser::GetTitle(std::string* text, size_t size) { return text_of("Caption", text, size); }

// Reading the text also makes the view drop the page's selection, so a copy made afterwards may
// find nothing.
int VWebBrowser::GetPageText(std::string* text, size_t size) { return text_of("Text", text, size, true); }

// DoAction also goes by the first letter, with A for stopping. These calls start the action and
// answer 0 without waiting for the page.
int VWebBrowser::Reload() { return DoAction(webView, "Reload"); }
int VWebBrowser::Stop() { return DoAction(webView, "Abort"); }
int VWebBrowser::Forward() { return DoAction(webView, "Forward"); }
int VWebBrowser::Backward() { return DoAction(webView, "Back"); }
// With the view gone, GetStatus answers 0 and all three tests are false.
bool VWebBrowser::IsBusy() { return GetStatus(webView, "Loading") != 0; }
bool VWebBrowser::CanGoBackward() { return GetStatus(webView, "Back") != 0; }
bool VWebBrowser::CanGoForward() { return GetStatus(webView, "Forward") != 0; }

int VWebBrowser::Print() {
  TPrinterSetupDialog setup;
  // Cancelling either dialog ends the request with 0, like a print that succeeded.
  if (!setup.Execute()) return 0;
  TPrintDialog choose;
  if (!choose.Execute()) return 0;
  const LPrintSpec& chosen = Printer()->GetPrintSpec();
  QPrinter printer(QPrinter::HighResolution);
  // The printer chosen, else (with none set up) a PDF file in the documents folder.
  std::string name;
  // Stays 1, with the printer name empty, unless the chosen settings supply others; an empty name
  // leaves the QPrinter on its default printer.
  int copies = 1;
  if (QPrinterInfo::availablePrinters().isEmpty()) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QDir(folder).filePath("KOVA print.pdf"));
  } else if (chosen.GetPrintSettings(name, copies)) {
    if (!name.empty()) printer.setPrinterName(QString::fromStdString(name));
    printer.setCopyCount(copies);
  }
  // PrintWebPage takes this layout both for the engine's page breaks and for the paper rectangle
  // it draws into. No page range is set on the printer, so the whole document is printed.
  printer.setPageLayout(PrintPageLayout(chosen));
  return PrintWebPage(webView, &printer);
}

int VWebBrowser::CopyToClipboard() {
  QString selection;
  // The largest size_t as limit means that no selection is refused for its length.
  if (GetText(webView, "Selection", &selection, size_t(-1)) != 0) return 0;
  // Line feeds are kept here, unlike in the page text that GetPageText returns.
  const std::string text = display_bytes(selection, false);
  UScrap::SetData(ResType_Text, text.data(), int32_t(text.size()));
  return 0;
}

}  // namespace kova
