/*
 * Runs the keymap editor, a modal window where APL symbols are dragged from a palette, or from key
 * to key, onto the quadrants of a drawn keyboard. EditKeymapFile makes the window, names the file
 * and calls Execute, which has a delivered or built-in keymap copied to a new file first. The
 * characters are in mKeyChars, indexed by layout slot; mSymbolKeys is derived from them and must
 * be rebuilt after a change. Mouse-down handlers set the selected symbol and drag source, the drop
 * handler reads them and the end-drag handlers clear them, with both pictures redrawn from that
 * state.
 */
#include "ide/tools/keymap_edit_window.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "commands/sequential_files.h"
#include "host/charset.h"
#include "ide/shell/about_box.h"
#include "ide/shell/app.h"
#include "ide/shell/keymaps.h"
#include "ide/shell/shell.h"
#include "ide/shell/std_dialog.h"
#include "ide/tools/keymap_clear_dialog.h"
#include "platform/registrar.h"
#include "platform/resource_records.h"
#include "platform/resources.h"
#include "platform/stream.h"
#include "platform/window.h"
#include "widgets/controls/application.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/canvas.h"
#include "widgets/controls/file_dialogs.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/images.h"
#include "widgets/controls/panels.h"

namespace ke = kova::keymap_edit;

TSaveDialog* TAPLKeymapEditWin::sSaveDialog = nullptr;

