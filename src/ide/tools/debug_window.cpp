// The debug window (see the header).
#include "ide/tools/debug_window.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/charset.h"
#include "host/settings.h"
#include "ide/shell/app.h"
#include "ide/shell/session_win.h"
#include "ide/shell/shell.h"
#include "ide/tools/breakpoints_dialog.h"
#include "ide/tools/stopped_dialog.h"
#include "platform/bevel_button.h"
#include "platform/registrar.h"
#include "platform/resource_records.h"
#include "platform/resources.h"
#include "platform/stream.h"
#include "platform/ticks.h"
#include "platform/window.h"
#include "widgets/controls/application.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/form.h"
#include "widgets/controls/images.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/list_box.h"
#include "widgets/controls/menus.h"
#include "widgets/controls/screen.h"
#include "widgets/controls/speed_button.h"
#include "widgets/controls/splitter.h"
#include "widgets/text/rich_edit_layer.h"

namespace {

constexpr const char* kAPLFaceName = "KOVA Mac";  // the display font of the APL characters

constexpr const char* kWarningTitle = "KOVA Warning";
constexpr int kOkBox = 129;          // OK, caution
constexpr int kOkCancel = 130;       // answers 1 and 2
constexpr int kYesNoCancel = 136;    // answers 6, 7 and 2
constexpr int kAnswerCancel = 2, kAnswerYes = 6;
// Together these bits make 0x6004. AcceptMsg will not show a stop while one of them is set, and
// CallStackClick then offers to abandon the edits instead of saving them. DebugMenuClick tests the
// same mask as a literal, so the two must change together.
constexpr uint16_t kBusyStates = 0x0004 | 0x2000 | 0x4000;
constexpr int kStopIcon = 0, kNoteIcon = 1, kCautionIcon = 2;
// Blue sits in the high byte and red in the low one, as TColor takes them. An RGB-ordered value
// put here would swap the two.
constexpr uint32_t kBlue = 0xFF0000, kRed = 255;
constexpr uint32_t kMessageBackground = 0xDDDDDD;
constexpr uint32_t kReadOnlyBackground = 0xEEF0F0;
constexpr int kNormalCursor = 0, kBusyCursor = 10;
constexpr int kStackLevels = 20;
constexpr size_t kStackLineMax = 999;
// ResumeExecution passes these to the task's SetStepMode. A plain Resume passes 0, so 0 must stay
// free.
constexpr int kStepOver = 1, kStepIn = 2, kRunToEnd = 3;

// The window's geometry.
constexpr int kWidth = 640, kHeight = 480, kToolTop = 4, kToolHeight = 22, kButtonWidth = 60;
// The rows follow from these: tools from 4 to 26, the message from 30 to 70, the content from 74,
// and the status line in the last 16 of 480. That leaves 480 - 74 - 16 = 390 for the stack and the
// text.
constexpr int kMessageTop = 30, kMessageHeight = 40, kContentTop = 74, kStatusHeight = 16;
constexpr int kStackWidth = 176, kHandleWidth = 4, kKeyboardWidth = 110;

const char* const kEllipsis = "\xC9";  // the Mac character set's single ellipsis

// Position, size and bindings are relative to the container, so a pane inside another starts at
// that pane's corner. The call stack is at 0, 0 of its panel for this reason.
struct PlacedPane {
  PaneIDT id;
  int left, top, width, height;
  SBooleanRect bindings;
  const char* caption;
};

constexpr SBooleanRect kTopLeft{true, true, false, false};
// Looked up by id, so the order is free except for the first entry, which PlaceOf returns for an
// id it does not find.
constexpr PlacedPane kPlaces[] = {
    {kDebugBtnRunID, 4, kToolTop, kButtonWidth, kToolHeight, kTopLeft, "Run"},
    {kDebugBtnStepID, 68, kToolTop, kButtonWidth, kToolHeight, kTopLeft, "Step"},
    {kDebugBtnStepInID, 132, kToolTop, kButtonWidth, kToolHeight, kTopLeft, "Step In"},
    {kDebugBtnStepOutID, 196, kToolTop, kButtonWidth, kToolHeight, kTopLeft, "Step Out"},
    {kDebugBtnStopID, 260, kToolTop, kButtonWidth, kToolHeight, kTopLeft, "Stop"},
    {kDebugBtnQuitID, 324, kToolTop, kButtonWidth, kToolHeight, kTopLeft, "Clear SI"},
    {kDebugLineLabelID, 396, kToolTop + 3, 34, 16, kTopLeft, "Line:"},
    {kDebugLineSpinEditID, 432, kToolTop + 1, 50, 20, kTopLeft, ""},
    {kDebugLineArrowsID, 484, kToolTop, 13, kToolHeight, kTopLeft, ""},
    {kDebugStopIconID, 4, kMessageTop + 4, 32, 32, kTopLeft, ""},
    {kDebugStopMessageID, 40, kMessageTop, kWidth - 44, kMessageHeight, {true, true, true, false}, ""},
    {kDebugStackPanelID, 0, kContentTop, kStackWidth, kHeight - kContentTop - kStatusHeight,
     {true, true, false, true}, ""},
    {kDebugCallStackID, 0, 0, kStackWidth, kHeight - kContentTop - kStatusHeight, {true, true, true, true}, ""},
    {kDebugResizeHandleID, kStackWidth, kContentTop, kHandleWidth, kHeight - kContentTop - kStatusHeight,
     {true, true, false, true}, ""},
};

// An id missing from kPlaces gets the Run button's place and caption, with no error. A pane added
// to kDebugWindowPanes therefore needs its entry in kPlaces too, or it lands on top of that
// button.
const PlacedPane& PlaceOf(PaneIDT id) {
  for (const PlacedPane& p : kPlaces)
    if (p.id == id) return p;
  return kPlaces[0];
}

// The record has no field tags: what is read back depends on this order and these widths, so a
// field cannot be moved or resized here alone.
void WriteCaptioned(LStream& s, const SPaneInfo& info, const char* caption, const std::string& name) {
  WritePaneInfo(s, info);
  for (int i = 0; i < 4; ++i) s.WriteInt32(0);
  s.WritePString(caption);
  s.WriteInt16(0);
  s.WritePString(name);
}

// Writes one pane between BeginObject and EndObject, with the record its kind needs. A kind
// without a case is written as a plain view, so a new kind of control needs its own case, and spin
// edits must go through WriteSpinEdit instead.
void WritePane(LLayoutWriter& w, LStream& s, const DebugPaneDescription& d) {
  const PlacedPane& p = PlaceOf(d.id);
  const SPaneInfo info = LayoutPaneInfo(d.id, p.left, p.top, p.width, p.height, p.bindings);
  w.BeginObject(d.kind);
  switch (d.kind) {
    case FourCC("TSPD"):
      WritePaneInfo(s, info);
      for (int i = 0; i < 4; ++i) s.WriteInt32(0);
      s.WritePString(p.caption);
      s.WriteInt16(0);
      // Ten 16-bit values in the button record's order. The second makes it a push button, which
      // FinishBorlandForm sets again on the finished control.
      for (int16_t v : {int16_t(0), int16_t(kControlBehaviorPushbutton), int16_t(0), int16_t(0), int16_t(-1),
                        int16_t(0), int16_t(0), int16_t(0), int16_t(0), int16_t(0)})
        s.WriteInt16(v);
      s.WritePString(d.name);
      break;
    case FourCC("TLAB"):
      WriteCaptioned(s, info, p.caption, d.name);
      s.WriteUInt8(0);  // AutoSize
      s.WriteUInt8(1);  // WordWrap
      break;
    case TImage::class_ID:
      WritePaneInfo(s, info);
      s.WriteInt16(-1);
      break;
    case TListBox::class_ID:
      WritePaneInfo(s, info);
      WriteViewInfo(s, SViewInfo{SDimension32{p.width, p.height}, {}, {1, 1}, false});
      s.WritePString(d.name);
      s.WriteUInt16(0);
      s.WriteUInt16(16);  // ItemHeight
      s.WriteUInt8(0);
      s.WriteUInt8(0);
      break;
    case FourCC("TCSA"):
      WritePaneInfo(s, info);
      s.WriteInt32(MessageT(FourCC("LARR")));
      s.WriteInt32(0);
      s.WriteInt32(0);
      s.WriteInt32(1);
      s.WritePString("");
      s.WriteInt16(0);
      break;
    case CResizeHandle::class_ID:
      WritePaneInfo(s, info);
      break;
    default:  // a plain view
      WritePaneInfo(s, info);
      WriteViewInfo(s, SViewInfo{SDimension32{p.width, p.height}, {}, {1, 1}, false});
      break;
  }
  w.EndObject();
}

// A spin edit's record differs from the captioned ones after the traits.
void WriteSpinEdit(LLayoutWriter& w, LStream& s, const DebugPaneDescription& d) {
  const PlacedPane& p = PlaceOf(d.id);
  w.BeginObject(d.kind);
  WritePaneInfo(s, LayoutPaneInfo(d.id, p.left, p.top, p.width, p.height, p.bindings));
  for (int i = 0; i < 4; ++i) s.WriteInt32(0);
  s.WritePString("");
  s.WriteInt16(0);
  s.WriteInt16(6);  // the longest line number
  s.WriteUInt8(0);
  s.WriteUInt8(0);
  s.WritePString(d.name);
  w.EndObject();
}

// The menu items all debug windows share, made by the first.
struct SharedDebugItems {
  TMenuItem* menu = nullptr;
  TMenuItem* interrupt = nullptr;
  TMenuItem* resume = nullptr;
  TMenuItem* siClear = nullptr;
  TMenuItem* stepOver = nullptr;
  TMenuItem* stepIn = nullptr;
  TMenuItem* runEnd = nullptr;
  TMenuItem* breakpoint = nullptr;
  TMenuItem* watch = nullptr;
};
// Each debug window copies these pointers into its own fields. The enabled states are therefore
// shared as well, and DebugMenuClick sets them afresh for the window that is asked.
SharedDebugItems sDebugItems;
// Two flags, because the items are tried once: this one is cleared before the attempt and sMenusOk
// is set after it succeeds. If the attempt fails, later windows throw instead of using a half-made
// set.
bool sFirstTime = true;
bool sMenusOk = false;

TMenuItem* MakeItem(long command, const std::string& caption) {
  auto* item = new TMenuItem(nullptr, command);
  item->Caption = AnsiString(caption.c_str());
  return item;
}

// `format` may hold at most two %s, filled by `a` and then `b`. The buffer is the three lengths
// plus 16, so nothing is cut: "Debug %s:%s" with "WORK" and "FOO" gets 11 + 4 + 3 + 16 = 34 bytes
// for 14 characters and the null.
std::string Format(const char* format, const std::string& a, const std::string& b = {}) {
  std::vector<char> out(std::strlen(format) + a.size() + b.size() + 16);
  std::snprintf(out.data(), out.size(), format, a.c_str(), b.c_str());
  return out.data();
}

int Alert(const std::string& text, int flags) { return TApplication::MessageBox(text.c_str(), kWarningTitle, flags); }


}  // namespace

