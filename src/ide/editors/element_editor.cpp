// The element and instance editors (see the header) and the window's buttons for them.
#include "ide/editors/element_editor.h"

#include <cstring>
#include <string>

#include "core/primitives.h"
#include "ide/editors/general_edit_window.h"
#include "marshal/marshal.h"
#include "task/apl_task.h"
#include "widgets/controls/application.h"

namespace kova::ide {

namespace {

constexpr size_t scalar_room = 20;  // the longest numeric scalar block

bool is_numeric(uint8_t t) { return t == ty::boolean || t == ty::integer || t == ty::floating; }

// Each element is one 32-bit word, so element i lies 4 * i bytes into the data.
uint32_t data_word(const uint8_t* a, uint32_t i) { return block_word(block_data(a), 4 * size_t(i)); }

}  // namespace

// A nested array's item is copied whole, whatever its shape. An element of a number or reference
// array has no block of its own, so a scalar block is built around its value. Other types, or no
// array, return false, and `element` is then not to be used. The index is not checked here; the
// caller supplies one that lies in the array.
bool ElementBlock(const ArrayWorkingCopy& copy, long index, std::vector<uint8_t>& element) {
  const uint8_t* a = copy.mWorkArray;
  if (a == nullptr) return false;
  const auto i = uint32_t(index);
  const uint8_t t = block_type(a);
  if (t == ty::nested) {
    const uint8_t* item = copy.ItemAt(i);
    element.assign(item, item + block_word(item, blk::length));
    return true;
  }
  element.assign(scalar_room, 0);
  if (t == ty::object_ref) {
    // A reference is a single 32-bit word like an integer, so the integer scalar is written first
    // and only its type byte changed.
    return_integer_scalar(element.data(), int32_t(data_word(a, i)));
    element[blk::type] = ty::object_ref;
  } else if (is_numeric(t)) {
    uint8_t failed = 0;
    // All three numeric types are read as a double; a 32-bit integer comes back from it exactly.
    const double v = get_nth_float(i, a, &failed);
    if (t == ty::boolean)
      return_boolean_scalar(element.data(), v != 0);
    else if (t == ty::integer)
      return_integer_scalar(element.data(), int32_t(v));
    else
      return_float_scalar(element.data(), v);
  } else {
    return false;
  }
  // The buffer was sized for the longest scalar and is now cut to the length the block itself
  // states.
  element.resize(block_word(element.data(), blk::length));
  return true;
}

// A single number put into a numeric array is written in place. In the array 1 2 3, storing the
// scalar 5 at index 1 keeps it numeric, while storing the vector 5 6 there turns the whole array
// nested first. A nested array just has the item replaced. turnedNested is true only when the
// conversion and the replacement both succeeded, since the caller relabels and resizes the grid on
// it.
int StoreChangedElement(ArrayWorkingCopy& copy, long index, const uint8_t* element, bool& turnedNested) {
  turnedNested = false;
  if (copy.mWorkArray == nullptr || element == nullptr) return wcode::unsupported;
  const uint8_t t = block_type(copy.mWorkArray);
  const bool numericScalar = block_rank(element) == 0 && is_numeric(block_type(element));
  if (is_numeric(t) && numericScalar) {
    double v = 0;
    get_indexed_float(element, &v, 0);
    if (copy.PokeNumericValue(v, index, false) != wcode::ok) {
      copy.OutOfMemory("Cannot save changed element array");
      return wcode::no_memory;
    }
    copy.SetArrayModified(true);
    return wcode::ok;
  }
  if (is_numeric(t) || t == ty::object_ref) {
    // References are never numbers: any result turns the copy nested.
    if (copy.CreateGridUndo(GridUndoRecord::whole_array, index) == nullptr) {
      copy.OutOfMemory("Error creating undo record");
      return wcode::no_memory;
    }
    if (copy.ConvertToNest() != wcode::ok) {
      copy.DropGridUndo();  // its block is still the working copy
      copy.OutOfMemory("Error converting array to nested");
      return wcode::no_memory;
    }
    turnedNested = true;
  } else if (t == ty::nested) {
    // The array keeps its type here, so recording the one item is enough to undo the change.
    if (copy.CreateGridUndo(GridUndoRecord::nested_item, index) == nullptr) {
      copy.OutOfMemory("Error creating undo record");
      return wcode::no_memory;
    }
  } else {
    return wcode::unsupported;
  }
  if (!copy.ReplaceItem(uint32_t(index), element)) {
    copy.OutOfMemory("Cannot save changed element array");
    // By now the record describes a change that has partly happened, so it is undone rather than
    // dropped as after a failed conversion.
    copy.UndoGridChange();
    turnedNested = false;
    return wcode::no_memory;
  }
  copy.SetArrayModified(true);
  return wcode::ok;
}

// In a nested array only a scalar reference counts; any other item gives 0. In an array of
// references the stored word is returned as it is, so a 0 from there can be real data.
uint32_t InstanceReferenceAt(const ArrayWorkingCopy& copy, long index) {
  const uint8_t* a = copy.mWorkArray;
  if (a == nullptr) return 0;
  const uint8_t t = block_type(a);
  if (t == ty::object_ref) return data_word(a, uint32_t(index));
  if (t != ty::nested) return 0;
  const uint8_t* item = copy.ItemAt(uint32_t(index));
  if (block_type(item) != ty::object_ref || block_rank(item) != 0) return 0;
  return data_word(item, 0);
}

// --- The grid's events that open the element editor ---------------------------------------

void ArrayGridHost::OnGridDoubleClickHandler(TObject* sender) { ButtonElementEditClick(sender); }

void ArrayGridHost::OnKeyPressHandler(TObject* sender, char& key) {
  // Enter opens the editor only for a cell that needs it and while the element button is enabled;
  // otherwise the key passes through untouched. Clearing the key afterwards keeps the grid from
  // acting on the same Enter.
  if (!mCellNeedsElementEditor || key != '\r' || !mElementEditEnabled) return;
  ButtonElementEditClick(sender);
  key = 0;
}

}  // namespace kova::ide

