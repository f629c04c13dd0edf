#include "cli/cli_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/guid_text.h"
#include "driver/program.h"
#include "support/fixtures.h"

ConsoleRun Cli(const std::vector<std::wstring>& arguments, DWORD boundMs,
               const std::function<void(DWORD processId)>& whileRunning) {
  return RunConsole(BesideThisProgram(L"ctrlscope-cli.exe"), arguments, boundMs, whileRunning);
}

ProgramWithLyingCompanion::ProgramWithLyingCompanion() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  // The process id keeps apart the folders of test programs that run at the same time, such as
  // those of the two architectures.
  root_ = std::wstring(temp) + L"lying-worker-" + std::to_wstring(GetCurrentProcessId());
  own_ = root_ + (sizeof(void*) == 8 ? L"\\x64" : L"\\x86");
  other_ = root_ + (sizeof(void*) == 8 ? L"\\x86" : L"\\x64");
  program_ = own_ + L"\\ctrlscope-cli.exe";
  companion_ = other_ + L"\\ctrlscope-cli.exe";
  const wchar_t* liar = sizeof(void*) == 8 ? L"..\\i686\\lying_worker.exe" : L"..\\x86_64\\lying_worker.exe";
  // The root comes first because CreateDirectoryW doesn't create missing parents.
  for (const std::wstring* folder : {&root_, &own_, &other_})
    EXPECT_TRUE(CreateDirectoryW(folder->c_str(), nullptr)) << WideToUtf8(*folder);
  EXPECT_TRUE(CopyFileW(BesideThisProgram(L"ctrlscope-cli.exe").c_str(), program_.c_str(), FALSE));
  EXPECT_TRUE(CopyFileW(BesideThisProgram(liar).c_str(), companion_.c_str(), FALSE));
}

ProgramWithLyingCompanion::~ProgramWithLyingCompanion() {
  DeleteFileW(program_.c_str());
  DeleteFileW(companion_.c_str());
  // The reverse order: RemoveDirectoryW takes only empty folders, so the files go first, then the
  // two subfolders and the root last.
  for (const std::wstring* folder : {&own_, &other_, &root_}) RemoveDirectoryW(folder->c_str());
}

ProgramAlone::ProgramAlone() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  root_ = std::wstring(temp) + L"program-alone-" + std::to_wstring(GetCurrentProcessId());
  own_ = root_ + (sizeof(void*) == 8 ? L"\\x64" : L"\\x86");
  program_ = own_ + L"\\ctrlscope-cli.exe";
  for (const std::wstring* folder : {&root_, &own_})
    EXPECT_TRUE(CreateDirectoryW(folder->c_str(), nullptr)) << WideToUtf8(*folder);
  EXPECT_TRUE(CopyFileW(BesideThisProgram(L"ctrlscope-cli.exe").c_str(), program_.c_str(), FALSE));
}

ProgramAlone::~ProgramAlone() {
  DeleteFileW(program_.c_str());
  for (const std::wstring* folder : {&own_, &root_}) RemoveDirectoryW(folder->c_str());
}

std::string MissingCompanionText() {
  return sizeof(void*) == 8
             ? "the 32-bit companion isn't beside this program (x86\\ctrlscope-cli.exe): unpack the whole zip"
             : "the 64-bit companion isn't beside this program (x64\\ctrlscope-cli.exe): unpack the whole zip";
}

std::wstring Fixture(const wchar_t* file) { return BesideThisProgram((std::wstring(L"fixtures\\") + file).c_str()); }

std::wstring FileWithoutLibrary() {
  std::wstring path = TempFilePath(L"no-library", L".txt");
  std::ofstream(std::filesystem::path(path), std::ios::binary) << "no type library here\r\n";
  return path;
}

void ExpectFailure(const ConsoleRun& run, DWORD exitCode, const std::vector<std::string>& said) {
  // ASSERT leaves only this function, so a run that never finished isn't judged by its exit code
  // or output, while the caller carries on.
  ASSERT_TRUE(run.finished) << "the program came back";
  EXPECT_EQ(run.exitCode, exitCode) << run.err;
  EXPECT_EQ(run.out, "") << "a failure writes nothing to standard output";
  for (const std::string& part : said) EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
}

void ExpectFailures(std::span<const FailingRun> runs, DWORD boundMs) {
  for (const FailingRun& run : runs) {
    SCOPED_TRACE(run.what);
    ExpectFailure(Cli(run.arguments, boundMs), run.exitCode, {run.said});
  }
}

nlohmann::json CliJson(const wchar_t* command, std::vector<std::wstring> arguments, DWORD expectedExit) {
  // The command has to be the first argument, before those of the caller. For example, "list" with
  // one option becomes list, the option, --json.
  arguments.insert(arguments.begin(), command);
  arguments.push_back(L"--json");
  ConsoleRun run = Cli(arguments);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, expectedExit) << run.err;
  EXPECT_EQ(run.err, "");
  return nlohmann::json::parse(run.out);
}

std::wstring Braced(const GUID& guid) { return Utf8ToWide(GuidText(guid)); }

ScratchTypeLib::ScratchTypeLib() { EXPECT_EQ(CoCreateGuid(&libid_), S_OK); }

ScratchTypeLib::~ScratchTypeLib() { RegDeleteTreeW(HKEY_CLASSES_ROOT, Key().c_str()); }

std::wstring ScratchTypeLib::Text() const { return Braced(libid_); }

void ScratchTypeLib::Register(const std::wstring& version, const std::wstring& name, const wchar_t* platform,
                              const std::wstring& path) {
  Set(version, nullptr, name);
  // Below the version come the locale, 0 for neutral, and then the platform, whose default value
  // is the library's path.
  Set(version + L"\\0\\" + platform, nullptr, path);
  Set(version + L"\\FLAGS", nullptr, L"2");
}

void ScratchTypeLib::Set(const std::wstring& below, const wchar_t* value, const std::wstring& text) {
  HKEY key = nullptr;
  // Creates the missing keys on the way too, so version\0\platform needs no separate step for its
  // middle part.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (Key() + L"\\" + below).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  // The size of a registry string is in bytes and includes the terminator: a text of 3 characters
  // takes (3 + 1) * 2 = 8 bytes.
  RegSetValueExW(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

std::wstring CorruptedLibrary(size_t offset) {
  std::ifstream in(std::filesystem::path(Fixture(L"functions.tlb")), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The largest positive 32-bit signed value, so the field lies far past the end of the file but
  // isn't negative.
  const uint32_t past = 0x7fffffffu;
  // The whole field must lie within the file: offset 252 needs at least 256 bytes. A shorter file
  // is copied unchanged.
  if (bytes.size() >= offset + 4) std::memcpy(&bytes[offset], &past, 4);
  std::wstring path = TempFilePath(L"corrupted", L".tlb");
  std::ofstream(std::filesystem::path(path), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}