// The last column is the pane that holds this one, 0 for the window itself. AddDebugWindowLayout
// goes one level deep, so an owner must itself be an entry with owner 0. FinishBorlandForm looks
// up each id listed here and throws if one is missing.
const DebugPaneDescription kDebugWindowPanes[] = {
    {kDebugBtnRunID, FourCC("TSPD"), "BtnRun", 0},
    {kDebugBtnStepID, FourCC("TSPD"), "BtnStep", 0},
    {kDebugBtnStepInID, FourCC("TSPD"), "BtnStepIn", 0},
    {kDebugBtnStepOutID, FourCC("TSPD"), "BtnStepOut", 0},
    {kDebugBtnStopID, FourCC("TSPD"), "BtnStop", 0},
    {kDebugBtnQuitID, FourCC("TSPD"), "BtnQuit", 0},
    {kDebugLineLabelID, FourCC("TLAB"), "LineLabel", 0},
    {kDebugLineSpinEditID, FourCC("TCSP"), "LineSpinEdit", 0},
    {kDebugLineArrowsID, FourCC("TCSA"), "LineArrows", 0},
    {kDebugStopIconID, TImage::class_ID, "StopIcon", 0},
    {kDebugStopMessageID, FourCC("TLAB"), "StopMessage", 0},
    {kDebugStackPanelID, FourCC("view"), "StackPanel", 0},
    {kDebugCallStackID, TListBox::class_ID, "CallStack", kDebugStackPanelID},
    {kDebugResizeHandleID, CResizeHandle::class_ID, "DebugResizeHandle", 0},
};
const size_t kDebugWindowPaneCount = sizeof kDebugWindowPanes / sizeof kDebugWindowPanes[0];

