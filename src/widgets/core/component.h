// The roots of the widget framework: TObject, TPersistent, TDragObject, TCommonDialog and
// TComponent, the owner of named sub-components that raises the standard events through
// its closures.
//
// Ownership: an owner records the components that name it as owner but never deletes
// them; whoever created a component deletes it. A component that outlives its owner is
// left without one.
#pragma once

#include <cstdint>
#include <vector>

#include "widgets/core/ansi_string.h"
#include "widgets/core/closure.h"
#include "widgets/core/event_record.h"
#include "widgets/core/property.h"

class TComponent;
class TForm;

class TObject {
 public:
  virtual ~TObject() = default;
};

class TPersistent : public TObject {};

// What a drag carries from the control where it starts to the one where it is dropped.
class TDragObject : public TObject {};

// The root of the common dialogs; Execute runs the dialog.
class TCommonDialog {
 public:
  TCommonDialog() = default;
  TCommonDialog(TCommonDialog const&) = delete;
  TCommonDialog& operator=(TCommonDialog const&) = delete;
  virtual ~TCommonDialog() = default;

  virtual bool Execute() { return false; }

  AnsiString Title;
};

// ---------------------------------------------------------------------------------------
// The property objects of TComponent.

class PropertyCursor : public TProperty<PropertyCursor, TComponent, int> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyCursor)
};

class PropertyCaption
    : public TProperty<PropertyCaption, TComponent, AnsiString const&, AnsiString> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyCaption)
  char const* c_str() const;
};

class PropertyOwner : public TProperty<PropertyOwner, TComponent, TComponent*> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyOwner)
};

// The tag holds a pointer-sized integer, so that a pointer can be kept in it.
class Property_Tag : public TProperty<Property_Tag, TComponent, intptr_t> {
 public:
  KOVA_PROPERTY_MEMBERS(Property_Tag)
};

// ---------------------------------------------------------------------------------------

class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* owner = nullptr);
  TComponent(TComponent const&) = delete;
  TComponent& operator=(TComponent const&) = delete;
  ~TComponent() override;

  PropertyCursor Cursor{this};
  PropertyCaption Caption{this};
  AnsiString Name;
  PropertyOwner Owner{this};
  Property_Tag Tag{this};
  // The component handles Return and Enter itself (the form's default button is not
  // pressed while it has the focus), and the Tab key.
  bool WantReturns = false;
  bool WantTabs = false;

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;

  // The form that last dispatched a mouse-down to this component (set by the form just
  // before it dispatches a click; read by the controls' hot-spot tracking); null until then.
  TForm* mOwningForm = nullptr;

  // The components that name this one as owner, in the order they were added.
  std::vector<TComponent*> Components;

  // The component that has the focus as far as the framework knows, and the one last
  // pressed with the mouse (cleared on mouse-up).
  static TComponent* sActiveControl;
  static TComponent* sMouseMoveControl;
  static TComponent* GetActiveControl() { return sActiveControl; }
  static void SetActiveControl(TComponent* control) { sActiveControl = control; }

  // This component when its Name equals the name (case matters), else the first match
  // found depth first through Components in list order; null when nothing matches.
  TComponent* FindComponent(AnsiString name);
  // The first of this component, its owner, the owner's owner ... that is a form.
  TForm* GetOwningForm();

  virtual void* GetMacObjectHandle();
  virtual AnsiString const& GetProperty_Caption();
  virtual AnsiString const& SetProperty_Caption(AnsiString const& caption);
  virtual char const* GetProperty_Caption_cstr();
  virtual intptr_t GetProperty_Tag();
  virtual intptr_t SetProperty_Tag(intptr_t tag);
  virtual int GetProperty_Cursor();
  virtual int SetProperty_Cursor(int cursor);
  virtual TComponent* GetProperty_Owner();
  // Moves the component to the new owner's Components; returns the owner now held.
  virtual TComponent* SetProperty_Owner(TComponent* owner);
  virtual void GetEventMousePosition(EventRecord const& event, SPoint32& position);
  virtual TShiftState GetEventModifierState(EventRecord const& event);
  virtual void EvtMouseDown(SMouseDownEvent& event);
  virtual void EvtMouseUp(EventRecord const& event);
  virtual void EvtMouseMove(EventRecord const& event);
  virtual void EvtClick(EventRecord const& event);
  virtual void EvtDoubleClick(EventRecord const& event);
  virtual void EvtEnter();
  virtual void EvtExit();
  // A handler may change or clear the key code; it is stored back into the event.
  virtual void EvtKeyDown(EventRecord& event);
  virtual void EvtKeyUp(EventRecord& event);
  // True when the handler swallowed the key (set the character to 0). Not raised while
  // Command is held.
  virtual bool EvtKeyPress(EventRecord const& event);
  virtual void AddComponent(TComponent* component);
  virtual void RemoveComponent(TComponent* component);

  // The form part of this component; null for everything that is not a form (forms
  // override it).
  virtual TForm* AsForm() { return nullptr; }

 protected:
  // A toolbox handle a subclass keeps for GetMacObjectHandle; null unless set.
  void* mMacObjectHandle = nullptr;

 private:
  void RaiseKey(TKeyEvent const& closure, EventRecord& event);

  intptr_t mTagValue = 0;
  AnsiString mCaptionText;
  int mCursorValue = 0;
  TComponent* mOwner = nullptr;
};

KOVA_PROPERTY_ACCESS(PropertyCursor, Cursor)
KOVA_PROPERTY_ACCESS(PropertyCaption, Caption)
KOVA_PROPERTY_ACCESS(PropertyOwner, Owner)
KOVA_PROPERTY_ACCESS(Property_Tag, Tag)

inline char const* PropertyCaption::c_str() const {
  return PropertyOwnerObject()->GetProperty_Caption_cstr();
}
