#include "present/idl_plan.h"

#include <set>
#include <utility>

#include "present/idl_order.h"

namespace {

class Planner {
 public:
  explicit Planner(const FullLibrary& library) : library_(library) {}

  IdlPlan Run() {
    Plan();
    return std::move(plan_);
  }

 private:
  // The nodes that node depends on, with their needs: its references and, for a dispinterface
  // declared by an interface, that interface. A reference to another library's type that a
  // type of this library shares the name with goes to this library's. outside: as declared
  // outside the library block.
  std::vector<std::pair<int, Need>> FindTargets(int node, const std::vector<Reference>& references,
                                                bool outside) const {
    std::vector<std::pair<int, Need>> targets;
    for (const Reference& reference : references) {
      int target = plan_.NodeOf(*reference.ref);
      if (target < 0 || (outside && plan_.NamedByForeignTag(target))) continue;
      if (plan_.shadow[target] >= 0) target = plan_.shadow[target];
      targets.push_back({target, NeedOf(reference, plan_.nodes[target].type->kind)});
    }
    if (plan_.dispatched[node] >= 0) targets.push_back({plan_.dispatched[node], Need::kWhole});
    return targets;
  }

  const std::vector<std::pair<int, Need>>& Targets(int node, bool outside) const { return targets_[outside][node]; }

  // Whether the compiler adds a type declared outside the library block, when something in
  // the library refers to it, as this library's: not a module, and not a type other than an
  // interface or coclass whose name an imported library has (it takes that library's).
  bool IsAddedByReference(int node) const {
    const FullTypeInfo& type = *plan_.nodes[node].type;
    if (type.kind == TKIND_MODULE) return false;
    bool byName = type.kind != TKIND_INTERFACE && type.kind != TKIND_DISPATCH && type.kind != TKIND_COCLASS;
    return !(byName && importedNames_.count(type.name));
  }

  // Which types go outside the library block, and in which order everything is written (see
  // the header for why).
  void Plan() {
    plan_.locals = library_.types.size();
    const int locals = static_cast<int>(library_.types.size());
    const int count = locals + static_cast<int>(library_.externals.size());
    for (const FullTypeInfo& type : library_.types) plan_.nodes.push_back({&type, false});
    for (const FullTypeInfo& type : library_.externals) plan_.nodes.push_back({&type, true});
    plan_.outside.assign(static_cast<size_t>(count), false);
    plan_.shadow.assign(static_cast<size_t>(count), -1);
    plan_.dispatched.assign(static_cast<size_t>(count), -1);
    plan_.cyclic.assign(static_cast<size_t>(count), false);

    for (const FullImport& import : library_.imports)
      importedNames_.insert(import.typeNames.begin(), import.typeNames.end());
    // IDL has one name space for types; a type whose name couldn't be read shares it with none.
    std::map<std::string, int> declared;
    for (int n = 0; n < count; ++n) {
      const FullTypeInfo& type = *plan_.nodes[n].type;
      int first = n;
      if (!type.name.empty()) first = declared.emplace(type.name, n).first->second;
      if (!plan_.nodes[n].external) continue;
      if (first == n) {
        plan_.outside[n] = true;
        continue;
      }
      plan_.shadow[n] = first;
      if (IsTaggedKind(type.kind) && first < locals) plan_.foreignTag.emplace(type.name, n);
    }
    for (int i = 0; i < locals; ++i)
      if (library_.types[i].kind == TKIND_DISPATCH && !library_.types[i].hasDualInterface)
        plan_.dispatched[i] = DispatchedInterface(library_.types[i]);
    for (bool outside : {false, true}) targets_[outside].resize(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n) {
      const std::vector<Reference> references = ReferencesOf(*plan_.nodes[n].type);
      for (bool outside : {false, true}) targets_[outside][n] = FindTargets(n, references, outside);
    }

    auto local = [&](int n) { return n >= 0 && n < locals; };
    for (int n = 0; n < count; ++n) {
      if (plan_.shadow[n] >= 0) continue;
      for (auto [target, need] : Targets(n, plan_.nodes[n].external))
        if (local(target) && need == Need::kWhole && (plan_.nodes[n].external || target > n))
          plan_.outside[target] = true;
    }
    // What those need whole goes outside too...
    std::vector<int> work;
    for (int i = 0; i < locals; ++i)
      if (plan_.outside[i]) work.push_back(i);
    while (!work.empty()) {
      int n = work.back();
      work.pop_back();
      for (auto [target, need] : Targets(n, true))
        if (need == Need::kWhole && local(target) && !plan_.outside[target]) {
          plan_.outside[target] = true;
          work.push_back(target);
        }
    }
    // ...but what the compiler wouldn't add by reference stays in the block, and so does
    // whatever needs it.
    for (bool changed = true; changed;) {
      changed = false;
      for (int i = 0; i < locals; ++i) {
        if (!plan_.outside[i]) continue;
        bool stays = !IsAddedByReference(i);
        for (auto [target, need] : Targets(i, true))
          stays = stays || (need == Need::kWhole && local(target) && !plan_.outside[target]);
        if (stays) plan_.outside[i] = false, changed = true;
      }
    }

    // Outside, the other libraries' types first, then this library's; inside, the library's
    // order; each after what it needs whole.
    std::vector<int> outsideMembers, insideMembers;
    for (int n = locals; n < count; ++n)
      if (plan_.outside[n]) outsideMembers.push_back(n);
    for (int i = 0; i < locals; ++i) (plan_.outside[i] ? outsideMembers : insideMembers).push_back(i);
    plan_.outsideOrder = Ordered(outsideMembers, true);
    plan_.insideOrder = Ordered(insideMembers, false);

    // Forward declarations for what is referred to before its declaration.
    std::vector<bool> seen(static_cast<size_t>(count), false), forwarded(static_cast<size_t>(count), false);
    auto visit = [&](int n) {
      for (auto [target, need] : Targets(n, plan_.outside[n]))
        if (target != n && !seen[target] && !forwarded[target] && ForwardKeyword(*plan_.nodes[target].type)) {
          forwarded[target] = true;
          plan_.forward.push_back(target);
        }
      seen[n] = true;
    };
    for (int n : plan_.outsideOrder) visit(n);
    for (int n : plan_.insideOrder) visit(n);
  }