// Builds the window's layout resource from the two tables, leaving out the pane `skip` and
// whatever it holds. Skipping the stack panel also drops the call stack, for example. A window
// made from a layout with a skipped pane fails in FinishBorlandForm.
void AddDebugWindowLayout(PaneIDT skip) {
  static PaneIDT written = -1;
  auto& store = LResourceStore::Application();
  // The layout is kept while the same pane is skipped and the resource still exists. Another
  // `skip` rebuilds it, so a shortened layout does not linger after a call that wants the whole
  // one.
  if (written == skip && store.Find(FourCC("PPob"), kDebugWindowID) != nullptr) return;
  written = skip;
  AddFormResources(
      kDebugWindowID, MakeRect(100, 100, 100 + kWidth, 100 + kHeight), "Debug", 0x3F620000,
      [skip](LLayoutWriter& w, LStream& s) {
        for (size_t i = 0; i < kDebugWindowPaneCount; ++i) {
          const DebugPaneDescription& d = kDebugWindowPanes[i];
          // Held panes are passed over here, because they are written in the inner loop directly
          // after their owner.
          if (d.owner != 0 || d.id == skip) continue;
          if (d.kind == FourCC("TCSP")) WriteSpinEdit(w, s, d);
          else WritePane(w, s, d);
          // The panes that sit in this one follow as its subpanes.
          bool inner = false;
          for (size_t j = 0; j < kDebugWindowPaneCount; ++j) {
            const DebugPaneDescription& c = kDebugWindowPanes[j];
            if (c.owner != d.id || c.id == skip) continue;
            // The subpane list is opened at the first pane found, so a pane that holds nothing
            // gets no empty list.
            if (!inner) w.BeginSubPanes();
            inner = true;
            WritePane(w, s, c);
          }
          if (inner) w.EndSubPanes();
        }
        // The function editor's: the text in its frame, the status line and its handle.
        const int frameLeft = kStackWidth + kHandleWidth, frameWidth = kWidth - frameLeft;
        // 480 - 74 - 16 = 390 high and 640 - 180 = 460 wide, which fills the space right of the
        // stack and its handle.
        const int frameHeight = kHeight - kContentTop - kStatusHeight;
        w.BeginObject(FourCC("view"));
        WritePaneInfo(s, LayoutPaneInfo(kFramePaneID, frameLeft, kContentTop, frameWidth, frameHeight,
                                        {true, true, true, true}));
        WriteViewInfo(s, SViewInfo{SDimension32{frameWidth, frameHeight}, {}, {1, 1}, false});
        w.EndObject();
        w.BeginSubPanes();
        WriteContentsView(w, s, frameWidth, frameHeight, textAttr_Selectable | textAttr_Editable);
        w.EndSubPanes();
        const int statusTop = kHeight - kStatusHeight;
        // 640 - 110 - 4 = 526: the header runs from 0 to 526, the handle from 526 to 530 and the
        // keyboard pane from 530 to 640. With these bindings the header stretches with the window,
        // while the other two keep their width at the right edge.
        const int headerWidth = kWidth - kKeyboardWidth - kHandleWidth;
        WriteStatusLabel(w, s,
                         LayoutPaneInfo(kEditStatusHeaderID, 0, statusTop, headerWidth, kStatusHeight,
                                        {true, false, true, true}),
                         "StatusHdr");
        w.BeginObject(CResizeHandle::class_ID);
        WritePaneInfo(s, LayoutPaneInfo(kEditResizeHandleID, headerWidth, statusTop, kHandleWidth, kStatusHeight,
                                        {false, false, true, true}));
        w.EndObject();
        WriteStatusLabel(w, s,
                         LayoutPaneInfo(kStatusPaneID, headerWidth + kHandleWidth, statusTop, kKeyboardWidth,
                                        kStatusHeight, {false, false, true, true}),
                         "StatusPane");
      });
}

// --- Construction -------------------------------------------------------------------------

namespace {
// The layout as it stands, or the whole one when there is none yet.
TComponent* WithLayout(TComponent* owner) {
  // Runs while the base constructor's argument is evaluated, so the resource exists before the
  // base class builds the window from it. Doing this in the constructor's body would be too late.
  if (LResourceStore::Application().Find(FourCC("PPob"), kDebugWindowID) == nullptr) AddDebugWindowLayout();
  return owner;
}
}  // namespace

// The base class builds the panes, FinishBorlandForm binds them to the fields, and after that the
// body may use them. A missing pane throws out of here, which MakeDebugWindow turns into null.
// mShell stays null until the window is attached to a shell, so the methods test it before use.
TAPLDebugWin::TAPLDebugWin(TComponent* owner) : TAPLEditWin(WithLayout(owner), kDebugWindowID) {
  FinishBorlandForm();
  CallStack->Clear();
  if (MainForm)
    if (TFont* font = MainForm->GetAPLDialogFont()) {
      // The whole font is copied first and the face name set afterwards. In the other order the
      // copy would bring back the dialog font's own face.
      CallStack->Font = *font;
      StopMessage->Font = *font;
    }
  // The stack and the error report hold APL characters: the dialog font's size in the APL face.
  CallStack->Font->Name = AnsiString(kAPLFaceName);
  StopMessage->Font->Name = AnsiString(kAPLFaceName);
  mShell = nullptr;
  mWindowKind = int32_t(WindowKind::Debug);
  mOwnTitle = false;
  const kova::kova_settings& s = kova::settings();
  // A width below 1 means there is no stored placement, so the window is centred: on a screen from
  // 0 to 1440 a window 640 wide gets left = (1440 - 640) / 2 = 400. Otherwise the stored position
  // and size are used as they are.
  if (s.debug_win_default_w < 1) {
    const Rect screen = LWindow::ScreenClientRect();
    Left = screen.left + (screen.right - screen.left - int32_t(Width)) / 2;
    Top = screen.top + (screen.bottom - screen.top - int32_t(Height)) / 2;
  } else {
    Left = s.debug_win_default_x;
    Top = s.debug_win_default_y;
    Width = s.debug_win_default_w;
    Height = s.debug_win_default_h;
  }
}

// Compares mShell by address with the shells still in the list and follows a pointer only once it
// has matched. FormClose does the same clearing on an ordinary close; this covers a window deleted
// without one.
TAPLDebugWin::~TAPLDebugWin() {
  // The shell may have gone before its session window takes this window with it.
  for (APLShell* s = first_apl_shell; s; s = s->mNextShell)
    if (s == mShell && !mIsPreview && s->mDebugWindow == this) s->mDebugWindow = nullptr;
}

