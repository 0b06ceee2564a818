// TControl: a component joined to one pane of the platform layer, whose geometry,
// visibility, enabling, caption and text it shows as properties, with a font, a background
// colour, a canvas, painting and drag-and-drop events.
//
// The pane is a separate object the control wraps (GetPaneObject); concrete controls derive
// from a pane class and from TControl (or TWinControl) and pass themselves as the pane.
// Positions (Left, Top) are relative to the superview's frame.
#pragma once

#include <cstdint>

#include "platform/drag_drop.h"
#include "platform/pane.h"
#include "platform/view.h"
#include "widgets/controls/canvas.h"
#include "widgets/controls/font.h"
#include "widgets/controls/graphics_types.h"
#include "widgets/core/component.h"

class TControl;
class TPopupMenu;

// Align values.
enum : int32_t {
  alNone = 0,
  alTop = 1,
  alBottom = 2,
  alLeft = 3,
  alRight = 4,
  alClient = 5,
};

#define KOVA_CONTROL_INT_PROPERTY(Class)                            \
  class Class : public TProperty<Class, TControl, int32_t> {        \
   public:                                                          \
    KOVA_PROPERTY_MEMBERS(Class)                                    \
  };
KOVA_CONTROL_INT_PROPERTY(PropertyAlign)
KOVA_CONTROL_INT_PROPERTY(PropertyLeft)
KOVA_CONTROL_INT_PROPERTY(PropertyTop)
KOVA_CONTROL_INT_PROPERTY(PropertyWidth)
KOVA_CONTROL_INT_PROPERTY(PropertyHeight)
KOVA_CONTROL_INT_PROPERTY(PropertyClientWidth)
KOVA_CONTROL_INT_PROPERTY(PropertyClientHeight)
KOVA_CONTROL_INT_PROPERTY(PropertyMinHeight)
KOVA_CONTROL_INT_PROPERTY(PropertyMinWidth)
KOVA_CONTROL_INT_PROPERTY(PropertyMaxHeight)
KOVA_CONTROL_INT_PROPERTY(PropertyMaxWidth)
#undef KOVA_CONTROL_INT_PROPERTY

class PropertyClientRect : public TProperty<PropertyClientRect, TControl, TRect> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyClientRect)
};
class PropertyColor : public TProperty<PropertyColor, TControl, TColor> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyColor)
};
class PropertyEnabled : public TProperty<PropertyEnabled, TControl, bool> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyEnabled)
};
class PropertyVisible : public TProperty<PropertyVisible, TControl, bool> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyVisible)
};
class PropertyChecked : public TProperty<PropertyChecked, TControl, bool> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyChecked)
};
class PropertyShowing : public TReadOnlyProperty<PropertyShowing, TControl, bool> {
 public:
  KOVA_READONLY_PROPERTY_MEMBERS(PropertyShowing)
};
class PropertyText : public TProperty<PropertyText, TControl, AnsiString const&, AnsiString> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyText)
  char const* c_str() const;
};
class PropertyParent : public TProperty<PropertyParent, TControl, LView*> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyParent)
};

// The closures of painting and drag and drop; the first argument is the sender.
using TPaintEvent = TClosure<TObject*>;
using TStartDragEvent = TClosure<TObject*, TDragObject*&>;            // the drag object to carry
using TEndDragEvent = TClosure<TObject*, TObject*, int, int>;         // target, x, y
using TDragDropEvent = TClosure<TObject*, TObject*, int, int>;        // source, x, y
using TDragOverEvent = TClosure<TObject*, TObject*, int, int, TDragState, bool&>;

// The flavour of the one item of a drag inside the application: 4 bytes naming the dragged
// object in the table of live drag objects.
constexpr FlavorType kDragObjectFlavor = FourCC("TDG~");

class TControl : public TComponent, public CFontOwner, public LDragAndDrop {
 public:
  TControl(LPane* pane, TComponent* owner);
  // Reads the component name (length-prefixed) that follows the pane's own data.
  TControl(LStream* stream, LPane* pane);
  ~TControl() override;

