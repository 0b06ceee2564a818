// Timer, Bevel, MsgBox and the standard dialogs of ⎕WI (see the header).
#include "wi/controls/qwi_dialogs.h"

#include <cstring>
#include <iterator>

#include "core/frame.h"
#include "marshal/marshal.h"
#include "task/window_objects.h"
#include "wi/controls/qwi_printer.h"

namespace kova {

using namespace qwi;

namespace {

// Property ids index the props table and are what GetProperty and SetProperty switch on, while
// on_timer indexes the separate events table. That is why on_timer and file_id can both be 18.
constexpr int32_t text_id = 0;
constexpr int32_t enabled_id = 5;
constexpr int32_t caption_id = 8;
constexpr int32_t style_id = 13;
constexpr int32_t colour_id = 14;
constexpr int32_t file_id = 18;
constexpr int32_t directory_id = 19;
constexpr int32_t interval_id = 33;
constexpr int32_t icon_id = 34;
constexpr int32_t default_id = 90;
constexpr int32_t filter_id = 91;
constexpr int32_t filterindex_id = 92;
constexpr int32_t custom_id = 93;
constexpr int32_t show_id = 280;
constexpr int32_t on_timer = 18;

// Class ids.
constexpr int32_t bevel_class = 37;
constexpr int32_t msgbox_class = 39;
constexpr int32_t open_class = 40;
constexpr int32_t save_class = 41;
constexpr int32_t directory_class = 44;
constexpr int32_t colour_class = 46;

// Both limits go to read_text as its `most`. directory_max is also checked against the folder the
// chooser returns, so directory_ keeps to one limit whichever way it is set.
constexpr size_t dialog_text_max = 1023;
constexpr size_t directory_max = 254;
// A bevel's "style" number is its shape code plus 8 when raised. Three bits could hold a shape of
// 7, but that code is refused.
constexpr int32_t bevel_shapes = 7;     // codes 0 to 6
constexpr int32_t bevel_raised_bit = 8;

// The message box's flag bits by APL number.
constexpr int32_t button_flags[] = {1, 2, 16, 4, 8, 32};
// Indexed by the APL number plus one, as the numbers start at ¯1.
constexpr int32_t icon_flags[] = {0, 64, 128, 256, 512};  // icon ¯1 to 3
// Indexed by the APL number less one, as the buttons count from 1.
constexpr int32_t default_flags[] = {1024, 2048, 4096, 8192};

// Turns any failure of get_one_integer into DOMAIN ERROR. Callers test for nonzero first and only
// then look at *v.
int one_integer(const uint8_t* value, int32_t* v) { return get_one_integer(value, v) != 0 ? qerr::domain : 0; }

// A text in the display font, at most `most` characters (0: any length).
int read_text(const uint8_t* value, std::string& out, size_t most) {
  // With no limit given, the value's own item count serves as the limit. The buffer has one
  // element more, for the zero that ends the text.
  const size_t n = most ? most : static_cast<size_t>(sub_count(value));
  std::vector<char> b(n + 1);
  // On an error the function leaves before `out` is assigned, so a property keeps its old text
  // when the new value is refused.
  if (const int rc = get_translated_text(value, b.data(), static_cast<uint32_t>(n))) return rc;
  out = b.data();
  return 0;
}

// Texts are held in the display font and translated to the internal encoding only here, on the way
// out; read_text does the opposite on the way in.
int deliver_text(uint8_t* result, uint32_t space, const std::string& display) {
  return deliver(result, space, text_image(display_to_internal(display.c_str())));
}

int deliver_int(uint8_t* result, uint32_t space, int32_t v) { return deliver(result, space, ints_image({v}, {})); }

// The dialogs show themselves on the main side's screen: it is made first.
int dialogs_ready(qwi_dialog_backend** backend) {
  if (const int rc = main_side_needed()) return rc;
  *backend = dialog_backend();
  // After a zero return *backend is not null, so the callers use it without a test of their own.
  return *backend ? 0 : qerr::nonce;
}

}  // namespace

// --- Timer ---------------------------------------------------------------------------------

QwiTimer::QwiTimer(apl_task* task, const std::string& name, QwiObj* parent) : QwiObj(task, parent) {
  name_ = name;
  // A timer ticks in the main side's event loop.
  if (const int rc = main_side_needed()) throw rc;
  // The backend is remembered for the object's life, because the timer must go back to the one
  // that made it even if another has been installed since.
  backend_ = dialog_backend();
  if (backend_) {
    timer_ = backend_->make_timer(this);
    // A constructor has no return code, so failure is thrown as the error number. The destructor
    // does not run in that case, and there is no timer to destroy yet.
    if (!timer_) throw qerr::no_memory;
  }
}

QwiTimer::~QwiTimer() {
  if (timer_) backend_->destroy_timer(timer_);
}

// With a backend its timer is the authority; enabled_ answers only when there is none.
bool QwiTimer::enabled() const { return timer_ ? backend_->timer_enabled(timer_) : enabled_; }

// ValidAtThisLevel marks what the base class offers, and the timer's own property and event ids
// are then added to the same tables.
void QwiTimer::ValidForClass(bool* props, bool* events) {
  ValidAtThisLevel(props, events);
  props[enabled_id] = props[interval_id] = true;
  events[on_timer] = true;
}

void QwiTimer::OnTimerHandler() {
  // A tick that arrives while the object is not open is dropped, not kept for later.
  if (opened_) CheckUserEvent(on_timer);
}

int QwiTimer::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  switch (id) {
    case enabled_id: return deliver_int(result, space, enabled() ? 1 : 0);
    case interval_id: return deliver_int(result, space, static_cast<int32_t>(interval_));
    default: return QwiObj::GetProperty(id, result, space);
  }
}

