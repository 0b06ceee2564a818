// The RichEdit object of ⎕WI: a multi-line, multi-style text area in a window. The program
// reads and replaces the whole text or the selection, sets the font, colour and style of
// the selected text and the alignment, bullet, indents and tab stops of the selected
// paragraphs, loads and saves text files (plain or styled), prints, and uses the clipboard
// and undo. The text is the widget's styled text view, reached through the interface
// below, so a RichEdit needs widgets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wi/controls/qwi_controls.h"

namespace kova {

// The text view's settings that are one number each. Sizes are pixels.
enum class qwi_rich_setting : int32_t {
  alignment,        // the text engine's: -2 left, 1 centre, -1 right (0 also left)
  word_wrap,
  want_returns,     // the view takes the Return key
  want_tabs,        // the view takes the Tab key
  scroll_bars,      // 0 none, 1 horizontal, 2 vertical, 3 both
  hide_vertical,    // the vertical bar hides while there is nothing to scroll
  hide_horizontal,
  hide_selection,
  read_only,
  border,
  max_length,
  modified,
  colour,           // the view's background
  font_colour,
  can_undo,         // read only
  line_count,       // read only
  first_visible,    // read only: the first line shown
  last_visible,     // read only: the last line shown
  // The selection's attributes: its colour, its style bits (1 bold, 2 italic, 4 underline)
  // and its protection.
  sel_colour,
  sel_style,
  sel_protected,
  // The selected paragraphs' attributes.
  para_alignment,
  numbering,        // 0 none, 1 bullets
  left_indent,
  first_indent,
  right_indent,
};

// The view's answers to a file or print request.
namespace qwi_rich_result {
constexpr int done = 0;
constexpr int cancelled = 1;  // a dialog cancelled by the user
constexpr int failed = 68;    // the dialog or the request could not run
}  // namespace qwi_rich_result

class QwiRichEdit;

class qwi_rich_edit_backend {
 public:
  virtual ~qwi_rich_edit_backend() = default;
  virtual int32_t setting(qwi_widget* w, qwi_rich_setting which) = 0;
  virtual void set_setting(qwi_widget* w, qwi_rich_setting which, int32_t value) = 0;
  // The whole text or the selection (display font, CR line ends); the selection as
  // (start, length) from 0.
  virtual std::string text(qwi_widget* w, bool selection) = 0;
  virtual void set_text(qwi_widget* w, const std::string& display, bool selection) = 0;
  virtual void selection(qwi_widget* w, int32_t* start, int32_t* length) = 0;
  virtual void set_selection(qwi_widget* w, int32_t start, int32_t length) = 0;
  virtual void edit(qwi_widget* w, qwi_edit command) = 0;
  // The selection's font, and a font given to it.
  virtual qwi_font_spec sel_font(qwi_widget* w) = 0;
  virtual void set_sel_font(qwi_widget* w, const qwi_font_spec& font) = 0;
  // The text engine's lines: the line of a position, a line's start (-1: none) and length.
  virtual int32_t char_to_line(qwi_widget* w, int32_t position) = 0;
  virtual int32_t line_to_char(qwi_widget* w, int32_t line) = 0;
  virtual int32_t line_length(qwi_widget* w, int32_t line) = 0;
  // A text file read into the view, the text written to one (0 plain, 2 styled); a file
  // that cannot be read or written is reported by the view in a message box. done, or
  // failed when the request itself broke.
  virtual int load(qwi_widget* w, const std::string& display) = 0;
  virtual int save(qwi_widget* w, const std::string& display, int32_t type) = 0;
  // The open- or save-file dialog with `filter` (and the save dialog's default
  // extension): done with the chosen file's name and the filter entry chosen (from 1),
  // cancelled, or failed.
  virtual int choose_file(qwi_widget* w, bool save, const std::string& filter, const std::string& extension,
                          std::string* chosen, int32_t* entry) = 0;
  // Prints the text under that title: done or failed.
  virtual int print(qwi_widget* w, const std::string& title) = 0;
};

class QwiRichEdit final : public QwiVisctrl {
 public:
  QwiRichEdit(apl_task* task, const std::string& name, QwiObj* parent);
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  // The text changed: onChange once, when the view's modified flag is on, which it clears.
  void EditChangeHandler();
  // The selection moved: onSelChange.
  void OnSelChangeHandler();

 private:
  int32_t setting(qwi_rich_setting which) const { return edits_->setting(widget_, which); }
  void set(qwi_rich_setting which, int32_t v) { edits_->set_setting(widget_, which, v); }
  int style() const;
  void set_style(int32_t bits);
  int get_sel_font(uint8_t* result, uint32_t space);
  int set_sel_font(const uint8_t* value);
  int set_sel_style(const uint8_t* value);
  int load(const uint8_t* value);
  int save(const uint8_t* value);
  int line_query(int32_t id, const uint8_t* value);
  double x_factor() const;

  qwi_rich_edit_backend* edits_ = nullptr;
  // The tab stops last given (pixels): the text engine keeps one tab interval only.
  std::vector<int32_t> tabs_;
};

// Enters RichEdit in the System object's table of makers.
void install_rich_edit_controls();

}  // namespace kova
