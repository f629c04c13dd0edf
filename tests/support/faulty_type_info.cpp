/*
 * Wraps real type libraries and type infos in doubles that pass calls on, except where the
 * settings make a call fail or change what it returns. A library's double hands out doubles of its
 * type infos, and these hand out doubles of the types they refer to, so faults follow a walk
 * through GetTypeInfo and GetRefTypeInfo. Changed descriptions are copies that the double owns,
 * and they must be released through the same double that gave them. One tally for the whole file
 * counts the living doubles and the descriptions not yet released, so a leak shows as a count that
 * doesn't come back down.
 */
#include "support/faulty_type_info.h"

#include <memory>
#include <vector>

namespace {

// Shared by all doubles and never reset here: what tells is the difference between two readings.
FaultyTally tally;

// The IUnknown of a double of interface I, which the tally counts while it lives.
template <class I>
class CountedDouble : public I {
 public:
  CountedDouble() { ++tally.liveDoubles; }
  // Virtual, so that delete this in Release also destroys the derived double's members, among them
  // its hold on the inner object.
  virtual ~CountedDouble() { --tally.liveDoubles; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // Newer interfaces such as ITypeInfo2 are refused, even if the inner object has them: a caller
    // can't get past the double that way.
    if (iid == IID_IUnknown || iid == __uuidof(I)) {
      *out = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  // Starts at 0, so whoever creates a double must take the first reference, as GetRefTypeInfo does
  // with AddRef.
  ULONG references_ = 0;
};

class FaultyTypeInfo final : public CountedDouble<ITypeInfo> {
 public:
  // The settings name an implemented type by its index, but GetRefTypeInfo is given an HREFTYPE.
  // The index is therefore translated once, here, by the inner type info; a negative index means
  // no such fault.
  FaultyTypeInfo(ITypeInfo* inner, const TypeInfoFaults& faults) : inner_(ComPtr<ITypeInfo>::Share(inner)), faults_(faults) {
    if (faults_.refTypeInfoAt >= 0) inner_->GetRefTypeOfImplType(faults_.refTypeInfoAt, &failingRef_);
    if (faults_.implementedAt >= 0) inner_->GetRefTypeOfImplType(faults_.implementedAt, &faultyRef_);
  }

  // ITypeInfo: the calls that can be made to fail
  HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** attr) override {
    // A failed call gives out nothing to release, so it isn't counted as open.
    if (faults_.typeAttr) {
      *attr = nullptr;
      return faults_.result;
    }
    HRESULT hr = Opened(inner_->GetTypeAttr(attr));
    // Only an alias has a meaningful tdescAlias; for other kinds the real attributes go out
    // unchanged.
    if (FAILED(hr) || !faults_.declaredType || (*attr)->typekind != TKIND_ALIAS) return hr;
    // Takes the real pointer before *attr is overwritten, as the release needs it later.
    Substitute& substitute = NewSubstitute(*attr);
    // A shallow copy: pointers inside still lead into the real description, which therefore stays
    // open until the caller releases this one.
    substitute.attr = **attr;
    substitute.attr.tdescAlias = *faults_.declaredType;
    *attr = &substitute.attr;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** desc) override {
    if (static_cast<int>(index) == faults_.funcDescAt) {
      *desc = nullptr;
      return faults_.result;
    }
    HRESULT hr = Opened(inner_->GetFuncDesc(index, desc));
    auto defaultValue = faults_.defaultAt.find(static_cast<int>(index));
    if (FAILED(hr) || (!faults_.declaredType && defaultValue == faults_.defaultAt.end())) return hr;
    Substitute& substitute = NewSubstitute(*desc);
    substitute.func = **desc;
    // The parameters are copied too, since those the real description points at belong to the
    // inner type info and must not be changed.
    substitute.params.assign((*desc)->lprgelemdescParam, (*desc)->lprgelemdescParam + (*desc)->cParams);
    if (faults_.declaredType) {
      // The declared type replaces the return type and every parameter's type alike.
      substitute.func.elemdescFunc.tdesc = *faults_.declaredType;
      for (ELEMDESC& param : substitute.params) param.tdesc = *faults_.declaredType;
    }
    // The default goes to the first parameter; a function without parameters stays as it was.
    if (defaultValue != faults_.defaultAt.end() && !substitute.params.empty()) {
      substitute.defaultValue.cBytes = sizeof substitute.defaultValue;
      substitute.defaultValue.varDefaultValue = defaultValue->second;
      // PARAMFLAG_FHASDEFAULT is what makes pparamdescex count. Flags already set are kept: an
      // [in] parameter goes from 0x1 to 0x31.
      substitute.params[0].paramdesc.wParamFlags |= PARAMFLAG_FHASDEFAULT | PARAMFLAG_FOPT;
      substitute.params[0].paramdesc.pparamdescex = &substitute.defaultValue;
    }
    // Set once the vector has its final size, as growing it could move the elements.
    substitute.func.lprgelemdescParam = substitute.params.data();
    *desc = &substitute.func;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE GetVarDesc(UINT index, VARDESC** desc) override {
    if (static_cast<int>(index) == faults_.varDescAt) {
      *desc = nullptr;
      return faults_.result;
    }
    HRESULT hr = Opened(inner_->GetVarDesc(index, desc));
    auto constant = faults_.constantAt.find(static_cast<int>(index));
    if (FAILED(hr) || (constant == faults_.constantAt.end() && !faults_.declaredType)) return hr;
    Substitute& substitute = NewSubstitute(*desc);
    substitute.var = **desc;
    if (constant != faults_.constantAt.end()) {
      // Copies the variant's bits only; a string in it still belongs to the setting and is not
      // freed with the substitute.
      substitute.value = constant->second;
      // lpvarValue shares a union with oInst, so the kind must change with it: a plain field is
      // then read as a constant.
      substitute.var.varkind = VAR_CONST;
      substitute.var.lpvarValue = &substitute.value;
    }
    // Independent of the constant above: without a declared type the real one stays, and the
    // value's type may differ from it.
    if (faults_.declaredType) substitute.var.elemdescVar.tdesc = *faults_.declaredType;
    *desc = &substitute.var;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* ref) override {
    if (static_cast<int>(index) == faults_.refTypeOfImplTypeAt) return faults_.result;
    return inner_->GetRefTypeOfImplType(index, ref);
  }
  HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE ref, ITypeInfo** out) override {
    *out = nullptr;
    // The index is tested first because failingRef_ stays 0 when the fault is off, and a reference
    // of 0 would otherwise match.
    if (faults_.refTypeInfoAt >= 0 && ref == failingRef_) return faults_.result;
    TypeInfoPtr real;
    HRESULT hr = inner_->GetRefTypeInfo(ref, real.Put());
    if (FAILED(hr)) return hr;
    TypeInfoFaults none;
    // The implemented type's own faults win over referencedAlike, which wins over
    // referencedFaults. With referencedAlike the same settings go on to each further reference,
    // their indexes counted anew in each type.
    bool implemented = faults_.implementedAt >= 0 && ref == faultyRef_ && faults_.implementedFaults;
    const TypeInfoFaults& faults = implemented                ? *faults_.implementedFaults
                                   : faults_.referencedAlike  ? faults_
                                   : faults_.referencedFaults ? *faults_.referencedFaults
                                                              : none;
    *out = new FaultyTypeInfo(real.Get(), faults);
    (*out)->AddRef();
    return hr;
  }
  void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* attr) override {
    --tally.openDescriptions;
    // The inner type info must get back the pointer it gave out, not the address of a substitute.
    inner_->ReleaseTypeAttr(Real(attr));
  }
  void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* desc) override {
    --tally.openDescriptions;
    inner_->ReleaseFuncDesc(Real(desc));
  }
  void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC* desc) override {
    --tally.openDescriptions;
    inner_->ReleaseVarDesc(Real(desc));
  }

  // ITypeInfo: passed through
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** out) override { return inner_->GetTypeComp(out); }
  HRESULT STDMETHODCALLTYPE GetNames(MEMBERID id, BSTR* names, UINT capacity, UINT* count) override {
    HRESULT hr = inner_->GetNames(id, names, capacity, count);
    // Replaces only the names really filled in: *count of them, and no more than the array holds.
    if (SUCCEEDED(hr) && faults_.text)
      for (UINT i = 0; i < *count && i < capacity; ++i) ReplaceText(&names[i]);
    return hr;
  }
  HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* flags) override {
    return inner_->GetImplTypeFlags(index, flags);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override {
    return inner_->GetIDsOfNames(names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(PVOID instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argError) override {
    return inner_->Invoke(instance, id, flags, params, result, exception, argError);
  }
  HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc, DWORD* context,
                                             BSTR* helpFile) override {
    // Applies to the type's own name, not to its members'. This path returns before faults_.text
    // is used, so documentation and help file stay real.
    if (id == MEMBERID_NIL && faults_.typeName && name) {
      // Null in place of name keeps the inner type info from allocating a string that would then
      // have to be freed.
      HRESULT hr = inner_->GetDocumentation(id, nullptr, doc, context, helpFile);
      *name = SUCCEEDED(hr) ? SysAllocString(faults_.typeName) : nullptr;
      return hr;
    }
    HRESULT hr = inner_->GetDocumentation(id, name, doc, context, helpFile);
    // Each text the caller left out, by passing null, is skipped.
    if (SUCCEEDED(hr) && faults_.text)
      for (BSTR* text : {name, doc, helpFile})
        if (text) ReplaceText(text);
    return hr;
  }
  HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID id, INVOKEKIND kind, BSTR* dll, BSTR* name, WORD* ordinal) override {
    return inner_->GetDllEntry(id, kind, dll, name, ordinal);
  }
  HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID id, INVOKEKIND kind, PVOID* address) override {
    return inner_->AddressOfMember(id, kind, address);
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, PVOID* out) override {
    return inner_->CreateInstance(outer, iid, out);
  }
  HRESULT STDMETHODCALLTYPE GetMops(MEMBERID id, BSTR* mops) override { return inner_->GetMops(id, mops); }
  HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** library, UINT* index) override {
    // Gives the real library, not a double: a walk that goes on from there meets no faults.
    return inner_->GetContainingTypeLib(library, index);
  }

 private:
  // Counts successes alone, as only these oblige the caller to release. It runs before any
  // substitution, so a description counts once whichever pointer goes out.
  HRESULT Opened(HRESULT hr) {
    if (SUCCEEDED(hr)) ++tally.openDescriptions;
    return hr;
  }

  void ReplaceText(BSTR* text) {
    // The new text is made before the old one is freed, because it is computed from it.
    std::wstring replaced = faults_.text(*text);
    SysFreeString(*text);
    *text = SysAllocStringLen(replaced.data(), static_cast<UINT>(replaced.size()));
  }

  // A description handed out in place of the real one, which goes back to the inner type info.
  struct Substitute {
    // Untyped, as one struct serves three kinds of description; of attr, func and var only the one
    // handed out is filled.
    void* real;
    TYPEATTR attr;
    FUNCDESC func;
    VARDESC var;
    // This and the two members below are what var and func point at, so they live exactly as long
    // as the substitute.
    VARIANT value;
    PARAMDESCEX defaultValue;
    std::vector<ELEMDESC> params;
  };
  Substitute& NewSubstitute(void* real) {
    // Held by pointer so that its address, which callers keep, doesn't move when the vector grows.
    substitutes_.push_back(std::make_unique<Substitute>());
    substitutes_.back()->real = real;
    return *substitutes_.back();
  }
  // The real description behind one handed out.
  template <class Desc>
  Desc* Real(Desc* handedOut) {
    for (auto it = substitutes_.begin(); it != substitutes_.end(); ++it) {
      const Substitute& s = **it;
      // The kind isn't recorded, so the address is compared with all three; the one that matches
      // also tells that real is a Desc.
      if (handedOut != static_cast<const void*>(&s.attr) && handedOut != static_cast<const void*>(&s.func) &&
          handedOut != static_cast<const void*>(&s.var))
        continue;
      auto* real = static_cast<Desc*>(s.real);
      // Destroys the substitute, so the real pointer is read out first and the handed-out one is
      // dead from here on.
      substitutes_.erase(it);
      return real;
    }
    // No match means that the real description was handed out as it was.
    return handedOut;
  }

  TypeInfoPtr inner_;
  // A copy, so the settings passed in, such as the local none in GetRefTypeInfo, may go away.
  TypeInfoFaults faults_;
  std::vector<std::unique_ptr<Substitute>> substitutes_;
  HREFTYPE failingRef_ = 0;
  HREFTYPE faultyRef_ = 0;
};

