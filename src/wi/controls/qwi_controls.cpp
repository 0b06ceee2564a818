// The window, buttons and labels of ⎕WI (see the header).
#include "wi/controls/qwi_controls.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/frame.h"
#include "core/primitives.h"
#include "marshal/marshal.h"
#include "task/apl_task.h"
#include "wi/controls/qwi_range.h"
#include "wi/controls/qwi_selector.h"
#include "wi/controls/qwi_dialogs.h"
#include "wi/controls/qwi_shapes.h"
#include "wi/controls/qwi_combo.h"
#include "wi/controls/qwi_tree.h"
#include "wi/controls/qwi_picture.h"
#include "wi/controls/qwi_movie.h"
#include "wi/controls/qwi_rich_edit.h"
#include "wi/controls/qwi_splitter.h"
#include "wi/controls/qwi_trackbar.h"

namespace kova {

using namespace qwi;

namespace {

constexpr int32_t where_id = 1;
constexpr int32_t size_id = 3;
constexpr int32_t extent_id = 4;
constexpr int32_t enabled_id = 5;
constexpr int32_t visible_id = 6;
constexpr int32_t caption_id = 8;
constexpr int32_t colour_id = 14;
constexpr int32_t source_id = 53;
constexpr int32_t target_id = 54;
constexpr int32_t anchors_id = 73;
constexpr int32_t align_id = 74;
constexpr int32_t pointer_id = 78;
constexpr int32_t maxsize_id = 108;
constexpr int32_t minsize_id = 109;
constexpr int32_t autodraw_id = 114;
constexpr int32_t tooltip_id = 259;
constexpr int32_t font_id = 21;
constexpr int32_t screen_to_client_id = 329;
constexpr int32_t client_to_screen_id = 330;
constexpr int32_t hide_id = 272;
constexpr int32_t paint_id = 275;
constexpr int32_t show_id = 280;
constexpr int32_t draw_id = 320;
constexpr int32_t winptr_id = 28;
constexpr int32_t handle_id = 29;
constexpr int32_t order_id = 60;
constexpr int32_t bitmap_id = 75;
constexpr int32_t tabstop_id = 89;
constexpr int32_t doublebuffered_id = 115;
constexpr int32_t focus_id = 271;

constexpr int32_t on_move = 11;
constexpr int32_t on_show = 28;
constexpr int32_t on_hide = 29;
constexpr int32_t on_drag_end = 32;
constexpr int32_t on_drag_drop = 34;
constexpr int32_t aqua_button_widening = 12;
constexpr int32_t aqua_check_least = 18;
constexpr uint32_t format_max = 255;
constexpr int32_t value_id = 2;
constexpr int32_t border_id = 12;
constexpr int32_t style_id = 13;
constexpr int32_t group_id = 25;
constexpr int32_t wait_id = 283;
constexpr int32_t form_caption_max = 1023;
constexpr int32_t unnamed_windows = 99;
constexpr int32_t group_max = 255;
constexpr char unnamed_prefix[] = "sysobj_";  // the names ⎕NEW gives

constexpr int32_t text_id = 0;
constexpr int32_t selection_id = 7;
constexpr int32_t seltext_id = 63;
constexpr int32_t canundo_id = 77;
constexpr int32_t clear_id = 265;
constexpr int32_t copy_id = 268;
constexpr int32_t cut_id = 269;
constexpr int32_t paste_id = 274;
constexpr int32_t undo_id = 299;
constexpr int32_t on_change = 23;
constexpr int32_t dialog_border = 3;  // the form's border style of a Dialog
constexpr int32_t close_box_bit = 16;
constexpr int32_t zoom_box_bit = 64;
constexpr int32_t no_wrap_bit = 8;
constexpr int32_t fixed_size_bit = 32;
constexpr int32_t transparent_bit = 128;

// The ⎕WI alignment values by the framework's alignment code.
constexpr int32_t align_of_code[] = {0, 1, 3, 2, 4, -1};
// The ⎕WI pointer numbers by the framework's cursor code.
constexpr int32_t pointer_of_code[] = {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 30, 31, 32, 33, 34, 35};
constexpr int32_t anchor_bits[4] = {1, 2, 4, 8};  // top, left, bottom, right

// Turns a ⎕WI alignment into the code the widget takes by searching the table that GetProperty
// indexes: value 3 is found at code 2. A value not in the table gives -1, which SetProperty
// refuses; the value -1 is itself in the table, at code 5.
int32_t align_code(int32_t v) {
  for (int32_t c = 0; c < int32_t(std::size(align_of_code)); ++c)
    if (align_of_code[c] == v) return c;
  return -1;
}

// Searches like align_code, but an unknown pointer number gives code 0 instead of an error: 5 is
// found at code 4, while 4 is not in the table and becomes 0.
int32_t cursor_code(int32_t v) {
  for (int32_t c = 0; c < int32_t(std::size(pointer_of_code)); ++c)
    if (pointer_of_code[c] == v) return c;
  return 0;
}

std::string display_name(const std::string& internal) {
  // Room for four bytes a character and the closing zero; the string is then cut to what the
  // conversion wrote.
  std::string s(internal.size() * 4 + 1, 0);
  string_internal_to_font(internal.c_str(), s.data(), s.size());
  s.resize(std::strlen(s.c_str()));
  return s;
}

// Folds every failure of get_one_integer into a domain error, so callers can join the test with a
// range check in one condition.
int one_integer(const uint8_t* value, int32_t* v) { return get_one_integer(value, v) != 0 ? qerr::domain : 0; }


}  // namespace

// Reads numbers into f from a simple numeric value, or from a nested one whose items hold exactly
// one number each. The caller's f must have room for most doubles; a longer value is a length
// error before anything is written. Fewer numbers are accepted, so callers check n themselves.
int qwi::read_number_list(const uint8_t* value, double* f, uint32_t most, uint32_t* n) {
  *n = 0;
  const uint8_t type = sub_type(value);
  if (type == ty::character) return qerr::domain;
  if (type != ty::nested) {
    if (sub_count(value) > most) return qerr::length;
    return get_n_floats(value, f, most, n) != 0 ? qerr::domain : 0;
  }
  // The stored rank is four times the real one, so nested scalars and vectors pass and matrices do
  // not.
  if (sub_rank4(value) > 4) return qerr::rank;
  const uint64_t count = sub_count(value);
  if (count > most) return qerr::length;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* item = sub_item(value, i);
    uint32_t one = 0;
    // Nested, character, empty and longer items are refused. Numbers read before the bad item are
    // already in f, so f must not be used after an error.
    if (sub_type(item) == ty::nested || sub_type(item) == ty::character || sub_count(item) != 1) return qerr::domain;
    if (get_n_floats(item, f + i, 1, &one) != 0) return qerr::domain;
  }
  *n = static_cast<uint32_t>(count);
  return 0;
}

// --- The visible base ----------------------------------------------------------------------

QwiVisbase::QwiVisbase(apl_task* task, QwiObj* parent) : QwiObj(task, parent) {
  visible_ = true;
  follows_open_ = true;
}

QwiVisbase::~QwiVisbase() {
  // The object owns its widget, and the two go together. After a failed make_widget widget_ is
  // null and there is nothing to destroy.
  if (widget_ && gui_) gui_->destroy_widget(widget_);
}

// Makes the widget inside that of the nearest ancestor which has one; ancestors without a widget
// are passed over. With no backend gui_ and widget_ stay null and the object works from its
// members alone. Constructors call this before they push captions or states, since those need
// widget_.
void QwiVisbase::make_widget(qwi_widget_kind kind) {
  gui_ = gui_backend();
  if (!gui_) return;
  qwi_widget* inside = nullptr;
  for (QwiObj* o = parent_; o && !inside; o = o->parent())
    if (auto* v = dynamic_cast<QwiVisbase*>(o)) inside = v->widget_;
  widget_ = gui_->make_widget(kind, this, inside);
  // A widget that cannot be made: the object is not made either.
  if (!widget_) throw qerr::no_memory;
  // The widget's own first place and size are the object's.
  pull_geometry();
}

