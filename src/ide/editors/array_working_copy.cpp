/*
 * Keeps the array under edit as one private heap block and does the editor's work on it: storing
 * cells and text, widening, row and column changes, undo, saving and labels. A nested array's
 * slots hold either a byte offset into the block or a tagged index into mApart, where items go
 * that outgrew their place; the length word follows the packed size, and RebuildNest packs the
 * items before the array is assigned or exported. Undo records save one element or take over the
 * whole old block; nesting, inserting and deleting rely on their caller having made such a
 * whole-array record.
 */
#include "ide/editors/array_working_copy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/primitives.h"
#include "host/charset.h"
#include "marshal/marshal.h"
#include "widgets/core/ansi_string.h"

namespace kova::ide {

namespace {

void write_header(uint8_t* b, uint32_t length, uint8_t type, int rank, const uint32_t* shape) {
  set_block_word(b, blk::flags, 0);
  set_block_word(b, blk::length, length);
  b[blk::type] = type;
  b[blk::type + 1] = 0;
  uint16_t r4 = static_cast<uint16_t>(rank * 4);
  std::memcpy(b + blk::rank4, &r4, 2);
  for (int k = 0; k < rank; ++k) set_block_word(b, blk::shape + 4 * k, shape[k]);
}

int32_t get_i32(const uint8_t* data, uint32_t i) {
  int32_t v;
  std::memcpy(&v, data + 4 * static_cast<size_t>(i), 4);
  return v;
}
void put_i32(uint8_t* data, uint32_t i, int32_t v) { std::memcpy(data + 4 * static_cast<size_t>(i), &v, 4); }
// Copied by memcpy because a double here need not sit on an 8-byte boundary: float items are 20
// bytes long and lie end to end in a nested block.
double get_f64(const uint8_t* data, uint32_t i) {
  double v;
  std::memcpy(&v, data + 8 * static_cast<size_t>(i), 8);
  return v;
}
void put_f64(uint8_t* data, uint32_t i, double v) { std::memcpy(data + 8 * static_cast<size_t>(i), &v, 8); }

bool is_numeric(uint8_t t) { return t == ty::boolean || t == ty::integer || t == ty::floating; }

// A simple numeric element as a double.
double numeric_element(const uint8_t* array, uint32_t i) {
  const uint8_t* d = block_data(array);
  switch (block_type(array)) {
    case ty::boolean: return get_bit(d, i) ? 1.0 : 0.0;
    case ty::integer: return get_i32(d, i);
    case ty::floating: return get_f64(d, i);
    default: return 0.0;
  }
}

// Bytes of data of a simple array of n elements.
size_t simple_data_bytes(uint8_t type, uint32_t n) {
  switch (type) {
    // Rounds up to whole 32-bit words, so 33 elements take 8 bytes. Written with n - 1 because n +
    // 31 could overflow; zero is handled apart because n - 1 would wrap.
    case ty::boolean: return n == 0 ? 0 : 4 * (((n - 1) / 32) + 1);
    case ty::integer: case ty::object_ref: case ty::nested: return 4 * static_cast<size_t>(n);
    case ty::floating: return 8 * static_cast<size_t>(n);
    case ty::character: return n;
    default: return 4 * static_cast<size_t>(n);
  }
}

// Rows and columns of a scalar, vector or matrix.
void rows_cols(const uint8_t* a, uint32_t& nr, uint32_t& nk) {
  int r = block_rank(a);
  nr = r == 2 ? block_axis(a, 0) : 1;
  nk = r == 0 ? 1 : block_axis(a, r - 1);
}

std::string numeric_reading(const std::string& text, bool& ok, double& value) {
  std::string copy;
  const char high_minus = static_cast<char>(fontout(ch::high_minus));
  for (char c : text) copy.push_back(c == high_minus ? '-' : c);
  ok = false;
  // Text of 49 characters or more is refused. A failed conversion arrives as a thrown int, which
  // leaves `ok` false and `value` as the caller set it.
  if (copy.size() >= 49) return copy;
  try {
    value = AnsiString(copy.c_str()).ToDouble();
    ok = true;
  } catch (int) {
  }
  return copy;
}

}  // namespace

// Release comes first, because it looks up tagged slots in mApart; FreeAllApart then takes the
// chunks and whatever is left in the list.
ArrayWorkingCopy::~ArrayWorkingCopy() {
  Release();
  FreeAllApart();
}

void ArrayWorkingCopy::ShowError(const std::string& text) { std::fprintf(stderr, "KOVA Error: %s\n", text.c_str()); }
void ArrayWorkingCopy::OutOfMemory(const std::string& text) { ShowError("Out of memory - " + text); }

// The block is copied before the old one is released, so a failed allocation leaves the editor
// unchanged, and `block` may even point into the old working copy. A nested block has to hold its
// items itself: slots are copied as they are and mNestDirty is cleared.
bool ArrayWorkingCopy::TakeCopy(const uint8_t* block) {
  uint32_t len = block_word(block, blk::length);
  auto* copy = static_cast<uint8_t*>(std::malloc(len));
  if (copy == nullptr) return false;
  std::memcpy(copy, block, len);
  Release();
  mWorkArray = copy;
  mWorkArraySize = len;
  mNestDirty = false;
  mArrayModified = false;
  mNoValue = false;
  return true;
}

// mNoValue is set last, because TakeCopy clears it. It makes NoDataText say that the name has no
// value rather than that an axis is zero.
bool ArrayWorkingCopy::TakeEmptyVector() {
  uint8_t empty[24] = {};
  return_empty_vector(empty);
  if (!TakeCopy(empty)) return false;
  mNoValue = true;
  return true;
}

// Also drops the undo history, since its records describe changes to this block. No record may
// still hold mWorkArray itself at this point, or the block would be freed twice; DropGridUndo
// removes such a record.
void ArrayWorkingCopy::Release() {
  ClearGridUndo();
  if (mWorkArray != nullptr) FreeArrayMaybeDirty(mWorkArray, mWorkArraySize, mNestDirty);
  mWorkArray = nullptr;
}

// Turns grid coordinates into a ravel index on the plane on view; a fixed row or column counts as
// the first data one. With shape 2 3 4, plane 1, data row 2 and column 1, the result is 1 + 2 x 4
// + 12 = 21.
long ArrayWorkingCopy::GetLinearIndex(long row, long col) const {
  if (mWorkArray == nullptr) return 0;
  int r = block_rank(mWorkArray);
  long u = std::max(row - mFixedRows, 0L);
  long v = std::max(col - mFixedCols, 0L);
  if (r == 0) return 0;
  if (r == 1) return v;
  long index = v + u * static_cast<long>(block_axis(mWorkArray, r - 1));
  return index + static_cast<long>(PlaneStart());
}

// The reverse of GetLinearIndex, with a side effect: from rank 3 on it also switches mPlaneIndex
// to the plane that holds the element. Index 21 in shape 2 3 4 gives column 21 % 4 = 1, row 5 % 3
// = 2 and plane 1. The zero-axis test comes first, because the loop divides by the axis lengths.
bool ArrayWorkingCopy::CellOfIndex(long index, long& row, long& col) {
  if (mWorkArray == nullptr || HasZeroAxis()) return false;
  int r = block_rank(mWorkArray);
  row = mFixedRows;
  col = mFixedCols;
  if (r == 0) return true;
  if (r == 1) {
    col += index;
    return true;
  }
  long rest = index;
  long coords[max_edit_rank] = {};
  for (int k = r - 1; k >= 0; --k) {
    coords[k] = rest % block_axis(mWorkArray, k);
    rest /= block_axis(mWorkArray, k);
  }
  col += coords[r - 1];
  row += coords[r - 2];
  for (int k = 0; k + 2 < r; ++k) mPlaneIndex[k] = static_cast<int>(coords[k]);
  return true;
}

uint32_t ArrayWorkingCopy::PlaneStart() const {
  if (mWorkArray == nullptr) return 0;
  int r = block_rank(mWorkArray);
  uint32_t start = 0;
  // A leading axis counts for the product of the axes after it: in shape 2 3 4, plane 1 starts at
  // 1 x 12. Rank 2 and below skip the loop and start at 0.
  for (int k = 0; k + 2 < r; ++k) {
    uint32_t stride = 1;
    for (int j = k + 1; j < r; ++j) stride *= block_axis(mWorkArray, j);
    start += static_cast<uint32_t>(mPlaneIndex[k]) * stride;
  }
  return start;
}

void ArrayWorkingCopy::SetArrayModified(bool modified) {
  mArrayModified = modified;
  WindowModifiedMarker(modified);
}

// --- Items apart -------------------------------------------------------------------

uint8_t* ArrayWorkingCopy::SlotItem(uint8_t* array, uint32_t slot) const {
  // A tagged slot is an index into mApart, an untagged one a byte offset from the start of
  // `array`. The result is null for an index past the list or an entry already freed.
  if (slot & apart_tag) {
    uint32_t k = slot & ~apart_tag;
    return k < mApart.size() ? mApart[k].block : nullptr;
  }
  return array + slot;
}

uint8_t* ArrayWorkingCopy::ItemAt(uint32_t index) const {
  return SlotItem(mWorkArray, block_word(block_data(mWorkArray), 4 * static_cast<size_t>(index)));
}

// Records an item and returns the tagged slot for it. `own` says that the block has a malloc
// allocation of its own, to be freed singly; otherwise it lies in a chunk. Entries are not removed
// one at a time, so an index given out holds until FreeAllApart empties the list.
uint32_t ArrayWorkingCopy::PlaceApart(uint8_t* item, bool own) {
  mApart.push_back({item, own});
  ++mLiveApart;
  mOwnApart += own;
  return apart_tag | static_cast<uint32_t>(mApart.size() - 1);
}

// Small items apart share chunks, which go back together once no item apart is left.
uint8_t* ArrayWorkingCopy::NewApart(size_t length, bool& own) {
  // Lengths are rounded up to 8, so 20 bytes take 24. Up to 1024 bytes come from the last chunk,
  // or from a new one when its rest does not suffice; larger items get their own allocation. The
  // item is not counted until the caller passes it to PlaceApart.
  constexpr size_t chunk = 64 * 1024, small = 1024;
  length = (length + 7) & ~static_cast<size_t>(7);
  own = length > small;
  if (own) return static_cast<uint8_t*>(std::malloc(length));
  if (mChunks.empty() || mChunkUsed + length > chunk) {
    auto* c = static_cast<uint8_t*>(std::malloc(chunk));
    if (c == nullptr) return nullptr;
    mChunks.push_back(c);
    mChunkUsed = 0;
  }
  uint8_t* p = mChunks.back() + mChunkUsed;
  mChunkUsed += length;
  return p;
}

// After this no tag is valid any more and new ones count from 0 again, so it may run only when no
// block still in use has a tagged slot. The walk over mApart is skipped when no item has its own
// allocation, as the chunks go whole.
void ArrayWorkingCopy::FreeAllApart() {
  if (mOwnApart > 0) {
    for (const Apart& a : mApart)
      if (a.own && a.block != nullptr) std::free(a.block);
  }
  for (uint8_t* c : mChunks) std::free(c);
  mChunks.clear();
  mChunkUsed = 0;
  mApart.clear();
  mLiveApart = 0;
  mOwnApart = 0;
}

// Does nothing for an offset or an item already freed, so callers may pass slots unchecked. The
// entry stays in the list with a null block to keep the other indexes right; with the last live
// item the whole list and the chunks go.
void ArrayWorkingCopy::FreeApart(uint32_t slot) {
  if (!(slot & apart_tag)) return;
  uint32_t k = slot & ~apart_tag;
  if (k >= mApart.size() || mApart[k].block == nullptr) return;
  if (mApart[k].own) {
    std::free(mApart[k].block);
    --mOwnApart;
  }
  mApart[k].block = nullptr;
  if (--mLiveApart == 0) FreeAllApart();
}

// An item that fits is written over the old one, and a longer one goes apart. Room is judged by
// the old item's present length: one cut from 20 bytes to 16 goes apart if it grows to 20 again.
// When memory runs out, false is returned with the array unchanged.
bool ArrayWorkingCopy::ReplaceItem(uint32_t index, const uint8_t* item) {
  uint8_t* cells = block_data(mWorkArray);
  uint32_t slot = block_word(cells, 4 * static_cast<size_t>(index));
  uint8_t* old = SlotItem(mWorkArray, slot);
  uint32_t oldLen = block_word(old, blk::length);
  uint32_t newLen = block_word(item, blk::length);
  if (newLen <= oldLen) {
    std::memmove(old, item, newLen);
  } else {
    bool own = false;
    uint8_t* apart = NewApart(newLen, own);
    if (apart == nullptr) return false;
    std::memcpy(apart, item, newLen);
    uint32_t tag = PlaceApart(apart, own);  // before the old one goes, so that its chunk stays
    FreeApart(slot);
    set_block_word(cells, 4 * static_cast<size_t>(index), tag);
  }
  if (newLen != oldLen) {
    // The length word follows the packed size although the block itself does not move. The
    // unsigned sum wraps to the right value for a shorter item: going from 20 to 16 takes 4 off.
    set_block_word(mWorkArray, blk::length, block_word(mWorkArray, blk::length) + newLen - oldLen);
    mNestDirty = true;
  }
  return true;
}

// `offset` is in bytes from the start of `array`, and the caller owns the copy. Failure is
// reported by throwing this object's pointer, not by returning null.
uint8_t* ArrayWorkingCopy::KeepSubArray(const uint8_t* array, long offset) const {
  const uint8_t* item = array + offset;
  uint32_t len = block_word(item, blk::length);
  auto* copy = static_cast<uint8_t*>(std::malloc(len));
  if (copy == nullptr) throw this;
  std::memcpy(copy, item, len);
  return copy;
}

// Frees a block and the items apart that its slots name. `dirty` has to be the flag that belonged
// to this block, as the slots are not looked at without it. If its tagged slots number as many as
// the live items, the list goes at once; otherwise a block in an undo record may still have items
// there, and just this block's are freed.
void ArrayWorkingCopy::FreeArrayMaybeDirty(uint8_t* array, uint32_t, bool dirty) {
  if (array == nullptr) return;
  if (block_type(array) == ty::nested && dirty && mLiveApart > 0) {
    const uint8_t* cells = block_data(array);
    uint32_t n = block_count(array);
    size_t tagged = 0;
    for (uint32_t i = 0; i < n; ++i) tagged += (block_word(cells, 4 * static_cast<size_t>(i)) & apart_tag) != 0;
    if (tagged == mLiveApart) {
      FreeAllApart();
    } else {
      for (uint32_t i = 0; i < n; ++i) FreeApart(block_word(cells, 4 * static_cast<size_t>(i)));
    }
  }
  std::free(array);
}

// The type is read from `src`, and `dst` must have the same. For a nested array the slot alone is
// copied, not the item it names.
void ArrayWorkingCopy::CopyElement(const uint8_t* src, long srcIndex, uint8_t* dst, long dstIndex) {
  const uint8_t* s = block_data(src);
  uint8_t* d = block_data(dst);
  auto si = static_cast<uint32_t>(srcIndex), di = static_cast<uint32_t>(dstIndex);
  switch (block_type(src)) {
    case ty::floating: std::memcpy(d + 8 * static_cast<size_t>(di), s + 8 * static_cast<size_t>(si), 8); break;
    case ty::character: d[di] = s[si]; break;
    case ty::boolean: put_bit(d, di, get_bit(s, si)); break;
    default: std::memcpy(d + 4 * static_cast<size_t>(di), s + 4 * static_cast<size_t>(si), 4); break;
  }
}

long ArrayWorkingCopy::old_offset_from_new_offset(long newIndex, int newRank, const uint32_t* newShape,
                                                  const uint8_t* old) {
  int oldRank = block_rank(old);
  if (oldRank == 0) return newIndex == 0 ? 0 : -1;
  if (block_count(old) == 0) return -1;
  // With old shape 2 3 and new shape 3 4, index 5 is row 1, column 1 and gives 1 + 1 x 3 = 4,
  // while index 3 is column 3, past the old row, and gives -1. If the new rank is higher, only
  // coordinate 0 of the extra leading axes has a source; if it is lower, the old leading axes stay
  // at 0.
  long rest = newIndex, result = 0, stride = 1;
  for (int k = newRank - 1; k >= 0; --k) {
    long coord = newShape[k] == 0 ? 0 : rest % newShape[k];
    rest = newShape[k] == 0 ? 0 : rest / newShape[k];
    int ok = k - (newRank - oldRank);
    if (ok < 0) {
      if (coord != 0) return -1;
      continue;
    }
    long len = block_axis(old, ok);
    if (coord >= len) return -1;
    result += coord * stride;
    stride *= len;
  }
  return result;
}

// --- Storing values ------------------------------------------------------------------

int ArrayWorkingCopy::PokeNumericValue(double value, long index, bool noUndo) {
  if (mWorkArray == nullptr) return wcode::domain;
  uint8_t t = block_type(mWorkArray);
  if (!is_numeric(t)) return wcode::domain;  // references are never reinterpreted as numbers
  auto i = static_cast<uint32_t>(index);
  // The array widens just as far as the value needs: 2 turns a boolean array into integers, 2.5 or
  // 3000000000 turns it into floats.
  if (t == ty::boolean || t == ty::integer) {
    // The range is tested before the cast, because casting a double outside int32 is undefined. A
    // NaN fails both comparisons and so ends up in the floating case.
    bool fits = value >= -2147483648.0 && value <= 2147483647.0;
    auto n = fits ? static_cast<int32_t>(value) : INT32_MIN;
    if (fits && value == static_cast<double>(n)) {
      if (t == ty::boolean && (n == 0 || n == 1)) {
        if (!noUndo) CreateGridUndo(GridUndoRecord::number, index);
        put_bit(block_data(mWorkArray), i, n == 1);
        return wcode::ok;
      }
      if (t == ty::boolean) {
        // Widening comes before the undo record, so a failure here leaves no record behind. The
        // record keeps the old value as a double, and undoing it puts the value back without
        // narrowing the array.
        if (int rc = PromoteArrayType(ty::integer)) return rc;
      }
      if (!noUndo) CreateGridUndo(GridUndoRecord::number, index);
      put_i32(block_data(mWorkArray), i, n);
      return wcode::ok;
    }
    if (int rc = PromoteArrayType(ty::floating)) return rc;
  }
  if (!noUndo) CreateGridUndo(GridUndoRecord::number, index);
  put_f64(block_data(mWorkArray), i, value);
  return wcode::ok;
}

// Allows boolean to integer or floating, and integer to floating. The old block is freed directly,
// so it must not be held by a whole-array undo record; being simple, it has no items apart.
int ArrayWorkingCopy::PromoteArrayType(int newType) {
  if (mWorkArray == nullptr) return wcode::domain;
  uint8_t t = block_type(mWorkArray);
  bool widens = (t == ty::boolean && (newType == ty::integer || newType == ty::floating)) ||
                (t == ty::integer && newType == ty::floating);
  if (!widens) return wcode::domain;
  int r = block_rank(mWorkArray);
  uint32_t n = block_count(mWorkArray);
  size_t len = header_bytes(r) + (newType == ty::integer ? 4 : 8) * static_cast<size_t>(n);
  auto* b = static_cast<uint8_t*>(std::malloc(len));
  if (b == nullptr) return wcode::no_memory;
  uint32_t shape[max_edit_rank + 1] = {};
  for (int k = 0; k < r && k <= max_edit_rank; ++k) shape[k] = block_axis(mWorkArray, k);
  // Rank 0 is passed so that no shape is written here; the next two lines copy rank and shape from
  // the old header.
  write_header(b, static_cast<uint32_t>(len), static_cast<uint8_t>(newType), 0, shape);
  std::memcpy(b + blk::rank4, mWorkArray + blk::rank4, 2);
  std::memcpy(b + blk::shape, mWorkArray + blk::shape, 4 * static_cast<size_t>(r));
  const uint8_t* s = block_data(mWorkArray);
  uint8_t* d = b + header_bytes(r);
  if (t == ty::boolean) {
    // Whole words at a time: 32 elements per word, top bit first.
    for (uint32_t w = 0; w * 32 < n; ++w) {
      uint32_t word;
      std::memcpy(&word, s + 4 * static_cast<size_t>(w), 4);
      uint32_t end = std::min(n, w * 32 + 32);
      if (newType == ty::integer) {
        // Element 0 is bit 31 of the first word, and element 33 is bit 30 of the second.
        for (uint32_t i = w * 32; i < end; ++i) put_i32(d, i, static_cast<int32_t>((word >> (31 - i % 32)) & 1));
      } else {
        for (uint32_t i = w * 32; i < end; ++i) put_f64(d, i, static_cast<double>((word >> (31 - i % 32)) & 1));
      }
    }
  } else {
    for (uint32_t i = 0; i < n; ++i) put_f64(d, i, get_i32(s, i));
  }
  std::free(mWorkArray);
  mWorkArray = b;
  return wcode::ok;
}

// Makes one scalar item for each element; booleans become integer items, and character arrays are
// refused. The old block is not freed, so the caller has to record it with CreateGridUndo before
// the call. After a failure it is still the working copy, and that record has to be dropped.
int ArrayWorkingCopy::ConvertToNest() {
  if (mWorkArray == nullptr) return wcode::domain;
  uint8_t t = block_type(mWorkArray);
  if (!is_numeric(t) && t != ty::object_ref) return wcode::domain;
  int r = block_rank(mWorkArray);
  uint32_t n = block_count(mWorkArray);
  size_t itemLen = t == ty::floating ? 20 : 16;
  size_t len = header_bytes(r) + 4 * static_cast<size_t>(n) + itemLen * n;
  auto* b = static_cast<uint8_t*>(std::malloc(len));
  if (b == nullptr) return wcode::no_memory;
  std::memcpy(b, mWorkArray, header_bytes(r));
  set_block_word(b, blk::flags, 0);
  set_block_word(b, blk::length, static_cast<uint32_t>(len));
  b[blk::type] = ty::nested;
  uint8_t* cells = b + header_bytes(r);
  size_t at = header_bytes(r) + 4 * static_cast<size_t>(n);
  for (uint32_t i = 0; i < n; ++i) {
    set_block_word(cells, 4 * static_cast<size_t>(i), static_cast<uint32_t>(at));
    if (t == ty::floating) {
      return_float_scalar(b + at, numeric_element(mWorkArray, i));
    } else if (t == ty::object_ref) {
      // An object-reference scalar: the reference as the one data word.
      return_integer_scalar(b + at, static_cast<int32_t>(get_i32(block_data(mWorkArray), i)));
      b[at + blk::type] = ty::object_ref;
    } else {
      return_integer_scalar(b + at, static_cast<int32_t>(numeric_element(mWorkArray, i)));
    }
    at += itemLen;
  }
  mWorkArray = b;  // the old block belongs to the caller's whole-array undo record
  mWorkArraySize = static_cast<uint32_t>(len);
  mNestDirty = false;
  return wcode::ok;
}

namespace {

// The longest stretch of items copied in one memcpy: their headers have just been read, so
// that the stretch is copied while it is still in the nearest cache.
constexpr size_t run_limit = 2 * 1024;

}  // namespace

// Copies the `n` items that the slots `cells` name (inside `inside`, or apart) in element
// order after the `head` bytes of header and the slots of `b`, writing each slot. Items that
// lie end to end where they are (inside the old block, or one after the other in a chunk of
// items apart) go over together in one memcpy. The number of items apart.
size_t ArrayWorkingCopy::CopyItemsInOrder(uint8_t* b, size_t head, uint32_t n, const uint8_t* cells,
                                          const uint8_t* inside, const Apart* apart) {
  uint8_t* slots = b + head;
  size_t at = head + 4 * static_cast<size_t>(n);
  const uint8_t* runFrom = nullptr;
  size_t runAt = at, runLen = 0, apartSeen = 0;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t slot = block_word(cells, 4 * static_cast<size_t>(i));
    const uint8_t* item = (slot & apart_tag) ? apart[slot & ~apart_tag].block : inside + slot;
    // The tag is the top bit, so the shift adds 1 for an item apart and 0 for one inside.
    apartSeen += slot >> 31;
    uint32_t il = block_word(item, blk::length);
    // The run goes on while an item starts exactly where the last one ended. Three 16-byte items
    // at offsets 100, 116 and 132 go over as 48 bytes in one copy; if the middle one lies apart,
    // there are three copies. The limit is tested before adding, so a run can pass it by one item.
    if (item != runFrom + runLen || runLen >= run_limit) {
      if (runLen > 0) std::memcpy(b + runAt, runFrom, runLen);
      runFrom = item;
      runAt = at;
      runLen = 0;
    }
    runLen += il;
    set_block_word(slots, 4 * static_cast<size_t>(i), static_cast<uint32_t>(at));
    at += il;
  }
  if (runLen > 0) std::memcpy(b + runAt, runFrom, runLen);
  return apartSeen;
}

