// The Picture object (see the header).
#include "wi/controls/qwi_picture.h"

#include <cmath>
#include <cstring>

#include "core/frame.h"
#include "core/primitives.h"
#include "marshal/marshal.h"

namespace kova {

using namespace qwi;

namespace {

namespace pid {
// Property numbers: the values that GetProperty and SetProperty switch on, and the indexes that
// ValidForClass uses into props.
constexpr int32_t caption = 8;
constexpr int32_t border = 12;
constexpr int32_t style = 13;
constexpr int32_t update = 15;
constexpr int32_t file = 18;
constexpr int32_t picture = 35;
constexpr int32_t bitmap = 75;
constexpr int32_t bitmapsize = 76;
constexpr int32_t imagesize = 104;
constexpr int32_t draw = 320;
constexpr int32_t refresh = 328;
}  // namespace pid

// The longest file name kept.
constexpr uint32_t file_name_max = 254;
constexpr char image_filter[] = "Image files|JPEG;*.jpeg;*.jpg;PICT;*.pict;*.gif;*.bmp;*.ico|All files|****";
constexpr int dialog_cancelled = 1;

// The style bits.
namespace sty {
// The low four bits hold one layout value (0, 4 or 8), not independent flags; the bits above them
// are added on top. A stretched picture with a vertical bar that stays is 4 + 16 + 128 = 148.
constexpr int32_t layout = 15;
constexpr int32_t own_size = 0;
constexpr int32_t stretched = 4;
constexpr int32_t filling = 8;
constexpr int32_t vertical = 16;
constexpr int32_t horizontal = 64;
constexpr int32_t bars_stay = 128;
}  // namespace sty
constexpr int32_t align_none = 0;
constexpr int32_t align_client = 5;
constexpr int32_t bars_horizontal = 1;
constexpr int32_t bars_vertical = 2;
constexpr int32_t bars_both = 3;

bool is_characters(const uint8_t* v) { return sub_type(v) == ty::character; }

}  // namespace

QwiPicture::QwiPicture(apl_task* task, const std::string& name, QwiObj* parent) : QwiVisbase(task, parent) {
  name_ = name;
  make_widget(qwi_widget_kind::picture);
  // Without gui_ there is no picture interface either, so the test that follows covers both cases.
  pictures_ = gui_ ? gui_->pictures() : nullptr;
  // The picture is the widget's: without one there is no Picture.
  if (!widget_ || !pictures_) throw qerr::nonce;
  // Attaching comes last: when the constructor throws, the destructor does not run, so nothing may
  // be registered with the widget before that point.
  pictures_->attach(widget_, this);
}

// The widget outlives these members of the object: it reports to them no more.
QwiPicture::~QwiPicture() {
  if (widget_) pictures_->attach(widget_, nullptr);
}

// The base's answer comes first, because caption is then switched off over it. Ids not named here
// keep what the base level set.
void QwiPicture::ValidForClass(bool* props, bool* events) {
  QwiVisbase::ValidAtThisLevel(props, events);
  props[pid::caption] = false;
  for (int32_t id : {pid::file, pid::picture, pid::style, pid::bitmapsize, pid::bitmap, pid::imagesize, pid::border,
                     pid::update, pid::refresh, pid::draw})
    props[id] = true;
}

// Does nothing unless the child has flagged a change. It does not look at updatesOff, so a refresh
// takes the image over even while updates are off.
void QwiPicture::PickUpChildImage() {
  if (!childImage || !childImage->changed) return;
  // The flag is cleared before the image is taken, so a change that arrives during the take sets
  // it again and is not lost.
  childImage->changed = false;
  if (widget_) pictures_->take_image(widget_, childImage);
}

// Sizes are held in pixels and given in the caller's units, height before width, by dividing by
// the object's scale. With fy = 16, a height of 200 pixels reads as 12.5. Without a widget the
// base class answers for every id.
int QwiPicture::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  if (!widget_) return QwiVisbase::GetProperty(id, result, space);
  double fx = 1, fy = 1;
  GetObjectScale(&fx, &fy, false);
  switch (id) {
    case pid::file: return return_translated_text(result, fileName.c_str(), space);
    case pid::bitmap: return pictures_->pixels(widget_, result, space);
    case pid::picture: return picture_bytes(result, space);
    case pid::style: return deliver(result, space, ints_image({style()}, {}));
    case pid::bitmapsize: {
      int32_t h = 0, w = 0;
      pictures_->picture_size(widget_, &h, &w);
      return deliver(result, space, floats_image({h / fy, w / fx}, {2}));
    }
    case pid::imagesize: {
      int32_t h = 0, w = 0;
      pictures_->pane_size(widget_, &h, &w);
      return deliver(result, space, floats_image({h / fy, w / fx}, {2}));
    }
    case pid::border:
      return deliver(result, space, ints_image({pictures_->setting(widget_, qwi_picture_setting::border)}, {}));
    case pid::update: return deliver(result, space, ints_image({updatesOff ? 0 : 1}, {}));
    case pid::refresh:
      if (childImage) {
        // Setting the flag by hand makes PickUpChildImage take the image again even if the child
        // reported no change.
        childImage->changed = true;
        PickUpChildImage();
      }
      // Refresh has no value to give, so it answers an empty 0 by 0 integer matrix.
      return deliver(result, space, ints_image({}, {0, 0}));
    default: return QwiVisbase::GetProperty(id, result, space);
  }
}

