// `ctrlscope-cli doctor`: real servers and registrations of the scratch prefix, broken on purpose,
// each checked as text and as JSON.
#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "common/scoped.h"
#include "demo_controls.h"
#include "driver/program.h"
#include "support/fixtures.h"
#include "support/scratch_class.h"
#include "support/scratch_key.h"
#include "support/typelib_writer.h"

namespace {

// Registry view flag for the bitness this test program is not built for: a 64-bit build has 8-byte
// pointers and gets KEY_WOW64_32KEY, a 32-bit build gets KEY_WOW64_64KEY.
constexpr REGSAM kOtherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
constexpr const wchar_t* kOwnViewName = sizeof(void*) == 8 ? L"64" : L"32";
// Path from this program's folder to the sibling folder of the other architecture. It ends in a
// backslash because callers append a file or folder name straight to it.
constexpr const wchar_t* kOtherArchitecture = sizeof(void*) == 8 ? L"..\\i686\\" : L"..\\x86_64\\";

// Path of a test DLL in dependency_servers, next to this program or next to the other
// architecture's build. In a 64-bit build, dep_needed.dll with otherArchitecture set becomes
// ..\i686\dependency_servers\dep_needed.dll.
std::wstring DependencyServer(const wchar_t* name, bool otherArchitecture = false) {
  std::wstring relative = otherArchitecture ? std::wstring(kOtherArchitecture) : std::wstring();
  return BesideThisProgram((relative + L"dependency_servers\\" + name).c_str());
}

// A folder of the temporary folder that the test fills with copies, removed with them.
class TempFolder {
 public:
  // A folder that can't be made is reported as a test failure, but construction goes on; the
  // copies then fail with messages of their own.
  TempFolder() : path_(TempFilePath(L"doctor", L"")) { EXPECT_TRUE(CreateDirectoryW(path_.c_str(), nullptr)); }
  ~TempFolder() {
    // RemoveDirectoryW removes empty folders only, so the files go first. Copy() keeps the list,
    // and a file put here by other means would keep the folder from being removed.
    for (const std::wstring& file : files_) DeleteFileW(file.c_str());
    RemoveDirectoryW(path_.c_str());
  }
  std::wstring Copy(const std::wstring& from) {
    // The copy keeps its file name, since importing DLLs and the expected details refer to it by
    // that name. For C:\a\dep.dll the part after the last backslash is dep.dll; with no backslash,
    // npos + 1 wraps to 0 and the whole string is taken.
    std::wstring to = path_ + L"\\" + from.substr(from.find_last_of(L'\\') + 1);
    EXPECT_TRUE(CopyFileW(from.c_str(), to.c_str(), FALSE)) << WideToUtf8(from);
    files_.push_back(to);
    return to;
  }
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring path_;
  std::vector<std::wstring> files_;
};

// Both outputs of one doctor call. The exit code is the text run's, which Doctor() has compared
// with the JSON run's.
struct DoctorRun {
  DWORD exitCode = 0;
  std::string text;
  nlohmann::json json;
};

// doctor of the target as text and as JSON, which must agree on the exit code.
DoctorRun Doctor(const std::wstring& target, const std::vector<std::wstring>& options) {
  // The program runs twice with the same arguments, the second time with --json added, so with
  // --create in the options an instance is attempted in each run.
  std::vector<std::wstring> arguments = {L"doctor", target};
  arguments.insert(arguments.end(), options.begin(), options.end());
  ConsoleRun text = Cli(arguments, 180000);
  arguments.push_back(L"--json");
  ConsoleRun json = Cli(arguments, 180000);
  EXPECT_TRUE(text.finished && json.finished);
  EXPECT_EQ(text.exitCode, json.exitCode) << text.err << json.err;
  // The last argument, false, turns off exceptions: malformed output gives a discarded value,
  // which the next check reports together with the raw text. Empty output is parsed as an empty
  // object instead.
  DoctorRun run{text.exitCode, text.out, nlohmann::json::parse(json.out.empty() ? "{}" : json.out, nullptr, false)};
  EXPECT_FALSE(run.json.is_discarded()) << json.out;
  return run;
}

// The JSON step of the first view given (or of the only one).
nlohmann::json StepOf(const nlohmann::json& views, const std::string& step, int view) {
  // Views are matched by their number, 32 or 64, and not by position, so this works whether one
  // view or both were asked for.
  for (const nlohmann::json& v : views)
    if (v["view"] == view)
      for (const nlohmann::json& s : v["steps"])
        if (s["step"] == step) return s;
  // The empty braces make a null JSON value. Callers tell a missing step from a found one with
  // is_object().
  return {};
}

// The view as the number JSON gives it. kOwnViewName is the same value as the text that --view
// takes.
int OwnView() { return sizeof(void*) == 8 ? 64 : 32; }
int OtherView() { return sizeof(void*) == 8 ? 32 : 64; }

// A case: what one step of one view says of a target, in text and JSON.
struct StepCase {
  // Label for the failure trace; it takes no part in the comparison.
  const char* what;
  std::wstring target;
  // Arguments after the target. An empty list leaves out --view, and the run then reports both
  // views.
  std::vector<std::wstring> options;
  int view;
  const char* step;
  const char* status;  // as JSON names it
  std::string detail;  // a part of the detail
  // Exit code of the whole run over the views asked for, not of this step. A case may expect "ok"
  // or "skip" together with 3, because another step or the other view fails. Warnings alone leave
  // it at 0.
  DWORD exitCode;
};

void CheckCases(const std::vector<StepCase>& cases) {
  std::map<std::wstring, DoctorRun> runs;
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::wstring key = c.target;
    for (const std::wstring& option : c.options) key += L" " + option;
    if (!runs.count(key)) runs[key] = Doctor(c.target, c.options);
    const DoctorRun& run = runs[key];
    SCOPED_TRACE(run.text);
    EXPECT_EQ(run.exitCode, c.exitCode);
    nlohmann::json step = StepOf(run.json["views"], c.step, c.view);
    ASSERT_TRUE(step.is_object()) << c.step;
    EXPECT_EQ(step["status"], std::string(c.status));
    EXPECT_NE(step["detail"].get<std::string>().find(c.detail), std::string::npos) << step["detail"];
    const bool remedied = std::string(c.status) == "fail" || std::string(c.status) == "warn";
    EXPECT_EQ(step["remedy"].is_string(), remedied);
    // The text's line for the step: its status, name and detail.
    std::string status = std::string(c.status) == "fail" ? "FAIL" : c.status;
    status.resize(6, ' ');
    std::string name = c.step;
    name.resize(std::max<size_t>(name.size() + 1, 18), ' ');
    const std::string line = "  " + status + name + step["detail"].get<std::string>() + "\r\n";
    EXPECT_NE(run.text.find(line), std::string::npos) << line;
  }
}