namespace {

constexpr const char* kAPLFontName = "KOVA Mac";  // the display font of the APL characters

// The cursor the framework's drags show where nothing takes the drop.
constexpr ResIDT kNoDropCursorID = 140;

constexpr PaneIDT kPanelPane = 1000, kHintPane = 1001, kPalettePane = 1002, kImage1Pane = 1004,
                  kImage2Pane = 1005, kClearPane = 1006, kOKPane = 5001, kCancelPane = 5002;

// The first layout: the panel round the palette (above) and the keyboard picture; below
// it the two pictures either side of a line of help, and the buttons. The palette and the
// picture take their real sizes when the editor measures its font.
constexpr int kWidth = 560, kPanelHeight = 270, kHeight = kPanelHeight + 96, kMargin = 8, kPictureSide = 40;
// With these numbers the palette starts at 8 and is 100 high, so the keyboard picture starts at
// 116 and is 270 - 116 - 8 = 146 high.
constexpr int kPaletteTop = kMargin, kPaletteHeight = 100, kImageTop = kPaletteTop + kPaletteHeight + kMargin;
constexpr int kImageWidth = kWidth - 2 * kMargin, kImageHeight = kPanelHeight - kImageTop - kMargin;

constexpr int kOKBox = 65;             // OK, stop
constexpr int kOKCancelBox = 130;      // OK and Cancel, caution
constexpr int kYesNoCancelBox = 136;   // Yes, No and Cancel, caution
// The kAnswer values are compared with what Alert returns, the kModal values with ModalResult; the
// two sets are separate although both use 1 for OK.
constexpr int kAnswerOK = 1, kAnswerYes = 6, kAnswerNo = 7;
constexpr int32_t kModalOK = 1, kModalCancel = 2;
constexpr const char* kErrorTitle = "KOVA Error";
constexpr const char* kWarningTitle = "KOVA Warning";

constexpr const char* kReadError = "Error reading keymap file";
constexpr const char* kCreateError = "Error creating keymap file";
constexpr const char* kWriteError = "Error writing keymap file. Please choose a valid name and location.";
constexpr const char* kUnsavedQuestion =
    "Keymap file is not saved\r\n\r\nChanges have been made to the keymap and will be discarded unless it is "
    "saved to file.\r\n\r\nSave before closing?";
constexpr const char* kClearQuestion =
    "Symbols will be cleared from the selected positions\r\nof ALL keys.\r\n\r\nContinue?";

// Colours of the palette and the outlines.
constexpr TColor kGrey = 0x808080, kBlue = 0xFF0000, kYellow = 0x00FFFF, kWhite = 0xFFFFFF;
constexpr int kOutlineWidth = 3;
constexpr int kPenCopy = 4;
constexpr TBrushStyle kSolidBrush = 0, kClearBrush = 1;

int Alert(const char* text, const char* title, int flags) { return TApplication::MessageBox(text, title, flags); }

void WritePanel(LLayoutWriter& w, LStream& s, SPaneInfo const& info, int width, int height, const char* name) {
  w.BeginObject(TPanel::class_ID);
  WritePaneInfo(s, info);
  WriteViewInfo(s, SViewInfo{SDimension32{width, height}, {}, {1, 1}, false});
  s.WritePString(name);
  w.EndObject();
}

void WritePaintBox(LLayoutWriter& w, LStream& s, SPaneInfo const& info) {
  w.BeginObject(TPaintBox::class_ID);
  WritePaneInfo(s, info);
  w.EndObject();
}

// Writes no picture of its own choosing: FinishBorlandForm sets the pictures once the panes are
// bound.
void WriteImage(LLayoutWriter& w, LStream& s, SPaneInfo const& info) {
  w.BeginObject(TImage::class_ID);
  WritePaneInfo(s, info);
  s.WriteInt16(-1);
  w.EndObject();
}

void WriteButton(LLayoutWriter& w, LStream& s, SPaneInfo const& info, const char* title, const char* name) {
  w.BeginObject(FourCC("TBUT"));
  WriteStdDialogControl(s, info, title, name);
  w.EndObject();
}

SPaneInfo Placed(PaneIDT id, int left, int top, int width, int height, SBooleanRect bindings) {
  return SPaneInfo{id, int16_t(width), int16_t(height), true, true, bindings, left, top, 0, nullptr};
}

ResIDT EditorLayout(ResIDT id) {
  auto& store = LResourceStore::Application();
  // The layout is added to the application's store once; later editors find it there and reuse it.
  if (store.Find(FourCC("PPob"), id) != nullptr) return id;
  constexpr uint32_t kAttributes = windAttr_Modal | windAttr_TitleBar | windAttr_Enabled | windAttr_Targetable |
                                  windAttr_GetSelectClick;
  AddFormResources(id, MakeRect(60, 60, 60 + kWidth, 60 + kHeight), "Keymap Editor", kAttributes,
                   [](LLayoutWriter& w, LStream& s) {
    // The flags are left, top, right, bottom. The panel is bound on all four sides and so follows
    // the window's size, while the palette and keyboard picture hold to the top left and are
    // resized or moved by CalcDimensions.
    constexpr SBooleanRect kTopLeft{true, true, false, false}, kAll{true, true, true, true},
        kBottomWide{true, false, true, true}, kBottomLeft{true, false, false, true},
        kBottomRight{false, false, true, true};
    WritePanel(w, s, Placed(kPanelPane, 0, 0, kWidth, kPanelHeight, kAll), kWidth, kPanelHeight, "ImagePanel");
    w.BeginSubPanes();
    WritePaintBox(w, s, Placed(kPalettePane, kMargin, kPaletteTop, kImageWidth, kPaletteHeight, kTopLeft));
    WritePaintBox(w, s, Placed(kKeyboardImagePane, kMargin, kImageTop, kImageWidth, kImageHeight, kTopLeft));
    w.EndSubPanes();
    // The button row starts at 366 - 16 - 20 = 330. Cancel runs from 394 to 464 and OK starts at
    // 474, which leaves the 10 pixels between them.
    const int buttonTop = kHeight - 16 - 20;
    const int pictureTop = kPanelHeight + kMargin;
    WriteImage(w, s, Placed(kImage1Pane, 16, pictureTop, kPictureSide, kPictureSide, kBottomLeft));
    WriteImage(w, s, Placed(kImage2Pane, kWidth - 16 - kPictureSide, pictureTop, kPictureSide, kPictureSide,
                            kBottomRight));
    WriteDialogLabel(w, s,
                     Placed(kHintPane, 24 + kPictureSide, pictureTop + 12, kWidth - 2 * (24 + kPictureSide), 18,
                            kBottomWide),
                     "Drag symbols onto the keys; hold Control to swap two symbols.", "HintLabel");
    WriteButton(w, s, Placed(kClearPane, 16, buttonTop, 70, 20, kBottomLeft), "Clear\xC9", "ClearButton");
    WriteButton(w, s, Placed(kCancelPane, kWidth - 16 - 70 - 10 - 70, buttonTop, 70, 20, kBottomRight), "Cancel",
                "CancelButton");
    WriteButton(w, s, Placed(kOKPane, kWidth - 16 - 70, buttonTop, 70, 20, kBottomRight), "OK", "OKButton");
  });
  return id;
}

// Called from the base-class initialiser, because the pictures and the layout must be in the store
// before the base constructor is given the layout's ID.
ResIDT PreparedLayout(ResIDT id) {
  ke::AddKeymapEditorPictures();
  return EditorLayout(id);
}

template <class T>
T* BoundPane(TForm* form, PaneIDT id) {
  auto* pane = dynamic_cast<T*>(TControl::FromPane(form->FindPaneByID(id)));
  if (pane == nullptr) throw LException(err_NilPointer, "a pane of the keymap editor is missing");
  pane->Owner = form;
  return pane;
}

// Null when the resource is absent or no picture can be made from it. The error code is dropped,
// so callers test the handle instead.
PicHandle LoadPicture(ResIDT id) {
  const LResourceStore::Resource* r = LResourceStore::Application().Find(FourCC("PICT"), id);
  if (r == nullptr) return nullptr;
  OSErr error = 0;
  return NewPictureFromData(r->data.data(), r->data.size(), &error);
}

}  // namespace

