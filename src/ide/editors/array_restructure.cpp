/*
 * Builds a block of a chosen type, rank and shape from the editor's working copy and swaps it in.
 * The size is worked out first, then one zeroed block is allocated and filled element by element:
 * source_of names the old element for a new position, or -1 for the fill, and write_item or
 * write_simple converts it. The old block passes to the undo list rather than being changed. The
 * button handler commits pending edits, asks for the choice in a modal dialog, and rebuilds the
 * window's layout after a successful change.
 */
#include "ide/editors/array_restructure.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "core/primitives.h"
#include "host/charset_codes.h"
#include "ide/editors/array_dialogs.h"
#include "ide/editors/general_edit_window.h"
#include "marshal/marshal.h"

namespace kova::ide {

namespace {

constexpr uint32_t kScalarItemBytes = 16;  // header and one data word
constexpr uint32_t kFloatItemBytes = 20;   // header and one double
constexpr uint32_t kEmptyTextBytes = 16;   // header and a zero length
constexpr uint64_t kLargestBlock = std::numeric_limits<uint32_t>::max();

// Where new element `k` comes from: an old ravel index, or −1 for the fill.
long source_of(long k, int fill, int rank, const uint32_t* shape, const uint8_t* old, uint32_t oldCount) {
  // Reshape repeats the old ravel: with 3 old elements, new element 4 comes from 4 % 3 = 1. An
  // empty old array has nothing to repeat, and the test for it also keeps the modulo from dividing
  // by zero.
  if (fill == restructure::take) return ArrayWorkingCopy::old_offset_from_new_offset(k, rank, shape, old);
  if (fill == restructure::reshape) return oldCount == 0 ? -1 : long(uint64_t(k) % oldCount);
  return -1;
}

// Counts in 64 bits, so that a size beyond the 32-bit length word is still seen as too large in
// BuildRestructured. Booleans take whole 32-bit words (33 elements need 8 bytes) and characters
// are rounded up to a multiple of 4 (5 need 8).
uint64_t simple_bytes(uint8_t type, uint64_t n) {
  switch (type) {
    case ty::boolean: return 4 * ((n + 31) / 32);
    case ty::floating: return 8 * n;
    case ty::character: return (n + 3) & ~uint64_t{3};
    default: return 4 * n;  // integers, references and the slots of a nested array
  }
}

void write_head(uint8_t* b, uint32_t length, uint8_t type, int rank, const uint32_t* shape) {
  set_block_word(b, blk::flags, 0);
  set_block_word(b, blk::length, length);
  b[blk::type] = type;
  b[blk::type + 1] = 0;
  const auto r4 = static_cast<uint16_t>(4 * rank);
  std::memcpy(b + blk::rank4, &r4, 2);
  for (int k = 0; k < rank; ++k) set_block_word(b, blk::shape + 4 * size_t(k), shape[k]);
}

void write_empty_text(uint8_t* at) {
  const uint32_t none = 0;
  write_head(at, kEmptyTextBytes, ty::character, 1, &none);
}

void write_char_scalar(uint8_t* at, uint8_t c) {
  write_head(at, kScalarItemBytes, ty::character, 0, nullptr);
  at[header_bytes(0)] = c;
}

void write_reference_scalar(uint8_t* at, uint32_t ref) {
  return_integer_scalar(at, int32_t(ref));
  at[blk::type] = ty::object_ref;
}

int32_t i32_at(const uint8_t* data, uint32_t i) {
  int32_t v;
  std::memcpy(&v, data + 4 * size_t(i), 4);
  return v;
}
double f64_at(const uint8_t* data, uint32_t i) {
  double v;
  std::memcpy(&v, data + 8 * size_t(i), 8);
  return v;
}

// The length of the nested result's item for new element `k`.
uint32_t item_bytes(uint8_t oldType, long from, const ArrayWorkingCopy& copy) {
  // These lengths have to agree with what write_item lays down, because the allocation is based on
  // them.
  if (from < 0) return kEmptyTextBytes;
  if (oldType == ty::nested) return block_word(copy.ItemAt(uint32_t(from)), blk::length);
  if (oldType == ty::floating) return kFloatItemBytes;
  return kScalarItemBytes;
}

// Old element `from` as the nested result's item, laid down at `at`.
void write_item(uint8_t* at, const uint8_t* old, long from, const ArrayWorkingCopy& copy) {
  if (from < 0) {
    write_empty_text(at);
    return;
  }
  const auto i = uint32_t(from);
  const uint8_t* d = block_data(old);
  switch (block_type(old)) {
    case ty::boolean: return_boolean_scalar(at, get_bit(d, i) ? 1 : 0); break;
    case ty::integer: return_integer_scalar(at, i32_at(d, i)); break;
    case ty::floating: return_float_scalar(at, f64_at(d, i)); break;
    case ty::character: write_char_scalar(at, d[i]); break;
    case ty::object_ref: write_reference_scalar(at, uint32_t(i32_at(d, i))); break;
    default: {
      const uint8_t* item = copy.ItemAt(i);
      std::memcpy(at, item, block_word(item, blk::length));
      break;
    }
  }
}

// Old element `from` stored as element `k` of the simple result `b`.
void write_simple(uint8_t* b, uint32_t k, const uint8_t* old, uint32_t from, const ArrayWorkingCopy& copy) {
  uint8_t* d = block_data(b);
  const uint8_t* s = block_data(old);
  const uint8_t oldType = block_type(old);
  switch (block_type(b)) {
    case ty::boolean:
      // The result block comes zeroed from calloc, so clear bits need no write.
      if (oldType == ty::boolean && get_bit(s, from)) put_bit(d, k, true);
      break;
    case ty::integer:
      if (oldType == ty::integer) std::memcpy(d + 4 * size_t(k), s + 4 * size_t(from), 4);
      break;
    case ty::floating: {
      // An old element that has no number to give, such as a character or an item
      // get_indexed_float refuses, becomes 0.
      double v = 0;
      if (oldType == ty::floating) {
        v = f64_at(s, from);
      } else if (oldType == ty::nested && get_indexed_float(copy.ItemAt(from), &v, 0) != 0) {
        v = 0;
      }
      std::memcpy(d + 8 * size_t(k), &v, 8);
      break;
    }
    case ty::character:
      if (oldType == ty::character) {
        d[k] = s[from];
      } else if (oldType == ty::nested) {
        // An item that gives no character leaves the blank that BuildRestructured has already put
        // in place.
        char one[2] = {};
        if (get_raw_text(copy.ItemAt(from), one, 1) == 0 && one[0] != 0) d[k] = uint8_t(one[0]);
      }
      break;
    case ty::object_ref:
      if (oldType == ty::object_ref) {
        std::memcpy(d + 4 * size_t(k), s + 4 * size_t(from), 4);
      } else if (oldType == ty::nested) {
        const uint8_t* item = copy.ItemAt(from);
        // Only a scalar reference is carried over; another item leaves the null reference of the
        // zeroed block.
        if (block_type(item) == ty::object_ref && block_rank(item) == 0)
          std::memcpy(d + 4 * size_t(k), block_data(item), 4);
      }
      break;
    default:
      break;
  }
}

}  // namespace

uint8_t RestructuredType(uint8_t oldType, const RestructureChoice& choice) {
  switch (choice.type) {
    case restructure::character: return ty::character;
    case restructure::object_ref: return ty::object_ref;
    case restructure::numeric:
      // Zeros need no more than integers. Otherwise a numeric array keeps its type, and a nested
      // one becomes floating because its items may hold fractions.
      if (choice.fill == restructure::all_fill) return ty::integer;
      if (oldType == ty::boolean || oldType == ty::integer || oldType == ty::floating) return oldType;
      return ty::floating;
    default: return ty::nested;
  }
}

uint8_t* BuildRestructured(const ArrayWorkingCopy& copy, const RestructureChoice& choice, uint32_t* allocated) {
  const uint8_t* old = copy.mWorkArray;
  if (old == nullptr || choice.rank < 0 || choice.rank > max_edit_rank) return nullptr;
  const int rank = choice.rank;
  const uint32_t* shape = choice.shape;
  uint64_t n = 1;
  bool empty = false;
  // A zero axis is looked for before multiplying: 100000 x 100000 x 0 has no elements, but its
  // first two axes alone would pass the limit and be refused.
  for (int k = 0; k < rank; ++k) empty = empty || shape[k] == 0;
  if (empty) {
    n = 0;
  } else {
    for (int k = 0; k < rank; ++k) {
      n *= shape[k];
      if (n > kLargestBlock) return nullptr;
    }
  }
  const uint8_t oldType = block_type(old);
  const uint32_t oldCount = block_count(old);
  const uint8_t type = RestructuredType(oldType, choice);
  const int fill = choice.fill;

  uint64_t size = header_bytes(rank) + simple_bytes(type, n);
  if (type == ty::nested) {
    // Items made from a simple array have a size known beforehand, so a product is enough. For a
    // float array it is an upper bound: taking 5 elements from 3 reserves 5 x 20 = 100 bytes but
    // uses 3 x 20 + 2 x 16 = 92.
    if (fill == restructure::all_fill || oldType != ty::nested) {
      const uint64_t each = fill != restructure::all_fill && oldType == ty::floating ? kFloatItemBytes
                            : fill == restructure::all_fill                      ? kEmptyTextBytes
                                                                                  : kScalarItemBytes;
      size += each * n;
    } else {
      // Nested items differ in length, so they are added up one by one; the loop stops once the
      // sum is past the limit.
      for (uint64_t k = 0; k < n && size <= kLargestBlock; ++k)
        size += item_bytes(oldType, source_of(long(k), fill, rank, shape, old, oldCount), copy);
    }
  }
  if (size > kLargestBlock) return nullptr;
  auto* b = static_cast<uint8_t*>(std::calloc(size_t(size), 1));
  if (b == nullptr) return nullptr;
  write_head(b, uint32_t(size), type, rank, shape);
  if (allocated != nullptr) *allocated = uint32_t(size);
  uint8_t* data = block_data(b);
  const auto count = uint32_t(n);

  if (type == ty::character) std::memset(data, ch::blank, count);
  if (type == ty::nested) {
    size_t at = header_bytes(rank) + 4 * size_t(count);
    for (uint32_t k = 0; k < count; ++k) {
      const long from = fill == restructure::all_fill ? -1 : source_of(k, fill, rank, shape, old, oldCount);
      set_block_word(data, 4 * size_t(k), uint32_t(at));
      write_item(b + at, old, from, copy);
      at += block_word(b + at, blk::length);
    }
    // The bytes used: a filled element of a float array's result takes less than its share.
    set_block_word(b, blk::length, uint32_t(at));
    return b;
  }
  if (fill == restructure::all_fill) return b;
  for (uint32_t k = 0; k < count; ++k) {
    const long from = source_of(k, fill, rank, shape, old, oldCount);
    if (from >= 0) write_simple(b, k, old, uint32_t(from), copy);
  }
  return b;
}

bool RestructureWorkingCopy(ArrayWorkingCopy& copy, const RestructureChoice& choice) {
  uint32_t size = 0;
  uint8_t* made = BuildRestructured(copy, choice, &size);
  if (made == nullptr) {
    copy.OutOfMemory("Cannot allocate memory for new array");
    return false;
  }
  // The record takes over the old block itself. Without a record nothing would own that block any
  // more, so it is freed; the new one was built by copying and does not point into it.
  if (copy.CreateGridUndo(GridUndoRecord::whole_array, 0) == nullptr)
    copy.FreeArrayMaybeDirty(copy.mWorkArray, copy.mWorkArraySize, copy.mNestDirty);
  copy.mWorkArray = made;
  copy.mWorkArraySize = size;
  copy.mNestDirty = false;
  copy.SetArrayModified(true);
  return true;
}

}  // namespace kova::ide

