// The manifest made from servers' registrations and libraries: what each attribute holds, what
// two servers that claim one class or ProgID give, and the names the loader can't find.
#include <windows.h>

#include <gtest/gtest.h>

#include "common/utf8.h"
#include "discovery/assembly_manifest.h"
#include "discovery/assembly_name.h"
#include "registration/side_by_side_manifest.h"

namespace {

constexpr wchar_t kFolder[] = L"C:\\app";

RegisteredClass GridClass() {
  RegisteredClass grid;
  grid.clsid = L"{11111111-2222-3333-4444-555555555501}";
  grid.name = L"Grid & \"Co\" <Control>";
  grid.server = L"C:\\Program Files\\Grid\\GRID.OCX";
  grid.threadingModel = L"Apartment";
  grid.progId = L"Grid.Control.1";
  grid.versionIndependentProgId = L"Grid.Control";
  grid.miscStatus = {{L"", 0}, {L"1", 131473}, {L"4", 0x80000001}, {L"16", 1}};
  grid.typeLib = L"{11111111-2222-3333-4444-5555555555AA}";
  return grid;
}

ManifestServer Grid() {
  RegistrationSummary summary;
  summary.classes.push_back(GridClass());
  RegisteredClass foreign;
  foreign.clsid = L"{11111111-2222-3333-4444-555555555502}";
  foreign.server = L"C:\\windows\\system32\\other.dll";
  summary.classes.push_back(foreign);
  RegisteredClass proxy;
  proxy.clsid = L"{11111111-2222-3333-4444-555555555503}";
  proxy.server = L"\"C:\\app\\grid.ocx\"";
  proxy.threadingModel = L"Both";
  summary.classes.push_back(proxy);
  summary.typeLibraries.push_back({L"{11111111-2222-3333-4444-5555555555AA}", L"1.2", L"0", L"C:\\app\\grid.ocx", {}, L"6",
                                   L"C:\\app\\help", L"Grid"});
  summary.typeLibraries.push_back({L"{11111111-2222-3333-4444-5555555555BB}", L"1.0", L"0", L"C:\\app\\grid.ocx\\2", {},
                                   L"10", L"D:\\elsewhere", L"Grid 2"});
  summary.interfaces.push_back({L"{11111111-2222-3333-4444-5555555555C1}", L"IGrid", L"{00020424-0000-0000-C000-000000000046}",
                                L"{11111111-2222-3333-4444-5555555555AA}", L"1.2"});
  summary.interfaces.push_back({L"{11111111-2222-3333-4444-5555555555C2}", L"_DGridEvents", L"{00020420-0000-0000-c000-000000000046}",
                                L"{11111111-2222-3333-4444-5555555555AA}", L"1.2"});
  summary.interfaces.push_back({L"{11111111-2222-3333-4444-5555555555C3}", L"IGridFast", L"{11111111-2222-3333-4444-555555555503}",
                                L"", L""});
  summary.interfaces.push_back({L"{11111111-2222-3333-4444-5555555555C4}", L"IElsewhere", L"{99999999-2222-3333-4444-555555555503}",
                                L"", L""});
  return {std::wstring(kFolder) + L"\\grid.ocx", summary, {}};
}

const ManifestComClass* FindClass(const ManifestDocument& document, const std::string& clsid) {
  for (const ManifestFileEntry& file : document.files)
    for (const ManifestComClass& added : file.classes)
      if (added.clsid == clsid) return &added;
  return nullptr;
}

TEST(ManifestWriter, EachAttributeFromTheRegistration) {
  ManifestBuild build = BuildManifest({Grid()}, L"grid.sxs", L"1.2.3.4", "x86");
  ASSERT_TRUE(build.errors.empty());
  const std::string text = ManifestXml(build.manifest);
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n", 0), 0u);
  const ManifestDocument document = ReadManifest(text);
  ASSERT_TRUE(document.xml.root) << document.xml.error << "\n" << text;
  EXPECT_EQ(document.rootNamespace, kAssemblyNamespace);
  EXPECT_EQ(document.manifestVersion, "1.0");
  EXPECT_EQ(document.identity.type, "win32");
  EXPECT_EQ(document.identity.name, "grid.sxs");
  EXPECT_EQ(document.identity.version, "1.2.3.4");
  EXPECT_EQ(document.identity.processorArchitecture, "x86");
  ASSERT_EQ(document.files.size(), 1u);
  EXPECT_EQ(document.files[0].name, "grid.ocx");
  // The class that another file serves is left out, with a warning.
  ASSERT_EQ(document.files[0].classes.size(), 2u);
  const ManifestComClass* grid = FindClass(document, "{11111111-2222-3333-4444-555555555501}");
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->threadingModel, "Apartment");
  EXPECT_EQ(grid->progIds, (std::vector<std::string>{"Grid.Control.1", "Grid.Control"}));
  EXPECT_EQ(grid->tlbid, "{11111111-2222-3333-4444-5555555555AA}");
  EXPECT_EQ(grid->description, "Grid & \"Co\" <Control>");
  // MiscStatus 0 says nothing; \16 is no aspect a manifest has; the bit 0x80000000 has no word.
  EXPECT_EQ(grid->miscStatus, (std::vector<std::pair<std::string, std::string>>{
                                  {"miscStatusContent", "recomposeonresize,cantlinkinside,insideout,activatewhenvisible,setclientsitefirst"},
                                  {"miscStatusIcon", "recomposeonresize"}}));
  const ManifestComClass* proxy = FindClass(document, "{11111111-2222-3333-4444-555555555503}");
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->threadingModel, "Both");
  EXPECT_TRUE(proxy->progIds.empty());
  ASSERT_EQ(document.files[0].typeLibraries.size(), 2u);
  EXPECT_EQ(document.files[0].typeLibraries[0].version, "1.2");
  EXPECT_EQ(document.files[0].typeLibraries[0].helpDir, "help");
  EXPECT_EQ(document.files[0].typeLibraries[0].flags, "control,hidden");
  EXPECT_TRUE(document.files[0].typeLibraries[1].hasHelpDir);
  EXPECT_EQ(document.files[0].typeLibraries[1].helpDir, "");
  EXPECT_EQ(document.files[0].typeLibraries[1].flags, "control,hasdiskimage");
  EXPECT_NE(text.find("version=\"1.0\" helpdir=\"\" resourceid=\"2\" flags=\"control,hasdiskimage\""), std::string::npos) << text;
  EXPECT_NE(text.find("<comInterfaceExternalProxyStub iid=\"{11111111-2222-3333-4444-5555555555C1}\" name=\"IGrid\" "
                      "tlbid=\"{11111111-2222-3333-4444-5555555555AA}\" proxyStubClsid32=\"{00020424-0000-0000-C000-000000000046}\"/>"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<comInterfaceExternalProxyStub iid=\"{11111111-2222-3333-4444-5555555555C2}\" name=\"_DGridEvents\""),
            std::string::npos);
  // The interface whose proxy the file serves is inside <file>, the one served elsewhere left out.
  const size_t fileEnd = text.find("</file>");
  const size_t own = text.find("<comInterfaceProxyStub iid=\"{11111111-2222-3333-4444-5555555555C3}\" name=\"IGridFast\"");
  EXPECT_LT(own, fileEnd);
  EXPECT_EQ(text.find("5555555555C4"), std::string::npos);
  std::string warnings;
  for (const std::string& warning : build.warnings) warnings += warning + "\n";
  for (const char* said : {"{11111111-2222-3333-4444-555555555502}", "MiscStatus\\16", "bits 0x80000000", "D:\\elsewhere",
                           "5555555555C4"})
    EXPECT_NE(warnings.find(said), std::string::npos) << said << "\n" << warnings;
  EXPECT_EQ(DependencyXml(build.manifest),
            "<dependency>\r\n  <dependentAssembly>\r\n    <assemblyIdentity type=\"win32\" name=\"grid.sxs\" version=\"1.2.3.4\" "
            "processorArchitecture=\"x86\"/>\r\n  </dependentAssembly>\r\n</dependency>\r\n");
}