int QwiPicture::SetProperty(int32_t id, const uint8_t* value) {
  if (!widget_) return QwiVisbase::SetProperty(id, value);
  switch (id) {
    case pid::file:
      if (!is_characters(value)) return qerr::domain;
      return load_file(value);
    case pid::bitmap: {
      // A file's name is a character vector; every other value is read as pixels.
      if (is_characters(value) && sub_rank4(value) == 4) return load_file(value);
      // The error of the matrix goes back to the caller as it is, and fileName is cleared after
      // success alone, so it still names the file when the pixels are refused.
      if (const int rc = pictures_->set_pixels(widget_, value)) return rc;
      fileName.clear();
      return 0;
    }
    case pid::picture: return set_picture_bytes(value);
    case pid::style: {
      int32_t v = 0;
      if (const int rc = get_one_integer(value, &v)) return rc;
      return set_style(v);
    }
    case pid::imagesize: return set_image_size(value);
    case pid::border: {
      int32_t b = 0;
      if (const int rc = get_one_boolean(value, &b)) return rc;
      pictures_->set_setting(widget_, qwi_picture_setting::border, b);
      return 0;
    }
    case pid::update: {
      int32_t b = 0;
      if (const int rc = get_one_boolean(value, &b)) return rc;
      updatesOff = b == 0;
      // A change that the child made while updates were off is still flagged, so it is taken over
      // now rather than at the next draw.
      if (!updatesOff) PickUpChildImage();
      return 0;
    }
    default: return QwiVisbase::SetProperty(id, value);
  }
}

// A failed load keeps the name of the file shown, as it keeps its picture.
int QwiPicture::load_file(const uint8_t* value) {
  char name[file_name_max + 1];
  if (const int rc = get_translated_text(value, name, file_name_max)) return rc;
  std::string chosen = name;
  // An empty name asks the user for a file. Cancelling the dialog is not an error: the call
  // returns 0 with picture and name unchanged.
  if (chosen.empty()) {
    const int rc = pictures_->choose_file(widget_, image_filter, &chosen);
    if (rc == dialog_cancelled) return 0;
    if (rc != 0) return qerr::no_memory;
    if (chosen.size() >= file_name_max) return qerr::no_memory;
  }
  if (pictures_->load_file(widget_, chosen) != 0) return qerr::no_memory;
  fileName = chosen;
  return 0;
}

// Integers are passed on as the bytes they occupy, four for each element, so this accepts what
// picture_bytes returns. The name is cleared once the load has succeeded, as the picture no longer
// comes from a file.
int QwiPicture::set_picture_bytes(const uint8_t* value) {
  const uint8_t type = sub_type(value);
  const uint64_t n = sub_count(value);
  int rc = 0;
  if (type == ty::integer) {
    rc = pictures_->load_data(widget_, sub_data(value), size_t(n) * 4);
  } else if (type == ty::boolean) {
    // Booleans are widened to 32-bit words first, so that 1 0 1 gives the same 12 bytes as the
    // integers 1 0 1. The extra word keeps the buffer non-empty when n is 0.
    std::vector<int32_t> words(size_t(n) + 1);
    uint32_t count = 0;
    if (const int e = get_n_integers(value, words.data(), static_cast<uint32_t>(n), &count)) return e;
    if (count != n) return qerr::length;
    rc = pictures_->load_data(widget_, reinterpret_cast<const uint8_t*>(words.data()), size_t(n) * 4);
  } else {
    return qerr::domain;
  }
  if (rc != 0) return qerr::no_memory;
  fileName.clear();
  return 0;
}

