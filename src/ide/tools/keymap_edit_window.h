// TAPLKeymapEditWin: the keymap editor. The keyboard picture of the keyboard-layout
// window with the characters of one keymap file, a palette of APL symbols above it, and
// OK, Cancel and Clear. Symbols are dragged from the palette onto key quadrants and
// between keys (Control held: the two change places); Clear empties chosen positions of
// every key. A keymap delivered with the program, and the built-in keymap, are never
// edited in place: the editor first asks where to save a copy and edits that.
//
// It runs modally from the Keyboard sheet of the preferences (EditKeymapFile) and keeps
// the whole menu bar disabled meanwhile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ide/tools/keymap_palette.h"
#include "ide/tools/keymap_window.h"
#include "platform/pictures.h"
#include "widgets/controls/control.h"

class TButton;
class TImage;
class TPanel;
class TSaveDialog;

constexpr ResIDT kKeymapEditWindowID = 1028;

class TAPLKeymapEditWin : public TAPLKeymapWin {
 public:
  // The palette and the picture draw at this size, whatever is asked.
  static constexpr int kEditorFontSize = 14;

  TAPLKeymapEditWin(TComponent* owner, ResIDT resourceId = kKeymapEditWindowID);
  ~TAPLKeymapEditWin() override;

  TPanel* ImagePanel = nullptr;     // pane 1000: round the palette and the picture
  LPane* Pane1001 = nullptr;
  TPaintBox* SymbolPalette = nullptr;  // pane 1002
  TButton* OKButton = nullptr;         // pane 5001
  TButton* CancelButton = nullptr;     // pane 5002
  TButton* ClearButton = nullptr;      // pane 1006
  TImage* Image1 = nullptr;            // pane 1004: 'PICT' 130
  TImage* Image2 = nullptr;            // pane 1005: 'PICT' 131

  // The save dialog every editor shares: made on first use with the first editor as
  // owner, kept for the life of the program.
  static TSaveDialog* sSaveDialog;

  AnsiString mFileName;
  bool mStandard = false;  // the standard keymap; else the unified one
  bool mModified = false;  // the keys differ from the file

  // The palette and the drag and drop.
  kova::keymap_edit::SymbolKeyIndex mSymbolKeys{};
  kova::keymap_edit::PaletteGeometry mPalette{};
  int32_t mSelectedSymbol = -1;
  int32_t mDragSourceSlot = -1;
  int32_t mDragSourceQuadrant = -1;
  int32_t mDropTargetSlot = -1;
  int32_t mDropTargetQuadrant = -1;
  // The cursor a drag shows where it cannot drop ('CURS' 140) is the standard one, or
  // cursor 142 while a palette symbol is dragged: the standard one as the editor found
  // it (absent: none), cursor 142, and picture 132 of the palette's blank entry.
  std::optional<std::vector<uint8_t>> mStandardNoDropCursor;
  std::vector<uint8_t> mSymbolCursor;
  bool mSymbolCursorShown = false;
  PicHandle mBlankPicture = nullptr;

  void SetFileName(AnsiString name, bool standard);
  AnsiString GetFileName() const { return mFileName; }
  // Runs the editor; true when it ended with OK.
  bool Execute();

  // The keymap file of mFileName into the keys, and the keys into it.
  bool ReadFromFile();
  bool WriteToFile();
  // The editable key slot under a point of the picture, or -1; its quadrant (0 for -1).
  int FindKey(int x, int y) const;
  int FindQuadrant(int slot, int x, int y) const;

  void ChooseKeyboardLayout() override;
  void SetupKeyChars() override;
  void CalcDimensions() override;
  void SetKeyboardImageFont(int size) override;
  void FinishBorlandForm() override;
  bool ObeyCommand(CommandT command, void* param = nullptr) override;
  void FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                         std::string& name) override;

  void OKButtonClick(TObject* sender);
  void CancelButtonClick(TObject* sender);
  void ClearButtonClick(TObject* sender);
  void FormCloseQuery(TObject* sender, bool& canClose);

  // The palette and the picture's handlers.
  void SymbolPalettePaint(TObject* sender);
  void SymbolPaletteMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  void SymbolPaletteEndDrag(TObject* sender, TObject* target, int x, int y);
  void KeyboardImageMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  void KeyboardImagePaint(TObject* sender);
  void KeyboardImageDragOver(TObject* sender, TObject* source, int x, int y, TDragState state, bool& accept);
  void KeyboardImageDragDrop(TObject* sender, TObject* source, int x, int y);
  void KeyboardImageEndDrag(TObject* sender, TObject* target, int x, int y);
  void ImagePanelDragOver(TObject* sender, TObject* source, int x, int y, TDragState state, bool& accept);

  void GetSymbolKeys();
  int FindSymbol(int x, int y) const;
  void OutlineQuadrant(TCanvas* canvas, int slot, int quadrant, RGBColor colour);
  void RedrawSymbolPalette();
  void RedrawKeyboardImage();
  void SetSymbolPaletteFont();

 private:
  // Writes the keys, offering the save dialog again after each failure; false when the
  // user cancels it (the editor stays open).
  bool SaveKeymap();
  void ShowSymbolCursor(bool symbol);

  // The copy made at the start of Execute, and whether a save wrote it since.
  std::string mCopy;
  bool mCopySaved = false;
};

// The Keyboard sheet's Customise: edits the keymap file `fileName` (empty: the keymap in
// force) of the standard or the unified kind in an editor owned by `owner`. The name of
// the file edited when the user ended with OK; nothing otherwise.
std::optional<std::string> EditKeymapFile(TComponent* owner, std::string const& fileName, bool standard);