int QwiTimer::SetProperty(int32_t id, const uint8_t* value) {
  int32_t v = 0;
  switch (id) {
    case enabled_id:
      if (get_one_boolean(value, &v) != 0) return qerr::domain;
      // The setting is stored whether or not there is a timer, so that it can be read back without
      // a backend. Setting 1 on a timer already running passes the call on too, which restarts its
      // interval.
      enabled_ = v != 0;
      if (timer_) backend_->set_timer_enabled(timer_, enabled_);
      return 0;
    case interval_id:
      // Negative numbers must be refused before the cast: ¯1 would become 4294967295 milliseconds.
      // Zero is let through.
      if (one_integer(value, &v) || v < 0) return qerr::domain;
      interval_ = static_cast<uint32_t>(v);
      if (timer_) backend_->set_timer_interval(timer_, interval_);
      return 0;
    default: return QwiObj::SetProperty(id, value);
  }
}

// --- Bevel ---------------------------------------------------------------------------------

QwiBevel::QwiBevel(apl_task* task, const std::string& name, QwiObj* parent) : QwiVisbase(task, parent) {
  name_ = name;
  fontless_ = true;
  make_widget(qwi_widget_kind::bevel);
  // make_widget leaves widget_ null without a backend. When there is one, the new widget is given
  // the object's starting shape and style so that the two agree from the start.
  if (widget_) {
    gui_->set_state(widget_, qwi_state::bevel_shape, shape_);
    gui_->set_state(widget_, qwi_state::bevel_style, style_);
  }
}

void QwiBevel::ValidForClass(bool* props, bool* events) {
  QwiVisbase::ValidAtThisLevel(props, events);
  props[style_id] = true;
}

int QwiBevel::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  if (id != style_id) return QwiVisbase::GetProperty(id, result, space);
  // The answer is put together again from its two parts: shape 3 with style_ 1 gives 11. A shape
  // outside 0 to 6 would read as 0.
  const int32_t shape = shape_ >= 0 && shape_ < bevel_shapes ? shape_ : 0;
  return deliver_int(result, space, shape + (style_ == 1 ? bevel_raised_bit : 0));
}

int QwiBevel::SetProperty(int32_t id, const uint8_t* value) {
  if (id != style_id) return QwiVisbase::SetProperty(id, value);
  int32_t v = 0;
  if (one_integer(value, &v)) return qerr::domain;
  // The remainder in C++ takes the sign of v, so 8 is added and the remainder taken again to land
  // in 0 to 7. For ¯3 this gives 5, and since bit 3 of ¯3 is set the bevel is raised and reads
  // back as 13. Bits above the fourth are ignored: 19 is stored as shape 3, not raised.
  const int32_t shape = ((v % 8) + 8) % 8;
  // Checked before either field changes, so a refused value such as 7 or 15 leaves the bevel as it
  // was.
  if (shape >= bevel_shapes) return qerr::domain;
  shape_ = shape;
  style_ = (v & bevel_raised_bit) != 0 ? 1 : 0;
  if (widget_) {
    gui_->set_state(widget_, qwi_state::bevel_shape, shape_);
    gui_->set_state(widget_, qwi_state::bevel_style, style_);
  }
  return 0;
}

