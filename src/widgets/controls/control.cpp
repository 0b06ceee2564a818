/*
 * Gives a pane the properties and events of a form control. Position, size, visibility and
 * enabling are read from the pane on each call, while alignment, colour and text are kept in the
 * control. Changes that affect layout are passed to the parent when it is an aligner. A drag
 * starts in BeginDrag, which files the dragged object under a number; the drop callbacks turn that
 * number back into the object, and the control that handles the drop is left in sDropTarget for
 * the end-of-drag event.
 */
#include "widgets/controls/control.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>

#include "platform/commander.h"
#include "platform/mouse_polling.h"
#include "platform/port.h"
#include "platform/stream.h"
#include "platform/ticks.h"
#include "platform/window.h"
#include "widgets/controls/aligner.h"

// Shared by all controls: null from the start of a drag until a control's drop handler has run.
TControl* TControl::sDropTarget = nullptr;
int (*TControl::sGetScreenCursor)() = nullptr;
void (*TControl::sSetScreenCursor)(int) = nullptr;

namespace {

// Panes and their controls.
std::unordered_map<LPane const*, TControl*>& WrappedPanes() {
  // A local static is created at first use, so the map is ready even for a control built during
  // static initialisation.
  static std::unordered_map<LPane const*, TControl*> panes;
  return panes;
}

// The objects that drags carry, by the number their item holds. Only live entries are
// found, so a stale number from an ended drag reaches nothing.
std::map<uint32_t, TObject*>& LiveDragObjects() {
  static std::map<uint32_t, TObject*> objects;
  return objects;
}
uint32_t sNextDragObjectID = 1;

LWindow* CurrentWindow() {
  LPort* port = LPort::GetCurrent();
  return port != nullptr ? port->GetWindow() : nullptr;
}

LWindow* WindowOf(LView* view) {
  if (view == nullptr) return nullptr;
  // A control may sit directly in a window, so the view itself is tested before its container is
  // asked for.
  if (auto* w = dynamic_cast<LWindow*>(view)) return w;
  return view->GetContainingWindow();
}

constexpr int kCursorDrag = 14;
constexpr int kCursorNoDrop = 15;

void ShowDragCursor(int code) {
  if (TControl::sSetScreenCursor != nullptr) TControl::sSetScreenCursor(code);
}

}  // namespace

// The drop area starts in the window of the current port, if there is one; setting Parent later
// moves it to the parent's window. A null pane throws before the body runs, so it never becomes a
// key in the map.
TControl::TControl(LPane* pane, TComponent* owner)
    : TComponent(owner), LDragAndDrop(CurrentWindow(), pane), mPane(ThrowIfNil(pane, "control pane")) {
  // Kept for every control, also one that is its own pane: while it is being built or torn
  // down, its type cannot be asked of the pane.
  WrappedPanes()[pane] = this;
}

// The delegated constructor has finished by the time the name is read, so if the read throws, the
// destructor runs and takes the pane out of the map again.
TControl::TControl(LStream* stream, LPane* pane) : TControl(pane, nullptr) {
  std::string name = stream->ReadPString();
  Name = AnsiString(name.data(), int(name.size()));
}

TControl::~TControl() {
  RemoveFromDropAreaList();
  // Keeps BeginDrag from handing a destroyed control to OnEndDrag when a drop leads to its
  // deletion.
  if (sDropTarget == this) sDropTarget = nullptr;
  Parent = nullptr;
  // Clearing Parent goes through the setter, which registers a drop area again, so it has to be
  // removed a second time.
  RemoveFromDropAreaList();
  auto it = WrappedPanes().find(mPane);
  // The entry is erased only if it is still this control's; a later control for the same pane
  // would have replaced it.
  if (it != WrappedPanes().end() && it->second == this) WrappedPanes().erase(it);
}

// Looks up the address only and never reads the pane, so it also works while the pane is being
// built or torn down.
TControl* TControl::FromPane(LPane const* pane) {
  if (pane == nullptr) return nullptr;
  auto it = WrappedPanes().find(pane);
  return it != WrappedPanes().end() ? it->second : nullptr;
}

