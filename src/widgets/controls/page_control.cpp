/*
 * Joins a tabs control to a panel view that holds the pages as panels. The tabs control's value,
 * counted from 1, names the shown page. Setting it sends the panel view a message, and
 * CMultiPanelView::ListenToMessage switches the panel and reports a real change to the page
 * control, which raises OnChange. The two link pointers, mPanelView and mPageControl, are not
 * owning and must be cleared before either side goes away. Adding, removing and moving pages keep
 * four things in step: the panel list, the tabs' maximum, their value and their captions.
 */
#include "widgets/controls/page_control.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "widgets/controls/buttons.h"
#include "widgets/controls/form_button.h"

namespace {

SPaneInfo DefaultPane(int16_t width, int16_t height, bool visible, int32_t left, int32_t top) {
  SPaneInfo info;
  info.width = width;
  info.height = height;
  info.visible = visible;
  info.bindings.left = true;
  info.bindings.top = true;
  info.left = left;
  info.top = top;
  return info;
}

SViewInfo DefaultView(int32_t width, int32_t height) {
  SViewInfo info;
  info.imageSize = SDimension32{width, height};
  info.scrollUnit = SPoint32{0, 0};
  return info;
}

// Converting by way of TWinControl picks that base's TObject, which is what the event handlers
// receive as their sender.
TObject* Sender(TWinControl* control) { return control; }

}  // namespace

// ---------------------------------------------------------------------------------------
// CMultiPanelView

CMultiPanelView::CMultiPanelView(SPaneInfo const& pane, SViewInfo const& view, LCommander* super,
                                 TPageControl* pageControl)
    : LMultiPanelView(pane, view, super), CAligner(this), CTabGroup(this), mPageControl(pageControl) {}

CMultiPanelView::CMultiPanelView(LStream* stream) : LMultiPanelView(stream), CAligner(this), CTabGroup(this) {}

void CMultiPanelView::ListenToMessage(MessageT message, void* param) {
  if (message == msg_BroadcasterDied) return;
  // The panel is compared before and after the switch, so a message that leaves the same panel
  // showing raises no OnChange. AddPage and SetPageIndex rely on this when they set the value to
  // match a page that is already shown. mPageControl is null until FinishCreateSelf links a
  // streamed view, and again once the control is being destroyed.
  LPane* before = GetCurrentPanel();
  LMultiPanelView::ListenToMessage(message, param);
  if (mPageControl != nullptr && GetCurrentPanel() != before) mPageControl->PageChanged();
}

void CMultiPanelView::ShowPanel(uint16_t index) {
  LMultiPanelView::ShowPanel(index);
  // A sheet that was hidden may still have the size of an earlier page area, so it is aligned each
  // time a panel is shown.
  AlignControls();
  // This is a cross-cast from the pane to its commander side. A null panel, or one that is not a
  // commander, ends here with no focus handling.
  auto* sheet = dynamic_cast<LCommander*>(GetCurrentPanel());
  if (sheet == nullptr) return;
  if (IsOnDuty()) {
    // The focus goes to what had it on the new sheet.
    LCommander* before = LCommander::GetTarget();
    sheet->RestoreTarget();
    LCommander* after = LCommander::GetTarget();
    // The enter event is raised only if the target really moved, and only if the new target is a
    // component.
    if (after != before) {
      if (auto* component = dynamic_cast<TComponent*>(after)) {
        TComponent::SetActiveControl(component);
        component->EvtEnter();
      }
    }
  } else {
    // ... and will go there when the page control gets the focus.
    SetLatentSub(sheet);
  }
}

void CMultiPanelView::ResizeFrameBy(int16_t dh, int16_t dv, bool refresh) {
  // The base resizes first, so that the alignment works with the new frame size.
  LMultiPanelView::ResizeFrameBy(dh, dv, refresh);
  AlignControls();
}

// ---------------------------------------------------------------------------------------
// TTabSheet

SPaneInfo const TTabSheet::sDefaultPaneInfo = DefaultPane(300, 170, false, 0, 0);
SViewInfo const TTabSheet::sDefaultViewInfo = DefaultView(300, 170);

TTabSheet::TTabSheet(TComponent* owner)
    : LView(sDefaultPaneInfo, sDefaultViewInfo),
      LCommander(),
      TWinControl(static_cast<LView*>(this), owner),
      CAligner(this),
      CTabGroup(this) {
  FinishConstruction();
  // Makes the sheet fill the page area whenever the panel view aligns its controls. The stream
  // constructor does not set this.
  Align = alClient;
}

TTabSheet::TTabSheet(LStream* stream)
    : LView(stream), LCommander(), TWinControl(stream, static_cast<LView*>(this)), CAligner(this), CTabGroup(this) {
  FinishConstruction();
}

