/*
 * Runs a form, which is at once a window, a control with events, an aligner and a tab group, built
 * blank or from a layout resource. Event handlers may destroy the form that raised them, so each
 * form has a generation number, and the code that closes forms or runs them modally checks that
 * number before it touches a member again. Closing asks the handlers first, then hides or destroys
 * the form, and waits if a click is still being handled. Commands go to the form's menu before the
 * window. The size properties work on content sizes and add or take off the window frame.
 */
#include "widgets/controls/form.h"

#include <QWidget>
#include <algorithm>

#include "platform/quickdraw.h"
#include "platform/registrar.h"
#include "platform/resource_records.h"
#include "platform/resources.h"
#include "platform/stream.h"
#include "platform/ticks.h"
#include "platform/undoer.h"
#include "widgets/controls/application.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/graphics.h"
#include "widgets/controls/menus.h"

// 320 wide and 240 high.
Rect const TForm::sInitialBounds = MakeRect(80, 50, 400, 290);
// The generation and modal result of the form destroyed last, left behind for a ShowModal whose
// form has gone.
uint64_t TForm::sDeletedForm = 0;
int32_t TForm::sDeletedModalResult = 0;
// Raised before use, so the first form is number 1 and 0 means no form. A new form can get the
// address of a deleted one, but not its number.
uint64_t TForm::sLastGeneration = 0;

namespace {

// The same word as entry 2 of the table below.
constexpr uint32_t kSizeableAttributes = 0x3F620000;

// The window attribute words of the border styles 0 to 5.
constexpr uint32_t kBorderAttributes[6] = {0x28620000, 0x38620000, 0x3F620000,
                                           0x38620000, 0x38720000, 0x3F720000};

// Copying a closure before raising it keeps it alive while a handler destroys the form.
template <class Closure, class... Args>
void Raise(Closure const& closure, Args&&... args) {
  if (closure.IsEmpty()) return;
  Closure copy = closure;
  // Forwarding passes a variable such as canClose on as a reference, so the handler's answer comes
  // back to the caller.
  copy(std::forward<Args>(args)...);
}

}  // namespace

// The window header that a form's layout begins with, and the rest of the layout with the
// closing end of the form's subpanes taken off, so that the builder sees the subpanes as
// objects at the top of the stream, in the form.
struct SFormLayout {
  SWindowInfo info;
  std::vector<uint8_t> panes;
};

namespace {

// Takes the header fields strictly in the order AddFormResources writes them. The skipped words
// are read only to move the marker and are not checked; the end of the layout is.
SFormLayout ReadFormLayout(ResIDT ppobID) {
  LDataStream in(LResourceStore::Application().Get(FourCC("PPob"), ppobID));
  SFormLayout layout;
  in.ReadUInt16();  // stream version
  in.ReadUInt32();  // 'dopl'
  in.ReadUInt32();  // the form's class id
  in.ReadUInt32();  // 'objd'
  in.ReadUInt32();  // object data length
  in.ReadUInt32();  // the window's class id
  layout.info = ReadWindowInfo(in);
  in.ReadUInt32();  // 'begs'
  size_t rest = in.GetLength() - in.GetMarker();
  std::vector<uint8_t> bytes(rest);
  if (rest > 0) in.ReadBlock(bytes.data(), rest);
  static constexpr uint8_t kTail[8] = {'e', 'n', 'd', 's', 'e', 'n', 'd', '.'};
  // The size is tested first, as end() - 8 needs eight bytes. With 'begs' already consumed, its
  // partner 'ends' must go too: panes A and B followed by 'ends' 'end.' become A, B, 'end.'.
  if (bytes.size() < 8 || !std::equal(bytes.end() - 8, bytes.end(), kTail))
    throw LException(err_BadLayout, "a form layout must end its subpanes, then the layout");
  bytes.erase(bytes.end() - 8, bytes.end() - 4);  // keeps 'end.'
  layout.panes = std::move(bytes);
  return layout;
}

}  // namespace