// If the items are all character scalars, or all numeric scalars, the array becomes simple:
// floating when one item is floating, otherwise integer, so booleans come out as integers. An
// empty nested array becomes integer too. Anything else stays nested and is packed into a block
// without items apart. On wcode::no_memory the array is unchanged.
int ArrayWorkingCopy::RebuildNest() {
  if (mWorkArray == nullptr || block_type(mWorkArray) != ty::nested) return wcode::ok;
  int r = block_rank(mWorkArray);
  uint32_t n = block_count(mWorkArray);
  const uint8_t* cells = block_data(mWorkArray);
  uint8_t result = ty::integer;
  if (n > 0) {
    bool chars = true, numbers = true;
    uint8_t widest = ty::integer;
    for (uint32_t i = 0; i < n && (chars || numbers); ++i) {
      const uint8_t* item = SlotItem(mWorkArray, block_word(cells, 4 * static_cast<size_t>(i)));
      uint8_t it = block_type(item);
      bool scalar = block_rank(item) == 0;
      chars = chars && scalar && it == ty::character;
      numbers = numbers && scalar && is_numeric(it);
      if (numbers && it == ty::floating) widest = ty::floating;
    }
    result = chars ? ty::character : numbers ? widest : ty::nested;
  }
  size_t head = header_bytes(r);
  uint8_t* b;
  if (result == ty::nested) {
    if (!mNestDirty) return wcode::ok;
    size_t len = block_word(mWorkArray, blk::length);  // kept at the compacted size
    b = static_cast<uint8_t*>(std::malloc(len));
    if (b == nullptr) return wcode::no_memory;
    std::memcpy(b, mWorkArray, head);
    set_block_word(b, blk::flags, 0);
    set_block_word(b, blk::length, static_cast<uint32_t>(len));
    size_t tagged = CopyItemsInOrder(b, head, n, cells, mWorkArray, mApart.data());
    // When the live items apart were all this array's, the list can go at once and the slots need
    // not be walked again. Otherwise the code at the end frees just this array's, since undo
    // records may still use the rest.
    if (tagged > 0 && tagged == mLiveApart) {
      FreeAllApart();
      std::free(mWorkArray);
      mWorkArray = b;
      mWorkArraySize = static_cast<uint32_t>(len);
      mNestDirty = false;
      return wcode::ok;
    }
  } else {
    size_t len = head + (result == ty::character ? 1 : result == ty::integer ? 4 : 8) * static_cast<size_t>(n);
    b = static_cast<uint8_t*>(std::malloc(std::max<size_t>(len, 1)));
    if (b == nullptr) return wcode::no_memory;
    std::memcpy(b, mWorkArray, head);
    set_block_word(b, blk::flags, 0);
    set_block_word(b, blk::length, static_cast<uint32_t>(len));
    b[blk::type] = result;
    uint8_t* d = b + head;
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* item = SlotItem(mWorkArray, block_word(cells, 4 * static_cast<size_t>(i)));
      if (result == ty::character) {
        d[i] = block_data(item)[0];
      } else if (result == ty::integer) {
        put_i32(d, i, static_cast<int32_t>(numeric_element(item, 0)));
      } else {
        put_f64(d, i, numeric_element(item, 0));
      }
    }
  }
  // `cells` and the items are read from the old block up to here, so it is freed last.
  FreeArrayMaybeDirty(mWorkArray, mWorkArraySize, true);
  mWorkArray = b;
  mWorkArraySize = block_word(b, blk::length);
  mNestDirty = false;
  return wcode::ok;
}

