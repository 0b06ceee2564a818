// TList: the framework's list of untyped pointers, counted from 0.
#pragma once

#include <vector>

class TComponent;
class TList;

// `Items[i]`: a reference to the slot at position i; the list grows with nulls
// to i + 1 items first when it is shorter. The reference is valid only until the
// list next changes.
class PropertyListItems {
 public:
  explicit PropertyListItems(TList* owner) : mOwner(owner) {}
  PropertyListItems(const PropertyListItems&) = delete;

  void*& operator[](int index);
  // Makes the owner a copy of the other list.
  PropertyListItems& operator=(const PropertyListItems& other);

 private:
  TList* mOwner;
};

// `Count`: the number of items; assigning sets the count with SetCount.
class PropertyListCount {
 public:
  explicit PropertyListCount(TList* owner) : mOwner(owner) {}
  PropertyListCount(const PropertyListCount&) = delete;

  operator int() const;
  int operator=(int count);
  int operator=(const PropertyListCount& other);

 private:
  TList* mOwner;
};

class TList {
 public:
  explicit TList(TComponent* owner = nullptr);
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;
  virtual ~TList();

  PropertyListItems Items;
  PropertyListCount Count;

  int GetCount() const { return static_cast<int>(mItems.size()); }

  virtual void SetCount(int count);
  virtual void CopyList(TList* other);
  virtual int Add(void* item);
  virtual void Clear();
  virtual void Delete(int index);
  virtual TList* Expand();
  virtual void* First();
  virtual int IndexOf(void* item);
  virtual int Insert(int index, void* item);
  virtual void* Last();
  virtual void Move(int from, int to);
  virtual void Pack();
  virtual int RemoveItem(void* item);

 private:
  friend class PropertyListItems;
  std::vector<void*> mItems;
};
