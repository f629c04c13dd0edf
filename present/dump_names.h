#pragma once
// Implemented in present/dump_names.cpp.
// The names that dump writes for flags, kinds and variant types (present/library_dump.h) and
// that its reader takes back (cli/dump_reader.h): one table of each, so that what is written
// is always what is read.
#include <windows.h>

#include <optional>
#include <span>
#include <string_view>

// One row of a table. The value is compared whole, so a combination of flags has to be looked up
// bit by bit.
struct DumpName {
  unsigned value;  // a flag's bit, or a kind's or variant type's number
  const char* name;
};

// The name of value in the table, or null where it has none.
const char* DumpNameOf(std::span<const DumpName> names, unsigned value);

// The value that the table names so; none where no row has the name.
std::optional<unsigned> DumpValueOf(std::span<const DumpName> names, std::string_view name);

// A type's flags are a mask: 0x1040 is 0x40 "dual" plus 0x1000 "dispatchable", while looking up
// 0x1040 itself gives null.
inline constexpr DumpName kDumpTypeFlags[] = {
    {TYPEFLAG_FAPPOBJECT, "appobject"},
    {TYPEFLAG_FCANCREATE, "cancreate"},
    {TYPEFLAG_FLICENSED, "licensed"},
    {TYPEFLAG_FPREDECLID, "predeclid"},
    {TYPEFLAG_FHIDDEN, "hidden"},
    {TYPEFLAG_FCONTROL, "control"},
    {TYPEFLAG_FDUAL, "dual"},
    {TYPEFLAG_FNONEXTENSIBLE, "nonextensible"},
    {TYPEFLAG_FOLEAUTOMATION, "oleautomation"},
    {TYPEFLAG_FRESTRICTED, "restricted"},
    {TYPEFLAG_FAGGREGATABLE, "aggregatable"},
    {TYPEFLAG_FREPLACEABLE, "replaceable"},
    {TYPEFLAG_FDISPATCHABLE, "dispatchable"},
    {TYPEFLAG_FREVERSEBIND, "reversebind"},
    {TYPEFLAG_FPROXY, "proxy"},
};
// Close to the variable flags but not interchangeable with them: here 0x1 is "restricted" and 0x80
// is "usesgetlasterror".
inline constexpr DumpName kDumpFuncFlags[] = {
    {FUNCFLAG_FRESTRICTED, "restricted"},
    {FUNCFLAG_FSOURCE, "source"},
    {FUNCFLAG_FBINDABLE, "bindable"},
    {FUNCFLAG_FREQUESTEDIT, "requestedit"},
    {FUNCFLAG_FDISPLAYBIND, "displaybind"},
    {FUNCFLAG_FDEFAULTBIND, "defaultbind"},
    {FUNCFLAG_FHIDDEN, "hidden"},
    {FUNCFLAG_FUSESGETLASTERROR, "usesgetlasterror"},
    {FUNCFLAG_FDEFAULTCOLLELEM, "defaultcollelem"},
    {FUNCFLAG_FUIDEFAULT, "uidefault"},
    {FUNCFLAG_FNONBROWSABLE, "nonbrowsable"},
    {FUNCFLAG_FREPLACEABLE, "replaceable"},
    {FUNCFLAG_FIMMEDIATEBIND, "immediatebind"},
};
// Here 0x1 is "readonly" and 0x80 is "restricted", so a function's mask read with this table would
// get wrong names.
inline constexpr DumpName kDumpVarFlags[] = {
    {VARFLAG_FREADONLY, "readonly"},
    {VARFLAG_FSOURCE, "source"},
    {VARFLAG_FBINDABLE, "bindable"},
    {VARFLAG_FREQUESTEDIT, "requestedit"},
    {VARFLAG_FDISPLAYBIND, "displaybind"},
    {VARFLAG_FDEFAULTBIND, "defaultbind"},
    {VARFLAG_FHIDDEN, "hidden"},
    {VARFLAG_FRESTRICTED, "restricted"},
    {VARFLAG_FDEFAULTCOLLELEM, "defaultcollelem"},
    {VARFLAG_FUIDEFAULT, "uidefault"},
    {VARFLAG_FNONBROWSABLE, "nonbrowsable"},
    {VARFLAG_FREPLACEABLE, "replaceable"},
    {VARFLAG_FIMMEDIATEBIND, "immediatebind"},
};
// An [out, retval] parameter has the mask 0xA, which is 0x2 "out" plus 0x8 "retval". A mask of 0
// has no row, so it yields no name.
inline constexpr DumpName kDumpParamFlags[] = {
    {PARAMFLAG_FIN, "in"},
    {PARAMFLAG_FOUT, "out"},
    {PARAMFLAG_FLCID, "lcid"},
    {PARAMFLAG_FRETVAL, "retval"},
    {PARAMFLAG_FOPT, "optional"},
    {PARAMFLAG_FHASDEFAULT, "hasdefault"},
    {PARAMFLAG_FHASCUSTDATA, "hascustdata"},
};
// These describe a coclass's link to an interface, not the interface itself: its default event
// interface has 0x3, "default" plus "source".
inline constexpr DumpName kDumpImplFlags[] = {
    {IMPLTYPEFLAG_FDEFAULT, "default"},
    {IMPLTYPEFLAG_FSOURCE, "source"},
    {IMPLTYPEFLAG_FRESTRICTED, "restricted"},
    {IMPLTYPEFLAG_FDEFAULTVTABLE, "defaultvtable"},
};
// The library's own flags have separate numbers: "hidden" is 0x4 here but 0x10 for a type and 0x40
// for a function or variable.
inline constexpr DumpName kDumpLibFlags[] = {
    {LIBFLAG_FRESTRICTED, "restricted"},
    {LIBFLAG_FCONTROL, "control"},
    {LIBFLAG_FHIDDEN, "hidden"},
    {LIBFLAG_FHASDISKIMAGE, "hasdiskimage"},
};