TEST(ManifestWriter, ClaimedTwiceIsAnErrorNamingBoth) {
  ManifestServer second = Grid();
  second.path = std::wstring(kFolder) + L"\\grid2.ocx";
  for (RegisteredClass& c : second.registration->classes) c.server = second.path;
  ManifestBuild build = BuildManifest({Grid(), second}, L"grid.sxs", L"1.0.0.0", "x86");
  std::string errors;
  for (const std::string& error : build.errors) errors += error + "\n";
  EXPECT_NE(errors.find("the class {11111111-2222-3333-4444-555555555501} is claimed by grid.ocx and by grid2.ocx"), std::string::npos)
      << errors;
  // A ProgID of another class.
  ManifestServer other = Grid();
  other.path = std::wstring(kFolder) + L"\\chart.ocx";
  other.registration->classes = {GridClass()};
  other.registration->classes[0].clsid = L"{11111111-2222-3333-4444-555555555509}";
  other.registration->classes[0].server = other.path;
  other.registration->classes[0].versionIndependentProgId.clear();
  build = BuildManifest({Grid(), other}, L"grid.sxs", L"1.0.0.0", "x86");
  ASSERT_EQ(build.errors.size(), 1u);
  EXPECT_NE(build.errors[0].find("the ProgID Grid.Control.1 is claimed by {11111111-2222-3333-4444-555555555501} (grid.ocx) and by "
                                 "{11111111-2222-3333-4444-555555555509} (chart.ocx)"),
            std::string::npos)
      << build.errors[0];
}