// Stores two resources under one number: the window template and the layout that refers to it
// through WINDid. A change to the order or width of a field here needs the same change in
// ReadFormLayout.
void AddFormResources(ResIDT ppobID, Rect const& bounds, std::string const& title, uint32_t attributes,
                      std::function<void(LLayoutWriter&, LStream&)> const& panes) {
  auto& store = LResourceStore::Application();
  SWindResource wind;
  wind.bounds = bounds;
  wind.title = title;
  store.Add(FourCC("WIND"), ppobID, MakeWindResource(wind));
  LDataStream s;
  s.WriteUInt16(2);  // the layout as ReadFormLayout takes it
  s.WriteUInt32(FourCC("dopl"));
  s.WriteUInt32(FourCC("TFRM"));
  s.WriteUInt32(FourCC("objd"));
  // The object data length; ReadFormLayout skips it, so 0 will do.
  s.WriteUInt32(0);
  s.WriteUInt32(FourCC("wind"));
  SWindowInfo info;
  info.WINDid = ppobID;
  info.attributes = attributes;
  WriteWindowInfo(s, info);
  LLayoutWriter w(s);
  w.BeginSubPanes();
  // An empty function gives a form without subpanes; the begin and end marks are written all the
  // same, because the reader insists on them.
  if (panes) panes(w, s);
  w.EndSubPanes();
  w.End();
  store.Add(FourCC("PPob"), ppobID, s.Data());
}

namespace {

// Sets the default view and commander for the form's subpanes, and restores them.
struct SDefaultsSaver {
  // The old defaults are taken when the object is made, so it has to stand before the lines that
  // change them. The destructor puts them back even when reading the panes throws.
  LView* view = LPane::sDefaultView;
  LCommander* commander = LCommander::GetDefaultCommander();
  ~SDefaultsSaver() {
    LPane::sDefaultView = view;
    LCommander::SetDefaultCommander(commander);
  }
};

LCommander* AppCommander() { return TApplication::GetApplicationCommander(); }

}  // namespace

std::set<TForm*>& TForm::LiveForms() {
  // Made on first use, so the set exists even for a form constructed during static initialisation.
  static std::set<TForm*> forms;
  return forms;
}

std::set<uint64_t>& TForm::LiveGenerations() {
  static std::set<uint64_t> generations;
  return generations;
}

// Takes a number and not a pointer, so it can be asked about a form that no longer exists.
bool TForm::FormIsLive(uint64_t generation) { return LiveGenerations().count(generation) != 0; }

// Looks through all live forms, as nothing ties a button to one of them. The close box flag can
// stay set, because ClickedOKInGoAway tests the button pointer first.
void TForm::ForgetButton(TButton const* button) {
  if (button == nullptr) return;
  for (TForm* f : LiveForms()) {
    if (f->mDefaultButton == button) f->mDefaultButton = nullptr;
    if (f->mCancelButton == button) f->mCancelButton = nullptr;
  }
}

// Clears the forms' pointers only; the menu bar is left to its own code.
void TForm::ForgetMenu(TMainMenu const* menu) {
  if (menu == nullptr) return;
  for (TForm* f : LiveForms())
    if (f->mMenu == menu) f->mMenu = nullptr;
}

// ---------------------------------------------------------------------------------------
// Construction.

TForm::TForm(TComponent* owner)
    : LWindow(sInitialBounds, std::string(), kSizeableAttributes, AppCommander()),
      TWinControl(static_cast<LWindow*>(this), owner),
      CAligner(this),
      CTabGroup(this),
      mGeneration(++sLastGeneration) {
  InitForm();
}

// The layout that was read is a temporary, which lives until the constructor called here has
// finished.
TForm::TForm(TComponent* owner, ResIDT ppobID)
    : TForm(owner, ReadFormLayout(ppobID)) {}

TForm::TForm(TComponent* owner, SFormLayout const& layout)
    : LWindow(layout.info, AppCommander()),
      TWinControl(static_cast<LWindow*>(this), owner),
      CAligner(this),
      CTabGroup(this),
      mGeneration(++sLastGeneration) {
  // Registers the form before any pane exists, which is why the failure paths below have to take
  // it off the lists again.
  InitForm();
  try {
    SDefaultsSaver saver;
    // Panes read from the stream go into the default view and under the default commander, so both
    // must be this form before reading starts.
    LPane::sDefaultView = this;
    LCommander::SetDefaultCommander(this);
    LDataStream panes(layout.panes);
    UReanimator::ObjectsFromStream(&panes);
  } catch (...) {
    // The destructor will not run: the form leaves the lists of live forms here.
    LiveGenerations().erase(mGeneration);
    LiveForms().erase(this);
    throw;
  }
  try {
    mUndoer = new LUndoer;
    AddAttachment(mUndoer, nullptr, false);
  } catch (...) {
    // The form opens without an undoer, so later code tests the pointer before using it.
    mUndoer = nullptr;
  }
  try {
    // Runs after the whole stream is read, so that a pane being finished can find the others it
    // depends on.
    LView::FinishCreate();
  } catch (...) {
    // A pane that cannot finish (a page control without its page area): as above, and
    // the undoer goes too.
    if (mUndoer != nullptr) {
      RemoveAttachment(mUndoer);
      delete mUndoer;
    }
    LiveGenerations().erase(mGeneration);
    LiveForms().erase(this);
    throw;
  }
}

