// TLabel, the static text of forms, and TGroupBox, the captioned frame that groups
// controls.
//
// A label takes no focus. It can size itself to its caption (AutoSize) and wrap words
// within its width (WordWrap); in the APL screen fonts ("KOVA Bitmapped", "KOVA Mac") it
// draws the caption itself, up to 4999 characters, else the static text draws its first
// 255. Line ends in the caption: CR, LF and CR LF each end one line as drawn, while sizing
// counts CR and LF apart.
//
// A group box keeps the radio buttons put inside it exclusive (one on at a time), lays out
// its aligned children below its caption, and is a tab group of its own members.
#pragma once

#include <cstdint>
#include <string>

#include "platform/button_panes.h"
#include "platform/static_text.h"
#include "widgets/controls/aligner.h"
#include "widgets/controls/border_style.h"
#include "widgets/controls/win_control.h"

struct FontInfo;

class TLabel : public LStaticText, public TControl, public BorderStyleOwner {
 public:
  static SPaneInfo const sDefaultPaneInfo;  // 75 x 16

  explicit TLabel(TComponent* owner);
  // The static text's data, the component name, then AutoSize and WordWrap (a byte each).
  explicit TLabel(LStream* stream);

  PropertyBool AutoSize{true};
  PropertyBool WordWrap{false};
  PropertyControlBorderStyle BorderStyle{this};

  // The label's text traits, made from its font.
  TextTraitsRecord const& GetLabelTextTraits() const { return mTraits; }

  void FontChanged() override;
  // Stores the caption, sizes the label to it, and gives the static text its first 255
  // characters with CR LF and LF turned into CR.
  AnsiString const& SetProperty_Caption(AnsiString const& caption) override;
  TColor SetProperty_Color(TColor colour) override;
  int32_t GetProperty_BorderStyle() override { return mBorderStyle; }
  int32_t SetProperty_BorderStyle(int32_t style) override;
  virtual bool GetProperty_Transparent() { return mTransparent; }
  virtual bool SetProperty_Transparent(bool transparent);

  // The static text's title: also the caption.
  void SetDescriptor(std::string const& text) override;
  void SetTextTraitsID(ResIDT id) override;
  void Draw(QRegion const* region) override;
  void DrawSelf() override;

  // With AutoSize: fits the label to its caption in its font.
  void ResizeControl();
  // The caption becomes the static text's title.
  void UpdateCaption();

 private:
  void StoreControlHandle();
  void InitLabel();

  TextTraitsRecord mTraits;
  int32_t mBorderStyle = 0;
  bool mTransparent = false;
  static bool sSettingCaption;
};

// The size an auto-sized label takes for a caption, in a font whose lines are `lineHeight`
// high and whose characters are `charWidth` wide, starting from the label's `width`:
// - empty caption: width 0 without WordWrap (else unchanged), one line high;
// - without WordWrap: the widest line + 10, a line per CR or LF more than one;
// - with WordWrap: at least the widest word + 10 wide (never narrower than it was); lines
//   as they wrap at blanks and tabs within that width (as the label draws them), plus one
//   per CR or LF.
// A zero byte ends the caption.
template <class CharWidth>
SDimension16 LabelCaptionSize(std::string const& caption, int lineHeight, int width, bool wordWrap,
                              CharWidth charWidth);

class TGroupBox : public LTextGroupBox,
                  public LRadioGroup,
                  public TWinControl,
                  public CAligner,
                  public CTabGroup {
 public:
  static SPaneInfo const sDefaultPaneInfo;  // 100 x 100
  static SViewInfo const sDefaultViewInfo;  // image 100 x 100

  explicit TGroupBox(TComponent* owner);
  explicit TGroupBox(LStream* stream);

  void Draw(QRegion const* region) override;
  // Radio buttons put inside join the group; taken out, they leave it.
  void AddSubPane(LPane* pane) override;
  void RemoveSubPane(LPane* pane) override;
  // A radio button turned on turns the group's previous one off, and the box is redrawn.
  void ListenToMessage(MessageT message, void* param) override;
  // The local frame; with a caption, 1 inside each side and 21 below the top.
  void CalcAlignRect(Rect& rect) override;
  // Radio buttons made inside it from a window resource join the group.
  void FinishCreateSelf() override;

 private:
  void InitGroupBox();
};

// ---------------------------------------------------------------------------------------

#include <algorithm>

template <class CharWidth>
SDimension16 LabelCaptionSize(std::string const& caption, int lineHeight, int width, bool wordWrap,
                              CharWidth charWidth) {
  auto clip16 = [](int64_t v) { return int16_t(std::clamp<int64_t>(v, 0, 32767)); };
  size_t n = caption.find('\0');
  if (n == std::string::npos) n = caption.size();
  auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
  auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  if (n == 0) return SDimension16{wordWrap ? clip16(width) : int16_t(0), clip16(lineHeight)};
  int64_t lines = 1;
  if (!wordWrap) {
    int64_t widest = 0, w = 0;
    for (size_t i = 0; i <= n; ++i) {
      if (i == n || isBreak(caption[i])) {
        widest = std::max(widest, w);
        w = 0;
        if (i < n) ++lines;
      } else {
        w += charWidth(uint8_t(caption[i]));
      }
    }
    return SDimension16{clip16(widest + 10), clip16(int64_t(lineHeight) * lines)};
  }
  // The widest word sets the least width, so that no word is split.
  int64_t widestWord = 0, w = 0;
  for (size_t i = 0; i <= n; ++i) {
    if (i == n || isBreak(caption[i]) || isBlank(caption[i])) {
      widestWord = std::max(widestWord, w);
      w = 0;
    } else {
      w += charWidth(uint8_t(caption[i]));
    }
  }
  int64_t limit = std::max<int64_t>(width, widestWord + 10);
  // A line breaks before the first character that would take it past the width: after
  // the last blank or tab before that character, or at it when there is none; a blank or
  // tab at the edge ends the line itself. The next line starts past further blanks.
  size_t lineStart = 0, pos = 0;
  w = 0;
  while (pos < n) {
    char c = caption[pos];
    if (isBreak(c)) {
      ++pos;
      ++lines;
      lineStart = pos;
      w = 0;
      continue;
    }
    int64_t cw = charWidth(uint8_t(c));
    if (w + cw > limit && pos > lineStart) {
      size_t next = pos;
      if (isBlank(c)) {
        next = pos + 1;
      } else {
        for (size_t b = pos; b > lineStart; --b)
          if (isBlank(caption[b - 1])) {
            next = b;
            break;
          }
      }
      while (next < n && isBlank(caption[next])) ++next;
      ++lines;
      lineStart = pos = next;
      w = 0;
      continue;
    }
    w += cw;
    ++pos;
  }
  return SDimension16{clip16(limit), clip16(int64_t(lineHeight) * lines)};
}