// All four members go to the widget as one rectangle. A caller that changes only some of them
// calls pull_geometry first, or stale members would undo a move or a resizing done by the user.
void QwiVisbase::push_geometry() {
  if (widget_) gui_->set_geometry(widget_, qwi_rect{top, left, height, width});
}

void QwiVisbase::pull_geometry() {
  if (!widget_) return;
  const qwi_rect r = gui_->geometry(widget_);
  top = r.top;
  left = r.left;
  height = r.height;
  width = r.width;
}

void QwiVisbase::push_font() {
  if (widget_) gui_->set_font(widget_, qwi_font_spec{font_name_, font_points_, font_style_});
}

void QwiVisbase::push_colours(int32_t fore, int32_t back) {
  if (widget_) gui_->set_colours(widget_, fore, back);
}

void QwiVisbase::OpenYourself() {
  // Taken before the base call, which can change opened_. The widget is shown only on the step
  // from closed to open, and an object with visible_ off stays hidden.
  const bool was_open = opened_;
  QwiObj::OpenYourself();
  if (!was_open && widget_ && visible_) gui_->set_visible(widget_, true);
}

// visible_ keeps its value here, so it can still decide whether the next opening shows the widget.
void QwiVisbase::CloseYourself(bool really) {
  QwiObj::CloseYourself(really);
  if (really && widget_) gui_->set_visible(widget_, false);
}

void QwiVisbase::HookStandardCallbacks() {
  // The widget carries the tie, by which a driver finds it.
  if (widget_) gui_->set_state(widget_, qwi_state::tie, tie_);
}

void QwiVisbase::ValidAtThisLevel(bool* props, bool* events) {
  QwiObj::ValidAtThisLevel(props, events);
  // Marks are only set, not cleared, so each class can call the level below it and then put its
  // own ids on top.
  for (int32_t id : {where_id, size_id, extent_id, enabled_id, visible_id, caption_id, 14, 17, 51, 52, source_id,
                     target_id, 58, anchors_id, align_id, pointer_id, 107, maxsize_id, minsize_id, autodraw_id,
                     tooltip_id, 266, hide_id, paint_id, 277, show_id, 329, 330})
    props[id] = true;
  for (int32_t id : {3, 4, 15, 24, 25, 28, 29, 31, 32, 33, 34, 35, 36}) events[id] = true;
}

void QwiVisbase::ValidForClass(bool* props, bool* events) { ValidAtThisLevel(props, events); }

// The where, size and extent properties set sizes through here, in pixels. With aquaadjust_ a
// button asked for width 60 gets 72, and a check button of 10 by 40 becomes 18 by 40. The changed
// size is the one stored and read back.
void QwiVisbase::set_size_pixels(int32_t h, int32_t w) {
  if (aquaadjust_) {
    if (class_id_ == qcls::button) w += aqua_button_widening;
    if (class_id_ == qcls::radio || class_id_ == qcls::check) {
      h = std::max(h, aqua_check_least);
      w = std::max(w, aqua_check_least);
    }
  }
  height = h;
  width = w;
  push_geometry();
}

// Adds to *x and *y, so the caller starts them with a point inside this object, or with zero. The
// walk ends before the window, whose place on the screen must not count: left 5 in a control at
// left 20 adds 25. An ancestor that is no QwiVisbase ends the walk too.
void QwiVisbase::ConvertToWindowCoordinates(int* x, int* y) {
  // The places of the object and its ancestors below the window add up.
  for (QwiObj* o = this; o && o != window_ && o->parent(); o = o->parent()) {
    auto* v = dynamic_cast<QwiVisbase*>(o);
    if (!v) break;
    *x += v->left;
    *y += v->top;
  }
}

// Serves the show and hide methods and the visible property. Showing a closed object only sets
// visible_, and OpenYourself shows the widget later. Hiding runs the handler and hides the widget
// when the object is open, and also when it is closed if by_property is set.
int QwiVisbase::hide_or_show(bool show, bool by_property) {
  if (show) {
    visible_ = true;
    if (opened_) {
      OnShowHandler();
      if (widget_) gui_->set_visible(widget_, true);
    }
    return 0;
  }
  // A modal window that vanished would leave the other windows disabled, so it gives up being
  // modal first.
  if (QwiSystem* sys = system(); sys && sys->modal_window == this) {
    if (auto* w = dynamic_cast<QwiWindow*>(this)) w->StopModal();
  }
  visible_ = false;
  if (by_property || opened_) {
    OnHideHandler();
    if (widget_) gui_->set_visible(widget_, false);
  }
  set_flags_[visible_id] = true;
  return 0;
}

// Tells whether two format values share a name. Each is an array image: a character value is one
// format, a nested one gives a format per item, and an empty byte vector gives none. Names are
// compared exactly, case included.
bool QwiVisbase::formats_meet(const std::vector<uint8_t>& source, const std::vector<uint8_t>& target) {
  auto formats = [](const std::vector<uint8_t>& v) {
    std::vector<std::string> out;
    if (v.empty()) return out;
    const uint8_t* b = v.data();
    auto one = [&](const uint8_t* item) {
      char text[format_max + 1];
      // An item that get_raw_text does not accept is left out; it does not end the comparison.
      if (get_raw_text(item, text, format_max) == 0) out.emplace_back(text);
    };
    if (sub_type(b) == ty::character) one(b);
    else if (sub_type(b) == ty::nested)
      for (uint64_t i = 0; i < sub_count(b); ++i) one(sub_item(b, i));
    return out;
  };
  const auto a = formats(source), t = formats(target);
  for (const auto& x : a)
    for (const auto& y : t)
      if (x == y) return true;
  return false;
}

// Answers whether the dragged object may be dropped here: both sides must have formats and share
// one. drag_source_ is set only on a match, so a refused drag leaves the earlier name standing.
bool QwiVisbase::OnDragOverHandler(QwiObj* source) {
  auto* s = dynamic_cast<QwiVisbase*>(source);
  if (!s || s->source_formats_.empty() || target_formats_.empty()) return false;
  if (!formats_meet(s->source_formats_, target_formats_)) return false;
  drag_source_ = s->FullName();
  return true;
}

// Runs on the object that was dragged, while OnDragDropHandler runs on the one it was dropped on.
// The name is stored before the event is raised, so that the event's code can read it as property
// 52, or 51 on the other side. No partner gives an empty name and tie 0.
void QwiVisbase::OnEndDragHandler(QwiObj* target) {
  drop_target_.clear();
  if (target) drop_target_ = target->FullName();
  CheckUserEvent(on_drag_end, target ? target->tie() : 0);
}

void QwiVisbase::OnDragDropHandler(QwiObj* source) {
  drag_source_.clear();
  if (source) drag_source_ = source->FullName();
  CheckUserEvent(on_drag_drop, source ? source->tie() : 0);
}

namespace {

constexpr char upright_name[] = "kova upright";
constexpr char unicode_name[] = "KOVA Mac Unicode";
constexpr int32_t font_style_bits = 15;

std::string lowered(const std::string& s) {
  std::string l = s;
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, and a plain char above 127 can be negative.
  for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return l;
}

}  // namespace

// Returns a nested vector of name, size, style and the text mac. The size follows scale_: points
// for 3, the height for 5, and otherwise the height divided by the vertical scale, so height 32
// with y = 16 reads as 2. Signs are dropped.
int QwiVisbase::get_font(uint8_t* result, uint32_t space) {
  if (fontless_) return qerr::domain;
  double x = 0, y = 0;
  GetObjectScale(&x, &y, false);
  const std::string shown = lowered(font_name_) == upright_name ? unicode_name : font_name_;
  std::vector<uint8_t> size;
  if (scale_ == 3)
    size = ints_image({std::abs(font_points_)}, {});
  else if (scale_ == 5)
    size = ints_image({std::abs(font_height_)}, {});
  else
    size = floats_image({std::abs(font_height_) / y}, {});
  return deliver(result, space,
                 nested_image({text_image(display_to_internal(shown.c_str())), size,
                               ints_image({font_style_ & font_style_bits}, {}), text_image(display_to_internal("mac"))},
                              {4}));
}

