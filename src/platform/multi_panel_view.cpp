// The multi-panel view.
#include "platform/multi_panel_view.h"

#include <algorithm>

#include "platform/registrar.h"
#include "platform/stream.h"
#include "platform/window.h"

namespace {

// Keeps an ordered list of panels, each with a layout number, a pane or both, and switches between
// them with one current at a time. SwitchToPanel, called directly or by ListenToMessage, has
// CreatePanel build a missing pane from its layout, then hides the old pane and shows the new one.
// Panel numbers start at 1 and 0 means none, while the vector starts at 0, hence the index - 1
// throughout. The list and mCurrent hold plain pointers, which RemoveSubPane drops when a pane
// leaves the view.
constexpr uint16_t kMaxPanels = 1000;

// The layouts being made into panels now, outermost first: a layout whose panel holds a
// view that makes the same layout again would never end.
std::vector<ResIDT>& LayoutsInTheMaking() {
  // One list serves all views of this class, so a loop through several of them is caught too: if
  // layout 200 makes 201 and that makes 200 again, the third step throws.
  static std::vector<ResIDT> making;
  return making;
}

// Sets the defaults that panes made from a layout go into, and restores them.
struct StDefaultsFor {
  // The member initialisers save the old defaults before the constructor body replaces them. The
  // destructor puts them back even when reading a layout throws.
  LView* view = LPane::sDefaultView;
  LCommander* commander = LCommander::GetDefaultCommander();
  StDefaultsFor(LView* v, LCommander* c) {
    LPane::sDefaultView = v;
    LCommander::SetDefaultCommander(c);
  }
  ~StDefaultsFor() {
    LPane::sDefaultView = view;
    LCommander::SetDefaultCommander(commander);
  }
};

}  // namespace

LMultiPanelView::LMultiPanelView(const SPaneInfo& pane, const SViewInfo& view, LCommander* super)
    : LView(pane, view), LCommander(super) {}

LMultiPanelView::LMultiPanelView(LStream* stream) : LView(stream), LCommander() {
  mSwitchMessage = stream->ReadInt32();
  uint16_t count = stream->ReadUInt16();
  if (count > kMaxPanels) throw LException(err_BadLayout, "too many panels");
  for (uint16_t i = 0; i < count; ++i) mPanels.push_back(Panel{stream->ReadInt16(), nullptr});
}

LMultiPanelView::~LMultiPanelView() = default;

// The number is looked up each time and not stored, so inserting, moving or removing other panels
// cannot make it stale.
uint16_t LMultiPanelView::GetCurrentIndex() const { return FindPanel(mCurrent); }

LPane* LMultiPanelView::GetPanel(uint16_t index) const {
  if (index < 1 || index > mPanels.size()) return nullptr;
  return mPanels[index - 1].pane;
}

uint16_t LMultiPanelView::FindPanel(const LPane* panel) const {
  if (panel == nullptr) return 0;
  for (size_t i = 0; i < mPanels.size(); ++i)
    if (mPanels[i].pane == panel) return uint16_t(i + 1);
  return 0;
}

LPane* LMultiPanelView::CreatePanel(uint16_t index) {
  if (index < 1 || index > mPanels.size()) return nullptr;
  if (mPanels[index - 1].pane != nullptr) return mPanels[index - 1].pane;
  const ResIDT layout = mPanels[index - 1].layoutID;
  std::vector<ResIDT>& making = LayoutsInTheMaking();
  if (std::find(making.begin(), making.end(), layout) != making.end())
    throw LException(err_BadLayout, "a panel's layout holds itself");
  making.push_back(layout);
  LPane* root = nullptr;
  try {
    StDefaultsFor defaults(this, this);
    root = UReanimator::ReadObjects(layout);
    if (dynamic_cast<LWindow*>(root) != nullptr) {
      delete root;
      throw LException(err_BadLayout, "a window as a panel");
    }
  } catch (...) {
    // A number left in the list would make each later attempt at this layout fail as one that
    // holds itself.
    making.pop_back();
    throw;
  }
  making.pop_back();
  if (root->GetSuperView() != this) root->PutInside(this);
  root->Hide();
  // Making it may have changed the list (the panes of a layout can reach this view).
  if (index > mPanels.size() || mPanels[index - 1].pane != nullptr || mPanels[index - 1].layoutID != layout) {
    // The pane's destructor also takes it out of this view. SwitchToPanel reads the null as a
    // reason to keep the current panel.
    delete root;
    return nullptr;
  }
  mPanels[index - 1].pane = root;
  return root;
}

