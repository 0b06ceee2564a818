// The drawing state commands: pen, brush (with a pattern from a file), colour, font and
// mode. They set the canvas's pen, brush and font, the text-background flag and colour
// that the figures and texts draw with.
#include <strings.h>

#include <memory>
#include <new>

#include "core/frame.h"
#include "core/primitives.h"
#include "marshal/marshal.h"
#include "widgets/controls/canvas.h"
#include "widgets/controls/graphics.h"
#include "wi/core/qwi.h"
#include "wi/draw/draw_arrays.h"
#include "wi/draw/qwi_draw.h"

namespace kova {

namespace {

constexpr int integer_wanted = 7;
constexpr uint32_t file_name_max = 255;
constexpr int32_t pattern_style = -2;
constexpr int32_t not_given = -1;
// An integer background of -999 in the command is taken as it is, so it too leaves the background
// unchanged.
constexpr int32_t keep_background = -999;
constexpr int pattern_depth = 8;

// The pen styles of the command's styles 0 to 6, and the brush styles of its 0 to 7.
constexpr int32_t pen_styles[] = {5, 0, 6, 1, 2, 3, 4};
// Styles 0 and 1 change places and the rest map to themselves: 0 gives 1, the clear brush that
// DrawText also uses, and 1 gives 0, the solid one.
constexpr int32_t brush_styles[] = {1, 0, 2, 3, 4, 5, 6, 7};
// The pen modes of the raster-operation codes 1 (black) to 16 (white).
constexpr int32_t pen_modes[] = {0, 11, 9, 5, 7, 3, 14, 13, 12, 15, 2, 8, 4, 6, 10, 1};

using draw::numeric;

// Item `index` of the command as an integer.
bool read_integer(const uint8_t* command, uint32_t index, int32_t* value) {
  uint8_t failed = 0;
  *value = get_nth_arg(index, command, integer_wanted, &failed);
  return failed == 0;
}

// Three components 0 to 255 from items `index` … of `source` into one colour.
int read_components(const uint8_t* source, uint32_t index, int32_t* colour) {
  // The components are gathered here first, so a failure leaves `colour` untouched. Red 255, green
  // 128, blue 0 gives 255 + 32768 + 0 = 33023.
  int32_t c[3];
  for (int k = 0; k < 3; ++k) {
    if (!read_integer(source, index + static_cast<uint32_t>(k), &c[k])) return draw::domain;
    if (c[k] < 0 || c[k] > 255) return draw::domain;
  }
  *colour = c[0] + 256 * c[1] + 65536 * c[2];
  return draw::ok;
}

// Item `index`: a numeric vector of red, green and blue, or one integer taken as it is.
int read_colour_item(const uint8_t* command, uint32_t index, int32_t* colour) {
  const uint8_t* item = sub_item(command, index);
  // A rank-4 value of 4 is one dimension. An item of another shape or length falls to the integer
  // reading, which has no range check.
  if (numeric(sub_type(item)) && sub_rank4(item) == 4 && sub_count(item) == 3)
    return read_components(item, 0, colour);
  return read_integer(command, index, colour) ? draw::ok : draw::domain;
}

}  // namespace

int QwiDraw::DrawPen(const uint8_t* command, draw_cache&) {
  // The count includes the keyword: 2 is a style alone, 3 adds a colour integer, 4 a colour
  // integer and a width, 5 three components, 6 three components and a width.
  const uint64_t n = sub_count(command);
  if (n < 2 || n > 6) return draw::length;
  int32_t style = 0, colour = 0, width = 1;
  if (!read_integer(command, 1, &style)) return draw::domain;
  const bool has_colour = n >= 3;
  if (n == 3 || n == 4) {
    if (!read_integer(command, 2, &colour)) return draw::domain;
  } else if (n >= 5) {
    if (const int rc = read_components(command, 2, &colour)) return rc;
  }
  const bool has_width = n == 4 || n == 6;
  if (has_width && !read_integer(command, n == 4 ? 3 : 5, &width)) return draw::domain;
  // The style is looked up, and its range checked, only for a width of 1 or none given. With
  // another width the pen gets style 0 whatever the command said: style 2 gives 6 at width 1, but
  // 0 at width 3.
  int32_t pen_style = 0;
  if (!has_width || width == 1) {
    if (style < 0 || style > 6) return draw::nonce;
    pen_style = pen_styles[style];
  }
  // The canvas is touched only after every item has been read, so a refused command leaves the pen
  // as it was. A colour or width not given keeps its present value.
  canvas->Pen->Style = pen_style;
  if (has_colour) canvas->Pen->Color = static_cast<TColor>(colour);
  if (has_width) canvas->Pen->Width = width;
  return draw::ok;
}

int QwiDraw::DrawBrush(const uint8_t* command, draw_cache& cache) {
  const uint64_t n = sub_count(command);
  if (n < 2) return draw::length;
  int32_t style = 0;
  if (!read_integer(command, 1, &style)) return draw::domain;
  if (style == pattern_style) {
    if (n != 3) return draw::length;
    char name[file_name_max + 1];
    if (const int rc = get_translated_text(sub_item(command, 2), name, file_name_max)) return rc;
    // A replay fills with the pattern its record loaded; a first run loads the file.
    if (cache.kind != draw::pattern_bitmap || cache.objects.empty()) {
      // Kind and objects go together, so a failure below leaves an empty cache and not a stale
      // picture.
      cache.clear();
      std::unique_ptr<Graphics::TBitmap> source;
      try {
        source = std::make_unique<Graphics::TBitmap>(pattern_depth);
      } catch (const std::bad_alloc&) {
        return draw::no_memory;
      } catch (...) {
        return draw::no_memory;
      }
      bool loaded = false;
      // An exception while loading counts as a file that did not load: `loaded` stays false and
      // the answer is DOMAIN ERROR.
      try {
        loaded = source->LoadFromFile(AnsiString(name)) == 0 && !source->ShowsEmptyGraphic();
      } catch (...) {
      }
      if (!loaded) return draw::domain;
      // Both are set because the test above needs both. RunKeyword then moves the cache into the
      // command's record, or clears it when the command is not recorded.
      cache.kind = draw::pattern_bitmap;
      cache.objects.push_back(std::move(source));
    }
    auto* source = static_cast<Graphics::TBitmap*>(cache.objects.front().get());
    // The brush gets a copy because the loaded bitmap belongs to the cache, which may be released
    // with its record or right after this call, while the brush goes on using the pattern.
    std::unique_ptr<Graphics::TBitmap> copy;
    try {
      copy = std::make_unique<Graphics::TBitmap>(pattern_depth);
      copy->Assign(source);
    } catch (...) {
      cache.clear();
      return draw::domain;
    }
    SetBrushPattern(std::move(copy));
    return draw::ok;
  }
  // A colour is one item: an integer, or red, green and blue nested; three numbers of
  // their own after the style are refused.
  if (n != 2 && n != 3) return draw::length;
  int32_t colour = 0;
  if (n == 3)
    if (const int rc = read_colour_item(command, 2, &colour)) return rc;
  // A colour that cannot be read returns before this, with the pattern still in place. From here
  // on the brush has no pattern, even when the style is then refused.
  SetBrushPattern(nullptr);
  if (style < 0 || style > 7) return draw::nonce;
  canvas->Brush->Style = brush_styles[style];
  if (n != 2) canvas->Brush->Color = static_cast<TColor>(colour);
  return draw::ok;
}

void QwiDraw::SetBrushPattern(std::unique_ptr<Graphics::TBitmap> pattern) {
  // The brush is pointed at the new pattern before the assignment below releases the old one; the
  // other way round it would briefly hold a freed bitmap.
  if (canvas) canvas->Brush->Bitmap = pattern.get();
  brushPattern_ = std::move(pattern);
}

int QwiDraw::DrawColour(const uint8_t* command, draw_cache&) {
  if (sub_type(command) != ty::nested) return draw::domain;
  // With the keyword counted, 2 and 3 are one or two colour items, 4 is a foreground in three
  // components, and 7 a foreground and a background in six.
  const uint64_t n = sub_count(command);
  if (n != 2 && n != 3 && n != 4 && n != 7) return draw::length;
  int32_t fore = 0, back = keep_background;
  if (n <= 3) {
    if (const int rc = read_colour_item(command, 1, &fore)) return rc;
    if (n == 3)
      if (const int rc = read_colour_item(command, 2, &back)) return rc;
  } else {
    if (const int rc = read_components(command, 1, &fore)) return rc;
    if (n == 7)
      if (const int rc = read_components(command, 4, &back)) return rc;
  }
  canvas->Font->Color = static_cast<TColor>(fore);
  if (back != keep_background) textBackground = back;
  return draw::ok;
}

int QwiDraw::DrawFont(const uint8_t* command, draw_cache&) {
  if (sub_type(command) != ty::nested) return draw::domain;
  const uint64_t n = sub_count(command);
  if (n > 6) return draw::length;
  if (n < 2) return draw::ok;
  char name[file_name_max + 1];
  if (const int rc = get_translated_text(sub_item(command, 1), name, file_name_max)) return rc;
  if (strcasecmp(name, "KOVA Upright") == 0)
    canvas->Font->Name = AnsiString("KOVA Mac Unicode");
  else if (name[0] != '\0')
    canvas->Font->Name = AnsiString(name);
  // Each setting is applied as soon as it is read, so an error in a later item leaves the earlier
  // ones in force. An item that does not yield one number changes nothing.
  if (n > 2) {
    double size = 0;
    uint32_t count = 0;
    if (const int rc = get_n_floats(sub_item(command, 2), &size, 1, &count)) return rc;
    if (count == 1) {
      // The factor is negative when a user scale has a negative height, so the sign is dropped.
      // With a height of -100 over 400 pixels the factor is -4, and size 5 gives -20, hence 20.
      const int32_t pixels = UserHeighttoPixels(size);
      canvas->Font->Height = pixels < 0 ? -pixels : pixels;
    }
  }
  if (n > 3) {
    int32_t style = 0;
    uint32_t count = 0;
    if (const int rc = get_n_integers(sub_item(command, 3), &style, 1, &count)) return rc;
    // Only the low four bits are kept: 19 becomes 3.
    if (count == 1) canvas->Font->Style = style & 15;
  }
  if (n > 4) {
    char script[file_name_max + 1];
    if (const int rc = get_translated_text(sub_item(command, 4), script, file_name_max)) return rc;
  }
  if (n > 5) {
    int32_t angle = 0;
    uint32_t count = 0;
    if (const int rc = get_n_integers(sub_item(command, 5), &angle, 1, &count)) return rc;
    if (count == 1) canvas->Font->Angle = angle;
  }
  return draw::ok;
}

int QwiDraw::DrawMode(const uint8_t* command, draw_cache&) {
  const uint64_t n = sub_count(command);
  // The limit also keeps the loop inside `v`: the last index, 3, fills v[2].
  if (n > 4) return draw::length;
  int32_t v[3] = {not_given, not_given, not_given};
  for (uint32_t i = 1; i < n; ++i)
    if (!read_integer(command, i, &v[i - 1])) return draw::domain;
  // An explicit -1 acts like an item left out. The third value is only checked for its range.
  const int32_t text_flag = v[0], pen_mode = v[1], spare = v[2];
  if (text_flag < -1 || text_flag > 1) return draw::domain;
  if (pen_mode != not_given && (pen_mode < 1 || pen_mode > 16)) return draw::domain;
  if (spare < -1 || spare > 1) return draw::domain;
  if (text_flag == 1) canvas->Flags |= draw::text_on_box;
  if (text_flag == 0) canvas->Flags &= ~draw::text_on_box;
  // Codes start at 1 and the table at 0: code 13 reads entry 12, mode 4, which is also what
  // DrawDefault sets.
  if (pen_mode != not_given) canvas->Pen->Mode = pen_modes[pen_mode - 1];
  return draw::ok;
}

}  // namespace kova
