// Shared helpers of the label, group box, speed button and splitter tests: a shown form,
// clicks through the layer's event queue with a scripted mouse, pixels from its port, and
// objects made from layout streams as window resources make them.
#pragma once

#include <QImage>
#include <vector>

#include "form_test_support.h"
#include "platform/mouse_polling.h"
#include "platform/quickdraw.h"
#include "widgets/controls/dialogs.h"

class FormPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mApp = TheApp();
    static bool registered = [] {
      RegisterBorlandClasses();
      return true;
    }();
    (void)registered;
    mForm = NewShownForm(mApp);
    mForm->ResizeWindowTo(400, 300);
    mApp->ProcessMessages();
  }
  void TearDown() override {
    UMousePolling::ClearScript();
    FlushEvents(everyEvent);
    LCommander::SwitchTarget(nullptr);
    TComponent::SetActiveControl(nullptr);
    delete mForm;
  }
  template <class T>
  T* Make(int left, int top, LView* in = nullptr) {
    auto* c = new T(mForm);
    c->Parent = in != nullptr ? in : static_cast<LView*>(mForm);
    c->Left = left;
    c->Top = top;
    return c;
  }
  // A press at a point of the form's content; the mouse then follows `path` (form points)
  // while held and is released at the last one. Ticks do not move: a second click at once
  // is a double click.
  void ClickAt(int h, int v, std::vector<Point> path = {}) {
    std::vector<Point> global;
    for (Point p : path) global.push_back(GlobalOf(mForm, p.h, p.v));
    if (!global.empty()) UMousePolling::Script(global);
    Point where = GlobalOf(mForm, h, v);
    UEventQueue::PostMouseDown(where);
    UEventQueue::PostMouseUp(global.empty() ? where : global.back());
    mApp->ProcessMessages();
    UMousePolling::ClearScript();
  }
  static Point P(int h, int v) { return Point{int16_t(v), int16_t(h)}; }
  // The form's pixels after an update.
  QImage Pixels() {
    mForm->UpdatePort();
    return mForm->GetPort()->Image().copy();
  }
  // An object made from its layout-stream data, inside the form.
  LPane* FromStream(ClassIDT id, LDataStream& data) {
    LView* saved = LPane::sDefaultView;
    LPane::sDefaultView = mForm;
    data.SetMarker(0);
    LPane* pane = URegistrar::CreateObject(id, &data);
    LPane::sDefaultView = saved;
    return pane;
  }

  TestApplication* mApp = nullptr;
  TForm* mForm = nullptr;
};

// Pixels of a rectangle of an image that are not white.
inline int InkIn(QImage const& image, QRect r) {
  int n = 0;
  r = r.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) ++n;
  return n;
}
