// The Image object (see the header).
#include "wi/image/qwi_image.h"

#include <QImage>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "core/frame.h"
#include "core/primitives.h"
#include "host/host_files.h"
#include "marshal/marshal.h"
#include "platform/qd_types.h"
#include "platform/quickdraw.h"
#include "widgets/controls/file_dialogs.h"
#include "widgets/controls/graphics.h"
#include "wi/controls/qwi_controls.h"
#include "wi/draw/qwi_draw.h"

namespace kova {

using namespace qwi;

namespace {

namespace pid {
// The property numbers SetProperty and GetProperty switch on. ValidAtThisLevel has to mark each
// one as well, so a new property needs an entry here, one there and a case in at least one of the
// switches.
constexpr int32_t style = 13;
constexpr int32_t file = 18;
constexpr int32_t handle = 29;
constexpr int32_t bitmap = 75;
constexpr int32_t bitmapsize = 76;
constexpr int32_t imagesize = 104;
constexpr int32_t imageindex = 129;
constexpr int32_t imagecount = 135;
constexpr int32_t colorback = 145;
constexpr int32_t format = 150;
constexpr int32_t formats = 227;
constexpr int32_t quality = 228;
constexpr int32_t copy = 268;
constexpr int32_t paste = 274;
constexpr int32_t draw = 320;
constexpr int32_t save = 326;
constexpr int32_t load = 327;
constexpr int32_t transform = 354;
}  // namespace pid

constexpr int index_error = 32;
constexpr int not_available = 40;
constexpr int bitmap_depth = 16;
// Text buffers are one byte longer than this, for the closing null. A name from a file dialog is
// held to one less, 998.
constexpr uint32_t text_max = 999;
// Set as a background, this and the next value both become white, since an image holds a real
// colour and has none to inherit.
constexpr int32_t inherit_colour = -1;
constexpr int32_t default_colour = -2;
constexpr uint32_t white = 0xFFFFFF;
constexpr uint32_t header_bytes = 20;  // an integer matrix's words before its data

constexpr char open_filter[] =
    "JPEG (*.jpeg,*.jpg)|*.jpeg;*.jpg|BMP (*.bmp)|*.bmp|GIF (*.gif)|*.gif|ICO (*.ico)|*.ico|PICT (*.pict)|*.pict|PNG "
    "(*.png)|*.png|SVG (*.svg)|*.svg|XPM (*.xpm)|*.xpm|All files|*.*";
constexpr char save_filter[] =
    "JPEG (*.jpeg,*.jpg)|*.jpeg;*.jpg|BMP (*.bmp)|*.bmp|EPS (*.eps)|*.eps|GIF (*.gif)|*.gif|ICO (*.ico)|*.ico|PDF "
    "(*.pdf)|*.pdf|PICT (*.pict)|*.pict|PNG (*.png)|*.png|PS (*.ps)|*.ps|SVG (*.svg)|*.svg|XPM (*.xpm)|*.xpm|All "
    "files|*.*";
// The format of each item of the save dialog's pop-up, from 1.
constexpr const char* save_formats[] = {"JPEG", "BMP", "EPS", "GIF", "ICO", "PDF", "PICT", "PNG", "PS", "SVG", "XPM"};

// Coders that run programs, fetch addresses or read further files named inside the data.
constexpr const char* refused_coders[] = {"PS",  "PS2",  "PS3",  "EPS", "EPSF", "EPSI", "EPI",  "EPT",
                                          "PDF", "PDFA", "AI",   "XPS", "SVG",  "SVGZ", "MSVG", "MVG",
                                          "MSL", "TEXT", "SHOW", "WIN", "X",    "URL",  "HTTP", "HTTPS",
                                          "FTP", "EPHEMERAL"};

// Counts up for the whole process and is not wound back, so the handle of an image that has gone
// is not given to a later one.
int32_t next_handle = 1;

// Frees a text the library hands out.
struct library_text {
  // Owned, and may be null. It must go back through the library's own release call, not free or
  // delete.
  char* text;
  ~library_text() {
    if (text) fnMagickRelinquishMemory(text);
  }
};

// The library is tried before anything is allocated, so when it is missing the caller gets the
// error code thrown and no half-made object.
QwiObj* make_image(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  if (initialise_imagemagick() != 0) throw not_available;
  return new QwiImage(task, name, parent);
}

}  // namespace

// Puts the coder in front so that the library goes by the name checked here and does not choose
// one itself: "pics/cat.jpg" gives "JPG:pics/cat.jpg". An empty answer means refused, and callers
// turn it into a domain error.
std::string image_library_path(const std::string& path, const std::string& fallback) {
  if (path.empty() || path.find_first_of("|@") != std::string::npos) return {};
  // "coder:name" names the coder itself.
  const size_t colon = path.find(':');
  // With no slash, find gives npos, which is above any colon, so "gif:x" is refused. In
  // "a/b:c.png" the slash comes first, the colon belongs to the file name and the path passes.
  if (colon != std::string::npos && path.find('/') > colon) return {};
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  std::string coder;
  // The dot must come after the last slash and have something behind it: "dir.v2/pic" and "pic."
  // have no extension and take the fallback.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash) && dot + 1 < path.size())
    coder = path.substr(dot + 1);
  else
    coder = fallback;
  if (coder.empty()) return {};
  // Upper case is needed before the comparison below, as the refused names are in capitals: "Svg"
  // must match "SVG". A sign other than a letter or digit ends the check, so it cannot reach the
  // prefix.
  for (char& c : coder) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return {};
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  for (const char* refused : refused_coders)
    if (coder == refused) return {};
  return coder + ":" + path;
}

QwiImage::QwiImage(apl_task* task, const std::string& name, QwiObj* parent) : QwiObj(task, parent) {
  class_id_ = qcls::image;
  name_ = name;
  // Checked here too because the constructor can be reached without make_image, and the entry
  // points must not be called before they are bound.
  if (initialise_imagemagick() != 0) throw not_available;
  wand = fnNewMagickWand();
  if (!wand) throw qerr::no_memory;
  // A Picture has one place for a child image, so the Image made last in it is the one it shows.
  // Under any other parent `picture` stays null and Notify does nothing.
  if (parent && parent->class_id() == qcls::picture) {
    picture = dynamic_cast<QwiPicture*>(parent);
    if (picture) picture->childImage = this;
  }
  handle_ = next_handle++;
}

QwiImage::~QwiImage() {
  // The drawer works on the bitmap's canvas, so it has to go before the bitmap.
  drawer.reset();
  drawBitmap.reset();
  // A later Image may have taken the place in the Picture, and its pointer must stay. The Picture
  // must let go of this image before the wand is destroyed.
  if (picture && picture->childImage == this) picture->childImage = nullptr;
  if (wand) fnDestroyMagickWand(wand);
}

void QwiImage::ValidAtThisLevel(bool* props, bool* events) {
  QwiObj::ValidAtThisLevel(props, events);
  for (int32_t id : {pid::file, pid::load, pid::save, pid::format, pid::formats, pid::quality, pid::bitmap,
                     pid::bitmapsize, pid::imagesize, pid::imageindex, pid::imagecount, pid::colorback, pid::style,
                     pid::handle, pid::copy, pid::paste, pid::draw, pid::transform})
    props[id] = true;
}

void QwiImage::ValidForClass(bool* props, bool* events) { ValidAtThisLevel(props, events); }

size_t QwiImage::image_count() const { return fnMagickGetNumberImages(wand); }

// Asks for a repaint only when a change is recorded and the Picture is not holding its updates
// back. The flag is left set here.
void QwiImage::Notify() {
  if (!changed || !picture || picture->updates_off()) return;
  if (picture->gui() && picture->widget()) picture->gui()->repaint(picture->widget());
}

void QwiImage::Changed() {
  changed = true;
  Notify();
}

// Between Draw commands the newest pixels are in `drawBitmap`, not in the library's image.
// Whatever reads pixels, alters the image or moves to another must call this first, or the drawing
// is missed or lands on the wrong image. It costs nothing when no drawing is pending.
void QwiImage::SyncWithDrawMethod() {
  if (!drawActive) return;
  SetBitmap(drawBitmap.get());
  // From here the bitmap no longer stands for the image: the next Draw fetches the current image
  // afresh and sizes the bitmap again.
  drawActive = false;
  drawBitmap->Width = 0;
  drawBitmap->Height = 0;
}

void QwiImage::SetLastImage() {
  SyncWithDrawMethod();
  const size_t n = image_count();
  // The library counts images from 0: the last of 3 has index 2.
  if (n > 0) fnMagickSetIteratorIndex(wand, ssize_t(n - 1));
}

// The library puts what it adds after the current image: the image replaced goes only
// once the new ones are in.
template <typename Add>
bool QwiImage::add_images(Add add) {
  // Pending drawing belongs to the image that is current now, so it goes in before the list
  // changes.
  SyncWithDrawMethod();
  const bool replace = !appendMode && image_count() > 0;
  // The place is remembered because adding moves the current position. With index 1 current, the
  // new images come in from index 2; going back to 1 and removing it leaves the first new one at
  // 1.
  const ssize_t old = replace ? fnMagickGetIteratorIndex(wand) : 0;
  if (!add()) return false;
  if (replace && fnMagickSetIteratorIndex(wand, old)) fnMagickRemoveImage(wand);
  return true;
}

bool QwiImage::add_background_pixel() {
  // Red comes from the lowest byte, as in a ⎕WI colour: 0x0000FF gives the bytes 255, 0, 0 and a
  // pad byte, which is pure red.
  uint8_t pixel[4] = {uint8_t(background), uint8_t(background >> 8), uint8_t(background >> 16), 0};
  return fnMagickConstituteImage(wand, 1, 1, "RGBP", CharPixel, pixel) != MagickFalse;
}

// With an empty list the bitmap is made 0 by 0 and the answer is still 0, so callers must look at
// its size before using it. Draw calls this while `drawActive` is false, so the sync below does
// not write the same bitmap back into the image.
int QwiImage::GetBitmap(Graphics::TBitmap* bitmap) {
  if (!bitmap) return qerr::no_memory;
  SyncWithDrawMethod();
  try {
    const size_t n = image_count();
    const int32_t h = n ? int32_t(fnMagickGetImageHeight(wand)) : 0;
    const int32_t w = n ? int32_t(fnMagickGetImageWidth(wand)) : 0;
    bitmap->Height = h;
    bitmap->Width = w;
    if (h <= 0 || w <= 0) return 0;
    QImage& target = bitmap->GetGWorldPtr()->Image();
    // The rows are copied straight into the bitmap's memory below, so its pixels must really be as
    // large as was asked for.
    if (target.width() < w || target.height() < h) return qerr::no_memory;
    // The pixels a row at a time, three bytes a pixel, into the bitmap's own format.
    std::vector<uint8_t> row(size_t(w) * 3);
    for (int32_t y = 0; y < h; ++y) {
      if (!fnMagickExportImagePixels(wand, 0, y, size_t(w), 1, "RGB", CharPixel, row.data()))
        return qerr::no_memory;
      // The row length is given because QImage otherwise expects rows padded to 4 bytes: 5 pixels
      // take 15 bytes here, not 16. The QImage only wraps `row`, and the conversion makes the copy
      // that is used.
      const QImage line =
          QImage(row.data(), w, 1, w * 3, QImage::Format_RGB888).convertToFormat(target.format());
      // Converted to the target's own format, a line of w pixels fits its row, as the target is at
      // least w wide.
      std::memcpy(target.scanLine(y), line.constScanLine(0), size_t(line.bytesPerLine()));
    }
  } catch (...) {
    return qerr::no_memory;
  }
  return 0;
}

// Writes over the current image without changing its size, so a caller that wants the whole bitmap
// must first make the image as large. An empty bitmap or an empty list is no error.
int QwiImage::SetBitmap(Graphics::TBitmap* bitmap) {
  if (!bitmap) return qerr::no_memory;
  const int32_t h = bitmap->Height, w = bitmap->Width;
  if (h <= 0 || w <= 0 || image_count() == 0) return 0;
  try {
    const QImage& source = bitmap->GetGWorldPtr()->Image();
    // The bitmap's stated size and its stored pixels can differ, so the smaller of each is read.
    const int32_t rows = std::min(h, int32_t(source.height())), cols = std::min(w, int32_t(source.width()));
    // One row at a time, because QImage pads its rows to 4 bytes while the library expects pixels
    // without gaps. Within a single row the padding lies after the last pixel and is not read.
    for (int32_t y = 0; y < rows; ++y) {
      const QImage line = source.copy(0, y, cols, 1).convertToFormat(QImage::Format_RGB888);
      fnMagickImportImagePixels(wand, 0, y, size_t(cols), 1, "RGB", CharPixel, line.constScanLine(0));
    }
  } catch (...) {
    return qerr::no_memory;
  }
  return 0;
}

// --- Set ---------------------------------------------------------------------------------

int QwiImage::SetProperty(int32_t id, const uint8_t* value) {
  switch (id) {
    case pid::draw: return draw(value);
    case pid::file:
    case pid::load: return load(value);
    case pid::save: return save(value);
    case pid::format: {
      SyncWithDrawMethod();
      char text[text_max + 1];
      if (const int rc = get_translated_text(value, text, text_max)) return rc;
      return fnMagickSetImageFormat(wand, text) ? 0 : qerr::no_memory;
    }
    case pid::quality: {
      int32_t n = 0;
      if (const int rc = get_one_integer(value, &n)) return rc;
      SyncWithDrawMethod();
      fnMagickSetImageCompressionQuality(wand, size_t(n));
      Changed();
      return 0;
    }
    case pid::bitmap: return set_pixels(value);
    case pid::bitmapsize:
    case pid::imagesize: return set_size(value);
    // Programs count images from 1, the library from 0. Testing n < 1 first keeps a negative
    // number from turning into a huge unsigned one in the second test.
    case pid::imageindex: {
      // Needed before the move: drawing still pending belongs to the image that is about to stop
      // being current.
      SyncWithDrawMethod();
      int32_t n = 0;
      if (const int rc = get_one_integer(value, &n)) return rc;
      if (n < 1 || size_t(n) > image_count()) return index_error;
      fnMagickSetIteratorIndex(wand, ssize_t(n - 1));
      Changed();
      return 0;
    }
    case pid::colorback: {
      SyncWithDrawMethod();
      int32_t first = 0, second = 0;
      if (const int rc = get_colour_values(value, &first, &second)) return rc;
      // The colour is kept here as well as in the library, for Get and for the single pixel that
      // new blank images are stretched from.
      background = first == inherit_colour || first == default_colour ? white : uint32_t(first);
      pixel_colour colour(background);
      if (!colour.get()) return qerr::no_memory;
      fnMagickSetImageBackgroundColor(wand, colour.get());
      return 0;
    }
    case pid::style: {
      int32_t n = 0;
      if (const int rc = get_one_integer(value, &n)) return rc;
      // Only the lowest bit counts: 3 turns append mode on, 2 turns it off. It takes effect at the
      // next image added.
      appendMode = (n & 1) != 0;
      return 0;
    }
    case pid::transform: {
      SyncWithDrawMethod();
      if (const int rc = DoTransform(value)) return rc;
      // Notify and not Changed: the Picture is told only if `changed` is already set.
      Notify();
      return 0;
    }
    default: return QwiObj::SetProperty(id, value);
  }
}

int QwiImage::draw(const uint8_t* value) {
  // The bitmap and its drawer are made at the first Draw and kept for later ones. If either fails
  // both are dropped, so the next Draw starts again from nothing.
  if (!drawer) {
    try {
      drawBitmap = std::make_unique<Graphics::TBitmap>(bitmap_depth);
      drawBitmap->Width = 0;
      drawBitmap->Height = 0;
      drawer = std::make_unique<QwiDraw>(this, drawBitmap->Canvas, nullptr);
    } catch (...) {
      drawer.reset();
      drawBitmap.reset();
      return qerr::nonce;
    }
  }
  // Only the first Draw after a sync fetches the image. Those that follow add to the same bitmap,
  // which saves a trip through the library for each command.
  if (!drawActive) {
    if (const int rc = GetBitmap(drawBitmap.get())) return rc;
    drawActive = true;
  }
  if (const int rc = drawer->Draw(value)) return rc;
  // The pixels are still only in the bitmap at this point. They reach the image when something
  // calls SyncWithDrawMethod, as GetBitmap does.
  Changed();
  return 0;
}

int QwiImage::load(const uint8_t* value) {
  char text[text_max + 1];
  if (const int rc = get_translated_text(value, text, text_max)) return rc;
  std::string name = text;
  // An empty name asks the user. Cancelling the dialog answers 0 and leaves the list as it was.
  if (name.empty()) {
    try {
      TOpenDialog dialog;
      dialog.Filter = AnsiString(open_filter);
      dialog.FileName = AnsiString("");
      if (!dialog.Execute()) return 0;
      name.assign(dialog.FileName.c_str(), size_t(dialog.FileName.Length()));
    } catch (...) {
      return qerr::no_memory;
    }
    // A name that is too long is dropped whole, since a cut one could mean another file.
    if (name.size() > text_max - 1) name.clear();
  }
  // There is no fallback on loading: a file without an extension is refused, as nothing says which
  // coder to use.
  const std::string path = image_library_path(host_process_filename(name.c_str(), 1), {});
  if (path.empty()) return qerr::domain;
  if (!add_images([&] { return fnMagickReadImage(wand, path.c_str()) != MagickFalse; })) return qerr::domain;
  SetLastImage();
  Changed();
  return 0;
}

int QwiImage::save(const uint8_t* value) {
  // Done first so that the file includes drawing not yet in the image.
  SyncWithDrawMethod();
  char text[text_max + 1];
  if (const int rc = get_translated_text(value, text, text_max)) return rc;
  std::string name = text;
  if (name.empty()) {
    try {
      TSaveDialog dialog;
      dialog.Filter = AnsiString(save_filter);
      dialog.FileName = AnsiString("");
      if (!dialog.Execute()) return 0;
      name.assign(dialog.FileName.c_str(), size_t(dialog.FileName.Length()));
      // The pop-up counts from 1: item 8 is PNG, at save_formats[7]. "All files" is item 12,
      // beyond the 11 formats, and leaves the image's format alone.
      const int32_t k = dialog.FilterIndex;
      // The choice in the pop-up counts only for a name without a dot. It is stored as the image's
      // format, which is read back below as the fallback.
      if (name.find('.') == std::string::npos && k >= 1 && k <= int32_t(std::size(save_formats)))
        fnMagickSetImageFormat(wand, save_formats[k - 1]);
    } catch (...) {
      return qerr::no_memory;
    }
    if (name.size() > text_max - 1) name.clear();
  }
  std::string format;
  if (image_count() > 0) {
    library_text f{fnMagickGetImageFormat(wand)};
    if (f.text) format = f.text;
  }
  // An extension wins over the image's own format: a JPEG image saved as "a.png" is written by the
  // PNG coder.
  const std::string path = image_library_path(host_process_filename(name.c_str(), 1), format);
  if (path.empty()) return qerr::domain;
  return fnMagickWriteImage(wand, path.c_str()) ? 0 : qerr::domain;
}

int QwiImage::set_pixels(const uint8_t* value) {
  // The rank is held times four, so 8 means a matrix. Each integer is one pixel of four bytes.
  if (sub_type(value) != ty::integer || sub_rank4(value) != 8) return qerr::domain;
  // APL gives rows first, while the library takes the width first, hence the swapped order in the
  // call below.
  const uint32_t rows = rd32(value + arr::shape), cols = rd32(value + arr::shape + 4);
  // The library takes an image of no pixels for a fault of its own: such a matrix is
  // refused here, as the library refuses what it cannot make.
  if (!add_images([&] {
        return rows != 0 && cols != 0 &&
               fnMagickConstituteImage(wand, cols, rows, "RGBO", CharPixel, sub_data(value)) != MagickFalse;
      }))
    return qerr::no_memory;
  SetLastImage();
  Changed();
  return 0;
}

int QwiImage::set_size(const uint8_t* value) {
  double fx = 1, fy = 1;
  GetObjectScale(&fx, &fy, false);
  double size[2] = {0, 0};
  uint32_t n = 0;
  if (const int rc = read_number_list(value, size, 2, &n)) return rc;
  if (n != 2) return qerr::length;
  // The size comes in the object's scale, rows first: 10 at a vertical scale of 16 is 160 rows.
  // Fractions are cut off and negative sizes become 0, which keeps the conversion to an unsigned
  // number in range.
  const size_t rows = size_t(std::max(0.0, size[0] * fy)), cols = size_t(std::max(0.0, size[1] * fx));
  // With no image yet, one pixel of the background colour is stretched to the size, which gives a
  // plain image to draw on.
  if (image_count() == 0) {
    if (!add_background_pixel()) return qerr::no_memory;
    // A size the library refuses leaves no image behind.
    if (!fnMagickScaleImage(wand, cols, rows)) {
      fnMagickRemoveImage(wand);
      return qerr::no_memory;
    }
  } else {
    SyncWithDrawMethod();
    if (!fnMagickScaleImage(wand, cols, rows)) return qerr::domain;
  }
  Changed();
  return 0;
}

// --- Get ---------------------------------------------------------------------------------

int QwiImage::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  switch (id) {
    case pid::file: {
      // The list's own name stays empty when files are read into it: the current image
      // knows the file it came from.
      using image_filename = decltype(&::MagickGetImageFilename);
      // This entry point is not in the bound table, so it is looked up on each call. A library
      // without it answers with the list's own name instead.
      auto of_image = reinterpret_cast<image_filename>(find_routine(magick_lib_handle, "MagickGetImageFilename"));
      library_text t{image_count() && of_image ? of_image(wand) : fnMagickGetFilename(wand)};
      return return_translated_text(result, t.text ? t.text : "", space);
    }
    case pid::format: {
      // An empty list has no format and answers an empty text; the null is passed over when `t`
      // goes.
      library_text t{image_count() ? fnMagickGetImageFormat(wand) : nullptr};
      return return_translated_text(result, t.text ? t.text : "", space);
    }
    case pid::formats: return formats(result, space);
    case pid::quality: return return_integer_scalar(result, int32_t(fnMagickGetImageCompressionQuality(wand)));
    case pid::imageindex: return return_integer_scalar(result, int32_t(fnMagickGetIteratorIndex(wand)) + 1);
    case pid::imagecount: return return_integer_scalar(result, int32_t(image_count()));
    case pid::colorback: return return_integer_scalar(result, int32_t(background));
    case pid::style: return return_integer_scalar(result, appendMode ? 1 : 0);
    case pid::handle: return return_integer_scalar(result, handle_);
    case pid::bitmap: return pixels(result, space);
    case pid::bitmapsize:
    case pid::imagesize: {
      double fx = 1, fy = 1;
      GetObjectScale(&fx, &fy, false);
      const size_t n = image_count();
      const double h = n ? double(fnMagickGetImageHeight(wand)) : 0, w = n ? double(fnMagickGetImageWidth(wand)) : 0;
      // The reverse of set_size: 160 rows at a vertical scale of 16 read as 10.
      return deliver(result, space, floats_image({h / fy, w / fx}, {2}));
    }
    case pid::copy:
      // Copy and paste are actions asked for through Get, so on success they answer an empty
      // matrix.
      if (const int rc = copy()) return rc;
      return return_empty_matrix(result);
    case pid::paste:
      if (const int rc = paste()) return rc;
      return return_empty_matrix(result);
    default: return QwiObj::GetProperty(id, result, space);
  }
}