// The picture's bytes in order, the last element's bytes past them zero.
int QwiPicture::picture_bytes(uint8_t* result, uint32_t space) {
  const std::vector<uint8_t> bytes = pictures_->picture_bytes(widget_);
  // Rounds up to whole words: 10 bytes make 3 elements, the last two bytes of which stay zero. The
  // exact byte count is not passed on.
  std::vector<int32_t> words((bytes.size() + 3) / 4, 0);
  // An empty vector may have a null data pointer, which memcpy must not be given.
  if (!bytes.empty()) std::memcpy(words.data(), bytes.data(), bytes.size());
  const auto count = static_cast<uint32_t>(words.size());
  return deliver(result, space, ints_image(words, {count}));
}

// Rebuilds the style from the widget's settings, as no copy is stored here. It can differ from
// what was set: 8 + 16 reads back as 8, because a filling pane gets no bars, and 128 alone reads
// back as 0, because it is reported only with a bar.
int QwiPicture::style() const {
  const int32_t align = pictures_->setting(widget_, qwi_picture_setting::pane_align);
  const bool stretch = pictures_->setting(widget_, qwi_picture_setting::pane_stretch) != 0;
  const bool centre = pictures_->setting(widget_, qwi_picture_setting::pane_centre) != 0;
  int32_t s = align == align_client ? sty::filling : stretch && !centre ? sty::stretched : sty::own_size;
  const int32_t bars = pictures_->setting(widget_, qwi_picture_setting::scroll_bars);
  const bool vertical = bars == bars_vertical || bars == bars_both;
  const bool horizontal = bars == bars_horizontal || bars == bars_both;
  if (vertical) s += sty::vertical;
  if (horizontal) s += sty::horizontal;
  if ((vertical && pictures_->setting(widget_, qwi_picture_setting::hide_vertical) == 0) ||
      (horizontal && pictures_->setting(widget_, qwi_picture_setting::hide_horizontal) == 0))
    s += sty::bars_stay;
  return s;
}

// The layout is checked before any setting is written, so a refused style changes nothing. Layout
// 12, which has both the 4 and the 8 bit, is a DOMAIN ERROR; unknown higher bits such as 32 are
// ignored.
int QwiPicture::set_style(int32_t bits) {
  const int32_t layout = bits & sty::layout;
  if (layout != sty::own_size && layout != sty::stretched && layout != sty::filling) return qerr::domain;
  const bool filling = layout == sty::filling;
  pictures_->set_setting(widget_, qwi_picture_setting::pane_align, filling ? align_client : align_none);
  pictures_->set_setting(widget_, qwi_picture_setting::pane_centre, layout == sty::own_size ? 1 : 0);
  pictures_->set_setting(widget_, qwi_picture_setting::pane_stretch, layout == sty::own_size ? 0 : 1);
  const bool vertical = !filling && (bits & sty::vertical) != 0;
  const bool horizontal = !filling && (bits & sty::horizontal) != 0;
  pictures_->set_setting(widget_, qwi_picture_setting::scroll_bars,
                         vertical && horizontal ? bars_both
                         : vertical             ? bars_vertical
                         : horizontal           ? bars_horizontal
                                                : 0);
  // Both hide settings are written even when a bar is absent; style() looks at the setting of a
  // bar that is present.
  const int32_t hide = (bits & sty::bars_stay) != 0 ? 0 : 1;
  pictures_->set_setting(widget_, qwi_picture_setting::hide_vertical, hide);
  pictures_->set_setting(widget_, qwi_picture_setting::hide_horizontal, hide);
  return 0;
}

int QwiPicture::set_image_size(const uint8_t* value) {
  // A pane that fills the scroll box keeps its size.
  if (pictures_->setting(widget_, qwi_picture_setting::pane_align) == align_client) return 0;
  double v[2] = {0, 0};
  uint32_t n = 0;
  if (const int rc = read_number_list(value, v, 2, &n)) return rc;
  if (n != 2) return qerr::length;
  double fx = 1, fy = 1;
  GetObjectScale(&fx, &fy, false);
  // Drops the fraction and keeps the result within 0 to 32767: 33600.5 becomes 32767 and -3
  // becomes 0. The test t != t catches a NaN, whose conversion to an integer would be undefined.
  const auto pixels = [](double d) {
    const double t = std::trunc(d);
    return t != t ? 0 : t > 32767 ? 32767 : t < 0 ? 0 : static_cast<int32_t>(t);
  };
  pictures_->set_pane_size(widget_, pixels(v[0] * fy), pixels(v[1] * fx));
  return 0;
}

namespace {
QwiObj* make_picture(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiPicture(task, name, parent);
}
}  // namespace

// Must run before a Picture can be made through the makers table.
void install_picture_controls() { QwiSystem::makers[qcls::picture] = make_picture; }

}  // namespace kova