// --- Rows and columns ------------------------------------------------------------------

int ArrayWorkingCopy::InsertRowsCols(int atRow, int nRows, int atCol, int nCols) {
  if (nRows == 0 && nCols == 0) return wcode::ok;
  return CopyAsMatrix(atRow, nRows, atCol, nCols);
}

// The working copy as a matrix with rows and columns of zeros or empty
// items put in, in a new block: nested items all inside it, none apart.
int ArrayWorkingCopy::CopyAsMatrix(int atRow, int nRows, int atCol, int nCols) {
  if (nRows < 0 || nCols < 0) return wcode::unsupported;
  if (mWorkArray == nullptr) return wcode::unsupported;
  int r = block_rank(mWorkArray);
  if (r > 2) return wcode::rank;
  uint8_t t = block_type(mWorkArray);
  if (!is_numeric(t) && t != ty::object_ref && t != ty::nested) return wcode::unsupported;
  uint32_t nr, nk;
  rows_cols(mWorkArray, nr, nk);
  uint32_t shape[2] = {nr + static_cast<uint32_t>(nRows), nk + static_cast<uint32_t>(nCols)};
  uint32_t n = shape[0] * shape[1], oldN = block_count(mWorkArray);
  size_t oldHead = header_bytes(r);
  size_t len = header_bytes(2) + simple_data_bytes(t, n);
  uint8_t emptyItem[24] = {};
  if (t == ty::nested) {
    return_raw_text(emptyItem, "", sizeof emptyItem);
    // The length word gives the packed size, so items apart are counted in although they lie
    // outside the block.
    size_t itemBytes = block_word(mWorkArray, blk::length) - oldHead - 4 * static_cast<size_t>(oldN);
    len += itemBytes + static_cast<size_t>(n - oldN) * block_word(emptyItem, blk::length);
  }
  // Zeroed memory does two jobs: the cells put in are zeros already, and in a nested array a slot
  // of 0 marks a cell that still needs an empty item. No real slot is 0, as the header stands at
  // offset 0.
  auto* b = static_cast<uint8_t*>(std::calloc(len, 1));
  if (b == nullptr) return wcode::no_memory;
  write_header(b, static_cast<uint32_t>(len), t, 2, shape);
  uint8_t* d = b + header_bytes(2);
  const uint8_t* s = block_data(mWorkArray);
  for (uint32_t i = 0; i < nr; ++i) {
    // Rows from atRow on move down by nRows, and columns likewise; a position equal to the old
    // count appends. With one column put in at 1 in a 2 x 3 matrix, old element 5 (row 1, column
    // 2) goes to row 1, column 3 of 4, which is 7.
    uint32_t ni = i >= static_cast<uint32_t>(atRow) ? i + static_cast<uint32_t>(nRows) : i;
    for (uint32_t j = 0; j < nk; ++j) {
      uint32_t nj = j >= static_cast<uint32_t>(atCol) ? j + static_cast<uint32_t>(nCols) : j;
      uint32_t from = i * nk + j, to = ni * shape[1] + nj;
      if (t == ty::boolean) {
        if (get_bit(s, from)) put_bit(d, to, true);
      } else if (t == ty::floating) {
        std::memcpy(d + 8 * static_cast<size_t>(to), s + 8 * static_cast<size_t>(from), 8);
      } else {
        std::memcpy(d + 4 * static_cast<size_t>(to), s + 4 * static_cast<size_t>(from), 4);
      }
    }
  }
  if (t == ty::nested) {
    size_t at = header_bytes(2) + 4 * static_cast<size_t>(n);
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t slot = block_word(d, 4 * static_cast<size_t>(i));
      // The slots copied over still name the old block's items, so they are looked up there before
      // being overwritten with new offsets. The items are copied, not moved, which leaves the old
      // block whole for undo.
      const uint8_t* item = slot == 0 ? emptyItem : SlotItem(mWorkArray, slot);
      uint32_t il = block_word(item, blk::length);
      std::memcpy(b + at, item, il);
      set_block_word(d, 4 * static_cast<size_t>(i), static_cast<uint32_t>(at));
      at += il;
    }
  }
  mWorkArray = b;  // the old block belongs to the caller's whole-array undo record
  mWorkArraySize = static_cast<uint32_t>(len);
  mNestDirty = false;
  return wcode::ok;
}