// Binds the layout's panes to the fields, connects the events and takes the shared menu items. It
// throws when a pane is missing or of the wrong kind, so the other methods use these fields
// without null tests.
void TAPLDebugWin::FinishBorlandForm() {
  SetWindowTitle("Debug");
  OnClose = TCloseEvent(this, &TAPLDebugWin::FormClose);
  auto pane = [this](PaneIDT id) {
    LPane* p = FindPaneByID(id);
    if (!p) throw LException(err_NilPointer, ("a pane of the debug window is missing " + std::to_string(id)).c_str());
    return p;
  };
  // Goes from the pane to the control it belongs to and makes this window the owner. The arrows,
  // the stack panel and the handle are fetched with `pane` instead and so get no owner here.
  auto control = [&](PaneIDT id) {
    TControl* c = TControl::FromPane(pane(id));
    if (!c) throw LException(err_NilPointer, ("a control of the debug window is missing " + std::to_string(id)).c_str());
    c->Owner = this;
    return c;
  };
  auto speed = [&](PaneIDT id) {
    auto* b = dynamic_cast<TSpeedButton*>(control(id));
    if (!b) throw LException(err_NilPointer, "a button of the debug window is missing");
    b->SetBehavior(kControlBehaviorPushbutton);
    return b;
  };
  BtnRun = speed(kDebugBtnRunID);
  BtnStep = speed(kDebugBtnStepID);
  BtnStepIn = speed(kDebugBtnStepInID);
  BtnStepOut = speed(kDebugBtnStepOutID);
  BtnStop = speed(kDebugBtnStopID);
  BtnQuit = speed(kDebugBtnQuitID);
  // A pane of another kind gives null from dynamic_cast. These casts are checked together below,
  // before any of the fields is used.
  StopMessage = dynamic_cast<TLabel*>(control(kDebugStopMessageID));
  StopIcon = dynamic_cast<TImage*>(control(kDebugStopIconID));
  LineSpinEdit = dynamic_cast<TCSpinEdit*>(control(kDebugLineSpinEditID));
  LineArrows = dynamic_cast<TCSpinEditArrows*>(pane(kDebugLineArrowsID));
  LineLabel = dynamic_cast<TLabel*>(control(kDebugLineLabelID));
  CallStack = dynamic_cast<TListBox*>(control(kDebugCallStackID));
  StackPanel = dynamic_cast<LView*>(pane(kDebugStackPanelID));
  DebugResizeHandle = dynamic_cast<CResizeHandle*>(pane(kDebugResizeHandleID));
  if (!StopMessage || !StopIcon || !LineSpinEdit || !LineArrows || !LineLabel || !CallStack || !StackPanel ||
      !DebugResizeHandle)
    throw LException(err_NilPointer, "a pane of the debug window is not of its kind");

  BtnRun->OnClick = TNotifyEvent(this, &TAPLDebugWin::BtnRunClick);
  BtnStep->OnClick = TNotifyEvent(this, &TAPLDebugWin::BtnStepClick);
  BtnStepIn->OnClick = TNotifyEvent(this, &TAPLDebugWin::BtnStepInClick);
  BtnStepOut->OnClick = TNotifyEvent(this, &TAPLDebugWin::BtnStepOutClick);
  BtnStop->OnClick = TNotifyEvent(this, &TAPLDebugWin::BtnStopClick);
  BtnQuit->OnClick = TNotifyEvent(this, &TAPLDebugWin::BtnQuitClick);
  CallStack->OnClick = TNotifyEvent(this, &TAPLDebugWin::CallStackClick);
  LineSpinEdit->OnExit = TNotifyEvent(this, &TAPLDebugWin::LineSpinEditExit);
  LineSpinEdit->OnKeyPress = TKeyPressEvent(this, &TAPLDebugWin::LineSpinEditKeyPress);
  StopMessage->Color = TColor(kMessageBackground);
  LineSpinEdit->SetLittleArrows(LineArrows);

  // The stack's panel and the text's frame share the width; the status line its strip.
  DebugResizeHandle->AddPane(StackPanel, false, true, 0);
  DebugResizeHandle->AddPane(FramePane, true, true, 200);
  DebugResizeHandle->AddPane(StatusHdr, false, true, 0);
  DebugResizeHandle->AddPane(ResizeHandle, false, true, 0);
  DebugResizeHandle->AddListener(this);
  // The line number strip gets both the window and the line box, which lets it work on the stopped
  // line as well as draw it.
  LineNumbers->mDebugWindow = this;
  LineNumbers->mLineSpinEdit = LineSpinEdit;

  if (sFirstTime) {
    // Cleared before the items are made, so a failure part way through is not followed by a second
    // attempt that would make some items twice.
    sFirstTime = false;
    try {
      sDebugItems.menu = MakeItem(0, "Debug");
      sDebugItems.interrupt = MakeItem(long(DebugCommand::Interrupt), "Interrupt");
      sDebugItems.resume = MakeItem(long(DebugCommand::Resume), "Resume Execution");
      sDebugItems.siClear = MakeItem(long(DebugCommand::ClearStack), "Clear Execution Stack");
      sDebugItems.stepOver = MakeItem(long(DebugCommand::StepOver), "Step Over");
      sDebugItems.stepIn = MakeItem(long(DebugCommand::StepIn), "Step In");
      sDebugItems.runEnd = MakeItem(long(DebugCommand::RunToEnd), "Run to End of Function");
      sDebugItems.breakpoint = MakeItem(long(DebugCommand::Breakpoints), std::string("Breakpoints") + kEllipsis);
      sDebugItems.watch = MakeItem(long(DebugCommand::Watch), std::string("Watch") + kEllipsis);
      sMenusOk = true;
    } catch (const std::bad_alloc&) {
      // Running out of memory becomes an LException, the same type the missing panes raise, so a
      // caller has one kind of failure to handle here.
      throw LException(err_NilPointer, "the debug menu's items could not be made");
    }
  } else if (!sMenusOk) {
    throw LException(err_NilPointer, "the debug menu's items could not be made");
  }
  DebugMenu = sDebugItems.menu;
  DebugInterruptItem = sDebugItems.interrupt;
  DebugResumeItem = sDebugItems.resume;
  DebugSIClearItem = sDebugItems.siClear;
  DebugStepOverItem = sDebugItems.stepOver;
  DebugStepInItem = sDebugItems.stepIn;
  DebugRunEndItem = sDebugItems.runEnd;
  DebugBreakpoint = sDebugItems.breakpoint;
  DebugWatchItem = sDebugItems.watch;
}

// --- Stops and messages -------------------------------------------------------------------

void TAPLDebugWin::SetIcon(int icon) {
  StopIcon->SetIconID(ResIDT(icon));
  // A step and a running task hide the icon, so it has to be shown again with each new picture.
  StopIcon->Visible = true;
}