int QwiImage::pixels(uint8_t* result, uint32_t space) {
  SyncWithDrawMethod();
  const size_t n = image_count();
  const uint64_t h = n ? fnMagickGetImageHeight(wand) : 0, w = n ? fnMagickGetImageWidth(wand) : 0;
  // Worked out in 64 bits so that a large image cannot wrap round and pass. 100 by 200 pixels need
  // 80000 bytes and the 20 of the header.
  if (h * w * 4 + header_bytes > space) return qerr::ws_full;
  if (h == 0 || w == 0) return deliver(result, space, ints_image({}, {uint32_t(h), uint32_t(w)}));
  // Built without data just for its header, which is why the length word is then written again
  // with the pixels counted: 80020 for 100 by 200.
  const std::vector<uint8_t> head = ints_image({}, {uint32_t(h), uint32_t(w)});
  std::memcpy(result, head.data(), header_bytes);
  wr32(result + 4, uint32_t(header_bytes + h * w * 4));
  uint8_t* data = result + header_bytes;
  // Cleared first, so that a pad byte the library leaves alone reads as 0 and not as old workspace
  // contents.
  std::memset(data, 0, size_t(h * w * 4));
  if (!fnMagickExportImagePixels(wand, 0, 0, size_t(w), size_t(h), "RGBP", CharPixel, data)) {
    // The header already promises pixels that did not arrive, so a well-formed empty matrix takes
    // its place before the error goes back.
    return_empty_matrix(result);
    return qerr::no_memory;
  }
  return 0;
}

