// What the timers, message boxes, standard dialogs and the printer of ⎕WI
// need of the desktop, through one interface that the side with the widget
// framework installs (as the widgets of qwi_gui_backend.h). Without one a
// timer keeps its settings and never ticks, and every call that would show
// something or print answers NONCE ERROR.
//
// Every call is made on the main side. Texts are in the display font's
// encoding; colours are ⎕WI colour numbers, which the framework shares
// (red in the low byte).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kova {

class QwiObj;
class QwiTimer;

// A timer of a backend: defined by each backend.
struct qwi_timer;

// The settings of an open or save dialog, given to it and read back.
struct qwi_file_dialog {
  bool save = false;
  std::string title;
  std::string initial_dir;  // open only
  std::string file_name;    // in: where to start; out: the (first) file chosen
  std::string default_ext;
  std::string filter;
  int32_t filter_index = 1;
  uint32_t options = 0;  // the option word; bit 0 lets the open dialog take several files
  std::vector<std::string> chosen;  // out: every file chosen (the open dialog)
};

class qwi_dialog_backend {
 public:
  virtual ~qwi_dialog_backend() = default;

  // --- Timers: ticks go to the owner's OnTimerHandler; a new timer runs at 1000 ms.
  virtual qwi_timer* make_timer(QwiTimer* owner) = 0;
  virtual void destroy_timer(qwi_timer* t) = 0;
  // Starting restarts the count of the interval from now.
  virtual void set_timer_enabled(qwi_timer* t, bool enabled) = 0;
  virtual bool timer_enabled(qwi_timer* t) = 0;
  virtual void set_timer_interval(qwi_timer* t, uint32_t milliseconds) = 0;

  // --- The modal dialogs: each returns when the user has answered.
  // The framework's message box with its flag bits: the code of the button pressed.
  virtual int32_t message_box(const std::string& text, const std::string& caption, int32_t flags) = 0;
  // The colour picker from `colour`; true with the colour chosen there.
  virtual bool choose_colour(int32_t* colour) = 0;
  // True when a file was chosen (and `d` then holds it).
  virtual bool run_file_dialog(qwi_file_dialog& d) = 0;
  // The folder chooser with that title, starting in `start`; true with the
  // folder's path in `chosen`.
  virtual bool choose_folder(const std::string& title, const std::string& start, std::string* chosen) = 0;

  // --- The one printer, in its units (pixels of its page).
  // The printer lock that every kind of printing takes: false when it is held.
  virtual bool lock_printer() = 0;
  virtual void unlock_printer() = 0;
  virtual bool printer_busy() = 0;
  virtual void begin_doc() = 0;
  virtual void end_doc() = 0;
  virtual void abort_doc() = 0;
  virtual void new_page() = 0;
  // The page's origin at the paper's corner: (paper left − page left,
  // paper top − page top) of the printer's page settings.
  virtual void set_page_origin() = 0;
  // The printable page of the current page format, and the paper's height.
  virtual int32_t page_height() = 0;
  virtual int32_t page_width() = 0;
  virtual int32_t paper_height() = 0;
  virtual int32_t page_number() = 0;
  virtual intptr_t printer_port() = 0;
  virtual std::string job_title() = 0;
  virtual void set_job_title(const std::string& display) = 0;
  // 1 landscape, 0 portrait.
  virtual int32_t orientation() = 0;
  virtual void set_orientation(int32_t landscape) = 0;
  // The printer font: its colour and its height in printer units (may be negative).
  virtual void set_font_colour(int32_t colour) = 0;
  virtual int32_t font_height() = 0;
  // Its name, size in points and style bits (1 bold, 2 italic, 4 underline, 8 outline).
  virtual void printer_font(std::string* name, int32_t* points, int32_t* style) = 0;
  // Sets what is given: a name (empty: kept), a size in points or else a
  // height (0: kept), style bits (negative: kept).
  virtual void set_printer_font(const std::string& name, int32_t points, int32_t height, int32_t style) = 0;
  // The printer's port made current for drawing, and left again.
  virtual void set_port() = 0;
  virtual void unset_port() = 0;
  // Draws text at (x, y) of the page; the pen's x after it.
  virtual int32_t text_out(int32_t x, int32_t y, const std::string& display) = 0;
  virtual int32_t text_width(const std::string& display) = 0;
  // The flattened page format and print settings (empty: none); setting
  // answers false for bytes the printing system refuses.
  virtual std::vector<uint8_t> page_format() = 0;
  virtual std::vector<uint8_t> print_settings() = 0;
  virtual bool set_page_format(const std::vector<uint8_t>& bytes) = 0;
  virtual bool set_print_settings(const std::vector<uint8_t>& bytes) = 0;
  // The print-job dialog with that many copies (read back when confirmed),
  // and the page set-up dialog: true when confirmed.
  virtual bool run_job_dialog(int32_t* copies) = 0;
  virtual bool run_setup_dialog() = 0;
  // A Draw argument on the printer's page for that Printer object, through a drawing
  // interpreter of its own (made by its first Draw), and the object gone. A backend
  // without drawing answers NONCE ERROR.
  virtual int printer_draw(QwiObj* /*printer*/, const uint8_t* /*command*/) { return 24; }
  virtual void printer_gone(QwiObj* /*printer*/) {}
};

// The backend of the process (null: none). Installing one also lets the
// tasks end a print job left open (window_objects.h).
qwi_dialog_backend* dialog_backend();
void set_dialog_backend(qwi_dialog_backend* backend);

}  // namespace kova
