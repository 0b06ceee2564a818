/*
 * Exercises a growable list of untyped pointers, both through its methods and through its Count
 * and Items properties. Each test builds its own lists and compares their whole contents by way of
 * ItemsOf. Growing fills new slots with null, and nulls count as items until Pack removes them.
 * Bad positions are handled differently by each operation: Delete and Move ignore them, Insert
 * pads or goes to the front, and a negative subscript throws.
 */
#include "widgets/core/pointer_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Only the addresses matter, as three distinct non-null pointers.
int a, b, c;
void* const A = &a;
void* const B = &b;
void* const C = &c;

std::vector<void*> ItemsOf(TList& list) {
  std::vector<void*> out;
  // The loop stops at the count because a subscript past the end would lengthen the list being
  // read.
  for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.Items[i]);
  return out;
}

TEST(PointerList, InsertBeyondTheEndPadsWithNulls) {
  TList list(nullptr);
  // Index 5 in an empty list leaves nulls at 0 to 4, and the result is 5 + 1.
  EXPECT_EQ(list.Insert(5, A), 6);  // the position counted from 1
  EXPECT_EQ(ItemsOf(list), (std::vector<void*>{nullptr, nullptr, nullptr, nullptr, nullptr, A}));

  EXPECT_EQ(list.Insert(0, B), 1);
  EXPECT_EQ(list.Insert(-4, C), 1);  // before the start: at the front
  EXPECT_EQ(list.First(), C);
  EXPECT_EQ(list.Items[1], B);
  EXPECT_EQ(list.Last(), A);
  EXPECT_EQ(list.GetCount(), 8);
}

TEST(PointerList, AddDeleteIndexOfRemoveItem) {
  TList list;
  EXPECT_EQ(list.Add(A), 0);
  EXPECT_EQ(list.Add(B), 1);
  EXPECT_EQ(list.Add(A), 2);
  EXPECT_EQ(list.IndexOf(A), 0);
  EXPECT_EQ(list.IndexOf(C), -1);

  // Only the first of two equal items goes.
  EXPECT_EQ(list.RemoveItem(A), 0);
  EXPECT_EQ(ItemsOf(list), (std::vector<void*>{B, A}));
  EXPECT_EQ(list.RemoveItem(C), -1);

  list.Delete(5);   // out of range: ignored
  list.Delete(-1);
  list.Delete(0);
  EXPECT_EQ(ItemsOf(list), (std::vector<void*>{A}));
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.First(), nullptr);
  EXPECT_EQ(list.Last(), nullptr);
}

TEST(PointerList, PackRemovesNullsAndKeepsOrder) {
  TList list;
  list.Add(nullptr);
  list.Add(A);
  list.Add(nullptr);
  list.Add(B);
  list.Add(nullptr);
  list.Pack();
  EXPECT_EQ(ItemsOf(list), (std::vector<void*>{A, B}));
}

TEST(PointerList, SetCountAndCountProperty) {
  TList list;
  list.Add(A);
  list.Add(B);
  list.Add(C);
  list.SetCount(-1);
  EXPECT_EQ(list.GetCount(), 3);
  list.SetCount(1);
  EXPECT_EQ(ItemsOf(list), (std::vector<void*>{A}));

  // Growing again gives nulls: the B and C cut off by SetCount(1) do not come back.
  EXPECT_EQ(list.Count = 4, 4);
  EXPECT_EQ(ItemsOf(list), (std::vector<void*>{A, nullptr, nullptr, nullptr}));
  EXPECT_EQ(list.Count = -2, 4);  // a negative count changes nothing; the count is the result

  TList other;
  // Assigning one property to another must carry the number over, not the list it belongs to.
  other.Count = list.Count;
  EXPECT_EQ(static_cast<int>(other.Count), 4);
}

TEST(PointerList, ItemsSubscriptGrowsAndRefersToTheSlot) {
  TList list;
  void*& slot = list.Items[3];
  EXPECT_EQ(list.GetCount(), 4);
  EXPECT_EQ(slot, nullptr);
  slot = A;
  EXPECT_EQ(list.Last(), A);

  list.Items[0] = B;
  EXPECT_EQ(list.First(), B);
  // The exception is a plain int, and the failed access leaves the count alone.
  EXPECT_THROW(list.Items[-1], int);
  EXPECT_EQ(list.GetCount(), 4);
}

TEST(PointerList, ItemsAssignmentCopiesTheList) {
  TList source, target;
  source.Add(A);
  source.Add(nullptr);
  source.Add(B);
  target.Add(C);
  target.Items = source.Items;
  EXPECT_EQ(ItemsOf(target), (std::vector<void*>{A, nullptr, B}));
  EXPECT_EQ(ItemsOf(source), (std::vector<void*>{A, nullptr, B}));

  target.CopyList(&target);  // copying a list onto itself keeps it
  EXPECT_EQ(target.GetCount(), 3);
  EXPECT_EQ(target.Expand(), &target);
}

TEST(PointerList, Move) {
  TList list;
  list.Add(A);
  list.Add(B);
  list.Add(C);
  // The target is the item's index after the move: A leaves 0, B and C shift down, and A lands at
  // 2.
  list.Move(0, 2);
  EXPECT_EQ(ItemsOf(list), (std::vector<void*>{B, C, A}));
  list.Move(2, 0);
  EXPECT_EQ(ItemsOf(list), (std::vector<void*>{A, B, C}));
  list.Move(1, 7);  // out of range: ignored
  list.Move(-1, 0);
  EXPECT_EQ(ItemsOf(list), (std::vector<void*>{A, B, C}));
}

}  // namespace
