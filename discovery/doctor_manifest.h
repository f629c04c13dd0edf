#pragma once
// Implemented in discovery/doctor_manifest.cpp and the doctor_manifest_*.cpp files beside it.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "discovery/assembly_manifest.h"
#include "discovery/doctor.h"
#include "discovery/doctor_files.h"

// Whether a host's activation context made from a manifest serves its classes: the manifest's
// rules as Windows applies them (Wine takes manifests that Windows refuses), then each class
// created under the context, and the module that serves it compared with the manifest's file.
// The registry is never written: no interface is marshalled.

// What is created under the context, in a process of the manifest's architecture.
struct ActivationItem {
  enum class Kind { Class, ProgId, TypeLibrary } kind = Kind::Class;
  std::wstring id;              // a braced CLSID, a ProgID or a braced LIBID
  std::wstring threadingModel;  // for classes and ProgIDs: which apartment creates it
  WORD major = 0, minor = 0;    // for a library
  std::wstring expectedFile;    // the manifest's file, in full
};

struct ActivationAnswer {
  std::string problem;     // the worker crashed, stalled or could not be started; else empty
  HRESULT result = E_FAIL;  // CoCreateInstance, or LoadRegTypeLib then QueryPathOfRegTypeLib
  std::wstring module;     // the module of the new object's vtable, or the library's path
  bool servedByExpected = false;  // module is expectedFile (the same file)
  bool throughProxy = false;      // the vtable lies in ole32 or combase
  bool handedOver = false;        // served elsewhere, with expectedFile loaded (it hands its classes on)
  std::wstring sameNameModule;    // served elsewhere: the module of expectedFile's name that was loaded instead
  DWORD loadError = 0;     // LoadLibraryExW of expectedFile, for 0x80070005 and 0x8007007E
};

// Where the context comes from: a program's resource 1, or a manifest file with its folder.
struct ActivationSource {
  std::wstring source;
  bool resource = false;  // ACTCTX_FLAG_RESOURCE_NAME_VALID with resource 1
  std::wstring assemblyDirectory;
};

struct ActivationRun {
  std::string problem;  // the context couldn't be asked for at all (no worker of that architecture)
  DWORD contextError = 0;  // CreateActCtxW's error, 0 when the context was made and activated
  std::vector<ActivationAnswer> answers;  // one per item, when the context was made
};

class ManifestHelpers {
 public:
  virtual ~ManifestHelpers() = default;
  // Makes the context in a process of the machine's architecture, activates it and does each
  // item there; an item that crashes the process costs itself, and the others go on.
  virtual ActivationRun Activate(const ActivationSource& source, WORD machine, const std::vector<ActivationItem>& items) = 0;
};

struct ManifestClassResult {
  std::string clsid, progId;  // progId empty for the class's own line
  std::string file;           // the manifest's file, in full
  std::string servedBy;       // the module that served it; empty when none
  StepStatus status = StepStatus::Ok;
  std::string detail;
};

struct AssemblyDiagnosis {
  std::string name;      // the assembly's name (the program's own for its manifest)
  std::string manifest;  // where its manifest was read
  std::vector<DoctorStep> steps;
  std::vector<ManifestClassResult> classes;
};

struct ManifestDiagnosis {
  std::string target;
  std::string manifest;  // the manifest used: a file, or "resource 1 of APP.exe"; empty for none
  std::vector<AssemblyDiagnosis> assemblies;
  bool failed = false;
  size_t classes = 0;   // the classes and ProgIDs created under it
  std::string verdict;  // the verdict line
};

// doctor of a manifest file: its static steps, then its classes created under it.
ManifestDiagnosis DiagnoseManifestFile(const std::wstring& path, ManifestHelpers& helpers, DoctorFiles& files);

// doctor of a program's manifest (resource 1, else APP.exe.manifest beside it) and the private
// assemblies it depends on; none when the program has no manifest.
std::optional<ManifestDiagnosis> DiagnoseProgramManifest(const std::wstring& program, ManifestHelpers& helpers,
                                                         DoctorFiles& files);

// The static steps of one manifest read from bytes: how Windows' side-by-side reader takes it.
// folder is where its files must be; expectedName the name a dependency gives it (empty for none).
std::vector<DoctorStep> StaticManifestSteps(const ManifestDocument& document, const std::wstring& folder,
                                            const std::string& expectedName, DoctorFiles& files, WORD* machine);

// The in-process half, for the worker: makes and activates the context, then calls answer for
// each item in turn (before each, started(index)), on the thread whose apartment fits the item.
DWORD ActivateAndCreate(const ActivationSource& source, const std::vector<ActivationItem>& items, size_t first,
                        const std::function<void(size_t index)>& started,
                        const std::function<void(size_t index, const ActivationAnswer& answer)>& answer);
