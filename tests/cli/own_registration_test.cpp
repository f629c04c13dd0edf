// doctor's "own registration" step: the server's DllRegisterServer, redirected, compared with
// what the registry holds for its class, in a process of the view's architecture.
#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "driver/program.h"
#include "support/registry_snapshot.h"
#include "support/scratch_key.h"

namespace {

constexpr wchar_t kControlClsid[] = L"{3A7C9E15-62B8-4D40-B3F1-8C5D0E2A9F74}";
constexpr const wchar_t* kOwnView = sizeof(void*) == 8 ? L"64" : L"32";

std::wstring ControlServer() { return BesideThisProgram(L"registration_servers\\held_control.dll"); }

nlohmann::json OwnRegistrationStep(const std::vector<std::wstring>& options, std::string* text = nullptr) {
  std::vector<std::wstring> arguments = {L"doctor", kControlClsid, L"--view", kOwnView};
  arguments.insert(arguments.end(), options.begin(), options.end());
  ConsoleRun plain = Cli(arguments, 180000);
  arguments.push_back(L"--json");
  ConsoleRun json = Cli(arguments, 180000);
  if (text) *text = plain.out;
  nlohmann::json document = nlohmann::json::parse(json.out, nullptr, false);
  EXPECT_FALSE(document.is_discarded()) << json.out << json.err;
  if (document.is_discarded()) return {};
  for (const nlohmann::json& view : document["views"])
    for (const nlohmann::json& step : view["steps"])
      if (step["step"] == "own registration") return step;
  ADD_FAILURE() << "no own registration step: " << json.out;
  return {};
}

// Each test leaves the registry as it found it, key by key.
class OwnRegistration : public ::testing::Test {
 protected:
  void SetUp() override { before_ = TakeRegistrySnapshot(); }
  void TearDown() override {
    EXPECT_EQ(SnapshotDifferences(before_, TakeRegistrySnapshot()), std::vector<std::string>());
  }

 private:
  RegistrySnapshot before_;
};

TEST_F(OwnRegistration, WhatTheRegistryLacksOfTheServersOwnRegistration) {
  // The class registered by hand, without its ProgIDs, library, control keys and interfaces.
  ScratchKey cls(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + kControlClsid);
  cls.Set(nullptr, L"Held SelfReg Control");
  cls.Set(nullptr, ControlServer(), L"InprocServer32");
  cls.Set(L"ThreadingModel", L"Free", L"InprocServer32");

  for (const std::vector<std::wstring>& options : {std::vector<std::wstring>{}, {L"--create"}}) {
    nlohmann::json step = OwnRegistrationStep(options);
    EXPECT_EQ(step["status"], "skip");
    EXPECT_EQ(step["detail"], "runs the server's registration code: --own-registration tries");
  }

  std::string text;
  nlohmann::json step = OwnRegistrationStep({L"--own-registration"}, &text);
  EXPECT_EQ(step["status"], "warn");
  const std::string detail = step["detail"];
  for (const char* part : {
           "the server registers ProgID Held.SelfReg.1, which the registry lacks\n",
           "the server registers ProgID Held.SelfReg, which the registry lacks\n",
           "the server registers HKEY_CLASSES_ROOT\\CLSID\\{3A7C9E15-62B8-4D40-B3F1-8C5D0E2A9F74}\\Control, which the "
           "registry lacks\n",
           "the server registers the value ThreadingModel of HKEY_CLASSES_ROOT\\CLSID\\"
           "{3A7C9E15-62B8-4D40-B3F1-8C5D0E2A9F74}\\InprocServer32 as \"Apartment\", the registry holds \"Free\"",
       })
    EXPECT_NE(detail.find(part), std::string::npos) << part << "\n" << detail;
  EXPECT_NE(std::string(step["remedy"]).find("regsvr32"), std::string::npos);
  // One line each in the text, below the step's name.
  EXPECT_NE(text.find("  warn  own registration  the server registers "), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n                          the server registers ProgID Held.SelfReg, which"), std::string::npos)
      << text;
}

TEST_F(OwnRegistration, ARegistrationAsTheServerWritesItHasNoDifferences) {
  constexpr const wchar_t* kInterfaces[] = {L"Interface\\{0F2C6B1E-94D3-4A7F-8E25-6C1B9A3D7E40}",
                                            L"Interface\\{9B4E2D71-3C85-4F06-A1D9-7E2F5C8B0A63}"};
  constexpr REGSAM kViews[] = {KEY_WOW64_32KEY, KEY_WOW64_64KEY};
  bool existed[2][2] = {};
  for (int v = 0; v < 2; ++v)
    for (int i = 0; i < 2; ++i) {
      HKEY key = nullptr;
      existed[v][i] = RegOpenKeyExW(HKEY_CLASSES_ROOT, kInterfaces[i], 0, KEY_READ | kViews[v], &key) == ERROR_SUCCESS;
      if (key) RegCloseKey(key);
    }
  ConsoleRun registered = RunConsole(L"C:\\windows\\system32\\regsvr32.exe", {L"/s", ControlServer()});
  ASSERT_EQ(registered.exitCode, 0u);
  nlohmann::json step = OwnRegistrationStep({L"--own-registration"});
  EXPECT_EQ(step["status"], "ok") << step;
  EXPECT_EQ(step["detail"], "the registry holds all that the server registers");
  ConsoleRun unregistered = RunConsole(L"C:\\windows\\system32\\regsvr32.exe", {L"/u", L"/s", ControlServer()});
  EXPECT_EQ(unregistered.exitCode, 0u);
  // What the platform's UnRegisterTypeLib leaves of the interfaces (registered in both views) goes.
  for (int v = 0; v < 2; ++v)
    for (int i = 0; i < 2; ++i) {
      HKEY key = nullptr;
      if (existed[v][i] || RegOpenKeyExW(HKEY_CLASSES_ROOT, kInterfaces[i], 0, KEY_ALL_ACCESS | kViews[v], &key) !=
                               ERROR_SUCCESS)
        continue;
      RegDeleteTreeW(key, nullptr);
      RegCloseKey(key);
      RegDeleteKeyExW(HKEY_CLASSES_ROOT, kInterfaces[i], kViews[v], 0);
    }
}

}  // namespace
