/*
 * Creates a control in this process and records how it answers to IObjectSafety; COM must already
 * be initialised on the calling thread.
 */
#include "discovery/object_safety.h"

#include <objsafe.h>
#include <ocidl.h>

#include "common/com_ptr.h"

ObjectSafety AskObjectSafety(const CLSID& clsid) {
  ObjectSafety answer;
  ComPtr<IUnknown> instance;
  answer.created = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, instance.PutVoid());
  // Success without a pointer is turned into a failure, so a success in created means there was an
  // instance to ask.
  if (SUCCEEDED(answer.created) && !instance) answer.created = E_POINTER;
  if (FAILED(answer.created)) return answer;
  ComPtr<IObjectSafety> safety;
  if (instance->QueryInterface(IID_IObjectSafety, safety.PutVoid()) != S_OK || !safety) return answer;
  answer.implemented = true;
  const struct {
    const IID* iid;
    InterfaceSafety* options;
  } asked[] = {{&IID_IDispatch, &answer.dispatch}, {&IID_IPersistPropertyBag, &answer.persistPropertyBag}};
  for (const auto& [iid, options] : asked)
    options->result = safety->GetInterfaceSafetyOptions(*iid, &options->supported, &options->enabled);
  return answer;
}
