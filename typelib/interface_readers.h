#pragma once
// Implemented in typelib/interface_readers.cpp.
// Readers of interfaces, dispinterfaces and coclasses. A type that declares no functions of its
// own but implements another is read with the functions of its first implemented type and
// marked inherited.
#include <windows.h>
#include <oaidl.h>

#include "common/error_codes.h"
#include "typelib/model.h"

// ERR_NONE, ERR_NO_MEMORY or ERR_NO_FUNCDESC.
ErrorCode ReadInterfaceInfo(Arena& arena, InterfaceInfo* info, ITypeInfo* typeInfo, const TYPEATTR* typeAttr);

// Leaves dualInterface and next to the record's creator. The properties are always the
// dispinterface's own, also when its functions are inherited.
// ERR_NONE, ERR_NO_MEMORY, ERR_NO_FUNCDESC or ERR_NO_VARDESC.
ErrorCode ReadDispatchInfo(Arena& arena, DispatchInfo* info, ITypeInfo* typeInfo, const TYPEATTR* typeAttr);

// The coclass with the interface (the last one, when there are several) and the dispinterfaces
// it implements, each read in full. An implemented type that can't be resolved ends the list
// quietly (ERR_NONE). One whose TYPEATTR can't be read ends the reader with the platform's own
// HRESULT, passed through as PlatformFailure(hr): not one of the named codes, so the error box
// shows "Unknown error" for it. Otherwise ERR_NO_MEMORY, ERR_NO_FUNCDESC or ERR_NO_VARDESC.
ErrorCode ReadCoClassInfo(Arena& arena, CoClassInfo* info, ITypeInfo* typeInfo, const TYPEATTR* typeAttr);
