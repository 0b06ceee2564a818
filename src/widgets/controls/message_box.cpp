/*
 * Runs the modal alert: flag bits pick a row of a button table, and the pressed button's code
 * comes back as the result. AddLayout writes the window layout as resources, which the constructor
 * then loads by id, so the layout must exist before a box is made. ShowMessage fills in buttons,
 * icon, text and height, then blocks in ShowModal; a button's value message reaches
 * ListenToMessage, which stores it in mResult for ShowMessage to return. DefaultResult reads the
 * same table without a window, so both agree on the default button.
 */
#include "widgets/controls/message_box.h"

#include <new>

#include "host/localised_strings.h"
#include "platform/registrar.h"
#include "platform/resource_records.h"
#include "platform/resources.h"
#include "platform/stream.h"
#include "widgets/controls/application.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/labels.h"

TMessageBox* TMessageBox::sCurrent = nullptr;

namespace {

TMessageBox::IconSetter gIconSetter = nullptr;

constexpr int kCaptionBuffer = 99;
constexpr size_t kMaxCaption = 255;
constexpr size_t kMaxText = 254;
constexpr int kTextMargin = 76;  // the box's height beyond its text

// A button set: the captions and codes of buttons 1 to 3 (none where the set leaves a
// button out), its default and cancel buttons (0: none) and how many buttons it has.
struct SButtonSet {
  int bit;
  char const* captions[3];
  MessageT codes[3];
  int defaultButton;
  int cancelButton;
  int size;
};

// Row order is priority: ButtonSetOf returns the first row whose bit is set, so 0x0008 with 0x0001
// gives Yes No Cancel. Smaller sets leave the left slots empty, which keeps their buttons at the
// right edge of the box.
constexpr SButtonSet kButtonSets[] = {
    {0x0008, {"Yes", "No", "Cancel"}, {6, 7, 2}, 1, 3, 3},
    {0x0020, {"Abort", "Retry", "Ignore"}, {3, 4, 5}, 1, 0, 3},
    {0x0004, {nullptr, "Yes", "No"}, {0, 6, 7}, 2, 0, 2},
    {0x0010, {nullptr, "Retry", "Cancel"}, {0, 4, 2}, 2, 3, 2},
    {0x0002, {nullptr, "Cancel", "OK"}, {0, 2, 1}, 3, 2, 2},
    {0x0001, {nullptr, nullptr, "OK"}, {0, 0, 1}, 3, 0, 1},
};

SButtonSet const* ButtonSetOf(int flags) {
  for (SButtonSet const& set : kButtonSets)
    if ((flags & set.bit) != 0) return &set;
  return nullptr;
}

// The default button the default-button bits name for a set of `size` buttons; -1 when
// none of them is set.
int DefaultFromBits(int flags, int size) {
  // The result is a slot from 1 to 3, not a position within the set. A two-button set fills slots
  // 2 and 3, so its first button is 2 and its second 3; a single button sits in slot 3. Asking for
  // a button the set lacks gives 0, no default, which differs from -1, where the set's own default
  // stays.
  if (flags & 0x0400) return size == 3 ? 1 : size == 2 ? 2 : 3;
  if (flags & 0x0800) return size == 3 ? 2 : size == 2 ? 3 : 0;
  if (flags & 0x1000) return size == 3 ? 3 : 0;
  if (flags & 0x2000) return 0;
  return -1;
}

int IconOf(int flags) {
  if (flags & 0x0040) return 0;
  if (flags & 0x0080) return 2;
  if (flags & 0x0100) return 1;
  if (flags & 0x0200) return 3;
  return -1;
}

std::string Localised(char const* text) {
  char buffer[kCaptionBuffer];
  GetLocalisedString(buffer, text, kCaptionBuffer);
  return std::string(buffer).substr(0, kMaxCaption);
}

TButton* ButtonPane(TForm* form, PaneIDT id) {
  auto* button = dynamic_cast<TButton*>(TControl::FromPane(form->FindPaneByID(id)));
  if (button == nullptr) throw LException(err_NilPointer, "a button pane of the message box is missing");
  return button;
}

// Control data of a push button or a static text, then the component name.
void WriteControl(LStream& s, SPaneInfo const& info, std::string const& title, std::string const& name) {
  // The fields are a byte stream without tags, so their order and widths must match what the
  // control's stream constructor reads. A label's two extra bytes come after the name.
  WritePaneInfo(s, info);
  s.WriteInt32(0);  // value message
  s.WriteInt32(0);  // value
  s.WriteInt32(0);  // minimum
  s.WriteInt32(0);  // maximum
  s.WritePString(title);
  s.WriteInt16(0);  // text traits
  s.WritePString(name);
}

SPaneInfo Pane(PaneIDT id, int left, int top, int width, int height, bool visible, bool bottom) {
  // Bound to the top or to the bottom edge, but not both: a button moves with the lower edge when
  // ShowMessage changes the height, and keeps its own size.
  SBooleanRect bindings{true, !bottom, false, bottom};
  return SPaneInfo{id, int16_t(width), int16_t(height), visible, true, bindings, left, top, 0, nullptr};
}

}  // namespace

