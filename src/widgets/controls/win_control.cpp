/*
 * Numbers the controls of a tab group and moves the keyboard focus among them on Tab. A group
 * keeps no list of its own: it reads its members afresh from the direct sub-panes of its view,
 * while the number lives in each control's mTabOrder, -1 standing for none. Insertion and removal
 * renumber the siblings to keep the run 0, 1, 2 free of gaps, because the searches stop at the
 * first missing number. A control therefore has to leave its group while its pane still sits in
 * the old view. HandleTab starts at the current command target, tries its group, then the
 * enclosing groups, and wraps around last.
 */
#include "widgets/controls/win_control.h"

#include <algorithm>

#include "platform/view.h"

TWinControl::TWinControl(LPane* pane, TComponent* owner) : TControl(pane, owner) {}

TWinControl::TWinControl(LStream* stream, LPane* pane) : TControl(stream, pane) {}

TWinControl::~TWinControl() {
  // Done here: by the time TControl's destructor clears the parent, this part is gone.
  if (CTabGroup* group = CTabGroup::FindGroupOf(GetPaneObject())) group->DeleteMember(this);
  mTabOrder = -1;
}

// The control itself may be the commander, as one that also derives from LCommander is; otherwise
// its pane is tried. Null means it cannot take the focus, which ValidTargetForTab relies on.
LCommander* TWinControl::GetCommander() const {
  if (auto* c = dynamic_cast<LCommander*>(const_cast<TWinControl*>(this))) return c;
  return dynamic_cast<LCommander*>(GetPaneObject());
}

int32_t TWinControl::GetProperty_TabOrder() { return mTabOrder; }

int32_t TWinControl::SetProperty_TabOrder(int32_t order) {
  if (order == mTabOrder) return order;
  // InsertMember reads a negative position as "append", so a negative request is raised to 0 to
  // mean the front.
  if (order < 0) order = 0;
  CTabGroup* group = CTabGroup::FindGroupOf(GetPaneObject());
  if (group == nullptr) {
    mTabOrder = -1;
    return order;
  }
  // Removal closes the gap first, so the position counts among the remaining members. With A0 B1
  // C2 D3, moving A to 2 gives B0 C1 D2, then D becomes 3 and A takes 2.
  group->DeleteMember(this);
  group->InsertMember(this, order);
  return mTabOrder;
}

bool TWinControl::WantTabKeyPress(EventRecord const&) { return WantTabs; }

bool TWinControl::ValidTargetForTab(bool visibleOnly) {
  LPane* pane = GetPaneObject();
  if (pane == nullptr || !TabStop) return false;
  // Without visibleOnly, only a pane whose own state is Off is turned down.
  if (visibleOnly ? !pane->IsVisible() : pane->GetVisibleState() == ETriState::Off) return false;
  if (!pane->IsEnabled()) return false;
  return GetCommander() != nullptr;
}

LView* TWinControl::SetProperty_Parent(LView* view) {
  if (IsInsideOwnPane(view)) return GetPaneObject()->GetSuperView();  // refused
  if (GetPaneObject()->GetSuperView() != nullptr) {
    if (CTabGroup* group = CTabGroup::FindGroupOf(GetPaneObject())) {
      // Must come before the pane moves: DeleteMember finds the siblings to renumber through the
      // old view, and does nothing for a control no longer among them.
      group->DeleteMember(this);
      mTabOrder = -1;
    }
  }
  TControl::SetProperty_Parent(view);
  if (auto* group = dynamic_cast<CTabGroup*>(view)) group->InsertMember(this, -1);
  return view;
}

// ---------------------------------------------------------------------------------------

namespace {

TWinControl* AsWinControl(LPane const* pane) {
  return dynamic_cast<TWinControl*>(TControl::FromPane(pane));
}

// A member that holds a tab group of its own (a panel in a form).
CTabGroup* NestedGroup(TWinControl* member) {
  if (auto* g = dynamic_cast<CTabGroup*>(member)) return g;
  return dynamic_cast<CTabGroup*>(member->GetPaneObject());
}

}  // namespace

