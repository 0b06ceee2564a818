// The picture reader: any bytes are checked or refused, never crash, and a picture that
// is accepted draws the same way whether it was checked first or not, within what its
// destination can show.
#include "../platform/platform_inputs.h"
#include "fuzz_target.h"
#include "picture_leaks.h"

namespace {

GWorldPtr gWorld = nullptr;
const Rect kWorld = MakeRect(0, 0, 64, 48);

std::vector<std::vector<uint8_t>> Seeds() {
  std::vector<std::vector<uint8_t>> seeds;
  PicHandle scene = platform_inputs::RecordScene();
  seeds.push_back(scene->data);
  KillPicture(scene);
  seeds.push_back(platform_inputs::ImagePicture(7, 5));
  seeds.push_back(platform_inputs::ImagePicture(1, 3));
  for (const auto& h : platform_inputs::HostilePictures()) seeds.push_back(h.bytes);
  return seeds;
}

}  // namespace

const FuzzTarget kFuzzTarget{"picture", 1 << 13, Seeds};

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartOffscreenApplication();
  LoadFirstFontPastTheLeakChecker();
  if (NewGWorld(&gWorld, 32, kWorld) != noErr) FuzzFailure("no world to draw in");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetGWorld(gWorld, nullptr);
  EraseRect(kWorld);
  OSErr checked = ValidatePictureData(data, size);
  if (checked != noErr && checked != paramErr && checked != memFullErr)
    FuzzFailure("the check gave an error it never gives");
  // Drawn at its frame's size when that is small, and scaled into parts of the world.
  Rect frame{};
  PicHandle picture = NewPictureFromData(data, size, nullptr);
  if ((picture != nullptr) != (checked == noErr)) FuzzFailure("copying and checking disagree");
  if (picture != nullptr) QDGetPictureBounds(picture, &frame);
  std::vector<Rect> destinations = {kWorld, MakeRect(-20, -20, 200, 90)};
  if (int(frame.right) - frame.left <= 256 && int(frame.bottom) - frame.top <= 256)
    destinations.push_back(frame);
  for (const Rect& dst : destinations) {
    OSErr drawn = DrawPictureData(data, size, dst);
    if (!EmptyRect(dst) && drawn != checked) FuzzFailure("drawing and checking disagree");
  }
  KillPicture(picture);
  PenState pen;
  GetPenState(&pen);
  if (pen != PenState{}) FuzzFailure("a picture left the pen changed");
  return 0;
}
