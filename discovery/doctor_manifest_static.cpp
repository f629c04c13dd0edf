// The static steps of a manifest: the rules Windows' side-by-side reader applies, each finding
// with its line. Wine takes manifests that Windows refuses (no assemblyIdentity, unknown
// elements, a bogus threadingModel), so passing under Wine proves nothing about these.
#include <algorithm>
#include <map>

#include "common/guid_text.h"
#include "common/utf8.h"
#include "discovery/doctor_manifest.h"
#include "discovery/doctor_steps.h"
#include "discovery/assembly_name.h"
#include "discovery/olemisc_words.h"

namespace {

std::string At(int line) { return "line " + std::to_string(line) + ": "; }

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool IsBracedGuid(const std::string& text) {
  CLSID clsid{};
  return ParseBracedClsid(Utf8ToWide(text), &clsid);
}

WORD MachineOfArchitecture(const std::string& architecture) {
  const std::string lower = Lower(architecture);
  if (lower == "x86") return IMAGE_FILE_MACHINE_I386;
  if (lower == "amd64") return IMAGE_FILE_MACHINE_AMD64;
  if (lower == "arm64") return 0xAA64;
  return 0;
}

class Steps {
 public:
  void Add(const char* step, StepStatus status, const std::string& detail, const std::string& remedy = {}) {
    steps_.push_back({step, status, detail, status == StepStatus::Ok ? std::string() : remedy,
                      status == StepStatus::Fail ? detail : std::string()});
  }
  std::vector<DoctorStep> Done() { return std::move(steps_); }
  bool Failed(const char* step) const {
    for (const DoctorStep& s : steps_)
      if (s.step == step && s.status == StepStatus::Fail) return true;
    return false;
  }