// Takes out `count` rows or columns from `at`; a scalar or vector comes out as a matrix. The range
// must lie inside the array, since the new shape is an unsigned subtraction. As with inserting,
// the old block is not freed and has to be in the caller's undo record.
int ArrayWorkingCopy::DeleteRowsOrCols(int at, int count, bool columns) {
  if (count == 0) return wcode::ok;
  if (count < 0 || mWorkArray == nullptr) return wcode::unsupported;
  int r = block_rank(mWorkArray);
  if (r > 2) return wcode::rank;
  uint8_t t = block_type(mWorkArray);
  if (!is_numeric(t) && t != ty::nested) return wcode::unsupported;
  uint32_t nr, nk;
  rows_cols(mWorkArray, nr, nk);
  auto first = static_cast<uint32_t>(at), last = static_cast<uint32_t>(at + count);
  uint32_t shape[2] = {columns ? nr : nr - static_cast<uint32_t>(count), columns ? nk - static_cast<uint32_t>(count) : nk};
  uint32_t n = shape[0] * shape[1], oldN = block_count(mWorkArray);
  size_t len = header_bytes(2) + simple_data_bytes(t, n);
  // Room for the deleted items is included, as their lengths are not added up beforehand; the
  // length word is set to the bytes used at the end.
  if (t == ty::nested) len += block_word(mWorkArray, blk::length) - header_bytes(r) - 4 * static_cast<size_t>(oldN);
  auto* b = static_cast<uint8_t*>(std::calloc(std::max<size_t>(len, 1), 1));
  if (b == nullptr) return wcode::no_memory;
  write_header(b, static_cast<uint32_t>(len), t, 2, shape);
  uint8_t* d = b + header_bytes(2);
  const uint8_t* s = block_data(mWorkArray);
  size_t itemAt = header_bytes(2) + 4 * static_cast<size_t>(n);
  // Kept cells are met in row order, so a running count gives the new position: without column 1,
  // elements 0 2 3 5 of a 2 x 3 matrix become 0 1 2 3.
  uint32_t to = 0;
  for (uint32_t i = 0; i < nr; ++i) {
    if (!columns && i >= first && i < last) continue;
    for (uint32_t j = 0; j < nk; ++j) {
      if (columns && j >= first && j < last) continue;
      uint32_t from = i * nk + j;
      if (t == ty::boolean) {
        if (get_bit(s, from)) put_bit(d, to, true);
      } else if (t == ty::floating) {
        std::memcpy(d + 8 * static_cast<size_t>(to), s + 8 * static_cast<size_t>(from), 8);
      } else if (t == ty::integer) {
        std::memcpy(d + 4 * static_cast<size_t>(to), s + 4 * static_cast<size_t>(from), 4);
      } else {
        const uint8_t* item = SlotItem(mWorkArray, block_word(s, 4 * static_cast<size_t>(from)));
        uint32_t il = block_word(item, blk::length);
        std::memcpy(b + itemAt, item, il);
        set_block_word(d, 4 * static_cast<size_t>(to), static_cast<uint32_t>(itemAt));
        itemAt += il;
      }
      ++to;
    }
  }
  if (t == ty::nested) {
    set_block_word(b, blk::length, static_cast<uint32_t>(itemAt));
    // The block is longer than its items need, so it is marked for RebuildNest to pack.
    mNestDirty = true;
  }
  mWorkArray = b;  // the old block belongs to the caller's whole-array undo record
  mWorkArraySize = static_cast<uint32_t>(len);
  return wcode::ok;
}

