// Text on the drawing, and its measure: APL character data drawn at a position in the
// current scale with the current font and colour, on a box of the text background or
// without one; line ends, line feeds, backspaces and the other control characters move
// the place the next piece goes. textsize measures the same way without drawing.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "core/frame.h"
#include "core/primitives.h"
#include "host/charset.h"
#include "marshal/marshal.h"
#include "task/window_objects.h"
#include "widgets/controls/canvas.h"
#include "wi/core/qwi.h"
#include "wi/draw/qwi_draw.h"

namespace kova {

namespace {

// The longest piece of text drawn or measured at once.
constexpr size_t piece_max = 510;

// Internal codes with a meaning of their own.
constexpr uint8_t line_end = 13;
constexpr uint8_t line_feed = 10;
constexpr uint8_t line_feed_2 = 138;
constexpr uint8_t to_left_edge = 141;
constexpr uint8_t backspace = 8;
constexpr uint8_t backspace_2 = 136;
constexpr uint8_t piece_end = 140;
constexpr int32_t brush_solid = 0;
constexpr int32_t brush_clear = 1;

// A text the commands take: character data of rank 0 to 2; its characters, and the
// length of a line (0: no line ends but its own characters').
struct text_data {
  const uint8_t* chars = nullptr;
  uint64_t count = 0;
  uint64_t row = 0;
};

bool read_text(const uint8_t* item, text_data* t) {
  if (sub_type(item) != ty::character) return false;
  const uint32_t rank = sub_rank4(item) / 4;
  if (rank > 2) return false;
  t->chars = sub_data(item);
  t->count = sub_count(item);
  t->row = rank == 2 ? rd32(item + arr::shape + 4) : 0;
  return true;
}

// Walks a text, handing the pieces between control characters (at most piece_max each)
// to `piece`, and each control character (and each row end, as a line end) to `control`.
template <typename Piece, typename Control>
void walk_text(const text_data& t, Piece&& piece, Control&& control) {
  std::string buffer;
  const auto flush = [&] {
    if (!buffer.empty()) piece(buffer);
    buffer.clear();
  };
  for (uint64_t i = 0; i < t.count; ++i) {
    if (t.row && i > 0 && i % t.row == 0) control(line_end, buffer);
    const uint8_t c = t.chars[i];
    switch (c) {
      case line_end:
      case line_feed:
      case line_feed_2:
      case to_left_edge:
      case backspace:
      case backspace_2:
      case piece_end: control(c, buffer); break;
      default:
        buffer.push_back(static_cast<char>(fontout(c)));
        if (buffer.size() == piece_max) flush();
        break;
    }
  }
  flush();
}

}  // namespace

int QwiDraw::DrawText(const uint8_t* command, draw_cache&) {
  if (sub_type(command) != ty::nested) return draw::domain;
  const uint64_t n = sub_count(command);
  if (n < 4 || n > 6) return draw::length;
  uint8_t failed = 0;
  const double y = get_nth_float(2, command, &failed), x = get_nth_float(3, command, &failed);
  if (n > 4) {
    // The height and width are read and not used; the pair comes whole or not at all.
    get_nth_float(4, command, &failed);
    get_nth_float(5, command, &failed);
  }
  if (failed) return draw::domain;
  text_data t;
  if (!read_text(sub_item(command, 1), &t)) return draw::domain;
  const int32_t X = UserXtoPixels(x), Y = UserYtoPixels(y);
  // The line height, measured at the first line break (the font does not change within
  // the command).
  int line_height = -1;
  const auto next_line = [&] {
    if (line_height < 0) line_height = canvas->TextHeight("MyMy");
    return line_height;
  };
  // Each piece on a box of the text background, or on none; the brush is put back after.
  TBrush* brush = canvas->Brush;
  const int32_t kept_style = brush->Style;
  const TColor kept_colour = brush->Color;
  Graphics::TBitmap* kept_pattern = brush->Bitmap;
  brush->Bitmap = nullptr;
  if (canvas->Flags & draw::text_on_box) {
    brush->Style = brush_solid;
    brush->Color = static_cast<TColor>(textBackground);
  } else {
    brush->Style = brush_clear;
  }
  int32_t px = X, py = Y;
  const auto out = [&](const std::string& piece) {
    canvas->TextOut(px, py, AnsiString(piece.c_str()));
    px = canvas->PenX;
  };
  walk_text(
      t, out,
      [&](uint8_t c, std::string& buffer) {
        if (!buffer.empty()) out(buffer);
        buffer.clear();
        switch (c) {
          case line_end:
            py += next_line();
            px = X;
            break;
          case line_feed:
          case line_feed_2: py += next_line(); break;
          case to_left_edge: px = 0; break;
          case backspace:
          case backspace_2: px = std::max(0, px - canvas->TextWidth("M")); break;
          default: break;
        }
      });
  brush->Style = kept_style;
  brush->Color = kept_colour;
  brush->Bitmap = kept_pattern;
  return draw::ok;
}

int QwiDraw::DrawTextSize(const uint8_t* command, draw_cache&) {
  if (sub_type(command) != ty::nested) return draw::domain;
  QwiSystem* sys = owner ? owner->system() : nullptr;
  if (!sys) return draw::no_memory;
  const uint64_t k = sub_count(command) - 1;
  const int line_height = canvas->TextHeight("MyMy");
  std::vector<std::vector<uint8_t>> pairs;
  for (uint64_t i = 1; i <= k; ++i) {
    text_data t;
    if (!read_text(sub_item(command, i), &t)) return draw::domain;
    int64_t height = line_height, widest = 0, running = 0;
    walk_text(
        t, [&](const std::string& piece) { running += canvas->TextWidth(piece.c_str()); },
        [&](uint8_t c, std::string& buffer) {
          const auto measure = [&] {
            if (!buffer.empty()) running += canvas->TextWidth(buffer.c_str());
            buffer.clear();
          };
          switch (c) {
            case line_end:
              if (!buffer.empty()) {
                widest = std::max(widest, running + canvas->TextWidth(buffer.c_str()));
                running = 0;
                buffer.clear();
              }
              height += line_height;
              break;
            case line_feed:
            case line_feed_2:
              measure();
              height += line_height;
              break;
            case to_left_edge:
              measure();
              widest = std::max(widest, running);
              running = 0;
              break;
            case backspace:
            case backspace_2:
              measure();
              widest = std::max(widest, running);
              running = std::max<int64_t>(0, running - canvas->TextWidth("M"));
              break;
            default: measure(); break;
          }
        });
    widest = std::max(widest, running);
    double h, w;
    if (InChartMode() && sChart.pixels_height) {
      h = sChart.pixels_height(owner, static_cast<double>(height));
      w = sChart.pixels_width(owner, static_cast<double>(widest));
    } else {
      h = static_cast<double>(height) / yFactor;
      w = static_cast<double>(widest) / xFactor;
    }
    try {
      pairs.push_back(qwi::floats_image({h, w}, {2}));
    } catch (const std::bad_alloc&) {
      return draw::no_memory;
    }
  }
  try {
    std::vector<uint8_t> value = k == 1   ? std::move(pairs.front())
                                 : k == 0 ? qwi::empty_nested({0}, qwi::floats_image({0, 0}, {2}))
                                          : qwi::nested_image(pairs, {static_cast<uint32_t>(k)});
    sys->kept_aside = std::make_unique<std::vector<uint8_t>>(std::move(value));
  } catch (const std::bad_alloc&) {
    return draw::no_memory;
  }
  return draw::ok;
}

}  // namespace kova
