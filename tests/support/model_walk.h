#pragma once
// Small helpers for tests that look into a model.
#include <functional>
#include <string>
#include <vector>

#include "typelib/model.h"
#include "typelib/model_lifetime.h"

// A model loaded by a test; dropped, freed and its icon destroyed when the test ends, the way
// the tree does once it no longer shows the model.
struct LoadedModel {
  LibraryInfo info{};
  LoadedModel() = default;
  LoadedModel(const LoadedModel&) = delete;
  LoadedModel& operator=(const LoadedModel&) = delete;
  ~LoadedModel() {
    DropModel(info);
    ReleaseDroppedModels(nullptr);
  }
};

// The number of nodes of a list linked through next.
template <class Node>
int ListLength(const Node* head) {
  int n = 0;
  for (; head; head = head->next) ++n;
  return n;
}

// The names of a list's nodes, in order.
template <class Node>
std::vector<std::string> ListNames(const Node* head) {
  std::vector<std::string> names;
  for (; head; head = head->next) names.push_back(head->name ? head->name : "<null>");
  return names;
}

// The node of a list at index, or null.
template <class Node>
const Node* ListAt(const Node* head, int index) {
  for (; head && index > 0; --index) head = head->next;
  return head;
}

// The header of the record an entry's kind points at, or null.
const DocHeader* EntryRecord(const TypeEntry& entry);

// Every name, kind, count and type text of the model, one line each: equal models give equal
// texts.
std::string DescribeModel(const LibraryInfo& info);

// Every record of the model, each once: the types' own, their members, functions and
// properties, and the interfaces and dispinterfaces read for duals and coclasses with theirs.
void ForEachRecord(const LibraryInfo& info, const std::function<void(const DocHeader*)>& visit);

// The entry whose record has this name, or null.
const TypeEntry* FindEntry(const LibraryInfo& info, const char* name);