// --- MsgBox --------------------------------------------------------------------------------

QwiMsgBox::QwiMsgBox(apl_task* task, const std::string& name, QwiObj* parent) : QwiObj(task, parent) {
  name_ = name;
}

void QwiMsgBox::ValidForClass(bool* props, bool* events) {
  ValidAtThisLevel(props, events);
  for (int32_t id : {text_id, caption_id, style_id, icon_id, default_id, show_id}) props[id] = true;
}

int QwiMsgBox::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  switch (id) {
    case text_id: return deliver_text(result, space, text_);
    case caption_id: return deliver_text(result, space, caption_);
    case style_id: {
      int32_t v = 0;
      // Searches the table SetProperty took the flag from, since its flags are not in ascending
      // order: 16 is found at index 2, so the style is 2. A flag that is not in the table reads as
      // 0.
      for (int32_t s = 0; s < int32_t(std::size(button_flags)); ++s)
        if (button_flags[s] == buttons_) v = s;
      return deliver_int(result, space, v);
    }
    case icon_id: {
      // The inverse of icon_flags: no flag is ¯1, and 64 falls through to the final 0.
      const int32_t v = icon_ == 0 ? -1 : icon_ == 128 ? 1 : icon_ == 256 ? 2 : icon_ == 512 ? 3 : 0;
      return deliver_int(result, space, v);
    }
    case default_id: {
      int32_t v = 0;
      // The reverse of the lookup in SetProperty, counting from 1: 4096 is at index 2 and reads as
      // 3. The answer is 0 when no entry matches, a number SetProperty does not accept.
      for (int32_t d = 0; d < int32_t(std::size(default_flags)); ++d)
        if (default_flags[d] == default_) v = d + 1;
      return deliver_int(result, space, v);
    }
    // Reading "show" is what runs the dialog, so each read shows the box again and waits for the
    // user. The result is the backend's code for the button pressed.
    case show_id: {
      qwi_dialog_backend* backend = nullptr;
      if (const int rc = dialogs_ready(&backend)) return rc;
      return deliver_int(result, space, backend->message_box(text_, caption_, flags()));
    }
    default: return QwiObj::GetProperty(id, result, space);
  }
}

int QwiMsgBox::SetProperty(int32_t id, const uint8_t* value) {
  int32_t v = 0;
  switch (id) {
    case text_id: return read_text(value, text_, 0);
    case caption_id: return read_text(value, caption_, 0);
    case style_id:
      // The range test guards the table index below it. Style 3, for example, stores flag 4.
      if (one_integer(value, &v) || v < 0 || v > 5) return qerr::domain;
      buttons_ = button_flags[v];
      return 0;
    case icon_id:
      // The lowest number, ¯1, takes index 0, which clears the icon flag; 2 takes index 3 and
      // stores 256.
      if (one_integer(value, &v) || v < -1 || v > 3) return qerr::domain;
      icon_ = icon_flags[v + 1];
      return 0;
    case default_id:
      // Button 2 takes index 1 and stores 2048. Zero is refused, as it would index before the
      // table.
      if (one_integer(value, &v) || v < 1 || v > 4) return qerr::domain;
      default_ = default_flags[v - 1];
      return 0;
    default: return QwiObj::SetProperty(id, value);
  }
}

// --- ChooseColour --------------------------------------------------------------------------

QwiDlgColour::QwiDlgColour(apl_task* task, const std::string& name, QwiObj* parent) : QwiObj(task, parent) {
  name_ = name;
}

void QwiDlgColour::ValidForClass(bool* props, bool* events) {
  ValidAtThisLevel(props, events);
  for (int32_t id : {style_id, colour_id, custom_id, show_id}) props[id] = true;
}

int QwiDlgColour::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  switch (id) {
    // ValidForClass lists both of these for the class, yet reading them is a DOMAIN ERROR, and so
    // is setting them.
    case style_id:
    case custom_id: return qerr::domain;
    case show_id: {
      qwi_dialog_backend* backend = nullptr;
      if (const int rc = dialogs_ready(&backend)) return rc;
      // The picker works on a copy, so colour_ is untouched when the user cancels and "show"
      // answers 0.
      int32_t chosen = colour_;
      if (!backend->choose_colour(&chosen)) return deliver_int(result, space, 0);
      // fore_ is kept equal to colour_ here and in SetProperty. Change both together: colour_ is
      // where the picker starts, and this class leaves the reading of "colour" to QwiObj.
      colour_ = fore_ = chosen;
      return deliver_int(result, space, 1);
    }
    default: return QwiObj::GetProperty(id, result, space);
  }
}

