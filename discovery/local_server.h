#pragma once
// Implemented in discovery/local_server.cpp.
#include <windows.h>

#include <string>
#include <vector>

#include "discovery/registry_view.h"

// A class served out of process names a command line in LocalServer32: hosts ask COM, which
// starts that program as a process of its own, whatever the host's bitness.

// True when the class of the view has a LocalServer32 key and no InprocServer32 key.
bool IsServedOutOfProcess(const CLSID& clsid, RegistryView view);

// The program that a command line starts, found as the platform finds it: a quoted path, else
// the shortest run of its words that names an existing file (".exe" added to a last word without
// an extension; a bare name looked for in the system folders and on PATH), else its first word.
// As this process opens it; empty for an empty line.
std::wstring ProgramOfCommandLine(const std::wstring& line, RegistryView view);

// The classes of the view whose LocalServer32 starts the program, compared in full, in either case.
std::vector<CLSID> ClassesStartingProgram(const std::wstring& path, RegistryView view);
