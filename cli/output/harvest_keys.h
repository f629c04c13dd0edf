#pragma once
// Implemented in cli/output/harvest_keys.cpp: what --reg and --wix write of a capture.
#include <string>
#include <string_view>
#include <vector>

#include "cli/output/harvest_forms.h"

// The written keys (harvest_capture.h's IsWrittenKey) of the class registration (all of them
// with all), HKCR's under HKCU\Software\Classes for a per-user install.
std::vector<CapturedKey> KeysToWrite(const CapturedRegistration& registration, const HarvestWriting& writing);

// Where the server's own path (as loaded or as given) and its folder (with the backslash after
// it, or at the text's end without it) stand in a text, in order.
struct PathPiece {
  size_t at = 0, length = 0;
  bool folder = false;
  bool bare = false;  // the folder without its backslash, at the text's end
};
std::vector<PathPiece> FindServerPaths(std::wstring_view text, const CapturedRegistration& registration);

// The text with the server's path as replaced by path (and its folder by path's folder).
std::wstring WithServerPath(const std::wstring& text, const CapturedRegistration& registration,
                            const std::wstring& path);

// "x86", "x64" or the machine's number in hexadecimal.
std::string MachineName(WORD machine);
// DllRegisterServer's result as "0x80040201".
std::string ResultText(HRESULT result);