TForm::~TForm() {
  // Comes first, while the form's own members are still whole. The sender is the form's
  // TWinControl side, as in the other events.
  Raise(OnDestroy, static_cast<TObject*>(static_cast<TWinControl*>(this)));
  if (mUndoer != nullptr) {
    // Taken off before the delete, so that the window's attachment list does not keep a pointer to
    // a deleted object.
    RemoveAttachment(mUndoer);
    delete mUndoer;
    mUndoer = nullptr;
  }
  // Keeps the result where ShowModal, possibly still running further up the stack, can read it
  // once the form has gone.
  sDeletedForm = mGeneration;
  sDeletedModalResult = ModalResult;
  LiveGenerations().erase(mGeneration);
  LiveForms().erase(this);
}

void TForm::InitForm() {
  ModalResult = 0;
  mFakeMouseUpWanted = mFakeMouseUpClick = mInClick = false;
  mClosePending = mModal = mCloseBoxPressesCancel = false;
  mDefaultButton = mCancelButton = nullptr;
  mBorderStyle = bsSizeable;
  mDispatchMask = 0xFFFFFFFF;
  mQueueMask = 0;
  mWindowObjectWord = 0;
  mTask = mOwnerWord = nullptr;
  // The form is a drop area of its own window, not of the window whose port was current.
  RemoveFromDropAreaList();
  AddDropArea(this);
  // From here ForgetButton and ForgetMenu reach the form, and its generation counts as live.
  LiveForms().insert(this);
  LiveGenerations().insert(mGeneration);
  if (sDeletedForm == mGeneration) sDeletedForm = 0;
  // Last, because it reads the border style set above.
  ApplyBorderStyle();
}

void TForm::SetCancelButton(TButton* button) {
  mCancelButton = button;
  // A newly set cancel button does not take over the close box until the flag is set again.
  mCloseBoxPressesCancel = false;
}

// ---------------------------------------------------------------------------------------
// Showing and closing.

void TForm::Show() {
  bool wasVisible = IsVisible();
  LWindow::Show();
  if (IsCollapsed()) Collapse(false);
  TApplication* app = TApplication::Instance();
  // Read before Select, which can itself bring this form to the front. The target is restored
  // below only if the form was in front already.
  TForm* front = app != nullptr ? app->GetFrontForm() : nullptr;
  Select();
  // With no commander on duty and none waiting, the tab stop found becomes the one that takes the
  // keyboard when the form goes on duty.
  if (!IsOnDuty() && GetLatentSub() == nullptr) {
    if (LCommander* latent = FindLatentTabStop()) SetLatentSub(latent);
  }
  if (front == this) RestoreTarget();
  // Raised on the change from hidden to visible, not when Show is called on a form already
  // showing.
  if (!wasVisible && IsVisible()) Raise(OnShow, static_cast<TObject*>(static_cast<TWinControl*>(this)));
}

void TForm::Hide() {
  bool wasVisible = IsVisible();
  LWindow::Hide();
  if (wasVisible && !IsVisible()) Raise(OnHide, static_cast<TObject*>(static_cast<TWinControl*>(this)));
}