// Reason 0 is a breakpoint, 1 a finished step, and other values an error, the one case where
// `message` is used. Clearing ResumePending lets the next Run or Step through. The text and
// buttons are not touched here; they follow with the AwaitingInput message.
void TAPLDebugWin::SetStoppedAt(int reason, const char* message) {
  StopReason = reason;
  ResumePending = false;
  if (reason == 0) {
    StopMessage->Caption = AnsiString("\r\nBreakpoint hit");
    StopMessage->Font->Color = TColor(kBlue);
    SetIcon(kCautionIcon);
  } else if (reason == 1) {
    StopMessage->Caption = AnsiString("\r\n(Stepped)");
    StopMessage->Font->Color = TColor(kBlue);
    StopIcon->Visible = false;
  } else {
    StopMessage->Caption = AnsiString(message ? message : "\r\n(Error message not available)");
    StopMessage->Font->Color = TColor(kRed);
    SetIcon(kStopIcon);
  }
}

// Uses StoppedFunction, not ShownFunction, so clicking through the call stack leaves the title on
// the function that stopped: "Debug WORK:FOO" stays while a caller of FOO is shown.
void TAPLDebugWin::SetTitle(bool withFunction) {
  std::string ws;
  if (kova::apl_task* task = Task()) task->GetWSName(ws);
  const std::string title = withFunction ? Format("Debug %s:%s", ws, StoppedFunction) : Format("Debug %s", ws);
  SetWindowTitle(title.c_str());
}

// Moves the window between two states: AwaitingInput fills the stack, shows the top function and
// enables resuming, while TaskBusy clears the marks and leaves Stop as the one enabled button. A
// preview has no task to follow and ignores messages altogether.
void TAPLDebugWin::AcceptMsg(int msg, int arg, void* data) {
  if (mIsPreview) return;
  switch (ShellMessage(msg)) {
    case ShellMessage::AwaitingInput: {
      if (Screen) Contents->Cursor = kNormalCursor;
      kova::apl_task* task = Task();
      // The task can wait for input and still be in a busy state. The window then keeps its
      // running look, and ResumePending stays set.
      if (!task || (task->GetWSState() & kBusyStates) != 0) return;
      ResumePending = false;
      Enabled = true;
      const bool damaged = task->IsSIDamaged();
      bool empty = false;
      const bool full = false;  // the task gives an empty text when it has no room for one
      // A damaged stack is not read at all; NothingToDebug puts a notice in the list instead.
      if (!damaged) {
        SetCallStack(task->GetSI(kStackLevels, false, false));
        empty = CallStack->Items->Count == 0;
      }
      StoppedFunction.clear();
      ResumeLine = -1;
      StopMessage->Visible = true;
      if (!damaged && !full && !empty) {
        LineNumbers->Enable();
        CallStack->Enabled = true;
        Contents->Enabled = true;
        // Entry 0 is the function that stopped. It has to be selected before ShowSelectedFunction,
        // which reads the index.
        CallStack->ItemIndex = 0;
        ShowSelectedFunction();
        // Taken after the call, which parses both the name and the line from the stack entry. From
        // here on ResumeLine is where execution continues, while ShownLine may follow another
        // stack level.
        StoppedFunction = ShownFunction;
        ResumeLine = ShownLine;
        LineSpinEdit->MinValue = 1;
        // At least 1, so the range never turns empty. LineSpinEditExit clamps to it, and that
        // needs a minimum no greater than the maximum.
        LineSpinEdit->MaxValue = std::max(LineCount(), 1);
        LineSpinEdit->Value = ResumeLine;
        // The three step buttons are not set here, because ReadOnlyLook has already done so
        // according to whether the function could be loaded.
        BtnQuit->Enabled = true;
        BtnRun->Enabled = true;
        BtnStop->Enabled = false;
        SetTitle(true);
        return;
      }
      NothingToDebug(full, damaged);
      return;
    }
    case ShellMessage::TaskBusy:
      Contents->Cursor = kBusyCursor;
      // Set here too, since the task may have been started from the session and not from this
      // window. It makes ResumeExecution refuse until the next stop.
      ResumePending = true;
      ResumeLine = ShownLine = -1;
      StoppedFunction.clear();
      // Called after ShownLine became -1, which takes the mark off the line number strip.
      UpdateStoppedIndicator();
      Contents->Enabled = false;
      CallStack->Enabled = false;
      LineNumbers->Disable();
      for (TSpeedButton* b : {BtnRun, BtnStep, BtnStepIn, BtnStepOut, BtnQuit}) b->Enabled = false;
      LineSpinEdit->Enabled = false;
      LineLabel->Enabled = false;
      StopIcon->Visible = false;
      StopMessage->Visible = false;
      BtnStop->Enabled = true;
      return;
    case ShellMessage::WorkspaceNameChanged:
      SetTitle(true);
      return;
    case ShellMessage::EditorSettingsChanged:
      // The base class takes in the new settings first. Showing the function again then goes
      // through ReadOnlyLook, which picks up a changed syntax background.
      TAPLEditWin::AcceptMsg(msg, arg, data);
      ShowSelectedFunction();
      return;
    case ShellMessage::StepOver: ResumeExecution(kStepOver); return;
    case ShellMessage::StepIn: ResumeExecution(kStepIn); return;
    case ShellMessage::RunToEnd: ResumeExecution(kRunToEnd); return;
    default: TAPLEditWin::AcceptMsg(msg, arg, data); return;
  }
}

// Puts the window in its idle state: a reason in the message and in the list, and no button
// enabled, not even Stop. Damage is told apart from an empty stack because the user must clear it
// before anything can resume.
void TAPLDebugWin::NothingToDebug(bool full, bool damaged) {
  StopMessage->Font->Color = TColor(kBlue);
  CallStack->Items->Clear();
  if (full) {
    StopMessage->Caption = AnsiString("\r\n(Cannot debug, workspace full)");
    StopIcon->Visible = false;
    CallStack->Items->Add("WS FULL");
  } else if (damaged) {
    StopMessage->Caption = AnsiString("\r\nCannot resume, )SI DAMAGE");
    SetIcon(kStopIcon);
    CallStack->Items->Add(")SI DAMAGE");
  } else {
    StopMessage->Caption = AnsiString("\r\nExecution finished");
    SetIcon(kNoteIcon);
    CallStack->Items->Add("No )SI");
  }
  // With an empty name the next stop counts as a change of function, so the text is loaded again
  // even if the same function stops with the same time.
  ShownFunction.clear();
  SetViewText("No function to display");
  SetModifiedState(false);
  Contents->Enabled = false;
  CallStack->Enabled = false;
  LineNumbers->Disable();
  for (TSpeedButton* b : {BtnRun, BtnStep, BtnStepIn, BtnStepOut, BtnStop, BtnQuit}) b->Enabled = false;
  LineLabel->Enabled = false;
  LineSpinEdit->Enabled = false;
  LineSpinEdit->Value = 0;
  StatusHdr->Caption = AnsiString("");
  SetTitle(false);
  ShownLine = -1;
  UpdateStoppedIndicator();
  SetModifiedState(false);
  Contents->Modified = false;
}

