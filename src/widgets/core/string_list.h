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
#include "widgets/core/component.h"

class TStrings;

// One entry of a TStrings. The list keeps name and value equal to those parsed from string.
struct StringItem {
  AnsiString string;
  AnsiString name;   // the text before the first "=", or empty
  AnsiString value;  // the text after the first "=", or empty
  TObject* object = nullptr;
};

// The property objects of a list: bound to it for good, so not copied.
class TStringsProperty {
 public:
  explicit TStringsProperty(TStrings* owner) : owner_(owner) {}
  TStringsProperty(TStringsProperty const&) = delete;
  TStringsProperty& operator=(TStringsProperty const&) = delete;

 protected:
  TStrings* owner_;
  int index_ = 0;  // the index last given to operator[]
};

// Count: read-only.
class PropertyTStringsCount : public TStringsProperty {
 public:
  using TStringsProperty::TStringsProperty;
  operator int() const;
};

// Strings[i]: the entry's string.
class PropertyTStringsStrings : public TStringsProperty {
 public:
  using TStringsProperty::TStringsProperty;
  PropertyTStringsStrings& operator[](int index) {
    index_ = index;
    return *this;
  }
  operator AnsiString() const;  // a copy of the entry's string
  char const* c_str() const;    // the stored string's characters
  AnsiString operator=(AnsiString s);
  AnsiString operator=(PropertyTStringsStrings& other);
};

// Names[i]: the entry's name.
class PropertyTStringsNames : public TStringsProperty {
 public:
  using TStringsProperty::TStringsProperty;
  PropertyTStringsNames& operator[](int index) {
    index_ = index;
    return *this;
  }
  operator AnsiString() const;
  AnsiString operator=(AnsiString n);
  AnsiString operator=(PropertyTStringsNames& other);
};

// Values[name]: the value of the entry that IndexOfName(name) finds.
class PropertyTStringsValues : public TStringsProperty {
 public:
  using TStringsProperty::TStringsProperty;
  PropertyTStringsValues& operator[](AnsiString const& name);
  operator AnsiString() const;
  AnsiString operator=(AnsiString v);
  AnsiString operator=(PropertyTStringsValues& other);
};

// Objects[i]: the attached object.
class PropertyTStringsObjects : public TStringsProperty {
 public:
  using TStringsProperty::TStringsProperty;
  PropertyTStringsObjects& operator[](int index) {
    index_ = index;
    return *this;
  }
  operator TObject*() const;
  TObject* operator=(TObject* object);
  TObject* operator=(PropertyTStringsObjects& other);
};

class TStrings : public TPersistent {
 public:
  TStrings();
  TStrings(TStrings const&) = delete;
  TStrings& operator=(TStrings const&) = delete;
  ~TStrings() override;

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
  // The same, but an index outside the list throws int -1.
  StringItem* ExistingItem(int index);

 private:
  std::vector<std::unique_ptr<StringItem>> items_;
};
