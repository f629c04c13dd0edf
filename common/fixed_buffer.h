#pragma once
// Header only; the guarded build's memory comes from common/guarded_memory.cpp.
// A buffer of N elements of T that owns its memory, starts as zeros, and is used as the array
// it stands for. The program's build keeps the elements in place, as a plain array. The tests'
// build (CTRLSCOPE_GUARD_BUFFERS) puts them at the very end of memory of their own, before a
// page that can't be touched, so that a write of one byte past the end faults where it happens.
// Both builds have the same size, so sizeof gives the buffer's bytes in either.
#include <cstddef>
#include <cstring>

#if defined(CTRLSCOPE_GUARD_BUFFERS)
// Zeroed writable memory of bytes bytes, directly followed by a page that can't be read or
// written; null when there is no memory left.
void* AllocateGuarded(size_t bytes);
// Gives back what AllocateGuarded(bytes) handed out.
void FreeGuarded(void* memory, size_t bytes);
// Called with every guarded buffer as its memory is made, until the next call (null: none). A
// test reaches buffers that live only inside a function this way.
using GuardedBufferObserver = void (*)(void* memory, size_t bytes);
void ObserveGuardedBuffers(GuardedBufferObserver observer);
#endif

template <class T, size_t N>
class FixedBuffer {
 public:
  constexpr FixedBuffer() = default;
  FixedBuffer(const FixedBuffer&) = delete;
  FixedBuffer& operator=(const FixedBuffer&) = delete;

  static constexpr size_t size() { return N; }
  operator T*() { return data(); }
  operator const T*() const { return data(); }

#if defined(CTRLSCOPE_GUARD_BUFFERS)
  ~FixedBuffer() {
    if (T* memory = Memory()) FreeGuarded(memory, sizeof(T) * N);
  }
  // The memory is made at first use, so that a buffer with static storage needs no code to run
  // before main.
  T* data() const {
    T* memory = Memory();
    if (!memory) {
      memory = static_cast<T*>(AllocateGuarded(sizeof(T) * N));
      std::memcpy(place_, &memory, sizeof memory);
    }
    return memory;
  }

 private:
  static_assert(sizeof(T) * N >= sizeof(T*), "too small to hold the address of its guarded memory");
  T* Memory() const {
    T* memory;
    std::memcpy(&memory, place_, sizeof memory);
    return memory;
  }
  // Where the plain build keeps the elements; here only the address of the guarded memory.
  alignas(T) mutable unsigned char place_[sizeof(T) * N] = {};
#else
  T* data() { return elements_; }
  const T* data() const { return elements_; }

 private:
  T elements_[N] = {};
#endif
};

static_assert(sizeof(FixedBuffer<char, 60>) == 60 && sizeof(FixedBuffer<wchar_t, 512>) == 1024,
              "a buffer is as large in one build as in the other");
