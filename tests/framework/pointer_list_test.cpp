/*
 * Checks a doubly linked list of untyped pointers: appending, searching, copying from another
 * list, removing the tail and clearing. After a change the tests mostly read the list back through
 * one helper, which also checks the links, the tail and the count, so a broken link shows up even
 * where the order looks right. Emptied lists are appended to again, to show that no stale head or
 * tail is left behind.
 */
#include "framework/pointer_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Only the addresses of these elements matter: four distinct pointers to store.
int values[4];

// The stored pointers from head to tail, checking the back links on the way.
std::vector<void*> Contents(const PointerList& list) {
  std::vector<void*> pointers;
  PointerList::Node* previous = nullptr;
  for (PointerList::Node* node = list.Head(); node != nullptr; node = node->next) {
    EXPECT_EQ(node->previous, previous);
    pointers.push_back(node->pointer);
    previous = node;
  }
  // For an empty list the loop does not run and previous is still null, so the tail must be null
  // too.
  EXPECT_EQ(list.Tail(), previous);
  EXPECT_EQ(static_cast<size_t>(list.Count()), pointers.size());
  return pointers;
}

}  // namespace

TEST(PointerList, AppendKeepsOrder) {
  PointerList list;
  EXPECT_TRUE(Contents(list).empty());
  PointerList::Node* first = list.Append(&values[0]);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->pointer, &values[0]);
  list.Append(&values[1]);
  list.Append(&values[2]);
  EXPECT_EQ(Contents(list), (std::vector<void*>{&values[0], &values[1], &values[2]}));
  EXPECT_EQ(list.Head(), first);
}

TEST(PointerList, FindReturnsFirstMatchingNode) {
  PointerList list;
  EXPECT_EQ(list.Find(&values[0]), nullptr);
  PointerList::Node* first = list.Append(&values[0]);
  PointerList::Node* second = list.Append(&values[1]);
  // A second node with the same pointer: duplicates are kept, and Find has to return the earlier
  // node.
  list.Append(&values[0]);
  EXPECT_EQ(list.Find(&values[0]), first);
  EXPECT_EQ(list.Find(&values[1]), second);
  EXPECT_EQ(list.Find(&values[3]), nullptr);
  // No null pointer was stored, so searching for one finds nothing.
  EXPECT_EQ(list.Find(nullptr), nullptr);
}

TEST(PointerList, AppendAllCopiesTheOtherListInOrder) {
  PointerList source;
  source.Append(&values[1]);
  source.Append(&values[2]);
  PointerList target;
  target.Append(&values[0]);
  EXPECT_TRUE(target.AppendAll(source));
  EXPECT_EQ(Contents(target), (std::vector<void*>{&values[0], &values[1], &values[2]}));
  // The nodes are copied, not moved: the source still has its two entries.
  EXPECT_EQ(Contents(source), (std::vector<void*>{&values[1], &values[2]}));
  PointerList empty;
  EXPECT_TRUE(target.AppendAll(empty));
  EXPECT_EQ(target.Count(), 3);
}

TEST(PointerList, RemoveLastUnlinksTheTail) {
  PointerList list;
  list.RemoveLast();  // nothing to remove
  EXPECT_TRUE(Contents(list).empty());
  list.Append(&values[0]);
  list.Append(&values[1]);
  list.RemoveLast();
  EXPECT_EQ(Contents(list), std::vector<void*>{&values[0]});
  EXPECT_EQ(list.Find(&values[1]), nullptr);
  list.RemoveLast();
  EXPECT_TRUE(Contents(list).empty());
  EXPECT_EQ(list.Head(), nullptr);
  // Appending after the last node was removed would go wrong if the tail still pointed to it.
  list.Append(&values[2]);
  EXPECT_EQ(Contents(list), std::vector<void*>{&values[2]});
}

TEST(PointerList, ClearEmptiesAndListStaysUsable) {
  PointerList list;
  // Taken by reference so that the element's own address is stored; a by-value loop variable would
  // give the address of a temporary copy.
  for (int& value : values) list.Append(&value);
  list.Clear();
  EXPECT_TRUE(Contents(list).empty());
  EXPECT_EQ(list.Head(), nullptr);
  list.Append(&values[3]);
  EXPECT_EQ(Contents(list), std::vector<void*>{&values[3]});
}
