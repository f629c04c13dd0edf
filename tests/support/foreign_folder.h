#pragma once
// A folder in the temporary folder whose name lies outside the ANSI code page (Chinese letters,
// which code page 1252 shows as "?"), for servers that a path read as ANSI text can't reach.
// Unique to this process and object; removed with the copies in it on destruction.
#include <windows.h>

#include <string>
#include <vector>

class ForeignFolder {
 public:
  ForeignFolder();
  ~ForeignFolder();
  ForeignFolder(const ForeignFolder&) = delete;
  ForeignFolder& operator=(const ForeignFolder&) = delete;

  // The folder's own name and its full path.
  const std::wstring& Name() const { return name_; }
  const std::wstring& Path() const { return path_; }

  // Copies the file into the folder under its own name; returns the copy's full path.
  std::wstring Copy(const std::wstring& source);

 private:
  std::wstring name_;
  std::wstring path_;
  std::vector<std::wstring> copies_;
};

// The text in the ANSI code page, as the platform converts it ("?" for what the code page lacks).
std::string AnsiText(const std::wstring& text);
