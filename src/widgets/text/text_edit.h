// The styled text view: one byte per character with a 16-bit style index per character
// into a shared table of character styles, a table of paragraph formats with one format
// per paragraph, a table of laid-out lines, margins, a tab interval and a hanging indent.
//
// text_model.cpp holds construction and the model, text_layout.cpp line layout and the
// position queries, text_style.cpp the style and paragraph operations on ranges,
// text_draw.cpp drawing, the highlight and scrolling, text_editing.cpp the changes of the
// characters and the selection, text_undo.cpp the undo record and the style scraps.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/commander.h"
#include "platform/periodical.h"
#include "platform/text_traits.h"
#include "platform/view.h"
#include "widgets/controls/graphics_types.h"
#include "widgets/controls/scroll_bars.h"
#include "widgets/controls/win_control.h"

class LStream;

using TNumberingStyle = int32_t;
constexpr TNumberingStyle nsNone = 0;
constexpr TNumberingStyle nsBullet = 1;

// One character style.
struct TextStyleEntry {
  int16_t face = 0;
  RGBColor colour;
  uint32_t colourValue = 0;  // the same colour as a TColor
  int32_t font = 0;
  int32_t size = 0;
  FontInfo metrics;
  int32_t Height() const { return metrics.ascent + metrics.descent + metrics.leading; }
};

// One paragraph format.
struct ParagraphInfo {
  int32_t leftIndent = 0;
  int32_t firstIndent = 0;
  int32_t rightIndent = 0;
  int16_t alignment = -2;  // -2 flush left, 1 centred, anything else flush right
  TNumberingStyle numbering = nsNone;
  bool operator==(const ParagraphInfo&) const = default;
};

// Attribute bits.
constexpr uint16_t textAttr_WordWrap = 0x1000;
constexpr uint16_t textAttr_Selectable = 0x2000;
constexpr uint16_t textAttr_Editable = 0x4000;

// Horizontal room a bullet paragraph's lines give to the mark.
constexpr int32_t kBulletIndent = 15;

