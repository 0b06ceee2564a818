// The shapes of ⎕WI (see the header).
#include "wi/controls/qwi_shapes.h"

#include <algorithm>

#include "core/frame.h"
#include "marshal/marshal.h"
#include "wi/controls/qwi_lists.h"
#include "wi/controls/qwi_menus.h"

namespace kova {

using namespace qwi;

namespace {

// Keeps the drawing of lines, rectangles, rounded rectangles and arcs as one figure record and
// hands it whole to the toolkit after a change. Constructors go through make_shape, which sets the
// kind and makes the widget; property writes then alter the record and call repaint_figure. A line
// differs from the others: it holds its own start and signed extents, and RethinkCoordinates
// derives from them both the pane and the end points inside it. Property numbers not handled by a
// shape pass to QwiShape and from there to QwiVisbase.
constexpr int32_t where_id = 1;
constexpr int32_t size_id = 3;
constexpr int32_t extent_id = 4;
constexpr int32_t colour_id = 14;
constexpr int32_t pen_id = 22;
constexpr int32_t filled_id = 23;
constexpr int32_t rounding_id = 36;
constexpr int32_t angle_id = 37;
constexpr int32_t line_class = 11;
constexpr int32_t rectangle_class = 12;
constexpr int32_t round_rect_class = 13;
constexpr int32_t arc_class = 14;
// The most a pen widens a line's pane to the right and below.
constexpr int32_t pen_margin_most = 5;
constexpr int32_t black = 0;
constexpr int32_t white = 0xFFFFFF;

// Drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2; a negative extent does not
// grow by rounding.
int32_t trunc32(double d) { return static_cast<int32_t>(d); }

}  // namespace

// --- The shape base --------------------------------------------------------------------------

QwiShape::QwiShape(apl_task* task, QwiObj* parent) : QwiVisbase(task, parent) {}

// Called from the constructors of the concrete shapes. The class number doubles as the figure's
// kind, and the final repaint gives the new widget its first figure.
void QwiShape::make_shape(const std::string& name, int32_t class_id) {
  name_ = name;
  class_id_ = class_id;
  figure_.kind = class_id;
  make_widget(qwi_widget_kind::shape);
  repaint_figure();
}

void QwiShape::repaint_figure() {
  // Without a widget the record is simply kept, and property reads still answer from it.
  if (widget_) gui_->set_figure(widget_, figure_);
}

void QwiShape::ValidAtThisLevel(bool* props, bool* events) {
  QwiVisbase::ValidAtThisLevel(props, events);
  props[pen_id] = true;
  props[filled_id] = true;
}

void QwiShape::ValidForClass(bool* props, bool* events) { ValidAtThisLevel(props, events); }

int QwiShape::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  switch (id) {
    // Height comes first, then width, the same order in which the pair is set.
    case pen_id: return deliver(result, space, ints_image({figure_.pen_height, figure_.pen_width}, {2}));
    case filled_id: return deliver(result, space, ints_image({figure_.filled}, {}));
    default: return QwiVisbase::GetProperty(id, result, space);
  }
}

int QwiShape::SetProperty(int32_t id, const uint8_t* value) {
  switch (id) {
    case pen_id: {
      double f[2] = {0, 0};
      uint32_t n = 0;
      if (const int rc = read_number_list(value, f, 2, &n)) return rc;
      // An empty list is a length error. One number serves both directions, so 3 gives a pen of 3
      // by 3, while 1 4 gives height 1 and width 4.
      if (n == 0) return qerr::length;
      figure_.pen_height = trunc32(f[0]);
      figure_.pen_width = trunc32(n == 2 ? f[1] : f[0]);
      repaint_figure();
      return 0;
    }
    case filled_id: {
      int32_t v = 0;
      if (get_one_integer(value, &v) != 0 || (v != 0 && v != 1)) return qerr::domain;
      figure_.filled = v;
      repaint_figure();
      return 0;
    }
    case colour_id: {
      int32_t fore = 0, back = 0;
      if (const int rc = DecodeColourProperty(value, &fore, &back)) return rc;
      // Colours go into the figure and not to the base class. The default, -2, turns into a black
      // pen and a white brush; other decoded values are stored as they are.
      figure_.pen_colour = fore == -2 ? black : fore;
      figure_.brush_colour = back == -2 ? white : back;
      repaint_figure();
      return 0;
    }
    default: return QwiVisbase::SetProperty(id, value);
  }
}

