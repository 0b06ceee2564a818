// TRichEdit: the styled text view as a framework control. Selection, text, read-only,
// maximum length, word wrap, alignment, border and font as properties; attribute objects
// for the selected characters and paragraphs; closures for changes; protection of the
// whole text; printing through the printout, a page of lines at a time.
//
// The control stands on the text view, so it is built into the text engine's library
// (src/widgets/text/CMakeLists.txt), while it belongs with the controls.
#pragma once

#include <cstdint>

#include "widgets/controls/border_style.h"
#include "widgets/core/closure.h"
#include "widgets/core/property.h"
#include "widgets/text/text_edit.h"

class TRichEdit;
class TRichEditAttributes;

#define KOVA_RICH_PROPERTY(Class, Type)                        \
  class Class : public TProperty<Class, TRichEdit, Type> {     \
   public:                                                     \
    KOVA_PROPERTY_MEMBERS(Class)                               \
  };
KOVA_RICH_PROPERTY(PropertyHideSelection, bool)
KOVA_RICH_PROPERTY(PropertySelStart, int32_t)
KOVA_RICH_PROPERTY(PropertySelLength, int32_t)
KOVA_RICH_PROPERTY(PropertyMaxLength, int32_t)
KOVA_RICH_PROPERTY(PropertyModified, bool)
KOVA_RICH_PROPERTY(PropertyReadOnly, bool)
KOVA_RICH_PROPERTY(PropertyWordWrap, bool)
KOVA_RICH_PROPERTY(PropertyAlignment, int32_t)
KOVA_RICH_PROPERTY(PropertyPAAlignment, int32_t)
KOVA_RICH_PROPERTY(PropertyPAFirstIndent, int32_t)
KOVA_RICH_PROPERTY(PropertyPALeftIndent, int32_t)
KOVA_RICH_PROPERTY(PropertyPARightIndent, int32_t)
KOVA_RICH_PROPERTY(PropertyPANumbering, TNumberingStyle)
#undef KOVA_RICH_PROPERTY

class PropertySelText : public TProperty<PropertySelText, TRichEdit, AnsiString const&, AnsiString> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertySelText)
};
class PropertyCanUndo : public TReadOnlyProperty<PropertyCanUndo, TRichEdit, bool> {
 public:
  KOVA_READONLY_PROPERTY_MEMBERS(PropertyCanUndo)
};

class PropertyTAColor : public TProperty<PropertyTAColor, TRichEditAttributes, TColor> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyTAColor)
};
class PropertyTAStyle : public TProperty<PropertyTAStyle, TRichEditAttributes, int32_t> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyTAStyle)
};
class PropertyTAProtected : public TProperty<PropertyTAProtected, TRichEditAttributes, bool> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyTAProtected)
};

// The attributes of the selected characters: read from the last selected character (the
// one at the caret when nothing is selected), written to the selected range.
class TRichEditAttributes : public TTextAttributes {
 public:
  explicit TRichEditAttributes(TRichEdit* edit) : mEdit(edit) {}

  // The selected range takes the font's number, size, style and colour.
  virtual void Assign(TFont* font);
  void GetSelectionEndStyle(int16_t& font, int16_t& size, int16_t& style,
                            RGBColor& colour) const override;

  PropertyTAColor TAColor{this};
  PropertyTAStyle TAStyle{this};
  PropertyTAProtected TAProtected{this};

  virtual TColor GetProperty_TAColor();
  virtual TColor SetProperty_TAColor(TColor colour);
  virtual int32_t GetProperty_TAStyle();
  virtual int32_t SetProperty_TAStyle(int32_t style);
  virtual bool GetProperty_TAProtected() { return false; }
  virtual bool SetProperty_TAProtected(bool) { return false; }  // only the whole text

 private:
  int AttributePosition() const;
  TRichEdit* mEdit;
};

// The attributes of the selected paragraphs (every paragraph the selection touches).
struct TRichEditParagraph {
  explicit TRichEditParagraph(TRichEdit* edit)
      : PAAlignment(edit), PAFirstIndent(edit), PALeftIndent(edit), PARightIndent(edit),
        PANumbering(edit) {}
  PropertyPAAlignment PAAlignment;
  PropertyPAFirstIndent PAFirstIndent;
  PropertyPALeftIndent PALeftIndent;
  PropertyPARightIndent PARightIndent;
  PropertyPANumbering PANumbering;
};

using TNotifyEvent = TClosure<TObject*>;
// start, end (exclusive), and the allow flag the handler may set.
using TRichEditProtectChange = TClosure<TObject*, int, int, bool&>;

class TRichEdit : public VTextEdit, public BorderStyleOwner {
 public:
  explicit TRichEdit(TComponent* owner);
  explicit TRichEdit(LStream* stream);
  ~TRichEdit() override;

  PropertyControlBorderStyle BorderStyle{this};
  PropertyHideSelection HideSelection{this};
  PropertySelStart SelStart{this};
  PropertySelLength SelLength{this};
  PropertySelText SelText{this};
  PropertyMaxLength MaxLength{this};
  PropertyModified Modified{this};
  PropertyReadOnly ReadOnly{this};
  TRichEditParagraph* Paragraph = nullptr;
  TRichEditAttributes* SelAttributes = nullptr;
  PropertyWordWrap WordWrap{this};
  PropertyAlignment Alignment{this};
  PropertyCanUndo CanUndo{this};