// Runs its own message loop until a modal result is accepted, the form is hidden or the form is
// destroyed, and gives the last result known.
int TForm::ShowModal() {
  // A copy on the stack: after a handler destroys the form, mGeneration itself can no longer be
  // read.
  uint64_t me = mGeneration;
  TObject* sender = static_cast<TWinControl*>(this);
  ModalResult = 0;
  mModal = true;
  // The other windows become inactive.
  for (int n = 1; LWindow* w = FindNthWindow(n); ++n)
    if (w != this && w->IsActive()) w->Deactivate();
  // The window system keeps input and activation away from the other windows as well.
  QWidget* widget = GetMacWindow();
  Qt::WindowModality modality = widget->windowModality();
  // Qt applies a change of modality only when a window is next shown, so it is set while the form
  // is hidden. The old value is kept for the end.
  if (!IsVisible()) widget->setWindowModality(Qt::ApplicationModal);
  Show();
  int result = 0;
  TApplication* app = TApplication::Instance();
  while (StillHere(me)) {
    // A handler that hides the form, as Close does by default, ends the loop too; with no modal
    // result set, the answer is then 0.
    if (!IsVisible()) break;
    if (ModalResult != 0) {
      bool canClose = true;
      // A close already pending is not put to OnCloseQuery again.
      if (!mClosePending) {
        Raise(OnCloseQuery, sender, canClose);
        if (!StillHere(me)) break;
      }
      result = ModalResult;
      if (canClose) break;
      // The handler refused: the result is cleared, or the next pass would ask again at once.
      ModalResult = 0;
    }
    // Noted before the messages run, as a fallback if the form goes and another form is destroyed
    // after it.
    result = ModalResult;
    if (app != nullptr)
      app->ProcessMessages();
    else
      LWindow::ProcessWindowManagerRequests();
    if (StillHere(me))
      result = ModalResult;
    else if (sDeletedForm == me)
      result = sDeletedModalResult;  // what the form held when it went
  }
  TComponent::SetActiveControl(nullptr);
  if (StillHere(me)) {
    Hide();
    widget->setWindowModality(modality);
    mModal = false;
    // Read again after Hide, since an OnHide handler may have changed it.
    result = ModalResult;
  }
  // Brings a window back into activity, as the others were deactivated at the start.
  if (LWindow* front = FrontWindow()) front->Select();
  return result;
}

// CloseQuery can refuse first, then OnCloseQuery, and OnClose finally picks the action. Each event
// handler may destroy the form, hence the checks after them.
void TForm::Close() {
  uint64_t me = mGeneration;
  TObject* sender = static_cast<TWinControl*>(this);
  bool canClose = true;
  // Without an OnClose handler the form is hidden, not destroyed.
  int action = caHide;
  if (!CloseQuery()) return;
  if (!mClosePending) {
    Raise(OnCloseQuery, sender, canClose);
    if (!StillHere(me) || !canClose) return;
    if (!OnClose.IsEmpty()) {
      // Called through a copy for the same reason as in Raise: the handler may destroy the form
      // and OnClose with it.
      TCloseEvent handler = OnClose;
      handler(sender, action);
      if (!StillHere(me)) return;
      // The form is about to go, so the handler is dropped and a later Close cannot run it again.
      if (action == caFree) OnClose.Clear();
    }
  }
  switch (action) {
    case caFree: AttemptClose(); break;
    case caHide:
    // Minimizing hides the form as well; it does not collapse it.
    case caMinimize: Hide(); break;
    default: break;
  }
}

void TForm::AttemptClose() {
  // During a click the calling code still uses the form, so destroying it now would pull it away
  // underneath. The wish is noted, and ForcePendingClose carries it out without this test.
  if (mInClick) {
    mClosePending = true;
    return;
  }
  LWindow::AttemptClose();
}

void TForm::ForcePendingClose() { LWindow::AttemptClose(); }

void TForm::Release() {
  // A second Release while the first is waiting does nothing.
  if (mClosePending || !StillHere(mGeneration)) return;
  AttemptClose();
}

void TForm::ClickInGoAway(EventRecord const& event) {
  // The application may refuse the close box before the form sees the click.
  if (Application != nullptr && !Application->FormCloseBox(*this, event)) return;
  ClickedOKInGoAway(event);
}

void TForm::ClickedOKInGoAway(EventRecord const& event) {
  // The close box stands in for the cancel button when the flag is set. If that button is disabled
  // the click does nothing; it does not fall through to Close.
  if (mCancelButton != nullptr && mCloseBoxPressesCancel) {
    if (mCancelButton->GetProperty_Enabled()) {
      mCancelButton->SimulateHotSpotClick(1);
      mCancelButton->EvtClick(event);
    }
    return;
  }
  Close();
}

void TForm::Print() { throw LException(-1, "the form cannot print"); }

