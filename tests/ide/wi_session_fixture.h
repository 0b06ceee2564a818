// The desktop's first task at its prompt, for the tests of the window objects'
// widgets: lines run in its session, its objects by their dotted names, and
// the controls the framework made for them.
#pragma once

#include <string>
#include <vector>

#include "ide_test_support.h"
#include "wi/controls/qwi_controls.h"
#include "wi/qt/qwi_qt_backend.h"
#include "widgets/controls/control.h"

// A name in internal characters.
inline std::string internal(const char* utf8) {
  const std::vector<uint8_t> t = kova::utf8_to_internal(utf8).text;
  return std::string(t.begin(), t.end());
}

class WiSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PrivateSettings();
    RecordAlerts();
    ASSERT_TRUE(mApp.StartUp() && PumpToPrompt(mApp));
    mSystem = dynamic_cast<kova::QwiSystem*>(mApp.FirstTask()->system_object);
    ASSERT_NE(mSystem, nullptr);
  }
  void TearDown() override {
    if (mApp.FirstTask()) EndFirstTask(mApp);
  }

  // Runs a line to the next prompt; answers the last line of output.
  std::string Run(const std::string& line) {
    TypeLine(mApp, line);
    EXPECT_TRUE(PumpToPrompt(mApp)) << line;
    const std::vector<std::string> lines = SessionLines(mApp);
    return lines.size() >= 2 ? lines[lines.size() - 2] : std::string();
  }
  // The object of a dotted name ("F.B"); null for none.
  kova::QwiObj* Found(const std::string& dotted) {
    kova::QwiObj* o = mSystem;
    size_t at = 0;
    while (o && at <= dotted.size()) {
      size_t end = dotted.find('.', at);
      if (end == std::string::npos) end = dotted.size();
      o = dynamic_cast<kova::QwiObj*>(o->child(internal(dotted.substr(at, end - at).c_str()).c_str()));
      at = end + 1;
    }
    return o;
  }
  kova::QwiVisbase* Visible(const std::string& dotted) { return dynamic_cast<kova::QwiVisbase*>(Found(dotted)); }
  // The framework's control of a visible object; null for none.
  TControl* ControlOf(const std::string& dotted) {
    kova::QwiVisbase* o = Visible(dotted);
    return o ? kova::qt_widget_control(o->widget()) : nullptr;
  }

  DEVID mApp;
  kova::QwiSystem* mSystem = nullptr;
};