void TAPLDebugWin::SetViewText(const char* text) {
  // Not the user's change: the view is not marked modified.
  const bool protect = Contents->IsProtected();
  // Setting the text fires OnChange and would mark the function as edited, so the handler is off
  // meanwhile. Protection is lifted for the same stretch, since it would keep the new text out,
  // and then put back as it was.
  Contents->OnChange = nullptr;
  Contents->ProtectText(false);
  Contents->SetTextBuf(const_cast<char*>(text));
  Contents->ProtectText(protect);
  TAPLShellText* base = this;
  // ContentsChange is put back by name, not from a saved value, so another handler given to
  // OnChange would be lost at this point.
  Contents->OnChange = TNotifyEvent(base, &TAPLShellText::ContentsChange);
}

// Adds one list entry for each non-empty line, with CR, LF or a run of both as separators.
// "FOO[3]\r\nGOO[12]\r" gives "FOO[3]" and "GOO[12]", and the trailing separator adds nothing.
void TAPLDebugWin::SetCallStack(const std::string& text) {
  CallStack->Items->Clear();
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (text[at] == '\r' || text[at] == '\n')) ++at;
    if (at >= text.size()) break;
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    // A long line is cut to 999 characters for the list, but the scan goes on from its real end,
    // so the rest does not turn up as an entry of its own.
    CallStack->Items->Add(text.substr(at, std::min(end - at, kStackLineMax)).c_str());
    at = end;
  }
}

// --- The shown function -------------------------------------------------------------------

void TAPLDebugWin::ReadOnlyLook(bool editable) {
  const uint32_t colour = editable ? uint32_t(kova::settings().syntax_background_color) : kReadOnlyBackground;
  // The colour last set is remembered, so clicking through functions with the same look does not
  // repaint the text.
  if (colour != mBackgroundColour) {
    mBackgroundColour = colour;
    RGBColor background = ConvertToMacColour(TColor(colour));
    Contents->SetBackgroundColour(background);
    Contents->Refresh();
  }
  // Run and Clear SI are left alone: with a caller selected the user can still resume, and
  // execution continues in the stopped function at ResumeLine.
  for (TSpeedButton* b : {BtnStep, BtnStepIn, BtnStepOut}) b->Enabled = editable;
  LineSpinEdit->Enabled = editable;
  LineLabel->Enabled = editable;
  Contents->ReadOnly = !editable;
}

// Shows the function of the selected stack entry with its line marked. The text is loaded again
// only if the function, its time or the loaded state differs. Entry 0 becomes editable, the
// callers read-only. ItemIndex must be set before the call.
void TAPLDebugWin::ShowSelectedFunction() {
  ShownLine = -1;
  if (is_packaged_ws) return;
  const int index = CallStack->Items->Count == 0 ? -1 : int(CallStack->ItemIndex);
  auto clearView = [this] {
    ShownFunction.clear();
    SetViewText("");
    mHasLoaded = false;
    SetModifiedState(false);
    Contents->Modified = false;
  };
  if (index < 0) {
    clearView();
    ReadOnlyLook(false);
    UpdateStoppedIndicator();
    return;
  }
  std::string entry = CallStack->Items->Strings[index].c_str();
  if (entry.size() > kFunctionNameLength) entry.resize(kFunctionNameLength);
  const size_t stop = entry.find_first_of(std::string("\r[\0", 3));
  const std::string name = entry.substr(0, stop);
  const bool changed = name != ShownFunction;
  ShownFunction = name;
  // The user may have moved the resume point with the line box, so the stopped function shows
  // ResumeLine and not the number in the stack text. For callers the number in brackets is the one
  // there is.
  if (ResumeLine != -1 && index == 0) ShownLine = ResumeLine;
  else if (stop != std::string::npos && entry[stop] == '[') ShownLine = std::atoi(entry.c_str() + stop + 1);

  kova::apl_task* task = Task();
  char* text = nullptr;
  int length = 0;
  kova::calendar_time time{};
  const int found = task ? task->GetObject(ShownFunction.c_str(), 0, &text, &length, &time) : -1;
  const bool sameTime = time.year == mLoadedFixTime.year && time.month == mLoadedFixTime.month &&
                        time.day == mLoadedFixTime.day && time.hour == mLoadedFixTime.hour &&
                        time.minute == mLoadedFixTime.minute && time.second == mLoadedFixTime.second &&
                        time.milliseconds == mLoadedFixTime.milliseconds;
  // Same function, same time and already loaded: the text and its scroll position stay. A function
  // fixed again elsewhere has another time and is loaded anew.
  const bool keep = (found == 0 || found == 3) && mHasLoaded && sameTime && !changed;
  bool loaded = true;
  if (!keep) {
    // Redrawing is off during the load to avoid flicker. The former state is restored afterwards,
    // and the text is refreshed only if redrawing had been on.
    const bool redraw = Contents->SetRedraw(false);
    // OpenEditWindow takes a writable buffer, so it gets a copy and cannot alter ShownFunction.
    std::string copy = ShownFunction;
    // Cleared before the attempt, so a failed load is tried again the next time the entry is
    // shown.
    mHasLoaded = false;
    if (OpenEditWindow(copy.data(), 0, mShell) == 0) {
      mHasLoaded = true;
      mLoadedFixTime = time;
    } else {
      loaded = false;
    }
    Contents->SetRedraw(redraw);
    if (redraw) Contents->Refresh();
  }
  if (!loaded) {
    clearView();
    ShownLine = -1;
  }
  // Needs the text in place: a function that failed to load is read-only even at entry 0, which
  // also disables stepping.
  ReadOnlyLook(loaded && index == 0);
  UpdateStoppedIndicator();
  // Loading and moving the selection are not the user's edits. Both flags are cleared last, or
  // HasUnsavedChanges would ask about a function nobody changed.
  SetModifiedState(false);
  Contents->Modified = false;
}

