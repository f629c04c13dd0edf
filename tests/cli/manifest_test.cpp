// `ctrlscope-cli manifest` and `doctor` of manifests and programs: the project's own servers,
// never registered, copied into folders of their own; each manifest checked attribute by
// attribute and proved on a copy, and the registry compared before and after.
#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "common/scoped.h"
#include "common/utf8.h"
#include "discovery/assembly_manifest.h"
#include "driver/program.h"
#include "support/fixtures.h"
#include "support/scratch_class.h"

namespace {

constexpr bool kSixtyFour = sizeof(void*) == 8;
constexpr const char* kOwnArchitecture = kSixtyFour ? "amd64" : "x86";
constexpr const char* kOtherArchitecture = kSixtyFour ? "x86" : "amd64";
constexpr const wchar_t* kOtherTree = kSixtyFour ? L"..\\i686\\" : L"..\\x86_64\\";

constexpr char kGrid[] = "{7A1C0E10-3B5D-4C2A-9E11-5A0B6C7D8E04}";
constexpr char kGridPage[] = "{7A1C0E10-3B5D-4C2A-9E11-5A0B6C7D8E05}";
constexpr char kGridLibrary[] = "{7A1C0E10-3B5D-4C2A-9E11-5A0B6C7D8E01}";
constexpr char kChart[] = "{7A1C0E20-3B5D-4C2A-9E11-5A0B6C7D8E04}";
constexpr char kFree[] = "{7A1C0E30-3B5D-4C2A-9E11-5A0B6C7D8E04}";
constexpr char kPlain[] = "{7A1C0E40-3B5D-4C2A-9E11-5A0B6C7D8E04}";

std::wstring Built(const wchar_t* file, bool otherArchitecture = false) {
  return BesideThisProgram(((otherArchitecture ? std::wstring(kOtherTree) : std::wstring()) + file).c_str());
}
std::wstring SxsServer(const wchar_t* name, bool other = false) { return Built((std::wstring(L"sxs_servers\\") + name).c_str(), other); }

// A folder of the temporary folder, removed with everything in it.
class Folder {
 public:
  Folder() : path_(TempFilePath(L"sxs", L"")) { EXPECT_TRUE(CreateDirectoryW(path_.c_str(), nullptr)); }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(path_), ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const std::wstring& Path() const { return path_; }
  std::wstring File(const std::wstring& name) const { return path_ + L"\\" + name; }
  std::wstring Copy(const std::wstring& from, const std::wstring& below = L"") const {
    if (!below.empty()) CreateDirectoryW(File(below).c_str(), nullptr);
    const std::wstring to = File((below.empty() ? L"" : below + L"\\") + from.substr(from.find_last_of(L'\\') + 1));
    EXPECT_TRUE(CopyFileW(from.c_str(), to.c_str(), FALSE)) << WideToUtf8(from);
    return to;
  }
  std::wstring Write(const std::wstring& name, const std::string& bytes) const {
    if (const size_t slash = name.find(L'\\'); slash != std::wstring::npos) CreateDirectoryW(File(name.substr(0, slash)).c_str(), nullptr);
    std::ofstream(std::filesystem::path(File(name)), std::ios::binary) << bytes;
    return File(name);
  }

 private:
  std::wstring path_;
};

// What the registry holds where the tests' servers would register: their classes, ProgIDs,
// libraries and interfaces in both views, the harvest's scratch keys, and the number of keys
// under CLSID, TypeLib and Interface, which anything written there changes.
std::map<std::string, std::string> RegistryFacts() {
  std::map<std::string, std::string> facts;
  const wchar_t* watched[] = {L"CLSID\\{7A1C0E10-3B5D-4C2A-9E11-5A0B6C7D8E04}", L"CLSID\\{7A1C0E10-3B5D-4C2A-9E11-5A0B6C7D8E05}",
                              L"CLSID\\{7A1C0E20-3B5D-4C2A-9E11-5A0B6C7D8E04}", L"CLSID\\{7A1C0E30-3B5D-4C2A-9E11-5A0B6C7D8E04}",
                              L"CLSID\\{7A1C0E40-3B5D-4C2A-9E11-5A0B6C7D8E04}", L"TypeLib\\{7A1C0E10-3B5D-4C2A-9E11-5A0B6C7D8E01}",
                              L"TypeLib\\{7A1C0E20-3B5D-4C2A-9E11-5A0B6C7D8E01}", L"Interface\\{7A1C0E10-3B5D-4C2A-9E11-5A0B6C7D8E02}",
                              L"Interface\\{7A1C0E10-3B5D-4C2A-9E11-5A0B6C7D8E03}", L"Sxs.Grid", L"Sxs.Grid.1", L"Sxs.Chart.1",
                              L"Sxs.Free.1"};
  for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
    const std::string prefix = view == KEY_WOW64_32KEY ? "32:" : "64:";
    for (const wchar_t* path : watched) {
      RegKey key;
      facts[prefix + WideToUtf8(path)] =
          RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ | view, key.Put()) == ERROR_SUCCESS ? "present" : "absent";
    }
    for (const wchar_t* path : {L"CLSID", L"TypeLib", L"Interface"}) {
      RegKey key;
      DWORD subkeys = 0;
      if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ | view, key.Put()) == ERROR_SUCCESS)
        RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      facts[prefix + WideToUtf8(path) + " keys"] = std::to_string(subkeys);
    }
  }
  RegKey scratch;
  facts["HKCU\\Software\\ctrlscope\\harvest"] =
      RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\ctrlscope\\harvest", 0, KEY_READ, scratch.Put()) == ERROR_SUCCESS ? "present" : "absent";
  return facts;
}

