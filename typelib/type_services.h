#pragma once
// Header only.
// Owners for what the platform's type information services hand out. Each description
// keeps its type info or library alive and gives the description back exactly once.
#include <windows.h>
#include <oaidl.h>

#include <utility>
#include <vector>

#include "common/com_ptr.h"
#include "common/scoped.h"

// How many levels of a type description either reader follows; a description that goes deeper
// (or contains itself) is cut there.
constexpr int MAX_TYPE_DEPTH = 64;

using TypeLibPtr = ComPtr<ITypeLib>;
using TypeInfoPtr = ComPtr<ITypeInfo>;

// A description that Owner hands out with Ask and takes back with Give: kept with a reference
// to its owner and given back exactly once.
template <class Owner, class Desc, auto Ask, auto Give>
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

  // Asks owner for the description (args before the out-parameter, as Ask takes them). A call
  // that succeeds without handing anything out counts as E_POINTER.
  template <class... Args>
  HRESULT Fetch(Owner* owner, Args... args) {
    Reset();
    Desc* desc = nullptr;
    HRESULT hr = (owner->*Ask)(args..., &desc);
    if (FAILED(hr)) return hr;
    if (!desc) return E_POINTER;
    owner_ = ComPtr<Owner>::Share(owner);
    desc_ = desc;
    return hr;
  }

  void Reset() {
    if (Desc* d = std::exchange(desc_, nullptr)) (owner_.Get()->*Give)(d);
    owner_.Reset();
  }
  const Desc* Get() const { return desc_; }
  const Desc* operator->() const { return desc_; }
  explicit operator bool() const { return desc_ != nullptr; }

 private:
  ComPtr<Owner> owner_;
  Desc* desc_ = nullptr;
};

using TypeAttrPtr = OwnedDesc<ITypeInfo, TYPEATTR, &ITypeInfo::GetTypeAttr, &ITypeInfo::ReleaseTypeAttr>;
using FuncDescPtr = OwnedDesc<ITypeInfo, FUNCDESC, &ITypeInfo::GetFuncDesc, &ITypeInfo::ReleaseFuncDesc>;
using VarDescPtr = OwnedDesc<ITypeInfo, VARDESC, &ITypeInfo::GetVarDesc, &ITypeInfo::ReleaseVarDesc>;
using LibAttrPtr = OwnedDesc<ITypeLib, TLIBATTR, &ITypeLib::GetLibAttr, &ITypeLib::ReleaseTLibAttr>;

// The custom data that one of the GetAll*CustData calls hands out, cleared once.
class CustomDataList {
 public:
  CustomDataList() = default;
  CustomDataList(const CustomDataList&) = delete;
  CustomDataList& operator=(const CustomDataList&) = delete;
  ~CustomDataList() { ClearCustData(&data_); }
  CUSTDATA* Put() {
    ClearCustData(&data_);
    data_ = {};
    return &data_;
  }
  const CUSTDATA& Get() const { return data_; }

 private:
  CUSTDATA data_{};
};

// A type that a type implements (or, at index -1, the vtable interface behind a dual
// dispinterface), with its TYPEATTR.
struct ImplementedType {
  TypeInfoPtr info;
  TypeAttrPtr attr;
};

// Opens implemented type index. The first failing step's HRESULT; E_POINTER when the platform
// hands out no type info.
inline HRESULT OpenImplementedType(ITypeInfo* typeInfo, UINT index, ImplementedType& out) {
  HREFTYPE ref = 0;
  HRESULT hr = typeInfo->GetRefTypeOfImplType(index, &ref);
  if (SUCCEEDED(hr)) hr = typeInfo->GetRefTypeInfo(ref, out.info.Put());
  if (SUCCEEDED(hr) && !out.info) hr = E_POINTER;
  if (SUCCEEDED(hr)) hr = out.attr.Fetch(out.info.Get());
  return hr;
}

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

// The names GetNames hands out for one member, with room for as many as the caller asks for
// (a function's name and each of its parameters'), each freed once: at the next Fetch or at
// the end. Its room is kept from one Fetch to the next.
class MemberNameList {
 public:
  MemberNameList() = default;
  MemberNameList(const MemberNameList&) = delete;
  MemberNameList& operator=(const MemberNameList&) = delete;
  ~MemberNameList() { Clear(); }

  HRESULT Fetch(ITypeInfo* info, MEMBERID memberId, UINT capacity) {
    Clear();
    names_.assign(capacity ? capacity : 1, nullptr);
    UINT fetched = 0;
    HRESULT hr = info->GetNames(memberId, names_.data(), static_cast<UINT>(names_.size()), &fetched);
    count_ = SUCCEEDED(hr) ? (fetched < names_.size() ? fetched : static_cast<UINT>(names_.size())) : 0;
    return hr;
  }
  UINT Count() const { return count_; }
  const BSTR* Names() const { return names_.data(); }
  // The name at index, or null past the names the platform gave.
  BSTR At(UINT index) const { return index < count_ ? names_[index] : nullptr; }

 private:
  void Clear() {
    for (UINT i = 0; i < count_; ++i) SysFreeString(names_[i]);
    count_ = 0;
  }
  std::vector<BSTR> names_;
  UINT count_ = 0;
};
