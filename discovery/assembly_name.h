#pragma once
// Implemented in discovery/assembly_name.cpp.
#include <string>
#include <string_view>
#include <vector>

// Why name can't be a private assembly's name beside servers named serverFiles (file names,
// no folders); empty when it can. The loader probes NAME.dll before NAME.manifest and stops
// at the first file it finds, so an assembly named like one of its DLLs is never found; the
// name is a file name too, of letters, digits, '.', '-' and '_' (as the platform's own
// assemblies are named, Organization.Division.Name).
std::string AssemblyNameProblem(std::wstring_view name, const std::vector<std::wstring>& serverFiles);

// The default name of the assembly of a first server: its base name followed by ".sxs".
std::wstring DefaultAssemblyName(std::wstring_view serverFile);

// True when text is a version of four numbers, each 0 to 65535 ("1.0.0.0").
bool IsAssemblyVersion(std::string_view text);