// Holds the registry to what it was when the test began.
class RegistryUnchanged {
 public:
  RegistryUnchanged() : before_(RegistryFacts()) {}
  ~RegistryUnchanged() {
    const std::map<std::string, std::string> after = RegistryFacts();
    for (const auto& [key, value] : before_) EXPECT_EQ(after.at(key), value) << key << " changed";
  }

 private:
  std::map<std::string, std::string> before_;
};

struct Written {
  ConsoleRun run;
  ManifestDocument document;
  std::string text;
};

// manifest of the servers, written to FOLDER\NAME.manifest, with the options.
Written Manifest(const std::vector<std::wstring>& servers, const std::wstring& output, std::vector<std::wstring> options = {}) {
  std::vector<std::wstring> arguments = {L"manifest"};
  arguments.insert(arguments.end(), servers.begin(), servers.end());
  arguments.push_back(L"--output");
  arguments.push_back(output);
  arguments.insert(arguments.end(), options.begin(), options.end());
  Written written{Cli(arguments, 240000), {}, {}};
  EXPECT_TRUE(written.run.finished);
  written.text = FileBytes(output);
  written.document = ReadManifest(written.text);
  return written;
}

const ManifestComClass* ClassOf(const ManifestDocument& document, const std::string& clsid) {
  for (const ManifestFileEntry& file : document.files)
    for (const ManifestComClass& added : file.classes)
      if (added.clsid == clsid) return &added;
  return nullptr;
}

std::string MiscOf(const ManifestComClass& added, const std::string& attribute) {
  for (const auto& [name, words] : added.miscStatus)
    if (name == attribute) return words;
  return "(none)";
}

struct DoctorRun {
  ConsoleRun text, json;
  nlohmann::json document;
};

DoctorRun Doctor(const std::wstring& target) {
  DoctorRun run{Cli({L"doctor", target}, 240000), Cli({L"doctor", target, L"--json"}, 240000), {}};
  EXPECT_TRUE(run.text.finished && run.json.finished);
  EXPECT_EQ(run.text.exitCode, run.json.exitCode) << run.text.out << run.json.out;
  run.document = nlohmann::json::parse(run.json.out.empty() ? "{}" : run.json.out, nullptr, false);
  EXPECT_FALSE(run.document.is_discarded()) << run.json.out;
  return run;
}

// The JSON class line of a CLSID (its own line, not a ProgID's).
nlohmann::json ClassLine(const nlohmann::json& document, const std::string& clsid, const std::string& progId = "") {
  for (const nlohmann::json& assembly : document["assemblies"])
    for (const nlohmann::json& line : assembly["classes"])
      if (line["clsid"] == clsid && (progId.empty() ? line["progid"].is_null() : line["progid"] == progId)) return line;
  return {};
}

// The first JSON step of that name whose detail holds the text.
nlohmann::json StepWith(const nlohmann::json& document, const std::string& step, const std::string& holding = "") {
  for (const nlohmann::json& assembly : document["assemblies"])
    for (const nlohmann::json& s : assembly["steps"])
      if (s["step"] == step && s["detail"].get<std::string>().find(holding) != std::string::npos) return s;
  return {};
}