void TTabSheet::FinishConstruction() {
  TabStop = true;
  // The handle is the LView base, the same one that is passed to TWinControl, because the sheet
  // has several bases.
  mMacObjectHandle = static_cast<LView*>(this);
}

TTabSheet::~TTabSheet() {
  // The page control drops its panel entry before the sheet is gone. If the control was destroyed
  // first, its destructor has cleared mPageControl and nothing is called.
  if (mPageControl != nullptr) mPageControl->RemovePage(this);
}

void TTabSheet::ListenToMessage(MessageT message, void* param) {
  if (message == msg_BroadcasterDied) {
    auto* dying = static_cast<LBroadcaster*>(param);
    // The entry is matched by address alone, without touching the dying object. Dropping it here
    // keeps a later RemoveSubPane from handing RemoveRadio a dead button.
    std::erase_if(mRadioPanes, [dying](auto const& p) { return static_cast<LBroadcaster*>(p.second) == dying; });
  }
  // A radio button going away is forgotten by the group too.
  if (message == msg_ControlClicked || message == msg_BroadcasterDied) LRadioGroup::ListenToMessage(message, param);
}

void TTabSheet::AddSubPane(LPane* pane) {
  LView::AddSubPane(pane);
  if (auto* radio = dynamic_cast<TRadioButton*>(pane)) {
    AddRadio(radio);
    mRadioPanes.emplace_back(pane, radio);
  }
}

void TTabSheet::RemoveSubPane(LPane* pane) {
  LView::RemoveSubPane(pane);
  // The pane is looked up by address, because this call can come while the pane is being
  // destroyed, when a cast to its radio button type would fail.
  auto it = std::find_if(mRadioPanes.begin(), mRadioPanes.end(), [pane](auto const& p) { return p.first == pane; });
  if (it == mRadioPanes.end()) return;
  // The pointer is copied out first, since erase invalidates the iterator.
  LRadioButton* radio = it->second;
  mRadioPanes.erase(it);
  RemoveRadio(radio);
}

AnsiString const& TTabSheet::SetProperty_Caption(AnsiString const& caption) {
  AnsiString const& stored = TWinControl::SetProperty_Caption(caption);
  // The tab gets the text the base class stored, not the argument. A PageIndex of -1 is ignored by
  // SetTabCaption.
  if (mPageControl != nullptr) mPageControl->SetTabCaption(GetProperty_PageIndex(), stored);
  return stored;
}

TPageControl* TTabSheet::GetProperty_PageControl() { return mPageControl; }

TPageControl* TTabSheet::SetProperty_PageControl(TPageControl* control) {
  // Out of the control it was in first: its page area would lose the sheet anyway.
  if (mPageControl != nullptr && mPageControl != control) mPageControl->RemovePage(this);
  // A null control only takes the sheet out, and RemovePage has cleared the link by now.
  if (control == nullptr) return nullptr;
  control->AddPage(this);
  mPageControl = control;
  return control;
}

int32_t TTabSheet::GetProperty_PageIndex() {
  if (mPageControl == nullptr) return -1;
  int32_t count = mPageControl->GetProperty_PageCount();
  // The position is searched for on each call and not stored in the sheet, so moving or removing
  // pages leaves no stale index behind.
  for (int32_t i = 0; i < count; ++i)
    if (mPageControl->GetProperty_PageFromIndex(i) == this) return i;
  return -1;
}

int32_t TTabSheet::SetProperty_PageIndex(int32_t index) {
  // SetPageIndex ignores an index out of range; the requested index is returned either way.
  if (mPageControl != nullptr) mPageControl->SetPageIndex(this, index);
  return index;
}

bool TTabSheet::GetProperty_TabVisible() { return IsVisible(); }

bool TTabSheet::SetProperty_TabVisible(bool visible) { return visible; }

void TTabSheet::Show() {
  bool was = IsVisible();
  LView::Show();
  // The event marks a change from hidden to visible, so calling Show on a visible sheet raises
  // nothing. Hide mirrors this with OnHide.
  if (!was && IsVisible() && !OnShow.IsEmpty()) OnShow(Sender(this));
}

void TTabSheet::Hide() {
  bool was = IsVisible();
  LView::Hide();
  if (was && !IsVisible() && !OnHide.IsEmpty()) OnHide(Sender(this));
}

void TTabSheet::Draw(QRegion const* region) {
  // Without this check a hidden sheet would still raise its paint event.
  if (!IsVisible()) return;
  LView::Draw(region);
  EvtPaint();
}

// ---------------------------------------------------------------------------------------
// TPageControl

SPaneInfo const TPageControl::sDefaultPaneInfo = DefaultPane(305, 210, true, 5, 5);
SViewInfo const TPageControl::sDefaultViewInfo = DefaultView(150, 150);

