// Built into the tests' library only (CTRLSCOPE_GUARD_BUFFERS).
#include <windows.h>

#include <cstring>

#include "common/fixed_buffer.h"

namespace {

GuardedBufferObserver observer = nullptr;

// Buffers that live inside a function come and go by the thousand (one per dimension of an
// array's type text): a few given back are kept for the next of their size.
struct Spare {
  void* memory;
  size_t bytes;
};
constexpr int kMostSpares = 16;
Spare spares[kMostSpares];
int spareCount = 0;

size_t PageSize() {
  static const size_t page = [] {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    return static_cast<size_t>(system.dwPageSize);
  }();
  return page;
}

// The pages that hold bytes bytes; the guard page follows them.
size_t WritablePages(size_t bytes) { return (bytes + PageSize() - 1) / PageSize(); }

}  // namespace

void* AllocateGuarded(size_t bytes) {
  for (int i = 0; i < spareCount; ++i) {
    if (spares[i].bytes != bytes) continue;
    void* memory = spares[i].memory;
    spares[i] = spares[--spareCount];
    std::memset(memory, 0, bytes);
    if (observer) observer(memory, bytes);
    return memory;
  }
  const size_t writable = WritablePages(bytes) * PageSize();
  auto* region = static_cast<char*>(VirtualAlloc(nullptr, writable + PageSize(), MEM_RESERVE, PAGE_NOACCESS));
  if (!region) return nullptr;
  // The last page is only reserved: touching it faults.
  if (!VirtualAlloc(region, writable, MEM_COMMIT, PAGE_READWRITE)) {
    VirtualFree(region, 0, MEM_RELEASE);
    return nullptr;
  }
  char* memory = region + writable - bytes;
  if (observer) observer(memory, bytes);
  return memory;
}

void FreeGuarded(void* memory, size_t bytes) {
  if (!memory) return;
  if (spareCount < kMostSpares) {
    spares[spareCount++] = {memory, bytes};
    return;
  }
  char* region = static_cast<char*>(memory) + bytes - WritablePages(bytes) * PageSize();
  VirtualFree(region, 0, MEM_RELEASE);
}

void ObserveGuardedBuffers(GuardedBufferObserver next) { observer = next; }