// Takes a bare name, or up to 4 nested items: name, size, style and a fourth that is accepted and
// not read. All items are checked before the first member changes, so a refused value leaves the
// font whole. An empty name, an empty size or a negative style keeps the present one.
int QwiVisbase::set_font(const uint8_t* value) {
  if (fontless_) return qerr::domain;
  double x = 0, y = 0;
  GetObjectScale(&x, &y, false);
  auto name_of = [&](const uint8_t* v, std::string& out) {
    std::vector<char> b(sub_count(v) + 1);
    if (get_translated_text(v, b.data(), static_cast<uint32_t>(sub_count(v))) != 0) return false;
    out = b.data();
    // The same substitution as in get_font, so either name selects the same font.
    if (lowered(out) == upright_name) out = unicode_name;
    return true;
  };
  if (sub_type(value) == ty::character) {
    std::string n;
    if (!name_of(value, n)) return qerr::domain;
    if (!n.empty()) font_name_ = n;
    push_font();
    return 0;
  }
  if (sub_type(value) != ty::nested || sub_rank4(value) > 4) return qerr::domain;
  const uint64_t count = sub_count(value);
  if (count > 4) return qerr::length;
  std::string n;
  double size = 0;
  bool sized = false;
  int32_t style = -1;
  if (count >= 1 && (sub_type(sub_item(value, 0)) != ty::character || !name_of(sub_item(value, 0), n)))
    return qerr::domain;
  if (count >= 2) {
    const uint8_t* v = sub_item(value, 1);
    uint32_t k = 0;
    if (sub_count(v) > 0) {
      if (get_n_floats(v, &size, 1, &k) != 0) return qerr::domain;
      sized = k == 1;
    }
  }
  if (count >= 3 && get_one_integer(sub_item(value, 2), &style) != 0) return qerr::domain;
  if (!n.empty()) font_name_ = n;
  // Scale 3 takes the number as points; the others multiply by the vertical scale, so 2 with y =
  // 16 gives 32. The fraction is cut off, and points and height get the same number.
  if (sized) {
    if (scale_ == 3)
      font_points_ = font_height_ = static_cast<int32_t>(size);
    else
      font_points_ = font_height_ = static_cast<int32_t>(size * y);
  }
  if (style >= 0) font_style_ = style & font_style_bits;
  push_font();
  return 0;
}

int QwiVisbase::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  // Captions are handled before the scales are worked out, as they need none.
  if (id == caption_id) {
    // The widget's own text: what the user or the program last put there.
    if (widget_) caption_ = gui_->caption(widget_);
    return deliver_display_text(result, space, caption_.c_str());
  }
  // Two pairs of scales are fetched: size uses x and y, while where and extent use px and py. One
  // pixel size can therefore read as different numbers, and SetProperty must use the same pair for
  // each property as is used here.
  double x = 0, y = 0, px = 0, py = 0;
  GetObjectScale(&x, &y, false);
  GetObjectScale(&px, &py, true);
  // The user may have moved or resized the widget since the members were last set.
  if (widget_ && (id == where_id || id == size_id || id == extent_id)) pull_geometry();
  switch (id) {
    case where_id: return deliver(result, space, floats_image({top / py, left / px, height / py, width / px}, {4}));
    case size_id: return deliver(result, space, floats_image({height / y, width / x}, {2}));
    case extent_id: return deliver(result, space, floats_image({height / py, width / px}, {2}));
    case enabled_id: return deliver(result, space, ints_image({(widget_ ? gui_->enabled(widget_) : enabled_) ? 1 : 0}, {}));
    case visible_id: return deliver(result, space, ints_image({visible_ ? 1 : 0}, {}));
    case 51: return deliver(result, space, text_image(drag_source_));
    case 52: return deliver(result, space, text_image(drop_target_));
    case source_id:
    case target_id: {
      const auto& v = id == source_id ? source_formats_ : target_formats_;
      return v.empty() ? deliver(result, space, text_image({})) : deliver(result, space, v);
    }
    case anchors_id: {
      if (widget_) {
        const int32_t bits = gui_->state(widget_, qwi_state::anchors);
        for (int i = 0; i < 4; ++i) anchors_[i] = (bits & anchor_bits[i]) != 0;
      }
      std::vector<int32_t> a(anchors_, anchors_ + 4);
      return deliver(result, space, ints_image(a, {4}));
    }
    case align_id:
      if (widget_) {
        const int32_t c = gui_->state(widget_, qwi_state::align);
        // A code outside the table reads as 0, so an unexpected state cannot index past its end.
        align_ = c >= 0 && c < int32_t(std::size(align_of_code)) ? align_of_code[c] : 0;
      }
      return deliver(result, space, ints_image({align_}, {}));
    case pointer_id:
      if (widget_) {
        const int32_t c = gui_->state(widget_, qwi_state::cursor);
        pointer_ = c >= 1 && c < int32_t(std::size(pointer_of_code)) ? pointer_of_code[c] : 0;
      }
      return deliver(result, space, ints_image({pointer_}, {}));
    case minsize_id:
    case maxsize_id: {
      // The members hold pixels and are refreshed from the widget; only the answer is divided by
      // the scale.
      int32_t* m = id == minsize_id ? min_size_ : max_size_;
      if (widget_) {
        const bool least = id == minsize_id;
        m[0] = gui_->state(widget_, least ? qwi_state::min_height : qwi_state::max_height);
        m[1] = gui_->state(widget_, least ? qwi_state::min_width : qwi_state::max_width);
      }
      return deliver(result, space, floats_image({m[0] / y, m[1] / x}, {2}));
    }
    case autodraw_id: return deliver(result, space, ints_image({autodraw_ ? 1 : 0}, {}));
    case tooltip_id: return deliver(result, space, text_image(display_to_internal(tooltip_.c_str())));
    case font_id: return get_font(result, space);
    // Hide, show and paint are methods that arrive as reads: they act, put nothing in result and
    // return a code.
    case hide_id: return hide_or_show(false, false);
    case show_id: {
      // The pending window is dealt with before hide_or_show, which shows the widget only if
      // opened_ is already set.
      if (task_) task_->GUIOpenPendingWindow();
      const int rc = hide_or_show(true, false);
      // Only an enabled object that is its own window comes to the front; a control inside a
      // window does not.
      if (widget_ && window_ == this && enabled_) gui_->bring_to_front(widget_);
      return rc;
    }
    case paint_id:
      if (widget_) gui_->repaint(widget_);
      return 0;
    default: return QwiObj::GetProperty(id, result, space);
  }
}

