/*
 * Pumps events and routes mouse, key and menu input between the front form, the target component
 * and the command chain. The constructor publishes the object in the global `Application`, which
 * the static hooks test before use. A key goes first to the target component's key-down handler,
 * then either runs a menu command or goes through `KeyPressed`. The menu bar is shared state:
 * `SetMenuBar` switches it and may leave its drawing pending, and the event and idle calls draw it
 * later.
 */
#include "widgets/controls/application.h"

#include <QLocale>
#include <cstdio>
#include <new>

#include "host/localised_strings.h"
#include "platform/resources.h"
#include "platform/ticks.h"
#include "platform/window.h"
#include "widgets/controls/form.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/menus.h"
#include "widgets/controls/screen.h"
#include "widgets/controls/message_box.h"

TApplication* Application = nullptr;

namespace {

// The function keys by virtual key code: F1 to F15 are 0 to 14.
int FunctionKeyNumber(uint8_t keyCode) {
  static constexpr uint8_t kCodes[15] = {122, 120, 99, 118, 96, 97, 98, 100,
                                         101, 109, 103, 111, 105, 107, 113};
  // -1 tells `KeyPressed` that this is none of the fifteen keys, and it goes on with the key as an
  // ordinary one.
  for (int i = 0; i < 15; ++i)
    if (kCodes[i] == keyCode) return i;
  return -1;
}

// Null also when the target is a commander that is no component.
TComponent* TargetComponent() { return dynamic_cast<TComponent*>(LCommander::GetTarget()); }

char LocaleSeparator(QString const& s, char fallback) {
  // A separator must fit in one ASCII `char`. An empty or longer one, or one such as the no-break
  // space (U+00A0), gives the fallback.
  if (s.size() != 1 || s[0].unicode() > 0x7F) return fallback;
  return char(s[0].unicode());
}

}  // namespace

TApplication::TApplication() : LEventDispatcher(), LCommander(nullptr), TComponent(nullptr) {
  Application = this;
  SetLocalisedStringSource(LookUpLocalisedString);
  mOwnScreen = new TScreen(this);  // owned by the application; it becomes the global Screen
  TScreen::sAdjustCursor = [] {
    if (Application != nullptr) Application->DoAdjustCursor();
  };
  // A menu of the bar opening is the click in the menu bar.
  SetMenuOpenHook([] {
    if (Application != nullptr) {
      EventRecord click;
      click.what = mouseDown;
      click.when = TickCount();
      Application->ClickMenuBar(click);
    }
  });
  mToolTipsEnabled = true;
  QLocale locale;
  ThousandsSeparator = LocaleSeparator(locale.groupSeparator(), ',');
  DecimalSeparator = LocaleSeparator(locale.decimalPoint(), '.');
  // The fallbacks can collide. A locale that groups with a no-break space and has a decimal comma
  // yields ',' for both, and numbers would be ambiguous, so the pair becomes ',' and '.'.
  if (ThousandsSeparator == DecimalSeparator) {
    ThousandsSeparator = ',';
    DecimalSeparator = '.';
  }
}

TApplication::~TApplication() {
  // Its own screen object goes with it, also when a later one has become the global Screen.
  // (A screen object deleted before leaves the application's components.)
  for (TComponent* c : Components)
    if (c == mOwnScreen) {
      delete mOwnScreen;
      break;
    }
  TScreen::sAdjustCursor = nullptr;
  // A later application object may have taken over the global; its pointer and menu hook are then
  // left alone.
  if (Application == this) {
    Application = nullptr;
    SetMenuOpenHook(nullptr);
  }
  DisposeMenuBar(mDefaultMenuBarHandle);
  // Both fields can hold the same handle, which must be disposed only once.
  if (mCurrentMenuBar != mDefaultMenuBarHandle) DisposeMenuBar(mCurrentMenuBar);
  delete mDefaultMenuBar;
}

TApplication* TApplication::Instance() { return Application; }

namespace {
TApplication::MessageBoxHandler& AlertHandler() {
  static TApplication::MessageBoxHandler handler;
  return handler;
}
}  // namespace