  PropertyAlign Align{this};
  PropertyCanvas Canvas{this};
  PropertyLeft Left{this};
  PropertyTop Top{this};
  PropertyWidth Width{this};
  PropertyHeight Height{this};
  PropertyClientWidth ClientWidth{this};
  PropertyClientHeight ClientHeight{this};
  PropertyClientRect ClientRect{this};
  PropertyColor Color{this};
  PropertyEnabled Enabled{this};
  PropertyVisible Visible{this};
  PropertyShowing Showing{this};
  PropertyText Text{this};
  PropertyParent Parent{this};
  PropertyChecked Checked{this};
  PropertyMinHeight MinHeight{this};
  PropertyMinWidth MinWidth{this};
  PropertyMaxHeight MaxHeight{this};
  PropertyMaxWidth MaxWidth{this};
  PropertyFont Font{this};

  int32_t DragMode = 0;  // 1: dragged when clicked
  TPopupMenu* PopupMenu = nullptr;
  // The help tag shown for the control, and whether it is shown.
  AnsiString Hint;
  bool ShowHint = false;

  TPaintEvent OnPaint;
  TStartDragEvent OnStartDrag;
  TEndDragEvent OnEndDrag;
  TDragDropEvent OnDragDrop;
  TDragOverEvent OnDragOver;

  // The control that received the last drop (null while a drag runs, and after a drag that
  // ended outside any control that took it).
  static TControl* sDropTarget;
  // The control of a pane: the pane itself when it is a control, else the control that
  // wraps it; null for none.
  static TControl* FromPane(LPane const* pane);
  // The dragged object a drag carries: null unless it has exactly one item of the flavour
  // 'TDG~' with 4 bytes naming a live drag object.
  static TObject* GetDragObject(DragReference drag);

  // Font notifications.
  void FontChanged() override {}
  void FontColourChanged() override { FontChanged(); }
  void FontSizeChanged() override { FontChanged(); }
  void FontStyleChanged() override { FontChanged(); }

  virtual LPane* GetPaneObject() const { return mPane; }
  virtual void GetLocalCanvasRect(Rect& rect);
  virtual bool PreparetoBeDragged(Rect& rect);
  void EnterDropArea(DragReference drag, bool acceptable) override;
  void LeaveDropArea(DragReference drag) override;
  void InsideDropArea(DragReference drag) override;
  bool ItemIsAcceptable(DragReference drag, ItemReference item) override;
  void ReceiveDragItem(DragReference drag, DragAttributes attributes, ItemReference item,
                       Rect& itemBounds) override;
  virtual void RemoveFromDropAreaList();