int QwiVisbase::SetProperty(int32_t id, const uint8_t* value) {
  if (id == caption_id) {
    // A label's caption has no bound: its value's own length is the limit.
    const size_t most = caption_max_ ? caption_max_ : sub_length(value);
    std::string c;
    if (const int rc = get_translated_caption(value, c, most)) return rc;
    caption_ = std::move(c);
    if (widget_) gui_->set_caption(widget_, caption_);
    return 0;
  }
  double x = 0, y = 0, px = 0, py = 0;
  GetObjectScale(&x, &y, false);
  GetObjectScale(&px, &py, true);
  // Lists are read with a bound above the count wanted, and the check on n refuses the surplus. f
  // must therefore hold 5, the largest bound used below.
  double f[5] = {0, 0, 0, 0, 0};
  uint32_t n = 0;
  auto numbers = [&](uint32_t most) { return qwi::read_number_list(value, f, most, &n); };
  switch (id) {
    case where_id: {
      if (const int rc = numbers(5)) return rc;
      if (n != 2 && n != 4) return qerr::length;
      // Two numbers move the object and four also size it. Pulling first matters for the short
      // form: push_geometry sends the size as well, and that must be the widget's present one.
      pull_geometry();
      top = static_cast<int32_t>(f[0] * py);
      left = static_cast<int32_t>(f[1] * px);
      if (n == 4) set_size_pixels(static_cast<int32_t>(f[2] * py), static_cast<int32_t>(f[3] * px));
      else push_geometry();
      return 0;
    }
    case size_id:
    case extent_id: {
      if (const int rc = numbers(3)) return rc;
      if (n != 2) return qerr::length;
      const double fy = id == size_id ? y : py, fx = id == size_id ? x : px;
      pull_geometry();
      set_size_pixels(static_cast<int32_t>(f[0] * fy), static_cast<int32_t>(f[1] * fx));
      return 0;
    }
    case enabled_id: {
      int32_t b = 0;
      if (get_one_boolean(value, &b) != 0) return qerr::domain;
      enabled_ = b != 0;
      if (widget_) gui_->set_enabled(widget_, enabled_);
      return 0;
    }
    case visible_id: {
      int32_t v = 0;
      // Both -1 and 0 hide, and 1 shows. QwiWindow takes a wider range and handles this id itself.
      if (one_integer(value, &v) || v < -1 || v > 1) return qerr::domain;
      return hide_or_show(v == 1, true);
    }
    case source_id:
    case target_id: {
      // One format as a character vector, or a nested vector of them.
      if ((sub_type(value) != ty::character && sub_type(value) != ty::nested) || sub_rank4(value) != 4)
        return qerr::domain;
      auto& v = id == source_id ? source_formats_ : target_formats_;
      // Empty storage stands for no formats: it reads back as an empty text, and OnDragOverHandler
      // refuses the drag.
      if (sub_count(value) == 0) v.clear();
      else v = copy_image(value);
      // An object with source formats is dragged when clicked.
      if (id == source_id && widget_) gui_->set_state(widget_, qwi_state::drag_mode, v.empty() ? 0 : 1);
      return 0;
    }
    case anchors_id: {
      if (const int rc = numbers(5)) return rc;
      if (n != 4) return qerr::length;
      // All four are checked before the first is stored, so a refused list changes nothing. The
      // list 1 0 1 0 then gives the bits 1 + 4 = 5.
      for (int i = 0; i < 4; ++i)
        if (f[i] != 0 && f[i] != 1) return qerr::domain;
      int32_t bits = 0;
      for (int i = 0; i < 4; ++i) {
        anchors_[i] = f[i] != 0;
        if (anchors_[i]) bits |= anchor_bits[i];
      }
      if (widget_) gui_->set_state(widget_, qwi_state::anchors, bits);
      return 0;
    }
    case align_id: {
      int32_t v = 0;
      if (one_integer(value, &v)) return qerr::domain;
      const int32_t code = align_code(v);
      if (code < 0) return qerr::domain;
      // The member keeps the ⎕WI value and the widget gets the code: alignment 3 is stored as 3
      // and sent as 2.
      align_ = v;
      if (widget_) gui_->set_state(widget_, qwi_state::align, code);
      return 0;
    }
    case pointer_id: {
      int32_t v = 0;
      if (one_integer(value, &v)) return qerr::domain;
      const int32_t code = cursor_code(v);
      // Going back through the table turns an unknown number into 0 in pointer_ as well, in step
      // with the code sent to the widget.
      pointer_ = pointer_of_code[code];
      if (widget_) gui_->set_state(widget_, qwi_state::cursor, code);
      return 0;
    }
    case minsize_id:
    case maxsize_id: {
      if (const int rc = numbers(3)) return rc;
      if (n != 2) return qerr::length;
      if (f[0] < 0 || f[1] < 0) return qerr::domain;
      int32_t* m = id == minsize_id ? min_size_ : max_size_;
      // Kept in whole pixels, so a fraction is lost: 2.5 with y = 15 stores 37 and reads back as
      // about 2.47.
      m[0] = static_cast<int32_t>(f[0] * y);
      m[1] = static_cast<int32_t>(f[1] * x);
      if (widget_) {
        const bool least = id == minsize_id;
        gui_->set_state(widget_, least ? qwi_state::min_height : qwi_state::max_height, m[0]);
        gui_->set_state(widget_, least ? qwi_state::min_width : qwi_state::max_width, m[1]);
      }
      return 0;
    }
    case autodraw_id: {
      int32_t b = 0;
      if (get_one_boolean(value, &b) != 0) return qerr::domain;
      autodraw_ = b != 0;
      // Drawn again at once, with the retained drawing.
      if (autodraw_ && widget_) gui_->repaint(widget_);
      return 0;
    }
    case tooltip_id: {
      std::string t;
      if (const int rc = get_translated_caption(value, t, sub_length(value))) return rc;
      tooltip_ = std::move(t);
      if (widget_) gui_->set_hint(widget_, tooltip_);
      return 0;
    }
    // The widget's drawing interpreter runs the commands.
    case draw_id: return widget_ ? gui_->draw(widget_, value) : qerr::nonce;
    case font_id: return set_font(value);
    case screen_to_client_id:
    case client_to_screen_id: {
      if (const int rc = numbers(3)) return rc;
      if (n != 2) return qerr::length;
      // The vertical place comes first, in pixels; no scale is applied to the point.
      const int32_t p[2] = {static_cast<int32_t>(f[0]), static_cast<int32_t>(f[1])};
      // The object's own origin on the screen: the places of the objects
      // up to and with its window.
      int32_t oy = 0, ox = 0;
      // For an object at 10 5 in a window at 100 200 the sums are 110 and 205, so the client point
      // 1 2 becomes 111 207, and the other direction takes the sums off again.
      for (QwiObj* o = this; o && o->parent(); o = o->parent())
        if (auto* v = dynamic_cast<QwiVisbase*>(o)) {
          oy += v->top;
          ox += v->left;
        }
      const int32_t sign = id == screen_to_client_id ? -1 : 1;
      QwiSystem* sys = system();
      if (!sys) return qerr::no_memory;
      if (widget_) {
        // With a widget the backend converts the pair in place; the sums above serve only the case
        // without one.
        int32_t py2 = p[0], px2 = p[1];
        if (sign < 0) gui_->screen_to_client(widget_, &py2, &px2);
        else gui_->client_to_screen(widget_, &py2, &px2);
        sys->kept_aside = std::make_unique<std::vector<uint8_t>>(ints_image({py2, px2}, {2}));
        return 0;
      }
      // The method's answer, read back by a read without a property name.
      sys->kept_aside = std::make_unique<std::vector<uint8_t>>(ints_image({p[0] + sign * oy, p[1] + sign * ox}, {2}));
      return 0;
    }
    default: return QwiObj::SetProperty(id, value);
  }
}

void QwiVisbase::OnShowHandler() { CheckUserEvent(on_show); }
void QwiVisbase::OnHideHandler() { CheckUserEvent(on_hide); }

// True means that the event was a focus event and is dealt with, even when there is no widget to
// hook. QwiVisctrl and QwiWindow then pass only the other events to the base.
bool QwiVisbase::hook_focus_event(int32_t event) {
  if (event != ev::focus && event != ev::unfocus) return false;
  if (widget_) gui_->hook_focus(widget_);
  return true;
}

// --- Windowed controls ---------------------------------------------------------------------

// There is no native handle to give out: the widgets are the backend's own,
// and a pointer cut to 32 bits could name two objects at once. Every visible
// object that answers "handle" (or a window's "winptr") takes a number of
// its own when it is made instead: nonzero, never given twice in the run, so
// it names the object for its life and no two live objects share one.
int32_t qwi::next_object_handle() {
  // One atomic count for the whole process, so two threads cannot draw the same number; the first
  // one given is 1.
  static std::atomic<int32_t> last{0};
  return ++last;
}

