// The Draw method's interpreter of one window object (its owner): it reads a Draw
// argument, one command or a list of them, runs each command's keyword on its canvas and,
// while the owner's autodraw is on, keeps every command that succeeded in a retained list.
// The list is drawn again at every paint of the owner and, when asked, onto other
// canvases (a chart's, a picture for the clipboard, a bitmap); groups switch parts of it
// off and on, or delete them.
//
// A retained command is a copy of the command array's bytes: a nested array refers to its
// items by offsets from its own start, so the copy is itself a valid command and is drawn
// again as it stands. Each keeps the group that was current when it ran and the pictures
// or pattern it made, so that a repaint neither reads the workspace nor loads a file.
//
// Every keyword answers 0 or an interpreter error code (12 DOMAIN, 16 RANK, 20 LENGTH,
// 24 NONCE, 68 no memory, 88 a picture file that cannot be loaded). Keywords that answer a
// value (state, textsize, getbitmap) leave it as the task's pending result.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "widgets/core/component.h"

class TCanvas;
class TControl;
namespace Graphics {
class TBitmap;
}

namespace kova {

class QwiObj;

namespace draw {
// The kinds of object a command keeps for its replays.
constexpr int32_t no_object = 0;
constexpr int32_t file_picture = 1;    // a picture loaded from a file
constexpr int32_t data_bitmap = 2;     // a bitmap built from an APL matrix
constexpr int32_t pattern_bitmap = 3;  // a brush pattern loaded from a file
// The most characters of a keyword.
constexpr uint32_t keyword_max = 30;
// Interpreter error codes the commands answer.
constexpr int ok = 0;
constexpr int domain = 12;
constexpr int rank = 16;
constexpr int length = 20;
constexpr int nonce = 24;
constexpr int no_memory = 68;
constexpr int not_loaded = 88;
// The owner classes the interpreter tells apart.
constexpr int32_t printer_class = 20;
constexpr int32_t eject_method = 284;
// The canvas's flag of text drawn on a box of the text background colour.
constexpr uint32_t text_on_box = 1;
}  // namespace draw

// The objects one command made for its replays (one per image of a command that shows
// several), released with the command.
struct draw_cache {
  int32_t kind = draw::no_object;
  std::vector<std::unique_ptr<TPersistent>> objects;

  bool empty() const { return objects.empty(); }
  void clear() {
    objects.clear();
    kind = draw::no_object;
  }
};

// A command of the retained list.
struct draw_record {
  std::vector<uint8_t> bytes;  // the command array; its first word 0
  int32_t group = 0;           // the current group right after the command ran
  draw_cache cache;
};

// A matrix of colours (red + 256 × green + 65536 × blue; 0 and 1 alone black and white)
// into a bitmap of its size, and a bitmap's pixels back into such a matrix in `result`.
int fill_bitmap_from_apl_data(Graphics::TBitmap* bitmap, const uint8_t* value);
int return_apl_data_from_bitmap(uint8_t* result, Graphics::TBitmap* bitmap, uint32_t space);

class QwiDraw {
 public:
  // Draws on `canvas` (not owned) for `owner`; `control`, when not null, is the owner's
  // control, which repaints and gives the area that clear fills.
  QwiDraw(QwiObj* owner, TCanvas* canvas, TControl* control);
  ~QwiDraw();
  QwiDraw(const QwiDraw&) = delete;
  QwiDraw& operator=(const QwiDraw&) = delete;

  // Interprets one argument. `live`: it comes from the APL program (only then are groups
  // honoured and commands recorded); `replaying`: it is a retained command and `cache`
  // is that command's own.
  int Draw(const uint8_t* command, bool live, bool replaying, draw_cache& cache);
  // A command from the APL program.
  int Draw(const uint8_t* command);
  // Draws the retained list on the canvas, from the default state.
  void ReplayCommands();
  // The same on another canvas.
  void DrawToCanvas(TCanvas* target);
  // The retained list as an APL value, left as the pending result.
  int DrawState();
  // Forgets every command and group and restores the defaults.
  int DrawReset();
  bool IsHiddenGroup(int32_t group) const;
  // Asks the owner's control to repaint at once.
  void Refresh();
  // The default drawing state (the current group back to 0 when asked).
  int DrawDefault(bool reset_group);
  // Fills the owner's client area with the brush; on a Printer, starts a new page.
  int DrawClear();

  // --- Coordinates ----------------------------------------------------------------------
  // Units of the current scale to pixels: positions with the offsets, lengths without.
  int32_t UserXtoPixels(double x);
  int32_t UserYtoPixels(double y);
  int32_t UserWidthtoPixels(double w);
  int32_t UserHeighttoPixels(double h);
  int DrawScale(const uint8_t* command, draw_cache& cache);
  // Fits a user scale to the drawing area's present size (the printer's page for a
  // Printer, else the control's client area); throws 0 for an owner with neither.
  void RethinkScale();
  // A scaled value truncated toward zero, what is not a number or lies beyond 32 bits
  // clamped first.
  static int32_t ToPixels(double d);
  // A Chart's own conversions of its axis units (set by the charts).
  struct chart_conversions {
    int32_t (*x)(QwiObj* chart, double v) = nullptr;
    int32_t (*y)(QwiObj* chart, double v) = nullptr;
    int32_t (*width)(QwiObj* chart, double v) = nullptr;
    int32_t (*height)(QwiObj* chart, double v) = nullptr;
    // Pixel lengths back to axis units.
    double (*pixels_width)(QwiObj* chart, double pixels) = nullptr;
    double (*pixels_height)(QwiObj* chart, double pixels) = nullptr;
  };
  static chart_conversions sChart;

