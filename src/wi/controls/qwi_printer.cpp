// The ⎕WI Printer (see the header).
#include "wi/controls/qwi_printer.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/frame.h"
#include "host/charset.h"
#include "marshal/marshal.h"
#include "task/window_objects.h"

namespace kova {

using namespace qwi;

namespace {

// Property numbers for the switches in GetProperty and SetProperty. Several of them, such as
// eject_id and abort_id, are actions that reading the property carries out.
constexpr int32_t size_id = 3;
constexpr int32_t extent_id = 4;
constexpr int32_t caption_id = 8;
constexpr int32_t colour_id = 14;
constexpr int32_t winptr_id = 28;
constexpr int32_t handle_id = 29;
constexpr int32_t page_id = 39;
constexpr int32_t position_id = 40;
constexpr int32_t margin_id = 55;
constexpr int32_t orientation_id = 56;
constexpr int32_t copies_id = 57;
constexpr int32_t printername_id = 59;
constexpr int32_t printers_id = 127;
constexpr int32_t fonts_id = 164;
constexpr int32_t pitch_id = 171;
constexpr int32_t lineheight_id = 172;
constexpr int32_t pageformat_id = 261;
constexpr int32_t printsettings_id = 262;
constexpr int32_t eject_id = 284;
constexpr int32_t print_id = 285;
constexpr int32_t setup_id = 286;
constexpr int32_t job_id = 287;
constexpr int32_t abort_id = 315;
constexpr int32_t draw_id = 320;
// Answered when the printer cannot be locked, and when "open" is asked for while a job is already
// open.
constexpr int32_t file_locked = 84;

constexpr size_t title_max = 511;
constexpr size_t run_max = 510;  // characters drawn at once in proportional text
// Marks a pitch or line height that was not fixed. An automatic pitch means proportional text,
// drawn in runs; an automatic line height is taken from the font when printing starts.
constexpr int32_t automatic = -1;

// The controls of the internal character set that "print" acts on.
constexpr uint8_t line_end = 13;
constexpr uint8_t line_feed = 10;
constexpr uint8_t line_feed_2 = 138;
constexpr uint8_t carriage_return = 141;
constexpr uint8_t form_feed = 140;
constexpr uint8_t backspace = 8;
constexpr uint8_t backspace_2 = 136;

// Up to `most` numbers, as a simple numeric vector or a nested vector of
// numeric scalars (as ⎕WI sends the numbers after a name); any other
// count than `most`: LENGTH ERROR.
int read_exactly(const uint8_t* value, double* f, uint32_t most) {
  const uint8_t type = sub_type(value);
  if (type == ty::character) return qerr::domain;
  uint32_t n = 0;
  if (type != ty::nested) {
    if (sub_count(value) != most) return qerr::length;
    return get_n_floats(value, f, most, &n) != 0 ? qerr::domain : 0;
  }
  if (sub_count(value) != most) return qerr::length;
  // Numbers go into f one by one, so an error part way leaves some of it filled. Callers therefore
  // read into local arrays and store their fields after success.
  for (uint32_t i = 0; i < most; ++i) {
    const uint8_t* item = sub_item(value, i);
    if (sub_type(item) == ty::nested || sub_type(item) == ty::character || sub_count(item) != 1) return qerr::domain;
    if (get_n_floats(item, f + i, 1, &n) != 0) return qerr::domain;
  }
  return 0;
}

// The cast drops the fraction, so 2.75 at a factor of 10 gives 27.
int32_t scaled(double v, double factor) { return static_cast<int32_t>(v * factor); }

}  // namespace

QwiPrinter::QwiPrinter(apl_task* task, const std::string& name, QwiObj* parent) : QwiObj(task, parent) {
  name_ = name;
  // The printer is the main side's.
  if (const int rc = main_side_needed()) throw rc;
  // The backend may be null and the object still exists; code that reaches the printer has to test
  // for it first.
  backend_ = dialog_backend();
}

QwiPrinter::~QwiPrinter() {
  // The backend is told before the job is ended, but it is still used by end_job afterwards to
  // finish the document and release the lock.
  if (backend_) backend_->printer_gone(this);
  if (opened_) end_job();
}

void QwiPrinter::ValidForClass(bool* props, bool* events) {
  ValidAtThisLevel(props, events);
  for (int32_t id : {size_id, extent_id, caption_id, colour_id, 17, 21, winptr_id, handle_id, page_id, position_id,
                     margin_id, orientation_id, copies_id, 58, pitch_id, lineheight_id, 267, 273, eject_id, print_id,
                     setup_id, job_id, abort_id, draw_id})
    props[id] = true;
}

// Callers test opened_ first, since this does not. The lock comes before the document, and opened_
// is set once both are done, so that end_job undoes exactly what was begun. When the lock fails,
// opened_ stays false and a later call can try again.
int QwiPrinter::open_job() {
  if (!backend_) return qerr::nonce;
  if (!backend_->lock_printer()) return file_locked;
  backend_->begin_doc();
  opened_ = true;
  // Whichever call opens the job, the page's origin is the paper's corner.
  backend_->set_page_origin();
  return 0;
}

// Harmless when no job is open, so close and the destructor can both reach it. The document ends
// before the lock is released.
void QwiPrinter::end_job() {
  if (!opened_) return;
  if (backend_) {
    backend_->end_doc();
    backend_->unlock_printer();
  }
  opened_ = false;
}

// The error code is dropped here; after a failure opened_ is still false, and the next print or
// draw tries to open the job and reports the error itself.
void QwiPrinter::OpenYourself() {
  if (!opened_) open_job();
}

// A real close ends the job and puts the print position back to the start; otherwise the base
// class handles it and the job stays open.
void QwiPrinter::CloseYourself(bool really) {
  if (!really) {
    QwiObj::CloseYourself(false);
    return;
  }
  end_job();
  x_ = y_ = 0;
}

// Follows end_job, but discards the document with abort_doc instead of finishing it. The position
// is reset even when no job was open.
void QwiPrinter::AbortPrinting() {
  if (opened_) {
    if (backend_) {
      backend_->abort_doc();
      backend_->unlock_printer();
    }
    opened_ = false;
  }
  x_ = y_ = 0;
}

// Draws the waiting proportional text and moves x_ past it. Since x_ counts from the left margin,
// the margin is added for the call and taken off the answer: with a margin of 50 and x_ = 100,
// text drawn from 150 to 230 leaves x_ = 180.
void QwiPrinter::draw_run(std::string& run) {
  if (run.empty()) return;
  x_ = backend_->text_out(x_ + margin_left_, y_ + margin_top_, run) - margin_left_;
  run.clear();
}

// Prints a character scalar, vector or matrix from the current position, opening a job if there is
// none. x_, y_ and the job outlive the call, so the next print goes on where this one stopped.
int QwiPrinter::print(const uint8_t* value) {
  if (sub_type(value) != ty::character) return qerr::domain;
  const uint32_t rank = sub_rank4(value) / 4;
  if (rank > 2) return qerr::rank;
  if (!opened_) {
    if (const int rc = open_job()) return rc;
  }
  // The port set here is given back at the end, so an early return added between the two would
  // have to call unset_port itself.
  backend_->set_port();
  // y_ counts from the top margin, so both margins come off the paper's height. With paper 3000,
  // margins of 100 and lines of 50, usable is 2800: a line at y_ = 2750 still fits, one at 2760
  // goes to a new page.
  const int32_t usable = backend_->paper_height() - margin_top_ - margin_bottom_;
  const int32_t line = line_height_ == automatic ? std::abs(backend_->font_height()) : line_height_;
  // Line ends and matrix rows return to the column where this call began, whereas a carriage
  // return goes to the left margin itself.
  const int32_t start = x_;
  const uint64_t n = sub_count(value);
  // The second length of the shape, the number of columns. It is 0 for scalars and vectors, which
  // turns the row break in the loop off.
  const uint64_t row = rank == 2 ? rd32(value + arr::shape + 4) : 0;
  const uint8_t* text = sub_data(value);
  const bool proportional = pitch_ == automatic;
  std::string run;
  auto page_check = [&] {
    // Only y_ is reset, so text goes on in the same column on the new page.
    if (y_ + line > usable) {
      backend_->new_page();
      y_ = 0;
    }
  };
  for (uint64_t i = 0; i < n; ++i) {
    const uint8_t c = text[i];
    // The break comes before the first character of a new row: a 2 by 3 matrix breaks at i = 3
    // alone. The last row gets no break, so x_ is left at its end.
    if (row && i > 0 && i % row == 0) {
      draw_run(run);
      x_ = start;
      y_ += line;
      page_check();
    }
    if (c == line_end) {
      // Waiting text has to be drawn before x_ and y_ move, or it would appear on the next line.
      draw_run(run);
      x_ = start;
      y_ += line;
    } else if (c == line_feed || c == line_feed_2 || c == carriage_return || c == form_feed || c == backspace ||
               c == backspace_2) {
      // With a fixed pitch characters are drawn at once, so run is empty and there is nothing to
      // draw first.
      if (proportional) draw_run(run);
      if (c == line_feed || c == line_feed_2) {
        y_ += line;
      } else if (c == carriage_return) {
        x_ = 0;
      } else if (c == form_feed) {
        x_ = y_ = 0;
        backend_->new_page();
      } else {
        // Proportional text has no single character width, so a backspace goes back by the width
        // of an "M". It does not go past the left margin.
        x_ -= proportional ? backend_->text_width("M") : pitch_;
        if (x_ < 0) x_ = 0;
      }
    } else {
      // Translated after the control characters are sorted out, because those are recognised by
      // their internal codes.
      const char shown = static_cast<char>(fontout(c));
      if (proportional) {
        run.push_back(shown);
        if (run.size() >= run_max) draw_run(run);
      } else {
        // Each character is placed by itself, pitch_ apart, so columns line up whatever the widths
        // of the font. A blank needs no drawing, just the step.
        if (shown != ' ') backend_->text_out(x_ + margin_left_, y_ + margin_top_, std::string(1, shown));
        x_ += pitch_;
        if (x_ < 0) x_ = 0;
      }
    }
    // Checked after the last character too, so text that ends with a line end at the foot of the
    // page starts the new page straight away.
    page_check();
  }
  // Draws what was left without a closing line end, while the port is still set.
  draw_run(run);
  backend_->unset_port();
  return 0;
}

// Serves both ways of calling: with a value from SetProperty, and with null from GetProperty. The
// user's answer, 1 or 0, is not returned but left in the System object's kept_aside.
int QwiPrinter::setup(const uint8_t* value) {
  int32_t v = 0;
  if (value) {
    if (const int rc = get_one_integer(value, &v)) return rc;
  }
  backend_->set_orientation(orientation_);
  if (value && v != 0 && v != 1) return qerr::domain;
  const bool confirmed = backend_->run_setup_dialog();
  // A cancelled dialog leaves orientation_ as it was; a confirmed one is reduced to 0 or 1.
  if (confirmed) orientation_ = backend_->orientation() == 1 ? 1 : 0;
  if (QwiSystem* sys = system())
    sys->kept_aside = std::make_unique<std::vector<uint8_t>>(ints_image({confirmed ? 1 : 0}, {}));
  return 0;
}

namespace {

constexpr char upright_name[] = "kova upright";
constexpr char unicode_name[] = "KOVA Mac Unicode";
constexpr int32_t font_style_bits = 15;
constexpr int32_t points_mode = 3;
constexpr int32_t pixels_mode = 5;

// Compares without regard to case. The cast to unsigned char matters, as tolower is undefined for
// negative values, which characters above 127 can have.
bool is_upright(const std::string& name) {
  std::string l = name;
  for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return l == upright_name;
}

}  // namespace

// The printer font as every object's "font" reads it: name, size, style, "mac".
int QwiPrinter::get_font(uint8_t* result, uint32_t space) {
  std::string name;
  int32_t points = 0, style = 0;
  backend_->printer_font(&name, &points, &style);
  if (is_upright(name)) name = unicode_name;
  double xf = 0, yf = 0;
  GetObjectScale(&xf, &yf, false);
  const int32_t height = std::abs(backend_->font_height());
  std::vector<uint8_t> size;
  // The size follows the object's scale mode: points as the backend gives them, pixels from the
  // font's height, and otherwise that height in the caller's units. A height of 48 with yf = 16
  // reads as 3.
  if (scale_ == points_mode)
    size = ints_image({std::abs(points)}, {});
  else if (scale_ == pixels_mode)
    size = ints_image({height}, {});
  else
    size = floats_image({height / yf}, {});
  return deliver(result, space,
                 nested_image({text_image(display_to_internal(name.c_str())), size,
                               ints_image({style & font_style_bits}, {}), text_image(display_to_internal("mac"))},
                              {4}));
}

// Takes a name alone, or a nested vector of up to four items: name, size, style, and a fourth that
// is accepted but not read, so the value from get_font can be passed back. Parts not given go to
// the backend as 0 for points and height, and -1 for the style.
int QwiPrinter::set_font(const uint8_t* value) {
  double xf = 0, yf = 0;
  GetObjectScale(&xf, &yf, false);
  auto name_of = [](const uint8_t* v, std::string& out) {
    // One byte more than the count, for the terminating zero; it also keeps the buffer non-empty
    // for an empty name.
    std::vector<char> b(sub_count(v) + 1);
    if (get_translated_text(v, b.data(), static_cast<uint32_t>(sub_count(v))) != 0) return false;
    out = b.data();
    if (is_upright(out)) out = unicode_name;
    return true;
  };
  std::string name;
  if (sub_type(value) == ty::character) {
    if (!name_of(value, name)) return qerr::domain;
    backend_->set_printer_font(name, 0, 0, -1);
    return 0;
  }
  if (sub_type(value) != ty::nested || sub_rank4(value) > 4) return qerr::domain;
  const uint64_t count = sub_count(value);
  if (count > 4) return qerr::length;
  if (count >= 1 && (sub_type(sub_item(value, 0)) != ty::character || !name_of(sub_item(value, 0), name)))
    return qerr::domain;
  double size = 0;
  bool sized = false;
  // An empty size item counts as no size given, so sized stays false.
  if (count >= 2 && sub_count(sub_item(value, 1)) > 0) {
    uint32_t k = 0;
    if (get_n_floats(sub_item(value, 1), &size, 1, &k) != 0) return qerr::domain;
    sized = k == 1;
  }
  int32_t style = -1;
  if (count >= 3) {
    if (get_one_integer(sub_item(value, 2), &style) != 0) return qerr::domain;
    style &= font_style_bits;
  }
  // At most one of the two is filled in: points in points mode, otherwise a height. A size of 1.5
  // with yf = 16 gives a height of 24.
  int32_t points = 0, height = 0;
  if (sized && scale_ == points_mode) points = static_cast<int32_t>(size);
  else if (sized) height = static_cast<int32_t>(size * yf);
  backend_->set_printer_font(name, points, height, style);
  return 0;
}

// Reading also runs the actions: open, close, eject, abort, setup and job. The first switch lists
// the ids whose cases use backend_ untested, so a new case of that kind must be added there too.
int QwiPrinter::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  double xf = 0, yf = 0;
  GetObjectScale(&xf, &yf, false);
  // What needs the printer itself answers NONCE ERROR without one.
  switch (id) {
    case size_id:
    case extent_id:
    case caption_id:
    case winptr_id:
    case handle_id:
    case page_id:
    case pageformat_id:
    case printsettings_id:
    case eject_id:
    case setup_id:
    case job_id:
    case qwi::prop::font:
      if (!backend_) return qerr::nonce;
      break;
    default: break;
  }
  switch (id) {
    case size_id:
    case extent_id: {
      // Extent divides by the scale obtained with true, size by the one obtained with false; the
      // page's size in pixels is the same for both.
      if (id == extent_id) GetObjectScale(&xf, &yf, true);
      return deliver(result, space, floats_image({backend_->page_height() / yf, backend_->page_width() / xf}, {2}));
    }
    case caption_id: return deliver(result, space, text_image(display_to_internal(backend_->job_title().c_str())));
    case winptr_id:
    case handle_id:
      return deliver(result, space, ints_image({static_cast<int32_t>(backend_->printer_port())}, {}));
    case page_id: return deliver(result, space, ints_image({backend_->page_number()}, {}));
    case position_id: return deliver(result, space, floats_image({y_ / yf, x_ / xf}, {2}));
    case margin_id:
      return deliver(result, space,
                     floats_image({margin_left_ / xf, margin_right_ / xf, margin_top_ / yf, margin_bottom_ / yf}, {4}));
    case orientation_id: return deliver(result, space, ints_image({orientation_}, {}));
    case copies_id: return deliver(result, space, ints_image({copies_}, {}));
    // The automatic mark is given as a plain -1, unscaled, which is the value SetProperty accepts
    // to set it again.
    case pitch_id: return deliver(result, space, floats_image({pitch_ == automatic ? -1.0 : pitch_ / xf}, {}));
    case lineheight_id:
      return deliver(result, space, floats_image({line_height_ == automatic ? -1.0 : line_height_ / yf}, {}));
    case pageformat_id:
    case printsettings_id: {
      if (opened_) return qerr::domain;
      const std::vector<uint8_t> b = id == pageformat_id ? backend_->page_format() : backend_->print_settings();
      return deliver(result, space, text_image(std::string(b.begin(), b.end())));
    }
    case printers_id:
    case fonts_id:
    case printername_id: return qerr::domain;
    case qwi::prop::font: return get_font(result, space);
    case prop::open:
      // An explicit open of an open job is refused, whereas eject, print and draw just use the job
      // that is there.
      if (opened_) return file_locked;
      return open_job();
    case prop::close:
      end_job();
      x_ = y_ = 0;
      return 0;
    case eject_id:
      if (!opened_) {
        if (const int rc = open_job()) return rc;
      }
      backend_->new_page();
      x_ = y_ = 0;
      return 0;
    case abort_id: AbortPrinting(); return 0;
    case job_id: {
      // The dialog works on a copy, so a cancelled one leaves copies_ unchanged.
      int32_t copies = copies_;
      const bool confirmed = backend_->run_job_dialog(&copies);
      if (confirmed) copies_ = copies;
      return deliver(result, space, ints_image({confirmed ? 1 : 0}, {}));
    }
    case setup_id: {
      if (const int rc = setup(nullptr)) return rc;
      QwiSystem* sys = system();
      if (!sys || !sys->kept_aside) return qerr::no_memory;
      // The answer is copied and kept_aside emptied before delivery, so it does not linger there
      // if the delivery fails.
      const std::vector<uint8_t> answer = *sys->kept_aside;
      sys->kept_aside.reset();
      return deliver(result, space, answer);
    }
    case print_id:
      // "print" takes what it prints.
      return qerr::domain;
    case draw_id: return qerr::nonce;
    default: return QwiObj::GetProperty(id, result, space);
  }
}