// The caller owns the bitmap returned. It is deleted here only if making the picture fails.
Graphics::TBitmap* TForm::GetFormImage() {
  auto* bitmap = new Graphics::TBitmap(16);
  try {
    // Drawn first, so that the pixels copied below are current.
    Draw(nullptr);
    LPort* port = GetPort();
    SPoint32 origin = port->GetOrigin();
    // With the origin at 0, 0 the port's coordinates match the frame's, so one rectangle serves as
    // source and destination. The old origin is put back after the copy.
    port->SetOrigin(0, 0);
    SDimension16 size;
    GetFrameSize(size);
    Rect frame = MakeRect(0, 0, size.width, size.height);
    bitmap->SetBoundsRect(frame);
    CopyBits(port, bitmap->GetGWorldPtr(), frame, frame, srcCopy, nullptr);
    port->SetOrigin(origin.h, origin.v);
  } catch (...) {
    delete bitmap;
    throw;
  }
  return bitmap;
}

// Click, EventMouseUp and AdjustMouse: mouse_dispatch.cpp.

// ---------------------------------------------------------------------------------------
// Focus and activation.

void TForm::Activate() {
  bool wasActive = IsActive();
  LWindow::Activate();
  // Done even if the form was active already, and with a null menu when it has none.
  if (TApplication* app = TApplication::Instance()) app->SetMenuBar(mMenu);
  if (!wasActive && IsActive()) Raise(OnActivate, static_cast<TObject*>(static_cast<TWinControl*>(this)));
}

void TForm::Deactivate() {
  bool wasActive = IsActive();
  LWindow::Deactivate();
  if (wasActive && !IsActive()) Raise(OnDeactivate, static_cast<TObject*>(static_cast<TWinControl*>(this)));
}

void TForm::SetFocus() {
  Select();
  RestoreTarget();
}

void TForm::RestoreTarget() {
  LWindow::RestoreTarget();
  // The active control follows the keyboard target; it becomes null when there is no target or the
  // target is not a TComponent.
  TComponent::SetActiveControl(dynamic_cast<TComponent*>(LCommander::GetTarget()));
}

void TForm::HandleClick(EventRecord const& event, int16_t part) {
  if (IsEnabled())
    LWindow::HandleClick(event, part);
  else
    SysBeep(1);
}

// ---------------------------------------------------------------------------------------
// Menus and commands.

void TForm::UpdateMenuItems() {
  if (mMenu != nullptr) mMenu->UpdateMenuItems();
}

namespace {
bool IsApplicationCommand(CommandT c) { return c == 1 || c == 10 || c == 27; }
}  // namespace

// The form's menu has the first say. With a menu, an unhandled command such as 5 stops here and
// counts as obeyed, while 1, 10 and 27 may go on to the window. A modal form holds back those as
// well.
bool TForm::ObeyCommand(CommandT command, void* param) {
  if (mMenu != nullptr) {
    if (mMenu->ObeyCommand(command, param)) return true;
    if (!IsApplicationCommand(command)) return true;
  }
  if (mModal) return true;
  return LWindow::ObeyCommand(command, param);
}

// Follows the same route as ObeyCommand, so that an item is not shown enabled for a command the
// form would swallow. Change the two together.
void TForm::FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                              std::string& name) {
  if (mMenu != nullptr) {
    mMenu->FindCommandStatus(command, enabled, usesMark, mark, name);
    if (enabled || !IsApplicationCommand(command)) return;
  }
  if (mModal) {
    enabled = false;
    return;
  }
  LWindow::FindCommandStatus(command, enabled, usesMark, mark, name);
}

// ---------------------------------------------------------------------------------------
// Window events.

void TForm::ResizeFrameBy(int16_t dh, int16_t dv, bool refresh) {
  LWindow::ResizeFrameBy(dh, dv, refresh);
  Refresh();
  // Raised last, so the handler sees the new size.
  Raise(OnResize, static_cast<TObject*>(static_cast<TWinControl*>(this)));
}

void TForm::ClickInDrag(EventRecord const& event) {
  LWindow::ClickInDrag(event);
  // Comes once, after the drag has ended, and also when the window was let go where it started.
  Raise(OnMove, static_cast<TObject*>(static_cast<TWinControl*>(this)));
}