int ArrayWorkingCopy::ExpandArray(long rows, long cols) {
  // Grows the array to at least rows x cols and never shrinks it. A scalar or vector becomes a
  // matrix even if its size is enough already, while a matrix that is large enough stays the same
  // block.
  if (mWorkArray == nullptr) return wcode::unsupported;
  if (block_rank(mWorkArray) > 2) return wcode::rank;
  uint32_t nr, nk;
  rows_cols(mWorkArray, nr, nk);
  if (block_rank(mWorkArray) < 2 && rows <= static_cast<long>(nr) && cols <= static_cast<long>(nk)) {
    // Same size: the scalar or vector still becomes a one-row matrix.
    uint32_t shape[2] = {nr, nk};
    uint8_t t = block_type(mWorkArray);
    if (!is_numeric(t) && t != ty::object_ref && t != ty::nested) return wcode::unsupported;
    // Nested items held apart are copied in: the old block goes to the
    // caller's whole-array undo record, and the two may not share them.
    if (t == ty::nested) return CopyAsMatrix(static_cast<int>(nr), 0, static_cast<int>(nk), 0);
    size_t oldHead = header_bytes(block_rank(mWorkArray));
    size_t len = block_word(mWorkArray, blk::length) + header_bytes(2) - oldHead;
    auto* b = static_cast<uint8_t*>(std::malloc(len));
    if (b == nullptr) return wcode::no_memory;
    write_header(b, static_cast<uint32_t>(len), t, 2, shape);
    std::memcpy(b + header_bytes(2), mWorkArray + oldHead, len - header_bytes(2));
    mWorkArray = b;
    mWorkArraySize = static_cast<uint32_t>(len);
    return wcode::ok;
  }
  return InsertRowsCols(static_cast<int>(nr), static_cast<int>(std::max(rows - static_cast<long>(nr), 0L)),
                        static_cast<int>(nk), static_cast<int>(std::max(cols - static_cast<long>(nk), 0L)));
}

// --- Undo ----------------------------------------------------------------------------

