// The host channel's matrix-defined dialogs (see the header).
#include "wi/host/host_dialogs.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/frame.h"
#include "core/task_io.h"
#include "platform/window.h"
#include "task/apl_task.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/form.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/screen.h"

namespace kova {

namespace {

constexpr int ok = 0, space_short = 4, wrong_value = 12, unknown = 24;
// A result row is the 14 bytes of fields, up to 255 characters and a zero: 14 + 255 + 1 = 270. A
// definition's row needs at least one byte of text after its fields, hence 15.
constexpr uint32_t min_columns = 15, result_columns = 270, text_at = 14, text_max = 255;
constexpr uint8_t push_button = 4, check_box = 5, radio_button = 6, static_text = 8, editable_text = 16;
constexpr uint8_t disabled_flag = 128;
constexpr int16_t return_key = 13, enter_key = 3, escape_key = 27, tab_key = 9;
// The fields of a row.
constexpr uint32_t type_at = 8, flags_at = 9, group_at = 10, state_at = 11, closes_at = 12, chosen_at = 13;

std::function<void(host_dialog&)> g_script;
host_dialog_key_translator g_translate = nullptr;

// An item's text: from byte 14 to its end byte inside the row, at most 255.
std::string row_text(const uint8_t* row, uint32_t columns) {
  // The row's edge may come before the 255 characters: with 20 columns a text has at most 6, and
  // needs no zero after it.
  const uint32_t end = std::min(columns, text_at + text_max);
  uint32_t n = text_at;
  while (n < end && row[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(row + text_at), n - text_at);
}

// An editable text of the dialog: Return and Enter choose item 1 before the text sees
// them, a tab is left to the dialog, every other key is translated by the front end's
// keyboard.
class dialog_edit final : public TEdit {
 public:
  dialog_edit(TForm* form, host_dialog& dialog) : TEdit(form), mDialog(dialog) {}
  bool HandleKeyPress(const EventRecord& event) override {
    // The message carries the character in its low byte and the key code in the byte above it.
    const auto c = int16_t(event.message & charCodeMask);
    if (c == return_key || c == enter_key) {
      mDialog.Choose(1);
      return true;
    }
    if (c == tab_key || !g_translate) return TEdit::HandleKeyPress(event);
    EventRecord translated = event;
    const int key_code = int((event.message & keyCodeMask) >> 8);
    const auto t = uint8_t(g_translate(char(c), key_code, event.modifiers));
    // Only the character byte is replaced; the key code and the modifiers go on as they came.
    translated.message = (event.message & ~uint32_t(charCodeMask)) | t;
    return TEdit::HandleKeyPress(translated);
  }

 private:
  host_dialog& mDialog;
};

// The form works directly on the rows of the variable's own array and keeps no copy. The rows hold
// the states and the controls only show them, so a state is changed in its row first and shown
// afterwards. The rows must stay where they are for as long as the form lives.
class dialog_form final : public TForm, public host_dialog {
 public:
  dialog_form(uint8_t* rows, uint32_t count, uint32_t columns, const int16_t* bounds)
      : TForm(nullptr), rows_(rows), count_(count), columns_(columns) {
    ClearAttribute(windAttr_CloseBox);
    Caption = AnsiString("");
    // The rectangle is top, left, bottom, right: 40 60 240 360 puts the window at 60 across and 40
    // down, 300 wide and 200 high.
    MoveWindowTo(bounds[1], bounds[0]);
    ResizeWindowTo(int16_t(bounds[3] - bounds[1]), int16_t(bounds[2] - bounds[0]));
    OnCloseQuery = [this](TObject*, bool& can_close) {
      // Closing the window ends the dialog with no item chosen.
      can_close = true;
      ended_ = true;
    };
    // A row of a kind that is not drawn keeps its null here; the dynamic casts on these entries
    // then give null too, so such rows need no test of their own.
    controls_.assign(count_, nullptr);
    for (uint32_t i = 0; i < count_; ++i) make_item(i);
    show_states();
  }

  void Choose(int item) override {
    // Once the dialog has ended further choices are ignored, so the item that ended it stays the
    // chosen one.
    if (item < 1 || uint32_t(item) > count_ || ended_) return;
    uint8_t* row = row_of(uint32_t(item - 1));
    if (row[type_at] == check_box) {
      row[state_at] = row[state_at] ? 0 : 1;
    } else if (row[type_at] == radio_button && row[state_at] == 0) {
      // Turns off the group's other button. The search stops at the first one found on, so it
      // counts on a group having no more than one on beforehand.
      for (uint32_t i = 0; i < count_; ++i) {
        uint8_t* other = row_of(i);
        if (i != uint32_t(item - 1) && other[type_at] == radio_button && other[group_at] == row[group_at] &&
            other[state_at] != 0) {
          other[state_at] = 0;
          break;
        }
      }
      row[state_at] = 1;
    }
    show_states();
    // The closing byte counts for every kind of item, and the state has already changed by then: a
    // check box that closes the dialog is toggled first.
    if (row[closes_at] != 0) {
      chosen_ = item;
      ended_ = true;
      // The modal loop started by ShowModal ends when this is no longer 0.
      ModalResult = 1;
    }
  }
  bool Ended() const override { return ended_; }
  int chosen() const { return chosen_; }

  // An editable text's current text; the definition's for other items.
  std::string text_of(uint32_t i) {
    if (auto* edit = dynamic_cast<TEdit*>(controls_[i])) {
      const AnsiString& t = edit->Text;
      // Cut to 255 because the result is built by copying the whole string into its row.
      return std::string(t.c_str(), size_t(t.Length())).substr(0, text_max);
    }
    return row_text(row_of(i), columns_);
  }

  bool HandleKeyPress(const EventRecord& event) override {
    const auto c = int16_t(event.message & 0xFF);
    if (c == return_key || c == enter_key) {
      Choose(1);
      return true;
    }
    if (c == escape_key) {
      // `chosen_` stays 0, which is how the caller sees that no item was chosen.
      ended_ = true;
      ModalResult = 2;
      return true;
    }
    return TForm::HandleKeyPress(event);
  }

 private:
  // Widened before the multiplication, so that the offset is not limited to 32 bits.
  uint8_t* row_of(uint32_t i) const { return rows_ + size_t(i) * columns_; }

  void make_item(uint32_t i) {
    const uint8_t* row = row_of(i);
    const std::string text = row_text(row, columns_);
    TControl* c = nullptr;
    switch (row[type_at]) {
      case push_button: {
        auto* b = new TButton(this);
        // The first item is the default button when it closes the dialog.
        b->Default = i == 0 && row[closes_at] != 0;
        c = b;
        break;
      }
      case check_box: c = new TCheckBox(this); break;
      case radio_button: {
        auto* r = new TGroupedRadioButton(this);
        r->mGroupNumber = row[group_at];
        c = r;
        break;
      }
      case static_text: {
        auto* l = new TLabel(this);
        l->WordWrap = true;
        c = l;
        break;
      }
      case editable_text: {
        auto* e = new dialog_edit(this, *this);
        e->Text = AnsiString(text.data(), int(text.size()));
        c = e;
        break;
      }
      default: return;  // a kind the dialog does not draw: still an item of the result
    }
    c->Parent = static_cast<LView*>(this);
    // The rectangle is four big-endian 16-bit numbers: top, left, bottom, right. With 10 20 30 120
    // the item stands at left 20 and top 10, 100 wide and 20 high.
    c->Left = int16_t(rd_be16(row + 2));
    c->Top = int16_t(rd_be16(row));
    c->Width = int16_t(rd_be16(row + 6)) - int16_t(rd_be16(row + 2));
    c->Height = int16_t(rd_be16(row + 4)) - int16_t(rd_be16(row));
    // An editable text has already received its text through `Text`.
    if (row[type_at] != editable_text) c->Caption = AnsiString(text.data(), int(text.size()));
    c->Enabled = (row[flags_at] & disabled_flag) == 0;
    const int item = int(i) + 1;
    // The number is captured by value, since the handler runs long after this call has returned.
    c->OnClick = [this, item](TObject*) { Choose(item); };
    controls_[i] = c;
  }

  // The check boxes and radio buttons show their rows' states.
  void show_states() {
    for (uint32_t i = 0; i < count_; ++i) {
      const bool on = row_of(i)[state_at] != 0;
      if (auto* b = dynamic_cast<TCheckBox*>(controls_[i])) {
        // Assigned only when it differs, so that controls already showing the right state are left
        // alone.
        if (bool(b->Checked) != on) b->Checked = on;
      } else if (auto* r = dynamic_cast<TGroupedRadioButton*>(controls_[i])) {
        if (r->IsChecked() != on) r->SetChecked(on);
      }
    }
  }

  uint8_t* rows_;
  uint32_t count_, columns_;
  std::vector<TControl*> controls_;
  bool ended_ = false;
  int chosen_ = 0;
};

}  // namespace

void set_host_dialog_script(std::function<void(host_dialog& dialog)> script) { g_script = std::move(script); }

void set_host_dialog_key_translator(host_dialog_key_translator translator) { g_translate = translator; }

int mac_display_dialog(host_device_state& state, uint8_t* result, uint32_t space, ws* w) {
  if (state.dialog_definition == 0) return wrong_value;
  auto* task = dynamic_cast<apl_task_local*>(task_of(w));
  if (!task) return unknown;  // the definition is read from the task's own workspace
  const uint8_t* block = task->ArrayBytes(task->GetSymbolWSEntry(state.dialog_definition));
  // The shape must take 8 bytes, which is two axes of four bytes each: a matrix.
  if (!block || sub_type(block) != ty::character || sub_rank4(block) != 8) return wrong_value;
  const uint32_t count = rd32(block + arr::shape), columns = rd32(block + arr::shape + 4);
  if (count == 0 || columns < min_columns) return wrong_value;
  // 20 bytes of header and shape, then the rows: three items need 20 + 810 = 830 bytes. The sum is
  // made in 64 bits so that a large count cannot wrap past the space check.
  const uint64_t length = 20 + uint64_t(count) * result_columns;
  if (space < length) return space_short;
  // The constness is dropped because the states and the chosen mark are written back into the
  // variable's array.
  auto* rows = const_cast<uint8_t*>(sub_data(block));
  int rc = ok;
  // The function writes `rc` and the result through references to this frame, so it must have
  // finished before the return below.
  task->RunOnMainSide([&] {
    // The arrow while the dialog shows; the cursor the program had afterwards.
    const int cursor = Screen != nullptr ? int(Screen->Cursor) : 0;
    if (Screen != nullptr) Screen->Cursor = 1;
    // The destructor puts the cursor back after an exception as well as after a normal end.
    struct restore_cursor {
      int code;
      ~restore_cursor() {
        if (Screen != nullptr) Screen->Cursor = code;
      }
    } restore{cursor};
    try {
      auto* form = new dialog_form(rows, count, columns, state.dialog_rect);
      if (g_script) {
        g_script(*form);
      } else {
        form->ShowModal();
      }
      // Byte 13 of the row that ended the dialog; the result from the rows as they are now.
      if (form->chosen() > 0) rows[size_t(form->chosen() - 1) * columns + chosen_at] = 1;
      result_header(result, ty::character, 2, uint32_t(length));
      wr32(result + 12, count);
      wr32(result + 16, result_columns);
      uint8_t* out = result + 20;
      // The zeros pad each row and end its text; a text of 255 characters still leaves the row's
      // last byte 0.
      std::memset(out, 0, size_t(count) * result_columns);
      for (uint32_t i = 0; i < count; ++i) {
        // Copied after the dialog has ended and the mark is set, so these bytes carry the final
        // states.
        std::memcpy(out + size_t(i) * result_columns, rows + size_t(i) * columns, text_at);
        // An editable text's content lives in its control, so it has to be fetched before the form
        // is deleted.
        const std::string text = form->text_of(i);
        std::memcpy(out + size_t(i) * result_columns + text_at, text.data(), text.size());
      }
      delete form;
    } catch (...) {
      rc = wrong_value;
    }
  });
  return rc;
}

}  // namespace kova
