// Reading a server file's headers, exports, imports and manifest as data: the project's own
// dependency fixtures, the prefix's system DLLs, and damaged copies of them.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "discovery/pe_exports.h"
#include "discovery/pe_image.h"
#include "discovery/pe_imports.h"
#include "discovery/pe_manifest.h"
#include "support/fixtures.h"

namespace {

// The pointer size gives the architecture of this build at compile time: 8 bytes means x64,
// otherwise x86.
constexpr const char* kOwnMachine = sizeof(void*) == 8 ? "x64" : "x86";
constexpr const char* kOtherMachine = sizeof(void*) == 8 ? "x86" : "x64";

// The + 1 keeps the final backslash, so that a file or folder name can be appended directly:
// C:\t\a.exe gives C:\t\.
std::wstring ProgramFolder() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path = self;
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

// The other architecture's fixtures are expected in a sibling of the program's folder: a 64-bit
// build looks in ..\i686 and a 32-bit build in ..\x86_64.
std::wstring DependencyServer(const wchar_t* name, bool otherArchitecture = false) {
  std::wstring folder = ProgramFolder();
  if (otherArchitecture) folder += sizeof(void*) == 8 ? L"..\\i686\\" : L"..\\x86_64\\";
  return folder + L"dependency_servers\\" + name;
}

std::wstring SystemFile(const wchar_t* name) {
  wchar_t folder[MAX_PATH] = {};
  GetSystemDirectoryW(folder, MAX_PATH);
  return std::wstring(folder) + L"\\" + name;
}

// Case is ignored because Windows treats DLL names so, and import tables spell them in differing
// case.
bool Has(const std::vector<std::string>& names, const char* name) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return _stricmp(n.c_str(), name) == 0; });
}

}  // namespace