 private:
  std::vector<DoctorStep> steps_;
};

void CheckIdentity(const ManifestDocument& document, const std::string& expectedName, Steps& steps) {
  const ManifestIdentity& identity = document.identity;
  const char* step = "identity";
  if (!identity.present) {
    steps.Add(step, StepStatus::Fail, At(document.rootLine) + "<assembly> has no <assemblyIdentity>",
              "add <assemblyIdentity type=\"win32\" name=\"...\" version=\"1.0.0.0\"/> as the first child of <assembly>");
    return;
  }
  const std::string at = At(identity.line);
  bool good = true;
  if (identity.type != "win32") {
    steps.Add(step, StepStatus::Fail, at + "assemblyIdentity type is \"" + identity.type + "\", not \"win32\"",
              "write type=\"win32\"");
    good = false;
  }
  std::vector<std::wstring> files;
  for (const ManifestFileEntry& file : document.files) files.push_back(Utf8ToWide(file.name));
  if (std::string problem = AssemblyNameProblem(Utf8ToWide(identity.name), files); !problem.empty()) {
    steps.Add(step, StepStatus::Fail, at + "assemblyIdentity name: " + problem, "give the assembly a name of its own");
    good = false;
  }
  if (!expectedName.empty() && Lower(identity.name) != Lower(expectedName)) {
    steps.Add(step, StepStatus::Fail,
              at + "the assembly is named \"" + identity.name + "\", the dependency \"" + expectedName + "\"",
              "name the assembly as the application's dependency does");
    good = false;
  }
  if (!IsAssemblyVersion(identity.version)) {
    steps.Add(step, StepStatus::Fail, at + "assemblyIdentity version \"" + identity.version + "\" is not four numbers",
              "write a version of four numbers, each 0 to 65535 (1.0.0.0)");
    good = false;
  }
  if (identity.hasArchitecture && MachineOfArchitecture(identity.processorArchitecture) == 0 &&
      identity.processorArchitecture != "*" && Lower(identity.processorArchitecture) != "msil") {
    steps.Add(step, StepStatus::Fail, at + "processorArchitecture \"" + identity.processorArchitecture + "\" is none of x86, amd64, arm64",
              "write the architecture of the files (x86, amd64 or arm64)");
    good = false;
  }
  if (good)
    steps.Add(step, StepStatus::Ok,
              at + identity.name + " " + identity.version +
                  (identity.hasArchitecture ? " " + identity.processorArchitecture : std::string(" (no processorArchitecture)")));
}

void CheckFiles(const ManifestDocument& document, const std::wstring& folder, DoctorFiles& files, WORD* machine,
                Steps& steps) {
  const WORD declared = document.identity.hasArchitecture ? MachineOfArchitecture(document.identity.processorArchitecture) : 0;
  if (declared) *machine = declared;
  for (const ManifestFileEntry& file : document.files) {
    const std::string at = At(file.line);
    if (!file.hasName || file.name.empty()) {
      steps.Add("file", StepStatus::Fail, at + "a <file> without a name", "give each <file> the name of a file beside the manifest");
      continue;
    }
    if (file.name.find_first_of("\\/:") != std::string::npos || file.name.find("..") != std::string::npos) {
      steps.Add("file", StepStatus::Fail, at + "file name \"" + file.name + "\" has a folder in it",
                "put the file beside the manifest and write its name alone");
      continue;
    }
    const std::wstring path = folder + L"\\" + Utf8ToWide(file.name);
    const PeFacts& facts = files.Read(path);
    const std::string shown = WideToUtf8(path);
    if (!facts.opened) {
      steps.Add("file", StepStatus::Fail, at + shown + " doesn't exist", "put " + file.name + " beside the manifest");
      continue;
    }
    if (file.classes.empty() && !facts.pe) {
      steps.Add("file", StepStatus::Ok, at + shown + " exists");
      continue;
    }
    if (!facts.dll) {
      steps.Add("file", StepStatus::Fail, at + shown + (facts.pe ? " is a program, not a DLL" : " is no DLL"),
                "name the control's DLL in <file>");
      continue;
    }
    if (!*machine) *machine = facts.machine;
    if (facts.machine != *machine) {
      steps.Add("file", StepStatus::Fail,
                at + shown + " is " + MachineDll(facts) + ", the assembly's architecture another",
                "keep one architecture in one manifest: the files' (x86 or amd64)");
      continue;
    }
    steps.Add("file", StepStatus::Ok, at + shown + ", " + MachineDll(facts));
  }
}

void CheckClasses(const ManifestDocument& document, Steps& steps) {
  std::map<std::string, int> clsids, progIds;  // lower case -> the line of the first
  size_t count = 0;
  bool good = true;
  auto fail = [&](const char* step, const std::string& detail, const std::string& remedy) {
    steps.Add(step, StepStatus::Fail, detail, remedy);
    good = false;
  };
  for (const ManifestFileEntry& file : document.files) {
    for (const ManifestComClass& added : file.classes) {
      ++count;
      const std::string at = At(added.line);
      if (!added.hasClsid) {
        fail("comClass", at + "a comClass without a clsid", "give each comClass its braced CLSID");
      } else if (!IsBracedGuid(added.clsid)) {
        fail("comClass", at + "clsid \"" + added.clsid + "\" is no braced GUID", "write the CLSID as {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
      } else if (auto [first, fresh] = clsids.emplace(Lower(added.clsid), added.line); !fresh) {
        fail("unique", at + "the class " + added.clsid + " again (first at line " + std::to_string(first->second) + ")",
             "declare each class once in the context");
      }
      if (added.hasThreadingModel) {
        const std::string model = Lower(added.threadingModel);
        if (model != "apartment" && model != "free" && model != "both" && model != "neutral")
          fail("comClass", at + "threadingModel \"" + added.threadingModel + "\" is none of Apartment, Free, Both, Neutral",
               "write the ThreadingModel the server registers, or none for the main apartment");
      }
      if (!added.tlbid.empty() && !IsBracedGuid(added.tlbid))
        fail("comClass", at + "tlbid \"" + added.tlbid + "\" is no braced GUID", "write the LIBID as a braced GUID");
      for (const auto& [attribute, words] : added.miscStatus) {
        std::string unknown;
        if (!ReadOleMiscText(words, &unknown))
          steps.Add("comClass", StepStatus::Warn, at + attribute + " has the word \"" + unknown + "\", which names no OLEMISC bit",
                    "write the words of the OLEMISC bits (ctrlscope-cli manifest writes them)");
      }
      for (const std::string& progId : added.progIds) {
        if (progId.empty()) {
          fail("comClass", at + "an empty progid", "write the ProgID or leave it out");
          continue;
        }
        auto [first, fresh] = progIds.emplace(Lower(progId), added.line);
        if (!fresh)
          fail("unique", at + "the ProgID " + progId + " again (first at line " + std::to_string(first->second) + ")",
               "a ProgID names one class: keep it on one comClass");
      }
    }
    for (const ManifestTypeLib& library : file.typeLibraries) {
      const std::string at = At(library.line);
      if (!IsBracedGuid(library.tlbid))
        fail("typelib", at + "typelib tlbid \"" + library.tlbid + "\" is no braced GUID", "write the LIBID as a braced GUID");
      if (library.version.empty() || library.version.find_first_not_of("0123456789.") != std::string::npos ||
          std::count(library.version.begin(), library.version.end(), '.') != 1)
        fail("typelib", at + "typelib version \"" + library.version + "\" is not major.minor", "write the library's version (1.0)");
      if (!library.hasHelpDir)
        fail("typelib", at + "typelib has no helpdir, which Windows requires", "write helpdir=\"\" when the library has no help folder");
      std::string flags = library.flags;
      for (size_t start = 0; !flags.empty() && start <= flags.size();) {
        const size_t comma = flags.find(',', start);
        std::string word = Lower(flags.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        while (!word.empty() && word.front() == ' ') word.erase(0, 1);
        while (!word.empty() && word.back() == ' ') word.pop_back();
        if (word != "restricted" && word != "control" && word != "hidden" && word != "hasdiskimage")
          fail("typelib", at + "typelib flag \"" + word + "\" is none of restricted, control, hidden, hasdiskimage",
               "write the library's LIBFLAGS as those words, comma-separated");
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    }
  }
  for (const ManifestTlbidUse& use : document.interfaceTlbids)
    if (!IsBracedGuid(use.tlbid))
      fail("typelib", At(use.line) + use.element + " tlbid \"" + use.tlbid + "\" is no braced GUID", "write the LIBID as a braced GUID");
  if (good)
    steps.Add("comClass", StepStatus::Ok,
              count == 0 ? std::string("no comClass") : std::to_string(count) + (count == 1 ? " class" : " classes") + ", each once, by Windows' rules");
}

}  // namespace

std::vector<DoctorStep> StaticManifestSteps(const ManifestDocument& document, const std::wstring& folder,
                                            const std::string& expectedName, DoctorFiles& files, WORD* machine) {
  Steps steps;
  if (!document.xml.root) {
    steps.Add("xml", StepStatus::Fail,
              "line " + std::to_string(document.xml.errorLine) + ", column " + std::to_string(document.xml.errorColumn) + ": " +
                  document.xml.error,
              "make the manifest well-formed XML: Windows refuses the whole file (CreateActCtxW error 14001)");
    return steps.Done();
  }
  steps.Add("xml", StepStatus::Ok, "well-formed");
  if (document.rootName != "assembly" || document.rootNamespace != kAssemblyNamespace) {
    steps.Add("root", StepStatus::Fail,
              At(document.rootLine) + "the root is <" + document.rootName + "> of \"" + document.rootNamespace +
                  "\", not <assembly> of " + kAssemblyNamespace,
              std::string("make the root <assembly xmlns=\"") + kAssemblyNamespace + "\" manifestVersion=\"1.0\">");
  } else if (document.manifestVersion != "1.0") {
    steps.Add("root", StepStatus::Fail, At(document.rootLine) + "manifestVersion is \"" + document.manifestVersion + "\", not \"1.0\"",
              "write manifestVersion=\"1.0\"");
  } else {
    steps.Add("root", StepStatus::Ok, std::string("<assembly> of ") + kAssemblyNamespace + ", manifestVersion 1.0");
  }
  CheckIdentity(document, expectedName, steps);
  CheckFiles(document, folder, files, machine, steps);
  CheckClasses(document, steps);
  return steps.Done();
}
