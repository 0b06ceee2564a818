// Images on the drawing, and the drawing as an image: bitmap, icon and picture draw a
// picture file or a matrix of colours at a position or fitted into a box, each kept made in
// its command for the replays; copy puts the retained drawing on the clipboard as a
// picture, getbitmap hands it to the program as a matrix of colours.
#include <QColor>
#include <QImage>
#include <memory>
#include <new>

#include "core/frame.h"
#include "core/primitives.h"
#include "marshal/marshal.h"
#include "platform/port.h"
#include "task/window_objects.h"
#include "widgets/controls/canvas.h"
#include "widgets/controls/control.h"
#include "widgets/controls/graphics.h"
#include "widgets/controls/metafiles.h"
#include "widgets/controls/printer.h"
#include "wi/core/qwi.h"
#include "wi/draw/draw_arrays.h"
#include "wi/draw/qwi_draw.h"

namespace kova {

namespace {

constexpr int bitmap_depth = 16;
constexpr uint32_t file_name_max = 255;
constexpr int boolean_wanted = 5;

using draw::rank_of;
// A single character counts as text as well, so a name of one letter need not be a vector.
bool is_text(const uint8_t* v) { return sub_type(v) == ty::character && rank_of(v) <= 1; }
bool is_colour_matrix(const uint8_t* v) {
  return rank_of(v) == 2 && (sub_type(v) == ty::integer || sub_type(v) == ty::boolean);
}

}  // namespace

int fill_bitmap_from_apl_data(Graphics::TBitmap* bitmap, const uint8_t* value) {
  qwi::bitmap16 pixels;
  if (const int rc = qwi::get_bitmap_from_apl_data(&pixels, value)) return rc;
  if (!bitmap) return draw::no_memory;
  // The value has been decoded in full by now, so a bad one leaves the bitmap as it was. The
  // image's real size is compared after the resize because the loop writes to it by pixel
  // position.
  bitmap->Width = pixels.width;
  bitmap->Height = pixels.height;
  QImage& image = bitmap->GetGWorldPtr()->Image();
  if (image.width() < pixels.width || image.height() < pixels.height) return draw::no_memory;
  for (int32_t y = 0; y < pixels.height; ++y)
    for (int32_t x = 0; x < pixels.width; ++x) {
      const uint16_t* c = &pixels.rgb[3 * (size_t(y) * size_t(pixels.width) + size_t(x))];
      // The matrix's colours have 16 bits a channel and QColor takes 8, so the high byte is kept:
      // 65535 becomes 255.
      image.setPixelColor(x, y, QColor(c[0] >> 8, c[1] >> 8, c[2] >> 8));
    }
  return draw::ok;
}

int return_apl_data_from_bitmap(uint8_t* result, Graphics::TBitmap* bitmap, uint32_t space) {
  if (!bitmap) return draw::no_memory;
  const QImage& image = bitmap->GetGWorldPtr()->Image();
  qwi::bitmap16 pixels;
  pixels.resize(bitmap->Width, bitmap->Height);
  if (image.width() < pixels.width || image.height() < pixels.height) return draw::no_memory;
  for (int32_t y = 0; y < pixels.height; ++y)
    for (int32_t x = 0; x < pixels.width; ++x) {
      const QColor c = image.pixelColor(x, y);
      uint16_t* p = &pixels.rgb[3 * (size_t(y) * size_t(pixels.width) + size_t(x))];
      // Multiplying by 257 spreads 8 bits over the full 16: 255 becomes 65535 and 128 becomes
      // 32896, whose high byte is 128 again, so a colour survives the trip there and back.
      p[0] = static_cast<uint16_t>(c.red() * 257);
      p[1] = static_cast<uint16_t>(c.green() * 257);
      p[2] = static_cast<uint16_t>(c.blue() * 257);
    }
  return qwi::return_apl_data_from_bitmap(result, &pixels, space);
}

int QwiDraw::DrawBitmap(const uint8_t* command, draw_cache& cache) {
  const uint64_t n = sub_count(command);
  // The keyword alone draws nothing.
  if (n < 2) return draw::ok;
  const uint8_t* first = sub_item(command, 1);
  // An image as item 1 makes the whole command one image, its numbers following as further items.
  // Otherwise each item describes an image of its own.
  if (is_text(first) || is_colour_matrix(first)) {
    if (cache.objects.size() != 1) cache.objects.resize(1);
    return DisplayBitmap(command, 1, static_cast<uint32_t>(n - 1), cache.objects[0], &cache.kind);
  }
  // Object i - 1 belongs to item i. The list is resized when the number of images differs, so a
  // replay finds the objects made before. An error in a later item leaves the earlier images
  // drawn.
  if (rank_of(first) != 1) return draw::rank;
  // One image an item, each with an object of its own.
  if (cache.objects.size() != n - 1) cache.objects.resize(n - 1);
  for (uint64_t i = 1; i < n; ++i) {
    const uint8_t* item = sub_item(command, i);
    if (rank_of(item) != 1 && !is_colour_matrix(item)) return draw::rank;
    int32_t kind = draw::no_object;
    const uint32_t count = sub_type(item) == ty::nested ? rd32(item + arr::shape) : 1;
    if (const int rc = DisplayBitmap(item, 0, count, cache.objects[i - 1], &kind)) return rc;
    if (i == 1) cache.kind = kind;
  }
  return draw::ok;
}

// `first` is where the image stands in `spec`, 1 in a command and 0 in an item, and `count`
// includes the image itself. The numbers after it are y, x, height, width and the stretch flag, so
// the lengths that pass are 1, 3, 5 and 6. An image without numbers is drawn at pixel 0, 0.
int QwiDraw::DisplayBitmap(const uint8_t* spec, uint32_t first, uint32_t count, std::unique_ptr<TPersistent>& object,
                           int32_t* kind) {
  const uint8_t* data = spec;
  const bool listed = sub_type(spec) == ty::nested && rank_of(spec) == 1;
  if (!listed) {
    if (!is_text(spec) && !is_colour_matrix(spec)) return draw::domain;
    count = 1;
  } else {
    if (count < 1 || count > 6) return draw::length;
    data = sub_item(spec, first);
  }
  // The extra byte is for the terminator, since AnsiString below takes the name as a C string.
  char name[file_name_max + 1];
  bool picture = false;
  if (is_text(data)) {
    if (const int rc = get_translated_text(data, name, file_name_max)) return rc;
    picture = true;
  } else if (!is_colour_matrix(data)) {
    return draw::domain;
  }
  int32_t X = 0, Y = 0, W = 0, H = 0;
  bool stretch = false;
  uint8_t failed = 0;
  if (count >= 2) {
    Y = UserYtoPixels(get_nth_float(first + 1, spec, &failed));
    X = UserXtoPixels(get_nth_float(first + 2, spec, &failed));
  }
  if (count >= 4) {
    H = UserHeighttoPixels(get_nth_float(first + 3, spec, &failed));
    W = UserWidthtoPixels(get_nth_float(first + 4, spec, &failed));
  }
  if (count == 6) {
    uint8_t bad = 0;
    stretch = get_nth_arg(first + 5, spec, boolean_wanted, &bad) != 0;
    if (bad) failed = 1;
  }
  // A position or box of one number lacks its second.
  if (failed || count == 2 || count == 4) return draw::domain;
  const int32_t wanted = picture ? draw::file_picture : draw::data_bitmap;
  const int failure = picture ? draw::not_loaded : draw::no_memory;
  try {
    // An object of the right class is used as it is, without comparing it to the data. A replay
    // therefore neither reads the picture file again nor converts the matrix again, and a file
    // changed since then keeps its first look.
    const bool made = picture ? dynamic_cast<TPicture*>(object.get()) != nullptr
                              : dynamic_cast<Graphics::TBitmap*>(object.get()) != nullptr;
    if (!made) {
      object.reset();
      if (picture) {
        auto p = std::make_unique<TPicture>();
        // `object` takes the picture once it has loaded and is not empty; until then it stays
        // null, so the next run of the command tries again.
        if (p->LoadFromFile(AnsiString(name)) != 0 || !p->GetGraphic() || p->GetGraphic()->ShowsEmptyGraphic())
          return failure;
        object = std::move(p);
      } else {
        auto b = std::make_unique<Graphics::TBitmap>(bitmap_depth);
        if (fill_bitmap_from_apl_data(b.get(), data) != 0) return failure;
        object = std::move(b);
      }
      *kind = wanted;
    }
    // The static casts rely on the test above: the object was either found to be of this class or
    // has just been made so.
    TGraphic* graphic = picture ? static_cast<TPicture*>(object.get())->GetGraphic()
                                : static_cast<Graphics::TBitmap*>(object.get());
    if (count < 4) {
      canvas->Draw(X, Y, graphic);
    } else {
      const TRect box{Y, X, Y + H, X + W};
      if (stretch)
        canvas->StretchDraw(box, graphic);
      else
        canvas->ClipDraw(box, graphic);
    }
  } catch (...) {
    // Made again at the next replay.
    object.reset();
    *kind = draw::no_object;
    return failure;
  }
  return draw::ok;
}

bool QwiDraw::DrawingSize(int32_t* width, int32_t* height) {
  // A printer is asked first, so its page size counts even if there is a control. With neither,
  // the answer is false, which both callers turn into the nonce error.
  if (owner && owner->class_id() == draw::printer_class) {
    TPrinter* printer = Printer();
    *width = printer->PageWidth;
    *height = printer->PageHeight;
    return true;
  }
  if (!control) return false;
  *width = control->ClientWidth;
  *height = control->ClientHeight;
  return true;
}

int QwiDraw::DrawCopy(const uint8_t*, draw_cache&) {
  int32_t width = 0, height = 0;
  if (!DrawingSize(&width, &height)) return draw::nonce;
  try {
    TMetafile picture;
    picture.Width = width;
    picture.Height = height;
    {
      // The recording canvas has to be gone before the copy, because a TMetafileCanvas hands what
      // it recorded to its metafile when it is destroyed.
      TMetafileCanvas recording(&picture, 0);
      ReplayOn(&recording);
    }
    picture.CopyToClipboard();
  } catch (const std::bad_alloc&) {
    return draw::no_memory;
  }
  return draw::ok;
}

int QwiDraw::DrawGetBitmap(const uint8_t*, draw_cache&) {
  int32_t width = 0, height = 0;
  if (!DrawingSize(&width, &height)) return draw::nonce;
  QwiSystem* sys = owner ? owner->system() : nullptr;
  if (!sys) return draw::no_memory;
  try {
    // Room for four bytes a pixel and 32 more; a 100 by 50 drawing gets 20032 bytes. The size is
    // passed on as the space the result may fill.
    std::vector<uint8_t> result(size_t(width) * size_t(height) * 4 + 32);
    Graphics::TBitmap bitmap(bitmap_depth);
    bitmap.Width = width;
    bitmap.Height = height;
    // Nothing but the drawing, on white.
    bitmap.GetGWorldPtr()->Image().fill(Qt::white);
    ReplayOn(bitmap.Canvas);
    if (const int rc = return_apl_data_from_bitmap(result.data(), &bitmap, static_cast<uint32_t>(result.size())))
      return rc;
    // Cut to the length the finished value states for itself, then moved to the system object,
    // which owns it from here on.
    result.resize(sub_length(result.data()));
    sys->kept_aside = std::make_unique<std::vector<uint8_t>>(std::move(result));
  } catch (...) {
    return draw::no_memory;
  }
  return draw::ok;
}

}  // namespace kova