// An installed handler comes first and gets empty strings in place of null. With neither handler
// nor application, the text goes to stderr and the result is 1. Otherwise a box is shown and its
// result returned.
int TApplication::MessageBox(const char* text, const char* caption, int flags) {
  if (AlertHandler()) return AlertHandler()(text ? text : "", caption ? caption : "", flags);
  if (Application == nullptr) {
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    return 1;
  }
  TMessageBox::AddLayout();
  auto* box = new (std::nothrow) TMessageBox(Application);
  if (box == nullptr) throw LException(err_NilPointer, "no memory for the message box");
  // Taken before showing, since the box may be deleted while it is up. The pointer could not be
  // examined after that, but the number still tells whether there is anything left to delete, on
  // the normal path and on the exception path.
  uint64_t generation = box->GetGeneration();
  int result;
  try {
    result = box->ShowMessage(text, caption, flags);
  } catch (...) {
    if (TForm::FormIsLive(generation)) delete box;
    throw;
  }
  if (TForm::FormIsLive(generation)) delete box;
  return result;
}

void TApplication::SetMessageBoxHandler(MessageBoxHandler handler) {
  // An empty handler brings back the built-in box.
  AlertHandler() = std::move(handler);
}

LCommander* TApplication::GetApplicationCommander() { return Application; }

void TApplication::Terminate() { Quit(); }

// ---------------------------------------------------------------------------------------
// Pumping events.

void TApplication::DrawPendingMenuBar(uint32_t moreThan) {
  // Delaying the draw lets several switches in a row cost one redraw, as each restarts the wait.
  // After a switch at tick 1000, `ProcessMessages` draws from tick 1013 (more than 12) and idle
  // time from 1021 (more than 20).
  if (mRedrawPending && TickCount() - mRedrawTick > moreThan) {
    ::DrawMenuBar();
    mRedrawPending = false;
  }
}

bool TApplication::MenuBarRedrawPending(uint32_t* since) const {
  if (since != nullptr) *since = mRedrawTick;
  return mRedrawPending;
}

void TApplication::ProcessMessages() {
  try {
    // Stops as soon as no event waits, and after 100 at the latest, so that a steady stream of
    // events cannot hold the caller here. An exception ends the pass early.
    for (int i = 0; i < 100; ++i) {
      DrawPendingMenuBar(12);
      ProcessNextEvent();
      EventRecord ignored;
      if (!EventAvail(everyEvent, ignored)) break;
    }
  } catch (LException const& e) {
    CatchException(e);
  } catch (long code) {
    CatchExceptionCode(code);
  } catch (int code) {
    CatchExceptionCode(code);
  } catch (std::bad_alloc const&) {
    CatchExceptionCode(-108);
  } catch (...) {
    CatchExceptionCode(-1);
  }
}

void TApplication::CatchException(LException const&) { SysBeep(1); }

void TApplication::CatchExceptionCode(long) { SysBeep(1); }

void TApplication::IdleTime(EventRecord const& event) {
  AdjustCursor(event);
  UseIdleTime(event);
}

void TApplication::UseIdleTime(EventRecord const& event) {
  DrawPendingMenuBar(20);
  if (::MenuBarInvalid()) ::DrawMenuBar();
  LEventDispatcher::UseIdleTime(event);
}

void TApplication::DoAdjustCursor() {
  EventRecord event;
  event.when = TickCount();
  GetGlobalMouse(event.where);
  event.modifiers = GetCurrentKeyModifiers();
  AdjustCursor(event);
}

// ---------------------------------------------------------------------------------------
// Forms and menu bars.

bool TApplication::FormExists(TForm* form) const {
  if (form == nullptr) return false;
  // The pointer is only compared with the live windows, numbered from 1, and used once it is found
  // among them. A form whose close is pending counts as gone.
  for (int n = 1; LWindow* w = LWindow::FindNthWindow(n); ++n)
    if (w == static_cast<LWindow*>(form)) return !form->ClosePending();
  return false;
}

TForm* TApplication::GetFrontForm() const {
  LWindow* w = LWindow::ActiveNonFloatingWindow();
  if (w == nullptr || !w->IsVisible()) return nullptr;
  return dynamic_cast<TForm*>(w);
}