void TForm::ClickInGrow(EventRecord const& event) {
  Rect minMax;
  GetMinMaxSize(minMax);
  Rect limits = minMax;  // the tracking may go one beyond the maximum, which is cut back
  // Held at 32767 because one more would overflow the 16-bit field.
  limits.right = int16_t(std::min(int(limits.right) + 1, 32767));
  limits.bottom = int16_t(std::min(int(limits.bottom) + 1, 32767));
  int32_t size = GrowWindow(this, event.where, limits);
  if (size == 0) return;
  // The width is in the low half and the height in the high half: 0x012C0190 means 400 wide and
  // 300 high. With a maximum width of 600, a tracked 601 is cut back to 600.
  int16_t width = std::min<int16_t>(int16_t(size & 0xFFFF), minMax.right);
  int16_t height = std::min<int16_t>(int16_t(uint32_t(size) >> 16), minMax.bottom);
  Rect bounds;
  GetGlobalBounds(bounds);
  if (width == bounds.Width() && height == bounds.Height()) return;
  bounds.right = int16_t(bounds.left + width);
  bounds.bottom = int16_t(bounds.top + height);
  DoSetBounds(bounds);  // the resize raises OnResize
}

void TForm::DoSetZoom(bool zoomOut) {
  if (!OnZoom.IsEmpty()) {
    // Zooming goes ahead unless the handler sets this to false.
    bool allow = true;
    Raise(OnZoom, static_cast<TObject*>(static_cast<TWinControl*>(this)), zoomOut, allow);
    if (!allow) return;
  }
  LWindow::DoSetZoom(zoomOut);
}

// Gives the zoomed size within the form's maximum and tells whether the window has exactly those
// bounds now.
bool TForm::CalcStandardBounds(Rect& out) const {
  LWindow::CalcStandardBounds(out);
  Rect minMax;
  GetMinMaxSize(minMax);
  // The left edge stays and the right one moves in: left 10, width 1200 and a maximum of 800 give
  // right 810. 16000 stands for no limit.
  if (minMax.right != 16000 && out.Width() > minMax.right) out.right = int16_t(out.left + minMax.right);
  if (minMax.bottom != 16000 && out.Height() > minMax.bottom)
    out.bottom = int16_t(out.top + minMax.bottom);
  Rect content;
  GetContentRect(content);
  return content.left == out.left && content.top == out.top && content.right == out.right &&
         content.bottom == out.bottom;
}

void TForm::Draw(QRegion const* region) {
  LWindow::Draw(region);
  // After the window's own drawing, so what the handler paints lies on top.
  EvtPaint();
}

void TForm::SetCloseBox(bool on) {
  if (on)
    SetAttribute(windAttr_CloseBox);
  else
    ClearAttribute(windAttr_CloseBox);
  // The attribute has to change first, because the decoration is worked out from it.
  ApplyBorderStyle();
}

void TForm::SetZoomBox(bool on) {
  if (on)
    SetAttribute(windAttr_Zoomable);
  else
    ClearAttribute(windAttr_Zoomable);
  ApplyBorderStyle();
}

// ---------------------------------------------------------------------------------------
// Properties.

bool TForm::GetProperty_Active() { return IsActive() && IsOnDuty(); }

TMainMenu* TForm::GetProperty_Menu() { return mMenu; }

TMainMenu* TForm::SetProperty_Menu(TMainMenu* menu) {
  mMenu = menu;
  // An inactive form just keeps the menu; Activate puts it in the menu bar.
  if (IsActive())
    if (TApplication* app = TApplication::Instance()) app->SetMenuBar(menu);
  return menu;
}

int32_t TForm::GetProperty_WindowState() { return IsCollapsed() ? 1 : 0; }

// 1 collapses, 2 zooms out and 0 zooms back, the last two after expanding the window. Zooming
// needs a zoom box and can be refused by OnZoom. Other values do nothing.
int32_t TForm::SetProperty_WindowState(int32_t state) {
  switch (state) {
    case 1: Collapse(true); break;
    case 2:
      Collapse(false);
      if (GetZoomBox()) DoSetZoom(true);
      break;
    case 0:
      Collapse(false);
      if (GetZoomBox()) DoSetZoom(false);
      break;
    default: break;
  }
  return state;
}

int32_t TForm::GetProperty_BorderStyle() { return mBorderStyle; }

int32_t TForm::SetProperty_BorderStyle(int32_t style) {
  if (style == mBorderStyle) return style;
  mBorderStyle = style;
  if (style >= 0 && style <= 5) {
    // All bits go first, so none of the old style's remain; this also replaces what SetCloseBox
    // and SetZoomBox had set. A style outside 0 to 5 is stored but leaves the attributes alone.
    ClearAttribute(0xFFFFFFFF);
    SetAttribute(kBorderAttributes[style]);
  }
  ApplyBorderStyle();
  Refresh();
  return style;
}

uint32_t TForm::GetQtWindowFlags() const { return uint32_t(GetMacWindow()->windowFlags()); }

