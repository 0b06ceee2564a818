// A desktop session for the tests of the edit windows: the application as
// kova-ide runs it, with private settings, the message boxes recorded and
// answered, the editor of the kind under test registered, and the session's
// lines typed through the layer's event queue.
#pragma once

#include <gtest/gtest.h>

#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "ide/shell/shell.h"
#include "ide_test_support.h"

struct alert_seen {
  std::string text;
  int flags;
};

template <class Window>
class edit_window_fixture : public ::testing::Test {
 protected:
  explicit edit_window_fixture(void (*register_editor)()) : mRegisterEditor(register_editor) {}

  void SetUp() override {
    PrivateSettings();
    RecordAlerts();
    mRegisterEditor();
    alerts.clear();
    answer = 0;
    TApplication::SetMessageBoxHandler([this](const char* text, const char*, int flags) {
      alerts.push_back({text, flags});
      if (answer) return answer;
      return (flags & 15) == 8 ? 6 : 1;
    });
    ASSERT_TRUE(app.StartUp());
    ASSERT_TRUE(PumpToPrompt(app));
  }
  void TearDown() override {
    answer = 7;  // whatever is still open closes without saving
    EndFirstTask(app);
  }

  // The edit windows of the first shell, in their order.
  std::vector<Window*> Editors() {
    std::vector<Window*> out;
    for (TAPLShellWindow* w = app.FirstShell()->mFirstWindow; w; w = w->mNextWindow)
      if (auto* e = dynamic_cast<Window*>(w)) out.push_back(e);
    return out;
  }
  // Types a session line and waits for the prompt: the newest edit window, or null.
  Window* Run(const std::string& line) {
    TypeLine(app, line);
    EXPECT_TRUE(PumpToPrompt(app));
    std::vector<Window*> open = Editors();
    return open.empty() ? nullptr : open.back();
  }
  // Runs a session line whose program opens an editor: `inside` is called once
  // with that editor, while the program waits in its hand-over.
  void RunWhileEditorIsUp(const std::string& line, const std::function<void(Window*)>& inside) {
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      std::vector<Window*> open = Editors();
      if (open.empty()) return;  // the program has not asked yet
      poll.stop();
      inside(open.back());
    });
    poll.start();
    Run(line);
  }
  // Keys posted to the layer's queue (display bytes), then handled by the event loop.
  void Keys(const std::string& utf8) {
    for (uint8_t c : kova::utf8_to_internal(utf8).text) UEventQueue::PostKey(keyDown, kova::fontout(c), 255, 0);
    app.ProcessMessages();
  }
  void Return() {
    UEventQueue::PostKey(keyDown, char_Return, vkey_Return, 0);
    app.ProcessMessages();
  }

  DEVID app;
  std::vector<alert_seen> alerts;
  int answer = 0;

 private:
  void (*mRegisterEditor)();
};