int QwiImage::formats(uint8_t* result, uint32_t space) {
  size_t count = 0;
  char** names = fnMagickQueryFormats("*", &count);
  if (!names) return qerr::no_memory;
  std::vector<std::vector<uint8_t>> items;
  items.reserve(count);
  // The texts are copied before anything is released. Both the names and the array holding them
  // belong to us and go back to the library one by one.
  for (size_t i = 0; i < count; ++i) items.push_back(text_image(display_to_internal(names[i])));
  for (size_t i = 0; i < count; ++i) fnMagickRelinquishMemory(names[i]);
  fnMagickRelinquishMemory(names);
  return deliver(result, space, nested_image(items, {uint32_t(count)}));
}

int QwiImage::copy() {
  SyncWithDrawMethod();
  try {
    Graphics::TBitmap bitmap(bitmap_depth);
    // GetBitmap brings in pending drawing itself. An empty image leaves the clipboard as it is.
    if (GetBitmap(&bitmap) == 0 && bitmap.Width > 0 && bitmap.Height > 0) bitmap.CopyToClipboard();
  } catch (...) {
    return qerr::no_memory;
  }
  return 0;
}

int QwiImage::paste() {
  try {
    Graphics::TBitmap bitmap(bitmap_depth);
    const OSErr e = bitmap.PasteFromClipboard();
    // Taken as nothing to paste: the list stays untouched and the answer is 0.
    if (e == fnfErr) return 0;
    if (e != noErr) return qerr::no_memory;
    int rc = 0;
    // SetBitmap can only write into an image that exists, so one is made first: a background pixel
    // stretched to the bitmap's size. If the stretching fails the pixel is removed again, and
    // add_images then keeps the image that was current.
    const bool added = add_images([&] {
      if (!add_background_pixel()) return false;
      if (!fnMagickScaleImage(wand, size_t(bitmap.Width), size_t(bitmap.Height))) {
        fnMagickRemoveImage(wand);
        return false;
      }
      // The code is carried out of the lambda separately, because the image has been added even
      // when its pixels failed and add_images must still finish the replacement.
      rc = SetBitmap(&bitmap);
      return true;
    });
    if (!added) return qerr::no_memory;
    if (rc) return rc;
    SetLastImage();
    Changed();
  } catch (...) {
    return qerr::no_memory;
  }
  return 0;
}

// Must have run before an Image is asked for, as objects are made through this table by class
// number.
void install_image_objects() { QwiSystem::makers[qcls::image] = make_image; }

}  // namespace kova
