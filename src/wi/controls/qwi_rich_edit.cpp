// The RichEdit object (see the header).
#include "wi/controls/qwi_rich_edit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

#include "core/byte_order.h"
#include "core/frame.h"
#include "marshal/marshal.h"

namespace kova {

using namespace qwi;

namespace {

// Both the object's class_id_ and its index in the table of makers.
constexpr int32_t rich_edit_class = 29;

namespace pid {
// Some of these ids are actions, not values: clear, copy, cut, paste and undo run when read,
// chartoline, linetochar, linelength, save and load run when set, and print does both.
constexpr int32_t text = 0;
constexpr int32_t selection = 7;
constexpr int32_t border = 12;
constexpr int32_t style = 13;
constexpr int32_t colour = 14;
constexpr int32_t limit = 26;
constexpr int32_t seltext = 63;
constexpr int32_t selcolor = 64;
constexpr int32_t selfont = 65;
constexpr int32_t selstyle = 66;
constexpr int32_t rtf = 67;
constexpr int32_t selrtf = 68;
constexpr int32_t selalign = 69;
constexpr int32_t selbullet = 70;
constexpr int32_t selindents = 71;
constexpr int32_t seltabs = 72;
constexpr int32_t canundo = 77;
constexpr int32_t range = 79;
constexpr int32_t linecount = 128;
constexpr int32_t clear = 265;
constexpr int32_t copy = 268;
constexpr int32_t cut = 269;
constexpr int32_t paste = 274;
constexpr int32_t print = 285;
constexpr int32_t undo = 299;
constexpr int32_t chartoline = 303;
constexpr int32_t linetochar = 304;
constexpr int32_t linelength = 305;
constexpr int32_t save = 326;
constexpr int32_t load = 327;
}  // namespace pid

constexpr int32_t on_sel_change = 40;

namespace sty {
// A mask for the two low bits, which hold one number: 0 left, 1 centre, 2 right, and 3 to leave
// the alignment as it is.
constexpr int32_t alignment = 3;
constexpr int32_t wrap = 4;
constexpr int32_t vertical = 16;
// Word wrap needs this bit and sty::wrap together; sty::wrap by itself does not turn it on.
constexpr int32_t wrap_too = 32;
constexpr int32_t horizontal = 64;
constexpr int32_t show_selection = 1024;
constexpr int32_t read_only = 4096;
constexpr int32_t takes_return = 8192;
constexpr int32_t bars_stay = 65536;
constexpr int32_t takes_tab = 131072;
}  // namespace sty

// The text engine's paragraph alignments.
constexpr int32_t align_left = -2, align_centre = 1, align_right = -1;
constexpr int32_t alignment_unchanged = 3;
constexpr int32_t bars_none = 0, bars_horizontal = 1, bars_vertical = 2, bars_both = 3;
// The selection's style bits.
constexpr int32_t bold = 1, italic = 2, underline = 4;
// Stands for the default colour in a decoded colour pair: it becomes black for text and white for
// the background. Other negative numbers leave the colour unchanged.
constexpr int32_t default_colour = -2;
constexpr int32_t white = 0xFFFFFF, black = 0;
constexpr uint32_t text_max = 255;
// The most tab stops that one setting of seltabs can hold, being the size of its read buffer.
constexpr uint32_t most_tabs = 32;
constexpr uint32_t indents = 3;
// Format 1 lies within the accepted numbers, but save answers it with a nonce error.
constexpr int32_t plain_text = 0, unsupported_format = 1, styled_text = 2;
constexpr char load_filter[] = "Text files|TEXT|All files|****";
// The order of the entries matters: styled_entry is the place of the styled text in this list,
// counted from 1.
constexpr char save_filter_either[] = "Plain text|TEXT;*.txt|Styled text|TEXT;*.txt";
constexpr char save_filter_styled[] = "Styled text|TEXT;*.txt";
constexpr char save_filter_plain[] = "Plain text|TEXT;*.txt";
constexpr char save_extension[] = "txt";
constexpr int32_t styled_entry = 2;

using R = qwi_rich_setting;

std::string lowered(std::string s) {
  // The cast is needed because std::tolower is undefined for negative values, which a plain char
  // can hold for accented letters.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A text of at most 255 characters, in the display font.
int read_text(const uint8_t* value, std::string* out) {
  // One character longer than the limit and filled with zeros, so that a text of the full 255
  // still ends in a zero.
  char b[text_max + 1] = {};
  if (const int rc = get_translated_text(value, b, text_max)) return rc;
  *out = b;
  return 0;
}

// The rank is kept times 4, so 4 means a vector; an empty matrix does not count. Load and save
// take an empty vector as a request for the file dialog.
bool empty_vector(const uint8_t* value) { return sub_rank4(value) == 4 && sub_count(value) == 0; }

// The result of properties that act when read.
std::vector<uint8_t> empty_matrix() { return ints_image({}, {0, 0}); }

}  // namespace

QwiRichEdit::QwiRichEdit(apl_task* task, const std::string& name, QwiObj* parent) : QwiVisctrl(task, parent) {
  name_ = name;
  class_id_ = rich_edit_class;
  make_widget(qwi_widget_kind::component);
  // Later methods use edits_ without testing it, which is why construction has to fail when it is
  // missing.
  edits_ = gui_ ? gui_->rich_edits() : nullptr;
  // The text is the widget's: without one there is no RichEdit.
  if (!widget_ || !edits_) throw qerr::nonce;
  set(R::word_wrap, 1);
  set(R::want_returns, 1);
  set(R::scroll_bars, bars_vertical);
}

void QwiRichEdit::ValidForClass(bool* props, bool* events) {
  QwiVisctrl::ValidAtThisLevel(props, events);
  // The rtf and selrtf ids are not marked, in line with GetProperty and SetProperty, which answer
  // both with a domain error.
  for (int32_t id : {pid::text, pid::seltext, pid::selection, pid::style, pid::border, pid::selcolor, pid::selfont,
                     pid::selstyle, pid::selalign, pid::selbullet, pid::selindents, pid::seltabs, pid::canundo,
                     prop::font, pid::limit, pid::linecount, pid::range, pid::clear, pid::cut, pid::copy, pid::paste,
                     pid::undo, pid::print, pid::chartoline, pid::linetochar, pid::linelength, pid::save, pid::load})
    props[id] = true;
  events[ev::change] = true;
  events[on_sel_change] = true;
}

void QwiRichEdit::EditChangeHandler() {
  // The engine's modified flag decides whether there is anything to report. It is cleared after
  // the event, so a further call without a new edit stays quiet.
  if (!widget_ || !setting(R::modified)) return;
  CheckUserEvent(ev::change);
  set(R::modified, 0);
}

void QwiRichEdit::OnSelChangeHandler() { CheckUserEvent(on_sel_change); }

// The horizontal scale between the user's units and the widget's. Indents and tab stops are
// multiplied by it when set and divided by it when read.
double QwiRichEdit::x_factor() const {
  double fx = 1, fy = 1;
  GetObjectScale(&fx, &fy, false);
  return fx;
}

// --- Style bits ----------------------------------------------------------------------------

int QwiRichEdit::style() const {
  // The bits are put together from the widget's settings and not from a stored number, so the
  // style read can differ from the one set.
  int32_t bits = 0;
  const int32_t align = setting(R::alignment);
  if (align == align_centre) bits |= 1;
  if (align == align_right) bits |= 2;
  const bool wrap = setting(R::word_wrap) != 0, returns = setting(R::want_returns) != 0;
  // This bit also goes with wanted returns. A style of 8192 therefore reads back as 8196, although
  // word wrap is off.
  if (wrap || returns) bits |= sty::wrap;
  const int32_t bars = setting(R::scroll_bars);
  if (bars == bars_vertical || bars == bars_both) bits |= sty::vertical;
  if (wrap) bits |= sty::wrap_too;
  if (bars == bars_horizontal || bars == bars_both) bits |= sty::horizontal;
  if (!setting(R::hide_selection)) bits |= sty::show_selection;
  if (setting(R::read_only)) bits |= sty::read_only;
  if (returns) bits |= sty::takes_return;
  // Reported when at least one bar that is present is not set to hide. Without scroll bars the bit
  // reads as 0 even if it was set.
  if (((bits & sty::vertical) && !setting(R::hide_vertical)) || ((bits & sty::horizontal) && !setting(R::hide_horizontal)))
    bits |= sty::bars_stay;
  if (setting(R::want_tabs)) bits |= sty::takes_tab;
  return bits;
}

// Apart from the alignment, each setting here is written anew, so a bit left out turns its feature
// off. To change one feature, pass the full style with that bit altered.
void QwiRichEdit::set_style(int32_t bits) {
  switch (bits & sty::alignment) {
    case 0: set(R::alignment, align_left); break;
    case 1: set(R::alignment, align_centre); break;
    case 2: set(R::alignment, align_right); break;
    default: break;
  }
  // The two bits are independent: 16 gives the vertical bar, 64 the horizontal one, and 80 both.
  const bool v = (bits & sty::vertical) != 0, h = (bits & sty::horizontal) != 0;
  set(R::scroll_bars, v && h ? bars_both : v ? bars_vertical : h ? bars_horizontal : bars_none);
  set(R::word_wrap, (bits & sty::wrap) && (bits & sty::wrap_too));
  set(R::hide_selection, (bits & sty::show_selection) == 0);
  set(R::read_only, (bits & sty::read_only) != 0);
  set(R::want_returns, (bits & sty::takes_return) != 0);
  set(R::want_tabs, (bits & sty::takes_tab) != 0);
  // One bit governs both bars, so they are hidden or kept together.
  const bool hide = (bits & sty::bars_stay) == 0;
  set(R::hide_vertical, hide);
  set(R::hide_horizontal, hide);
}

// --- The selection's font ------------------------------------------------------------------

namespace {
// Puts the selection's font in the place of the object's while the base reads or sets it.
struct font_stand_in {
  // References to the object's own font fields, so that writing through them changes what the base
  // class sees.
  std::string& name;
  int32_t &points, &height, &style;
  std::string saved_name;
  int32_t saved_points, saved_height, saved_style;
  // The initialisers save the old font before the body overwrites it through the references.
  font_stand_in(std::string& n, int32_t& p, int32_t& h, int32_t& s, const qwi_font_spec& sel)
      : name(n), points(p), height(h), style(s), saved_name(n), saved_points(p), saved_height(h), saved_style(s) {
    name = sel.name;
    // Height gets the point size too, so that neither field still describes the object's own font.
    points = height = sel.points;
    style = sel.style;
  }
  qwi_font_spec taken() const { return qwi_font_spec{name, points, style}; }
  // Restoring here covers every way out of the block, early returns with an error included.
  ~font_stand_in() {
    name = saved_name;
    points = saved_points;
    height = saved_height;
    style = saved_style;
  }
};
}  // namespace

int QwiRichEdit::get_sel_font(uint8_t* result, uint32_t space) {
  font_stand_in in(font_name_, font_points_, font_height_, font_style_, edits_->sel_font(widget_));
  return get_font(result, space);
}

int QwiRichEdit::set_sel_font(const uint8_t* value) {
  qwi_font_spec font;
  {
    font_stand_in in(font_name_, font_points_, font_height_, font_style_, edits_->sel_font(widget_));
    // The base would give the font to the whole view: it sees no widget meanwhile.
    qwi_widget* w = widget_;
    widget_ = nullptr;
    const int rc = set_font(value);
    // Put back before the code is tested, since returning first would leave the object without its
    // widget.
    widget_ = w;
    if (rc) return rc;
    // Copied out while the block is open, as closing it restores the object's font. The new font
    // then goes to the selection alone.
    font = in.taken();
  }
  edits_->set_sel_font(widget_, font);
  return 0;
}

// Takes up to five numbers: bold, italic, underline, a fourth that is checked but not used, and
// protection. 1 turns a style on, 0 turns it off and ¯1 leaves it.
int QwiRichEdit::set_sel_style(const uint8_t* value) {
  int32_t v[5] = {};
  uint32_t n = 0;
  double f[5] = {};
  if (const int rc = read_number_list(value, f, 5, &n)) return rc;
  // The whole list is checked before anything is set, so a bad number leaves the selection as it
  // was.
  for (uint32_t i = 0; i < n; ++i)
    if (!near_integer(f[i], v + i) || v[i] < -1 || v[i] > 1) return qerr::domain;
  if (n == 0) return 0;
  int32_t bits = setting(R::sel_style);
  const int32_t bit_of[3] = {bold, italic, underline};
  // Starting from bold (bits 1), the list 0 1 ¯1 clears bold, sets italic and leaves underline,
  // which gives bits 2.
  for (uint32_t i = 0; i < n && i < 3; ++i) {
    if (v[i] == 1) bits |= bit_of[i];
    if (v[i] == 0) bits &= ~bit_of[i];
  }
  set(R::sel_style, bits);
  // Protection changes only when all five numbers are given.
  if (n == 5 && v[4] != -1) set(R::sel_protected, v[4]);
  return 0;
}

// --- Files ---------------------------------------------------------------------------------

int QwiRichEdit::load(const uint8_t* value) {
  std::string name;
  if (empty_vector(value)) {
    int32_t entry = 0;
    const int rc = edits_->choose_file(widget_, false, load_filter, "", &name, &entry);
    // Cancelling the dialog is no error: nothing is loaded and the call succeeds.
    if (rc == qwi_rich_result::cancelled) return 0;
    if (rc != qwi_rich_result::done) return qerr::no_memory;
    // A chosen name is cut to the limit that read_text sets for a typed one.
    if (name.size() > text_max) name.resize(text_max);
  } else if (const int rc = read_text(value, &name)) {
    return rc;
  }
  // The reason for a failed load is not passed on; any result but done becomes the same error
  // code.
  return edits_->load(widget_, name) == qwi_rich_result::done ? 0 : qerr::no_memory;
}

int QwiRichEdit::save(const uint8_t* value) {
  const uint8_t* name_value = value;
  int32_t format = plain_text;
  bool format_given = false;
  // A nested value is the pair of name and format; a simple value is the name alone, with the
  // format left to the dialog or to plain text.
  if (sub_type(value) == ty::nested) {
    if (sub_count(value) != 2) return qerr::length;
    if (const int rc = get_one_integer(sub_item(value, 1), &format)) return rc;
    if (format < plain_text || format > styled_text) return qerr::domain;
    format_given = true;
    name_value = sub_item(value, 0);
  }
  std::string name;
  if (empty_vector(name_value)) {
    // With the format already given, the dialog offers that kind alone; otherwise the user picks
    // the format through the filter.
    const char* filter = !format_given ? save_filter_either : format != plain_text ? save_filter_styled : save_filter_plain;
    int32_t entry = 0;
    const int rc = edits_->choose_file(widget_, true, filter, save_extension, &name, &entry);
    if (rc == qwi_rich_result::cancelled) return 0;
    if (rc != qwi_rich_result::done) return qerr::no_memory;
    if (name.size() > text_max) name.resize(text_max);
    // The entry chosen in the dialog counts only when the caller gave no format, so a given format
    // is never overruled.
    if (!format_given) format = entry == styled_entry ? styled_text : plain_text;
  } else if (const int rc = read_text(name_value, &name)) {
    return rc;
  }
  // Tested after the name is known and before the backend is asked to write, so this format leaves
  // no file behind.
  if (format == unsupported_format) return qerr::nonce;
  return edits_->save(widget_, name, format) == qwi_rich_result::done ? 0 : qerr::no_memory;
}

// SetProperty can return only a code, so the answer is left as an integer scalar in the System
// object's kept_aside, replacing an earlier one there.
int QwiRichEdit::line_query(int32_t id, const uint8_t* value) {
  int32_t n = 0;
  if (const int rc = get_one_integer(value, &n)) return rc;
  int32_t answer = 0;
  if (id == pid::chartoline) {
    answer = edits_->char_to_line(widget_, n);
  } else if (id == pid::linetochar) {
    answer = edits_->line_to_char(widget_, n);
  } else {
    // line_to_char serves as the test whether the line exists: where it answers ¯1 the length is
    // ¯1 too, which sets a missing line apart from an empty one of length 0.
    answer = edits_->line_to_char(widget_, n) == -1 ? -1 : edits_->line_length(widget_, n);
  }
  QwiSystem* sys = system();
  // Without a System object there is no place to leave the answer, so the call fails.
  if (!sys) return qerr::no_memory;
  sys->kept_aside = std::make_unique<std::vector<uint8_t>>(ints_image({answer}, {}));
  return 0;
}

// --- Get and set ---------------------------------------------------------------------------

int QwiRichEdit::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  switch (id) {
    case pid::text:
    case pid::seltext: {
      std::string t = edits_->text(widget_, id == pid::seltext);
      // Line feeds are dropped, so a line end made of carriage return and line feed reaches APL as
      // the carriage return alone.
      t.erase(std::remove(t.begin(), t.end(), '\n'), t.end());
      return deliver(result, space, text_image(display_to_internal(t.c_str())));
    }
    case pid::selection: {
      int32_t start = 0, length = 0;
      edits_->selection(widget_, &start, &length);
      return deliver(result, space, ints_image({start, length}, {2}));
    }
    case pid::style: return deliver(result, space, ints_image({style()}, {}));
    case pid::border: return deliver(result, space, ints_image({setting(R::border) ? 1 : 0}, {}));
    case pid::limit: return deliver(result, space, ints_image({setting(R::max_length)}, {}));
    case pid::linecount: return deliver(result, space, ints_image({setting(R::line_count)}, {}));
    case pid::range: {
      const int32_t first = setting(R::first_visible);
      return deliver(result, space, ints_image({first, setting(R::last_visible) - first + 1}, {2}));
    }
    case pid::canundo: return deliver(result, space, ints_image({setting(R::can_undo) ? 1 : 0}, {}));
    case pid::selcolor: return deliver(result, space, ints_image({setting(R::sel_colour)}, {}));
    case pid::selfont: return get_sel_font(result, space);
    // The five places match those that set_sel_style reads; the fourth is a constant 0.
    case pid::selstyle: {
      const int32_t bits = setting(R::sel_style);
      return deliver(result, space,
                     ints_image({(bits & bold) ? 1 : 0, (bits & italic) ? 1 : 0, (bits & underline) ? 1 : 0, 0,
                                 setting(R::sel_protected) ? 1 : 0},
                                {5}));
    }
    case pid::selalign: {
      const int32_t a = setting(R::para_alignment);
      // Whatever is neither right nor centred reads as left.
      const char* word = a == align_right ? "right" : a == align_centre ? "center" : "left";
      return deliver(result, space, text_image(display_to_internal(word)));
    }
    case pid::selbullet:
      return deliver(result, space, text_image(display_to_internal(setting(R::numbering) ? "bullet" : "none")));
    case pid::selindents: {
      // Indents were cut to whole widget units when set, so they can come back smaller: at a
      // factor of 1.5, 5 is kept as 7 and reads as about 4.67.
      const double f = x_factor();
      return deliver(result, space,
                     floats_image({setting(R::left_indent) / f, setting(R::first_indent) / f, setting(R::right_indent) / f},
                                  {indents}));
    }
    case pid::seltabs: {
      const double f = x_factor();
      std::vector<double> tabs;
      // The stops come from the object's own list, not from the widget, so this is the list last
      // set by SetProperty.
      for (int32_t t : tabs_) tabs.push_back(t / f);
      const auto n = uint32_t(tabs.size());
      return deliver(result, space, floats_image(tabs, {n}));
    }
    case pid::clear:
    case pid::cut:
    case pid::copy:
    case pid::paste:
    case pid::undo: {
      const qwi_edit c = id == pid::clear ? qwi_edit::clear
                         : id == pid::cut ? qwi_edit::cut
                         : id == pid::copy ? qwi_edit::copy
                         : id == pid::paste ? qwi_edit::paste
                                            : qwi_edit::undo;
      // The edit is done by reading the property; the empty matrix just gives the read a result.
      edits_->edit(widget_, c);
      return deliver(result, space, empty_matrix());
    }
    case pid::print:
      // Printing by a read uses the object's name as the title, whereas setting the property
      // supplies a title.
      if (edits_->print(widget_, name_) != qwi_rich_result::done) return qerr::no_memory;
      return deliver(result, space, empty_matrix());
    case pid::rtf:
    case pid::selrtf: return qerr::domain;
    default: return QwiVisctrl::GetProperty(id, result, space);
  }
}

int QwiRichEdit::SetProperty(int32_t id, const uint8_t* value) {
  int32_t v = 0;
  switch (id) {
    case pid::text:
    case pid::seltext: {
      if (sub_type(value) != ty::character) return qerr::domain;
      const uint32_t rank = sub_rank4(value) / 4;
      if (rank > 2) return qerr::rank;
      // A matrix is accepted if it has a single row: 1 by 20 is taken as a line of text, 2 by 20
      // is a rank error.
      if (rank == 2 && rd32(value + arr::shape) != 1) return qerr::rank;
      // The extra element leaves a closing zero after the text and keeps the buffer usable when
      // the text is empty.
      std::vector<char> b(sub_count(value) + 1);
      if (get_translated_text(value, b.data(), static_cast<uint32_t>(sub_count(value))) != 0) return qerr::domain;
      edits_->set_text(widget_, b.data(), id == pid::seltext);
      return 0;
    }
    case pid::selection: {
      double f[2] = {0, 0};
      uint32_t n = 0;
      if (const int rc = read_number_list(value, f, 2, &n)) return rc;
      // One number is enough: the length then stays 0, which places the caret without selecting
      // anything.
      if (n < 1) return qerr::length;
      int32_t s[2] = {0, 0};
      for (uint32_t i = 0; i < n; ++i)
        if (!near_integer(f[i], s + i)) return qerr::domain;
      // A negative length loses its sign and the start stays put: 10 ¯3 selects three characters
      // from 10.
      edits_->set_selection(widget_, s[0], s[1] < 0 ? -s[1] : s[1]);
      return 0;
    }
    case pid::style:
      if (const int rc = get_one_integer(value, &v)) return rc;
      set_style(v);
      return 0;
    case pid::border:
      if (const int rc = get_one_boolean(value, &v)) return rc;
      set(R::border, v);
      return 0;
    case pid::limit:
      if (const int rc = get_one_integer(value, &v)) return rc;
      set(R::max_length, v);
      return 0;
    case pid::colour: {
      int32_t fore = 0, back = 0;
      if (const int rc = DecodeColourProperty(value, &fore, &back)) return rc;
      // Text and background are handled separately, so a colour pair can change one and leave the
      // other.
      if (fore >= 0 || fore == default_colour) set(R::font_colour, fore == default_colour ? black : fore);
      if (back >= 0 || back == default_colour) set(R::colour, back == default_colour ? white : back);
      return 0;
    }
    case pid::selcolor: {
      int32_t fore = 0, back = 0;
      // The background is decoded along with the text colour, and its errors count, but it has no
      // effect on the selection.
      if (const int rc = DecodeColourProperty(value, &fore, &back)) return rc;
      if (fore >= 0 || fore == default_colour) set(R::sel_colour, fore == default_colour ? black : fore);
      return 0;
    }
    case pid::selfont: return set_sel_font(value);
    case pid::selstyle: return set_sel_style(value);
    case pid::selalign: {
      std::string word;
      if (const int rc = read_text(value, &word)) return rc;
      // Lowered first so that the comparison ignores case; both spellings of centre are accepted.
      word = lowered(word);
      if (word == "right") v = align_right;
      else if (word == "center" || word == "centre") v = align_centre;
      else if (word == "left") v = align_left;
      else return qerr::domain;
      set(R::para_alignment, v);
      return 0;
    }
    case pid::selbullet: {
      std::string word;
      // Text is tried first, and a value that cannot be read as text is read as a boolean, so 1
      // and "bullet" mean the same.
      if (read_text(value, &word) != 0) {
        if (const int rc = get_one_boolean(value, &v)) return rc;
        set(R::numbering, v);
        return 0;
      }
      word = lowered(word);
      if (word == "none") set(R::numbering, 0);
      else if (word == "bullet") set(R::numbering, 1);
      else return qerr::domain;
      return 0;
    }
    case pid::selindents: {
      // Room for one number more than needed, so that a fourth can be read and then refused by the
      // length test.
      double f[indents + 1] = {};
      uint32_t n = 0;
      if (const int rc = read_number_list(value, f, indents + 1, &n)) return rc;
      if (n != indents) return qerr::length;
      const double x = x_factor();
      set(R::left_indent, int32_t(std::trunc(f[0] * x)));
      set(R::first_indent, int32_t(std::trunc(f[1] * x)));
      set(R::right_indent, int32_t(std::trunc(f[2] * x)));
      return 0;
    }
    case pid::seltabs: {
      double f[most_tabs] = {};
      uint32_t n = 0;
      if (const int rc = read_number_list(value, f, most_tabs, &n)) return rc;
      const double x = x_factor();
      // Cleared after the read has succeeded, so a bad list leaves the old stops. An empty list
      // removes them all.
      tabs_.clear();
      for (uint32_t i = 0; i < n; ++i) tabs_.push_back(int32_t(std::trunc(f[i] * x)));
      return 0;
    }
    case pid::print: {
      std::string title;
      if (const int rc = read_text(value, &title)) return rc;
      return edits_->print(widget_, title) == qwi_rich_result::done ? 0 : qerr::no_memory;
    }
    case pid::chartoline:
    case pid::linetochar:
    // The value is the character or line number asked about, which is why these queries are set
    // and not read.
    case pid::linelength: return line_query(id, value);
    case pid::load: return load(value);
    case pid::save: return save(value);
    case pid::rtf:
    case pid::selrtf: return qerr::domain;
    default: return QwiVisctrl::SetProperty(id, value);
  }
}

namespace {
// The table's common signature; the last argument has no use here.
QwiObj* make_rich_edit(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiRichEdit(task, name, parent);
}
}  // namespace

// Must have run before the System object can make a RichEdit through its table.
void install_rich_edit_controls() { QwiSystem::makers[rich_edit_class] = make_rich_edit; }

}  // namespace kova