  // --- The drawing state ------------------------------------------------------------------
  int DrawPen(const uint8_t* command, draw_cache& cache);
  int DrawBrush(const uint8_t* command, draw_cache& cache);
  int DrawColour(const uint8_t* command, draw_cache& cache);
  int DrawFont(const uint8_t* command, draw_cache& cache);
  int DrawMode(const uint8_t* command, draw_cache& cache);

  // --- Figures ----------------------------------------------------------------------------
  int DrawLine(const uint8_t* command, draw_cache& cache);
  int DrawSeg(const uint8_t* command, draw_cache& cache);
  int DrawPoly(const uint8_t* command, draw_cache& cache);
  int DrawRect(const uint8_t* command, draw_cache& cache);
  int DrawEllipse(const uint8_t* command, draw_cache& cache);
  // Circles and chords: figures of (y x r [ratio [start end [type [rotation]]]]).
  int DrawCircle(const uint8_t* command, bool chord);
  int DrawCircleCommand(const uint8_t* command, draw_cache& cache);
  int DrawChordCommand(const uint8_t* command, draw_cache& cache);
  void DisplaySegment(double y, double x, double r, double ratio, double start, double end, int32_t type, int count,
                      bool chord);
  void DisplaySegmentAsPoly(double y, double x, double r, double ratio, double start, double end, int32_t type,
                            double rotation, bool chord);

  // --- Text -------------------------------------------------------------------------------
  int DrawText(const uint8_t* command, draw_cache& cache);
  // The heights and widths of texts in the current units, left as the pending result.
  int DrawTextSize(const uint8_t* command, draw_cache& cache);

  // --- Images and the drawing as an image -------------------------------------------------
  // bitmap, icon and picture: one image, or one an item, each made once for its command.
  int DrawBitmap(const uint8_t* command, draw_cache& cache);
  // One image from the `count` items of `spec` from item `first` (or `spec` itself, not a
  // nested vector, as the data at pixel 0 0), with the object made for it.
  int DisplayBitmap(const uint8_t* spec, uint32_t first, uint32_t count, std::unique_ptr<TPersistent>& object,
                    int32_t* kind);
  // The retained drawing as a picture on the clipboard, and as a matrix of colours left
  // as the pending result.
  int DrawCopy(const uint8_t* command, draw_cache& cache);
  int DrawGetBitmap(const uint8_t* command, draw_cache& cache);

  // --- Groups ---------------------------------------------------------------------------
  int DrawGroup(const uint8_t* command, draw_cache& cache);
  int DrawDisableGroup(const uint8_t* command, draw_cache& cache);
  int DrawEnableGroup(const uint8_t* command, draw_cache& cache);
  int DrawDeleteGroup(const uint8_t* command, draw_cache& cache);

  // --- What the interpreter holds ---------------------------------------------------------
  TCanvas* canvas;
  QwiObj* owner;
  TControl* control;
  std::vector<draw_record> commands;
  int32_t currentGroup = 0;
  // The disabled groups in the order they were disabled (a number may be there twice)
  // and the room made for them, which grows by 20 more than needed.
  std::vector<int32_t> disabledGroups;
  int32_t disabledCapacity = 0;
  // The coordinate mapping: pixels = offset + units × factor.
  double yOffset = 0, xOffset = 0;
  double yFactor = 0, xFactor = 0;
  bool chartScale = false;
  double defaultYFactor = 0, defaultXFactor = 0;
  bool userScale = false;
  bool rescaleOnResize = false;
  double userHeight = 0, userWidth = 0, userTop = 0, userLeft = 0;
  // The colour of the box behind text drawn on one.
  int32_t textBackground = 0xFFFFFF;

  // The handlers of the keywords (draw_keywords.def).
  using handler = int (QwiDraw::*)(const uint8_t* command, draw_cache& cache);
  int DrawStateCommand(const uint8_t*, draw_cache&) { return DrawState(); }
  int DrawResetCommand(const uint8_t*, draw_cache&) { return DrawReset(); }
  int DrawClearCommand(const uint8_t*, draw_cache&) { return DrawClear(); }
  int DrawDefaultCommand(const uint8_t*, draw_cache&) { return DrawDefault(false); }

 private:
  int RunKeyword(const uint8_t* command, bool simple, bool live, bool replaying, bool hidden, draw_cache& cache);
  // Reads the group numbers of a group-list command.
  int ReadGroupList(const uint8_t* command, std::vector<int32_t>& groups) const;
  void ReplayOn(TCanvas* target);
  bool InChartMode() const;
  // The size of what the drawing covers: the printer's page, else the control's client
  // area; false for an owner with neither.
  bool DrawingSize(int32_t* width, int32_t* height);
  // A connected line through `count` points (y x) of a matrix, from point `first`.
  void PolyLine(const uint8_t* m, uint32_t first, uint32_t count);
  // A figure's centre and radii in pixels.
  void FigureGeometry(double y, double x, double r, double ratio, double* cx, double* cy, double* rx, double* ry);

  // The canvas's brush fills with this copy of a pattern (null: none).
  void SetBrushPattern(std::unique_ptr<Graphics::TBitmap> pattern);
  std::unique_ptr<Graphics::TBitmap> brushPattern_;
};

}  // namespace kova