inline constexpr DumpName kDumpTypeKinds[] = {
    {TKIND_ENUM, "enum"},         {TKIND_RECORD, "record"},   {TKIND_MODULE, "module"}, {TKIND_INTERFACE, "interface"},
    {TKIND_DISPATCH, "dispatch"}, {TKIND_COCLASS, "coclass"}, {TKIND_ALIAS, "alias"},   {TKIND_UNION, "union"}};
inline constexpr DumpName kDumpSysKinds[] = {
    {SYS_WIN16, "win16"}, {SYS_WIN32, "win32"}, {SYS_MAC, "mac"}, {SYS_WIN64, "win64"}};
// The reader of a dump, by its pointer size.
inline constexpr DumpName kDumpReaders[] = {{4, "x86"}, {8, "x64"}};
// "static" is 3 here but 1 among the variable kinds, so the word alone doesn't settle the number.
inline constexpr DumpName kDumpFuncKinds[] = {{FUNC_VIRTUAL, "virtual"},
                                              {FUNC_PUREVIRTUAL, "purevirtual"},
                                              {FUNC_NONVIRTUAL, "nonvirtual"},
                                              {FUNC_STATIC, "static"},
                                              {FUNC_DISPATCH, "dispatch"}};
// "dispatch" is 3 here, but 4 among both the type kinds and the function kinds.
inline constexpr DumpName kDumpVarKinds[] = {
    {VAR_PERINSTANCE, "perinstance"}, {VAR_STATIC, "static"}, {VAR_CONST, "const"}, {VAR_DISPATCH, "dispatch"}};
// The platform's headers give CC_MSCPASCAL and CC_PASCAL the same number, 2, so the one row
// "pascal" covers both.
inline constexpr DumpName kDumpCallConvs[] = {
    {CC_FASTCALL, "fastcall"},   {CC_CDECL, "cdecl"},       {CC_PASCAL, "pascal"},
    {CC_MACPASCAL, "macpascal"}, {CC_STDCALL, "stdcall"},   {CC_FPFASTCALL, "fpfastcall"},
    {CC_SYSCALL, "syscall"},     {CC_MPWCDECL, "mpwcdecl"}, {CC_MPWPASCAL, "mpwpascal"}};
// The numbers are 1, 2, 4 and 8, since a call through IDispatch may combine them; a function
// description holds a single one, which a whole-value lookup finds.
inline constexpr DumpName kDumpInvokeKinds[] = {{INVOKE_FUNC, "func"},
                                                {INVOKE_PROPERTYGET, "propget"},
                                                {INVOKE_PROPERTYPUT, "propput"},
                                                {INVOKE_PROPERTYPUTREF, "propputref"}};

// The variant types by their names in the platform's headers; dump writes others in hex.
inline constexpr DumpName kDumpVarTypes[] = {
    {VT_EMPTY, "VT_EMPTY"},
    {VT_NULL, "VT_NULL"},
    {VT_I2, "VT_I2"},
    {VT_I4, "VT_I4"},
    {VT_R4, "VT_R4"},
    {VT_R8, "VT_R8"},
    {VT_CY, "VT_CY"},
    {VT_DATE, "VT_DATE"},
    {VT_BSTR, "VT_BSTR"},
    {VT_DISPATCH, "VT_DISPATCH"},
    {VT_ERROR, "VT_ERROR"},
    {VT_BOOL, "VT_BOOL"},
    {VT_VARIANT, "VT_VARIANT"},
    {VT_UNKNOWN, "VT_UNKNOWN"},
    {VT_DECIMAL, "VT_DECIMAL"},
    {VT_I1, "VT_I1"},
    {VT_UI1, "VT_UI1"},
    {VT_UI2, "VT_UI2"},
    {VT_UI4, "VT_UI4"},
    {VT_I8, "VT_I8"},
    {VT_UI8, "VT_UI8"},
    {VT_INT, "VT_INT"},
    {VT_UINT, "VT_UINT"},
    {VT_VOID, "VT_VOID"},
    {VT_HRESULT, "VT_HRESULT"},
    {VT_PTR, "VT_PTR"},
    {VT_SAFEARRAY, "VT_SAFEARRAY"},
    {VT_CARRAY, "VT_CARRAY"},
    {VT_USERDEFINED, "VT_USERDEFINED"},
    {VT_LPSTR, "VT_LPSTR"},
    {VT_LPWSTR, "VT_LPWSTR"},
    {VT_RECORD, "VT_RECORD"},
    {VT_INT_PTR, "VT_INT_PTR"},
    {VT_UINT_PTR, "VT_UINT_PTR"},
    {VT_FILETIME, "VT_FILETIME"},
    {VT_BLOB, "VT_BLOB"},
    {VT_STREAM, "VT_STREAM"},
    {VT_STORAGE, "VT_STORAGE"},
    {VT_STREAMED_OBJECT, "VT_STREAMED_OBJECT"},
    {VT_STORED_OBJECT, "VT_STORED_OBJECT"},
    {VT_BLOB_OBJECT, "VT_BLOB_OBJECT"},
    {VT_CF, "VT_CF"},
    {VT_CLSID, "VT_CLSID"},
};