void TApplication::MakeMenuBar() {
  try {
    mDefaultMenuBar = new LMenuBar(128);
  } catch (LException const&) {
    // Without a default bar, `SetMenuBar(nullptr)` leaves the present bar in place.
    mDefaultMenuBar = nullptr;
    return;
  }
  DisposeMenuBar(mDefaultMenuBarHandle);
  mDefaultMenuBarHandle = ::GetMenuBar();
  if (mCurrentMenuBar != nullptr && mCurrentMenuBar != mDefaultMenuBarHandle) DisposeMenuBar(mCurrentMenuBar);
  mCurrentMenuBar = mDefaultMenuBarHandle;
}

void TApplication::SetMenuBar(TMainMenu* menu) {
  // A menu counts only with both its handle and its bar object; otherwise the default bar is put
  // back. A menu's bar is drawn later through the pending flag, the default one at once, which
  // also cancels any pending draw.
  if (menu != nullptr && menu->GetMacMenuBarHandle() != nullptr && menu->GetLMenuBarObject() != nullptr) {
    mCurrentMenuBar = menu->GetMacMenuBarHandle();
    ::SetMenuBar(mCurrentMenuBar);
    LMenuBar::sMenuBar = menu->GetLMenuBarObject();
    mRedrawTick = TickCount();
    mRedrawPending = true;
  } else if (mDefaultMenuBarHandle != nullptr && mDefaultMenuBar != nullptr) {
    mCurrentMenuBar = mDefaultMenuBarHandle;
    ::SetMenuBar(mDefaultMenuBarHandle);
    LMenuBar::sMenuBar = mDefaultMenuBar;
    mRedrawPending = false;
    ::DrawMenuBar();
  }
}

void TApplication::ClickMenuBar(EventRecord const& event) {
  // Items must be up to date before the menu is tracked, as the user sees them from then on.
  UpdateMenusOfFrontForm();
  LEventDispatcher::ClickMenuBar(event);
}

void TApplication::UpdateMenusOfFrontForm() {
  if (TForm* front = GetFrontForm()) {
    front->UpdateMenuItems();
    UpdateMenus();
  }
}

// ---------------------------------------------------------------------------------------
// Mouse.

void TApplication::EventMouseDown(EventRecord const& event) {
  TForm* front = GetFrontForm();
  if (front != nullptr && front->IsModal()) {
    LWindow* hit = nullptr;
    LWindow::FindWindow(event.where, hit);
    // A modal form blocks clicks on other windows only. Where no window is hit, the event goes on
    // as usual.
    if (hit != nullptr && hit != static_cast<LWindow*>(front)) return;
  }
  LEventDispatcher::EventMouseDown(event);
}

void TApplication::EventMouseUp(EventRecord const& event) {
  if (TForm* front = GetFrontForm())
    front->EventMouseUp(event);
  else
    LEventDispatcher::EventMouseUp(event);
}

// ---------------------------------------------------------------------------------------
// Keys.

CommandT TApplication::AppFindKeyCommand(EventRecord const& event, int32_t& menuChoice) {
  if ((event.modifiers & cmdKey) && LMenuBar::sMenuBar != nullptr)
    return LMenuBar::sMenuBar->FindKeyCommand(event, menuChoice);
  return 0;
}

char TApplication::TranslateKey(char character, int, uint16_t) { return character; }

void TApplication::EventKeyDown(EventRecord const& original) {
  EventRecord event = original;
  bool command = (event.modifiers & cmdKey) != 0;
  // Noted before any handler runs, as a handler could switch the bar and so change the route of
  // this key.
  bool hadMenuBar = LMenuBar::sMenuBar != nullptr;
  if (command) UpdateMenusOfFrontForm();
  if (TComponent* target = TargetComponent()) target->EvtKeyDown(event);
  if (command && hadMenuBar) {
    StUnhiliteMenu unhilite;  // the title a command key highlighted, once its command has run
    int32_t menuChoice = 0;
    CommandT cmd = AppFindKeyCommand(event, menuChoice);
    if (cmd == 0) {
      uint8_t c = event.CharCode();
      if (c == 'Q' || c == 'q')
        cmd = 10;
      else if (c == 'I' || c == 'i')
        cmd = 13202;
      else {
        KeyPressed(event);
        return;
      }
    }
    // Asked for afresh, because the handlers above may have moved the target.
    if (LCommander* target = LCommander::GetTarget()) {
      LCommander::sUpdateCommandStatus = true;
      target->ProcessCommand(cmd, &menuChoice);
      if (TForm* front = GetFrontForm())
        if (front->ClosePending()) front->ForcePendingClose();
    }
    return;
  }
  KeyPressed(event);
}