// --- Lines ------------------------------------------------------------------------------------

QwiLine::QwiLine(apl_task* task, const std::string& name, QwiObj* parent) : QwiShape(task, parent) {
  // Must come first: the pane's width and height, read just below, are those in place once the
  // widget has been made.
  make_shape(name, line_class);
  // The line runs across its new pane, which it then owns.
  figure_.line_end_x = width;
  figure_.line_end_y = height;
  // From here the line_ fields are the master copy, and the pane's own fields are recomputed from
  // them whenever the line is moved or resized.
  line_top = top;
  line_left = left;
  line_height = height;
  line_width = width;
  // make_shape painted before the end point was known, so the figure has to be sent again.
  repaint_figure();
}

// A pane cannot have a negative size, so a line running up or left gets a pane that begins at its
// far end, with the start point moved inside. The two axes are worked out independently, which
// covers all four directions.
void QwiLine::RethinkCoordinates() {
  // The pen's width, at most 5, is the margin on both axes: a pen of 2 adds 2 pixels, a pen of 8
  // adds 5.
  const int32_t m = std::min(figure_.pen_width, pen_margin_most);
  if (line_height < 0) {
    // With line_top 100, line_height -30 and a margin of 2, the pane has top 70 and height 32, and
    // the line runs from y 30 to y 0. With line_height 30 it has top 100 and the same height,
    // running from 0 to 30.
    top = line_top + line_height;
    height = m - line_height;
    figure_.line_start_y = -line_height;
    figure_.line_end_y = 0;
  } else {
    top = line_top;
    height = m + line_height;
    figure_.line_start_y = 0;
    figure_.line_end_y = line_height;
  }
  if (line_width < 0) {
    // The same on the other axis: line_left 50, line_width -20 and a margin of 2 give left 30,
    // width 22 and a line from x 20 to x 0.
    left = line_left + line_width;
    width = m - line_width;
    figure_.line_start_x = -line_width;
    figure_.line_end_x = 0;
  } else {
    left = line_left;
    width = m + line_width;
    figure_.line_start_x = 0;
    figure_.line_end_x = line_width;
  }
  push_geometry();
  repaint_figure();
}

int QwiLine::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  double x = 0, y = 0, px = 0, py = 0;
  // Two scales are needed: the one asked for with false serves size, the one asked for with true
  // serves where and extent.
  GetObjectScale(&x, &y, false);
  GetObjectScale(&px, &py, true);
  switch (id) {
    case where_id:
      // Answers from the line's own fields, so negative extents keep their sign and the pen margin
      // is left out.
      return deliver(result, space,
                     floats_image({line_top / py, line_left / px, line_height / py, line_width / px}, {4}));
    case size_id: return deliver(result, space, floats_image({line_height / y, line_width / x}, {2}));
    case extent_id: return deliver(result, space, floats_image({line_height / py, line_width / px}, {2}));
    default: return QwiShape::GetProperty(id, result, space);
  }
}

int QwiLine::SetProperty(int32_t id, const uint8_t* value) {
  double x = 0, y = 0, px = 0, py = 0;
  GetObjectScale(&x, &y, false);
  GetObjectScale(&px, &py, true);
  double f[4] = {0, 0, 0, 0};
  uint32_t n = 0;
  switch (id) {
    case where_id:
      if (const int rc = read_number_list(value, f, 4, &n)) return rc;
      // Two numbers move the line and keep its extents; four also replace them. Any other count is
      // refused before a field changes.
      if (n != 2 && n != 4) return qerr::length;
      line_top = trunc32(f[0] * py);
      line_left = trunc32(f[1] * px);
      if (n == 4) {
        line_height = trunc32(f[2] * py);
        line_width = trunc32(f[3] * px);
      }
      RethinkCoordinates();
      return 0;
    case size_id:
    case extent_id: {
      if (const int rc = read_number_list(value, f, 2, &n)) return rc;
      if (n != 2) return qerr::length;
      // Size and extent set the same two fields and differ only in scale. The product is cut to
      // whole pixels, so 2.6 at a scale of 8 is stored as 20 and reads back as 2.5.
      const double fy = id == size_id ? y : py, fx = id == size_id ? x : px;
      line_height = trunc32(f[0] * fy);
      line_width = trunc32(f[1] * fx);
      RethinkCoordinates();
      return 0;
    }
    default: return QwiShape::SetProperty(id, value);
  }
}

