#pragma once
// Implemented in cli/output/output.cpp.
#include <windows.h>

#include <string>
#include <string_view>

#include "common/utf8.h"

// Where the console program writes. To a file or a pipe the text goes as UTF-8; to a console
// through WriteConsoleW, so that it shows right whatever the console's code page. Writes are
// gathered and given to the platform in large pieces; the destructor flushes what is left.
class Output {
 public:
  explicit Output(HANDLE handle);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Text that is UTF-8 already.
  void Utf8(std::string_view text);
  // Text in the ANSI code page: the dialog's own texts.
  void Ansi(std::string_view text);
  // A line of ANSI text, ended with CR LF.
  void AnsiLine(std::string_view text);

  // Gives everything gathered to the platform (to a console, all but a character that isn't
  // finished yet). False once any write has failed.
  bool Flush();

 private:
  bool Flush(bool whole);

  HANDLE handle_;
  bool console_;
  bool failed_ = false;
  std::string pending_;  // UTF-8
};

// Puts bytes into the file at path so that a failure leaves nothing broken: they go to a new
// file beside it, which then replaces it, so a full disk or a denied write leaves an existing
// file as it was and no partial one behind. A path that names a device or a pipe is written
// directly. False, with the platform's reason in reason, when it can't be done.
bool WriteReplacingFile(const std::wstring& path, std::string_view bytes, std::string& reason);

// Why the platform failed, in a few words: its own text for the code, with the code after it.
std::string SystemErrorText(DWORD error);

// The console program's standard output and standard error.
Output& StandardOutput();
Output& StandardError();
