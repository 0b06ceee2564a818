// TStrings: an ordered list of strings, each entry also holding the name and the value
// parsed from its string at the first "=" and an attached object pointer (not owned).
//
// Indexes count from 0 towards callers. The list-changing operations are virtual so that
// views over a list (a list box's items) can mirror every change; ListChanged() is the
// hook called after each change of the contents or the order.
//
// Bad indexes: Delete, Exchange and Move ignore them; the getters by index give an empty
// string or a null object; the setters by index (and the Values property with a name that
// is not in the list) throw an int with the value -1 and change nothing.
#pragma once

#include <memory>
#include <vector>

#include "widgets/core/ansi_string.h"

class TObject;
class TStrings;

// One entry of a TStrings. The list keeps name and value equal to those parsed from string.
struct StringItem {
  AnsiString string;
  AnsiString name;   // the text before the first "=", or empty
  AnsiString value;  // the text after the first "=", or empty
  TObject* object = nullptr;
};

// Count: read-only.
class PropertyTStringsCount {
 public:
  explicit PropertyTStringsCount(TStrings* owner) : owner_(owner) {}
  PropertyTStringsCount(PropertyTStringsCount const&) = delete;
  PropertyTStringsCount& operator=(PropertyTStringsCount const&) = delete;
  operator int() const;

 private:
  TStrings* owner_;
};

// Strings[i], Names[i]: an index set by operator[], then read or written.
class PropertyTStringsStrings {
 public:
  explicit PropertyTStringsStrings(TStrings* owner) : owner_(owner) {}
  PropertyTStringsStrings(PropertyTStringsStrings const&) = delete;
  PropertyTStringsStrings& operator[](int index) {
    index_ = index;
    return *this;
  }
  operator AnsiString() const;  // a copy of the entry's string
  char const* c_str() const;    // the stored string's characters
  AnsiString operator=(AnsiString s);
  AnsiString operator=(PropertyTStringsStrings& other);

 private:
  TStrings* owner_;
  int index_ = 0;
};

class PropertyTStringsNames {
 public:
  explicit PropertyTStringsNames(TStrings* owner) : owner_(owner) {}
  PropertyTStringsNames(PropertyTStringsNames const&) = delete;
  PropertyTStringsNames& operator[](int index) {
    index_ = index;
    return *this;
  }
  operator AnsiString() const;
  AnsiString operator=(AnsiString n);
  AnsiString operator=(PropertyTStringsNames& other);

 private:
  TStrings* owner_;
  int index_ = 0;
};

// Values[name]: the index is IndexOfName(name).
class PropertyTStringsValues {
 public:
  explicit PropertyTStringsValues(TStrings* owner) : owner_(owner) {}
  PropertyTStringsValues(PropertyTStringsValues const&) = delete;
  PropertyTStringsValues& operator[](AnsiString const& name);
  operator AnsiString() const;
  AnsiString operator=(AnsiString v);
  AnsiString operator=(PropertyTStringsValues& other);

 private:
  TStrings* owner_;
  int index_ = 0;
};

class PropertyTStringsObjects {
 public:
  explicit PropertyTStringsObjects(TStrings* owner) : owner_(owner) {}
  PropertyTStringsObjects(PropertyTStringsObjects const&) = delete;
  PropertyTStringsObjects& operator[](int index) {
    index_ = index;
    return *this;
  }
  operator TObject*() const;
  TObject* operator=(TObject* object);
  TObject* operator=(PropertyTStringsObjects& other);

 private:
  TStrings* owner_;
  int index_ = 0;
};

class TStrings {
 public:
  TStrings();
  TStrings(TStrings const&) = delete;
  TStrings& operator=(TStrings const&) = delete;
  virtual ~TStrings();

  PropertyTStringsCount Count;
  PropertyTStringsStrings Strings;
  PropertyTStringsNames Names;
  PropertyTStringsValues Values;
  PropertyTStringsObjects Objects;

  virtual int Add(AnsiString const& s);                       // index of the new entry
  virtual int AddObject(AnsiString const& s, TObject* object);
  virtual void AddStrings(TStrings* other);                   // not available: throws -1
  virtual void Append(AnsiString const& s);
  virtual void Assign(TStrings* other);  // copies strings and objects, then ListChanged()
  virtual void Clear();
  virtual void Delete(int index);
  virtual void Exchange(int a, int b);
  virtual int IndexOf(AnsiString const& s);  // -1 when absent; case matters
  virtual int IndexOfObject(TObject* object);
  virtual int IndexOfName(AnsiString const& name);
  virtual void Insert(int index, AnsiString const& s);  // index clamped to 0..Count
  virtual void InsertObject(int index, AnsiString const& s, TObject* object);
  virtual void Move(int from, int to);
  virtual int InsertItem(int index, AnsiString const& s, TObject* object);
  virtual void SetItemContents(StringItem* item, AnsiString const& s, TObject* object);
  virtual void ListChanged();

  virtual int GetProperty_Count();
  virtual AnsiString const& GetProperty_StringByIndex(int index);
  virtual AnsiString const& SetProperty_StringByIndex(int index, AnsiString const& s);
  virtual TObject* GetProperty_ObjectByIndex(int index);
  virtual TObject* SetProperty_ObjectByIndex(int index, TObject* object);
  virtual AnsiString const& GetProperty_NameByIndex(int index);
  virtual AnsiString const& SetProperty_NameByIndex(int index, AnsiString const& n);
  virtual AnsiString const& GetProperty_ValueByIndex(int index);
  virtual AnsiString const& SetProperty_ValueByIndex(int index, AnsiString const& v);

  // Removes count entries from position at, counted from 1 (the form in which views that
  // mirror the list override it); positions outside the list are ignored. Calls
  // ListChanged() when at least one entry went.
  virtual void RemoveItemsAt(int count, int at);

 protected:
  // The entry at index (0-based), or null outside the list.
  StringItem* ItemAt(int index);

 private:
  std::vector<std::unique_ptr<StringItem>> items_;
};
