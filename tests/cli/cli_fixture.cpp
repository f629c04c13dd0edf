#include "cli/cli_fixture.h"

#include "driver/program.h"

ConsoleRun Cli(const std::vector<std::wstring>& arguments, DWORD boundMs) {
  return RunConsole(BesideThisProgram(L"ctrlscope-cli.exe"), arguments, boundMs);
}

std::wstring Fixture(const wchar_t* file) { return BesideThisProgram((std::wstring(L"fixtures\\") + file).c_str()); }

std::wstring Braced(const GUID& guid) {
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}
