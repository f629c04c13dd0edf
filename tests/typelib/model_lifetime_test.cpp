#include "typelib/model_lifetime.h"

#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "common/arena.h"
#include "discovery/control_icon.h"
#include "support/fixtures.h"
#include "support/model_walk.h"
#include "support/scratch_class.h"
#include "typelib/loader.h"

namespace {

long long Kilobytes(SIZE_T bytes) { return static_cast<long long>(bytes / 1024); }

struct MemoryFigures {
  SIZE_T privateBytes;
  SIZE_T workingSet;
  SIZE_T pagefile;
  SIZE_T heapBusy;  // bytes in use in every heap of the process
  DWORD userObjects;
  DWORD gdiObjects;
};

SIZE_T HeapBytesInUse() {
  HANDLE heaps[256];
  DWORD count = GetProcessHeaps(256, heaps);
  SIZE_T busy = 0;
  for (DWORD i = 0; i < count && i < 256; ++i) {
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heaps[i], &entry))
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) busy += entry.cbData;
    HeapUnlock(heaps[i]);
  }
  return busy;
}

MemoryFigures Measure() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
  return {counters.PrivateUsage, counters.WorkingSetSize, counters.PagefileUsage, HeapBytesInUse(),
          GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS), GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)};
}

void Print(const char* when, const MemoryFigures& m) {
  std::printf("%s: private %lld KiB, working set %lld KiB, pagefile %lld KiB, heap in use %lld KiB, "
              "USER objects %lu, GDI objects %lu\n",
              when, Kilobytes(m.privateBytes), Kilobytes(m.workingSet), Kilobytes(m.pagefile), Kilobytes(m.heapBusy),
              m.userObjects, m.gdiObjects);
}


}  // namespace

// Two libraries loaded alternately, each load followed by what the tree does once it has been
// refilled: free the dropped models and destroy the dropped icons.
TEST(ModelLifetime, AThousandAlternatingLoadsLeaveMemoryFlatAndDestroyEveryDroppedIcon) {
  constexpr int kWarmUp = 100;
  constexpr int kLoads = 1000;
  ScratchClass controls[2];
  controls[0].RegisterServer(FixturePathA("variables.dll"));
  controls[1].RegisterServer(FixturePathA("functions.dll"));
  LoadedModel model;
  const IconTally start = CountIcons();
  size_t largestModel = 0;
  MemoryFigures warm{};
  for (int i = 0; i < kLoads; ++i) {
    if (i == kWarmUp) warm = Measure();
    ASSERT_EQ(LoadLibraryInfo(&controls[i % 2].Clsid(), model.info), 0) << "load " << i;
    ASSERT_NE(model.info.icon, nullptr);
    if (model.info.arena->BytesReserved() > largestModel) largestModel = model.info.arena->BytesReserved();
    ReleaseDroppedModels(nullptr);
  }
  const MemoryFigures end = Measure();
  const IconTally icons = CountIcons();

  Print("after the warm-up loads", warm);
  Print("after all loads", end);
  std::printf("largest model: %zu bytes reserved; icons extracted %ld, destroyed %ld\n", largestModel,
              icons.extracted - start.extracted, icons.destroyed - start.destroyed);

  // Every load reserves at least one arena block for its model, so 900 kept models would add
  // 900 times the largest model's reservation; flat means well under a tenth of that.
  const long long allowedGrowth = static_cast<long long>(largestModel) * (kLoads - kWarmUp) / 10;
  EXPECT_LT(static_cast<long long>(end.privateBytes) - static_cast<long long>(warm.privateBytes), allowedGrowth);
  EXPECT_LT(static_cast<long long>(end.workingSet) - static_cast<long long>(warm.workingSet), allowedGrowth);
  EXPECT_LT(static_cast<long long>(end.pagefile) - static_cast<long long>(warm.pagefile), allowedGrowth);
  EXPECT_LT(static_cast<long long>(end.heapBusy) - static_cast<long long>(warm.heapBusy), allowedGrowth);
  // Icons are USER objects with GDI bitmaps (where the platform counts them).
  EXPECT_LE(end.userObjects, warm.userObjects + 2);
  EXPECT_LE(end.gdiObjects, warm.gdiObjects + 4);

  // Every icon but the one still shown has been destroyed.
  EXPECT_EQ(icons.extracted - start.extracted, kLoads);
  EXPECT_EQ(icons.destroyed - start.destroyed, kLoads - 1);
  DropModel(model.info);
  ReleaseDroppedModels(nullptr);
  EXPECT_EQ(CountIcons().destroyed - start.destroyed, kLoads);
}
