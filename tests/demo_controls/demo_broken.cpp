// "_Broken Demo Control": registered, with a library, but its class factory makes no instance.
#include <iterator>

#include "demo_broken_library.h"
#include "demo_server.h"

namespace {

HRESULT RefuseInstance(REFIID, void** object) {
  if (object) *object = nullptr;
  return E_FAIL;
}

const DemoInterfaceKey kBrokenInterfaces[] = {
    {IID_IBrokenDemo, L"IBrokenDemo", true},
};

}  // namespace

const DemoClass demoClass = {
    CLSID_BrokenDemo, L"_Broken Demo Control", &LIBID_BrokenDemoLib, kBrokenInterfaces, std::size(kBrokenInterfaces),
    RefuseInstance,
};