// A library written at test time that declares the class, version 1.0.
struct WrittenLibrary {
  std::wstring path;
  GUID libid{};
};
// Writes the library, then loads it again to learn the LIBID it was given. If loading fails, libid
// stays all zeros. The file is left on disk for the registrations to point to, and the test that
// asked for it deletes it.
WrittenLibrary WriteLibrary(const CLSID& clsid) {
  TypeLibWriter writer(L"DoctorLibrary");
  writer.AddType(L"DoctorClass", TKIND_COCLASS, &clsid);
  TypeLibPtr written = writer.SaveAndLoad();
  WrittenLibrary library{writer.Path(), {}};
  TLIBATTR* attributes = nullptr;
  if (written && written->GetLibAttr(&attributes) == S_OK) {
    library.libid = attributes->guid;
    // Attributes got from GetLibAttr belong to the library and must be handed back to it, so the
    // GUID is copied out first.
    written->ReleaseTLibAttr(attributes);
  }
  return library;
}

// Registers the server and returns the class as doctor's target, so that a row of a case table can
// do both in one expression. The whole table is built before CheckCases starts, so the
// registrations are in place by the first run.
std::wstring Registered(ScratchClass& scratch, const std::wstring& server) {
  scratch.RegisterServer(server);
  return Braced(scratch.Clsid());
}

}  // namespace

TEST(Doctor, DependenciesFoundAsTheLoaderFindsThem) {
  // One folder for each arrangement of DLLs, as the folder of the importing DLL is among the
  // places searched. Being declared before the scratch classes, the folders are destroyed after
  // them.
  TempFolder missing, delayed, twoLevels, otherMachine, onPath, pathFolder, complete;
  const std::wstring imports = missing.Copy(DependencyServer(L"dep_imports.dll"));
  const std::wstring delay = delayed.Copy(DependencyServer(L"dep_delay.dll"));
  const std::wstring chain = twoLevels.Copy(DependencyServer(L"dep_chain.dll"));
  // The first level is present here and its own import is not, so the missing DLL is found only if
  // the walk goes on from dep_chain.dll through dep_imports.dll.
  twoLevels.Copy(DependencyServer(L"dep_imports.dll"));
  const std::wstring wrong = otherMachine.Copy(DependencyServer(L"dep_imports.dll"));
  // The right name with the wrong machine type: the search finds the file, and the step must still
  // fail, because a process can't load a DLL of another architecture.
  otherMachine.Copy(DependencyServer(L"dep_needed.dll", true));
  // The importing DLL and the one it needs are put in different folders. This class is left out of
  // the first table and checked once pathFolder is on PATH.
  const std::wstring viaPath = onPath.Copy(DependencyServer(L"dep_imports.dll"));
  pathFolder.Copy(DependencyServer(L"dep_needed.dll"));
  const std::wstring whole = complete.Copy(DependencyServer(L"dep_imports.dll"));
  complete.Copy(DependencyServer(L"dep_needed.dll"));

  ScratchClass a, b, c, d, e, f, g, h;
  // Asking for one view keeps the other view's findings out of the exit code.
  const std::vector<std::wstring> own = {L"--view", kOwnViewName};
  const std::string otherBits = sizeof(void*) == 8 ? "an x86 DLL" : "an x64 DLL";
  // A missing import fails, since the loader then refuses the whole DLL. A missing delay-loaded
  // DLL is only a warning with exit code 0, since it isn't looked for until a function of it is
  // first used.
  CheckCases({
      {"an import that is missing", Registered(a, imports), own, OwnView(), "dependencies", "fail",
       "dep_needed.dll, needed by dep_imports.dll, is found in none of: " + WideToUtf8(missing.Path()), 3},
      {"a delay-loaded DLL that is missing", Registered(b, delay), own, OwnView(), "dependencies", "warn",
       "dep_needed.dll, delay-loaded by dep_delay.dll, is found in none of", 0},
      {"a missing DLL two levels down", Registered(c, chain), own, OwnView(), "dependencies", "fail",
       "dep_needed.dll, needed by dep_imports.dll, needed by dep_chain.dll, is found in none of", 3},
      {"a dependency of the other machine", Registered(d, wrong), own, OwnView(), "dependencies", "fail",
       "dep_needed.dll, needed by dep_imports.dll, is " + otherBits, 3},
      {"every dependency found", Registered(f, whole), own, OwnView(), "dependencies", "ok", "DLLs found", 0},
      {"a manifest naming an assembly that doesn't exist",
       Registered(g, DependencyServer(L"dep_sxs_missing.dll")), own, OwnView(), "dependencies", "fail",
       "depends on Ctrlscope.Missing.Runtime 9.0.1.2 *: the platform can't find all of them", 3},
      {"a manifest naming common controls 6", Registered(h, DependencyServer(L"dep_sxs_comctl.dll")), own, OwnView(),
       "dependencies", "ok", "activates (Microsoft.Windows.Common-Controls 6.0.0.0 *)", 0},
  });
  // The program inherits this process's PATH.
  wchar_t oldPath[32768] = {};
  // The old value is kept so that it can be put back. The buffer has room for the longest value an
  // environment variable can have.
  GetEnvironmentVariableW(L"PATH", oldPath, 32768);
  // The folder goes in front of the old PATH, so its copy of dep_needed.dll is the first match
  // there and the detail can be expected to name it.
  SetEnvironmentVariableW(L"PATH", (pathFolder.Path() + L";" + oldPath).c_str());
  // A separate call, made after the change: the cases above must run without this folder on PATH,
  // or it could supply the DLL whose absence they expect.
  CheckCases({{"a dependency found only on PATH", Registered(e, viaPath), own, OwnView(), "dependencies", "warn",
               "dep_needed.dll, needed by dep_imports.dll, is found only on PATH (" + WideToUtf8(pathFolder.Path()), 0}});
  // PATH belongs to the whole process, so without this the later tests, and the programs they
  // start, would still see the folder.
  SetEnvironmentVariableW(L"PATH", oldPath);
}

