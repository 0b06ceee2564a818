// The multi-panel view: a view that shows one of its panels at a time. The panels are
// panes inside the view, kept in order (1 the first); a panel known only by its layout
// (a 'PPob' number) is made the first time it is shown or asked for. The current panel is
// the one shown (0: none). Hearing its switch message (param: an int32 panel number) the
// view switches to that panel, as a tabs control's value message asks it to.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/attachments.h"
#include "platform/commander.h"
#include "platform/view.h"

class LMultiPanelView : public LView, public LListener, public LCommander {
 public:
  static constexpr ClassIDT class_ID = FourCC("mpvw");
  static constexpr uint16_t kAtEnd = 0xFFFF;

  LMultiPanelView(const SPaneInfo& pane, const SViewInfo& view, LCommander* super = nullptr);
  // From a layout stream: the view data, then the switch message (int32), the number of
  // panels (uint16, at most 1000) and each panel's layout number (int16).
  explicit LMultiPanelView(LStream* stream);
  // Panels made go with the view (they are its subpanes); the others are only forgotten.
  ~LMultiPanelView() override;

  uint16_t GetPanelCount() const { return uint16_t(mPanels.size()); }
  uint16_t GetCurrentIndex() const;  // 0: none shown
  LPane* GetCurrentPanel() const { return mCurrent; }
  LPane* GetPanel(uint16_t index) const;       // null: no such panel, or not made yet
  uint16_t FindPanel(const LPane* panel) const;  // its number; 0: not a panel here
  // The panel, made from its layout inside this view when it was not made yet (hidden,
  // until it is shown). Null for no such panel; a layout that cannot be built throws, and
  // the panel stays unmade.
  LPane* CreatePanel(uint16_t index);
  void CreateAllPanels();

  // A panel at a place (1 the first; beyond the end, or kAtEnd: last): a pane, which goes
  // into this view, or a layout number to make it from (panel null).
  void AddPanel(ResIDT layoutID, LPane* panel, uint16_t atIndex = kAtEnd);
  // Takes a panel out of the list and gives it back (null: none, or not made): it stays
  // inside the view, hidden when it was the current panel, and then none is current.
  LPane* RemovePanel(uint16_t index);
  // Moves a panel to another place; the current panel stays current.
  void MovePanel(uint16_t from, uint16_t to);

  // Hides the current panel and shows the one of that number (0: none); nothing for the
  // current panel or a number beyond the panels. A panel that cannot be made leaves the
  // current one shown.
  virtual void SwitchToPanel(uint16_t index, bool refresh = true);
  // Shows the panel of that number, which has just become the current one.
  virtual void ShowPanel(uint16_t index);

  MessageT GetSwitchMessage() const { return mSwitchMessage; }
  void SetSwitchMessage(MessageT message) { mSwitchMessage = message; }
  void ListenToMessage(MessageT message, void* param) override;

  // A panel that leaves the view is no longer a panel.
  void RemoveSubPane(LPane* pane) override;

 private:
  struct Panel {
    ResIDT layoutID = 0;
    LPane* pane = nullptr;
  };
  std::vector<Panel> mPanels;
  LPane* mCurrent = nullptr;
  MessageT mSwitchMessage = msg_Nothing;
};
