/*
 * Links new nodes at the tail and frees them from either end, while Find walks from the head
 * comparing addresses. The list owns its nodes but never what their pointers refer to.
 */
#include "framework/pointer_list.h"

#include <new>

PointerList::Node* PointerList::Append(void* pointer) noexcept {
  Node* node = new (std::nothrow) Node{tail, nullptr, pointer};
  if (node == nullptr) return nullptr;
  if (tail != nullptr) {
    tail->next = node;
  } else {
    head = node;
  }
  tail = node;
  ++count;
  return node;
}

PointerList::Node* PointerList::Find(const void* pointer) const noexcept {
  for (Node* node = head; node != nullptr; node = node->next) {
    if (node->pointer == pointer) return node;
  }
  return nullptr;
}

// A failure keeps what was already copied: if the third of three appends fails, this list has
// grown by two. The other list must be a different one, since appending to the list being walked
// would keep extending the walk.
bool PointerList::AppendAll(const PointerList& other) noexcept {
  for (Node* node = other.head; node != nullptr; node = node->next) {
    if (Append(node->pointer) == nullptr) return false;
  }
  return true;
}

void PointerList::RemoveLast() noexcept {
  Node* last = tail;
  if (last == nullptr) return;
  tail = last->previous;
  if (tail != nullptr) {
    tail->next = nullptr;
  } else {
    head = nullptr;
  }
  --count;
  delete last;
}

void PointerList::Clear() noexcept {
  Node* node = head;
  while (node != nullptr) {
    Node* next = node->next;
    delete node;
    node = next;
  }
  head = nullptr;
  tail = nullptr;
  count = 0;
}