void TMessageBox::SetIconSetter(IconSetter setter) { gIconSetter = setter; }

void TMessageBox::AddLayout() {
  auto& store = LResourceStore::Application();
  // A layout already in the store wins, which also makes a second call harmless.
  if (store.Find(FourCC("PPob"), kLayoutID) != nullptr) return;
  constexpr int kWidth = 380, kHeight = 16 + kTextMargin;
  constexpr uint32_t kAttributes = windAttr_Modal | windAttr_CloseBox | windAttr_TitleBar | windAttr_Enabled |
                                  windAttr_Targetable | windAttr_GetSelectClick;
  AddFormResources(kLayoutID, MakeRect(160, 140, 160 + kWidth, 140 + kHeight), "", kAttributes,
                   [](LLayoutWriter& w, LStream& s) {
    // An object of an unregistered class could not be built from the layout, so the icon is left
    // out then; ShowMessage accepts a missing icon pane but not a missing text or button pane.
    if (URegistrar::IsRegistered(FourCC("CICN"))) {
      w.BeginObject(FourCC("CICN"));
      WritePaneInfo(s, Pane(kIconPane, 16, 16, 32, 32, true, false));
      s.WriteInt16(-1);
      w.EndObject();
    }
    w.BeginObject(FourCC("TLAB"));
    WriteControl(s, Pane(kTextPane, 64, 16, kWidth - 64 - 16, 16, true, false), "", "MessageText");
    s.WriteUInt8(1);  // AutoSize
    s.WriteUInt8(1);  // WordWrap
    w.EndObject();
    for (int i = 0; i < 3; ++i) {
      w.BeginObject(FourCC("TBUT"));
      // Counts back from the right margin in steps of 80 (70 wide, 10 apart): lefts of 134, 214
      // and 294 in the 380 wide box.
      int left = kWidth - 16 - 70 - (2 - i) * 80;
      WriteControl(s, Pane(kButtonPanes[i], left, kHeight - 32, 70, 20, false, true), "",
                   "Button" + std::to_string(i + 1));
      w.EndObject();
    }
  });
}

TMessageBox::TMessageBox(TComponent* owner) : TForm(owner, kLayoutID), LListener() {
  FinishBorlandForm();
}

void TMessageBox::FinishBorlandForm() {
  mButton1 = mButton2 = mButton3 = nullptr;
  SetDefaultButton(nullptr);
  SetCancelButton(nullptr);
}

void TMessageBox::ListenToMessage(MessageT message, void*) {
  // Only the button codes 1 to 7 end the box. ModalResult gets the same -1 for each of them; which
  // button it was is kept in mResult alone.
  if (message < 1 || message > 7) return;
  mResult = int(message);
  ModalResult = -1;
}

void TMessageBox::SetButtonText(TButton* button, char const* text) {
  if (button != nullptr) button->SetDescriptor(Localised(text));
}

int TMessageBox::DefaultResult(int flags) {
  SButtonSet const* set = ButtonSetOf(flags);
  if (set == nullptr) return 0;
  int button = set->defaultButton;
  if (int fromBits = DefaultFromBits(flags, set->size); fromBits >= 0) button = fromBits;
  if (button > 0 && set->codes[button - 1] != 0) return int(set->codes[button - 1]);
  // Reached when no default is left, as with 0x2000: flags 0x0004 with 0x2000 give button 0, and
  // the first non-zero code is 6, Yes.
  for (MessageT code : set->codes)
    if (code != 0) return int(code);
  return 0;
}

