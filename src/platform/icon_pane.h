// The icon pane: a pane that shows the colour icon of a resource id, plotted into its
// frame (with the disabled look while it is inactive or disabled).
#pragma once

#include "platform/icons.h"
#include "platform/pane.h"

class LIconPane : public LPane {
 public:
  LIconPane(const SPaneInfo& info, ResIDT iconID) : LPane(info), mIconID(iconID) {}
  // The pane's data, then the icon's resource id (16 bits).
  explicit LIconPane(LStream* stream);

  ResIDT GetIconID() const { return mIconID; }
  virtual void SetIconID(ResIDT id);
  void DrawSelf() override;

 protected:
  ResIDT mIconID = 0;
};
