#pragma once
// Runs a console program as a script would: its arguments quoted as the platform's parser
// reads them back, its standard output and standard error caught whole, its exit code kept.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "common/utf8.h"

struct ConsoleRun {
  bool finished = false;  // false: it was still running after the bound and was ended
  DWORD exitCode = 0;
  std::string out;  // the bytes written, as written
  std::string err;
};

// whileRunning, when given, is called once the program has started, with its process id.
ConsoleRun RunConsole(const std::wstring& exe, const std::vector<std::wstring>& arguments, DWORD boundMs = 120000,
                      const std::function<void(DWORD processId)>& whileRunning = {});

// The lines of a text ended with CR LF; false in *allCrLf when a line ends otherwise.
std::vector<std::string> CrLfLines(const std::string& text, bool* allCrLf = nullptr);