QwiVisctrl::QwiVisctrl(apl_task* task, QwiObj* parent) : QwiVisbase(task, parent), handle_(next_object_handle()) {
  // Without widgets the order is the object's place among the parent's
  // windowed controls, as a tab group numbers its members (with widgets the
  // tab group's own order is read back).
  if (parent && !gui_backend())
    for (QwiObj* c : parent->children())
      if (dynamic_cast<QwiVisctrl*>(c)) ++tab_order_;
}

void QwiVisctrl::ValidAtThisLevel(bool* props, bool* events) {
  QwiVisbase::ValidAtThisLevel(props, events);
  for (int32_t id : {handle_id, order_id, tabstop_id, doublebuffered_id, focus_id, draw_id}) props[id] = true;
  for (int32_t id : {ev::key_down, ev::key_up, ev::focus, ev::unfocus, ev::key_press}) events[id] = true;
}

void QwiVisctrl::ValidForClass(bool* props, bool* events) { ValidAtThisLevel(props, events); }

int QwiVisctrl::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  switch (id) {
    case handle_id: return deliver(result, space, ints_image({handle_}, {}));
    case order_id:
      // Places count from 0 here and from 1 in ⎕WI. A negative state is taken as the first place,
      // so the answer is at least 1.
      if (widget_) tab_order_ = std::max(gui_->state(widget_, qwi_state::tab_order), 0);
      return deliver(result, space, ints_image({tab_order_ + 1}, {}));
    case tabstop_id:
      if (widget_) tab_stop_ = gui_->state(widget_, qwi_state::tab_stop) != 0;
      return deliver(result, space, ints_image({tab_stop_ ? 1 : 0}, {}));
    // A constant: SetProperty checks that the value is a boolean and then drops it.
    case doublebuffered_id: return deliver(result, space, ints_image({1}, {}));
    case focus_id:
      // The focus is asked for only when the widget is enabled and showing; otherwise the method
      // does nothing and still returns 0.
      if (widget_ && gui_->enabled(widget_) && gui_->visible(widget_)) gui_->set_focus(widget_);
      return 0;
    default: return QwiVisbase::GetProperty(id, result, space);
  }
}

int QwiVisctrl::SetProperty(int32_t id, const uint8_t* value) {
  switch (id) {
    case order_id: {
      // Only a single number moves the control.
      if (sub_count(value) != 1) return 0;
      double f = 0;
      uint32_t n = 0;
      if (const int rc = qwi::read_number_list(value, &f, 1, &n)) return rc;
      // Rounded up and brought to base 0: 2.3 gives 3 - 1 = 2, and 0 or less gives 0. The clamp
      // must come before the cast, because converting a double beyond the int32_t range is
      // undefined.
      const double order = std::clamp(std::ceil(f) - 1, 0.0, double(INT32_MAX));
      tab_order_ = static_cast<int32_t>(order);
      if (widget_) {
        gui_->set_state(widget_, qwi_state::tab_order, tab_order_);
        // Read back, because the tab group may settle on another place than the one asked for.
        tab_order_ = std::max(gui_->state(widget_, qwi_state::tab_order), 0);
      }
      return 0;
    }
    case tabstop_id:
    case doublebuffered_id: {
      int32_t b = 0;
      if (get_one_boolean(value, &b) != 0) return qerr::domain;
      if (id == doublebuffered_id) return 0;
      tab_stop_ = b != 0;
      if (widget_) gui_->set_state(widget_, qwi_state::tab_stop, b);
      return 0;
    }
    default: return QwiVisbase::SetProperty(id, value);
  }
}

void QwiVisctrl::HookCallback(int32_t event) {
  if (!hook_focus_event(event)) QwiVisbase::HookCallback(event);
}

void QwiVisctrl::HookStandardCallbacks() {
  // The keys of a control inside a window (its window's handler first).
  if (widget_ && window_) gui_->hook_keys(widget_);
  QwiVisbase::HookStandardCallbacks();
}

// --- Windows -------------------------------------------------------------------------------

QwiWindow::QwiWindow(apl_task* task, const std::string& name, QwiObj* parent, int32_t class_id)
    : QwiVisbase(task, parent), handle_(next_object_handle()), port_(next_object_handle()) {
  // A nonzero caption_max_ is the limit that QwiVisbase::SetProperty puts on a new caption.
  caption_max_ = form_caption_max;
  document_ = class_id == qcls::document;
  // A window starts in the default colours, not inheriting any.
  fore_ = back_ = -2;
  name_ = name;
  // sizeof counts the closing zero of the prefix, which must not take part in the comparison.
  if (name.compare(0, sizeof unnamed_prefix - 1, unnamed_prefix) == 0) {
    // The lowest "Window n" no other window of the task has.
    QwiSystem* sys = parent ? parent->system() : nullptr;
    caption_ = "Window";
    // Numbers are tried upwards: with Window 1 and Window 3 in use the new caption is Window 2. If
    // all 99 are taken, the plain Window set above remains.
    for (int32_t n = 1; n <= unnamed_windows; ++n) {
      char text[16];
      std::snprintf(text, sizeof text, "Window %d", n);
      bool taken = false;
      if (sys)
        for (QwiObj* c : sys->children())
          if (auto* w = dynamic_cast<QwiWindow*>(c); w && w->caption_ == text) taken = true;
      if (!taken) {
        caption_ = text;
        break;
      }
    }
  } else {
    caption_ = display_name(name);
  }
  make_widget(class_id == qcls::dialog     ? qwi_widget_kind::dialog
              : class_id == qcls::document ? qwi_widget_kind::document
                                           : qwi_widget_kind::form);
  // The widget exists before the object is opened, so it is hidden until OpenYourself or a later
  // show brings it up.
  if (widget_) {
    gui_->set_caption(widget_, caption_);
    gui_->set_visible(widget_, false);
  }
  // A dialog has the dialog border.
  if (class_id == qcls::dialog) {
    border_ = dialog_border;
    if (widget_) gui_->set_state(widget_, qwi_state::border_style, border_);
  }
}

// Calls QwiObj directly, past QwiVisbase::OpenYourself, which would show the widget without
// looking at state_.
void QwiWindow::OpenYourself() {
  const bool was_open = opened_;
  QwiObj::OpenYourself();
  // A minimised window opens without showing its form.
  if (!was_open && widget_ && visible_ && state_ != 1) gui_->set_visible(widget_, true);
}

void QwiWindow::ValidForClass(bool* props, bool* events) {
  QwiVisbase::ValidAtThisLevel(props, events);
  for (int32_t id : {border_id, 28, 29, 75, 115, 271, wait_id, 320}) props[id] = true;
  for (int32_t id : {5, 7, 8, 9, 11, 12, 28}) events[id] = true;
  // The text, selection and editing entries below belong to a Document alone, matching the ids
  // that document_property answers.
  if (!document_) return;
  for (int32_t id : {text_id, selection_id, font_id, seltext_id, canundo_id, clear_id, copy_id, cut_id, paste_id,
                     undo_id})
    props[id] = true;
  for (int32_t id : {on_change, int32_t(ev::click)}) events[id] = true;
}

