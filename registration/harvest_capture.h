#pragma once
// Implemented in registration/harvest_capture.cpp (the capture), registration/scratch_tree.cpp
// (the scratch key) and registration/registration_summary.cpp (what the keys add up to).
#include <windows.h>

#include <string>

#include "registration/captured_registration.h"

// Why a file's registration can't be captured. The first four are read from the file without
// loading it.
enum class HarvestProblem {
  None,
  Missing,          // the file can't be opened
  NotPe,            // no PE image (or no DLL)
  NoEntryPoint,     // exports no DllRegisterServer
  OtherMachine,     // a machine no worker of this program loads (ARM64, ...)
  NotLoaded,        // LoadLibraryExW failed (error holds its error)
  NoScratchKey,     // the scratch key could not be made (error holds the registry's error)
};

struct HarvestFileCheck {
  HarvestProblem problem = HarvestProblem::None;
  WORD machine = 0;  // IMAGE_FILE_MACHINE_* when the file is a PE image
};

// What the file is, read without loading it: whether it can be harvested, and by which machine.
HarvestFileCheck CheckHarvestFile(const std::wstring& path);

struct CaptureOutcome {
  HarvestProblem problem = HarvestProblem::None;
  DWORD error = 0;                    // for NotLoaded and NoScratchKey
  CapturedRegistration registration;  // when problem is None (its result may be a failure)
};

// A name for a scratch key, unique to this call: the process, the time and a counter.
std::wstring NewScratchName();

// Runs the file's DllRegisterServer in this process (which must be of the file's machine), in an
// STA, with HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER and HKEY_USERS redirected
// into HKCU\Software\ctrlscope\harvest\<scratchName>; reads back what it wrote, normalised, and
// deletes the scratch key with its parents when they are empty. The server stays loaded.
CaptureOutcome CaptureRegistration(const std::wstring& path, const std::wstring& scratchName);

// Deletes HKCU\Software\ctrlscope\harvest\<scratchName> and everything below it, then the
// program's own parent keys when nothing else is under them. True when none of it is left.
bool RemoveScratchKey(const std::wstring& scratchName);

// Deletes the harvest scratch keys last written more than a day ago (left by a run that was
// killed), with the empty parents. The number deleted.
unsigned RemoveStaleScratchKeys();

// The capture as a host reads it: the library's key spelt TypeLib (Wine writes Typelib).
void NormaliseCapture(CapturedRegistration& registration);

// A key of the class registration: HKCR's, and those below Software\Classes of HKLM and HKCU.
bool IsClassRegistration(const CapturedKey& key);
// A key that says something: it holds values, or nothing is below it (Control, a category).
bool IsWrittenKey(const CapturedRegistration& registration, size_t index);

// What the keys add up to: classes, libraries, interfaces, and the written keys outside the
// class registration.
RegistrationSummary SummarizeRegistration(const CapturedRegistration& registration);

// A value's text as a host reads it: REG_SZ and REG_EXPAND_SZ without their terminator.
std::wstring ValueText(const CapturedValue& value);
// "REG_SZ", ..., or "REG_TYPE_N" for another type N.
std::string RegistryTypeName(DWORD type);

// The SELFREG_E_ name of an HRESULT ("SELFREG_E_CLASS"), null for other codes.
const char* SelfRegErrorName(HRESULT result);
