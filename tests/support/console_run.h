#pragma once
// Runs a console program as a script would: its arguments quoted as the platform's parser
// reads them back, its standard output and standard error caught whole, its exit code kept.
#include <windows.h>

#include <string>
#include <vector>

struct ConsoleRun {
  bool finished = false;  // false: it was still running after the bound and was ended
  DWORD exitCode = 0;
  std::string out;  // the bytes written, as written
  std::string err;
};

ConsoleRun RunConsole(const std::wstring& exe, const std::vector<std::wstring>& arguments, DWORD boundMs = 120000);

// UTF-8 and UTF-16, both ways.
std::string Utf8(const std::wstring& wide);
std::wstring Wide(const std::string& utf8);

// The lines of a text ended with CR LF; false in *allCrLf when a line ends otherwise.
std::vector<std::string> CrLfLines(const std::string& text, bool* allCrLf = nullptr);
