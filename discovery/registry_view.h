#pragma once
// Implemented in discovery/registry_view.cpp.
#include <windows.h>

#include <string>

// The halves of the registry that a 64-bit machine keeps apart: a 32-bit process sees one, a
// 64-bit process the other. The platform's own lookups (the category manager, the user type
// name, class creation) read only the caller's; the other is read from the registry itself.
enum class RegistryView { Bits32 = 32, Bits64 = 64 };

// The view of this process.
RegistryView OwnView();
// False for the 64-bit view on a 32-bit machine.
bool ViewExists(RegistryView view);
// The access flag that opens keys in the view.
REGSAM ViewAccess(RegistryView view);

// Text with environment references expanded as a process of the view's bitness expands them:
// %ProgramFiles% and %CommonProgramFiles% name the 32-bit folders for the 32-bit view.
std::wstring ExpandForView(const std::wstring& text, RegistryView view);

// The file that a process of the view's bitness opens at path, named so that this process opens
// the same one: the system folder of a 32-bit process is SysWOW64, and a 32-bit process reaches
// the 64-bit one through Sysnative.
std::wstring FileOfView(const std::wstring& path, RegistryView view);

// FileOfView undone: the name that a process of the view's bitness gives the file that this
// process opens at file (System32 for this process's SysWOW64 or Sysnative), for a process of the
// view to open it itself.
std::wstring PathOfView(const std::wstring& file, RegistryView view);
