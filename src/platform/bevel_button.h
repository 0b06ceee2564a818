// The bevel button: a control pane drawn as a raised bevel that shows text, a colour icon
// or both. Its behaviour decides what a click does: a push button only broadcasts its
// value message, a toggling one flips its value between 0 and 1, a sticky one goes down
// (value 1) and stays down until its value is set back. A button with a value of 1 that
// toggles or sticks is drawn down, as is any button while it is pressed.
//
// The title is placed by its placement against the icon (1 right of it, 2 left of it,
// 3 below it, 4 above it; 0 and -1 as 1) and, without an icon, by its alignment (-2 flush
// left and -1 flush right, each `title offset` pixels from the edge; 0 and 1 centred).
#pragma once

#include <string>

#include "platform/control_pane.h"
#include "platform/icons.h"

enum : int16_t {
  kControlBehaviorPushbutton = 0,
  kControlBehaviorToggles = 0x0100,
  kControlBehaviorSticky = 0x0200,
};

enum : int16_t {
  kControlBevelButtonSmallBevelProc = 32,
  kControlBevelButtonNormalBevelProc = 33,
  kControlBevelButtonLargeBevelProc = 34,
};

enum : int16_t {
  kControlContentTextOnly = 0,
  kControlContentCIconRes = 4,      // a 'cicn' resource of the application, by number
  kControlContentCIconHandle = 130,  // a colour icon the caller owns
};

enum : int16_t {
  kControlBevelButtonPlaceSysDirection = -1,
  kControlBevelButtonPlaceNormally = 0,
  kControlBevelButtonPlaceToRightOfGraphic = 1,
  kControlBevelButtonPlaceToLeftOfGraphic = 2,
  kControlBevelButtonPlaceBelowGraphic = 3,
  kControlBevelButtonPlaceAboveGraphic = 4,
};

enum : int16_t {
  kControlBevelButtonAlignTextFlushLeft = -2,
  kControlBevelButtonAlignTextFlushRight = -1,
  kControlBevelButtonAlignTextSysDirection = 0,
  kControlBevelButtonAlignTextCenter = 1,
};

struct ControlButtonContentInfo {
  int16_t contentType = kControlContentTextOnly;
  int16_t resID = 0;                 // kControlContentCIconRes
  CIconHandle cIconHandle = nullptr;  // kControlContentCIconHandle
};

// The bevel button's data, after the control pane's in a layout stream: bevel kind,
// behaviour, content type, content resource, title placement, title alignment, title
// offset, graphic alignment, graphic offset h and v (int16 each).
struct SBevelButtonInfo {
  int16_t bevelKind = kControlBevelButtonNormalBevelProc;
  int16_t behavior = kControlBehaviorPushbutton;
  int16_t contentType = kControlContentTextOnly;
  int16_t contentResID = 0;
  int16_t titlePlacement = kControlBevelButtonPlaceNormally;
  int16_t titleAlignment = kControlBevelButtonAlignTextCenter;
  int16_t titleOffset = 0;
  int16_t graphicAlignment = 0;
  Point graphicOffset;
};

class LBevelButton : public LControlPane {
 public:
  LBevelButton(const SPaneInfo& pane, MessageT valueMessage, const SBevelButtonInfo& bevel,
               ResIDT textTraitsID = 0, const std::string& title = {}, int32_t value = 0);
  explicit LBevelButton(LStream* stream);
  ~LBevelButton() override;  // disposes of an icon it loaded from a resource

  int16_t GetBehavior() const { return mInfo.behavior; }
  void SetBehavior(int16_t behavior) { mInfo.behavior = behavior; }
  int16_t GetBevelKind() const { return mInfo.bevelKind; }
  // A colour icon given by handle stays the caller's.
  void GetContentInfo(ControlButtonContentInfo& out) const { out = mContent; }
  virtual void SetContentInfo(const ControlButtonContentInfo& content);
  int16_t GetTextPlacement() const { return mInfo.titlePlacement; }
  void SetTextPlacement(int16_t placement);
  int16_t GetTextAlignment() const { return mInfo.titleAlignment; }
  int16_t GetTextOffset() const { return mInfo.titleOffset; }
  int16_t GetGraphicAlignment() const { return mInfo.graphicAlignment; }
  void SetGraphicAlignment(int16_t alignment);

  // Drawn down: pressed, or a value of 1 with a behaviour that keeps it.
  bool IsShownDown() const;
  // The icon shown, if any.
  CIconHandle ShownIcon() const;

  void DrawSelf() override;
  void HotSpotResult(int16_t part) override;

 private:
  void DisposeOwnIcon();

  SBevelButtonInfo mInfo;
  ControlButtonContentInfo mContent;
  CIconHandle mOwnIcon = nullptr;  // loaded from the content resource
};
