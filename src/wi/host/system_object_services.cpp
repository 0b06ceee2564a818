// What the System object ('#') asks of the desktop (see system_object_services.h):
// the clipboard through the same flavours as component 4 of the host channel, the
// clipboard's picture as a matrix of colours, and the installed fonts.
#include "wi/host/system_object_services.h"

#include <QFontDatabase>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "host/charset.h"
#include "platform/clipboard.h"
#include "platform/types.h"
#include "widgets/controls/graphics.h"
#include "wi/core/qwi.h"
#include "wi/draw/qwi_draw.h"
#include "wi/host/host_clipboard.h"

namespace kova {

// Inside a namespace of their own: the unity build puts other files' helpers beside them.
namespace {
namespace system_services {

using clip = QwiSystem::clip;
constexpr int ok = 0, space_short = 4, no_data = 28, failed = 68;
constexpr int bitmap_depth = 16;

int picture_as_colours(uint8_t* result, uint32_t space) {
  try {
    Graphics::TBitmap bitmap(bitmap_depth);
    const OSErr e = bitmap.PasteFromClipboard();
    if (e == fnfErr) return no_data;
    if (e != noErr) return failed;
    return return_apl_data_from_bitmap(result, &bitmap, space);
  } catch (...) {
    return failed;
  }
}

int colours_as_picture(const uint8_t* value) {
  try {
    Graphics::TBitmap bitmap(bitmap_depth);
    if (const int rc = fill_bitmap_from_apl_data(&bitmap, value)) return rc;
    // An empty matrix makes no picture that could be read back.
    if (bitmap.Width <= 0 || bitmap.Height <= 0) return failed;
    bitmap.CopyToClipboard();
    return ok;
  } catch (...) {
    return failed;
  }
}

// The array flavour alone: text that reads as a table of numbers stays text here.
int array_there(uint8_t* result, uint32_t space) {
  if (!UScrap::HasData(flavour_array)) return no_data;
  array_image array;
  if (const int rc = get_array_from_clipboard(array)) return rc;
  const uint32_t size = rd32(array.get() + 4);
  if (size >= space) return space_short;
  std::memcpy(result, array.get(), size);
  return ok;
}

int clipboard_get(clip kind, uint8_t* result, uint32_t space) {
  switch (kind) {
    case clip::text: return mac_read_clipboard(result, space, flavour_text);
    case clip::picture: return mac_read_clipboard(result, space, flavour_picture);
    case clip::unicode: return mac_read_clipboard(result, space, flavour_unicode);
    case clip::bitmap: return picture_as_colours(result, space);
    case clip::array: return array_there(result, space);
  }
  return failed;
}

int clipboard_put(clip kind, const uint8_t* value, apl_task* task) {
  switch (kind) {
    case clip::text: return mac_write_clipboard(value, flavour_text);
    case clip::picture: return mac_write_clipboard(value, flavour_picture);
    case clip::unicode: return mac_write_clipboard(value, flavour_unicode);
    case clip::bitmap: return colours_as_picture(value);
    case clip::array: {
      // The value may live in the task's workspace, which its export may tidy: a copy goes.
      // The text beside the array is for other programs: an array that has no text form
      // (more than two axes) still goes.
      const std::vector<uint8_t> copy = qwi::copy_image(value);
      write_array_to_clipboard(copy.data(), task);
      return UScrap::HasData(flavour_array) ? ok : failed;
    }
  }
  return failed;
}

int font_names(uint8_t* result, uint32_t space) {
  const QStringList families = QFontDatabase::families();
  if (families.isEmpty()) return qwi::deliver(result, space, qwi::text_image({}));
  std::vector<std::vector<uint8_t>> names;
  names.reserve(size_t(families.size()));
  for (const QString& family : families) {
    std::string internal;
    for (QChar c : family) internal.push_back(char(convert_from_unicode(c.unicode())));
    names.push_back(qwi::text_image(internal));
  }
  return qwi::deliver(result, space, qwi::nested_image(names, {uint32_t(names.size())}));
}

}  // namespace system_services
}  // namespace

void install_system_object_services() {
  QwiSystem::desktop.clipboard_get = system_services::clipboard_get;
  QwiSystem::desktop.clipboard_put = system_services::clipboard_put;
  QwiSystem::desktop.font_names = system_services::font_names;
}

}  // namespace kova
