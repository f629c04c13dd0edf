#pragma once
// Implemented in discovery/class_lookup.cpp.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "discovery/registry_view.h"

// The two hives that hold classes: the machine's (HKLM\Software\Classes) and the user's
// (HKCU\Software\Classes). On Windows HKEY_CLASSES_ROOT merges them, the user's first.
enum class ClassHive { Machine, User };

HKEY HiveRoot(ClassHive hive);
const char* HiveName(ClassHive hive);  // "HKLM\Software\Classes", "HKCU\Software\Classes"

// Opens Software\Classes\<path> of the hive in the view.
bool OpenInHive(ClassHive hive, const std::wstring& path, RegistryView view, HKEY* key);

// True when CLSID\{...} exists where the view's processes look it up (HKEY_CLASSES_ROOT).
bool IsClassRegistered(const CLSID& clsid, RegistryView view);

// True when CLSID\{...} exists in the hive of the view, read from the hive itself.
bool IsClassInHive(const CLSID& clsid, ClassHive hive, RegistryView view);

// The class a ProgID names: <ProgID>\CLSID, its CurVer followed first (a version-independent
// ProgID names the current one). ProgIDs are one key for both views; the machine's classes are
// read first, then the user's. None when the chain ends without a class.
std::optional<CLSID> ClassOfProgId(const std::wstring& progId);

// The classes of the view whose InprocServer32 names the file, compared after expansion for the
// view and as the view's processes see the file system, in either case.
std::vector<CLSID> ClassesServedBy(const std::wstring& path, RegistryView view);

// A path as the platform names it in full (GetFullPathNameW); the path itself when it can't.
std::wstring FullPath(const std::wstring& path);