class FaultyTypeLib final : public CountedDouble<ITypeLib> {
 public:
  FaultyTypeLib(ITypeLib* inner, const TypeLibFaults& faults) : inner_(ComPtr<ITypeLib>::Share(inner)), faults_(faults) {
  }

  UINT STDMETHODCALLTYPE GetTypeInfoCount() override { return inner_->GetTypeInfoCount(); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** out) override {
    *out = nullptr;
    // Always E_FAIL; only the type infos' faults carry a result of their own.
    if (static_cast<int>(index) == faults_.typeInfoAt) return E_FAIL;
    TypeInfoPtr real;
    HRESULT hr = inner_->GetTypeInfo(index, real.Put());
    if (FAILED(hr)) return hr;
    auto found = faults_.typeInfos.find(static_cast<int>(index));
    const TypeInfoFaults none;
    // Settings for this very index win over those for all others; with neither, the double still
    // counts but injects nothing.
    const TypeInfoFaults& faults = found != faults_.typeInfos.end() ? found->second
                                   : faults_.otherTypeInfos         ? *faults_.otherTypeInfos
                                                                    : none;
    *out = new FaultyTypeInfo(real.Get(), faults);
    (*out)->AddRef();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* kind) override {
    if (static_cast<int>(index) == faults_.typeInfoTypeAt) return E_FAIL;
    // Changes the kind in this call alone: the type's own attributes keep the real one, so the two
    // can disagree. A failure set for the same index comes first.
    if (static_cast<int>(index) == faults_.strangeKindAt) {
      *kind = faults_.strangeKind;
      return S_OK;
    }
    return inner_->GetTypeInfoType(index, kind);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** out) override {
    // Gives the inner type info itself, with no double around it.
    return inner_->GetTypeInfoOfGuid(guid, out);
  }
  HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** attr) override {
    HRESULT hr = inner_->GetLibAttr(attr);
    // Library attributes share the count with the type infos' descriptions, and ReleaseTLibAttr
    // takes them off again.
    if (SUCCEEDED(hr)) ++tally.openDescriptions;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** out) override { return inner_->GetTypeComp(out); }
  HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* context,
                                             BSTR* helpFile) override {
    return inner_->GetDocumentation(index, name, doc, context, helpFile);
  }
  HRESULT STDMETHODCALLTYPE IsName(LPOLESTR name, ULONG hash, BOOL* found) override {
    return inner_->IsName(name, hash, found);
  }
  HRESULT STDMETHODCALLTYPE FindName(LPOLESTR name, ULONG hash, ITypeInfo** infos, MEMBERID* ids,
                                     USHORT* count) override {
    return inner_->FindName(name, hash, infos, ids, count);
  }
  void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* attr) override {
    --tally.openDescriptions;
    inner_->ReleaseTLibAttr(attr);
  }

 private:
  TypeLibPtr inner_;
  TypeLibFaults faults_;
};

}  // namespace