// The part of GetProperty that only a Document has. A result of -1 means the id is not one of
// these and the caller goes on with its own cases, so a handled id must return 0 or more.
int QwiWindow::document_property(int32_t id, uint8_t* result, uint32_t space) {
  switch (id) {
    case text_id:
    case seltext_id: {
      std::string t;
      if (widget_) {
        t = gui_->text(widget_, id == seltext_id);
      } else if (id == text_id) {
        t = text_;
      } else {
        // The start may lie beyond the text, since setting a selection does not compare the two,
        // and substr would throw without the min. A length that runs past the end is cut by substr
        // itself.
        const size_t at = std::min<size_t>(size_t(sel_start_), text_.size());
        t = text_.substr(at, size_t(sel_length_));
      }
      // Line feeds are left out.
      t.erase(std::remove(t.begin(), t.end(), '\n'), t.end());
      return deliver(result, space, text_image(display_to_internal(t.c_str())));
    }
    case selection_id:
      // The user can move the selection in the widget, so the members are refreshed first.
      if (widget_) gui_->selection(widget_, &sel_start_, &sel_length_);
      return deliver(result, space, ints_image({sel_start_, sel_length_}, {2}));
    case canundo_id: return deliver(result, space, ints_image({widget_ && gui_->can_undo(widget_) ? 1 : 0}, {}));
    case clear_id:
    case copy_id:
    case cut_id:
    case paste_id:
    case undo_id: {
      if (widget_) {
        const qwi_edit c = id == clear_id ? qwi_edit::clear
                           : id == copy_id ? qwi_edit::copy
                           : id == cut_id  ? qwi_edit::cut
                           : id == paste_id ? qwi_edit::paste
                                            : qwi_edit::undo;
        gui_->edit(widget_, c);
      } else if (id == clear_id || id == cut_id) {
        // Without a widget, clear and cut both just delete the selected text, while copy, paste
        // and undo do nothing. The min keeps erase from throwing when the start is past the end.
        const size_t at = std::min<size_t>(size_t(sel_start_), text_.size());
        text_.erase(at, size_t(sel_length_));
        sel_length_ = 0;
      }
      return 0;
    }
    default: return -1;
  }
}

// The setting side of document_property, with the same -1 for an id that is not its own.
int QwiWindow::set_document_property(int32_t id, const uint8_t* value) {
  switch (id) {
    case text_id:
    case seltext_id: {
      const uint8_t type = sub_type(value);
      if (type != ty::character) return qerr::domain;
      const uint32_t rank = sub_rank4(value) / 4;
      if (rank > 2) return qerr::domain;
      // A matrix passes only if it has a single row, which is then read like a vector.
      if (rank == 2 && rd32(value + arr::shape) != 1) return qerr::rank;
      std::vector<char> b(sub_count(value) + 1);
      if (get_translated_text(value, b.data(), static_cast<uint32_t>(sub_count(value))) != 0) return qerr::domain;
      const std::string t = b.data();
      if (widget_) {
        gui_->set_text(widget_, t, id == seltext_id);
      } else if (id == text_id) {
        text_ = t;
        // The old selection has no meaning in the new text.
        sel_start_ = sel_length_ = 0;
      } else {
        // Puts the new text in place of the selection; with length 0 it is inserted at the start
        // position, which stays in front of it.
        const size_t at = std::min<size_t>(size_t(sel_start_), text_.size());
        text_.replace(at, size_t(sel_length_), t);
        sel_length_ = 0;
      }
      return 0;
    }
    case selection_id: {
      double f[2] = {0, 0};
      uint32_t n = 0;
      if (const int rc = qwi::read_number_list(value, f, 2, &n)) return rc;
      // One number is enough: it is the start, and the length stays 0.
      if (n < 1) return qerr::domain;
      int32_t v[2] = {static_cast<int32_t>(f[0]), static_cast<int32_t>(f[1])};
      // The length's sign is dropped.
      v[1] = v[1] < 0 ? -v[1] : v[1];
      // A negative start is stored as 0; the casts to size_t in the text cases rely on that.
      sel_start_ = std::max(v[0], 0);
      sel_length_ = v[1];
      if (widget_) gui_->set_selection(widget_, v[0], v[1]);
      return 0;
    }
    default: return -1;
  }
}

int QwiWindow::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  if (document_) {
    if (const int rc = document_property(id, result, space); rc >= 0) return rc;
  }
  switch (id) {
    case visible_id: {
      // What the form shows: a hidden form is 0 whatever its state; without
      // a widget a window shows while it is open and visible.
      const bool shown = widget_ ? gui_->visible(widget_) : opened_ && visible_;
      return deliver(result, space, ints_image({shown ? state_ + 1 : 0}, {}));
    }
    case border_id: {
      // The form's own style and boxes.
      if (widget_) {
        border_ = gui_->state(widget_, qwi_state::border_style);
        close_box_ = gui_->state(widget_, qwi_state::close_box) != 0;
        zoom_box_ = gui_->state(widget_, qwi_state::zoom_box) != 0;
      }
      // Turns the stored style into the ⎕WI number, the reverse of the styles table in
      // SetProperty. Style 3 reads as 4, and with both boxes as 4 + 16 + 64 = 84.
      static constexpr int32_t codes[] = {0, 1, 2, 4, 5, 6};
      int32_t v = border_ >= 0 && border_ < 6 ? codes[border_] : 7;
      if (close_box_) v += close_box_bit;
      if (zoom_box_) v += zoom_box_bit;
      return deliver(result, space, ints_image({v}, {}));
    }
    case draw_id: return qerr::nonce;
    case winptr_id: return deliver(result, space, ints_image({port_}, {}));
    case handle_id: return deliver(result, space, ints_image({handle_}, {}));
    case bitmap_id: return widget_ ? gui_->form_image(widget_, result, space) : qerr::no_memory;
    case doublebuffered_id: return deliver(result, space, ints_image({1}, {}));
    case focus_id:
      if (widget_ && gui_->enabled(widget_)) gui_->bring_to_front(widget_);
      return 0;
    case wait_id:
      // Makes the window open, visible and modal, then returns; no loop runs here. The window is
      // open by now, so it is also taken out of pending_window.
      if (!opened_) OpenYourself();
      visible_ = true;
      if (QwiSystem* sys = system(); sys && sys->pending_window == this) sys->pending_window = nullptr;
      GoModal();
      return 0;
    default: return QwiVisbase::GetProperty(id, result, space);
  }
}

int QwiWindow::SetProperty(int32_t id, const uint8_t* value) {
  if (document_) {
    if (const int rc = set_document_property(id, value); rc >= 0) return rc;
  }
  switch (id) {
    case colour_id: {
      int32_t f = 0, b = 0;
      if (const int rc = get_colour_values(value, &f, &b)) return rc;
      if (const int rc = QwiVisbase::SetProperty(id, value)) return rc;
      const int32_t fore = foreground() < 0 ? 0 : foreground();
      const int32_t back = background() < 0 ? 0xFFFFFF : background();
      // A Document's colours are its text control's; a window's background is its form's.
      push_colours(document_ ? fore : -1, back);
      // The controls inside take what they inherit again.
      const std::vector<uint8_t> unchanged = ints_image({-3, -3}, {2});
      int result = 0;
      for (QwiObj* c : children())
        if (auto* v = dynamic_cast<QwiVisbase*>(c); v && v->SetProperty(colour_id, unchanged.data()) != 0)
          result = qerr::domain;
      return result;
    }
    case visible_id: {
      int32_t v = 0;
      if (one_integer(value, &v) || v < -3 || v > 3) return qerr::domain;
      const int32_t m = v < 0 ? -v : v;
      // The size of the number picks the state, and its sign says whether to show: 2 shows the
      // window with state 1, -3 sets state 2 and hides, and 0 hides with state 0.
      state_ = m == 3 ? 2 : m == 2 ? 1 : 0;
      if (widget_) gui_->set_state(widget_, qwi_state::window_state, state_);
      if (v >= 1) {
        // Shown as hide_or_show shows, except that a minimised form stays as it is.
        visible_ = true;
        if (opened_) {
          OnShowHandler();
          if (widget_ && v != 2) gui_->set_visible(widget_, true);
        }
        return 0;
      }
      return hide_or_show(false, true);
    }
    case doublebuffered_id: {
      int32_t b = 0;
      return get_one_boolean(value, &b) != 0 ? qerr::domain : 0;
    }
    case border_id: {
      int32_t v = 0;
      if (one_integer(value, &v)) return qerr::domain;
      static constexpr int32_t styles[] = {0, 1, 2, 3, 3, 4, 5, -1};
      // The added 8 brings negative remainders into the table: -1 % 8 is -1, which becomes 7 and
      // is refused by the entry -1. Both 3 and 4 mean style 3.
      const int32_t style = styles[((v % 8) + 8) % 8];
      if (style < 0) return qerr::domain;
      border_ = style;
      close_box_ = (v & close_box_bit) != 0;
      zoom_box_ = (v & zoom_box_bit) != 0;
      if (widget_) {
        gui_->set_state(widget_, qwi_state::border_style, border_);
        gui_->set_state(widget_, qwi_state::close_box, close_box_);
        gui_->set_state(widget_, qwi_state::zoom_box, zoom_box_);
      }
      return 0;
    }
    default: return QwiVisbase::SetProperty(id, value);
  }
}

