// The shapes of ⎕WI: Line, Rectangle, RoundRect and Arc, each one figure
// inside a window or container, painted by a shape control of the widget
// framework. A shape keeps its figure (pen, fill, colours, corners, angles,
// the line's ends within its pane) and hands the whole of it to the widget
// on every change. A Line has a direction: it keeps its own origin and
// signed extents and puts its pane around them.
#pragma once

#include <cstdint>
#include <string>

#include "wi/controls/qwi_controls.h"

namespace kova {

class QwiShape : public QwiVisbase {
 public:
  QwiShape(apl_task* task, QwiObj* parent);
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  const qwi_shape_figure& figure() const { return figure_; }

 protected:
  // Makes the shape control of the class (11 to 14) and draws it at once.
  void make_shape(const std::string& name, int32_t class_id);
  void ValidAtThisLevel(bool* props, bool* events);
  // The figure to the widget, which paints it again.
  void repaint_figure();
  qwi_shape_figure figure_;
};

class QwiLine final : public QwiShape {
 public:
  QwiLine(apl_task* task, const std::string& name, QwiObj* parent);
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  // The pane around the line from its origin, extents and pen.
  void RethinkCoordinates();
  // The line: origin top and left, extent height and width (signed), in
  // pixels of the parent.
  int32_t line_top = 0, line_left = 0, line_height = 0, line_width = 0;
};

class QwiRectangle final : public QwiShape {
 public:
  QwiRectangle(apl_task* task, const std::string& name, QwiObj* parent);
};

class QwiRoundRect final : public QwiShape {
 public:
  QwiRoundRect(apl_task* task, const std::string& name, QwiObj* parent);
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
};

class QwiArc final : public QwiShape {
 public:
  QwiArc(apl_task* task, const std::string& name, QwiObj* parent);
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
};

// Enters the shape classes in the System object's table of makers, and
// with them the List, Edit and Menu classes (qwi_lists.h, qwi_menus.h).
void install_shape_controls();

}  // namespace kova