  // members in their order, each after the members it needs whole; marks cycles.
  std::vector<int> Ordered(const std::vector<int>& members, bool outside) {
    std::map<int, int> position;
    for (size_t m = 0; m < members.size(); ++m) position[members[m]] = static_cast<int>(m);
    std::vector<std::vector<int>> needs(members.size());
    for (size_t m = 0; m < members.size(); ++m)
      for (auto [target, need] : Targets(members[m], outside))
        if (auto at = position.find(target); need == Need::kWhole && at != position.end())
          needs[m].push_back(at->second);
    DeclarationOrder order = OrderDeclarations(needs);
    std::vector<int> ordered;
    for (int m : order.order) {
      ordered.push_back(members[static_cast<size_t>(m)]);
      plan_.cyclic[members[static_cast<size_t>(m)]] = order.cyclic[static_cast<size_t>(m)];
    }
    return ordered;
  }

  // The functions of an interface's vtable, its bases' first.
  std::vector<const FullFunc*> VtableFuncs(const FullTypeInfo& type) const {
    std::vector<const FullTypeInfo*> chain;
    for (const FullTypeInfo* at = &type; at && chain.size() < 64;) {
      chain.push_back(at);
      const FullView& view = at->hasDualInterface ? at->dualInterface : at->view;
      int base = view.impls.empty() ? -1 : plan_.NodeOf(view.impls[0].ref);
      at = base < 0 ? nullptr : plan_.nodes[static_cast<size_t>(base)].type;
    }
    std::vector<const FullFunc*> funcs;
    for (size_t i = chain.size(); i-- > 0;) {
      const FullView& view = chain[i]->hasDualInterface ? chain[i]->dualInterface : chain[i]->view;
      for (const FullFunc& func : view.funcs) funcs.push_back(&func);
    }
    return funcs;
  }

  // The interface (its index) whose vtable a dispinterface declared as "interface X;"
  // dispatches, or -1: the dispinterface's functions are that vtable's, slot for slot.
  int DispatchedInterface(const FullTypeInfo& dispatch) const {
    const std::vector<FullFunc>& funcs = dispatch.view.funcs;
    if (funcs.empty() || !dispatch.vars.empty()) return -1;
    for (size_t c = 0; c < library_.types.size(); ++c) {
      const FullTypeInfo& candidate = library_.types[c];
      if (candidate.kind != TKIND_INTERFACE && !candidate.hasDualInterface) continue;
      // The last slot is the candidate's own last function, when it has any.
      const FullView& own = candidate.hasDualInterface ? candidate.dualInterface : candidate.view;
      if (!own.funcs.empty() &&
          (own.funcs.back().name != funcs.back().name || own.funcs.back().memberId != funcs.back().memberId))
        continue;
      std::vector<const FullFunc*> vtable = VtableFuncs(candidate);
      if (vtable.size() != funcs.size()) continue;
      bool same = true;
      for (size_t i = 0; same && i < funcs.size(); ++i)
        same = vtable[i]->name == funcs[i].name && vtable[i]->memberId == funcs[i].memberId &&
               vtable[i]->invokeKind == funcs[i].invokeKind && vtable[i]->vtableOffset == funcs[i].vtableOffset;
      if (same) return static_cast<int>(c);
    }
    return -1;
  }

  const FullLibrary& library_;
  IdlPlan plan_;
  std::vector<std::vector<std::pair<int, Need>>> targets_[2];  // FindTargets of each node, inside and outside
  std::set<std::string> importedNames_;                        // the names of the imported libraries' types
};

}  // namespace

int IdlPlan::NodeOf(const FullTypeRef& ref) const {
  if (ref.localIndex >= 0 && static_cast<size_t>(ref.localIndex) < locals) return ref.localIndex;
  if (ref.externalIndex >= 0 && locals + static_cast<size_t>(ref.externalIndex) < nodes.size())
    return static_cast<int>(locals) + ref.externalIndex;
  return -1;
}

bool IdlPlan::NamedByForeignTag(int node) const {
  if (node < 0) return false;
  if (nodes[node].external) return shadow[node] >= 0 && IsTaggedKind(nodes[node].type->kind);
  return foreignTag.count(nodes[node].type->name) > 0;
}

IdlPlan PlanIdl(const FullLibrary& library) { return Planner(library).Run(); }

bool IsTaggedKind(TYPEKIND kind) { return kind == TKIND_RECORD || kind == TKIND_UNION; }

const char* ForwardKeyword(const FullTypeInfo& type) {
  switch (type.kind) {
    case TKIND_INTERFACE: return "interface";
    case TKIND_DISPATCH: return type.hasDualInterface ? "interface" : "dispinterface";
    case TKIND_COCLASS: return "coclass";
    default: return nullptr;  // a structure is named by its tag until declared; an alias or enum can't wait
  }
}