// The search begins at the superview, so a pane that is itself a group yields the group around it;
// HandleTab needs this to climb outward. A group may be the view or the control that owns the
// view.
CTabGroup* CTabGroup::FindGroupOf(LPane const* pane) {
  if (pane == nullptr) return nullptr;
  for (LView* v = pane->GetSuperView(); v != nullptr; v = v->GetSuperView()) {
    if (auto* g = dynamic_cast<CTabGroup*>(v)) return g;
    if (auto* g = dynamic_cast<CTabGroup*>(TControl::FromPane(v))) return g;
  }
  return nullptr;
}

std::vector<TWinControl*> CTabGroup::Members() const {
  std::vector<TWinControl*> out;
  if (mTabView == nullptr) return out;
  for (LPane* pane : mTabView->GetSubPanes())
    if (TWinControl* c = AsWinControl(pane)) out.push_back(c);
  return out;
}

TWinControl* CTabGroup::MemberWithOrder(int order) const {
  for (TWinControl* c : Members())
    if (c->mTabOrder == order) return c;
  return nullptr;
}

int CTabGroup::HighestOrder() const {
  int highest = -1;
  for (TWinControl* c : Members()) highest = std::max(highest, int(c->mTabOrder));
  return highest;
}

// Discards existing numbers and counts in sub-pane order, then does the same in nested groups. The
// test against this keeps a group from recursing into itself.
void CTabGroup::SetInitialTabOrder() {
  if (mTabView == nullptr) return;
  int n = 0;
  for (TWinControl* c : Members()) c->mTabOrder = n++;
  for (LPane* pane : mTabView->GetSubPanes()) {
    CTabGroup* g = dynamic_cast<CTabGroup*>(pane);
    if (g == nullptr) g = dynamic_cast<CTabGroup*>(TControl::FromPane(pane));
    if (g != nullptr && g != this) g->SetInitialTabOrder();
  }
}

// A negative position appends. The control's own old number is ignored throughout, as it may
// already be among the members.
void CTabGroup::InsertMember(TWinControl* control, int position) {
  if (mTabView == nullptr || control == nullptr) return;
  int highest = -1;
  for (TWinControl* c : Members())
    if (c != control) highest = std::max(highest, int(c->mTabOrder));
  if (position < 0) {
    control->mTabOrder = highest + 1;
    return;
  }
  for (TWinControl* c : Members())
    if (c != control && c->mTabOrder >= position) ++c->mTabOrder;
  highest = -1;
  for (TWinControl* c : Members())
    if (c != control) highest = std::max(highest, int(c->mTabOrder));
  // Clamped so no gap arises: with two others at 0 and 1, a request for 9 gives 2.
  control->mTabOrder = std::min(position, highest + 1);
}

// Closes the gap among the others but leaves the control's own number as it was; the caller resets
// or replaces it.
void CTabGroup::DeleteMember(TWinControl* control) {
  if (mTabView == nullptr || control == nullptr || control->mTabOrder < 0) return;
  // Only a member renumbers the others (a control deep inside a nested container that is
  // going away may look for its group past that container).
  std::vector<TWinControl*> members = Members();
  if (std::find(members.begin(), members.end(), control) == members.end()) return;
  for (TWinControl* c : members)
    if (c != control && c->mTabOrder > control->mTabOrder) --c->mTabOrder;
}

// The given order is excluded, so -1 starts at member 0. A nested group is entered only when its
// holder is no valid target itself but has TabStop set; turning TabStop off thus skips everything
// inside.
TWinControl* CTabGroup::FindNextMember(int order, bool visibleOnly, bool descend) {
  if (mTabView == nullptr) return nullptr;
  for (int n = order + 1;; ++n) {
    TWinControl* member = MemberWithOrder(n);
    if (member == nullptr) return nullptr;  // a gap ends the search
    if (member->ValidTargetForTab(visibleOnly)) return member;
    if (descend && member->TabStop) {
      if (CTabGroup* nested = NestedGroup(member); nested != nullptr && nested != this)
        if (TWinControl* found = nested->FindFirstMember(visibleOnly, true)) return found;
    }
  }
}