TEST(PeReading, HeadersExportsImportsAndManifests) {
  struct Case {
    const char* what;
    std::wstring path;
    bool pe, dll;
    const char* machine;
    bool exportsDllGetClassObject;
    const char* imported;  // a DLL its import table names, or null for none of dep_*.dll
    const char* delayed;   // one its delay-load table names, or null for none
    std::vector<std::string> assemblies;  // null: no manifest resource 2
    bool hasManifest;
  } cases[] = {
      {"a plain DLL", DependencyServer(L"dep_needed.dll"), true, true, kOwnMachine, true, nullptr, nullptr, {}, false},
      {"an import", DependencyServer(L"dep_imports.dll"), true, true, kOwnMachine, true, "dep_needed.dll", nullptr, {}, false},
      {"a delay-load import only", DependencyServer(L"dep_delay.dll"), true, true, kOwnMachine, true, nullptr,
       "dep_needed.dll", {}, false},
      {"an import of an import", DependencyServer(L"dep_chain.dll"), true, true, kOwnMachine, true, "dep_imports.dll",
       nullptr, {}, false},
      {"the other machine", DependencyServer(L"dep_imports.dll", true), true, true, kOtherMachine, true,
       "dep_needed.dll", nullptr, {}, false},
      {"a manifest naming a missing assembly", DependencyServer(L"dep_sxs_missing.dll"), true, true, kOwnMachine, true,
       nullptr, nullptr, {"Ctrlscope.Missing.Runtime 9.0.1.2 *"}, true},
      {"a manifest naming common controls", DependencyServer(L"dep_sxs_comctl.dll"), true, true, kOwnMachine, true,
       nullptr, nullptr, {"Microsoft.Windows.Common-Controls 6.0.0.0 *"}, true},
      {"a system DLL that serves classes", SystemFile(L"ole32.dll"), true, true, kOwnMachine, true, nullptr, nullptr,
       {}, false},
      {"a system DLL that serves none", SystemFile(L"kernel32.dll"), true, true, kOwnMachine, false, nullptr, nullptr,
       {}, false},
      {"a program", ProgramFolder() + L"ctrlscope_tests.exe", true, false, kOwnMachine, false, nullptr, nullptr, {},
       false},
      {"a type library", FixturePath(L"variables.tlb"), false, false, nullptr, false, nullptr, nullptr, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PeImage image;
    // Opening succeeds for the type library too. Whether a file is a PE file is a separate
    // question, answered by IsPe.
    ASSERT_TRUE(image.Open(c.path));
    EXPECT_EQ(image.IsPe(), c.pe);
    EXPECT_EQ(image.IsDll(), c.dll);
    // A null machine marks the file that is no PE file, for which no name is expected.
    if (c.machine) {
      EXPECT_EQ(PeMachineName(image), c.machine);
    }
    EXPECT_EQ(ExportsFunction(image, "DllGetClassObject"), c.exportsDllGetClassObject);
    const std::vector<std::string> imports = ImportedDlls(image), delayed = DelayImportedDlls(image);
    if (c.pe) {
      EXPECT_FALSE(imports.empty()) << "every DLL and program here imports the platform's";
    }
    // Both names are looked up in both tables, so a delay-load import must not turn up among the
    // ordinary ones. Only direct imports count: dep_chain.dll must name dep_imports.dll but not
    // dep_needed.dll, which it reaches only through the other.
    for (const char* ours : {"dep_needed.dll", "dep_imports.dll"}) {
      EXPECT_EQ(Has(imports, ours), c.imported && _stricmp(c.imported, ours) == 0) << ours;
      EXPECT_EQ(Has(delayed, ours), c.delayed && _stricmp(c.delayed, ours) == 0) << ours;
    }
    std::optional<std::string> manifest = ManifestResource(image);
    EXPECT_EQ(manifest.has_value(), c.hasManifest);
    if (manifest) {
      EXPECT_EQ(DependentAssemblies(*manifest), c.assemblies);
    }
  }
  PeImage missing;
  EXPECT_FALSE(missing.Open(L"C:\\nowhere\\gone.dll"));
}

// Cut or damaged copies read as far as they hold, never past the file.
TEST(PeReading, DamagedFilesEndTheReadingNotTheProcess) {
  std::ifstream in(std::filesystem::path(DependencyServer(L"dep_sxs_missing.dll")), std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that could not be read gives an empty string and stops here. The size also makes each
  // fixed cut below a real cut and keeps the damaged fields inside the file.
  ASSERT_GT(whole.size(), 4096u);
  std::vector<std::string> copies = {"", "MZ", whole.substr(0, 64), whole.substr(0, 1024), whole.substr(0, 4096),
                                     whole.substr(0, whole.size() / 2)};
  // Every 4-byte field of the headers set to point far away.
  for (size_t at = 0; at < 1024; at += 4) {
    // Read in little-endian order the four bytes are 0x7FFFFFF0, just under the largest signed
    // 32-bit value, so an offset or a count taken from them lies far beyond the file. The length
    // of the copy doesn't change. The loop makes 1024 / 4 = 256 copies, one for each field.
    std::string damaged = whole;
    damaged.replace(at, 4, "\xF0\xFF\xFF\x7F", 4);
    copies.push_back(damaged);
  }
  const std::wstring path = TempFilePath(L"pe-reading", L".dll");
  for (size_t i = 0; i < copies.size(); ++i) {
    // The trace gives the index of the copy. The six cut ones come first, so index 16 is the copy
    // damaged at byte (16 - 6) * 4 = 40.
    SCOPED_TRACE(i);
    // The temporary stream closes at the end of this statement, so the whole copy is on disk
    // before it is opened. Inserting a std::string writes its full size, zero bytes included.
    std::ofstream(std::filesystem::path(path), std::ios::binary | std::ios::trunc) << copies[i];
    // Declared inside the loop, so that it is destroyed before the next pass rewrites the same
    // path and before the file is deleted.
    PeImage image;
    ASSERT_TRUE(image.Open(path));
    // The results are not checked, as they depend on which field was damaged; the test is that
    // each call returns.
    ExportsFunction(image, "DllGetClassObject");
    ImportedDlls(image);
    DelayImportedDlls(image);
    if (std::optional<std::string> manifest = ManifestResource(image)) DependentAssemblies(*manifest);
    PeMachineName(image);
  }
  DeleteFileW(path.c_str());
}

TEST(PeReading, DependentAssembliesOfAManifest) {
  struct Case {
    const char* manifest;
    // The expected text is the name, then the version and the architecture where the manifest
    // gives them: "C 2.0 x86" has all three and "N" only the name, its publicKeyToken being left
    // out.
    std::vector<std::string> assemblies;
  } cases[] = {
      {"<assembly><dependency><dependentAssembly><assemblyIdentity type='win32' name='A.B' version='1.0.0.0'/>"
       "</dependentAssembly></dependency><dependency><dependentAssembly>\n<assemblyIdentity\n name=\"C\"\n"
       " processorArchitecture=\"x86\" version=\"2.0\"/></dependentAssembly></dependency></assembly>",
       {"A.B 1.0.0.0", "C 2.0 x86"}},
      {"<asmv1:assembly><asmv1:dependentAssembly><asmv1:assemblyIdentity name=\"N\" publicKeyToken=\"x\"/>"
       "</asmv1:dependentAssembly></asmv1:assembly>",
       {"N"}},
      {"<assembly><assemblyIdentity name=\"Its.Own.Name\" version=\"1.0\"/></assembly>", {}},
      {"<assembly><dependentAssembly><assemblyIdentity typename=\"not a name\" name=\"Real\"/>", {"Real"}},
      {"<dependentAssembly><assemblyIdentity name=\"cut", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manifest);
    // The cases cover both kinds of quotes, line breaks between attributes and prefixed element
    // names. An identity outside dependentAssembly is the manifest's own and is not listed,
    // typename must not be taken for name, and a value cut off before its closing quote gives no
    // assembly.
    EXPECT_EQ(DependentAssemblies(c.manifest), c.assemblies);
  }
}
