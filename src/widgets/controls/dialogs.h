// The registration of the framework's pane classes, and TOKBottomDlg, the standard form
// with an OK button (pane 5001) and a Cancel button (pane 5002): Return and Enter press OK;
// Escape, Cmd-period and the close box press Cancel.
#pragma once

#include "platform/registrar.h"
#include "widgets/controls/form.h"

class TButton;

// Registers the framework's pane classes by their class ids, after the layer's own. Each
// class registers its id here as it is built. Also gives the application's resources the
// framework's own cursors and icon (framework_resources.h).
void RegisterBorlandClasses();

class TOKBottomDlg : public TForm {
 public:
  TOKBottomDlg(TComponent* owner, ResIDT ppobID);

  virtual void OKBtnClick(TObject*) {}
  virtual void CancelBtnClick(TObject*) {}

  TButton* GetOKButton() const { return mOKButton; }
  TButton* GetCancelButtonPane() const { return mCancelBtn; }

 protected:
  TButton* mOKButton = nullptr;
  TButton* mCancelBtn = nullptr;

 private:
  void FinishBorlandForm();
};
