// The check box, the radio button, and the radio button that keeps its own group exclusive
// within its super view (made by the window objects, which set its group number).
#pragma once

#include <string>
#include <vector>

#include "platform/button_panes.h"
#include "widgets/controls/win_control.h"

struct FontInfo;

class TCheckBox : public LCheckBox, public TWinControl {
 public:
  static SPaneInfo const sDefaultPaneInfo;  // 100 x 18

  explicit TCheckBox(TComponent* owner);
  explicit TCheckBox(LStream* stream);

  bool GetProperty_Checked() override;
  bool SetProperty_Checked(bool checked) override;

  void Draw(QRegion const* region) override;
  bool TrackHotSpot(int16_t part, Point localPt, int16_t modifiers) override;
  void SetTextTraitsID(ResIDT id) override;
  void FontChanged() override;
};

class TRadioButton : public LRadioButton, public TWinControl {
 public:
  static SPaneInfo const sDefaultPaneInfo;  // 115 x 18

  explicit TRadioButton(TComponent* owner);
  explicit TRadioButton(LStream* stream);

  bool GetProperty_Checked() override;
  bool SetProperty_Checked(bool checked) override;
  // Sets the caption, then fits the control to it.
  AnsiString const& SetProperty_Caption(AnsiString const& caption) override;
  void ResizeControl();

  void Draw(QRegion const* region) override;
  bool TrackHotSpot(int16_t part, Point localPt, int16_t modifiers) override;
  void SetTextTraitsID(ResIDT id) override;
  void FontChanged() override;
};

// The size a radio caption needs: its lines end at CR or LF (each break starts a new line);
// width the widest line plus 30, height (ascent + descent + leading) per line, at least 18.
// `widthOf` measures one line in the control's font.
template <class WidthOf>
SDimension16 RadioCaptionSize(std::string const& caption, FontInfo const& info, WidthOf widthOf);

class TGroupedRadioButton : public TRadioButton {
 public:
  explicit TGroupedRadioButton(TComponent* owner);

  int32_t mGroupNumber = 0;

  void SetValue(int32_t value) override;  // as SetChecked(value != 0)
  // On: turns off every other grouped radio button of the same number in the super view.
  virtual void SetChecked(bool checked);
  bool IsChecked() const { return mChecked; }

 private:
  bool mChecked = false;
};

// ---------------------------------------------------------------------------------------

#include "platform/qd_types.h"

template <class WidthOf>
SDimension16 RadioCaptionSize(std::string const& caption, FontInfo const& info, WidthOf widthOf) {
  int lines = 1;
  int widest = 0;
  size_t start = 0;
  for (size_t i = 0; i <= caption.size(); ++i) {
    if (i == caption.size() || caption[i] == '\r' || caption[i] == '\n') {
      int w = widthOf(caption.substr(start, i - start));
      if (w > widest) widest = w;
      if (i < caption.size()) ++lines;
      start = i + 1;
    }
  }
  int height = (info.ascent + info.descent + info.leading) * lines;
  if (height < 18) height = 18;
  SDimension16 size;
  size.width = int16_t(std::min(widest + 30, 32767));
  size.height = int16_t(std::min(height, 32767));
  return size;
}
