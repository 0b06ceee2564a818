/*
 * Keeps untyped pointers in one vector that grows on demand. Items and Count are small proxies
 * inside the list that hold a pointer back to it, so indexing and assigning a count look like
 * field access but run through operator[] and SetCount. The pointers are stored and compared, not
 * followed or freed, so the objects behind them remain the caller's to manage.
 */
#include "widgets/core/pointer_list.h"

#include <algorithm>
#include <limits>

void*& PropertyListItems::operator[](int index) {
  // A negative position names no slot, nor does one past the largest count.
  if (index < 0 || index == std::numeric_limits<int>::max()) throw -1;
  // Even a read grows the list: Items[5] on two items makes six, with null in the new slots.
  if (index + 1 > mOwner->GetCount()) mOwner->SetCount(index + 1);
  return mOwner->mItems[static_cast<size_t>(index)];
}

PropertyListItems& PropertyListItems::operator=(const PropertyListItems& other) {
  mOwner->CopyList(other.mOwner);
  return *this;
}

PropertyListCount::operator int() const { return mOwner->GetCount(); }

int PropertyListCount::operator=(int count) {
  mOwner->SetCount(count);
  return mOwner->GetCount();
}

int PropertyListCount::operator=(const PropertyListCount& other) {
  return *this = static_cast<int>(other);
}

TList::TList(TComponent* /*owner*/) : Items(this), Count(this) {}

TList::~TList() = default;

void TList::SetCount(int count) {
  if (count < 0 || count == GetCount()) return;
  mItems.resize(static_cast<size_t>(count), nullptr);
}

void TList::CopyList(TList* other) {
  if (other == this) return;  // clearing first would lose the items to copy
  Clear();
  if (other) mItems = other->mItems;
}

int TList::Add(void* item) {
  mItems.push_back(item);
  return GetCount() - 1;
}

void TList::Clear() { mItems.clear(); }

void TList::Delete(int index) {
  if (index < 0 || index >= GetCount()) return;
  mItems.erase(mItems.begin() + index);
}

TList* TList::Expand() { return this; }

void* TList::First() { return mItems.empty() ? nullptr : mItems.front(); }

int TList::IndexOf(void* item) {
  auto it = std::find(mItems.begin(), mItems.end(), item);
  return it == mItems.end() ? -1 : static_cast<int>(it - mItems.begin());
}

int TList::Insert(int index, void* item) {
  // Index 5 in a list of two pads it to five, puts the item at position 5 and returns 6.
  if (index > GetCount()) SetCount(index);
  if (index < 0) index = 0;  // a position before the start inserts at the front
  mItems.insert(mItems.begin() + index, item);
  return index + 1;
}

void* TList::Last() { return mItems.empty() ? nullptr : mItems.back(); }

void TList::Move(int from, int to) {
  int n = GetCount();
  if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
  void* item = mItems[static_cast<size_t>(from)];
  // The target is the final position: in a, b, c, d moving 0 to 2 gives b, c, a, d.
  mItems.erase(mItems.begin() + from);
  mItems.insert(mItems.begin() + to, item);
}

void TList::Pack() {
  mItems.erase(std::remove(mItems.begin(), mItems.end(), nullptr), mItems.end());
}

int TList::RemoveItem(void* item) {
  int index = IndexOf(item);
  if (index >= 0) Delete(index);
  return index;
}