  virtual int32_t GetProperty_Align();
  virtual int32_t SetProperty_Align(int32_t align);
  virtual bool GetProperty_Checked();
  virtual bool SetProperty_Checked(bool checked);
  virtual int32_t GetProperty_ClientHeight();
  virtual int32_t SetProperty_ClientHeight(int32_t height);
  virtual int32_t GetProperty_ClientWidth();
  virtual int32_t SetProperty_ClientWidth(int32_t width);
  virtual TRect GetProperty_ClientRect();
  virtual TRect SetProperty_ClientRect(TRect const& rect);
  virtual TColor GetProperty_Color();
  virtual TColor SetProperty_Color(TColor colour);
  virtual bool GetProperty_Enabled();
  virtual bool SetProperty_Enabled(bool enabled);
  virtual int32_t GetProperty_Height();
  virtual int32_t SetProperty_Height(int32_t height);
  virtual int32_t GetProperty_Left();
  virtual int32_t SetProperty_Left(int32_t left);
  virtual LView* GetProperty_Parent();
  virtual LView* SetProperty_Parent(LView* view);
  virtual bool GetProperty_Showing();
  virtual AnsiString const& GetProperty_Text();
  virtual AnsiString const& SetProperty_Text(AnsiString const& text);
  virtual char const* GetProperty_Text_cstr();
  virtual int32_t GetProperty_Top();
  virtual int32_t SetProperty_Top(int32_t top);
  virtual bool GetProperty_Visible();
  virtual bool SetProperty_Visible(bool visible);
  virtual int32_t GetProperty_Width();
  virtual int32_t SetProperty_Width(int32_t width);
  virtual int32_t GetProperty_MinHeight();
  virtual int32_t SetProperty_MinHeight(int32_t value);
  virtual int32_t GetProperty_MinWidth();
  virtual int32_t SetProperty_MinWidth(int32_t value);
  virtual int32_t GetProperty_MaxHeight();
  virtual int32_t SetProperty_MaxHeight(int32_t value);
  virtual int32_t GetProperty_MaxWidth();
  virtual int32_t SetProperty_MaxWidth(int32_t value);
  virtual int GetTextLen();
  // Copies min(length, n) bytes and a zero byte (buf holds n + 1 bytes); the count copied.
  virtual int GetTextBuf(char* buf, int n);
  virtual void SetTextBuf(char const* text);
  virtual void Repaint();     // draws the pane now
  virtual void Invalidate();  // marks it for the next update
  virtual TPoint ScreenToClient(TPoint const& point);
  virtual TPoint ClientToScreen(TPoint const& point);
  virtual void BeginDrag(bool immediate = true, int threshold = -1);
  virtual void EvtPaint();

  AnsiString const& SetProperty_Caption(AnsiString const& caption) override;
  intptr_t GetProperty_Tag() override;
  intptr_t SetProperty_Tag(intptr_t tag) override;
  void GetEventMousePosition(EventRecord const& event, SPoint32& position) override;

  // The screen's cursor override as the drag sets and restores it; the screen object
  // installs these (without them a drag leaves the cursor alone).
  static int (*sGetScreenCursor)();
  static void (*sSetScreenCursor)(int code);

 protected:
  // Stores an align value without laying out the parent.
  void StoreAlign(int32_t align) { mAlign = align; }
  // A view that is the control's pane or lies inside it: as a parent it would make the
  // pane tree a cycle, which every walk up the tree would never leave.
  bool IsInsideOwnPane(LView* view) const;

 private:
  void RealignParent();
  SPoint32 DragPosition();

  LPane* mPane;
  AnsiString mText;
  RGBColor mColour{0xFFFF, 0xFFFF, 0xFFFF};
  int32_t mAlign = 0;
  int32_t mMinHeight = 0;
  int32_t mMinWidth = 0;
  int32_t mMaxHeight = 0;
  int32_t mMaxWidth = 0;
};

#define KOVA_CONTROL_ACCESS(Name) KOVA_PROPERTY_ACCESS(Property##Name, Name)
KOVA_CONTROL_ACCESS(Align)
KOVA_CONTROL_ACCESS(Left)
KOVA_CONTROL_ACCESS(Top)
KOVA_CONTROL_ACCESS(Width)
KOVA_CONTROL_ACCESS(Height)
KOVA_CONTROL_ACCESS(ClientWidth)
KOVA_CONTROL_ACCESS(ClientHeight)
KOVA_CONTROL_ACCESS(ClientRect)
KOVA_CONTROL_ACCESS(MinHeight)
KOVA_CONTROL_ACCESS(MinWidth)
KOVA_CONTROL_ACCESS(MaxHeight)
KOVA_CONTROL_ACCESS(MaxWidth)
KOVA_CONTROL_ACCESS(Color)
KOVA_CONTROL_ACCESS(Enabled)
KOVA_CONTROL_ACCESS(Visible)
KOVA_CONTROL_ACCESS(Checked)
KOVA_CONTROL_ACCESS(Text)
KOVA_CONTROL_ACCESS(Parent)
#undef KOVA_CONTROL_ACCESS
KOVA_READONLY_PROPERTY_ACCESS(PropertyShowing, Showing)

inline char const* PropertyText::c_str() const {
  return PropertyOwnerObject()->GetProperty_Text_cstr();
}
