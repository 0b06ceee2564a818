// The Chart object (see the header).
#include "wi/charts/qwi_chart.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/frame.h"
#include "core/primitives.h"
#include "host/charset.h"
#include "marshal/marshal.h"
#include "platform/pictures.h"
#include "widgets/controls/file_dialogs.h"
#include "widgets/controls/font.h"
#include "widgets/controls/graphics.h"
#include "widgets/controls/metafiles.h"
#include "wi/charts/qwi_series.h"
#include "wi/charts/vchart.h"
#include "wi/draw/qwi_draw.h"
#include "wi/qt/qwi_qt_backend.h"

namespace kova {

using namespace qwi;

namespace {

namespace pid {
// Connects the chart control to the APL property interface. GetProperty and SetProperty offer an
// id to get_own or set_own, which work on the VChart's fields and clear `handled` for ids they
// leave to QwiVisctrl. A changed setting repaints through Refresh unless updating is suspended.
// Texts, labels and value lists are built completely before the old ones are freed, so a failed
// set keeps the old ones. install_chart_objects must run before a chart is made, as it registers
// the makers of the object and of its control; it also gives the Draw method its chart scale.
constexpr int32_t caption = 8;
constexpr int32_t border = 12;
constexpr int32_t style = 13;
constexpr int32_t colour = 14;
constexpr int32_t update = 15;
constexpr int32_t font = 21;
constexpr int32_t picture = 35;
constexpr int32_t margin = 55;
constexpr int32_t bitmap = 75;
constexpr int32_t workarea = 106;
constexpr int32_t type = 173;
constexpr int32_t monochrome = 174;
constexpr int32_t barwidth = 175;
constexpr int32_t subtitle = 176;
constexpr int32_t note = 177;
constexpr int32_t xscale = 178;
constexpr int32_t yscale = 179;
constexpr int32_t yaltscale = 180;
// The six tick ids from here to yaltminorticks alternate major and minor for the x, y and
// alternative y axes. get_own and set_own work out the axis and the kind from the distance to this
// id, so the order must stay.
constexpr int32_t xmajorticks = 181;
constexpr int32_t yaltminorticks = 186;
constexpr int32_t xintercept = 187;
constexpr int32_t xaltintercept = 188;
constexpr int32_t yintercept = 189;
// The three label ids must stay consecutive and in axis order, as their distance from this one is
// the index given to axis_of.
constexpr int32_t xlabels = 190;
constexpr int32_t ylabels = 191;
constexpr int32_t yaltlabels = 192;
constexpr int32_t xaxislabel = 193;
constexpr int32_t yaxislabel = 194;
constexpr int32_t yaltaxislabel = 195;
// The five colour ids, 196 to 200, index the table in element_colour by their distance from this
// one.
constexpr int32_t colortitle = 196;
constexpr int32_t colorlegend = 200;
constexpr int32_t fonttitle = 201;
constexpr int32_t fontlegend = 204;
constexpr int32_t placetitle = 205;
constexpr int32_t placenote = 206;
constexpr int32_t placelegend = 207;
constexpr int32_t linewidth = 208;
constexpr int32_t axiswidth = 209;
constexpr int32_t gridwidth = 210;
constexpr int32_t xlogscale = 211;
constexpr int32_t ylogscale = 212;
constexpr int32_t yaltlogscale = 213;
constexpr int32_t copy = 268;
constexpr int32_t print = 285;
constexpr int32_t draw = 320;
constexpr int32_t save = 326;
// The four conversion ids are tested as one range, from here to pointtochartalt.
constexpr int32_t charttopoint = 338;
constexpr int32_t pointtochart = 339;
constexpr int32_t chartalttopoint = 340;
constexpr int32_t pointtochartalt = 341;
// The first and last ids of the chart's own block of properties.
constexpr int32_t first_chart_property = 173;
// ValidForClass marks the whole run from first to last as valid, so an id added inside it becomes
// a property of the chart without further listing.
constexpr int32_t last_chart_property = 213;
}  // namespace pid

// The longest text read into a fixed buffer; the buffers are declared one larger for the closing
// zero.
constexpr uint32_t word_max = 999;
constexpr uint32_t label_max = 999;
constexpr uint32_t file_name_max = 999;
constexpr uint32_t font_result_min = 96;
// Room that picture_words keeps free in the result space beyond the data and its header.
constexpr uint32_t result_reserve = 256;
constexpr uint32_t picture_header = 16;
constexpr int32_t default_colour = -2;
constexpr int32_t black = 0;
constexpr int32_t white = 0xFFFFFF;
constexpr int32_t font_style_bits = 15;
constexpr uint8_t carriage_return = 13;
constexpr char upright_name[] = "kova upright";
constexpr char unicode_name[] = "KOVA Mac Unicode";
constexpr char save_filter[] = "PICT files|PICT";
constexpr char save_proposed[] = "Untitled.pict";

// The chart types by their words, in the order of their numbers.
constexpr const char* type_words[] = {"line", "scatter", "bar", "stair", "area", "hilo", "candle",
                                      "stackedbar", "horizbar", "horizstackedbar", "pie", "mixed"};
constexpr const char* place_words[] = {"top", "topleft", "topright", "bottom", "bottomleft",
                                       "bottomright", "left", "right", ""};
// The legend's words: "none" is its last place.
constexpr const char* legend_words[] = {"top", "left", "right", "none"};
// Paired by index with legend_words: "right" is found at index 2 and so gives place_right. A word
// added to one list needs its place in the other.
constexpr int legend_places[] = {place_top, place_left, place_right, place_none};

// A null text, which is how an absent one is stored, comes out as an empty text.
std::vector<uint8_t> display_text(const char* s) { return text_image(display_to_internal(s ? s : "")); }

// A word of at most 999 characters compared without regard to case with `words[first..last]`:
// its index, or -1 (DOMAIN ERROR) when none matches; `rc` the reading error.
int find_word(const uint8_t* value, const char* const* words, int first, int last, int* index) {
  // The words are compared within first to last inclusive, so a caller can accept part of a table.
  // The index is written only on a match.
  char buf[word_max + 1];
  if (const int rc = get_translated_text(value, buf, word_max)) return rc;
  for (int i = first; i <= last; ++i)
    if (strcasecmp(buf, words[i]) == 0) {
      *index = i;
      return 0;
    }
  return qerr::domain;
}

// An empty vector (rank 1, length 0) makes a text absent; otherwise it is kept.
int set_text(char** field, const uint8_t* value) {
  // The new text is read before the old one is freed, so a reading error leaves the field as it
  // was. sub_rank4 counts four for each axis, so 4 below means a vector.
  char* kept = nullptr;
  if (!(sub_rank4(value) == 4 && sub_count(value) == 0))
    if (const int rc = keep_translated_text(value, &kept)) return rc;
  std::free(*field);
  *field = kept;
  return 0;
}

// Copies the closing zero as well. The result is malloc'd to match the std::free used on labels,
// and is null when memory runs out.
char* keep_copy(const std::string& s) {
  char* p = static_cast<char*>(std::malloc(s.size() + 1));
  if (p) std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// Labels from a nested vector of texts, a character matrix (one a row, trailing blanks
// dropped) or a character vector (pieces between carriage returns).
int set_labels(AxisTicks& axis, const uint8_t* value) {
  // The labels gather here first and the axis is not touched until they are all made; drop frees
  // those made so far when a later one fails.
  std::vector<char*> made;
  auto drop = [&made] {
    for (char* p : made) std::free(p);
  };
  const uint8_t type = sub_type(value);
  const uint32_t rank = sub_rank4(value) / 4;
  if (type == ty::nested && rank == 1) {
    for (uint64_t i = 0; i < sub_count(value); ++i) {
      char* kept = nullptr;
      // Any failure to read an item, not just a lack of memory, is answered with the same code.
      if (keep_translated_text(sub_item(value, i), &kept) != 0 || !kept) {
        drop();
        return qerr::no_memory;
      }
      made.push_back(kept);
    }
  } else if (type == ty::character && rank == 2) {
    const uint32_t rows = rd32(value + arr::shape), cols = rd32(value + arr::shape + 4);
    const uint8_t* data = sub_data(value);
    for (uint32_t r = 0; r < rows; ++r) {
      std::string s;
      // Columns past the 999th are left out. Blanks are dropped from the end only, so a row
      // holding " ab  " becomes " ab".
      for (uint32_t c = 0; c < cols && c < label_max; ++c) s.push_back(char(fontout(data[size_t(r) * cols + c])));
      while (!s.empty() && s.back() == ' ') s.pop_back();
      char* kept = keep_copy(s);
      if (!kept) {
        drop();
        return qerr::no_memory;
      }
      made.push_back(kept);
    }
  } else if (type == ty::character && rank <= 1) {
    const uint64_t n = sub_count(value);
    const uint8_t* data = sub_data(value);
    // An empty vector makes no label at all, which clears the axis's labels. Without this test the
    // loop below would make one empty label.
    if (n > 0) {
      std::string piece;
      auto add = [&] {
        char* kept = keep_copy(piece);
        if (!kept) return false;
        made.push_back(kept);
        piece.clear();
        return true;
      };
      // The loop goes one step past the end so that the last piece is added without needing a
      // carriage return after it. With CR for the carriage return, "a CR b" gives two labels, and
      // a text ending in CR gives an empty last label.
      for (uint64_t i = 0; i <= n; ++i) {
        if (i == n || data[i] == carriage_return) {
          if (!add()) {
            drop();
            return qerr::no_memory;
          }
        } else if (piece.size() < label_max) {
          // Characters past the 999th of a piece are skipped until the next carriage return starts
          // a new one.
          piece.push_back(char(fontout(data[i])));
        }
      }
    }
  } else {
    return qerr::domain;
  }
  // Stays null when there are no labels, with a count of 0.
  char** list = nullptr;
  if (!made.empty()) {
    list = static_cast<char**>(std::malloc(made.size() * sizeof(char*)));
    if (!list) {
      drop();
      return qerr::no_memory;
    }
    std::memcpy(list, made.data(), made.size() * sizeof(char*));
  }
  // Nothing can fail from here on, so the old labels can go. The axis takes over the new list and
  // the texts in it.
  for (int i = 0; i < axis.labelCount; ++i) std::free(axis.labels[i]);
  std::free(axis.labels);
  axis.labels = list;
  axis.labelCount = static_cast<int>(made.size());
  return 0;
}

int get_labels(const AxisTicks& axis, uint8_t* result, uint32_t space) {
  // Without labels the answer is an empty text, not a nested vector of no items.
  if (axis.labelCount == 0) return deliver(result, space, display_text(""));
  std::vector<std::vector<uint8_t>> items;
  for (int i = 0; i < axis.labelCount; ++i) items.push_back(display_text(axis.labels[i]));
  return deliver(result, space, nested_image(items, {static_cast<uint32_t>(items.size())}));
}

// Exactly one number (LENGTH ERROR otherwise).
int one_number(const uint8_t* value, double* out) {
  // There is room for one number more than wanted, so that a second one can be counted and refused
  // rather than overlooked.
  double v[2] = {0, 0};
  uint32_t n = 0;
  if (const int rc = get_n_floats(value, v, 2, &n)) return rc;
  if (n != 1) return qerr::length;
  *out = v[0];
  return 0;
}

// The element fonts: the chart's field and its size factor.
struct element_font {
  // Both members point at the chart's own fields, so a caller can put a new font in place or
  // change the factor through them.
  TFont** font;
  double* factor;
};

// Ids 201 to 204 stand for the title, note, axis and legend in that order; the last falls to the
// default case.
element_font font_of(VChart* c, int32_t id) {
  switch (id - pid::fonttitle) {
    case 0: return {&c->titleFont, &c->titleSizeFactor};
    case 1: return {&c->noteFont, &c->noteSizeFactor};
    case 2: return {&c->axisFont, &c->axisSizeFactor};
    default: return {&c->legendFont, &c->legendSizeFactor};
  }
}

// Used both when a name is read and when it is set, so the first name is never the one shown or
// stored.
std::string shown_font_name(const std::string& name) {
  return strcasecmp(name.c_str(), upright_name) == 0 ? std::string(unicode_name) : name;
}

int get_element_font(VChart* c, int32_t id, uint8_t* result, uint32_t space) {
  if (space < font_result_min) return qerr::ws_full;
  const element_font e = font_of(c, id);
  // An element without a font of its own answers with the chart's base font.
  TFont* f = *e.font ? *e.font : c->baseFont;
  const std::string name = shown_font_name(AnsiString(f->Name).c_str());
  // A factor other than 0 is answered in place of the font's size: after setting 0.8 the size
  // reads 0.8, and after setting 12 it reads 12.
  const double size = *e.factor != 0 ? *e.factor : double(int(f->Size));
  return deliver(result, space,
                 nested_image({display_text(name.c_str()), floats_image({size}, {}),
                               ints_image({int32_t(int(f->Style)) & font_style_bits}, {}), display_text("mac")},
                              {4}));
}

// An empty name leaves the font's name as it is, so a caller can change the size or style alone. A
// name that cannot be read is a DOMAIN ERROR whatever the reader's own code was.
int set_font_name(TFont* f, const uint8_t* value) {
  char buf[word_max + 1];
  if (get_translated_text(value, buf, word_max) != 0) return qerr::domain;
  if (buf[0] == 0) return 0;
  f->Name = AnsiString(shown_font_name(buf).c_str());
  return 0;
}

int set_element_font(VChart* c, int32_t id, const uint8_t* value) {
  const element_font e = font_of(c, id);
  if (!*e.font) {
    // The element gets its own font at its first setting, starting from the base font. It is a
    // copy made now: setting the chart's font later changes baseFont and does not touch this one.
    auto* own = new TFont;
    own->Assign(c->baseFont);
    *e.font = own;
  }
  TFont* f = *e.font;
  const uint8_t type = sub_type(value);
  // A plain text sets the name alone. Otherwise a nested vector of up to four items is expected:
  // name, size, style and a fourth that is accepted but not read, which matches the four items
  // get_element_font answers.
  if (type == ty::character) return set_font_name(f, value);
  if (type != ty::nested || sub_rank4(value) / 4 != 1) return qerr::domain;
  const uint64_t n = sub_count(value);
  if (n > 4) return qerr::length;
  if (n == 0) return 0;
  const uint8_t* name = sub_item(value, 0);
  if (sub_type(name) != ty::character && sub_count(name) != 0) return qerr::domain;
  if (const int rc = set_font_name(f, name)) return rc;
  if (n >= 2) {
    const uint8_t* size = sub_item(value, 1);
    // An empty size keeps both the size and the factor, so the style can be set without them.
    if (sub_count(size) > 0) {
      if (sub_type(size) == ty::character || sub_type(size) == ty::nested) return qerr::domain;
      uint8_t failed = 0;
      const double v = get_nth_float(0, size, &failed);
      if (failed) return qerr::domain;
      // A number above 1 is a size and clears the factor: 12.7 gives size 12 and factor 0. A
      // number of 1 or less becomes the factor and leaves the font's Size alone; 0 therefore
      // brings the font's own size back into use.
      if (v > 1) {
        f->Size = static_cast<int>(std::trunc(v));
        *e.factor = 0;
      } else {
        *e.factor = v;
      }
    }
  }
  if (n >= 3) {
    const uint8_t* style = sub_item(value, 2);
    if (sub_count(style) > 0) {
      int32_t s = 0;
      if (const int rc = get_one_integer(style, &s)) return rc;
      // Only the low four bits are kept: 19 is stored as 3.
      f->Style = s & font_style_bits;
    }
  }
  return 0;
}

// The table is in the order of the ids: gridColour, at index 3, belongs to id 199. The id must lie
// within 196 to 200, as nothing here checks it.
TColor* element_colour(VChart* c, int32_t id) {
  TColor* colours[] = {&c->titleColour, &c->noteColour, &c->axisColour, &c->gridColour, &c->legendColour};
  return colours[id - pid::colortitle];
}

// Gives the address of the field, so that reading and setting share one table. The callers pass
// just the six ids listed, and use the result without testing for null.
char** chart_text(VChart* c, int32_t id) {
  switch (id) {
    case pid::caption: return &c->title;
    case pid::subtitle: return &c->subtitle;
    case pid::note: return &c->note;
    case pid::xaxislabel: return &c->xAxisLabel;
    case pid::yaxislabel: return &c->yAxisLabel;
    case pid::yaltaxislabel: return &c->yAltAxisLabel;
    default: return nullptr;
  }
}

// The index is 0 for x and 1 for y; any other value means the alternative y axis.
AxisTicks& axis_of(VChart* c, int32_t which) {
  return which == 0 ? c->xTicks : which == 1 ? c->yTicks : c->yAltTicks;
}

// A 0 by 0 integer matrix, the answer of actions that have nothing to report.
std::vector<uint8_t> empty_result() { return ints_image({}, {0, 0}); }

}  // namespace

// The old list is freed after the new one has been read, so an error leaves both the field and its
// count alone. The field owns the malloc'd list from then on.
int set_value_list(double** field, int* count, const uint8_t* value) {
  double* list = nullptr;
  int n = 0;
  if (const int rc = read_value_list(value, &list, &n)) return rc;
  std::free(*field);
  *field = list;
  *count = n;
  return 0;
}

int get_value_list(const double* list, int count, uint8_t* result, uint32_t space) {
  // An absent list is answered as one of no numbers, whatever its count says.
  return return_n_floats(result, list, list ? static_cast<uint32_t>(count) : 0, space);
}

// A list of numbers: a scalar, a vector, or a one-row matrix; RANK ERROR for other
// shapes, DOMAIN ERROR for characters and nested values.
int read_value_list(const uint8_t* value, double** list, int* count) {
  const uint8_t type = sub_type(value);
  if (type == ty::character || type == ty::nested) return qerr::domain;
  const uint32_t rank = sub_rank4(value) / 4;
  uint32_t n = 0;
  // A 1 by 5 matrix gives five numbers, while a 5 by 1 matrix is a RANK ERROR.
  if (rank == 0)
    n = 1;
  else if (rank == 1)
    n = rd32(value + arr::shape);
  else if (rank == 2 && rd32(value + arr::shape) == 1)
    n = rd32(value + arr::shape + 4);
  else
    return qerr::rank;
  // At least one element is allocated, because malloc of 0 bytes may return null and a null list
  // means absent. An empty vector thus gives a present list of length 0. The caller takes over the
  // list on success.
  double* v = static_cast<double*>(std::malloc(std::max<size_t>(n, 1) * sizeof(double)));
  if (!v) return qerr::no_memory;
  uint32_t got = 0;
  if (n > 0)
    if (const int rc = get_n_floats(value, v, n, &got)) {
      std::free(v);
      return rc;
    }
  *list = v;
  *count = static_cast<int>(n);
  return 0;
}

// Turns a nested vector of numbers into a simple one. The result may point into `keep`, which must
// then outlive its use and not be changed meanwhile. A value that is not a nested vector, is empty
// or cannot be read comes back as given, and the reader that follows decides on the error.
const uint8_t* simple_numbers(const uint8_t* value, std::vector<uint8_t>& keep) {
  if (sub_type(value) != ty::nested || sub_rank4(value) != 4) return value;
  const auto n = static_cast<uint32_t>(sub_count(value));
  if (n == 0) return value;
  std::vector<double> f(n);
  uint32_t got = 0;
  if (read_number_list(value, f.data(), n, &got) != 0) return value;
  // Cut to the numbers actually read, so that the shape matches the data.
  f.resize(got);
  keep = floats_image(f, {got});
  return keep.data();
}

QwiChart::QwiChart(apl_task* task, const std::string& name, QwiObj* parent) : QwiVisctrl(task, parent) {
  name_ = name;
  // The backend finds the control's maker by the class.
  class_id_ = qcls::chart;
  font_name_ = "Arial";
  make_widget(qwi_widget_kind::component);
  // chart_ is a second pointer to a control reached through the widget. The cast gives null when
  // there is no control or it is not a VChart, and the constructor then throws an error code, not
  // an exception object.
  chart_ = dynamic_cast<VChart*>(qt_widget_control(widget_));
  if (!chart_) throw qerr::no_memory;
}

// Asks the widget each time whether its control still exists, because chart_ keeps its old value
// after the control has gone. Code that may run after that must come through here before using
// chart_.
VChart* QwiChart::chart() const { return widget_ && qt_widget_control(widget_) ? chart_ : nullptr; }

// While suspendUpdate is set, changes gather in the fields without a repaint.
void QwiChart::Refresh() {
  if (chart() && !chart_->suspendUpdate) chart_->Invalidate();
}

void QwiChart::ValidForClass(bool* props, bool* events) {
  // The base marks its own properties and events first; the loops below then add to them and clear
  // none.
  QwiVisctrl::ValidAtThisLevel(props, events);
  for (int32_t id : {pid::caption, pid::border, pid::style, pid::update, pid::font, pid::picture, pid::margin,
                     pid::bitmap, pid::workarea, pid::copy, pid::print, pid::save, pid::charttopoint,
                     pid::pointtochart, pid::chartalttopoint, pid::pointtochartalt})
    props[id] = true;
  for (int32_t id = pid::first_chart_property; id <= pid::last_chart_property; ++id) props[id] = true;
}

int QwiChart::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  // A window deleted from outside took the control with it.
  if (!chart()) return QwiVisctrl::GetProperty(id, result, space);
  // Tells an id that get_own does not know from one it answered with 0, since both return 0.
  bool handled = true;
  const int rc = get_own(id, result, space, &handled);
  return handled ? rc : QwiVisctrl::GetProperty(id, result, space);
}

int QwiChart::SetProperty(int32_t id, const uint8_t* value) {
  if (!chart()) return QwiVisctrl::SetProperty(id, value);
  bool handled = true;
  const int rc = set_own(id, value, &handled);
  if (!handled) {
    // The base takes the property first, so that for Draw the widget's drawing is up to date when
    // the chart picks it up. The chart is asked for again because the call before may have changed
    // things.
    const int base = QwiVisctrl::SetProperty(id, value);
    // The commands drawn are drawn over the chart at every paint.
    if (id == pid::draw && chart()) chart_->drawing = qt_widget_draw(widget_);
    return base;
  }
  // Saving and converting change nothing that is drawn, so they cause no repaint. Turning updating
  // back on does reach Refresh, with suspendUpdate already cleared, and so shows the changes
  // gathered meanwhile.
  const bool method = id == pid::save || (id >= pid::charttopoint && id <= pid::pointtochartalt);
  if (rc == 0 && !method) Refresh();
  return rc;
}

int QwiChart::get_own(int32_t id, uint8_t* result, uint32_t space, bool* handled) {
  VChart* c = chart_;
  // The scales are pixels per user unit. Answers in user units are divided by them and settings
  // are multiplied: a margin of 30 pixels at a scale of 2 reads as 15.
  double xs = 1, ys = 1;
  GetObjectScale(&xs, &ys, false);
  switch (id) {
    case pid::caption:
    case pid::subtitle:
    case pid::note:
    case pid::xaxislabel:
    case pid::yaxislabel:
    case pid::yaltaxislabel: {
      const char* t = *chart_text(c, id);
      return return_translated_text(result, t ? t : "", space);
    }
    case pid::border: return deliver(result, space, ints_image({c->border ? 1 : 0}, {}));
    case pid::style: return deliver(result, space, ints_image({c->style}, {}));
    // The property is the reverse of the field: 1 means that changes are drawn.
    case pid::update: return deliver(result, space, ints_image({c->suspendUpdate ? 0 : 1}, {}));
    case pid::margin:
      return deliver(result, space,
                     floats_image({c->outerLeft / xs, c->outerRight / xs, c->outerTop / ys, c->outerBottom / ys}, {4}));
    case pid::type: {
      // A type outside the table is answered as "unknown" rather than used as an index.
      const bool known = c->chartType >= 0 && c->chartType <= chart_mixed;
      return return_translated_text(result, known ? type_words[c->chartType] : "unknown", space);
    }
    case pid::monochrome: return deliver(result, space, ints_image({c->monochrome ? 1 : 0}, {}));
    case pid::barwidth: return deliver(result, space, ints_image({c->barWidth}, {}));
    case pid::xmajorticks:
    case pid::xmajorticks + 1:
    case pid::xmajorticks + 2:
    case pid::xmajorticks + 3:
    case pid::xmajorticks + 4:
    case pid::yaltminorticks: {
      // Half the distance from the first tick id gives the axis and an odd distance means minor
      // ticks: id 184 is 3 away, so axis 1 (y) and minor.
      const AxisTicks& a = axis_of(c, (id - pid::xmajorticks) / 2);
      return (id - pid::xmajorticks) % 2 == 0 ? get_value_list(a.majorTicks, a.majorTickCount, result, space)
                                               : get_value_list(a.minorTicks, a.minorTickCount, result, space);
    }
    case pid::xlabels:
    case pid::ylabels:
    case pid::yaltlabels: return get_labels(axis_of(c, id - pid::xlabels), result, space);
    case pid::colortitle:
    case pid::colortitle + 1:
    case pid::colortitle + 2:
    case pid::colortitle + 3:
    case pid::colorlegend:
      return deliver(result, space, ints_image({static_cast<int32_t>(*element_colour(c, id))}, {}));
    case pid::fonttitle:
    case pid::fonttitle + 1:
    case pid::fonttitle + 2:
    case pid::fontlegend: return get_element_font(c, id, result, space);
    case pid::placetitle:
    case pid::placenote:
    case pid::placelegend: {
      // Title, note and legend are all answered from place_words, although the legend is set
      // through its own shorter list.
      const int p = id == pid::placetitle ? c->titlePlace : id == pid::placenote ? c->notePlace : c->legendPlace;
      return return_translated_text(result, p >= 0 && p <= place_none ? place_words[p] : "unknown", space);
    }
    case pid::linewidth: return deliver(result, space, ints_image({c->lineWidth}, {}));
    case pid::axiswidth: return deliver(result, space, ints_image({c->axisWidth}, {}));
    case pid::gridwidth: return deliver(result, space, ints_image({c->gridWidth}, {}));
    case pid::xlogscale: return deliver(result, space, ints_image({c->xLogScale ? 1 : 0}, {}));
    case pid::ylogscale: return deliver(result, space, ints_image({c->yLogScale ? 1 : 0}, {}));
    case pid::yaltlogscale: return deliver(result, space, ints_image({c->yAltLogScale ? 1 : 0}, {}));
    // The intercepts are answered from the axis positions in yAxisX, xAxisY and yAltAxisX, whereas
    // setting writes xIntercept and yIntercept; the number read is therefore not simply the one
    // set.
    case pid::xintercept: return deliver(result, space, floats_image({c->yAxisX}, {}));
    case pid::yintercept: return deliver(result, space, floats_image({c->xAxisY}, {}));
    case pid::xaltintercept: return deliver(result, space, floats_image({c->yAltAxisX}, {}));
    case pid::xscale: return deliver(result, space, floats_image({c->xRange.min, c->xRange.max}, {2}));
    case pid::yscale: return deliver(result, space, floats_image({c->yRange.min, c->yRange.max}, {2}));
    case pid::yaltscale: return deliver(result, space, floats_image({c->yAltRange.min, c->yAltRange.max}, {2}));
    case pid::workarea: {
      const int h = c->Height, w = c->Width;
      // In the order top, left, height, width. With a height of 200 pixels, 20 above the plot and
      // 30 below it, the plot height is 150 before scaling.
      return deliver(result, space,
                     floats_image({c->plotTop / ys, c->plotLeft / xs, (h - c->plotBottom - c->plotTop) / ys,
                                   (w - c->plotRight - c->plotLeft) / xs},
                                  {4}));
    }
    case pid::picture: return picture_words(result, space);
    case pid::bitmap: return bitmap_pixels(result, space);
    case pid::copy:
      c->Copy();
      return deliver(result, space, empty_result());
    case pid::print: {
      if (const int rc = c->Print()) return rc;
      return deliver(result, space, empty_result());
    }
    // Without a value there is no name, so save asks for one with its dialog.
    case pid::save: return save(nullptr);
    default: *handled = false; return 0;
  }
}

int QwiChart::set_own(int32_t id, const uint8_t* given, bool* handled) {
  VChart* c = chart_;
  // Labels, texts and fonts take nested values of their own.
  std::vector<uint8_t> keep;
  // The properties whose numbers may also come as a nested vector; simple_numbers flattens these
  // alone, and the others see the value as given.
  const bool numeric = id == pid::margin || id == pid::barwidth || id == pid::xintercept || id == pid::yintercept ||
                       (id >= pid::xmajorticks && id <= pid::yaltminorticks) ||
                       (id >= pid::charttopoint && id <= pid::pointtochartalt);
  // May point into `keep`, which is why that vector is declared for the whole method and not
  // inside a case.
  const uint8_t* value = numeric ? simple_numbers(given, keep) : given;
  double xs = 1, ys = 1;
  GetObjectScale(&xs, &ys, false);
  int32_t v = 0;
  switch (id) {
    case pid::caption:
    case pid::subtitle:
    case pid::note:
    case pid::xaxislabel:
    case pid::yaxislabel:
    case pid::yaltaxislabel: return set_text(chart_text(c, id), value);
    case pid::border:
      if (const int rc = get_one_boolean(value, &v)) return rc;
      c->border = v != 0;
      return 0;
    case pid::style:
      if (const int rc = get_one_integer(value, &v)) return rc;
      c->style = v;
      return 0;
    case pid::update:
      if (const int rc = get_one_boolean(value, &v)) return rc;
      // Stored reversed: setting 0 suspends the updating.
      c->suspendUpdate = v == 0;
      return 0;
    case pid::colour: {
      int32_t fore = 0, back = 0;
      if (const int rc = DecodeColourProperty(value, &fore, &back)) return rc;
      // The default colour becomes black for the foreground and white for the background, so -2 is
      // not stored in either field here.
      c->foreColour = static_cast<TColor>(fore == default_colour ? black : fore);
      c->backColour = static_cast<TColor>(back == default_colour ? white : back);
      return 0;
    }
    case pid::font: {
      // The base must go first: it sets the font on the control, from which the chart's base font
      // is then copied.
      if (const int rc = QwiVisctrl::SetProperty(id, value)) return rc;
      // The chart's texts take the control's font as their base.
      if (TControl* control = qt_widget_control(widget_)) c->baseFont->Assign(static_cast<TFont*>(control->Font));
      // Comes after the copy, which would otherwise bring in the colour of the control's font.
      c->baseFont->Color = black;
      return 0;
    }
    case pid::margin: {
      // A fifth place lets a value that is too long be counted and refused. The order is left,
      // right, top, bottom, as in the answer.
      double m[5] = {0, 0, 0, 0, 0};
      uint32_t n = 0;
      if (const int rc = get_n_floats(value, m, 5, &n)) return rc;
      if (n != 4) return qerr::length;
      // Fractions of a pixel are cut towards zero: 7.6 at a scale of 2 is 15.2 and gives 15.
      c->outerLeft = static_cast<int>(std::trunc(m[0] * xs));
      c->outerRight = static_cast<int>(std::trunc(m[1] * xs));
      c->outerTop = static_cast<int>(std::trunc(m[2] * ys));
      c->outerBottom = static_cast<int>(std::trunc(m[3] * ys));
      return 0;
    }
    case pid::type: {
      int t = 0;
      if (const int rc = find_word(value, type_words, chart_line, chart_mixed, &t)) return rc;
      c->chartType = t;
      return 0;
    }
    case pid::monochrome:
      if (const int rc = get_one_boolean(value, &v)) return rc;
      c->monochrome = v != 0;
      return 0;
    case pid::barwidth: {
      double d = 0;
      if (const int rc = one_number(value, &d)) return rc;
      c->barWidth = static_cast<int>(std::trunc(d));
      return 0;
    }
    case pid::xmajorticks:
    case pid::xmajorticks + 1:
    case pid::xmajorticks + 2:
    case pid::xmajorticks + 3:
    case pid::xmajorticks + 4:
    case pid::yaltminorticks: {
      AxisTicks& a = axis_of(c, (id - pid::xmajorticks) / 2);
      return (id - pid::xmajorticks) % 2 == 0 ? set_value_list(&a.majorTicks, &a.majorTickCount, value)
                                               : set_value_list(&a.minorTicks, &a.minorTickCount, value);
    }
    case pid::xlabels:
    case pid::ylabels:
    case pid::yaltlabels: return set_labels(axis_of(c, id - pid::xlabels), value);
    case pid::colortitle:
    case pid::colortitle + 1:
    case pid::colortitle + 2:
    case pid::colortitle + 3:
    case pid::colorlegend: {
      int32_t first = 0, second = 0;
      // One colour is used; the second value is read and ignored. The default colour is stored as
      // black.
      if (const int rc = get_colour_values(value, &first, &second)) return rc;
      *element_colour(c, id) = static_cast<TColor>(first == default_colour ? black : first);
      return 0;
    }
    case pid::fonttitle:
    case pid::fonttitle + 1:
    case pid::fonttitle + 2:
    case pid::fontlegend: return set_element_font(c, id, value);
    case pid::placetitle:
    case pid::placenote: {
      int p = 0;
      // The search ends at "bottomright", so "left", "right" and the empty word are a DOMAIN ERROR
      // for a title or a note.
      if (const int rc = find_word(value, place_words, place_top, place_bottomright, &p)) return rc;
      (id == pid::placetitle ? c->titlePlace : c->notePlace) = p;
      return 0;
    }
    case pid::placelegend: {
      // An empty vector hides the legend, just as the word "none" does.
      if (sub_rank4(value) == 4 && sub_count(value) == 0) {
        c->legendPlace = place_none;
        return 0;
      }
      int p = 0;
      if (const int rc = find_word(value, legend_words, 0, 3, &p)) return rc;
      c->legendPlace = legend_places[p];
      return 0;
    }
    case pid::linewidth:
    case pid::axiswidth:
    case pid::gridwidth:
      if (const int rc = get_one_integer(value, &v)) return rc;
      (id == pid::linewidth ? c->lineWidth : id == pid::axiswidth ? c->axisWidth : c->gridWidth) = v;
      return 0;
    case pid::xlogscale:
    case pid::ylogscale:
    case pid::yaltlogscale:
      if (const int rc = get_one_boolean(value, &v)) return rc;
      (id == pid::xlogscale ? c->xLogScale : id == pid::ylogscale ? c->yLogScale : c->yAltLogScale) = v != 0;
      return 0;
    case pid::xintercept:
    case pid::yintercept: {
      double d = 0;
      if (const int rc = one_number(value, &d)) return rc;
      (id == pid::xintercept ? c->xIntercept : c->yIntercept) = d;
      return 0;
    }
    // These can be read but not set.
    case pid::xaltintercept:
    case pid::xscale:
    case pid::yscale:
    case pid::yaltscale:
    case pid::workarea: return qerr::domain;
    case pid::copy: c->Copy(); return 0;
    case pid::print: return c->Print();
    case pid::save: return save(value);
    case pid::charttopoint:
    case pid::pointtochart:
    case pid::chartalttopoint:
    case pid::pointtochartalt: return convert(id, value);
    default: *handled = false; return 0;
  }
}

// The picture's bytes in order, four to an element, the last one's bytes past them zero.
int QwiChart::picture_words(uint8_t* result, uint32_t space) {
  // The metafile belongs to this method and is freed on each way out, after its bytes have been
  // copied.
  std::unique_ptr<TMetafile> picture;
  try {
    picture.reset(chart_->GetChartAsMetafile());
  } catch (...) {
    // An exception from the drawing is turned into an error code here and does not reach the
    // interpreter.
    return qerr::no_memory;
  }
  if (!picture) return qerr::no_memory;
  PicHandle p = picture->GetPictureHandle();
  const size_t n = p ? p->data.size() : 0;
  // The space must exceed the data by more than 272 bytes: with 1000 bytes, a picture of 727 fits
  // and one of 728 is a WS FULL.
  if (n + picture_header + result_reserve >= space) return qerr::ws_full;
  // The count is rounded up: 10 bytes need 3 elements, and the last two bytes of the third stay
  // zero.
  std::vector<int32_t> words((n + 3) / 4, 0);
  if (n) std::memcpy(words.data(), p->data.data(), n);
  const auto count = static_cast<uint32_t>(words.size());
  return deliver(result, space, ints_image(words, {count}));
}

int QwiChart::bitmap_pixels(uint8_t* result, uint32_t space) {
  std::unique_ptr<Graphics::TBitmap> bitmap;
  try {
    // The bitmap is owned here as the metafile is in picture_words, and an exception again becomes
    // an error code.
    bitmap.reset(chart_->GetChartAsBitmap());
  } catch (...) {
    return qerr::no_memory;
  }
  if (!bitmap) return qerr::no_memory;
  return return_apl_data_from_bitmap(result, bitmap.get(), space);
}

int QwiChart::save(const uint8_t* value) {
  // A value that is just a name keeps file type 0; a nested pair of name and flag chooses the type
  // by its flag.
  CHART_FILETYPE type = static_cast<CHART_FILETYPE>(0);
  const uint8_t* name = value;
  if (value && sub_type(value) == ty::nested) {
    if (sub_count(value) != 2) return qerr::length;
    int32_t flag = 0;
    if (const int rc = get_one_boolean(sub_item(value, 1), &flag)) return rc;
    type = flag ? chart_file_bitmap : chart_file_picture;
    name = sub_item(value, 0);
  }
  std::string file;
  // A missing or empty name leaves `file` empty and leads to the dialog, also when it came in a
  // pair with a flag.
  if (name && sub_count(name) != 0) {
    char buf[file_name_max + 1];
    if (const int rc = get_translated_text(name, buf, file_name_max)) return rc;
    file = buf;
  }
  if (file.empty()) {
    std::unique_ptr<TSaveDialog> dialog;
    try {
      dialog = std::make_unique<TSaveDialog>(chart_->Owner);
      dialog->Filter = AnsiString(save_filter);
      dialog->FileName = AnsiString(save_proposed);
      // Closing the dialog without a choice is not an error; nothing is saved.
      if (!dialog->Execute()) return 0;
    } catch (...) {
      return qerr::no_memory;
    }
    file = AnsiString(dialog->FileName).c_str();
    // A chosen name is held to the same 999 characters as a name that was passed in.
    if (file.size() > file_name_max) file.resize(file_name_max);
    // The dialog offers nothing but picture files, so a bitmap flag given with an empty name is
    // overridden.
    type = chart_file_picture;
  }
  return chart_->SaveToFile(file.data(), type);
}

int QwiChart::convert(int32_t id, const uint8_t* value) {
  double xs = 1, ys = 1;
  GetObjectScale(&xs, &ys, false);
  // The pair is y first, then x, both on the way in and in the answer. The third place is there to
  // detect a value that is too long.
  double v[3] = {0, 0, 0};
  uint32_t n = 0;
  if (const int rc = get_n_floats(value, v, 3, &n)) return rc;
  if (n != 2) return qerr::length;
  const bool alt = id == pid::chartalttopoint || id == pid::pointtochartalt;
  const bool to_point = id == pid::charttopoint || id == pid::chartalttopoint;
  VChart* c = chart_;
  // Makes the two y conversions use yAltRange instead of yRange; x is not affected. It must be
  // cleared again below, or later y conversions would keep the alternative scale, so no return may
  // come between.
  c->altScaleActive = alt;
  double y = 0, x = 0;
  if (to_point) {
    // With a y range of 0 to 10, a height of 120 and 10 pixels above and below the plot, y = 5
    // lies at pixel 120 - 10 - 50 = 60, which is 30 at a scale of 2.
    y = c->UserYtoPixels(v[0]) / ys;
    x = c->UserXtoPixels(v[1]) / xs;
  } else {
    // The way back scales first and then drops the fraction: in the same chart, point 30 is pixel
    // 60 and gives 10 / 100 * 50 = 5.
    y = c->PixelsYtoUser(static_cast<int>(std::trunc(v[0] * ys)));
    x = c->PixelsXtoUser(static_cast<int>(std::trunc(v[1] * xs)));
  }
  c->altScaleActive = false;
  QwiSystem* sys = system();
  if (!sys) return qerr::no_memory;
  try {
    // A set returns just a code, so the pair is left with the system object, replacing whatever
    // was kept there before.
    sys->kept_aside = std::make_unique<std::vector<uint8_t>>(floats_image({y, x}, {2}));
  } catch (const std::bad_alloc&) {
    return qerr::no_memory;
  }
  return 0;
}

// --- Installing ------------------------------------------------------------------------

namespace {

// The constructor throws an error code when the control cannot be made, so the caller must be
// ready for that.
QwiObj* make_chart(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiChart(task, name, parent);
}

TControl* make_chart_control(QwiVisbase*, TComponent* parent) { return new VChart(parent); }

// The Draw method's chart scale: through the chart's last drawing.
VChart* chart_of(QwiObj* o) {
  // Null for an object that is not a chart, and for a chart whose control has gone; the
  // conversions below then answer 0.
  auto* c = dynamic_cast<QwiChart*>(o);
  return c ? c->chart() : nullptr;
}
int32_t chart_x(QwiObj* o, double v) {
  VChart* c = chart_of(o);
  return c ? c->UserXtoPixels(v) : 0;
}
int32_t chart_y(QwiObj* o, double v) {
  // Uses the alternative range only while altScaleActive is set, and convert clears that flag
  // before it returns.
  VChart* c = chart_of(o);
  return c ? c->UserYtoPixels(v) : 0;
}
// Converts a length, not a position: the start of the range and the margins do not enter, so a
// width of 0 is 0 pixels.
int32_t chart_width(QwiObj* o, double v) {
  VChart* c = chart_of(o);
  return c ? c->UserWidthtoPixels(v) : 0;
}
int32_t chart_height(QwiObj* o, double v) {
  VChart* c = chart_of(o);
  return c ? c->UserHeighttoPixels(v) : 0;
}
double chart_pixels_width(QwiObj* o, double p) {
  // The pixels are cut to a whole number before the conversion, so 7.9 counts as 7.
  VChart* c = chart_of(o);
  return c ? c->PixelsWidthtoUser(static_cast<int>(p)) : 0;
}
double chart_pixels_height(QwiObj* o, double p) {
  VChart* c = chart_of(o);
  return c ? c->PixelsHeighttoUser(static_cast<int>(p)) : 0;
}

}  // namespace

// Makes the chart known in three places: the object maker by class, the control maker that the
// QwiChart constructor relies on through make_widget, and the scale functions of the Draw method.
// The series objects are installed along with it.
void install_chart_objects() {
  QwiSystem::makers[qcls::chart] = make_chart;
  install_series_objects();
  register_qt_component(qcls::chart, make_chart_control);
  QwiDraw::sChart.x = chart_x;
  QwiDraw::sChart.y = chart_y;
  QwiDraw::sChart.width = chart_width;
  QwiDraw::sChart.height = chart_height;
  QwiDraw::sChart.pixels_width = chart_pixels_width;
  QwiDraw::sChart.pixels_height = chart_pixels_height;
}

}  // namespace kova
