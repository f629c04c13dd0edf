#include "present/idl_order.h"

#include "present/idl_text.h"

namespace {

void AddType(const FullType& type, std::vector<Reference>& out) {
  if (type.vt != VT_USERDEFINED) return;
  bool pointer = false;
  for (const FullTypeStep& step : type.steps) pointer = pointer || step.vt == VT_PTR;
  out.push_back({&type.ref, pointer, false});
}

// Only what IDL declares refers to anything: a member that it leaves out doesn't.
void AddFuncs(const std::vector<FullFunc>& funcs, std::vector<Reference>& out) {
  for (const FullFunc& func : funcs) {
    if (!WhyUndeclarable(func).empty()) continue;
    AddType(func.result, out);
    for (const FullParam& param : func.params) AddType(param.type, out);
  }
}

}  // namespace

std::vector<Reference> ReferencesOf(const FullTypeInfo& type) {
  std::vector<Reference> out;
  const FullView& view = type.hasDualInterface ? type.dualInterface : type.view;
  switch (type.kind) {
    case TKIND_INTERFACE:
    case TKIND_DISPATCH:
      // A dispinterface derives from IDispatch without naming it; an interface names its base.
      if ((type.kind == TKIND_INTERFACE || type.hasDualInterface) && !view.impls.empty())
        out.push_back({&view.impls[0].ref, false, true});
      break;
    case TKIND_COCLASS:
      for (const FullImpl& impl : type.view.impls) out.push_back({&impl.ref, false, false});
      break;
    case TKIND_ALIAS: AddType(type.aliased, out); break;
    default: break;
  }
  for (const FullVar& var : type.vars)
    if (WhyUndeclarable(var, type.kind).empty()) AddType(var.type, out);
  AddFuncs(view.funcs, out);
  return out;
}

Need NeedOf(const Reference& reference, TYPEKIND kind) {
  if (reference.base) return Need::kWhole;
  switch (kind) {
    case TKIND_INTERFACE:
    case TKIND_DISPATCH:
    case TKIND_COCLASS:
    case TKIND_MODULE: return Need::kForward;
    case TKIND_RECORD:
    case TKIND_UNION: return reference.pointer ? Need::kForward : Need::kWhole;
    default: return Need::kWhole;  // an alias or an enum has no forward declaration
  }
}

DeclarationOrder OrderDeclarations(const std::vector<std::vector<int>>& needs) {
  const int count = static_cast<int>(needs.size());
  DeclarationOrder result;
  result.cyclic.assign(needs.size(), false);
  result.order.reserve(needs.size());

  // Depth first without recursion: a node is placed after everything it needs.
  enum State : char { kNew, kOpen, kDone };
  std::vector<State> state(needs.size(), kNew);
  struct Frame {
    int node;
    size_t next;
  };
  std::vector<Frame> stack;
  std::vector<size_t> frameOf(needs.size(), 0);  // of an open node
  for (int root = 0; root < count; ++root) {
    if (state[root] != kNew) continue;
    frameOf[root] = stack.size();
    stack.push_back({root, 0});
    state[root] = kOpen;
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next < needs[top.node].size()) {
        int need = needs[top.node][top.next++];
        if (need < 0 || need >= count) continue;
        if (state[need] == kNew) {
          state[need] = kOpen;
          frameOf[need] = stack.size();
          stack.push_back({need, 0});
        } else if (state[need] == kOpen) {
          // Every node of the cycle, from need to this one, needs itself.
          for (size_t k = frameOf[need]; k < stack.size(); ++k) result.cyclic[stack[k].node] = true;
        }
        continue;
      }
      state[top.node] = kDone;
      result.order.push_back(top.node);
      stack.pop_back();
    }
  }
  return result;
}
