/*
 * Checks a list of strings with attached objects: lookup by text, name, value and object, editing
 * by index, and the calls to the change hook. Most tests fill a list with Add or AddObject, change
 * it and compare the whole content through ExpectStrings. Two subclasses watch it from inside: one
 * counts ListChanged, the other alters what the getter returns. Bad indexes are treated
 * differently by each operation: reads give empty values, writes through the properties throw an
 * int, inserts clamp, and deletes and moves do nothing.
 */
#include "widgets/core/string_list.h"

#include <gtest/gtest.h>

namespace {

// Counts the change hook; stands in for a view that mirrors the list.
class CountingStrings : public TStrings {
 public:
  void ListChanged() override { ++changes; }
  int changes = 0;
};

// Attached objects; the list never owns them.
TObject* FakeObject(int n) {
  // Static, so the addresses stay the same between calls and can be compared; n must be 0 to 9.
  static TObject objects[10];
  return &objects[n];
}

void ExpectStrings(TStrings& list, std::initializer_list<char const*> expected) {
  // A wrong count leaves this helper before the loop reads entries that are not there; the calling
  // test goes on.
  ASSERT_EQ(static_cast<int>(list.Count), static_cast<int>(expected.size()));
  int i = 0;
  for (char const* s : expected) {
    EXPECT_STREQ(list.Strings[i].c_str(), s) << "entry " << i;
    ++i;
  }
}

TEST(TStringsTest, NameAndValueParsedAtTheFirstEquals) {
  struct Case {
    char const* text;
    char const* name;
    char const* value;
  } const cases[] = {
      {"a=b=c", "a", "b=c"}, {"=x", "", "x"}, {"abc", "", ""}, {"k=", "k", ""}, {"", "", ""},
  };
  TStrings list;
  for (auto const& c : cases) list.Add(c.text);
  for (int i = 0; i < list.Count; ++i) {
    EXPECT_EQ(AnsiString(list.Names[i]), AnsiString(cases[i].name)) << cases[i].text;
    AnsiString value = list.Values[cases[i].name];
    // Three of the entries have an empty name, so a lookup by that name cannot tell which one is
    // meant; the check by index below covers them.
    if (cases[i].name[0] != '\0') {
      EXPECT_EQ(value, AnsiString(cases[i].value)) << cases[i].text;
    }
    EXPECT_EQ(list.GetProperty_ValueByIndex(i), AnsiString(cases[i].value));
  }
}

TEST(TStringsTest, SettingNameOrValueRebuildsTheString) {
  TStrings list;
  list.AddObject("abc", FakeObject(1));
  list.AddObject("k=v", FakeObject(2));

  AnsiString stored = list.Values["zz"];  // name not in the list: empty
  EXPECT_TRUE(stored.IsEmpty());

  // "abc" has no equals sign and so no name; the entry is rebuilt as the empty name, "=" and "x".
  list.SetProperty_ValueByIndex(0, "x");
  EXPECT_STREQ(list.Strings[0].c_str(), "=x");  // old text lost, name empty
  EXPECT_EQ(AnsiString(list.Names[0]), AnsiString(""));

  AnsiString result = (list.Names[1] = "key");
  EXPECT_EQ(result, AnsiString("key"));
  EXPECT_STREQ(list.Strings[1].c_str(), "key=v");
  EXPECT_EQ(static_cast<TObject*>(list.Objects[1]), FakeObject(2));  // object kept

  // The value may hold an equals sign itself, since reading splits at the first one.
  list.Values["key"] = "w=1";
  EXPECT_STREQ(list.Strings[1].c_str(), "key=w=1");
  // Replacing the whole text removes the name as well, but the object stays with the entry.
  list.Strings[1] = "plain";
  EXPECT_EQ(list.IndexOfName("key"), -1);
  EXPECT_EQ(static_cast<TObject*>(list.Objects[1]), FakeObject(2));

  // Writing where there is no entry changes nothing and reports it.
  EXPECT_THROW(list.Values["missing"] = "v", int);
  // Index 2 equals Count, one past the last entry; writing there does not append.
  EXPECT_THROW(list.Strings[2] = "v", int);
  EXPECT_THROW(list.Objects[-1] = FakeObject(3), int);
  EXPECT_EQ(static_cast<int>(list.Count), 2);
  EXPECT_STREQ(list.Strings[5].c_str(), "");
  EXPECT_EQ(static_cast<TObject*>(list.Objects[5]), nullptr);
}

TEST(TStringsTest, SearchesAreExactAndCaseSensitive) {
  TStrings list;
  EXPECT_EQ(list.IndexOf("abc"), -1);
  list.Add("abc");
  list.AddObject("n=1", FakeObject(7));
  list.Add("abc");
  EXPECT_EQ(list.IndexOf("ABC"), -1);
  EXPECT_EQ(list.IndexOf("abc"), 0);
  // Four characters, the last one a zero: the comparison goes by length and does not stop at the
  // zero.
  EXPECT_EQ(list.IndexOf(AnsiString("abc\0", 4)), -1);
  EXPECT_EQ(list.IndexOfName("n"), 1);
  EXPECT_EQ(list.IndexOfName("N"), -1);
  EXPECT_EQ(list.IndexOfObject(FakeObject(7)), 1);
  // Searching for null finds the first entry without an object, here the one made by a plain Add.
  EXPECT_EQ(list.IndexOfObject(nullptr), 0);
}

TEST(TStringsTest, InsertClampsDeleteIgnoresBadIndexes) {
  CountingStrings list;
  list.Add("a");
  list.Add("b");
  list.Add("c");
  list.Insert(100, "end");
  EXPECT_EQ(list.IndexOf("end"), 3);
  list.Insert(-5, "front");
  EXPECT_EQ(list.IndexOf("front"), 0);
  EXPECT_EQ(list.InsertItem(2, "mid", nullptr), 2);
  ExpectStrings(list, {"front", "a", "mid", "b", "c", "end"});

  list.changes = 0;
  list.Delete(10);
  list.Delete(-1);
  EXPECT_EQ(list.changes, 0);
  list.Delete(2);
  EXPECT_EQ(list.changes, 1);
  ExpectStrings(list, {"front", "a", "b", "c", "end"});

  // The count comes first and the position counts from one: position 4 is "c", and of the ten
  // entries asked for two are left to remove.
  list.RemoveItemsAt(10, 4);  // runs past the end: cut
  ExpectStrings(list, {"front", "a", "b"});
}

TEST(TStringsTest, ChangeHookCalls) {
  CountingStrings list;
  list.Clear();
  EXPECT_EQ(list.changes, 0);  // nothing to clear

  list.Add("a");  // once, from filling in the entry
  EXPECT_EQ(list.changes, 1);
  list.Add("b");
  list.Objects[0] = FakeObject(1);  // storing an object is no change
  EXPECT_EQ(list.changes, 2);

  list.Exchange(0, 0);  // nothing moved, still a change
  EXPECT_EQ(list.changes, 3);
  // The index past the end leaves the list as it was, yet the hook is called; Delete with a bad
  // index does not call it.
  list.Exchange(0, 9);
  EXPECT_EQ(list.changes, 4);
  ExpectStrings(list, {"a", "b"});

  // One call for the whole list, not one for each of the two entries.
  list.Clear();
  EXPECT_EQ(list.changes, 5);
  EXPECT_EQ(static_cast<int>(list.Count), 0);
}

TEST(TStringsTest, ExchangeAndMove) {
  TStrings list;
  for (char const* s : {"0", "1", "2", "3", "4"}) list.Add(s);
  list.Exchange(0, 4);
  ExpectStrings(list, {"4", "1", "2", "3", "0"});
  // The second index is where the entry ends up: "1" is taken out and then stands at index 3.
  list.Move(1, 3);
  ExpectStrings(list, {"4", "2", "3", "1", "0"});
  list.Move(4, 0);
  ExpectStrings(list, {"0", "4", "2", "3", "1"});
  // Index 5 equals Count and is out of range here, not a way to name the end; both calls change
  // nothing.
  list.Move(0, 5);
  list.Move(-1, 2);
  ExpectStrings(list, {"0", "4", "2", "3", "1"});
}

TEST(TStringsTest, AssignCopiesStringsAndObjects) {
  TStrings source;
  source.AddObject("x=1", FakeObject(1));
  source.AddObject("y", FakeObject(2));
  CountingStrings copy;
  copy.Add("old");
  // Forgets the call made by Add, so that the count below belongs to Assign alone.
  copy.changes = 0;
  copy.Assign(&source);
  ExpectStrings(copy, {"x=1", "y"});
  // The pointer itself is copied, so both lists refer to the same object.
  EXPECT_EQ(static_cast<TObject*>(copy.Objects[1]), FakeObject(2));
  EXPECT_EQ(AnsiString(copy.Values["x"]), AnsiString("1"));
  // One for the clear, one per entry, one at the end.
  EXPECT_EQ(copy.changes, 4);
}

// A list whose entries read differently from what is stored, as a view's list might.
class ShoutingStrings : public TStrings {
 public:
  // The getter returns a reference, so the altered text needs a home in the list; the next call
  // overwrites it.
  AnsiString const& GetProperty_StringByIndex(int index) override {
    shouted = TStrings::GetProperty_StringByIndex(index) + "!";
    return shouted;
  }
  AnsiString shouted;
};

TEST(TStringsTest, AssignReadsThroughTheVirtualGetters) {
  ShoutingStrings source;
  source.Add("hi");
  TStrings copy;
  copy.Assign(&source);
  // The mark is now part of the stored text, because the copy got what the getter returned and not
  // the "hi" kept inside.
  ExpectStrings(copy, {"hi!"});
}

TEST(TStringsTest, AddStringsIsNotAvailable) {
  TStrings list, other;
  EXPECT_THROW(list.AddStrings(&other), int);
}

TEST(TStringsTest, PropertyCopiesBetweenLists) {
  TStrings a, b;
  a.Add("from a");
  b.Add("b0");
  // Both sides are property objects; the text has to be copied over, not the link to the other
  // list.
  b.Strings[0] = a.Strings[0];
  EXPECT_STREQ(b.Strings[0].c_str(), "from a");
  // Setting an entry from its own stored string is safe.
  b.SetProperty_StringByIndex(0, b.GetProperty_StringByIndex(0));
  EXPECT_STREQ(b.Strings[0].c_str(), "from a");
}

}  // namespace
