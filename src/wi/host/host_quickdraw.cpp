// Drawing by trap number (see the header).
#include "wi/host/host_quickdraw.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/frame.h"
#include "core/task_io.h"
#include "core/workspace.h"
#include "host/charset.h"
#include "platform/mouse_cursors.h"
#include "platform/fonts.h"
#include "platform/pictures.h"
#include "platform/quickdraw.h"
#include "platform/window.h"
#include "task/apl_task.h"
#include "widgets/controls/application.h"
#include "widgets/controls/canvas.h"
#include "widgets/controls/form.h"
#include "widgets/controls/printer.h"
#include "wi/host/host_windows.h"

namespace kova {

namespace {

// Runs a matrix of six-byte rows as a small stack machine over the drawing layer. quickdraw_op
// checks and copies the matrix, sets the port once if a row calls for it, and feeds the rows to a
// matrix_run until one fails. Push rows fill the stack, and a call row takes its arguments off the
// top and draws, or writes its answer into a variable named earlier. The stack and the variable
// numbers last for one matrix; polygons, alert text, picture rectangle and memory pointer stay
// with the task.
constexpr int ok = 0, space_short = 4, wrong_value = 12, unknown = 24, no_value = 28, not_found = 88;
constexpr uint32_t stack_size = 100, stack_limit = 99, alert_max = 256;
constexpr int32_t printer_port = 2;
constexpr uint8_t kind_call = 0, kind_push_variable = 1, kind_push_16 = 2, kind_push_32 = 3, kind_push_variable_too = 4,
                  kind_result = 5;
constexpr int symbol_variable = 3;
constexpr char picture_refused[] = "MAKEPICTURE not supported under Intel architecture";

// What a task keeps between matrices: its polygons, the memory pointer, the
// picture rectangle and the alert text.
struct quickdraw_state {
  std::map<int32_t, PolyHandle> polygons;
  // Counts up and is not turned back when a polygon is killed, so an old number cannot come to
  // name a newer polygon.
  int32_t next_polygon = 1;
  // 0 until call -5 has chosen a block; call -4 refuses to copy while it is 0.
  int32_t memory_pointer = 0;
  // Top and bottom both -1 mean that no rectangle is set, and the picture's own frame is used.
  int16_t picture_rect[4] = {-1, -1, -1, -1};
  std::string alert;
  // Polygons the program did not kill itself are released here; those it killed have already left
  // the map, so none is killed twice.
  ~quickdraw_state() {
    for (auto& [id, poly] : polygons) KillPoly(poly);
  }
};

// A named vector variable's data, for the length of one matrix.
struct variable_data {
  // Points into the workspace array itself, so what a call writes here changes the program's
  // variable in place. It must not outlive the run.
  uint8_t* data = nullptr;
  // In bytes, not elements: five integers give 20.
  uint32_t length = 0;
  uint8_t type = 0;
  bool characters = false;
};

// The traps that need no port.
bool needs_no_port(int32_t trap) {
  // A positive trap that is not listed counts as needing a port, even one that call() will refuse.
  // Without a port such a matrix therefore ends with 88 and not 24.
  switch (uint32_t(trap)) {
    case 0xA013: case 0xA851: case 0xA852: case 0xA853: case 0xA856: case 0xA919: case 0xA91A:
    case 0xA985: case 0xA986: case 0xA987: case 0xA988: case 0xA98B: case 0xA9A0:
      return true;
    default: return trap < 0;
  }
}

// The stack machine for one matrix. Variables are numbered from 1 in the order in which rows name
// them, and those numbers, not addresses, are what goes on the stack. The object must be dropped
// with the matrix, since its variable records point into the workspace.
class matrix_run {
 public:
  matrix_run(host_device_state& state, quickdraw_state& qd, ws* w) : state_(state), qd_(qd), w_(w) {}

