// The array editor's working copy: a private array block that the editor changes cell by
// cell and reshapes, with its undo stack, until it is fixed back into the workspace.
//
// The block has the layout of a workspace array block: flag word (0 in every block built
// here), length, type byte, 0, rank × 4 (16 bits), one word per axis, then the data
// (boolean element i in bit 31 − (i mod 32) of word i div 32). A nested copy holds in each
// slot the byte offset of its item from the start of the block, and its length word is
// always the size a compacted copy needs. An item replaced by a longer one is placed in a
// block of its own: its slot then holds `apart_tag` + k, k its entry in the table of owned
// item blocks, and `mNestDirty` is set. `RebuildNest` brings every such item back inside,
// and runs before the copy is handed on: no tag leaves the editor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace kova::ide {

// Byte offsets of an array block's header.
namespace blk {
constexpr size_t flags = 0;
constexpr size_t length = 4;
constexpr size_t type = 8;
constexpr size_t rank4 = 10;
constexpr size_t shape = 12;
}  // namespace blk

// A slot with this bit names an item block held apart.
constexpr uint32_t apart_tag = 0x80000000u;
// The deepest array the editor shows.
constexpr int max_edit_rank = 5;

// Result codes of the working-copy operations.
namespace wcode {
constexpr int ok = 0;
constexpr int domain = 12;
constexpr int rank = 16;
constexpr int unsupported = 24;
constexpr int no_memory = 68;
}  // namespace wcode

// One change of the working copy, newest on top.
struct GridUndoRecord {
  enum Kind : int32_t { number = 1, nested_item = 2, whole_array = 3 };
  int32_t kind;
  uint32_t index;        // the element changed, or (kind 3) the one to select after undoing
  uint8_t* saved;        // kind 2: copy of the old item; kind 3: the old working copy
  uint32_t savedSize;    // mWorkArraySize when made
  bool savedDirty;       // mNestDirty when made
  bool savedModified;    // mArrayModified when made
  double oldValue;       // kind 1
  GridUndoRecord* next;
};

// Reading an array block (inline: the compacting and drawing loops call them per element).
inline uint32_t block_word(const uint8_t* block, size_t offset) {
  uint32_t v;
  std::memcpy(&v, block + offset, 4);
  return v;
}
inline void set_block_word(uint8_t* block, size_t offset, uint32_t value) { std::memcpy(block + offset, &value, 4); }
inline uint8_t block_type(const uint8_t* block) { return block[blk::type]; }
inline int block_rank(const uint8_t* block) {
  uint16_t r4;
  std::memcpy(&r4, block + blk::rank4, 2);
  return r4 / 4;
}
inline uint32_t block_axis(const uint8_t* block, int axis) { return block_word(block, blk::shape + 4 * axis); }
// 1 for a scalar.
inline uint32_t block_count(const uint8_t* block) {
  uint32_t n = 1;
  for (int k = 0; k < block_rank(block); ++k) n *= block_axis(block, k);
  return n;
}
// 12 + 4 × rank.
inline size_t header_bytes(int rank) { return blk::shape + 4 * static_cast<size_t>(rank); }
inline uint8_t* block_data(uint8_t* block) { return block + header_bytes(block_rank(block)); }
inline const uint8_t* block_data(const uint8_t* block) { return block + header_bytes(block_rank(block)); }
inline bool get_bit(const uint8_t* data, uint32_t i) {
  uint32_t w;
  std::memcpy(&w, data + 4 * (i / 32), 4);
  return (w >> (31 - i % 32)) & 1;
}
inline void put_bit(uint8_t* data, uint32_t i, bool on) {
  uint32_t w;
  std::memcpy(&w, data + 4 * (i / 32), 4);
  uint32_t bit = 1u << (31 - i % 32);
  w = on ? (w | bit) : (w & ~bit);
  std::memcpy(data + 4 * (i / 32), &w, 4);
}

