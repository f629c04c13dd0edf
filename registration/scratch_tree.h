#pragma once
// Implemented in registration/scratch_tree.cpp; shared by registration/harvest_capture.cpp.
#include <windows.h>

#include <string>
#include <vector>

#include "common/scoped.h"
#include "registration/captured_registration.h"

// The scratch key's subkey of each root a server's writes are redirected into ("HKCR", ...).
constexpr RegistryRoot kScratchRoots[] = {RegistryRoot::ClassesRoot, RegistryRoot::LocalMachine,
                                          RegistryRoot::CurrentUser, RegistryRoot::Users};

// HKCU\Software\ctrlscope\harvest\<name> made anew (non-volatile: under a volatile key every
// create below it fails), with one subkey for each root, opened into subkeys in that order.
// The registry's error, or 0.
LONG MakeScratchTree(const std::wstring& name, RegKey (&subkeys)[4]);

// Every key below each root's subkey, parents before children, with its values.
std::vector<CapturedKey> ReadScratchTree(const std::wstring& name);
