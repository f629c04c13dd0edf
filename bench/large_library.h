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
  // Non-zero: every GUID is made from it, so that two libraries of one identity are two
  // versions of one library; zero: new GUIDs.
  unsigned identity = 0;
  // Interfaces, spread evenly over all of them, whose method's first parameter is a short
  // instead of a long: a breaking change each.
  int changes = 0;
};

// Writes the library to path. S_OK or the platform's failure.
HRESULT WriteLargeLibrary(const std::wstring& path, const LargeLibraryShape& shape);