bool Says(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One server, of this architecture and of the other (harvested and proved by the companion).
TEST(ManifestCommand, OneServerAttributeByAttributeThenProved) {
  for (bool other : {false, true}) {
    SCOPED_TRACE(other ? "the other architecture" : "this architecture");
    RegistryUnchanged registry;
    Folder folder;
    const std::wstring grid = folder.Copy(SxsServer(L"sxs_grid.dll", other));
    Written written = Manifest({grid}, folder.File(L"sxs_grid.sxs.manifest"), {L"--verify"});
    EXPECT_EQ(written.run.exitCode, 0u) << written.run.err << written.run.out;
    ASSERT_TRUE(written.document.xml.root) << written.document.xml.error << written.text;
    EXPECT_EQ(written.text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n", 0), 0u);
    EXPECT_EQ(written.document.rootNamespace, kAssemblyNamespace);
    EXPECT_EQ(written.document.manifestVersion, "1.0");
    const ManifestIdentity& identity = written.document.identity;
    EXPECT_EQ(identity.type, "win32");
    EXPECT_EQ(identity.name, "sxs_grid.sxs");
    EXPECT_EQ(identity.version, "2.5.0.7");  // the file's version resource
    EXPECT_EQ(identity.processorArchitecture, other ? kOtherArchitecture : kOwnArchitecture);
    ASSERT_EQ(written.document.files.size(), 1u);
    EXPECT_EQ(written.document.files[0].name, "sxs_grid.dll");
    ASSERT_EQ(written.document.files[0].classes.size(), 2u);
    const ManifestComClass* control = ClassOf(written.document, kGrid);
    ASSERT_TRUE(control) << written.text;
    EXPECT_EQ(control->threadingModel, "Apartment");
    EXPECT_EQ(control->progIds, (std::vector<std::string>{"Sxs.Grid.1", "Sxs.Grid"}));
    EXPECT_EQ(control->tlbid, kGridLibrary);
    EXPECT_EQ(control->description, "Sxs Grid Control");
    EXPECT_EQ(MiscOf(*control, "miscStatusContent"), "recomposeonresize,cantlinkinside,insideout,activatewhenvisible,setclientsitefirst");
    EXPECT_EQ(MiscOf(*control, "miscStatus"), "(none)");  // MiscStatus 0 says nothing
    const ManifestComClass* page = ClassOf(written.document, kGridPage);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->threadingModel, "Both");
    EXPECT_EQ(page->progIds, (std::vector<std::string>{"Sxs.GridPage.1"}));
    ASSERT_EQ(written.document.files[0].typeLibraries.size(), 1u);
    const ManifestTypeLib& library = written.document.files[0].typeLibraries[0];
    EXPECT_EQ(library.tlbid, kGridLibrary);
    EXPECT_EQ(library.version, "1.0");
    EXPECT_TRUE(library.hasHelpDir);
    EXPECT_EQ(library.helpDir, "");
    // The library says control and hidden; the platform's registration may add hasdiskimage.
    EXPECT_EQ(library.flags.rfind("control,hidden", 0), 0u) << library.flags;
    EXPECT_TRUE(Says(written.text, "<comInterfaceExternalProxyStub iid=\"{7A1C0E10-3B5D-4C2A-9E11-5A0B6C7D8E02}\" name=\"ISxsGrid\" "
                                   "tlbid=\"{7A1C0E10-3B5D-4C2A-9E11-5A0B6C7D8E01}\" proxyStubClsid32=\"{00020424-0000-0000-C000-000000000046}\"/>"))
        << written.text;
    EXPECT_TRUE(Says(written.text, "<comInterfaceExternalProxyStub iid=\"{7A1C0E10-3B5D-4C2A-9E11-5A0B6C7D8E03}\" name=\"_DSxsGridEvents\" "
                                   "tlbid=\"{7A1C0E10-3B5D-4C2A-9E11-5A0B6C7D8E01}\" proxyStubClsid32=\"{00020420-0000-0000-C000-000000000046}\"/>"));
    // The application's part beside it, and the proof on a copy.
    const std::string dependency = FileBytes(folder.File(L"sxs_grid.sxs.dependency.xml"));
    EXPECT_TRUE(Says(dependency, "<dependentAssembly>\r\n    <assemblyIdentity type=\"win32\" name=\"sxs_grid.sxs\" version=\"2.5.0.7\" "
                                 "processorArchitecture=\"" + std::string(other ? kOtherArchitecture : kOwnArchitecture) + "\"/>"))
        << dependency;
    EXPECT_TRUE(Says(written.run.err, "Put the manifest as sxs_grid.sxs.manifest beside the application")) << written.run.err;
    EXPECT_TRUE(Says(written.run.out, "served by C:\\")) << written.run.out;
    EXPECT_TRUE(Says(written.run.out, "sxs_grid.sxs.manifest: every registration-free class is served by its manifest")) << written.run.out;
    EXPECT_TRUE(Says(written.run.out, "ctrlscope-verify-")) << written.run.out;
    // The copy is gone.
    const size_t at = written.run.out.find("verified on a copy in ");
    ASSERT_NE(at, std::string::npos);
    const std::string copy = written.run.out.substr(at + 22, written.run.out.find(' ', at + 22) - at - 22);
    EXPECT_EQ(GetFileAttributesW(Utf8ToWide(copy).c_str()), INVALID_FILE_ATTRIBUTES) << copy;
  }
}

// Two servers, one of which needs a DLL of its own folder, which the copy takes too; the
// manifest on standard output, the dependency on standard error.
TEST(ManifestCommand, TwoServersAndTheDllOneNeeds) {
  RegistryUnchanged registry;
  Folder folder;
  const std::wstring grid = folder.Copy(SxsServer(L"sxs_grid.dll"));
  const std::wstring chart = folder.Copy(SxsServer(L"sxs_chart.dll"));
  folder.Copy(Built(L"dependency_servers\\dep_needed.dll"));
  Written written = Manifest({grid, chart}, folder.File(L"two.manifest"), {L"--name", L"Tests.Two", L"--version", L"3.0.1.2", L"--verify"});
  EXPECT_EQ(written.run.exitCode, 0u) << written.run.err << written.run.out;
  ASSERT_TRUE(written.document.xml.root) << written.text;
  EXPECT_EQ(written.document.identity.name, "Tests.Two");
  EXPECT_EQ(written.document.identity.version, "3.0.1.2");
  ASSERT_EQ(written.document.files.size(), 2u);
  EXPECT_EQ(written.document.files[1].name, "sxs_chart.dll");
  const ManifestComClass* control = ClassOf(written.document, kChart);
  ASSERT_TRUE(control);
  EXPECT_FALSE(control->hasThreadingModel);  // none registered: the main apartment
  EXPECT_EQ(control->progIds, (std::vector<std::string>{"Sxs.Chart.1", "Sxs.Chart"}));
  EXPECT_EQ(MiscOf(*control, "miscStatus"), "recomposeonresize");
  EXPECT_EQ(MiscOf(*control, "miscStatusContent"),
            "recomposeonresize,cantlinkinside,insideout,activatewhenvisible,invisibleatruntime,setclientsitefirst");
  ASSERT_EQ(written.document.files[1].typeLibraries.size(), 1u);
  EXPECT_EQ(written.document.files[1].typeLibraries[0].version, "2.1");
  EXPECT_TRUE(Says(written.run.out, "sxs_chart.dll (the manifest)")) << written.run.out;
  EXPECT_TRUE(Says(FileBytes(folder.File(L"Tests.Two.dependency.xml")), "name=\"Tests.Two\" version=\"3.0.1.2\""));

  // Without --output: the manifest alone on standard output, the dependency on standard error.
  ConsoleRun piped = Cli({L"manifest", grid, chart, L"--name", L"Tests.Two"}, 240000);
  EXPECT_EQ(piped.exitCode, 0u) << piped.err;
  EXPECT_EQ(ReadManifest(piped.out).files.size(), 2u);
  EXPECT_EQ(piped.out.find("<dependency>"), std::string::npos);
  EXPECT_TRUE(Says(piped.err, "<dependency>\r\n  <dependentAssembly>\r\n    <assemblyIdentity type=\"win32\" name=\"Tests.Two\""));
}

// A Free class, created from the multithreaded apartment and served by its file; a server
// without DllRegisterServer, whose classes come from its library with a warning.
TEST(ManifestCommand, FreeThreadedAndLibraryOnlyServers) {
  RegistryUnchanged registry;
  Folder folder;
  Written free = Manifest({folder.Copy(SxsServer(L"sxs_free.dll"))}, folder.File(L"free.manifest"), {L"--verify"});
  EXPECT_EQ(free.run.exitCode, 0u) << free.run.err << free.run.out;
  ASSERT_TRUE(ClassOf(free.document, kFree));
  EXPECT_EQ(ClassOf(free.document, kFree)->threadingModel, "Free");
  EXPECT_TRUE(Says(free.run.out, std::string(kFree) + ": served by ")) << free.run.out;
  EXPECT_TRUE(Says(free.run.out, "sxs_free.dll (the manifest)"));

  // A Neutral class: served by its file, or reached through the neutral apartment's proxy, which
  // proves nothing by its module (a warning, and --verify's 3); never a stall or a registration
  // elsewhere.
  Written neutral = Manifest({folder.Copy(SxsServer(L"sxs_neutral.dll"))}, folder.File(L"neutral.manifest"), {L"--verify"});
  ASSERT_TRUE(ClassOf(neutral.document, "{7A1C0E60-3B5D-4C2A-9E11-5A0B6C7D8E04}")) << neutral.text;
  EXPECT_EQ(ClassOf(neutral.document, "{7A1C0E60-3B5D-4C2A-9E11-5A0B6C7D8E04}")->threadingModel, "Neutral");
  const bool served = Says(neutral.run.out, "sxs_neutral.dll (the manifest)");
  const bool proxied = Says(neutral.run.out, "reached through a proxy: not proved by its module");
  EXPECT_TRUE(served != proxied) << neutral.run.out;
  EXPECT_FALSE(Says(neutral.run.out, "hung")) << neutral.run.out;
  EXPECT_EQ(neutral.run.exitCode, served ? 0u : 3u) << neutral.run.out;

  Written plain = Manifest({folder.Copy(SxsServer(L"sxs_plain.dll"))}, folder.File(L"plain.manifest"), {L"--verify"});
  EXPECT_EQ(plain.run.exitCode, 0u) << plain.run.err << plain.run.out;
  const ManifestComClass* object = ClassOf(plain.document, kPlain);
  ASSERT_TRUE(object) << plain.text;
  EXPECT_EQ(object->threadingModel, "Apartment");
  EXPECT_EQ(object->description, "Sxs Plain Object");
  EXPECT_TRUE(Says(plain.run.err, "doesn't register itself (no DllRegisterServer)")) << plain.run.err;
  EXPECT_TRUE(Says(plain.run.err, std::string("warning: the class ") + kPlain)) << plain.run.err;
  EXPECT_TRUE(Says(plain.text, "proxyStubClsid32=\"{00020420-0000-0000-C000-000000000046}\""));
}

TEST(ManifestCommand, MistakesAndFilesItCantTake) {
  RegistryUnchanged registry;
  Folder folder, elsewhere;
  const std::wstring grid = folder.Copy(SxsServer(L"sxs_grid.dll"));
  const std::wstring clash = folder.Copy(SxsServer(L"sxs_clash.dll"));
  const std::wstring distant = elsewhere.Copy(SxsServer(L"sxs_free.dll"));
  const std::wstring text = folder.Write(L"notes.dll", "not a program");
  const std::wstring app = folder.Copy(SxsServer(L"sxs_app.exe"));
  const std::wstring out = folder.File(L"out.manifest");
  const FailingRun runs[] = {
      {"two folders", {L"manifest", grid, distant}, 2, "in one folder"},
      {"two architectures", {L"manifest", grid, folder.Copy(SxsServer(L"sxs_free.dll", true))}, 2, "one manifest is for one architecture"},
      {"a name like a server", {L"manifest", grid, L"--name", L"SXS_GRID"}, 2, "the loader probes SXS_GRID.dll first"},
      {"a name with a blank", {L"manifest", grid, L"--name", L"my grid"}, 2, "a character other than"},
      {"a version of three numbers", {L"manifest", grid, L"--version", L"1.2.3"}, 2, "four numbers"},
      {"an empty output", {L"manifest", grid, L"--output", L""}, 2, "--output takes a file name"},
      {"no file", {L"manifest"}, 2, "FILE"},
      {"the same file twice", {L"manifest", grid, grid}, 2, "given twice"},
      {"a program", {L"manifest", app}, 2, "is no DLL"},
      {"the output over the server", {L"manifest", grid, L"--output", grid}, 2, "which the manifest would replace"},
      {"a missing file", {L"manifest", folder.File(L"none.dll")}, 1, "no such file"},
      {"no PE image", {L"manifest", text}, 1, "no PE image"},
      {"one ProgID, two classes", {L"manifest", grid, clash, L"--output", out}, 1,
       "the ProgID Sxs.Grid.1 is claimed by {7A1C0E10-3B5D-4C2A-9E11-5A0B6C7D8E04} (sxs_grid.dll) and by "
       "{7A1C0E50-3B5D-4C2A-9E11-5A0B6C7D8E04} (sxs_clash.dll)"},
  };
  ExpectFailures(runs, 240000);
  EXPECT_EQ(GetFileAttributesW(out.c_str()), INVALID_FILE_ATTRIBUTES) << "no manifest after an error";
  EXPECT_EQ(FileBytes(grid), FileBytes(SxsServer(L"sxs_grid.dll"))) << "the server is as it was";
}

// A class registered elsewhere is served by the manifest, as the platform decides; once the
// manifest's file is gone, the registration doesn't stand in for it.
TEST(DoctorOfAManifest, AClassAlsoRegisteredElsewhereThenTheFileMissing) {
  Folder folder, elsewhere;
  CLSID clsid{};
  CLSIDFromString(Utf8ToWide(kGrid).c_str(), &clsid);
  ScratchClass registered(clsid);
  registered.RegisterServer(elsewhere.Copy(SxsServer(L"sxs_grid.dll")));
  registered.SetValue(L"ThreadingModel", L"Apartment", L"InprocServer32");
  RegistryUnchanged registry;
  const std::wstring grid = folder.Copy(SxsServer(L"sxs_grid.dll"));
  Written written = Manifest({grid}, folder.File(L"sxs_grid.sxs.manifest"));
  ASSERT_EQ(written.run.exitCode, 0u) << written.run.err;
  DoctorRun run = Doctor(folder.File(L"sxs_grid.sxs.manifest"));
  EXPECT_EQ(run.text.exitCode, 0u) << run.text.out;
  const nlohmann::json line = ClassLine(run.document, kGrid);
  EXPECT_EQ(line["status"], "ok") << run.json.out;
  EXPECT_EQ(line["servedBy"], WideToUtf8(grid)) << run.json.out;
  EXPECT_EQ(line["file"], WideToUtf8(grid));
  EXPECT_EQ(run.document["schema"], 1);
  EXPECT_EQ(run.document["manifest"], WideToUtf8(folder.File(L"sxs_grid.sxs.manifest")));
  EXPECT_EQ(run.document["assemblies"][0]["name"], "sxs_grid.sxs");
  EXPECT_TRUE(Says(run.text.out, "served by " + WideToUtf8(grid) + " (the manifest)")) << run.text.out;

  ASSERT_TRUE(DeleteFileW(grid.c_str()));
  run = Doctor(folder.File(L"sxs_grid.sxs.manifest"));
  EXPECT_EQ(run.text.exitCode, 3u) << run.text.out;
  EXPECT_EQ(StepWith(run.document, "file")["status"], "fail") << run.json.out;
  EXPECT_TRUE(Says(StepWith(run.document, "file")["detail"], "line 4: " + WideToUtf8(grid) + " doesn't exist"));
  const nlohmann::json missing = ClassLine(run.document, kGrid);
  EXPECT_EQ(missing["status"], "fail");
  EXPECT_TRUE(missing["servedBy"].is_null());
  EXPECT_TRUE(Says(missing["detail"], "not created (0x80070005)")) << missing;
  EXPECT_TRUE(Says(missing["detail"], "the file doesn't exist")) << missing;
  EXPECT_TRUE(Says(run.text.out, "sxs_grid.sxs.manifest: can't: file: line 4:")) << run.text.out;
}

// Programs: one whose manifest is its resource 1, one with APP.exe.manifest beside it whose
// assembly lies in a subfolder of its name, and what is said when an assembly is found nowhere
// or a program has no manifest.
TEST(DoctorOfAProgram, EmbeddedAndExternalManifests) {
  RegistryUnchanged registry;
  Folder folder;
  const std::wstring app = folder.Copy(SxsServer(L"sxs_app.exe"));
  const std::wstring grid = folder.Copy(SxsServer(L"sxs_grid.dll"));
  Written written = Manifest({grid}, folder.File(L"sxs_grid.sxs.manifest"));
  ASSERT_EQ(written.run.exitCode, 0u) << written.run.err;
  // The program itself finds the class through its manifest.
  ConsoleRun started = RunConsole(app, {});
  EXPECT_EQ(started.exitCode, 0u) << started.out;
  EXPECT_TRUE(Says(started.out, "served by " + WideToUtf8(grid))) << started.out;
  DoctorRun run = Doctor(app);
  EXPECT_EQ(run.text.exitCode, 0u) << run.text.out;
  EXPECT_EQ(run.document["manifest"], "resource 1 of " + WideToUtf8(app)) << run.json.out;
  EXPECT_TRUE(Says(StepWith(run.document, "manifest")["detail"], "RT_MANIFEST resource 1"));
  EXPECT_EQ(StepWith(run.document, "assemblies", "sxs_grid.sxs is " + WideToUtf8(folder.File(L"sxs_grid.sxs.manifest")))["status"], "ok")
      << run.json.out;
  EXPECT_EQ(ClassLine(run.document, kGrid)["status"], "ok");
  EXPECT_EQ(ClassLine(run.document, kGrid, "Sxs.Grid")["status"], "ok");
  EXPECT_TRUE(Says(run.text.out, "sxs_app.exe: every registration-free class is served by its manifest")) << run.text.out;

  // The external manifest, the assembly in NAME\NAME.manifest with its file beside it.
  const std::wstring plain = folder.Copy(SxsServer(L"sxs_app_plain.exe"));
  Folder sub;
  const std::wstring nested = sub.Copy(SxsServer(L"sxs_app_plain.exe"));
  sub.Copy(SxsServer(L"sxs_grid.dll"), L"sxs_grid.sxs");
  sub.Write(L"sxs_grid.sxs\\sxs_grid.sxs.manifest", written.text);
  sub.Write(L"sxs_app_plain.exe.manifest", FileBytes(Built(L"tests\\sxs_servers\\sxs_app.manifest")));
  started = RunConsole(nested, {});
  EXPECT_EQ(started.exitCode, 0u) << started.out;
  run = Doctor(nested);
  EXPECT_EQ(run.text.exitCode, 0u) << run.text.out;
  EXPECT_EQ(run.document["manifest"], WideToUtf8(nested) + ".manifest");
  EXPECT_TRUE(Says(StepWith(run.document, "manifest")["detail"], "beside it (it has no RT_MANIFEST resource 1)"));
  EXPECT_EQ(StepWith(run.document, "assemblies", "sxs_grid.sxs\\sxs_grid.sxs.manifest")["status"], "ok") << run.json.out;
  EXPECT_EQ(ClassLine(run.document, kGrid)["servedBy"], WideToUtf8(sub.File(L"sxs_grid.sxs\\sxs_grid.dll")));

  // The assembly found nowhere: where it was looked for.
  DeleteFileW(sub.File(L"sxs_grid.sxs\\sxs_grid.sxs.manifest").c_str());
  run = Doctor(nested);
  EXPECT_EQ(run.text.exitCode, 3u);
  const nlohmann::json nowhere = StepWith(run.document, "assemblies", "found nowhere");
  EXPECT_EQ(nowhere["status"], "fail") << run.json.out;
  for (const wchar_t* looked : {L"sxs_grid.sxs.dll", L"sxs_grid.sxs.manifest", L"sxs_grid.sxs\\sxs_grid.sxs.dll",
                                L"sxs_grid.sxs\\sxs_grid.sxs.manifest"})
    EXPECT_TRUE(Says(nowhere["detail"], WideToUtf8(sub.File(looked)))) << nowhere;
  EXPECT_TRUE(Says(nowhere["detail"], "language subfolders are not probed"));

  // A program without a manifest and without a registration: said so, with no regsvr32.
  run = Doctor(plain);
  EXPECT_EQ(run.text.exitCode, 3u);
  EXPECT_TRUE(Says(run.text.out, "its manifest declares no registration-free classes: it is no COM server")) << run.text.out;
  EXPECT_FALSE(Says(run.text.out + run.json.out, "regsvr32"));
}

// An assembly named like its DLL: the loader probes NAME.dll first and stops there.
TEST(DoctorOfAProgram, AnAssemblyNamedLikeItsDll) {
  Folder folder;
  const std::wstring app = folder.Copy(SxsServer(L"sxs_app_plain.exe"));
  folder.Copy(SxsServer(L"sxs_grid.dll"));
  std::string manifest = FileBytes(Built(L"tests\\sxs_servers\\sxs_app.manifest"));
  manifest.replace(manifest.find("name=\"sxs_grid.sxs\""), 19, "name=\"sxs_grid\"");
  folder.Write(L"sxs_app_plain.exe.manifest", manifest);
  DoctorRun run = Doctor(app);
  EXPECT_EQ(run.text.exitCode, 3u);
  const nlohmann::json found = StepWith(run.document, "assemblies", "found first");
  EXPECT_EQ(found["status"], "fail") << run.json.out;
  EXPECT_TRUE(Says(found["detail"], "line 6: sxs_grid: " + WideToUtf8(folder.File(L"sxs_grid.dll")) +
                                        " is found first and has no manifest resource 1"))
      << found;
}

// A manifest per static rule of Windows, each failing with its line; Wine would take most.
TEST(DoctorOfAManifest, EachStaticRuleFailsWithItsLine) {
  RegistryUnchanged registry;
  Folder folder;
  folder.Copy(SxsServer(L"sxs_grid.dll"));
  folder.Copy(SxsServer(L"sxs_grid.dll", true), L"other");
  CopyFileW(folder.File(L"other\\sxs_grid.dll").c_str(), folder.File(L"other_grid.dll").c_str(), FALSE);
  folder.Write(L"readme.dll", "text");
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";  // line 1
  const std::string root = "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n";  // line 2
  const std::string identity = std::string("  <assemblyIdentity type=\"win32\" name=\"Tests.Rules\" version=\"1.0.0.0\" processorArchitecture=\"") +
                               kOwnArchitecture + "\"/>\n";  // line 3
  const std::string file = "  <file name=\"sxs_grid.dll\">\n";  // line 4
  const std::string grid = std::string("    <comClass clsid=\"") + kGrid + "\" threadingModel=\"Apartment\" progid=\"Sxs.Grid.1\"/>\n";  // 5
  const std::string end = "  </file>\n</assembly>\n";
  struct Rule {
    const char* what;
    std::string manifest;
    const char* step;
    std::string said;
  } rules[] = {
      {"not well-formed", head + root + identity + file + "    <comClass clsid=\"" + kGrid + "\">\n" + end, "xml", "line 6, column 3: </file> closes <comClass> (opened at line 5)"},
      {"another root", head + "<assembly xmlns=\"urn:other\" manifestVersion=\"1.0\">\n" + identity + file + grid + end, "root", "line 2:"},
      {"manifestVersion", head + "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"2.0\">\n" + identity + file + grid + end,
       "root", "line 2: manifestVersion is \"2.0\""},
      {"no assemblyIdentity", head + root + file + grid + end, "identity", "line 2: <assembly> has no <assemblyIdentity>"},
      {"type not win32", head + root + "  <assemblyIdentity type=\"win64\" name=\"Tests.Rules\" version=\"1.0.0.0\"/>\n" + file + grid + end,
       "identity", "line 3: assemblyIdentity type is \"win64\""},
      {"no name", head + root + "  <assemblyIdentity type=\"win32\" version=\"1.0.0.0\"/>\n" + file + grid + end, "identity",
       "line 3: assemblyIdentity name: an assembly needs a name"},
      {"a name like its DLL", head + root + "  <assemblyIdentity type=\"win32\" name=\"sxs_grid\" version=\"1.0.0.0\"/>\n" + file + grid + end,
       "identity", "the base name of the server sxs_grid.dll"},
      {"three numbers", head + root + "  <assemblyIdentity type=\"win32\" name=\"Tests.Rules\" version=\"1.0.0\"/>\n" + file + grid + end,
       "identity", "line 3: assemblyIdentity version \"1.0.0\" is not four numbers"},
      {"the other architecture", head + root + "  <assemblyIdentity type=\"win32\" name=\"Tests.Rules\" version=\"1.0.0.0\" processorArchitecture=\"" +
                                     kOtherArchitecture + "\"/>\n" + file + grid + end,
       "file", "line 4:"},
      {"a file with a folder", head + root + identity + "  <file name=\"other\\sxs_grid.dll\">\n" + grid + end, "file", "line 4: file name \"other\\sxs_grid.dll\" has a folder"},
      {"a file with ..", head + root + identity + "  <file name=\"..sxs_grid.dll\">\n" + grid + end, "file", "line 4: file name \"..sxs_grid.dll\""},
      {"a missing file", head + root + identity + "  <file name=\"none.dll\">\n" + grid + end, "file", "none.dll doesn't exist"},
      {"no DLL", head + root + identity + "  <file name=\"readme.dll\">\n" + grid + end, "file", "readme.dll is no DLL"},
      {"a DLL of the other architecture", head + root + identity + "  <file name=\"other_grid.dll\">\n" + grid + end, "file",
       "line 4: "},
      {"clsid no GUID", head + root + identity + file + "    <comClass clsid=\"7A1C0E10-3B5D-4C2A-9E11-5A0B6C7D8E04\"/>\n" + end, "comClass",
       "line 5: clsid \"7A1C0E10-3B5D-4C2A-9E11-5A0B6C7D8E04\" is no braced GUID"},
      {"a bogus threadingModel", head + root + identity + file + "    <comClass clsid=\"" + kGrid + "\" threadingModel=\"Rental\"/>\n" + end,
       "comClass", "line 5: threadingModel \"Rental\" is none of"},
      {"tlbid no GUID", head + root + identity + file + "    <comClass clsid=\"" + kGrid + "\" tlbid=\"SxsGridLib\"/>\n" + end, "comClass",
       "line 5: tlbid \"SxsGridLib\""},
      {"a clsid twice", head + root + identity + file + grid + "    <comClass clsid=\"" + kGrid + "\"/>\n" + end, "unique",
       "line 6: the class " + std::string(kGrid) + " again (first at line 5)"},
      {"a ProgID twice", head + root + identity + file + grid + "    <comClass clsid=\"" + kGridPage + "\"><progid>Sxs.Grid.1</progid></comClass>\n" + end,
       "unique", "line 6: the ProgID Sxs.Grid.1 again"},
      {"a typelib without helpdir", head + root + identity + file + grid + "    <typelib tlbid=\"" + kGridLibrary + "\" version=\"1.0\"/>\n" + end,
       "typelib", "line 6: typelib has no helpdir"},
      {"a typelib flag of no LIBFLAG", head + root + identity + file + grid + "    <typelib tlbid=\"" + kGridLibrary + "\" version=\"1.0\" helpdir=\"\" flags=\"control,visible\"/>\n" + end,
       "typelib", "line 6: typelib flag \"visible\""},
  };
  for (const Rule& rule : rules) {
    SCOPED_TRACE(rule.what);
    const std::wstring path = folder.Write(L"rules.manifest", rule.manifest);
    DoctorRun run = Doctor(path);
    EXPECT_EQ(run.text.exitCode, 3u) << run.text.out;
    const nlohmann::json step = StepWith(run.document, rule.step, rule.said);
    ASSERT_TRUE(step.is_object()) << run.text.out;
    EXPECT_EQ(step["status"], "fail") << run.json.out;
    EXPECT_FALSE(step["remedy"].is_null()) << step;
    EXPECT_TRUE(Says(run.text.out, std::string("FAIL  ") + rule.step)) << run.text.out;
    EXPECT_TRUE(Says(run.text.out, rule.said)) << run.text.out;
    EXPECT_TRUE(Says(run.text.out, "rules.manifest: can't: ")) << run.text.out;
  }
}

// A comClass without a clsid takes Wine's activation down: the worker, not the run.
TEST(DoctorOfAManifest, AComClassWithoutAClsidCostsTheWorker) {
  RegistryUnchanged registry;
  Folder folder;
  folder.Copy(SxsServer(L"sxs_grid.dll"));
  const std::wstring path = folder.Write(
      L"crash.manifest", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                     "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
                                     "  <assemblyIdentity type=\"win32\" name=\"Tests.Crash\" version=\"1.0.0.0\"/>\n"
                                     "  <file name=\"sxs_grid.dll\">\n"
                                     "    <comClass clsid=\"") + kGrid + "\" threadingModel=\"Apartment\"/>\n"
                                     "    <comClass threadingModel=\"Apartment\" progid=\"Tests.Crash.NoClsid\"/>\n"
                                     "  </file>\n</assembly>\n");
  DoctorRun run = Doctor(path);
  EXPECT_EQ(run.text.exitCode, 3u) << run.text.out;
  EXPECT_EQ(StepWith(run.document, "comClass", "line 6: a comClass without a clsid")["status"], "fail") << run.json.out;
  // Both lines are there, whatever the platform did with each: the run went on past a crash.
  EXPECT_FALSE(ClassLine(run.document, kGrid).is_null()) << run.json.out;
  EXPECT_TRUE(Says(run.text.out, "crash.manifest: can't: ")) << run.text.out;
}

