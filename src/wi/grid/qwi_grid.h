// The ⎕WI Grid: a table of cells shown and edited by the string grid VStringGrid, whose
// cells take texts, numbers under number formats, alignments, colours, font styles and
// selection and protection flags from APL arrays, addressed in data coordinates
// (grid_coords.h); the user's selections, edits, moves and resizes come back as events.
//
// The object lives beside its control on the widgets' side; `install_grid_objects`
// enters its maker with the window objects and its control's maker with the widgets'
// backend.
#pragma once

#include <cstdint>
#include <vector>

#include "widgets/core/ansi_string.h"
#include "wi/controls/qwi_controls.h"
#include "wi/grid/v_string_grid.h"

class TObject;

namespace kova {

class QwiGrid final : public QwiVisctrl {
 public:
  QwiGrid(apl_task* task, const std::string& name, QwiObj* parent);
  ~QwiGrid() override;

  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  void HookCallback(int32_t event) override;

  // The string grid's hooks.
  void OnColMovedHandler(TObject* sender, int from, int to);
  void OnRowMovedHandler(TObject* sender, int from, int to);
  void OnRowResizedHandler(TObject* sender, int index);
  void OnColResizedHandler(TObject* sender, int index);
  void OnEditChangedHandler(TObject* sender, int col, int row, AnsiString text);
  void OnCellSelectHandler(TObject* sender, int col, int row, bool& allow);
  void OnGetEditTextHandler(TObject* sender, int col, int row, AnsiString& text);

  // The record of a cell (string-grid row and column), made when it has none; null when
  // memory runs out.
  CellSpec* AllocateCellSpec(int row, int col);
  VStringGrid* grid() const { return widget_ ? grid_ : nullptr; }
  double conversion_error() const { return conversionErrorValue; }

  // --- Cell data (grid_cells.cpp) --------------------------------------------------------
  // The numbers of rows and columns an addressed argument lists.
  int GetRowColCounts(const uint8_t* value, int* rows, int* cols);
  // The string-grid row and column of the i-th listed row and j-th listed column.
  int IndexCell(const uint8_t* value, int i, int j, int* row, int* col);
  // The value for cell (i, j): `kind` 7 an integral number, 9 another number, 11 a text
  // (`text` points into the argument).
  int IndexData(const uint8_t* value, int i, int j, double* number, long* integer, const char** text, int* length,
                int* kind);

 private:
  int cell_property(int32_t id, const uint8_t* value);
  int set_cells(int32_t id, const uint8_t* value, int rows, int cols);
  int query_cells(int32_t id, const uint8_t* value, int rows, int cols);
  int set_one_cell(int32_t id, int row, int col, double number, long integer, const char* text, int length, int kind);
  // The current cell's text or value.
  int current_cell(int32_t id, uint8_t* result, uint32_t space);

  // --- Grid-wide (qwi_grid.cpp) ------------------------------------------------------------
  int32_t style() const;
  void set_style(int32_t bits);
  int32_t border_style() const;
  void set_border_style(int32_t bits);
  int set_colour(const uint8_t* value);
  int set_heading_colour(const uint8_t* value);
  int set_cell_pair(int32_t id, const uint8_t* value);
  int set_selection(const uint8_t* value);

  // --- Rows and columns (grid_lines.cpp) ---------------------------------------------------
  int insert_lines(bool columns, const uint8_t* value);
  int delete_lines(bool columns, const uint8_t* value);
  int line_sizes(bool columns, const uint8_t* value);
  int point_to_cell(const uint8_t* value);
  // The listed numbers of an insert or delete argument.
  int line_list(const uint8_t* value, std::vector<double>* numbers);

  // The value a set request answers with.
  int leave_result(std::vector<uint8_t> image);

  VStringGrid* grid_ = nullptr;
  double conversionErrorValue;
};

// Enters Grid in the window objects' makers and its control in the widgets' backend.
void install_grid_objects();

}  // namespace kova