// Lays out all of the parent's controls again; without a parent, or with one that is not an
// aligner, nothing happens.
void TControl::RealignParent() {
  if (auto* aligner = dynamic_cast<CAligner*>(mPane->GetSuperView())) aligner->AlignControls();
}

// ---------------------------------------------------------------------------------------
// Geometry.

int32_t TControl::GetProperty_Left() {
  SPoint32 loc;
  mPane->GetFrameLocation(loc);
  // Both locations are in the same coordinates, so the difference is the offset in the parent: 130
  // in a parent at 100 gives 30.
  if (LView* super = mPane->GetSuperView()) {
    SPoint32 s;
    super->GetFrameLocation(s);
    return loc.h - s.h;
  }
  return loc.h;
}

int32_t TControl::SetProperty_Left(int32_t left) {
  // An aligned control's position belongs to the aligner, so the request is ignored, though the
  // value asked for is still returned.
  if (mAlign != alNone) return left;
  int32_t current = GetProperty_Left();
  // The pane moves by a distance, not to a place: from 30 to 50 is a move of 20. The 64-bit
  // subtraction cannot overflow before it is clamped.
  if (left != current) mPane->MoveBy(ClampImage(int64_t(left) - current), 0, true);
  return left;
}

int32_t TControl::GetProperty_Top() {
  SPoint32 loc;
  mPane->GetFrameLocation(loc);
  if (LView* super = mPane->GetSuperView()) {
    SPoint32 s;
    super->GetFrameLocation(s);
    return loc.v - s.v;
  }
  return loc.v;
}

int32_t TControl::SetProperty_Top(int32_t top) {
  if (mAlign != alNone) return top;
  int32_t current = GetProperty_Top();
  if (top != current) mPane->MoveBy(0, ClampImage(int64_t(top) - current), true);
  return top;
}

int32_t TControl::GetProperty_Width() {
  SDimension16 size;
  mPane->GetFrameSize(size);
  return size.width;
}

int32_t TControl::SetProperty_Width(int32_t width) {
  SDimension16 size;
  mPane->GetFrameSize(size);
  mPane->ResizeFrameTo(int16_t(width), size.height, true);
  // Runs whatever this control's own alignment is, unlike the change of visibility, which realigns
  // only for an aligned control.
  RealignParent();
  return width;
}

int32_t TControl::GetProperty_Height() {
  SDimension16 size;
  mPane->GetFrameSize(size);
  return size.height;
}

int32_t TControl::SetProperty_Height(int32_t height) {
  SDimension16 size;
  mPane->GetFrameSize(size);
  mPane->ResizeFrameTo(size.width, int16_t(height), true);
  RealignParent();
  return height;
}

// The client area is the whole frame, with nothing taken off for a border.
int32_t TControl::GetProperty_ClientWidth() { return GetProperty_Width(); }
int32_t TControl::SetProperty_ClientWidth(int32_t width) { return SetProperty_Width(width); }
int32_t TControl::GetProperty_ClientHeight() { return GetProperty_Height(); }
int32_t TControl::SetProperty_ClientHeight(int32_t height) { return SetProperty_Height(height); }

TRect TControl::GetProperty_ClientRect() {
  return TRect{0, 0, GetProperty_ClientHeight(), GetProperty_ClientWidth()};
}

// Only the size of the rectangle counts: top 10 and bottom 60 set a height of 50 and move nothing.
// An aligner parent lays out twice, first with the old width.
TRect TControl::SetProperty_ClientRect(TRect const& rect) {
  SetProperty_ClientHeight(rect.bottom - rect.top);
  SetProperty_ClientWidth(rect.right - rect.left);
  return rect;
}

int32_t TControl::GetProperty_Align() { return mAlign; }

int32_t TControl::SetProperty_Align(int32_t align) {
  if (align == mAlign) return align;
  // Stored before the layout runs, so that code called from it reads the new alignment.
  mAlign = align;
  RealignParent();
  return align;
}

// ---------------------------------------------------------------------------------------
// State.

bool TControl::GetProperty_Visible() { return mPane->GetVisibleState() != ETriState::Off; }

bool TControl::SetProperty_Visible(bool visible) {
  if (visible)
    mPane->Show();
  else
    mPane->Hide();
  if (mAlign != alNone) RealignParent();
  return visible;
}