int QwiPrinter::SetProperty(int32_t id, const uint8_t* value) {
  double xf = 0, yf = 0;
  GetObjectScale(&xf, &yf, false);
  int32_t v = 0;
  switch (id) {
    case caption_id:
    case pageformat_id:
    case printsettings_id:
    case print_id:
    case setup_id:
    case qwi::prop::font:
      if (!backend_) return qerr::nonce;
      break;
    default: break;
  }
  switch (id) {
    case caption_id: {
      std::vector<char> b(title_max + 1);
      if (const int rc = get_translated_text(value, b.data(), title_max)) return rc;
      backend_->set_job_title(b.data());
      return 0;
    }
    case colour_id: {
      int32_t f = 0, b = 0;
      if (const int rc = DecodeColourProperty(value, &f, &b)) return rc;
      // A negative foreground is replaced by 0, and the background is not used. Without a backend
      // the colour is checked and accepted, but goes nowhere.
      if (backend_) backend_->set_font_colour(f < 0 ? 0 : f);
      return 0;
    }
    case position_id: {
      double p[2] = {0, 0};
      if (const int rc = read_exactly(value, p, 2)) return rc;
      // The value is vertical first, then horizontal. It may be set while a job is open, and the
      // next print starts there.
      y_ = scaled(p[0], yf);
      x_ = scaled(p[1], xf);
      return 0;
    }
    case margin_id: {
      // The order is left, right, top, bottom, the same as GetProperty gives. Left and right use
      // the horizontal scale, top and bottom the vertical one.
      double m[4] = {0, 0, 0, 0};
      if (const int rc = read_exactly(value, m, 4)) return rc;
      margin_left_ = scaled(m[0], xf);
      margin_right_ = scaled(m[1], xf);
      margin_top_ = scaled(m[2], yf);
      margin_bottom_ = scaled(m[3], yf);
      return 0;
    }
    case orientation_id:
      // Orientation, copies, page format and print settings cannot be changed once a job is open.
      if (opened_) return qerr::domain;
      if (const int rc = get_one_boolean(value, &v)) return rc;
      orientation_ = v;
      if (backend_) backend_->set_orientation(v);
      return 0;
    case copies_id:
      if (opened_) return qerr::domain;
      if (const int rc = get_one_integer(value, &v)) return rc;
      copies_ = v;
      return 0;
    case pitch_id:
    case lineheight_id: {
      double f = 0;
      if (const int rc = read_exactly(value, &f, 1)) return rc;
      int32_t& field = id == pitch_id ? pitch_ : line_height_;
      // Tested before negative values are refused and before scaling, so that -1 is stored exactly
      // and stays recognisable as automatic.
      if (f == -1) {
        field = automatic;
        return 0;
      }
      if (f < 0) return qerr::domain;
      field = scaled(f, id == pitch_id ? xf : yf);
      return 0;
    }
    case pageformat_id:
    case printsettings_id: {
      // A rank value of 4 means one dimension, so the bytes must come as a character vector. They
      // are copied as they are, without translation.
      if (opened_ || sub_type(value) != ty::character || sub_rank4(value) != 4) return qerr::domain;
      const uint8_t* d = sub_data(value);
      const std::vector<uint8_t> bytes(d, d + sub_count(value));
      const bool taken = id == pageformat_id ? backend_->set_page_format(bytes) : backend_->set_print_settings(bytes);
      return taken ? 0 : qerr::no_memory;
    }
    case printername_id: return qerr::domain;
    case qwi::prop::font: return set_font(value);
    case print_id: return print(value);
    case setup_id: return setup(value);
    case draw_id:
      // Drawing opens the job, as printing does.
      if (!backend_) return qerr::nonce;
      if (!opened_) {
        if (const int rc = open_job()) return rc;
      }
      // The job stays open after drawing, so further draws and prints go into the same document
      // until close or abort.
      return backend_->printer_draw(this, value);
    default: return QwiObj::SetProperty(id, value);
  }
}

namespace {

QwiObj* make_printer(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiPrinter(task, name, parent);
}

}  // namespace

void install_printer_controls() { QwiSystem::makers[qcls::printer] = make_printer; }

}  // namespace kova