// What no manifest is: bytes that are no text, a file too large to be one; each said, none waited for.
TEST(DoctorOfAManifest, HostileFiles) {
  Folder folder;
  std::string binary(4096, '\0');
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7);
  const std::wstring noise = folder.Write(L"noise.manifest", binary);
  DoctorRun run = Doctor(noise);
  EXPECT_EQ(run.text.exitCode, 3u) << run.text.out;
  EXPECT_EQ(StepWith(run.document, "xml")["status"], "fail") << run.json.out;
  EXPECT_TRUE(Says(StepWith(run.document, "xml")["detail"], "line 1, column 1:")) << run.json.out;
  const std::wstring large = folder.Write(L"large.manifest", "<assembly>" + std::string(5 << 20, ' ') + "</assembly>");
  run = Doctor(large);
  EXPECT_EQ(run.text.exitCode, 3u) << run.text.out;
  EXPECT_TRUE(Says(StepWith(run.document, "xml")["detail"], "larger than 4 MB")) << run.json.out;
}

// A manifest is known by its content, whatever its name.
TEST(DoctorOfAManifest, KnownByItsContent) {
  Folder folder;
  const std::wstring grid = folder.Copy(SxsServer(L"sxs_grid.dll"));
  Written written = Manifest({grid}, folder.File(L"grid.xml"));
  ASSERT_EQ(written.run.exitCode, 0u);
  EXPECT_TRUE(IsAssemblyManifest(folder.File(L"grid.xml")));
  EXPECT_FALSE(IsAssemblyManifest(grid));
  DoctorRun run = Doctor(folder.File(L"grid.xml"));
  EXPECT_EQ(run.text.exitCode, 0u) << run.text.out;
  EXPECT_EQ(ClassLine(run.document, kGridPage)["status"], "ok") << run.json.out;
}

}  // namespace