// --- The Restructure button --------------------------------------------------------------------

void TAPLGeneralEditWin::ResetEditor() {
  ResetGrid();
  ClearUndo();
}

void TAPLGeneralEditWin::RebuildLayout() {
  ResetEditor();
  PopulateEditControls("");
  // The text a character array now shows is where the view's own history starts.
  ClearUndo();
}

void TAPLGeneralEditWin::ButtonChangeClick(TObject*) {
  if (!CloseInplaceEdit() || mWorkArray == nullptr) return;
  // The new array is built from mWorkArray, so with no grid the edited text has to be committed
  // first.
  if (ArrayGrid == nullptr) CommitEditText();
  std::unique_ptr<TAPLArrayDialog> dialog;
  try {
    dialog = std::make_unique<TAPLArrayDialog>(this);
  } catch (std::bad_alloc const&) {
    return;
  }
  // The form may be destroyed while its modal loop runs. The generation is read beforehand, so
  // that it can be checked without touching the dialog; if the form is gone, the pointer is
  // released rather than deleted a second time.
  const uint64_t generation = dialog->GetGeneration();
  const int result = dialog->ShowModal();
  if (!TForm::FormIsLive(generation)) {
    (void)dialog.release();
    return;
  }
  if (result != 1) {
    dialog.reset();
    FocusPrimaryControl();
    return;
  }
  kova::ide::RestructureChoice choice;
  choice.type = dialog->TypeIndex();
  // Limits the rank to the length of choice.shape. The next line turns negative lengths into 0,
  // since -1 as an unsigned length would be 4294967295.
  choice.rank = std::clamp(dialog->RankIndex(), 0, kova::ide::max_edit_rank);
  for (int k = 0; k < kova::ide::max_edit_rank; ++k) choice.shape[k] = uint32_t(std::max(dialog->AxisLength(k), 0));
  choice.fill = dialog->FillIndex();
  if (kova::ide::RestructureWorkingCopy(*this, choice)) {
    RebuildLayout();
    SetArrayModified(true);
    if (ArrayGrid != nullptr) ArrayGrid->Invalidate();
    Invalidate();
  }
  dialog.reset();
  FocusPrimaryControl();
}
