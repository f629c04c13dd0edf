#pragma once
// Header only.
#include "common/arena.h"

// Builds a list linked through `next`: each Append links a new zeroed node at the end, so the
// list ends with null and holds exactly the nodes appended, also when a reader stops halfway.
template <class Node>
class ListAppender {
 public:
  ListAppender(Arena& arena, Node** head) : arena_(arena), link_(head) { *head = nullptr; }

  // The new last node, or null when memory runs out.
  Node* Append() {
    Node* node = arena_.New<Node>();
    if (node) {
      *link_ = node;
      link_ = &node->next;
    }
    return node;
  }

 private:
  Arena& arena_;
  Node** link_;
};
