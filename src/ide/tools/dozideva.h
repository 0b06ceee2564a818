// TAPLDozidEva: the floating palette of 81 APL symbols that pops up next to the caret of a
// text window. A click on a symbol types it into the window; the arrow keys move the
// selection; holding the button (or Control) opens a menu with help on the symbol, copying
// it to the clipboard and showing it on the keyboard-layout window. There is one palette
// for the whole run, made on first use; it hides again when it loses activation or when a
// key closes it.
#pragma once

#include <array>
#include <cstdint>

#include "platform/commander.h"
#include "widgets/controls/form.h"
#include "widgets/core/closure.h"

class TLabel;
class TMenuItem;
class TPopupMenu;
class TWinControl;

namespace kova {

// One symbol of the palette: its internal character code (the low byte is used), its hint
// (the monadic and the dyadic meaning apart by CR LF) and its help topic (null: none).
struct palette_symbol {
  uint32_t code;
  const char* hint;
  const char* topic;
};

constexpr int palette_symbol_count = 81;
constexpr int palette_columns = 9;
extern const std::array<palette_symbol, palette_symbol_count> QsymTab;

// The palette's commands: those of its context menu (menu resource 175).
enum class PaletteCommand : CommandT {
  HelpOnSymbol = 17501,
  CopySymbol = 17502,
  ShowSymbolKey = 17503,
};

}  // namespace kova

class TAPLDozidEva : public TForm {
 public:
  static constexpr ResIDT kResourceID = 1044;
  static constexpr ResIDT kMenuID = 175;
  // Each symbol's label: its size and where the first one sits.
  static constexpr int kLabelSize = 20, kLabelLeft = 7, kLabelTop = 3;

  explicit TAPLDozidEva(TComponent* owner);
  ~TAPLDozidEva() override;

  // The context menu and its items, made by the first palette and shared.
  static TPopupMenu* PopupMenu;
  static TMenuItem* PopHelpItem;
  static TMenuItem* PopupCopyItem;
  static TMenuItem* PopShowKeyItem;

  std::array<TLabel*, kova::palette_symbol_count> mLabels{};

  void FinishBorlandForm();
  // Places the palette below the caret's line (above it near the screen's bottom, kept
  // clear of the right edge) and shows it; `caret` is global, `lineHeight` in pixels.
  // Nothing happens without an owner or a control.
  void PopUp(TForm* owner, TWinControl* control, TPoint caret, int lineHeight);
  bool CheckOwnerExists() const;
  TForm* GetOwnerForm() const { return mOwnerForm; }
  int GetSelected() const { return mSelected; }
  void SetSelected(int index);
  bool MenuShowing() const { return mMenuShowing; }

  void LabelMouseDown(TObject* label, TMouseButton button, TShiftState shift, int x, int y);
  bool HandleKeyPress(EventRecord const& event) override;
  bool ObeyCommand(CommandT command, void* param = nullptr) override;
  void FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                         std::string& name) override;
  void UpdateMenuItems() override;
  void PopupMenuPopup(TObject* sender);
  void FormDeactivate(TObject* sender);
  void DeactivateSelf() override;
  void HideSelf() override;
  void DrawSelf() override;

  void PopHelpItemClick(TObject* sender);
  void PopupCopyItemClick(TObject* sender);
  void PopShowKeyItemClick(TObject* sender);

 private:
  void MakeLabels();
  // The owner's text view types the selected symbol in place of its selection.
  void TypeSymbol();
  // The key goes to the owner's text view, then the owner is repainted.
  void PassKeyToOwner(EventRecord const& event);
  // Tells the first shell the palette closed, hides it and gives the owner the focus.
  void ClosePalette();
  // The owner's text view stops showing its caret while inactive.
  void ReleaseOwnerCaret();

  TForm* mOwnerForm = nullptr;
  uint64_t mOwnerGeneration = 0;
  int mSelected = 0;
  bool mMenuShowing = false;
  bool mClosing = false;  // hiding itself: its deactivation tells no one
};

// The palette of the run (null until the first pop-up).
extern TAPLDozidEva* APLDozidEva;

// Text windows pop the palette up on message 107 from now on.
void RegisterDozidEva();