GridUndoRecord* ArrayWorkingCopy::CreateGridUndo(int kind, long index) {
  // Runs before the change is made. A whole_array record takes over the pointer mWorkArray itself,
  // without a copy, so the caller must then install another block or call DropGridUndo. The
  // modified mark is kept too, so that undoing restores it along with the content.
  if (kind < GridUndoRecord::number || kind > GridUndoRecord::whole_array) return nullptr;
  auto* rec = static_cast<GridUndoRecord*>(std::calloc(1, sizeof(GridUndoRecord)));
  if (rec == nullptr) {
    // Memory for this record is won by giving up the older history; after a second failure the
    // history is gone as well and null is returned.
    ClearGridUndo();
    rec = static_cast<GridUndoRecord*>(std::calloc(1, sizeof(GridUndoRecord)));
    if (rec == nullptr) {
      OutOfMemory("Cannot allocate memory to record change");
      return nullptr;
    }
  }
  rec->kind = kind;
  rec->index = static_cast<uint32_t>(index);
  rec->savedSize = mWorkArraySize;
  rec->savedDirty = mNestDirty;
  rec->savedModified = mArrayModified;
  if (kind == GridUndoRecord::nested_item) {
    const uint8_t* item = ItemAt(rec->index);
    uint32_t il = block_word(item, blk::length);
    rec->saved = static_cast<uint8_t*>(std::malloc(il));
    if (rec->saved == nullptr) {
      ClearGridUndo();
      rec->saved = static_cast<uint8_t*>(std::malloc(il));
    }
    if (rec->saved == nullptr) {
      std::free(rec);
      OutOfMemory("Cannot allocate memory to record change");
      return nullptr;
    }
    std::memcpy(rec->saved, item, il);
  } else if (kind == GridUndoRecord::whole_array) {
    rec->saved = mWorkArray;
  } else {
    uint8_t failed = 0;
    rec->oldValue = get_nth_float(rec->index, mWorkArray, &failed);
  }
  rec->next = mGridUndoList;
  mGridUndoList = rec;
  return rec;
}

void ArrayWorkingCopy::ClearGridUndo() {
  while (GridUndoRecord* rec = mGridUndoList) {
    mGridUndoList = rec->next;
    if (rec->saved != nullptr) {
      if (rec->kind == GridUndoRecord::whole_array) {
        // A saved block may have items apart, so it is freed with the dirty flag it had when it
        // was recorded, not the present one.
        FreeArrayMaybeDirty(rec->saved, rec->savedSize, rec->savedDirty);
      } else {
        std::free(rec->saved);
      }
    }
    std::free(rec);
  }
}

// Removes the newest record without undoing it, for a change that failed after it was recorded. A
// whole_array record then still points at the working copy, which must be left alone.
void ArrayWorkingCopy::DropGridUndo() {
  if (GridUndoRecord* rec = mGridUndoList) {
    mGridUndoList = rec->next;
    if (rec->saved != nullptr && rec->saved != mWorkArray) {
      if (rec->kind == GridUndoRecord::whole_array) {
        FreeArrayMaybeDirty(rec->saved, rec->savedSize, rec->savedDirty);
      } else {
        std::free(rec->saved);
      }
    }
    std::free(rec);
  }
}

// Undoes the newest change and returns the element to select, or -1 when nothing was undone; a
// record that does not suit the present array type stays on the list.
long ArrayWorkingCopy::UndoGridChange() {
  GridUndoRecord* rec = mGridUndoList;
  if (rec == nullptr || mWorkArray == nullptr) return -1;
  switch (rec->kind) {
    case GridUndoRecord::nested_item: {
      if (block_type(mWorkArray) != ty::nested) {
        ShowError("Cannot undo - Internal error 'Expecting nested array type'");
        return -1;
      }
      uint8_t* cells = block_data(mWorkArray);
      uint32_t slot = block_word(cells, 4 * static_cast<size_t>(rec->index));
      uint8_t* cur = SlotItem(mWorkArray, slot);
      uint32_t curLen = block_word(cur, blk::length), savedLen = block_word(rec->saved, blk::length);
      set_block_word(mWorkArray, blk::length, block_word(mWorkArray, blk::length) + savedLen - curLen);
      if (curLen < savedLen) {
        // The saved block is too long for the present item's place, so the block itself becomes an
        // item apart and is no longer the record's to free. It is placed before the present item
        // is freed, so that the list is not emptied in between.
        uint32_t tag = PlaceApart(rec->saved, true);
        FreeApart(slot);
        set_block_word(cells, 4 * static_cast<size_t>(rec->index), tag);
        mNestDirty = true;
      } else {
        if (savedLen < curLen) mNestDirty = true;
        std::memcpy(cur, rec->saved, savedLen);
        std::free(rec->saved);
      }
      rec->saved = nullptr;
      break;
    }
    case GridUndoRecord::whole_array:
      // If the saved block has items apart too, there are more live items than this block has
      // tagged slots, and FreeArrayMaybeDirty leaves the saved block's items in place.
      FreeArrayMaybeDirty(mWorkArray, mWorkArraySize, mNestDirty);
      mWorkArray = rec->saved;
      mWorkArraySize = rec->savedSize;
      mNestDirty = rec->savedDirty;
      rec->saved = nullptr;
      break;
    case GridUndoRecord::number:
      if (block_type(mWorkArray) == ty::nested) {
        ShowError("Cannot undo - Internal error 'Expecting numeric array type'");
        return -1;
      }
      PokeNumericValue(rec->oldValue, rec->index, true);
      break;
    default:
      return -1;
  }
  long index = rec->index;
  SetArrayModified(rec->savedModified);
  mGridUndoList = rec->next;
  std::free(rec);
  return index;
}

// --- Cell text ---------------------------------------------------------------------------

bool ArrayWorkingCopy::StoreCellText(long index, const std::string& text) {
  if (mWorkArray == nullptr) return false;
  bool numeric = false;
  double value = 0;
  numeric_reading(text, numeric, value);
  uint8_t t = block_type(mWorkArray);
  auto i = static_cast<uint32_t>(index);
  if (is_numeric(t)) {
    if (!numeric) {
      ShowError(
          "Not a valid numeric scalar.\r\n(Use 'Restructure..' or 'Edit Element..' to change the array to "
          "nested/mixed)");
      return false;
    }
    if (PokeNumericValue(value, index, false) != wcode::ok) {
      OutOfMemory("Could not save value into array");
      return false;
    }
  } else if (t == ty::nested) {
    uint8_t* old = ItemAt(i);
    if (CreateGridUndo(GridUndoRecord::nested_item, index) == nullptr) {
      // the change goes on without a record
    }
    std::vector<uint8_t> item;
    int32_t n = 0;
    // The exact comparison makes sure that a value is stored as an integer only when nothing is
    // lost: 12 becomes an integer item, 1.5 a float item.
    if (numeric && near_integer(value, &n) && static_cast<double>(n) == value) {
      item.resize(16);
      return_integer_scalar(item.data(), n);
    } else if (numeric) {
      item.resize(20);
      return_float_scalar(item.data(), value);
    } else if (text.size() == 1 && block_type(old) == ty::character && block_rank(old) == 0) {
      // One character over one character keeps the item's length, so it is changed where it lies
      // and ReplaceItem is not needed.
      block_data(old)[0] = fontin(static_cast<uint8_t>(text[0]));
      SetArrayModified(true);
      return true;
    } else {
      // The 16 bytes of a vector's header and the text, rounded up to a multiple of 4: 5
      // characters need (5 + 19) & ~3 = 24.
      item.resize((text.size() + 19) & ~static_cast<size_t>(3));
      if (return_translated_text(item.data(), text.c_str(), static_cast<uint32_t>(item.size())) != 0) {
        OutOfMemory("Cannot save string");
        return false;
      }
    }
    if (!ReplaceItem(i, item.data())) {
      OutOfMemory("Cannot get memory to save value");
      return false;
    }
  } else {
    // Returns true although nothing is stored, so the caller does not see this as a failure.
    ShowError("Press the 'Edit Element..' button if you want to change this element");
    return true;
  }
  SetArrayModified(true);
  return true;
}

std::string ArrayWorkingCopy::CellEditText(long index) const {
  // An empty text also stands for what is not edited in the cell: references, items of higher
  // rank, and text that holds a line end or that get_translated_text refuses.
  if (mWorkArray == nullptr) return {};
  auto i = static_cast<uint32_t>(index);
  uint8_t t = block_type(mWorkArray);
  if (is_numeric(t)) return format_flt(numeric_element(mWorkArray, i));
  if (t != ty::nested) return {};
  const uint8_t* item = ItemAt(i);
  uint8_t it = block_type(item);
  int r = block_rank(item);
  if (r == 0 && is_numeric(it)) return format_flt(numeric_element(item, 0));
  if (it == ty::character && r <= 1) {
    char buffer[256];
    if (get_translated_text(item, buffer, 255) != 0) return {};
    if (std::strpbrk(buffer, "\r\n") != nullptr) return {};
    return buffer;
  }
  return {};
}

