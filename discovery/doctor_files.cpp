#include "discovery/doctor_files.h"

#include <cwctype>

#include "discovery/class_lookup.h"
#include "discovery/pe_exports.h"
#include "discovery/pe_image.h"
#include "discovery/pe_imports.h"
#include "discovery/pe_manifest.h"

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
  return facts;
}

bool MachineFitsView(WORD machine, RegistryView view) {
  return machine == (view == RegistryView::Bits64 ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386);
}

std::string MachineDll(const PeFacts& facts) {
  const bool vowel = !facts.machineName.empty() && (facts.machineName[0] == 'x' || facts.machineName[0] == 'a');
  return (vowel ? "an " : "a ") + facts.machineName + " DLL";
}
