// The one-line text field: up to 32767 bytes of text in the encoding of the font of its
// text traits, a selection of 16-bit offsets, typing and deleting, the arrow keys, Cut,
// Copy, Paste and Clear through the clipboard's 'TEXT', and a caret that blinks at idle
// time while the field is the target. It is framed with the style's line-edit panel and
// draws its text with the layer's fonts, inside its frame.
//
// The field keeps the caret in view as the user types and moves it; with the
// automatic-scroll attribute the text also scrolls while a drag selection goes past
// either end of the field.
#pragma once

#include <string>
#include <vector>

#include "platform/commander.h"
#include "platform/control_pane.h"
#include "platform/periodical.h"

// Attributes of an edit field.
enum : uint8_t {
  editAttr_AutoScroll = 0x20,
};

class LEditText : public LControlPane, public LCommander, public LPeriodical {
 public:
  static constexpr ClassIDT kStandardImplementation = FourCC("ietx");
  static constexpr int16_t kMaxChars = 32767;
  static constexpr uint32_t kBlinkTicks = 30;  // the caret toggles once more than this passed
  static constexpr int16_t kTextInset = 3;     // the frame's room on each side of the text

  // The maximum is kept within 0 to 32767; the initial text is cut to it.
  LEditText(const SPaneInfo& pane, LCommander* super, const std::string& initialText,
            ResIDT textTraitsID, MessageT valueMessage, int16_t maxChars, uint8_t attributes,
            bool password, ClassIDT implementation = kStandardImplementation);
  // From a layout stream: the control data (its title is the initial text), then the
  // maximum length (int16), the attributes (uint8) and the password flag (uint8).
  explicit LEditText(LStream* stream, ClassIDT implementation = kStandardImplementation);

  // The first 255 bytes of the text.
  std::string GetDescriptor() const override;
  // Replaces the whole text (cut to the maximum) and puts the caret at its end; this is no
  // change by the user.
  void SetDescriptor(const std::string& text) override;
  const std::string& GetText() const { return mText; }
  void SetText(const std::string& text) { SetDescriptor(text); }
  int16_t GetMaxChars() const { return mMaxChars; }
  uint8_t GetAttributes() const { return mAttributes; }
  bool IsPassword() const { return mPassword; }
  ClassIDT GetImplementation() const { return mImplementation; }

  // The selection: offsets 0 to the length, start not after end; SetSelection pins and
  // orders what it is given.
  void GetSelection(int16_t& start, int16_t& end) const;
  virtual void SetSelection(int16_t start, int16_t end);
  void SelectAll() { SetSelection(0, kMaxChars); }

  // After every change the user makes to the text (typing, deleting, cutting, pasting,
  // clearing).
  virtual void UserChangedText() {}

  // Keys: printing characters (and bytes from 128) replace the selection; Backspace and
  // forward delete remove it or the character before or after the caret; Left and Right
  // move the caret (Command: to the ends), Up and Home to the start, Down and End to the
  // end, each with Shift extending the selection. Every other key goes to the
  // super-commander. A change that would pass the maximum length beeps and changes nothing.
  bool HandleKeyPress(const EventRecord& keyEvent) override;
  bool ObeyCommand(CommandT command, void* param = nullptr) override;
  void FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                         std::string& name) override;

  void BeTarget() override;
  void DontBeTarget() override;
  void SpendTime(const EventRecord& event) override;  // the caret's blink
  bool IsCaretShown() const { return mCaretShown; }

  // A click makes the field the target, then selects: a single click places the caret, a
  // double click takes the word, Shift extends the selection; the mouse drags the end of
  // the selection until the release.
  void ClickSelf(const SMouseDownEvent& mouseDown) override;
  bool TrackHotSpot(int16_t part, Point localPt, int16_t modifiers) override;
  void AdjustMouseSelf(Point portPt, const EventRecord& event, QRegion* mouseRgn) override;

  // Geometry in 0-based coordinates of the field (0, 0 its top-left corner): the area the
  // text shows in, the offset nearest a point, the left edge of an offset's character.
  Rect GetTextArea() const;
  int16_t OffsetAt(Point fieldPt) const;
  int32_t OffsetX(int16_t offset) const;
  int32_t GetScrollOffset() const { return mScroll; }  // pixels of text scrolled off the left

  void DrawSelf() override;
  void ActivateSelf() override;
  void DeactivateSelf() override;
  void EnableSelf() override;
  void DisableSelf() override;

 protected:
  // Replaces the selection by bytes as the user does, then UserChangedText; false (and a
  // beep) when the text would pass the maximum.
  bool ReplaceSelection(const std::string& bytes);
  void ValueChanged() override {}  // the field has no value to show

 private:
  std::string DisplayBytes() const;  // the text, or bullets for a password
  std::vector<int32_t> Advances() const;  // left edge of each offset, 0-based in the text
  void Measure(std::vector<int32_t>& edges, int16_t& ascent, int16_t& descent) const;
  void MoveCaret(int16_t to, bool extend);
  void ScrollToShow(int16_t offset);
  void RedrawNow();
  bool ClipToTextArea();  // focuses; false when nothing shows
  void XorCaret();
  void ShowCaret(bool on);
  bool SelectionShows() const;
  Point ToField(Point localPt) const;
  int16_t WordStart(int16_t offset) const;
  int16_t WordEnd(int16_t offset) const;

  std::string mText;
  int16_t mMaxChars = kMaxChars;
  uint8_t mAttributes = 0;
  bool mPassword = false;
  ClassIDT mImplementation = kStandardImplementation;
  int16_t mSelStart = 0;
  int16_t mSelEnd = 0;
  int16_t mAnchor = 0;  // the end of the selection that stays when Shift extends it
  int32_t mScroll = 0;
  bool mCaretShown = false;
  uint32_t mLastBlink = 0;
};
