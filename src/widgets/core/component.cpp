/*
 * Keeps the ownership tree of components, stores their basic property values and raises their
 * events. Each component points up to its owner and lists those it owns, and a change of owner
 * updates both sides. The Evt methods turn an event record into modifier state and a position or
 * key, then call the matching closure with the component as sender. Two static pointers shared by
 * all components note the active control and the pressed one; mouse-down sets both, and a
 * component being destroyed clears those that name it.
 */
#include "widgets/core/component.h"

#include <algorithm>

TComponent* TComponent::sActiveControl = nullptr;
TComponent* TComponent::sMouseMoveControl = nullptr;

TComponent::TComponent(TComponent* owner) : mOwner(owner) {
  if (owner) owner->AddComponent(this);
}

TComponent::~TComponent() {
  // Leaves the owner's list first, so that no pointer to a destroyed component stays there.
  Owner = nullptr;
  if (sActiveControl == this) sActiveControl = nullptr;
  if (sMouseMoveControl == this) sMouseMoveControl = nullptr;
  // The owned components live on, without an owner.
  for (TComponent* component : Components) component->mOwner = nullptr;
}

TComponent* TComponent::FindComponent(AnsiString name) {
  if (Name == name) return this;
  for (TComponent* component : Components) {
    if (TComponent* found = component->FindComponent(name)) return found;
  }
  return nullptr;
}

TForm* TComponent::GetOwningForm() {
  for (TComponent* c = this; c; c = c->mOwner) {
    if (TForm* form = c->AsForm()) return form;
  }
  return nullptr;
}

void* TComponent::GetMacObjectHandle() { return mMacObjectHandle; }

AnsiString const& TComponent::GetProperty_Caption() { return mCaptionText; }

AnsiString const& TComponent::SetProperty_Caption(AnsiString const& caption) {
  mCaptionText = caption;
  return mCaptionText;
}

char const* TComponent::GetProperty_Caption_cstr() { return mCaptionText.c_str(); }

intptr_t TComponent::GetProperty_Tag() { return mTagValue; }

intptr_t TComponent::SetProperty_Tag(intptr_t tag) { return mTagValue = tag; }

int TComponent::GetProperty_Cursor() { return mCursorValue; }

int TComponent::SetProperty_Cursor(int cursor) { return mCursorValue = cursor; }

TComponent* TComponent::GetProperty_Owner() { return mOwner; }

TComponent* TComponent::SetProperty_Owner(TComponent* owner) {
  // Going on would remove and re-add the component, moving it to the end of the owner's list.
  if (owner == mOwner) return mOwner;
  // An owner inside this component's own tree would make the ownership a cycle, which
  // the searches up and down the tree could never leave: refused.
  for (TComponent* c = owner; c; c = c->mOwner) {
    // If A owns B, making B the owner of A walks from B up to A and stops with A unchanged. Naming
    // a component as its own owner is refused at the first step.
    if (c == this) return mOwner;
  }
  // The old owner must be told before mOwner is overwritten; a null owner simply leaves the
  // component detached.
  if (mOwner) mOwner->RemoveComponent(this);
  mOwner = owner;
  if (mOwner) mOwner->AddComponent(this);
  return mOwner;
}

void TComponent::GetEventMousePosition(EventRecord const& event, SPoint32& position) {
  position.h = event.where.h;
  position.v = event.where.v;
}

TShiftState TComponent::GetEventModifierState(EventRecord const& event) {
  TShiftState shift = 0;
  // Left and right keys share one bit: Shift with the right Control key gives 1 + 4 = 5.
  if (event.modifiers & (shiftKey | rightShiftKey)) shift |= ssShift;
  if (event.modifiers & (optionKey | rightOptionKey)) shift |= ssOption;
  if (event.modifiers & (controlKey | rightControlKey)) shift |= ssControl;
  if (event.modifiers & cmdKey) shift |= ssCommand;
  return shift;
}

void TComponent::EvtMouseDown(SMouseDownEvent& event) {
  // Both pointers are set before the handler test, so a press is recorded even when nobody
  // listens.
  sActiveControl = this;
  sMouseMoveControl = this;
  if (OnMouseDown.IsEmpty()) return;
  SPoint32 position;
  GetEventMousePosition(event.macEvent, position);
  OnMouseDown(this, 0, GetEventModifierState(event.macEvent), position.h, position.v);
}

void TComponent::EvtMouseUp(EventRecord const& event) {
  sMouseMoveControl = nullptr;
  if (OnMouseUp.IsEmpty()) return;
  SPoint32 position;
  GetEventMousePosition(event, position);
  OnMouseUp(this, 0, GetEventModifierState(event), position.h, position.v);
}

void TComponent::EvtMouseMove(EventRecord const& event) {
  if (OnMouseMove.IsEmpty()) return;
  SPoint32 position;
  GetEventMousePosition(event, position);
  OnMouseMove(this, GetEventModifierState(event), position.h, position.v);
}

void TComponent::EvtClick(EventRecord const&) { OnClick(this); }

void TComponent::EvtDoubleClick(EventRecord const&) {
  // Without a double-click handler the event still counts as a click.
  if (!OnDblClick.IsEmpty())
    OnDblClick(this);
  else
    OnClick(this);
}

void TComponent::EvtEnter() { OnEnter(this); }

void TComponent::EvtExit() { OnExit(this); }

void TComponent::RaiseKey(TKeyEvent const& closure, EventRecord& event) {
  if (closure.IsEmpty()) return;
  unsigned short key = static_cast<unsigned short>((event.message & keyCodeMask) >> 8);
  closure(this, key, GetEventModifierState(event));
  // Only the key code byte is replaced, and the mask keeps a larger value out of the neighbouring
  // bits. If the handler clears the key, 0x240D becomes 0x000D, with its character intact.
  event.message = (event.message & ~keyCodeMask) | (static_cast<uint32_t>(key & 0xFF) << 8);
}

void TComponent::EvtKeyDown(EventRecord& event) { RaiseKey(OnKeyDown, event); }

void TComponent::EvtKeyUp(EventRecord& event) { RaiseKey(OnKeyUp, event); }

bool TComponent::EvtKeyPress(EventRecord const& event) {
  if (event.modifiers & cmdKey) return false;
  if (OnKeyPress.IsEmpty()) return false;
  // The handler gets a copy and the event is const, so only a final value of 0 is reported back.
  char key = static_cast<char>(event.message & charCodeMask);
  OnKeyPress(this, key);
  return key == 0;
}

void TComponent::AddComponent(TComponent* component) {
  if (!component) return;
  // Each component is listed once, so a single removal is enough.
  if (std::find(Components.begin(), Components.end(), component) != Components.end()) return;
  Components.push_back(component);
}

// Takes the component off the list without touching its mOwner, which SetProperty_Owner updates
// itself.
void TComponent::RemoveComponent(TComponent* component) {
  if (!component || Components.empty()) return;
  auto it = std::find(Components.begin(), Components.end(), component);
  if (it != Components.end()) Components.erase(it);
}
