#pragma once
// Implemented in discovery/server_machine.cpp.
#include <string>

#include "discovery/registry_view.h"

// What a server file is, read from its first bytes without loading it.
enum class ServerMachine { X86, X64, Arm64, TypeLibrary, Unknown };

const char* ServerMachineName(ServerMachine machine);  // "x86", "x64", "arm64", "typelib", "unknown"

// False when the file can't be opened (it doesn't exist, say).
bool ReadServerMachine(const std::wstring& path, ServerMachine* machine);

// Whether a process of the view's bitness can load the file in-process (a type library file,
// read as data, fits either).
bool FitsView(ServerMachine machine, RegistryView view);