TPageControl::TPageControl(TComponent* owner)
    : LTabsControl(sDefaultPaneInfo, sDefaultViewInfo, kTabsMessage, kSmallTabs, 0, kStandardImplementation),
      LCommander(),
      TWinControl(static_cast<LTabsControl*>(this), owner) {
  mMacObjectHandle = static_cast<LTabsControl*>(this);
  SPaneInfo pane;
  pane.paneID = kPanelViewID;
  // The page area lies below the tabs and is bound on all four sides, so it follows the control's
  // size. With the default 305 x 210 it is 295 x 170, placed at 2, 30.
  pane.width = int16_t(mFrameSize.width - 10);
  pane.height = int16_t(mFrameSize.height - 40);
  pane.bindings = SBooleanRect{true, true, true, true};
  pane.left = 2;
  pane.top = 30;
  pane.superView = this;
  SViewInfo view;
  view.imageSize = SDimension32{pane.width, pane.height};
  mPanelView = new CMultiPanelView(pane, view, this, this);
  // This must be the message the tabs control was constructed with, or the panel view would not
  // take a value change as a switch.
  mPanelView->SetSwitchMessage(kTabsMessage);
  AddListener(mPanelView);
}

TPageControl::TPageControl(LStream* stream)
    : LTabsControl(stream, kStandardImplementation),
      LCommander(),  // under the layout's commander, so that its sheets' fields can take the focus
      TWinControl(stream, static_cast<LTabsControl*>(this)) {
  mMacObjectHandle = static_cast<LTabsControl*>(this);
}

TPageControl::~TPageControl() {
  if (mPanelView == nullptr) return;
  // The sheets can outlive this body, and their destructors call RemovePage through mPageControl.
  // Clearing the links first keeps them, and the panel view, from calling into a control that is
  // half destroyed.
  for (uint16_t i = 1; i <= mPanelView->GetPanelCount(); ++i)
    if (auto* sheet = dynamic_cast<TTabSheet*>(mPanelView->GetPanel(i))) sheet->mPageControl = nullptr;
  mPanelView->mPageControl = nullptr;
}

void TPageControl::FinishCreateSelf() {
  LTabsControl::FinishCreateSelf();
  // A control built with an owner made its panel view in the constructor; only a streamed one has
  // to find it.
  if (mPanelView != nullptr) return;
  LPane* top = this;
  while (top->GetSuperView() != nullptr) top = top->GetSuperView();
  CMultiPanelView* view = nullptr;
  // The panel view has the next pane id: a control with id 7 looks for 8. The largest id has no
  // successor, so it is not incremented and the lookup counts as failed.
  if (GetPaneID() < std::numeric_limits<PaneIDT>::max())
    view = dynamic_cast<CMultiPanelView*>(top->FindPaneByID(GetPaneID() + 1));
  if (view == nullptr) throw LException(err_NilPointer, "the page control's panel view is missing");
  mPanelView = view;
  view->mPageControl = this;
  // The tabs drive the panel view whatever message the layout gave it.
  view->SetSwitchMessage(GetValueMessage());
  AddListener(view);
  // All the sheets must exist before the loop can link them and before the count becomes the tabs'
  // maximum.
  view->CreateAllPanels();
  for (uint16_t i = 1; i <= view->GetPanelCount(); ++i)
    if (auto* sheet = dynamic_cast<TTabSheet*>(view->GetPanel(i))) {
      sheet->mPageControl = this;
      sheet->SetSuperCommander(view);
    }
  SetMaxValue(view->GetPanelCount());
  if (GetValue() >= 1) view->SwitchToPanel(uint16_t(GetValue()), false);
}

void TPageControl::AddPage(TTabSheet* sheet) {
  // A sheet that is already a page is ignored, so setting the same page control twice adds no
  // second tab.
  if (sheet == nullptr || mPanelView == nullptr || mPanelView->FindPanel(sheet) != 0) return;
  sheet->PutInside(mPanelView, true);
  SDimension16 size;
  mPanelView->GetFrameSize(size);
  sheet->ResizeFrameTo(size.width, size.height, false);
  // The count before adding is also the new page's index from 0: with two pages present, n is 2
  // and the sheet becomes tab 3.
  uint16_t n = mPanelView->GetPanelCount();
  mPanelView->AddPanel(0, sheet);
  if (mPanelView->FindPanel(sheet) == 0) return;  // no room for another
  sheet->SetSuperCommander(mPanelView);
  // The maximum goes up before the caption is set, because SetTabCaption rejects an index at or
  // beyond it.
  SetMaxValue(mPanelView->GetPanelCount());
  SetTabCaption(n, sheet->GetProperty_Caption());
  if (n == 0) {
    // The panel is switched before the value is set, so the message from SetValue finds the page
    // already shown and no OnChange is raised.
    mPanelView->SwitchToPanel(1, false);
    SetValue(1);  // the tab shows it too
  }
}

