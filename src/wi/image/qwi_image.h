// The Image object of ⎕WI (class 54): a program's list of images held by the image
// library, with one current image. It loads and saves image files, trades pixels with
// APL as integer matrices, resizes, selects, draws with the Draw commands on a bitmap of
// its own and applies the library's transforms. It has no window: made in a Picture it
// is what the Picture shows, and each change of it has the Picture draw again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wi/controls/qwi_picture.h"
#include "wi/core/qwi.h"
#include "wi/image/image_objects.h"
#include "wi/image/magick_binding.h"

namespace Graphics {
class TBitmap;
}

namespace kova {

class QwiDraw;

class QwiImage final : public QwiObj, public QwiChildImage {
 public:
  QwiImage(apl_task* task, const std::string& name, QwiObj* parent);
  ~QwiImage() override;
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  // The current image into `bitmap` (sized to it): 0 or 68.
  int GetBitmap(Graphics::TBitmap* bitmap) override;
  // The bitmap's pixels into the current image from its top left: 0 or 68.
  int SetBitmap(Graphics::TBitmap* bitmap);
  // Drawing not yet in the image goes into it.
  void SyncWithDrawMethod();
  // The last image of the list becomes current.
  void SetLastImage();
  // One of the library's transforms on the current image (image_transforms.cpp).
  int DoTransform(const uint8_t* argument);

  MagickWand* image_list() const { return wand; }
  uint32_t background_colour() const { return background; }
  int32_t small_handle() const { return handle_; }

 private:
  void ValidAtThisLevel(bool* props, bool* events);
  // changed, and the Picture told.
  void Changed();
  void Notify();
  size_t image_count() const;
  // Adds images by `add` (which answers whether the library made them): the current
  // image is replaced unless in append mode, and kept when `add` fails.
  template <typename Add>
  bool add_images(Add add);
  // A 1 by 1 image of the background colour: false when refused.
  bool add_background_pixel();
  int load(const uint8_t* value);
  int save(const uint8_t* value);
  int set_pixels(const uint8_t* value);
  int set_size(const uint8_t* value);
  int draw(const uint8_t* value);
  int pixels(uint8_t* result, uint32_t space);
  int formats(uint8_t* result, uint32_t space);
  int copy();
  int paste();

  QwiPicture* picture = nullptr;
  bool appendMode = false;
  uint32_t background = 0xFFFFFF;
  MagickWand* wand = nullptr;
  std::unique_ptr<Graphics::TBitmap> drawBitmap;
  std::unique_ptr<QwiDraw> drawer;
  bool drawActive = false;
  int32_t handle_ = 0;
};

// A file name as the library gets it: the coder named by the extension in front (the
// format `fallback` names when there is no extension). Empty for a name refused: one
// with "|" or "@", one that names a coder itself, one without a coder, or one of a
// coder that runs programs or reads other files.
std::string image_library_path(const std::string& path, const std::string& fallback);

}  // namespace kova
