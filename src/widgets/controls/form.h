// TForm: the framework's top-level window. A layer window that is also a windowed control,
// aligns its child controls, moves the focus between them with Tab, runs a modal loop of
// its own, asks before it closes, defers a close asked during a click, holds the buttons
// that Return and Escape press, and routes commands to its own menu bar.
//
// A form is empty, or built from a 'PPob' window layout whose header it reads itself.
// Whether a form still exists after a handler ran is known from its generation number:
// every form gets a new one, and the numbers of destroyed forms are never live again.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "platform/window.h"
#include "widgets/controls/aligner.h"
#include "widgets/controls/win_control.h"

class TForm;
class TButton;
class TMainMenu;
class LUndoer;
struct SFormLayout;
class LLayoutWriter;
class LStream;
namespace Graphics {
class TBitmap;
}

class PropertyActive : public TReadOnlyProperty<PropertyActive, TForm, bool> {
 public:
  KOVA_READONLY_PROPERTY_MEMBERS(PropertyActive)
};
class PropertyMenu : public TProperty<PropertyMenu, TForm, TMainMenu*> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyMenu)
};
class PropertyWindowState : public TProperty<PropertyWindowState, TForm, int32_t> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyWindowState)
};
class PropertyBorderStyle : public TProperty<PropertyBorderStyle, TForm, int32_t> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyBorderStyle)
};

using TCloseQueryEvent = TClosure<TObject*, bool&>;
using TCloseEvent = TClosure<TObject*, int&>;
using TZoomEvent = TClosure<TObject*, bool, bool&>;

// Border styles.
enum : int32_t {
  bsNone = 0,
  bsSingle = 1,
  bsSizeable = 2,
  bsDialog = 3,
  bsToolWindow = 4,
  bsSizeToolWin = 5,
};

// Close actions of OnClose.
enum : int {
  caNone = 0,
  caHide = 1,
  caFree = 2,
  caMinimize = 3,
};

class TForm : public LWindow, public TWinControl, public CAligner, public CTabGroup {
 public:
  explicit TForm(TComponent* owner);
  TForm(TComponent* owner, ResIDT ppobID);
  ~TForm() override;

  int32_t ModalResult = 0;
  PropertyActive Active{this};
  PropertyMenu Menu{this};
  PropertyWindowState WindowState{this};
  PropertyBorderStyle BorderStyle{this};

  // Read by the application's event dispatcher and the window-object system, not here.
  void* mTask = nullptr;
  void* mOwnerWord = nullptr;
  uint32_t mDispatchMask = 0xFFFFFFFF;
  uint32_t mQueueMask = 0;
  uint32_t mWindowObjectWord = 0;

  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TCloseQueryEvent OnCloseQuery;
  TCloseEvent OnClose;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnResize;
  TNotifyEvent OnMove;
  TZoomEvent OnZoom;

  // The global content rectangle of an empty form.
  static Rect const sInitialBounds;
  // The generation of the form most recently destroyed (0: none yet).
  static uint64_t sDeletedForm;
  // The ModalResult that form held when it was destroyed.
  static int32_t sDeletedModalResult;
  // Whether the form of that generation still exists.
  static bool FormIsLive(uint64_t generation);
  uint64_t GetGeneration() const { return mGeneration; }
  // Every form that holds the button as its default or cancel button lets it go.
  static void ForgetButton(TButton const* button);
  // Every form that shows the menu bar lets it go (the bar is being destroyed).
  static void ForgetMenu(TMainMenu const* menu);

  TForm* AsForm() override { return this; }
  void InitForm();

  // Buttons that keys and the close box press.
  TButton* GetDefaultButton() const { return mDefaultButton; }
  void SetDefaultButton(TButton* button) { mDefaultButton = button; }
  TButton* GetCancelButton() const { return mCancelButton; }
  void SetCancelButton(TButton* button);  // clears the close-box flag
  bool GetCloseBoxPressesCancel() const { return mCloseBoxPressesCancel; }
  void SetCloseBoxPressesCancel(bool presses) { mCloseBoxPressesCancel = presses; }

  // Showing and closing.
  void Show() override;
  void Hide() override;
  virtual int ShowModal();
  virtual bool IsModal() const { return mModal; }
  virtual bool CloseQuery() { return true; }
  virtual void Close();
  void AttemptClose() override;
  virtual bool ClosePending() const { return mClosePending; }
  virtual void ForcePendingClose();
  virtual void Release();
  void ClickInGoAway(EventRecord const& event) override;
  virtual void ClickedOKInGoAway(EventRecord const& event);
  [[noreturn]] virtual void Print();
  // A new 16-bit bitmap holding the form's content, drawn whole; the caller owns it.
  virtual Graphics::TBitmap* GetFormImage();

