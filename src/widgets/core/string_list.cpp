// TStrings: list of strings with name=value parsing and attached objects.
#include "widgets/core/string_list.h"

#include <algorithm>
#include <cstring>

namespace {

// Keeps an ordered list of strings, each entry split at its first "=" into a name and a value, and
// lets callers reach the parts through subscripted property objects. A subscript stores an index
// in the property object, and the read or assignment that follows hands that index to the owner's
// virtual accessor. Text enters an entry through SetItemContents, which keeps name and value in
// step with the string. The getters return references, so a missing entry is answered with one
// shared empty string that outlives the call.
AnsiString const& EmptyString() {
  static AnsiString const empty;
  return empty;
}

}  // namespace

// ---- property objects ----

PropertyTStringsCount::operator int() const { return owner_->GetProperty_Count(); }

PropertyTStringsStrings::operator AnsiString() const { return owner_->GetProperty_StringByIndex(index_); }
// The pointer leads into the stored string itself, so it must not be used after that entry is
// changed or removed.
char const* PropertyTStringsStrings::c_str() const { return owner_->GetProperty_StringByIndex(index_).c_str(); }
AnsiString PropertyTStringsStrings::operator=(AnsiString s) { return owner_->SetProperty_StringByIndex(index_, s); }
AnsiString PropertyTStringsStrings::operator=(PropertyTStringsStrings& other) {
  // A source index outside the other list reads as an empty string here, while a bad target index
  // makes the setter below throw.
  AnsiString s = other.owner_->GetProperty_StringByIndex(other.index_);
  return owner_->SetProperty_StringByIndex(index_, s);
}

PropertyTStringsNames::operator AnsiString() const { return owner_->GetProperty_NameByIndex(index_); }
AnsiString PropertyTStringsNames::operator=(AnsiString n) { return owner_->SetProperty_NameByIndex(index_, n); }
AnsiString PropertyTStringsNames::operator=(PropertyTStringsNames& other) {
  AnsiString n = other.owner_->GetProperty_NameByIndex(other.index_);
  return owner_->SetProperty_NameByIndex(index_, n);
}

PropertyTStringsValues& PropertyTStringsValues::operator[](AnsiString const& name) {
  // The name is looked up once and only its position is kept. An absent name leaves -1, so a later
  // read gives the empty string and a later assignment throws instead of adding an entry.
  index_ = owner_->IndexOfName(name);
  return *this;
}
PropertyTStringsValues::operator AnsiString() const { return owner_->GetProperty_ValueByIndex(index_); }
AnsiString PropertyTStringsValues::operator=(AnsiString v) { return owner_->SetProperty_ValueByIndex(index_, v); }
AnsiString PropertyTStringsValues::operator=(PropertyTStringsValues& other) {
  AnsiString v = other.owner_->GetProperty_ValueByIndex(other.index_);
  return owner_->SetProperty_ValueByIndex(index_, v);
}

PropertyTStringsObjects::operator TObject*() const { return owner_->GetProperty_ObjectByIndex(index_); }
TObject* PropertyTStringsObjects::operator=(TObject* object) {
  return owner_->SetProperty_ObjectByIndex(index_, object);
}
TObject* PropertyTStringsObjects::operator=(PropertyTStringsObjects& other) {
  return owner_->SetProperty_ObjectByIndex(index_, other.owner_->GetProperty_ObjectByIndex(other.index_));
}

// ---- TStrings ----

TStrings::TStrings() : Count(this), Strings(this), Names(this), Values(this), Objects(this) {}

TStrings::~TStrings() {
  // Only the entries go here: a subclass's RemoveItemsAt is no longer reachable.
  items_.clear();
}

StringItem* TStrings::ItemAt(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

int TStrings::Add(AnsiString const& s) { return InsertItem(GetProperty_Count(), s, nullptr); }

int TStrings::AddObject(AnsiString const& s, TObject* object) { return InsertItem(GetProperty_Count(), s, object); }

void TStrings::AddStrings(TStrings*) { throw -1; }

void TStrings::Append(AnsiString const& s) { Add(s); }

void TStrings::Assign(TStrings* other) {
  Clear();
  for (int i = 0; i < other->Count; ++i) {
    AnsiString s = other->Strings[i];
    AddObject(s, other->Objects[i]);
  }
  // By now every entry is in the list, whereas the calls made during the loop come from
  // SetItemContents, before InsertItem has inserted the entry.
  ListChanged();
}

// An empty list passes a count of 0, on which RemoveItemsAt returns at once without calling
// ListChanged.
void TStrings::Clear() { RemoveItemsAt(GetProperty_Count(), 1); }

void TStrings::Delete(int index) {
  if (index < 0) return;  // keeps index + 1 from reaching a valid position by wrapping
  // The count comes first and the position is counted from 1: Delete(0) becomes RemoveItemsAt(1,
  // 1).
  RemoveItemsAt(1, index + 1);
}

void TStrings::Exchange(int a, int b) {
  StringItem* first = ItemAt(a);
  StringItem* second = ItemAt(b);
  if (first != nullptr && second != nullptr) {
    // Only the owning pointers change places, so each StringItem keeps its address.
    std::swap(items_[static_cast<size_t>(a)], items_[static_cast<size_t>(b)]);
  }
  ListChanged();
}

void TStrings::Move(int from, int to) {
  if (from != to && ItemAt(from) != nullptr && ItemAt(to) != nullptr) {
    auto begin = items_.begin();
    if (from < to) {
      // The entries between the two positions shift by one towards the gap. With A B C D, Move(1,
      // 3) gives A C D B, and the branch below turns Move(3, 1) into A D B C.
      std::rotate(begin + from, begin + from + 1, begin + to + 1);
    } else {
      std::rotate(begin + to, begin + from, begin + from + 1);
    }
  }
  ListChanged();
}

int TStrings::IndexOf(AnsiString const& s) {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->string == s) return static_cast<int>(i);
  }
  return -1;
}

