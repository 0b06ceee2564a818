// The Browser object of ⎕WI (class 53): a control that shows web pages in an APL
// program's form. The program loads an address, reads the page's title, text, source and
// address, asks whether a load runs and whether it can go back or forward, moves through
// the history, reloads, stops, prints and copies the selection; onReady and onError tell
// it that a load finished or failed. Every property and method reaches it by name.
#pragma once

#include <cstdint>
#include <string>

#include "wi/controls/qwi_controls.h"

namespace kova {

class VWebBrowser;

class QwiBrowser final : public QwiVisctrl {
 public:
  QwiBrowser(apl_task* task, const std::string& name, QwiObj* parent);
  ~QwiBrowser() override;
  int GetNamedProperty(int32_t id, uint8_t* result, uint32_t space, const char* name) override;
  int SetNamedProperty(int32_t id, const uint8_t* value, const char* name) override;
  void ValidForClass(bool* props, bool* events) override;

  // The control; null once it has gone with its window.
  VWebBrowser* browser() const;

 private:
  int page_text(int32_t id, uint8_t* result, uint32_t space);

  VWebBrowser* browser_ = nullptr;  // owned by the widget; see browser()
};

// Enters Browser in the System object's table of makers, with its control as its widget.
void install_browser_objects();

}  // namespace kova
