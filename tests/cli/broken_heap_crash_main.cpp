// A program that crashes with the console program's crash report in place and its process heap
// out of use, as a damaged library can leave it: "broken" writes over the heap's links between
// its free blocks, as a write past a block or after its release does, and then crashes inside
// the heap; "locked" crashes while another thread holds the heap's lock. Either way the report
// must still say where, with nothing but what it prepared beforehand.
#include <windows.h>

#include <cstring>
#include <initializer_list>

#include "cli/workers/crash_report.h"

namespace {

void BreakTheHeap(HANDLE heap) {
  constexpr size_t kMost = 4096;
  char* freeBlocks[kMost];
  size_t count = 0;
  HeapLock(heap);
  PROCESS_HEAP_ENTRY entry = {};
  while (count < kMost && HeapWalk(heap, &entry))
    if ((entry.wFlags & (PROCESS_HEAP_ENTRY_BUSY | PROCESS_HEAP_REGION | PROCESS_HEAP_UNCOMMITTED_RANGE)) == 0 &&
        entry.cbData >= 2 * sizeof(void*))
      freeBlocks[count++] = static_cast<char*>(entry.lpData);
  HeapUnlock(heap);
  // The links stand at the start of a free block's data or just before it, by the heap's kind.
  for (size_t i = 0; i < count; ++i) std::memset(freeBlocks[i] - 2 * sizeof(void*), 0x41, 4 * sizeof(void*));
  for (size_t size : {24, 100, 520, 4096, 65536}) HeapFree(heap, 0, HeapAlloc(heap, 0, size));
}

DWORD WINAPI HoldTheLock(void* taken) {
  HeapLock(GetProcessHeap());
  SetEvent(taken);
  Sleep(INFINITE);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ReportCrashesAndExit();
  NoteActivity("reading a library that broke the heap");
  if (argc == 2 && std::strcmp(argv[1], "broken") == 0) BreakTheHeap(GetProcessHeap());
  if (argc == 2 && std::strcmp(argv[1], "locked") == 0) {
    HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(CreateThread(nullptr, 0, HoldTheLock, taken, 0, nullptr));
    WaitForSingleObject(taken, INFINITE);
  }
  // A heap that somehow took all of that: crash here instead, with the heap as it is.
  *static_cast<volatile int*>(nullptr) = 1;
  return 0;
}
