// Shared helpers of the form, application and menu tests: an application object that
// records what reaches it, a button that counts its presses, hand-driven ticks, the
// resources the menu bars need, and a form layout with buttons.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "control_test_support.h"
#include "platform/menu_model.h"
#include "platform/registrar.h"
#include "platform/resource_records.h"
#include "platform/resources.h"
#include "platform/stream.h"
#include "platform/ticks.h"
#include "widgets/controls/application.h"
#include "widgets/controls/dialogs.h"
#include "widgets/controls/form.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/menus.h"

// Ticks by hand.
inline uint32_t gTestTicks = 1000;
inline uint32_t TestTicks() { return gTestTicks; }

class TestApplication : public TApplication {
 public:
  void SpendTime(EventRecord const&) override {}
  bool ObeyCommand(CommandT command, void*) override {
    commands.push_back(command);
    hilitedAtCommand.push_back(GetHilitedMenu());
    return true;
  }
  // Every command it obeys is enabled, except those in `disabled`.
  void FindCommandStatus(CommandT command, bool& enabled, bool&, uint16_t&, std::string&) override {
    enabled = std::find(disabled.begin(), disabled.end(), command) == disabled.end();
  }
  void UpdateMenus() override {
    ++menuUpdates;
    TApplication::UpdateMenus();
  }
  bool HandleFunctionKey(int key, uint16_t) override {
    functionKeys.push_back(key);
    return true;
  }
  void CatchException(LException const& e) override { caught.push_back(e.GetErrorCode()); }
  void CatchExceptionCode(long code) override { caught.push_back(code); }

  std::vector<CommandT> commands;
  std::vector<ResIDT> hilitedAtCommand;  // the highlighted menu title as each command ran
  std::vector<CommandT> disabled;
  int menuUpdates = 0;
  std::vector<int> functionKeys;
  std::vector<long> caught;
};

// A focusable push button that counts the flashes of its simulated press.
class TestButton : public TButton, public LCommander {
 public:
  TestButton(LView* super, int left, int top, TComponent* owner = nullptr, PaneIDT id = 0)
      : TButton(PaneInfo(id, left, top, 60, 20, super), owner), LCommander() {
    TabStop = true;
    OnClick = [this](TObject*) { ++clicks; };
  }
  explicit TestButton(LStream* stream) : TButton(stream), LCommander() {
    TabStop = true;
    OnClick = [this](TObject*) { ++clicks; };
  }
  void SimulateHotSpotClick(int16_t) override { ++flashes; }
  int clicks = 0;
  int flashes = 0;
};

// A pane that runs a function when clicked.
class ClickPane : public LPane {
 public:
  ClickPane(LView* super, std::function<void()> onClick)
      : LPane(PaneInfo(0, 10, 10, 50, 30, super)), mOnClick(std::move(onClick)) {}
  void ClickSelf(SMouseDownEvent const&) override {
    ++clicks;
    if (mOnClick) mOnClick();
  }
  int clicks = 0;

 private:
  std::function<void()> mOnClick;
};

// An idler that runs a function on every idle pass.
class TestIdler : public LPeriodical {
 public:
  explicit TestIdler(std::function<void(int)> f) : mF(std::move(f)) { StartIdling(); }
  void SpendTime(EventRecord const&) override { mF(++passes); }
  int passes = 0;

 private:
  std::function<void(int)> mF;
};

inline std::vector<uint8_t> MBarResource(std::vector<ResIDT> ids) {
  LDataStream s;
  s.WriteInt16(int16_t(ids.size()));
  for (ResIDT id : ids) s.WriteInt16(id);
  return s.Data();
}

struct TestMenuItemSpec {
  std::string text;
  uint8_t key;
  CommandT command;
};

inline void AddMenuResource(ResIDT id, std::string const& title, std::vector<TestMenuItemSpec> items) {
  LDataStream menu, cmds;
  menu.WritePString(title);
  menu.WriteInt16(int16_t(items.size()));
  cmds.WriteInt32(int32_t(items.size()));
  for (auto& i : items) {
    menu.WritePString(i.text);
    menu.WriteUInt8(i.key);
    menu.WriteUInt16(0);
    menu.WriteBool(true);
    cmds.WriteInt32(i.command);
  }
  LResourceStore::Application().Add(FourCC("MENU"), id, menu.Data());
  LResourceStore::Application().Add(FourCC("Mcmd"), id, cmds.Data());
}

// The resources every test binary needs: an empty 'MBAR' 130 for form menu bars and a
// default bar 128 with one menu.
inline void AddMenuBarResources() {
  auto& store = LResourceStore::Application();
  store.Add(FourCC("MBAR"), 130, MBarResource({}));
  store.Add(FourCC("MBAR"), 128, MBarResource({128}));
  AddMenuResource(128, "File", {{"Close", 'W', 4}, {"Print", 'P', 200}});
}

// A form layout: the window header and, inside the window, buttons of the given ids.
inline void AddFormLayout(ResIDT ppobID, std::vector<PaneIDT> buttonIDs) {
  AddFormResources(ppobID, MakeRect(100, 100, 400, 300), "Dialog", 0x3F620000, [&](LLayoutWriter& w, LStream& s) {
    int left = 10;
    for (PaneIDT id : buttonIDs) {
      w.BeginObject(FourCC("tbut"));
      WritePaneInfo(s, PaneInfo(id, left, 10, 60, 20));
      s.WriteInt32(0);
      s.WriteInt32(0);
      s.WriteInt32(0);
      s.WriteInt32(1);
      s.WritePString("Button");
      s.WriteInt16(0);
      s.WritePString("Button" + std::to_string(id));
      w.EndObject();
      left += 70;
    }
  });
  URegistrar::RegisterClass<TestButton>(FourCC("tbut"));
}

inline EventRecord KeyEvent(uint8_t c, uint8_t keyCode = 0, uint16_t modifiers = 0) {
  EventRecord e;
  e.what = keyDown;
  e.message = (uint32_t(keyCode) << 8) | c;
  e.modifiers = modifiers;
  return e;
}

// A new form, shown and brought up to date, at a tick far from any earlier click.
inline TForm* NewShownForm(TestApplication* app) {
  auto* form = new TForm(nullptr);
  form->Show();
  app->ProcessMessages();
  gTestTicks += 600;
  return form;
}

// The framework's pane classes, registered once per binary.
inline void RegisterFrameworkClassesOnce() {
  static bool registered = [] {
    RegisterBorlandClasses();
    return true;
  }();
  (void)registered;
}

// One application per binary, made before any form.
inline TestApplication* TheApp() {
  static TestApplication* app = [] {
    SetTickSource(TestTicks);
    AddMenuBarResources();
    auto* a = new TestApplication;
    a->MakeMenuBar();
    return a;
  }();
  return app;
}
