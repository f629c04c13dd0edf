// Step 2: InprocServer32's path, its threading model, and the file it names.
#include <cwchar>

#include "common/utf8.h"
#include "discovery/doctor_steps.h"
#include "discovery/loader_search.h"
#include "discovery/local_server.h"
#include "discovery/server_machine.h"

namespace {

// Checks the in-process server of one class: reads InprocServer32, turns its value into a full
// path as the view's hosts would, tests that file and then looks at ThreadingModel. ServerStep
// ends early when the key is missing, its value names no file or a bare name is in none of the
// loader's folders. Once it has a path, both the file and the threading model are reported.
// CheckServerFile passes its result on through ServerFound, which it leaves untouched when the
// file can't be opened.
const wchar_t* const kThreadingModels[] = {L"Apartment", L"Both", L"Free", L"Neutral"};

// ServerStep calls this only for values that are neither REG_SZ nor REG_EXPAND_SZ, so those two
// have no case. The default fits the same sentence: type 6 reads "value is of type 6".
std::string TypeName(DWORD type) {
  switch (type) {
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_QWORD: return "REG_QWORD";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_NONE: return "REG_NONE";
    default: return "of type " + std::to_string(type);
  }
}

bool IsAbsolute(const std::wstring& path) {
  // "C:\a.dll" and "\\host\share\a.dll" count as absolute. "C:a.dll", "\a.dll" and "a.dll" don't,
  // and so go through the loader's search.
  return (path.size() > 2 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
         (path.size() > 1 && path[0] == L'\\' && path[1] == L'\\');
}

std::string Again(const ClassInView& target) {
  return "reinstall the control, or register its server where it is now with " + RegsvrOfView(target.view);
}

// A program registers its classes itself: such servers do it when run with /RegServer.
constexpr char kProgramAgain[] =
    "reinstall the program that serves the class, or register it where it is now by running it once with /RegServer";

// The server checks of a program (its existence, kind and machine), which COM starts as a
// process of its own: a class's LocalServer32, or a program given as a file.
void CheckProgramFile(const std::wstring& file, DoctorFiles& files, StepFindings& findings, ServerFound& found,
                      const std::string& remedy) {
  const std::string shown = WideToUtf8(file);
  const PeFacts& facts = files.Read(file);
  found.outOfProcess = true;
  if (!facts.opened) {
    findings.Add(StepStatus::Fail, shown + " doesn't exist", remedy);
    return;
  }
  found.file = file;
  if (!facts.pe || facts.dll) {
    findings.Add(StepStatus::Fail, shown + (facts.pe ? " is a DLL, not a program" : " is not a program"), remedy);
    return;
  }
  if (!MachineRunsHere(facts.machine)) {
    findings.Add(StepStatus::Fail, shown + " is " + MachineProgram(facts) + ": this machine doesn't run it",
                 "install the build of the program for this machine");
    return;
  }
  findings.Add(StepStatus::Ok, shown + ", " + MachineProgram(facts));
}

// A class served out of process: the program of LocalServer32's command line, which COM starts.
DoctorStep LocalServerStep(const ClassInView& target, HKEY serverKey, DoctorFiles& files, ServerFound& found) {
  StepFindings findings("server");
  found.outOfProcess = true;  // whatever its program turns out to be
  DWORD type = REG_NONE;
  std::optional<std::wstring> stored = KeyValue(serverKey, L"", &type);
  if (stored && type != REG_SZ && type != REG_EXPAND_SZ) {
    findings.Add(StepStatus::Fail, "LocalServer32's value is " + TypeName(type) + ", not a command line", kProgramAgain);
    return findings.Done();
  }
  const std::wstring line = !stored ? std::wstring() : type == REG_EXPAND_SZ ? ExpandForView(*stored, target.view) : *stored;
  const std::wstring program = ProgramOfCommandLine(line, target.view);
  if (program.empty()) {
    findings.Add(StepStatus::Fail, "LocalServer32 names no program", kProgramAgain);
    return findings.Done();
  }
  findings.Add(StepStatus::Ok, "served out of process (LocalServer32): hosts of either bitness ask COM, which starts "
                               "its program as a separate process");
  CheckProgramFile(program, files, findings, found, kProgramAgain);
  return findings.Done();
}

}  // namespace

DoctorStep FileServerStep(const std::wstring& path, RegistryView view, DoctorFiles& files, ServerFound& found) {
  StepFindings findings("server");
  const PeFacts& facts = files.Read(path);
  if (facts.pe && !facts.dll)
    CheckProgramFile(path, files, findings, found, "name the control's own DLL or OCX, or a program that serves classes");
  else
    CheckServerFile(path, view, files, findings, found);
  return findings.Done();
}

void CheckServerFile(const std::wstring& file, RegistryView view, DoctorFiles& files, StepFindings& findings,
                     ServerFound& found, const std::wstring& registered) {
  // The path as the registry holds it; the file this process opened is named once beside it when
  // it is another (a 32-bit process is given SysWOW64 for system32).
  const bool redirected = !registered.empty() && _wcsicmp(registered.c_str(), file.c_str()) != 0;
  const std::string shown =
      redirected ? WideToUtf8(registered) + " (opened as " + WideToUtf8(file) + ")" : WideToUtf8(file);
  const std::string bits = BitsName(view);
  const PeFacts& facts = files.Read(file);
  const ServerMachine machine = facts.kind;
  if (!facts.opened) {
    findings.Add(StepStatus::Fail, shown + " doesn't exist (as " + bits + " processes see the file system)",
                 "reinstall the control, or register its server where it is now with " + RegsvrOfView(view));
    return;
  }
  found.file = file;
  found.viewPath = PathOfView(file, view);
  if (machine == ServerMachine::TypeLibrary) {
    findings.Add(StepStatus::Fail, shown + " is a type library, not a DLL",
                 "register the control's own DLL or OCX (its setup or " + RegsvrOfView(view) + " does)");
    return;
  }
  if (!facts.pe || !facts.dll) {
    findings.Add(StepStatus::Fail, shown + (facts.pe ? " is a program, not a DLL" : " is not a DLL"),
                 "register the control's own DLL or OCX (its setup or " + RegsvrOfView(view) + " does)");
    return;
  }
  // The rule of the listing: can a process of the view's bitness load it in-process?
  if (!FitsView(machine, view)) {
    findings.Add(StepStatus::Fail, shown + " is " + MachineDll(facts) + ": " + bits + " hosts can't load it in-process",
                 std::string("a ") + bits + " build of the control is needed, or use it from a host of its own bitness");
    return;
  }
  if (!facts.exportsDllGetClassObject) {
    findings.Add(StepStatus::Fail, shown + " exports no DllGetClassObject: it is no COM server",
                 "register the control's own DLL or OCX (its setup or " + RegsvrOfView(view) + " does)");
    return;
  }
  found.usable = true;
  findings.Add(StepStatus::Ok, shown + ", " + MachineDll(facts) + " that exports DllGetClassObject");
}

DoctorStep ServerStep(const ClassInView& target, DoctorFiles& files, ServerFound& found) {
  StepFindings findings("server");
  RegKey holder;
  const HKEY serverKey = OpenBelow(target, L"InprocServer32", holder);
  if (!serverKey) {
    RegKey localHolder;
    if (const HKEY localKey = OpenBelow(target, L"LocalServer32", localHolder))
      return LocalServerStep(target, localKey, files, found);
    findings.Add(StepStatus::Fail, "no InprocServer32 key", Again(target));
    return findings.Done();
  }
  DWORD type = REG_NONE;
  std::optional<std::wstring> stored = KeyValue(serverKey, L"", &type);
  if (stored && type != REG_SZ && type != REG_EXPAND_SZ) {
    findings.Add(StepStatus::Fail, "InprocServer32's value is " + TypeName(type) + ", not a path", Again(target));
    return findings.Done();
  }
  if (!stored || stored->empty()) {
    findings.Add(StepStatus::Fail, "InprocServer32 names no file", Again(target));
    return findings.Done();
  }
  const std::wstring expanded = type == REG_EXPAND_SZ ? ExpandForView(*stored, target.view) : *stored;
  std::wstring file = FileOfView(expanded, target.view);
  if (!IsAbsolute(expanded)) {
    // A bare name is looked for as the loader looks for it.
    const LoaderFolders folders = FoldersOfView(target.view);
    FoundDll where = FindDependency(WideToUtf8(expanded), {}, folders);
    if (where.where == FoundDll::Where::Nowhere) {
      findings.Add(StepStatus::Fail, WideToUtf8(expanded) + " is found in none of the loader's folders", Again(target));
      return findings.Done();
    }
    if (where.where == FoundDll::Where::Path)
      findings.Add(StepStatus::Warn, WideToUtf8(expanded) + " is found only on PATH (" + WideToUtf8(where.file) + ")",
                   "register the server by its full path with " + RegsvrOfView(target.view));
    file = where.file;
  }
  CheckServerFile(file, target.view, files, findings, found, IsAbsolute(expanded) ? expanded : std::wstring());
  if (!found.file.empty() && IsAbsolute(expanded)) found.viewPath = expanded;

  std::optional<std::wstring> model = KeyValue(serverKey, L"ThreadingModel");
  if (!model || model->empty()) {
    findings.Add(StepStatus::Ok, "no ThreadingModel: the host's main apartment");
  } else {
    bool known = false;
    for (const wchar_t* name : kThreadingModels) known = known || _wcsicmp(name, model->c_str()) == 0;
    if (known)
      findings.Add(StepStatus::Ok, "ThreadingModel " + WideToUtf8(*model));
    else
      findings.Add(StepStatus::Warn, "ThreadingModel \"" + WideToUtf8(*model) + "\" is none the platform knows",
                   "register the control again with " + RegsvrOfView(target.view) +
                       " (the platform knows Apartment, Both, Free and Neutral)");
  }
  return findings.Done();
}