// --- Text mode --------------------------------------------------------------------------

bool ArrayWorkingCopy::CommitText(const std::string& raw) {
  if (mWorkArray == nullptr || block_type(mWorkArray) != ty::character) return false;
  // Lines: CR LF is one end (kept as CR), a lone CR or LF ends a line, a final end makes
  // no line.
  std::vector<std::string> lines;
  std::string flat, line;
  for (size_t k = 0; k < raw.size(); ++k) {
    char c = raw[k];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && k + 1 < raw.size() && raw[k + 1] == '\n') ++k;
      lines.push_back(line);
      line.clear();
      flat.push_back(c);  // CR LF became CR; a lone LF stays
    } else {
      line.push_back(c);
      flat.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  // With the final CR dropped, a CR LF b CR LF gives the lines a and b and the flat text a CR b. A
  // final lone LF stays in the flat text.
  if (!flat.empty() && flat.back() == '\r') flat.pop_back();
  int r = block_rank(mWorkArray);
  // A scalar stays a scalar only for exactly one character; otherwise it becomes a vector with the
  // line ends kept in it.
  if (r == 0 && flat.size() == 1) {
    block_data(mWorkArray)[0] = fontin(static_cast<uint8_t>(flat[0]));
  } else if (r <= 1) {
    size_t len = (flat.size() + 19) & ~static_cast<size_t>(3);
    auto* b = static_cast<uint8_t*>(std::malloc(len));
    if (b == nullptr || return_translated_text(b, flat.c_str(), static_cast<uint32_t>(len)) != 0) {
      std::free(b);
      OutOfMemory("Could not allocate memory for changed variable");
      return false;
    }
    std::free(mWorkArray);
    mWorkArray = b;
    mNestDirty = false;
    mWorkArraySize = block_word(b, blk::length);
  } else if (r == 2) {
    // The matrix takes its shape from the text: a row for each line, as wide as the longest,
    // shorter lines filled with blanks. Three lines of up to 5 characters need (15 + 23) & ~3 = 36
    // bytes: a header of 20, 15 characters and 1 of padding.
    size_t width = 0;
    for (const std::string& l : lines) width = std::max(width, l.size());
    uint32_t shape[2] = {static_cast<uint32_t>(lines.size()), static_cast<uint32_t>(width)};
    size_t len = (lines.size() * width + 23) & ~static_cast<size_t>(3);
    auto* b = static_cast<uint8_t*>(std::malloc(len));
    if (b == nullptr) {
      OutOfMemory("Could not allocate memory for changed variable");
      return false;
    }
    write_header(b, static_cast<uint32_t>(len), ty::character, 2, shape);
    uint8_t* d = b + header_bytes(2);
    std::memset(d, 0, len - header_bytes(2));
    for (size_t row = 0; row < lines.size(); ++row)
      for (size_t col = 0; col < width; ++col)
        d[row * width + col] = col < lines[row].size() ? fontin(static_cast<uint8_t>(lines[row][col])) : ' ';
    std::free(mWorkArray);
    mWorkArray = b;
    mNestDirty = false;
    mWorkArraySize = static_cast<uint32_t>(len);
  } else {
    // From rank 3 on the shape is fixed, and just the plane at mTextPlaneStart is written in
    // place: text beyond its rows and columns is cut off, and missing text becomes blanks.
    uint32_t rows = block_axis(mWorkArray, r - 2), cols = block_axis(mWorkArray, r - 1);
    uint8_t* d = block_data(mWorkArray) + mTextPlaneStart;
    for (uint32_t row = 0; row < rows; ++row)
      for (uint32_t col = 0; col < cols; ++col)
        d[row * cols + col] = row < lines.size() && col < lines[row].size()
                                  ? fontin(static_cast<uint8_t>(lines[row][col]))
                                  : ' ';
  }
  SetArrayModified(true);
  return true;
}

// --- Fixing, exporting and closing -------------------------------------------------------

int ArrayWorkingCopy::FixWorkingCopy(bool taskIdle, const std::function<int(const uint8_t*)>& assign) {
  // RebuildNest runs before `assign`, because tagged slots mean nothing outside this object. The
  // modified mark and the undo history are cleared only after success, so both are still there
  // after a refusal. A failed rebuild returns its code without a message.
  if (mWorkArray == nullptr) return 0;
  if (!mOpenedModal && !taskIdle) {
    ShowError("Error fixing object - function executing");
    return -1;
  }
  if (mIsElementEditor) return -1;
  if (int rc = RebuildNest()) return rc;
  int rc = assign(mWorkArray);
  if (rc == 4) {
    ShowError("Cannot assign variable in workspace - WS FULL");
  } else if (rc == 112) {
    ShowError("Cannot assign variable in workspace - APL is in del editor");
  } else if (rc != 0) {
    ShowError("Cannot assign variable in workspace - DOMAIN ERROR");
  }
  if (rc != 0) return rc;
  SetArrayModified(false);
  ClearGridUndo();
  return 0;
}

// `filterIndex` counts from 1: filter 1 gives 5 and filter 4 gives 1. An index outside 1 to 6
// gives 4.
int ArrayWorkingCopy::ExportCodeForFilter(int filterIndex) {
  static const int codes[] = {5, 6, 7, 1, 2, 0};
  return filterIndex >= 1 && filterIndex <= 6 ? codes[filterIndex - 1] : 4;
}

int ArrayWorkingCopy::ExportWorkingCopy(
    int filterIndex, const std::function<int(const uint8_t*, int, std::string&, std::string&)>& convert,
    const std::function<bool(const std::string&)>& write) {
  // The modified mark is left alone, since exporting does not assign the variable. RebuildNest may
  // still replace mWorkArray, with a simple array for instance.
  if (mWorkArray == nullptr) return -1;
  if (int rc = RebuildNest()) return rc;
  std::string bytes, error;
  if (int rc = convert(mWorkArray, ExportCodeForFilter(filterIndex), bytes, error)) {
    std::string text = "Could not convert array - ";
    for (char c : error) text.push_back(static_cast<char>(fontout(static_cast<uint8_t>(c))));
    if (text.size() > 512) text.resize(512);
    ShowError(text);
    return rc;
  }
  if (!write(bytes)) {
    ShowError("Could not write out file - I/O error");
    return -1;
  }
  return 0;
}

// Returns true when the window may close. Without changes, in an element editor or while the task
// quits, no question is put. While the task is busy FixWorkingCopy would refuse, so that question
// offers no saving, and answer 2 keeps the window open.
bool ArrayWorkingCopy::CloseQuery(bool taskQuitting, bool taskIdle,
                                  const std::function<int(const std::string&, int)>& ask,
                                  const std::function<int()>& fix) {
  if (mIsElementEditor) return true;
  if (!mArrayModified && !mAttributesChanged) return true;
  if (taskQuitting) return true;
  const std::string& name = mName;
  if (!mOpenedModal && !taskIdle) {
    return ask(name + " not saved\r\n\r\n" + name +
                   " cannot be saved while APL is executing.\r\nClose window and abandon changes?",
               130) != 2;
  }
  int answer = ask(name + " not saved\r\n\r\nChanges made to " + name +
                       " will be discarded unless it is saved back in the workspace.\r\n\r\nSave changes to " +
                       name + " before closing?",
                   136);
  if (answer == 2) return false;
  // Answer 6 closes only if the save succeeds, so a failed assignment keeps the window and its
  // changes; answers other than 2 and 6 close without saving.
  if (answer == 6) return fix() == 0;
  return true;
}