class VTextEdit : public LView,
                  public LCommander,
                  public LPeriodical,
                  public TWinControl,
                  public CScrollBars {
 public:
  static constexpr ClassIDT class_ID = FourCC("VTXT");

  explicit VTextEdit(TComponent* owner);
  explicit VTextEdit(LStream* stream);
  ~VTextEdit() override;

  // --- Styles and paragraph formats ------------------------------------------------
  virtual void SetAllTextToFont(const TextTraitsRecord& traits);
  virtual void SetBackgroundColour(RGBColor& colour);
  virtual int GetTextFontNumber(int pos);
  virtual void SetTextFontNumber(int start, int count, int font);
  virtual int GetTextFontPointSize(int pos);
  virtual void SetTextFontPointSize(int start, int count, int size);
  virtual int GetTextStyle(int pos);
  virtual void SetTextStyle(int start, int count, int face);
  virtual unsigned long GetTextColour(int pos);
  virtual void SetTextColour(int start, int count, unsigned long colour);
  virtual int GetParagraphLeftIndent(int pos);
  virtual void SetParagraphLeftIndent(int start, int count, int value);
  virtual int GetParagraphRightIndent(int pos);
  virtual void SetParagraphRightIndent(int start, int count, int value);
  virtual int GetParagraphFirstIndent(int pos);
  virtual void SetParagraphFirstIndent(int start, int count, int value);
  virtual int GetParagraphAlignment(int pos);
  virtual void SetParagraphAlignment(int start, int count, int value);
  virtual TNumberingStyle GetParagraphNumberingStyle(int pos);
  virtual void SetParagraphNumberingStyle(int start, int count, TNumberingStyle value);

  // --- Margins, tabs, indents ------------------------------------------------------
  virtual void GetMargins(int& top, int& left, int& bottom, int& right);
  virtual void SetMargins(int top, int left, int bottom, int right);
  virtual void SetTabStop(int columns);
  virtual int GetLineHeight(int line);
  virtual void SetHangingIndent(int columns);

  // --- Layout and position queries -------------------------------------------------
  virtual void FindCharContainingPoint(SPoint32 point, int& pos);
  virtual void FindWord(int pos, int* start, int* end);
  virtual void RecalculateText(bool fromLastLine, int hint);
  int MeasureTextWidth(int start, int count, int column);
  int CharToLineNum(int pos);
  int CharToLineStart(int pos);
  int CharToLineEnd(int pos);
  int CharToParagraphNum(int pos);
  void GetCharRectangle(int pos, SRect32& rect);
  static bool IsWordChar(uint8_t c);

  // --- Changing the text ------------------------------------------------------------
  virtual void InsertText(char* text, int count, int style);
  virtual void InsertString(char* s, int style);
  virtual void DeleteText(int start, int count, bool internal);
  virtual void RedrawTextRange(int start, int count, bool toEndOfView);
  virtual void SetInsertionPoint(int position, bool takeStyle);
  virtual void ShowCharPosition(int pos);
  virtual void SetSelectionRange(int start, int end);
  virtual void GetSelectionRange(int* start, int* end);
  virtual bool HasAttribute(unsigned short mask);
  virtual void SetAttribute(unsigned short mask, bool on);
  virtual bool SetRecalculate(bool on);  // returns the previous state

  // --- Notification hooks ----------------------------------------------------------
  virtual void ContentsAboutToChange(int start, int count, bool& allow);
  virtual void ContentsChanged() {}
  virtual void UserChangedText() {}
  virtual void SelectionChanged() {}
  virtual void CharacterCountLimitReached() {}

  // --- Editable area ---------------------------------------------------------------
  virtual void SetEditableAreaIndicator(int lines, int columns);
  virtual void GetEditableAreaIndicator(int& lines, int& columns);
  virtual bool IsEditablePosition(int pos);
  virtual void GetEditableAreaLocalRect(Rect& r);

  virtual int GetTextLen() { return mTextLength; }
  virtual void Clear();
  virtual void SetMonoSpacedFont(bool on);

  // Frame helpers.
  void CalcFrameRect32(SRect32& r);
  void ImageToLocalRect(SRect32& in, Rect& out);
  void ClipRectangleToBoundary(Rect& r, Rect& bound);

  // Style and format lookup: the index of a matching entry, made when missing.
  int GetStyleIndex(int font, int size, int face, unsigned long colour);
  int GetParagraphStyleIndex(ParagraphInfo& info);

  // --- Drawing, highlighting and scrolling --------------------------------------------
  void DrawSelf() override;
  // Sets the port for drawing the character at pos: its style's font, size, face and
  // colour (dimmed while disabled), source-copy text, its editable colour behind it.
  void SetDrawingAttributes(int pos);
  virtual void HilightCharRange(bool active, int start, int end);
  virtual void DrawBorder();
  void ScrollBits(int32_t dh, int32_t dv) override;
  void GetVisibleRange(int& first, int& last);
  void ActivateSelf() override;

  // --- Editing and selection -------------------------------------------------------
  virtual void HilightSelection(bool on);
  virtual void SelectAll();
  virtual void ClearSelection();
  virtual char* GetPointerToText();
  virtual int GetTextBuf(char* buffer, int size);
  virtual void SetTextBuf(char* text);
  virtual int GetSelTextBuf(char* buffer, int size);
  virtual void SetSelTextBuf(char* text);
  virtual int LineToChar(int line);  // -1 past the last line
  virtual int LineLength(int line);
  virtual bool SetRedraw(bool on);  // returns the previous state
  virtual bool DrawingIsSuppressed() { return mDrawingSuppressed; }
  void Refresh() override;
  void ResizeFrameBy(int16_t widthDelta, int16_t heightDelta, bool refresh) override;

  // --- Undo ------------------------------------------------------------------------
  virtual void SetUndoSupport(bool on) { mUndoEnabled = on; }
  virtual void SaveUndoInfo();
  virtual void ExtendUndoInfo(bool backward);
  virtual void ApplyUndoInfo();
  virtual void Undo();
  // The saved characters (at mUndoTextOffset) and their style scrap; empty: none.
  std::vector<uint8_t> mUndoText;
  std::vector<uint8_t> mUndoStyles;

  // --- Style scraps ----------------------------------------------------------------
  // The style runs of [start, start + count) as a style scrap: a 16-bit run count, then
  // 20 bytes a run (start, line height, ascent, font, face, size, colour), in the
  // processor's byte order. Empty when the range is.
  std::vector<uint8_t> MakeScrapHandle(int start, int count);
  // Gives [start, start + count) the styles of a scrap; a scrap whose size does not hold
  // its runs, or whose starts do not ascend inside the text, is ignored.
  void ApplyTextStyleFromScrap(const uint8_t* scrap, size_t size, int start, int count);

  // --- Keys, mouse, caret, commands and the clipboard (text_keys.cpp, text_clipboard.cpp)
  // Keys: typing, the delete keys, the arrows and the navigation keys with their
  // modifiers; a key this view does not use goes to the super-commander.
  bool HandleKeyPress(const EventRecord& event) override;
  virtual void CursorKeyPressed(const EventRecord& event);
  // mIdealColumn from mInsertionPoint: characters from the line start, a Tab to the next
  // multiple of mTabStop.
  virtual void CalculateIdealInsertionColumn();
  // The caret: a one-pixel line drawn in exclusive-or; hiding undraws it.
  virtual void ToggleInsertionPoint();
  virtual void HideInsertionPoint();
  virtual bool ShowCursorWhenInactive(bool show);  // returns the previous value
  // Blinks the caret every 30 ticks while nothing is selected.
  void SpendTime(const EventRecord& event) override;
  void BeTarget() override;
  void DontBeTarget() override;
  void DeactivateSelf() override;
  void EnableSelf() override;
  void DisableSelf() override;
  // The mouse: click, double click (word), triple click (line), Shift-click, dragging.
  void ClickSelf(const SMouseDownEvent& mouseDown) override;
  void AdjustMouseSelf(Point portPt, const EventRecord& event, QRegion* mouseRgn) override;
  // The edit commands (cmd_Undo to cmd_SelectAll).
  bool ObeyCommand(CommandT command, void* param = nullptr) override;
  void FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                         std::string& name) override;

  // The clipboard: 'TEXT', and 'styl' while styled copy or paste is on.
  virtual void CopyToClipboard();
  virtual void CutToClipboard();
  virtual void PasteFromClipboard();
  // Inserts the clipboard's text in place of the selection; where and how many stored.
  virtual void PasteTextFromClipboard(int* start, int* count);
  virtual bool PasteFromClipboardPossible();
  // Called after Copy and Cut have put their flavours on the clipboard.
  virtual void AddUnicodeToClipBoard() {}
  bool SupportsStyledCopy() const { return mStyledCopy; }
  void SetSupportsStyledCopy(bool on) { mStyledCopy = on; }
  bool SupportsStyledPaste() const { return mStyledPaste; }
  void SetSupportsStyledPaste(bool on) { mStyledPaste = on; }
  // --- end of keys, mouse, caret, commands and the clipboard ------------------------------

  // --- The model (read by the other parts of the engine and by tests) ---------------
  int16_t mTextTraitsID = 0;
  uint16_t mAttributes = 0;
  std::vector<TextStyleEntry> mStyles;
  int32_t mStyleCount = 0;
  int32_t mStyleCapacity = 0;
  std::vector<ParagraphInfo> mParagraphFormats;
  int32_t mParagraphFormatCount = 0;
  int32_t mParagraphFormatCapacity = 0;
  bool mModified = false;
  bool mDrawingSuppressed = false;
  bool mRecalcSuppressed = false;
  bool mMonoSpaced = true;
  bool mSingleStyle = true;
  bool mPrinting = false;
  int32_t mInsertionPoint = 0;
  bool mCaretVisible = false;
  int32_t mIdealColumn = 0;
  uint32_t mLastBlinkTicks = 0;
  int32_t mSelStart = 0;
  int32_t mSelEnd = 0;
  bool mHideSelection = false;
  bool mShowCaretWhenInactive = false;
  int16_t mBlankWidth = 0;
  bool mMarginsSet = false;
  int32_t mLeftMargin = 10;
  int32_t mRightMargin = 3;
  int32_t mTopMargin = 10;
  int32_t mBottomMargin = 3;
  int32_t mTabStop = 4;
  int32_t mHangingIndent = 4;
  int32_t mTextLength = 0;
  int32_t mTextCapacity = 0;
  std::vector<uint8_t> mText;
  int32_t mMaxLength = 0;
  std::vector<uint16_t> mStyleIndex;
  int32_t mTypingStyle = 0;
  bool mStyledCopy = false;
  bool mStyledPaste = false;
  std::vector<uint16_t> mParagraphIndex;
  int32_t mParagraphBreakCount = 0;
  int32_t mParagraphIndexCapacity = 0;
  int32_t mLineCapacity = 0;
  // The line breaks in the text before pos: the paragraph that pos begins or lies in.
  int BreaksBefore(int pos) const;
  std::vector<int32_t> mLineStarts;
  int32_t mLineCount = 0;
  std::vector<int32_t> mLineOffsets;
  // Each line's width with its hanging indent, and the widest of them with the number of
  // lines that wide: an edit to unwrapped text keeps the image width from these.
  std::vector<int32_t> mLineWidths;
  int32_t mWidestLine = 0, mWidestCount = 0;
  bool mLineWidthsKnown = true;  // false after an edit laid out with word wrap
  int32_t mBorderStyle = 0;
  bool mUndoEnabled = true;
  int32_t mUndoStart = 0;
  int32_t mUndoLength = 0;
  int32_t mUndoTextOffset = 0;
  int32_t mUndoInsertCount = 0;
  int32_t mEditableLines = -1;
  int32_t mEditableColumns = -1;
  RGBColor mProtectedColour;

  // Lays the text out again after `removed` characters at position were replaced by
  // `inserted` ones: the same tables as a whole layout, but from just above the change
  // until the lines fall back in step with the old ones.
  void RecalculateAfterEdit(int position, int removed, int inserted);

  // Largest text the arrays may hold; a bigger insertion is refused with a beep.
  static constexpr int32_t kMaxTextCapacity = 0x7FFF0000;

 protected:
  void InitTextEdit();
  // Font, size, face and colour of a style in the current port (index out of range: 0).
  void SetPortStyle(int styleIndex);
  // The width of the vertical bar and the height of the horizontal one while they are
  // shown (0 otherwise).
  int32_t VerticalBarWidth() const { return ShowsVertBar() ? GetBarWidth() : 0; }
  int32_t HorizontalBarHeight() const { return ShowsHorizBar() ? GetBarWidth() : 0; }

 private:
  // The undo record as it was before ExtendUndoInfo, so that a character whose deletion
  // was refused (a protected range) can be taken back out of it.
  struct SUndoMark {
    int32_t start, length, insertCount;
    std::vector<uint8_t> styles;
  };
  SUndoMark MarkUndoInfo() const { return SUndoMark{mUndoStart, mUndoLength, mUndoInsertCount, mUndoStyles}; }
  void RetractUndoInfo(SUndoMark& mark, bool backward);
  const TextStyleEntry& StyleAt(int index) const;
  const ParagraphInfo& FormatOfParagraph(int paragraph, bool& has) const;
  int32_t TextAreaWidth();
  // The edit that RecalculateText lays out around; the table is stale after a layout was
  // suppressed, and then laid out whole.
  bool mEditActive = false;
  bool mLayoutStale = false;
  std::vector<int32_t> mOldLineStarts, mOldLineOffsets, mOldLineWidths;
  int32_t mEditStart = 0, mEditRemoved = 0, mEditInserted = 0;
  // A position whose line-break count is known (count -1: none), to count from.
  int32_t mAnchorPos = 0, mAnchorBreaks = -1;
  // The paragraph breaks before the text position of the last count (-1: none kept);
  // edits before it move it, so typing far into a long text counts only nearby.
  mutable int32_t mBreakCachePos = -1, mBreakCacheCount = 0;
  int32_t TabAdvance(int32_t column) const { return ((column + mTabStop) / mTabStop) * mTabStop; }
  bool IsContinuationLine(int line) const;
  // The count of lines at the widest width, kept as lines are laid out and replaced.
  void AddLineWidth(int32_t width);
  void RemoveLineWidth(int32_t width);
  void FindWidestLine();
  int32_t LineTop(int line);
  // Where lines are of more than one height, the tops of the lines of the last whole
  // layout (mLineCount + 1 entries; valid while mLineTopsValid), so that a line is found
  // by its pixels without walking the lines above it.
  std::vector<int64_t> mLineTops;
  bool mLineTopsValid = false;
  // The first line whose bottom lies below v (mLineCount when none) and its top.
  int LineBelow(int64_t v, int32_t& top);
  int32_t LineX0(int line);
  void ComputeOffsets(int fromLine, const std::vector<int32_t>& widths, int widthBase);
  bool GrowLineTables();
  void MeasureMonoAndBlank(int font, int size, int face);
  enum class Attr { Font, Size, Face, Colour };
  void SetCharAttribute(Attr a, int start, int count, long value);
  enum class PField { Left, Right, First, Align, Numbering };
  void SetParagraphField(PField f, int start, int count, int value);
  int GetParagraphField(PField f, int pos);

  // Drawing helpers.
  bool mInDrawSelf = false;  // the port is focused and clipped to what is being drawn
  RGBColor ViewColour();
  void CalcTextArea(SRect32& area);
  void PaintImageRect(const SRect32& r, const RGBColor& colour);
  void ClipToTextArea();
  int32_t LineAscent(int line);
  bool ParagraphIsBulleted(int paragraph) const;
  bool AnyBulletFormat() const;
  bool CaretBulletAtEnd();
  void DrawBullet(int32_t x0, int32_t baseline);
  void DrawLine(int line, int32_t top, int32_t bottom, const SRect32& area, bool bullet);
  // Redraws what a change at position (the line count was oldLines) left to draw.
  void RedrawAfterChange(int position, int oldLines);

  // --- Keys, mouse and caret helpers (text_keys.cpp) ------------------------------------
  // The caret line of mInsertionPoint in image coordinates: x, top and bottom.
  void CaretLine(int32_t& x, int32_t& top, int32_t& bottom);
  // Draws the caret line in exclusive-or inside the current clip; false when it is out of
  // the frame.
  bool XorCaret();
  int32_t ColumnAdvance(int32_t column, uint8_t c) const { return c == 9 ? TabAdvance(column) : column + 1; }
  // The position on a line whose column first reaches mIdealColumn, or its end position.
  int PositionAtIdealColumn(int line);
  int WordStartBefore(int p);
  int WordEndAfter(int p);
  int PageTarget(bool down);
  // --- end of keys, mouse and caret helpers ----------------------------------------------
};

// Registers the text engine's pane classes with the layer's registrar.
void RegisterTextEngineClasses();
