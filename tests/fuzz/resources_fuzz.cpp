// The resource-store reader: any bytes are read whole or refused with err_BadResourceFile,
// leaving the store as it was; what is read writes back to the same bytes it reads from;
// and the window layouts in it are built (or refused) like those of the layout target.
#include <memory>

#include "../platform/platform_inputs.h"
#include "fuzz_target.h"
#include "platform/window.h"

namespace {

// A window's port is as large as its 'WIND' resource asks; windows are kept small here so
// that a run measures the readers, not the size a resource may rightly ask for.
bool WindowsAreSmall(const LResourceStore& store) {
  for (ResIDT id : store.IdsOf(FourCC("WIND"))) {
    LDataStream in(store.Get(FourCC("WIND"), id));
    try {
      SWindResource w = ReadWindResource(in);
      int64_t width = int64_t(w.bounds.right) - w.bounds.left;
      int64_t height = int64_t(w.bounds.bottom) - w.bounds.top;
      if (width * height > 1 << 18) return false;
    } catch (const LException&) {
    }
  }
  return true;
}

std::vector<std::vector<uint8_t>> Seeds() {
  LResourceStore two;
  two.Add(FourCC("PAT "), 128, {1, 2, 3, 4, 5, 6, 7, 8}, "gray");
  two.Add(FourCC("CURS"), 130, std::vector<uint8_t>(68, 0xAA));
  return {platform_inputs::LayoutResourceFile(), two.WriteBytes(), LResourceStore().WriteBytes()};
}

}  // namespace

const FuzzTarget kFuzzTarget{"resources", 1 << 14, Seeds};

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartOffscreenApplication();
  URegistrar::RegisterPlatformClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  LResourceStore store;
  store.Add(FourCC("keep"), 1, {9});
  try {
    store.ReadBytes(bytes);
  } catch (const LException& e) {
    if (e.GetErrorCode() != err_BadResourceFile) FuzzFailure("refused with another code");
    if (store.Count() != 1 || store.Find(FourCC("keep"), 1) == nullptr)
      FuzzFailure("a refused file changed the store");
    return 0;
  }
  store.Remove(FourCC("keep"), 1);
  std::vector<uint8_t> written = store.WriteBytes();
  LResourceStore again;
  again.ReadBytes(written);
  if (again.WriteBytes() != written) FuzzFailure("what was read does not write back the same");

  if (!WindowsAreSmall(store)) return 0;
  LResourceStore& app = LResourceStore::Application();
  app = store;
  for (ResIDT id : store.IdsOf(FourCC("PPob"))) {
    try {
      std::unique_ptr<LPane> root(UReanimator::ReadObjects(id));
      if (auto* w = dynamic_cast<LWindow*>(root.get())) w->UpdatePort();
    } catch (const LException&) {
    }
    if (LWindow::CountWindows() != 0) FuzzFailure("a window outlived its layout");
  }
  app.Clear();
  return 0;
}
