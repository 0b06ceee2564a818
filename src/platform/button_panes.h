// The standard button panes: the push button (with the default ring), the check box and the
// radio button, drawn with the application's style; and the radio group, an attachment-free
// listener that keeps one radio button of its members on.
#pragma once

#include <vector>

#include "platform/control_pane.h"

class LPushButton : public LControlPane {
 public:
  LPushButton(const SPaneInfo& pane, MessageT valueMessage, const std::string& title = {},
              ResIDT textTraitsID = 0);
  explicit LPushButton(LStream* stream);

  bool IsDefaultButton() const { return mIsDefault; }
  virtual void SetDefaultButton(bool isDefault);  // draws or removes the default ring

  void DrawSelf() override;
  void HotSpotResult(int16_t part) override;  // broadcasts the value message

 private:
  bool mIsDefault = false;
};

class LCheckBox : public LControlPane {
 public:
  LCheckBox(const SPaneInfo& pane, MessageT valueMessage, int32_t value,
            const std::string& title = {}, ResIDT textTraitsID = 0);
  explicit LCheckBox(LStream* stream);

  void DrawSelf() override;
  void HotSpotResult(int16_t part) override;  // toggles the value
};

// Radio buttons are on (1) or off (0). Turning one on also tells its listeners with
// msg_ControlClicked (param: the button), which a radio group hears.

class LRadioButton : public LControlPane {
 public:
  LRadioButton(const SPaneInfo& pane, MessageT valueMessage, int32_t value,
               const std::string& title = {}, ResIDT textTraitsID = 0);
  explicit LRadioButton(LStream* stream);

  void SetValue(int32_t value) override;  // 0 or 1; on: tells the listeners
  void DrawSelf() override;
  void HotSpotResult(int16_t part) override;  // turns it on
};

// Keeps one of its radio buttons on: when one is turned on, the one that was on goes off.
class LRadioGroup : public LListener {
 public:
  LRadioGroup() = default;
  void AddRadio(LRadioButton* radio);
  void RemoveRadio(LRadioButton* radio);
  LRadioButton* GetCurrentRadio() const { return mCurrent; }
  const std::vector<LRadioButton*>& GetRadios() const { return mRadios; }
  void ListenToMessage(MessageT message, void* param) override;

 private:
  std::vector<LRadioButton*> mRadios;
  LRadioButton* mCurrent = nullptr;
};