class ArrayWorkingCopy {
 public:
  ArrayWorkingCopy() = default;
  ArrayWorkingCopy(const ArrayWorkingCopy&) = delete;
  ArrayWorkingCopy& operator=(const ArrayWorkingCopy&) = delete;
  virtual ~ArrayWorkingCopy();

  // Takes a copy of `block` (its length word long) as the working copy; a previous copy
  // and the undo stack are released. False when no memory.
  bool TakeCopy(const uint8_t* block);
  // The empty numeric vector of a name without a value.
  bool TakeEmptyVector();
  // Releases the working copy with its items apart and the undo stack.
  void Release();

  // The ravel index shown in grid cell (col, row) of the plane the tab indices choose.
  long GetLinearIndex(long row, long col) const;
  // The grid cell that shows element `index`, choosing its plane; false when an axis is 0.
  bool CellOfIndex(long index, long& row, long& col);
  // The ravel index of the plane's first element.
  uint32_t PlaneStart() const;

  void SetArrayModified(bool modified);

  int PokeNumericValue(double value, long index, bool noUndo);
  int PromoteArrayType(int newType);
  int ConvertToNest();
  int RebuildNest();

  // The item of slot `index` of the nested working copy (inside or apart).
  uint8_t* ItemAt(uint32_t index) const;
  // Puts a copy of `item` in place of item `index`; false when no memory.
  bool ReplaceItem(uint32_t index, const uint8_t* item);

  uint8_t* KeepSubArray(const uint8_t* array, long offset) const;
  void FreeArrayMaybeDirty(uint8_t* array, uint32_t size, bool dirty);
  static void CopyElement(const uint8_t* src, long srcIndex, uint8_t* dst, long dstIndex);
  static long old_offset_from_new_offset(long newIndex, int newRank, const uint32_t* newShape,
                                         const uint8_t* old);

  int InsertRowsCols(int atRow, int nRows, int atCol, int nCols);
  int DeleteRowsOrCols(int at, int count, bool columns);
  int ExpandArray(long rows, long cols);

  // Virtual so that a test can refuse the record.
  virtual GridUndoRecord* CreateGridUndo(int kind, long index);
  void ClearGridUndo();
  // Takes the top record off without releasing its saved block: an operation that
  // pushed a whole-array record and then failed still owns the old copy as its working copy.
  void DropGridUndo();
  // Undoes the top record: the index of the element to select, or −1 (nothing undone).
  long UndoGridChange();
  bool CanUndo() const { return mGridUndoList != nullptr; }

  // A cell's typed text (display encoding) stored into element `index`; false when refused.
  bool StoreCellText(long index, const std::string& text);
  // The text with which a cell's in-place editor opens.
  std::string CellEditText(long index) const;
  // The text of a character array's text view (display encoding, lines ending in CR)
  // stored back: a scalar or vector becomes the whole text, a matrix as many rows as
  // lines blank-padded, a higher rank's plane at mTextPlaneStart keeps its shape.
  bool CommitText(const std::string& text);

  // What the window's labels say of the working copy.
  std::string TypeText() const;   // "Numeric", "Character", "Nested/Mixed" or "Object ref"
  std::string RankText() const;   // "0 (Scalar)", "1 (Vector)", "2 (Matrix)" or the rank
  std::string ShapeLabel() const; // "Shape:", "Length:", or empty for a scalar (hidden)
  std::string ShapeText() const;  // the axis lengths joined by "x"
  bool HasZeroAxis() const;
  // The text shown in place of the grid, or empty when the grid has data.
  std::string NoDataText() const;
  bool ElementEditEnabled() const;  // Edit Element
  bool InsertDeleteEnabled() const; // Insert and Delete
  // Refuses an array the editor cannot show: the message, and 104; else 0.
  int CheckRank(const std::string& name);