TAPLKeymapEditWin::TAPLKeymapEditWin(TComponent* owner, ResIDT resourceId)
    : TAPLKeymapWin(owner, PreparedLayout(resourceId)) {
  // The panes are bound before anything below uses them: CalcDimensions leaves the palette
  // unmeasured while its pointers are null.
  FinishBorlandForm();
  mFileName = AnsiString("");
  mStandard = false;
  mModified = false;
  // -1 means none in each of these, since 0 is a valid symbol row, slot and quadrant.
  mSelectedSymbol = mDragSourceSlot = mDragSourceQuadrant = mDropTargetSlot = mDropTargetQuadrant = -1;
  // No menu bar of its own; the client area stays as tall as it was.
  const int32_t height = ClientHeight;
  Menu = nullptr;
  ClientHeight = height;
  if (!mModified) mLayout = kova::keyboard_UK.data();
  // The file name is still empty here, so this gives blank keys and no read error; SetFileName
  // fills them later.
  SetupKeyChars();
  CalcDimensions();
  auto& store = LResourceStore::Application();
  // Kept before any drag can replace this resource, as ShowSymbolCursor needs the standard data to
  // put back.
  if (const LResourceStore::Resource* r = store.Find(FourCC("CURS"), kNoDropCursorID)) mStandardNoDropCursor = r->data;
  if (const LResourceStore::Resource* r = store.Find(FourCC("CURS"), ke::kSymbolDragCursor)) mSymbolCursor = r->data;
  mBlankPicture = LoadPicture(ke::kBlankSymbolPicture);
}

TAPLKeymapEditWin::~TAPLKeymapEditWin() {
  // The cursor is swapped in the store shared by the whole application, so it must not outlive the
  // editor.
  ShowSymbolCursor(false);
  if (mBlankPicture != nullptr) KillPicture(mBlankPicture);
}

// Binds the panes, then connects the handlers. KeyboardImage is not bound here, but it has to be
// set already, as its drop area and events are set below.
void TAPLKeymapEditWin::FinishBorlandForm() {
  OnCloseQuery = TCloseQueryEvent(this, &TAPLKeymapEditWin::FormCloseQuery);
  OnClose.Clear();
  if (sSaveDialog == nullptr) sSaveDialog = new TSaveDialog(this);
  ImagePanel = BoundPane<TPanel>(this, kPanelPane);
  Pane1001 = FindPaneByID(kHintPane);
  if (Pane1001 == nullptr) throw LException(err_NilPointer, "a pane of the keymap editor is missing");
  if (TControl* control = TControl::FromPane(Pane1001)) control->Owner = this;
  SymbolPalette = BoundPane<TPaintBox>(this, kPalettePane);
  OKButton = BoundPane<TButton>(this, kOKPane);
  CancelButton = BoundPane<TButton>(this, kCancelPane);
  ClearButton = BoundPane<TButton>(this, kClearPane);
  Image1 = BoundPane<TImage>(this, kImage1Pane);
  Image2 = BoundPane<TImage>(this, kImage2Pane);

  // Panes made from the layout are drop areas of whichever window was current then; these
  // take drops in this one (the panel first, so that the panes inside it lie over it).
  for (TControl* area : {static_cast<TControl*>(ImagePanel), static_cast<TControl*>(SymbolPalette),
                         static_cast<TControl*>(KeyboardImage)}) {
    area->RemoveFromDropAreaList();
    area->AddDropArea(this);
  }
  ImagePanel->OnDragOver = TDragOverEvent(this, &TAPLKeymapEditWin::ImagePanelDragOver);
  SymbolPalette->OnMouseDown = TMouseEvent(this, &TAPLKeymapEditWin::SymbolPaletteMouseDown);
  SymbolPalette->OnPaint = TPaintEvent(this, &TAPLKeymapEditWin::SymbolPalettePaint);
  SymbolPalette->OnEndDrag = TEndDragEvent(this, &TAPLKeymapEditWin::SymbolPaletteEndDrag);
  KeyboardImage->OnMouseDown = TMouseEvent(this, &TAPLKeymapEditWin::KeyboardImageMouseDown);
  KeyboardImage->OnPaint = TPaintEvent(this, &TAPLKeymapEditWin::KeyboardImagePaint);
  KeyboardImage->OnDragDrop = TDragDropEvent(this, &TAPLKeymapEditWin::KeyboardImageDragDrop);
  KeyboardImage->OnDragOver = TDragOverEvent(this, &TAPLKeymapEditWin::KeyboardImageDragOver);
  KeyboardImage->OnEndDrag = TEndDragEvent(this, &TAPLKeymapEditWin::KeyboardImageEndDrag);
  ClearButton->OnClick = TNotifyEvent(this, &TAPLKeymapEditWin::ClearButtonClick);
  OKButton->OnClick = TNotifyEvent(this, &TAPLKeymapEditWin::OKButtonClick);
  CancelButton->OnClick = TNotifyEvent(this, &TAPLKeymapEditWin::CancelButtonClick);
  // A picture that can't be loaded leaves its image without one and does not stop the editor.
  if (PicHandle p = LoadPicture(ke::kPalettePicture1)) Image1->SetPicture(p);
  if (PicHandle p = LoadPicture(ke::kPalettePicture2)) Image2->SetPicture(p);
}

// --- The file ----------------------------------------------------------------------------

