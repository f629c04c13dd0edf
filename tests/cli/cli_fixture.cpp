#include "cli/cli_fixture.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "driver/program.h"
#include "support/fixtures.h"

ConsoleRun Cli(const std::vector<std::wstring>& arguments, DWORD boundMs) {
  return RunConsole(BesideThisProgram(L"ctrlscope-cli.exe"), arguments, boundMs);
}

std::wstring Fixture(const wchar_t* file) { return BesideThisProgram((std::wstring(L"fixtures\\") + file).c_str()); }

std::wstring Braced(const GUID& guid) {
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

std::wstring CorruptedLibrary(size_t offset) {
  std::ifstream in(std::filesystem::path(Fixture(L"functions.tlb")), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const uint32_t past = 0x7fffffffu;
  if (bytes.size() >= offset + 4) std::memcpy(&bytes[offset], &past, 4);
  std::wstring path = TempFilePath(L"corrupted", L".tlb");
  std::ofstream(std::filesystem::path(path), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}