int QwiDlgColour::SetProperty(int32_t id, const uint8_t* value) {
  switch (id) {
    case style_id:
    case custom_id: return qerr::domain;
    case colour_id: {
      int32_t f = 0, b = 0;
      if (const int rc = DecodeColourProperty(value, &f, &b)) return rc;
      // Only the foreground is used; the background decoded with it is dropped. A negative
      // foreground is stored as 0.
      colour_ = f < 0 ? 0 : f;
      fore_ = colour_;
      return 0;
    }
    default: return QwiObj::SetProperty(id, value);
  }
}

// --- OpenFile and SaveFile -----------------------------------------------------------------

namespace {

// The style bits and the option word: {style bit, option bit, set when the option is set}.
struct style_option {
  int32_t style;
  uint32_t option;
  bool same;
};
// Where `same` is false the two bits are opposites: style bit 2 is on exactly when option bit 2 is
// off. style() and set_style() both walk these tables, so a new row serves reading and setting
// alike.
constexpr style_option open_styles[] = {{1, 1, true},  {2, 2, false},  {4, 4, false},
                                        {8, 8, true},  {16, 16, true}, {32, 32, true}};
constexpr style_option save_styles[] = {{2, 2, false}, {4, 1, true}, {8, 64, true}, {16, 16, true}};

}  // namespace

QwiDlgFile::QwiDlgFile(apl_task* task, const std::string& name, QwiObj* parent, bool save) : QwiObj(task, parent) {
  name_ = name;
  d_.save = save;
  // The framework's open dialog starts by showing every file.
  if (!save) d_.filter = "****";
}

void QwiDlgFile::ValidForClass(bool* props, bool* events) {
  ValidAtThisLevel(props, events);
  for (int32_t id : {caption_id, style_id, file_id, default_id, filter_id, filterindex_id, show_id}) props[id] = true;
}

// Builds the style number from the option word. For an open dialog with no options set, the rows
// for 2 and 4 are inverted and count as on, so the style is 6.
int32_t QwiDlgFile::style() const {
  int32_t v = 0;
  auto map = [&](const style_option& s) {
    if (((d_.options & s.option) != 0) == s.same) v |= s.style;
  };
  if (d_.save)
    for (const style_option& s : save_styles) map(s);
  else
    for (const style_option& s : open_styles) map(s);
  return v;
}

// The option word is built afresh from zero, so style bits without a row in the table are lost.
// Style 1 on an open dialog sets option 1 and, through the inverted rows, options 2 and 4, giving
// 7; style() turns that back into 1.
void QwiDlgFile::set_style(int32_t v) {
  uint32_t options = 0;
  auto map = [&](const style_option& s) {
    if (((v & s.style) != 0) == s.same) options |= s.option;
  };
  if (d_.save)
    for (const style_option& s : save_styles) map(s);
  else
    for (const style_option& s : open_styles) map(s);
  d_.options = options;
}

int QwiDlgFile::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  switch (id) {
    case caption_id: return deliver_text(result, space, d_.title);
    case style_id: return deliver_int(result, space, style());
    case file_id: {
      // Option bit 0 decides the form of the answer, and for an open dialog only. Without it
      // "file" is one simple text; with it the answer is a nested vector with a text for each
      // file, even when just one was chosen.
      if (d_.save || (d_.options & 1) == 0) return deliver_text(result, space, d_.file_name);
      // With no file chosen the answer is an empty text, not an empty nested vector.
      if (d_.chosen.empty()) return deliver_text(result, space, {});
      std::vector<std::vector<uint8_t>> names;
      for (const std::string& f : d_.chosen) names.push_back(text_image(display_to_internal(f.c_str())));
      return deliver(result, space, nested_image(names, {static_cast<uint32_t>(names.size())}));
    }
    case default_id: return deliver_text(result, space, d_.default_ext);
    case filter_id: return deliver_text(result, space, d_.filter);
    case filterindex_id: return deliver_int(result, space, d_.filter_index);
    case show_id: {
      qwi_dialog_backend* backend = nullptr;
      if (const int rc = dialogs_ready(&backend)) return rc;
      // The dialog gets d_ itself and writes the user's choice into it, which is how a later read
      // of "file" finds the result.
      return deliver_int(result, space, backend->run_file_dialog(d_) ? 1 : 0);
    }
    default: return QwiObj::GetProperty(id, result, space);
  }
}