void TAPLKeymapEditWin::SetFileName(AnsiString name, bool standard) {
  mFileName = name;
  mStandard = standard;
  // Must be cleared before SetupKeyChars, which reads the file only while the keymap is
  // unmodified; otherwise the former file's characters would stay under the new name.
  mModified = false;
  SetupKeyChars();
  SetWindowTitle(name.c_str());
}

bool TAPLKeymapEditWin::ReadFromFile() {
  return kova::read_keymap_file(mFileName.c_str(), mLayout, mKeyChars.data());
}

bool TAPLKeymapEditWin::WriteToFile() {
  return kova::write_keymap_file(mFileName.c_str(), mLayout, mKeyChars.data());
}

void TAPLKeymapEditWin::ChooseKeyboardLayout() {
  // Characters are stored by slot number of the layout, so the layout stays put while there are
  // unsaved changes.
  if (!mModified) mLayout = kova::keyboard_UK.data();
}

void TAPLKeymapEditWin::SetupKeyChars() {
  // Unsaved changes are never overwritten from the file. The keys are blanked first, so an empty
  // name gives a blank keyboard without an alert. The index is rebuilt in either case.
  if (!mModified) {
    mKeyChars.fill(kova::key_chars{});
    if (!std::string(mFileName.c_str()).empty() && !ReadFromFile()) Alert(kReadError, kErrorTitle, kOKBox);
  }
  GetSymbolKeys();
}

// The size asked for is ignored: the editor draws its keys at one fixed size, whatever its callers
// pass.
void TAPLKeymapEditWin::SetKeyboardImageFont(int) { TAPLKeymapWin::SetKeyboardImageFont(kEditorFontSize); }

// The main form's font is copied whole, so the name and size must be set after it or the copy
// would replace them. Both CalcDimensions and the paint handler call this, so that cells are
// measured and drawn in the same font.
void TAPLKeymapEditWin::SetSymbolPaletteFont() {
  if (SymbolPalette == nullptr) return;
  TCanvas* canvas = SymbolPalette->Canvas;
  if (MainForm != nullptr)
    if (TFont* font = MainForm->GetAPLDialogFont()) *canvas->Font = *font;
  // The symbols are display-font bytes: the APL display font draws them.
  canvas->Font->Name = AnsiString(kAPLFontName);
  canvas->Font->Size = kEditorFontSize;
}

void TAPLKeymapEditWin::CalcDimensions() {
  // The keys are measured in the font they are drawn in.
  SetKeyboardImageFont(kEditorFontSize);
  TAPLKeymapWin::CalcDimensions();
  // Before the editor's own panes are bound there is only the keyboard to measure.
  if (SymbolPalette == nullptr || ImagePanel == nullptr || KeyboardImage == nullptr) return;
  SetSymbolPaletteFont();
  const TPoint m = SymbolPalette->Canvas->TextExtent("M");
  mPalette = ke::PaletteGeometryFor(m.x, m.y);
  const int width = mPalette.Width(), height = mPalette.Height();
  // A palette 600 wide over a keyboard 544 wide widens the window by 56. The panel follows the
  // window, so its width is read for centring only after the window has grown.
  if (width > int32_t(KeyboardImage->ClientWidth)) {
    ClientWidth = int32_t(ClientWidth) + width - int32_t(KeyboardImage->ClientWidth);
    KeyboardImage->Left = (int32_t(ImagePanel->ClientWidth) - int32_t(KeyboardImage->ClientWidth)) / 2;
  }
  // The palette's change in height moves the keyboard down and the window's bottom with it: from
  // 100 to 130 both shift by 30. The height must be read before it is set below. A second call
  // with the same font then finds a difference of 0, and a smaller palette gives a negative one.
  const int grow = height - int32_t(SymbolPalette->Height);
  ClientHeight = int32_t(ClientHeight) + grow;
  KeyboardImage->Top = int32_t(KeyboardImage->Top) + grow;
  SymbolPalette->Width = width;
  SymbolPalette->Height = height;
  SymbolPalette->Left = (int32_t(ImagePanel->ClientWidth) - width) / 2;
}

// --- Running -----------------------------------------------------------------------------

