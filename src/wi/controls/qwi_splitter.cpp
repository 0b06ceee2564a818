// Splitter and ToolButton (see the header).
#include "wi/controls/qwi_splitter.h"

#include <cmath>

#include "core/frame.h"
#include "marshal/marshal.h"

namespace kova {

using namespace qwi;

namespace {

// These numbers are the places of the two classes in the makers table, filled by
// install_splitter_controls, and each constructor stores its own in class_id_.
constexpr int32_t splitter_class = 38;
constexpr int32_t tool_button_class = 60;

namespace pid {
constexpr int32_t value = 2;
constexpr int32_t style = 13;
constexpr int32_t colour = 14;
constexpr int32_t group = 25;
constexpr int32_t limit = 26;
constexpr int32_t bitmap = 75;
constexpr int32_t imagecount = 135;
}  // namespace pid

// Both colours start as not_given before get_colour_values runs, so a foreground that still holds
// it afterwards means there is nothing to set. The two other negative codes, inherit and
// default_colour, are turned into a fixed colour.
constexpr int32_t not_given = -3;
constexpr int32_t inherit = -1;
constexpr int32_t default_colour = -2;
constexpr int32_t white = 0xFFFFFF;
constexpr int32_t black = 0;
// The framework's alignments of a bar that moves left and right.
constexpr int32_t align_left = 3, align_right = 4;

// The ToolButton's style bits: the glyph's place (two bits) and three flags.
namespace sty {
// The low two bits are a number from 0 to 3 and the rest are single flags, so a style is their
// sum: 13 is 1 + 4 + 8, the glyph below the caption, flat and allow_all_up.
constexpr int32_t place = 3;
constexpr int32_t flat = 4;
constexpr int32_t allow_all_up = 8;
constexpr int32_t transparent = 16;
}  // namespace sty
// The glyph's place by style value & 3, and back: above, below, right and left of the caption.
constexpr int32_t layout_of_place[4] = {2, 3, 1, 0};
// The inverse of layout_of_place, so the two tables must change together: place 0 is stored as
// layout 2, and place_of_layout[2] is 0 again.
constexpr int32_t place_of_layout[4] = {3, 2, 0, 1};
constexpr int32_t fewest_glyphs = 1, most_glyphs = 4;

}  // namespace

// --- Splitter ------------------------------------------------------------------------------

QwiSplitter::QwiSplitter(apl_task* task, const std::string& name, QwiObj* parent) : QwiVisbase(task, parent) {
  name_ = name;
  class_id_ = splitter_class;
  make_widget(qwi_widget_kind::component);
  bars_ = gui_ ? gui_->splitters() : nullptr;
  // The other methods use widget_ and bars_ without a null test, so an object lacking either must
  // not come into being.
  if (!widget_ || !bars_) throw qerr::nonce;
  // The style property is this flag turned round, so a new Splitter starts with style 0.
  bars_->set_setting(widget_, qwi_splitter_setting::flag, 1);
}

void QwiSplitter::ValidForClass(bool* props, bool* events) {
  QwiVisbase::ValidAtThisLevel(props, events);
  props[pid::style] = true;
  props[pid::limit] = true;
  events[ev::change] = true;
}

void QwiSplitter::OnChangeHandler() { CheckUserEvent(ev::change); }

// A bar aligned left or right moves sideways and takes the horizontal scale; with another
// alignment the vertical one applies. The alignment is asked of the widget at each call, so limit
// follows a later change of it.
double QwiSplitter::factor() const {
  double fx = 1, fy = 1;
  GetObjectScale(&fx, &fy, false);
  const int32_t align = gui_->state(widget_, qwi_state::align);
  return align == align_left || align == align_right ? fx : fy;
}

int QwiSplitter::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  switch (id) {
    case pid::style:
      return deliver(result, space, ints_image({bars_->setting(widget_, qwi_splitter_setting::flag) ? 0 : 1}, {}));
    // The bar stores whole pixels, so a limit can read back smaller than it was set: with a factor
    // of 16, 2.6 becomes 41.6, is cut to 41 and reads as 2.5625.
    case pid::limit:
      return deliver(result, space,
                     floats_image({bars_->setting(widget_, qwi_splitter_setting::min_size) / factor()}, {}));
    default: return QwiVisbase::GetProperty(id, result, space);
  }
}

int QwiSplitter::SetProperty(int32_t id, const uint8_t* value) {
  switch (id) {
    case pid::style: {
      int32_t b = 0;
      if (const int rc = get_one_boolean(value, &b)) return rc;
      bars_->set_setting(widget_, qwi_splitter_setting::flag, b ? 0 : 1);
      return 0;
    }
    case pid::limit: {
      double f[2] = {0, 0};
      uint32_t n = 0;
      if (const int rc = read_number_list(value, f, 2, &n)) return rc;
      if (n != 1) return qerr::length;
      bars_->set_setting(widget_, qwi_splitter_setting::min_size, int32_t(std::trunc(f[0] * factor())));
      return 0;
    }
    // The bar has one colour, the foreground; the background is read and left unused. White stands
    // in for both inherit and default_colour.
    case pid::colour: {
      int32_t fore = not_given, back = not_given;
      if (const int rc = get_colour_values(value, &fore, &back)) return rc;
      if (fore == not_given) return 0;
      bars_->set_setting(widget_, qwi_splitter_setting::colour,
                         fore == inherit || fore == default_colour ? white : fore);
      return 0;
    }
    default: return QwiVisbase::SetProperty(id, value);
  }
}