int QwiDlgFile::SetProperty(int32_t id, const uint8_t* value) {
  int32_t v = 0;
  switch (id) {
    case caption_id: return read_text(value, d_.title, dialog_text_max);
    case style_id:
      if (one_integer(value, &v)) return qerr::domain;
      set_style(v);
      return 0;
    case file_id: {
      std::string t;
      if (const int rc = read_text(value, t, dialog_text_max)) return rc;
      // For an open dialog, a name ending in a separator means a folder to start in: "Disk:Work:"
      // goes to initial_dir and clears the file name. "Disk:Work:a" is stored as the file name and
      // leaves initial_dir alone. A save dialog takes either as the file name. The test for empty
      // must come first, as back() needs a character.
      if (!d_.save && !t.empty() && (t.back() == ':' || t.back() == '/')) {
        d_.initial_dir = t;
        d_.file_name.clear();
      } else {
        d_.file_name = t;
      }
      return 0;
    }
    case default_id: return read_text(value, d_.default_ext, dialog_text_max);
    case filter_id: return read_text(value, d_.filter, dialog_text_max);
    case filterindex_id:
      if (one_integer(value, &v)) return qerr::domain;
      d_.filter_index = v;
      return 0;
    default: return QwiObj::SetProperty(id, value);
  }
}

// --- ChooseDir -----------------------------------------------------------------------------

QwiDlgDirectory::QwiDlgDirectory(apl_task* task, const std::string& name, QwiObj* parent) : QwiObj(task, parent) {
  name_ = name;
}

void QwiDlgDirectory::ValidForClass(bool* props, bool* events) {
  ValidAtThisLevel(props, events);
  for (int32_t id : {caption_id, directory_id, show_id}) props[id] = true;
}

int QwiDlgDirectory::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  switch (id) {
    case caption_id: return deliver_text(result, space, title_);
    case directory_id: return deliver_text(result, space, directory_);
    case show_id: {
      qwi_dialog_backend* backend = nullptr;
      if (const int rc = dialogs_ready(&backend)) return rc;
      std::string chosen;
      // A path longer than directory_max is treated like a cancelled dialog: the answer is 0 and
      // directory_ keeps its former value.
      if (!backend->choose_folder(title_, directory_, &chosen) || chosen.size() > directory_max)
        return deliver_int(result, space, 0);
      directory_ = chosen;
      return deliver_int(result, space, 1);
    }
    default: return QwiObj::GetProperty(id, result, space);
  }
}

int QwiDlgDirectory::SetProperty(int32_t id, const uint8_t* value) {
  switch (id) {
    case caption_id: return read_text(value, title_, dialog_text_max);
    case directory_id: return read_text(value, directory_, directory_max);
    default: return QwiObj::SetProperty(id, value);
  }
}

// --- The makers ----------------------------------------------------------------------------

namespace {

// The makers share one signature so that they fit the System object's table; the class id goes
// unused here because each maker serves a single class. An error number thrown by the QwiTimer
// constructor passes through to the caller.
QwiObj* make_timer(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiTimer(task, name, parent);
}
QwiObj* make_bevel(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiBevel(task, name, parent);
}
QwiObj* make_msgbox(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiMsgBox(task, name, parent);
}
QwiObj* make_colour(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiDlgColour(task, name, parent);
}
// Open and save dialogs are one C++ class. The last argument tells them apart and selects the
// style table, the starting filter and how "file" is handled.
QwiObj* make_open(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiDlgFile(task, name, parent, false);
}
QwiObj* make_save(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiDlgFile(task, name, parent, true);
}
QwiObj* make_directory(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiDlgDirectory(task, name, parent);
}

}  // namespace

// Enters each maker under its class id, which is how the System object finds it. The printer's
// classes are installed from here as well, so one call covers both groups.
void install_dialog_controls() {
  QwiSystem::makers[qcls::timer] = make_timer;
  QwiSystem::makers[bevel_class] = make_bevel;
  QwiSystem::makers[msgbox_class] = make_msgbox;
  QwiSystem::makers[colour_class] = make_colour;
  QwiSystem::makers[open_class] = make_open;
  QwiSystem::makers[save_class] = make_save;
  QwiSystem::makers[directory_class] = make_directory;
  install_printer_controls();
}

}  // namespace kova
