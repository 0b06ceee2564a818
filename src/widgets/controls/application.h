// TApplication: the framework's application object. The layer's event dispatcher and the
// top commander, a component and a periodical: it routes mouse and key events to the front
// form, presses the form's default and cancel buttons from the keyboard, turns function
// keys into HandleFunctionKey calls, keeps the front form's menu bar installed (drawing
// it a little later, so that switching forms draws it once), and pumps events for modal
// forms and long operations (ProcessMessages).
//
// Abstract: the application class derives from it and gives SpendTime.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/commander.h"
#include "platform/dispatcher.h"
#include "platform/menu_model.h"
#include "platform/periodical.h"
#include "widgets/core/component.h"

class TForm;
class TMainMenu;

class TScreen;

class TApplication : public LEventDispatcher, public LCommander, public TComponent, public LPeriodical {
 public:
  TApplication();
  ~TApplication() override;

  static TApplication* Instance();

  // --- Alerts ----------------------------------------------------------------------------
  // Every alert of the system goes through MessageBox (text, caption "KOVA Error" or
  // "KOVA Warning", the framework's flag bits) and gives the code of the button pressed:
  // it runs a modal TMessageBox (message_box.h) owned by the application. A handler set
  // here answers in its place (tests observe alerts through it); without an application
  // the alert is written to the standard error and answered 1 (OK).
  using MessageBoxHandler = std::function<int(const char* text, const char* caption, int flags)>;
  static int MessageBox(const char* text, const char* caption, int flags);
  static void SetMessageBoxHandler(MessageBoxHandler handler);
  // The application as the super-commander of forms; null without one.
  static LCommander* GetApplicationCommander();

  bool mToolTipsEnabled = true;

  virtual void Terminate();
  virtual void ProcessMessages();
  virtual void IdleTime(EventRecord const& event);
  void UseIdleTime(EventRecord const& event) override;

  void EventMouseDown(EventRecord const& event) override;
  void EventMouseUp(EventRecord const& event) override;
  void EventKeyDown(EventRecord const& event) override;
  void EventAutoKey(EventRecord const& event) override;
  void EventKeyUp(EventRecord const& event) override;
  virtual bool KeyPressed(EventRecord const& event);
  virtual CommandT AppFindKeyCommand(EventRecord const& event, int32_t& menuChoice);
  virtual char TranslateKey(char character, int keyCode, uint16_t modifiers);
  // The front form's menu items and the menus are brought up to date first.
  void ClickMenuBar(EventRecord const& event) override;
  virtual MenuBarHandle GetCurrentMenuBarHandle() const { return mCurrentMenuBar; }
  virtual int HelpContext(int) { return 0; }
  virtual void DoAdjustCursor();
  virtual void SetMenuBar(TMainMenu* menu);
  virtual void GetFunctionKeyText(int key, bool shifted, AnsiString& text);
  virtual void SetFunctionKeyText(int key, bool shifted, AnsiString text);
  virtual bool HandleFunctionKey(int key, uint16_t modifiers);
  virtual void KeyboardChanged() {}
  // A form's close box was clicked: false when the click gets no ordinary
  // handling (the form stays open).
  virtual bool FormCloseBox(TForm& /*form*/, EventRecord const& /*event*/) { return true; }
  // The default menu bar from the 'MBAR' resource 128 (none without it).
  virtual void MakeMenuBar();

  // Where ProcessMessages hands what an event's handling threw: the layer's exception; a
  // code (a thrown integer, an allocation failure as -108, anything else as -1).
  virtual void CatchException(LException const& exception);
  virtual void CatchExceptionCode(long code);

  bool FormExists(TForm* form) const;
  TForm* GetFrontForm() const;

  LMenuBar* GetDefaultMenuBar() const { return mDefaultMenuBar; }
  // A form's menu bar handle is going: the application no longer holds it as current.
  void MenuBarGone(MenuBarHandle handle) {
    if (mCurrentMenuBar == handle) mCurrentMenuBar = mDefaultMenuBarHandle;
  }
  // Ticks at which a form's bar was installed and not yet drawn; false when none waits.
  bool MenuBarRedrawPending(uint32_t* since = nullptr) const;

 private:
  // With a front form: its menu items' update, then the menus'.
  void UpdateMenusOfFrontForm();
  void DrawPendingMenuBar(uint32_t moreThan);

  LMenuBar* mDefaultMenuBar = nullptr;
  TScreen* mOwnScreen = nullptr;  // the screen object the application made
  MenuBarHandle mDefaultMenuBarHandle = nullptr;
  MenuBarHandle mCurrentMenuBar = nullptr;
  bool mRedrawPending = false;
  uint32_t mRedrawTick = 0;
  AnsiString mFunctionKeyTexts[30];
};

// The application object; null before it is made.
extern TApplication* Application;