std::string TMessageBox::ConvertText(char const* text) {
  std::string out;
  if (text == nullptr) return out;
  auto isEnd = [](char c) { return c == '\r' || c == '\n'; };
  size_t i = 0;
  while (text[i] != 0 && out.size() < kMaxText) {
    char c = text[i];
    if (!isEnd(c)) {
      out += c;
      ++i;
      continue;
    }
    ++i;
    if (c == '\r' && text[i] == '\n') ++i;
    // The line end before this point is already consumed, so a CR here means an empty line.
    // "a\r\n\r\nb" becomes a, CR, CR, b, while "a\n\nb" gets two blanks because the second end
    // begins with LF. The pair goes in whole, so text of 253 characters can grow to 255.
    if (text[i] == '\r') {
      out += "\r\r";
      ++i;
      if (text[i] == '\n') ++i;
    } else {
      out += ' ';
    }
  }
  return out;
}

int TMessageBox::ShowMessage(char const* text, char const* caption, int flags) {
  TComponent* savedActive = TComponent::GetActiveControl();
  TComponent::SetActiveControl(nullptr);
  mFlags = flags;
  mResult = 0;

  TButton* buttons[3];
  for (int i = 0; i < 3; ++i) buttons[i] = ButtonPane(this, kButtonPanes[i]);
  mButton1 = buttons[0];
  mButton2 = buttons[1];
  mButton3 = buttons[2];
  SetDefaultButton(nullptr);
  SetCancelButton(nullptr);

  int defaultButton = 0, cancelButton = 0, size = 0;
  if (SButtonSet const* set = ButtonSetOf(flags)) {
    for (int i = 0; i < 3; ++i) {
      if (set->captions[i] == nullptr) continue;
      TButton* b = buttons[i];
      // A box can be shown more than once; the check keeps this from being added as a listener
      // again on a later run.
      if (!b->HasListener(this)) b->AddListener(this);
      SetButtonText(b, set->captions[i]);
      b->Show();
      b->SetValueMessage(set->codes[i]);
    }
    defaultButton = set->defaultButton;
    cancelButton = set->cancelButton;
    size = set->size;
    int fromBits = DefaultFromBits(flags, size);
    if (fromBits >= 0) defaultButton = fromBits;
  }
  // One button cannot have both roles, and the default role wins. Flags 0x0002 with 0x0400 make
  // Cancel (slot 2) the default, so no cancel button remains and the close box is not tied to one.
  if (defaultButton == cancelButton) cancelButton = 0;
  TButton* defaultPane = defaultButton > 0 ? buttons[defaultButton - 1] : nullptr;
  TButton* cancelPane = cancelButton > 0 ? buttons[cancelButton - 1] : nullptr;
  SetDefaultButton(defaultPane);
  SetCancelButton(cancelPane);
  SetCloseBoxPressesCancel(cancelPane != nullptr);
  if (defaultPane != nullptr) defaultPane->SetDefaultButton(true);

  mIconID = IconOf(flags);
  if (LPane* icon = FindPaneByID(kIconPane); icon != nullptr && gIconSetter != nullptr)
    gIconSetter(icon, int16_t(mIconID));

  auto* label = dynamic_cast<TLabel*>(TControl::FromPane(FindPaneByID(kTextPane)));
  if (label == nullptr) throw LException(err_NilPointer, "the text pane of the message box is missing");
  std::string shown = ConvertText(text);
  label->WordWrap = true;
  label->Caption = AnsiString(shown.c_str(), int(shown.size()));

  SDimension16 size16;
  GetFrameSize(size16);
  // Must follow the caption, since the label's height depends on the wrapped text. A label 48 high
  // gives a window 124 high.
  ResizeWindowTo(size16.width, int16_t(label->Height + kTextMargin));
  SetDescriptor(std::string(caption != nullptr ? caption : "").substr(0, kMaxCaption));

  // Boxes can nest: the outer one is remembered and put back on both ways out, unless sCurrent has
  // changed meanwhile.
  TMessageBox* outer = sCurrent;
  sCurrent = this;
  uint64_t me = GetGeneration();
  try {
    ShowModal();
  } catch (...) {
    if (sCurrent == this) sCurrent = outer;
    TComponent::SetActiveControl(savedActive);
    throw;
  }
  if (sCurrent == this) sCurrent = outer;
  TComponent::SetActiveControl(savedActive);
  // The form may be destroyed while its modal loop runs, so mResult is read only if the generation
  // taken before still exists.
  return StillHere(me) ? mResult : 0;
}