// The window manager's decoration follows the attribute word: a title bar, a close box, a
// zoom box, a grow box, and the tool window's frame.
void TForm::ApplyBorderStyle() {
  QWidget* w = GetMacWindow();
  if (w == nullptr) return;
  uint32_t a = GetAttributes();
  bool tool = mBorderStyle == bsToolWindow || mBorderStyle == bsSizeToolWin;
  Qt::WindowFlags flags = tool ? Qt::Tool : Qt::Window;
  if (mBorderStyle == bsNone) {
    flags |= Qt::FramelessWindowHint;
  } else {
    // CustomizeWindowHint turns off Qt's default decorations, so that only the parts named here
    // appear.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (!tool) flags |= Qt::WindowMinimizeButtonHint;
    if (a & windAttr_CloseBox) flags |= Qt::WindowCloseButtonHint;
    if (a & windAttr_Zoomable) flags |= Qt::WindowMaximizeButtonHint;
    if (!(a & windAttr_Resizable)) flags |= Qt::MSWindowsFixedSizeDialogHint;
  }
  // Setting the flags hides the widget, so an unchanged set is left alone to avoid flicker.
  if (w->windowFlags() == flags) return;
  bool visible = w->isVisible();
  w->setWindowFlags(flags);  // hides the widget
  if (visible) w->show();
}

// What the frame adds to the content: an outer size of 328 by 270 around 320 by 240 gives dh 8 and
// dv 30.
void TForm::FrameSize(int32_t& dh, int32_t& dv) const {
  Rect structure, content;
  GetStructureRect(structure);
  GetContentRect(content);
  dh = structure.Width() - content.Width();
  dv = structure.Height() - content.Height();
}

int32_t TForm::GetProperty_ClientHeight() {
  Rect r;
  GetGlobalBounds(r);
  return r.Height();
}

int32_t TForm::SetProperty_ClientHeight(int32_t height) {
  // The limits keep the value within 16 bits and above zero. The return value is the height asked
  // for, not the one applied.
  ResizeWindowTo(int16_t(GetProperty_ClientWidth()), int16_t(std::clamp(height, 1, 16000)));
  AdjustUserBounds();
  return height;
}

int32_t TForm::GetProperty_ClientWidth() {
  Rect r;
  GetGlobalBounds(r);
  return r.Width();
}

int32_t TForm::SetProperty_ClientWidth(int32_t width) {
  ResizeWindowTo(int16_t(std::clamp(width, 1, 16000)), int16_t(GetProperty_ClientHeight()));
  AdjustUserBounds();
  return width;
}

TRect TForm::GetProperty_ClientRect() {
  return TRect{0, 0, GetProperty_ClientHeight(), GetProperty_ClientWidth()};
}

TRect TForm::SetProperty_ClientRect(TRect const& rect) {
  // Only the size of the rectangle counts: left 10 and right 330 give a width of 320, and the
  // window is not moved to 10.
  ResizeWindowTo(int16_t(std::clamp(rect.right - rect.left, 1, 16000)),
                 int16_t(std::clamp(rect.bottom - rect.top, 1, 16000)));
  AdjustUserBounds();
  return rect;
}

TColor TForm::SetProperty_Color(TColor colour) {
  TColor stored = TWinControl::SetProperty_Color(colour);
  RGBColor c = ConvertToMacColour(stored);
  // The Mac colour has 16 bits per component and QColor takes 8, so the high byte is used: 0xFFFF
  // becomes 255.
  SetContentColor(QColor(c.red >> 8, c.green >> 8, c.blue >> 8));
  Refresh();
  return stored;
}

int32_t TForm::GetProperty_Height() {
  int32_t dh, dv;
  FrameSize(dh, dv);
  return GetProperty_ClientHeight() + dv;
}

int32_t TForm::SetProperty_Height(int32_t height) {
  int32_t dh, dv;
  FrameSize(dh, dv);
  // With 30 taken by the frame, a height of 300 asks for 270 of content; the client setter applies
  // its limits to that.
  SetProperty_ClientHeight(height - dv);
  return height;
}

int32_t TForm::GetProperty_Width() {
  int32_t dh, dv;
  FrameSize(dh, dv);
  return GetProperty_ClientWidth() + dh;
}

int32_t TForm::SetProperty_Width(int32_t width) {
  int32_t dh, dv;
  FrameSize(dh, dv);
  SetProperty_ClientWidth(width - dh);
  return width;
}