void LMultiPanelView::CreateAllPanels() {
  // The size is read again on each round, since making a panel may change the list.
  for (uint16_t i = 1; i <= mPanels.size(); ++i) CreatePanel(i);
}

void LMultiPanelView::AddPanel(ResIDT layoutID, LPane* panel, uint16_t atIndex) {
  if (panel != nullptr && FindPanel(panel) != 0) return;
  if (mPanels.size() >= kMaxPanels) return;
  // With three panels, place 2 inserts at offset 1, while 0, 4 and kAtEnd all append at offset 3.
  size_t at = atIndex < 1 || atIndex > mPanels.size() ? mPanels.size() : size_t(atIndex - 1);
  mPanels.insert(mPanels.begin() + ptrdiff_t(at), Panel{layoutID, panel});
  // PutInside first takes the pane out of its old superview, so a panel of another multi-panel
  // view leaves that view's list as well.
  if (panel != nullptr && panel->GetSuperView() != this) panel->PutInside(this);
}

LPane* LMultiPanelView::RemovePanel(uint16_t index) {
  if (index < 1 || index > mPanels.size()) return nullptr;
  LPane* panel = mPanels[index - 1].pane;
  mPanels.erase(mPanels.begin() + (index - 1));
  if (panel != nullptr && panel == mCurrent) {
    mCurrent = nullptr;
    panel->Hide();
  }
  return panel;
}

void LMultiPanelView::MovePanel(uint16_t from, uint16_t to) {
  if (from < 1 || from > mPanels.size() || to < 1 || to > mPanels.size() || from == to) return;
  Panel p = mPanels[from - 1];
  mPanels.erase(mPanels.begin() + (from - 1));
  // `to` is the place in the finished list: moving 1 to 3 in A, B, C leaves B, C after the erase
  // and gives B, C, A.
  mPanels.insert(mPanels.begin() + (to - 1), p);
}

void LMultiPanelView::SwitchToPanel(uint16_t index, bool refresh) {
  if (index > mPanels.size()) return;
  // The null test matters while nothing is current: an unmade panel and mCurrent are then both
  // null, and comparing them alone would skip the switch.
  if (index != 0 && mPanels[index - 1].pane != nullptr && mPanels[index - 1].pane == mCurrent) return;
  if (index == 0 && mCurrent == nullptr) return;
  // Made before anything is hidden, so a throw or a null result leaves the shown panel in place.
  LPane* next = index == 0 ? nullptr : CreatePanel(index);
  if (index != 0 && next == nullptr) return;
  LPane* old = mCurrent;
  mCurrent = next;
  if (old != nullptr) old->Hide();
  if (next != nullptr) ShowPanel(FindPanel(next));
  if (refresh) Refresh();
}

void LMultiPanelView::ShowPanel(uint16_t index) {
  if (LPane* panel = GetPanel(index)) panel->Show();
}

void LMultiPanelView::ListenToMessage(MessageT message, void* param) {
  // A view without a switch message holds msg_Nothing, so that message is refused even though it
  // matches.
  if (message != mSwitchMessage || message == msg_Nothing || param == nullptr) return;
  int32_t index = *static_cast<int32_t*>(param);
  // Checked before the cast to 16 bits, which would turn 65537 into panel 1.
  if (index < 0 || index > int32_t(mPanels.size())) return;
  SwitchToPanel(uint16_t(index));
}

void LMultiPanelView::RemoveSubPane(LPane* pane) {
  if (pane == mCurrent) mCurrent = nullptr;
  // The whole entry goes, its layout number included, so the panel cannot be made again and the
  // panels after it move down by one.
  std::erase_if(mPanels, [pane](const Panel& p) { return p.pane == pane; });
  LView::RemoveSubPane(pane);
}