  // Byte 0 is the kind, byte 1 is not looked at, and the operand starts at byte 2. A row of an
  // unknown kind does nothing and is no error.
  int row(const uint8_t* r) {
    switch (r[0]) {
      case kind_call: return call(int32_t(rd_be32(r + 2)));
      case kind_push_variable:
      case kind_push_variable_too: {
        int32_t id = 0;
        if (const int rc = variable(r + 2, id)) return rc;
        return push(uint32_t(id));
      }
      // Widened without sign: FFFF hex is pushed as 65535, and i16 makes it -1 again where a call
      // wants a signed number.
      case kind_push_16: return push(rd_be16(r + 2));
      case kind_push_32: return push(rd_be32(r + 2));
      case kind_result: {
        int32_t id = 0;
        if (const int rc = variable(r + 2, id)) return rc;
        // Naming a result variable starts at its first byte again, even if it is the one already
        // in use.
        result_ = id;
        result_at_ = 0;
        return ok;
      }
      default: return ok;
    }
  }
  size_t depth() const { return stack_.size(); }

 private:
  // The variable named by four characters right-aligned with blanks; 28 when
  // it is not a vector variable.
  int variable(const uint8_t* name, int32_t& id) {
    // For two blanks and "AB", skip ends at 2 and the length is 2. The skip stops at 3, so four
    // blanks are told apart by the test of the last character below.
    uint32_t skip = 0;
    while (skip < 3 && name[skip] == fontin(' ')) ++skip;
    uint32_t length = 4 - skip;
    if (name[skip] == fontin(' ')) length = 0;
    auto* task = dynamic_cast<apl_task*>(task_of(w_));
    if (!task || length == 0) return no_value;
    const symbol_ref entry = task->FindSymbol(name + skip, length);
    if (entry == 0 || (task->GetSymbolType(entry) & 0x7F) != symbol_variable) return no_value;
    const uint8_t* block = task->ArrayBytes(task->GetSymbolWSEntry(entry));
    // The rank is held times four, so 4 means one axis; scalars and matrices are turned away with
    // 28.
    if (!block || sub_rank4(block) != 4) return no_value;
    variable_data v;
    v.data = const_cast<uint8_t*>(sub_data(block));
    const uint32_t head = uint32_t(sub_data(block) - block);
    v.type = sub_type(block);
    v.characters = v.type == ty::character;
    // The bytes of the elements: a nested vector's data are the places of its
    // items, and a progression has no elements stored; neither is a record.
    const uint64_t count = sub_count(block);
    uint64_t bytes = 0;
    switch (v.type) {
      case ty::character: bytes = count; break;
      // Bits are stored in whole 32-bit words: 33 elements take 8 bytes.
      case ty::boolean: bytes = (count + 31) / 32 * 4; break;
      case ty::integer: bytes = 4 * count; break;
      case ty::floating: bytes = 8 * count; break;
      case ty::wide16: bytes = 16 * count; break;
      default: return wrong_value;
    }
    // The head is compared first, so that the subtraction cannot wrap below zero. An array whose
    // stated length cannot hold its elements is refused before a call can reach past it.
    if (sub_length(block) < head || bytes > sub_length(block) - head) return wrong_value;
    v.length = uint32_t(bytes);
    variables_.push_back(v);
    // Taken after the append, so the first variable is 1 and 0 stays free to mean none. Naming the
    // same variable twice gives two numbers for the same data.
    id = int32_t(variables_.size());
    return ok;
  }

  int push(uint32_t word) {
    if (stack_.size() >= stack_size) return unknown;
    stack_.push_back(word);
    return ok;
  }