// Marks ShownLine in the line number strip (-1: none) and scrolls only if it is out of sight.
// There is no direct scroll; the caret is put half a page beyond the line so that the line itself
// ends up near the middle.
void TAPLDebugWin::UpdateStoppedIndicator() {
  LineNumbers->SetDebugLine(ShownLine);
  const int lines = Contents->GetLineCount();
  // The test for no lines also protects the clamp below, whose upper bound would be -1.
  if (ShownLine == -1 || lines == 0) return;
  const int first = Contents->GetFirstVisibleLine();
  const int last = Contents->GetLastVisibleLine();
  if (ShownLine >= first && ShownLine <= last - 1) return;
  const int half = (last - first) / 2;
  const int target = ShownLine < first ? ShownLine - half : ShownLine + half;
  const int at = Contents->LineToChar(std::clamp(target, 0, lines - 1));
  if (at >= 0) Contents->SetSelectionRange(at, at);
}

// Moves the resume point itself, together with the box. SetStoppedIndicatorLine moves the mark
// alone and leaves ResumeLine as it was.
void TAPLDebugWin::SetResumeLine(int32_t line) {
  LineSpinEdit->Value = line;
  ResumeLine = ShownLine = line;
}

void TAPLDebugWin::SetStoppedIndicatorLine(int32_t line) {
  ShownLine = line;
  UpdateStoppedIndicator();
}

bool TAPLDebugWin::HasUnsavedChanges() { return GetModifiedState() || mAttributesChanged; }

std::string TAPLDebugWin::EditedFunctionName() {
  // The name in the edited header comes first, because the user may have renamed the function
  // there and saving would use that name. mName serves when the header gives none.
  if (mHeader.mFunctionName && !mHeader.mFunctionName->empty()) return *mHeader.mFunctionName;
  return mName;
}

void TAPLDebugWin::CallStackClick(TObject*) {
  if (HasUnsavedChanges()) {
    const std::string name = EditedFunctionName();
    kova::apl_task* task = Task();
    // Saving needs the task, so it is offered only while the task waits for input and is not busy.
    // Otherwise the choice is to abandon the changes or to stay.
    if (task && task->IsAwaitingInput() && (task->GetWSState() & kBusyStates) == 0) {
      const int answer = Alert(Format("Save changes to %s?", name), kYesNoCancel);
      if (answer == kAnswerCancel) return;
      // A nonzero result means the function was not saved, so the edited text stays in view.
      // Answering No goes on to show the selected function.
      if (answer == kAnswerYes && sup_fix() != 0) return;
    } else {
      const std::string text =
          Format("%s not saved\r\n\r\n%s cannot be saved while APL is executing\r\nAbandon changes?", name, name);
      if (Alert(text, kOkCancel) == kAnswerCancel) {
        // Entry 0 is the one editable function, so the unsaved text belongs to it and the
        // selection goes back there.
        CallStack->ItemIndex = 0;
        return;
      }
    }
  }
  ShowSelectedFunction();
}

// --- Resuming -----------------------------------------------------------------------------

void TAPLDebugWin::FakeInput(const std::string& utf8) {
  // Enters a line as if typed in the session, converted from UTF-8 to the interpreter's own
  // encoding. Without a shell or a session window nothing is sent.
  if (mShell && mShell->mSessionWindow) mShell->mSessionWindow->FakeInputLine(kova::utf8_to_internal(utf8).text);
}

// Continues at ResumeLine with a step mode, 0 for a plain run. A damaged stack, a cancelled
// question or a failed save ends it before anything reaches the task.
void TAPLDebugWin::ResumeExecution(int mode) {
  kova::apl_task* task = Task();
  if (!task) return;
  if (task->IsSIDamaged()) {
    Alert("Cannot resume execution, )SI DAMAGE", kOkBox);
    return;
  }
  if (HasUnsavedChanges()) {
    const std::string text = Format("You have edited %s\r\n\r\nSave changes before resuming execution?",
                                    EditedFunctionName());
    const int answer = Alert(text, kYesNoCancel);
    if (answer == kAnswerCancel) return;
    if (answer == kAnswerYes && sup_fix() != 0) return;
  }
  SetModifiedState(false);
  Contents->Modified = false;
  // A second click before the task reports itself busy stops here, so one stop gets one branch
  // line. SetStoppedAt and AwaitingInput open the way again.
  if (ResumePending) return;
  ResumePending = true;
  // The mode has to be in place before the input line, since that line is what starts execution.
  task->SetStepMode(mode);
  FakeInput("→" + std::to_string(ResumeLine));
}

// Warns when the same function is open in an edit window and then saves regardless. The result is
// the base class's, and callers treat anything but 0 as a reason to stay.
int TAPLDebugWin::sup_fix() {
  if (mShell && mShell->FindNamedEditWindow(EditedFunctionName().c_str()) >= 0)
    TApplication::MessageBox(
        "The stopped function is already open in an edit window.\r\nChanges made here will be lost if you later "
        "save the function from the edit window.",
        kWarningTitle, kOkBox);
  return TAPLEditWin::sup_fix();
}

void TAPLDebugWin::BtnStopClick(TObject*) {
  // Only raises the request. The buttons change when the task has really stopped and AwaitingInput
  // arrives.
  if (kova::apl_task* task = Task()) task->SetAttnPending(true);
}

void TAPLDebugWin::BtnQuitClick(TObject* sender) {
  if (HasUnsavedChanges()) {
    bool canClose = true;
    TAPLEditWindowBase::FormCloseQuery(sender, canClose);
    if (!canClose) return;
    // The user has already answered the question above. Without clearing both flags, Close would
    // find unsaved changes and could ask again.
    SetModifiedState(false);
    Contents->Modified = false;
  }
  FakeInput(")SICL");
  Close();
}

// --- The line box -------------------------------------------------------------------------

void TAPLDebugWin::LineSpinEditKeyPress(TObject* sender, char& key) {
  // char may be signed, so the key is made unsigned before it is compared with character codes.
  const auto k = uint8_t(key);
  // Tab, line feed and return take over the number at once. The key is then zeroed so the box does
  // not also insert it.
  if (k == 9 || k == 10 || k == 13) {
    LineSpinEditExit(sender);
    key = 0;
    return;
  }
  // Backspace, the left and right arrows, delete and the digits pass; the rest are swallowed.
  // Pasted text does not come this way, so LineSpinEditExit checks the whole text again.
  if (k == 8 || k == 28 || k == 29 || k == 127 || (k >= '0' && k <= '9')) return;
  key = 0;
}