int TStrings::IndexOfObject(TObject* object) {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->object == object) return static_cast<int>(i);
  }
  return -1;
}

int TStrings::IndexOfName(AnsiString const& name) {
  for (size_t i = 0; i < items_.size(); ++i) {
    // An entry without "=" has an empty name, so searching for an empty name finds the first such
    // entry.
    if (items_[i]->name == name) return static_cast<int>(i);
  }
  return -1;
}

void TStrings::Insert(int index, AnsiString const& s) { InsertItem(index, s, nullptr); }

void TStrings::InsertObject(int index, AnsiString const& s, TObject* object) { InsertItem(index, s, object); }

int TStrings::InsertItem(int index, AnsiString const& s, TObject* object) {
  auto item = std::make_unique<StringItem>();
  SetItemContents(item.get(), s, object);
  // An index below 0 inserts at the front and one past the end appends; the position really used
  // is what the caller gets back.
  int at = std::clamp(index, 0, static_cast<int>(items_.size()));
  items_.insert(items_.begin() + at, std::move(item));
  return at;
}

void TStrings::SetItemContents(StringItem* item, AnsiString const& s, TObject* object) {
  // Parse into new strings first, so that s may be one of the entry's own strings.
  AnsiString text(s);
  AnsiString name;
  AnsiString value;
  char const* bytes = text.c_str();
  // For "k=v=w" the first "=" is at 1, so name is "k" and value is the remaining 5 - 1 - 1 = 3
  // characters, "v=w". Without any "=" both stay empty.
  if (void const* equals = std::memchr(bytes, '=', static_cast<size_t>(text.Length()))) {
    int at = static_cast<int>(static_cast<char const*>(equals) - bytes);
    name.SetString(bytes, at);
    value.SetString(bytes + at + 1, text.Length() - at - 1);
  }
  item->string = text;
  item->name = name;
  item->value = value;
  item->object = object;
  ListChanged();
}

void TStrings::ListChanged() {}

void TStrings::RemoveItemsAt(int count, int at) {
  if (count <= 0) return;
  int size = static_cast<int>(items_.size());
  if (at < 1 || at > size) return;
  // The count is cut to what is left from the position on. With 5 entries, a count of 10 at
  // position 4 gives last = 3 + min(10, 2) = 5, so entries 3 and 4 (0-based) go.
  int last = at - 1 + std::min(count, size - (at - 1));  // one past the last, 0-based
  items_.erase(items_.begin() + (at - 1), items_.begin() + last);
  ListChanged();
}

int TStrings::GetProperty_Count() { return static_cast<int>(items_.size()); }

AnsiString const& TStrings::GetProperty_StringByIndex(int index) {
  StringItem* item = ItemAt(index);
  return item != nullptr ? item->string : EmptyString();
}

AnsiString const& TStrings::SetProperty_StringByIndex(int index, AnsiString const& s) {
  StringItem* item = ItemAt(index);
  if (item == nullptr) throw -1;
  // SetItemContents overwrites the object as well, so the present one is passed back in to keep
  // it.
  SetItemContents(item, s, item->object);
  return item->string;
}

TObject* TStrings::GetProperty_ObjectByIndex(int index) {
  StringItem* item = ItemAt(index);
  return item != nullptr ? item->object : nullptr;
}

TObject* TStrings::SetProperty_ObjectByIndex(int index, TObject* object) {
  StringItem* item = ItemAt(index);
  if (item == nullptr) throw -1;
  item->object = object;
  return object;
}

AnsiString const& TStrings::GetProperty_NameByIndex(int index) {
  StringItem* item = ItemAt(index);
  return item != nullptr ? item->name : EmptyString();
}

AnsiString const& TStrings::SetProperty_NameByIndex(int index, AnsiString const& n) {
  StringItem* item = ItemAt(index);
  if (item == nullptr) throw -1;
  // The joined text is parsed again. An entry "plain" has no value, so naming it "k" turns its
  // string into "k="; a name "a=b" would split at its own "=" and leave "a" as the name.
  SetItemContents(item, n + "=" + item->value, item->object);
  return item->name;
}

AnsiString const& TStrings::GetProperty_ValueByIndex(int index) {
  StringItem* item = ItemAt(index);
  return item != nullptr ? item->value : EmptyString();
}

AnsiString const& TStrings::SetProperty_ValueByIndex(int index, AnsiString const& v) {
  StringItem* item = ItemAt(index);
  if (item == nullptr) throw -1;
  // A value may itself contain "=", since the split is made at the first one. An entry "plain" has
  // an empty name, so giving it the value "v" turns its string into "=v".
  SetItemContents(item, item->name + "=" + v, item->object);
  return item->value;
}
