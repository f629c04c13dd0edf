#pragma once
// Owners for what the platform's type information services hand out. Each description
// keeps its type info or library alive and gives the description back exactly once.
#include <windows.h>
#include <oaidl.h>

#include <utility>

#include "common/com_ptr.h"
#include "common/scoped.h"

using TypeLibPtr = ComPtr<ITypeLib>;
using TypeInfoPtr = ComPtr<ITypeInfo>;

template <class Owner, class Desc, void (*Give)(Owner*, Desc*)>
class OwnedDesc {
 public:
  OwnedDesc() = default;
  OwnedDesc(OwnedDesc&& other) noexcept
      : owner_(std::move(other.owner_)), desc_(std::exchange(other.desc_, nullptr)) {}
  OwnedDesc& operator=(OwnedDesc&& other) noexcept {
    if (this != &other) {
      Reset();
      owner_ = std::move(other.owner_);
      desc_ = std::exchange(other.desc_, nullptr);
    }
    return *this;
  }
  OwnedDesc(const OwnedDesc&) = delete;
  OwnedDesc& operator=(const OwnedDesc&) = delete;
  ~OwnedDesc() { Reset(); }

  void Reset() {
    if (Desc* d = std::exchange(desc_, nullptr)) Give(owner_.Get(), d);
    owner_.Reset();
  }
  const Desc* Get() const { return desc_; }
  const Desc* operator->() const { return desc_; }
  explicit operator bool() const { return desc_ != nullptr; }

 protected:
  // Takes a description that owner just handed out.
  void Adopt(Owner* owner, Desc* desc) {
    Reset();
    if (desc) {
      owner_ = ComPtr<Owner>::Share(owner);
      desc_ = desc;
    }
  }

 private:
  ComPtr<Owner> owner_;
  Desc* desc_ = nullptr;
};

namespace give {
inline void TypeAttr(ITypeInfo* o, TYPEATTR* d) { o->ReleaseTypeAttr(d); }
inline void FuncDesc(ITypeInfo* o, FUNCDESC* d) { o->ReleaseFuncDesc(d); }
inline void VarDesc(ITypeInfo* o, VARDESC* d) { o->ReleaseVarDesc(d); }
inline void LibAttr(ITypeLib* o, TLIBATTR* d) { o->ReleaseTLibAttr(d); }
}  // namespace give

class TypeAttrPtr : public OwnedDesc<ITypeInfo, TYPEATTR, give::TypeAttr> {
 public:
  HRESULT Fetch(ITypeInfo* info) {
    TYPEATTR* attr = nullptr;
    HRESULT hr = info->GetTypeAttr(&attr);
    Adopt(info, SUCCEEDED(hr) ? attr : nullptr);
    return SUCCEEDED(hr) && !attr ? E_POINTER : hr;
  }
};

class FuncDescPtr : public OwnedDesc<ITypeInfo, FUNCDESC, give::FuncDesc> {
 public:
  HRESULT Fetch(ITypeInfo* info, UINT index) {
    FUNCDESC* desc = nullptr;
    HRESULT hr = info->GetFuncDesc(index, &desc);
    Adopt(info, SUCCEEDED(hr) ? desc : nullptr);
    return SUCCEEDED(hr) && !desc ? E_POINTER : hr;
  }
};

class VarDescPtr : public OwnedDesc<ITypeInfo, VARDESC, give::VarDesc> {
 public:
  HRESULT Fetch(ITypeInfo* info, UINT index) {
    VARDESC* desc = nullptr;
    HRESULT hr = info->GetVarDesc(index, &desc);
    Adopt(info, SUCCEEDED(hr) ? desc : nullptr);
    return SUCCEEDED(hr) && !desc ? E_POINTER : hr;
  }
};

class LibAttrPtr : public OwnedDesc<ITypeLib, TLIBATTR, give::LibAttr> {
 public:
  HRESULT Fetch(ITypeLib* lib) {
    TLIBATTR* attr = nullptr;
    HRESULT hr = lib->GetLibAttr(&attr);
    Adopt(lib, SUCCEEDED(hr) ? attr : nullptr);
    return SUCCEEDED(hr) && !attr ? E_POINTER : hr;
  }
};

// The documentation strings of one member, each freed once.
struct Documentation {
  Bstr name;
  Bstr docString;
  Bstr helpFile;
  DWORD helpContext = 0;

  HRESULT Fetch(ITypeInfo* info, MEMBERID memberId) {
    return info->GetDocumentation(memberId, name.Put(), docString.Put(), &helpContext, helpFile.Put());
  }
  HRESULT Fetch(ITypeLib* lib, INT index) {
    return lib->GetDocumentation(index, name.Put(), docString.Put(), &helpContext, helpFile.Put());
  }
};

// The names GetNames hands out for one member, each freed once.
template <UINT Capacity>
struct MemberNames {
  BSTR names[Capacity] = {};
  UINT count = 0;

  MemberNames() = default;
  MemberNames(const MemberNames&) = delete;
  MemberNames& operator=(const MemberNames&) = delete;
  ~MemberNames() {
    for (UINT i = 0; i < count && i < Capacity; ++i) SysFreeString(names[i]);
  }
  HRESULT Fetch(ITypeInfo* info, MEMBERID memberId) {
    UINT fetched = 0;
    HRESULT hr = info->GetNames(memberId, names, Capacity, &fetched);
    count = SUCCEEDED(hr) ? (fetched < Capacity ? fetched : Capacity) : 0;
    return hr;
  }
};
