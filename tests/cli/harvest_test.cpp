// `ctrlscope-cli harvest`: the servers of tests/registration_servers harvested by this
// architecture's program, the other architecture's through the companion, in every form; the
// registry compared before and after each run, key by key.
#include <windows.h>
#include <msxml2.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "common/com_ptr.h"
#include "common/scoped.h"
#include "driver/program.h"
#include "support/fixtures.h"
#include "support/registry_snapshot.h"

namespace {

constexpr wchar_t kControlClsid[] = L"{3A7C9E15-62B8-4D40-B3F1-8C5D0E2A9F74}";
constexpr wchar_t kValuesClsid[] = L"{5E8B1F27-0C4D-4A93-B6E2-1D7F3A9C5B08}";
constexpr char kLibid[] = "{6D1F3C2A-8B47-4E59-9C0A-2F4B7E81D3A1}";
constexpr char kCatidControl[] = "{40FC6ED4-2438-11CF-A3DB-080036F12502}";

// A server of this architecture's build or of the other's.
struct Bitness {
  const char* name;
  bool other;
  bool is32;
};
constexpr Bitness kOwn = {"own", false, sizeof(void*) == 4};
constexpr Bitness kOther = {"other", true, sizeof(void*) == 8};
constexpr Bitness kBoth[] = {kOwn, kOther};

std::wstring Server(const wchar_t* name, const Bitness& bitness) {
  std::wstring relative = bitness.other ? (sizeof(void*) == 8 ? L"..\\i686\\" : L"..\\x86_64\\") : L"";
  return BesideThisProgram((relative + L"registration_servers\\" + name + L".dll").c_str());
}

std::string Narrow(const std::wstring& text) { return WideToUtf8(text); }

ConsoleRun RunHarvest(std::vector<std::wstring> arguments, DWORD boundMs = 120000) {
  arguments.insert(arguments.begin(), L"harvest");
  ConsoleRun run = Cli(arguments, boundMs);
  EXPECT_TRUE(run.finished);
  return run;
}

// Each test's runs hold the registry to what it was before them, key by key (a reading of the
// whole registry takes seconds under Wine: one before and one after each test).
class Harvest : public ::testing::Test {
 protected:
  void SetUp() override { before_ = TakeRegistrySnapshot(); }
  void TearDown() override {
    const std::vector<std::string> changed = SnapshotDifferences(before_, TakeRegistrySnapshot());
    EXPECT_TRUE(changed.empty()) << "the registry changed: " << (changed.empty() ? "" : changed.front()) << " ("
                                 << changed.size() << " differences)";
  }

