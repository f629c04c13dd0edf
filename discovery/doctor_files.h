#pragma once
// Implemented in discovery/doctor_files.cpp.
#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "discovery/registry_view.h"
#include "discovery/server_machine.h"

// What doctor reads of a PE file, read once per run.
struct PeFacts {
  bool opened = false;  // the file exists and could be read
  ServerMachine kind = ServerMachine::Unknown;  // the listing's rule, read once
  bool pe = false;
  bool dll = false;
  WORD machine = 0;
  std::string machineName;  // PeMachineName
  bool exportsDllGetClassObject = false;
  std::vector<std::string> imports, delayImports;
  std::optional<std::vector<std::string>> manifestAssemblies;  // none without manifest resource 2
  // A program's registration-free classes: those its manifest declares (resource 1, or the
  // PROGRAM.exe.manifest beside it, which the loader reads too).
  std::vector<std::string> programClasses;
};

class DoctorFiles {
 public:
  const PeFacts& Read(const std::wstring& path);

 private:
  std::map<std::wstring, PeFacts> files_;  // by full path in lower case
};

// Files read while diagnosing (each once per run, whatever the number of classes and views).
std::shared_ptr<DoctorFiles> NewDoctorFiles();

// Whether a process of the view's bitness loads a DLL of the machine in-process.
bool MachineFitsView(WORD machine, RegistryView view);
// Whether this machine runs a program of the machine (x86 everywhere, x64 on a 64-bit Windows).
bool MachineRunsHere(WORD machine);
// "an x86 DLL", "an arm64ec DLL", "a machine 0x01C4 DLL", for texts.
std::string MachineDll(const PeFacts& facts);
// "an x64 program", and the like.
std::string MachineProgram(const PeFacts& facts);