bool TControl::GetProperty_Showing() { return mPane->IsVisible(); }

bool TControl::GetProperty_Enabled() { return mPane->IsEnabled(); }

bool TControl::SetProperty_Enabled(bool enabled) {
  if (enabled)
    mPane->Enable();
  else
    mPane->Disable();
  return enabled;
}

TColor TControl::GetProperty_Color() { return ConvertToWindowsColour(mColour); }

TColor TControl::SetProperty_Color(TColor colour) {
  RGBColor c = ConvertToMacColour(colour);
  // Compared after conversion, so two values that convert to the same colour cause no redraw.
  if (c == mColour) return colour;
  mColour = c;
  mPane->Refresh();
  return colour;
}

// A plain control has no checked state: it reads false, and setting it stores nothing.
bool TControl::GetProperty_Checked() { return false; }
bool TControl::SetProperty_Checked(bool checked) { return checked; }

int32_t TControl::GetProperty_MinHeight() { return mMinHeight; }
int32_t TControl::SetProperty_MinHeight(int32_t v) { return mMinHeight = v; }
int32_t TControl::GetProperty_MinWidth() { return mMinWidth; }
int32_t TControl::SetProperty_MinWidth(int32_t v) { return mMinWidth = v; }
int32_t TControl::GetProperty_MaxHeight() { return mMaxHeight; }
int32_t TControl::SetProperty_MaxHeight(int32_t v) { return mMaxHeight = v; }
int32_t TControl::GetProperty_MaxWidth() { return mMaxWidth; }
int32_t TControl::SetProperty_MaxWidth(int32_t v) { return mMaxWidth = v; }

// ---------------------------------------------------------------------------------------
// Caption, text and tag.

AnsiString const& TControl::SetProperty_Caption(AnsiString const& caption) {
  AnsiString const& stored = TComponent::SetProperty_Caption(caption);
  // The pane takes a length-prefixed title: the first 255 bytes.
  int length = std::min(stored.Length(), 255);
  mPane->SetDescriptor(std::string(stored.c_str(), size_t(length)));
  // The full caption is returned even when the title was cut: 300 bytes stay stored while the pane
  // gets 255.
  return stored;
}

AnsiString const& TControl::GetProperty_Text() { return mText; }

AnsiString const& TControl::SetProperty_Text(AnsiString const& text) {
  mText = text;
  // Setting the text also sets the caption and so the pane's title; setting the caption alone
  // leaves the text as it was.
  Caption = mText;
  return mText;
}

char const* TControl::GetProperty_Text_cstr() {
  // Called for its effect, since an override may refresh mText. One that keeps its text elsewhere
  // must override this method as well, as TComboBox does.
  GetProperty_Text();
  return mText.c_str();
}

// Counts up to the first zero byte, so a text with one inside reports less than its stored length.
int TControl::GetTextLen() { return int(std::strlen(GetProperty_Text_cstr())); }

int TControl::GetTextBuf(char* buf, int n) {
  if (buf == nullptr) return 0;
  char const* text = GetProperty_Text_cstr();
  int count = std::max(0, std::min(int(std::strlen(text)), n));
  std::memcpy(buf, text, size_t(count));
  buf[count] = 0;
  return count;
}

void TControl::SetTextBuf(char const* text) { Text = AnsiString(text); }

// The pane's user constant holds 32 bits while a tag may hold a pointer: the full tag is
// kept, and the pane's constant stands for it as long as it still holds the tag's low bits
// (someone who changed the constant since gets the constant).
intptr_t TControl::GetProperty_Tag() {
  intptr_t stored = TComponent::GetProperty_Tag();
  int32_t con = mPane->GetUserCon();
  // Tag 0x100000005 leaves 5 in the pane; while that 5 stands, the full tag is returned. If the
  // constant becomes 7, then 7 is returned and replaces the stored tag.
  if (int32_t(stored) == con) return stored;
  return TComponent::SetProperty_Tag(con);
}

intptr_t TControl::SetProperty_Tag(intptr_t tag) {
  TComponent::SetProperty_Tag(tag);
  mPane->SetUserCon(int32_t(tag));
  return tag;
}

// ---------------------------------------------------------------------------------------
// Parent.

LView* TControl::GetProperty_Parent() { return mPane->GetSuperView(); }

