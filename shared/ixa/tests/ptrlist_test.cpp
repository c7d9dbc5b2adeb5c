/*
 * Tests PtrList and DynList. A PtrList grows in steps of 256, and its Item returns nullptr for any
 * index outside the list. A DynList owns its items: Remove drops each occurrence of a pointer but
 * deletes it once, and Clear and destruction delete whatever remains.
 */
#include "shared/ixa/ptrlist.h"

#include <gtest/gtest.h>

namespace {

// Counts destructions through a shared counter. The virtual destructor lets deletion through the
// list reach it.
struct Counted {
  explicit Counted(int* destroyed) : destroyed_(destroyed) {}
  virtual ~Counted() { ++*destroyed_; }
  int* destroyed_;
};

TEST(PtrList, CapacityGrowsInSteps) {
  PtrList list;
  int items[300];
  list.Add(&items[0]);
  // Capacity is 256 after one add, and 512 once 300 items are held.
  EXPECT_EQ(list.Capacity(), 256);
  for (int i = 1; i < 300; ++i) list.Add(&items[i]);
  EXPECT_EQ(list.Capacity(), 512);
  EXPECT_EQ(list.Count(), 300);
  EXPECT_EQ(list.Item(299), &items[299]);
  EXPECT_EQ(list.Item(300), nullptr);
  EXPECT_EQ(list.Item(-1), nullptr);
}

TEST(PtrList, InsertAndIndexOf) {
  PtrList list;
  int a, b, c;
  list.Add(&a);
  list.Add(&c);
  list.Insert(1, &b);
  EXPECT_EQ(list.IndexOf(&b), 1);
  EXPECT_EQ(list.IndexOf(&c), 2);
  EXPECT_FALSE(list.Contains(nullptr));
}

// twice is added at two positions. Remove drops both but deletes it once. A pointer the list does
// not hold returns false and is not deleted.
TEST(DynList, RemovingDropsEveryOccurrenceAndDestroysOnce) {
  int destroyed = 0;
  DynList<Counted> list;
  auto* twice = new Counted(&destroyed);
  auto* other = new Counted(&destroyed);
  list.Add(twice);
  list.Add(other);
  list.Add(twice);
  EXPECT_TRUE(list.Remove(twice));
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0], other);
  Counted stranger(&destroyed);
  EXPECT_FALSE(list.Remove(&stranger));  // not ours: left alone
  EXPECT_EQ(destroyed, 1);
}

TEST(DynList, ClearAndDestructionDestroyTheItems) {
  int destroyed = 0;
  {
    DynList<Counted> list;
    for (int i = 0; i < 3; ++i) list.Add(new Counted(&destroyed));
    list.Clear();
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(list.Count(), 0);
    list.Add(new Counted(&destroyed));
  }
  EXPECT_EQ(destroyed, 4);
}

}  // namespace