  // The variable a P argument names, with at least `need` bytes; null when
  // the word names none or it is shorter.
  variable_data* ref(uint32_t word, uint32_t need) {
    // Any word on the stack may arrive here, a plain pushed number included, so the range is
    // tested at each use. The pointer returned is good only until another row names a variable, as
    // the vector may then move.
    if (word < 1 || word > variables_.size()) return nullptr;
    variable_data* v = &variables_[word - 1];
    return v->length >= need ? v : nullptr;
  }
  bool rect(uint32_t word, Rect& r) {
    variable_data* v = ref(word, 8);
    if (!v) return false;
    // Four signed 16-bit values, high byte first, in the order of Rect's own members.
    r = Rect{int16_t(rd_be16(v->data)), int16_t(rd_be16(v->data + 2)), int16_t(rd_be16(v->data + 4)),
             int16_t(rd_be16(v->data + 6))};
    return true;
  }
  bool pattern(uint32_t word, Pattern& p) {
    variable_data* v = ref(word, 8);
    if (!v) return false;
    std::memcpy(p.pat.data(), v->data, 8);
    return true;
  }
  PolyHandle polygon(uint32_t word) {
    auto at = qd_.polygons.find(int32_t(word));
    return at != qd_.polygons.end() ? at->second : nullptr;
  }
  // A four-byte result, within the result variable only.
  void result(uint32_t value, bool high_first = true) {
    // With no result variable named, result_ is 0, ref gives null and the value is dropped without
    // an error.
    variable_data* v = ref(uint32_t(result_), 0);
    if (v && result_at_ + 4 <= v->length) {
      if (high_first)
        wr_be32(v->data + result_at_, value);
      else
        std::memcpy(v->data + result_at_, &value, 4);
    }
    // Moves on even when nothing was written, so a second value keeps its place. In a variable of
    // 6 bytes the first value fills bytes 0 to 3 and the second, which would need 8, is left out.
    result_at_ += 4;
  }

  // The window of the current port; null for none.
  TForm* port_window() const { return FindWindowFromTieNum(w_, state_.current_port); }

  int call(int32_t trap);
  int call_rect(uint32_t trap, const uint32_t* a);