// --- Labels -----------------------------------------------------------------------------

std::string ArrayWorkingCopy::TypeText() const {
  switch (mWorkArray == nullptr ? 0 : block_type(mWorkArray)) {
    case ty::object_ref: return "Object ref";
    case ty::nested: return "Nested/Mixed";
    case ty::character: return "Character";
    default: return "Numeric";
  }
}

std::string ArrayWorkingCopy::RankText() const {
  int r = mWorkArray == nullptr ? 0 : block_rank(mWorkArray);
  if (r == 0) return "0 (Scalar)";
  if (r == 1) return "1 (Vector)";
  if (r == 2) return "2 (Matrix)";
  return std::to_string(r);
}

std::string ArrayWorkingCopy::ShapeLabel() const {
  int r = mWorkArray == nullptr ? 0 : block_rank(mWorkArray);
  return r == 0 ? "" : r == 1 ? "Length:" : "Shape:";
}

std::string ArrayWorkingCopy::ShapeText() const {
  std::string text;
  for (int k = 0; mWorkArray != nullptr && k < block_rank(mWorkArray); ++k)
    text += (k == 0 ? "" : "x") + std::to_string(block_axis(mWorkArray, k));
  return text;
}

bool ArrayWorkingCopy::HasZeroAxis() const { return mWorkArray != nullptr && block_count(mWorkArray) == 0; }

std::string ArrayWorkingCopy::NoDataText() const {
  if (!HasZeroAxis()) return {};
  return mNoValue ? "There is no data to display (no value assigned to name)"
                  : "There is no data to display because one or more dimensions have zero length";
}

bool ArrayWorkingCopy::ElementEditEnabled() const {
  if (mWorkArray == nullptr) return false;
  if (block_rank(mWorkArray) == 0) return block_type(mWorkArray) == ty::nested;
  return !HasZeroAxis();
}

bool ArrayWorkingCopy::InsertDeleteEnabled() const {
  return mWorkArray != nullptr && block_rank(mWorkArray) <= 2 && !HasZeroAxis() &&
         block_type(mWorkArray) != ty::character;
}

// Keeps out arrays whose rank exceeds the fixed coordinate tables, such as `coords` in
// CellOfIndex.
int ArrayWorkingCopy::CheckRank(const std::string& name) {
  if (mWorkArray == nullptr || block_rank(mWorkArray) <= max_edit_rank) return 0;
  char text[400];
  std::snprintf(text, sizeof text, "Could not open %s - rank is greater than %d", name.c_str(), max_edit_rank);
  ShowError(text);
  return 104;
}

namespace {

std::string shape_words(const uint8_t* item) {
  int r = block_rank(item);
  if (r == 0) return "Scalar";
  if (r == 1) {
    uint32_t n = block_axis(item, 0);
    return n == 0 ? "Empty Vector" : "Vector, length = " + std::to_string(n);
  }
  if (r == 2) return "Matrix, " + std::to_string(block_axis(item, 0)) + " x " + std::to_string(block_axis(item, 1));
  return "Rank " + std::to_string(r);
}

// A character scalar, or a vector of at most 255 characters on one line.
bool one_line_text(const uint8_t* item) {
  if (block_type(item) != ty::character || block_rank(item) > 1) return false;
  uint32_t n = block_count(item);
  // The limit matches the 256-byte buffer in CellDrawKind, which leaves room for the final zero.
  if (n > 255) return false;
  const uint8_t* d = block_data(item);
  for (uint32_t i = 0; i < n; ++i)
    if (d[i] == 13 || d[i] == 10) return false;
  return true;
}

}  // namespace

// `inPlace` is meant for the items whose text CellEditText can give: numeric scalars and text on
// one line. `instanceEdit` needs a reference that is not zero, the null reference.
ArrayWorkingCopy::ElementKind ArrayWorkingCopy::DescribeElement(long index) const {
  ElementKind kind{false, false, {}};
  if (mWorkArray == nullptr || HasZeroAxis()) return kind;
  auto i = static_cast<uint32_t>(index);
  uint8_t t = block_type(mWorkArray);
  if (is_numeric(t)) return {true, false, "Numeric Scalar"};
  if (t == ty::object_ref) return {false, block_word(block_data(mWorkArray), 4 * static_cast<size_t>(i)) != 0, "Object ref"};
  if (t != ty::nested) return kind;
  const uint8_t* item = ItemAt(i);
  uint8_t it = block_type(item);
  bool scalar = block_rank(item) == 0;
  std::string prefix = is_numeric(it) ? "Numeric " : it == ty::character ? "Character " : it == ty::object_ref ? "Object ref, " : "";
  kind.label = prefix + shape_words(item);
  kind.inPlace = (scalar && is_numeric(it)) || one_line_text(item);
  kind.instanceEdit = scalar && it == ty::object_ref && block_word(block_data(item), 0) != 0;
  return kind;
}

// Builds a bracketed index counted from mIndexOrigin: with origin 1, plane 1, data row 2 and
// column 1 of a 2 3 4 array read [2;3;2]. A scalar has no index and gives an empty text.
std::string ArrayWorkingCopy::StatusIndexText(long row, long col) const {
  if (mWorkArray == nullptr) return {};
  int r = block_rank(mWorkArray);
  long u = std::max(row - mFixedRows, 0L), v = std::max(col - mFixedCols, 0L);
  if (r == 0) return {};
  if (r == 1) return "[" + std::to_string(v + mIndexOrigin) + "]";
  std::string text = "[";
  for (int k = 0; k + 2 < r; ++k) text += std::to_string(mPlaneIndex[k] + mIndexOrigin) + ";";
  return text + std::to_string(u + mIndexOrigin) + ";" + std::to_string(v + mIndexOrigin) + "]";
}

// With a `size` of 20, names of up to 18 characters are used and a longer one becomes "Element".
std::string ArrayWorkingCopy::MakeUpNameForElement(long row, long col, bool inElementEditor, size_t size) const {
  std::string name = mName + (inElementEditor ? ":" : "") + StatusIndexText(row, col);
  return name.size() >= size - 1 ? "Element" : name;
}

// The caller must have an array and a valid index. One-line text that cannot be translated still
// returns CellKind::text, with `text` empty.
ArrayWorkingCopy::CellKind ArrayWorkingCopy::CellDrawKind(long index, std::string& text) const {
  text.clear();
  auto i = static_cast<uint32_t>(index);
  uint8_t t = block_type(mWorkArray);
  if (is_numeric(t)) {
    text = format_flt(numeric_element(mWorkArray, i));
    return CellKind::number;
  }
  if (t == ty::object_ref) {
    text = block_word(block_data(mWorkArray), 4 * static_cast<size_t>(i)) == 0 ? "[Null Object]" : "[Object]";
    return CellKind::reference;
  }
  if (t != ty::nested) return CellKind::other;
  const uint8_t* item = ItemAt(i);
  if (block_rank(item) == 0 && is_numeric(block_type(item))) {
    text = format_flt(numeric_element(item, 0));
    return CellKind::number;
  }
  if (one_line_text(item)) {
    char buffer[256];
    if (get_translated_text(item, buffer, 255) == 0) text = buffer;
    return CellKind::text;
  }
  return CellKind::other;
}

std::string ArrayWorkingCopy::ShortenToFit(std::string text, int width,
                                           const std::function<int(const std::string&)>& measure) {
  if (measure(text) + 4 <= width) return text;
  for (int round = 0; round < 10; ++round) {
    text += "...";
    if (measure(text) + 4 <= width || text.size() < 5) break;
    // Takes off the three dots and one character more, so a round shortens the text by one:
    // abcdefgh... becomes abcdefg. Ten rounds at most keep the number of measurements small.
    text.erase(text.size() >= 4 ? text.size() - 4 : 0);
  }
  return text;
}

}  // namespace kova::ide
