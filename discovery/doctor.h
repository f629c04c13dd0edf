#pragma once
// Implemented in discovery/doctor.cpp and the doctor_*.cpp files beside it.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "discovery/registry_view.h"

// Why a host of one view can or can't create a class: the chain a host walks, step by step.
// Nothing is written anywhere, and none of the control's code runs unless creation is asked.
enum class StepStatus { Ok, Warn, Fail, Skip };
const char* StepStatusName(StepStatus status);  // "ok", "warn", "fail", "skip"

struct DoctorStep {
  std::string step;  // "registration", "server", "dependencies", "type library", "progid", "kill bits", "create"
  StepStatus status = StepStatus::Ok;
  std::string detail;  // what was found (UTF-8)
  std::string remedy;  // one sentence, for a failure or a warning
  std::string cause;   // the first failure's own detail, for the verdict
};

struct ViewDiagnosis {
  RegistryView view = RegistryView::Bits32;
  std::vector<DoctorStep> steps;
  std::optional<bool> created;  // none when creation wasn't asked
};

// "fail" when a step failed, else "warn" when one warned, else "ok".
StepStatus Verdict(const ViewDiagnosis& diagnosis);
// "32-bit hosts: can't: ..." and the like.
std::string VerdictLine(const ViewDiagnosis& diagnosis);

// What a process of the view's architecture must do for a step: a library that crashes the
// platform's loader, a manifest of the other machine, a control's code. The console program
// runs each in a worker; a test may run them in-process.
struct LibraryIdentity {
  HRESULT loaded = E_FAIL;  // LoadTypeLibEx's result
  std::string problem;      // set when the worker crashed or stalled instead
  GUID libid{};
  WORD major = 0, minor = 0;
  bool declaresClass = false;  // GetTypeInfoOfGuid of the class succeeded
};
struct Creation {
  std::string problem;     // the worker crashed, stalled or could not be started; else empty
  DWORD loadError = 0;     // LoadLibraryEx's error, 0 when the server loaded
  HRESULT classObject = E_FAIL;  // DllGetClassObject for IClassFactory
  std::optional<bool> licenceVerified;  // IClassFactory2's LICINFO.fLicVerified
  std::optional<bool> runtimeKey;       // LICINFO.fRuntimeKeyAvail
  HRESULT instance = E_FAIL;            // CreateInstance
};
class DoctorHelpers {
 public:
  virtual ~DoctorHelpers() = default;
  // CreateActCtxW for the server's manifest resource 2, in a process of the view's
  // architecture: 0 when the context is made, else the platform's error; none when no such
  // process is at hand (why goes to *unavailable).
  virtual std::optional<DWORD> ActivationContext(const std::wstring& server, RegistryView view,
                                                 std::string* unavailable) = 0;
  // LoadTypeLibEx(REGKIND_NONE) of a path (a resource index may end it), asked for the class.
  virtual LibraryIdentity ReadLibrary(const std::wstring& path, const CLSID& clsid) = 0;
  // Loads the server, asks DllGetClassObject for the class factory and creates an instance, in
  // a process of the view's architecture.
  virtual Creation Create(const CLSID& clsid, const std::wstring& server, RegistryView view) = 0;
  // The server's own registration, run with its writes redirected in a process of the view's
  // architecture, against the view's registry: a line for each key or value that the registry
  // lacks or holds otherwise; none when it can't be run (why goes to *unavailable).
  virtual std::optional<std::vector<std::string>> OwnRegistrationDifferences(const std::wstring& server,
                                                                             RegistryView view,
                                                                             std::string* unavailable) {
    static_cast<void>(server);
    static_cast<void>(view);
    *unavailable = "no registration can be run here";
    return std::nullopt;
  }
};

// Files read while diagnosing (each once per run, whatever the number of classes and views).
class DoctorFiles;
std::shared_ptr<DoctorFiles> NewDoctorFiles();

struct DoctorOptions {
  bool create = false;
  bool ownRegistration = false;  // run the server's DllRegisterServer, redirected, and compare
  bool loadLibraries = true;  // false: a registered library's file is found, not loaded
};

// The steps for a class in a view.
ViewDiagnosis DiagnoseClass(const CLSID& clsid, RegistryView view, const DoctorOptions& options,
                            DoctorHelpers& helpers, DoctorFiles& files);

// The steps for a server file that no class of any view names: its server and dependency steps
// in the view, then the failure that says so.
ViewDiagnosis DiagnoseUnregisteredServer(const std::wstring& path, RegistryView view, DoctorHelpers& helpers,
                                         DoctorFiles& files);

// What the steps that run none of the control's code find, for a listing's row.
struct StaticHealth {
  std::optional<std::string> hive;               // "machine" or "user": the registration hosts use
  bool userRegistrationDiffers = false;          // both hives register it, with different servers
  std::vector<std::string> missingDependencies;  // DLLs the server imports that are found nowhere
  bool dependencyFailed = false;                 // those, a DLL of another machine, or a manifest
  std::optional<bool> typeLibRegistered;         // none without a TypeLib value
  bool officeKillBit = false;
};
// Steps 1 to 6 without loading libraries; files are read once per run.
StaticHealth CheckStaticHealth(const CLSID& clsid, RegistryView view, DoctorHelpers& helpers, DoctorFiles& files);

// The regsvr32 that registers servers of the view's bitness: %SystemRoot%\SysWOW64\regsvr32.exe
// for 32-bit servers on a 64-bit Windows.
std::string RegsvrOfView(RegistryView view);

// True when the program runs under Wine (ntdll exports wine_get_version).
bool RunsUnderWine();

// The in-process halves of the helpers, for the workers.
DWORD MakeActivationContext(const std::wstring& server);
LibraryIdentity ReadLibraryIdentity(const std::wstring& path, const CLSID& clsid);
Creation CreateFromServer(const CLSID& clsid, const std::wstring& server);
