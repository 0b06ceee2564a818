// TAPLStdDialog: the base of the development environment's modal dialogs. A form built
// from a window layout with OK (pane 5001) and Cancel (5002) at the bottom and a Help
// button (5003). OK ends ShowModal with 1, Cancel with 2; Help passes the dialog's help
// context to the application and leaves the dialog running. A layout without one of
// the three buttons throws the framework's exception 'nilP' out of the constructor.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/resource_records.h"
#include "widgets/controls/dialogs.h"

class LLayoutWriter;
class LStream;
class TButton;

class TAPLStdDialog : public TOKBottomDlg {
 public:
  TAPLStdDialog(TComponent* owner, short resourceId);

  void OKBtnClick(TObject*) override;
  void CancelBtnClick(TObject*) override;
  virtual void HelpBtnClick(TObject*);

  TButton* HelpBtn = nullptr;
  // The help-context number Help passes to the application.
  int32_t HelpContextNumber = 0;

 private:
  void FinishBorlandForm();
};

// Pane geometry of a dialog layout: `bottom` binds the pane to the window's bottom edge.
SPaneInfo StdDialogPane(PaneIDT id, int left, int top, int width, int height, bool visible = true,
                        bool bottom = false);
// The data of a push button, static text or other caption control of a layout, then its
// component name.
void WriteStdDialogControl(LStream& s, SPaneInfo const& info, std::string const& title,
                           std::string const& name);

// Adds the layout `id` of a standard dialog, a modal window `width` by `height` with
// `title`, once: the panes `panes` writes, then OK, Cancel and Help along the bottom.
void AddStdDialogLayout(ResIDT id, int width, int height, std::string const& title,
                        std::function<void(LLayoutWriter& w, LStream& s)> const& panes);