// Puts this window on top of the modal chain: modal_below_ keeps the one before it, and StopModal
// goes back along that link. The other enabled windows are disabled and marked with
// disabled_by_modal_, so that one the program itself had disabled is not enabled at the end. A
// window that is already on top returns at once, or it would link to itself.
void QwiWindow::GoModal() {
  QwiSystem* sys = system();
  if (!sys || sys->modal_window == this) return;
  modal_below_ = dynamic_cast<QwiWindow*>(sys->modal_window);
  sys->modal_window = this;
  for (QwiObj* c : sys->children()) {
    auto* w = dynamic_cast<QwiWindow*>(c);
    if (!w || w == this) continue;
    if (w->enabled_) {
      w->enabled_ = false;
      w->disabled_by_modal_ = true;
      if (w->widget_) w->gui_->set_enabled(w->widget_, false);
    }
  }
  enabled_ = true;
  if (widget_) {
    gui_->set_enabled(widget_, true);
    // The lower window gives up the modal state before this one takes it, so that two widgets are
    // not modal together.
    if (modal_below_ && modal_below_->widget_) modal_below_->gui_->set_modal(modal_below_->widget_, false);
    gui_->set_modal(widget_, true);
    gui_->bring_to_front(widget_);
  }
  if (task_ && task_->sink()) task_->sink()->broadcast(shell_msg::modal_state);
}

// Acts only on the window at the top of the chain; for any other it does nothing. DeleteYourself
// unlinks those further down.
void QwiWindow::StopModal() {
  QwiSystem* sys = system();
  if (!sys || sys->modal_window != this) return;
  // The links are brought up to date before any widget is touched, so that sys->modal_window
  // already names the right window during the backend calls.
  QwiWindow* below = modal_below_;
  modal_below_ = nullptr;
  sys->modal_window = below;
  if (widget_) gui_->set_modal(widget_, false);
  if (below) {
    // The window modal before this one is modal again: only it is enabled.
    below->enabled_ = true;
    below->disabled_by_modal_ = false;
    if (below->widget_) {
      below->gui_->set_modal(below->widget_, true);
      below->gui_->set_enabled(below->widget_, true);
      below->gui_->set_visible(below->widget_, true);
    }
    // The remaining windows stay disabled for the window below. They are enabled, and modal_ended
    // is broadcast, once the last window of the chain stops.
    return;
  }
  for (QwiObj* c : sys->children()) {
    auto* w = dynamic_cast<QwiWindow*>(c);
    if (w && w->disabled_by_modal_) {
      w->enabled_ = true;
      w->disabled_by_modal_ = false;
      if (w->widget_) w->gui_->set_enabled(w->widget_, true);
    }
  }
  if (task_ && task_->sink()) task_->sink()->broadcast(shell_msg::modal_ended);
}

void QwiWindow::CloseYourself(bool really) {
  // The window leaves the modal chain before it is closed; closed but still modal, it would keep
  // the others disabled.
  if (really) StopModal();
  QwiVisbase::CloseYourself(really);
}

void QwiWindow::OnCloseHandler() {
  // The bit 2 in the event's result keeps the window: 2 and 3 do so, while 0 and 1 let it be
  // deleted.
  if (CheckUserEvent(ev::close) & 2) return;
  DeleteYourself();
}

void QwiWindow::HookCallback(int32_t event) {
  if (!hook_focus_event(event)) QwiVisbase::HookCallback(event);
}

// The children get the show event too, but their own visible_ is not changed.
void QwiWindow::OnShowHandler() {
  QwiVisbase::OnShowHandler();
  for (QwiObj* c : children()) c->CheckUserEvent(on_show);
}

void QwiWindow::OnHideHandler() {
  QwiVisbase::OnHideHandler();
  for (QwiObj* c : children()) c->CheckUserEvent(on_hide);
}

// The place comes from the widget, so the members are set without push_geometry. The event gets
// top before left, whereas OnResizeHandler passes width before height.
void QwiWindow::OnMoveHandler(int32_t t, int32_t l) {
  top = t;
  left = l;
  CheckUserEvent(on_move, t, l);
}

void QwiWindow::EditChangeHandler() { CheckUserEvent(on_change); }

void QwiWindow::OnResizeHandler(int32_t h, int32_t w) {
  height = h;
  width = w;
  CheckUserEvent(ev::resize, w, h);
}

void QwiWindow::DeleteYourself() {
  // Out of the modal chain first: no window below may lead back to it.
  if (QwiSystem* sys = system()) {
    // If B lies above A and C above B, deleting B gives C the link to A. StopModal is needed only
    // when the deleted window is itself on top.
    for (QwiObj* c : sys->children())
      if (auto* w = dynamic_cast<QwiWindow*>(c); w && w->modal_below_ == this) w->modal_below_ = modal_below_;
    if (sys->modal_window == this) StopModal();
  }
  QwiVisbase::DeleteYourself();
}

// --- Buttons -------------------------------------------------------------------------------

QwiButton::QwiButton(apl_task* task, const std::string& name, QwiObj* parent, int32_t class_id)
    : QwiVisctrl(task, parent), kind_(class_id) {
  name_ = name;
  caption_ = display_name(name);
  if (kind_ == qcls::radio && parent) {
    // A radio button that follows another joins its group, and any other child in between starts a
    // new group: a radio button of group 0 and then a label give last = 0 and next = 1. The first
    // button of a group starts checked, which is the case where next differs from last.
    int32_t last = -1, next = 0;
    for (QwiObj* c : parent->children()) {
      if (auto* b = dynamic_cast<QwiButton*>(c); b && b->kind_ == qcls::radio) {
        last = b->group_;
        next = last;
      } else {
        next = last + 1;
      }
    }
    group_ = next;
    checked_ = next != last;
  }
  make_widget(kind_ == qcls::radio   ? qwi_widget_kind::option
              : kind_ == qcls::check ? qwi_widget_kind::check
                                     : qwi_widget_kind::button);
  if (widget_) {
    gui_->set_caption(widget_, caption_);
    if (kind_ == qcls::radio) {
      // The group is sent before the checked state, so that the option is already in its group
      // when it is checked.
      gui_->set_state(widget_, qwi_state::option_group, group_);
      gui_->set_state(widget_, qwi_state::checked, checked_);
    }
  }
}

bool QwiButton::checked() const {
  // A click changes the widget's state: the widget's is the one.
  if (widget_ && kind_ != qcls::button) return gui_->state(widget_, qwi_state::checked) != 0;
  return checked_;
}

void QwiButton::ValidForClass(bool* props, bool* events) {
  QwiVisctrl::ValidAtThisLevel(props, events);
  props[21] = true;
  // A push button has a style, the other two kinds have a value, and only a radio button has a
  // group. GetProperty and SetProperty make the same distinction.
  if (kind_ == qcls::button) props[style_id] = true;
  if (kind_ != qcls::button) props[value_id] = true;
  if (kind_ == qcls::radio) props[group_id] = true;
  events[ev::click] = true;
}