// --- Rectangles, rounded rectangles and arcs --------------------------------------------------

QwiRectangle::QwiRectangle(apl_task* task, const std::string& name, QwiObj* parent) : QwiShape(task, parent) {
  // Needs nothing beyond the shared base: position and size stay with QwiVisbase, pen, fill and
  // colour with QwiShape.
  make_shape(name, rectangle_class);
}

QwiRoundRect::QwiRoundRect(apl_task* task, const std::string& name, QwiObj* parent) : QwiShape(task, parent) {
  make_shape(name, round_rect_class);
}

void QwiRoundRect::ValidForClass(bool* props, bool* events) {
  QwiShape::ValidAtThisLevel(props, events);
  props[rounding_id] = true;
}

int QwiRoundRect::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  if (id != rounding_id) return QwiShape::GetProperty(id, result, space);
  double x = 0, y = 0;
  GetObjectScale(&x, &y, false);
  // Corners are kept in pixels and divided by the current scale on reading, so the numbers can
  // differ from those set if the scale has changed since.
  return deliver(result, space, floats_image({figure_.corner_height / y, figure_.corner_width / x}, {2}));
}

int QwiRoundRect::SetProperty(int32_t id, const uint8_t* value) {
  if (id != rounding_id) return QwiShape::SetProperty(id, value);
  double x = 0, y = 0;
  GetObjectScale(&x, &y, false);
  double f[2] = {0, 0};
  uint32_t n = 0;
  if (const int rc = read_number_list(value, f, 2, &n)) return rc;
  if (n == 0) return qerr::length;
  figure_.corner_height = trunc32(f[0] * y);
  // A single number serves both directions but is scaled separately: 1 with a vertical scale of 16
  // and a horizontal scale of 8 gives a corner 16 high and 8 wide.
  figure_.corner_width = trunc32((n == 2 ? f[1] : f[0]) * x);
  repaint_figure();
  return 0;
}

QwiArc::QwiArc(apl_task* task, const std::string& name, QwiObj* parent) : QwiShape(task, parent) {
  make_shape(name, arc_class);
}

void QwiArc::ValidForClass(bool* props, bool* events) {
  QwiShape::ValidAtThisLevel(props, events);
  props[angle_id] = true;
}

int QwiArc::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  if (id != angle_id) return QwiShape::GetProperty(id, result, space);
  return deliver(result, space, ints_image({figure_.start_angle, figure_.arc_angle}, {2}));
}

int QwiArc::SetProperty(int32_t id, const uint8_t* value) {
  if (id != angle_id) return QwiShape::SetProperty(id, value);
  double f[2] = {0, 0};
  uint32_t n = 0;
  if (const int rc = read_number_list(value, f, 2, &n)) return rc;
  // Both angles are required, with no one-number form as the pen and the rounding have. Fractions
  // are dropped when they are stored.
  if (n != 2) return qerr::length;
  figure_.start_angle = trunc32(f[0]);
  figure_.arc_angle = trunc32(f[1]);
  repaint_figure();
  return 0;
}

// --- The makers ---------------------------------------------------------------------------------

namespace {

// One maker serves all four shapes and picks by class number. The default branch means an arc,
// since the table below enters this function for these four classes only.
QwiObj* make_shape_object(apl_task* task, const std::string& name, QwiObj* parent, int32_t class_id) {
  switch (class_id) {
    case line_class: return new QwiLine(task, name, parent);
    case rectangle_class: return new QwiRectangle(task, name, parent);
    case round_rect_class: return new QwiRoundRect(task, name, parent);
    default: return new QwiArc(task, name, parent);
  }
}

}  // namespace

void install_shape_controls() {
  for (int32_t c : {line_class, rectangle_class, round_rect_class, arc_class}) QwiSystem::makers[c] = make_shape_object;
  // The list and menu installers are run from here too, so one call covers all three groups.
  install_list_controls();
  install_menu_controls();
}

}  // namespace kova