TWinControl* CTabGroup::FindPreviousMember(int order, bool visibleOnly, bool descend) {
  if (mTabView == nullptr) return nullptr;
  for (int n = order - 1; n >= 0; --n) {
    TWinControl* member = MemberWithOrder(n);
    if (member == nullptr) return nullptr;
    if (member->ValidTargetForTab(visibleOnly)) return member;
    if (descend && member->TabStop) {
      if (CTabGroup* nested = NestedGroup(member); nested != nullptr && nested != this)
        if (TWinControl* found = nested->FindLastMember(visibleOnly, true)) return found;
    }
  }
  return nullptr;
}

TWinControl* CTabGroup::FindFirstMember(bool visibleOnly, bool descend) {
  return FindNextMember(-1, visibleOnly, descend);
}

TWinControl* CTabGroup::FindLastMember(bool visibleOnly, bool descend) {
  if (Members().empty()) return nullptr;
  // One past the highest, since the search excludes its starting order.
  return FindPreviousMember(HighestOrder() + 1, visibleOnly, descend);
}

// Passing false for visibleOnly lets a control qualify before its pane is actually showing.
LCommander* CTabGroup::FindLatentTabStop() {
  TWinControl* c = FindFirstMember(false, true);
  return c != nullptr ? c->GetCommander() : nullptr;
}

// False means the key was not handled here: another key, a modifier other than shift, no control
// as target, one that wants tabs itself, or no group. Once a group is found the result is true,
// even if the focus stays put.
bool CTabGroup::HandleTab(EventRecord const& event) {
  if (event.CharCode() != char_Tab) return false;
  if (event.modifiers & (cmdKey | optionKey | controlKey)) return false;
  bool backward = (event.modifiers & shiftKey) != 0;

  LCommander* target = LCommander::GetTarget();
  if (target == nullptr) return false;
  auto* current = dynamic_cast<TWinControl*>(target);
  if (current == nullptr) {
    // A control whose pane is a separate commander.
    if (auto* pane = dynamic_cast<LPane*>(target)) current = AsWinControl(pane);
  }
  if (current == nullptr || current->GetPaneObject() == nullptr) return false;
  if (current->WantTabKeyPress(event)) return false;
  CTabGroup* group = FindGroupOf(current->GetPaneObject());
  if (group == nullptr) return false;

  auto step = [backward](CTabGroup* g, int order) {
    return backward ? g->FindPreviousMember(order, true, true) : g->FindNextMember(order, true, true);
  };
  auto wrap = [backward](CTabGroup* g) {
    return backward ? g->FindLastMember(true, true) : g->FindFirstMember(true, true);
  };

  TWinControl* candidate = step(group, current->mTabOrder);
  if (candidate == nullptr) {
    // Kept as the last resort, used only if no enclosing group offers a target.
    TWinControl* wrapCandidate = wrap(group);
    CTabGroup* g = group;
    // Climbs one group per pass, stepping from the number of the control that holds the inner
    // group. Tabbing past the last field of a panel numbered 1 in a form goes on to the form's
    // member 2; if nothing follows, the form wraps to its first target.
    while (candidate == nullptr) {
      auto* groupControl = dynamic_cast<TWinControl*>(g);
      if (groupControl == nullptr) {
        if (auto* view = g->GetTabView()) groupControl = AsWinControl(view);
      }
      if (groupControl == nullptr) break;
      CTabGroup* outer = FindGroupOf(groupControl->GetPaneObject());
      if (outer == nullptr) break;
      candidate = step(outer, groupControl->mTabOrder);
      if (candidate == nullptr) candidate = wrap(outer);
      g = outer;
    }
    if (candidate == nullptr) candidate = wrapCandidate;
  }
  if (candidate == nullptr) return true;
  LCommander* commander = candidate->GetCommander();
  if (commander == nullptr) return true;

  // Set before the exit event so that a handler can redirect the focus: if it leaves a different
  // active control behind, the switch is abandoned and that choice stands. The enter event comes
  // after the target has switched.
  TComponent::sActiveControl = candidate;
  if (!current->OnExit.IsEmpty()) {
    current->EvtExit();
    if (TComponent::sActiveControl != candidate) return true;
  }
  LCommander::SwitchTarget(commander);
  candidate->EvtEnter();
  return true;
}