int QwiButton::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  switch (id) {
    case style_id:
      // The break leads to the base class after the switch, so an id that does not fit this kind
      // of button is treated as one QwiButton does not handle.
      if (kind_ != qcls::button) break;
      return deliver(result, space, ints_image({default_ ? 1 : cancel_ ? 2 : 0}, {}));
    case value_id:
      if (kind_ == qcls::button) break;
      return deliver(result, space, ints_image({checked() ? 1 : 0}, {}));
    case group_id:
      if (kind_ != qcls::radio) break;
      return deliver(result, space, ints_image({group_}, {}));
    default: break;
  }
  return QwiVisctrl::GetProperty(id, result, space);
}

int QwiButton::SetProperty(int32_t id, const uint8_t* value) {
  int32_t v = 0;
  switch (id) {
    case colour_id: {
      if (kind_ == qcls::button) {
        // Only the foreground, and the stored pair stays as it was.
        int32_t f = 0, b = 0;
        if (const int rc = get_colour_values(value, &f, &b)) return rc;
        // -3 keeps the stored colour, and -1 and -2 both give 0.
        if (f != -3) caption_colour = f == -1 || f == -2 ? 0 : f;
        push_colours(caption_colour, -1);
        return 0;
      }
      int32_t f = 0, b = 0;
      if (const int rc = DecodeColourProperty(value, &f, &b)) return rc;
      caption_colour = f == -2 ? 0 : f;
      control_colour = b == -2 ? 0xFFFFFF : b;
      push_colours(caption_colour, control_colour);
      return 0;
    }
    case style_id:
      if (kind_ != qcls::button) break;
      if (one_integer(value, &v) || v < 0 || v > 2) return qerr::domain;
      // The flags exclude each other: 1 is the default button, 2 the cancel button and 0 neither.
      default_ = v == 1;
      cancel_ = v == 2;
      if (widget_) gui_->set_state(widget_, qwi_state::button_role, v);
      return 0;
    case value_id:
      if (kind_ == qcls::button) break;
      if (get_one_boolean(value, &v) != 0) return qerr::domain;
      checked_ = v != 0;
      // Checking a radio button clears the stored flags of the others in its group under the same
      // parent. Unchecking one checks no other, so the stored flags of a group may all be off.
      if (checked_ && kind_ == qcls::radio && parent_)
        for (QwiObj* c : parent_->children())
          if (auto* b = dynamic_cast<QwiButton*>(c); b && b != this && b->kind_ == qcls::radio && b->group_ == group_)
            b->checked_ = false;
      if (widget_) gui_->set_state(widget_, qwi_state::checked, checked_);
      return 0;
    case group_id:
      if (kind_ != qcls::radio) break;
      if (one_integer(value, &v) || v < 0 || v > group_max) return qerr::domain;
      group_ = v;
      if (widget_) gui_->set_state(widget_, qwi_state::option_group, group_);
      return 0;
    default: break;
  }
  return QwiVisctrl::SetProperty(id, value);
}

// --- Labels --------------------------------------------------------------------------------

QwiLabel::QwiLabel(apl_task* task, const std::string& name, QwiObj* parent) : QwiVisbase(task, parent) {
  caption_max_ = 0;
  name_ = name;
  caption_ = display_name(name);
  make_widget(qwi_widget_kind::label);
  if (widget_) {
    // The style goes first, so wrapping and sizing are already set when the text arrives.
    push_style();
    gui_->set_caption(widget_, caption_);
  }
}

// Sends all four settings together, so a setter changes its members first and then calls this
// once.
void QwiLabel::push_style() {
  if (!widget_) return;
  gui_->set_state(widget_, qwi_state::label_wrap, wrap_);
  gui_->set_state(widget_, qwi_state::label_autosize, size_to_text_);
  gui_->set_state(widget_, qwi_state::label_transparent, transparent_);
  gui_->set_state(widget_, qwi_state::label_border, border_);
}

void QwiLabel::ValidForClass(bool* props, bool* events) {
  QwiVisbase::ValidAtThisLevel(props, events);
  for (int32_t id : {border_id, style_id, 21}) props[id] = true;
}

int QwiLabel::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  switch (id) {
    case style_id:
      // Wrapping and sizing are reported the other way round, by bits that say they are off. So 0
      // is a wrapping label that sizes to its text, 40 = 8 + 32 does neither, and 128 adds
      // transparency.
      return deliver(result, space,
                     ints_image({(wrap_ ? 0 : no_wrap_bit) + (size_to_text_ ? 0 : fixed_size_bit) +
                                 (transparent_ ? transparent_bit : 0)},
                                {}));
    case border_id: return deliver(result, space, ints_image({border_ ? 1 : 0}, {}));
    default: return QwiVisbase::GetProperty(id, result, space);
  }
}

int QwiLabel::SetProperty(int32_t id, const uint8_t* value) {
  int32_t v = 0;
  switch (id) {
    case colour_id: {
      int32_t f = 0, b = 0;
      if (const int rc = DecodeColourProperty(value, &f, &b)) return rc;
      caption_colour = f == -2 ? 0 : f;
      control_colour = b == -2 ? 0xFFFFFF : b;
      push_colours(caption_colour, control_colour);
      return 0;
    }
    case style_id:
      if (one_integer(value, &v)) return qerr::domain;
      wrap_ = (v & no_wrap_bit) == 0;
      size_to_text_ = (v & fixed_size_bit) == 0;
      transparent_ = (v & transparent_bit) != 0;
      push_style();
      return 0;
    case border_id:
      if (get_one_boolean(value, &v) != 0) return qerr::domain;
      border_ = v != 0;
      push_style();
      return 0;
    default: return QwiVisbase::SetProperty(id, value);
  }
}

// --- The makers ----------------------------------------------------------------------------

namespace {

QwiObj* make_window(apl_task* task, const std::string& name, QwiObj* parent, int32_t class_id) {
  return new QwiWindow(task, name, parent, class_id);
}
QwiObj* make_button(apl_task* task, const std::string& name, QwiObj* parent, int32_t class_id) {
  return new QwiButton(task, name, parent, class_id);
}
QwiObj* make_label(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiLabel(task, name, parent);
}

}  // namespace

namespace {
// The outputs are filled only on success: without a backend, or with an empty area, they stay as
// they were and the result is false. backend_work_area keeps the same rule.
bool backend_screen_size(int32_t* height, int32_t* width) {
  qwi_gui_backend* gui = gui_backend();
  if (!gui) return false;
  const qwi_rect r = gui->screen_area();
  if (r.height <= 0 || r.width <= 0) return false;
  *height = r.height;
  *width = r.width;
  return true;
}

bool backend_work_area(int32_t* top, int32_t* left, int32_t* height, int32_t* width) {
  qwi_gui_backend* gui = gui_backend();
  if (!gui) return false;
  const qwi_rect r = gui->work_area();
  if (r.height <= 0 || r.width <= 0) return false;
  *top = r.top;
  *left = r.left;
  *height = r.height;
  *width = r.width;
  return true;
}
}  // namespace

// Enters the makers of this file by class id, sets the two screen functions of QwiSystem and then
// lets the other control files enter theirs. Form, dialog and document share one maker, as do the
// three kinds of button; the class id handed to the maker tells them apart.
void install_window_controls() {
  QwiSystem::screen_size = backend_screen_size;
  QwiSystem::work_area = backend_work_area;
  for (int32_t c : {qcls::form, qcls::dialog, qcls::document}) QwiSystem::makers[c] = make_window;
  for (int32_t c : {qcls::button, qcls::check, qcls::radio}) QwiSystem::makers[c] = make_button;
  QwiSystem::makers[qcls::label] = make_label;
  install_range_controls();
  install_selector_controls();
  install_dialog_controls();
  install_shape_controls();
  install_tree_controls();
  install_combo_controls();
  install_picture_controls();
  // Trackbar, Splitter and ToolButton, RichEdit, Movie.
  install_trackbar_controls();
  install_splitter_controls();
  install_rich_edit_controls();
  install_movie_controls();
}

}  // namespace kova