bool TAPLKeymapEditWin::Execute() {
  const std::string name = mFileName.c_str();
  // Reset for each run, so that the removal after the modal run can only concern a copy made in
  // this one.
  mCopy.clear();
  mCopySaved = false;
  // An empty name stands for a built-in keymap, chosen by mStandard. Any other file is edited in
  // place.
  if (name.empty() || kova::is_shipped_keymap(name)) {
    // A delivered or built-in keymap: its copy is what is edited.
    std::unique_ptr<char, decltype(&std::free)> loaded(nullptr, &std::free);
    const uint8_t* source = nullptr;
    if (name.empty()) {
      source = mStandard ? kova::std_key_map : kova::uni_key_map;
    } else {
      size_t size = 0;
      loaded.reset(kova::load_file(name.c_str(), &size));
      // A file shorter than keymap_size leaves source null, since keymap_size bytes are read from
      // it below. The buffer is released with free when loaded goes out of scope, so source must
      // not be used after this block.
      if (loaded && size >= kova::keymap_size) source = reinterpret_cast<const uint8_t*>(loaded.get());
    }
    sSaveDialog->InitialDir = AnsiString("");
    sSaveDialog->FileName = AnsiString(kova::new_keymap_file_name(mStandard).c_str());
    // Nothing has been written yet, so giving up here needs no cleaning up.
    if (!sSaveDialog->Execute()) return false;
    const std::string copy = sSaveDialog->FileName.c_str();
    // A source that could not be loaded is reported here too, with the same message as a failed
    // write.
    if (source == nullptr || !kova::write_keymap_bytes(copy, source, kova::keymap_size)) {
      Alert(kCreateError, kErrorTitle, kOKBox);
      return false;
    }
    mCopy = copy;
    // Makes the copy the edited file and reads the characters back from it; until now a built-in
    // keymap, having no name, showed blank keys.
    SetFileName(AnsiString(copy.c_str()), mStandard);
  }
  Show();
  Select();
  const bool ok = ShowModal() == kModalOK;
  // A copy made here goes again unless the user kept it: OK, or a save that wrote it.
  if (!ok && !mCopy.empty() && !mCopySaved) std::remove(mCopy.c_str());
  return ok;
}

// Tries until a write succeeds or the user gives up the file dialog. Each new name replaces
// mFileName, which is how EditKeymapFile comes to return a name other than the one it was given.
// On failure mModified stays set, so the changes still count as unsaved.
bool TAPLKeymapEditWin::SaveKeymap() {
  for (;;) {
    if (WriteToFile()) {
      mModified = false;
      // Only a save under the copy's own name keeps the copy; after a save elsewhere it may still
      // be removed when the run does not end with OK.
      if (!mCopy.empty() && mCopy == mFileName.c_str()) mCopySaved = true;
      return true;
    }
    Alert(kWriteError, kErrorTitle, kOKBox);
    sSaveDialog->InitialDir = AnsiString("");
    sSaveDialog->FileName = mFileName;
    if (!sSaveDialog->Execute()) return false;
    mFileName = sSaveDialog->FileName;
  }
}

void TAPLKeymapEditWin::OKButtonClick(TObject*) {
  // Unchanged keymaps are accepted without a write, as the file already holds them. If the save is
  // given up, ModalResult is not set and the editor stays open.
  if (!mModified || SaveKeymap()) ModalResult = kModalOK;
}

void TAPLKeymapEditWin::CancelButtonClick(TObject*) { ModalResult = kModalCancel; }

// Asks only about unsaved changes; a successful save clears mModified, so closing after OK brings
// no question. Yes closes only if the save succeeds, and any answer other than Yes or No keeps the
// window open.
void TAPLKeymapEditWin::FormCloseQuery(TObject*, bool& canClose) {
  canClose = true;
  if (!mModified) return;
  switch (Alert(kUnsavedQuestion, kWarningTitle, kYesNoCancelBox)) {
    case kAnswerNo: return;
    case kAnswerYes: canClose = SaveKeymap(); return;
    default: canClose = false; return;
  }
}

void TAPLKeymapEditWin::ClearButtonClick(TObject*) {
  std::unique_ptr<TAPLKeymapClearDialog> dialog;
  try {
    dialog = std::make_unique<TAPLKeymapClearDialog>(this);
  } catch (std::bad_alloc const&) {
    Alert("Out of memory - Cannot create dialog", kErrorTitle, kOKBox);
    return;
  }
  // The boxes are read after the modal run, so the dialog has to live until they have been copied.
  if (dialog->ShowModal() != kModalOK) return;
  const bool plain = dialog->CheckBoxPlain->Checked, shift = dialog->CheckBoxShift->Checked,
             option = dialog->CheckBoxOption->Checked, optionShift = dialog->CheckBoxOptionShift->Checked;
  if (!(plain || shift || option || optionShift)) return;
  if (Alert(kClearQuestion, kWarningTitle, kOKCancelBox) != kAnswerOK) return;
  // Skips only the separators, so the wide keys are emptied too, although no symbol can be dropped
  // on them. A character of 0 means an empty position.
  for (int slot = 0; slot < kova::layout_max_words && mLayout[slot] != kova::layout_table_end; ++slot) {
    if (kova::layout_is_separator(mLayout[slot])) continue;
    kova::key_chars& k = mKeyChars[size_t(slot)];
    if (plain) k.plain = 0;
    if (shift) k.shift = 0;
    if (option) k.option = 0;
    if (optionShift) k.option_shift = 0;
  }
  mModified = true;
  // The index comes before the redraws, because the palette takes its colours from it.
  GetSymbolKeys();
  RedrawKeyboardImage();
  RedrawSymbolPalette();
}

// --- Commands: the whole menu bar is off while the editor runs ------------------------------

bool TAPLKeymapEditWin::ObeyCommand(CommandT, void*) { return true; }

