#pragma once

// A small doubly linked list of pointers, in the order they were appended. Not thread-safe.
class PointerList {
 public:
  struct Node {
    Node* previous;
    Node* next;
    void* pointer;
  };

  PointerList() noexcept = default;
  ~PointerList() { Clear(); }
  PointerList(const PointerList&) = delete;
  PointerList& operator=(const PointerList&) = delete;

  // The new node, or null when it cannot be allocated (the list is then unchanged).
  Node* Append(void* pointer) noexcept;
  // The first node holding pointer, or null.
  Node* Find(const void* pointer) const noexcept;
  // Appends the other list's pointers in order; false at the first failed Append.
  bool AppendAll(const PointerList& other) noexcept;
  // Frees the last node; nothing happens on an empty list.
  void RemoveLast() noexcept;
  void Clear() noexcept;

  int Count() const noexcept { return count; }
  Node* Head() const noexcept { return head; }
  Node* Tail() const noexcept { return tail; }

 private:
  Node* head = nullptr;
  Node* tail = nullptr;
  int count = 0;
};