int32_t TForm::GetProperty_Left() {
  Rect s;
  GetStructureRect(s);
  return s.left;
}

int32_t TForm::SetProperty_Left(int32_t left) {
  Rect s, c;
  GetStructureRect(s);
  GetContentRect(c);
  // The window is moved by its content corner, so the frame's share is added: with the frame at
  // 100 and the content at 104, a left of 50 moves the content to 54.
  MoveWindowTo(int16_t(left + (c.left - s.left)), c.top);
  return left;
}

int32_t TForm::GetProperty_Top() {
  Rect s;
  GetStructureRect(s);
  return s.top;
}

int32_t TForm::SetProperty_Top(int32_t top) {
  Rect s, c;
  GetStructureRect(s);
  GetContentRect(c);
  MoveWindowTo(c.left, int16_t(top + (c.top - s.top)));
  return top;
}

// The min/max rectangle: minimum width and height in left and top, maxima in right and
// bottom, all content sizes; 0 and 16000 mean no limit.
int32_t TForm::GetProperty_MinHeight() {
  Rect mm;
  GetMinMaxSize(mm);
  // No limit is reported as a plain 0, without the frame's height added.
  if (mm.top == 0) return 0;
  int32_t dh, dv;
  FrameSize(dh, dv);
  return mm.top + dv;
}

int32_t TForm::SetProperty_MinHeight(int32_t value) {
  Rect mm;
  GetMinMaxSize(mm);
  int32_t dh, dv;
  FrameSize(dh, dv);
  // Stored as a content size: 300 with a frame of 30 becomes 270. A value smaller than the frame
  // ends at 0, which is no limit.
  mm.top = int16_t(value == 0 ? 0 : std::clamp(value - dv, 0, 16000));
  SetMinMaxSize(mm);
  // A form already below the new minimum grows at once.
  if (GetProperty_ClientHeight() < mm.top) SetProperty_ClientHeight(mm.top);
  return value;
}

int32_t TForm::GetProperty_MinWidth() {
  Rect mm;
  GetMinMaxSize(mm);
  if (mm.left == 0) return 0;
  int32_t dh, dv;
  FrameSize(dh, dv);
  return mm.left + dh;
}

int32_t TForm::SetProperty_MinWidth(int32_t value) {
  Rect mm;
  GetMinMaxSize(mm);
  int32_t dh, dv;
  FrameSize(dh, dv);
  mm.left = int16_t(value == 0 ? 0 : std::clamp(value - dh, 0, 16000));
  SetMinMaxSize(mm);
  if (GetProperty_ClientWidth() < mm.left) SetProperty_ClientWidth(mm.left);
  return value;
}

int32_t TForm::GetProperty_MaxHeight() {
  Rect mm;
  GetMinMaxSize(mm);
  // 16000 inside is 0 outside, the value that lifts the limit when it is set.
  if (mm.bottom == 16000) return 0;
  int32_t dh, dv;
  FrameSize(dh, dv);
  return mm.bottom + dv;
}

int32_t TForm::SetProperty_MaxHeight(int32_t value) {
  Rect mm;
  GetMinMaxSize(mm);
  int32_t dh, dv;
  FrameSize(dh, dv);
  // 0 needs its own case: less the frame it would be clamped to a maximum of 1 instead of meaning
  // no limit.
  mm.bottom = int16_t(value == 0 ? 16000 : std::clamp(value - dv, 1, 16000));
  SetMinMaxSize(mm);
  if (GetProperty_ClientHeight() > mm.bottom) SetProperty_ClientHeight(mm.bottom);
  return value;
}

int32_t TForm::GetProperty_MaxWidth() {
  Rect mm;
  GetMinMaxSize(mm);
  if (mm.right == 16000) return 0;
  int32_t dh, dv;
  FrameSize(dh, dv);
  return mm.right + dh;
}

int32_t TForm::SetProperty_MaxWidth(int32_t value) {
  Rect mm;
  GetMinMaxSize(mm);
  int32_t dh, dv;
  FrameSize(dh, dv);
  mm.right = int16_t(value == 0 ? 16000 : std::clamp(value - dh, 1, 16000));
  SetMinMaxSize(mm);
  // A form wider than the new maximum shrinks at once; both sides of the comparison are content
  // widths.
  if (GetProperty_ClientWidth() > mm.right) SetProperty_ClientWidth(mm.right);
  return value;
}

