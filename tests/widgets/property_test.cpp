/*
 * Proves that a property member can be used like a plain field while its reads and writes go
 * through the owner's virtual methods. Each property class only needs Widget to be declared, but
 * Widget holds the properties by value, so the classes come first, then Widget, then the access
 * macros that name its members, and last the tests. The tests compare what an expression yields
 * with the owner's raw fields and call counters. The last test uses the kinds that hold their own
 * value and have no owner.
 */
#include "widgets/core/property.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class Widget;

class PropertyLeft : public TProperty<PropertyLeft, Widget, int> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyLeft)
};

class PropertyVisible : public TProperty<PropertyVisible, Widget, bool> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyVisible)
};

class PropertyLabel : public TProperty<PropertyLabel, Widget, AnsiString const&, AnsiString> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyLabel)
};

class PropertyShowing : public TReadOnlyProperty<PropertyShowing, Widget, bool> {
 public:
  KOVA_READONLY_PROPERTY_MEMBERS(PropertyShowing)
};

class PropertyCells : public TIndexedProperty<PropertyCells, Widget, int> {
 public:
  KOVA_INDEXED_PROPERTY_MEMBERS(PropertyCells)
};

// A small owner: Left is clamped to 0..100 by its setter, and the calls are counted.
class Widget {
 public:
  PropertyLeft Left{this};
  PropertyVisible Visible{this};
  PropertyLabel Label{this};
  PropertyShowing Showing{this};
  PropertyCells Cells{this};

  virtual ~Widget() = default;
  virtual int GetProperty_Left() {
    ++gets;
    return left;
  }
  // Returns the stored value, not the argument: 250 is clamped and gives 100. That result is what
  // an assignment to Left yields.
  virtual int SetProperty_Left(int value) {
    ++sets;
    left = std::clamp(value, 0, 100);
    return left;
  }
  virtual bool GetProperty_Visible() { return visible; }
  virtual bool SetProperty_Visible(bool value) { return visible = value; }
  virtual AnsiString const& GetProperty_Label() { return label; }
  // The added mark makes the stored text differ from the one passed in, so a test can tell which
  // of the two came back.
  virtual AnsiString const& SetProperty_Label(AnsiString const& value) {
    label = value;
    label += "!";
    return label;
  }
  virtual bool GetProperty_Showing() { return visible && left > 0; }
  // The index is used as it is, so callers must keep it within 0 to 3.
  virtual int GetProperty_Cells(int i) { return cells[i]; }
  virtual int SetProperty_Cells(int i, int v) { return cells[i] = v; }

  int left = 0;
  bool visible = false;
  AnsiString label;
  int cells[4] = {10, 20, 30, 40};
  int gets = 0;
  int sets = 0;
};

// A subclass overrides the getter: the same property class reaches the override.
class Mirror : public Widget {
 public:
  // This override leaves gets alone, so reads of a Mirror are not counted.
  int GetProperty_Left() override { return -left; }
};

}  // namespace

KOVA_PROPERTY_ACCESS(PropertyLeft, Left)
KOVA_PROPERTY_ACCESS(PropertyVisible, Visible)
KOVA_PROPERTY_ACCESS(PropertyLabel, Label)
KOVA_READONLY_PROPERTY_ACCESS(PropertyShowing, Showing)
KOVA_INDEXED_PROPERTY_ACCESS(PropertyCells, Cells)

namespace {

TEST(Property, AssignmentGoesThroughTheSetterAndYieldsItsResult) {
  Widget w;
  EXPECT_EQ(w.Left = 250, 100);  // the stored value, not the one written
  EXPECT_EQ(w.left, 100);
  EXPECT_EQ(static_cast<int>(w.Left), 100);
  EXPECT_EQ(w.sets, 1);
  // The one read is the cast above; the assignment took its result from the setter.
  EXPECT_EQ(w.gets, 1);

  EXPECT_EQ(w.Label = AnsiString("go"), AnsiString("go!"));
  EXPECT_EQ(static_cast<AnsiString const&>(w.Label), AnsiString("go!"));
  EXPECT_TRUE(w.Visible = true);
}

TEST(Property, CopyingBetweenOwnersReadsTheSourceAndWritesTheTarget) {
  Widget a, b;
  b.left = 40;
  a.left = 7;
  // The value is copied, not the property object: b's getter runs once, a's setter runs once, and
  // a.Left still belongs to a.
  EXPECT_EQ(a.Left = b.Left, 40);
  EXPECT_EQ(a.left, 40);
  EXPECT_EQ(b.left, 40);
  EXPECT_EQ(b.gets, 1);
  EXPECT_EQ(b.sets, 0);
  EXPECT_EQ(a.gets, 0);
  EXPECT_EQ(a.sets, 1);

  // The source's getter is its own override.
  Mirror m;
  m.left = 30;
  a.Left = m.Left;
  EXPECT_EQ(a.left, 0);  // -30, clamped by a's setter
  EXPECT_EQ(static_cast<int>(m.Left), -30);

  b.label = "title";
  a.Label = b.Label;
  // b.label was filled directly, so only a's setter added a mark.
  EXPECT_EQ(a.label, AnsiString("title!"));
}

TEST(Property, ReadOnlyAndIndexed) {
  Widget w;
  EXPECT_FALSE(w.Showing);
  w.Visible = true;
  w.Left = 5;
  EXPECT_TRUE(w.Showing);

  EXPECT_EQ(static_cast<int>(w.Cells[2]), 30);
  EXPECT_EQ(w.Cells[1] = 7, 7);
  // Two subscripts of one property in one expression keep their own positions.
  w.Cells[0] = w.Cells[3];
  EXPECT_EQ(w.cells[0], 40);
  EXPECT_EQ(w.cells[3], 40);
  w.Cells[3] = w.Cells[1];
  EXPECT_EQ(w.cells[3], 7);
  EXPECT_EQ(w.cells[1], 7);
}

TEST(Property, PlainValueKindsNeedNoOwner) {
  PropertyInteger i;
  PropertyBool b;
  PropertyString s;
  EXPECT_EQ(static_cast<int32_t>(i), 0);
  EXPECT_FALSE(b);
  EXPECT_TRUE(static_cast<AnsiString const&>(s).IsEmpty());

  EXPECT_EQ(i = 42, 42);
  EXPECT_TRUE(b = true);
  EXPECT_EQ(s = AnsiString("abc"), AnsiString("abc"));
  EXPECT_STREQ(s.c_str(), "abc");

  PropertyInteger i2;
  PropertyString s2;
  // These copies take the value of the moment, so the later changes to i and s do not reach i2 and
  // s2.
  i2 = i;
  s2 = s;
  i = 1;
  s = AnsiString("x");
  EXPECT_EQ(static_cast<int32_t>(i2), 42);
  EXPECT_EQ(static_cast<AnsiString const&>(s2), AnsiString("abc"));
}

}  // namespace