void TAPLKeymapEditWin::FindCommandStatus(CommandT, bool& enabled, bool& usesMark, uint16_t&, std::string&) {
  // While a close is pending the status is left as the caller set it.
  if (ClosePending()) return;
  enabled = false;
  usesMark = false;
}

// --- Keys and quadrants ----------------------------------------------------------------------

int TAPLKeymapEditWin::FindKey(int x, int y) const {
  if (mLayout == nullptr) return -1;
  // Wide keys and the gaps between keys give -1, so they can neither start a drag nor be marked as
  // its target.
  return kova::layout_editable_key_at(mLayout, mKeyRects.data(), x, y);
}

// For an "M" of 10 by 15 a key is 36 by 42, with halves of 18 and 21. On a key at (11, 11) the
// point (40, 50) lies past 29 and past 32, which gives 1 + 2 = 3, the Option quadrant. No slot
// gives 0, so callers must check the slot itself.
int TAPLKeymapEditWin::FindQuadrant(int slot, int x, int y) const {
  if (slot < 0) return 0;
  return kova::key_quadrant_at(mKeyRects[size_t(slot)], mMetrics, x, y);
}

// Needed after every change to mKeyChars: the palette's colours and the key outlines are looked up
// in this index, not in the characters.
void TAPLKeymapEditWin::GetSymbolKeys() { ke::BuildSymbolKeyIndex(mSymbolKeys, mLayout, mKeyChars.data()); }

int TAPLKeymapEditWin::FindSymbol(int x, int y) const { return ke::PaletteSymbolAt(mPalette, x, y); }

// --- Painting ----------------------------------------------------------------------------------

void TAPLKeymapEditWin::SymbolPalettePaint(TObject*) {
  SetSymbolPaletteFont();
  TCanvas* c = SymbolPalette->Canvas;
  const int width = SymbolPalette->ClientWidth, height = SymbolPalette->ClientHeight;
  c->Pen->Color = kGrey;
  c->Pen->Mode = kPenCopy;
  c->Pen->Width = 1;
  c->Brush->Style = kSolidBrush;
  c->Brush->Color = kWhite;
  c->Rectangle(0, 0, width, height);
  // Only the inner lines are drawn; the rectangle above has already drawn the border.
  for (int r = 1; r < ke::kPaletteRows; ++r) {
    c->MoveTo(0, r * mPalette.cellHeight);
    c->LineTo(width, r * mPalette.cellHeight);
  }
  for (int k = 1; k < ke::kPaletteColumns; ++k) {
    c->MoveTo(k * mPalette.cellWidth, 0);
    c->LineTo(k * mPalette.cellWidth, height);
  }
  for (int i = 0; i < ke::kPaletteSymbols; ++i) {
    const Point cell = ke::PaletteCell(mPalette, i);
    const uint8_t code = uint8_t(kova::apl_symbols[size_t(i)].code);
    // Blue marks a symbol that is on some key, grey one that is on none. The selected symbol is
    // yellow on grey whichever it is.
    c->Font->Color = ke::OnKeyboard(mSymbolKeys, code) ? kBlue : kGrey;
    if (i == mSelectedSymbol) {
      c->Brush->Color = kGrey;
      // The values go in as top, left, bottom, right, unlike the left, top order of the Rectangle
      // calls.
      c->FillRect(TRect{cell.v, cell.h, cell.v + mPalette.cellHeight, cell.h + mPalette.cellWidth});
      c->Font->Color = kYellow;
    }
    if (code == ' ') {
      // A blank would show nothing as text, so a picture stands for it. Without the picture its
      // cell stays empty.
      if (mBlankPicture != nullptr) {
        Rect frame{};
        QDGetPictureBounds(mBlankPicture, &frame);
        const int pw = frame.right - frame.left, ph = frame.bottom - frame.top;
        Rect local{};
        // The picture is drawn through the pane, not the canvas, so the frame's local origin is
        // added. A picture 16 wide in a cell 30 wide gets (30 - 16) / 2 = 7 pixels on its left.
        SymbolPalette->GetPaneObject()->CalcLocalFrameRect(local);
        const int left = (mPalette.cellWidth - pw) / 2 + cell.h + local.left;
        const int top = (mPalette.cellHeight - ph) / 2 + cell.v + local.top;
        SymbolPalette->GetPaneObject()->FocusDraw();
        DrawPicture(mBlankPicture, MakeRect(left, top, left + pw, top + ph));
      }
    } else {
      // The table holds character codes; fontout turns one into the byte the display font draws.
      // KeyboardImageMouseDown goes the other way with fontin.
      const char text[2] = {char(kova::fontout(code)), 0};
      c->TextOut(cell.h + 5, cell.v + 4, AnsiString(text));
    }
    // The selected cell has turned the brush grey, which would otherwise carry over to the cells
    // after it.
    c->Brush->Color = kWhite;
  }
}

