// TMessageBox: the modal alert behind TApplication::MessageBox. Built from the window
// layout 'PPob' 128 (ours unless the application's resources bring one): the text (pane
// 1001, a label), up to three buttons (1002 to 1004, left to right, hidden until a button
// set uses them) and the icon (1005, optional). The flags are the framework's own bits:
//
//   button sets, the first of these set decides: 0x0008 Yes No Cancel, 0x0020 Abort
//   Retry Ignore, 0x0004 Yes No, 0x0010 Retry Cancel, 0x0002 Cancel OK, 0x0001 OK;
//   icons: 0x0040 icon 0, 0x0080 icon 2, 0x0100 icon 1, 0x0200 icon 3 (else none);
//   default button: 0x0400 the set's first, 0x0800 its second, 0x1000 its third,
//   0x2000 none (else the set's own).
//
// The result is the code of the button pressed: 1 OK, 2 Cancel, 3 Abort, 4 Retry,
// 5 Ignore, 6 Yes, 7 No; 0 when the box ended otherwise. The close box presses the
// cancel button when there is one, else closes the box (result 0), so that a box without
// buttons can be closed too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/attachments.h"
#include "widgets/controls/form.h"

class TButton;
class LPane;

class TMessageBox : public TForm, public LListener {
 public:
  explicit TMessageBox(TComponent* owner);
  ~TMessageBox() override = default;

  // Runs the box; the code of the button pressed, 0 without one. A layout without the
  // text or a button pane throws the framework's exception 'nilP'.
  int ShowMessage(char const* text, char const* caption, int flags);
  void ListenToMessage(MessageT message, void* param) override;
  // The button's caption: the localised form of `text`.
  void SetButtonText(TButton* button, char const* text);

  int GetResult() const { return mResult; }
  int GetFlags() const { return mFlags; }
  int GetIconID() const { return mIconID; }
  TButton* GetButton(int n) const { return n == 1 ? mButton1 : n == 2 ? mButton2 : n == 3 ? mButton3 : nullptr; }

  // The text as the box shows it: a single line end (CR, LF or CR LF) becomes a blank, a
  // line end followed by one that begins with CR becomes an empty line (CR CR); copying
  // stops once 254 characters are held.
  static std::string ConvertText(char const* text);
  // The code of the button a box of these flags has for its default, else of its first
  // button (0 for a box without buttons): the answer when nobody can press one.
  static int DefaultResult(int flags);

  // How the box hands its icon number to the icon pane (the image's SetIconID); the
  // image class installs it. Without it the pane is left as it is.
  using IconSetter = void (*)(LPane* pane, int16_t iconID);
  static void SetIconSetter(IconSetter setter);

  // The box now running, null when none (for the tests and the window objects).
  static TMessageBox* sCurrent;

  // The pane ids of the layout.
  static constexpr PaneIDT kTextPane = 1001;
  static constexpr PaneIDT kButtonPanes[3] = {1002, 1003, 1004};
  static constexpr PaneIDT kIconPane = 1005;
  static constexpr ResIDT kLayoutID = 128;
  // The layout 'PPob' 128 and its 'WIND' 128 among the application's resources, unless
  // they are there already. The icon pane is in it when its class 'CICN' is registered.
  static void AddLayout();

 private:
  void FinishBorlandForm();

  int mResult = 0;
  int mFlags = 0;
  int mIconID = -1;
  TButton* mButton1 = nullptr;
  TButton* mButton2 = nullptr;
  TButton* mButton3 = nullptr;
};