// Climbs from the view to the top, counting the view itself. Putting a pane inside itself or a
// descendant would close the chain of parents into a loop. A null view is never inside.
bool TControl::IsInsideOwnPane(LView* view) const {
  for (LPane const* v = view; v != nullptr; v = v->GetSuperView())
    if (v == mPane) return true;
  return false;
}

LView* TControl::SetProperty_Parent(LView* view) {
  if (IsInsideOwnPane(view)) return mPane->GetSuperView();  // refused
  // Read before the move, because they are relative to the old parent: a control at 30 there is
  // placed at 30 in the new one.
  int32_t left = GetProperty_Left();
  int32_t top = GetProperty_Top();
  mPane->PutInside(view, true);
  mPane->PlaceInSuperImageAt(left, top, true);
  if (view != nullptr) {
    if (auto* commander = dynamic_cast<LCommander*>(mPane)) {
      // The nearest enclosing view that is a commander becomes the superior; if none is found, the
      // previous one stays.
      for (LPane* v = view; v != nullptr; v = v->GetSuperView()) {
        if (auto* super = dynamic_cast<LCommander*>(v)) {
          commander->SetSuperCommander(super);
          break;
        }
      }
    }
  }
  if (mAlign != alNone)
    if (auto* aligner = dynamic_cast<CAligner*>(view)) aligner->AlignControls();
  // Drop areas are registered by window, and the new parent may be in another one.
  RemoveFromDropAreaList();
  AddDropArea(WindowOf(view));
  return view;
}

void TControl::RemoveFromDropAreaList() { RemoveDropArea(); }

// ---------------------------------------------------------------------------------------
// Painting and coordinates.

void TControl::GetLocalCanvasRect(Rect& rect) { mPane->CalcLocalFrameRect(rect); }

void TControl::Repaint() { mPane->Draw(nullptr); }

void TControl::Invalidate() { mPane->Refresh(); }

void TControl::EvtPaint() { OnPaint(this); }

void TControl::GetEventMousePosition(EventRecord const& event, SPoint32& position) {
  Point p = event.where;
  mPane->GlobalToPortPoint(p);
  mPane->PortToLocalPoint(p);
  position.h = p.h;
  position.v = p.v;
  // A view has local coordinates of its own; for other panes the frame's corner must be taken off.
  // A click at 45 in a frame that begins at 30 gives 15.
  if (dynamic_cast<LView*>(mPane) == nullptr) {
    Rect frame;
    mPane->CalcLocalFrameRect(frame);
    position.h -= frame.left;
    position.v -= frame.top;
  }
}

TPoint TControl::ScreenToClient(TPoint const& point) {
  EventRecord event;
  event.where = Point{int16_t(point.y), int16_t(point.x)};
  SPoint32 local;
  GetEventMousePosition(event, local);
  return TPoint{local.h, local.v};
}

// The reverse of ScreenToClient: the frame's corner is added first, then the point goes through
// port to global coordinates. Point holds 16 bits, so 40000 is clamped to 32767.
TPoint TControl::ClientToScreen(TPoint const& point) {
  int32_t h = point.x, v = point.y;
  if (dynamic_cast<LView*>(mPane) == nullptr) {
    Rect frame;
    mPane->CalcLocalFrameRect(frame);
    h += frame.left;
    v += frame.top;
  }
  Point p{int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)),
          int16_t(std::clamp<int32_t>(h, INT16_MIN, INT16_MAX))};
  mPane->LocalToPortPoint(p);
  mPane->PortToGlobalPoint(p);
  return TPoint{p.h, p.v};
}

// ---------------------------------------------------------------------------------------
// Drag and drop.

TObject* TControl::GetDragObject(DragReference drag) {
  // Accepts only a drag of a single item in the format BeginDrag makes, four bytes of its own
  // flavour; anything else gives null.
  if (drag == nullptr || drag->items.size() != 1) return nullptr;
  const SDragItem& item = drag->items.front();
  if (item.flavor != kDragObjectFlavor || item.data.size() != 4) return nullptr;
  uint32_t id;
  std::memcpy(&id, item.data.data(), 4);
  auto it = LiveDragObjects().find(id);
  return it != LiveDragObjects().end() ? it->second : nullptr;
}