// --- The window's buttons -----------------------------------------------------------------------

namespace {

constexpr int kErrorBox = 65;
constexpr const char* kErrorTitle = "KOVA Error";
constexpr int kSubEditorOffset = 20;
constexpr size_t kElementNameRoom = 256;
constexpr size_t kInstanceNameRoom = 398;

}  // namespace

// Takes the opening window, the made-up name, the class name, the reference and the shell, and
// returns 0 on success. It must be tested before use, as calling an empty std::function throws.
std::function<int(TAPLGeneralEditWin*, const char*, const char*, uint32_t, APLShell*)>
    TAPLGeneralEditWin::sOpenInstanceEditWindow;

void TAPLGeneralEditWin::CopyEditorLook(TAPLGeneralEditWin* sub) {
  sub->ArrayWorkingCopy::mIsElementEditor = true;
  sub->mIndexOrigin = mIndexOrigin;
  sub->mShell = mShell;
  sub->TAPLShellText::Contents->Font->Name = TAPLShellText::Contents->Font->Name;
  sub->TAPLShellText::Contents->SetFontSize(int(TAPLShellText::Contents->Font->Size));
}

void TAPLGeneralEditWin::ButtonElementEditClick(TObject*) {
  using namespace kova::ide;
  // An edit still open in a cell is closed first, so the element is read with the value just
  // typed. If it cannot be closed, nothing opens.
  if (!CloseInplaceEdit() || ArrayGrid == nullptr || mWorkArray == nullptr) return;
  const int row = int(ArrayGrid->Row), col = int(ArrayGrid->Col);
  if (row < 0 || col < 0) return;
  // A simple scalar is its own only element, so there is nothing further to open; a nested scalar
  // still holds an item.
  if (block_rank(mWorkArray) == 0 && block_type(mWorkArray) != kova::ty::nested) return;
  const long index = GetLinearIndex(row, col);
  std::vector<uint8_t> element;
  if (!ElementBlock(*this, index, element)) return;
  const std::string name = MakeUpNameForElement(row, col, ArrayWorkingCopy::mIsElementEditor, kElementNameRoom);

  auto* sub = new TAPLGeneralEditWin(this, kGeneralEditWindowID);
  CopyEditorLook(sub);
  if (sub->SetupArrayEtc(name.c_str(), element.data()) == 0) sub->PopulateEditControls(name.c_str());
  sub->LayoutArrayPanes();
  sub->MoveWindowTo(int16_t(int(Left) + kSubEditorOffset), int16_t(int(Top) + kSubEditorOffset));
  // The index, row and column taken above are used again after this modal call to store and redraw
  // the same element.
  sub->ShowModal();

  if (sub->mArrayModified && sub->mWorkArray != nullptr) {
    sub->RebuildNest();
    bool turnedNested = false;
    // Only a change to nested alters what the label and the grid's shape must show; other stores
    // need just the cell redrawn.
    if (StoreChangedElement(*this, index, sub->mWorkArray, turnedNested) == wcode::ok && turnedNested) {
      LabelTypeValue->Caption = AnsiString("Nested/Mixed");
      RethinkGridDimensions();
    }
  }
  // The sub-editor is released only now because its working array is read above.
  sub->TForm::Release();
  if (ArrayGrid != nullptr) {
    // The grid's calls take the column first, while GetLinearIndex takes the row first. Running
    // the selection handler for the same cell lets it see the element's new value.
    ArrayGrid->DoInvalidateCell(col, row);
    bool canSelect = true;
    OnCellSelectHandler(nullptr, col, row, canSelect);
  }
}

void TAPLGeneralEditWin::ButtonInstanceEditClick(TObject*) {
  using namespace kova::ide;
  if (!CloseInplaceEdit() || ArrayGrid == nullptr || mWorkArray == nullptr) return;
  const int row = int(ArrayGrid->Row), col = int(ArrayGrid->Col);
  if (row < 0 || col < 0) return;
  const uint8_t t = block_type(mWorkArray);
  if (t != kova::ty::nested && t != kova::ty::object_ref) return;
  const uint32_t reference = InstanceReferenceAt(*this, GetLinearIndex(row, col));
  // In a nested array 0 means the cell holds no single reference, and the click is ignored. In an
  // array of references the 0 goes on to the class lookup, whose failure brings up the message.
  if (t == kova::ty::nested && reference == 0) return;
  kova::apl_task* task = Task();
  char className[kInstanceNameRoom] = {};
  if (task == nullptr || task->GetObjectClassName(long(reference), className) != 0) {
    TApplication::MessageBox("Cannot edit instance - not an internal object", kErrorTitle, kErrorBox);
    return;
  }
  const std::string name = MakeUpNameForElement(row, col, ArrayWorkingCopy::mIsElementEditor, kInstanceNameRoom);
  if (!sOpenInstanceEditWindow) {
    // The instance editor comes with the class editor.
    TApplication::MessageBox("Cannot edit instance - not available", kErrorTitle, kErrorBox);
    return;
  }
  if (sOpenInstanceEditWindow(this, name.c_str(), className, reference, mShell) != 0)
    TApplication::MessageBox("Cannot edit instance - error fetching instance data", kErrorTitle, kErrorBox);
}