void TAPLDebugWin::LineSpinEditExit(TObject*) {
  const std::string text = LineSpinEdit->Text.c_str();
  if (text.empty()) {
    LineSpinEdit->Text = AnsiString(std::to_string(ResumeLine).c_str());
    return;
  }
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // strtol alone would accept leading spaces or a plus sign, hence the test of the first
  // character. "12a" leaves an unread "a", so it beeps and the last ResumeLine returns.
  if (!end || *end != 0 || !(std::isdigit(uint8_t(text[0])) || text[0] == '-')) {
    SysBeep(1);
    LineSpinEdit->Text = AnsiString(std::to_string(ResumeLine).c_str());
    return;
  }
  // Clamped as a long and only then narrowed, so a huge number cannot wrap around. With limits 1
  // and 40, 500 becomes 40 and "-5" becomes 1.
  const int line = int(std::clamp<long>(value, int32_t(LineSpinEdit->MinValue), int32_t(LineSpinEdit->MaxValue)));
  ResumeLine = ShownLine = line;
  LineSpinEdit->Value = line;
  LineSpinEdit->Text = AnsiString(std::to_string(line).c_str());
  UpdateStoppedIndicator();
}

// --- Dialogs ------------------------------------------------------------------------------

void TAPLDebugWin::DebugBreakpointClick(TObject*) { OpenBreakpointsDialog(this, mShell); }

void TAPLDebugWin::DebugWatchItemClick(TObject*) {
  // An empty watch window of the session (it reports its own failure).
  if (mShell && APLShell::sOpenWatchWindow) APLShell::sOpenWatchWindow(mShell, nullptr);
}

// --- Menus --------------------------------------------------------------------------------

void TAPLDebugWin::DebugMenuClick() {
  kova::apl_task* task = Task();
  // Breakpoints and Watch have no button to copy, so their state comes from the task itself:
  // present, waiting for input and with none of the kBusyStates bits set.
  const bool idle = task && task->IsAwaitingInput() && (task->GetWSState() & 0x6004) == 0;
  DebugInterruptItem->Enabled = bool(BtnStop->Enabled);
  DebugResumeItem->Enabled = bool(BtnRun->Enabled);
  DebugSIClearItem->Enabled = bool(BtnQuit->Enabled);
  DebugStepOverItem->Enabled = bool(BtnStep->Enabled);
  DebugStepInItem->Enabled = bool(BtnStepIn->Enabled);
  DebugRunEndItem->Enabled = bool(BtnStepOut->Enabled);
  DebugBreakpoint->Enabled = idle;
  DebugWatchItem->Enabled = idle && APLShell::sOpenWatchWindow != nullptr;
}

void TAPLDebugWin::UpdateMenuItems() {
  if (ClosePending()) return;
  // The shared items may still hold another debug window's states, so they are set from this
  // window before the base class updates the menus.
  DebugMenuClick();
  TAPLEditWin::UpdateMenuItems();
}

void TAPLDebugWin::FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                                     std::string& name) {
  if (ClosePending()) return;
  if (mIsPreview) {
    enabled = false;
    return;
  }
  if (command >= CommandT(DebugCommand::Interrupt) && command <= CommandT(DebugCommand::Watch)) {
    DebugMenuClick();
    // Indexed by the command's distance from Interrupt, so this order must match the DebugCommand
    // values, which have to run without gaps from Interrupt to Watch.
    TMenuItem* items[] = {DebugInterruptItem, DebugResumeItem, DebugSIClearItem, DebugStepOverItem,
                          DebugStepInItem,    DebugRunEndItem, DebugBreakpoint,  DebugWatchItem};
    items[command - CommandT(DebugCommand::Interrupt)]->GetCommandStatus(enabled, usesMark, mark, name);
    return;
  }
  TAPLEditWin::FindCommandStatus(command, enabled, usesMark, mark, name);
}

bool TAPLDebugWin::ObeyCommand(CommandT command, void* param) {
  // A closing window reports the command as handled, so it is neither carried out nor passed on.
  if (ClosePending()) return true;
  switch (DebugCommand(command)) {
    case DebugCommand::Interrupt: BtnStopClick(this); return true;
    case DebugCommand::Resume: ResumeExecution(0); return true;
    case DebugCommand::ClearStack: BtnQuitClick(this); return true;
    case DebugCommand::StepOver: ResumeExecution(kStepOver); return true;
    case DebugCommand::StepIn: ResumeExecution(kStepIn); return true;
    case DebugCommand::RunToEnd: ResumeExecution(kRunToEnd); return true;
    case DebugCommand::Breakpoints: DebugBreakpointClick(this); return true;
    case DebugCommand::Watch: DebugWatchItemClick(this); return true;
    default: break;
  }
  return TAPLEditWin::ObeyCommand(command, param);
}

void TAPLDebugWin::FormClose(TObject* sender, int& action) {
  // The shell's pointer is dropped before the base class closes the window, so the shell does not
  // go on using it. A preview was never the shell's debug window and leaves the pointer alone.
  if (mShell && !mIsPreview && mShell->mDebugWindow == this) mShell->mDebugWindow = nullptr;
  TAPLEditWin::FormClose(sender, action);
}

// --- The shell's debugger -----------------------------------------------------------------

namespace {

// The session window owns the new window. Whatever the construction throws, such as a missing
// pane, comes back as null, so the caller must test the result.
TAPLDebugWin* MakeDebugWindow(APLShell* shell) {
  try {
    auto* w = new TAPLDebugWin(shell->mSessionWindow);
    shell->AddWindowToShell(w);
    return w;
  } catch (...) {
    return nullptr;
  }
}

void ShowStoppedAt(TAPLDebugWin* w, int reason, const char* message) {
  // The message is set before the window is shown, so an earlier stop's text does not flash up.
  w->SetStoppedAt(reason, message);
  w->Show();
  w->Select();
}

int AskStoppedDialog(APLShell* shell, const kova::stop_report& stop) {
  std::string text;
  // The report's text is in the interpreter's encoding and is converted byte by byte to the
  // display font's characters.
  for (uint8_t c : stop.text) text.push_back(char(kova::fontout(c)));
  return ShowStoppedDialog(shell ? shell->mSessionWindow : nullptr, stop.caption, text, stop.error);
}

void OpenBreakpoints(TAPLShellWindow* opener, APLShell* shell) { OpenBreakpointsDialog(opener, shell); }

}  // namespace

// Hands the shell plain function pointers for making the window, showing a stop, the stopped
// dialog and the breakpoints dialog. It has to run before the shell first needs its debugger.
void TAPLDebugWin::Register() {
  APLShell::sDebugger.makeDebugWindow = &MakeDebugWindow;
  APLShell::sDebugger.showStoppedAt = &ShowStoppedAt;
  APLShell::sDebugger.stoppedDialog = &AskStoppedDialog;
  APLShell::sDebugger.breakpointsDialog = &OpenBreakpoints;
}
