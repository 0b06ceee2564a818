/*
 * Ties the framework's pane classes to four-character class ids and wires up a form that has an OK
 * and a Cancel button. RegisterBorlandClasses has the platform classes registered first and then
 * adds its own. The form's constructor looks up its two buttons by pane id and makes them the
 * default and cancel buttons, so the panes must exist by the time TForm's constructor returns.
 */
#include "widgets/controls/dialogs.h"

#include "widgets/controls/buttons.h"
#include "widgets/controls/combo_box.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/framework_resources.h"
#include "widgets/controls/images.h"
#include "widgets/controls/message_box.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/list_box.h"
#include "widgets/controls/page_control.h"
#include "widgets/controls/panels.h"
#include "widgets/controls/scroll_bars.h"
#include "widgets/controls/speed_button.h"
#include "widgets/controls/splitter.h"
#include "widgets/controls/tab_control.h"
#include "widgets/controls/tree_view.h"

void RegisterBorlandClasses() {
  URegistrar::RegisterPlatformClasses();
  AddFrameworkResources();
  URegistrar::RegisterClass<TLabel>(FourCC("TLAB"));
  URegistrar::RegisterClass<TButton>(FourCC("TBUT"));
  URegistrar::RegisterClass<TCheckBox>(FourCC("TCHK"));
  URegistrar::RegisterClass<TRadioButton>(FourCC("TRAD"));
  URegistrar::RegisterClass<TGroupBox>(FourCC("TGRP"));
  URegistrar::RegisterClass<TImage>(TImage::class_ID);
  // The message box's icon pane is an image.
  TMessageBox::SetIconSetter([](LPane* pane, int16_t id) {
    // The setter is handed a plain LPane, so a null pane or one that is not a TImage is passed
    // over.
    if (auto* image = dynamic_cast<TImage*>(pane)) image->SetIconID(id);
  });
  URegistrar::RegisterClass<TBevel>(TBevel::class_ID);
  URegistrar::RegisterClass<TPanel>(TPanel::class_ID);
  URegistrar::RegisterClass<TPaintBox>(TPaintBox::class_ID);
  URegistrar::RegisterClass<VColourButton>(VColourButton::class_ID);
  URegistrar::RegisterClass<TSpeedButton>(FourCC("TSPD"));
  URegistrar::RegisterClass<TSplitter>(TSplitter::class_ID);
  URegistrar::RegisterClass<TListBox>(TListBox::class_ID);
  URegistrar::RegisterClass<TTreeView>(FourCC("TTRE"));
  URegistrar::RegisterClass<CScrollerView>(CScrollerView::class_ID);
  URegistrar::RegisterClass<TEdit>(FourCC("TEDT"));
  URegistrar::RegisterClass<TComboBox>(FourCC("TCOM"));
  URegistrar::RegisterClass<TCSpinEdit>(FourCC("TCSP"));
  URegistrar::RegisterClass<TCSpinEditArrows>(FourCC("TCSA"));
  URegistrar::RegisterClass<CResizeHandle>(CResizeHandle::class_ID);
  URegistrar::RegisterClass<TPageControl>(FourCC("TPAG"));
  URegistrar::RegisterClass<CMultiPanelView>(CMultiPanelView::class_ID);
  URegistrar::RegisterClass<TTabSheet>(FourCC("TTAB"));
  URegistrar::RegisterClass<TTabControl>(TTabControl::class_ID);
}

namespace {

// FromPane finds the control whether the pane is one itself or is wrapped by one. A missing pane
// and a pane of another class both end as a null button and throw, so callers get a usable
// pointer.
TButton* FindButton(TForm* form, PaneIDT id) {
  LPane* pane = form->FindPaneByID(id);
  auto* button = dynamic_cast<TButton*>(TControl::FromPane(pane));
  if (button == nullptr) throw LException(err_NilPointer, "a button pane of the dialog is missing");
  button->Owner = form;
  return button;
}

}  // namespace

TOKBottomDlg::TOKBottomDlg(TComponent* owner, ResIDT ppobID) : TForm(owner, ppobID) { FinishBorlandForm(); }

// Both buttons are looked up before either is given a role, so a missing one throws before the
// form has a default button.
void TOKBottomDlg::FinishBorlandForm() {
  mOKButton = FindButton(this, 5001);
  mCancelBtn = FindButton(this, 5002);
  SetDefaultButton(mOKButton);
  SetCancelButton(mCancelBtn);
  SetCloseBoxPressesCancel(true);
}