void TApplication::EventAutoKey(EventRecord const& original) {
  EventRecord event = original;
  // Repeats do not look for menu commands, so holding a command key down runs its command once.
  if (TComponent* target = TargetComponent()) target->EvtKeyDown(event);
  KeyPressed(event);
}

void TApplication::EventKeyUp(EventRecord const& original) {
  EventRecord event = original;
  if (TComponent* target = TargetComponent()) target->EvtKeyUp(event);
}

// True means the key was used up. The order matters: default and cancel buttons come before
// function keys, then Tab, and last the target's own key handling.
bool TApplication::KeyPressed(EventRecord const& event) {
  if (TForm* front = GetFrontForm()) {
    uint8_t c = event.CharCode();
    TButton* button = nullptr;
    bool returnKey = c == char_Return || c == char_Enter;
    TComponent* active = TComponent::GetActiveControl();
    // A control that wants returns, such as one for several lines of text, keeps Return and Enter
    // from the default button.
    if (returnKey && !(active != nullptr && active->WantReturns))
      button = front->GetDefaultButton();
    else if (UKeyFilters::IsEscapeKey(event) || UKeyFilters::IsCmdPeriod(event))
      button = front->GetCancelButton();
    if (button != nullptr) {
      TComponent* previous = TComponent::GetActiveControl();
      TComponent::SetActiveControl(button);
      if (previous != nullptr && previous != button && !previous->OnExit.IsEmpty()) {
        previous->EvtExit();
        // The exit handler may have moved the active control elsewhere, for instance to refuse the
        // change. The click is then dropped, but the key still counts as used.
        if (TComponent::GetActiveControl() != button) return true;
      }
      // A disabled button is not clicked, yet it still swallows the key.
      if (button->GetProperty_Enabled()) {
        button->SimulateHotSpotClick(1);
        button->EvtClick(event);
      }
      return true;
    }
  }
  LCommander* target = LCommander::GetTarget();
  if (target == nullptr) return false;
  if (event.CharCode() == char_FunctionKey) {
    int key = FunctionKeyNumber(event.KeyCode());
    if (key >= 0 && HandleFunctionKey(key, event.modifiers)) return true;
  }
  if (event.CharCode() == char_Tab) {
    CTabGroup* group = GetFrontForm();
    if (group == nullptr) {
      // With no form in front, the group is looked up from the target's own pane.
      if (auto* control = dynamic_cast<TControl*>(target)) group = CTabGroup::FindGroupOf(control->GetPaneObject());
    }
    if (group != nullptr && group->HandleTab(event)) return true;
  }
  EventRecord copy = event;
  char translated = TranslateKey(char(event.CharCode()), event.KeyCode(), event.modifiers);
  // Only the character byte is replaced; the key code stays. The cast to `uint8_t` matters for
  // characters above 0x7F: a signed `char` of 0xE9 would widen to a negative number and overwrite
  // the upper bits.
  copy.message = (copy.message & ~charCodeMask) | uint8_t(translated);
  if (TComponent* component = TargetComponent())
    if (component->EvtKeyPress(copy)) return true;
  return target->ProcessKeyPress(copy);
}

// ---------------------------------------------------------------------------------------
// Function keys.

void TApplication::GetFunctionKeyText(int key, bool shifted, AnsiString& text) {
  if (key < 0 || key > 14) return;
  // Slots 0 to 14 hold the plain texts and 15 to 29 the shifted ones, so shifted F3 (key 2) is
  // slot 17. A key out of range leaves `text` as the caller passed it.
  text = mFunctionKeyTexts[key + (shifted ? 15 : 0)];
}

void TApplication::SetFunctionKeyText(int key, bool shifted, AnsiString text) {
  if (key < 0 || key > 14) return;
  mFunctionKeyTexts[key + (shifted ? 15 : 0)] = text;
}

// False lets `KeyPressed` carry on with the key.
bool TApplication::HandleFunctionKey(int, uint16_t) { return false; }