SPoint32 TControl::DragPosition() {
  EventRecord event;
  // The drop callbacks are given no mouse position, so the current one is read.
  event.where = UMousePolling::CurrentPosition();
  SPoint32 position;
  GetEventMousePosition(event, position);
  return position;
}

void TControl::BeginDrag(bool, int) {
  if (!LDropArea::DragAndDropIsPresent()) return;
  EventRecord event;
  event.what = mouseDown;
  event.when = TickCount();
  event.where = UMousePolling::CurrentPosition();
  UMousePolling::WaitMoved(event.where);

  int savedCursor = sGetScreenCursor != nullptr ? sGetScreenCursor() : 0;
  ShowDragCursor(kCursorNoDrop);

  // The handler may supply an object to drag, which this method then owns and deletes; otherwise
  // the control itself is dragged.
  TDragObject* created = nullptr;
  OnStartDrag(this, created);
  TObject* dragged = created != nullptr ? static_cast<TObject*>(created) : this;

  sDropTarget = nullptr;
  uint32_t id = sNextDragObjectID++;
  // After 0xFFFFFFFF the counter wraps, and 0 is skipped.
  if (sNextDragObjectID == 0) sNextDragObjectID = 1;
  LiveDragObjects()[id] = dragged;
  try {
    LDragTask task(event, Rect{}, 1, kDragObjectFlavor, &id, 4, flavorSenderOnly);
    task.DoDrag();
    // The created object is still alive here. A null sDropTarget tells the handler that no control
    // handled the drop.
    if (!OnEndDrag.IsEmpty()) {
      SPoint32 position = DragPosition();
      OnEndDrag(this, sDropTarget, position.h, position.v);
    }
  } catch (...) {
    // The number is withdrawn before the object is deleted, here and on the normal path, so a
    // lookup cannot return a deleted object.
    LiveDragObjects().erase(id);
    delete created;
    ShowDragCursor(savedCursor);
    throw;
  }
  LiveDragObjects().erase(id);
  delete created;
  ShowDragCursor(savedCursor);
}

bool TControl::PreparetoBeDragged(Rect& rect) {
  if (DragMode != 1 || OnStartDrag.IsEmpty()) return false;
  mPane->FocusDraw();
  mPane->ApplyForeAndBackColors();
  mPane->CalcLocalFrameRect(rect);
  return true;
}

bool TControl::ItemIsAcceptable(DragReference drag, ItemReference) {
  TObject* source = GetDragObject(drag);
  if (source == nullptr) return false;
  bool accept = false;
  if (!OnDragOver.IsEmpty()) {
    SPoint32 position = DragPosition();
    TDragState state = LDropArea::GetCurrentDropArea() == this ? dsDragMove : dsDragEnter;
    // A handler that leaves the flag alone accepts the drag; with no handler at all it is refused.
    accept = true;
    OnDragOver(this, source, position.h, position.v, state, accept);
  }
  ShowDragCursor(accept ? kCursorDrag : kCursorNoDrop);
  return accept;
}

void TControl::EnterDropArea(DragReference drag, bool acceptable) {
  LDragAndDrop::EnterDropArea(drag, acceptable);
}

void TControl::InsideDropArea(DragReference drag) { LDragAndDrop::InsideDropArea(drag); }

void TControl::LeaveDropArea(DragReference drag) {
  LDragAndDrop::LeaveDropArea(drag);
  // A drop has already been handled, so this is not reported as the drag leaving.
  if (sDropTarget != nullptr) return;
  TObject* source = GetDragObject(drag);
  if (OnDragOver.IsEmpty() || source == nullptr) return;
  SPoint32 position = DragPosition();
  bool accept = true;
  OnDragOver(this, source, position.h, position.v, dsDragLeave, accept);
}

void TControl::ReceiveDragItem(DragReference drag, DragAttributes, ItemReference, Rect&) {
  TObject* source = GetDragObject(drag);
  if (OnDragDrop.IsEmpty() || source == nullptr) return;
  SPoint32 position = DragPosition();
  OnDragDrop(this, source, position.h, position.v);
  // Set only after the handler returns; without a handler the drop is not recorded and the drag
  // ends with no target.
  sDropTarget = this;
}