TEST(Doctor, RegistrationsServersProgIdsAndKillBits) {
  ScratchClass userOnly, machineAndUser, otherViewOnly(kOtherView), progIdMismatch, holder, progIdNowhere,
      officeKilled, browserKilled, unknownModel, binaryServer, libraryServer, missingServer;
  const std::wstring server = BesideThisProgram(L"test_server.dll");
  ScratchKey user(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID\\" + Braced(userOnly.Clsid()));
  user.Set(nullptr, server, L"InprocServer32");
  machineAndUser.RegisterServer(server);
  ScratchKey userToo(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID\\" + Braced(machineAndUser.Clsid()));
  userToo.Set(nullptr, DependencyServer(L"dep_needed.dll"), L"InprocServer32");
  otherViewOnly.RegisterServer(BesideThisProgram((std::wstring(kOtherArchitecture) + L"test_server.dll").c_str()));
  progIdMismatch.RegisterServer(server);
  const std::wstring progId = L"Ctrlscope.Scratch.Doctor." + Braced(progIdMismatch.Clsid()).substr(1, 8);
  progIdMismatch.SetValue(nullptr, progId, L"ProgID");
  ScratchProgId names(progId, holder.Clsid());
  holder.RegisterServer(server);
  holder.SetValue(nullptr, L"Scratch ProgID Holder");
  progIdNowhere.RegisterServer(server);
  progIdNowhere.SetValue(nullptr, L"Ctrlscope.Scratch.Nowhere." + Braced(progIdNowhere.Clsid()).substr(1, 8), L"ProgID");
  officeKilled.RegisterServer(server);
  ScratchKey office(HKEY_LOCAL_MACHINE,
                    L"SOFTWARE\\Microsoft\\Office\\16.0\\Common\\COM Compatibility\\" + Braced(officeKilled.Clsid()));
  office.Set(L"Compatibility Flags", 0x400);
  browserKilled.RegisterServer(server);
  ScratchKey browser(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Internet Explorer\\ActiveX Compatibility\\" +
                                             Braced(browserKilled.Clsid()));
  browser.Set(L"Compatibility Flags", 0x400);
  browser.Set(L"AlternateCLSID", Braced(officeKilled.Clsid()));
  unknownModel.RegisterServer(server);
  unknownModel.SetValue(L"ThreadingModel", L"Sometimes", L"InprocServer32");
  binaryServer.RegisterServerBytes("\x01\x02\x03\x04", REG_BINARY);
  libraryServer.RegisterServer(Fixture(L"variables.tlb"));
  missingServer.RegisterServer(L"C:\\nowhere\\grid.ocx");

  const std::vector<std::wstring> own = {L"--view", kOwnViewName}, both = {};
  const std::string otherOnly = sizeof(void*) == 8
                                    ? "registered for 32-bit hosts only: a 64-bit host such as 64-bit Office can't create it"
                                    : "registered for 64-bit hosts only: a 32-bit host can't create it";
  CheckCases({
      {"a class of the user alone", Braced(userOnly.Clsid()), own, OwnView(), "registration", "warn",
       "registered for this user only: under Wine neither HKEY_CLASSES_ROOT nor COM sees the user's classes", 0},
      {"the user's registration differs from the machine's", Braced(machineAndUser.Clsid()), own, OwnView(),
       "registration", "warn", "differs from the machine's", 0},
      {"a host run by the user uses the user's server", Braced(machineAndUser.Clsid()), own, OwnView(), "server",
       "ok", "dep_needed.dll", 0},
      {"a class of the other view alone", Braced(otherViewOnly.Clsid()), both, OwnView(), "registration", "fail",
       otherOnly, 3},
      {"... which the other view's hosts find", Braced(otherViewOnly.Clsid()), both, OtherView(), "server", "ok",
       "test_server.dll", 3},
      // Hosts that create it by its CLSID do; by the ProgID they get the class that holds it.
      {"a ProgID that another class holds", Braced(progIdMismatch.Clsid()), own, OwnView(), "progid", "warn",
       WideToUtf8(progId) + " names another class, " + WideToUtf8(Braced(holder.Clsid())) +
           " (Scratch ProgID Holder): a host that creates it by this ProgID gets that class; one that creates it by "
           "its CLSID gets this one",
       0},
      {"a ProgID whose key names no class", Braced(progIdNowhere.Clsid()), own, OwnView(), "progid", "fail",
       "names no class", 3},
      {"no ProgID", Braced(officeKilled.Clsid()), own, OwnView(), "progid", "skip", "no ProgID", 3},
      {"an Office kill bit", Braced(officeKilled.Clsid()), own, OwnView(), "kill bits", "fail",
       "Office won't create it: kill bit in HKLM\\SOFTWARE\\Microsoft\\Office\\16.0\\Common\\COM Compatibility\\", 3},
      {"a browser kill bit", Braced(browserKilled.Clsid()), own, OwnView(), "kill bits", "fail",
       "Internet Explorer won't create it: kill bit in", 3},
      {"an alternate class", Braced(browserKilled.Clsid()), own, OwnView(), "kill bits", "fail",
       "creates " + WideToUtf8(Braced(officeKilled.Clsid())) + " instead (AlternateCLSID)", 3},
      {"an unknown threading model", Braced(unknownModel.Clsid()), own, OwnView(), "server", "warn",
       "ThreadingModel \"Sometimes\" is none the platform knows", 0},
      {"a server value that is no path", Braced(binaryServer.Clsid()), own, OwnView(), "server", "fail",
       "InprocServer32's value is REG_BINARY, not a path", 3},
      {"... so nothing to walk", Braced(binaryServer.Clsid()), own, OwnView(), "dependencies", "skip", "no server file", 3},
      {"a type library as the server", Braced(libraryServer.Clsid()), own, OwnView(), "server", "fail",
       "is a type library, not a DLL", 3},
      {"a server that doesn't exist", Braced(missingServer.Clsid()), own, OwnView(), "server", "fail",
       "C:\\nowhere\\grid.ocx doesn't exist", 3},
  });
  // The platform's own: Wine's msxml3 registers the 3.0 parser under the ProgID of the first one.
  const std::string parser =
      "Msxml2.XMLParser names another class, {F5078F31-C551-11D3-89B9-0000F81FE221} (XML Parser 3.0): a host that "
      "creates it by this ProgID gets that class";
  CheckCases({{"the platform's XML parser, 32-bit hosts", L"{F5078F19-C551-11D3-89B9-0000F81FE221}", both, 32,
               "progid", "warn", parser, 0},
              {"the platform's XML parser, 64-bit hosts", L"{F5078F19-C551-11D3-89B9-0000F81FE221}", both, 64,
               "progid", "warn", parser, 0}});
  ExpectFailure(Cli({L"doctor", L"{5B0F3E21-9C4D-4E7A-8F61-2D3C4B5A6978}"}), 1,
                {"no class is registered as {5B0F3E21-9C4D-4E7A-8F61-2D3C4B5A6978}"});
  ExpectFailure(Cli({L"doctor", Fixture(L"variables.tlb")}), 1, {"a type library, not a control's server"});
  ExpectFailure(Cli({L"doctor", server, L"--view", L"48"}), 2, {"--view takes 32, 64 or both, not \"48\""});
}

TEST(Doctor, TypeLibraryRegistrations) {
  // A library written here that declares the class, registered under a LIBID of its own.
  ScratchClass right, win32Only, win64Only, missingFile, otherVersion, notDeclared, unregistered;
  // The same CLSIDs registered a second time in the other view. The class is then found from both
  // views, and the type library step alone decides how they differ.
  ScratchClass right32(right.Clsid(), kOtherView), win32Other(win32Only.Clsid(), kOtherView),
      win64Other(win64Only.Clsid(), kOtherView);
  // Three libraries with LIBIDs of their own, so that the win32 and win64 subkeys can be present
  // or absent independently of each other.
  const WrittenLibrary both32And64 = WriteLibrary(right.Clsid()), only32 = WriteLibrary(win32Only.Clsid()),
                       only64 = WriteLibrary(win64Only.Clsid());
  const GUID libid = both32And64.libid;
  const std::wstring libidText = Braced(libid);
  GUID nowhere{}, none{};
  // Two new LIBIDs: nowhere gets registered with a file that doesn't exist, while none is left
  // unregistered.
  for (GUID* guid : {&nowhere, &none}) CoCreateGuid(guid);
  ScratchKey library(HKEY_CLASSES_ROOT, L"TypeLib\\" + libidText),
      library32(HKEY_CLASSES_ROOT, L"TypeLib\\" + Braced(only32.libid)),
      library64(HKEY_CLASSES_ROOT, L"TypeLib\\" + Braced(only64.libid)),
      libraryNowhere(HKEY_CLASSES_ROOT, L"TypeLib\\" + Braced(nowhere));
  // The subkeys are the version, the language (0 for neutral) and the platform. Both platforms
  // point to the same file here; the next two libraries have one platform each.
  library.Set(nullptr, both32And64.path, L"1.0\\0\\win32");
  library.Set(nullptr, both32And64.path, L"1.0\\0\\win64");
  library32.Set(nullptr, only32.path, L"1.0\\0\\win32");
  library64.Set(nullptr, only64.path, L"1.0\\0\\win64");
  libraryNowhere.Set(nullptr, L"C:\\nowhere\\gone.tlb", L"1.0\\0\\win32");
  libraryNowhere.Set(nullptr, L"C:\\nowhere\\gone.tlb", L"1.0\\0\\win64");

  const std::wstring server = BesideThisProgram(L"test_server.dll");
  const std::wstring otherServer = BesideThisProgram((std::wstring(kOtherArchitecture) + L"test_server.dll").c_str());
  struct {
    ScratchClass* scratch;
    // Null for a class that is checked in this build's view only.
    ScratchClass* other;
    GUID libid;
  } registrations[] = {{&right, &right32, libid},               {&win32Only, &win32Other, only32.libid},
                       {&win64Only, &win64Other, only64.libid},  {&missingFile, nullptr, nowhere},
                       {&otherVersion, nullptr, libid},    {&notDeclared, nullptr, libid},
                       {&unregistered, nullptr, none}};
  for (const auto& r : registrations) {
    r.scratch->RegisterServer(server);
    r.scratch->SetValue(nullptr, Braced(r.libid), L"TypeLib");
    if (r.other) {
      // The other view needs a server of its own architecture, or the server step would fail there
      // and change the exit code.
      r.other->RegisterServer(otherServer);
      r.other->SetValue(nullptr, Braced(r.libid), L"TypeLib");
    }
  }
  // The library is registered as 1.0, so asking for 9.9 finds the LIBID but not the version. That
  // is a different finding from a LIBID that isn't registered at all.
  otherVersion.SetValue(nullptr, L"9.9", L"Version");
  right.SetValue(nullptr, L"1.0", L"Version");

  const std::vector<std::wstring> own = {L"--view", kOwnViewName}, both = {};
  const std::string libidShown = WideToUtf8(libidText);
  // The fallback works one way: 64-bit hosts accept a win32 registration, but 32-bit hosts don't
  // see a win64 one. The win64-only class therefore expects 3 in both of its rows, even in the
  // 64-bit row that is "ok". The two demo controls are not registered here; the test relies on
  // their being registered already.
  CheckCases({
      {"a right registration, 32-bit hosts", Braced(right.Clsid()), both, 32, "type library", "ok",
       "library " + libidShown + " 1.0 (win32) in " + WideToUtf8(both32And64.path) + " declares the class", 0},
      {"a right registration, 64-bit hosts", Braced(right.Clsid()), both, 64, "type library", "ok",
       "library " + libidShown + " 1.0 (win64)", 0},
      {"a win32 registration seen from 32-bit hosts", Braced(win32Only.Clsid()), both, 32, "type library", "ok",
       "(win32)", 0},
      {"... and from 64-bit ones, which fall back to it", Braced(win32Only.Clsid()), both, 64, "type library", "ok",
       "(win32)", 0},
      {"a win64 registration isn't seen from 32-bit hosts", Braced(win64Only.Clsid()), both, 32, "type library",
       "fail", "is not registered for 32-bit hosts (no HKCR\\TypeLib\\" + WideToUtf8(Braced(only64.libid)) + "\\1.0\\0\\win32)",
       3},
      {"... but from 64-bit ones", Braced(win64Only.Clsid()), both, 64, "type library", "ok", "(win64)", 3},
      {"a registered file that doesn't exist", Braced(missingFile.Clsid()), own, OwnView(), "type library", "fail",
       "C:\\nowhere\\gone.tlb: the file doesn't exist", 3},
      {"another version, and the library of the class in the registered one", Braced(otherVersion.Clsid()), own,
       OwnView(), "type library", "fail", "library " + libidShown + " 9.9 is not registered in that version", 3},
      {"a library that doesn't declare the class", Braced(notDeclared.Clsid()), own, OwnView(), "type library", "fail",
       "doesn't declare the class", 3},
      {"a LIBID that is not registered", Braced(unregistered.Clsid()), own, OwnView(), "type library", "fail",
       "library " + WideToUtf8(Braced(none)) + " is not registered", 3},
      {"no TypeLib value", Braced(*kDemoControls[1].clsid), own, OwnView(), "type library", "skip",
       "names no type library", 0},
      {"a demo control registered by its own server", Braced(*kDemoControls[0].clsid), own, OwnView(), "type library",
       "ok", "declares the class", 0},
  });
  // The files have to last until doctor has read them, so they are deleted after the cases.
  for (const WrittenLibrary* written : {&both32And64, &only32, &only64}) DeleteFileW(written->path.c_str());
}

TEST(Doctor, FileTargetsAndCreation) {
  TempFolder folder;
  const std::wstring shared = folder.Copy(BesideThisProgram(L"test_server.dll"));
  const std::wstring alone = folder.Copy(DependencyServer(L"dep_needed.dll"));
  ScratchClass first, second, notServed, unlicensed, plain;
  first.RegisterServer(shared);
  second.RegisterServer(shared);
  for (ScratchClass* scratch : {&notServed, &unlicensed, &plain})
    scratch->RegisterServer(BesideThisProgram(L"test_server.dll"));
  notServed.SetValue(L"TestBehaviour", L"not served");
  unlicensed.SetValue(L"TestBehaviour", L"unlicensed");
  plain.SetValue(L"TestBehaviour", L"plain");

  // A server file names each class registered with it.
  DoctorRun two = Doctor(shared, {L"--view", kOwnViewName});
  EXPECT_EQ(two.exitCode, 0u) << two.text;
  std::vector<std::string> classes;
  for (const nlohmann::json& c : two.json["classes"]) classes.push_back(c["clsid"]);
  std::sort(classes.begin(), classes.end());
  std::vector<std::string> expected = {WideToUtf8(Braced(first.Clsid())), WideToUtf8(Braced(second.Clsid()))};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(classes, expected);
  for (const std::string& clsid : expected) EXPECT_NE(two.text.find(clsid), std::string::npos);

  // A server that no class names: its own steps, then the failure with the regsvr32 to run.
  DoctorRun none = Doctor(alone, {L"--view", kOwnViewName});
  EXPECT_EQ(none.exitCode, 3u);
  EXPECT_EQ(none.json["classes"], nlohmann::json::array());
  const std::string regsvr = sizeof(void*) == 8 ? "%SystemRoot%\\System32\\regsvr32.exe" : "%SystemRoot%\\SysWOW64\\regsvr32.exe";
  nlohmann::json failure = StepOf(none.json["views"], "registration", OwnView());
  EXPECT_EQ(failure["status"], "fail");
  EXPECT_EQ(failure["detail"], "no class is registered with this server");
  EXPECT_NE(failure["remedy"].get<std::string>().find(regsvr), std::string::npos) << failure;
  EXPECT_EQ(StepOf(none.json["views"], "server", OwnView())["status"], "ok");
  EXPECT_NE(none.text.find("FAIL  registration      no class is registered with this server"), std::string::npos);

  const std::vector<std::wstring> create = {L"--view", kOwnViewName, L"--create", L"--timeout", L"20"};
  CheckCases({
      {"a server that doesn't serve the class: nothing found without --create", Braced(notServed.Clsid()),
       {L"--view", kOwnViewName}, OwnView(), "create", "skip", "--create", 0},
      {"with --create, the failure", Braced(notServed.Clsid()), create, OwnView(), "create", "fail",
       "(CLASS_E_CLASSNOTAVAILABLE)", 3},
      {"a licence that isn't verified", Braced(unlicensed.Clsid()), create, OwnView(), "create", "fail",
       "no design-time licence", 3},
      {"... and the instance it refuses", Braced(unlicensed.Clsid()), create, OwnView(), "create", "fail",
       "CreateInstance answers 0x80040112", 3},
      {"a class that is made", Braced(plain.Clsid()), create, OwnView(), "create", "ok", "an instance was made", 0},
  });
  DoctorRun made = Doctor(Braced(plain.Clsid()), create);
  EXPECT_EQ(made.json["views"][0]["created"], true);
  EXPECT_NE(made.text.find(sizeof(void*) == 8 ? "64-bit hosts: can create it" : "32-bit hosts: can create it"),
            std::string::npos);
  DoctorRun unmade = Doctor(Braced(plain.Clsid()), {L"--view", kOwnViewName});
  EXPECT_EQ(unmade.json["views"][0]["created"], nullptr);
  EXPECT_NE(unmade.text.find("hosts: nothing found that stops it (not created: --create tries)"), std::string::npos);
}

// The other view's instance is made by its companion: an answer that doesn't read, or that is
// cut short, is the create step's failure with the worker's line, never a misread creation.
TEST(Doctor, ACreationAnswerThatDoesntReadFailsTheStep) {
  // Runs in place of the usual program. Its companion gives the answer stored in the class's
  // WorkerAnswer value, so each case can dictate a line word for word.
  ProgramWithLyingCompanion liar;
  const std::wstring server = BesideThisProgram((std::wstring(kOtherArchitecture) + L"test_server.dll").c_str());
  const std::wstring otherViewName = OtherView() == 64 ? L"64" : L"32";
  // Only the first two answers are well formed: one success, and one failure whose last field is
  // the error. Those after them each break one thing: a field is missing, a result has one digit
  // instead of eight, the first number is -1, a field holds 2 where the good lines have -1, the
  // answer is of another kind, or the line is empty. Each still begins like a success or says
  // nothing of an error, so lenient reading could take it for one.
  const struct {
    const wchar_t* answer;
    const char* status;
    std::string detail;
  } cases[] = {
      {L"create 0 00000000 -1 -1 00000000", "ok", "an instance was made"},
      {L"create 0 00000000 -1 -1 80004005", "fail", "CreateInstance answers 0x80004005"},
      {L"create 0 00000000 -1 -1", "fail", "the worker's answer can't be read: create 0 00000000 -1 -1"},
      {L"create 0 0 -1 -1 00000000", "fail", "the worker's answer can't be read: create 0 0 -1 -1 00000000"},
      {L"create -1 00000000 -1 -1 00000000", "fail",
       "the worker's answer can't be read: create -1 00000000 -1 -1 00000000"},
      {L"create 0 00000000 2 -1 00000000", "fail",
       "the worker's answer can't be read: create 0 00000000 2 -1 00000000"},
      {L"safety none", "fail", "the worker's answer can't be read: safety none"},
      {L"", "fail", "the worker's answer can't be read: "},
      // The worker ends after a part of its line: the part is lost with it.
      {L"cut:create 0 00000000 -1 -1 0000", "fail", "the worker ended before it answered"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.answer));
    // Registered in the other view, because this build makes instances of its own view without the
    // companion. A new class for each case keeps one answer from reaching the next.
    ScratchClass scratch(kOtherView);
    scratch.RegisterServer(server);
    scratch.SetValue(L"WorkerAnswer", c.answer);
    std::vector<std::wstring> arguments = {
        L"doctor", Braced(scratch.Clsid()), L"--view", otherViewName, L"--create", L"--timeout", L"20"};
    // Doctor() can't be used here, as it goes through Cli. The same pair of runs is made by hand
    // with the other program.
    const ConsoleRun text = RunConsole(liar.Program(), arguments, 180000);
    arguments.push_back(L"--json");
    const ConsoleRun json = RunConsole(liar.Program(), arguments, 180000);
    ASSERT_TRUE(text.finished && json.finished);
    const nlohmann::json step = StepOf(nlohmann::json::parse(json.out, nullptr, false)["views"], "create", OtherView());
    ASSERT_TRUE(step.is_object()) << json.out;
    EXPECT_EQ(step["status"], c.status);
    // The whole detail is compared, unlike in CheckCases, so the unreadable line must be quoted in
    // full with nothing added.
    EXPECT_EQ(step["detail"], c.detail);
    EXPECT_NE(text.out.find(c.detail), std::string::npos) << text.out;
    // An unreadable answer must fail the run as well as the step: the exit code is zero exactly
    // when the step is "ok".
    EXPECT_EQ(text.exitCode == 0, std::string(c.status) == "ok") << text.out;
  }
}

// list --check gives each row what the static steps find, as fields and problem words.
TEST(Doctor, ListCheckGainsTheStaticSteps) {
  TempFolder missing;
  const std::wstring imports = missing.Copy(DependencyServer(L"dep_imports.dll"));
  const std::wstring server = BesideThisProgram(L"test_server.dll");
  ScratchClass dependency, library, office, hives, plain;
  dependency.RegisterServer(imports);
  for (ScratchClass* scratch : {&library, &office, &hives, &plain}) scratch->RegisterServer(server);
  GUID unregistered{};
  CoCreateGuid(&unregistered);
  // A LIBID that nothing registers. It gives typeLibRegistered the value false, whereas the
  // classes that name no library get null.
  library.SetValue(nullptr, Braced(unregistered), L"TypeLib");
  // The Office key without a version number; the kill bit test above uses the one under 16.0. Both
  // places have to be looked at.
  ScratchKey killBit(HKEY_LOCAL_MACHINE,
                     L"SOFTWARE\\Microsoft\\Office\\Common\\COM Compatibility\\" + Braced(office.Clsid()));
  killBit.Set(L"Compatibility Flags", 0x400);
  ScratchKey user(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID\\" + Braced(hives.Clsid()));
  // Another server for the same class under the user's key makes the row's hive "user" and adds
  // the problem of differing registrations.
  user.Set(nullptr, DependencyServer(L"dep_needed.dll"), L"InprocServer32");
  // The rows are looked up among list's controls, so the classes are registered as controls too.
  // The tests of doctor name a class directly and do without this.
  for (ScratchClass* scratch : {&dependency, &library, &office, &hives, &plain})
    scratch->RegisterAsControl(L"Scratch Doctor Control");

  // Returns the raw output and not the parsed document, because the same text is written to files
  // for diff further down.
  auto list = [](const std::vector<std::wstring>& options, DWORD exitCode) {
    std::vector<std::wstring> arguments = {L"list", L"--json"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    ConsoleRun run = Cli(arguments, 180000);
    EXPECT_EQ(run.exitCode, exitCode) << run.err;
    return run.out;
  };
  // With --check the problems found make the exit code 3; the same registrations listed without it
  // give 0.
  const std::string checkedText = list({L"--check"}, 3), uncheckedText = list({}, 0);
  const nlohmann::json checked = nlohmann::json::parse(checkedText), unchecked = nlohmann::json::parse(uncheckedText);
  auto row = [](const nlohmann::json& document, const ScratchClass& scratch) {
    for (const nlohmann::json& r : document["controls"])
      if (r["clsid"] == WideToUtf8(Braced(scratch.Clsid()))) return r;
    return nlohmann::json();
  };
  struct Expected {
    const ScratchClass* scratch;
    // A string in braces makes a JSON array of one element, so the dependency row expects a list
    // and not a plain string. An empty array means checked with nothing missing, while null in
    // typeLibRegistered means the class names no library.
    nlohmann::json missingDependencies, typeLibRegistered, officeKillBit, hive, problems;
  } expected[] = {
      // None of these servers holds a library of its own: "library" comes with --check.
      {&dependency, {"dep_needed.dll"}, nullptr, false, "machine", {"library", "dependency"}},
      {&library, nlohmann::json::array(), false, false, "machine", {"library", "typelib registration"}},
      {&office, nlohmann::json::array(), nullptr, true, "machine", {"library", "office kill bit"}},
      {&hives, nlohmann::json::array(), nullptr, false, "user", {"library", "user registration differs"}},
      {&plain, nlohmann::json::array(), nullptr, false, "machine", {"library"}},
  };
  for (const Expected& e : expected) {
    const nlohmann::json r = row(checked, *e.scratch);
    SCOPED_TRACE(r.dump());
    EXPECT_EQ(r["missingDependencies"], e.missingDependencies);
    EXPECT_EQ(r["typeLibRegistered"], e.typeLibRegistered);
    EXPECT_EQ(r["officeKillBit"], e.officeKillBit);
    EXPECT_EQ(r["hive"], e.hive);
    // The whole array is compared, so an extra problem word or another order fails as well.
    EXPECT_EQ(r["problems"], e.problems);
    // Without --check the fields are null, and no problem of theirs is named.
    const nlohmann::json plain = row(unchecked, *e.scratch);
    for (const char* field : {"missingDependencies", "typeLibRegistered", "officeKillBit", "hive"})
      EXPECT_EQ(plain[field], nullptr) << field;
    EXPECT_EQ(plain["problems"], nlohmann::json::array());
  }
  // diff compares them only when both rows were checked.
  const std::wstring before = TempFilePath(L"doctor-list", L".json"), after = TempFilePath(L"doctor-list", L".json");
  // Both listings are saved byte for byte as they were printed, the unchecked one as the earlier
  // state and the checked one as the later.
  for (const auto& [path, text] : {std::pair{before, uncheckedText}, std::pair{after, checkedText}}) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
  }
  ConsoleRun diff = Cli({L"diff", before, after, L"--json"});
  // The fields go from null to real values between the two files, which is a difference in what
  // was examined and not in the controls. The quotes make the search match the field's name as a
  // JSON string.
  for (const char* field : {"missingDependencies", "typeLibRegistered", "officeKillBit", "hive"})
    EXPECT_EQ(diff.out.find(std::string("\"") + field + "\""), std::string::npos) << field << diff.out;
  DeleteFileW(before.c_str());
  DeleteFileW(after.c_str());
}

namespace {

const wchar_t* OtherViewName() { return OtherView() == 64 ? L"64" : L"32"; }

// The other view's system folder, as this process writes to it.
std::wstring OtherSystemFolder() {
  wchar_t folder[MAX_PATH] = {};
  if (sizeof(void*) == 8) {
    GetSystemWow64DirectoryW(folder, MAX_PATH);
    return folder;
  }
  GetSystemWindowsDirectoryW(folder, MAX_PATH);
  return std::wstring(folder) + L"\\Sysnative";
}

std::wstring Expanded(const std::wstring& text) {
  wchar_t expanded[MAX_PATH] = {};
  ExpandEnvironmentStringsW(text.c_str(), expanded, MAX_PATH);
  return expanded;
}

// A copy of a file, removed with it.
class CopiedFile {
 public:
  CopiedFile(const std::wstring& from, std::wstring to) : path_(std::move(to)) {
    EXPECT_TRUE(CopyFileW(from.c_str(), path_.c_str(), FALSE)) << WideToUtf8(path_);
  }
  ~CopiedFile() { DeleteFileW(path_.c_str()); }
  CopiedFile(const CopiedFile&) = delete;
  CopiedFile& operator=(const CopiedFile&) = delete;

 private:
  std::wstring path_;
};

constexpr const wchar_t* kStdFont = L"{0BE35203-8F91-11CE-9DE3-00AA004BB851}";

std::string HostsLine(int view, const std::string& rest) { return std::to_string(view) + "-bit hosts: " + rest; }

}  // namespace

// A worker of the other architecture opens the server for its own view: it is handed the path as
// the registry holds it, expanded, never the name by which this process reaches the file
// (SysWOW64, or Sysnative from a 32-bit process, which a 64-bit one doesn't have).
TEST(Doctor, AWorkerOfTheOtherArchitectureIsHandedTheServerAsTheRegistryHoldsIt) {
  // A server with a manifest in the other view's system folder, where the platform's own lie.
  const std::wstring name = L"ctrlscope_doctor_sxs_" + std::to_wstring(GetCurrentProcessId()) + L".dll";
  CopiedFile server(DependencyServer(L"dep_sxs_comctl.dll", true), OtherSystemFolder() + L"\\" + name);
  const std::wstring stored = L"%SystemRoot%\\System32\\" + name;
  ScratchClass scratch(kOtherView);
  scratch.RegisterServer(stored, REG_EXPAND_SZ);
  const std::wstring clsid = Braced(scratch.Clsid());
  const std::string shownName = WideToUtf8(name);

  // The companion makes the manifest's context from the file of its own view.
  CheckCases({{"the manifest of a server in the other view's system folder", clsid, {L"--view", OtherViewName()},
               OtherView(), "dependencies", "ok",
               "the manifest of " + shownName + " activates (Microsoft.Windows.Common-Controls 6.0.0.0 *)", 0}});
  // The server line names the path as the registry holds it, and once the file this process
  // opened for it.
  // (Folder names compared without their case, which the platform doesn't keep alike.)
  auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  const std::string text = lower(Doctor(clsid, {L"--view", OtherViewName()}).text);
  const std::string openedFile = lower(WideToUtf8(OtherSystemFolder() + L"\\" + name));
  const std::string opened = lower(WideToUtf8(Expanded(stored))) + " (opened as " + openedFile + "), ";
  EXPECT_NE(text.find(opened), std::string::npos) << text;
  EXPECT_EQ(text.find(openedFile), text.rfind(openedFile)) << "named once: " << text;
  // And creates the platform's font from the other view's oleaut32.
  const std::vector<std::wstring> create = {L"--view", OtherViewName(), L"--create", L"--timeout", L"60"};
  CheckCases({{"the platform's font, created by the companion", kStdFont, create, OtherView(), "create", "ok",
               "an instance was made", 0}});
  const DoctorRun font = Doctor(kStdFont, create);
  EXPECT_NE(font.text.find(HostsLine(OtherView(), "can create it\r\n")), std::string::npos) << font.text;

  // What the worker is handed, as a stand-in companion says it back.
  ProgramWithLyingCompanion liar;
  scratch.SetValue(L"WorkerAnswer", L"echo");
  const std::string given = "the worker's answer can't be read: given " + WideToUtf8(Expanded(stored));
  const ConsoleRun run = RunConsole(liar.Program(), {L"doctor", clsid, L"--view", OtherViewName(), L"--create",
                                                     L"--timeout", L"20", L"--json"}, 180000);
  ASSERT_TRUE(run.finished);
  const nlohmann::json views = nlohmann::json::parse(run.out, nullptr, false)["views"];
  EXPECT_EQ(StepOf(views, "create", OtherView())["detail"], given) << run.out;
  EXPECT_NE(StepOf(views, "dependencies", OtherView())["detail"].get<std::string>().find(
                "the manifest of " + shownName + " can't be checked: " + given),
            std::string::npos)
      << run.out;
}

// Without the other architecture's companion beside it, the program can't check the other view:
// that is its own installation, not the control's. The step is skipped, the verdict says the view
// wasn't checked, and the exit code is 1, or 3 when a view that was checked failed.
TEST(Doctor, AMissingCompanionLeavesTheViewUncheckedAndBlamesNoControl) {
  ProgramAlone alone;
  ScratchClass otherOnly(kOtherView), manifest(kOtherView);
  otherOnly.RegisterServer(BesideThisProgram((std::wstring(kOtherArchitecture) + L"test_server.dll").c_str()));
  otherOnly.SetValue(L"TestBehaviour", L"plain");
  manifest.RegisterServer(DependencyServer(L"dep_sxs_comctl.dll", true));
  const std::string missing = MissingCompanionText();
  const struct {
    const char* what;
    std::wstring target;
    std::vector<std::wstring> options;
    nlohmann::json verdicts;  // by view, in order
    DWORD exitCode;
  } cases[] = {
      {"the other view alone", kStdFont, {L"--view", OtherViewName(), L"--create"}, {"skip"}, 1},
      {"both views: the own one is made", kStdFont, {L"--create"},
       OwnView() == 32 ? nlohmann::json{"ok", "skip"} : nlohmann::json{"skip", "ok"}, 1},
      {"a view that was checked failed", Braced(otherOnly.Clsid()), {L"--create"},
       OwnView() == 32 ? nlohmann::json{"fail", "skip"} : nlohmann::json{"skip", "fail"}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::wstring> arguments = {L"doctor", c.target};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ConsoleRun text = RunConsole(alone.Program(), arguments, 180000);
    arguments.push_back(L"--json");
    const ConsoleRun json = RunConsole(alone.Program(), arguments, 180000);
    ASSERT_TRUE(text.finished && json.finished);
    EXPECT_EQ(text.exitCode, c.exitCode) << text.out;
    EXPECT_EQ(json.exitCode, c.exitCode);
    const nlohmann::json views = nlohmann::json::parse(json.out, nullptr, false)["views"];
    nlohmann::json verdicts = nlohmann::json::array();
    for (const nlohmann::json& view : views) verdicts.push_back(view["verdict"]);
    EXPECT_EQ(verdicts, c.verdicts) << json.out;
    const nlohmann::json step = StepOf(views, "create", OtherView());
    EXPECT_EQ(step["status"], "skip");
    EXPECT_EQ(step["detail"], missing);
    EXPECT_EQ(step["remedy"], nullptr);
    for (const nlohmann::json& view : views) {
      if (view["view"] == OtherView()) {
        EXPECT_EQ(view["created"], nullptr);
      }
    }
    EXPECT_EQ(text.out.find("setup"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(HostsLine(OtherView(), "not checked: " + missing + "\r\n")), std::string::npos)
        << text.out;
  }
  // A manifest that only the companion can check says the same.
  const ConsoleRun run = RunConsole(alone.Program(), {L"doctor", Braced(manifest.Clsid()), L"--view", OtherViewName(), L"--json"}, 180000);
  const nlohmann::json step = StepOf(nlohmann::json::parse(run.out, nullptr, false)["views"], "dependencies", OtherView());
  EXPECT_NE(step["detail"].get<std::string>().find("the manifest of dep_sxs_comctl.dll can't be checked: " + missing),
            std::string::npos)
      << run.out;
}

// A class served out of process (LocalServer32 and no InprocServer32): hosts ask COM, which
// starts its program. The server step checks that program; no remedy names regsvr32.
TEST(Doctor, AClassServedOutOfProcessIsCheckedByItsProgram) {
  TempFolder spaced;
  const std::wstring folder = spaced.Path() + L"\\with space";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  const std::wstring program = folder + L"\\local server.exe";
  ASSERT_TRUE(CopyFileW(BesideThisProgram(L"ctrlscope-cli.exe").c_str(), program.c_str(), FALSE));
  const std::string shown = WideToUtf8(program);
  const std::string machine = sizeof(void*) == 8 ? ", an x64 program" : ", an x86 program";
  // The same program marked as one of a machine that doesn't run here (it is never started).
  const std::wstring arm64 = folder + L"\\arm64.exe";
  {
    std::ifstream in(std::filesystem::path(program), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 0x40u);
    const uint32_t header = *reinterpret_cast<const uint32_t*>(&bytes[0x3c]);
    ASSERT_LT(header + 6, bytes.size());
    bytes[header + 4] = '\x64';
    bytes[header + 5] = '\xAA';  // IMAGE_FILE_MACHINE_ARM64
    std::ofstream(std::filesystem::path(arm64), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ScratchClass quoted, unquoted, withoutExtension, bare, missing, dll, empty, expandable, otherMachine;
  otherMachine.RegisterLocalServer(L"\"" + arm64 + L"\"");
  quoted.RegisterLocalServer(L"\"" + program + L"\" /automation");
  unquoted.RegisterLocalServer(program + L" -Embedding");
  withoutExtension.RegisterLocalServer(folder + L"\\local server -Embedding");
  bare.RegisterLocalServer(L"notepad -Embedding");
  missing.RegisterLocalServer(L"C:\\nowhere\\server.exe /automation");
  dll.RegisterLocalServer(L"\"" + BesideThisProgram(L"test_server.dll") + L"\"");
  empty.RegisterLocalServer(L"");
  expandable.RegisterLocalServer(L"%SystemRoot%\\notepad.exe", REG_EXPAND_SZ);

  const std::vector<std::wstring> own = {L"--view", kOwnViewName};
  const std::string out = "served out of process (LocalServer32): hosts of either bitness ask COM, which starts its "
                          "program as a separate process; ";
  CheckCases({
      {"a quoted command line", Braced(quoted.Clsid()), own, OwnView(), "server", "ok", out + shown + machine, 0},
      {"... whose program loads what it needs", Braced(quoted.Clsid()), own, OwnView(), "dependencies", "skip",
       "served out of process", 0},
      {"... and is no instance made here", Braced(quoted.Clsid()), {L"--view", kOwnViewName, L"--create"}, OwnView(),
       "create", "skip", "served out of process", 0},
      {"an unquoted path with spaces", Braced(unquoted.Clsid()), own, OwnView(), "server", "ok", shown + machine, 0},
      {"a program named without .exe", Braced(withoutExtension.Clsid()), own, OwnView(), "server", "ok",
       shown + machine, 0},
      {"an expandable command line", Braced(expandable.Clsid()), own, OwnView(), "server", "ok",
       WideToUtf8(Expanded(L"%SystemRoot%\\notepad.exe")) + ", an ", 0},
      {"a bare name, found as the platform finds a program", Braced(bare.Clsid()), own, OwnView(), "server", "ok",
       "\\notepad.exe, an ", 0},
      {"a program that doesn't exist", Braced(missing.Clsid()), own, OwnView(), "server", "fail",
       "C:\\nowhere\\server.exe doesn't exist", 3},
      {"a DLL as the program", Braced(dll.Clsid()), own, OwnView(), "server", "fail", "is a DLL, not a program", 3},
      {"no command line", Braced(empty.Clsid()), own, OwnView(), "server", "fail", "LocalServer32 names no program", 3},
      {"a program of a machine that doesn't run here", Braced(otherMachine.Clsid()), own, OwnView(), "server", "fail",
       WideToUtf8(arm64) + " is an arm64 program: this machine doesn't run it", 3},
  });
  for (ScratchClass* scratch : {&quoted, &missing, &dll, &empty}) {
    const DoctorRun run = Doctor(Braced(scratch->Clsid()), own);
    SCOPED_TRACE(run.text);
    EXPECT_EQ(run.text.find("regsvr32"), std::string::npos);
    const nlohmann::json server = StepOf(run.json["views"], "server", OwnView());
    if (server["status"] == "fail") {
      EXPECT_NE(server["remedy"].get<std::string>().find("/RegServer"), std::string::npos);
    } else {
      EXPECT_NE(run.text.find("hosts: nothing found that stops it (served out of process: not created here)"),
                std::string::npos);
    }
  }

  // The program as a file target: the classes it serves.
  const DoctorRun served = Doctor(program, own);
  std::vector<std::string> classes;
  for (const nlohmann::json& c : served.json["classes"]) classes.push_back(c["clsid"]);
  for (ScratchClass* scratch : {&quoted, &unquoted, &withoutExtension})
    EXPECT_NE(std::find(classes.begin(), classes.end(), WideToUtf8(Braced(scratch->Clsid()))), classes.end())
        << served.text;
  EXPECT_EQ(served.exitCode, 0u) << served.text;

  // probe says so instead of failing to create it in-process.
  ExpectFailure(Cli({L"probe", Braced(quoted.Clsid())}), 1,
                {"the class is served out of process (LocalServer32): hosts start its program as a separate process"});
  DeleteFileW(program.c_str());
  DeleteFileW(arm64.c_str());
  RemoveDirectoryW(folder.c_str());
}

// A program that no class's LocalServer32 names: no COM server, unless its manifest declares
// registration-free classes. Never a regsvr32 remedy.
TEST(Doctor, AProgramThatServesNoClassSaysSo) {
  TempFolder folder;
  const std::wstring plain = folder.Copy(BesideThisProgram(L"ctrlscope-cli.exe"));
  TempFolder declaring;
  const std::wstring program = declaring.Copy(BesideThisProgram(L"ctrlscope-cli.exe"));
  const std::wstring manifest = program + L".manifest";
  {
    std::ofstream(std::filesystem::path(manifest), std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
           "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\r\n"
           "  <assemblyIdentity name=\"Ctrlscope.Doctor.Program\" version=\"1.0.0.0\" type=\"win32\"/>\r\n"
           "  <file name=\"server.dll\">\r\n"
           "    <comClass clsid=\"{6F1A3C52-0B7D-4E29-9A35-1C2D3E4F5A6B}\" threadingModel=\"Apartment\"/>\r\n"
           "  </file>\r\n"
           "</assembly>\r\n";
  }
  wchar_t windows[MAX_PATH] = {};
  GetSystemWindowsDirectoryW(windows, MAX_PATH);
  // The platform's notepad, copied: another test names notepad.exe itself as a LocalServer32.
  const std::wstring notepad = folder.Copy(std::wstring(windows) + L"\\notepad.exe");
  for (const std::wstring& target : {plain, notepad}) {
    const DoctorRun run = Doctor(target, {L"--view", kOwnViewName});
    SCOPED_TRACE(run.text);
    EXPECT_EQ(run.exitCode, 3u);
    EXPECT_EQ(run.text.find("regsvr32"), std::string::npos);
    EXPECT_EQ(run.text.find("not a DLL"), std::string::npos);
    const nlohmann::json registration = StepOf(run.json["views"], "registration", OwnView());
    EXPECT_EQ(registration["status"], "fail");
    EXPECT_EQ(registration["detail"], "no class's LocalServer32 names this program, and its manifest declares no "
                                      "registration-free classes: it is no COM server");
    EXPECT_EQ(StepOf(run.json["views"], "server", OwnView())["status"], "ok");
  }
  // A program with a manifest is doctored as the host of its activation context: its manifest's
  // file isn't there, which is what fails, and no regsvr32 is offered for it.
  const DoctorRun declared = Doctor(program, {L"--view", kOwnViewName});
  EXPECT_EQ(declared.exitCode, 3u) << declared.text;
  EXPECT_NE(declared.text.find(WideToUtf8(manifest)), std::string::npos) << declared.text;
  EXPECT_NE(declared.text.find("server.dll"), std::string::npos) << declared.text;
  EXPECT_EQ(declared.text.find("regsvr32"), std::string::npos) << declared.text;
  DeleteFileW(manifest.c_str());
}