void TAPLKeymapEditWin::OutlineQuadrant(TCanvas* canvas, int slot, int quadrant, RGBColor colour) {
  const kova::key_rect r = kova::key_quadrant_rect(mKeyRects[size_t(slot)], mMetrics, quadrant);
  canvas->Pen->Color = ConvertToWindowsColour(colour);
  // Key rectangles include their last column and row, while the canvas excludes its right and
  // bottom: a key from 11 to 46 is passed as 11 and 47.
  canvas->Rectangle(r.left, r.top, r.right + 1, r.bottom + 1);
}

void TAPLKeymapEditWin::KeyboardImagePaint(TObject* sender) {
  // The keys are painted first, so that the outlines lie over them; the clear brush below keeps
  // the outlines from filling the keys.
  TAPLKeymapWin::KeyboardImagePaint(sender);
  if (mLayout == nullptr) return;
  TCanvas* c = KeyboardImage->Canvas;
  c->Brush->Style = kClearBrush;
  c->Pen->Width = kOutlineWidth;
  c->Pen->Mode = kPenCopy;
  if (mSelectedSymbol >= 0) {
    c->Pen->Color = kGrey;
    // A drag from a key outlines just the quadrant it came from. A drag from the palette outlines
    // each whole key that the index lists for the symbol.
    if (mDragSourceSlot >= 0) {
      OutlineQuadrant(c, mDragSourceSlot, mDragSourceQuadrant, ConvertToMacColour(kGrey));
    } else {
      const uint8_t code = uint8_t(kova::apl_symbols[size_t(mSelectedSymbol)].code);
      for (int32_t slot : mSymbolKeys[code]) {
        // Negative entries in the index hold no key.
        if (slot < 0) continue;
        const kova::key_rect& r = mKeyRects[size_t(slot)];
        c->Rectangle(r.left, r.top, r.right + 1, r.bottom + 1);
      }
    }
  }
  if (mDropTargetSlot >= 0)
    OutlineQuadrant(c, mDropTargetSlot, mDropTargetQuadrant, ke::QuadrantColour(mDropTargetQuadrant));
  // The canvas is left with a solid brush and a thin pen, so the outline settings don't reach
  // later drawing.
  c->Brush->Style = kSolidBrush;
  c->Pen->Width = 1;
  c->Pen->Color = kGrey;
}

void TAPLKeymapEditWin::RedrawSymbolPalette() {
  if (SymbolPalette != nullptr) SymbolPalette->Repaint();
}

void TAPLKeymapEditWin::RedrawKeyboardImage() {
  if (KeyboardImage == nullptr) return;
  KeyboardImage->Canvas->Pen->Width = 1;
  KeyboardImage->Canvas->Pen->Mode = kPenCopy;
  KeyboardImage->Repaint();
}

// --- Drag and drop --------------------------------------------------------------------------

void TAPLKeymapEditWin::ShowSymbolCursor(bool symbol) {
  // Repeated calls for the same state do nothing, so handlers can call this freely. Without a
  // symbol cursor the standard one simply stays.
  if (symbol == mSymbolCursorShown || (symbol && mSymbolCursor.empty())) return;
  auto& store = LResourceStore::Application();
  // The framework looks the cursor up by this ID, so the swap replaces the resource's data: the
  // old entry goes before the new one is added.
  store.Remove(FourCC("CURS"), kNoDropCursorID);
  if (symbol)
    store.Add(FourCC("CURS"), kNoDropCursorID, mSymbolCursor);
  else if (mStandardNoDropCursor)
    store.Add(FourCC("CURS"), kNoDropCursorID, *mStandardNoDropCursor);
  mSymbolCursorShown = symbol;
}

void TAPLKeymapEditWin::SymbolPaletteMouseDown(TObject*, TMouseButton, TShiftState, int x, int y) {
  // A palette drag has no source position. A leftover one would make the drop act on a key the
  // symbol did not come from.
  mDragSourceSlot = mDragSourceQuadrant = -1;
  mSelectedSymbol = FindSymbol(x, y);
  if (mSelectedSymbol < 0) return;
  ShowSymbolCursor(true);
  RedrawSymbolPalette();
  RedrawKeyboardImage();
  SymbolPalette->BeginDrag(false, -1);
  // Puts the standard cursor back wherever the drag ended; if ImagePanelDragOver has already done
  // so, this does nothing.
  ShowSymbolCursor(false);
}

void TAPLKeymapEditWin::SymbolPaletteEndDrag(TObject*, TObject*, int, int) {
  // Cleared at the end of the drag and not in the drop handler, which still needs the symbol.
  mSelectedSymbol = -1;
  RedrawSymbolPalette();
  RedrawKeyboardImage();
}

