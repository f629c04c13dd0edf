#pragma once
// Implemented in cli/control_rows.cpp.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// One control of a listing. Texts are UTF-8.
struct ControlRow {
  CLSID clsid{};
  std::string clsidText;       // braced
  std::string ansiName;        // the dialog's text, in the ANSI code page, "<none>" included
  std::string name;            // the same in UTF-8
  std::string server;          // InprocServer32 as registered
  std::string serverExpanded;  // the same with environment references expanded
  std::string status = "unchecked";  // "ok", "error", "crashed", "hung"
  std::optional<int> code;            // the dialog's error code, for "error"
  std::optional<std::string> message; // its message, or what happened to the worker
  std::optional<int> types;           // the number of types, for "ok"
};

// Every control of CATID_Control, with no cap, in the dialog's name order and, between equal
// names, by CLSID. The catalogue's error code when it can't be read.
int ReadControlRows(std::vector<ControlRow>& rows);

// Loads each row's library as the dialog would, in a worker process that is started again past
// a library that crashed or stalled it; each row gets its status.
void CheckControlRows(std::vector<ControlRow>& rows);

// How long a library may take to load before the worker is taken for hung.
constexpr DWORD kLoadStallMs = 60000;