 private:
  RegistrySnapshot before_;
};

nlohmann::json Json(const ConsoleRun& run) {
  nlohmann::json document = nlohmann::json::parse(run.out, nullptr, false);
  EXPECT_FALSE(document.is_discarded()) << run.out.substr(0, 200);
  return document;
}

const nlohmann::json* FindKey(const nlohmann::json& keys, const std::string& root, const std::string& path) {
  for (const nlohmann::json& key : keys)
    if (key["root"] == root && key["path"] == path) return &key;
  return nullptr;
}

const nlohmann::json* FindValue(const nlohmann::json& key, const std::string& name) {
  for (const nlohmann::json& value : key["values"])
    if (value["name"] == name) return &value;
  return nullptr;
}

std::string FileText(const std::wstring& path) {
  std::ifstream file(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::wstring Utf16File(const std::wstring& path) {
  const std::string bytes = FileText(path);
  if (bytes.size() < 2) return {};
  return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
}

class TempFile {
 public:
  explicit TempFile(const wchar_t* extension) : path_(TempFilePath(L"harvest", extension)) {}
  ~TempFile() { DeleteFileW(path_.c_str()); }
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring path_;
};

TEST_F(Harvest, TheControlServerByEitherArchitecture) {
  for (const Bitness& bitness : kBoth) {
    SCOPED_TRACE(bitness.name);
    const std::wstring server = Server(L"held_control", bitness);
    ConsoleRun run = RunHarvest({server, L"--json"});
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    // Wine's oleaut32 registers the interfaces in the other view too, past the redirection.
    EXPECT_TRUE(run.err.empty() || run.err.find("past the redirection") != std::string::npos) << run.err;
    nlohmann::json document = Json(run);
    for (const nlohmann::json& key : document["pastRedirection"])
      EXPECT_EQ(std::string(key["path"]).rfind("Interface\\", 0), 0u) << key["path"];
    EXPECT_EQ(document["schema"], 1);
    EXPECT_EQ(document["machine"], bitness.is32 ? "x86" : "x64");
    EXPECT_EQ(document["result"], "0x00000000");
    EXPECT_EQ(document["complete"], true);
    EXPECT_EQ(document["alsoWritten"].size(), 0u);

    ASSERT_EQ(document["classes"].size(), 1u);
    const nlohmann::json& c = document["classes"][0];
    EXPECT_EQ(c["clsid"], Narrow(kControlClsid));
    EXPECT_EQ(c["name"], "Held SelfReg Control");
    EXPECT_EQ(c["progId"], "Held.SelfReg.1");
    EXPECT_EQ(c["versionIndependentProgId"], "Held.SelfReg");
    EXPECT_EQ(c["threadingModel"], "Apartment");
    EXPECT_EQ(c["control"], true);
    EXPECT_EQ(c["typeLib"], kLibid);
    EXPECT_EQ(c["version"], "1.2");
    EXPECT_EQ(c["categories"], nlohmann::json::array({kCatidControl}));
    EXPECT_EQ(c["miscStatus"], nlohmann::json::parse(R"([{"aspect":"","status":0},{"aspect":"1","status":131473}])"));
    EXPECT_NE(std::string(c["server"]).find("held_control.dll"), std::string::npos);

    ASSERT_EQ(document["typeLibraries"].size(), 1u);
    const nlohmann::json& library = document["typeLibraries"][0];
    EXPECT_EQ(library["libid"], kLibid);
    EXPECT_EQ(library["version"], "1.2");
    EXPECT_EQ(library["name"], "Held SelfReg Library");
    EXPECT_EQ(library["locale"], "0");
    // A 32-bit process registers the win32 path alone.
    EXPECT_NE(std::string(library[bitness.is32 ? "win32" : "win64"]).find("held_control.dll"), std::string::npos);
    EXPECT_EQ(library[bitness.is32 ? "win64" : "win32"], "");

    // The library's key as a host reads it, whatever the platform spelt.
    EXPECT_TRUE(FindKey(document["keys"], "HKCR", std::string("TypeLib\\") + kLibid + "\\1.2\\0"));
    EXPECT_TRUE(FindKey(document["keys"], "HKCR", "Held.SelfReg\\CurVer"));
    std::map<std::string, std::string> proxies;
    for (const nlohmann::json& entry : document["interfaces"]) proxies[entry["name"]] = entry["proxyStubClsid32"];
    EXPECT_EQ(proxies["IHeldControl"], "{00020424-0000-0000-C000-000000000046}");
    EXPECT_EQ(proxies["DHeldEvents"], "{00020420-0000-0000-C000-000000000046}");

    ConsoleRun text = RunHarvest({server});
    ASSERT_EQ(text.exitCode, 0u) << text.err;
    for (const char* part : {"HKEY_CLASSES_ROOT\r\n", "  CLSID\\{3A7C9E15-62B8-4D40-B3F1-8C5D0E2A9F74}\\Control\r\n",
                             "    ProgID: Held.SelfReg.1\r\n", "    version-independent ProgID: Held.SelfReg\r\n",
                             "    MiscStatus 1: 131473\r\n", "    category: {40FC6ED4-2438-11CF-A3DB-080036F12502}\r\n",
                             "\r\ntype libraries\r\n  {6D1F3C2A-8B47-4E59-9C0A-2F4B7E81D3A1} 1.2 Held SelfReg Library\r\n",
                             "\r\ninterfaces\r\n"})
      EXPECT_NE(text.out.find(part), std::string::npos) << part;
  }
}

TEST_F(Harvest, ValuesKeepTheirTypesAndKeysOutsideTheClassesAreApart) {
  for (const Bitness& bitness : kBoth) {
    SCOPED_TRACE(bitness.name);
    ConsoleRun run = RunHarvest({Server(L"held_values", bitness), L"--json"});
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    nlohmann::json document = Json(run);
    const nlohmann::json* key = FindKey(document["keys"], "HKCR", "CLSID\\" + Narrow(kValuesClsid) + "\\Values");
    ASSERT_TRUE(key);
    struct Expected {
      const char* name;
      const char* type;
      nlohmann::json data;
    } expected[] = {
        {"Expand", "REG_EXPAND_SZ", "%ProgramFiles%\\Held\\[data].dat"},
        {"Count", "REG_DWORD", 0x8000002AUL},
        {"Names", "REG_MULTI_SZ", nlohmann::json::array({"one", "\xCE\xA9mega", "[three]"})},
        {"Bytes", "REG_BINARY", "0001feff"},
        {"Big", "REG_QWORD", 0x0123456789ABCDEFULL},
        {"Nothing", "REG_NONE", ""},
        {"Lines", "REG_SZ", "first\r\nsecond"},
        {"Quote\"d\\Name", "REG_SZ", "C:\\dir\\\"x\" \xCE\xA9mega"},
    };
    for (const Expected& value : expected) {
      const nlohmann::json* found = FindValue(*key, value.name);
      ASSERT_TRUE(found) << value.name;
      EXPECT_EQ((*found)["type"], value.type) << value.name;
      EXPECT_EQ((*found)["data"], value.data) << value.name;
    }
    std::set<std::string> also;
    for (const nlohmann::json& k : document["alsoWritten"]) also.insert(std::string(k["root"]) + "\\" + std::string(k["path"]));
    EXPECT_EQ(also, (std::set<std::string>{"HKLM\\Software\\HeldValues", "HKCU\\Software\\HeldValues\\Settings"}));
  }
}

TEST_F(Harvest, FailuresSayWhyAndLeaveNothing) {
  TempFile text(L".txt");
  std::ofstream(std::filesystem::path(text.Path())) << "not a server";
  // A DLL of the other machine's kind, ARM64, made from a server of this build.
  TempFile arm64(L".dll");
  {
    std::string bytes = FileText(Server(L"held_no_entry", kOwn));
    ASSERT_GT(bytes.size(), 0x200u);
    const DWORD at = *reinterpret_cast<const DWORD*>(bytes.data() + 0x3C) + 4;
    bytes[at] = static_cast<char>(0x64);
    bytes[at + 1] = static_cast<char>(0xAA);
    std::ofstream(std::filesystem::path(arm64.Path()), std::ios::binary) << bytes;
  }
  // A server whose import is not beside it.
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring alone = std::wstring(temp) + L"harvest-alone-" + std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(alone.c_str(), nullptr));
  const std::wstring needs = alone + L"\\held_needs.dll";
  ASSERT_TRUE(CopyFileW(Server(L"held_needs", kOwn).c_str(), needs.c_str(), FALSE));

  for (const Bitness& bitness : kBoth) {
    SCOPED_TRACE(bitness.name);
    const FailingRun runs[] = {
        {"no entry point", {L"harvest", Server(L"held_no_entry", bitness)}, 1,
         "exports no DllRegisterServer: it doesn't register itself"},
        {"a crash", {L"harvest", Server(L"held_crash", bitness)}, 1, "the server crashed the worker: "},
        {"a stall", {L"harvest", Server(L"held_stall", bitness), L"--timeout", L"2"}, 1,
         "DllRegisterServer did not return within the timeout"},
    };
    for (const FailingRun& run : runs) {
      SCOPED_TRACE(run.what);
      std::vector<std::wstring> arguments(run.arguments.begin() + 1, run.arguments.end());
      ExpectFailure(RunHarvest(arguments), run.exitCode, {run.said});
    }
  }
  const FailingRun files[] = {
      {"a missing file", {L"harvest", alone + L"\\missing.dll"}, 1, "the file can't be opened"},
      {"a text file", {L"harvest", text.Path()}, 1, "no PE image"},
      {"a type library", {L"harvest", Fixture(L"variables.tlb")}, 1, "no PE image"},
      {"ARM64", {L"harvest", arm64.Path()}, 1, "(ARM64), which no worker of this program can load"},
      {"a missing import", {L"harvest", needs}, 1, "the server doesn't load ("},
  };
  for (const FailingRun& run : files) {
    SCOPED_TRACE(run.what);
    ExpectFailure(RunHarvest(std::vector<std::wstring>(run.arguments.begin() + 1, run.arguments.end())), run.exitCode, {run.said});
  }
  ConsoleRun missing = Cli({L"harvest", needs});
  EXPECT_NE(missing.err.find("run ctrlscope-cli doctor " + Narrow(needs)), std::string::npos) << missing.err;
  DeleteFileW(needs.c_str());
  RemoveDirectoryW(alone.c_str());
}

TEST_F(Harvest, AFailedRegistrationShowsWhatItWroteAsIncomplete) {
  for (const Bitness& bitness : kBoth) {
    SCOPED_TRACE(bitness.name);
    ConsoleRun run = RunHarvest({Server(L"held_fails", bitness), L"--json"});
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_NE(run.err.find("DllRegisterServer failed with 0x80040201 (SELFREG_E_CLASS) after writing 1 key"),
              std::string::npos)
        << run.err;
    nlohmann::json document = Json(run);
    EXPECT_EQ(document["complete"], false);
    EXPECT_EQ(document["result"], "0x80040201");
    EXPECT_TRUE(FindKey(document["keys"], "HKCR", "CLSID\\{7C2D4E96-A1B3-4F58-8D07-E6F9B2C41A35}"));
  }
  // S_FALSE and nothing written: a success, with warnings.
  ConsoleRun silent = RunHarvest({Server(L"held_silent", kOwn)});
  EXPECT_EQ(silent.exitCode, 0u);
  EXPECT_NE(silent.err.find("warning: "), std::string::npos);
  EXPECT_NE(silent.err.find("S_FALSE"), std::string::npos);
  EXPECT_NE(silent.err.find("wrote nothing to the registry"), std::string::npos);
}

TEST_F(Harvest, UsageErrors) {
  const std::wstring server = Server(L"held_control", kOwn);
  const FailingRun runs[] = {
      {"--reg to standard output", {L"harvest", server, L"--reg"}, 2, "a .reg file is UTF-16: give --output FILE"},
      {"two forms", {L"harvest", server, L"--reg", L"--json", L"--output", L"x.reg"}, 2, "forms of the output"},
      {"a zero timeout", {L"harvest", server, L"--timeout", L"0"}, 2, "--timeout takes a positive number"},
      {"--per-user without --reg", {L"harvest", server, L"--per-user"}, 2, "give one of them"},
      {"no file", {L"harvest"}, 2, "FILE"},
  };
  ExpectFailures(runs);
}

TEST_F(Harvest, AFailureLeavesAnOutputFileAsItWas) {
  TempFile output(L".json");
  std::ofstream(std::filesystem::path(output.Path())) << "earlier";
  ConsoleRun run = RunHarvest({Server(L"held_crash", kOwn), L"--json", L"--output", output.Path()});
  EXPECT_EQ(run.exitCode, 1u);
  EXPECT_EQ(FileText(output.Path()), "earlier");
}

// The keys of a registration as the registry of a view holds them, each with its values.
using KeySet = std::map<std::string, std::set<std::string>>;

HKEY RootKey(const std::string& root) {
  return root == "HKCR" ? HKEY_CLASSES_ROOT : root == "HKLM" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

REGSAM ViewOf(const std::string& root, bool is32) {
  if (root == "HKCU") return 0;
  return is32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
}

bool OpenInView(const std::string& root, const std::string& path, bool is32, RegKey& key) {
  const std::wstring wide = Utf8ToWide(path);
  if (RegOpenKeyExW(RootKey(root), wide.c_str(), 0, KEY_READ | ViewOf(root, is32), key.Put()) == ERROR_SUCCESS)
    return true;
  // ProgIDs are one key for both views, which a 64-bit process finds without the flag alone.
  return RegOpenKeyExW(RootKey(root), wide.c_str(), 0, KEY_READ, key.Put()) == ERROR_SUCCESS;
}

KeySet ReadKeys(const nlohmann::json& keys, bool is32) {
  KeySet read;
  for (const nlohmann::json& captured : keys) {
    const std::string root = captured["root"], path = captured["path"];
    RegKey key;
    if (!OpenInView(root, path, is32, key)) continue;
    std::set<std::string>& values = read[root + "\\" + path];
    for (DWORD i = 0;; ++i) {
      wchar_t name[512];
      BYTE data[4096];
      DWORD nameLength = 512, size = sizeof data, type = 0;
      if (RegEnumValueW(key.Get(), i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
      values.insert(Narrow(std::wstring(name, nameLength)) + "|" + std::to_string(type) + "|" +
                    std::string(reinterpret_cast<const char*>(data), size));
    }
  }
  return read;
}

// Deletes the keys of the list that weren't there before (the shallowest of each branch).
void DeleteAdded(const nlohmann::json& keys, const std::set<std::string>& before, bool is32) {
  std::vector<std::pair<std::string, std::string>> added;
  for (const nlohmann::json& captured : keys) {
    const std::string root = captured["root"], path = captured["path"];
    if (before.count(root + "\\" + path)) continue;
    bool below = false;
    for (const auto& [r, p] : added) below |= r == root && path.rfind(p + "\\", 0) == 0;
    if (!below) added.emplace_back(root, path);
  }
  for (const auto& [root, path] : added) {
    RegKey key;
    if (OpenInView(root, path, is32, key)) RegDeleteTreeW(key.Get(), nullptr);
    key.Reset();
    if (RegDeleteKeyExW(RootKey(root), Utf8ToWide(path).c_str(), ViewOf(root, is32), 0) != ERROR_SUCCESS)
      RegDeleteKeyW(RootKey(root), Utf8ToWide(path).c_str());
  }
}

std::wstring SystemProgram(const wchar_t* name, bool is32) {
  wchar_t folder[MAX_PATH] = {};
  if (is32 == (sizeof(void*) == 4)) {
    GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\" + name;
  }
  if (is32) {
    GetSystemWow64DirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\" + name;
  }
  GetWindowsDirectoryW(folder, MAX_PATH);
  return std::wstring(folder) + L"\\Sysnative\\" + name;
}

TEST_F(Harvest, ARegFileImportsAsRegsvr32Registers) {
  for (const wchar_t* name : {L"held_control", L"held_values"}) {
    for (const Bitness& bitness : kBoth) {
      SCOPED_TRACE(Narrow(name) + " " + bitness.name);
      const std::wstring server = Server(name, bitness);
      ConsoleRun json = RunHarvest({server, L"--json"});
      ASSERT_EQ(json.exitCode, 0u) << json.err;
      const nlohmann::json keys = Json(json)["keys"];
      TempFile reg(L".reg");
      ConsoleRun written = RunHarvest({server, L"--reg", L"--all", L"--output", reg.Path()});
      ASSERT_EQ(written.exitCode, 0u) << written.err;

      const std::string bytes = FileText(reg.Path());
      ASSERT_GT(bytes.size(), 2u);
      EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
      const std::wstring text = Utf16File(reg.Path());
      EXPECT_EQ(text.rfind(L"Windows Registry Editor Version 5.00\r\n", 0), 0u);
      const std::wstring reg32 = L"\r\n; for 32-bit hosts: reg import ";
      EXPECT_EQ(text.find(reg32) == 36, bitness.is32) << Narrow(text.substr(0, 120));

      // Wine's oleaut32 registers a library's interfaces in both views: what either gains goes.
      std::set<std::string> existing[2];
      for (bool view : {false, true})
        for (const auto& [key, values] : ReadKeys(keys, view)) existing[view].insert(key);
      auto deleteAdded = [&] {
        for (bool view : {false, true}) DeleteAdded(keys, existing[view], view);
      };

      ConsoleRun registered = RunConsole(SystemProgram(L"regsvr32.exe", bitness.is32), {L"/s", server});
      ASSERT_EQ(registered.exitCode, 0u);
      const KeySet byRegsvr32 = ReadKeys(keys, bitness.is32);
      deleteAdded();

      ConsoleRun imported = RunConsole(SystemProgram(L"reg.exe", sizeof(void*) == 4),
                                       {L"import", reg.Path(), bitness.is32 ? L"/reg:32" : L"/reg:64"});
      ASSERT_EQ(imported.exitCode, 0u) << imported.err << imported.out;
      const KeySet byImport = ReadKeys(keys, bitness.is32);
      deleteAdded();
      // What was registered and imported is gone again (the fixture's reading after the test says).

      EXPECT_EQ(byImport.size(), keys.size());
      EXPECT_EQ(byImport, byRegsvr32);
      for (const auto& [key, values] : byRegsvr32) {
        auto found = byImport.find(key);
        if (found != byImport.end() && found->second != values) ADD_FAILURE() << "values differ in " << key;
        if (found == byImport.end()) ADD_FAILURE() << "not imported: " << key;
      }
    }
  }
}

TEST_F(Harvest, RegEscapesValuesAsRegeditDoes) {
  const std::wstring server = Server(L"held_values", kOwn);
  TempFile reg(L".reg");
  const std::wstring installed = L"C:\\Program Files\\Held\\held_values.dll";
  ConsoleRun run = RunHarvest({server, L"--reg", L"--per-user", L"--server-path", installed, L"--output", reg.Path()});
  ASSERT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_NE(run.err.find("2 keys outside the class registration are left out: --all writes them"), std::string::npos);
  const std::wstring text = Utf16File(reg.Path());
  const std::wstring values = std::wstring(L"[HKEY_CURRENT_USER\\Software\\Classes\\CLSID\\") + kValuesClsid + L"\\Values]\r\n";
  for (const std::wstring& part : {
           values,
           std::wstring(L"@=\"Server at C:\\\\Program Files\\\\Held\\\\held_values.dll\"\r\n"),
           std::wstring(L"\"Count\"=dword:8000002a\r\n"),
           std::wstring(L"\"Bytes\"=hex:00,01,fe,ff\r\n"),
           std::wstring(L"\"Big\"=hex(b):ef,cd,ab,89,67,45,23,01\r\n"),
           std::wstring(L"\"Nothing\"=hex(0):\r\n"),
           std::wstring(L"\"Lines\"=hex(1):66,00,69,00,72,00,73,00,74,00,0d,00,0a,00,73,00"),
           std::wstring(L"\"Expand\"=hex(2):25,00,50,00"),
           std::wstring(L"\"Names\"=hex(7):6f,00,6e,00,65,00,00,00,a9,03"),
           std::wstring(L"\"Quote\\\"d\\\\Name\"=\"C:\\\\dir\\\\\\\"x\\\" \u03A9mega\"\r\n"),
           std::wstring(L"\"Help\"=\"C:\\\\Program Files\\\\Held\\\\help\\\\\"\r\n"),
       })
    EXPECT_NE(text.find(part), std::wstring::npos) << Narrow(part);
  EXPECT_EQ(text.find(L"HKEY_CLASSES_ROOT"), std::wstring::npos);
  EXPECT_EQ(text.find(L"HeldValues"), std::wstring::npos);  // outside the classes, without --all
  EXPECT_EQ(text.find(L"registration_servers"), std::wstring::npos);
  // Folded before the 80th column, as regedit folds.
  size_t longest = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(L"\r\n", start);
    longest = std::max(longest, (end == std::wstring::npos ? text.size() : end) - start);
    start = end == std::wstring::npos ? text.size() : end + 2;
  }
  EXPECT_LT(longest, 400u);  // the longest is a key's name
}

// The fragment read by the platform's XML parser.
class XmlDocument {
 public:
  explicit XmlDocument(const std::wstring& path) {
    const CLSID domDocument30 = {0xf5078f32, 0xc551, 0x11d3, {0x89, 0xb9, 0x00, 0x00, 0xf8, 0x1f, 0xe2, 0x21}};
    const IID documentInterface = {0x2933bf81, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};
    HRESULT made = CoCreateInstance(domDocument30, nullptr, CLSCTX_INPROC_SERVER, documentInterface,
                                    reinterpret_cast<void**>(document_.Put()));
    EXPECT_EQ(made, S_OK);
    if (FAILED(made)) return;
    document_->put_async(VARIANT_FALSE);
    VARIANT file;
    VariantInit(&file);
    file.vt = VT_BSTR;
    file.bstrVal = SysAllocString(path.c_str());
    VARIANT_BOOL loaded = VARIANT_FALSE;
    document_->load(file, &loaded);
    VariantClear(&file);
    loaded_ = loaded == VARIANT_TRUE;
  }
  bool Loaded() const { return loaded_; }

  // Each element of the name, as its attributes.
  std::vector<std::map<std::string, std::string>> Elements(const wchar_t* name) const {
    std::vector<std::map<std::string, std::string>> elements;
    if (!loaded_) return elements;
    ComPtr<IXMLDOMNodeList> list;
    Bstr tag(SysAllocString(name));
    if (FAILED(document_->getElementsByTagName(tag.Get(), list.Put()))) return elements;
    long count = 0;
    list->get_length(&count);
    for (long i = 0; i < count; ++i) {
      ComPtr<IXMLDOMNode> node;
      ComPtr<IXMLDOMNamedNodeMap> attributes;
      if (FAILED(list->get_item(i, node.Put())) || FAILED(node->get_attributes(attributes.Put()))) continue;
      std::map<std::string, std::string>& element = elements.emplace_back();
      long attributeCount = 0;
      attributes->get_length(&attributeCount);
      for (long a = 0; a < attributeCount; ++a) {
        ComPtr<IXMLDOMNode> attribute;
        Bstr attributeName, text;
        if (FAILED(attributes->get_item(a, attribute.Put()))) continue;
        attribute->get_nodeName(attributeName.Put());
        attribute->get_text(text.Put());
        element[Narrow(attributeName.Get() ? attributeName.Get() : L"")] = Narrow(text.Get() ? text.Get() : L"");
      }
    }
    return elements;
  }

 private:
  ComPtr<IXMLDOMDocument> document_;
  bool loaded_ = false;
};

TEST_F(Harvest, AWixFragmentHoldsEveryValueWithThePathReplaced) {
  for (const wchar_t* name : {L"held_control", L"held_values"}) {
    for (const Bitness& bitness : kBoth) {
      SCOPED_TRACE(Narrow(name) + " " + bitness.name);
      const std::wstring server = Server(name, bitness);
      ConsoleRun json = RunHarvest({server, L"--json"});
      ASSERT_EQ(json.exitCode, 0u) << json.err;
      const nlohmann::json document = Json(json);
      TempFile wxs(L".wxs");
      ConsoleRun run = RunHarvest({server, L"--wix", L"--output", wxs.Path()});
      ASSERT_EQ(run.exitCode, 0u) << run.err;
      XmlDocument xml(wxs.Path());
      ASSERT_TRUE(xml.Loaded()) << "not well-formed: " << FileText(wxs.Path()).substr(0, 300);
      EXPECT_NE(FileText(wxs.Path()).find("<Wix xmlns=\"http://wixtoolset.org/schemas/v4/wxs\">"), std::string::npos);

      const auto components = xml.Elements(L"Component");
      ASSERT_EQ(components.size(), 1u);
      EXPECT_EQ(components[0].count("Bitness") ? components[0].at("Bitness") : "", bitness.is32 ? "always32" : "");
      EXPECT_EQ(components[0].at("Directory"), "INSTALLFOLDER");
      const auto files = xml.Elements(L"File");
      ASSERT_EQ(files.size(), 1u);
      EXPECT_EQ(files[0].at("Source"), std::string(document["file"]));
      const std::string fileToken = "[#" + files[0].at("Id") + "]";
      EXPECT_EQ(xml.Elements(L"ComponentGroup").at(0).at("Id"), "Harvest_" + Narrow(name) + ".dll");

      std::map<std::string, std::map<std::string, std::string>> values;  // key -> name -> Type
      std::set<std::string> emptyKeys;
      for (const auto& value : xml.Elements(L"RegistryValue")) {
        const std::string text = value.count("Value") ? value.at("Value") : "";
        EXPECT_EQ(text.find("registration_servers"), std::string::npos) << text;
        values[value.at("Root") + "\\" + value.at("Key")][value.count("Name") ? value.at("Name") : ""] =
            value.at("Type");
        if (value.at("Key").ends_with("InprocServer32") && !value.count("Name")) {
          EXPECT_EQ(text, fileToken);
        }
        if (value.count("Name") && value.at("Name") == "Help") {
          EXPECT_EQ(text, "[INSTALLFOLDER]help\\");
        }
        if (value.count("Name") && value.at("Name") == "Expand") {
          EXPECT_EQ(text, "%ProgramFiles%\\Held\\[\\[]data[\\]].dat");
        }
      }
      for (const auto& key : xml.Elements(L"RegistryKey")) {
        EXPECT_EQ(key.at("ForceCreateOnInstall"), "yes");
        emptyKeys.insert(key.at("Root") + "\\" + key.at("Key"));
      }
      size_t leftOut = 0;
      for (const nlohmann::json& key : document["keys"]) {
        const std::string where = std::string(key["root"]) + "\\" + std::string(key["path"]);
        if (where.find("HeldValues") != std::string::npos) continue;  // outside the classes
        for (const nlohmann::json& value : key["values"]) {
          if (value["type"] == "REG_QWORD" || value["type"] == "REG_NONE") {
            ++leftOut;
            continue;
          }
          EXPECT_TRUE(values[where].count(value["name"])) << where << " " << value["name"];
        }
      }
      EXPECT_TRUE(emptyKeys.count("HKCR\\CLSID\\" + Narrow(kControlClsid) + "\\Control") || name != std::wstring(L"held_control"));
      const auto multi = xml.Elements(L"MultiStringValue");
      EXPECT_EQ(multi.size(), name == std::wstring(L"held_values") ? 3u : 0u);
      EXPECT_EQ(leftOut, name == std::wstring(L"held_values") ? 2u : 0u);
      if (leftOut) {
        EXPECT_NE(run.err.find("which WiX can't write, is left out"), std::string::npos) << run.err;
      }
    }
  }
}

}  // namespace
