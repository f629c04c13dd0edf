#pragma once
// Implemented in discovery/target_resolution.cpp.
#include <windows.h>

#include <optional>
#include <string>

#include "discovery/registry_view.h"

// What a console command's TARGET names, found in one place from the registry as discovery/
// reads it: a class (loaded as the dialog loads a control), a library file, or a registered
// library (read from the file that this program's view registers for it).
struct Target {
  enum class Kind { Class, File, Library };
  Kind kind = Kind::Class;
  CLSID clsid{};
  std::wstring path;  // for a file or a library
};

// Which registrations a command reads: the program's own view as HKEY_CLASSES_ROOT shows it, or
// both views and both hives (what doctor explains).
enum class TargetScope { OwnView, AnyView };

// Takes text as a braced 38-character CLSID registered as a class; else as a braced LIBID
// registered under TypeLib, "{LIBID}" (its highest version) or "{LIBID}#major.minor"
// (hexadecimal); else as a ProgID (CurVer followed); else as the path of an existing file (a
// manifest among them, which doctor tells by its content: IsAssemblyManifest); else
// as the name of a control of CATID_Control, compared as the dialog sorts names (ASCII letters
// folded). Null with error set (UTF-8) when the GUID is no class or library, or nothing, or more
// than one control, has that name.
std::optional<Target> ResolveTarget(const std::wstring& text, std::string& error,
                                    TargetScope scope = TargetScope::OwnView);

// The file the target's library is read from, as the platform opens it: the path given, or
// the class's server as the registry holds it; none for a class without a server key.
std::optional<std::wstring> TargetPath(const Target& target);

// TargetPath as UTF-8, empty for a class without a server key.
std::string TargetFile(const Target& target);

// True when path names an existing file, not a folder.
bool IsExistingFile(const std::wstring& path);
