// TComboBox, the drop-down list of forms: a pop-up button whose menu holds the items. The
// user picks one of the items; there is no editable text. Items count from 0 here (the
// menu counts from 1); ItemIndex is -1 while none is chosen.
#pragma once

#include "platform/popup_button.h"
#include "widgets/controls/win_control.h"

class TComboBox;

class PropertyComboItemStrings
    : public TIndexedProperty<PropertyComboItemStrings, TComboBox, AnsiString const&, AnsiString> {
 public:
  KOVA_INDEXED_PROPERTY_MEMBERS(PropertyComboItemStrings)
  // Assigning the whole property is not available.
  [[noreturn]] PropertyComboItemStrings& operator=(PropertyComboItemStrings const&);
};

// The item list: Add appends an item, Strings[i] reads and replaces the text of item i.
class PropertyComboItems {
 public:
  explicit PropertyComboItems(TComboBox* owner) : Strings(owner), mOwner(owner) {}
  PropertyComboItems(PropertyComboItems const&) = delete;
  // Assigning one item list to another is not available.
  [[noreturn]] PropertyComboItems& operator=(PropertyComboItems const&);

  void Add(AnsiString const& text);
  PropertyComboItemStrings Strings;

 private:
  TComboBox* mOwner;
};

class PropertyComboItemIndex : public TProperty<PropertyComboItemIndex, TComboBox, int32_t> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyComboItemIndex)
};
class PropertyComboStyle : public TProperty<PropertyComboStyle, TComboBox, int32_t> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyComboStyle)
};

class TComboBox : public LPopupButton, public TWinControl {
 public:
  static SPaneInfo const sDefaultPaneInfo;  // 120 x 20
  static constexpr ResIDT kItemsMenuID = 12345;

  explicit TComboBox(TComponent* owner);
  explicit TComboBox(LStream* stream);

  PropertyComboItems Items{this};
  PropertyComboItemIndex ItemIndex{this};
  PropertyComboStyle Style{this};
  TNotifyEvent OnChange;  // after every change of the chosen item

  virtual void Clear();  // no items
  // Every item's text followed by a carriage return, then a zero byte, in a new buffer the
  // caller frees with delete[]; null when it cannot be had.
  virtual char* GetItemList();
  // The text of the chosen item; setting it does nothing.
  AnsiString const& GetProperty_Text() override;
  AnsiString const& SetProperty_Text(AnsiString const& text) override;
  char const* GetProperty_Text_cstr() override;
  // The empty text outside 0 .. count - 1; writing there does nothing.
  virtual AnsiString const& GetProperty_StringByIndex(int index);
  virtual AnsiString const& SetProperty_StringByIndex(int index, AnsiString const& text);

  void Add(AnsiString const& text);
  int32_t GetItemIndex();
  int32_t SetItemIndex(int32_t index);  // the index then current (kept within the items)
  int32_t GetStyle() { return 2; }      // always the fixed list
  int32_t SetStyle(int32_t style) { return style; }

  void BroadcastValueMessage() override;  // then OnChange
  void Draw(QRegion const* region) override;
  bool TrackHotSpot(int16_t part, Point localPt, int16_t modifiers) override;

 private:
  void FinishConstruction();
  AnsiString mItemText;  // the result of the last indexed read
};

KOVA_INDEXED_PROPERTY_ACCESS(PropertyComboItemStrings, StringByIndex)

inline void PropertyComboItems::Add(AnsiString const& text) { mOwner->Add(text); }

inline PropertyComboItemIndex::ResultType PropertyComboItemIndex::Get(TComboBox* owner) {
  return owner->GetItemIndex();
}
inline PropertyComboItemIndex::ResultType PropertyComboItemIndex::Set(TComboBox* owner, int32_t const& index) {
  return owner->SetItemIndex(index);
}
inline PropertyComboStyle::ResultType PropertyComboStyle::Get(TComboBox* owner) { return owner->GetStyle(); }
inline PropertyComboStyle::ResultType PropertyComboStyle::Set(TComboBox* owner, int32_t const& style) {
  return owner->SetStyle(style);
}