TypeInfoPtr MakeFaultyTypeInfo(ITypeInfo* inner, const TypeInfoFaults& faults) {
  return TypeInfoPtr::Share(new FaultyTypeInfo(inner, faults));
}

TypeLibPtr MakeFaultyTypeLib(ITypeLib* inner, const TypeLibFaults& faults) {
  return TypeLibPtr::Share(new FaultyTypeLib(inner, faults));
}

// Returns a copy, which later calls don't change.
FaultyTally CountFaultyObjects() { return tally; }

TypeInfoFaults FailFuncDescAt(int index) {
  TypeInfoFaults faults;
  faults.funcDescAt = index;
  return faults;
}

TypeInfoFaults FailVarDescAt(int index) {
  TypeInfoFaults faults;
  faults.varDescAt = index;
  return faults;
}

// Fails while the reference is being fetched; FailRefTypeInfoAt lets that pass and fails when it
// is followed.
TypeInfoFaults FailRefTypeOfImplTypeAt(int index) {
  TypeInfoFaults faults;
  faults.refTypeOfImplTypeAt = index;
  return faults;
}

TypeInfoFaults FailRefTypeInfoAt(int index) {
  TypeInfoFaults faults;
  // An index among the implemented types; the double's constructor turns it into the reference to
  // fail.
  faults.refTypeInfoAt = index;
  return faults;
}

TypeInfoFaults FailTypeAttr(HRESULT result) {
  TypeInfoFaults faults;
  faults.typeAttr = true;
  faults.result = result;
  return faults;
}

// The type itself reads well, and the faults wait in the one it implements: with index 0 and
// FailFuncDescAt(2), GetFuncDesc(2) fails on the type behind reference 0 only.
TypeInfoFaults FaultyImplementedType(int index, const TypeInfoFaults& implemented) {
  TypeInfoFaults faults;
  faults.implementedAt = index;
  // Held by pointer because a struct can't contain a member of its own type.
  faults.implementedFaults = std::make_shared<const TypeInfoFaults>(implemented);
  return faults;
}