// --- ToolButton ----------------------------------------------------------------------------

QwiToolButton::QwiToolButton(apl_task* task, const std::string& name, QwiObj* parent) : QwiVisbase(task, parent) {
  name_ = name;
  class_id_ = tool_button_class;
  make_widget(qwi_widget_kind::component);
  buttons_ = gui_ ? gui_->tool_buttons() : nullptr;
  // As with the Splitter, setting and set go straight through buttons_. The layout stored next is
  // that of place 0, the glyph above the caption, which matches place bits of 0 in style.
  if (!widget_ || !buttons_) throw qerr::nonce;
  set(qwi_tool_button_setting::layout, layout_of_place[0]);
}

void QwiToolButton::ValidForClass(bool* props, bool* events) {
  QwiVisbase::ValidAtThisLevel(props, events);
  for (int32_t id : {pid::style, pid::bitmap, pid::group, pid::value, pid::imagecount, prop::font}) props[id] = true;
}

int QwiToolButton::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  switch (id) {
    case pid::value: return deliver(result, space, ints_image({setting(qwi_tool_button_setting::down) ? 1 : 0}, {}));
    case pid::style: {
      const int32_t layout = setting(qwi_tool_button_setting::layout);
      // A layout outside 0 to 3 would index past the table, so it is reported as place 0. Layout 3
      // with flat set gives 1 | 4 = 5.
      int32_t bits = layout >= 0 && layout < 4 ? place_of_layout[layout] : 0;
      if (setting(qwi_tool_button_setting::flat)) bits |= sty::flat;
      if (setting(qwi_tool_button_setting::allow_all_up)) bits |= sty::allow_all_up;
      if (setting(qwi_tool_button_setting::transparent)) bits |= sty::transparent;
      return deliver(result, space, ints_image({bits}, {}));
    }
    case pid::group: return deliver(result, space, ints_image({setting(qwi_tool_button_setting::group)}, {}));
    case pid::bitmap: return buttons_->glyph(widget_, result, space);
    case pid::imagecount:
      return deliver(result, space, ints_image({setting(qwi_tool_button_setting::glyph_count)}, {}));
    default: return QwiVisbase::GetProperty(id, result, space);
  }
}

int QwiToolButton::SetProperty(int32_t id, const uint8_t* value) {
  int32_t v = 0;
  switch (id) {
    case pid::value:
      if (const int rc = get_one_integer(value, &v)) return rc;
      set(qwi_tool_button_setting::down, v != 0);
      return 0;
    case pid::style:
      // The mask keeps the table index within 0 to 3 whatever integer arrives. Bits above 16 are
      // dropped: 37 is stored as place 1 and flat, which style puts together as 5.
      if (const int rc = get_one_integer(value, &v)) return rc;
      set(qwi_tool_button_setting::layout, layout_of_place[v & sty::place]);
      set(qwi_tool_button_setting::flat, (v & sty::flat) != 0);
      set(qwi_tool_button_setting::allow_all_up, (v & sty::allow_all_up) != 0);
      set(qwi_tool_button_setting::transparent, (v & sty::transparent) != 0);
      return 0;
    case pid::group:
      if (const int rc = get_one_integer(value, &v)) return rc;
      set(qwi_tool_button_setting::group, v);
      return 0;
    case pid::bitmap: {
      // A new glyph strip keeps the count of images cut from it.
      const int32_t count = setting(qwi_tool_button_setting::glyph_count);
      // The count has to be read before this call and written back after it. On an error the count
      // is not written at all.
      if (const int rc = buttons_->set_glyph(widget_, value)) return rc;
      set(qwi_tool_button_setting::glyph_count, count);
      return 0;
    }
    case pid::imagecount:
      if (const int rc = get_one_integer(value, &v)) return rc;
      if (v < fewest_glyphs || v > most_glyphs) return qerr::domain;
      set(qwi_tool_button_setting::glyph_count, v);
      return 0;
    case pid::colour: {
      int32_t fore = not_given, back = not_given;
      if (const int rc = get_colour_values(value, &fore, &back)) return rc;
      if (fore == not_given) return 0;
      set(qwi_tool_button_setting::font_colour, fore == inherit || fore == default_colour ? black : fore);
      return 0;
    }
    default: return QwiVisbase::SetProperty(id, value);
  }
}

namespace {
QwiObj* make_splitter(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiSplitter(task, name, parent);
}
QwiObj* make_tool_button(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiToolButton(task, name, parent);
}
}  // namespace

// A class can be made through the table only once its entry is there, so this must run before the
// first Splitter or ToolButton is asked for by class number.
void install_splitter_controls() {
  QwiSystem::makers[splitter_class] = make_splitter;
  QwiSystem::makers[tool_button_class] = make_tool_button;
}

}  // namespace kova
