// TEdit, the one-line text field of forms; TCSpinEdit, an edit that shows a whole number
// stepped by a separate little-arrows pane, TCSpinEditArrows, which the form attaches with
// SetLittleArrows. The number and its bounds are the arrows' value, minimum and maximum:
// text the user types is not read back.
#pragma once

#include <vector>

#include "platform/edit_text.h"
#include "platform/little_arrows.h"
#include "widgets/controls/win_control.h"

class TEdit;
class TCSpinEdit;
class TCSpinEditArrows;
class TForm;

class PropertyTEditSelStart : public TProperty<PropertyTEditSelStart, TEdit, int32_t> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyTEditSelStart)
};

class TEdit : public LEditText, public TWinControl {
 public:
  static SPaneInfo const sDefaultPaneInfo;  // 100 x 15

  explicit TEdit(TForm* form);
  // An edit inside another commander and owner (the grids' in-place editor, which passes
  // the automatic-scroll attribute).
  TEdit(LCommander* superCommander, TComponent* owner, uint8_t attributes);
  explicit TEdit(LStream* stream);

  PropertyTEditSelStart SelStart{this};
  TNotifyEvent OnChange;  // after each change the user makes
  bool mModified = false;  // set each time the user changes the text

  void FontChanged() override;
  // The first 255 bytes of the text (kept in the edit's text cache).
  AnsiString const& GetProperty_Text() override;
  char const* GetProperty_Text_cstr() override;
  virtual int32_t GetProperty_SelStart();
  virtual int32_t SetProperty_SelStart(int32_t start);  // a caret there
  void SetFocus() override;

  void Draw(QRegion const* region) override;
  bool TrackHotSpot(int16_t part, Point localPt, int16_t modifiers) override;
  void SetTextTraitsID(ResIDT id) override;
  void AdjustMouseSelf(Point portPt, EventRecord const& event, QRegion* mouseRgn) override;
  void UserChangedText() override;

 private:
  void FinishConstruction();
  AnsiString mTextCache;
};

KOVA_PROPERTY_ACCESS(PropertyTEditSelStart, SelStart)

class PropertySpinValue : public TProperty<PropertySpinValue, TCSpinEdit, int32_t> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertySpinValue)
};
class PropertySpinMinValue : public TProperty<PropertySpinMinValue, TCSpinEdit, int32_t> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertySpinMinValue)
};
class PropertySpinMaxValue : public TProperty<PropertySpinMaxValue, TCSpinEdit, int32_t> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertySpinMaxValue)
};

// The value message the arrows of a spin edit broadcast.
constexpr MessageT msg_LittleArrows = MessageT(FourCC("LARR"));

class TCSpinEdit : public LListener, public TEdit {
 public:
  explicit TCSpinEdit(LStream* stream);
  ~TCSpinEdit() override;  // the arrows no longer drive it

  PropertySpinValue Value{this};
  PropertySpinMinValue MinValue{this};
  PropertySpinMaxValue MaxValue{this};

  // Attaches the arrows (null detaches): the spin edit hears their value changes.
  void SetLittleArrows(TCSpinEditArrows* arrows);
  TCSpinEditArrows* GetLittleArrows() const { return mArrows; }
  // Arrows that drive this spin edit are going (their own destructor says so).
  void ForgetArrows(TCSpinEditArrows* arrows);

  // Value: the arrows' value (0 without arrows); setting it shows the number as given and
  // gives it to the arrows, which keep it within their bounds.
  int32_t GetProperty_Value();
  int32_t SetProperty_Value(int32_t value);
  int32_t GetProperty_MinValue();  // 0 without arrows
  int32_t SetProperty_MinValue(int32_t value);
  int32_t GetProperty_MaxValue();  // 2147483647 without arrows
  int32_t SetProperty_MaxValue(int32_t value);

  // 'LARR' from the arrows (not while the spin edit sets them itself): shows the new
  // value, then raises OnExit.
  void ListenToMessage(MessageT message, void* param) override;
  // The arrows first, then the edit.
  void Show() override;
  void Hide() override;
  void Enable() override;
  void Disable() override;

 private:
  TCSpinEditArrows* mArrows = nullptr;
  // Every arrows pane ever attached that may still refer to this spin edit.
  std::vector<TCSpinEditArrows*> mDrivers;
  bool mUpdating = false;
};

KOVA_PROPERTY_ACCESS(PropertySpinValue, Value)
KOVA_PROPERTY_ACCESS(PropertySpinMinValue, MinValue)
KOVA_PROPERTY_ACCESS(PropertySpinMaxValue, MaxValue)

class TCSpinEditArrows : public LLittleArrows {
 public:
  explicit TCSpinEditArrows(LStream* stream);
  ~TCSpinEditArrows() override;  // no spin edit refers to it any longer

  int32_t mIncrement = 1;
  TCSpinEdit* GetSpinEdit() const { return mSpinEdit; }
  // A spin edit attached the arrows (it becomes theirs), or is going.
  void NoteAttached(TCSpinEdit* spinEdit);
  void ForgetSpinEdit(TCSpinEdit* spinEdit);

  // Raises the spin edit's OnExit, then tracks the click.
  void ClickSelf(SMouseDownEvent const& mouseDown) override;
  // The up arrow adds the increment, the down arrow takes it away.
  void DoTrackAction(int16_t part, int32_t value) override;

 private:
  TCSpinEdit* mSpinEdit = nullptr;
  std::vector<TCSpinEdit*> mAttachedTo;  // every spin edit that may still refer to them
};
