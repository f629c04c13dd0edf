/*
 * Hands out zeroed memory from a chain of malloc blocks, each a header followed by its data. Only
 * the head block is tried for a request; when it has no room, a new block goes in front of it or,
 * for a large request, behind it. Nothing is freed singly, so pointers last as long as the arena.
 */
#include "common/arena.h"

#include <cstdlib>

Arena::~Arena() {
  while (head_) {
    Block* next = head_->next;
    std::free(head_);
    head_ = next;
  }
}

void* Arena::Allocate(size_t size, size_t align) {
  if (size == 0) size = 1;
  const size_t header = (sizeof(Block) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
  if (head_) {
    // Rounds up to a power-of-two align: used 13 with align 8 gives (13 + 7) & ~7 = 16.
    size_t offset = (head_->used + align - 1) & ~(align - 1);
    if (offset <= head_->size && size <= head_->size - offset) {
      head_->used = offset + size;
      requested_ += size;
      char* p = reinterpret_cast<char*>(head_) + header + offset;
      std::memset(p, 0, size);
      return p;
    }
  }
  // A new block; an oversized request gets one of its own.
  size_t capacity = size + align > kBlockSize ? size + align : kBlockSize;
  // If size + align wrapped round, capacity is kBlockSize, less than size, and the request fails
  // here.
  if (capacity < size) return nullptr;
  auto* block = static_cast<Block*>(std::malloc(header + capacity));
  if (!block) return nullptr;
  block->size = capacity;
  block->used = 0;
  reserved_ += header + capacity;
  if (head_ && capacity != kBlockSize && head_->size - head_->used > 256) {
    // Keep filling the current block; the big one goes behind it.
    block->next = head_->next;
    head_->next = block;
    block->used = size;
    requested_ += size;
    char* p = reinterpret_cast<char*>(block) + header;
    std::memset(p, 0, size);
    return p;
  }
  block->next = head_;
  head_ = block;
  // Recurses once at most: the new head is empty and has room for size + align.
  return Allocate(size, align);
}

char* Arena::CopyText(const char* text, size_t length) {
  auto* copy = static_cast<char*>(Allocate(length + 1, 1));
  if (copy) std::memcpy(copy, text, length);
  return copy;
}

char* Arena::CopyText(const char* text) { return CopyText(text, std::strlen(text)); }
