// The widget behind the Browser object: a control that takes a rectangle of a form like
// any other and keeps a web view (web_view.h) laid exactly over it, moved, sized and
// hidden with it. Page requests go to the view; its finished and failed loads become the
// owning Browser object's onReady and onError.
#pragma once

#include <cstdint>
#include <string>

#include "widgets/controls/win_control.h"

class QString;

namespace kova {

class QwiObj;
class web_view;

class VWebBrowser final : public TCustomControl {
 public:
  // `object`: the Browser object the control serves (its events go there).
  VWebBrowser(TComponent* owner, QwiObj* object);
  ~VWebBrowser() override;
  VWebBrowser(const VWebBrowser&) = delete;
  VWebBrowser& operator=(const VWebBrowser&) = delete;

  // Whether controls can be made (a web view can be had).
  static bool LoadWebKitBundle();

  // --- Page requests: texts in the display font, line ends as the page has them except
  // the page text's (CR); 0, or 4 when the text has `size` characters or more. ---------
  int LoadURL(const char* url);
  int GetPageHTML(std::string* text, size_t size);
  int GetCurrentURL(std::string* text, size_t size);
  int GetTitle(std::string* text, size_t size);
  int GetPageText(std::string* text, size_t size);
  int Reload();
  int Stop();
  // Page set-up and print dialogs, then the page to the printer chosen.
  int Print();
  int Forward();
  int Backward();
  bool IsBusy();
  bool CanGoBackward();
  bool CanGoForward();
  void SetOffline(bool o) { offline = o; }
  bool GetOffline() const { return offline; }
  // The selection, whatever its length, to the clipboard as plain text: 0.
  int CopyToClipboard();

  // The Browser object that hears this control's loads: its own object when that is a
  // direct child of a top-level Form, else null.
  QwiObj* FindBrowserControl() const;
  // The view over the control's frame in its window, shown as the control is.
  void AdjustBrowserBounds();
  web_view* view() const { return webView; }
  // The object is going: no more events for it.
  void forget_object() { object_ = nullptr; }

  void MoveBy(int32_t dh, int32_t dv, bool refresh) override;
  void ResizeFrameBy(int16_t dh, int16_t dv, bool refresh) override;
  void ShowSelf() override;
  void HideSelf() override;
  LView* SetProperty_Parent(LView* parent) override;

 private:
  void heard(int kind);
  // `cr_lines`: every line feed becomes a carriage return.
  int text_of(const char* request, std::string* text, size_t size, bool cr_lines = false);

  web_view* webView = nullptr;
  bool offline = false;
  QwiObj* object_;
};

}  // namespace kova