void TAPLKeymapEditWin::KeyboardImageMouseDown(TObject*, TMouseButton, TShiftState, int x, int y) {
  mDragSourceSlot = FindKey(x, y);
  if (mDragSourceSlot < 0) return;
  mDragSourceQuadrant = FindQuadrant(mDragSourceSlot, x, y);
  const uint8_t c = kova::key_quadrant_char(mKeyChars[size_t(mDragSourceSlot)], mDragSourceQuadrant);
  const uint8_t code = kova::fontin(c);
  // The key holds a display-font byte, so it is turned back into a character code before its
  // palette row is looked up. Empty and blank positions have no symbol to drag.
  if (code != 0 && code != ' ') mSelectedSymbol = ke::SymbolRowOf(code);
  if (code == 0 || code == ' ' || mSelectedSymbol < 0) {
    // No drag: no source either, or a later drag from the palette would empty this
    // position.
    mDragSourceSlot = mDragSourceQuadrant = -1;
    return;
  }
  // A drag from a key shows the standard cursor; the symbol cursor is for palette drags.
  ShowSymbolCursor(false);
  RedrawSymbolPalette();
  RedrawKeyboardImage();
  KeyboardImage->BeginDrag(false, -1);
}

void TAPLKeymapEditWin::KeyboardImageDragOver(TObject*, TObject*, int x, int y, TDragState, bool& accept) {
  const int oldSlot = mDropTargetSlot, oldQuadrant = mDropTargetQuadrant;
  // While the pointer stays within the same key the slot is kept and only the quadrant is worked
  // out again; a new search is made once it leaves.
  if (mDropTargetSlot < 0 || !mKeyRects[size_t(mDropTargetSlot)].contains(x, y)) mDropTargetSlot = FindKey(x, y);
  mDropTargetQuadrant = mDropTargetSlot >= 0 ? FindQuadrant(mDropTargetSlot, x, y) : 0;
  accept = mDropTargetSlot >= 0;
  // This runs again and again during a drag, so the keyboard is repainted only when the target has
  // changed.
  if (mDropTargetSlot != oldSlot || mDropTargetQuadrant != oldQuadrant) RedrawKeyboardImage();
}

void TAPLKeymapEditWin::ImagePanelDragOver(TObject*, TObject*, int x, int y, TDragState, bool& accept) {
  // The panel takes no drops. Once the pointer is over it outside the palette, the standard cursor
  // returns to show that; within the palette's cells the symbol cursor stays.
  accept = false;
  const bool inPalette = x >= int32_t(SymbolPalette->Left) && x < int32_t(SymbolPalette->Left) + mPalette.Width() &&
                         y >= int32_t(SymbolPalette->Top) && y < int32_t(SymbolPalette->Top) + mPalette.Height();
  if (!inPalette) ShowSymbolCursor(false);
}

void TAPLKeymapEditWin::KeyboardImageDragDrop(TObject*, TObject*, int x, int y) {
  // The key is looked up afresh from the drop point, and the target marked while dragging is not
  // relied on. A wide key changes nothing, but the outline is still cleared below.
  const int slot = mLayout != nullptr ? kova::layout_key_at(mLayout, mKeyRects.data(), x, y) : -1;
  if (slot >= 0 && kova::layout_key_editable(mLayout[slot]) && mSelectedSymbol >= 0) {
    mModified = true;
    const int quadrant = FindQuadrant(slot, x, y);
    // Control is read at the moment of the drop, so it may be pressed or released during the drag.
    const bool control = (GetCurrentKeyModifiers() & (controlKey | rightControlKey)) != 0;
    // A source slot of -1 tells DropSymbol that the symbol came from the palette.
    ke::DropSymbol(mKeyChars.data(), slot, quadrant, mSelectedSymbol, mDragSourceSlot, mDragSourceQuadrant,
                   control);
    GetSymbolKeys();
  }
  // Cleared before the redraw, so that the target's outline disappears with it.
  mDropTargetSlot = mDropTargetQuadrant = -1;
  RedrawKeyboardImage();
  RedrawSymbolPalette();
}

void TAPLKeymapEditWin::KeyboardImageEndDrag(TObject*, TObject*, int, int) {
  // The source and symbol are dropped together, for a stale pair would leave outlines behind and
  // mislead the next drop.
  mDragSourceSlot = mDragSourceQuadrant = -1;
  mSelectedSymbol = -1;
  RedrawSymbolPalette();
  RedrawKeyboardImage();
}

// --- The Keyboard sheet's entry ----------------------------------------------------------------

std::optional<std::string> EditKeymapFile(TComponent* owner, std::string const& fileName, bool standard) {
  std::unique_ptr<TAPLKeymapEditWin> editor;
  try {
    editor = std::make_unique<TAPLKeymapEditWin>(owner);
  } catch (...) {
    Alert("Out of memory - Can't create keyboard editor window", kErrorTitle, kOKBox);
    return std::nullopt;
  }
  editor->mShell = first_apl_shell;
  // Execute decides from the name and the standard flag whether a copy is needed, so both must be
  // set before it runs.
  editor->SetFileName(AnsiString(fileName.c_str()), standard);
  if (!editor->Execute()) return std::nullopt;
  // The name is asked of the editor, since a copy or a save under another name may have changed
  // it. An empty result means that there is no accepted keymap, whether the window could not be
  // made, the copy failed or the user cancelled.
  return std::string(editor->GetFileName().c_str());
}
