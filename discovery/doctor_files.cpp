// What doctor reads of a server or program file: its PE facts, its manifests, once per run.
#include "discovery/doctor_files.h"

#include <cwctype>

#include "common/scoped.h"

#include "discovery/assembly_manifest.h"
#include "discovery/class_lookup.h"
#include "discovery/pe_exports.h"
#include "discovery/pe_image.h"
#include "discovery/pe_imports.h"
#include "discovery/pe_manifest.h"

namespace {

constexpr size_t kMostManifestFile = 1 << 20;

}  // namespace

std::shared_ptr<DoctorFiles> NewDoctorFiles() { return std::make_shared<DoctorFiles>(); }

const PeFacts& DoctorFiles::Read(const std::wstring& path) {
  std::wstring key = FullPath(path);
  for (wchar_t& c : key) c = static_cast<wchar_t>(std::towlower(c));
  auto found = files_.find(key);
  if (found != files_.end()) return found->second;
  PeFacts& facts = files_[key];
  if (!ReadServerMachine(path, &facts.kind)) return facts;
  PeImage image;
  if (!image.Open(path)) return facts;
  facts.opened = true;
  facts.pe = image.IsPe();
  facts.dll = image.IsDll();
  facts.machine = image.Machine();
  facts.machineName = PeMachineName(image);
  facts.exportsDllGetClassObject = ExportsFunction(image, "DllGetClassObject");
  facts.imports = ImportedDlls(image);
  facts.delayImports = DelayImportedDlls(image);
  if (std::optional<std::string> manifest = ManifestResource(image)) facts.manifestAssemblies = DependentAssemblies(*manifest);
  if (facts.pe && !facts.dll) {
    std::optional<std::string> manifest = ManifestResource(image, 1);
    if (!manifest) manifest = ReadSmallFile(path + L".manifest", kMostManifestFile);
    if (manifest) facts.programClasses = DeclaredClasses(*manifest);
  }
  return facts;
}

// The match is exact: an ARM64 DLL, for one, fits neither view.
bool MachineFitsView(WORD machine, RegistryView view) {
  return machine == (view == RegistryView::Bits64 ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386);
}

bool MachineRunsHere(WORD machine) {
  return machine == IMAGE_FILE_MACHINE_I386 || (machine == IMAGE_FILE_MACHINE_AMD64 && ViewExists(RegistryView::Bits64));
}

namespace {

std::string MachineFile(const PeFacts& facts, const char* kind) {
  const bool vowel = !facts.machineName.empty() && (facts.machineName[0] == 'x' || facts.machineName[0] == 'a');
  return (vowel ? "an " : "a ") + facts.machineName + " " + kind;
}

}  // namespace

std::string MachineDll(const PeFacts& facts) { return MachineFile(facts, "DLL"); }

std::string MachineProgram(const PeFacts& facts) { return MachineFile(facts, "program"); }