  host_device_state& state_;
  quickdraw_state& qd_;
  ws* w_;
  std::vector<uint32_t> stack_;
  std::vector<variable_data> variables_;
  int32_t result_ = 0;
  uint32_t result_at_ = 0;
};

// The number of argument words of each trap; -1 for a trap not known.
int argument_count(int32_t trap) {
  // These counts decide how many words call() takes off the stack, so each must agree with the
  // highest a[] index that the trap's case reads.
  switch (uint32_t(trap)) {
    case 0xA8A1: case 0xA8A2: case 0xA8A3: case 0xA8A4: case 0xA87B:
    case 0xA8B7: case 0xA8B8: case 0xA8B9: case 0xA8BA:
    case 0xA8C6: case 0xA8C7: case 0xA8C8: case 0xA8C9: case 0xA8CD:
    case 0xA89C: case 0xA887: case 0xA888: case 0xA889: case 0xA88A:
    case 0xA89D: case 0xA87C: case 0xA862: case 0xA863: case 0xAA14: case 0xAA15: case 0xAA19: case 0xAA1A:
    case 0xA898: case 0xA899: case 0xA89A: case 0xA88B: case 0xA88C: case 0xA851: case 0xA8F5:
      return 1;
    case 0xA8A5: case 0xA8BB: case 0xA8CA: case 0xA891: case 0xA892: case 0xA893: case 0xA894: case 0xA89B:
    case 0xA919: case 0xA91A: case 0xA985: case 0xA986: case 0xA987: case 0xA988:
      return 2;
    case 0xA8B0: case 0xA8B1: case 0xA8B2: case 0xA8B3: case 0xA8BE: case 0xA8BF: case 0xA8C0: case 0xA8C1:
    case 0xA8CE: case 0xA885:
      return 3;
    case 0xA8B4: case 0xA8C2: case 0xA98B:
      return 4;
    case 0xA8CB: case 0xA8CC: case 0xA89E: case 0xA852: case 0xA853: case 0xA856: case 0xA8F3: case 0xA8F4:
      return 0;
    default: break;
  }
  // The negative numbers are calls of the channel's own, handled in the second switch of call().
  switch (trap) {
    case -1: case -4: return 0;
    case -2: case -3: case -5: return 1;
    default: return -1;
  }
}

// Keeps the low half and reads it as signed, so both 65535 and a 32-bit -1 give -1.
int16_t i16(uint32_t word) { return int16_t(word & 0xFFFF); }

int matrix_run::call_rect(uint32_t trap, const uint32_t* a) {
  Rect r;
  // The rectangle is the first argument of each trap sent here, so it is read once, before the
  // trap is told apart.
  if (!rect(a[0], r)) return wrong_value;
  Pattern p;
  switch (trap) {
    case 0xA8A1: FrameRect(r); break;
    case 0xA8A2: PaintRect(r); break;
    case 0xA8A3: EraseRect(r); break;
    case 0xA8A4: InvertRect(r); break;
    case 0xA87B: ClipRect(r); break;
    case 0xA8B7: FrameOval(r); break;
    case 0xA8B8: PaintOval(r); break;
    case 0xA8B9: EraseOval(r); break;
    case 0xA8BA: InvertOval(r); break;
    case 0xA8A5:
    case 0xA8BB:
      if (!pattern(a[1], p)) return wrong_value;
      trap == 0xA8A5 ? FillRect(r, &p) : FillOval(r, &p);
      break;
    case 0xA8B0: FrameRoundRect(r, i16(a[1]), i16(a[2])); break;
    case 0xA8B1: PaintRoundRect(r, i16(a[1]), i16(a[2])); break;
    case 0xA8B2: EraseRoundRect(r, i16(a[1]), i16(a[2])); break;
    case 0xA8B3: InvertRoundRect(r, i16(a[1]), i16(a[2])); break;
    case 0xA8B4:
      // The pattern comes last, after the two corner sizes, hence a[3] and an argument count of 4.
      if (!pattern(a[3], p)) return wrong_value;
      FillRoundRect(r, i16(a[1]), i16(a[2]), &p);
      break;
    case 0xA8BE: FrameArc(r, i16(a[1]), i16(a[2])); break;
    case 0xA8BF: PaintArc(r, i16(a[1]), i16(a[2])); break;
    case 0xA8C0: EraseArc(r, i16(a[1]), i16(a[2])); break;
    case 0xA8C1: InvertArc(r, i16(a[1]), i16(a[2])); break;
    case 0xA8C2:
      if (!pattern(a[3], p)) return wrong_value;
      FillArc(r, i16(a[1]), i16(a[2]), &p);
      break;
    default: return unknown;
  }
  return ok;
}

int matrix_run::call(int32_t trap) {
  const int count = argument_count(trap);
  if (count < 0) return unknown;
  if (stack_.size() < size_t(count)) return unknown;  // too few arguments pushed
  // The arguments keep the order in which they were pushed: a[0] is the deepest of them. For
  // MoveTo with two words pushed, the first is a[0], the horizontal place, and the second a[1],
  // the vertical one. Words below them stay for later calls.
  uint32_t a[4] = {};
  std::copy(stack_.end() - count, stack_.end(), a);
  // Taken off before the work is done, so the arguments are gone even if the call then fails.
  stack_.resize(stack_.size() - size_t(count));
  const uint32_t t = uint32_t(trap);
  // Picture calls first flush what the window has drawn.
  if (trap == -2 || t == 0xA8F3 || t == 0xA8F4 || t == 0xA8F5)
    if (TForm* form = port_window()) form->UpdatePort();
  switch (t) {
    case 0xA8A1: case 0xA8A2: case 0xA8A3: case 0xA8A4: case 0xA87B: case 0xA8B7: case 0xA8B8: case 0xA8B9:
    case 0xA8BA: case 0xA8A5: case 0xA8BB: case 0xA8B0: case 0xA8B1: case 0xA8B2: case 0xA8B3: case 0xA8B4:
    case 0xA8BE: case 0xA8BF: case 0xA8C0: case 0xA8C1: case 0xA8C2:
      return call_rect(t, a);
    case 0xA8C6: case 0xA8C7: case 0xA8C8: case 0xA8C9: case 0xA8CA: case 0xA8CD: case 0xA8CE: {
      PolyHandle poly = polygon(a[0]);
      if (!poly) return wrong_value;
      Pattern p;
      switch (t) {
        case 0xA8C6: FramePoly(poly); break;
        case 0xA8C7: PaintPoly(poly); break;
        case 0xA8C8: ErasePoly(poly); break;
        case 0xA8C9: InvertPoly(poly); break;
        case 0xA8CA:
          if (!pattern(a[1], p)) return wrong_value;
          FillPoly(poly, &p);
          break;
        case 0xA8CE: OffsetPoly(poly, i16(a[1]), i16(a[2])); break;
        default:
          // The entry leaves the map along with the polygon; otherwise the task's destructor would
          // kill it a second time.
          KillPoly(poly);
          qd_.polygons.erase(int32_t(a[0]));
          break;
      }
      return ok;
    }
    case 0xA8CB: {
      // The number is what the program gets, through its result variable; later polygon calls push
      // it back and find the handle in the map.
      const int32_t id = qd_.next_polygon++;
      qd_.polygons[id] = OpenPoly();
      result(uint32_t(id));
      return ok;
    }
    case 0xA8CC: ClosePoly(); return ok;
    case 0xA891: LineTo(i16(a[0]), i16(a[1])); return ok;
    case 0xA892: Line(i16(a[0]), i16(a[1])); return ok;
    case 0xA893: MoveTo(i16(a[0]), i16(a[1])); return ok;
    case 0xA894: Move(i16(a[0]), i16(a[1])); return ok;
    case 0xA89B: PenSize(i16(a[0]), i16(a[1])); return ok;
    case 0xA89C: PenMode(i16(a[0])); return ok;
    case 0xA887: TextFont(i16(a[0])); return ok;
    case 0xA888: TextFace(i16(a[0])); return ok;
    case 0xA889: TextMode(i16(a[0])); return ok;
    case 0xA88A: TextSize(i16(a[0])); return ok;
    case 0xA89D:
    case 0xA87C: {
      Pattern p;
      if (!pattern(a[0], p)) return wrong_value;
      t == 0xA89D ? PenPat(&p) : BackPat(&p);
      return ok;
    }
    case 0xA89E: PenNormal(); return ok;
    case 0xA862: ForeColor(int32_t(a[0])); return ok;
    case 0xA863: BackColor(int32_t(a[0])); return ok;
    case 0xAA14:
    case 0xAA15: {
      variable_data* v = ref(a[0], 6);
      if (!v) return wrong_value;
      const RGBColor c{rd_be16(v->data), rd_be16(v->data + 2), rd_be16(v->data + 4)};
      t == 0xAA14 ? RGBForeColor(&c) : RGBBackColor(&c);
      return ok;
    }
    case 0xAA19:
    case 0xAA1A: {
      variable_data* v = ref(a[0], 6);
      if (!v) return wrong_value;
      RGBColor c;
      t == 0xAA19 ? GetForeColor(&c) : GetBackColor(&c);
      wr_be16(v->data, c.red);
      wr_be16(v->data + 2, c.green);
      wr_be16(v->data + 4, c.blue);
      return ok;
    }
    case 0xA898:
    case 0xA899: {
      // Location (v, h), size (v, h), mode, then the pattern's eight bytes.
      variable_data* v = ref(a[0], 18);
      if (!v) return wrong_value;
      PenState pen;
      if (t == 0xA899) {
        pen.pnLoc = Point{int16_t(rd_be16(v->data)), int16_t(rd_be16(v->data + 2))};
        pen.pnSize = Point{int16_t(rd_be16(v->data + 4)), int16_t(rd_be16(v->data + 6))};
        pen.pnMode = int16_t(rd_be16(v->data + 8));
        std::memcpy(pen.pnPat.pat.data(), v->data + 10, 8);
        SetPenState(&pen);
        return ok;
      }
      GetPenState(&pen);
      wr_be16(v->data, uint16_t(pen.pnLoc.v));
      wr_be16(v->data + 2, uint16_t(pen.pnLoc.h));
      wr_be16(v->data + 4, uint16_t(pen.pnSize.v));
      wr_be16(v->data + 6, uint16_t(pen.pnSize.h));
      wr_be16(v->data + 8, uint16_t(pen.pnMode));
      std::memcpy(v->data + 10, pen.pnPat.pat.data(), 8);
      return ok;
    }
    case 0xA89A: {
      variable_data* v = ref(a[0], 4);
      if (!v) return wrong_value;
      Point p;
      GetPen(&p);
      wr_be16(v->data, uint16_t(p.v));
      wr_be16(v->data + 2, uint16_t(p.h));
      return ok;
    }
    case 0xA88B: {
      variable_data* v = ref(a[0], 8);
      if (!v) return wrong_value;
      FontInfo info;
      GetFontInfo(&info);
      wr_be16(v->data, uint16_t(info.ascent));
      wr_be16(v->data + 2, uint16_t(info.descent));
      wr_be16(v->data + 4, uint16_t(info.widMax));
      wr_be16(v->data + 6, uint16_t(info.leading));
      return ok;
    }
    case 0xA885: {
      const int16_t first = i16(a[1]), n = i16(a[2]);
      variable_data* v = ref(a[0], 0);
      // The start and the count are not negative by the time they are added, so the sum cannot
      // wrap. With 10 bytes, start 4 and count 6 pass, and count 7 is refused.
      if (!v || first < 0 || n < 0 || uint32_t(first) + uint32_t(n) > v->length) return wrong_value;
      DrawText(v->data, first, n);
      return ok;
    }
    case 0xA88C: {
      variable_data* v = ref(a[0], 1);
      // The first byte is the string's length, and that many bytes must follow it inside the
      // variable. ref has made sure that the length byte itself is there.
      if (!v || uint32_t(v->data[0]) + 1 > v->length) return wrong_value;
      // The width goes in the high half, so it lands in the first two bytes of the result: a width
      // of 20 is stored as 0, 20, 0, 0.
      result(uint32_t(uint16_t(StringWidth(v->data))) << 16);
      return ok;
    }
    case 0xA851: {
      // 32 bytes of image, 32 of mask and 4 of hot spot make 68.
      variable_data* v = ref(a[0], 68);
      if (!v) return wrong_value;
      Cursor c;
      for (int i = 0; i < 16; ++i) {
        c.data[i] = rd_be16(v->data + 2 * i);
        c.mask[i] = rd_be16(v->data + 32 + 2 * i);
      }
      c.hotSpot = Point{int16_t(rd_be16(v->data + 64)), int16_t(rd_be16(v->data + 66))};
      SetCursor(&c);
      return ok;
    }
    case 0xA852: HideCursor(); return ok;
    case 0xA853: ShowCursor(); return ok;
    case 0xA856: ObscureCursor(); return ok;
    case 0xA8F3: {
      // Recording pictures is refused, in the session's error colour.
      if (task_io* io = task_of(w_)) {
        std::vector<uint8_t> text;
        for (const char* c = picture_refused; *c; ++c) text.push_back(fontin(uint8_t(*c)));
        text.push_back(fontin('\r'));
        // The flag is kept up until the buffer has been flushed, so the text goes out marked as an
        // error; then the whole state is put back as it was.
        const uint16_t before = w_->state;
        w_->state |= st::writing_error;
        io->msgout(text.data(), text.size());
        io->flush_buffer();
        w_->state = before;
      }
      return unknown;
    }
    case 0xA8F4:
    case 0xA8F5: return ok;  // no picture is ever recorded
    case 0xA919:
    case 0xA91A: {
      // Window 0 is passed over without an error, before the second argument is looked at.
      if (a[0] == 0) return ok;
      TForm* form = FindWindowFromTieNum(w_, int32_t(a[0]));
      variable_data* v = ref(a[1], 1);
      if (!form) return not_found;
      if (!v) return wrong_value;
      if (t == 0xA919) {
        const AnsiString title = form->Caption;
        // The title is cut to what a length byte can tell and to the room behind that byte: a
        // variable of 11 bytes takes 10 characters. Bytes after the title keep their old contents.
        const uint32_t n = std::min<uint32_t>(uint32_t(title.Length()), std::min<uint32_t>(255, v->length - 1));
        v->data[0] = uint8_t(n);
        std::memcpy(v->data + 1, title.c_str(), n);
        return ok;
      }
      // The length byte is the program's own, so it is cut to the bytes the variable really has.
      const uint32_t n = std::min<uint32_t>(v->data[0], v->length - 1);
      form->Caption = AnsiString(reinterpret_cast<const char*>(v->data + 1), int(n));
      return ok;
    }
    case 0xA98B: {
      // The text stays with the task until this call is made again, so a later matrix can show it.
      qd_.alert.clear();
      bool first = true;
      for (int i = 0; i < 4; ++i) {
        // A word of 0 leaves its part out, and no separator is added for it.
        if (a[i] == 0) continue;
        variable_data* v = ref(a[i], 1);
        if (!v) return wrong_value;
        if (!first) qd_.alert += "\r\r";
        first = false;
        const uint32_t n = std::min<uint32_t>(v->data[0], v->length - 1);
        for (uint32_t k = 0; k < n; ++k) {
          const char c = char(v->data[1 + k]);
          qd_.alert += c;
          // Returns inside a part are doubled as well: "A", return, "B" in one part and "C" in the
          // next give A, two returns, B, two returns, C.
          if (c == '\r') qd_.alert += c;
        }
      }
      // At most 255 characters are kept, counted after the returns were doubled.
      if (qd_.alert.size() > alert_max - 1) qd_.alert.resize(alert_max - 1);
      return ok;
    }
    case 0xA985:
    case 0xA986:
    case 0xA987:
    case 0xA988: {
      // Indexed by the distance from the first of the four traps, so the order here must follow
      // their numbers. The two words taken off the stack are not used; the text shown is the one
      // kept by 0xA98B.
      static constexpr int styles[] = {1, 65, 257, 129};
      TApplication::MessageBox(qd_.alert.c_str(), "", styles[t - 0xA985]);
      return ok;
    }
    default: break;
  }
  switch (trap) {
    case -1: {
      if (state_.current_port == printer_port) {
        TPrinter* printer = open_printer_page();
        if (!printer) return not_found;
        // Width, then height, eight bytes in all. They are stored in the machine's own byte order,
        // unlike the numbers and widths other calls return, so that an integer variable can be
        // read directly.
        result(uint32_t(int32_t(printer->PageWidth)), false);
        result(uint32_t(int32_t(printer->PageHeight)), false);
        return ok;
      }
      TForm* form = port_window();
      if (!form) return not_found;
      Rect r;
      form->GetContentRect(r);
      result(uint32_t(r.right - r.left), false);
      result(uint32_t(r.bottom - r.top), false);
      return ok;
    }
    case -2: {
      // A damaged picture draws nothing, as the drawing layer plays it.
      variable_data* v = ref(a[0], 10);
      if (!v || v->type != ty::integer) return wrong_value;
      Rect r{qd_.picture_rect[0], qd_.picture_rect[1], qd_.picture_rect[2], qd_.picture_rect[3]};
      // The frame is read from bytes 2 to 9 of the picture, which is why at least 10 bytes are
      // asked for.
      if (r.top == -1 && r.bottom == -1)
        r = Rect{int16_t(rd_be16(v->data + 2)), int16_t(rd_be16(v->data + 4)), int16_t(rd_be16(v->data + 6)),
                 int16_t(rd_be16(v->data + 8))};
      DrawPictureData(v->data, v->length, r);
      return ok;
    }
    case -3: {
      variable_data* v = ref(a[0], 16);
      if (!v) return wrong_value;
      // Four integers in the machine's own byte order, of which the low halves are kept. Four
      // times -1 brings back the unset state, and the picture's own frame applies again.
      for (int i = 0; i < 4; ++i) {
        int32_t n = 0;
        std::memcpy(&n, v->data + 4 * i, 4);
        qd_.picture_rect[i] = int16_t(n & 0xFFFF);
      }
      return ok;
    }
    case -4: {
      // The result position must be the start of a character vector's data.
      variable_data* v = ref(uint32_t(result_), 0);
      // result_at_ must be 0, so a value already returned into this variable has to be followed by
      // a new result row before the copy.
      if (!v || !v->characters || result_at_ != 0 || qd_.memory_pointer == 0) return wrong_value;
      // The block is looked up again for each copy, because only its number was kept and the block
      // may have gone since call -5 accepted it.
      host_memory_blocks::block* b = state_.memory.find(qd_.memory_pointer, false);
      if (!b) b = state_.memory.find(qd_.memory_pointer, true);
      // The variable's length decides how much is copied, so the block must have at least that
      // many bytes; what it has beyond them is left.
      if (!b || b->bytes.size() < v->length) return wrong_value;
      std::memcpy(v->data, b->bytes.data(), v->length);
      return ok;
    }
    case -5:
      // A number that names no block is refused here, and the earlier choice stays in force.
      if (!state_.memory.find(int32_t(a[0]), false) && !state_.memory.find(int32_t(a[0]), true)) return wrong_value;
      qd_.memory_pointer = int32_t(a[0]);
      return ok;
    default: return unknown;
  }
}

quickdraw_state& quickdraw_of(host_device_state& state) {
  // Made at the task's first matrix. The shared pointer remembers how to destroy a
  // quickdraw_state, so the polygons are killed when its last owner lets go.
  if (!state.quickdraw) state.quickdraw = std::make_shared<quickdraw_state>();
  return *static_cast<quickdraw_state*>(state.quickdraw.get());
}

}  // namespace

int quickdraw_op(host_device_state& state, const uint8_t* value, ws* w) {
  // The rank is held times four, so 8 means a matrix; the second axis must be the six bytes of a
  // row.
  if (sub_type(value) != ty::character || sub_rank4(value) != 8 || rd32(value + arr::shape + 4) != 6) return unknown;
  const uint32_t rows = rd32(value + arr::shape);
  if (rows == 0) return ok;
  // The rows are copied: a call may write into any variable, this one too.
  const std::vector<uint8_t> matrix(sub_data(value), sub_data(value) + 6 * size_t(rows));
  bool port = false;
  // Looks ahead for one call that needs a port. If there is no port to set, 88 is returned before
  // the first row runs, so nothing is half drawn.
  for (uint32_t i = 0; i < rows && !port; ++i)
    port = matrix[6 * i] == kind_call && !needs_no_port(int32_t(rd_be32(&matrix[6 * i + 2])));
  TCanvas* canvas = nullptr;
  if (port) {
    int rc = ok;
    canvas = set_port_state(state, w, rc);
    if (!canvas) return not_found;
  }
  matrix_run run(state, quickdraw_of(state), w);
  int rc = ok;
  // Stops at the first error. What earlier rows drew or stored is not undone.
  for (uint32_t i = 0; i < rows && rc == ok; ++i) {
    rc = run.row(&matrix[6 * i]);
    // More than 99 words may be left only by the last row: a 100th push ends the run with 24 if
    // another row follows.
    if (rc == ok && i + 1 < rows && run.depth() > stack_limit) rc = unknown;
  }
  // Reached after an error too, so a port that was set is also put back.
  if (canvas) canvas->RestoreGraphicsState();
  return rc;
}

}  // namespace kova
