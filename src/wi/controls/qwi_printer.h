// The ⎕WI Printer: print jobs on the program's one printer (through the
// dialog backend, qwi_dialog_backend.h), text written line by line from a
// position that persists between calls, new pages, and the print-job and
// page set-up dialogs. A job holds the printer lock from the call that
// opens it ("open", or the first "print" or "eject") until "close",
// "abort" or the object's end; its "opened" reads 1 meanwhile.
#pragma once

#include <string>
#include <vector>

#include "wi/controls/qwi_dialog_backend.h"
#include "wi/core/qwi.h"

namespace kova {

class QwiPrinter final : public QwiObj {
 public:
  QwiPrinter(apl_task* task, const std::string& name, QwiObj* parent);
  ~QwiPrinter() override;
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  // Opening the object opens a job, closing it ends the job.
  void OpenYourself() override;
  void CloseYourself(bool really) override;
  void abort_print_job() override { AbortPrinting(); }
  // Ends an open job as abandoned, freeing the lock; the position goes back to 0 0.
  virtual void AbortPrinting();
  void SetClipToMargins() {}

 private:
  // Takes the lock and begins a document with the page's origin at the
  // paper's corner: 84 when the printer is in use.
  int open_job();
  void end_job();
  int print(const uint8_t* value);
  int setup(const uint8_t* value);
  int get_font(uint8_t* result, uint32_t space);
  int set_font(const uint8_t* value);
  // Draws the run of proportional text at the print position and empties
  // it; x becomes the pen's after it.
  void draw_run(std::string& run);

  qwi_dialog_backend* backend_ = nullptr;
  int32_t x_ = 0, y_ = 0;
  int32_t margin_left_ = 0, margin_right_ = 0, margin_top_ = 0, margin_bottom_ = 0;
  int32_t copies_ = 1;
  int32_t orientation_ = 0;
  int32_t pitch_ = -1;
  int32_t line_height_ = -1;
};

// Enters the class in the System object's table of makers.
void install_printer_controls();

}  // namespace kova
