#pragma once
// Writes a type library at test time with the platform's CreateTypeLib2, for shapes that IDL
// can't express (module constants, help contexts, empty dimensions, very long names).
#include <windows.h>
#include <oaidl.h>

#include <string>
#include <vector>

#include "common/com_ptr.h"
#include "typelib/type_services.h"

class TypeLibWriter {
 public:
  explicit TypeLibWriter(const wchar_t* libraryName = L"Written");

  ICreateTypeLib2* Library() const { return library_.Get(); }

  // A new type of the given kind; its GUID is made up unless one is given.
  ComPtr<ICreateTypeInfo> AddType(const wchar_t* name, TYPEKIND kind, const GUID* guid = nullptr);

  // A constant variable of a module or enum.
  static void AddConstant(ICreateTypeInfo* type, UINT index, const wchar_t* name, const VARIANT& value,
                          VARTYPE declared = VT_EMPTY);
  // A field of a structure or union, or a non-constant variable.
  static void AddField(ICreateTypeInfo* type, UINT index, const wchar_t* name, const TYPEDESC& declared);

  // Makes implemented an implemented type (a base interface, or a coclass's interface) of type.
  static void AddImplementedType(ICreateTypeInfo* type, UINT index, ICreateTypeInfo* implemented);

  // Makes the platform's IDispatch the type's first implemented type, as a dispinterface's is.
  static void ImplementIDispatch(ICreateTypeInfo* type);

  // The reference by which type's descriptions name referenced (which may be type itself).
  static HREFTYPE RefTo(ICreateTypeInfo* type, ICreateTypeInfo* referenced);

  // A function of an interface (FUNC_PUREVIRTUAL) or dispinterface (FUNC_DISPATCH), member id
  // 0x60000000 + index, invoked as a plain function. names holds its own name, then one per
  // parameter.
  static void AddFunction(ICreateTypeInfo* type, UINT index, FUNCKIND kind, const std::vector<std::wstring>& names,
                          const TYPEDESC& returned, const std::vector<TYPEDESC>& params);

  // Saves the library and loads it back from its file.
  TypeLibPtr SaveAndLoad();
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring path_;
  ComPtr<ICreateTypeLib2> library_;
};