  // How a cell of element `index` is edited and described.
  struct ElementKind {
    bool inPlace;         // typed into in place
    bool instanceEdit;    // Edit Instance enabled
    std::string label;    // the element description
  };
  ElementKind DescribeElement(long index) const;
  // The status line's index of the grid cell (col, row): empty for a scalar.
  std::string StatusIndexText(long row, long col) const;
  // mName with the cell's index, "Element" when that would not fit in `size` − 1.
  std::string MakeUpNameForElement(long row, long col, bool inElementEditor, size_t size) const;

  // The text a cell shows and its kind.
  enum class CellKind { number, reference, text, other };
  CellKind CellDrawKind(long index, std::string& text) const;
  // A number's text shortened until it fits `width` with 4 pixels of margin: at most ten
  // rounds of "..." appended, then four characters off.
  static std::string ShortenToFit(std::string text, int width, const std::function<int(const std::string&)>& measure);

  // Fixing into the workspace through `assign` (the task's AssignVariable of the block):
  // refused with −1 while the task is busy (unless opened by a running program) and in an
  // element editor; the copy is compacted first, no tag reaching the task. 0 when fixed.
  int FixWorkingCopy(bool taskIdle, const std::function<int(const uint8_t*)>& assign);
  // The export code of the save dialog's filter entry (1-based).
  static int ExportCodeForFilter(int filterIndex);
  // The working copy exported by `convert` (the task's GetArrayExport: code, bytes out,
  // error text in the internal character set out) and written by `write`.
  int ExportWorkingCopy(int filterIndex,
                        const std::function<int(const uint8_t*, int, std::string&, std::string&)>& convert,
                        const std::function<bool(const std::string&)>& write);
  // Whether the window may close: asks about unsaved changes through `ask` (the text and
  // the buttons code, answering 1/2 or 6/7/2) and fixes with `fix` on Yes.
  bool CloseQuery(bool taskQuitting, bool taskIdle, const std::function<int(const std::string&, int)>& ask,
                  const std::function<int()>& fix);

  std::string mName;
  bool mOpenedModal = false;
  bool mIsElementEditor = false;
  bool mAttributesChanged = false;

  // Messages: errors (titled "KOVA Error") and out-of-memory reports ("Out of memory - %s").
  virtual void ShowError(const std::string& text);
  virtual void OutOfMemory(const std::string& text);

  uint8_t* mWorkArray = nullptr;
  uint32_t mWorkArraySize = 0;
  bool mNestDirty = false;
  bool mArrayModified = false;
  bool mNoValue = false;
  int32_t mIndexOrigin = 1;
  uint32_t mTextPlaneStart = 0;
  GridUndoRecord* mGridUndoList = nullptr;
  // What the grid and its plane tabs show.
  int mFixedRows = 1;
  int mFixedCols = 1;
  int mPlaneIndex[max_edit_rank] = {};

 protected:
  // The block an item slot names: apart or inside `array`.
  uint8_t* SlotItem(uint8_t* array, uint32_t slot) const;
  uint32_t PlaceApart(uint8_t* item, bool own);
  uint8_t* NewApart(size_t length, bool& own);
  void FreeApart(uint32_t slot);
  void FreeAllApart();
  // The copy as a matrix with rows and columns put in, every item inside the new block.
  int CopyAsMatrix(int atRow, int nRows, int atCol, int nCols);
  virtual void WindowModifiedMarker(bool) {}

  // Owned item blocks, by tag: a block of its own (own) or a piece of a shared chunk.
  struct Apart {
    uint8_t* block;
    bool own;
  };
  static size_t CopyItemsInOrder(uint8_t* b, size_t head, uint32_t n, const uint8_t* cells, const uint8_t* inside,
                                 const Apart* apart);
  std::vector<Apart> mApart;
  size_t mLiveApart = 0;
  size_t mOwnApart = 0;
  std::vector<uint8_t*> mChunks;
  size_t mChunkUsed = 0;
};

}  // namespace kova::ide
