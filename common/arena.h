#pragma once
// Implemented in common/arena.cpp.
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

// Owns every record and text of one model, so that the whole model is dropped at once.
// Allocations are zeroed and return null when memory runs out.
class Arena {
 public:
  Arena() = default;
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  void* Allocate(size_t size, size_t align = alignof(std::max_align_t));

  // A value-initialised record of a trivial type, or null.
  template <class T>
  T* New() {
    static_assert(std::is_trivially_destructible_v<T>, "the arena runs no destructors");
    void* p = Allocate(sizeof(T), alignof(T));
    return p ? new (p) T{} : nullptr;
  }

  // A copy of a zero-terminated text, or null.
  char* CopyText(const char* text);
  char* CopyText(const char* text, size_t length);

  size_t BytesRequested() const { return requested_; }
  size_t BytesReserved() const { return reserved_; }

 private:
  struct Block {
    Block* next;
    size_t size;
    size_t used;
  };
  static constexpr size_t kBlockSize = 64 * 1024 - 64;

  Block* head_ = nullptr;
  size_t requested_ = 0;
  size_t reserved_ = 0;
};
