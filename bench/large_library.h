#pragma once
// A large type library, written at run time with the platform's CreateTypeLib2.
#include <windows.h>

#include <string>

struct LargeLibraryShape {
  int interfaces = 2000;
  int methodsPerInterface = 25;
  int paramsPerMethod = 3;
  int enums = 500;
  int membersPerEnum = 50;
  int dispinterfaces = 200;
  int propertiesPerDispinterface = 20;
  int coclasses = 500;
};

// Writes the library to path. S_OK or the platform's failure.
HRESULT WriteLargeLibrary(const std::wstring& path, const LargeLibraryShape& shape);