TEST(ManifestWriter, ClassesFromALibraryWhenNothingIsRegistered) {
  LibraryFacts library;
  library.libid = L"{11111111-2222-3333-4444-5555555555DD}";
  library.version = L"3.1";
  library.flags = LIBFLAG_FCONTROL | LIBFLAG_FRESTRICTED;
  library.coclasses = {{L"{11111111-2222-3333-4444-5555555555D1}", L"Plain", L"A plain object"}};
  library.automationInterfaces = {{L"{11111111-2222-3333-4444-5555555555D2}", L"_DPlain", true},
                                  {L"{11111111-2222-3333-4444-5555555555D3}", L"IPlain", false}};
  ManifestBuild build = BuildManifest({{L"C:\\app\\plain.dll", std::nullopt, {library}}}, L"plain.sxs", L"1.0.0.0", "amd64");
  const std::string text = ManifestXml(build.manifest);
  EXPECT_NE(text.find("<comClass clsid=\"{11111111-2222-3333-4444-5555555555D1}\" threadingModel=\"Apartment\" "
                      "tlbid=\"{11111111-2222-3333-4444-5555555555DD}\" description=\"A plain object\"/>"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<typelib tlbid=\"{11111111-2222-3333-4444-5555555555DD}\" version=\"3.1\" helpdir=\"\" flags=\"restricted,control\"/>"),
            std::string::npos);
  EXPECT_NE(text.find("name=\"_DPlain\" tlbid=\"{11111111-2222-3333-4444-5555555555DD}\" proxyStubClsid32=\"{00020420-"), std::string::npos);
  EXPECT_NE(text.find("name=\"IPlain\" tlbid=\"{11111111-2222-3333-4444-5555555555DD}\" proxyStubClsid32=\"{00020424-"), std::string::npos);
  ASSERT_EQ(build.warnings.size(), 1u);
  EXPECT_NE(build.warnings[0].find("threadingModel Apartment"), std::string::npos);
}

TEST(ManifestWriter, LibraryFlagsAsWords) {
  EXPECT_EQ(LibraryFlagsText(0), "");
  EXPECT_EQ(LibraryFlagsText(LIBFLAG_FCONTROL | LIBFLAG_FHIDDEN), "control,hidden");
  EXPECT_EQ(LibraryFlagsText(15), "restricted,control,hidden,hasdiskimage");
  EXPECT_EQ(ProcessorArchitectureOf(IMAGE_FILE_MACHINE_I386), "x86");
  EXPECT_EQ(ProcessorArchitectureOf(IMAGE_FILE_MACHINE_AMD64), "amd64");
  EXPECT_EQ(ProcessorArchitectureOf(0xAA64), "arm64");
  EXPECT_EQ(ProcessorArchitectureOf(0x1C4), "");
}

TEST(AssemblyName, TheLoadersRules) {
  const std::vector<std::wstring> servers = {L"grid.ocx", L"GridRt.dll"};
  struct Case {
    const wchar_t* name;
    const char* problem;  // a part of what is said; null: the name is taken
  } cases[] = {
      {L"grid.sxs", nullptr},
      {L"Example.Controls.Grid", nullptr},
      {L"grid_2-x", nullptr},
      {L"grid", "the base name of the server grid.ocx"},
      {L"GRIDRT", "the base name of the server GridRt.dll"},
      {L"", "needs a name"},
      {L"my grid", "a character other than"},
      {L"grid\\x", "a character other than"},
      {L"Сетка", "a character other than"},
      {L".grid", "starts or ends with '.'"},
      {L"grid.", "starts or ends with '.'"},
      {L"grid..x", "two in a row"},
      {L"grid.manifest", "a file's extension"},
      {L"grid.dll", "a file's extension"},
  };
  for (const Case& c : cases) {
    const std::string problem = AssemblyNameProblem(c.name, servers);
    if (!c.problem)
      EXPECT_EQ(problem, "") << WideToUtf8(c.name);
    else
      EXPECT_NE(problem.find(c.problem), std::string::npos) << WideToUtf8(c.name) << ": " << problem;
  }
  EXPECT_FALSE(AssemblyNameProblem(std::wstring(201, L'a'), servers).empty());
  EXPECT_EQ(DefaultAssemblyName(L"C:\\app\\grid.ocx"), L"grid.sxs");
  EXPECT_EQ(DefaultAssemblyName(L"noext"), L"noext.sxs");
}

TEST(AssemblyName, VersionsOfFourNumbers) {
  for (const char* good : {"1.0.0.0", "65535.65535.65535.65535", "0.0.0.0", "2.5.0.7"}) EXPECT_TRUE(IsAssemblyVersion(good)) << good;
  for (const char* bad : {"", "1.0.0", "1.0.0.0.0", "1.0.0.65536", "1..0.0", "1.0.0.x", "-1.0.0.0", " 1.0.0.0", "1.0.0.0 ", "000001.0.0.0"})
    EXPECT_FALSE(IsAssemblyVersion(bad)) << bad;
}

}  // namespace
