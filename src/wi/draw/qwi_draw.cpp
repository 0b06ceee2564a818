// The Draw method's interpreter (see the header): reading an argument, the keyword
// tables, recording, the replays, the list as a value, reset, the defaults and clear.
#include "wi/draw/qwi_draw.h"

#include <strings.h>

#include <cstring>
#include <new>

#include "core/byte_order.h"
#include "core/frame.h"
#include "core/primitives.h"
#include "marshal/marshal.h"
#include "task/window_objects.h"
#include "widgets/controls/canvas.h"
#include "widgets/controls/control.h"
#include "widgets/controls/font.h"
#include "widgets/controls/graphics.h"
#include "wi/core/qwi.h"
#include "wi/draw/draw_arrays.h"

namespace kova {

namespace {

enum class how { drawn, direct, group };

struct draw_keyword {
  const char* text;
  QwiDraw::handler run;
  how kind;
};

#define KOVA_DRAW_SIMPLE(text, handler, kind) {text, handler, how::kind},
#define KOVA_DRAW_COMMAND(text, handler, kind)
constexpr draw_keyword simple_keywords[] = {
#include "wi/draw/draw_keywords.def"
};
#undef KOVA_DRAW_SIMPLE
#undef KOVA_DRAW_COMMAND
#define KOVA_DRAW_SIMPLE(text, handler, kind)
#define KOVA_DRAW_COMMAND(text, handler, kind) {text, handler, how::kind},
constexpr draw_keyword command_keywords[] = {
#include "wi/draw/draw_keywords.def"
};
#undef KOVA_DRAW_SIMPLE
#undef KOVA_DRAW_COMMAND

const draw_keyword* find_keyword(const char* text, const draw_keyword* table, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (strcasecmp(text, table[i].text) == 0) return &table[i];
  return nullptr;
}

bool is_character(const uint8_t* v) { return sub_type(v) == ty::character; }
bool is_nested(const uint8_t* v) { return sub_type(v) == ty::nested; }
using draw::rank_of;

// The items of an array as the interpreter's value images build them.
std::vector<uint8_t> state_item(const draw_record& r) {
  std::vector<uint8_t> bytes = r.bytes;
  wr32(bytes.data(), 0);
  if (sub_type(bytes.data()) != ty::character) return bytes;
  // A keyword alone goes back enclosed, as a list takes it.
  return qwi::nested_image({std::move(bytes)}, {});
}

// Arial where it is installed, else the system's family for text.
AnsiString default_font_name() {
  TFont font;
  font.Name = AnsiString("Application Font");
  font.Name = AnsiString("Arial");
  return font.Name;
}

}  // namespace

// --- Making and ending -----------------------------------------------------------------------

QwiDraw::QwiDraw(QwiObj* owner_, TCanvas* canvas_, TControl* control_)
    : canvas(canvas_), owner(owner_), control(control_) {
  if (owner) owner->GetObjectScale(&defaultXFactor, &defaultYFactor, false);
  DrawDefault(true);
}

QwiDraw::~QwiDraw() {
  // The brush lets go of the pattern that goes with the interpreter.
  if (canvas && brushPattern_ && canvas->Brush->Bitmap == brushPattern_.get()) canvas->Brush->Bitmap = nullptr;
}

// --- One argument ----------------------------------------------------------------------------

int QwiDraw::Draw(const uint8_t* command) {
  draw_cache none;
  return Draw(command, true, false, none);
}

int QwiDraw::Draw(const uint8_t* command, bool live, bool replaying, draw_cache& cache) {
  if (!command) return draw::domain;
  const bool hidden = live && IsHiddenGroup(currentGroup);
  if (is_character(command)) {
    if (rank_of(command) > 1) return draw::domain;
    return RunKeyword(command, true, live, replaying, hidden, cache);
  }
  if (!is_nested(command)) return draw::domain;
  const uint32_t rank = rank_of(command);
  if (rank >= 2) return draw::rank;
  if (rank == 0) {
    const uint8_t* item = sub_item(command, 0);
    if (is_character(item) && rank_of(item) <= 1) {
      draw_cache own;
      return Draw(item, live, false, own);
    }
    if (is_nested(item) && rank_of(item) == 1 && sub_count(item) > 0)
      return RunKeyword(item, false, live, replaying, hidden, cache);
    return draw::domain;
  }
  const uint64_t n = sub_count(command);
  if (n == 0) return draw::ok;
  const uint8_t* first = sub_item(command, 0);
  if (is_nested(first)) {
    // A list: each command in turn, the first failure answered at once.
    for (uint64_t i = 0; i < n; ++i) {
      draw_cache own;
      if (const int rc = Draw(sub_item(command, i), live, false, own)) return rc;
    }
    return draw::ok;
  }
  if (!is_character(first)) return draw::domain;
  return RunKeyword(command, false, live, replaying, hidden, cache);
}

int QwiDraw::RunKeyword(const uint8_t* command, bool simple, bool live, bool replaying, bool hidden,
                        draw_cache& cache) {
  char text[draw::keyword_max + 1];
  if (const int rc = get_translated_text(simple ? command : sub_item(command, 0), text, draw::keyword_max))
    return rc;
  const draw_keyword* k = simple ? find_keyword(text, simple_keywords, std::size(simple_keywords))
                            : find_keyword(text, command_keywords, std::size(command_keywords));
  if (!k) return draw::domain;
  if (k->kind == how::direct) {
    // Answered at once: never hidden, never recorded; it keeps nothing.
    draw_cache none;
    return k->run ? (this->*k->run)(command, none) : draw::nonce;
  }
  int rc = draw::ok;
  if (k->kind == how::group) {
    // Obeyed even in a disabled group; a replay changes nothing.
    if (live) rc = (this->*k->run)(command, cache);
  } else if (!hidden) {
    rc = k->run ? (this->*k->run)(command, cache) : draw::nonce;
  }
  if (rc == draw::ok && live && owner && owner->autodraw()) {
    // Recorded with what it made for its replays.
    try {
      const uint32_t length = sub_length(command);
      draw_record r;
      r.bytes.assign(command, command + length);
      wr32(r.bytes.data(), 0);
      r.group = currentGroup;
      r.cache = std::move(cache);
      commands.push_back(std::move(r));
    } catch (const std::bad_alloc&) {
      cache.clear();
      return draw::no_memory;
    }
    return draw::ok;
  }
  // A replayed command's record keeps whatever the handler left it.
  if (replaying) return rc;
  // A live command that is not recorded keeps nothing.
  cache.clear();
  return rc;
}

// --- Replays ---------------------------------------------------------------------------------

void QwiDraw::ReplayOn(TCanvas* target) {
  TCanvas* kept = canvas;
  // Another canvas gets a pattern of its own; this one keeps its brush.
  std::unique_ptr<Graphics::TBitmap> kept_pattern;
  if (target != kept) kept_pattern = std::move(brushPattern_);
  canvas = target;
  DrawDefault(false);
  for (draw_record& r : commands) {
    if (IsHiddenGroup(r.group)) continue;
    // A retained command that fails draws what it can and stays.
    Draw(r.bytes.data(), false, true, r.cache);
  }
  if (target != kept) {
    SetBrushPattern(nullptr);
    brushPattern_ = std::move(kept_pattern);
  }
  canvas = kept;
}

void QwiDraw::ReplayCommands() { ReplayOn(canvas); }

void QwiDraw::DrawToCanvas(TCanvas* target) { ReplayOn(target); }

// --- The list as a value, and forgetting it ---------------------------------------------------

int QwiDraw::DrawState() {
  QwiSystem* sys = owner ? owner->system() : nullptr;
  if (!sys) return draw::no_memory;
  try {
    std::vector<std::vector<uint8_t>> items;
    items.reserve(commands.size() + 1);
    for (const draw_record& r : commands) items.push_back(state_item(r));
    if (!disabledGroups.empty()) {
      std::vector<std::vector<uint8_t>> entry;
      entry.push_back(qwi::text_image(qwi::display_to_internal("DisableGroup")));
      for (int32_t g : disabledGroups) entry.push_back(qwi::ints_image({g}, {}));
      items.push_back(qwi::nested_image(entry, {static_cast<uint32_t>(entry.size())}));
    }
    std::vector<uint8_t> value = items.empty() ? qwi::empty_nested({0}, qwi::text_image(""))
                                               : qwi::nested_image(items, {static_cast<uint32_t>(items.size())});
    sys->kept_aside = std::make_unique<std::vector<uint8_t>>(std::move(value));
  } catch (const std::bad_alloc&) {
    return draw::no_memory;
  }
  return draw::ok;
}

int QwiDraw::DrawReset() {
  commands.clear();
  disabledGroups.clear();
  disabledGroups.shrink_to_fit();
  disabledCapacity = 0;
  currentGroup = 0;
  rescaleOnResize = false;
  DrawDefault(true);
  // The paint replays the empty list, which leaves the drawing erased.
  Refresh();
  return draw::ok;
}

void QwiDraw::Refresh() {
  if (control) control->Repaint();
}

// --- The default state and clear ---------------------------------------------------------------

int QwiDraw::DrawDefault(bool reset_group) {
  if (reset_group) currentGroup = 0;
  if (canvas) {
    canvas->Pen->Color = 0;
    canvas->Pen->Mode = 4;
    canvas->Pen->Style = 0;
    canvas->Pen->Width = 1;
    SetBrushPattern(nullptr);
    canvas->Brush->Color = 0xFFFFFF;
    canvas->Brush->Style = 0;
    canvas->Flags = 0;
    canvas->Font->Color = 0;
    canvas->Font->Size = 10;
    canvas->Font->Name = default_font_name();
    canvas->Font->Style = 0;
    canvas->Font->Angle = 0;
  }
  textBackground = 0xFFFFFF;
  xOffset = yOffset = 0;
  yFactor = defaultYFactor;
  xFactor = defaultXFactor;
  userScale = false;
  chartScale = false;
  return draw::ok;
}

int QwiDraw::DrawClear() {
  if (owner && owner->class_id() == draw::printer_class) {
    // A new page; what the eject answers does not matter here.
    uint8_t answer[256];
    return_empty_matrix(answer);
    owner->GetProperty(draw::eject_method, answer, sizeof answer);
    return draw::ok;
  }
  if (!canvas) return draw::ok;
  if (control) {
    canvas->FillRect(control->ClientRect);
  } else {
    // An owner without a control (an image) fills its own canvas.
    Rect r;
    canvas->GetLocalCanvasRect(r);
    canvas->FillRect(TRect{r.top, r.left, r.bottom, r.right});
  }
  return draw::ok;
}

}  // namespace kova
