// The Picture object of ⎕WI: a scrolling area of a window that shows one picture, taken
// from a picture file, from a picture's raw bytes, from a matrix of pixels or from an
// Image object made as its child, and on which the program may also draw. The picture is
// the widget's (an image pane inside a scroll box), reached through the picture
// interface below, so a Picture needs widgets and is refused without them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wi/controls/qwi_controls.h"

namespace Graphics {
class TBitmap;
}

namespace kova {

// The image of a Picture's child Image object: each change of it sets `changed`, and the
// Picture takes it over (`GetBitmap` draws it into a bitmap) at its next draw.
class QwiChildImage {
 public:
  virtual ~QwiChildImage() = default;
  // Fills the bitmap with the current image: 0 or an interpreter error code.
  virtual int GetBitmap(Graphics::TBitmap* bitmap) = 0;
  bool changed = false;
};

// The settings of a Picture's widget that are one number each.
enum class qwi_picture_setting : int32_t {
  border,          // the scroll box's border, 0 or 1
  scroll_bars,     // 0 none, 1 horizontal, 2 vertical, 3 both
  hide_vertical,   // the vertical bar hides while there is nothing to scroll, 0 or 1
  hide_horizontal,
  pane_align,      // the image pane's alignment in the scroll box (5: filling it)
  pane_centre,     // the picture centred in the pane, 0 or 1
  pane_stretch,    // the picture stretched to the pane, 0 or 1
};

class QwiPicture;

// A Picture's widget: the scroll box with its image pane. Every load replaces the
// picture, the pane takes the picture's size and the scroll box's scrollable area the
// pane's; a failed one leaves the picture shown.
class qwi_picture_backend {
 public:
  virtual ~qwi_picture_backend() = default;
  // A picture file (display font): 0, or 68 when it cannot be read or decoded.
  virtual int load_file(qwi_widget* w, const std::string& display) = 0;
  // A picture's raw bytes (a picture or a JPEG): 0 or 68.
  virtual int load_data(qwi_widget* w, const uint8_t* bytes, size_t n) = 0;
  // A matrix of pixels: 0, the reading error of the matrix, or 68.
  virtual int set_pixels(qwi_widget* w, const uint8_t* value) = 0;
  // The pixels shown, as an integer matrix at `result`: 0, 4 or 68.
  virtual int pixels(qwi_widget* w, uint8_t* result, uint32_t space) = 0;
  // The raw bytes of the picture shown (none for pixels or nothing).
  virtual std::vector<uint8_t> picture_bytes(qwi_widget* w) = 0;
  // The picture's own size, and the image pane's, in pixels.
  virtual void picture_size(qwi_widget* w, int32_t* height, int32_t* width) = 0;
  virtual void pane_size(qwi_widget* w, int32_t* height, int32_t* width) = 0;
  // Sizes the image pane and the scrollable area with it.
  virtual void set_pane_size(qwi_widget* w, int32_t height, int32_t width) = 0;
  virtual int32_t setting(qwi_widget* w, qwi_picture_setting which) = 0;
  virtual void set_setting(qwi_widget* w, qwi_picture_setting which, int32_t value) = 0;
  // The open-file dialog with `filter`: 0 and the chosen file's name (display font),
  // 1 when the user cancelled, 68 when the dialog cannot run.
  virtual int choose_file(qwi_widget* w, const std::string& filter, std::string* chosen) = 0;
  // The child's image into the pane (when it gives one), and the scrollable area to it.
  virtual void take_image(qwi_widget* w, QwiChildImage* image) = 0;
  // The widget reports to `owner` (null: to nobody): the scroll box's draws take the
  // child's image over.
  virtual void attach(qwi_widget* w, QwiPicture* owner) = 0;
};

class QwiPicture final : public QwiVisbase {
 public:
  QwiPicture(apl_task* task, const std::string& name, QwiObj* parent);
  ~QwiPicture() override;
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  // Takes the child's image over when it changed.
  void PickUpChildImage();
  bool updates_off() const { return updatesOff; }
  const std::string& file_name() const { return fileName; }

  // The Image object made as this object's child, or null: set by that object when it is
  // made, cleared when it goes.
  QwiChildImage* childImage = nullptr;

 private:
  int load_file(const uint8_t* value);
  int set_picture_bytes(const uint8_t* value);
  int picture_bytes(uint8_t* result, uint32_t space);
  int style() const;
  int set_style(int32_t bits);
  int set_image_size(const uint8_t* value);

  qwi_picture_backend* pictures_ = nullptr;
  bool updatesOff = false;
  std::string fileName;  // display font; the file last loaded, empty after data or pixels
};

// Enters Picture in the System object's table of makers.
void install_picture_controls();

}  // namespace kova