void TPageControl::RemovePage(TTabSheet* sheet) {
  if (sheet == nullptr || mPanelView == nullptr || mPanelView->GetPanelCount() == 0) return;
  uint16_t p = mPanelView->FindPanel(sheet);
  if (p == 0) return;
  mPanelView->RemovePanel(p);
  sheet->mPageControl = nullptr;
  sheet->SetSuperCommander(nullptr);
  // Removing the shown page steps back one. With page 3 of 3 shown, the value becomes 2 before the
  // maximum drops to 2. Page 1 has nothing before it, so its value stays and is handled below.
  if (GetValue() > 1 && GetValue() == p) SetValue(p - 1);
  SetMaxValue(mPanelView->GetPanelCount());
  // The tab and the page area stay in step: the shown first page gives way to the new
  // first page, and a page taken out before the shown one moves its tab down.
  uint16_t current = mPanelView->GetCurrentIndex();
  if (current == 0 && GetValue() >= 1) {
    mPanelView->SwitchToPanel(uint16_t(GetValue()), false);
    // A direct switch does not pass through ListenToMessage, so the change is reported by hand.
    if (mPanelView->GetCurrentPanel() != nullptr) PageChanged();
  } else if (current != GetValue()) {
    SetValue(current);
  }
  // Captions belong to tab positions and not to sheets, so they are written again after a removal
  // or a move.
  AdjustTabCaptions();
  Refresh();
}

void TPageControl::SetPageIndex(TTabSheet* sheet, int index) {
  if (sheet == nullptr || mPanelView == nullptr || index < 0 || index >= GetProperty_PageCount()) return;
  uint16_t p = mPanelView->FindPanel(sheet);
  if (p == 0 || p == index + 1) return;
  // Indexes count from 0 and panels from 1: moving the first page to index 2 calls MovePanel(1,
  // 3). The value then follows the shown sheet to its new number.
  mPanelView->MovePanel(p, uint16_t(index + 1));
  SetValue(mPanelView->GetCurrentIndex());
  AdjustTabCaptions();
  Refresh();
}

void TPageControl::SetTabCaption(int index, AnsiString const& caption) {
  if (index < 0 || index >= GetMaxValue()) return;
  ControlTabInfoRec info;
  // The name is a Pascal string with its length in the first byte, hence the limit of 255. "Setup"
  // stores 5 and then its five letters; a caption of 300 characters is cut to 255.
  size_t length = std::min<size_t>(size_t(std::max(caption.Length(), 0)), 255);
  info.name[0] = uint8_t(length);
  std::memcpy(info.name + 1, caption.c_str(), length);
  SetDataTag(int16_t(index + 1), kTabInfoTag, sizeof info, &info);
}

void TPageControl::AdjustTabCaptions() {
  if (mPanelView == nullptr) return;
  for (uint16_t i = 1; i <= mPanelView->GetPanelCount(); ++i)
    if (auto* sheet = dynamic_cast<TTabSheet*>(mPanelView->GetPanel(i)))
      SetTabCaption(i - 1, sheet->GetProperty_Caption());
}

void TPageControl::PageChanged() { OnChange(Sender(this)); }

TTabSheet* TPageControl::GetProperty_ActivePage() {
  return mPanelView == nullptr ? nullptr : dynamic_cast<TTabSheet*>(mPanelView->GetCurrentPanel());
}

TTabSheet* TPageControl::SetProperty_ActivePage(TTabSheet* page) {
  if (page == nullptr) {
    SetValue(0);
    return nullptr;
  }
  // A count of 0 also covers a missing panel view, which the next line would dereference.
  if (GetProperty_PageCount() == 0) return page;
  uint16_t p = mPanelView->FindPanel(page);
  // Going through SetValue makes this take the same route as a tab click, OnChange included.
  if (p != 0) SetValue(p);
  return page;
}

int32_t TPageControl::GetProperty_PageCount() { return mPanelView == nullptr ? 0 : mPanelView->GetPanelCount(); }

TTabSheet* TPageControl::GetProperty_PageFromIndex(int index) {
  // With no panel view the count is 0, so any index throws before the pointer is used.
  if (index < 0 || index >= GetProperty_PageCount()) throw LException(-1, "no page at that index");
  return dynamic_cast<TTabSheet*>(mPanelView->GetPanel(uint16_t(index + 1)));
}

void TPageControl::Draw(QRegion const* region) {
  LTabsControl::Draw(region);
  EvtPaint();
}

bool TPageControl::TrackHotSpot(int16_t part, Point localPt, int16_t modifiers) {
  bool inside = LTabsControl::TrackHotSpot(part, localPt, modifiers);
  TellFormAfterTracking(this, inside);
  return inside;
}