  TNotifyEvent OnChange;
  TNotifyEvent OnLimitReached;
  TRichEditProtectChange OnProtectedChange;
  TNotifyEvent OnSelectionChange;

  void SetFocus() override;
  virtual void ProtectText(bool on) { mProtected = on; }
  bool IsProtected() const { return mProtected; }
  void FontChanged() override;
  void FontSizeChanged() override;
  void FontColourChanged() override;
  void FontStyleChanged() override;

  virtual int32_t GetProperty_Alignment();
  virtual int32_t SetProperty_Alignment(int32_t alignment);
  virtual bool GetProperty_ReadOnly();
  virtual bool SetProperty_ReadOnly(bool readOnly);
  virtual bool GetProperty_CanUndo();
  virtual int32_t GetProperty_SelStart();
  virtual int32_t SetProperty_SelStart(int32_t start);
  virtual int32_t GetProperty_SelLength();
  virtual int32_t SetProperty_SelLength(int32_t length);
  virtual AnsiString const& GetProperty_SelText();
  virtual AnsiString const& SetProperty_SelText(AnsiString const& text);
  char const* GetProperty_Text_cstr() override;
  AnsiString const& GetProperty_Text() override;
  AnsiString const& SetProperty_Text(AnsiString const& text) override;
  virtual bool GetProperty_HideSelection();
  virtual bool SetProperty_HideSelection(bool hide);
  virtual int32_t GetProperty_MaxLength();
  virtual int32_t SetProperty_MaxLength(int32_t length);
  virtual bool GetProperty_Modified();
  virtual bool SetProperty_Modified(bool modified);
  virtual bool GetProperty_WordWrap();
  virtual bool SetProperty_WordWrap(bool wrap);
  int32_t GetProperty_BorderStyle() override;
  int32_t SetProperty_BorderStyle(int32_t style) override;
  // Prints the whole text through the standard printout, one page per panel. Throws the
  // framework's 'nilP' when the printout or one of its panes 100 to 102 is missing.
  virtual void Print(AnsiString title);

  // The paragraph attributes, for the Paragraph record.
  virtual int32_t GetProperty_PAAlignment() { return GetParagraphAlignment(mSelStart); }
  virtual int32_t SetProperty_PAAlignment(int32_t v);
  virtual int32_t GetProperty_PAFirstIndent() { return GetParagraphFirstIndent(mSelStart); }
  virtual int32_t SetProperty_PAFirstIndent(int32_t v);
  virtual int32_t GetProperty_PALeftIndent() { return GetParagraphLeftIndent(mSelStart); }
  virtual int32_t SetProperty_PALeftIndent(int32_t v);
  virtual int32_t GetProperty_PARightIndent() { return GetParagraphRightIndent(mSelStart); }
  virtual int32_t SetProperty_PARightIndent(int32_t v);
  virtual TNumberingStyle GetProperty_PANumbering() { return GetParagraphNumberingStyle(mSelStart); }
  virtual TNumberingStyle SetProperty_PANumbering(TNumberingStyle v);

  // Change hooks of the engine.
  void ContentsAboutToChange(int start, int count, bool& allow) override;
  void ContentsChanged() override;
  void SelectionChanged() override;
  void CharacterCountLimitReached() override;
  void AdjustMouseSelf(Point portPt, const EventRecord& event, QRegion* mouseRgn) override;
  void Draw(const QRegion* region) override;
  // Pages of whole lines: a line that would pass the frame's bottom (with the top margin)
  // starts the next page.
  void CountPanels(uint32_t& horizontal, uint32_t& vertical) override;
  bool ScrollToPanel(const PanelSpec& panel) override;

 private:
  void InitRichEdit();
  // The sum of the line heights on the pages before `page` (from 1); -1 when the text has
  // fewer pages.
  int64_t PageTop(uint32_t page);
  // Sets a paragraph attribute of every paragraph the selection touches.
  int32_t SetParagraphs(void (VTextEdit::*set)(int, int, int), int32_t v);

  bool mProtected = false;
  AnsiString mSelectedText;
  AnsiString mWholeText;
  TRichEditAttributes mTextAttributes{this};
  TRichEditParagraph mParagraphAttributes{this};
};

#define KOVA_RICH_ACCESS(Name) KOVA_PROPERTY_ACCESS(Property##Name, Name)
KOVA_RICH_ACCESS(HideSelection)
KOVA_RICH_ACCESS(SelStart)
KOVA_RICH_ACCESS(SelLength)
KOVA_RICH_ACCESS(SelText)
KOVA_RICH_ACCESS(MaxLength)
KOVA_RICH_ACCESS(Modified)
KOVA_RICH_ACCESS(ReadOnly)
KOVA_RICH_ACCESS(WordWrap)
KOVA_RICH_ACCESS(Alignment)
KOVA_RICH_ACCESS(PAAlignment)
KOVA_RICH_ACCESS(PAFirstIndent)
KOVA_RICH_ACCESS(PALeftIndent)
KOVA_RICH_ACCESS(PARightIndent)
KOVA_RICH_ACCESS(PANumbering)
KOVA_RICH_ACCESS(TAColor)
KOVA_RICH_ACCESS(TAStyle)
KOVA_RICH_ACCESS(TAProtected)
#undef KOVA_RICH_ACCESS
KOVA_READONLY_PROPERTY_ACCESS(PropertyCanUndo, CanUndo)