  // A click dispatched inside the form: the control under it takes the focus, pops up its
  // menu or raises its mouse-down, then handles the click; a close asked meanwhile is
  // carried out after it.
  void Click(SMouseDownEvent& mouseDown) override;
  bool InClick() const { return mInClick; }
  // The release goes to the pane that took the click, then raises OnClick (a single click
  // released over it) and OnMouseUp of its component.
  void EventMouseUp(EventRecord const& event) override;
  // A control that tracked the mouse itself took the release: after the click the form
  // makes up the mouse-up (click: the release was inside the control).
  void NeedFakeMouseUpEvent(bool click) {
    mFakeMouseUpWanted = true;
    mFakeMouseUpClick = click;
  }
  virtual void FakeMouseUpEvent(bool click);
  // The cursor of the control under the mouse (or the screen's override), and its
  // mouse-move event when the mouse moved.
  void AdjustMouse(Point portPt, EventRecord const& event, QRegion* mouseRgn) override;
  // The component a pane is (null for none).
  static TComponent* DynamicCastPaneToComponent(LPane* pane);
  // The last mouse position seen by AdjustMouse (global).
  static Point sLastMousePoint;

  // Focus and activation.
  void Activate() override;
  void Deactivate() override;
  void SetFocus() override;
  void RestoreTarget() override;
  void HandleClick(EventRecord const& event, int16_t part) override;

  // Menus and commands.
  virtual void UpdateMenuItems();
  bool ObeyCommand(CommandT command, void* param = nullptr) override;
  void FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                         std::string& name) override;

  // Window events.
  void ResizeFrameBy(int16_t dh, int16_t dv, bool refresh) override;
  void ClickInDrag(EventRecord const& event) override;
  // A drag of the grow box: the content follows it within the minimum and maximum sizes.
  void ClickInGrow(EventRecord const& event) override;
  void DoSetZoom(bool zoomOut) override;
  bool CalcStandardBounds(Rect& out) const override;
  void Draw(QRegion const* region) override;

  bool GetCloseBox() const { return HasAttribute(windAttr_CloseBox); }
  void SetCloseBox(bool on);
  bool GetZoomBox() const { return HasAttribute(windAttr_Zoomable); }
  void SetZoomBox(bool on);

  // Properties.
  virtual bool GetProperty_Active();
  virtual TMainMenu* GetProperty_Menu();
  virtual TMainMenu* SetProperty_Menu(TMainMenu* menu);
  virtual int32_t GetProperty_WindowState();
  virtual int32_t SetProperty_WindowState(int32_t state);
  virtual int32_t GetProperty_BorderStyle();
  virtual int32_t SetProperty_BorderStyle(int32_t style);
  int32_t GetProperty_ClientHeight() override;
  int32_t SetProperty_ClientHeight(int32_t height) override;
  int32_t GetProperty_ClientWidth() override;
  int32_t SetProperty_ClientWidth(int32_t width) override;
  TRect GetProperty_ClientRect() override;
  TRect SetProperty_ClientRect(TRect const& rect) override;
  TColor SetProperty_Color(TColor colour) override;
  int32_t GetProperty_Height() override;
  int32_t SetProperty_Height(int32_t height) override;
  int32_t GetProperty_Width() override;
  int32_t SetProperty_Width(int32_t width) override;
  int32_t GetProperty_Left() override;
  int32_t SetProperty_Left(int32_t left) override;
  int32_t GetProperty_Top() override;
  int32_t SetProperty_Top(int32_t top) override;
  int32_t GetProperty_MinHeight() override;
  int32_t SetProperty_MinHeight(int32_t value) override;
  int32_t GetProperty_MinWidth() override;
  int32_t SetProperty_MinWidth(int32_t value) override;
  int32_t GetProperty_MaxHeight() override;
  int32_t SetProperty_MaxHeight(int32_t value) override;
  int32_t GetProperty_MaxWidth() override;
  int32_t SetProperty_MaxWidth(int32_t value) override;

  LUndoer* GetUndoer() const { return mUndoer; }
  // The Qt window flags the border style gave the window.
  uint32_t GetQtWindowFlags() const;

 protected:
  // True when this form still exists: checked after anything that may destroy it.
  static bool StillHere(uint64_t generation) { return FormIsLive(generation); }

  bool mFakeMouseUpWanted = false;
  bool mFakeMouseUpClick = false;
  bool mInClick = false;

 private:
  TForm(TComponent* owner, SFormLayout const& layout);
  void FrameSize(int32_t& dh, int32_t& dv) const;
  void ApplyBorderStyle();

  TButton* mDefaultButton = nullptr;
  TButton* mCancelButton = nullptr;
  bool mCloseBoxPressesCancel = false;
  bool mClosePending = false;
  bool mModal = false;
  LUndoer* mUndoer = nullptr;
  TMainMenu* mMenu = nullptr;
  int32_t mBorderStyle = bsSizeable;
  uint64_t mGeneration;

  static uint64_t sLastGeneration;
  static std::set<TForm*>& LiveForms();
  static std::set<uint64_t>& LiveGenerations();
};

// Adds a form's window resources to the application's: the 'WIND' resource (`bounds`,
// `title`) and the 'PPob' layout of that number, its window header (`attributes`) and
// the panes that `panes` writes inside the window.
void AddFormResources(ResIDT ppobID, Rect const& bounds, std::string const& title, uint32_t attributes,
                      std::function<void(LLayoutWriter& writer, LStream& data)> const& panes);

KOVA_READONLY_PROPERTY_ACCESS(PropertyActive, Active)
KOVA_PROPERTY_ACCESS(PropertyMenu, Menu)
KOVA_PROPERTY_ACCESS(PropertyWindowState, WindowState)
KOVA_PROPERTY_ACCESS(PropertyBorderStyle, BorderStyle)
