// The layout-stream reader: any bytes build a pane tree or are refused with the layer's
// exception, and a refused stream leaves nothing behind. A tree that is built is finished,
// drawn, scrolled and resized, and then goes whole.
#include <memory>

#include "../platform/platform_inputs.h"
#include "fuzz_target.h"
#include "platform/view.h"
#include "platform/window.h"

namespace {

// Draws, scrolls and resizes what a stream built, as a window would.
void Exercise(LPane* root) {
  root->FinishCreate();
  auto* window = dynamic_cast<LWindow*>(root);
  std::vector<LView*> views;
  std::vector<LPane*> todo{root};
  while (!todo.empty()) {
    LPane* p = todo.back();
    todo.pop_back();
    if (auto* v = dynamic_cast<LView*>(p)) {
      views.push_back(v);
      for (LPane* sub : v->GetSubPanes()) todo.push_back(sub);
    }
  }
  for (LView* v : views) {
    v->ScrollPinnedImageBy(7, 11, true);
    v->ScrollImageBy(-3, 5, true);
    v->ResizeImageBy(13, -2, true);
    SPoint32 pos;
    v->GetScrollPosition(pos);
    Point local;
    v->ImageToLocalPoint(pos, local);
    v->FindDeepSubPaneContaining(pos.h, pos.v);
  }
  if (window != nullptr) {
    window->Refresh();
    window->UpdatePort();
    window->ResizeWindowBy(17, -9);
    window->UpdatePort();
  }
}

std::vector<std::vector<uint8_t>> Seeds() {
  using namespace platform_inputs;
  return {NestedLayout(), NestedLayout(FourCC("view"), FourCC("sclv")),
          NestedLayout(FourCC("plac")), ScrolledToTheEdgeLayout()};
}

}  // namespace

const FuzzTarget kFuzzTarget{"layout", 4096, Seeds};

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartOffscreenApplication();
  URegistrar::RegisterPlatformClasses();
  LResourceStore::Application().Add(FourCC("WIND"), platform_inputs::kLayoutWind,
                                    platform_inputs::LayoutWind());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LDataStream in(std::vector<uint8_t>(data, data + size));
  try {
    std::unique_ptr<LPane> root(UReanimator::ObjectsFromStream(&in));
    if (root != nullptr) Exercise(root.get());
  } catch (const LException&) {
    // Refused: the layer's own exception, whatever its code.
  }
  if (LWindow::CountWindows() != 0) FuzzFailure("a window outlived its layout");
  if (LPane::sDefaultView != nullptr) FuzzFailure("the default view was left set");
  return 0;
}
